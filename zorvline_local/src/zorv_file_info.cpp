/*
 * Converts file records between JSON maps and two types, ZorvFileInfo and ZorvFile.
 * ZorvFileInfo::fromMap is lenient: a missing or mistyped field becomes an unset or default value,
 * and times may be numbers or text. ModelConverter::fileFromMap is stricter, throwing
 * RecordTypeError when name, path or size is missing or has the wrong type. Both read their
 * optional texts through the same helper, so a wrong type there never raises an error.
 */
#include "zorvline_local/zorv_file_info.h"

#include "zorvline_local/json_utils.h"
#include "zorvline_shared/moment.h"


namespace zorv {
namespace {

// A value of another type counts as absent, so a number under a text key gives nullopt and not its
// digits.
std::optional<QString> fileText(const Json &map, const char *key) {
    const auto it = map.find(key);
    if (it == map.end() || !it->is_string())
        return std::nullopt;
    return it->get<QString>();
}

// A time as the merged rows carry it: milliseconds, a date-time text or nothing.
std::optional<std::int64_t> fileTime(const Json &map, const char *key) {
    const auto it = map.find(key);
    if (it == map.end())
        return std::nullopt;
    if (it->is_number_integer())
        return it->get<std::int64_t>();
    if (it->is_string()) {
        // Floor division keeps times before the epoch in the right millisecond: -1 microsecond
        // becomes -1 ms, where plain division would give 0.
        if (const std::optional<Moment> parsed = Moment::tryParse(it->get<QString>()))
            return Moment::floorDiv(parsed->microsecondsSinceEpoch(), 1000);
    }
    return std::nullopt;
}

std::optional<std::int64_t> fileInt(const Json &map, const char *key) {
    const auto it = map.find(key);
    return it == map.end() ? std::nullopt : JsonUtils::readInt(*it);
}

template <class T>
Json fileJsonValue(const std::optional<T> &v) {
    // An unset value is written as an explicit null, so the key stays in the map.
    return v ? Json(*v) : Json(nullptr);
}

QString fileShown(const std::optional<std::int64_t> &v) { return v ? QString::number(*v) : QStringLiteral("null"); }

} // namespace

Json ZorvFileInfo::toMap() const {
    Json out = Json::object();
    // Unlike the other optional fields, id and userId are left out of the map when unset, not
    // written as null.
    if (id)
        out["id"] = *id;
    out["uuid"] = uuid;
    if (userId)
        out["userId"] = *userId;
    out["name"] = fileJsonValue(name);
    out["path"] = fileJsonValue(path);
    out["size"] = fileJsonValue(size);
    out["mimeType"] = fileJsonValue(mimeType);
    out["hash"] = fileJsonValue(hash);
    out["usage"] = fileJsonValue(usage);
    out["associationId"] = fileJsonValue(associationId);
    out["storageType"] = fileJsonValue(storageType);
    out["url"] = fileJsonValue(url);
    out["deleted"] = deleted;
    out["deletedBy"] = fileJsonValue(deletedBy);
    out["deletedTime"] = fileJsonValue(deletedTime);
    out["createdOn"] = fileJsonValue(createdOn);
    out["createdBy"] = fileJsonValue(createdBy);
    out["modifiedOn"] = fileJsonValue(modifiedOn);
    out["modifiedBy"] = fileJsonValue(modifiedBy);
    return out;
}

ZorvFileInfo ZorvFileInfo::fromMap(const Json &map) {
    ZorvFileInfo f;
    // Anything but an object gives a default record and no error, so a caller cannot tell it from
    // an empty map.
    if (!map.is_object())
        return f;
    f.id = fileInt(map, "id");
    if (const std::optional<QString> uuid = fileText(map, "uuid"))
        f.uuid = *uuid;
    if (const auto it = map.find("userId"); it != map.end() && it->is_number_integer())
        f.userId = it->get<std::int64_t>();
    f.name = fileText(map, "name");
    f.path = fileText(map, "path");
    f.size = fileInt(map, "size");
    f.mimeType = fileText(map, "mimeType");
    f.hash = fileText(map, "hash");
    f.usage = fileText(map, "usage");
    f.associationId = fileText(map, "associationId");
    f.storageType = fileText(map, "storageType");
    f.url = fileText(map, "url");
    // A value that cannot be read as a boolean counts as not deleted; a missing key keeps the
    // member's default.
    if (const auto it = map.find("deleted"); it != map.end())
        f.deleted = JsonUtils::readBool(*it).value_or(false);
    f.deletedBy = fileText(map, "deletedBy");
    f.deletedTime = fileTime(map, "deletedTime");
    f.createdOn = fileTime(map, "createdOn");
    f.createdBy = fileText(map, "createdBy");
    f.modifiedOn = fileTime(map, "modifiedOn");
    f.modifiedBy = fileText(map, "modifiedBy");
    return f;
}

QString ZorvFileInfo::toString() const {
    return QStringLiteral("ZorvFileInfo(id: ") + fileShown(id) + QStringLiteral(", uuid: ") + uuid +
           QStringLiteral(", userId: ") + fileShown(userId) + QStringLiteral(", name: ") +
           name.value_or(QStringLiteral("null")) + QStringLiteral(", deleted: ") +
           (deleted ? QStringLiteral("true") : QStringLiteral("false")) + u')';
}

namespace {
// Takes integer milliseconds only. A date-time text, which fileTime would parse, gives nullopt
// here.
std::optional<Moment> fileLocalTime(const Json &row, const char *key) {
    const auto it = row.find(key);
    if (it == row.end() || !it->is_number_integer())
        return std::nullopt;
    return Moment::fromMillisecondsSinceEpoch(it->get<std::int64_t>());
}
// Returns a reference into row, so row must outlive its use. A JSON null is refused just like a
// missing key, and the message names the field.
const Json &fileRequired(const Json &row, const char *key) {
    const auto it = row.find(key);
    if (it == row.end() || it->is_null())
        throw RecordTypeError(std::string("ZorvFile.") + key + ": missing");
    return *it;
}
} // namespace

ZorvFile ModelConverter::fileFromMap(const Json &row) {
    ZorvFile f;
    // Lower-cased here, while ZorvFileInfo::fromMap keeps the letters as they came; compare uuids
    // from the two with that in mind.
    if (const std::optional<QString> uuid = fileText(row, "uuid"))
        f.uuid = uuid->toLower();
    if (const auto it = row.find("userId"); it != row.end() && it->is_number_integer())
        f.userId = it->get<std::int64_t>();
    const Json &name = fileRequired(row, "name");
    const Json &path = fileRequired(row, "path");
    const Json &size = fileRequired(row, "size");
    // Types are checked before the get calls below, so a mismatch surfaces as RecordTypeError and
    // not as an exception of the JSON library. A size of 12.0 is refused too, as it is not stored
    // as an integer.
    if (!name.is_string() || !path.is_string() || !size.is_number_integer())
        throw RecordTypeError("ZorvFile: name, path and size must be text, text and integer");
    f.name = name.get<QString>();
    f.path = path.get<QString>();
    f.size = size.get<std::int64_t>();
    f.mimeType = fileText(row, "mimeType");
    f.hash = fileText(row, "hash");
    f.usage = fileText(row, "usage");
    f.associationId = fileText(row, "associationId");
    f.storageType = fileText(row, "storageType");
    f.url = fileText(row, "url");
    const auto deleted = row.find("deleted");
    // Only the integer 1 means deleted; a missing key, a null, a 2 or a JSON true all read as
    // false.
    f.deleted = deleted != row.end() && deleted->is_number_integer() && deleted->get<std::int64_t>() == 1;
    f.deletedTime = fileLocalTime(row, "deletedTime");
    // The other two times are assigned even when unset; createdOn keeps the value a new ZorvFile
    // starts with if the row has no usable one.
    if (const std::optional<Moment> created = fileLocalTime(row, "createdOn"))
        f.createdOn = *created;
    f.modifiedOn = fileLocalTime(row, "modifiedOn");
    f.deletedBy = fileText(row, "deletedBy");
    f.createdBy = fileText(row, "createdBy");
    f.modifiedBy = fileText(row, "modifiedBy");
    return f;
}

} // namespace zorv
