#pragma once
// The AI employees of one device's agent database, changed and announced.
#include "zorvline_shared/broadcast.h"
#include "zorvpilot/persistence/entities/ai_employee_entity.h"
#include "zorvpilot/persistence/stores/stored_merge.h"

#include <QCoro/QCoroTask>
#include <QList>

namespace zorv::pilot {

enum class EmployeeChangeType { created, updated, deleted };
// "EmployeeChangeType.created"
QString toString(EmployeeChangeType type);

struct EmployeeChangeEvent {
    EmployeeChangeType type;
    QString employeeId;
    std::optional<AiEmployeeEntity> employee; // none when only the id is known
    friend bool operator==(const EmployeeChangeEvent &, const EmployeeChangeEvent &) = default;
};

struct EmployeeListOptions {
    bool allDevices = false;
    bool includeDeleted = false;
    std::optional<QString> keyword;
    std::optional<QString> status;
    // False: the keys read as absent, nothing is decrypted (see EmployeeQuery).
    bool withApiKeys = true;
};

class EmployeeManager {
public:
    virtual ~EmployeeManager() = default;
    static EmployeeManager &getInstance(const QString &deviceId);

    virtual QCoro::Task<std::optional<AiEmployeeEntity>> getEmployee(QString uuid) = 0;
    virtual QCoro::Task<std::optional<AiEmployeeEntity>> getEmployeeIncludingDeleted(QString uuid) = 0;
    // This device's employees unless allDevices.
    virtual QCoro::Task<QList<AiEmployeeEntity>> getEmployees(EmployeeListOptions options = {}) = 0;
    // Owner and running device filled in, both times now; the stored copy.
    virtual QCoro::Task<AiEmployeeEntity> createEmployee(AiEmployeeEntity employee) = 0;
    // Stored unchanged; created when no live employee had the uuid.
    virtual QCoro::Task<> saveEmployee(AiEmployeeEntity employee) = 0;
    // The stored record of the key (deleted ones too) and what `choose` answers for it, stored in
    // one transaction (see the store's mergeRow), then announced as saveEmployee announces it.
    virtual QCoro::Task<StoredMerge<AiEmployeeEntity>> mergeEmployee(QString uuid, MergeChoice<AiEmployeeEntity> choose) = 0;
    virtual QCoro::Task<> updateEmployee(AiEmployeeEntity employee) = 0;
    virtual QCoro::Task<> updateCurrentDeviceId(QString uuid, QString deviceId) = 0;
    virtual QCoro::Task<> deleteEmployee(QString uuid) = 0;
    virtual Broadcast<EmployeeChangeEvent> &onEmployeeEvent() = 0;
};

} // namespace zorv::pilot
