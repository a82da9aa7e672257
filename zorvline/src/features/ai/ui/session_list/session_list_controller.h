#pragma once
// The list of conversations with AI employees: one entry per employee session with the
// employee's name, the last message, the unread count and a pin mark, pinned entries
// first, newest first. Loads from the current space's device client and follows its
// session, agent, notification-hub and connection events.
#include "features/ai/service/entity/chat_session.h"
#include "zorv_ui/mvc_controller.h"
#include "zorvline_shared/broadcast.h"
#include "zorvpilot/agent/notification/agent_notification_hub.h"
#include "zorvpilot/device/device_connection_manager.h"
#include "zorvpilot/persistence/entities/ai_employee_entity.h"
#include "zorvpilot/persistence/entities/ai_employee_session_entity.h"
#include "zorvpilot/persistence/entities/session_summary_entity.h"
#include "zorvpilot/utils/agent_clock.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace zorv::pilot {
class DeviceClient;
}

namespace zorv {

class EmployeeListLoad;

using ChatSessionPtr = std::shared_ptr<ChatSession>;

// The pulls from the user's other devices: the device client's by default; tests may
// replace them.
struct SessionListSync {
    static std::function<QCoro::Task<>(pilot::DeviceClient &)> syncEmployeesFromDevices;
    static std::function<QCoro::Task<>(pilot::DeviceClient &)> syncSessionsFromDevices;
    static std::function<QCoro::Task<>(pilot::DeviceClient &)> syncSessionSummariesFromDevices;
    static void reset();
};

namespace session_list {
using SummaryKey = std::pair<QString, QString>; // employee id, device id
// The entry of one session (see the list's data model).
ChatSessionPtr buildEntry(const pilot::AiEmployeeSessionEntity &session, const pilot::AiEmployeeEntity *employee,
                          const std::optional<pilot::SessionSummaryEntity> &summary, const QString &currentSpaceId);
// The summary of exactly the employee's current device; without one, the newest with a message.
std::optional<pilot::SessionSummaryEntity> findBestSummary(const QList<pilot::SessionSummaryEntity> &summaries,
                                                           const QString &employeeId,
                                                           const std::optional<QString> &currentDeviceId);
void sortSessions(QList<ChatSessionPtr> &sessions);
// The sorted entries of the sessions not being deleted.
QList<ChatSessionPtr> buildEntries(const QList<pilot::AiEmployeeSessionEntity> &sessions,
                                   const QList<pilot::AiEmployeeEntity> &employees,
                                   const QList<pilot::SessionSummaryEntity> &summaries, const QSet<QString> &deleting,
                                   const QString &currentSpaceId);
QString sessionPreview(const ChatSession &session);
// "刚刚", "5分钟前", "1小时前", "3天前", else "3/7" (local time).
QString formatTime(const Moment &time, const Moment &now);
MessageProcessingStatus mapProcessingStatus(const std::optional<QString> &status);
} // namespace session_list

class BaseSessionListController : public ui::MvcController {
    Q_OBJECT
public:
    static constexpr int kRefreshDebounceMs = 300;
    static constexpr int kViewDebounceMs = 50;
    static constexpr int kDeletionHoldMs = 3000;

    explicit BaseSessionListController(std::shared_ptr<pilot::AgentClock> clock = {}, QObject *parent = nullptr);
    ~BaseSessionListController() override;

    void onInitState(QWidget *context, ui::MvcView *view) override;
    void onDispose() override;
    // The subscriptions and first load of onInitState, for controllers without a view.
    void start();

    QCoro::Task<> refresh();
    QCoro::Task<> loadData() { return refresh(); }
    QCoro::Task<> localRefreshOnly();
    // Folds bursts of events into one refresh 300 ms after the last.
    void scheduleRefresh();
    void scheduleViewUpdate();

    const QList<ChatSessionPtr> &sessions() const { return _sessions; }
    const QList<pilot::AiEmployeeEntity> &employees() const { return _employees; }
    QList<ChatSessionPtr> filteredSessions() const;
    ChatSessionPtr selectedSession() const;
    std::optional<pilot::AiEmployeeEntity> getEmployeeByUuid(const std::optional<QString> &id) const;
    // The listed employee of the id without a copy; null when not listed. Valid until the next refresh.
    const pilot::AiEmployeeEntity *findEmployee(const std::optional<QString> &id) const;
    const std::optional<QString> &selectedSessionId() const { return _selectedSessionId; }
    void setSelectedSessionId(std::optional<QString> id) { _selectedSessionId = std::move(id); }
    const std::optional<QString> &employeeFilterId() const { return _employeeFilterId; }
    void setEmployeeFilter(const QString &id);
    void clearEmployeeFilter();
    const QString &searchKeyword() const { return _searchKeyword; }
    void setSearchKeyword(const QString &text);
    pilot::DeviceConnectionState connectionState() const { return _connectionState; }
    bool isLanConfigured() const { return _isLanConfigured; }
    const QSet<QString> &deletingSessionIds() const { return _deletingSessionIds; }
    // How many refreshes ran to the end and replaced the list (for tests and benchmarks).
    int completedRefreshes() const { return _completedRefreshes; }
    // A refresh reads the store now (its answer replaces the entries).
    bool isRefreshing() const { return _refreshRunning; }
    // The read of the employees this list shares with whoever is given it (the employee list
    // of the same tab), so that one opening reads them once.
    const std::shared_ptr<EmployeeListLoad> &employeeListLoad() const { return _employeeLoad; }

    QCoro::Task<std::optional<QString>> createSession(QString employeeId);
    QCoro::Task<> deleteSession(QString id);
    QCoro::Task<> togglePinSession(QString id);
    void markSessionAsRead(const QString &id);

    QString getSessionPreview(const ChatSession &session) const { return session_list::sessionPreview(session); }
    QString formatTime(const Moment &time) const { return session_list::formatTime(time, _clock->now()); }
    bool isEmployeeOnline(const std::optional<QString> &id) const;

    void checkLanConfigured();
    void subscribeConnectionState();
    void subscribeSessionChanges();
    void subscribeAgentEvents();
    void subscribeNotificationHub();
    void subscribeEmployeeOnlineStatus();
    void waitForDeviceClient();
    // A device coming online gives a debounced refresh.
    void subscribeDeviceEvents();
    void subscribeDataSync();

protected:
    virtual bool loadsEmployeesOnLocalRefresh() const { return true; }
    // What a controller built in place of `old` takes over: the same session and employee
    // objects, the keyword, selection, filter, connection state and LAN flag, and with
    // `withDeleting` the ids being deleted. Then it reads the LAN configuration again and
    // renews its connection-state subscription.
    void takeListState(const BaseSessionListController &old, bool withDeleting);

private:
    pilot::DeviceClient *deviceClient() const;
    // `joinLoad`: the start-up's refresh, which shares a read of the employees under way.
    QCoro::Task<> runRefresh(bool pull, bool joinLoad = false);
    QCoro::Task<QList<pilot::AiEmployeeEntity>> loadEmployees(bool join);
    QCoro::Task<std::optional<QList<ChatSessionPtr>>> loadSessions(QList<pilot::AiEmployeeEntity> employees);
    qsizetype indexOf(const QString &id) const;
    void replaceEntry(qsizetype index, ChatSessionPtr entry);
    void handleNotification(const pilot::AgentNotificationEventPtr &event);
    void handleSummaryCleared(const QString &employeeId);
    void handleSummaryUpdated(const pilot::AgentLatestMessageUpdatedEvent &event);

    std::shared_ptr<pilot::AgentClock> _clock;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    std::shared_ptr<EmployeeListLoad> _employeeLoad;
    QList<ChatSessionPtr> _sessions;
    QList<pilot::AiEmployeeEntity> _employees;
    QHash<QString, qsizetype> _employeeIndex;
    QString _searchKeyword;
    std::optional<QString> _selectedSessionId;
    std::optional<QString> _employeeFilterId;
    pilot::DeviceConnectionState _connectionState = pilot::DeviceConnectionState::disconnected;
    bool _isLanConfigured = false;
    QSet<QString> _deletingSessionIds;

    // The newest refresh started wins; requests while one runs give one follow-up.
    std::uint64_t _refreshGeneration = 0;
    bool _refreshRunning = false;
    bool _followUp = false;
    int _completedRefreshes = 0;

    std::unique_ptr<pilot::AgentTimer> _refreshTimer, _viewTimer;
    std::vector<std::unique_ptr<pilot::AgentTimer>> _deletionTimers;
    zorv::Subscription _sessionSub, _agentSub, _employeeOnlineSub, _connectionSub, _deviceSub, _syncSub, _readySub;
    pilot::AgentNotificationSubscription _hubSub, _unreadSub;
};

// The desktop conversations tab's controller.
class SessionListController : public BaseSessionListController {
    Q_OBJECT
public:
    using BaseSessionListController::BaseSessionListController;
};

} // namespace zorv
