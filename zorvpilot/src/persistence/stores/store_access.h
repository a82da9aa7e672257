#pragma once
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"
#include "zorvpilot/persistence/database_manager.h"

#include <QStringList>

#include <cstddef>

namespace zorv::pilot {

// The connection a store works on; a store of a device whose database is not
// initialized refuses with its own name in the message.
inline std::shared_ptr<SqliteDatabase> storeDatabase(const DatabaseManager &manager, const char *storeName) {
    if (!manager.isInitialized())
        throw StateError(std::string(storeName) + ": DatabaseManager 未初始化，请先调用 initialize()。");
    return manager.db();
}

// One SQLite value as the JSON value of a record's map form.
inline Json sqlValueToJson(const SqlValue &value) {
    if (value.isInt())
        return value.toInt();
    if (value.isReal())
        return *value.toOptReal();
    if (value.isText())
        return value.toText();
    return nullptr;
}

// A column of a table and the key of its record's map form.
struct ColumnKey {
    const char *column;
    const char *key;
};

// The record's map form from a row: each listed column under its key (NULL as null;
// a column the row lacks is left out).
template <std::size_t N>
Json rowToMap(const SqlRow &row, const ColumnKey (&columns)[N]) {
    Json map = Json::object();
    for (const ColumnKey &c : columns) {
        const QString column = QLatin1String(c.column);
        if (row.contains(column))
            map[c.key] = sqlValueToJson(row.value(column));
    }
    return map;
}

// "a, b, c": the listed columns in order.
template <std::size_t N>
QString columnList(const ColumnKey (&columns)[N]) {
    QStringList names;
    for (const ColumnKey &c : columns)
        names.append(QLatin1String(c.column));
    return names.join(QStringLiteral(", "));
}

// Milliseconds of an optional date-time as a bound value (NULL when absent).
inline SqlValue millisecondsOrNull(const std::optional<Moment> &value) {
    return value ? SqlValue(static_cast<long long>(value->millisecondsSinceEpoch())) : SqlValue();
}
inline SqlValue millisecondsOf(const Moment &value) {
    return SqlValue(static_cast<long long>(value.millisecondsSinceEpoch()));
}
inline SqlValue nowMillisecondsValue() { return millisecondsOf(Moment::now()); }

} // namespace zorv::pilot
