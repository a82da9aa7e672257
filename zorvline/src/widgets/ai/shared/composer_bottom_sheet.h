#pragma once
// The bottom sheets of the composer's trays on the window's popup layer: a panel along the
// bottom edge, a share of the window's height, with curved top corners, a drag handle and a
// blank strip for the bottom inset, over a dimmed backdrop whose tap closes it.
#include <QWidget>

#include <functional>

class QLayout;

namespace zorv::ui {
class PopupWindowWidget;
}

namespace zorv {

// Null when the context has no window. `heightFraction` of the window's height (0.65, 0.7).
ui::PopupWindowWidget *showComposerBottomSheet(QWidget *context, QWidget *content, double heightFraction);

// Empties a layout that a sheet rebuilds: its widgets (also those of nested layouts) are hidden,
// taken out of the sheet's tree at once and deleted from the event loop, so a control may
// rebuild the sheet from its own handler and lookups find only the new rows.
void clearComposerLayout(QLayout *layout);

// Fills a sheet's emptied tab row with one button per label, `selected` marked; a press selects.
void fillComposerSheetTabs(QLayout *tabs, const QStringList &labels, int selected, const QString &objectName,
                           std::function<void(int)> onSelect);

// Runs `rebuild` once per turn of the event loop in which the theme changed, so that views
// whose rows take their colours when they are built follow a change of theme while shown.
void rebuildOnThemeChange(QWidget *owner, std::function<void()> rebuild);

} // namespace zorv
