#pragma once
// A stored message of an AI employee's conversation, with its own tool records. Not the
// LLM client's message types and not the App's assistant message of the same name.
// Map and JSON readers throw std::invalid_argument for a value of the wrong type or a
// text that is not JSON, and MomentFormatError for a date text that is not ISO-8601.
#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"

#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace zorv::pilot {

enum class MessageRole { user, assistant, system, tool };
enum class MessageStatus { none, queued, processing, retrying, completed, failed, interrupted, revoked, pending,
                           sendFailed, confirmed };
enum class AgentMessageStatus { none, queued, processing, retrying, completed, failed, interrupted, revoked };

// Names as written ("user", "sendFailed"); readers fall back to user / none.
QString messageRoleName(MessageRole role);
MessageRole messageRoleFromString(const QString &name);
QString messageStatusName(MessageStatus status);
MessageStatus messageStatusFromString(const QString &name);
QString agentMessageStatusName(AgentMessageStatus status);
AgentMessageStatus agentMessageStatusFromString(const QString &name);
// Text forms for log lines: "MessageRole.user", "MessageStatus.none", "AgentMessageStatus.none".
QString toString(MessageRole role);
QString toString(MessageStatus status);
QString toString(AgentMessageStatus status);

struct ToolCall {
    QString id;
    QString name;
    Json arguments = Json::object();

    // {"id", "name", "arguments"}.
    Json toMap() const;
    // "arguments": an object as is, a JSON text decoded (it must hold an object), else {}.
    static ToolCall fromMap(const Json &map);
    // None or "" or another kind gives []; a text must decode to an array of objects.
    static QList<ToolCall> parseList(const Json &value);

    // Equal when id and name are.
    friend bool operator==(const ToolCall &a, const ToolCall &b) { return a.id == b.id && a.name == b.name; }
    std::size_t hash() const;
};

struct ToolResult {
    QString toolCallId;
    QString content;
    bool isError = false;
    std::optional<QString> name;

    // "toolCallId", "content", then "isError": true only for an error, "name" only when present.
    Json toMap() const;
    static ToolResult fromMap(const Json &map);
    static QList<ToolResult> parseList(const Json &value);

    friend bool operator==(const ToolResult &, const ToolResult &) = default;
};

// The fields copyWith may replace; an unset member keeps the message's value.
struct ChatMessageChanges {
    std::optional<QString> type;
    std::optional<QString> content;
    std::optional<Moment> updatedAt;
    std::optional<QList<ToolCall>> toolCalls;
    std::optional<QList<ToolResult>> toolResults;
    std::optional<MessageStatus> status;
    std::optional<QString> processingError;
    std::optional<std::int64_t> seq;
    std::optional<std::int64_t> inputTokens;
    std::optional<std::int64_t> outputTokens;
    std::optional<Json> metadata;
    bool clearToolCalls = false;
};

class ChatMessage {
public:
    QString id;
    QString employeeId;
    MessageRole role = MessageRole::user;
    QString type = QStringLiteral("text"); // "text", "functionCall", "functionResult", "file"
    std::optional<QString> content;
    std::optional<QString> thinking;
    Moment createdAt = Moment::now();
    std::optional<Moment> updatedAt;
    std::optional<QString> toolCallId;
    std::optional<QString> toolName;
    std::optional<Json> toolArguments; // an object
    std::optional<QString> toolResult;
    std::optional<QList<ToolCall>> toolCalls;
    std::optional<QList<ToolResult>> toolResults;
    MessageStatus status = MessageStatus::none;
    std::optional<QString> processingError;
    std::int64_t seq = 0;
    bool deleted = false;
    bool isRead = false;
    std::optional<std::int64_t> inputTokens;
    std::optional<std::int64_t> outputTokens;
    std::optional<QString> deviceId;
    std::optional<Json> metadata; // an object

    static ChatMessage user(QString content, QString employeeId, QString id,
                            std::optional<Moment> createdAt = std::nullopt);
    static ChatMessage system(QString content, QString employeeId, QString id,
                              std::optional<Moment> createdAt = std::nullopt);
    static ChatMessage assistant(QString content, QString employeeId, QString id,
                                 std::optional<Moment> createdAt = std::nullopt,
                                 std::optional<Json> metadata = std::nullopt,
                                 std::optional<QString> thinking = std::nullopt,
                                 std::optional<QList<ToolCall>> toolCalls = std::nullopt);
    static ChatMessage toolResultGroup(QString employeeId, QString id, QList<ToolResult> results,
                                       std::optional<Moment> createdAt = std::nullopt,
                                       std::optional<QString> deviceId = std::nullopt);
    static ChatMessage file(QString id, QString employeeId, QString deviceId, MessageRole role, QString fileId,
                            QString fileName, std::int64_t fileSize, QString fileHash, QString filePath,
                            std::optional<QString> fromDeviceId = std::nullopt,
                            std::optional<QString> mimeType = std::nullopt);

    ChatMessage copyWith(const ChatMessageChanges &changes) const;

    bool isToolResultGroup() const;
    bool isError() const;

    // Keys written only when their value is present (see the reader for the fallbacks).
    Json toJson() const;
    static ChatMessage fromJson(const Json &map);

    // "ChatMessage(id: …, role: user, status: none, content: …)", content cut to 20 characters.
    QString toString() const;

    // Equal when id and seq are.
    friend bool operator==(const ChatMessage &a, const ChatMessage &b) { return a.id == b.id && a.seq == b.seq; }
    std::size_t hash() const;
};

} // namespace zorv::pilot
