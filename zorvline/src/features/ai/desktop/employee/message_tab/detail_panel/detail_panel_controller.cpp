/*
 * Holds the open tabs of a detail panel, the active one, and a cache of child controllers keyed by
 * tab id. The active…Controller getters build a controller on first use and wire its callbacks
 * back to this object. Toggles and deletes start a call to the agent and change the local tabs
 * straight away, without waiting for the answer. Closing a tab drops its controllers, and
 * onReplace hands tabs, caches and settings over to a new instance.
 */
#include "features/ai/desktop/employee/message_tab/detail_panel/detail_panel_controller.h"
#include "moc_detail_panel_controller.cpp"

#include "features/ai/service/ai_logger.h"
#include "core/space/space_util.h"
#include "features/ai/desktop/employee/message_tab/detail_panel/spec_detail_controller.h"
#include "features/ai/ui/employee/message_tab/detail_panel/spec_list_controller.h"
#include "features/ai/ui/employee/message_tab/detail_panel/todo_detail_controller.h"
#include "features/ai/desktop/employee/message_tab/detail_panel/todo_list_controller.h"
#include "features/ai/ui/shared/item_status_config.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvpilot/agent/client/cached_agent_proxy.h"
#include "zorvline_shared/log_util.h"
#include "zorvpilot/agent/entity/agent_event.h"
#include "zorvpilot/device/device_client.h"

#include <QPointer>

namespace zorv {

QString detailTabTypeName(DetailTabType type) {
    // The enum value is the index, so the order here must match the enum and a new type needs its
    // name added at the same place.
    static const char *const names[] = {"specDetail", "todoDetail", "fileContent", "markdownContent", "specList", "todoList"};
    return QStringLiteral("DetailTabType.") + QLatin1String(names[int(type)]);
}

namespace {
// Reads a text or whole number as text, so an id of 42 and one of "42" give the same result. A
// missing key, a fraction, a boolean, a null or a non-object gives an empty text.
QString detailTabText(const Json &map, const char *key) {
    if (!map.is_object())
        return {};
    const auto it = map.find(key);
    if (it == map.end())
        return {};
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    if (it->is_number_integer())
        return QString::number(it->get<long long>());
    return {};
}
} // namespace

// The id is fixed, so openTab finds an open list again and no second one appears.
DetailTab DetailTab::fromTodoList() {
    Json data = Json::object();
    data["topics"] = Json::array();
    data["items"] = Json::object();
    return {QStringLiteral("todo_list"), QStringLiteral("待办任务"), DetailTabType::todoList, QStringLiteral("list-checks"),
            std::move(data)};
}

DetailTab DetailTab::fromSpecList(Json specs) {
    // Anything but an array is replaced by an empty one, so the tab's data is an array in either
    // case.
    return {QStringLiteral("spec_list"), QStringLiteral("规格说明"), DetailTabType::specList, QStringLiteral("file-text"),
            specs.is_array() ? std::move(specs) : Json::array()};
}

DetailTab DetailTab::fromTodoTopicWithTasks(const Json &topic, Json tasks) {
    Json data = Json::object();
    data["topic"] = topic;
    data["tasks"] = tasks.is_array() ? std::move(tasks) : Json::array();
    return {QStringLiteral("todo_") + detailTabText(topic, "id"), detailTabText(topic, "title"), DetailTabType::todoDetail,
            QStringLiteral("list-checks"), std::move(data)};
}

DetailTab DetailTab::fromSpec(Json spec) {
    // Id and title are read before the record is moved into the tab, since the moved-from value no
    // longer holds them.
    const QString id = detailTabText(spec, "id");
    const QString title = detailTabText(spec, "title");
    return {QStringLiteral("spec_") + id, title, DetailTabType::specDetail, QStringLiteral("file-text"), std::move(spec)};
}

DetailPanelController::DetailPanelController(QObject *parent) : ui::MvcController(parent) {}

DetailPanelController::~DetailPanelController() = default;

// The pointer leads into _tabs and is valid only until that list changes. Copy the id, as the
// callers that need it later do, before opening or closing tabs. Null means that no tab is active.
const DetailTab *DetailPanelController::activeTab() const {
    return _activeIndex >= 0 && _activeIndex < _tabs.size() ? &_tabs[_activeIndex] : nullptr;
}

// The id decides identity. With tabs A, B and C open, opening B again only makes index 1 active
// and brings up the panel; an unknown id is appended and becomes active.
void DetailPanelController::openTab(DetailTab tab) {
    int found = -1;
    for (int i = 0; i < _tabs.size(); ++i)
        if (_tabs[i].id == tab.id) {
            found = i;
            break;
        }
    if (found < 0) {
        _tabs.append(std::move(tab));
        _activeIndex = int(_tabs.size()) - 1;
    } else {
        _activeIndex = found; // the open tab keeps its first record
    }
    isPanelOpen = true;
    updateView();
}

void DetailPanelController::switchTab(int index) {
    if (index < 0 || index >= _tabs.size())
        return;
    _activeIndex = index;
    updateView();
}

void DetailPanelController::closeTab(int index) {
    if (index < 0 || index >= _tabs.size())
        return;
    // This must come before the removal, because the id is passed by reference from the entry
    // about to go.
    dropControllers(_tabs[index].id);
    _tabs.removeAt(index);
    // With A, B, C, D and C active at 2, closing A gives index 1, still C. Closing the active last
    // tab D moves to C, while closing an active B leaves index 1, which is now C. Closing the only
    // tab also closes the panel.
    const int n = int(_tabs.size());
    if (n == 0) {
        _activeIndex = -1;
        isPanelOpen = false;
    } else if (_activeIndex >= n) {
        _activeIndex = n - 1;
    } else if (_activeIndex > index) {
        --_activeIndex;
    }
    updateView();
}

void DetailPanelController::updateTabData(int index, Json data) {
    if (index < 0 || index >= _tabs.size())
        return;
    _tabs[index].data = std::move(data);
    // The new data is in place before the list reloads. Only a list controller that is already
    // cached is reloaded; none is created here.
    if (_tabs[index].type == DetailTabType::todoList)
        if (TodoListController *list = _todoLists.value(_tabs[index].id))
            fireAndForget(list->loadData());
    updateView();
}

// Also ends the event subscription, so subscribeAgentEvents has to be called again before events
// arrive. isPanelOpen is left as it was.
void DetailPanelController::clearAllControllers() {
    for (const DetailTab &tab : _tabs)
        dropControllers(tab.id);
    _tabs.clear();
    _activeIndex = -1;
    unsubscribeAgentEvents();
    updateView();
}

void DetailPanelController::dropControllers(const QString &tabId) {
    // A dropped controller's view may still be disposing it.
    auto drop = [&tabId](auto &cache) {
        // take removes the entry as well, so the next getter call builds a new controller. An
        // unknown id gives null, which lets all four caches be tried without knowing the tab's
        // type.
        if (auto c = cache.take(tabId))
            c->deleteLater();
    };
    drop(_specLists);
    drop(_specDetails);
    drop(_todoLists);
    drop(_todoDetails);
}

int DetailPanelController::cachedControllers() const {
    return int(_specLists.size() + _specDetails.size() + _todoLists.size() + _todoDetails.size());
}

namespace {
// The agent's maps of a tab's data, read as records; a map that does not read is skipped.
QList<TodoItemData> detailPanelTasks(const Json &data) {
    QList<TodoItemData> tasks;
    if (data.is_object() && data.contains("tasks") && data.at("tasks").is_array())
        for (const Json &m : data.at("tasks")) {
            try {
                tasks << TodoItemData::fromMap(m);
            } catch (...) {
            }
        }
    return tasks;
}
// The way back from detailPanelTasks: it writes the records in the map form kept under "tasks" in
// a tab's data, with the time as milliseconds since the epoch.
Json detailPanelTaskMaps(const QList<TodoItemData> &tasks) {
    Json maps = Json::array();
    for (const TodoItemData &t : tasks)
        maps.push_back(Json{{"id", t.id}, {"title", t.title}, {"content", t.content}, {"status", t.status}, {"topicId", t.topicId},
                            {"createTime", t.createTime.toMSecsSinceEpoch()}});
    return maps;
}
} // namespace

// Null means that the active tab is of another type. The first call for a tab creates the
// controller and later calls return the same one.
SpecListController *DetailPanelController::activeSpecListController() {
    const DetailTab *tab = activeTab();
    if (!tab || tab->type != DetailTabType::specList)
        return nullptr;
    if (SpecListController *c = _specLists.value(tab->id))
        return c;
    auto *c = new SpecListController(this);
    // The proxy and employee id are handed over only at creation, so both must be set on this
    // object before the first call.
    c->agentProxy = agentProxy;
    c->employeeId = employeeId;
    QPointer<DetailPanelController> self(this);
    c->onSpecTap = [self](const SpecItemData &spec) {
        if (!self)
            return;
        // The record goes back to map form because a tab stores JSON; activeSpecDetailController
        // reads it again with fromMap when the new tab is shown.
        Json map = Json{{"id", spec.id}, {"title", spec.title}, {"content", spec.content}, {"status", spec.status},
                        {"priority", spec.priority}, {"tags", spec.tags}, {"sortOrder", spec.sortOrder},
                        {"createTime", spec.createTime.toMSecsSinceEpoch()}, {"updateTime", spec.updateTime.toMSecsSinceEpoch()}};
        self->openTab(DetailTab::fromSpec(std::move(map)));
    };
    _specLists.insert(tab->id, c);
    return c;
}

SpecDetailController *DetailPanelController::activeSpecDetailController() {
    const DetailTab *tab = activeTab();
    if (!tab || tab->type != DetailTabType::specDetail)
        return nullptr;
    if (SpecDetailController *c = _specDetails.value(tab->id))
        return c;
    // Data that cannot be read leaves this empty. The controller is created and cached all the
    // same, and toggleSpecStatus checks for the empty case.
    std::optional<SpecItemData> spec;
    try {
        spec = SpecItemData::fromMap(tab->data);
    } catch (...) {
        spec.reset(); // shows "Spec 不存在"
    }
    auto *c = new SpecDetailController(spec, this);
    QPointer<DetailPanelController> self(this);
    c->onToggleStatus = [self](const SpecItemData &s) {
        if (self)
            self->toggleSpecStatus(s);
    };
    c->onDelete = [self](const SpecItemData &s) {
        if (self)
            self->deleteSpec(s);
    };
    _specDetails.insert(tab->id, c);
    return c;
}

TodoListController *DetailPanelController::activeTodoListController() {
    const DetailTab *tab = activeTab();
    if (!tab || tab->type != DetailTabType::todoList)
        return nullptr;
    if (TodoListController *c = _todoLists.value(tab->id))
        return c;
    // The list controller gets the proxy and the employee id, not the tab's stored data.
    auto *c = new TodoListController(this);
    c->agentProxy = agentProxy;
    c->employeeId = employeeId;
    _todoLists.insert(tab->id, c);
    return c;
}

TodoDetailController *DetailPanelController::activeTodoDetailController() {
    const DetailTab *tab = activeTab();
    if (!tab || tab->type != DetailTabType::todoDetail)
        return nullptr;
    if (TodoDetailController *c = _todoDetails.value(tab->id))
        return c;
    auto *c = new TodoDetailController(this);
    // A copy, because the callbacks run long after `tab` may have stopped pointing at a valid
    // entry.
    const QString tabId = tab->id;
    std::optional<TodoTopicData> topic;
    if (tab->data.is_object() && tab->data.contains("topic")) {
        try {
            topic = TodoTopicData::fromMap(tab->data.at("topic"));
        } catch (...) {
            topic.reset(); // shows "Todo 不存在"
        }
    }
    QPointer<DetailPanelController> self(this);
    // The callbacks act on the tab's data at the time of the call.
    auto tabData = [self, tabId]() -> std::optional<Json> {
        if (!self)
            return std::nullopt;
        for (const DetailTab &t : self->_tabs)
            if (t.id == tabId)
                return t.data;
        return std::nullopt;
    };
    // A toggle passes an empty answer on, because handleToggleTaskStatus can fall back to the
    // controller's own tasks; the delete below needs the data and does nothing without it.
    c->onToggleTaskStatus = [self, tabData](const TodoItemData &item) {
        if (self)
            self->handleToggleTaskStatus(item, tabData());
    };
    c->onDeleteTask = [self, tabData](const TodoItemData &item) {
        if (self)
            if (const auto data = tabData())
                self->deleteTask(item, *data);
    };
    // Fixed at creation, and empty when the topic could not be read.
    const QString topicId = topic ? topic->id : QString();
    c->onDeleteTopic = [self, topicId] {
        if (self)
            self->deleteTopic(topicId);
    };
    c->updateTodo(topic, detailPanelTasks(tab->data), employeeId);
    _todoDetails.insert(tabId, c);
    return c;
}

// Keeps the two copies of a tab's tasks in step: the JSON in the tab and the list in its cached
// controller. Without a cached controller only the JSON changes.
void DetailPanelController::storeTodoTasks(const QString &tabId, const Json &data, QList<TodoItemData> tasks) {
    for (DetailTab &t : _tabs)
        if (t.id == tabId) {
            // The data is built anew, so only "topic" and "tasks" survive. The maps are made here,
            // before the list is moved into the controller below.
            Json next = Json::object();
            next["topic"] = data.is_object() && data.contains("topic") ? data.at("topic") : Json::object();
            next["tasks"] = detailPanelTaskMaps(tasks);
            t.data = std::move(next);
        }
    if (TodoDetailController *c = _todoDetails.value(tabId)) {
        c->tasks = std::move(tasks);
        c->updateView();
    }
    updateView();
}

namespace {
// Starts the call and returns nothing, so the callers carry on with their local change and do not
// learn the outcome.
void detailPanelCall(std::shared_ptr<pilot::CachedAgentProxy> proxy, std::function<QCoro::Task<>(pilot::CachedAgentProxy &)> call) {
    startTodoAgentCall(std::move(proxy), QStringLiteral("RPC 调用失败"), std::move(call));
}
} // namespace

// The next status is worked out once and used for both the call and the local change, so the two
// agree. The local part writes to the active tab, so `data` must belong to the tab on show.
void DetailPanelController::handleToggleTaskStatus(const TodoItemData &item, const std::optional<Json> &data) {
    const QString next = ItemStatusConfig::nextStatus(item.status);
    const QString id = item.id;
    detailPanelCall(agentProxy, [id, next](pilot::CachedAgentProxy &p) { return p.updateTaskItemStatus(id, next); });
    const DetailTab *tab = activeTab();
    if (!tab)
        return;
    const QString tabId = tab->id;
    if (data) {
        QList<TodoItemData> tasks = detailPanelTasks(*data);
        for (TodoItemData &t : tasks)
            if (t.id == id)
                t = t.withStatus(next);
        storeTodoTasks(tabId, *data, std::move(tasks));
        return;
    }
    // Reached when the tab's data was not found: only the tasks held by the controller are
    // changed.
    if (TodoDetailController *c = _todoDetails.value(tabId)) {
        for (TodoItemData &t : c->tasks)
            if (t.id == id)
                t = t.withStatus(next);
        c->updateView();
    }
}

void DetailPanelController::deleteTask(const TodoItemData &item, const Json &data) {
    const QString id = item.id;
    // The id is captured by value because the call may still run after `item` is gone.
    detailPanelCall(agentProxy, [id](pilot::CachedAgentProxy &p) { return p.deleteTaskItem(id); });
    const DetailTab *tab = activeTab();
    if (!tab)
        return;
    QList<TodoItemData> tasks = detailPanelTasks(data);
    // Removes every task with this id, and leaves the list unchanged if there is none.
    tasks.removeIf([&id](const TodoItemData &t) { return t.id == id; });
    storeTodoTasks(tab->id, data, std::move(tasks));
}

void DetailPanelController::deleteTopic(const QString &topicId) {
    detailPanelCall(agentProxy, [topicId](pilot::CachedAgentProxy &p) { return p.deleteTopic(topicId); });
    for (int i = 0; i < _tabs.size(); ++i)
        if (_tabs[i].id == QStringLiteral("todo_") + topicId) {
            closeTab(i);
            return;
        }
}

void DetailPanelController::toggleSpecStatus(const SpecItemData &spec) {
    const QString next = ItemStatusConfig::nextStatus(spec.status);
    const QString id = spec.id;
    detailPanelCall(agentProxy, [id, next](pilot::CachedAgentProxy &p) { return p.updateSpecStatus(id, next); });
    const DetailTab *tab = activeTab();
    if (!tab)
        return;
    // The shown record is replaced by a copy with the new status and the local time as its update
    // time. Nothing happens locally if the controller is not cached or holds no spec.
    if (SpecDetailController *c = _specDetails.value(tab->id); c && c->spec) {
        c->spec = c->spec->copyWith(next, QDateTime::currentDateTime());
        c->updateView();
    }
}

void DetailPanelController::deleteSpec(const SpecItemData &spec) {
    const QString id = spec.id;
    detailPanelCall(agentProxy, [id](pilot::CachedAgentProxy &p) { return p.deleteSpec(id); });
    // Only the shown tab's view can ask: it is this spec's tab.
    closeTab(_activeIndex);
}

void DetailPanelController::subscribeAgentEvents() {
    // Dropping the old subscription first means that repeated calls leave one, not several. With
    // no current space the method therefore ends with no subscription at all.
    unsubscribeAgentEvents();
    const QString spaceId = SpaceUtil::getCurrentSpaceId();
    if (spaceId.isEmpty())
        return;
    pilot::DeviceClient &client = pilot::DeviceClient::getInstance(spaceId);
    LogUtil::print(QStringLiteral("[DetailPanel] subscribeAgentEvents: spaceId=") + spaceId +
                   QStringLiteral(", dc=OK, employeeId=") + employeeId.value_or(QStringLiteral("null")));
    // The guard turns null when this object is deleted, so an event delivered late is ignored.
    QPointer<DetailPanelController> self(this);
    _agentSub = client.onAgentEvent().subscribe([self](const pilot::AgentEvent &event) {
        if (self)
            self->handleAgentEvent(event);
    });
}

void DetailPanelController::unsubscribeAgentEvents() { _agentSub.cancel(); }

void DetailPanelController::handleAgentEvent(const pilot::AgentEvent &event) {
    const QString type = pilot::agentEventTypeName(event.type);
    // Without a local employee id every event passes. With "e1" set, an event for "e2" is dropped,
    // and so is one that names no employee, as it compares as an empty text.
    if (employeeId && event.employeeId.value_or(QString()) != *employeeId) {
        LogUtil::print(QStringLiteral("[DetailPanel] 事件过滤: event.employeeId=") + event.employeeId.value_or(QStringLiteral("null")) +
                       QStringLiteral(" != localEmployeeId=") + *employeeId + QStringLiteral(", type=") + type);
        return;
    }
    // Counts each event that passes the filter, whatever its type; only the three types below are
    // logged.
    ++_acceptedEvents;
    if (event.type == pilot::AgentEventType::specChanged || event.type == pilot::AgentEventType::todoTopicChanged ||
        event.type == pilot::AgentEventType::todoTaskItemChanged)
        LogUtil::print(QStringLiteral("[DetailPanel] ✅ 收到 ") + type + QStringLiteral(" 事件，刷新当前 tab"));
}

void DetailPanelController::onDispose() {
    // The subscription ends before the base class disposes, so no event reaches a controller that
    // is being taken down.
    unsubscribeAgentEvents();
    ui::MvcController::onDispose();
}

// Takes over the state of the controller this one replaces; a previous controller of another type,
// or none, leaves this one as it is. The event subscription is not part of what is copied.
void DetailPanelController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = dynamic_cast<DetailPanelController *>(previous);
    if (!old)
        return;
    _tabs = old->_tabs;
    _activeIndex = old->_activeIndex;
    _specLists = old->_specLists;
    _specDetails = old->_specDetails;
    _todoLists = old->_todoLists;
    _todoDetails = old->_todoDetails;
    // The caches now hold the same controllers as the old object's. They must become children of
    // this one, because Qt deletes an object's children along with it and the old owner would take
    // them down.
    for (const auto &c : _specLists)
        if (c)
            c->setParent(this);
    for (const auto &c : _specDetails)
        if (c)
            c->setParent(this);
    for (const auto &c : _todoLists)
        if (c)
            c->setParent(this);
    for (const auto &c : _todoDetails)
        if (c)
            c->setParent(this);
    isPanelOpen = old->isPanelOpen;
    agentProxy = old->agentProxy;
    employeeId = old->employeeId;
}

} // namespace zorv
