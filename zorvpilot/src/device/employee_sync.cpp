#include "zorvpilot/device/employee_sync.h"

#include "zorvpilot/device/device_client.h"
#include "zorvpilot/device/device_connection_manager.h"
#include "zorvpilot/rpc/remote_call_server.h"
#include "zorvpilot/rpc/rpc_envelopes.h"
#include "zorvpilot/service/employee_manager.h"
#include "zorvpilot/utils/logger.h"

namespace zorv::pilot {

namespace {

const Logger &syncLog() {
    static const Logger log(QStringLiteral("EmployeeSync"));
    return log;
}

Json employeesParams(const AiEmployeeEntity &employee) {
    Json list = Json::array();
    list.push_back(employee.toMap());
    Json params = Json::object();
    params["employees"] = list;
    return params;
}

// The "result" member of an answer, or an empty object.
Json resultOf(const Json &answer) {
    const auto result = answer.find("result");
    return result != answer.end() && result->is_object() ? *result : Json::object();
}

} // namespace

QCoro::Task<> EmployeeSync::mergeEmployee(QString deviceId, AiEmployeeEntity received) {
    EmployeeManager &manager = DeviceClient::getInstance(deviceId).employeeManager();
    const std::optional<AiEmployeeEntity> local = co_await manager.getEmployeeIncludingDeleted(received.uuid);
    if (!local) {
        co_await manager.saveEmployee(received);
        co_return;
    }
    if (received.updateTime.microsecondsSinceEpoch() > local->updateTime.microsecondsSinceEpoch())
        co_await manager.updateEmployee(received);
}

QCoro::Task<std::optional<AiEmployeeEntity>> EmployeeSync::syncEmployeeFromDevice(QString deviceId,
                                                                                   QString employeeUuid) {
    try {
        DeviceClient &client = DeviceClient::getInstance(deviceId);
        if (!client.isConnected())
            co_return std::nullopt;
        const QList<LanDeviceInfo> devices = co_await client.getOnlineDevices();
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
                syncLog().debug(QStringLiteral("syncEmployeeFromDevice failed for device ") + device.id +
                                QStringLiteral(": ") + rpcErrorText(std::current_exception()));
                continue;
            }
            if (!found)
                continue;
            co_await mergeEmployee(deviceId, *found);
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
        co_return count != result.end() && count->is_number() && count->get<double>() > 0;
    } catch (...) {
        syncLog().error(QStringLiteral("同步员工到设备 ") + targetDeviceId + QStringLiteral(" 失败"), std::current_exception());
    }
    co_return false;
}

namespace {

QCoro::Task<std::optional<Json>> serveGetEmployee(QString deviceId, Json params) {
    const auto uuid = params.find("uuid");
    if (uuid == params.end() || !uuid->is_string())
        throw std::invalid_argument("uuid is required");
    const QString id = uuid->get<QString>();
    const std::optional<AiEmployeeEntity> employee =
        co_await DeviceClient::getInstance(deviceId).employeeManager().getEmployee(id);
    if (!employee)
        throw std::runtime_error(("Employee not found: " + id).toStdString());
    Json result = Json::object();
    result["employee"] = employee->toMap();
    co_return result;
}

QCoro::Task<std::optional<Json>> serveSyncEmployees(QString deviceId, Json params) {
    const auto list = params.find("employees");
    if (list == params.end() || !list->is_array())
        throw std::invalid_argument("employees is required");
    const Json employees = *list;
    for (const Json &map : employees) {
        AiEmployeeEntity received = AiEmployeeEntity::fromMap(map);
        co_await EmployeeSync::mergeEmployee(deviceId, received);
    }
    Json result = Json::object();
    result["count"] = employees.size();
    co_return result;
}

} // namespace

void EmployeeSync::registerMethods(RemoteCallServer &server, const QString &deviceId) {
    server.registerMethod(QStringLiteral("hostGetEmployee"),
                          [deviceId](Json params) { return serveGetEmployee(deviceId, std::move(params)); });
    server.registerMethod(QStringLiteral("hostSyncEmployees"),
                          [deviceId](Json params) { return serveSyncEmployees(deviceId, std::move(params)); });
}

} // namespace zorv::pilot
