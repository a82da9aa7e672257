#pragma once
// One tool call of an AI-employee conversation with its result, once it has come, and
// what the views show about it.
#include "features/ai/service/entity/chat_message.h"
#include "features/ai/service/entity/permission_request.h"

#include <QString>

#include <optional>

namespace zorv {

class ToolCallEntry {
public:
    ToolCallEntry(ChatMessage callMessage, std::optional<ChatMessage> resultMessage = std::nullopt,
                  PermissionStatus permissionStatus = PermissionStatus::none);

    const ChatMessage &callMessage() const { return _callMessage; }
    const std::optional<ChatMessage> &resultMessage() const { return _resultMessage; }
    PermissionStatus permissionStatus() const { return _permissionStatus; }
    // The call message's "toolCallId", or none.
    std::optional<QString> toolCallId() const { return _callMessage.metadataText("toolCallId"); }

    // No result yet, or the call is still processing.
    bool isPending() const;
    bool isSuccess() const;
    QString displayName() const;
    std::optional<QString> errorMessage() const;
    QString resultSummary() const;

    // The Chinese name of a tool; a name the table lacks comes back unchanged.
    static QString displayNameOf(const QString &functionName);
    // "<prefix>：<title>" from a "title" or "name" member (cut at 20), or none.
    static std::optional<QString> extractTitle(const QString &text, const std::optional<QString> &prefix);
    // "找到<n><item word>" from a count member or a JSON array's objects, or none.
    static std::optional<QString> extractCount(const QString &text, const QString &itemWord = QStringLiteral("项"));
    // The first non-blank line of a shell command's output (colour codes removed, cut at 30).
    static QString commandOutputSummary(const QString &output);

private:
    QString successSummary() const;

    ChatMessage _callMessage;
    std::optional<ChatMessage> _resultMessage;
    PermissionStatus _permissionStatus;
};

} // namespace zorv
