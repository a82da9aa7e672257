#pragma once
// Wire forms of changed records: the sync message (a batch of rows of one data
// kind, the content of an engine or LAN message) and the backup row (one record
// wrapped for the block data files). Kinds travel by their wire names.
#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace zorvkeep {

// The order is fixed: a kind's index is its position.
enum class ZorvkeepDataType {
    note,
    docRepository,
    docGroup,
    docNode,
    docNodeContent,
    task,
    taskNode,
    taskNodeNote,
    taskNodeFile,
    taskNodeIssue,
    taskNodeLink,
    taskNodeRecord,
    project,
    projectModule,
    projectSkill,
    projectIssue,
    projectPermission,
    link,
    linkSet,
    file,
    tag,
};
inline constexpr int kZorvkeepDataTypeCount = 21;

QString wireName(ZorvkeepDataType type);
// "ZorvkeepDataType." followed by the wire name.
QString toString(ZorvkeepDataType type);
// The kind with this exact (case-sensitive) wire name.
std::optional<ZorvkeepDataType> dataTypeFromWireName(const QString &name);
// The local table of a kind; empty for the project kinds, which are not stored.
QString localTableName(ZorvkeepDataType type);

enum class ZorvkeepMessageType { dataUpdate, dataDelete, fullSyncRequest, fullSyncResponse, heartbeat, custom };
QString wireName(ZorvkeepMessageType type);
QString toString(ZorvkeepMessageType type);

struct ZorvkeepSyncMessage {
    ZorvkeepMessageType type = ZorvkeepMessageType::custom;
    std::optional<QString> content;
    std::optional<QString> dataType;
    std::optional<QStringList> dataUuids;
    std::optional<std::vector<zorv::Json>> dataList;
    std::optional<QString> fromSpaceId;
    std::optional<QString> toSpaceId;
    zorv::Moment timestamp = zorv::Moment::now();
    std::optional<zorv::Json> extra;

    // All nine keys, in order; null for an absent value.
    zorv::Json toJson() const;
    // Throws on a value of the wrong JSON type or an unreadable timestamp.
    static ZorvkeepSyncMessage fromJson(const zorv::Json &json);
    // The same, taking the rows out of `json` instead of copying them.
    static ZorvkeepSyncMessage fromJson(zorv::Json &&json);
    static ZorvkeepSyncMessage dataUpdate(std::vector<zorv::Json> dataList, QString dataType, QStringList dataUuids,
                                          QString fromSpaceId);
};

struct BackupDataRow {
    std::optional<QString> type;
    std::optional<QString> content; // JSON text of one row object (or an array of them)

    zorv::Json toJson() const;
    static BackupDataRow fromJson(const zorv::Json &json);
    using RowReader = std::function<zorv::Json(const zorv::Json &row)>;
    // The rows of `content`; never throws: a content that cannot be read gives
    // an empty list and the console line "Error parsing content field: ...".
    std::vector<zorv::Json> getList(const RowReader &reader = {}) const;
};

} // namespace zorvkeep
