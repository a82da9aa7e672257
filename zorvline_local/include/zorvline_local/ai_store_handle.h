#pragma once
// The database handle a data-access object of the AI stores was made for,
// reopened through LocalDatabase when it was closed since.
#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace zorv {

class SqliteDatabase;

class AiStoreHandle {
public:
    explicit AiStoreHandle(std::shared_ptr<SqliteDatabase> database);
    const QString &path() const { return _path; }
    QCoro::Task<std::shared_ptr<SqliteDatabase>> database();

private:
    std::shared_ptr<SqliteDatabase> _database;
    QString _path;
};

} // namespace zorv
