#include "zorvpilot/device/device_state_holder.h"

#include "zorvline_shared/instance_map.h"

namespace zorv::pilot {

QString deviceConnectionStateName(DeviceConnectionState state) {
    switch (state) {
    case DeviceConnectionState::disconnected: return QStringLiteral("disconnected");
    case DeviceConnectionState::connecting: return QStringLiteral("connecting");
    case DeviceConnectionState::connected: return QStringLiteral("connected");
    case DeviceConnectionState::reconnecting: return QStringLiteral("reconnecting");
    }
    return {};
}

QString deviceEventTypeName(DeviceEventType type) {
    switch (type) {
    case DeviceEventType::online: return QStringLiteral("online");
    case DeviceEventType::offline: return QStringLiteral("offline");
    case DeviceEventType::infoChanged: return QStringLiteral("infoChanged");
    }
    return {};
}

DeviceStateHolder &DeviceStateHolder::getInstance(const QString &deviceId) {
    static InstanceMap<DeviceStateHolder> instances;
    return instances.get(deviceId, [&] { return new DeviceStateHolder(deviceId); });
}

DeviceStateHolder::DeviceStateHolder(QString deviceId) : _deviceId(std::move(deviceId)) {
    _employeeForward = EmployeeManager::getInstance(_deviceId).onEmployeeEvent().subscribe(
        [this](const EmployeeChangeEvent &event) { _employeeEvent.send(event); });
    _sessionForward = SessionManager::getInstance(_deviceId).onSessionEvent().subscribe(
        [this](const SessionChangeEvent &event) { _sessionEvent.send(event); });
    _globalSkillForward = GlobalSkillManager::getInstance(_deviceId).onSkillChanged().subscribe(
        [this](const GlobalSkillChangeEvent &event) { _globalSkillEvent.send(event); });
}

} // namespace zorv::pilot
