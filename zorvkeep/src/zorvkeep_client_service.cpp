/*
 * Puts the block data, file, message and device services behind one interface, all set up from one
 * config. Short calls are passed on, while upload, merge and download runs are guarded by busy
 * flags, so an overlapping call returns skippedBusy instead of running alongside. Upload and merge
 * report a failure as a result value; download and reload log it and throw it on. Data receivers
 * registered here are handed to the download and reload runs.
 */
#include "zorvkeep/zorvkeep_client_service.h"

#include "zorvkeep/zorvkeep_error.h"
#include "zorvkeep/zorvkeep_logger.h"

namespace zorvkeep {

namespace {
const QString kClientTag = QStringLiteral("BackupService");

// Sets a busy flag for the life of one run.
struct BusyFlag {
    // A reference to the service's own member, so the service must outlive the run. The destructor
    // clears the flag on an exception too; a flag left set would block all later runs.
    bool &flag;
    explicit BusyFlag(bool &f) : flag(f) { flag = true; }
    ~BusyFlag() { flag = false; }
};
} // namespace

// A data service passed in is used as given; with null the default one is built from the config.
ZorvkeepClientServiceImpl::ZorvkeepClientServiceImpl(ZorvkeepConfig config,
                                                     std::shared_ptr<ZorvkeepBlockDataService> dataService)
    : _config(config),
      _dataService(dataService ? std::move(dataService) : std::make_shared<ZorvkeepBlockDataServiceImpl>(config)),
      _fileService(std::make_unique<ZorvkeepFileServiceImpl>(config)),
      _messageService(std::make_unique<ZorvkeepMessageServiceImpl>(config)),
      _deviceService(std::make_unique<ZorvkeepDeviceServiceImpl>(config)) {}

QCoro::Task<bool> ZorvkeepClientServiceImpl::uploadDeviceInfo() {
    const bool ok = co_await _deviceService->uploadDeviceInfo();
    co_return ok;
}

void ZorvkeepClientServiceImpl::startMessageTimer() { _messageService->startTimer(); }

// The message service gets the new config before its timer is started; the other way round, the
// timer would start while the service still held the old interval.
void ZorvkeepClientServiceImpl::setMessageTimerInterval(int seconds) {
    _config = _config.copyWith(seconds);
    _messageService->setConfig(_config);
    _fileService->setConfig(_config);
    _messageService->startTimer();
}

void ZorvkeepClientServiceImpl::addMessageReceiver(ZorvkeepMessageReceiver receiver) {
    _messageService->addMessageReceiver(std::move(receiver));
}

// Null and already listed receivers are ignored, so a receiver is in the list at most once.
void ZorvkeepClientServiceImpl::addDataReceiver(std::shared_ptr<ZorvkeepDataReceiver> receiver) {
    if (receiver && !_receivers.contains(receiver))
        _receivers.append(std::move(receiver));
}

QCoro::Task<> ZorvkeepClientServiceImpl::sendMessage(ZorvkeepMessage message) {
    co_await _messageService->sendMessage(std::move(message));
}

QCoro::Task<ZorvkeepRunResult> ZorvkeepClientServiceImpl::readMessage() {
    const auto result = co_await _messageService->readMessage();
    co_return result;
}

QCoro::Task<ZorvkeepRunResult> ZorvkeepClientServiceImpl::uploadAllData(bool onlyPastHours) {
    if (_isUploading)
        co_return ZorvkeepRunResult::skippedBusy;
    // No co_await stands between the check and this line, so a second call on the same thread
    // can't slip in before the flag is set.
    BusyFlag busy(_isUploading);
    try {
        co_await _dataService->uploadBlockData(onlyPastHours);
        co_return ZorvkeepRunResult::completed;
    } catch (const std::exception &e) {
        // The error ends here: it is logged, and the caller learns of it only through the result
        // failed.
        _config.logger().error(QStringLiteral("数据上传失败: ") + errorText(e), zorv::describeException(e), {}, kClientTag);
    }
    co_return ZorvkeepRunResult::failed;
}

// Has a flag of its own, so a merge may run while an upload is under way.
QCoro::Task<ZorvkeepRunResult> ZorvkeepClientServiceImpl::mergeHistoryData() {
    if (_isMerging)
        co_return ZorvkeepRunResult::skippedBusy;
    BusyFlag busy(_isMerging);
    try {
        co_await _dataService->mergeBlockData();
        co_return ZorvkeepRunResult::completed;
    } catch (const std::exception &e) {
        _config.logger().error(QStringLiteral("数据合并失败: ") + errorText(e), zorv::describeException(e), {}, kClientTag);
    }
    co_return ZorvkeepRunResult::failed;
}

QCoro::Task<ZorvkeepRunResult> ZorvkeepClientServiceImpl::downloadAllData() {
    if (_isDownloading)
        co_return ZorvkeepRunResult::skippedBusy;
    BusyFlag busy(_isDownloading);
    try {
        co_await _dataService->downloadAllData(_receivers);
    } catch (const std::exception &e) {
        _config.logger().error(QStringLiteral("数据下载失败: ") + errorText(e), zorv::describeException(e), {}, kClientTag);
        // Unlike upload and merge, the caller gets the exception itself, so failed is not returned
        // here.
        throw;
    }
    co_return ZorvkeepRunResult::completed;
}

// Shares its flag with downloadAllData, so neither starts while the other runs.
QCoro::Task<ZorvkeepRunResult> ZorvkeepClientServiceImpl::reloadAllData() {
    if (_isDownloading)
        co_return ZorvkeepRunResult::skippedBusy;
    BusyFlag busy(_isDownloading);
    try {
        co_await _dataService->reloadAllData(_receivers);
    } catch (const std::exception &e) {
        _config.logger().error(QStringLiteral("数据重新加载失败: ") + errorText(e), zorv::describeException(e), {}, kClientTag);
        throw;
    }
    co_return ZorvkeepRunResult::completed;
}

QCoro::Task<> ZorvkeepClientServiceImpl::addBackupDataList(QList<ZorvkeepDataLine> lines) {
    co_await _dataService->addBackupDataList(std::move(lines));
}

QCoro::Task<QString> ZorvkeepClientServiceImpl::uploadAssets(QString localPath) {
    const QString remote = co_await _fileService->uploadFile(std::move(localPath));
    co_return remote;
}

QCoro::Task<QString> ZorvkeepClientServiceImpl::downloadFile(QString remotePath) {
    const QString local = co_await _fileService->downloadFile(std::move(remotePath));
    co_return local;
}

QString ZorvkeepClientServiceImpl::getRemoteAssetsPath(const QString &name) { return _fileService->getAssetsPath(name); }

// Asking for presence is enough, as the config turns an empty key into none when it is built.
bool ZorvkeepClientServiceImpl::isSecretClient() const { return _config.secretKey().has_value(); }

} // namespace zorvkeep
