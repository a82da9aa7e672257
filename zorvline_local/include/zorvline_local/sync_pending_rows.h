#pragma once
// Rows of the synced tables that a local write changed and the sync cache has not
// taken yet. The marks are written by triggers of the database's connection, in the
// transaction of the write itself, so a row committed before a crash is still marked
// when the program starts again; they are forgotten once the row's version (or a
// later one) is in the sync cache, or came from another device.
#include "zorvline_local/sql_value.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace zorv {

class SqlExecutor;
class SqlSteps;

struct SyncPendingRows {
    static inline const QString kTable = QStringLiteral("zorv_sync_pending");

    // The synced tables, parents before the rows that point at them.
    static const QStringList &tables();
    // The time columns that date a row's version (the largest of them is its stamp).
    static const QStringList &timeColumns();

    // On the opening's job of the worker: the marks' table, and the connection's triggers
    // on each synced table (an insert or update marks the row with its stamp, a delete
    // drops its mark).
    static void prepare(SqlSteps &db);

    struct Taken {
        QString uuid;
        std::int64_t stamp = 0; // the largest time of the version taken
    };
    // Drops the marks of the rows whose marked version is no later than the one taken.
    static QCoro::Task<> forget(SqlExecutor &db, QString table, QList<Taken> rows);
    // Up to `limit` marked rows of the table as stored, in uuid order after `afterUuid`.
    static QCoro::Task<SqlRows> page(SqlExecutor &db, QString table, QString afterUuid, int limit);
    // Up to `limit` rows of the table as stored whose stamp is `since` or later (every row
    // without one), in uuid order after `afterUuid`; a task item's kept note versions are left out.
    static QCoro::Task<SqlRows> pageSince(SqlExecutor &db, QString table, std::optional<std::int64_t> since,
                                          QString afterUuid, int limit);
    // Drops marks whose row is gone (a delete through a connection without the triggers).
    static QCoro::Task<> dropOrphans(SqlExecutor &db);
    static QCoro::Task<int> count(SqlExecutor &db);

    // Files of this device whose bytes the back end may not hold: a file row written here with
    // a path is marked by the connection's triggers in its own transaction, and the mark stays
    // until an upload of the bytes succeeded (or they came from the back end), so that an upload
    // that died with the program, or was never queued, is offered again.
    static inline const QString kFilesTable = QStringLiteral("zorv_sync_pending_file");
    // Up to `limit` marked live files, in uuid order after `afterUuid`; drops the marks of
    // files deleted or gone.
    static QCoro::Task<QStringList> unsentFiles(SqlExecutor &db, QString afterUuid, int limit);
    static QCoro::Task<> forgetFiles(SqlExecutor &db, QStringList uuids);
};

} // namespace zorv
