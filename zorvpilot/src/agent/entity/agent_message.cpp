#include "zorvpilot/agent/entity/agent_message.h"

#include "agent_message_fields.h"
#include "record_fields.h"

namespace zorv::pilot {

namespace messagefields {

void writeMessage(const AgentMessage &message, Json &map) {
    map["id"] = message.id;
    map["role"] = message.role;
    map["type"] = message.type;
    if (message.content)
        map["content"] = *message.content;
    map["createdAt"] = message.createdAt.toRecordString();
    if (message.toolCallId)
        map["toolCallId"] = *message.toolCallId;
    if (message.toolName)
        map["toolName"] = *message.toolName;
    if (message.toolArguments)
        map["toolArguments"] = *message.toolArguments;
    if (message.toolResult)
        map["toolResult"] = *message.toolResult;
    if (message.toolCalls) {
        Json calls = Json::array();
        for (const ToolCall &call : *message.toolCalls)
            calls.push_back(call.toMap());
        map["toolCalls"] = std::move(calls);
    }
    if (message.metadata)
        map["metadata"] = *message.metadata;
    if (message.status)
        map["status"] = *message.status;
}

void readMessage(const Json &map, const char *record, AgentMessage &message) {
    message.id = mapform::requiredText(map, record, "id");
    message.role = mapform::textOr(map, record, "role", QStringLiteral("user"));
    message.type = mapform::textOr(map, record, "type", QStringLiteral("text"));
    message.content = mapform::optionalText(map, record, "content");
    message.createdAt = recordform::parseDateTime(mapform::present(map, "createdAt"), record, "createdAt");
    message.toolCallId = mapform::optionalText(map, record, "toolCallId");
    message.toolName = mapform::optionalText(map, record, "toolName");
    message.toolArguments = recordform::optionalObject(map, record, "toolArguments");
    message.toolResult = mapform::optionalText(map, record, "toolResult");
    if (const Json *calls = mapform::present(map, "toolCalls")) {
        if (!calls->is_array())
            mapform::typeError(record, "toolCalls", "a list");
        QList<ToolCall> list;
        for (const Json &call : *calls)
            list.append(ToolCall::fromMap(call));
        message.toolCalls = std::move(list);
    }
}

} // namespace messagefields

Json AgentMessage::toMap() const {
    Json map = Json::object();
    messagefields::writeMessage(*this, map);
    return map;
}

AgentMessage AgentMessage::fromMap(const Json &map) {
    constexpr const char *kRecord = "AgentMessage";
    mapform::requireObject(map, kRecord);
    Json metadata = recordform::optionalObject(map, kRecord, "metadata").value_or(Json::object());
    if (const Json *results = mapform::present(map, "toolResults"); results && !metadata.contains("toolResults"))
        metadata["toolResults"] = *results;
    AgentMessage message;
    messagefields::readMessage(map, kRecord, message);
    message.status = mapform::optionalText(map, kRecord, "status");
    if (!metadata.empty())
        message.metadata = std::move(metadata);
    return message;
}

AgentMessage AgentMessage::copyWith(const Changes &changes) const {
    AgentMessage copy = *this;
    if (changes.toolResult)
        copy.toolResult = changes.toolResult;
    copy.status = changes.status;
    copy.metadata = changes.metadata;
    return copy;
}

QString AgentMessage::toString() const {
    return QStringLiteral("AgentMessage(id: ") + id + QStringLiteral(", role: ") + role + QStringLiteral(", type: ") +
           type + QStringLiteral(", content: ") + (content ? content->left(20) : QStringLiteral("null")) + u')';
}

} // namespace zorv::pilot
