#include "features/terminal/desktop/list/terminal_list_controller.h"
#include "moc_terminal_list_controller.cpp"

#include "features/task/service/task_service.h"
#include "features/terminal/desktop/terminal_controller.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QPointer>
#include <QRegularExpression>

namespace zorv {

TerminalListController::TerminalListController(QObject *parent)
    : ui::MvcContextController(parent), linkStateManager(&TerminalLinkStateManager::instance()),
      _taskService(&TaskService::get()) {}

void TerminalListController::onInitState(QWidget *context, ui::MvcView *view) {
    ui::MvcContextController::onInitState(context, view);
    fireAndForget(refresh());
}

void TerminalListController::onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) {
    ui::MvcContextController::onDidUpdateWidget(context, oldController);
    if (auto *old = dynamic_cast<TerminalListController *>(oldController)) {
        searchText = old->searchText;
        scrollPosition = old->scrollPosition;
        terminalItems = old->terminalItems;
        taskNodeMap = old->taskNodeMap;
        taskMap = old->taskMap;
    }
}

QString TerminalListController::_getTerminalName(const QString &terminalId, const std::optional<QString> &workPath) {
    if (!workPath || workPath->isEmpty())
        return QStringLiteral("终端 ") + terminalId;
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    const QString last = workPath->split(separators).last();
    return last.isEmpty() ? terminalId : last;
}

QCoro::Task<> TerminalListController::_loadTaskData(QStringList terminalIds) {
    QPointer<TerminalListController> self(this);
    try {
        // The items of the listed terminals themselves, wherever they are in the space.
        const QList<ZorvTaskNode> nodes = co_await _taskService->queryTaskNodesByUuids(terminalIds);
        if (!self)
            co_return;
        taskNodeMap.clear();
        QStringList taskIds;
        for (const ZorvTaskNode &node : nodes) {
            taskNodeMap.insert(node.uuid, node);
            const QString taskId = node.taskId.value_or(QString());
            if (!taskId.isEmpty() && !taskIds.contains(taskId))
                taskIds.append(taskId);
        }
        for (const QString &taskId : taskIds) {
            const std::optional<ZorvTask> task = co_await _taskService->queryTask(taskId);
            if (!self)
                co_return;
            if (task)
                taskMap.insert(taskId, *task);
        }
    } catch (...) {
        LogUtil::print(QStringLiteral("加载任务数据失败: ") + describeException(std::current_exception()).text);
    }
}

QCoro::Task<> TerminalListController::refresh() {
    QPointer<TerminalListController> self(this);
    const quint64 run = ++_refreshRun;
    QStringList startedIds;
    for (const auto &[id, controller] : TerminalController::getAllInstances())
        if (controller->isStarted)
            startedIds.append(id);
    co_await _loadTaskData(startedIds);
    // A refresh that a newer one overtook leaves the list to it.
    if (!self || run != _refreshRun)
        co_return;
    QList<TerminalItem> items;
    for (const auto &[id, controller] : TerminalController::getAllInstances()) {
        if (!controller->isStarted)
            continue;
        TerminalItem item;
        item.terminalId = id;
        item.status = linkStateManager->status(id).value_or(TerminalLinkStatus::disconnected);
        const auto node = taskNodeMap.constFind(id);
        if (node != taskNodeMap.cend() && !node->taskId.value_or(QString()).isEmpty()) {
            item.taskId = *node->taskId;
            const auto task = taskMap.constFind(item.taskId);
            item.taskName = task != taskMap.cend() ? task->name.value_or(QString()) : QString();
        }
        item.taskNodeName = node != taskNodeMap.cend() ? node->name.value_or(QString()) : QString();
        item.name = _getTerminalName(id, controller->workPath);
        if (item.status != TerminalLinkStatus::connected)
            continue;
        items.append(item);
    }
    const QString needle = searchText.toLower();
    if (!needle.isEmpty())
        items.removeIf([&](const TerminalItem &i) {
            return !i.name.toLower().contains(needle) && !i.taskName.toLower().contains(needle) &&
                   !i.taskNodeName.toLower().contains(needle);
        });
    terminalItems = items;
    ++_completedRefreshes;
    updateView();
}

void TerminalListController::setSearchText(const QString &text) {
    searchText = text;
    fireAndForget(refresh());
}

void TerminalListController::clearSearch() {
    searchText.clear();
    fireAndForget(refresh());
}

} // namespace zorv
