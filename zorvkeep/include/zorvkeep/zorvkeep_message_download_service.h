#pragma once
// The reading half of the message channel: visits the other installations,
// looks at their "msg.lock", downloads the message files of the last two hours
// whose companion changed, verifies, decrypts, unpacks and delivers each message
// once. Three small JSON files keep the state across restarts.
#include "zorvkeep/zorvkeep_config.h"
#include "zorvkeep/zorvkeep_message.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace zorvkeep {

class ZorvkeepStorageClientService;

// Called for every new message read from another installation.
using ZorvkeepMessageCallback = std::function<QCoro::Task<>(const ZorvkeepMessage &message)>;
using ZorvkeepMessageReceiver = std::shared_ptr<ZorvkeepMessageCallback>;

class ZorvkeepMessageDownloadService {
public:
    virtual ~ZorvkeepMessageDownloadService() = default;
    virtual QCoro::Task<> readMessage(QList<ZorvkeepMessageReceiver> receivers) = 0;
};

class ZorvkeepMessageDownloadServiceImpl : public ZorvkeepMessageDownloadService {
public:
    // What one message file may unpack to. Senders close an hour file once it
    // passes 128 KiB, so only a single huge message comes near this; a file
    // beyond it is refused (and logged) instead of filling the memory.
    static constexpr qint64 kMaxMessageFileBytes = qint64(64) << 20;

    explicit ZorvkeepMessageDownloadServiceImpl(ZorvkeepConfig config);
    void setConfig(ZorvkeepConfig config) { _config = std::move(config); }

    QCoro::Task<> readMessage(QList<ZorvkeepMessageReceiver> receivers) override;

    const QMap<QString, QStringList> &processedUuids() const { return _processed; }
    const QMap<QString, QString> &fileHashes() const { return _fileHashes; }
    const QMap<QString, ZorvkeepMessageLock> &deviceLocks() const { return _deviceLocks; }

private:
    struct PassState;
    QCoro::Task<> readDeviceMessage(QString root, QString deviceId, std::shared_ptr<ZorvkeepStorageClientService> storage,
                                    QList<ZorvkeepMessageReceiver> receivers);
    // False when the file failed and should be tried again.
    QCoro::Task<bool> readDeviceMessageFile(QString path, zorv::Moment from, zorv::Moment newest,
                                            std::shared_ptr<ZorvkeepStorageClientService> storage,
                                            QList<ZorvkeepMessageReceiver> receivers, QString deviceId);
    QCoro::Task<bool> downloadAndParseMessageFile(QString path, QList<ZorvkeepMessageReceiver> receivers,
                                                  QString deviceId, QString expectedHash,
                                                  std::shared_ptr<ZorvkeepStorageClientService> storage);
    bool isProcessed(const QString &uuid) const;

    void loadProcessedMessageUuids();
    void saveProcessedMessageUuids();
    void cleanOldProcessedMessageUuids();
    void loadFileSha256Cache();
    void saveFileSha256Cache();
    void cleanOldFileSha256Cache();
    void loadDeviceLockCache();
    void saveDeviceLockCache();

    ZorvkeepConfig _config;
    QMap<QString, QStringList> _processed; // hour key -> uuids, in insertion order
    QMap<QString, QString> _fileHashes;
    QMap<QString, ZorvkeepMessageLock> _deviceLocks;
};

} // namespace zorvkeep
