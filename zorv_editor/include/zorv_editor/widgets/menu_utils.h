#pragma once
// The block editor's context menu: copy in three forms, cut, paste in four, the table commands
// while the caret is in a table, undo and redo, and a paragraph above or below. A read-only
// editor offers only the copies.
#include "zorv_ui/drop_menu.h"

#include <QCoro/QCoroTask>
#include <QPointF>

class QWidget;

namespace zorv::editor {

class YsEditController;

struct MenuUtils {
    static constexpr double kMenuWidth = 260;
    static constexpr double kItemHeight = 30;
    static constexpr double kSubMenuWidth = 200;
    static constexpr double kSplitHeight = 10;

    // Opens the menu at `offset` (in the editor view's coordinates) without waiting for it.
    static void showContextMenu(YsEditController &controller, QPointF offset, QWidget *editView);
    // Completes once the menu has closed; the editor has the focus back then.
    static QCoro::Task<> showDropContextMenu(YsEditController &controller, QPointF offset, QWidget *editView);
    // The entries as the menu shows them now.
    static QList<ui::DropMenu> contextMenuEntries(YsEditController &controller);
    // A separator row: 10 high, never enabled.
    static ui::DropMenu dropSplit();
};

} // namespace zorv::editor
