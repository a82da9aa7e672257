/*
 * Turns the storage type and its JSON settings into a client for a folder, WebDAV or S3-style back
 * end. getInstance is the entry point for a config: it prefers a storage object supplied by the
 * app and otherwise goes through create, which calls build and turns its errors into
 * ZorvkeepError. The JSON form of a listing entry and a listing helper that accepts a missing
 * folder stand beside this.
 */
#include "zorvkeep/zorvkeep_storage_client_service.h"

#include "zorvkeep/file_storage_client.h"
#include "zorvkeep/minio_storage_client.h"
#include "zorvkeep/webdav_storage_client.h"
#include "zorvkeep/zorvkeep_config.h"
#include "zorvkeep/zorvkeep_error.h"
#include "zorvline_shared/outside_json.h"

namespace zorvkeep {

// Both keys are written even when unset, as null; fromJson reads null and a missing key alike as
// unset, so an entry survives the round trip.
zorv::Json ZorvkeepStorageFile::toJson() const {
    zorv::Json j = zorv::Json::object();
    j["path"] = path ? zorv::Json(*path) : zorv::Json(nullptr);
    j["isDir"] = isDir ? zorv::Json(*isDir) : zorv::Json(nullptr);
    return j;
}

ZorvkeepStorageFile ZorvkeepStorageFile::fromJson(const zorv::Json &json) {
    ZorvkeepStorageFile f;
    if (auto it = json.find("path"); it != json.end() && !it->is_null())
        f.path = it->get<QString>();
    if (auto it = json.find("isDir"); it != json.end() && !it->is_null())
        f.isDir = it->get<bool>();
    return f;
}

namespace {

// A required setting is absent only when missing or null; an empty text passes.
std::optional<QString> setting(const zorv::Json &settings, const char *key) {
    auto it = settings.find(key);
    if (it == settings.end() || it->is_null())
        return std::nullopt;
    // A wrong type is reported as such and not as a missing setting: "basePath": 5 fails here,
    // while "basePath": null reaches the caller's own check.
    if (!it->is_string())
        throw ArgumentError(QStringLiteral("Setting \"") + QString::fromLatin1(key) + QStringLiteral("\" must be a string"));
    return it->get<QString>();
}

std::shared_ptr<ZorvkeepStorageClientService> build(const QString &storageType, const QString &storageConfig,
                                                    std::chrono::milliseconds transferTimeout) {
    // The settings are parsed before the type is looked at, so broken JSON is reported first even
    // for an unknown type.
    const zorv::Json settings = zorv::parseOutsideJson(storageConfig);
    if (!settings.is_object())
        throw ArgumentError(QStringLiteral("storageConfig must be a JSON object"));
    // Lower-cased once, so "WebDAV" and "webdav" choose the same client; the error for an unknown
    // type shows the lower-case form.
    const QString type = storageType.toLower();
    if (type == u"file") {
        auto base = setting(settings, "basePath");
        if (!base)
            throw ArgumentError(QStringLiteral("File storage requires \"basePath\" in storageConfig"));
        return std::make_shared<FileStorageClient>(*base);
    }
    if (type == u"webdav") {
        auto url = setting(settings, "url");
        if (!url)
            throw ArgumentError(QStringLiteral("WebDAV storage requires \"url\" in storageConfig"));
        // User name and password may be absent and are passed on as unset optionals.
        return std::make_shared<WebDAVStorageClient>(*url, setting(settings, "username"), setting(settings, "password"),
                                                     transferTimeout);
    }
    // Both names lead to the same client and need the same four settings; only the name in the
    // error text differs.
    if (type == u"s3" || type == u"minio") {
        auto endpoint = setting(settings, "endpoint");
        auto accessKey = setting(settings, "accessKey");
        auto secretKey = setting(settings, "secretKey");
        auto bucket = setting(settings, "bucket");
        if (!endpoint || !accessKey || !secretKey || !bucket)
            throw ArgumentError(
                (type == u"s3" ? QStringLiteral("S3") : QStringLiteral("MinIO")) +
                QStringLiteral(" storage requires \"endpoint\", \"accessKey\", \"secretKey\", and \"bucket\" in storageConfig"));
        // The region is the one optional setting here and becomes an empty string when absent.
        return std::make_shared<MinioStorageClient>(*endpoint, *accessKey, *secretKey, *bucket,
                                                    setting(settings, "region").value_or(QString()), transferTimeout);
    }
    throw ArgumentError(QStringLiteral("Unsupported storage type: ") + type);
}

} // namespace

// Does nothing and completes at once; co_return is what makes the body a coroutine.
QCoro::Task<> ZorvkeepStorageClientService::ensureBaseFolder() { co_return; }

std::shared_ptr<ZorvkeepStorageClientService> ZorvkeepStorageClientService::create(const QString &storageType,
                                                                                   const QString &storageConfig) {
    return create(storageType, storageConfig, ZorvkeepConfig::kDefaultTransferTimeout);
}

std::shared_ptr<ZorvkeepStorageClientService> ZorvkeepStorageClientService::create(const QString &storageType,
                                                                                   const QString &storageConfig,
                                                                                   std::chrono::milliseconds transferTimeout) {
    // Settings that are malformed, incomplete or of an unknown type reach the caller as one error
    // type with the cause in its text.
    try {
        return build(storageType, storageConfig, transferTimeout);
    } catch (const std::exception &e) {
        throw ZorvkeepError(QStringLiteral("Failed to create storage client: ") + errorText(e));
    }
}

// Returns null when no app storage is set and the type or its settings are missing, so callers
// must check before use. Without an app storage each call builds a new client, so nothing kept in
// one client carries over to the next call.
std::shared_ptr<ZorvkeepStorageClientService> ZorvkeepStorageClientService::getInstance(const ZorvkeepConfig &config) {
    if (config.appStorage())
        return config.appStorage();
    if (!config.storageType() || !config.storageConfig())
        return nullptr;
    return create(*config.storageType(), *config.storageConfig(), config.transferTimeout());
}

// The storage is held by reference and must outlive the returned task; the path is copied into it.
QCoro::Task<QList<ZorvkeepStorageFile>> listFilesOrNone(ZorvkeepStorageClientService &storage, QString path) {
    QList<ZorvkeepStorageFile> entries;
    try {
        entries = co_await storage.listFiles(path);
    } catch (const HttpError &e) {
        // Status 404 means the folder does not exist yet and gives an empty list. Other failures
        // are rethrown, so an unreachable server is not mistaken for an empty folder.
        if (e.statusCode() != 404)
            throw;
    }
    co_return entries;
}

} // namespace zorvkeep
