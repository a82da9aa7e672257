#pragma once
// Records to table rows and back, built from the records' field tables: one
// converter for every stored record kind, so that a new field is one line of
// its record's field list.
//
// Encodings by field kind: times as milliseconds since the epoch (read back as
// local times), flags as 1 and 0 (a missing flag as 0; only 1 reads as true),
// uuids as their text (read back in lower case), JSON objects and arrays as
// their compact text. A value of the wrong type in a row throws SqlTypeError.
// Nested records are no columns.
#include "zorvline_client/records/doc_history_records.h"
#include "zorvline_client/records/doc_records.h"
#include "zorvline_client/records/link_records.h"
#include "zorvline_client/records/note_records.h"
#include "zorvline_client/records/task_node_items.h"
#include "zorvline_client/records/task_node_records.h"
#include "zorvline_client/records/task_records.h"
#include "zorvline_local/local_project_rows.h"
#include "zorvline_local/sql_value.h"
#include "zorvline_local/zorv_file_info.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>

namespace zorv {

// Column name and value, in the record's field order.
using RowMap = QList<std::pair<QString, SqlValue>>;

// "INSERT OR REPLACE INTO table (columns) VALUES (?,...)" with the map's values.
SqlStatement insertOrReplaceStatement(const QString &table, const RowMap &map);
// How many insert texts were made (not taken from those made before), in this process.
std::int64_t insertStatementTextsMade();
// "UPDATE table SET column = ?, ... WHERE " followed by `where`; the map's
// values are bound first, then `whereArgs`.
SqlStatement updateStatement(const QString &table, const RowMap &map, const QString &where, const SqlArgs &whereArgs);

// The converter of one stored record kind. Which fields have no column, which
// columns a record does not take back and the like are facts of its table,
// kept beside the converter (row_converter.cpp).
template <class R>
struct RowConverter {
    static const QString &table();
    // The written columns in field order; `id` (the row's own key) is never written.
    static QStringList columns();
    // The record's columns and values, in field order.
    static RowMap toRow(const R &record);
    // A column missing from the row reads as NULL.
    static R fromRow(const SqlRow &row);
    // The rows of a result, in order (as fromRow each, faster).
    static QList<R> fromRows(const SqlRows &rows);

    static SqlStatement insert(const R &record) { return insertOrReplaceStatement(table(), toRow(record)); }
    // The whole row over the rows that `where` selects.
    static SqlStatement update(const R &record, const QString &where, const SqlArgs &whereArgs) {
        return updateStatement(table(), toRow(record), where, whereArgs);
    }
    // The whole row over the local user's row of the record's uuid ("uuid = ? AND userId = ?", uuid and 0).
    static SqlStatement updateByUuid(const R &record) {
        return update(record, QStringLiteral("uuid = ? AND userId = ?"), sqlArgs(record.uuid, 0));
    }
};

extern template struct RowConverter<ZorvNote>;
extern template struct RowConverter<ZorvNoteRecord>;
extern template struct RowConverter<ZorvTask>;
extern template struct RowConverter<ZorvTaskNode>;
extern template struct RowConverter<ZorvTaskNodeNote>;
extern template struct RowConverter<ZorvTaskNodeNoteRecord>;
extern template struct RowConverter<ZorvTaskNodeRecord>;
extern template struct RowConverter<ZorvTaskNodeLink>;
extern template struct RowConverter<ZorvTaskNodeIssue>;
extern template struct RowConverter<ZorvTaskNodeFile>;
extern template struct RowConverter<ZorvDocRepository>;
extern template struct RowConverter<ZorvDocGroup>;
extern template struct RowConverter<ZorvDocNode>;
extern template struct RowConverter<ZorvDocNodeContent>;
extern template struct RowConverter<ZorvDocNodeContentRecord>;
extern template struct RowConverter<ZorvLinkSet>;
extern template struct RowConverter<ZorvLink>;
extern template struct RowConverter<ZorvFileInfo>;
extern template struct RowConverter<LocalZorvProject>;
extern template struct RowConverter<LocalZorvProjectModule>;
extern template struct RowConverter<LocalZorvProjectSkill>;
extern template struct RowConverter<LocalZorvProjectIssue>;
extern template struct RowConverter<LocalZorvProjectPermission>;

} // namespace zorv
