#pragma once
// The sessions of one device's AI employees, changed and announced.
#include "zorvline_shared/broadcast.h"
#include "zorvpilot/persistence/entities/ai_employee_session_entity.h"
#include "zorvpilot/persistence/stores/stored_merge.h"

#include <QCoro/QCoroTask>
#include <QList>

namespace zorv::pilot {

enum class SessionChangeType { created, updated, deleted };
// "SessionChangeType.created"
QString toString(SessionChangeType type);

struct SessionChangeEvent {
    SessionChangeType type;
    QString employeeId;
    std::optional<AiEmployeeSessionEntity> session;
    friend bool operator==(const SessionChangeEvent &, const SessionChangeEvent &) = default;
};

class SessionManager {
public:
    virtual ~SessionManager() = default;
    static SessionManager &getInstance(const QString &deviceId);

    // Deleted sessions are found too.
    virtual QCoro::Task<std::optional<AiEmployeeSessionEntity>> getSession(QString employeeId) = 0;
    // Announces `created` whenever the session it gives is live, which it always is.
    virtual QCoro::Task<AiEmployeeSessionEntity> getOrCreateSession(QString employeeId) = 0;
    virtual QCoro::Task<QList<AiEmployeeSessionEntity>> getAllSessions(bool includeArchived = false,
                                                                       bool includeDeleted = false) = 0;
    virtual QCoro::Task<> save(AiEmployeeSessionEntity session) = 0;
    // The stored record of the key (deleted ones too) and what `choose` answers for it, stored in
    // one transaction (see the store's mergeRow), then announced as save announces it.
    virtual QCoro::Task<StoredMerge<AiEmployeeSessionEntity>> mergeSession(QString employeeId,
                                                                           MergeChoice<AiEmployeeSessionEntity> choose) = 0;
    virtual QCoro::Task<> deleteSession(QString employeeId) = 0;
    // Stores another device's provider configuration text under that device's entry.
    virtual QCoro::Task<> updateDeviceConfig(QString employeeId, QString deviceId, QString providerConfig) = 0;
    virtual Broadcast<SessionChangeEvent> &onSessionEvent() = 0;
};

} // namespace zorv::pilot
