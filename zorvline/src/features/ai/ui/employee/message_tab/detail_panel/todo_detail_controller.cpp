/*
 * Holds one to-do topic with its tasks for a detail tab and keeps it in step with the agent. Data
 * comes in two ways: updateTodo() pushes it, and _loadData() fetches it at onInit() and on the
 * employee's to-do events. Toggling and deleting change nothing here; they are handed to
 * callbacks, and the result shows when new data arrives. The expanded task ids are view state,
 * which neither way of updating touches.
 */
#include "features/ai/ui/employee/message_tab/detail_panel/todo_detail_controller.h"
#include "moc_todo_detail_controller.cpp"

#include "core/space/space_util.h"
#include "features/ai/service/ai_logger.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"
#include "zorvpilot/agent/client/cached_agent_proxy.h"
#include "zorvpilot/agent/entity/agent_event.h"
#include "zorvpilot/device/device_client.h"

#include <QPointer>

namespace zorv {

TodoDetailController::TodoDetailController(QObject *parent) : ui::MvcContextController(parent) {}

TodoDetailController::~TodoDetailController() = default;

void TodoDetailController::updateTodo(std::optional<TodoTopicData> t, QList<TodoItemData> items, std::optional<QString> employee) {
    topic = std::move(t);
    tasks = std::move(items);
    employeeId = std::move(employee);
    updateView();
}

// Between 0.0 and 1.0, for example 1 of 4 tasks gives 0.25; an empty list gives 0.0 instead of
// dividing by zero.
double TodoDetailController::progress() const { return tasks.isEmpty() ? 0.0 : double(completedCount()) / double(tasks.size()); }

// Only the exact status "completed" counts.
int TodoDetailController::completedCount() const {
    int n = 0;
    for (const TodoItemData &t : tasks)
        n += t.status == u"completed" ? 1 : 0;
    return n;
}

// The callback is copied before the call, so it stays alive even if it replaces the member or
// destroys this controller. Without a callback nothing happens. The two deletions below work the
// same way.
void TodoDetailController::toggleTaskStatus(const TodoItemData &item) {
    if (onToggleTaskStatus) {
        const auto toggle = onToggleTaskStatus;
        toggle(item);
    }
}

void TodoDetailController::deleteTask(const TodoItemData &item) {
    if (onDeleteTask) {
        const auto remove = onDeleteTask;
        remove(item);
    }
}

void TodoDetailController::deleteTopic() {
    if (onDeleteTopic) {
        const auto remove = onDeleteTopic;
        remove();
    }
}

void TodoDetailController::toggleTaskExpand(const QString &taskId) {
    // remove() returns false when the id was not in the set, so one lookup decides between
    // collapsing and expanding.
    if (!expandedTaskIds.remove(taskId))
        expandedTaskIds.insert(taskId);
    updateView();
}

// 59 seconds still counts as just created, 60 goes to the shared relative text; a time after `now`
// counts as just created too.
QString TodoDetailController::relativeCreateTime(const QDateTime &time, const QDateTime &now) {
    if (time.secsTo(now) < 60)
        return QStringLiteral("刚刚创建");
    return workItemRelativeTime(time, now);
}

void TodoDetailController::onInit(QWidget *, ui::MvcView *) {
    subscribeEvents();
    // Without a topic there is nothing to refresh, but the subscription is made all the same.
    if (topic)
        fireAndForget(_loadData());
}

void TodoDetailController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = dynamic_cast<TodoDetailController *>(previous);
    if (!old)
        return;
    topic = old->topic;
    tasks = old->tasks;
    onToggleTaskStatus = old->onToggleTaskStatus;
    onDeleteTask = old->onDeleteTask;
    onDeleteTopic = old->onDeleteTopic;
    employeeId = old->employeeId;
    // Merged rather than assigned, so ids already expanded here are kept.
    expandedTaskIds.unite(old->expandedTaskIds);
    // Comes after employeeId is copied, which the subscription depends on.
    subscribeEvents();
}

void TodoDetailController::onDispose() {
    _events.cancel();
    ui::MvcContextController::onDispose();
}

void TodoDetailController::subscribeEvents() {
    // Cancelled before the employee check, so a call without an employee just ends the old
    // subscription.
    _events.cancel();
    if (!employeeId || employeeId->isEmpty())
        return;
    const QString spaceId = SpaceUtil::getCurrentSpaceId();
    LogUtil::print(QStringLiteral("[TodoDetailController] _subscribeEvents: spaceId=") + spaceId + QStringLiteral(", employeeId=") +
                   *employeeId);
    QPointer<TodoDetailController> self(this);
    _events = pilot::DeviceClient::getInstance(spaceId).onAgentEvent().subscribe([self](const pilot::AgentEvent &event) {
        if (self)
            self->handleAgentEvent(event);
    });
}

void TodoDetailController::handleAgentEvent(const pilot::AgentEvent &event) {
    // Compared when the event arrives, so an employee set later through updateTodo() also counts
    // for an existing subscription.
    if (!employeeId || event.employeeId.value_or(QString()) != *employeeId)
        return;
    if (event.type != pilot::AgentEventType::todoTopicChanged && event.type != pilot::AgentEventType::todoTaskItemChanged)
        return;
    LogUtil::print(QStringLiteral("[TodoDetailController] ✅ 收到 ") + pilot::agentEventTypeName(event.type) +
                   QStringLiteral(" 事件，刷新数据"));
    fireAndForget(_loadData());
}

QCoro::Task<> TodoDetailController::_loadData() {
    // The loading flag lets one refresh run at a time; a request made meanwhile is dropped, not
    // queued.
    if (!employeeId || employeeId->isEmpty() || !topic || isLoading())
        co_return;
    QPointer<TodoDetailController> self(this);
    setIsLoading(true);
    // Id and topic are copied because updateTodo() can change the members during the awaits; this
    // refresh sticks to the topic it began with.
    const QString id = *employeeId;
    const TodoTopicData shown = *topic;
    try {
        auto getting = pilot::DeviceClient::getInstance(SpaceUtil::getCurrentSpaceId()).getOrCreateAgentProxy(id);
        std::shared_ptr<pilot::CachedAgentProxy> proxy = co_await std::move(getting);
        // Thrown into the catch below, so a missing proxy is logged and ends the loading like
        // other failures.
        if (!proxy)
            throw std::runtime_error("no agent proxy");
        QList<Json> maps;
        auto current = proxy->getCurrentTopics();
        maps += co_await std::move(current);
        auto pending = proxy->getPendingTopics();
        maps += co_await std::move(pending);
        // The shown topic is the fallback: if its id is in neither list, the topic stays as it was
        // while its tasks are still refreshed. Current topics are searched before pending ones and
        // the first match wins.
        Json found = shown.toMap();
        const std::string wanted = shown.id.toStdString();
        for (const Json &m : maps)
            if (m.is_object() && m.contains("id") && m.at("id").is_string() && m.at("id").get<std::string>() == wanted) {
                found = m;
                break;
            }
        const TodoTopicData fresh = TodoTopicData::fromMap(found);
        auto loading = proxy->getTaskItemsByTopic(shown.id);
        const QList<Json> itemMaps = co_await std::move(loading);
        QList<TodoItemData> items;
        for (const Json &m : itemMaps)
            items << TodoItemData::fromMap(m);
        // Topic and tasks are set together after the last await, so the view does not get a new
        // topic with old tasks.
        if (self) {
            self->topic = fresh;
            self->tasks = items;
            self->updateView();
        }
    } catch (...) {
        LogUtil::print(QStringLiteral("[TodoDetailController] _loadData error: ") + AILogger::errorText(std::current_exception()));
    }
    if (!self)
        co_return;
    // Must run after a failure as well: a flag left on would block later refreshes at the first
    // check. Failed reloads are therefore counted too.
    setIsLoading(false);
    ++_completedReloads;
}

} // namespace zorv
