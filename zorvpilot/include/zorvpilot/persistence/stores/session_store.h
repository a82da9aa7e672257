#pragma once
// The one session of each AI employee (table sessions). An "apiKey" inside a device
// entry's providerConfig text is stored sealed and read back in the clear.
#include "zorvline_local/sql_value.h"
#include "zorvpilot/persistence/entities/ai_employee_session_entity.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <memory>

namespace zorv {
class SqliteDatabase;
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

    // The statement findAll runs.
    static QString findAllSql(bool includeArchived, bool includeDeleted);

private:
    std::shared_ptr<SqliteDatabase> db() const;
    QCoro::Task<QList<AiEmployeeSessionEntity>> sessions(SqlRows rows);
    // Opens the sealed keys of the sessions' provider configurations; `undecryptable` is set
    // when one does not open (it then reads null).
    QCoro::Task<> openSealedKeys(QList<AiEmployeeSessionEntity> &sessions, bool *undecryptable);
    // Stores the session's configuration again with the keys that an earlier version wrote
    // in plain text sealed, while the row still holds `storedConfig`.
    QCoro::Task<> sealPlainKeys(AiEmployeeSessionEntity session, QString storedConfig);
    // The config column's text for the session, its keys sealed.
    QCoro::Task<QString> storedConfigText(AiEmployeeSessionEntity session);

    DatabaseManager &_databaseManager;
};

} // namespace zorv::pilot
