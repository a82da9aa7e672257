/*
 * Turns the stored settings of a space into the sync engine's configuration, and from that makes
 * an engine client or just its storage service. Both factory methods go through createConfig,
 * which answers with no value when the settings give no usable back end and throws when a server
 * setting has the wrong type or the local folder can't be created. The client path also checks the
 * back end's base folder before it hands the client out. The rest carries the engine's log lines
 * into the space's log, moving error records to the application's thread first.
 */
#include "features/sync/service/zorvkeep_util.h"

#include "core/config/config_service.h"
#include "core/log/log_service.h"
#include "core/space/space_config.h"
#include "core/space/space_util.h"
#include "features/sync/service/server_storage/zorvline_storage.h"
#include "zorvkeep/zorvkeep_client_service.h"
#include "zorvkeep/zorvkeep_config.h"
#include "zorvkeep/zorvkeep_error.h"
#include "zorvkeep/zorvkeep_storage_client_service.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/outside_json.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>

#include <stdexcept>

namespace zorv {
namespace {

// Local to this file, so code elsewhere can catch it only through a base such as
// std::runtime_error. It separates a setting of the wrong type, which fails the set-up, from a
// missing one, which takes a default.
class ServerSettingTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A member read as text: the default when missing or null; another JSON type fails.
std::optional<QString> settingText(const Json &settings, const char *key) {
    const auto it = settings.find(key);
    if (it == settings.end() || it->is_null())
        return std::nullopt;
    // For example, "bucket": null gives the default, while "bucket": 5 throws and names the key.
    if (!it->is_string())
        throw ServerSettingTypeError(std::string("server setting \"") + key + "\" is not a text");
    return it->get<QString>();
}

QString settingTextOr(const Json &settings, const char *key, const QString &fallback) {
    return settingText(settings, key).value_or(fallback);
}

// The decoded object of a JSON text; null for anything else.
std::optional<Json> jsonObject(const std::optional<QString> &text) {
    // Null, empty text, broken JSON and valid JSON of another kind, such as [1], all end as no
    // value, so callers need one check and can call find() on the result.
    if (!text || text->isEmpty())
        return std::nullopt;
    std::optional<Json> parsed = tryParseOutsideJson(text->toUtf8());
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return parsed;
}

// A stored setting of another type than expected reads as unset.
template <typename T>
std::optional<T> readSetting(const QString &key) {
    // Only a type mismatch is absorbed; any other exception of the configuration store reaches the
    // caller.
    try {
        return configService().readConfig<T>(key);
    } catch (const ConfigTypeError &) {
        return std::nullopt;
    }
}

} // namespace

// The space is taken by value because the coroutine may suspend during sign-in and must still own
// its settings afterwards.
QCoro::Task<std::optional<zorvkeep::ZorvkeepConfig>> ZorvkeepUtil::createConfig(SpaceConfig space) {
    using Result = std::optional<zorvkeep::ZorvkeepConfig>;
    // 1. Server settings.
    const std::optional<Json> server = jsonObject(space.serverConfig);
    if (!server)
        co_return Result();

    // 2. Key settings: only an explicit "isPublic": false makes a private space.
    std::optional<QString> secretKey;
    std::optional<QString> secret;
    bool isSecret = false;
    if (const std::optional<Json> keys = jsonObject(space.keyConfig)) {
        const auto isPublic = keys->find("isPublic");
        // The type is tested before get<bool>(), which throws on a value that isn't a boolean.
        if (isPublic != keys->end() && isPublic->is_boolean() && !isPublic->get<bool>()) {
            isSecret = true;
            // Both keys are read only for a private space. Unlike a server setting, a value that
            // isn't text doesn't throw here; the field stays unset.
            const auto key = keys->find("secretKey");
            if (key != keys->end() && key->is_string())
                secretKey = key->get<QString>();
            const auto pass = keys->find("secret");
            if (pass != keys->end() && pass->is_string())
                secret = pass->get<QString>();
        }
    }

    // 3. Local root of the engine.
    QString root = space.storagePathText();
    // A space without its own path shares the "zorvline" folder under the documents folder; when
    // that can't be found either, there is no configuration.
    if (root.isEmpty()) {
        const QString documents = SpaceUtil::documentsDir();
        if (documents.isEmpty())
            co_return Result();
        root = documents + QStringLiteral("/zorvline");
    }
    // mkpath also succeeds when the folder already exists, so repeated set-ups pass here.
    if (!QDir().mkpath(root))
        throw std::runtime_error("cannot create the space's storage folder: " + root.toStdString());

    // 4. Back end.
    const std::chrono::milliseconds transferTimeout = zorvkeep::ZorvkeepConfig::transferTimeoutFromSetting(
        readSetting<qint64>(zorvkeep::ZorvkeepConfig::kTransferTimeoutKey));
    // A back end is described in one of two ways: by storageType with storageConfig as JSON text,
    // or by a signed-in appStorage object. Each branch below fills one and leaves the other empty.
    std::shared_ptr<zorvkeep::ZorvkeepStorageClientService> appStorage;
    const QString serverType = space.serverType.value_or(QString());
    std::optional<QString> storageType;
    std::optional<QString> storageConfig;
    if (serverType == u"file") {
        const QString basePath = settingTextOr(*server, "basePath", QString());
        if (basePath.isEmpty())
            co_return Result();
        Json c = Json::object();
        c["basePath"] = basePath;
        storageType = QStringLiteral("file");
        storageConfig = QString::fromStdString(c.dump());
    } else if (serverType == u"s3" || serverType == u"minio") {
        const std::optional<QString> subType = settingText(*server, "s3SubType");
        QString endpoint = settingTextOr(*server, "endpoint", QString());
        // An endpoint given as "nas:9000" gets the plain http scheme in front; one that starts
        // with "https" already matches the test and stays as it is.
        if (!endpoint.startsWith(QStringLiteral("http")))
            endpoint = QStringLiteral("http://") + endpoint;
        Json c = Json::object();
        c["endpoint"] = endpoint;
        c["accessKey"] = settingTextOr(*server, "accessKey", QString());
        c["secretKey"] = settingTextOr(*server, "secretKey", QString());
        c["bucket"] = settingTextOr(*server, "bucket", QString());
        c["region"] = settingTextOr(*server, "region", QStringLiteral("us-east-1"));
        // The sub-type decides the engine's storage type, not serverType: "minio" without an
        // s3SubType is passed on as "s3".
        storageType = subType.value_or(QStringLiteral("s3"));
        storageConfig = QString::fromStdString(c.dump());
    } else if (serverType == u"webdav") {
        Json c = Json::object();
        c["url"] = settingTextOr(*server, "url", QString());
        c["username"] = settingTextOr(*server, "username", QString());
        c["password"] = settingTextOr(*server, "password", QString());
        storageType = QStringLiteral("webdav");
        storageConfig = QString::fromStdString(c.dump());
    } else if (serverType == u"private" || serverType == u"official") {
        auto storage = std::make_shared<ZorvlineStorage>(transferTimeout);
        bool signedIn = false;
        if (serverType == u"private") {
            const std::optional<QString> serverUrl = settingText(*server, "serverUrl");
            if (!serverUrl)
                co_return Result();
            QString url = *serverUrl;
            // Guarantees exactly one added slash at most: "host/api" becomes "host/api/", and
            // "host/api/" is unchanged.
            if (!url.endsWith(u'/'))
                url += u'/';
            const QString email = settingTextOr(*server, "email", QString());
            const QString password = settingTextOr(*server, "password", QString());
            signedIn = co_await storage->initPrivateClient(url, email, password);
        } else {
            const QString email = settingTextOr(*server, "email", QString());
            signedIn = co_await storage->initOfficialClient(email);
        }
        // A refused sign-in looks to the caller like a space with no back end; an exception from
        // the sign-in passes through instead.
        if (!signedIn)
            co_return Result();
        appStorage = storage;
    } else {
        co_return Result();
    }

    // 5. The device id names folders on the back end.
    const QString uuid = space.uuidText();
    if (uuid.isEmpty())
        co_return Result();

    // 6. Settings of the configuration store.
    zorvkeep::ZorvkeepConfig::Fields f;
    f.deviceId = uuid;
    f.storagePath = root;
    f.secretKey = secretKey;
    f.secret = secret;
    f.isSecret = isSecret;
    // An interval that is unset or stored as another type falls back to the default.
    f.messageInterval = readSetting<int>(kRealTimeIntervalKey).value_or(kDefaultRealTimeInterval);
    f.storageType = storageType;
    f.storageConfig = storageConfig;
    // The logger gets the same uuid as deviceId, so engine lines land in the log kept under that
    // id.
    f.logger = ZorvkeepLoggerFactory::createWithLogService(uuid);
    f.appStorage = appStorage;
    f.transferTimeout = transferTimeout;
    co_return Result(zorvkeep::ZorvkeepConfig(std::move(f)));
}

// Gives a null pointer when there is no configuration, so callers must test the result; failures
// come as exceptions.
QCoro::Task<std::shared_ptr<zorvkeep::ZorvkeepClientServiceImpl>> ZorvkeepUtil::createZorvkeepClient(SpaceConfig space) {
    const std::optional<zorvkeep::ZorvkeepConfig> config = co_await createConfig(std::move(space));
    if (!config)
        co_return std::shared_ptr<zorvkeep::ZorvkeepClientServiceImpl>();
    // The folder check is skipped when the engine has no storage service for this configuration.
    if (const auto storage = zorvkeep::ZorvkeepStorageClientService::getInstance(*config)) {
        try {
            co_await storage->ensureBaseFolder();
        } catch (const zorvkeep::HttpError &e) {
            // Status 0 is logged and the client is still made, so a passing connection problem
            // doesn't block set-up. Any other status, such as 403, is rethrown and no client
            // results.
            if (e.statusCode() != 0)
                throw;
            LogUtil::print(QStringLiteral("同步文件夹暂时无法检查: ") + e.message());
        }
    }
    co_return std::make_shared<zorvkeep::ZorvkeepClientServiceImpl>(*config);
}

// Makes no base folder check, unlike createZorvkeepClient.
QCoro::Task<std::shared_ptr<zorvkeep::ZorvkeepStorageClientService>> ZorvkeepUtil::createZorvkeepStorage(SpaceConfig space) {
    const std::optional<zorvkeep::ZorvkeepConfig> config = co_await createConfig(std::move(space));
    if (!config)
        co_return std::shared_ptr<zorvkeep::ZorvkeepStorageClientService>();
    co_return zorvkeep::ZorvkeepStorageClientService::getInstance(*config);
}

namespace {

// Parameters are taken by value because nobody waits for this coroutine, and the caller's strings
// may be gone before the write ends.
QCoro::Task<> writeEngineErrorRecord(QString spaceId, QString message, std::optional<ErrorDescription> error,
                                     std::optional<QString> stackTrace, QString tag) {
    try {
        // Stays null when the engine gave no error; otherwise the error's text is wrapped, since
        // the log takes an exception pointer.
        std::exception_ptr cause;
        if (error)
            cause = std::make_exception_ptr(std::runtime_error(error->text.toStdString()));
        co_await LogServiceImpl::getInstance(spaceId).error(message, cause, tag, stackTrace);
    } catch (const std::exception &e) {
        // The record could not be written; the line still reaches the console.
        LogUtil::print(QStringLiteral("[") + tag + QStringLiteral("] ") + message + QStringLiteral(" (日志写入失败: ") +
                       QString::fromUtf8(e.what()) + u')');
    }
}

} // namespace

void LogServiceAdapter::error(const QString &message, const std::optional<ErrorDescription> &error,
                              const std::optional<QString> &stackTrace, const QString &tag) {
    // Copied to a local so that the lambda doesn't capture this: the queued call may run after the
    // adapter is destroyed.
    const QString spaceId = _spaceId;
    const QString usedTag = tag.isEmpty() ? zorvkeep::kDefaultLogTag : tag;
    auto write = [spaceId, message, error, stackTrace, usedTag] {
        // Started without waiting; the coroutine catches its own failures.
        fireAndForget(writeEngineErrorRecord(spaceId, message, error, stackTrace, usedTag));
    };
    QCoreApplication *app = QCoreApplication::instance();
    // On another thread the write is queued and error() returns before it starts. On the
    // application's thread, or with no application object, it starts at once.
    if (app && QThread::currentThread() != app->thread())
        QMetaObject::invokeMethod(app, write, Qt::QueuedConnection); // the log records live on the event loop
    else
        write();
}

// Engine debug lines are recorded at info level.
void LogServiceAdapter::debug(const QString &message) {
    LogServiceImpl::getInstance(_spaceId).info(message);
}

std::shared_ptr<LogServiceAdapter> ZorvkeepLoggerFactory::createWithLogService(const QString &spaceId) {
    return std::make_shared<LogServiceAdapter>(spaceId);
}

} // namespace zorv
