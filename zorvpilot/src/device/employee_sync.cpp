/*
 * Moves single employee records between this device and the other online devices over remote
 * calls. A fetch asks the others in turn until one returns the employee, stores it through
 * AgentRecordMerge and answers with the row as it then stands. A push reads the local row and
 * sends it to one named device or to each of the others. Failures in these calls end in the log
 * and in an empty or false result.
 */
#include "zorvpilot/device/employee_sync.h"

#include "zorvpilot/device/agent_record_merge.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/device/device_connection_manager.h"
#include "zorvpilot/rpc/rpc_envelopes.h"
#include "zorvpilot/service/employee_manager.h"
#include "zorvpilot/utils/logger.h"

namespace zorv::pilot {

namespace {

const Logger &syncLog() {
    static const Logger log(QStringLiteral("EmployeeSync"));
    return log;
}

// hostSyncEmployees is sent a list, so even a single employee is wrapped, as {"employees":
// [record]}.
Json employeesParams(const AiEmployeeEntity &employee) {
    Json list = Json::array();
    list.push_back(employee.toMap());
    Json params = Json::object();
    params["employees"] = list;
    return params;
}

// The "result" member of an answer, or an empty object.
Json resultOf(const Json &answer) {
    // An error answer without a result object also comes out as an empty object, so callers look
    // for the member they need and treat its absence as not found or not taken.
    const auto result = answer.find("result");
    return result != answer.end() && result->is_object() ? *result : Json::object();
}

} // namespace

// The copy counts as pulled, which makes the merge pass over a deleted employee that this device
// does not hold.
QCoro::Task<> EmployeeSync::mergeEmployee(QString deviceId, AiEmployeeEntity received) {
    const MergeOutcome<AiEmployeeEntity> outcome =
        co_await AgentRecordMerge::forDevice(deviceId).employee(std::move(received), MergeSource::pulled);
    (void)outcome;
}

QCoro::Task<std::optional<AiEmployeeEntity>> EmployeeSync::syncEmployeeFromDevice(QString deviceId,
                                                                                   QString employeeUuid) {
    try {
        DeviceClient &client = DeviceClient::getInstance(deviceId);
        if (!client.isConnected())
            co_return std::nullopt;
        const QList<LanDeviceInfo> devices = co_await client.getOnlineDevices();
        // The first device that returns an employee ends the search; the rest are not asked, even
        // if one of them holds a later copy.
        for (const LanDeviceInfo &device : devices) {
            if (device.id == deviceId)
                continue;
            std::optional<AiEmployeeEntity> found;
            try {
                Json params = Json::object();
                params["uuid"] = employeeUuid.toStdString();
                const Json answer =
                    co_await DeviceConnectionManager::getInstance(deviceId).invokeRemote(device.id, QStringLiteral("hostGetEmployee"), params);
                const Json result = resultOf(answer);
                const auto employee = result.find("employee");
                if (employee != result.end() && employee->is_object())
                    found = AiEmployeeEntity::fromMap(*employee);
            } catch (...) {
                // A device that fails, or sends a record that cannot be read, is passed over and
                // the next one is asked.
                syncLog().debug(QStringLiteral("syncEmployeeFromDevice failed for device ") + device.id +
                                QStringLiteral(": ") + rpcErrorText(std::current_exception()));
                continue;
            }
            if (!found)
                continue;
            // This is outside the inner try, so a failed merge goes to the outer handler and ends
            // the search instead of counting as that device's failure.
            co_await mergeEmployee(deviceId, *found);
            // The merge may have kept the local fields, so the row is read back: with a local
            // update time of 12 and a received one of 10, the caller gets the local fields. When
            // there is no row, as after a pulled tombstone for an unknown employee, the received
            // copy is returned.
            std::optional<AiEmployeeEntity> stored = co_await client.employeeManager().getEmployeeIncludingDeleted(found->uuid);
            if (stored)
                co_return stored;
            co_return found;
        }
    } catch (...) {
        syncLog().debug(QStringLiteral("syncEmployeeFromDevice failed: ") + rpcErrorText(std::current_exception()));
    }
    co_return std::nullopt;
}

QCoro::Task<> EmployeeSync::broadcastEmployeeToAllDevices(QString deviceId, QString employeeUuid) {
    try {
        DeviceClient &client = DeviceClient::getInstance(deviceId);
        if (!client.isConnected())
            co_return;
        const std::optional<AiEmployeeEntity> employee = co_await client.employeeManager().getEmployee(employeeUuid);
        if (!employee)
            co_return;
        const QList<LanDeviceInfo> devices = co_await client.getOnlineDevices();
        for (const LanDeviceInfo &device : devices) {
            if (device.id == deviceId)
                continue;
            // Each device has its own error scope, so one that cannot be reached does not keep the
            // record from the others.
            try {
                const Json params = employeesParams(*employee);
                const Json ignored = co_await DeviceConnectionManager::getInstance(deviceId).invokeRemote(
                    device.id, QStringLiteral("hostSyncEmployees"), params);
                (void)ignored;
            } catch (...) {
                syncLog().debug(QStringLiteral("broadcastEmployee to device ") + device.id + QStringLiteral(" failed: ") +
                                rpcErrorText(std::current_exception()));
            }
        }
    } catch (...) {
        syncLog().debug(QStringLiteral("broadcastEmployeeToAllDevices failed: ") + rpcErrorText(std::current_exception()));
    }
}

QCoro::Task<bool> EmployeeSync::syncEmployeeToDevice(QString deviceId, QString employeeUuid, QString targetDeviceId) {
    try {
        DeviceClient &client = DeviceClient::getInstance(deviceId);
        if (!client.isConnected() || targetDeviceId == deviceId)
            co_return false;
        const std::optional<AiEmployeeEntity> employee = co_await client.employeeManager().getEmployee(employeeUuid);
        if (!employee)
            co_return false;
        const Json params = employeesParams(*employee);
        const Json answer = co_await DeviceConnectionManager::getInstance(deviceId).invokeRemote(
            targetDeviceId, QStringLiteral("hostSyncEmployees"), params);
        const Json result = resultOf(answer);
        const auto count = result.find("count");
        // True needs a numeric count above zero: {"count": 1} gives true, while {"count": 0}, a
        // count sent as text or an answer without a result gives false.
        co_return count != result.end() && count->is_number() && count->get<double>() > 0;
    } catch (...) {
        syncLog().error(QStringLiteral("同步员工到设备 ") + targetDeviceId + QStringLiteral(" 失败"), std::current_exception());
    }
    co_return false;
}

} // namespace zorv::pilot
