#pragma once
// The event hub of one device: the broadcast streams its services publish on and the
// App's screens listen to. It forwards the record changes of the device's managers.
#include "zorvline_shared/broadcast.h"
#include "zorvpilot/agent/notification/agent_notification_hub.h"
#include "zorvpilot/agent/entity/agent_event.h"
#include "zorvpilot/device/device_events.h"
#include "zorvpilot/entity/lan_message.h"
#include "zorvpilot/service/employee_manager.h"
#include "zorvpilot/service/global_skill_manager.h"
#include "zorvpilot/service/session_manager.h"

#include <QString>

namespace zorv::pilot {

class DeviceStateHolder {
public:
    // One holder per device id for the life of the process; creating it creates the
    // device's managers when they did not exist yet.
    static DeviceStateHolder &getInstance(const QString &deviceId);

    explicit DeviceStateHolder(QString deviceId);
    DeviceStateHolder(const DeviceStateHolder &) = delete;
    DeviceStateHolder &operator=(const DeviceStateHolder &) = delete;

    const QString &deviceId() const { return _deviceId; }

    // Listeners receive only what is sent after they subscribed.
    Broadcast<DeviceConnectionState> &onConnectionStateChanged() { return _connectionState; }
    Broadcast<AgentEvent> &onAgentEvent() { return _agentEvent; }
    Broadcast<LanMessage> &onLanMessage() { return _lanMessage; }
    Broadcast<DeviceEvent> &onDeviceEvent() { return _deviceEvent; }
    Broadcast<EmployeeOnlineEvent> &onEmployeeOnlineEvent() { return _employeeOnline; }
    Broadcast<EmployeeChangeEvent> &onEmployeeEvent() { return _employeeEvent; }
    Broadcast<SessionChangeEvent> &onSessionEvent() { return _sessionEvent; }
    Broadcast<GlobalSkillChangeEvent> &onGlobalSkillEvent() { return _globalSkillEvent; }
    // What a pull from the other devices stored; an event without changes is not sent.
    Broadcast<DataSyncEvent> &onSyncEvent() { return _syncEvent; }
    void notifyDataSynced(DataSyncEvent event) {
        if (event.hasChanges())
            _syncEvent.send(std::move(event));
    }
    // The unread counts, latest messages and pending requests of the device's employees.
    AgentNotificationHub &notificationHub() { return _notificationHub; }

private:
    QString _deviceId;
    Broadcast<DeviceConnectionState> _connectionState;
    Broadcast<AgentEvent> _agentEvent;
    Broadcast<LanMessage> _lanMessage;
    Broadcast<DeviceEvent> _deviceEvent;
    Broadcast<EmployeeOnlineEvent> _employeeOnline;
    Broadcast<EmployeeChangeEvent> _employeeEvent;
    Broadcast<SessionChangeEvent> _sessionEvent;
    Broadcast<GlobalSkillChangeEvent> _globalSkillEvent;
    Broadcast<DataSyncEvent> _syncEvent;
    AgentNotificationHub _notificationHub;
    // Never cancelled: the holder lives as long as the process.
    Subscription _employeeForward;
    Subscription _sessionForward;
    Subscription _globalSkillForward;
};

} // namespace zorv::pilot
