#include "features/import_export/service/import/local_data_service.h"

#include "features/import_export/service/import/import_kinds.h"
#include "features/import_export/service/import/import_source_database.h"
#include "core/space/space_util.h"
#include "zorvline_local/small_stores.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"

#include <QFileInfo>

namespace zorv {

LocalDataServiceImpl &LocalDataService::instance() {
    static LocalDataServiceImpl service;
    return service;
}

QCoro::Task<QString> LocalDataServiceImpl::getDatabasePath() {
    co_return SpaceUtil::documentsDir() + u'/' + SpaceUtil::kDatabaseFileName;
}

QCoro::Task<QList<LocalImportSource>> LocalDataServiceImpl::getLocalUsers() {
    const QString path = co_await getDatabasePath();
    QList<LocalImportSource> sources;
    if (!QFileInfo(path).isFile())
        co_return sources;
    std::shared_ptr<ImportSourceDatabase> db = co_await ImportSourceDatabase::open(path);
    const SqlRows rows = co_await db->query(QStringLiteral("SELECT * FROM zorv_user ORDER BY createTime DESC"));
    for (const SqlRow &row : rows) {
        const Json user = LocalUserService::userFromRow(row);
        LocalImportSource source;
        source.localUserId = user["id"].is_number_integer() ? user["id"].get<int>() : 0;
        source.dbPath = path;
        if (user["email"].is_string())
            source.email = user["email"].get<QString>();
        if (user.contains("userName") && user["userName"].is_string())
            source.userName = user["userName"].get<QString>();
        source.stats = co_await countUser(db, source.localUserId);
        sources.append(std::move(source));
    }
    co_return sources;
}

QCoro::Task<DataStats> LocalDataServiceImpl::getDataStats(int userId, QString dbPath) {
    std::shared_ptr<ImportSourceDatabase> db;
    try {
        db = co_await ImportSourceDatabase::open(dbPath);
    } catch (const std::exception &e) {
        LogUtil::print(QStringLiteral("[DEBUG] LocalDataServiceImpl: Error getting data stats: ") + QString::fromUtf8(e.what()));
        co_return DataStats::empty();
    }
    const DataStats stats = co_await countUser(db, userId);
    co_return stats;
}

QCoro::Task<DataStats> LocalDataServiceImpl::countUser(std::shared_ptr<ImportSourceDatabase> db, int userId) {
    LogUtil::print(QStringLiteral("[DEBUG] LocalDataServiceImpl: Getting data stats for userId=%1, dbPath=%2")
                       .arg(userId)
                       .arg(db->path()));
    OrderedMap<ZorvkeepDataType, std::int64_t> counts;
    QStringList results;
    for (const ImportKind &kind : importKinds()) {
        const QString table = QString::fromLatin1(kind.table);
        std::int64_t count = 0;
        try {
            count = co_await db->count(QStringLiteral("SELECT COUNT(*) as count FROM ") + table +
                                           QStringLiteral(" WHERE userId = ?"),
                                       sqlArgs(userId));
            LogUtil::print(QStringLiteral("[DEBUG] _countQuery: ") + table + QStringLiteral(" => ") + QString::number(count));
        } catch (const std::exception &e) {
            LogUtil::print(QStringLiteral("[DEBUG] _countQuery ERROR: ") + table + QStringLiteral(" - ") +
                           QString::fromUtf8(e.what()));
        }
        counts.set(kind.type, count);
        results << QString::number(count);
    }
    LogUtil::print(QStringLiteral("[DEBUG] LocalDataServiceImpl: Query results: [") + results.join(QStringLiteral(", ")) + u']');
    const DataStats stats = importStatsOf(counts);
    LogUtil::print(QStringLiteral("[DEBUG] LocalDataServiceImpl: Final stats: ") + stats.compactSummary());
    co_return stats;
}

} // namespace zorv
