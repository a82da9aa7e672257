#include "zorvpilot/entity/lan_message.h"

#include "lan_json_read.h"
#include "zorvline_shared/json_dump.h"
#include "zorvline_shared/outside_json.h"

#include <array>

namespace zorv::pilot {

namespace {

constexpr std::array<const char *, kLanMessageTypeCount> kLanMessageTypeNames = {
    "text", "file", "system", "clientInfo", "zorvkeepSync", "rpcRequest", "rpcResponse", "rpcStreamChunk",
    "rpcStreamEnd", "rpcError", "agentStatusChanged", "agentMessageStatusChanged", "toolCallStart",
    "toolCallResult", "agentPermissionChanged", "agentSessionCleared", "agentUnreceivedMessagesBatch",
    "agentMessageReadStatus", "agentMessageReadStatusChanged", "agentSessionSummaryChanged",
    "agentConfirmChanged", "agentTodoChanged", "agentSpecChanged", "agentConfigChanged",
    "agentTokenUsageUpdated", "aiChatRequest", "aiChatResponse", "aiChatDone", "aiChatError",
    "aiSessionStatus", "aiInterrupt", "aiEmployeeBind", "aiEmployeeBound", "aiSwitchEmployee",
    "aiEmployeeList", "aiSessionList", "aiSessionHistory", "aiEmployeeChange", "aiQueryEmployeeListBroadcast",
    "aiQuerySessionListBroadcast", "aiQuerySessionMessagesBroadcast", "deviceOnline", "deviceOffline",
    "deviceInfoChanged", "deviceMessage", "deviceInfoRequest", "deviceInfoResponse", "ping", "pong",
    "binaryChunk",
};

// Beyond this many milliseconds from the epoch a date-time is not representable.
constexpr std::int64_t kLanMaxEpochMilliseconds = 8'640'000'000'000'000LL;

} // namespace

QString lanMessageTypeName(LanMessageType type) {
    const auto index = std::size_t(type);
    return index < kLanMessageTypeNames.size() ? QString::fromLatin1(kLanMessageTypeNames[index]) : QString();
}

QString lanMessageTypeText(LanMessageType type) { return QStringLiteral("LanMessageType.") + lanMessageTypeName(type); }

LanMessageType lanMessageTypeFromName(const QString &name) {
    const QByteArray latin = name.toLatin1();
    for (std::size_t i = 0; i < kLanMessageTypeNames.size(); ++i)
        if (latin == kLanMessageTypeNames[i] && name.size() == latin.size())
            return LanMessageType(i);
    return LanMessageType::text;
}

bool isAddressedLanMessageType(LanMessageType type) {
    switch (type) {
    case LanMessageType::rpcRequest:
    case LanMessageType::rpcResponse:
    case LanMessageType::rpcStreamChunk:
    case LanMessageType::rpcStreamEnd:
    case LanMessageType::rpcError:
    case LanMessageType::agentStatusChanged:
    case LanMessageType::agentMessageStatusChanged:
    case LanMessageType::agentTokenUsageUpdated:
    case LanMessageType::agentPermissionChanged:
    case LanMessageType::agentSessionCleared:
    case LanMessageType::deviceOnline:
    case LanMessageType::deviceOffline:
    case LanMessageType::deviceInfoChanged:
    case LanMessageType::deviceMessage:
    case LanMessageType::deviceInfoRequest:
    case LanMessageType::deviceInfoResponse:
        return true;
    default:
        return false;
    }
}

Json LanMessage::toJson() const {
    using lanjson::stringOrNull;
    Json j = Json::object();
    // Room for every key first: a map that grows copies its values, a large content too.
    j.get_ref<Json::object_t &>().reserve(12);
    j["id"] = stringOrNull(id);
    j["type"] = type ? Json(lanMessageTypeName(*type).toStdString()) : Json(nullptr);
    j["fromId"] = stringOrNull(fromId);
    j["fromName"] = stringOrNull(fromName);
    j["content"] = stringOrNull(content);
    j["fileName"] = stringOrNull(fileName);
    j["fileSize"] = fileSize ? Json(*fileSize) : Json(nullptr);
    j["fileId"] = stringOrNull(fileId);
    j["fileHash"] = stringOrNull(fileHash);
    j["topic"] = stringOrNull(topic);
    j["toDeviceId"] = stringOrNull(toDeviceId);
    j["timestamp"] = timestamp.millisecondsSinceEpoch();
    return j;
}

LanMessage LanMessage::fromJson(const Json &json) {
    using namespace lanjson;
    requireObject(json, "LanMessage");
    LanMessage m;
    m.id = optionalString(json, "id");
    if (const auto name = optionalString(json, "type"))
        m.type = lanMessageTypeFromName(*name);
    m.fromId = optionalString(json, "fromId");
    m.fromName = optionalString(json, "fromName");
    m.content = optionalString(json, "content");
    m.fileName = optionalString(json, "fileName");
    m.fileSize = optionalInteger(json, "fileSize");
    m.fileId = optionalString(json, "fileId");
    m.fileHash = optionalString(json, "fileHash");
    m.topic = optionalString(json, "topic");
    m.toDeviceId = optionalString(json, "toDeviceId");
    if (const auto ms = optionalInteger(json, "timestamp")) {
        if (*ms > kLanMaxEpochMilliseconds || *ms < -kLanMaxEpochMilliseconds)
            throw LanRecordTypeError("\"timestamp\" is outside the representable date range");
        m.timestamp = Moment::fromMillisecondsSinceEpoch(*ms);
    }
    return m;
}

QByteArray LanMessage::toText() const { return QByteArray::fromStdString(dumpJson(toJson())); }

LanMessage LanMessage::fromText(const QByteArray &text) { return fromJson(parseOutsideJson(text)); }

QString LanMessage::toString() const {
    using lanjson::orNullText;
    return QStringLiteral("LanMessage(id: ") + orNullText(id) + QStringLiteral(", type: ") +
           (type ? lanMessageTypeText(*type) : QStringLiteral("null")) + QStringLiteral(", fromId: ") +
           orNullText(fromId) + QStringLiteral(", toDeviceId: ") + orNullText(toDeviceId) + QStringLiteral(")");
}

} // namespace zorv::pilot
