#pragma once
// Debug pages of the screenshot mode over a fixture task (40 items, a deep tree,
// CJK and emoji names, completed subtrees): "/debug/task-items" shows the item tree
// as the task detail's left pane beside the item pages, "/debug/task-items/popup"
// the tree in the 400 x 500 popup; "/dark" or "/light" after either sets the
// brightness without storing it.
#include "zorvline_client/records/task_node_records.h"
#include "zorvline_client/records/task_records.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace zorv {

class TaskDetailHost;

class TaskItemsDebugPage {
public:
    static inline const QString route = QStringLiteral("/debug/task-items");
    static inline const QString popupRoute = QStringLiteral("/debug/task-items/popup");
    // Adds the routes (screenshot mode only).
    static void registerRoutes();

    // The right-hand area of the pane scene: the item pages for the fixture task, bound to
    // the page's stand-in task detail (which opens the tree's selected item in them).
    // Empty: the tree pane alone.
    struct ItemPages {
        QWidget *view = nullptr;
        std::function<void(const ZorvTaskNode &item)> openTaskNode;
    };
    static std::function<ItemPages(QString spaceId, ZorvTask task, TaskDetailHost *detail)> &itemPages();

    // Made once per process: a space in a temporary folder that only this process knows.
    static QString fixtureSpaceId();
};

} // namespace zorv
