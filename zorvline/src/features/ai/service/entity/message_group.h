#pragma once
// The display groups of an AI-employee conversation.
#include "features/ai/service/entity/chat_message.h"
#include "features/ai/service/entity/tool_call_entry.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace zorv {

enum class MessageGroupType { user, assistant, permission, confirm, error, completedAction, file };

// "MessageGroupType." + the value's name.
QString messageGroupTypeText(MessageGroupType type);

struct MessageGroup {
    MessageGroup(ChatMessage message, MessageGroupType type, QList<ToolCallEntry> toolCalls = {},
                 QList<ChatMessage> errors = {}, QList<ChatMessage> attachments = {})
        : type(type), message(std::move(message)), toolCalls(std::move(toolCalls)), errors(std::move(errors)),
          attachments(std::move(attachments)) {}

    static MessageGroup assistant(ChatMessage message, QList<ToolCallEntry> toolCalls = {},
                                  QList<ChatMessage> errors = {}) {
        return MessageGroup(std::move(message), MessageGroupType::assistant, std::move(toolCalls), std::move(errors));
    }
    static MessageGroup confirm(ChatMessage message) {
        return MessageGroup(std::move(message), MessageGroupType::confirm);
    }
    static MessageGroup permission(ChatMessage message) {
        return MessageGroup(std::move(message), MessageGroupType::permission);
    }

    MessageGroupType type;
    ChatMessage message;
    QList<ToolCallEntry> toolCalls;
    QList<ChatMessage> errors;
    QList<ChatMessage> attachments;
};

struct GroupedMessages {
    QList<MessageGroup> groups;
    std::optional<MessageGroup> currentGroup;
    std::optional<ChatMessage> pendingPermission;
    std::optional<ChatMessage> pendingConfirm;
    // When the grouping made them: the signature of each of the first groups (groups added
    // afterwards have none) and of the current group.
    QList<std::uint64_t> signatures;
    std::optional<std::uint64_t> currentSignature;
};

} // namespace zorv
