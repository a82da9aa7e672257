#pragma once
// This device's agent data kept in step with the other online devices of its hub: pulls of
// every kind through the host methods, merged record by record and reported as one
// DataSyncEvent per pull that changed something; pushes of single records to every other
// device; deletes that mark the record deleted here and announce a tombstone (the record
// with its deletion flag set and its delete and update time now) so the peers' merges mark
// their copies deleted; and the copy of folder skills whose folder is missing here.
#include "zorvpilot/device/device_events.h"
#include "zorvpilot/persistence/entities/ai_employee_entity.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace zorv::pilot {

class DataSyncManager {
public:
    static DataSyncManager &getInstance(const QString &deviceId);
    explicit DataSyncManager(QString deviceId) : _deviceId(std::move(deviceId)) {}

    // Employees, sessions and summaries together; then, without waiting, skills, global
    // skills, projects (their own later event) and the folder-skill copy. One event for the
    // employees and sessions that changed.
    QCoro::Task<> syncAllFromDevices();
    QCoro::Task<> syncEmployeesFromDevices();
    QCoro::Task<> syncSessionsFromDevices();
    QCoro::Task<> syncSessionSummariesFromDevices();
    // Employee skills, then global skills.
    QCoro::Task<> syncSkillsFromDevices();
    QCoro::Task<> syncProjectsFromDevices();

    QCoro::Task<bool> syncEmployeeToDevice(QString employeeUuid, QString targetDeviceId);
    QCoro::Task<std::optional<AiEmployeeEntity>> syncEmployeeFromDevice(QString employeeUuid);
    QCoro::Task<> broadcastEmployeeToAllDevices(QString employeeUuid);
    // Every skill of the employee, deleted ones included.
    QCoro::Task<> broadcastSkillToAllDevices(QString employeeUuid);
    QCoro::Task<> broadcastGlobalSkillsToAllDevices();
    QCoro::Task<> broadcastProjectToAllDevices(QString projectUuid);

    // Each deletes here (a failure reaches the caller) and announces afterwards, detached.
    QCoro::Task<> deleteSessionWithSync(QString employeeUuid);
    QCoro::Task<> deleteEmployeeWithSync(QString employeeUuid);
    QCoro::Task<> deleteProjectWithSync(QString projectUuid);

    // Copies every folder skill whose folder is missing here from the first device that has it.
    QCoro::Task<> syncFolderSkillFiles();
    // The local folder of one skill, copied from another device when missing; none when no
    // device delivered it.
    QCoro::Task<std::optional<QString>> syncSingleFolderSkill(QString skillId, QString skillName,
                                                              std::optional<QString> originName = std::nullopt);
    // skillsDir joined with the name, absolute and normalised; none for a name that is not
    // one plain path segment (it would point outside the skills folder).
    static std::optional<QString> resolveDynamicFolderPath(const QString &skillsDir, const QString &name);

    // The pulls themselves: the ids they stored.
    QCoro::Task<QSet<QString>> doSyncEmployeesFromDevices();
    QCoro::Task<QSet<QString>> doSyncSessionsFromDevices();
    QCoro::Task<QSet<QString>> doSyncProjectsFromDevices();
    QCoro::Task<> doSyncSessionSummariesFromDevices();
    QCoro::Task<> doSyncSkillsFromDevices();
    QCoro::Task<> doSyncGlobalSkillsFromDevices();

    const QString &deviceId() const { return _deviceId; }
    // A full pull, or a pull it started without waiting, is still under way.
    bool isPulling() const { return *_fullPulls > 0; }

private:
    void report(DataSyncEvent event);
    QString _deviceId;
    std::shared_ptr<int> _fullPulls = std::make_shared<int>(0);
};

} // namespace zorv::pilot
