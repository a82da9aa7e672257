#pragma once
// The users of this device's database of an earlier version (the documents
// folder's "zorvline_local.db") as import sources, each with the counts of its
// rows, deleted ones included. The file is read, never created or upgraded.
#include "features/import_export/service/import/import_source.h"

#include <QCoro/QCoroTask>
#include <QList>

namespace zorv {

class ImportSourceDatabase;
class LocalDataServiceImpl;

struct LocalDataService {
    static LocalDataServiceImpl &instance();
};

class LocalDataServiceImpl {
public:
    // The application documents folder + "/zorvline_local.db".
    QCoro::Task<QString> getDatabasePath();
    // One source per user row, newest first; none when the file does not exist.
    // A file that cannot be read fails.
    QCoro::Task<QList<LocalImportSource>> getLocalUsers();
    // The user's rows of the fifteen kind tables; empty counts when the file is missing
    // or unreadable, 0 for a table that cannot be counted. Never fails.
    QCoro::Task<DataStats> getDataStats(int userId, QString dbPath);

private:
    QCoro::Task<DataStats> countUser(std::shared_ptr<ImportSourceDatabase> db, int userId);
};

} // namespace zorv
