/*
 * Feeds two to-do entry points from one fetch routine: a chip that shows a task item count, and a
 * tray tile that shows a topic count and opens the to-do sheet. Both send their loads through a
 * ComposerTrayLoads object, await loadTodoTray, and store the result only if the employee or proxy
 * they started with is still set. The chip reloads on agent events for its employee; the tile
 * reloads on a timer while its sheet is open and after each edit. Deletions and history clearing
 * change the local lists first, then call the proxy, then reload. Every coroutine that touches
 * members after a suspension checks a QPointer to the widget first.
 */
#include "features/ai/ui/todo_popup/todo_trigger_button.h"
#include "moc_todo_trigger_button.cpp"

#include "features/ai/ui/shared/work_item_route_arguments.h"

#include "features/ai/service/ai_logger.h"
#include "core/space/space_util.h"
#include "features/ai/ui/shared/composer_tray_chip.h"
#include "features/ai/ui/shared/composer_bottom_sheet.h"
#include "features/ai/ui/shared/composer_tray_loads.h"
#include "features/ai/ui/spec_popup/tool_tray_button.h"
#include "features/ai/ui/todo_popup/todo_bottom_sheet_content.h"
#include "kit/desktop/desktop_dialog.h"
#include "zorv_ui/popup_overlay.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"
#include "zorvpilot/agent/client/cached_agent_proxy.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/utils/agent_clock.h"

#include <QHBoxLayout>

namespace zorv {
namespace {

QString todoEventName(pilot::AgentEventType type) {
    return type == pilot::AgentEventType::todoTopicChanged ? QStringLiteral("todoTopicChanged") : QStringLiteral("todoTaskItemChanged");
}

bool isTodoEvent(pilot::AgentEventType type) {
    return type == pilot::AgentEventType::todoTopicChanged || type == pilot::AgentEventType::todoTaskItemChanged;
}

} // namespace

// A failure in one of the three topic list calls propagates to the caller, while a failure for a
// single topic's items only leaves that topic with an empty list. The completed topics are fetched
// either way; withCompleted decides only whether their items are fetched too.
QCoro::Task<TodoTrayData> loadTodoTray(std::shared_ptr<pilot::CachedAgentProxy> proxy, bool withCompleted,
                                       std::function<void(const QString &)> trace) {
    // QCoro tasks start running when called, so creating all three before the first co_await lets
    // the requests overlap instead of waiting for one another.
    QCoro::Task<QList<Json>> currentCall = proxy->getCurrentTopics();
    QCoro::Task<QList<Json>> pendingCall = proxy->getPendingTopics();
    QCoro::Task<QList<Json>> completedCall = proxy->getCompletedTopics(50);
    const QList<Json> current = co_await currentCall;
    const QList<Json> pending = co_await pendingCall;
    const QList<Json> completed = co_await completedCall;
    if (trace)
        trace(QStringLiteral("[TodoTriggerButton] 原始数据: current=") + QString::number(current.size()) + QStringLiteral(", pending=") +
              QString::number(pending.size()) + QStringLiteral(", completed=") + QString::number(completed.size()));
    TodoTrayData data;
    for (const Json &m : current)
        data.currentTopics.append(TodoTopicData::fromMap(m));
    for (const Json &m : pending)
        data.pendingTopics.append(TodoTopicData::fromMap(m));
    for (const Json &m : completed)
        data.completedTopics.append(TodoTopicData::fromMap(m));
    // Items are requested topic by topic. With 2 active and 3 completed topics this makes 5
    // requests when withCompleted is set, and 2 otherwise.
    QList<TodoTopicData> walk = data.activeTopics();
    if (withCompleted)
        walk += data.completedTopics;
    for (const TodoTopicData &topic : walk) {
        QList<TodoItemData> items;
        try {
            const QList<Json> maps = co_await proxy->getTaskItemsByTopic(topic.id);
            for (const Json &m : maps)
                items.append(TodoItemData::fromMap(m));
            if (trace)
                trace(QStringLiteral("[TodoTriggerButton] Topic[") + topic.title + QStringLiteral("] id=") + topic.id + QStringLiteral(" => ") +
                      QString::number(items.size()) + QStringLiteral(" items"));
        } catch (...) {
            // The exception may come from parsing after some items were appended, so the partial
            // list is dropped. The topic is still inserted below with an empty list, and the loop
            // goes on to the next one.
            items.clear();
            if (trace)
                trace(QStringLiteral("[TodoTriggerButton] 获取 TaskItem 失败: ") + describeException(std::current_exception()).text);
        }
        data.taskItemsMap.insert(topic.id, items);
    }
    co_return data;
}

// ---- TodoTriggerButton ----

TodoTriggerButton::TodoTriggerButton(QString employeeId, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), _employeeId(std::move(employeeId)) {
    setObjectName(QStringLiteral("TodoTriggerButton"));
    _face = std::make_unique<ComposerTrayChip>(this,
                                               ComposerActionChip::Settings{.icon = QStringLiteral("list-checks"),
                                                                            .label = QStringLiteral("待办"),
                                                                            .badge = QStringLiteral("0"),
                                                                            .tooltip = QStringLiteral("待办任务")},
                                               std::move(onTap));
    _chip = _face->chip();
    // The load callback may run when the widget is already gone, so it holds a QPointer instead of
    // a bare this.
    QPointer<TodoTriggerButton> self(this);
    _loads = std::make_unique<ComposerTrayLoads>([self]() -> QCoro::Task<> {
        if (self)
            co_await self->load();
    });
    // This must come after _loads is created, since loadData goes straight through it. Until a
    // load succeeds the badge keeps its initial "0".
    fireAndForget(loadData());
    subscribeEvents();
}

TodoTriggerButton::~TodoTriggerButton() = default;

int TodoTriggerButton::loadsRun() const { return _loads->runs(); }

bool TodoTriggerButton::isLoading() const { return _loads->isLoading(); }

// The new id is stored before the reload because load copies _employeeId when it starts. A load
// still running for the former employee finishes, but its result is dropped.
void TodoTriggerButton::setEmployeeId(const QString &employeeId) {
    if (employeeId == _employeeId)
        return;
    _employeeId = employeeId;
    subscribeEvents();
    fireAndForget(loadData());
}

void TodoTriggerButton::setOnTap(std::function<void()> onTap) { _face->setOnTap(std::move(onTap)); }

// Counts items across the active topics only. A topic without an entry in the map adds 0, because
// value() returns an empty list for it.
int TodoTriggerButton::totalTaskItems() const {
    int total = 0;
    for (const TodoTopicData &t : _data.activeTopics())
        total += int(_data.taskItemsMap.value(t.id).size());
    return total;
}

void TodoTriggerButton::subscribeEvents() {
    // The held subscription is replaced before the new one is made, so the old and new handles are
    // never kept side by side.
    _events = zorv::Subscription();
    const QString space = SpaceUtil::getCurrentSpaceId();
    LogUtil::print(QStringLiteral("[TodoTriggerButton] _subscribeEvents: spaceId=") + space + QStringLiteral(", employeeId=") + _employeeId);
    QPointer<TodoTriggerButton> self(this);
    _events = pilot::DeviceClient::getInstance(space).onAgentEvent().subscribe([self](const pilot::AgentEvent &e) {
        if (!self)
            return;
        // An event without an employee id is treated as having an empty one, so it passes the
        // filter only when this widget's id is empty as well.
        const QString from = e.employeeId.value_or(QString());
        // The id is read from the widget when the event arrives, not captured at subscription
        // time. This check precedes the type check, so events of other employees are logged
        // whatever their type.
        if (from != self->_employeeId) {
            LogUtil::print(QStringLiteral("[TodoTriggerButton] 事件过滤: ") + from + QStringLiteral(" ") + self->_employeeId +
                           QStringLiteral(" ") + pilot::toString(e.type));
            return;
        }
        if (!isTodoEvent(e.type))
            return;
        LogUtil::print(QStringLiteral("[TodoTriggerButton] ✅ 收到 ") + todoEventName(e.type) + QStringLiteral(" 事件，刷新数据"));
        fireAndForget(self->loadData());
    });
}

QCoro::Task<> TodoTriggerButton::loadData() { co_await _loads->request(); }

QCoro::Task<> TodoTriggerButton::load() {
    QPointer<TodoTriggerButton> self(this);
    // This copy records whom the load is for, because _employeeId can change during the awaits
    // below.
    const QString employee = _employeeId;
    try {
        std::shared_ptr<pilot::CachedAgentProxy> proxy =
            co_await pilot::DeviceClient::getInstance(SpaceUtil::getCurrentSpaceId()).getOrCreateAgentProxy(employee);
        LogUtil::print(QStringLiteral("[TodoTriggerButton] 开始加载数据, employeeId=") + employee);
        std::function<void(const QString &)> trace = [](const QString &line) { LogUtil::print(line); };
        TodoTrayData data = co_await loadTodoTray(proxy, false, trace);
        // The QPointer test has to come first, as reading _employeeId would touch a destroyed
        // widget. If the id went from "a" to "b" while "a" was loading, the lists of "a" are
        // discarded here.
        if (!self || employee != _employeeId)
            co_return;
        _data = std::move(data);
        int stored = 0;
        for (const QList<TodoItemData> &items : _data.taskItemsMap)
            stored += int(items.size());
        LogUtil::print(QStringLiteral("[TodoTriggerButton] 数据加载完成: activeTopics=") + QString::number(_data.activeTopics().size()) +
                       QStringLiteral(", totalTaskItems=") + QString::number(stored));
        // The badge counts items, unlike the tray tile, which counts topics: two active topics
        // with 3 and 4 items give "7" here and 2 there.
        _face->setBadge(QString::number(totalTaskItems()));
        adjustSize();
    } catch (...) {
        // A failed load is only logged; the previous data and badge stay as they were.
        LogUtil::print(QStringLiteral("[TodoTriggerButton] ❌ _loadData 异常: ") + describeException(std::current_exception()).text);
    }
}

// ---- TodoBottomSheetButton ----

TodoBottomSheetButton::TodoBottomSheetButton(std::shared_ptr<pilot::CachedAgentProxy> agentProxy, QString employeeId, QWidget *parent)
    : QWidget(parent), _proxy(std::move(agentProxy)), _employeeId(std::move(employeeId)), _clock(pilot::AgentClock::system()) {
    setObjectName(QStringLiteral("TodoBottomSheetButton"));
    QPointer<TodoBottomSheetButton> self(this);
    _tile = addComposerTrayTile(this, QStringLiteral("list-checks"), QStringLiteral("待办"), [self] {
        if (self)
            self->showBottomSheet();
    });
    _loads = std::make_unique<ComposerTrayLoads>([self]() -> QCoro::Task<> {
        if (self)
            co_await self->load();
    });
    fireAndForget(loadData());
}

TodoBottomSheetButton::~TodoBottomSheetButton() { closeBottomSheet(); }

int TodoBottomSheetButton::loadsRun() const { return _loads->runs(); }

// A timer that is already running is left alone; the new clock is used from the next startPolling
// on.
void TodoBottomSheetButton::setClock(std::shared_ptr<pilot::AgentClock> clock) { _clock = std::move(clock); }

// Returns null once the popup is no longer open, even if the content widget still exists.
TodoBottomSheetContent *TodoBottomSheetButton::sheet() const { return _popup && _popup->isOpen() ? _sheet.data() : nullptr; }

// Proxies are compared by pointer, so another proxy object triggers a reload even when the
// employee is the same.
void TodoBottomSheetButton::setInputs(std::shared_ptr<pilot::CachedAgentProxy> agentProxy, const QString &employeeId) {
    if (agentProxy == _proxy && employeeId == _employeeId)
        return;
    _proxy = std::move(agentProxy);
    _employeeId = employeeId;
    fireAndForget(loadData());
}

QCoro::Task<> TodoBottomSheetButton::loadData() { co_await _loads->request(); }

QCoro::Task<> TodoBottomSheetButton::load() {
    // The local shared_ptr keeps the proxy alive across the awaits and also serves as the token
    // that tells whether setInputs swapped it meanwhile.
    std::shared_ptr<pilot::CachedAgentProxy> proxy = _proxy;
    if (!proxy)
        co_return;
    QPointer<TodoBottomSheetButton> self(this);
    try {
        TodoTrayData data = co_await loadTodoTray(proxy, true);
        if (!self || proxy != _proxy)
            co_return;
        _data = std::move(data);
        changed();
    } catch (...) {
        // The previous lists stay.
    }
}

void TodoBottomSheetButton::showDataForPreview(TodoTrayData data) {
    _data = std::move(data);
    changed();
}

// Call this after every edit of _data: it brings the tile's count in line with the lists and then
// tells listeners to read them again.
void TodoBottomSheetButton::changed() {
    _tile->setCount(int(_data.activeTopics().size()));
    Q_EMIT dataChanged();
}

void TodoBottomSheetButton::startPolling() {
    // The former timer is released first, so opening the sheet repeatedly leaves one poll running,
    // not several.
    _poll.reset();
    QPointer<TodoBottomSheetButton> self(this);
    _poll = _clock->startTimer(pollInterval, true, [self] {
        if (self)
            fireAndForget(self->loadData());
    });
}

void TodoBottomSheetButton::showBottomSheet() {
    if (_popup)
        _popup->close();
    // If closing the old popup emits closed at once, _popup still matches and the poll is reset,
    // which is why polling starts only further down. If the signal comes later, this null or the
    // newer popup fails the comparison in the handler, and the new poll survives.
    _popup = nullptr;
    fireAndForget(loadData());
    startPolling();
    QPointer<TodoBottomSheetButton> self(this);
    auto *sheet = new TodoBottomSheetContent(this);
    _sheet = sheet;
    _popup = showComposerBottomSheet(this, sheet, 0.7);
    if (_popup) {
        ui::PopupWindowWidget *popup = _popup;
        connect(popup, &ui::PopupWindowWidget::closed, this, [self, popup] {
            // Only the sheet that is open now ends the polling.
            if (self && self->_popup == popup)
                self->_poll.reset();
        });
    }
}

// Stops the poll directly instead of relying on the closed signal, so it also works when no popup
// exists. The destructor uses it too.
void TodoBottomSheetButton::closeBottomSheet() {
    _poll.reset();
    if (_popup)
        _popup->close();
}

// The parameters are taken by value because the coroutine outlives the caller's arguments once it
// suspends. Nothing is changed locally; a new status shows up through the reload, which runs
// whether or not the update succeeded.
QCoro::Task<> TodoBottomSheetButton::handleToggleTaskStatus(TodoItemData item, QString status) {
    QPointer<TodoBottomSheetButton> self(this);
    if (std::shared_ptr<pilot::CachedAgentProxy> proxy = _proxy) {
        try {
            co_await proxy->updateTaskItemStatus(item.id, status);
        } catch (...) {
        }
    }
    if (self)
        co_await loadData();
}

QCoro::Task<> TodoBottomSheetButton::handleToggleTopicStatus(TodoTopicData topic, QString status) {
    QPointer<TodoBottomSheetButton> self(this);
    if (std::shared_ptr<pilot::CachedAgentProxy> proxy = _proxy) {
        try {
            co_await proxy->updateTopicStatus(topic.id, status);
        } catch (...) {
        }
    }
    if (self)
        co_await loadData();
}

QCoro::Task<> TodoBottomSheetButton::handleDeleteTask(TodoItemData item) {
    QPointer<TodoBottomSheetButton> self(this);
    // The contains test keeps operator[] from inserting an empty list for an unknown topic. The
    // reference taken next is used only before the first co_await, since a reload could replace
    // the map underneath it.
    if (_data.taskItemsMap.contains(item.topicId)) {
        QList<TodoItemData> &items = _data.taskItemsMap[item.topicId];
        items.erase(std::remove_if(items.begin(), items.end(), [&](const TodoItemData &i) { return i.id == item.id; }), items.end());
        changed();
    }
    if (std::shared_ptr<pilot::CachedAgentProxy> proxy = _proxy) {
        try {
            co_await proxy->deleteTaskItem(item.id);
        } catch (...) {
        }
    }
    // The reload also settles a failed delete: an item the proxy still returns reappears in the
    // list.
    if (self)
        co_await loadData();
}

QCoro::Task<> TodoBottomSheetButton::handleDeleteTopic(TodoTopicData topic) {
    QPointer<TodoBottomSheetButton> self(this);
    const QString title = QStringLiteral("删除确认");
    const QString message = QStringLiteral("确定要删除「") + topic.title + QStringLiteral("」及其所有子任务吗？");
    // The question is asked over the sheet while it exists, otherwise over the tile itself.
    QWidget *context = _sheet ? static_cast<QWidget *>(_sheet.data()) : this;
    bool yes = false;
    if (confirmer) {
        // The callable is copied so that it stays alive while awaited, even if the member is
        // reassigned or the widget is destroyed.
        const auto ask = confirmer;
        yes = co_await ask(context, title, message);
    } else {
        DesktopConfirmOptions options;
        options.danger = true;
        const QString confirm = QStringLiteral("删除");
        const std::optional<bool> answer = co_await DesktopConfirmDialog::show(context, title, message, confirm, options);
        // Comparing the optional with true makes a dialog closed without an answer count as a
        // refusal, the same as an explicit no.
        yes = answer == true;
    }
    // The widget may have been destroyed while the question was open, so this check comes before
    // any access to _data.
    if (!self || !yes)
        co_return;
    auto sameId = [&](const TodoTopicData &t) { return t.id == topic.id; };
    _data.currentTopics.erase(std::remove_if(_data.currentTopics.begin(), _data.currentTopics.end(), sameId), _data.currentTopics.end());
    _data.pendingTopics.erase(std::remove_if(_data.pendingTopics.begin(), _data.pendingTopics.end(), sameId), _data.pendingTopics.end());
    _data.taskItemsMap.remove(topic.id);
    changed();
    if (std::shared_ptr<pilot::CachedAgentProxy> proxy = _proxy) {
        try {
            co_await proxy->deleteTopic(topic.id);
        } catch (...) {
        }
    }
    if (self)
        co_await loadData();
}

QCoro::Task<> TodoBottomSheetButton::handleClearCompleted() {
    QPointer<TodoBottomSheetButton> self(this);
    // Only the topic list is emptied; item lists of completed topics remain in the map until a
    // successful load replaces _data as a whole.
    _data.completedTopics.clear();
    changed();
    if (std::shared_ptr<pilot::CachedAgentProxy> proxy = _proxy) {
        try {
            co_await proxy->clearCompletedTopics();
        } catch (...) {
        }
    }
    if (self)
        co_await loadData();
}

// Opening the page is left to routeOpener, which receives the employee id, the topic id and the
// wrapped proxy; when it is not set, the request is only logged.
void TodoBottomSheetButton::handleViewDetail(const TodoTopicData &topic) {
    QVariantMap extra;
    extra.insert(QStringLiteral("employeeId"), _employeeId);
    extra.insert(QStringLiteral("topicId"), topic.id);
    extra.insert(QStringLiteral("agentProxy"), agentProxyArgument(_proxy));
    if (routeOpener)
        routeOpener(QStringLiteral("/mobile/ai/todo-detail"), extra);
    else
        AILogger::info(QStringLiteral("TodoTray: 手机页面尚未接入，未打开 /mobile/ai/todo-detail"));
}

} // namespace zorv
