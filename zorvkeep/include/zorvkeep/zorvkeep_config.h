#pragma once
// The engine configuration of one space and the only source of back-end and
// local engine paths. The layout is a wire format: other installations find the
// files only through it, so names, segment order and letter case are fixed.
#include "zorvline_shared/moment.h"

#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace zorvkeep {

class ZorvkeepLogger;
class ZorvkeepStorageClientService;
class ZorvkeepCryptUtil;

class ZorvkeepConfig {
public:
    // How long a request to a WebDAV or S3 back end may go without any data
    // moving before it fails. The engine set-up takes it from the setting
    // kTransferTimeoutKey (whole seconds); a missing or non-positive value
    // gives the default.
    static inline const QString kTransferTimeoutKey = QStringLiteral("zorvline.sync.transferTimeout");
    static constexpr std::chrono::seconds kDefaultTransferTimeout{120};
    static std::chrono::milliseconds transferTimeoutFromSetting(std::optional<qint64> seconds);

    struct Fields {
        QString deviceId;
        QString storagePath;
        std::optional<QString> secretKey; // key id of a private space
        std::optional<QString> secret;    // pass phrase; never part of a path
        bool isSecret = false;
        int messageInterval = 5;
        std::shared_ptr<ZorvkeepStorageClientService> appStorage;
        std::optional<QString> storageType;
        std::optional<QString> storageConfig;
        std::shared_ptr<ZorvkeepLogger> logger; // console logger when null
        std::chrono::milliseconds transferTimeout = kDefaultTransferTimeout;
    };

    // Throws ArgumentError when the device id or the key id is not a safe folder
    // name: both name folders on the back end and on disk.
    explicit ZorvkeepConfig(Fields fields);

    const QString &deviceId() const { return _f.deviceId; }
    const QString &storagePath() const { return _f.storagePath; }
    QString appName() const { return QStringLiteral("zorvline"); }
    const std::optional<QString> &secretKey() const { return _f.secretKey; }
    const std::optional<QString> &secret() const { return _f.secret; }
    bool isSecret() const { return _f.isSecret; }
    int messageInterval() const { return _f.messageInterval; }
    const std::shared_ptr<ZorvkeepStorageClientService> &appStorage() const { return _f.appStorage; }
    const std::optional<QString> &storageType() const { return _f.storageType; }
    const std::optional<QString> &storageConfig() const { return _f.storageConfig; }
    ZorvkeepLogger &logger() const { return *_f.logger; }
    const std::shared_ptr<ZorvkeepLogger> &loggerPtr() const { return _f.logger; }
    std::chrono::milliseconds transferTimeout() const { return _f.transferTimeout; }

    ZorvkeepConfig copyWith(int messageInterval) const;

    bool hasSecretKey() const { return _f.secretKey.has_value(); }

    QString getRemoteDeviceRootPath() const;
    QString getRemoteDeviceInfoPath(const QString &deviceId) const;
    QString getRemoteMessageRootPath() const;
    QString getRemoteCurrentMessagePath() const;
    QString getRemoteBlockIndexDir() const;
    QString getRemoteCurrentBlockIndexPath() const;
    QString getRemoteBlockHourDir(const zorv::Moment &time) const;
    QString getRemoteAssetPath() const;
    QString getLocalDeviceRootPath() const;
    QString getLocalDeviceInfoCacheFile() const;
    QString getLocalMessageRootPath() const;
    QString getLocalMessageCacheFile() const;
    QString getLocalBlockIndexPath() const;
    QString getLocalBlockSaveDir() const;
    QString getLocalPublicBlockDir() const;
    QString getLocalAssetPath() const;
    QString getLocalSecretAssetPath() const;
    QString getLocalFileSavePath(const QString &path) const;
    QString getUploadKey() const;

    // The space's cipher, derived once and shared by every copy of this
    // configuration. Throws ArgumentError "密钥不能为空" without both key texts.
    std::shared_ptr<const ZorvkeepCryptUtil> cryptUtil() const;

    // Refuses (throws ZorvkeepError) when the space is private but lacks its key
    // id or secret: its files would otherwise go out unencrypted, or under the
    // public tree.
    void requireUploadAllowed() const;
    // Refuses (throws ZorvkeepError) to read the back end for a private space
    // without its key id: its paths would lead into the public tree.
    void requireReadAllowed() const;

private:
    QString remoteRoot() const;
    QString localRoot() const;
    struct CryptCache;

    Fields _f;
    std::shared_ptr<CryptCache> _crypt;
};

} // namespace zorvkeep
