#pragma once
// Joins the two halves of the message channel: keeps the message callbacks,
// runs the timer that reads other installations' messages, sends our own.
#include "zorvkeep/zorvkeep_message_download_service.h"
#include "zorvkeep/zorvkeep_message_upload_service.h"

#include <QCoro/QCoroTask>

#include <memory>

class QTimer;

namespace zorvkeep {

// Outcome of a run that may be skipped: a call that found the same work already
// running did nothing and says so.
enum class ZorvkeepRunResult { completed, failed, skippedBusy };

class ZorvkeepMessageServiceImpl {
public:
    explicit ZorvkeepMessageServiceImpl(ZorvkeepConfig config);
    ~ZorvkeepMessageServiceImpl();

    void setConfig(ZorvkeepConfig config);
    const ZorvkeepConfig &config() const { return _config; }
    // The same receiver added twice is held once.
    void addMessageReceiver(ZorvkeepMessageReceiver receiver);
    QCoro::Task<> sendMessage(ZorvkeepMessage message);
    // One read pass; never throws (failures become "消息读取失败: " lines).
    QCoro::Task<ZorvkeepRunResult> readMessage();
    void startTimer();

    // The period that the timer runs at, in seconds.
    static int timerPeriodSeconds(int messageInterval) { return std::max(messageInterval, 5); }
    bool isReading() const { return _isReading; }
    ZorvkeepMessageUploadServiceImpl &uploadService() { return *_uploadService; }
    ZorvkeepMessageDownloadServiceImpl &downloadService() { return *_downloadService; }
    const QTimer *timer() const { return _timer.get(); }
    // Completes when the start-up send of the queue left by an earlier run is done.
    bool startupDone() const { return _startupDone; }

private:
    ZorvkeepConfig _config;
    std::unique_ptr<ZorvkeepMessageUploadServiceImpl> _uploadService;
    std::unique_ptr<ZorvkeepMessageDownloadServiceImpl> _downloadService;
    QList<ZorvkeepMessageReceiver> _receivers;
    std::unique_ptr<QTimer> _timer;
    bool _isReading = false;
    bool _startupDone = false;
};

} // namespace zorvkeep
