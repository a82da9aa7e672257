#pragma once
// The top object of the engine for one space: owns its services, keeps the row
// receivers, and guards the long block operations with busy flags.
#include "zorvkeep/zorvkeep_block_data_service.h"
#include "zorvkeep/zorvkeep_config.h"
#include "zorvkeep/zorvkeep_device_service.h"
#include "zorvkeep/zorvkeep_file_service.h"
#include "zorvkeep/zorvkeep_message_service.h"

#include <memory>

namespace zorvkeep {

class ZorvkeepClientService {
public:
    virtual ~ZorvkeepClientService() = default;
    virtual QCoro::Task<bool> uploadDeviceInfo() = 0;
    virtual void startMessageTimer() = 0;
    virtual void setMessageTimerInterval(int seconds) = 0;
    virtual void addMessageReceiver(ZorvkeepMessageReceiver receiver) = 0;
    virtual void addDataReceiver(std::shared_ptr<ZorvkeepDataReceiver> receiver) = 0;
    virtual QCoro::Task<> sendMessage(ZorvkeepMessage message) = 0;
    virtual QCoro::Task<ZorvkeepRunResult> readMessage() = 0;
    virtual QCoro::Task<ZorvkeepRunResult> uploadAllData(bool onlyPastHours) = 0;
    virtual QCoro::Task<ZorvkeepRunResult> mergeHistoryData() = 0;
    virtual QCoro::Task<ZorvkeepRunResult> downloadAllData() = 0;
    virtual QCoro::Task<ZorvkeepRunResult> reloadAllData() = 0;
    virtual QCoro::Task<> addBackupDataList(QList<ZorvkeepDataLine> lines) = 0;
    // Asset files: the remote path an upload stored the file under, the local
    // path of a downloaded plain file, the remote path of a name (no ".enc").
    virtual QCoro::Task<QString> uploadAssets(QString localPath) = 0;
    virtual QCoro::Task<QString> downloadFile(QString remotePath) = 0;
    virtual QString getRemoteAssetsPath(const QString &name) = 0;
    virtual bool isSecretClient() const = 0;
};

class ZorvkeepClientServiceImpl : public ZorvkeepClientService {
public:
    // Without a block data service of its own the client builds the engine's.
    explicit ZorvkeepClientServiceImpl(ZorvkeepConfig config,
                                       std::shared_ptr<ZorvkeepBlockDataService> dataService = nullptr);

    QCoro::Task<bool> uploadDeviceInfo() override;
    void startMessageTimer() override;
    void setMessageTimerInterval(int seconds) override;
    void addMessageReceiver(ZorvkeepMessageReceiver receiver) override;
    void addDataReceiver(std::shared_ptr<ZorvkeepDataReceiver> receiver) override;
    QCoro::Task<> sendMessage(ZorvkeepMessage message) override;
    QCoro::Task<ZorvkeepRunResult> readMessage() override;
    // Each returns skippedBusy at once when its run is already going. Upload and
    // merge failures are logged and answered with `failed`; download and reload
    // failures are logged and rethrown.
    QCoro::Task<ZorvkeepRunResult> uploadAllData(bool onlyPastHours) override;
    QCoro::Task<ZorvkeepRunResult> mergeHistoryData() override;
    QCoro::Task<ZorvkeepRunResult> downloadAllData() override;
    QCoro::Task<ZorvkeepRunResult> reloadAllData() override;
    QCoro::Task<> addBackupDataList(QList<ZorvkeepDataLine> lines) override;
    QCoro::Task<QString> uploadAssets(QString localPath) override;
    QCoro::Task<QString> downloadFile(QString remotePath) override;
    QString getRemoteAssetsPath(const QString &name) override;
    bool isSecretClient() const override;

    const ZorvkeepConfig &config() const { return _config; }
    ZorvkeepMessageServiceImpl &messageService() { return *_messageService; }
    ZorvkeepDeviceServiceImpl &deviceService() { return *_deviceService; }
    ZorvkeepFileServiceImpl &fileService() { return *_fileService; }
    const ZorvkeepDataReceivers &dataReceivers() const { return _receivers; }
    bool isUploading() const { return _isUploading; }
    bool isDownloading() const { return _isDownloading; }
    bool isMerging() const { return _isMerging; }

private:
    ZorvkeepDataReceivers _receivers;
    ZorvkeepConfig _config;
    std::shared_ptr<ZorvkeepBlockDataService> _dataService;
    std::unique_ptr<ZorvkeepFileServiceImpl> _fileService;
    std::unique_ptr<ZorvkeepMessageServiceImpl> _messageService;
    std::unique_ptr<ZorvkeepDeviceServiceImpl> _deviceService;
    bool _isUploading = false;
    bool _isDownloading = false;
    bool _isMerging = false;
};

} // namespace zorvkeep
