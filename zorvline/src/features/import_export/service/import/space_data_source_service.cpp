#include "features/import_export/service/import/space_data_source_service.h"

#include "features/import_export/service/import/import_kinds.h"
#include "features/import_export/service/import/import_source_database.h"
#include "core/space/space_config_service.h"
#include "core/space/space_util.h"
#include "zorvline_shared/log_util.h"

namespace zorv {

SpaceDataSourceServiceImpl &SpaceDataSourceService::instance() {
    static SpaceDataSourceServiceImpl service;
    return service;
}

QCoro::Task<QList<SpaceImportSource>> SpaceDataSourceServiceImpl::getOtherSpaces() {
    const QList<SpaceConfig> configs = co_await SpaceConfigService::instance().queryAllConfigs();
    const QString current = SpaceUtil::getCurrentSpaceId();
    QList<SpaceImportSource> sources;
    for (const SpaceConfig &config : configs) {
        if (config.uuid && *config.uuid == current)
            continue;
        SpaceImportSource source;
        source.spaceId = config.uuidText();
        source.spaceName = config.name.value_or(QStringLiteral("未命名空间"));
        source.storagePath = config.storagePathText();
        source.createTime = config.createTime;
        source.stats = co_await getSpaceDataStats(source.spaceId);
        sources.append(std::move(source));
    }
    co_return sources;
}

QCoro::Task<QString> SpaceDataSourceServiceImpl::getSpaceDatabasePath(QString spaceId) {
    const std::optional<SpaceConfig> config = co_await SpaceConfigService::instance().queryConfig(spaceId);
    if (config && !config->storagePathText().isEmpty())
        co_return config->storagePathText() + u'/' + SpaceUtil::kDatabaseFileName;
    const QString path = co_await SpaceUtil::getDatabasePath(spaceId);
    co_return path;
}

QCoro::Task<DataStats> SpaceDataSourceServiceImpl::getSpaceDataStats(QString spaceId) {
    const QString path = co_await getSpaceDatabasePath(spaceId);
    std::shared_ptr<ImportSourceDatabase> db;
    try {
        db = co_await ImportSourceDatabase::open(path);
    } catch (const std::exception &e) {
        LogUtil::print(QStringLiteral("读取空间数据统计失败: ") + spaceId + QStringLiteral(", ") + QString::fromUtf8(e.what()));
        co_return DataStats::empty();
    }
    OrderedMap<ZorvkeepDataType, std::int64_t> counts;
    for (const ImportKind &kind : importKinds()) {
        QString sql = QStringLiteral("SELECT COUNT(*) as count FROM ") + QString::fromLatin1(kind.table);
        if (kind.type == ZorvkeepDataType::note)
            sql += QStringLiteral(" WHERE deleted = 0");
        std::int64_t count = 0;
        try {
            count = co_await db->count(sql);
        } catch (...) {
        }
        counts.set(kind.type, count);
    }
    co_return importStatsOf(counts);
}

} // namespace zorv
