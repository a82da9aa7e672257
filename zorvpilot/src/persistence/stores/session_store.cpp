/*
 * Keeps one session row per employee, with a JSON config text that may hold API keys for several
 * devices. Keys are encrypted on the way into the table and decrypted on the way out, so callers
 * work with plain ones. Rows read by find, findAll and mergeRow pass through sessions, which also
 * seals keys found stored in plain text; save and mergeRow both write through write. Deletion is a
 * flag, and getOrCreate revives a deleted session instead of replacing it with a blank one.
 */
#include "zorvpilot/persistence/stores/session_store.h"

#include "persistence/api_key_cipher.h"
#include "persistence/stores/store_access.h"
#include "zorvpilot/utils/logger.h"
#include "zorvline_shared/change_time.h"
#include "zorvline_shared/outside_json.h"

#include <functional>
#include <optional>
#include <stdexcept>

namespace zorv::pilot {
namespace {

// Created on first use and then shared by later calls.
const Logger &sessionStoreLog() {
    static const Logger log(QStringLiteral("SessionStore"));
    return log;
}

// The stored config text's entries; NULL or "" is none. Anything but an object of
// objects fails the read.
DeviceSessionConfigs storedSessionConfig(const SqlValue &value) {
    const QString text = value.toText();
    if (text.isEmpty())
        return {};
    Json decoded;
    try {
        decoded = parseOutsideJson(text);
    } catch (const OutsideJsonError &error) {
        // Parse errors leave as invalid_argument, the same type requiredMilliseconds throws, with
        // the store's name in the message.
        throw std::invalid_argument(std::string("SessionStore: config is not JSON: ") + error.what());
    }
    return AiEmployeeSessionEntity::configFromMap(decoded);
}

// NULL or a value of another type throws instead of becoming 0, which would pass for a session
// from 1970. A single such row makes the whole read fail.
std::int64_t requiredMilliseconds(const SqlRow &row, const char *column) {
    const SqlValue value = row.value(QLatin1String(column));
    if (!value.isInt())
        throw std::invalid_argument(std::string("SessionStore: ") + column + " must be an integer");
    return value.toInt();
}

} // namespace

SessionStore::SessionStore(DatabaseManager &databaseManager) : _databaseManager(databaseManager) {}

std::shared_ptr<SqliteDatabase> SessionStore::db() const { return storeDatabase(_databaseManager, "SessionStore"); }

// With both flags false the filter is "WHERE deleted != 1 AND is_archived != 1"; with both true
// there is no WHERE at all. Pinned sessions come first, and within each group the latest update
// leads.
QString SessionStore::findAllSql(bool includeArchived, bool includeDeleted) {
    QStringList conditions;
    if (!includeDeleted)
        conditions.append(QStringLiteral("deleted != 1"));
    if (!includeArchived)
        conditions.append(QStringLiteral("is_archived != 1"));
    const QString where =
        conditions.isEmpty() ? QString() : QStringLiteral("WHERE ") + conditions.join(QStringLiteral(" AND "));
    return QStringLiteral("SELECT * FROM sessions ") + where + QStringLiteral(" ORDER BY is_pinned DESC, update_time DESC");
}

// Works in three steps: build the entities, open sealed keys, then seal plain ones. A non-null
// executor is the one the sealing update runs on, so that a read inside a transaction also writes
// inside it.
QCoro::Task<QList<AiEmployeeSessionEntity>> SessionStore::sessions(SqlRows rows, SqlExecutor *on) {
    QList<AiEmployeeSessionEntity> out;
    out.reserve(rows.size());
    bool sealed = false;
    QList<std::pair<qsizetype, QString>> plainKeys; // session, stored config text
    for (const SqlRow &row : rows) {
        // The exact stored text is kept, because sealPlainKeys later compares it with the row to
        // notice a change in between.
        const QString storedConfig = row.value(QStringLiteral("config")).toText();
        AiEmployeeSessionEntity session;
        session.employeeId = row.value(QStringLiteral("employee_id")).toText();
        session.config = storedSessionConfig(row.value(QStringLiteral("config")));
        // The default title stands in for NULL only; an empty title is kept as it is.
        session.title = row.value(QStringLiteral("title")).toOptText().value_or(QStringLiteral("新对话"));
        session.isArchived = row.value(QStringLiteral("is_archived")).toInt(0);
        session.isPinned = row.value(QStringLiteral("is_pinned")).toInt(0);
        session.deleted = row.value(QStringLiteral("deleted")).toInt(0);
        if (const auto deleteTime = row.value(QStringLiteral("delete_time")).toOptInt())
            session.deleteTime = Moment::fromMillisecondsSinceEpoch(*deleteTime);
        session.createTime = Moment::fromMillisecondsSinceEpoch(requiredMilliseconds(row, "create_time"));
        session.updateTime = Moment::fromMillisecondsSinceEpoch(requiredMilliseconds(row, "update_time"));
        // Entries belong to devices, so one session can hold sealed and plain keys side by side.
        // sealed covers the whole list, whereas plain is decided for each session.
        bool plain = false;
        for (const auto &[device, entry] : session.config) {
            sealed = sealed || (entry.providerConfig && ApiKeyCipher::providerConfigHasEncryptedKey(*entry.providerConfig));
            plain = plain || (entry.providerConfig && ApiKeyCipher::providerConfigHasPlainKey(*entry.providerConfig));
        }
        // out.size() is taken before the append, so it is the index this session is about to get.
        // An index stays valid while the list grows.
        if (plain)
            plainKeys.append({out.size(), storedConfig});
        out.append(std::move(session));
    }
    // The cipher is prepared only if some key is sealed, so a list without sealed keys skips that
    // work.
    bool undecryptable = false;
    if (sealed)
        co_await openSealedKeys(out, &undecryptable);
    // Keys an earlier version stored in plain text are sealed on first read. Not while sealed
    // ones fail to open: a data key made now would take the place of the one they need.
    if (!undecryptable)
        for (const auto &[at, stored] : plainKeys)
            co_await sealPlainKeys(out[at], stored, on);
    co_return out;
}

// Changes the sessions in place. A key that fails to open does not stop the rest: it is logged
// with employee and device, and the flag is set for the caller. The flag is only ever raised, so
// one failure among many is not lost.
QCoro::Task<> SessionStore::openSealedKeys(QList<AiEmployeeSessionEntity> &out, bool *undecryptable) {
    ApiKeyCipher &cipher = ApiKeyCipher::forDatabase(_databaseManager.deviceId());
    // Awaited once before the loop, since decryptProviderConfig is then called without awaiting.
    co_await cipher.prepareForReading();
    for (AiEmployeeSessionEntity &session : out) {
        for (auto &[device, entry] : session.config) {
            if (!entry.providerConfig)
                continue;
            bool failed = false;
            entry.providerConfig = cipher.decryptProviderConfig(*entry.providerConfig, &failed);
            *undecryptable = *undecryptable || failed;
            if (failed)
                sessionStoreLog().warn(QStringLiteral("API key in the provider configuration of employee ") +
                                       session.employeeId + QStringLiteral(" on device ") + device +
                                       QStringLiteral(" could not be decrypted; it reads as absent"));
        }
    }
}

// Takes the session by value, so sealing changes this copy and the caller's entity keeps its
// readable keys. Entries without a provider configuration go into the text unchanged.
QCoro::Task<QString> SessionStore::storedConfigText(AiEmployeeSessionEntity session) {
    ApiKeyCipher &cipher = ApiKeyCipher::forDatabase(_databaseManager.deviceId());
    for (auto &pair : session.config) {
        if (!pair.second.providerConfig)
            continue;
        QString sealed = co_await cipher.encryptProviderConfig(*pair.second.providerConfig);
        pair.second.providerConfig = std::move(sealed);
    }
    co_return QString::fromStdString(session.configMap().dump());
}

// Runs after sealed keys have been opened, so the full config is encrypted anew, including entries
// that were sealed before. Errors derived from std::exception are logged and not passed on: the
// session has already been read, and the sealing is tried again on a later read.
QCoro::Task<> SessionStore::sealPlainKeys(AiEmployeeSessionEntity session, QString storedConfig, SqlExecutor *on) {
    try {
        const QString config = co_await storedConfigText(session);
        auto database = db();
        // Within mergeRow this is the running transaction, so the update belongs to the same unit
        // as the read before it.
        SqlExecutor &target = on ? *on : *database;
        // Only while the row still holds the text read: a save in between wins.
        co_await target.execute(QStringLiteral("UPDATE sessions SET config = ? WHERE employee_id = ? AND config = ?"),
                                   sqlArgs(config, session.employeeId, storedConfig));
    } catch (const std::exception &error) {
        sessionStoreLog().warn(QStringLiteral("API key in the provider configuration of employee ") + session.employeeId +
                               QStringLiteral(" is stored in plain text and could not be sealed: ") +
                               QString::fromUtf8(error.what()));
    }
}

// Returns deleted and archived sessions as well; getOrCreate relies on this to notice a deleted
// one.
QCoro::Task<std::optional<AiEmployeeSessionEntity>> SessionStore::find(QString employeeId) {
    auto database = db();
    SqlRows rows =
        co_await database->query(QStringLiteral("SELECT * FROM sessions WHERE employee_id = ?"), sqlArgs(employeeId));
    const QList<AiEmployeeSessionEntity> found = co_await sessions(std::move(rows));
    if (found.isEmpty())
        co_return std::nullopt;
    co_return found.first();
}

QCoro::Task<QList<AiEmployeeSessionEntity>> SessionStore::findAll(bool includeArchived, bool includeDeleted) {
    auto database = db();
    SqlRows rows = co_await database->query(findAllSql(includeArchived, includeDeleted));
    co_return co_await sessions(std::move(rows));
}

QCoro::Task<> SessionStore::save(AiEmployeeSessionEntity session) {
    auto database = db();
    co_await write(*database, std::move(session));
}

// Reads the row, lets the caller choose and writes the choice in one transaction, so the choice
// rests on the row it replaces. The result holds the row as it was and what was saved.
QCoro::Task<StoredMerge<AiEmployeeSessionEntity>> SessionStore::mergeRow(QString employeeId,
                                                                        MergeChoice<AiEmployeeSessionEntity> choose) {
    auto database = db();
    StoredMerge<AiEmployeeSessionEntity> out;
    std::function<QCoro::Task<>(SqlExecutor &)> body = [this, &employeeId, &choose, &out](SqlExecutor &txn) -> QCoro::Task<> {
        SqlRows rows =
            co_await txn.query(QStringLiteral("SELECT * FROM sessions WHERE employee_id = ?"), sqlArgs(employeeId));
        // The transaction is passed on because this read may itself have to seal plain keys.
        const QList<AiEmployeeSessionEntity> found = co_await sessions(std::move(rows), &txn);
        out.before = found.isEmpty() ? std::nullopt : std::optional<AiEmployeeSessionEntity>(found.first());
        // An empty choice means that nothing is to be written. choose receives an empty value if
        // the employee has no row yet.
        out.saved = co_await choose(out.before);
        if (out.saved)
            co_await write(txn, *out.saved);
    };
    co_await database->transaction(body);
    co_return out;
}

// The config is sealed before the statement is issued, so readable keys are not bound into the
// table. The nine values follow the column list by position, and the whole row is replaced.
QCoro::Task<> SessionStore::write(SqlExecutor &on, AiEmployeeSessionEntity session) {
    const QString config = co_await storedConfigText(session);
    co_await on.execute(
        QStringLiteral("INSERT OR REPLACE INTO sessions (employee_id, config, title, is_archived, is_pinned, deleted, "
                       "delete_time, create_time, update_time) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        sqlArgs(session.employeeId, config, session.title, static_cast<long long>(session.isArchived),
                static_cast<long long>(session.isPinned), static_cast<long long>(session.deleted),
                millisecondsOrNull(session.deleteTime), millisecondsOf(session.createTime),
                millisecondsOf(session.updateTime)));
}

// Has three outcomes: a new session is saved and returned, a deleted one is revived, and a live
// one comes back untouched.
QCoro::Task<AiEmployeeSessionEntity> SessionStore::getOrCreate(QString employeeId) {
    std::optional<AiEmployeeSessionEntity> found = co_await find(employeeId);
    if (!found) {
        const Moment now = Moment::now();
        AiEmployeeSessionEntity created(employeeId, now, now);
        co_await save(created);
        co_return created;
    }
    // Reviving starts from the stored session, so title and config survive the deletion.
    if (found->deleted == 1) {
        AiEmployeeSessionChanges revive;
        revive.deleted = 0;
        revive.deleteTime = std::optional<Moment>();
        // The new time must lie after the stored one, or devices would keep the deleted copy as
        // the newer. With 5000 stored and a local clock at 4000 the result is 5001.
        revive.updateTime = changeTimeAfter(found->updateTime);
        AiEmployeeSessionEntity revived = found->copyWith(revive);
        co_await save(revived);
        co_return revived;
    }
    co_return *found;
}

QCoro::Task<> SessionStore::remove(QString employeeId) {
    // Marked in place, after the row's last time (which another device's clock may have set ahead:
    // the devices keep the copy with the newer time) as the write finds it: a copy merged while
    // the delete waited keeps what it brought, and is covered. As changeTimeAfter: now, or a
    // millisecond after the last time.
    auto database = db();
    // Both right-hand sides see the row's old update_time, so the two columns get the same value:
    // with 5000 stored, a clock at 4000 gives 5001 and one at 9000 gives 9000. COALESCE is needed
    // because MAX with a NULL argument yields NULL. The numbered parameters let the time be bound
    // once and used twice.
    co_await database->execute(
        QStringLiteral("UPDATE sessions SET deleted = 1, delete_time = MAX(?1, COALESCE(update_time, 0) + 1), "
                       "update_time = MAX(?1, COALESCE(update_time, 0) + 1) WHERE employee_id = ?2"),
        sqlArgs(nowMillisecondsValue(), employeeId));
}

} // namespace zorv::pilot
