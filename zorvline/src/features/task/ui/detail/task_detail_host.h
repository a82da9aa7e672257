#pragma once
// What the item tree and the item pages use of the enclosing task detail. The task
// detail's controller implements it; the tree finds it as the controller of the
// nearest enclosing view (ui::findController<TaskDetailHost>). Outside a task detail
// (the 400 x 500 popups) there is none and every call into it is skipped.
#include "zorvline_client/records/task_node_records.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace zorv {

class TaskNodeListController;

class TaskDetailHost {
public:
    // The item pages' tabs, in the order of the tab bar.
    enum ItemTab { noteTab = 0, issueTab = 1, linkTab = 2, fileTab = 3, terminalTab = 4, progressTab = 5 };

    virtual ~TaskDetailHost() = default;

    // The uuid of the task shown.
    virtual std::optional<QString> taskId() const = 0;
    // Opens the item in the information, note, question, link, file, terminal and progress pages.
    virtual void openTaskNode(const ZorvTaskNode &item) = 0;
    // Reloads the recorded times of the task and of the open item.
    virtual void refreshActualTime() = 0;
    // The tree stored a new name or completion of an item: the pages that show it follow.
    virtual void taskNodeChanged(const ZorvTaskNode &item) { (void)item; }
    // Completes (true) or reopens (false) the task, asking about a running countdown first.
    virtual QCoro::Task<> setTaskCompleted(bool value) = 0;
    // Shows or hides the item tree pane.
    virtual void toggleTaskTree() = 0;
    // The item tree's controller of the page.
    virtual TaskNodeListController *taskNodeListController() const = 0;
    // Whether the item tabs exist; animateItemTabTo moves them to a tab.
    virtual bool hasItemTabs() const = 0;
    virtual void animateItemTabTo(int index) = 0;
};

} // namespace zorv
