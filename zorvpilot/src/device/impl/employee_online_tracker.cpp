#include "zorvpilot/device/employee_online_tracker.h"

#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/instance_map.h"
#include "zorvpilot/device/device_background_work.h"
#include "zorvpilot/device/device_registry.h"
#include "zorvpilot/device/device_state_holder.h"
#include "zorvpilot/rpc/rpc_envelopes.h"
#include "zorvpilot/service/employee_manager.h"
#include "zorvpilot/utils/logger.h"

#include <QString>

namespace zorv::pilot {
namespace {

const Logger &trackerLog() {
    static const Logger log(QStringLiteral("EmployeeOnlineTracker"));
    return log;
}

QString id8(const QString &id) { return id.left(8); }
QString shown(const std::optional<QString> &value) { return value.value_or(QStringLiteral("null")); }
QString shown(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// currentDeviceId when set (even empty), else deviceId; empty means no device.
QString employeeDevice(const AiEmployeeEntity &employee) {
    const std::optional<QString> &device = employee.currentDeviceId ? employee.currentDeviceId : employee.deviceId;
    return device.value_or(QString());
}

} // namespace

EmployeeOnlineTracker &EmployeeOnlineTracker::getInstance(const QString &deviceId) {
    static InstanceMap<EmployeeOnlineTracker> instances;
    return instances.get(deviceId, [&] {
        trackerLog().info(QStringLiteral("[getInstance] 新建实例, deviceId=") + deviceId + QStringLiteral(" (无 AppContext)"));
        return new EmployeeOnlineTracker(deviceId);
    });
}

EmployeeOnlineTracker::EmployeeOnlineTracker(QString deviceId) : _deviceId(std::move(deviceId)) {}

void EmployeeOnlineTracker::startListening() {
    if (_listening) {
        trackerLog().info(QStringLiteral("[startListening] 已启动，跳过, deviceId=") + _deviceId);
        return;
    }
    _listening = true;
    trackerLog().info(QStringLiteral("[startListening] 启动事件监听, deviceId=") + _deviceId);
    _employeeSubscription = EmployeeManager::getInstance(_deviceId).onEmployeeEvent().subscribe(
        [this](const EmployeeChangeEvent &event) { onEmployeeChanged(event); });
    // The employees stored before this start (the last run's) get their state now, not only
    // at the next change or device event.
    DeviceBackgroundWork::start(_deviceId, refreshEmployeeOnlineStates());
}

void EmployeeOnlineTracker::onEmployeeChanged(const EmployeeChangeEvent &event) {
    trackerLog().info(QStringLiteral("[onEmployeeChanged] type=") + toString(event.type).section(QLatin1Char('.'), -1) +
                      QStringLiteral(", empId=") + id8(event.employeeId) + QStringLiteral("..., hasEmployee=") +
                      shown(event.employee.has_value()));
    if (!event.employee) {
        trackerLog().info(QStringLiteral("[onEmployeeChanged] employee=null, 跳过单员工设置"));
    } else {
        trackerLog().info(QStringLiteral("[onEmployeeChanged] employee fields: currentDeviceId=") +
                          shown(event.employee->currentDeviceId) + QStringLiteral(", deviceId=") +
                          shown(event.employee->deviceId));
        setSingleEmployeeOnlineState(*event.employee);
    }
    DeviceBackgroundWork::start(_deviceId, refreshEmployeeOnlineStates());
}

bool EmployeeOnlineTracker::deviceReachable(const QString &device) const {
    return device == _deviceId || DeviceRegistry::getInstance(_deviceId).containsDevice(device);
}

void EmployeeOnlineTracker::setSingleEmployeeOnlineState(const AiEmployeeEntity &employee) {
    const QString device = employeeDevice(employee);
    trackerLog().info(QStringLiteral("[setSingleOnline] empId=") + id8(employee.uuid) +
                      QStringLiteral("..., currentDeviceId=") + shown(employee.currentDeviceId) +
                      QStringLiteral(", deviceId=") + shown(employee.deviceId) + QStringLiteral(", devId(实际使用)=") +
                      (device.isEmpty() ? QStringLiteral("null") : device) + QStringLiteral(", _deviceId(本设备)=") +
                      _deviceId + QStringLiteral(", isLocal=") + shown(device == _deviceId));
    if (device.isEmpty()) {
        trackerLog().info(QStringLiteral("[setSingleOnline] devId 为空，跳过设置！(currentDeviceId 和 deviceId 都为 null)"));
        return;
    }
    _employeeDevices.insert(employee.uuid, device);
    const bool online = deviceReachable(device);
    trackerLog().info(QStringLiteral("[setSingleOnline] 设置结果: online=") + shown(online) + QStringLiteral(", devId=") +
                      device);
    updateEmployeeOnlineState(employee.uuid, online, device);
}

QCoro::Task<> EmployeeOnlineTracker::refreshEmployeeOnlineStates() {
    try {
        EmployeeListOptions options;
        options.allDevices = true;
        options.withApiKeys = false; // only the devices are read
        const QList<AiEmployeeEntity> employees = co_await EmployeeManager::getInstance(_deviceId).getEmployees(options);
        trackerLog().info(QStringLiteral("[refreshAll] 查询到 ") + QString::number(employees.size()) +
                          QStringLiteral(" 个员工 (allDevices=true)"));
        for (const AiEmployeeEntity &employee : employees) {
            const QString device = employeeDevice(employee);
            if (!device.isEmpty())
                _employeeDevices.insert(employee.uuid, device);
            const bool online = !device.isEmpty() && deviceReachable(device);
            trackerLog().debug(QStringLiteral("[refreshAll] empId=") + id8(employee.uuid) + QStringLiteral("..., name=") +
                              employee.name + QStringLiteral(", devId=") +
                              (device.isEmpty() ? QStringLiteral("null") : device) + QStringLiteral(", online=") +
                              shown(online));
            updateEmployeeOnlineState(employee.uuid, online, device);
        }
        trackerLog().info(QStringLiteral("[refreshAll] 完成, onlineMapSize=") + QString::number(_onlineStates.size()));
    } catch (...) {
        trackerLog().debug(QStringLiteral("refreshEmployeeOnlineStates failed: ") + rpcErrorText(std::current_exception()));
    }
}

void EmployeeOnlineTracker::updateEmployeeOnlineState(const QString &employeeId, bool online, const QString &device) {
    const QString devText = device.isEmpty() ? QStringLiteral("null") : device;
    const auto previous = _onlineStates.constFind(employeeId);
    if (previous != _onlineStates.constEnd() && *previous == online) {
        trackerLog().debug(QStringLiteral("[updateState] empId=") + id8(employeeId) + QStringLiteral("..., 状态未变: ") +
                          shown(online) + QStringLiteral(", devId=") + devText);
        return;
    }
    trackerLog().info(QStringLiteral("[updateState] empId=") + id8(employeeId) + QStringLiteral("..., prev=") +
                      (previous == _onlineStates.constEnd() ? QStringLiteral("null") : shown(*previous)) +
                      QStringLiteral(" → new=") + shown(online) + QStringLiteral(", devId=") + devText);
    _onlineStates.insert(employeeId, online);
    DeviceStateHolder::getInstance(_deviceId).onEmployeeOnlineEvent().send(EmployeeOnlineEvent{employeeId, online});
}

void EmployeeOnlineTracker::markDeviceEmployeesOffline(const QString &deviceId) {
    if (deviceId == _deviceId)
        return;
    const QHash<QString, bool> states = _onlineStates;
    for (auto it = states.constBegin(); it != states.constEnd(); ++it) {
        if (it.value() && _employeeDevices.value(it.key()) == deviceId) {
            trackerLog().info(QStringLiteral("[updateState] empId=") + id8(it.key()) +
                              QStringLiteral("..., prev=true → new=false, devId=") + deviceId);
            _onlineStates.insert(it.key(), false);
            DeviceStateHolder::getInstance(_deviceId).onEmployeeOnlineEvent().send(EmployeeOnlineEvent{it.key(), false});
        }
    }
}

QCoro::Task<> EmployeeOnlineTracker::markAllRemoteEmployeesOffline() {
    try {
        EmployeeListOptions options;
        options.allDevices = true;
        options.withApiKeys = false; // only the devices are read
        const QList<AiEmployeeEntity> employees = co_await EmployeeManager::getInstance(_deviceId).getEmployees(options);
        for (const AiEmployeeEntity &employee : employees) {
            if (employee.currentDeviceId == _deviceId || !_onlineStates.value(employee.uuid, false))
                continue;
            trackerLog().info(QStringLiteral("[updateState] empId=") + id8(employee.uuid) +
                              QStringLiteral("..., prev=true → new=false, devId=") + employeeDevice(employee));
            _onlineStates.insert(employee.uuid, false);
            DeviceStateHolder::getInstance(_deviceId).onEmployeeOnlineEvent().send(
                EmployeeOnlineEvent{employee.uuid, false});
        }
    } catch (...) {
        trackerLog().debug(QStringLiteral("markAllRemoteEmployeesOffline failed: ") + rpcErrorText(std::current_exception()));
    }
}

std::optional<bool> EmployeeOnlineTracker::isEmployeeOnline(const QString &employeeId) const {
    // Asked on every paint of a list: the answer is logged where it changes (updateState).
    const auto it = _onlineStates.constFind(employeeId);
    if (it == _onlineStates.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace zorv::pilot
