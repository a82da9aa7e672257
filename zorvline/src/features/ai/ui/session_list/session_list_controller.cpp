/*
 * Keeps the list of chat sessions, one row per stored session and keyed by employee id, in step
 * with the local stores and with other devices. runRefresh is the main route: it loads employees,
 * optionally pulls from devices, builds rows through session_list::buildEntries and swaps them in.
 * Events either ask for a debounced refresh or patch a single row through replaceEntry. Coroutines
 * and timers copy the shared _alive flag and test it after waiting, because the list can be closed
 * meanwhile. _refreshGeneration lets only the newest refresh change the rows, and
 * _deletingSessionIds keeps rows under deletion out of them.
 */
#include "features/ai/ui/session_list/session_list_controller.h"
#include "moc_session_list_controller.cpp"
#include "features/ai/ui/employee_list/employee_list_load.h"
#include "features/ai/service/ai_logger.h"
#include "features/lan/service/device_manager_service.h"
#include "features/lan/service/lan_config_service.h"
#include "core/space/space_util.h"
#include "zorvline_shared/change_time.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"
#include "zorvpilot/agent/entity/agent_event.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/persistence/stores/session_summary_store.h"
#include "zorvpilot/service/employee_manager.h"
#include "zorvpilot/service/session_manager.h"

#include <algorithm>

namespace zorv {

namespace {

// Only the role "user" gives a user message; a null role or any other text counts as the
// assistant. Null content becomes an empty string.
ChatMessage previewMessage(const QString &id, const std::optional<QString> &role, const std::optional<QString> &content,
                           Moment createdAt, MessageProcessingStatus status) {
    ChatMessage m;
    m.id = id;
    m.role = role == QStringLiteral("user") ? ChatMessageRole::user : ChatMessageRole::assistant;
    m.type = ChatMessageType::text;
    m.content = content.value_or(QString());
    m.createdAt = createdAt;
    m.processingStatus = status;
    return m;
}

// A missing key reads as not pinned.
bool isPinned(const ChatSession &s) { return s.metadata.value("isPinned", Json(false)) == Json(true); }

} // namespace

// The pull steps are replaceable functions. The constructor fills all three when the first is
// empty, so a replacement for one of the others lasts only if the first is set as well.
std::function<QCoro::Task<>(pilot::DeviceClient &)> SessionListSync::syncEmployeesFromDevices;
std::function<QCoro::Task<>(pilot::DeviceClient &)> SessionListSync::syncSessionsFromDevices;
std::function<QCoro::Task<>(pilot::DeviceClient &)> SessionListSync::syncSessionSummariesFromDevices;

void SessionListSync::reset() {
    syncEmployeesFromDevices = [](pilot::DeviceClient &client) { return client.syncEmployeesFromDevices(); };
    syncSessionsFromDevices = [](pilot::DeviceClient &client) { return client.syncSessionsFromDevices(); };
    syncSessionSummariesFromDevices = [](pilot::DeviceClient &client) { return client.syncSessionSummariesFromDevices(); };
}

namespace session_list {

// The entry's id is the employee id, not an id of the session's own, and indexOf,
// markSessionAsRead and the notification handlers all look rows up by it. A named employee's name
// wins over the stored title. currentSpaceId is used only when the employee is unknown; a known
// one without a deviceId gives an empty space id.
ChatSessionPtr buildEntry(const pilot::AiEmployeeSessionEntity &session, const pilot::AiEmployeeEntity *employee,
                          const std::optional<pilot::SessionSummaryEntity> &summary, const QString &currentSpaceId) {
    const bool named = employee && !employee->name.isEmpty();
    const QString title = named ? employee->name : session.title;
    const QString spaceId = employee ? employee->deviceId.value_or(QString()) : currentSpaceId;
    Moment updatedAt = session.updateTime;
    QList<ChatMessage> messages;
    if (summary && summary->hasLatestMessage()) {
        // A message without a time is dated to the epoch, but the row then keeps the session's own
        // updateTime, so it does not sink to the bottom of the list.
        const Moment time = Moment::fromMillisecondsSinceEpoch(summary->last_msg_time.value_or(0));
        if (summary->last_msg_time)
            updatedAt = time;
        messages.append(previewMessage(*summary->last_msg_id, summary->last_msg_role, summary->last_msg_content, time,
                                       MessageProcessingStatus::completed));
    }
    Json metadata = Json::object();
    // These keys are read back elsewhere: employeeId by filteredSessions, isPinned by the sort and
    // the pin toggle, while unreadCount is overwritten by the notification handlers.
    metadata["employeeId"] = session.employeeId;
    metadata["employeeName"] = employee ? employee->name : QStringLiteral("未知员工");
    metadata["employeeAvatar"] = employee && employee->avatar ? Json(*employee->avatar) : Json();
    metadata["isPinned"] = session.isPinned == 1;
    metadata["unreadCount"] = summary ? summary->unread_count : 0;
    return std::make_shared<ChatSession>(session.employeeId, spaceId, title, updatedAt, session.createTime,
                                         false, false, std::move(messages), std::move(metadata));
}

std::optional<pilot::SessionSummaryEntity> findBestSummary(const QList<pilot::SessionSummaryEntity> &summaries,
                                                           const QString &employeeId,
                                                           const std::optional<QString> &currentDeviceId) {
    // With a current device only that device's summary counts. There is no fallback to another
    // device, so the row then shows no message and an unread count of 0.
    if (currentDeviceId && !currentDeviceId->isEmpty()) {
        for (const auto &s : summaries)
            if (s.employee_id == employeeId && s.device_id == *currentDeviceId)
                return s;
        return std::nullopt;
    }
    std::optional<pilot::SessionSummaryEntity> best;
    for (const auto &s : summaries) {
        if (s.employee_id != employeeId || !s.hasLatestMessage())
            continue;
        // Strictly greater, so the first of equal times stays. Times 100, 300, 300 give the second
        // summary; a missing time counts as 0.
        if (!best || s.last_msg_time.value_or(0) > best->last_msg_time.value_or(0))
            best = s;
    }
    return best;
}

// Pinned rows come first, then the newest. With A pinned at 10:00, B at 12:00 and C pinned at
// 11:00 the order is C, A, B. The stable sort keeps equal rows in place, so they do not swap
// between refreshes.
void sortSessions(QList<ChatSessionPtr> &sessions) {
    std::stable_sort(sessions.begin(), sessions.end(), [](const ChatSessionPtr &a, const ChatSessionPtr &b) {
        const bool pa = isPinned(*a), pb = isPinned(*b);
        if (pa != pb)
            return pa;
        return a->updatedAt > b->updatedAt;
    });
}

QList<ChatSessionPtr> buildEntries(const QList<pilot::AiEmployeeSessionEntity> &sessions,
                                   const QList<pilot::AiEmployeeEntity> &employees,
                                   const QList<pilot::SessionSummaryEntity> &summaries, const QSet<QString> &deleting,
                                   const QString &currentSpaceId) {
    // Holds pointers into employees, which stays unchanged for the whole call. The first of a
    // repeated uuid wins, the same rule runRefresh applies to _employeeIndex.
    QHash<QString, const pilot::AiEmployeeEntity *> byId;
    for (const auto &e : employees)
        if (!byId.contains(e.uuid))
            byId.insert(e.uuid, &e);
    // Each employee's rows, in the store's order.
    QHash<QString, QList<pilot::SessionSummaryEntity>> summariesOf;
    // Grouping once spares a scan of every summary for every session.
    for (const auto &summary : summaries)
        summariesOf[summary.employee_id].append(summary);
    QList<ChatSessionPtr> out;
    out.reserve(sessions.size());
    for (const auto &s : sessions) {
        // The store may still return a session whose deletion is under way; skipping it keeps a
        // refresh from bringing the row back.
        if (deleting.contains(s.employeeId))
            continue;
        // A session without a known employee still gets a row, with its stored title and the label
        // for an unknown employee.
        const pilot::AiEmployeeEntity *employee = byId.value(s.employeeId, nullptr);
        const auto summary = findBestSummary(summariesOf.value(s.employeeId), s.employeeId,
                                             employee ? employee->currentDeviceId : std::nullopt);
        out.append(buildEntry(s, employee, summary, currentSpaceId));
    }
    sortSessions(out);
    return out;
}

QString sessionPreview(const ChatSession &session) {
    if (session.messages.isEmpty())
        return QStringLiteral("暂无消息");
    // Rows built in this controller hold at most one message, the latest, so the last one is the
    // preview.
    return chatTextCut(session.messages.last().content, 30);
}

// Works in microseconds and rounds down: 90 seconds show as 1 minute, 47 hours as 1 day. A time
// ahead of now gives a negative difference and falls into the first case. From 7 full days on, the
// local month and day are shown, without the year.
QString formatTime(const Moment &time, const Moment &now) {
    const std::int64_t d = now.microsecondsSinceEpoch() - time.microsecondsSinceEpoch();
    constexpr std::int64_t minute = 60LL * 1000000, hour = 60 * minute, day = 24 * hour;
    if (d < minute)
        return QStringLiteral("刚刚");
    if (d < hour)
        return QString::number(d / minute) + QStringLiteral("分钟前");
    if (d < day)
        return QString::number(d / hour) + QStringLiteral("小时前");
    if (d < 7 * day)
        return QString::number(d / day) + QStringLiteral("天前");
    const Moment local = time.toLocal();
    return QString::number(local.month()) + u'/' + QString::number(local.day());
}

// A missing status and an unknown one both count as completed, so such a message does not appear
// to be in progress.
MessageProcessingStatus mapProcessingStatus(const std::optional<QString> &status) {
    using S = MessageProcessingStatus;
    if (!status)
        return S::completed;
    if (*status == u"queued")
        return S::queued;
    if (*status == u"processing")
        return S::processing;
    if (*status == u"failed")
        return S::failed;
    if (*status == u"interrupted")
        return S::interrupted;
    return S::completed;
}

} // namespace session_list

// A null clock falls back to the system clock, while a caller can pass its own to control the
// debounce and deletion timers.
BaseSessionListController::BaseSessionListController(std::shared_ptr<pilot::AgentClock> clock, QObject *parent)
    : ui::MvcController(parent), _clock(clock ? std::move(clock) : pilot::AgentClock::system()),
      _employeeLoad(std::make_shared<EmployeeListLoad>()) {
    if (!SessionListSync::syncEmployeesFromDevices)
        SessionListSync::reset();
}

// The flag is shared with running coroutines and timer callbacks, which hold their own pointer to
// it and can therefore still read it after this object is gone.
BaseSessionListController::~BaseSessionListController() { *_alive = false; }

// Looked up anew on each call, so it follows the current space. Null means no space or a client
// that is not initialized yet, and callers have to handle both.
pilot::DeviceClient *BaseSessionListController::deviceClient() const {
    const QString spaceId = SpaceUtil::getCurrentSpaceId();
    if (spaceId.isEmpty())
        return nullptr;
    pilot::DeviceClient &client = pilot::DeviceClient::getInstance(spaceId);
    return client.isInitialized() ? &client : nullptr;
}

void BaseSessionListController::onInitState(QWidget *context, ui::MvcView *view) {
    ui::MvcController::onInitState(context, view);
    start();
}

// Can run more than once, for a second view or when the device client becomes ready. Each
// subscribe method cancels its old subscription first, so events are not handled twice.
void BaseSessionListController::start() {
    checkLanConfigured();
    // Started again by a second view of the same list: the refresh under way serves both.
    if (!_refreshRunning)
        fireAndForget(runRefresh(true, true));
    waitForDeviceClient();
    subscribeSessionChanges();
    subscribeAgentEvents();
    subscribeNotificationHub();
    subscribeConnectionState();
    subscribeEmployeeOnlineStatus();
    subscribeDeviceEvents();
    subscribeDataSync();
}

// A list made before the space's device client finished starting (the page restored at
// start-up) loads nothing and hears nothing: it starts again once the client is ready.
void BaseSessionListController::waitForDeviceClient() {
    _readySub.cancel();
    const QString spaceId = SpaceUtil::getCurrentSpaceId();
    if (spaceId.isEmpty() || deviceClient())
        return;
    const auto alive = _alive;
    // Subscribes to the client of the space current now, yet the callback asks deviceClient()
    // again, since the current space may differ by then.
    _readySub = pilot::DeviceClient::getInstance(spaceId).onInitialized().subscribe([this, alive](bool) {
        if (*alive && deviceClient())
            start();
    });
}

// Lowers _alive before anything else, so a coroutine that wakes later returns without touching the
// list, then ends the subscriptions and timers whose callbacks use this object.
void BaseSessionListController::onDispose() {
    *_alive = false;
    _readySub.cancel();
    _sessionSub.cancel();
    _agentSub.cancel();
    _employeeOnlineSub.cancel();
    _connectionSub.cancel();
    _deviceSub.cancel();
    _syncSub.cancel();
    _hubSub.cancel();
    _unreadSub.cancel();
    _refreshTimer.reset();
    _viewTimer.reset();
    _deletionTimers.clear();
    ui::MvcController::onDispose();
}

QCoro::Task<> BaseSessionListController::refresh() { return runRefresh(true); }

QCoro::Task<> BaseSessionListController::localRefreshOnly() { return runRefresh(false); }

// With pull, employees, sessions and summaries are fetched from devices before the local stores
// are read; without it only the stores are read. Each wait is followed by a test of _alive before
// members are used again, and the results stay in locals until the generation check has passed.
QCoro::Task<> BaseSessionListController::runRefresh(bool pull, bool joinLoad) {
    const auto alive = _alive;
    const std::uint64_t generation = ++_refreshGeneration;
    _refreshRunning = true;
    // A local refresh reuses the employees already held, unless loadsEmployeesOnLocalRefresh asks
    // for a new load.
    QList<pilot::AiEmployeeEntity> employees = _employees;
    if (pull || loadsEmployeesOnLocalRefresh())
        employees = co_await loadEmployees(joinLoad);
    if (!*alive)
        co_return;
    pilot::DeviceClient *client = deviceClient();
    // Without a connection the pull is skipped and the list still fills from the local stores.
    if (pull && client && client->connectionState() == pilot::DeviceConnectionState::connected) {
        try {
            co_await SessionListSync::syncEmployeesFromDevices(*client);
            co_await SessionListSync::syncSessionsFromDevices(*client);
        } catch (...) {
            LogUtil::print(QStringLiteral("同步会话数据失败: ") + AILogger::errorText(std::current_exception()));
        }
        // A separate try, so the summaries are still pulled after employees or sessions failed. A
        // failure is logged and the local load goes on.
        try {
            co_await SessionListSync::syncSessionSummariesFromDevices(*client);
        } catch (...) {
            LogUtil::print(QStringLiteral("同步会话摘要失败: ") + AILogger::errorText(std::current_exception()));
        }
        if (!*alive)
            co_return;
    }
    std::optional<QList<ChatSessionPtr>> loaded = co_await loadSessions(employees);
    if (!*alive)
        co_return;
    // An older refresh that ends after a newer one started changes nothing.
    if (generation != _refreshGeneration)
        co_return;
    // Cleared only after the generation check. If refresh 2 starts while 1 runs, 1 ends at that
    // check and leaves the flag set for 2, so scheduleRefresh still sees a refresh running.
    _refreshRunning = false;
    _employees = std::move(employees);
    // The index stores positions in _employees, so both must change together; a stale position
    // would make findEmployee return the wrong employee or run past the end.
    _employeeIndex.clear();
    _employeeIndex.reserve(_employees.size());
    for (qsizetype i = 0; i < _employees.size(); ++i)
        if (!_employeeIndex.contains(_employees.at(i).uuid)) // the first of an id, as a scan finds it
            _employeeIndex.insert(_employees.at(i).uuid, i);
    // No value means that there was no client, and the rows shown stay as they are.
    if (loaded)
        _sessions = std::move(*loaded);
    ++_completedRefreshes;
    updateView();
    // The flag is cleared before the next run starts, so however many events came in, one
    // follow-up covers them, and events during that run can ask for another.
    if (std::exchange(_followUp, false))
        // Rows the pull wrote raised the events that asked for this; reading them here
        // without pulling again ends the exchange between two devices.
        fireAndForget(localRefreshOnly());
}

// While a refresh runs, the request is only noted in _followUp. Otherwise each call replaces the
// timer and restarts the delay, so a burst of events ends in a single refresh.
void BaseSessionListController::scheduleRefresh() {
    if (_refreshRunning) {
        _followUp = true;
        return;
    }
    const auto alive = _alive;
    _refreshTimer = _clock->startTimer(std::chrono::milliseconds(kRefreshDebounceMs), false, [this, alive] {
        if (*alive)
            fireAndForget(refresh());
    });
}

// Debounces only the redraw, for changes already made to the rows that need no read from the
// stores.
void BaseSessionListController::scheduleViewUpdate() {
    const auto alive = _alive;
    _viewTimer = _clock->startTimer(std::chrono::milliseconds(kViewDebounceMs), false, [this, alive] {
        if (*alive)
            updateView();
    });
}

QCoro::Task<QList<pilot::AiEmployeeEntity>> BaseSessionListController::loadEmployees(bool join) {
    pilot::DeviceClient *client = deviceClient();
    if (!client) {
        LogUtil::print(QStringLiteral("[SessionListController] DeviceClient 未初始化，跳过加载员工"));
        co_return QList<pilot::AiEmployeeEntity>();
    }
    try {
        // Held here: the list may be closed while the store answers.
        const std::shared_ptr<EmployeeListLoad> load = _employeeLoad;
        co_return co_await load->load(*client, !join);
    } catch (...) {
        co_return QList<pilot::AiEmployeeEntity>();
    }
}

// Takes the employees by value, as the coroutine keeps using them after it has waited for the
// stores.
QCoro::Task<std::optional<QList<ChatSessionPtr>>>
BaseSessionListController::loadSessions(QList<pilot::AiEmployeeEntity> employees) {
    pilot::DeviceClient *client = deviceClient();
    if (!client) {
        LogUtil::print(QStringLiteral("[SessionListController] DeviceClient 未初始化，跳过加载会话"));
        co_return std::nullopt;
    }
    const auto alive = _alive;
    try {
        const QList<pilot::AiEmployeeSessionEntity> stored = co_await client->sessionManager().getAllSessions();
        pilot::SessionSummaryStore store(pilot::DatabaseManager::getInstance(client->deviceId()));
        const QList<pilot::SessionSummaryEntity> summaries = co_await store.getAllSummaries();
        // The list may have been closed while the stores answered.
        if (!*alive)
            co_return std::nullopt;
        // _deletingSessionIds is read after the waits, so a deletion that began while the stores
        // answered is respected too.
        QList<ChatSessionPtr> out =
            session_list::buildEntries(stored, employees, summaries, _deletingSessionIds, SpaceUtil::getCurrentSpaceId());
        co_return out;
    } catch (...) {
        LogUtil::error(QStringLiteral("[SessionListController] 加载会话失败"), std::current_exception());
        co_return QList<ChatSessionPtr>();
    }
}

// Applies the employee filter, then the keyword, and keeps the order of _sessions. The keyword
// ignores case, so "API" finds "api notes", and is matched against the whole last message and not
// just the shortened preview. It is not trimmed.
QList<ChatSessionPtr> BaseSessionListController::filteredSessions() const {
    QList<ChatSessionPtr> list;
    for (const auto &s : _sessions)
        if (!_employeeFilterId || s->metadata.value("employeeId", Json("")).get<QString>() == *_employeeFilterId)
            list.append(s);
    if (_searchKeyword.isEmpty())
        return list;
    const QString keyword = _searchKeyword.toLower();
    QList<ChatSessionPtr> out;
    for (const auto &s : list) {
        const bool inTitle = s->title.toLower().contains(keyword);
        const bool inMessage = !s->messages.isEmpty() && !s->messages.last().content.isEmpty() &&
                               s->messages.last().content.toLower().contains(keyword);
        if (inTitle || inMessage)
            out.append(s);
    }
    return out;
}

// Null when nothing is selected and also when the selected row is not in the list; the selected id
// itself is kept.
ChatSessionPtr BaseSessionListController::selectedSession() const {
    if (!_selectedSessionId)
        return nullptr;
    const qsizetype i = indexOf(*_selectedSessionId);
    return i < 0 ? nullptr : _sessions.at(i);
}

// Returns a copy, which callers may keep across a wait, unlike the pointer from findEmployee.
std::optional<pilot::AiEmployeeEntity> BaseSessionListController::getEmployeeByUuid(const std::optional<QString> &id) const {
    const pilot::AiEmployeeEntity *e = findEmployee(id);
    return e ? std::optional<pilot::AiEmployeeEntity>(*e) : std::nullopt;
}

// The pointer leads into _employees and is valid only until the next refresh replaces that list.
const pilot::AiEmployeeEntity *BaseSessionListController::findEmployee(const std::optional<QString> &id) const {
    if (!id)
        return nullptr;
    const auto it = _employeeIndex.constFind(*id);
    return it == _employeeIndex.cend() ? nullptr : &_employees.at(*it);
}

void BaseSessionListController::setEmployeeFilter(const QString &id) {
    _employeeFilterId = id;
    fireAndForget(refresh());
}

// Needs no refresh, because _sessions holds the rows of all employees and the filter is applied
// only in filteredSessions.
void BaseSessionListController::clearEmployeeFilter() {
    if (!_employeeFilterId)
        return;
    _employeeFilterId.reset();
    updateView();
}

void BaseSessionListController::setSearchKeyword(const QString &text) {
    _searchKeyword = text;
    updateView();
}

// An online state the client does not know counts as offline.
bool BaseSessionListController::isEmployeeOnline(const std::optional<QString> &id) const {
    if (!id)
        return false;
    pilot::DeviceClient *client = deviceClient();
    return client && client->isEmployeeOnline(*id).value_or(false);
}

qsizetype BaseSessionListController::indexOf(const QString &id) const {
    for (qsizetype i = 0; i < _sessions.size(); ++i)
        if (_sessions.at(i)->id == id)
            return i;
    return -1;
}

// Entries are shared pointers that filteredSessions and takeListState hand on, so a change swaps
// in a modified copy and whoever holds the old entry keeps it unchanged.
void BaseSessionListController::replaceEntry(qsizetype index, ChatSessionPtr entry) { _sessions[index] = std::move(entry); }

// Returns the employee id, which is the row's id in this list, or no value after an error.
QCoro::Task<std::optional<QString>> BaseSessionListController::createSession(QString employeeId) {
    const auto alive = _alive;
    try {
        pilot::DeviceClient *client = deviceClient();
        if (!client)
            throw std::runtime_error("设备连接尚未就绪，请稍后再试");
        pilot::AiEmployeeSessionEntity session = co_await client->sessionManager().getOrCreateSession(employeeId);
        const auto employee = getEmployeeByUuid(employeeId);
        // Only a session still carrying the default title takes the employee's name; another title
        // is left alone.
        if (session.title == u"新对话" && employee && !employee->name.isEmpty()) {
            pilot::AiEmployeeSessionEntity named = session;
            named.title = employee->name;
            named.updateTime = changeTimeAfter(session.updateTime);
            co_await client->sessionManager().save(named);
        }
        // The session exists even if the list was closed meanwhile, so its id is still returned,
        // just without a refresh.
        if (!*alive)
            co_return session.employeeId;
        // Awaited, so that the stores have been read again before the caller gets the id.
        co_await refresh();
        co_return session.employeeId;
    } catch (...) {
        AILogger::error(QStringLiteral("创建会话失败"), std::current_exception());
        co_return std::nullopt;
    }
}

QCoro::Task<> BaseSessionListController::deleteSession(QString id) {
    const auto alive = _alive;
    // Marked before the first wait, so a refresh that finishes during the deletion leaves the row
    // out. A failure takes the mark off again.
    _deletingSessionIds.insert(id);
    try {
        pilot::DeviceClient *client = deviceClient();
        if (!client)
            throw std::runtime_error("设备连接尚未就绪，请稍后再试");
        co_await client->sessionManager().deleteSession(id);
    } catch (...) {
        AILogger::error(QStringLiteral("删除会话失败"), std::current_exception());
        if (*alive)
            _deletingSessionIds.remove(id);
        co_return;
    }
    if (!*alive)
        co_return;
    if (_selectedSessionId == id)
        _selectedSessionId.reset();
    _sessions.removeIf([&](const ChatSessionPtr &s) { return s->id == id; });
    updateView();
    // The mark stays for kDeletionHoldMs after success, so a refresh in that time cannot bring the
    // row back; then the stores are read again. Each deletion has its own timer, so a second one
    // does not cut the first one's hold short.
    _deletionTimers.push_back(_clock->startTimer(std::chrono::milliseconds(kDeletionHoldMs), false, [this, alive, id] {
        if (!*alive)
            return;
        _deletingSessionIds.remove(id);
        fireAndForget(localRefreshOnly());
    }));
}

QCoro::Task<> BaseSessionListController::togglePinSession(QString id) {
    const auto alive = _alive;
    qsizetype i = indexOf(id);
    if (i < 0)
        co_return;
    // The new state is the opposite of what the row shows at the click, fixed before the waits.
    const bool pinned = !isPinned(*_sessions.at(i));
    try {
        if (pilot::DeviceClient *client = deviceClient()) {
            auto stored = co_await client->sessionManager().getSession(id);
            if (stored) {
                stored->isPinned = pinned ? 1 : 0;
                stored->updateTime = changeTimeAfter(stored->updateTime);
                co_await client->sessionManager().save(*stored);
            }
        }
        // Looked up again, because a refresh or a sort during the waits may have moved or removed
        // the row and made the old index wrong.
        if (!*alive || (i = indexOf(id)) < 0)
            co_return;
        Json metadata = _sessions.at(i)->metadata;
        metadata["isPinned"] = pinned;
        replaceEntry(i, _sessions.at(i)->copyWith(std::move(metadata)));
        session_list::sortSessions(_sessions);
        updateView();
    } catch (...) {
        AILogger::error(QStringLiteral("切换置顶失败"), std::current_exception());
    }
}

void BaseSessionListController::markSessionAsRead(const QString &id) {
    const qsizetype i = indexOf(id);
    if (i < 0)
        return;
    pilot::DeviceClient *client = deviceClient();
    if (client) {
        const auto employee = getEmployeeByUuid(id);
        // Uses the employee's current device, the one whose summary findBestSummary shows, and
        // this client's own device when none is set.
        const QString device = employee && employee->currentDeviceId && !employee->currentDeviceId->isEmpty()
                                   ? *employee->currentDeviceId
                                   : client->deviceId();
        // The coroutine lambda captures nothing and takes its values as parameters: parameters are
        // copied into the coroutine, while captures would vanish with the temporary lambda at its
        // first wait.
        fireAndForget([](pilot::DeviceClient *c, QString employeeId, QString deviceId) -> QCoro::Task<> {
            try {
                co_await c->markAllMessagesAsRead(employeeId, deviceId);
            } catch (...) {
                LogUtil::print(QStringLiteral("标记会话已读失败: ") + AILogger::errorText(std::current_exception()));
            }
        }(client, id, device));
    }
    Json metadata = _sessions.at(i)->metadata;
    // The count drops at once without waiting for the call above, whose failure is only logged.
    metadata["unreadCount"] = 0;
    replaceEntry(i, _sessions.at(i)->copyWith(std::move(metadata)));
    updateView();
}

void BaseSessionListController::takeListState(const BaseSessionListController &old, bool withDeleting) {
    // Taking over from itself would change nothing, so it returns early.
    if (&old == this)
        return;
    _sessions = old._sessions;
    _employees = old._employees;
    // Copied along with _employees, since its positions fit only that list.
    _employeeIndex = old._employeeIndex;
    _searchKeyword = old._searchKeyword;
    _selectedSessionId = old._selectedSessionId;
    _employeeFilterId = old._employeeFilterId;
    _connectionState = old._connectionState;
    _isLanConfigured = old._isLanConfigured;
    if (withDeleting)
        _deletingSessionIds = old._deletingSessionIds;
    checkLanConfigured();
    // Subscriptions are not taken over from the other list, so this one opens its own.
    subscribeConnectionState();
}

void BaseSessionListController::checkLanConfigured() {
    const QString spaceId = SpaceUtil::getCurrentSpaceId();
    const auto config = spaceId.isEmpty() ? std::nullopt : LanConfigService().loadClientConfig(spaceId);
    // Without a current space, without a stored configuration or with a disabled one the result is
    // false.
    _isLanConfigured = config && config->enabled;
    if (pilot::DeviceClient *client = deviceClient())
        _connectionState = client->connectionState();
    updateView();
}

void BaseSessionListController::subscribeConnectionState() {
    _connectionSub.cancel();
    pilot::DeviceClient *client = deviceClient();
    if (!client)
        return;
    // Read before subscribing, so the callback can tell a real change from a repeat of the same
    // state.
    _connectionState = client->connectionState();
    _connectionSub = client->onConnectionStateChanged().subscribe([this](const pilot::DeviceConnectionState &state) {
        if (state == _connectionState)
            return;
        _connectionState = state;
        updateView();
        // runRefresh pulls only while connected, so a new connection is the moment to catch up on
        // what was skipped.
        if (state == pilot::DeviceConnectionState::connected)
            scheduleRefresh();
    });
}

// The callback holds the plain this pointer without the _alive flag, as the other subscriptions
// below do, so it relies on the cancel in onDispose.
void BaseSessionListController::subscribeSessionChanges() {
    _sessionSub.cancel();
    if (pilot::DeviceClient *client = deviceClient())
        _sessionSub = client->onSessionEvent().subscribe([this](const pilot::SessionChangeEvent &event) {
            if (event.type != pilot::SessionChangeType::deleted)
                scheduleRefresh();
        });
}

void BaseSessionListController::subscribeAgentEvents() {
    _agentSub.cancel();
    if (pilot::DeviceClient *client = deviceClient())
        _agentSub = client->onAgentEvent().subscribe([this](const pilot::AgentEvent &event) {
            if (event.type != pilot::AgentEventType::sessionCleared)
                return;
            AILogger::debug(QStringLiteral("【会话清空-跨设备】会话列表收到清空事件"));
            scheduleRefresh();
        });
}

void BaseSessionListController::subscribeEmployeeOnlineStatus() {
    _employeeOnlineSub.cancel();
    // A redraw is enough, because isEmployeeOnline asks the client each time and no row stores the
    // state.
    if (pilot::DeviceClient *client = deviceClient())
        _employeeOnlineSub = client->onEmployeeOnlineEvent().subscribe([this](const pilot::EmployeeOnlineEvent &) { updateView(); });
}

// Listens to DeviceManagerService and not to the client, so this subscription works before the
// client is ready.
void BaseSessionListController::subscribeDeviceEvents() {
    _deviceSub.cancel();
    _deviceSub = DeviceManagerService::instance().onDeviceEvent().subscribe([this](const pilot::DeviceEvent &event) {
        if (event.type == pilot::DeviceEventType::online)
            scheduleRefresh();
    });
}

void BaseSessionListController::subscribeDataSync() {
    _syncSub.cancel();
    // A pull (this list's own or another's) that changed employees or sessions; a pull
    // that changes nothing raises nothing, so the exchange between two devices ends.
    if (pilot::DeviceClient *client = deviceClient())
        _syncSub = client->onSyncEvent().subscribe([this](const pilot::DataSyncEvent &event) {
            if (!event.employeeIds.isEmpty() || !event.sessionIds.isEmpty())
                scheduleRefresh();
        });
}

void BaseSessionListController::subscribeNotificationHub() {
    _hubSub.cancel();
    _unreadSub.cancel();
    pilot::DeviceClient *client = deviceClient();
    if (!client)
        return;
    _hubSub = client->notificationHub().subscribe([this](const pilot::AgentNotificationEventPtr &e) { handleNotification(e); });
    _unreadSub = client->notificationHub().subscribeUnreadCount([this](const pilot::AgentUnreadCountChangedEvent &e) {
        const qsizetype i = indexOf(e.employeeId);
        if (i < 0)
            return;
        Json metadata = _sessions.at(i)->metadata;
        metadata["unreadCount"] = e.unreadCount;
        replaceEntry(i, _sessions.at(i)->copyWith(std::move(metadata)));
        // Unread counts do not affect the order, so no sort is needed, and the debounced redraw
        // gathers a burst of changes into one.
        scheduleViewUpdate();
    });
}

void BaseSessionListController::handleNotification(const pilot::AgentNotificationEventPtr &event) {
    using K = pilot::AgentNotificationKind;
    switch (event->kind) {
    case K::confirmResolved:
    case K::confirmPending:
    case K::permissionResolved:
    case K::permissionPending:
        scheduleRefresh();
        return;
    case K::latestMessageCleared:
        handleSummaryCleared(event->employeeId);
        return;
    case K::latestMessageUpdated:
        // The cast is unchecked and rests on the kind alone: an event of this kind has to be an
        // AgentLatestMessageUpdatedEvent.
        handleSummaryUpdated(static_cast<const pilot::AgentLatestMessageUpdatedEvent &>(*event));
        return;
    default:
        return;
    }
}

void BaseSessionListController::handleSummaryCleared(const QString &employeeId) {
    const qsizetype i = indexOf(employeeId);
    if (i < 0)
        return;
    Json metadata = _sessions.at(i)->metadata;
    metadata["unreadCount"] = 0;
    // The row stays in the list with no message, so sessionPreview falls back to its text for an
    // empty session.
    replaceEntry(i, _sessions.at(i)->copyWith(std::move(metadata), QList<ChatMessage>(), Moment::now()));
    updateView();
}

void BaseSessionListController::handleSummaryUpdated(const pilot::AgentLatestMessageUpdatedEvent &event) {
    // A late message must not start a refresh or change the row while its deletion is under way.
    if (_deletingSessionIds.contains(event.employeeId))
        return;
    const qsizetype i = indexOf(event.employeeId);
    // A message for an employee without a row cannot be patched in, so the stores are read again.
    if (i < 0) {
        scheduleRefresh();
        return;
    }
    const pilot::AgentMessage &m = event.message;
    const Moment createdAt = m.createdAt.toLocal();
    ChatMessage preview = previewMessage(m.id, m.role, m.content, createdAt, session_list::mapProcessingStatus(m.status));
    // Refers to the slot in _sessions itself. copyWith builds the new entry before replaceEntry
    // overwrites the slot, so old must not be read as the former entry after that.
    const ChatSessionPtr &old = _sessions.at(i);
    // The row's time never moves back here: with a row at 10:05 and a message created at 10:03,
    // the preview changes but the row keeps 10:05.
    const Moment updatedAt = createdAt > old->updatedAt ? createdAt : old->updatedAt;
    Json metadata = old->metadata;
    metadata["unreadCount"] = event.unreadCount;
    replaceEntry(i, old->copyWith(std::move(metadata), QList<ChatMessage>{preview}, updatedAt));
    // A newer time can move the row up, and an index found before this sort is no longer valid.
    session_list::sortSessions(_sessions);
    updateView();
}

} // namespace zorv
