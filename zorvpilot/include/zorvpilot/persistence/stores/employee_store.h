#pragma once
// The AI employees of an agent database (table employees). The API key is stored
// sealed (see the cipher of the database) and read back in the clear; a key stored in
// plain text by an earlier version reads as it is and is sealed at the next save.
#include "zorvline_local/sql_value.h"
#include "zorvpilot/persistence/entities/ai_employee_entity.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <memory>

namespace zorv {
class SqliteDatabase;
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
    QCoro::Task<QList<AiEmployeeEntity>> findAll(EmployeeQuery query = {});
    // The whole row; fails with ApiKeyCipherError (nothing stored) when the key
    // cannot be sealed.
    QCoro::Task<> save(AiEmployeeEntity employee);
    // Soft delete (`delete`): deleted = 1 and both times now.
    QCoro::Task<> remove(QString uuid);

    // The statement findAll runs.
    static SqlStatement findAllStatement(const EmployeeQuery &query);

private:
    std::shared_ptr<SqliteDatabase> db() const;
    QCoro::Task<QList<AiEmployeeEntity>> employees(SqlRows rows, bool withApiKeys = true);
    // Replaces a key stored in plain text by an earlier version with its sealed form.
    QCoro::Task<> sealPlainKey(QString uuid, QString plain);

    DatabaseManager &_databaseManager;
};

} // namespace zorv::pilot
