#pragma once
// The sync task queue of a space. Bulk sync work (full sync, sync now, reload,
// the periodic timer, asset file uploads, the sync after an import, the upload
// of the local upload cache) runs as tasks kept in the space's "sync_task"
// table. One runner per space executes pending tasks oldest first through the
// sync facade; failed tasks are retried with a growing delay, and every change
// is told on the space's sync state notifier.
#include "features/sync/service/entity/sync_task.h"
#include "core/cache/data_cache_service.h"
#include "features/sync/service/sync_state_notifier.h"
#include "zorvline_shared/async_mutex.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace zorvkeep {
struct ZorvkeepSyncMessage;
}

namespace zorv {

class SyncTaskDao;

// The calls the queue makes on the sync facade; tests put a double in.
class SyncFacade {
public:
    virtual ~SyncFacade() = default;
    virtual QCoro::Task<bool> uploadAllData(bool onlyPastHours) = 0;
    virtual QCoro::Task<bool> downloadAllData() = 0;
    virtual QCoro::Task<bool> reloadAllData() = 0;
    virtual QCoro::Task<> uploadFiles() = 0;
    virtual QCoro::Task<> uploadFile(QString uuid) = 0;
    virtual QCoro::Task<> downloadFiles(QStringList uuids) = 0;
    virtual QCoro::Task<bool> sendMessage(zorvkeep::ZorvkeepSyncMessage message) = 0;
    // True when the rows were stored.
    virtual QCoro::Task<bool> addBackupDataList(QList<BackupDataRow> rows, bool onlyPastHours) = 0;
    // The files written here whose bytes no upload has taken to the back end yet.
    virtual QCoro::Task<QStringList> unsentFiles() { co_return QStringList(); }
};

// One asset file handed to the LAN peers.
struct SyncFileUpload {
    QString uuid;
    QString path;
    QString sha256;
    QString spaceId;
};

class SyncServiceImpl {
public:
    static constexpr std::int64_t kStaleRunningMs = 300000;
    static constexpr std::int64_t kTimerTaskKeepMs = 600000;
    static constexpr std::int64_t kFinishedTaskKeepMs = 86400000;
    static constexpr int kCacheBatchSize = 500;
    static constexpr int kDefaultIntervalMinutes = 10;
    static inline const QString kIntervalKey = QStringLiteral("zorvline.sync.scheduledInterval");

    // One per space id, kept for the life of the process.
    static SyncServiceImpl &getInstance(const QString &spaceId);
    // The queue of the given space, else of the current one.
    static SyncServiceImpl &create(const std::optional<QString> &spaceId = std::nullopt);
    ~SyncServiceImpl();
    const QString &spaceId() const { return _spaceId; }

    // Queueing: each returns once the task is stored; the runner is started
    // without waiting. An unconfigured space gets no task ("" or an empty list).
    QCoro::Task<QString> addTask(sync::SyncTask task);
    QCoro::Task<QString> syncData(SyncOperation operation);
    QCoro::Task<QStringList> fullSync();
    QCoro::Task<QStringList> reload();
    QCoro::Task<QString> syncCachedData();
    // Hands every file whose row and bytes exist on this device to the LAN
    // peers (a row's path only when it lies inside the space's asset folders),
    // then queues one file task. A file the LAN peers could not be handed is
    // sent again by that task (a task of its own without a back end), which
    // fails while it still cannot be.
    QCoro::Task<QString> syncFiles(QStringList uuids, SyncOperation operation);
    // The bytes of a file announced on the LAN did not arrive whole: a file task
    // fetches them again and fails, naming the file, while they still do not.
    QCoro::Task<QString> fetchFromLanAgain(QString uuid);
    // The space's LAN client connected: file tasks that failed and may be tried again are
    // queued again, and the runner starts (a space without a back end has no timer that would).
    QCoro::Task<> resumeLanTransfers();
    // Forgets which LAN transfers failed, as an exit does (tests); they are read again from
    // the stored file tasks.
    void forgetLanTransfersForTests();

    // Work done outside the queue that failed (rows of another device's LAN message that did
    // not read): kept in the list as a failed task of its own that says why; the task's id.
    QCoro::Task<QString> recordFailure(SyncTaskType type, SyncOperation operation, std::optional<sync::DataType> dataType,
                                       QString errorMessage);

    QCoro::Task<> startSyncTimer();
    static QCoro::Task<> restartAllSyncTimers();
    bool hasSyncTimer() const { return _syncTimer != nullptr; }

    QCoro::Task<std::optional<sync::SyncTask>> getTask(QString taskId);
    QCoro::Task<QList<sync::SyncTask>> getAllTasks();
    QCoro::Task<QList<sync::SyncTask>> getTasksByStatus(SyncTaskStatus status);
    QCoro::Task<QList<sync::SyncTask>> getPendingTasks();
    QCoro::Task<QList<sync::SyncTask>> getRunningTasks();
    QCoro::Task<QList<sync::SyncTask>> getFailedTasks();
    // The `limit` most recently updated tasks, of one status or of all.
    QCoro::Task<QList<sync::SyncTask>> getRecentTasks(std::optional<SyncTaskStatus> status, int limit);
    // The stored tasks of those ids, in no particular order.
    QCoro::Task<QList<sync::SyncTask>> getTasks(QStringList taskIds);
    QCoro::Task<sync::SyncTaskStats> getTaskStats();

    QCoro::Task<bool> retryTask(QString taskId);
    QCoro::Task<bool> cancelTask(QString taskId);
    // Fails with "该任务不可删除，必须同步成功后才可以删除" for a task that may not be removed.
    QCoro::Task<> removeTask(QString taskId);
    QCoro::Task<int> removeFinishedTasks();
    QCoro::Task<int> removeOldFinishedTasks();

    sync::SyncStateNotifier &stateNotifier() const;
    void addStateListener(const void *owner, sync::SyncStateNotifier::Listener listener);
    void removeStateListener(const void *owner);

    // The delay before retry n+1 after n retries: 1 s doubling, at most 30 s.
    static std::int64_t retryDelayFor(int retryCount);

    // Completes when no runner loop is running (tests).
    QCoro::Task<> waitIdle();
    bool isBusy() const { return _busy; }
    // Whether the runner loop of any space is under way (tests wait for none before a space closes).
    static bool anyBusy();

    // Where files go to reach the LAN peers, and where the bytes of files
    // announced there are fetched again (the LAN channel registers both). A
    // sender answers false when it sent nothing because the space's LAN client
    // is not connected, and fails when the file could not be handed on; a
    // fetcher fails when the bytes did not arrive.
    using FileSender = std::function<QCoro::Task<bool>(const SyncFileUpload &)>;
    static int addFileSender(FileSender sender);
    static void removeFileSender(int id);
    using FileFetcher = std::function<QCoro::Task<>(QString spaceId, QString uuid)>;
    static int addFileFetcher(FileFetcher fetcher);
    static void removeFileFetcher(int id);

    // Test seams: the facade, the clock (ms since the epoch) and the length of
    // one timer minute. An empty function restores the real one.
    using FacadeFactory = std::function<std::shared_ptr<SyncFacade>(const QString &spaceId)>;
    static void setFacadeFactoryForTests(FacadeFactory factory);
    static void setClockForTests(std::function<std::int64_t()> clock);
    static void setTimerMinuteForTests(std::chrono::milliseconds minute);
    // The pause between an executor's end and the task's completion (1 s).
    static void setCompletionPauseForTests(std::chrono::milliseconds pause);
    // The wait before a failed task is queued again, given the length retryDelayFor asks for
    // (a timer of that length); an empty function restores the timer.
    static void setRetryPauseForTests(std::function<QCoro::Task<>(std::chrono::milliseconds)> pause);
    // Awaited by the runner after it picked a pending task and before it starts it (given the
    // task's id); an empty function awaits nothing.
    static void setTaskPickedForTests(std::function<QCoro::Task<>(QString taskId)> picked);
    void stopSyncTimer();

private:
    explicit SyncServiceImpl(QString spaceId);

    QCoro::Task<SyncTaskDao *> _dao();
    std::shared_ptr<SyncFacade> _facade() const;
    QCoro::Task<bool> _checkSpaceConfigured();
    QCoro::Task<QString> _queueDataTask(SyncOperation operation, bool ensureTimer, bool deletable, QString line);
    QCoro::Task<> _executePendingTasks();
    QCoro::Task<> _recoverRunningTasks();
    QCoro::Task<> _executeTask(sync::SyncTask task);
    QCoro::Task<> _executeDataSync(sync::SyncTask task);
    QCoro::Task<> _executeFileSync(sync::SyncTask task);
    // Hands the file to every LAN sender: true when one sent it; fails with the
    // failure of a sender.
    QCoro::Task<bool> _sendFileToLan(QString uuid);
    // The LAN part of a file task: sends or fetches again those of the targets
    // whose last LAN transfer failed (every target of a space without a back
    // end); the text of what still failed, empty when nothing did.
    QCoro::Task<QString> _retryLanTransfers(sync::SyncTask task, bool configured);
    QCoro::Task<> _executeMessageSync(sync::SyncTask task);
    QCoro::Task<> _executeUploadCachedData();
    QCoro::Task<> _updateTaskStatus(QString taskId, SyncTaskStatus status, std::optional<int> progress = std::nullopt,
                                    std::optional<QString> errorMessage = std::nullopt,
                                    std::optional<std::int64_t> completedAt = std::nullopt);
    // The status change itself, for a caller that holds the status lock; false when the row is
    // gone or, with `onlyFrom`, no longer has that status (nothing is written then).
    QCoro::Task<bool> _writeTaskStatus(QString taskId, SyncTaskStatus status, std::optional<int> progress,
                                       std::optional<QString> errorMessage, std::optional<std::int64_t> completedAt,
                                       std::optional<SyncTaskStatus> onlyFrom = std::nullopt);
    QCoro::Task<> _requeueFailedTask(QString taskId);
    QCoro::Task<> _removeOldCompletedTimerTasks();
    void _startRunner();
    // The program quits: the task under way ends (its pauses cut short) and no other starts;
    // what is still pending runs at the next start.
    QCoro::Task<> _stopForQuit();
    QCoro::Task<> _pause(std::chrono::milliseconds duration);

    QString _spaceId;
    bool _quitting = false;
    QPointer<QTimer> _pauseUnderWay;
    std::shared_ptr<void> _quitFlush;
    AsyncMutex _statusLock;
    AsyncMutex _runnerLock;
    bool _busy = false;
    std::unique_ptr<QTimer> _syncTimer;
    // Files whose last transfer to or from the LAN failed: read once from the file tasks
    // that have not finished (they are what is kept of them across an exit).
    QCoro::Task<> _loadLanTransfers();
    bool _lanTransfersLoaded = false;
    QSet<QString> _lanSendsPending;
    QSet<QString> _lanFetchesPending;
};

} // namespace zorv
