/*
 * Builds chat messages and carries them, with their tool calls and tool results, to and from JSON.
 * The factories set the role and type that fit each kind of message, and copyWith applies a set of
 * changes to a copy. Writing leaves out many values that are unset or at their default, while
 * reading also accepts alternative key names, lists given as JSON text and tool results folded
 * into the metadata. Names of roles and statuses come from tables indexed by the enum values.
 */
#include "zorvpilot/agent/entity/chat_message.h"

#include "persistence/entities/entity_map.h"
#include "zorvline_shared/outside_json.h"

#include <QHash>
#include <QStringList>

#include <array>

namespace zorv::pilot {
namespace {

// The position of a name is its enum value, in this table and the two below, so a new enumerator
// needs its name at the same place.
constexpr std::array<const char *, 4> kRoleNames = {"user", "assistant", "system", "tool"};
constexpr std::array<const char *, 11> kStatusNames = {"none",        "queued",  "processing", "retrying",
                                                       "completed",   "failed",  "interrupted", "revoked",
                                                       "pending",     "sendFailed", "confirmed"};
// Shorter than the message status table: "pending", "sendFailed" and "confirmed" are unknown here
// and are read as the first entry, "none".
constexpr std::array<const char *, 8> kAgentStatusNames = {"none",      "queued", "processing",  "retrying",
                                                           "completed", "failed", "interrupted", "revoked"};

// An unknown name gives the enumerator with value 0, which is user for roles and none for both
// kinds of status. No error is raised, so a caller can't tell "none" from a misspelt status.
template <typename Enum, std::size_t N>
Enum enumFromName(const std::array<const char *, N> &names, const QString &name) {
    for (std::size_t i = 0; i < N; ++i)
        if (name == QLatin1String(names[i]))
            return Enum(i);
    return Enum(0);
}

// The first present (not null) member among the keys, or nullptr.
const Json *firstPresent(const Json &map, std::initializer_list<const char *> keys) {
    // The order of the keys is their precedence; a key holding null is passed over in favour of
    // the next one.
    for (const char *key : keys)
        if (const Json *value = mapform::present(map, key))
            return value;
    return nullptr;
}

// The key serves only for the error text. Callers that accept several keys pass the main one, so a
// number under "uuid" is reported as a bad "id".
QString textOf(const Json *value, const char *record, const char *key) {
    if (!value->is_string())
        mapform::typeError(record, key, "a text");
    return value->get<QString>();
}

// Turns the parser's own exception into std::invalid_argument with the record's name in front, so
// callers of the readers need not know OutsideJsonError.
Json decodeJsonText(const QString &text, const char *record) {
    try {
        return parseOutsideJson(text);
    } catch (const OutsideJsonError &error) {
        throw std::invalid_argument(std::string(record) + ": not JSON: " + error.what());
    }
}

// A date-time of the JSON form: ISO-8601 text, integer milliseconds (local), else now.
Moment messageDateTime(const Json *value) {
    // An empty text skips this branch and ends as the current time, as do null, a fraction or a
    // boolean. A text that isn't empty always goes to Moment::parse.
    if (value && value->is_string() && !value->get_ref<const std::string &>().empty())
        return Moment::parse(value->get<QString>());
    if (value && value->is_number_integer())
        return mapform::localMilliseconds(value->get<std::int64_t>(), "ChatMessage", "createdAt");
    return Moment::now();
}

// Flags may come as booleans or as integers, where 0 is false and any other integer is true.
// Everything else is false, including the text "true".
bool flagOf(const Json &map, const char *key) {
    const Json *value = mapform::present(map, key);
    if (!value)
        return false;
    if (value->is_boolean())
        return value->get<bool>();
    if (value->is_number_integer())
        return value->get<std::int64_t>() != 0;
    return false;
}

// Accepts an array or a text holding the JSON of one. An empty text, and any value that is neither
// text nor array, gives an empty list; a text whose JSON is not an array of objects throws
// std::invalid_argument.
template <typename Record>
QList<Record> parseRecordList(const Json &value, const char *record) {
    QList<Record> out;
    const Json *list = &value;
    // Declared outside the branch because list may point to it until the loop at the end is done.
    Json decoded;
    if (value.is_string()) {
        if (value.get_ref<const std::string &>().empty())
            return out;
        decoded = decodeJsonText(value.get<QString>(), record);
        if (!decoded.is_array())
            throw std::invalid_argument(std::string(record) + ": the list text must hold an array of objects");
        // All elements are checked before the first is converted. Those of a direct array skip
        // this check and meet the requireObject call in Record::fromMap instead.
        for (const Json &element : decoded)
            if (!element.is_object())
                throw std::invalid_argument(std::string(record) + ": the list text must hold an array of objects");
        list = &decoded;
    } else if (!value.is_array()) {
        return out;
    }
    out.reserve(qsizetype(list->size()));
    for (const Json &element : *list)
        out.append(Record::fromMap(element));
    return out;
}

} // namespace

// at() checks the index, so a value outside the enum throws std::out_of_range instead of reading
// past the table.
QString messageRoleName(MessageRole role) { return QLatin1String(kRoleNames.at(std::size_t(role))); }
MessageRole messageRoleFromString(const QString &name) { return enumFromName<MessageRole>(kRoleNames, name); }
QString messageStatusName(MessageStatus status) { return QLatin1String(kStatusNames.at(std::size_t(status))); }
MessageStatus messageStatusFromString(const QString &name) {
    return enumFromName<MessageStatus>(kStatusNames, name);
}
QString agentMessageStatusName(AgentMessageStatus status) {
    return QLatin1String(kAgentStatusNames.at(std::size_t(status)));
}
AgentMessageStatus agentMessageStatusFromString(const QString &name) {
    return enumFromName<AgentMessageStatus>(kAgentStatusNames, name);
}
QString toString(MessageRole role) { return QStringLiteral("MessageRole.") + messageRoleName(role); }
QString toString(MessageStatus status) { return QStringLiteral("MessageStatus.") + messageStatusName(status); }
QString toString(AgentMessageStatus status) {
    return QStringLiteral("AgentMessageStatus.") + agentMessageStatusName(status);
}

// ---------------------------------------------------------------------------

Json ToolCall::toMap() const {
    Json map = Json::object();
    map["id"] = id;
    map["name"] = name;
    // Arguments that aren't an object are written as an empty object, so a reader finds an object
    // under this key in every case.
    map["arguments"] = arguments.is_object() ? arguments : Json::object();
    return map;
}

ToolCall ToolCall::fromMap(const Json &map) {
    mapform::requireObject(map, "ToolCall");
    ToolCall call;
    call.id = mapform::textOr(map, "ToolCall", "id", QString());
    call.name = mapform::textOr(map, "ToolCall", "name", QString());
    // Arguments may be an object or the JSON text of one: the text {"path":"a"} is decoded to an
    // object with the member path. A text holding other JSON, such as [1], is refused, while a
    // direct array or number is ignored and leaves the default.
    if (const Json *arguments = mapform::present(map, "arguments")) {
        if (arguments->is_object()) {
            call.arguments = *arguments;
        } else if (arguments->is_string()) {
            Json decoded = decodeJsonText(arguments->get<QString>(), "ToolCall");
            if (!decoded.is_object())
                mapform::typeError("ToolCall", "arguments", "an object or the JSON text of one");
            call.arguments = std::move(decoded);
        }
    }
    return call;
}

QList<ToolCall> ToolCall::parseList(const Json &value) { return parseRecordList<ToolCall>(value, "ToolCall"); }

// Arguments are left out, so two calls that differ only in them share a hash.
std::size_t ToolCall::hash() const { return qHashMulti(0, id, name); }

Json ToolResult::toMap() const {
    Json map = Json::object();
    map["toolCallId"] = toolCallId;
    map["content"] = content;
    // Written only when true; on reading, a missing key leaves the member's default.
    if (isError)
        map["isError"] = true;
    if (name)
        map["name"] = *name;
    return map;
}

ToolResult ToolResult::fromMap(const Json &map) {
    mapform::requireObject(map, "ToolResult");
    ToolResult result;
    result.toolCallId = mapform::textOr(map, "ToolResult", "toolCallId", QString());
    result.content = mapform::textOr(map, "ToolResult", "content", QString());
    // Stricter than the flags of a message: an integer 1 is refused here, not taken as true.
    if (const Json *isError = mapform::present(map, "isError")) {
        if (!isError->is_boolean())
            mapform::typeError("ToolResult", "isError", "a boolean");
        result.isError = isError->get<bool>();
    }
    result.name = mapform::optionalText(map, "ToolResult", "name");
    return result;
}

QList<ToolResult> ToolResult::parseList(const Json &value) {
    return parseRecordList<ToolResult>(value, "ToolResult");
}

// ---------------------------------------------------------------------------

ChatMessage ChatMessage::user(QString content, QString employeeId, QString id, std::optional<Moment> createdAt) {
    ChatMessage message;
    message.id = std::move(id);
    message.employeeId = std::move(employeeId);
    message.role = MessageRole::user;
    message.content = std::move(content);
    message.createdAt = createdAt.value_or(Moment::now());
    return message;
}

ChatMessage ChatMessage::system(QString content, QString employeeId, QString id, std::optional<Moment> createdAt) {
    ChatMessage message = user(std::move(content), std::move(employeeId), std::move(id), createdAt);
    message.role = MessageRole::system;
    return message;
}

ChatMessage ChatMessage::assistant(QString content, QString employeeId, QString id, std::optional<Moment> createdAt,
                                   std::optional<Json> metadata, std::optional<QString> thinking,
                                   std::optional<QList<ToolCall>> toolCalls) {
    ChatMessage message = user(std::move(content), std::move(employeeId), std::move(id), createdAt);
    message.role = MessageRole::assistant;
    // The type depends on whether there are calls: an empty list still gives "text". This has to
    // come before toolCalls is moved into the message below.
    message.type = toolCalls && !toolCalls->isEmpty() ? QStringLiteral("functionCall") : QStringLiteral("text");
    message.metadata = std::move(metadata);
    message.thinking = std::move(thinking);
    message.toolCalls = std::move(toolCalls);
    return message;
}

ChatMessage ChatMessage::toolResultGroup(QString employeeId, QString id, QList<ToolResult> results,
                                         std::optional<Moment> createdAt, std::optional<QString> deviceId) {
    // The contents are gathered before results is moved into the message. Results with "a" and "b"
    // give the content "a\nb", so the message has a plain text as well as the separate results.
    QStringList contents;
    for (const ToolResult &result : results)
        contents.append(result.content);
    ChatMessage message = user(contents.join(u'\n'), std::move(employeeId), std::move(id), createdAt);
    message.role = MessageRole::tool;
    message.type = QStringLiteral("functionResult");
    message.toolResults = std::move(results);
    message.deviceId = std::move(deviceId);
    return message;
}

ChatMessage ChatMessage::file(QString id, QString employeeId, QString deviceId, MessageRole role, QString fileId,
                              QString fileName, std::int64_t fileSize, QString fileHash, QString filePath,
                              std::optional<QString> fromDeviceId, std::optional<QString> mimeType) {
    ChatMessage message;
    message.id = std::move(id);
    message.employeeId = std::move(employeeId);
    message.role = role;
    message.type = QStringLiteral("file");
    // The file name doubles as the message text; the details of the file are kept in the metadata.
    message.content = fileName;
    message.deviceId = std::move(deviceId);
    Json metadata = Json::object();
    metadata["fileId"] = fileId;
    metadata["fileName"] = fileName;
    metadata["fileSize"] = fileSize;
    metadata["fileHash"] = fileHash;
    metadata["filePath"] = filePath;
    // An empty sender device counts as none and leaves no key, whereas an empty MIME type that is
    // set is still written.
    if (fromDeviceId && !fromDeviceId->isEmpty())
        metadata["fromDeviceId"] = *fromDeviceId;
    if (mimeType)
        metadata["mimeType"] = *mimeType;
    message.metadata = std::move(metadata);
    return message;
}

// A field that is unset in the changes keeps its old value, so an optional field can't be emptied
// this way. Tool calls are the exception, through clearToolCalls.
ChatMessage ChatMessage::copyWith(const ChatMessageChanges &changes) const {
    ChatMessage copy = *this;
    if (changes.type)
        copy.type = *changes.type;
    if (changes.content)
        copy.content = changes.content;
    if (changes.updatedAt)
        copy.updatedAt = changes.updatedAt;
    if (changes.toolCalls)
        copy.toolCalls = changes.toolCalls;
    // Comes after the assignment above, so clearing wins when both are given.
    if (changes.clearToolCalls)
        copy.toolCalls.reset();
    if (changes.toolResults)
        copy.toolResults = changes.toolResults;
    if (changes.status)
        copy.status = *changes.status;
    if (changes.processingError)
        copy.processingError = changes.processingError;
    if (changes.seq)
        copy.seq = *changes.seq;
    if (changes.inputTokens)
        copy.inputTokens = changes.inputTokens;
    if (changes.outputTokens)
        copy.outputTokens = changes.outputTokens;
    if (changes.metadata)
        copy.metadata = changes.metadata;
    return copy;
}

// A tool message that carries only the single toolResult text is not a group.
bool ChatMessage::isToolResultGroup() const {
    return role == MessageRole::tool && toolResults && !toolResults->isEmpty();
}

// Only tool messages can be errors here: a user message with a processingError gives false. For a
// tool message either the boolean metadata flag or a processingError that isn't empty is enough;
// the isError flags inside toolResults aren't looked at.
bool ChatMessage::isError() const {
    if (role != MessageRole::tool)
        return false;
    if (metadata && metadata->is_object()) {
        const auto it = metadata->find("isError");
        if (it != metadata->end() && it->is_boolean() && it->get<bool>())
            return true;
    }
    return processingError && !processingError->isEmpty();
}

// Keys are written only where they say more than the default, which keeps the map small. The main
// names are used throughout, never the alternatives that fromJson accepts.
Json ChatMessage::toJson() const {
    Json map = Json::object();
    map["id"] = id;
    map["employeeId"] = employeeId;
    map["role"] = messageRoleName(role);
    map["type"] = type;
    if (content)
        map["content"] = *content;
    // Instants travel between devices: UTC with its "Z".
    map["createdAt"] = createdAt.toRecordString();
    if (updatedAt)
        map["updatedAt"] = updatedAt->toRecordString();
    if (toolCallId)
        map["toolCallId"] = *toolCallId;
    if (toolName)
        map["toolName"] = *toolName;
    if (toolArguments)
        map["toolArguments"] = *toolArguments;
    if (toolResult)
        map["toolResult"] = *toolResult;
    // An empty list is left out just like an unset one, so after a round trip the two can't be
    // told apart: both come back unset.
    if (toolCalls && !toolCalls->isEmpty()) {
        Json list = Json::array();
        for (const ToolCall &call : *toolCalls)
            list.push_back(call.toMap());
        map["toolCalls"] = std::move(list);
    }
    if (toolResults && !toolResults->isEmpty()) {
        Json list = Json::array();
        for (const ToolResult &result : *toolResults)
            list.push_back(result.toMap());
        map["toolResults"] = std::move(list);
    }
    if (status != MessageStatus::none)
        map["status"] = messageStatusName(status);
    if (processingError)
        map["processingError"] = *processingError;
    // Only positive sequence numbers are written; a missing one is read back as 0.
    if (seq > 0)
        map["seq"] = seq;
    if (deleted)
        map["deleted"] = true;
    if (isRead)
        map["isRead"] = true;
    if (inputTokens)
        map["inputTokens"] = *inputTokens;
    if (outputTokens)
        map["outputTokens"] = *outputTokens;
    if (deviceId)
        map["deviceId"] = *deviceId;
    // Metadata that is empty or not an object is dropped, matching fromJson, which keeps only an
    // object with members.
    if (metadata && metadata->is_object() && !metadata->empty())
        map["metadata"] = *metadata;
    if (thinking && !thinking->isEmpty())
        map["thinking"] = *thinking;
    return map;
}

// Reads the form toJson writes and maps with alternative key names. Text fields of the wrong type
// are refused, while unknown role and status names fall back to the first enumerator.
ChatMessage ChatMessage::fromJson(const Json &map) {
    constexpr const char *kRecord = "ChatMessage";
    mapform::requireObject(map, kRecord);
    ChatMessage message;
    // "id" wins over "uuid" and "uuid" over "messageId"; with none of them the id keeps its
    // default.
    if (const Json *value = firstPresent(map, {"id", "uuid", "messageId"}))
        message.id = textOf(value, kRecord, "id");
    if (const Json *value = firstPresent(map, {"employeeId", "session_id"}))
        message.employeeId = textOf(value, kRecord, "employeeId");
    message.createdAt = messageDateTime(firstPresent(map, {"createdAt", "createTime"}));
    // Without either key this becomes the current time, so a message read from JSON has updatedAt
    // set even if toJson had left it out.
    message.updatedAt = messageDateTime(firstPresent(map, {"updatedAt", "updateTime"}));
    if (const Json *value = mapform::present(map, "role"))
        message.role = messageRoleFromString(textOf(value, kRecord, "role"));
    if (const Json *value = firstPresent(map, {"status", "processingStatus"}))
        message.status = messageStatusFromString(textOf(value, kRecord, "status"));
    message.deleted = flagOf(map, "deleted");
    message.isRead = flagOf(map, "isRead");

    // A copy, since the folded tool results may be removed from it and the source map is const.
    std::optional<Json> metadata;
    if (const Json *value = mapform::present(map, "metadata"); value && value->is_object())
        metadata = *value;
    // Tool results at the top level win over those folded into the metadata. In both cases the
    // metadata loses its "toolResults" member, so the results are held in one place only.
    if (const Json *results = mapform::present(map, "toolResults")) {
        message.toolResults = ToolResult::parseList(*results);
        if (metadata)
            metadata->erase("toolResults");
    } else if (const Json *folded = metadata ? mapform::present(*metadata, "toolResults") : nullptr) {
        message.toolResults = ToolResult::parseList(*folded);
        metadata->erase("toolResults");
    }
    // Metadata that held nothing but tool results is empty by now and stays unset:
    // {"toolResults":[...]} fills toolResults and leaves no metadata.
    if (metadata && !metadata->empty())
        message.metadata = std::move(metadata);

    if (const Json *calls = mapform::present(map, "toolCalls"))
        message.toolCalls = ToolCall::parseList(*calls);
    message.type = mapform::textOr(map, kRecord, "type", QStringLiteral("text"));
    message.content = mapform::optionalText(map, kRecord, "content");
    message.toolCallId = mapform::optionalText(map, kRecord, "toolCallId");
    message.toolName = mapform::optionalText(map, kRecord, "toolName");
    message.toolResult = mapform::optionalText(map, kRecord, "toolResult");
    message.processingError = mapform::optionalText(map, kRecord, "processingError");
    message.deviceId = mapform::optionalText(map, kRecord, "deviceId");
    message.thinking = mapform::optionalText(map, kRecord, "thinking");
    // Unlike the arguments of a ToolCall, these must already be an object; a JSON text is refused.
    if (const Json *arguments = mapform::present(map, "toolArguments")) {
        if (!arguments->is_object())
            mapform::typeError(kRecord, "toolArguments", "an object");
        message.toolArguments = *arguments;
    }
    message.seq = mapform::integerOr(map, kRecord, "seq", 0);
    message.inputTokens = mapform::optionalInteger(map, kRecord, "inputTokens");
    message.outputTokens = mapform::optionalInteger(map, kRecord, "outputTokens");
    return message;
}

// A short form for logs: content over 20 UTF-16 units is cut, so 25 letters show as the first 20
// and "...". Unset content shows as null.
QString ChatMessage::toString() const {
    QString shown = QStringLiteral("null");
    if (content) {
        shown = *content;
        if (shown.size() > 20)
            shown = shown.left(20) + QStringLiteral("...");
    }
    return QStringLiteral("ChatMessage(id: ") + id + QStringLiteral(", role: ") + messageRoleName(role) +
           QStringLiteral(", status: ") + messageStatusName(status) + QStringLiteral(", content: ") + shown + u')';
}

// Only id and seq count, so copies of a message that differ in content or status share a hash,
// while a changed seq gives different input to it.
std::size_t ChatMessage::hash() const { return qHashMulti(0, id, seq); }

} // namespace zorv::pilot
