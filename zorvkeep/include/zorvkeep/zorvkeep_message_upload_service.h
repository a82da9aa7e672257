#pragma once
// The sending half of the message channel: a queue kept in a local file, hour
// files of JSON lines, packed (gzip, and encryption in a private space) and
// uploaded with a SHA-256 companion, then the 16-byte "msg.lock" record.
#include "zorvkeep/zorvkeep_config.h"
#include "zorvkeep/zorvkeep_message.h"
#include "zorvline_shared/async_mutex.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>

#include <deque>
#include <memory>
#include <optional>

namespace zorvkeep {

class ZorvkeepMessageUploadService {
public:
    virtual ~ZorvkeepMessageUploadService() = default;
    virtual QCoro::Task<> readCache() = 0;
    virtual QCoro::Task<> addMessage(ZorvkeepMessage message) = 0;
    virtual QCoro::Task<> executeUploadTask() = 0;
};

class ZorvkeepMessageUploadServiceImpl : public ZorvkeepMessageUploadService {
public:
    static constexpr qint64 kMaxHourFileBytes = 131072;
    static constexpr qint64 kUploadPacingMs = 3000;

    // Loads the hour files still pending from an earlier run.
    explicit ZorvkeepMessageUploadServiceImpl(ZorvkeepConfig config);
    ~ZorvkeepMessageUploadServiceImpl() override;

    void setConfig(ZorvkeepConfig config) { _config = std::move(config); }

    QCoro::Task<> readCache() override;
    QCoro::Task<> addMessage(ZorvkeepMessage message) override;
    QCoro::Task<> executeUploadTask() override;

    const ZorvkeepMessageLock &lockRecord() const { return _lock; }
    std::size_t queueSize() const { return _queue.size(); }
    // Hour files whose last upload failed; they go out again with the next pass,
    // also after a restart (the list is kept in "pending_files.json" beside the
    // queue cache, as the hour files' names).
    const QStringList &pendingFiles() const { return _pendingFiles; }
    QString pendingFilesPath() const;
    bool hasScheduledRun() const { return _scheduled; }
    // An upload pass is running or waiting for the one before it.
    bool isUploading() const { return _passes > 0; }

    // The hour file that takes the next message of `basePath` (".../YYYY-MM-DD-HH.msg").
    static QString calcMsgFileIndex(const QString &basePath);
    // The local hour named by the text before the first "." ("2025-03-07-10.msg-0.gz"), if any.
    static std::optional<zorv::Moment> parseTimeFromFilename(const QString &fileName);

private:
    int _passes = 0;
    QCoro::Task<> uploadPass();
    QCoro::Task<std::optional<ZorvkeepMessage>> removeFirstMsg();
    QCoro::Task<> writeMsgCache();
    QCoro::Task<> uploadMsgFile(QString localPath);
    QCoro::Task<> uploadMsgLock();
    QCoro::Task<> deleteOldMsg();
    void loadPendingFiles();
    void setPendingFiles(QStringList files);

    ZorvkeepConfig _config;
    ZorvkeepMessageLock _lock;
    zorv::AsyncMutex _uploadLock;
    zorv::AsyncMutex _queueLock;
    std::deque<ZorvkeepMessage> _queue;
    std::optional<qint64> _lastUploadTime;
    QStringList _pendingFiles;
    bool _scheduled = false;
    std::unique_ptr<QObject> _timerContext;
};

} // namespace zorvkeep
