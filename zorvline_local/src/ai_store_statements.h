#pragma once
// Statements of the AI stores built from row maps. The maps come from the row
// classes' toMap, so their keys are the fixed column names of those classes.
#include "zorvline_local/sql_value.h"
#include "zorvline_shared/json.h"

namespace zorv::ai_store {

// "INSERT OR REPLACE INTO table (keys) VALUES (?, ...)".
SqlStatement insertMap(const QString &table, const Json &map);
// "INSERT INTO table (keys) VALUES (?, ...) ON CONFLICT(key) DO UPDATE SET ...": a row
// already stored under `key` is changed in place and keeps its id (and so its place
// among rows of the same time).
SqlStatement upsertMap(const QString &table, const Json &map, const QString &key);
// "UPDATE table SET key = ?, ... WHERE " `where`; the map's values first, then `whereArgs`.
SqlStatement updateMap(const QString &table, const Json &map, const QString &where, const SqlArgs &whereArgs);

// The condition of a present row.
inline constexpr char kPresent[] = "(deleted IS NULL OR deleted = 0)";

} // namespace zorv::ai_store
