/*
 * Converts tags to and from JSON maps and reads them from database rows, which pass through the
 * same map form. Absent and null fields are accepted where a field is optional, but a value of the
 * wrong type throws ZorvTagFormatError. Times travel as integer milliseconds and the deleted flag
 * as 0 or 1, and fromMap reads both back in that form.
 */
#include "zorvline_local/zorv_tag.h"

#include "zorvline_client/record_fields.h"
#include "zorvline_local/row_values.h"

namespace zorv {
namespace {
std::optional<QString> text(const Json &m, const char *key) {
    auto it = m.find(key);
    if (it == m.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw ZorvTagFormatError(std::string("tag field ") + key + " is not a text");
    return it->get<QString>();
}
// Null and missing are the same to the caller, who picks the default; a fraction or a text throws,
// with the key in the message.
std::optional<std::int64_t> integer(const Json &m, const char *key) {
    auto it = m.find(key);
    if (it == m.end() || it->is_null())
        return std::nullopt;
    if (!it->is_number_integer())
        throw ZorvTagFormatError(std::string("tag field ") + key + " is not an integer");
    return it->get<std::int64_t>();
}
std::optional<Moment> time(const Json &m, const char *key) {
    const auto ms = integer(m, key);
    if (!ms)
        return std::nullopt;
    return Moment::fromMillisecondsSinceEpoch(*ms);
}
Json timeJson(const std::optional<Moment> &t) {
    // Drops what is finer than a millisecond, rounding down: 1500 microseconds become 1 ms, so a
    // time may come back slightly earlier than it was.
    return t ? Json(Moment::floorDiv(t->microsecondsSinceEpoch(), 1000)) : Json();
}
Json textJson(const std::optional<QString> &t) { return t ? Json(*t) : Json(); }
} // namespace

// Each new tag gets a fresh uuid; inside std::move, name is the parameter and not the member.
ZorvTag::ZorvTag(QString name) : uuid(newUuidText()), name(std::move(name)) {}

Json ZorvTag::toMap() const {
    Json m = Json::object();
    m["uuid"] = uuid;
    m["name"] = name;
    m["color"] = textJson(color);
    m["icon"] = textJson(icon);
    m["description"] = textJson(description);
    m["parentId"] = textJson(parentId);
    m["sortOrder"] = sortOrder;
    m["useCount"] = useCount;
    m["deleted"] = deleted ? 1 : 0;
    m["deleteBy"] = textJson(deleteBy);
    m["deleteTime"] = timeJson(deleteTime);
    m["createBy"] = textJson(createBy);
    m["createTime"] = timeJson(createTime);
    m["updateBy"] = textJson(updateBy);
    m["updateTime"] = timeJson(updateTime);
    return m;
}

ZorvTag ZorvTag::fromMap(const Json &m) {
    if (!m.is_object())
        throw ZorvTagFormatError("tag row is not a map");
    const auto uuid = text(m, "uuid");
    const auto name = text(m, "name");
    // Only absence is refused here: an empty text passes for either field.
    if (!uuid || !name)
        throw ZorvTagFormatError("tag row without uuid or name");
    ZorvTag t(*name);
    // Replaces the uuid the constructor has just generated, so the tag keeps its stored identity.
    t.uuid = *uuid;
    t.color = text(m, "color");
    t.icon = text(m, "icon");
    t.description = text(m, "description");
    t.parentId = text(m, "parentId");
    t.sortOrder = integer(m, "sortOrder").value_or(0);
    t.useCount = integer(m, "useCount").value_or(0);
    // An empty optional never equals 1, so a missing or null flag means not deleted, as does any
    // other integer.
    t.deleted = integer(m, "deleted") == 1;
    t.deleteBy = text(m, "deleteBy");
    t.deleteTime = time(m, "deleteTime");
    t.createBy = text(m, "createBy");
    t.createTime = time(m, "createTime");
    t.updateBy = text(m, "updateBy");
    t.updateTime = time(m, "updateTime");
    return t;
}

ZorvTag ZorvTag::fromRow(const SqlRow &row) { return fromMap(rowToJson(row)); }

QString TagOperationResult::toString() const {
    return QStringLiteral("TagOperationResult(affectedCount: ") + QString::number(affectedCount) +
           QStringLiteral(", affectedTables: [") + affectedTables.join(QStringLiteral(", ")) + QStringLiteral("])");
}

} // namespace zorv
