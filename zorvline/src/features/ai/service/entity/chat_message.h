#pragma once
// One message of an assistant conversation: what the providers read, the chat service
// stores and the screens show.
#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"

#include <QString>

#include <optional>

namespace zorv {

enum class ChatMessageRole { user, assistant, system };
enum class ChatMessageType {
    text, functionCall, functionResult, error, permissionRequest, groupCreated, specSummary, todoSummary,
    confirmRequest, file
};
enum class MessageProcessingStatus { none, queued, processing, completed, failed, interrupted, revoked, retrying, exhausted };

QString chatMessageRoleName(ChatMessageRole role);              // "user"
QString toString(ChatMessageRole role);                         // "ChatMessageRole.user"
std::optional<ChatMessageRole> chatMessageRoleFromName(const QString &name);
QString chatMessageTypeName(ChatMessageType type);              // "functionResult"
QString toString(ChatMessageType type);                         // "ChatMessageType.functionResult"
std::optional<ChatMessageType> chatMessageTypeFromName(const QString &name);
QString messageProcessingStatusName(MessageProcessingStatus status);
QString toString(MessageProcessingStatus status);               // "MessageProcessingStatus.none"
std::optional<MessageProcessingStatus> messageProcessingStatusFromName(const QString &name);

// The first `limit` UTF-16 units of a text, one fewer when the cut would split a surrogate pair.
QString chatTextPrefix(const QString &text, int limit);
// The text when it has at most `limit` units, else its prefix followed by "...".
QString chatTextCut(const QString &text, int limit);

// A stored record could not be read (a missing id, a value of the wrong kind).
class ChatRecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ChatMessage {
    QString id;
    ChatMessageRole role = ChatMessageRole::user;
    ChatMessageType type = ChatMessageType::text;
    QString content;
    std::optional<QString> functionName;
    std::optional<QString> functionArguments;
    std::optional<QString> functionResult;
    std::optional<Json> metadata;
    Moment createdAt = Moment::now();
    bool isStreaming = false;
    QString streamingContent;
    MessageProcessingStatus processingStatus = MessageProcessingStatus::none;
    std::optional<QString> processingError;
    std::optional<QString> relatedMessageId;
    bool isRead = false;
    int retryCount = 0;
    int maxRetryCount = 3;

    // "msg_<epoch ms>_<random>".
    static QString _generateId();

    static ChatMessage user(QString content);
    static ChatMessage functionResultMessage(QString functionName, QString result, std::optional<QString> errorMessage,
                                             QString id, bool isError);
    static ChatMessage confirmRequest(QString requestId, QString title, QString message, Json options,
                                      std::optional<QString> defaultOption, QString id);
    static ChatMessage permissionRequest(std::optional<Json> args, QString content, QString functionName,
                                         QString permissionPattern, std::optional<QString> permissionType,
                                         QString requestId, std::optional<QString> id = std::nullopt,
                                         std::optional<QString> suggestedPattern = std::nullopt);

    // Unset values keep the current ones, so processingError cannot be cleared this way.
    ChatMessage copyWith(std::optional<Json> metadata = std::nullopt,
                         std::optional<MessageProcessingStatus> processingStatus = std::nullopt,
                         std::optional<QString> processingError = std::nullopt,
                         std::optional<int> retryCount = std::nullopt,
                         std::optional<int> maxRetryCount = std::nullopt) const;

    Json toJson() const;
    // Throws ChatRecordError for a missing or non-text id and for values of the wrong kind.
    static ChatMessage fromJson(const Json &json);

    // The text a model sees: the streamed text while streaming, else the content.
    const QString &text() const { return isStreaming ? streamingContent : content; }
    // A metadata text value, or none.
    std::optional<QString> metadataText(const char *key) const {
        if (!metadata || !metadata->is_object() || !metadata->contains(key) || !(*metadata)[key].is_string())
            return std::nullopt;
        return (*metadata)[key].get<QString>();
    }
};

// The JSON form of a time in records of the chat: local time without a zone.
QString chatTimeText(const Moment &moment);

} // namespace zorv
