/*
 * Joins sending and reading: an outgoing message enters the upload service's queue and an upload
 * pass follows, while a timer makes the download service fetch messages for the registered
 * receivers. What an earlier run left over is sent from the constructor. A failed start-up send or
 * read ends in the engine log, but a failure in sendMessage reaches its caller.
 */
#include "zorvkeep/zorvkeep_message_service.h"

#include "zorvkeep/zorvkeep_error.h"
#include "zorvkeep/zorvkeep_logger.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QTimer>

namespace zorvkeep {

ZorvkeepMessageServiceImpl::ZorvkeepMessageServiceImpl(ZorvkeepConfig config)
    : _config(config), _uploadService(std::make_unique<ZorvkeepMessageUploadServiceImpl>(config)),
      _downloadService(std::make_unique<ZorvkeepMessageDownloadServiceImpl>(config)) {
    // Messages left in the local queue by an earlier run go out now. Nobody waits for this:
    // a failure (a back end that refuses the keys, a cache that cannot be read) is written to
    // the engine log, and the messages stay queued for the next send.
    zorv::fireAndForget([this]() -> QCoro::Task<> {
        try {
            co_await _uploadService->readCache();
            co_await _uploadService->executeUploadTask();
        } catch (const std::exception &e) {
            _config.logger().error(QStringLiteral("消息上传失败: ") + errorText(e), zorv::describeException(e), {},
                                   QStringLiteral("MessageService"));
        }
        _startupDone = true;
    });
}

ZorvkeepMessageServiceImpl::~ZorvkeepMessageServiceImpl() = default;

void ZorvkeepMessageServiceImpl::setConfig(ZorvkeepConfig config) {
    _config = config;
    _uploadService->setConfig(config);
    _downloadService->setConfig(std::move(config));
}

void ZorvkeepMessageServiceImpl::addMessageReceiver(ZorvkeepMessageReceiver receiver) {
    // An empty receiver, or one already in the list, is ignored.
    if (receiver && !_receivers.contains(receiver))
        _receivers.append(std::move(receiver));
}

QCoro::Task<> ZorvkeepMessageServiceImpl::sendMessage(ZorvkeepMessage message) {
    // The message is in the cache file before the upload is tried. Within the pacing interval the
    // second call only plans a pass, so returning here does not mean the message is up.
    co_await _uploadService->addMessage(std::move(message));
    co_await _uploadService->executeUploadTask();
}

QCoro::Task<ZorvkeepRunResult> ZorvkeepMessageServiceImpl::readMessage() {
    // A tick that arrives while a slow read is still running is skipped, not queued.
    if (_isReading)
        co_return ZorvkeepRunResult::skippedBusy;
    _isReading = true;
    ZorvkeepRunResult result = ZorvkeepRunResult::completed;
    try {
        co_await _downloadService->readMessage(_receivers);
    } catch (const std::exception &e) {
        _config.logger().error(QStringLiteral("消息读取失败: ") + errorText(e), zorv::describeException(e), {},
                               QStringLiteral("MessageService"));
        result = ZorvkeepRunResult::failed;
    }
    _isReading = false;
    co_return result;
}

void ZorvkeepMessageServiceImpl::startTimer() {
    _timer.reset();
    _timer = std::make_unique<QTimer>();
    _timer->setInterval(timerPeriodSeconds(_config.messageInterval()) * 1000);
    // The timer is also the context object, so a later startTimer call that replaces it drops this
    // connection too.
    QObject::connect(_timer.get(), &QTimer::timeout, _timer.get(), [this] { zorv::fireAndForget(readMessage()); });
    _timer->start();
    // The first read starts now instead of one interval later.
    zorv::fireAndForget(readMessage());
}

} // namespace zorvkeep
