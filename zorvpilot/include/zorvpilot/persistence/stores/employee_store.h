#pragma once
// The AI employees of an agent database (table employees). The API key is stored
// sealed (see the cipher of the database) and read back in the clear; a key stored in
// plain text by an earlier version reads as it is and is sealed at the next save.
#include "zorvline_local/sql_value.h"
#include "zorvpilot/persistence/entities/ai_employee_entity.h"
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

struct EmployeeQuery {
    std::optional<QString> deviceId; // given (the empty text too): that device's employees
    std::optional<QString> keyword;  // name or description contains it literally
    std::optional<QString> status;
    bool includeDeleted = false;
    // False: every apiKey reads as absent and nothing is decrypted (lists that only show
    // employees; the key is read with the one employee whose provider is called).
    bool withApiKeys = true;
};

class EmployeeStore {
public:
    explicit EmployeeStore(DatabaseManager &databaseManager);

    QCoro::Task<std::optional<AiEmployeeEntity>> find(QString uuid);
    QCoro::Task<std::optional<AiEmployeeEntity>> findIncludingDeleted(QString uuid);
    // Pinned first, then by sort_order.
    // (A default made by braces would be destroyed twice in an awaiting caller's statement under g++ 12.)
    QCoro::Task<QList<AiEmployeeEntity>> findAll(EmployeeQuery query = EmployeeQuery());
    // The whole row; fails with ApiKeyCipherError (nothing stored) when the key
    // cannot be sealed.
    QCoro::Task<> save(AiEmployeeEntity employee);
    // Soft delete (`delete`): deleted = 1 and both times now.
    QCoro::Task<> remove(QString uuid);
    // The row of the uuid (deleted ones too) handed to `choose`, and the record it answers
    // saved, in one transaction: no other write commits between the read and the write, and on
    // a failure the row is as it was. `choose` runs inside the transaction: it must not wait on
    // this database.
    QCoro::Task<StoredMerge<AiEmployeeEntity>> mergeRow(QString uuid, MergeChoice<AiEmployeeEntity> choose);

    // The statement findAll runs.
    static SqlStatement findAllStatement(const EmployeeQuery &query);

private:
    std::shared_ptr<SqliteDatabase> db() const;
    // `on`: the transaction the rows were read in (none: the database).
    QCoro::Task<QList<AiEmployeeEntity>> employees(SqlRows rows, bool withApiKeys = true, SqlExecutor *on = nullptr);
    // Replaces a key stored in plain text by an earlier version with its sealed form.
    QCoro::Task<> sealPlainKey(QString uuid, QString plain, SqlExecutor *on);
    QCoro::Task<> write(SqlExecutor &on, AiEmployeeEntity employee);

    DatabaseManager &_databaseManager;
};

} // namespace zorv::pilot
