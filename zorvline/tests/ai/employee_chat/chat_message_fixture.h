/*
 * Builds chat messages in memory, with no store or controller behind them. The builders all go
 * through chatMsg, which sets id, role, type and content, and then add what their kind needs. A
 * call and its result share no message id: they belong together through the toolCallId in their
 * metadata, so a test makes a pair by passing the same callId to callMsg and resultMsg.
 */
#pragma once
// Small builders of App chat messages for the grouping and tool-call tests.
#include "features/ai/service/entity/chat_message.h"

namespace zorv::test {

inline ChatMessage chatMsg(const QString &id, ChatMessageRole role, ChatMessageType type, const QString &content = {}) {
    ChatMessage m;
    m.id = id;
    m.role = role;
    m.type = type;
    m.content = content;
    return m;
}
inline ChatMessage userText(const QString &id, const QString &content = QStringLiteral("问")) {
    return chatMsg(id, ChatMessageRole::user, ChatMessageType::text, content);
}
inline ChatMessage assistantText(const QString &id, const QString &content = QStringLiteral("答")) {
    return chatMsg(id, ChatMessageRole::assistant, ChatMessageType::text, content);
}
inline ChatMessage callMsg(const QString &callId, const QString &name = QStringLiteral("Read"),
                           MessageProcessingStatus status = MessageProcessingStatus::completed) {
    ChatMessage m = chatMsg(QStringLiteral("a_call_") + callId, ChatMessageRole::assistant, ChatMessageType::functionCall,
                            QStringLiteral("Calling function: ") + name);
    m.functionName = name;
    m.functionArguments = QStringLiteral("{}");
    m.metadata = Json{{"toolCallId", callId}};
    m.processingStatus = status;
    return m;
}
// isError is written even when false, errorMessage only when given. Without a callId there is no
// toolCallId key and the id is "r_none", so two such results in one list share an id.
inline ChatMessage resultMsg(const std::optional<QString> &callId, const QString &result = {}, bool isError = false,
                             std::optional<QString> errorMessage = {}) {
    ChatMessage m = chatMsg(QStringLiteral("r_") + callId.value_or(QStringLiteral("none")), ChatMessageRole::assistant,
                            ChatMessageType::functionResult, QStringLiteral("Function result: x"));
    m.functionResult = result;
    Json meta{{"isError", isError}};
    if (errorMessage)
        meta["errorMessage"] = *errorMessage;
    if (callId)
        meta["toolCallId"] = *callId;
    m.metadata = meta;
    return m;
}

} // namespace zorv::test
