#pragma once
// The fifteen data kinds an import copies, in the order the importers run them,
// with their tables, texts, row forms and merges into a space.
#include "features/import_export/service/import/import_task.h"
#include "core/entity/zorvkeep_data_type.h"
#include "zorvline_local/sql_value.h"
#include "zorvline_shared/json_fwd.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <array>
#include <exception>

namespace zorv {

class DataStats;

struct ImportKind {
    ZorvkeepDataType type;
    const char *table;
    const char16_t *unit;          // after the count in "已导入 " lines
    const char16_t *failurePrefix; // before the error text
};

// Rows read and merged at a time.
inline constexpr int kImportPageSize = 500;

// file, link, linkSet, docRepository, docGroup, docNode, docNodeContent, task, taskNode,
// taskNodeNote, taskNodeFile, taskNodeIssue, taskNodeLink, taskNodeRecord, note.
const std::array<ImportKind, 15> &importKinds();
const ImportKind &importKind(ZorvkeepDataType type);
// The Chinese label of every data kind ("笔记", "任务节点文件", "墨枢链" ...).
QString importKindLabel(ZorvkeepDataType type);
// The table of a kind: "zorv_" + the name for a kind without one of its own.
QString importTableName(ZorvkeepDataType type);

// The five counts from the fifteen kinds' counts, keyed by kind.
DataStats importStatsOf(const OrderedMap<ZorvkeepDataType, std::int64_t> &counts);

// A row of a kind's table in the kind's JSON form (the form merges and sync rows take).
Json importRowJson(ZorvkeepDataType type, const SqlRow &row);
// Merges rows of a kind into a space through the space's service of that kind.
QCoro::Task<> importMergeRows(QString spaceId, ZorvkeepDataType type, QList<Json> rows);
// Hands rows to the space's sync facade as backup rows of the kind.
QCoro::Task<> importHandOff(QString spaceId, ZorvkeepDataType type, QList<Json> rows);

QString importErrorText(std::exception_ptr error);

} // namespace zorv
