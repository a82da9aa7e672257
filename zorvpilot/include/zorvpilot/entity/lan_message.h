#pragma once
// One text frame of the LAN hub connection: a typed message with optional fields.
// The JSON form always has the twelve keys in a fixed order, nulls included.
#include "zorvline_shared/json_fwd.h"
#include "zorvline_shared/moment.h"
#include "zorvpilot/entity/lan_record_error.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace zorv::pilot {

// The wire vocabulary: a value's position and name are both part of it.
enum class LanMessageType {
    text,
    file,
    system,
    clientInfo,
    zorvkeepSync,
    rpcRequest,
    rpcResponse,
    rpcStreamChunk,
    rpcStreamEnd,
    rpcError,
    agentStatusChanged,
    agentMessageStatusChanged,
    toolCallStart,
    toolCallResult,
    agentPermissionChanged,
    agentSessionCleared,
    agentUnreceivedMessagesBatch,
    agentMessageReadStatus,
    agentMessageReadStatusChanged,
    agentSessionSummaryChanged,
    agentConfirmChanged,
    agentTodoChanged,
    agentSpecChanged,
    agentConfigChanged,
    agentTokenUsageUpdated,
    aiChatRequest,
    aiChatResponse,
    aiChatDone,
    aiChatError,
    aiSessionStatus,
    aiInterrupt,
    aiEmployeeBind,
    aiEmployeeBound,
    aiSwitchEmployee,
    aiEmployeeList,
    aiSessionList,
    aiSessionHistory,
    aiEmployeeChange,
    aiQueryEmployeeListBroadcast,
    aiQuerySessionListBroadcast,
    aiQuerySessionMessagesBroadcast,
    deviceOnline,
    deviceOffline,
    deviceInfoChanged,
    deviceMessage,
    deviceInfoRequest,
    deviceInfoResponse,
    ping,
    pong,
    binaryChunk,
};

inline constexpr int kLanMessageTypeCount = 50;

// The value's name as written on the wire ("rpcRequest").
QString lanMessageTypeName(LanMessageType type);
// "LanMessageType." + the name.
QString lanMessageTypeText(LanMessageType type);
// The value of a wire name; a name that is none of the fifty reads as text.
LanMessageType lanMessageTypeFromName(const QString &name);
// Whether the hub delivers the type to one named device (else it relays or consumes it).
bool isAddressedLanMessageType(LanMessageType type);

struct LanMessage {
    std::optional<QString> id;
    std::optional<LanMessageType> type;
    std::optional<QString> fromId;
    std::optional<QString> fromName;
    std::optional<QString> content;
    std::optional<QString> fileName;
    std::optional<std::int64_t> fileSize;
    std::optional<QString> fileId;
    std::optional<QString> fileHash;
    std::optional<QString> topic;
    std::optional<QString> toDeviceId;
    Moment timestamp = Moment::now();

    // The twelve keys in order, nulls included; the type by name, the time as milliseconds.
    Json toJson() const;
    // Type-checked read of a map; throws LanRecordTypeError on a value of the wrong type.
    static LanMessage fromJson(const Json &json);
    // A text frame: JSON text through the outside-JSON parser; it must be an object.
    QByteArray toText() const;
    static LanMessage fromText(const QByteArray &text);

    QString toString() const;
};

} // namespace zorv::pilot
