/*
 * Keeps the list of a task item's links in step with the records service. Adding and deleting load
 * the whole list again, while an edit replaces the one entry in memory once the service call has
 * returned. The coroutines test a QPointer after awaiting, since the controller may be gone by
 * then, and a load ticket decides which of several overlapping loads may set the list.
 */
#include "features/task/ui/detail/pages/task_node_link_controller.h"
#include "moc_task_node_link_controller.cpp"

#include "features/task/service/task_records_service.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "zorv_mindmap/widgets/mind_link_opener.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QPointer>

namespace zorv {

TaskNodeLinkController::TaskNodeLinkController(QObject *parent)
    : ui::MvcController(parent), titleController(new DesktopTextController(this)),
      linkController(new DesktopTextController(this)) {}

void TaskNodeLinkController::onInitState(QWidget *context, ui::MvcView *view) {
    ui::MvcController::onInitState(context, view);
    fireAndForget(fetchLinkList());
}

void TaskNodeLinkController::onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) {
    ui::MvcController::onDidUpdateWidget(context, oldController);
    if (auto *old = qobject_cast<TaskNodeLinkController *>(oldController)) {
        taskNodeId = old->taskNodeId;
        linkList = old->linkList;
    }
}

void TaskNodeLinkController::setTaskNodeId(std::optional<QString> id) {
    // The id must be in place before the load, which reads it; an empty id leads to an empty list
    // without a query.
    taskNodeId = std::move(id);
    fireAndForget(fetchLinkList());
}

QCoro::Task<> TaskNodeLinkController::fetchLinkList() {
    QPointer<TaskNodeLinkController> self(this);
    const std::uint64_t ticket = _loads.begin();
    QList<ZorvTaskNodeLink> list;
    if (taskNodeId)
        list = co_await TaskNodePageSupport::recordsService().queryTaskLink(*taskNodeId);
    // A list of an item no longer open, or an older load of this one, is dropped.
    if (!self || !self->_loads.isCurrent(ticket))
        co_return;
    sortByCreateTimeAscending(list);
    self->linkList = list;
    self->updateView();
}

QCoro::Task<> TaskNodeLinkController::addLink() {
    const QString title = titleController->text();
    const QString link = linkController->text();
    // Both texts are required but not trimmed, so a single space passes as a title.
    if (title.isEmpty() || link.isEmpty())
        co_return;
    QPointer<TaskNodeLinkController> self(this);
    ZorvTaskNodeLink record;
    record.taskNodeId = taskNodeId;
    record.title = title;
    record.link = link;
    co_await TaskNodePageSupport::recordsService().createTaskLink(record);
    if (!self)
        co_return;
    // Both inputs keep their text if the create call throws, because clearing comes after it.
    self->titleController->clear();
    self->linkController->clear();
    co_await self->fetchLinkList();
}

QCoro::Task<> TaskNodeLinkController::updateTaskNodeLink(ZorvTaskNodeLink link) {
    QPointer<TaskNodeLinkController> self(this);
    co_await TaskNodePageSupport::recordsService().updateTaskLink(link);
    if (!self)
        co_return;
    // Replacing the match in place keeps its position and needs no new query; if a reload has
    // dropped the uuid meanwhile, the list stays as it is.
    for (ZorvTaskNodeLink &l : self->linkList)
        if (l.uuid == link.uuid)
            l = link;
    self->updateView();
}

QCoro::Task<> TaskNodeLinkController::deleteTaskLink(ZorvTaskNodeLink link) {
    QPointer<TaskNodeLinkController> self(this);
    co_await TaskNodePageSupport::recordsService().deleteTaskLink(link.uuid);
    // The entry disappears through the reload, so a delete that throws leaves the shown list
    // unchanged.
    if (self)
        co_await self->fetchLinkList();
}

bool TaskNodeLinkController::openLink(const QString &link, QWidget *parent) {
    if (link.isEmpty())
        return false;
    // Any result other than opened is reported as false, without telling the caller which one it
    // was.
    return mindmap::MindLinkOpener::open(link, parent) == mindmap::MindLinkOpener::Result::opened;
}

} // namespace zorv
