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

SqlStatement updateMap(const QString &table, const Json &map, const QString &where, const SqlArgs &whereArgs) {
    return updateStatement(table, rowOf(map), where, whereArgs);
}

} // namespace zorv::ai_store
