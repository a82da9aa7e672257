#pragma once
// A conversation message as the App, the agent proxies and the notification hub see it.
#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"
#include "zorvpilot/agent/entity/chat_message.h"

#include <QList>
#include <QString>

#include <optional>

namespace zorv::pilot {

struct AgentMessage {
    QString id;
    QString role = QStringLiteral("user"); // "user", "assistant", "system" or "tool"
    QString type = QStringLiteral("text");
    std::optional<QString> content;
    Moment createdAt = Moment::now();
    std::optional<QString> toolCallId;
    std::optional<QString> toolName;
    std::optional<Json> toolArguments;
    std::optional<QString> toolResult;
    std::optional<QList<ToolCall>> toolCalls;
    std::optional<Json> metadata;
    std::optional<QString> status; // a message status name

    // "id", "role", "type", then the others when set ("createdAt" always).
    Json toMap() const;
    // "id" is required; a top-level "toolResults" goes into the metadata unless it holds
    // one already; an empty metadata reads as none.
    static AgentMessage fromMap(const Json &map);

    struct Changes {
        std::optional<QString> toolResult; // none keeps the old one
        std::optional<QString> status;
        std::optional<Json> metadata;
    };
    // status and metadata become the given values; toolResult only when given.
    AgentMessage copyWith(const Changes &changes) const;

    // "AgentMessage(id: …, role: …, type: …, content: <first 20 characters>)".
    QString toString() const;
};

} // namespace zorv::pilot
