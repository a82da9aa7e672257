#pragma once
// The one session of each AI employee (table sessions). An "apiKey" inside a device
// entry's providerConfig text is stored sealed and read back in the clear.
#include "zorvline_local/sql_value.h"
#include "zorvpilot/persistence/entities/ai_employee_session_entity.h"
#include "zorvpilot/persistence/stores/stored_merge.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <memory>
#include <optional>

namespace zorv {
class SqliteDatabase;
class SqlExecutor;
}

namespace zorv::pilot {

class DatabaseManager;

class SessionStore {
public:
    explicit SessionStore(DatabaseManager &databaseManager);

    // Deleted sessions are found too.
    QCoro::Task<std::optional<AiEmployeeSessionEntity>> find(QString employeeId);
    // Pinned first, then the most recently updated.
    QCoro::Task<QList<AiEmployeeSessionEntity>> findAll(bool includeArchived = false, bool includeDeleted = false);
    QCoro::Task<> save(AiEmployeeSessionEntity session);
    // The session, made (and saved) when there is none, revived when it was deleted.
    QCoro::Task<AiEmployeeSessionEntity> getOrCreate(QString employeeId);
    // Soft delete (`delete`); nothing without a session.
    QCoro::Task<> remove(QString employeeId);
    // The employee's session (deleted ones too) handed to `choose`, and the session it answers
    // saved, in one transaction: no other write commits between the read and the write, and on
    // a failure the row is as it was. `choose` runs inside the transaction: it must not wait on
    // this database.
    QCoro::Task<StoredMerge<AiEmployeeSessionEntity>> mergeRow(QString employeeId,
                                                               MergeChoice<AiEmployeeSessionEntity> choose);

    // The statement findAll runs.
    static QString findAllSql(bool includeArchived, bool includeDeleted);

private:
    std::shared_ptr<SqliteDatabase> db() const;
    // `on`: the transaction the rows were read in (none: the database).
    QCoro::Task<QList<AiEmployeeSessionEntity>> sessions(SqlRows rows, SqlExecutor *on = nullptr);
    QCoro::Task<> write(SqlExecutor &on, AiEmployeeSessionEntity session);
    // Opens the sealed keys of the sessions' provider configurations; `undecryptable` is set
    // when one does not open (it then reads null).
    QCoro::Task<> openSealedKeys(QList<AiEmployeeSessionEntity> &sessions, bool *undecryptable);
    // Stores the session's configuration again with the keys that an earlier version wrote
    // in plain text sealed, while the row still holds `storedConfig`.
    QCoro::Task<> sealPlainKeys(AiEmployeeSessionEntity session, QString storedConfig, SqlExecutor *on);
    // The config column's text for the session, its keys sealed.
    QCoro::Task<QString> storedConfigText(AiEmployeeSessionEntity session);

    DatabaseManager &_databaseManager;
};

} // namespace zorv::pilot
