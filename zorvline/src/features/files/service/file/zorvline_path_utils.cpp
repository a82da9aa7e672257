/*
 * Works out which folders of a space may hold asset bytes and checks paths against them.
 * SpaceAssetFolders::of builds the folder list from the space's settings, and confine tests a path
 * against that list and the disk. An object not filled by of has an empty list, so confine rejects
 * every path.
 */
#include "features/files/service/file/zorvline_path_utils.h"

#include "core/space/space_config_service.h"
#include "core/space/space_util.h"
#include "zorv_editor/file_utils.h"
#include "zorvline_shared/json.h"

#include <QFileInfo>

namespace zorv {
namespace {

// The key id of a private space's engine folders, when the key settings name a safe one.
std::optional<QString> privateKeyId(const std::optional<QString> &keyConfig) {
    if (!keyConfig || keyConfig->isEmpty())
        return std::nullopt;
    // With exceptions turned off, broken JSON gives a discarded value, which then fails the object
    // test.
    const Json parsed = Json::parse(keyConfig->toStdString(), nullptr, false); // own data: our space settings
    if (!parsed.is_object())
        return std::nullopt;
    const auto isPublic = parsed.find("isPublic");
    // Only an explicit false names a private space; a missing or non-boolean value counts as
    // public.
    if (isPublic == parsed.end() || !isPublic->is_boolean() || isPublic->get<bool>())
        return std::nullopt;
    const auto key = parsed.find("secretKey");
    if (key == parsed.end() || !key->is_string())
        return std::nullopt;
    const QString id = key->get<QString>();
    // The id becomes one segment below /private/, so it has to pass the name check before it is
    // joined to the root.
    if (!editor::FileUtils::isSafeFileName(id))
        return std::nullopt;
    return id;
}

} // namespace

QString ZorvlinePathUtils::getZorvlinePath() { return SpaceUtil::documentsDir() + QStringLiteral("/zorvline"); }

QCoro::Task<SpaceAssetFolders> SpaceAssetFolders::of(QString spaceId) {
    std::optional<SpaceConfig> config;
    if (!spaceId.isEmpty())
        config = co_await SpaceConfigService::instance().queryConfig(spaceId);
    SpaceAssetFolders folders;
    folders.root = config && !config->storagePathText().isEmpty() ? config->storagePathText()
                                                                  : ZorvlinePathUtils::getZorvlinePath();
    folders.assets = folders.root + QStringLiteral("/assets");
    folders.all << folders.assets << folders.root + QStringLiteral("/public/assets");
    if (config) {
        if (const std::optional<QString> key = privateKeyId(config->keyConfig))
            folders.all << folders.root + QStringLiteral("/private/") + *key + QStringLiteral("/assets");
    }
    co_return folders;
}

std::optional<QString> SpaceAssetFolders::confine(const QString &path) const {
    if (path.isEmpty())
        return std::nullopt;
    const QFileInfo file(path);
    if (!file.isFile())
        return std::nullopt;
    const QString real = file.canonicalFilePath();
    if (real.isEmpty())
        return std::nullopt;
    for (const QString &folder : all) {
        const QString realFolder = QFileInfo(folder).canonicalFilePath();
        // The added slash keeps a sibling out: /r/assets2/a.png does not start with /r/assets/. A
        // folder that does not exist resolves to an empty path and is skipped.
        if (!realFolder.isEmpty() && real.startsWith(realFolder + u'/'))
            return path;
    }
    return std::nullopt;
}

} // namespace zorv
