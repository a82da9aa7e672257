/*
 * Converts chat sessions and messages between their structs and JSON row maps keyed by column
 * name. fromMap reads through the small readers in map_fields, which take a missing key and a null
 * alike and throw RecordTypeError for a value of another type. toMap goes the other way and writes
 * every field, except that an unset id is left out.
 */
#include "zorvline_local/ai_chat_rows.h"

#include "zorvline_client/record_fields.h"

namespace zorv {
namespace map_fields {

namespace {
// The pointer leads into the caller's map, so it is valid only while that map lives unchanged.
// Null stands for both a missing key and a JSON null.
const Json *entryOf(const Json &map, const char *key) {
    if (!map.is_object())
        throw RecordTypeError("a row map must be a JSON object");
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return nullptr;
    return &*it;
}
} // namespace

// Nothing is converted: 3 is accepted, while 3.0, "3" and true throw.
std::optional<std::int64_t> optInt(const Json &map, const char *key) {
    const Json *v = entryOf(map, key);
    if (!v)
        return std::nullopt;
    if (!v->is_number_integer())
        throw RecordTypeError(std::string("\"") + key + "\" must be an integer");
    return v->get<std::int64_t>();
}

std::optional<QString> optText(const Json &map, const char *key) {
    const Json *v = entryOf(map, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        throw RecordTypeError(std::string("\"") + key + "\" must be a text");
    return v->get<QString>();
}

// A missing key or a null throws here just like a wrong type, but an empty text passes.
QString requiredText(const Json &map, const char *key) {
    const Json *v = entryOf(map, key);
    if (!v || !v->is_string())
        throw RecordTypeError(std::string("\"") + key + "\" must be a text");
    return v->get<QString>();
}

} // namespace map_fields

using namespace map_fields;

// Only uuid must be present. Missing texts become empty and missing createdOn or modifiedOn become
// 0, while deleted stays unset, so a null flag can still be told from a stored 0.
ChatSessionInfo ChatSessionInfo::fromMap(const Json &map) {
    ChatSessionInfo s;
    s.id = optInt(map, "id");
    s.uuid = requiredText(map, "uuid");
    s.userId = optInt(map, "userId");
    s.title = optText(map, "title").value_or(QString());
    s.model = optText(map, "model").value_or(QString());
    s.createdOn = optInt(map, "createdOn").value_or(0);
    s.modifiedOn = optInt(map, "modifiedOn").value_or(0);
    s.deleted = optInt(map, "deleted");
    s.deleteTime = optInt(map, "deleteTime");
    s.deleteBy = optText(map, "deleteBy");
    s.createBy = optText(map, "createBy");
    s.createTime = optInt(map, "createTime");
    s.updateBy = optText(map, "updateBy");
    s.updateTime = optInt(map, "updateTime");
    return s;
}

Json ChatSessionInfo::toMap() const {
    Json m = Json::object();
    // A session not stored yet has no id; leaving the key out keeps a null from being named as its
    // id.
    if (id)
        m["id"] = *id;
    m["uuid"] = uuid;
    m["userId"] = value(userId);
    m["title"] = title;
    m["model"] = model;
    m["createdOn"] = createdOn;
    m["modifiedOn"] = modifiedOn;
    m["deleted"] = value(deleted);
    m["deleteTime"] = value(deleteTime);
    m["deleteBy"] = value(deleteBy);
    m["createBy"] = value(createBy);
    m["createTime"] = value(createTime);
    m["updateBy"] = value(updateBy);
    m["updateTime"] = value(updateTime);
    return m;
}

QString ChatSessionInfo::toString() const {
    return QStringLiteral("ChatSessionInfo(uuid: ") + uuid + QStringLiteral(", title: ") + title +
           QStringLiteral(", model: ") + model + u')';
}

// Both uuids are required, as a message without its session could not be listed.
ChatMessageInfo ChatMessageInfo::fromMap(const Json &map) {
    ChatMessageInfo m;
    m.id = optInt(map, "id");
    m.uuid = requiredText(map, "uuid");
    m.userId = optInt(map, "userId");
    m.sessionUuid = requiredText(map, "sessionUuid");
    m.role = optText(map, "role").value_or(QStringLiteral("user"));
    m.type = optText(map, "type").value_or(QStringLiteral("text"));
    m.content = optText(map, "content").value_or(QString());
    m.functionName = optText(map, "functionName");
    m.functionArguments = optText(map, "functionArguments");
    m.functionResult = optText(map, "functionResult");
    m.metadata = optText(map, "metadata");
    m.createdOn = optInt(map, "createdOn").value_or(0);
    m.deleted = optInt(map, "deleted");
    return m;
}

// Defaults filled in by fromMap are written out as real values: a row whose role was null comes
// back with "user" and one whose type was null with "text".
Json ChatMessageInfo::toMap() const {
    Json m = Json::object();
    if (id)
        m["id"] = *id;
    m["uuid"] = uuid;
    m["userId"] = value(userId);
    m["sessionUuid"] = sessionUuid;
    m["role"] = role;
    m["type"] = type;
    m["content"] = content;
    m["functionName"] = value(functionName);
    m["functionArguments"] = value(functionArguments);
    m["functionResult"] = value(functionResult);
    m["metadata"] = value(metadata);
    m["createdOn"] = createdOn;
    m["deleted"] = value(deleted);
    return m;
}

// Leaves out the message content and the function fields.
QString ChatMessageInfo::toString() const {
    return QStringLiteral("ChatMessageInfo(uuid: ") + uuid + QStringLiteral(", role: ") + role +
           QStringLiteral(", type: ") + type + u')';
}

} // namespace zorv
