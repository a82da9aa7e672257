/*
 * Publishes this device's record to storage and lists the ids of the devices found there.
 * uploadDeviceInfo collects the system facts, stages them as a local JSON file, uploads that file
 * and then updates _devices, which the constructor filled from the local cache file.
 * queryDeviceIdList works from the remote listing alone and does not touch _devices. A failed
 * upload ends in a log entry and false, while errors in the id query reach the caller as
 * exceptions.
 */
#include "zorvkeep/zorvkeep_device_service.h"

#include "zorvkeep/file_utils.h"
#include "zorvkeep/zorvkeep_error.h"
#include "zorvkeep/zorvkeep_logger.h"
#include "zorvkeep/zorvkeep_storage_client_service.h"
#include "zorvline_shared/outside_json.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSysInfo>
#include <QtGlobal>

namespace zorvkeep {

// Each call builds a new instance, whose constructor rereads the cache file; two instances do not
// share _devices.
std::unique_ptr<ZorvkeepDeviceServiceImpl> ZorvkeepDeviceService::getInstance(const ZorvkeepConfig &config) {
    return std::make_unique<ZorvkeepDeviceServiceImpl>(config);
}

ZorvkeepDeviceServiceImpl::ZorvkeepDeviceServiceImpl(ZorvkeepConfig config) : _config(std::move(config)) {
    loadDeviceInfoCache();
}

ZorvkeepDeviceInfo ZorvkeepDeviceServiceImpl::getDeviceSystemInfo() const {
    ZorvkeepDeviceInfo info;
    info.deviceId = _config.deviceId();
    info.updateTimestamp = QDateTime::currentMSecsSinceEpoch();
    const QString version = QSysInfo::prettyProductName();
    if (version.isEmpty()) {
        _config.logger().error(QStringLiteral("获取设备信息失败: ") + QStringLiteral("无法读取系统版本"));
        info.deviceName = QStringLiteral("Device");
        info.platform = info.model = info.osVersion = QStringLiteral("unknown");
        return info;
    }
    info.platform = QStringLiteral("linux");
    info.model = QStringLiteral("linux");
    info.osVersion = version;
    // A variable that is set but empty still counts as set, so an empty HOSTNAME gives an empty
    // name and USER is not consulted.
    if (qEnvironmentVariableIsSet("HOSTNAME"))
        info.deviceName = qEnvironmentVariable("HOSTNAME");
    else if (qEnvironmentVariableIsSet("USER"))
        info.deviceName = qEnvironmentVariable("USER");
    else
        info.deviceName = QStringLiteral("Unix Device");
    return info;
}

QCoro::Task<bool> ZorvkeepDeviceServiceImpl::uploadDeviceInfo() {
    try {
        auto storage = ZorvkeepStorageClientService::getInstance(_config);
        if (!storage)
            throw ZorvkeepError(kNoStorageMessage);
        // A private space without its keys would announce itself under the public tree.
        _config.requireUploadAllowed();
        const ZorvkeepDeviceInfo info = getDeviceSystemInfo();
        const QString staging = _config.getLocalDeviceRootPath() + QStringLiteral("/temp_device_info.json");
        FileUtils::writeAll(staging, QByteArray::fromStdString(info.toJson().dump()));
        co_await storage->uploadFile(_config.getRemoteDeviceInfoPath(_config.deviceId()), staging);
        FileUtils::deleteFile(staging);
        // Reached only once the upload has finished, so a failed upload leaves the cached record
        // as it was. saveDeviceInfoCache handles its own errors, so a cache that cannot be written
        // does not turn the result into false.
        _devices.insert(_config.deviceId(), info);
        saveDeviceInfoCache();
        co_return true;
    } catch (const std::exception &e) {
        _config.logger().error(QStringLiteral("上传设备信息失败: ") + errorText(e), zorv::describeException(e));
        co_return false;
    }
}

QCoro::Task<QStringList> ZorvkeepDeviceServiceImpl::queryDeviceIdList() {
    auto storage = ZorvkeepStorageClientService::getInstance(_config);
    if (!storage)
        throw ZorvkeepError(kNoStorageMessage);
    _config.requireReadAllowed();
    const auto entries = co_await listFilesOrNone(*storage, _config.getRemoteDeviceRootPath());
    QStringList ids;
    for (const auto &entry : entries) {
        if (!entry.hasPath())
            continue;
        const QString &path = *entry.path;
        const qsizetype at = path.lastIndexOf(QStringLiteral("devices/"));
        if (at < 0)
            continue;
        // The 8 is the length of "devices/". For "a/devices/pc1/info.json" the match is at 2,
        // mid(10) leaves "pc1/info.json" and the first section is "pc1".
        const QString id = path.mid(at + 8).section(u'/', 0, 0);
        if (!FileUtils::isSafeName(id)) {
            _config.logger().error(QStringLiteral("设备 id 不是安全的名称，已忽略: '") + id + u'\'');
            continue;
        }
        // Several entries can lie under one device folder; the id is kept once, in the order first
        // seen.
        if (!ids.contains(id))
            ids << id;
    }
    co_return ids;
}

// Failures are logged and not thrown, so a damaged cache does not stop construction. Entries
// inserted before the bad one stay in _devices.
void ZorvkeepDeviceServiceImpl::loadDeviceInfoCache() {
    const QString path = _config.getLocalDeviceInfoCacheFile();
    if (!QFileInfo::exists(path))
        return;
    try {
        const zorv::Json j = zorv::parseOutsideJson(FileUtils::readAll(path));
        if (!j.is_object())
            throw ArgumentError(QStringLiteral("不是 JSON 对象"));
        for (auto it = j.begin(); it != j.end(); ++it)
            _devices.insert(QString::fromStdString(it.key()), ZorvkeepDeviceInfo::fromJson(it.value()));
    } catch (const std::exception &e) {
        _config.logger().error(QStringLiteral("加载设备信息缓存失败: ") + errorText(e), zorv::describeException(e));
    }
}

void ZorvkeepDeviceServiceImpl::saveDeviceInfoCache() {
    try {
        zorv::Json j = zorv::Json::object();
        for (auto it = _devices.cbegin(); it != _devices.cend(); ++it)
            j[it.key().toStdString()] = it.value().toJson();
        FileUtils::writeAll(_config.getLocalDeviceInfoCacheFile(), QByteArray::fromStdString(j.dump()));
    } catch (const std::exception &e) {
        _config.logger().error(QStringLiteral("保存设备信息缓存失败: ") + errorText(e), zorv::describeException(e));
    }
}

} // namespace zorvkeep
