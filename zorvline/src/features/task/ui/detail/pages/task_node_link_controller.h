#pragma once
// The reference links of a task item: listed oldest first, added from two
// inputs, edited, deleted and opened.
#include "features/task/ui/detail/pages/task_node_page_support.h"
#include "zorv_ui/mvc_controller.h"
#include "zorvline_client/records/task_node_items.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace zorv {

class DesktopTextController;

class TaskNodeLinkController : public ui::MvcController {
    Q_OBJECT
public:
    explicit TaskNodeLinkController(QObject *parent = nullptr);

    std::optional<QString> taskNodeId;
    QList<ZorvTaskNodeLink> linkList;
    DesktopTextController *titleController = nullptr;
    DesktopTextController *linkController = nullptr;

    void onInitState(QWidget *context, ui::MvcView *view) override;
    void onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) override;

    void setTaskNodeId(std::optional<QString> id);
    QCoro::Task<> fetchLinkList();
    QCoro::Task<> addLink();
    QCoro::Task<> updateTaskNodeLink(ZorvTaskNodeLink link);
    QCoro::Task<> deleteTaskLink(ZorvTaskNodeLink link);
    // Opens the link text with the system's handler: http, https and mailto at
    // once, another scheme after a question, an invalid one never; an empty one
    // does nothing. Answers whether it opened.
    static bool openLink(const QString &link, QWidget *parent);

private:
    TaskNodeLoadGuard _loads;
};

} // namespace zorv
