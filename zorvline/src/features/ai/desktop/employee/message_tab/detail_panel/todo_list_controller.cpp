/*
 * Loads an employee's to-do topics and items through an agent proxy and keeps them in `data` for
 * the view. Initialisation subscribes to agent events and starts a load; a matching event starts
 * another, and `_generation` lets only the newest publish its result. The toggle and delete
 * methods start an agent call without waiting, change `data` at once and refresh the view. A
 * failed call is logged and does not undo that change. The subscription uses the employee id, so
 * the id has to be set before it is made.
 */
#include "features/ai/desktop/employee/message_tab/detail_panel/todo_list_controller.h"
#include "moc_todo_list_controller.cpp"

#include "features/ai/ui/employee/message_tab/detail_panel/detail_agent_events.h"
#include "features/ai/service/ai_logger.h"
#include "core/space/space_util.h"
#include "features/ai/ui/shared/item_status_config.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"
#include "zorvpilot/agent/client/cached_agent_proxy.h"
#include "zorvpilot/agent/entity/agent_event.h"
#include "zorvpilot/device/device_client.h"

#include <QPointer>

namespace zorv {

// Does nothing without a proxy. The coroutine lambda captures nothing and takes its values as
// parameters, because parameters are kept in the coroutine's frame while captures would be lost
// with the temporary lambda. The frame also keeps the proxy alive until the call ends.
void startTodoAgentCall(std::shared_ptr<pilot::CachedAgentProxy> proxy, const QString &what,
                        std::function<QCoro::Task<>(pilot::CachedAgentProxy &)> call) {
    if (!proxy)
        return;
    fireAndForget([](std::shared_ptr<pilot::CachedAgentProxy> p, QString label,
                     std::function<QCoro::Task<>(pilot::CachedAgentProxy &)> run) -> QCoro::Task<> {
        // Nobody awaits this coroutine, so a failure has to be caught and logged here.
        try {
            auto calling = run(*p);
            co_await std::move(calling);
        } catch (...) {
            AILogger::error(label, std::current_exception());
        }
    }(std::move(proxy), what, std::move(call)));
}

TodoListController::TodoListController(QObject *parent) : ui::MvcContextController(parent) {}

TodoListController::~TodoListController() = default;

// Subscribes before loading, so a change reported while the first load runs starts a second one.
void TodoListController::onInit(QWidget *, ui::MvcView *) {
    subscribeAgentEvents();
    fireAndForget(loadData());
}

// Takes over the previous controller's state without a new load. A controller of another type is
// ignored, and then no subscription is made either.
void TodoListController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = dynamic_cast<TodoListController *>(previous);
    if (!old)
        return;
    data = old->data;
    agentProxy = old->agentProxy;
    employeeId = old->employeeId;
    setIsLoading(old->isLoading());
    expandedTopicIds.unite(old->expandedTopicIds);
    // Comes after employeeId is copied, because the subscription is made for that id.
    subscribeAgentEvents();
}

void TodoListController::onDispose() {
    _events.cancel();
    ui::MvcContextController::onDispose();
}

// Cancels the old subscription first, so calling this again replaces it and one event does not
// start two loads.
void TodoListController::subscribeAgentEvents() {
    _events.cancel();
    QPointer<TodoListController> self(this);
    const QList<pilot::AgentEventType> kinds{pilot::AgentEventType::todoTopicChanged, pilot::AgentEventType::todoTaskItemChanged};
    _events = DetailAgentEvents::subscribe(QStringLiteral("TodoListController"), this, employeeId, kinds, [self] {
        if (self)
            fireAndForget(self->loadData());
    });
}

QCoro::Task<> TodoListController::loadData() {
    if (!employeeId || employeeId->isEmpty())
        co_return;
    QPointer<TodoListController> self(this);
    const QString id = *employeeId;
    std::shared_ptr<pilot::CachedAgentProxy> proxy;
    // Failing to get a proxy ends the load before it is counted: data, loading flag and generation
    // remain untouched.
    try {
        auto getting = pilot::DeviceClient::getInstance(SpaceUtil::getCurrentSpaceId()).getOrCreateAgentProxy(id);
        proxy = co_await std::move(getting);
    } catch (...) {
        co_return; // everything stays as it is
    }
    // The controller may have been destroyed during the wait, so this is checked before a member
    // is touched.
    if (!self || !proxy)
        co_return;
    agentProxy = proxy;
    // Of overlapping loads the newest started one decides: an older one that ends later is dropped.
    const int generation = ++_generation;
    setIsLoading(true);
    updateView();
    // Stays empty if fetching the topics fails, which keeps the earlier data on show.
    std::optional<TodoListData> loaded;
    try {
        QList<Json> maps;
        auto current = proxy->getCurrentTopics();
        maps += co_await std::move(current);
        auto pending = proxy->getPendingTopics();
        maps += co_await std::move(pending);
        auto completed = proxy->getCompletedTopics();
        maps += co_await std::move(completed);
        TodoListData next;
        for (const Json &m : maps)
            next.topics << TodoTopicData::fromMap(m);
        for (const TodoTopicData &topic : next.topics) {
            QList<TodoItemData> items;
            // The inner try limits a failure to one topic; the others still get their items.
            try {
                auto loading = proxy->getTaskItemsByTopic(topic.id);
                const QList<Json> itemMaps = co_await std::move(loading);
                for (const Json &m : itemMaps)
                    items << TodoItemData::fromMap(m);
            } catch (...) {
                items.clear(); // this topic shows no items
            }
            next.itemsByTopic.insert(topic.id, items);
        }
        loaded = std::move(next);
    } catch (...) {
        AILogger::error(QStringLiteral("加载 Todo 列表数据失败"), std::current_exception());
    }
    // With loads 1 and 2 running, `_generation` is 2, so load 1 returns here whenever it ends. It
    // leaves the loading flag alone, as load 2 clears it.
    if (!self || generation != _generation)
        co_return;
    if (loaded) {
        data = std::move(loaded);
        // Opens the first topic when none is expanded; an existing choice survives the reload.
        if (expandedTopicIds.isEmpty() && !data->topics.isEmpty())
            expandedTopicIds.insert(data->topics.first().id);
    }
    setIsLoading(false);
    // Counts failed loads too, but not those dropped as outdated.
    ++_completedLoads;
    updateView();
}

void TodoListController::toggleTopicExpand(const QString &topicId) {
    // remove() tells whether the id was there, so one call both tests and collapses.
    if (!expandedTopicIds.remove(topicId))
        expandedTopicIds.insert(topicId);
    updateView();
}

// The next status is worked out once and used for both the agent call and the local copy, so the
// two agree.
void TodoListController::toggleTaskStatus(const TodoItemData &item) {
    const QString next = ItemStatusConfig::nextStatus(item.status);
    const QString id = item.id;
    startTodoAgentCall(agentProxy, QStringLiteral("TodoList RPC 调用失败"),
                       [id, next](pilot::CachedAgentProxy &p) { return p.updateTaskItemStatus(id, next); });
    if (!data)
        return;
    for (const TodoTopicData &topic : data->topics) {
        // value() gives a copy of the list, so the changed list has to be inserted again. The
        // search stops at the first topic that holds the item.
        QList<TodoItemData> items = data->itemsByTopic.value(topic.id);
        bool found = false;
        for (TodoItemData &i : items)
            if (i.id == id) {
                i = i.withStatus(next);
                found = true;
            }
        if (found) {
            data->itemsByTopic.insert(topic.id, items);
            break;
        }
    }
    updateView();
}

void TodoListController::deleteTaskItem(const TodoItemData &item) {
    const QString id = item.id;
    startTodoAgentCall(agentProxy, QStringLiteral("TodoList RPC 调用失败"),
                       [id](pilot::CachedAgentProxy &p) { return p.deleteTaskItem(id); });
    if (!data)
        return;
    for (const TodoTopicData &topic : data->topics) {
        QList<TodoItemData> items = data->itemsByTopic.value(topic.id);
        const auto before = items.size();
        items.removeIf([&id](const TodoItemData &i) { return i.id == id; });
        // A smaller list means the item was in this topic; unchanged topics are not written back.
        if (items.size() != before) {
            data->itemsByTopic.insert(topic.id, items);
            break;
        }
    }
    updateView();
}

void TodoListController::deleteTopic(const TodoTopicData &topic) {
    // Copied before the removal, since `topic` may refer to an element of the very list being
    // changed.
    const QString id = topic.id;
    startTodoAgentCall(agentProxy, QStringLiteral("TodoList RPC 调用失败"),
                       [id](pilot::CachedAgentProxy &p) { return p.deleteTopic(id); });
    if (!data)
        return;
    data->topics.removeIf([&id](const TodoTopicData &t) { return t.id == id; });
    data->itemsByTopic.remove(id);
    updateView();
}

} // namespace zorv
