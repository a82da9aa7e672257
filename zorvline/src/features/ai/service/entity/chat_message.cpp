/*
 * Builds chat messages of several kinds, copies them with changes, and converts them to and from
 * JSON. The static makers fill a fresh message and put details that have no field of their own
 * into a metadata map. toJson writes enums by name through tables that fromJson searches in
 * reverse; unknown names fall back to defaults, but values of the wrong kind throw
 * ChatRecordError. Two text helpers, also used for the prompt's previews, shorten text without
 * splitting a character's surrogate pair.
 */
#include "features/ai/service/entity/chat_message.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <array>

namespace zorv {

namespace {

// The three tables are indexed by enum value and searched by name, with the found index cast back
// to the enum. Their order must therefore match the enumerators, and a changed name no longer
// matches stored messages.
constexpr std::array<const char *, 3> kChatRoleNames{"user", "assistant", "system"};
constexpr std::array<const char *, 10> kChatTypeNames{"text", "functionCall", "functionResult", "error",
                                                      "permissionRequest", "groupCreated", "specSummary",
                                                      "todoSummary", "confirmRequest", "file"};
constexpr std::array<const char *, 9> kChatStatusNames{"none", "queued", "processing", "completed", "failed",
                                                       "interrupted", "revoked", "retrying", "exhausted"};

// An empty or unknown name gives no value; fromJson relies on this to apply its defaults. The
// comparison is case-sensitive.
template <typename E, std::size_t N>
std::optional<E> chatEnumFromName(const std::array<const char *, N> &names, const QString &name) {
    for (std::size_t i = 0; i < N; ++i)
        if (name == QLatin1String(names[i]))
            return E(i);
    return std::nullopt;
}

// A present, non-null value of the key, or none; a value that is no text throws.
std::optional<QString> chatOptionalText(const Json &json, const char *key) {
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw ChatRecordError(std::string("\"") + key + "\" is not a text");
    return it->get<QString>();
}

// Nothing is converted: 1 or "true" throws, and only a missing or null key gives the fallback.
bool chatBool(const Json &json, const char *key, bool fallback) {
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return fallback;
    if (!it->is_boolean())
        throw ChatRecordError(std::string("\"") + key + "\" is not a boolean");
    return it->get<bool>();
}

// A number with a fraction part, even 3.0, is not an integer here and throws.
int chatInt(const Json &json, const char *key, int fallback) {
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return fallback;
    if (!it->is_number_integer() && !it->is_number_unsigned())
        throw ChatRecordError(std::string("\"") + key + "\" is not an integer");
    return it->get<int>();
}

// Absent becomes null, so an empty text and no text stay distinct when stored.
Json chatOptionalJson(const std::optional<QString> &text) { return text ? Json(*text) : Json(); }

} // namespace

QString chatMessageRoleName(ChatMessageRole role) { return QLatin1String(kChatRoleNames[std::size_t(role)]); }
QString toString(ChatMessageRole role) { return QStringLiteral("ChatMessageRole.") + chatMessageRoleName(role); }
std::optional<ChatMessageRole> chatMessageRoleFromName(const QString &name) {
    return chatEnumFromName<ChatMessageRole>(kChatRoleNames, name);
}
QString chatMessageTypeName(ChatMessageType type) { return QLatin1String(kChatTypeNames[std::size_t(type)]); }
QString toString(ChatMessageType type) { return QStringLiteral("ChatMessageType.") + chatMessageTypeName(type); }
std::optional<ChatMessageType> chatMessageTypeFromName(const QString &name) {
    return chatEnumFromName<ChatMessageType>(kChatTypeNames, name);
}
QString messageProcessingStatusName(MessageProcessingStatus status) {
    return QLatin1String(kChatStatusNames[std::size_t(status)]);
}
QString toString(MessageProcessingStatus status) {
    return QStringLiteral("MessageProcessingStatus.") + messageProcessingStatusName(status);
}
std::optional<MessageProcessingStatus> messageProcessingStatusFromName(const QString &name) {
    return chatEnumFromName<MessageProcessingStatus>(kChatStatusNames, name);
}

// The limit counts UTF-16 units, not visible characters.
QString chatTextPrefix(const QString &text, int limit) {
    if (text.size() <= limit)
        return text;
    int end = limit;
    // If the cut would fall between the halves of a surrogate pair, the whole pair is dropped.
    // With "a", an emoji and "b" (4 units) and a limit of 2, the result is just "a". The test for
    // end above 0 keeps a limit of 0 from reading before the start, and at(end) exists because the
    // text is longer than the limit.
    if (end > 0 && text.at(end - 1).isHighSurrogate() && text.at(end).isLowSurrogate())
        --end;
    return text.left(end);
}

// The dots come on top of the limit: a text of 201 units cut at 200 gives up to 203, and one of
// exactly 200 stays whole.
QString chatTextCut(const QString &text, int limit) {
    if (text.size() <= limit)
        return text;
    return chatTextPrefix(text, limit) + QStringLiteral("...");
}

QString chatTimeText(const Moment &moment) { return moment.toLocal().toIso8601String(); }

// Joins the current milliseconds with a random number below 2147483647, so messages made in the
// same millisecond are very unlikely to share an id.
QString ChatMessage::_generateId() {
    return QStringLiteral("msg_") + QString::number(QDateTime::currentMSecsSinceEpoch()) + u'_' +
           QString::number(QRandomGenerator::global()->bounded(2147483647u));
}

ChatMessage ChatMessage::user(QString content) {
    ChatMessage m;
    m.id = _generateId();
    m.role = ChatMessageRole::user;
    m.type = ChatMessageType::text;
    m.content = std::move(content);
    return m;
}

// The result is given the user role, and the id comes from the caller rather than being generated.
// Whether it failed is stored as "isError" every time, while "errorMessage" exists only when one
// was passed.
ChatMessage ChatMessage::functionResultMessage(QString functionName, QString result,
                                               std::optional<QString> errorMessage, QString id, bool isError) {
    ChatMessage m;
    m.id = std::move(id);
    m.role = ChatMessageRole::user;
    m.type = ChatMessageType::functionResult;
    // Must run before the next line, which moves functionName away and leaves nothing dependable
    // to read.
    m.content = (isError ? QStringLiteral("Function error: ") : QStringLiteral("Function result: ")) + functionName;
    m.functionName = std::move(functionName);
    m.functionResult = std::move(result);
    Json meta = Json::object();
    meta["isError"] = isError;
    if (errorMessage)
        meta["errorMessage"] = *errorMessage;
    m.metadata = std::move(meta);
    return m;
}

ChatMessage ChatMessage::confirmRequest(QString requestId, QString title, QString message, Json options,
                                        std::optional<QString> defaultOption, QString id) {
    ChatMessage m;
    m.id = std::move(id);
    m.role = ChatMessageRole::assistant;
    m.type = ChatMessageType::confirmRequest;
    // The title serves twice, as the visible content here and as "confirmTitle" in the metadata.
    m.content = title;
    Json meta = Json::object();
    meta["requestId"] = requestId;
    meta["confirmTitle"] = title;
    meta["confirmMessage"] = message;
    meta["confirmOptions"] = std::move(options);
    // Without a default the key is left out, not set to null, so its presence alone tells that
    // there is one.
    if (defaultOption)
        meta["confirmDefaultOption"] = *defaultOption;
    m.metadata = std::move(meta);
    return m;
}

// Optional details get a metadata key only when passed, and a missing id is replaced by a
// generated one. The function's name goes into the metadata; the message's own functionName field
// is not set, unlike in functionResultMessage.
ChatMessage ChatMessage::permissionRequest(std::optional<Json> args, QString content, QString functionName,
                                           QString permissionPattern, std::optional<QString> permissionType,
                                           QString requestId, std::optional<QString> id,
                                           std::optional<QString> suggestedPattern) {
    ChatMessage m;
    m.id = id ? *id : _generateId();
    m.role = ChatMessageRole::assistant;
    m.type = ChatMessageType::permissionRequest;
    m.content = std::move(content);
    Json meta = Json::object();
    meta["requestId"] = requestId;
    meta["functionName"] = functionName;
    meta["permissionPattern"] = permissionPattern;
    if (permissionType)
        meta["permissionType"] = *permissionType;
    // Tests whether arguments were passed, not what they hold, so a passed JSON null is still
    // written as "args": null.
    if (args)
        meta["args"] = *args;
    if (suggestedPattern)
        meta["suggestedPattern"] = *suggestedPattern;
    m.metadata = std::move(meta);
    return m;
}

// An absent argument keeps the current value, so this can replace an error or metadata but never
// remove them. The id and creation time stay those of the source message.
ChatMessage ChatMessage::copyWith(std::optional<Json> newMetadata, std::optional<MessageProcessingStatus> status,
                                  std::optional<QString> error, std::optional<int> retries,
                                  std::optional<int> maxRetries) const {
    ChatMessage m = *this;
    // A JSON null counts as not passed and keeps the old metadata. Pass a map, as fromJson refuses
    // any other kind when the message is loaded again.
    if (newMetadata && !newMetadata->is_null())
        m.metadata = std::move(*newMetadata);
    if (status)
        m.processingStatus = *status;
    if (error)
        m.processingError = std::move(*error);
    if (retries)
        m.retryCount = *retries;
    if (maxRetries)
        m.maxRetryCount = *maxRetries;
    return m;
}

// Every key is written each time, with null for absent optional fields, which fromJson reads as
// absent.
Json ChatMessage::toJson() const {
    Json j = Json::object();
    j["id"] = id;
    j["role"] = chatMessageRoleName(role);
    j["type"] = chatMessageTypeName(type);
    j["content"] = content;
    j["functionName"] = chatOptionalJson(functionName);
    j["functionArguments"] = chatOptionalJson(functionArguments);
    j["functionResult"] = chatOptionalJson(functionResult);
    j["metadata"] = metadata ? *metadata : Json();
    j["createdAt"] = chatTimeText(createdAt);
    j["isStreaming"] = isStreaming;
    j["streamingContent"] = streamingContent;
    j["processingStatus"] = messageProcessingStatusName(processingStatus);
    j["processingError"] = chatOptionalJson(processingError);
    j["relatedMessageId"] = chatOptionalJson(relatedMessageId);
    j["isRead"] = isRead;
    j["retryCount"] = retryCount;
    j["maxRetryCount"] = maxRetryCount;
    return j;
}

ChatMessage ChatMessage::fromJson(const Json &json) {
    if (!json.is_object())
        throw ChatRecordError("a message is not an object");
    const auto idIt = json.find("id");
    // The id is the one key without a default: missing, null or of another kind, it fails the
    // whole message. An empty text passes.
    if (idIt == json.end() || !idIt->is_string())
        throw ChatRecordError("\"id\" is not a text");
    ChatMessage m;
    m.id = idIt->get<QString>();
    // Missing names become an empty text, which matches no table entry, so a message without a
    // "role" loads as user, without a "type" as text, and without a "processingStatus" as none. A
    // value that is no text still throws.
    const auto named = [&](const char *key) { return chatOptionalText(json, key).value_or(QString()); };
    m.role = chatMessageRoleFromName(named("role")).value_or(ChatMessageRole::user);
    m.type = chatMessageTypeFromName(named("type")).value_or(ChatMessageType::text);
    m.processingStatus = messageProcessingStatusFromName(named("processingStatus")).value_or(MessageProcessingStatus::none);
    m.content = named("content");
    m.streamingContent = named("streamingContent");
    m.isStreaming = chatBool(json, "isStreaming", false);
    m.isRead = chatBool(json, "isRead", false);
    m.retryCount = chatInt(json, "retryCount", 0);
    // Falls back to 3 for messages stored without a limit; a stored 0 is kept.
    m.maxRetryCount = chatInt(json, "maxRetryCount", 3);
    // Without a stored time the message keeps the createdAt it was constructed with.
    if (const std::optional<QString> created = chatOptionalText(json, "createdAt"))
        m.createdAt = Moment::parse(*created).toLocal();
    m.functionName = chatOptionalText(json, "functionName");
    m.functionArguments = chatOptionalText(json, "functionArguments");
    m.functionResult = chatOptionalText(json, "functionResult");
    m.processingError = chatOptionalText(json, "processingError");
    m.relatedMessageId = chatOptionalText(json, "relatedMessageId");
    const auto metaIt = json.find("metadata");
    // Null is what toJson writes for a message without metadata, so it is accepted and leaves the
    // field as it was.
    if (metaIt != json.end() && !metaIt->is_null()) {
        if (!metaIt->is_object())
            throw ChatRecordError("\"metadata\" is not a map");
        m.metadata = *metaIt;
    }
    return m;
}

} // namespace zorv
