#pragma once
// The keyboard of a menu's list of rows, shared by the kit's drop menus and the screens' menus:
// the arrows, Tab, Home/End and Page Up/Down move one highlight over the enabled rows; Enter,
// keypad Enter and Space activate the highlighted row, or highlight the first one when none is.
//
//   if (const std::optional<int> to = menuKeyTarget(*event, current, enabled, visibleRows))
//       highlight(*to);
//   else if (isMenuActivateKey(*event))
//       current >= 0 ? activate(current) : highlight(enabled.indexOf(true));
#include <QList>

#include <optional>

class QKeyEvent;

namespace zorv::ui {

// The row a key moves the highlight to, among the rows whose entry in `enabled` is true;
// `current` is the highlighted row, -1 when there is none. Down and Up stop at the last and
// first enabled row (from none they start at the first and the last), Tab and Backtab go round,
// Home and End go to the first and last enabled row, Page Down and Page Up move `pageRows` rows
// on (at least one) and stop at the ends. Nothing for another key, for a key with Ctrl, Alt or
// Meta, and when no row is enabled.
std::optional<int> menuKeyTarget(const QKeyEvent &event, int current, const QList<bool> &enabled, int pageRows = 1);

// Enter, keypad Enter or Space, without Ctrl, Alt or Meta.
bool isMenuActivateKey(const QKeyEvent &event);

} // namespace zorv::ui
