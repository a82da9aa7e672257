#include "zorvline_local/row_values.h"

#include "change_times.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/change_time.h"

namespace zorv {

Json rowToJson(const SqlRow &row) {
    Json out = Json::object();
    const QStringList &columns = row.columns();
    for (int i = 0; i < row.size(); ++i) {
        const SqlValue &v = row.at(i);
        const std::string key = columns.at(i).toStdString();
        if (v.isNull())
            out[key] = nullptr;
        else if (v.isInt())
            out[key] = v.toInt();
        else if (v.isReal())
            out[key] = *v.toOptReal();
        else if (v.isText())
            out[key] = v.toText();
        else
            out[key] = v.toBlob().toBase64().toStdString();
    }
    return out;
}

SqlValue jsonToSqlValue(const Json &value) {
    if (value.is_null())
        return {};
    if (value.is_boolean())
        return SqlValue(value.get<bool>());
    if (value.is_number_integer())
        return SqlValue(static_cast<long long>(value.get<std::int64_t>()));
    if (value.is_number())
        return SqlValue(value.get<double>());
    if (value.is_string())
        return SqlValue(value.get<QString>());
    return SqlValue(QString::fromStdString(value.dump()));
}

QCoro::Task<std::optional<Moment>> storedUpdateTime(SqlExecutor &txn, QString table, QString uuid) {
    const SqlRows rows = co_await txn.query(QStringLiteral("SELECT updateTime FROM ") + table +
                                                QStringLiteral(" WHERE uuid = ? LIMIT 1"),
                                            sqlArgs(uuid));
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return timeFrom(rows.first().at(0));
}

QCoro::Task<Moment> changeTimeOfRow(SqlExecutor &txn, QString table, QString uuid) {
    const std::optional<Moment> last = co_await storedUpdateTime(txn, std::move(table), std::move(uuid));
    co_return last ? changeTimeAfter(*last) : Moment::now();
}

} // namespace zorv
