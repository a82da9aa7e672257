/*
 * Converts sync messages and backup rows to and from JSON and maps the data and message type enums
 * to the names used there. The name tables are indexed by enum value, so both directions depend on
 * their order. Reading is lenient about an unknown message type or an absent field but throws on a
 * field of the wrong kind, while BackupDataRow::getList logs its errors and returns no rows.
 */
#include "zorvkeep/zorvkeep_sync_message.h"

#include "zorvkeep/zorvkeep_error.h"
#include "zorvkeep/zorvkeep_message.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/outside_json.h"

#include <array>
#include <utility>

namespace zorvkeep {

namespace {
// Entry i names the enum value i, so a new type must be inserted at the same position here, in
// kTables and in the enum.
const std::array<const char *, kZorvkeepDataTypeCount> kDataTypeNames = {
    "note",          "docRepository", "docGroup",     "docNode",        "docNodeContent",   "task",
    "taskNode",      "taskNodeNote",  "taskNodeFile", "taskNodeIssue",  "taskNodeLink",     "taskNodeRecord",
    "project",       "projectModule", "projectSkill", "projectIssue",   "projectPermission", "link",
    "linkSet",       "file",          "tag"};
// Parallel to kDataTypeNames: "file" is at index 19 there and "zorv_file_info" at index 19 here.
const std::array<const char *, kZorvkeepDataTypeCount> kTables = {
    "zorv_note",          "zorv_doc_repository", "zorv_doc_group",      "zorv_doc_node",        "zorv_doc_node_content",
    "zorv_task",          "zorv_task_node",      "zorv_task_node_note", "zorv_task_node_file",  "zorv_task_node_issue",
    "zorv_task_node_link", "zorv_task_node_record", "", "", "", "", "", "zorv_link", "zorv_link_set", "zorv_file_info",
    "zorv_tag"};
// Indexed by ZorvkeepMessageType; fromJson turns the position found here straight back into the
// enum.
const std::array<const char *, 6> kMessageTypeNames = {"dataUpdate", "dataDelete", "fullSyncRequest",
                                                      "fullSyncResponse", "heartbeat", "custom"};
} // namespace

QString wireName(ZorvkeepDataType type) { return QString::fromLatin1(kDataTypeNames[std::size_t(type)]); }
QString toString(ZorvkeepDataType type) { return QStringLiteral("ZorvkeepDataType.") + wireName(type); }
// The comparison is exact and case-sensitive, so "Note" finds nothing although "note" does.
std::optional<ZorvkeepDataType> dataTypeFromWireName(const QString &name) {
    for (int i = 0; i < kZorvkeepDataTypeCount; ++i) {
        if (name == QLatin1String(kDataTypeNames[std::size_t(i)]))
            return ZorvkeepDataType(i);
    }
    return std::nullopt;
}
QString localTableName(ZorvkeepDataType type) { return QString::fromLatin1(kTables[std::size_t(type)]); }
QString wireName(ZorvkeepMessageType type) { return QString::fromLatin1(kMessageTypeNames[std::size_t(type)]); }
QString toString(ZorvkeepMessageType type) { return QStringLiteral("ZorvkeepMessageType.") + wireName(type); }

// Unset fields are written as null and not left out. An empty list stays [], which keeps "no rows"
// apart from "no list given".
zorv::Json ZorvkeepSyncMessage::toJson() const {
    auto s = [](const std::optional<QString> &v) { return v ? zorv::Json(*v) : zorv::Json(nullptr); };
    zorv::Json j = zorv::Json::object();
    j["type"] = wireName(type);
    j["content"] = s(content);
    j["dataType"] = s(dataType);
    if (dataUuids) {
        zorv::Json a = zorv::Json::array();
        for (const QString &u : *dataUuids)
            a.push_back(u);
        j["dataUuids"] = std::move(a);
    } else {
        j["dataUuids"] = nullptr;
    }
    if (dataList) {
        zorv::Json a = zorv::Json::array();
        for (const zorv::Json &row : *dataList)
            a.push_back(row);
        j["dataList"] = std::move(a);
    } else {
        j["dataList"] = nullptr;
    }
    j["fromSpaceId"] = s(fromSpaceId);
    j["toSpaceId"] = s(toSpaceId);
    // Written in local time; fromJson converts back to local time after parsing.
    j["timestamp"] = timestamp.toLocal().toIso8601String();
    j["extra"] = extra ? *extra : zorv::Json(nullptr);
    return j;
}

ZorvkeepSyncMessage ZorvkeepSyncMessage::fromJson(const zorv::Json &json) {
    if (!json.is_object())
        throw ArgumentError(QStringLiteral("同步消息不是 JSON 对象"));
    ZorvkeepSyncMessage m;
    auto t = json.find("type");
    // A type that is missing, not text or not in the table leaves this default, so a message of an
    // unknown kind is still read.
    m.type = ZorvkeepMessageType::custom;
    if (t != json.end() && t->is_string()) {
        const QString name = t->get<QString>();
        for (int i = 0; i < int(kMessageTypeNames.size()); ++i) {
            if (name == QLatin1String(kMessageTypeNames[std::size_t(i)])) {
                m.type = ZorvkeepMessageType(i);
                break;
            }
        }
    }
    m.content = json_detail::optString(json, "content");
    // Kept as text and not checked against the known names, so an unknown data type does not make
    // the message fail.
    m.dataType = json_detail::optString(json, "dataType");
    m.fromSpaceId = json_detail::optString(json, "fromSpaceId");
    m.toSpaceId = json_detail::optString(json, "toSpaceId");
    // Null and a missing key both leave the field unset, but one element that is not text rejects
    // the whole message.
    if (auto it = json.find("dataUuids"); it != json.end() && !it->is_null()) {
        if (!it->is_array())
            throw ArgumentError(QStringLiteral("dataUuids 不是数组"));
        QStringList uuids;
        for (const auto &e : *it) {
            if (!e.is_string())
                throw ArgumentError(QStringLiteral("dataUuids 的元素不是文本"));
            uuids << e.get<QString>();
        }
        m.dataUuids = uuids;
    }
    if (auto it = json.find("dataList"); it != json.end() && !it->is_null()) {
        if (!it->is_array())
            throw ArgumentError(QStringLiteral("dataList 不是数组"));
        // Copies the rows without looking at their kind; the overload for temporaries exists to
        // avoid this copy.
        m.dataList = std::vector<zorv::Json>(it->begin(), it->end());
    }
    if (auto it = json.find("timestamp"); it != json.end() && !it->is_null()) {
        if (!it->is_string())
            throw ArgumentError(QStringLiteral("timestamp 不是文本"));
        const QString text = it->get<QString>();
        auto parsed = zorv::Moment::tryParse(text);
        if (!parsed)
            throw ArgumentError(QStringLiteral("无法解析的时间: ") + text);
        m.timestamp = parsed->toLocal();
    } else {
        // A message without a time gets the moment of reading, whereas a time that cannot be
        // parsed is an error.
        m.timestamp = zorv::Moment::now();
    }
    if (auto it = json.find("extra"); it != json.end() && !it->is_null()) {
        if (!it->is_object())
            throw ArgumentError(QStringLiteral("extra 不是对象"));
        m.extra = *it;
    }
    return m;
}

// Same result as the const overload without copying the rows: they are moved out, the rest is
// parsed, and they are put back. The caller's object is left with an empty dataList, also when
// parsing throws.
ZorvkeepSyncMessage ZorvkeepSyncMessage::fromJson(zorv::Json &&json) {
    std::optional<std::vector<zorv::Json>> rows;
    if (json.is_object()) {
        // Only a real list is taken out. Null or a wrong kind stays in place for the const
        // overload to accept or reject.
        if (auto it = json.find("dataList"); it != json.end() && it->is_array()) {
            rows = std::move(it->get_ref<zorv::Json::array_t &>());
            *it = zorv::Json::array(); // still a list: the message is checked as it came
        }
    }
    // as_const makes the choice of the copying overload explicit; by now it has only the empty
    // list to copy.
    ZorvkeepSyncMessage m = fromJson(std::as_const(json));
    if (rows)
        m.dataList = std::move(*rows);
    return m;
}

// Both lists are set even when empty, so they go out as [] and not null. Content, target space and
// extra stay unset.
ZorvkeepSyncMessage ZorvkeepSyncMessage::dataUpdate(std::vector<zorv::Json> dataList, QString dataType,
                                                    QStringList dataUuids, QString fromSpaceId) {
    ZorvkeepSyncMessage m;
    m.type = ZorvkeepMessageType::dataUpdate;
    m.dataList = std::move(dataList);
    m.dataType = std::move(dataType);
    m.dataUuids = std::move(dataUuids);
    m.fromSpaceId = std::move(fromSpaceId);
    m.timestamp = zorv::Moment::now();
    return m;
}

// The content is itself JSON held as text, so it is written as one string and decoded only by
// getList.
zorv::Json BackupDataRow::toJson() const {
    zorv::Json j = zorv::Json::object();
    j["type"] = type ? zorv::Json(*type) : zorv::Json(nullptr);
    j["content"] = content ? zorv::Json(*content) : zorv::Json(nullptr);
    return j;
}

BackupDataRow BackupDataRow::fromJson(const zorv::Json &json) {
    if (!json.is_object())
        throw ArgumentError(QStringLiteral("备份行不是 JSON 对象"));
    return {json_detail::optString(json, "type"), json_detail::optString(json, "content")};
}

// An object gives one row and an array one row per element; any other JSON value gives none. An
// absent or empty content returns early without a log line.
std::vector<zorv::Json> BackupDataRow::getList(const RowReader &reader) const {
    if (!content || content->isEmpty())
        return {};
    // With no reader set, the row is taken as it is.
    auto read = [&](const zorv::Json &row) { return reader ? reader(row) : row; };
    try {
        const zorv::Json decoded = zorv::parseOutsideJson(*content);
        std::vector<zorv::Json> rows;
        if (decoded.is_object()) {
            rows.push_back(read(decoded));
        } else if (decoded.is_array()) {
            for (const auto &e : decoded) {
                // One bad element costs the whole list: [{"a":1}, 5] throws at 5, and the handler
                // returns no rows, not the one already read. An exception from the reader ends the
                // same way.
                if (!e.is_object())
                    throw ArgumentError(QStringLiteral("元素不是对象"));
                rows.push_back(read(e));
            }
        }
        return rows;
    } catch (const std::exception &e) {
        zorv::LogUtil::print(QStringLiteral("Error parsing content field: ") + errorText(e));
        return {};
    }
}

} // namespace zorvkeep
