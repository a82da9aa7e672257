/*
 * Turns a space id into the paths and configuration that callers work with, by asking the one
 * SpaceConfigService for the space's entry. The database path falls back to the platform folder
 * when there is no storage path, while the cache folder has no fallback and throws. The documents
 * folder is the platform's unless an override is set.
 */
#include "core/space/space_util.h"

#include "core/space/space_config_service.h"
#include "core/utils/zorv_path_util.h"

#include <QStandardPaths>

namespace zorv {
namespace {
QString &documentsOverride() {
    static QString dir;
    return dir;
}
} // namespace

QString SpaceUtil::getCurrentSpaceId() { return SpaceConfigService::instance().getCurrentSpaceId(); }

QCoro::Task<QString> SpaceUtil::getDatabasePath(QString spaceId) {
    std::optional<SpaceConfig> config;
    try {
        config = co_await SpaceConfigService::instance().queryConfig(spaceId);
    } catch (...) {
        // A failed lookup counts as no configuration, so the database path still resolves.
        config.reset();
    }
    if (config && !config->storagePathText().isEmpty())
        co_return config->storagePathText() + u'/' + kDatabaseFileName;
    // The space id plays no part in this fallback path.
    const QString dir = co_await ZorvPathUtil::getDatabaseDir();
    co_return dir + u'/' + kDatabaseFileName;
}

QCoro::Task<QString> SpaceUtil::getDataDownloadCacheDir(QString spaceId) {
    // Unlike in getDatabasePath, an error of the lookup itself reaches the caller here.
    const std::optional<SpaceConfig> config = co_await SpaceConfigService::instance().queryConfig(spaceId);
    if (!config || config->storagePathText().isEmpty())
        throw NoSpaceConfigError();
    co_return config->storagePathText() + QStringLiteral("/.cache");
}

QCoro::Task<QString> SpaceUtil::createDefaultSpace() {
    const QString uuid = co_await SpaceConfigService::instance().createDefaultSpace();
    co_return uuid;
}

QCoro::Task<std::optional<SpaceConfig>> SpaceUtil::getCurrentSpaceConfig(QString spaceId) {
    if (spaceId.isEmpty())
        co_return std::nullopt;
    co_return co_await SpaceConfigService::instance().queryConfig(spaceId);
}

QString SpaceUtil::documentsDir() {
    if (!documentsOverride().isEmpty())
        return documentsOverride();
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

void SpaceUtil::setDocumentsDirForTests(const QString &dir) { documentsOverride() = dir; }

} // namespace zorv
