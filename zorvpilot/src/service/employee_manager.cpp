/*
 * Reads and writes employees through a device's EmployeeStore and broadcasts an event after
 * changes. Writing methods wait for the store before they send, so a write that throws is not
 * announced. They differ in who sets the timestamps: creating and updating stamp the row here,
 * while a plain save stores the entity as given. Managers are looked up by device id and each has
 * its own broadcast, so listeners hear only changes made through the manager they subscribed to.
 */
#include "zorvpilot/service/employee_manager.h"

#include "zorvline_shared/change_time.h"
#include "zorvline_shared/instance_map.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/persistence/stores/employee_store.h"
#include "zorvpilot/utils/logger.h"

#include <algorithm>

namespace zorv::pilot {
namespace {
const Logger &employeeManagerLog() {
    static const Logger log(QStringLiteral("EmployeeManager"));
    return log;
}
} // namespace

QString toString(EmployeeChangeType type) {
    switch (type) {
    case EmployeeChangeType::created:
        return QStringLiteral("EmployeeChangeType.created");
    case EmployeeChangeType::updated:
        return QStringLiteral("EmployeeChangeType.updated");
    case EmployeeChangeType::deleted:
        return QStringLiteral("EmployeeChangeType.deleted");
    }
    return {};
}

class EmployeeManagerImpl final : public EmployeeManager {
public:
    explicit EmployeeManagerImpl(QString deviceId)
        : _deviceId(std::move(deviceId)), _store(DatabaseManager::getInstance(_deviceId)) {}

    // Parameters are taken by value here and below because a coroutine may resume after the
    // caller's arguments are gone.
    QCoro::Task<std::optional<AiEmployeeEntity>> getEmployee(QString uuid) override {
        co_return co_await _store.find(uuid);
    }

    QCoro::Task<std::optional<AiEmployeeEntity>> getEmployeeIncludingDeleted(QString uuid) override {
        co_return co_await _store.findIncludingDeleted(uuid);
    }

    QCoro::Task<QList<AiEmployeeEntity>> getEmployees(EmployeeListOptions options) override {
        EmployeeQuery query;
        if (!options.allDevices)
            query.deviceId = _deviceId;
        query.keyword = options.keyword;
        query.status = options.status;
        query.includeDeleted = options.includeDeleted;
        query.withApiKeys = options.withApiKeys;
        co_return co_await _store.findAll(query);
    }

    QCoro::Task<AiEmployeeEntity> createEmployee(AiEmployeeEntity employee) override {
        const auto shown = [](const std::optional<QString> &value) { return value.value_or(QStringLiteral("null")); };
        employeeManagerLog().info(QStringLiteral("[createEmployee] 入参: name=") + employee.name +
                                  QStringLiteral(", currentDeviceId=") + shown(employee.currentDeviceId) +
                                  QStringLiteral(", deviceId=") + shown(employee.deviceId) +
                                  QStringLiteral(", _deviceId(本设备)=") + _deviceId);
        // Owner and current device fall back separately: with neither given both are this device,
        // with only deviceId A both are A, and with only currentDeviceId B the owner is this
        // device and the current one B.
        const QString owner = employee.deviceId.value_or(_deviceId);
        const QString current = employee.currentDeviceId.value_or(employee.deviceId.value_or(_deviceId));
        // One reading serves both times, so a new row has equal createTime and updateTime; times
        // supplied by the caller are replaced.
        const Moment now = Moment::now();
        AiEmployeeChanges changes;
        changes.deviceId = owner;
        changes.currentDeviceId = current;
        changes.createTime = now;
        changes.updateTime = now;
        AiEmployeeEntity stored = employee.copyWith(changes);
        employeeManagerLog().info(QStringLiteral("[createEmployee] 处理后: name=") + stored.name +
                                  QStringLiteral(", currentDeviceId=") + shown(stored.currentDeviceId) +
                                  QStringLiteral(", deviceId=") + shown(stored.deviceId));
        co_await _store.save(stored);
        notify(EmployeeChangeType::created, stored);
        co_return stored;
    }

    QCoro::Task<> saveEmployee(AiEmployeeEntity employee) override {
        // Must be read before the save, since afterwards the row would exist either way and the
        // event could no longer tell created from updated.
        const std::optional<AiEmployeeEntity> existing = co_await _store.find(employee.uuid);
        co_await _store.save(employee);
        notify(existing ? EmployeeChangeType::updated : EmployeeChangeType::created, employee);
    }

    QCoro::Task<StoredMerge<AiEmployeeEntity>> mergeEmployee(QString uuid, MergeChoice<AiEmployeeEntity> choose) override {
        StoredMerge<AiEmployeeEntity> merged = co_await _store.mergeRow(std::move(uuid), std::move(choose));
        // No event goes out when nothing was saved. A row that was absent or marked deleted before
        // counts as created, since for listeners it newly appears.
        if (merged.saved)
            notify(merged.before && merged.before->deleted == 0 ? EmployeeChangeType::updated : EmployeeChangeType::created,
                   *merged.saved);
        co_return merged;
    }

    QCoro::Task<> updateEmployee(AiEmployeeEntity employee) override {
        const std::optional<AiEmployeeEntity> existing = co_await _store.find(employee.uuid);
        AiEmployeeChanges changes;
        // Starts from the later of the stored and the given time, as the caller may hold an older
        // reading: stored 10:05 and given 10:00 pass 10:05 on.
        changes.updateTime = changeTimeAfter(existing ? std::max(existing->updateTime, employee.updateTime) : employee.updateTime);
        AiEmployeeEntity stored = employee.copyWith(changes);
        co_await _store.save(stored);
        notify(EmployeeChangeType::updated, stored);
    }

    QCoro::Task<> updateCurrentDeviceId(QString uuid, QString deviceId) override {
        const std::optional<AiEmployeeEntity> employee = co_await _store.find(uuid);
        // For an unknown uuid nothing is saved or sent.
        if (!employee)
            co_return;
        AiEmployeeChanges changes;
        changes.currentDeviceId = deviceId;
        changes.updateTime = changeTimeAfter(employee->updateTime);
        AiEmployeeEntity stored = employee->copyWith(changes);
        co_await _store.save(stored);
        notify(EmployeeChangeType::updated, stored);
    }

    QCoro::Task<> deleteEmployee(QString uuid) override {
        co_await _store.remove(uuid);
        // Carries only the uuid; listeners that need the deleted employee's data must have kept
        // it.
        _events.send(EmployeeChangeEvent{EmployeeChangeType::deleted, uuid, std::nullopt});
    }

    Broadcast<EmployeeChangeEvent> &onEmployeeEvent() override { return _events; }

private:
    void notify(EmployeeChangeType type, const AiEmployeeEntity &employee) {
        _events.send(EmployeeChangeEvent{type, employee.uuid, employee});
    }

    // Must stay declared before _store: members are initialised in declaration order, and the
    // initialiser of _store reads _deviceId.
    QString _deviceId;
    EmployeeStore _store;
    Broadcast<EmployeeChangeEvent> _events;
};

EmployeeManager &EmployeeManager::getInstance(const QString &deviceId) {
    static InstanceMap<EmployeeManager> instances;
    return instances.get(deviceId, [&] { return new EmployeeManagerImpl(deviceId); });
}

} // namespace zorv::pilot
