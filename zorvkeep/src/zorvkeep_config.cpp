/*
 * Holds the settings of one backup space and derives from them the remote and local paths, the
 * read and upload permission and the encryption helper. The constructor checks and normalizes the
 * fields once, so the path methods join them without checks of their own. With a secret key the
 * two roots lie under "private/" and that key, without one under "public". Copies share one cache
 * for the helper, which is filled on first use.
 */
#include "zorvkeep/zorvkeep_config.h"

#include "zorvkeep/file_utils.h"
#include "zorvkeep/zorvkeep_crypt_util.h"
#include "zorvkeep/zorvkeep_error.h"
#include "zorvkeep/zorvkeep_logger.h"

#include <algorithm>
#include <mutex>

namespace zorvkeep {

// Shared by a config and its copies, so the slow key derivation is done once for them all. The
// mutex guards util, which is null until first asked for.
struct ZorvkeepConfig::CryptCache {
    std::mutex mutex;
    std::shared_ptr<const ZorvkeepCryptUtil> util;
};

// Missing, zero and negative values give the default; 90 gives 90 seconds, and 100000 is cut to
// 86400.
std::chrono::milliseconds ZorvkeepConfig::transferTimeoutFromSetting(std::optional<qint64> seconds) {
    if (!seconds || *seconds <= 0)
        return kDefaultTransferTimeout;
    // Beyond a day it is no time-out any more; the cap keeps the milliseconds in range.
    return std::chrono::seconds(std::min<qint64>(*seconds, 24 * 3600));
}

ZorvkeepConfig::ZorvkeepConfig(Fields fields) : _f(std::move(fields)), _crypt(std::make_shared<CryptCache>()) {
    // The device id and the secret key become segments of paths, hence the name check on both
    // before a path is built.
    FileUtils::requireSafeName(_f.deviceId, QStringLiteral("设备 id "));
    // An empty key becomes none before the check and before any path uses it. Kept, it would count
    // as a private space with no name.
    if (_f.secretKey && _f.secretKey->isEmpty())
        _f.secretKey.reset();
    if (_f.secretKey)
        FileUtils::requireSafeName(*_f.secretKey, QStringLiteral("密钥标识 "));
    if (!_f.logger)
        _f.logger = std::make_shared<ConsoleZorvkeepLogger>();
    if (_f.transferTimeout <= std::chrono::milliseconds::zero())
        _f.transferTimeout = kDefaultTransferTimeout;
}

ZorvkeepConfig ZorvkeepConfig::copyWith(int messageInterval) const {
    // The copy shares _crypt with the original. That holds only because the key and the secret
    // stay the same; a copy that changes either needs a new cache.
    ZorvkeepConfig copy = *this;
    copy._f.messageInterval = messageInterval;
    return copy;
}

QString ZorvkeepConfig::remoteRoot() const {
    return _f.secretKey ? QStringLiteral("zorvline/private/") + *_f.secretKey : QStringLiteral("zorvline/public");
}

QString ZorvkeepConfig::localRoot() const {
    return _f.secretKey ? _f.storagePath + QStringLiteral("/private/") + *_f.secretKey
                        : _f.storagePath + QStringLiteral("/public");
}

QString ZorvkeepConfig::getRemoteDeviceRootPath() const { return remoteRoot() + QStringLiteral("/devices"); }
QString ZorvkeepConfig::getRemoteDeviceInfoPath(const QString &deviceId) const {
    return getRemoteDeviceRootPath() + u'/' + deviceId + QStringLiteral("/device_info.json");
}
QString ZorvkeepConfig::getRemoteMessageRootPath() const { return remoteRoot() + QStringLiteral("/messages"); }
QString ZorvkeepConfig::getRemoteCurrentMessagePath() const { return getRemoteMessageRootPath() + u'/' + _f.deviceId; }
QString ZorvkeepConfig::getRemoteBlockIndexDir() const { return remoteRoot() + QStringLiteral("/indexes/data"); }
QString ZorvkeepConfig::getRemoteCurrentBlockIndexPath() const { return getRemoteBlockIndexDir() + u'/' + _f.deviceId; }
// The hour is written without a leading zero: nine o'clock ends in "/9", not "/09".
QString ZorvkeepConfig::getRemoteBlockHourDir(const zorv::Moment &time) const {
    return remoteRoot() + QStringLiteral("/data/") + FileUtils::getDateFilePath(time) + u'/' + QString::number(time.hour());
}
QString ZorvkeepConfig::getRemoteAssetPath() const {
    return _f.isSecret ? QStringLiteral("zorvline/private/") + _f.secretKey.value_or(QString()) + QStringLiteral("/assets")
                       : QStringLiteral("zorvline/public/assets");
}
QString ZorvkeepConfig::getLocalDeviceRootPath() const { return localRoot() + QStringLiteral("/devices"); }
QString ZorvkeepConfig::getLocalDeviceInfoCacheFile() const { return getLocalDeviceRootPath() + QStringLiteral("/device_info.json"); }
QString ZorvkeepConfig::getLocalMessageRootPath() const { return localRoot() + QStringLiteral("/messages"); }
QString ZorvkeepConfig::getLocalMessageCacheFile() const { return getLocalMessageRootPath() + QStringLiteral("/cache.json"); }
QString ZorvkeepConfig::getLocalBlockIndexPath() const {
    return _f.isSecret ? _f.storagePath + QStringLiteral("/private/") + _f.secretKey.value_or(QString()) +
                             QStringLiteral("/indexes/data/") + _f.deviceId
                       : _f.storagePath + QStringLiteral("/public/indexes/data/") + _f.deviceId;
}
// Neither isSecret nor the key takes part here, so configs with the same storage path share this
// folder.
QString ZorvkeepConfig::getLocalBlockSaveDir() const { return _f.storagePath + QStringLiteral("/public/download"); }
QString ZorvkeepConfig::getLocalPublicBlockDir() const { return _f.storagePath + QStringLiteral("/public/data"); }
QString ZorvkeepConfig::getLocalAssetPath() const {
    return _f.isSecret ? getLocalSecretAssetPath() : _f.storagePath + QStringLiteral("/public/assets");
}
QString ZorvkeepConfig::getLocalSecretAssetPath() const {
    return _f.storagePath + QStringLiteral("/private/") + _f.secretKey.value_or(QString()) + QStringLiteral("/assets");
}
QString ZorvkeepConfig::getLocalFileSavePath(const QString &path) const {
    return getLocalAssetPath() + u'/' + FileUtils::getFileName(path);
}
// Storage path "/s" gives "/s-public" without a key and "/s-k1" with the key "k1".
QString ZorvkeepConfig::getUploadKey() const {
    return _f.storagePath + u'-' + _f.secretKey.value_or(QStringLiteral("public"));
}

// The lock is held while the helper is made, so a second thread waits and gets the same object.
// With a missing key or secret the constructor throws and util stays null, so the next call tries
// again.
std::shared_ptr<const ZorvkeepCryptUtil> ZorvkeepConfig::cryptUtil() const {
    std::lock_guard lock(_crypt->mutex);
    if (!_crypt->util)
        _crypt->util = std::make_shared<const ZorvkeepCryptUtil>(_f.secretKey.value_or(QString()), _f.secret.value_or(QString()));
    return _crypt->util;
}

// Either sign of a private space, the flag or a key, demands both key and secret, so private data
// is not sent for want of a secret. Key "k1" without a secret throws even if isSecret is false;
// with neither flag nor key the check passes.
void ZorvkeepConfig::requireUploadAllowed() const {
    const bool hasKey = _f.secretKey.has_value();
    const bool hasSecret = _f.secret.has_value() && !_f.secret->isEmpty();
    if ((_f.isSecret || hasKey) && !(hasKey && hasSecret))
        throw ZorvkeepError(QStringLiteral("私密空间缺少密钥，拒绝上传"));
}

// Asks for less than an upload does: the key is needed to find the private folder, but a missing
// secret is no error here.
void ZorvkeepConfig::requireReadAllowed() const {
    if (_f.isSecret && !_f.secretKey)
        throw ZorvkeepError(QStringLiteral("私密空间缺少密钥标识，拒绝读取"));
}

} // namespace zorvkeep
