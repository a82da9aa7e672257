#include "zorvpilot/persistence/stores/skill_store.h"

#include "persistence/stores/store_access.h"
#include "zorvpilot/utils/logger.h"

namespace zorv::pilot {
namespace {

const Logger &skillStoreLog() {
    static const Logger log(QStringLiteral("SkillStore"));
    return log;
}

const ColumnKey kSkillColumns[] = {
    {"uuid", "uuid"},
    {"employee_id", "employeeId"},
    {"device_id", "deviceId"},
    {"name", "name"},
    {"description", "description"},
    {"skill_type", "skillType"},
    {"config", "config"},
    {"global_skill_id", "globalSkillId"},
    {"origin_name", "originName"},
    {"enabled", "enabled"},
    {"sort_order", "sortOrder"},
    {"deleted", "deleted"},
    {"delete_time", "deleteTime"},
    {"create_time", "createTime"},
    {"update_time", "updateTime"},
};

// The columns of a table that lacks global_skill_id and origin_name.
const ColumnKey kSkillCompatibleColumns[] = {
    {"uuid", "uuid"},
    {"employee_id", "employeeId"},
    {"device_id", "deviceId"},
    {"name", "name"},
    {"description", "description"},
    {"skill_type", "skillType"},
    {"config", "config"},
    {"enabled", "enabled"},
    {"sort_order", "sortOrder"},
    {"deleted", "deleted"},
    {"delete_time", "deleteTime"},
    {"create_time", "createTime"},
    {"update_time", "updateTime"},
};

// A row for a log line. The configuration may hold MCP header and environment values:
// it is never shown.
QString skillRowText(const SqlRow &row) {
    QStringList parts;
    const QStringList &columns = row.columns();
    for (int i = 0; i < row.size(); ++i) {
        const QString &column = columns.at(i);
        QString shown;
        if (column == QLatin1String("config"))
            shown = row.at(i).isNull() ? QStringLiteral("null") : QStringLiteral("<hidden>");
        else
            shown = QString::fromStdString(sqlValueToJson(row.at(i)).dump());
        parts.append(column + QStringLiteral(": ") + shown);
    }
    return u'{' + parts.join(QStringLiteral(", ")) + u'}';
}

} // namespace

SkillStore::SkillStore(DatabaseManager &databaseManager) : _databaseManager(databaseManager) {}

std::shared_ptr<SqliteDatabase> SkillStore::db() const { return storeDatabase(_databaseManager, "SkillStore"); }

AiEmployeeSkillEntity SkillStore::rowToEntity(const SqlRow &row) const {
    try {
        Json map = rowToMap(row, kSkillColumns);
        if (!map.contains("globalSkillId"))
            map["globalSkillId"] = nullptr;
        if (!map.contains("originName"))
            map["originName"] = nullptr;
        if (!map["deviceId"].is_string())
            map["deviceId"] = "";
        return AiEmployeeSkillEntity::fromMap(map);
    } catch (const std::exception &error) {
        skillStoreLog().error(QStringLiteral("_rowToEntity 失败: row=") + skillRowText(row),
                              QString::fromUtf8(error.what()));
        throw;
    }
}

QList<AiEmployeeSkillEntity> SkillStore::skills(const SqlRows &rows) const {
    QList<AiEmployeeSkillEntity> out;
    out.reserve(rows.size());
    for (const SqlRow &row : rows)
        out.append(rowToEntity(row));
    return out;
}

QCoro::Task<QList<AiEmployeeSkillEntity>> SkillStore::findByEmployee(QString employeeId) {
    auto database = db();
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT * FROM skills WHERE employee_id = ? AND deleted = 0 ORDER BY sort_order ASC"),
        sqlArgs(employeeId));
    co_return skills(rows);
}

QCoro::Task<std::optional<AiEmployeeSkillEntity>> SkillStore::find(QString uuid) {
    auto database = db();
    const SqlRows rows =
        co_await database->query(QStringLiteral("SELECT * FROM skills WHERE uuid = ? AND deleted = 0"), sqlArgs(uuid));
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return rowToEntity(rows.first());
}

QCoro::Task<std::optional<AiEmployeeSkillEntity>> SkillStore::findIncludingDeleted(QString uuid) {
    auto database = db();
    const SqlRows rows = co_await database->query(QStringLiteral("SELECT * FROM skills WHERE uuid = ?"), sqlArgs(uuid));
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return rowToEntity(rows.first());
}

QCoro::Task<QList<AiEmployeeSkillEntity>> SkillStore::findAll() {
    auto database = db();
    const SqlRows rows = co_await database->query(QStringLiteral("SELECT * FROM skills ORDER BY sort_order ASC"));
    co_return skills(rows);
}

QCoro::Task<bool> SkillStore::hasColumn(QString column) {
    auto database = db();
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT name FROM pragma_table_info('skills') WHERE name = ?"), sqlArgs(column));
    co_return !rows.isEmpty();
}

QCoro::Task<> SkillStore::knowColumns() {
    if (_hasNewColumns)
        co_return;
    bool both = co_await hasColumn(QStringLiteral("global_skill_id"));
    if (both)
        both = co_await hasColumn(QStringLiteral("origin_name"));
    _hasNewColumns = both;
}

QCoro::Task<> SkillStore::write(SqlExecutor &on, const AiEmployeeSkillEntity &s) {
    skillStoreLog().debug(QStringLiteral("save: uuid=") + s.uuid + QStringLiteral(", name=") + s.name +
                          QStringLiteral(", skillType=") + s.skillType + QStringLiteral(", employeeId=") + s.employeeId +
                          QStringLiteral(", globalSkillId=") + s.globalSkillId.value_or(QStringLiteral("null")) +
                          QStringLiteral(", enabled=") + QString::number(s.enabled) + QStringLiteral(", deleted=") +
                          QString::number(s.deleted));
    std::exception_ptr failure;
    try {
        if (_hasNewColumns.value_or(true)) {
            co_await on.execute(
                QStringLiteral("INSERT OR REPLACE INTO skills (") + columnList(kSkillColumns) +
                    QStringLiteral(") VALUES (") + placeholders(15) + u')',
                sqlArgs(s.uuid, s.employeeId, s.deviceId, s.name, s.description, s.skillType, s.config, s.globalSkillId,
                        s.originName, static_cast<long long>(s.enabled), static_cast<long long>(s.sortOrder),
                        static_cast<long long>(s.deleted), millisecondsOrNull(s.deleteTime),
                        millisecondsOf(s.createTime), millisecondsOf(s.updateTime)));
        } else {
            skillStoreLog().warn(QStringLiteral("save: skills 表缺少新列，使用兼容模式写入"));
            co_await on.execute(
                QStringLiteral("INSERT OR REPLACE INTO skills (") + columnList(kSkillCompatibleColumns) +
                    QStringLiteral(") VALUES (") + placeholders(13) + u')',
                sqlArgs(s.uuid, s.employeeId, s.deviceId, s.name, s.description, s.skillType, s.config,
                        static_cast<long long>(s.enabled), static_cast<long long>(s.sortOrder),
                        static_cast<long long>(s.deleted), millisecondsOrNull(s.deleteTime),
                        millisecondsOf(s.createTime), millisecondsOf(s.updateTime)));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        skillStoreLog().error(QStringLiteral("save 失败: uuid=") + s.uuid + QStringLiteral(", name=") + s.name, failure);
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> SkillStore::softDelete(SqlExecutor &on, QString uuid) {
    skillStoreLog().debug(QStringLiteral("delete(soft): uuid=") + uuid);
    std::exception_ptr failure;
    try {
        co_await on.execute(QStringLiteral("UPDATE skills SET deleted = 1, delete_time = ? WHERE uuid = ?"),
                            sqlArgs(nowMillisecondsValue(), uuid));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        skillStoreLog().error(QStringLiteral("delete(soft) 失败: uuid=") + uuid, failure);
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> SkillStore::save(AiEmployeeSkillEntity s) {
    auto database = db();
    co_await knowColumns();
    co_await write(*database, s);
}

QCoro::Task<StoredMerge<AiEmployeeSkillEntity>> SkillStore::mergeRow(QString uuid,
                                                                     MergeChoice<AiEmployeeSkillEntity> choose) {
    auto database = db();
    co_await knowColumns(); // before the transaction: it asks the database itself
    StoredMerge<AiEmployeeSkillEntity> out;
    std::function<QCoro::Task<>(SqlExecutor &)> body = [this, &uuid, &choose, &out](SqlExecutor &txn) -> QCoro::Task<> {
        const SqlRows rows = co_await txn.query(QStringLiteral("SELECT * FROM skills WHERE uuid = ?"), sqlArgs(uuid));
        out.before = rows.isEmpty() ? std::nullopt : std::optional<AiEmployeeSkillEntity>(rowToEntity(rows.first()));
        out.saved = co_await choose(out.before);
        if (out.saved)
            co_await write(txn, *out.saved);
    };
    co_await database->transaction(body);
    co_return out;
}

QCoro::Task<> SkillStore::remove(QString uuid) {
    auto database = db();
    co_await softDelete(*database, uuid);
}

QCoro::Task<> SkillStore::replace(QStringList removed, QList<AiEmployeeSkillEntity> saved,
                                  std::function<void(int, const AiEmployeeSkillEntity &, std::exception_ptr)> onSaveFailed) {
    auto database = db();
    co_await knowColumns();
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&](SqlExecutor &transaction) -> QCoro::Task<> {
        for (const QString &uuid : removed)
            co_await softDelete(transaction, uuid);
        for (int i = 0; i < saved.size(); ++i) {
            std::exception_ptr failure;
            try {
                co_await write(transaction, saved[i]);
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                if (onSaveFailed)
                    onSaveFailed(i, saved[i], failure);
                std::rethrow_exception(failure);
            }
        }
    };
    co_await database->transaction(body);
}

} // namespace zorv::pilot
