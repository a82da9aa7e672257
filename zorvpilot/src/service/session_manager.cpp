/*
 * Keeps the employee sessions of one device in a store and tells listeners when they change. A
 * write first awaits the store and then sends its event on a broadcast, so a store call that
 * throws sends nothing. Plain reads go to the store without an event. Managers are handed out per
 * device id through getInstance, so callers with the same id share one store object and one
 * broadcast.
 */
#include "zorvpilot/service/session_manager.h"

#include "zorvline_shared/change_time.h"
#include "zorvline_shared/instance_map.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/persistence/stores/session_store.h"

namespace zorv::pilot {

QString toString(SessionChangeType type) {
    switch (type) {
    case SessionChangeType::created:
        return QStringLiteral("SessionChangeType.created");
    case SessionChangeType::updated:
        return QStringLiteral("SessionChangeType.updated");
    case SessionChangeType::deleted:
        return QStringLiteral("SessionChangeType.deleted");
    }
    // Reached for a value outside the named cases; the caller gets a null string.
    return {};
}

class SessionManagerImpl final : public SessionManager {
public:
    explicit SessionManagerImpl(const QString &deviceId) : _store(DatabaseManager::getInstance(deviceId)) {}

    QCoro::Task<std::optional<AiEmployeeSessionEntity>> getSession(QString employeeId) override {
        co_return co_await _store.find(employeeId);
    }

    QCoro::Task<AiEmployeeSessionEntity> getOrCreateSession(QString employeeId) override {
        AiEmployeeSessionEntity session = co_await _store.getOrCreate(employeeId);
        // A row that comes back marked as deleted is still returned to the caller, but listeners
        // are not told of it.
        if (session.deleted == 0)
            notify(SessionChangeType::created, session);
        co_return session;
    }

    QCoro::Task<QList<AiEmployeeSessionEntity>> getAllSessions(bool includeArchived, bool includeDeleted) override {
        co_return co_await _store.findAll(includeArchived, includeDeleted);
    }

    QCoro::Task<> save(AiEmployeeSessionEntity session) override {
        co_await _store.save(session);
        notify(SessionChangeType::updated, session);
    }

    QCoro::Task<StoredMerge<AiEmployeeSessionEntity>> mergeSession(QString employeeId,
                                                                   MergeChoice<AiEmployeeSessionEntity> choose) override {
        StoredMerge<AiEmployeeSessionEntity> merged = co_await _store.mergeRow(std::move(employeeId), std::move(choose));
        // The merge may end without a saved row. Then there is nothing to announce, and the caller
        // still gets the outcome.
        if (merged.saved)
            notify(SessionChangeType::updated, *merged.saved);
        co_return merged;
    }

    QCoro::Task<> deleteSession(QString employeeId) override {
        co_await _store.remove(employeeId);
        // A deletion carries the id alone, so listeners must check for a session before they read
        // it.
        _events.send(SessionChangeEvent{SessionChangeType::deleted, employeeId, std::nullopt});
    }

    QCoro::Task<> updateDeviceConfig(QString employeeId, QString deviceId, QString providerConfig) override {
        // Listeners can hear two events for one call: created from getOrCreateSession, then
        // updated from save.
        AiEmployeeSessionEntity session = co_await getOrCreateSession(employeeId);
        // One moment, derived from the previous update time, stamps both the device's entry and
        // the session, so the two agree.
        const Moment now = changeTimeAfter(session.updateTime);
        DeviceSessionConfig entry = session.getOrCreateConfig(deviceId).copyWith(providerConfig, std::nullopt, now);
        session.setConfig(deviceId, std::move(entry));
        AiEmployeeSessionChanges changes;
        changes.updateTime = now;
        AiEmployeeSessionEntity updated = session.copyWith(changes);
        co_await save(std::move(updated));
    }

    Broadcast<SessionChangeEvent> &onSessionEvent() override { return _events; }

private:
    void notify(SessionChangeType type, const AiEmployeeSessionEntity &session) {
        _events.send(SessionChangeEvent{type, session.employeeId, session});
    }

    SessionStore _store;
    Broadcast<SessionChangeEvent> _events;
};

SessionManager &SessionManager::getInstance(const QString &deviceId) {
    static InstanceMap<SessionManager> instances;
    return instances.get(deviceId, [&] { return new SessionManagerImpl(deviceId); });
}

} // namespace zorv::pilot
