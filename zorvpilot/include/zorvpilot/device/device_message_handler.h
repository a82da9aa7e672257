#pragma once
// Where one device reacts to what arrives over its hub connection: every message is first
// republished on the device's LAN message stream, then handed to its handler by type.
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/entity/agent_event.h"
#include "zorvpilot/agent/entity/agent_message.h"
#include "zorvpilot/entity/lan_message.h"

#include <QString>

#include <optional>

namespace zorv::pilot {

class DeviceMessageHandler {
public:
    // The device context's handler when there is one, else the device's own.
    static DeviceMessageHandler &getInstance(const QString &deviceId);

    explicit DeviceMessageHandler(QString deviceId);
    DeviceMessageHandler(const DeviceMessageHandler &) = delete;
    DeviceMessageHandler &operator=(const DeviceMessageHandler &) = delete;

    // Each given value replaces the stored one.
    void updateConfig(const std::optional<QString> &deviceName, const std::optional<QString> &topic);
    // Synchronous; failures are logged and the message is dropped.
    void handleMessage(const LanMessage &message);

    const QString &deviceId() const { return _deviceId; }
    const std::optional<QString> &deviceName() const { return _deviceName; }
    const std::optional<QString> &topic() const { return _topic; }

private:
    void handleRpcRequest(const LanMessage &message);
    void handleRpcReply(const LanMessage &message);
    void handleAgentEvent(const LanMessage &message);
    void announceRemoteMessage(const QString &employeeId, const QString &from, const AgentMessage &message);
    void announceMessageStatus(const QString &employeeId, const QString &from, const Json &data);
    void handleAgentStatus(const QString &employeeId, const QString &from, bool remote, const Json &data);
    void handleReadStatus(const QString &employeeId, const QString &from, const Json &data);
    void syncAfterSessionCleared(const QString &employeeId);
    void handleConfigChanged(const QString &employeeId, const QString &from, const Json &data);
    // A SpecItemEntity, to-do topic or to-do task item another device sent.
    void handleRecordChanged(AgentEventType type, const QString &employeeId, const QString &from, const Json &data);
    void handleSessionSummaryChanged(const LanMessage &message);
    void handleUnreceivedMessagesBatch(const LanMessage &message);
    void handleSystemMessage(const LanMessage &message);
    void handleDeviceEventMessage(const LanMessage &message);
    void handleFileMessage(const LanMessage &message);
    void handleDeviceInfoRequest(const LanMessage &message);

    QString _deviceId;
    std::optional<QString> _deviceName;
    std::optional<QString> _topic;
};

} // namespace zorv::pilot
