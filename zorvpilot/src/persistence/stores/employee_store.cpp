#include "zorvpilot/persistence/stores/employee_store.h"

#include "persistence/api_key_cipher.h"
#include "persistence/stores/store_access.h"
#include "zorvline_local/sql_identifiers.h"
#include "zorvpilot/utils/logger.h"

namespace zorv::pilot {
namespace {

const Logger &employeeStoreLog() {
    static const Logger log(QStringLiteral("EmployeeStore"));
    return log;
}

const ColumnKey kEmployeeColumns[] = {
    {"uuid", "uuid"},
    {"name", "name"},
    {"avatar", "avatar"},
    {"role", "role"},
    {"status", "status"},
    {"description", "description"},
    {"system_prompt", "systemPrompt"},
    {"provider", "provider"},
    {"model", "model"},
    {"api_key", "apiKey"},
    {"api_base_url", "apiBaseUrl"},
    {"model_config", "modelConfig"},
    {"project_uuid", "projectUuid"},
    {"project_name", "projectName"},
    {"project_context", "projectContext"},
    {"work_path", "workPath"},
    {"enable_tools", "enableTools"},
    {"enable_mcp", "enableMcp"},
    {"mcp_config", "mcpConfig"},
    {"permission_config", "permissionConfig"},
    {"device_id", "deviceId"},
    {"current_device_id", "currentDeviceId"},
    {"auto_approve", "autoApprove"},
    {"sort_order", "sortOrder"},
    {"is_pinned", "isPinned"},
    {"deleted", "deleted"},
    {"deleted_time", "deletedTime"},
    {"create_time", "createTime"},
    {"update_time", "updateTime"},
};

} // namespace

EmployeeStore::EmployeeStore(DatabaseManager &databaseManager) : _databaseManager(databaseManager) {}

std::shared_ptr<SqliteDatabase> EmployeeStore::db() const { return storeDatabase(_databaseManager, "EmployeeStore"); }

SqlStatement EmployeeStore::findAllStatement(const EmployeeQuery &query) {
    QStringList conditions;
    SqlArgs args;
    if (!query.includeDeleted)
        conditions.append(QStringLiteral("deleted = 0"));
    if (query.deviceId) {
        conditions.append(QStringLiteral("device_id = ?"));
        args.append(*query.deviceId);
    }
    if (query.status) {
        conditions.append(QStringLiteral("status = ?"));
        args.append(*query.status);
    }
    if (query.keyword && !query.keyword->isEmpty()) {
        conditions.append(QStringLiteral("(name LIKE ? ESCAPE '\\' OR description LIKE ? ESCAPE '\\')"));
        const QString pattern = likeContains(*query.keyword);
        args.append(pattern);
        args.append(pattern);
    }
    const QString where = conditions.isEmpty() ? QStringLiteral("1=1") : conditions.join(QStringLiteral(" AND "));
    return {QStringLiteral("SELECT * FROM employees WHERE ") + where +
                QStringLiteral(" ORDER BY is_pinned DESC, sort_order ASC"),
            args};
}

QCoro::Task<QList<AiEmployeeEntity>> EmployeeStore::employees(SqlRows rows) {
    ApiKeyCipher &cipher = ApiKeyCipher::forDatabase(_databaseManager.deviceId());
    bool sealed = false;
    for (const SqlRow &row : rows)
        sealed = sealed || ApiKeyCipher::isEncrypted(row.value(QStringLiteral("api_key")).toText());
    if (sealed)
        co_await cipher.prepareForReading();
    QList<AiEmployeeEntity> out;
    out.reserve(rows.size());
    QList<std::pair<QString, QString>> plainKeys; // uuid, key
    bool undecryptable = false;
    for (const SqlRow &row : rows) {
        Json map = rowToMap(row, kEmployeeColumns);
        if (const auto stored = row.value(QStringLiteral("api_key")).toOptText()) {
            const auto plain = cipher.decrypt(*stored);
            if (!plain) {
                undecryptable = true;
                employeeStoreLog().warn(QStringLiteral("API key of employee ") + row.value(QStringLiteral("uuid")).toText() +
                                        QStringLiteral(" could not be decrypted; it reads as absent"));
            } else if (!stored->isEmpty() && !ApiKeyCipher::isEncrypted(*stored)) {
                plainKeys.append({row.value(QStringLiteral("uuid")).toText(), *stored});
            }
            map["apiKey"] = plain ? Json(*plain) : Json(nullptr);
        }
        out.append(AiEmployeeEntity::fromMap(map));
    }
    // Keys an earlier version stored in plain text are sealed on first read. Not while sealed
    // ones fail to open: a data key made now would take the place of the one they need.
    if (!undecryptable)
        for (const auto &[uuid, key] : plainKeys)
            co_await sealPlainKey(uuid, key);
    co_return out;
}

QCoro::Task<> EmployeeStore::sealPlainKey(QString uuid, QString plain) {
    try {
        const QString sealed = co_await ApiKeyCipher::forDatabase(_databaseManager.deviceId()).encrypt(plain);
        auto database = db();
        // Only while the row still holds that plain key: a save in between wins.
        co_await database->execute(QStringLiteral("UPDATE employees SET api_key = ? WHERE uuid = ? AND api_key = ?"),
                                   sqlArgs(sealed, uuid, plain));
    } catch (const std::exception &error) {
        employeeStoreLog().warn(QStringLiteral("API key of employee ") + uuid +
                                QStringLiteral(" is stored in plain text and could not be sealed: ") +
                                QString::fromUtf8(error.what()));
    }
}

QCoro::Task<std::optional<AiEmployeeEntity>> EmployeeStore::find(QString uuid) {
    auto database = db();
    SqlRows rows = co_await database->query(QStringLiteral("SELECT * FROM employees WHERE uuid = ? AND deleted = 0"),
                                            sqlArgs(uuid));
    const QList<AiEmployeeEntity> found = co_await employees(std::move(rows));
    if (found.isEmpty())
        co_return std::nullopt;
    co_return found.first();
}

QCoro::Task<std::optional<AiEmployeeEntity>> EmployeeStore::findIncludingDeleted(QString uuid) {
    auto database = db();
    SqlRows rows =
        co_await database->query(QStringLiteral("SELECT * FROM employees WHERE uuid = ? LIMIT 1"), sqlArgs(uuid));
    const QList<AiEmployeeEntity> found = co_await employees(std::move(rows));
    if (found.isEmpty())
        co_return std::nullopt;
    co_return found.first();
}

QCoro::Task<QList<AiEmployeeEntity>> EmployeeStore::findAll(EmployeeQuery query) {
    auto database = db();
    const SqlStatement statement = findAllStatement(query);
    SqlRows rows = co_await database->query(statement.sql, statement.args);
    co_return co_await employees(std::move(rows));
}

QCoro::Task<> EmployeeStore::save(AiEmployeeEntity e) {
    auto database = db();
    SqlValue apiKey;
    if (e.apiKey)
        apiKey = co_await ApiKeyCipher::forDatabase(_databaseManager.deviceId()).encrypt(*e.apiKey);
    co_await database->execute(
        QStringLiteral("INSERT OR REPLACE INTO employees (") + columnList(kEmployeeColumns) +
            QStringLiteral(") VALUES (") + QStringList(29, QStringLiteral("?")).join(QStringLiteral(", ")) + u')',
        sqlArgs(e.uuid, e.name, e.avatar, e.role, e.status, e.description, e.systemPrompt, e.provider, e.model, apiKey,
                e.apiBaseUrl, e.modelConfig, e.projectUuid, e.projectName, e.projectContext, e.workPath,
                static_cast<long long>(e.enableTools), static_cast<long long>(e.enableMcp), e.mcpConfig,
                e.permissionConfig, e.deviceId, e.currentDeviceId, static_cast<long long>(e.autoApprove),
                static_cast<long long>(e.sortOrder), static_cast<long long>(e.isPinned),
                static_cast<long long>(e.deleted), millisecondsOrNull(e.deletedTime), millisecondsOf(e.createTime),
                millisecondsOf(e.updateTime)));
}

QCoro::Task<> EmployeeStore::remove(QString uuid) {
    auto database = db();
    const SqlValue now = nowMillisecondsValue();
    co_await database->execute(
        QStringLiteral("UPDATE employees SET deleted = 1, deleted_time = ?, update_time = ? WHERE uuid = ?"),
        sqlArgs(now, now, uuid));
}

} // namespace zorv::pilot
