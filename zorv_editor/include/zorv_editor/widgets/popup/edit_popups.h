#pragma once
// The block editor's popup operations, on the kit's popup layer with the editor's fixed sizes:
// a drop menu at a view is modal, 200 wide with rows of 38; at the pointer it is non-modal,
// 260 wide with rows of 30; a custom popup is 240 × 280 below the view (right edges aligned when
// that fits better). Popup windows of the editor leave the keyboard focus where it is.
#include "zorv_ui/drop_menu.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace zorv::editor {

inline constexpr double kDropMenuWidth = 200;
inline constexpr double kDropMenuItemHeight = 38;
inline constexpr double kMouseDropMenuWidth = 260;
inline constexpr double kMouseDropMenuItemHeight = 30;
inline constexpr double kCustomDropMenuWidth = 240;
inline constexpr double kCustomDropMenuHeight = 280;

// Shows the child in a non-modal popup window; completes when the window is gone.
QCoro::Task<> showPopupWindow(QWidget *context, QWidget *child);
// The builder's view in a 240 × 280 popup below the context's box; completes when it is closed.
QCoro::Task<> showCustomDropMenu(std::function<QWidget *(QWidget *popupContext)> builder, QWidget *context);
// A modal drop menu at the context's box; its barrier closes it.
QCoro::Task<> showDropMenu(QWidget *context, QList<ui::DropMenu> entries);
// A non-modal drop menu at a rectangle in window coordinates (the pointer's 1 × 1 box).
QCoro::Task<> showMouseDropMenu(QWidget *context, QRectF rect, QList<ui::DropMenu> entries);
// Closes the popup window holding the context, modal or not.
void hideDropMenu(QWidget *context);

// A separator entry: 10 high, disabled, a faint line in the hint colour.
ui::DropMenu dropSplit();
// An entry showing a text, with an optional trailing text (a key hint) in the hint colour.
ui::DropMenu dropText(const QString &title, const QString &trailing = {},
                      std::function<void(QWidget *rowContext)> onTap = {});

} // namespace zorv::editor
