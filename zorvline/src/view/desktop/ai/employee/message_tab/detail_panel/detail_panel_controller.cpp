/*
 * Keeps the detail panel's open tabs, the index of the shown one and a filtered subscription to
 * agent events. The factories turn JSON records into tabs whose ids decide identity, and openTab
 * either adds such a tab or shows the one already open under that id. Changes to the tab list keep
 * the active index inside the list, or at -1 when no tab is left, and then call updateView. Events
 * go through handleAgentEvent, which compares them with the employeeId held at that moment, so the
 * owner sets employeeId before subscribing.
 */
#include "view/desktop/ai/employee/message_tab/detail_panel/detail_panel_controller.h"

#include "service/space/space_util.h"
#include "zorvline_shared/log_util.h"
#include "zorvpilot/agent/entity/agent_event.h"
#include "zorvpilot/device/device_client.h"

#include <QPointer>

namespace zorv {

QString detailTabTypeName(DetailTabType type) {
    static const char *const names[] = {"specDetail", "todoDetail", "fileContent", "markdownContent", "specList", "todoList"};
    return QStringLiteral("DetailTabType.") + QLatin1String(names[int(type)]);
}

namespace {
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

// The id is fixed, so at most one to-do list tab can be open at a time.
DetailTab DetailTab::fromTodoList() {
    Json data = Json::object();
    data["topics"] = Json::array();
    data["items"] = Json::object();
    return {QStringLiteral("todo_list"), QStringLiteral("待办任务"), DetailTabType::todoList, QStringLiteral("list-checks"),
            std::move(data)};
}

// Anything but an array becomes an empty array, so readers of a spec list tab can rely on the data
// being a list.
DetailTab DetailTab::fromSpecList(Json specs) {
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

// Id and title are copied out before the record itself is moved into the tab.
DetailTab DetailTab::fromSpec(Json spec) {
    const QString id = detailTabText(spec, "id");
    const QString title = detailTabText(spec, "title");
    return {QStringLiteral("spec_") + id, title, DetailTabType::specDetail, QStringLiteral("file-text"), std::move(spec)};
}

DetailPanelController::DetailPanelController(QObject *parent) : ui::MvcController(parent) {}

DetailPanelController::~DetailPanelController() = default;

// The pointer aims into the tab list, so it must not be kept across a call that adds or removes
// tabs. Null means that no tab is shown.
const DetailTab *DetailPanelController::activeTab() const {
    return _activeIndex >= 0 && _activeIndex < _tabs.size() ? &_tabs[_activeIndex] : nullptr;
}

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
        // To show newer content for a tab that is already open, call updateTabData; the record
        // passed here is dropped.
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

// The index is corrected after the removal so that the same tab stays shown. With tabs A, B, C and
// C active at 2, closing A leaves two tabs and the index becomes 1, still C. Closing the active
// tab shows the one that moved into its place, or the new last tab if it stood at the end. Closing
// the last remaining tab also closes the panel.
void DetailPanelController::closeTab(int index) {
    if (index < 0 || index >= _tabs.size())
        return;
    _tabs.removeAt(index);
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
    updateView();
}

// Drops the tabs and the event subscription but leaves isPanelOpen, agentProxy and employeeId as
// they are. Whoever goes on using the panel has to subscribe again.
void DetailPanelController::clearAllControllers() {
    _tabs.clear();
    _activeIndex = -1;
    unsubscribeAgentEvents();
    updateView();
}

void DetailPanelController::subscribeAgentEvents() {
    // Cancelling first keeps a repeated call from handling each event twice. It also means that
    // without a current space the panel ends up unsubscribed.
    unsubscribeAgentEvents();
    const QString spaceId = SpaceUtil::getCurrentSpaceId();
    if (spaceId.isEmpty())
        return;
    pilot::DeviceClient &client = pilot::DeviceClient::getInstance(spaceId);
    LogUtil::print(QStringLiteral("[DetailPanel] subscribeAgentEvents: spaceId=") + spaceId +
                   QStringLiteral(", dc=OK, employeeId=") + employeeId.value_or(QStringLiteral("null")));
    // The callback holds a guarded pointer, so an event that arrives after the controller is
    // destroyed does nothing.
    QPointer<DetailPanelController> self(this);
    _agentSub = client.onAgentEvent().subscribe([self](const pilot::AgentEvent &event) {
        if (self)
            self->handleAgentEvent(event);
    });
}

void DetailPanelController::unsubscribeAgentEvents() { _agentSub.cancel(); }

void DetailPanelController::handleAgentEvent(const pilot::AgentEvent &event) {
    const QString type = pilot::agentEventTypeName(event.type);
    // With no employeeId set, events of every employee pass. With one set, an event that carries
    // no employee counts as an empty id and is dropped unless the set id is empty too.
    if (employeeId && event.employeeId.value_or(QString()) != *employeeId) {
        LogUtil::print(QStringLiteral("[DetailPanel] 事件过滤: event.employeeId=") + event.employeeId.value_or(QStringLiteral("null")) +
                       QStringLiteral(" != localEmployeeId=") + *employeeId + QStringLiteral(", type=") + type);
        return;
    }
    ++_acceptedEvents;
    if (event.type == pilot::AgentEventType::specChanged || event.type == pilot::AgentEventType::todoTopicChanged ||
        event.type == pilot::AgentEventType::todoTaskItemChanged)
        LogUtil::print(QStringLiteral("[DetailPanel] ✅ 收到 ") + type + QStringLiteral(" 事件，刷新当前 tab"));
}

void DetailPanelController::onDispose() {
    unsubscribeAgentEvents();
    ui::MvcController::onDispose();
}

// Takes over the tabs and the panel's state from the controller it replaces. The subscription and
// the event count are not copied.
void DetailPanelController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = dynamic_cast<DetailPanelController *>(previous);
    if (!old)
        return;
    _tabs = old->_tabs;
    _activeIndex = old->_activeIndex;
    isPanelOpen = old->isPanelOpen;
    agentProxy = old->agentProxy;
    employeeId = old->employeeId;
}

} // namespace zorv
