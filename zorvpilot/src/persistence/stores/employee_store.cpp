/*
 * Reads and writes rows of the employees table and converts them to AiEmployeeEntity. Reads go
 * from SQL rows through a column lookup and a typed row reader into employees(), which also opens
 * stored API keys and seals the ones still in plain text. Writes end in write(), which encrypts
 * the key and replaces the whole row; save() calls it on the database and mergeRow() inside a
 * transaction, so that the row it read and the row it writes belong together. The column table,
 * the column enum and the argument list in write() share one order and have to change together.
 */
#include "zorvpilot/persistence/stores/employee_store.h"

#include "persistence/api_key_cipher.h"
#include "persistence/stores/store_access.h"
#include "zorvline_local/sql_identifiers.h"
#include "persistence/entities/entity_map.h"
#include "zorvpilot/utils/logger.h"

#include <array>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>

namespace zorv::pilot {
namespace {

const Logger &employeeStoreLog() {
    static const Logger log(QStringLiteral("EmployeeStore"));
    return log;
}

// Pairs of database column and entity map key. The order is a contract: EmployeeColumn indexes
// into this table by position, and write() takes its column list from here while binding its
// values by hand in the same order. The second name is what a type error reports.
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

// Callers keep the returned pointer in a local, so the connection stays alive across their
// co_await points.
std::shared_ptr<SqliteDatabase> EmployeeStore::db() const { return storeDatabase(_databaseManager, "EmployeeStore"); }

// Adds a condition and its argument in the same step, so placeholders and values stay in one
// order. With deviceId "d1", a keyword and includeDeleted false, the text becomes "deleted = 0 AND
// device_id = ? AND (name LIKE ? ... OR description LIKE ? ...)" with the arguments d1, pattern,
// pattern.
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
    // An empty keyword counts as no filter. The ESCAPE clause makes the backslash the escape
    // character of the pattern, which SQLite does not assume by default.
    if (query.keyword && !query.keyword->isEmpty()) {
        conditions.append(QStringLiteral("(name LIKE ? ESCAPE '\\' OR description LIKE ? ESCAPE '\\')"));
        const QString pattern = likeContains(*query.keyword);
        // Bound twice because the condition has two placeholders, one for the name and one for the
        // description.
        args.append(pattern);
        args.append(pattern);
    }
    // With no filter at all, "1=1" keeps the WHERE clause valid.
    const QString where = conditions.isEmpty() ? QStringLiteral("1=1") : conditions.join(QStringLiteral(" AND "));
    return {QStringLiteral("SELECT * FROM employees WHERE ") + where +
                QStringLiteral(" ORDER BY is_pinned DESC, sort_order ASC"),
            args};
}

namespace {

// Where each column of kEmployeeColumns sits in the rows of one result (-1: not there).
struct EmployeeColumns {
    // Compared by address only: the same list object means the positions in `at` still hold, so
    // the name search is skipped for later rows that share it.
    const QStringList *names = nullptr;
    // Indexed by EmployeeColumn. The initial zeros are not real positions; lookUp() has to run for
    // a row before a reader uses this.
    std::array<int, std::size(kEmployeeColumns)> at{};

    void lookUp(const SqlRow &row) {
        if (names == &row.columns())
            return;
        names = &row.columns();
        for (std::size_t i = 0; i < at.size(); ++i)
            at[i] = int(names->indexOf(QLatin1String(kEmployeeColumns[i].column)));
    }
};

// A row as AiEmployeeEntity::fromMap reads its map form: NULL, a blob or a missing column is
// absent, a value of another type throws std::invalid_argument naming the key.
class EmployeeRowReader {
public:
    EmployeeRowReader(const SqlRow &row, const EmployeeColumns &columns) : _row(row), _columns(columns) {}

    // The result points into the row and is valid only as long as the row is. A column that the
    // result lacks, or that lies past the end of the row, gives nullptr just as NULL does.
    const SqlValue *present(int column) const {
        const int i = _columns.at[std::size_t(column)];
        if (i < 0 || i >= _row.size())
            return nullptr;
        const SqlValue &v = _row.at(i);
        return v.isNull() || v.isBlob() ? nullptr : &v;
    }
    // Keeps "absent" and "wrong type" apart: the first gives nullopt, the second throws. Callers
    // can therefore put value_or() behind it without a default hiding a value of the wrong type.
    std::optional<QString> text(int column) const {
        const SqlValue *v = present(column);
        if (!v)
            return std::nullopt;
        if (!v->isText())
            mapform::typeError(kRecord, kEmployeeColumns[column].key, "a text");
        return v->toText();
    }
    // Turns absence into the same error as a wrong type, for columns an employee cannot do
    // without.
    QString requiredText(int column) const {
        std::optional<QString> v = text(column);
        if (!v)
            mapform::typeError(kRecord, kEmployeeColumns[column].key, "a text");
        return std::move(*v);
    }
    std::optional<std::int64_t> integer(int column) const {
        const SqlValue *v = present(column);
        if (!v)
            return std::nullopt;
        if (!v->isInt())
            mapform::typeError(kRecord, kEmployeeColumns[column].key, "an integer");
        return v->toOptInt();
    }
    // Builds on integer(), so NULL gives nullopt and text in a time column throws. The record and
    // key names go along for the error message.
    std::optional<Moment> milliseconds(int column) const {
        const auto ms = integer(column);
        if (!ms)
            return std::nullopt;
        return mapform::localMilliseconds(*ms, kRecord, kEmployeeColumns[column].key);
    }

private:
    static constexpr const char *kRecord = "AiEmployeeEntity";
    // Both members are references, so a reader must not outlive the row or the column positions it
    // was made from.
    const SqlRow &_row;
    const EmployeeColumns &_columns;
};

// The columns by their place in kEmployeeColumns.
enum EmployeeColumn {
    // The order has to match kEmployeeColumns entry by entry. For example cApiKey is 9, and entry
    // 9 of the table is api_key/apiKey. cColumnCount stays last so that it equals the number of
    // columns.
    cUuid, cName, cAvatar, cRole, cStatus, cDescription, cSystemPrompt, cProvider, cModel, cApiKey, cApiBaseUrl,
    cModelConfig, cProjectUuid, cProjectName, cProjectContext, cWorkPath, cEnableTools, cEnableMcp, cMcpConfig,
    cPermissionConfig, cDeviceId, cCurrentDeviceId, cAutoApprove, cSortOrder, cIsPinned, cDeleted, cDeletedTime,
    cCreateTime, cUpdateTime, cColumnCount
};
// Catches a column added to one list and forgotten in the other. It compares counts only, so two
// swapped entries would still compile and read the wrong column.
static_assert(cColumnCount == std::size(kEmployeeColumns));

// Every member but the API key, which the caller reads (or leaves absent).
AiEmployeeEntity employeeFromRow(const EmployeeRowReader &r) {
    AiEmployeeEntity e;
    // A row without uuid or name throws here, which ends the read of the whole list, not just of
    // this row.
    e.uuid = r.requiredText(cUuid);
    e.name = r.requiredText(cName);
    e.avatar = r.text(cAvatar);
    // Defaults stand in for NULL or a missing column; a value that is present is kept as it is,
    // even an empty text.
    e.role = r.text(cRole).value_or(QStringLiteral("assistant"));
    e.status = r.text(cStatus).value_or(QStringLiteral("active"));
    e.description = r.text(cDescription);
    e.systemPrompt = r.text(cSystemPrompt);
    e.provider = r.text(cProvider);
    e.model = r.text(cModel);
    e.apiBaseUrl = r.text(cApiBaseUrl);
    e.modelConfig = r.text(cModelConfig);
    e.projectUuid = r.text(cProjectUuid);
    e.projectName = r.text(cProjectName);
    e.projectContext = r.text(cProjectContext);
    e.workPath = r.text(cWorkPath);
    // The one integer flag whose default is 1: tools count as enabled when nothing is stored,
    // while the other flags and the sort order fall back to 0.
    e.enableTools = r.integer(cEnableTools).value_or(1);
    e.enableMcp = r.integer(cEnableMcp).value_or(0);
    e.mcpConfig = r.text(cMcpConfig);
    e.permissionConfig = r.text(cPermissionConfig);
    e.deviceId = r.text(cDeviceId);
    e.currentDeviceId = r.text(cCurrentDeviceId);
    e.autoApprove = r.integer(cAutoApprove).value_or(0);
    e.sortOrder = r.integer(cSortOrder).value_or(0);
    e.isPinned = r.integer(cIsPinned).value_or(0);
    e.deleted = r.integer(cDeleted).value_or(0);
    e.deletedTime = r.milliseconds(cDeletedTime);
    // A missing creation or update time becomes the epoch, so it compares as older than later
    // times. deletedTime stays absent instead.
    e.createTime = r.milliseconds(cCreateTime).value_or(Moment::fromMillisecondsSinceEpoch(0));
    e.updateTime = r.milliseconds(cUpdateTime).value_or(Moment::fromMillisecondsSinceEpoch(0));
    return e;
}

} // namespace

// Maps rows to entities, with or without their API keys. `on` is the executor used to seal plain
// keys, and null means the store's own database. With keys it takes two passes: the first only
// finds out whether a sealed key is there, the second decrypts and collects plain keys. The
// sealing writes come last, after the result is complete.
QCoro::Task<QList<AiEmployeeEntity>> EmployeeStore::employees(SqlRows rows, bool withApiKeys, SqlExecutor *on) {
    EmployeeColumns columns;
    QList<AiEmployeeEntity> out;
    out.reserve(rows.size());
    // Without keys the cipher is not touched at all, and apiKey stays absent in each entity.
    if (!withApiKeys) {
        for (const SqlRow &row : rows) {
            columns.lookUp(row);
            out.append(employeeFromRow(EmployeeRowReader(row, columns)));
        }
        co_return out;
    }
    ApiKeyCipher &cipher = ApiKeyCipher::forDatabase(_databaseManager.deviceId());
    // Preparing the cipher is awaited once before the second pass, and left out when no stored key
    // is encrypted. A key column of another type does not throw in this pass; text() reports it in
    // the next one.
    bool sealed = false;
    for (const SqlRow &row : rows) {
        columns.lookUp(row);
        if (const SqlValue *key = EmployeeRowReader(row, columns).present(cApiKey))
            sealed = sealed || (key->isText() && ApiKeyCipher::isEncrypted(key->toText()));
    }
    if (sealed)
        co_await cipher.prepareForReading();
    QList<std::pair<QString, QString>> plainKeys; // uuid, key
    bool undecryptable = false;
    for (const SqlRow &row : rows) {
        columns.lookUp(row);
        const EmployeeRowReader reader(row, columns);
        AiEmployeeEntity employee = employeeFromRow(reader);
        if (const auto stored = reader.text(cApiKey)) {
            // An empty result means that the key could not be opened. The employee is still
            // returned, with apiKey absent, and the flag keeps plain keys from being sealed in
            // this call.
            const auto plain = cipher.decrypt(*stored);
            if (!plain) {
                undecryptable = true;
                employeeStoreLog().warn(QStringLiteral("API key of employee ") + employee.uuid +
                                        QStringLiteral(" could not be decrypted; it reads as absent"));
            } else if (!stored->isEmpty() && !ApiKeyCipher::isEncrypted(*stored)) {
                // Reached only for a non-empty key that is not in encrypted form. The stored text
                // is kept because sealPlainKey() compares against it.
                plainKeys.append({employee.uuid, *stored});
            }
            employee.apiKey = plain;
        }
        out.append(std::move(employee));
    }
    // Keys an earlier version stored in plain text are sealed on first read. Not while sealed
    // ones fail to open: a data key made now would take the place of the one they need.
    if (!undecryptable)
        for (const auto &[uuid, key] : plainKeys)
            co_await sealPlainKey(uuid, key, on);
    co_return out;
}

// Replaces one plain key by its encrypted form. The texts are taken by value because the coroutine
// still needs them after it has been suspended.
QCoro::Task<> EmployeeStore::sealPlainKey(QString uuid, QString plain, SqlExecutor *on) {
    try {
        const QString sealed = co_await ApiKeyCipher::forDatabase(_databaseManager.deviceId()).encrypt(plain);
        // Held even when `on` is given, because `target` may refer to this object until the update
        // is done.
        auto database = db();
        SqlExecutor &target = on ? *on : *database;
        // Only while the row still holds that plain key: a save in between wins.
        co_await target.execute(QStringLiteral("UPDATE employees SET api_key = ? WHERE uuid = ? AND api_key = ?"),
                                   sqlArgs(sealed, uuid, plain));
    } catch (const std::exception &error) {
        // The error ends here, so a key that cannot be sealed does not fail the read that found
        // it. The row keeps its plain key, and a later read with keys tries again.
        employeeStoreLog().warn(QStringLiteral("API key of employee ") + uuid +
                                QStringLiteral(" is stored in plain text and could not be sealed: ") +
                                QString::fromUtf8(error.what()));
    }
}

// A soft-deleted employee counts as not found here; findIncludingDeleted() returns it.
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

// The statement is a local, so its text and arguments live until the query has finished. Keys are
// decrypted only if the query asks for them.
QCoro::Task<QList<AiEmployeeEntity>> EmployeeStore::findAll(EmployeeQuery query) {
    auto database = db();
    const SqlStatement statement = findAllStatement(query);
    SqlRows rows = co_await database->query(statement.sql, statement.args);
    co_return co_await employees(std::move(rows), query.withApiKeys);
}

QCoro::Task<> EmployeeStore::save(AiEmployeeEntity e) {
    auto database = db();
    co_await write(*database, std::move(e));
}

// Writes the entity as the whole row. An absent apiKey is written as NULL, so saving an entity
// that was read without its key does not keep the stored one. The executor is a parameter so that
// mergeRow() can write inside its own transaction.
QCoro::Task<> EmployeeStore::write(SqlExecutor &on, AiEmployeeEntity e) {
    SqlValue apiKey;
    if (e.apiKey)
        apiKey = co_await ApiKeyCipher::forDatabase(_databaseManager.deviceId()).encrypt(*e.apiKey);
    // A row with the same unique key is removed and inserted anew, so no old column value
    // survives. The 29 placeholders, the columns of kEmployeeColumns and the bound values below
    // must agree in number and order.
    co_await on.execute(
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

// Reads the row, lets `choose` decide and writes its answer within one transaction, so no other
// write falls between the decision and the save. `before` is what was stored, empty if nothing
// was; `saved` is what was written, empty if `choose` returned nothing.
QCoro::Task<StoredMerge<AiEmployeeEntity>> EmployeeStore::mergeRow(QString uuid, MergeChoice<AiEmployeeEntity> choose) {
    auto database = db();
    StoredMerge<AiEmployeeEntity> out;
    // A named object on purpose: the captures of a lambda coroutine live in the lambda, so it has
    // to exist until the awaited transaction has finished. The captured references point to locals
    // and parameters of this coroutine, which outlive that await.
    std::function<QCoro::Task<>(SqlExecutor &)> body = [this, &uuid, &choose, &out](SqlExecutor &txn) -> QCoro::Task<> {
        SqlRows rows = co_await txn.query(QStringLiteral("SELECT * FROM employees WHERE uuid = ? LIMIT 1"), sqlArgs(uuid));
        // Keys are read so that `choose` sees the full row. Passing the transaction makes the
        // sealing of a plain key part of it.
        const QList<AiEmployeeEntity> found = co_await employees(std::move(rows), true, &txn);
        out.before = found.isEmpty() ? std::nullopt : std::optional<AiEmployeeEntity>(found.first());
        out.saved = co_await choose(out.before);
        if (out.saved)
            co_await write(txn, *out.saved);
    };
    co_await database->transaction(body);
    co_return out;
}

QCoro::Task<> EmployeeStore::remove(QString uuid) {
    // After the row's last time (which another device's clock may have set ahead: the devices keep
    // the copy with the newer time), read by the write itself: a copy merged while the delete
    // waited has that time. As changeTimeAfter: now, or a millisecond after the last time.
    auto database = db();
    // Both expressions see the row as it was before the update, so the two times come out equal.
    // With an update_time of 1500 and a clock at 1000 both become 1501; with a clock at 2000 both
    // become 2000. An unknown uuid changes nothing.
    co_await database->execute(
        QStringLiteral("UPDATE employees SET deleted = 1, deleted_time = MAX(?1, COALESCE(update_time, 0) + 1), "
                       "update_time = MAX(?1, COALESCE(update_time, 0) + 1) WHERE uuid = ?2"),
        sqlArgs(nowMillisecondsValue(), uuid));
}

} // namespace zorv::pilot
