/*
 * Turns JSON row maps into SQL statements: rowOf makes column and value pairs of a map, and the
 * builders hand these to the shared statement functions or write the text themselves. Values are
 * bound as arguments, while upsertMap puts table, key and column names into the SQL as they are,
 * so those must never come from input.
 */
#include "ai_store_statements.h"

#include "zorvline_local/row_converter.h"
#include "zorvline_local/row_values.h"

namespace zorv::ai_store {
namespace {
RowMap rowOf(const Json &map) {
    RowMap row;
    row.reserve(qsizetype(map.size()));
    for (auto it = map.begin(); it != map.end(); ++it)
        row.append({QString::fromStdString(it.key()), jsonToSqlValue(it.value())});
    return row;
}
} // namespace

SqlStatement insertMap(const QString &table, const Json &map) { return insertOrReplaceStatement(table, rowOf(map)); }

SqlStatement upsertMap(const QString &table, const Json &map, const QString &key) {
    QStringList columns, sets;
    SqlArgs args;
    for (const auto &[column, value] : rowOf(map)) {
        columns << column;
        args << value;
        // The conflict key and id are inserted but never updated: with the key uuid, a map of id,
        // title and uuid sets only "title = excluded.title".
        if (column != key && column != u"id")
            sets << column + QStringLiteral(" = excluded.") + column;
    }
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    QString sql = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columns.join(QStringLiteral(", ")) +
                  QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QStringLiteral(") ON CONFLICT(") + key +
                  QStringLiteral(") DO ");
    // With nothing left to set, DO NOTHING keeps the statement valid, as an UPDATE SET without
    // columns is a syntax error.
    sql += sets.isEmpty() ? QStringLiteral("NOTHING") : QStringLiteral("UPDATE SET ") + sets.join(QStringLiteral(", "));
    return SqlStatement{sql, args};
}

SqlStatement updateMap(const QString &table, const Json &map, const QString &where, const SqlArgs &whereArgs) {
    return updateStatement(table, rowOf(map), where, whereArgs);
}

} // namespace zorv::ai_store
