/*
 * Converts a message input to a JSON map and back. Writing emits the content and type always and
 * the rest only when set. Reading also accepts flat maps, whose file and task details stand at the
 * top level, and gathers these into the metadata so that later code finds them in one place.
 */
#include "zorvpilot/agent/entity/message_input.h"

#include "record_fields.h"

namespace zorv::pilot {
namespace {

constexpr const char *kRecord = "MessageInput";
// Top-level keys that make the metadata of a map without one, in this order.
const char *const kMetadataKeys[] = {"fileId", "fileName", "filePath", "fileSize", "sha256",
                                     "fileHash", "fromDeviceId", "isLocalFile", "mimeType", "localOnly",
                                     "updateTime", "trigger", "scheduledSystemMessageId", "taskName", "taskId"};

} // namespace

Json MessageInput::toMap() const {
    Json map = Json::object();
    map["content"] = content;
    map["type"] = type;
    if (id)
        map["id"] = *id;
    if (employeeId)
        map["employeeId"] = *employeeId;
    if (role)
        map["role"] = *role;
    if (createdAt)
        map["createdAt"] = createdAt->toRecordString();
    if (toolCallId)
        map["toolCallId"] = *toolCallId;
    if (toolName)
        map["toolName"] = *toolName;
    if (toolArguments)
        map["toolArguments"] = *toolArguments;
    if (toolResult)
        map["toolResult"] = *toolResult;
    if (metadata)
        map["metadata"] = *metadata;
    return map;
}

MessageInput MessageInput::fromMap(const Json &map) {
    mapform::requireObject(map, kRecord);
    MessageInput input;
    input.content = mapform::textOr(map, kRecord, "content", QString());
    // A missing type means a plain text message.
    input.type = mapform::textOr(map, kRecord, "type", QStringLiteral("text"));
    input.id = mapform::optionalText(map, kRecord, "id");
    input.employeeId = mapform::optionalText(map, kRecord, "employeeId");
    input.role = mapform::optionalText(map, kRecord, "role");
    input.createdAt = recordform::optionalDateTime(map, kRecord, "createdAt");
    input.toolCallId = mapform::optionalText(map, kRecord, "toolCallId");
    input.toolName = mapform::optionalText(map, kRecord, "toolName");
    input.toolArguments = recordform::optionalObject(map, kRecord, "toolArguments");
    input.toolResult = mapform::optionalText(map, kRecord, "toolResult");
    // A metadata object is taken as it is, even when empty, and then the top-level keys are not
    // gathered. Metadata of another type, such as a text, is treated as missing.
    if (const auto it = map.find("metadata"); it != map.end() && it->is_object()) {
        input.metadata = *it;
    } else {
        Json gathered = Json::object();
        // With {"content":"x","fileId":"7"} the metadata becomes {"fileId":"7"}. Values are copied
        // unchecked, nulls included.
        for (const char *key : kMetadataKeys)
            if (const auto found = map.find(key); found != map.end())
                gathered[key] = *found;
        // Without any of the keys the metadata stays unset, so toMap writes no empty object.
        if (!gathered.empty())
            input.metadata = std::move(gathered);
    }
    return input;
}

// Replaces only the id; the original input is left unchanged.
MessageInput MessageInput::copyWith(const QString &newId) const {
    MessageInput copy = *this;
    copy.id = newId;
    return copy;
}

QString MessageInput::toString() const {
    // Cuts content over 50 UTF-16 units, so 60 letters show as 50 and "...".
    const QString shown = content.size() > 50 ? content.left(50) + QStringLiteral("...") : content;
    return QStringLiteral("MessageInput(content: ") + shown + QStringLiteral(", type: ") + type + u')';
}

} // namespace zorv::pilot
