/*
 * Runs one stored task queue per space that syncs data, files and messages with the space's back
 * end and passes files over the LAN. Queueing calls insert a row, announce it to the state
 * listeners and start the runner, which holds _runnerLock, takes one pending row at a time, does
 * its work through a SyncFacade and records the outcome. A failed task waits and returns to
 * pending until its retries are spent. _statusLock orders a running task's status writes against
 * cancel and retry commands. When the program quits, a flag stops further picks and the current
 * wait is cut short.
 */
#include "features/sync/service/sync_service.h"

#include "core/config/config_service.h"
#include "core/lifecycle/pending_writes.h"
#include "core/utils/argument_error.h"
#include "features/files/service/file/file_service.h"
#include "core/log/log_service.h"
#include "core/space/space_config_service.h"
#include "core/space/space_util.h"
#include "features/sync/service/merged_records.h"
#include "features/sync/service/zorvkeep_service.h"
#include "core/utils/file/sha256_util.h"
#include "zorvkeep/zorvkeep_block_data_service.h"
#include "zorvkeep/zorvkeep_sync_message.h"
#include "zorvline_local/small_stores.h"
#include "zorvline_local/storage_failure.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/moment.h"

#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QSet>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zorv {

using sync::SyncTaskStats;

namespace {

const QString kQueueLinePrefix = QStringLiteral("🔄 [SyncService] ");

void printQueueLine(const QString &text) { LogUtil::print(kQueueLinePrefix + text); }

// Maps a space id to its queue. The map is allocated once and not freed, so code that runs during
// static destruction can still reach it.
std::map<QString, SyncServiceImpl *> &allSyncQueues() {
    static auto *queues = new std::map<QString, SyncServiceImpl *>(); // kept to the end of the process
    return *queues;
}

// Shared by the queues of all spaces. The map is ordered by handle and handles only grow, so
// senders are called in the order they were added.
std::map<int, SyncServiceImpl::FileSender> &lanFileSenders() {
    static std::map<int, SyncServiceImpl::FileSender> senders;
    return senders;
}

std::map<int, SyncServiceImpl::FileFetcher> &lanFileFetchers() {
    static std::map<int, SyncServiceImpl::FileFetcher> fetchers;
    return fetchers;
}

// Senders and fetchers draw from the same counter, so a handle belongs to one registry only. The
// first is 1, which leaves 0 free to mean none.
int nextLanFileHandle() {
    static int next = 0;
    return ++next;
}

// What a failed LAN transfer of a file says in its task: the kind, the file and why.
QString lanTransferFailure(const QString &what, const QStringList &failures) {
    // With 发送到局域网 and the failures "a: x" and "b: y" this gives "文件(file)发送到局域网失败: a: x; b: y".
    return QStringLiteral("文件(file)") + what + QStringLiteral("失败: ") + failures.join(QStringLiteral("; "));
}

// Empty unless a test sets it; _facade() then builds the real ZorvkeepFacade.
SyncServiceImpl::FacadeFactory &queueFacadeFactory() {
    static SyncServiceImpl::FacadeFactory factory;
    return factory;
}

std::function<std::int64_t()> &queueClockOverride() {
    static std::function<std::int64_t()> clock;
    return clock;
}

// The length the sync timer takes for one minute. Tests shorten it so that an interval given in
// minutes passes quickly.
std::chrono::milliseconds &queueTimerMinute() {
    static std::chrono::milliseconds minute{60000};
    return minute;
}

// How long a task whose work has succeeded still shows as running before it is marked completed.
std::chrono::milliseconds &queueCompletionPause() {
    static std::chrono::milliseconds pause{1000};
    return pause;
}

std::function<QCoro::Task<>(std::chrono::milliseconds)> &queueRetryPause() {
    static std::function<QCoro::Task<>(std::chrono::milliseconds)> pause;
    return pause;
}

std::function<QCoro::Task<>(QString)> &queueTaskPicked() {
    static std::function<QCoro::Task<>(QString)> picked;
    return picked;
}

// The queue's own times, such as completion times, stale checks and clean-up limits, come from
// here, so one override moves them together.
std::int64_t queueNowMs() {
    if (queueClockOverride())
        return queueClockOverride()();
    return QDateTime::currentMSecsSinceEpoch();
}

// Turns a failure into the text stored in the task. A partial download is examined for unreadable
// records first, then for a storage failure, and only then falls back to its own message, so the
// most telling reason wins.
QString queueFailureText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const zorvkeep::SyncPartialException &e) {
        // Blocks with rows that do not read as their records name the kinds and the counts.
        UnreadableRecordTally unreadable;
        // Counts only the blocks that failed with unreadable records. If two of three failures are
        // of that type, the text says 2 and the third is passed over by the catch-all.
        int blocks = 0;
        for (const zorvkeep::SyncDownloadFailure &f : e.failures()) {
            try {
                // A failure may carry no exception, and rethrowing a null exception_ptr is
                // undefined behaviour.
                if (f.error)
                    std::rethrow_exception(f.error);
            } catch (const UnreadableRecordsError &u) {
                unreadable.add(u);
                ++blocks;
            } catch (...) {
            }
        }
        if (!unreadable.isEmpty())
            return QStringLiteral("同步数据失败：%1（%2 个数据块未完整保存，下次同步时会重新下载）")
                .arg(unreadable.describe())
                .arg(blocks);
        // Blocks that found no room (or a read-only or damaged database) say why, with the counts.
        for (const zorvkeep::SyncDownloadFailure &f : e.failures())
            if (const std::optional<StorageFailure> why = storageFailureOf(f.error))
                return QStringLiteral("%1：%2 个数据块未能保存，%3 个已保存，下次同步时会重新下载未保存的数据块。%4")
                    .arg(storageFailureReason(why->kind))
                    .arg(e.failures().size())
                    .arg(e.succeeded())
                    .arg(QString::fromUtf8(e.what()));
        return QString::fromUtf8(e.what());
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return describeException(error).text;
    }
}

// The real facade. The queue's upload and download wait for a run that is
// busy and then run their own, so a queued task never completes without its
// work; the facade's other callers keep its skipping.
class ZorvkeepFacade final : public SyncFacade {
public:
    explicit ZorvkeepFacade(QString spaceId) : _spaceId(std::move(spaceId)) {}
    ZorvkeepServiceImpl &f() { return ZorvkeepServiceImpl::getInstance(_spaceId); }
    QCoro::Task<bool> uploadAllData(bool onlyPastHours) override {
        // Rows committed here that the sync cache never took (an exit cut their hand-off) go first.
        const bool offered = co_await f().offerPendingRows();
        const bool done = co_await f().uploadAllData(onlyPastHours, true);
        // Both steps must succeed. If the offered rows were refused, the result is false even when
        // the upload itself went through, and the task fails.
        co_return orSetUpError(done && offered);
    }
    QCoro::Task<bool> downloadAllData() override {
        const bool done = co_await f().downloadAllData(true);
        co_return orSetUpError(done);
    }
    QCoro::Task<bool> reloadAllData() override {
        const bool done = co_await f().reloadAllData();
        co_return orSetUpError(done);
    }
    QCoro::Task<> uploadFiles() override { co_await f().uploadFiles(); }
    QCoro::Task<> uploadFile(QString uuid) override { co_await f().uploadFile(std::move(uuid)); }
    // A task that fetched fewer files than it was given fails with the files that did not come.
    QCoro::Task<> downloadFiles(QStringList uuids) override {
        const bool backEnd = co_await f().hasBackEnd();
        // Without a back end the task still succeeds here; what the LAN could not deliver is
        // reported separately by _executeFileSync().
        if (!backEnd)
            co_return; // the LAN step served it
        const bool ready = co_await f().initializeClient();
        if (!ready)
            throw std::runtime_error(f().setUpError().value_or(QStringLiteral("文件(file)下载失败: 同步客户端未就绪")).toStdString());
        const ZorvkeepServiceImpl::FileDownloads downloads = co_await f().fetchFiles(std::move(uuids));
        // One file that did not come fails the whole task, with the reasons for all of them joined
        // in the text.
        if (!downloads.failures.isEmpty())
            throw std::runtime_error(
                (QStringLiteral("文件(file)下载失败: ") + downloads.failures.join(QStringLiteral("; "))).toStdString());
    }
    QCoro::Task<QStringList> unsentFiles() override { co_return co_await f().unsentFiles(); }
    QCoro::Task<bool> sendMessage(zorvkeep::ZorvkeepSyncMessage message) override {
        co_return co_await f().sendMessage(std::move(message));
    }
    QCoro::Task<bool> addBackupDataList(QList<BackupDataRow> rows, bool onlyPastHours) override {
        // The queue and the zorvkeep library each have a row type of this name, so type and
        // content are carried over one by one.
        QList<zorvkeep::BackupDataRow> lines;
        lines.reserve(rows.size());
        for (const BackupDataRow &r : rows)
            lines.append(zorvkeep::BackupDataRow{r.type, r.content});
        co_return co_await f().addBackupDataList(std::move(lines), onlyPastHours);
    }

private:
    // Work not done because the back end could not be set up fails with the reason.
    bool orSetUpError(bool done) {
        // Returns false unchanged when there is no set-up error to tell; the caller then raises
        // its own general failure text.
        if (!done && f().setUpError())
            throw std::runtime_error(f().setUpError()->toStdString());
        return done;
    }
    QString _spaceId;
};

// The facade answers false for data work it could not do (no back end ready, an upload
// that failed): the task fails instead of being reported done.
QCoro::Task<> uploadAllOrFail(std::shared_ptr<SyncFacade> facade, bool onlyPastHours) {
    // The shared_ptr is a by-value parameter, so the facade stays alive in this coroutine's frame
    // while the upload is suspended.
    const bool done = co_await facade->uploadAllData(onlyPastHours);
    if (!done)
        throw std::runtime_error("数据上传失败");
}

QCoro::Task<> downloadAllOrFail(std::shared_ptr<SyncFacade> facade) {
    const bool done = co_await facade->downloadAllData();
    if (!done)
        throw std::runtime_error("数据下载失败");
}

QCoro::Task<> reloadAllOrFail(std::shared_ptr<SyncFacade> facade) {
    const bool done = co_await facade->reloadAllData();
    if (!done)
        throw std::runtime_error("数据重新加载失败");
}

// A file transfer whose retries all failed (a network that dropped each time, a server that
// lacked the file) would leave its bytes off the server or off this device for good: each sync
// now or timed sync queues it again with fresh retries.
QCoro::Task<> reofferSpentFileTransfers(SyncTaskDao *dao, sync::SyncStateNotifier &notifier, AsyncMutex &statusLock) {
    // Held for the whole pass, so that no cancel or retry changes a row between the query and its
    // update.
    auto guard = co_await statusLock.lock();
    const QList<zorv::SyncTask> failed = co_await dao->queryFailed();
    for (zorv::SyncTask row : failed) {
        // Only file uploads and downloads with no retries left qualify. With a limit of 3, a row
        // at 3 is taken, while one at 2 is left to the normal retry. Rows with a limit of 0, as
        // recordFailure() makes them, stay failed.
        const bool transfer = row.operation == SyncOperation::upload || row.operation == SyncOperation::download;
        if (row.type != SyncTaskType::file || !transfer || row.maxRetryCount <= 0 || row.retryCount < row.maxRetryCount)
            continue;
        row.status = SyncTaskStatus::pending;
        row.progress = 0;
        // Back to zero, so the task gets its full number of retries again instead of failing for
        // good at the next error.
        row.retryCount = 0;
        row.errorMessage.reset();
        row.completedAt.reset();
        co_await dao->update(row);
        printQueueLine(QStringLiteral("重新排队文件传输任务: taskId=") + row.taskId);
        // Listeners get the row as stored after the update; the local copy serves only if the row
        // has been deleted meanwhile.
        const std::optional<zorv::SyncTask> stored = co_await dao->queryByTaskId(row.taskId);
        co_await notifier.notifyTaskChanged(sync::toEntitySyncTask(stored ? *stored : row));
    }
}

// Files written here whose upload never ran to its end (its task died with the program, or was
// never queued) get a task of their own. Files a task of this queue will still upload are left
// to it; a task marked running is not one of them, as the only task running is the caller's.
QCoro::Task<> offerUnsentFiles(SyncServiceImpl &queue, SyncTaskDao *dao, SyncFacade &facade) {
    // An error here is logged and swallowed, so the data sync that called this goes on.
    try {
        const QStringList unsent = co_await facade.unsentFiles();
        if (unsent.isEmpty())
            co_return;
        // Starts with every unsent file and strikes out those another upload task will handle;
        // what is left gets the new task.
        QSet<QString> left(unsent.cbegin(), unsent.cend());
        const QList<zorv::SyncTask> rows = co_await dao->queryAll();
        for (const zorv::SyncTask &row : rows) {
            if (row.type != SyncTaskType::file || row.operation != SyncOperation::upload)
                continue;
            // A failed row counts only while it has retries left: at 1 of 3 the queue will run it
            // again, at 3 of 3 it will not.
            const bool open = row.status == SyncTaskStatus::pending ||
                              (row.status == SyncTaskStatus::failed && row.retryCount < row.maxRetryCount);
            if (!open)
                continue;
            const QStringList targets = row.targetUuidList();
            // An upload task without targets stands for all files, as _executeFileSync() treats
            // it, so nothing needs to be added.
            if (targets.isEmpty())
                co_return; // it uploads every file
            for (const QString &uuid : targets)
                left.remove(uuid);
        }
        if (left.isEmpty())
            co_return;
        QStringList uuids(left.cbegin(), left.cend());
        // The iteration order of a QSet is unspecified; sorting gives the task a stable list.
        uuids.sort();
        printQueueLine(QStringLiteral("重新上传未上传的文件: ") + QString::number(uuids.size()) + QStringLiteral(" 个"));
        sync::SyncTask task(QUuid::createUuid().toString(QUuid::WithoutBraces), SyncTaskType::file, SyncOperation::upload, uuids);
        task.dataType = sync::DataType::file;
        // Only inserts the row. The caller is itself run by the runner, whose loop looks for
        // pending rows again after the current task, so no start is needed.
        co_await queue.addTask(task);
    } catch (...) {
        // The marks stay for the next sync.
        printQueueLine(QStringLiteral("读取未上传的文件失败: ") + queueFailureText(std::current_exception()));
    }
}

// Clears the busy flag on every way out of a runner loop.
struct BusyFlag {
    bool &flag;
    explicit BusyFlag(bool &f) : flag(f) { flag = true; }
    ~BusyFlag() { flag = false; }
};

} // namespace

// One queue per space is what lets _runnerLock keep two runners of the same space apart. Queues
// are not deleted, so references and pointers to them stay valid.
SyncServiceImpl &SyncServiceImpl::getInstance(const QString &spaceId) {
    auto &queues = allSyncQueues();
    if (const auto it = queues.find(spaceId); it != queues.end())
        return *it->second;
    auto *queue = new SyncServiceImpl(spaceId);
    queues[spaceId] = queue;
    return *queue;
}

// The current space is read at the moment of the call; a later switch does not redirect the
// returned queue.
SyncServiceImpl &SyncServiceImpl::create(const std::optional<QString> &spaceId) {
    return getInstance(spaceId ? *spaceId : SpaceUtil::getCurrentSpaceId());
}

// The quit hook captures the raw this pointer, which holds because getInstance() never deletes a
// queue.
SyncServiceImpl::SyncServiceImpl(QString spaceId) : _spaceId(std::move(spaceId)) {
    // Only the exit runs it: a flush of the editors' writes (a version restore) is no quit.
    _quitFlush = PendingWrites::instance().addQuitStop([this] { return _stopForQuit(); });
}
SyncServiceImpl::~SyncServiceImpl() = default;

void SyncServiceImpl::setFacadeFactoryForTests(FacadeFactory factory) { queueFacadeFactory() = std::move(factory); }
void SyncServiceImpl::setClockForTests(std::function<std::int64_t()> clock) { queueClockOverride() = std::move(clock); }
void SyncServiceImpl::setCompletionPauseForTests(std::chrono::milliseconds pause) { queueCompletionPause() = pause; }
void SyncServiceImpl::setRetryPauseForTests(std::function<QCoro::Task<>(std::chrono::milliseconds)> pause) {
    queueRetryPause() = std::move(pause);
}

void SyncServiceImpl::setTaskPickedForTests(std::function<QCoro::Task<>(QString taskId)> picked) {
    queueTaskPicked() = std::move(picked);
}
// Zero or a negative length brings back the real minute of 60000 ms.
void SyncServiceImpl::setTimerMinuteForTests(std::chrono::milliseconds minute) {
    queueTimerMinute() = minute.count() > 0 ? minute : std::chrono::milliseconds(60000);
}

// The sender is called for files of every space; the upload it receives carries the space id. The
// returned handle is what removeFileSender() needs.
int SyncServiceImpl::addFileSender(FileSender sender) {
    const int id = nextLanFileHandle();
    lanFileSenders()[id] = std::move(sender);
    return id;
}

// A transfer under way works on its own copy of the registry, so a removed sender may still be
// called until that transfer ends.
void SyncServiceImpl::removeFileSender(int id) { lanFileSenders().erase(id); }

int SyncServiceImpl::addFileFetcher(FileFetcher fetcher) {
    const int id = nextLanFileHandle();
    lanFileFetchers()[id] = std::move(fetcher);
    return id;
}

void SyncServiceImpl::removeFileFetcher(int id) { lanFileFetchers().erase(id); }

// The tasks live in the space's own database, so the DAO is looked up by that database's path.
QCoro::Task<SyncTaskDao *> SyncServiceImpl::_dao() {
    const QString path = co_await SpaceUtil::getDatabasePath(_spaceId);
    co_return &SyncTaskDao::getInstance(path);
}

std::shared_ptr<SyncFacade> SyncServiceImpl::_facade() const {
    if (queueFacadeFactory())
        return queueFacadeFactory()(_spaceId);
    return std::make_shared<ZorvkeepFacade>(_spaceId);
}

sync::SyncStateNotifier &SyncServiceImpl::stateNotifier() const {
    return sync::SyncStateNotifier::getInstance(_spaceId);
}

void SyncServiceImpl::addStateListener(const void *owner, sync::SyncStateNotifier::Listener listener) {
    stateNotifier().addListener(owner, std::move(listener));
}

void SyncServiceImpl::removeStateListener(const void *owner) { stateNotifier().removeListener(owner); }

// Configured means that both a server type and a server configuration are present and not empty.
// Data tasks are queued only then.
QCoro::Task<bool> SyncServiceImpl::_checkSpaceConfigured() {
    const std::optional<SpaceConfig> config = co_await SpaceConfigService::instance().queryConfig(_spaceId);
    co_return config && config->serverType && !config->serverType->isEmpty() && config->serverConfig &&
        !config->serverConfig->isEmpty();
}

// ---- queueing

QCoro::Task<QString> SyncServiceImpl::addTask(sync::SyncTask task) {
    // The row is stored before listeners hear of it, so one that queries at once finds it.
    // Starting the runner is left to the caller.
    SyncTaskDao *dao = co_await _dao();
    co_await dao->insert(sync::toLocalSyncTask(task));
    const QString id = task.taskId;
    co_await stateNotifier().notifyTaskChanged(task);
    co_return id;
}

// The common path of the data tasks. Returns an empty string, and queues nothing, when the space
// has no back end. A task queued with deletable false is refused by removeTask().
QCoro::Task<QString> SyncServiceImpl::_queueDataTask(SyncOperation operation, bool ensureTimer, bool deletable,
                                                     QString line) {
    const bool configured = co_await _checkSpaceConfigured();
    if (!configured)
        co_return QString();
    if (ensureTimer)
        co_await startSyncTimer();
    sync::SyncTask task(QUuid::createUuid().toString(QUuid::WithoutBraces), SyncTaskType::data, operation, {});
    task.deletable = deletable;
    printQueueLine(line + QStringLiteral(" 任务: taskId=") + task.taskId +
              (operation == SyncOperation::uploadCached ? QString()
                                                         : QStringLiteral(", operation=") + sync::textForm(operation)));
    const QString id = co_await addTask(task);
    _startRunner();
    co_return id;
}

QCoro::Task<QString> SyncServiceImpl::syncData(SyncOperation operation) {
    co_return co_await _queueDataTask(operation, true, true, QStringLiteral("创建 syncData"));
}

// Queues two tasks, the upload first, and returns their ids in that order. Checking the back end
// up front gives an empty list rather than two empty ids.
QCoro::Task<QStringList> SyncServiceImpl::fullSync() {
    const bool configured = co_await _checkSpaceConfigured();
    if (!configured)
        co_return QStringList();
    const QString upload = co_await syncData(SyncOperation::upload);
    const QString download = co_await syncData(SyncOperation::download);
    QStringList ids;
    ids << upload << download;
    co_return ids;
}

// Starts no sync timer, unlike syncData(), and turns an empty id into an empty list.
QCoro::Task<QStringList> SyncServiceImpl::reload() {
    const QString id = co_await _queueDataTask(SyncOperation::reload, false, true, QStringLiteral("创建 reload"));
    if (id.isEmpty())
        co_return QStringList();
    QStringList ids;
    ids << id;
    co_return ids;
}

// Uploads the rows cached while the space had no back end. With an empty cache it stops after
// starting the timer, so no file upload is queued either.
QCoro::Task<QString> SyncServiceImpl::syncCachedData() {
    const bool configured = co_await _checkSpaceConfigured();
    if (!configured)
        co_return QString();
    co_await startSyncTimer();
    DataCacheServiceImpl cache(_spaceId);
    const bool hasCache = co_await cache.hasCache();
    if (!hasCache)
        co_return QString();
    const QString id = co_await _queueDataTask(SyncOperation::uploadCached, false, false, QStringLiteral("创建 uploadCached"));
    // The bytes of files the space held before it had a back end: their own uploads were
    // never queued, so the rows would reach the other devices without them.
    const QList<ZorvFileInfo> files = co_await ZorvFileServiceImpl::getInstance(_spaceId).queryAllFiles();
    // A single row that names a path is enough to queue the upload of all files.
    const bool anyBytes = std::any_of(files.cbegin(), files.cend(), [](const ZorvFileInfo &f) {
        return f.path && !f.path->isEmpty();
    });
    // An empty list together with upload means every file, not none.
    if (anyBytes)
        co_await syncFiles({}, SyncOperation::upload);
    co_return id;
}

// True when at least one sender reports the file sent. An unknown file, or one without a path in
// the asset folders, gives false and not an exception; an exception from a sender reaches the
// caller, which remembers the file for a retry.
QCoro::Task<bool> SyncServiceImpl::_sendFileToLan(QString uuid) {
    const QString spaceId = _spaceId;
    ZorvFileServiceImpl &files = ZorvFileServiceImpl::getInstance(spaceId);
    const std::optional<ZorvFileInfo> row = co_await files.queryFile(uuid);
    if (!row) {
        LogUtil::warn(QStringLiteral("[LanSync] 文件不存在或路径为空: ") + uuid);
        co_return false;
    }
    // A synced row names a path of its own: only a file inside the space's asset
    // folders ever leaves this device.
    const std::optional<QString> path = co_await files.localPathOf(*row);
    if (!path) {
        printQueueLine(QStringLiteral("文件不在空间资源目录中，跳过: ") + uuid);
        co_return false;
    }
    // Hashed once here, so all senders pass on the same checksum.
    const QString sha256 = co_await Sha256Util::sha256File(*path);
    const SyncFileUpload upload{uuid, *path, sha256, spaceId};
    const auto senders = lanFileSenders(); // a copy: senders may come and go meanwhile
    bool sent = false;
    for (const auto &[id, sender] : senders) {
        // Awaited into its own variable: written directly after `sent ||`, the remaining senders
        // would be skipped once one had succeeded.
        const bool one = co_await sender(upload);
        sent = sent || one;
    }
    co_return sent;
}

// Rebuilds the two sets of files still owed to or by the LAN from the stored tasks, since the sets
// themselves live only in memory.
QCoro::Task<> SyncServiceImpl::_loadLanTransfers() {
    if (_lanTransfersLoaded)
        co_return;
    // Set before the first suspension, so a call that arrives meanwhile does not read the rows a
    // second time.
    _lanTransfersLoaded = true;
    try {
        SyncTaskDao *dao = co_await _dao();
        const QList<zorv::SyncTask> rows = co_await dao->queryAll();
        for (const zorv::SyncTask &row : rows) {
            if (row.type != SyncTaskType::file)
                continue;
            // Running rows count here too, as one may be left over from a program run that ended
            // in the middle of it.
            const bool open = row.status == SyncTaskStatus::pending || row.status == SyncTaskStatus::running ||
                              (row.status == SyncTaskStatus::failed && row.retryCount < row.maxRetryCount);
            if (!open)
                continue;
            // Which of its files the LAN did not take was not kept: the LAN step tries them all.
            QSet<QString> &pending = row.operation == SyncOperation::download ? _lanFetchesPending : _lanSendsPending;
            // Other operations are left out; the reference above would otherwise put their files
            // among the sends.
            if (row.operation == SyncOperation::upload || row.operation == SyncOperation::download)
                for (const QString &uuid : row.targetUuidList())
                    pending.insert(uuid);
        }
    } catch (...) {
        _lanTransfersLoaded = false; // read again next time
        printQueueLine(QStringLiteral("读取局域网文件任务失败: ") + describeException(std::current_exception()).text);
    }
}

// Empties the sets as well, so the next transfer builds them from the stored rows as after a
// restart.
void SyncServiceImpl::forgetLanTransfersForTests() {
    _lanTransfersLoaded = false;
    _lanSendsPending.clear();
    _lanFetchesPending.clear();
}

// Puts failed file tasks with retries left back in the queue at once instead of after their wait.
// Each uses up one retry. A runner still waiting to requeue the same task later finds it no longer
// failed and leaves it alone.
QCoro::Task<> SyncServiceImpl::resumeLanTransfers() {
    co_await _loadLanTransfers();
    SyncTaskDao *dao = co_await _dao();
    const QList<zorv::SyncTask> failed = co_await dao->queryFailed();
    for (const zorv::SyncTask &row : failed)
        if (row.type == SyncTaskType::file && row.retryCount < row.maxRetryCount)
            co_await _requeueFailedTask(row.taskId);
    _startRunner();
}

// Offers the files to the LAN first, then queues a task. If b of {a, b, c} fails on the LAN, the
// task names all three with a back end but only b without one. Without a back end and without
// failures nothing is queued and the id is empty.
QCoro::Task<QString> SyncServiceImpl::syncFiles(QStringList uuids, SyncOperation operation) {
    co_await _loadLanTransfers();
    QStringList failed;
    // The LAN step; a sender sends nothing while the space's LAN client is not connected.
    if (!lanFileSenders().empty()) {
        // Each file has its own try block, so one failure does not keep the following files from
        // being sent.
        for (const QString &uuid : uuids) {
            try {
                co_await _sendFileToLan(uuid);
                // Only an exception counts as a failure at this point; a false result clears the
                // mark too. _retryLanTransfers() is stricter with files already marked.
                _lanSendsPending.remove(uuid);
            } catch (...) {
                const QString error = queueFailureText(std::current_exception());
                printQueueLine(QStringLiteral("文件上传失败: ") + uuid + QStringLiteral(", ") + error);
                _lanSendsPending.insert(uuid);
                failed << uuid;
            }
        }
    }
    const bool configured = co_await _checkSpaceConfigured();
    // Without a back end a task is queued only to send again what the LAN did not take.
    if (!configured && (failed.isEmpty() || operation != SyncOperation::upload))
        co_return QString();
    const QStringList targets = configured ? uuids : failed;
    sync::SyncTask task(QUuid::createUuid().toString(QUuid::WithoutBraces), SyncTaskType::file, operation, targets);
    task.dataType = sync::DataType::file;
    const QString id = co_await addTask(task);
    _startRunner();
    co_return id;
}

// Queued even without a back end. Marking the file first makes _retryLanTransfers() ask the LAN
// for it also in a space that has one, where unmarked files are skipped.
QCoro::Task<QString> SyncServiceImpl::fetchFromLanAgain(QString uuid) {
    co_await _loadLanTransfers();
    _lanFetchesPending.insert(uuid);
    sync::SyncTask task(QUuid::createUuid().toString(QUuid::WithoutBraces), SyncTaskType::file, SyncOperation::download,
                        QStringList{uuid});
    task.dataType = sync::DataType::file;
    const QString id = co_await addTask(task);
    _startRunner();
    co_return id;
}

// Stores a failure that happened outside the queue, so that it shows among the tasks. The runner
// is not started, as there is nothing to run.
QCoro::Task<QString> SyncServiceImpl::recordFailure(SyncTaskType type, SyncOperation operation,
                                                    std::optional<sync::DataType> dataType, QString errorMessage) {
    sync::SyncTask task(QUuid::createUuid().toString(QUuid::WithoutBraces), type, operation, {});
    task.dataType = dataType;
    // Nothing to run again: what failed came once, and comes again only with its sender.
    task.maxRetryCount = 0;
    const QString id = co_await addTask(task);
    // Goes through the normal status write, so listeners get the task change and the failure
    // notice with its counts.
    co_await _updateTaskStatus(id, SyncTaskStatus::failed, std::nullopt, errorMessage, queueNowMs());
    co_return id;
}

// ---- the runner

void SyncServiceImpl::_startRunner() {
    // A start while another runner is busy waits for the lock and then looks for pending rows
    // itself, so a row added just as the first one leaves its loop is still picked up.
    if (!_quitting)
        fireAndForget(_executePendingTasks());
}

QCoro::Task<> SyncServiceImpl::_stopForQuit() {
    // Set before anything else: from here on no runner is started, no new timer is created and no
    // further pause begins.
    _quitting = true;
    stopSyncTimer();
    // Restarted with 0, the timer fires at the next turn of the event loop and ends the runner's
    // wait. The task then records its outcome before the lock below becomes free.
    if (_pauseUnderWay)
        _pauseUnderWay->start(0);
    // Held by the runner while it runs.
    auto guard = co_await _runnerLock.lock();
}

// A wait that _stopForQuit() can end early. The timer lives in this coroutine's frame and its
// address is published for that purpose; one pointer is enough, as only the runner's current task
// pauses.
QCoro::Task<> SyncServiceImpl::_pause(std::chrono::milliseconds duration) {
    if (_quitting)
        co_return;
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(duration);
    _pauseUnderWay = &timer;
    co_await timer;
}

// Returns once no runner holds the lock and lets go of it at once, so a new runner may start right
// afterwards.
QCoro::Task<> SyncServiceImpl::waitIdle() {
    auto guard = co_await _runnerLock.lock();
}

bool SyncServiceImpl::anyBusy() {
    for (const auto &[id, queue] : allSyncQueues())
        if (queue->isBusy())
            return true;
    return false;
}

QCoro::Task<> SyncServiceImpl::_executePendingTasks() {
    auto guard = co_await _runnerLock.lock();
    // Checked after the wait for the lock, since the program may have begun to quit meanwhile.
    if (_busy || _quitting)
        co_return;
    // Declared after the lock guard and so destroyed before it: the flag is already false when the
    // next runner gets the lock and tests it.
    BusyFlag busy(_busy);
    co_await _recoverRunningTasks();
    while (!_quitting) {
        SyncTaskDao *dao = co_await _dao();
        // One row per round, so that tasks added, cancelled or requeued during the last one are
        // taken into account.
        const QList<zorv::SyncTask> rows = co_await dao->queryPending(1);
        if (rows.isEmpty())
            break;
        if (const std::function<QCoro::Task<>(QString)> picked = queueTaskPicked())
            co_await picked(rows.first().taskId);
        // The task's first act is to leave the pending state, which is what lets this loop move on
        // to another row.
        co_await _executeTask(sync::toEntitySyncTask(rows.first()));
    }
}

// Finds tasks still marked running, which a program that ended midway leaves behind. One exactly
// kStaleRunningMs old is still skipped and stays as it is until a later start of the runner.
QCoro::Task<> SyncServiceImpl::_recoverRunningTasks() {
    SyncTaskDao *dao = co_await _dao();
    const QList<zorv::SyncTask> rows = co_await dao->queryRunning();
    const std::int64_t now = queueNowMs();
    for (zorv::SyncTask row : rows) {
        if (now - row.updatedAt <= kStaleRunningMs) {
            printQueueLine(QStringLiteral("跳过未超时的 running 任务: taskId=") + row.taskId);
            continue;
        }
        // Only the status changes: the interrupted attempt does not use up a retry.
        row.status = SyncTaskStatus::pending;
        co_await dao->update(row);
        printQueueLine(QStringLiteral("恢复超时任务: taskId=") + row.taskId);
    }
}

// Doubles from one second and stops at 30: counts 0 to 5 give 1000, 2000, 4000, 8000, 16000 and
// 30000 ms, where the last would have been 32000. Higher counts stay at 30000.
std::int64_t SyncServiceImpl::retryDelayFor(int retryCount) {
    std::int64_t delay = 1000;
    for (int i = 0; i < retryCount && delay < 30000; ++i)
        delay = std::min<std::int64_t>(delay * 2, 30000);
    return delay;
}

QCoro::Task<> SyncServiceImpl::_executeTask(sync::SyncTask task) {
    // A task cancelled since it was picked never starts.
    bool started = false;
    {
        auto guard = co_await _statusLock.lock();
        // The check for pending and the write of running happen under one lock, so a cancel falls
        // either before or after both.
        started = co_await _writeTaskStatus(task.taskId, SyncTaskStatus::running, 0, std::nullopt, std::nullopt,
                                            SyncTaskStatus::pending);
    }
    if (!started)
        co_return;
    // The failure is carried out of the try block because co_await is not allowed inside a catch
    // handler, and the steps below have to wait.
    std::exception_ptr failure;
    try {
        switch (task.type) {
        case SyncTaskType::data: co_await _executeDataSync(task); break;
        case SyncTaskType::file: co_await _executeFileSync(task); break;
        case SyncTaskType::message: co_await _executeMessageSync(task); break;
        }
        // Still running during this pause; the completed status and its notice follow it.
        co_await _pause(queueCompletionPause());
        co_await _updateTaskStatus(task.taskId, SyncTaskStatus::completed);
        if (task.operation == SyncOperation::syncTimer)
            co_await _removeOldCompletedTimerTasks();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;

    const QString text = queueFailureText(failure);
    Json extra;
    extra["taskId"] = task.taskId;
    extra["type"] = syncTaskTypeName(task.type);
    extra["operation"] = syncOperationName(task.operation);
    extra["retryCount"] = task.retryCount;
    extra["maxRetryCount"] = task.maxRetryCount;
    try {
        co_await LogServiceImpl::getInstance(_spaceId).error(QStringLiteral("同步任务失败"), failure,
                                                             QStringLiteral("SyncService"), std::nullopt, extra);
    } catch (...) {
        // the task's own record below still tells what failed
    }
    // Written before the wait below, so listeners see the failure and its text while the retry is
    // still to come.
    co_await _updateTaskStatus(task.taskId, SyncTaskStatus::failed, std::nullopt, text, queueNowMs());
    // With a limit of 3 the task runs at most four times, waiting 1000, 2000 and 4000 ms between
    // the runs. The wait happens inside the runner, so the tasks behind it wait as well.
    if (task.maxRetryCount > 0 && task.retryCount < task.maxRetryCount) {
        const std::chrono::milliseconds delay(retryDelayFor(task.retryCount));
        // While quitting, the test hook is skipped and _pause() returns at once, so the task goes
        // straight back to pending and is there at the next start.
        if (const std::function<QCoro::Task<>(std::chrono::milliseconds)> pause = queueRetryPause(); pause && !_quitting)
            co_await pause(delay);
        else
            co_await _pause(delay);
        // Reads the row again, so a cancel or a manual retry made during the wait is respected.
        co_await _requeueFailedTask(task.taskId);
    }
    if (task.operation == SyncOperation::syncTimer)
        co_await _removeOldCompletedTimerTasks();
}

QCoro::Task<> SyncServiceImpl::_executeDataSync(sync::SyncTask task) {
    printQueueLine(QStringLiteral("执行数据同步: taskId=") + task.taskId + QStringLiteral(", operation=") +
              sync::textForm(task.operation));
    std::shared_ptr<SyncFacade> facade = _facade();
    // Comes before the search for unsent files: rows set back to pending here count there as open
    // uploads, so their files do not get a second task.
    if (task.operation == SyncOperation::sync || task.operation == SyncOperation::syncTimer) {
        SyncTaskDao *dao = co_await _dao();
        co_await reofferSpentFileTransfers(dao, stateNotifier(), _statusLock);
    }
    const bool uploads = task.operation == SyncOperation::upload || task.operation == SyncOperation::sync ||
                         task.operation == SyncOperation::syncImport || task.operation == SyncOperation::syncTimer;
    if (uploads) {
        SyncTaskDao *dao = co_await _dao();
        co_await offerUnsentFiles(*this, dao, *facade);
    }
    // In the combined operations the upload comes first, and its failure throws, so the download
    // is not tried until the retry. Import and timer runs pass false for onlyPastHours, where
    // upload and sync pass true.
    switch (task.operation) {
    case SyncOperation::upload: co_await uploadAllOrFail(facade, true); break;
    case SyncOperation::download: co_await downloadAllOrFail(facade); break;
    case SyncOperation::sync:
        co_await uploadAllOrFail(facade, true);
        co_await downloadAllOrFail(facade);
        break;
    case SyncOperation::syncImport:
    case SyncOperation::syncTimer:
        co_await uploadAllOrFail(facade, false);
        co_await downloadAllOrFail(facade);
        break;
    case SyncOperation::reload: co_await reloadAllOrFail(facade); break;
    case SyncOperation::uploadCached: co_await _executeUploadCachedData(); break;
    }
}

// Tries the LAN part of a file task and returns the failure text, empty if there is none, instead
// of throwing, so that the caller can still run the back end's part.
QCoro::Task<QString> SyncServiceImpl::_retryLanTransfers(sync::SyncTask task, bool configured) {
    const bool sending = task.operation == SyncOperation::upload;
    if (!sending && task.operation != SyncOperation::download)
        co_return QString();
    co_await _loadLanTransfers();
    QSet<QString> &pending = sending ? _lanSendsPending : _lanFetchesPending;
    QStringList failures;
    // With a back end, only files marked as pending are tried: for targets {a, b} with b marked,
    // just b. Without one, both are.
    for (const QString &uuid : task.targetUuids) {
        // With a back end the task's own upload or download serves the rest.
        if (configured && !pending.contains(uuid))
            continue;
        try {
            if (sending) {
                // With no sender registered the file is passed over, not failed, and a mark it
                // already has stays for a later task.
                if (lanFileSenders().empty())
                    continue;
                const bool sent = co_await _sendFileToLan(uuid);
                // False for a marked file means it still has not gone out, so it fails and is
                // retried; for an unmarked file false is accepted.
                if (!sent && pending.contains(uuid))
                    throw std::runtime_error("局域网未连接");
            } else {
                // Unlike sending, having no fetcher is a failure, so the task is retried until one
                // is there or its retries are spent.
                const auto fetchers = lanFileFetchers(); // a copy: fetchers may come and go meanwhile
                if (fetchers.empty())
                    throw std::runtime_error("局域网未连接");
                // Every fetcher is asked, and an exception from one of them marks the file as
                // failed.
                for (const auto &[id, fetcher] : fetchers)
                    co_await fetcher(_spaceId, uuid);
            }
            pending.remove(uuid);
        } catch (...) {
            pending.insert(uuid);
            failures << uuid + QStringLiteral(": ") + queueFailureText(std::current_exception());
        }
    }
    if (failures.isEmpty())
        co_return QString();
    co_return lanTransferFailure(sending ? QStringLiteral("发送到局域网") : QStringLiteral("从局域网接收"), failures);
}

QCoro::Task<> SyncServiceImpl::_executeFileSync(sync::SyncTask task) {
    std::shared_ptr<SyncFacade> facade = _facade();
    const bool configured = co_await _checkSpaceConfigured();
    // The LAN first: a failure of the back end's transfer below must not keep it from being retried.
    const QString lanFailure = co_await _retryLanTransfers(task, configured);
    switch (task.operation) {
    case SyncOperation::upload:
        if (task.targetUuids.isEmpty()) {
            co_await facade->uploadFiles();
        } else {
            // One file after another. A failed upload ends the loop, and the retry goes through
            // the list again from its start.
            for (const QString &id : task.targetUuids)
                co_await facade->uploadFile(id);
        }
        break;
    case SyncOperation::download:
        // An empty list means no files here, whereas for uploads it means all of them.
        if (!task.targetUuids.isEmpty())
            co_await facade->downloadFiles(task.targetUuids);
        break;
    case SyncOperation::sync:
    case SyncOperation::syncImport:
    case SyncOperation::syncTimer: co_await facade->uploadFiles(); break;
    case SyncOperation::reload:
    case SyncOperation::uploadCached: break;
    }
    // Thrown last, so the task counts as failed although the back end's part is done; the retry
    // runs that part again. If the back end failed first, its error is the one recorded, while the
    // pending sets still keep the LAN files.
    if (!lanFailure.isEmpty())
        throw std::runtime_error(lanFailure.toStdString());
}

// For message tasks the first target holds the message text, not a file id. An empty list throws
// and is recorded like other failures.
QCoro::Task<> SyncServiceImpl::_executeMessageSync(sync::SyncTask task) {
    if (task.targetUuids.isEmpty())
        throw ArgumentError(QStringLiteral("Message content is required"));
    zorvkeep::ZorvkeepSyncMessage message;
    message.type = zorvkeep::ZorvkeepMessageType::custom;
    message.content = task.targetUuids.first();
    message.timestamp = Moment::now();
    std::shared_ptr<SyncFacade> facade = _facade();
    co_await facade->sendMessage(std::move(message));
}

QCoro::Task<> SyncServiceImpl::_executeUploadCachedData() {
    DataCacheServiceImpl cache(_spaceId);
    try {
        const QList<BackupDataRow> rows = co_await cache.readCachedData();
        if (rows.isEmpty()) {
            printQueueLine(QStringLiteral("缓存为空，跳过上传"));
            co_return;
        }
        std::shared_ptr<SyncFacade> facade = _facade();
        const int total = int(rows.size());
        // Sends the rows in slices; with a batch size of 100, 250 rows would go as 0–100, 100–200
        // and 200–250. One refused batch stops the rest.
        for (int start = 0; start < total; start += kCacheBatchSize) {
            const int end = std::min(total, start + kCacheBatchSize);
            QList<BackupDataRow> batch = rows.mid(start, end - start);
            const bool stored = co_await facade->addBackupDataList(std::move(batch), false);
            printQueueLine(QStringLiteral("上传缓存数据: ") + QString::number(end) + QLatin1Char('/') + QString::number(total));
            if (!stored)
                throw std::runtime_error("缓存数据上传失败");
        }
        // Reached only when every batch was stored. After a failure the cache is still whole, and
        // the retry sends it again from the first row.
        co_await cache.clearCache();
        printQueueLine(QStringLiteral("缓存数据上传成功，已清除缓存"));
    } catch (...) {
        printQueueLine(QStringLiteral("上传缓存数据失败: ") + queueFailureText(std::current_exception()));
        // Passed on so that _executeTask() marks the task failed and retries it.
        throw;
    }
}

// ---- status changes

QCoro::Task<> SyncServiceImpl::_updateTaskStatus(QString taskId, SyncTaskStatus status, std::optional<int> progress,
                                                 std::optional<QString> errorMessage,
                                                 std::optional<std::int64_t> completedAt) {
    // For callers that do not hold _statusLock yet. _executeTask() takes the lock itself and
    // therefore calls _writeTaskStatus() directly.
    auto guard = co_await _statusLock.lock();
    co_await _writeTaskStatus(taskId, status, progress, errorMessage, completedAt);
}

// To be called with _statusLock held. Returns false and writes nothing when the row is gone or not
// in the status required by onlyFrom. Arguments left at nullopt keep the stored values.
QCoro::Task<bool> SyncServiceImpl::_writeTaskStatus(QString taskId, SyncTaskStatus status, std::optional<int> progress,
                                                    std::optional<QString> errorMessage,
                                                    std::optional<std::int64_t> completedAt,
                                                    std::optional<SyncTaskStatus> onlyFrom) {
    SyncTaskDao *dao = co_await _dao();
    std::optional<zorv::SyncTask> row = co_await dao->queryByTaskId(taskId);
    if (!row || (onlyFrom && row->status != *onlyFrom))
        co_return false;
    if (progress)
        row->progress = *progress;
    // A given time wins; otherwise a final status is stamped with the present time, and other
    // statuses leave the old value.
    if (completedAt)
        row->completedAt = *completedAt;
    else if (sync::isFinalStatus(status))
        row->completedAt = queueNowMs();
    if (errorMessage)
        row->errorMessage = *errorMessage;
    row->status = status;
    co_await dao->update(*row);
    const std::optional<zorv::SyncTask> stored = co_await dao->queryByTaskId(taskId);
    const sync::SyncTask entity = sync::toEntitySyncTask(stored ? *stored : *row);
    co_await stateNotifier().notifyTaskChanged(entity);
    // Changes that do not end a task send only the task notice above; the counts below go out with
    // final statuses.
    if (!sync::isFinalStatus(status))
        co_return true;
    QList<sync::SyncTask> all;
    // Read after the update, so the counts already include this task's new status.
    const QList<zorv::SyncTask> found1 = co_await dao->queryAll();
    for (const zorv::SyncTask &r : found1)
        all.append(sync::toEntitySyncTask(r));
    const SyncTaskStats stats = SyncTaskStats::fromTasks(all);
    switch (status) {
    case SyncTaskStatus::completed:
        co_await stateNotifier().notifyCompleted(stats.completed, stats.total, stats.failed);
        break;
    case SyncTaskStatus::failed:
        co_await stateNotifier().notifyFailed(stats.completed, entity.errorMessage, stats.failed, entity, stats.total);
        break;
    case SyncTaskStatus::cancelled:
        co_await stateNotifier().notifyCancelled(stats.total, stats.completed, stats.failed);
        break;
    default: break;
    }
    co_return true;
}

// Queues a failed task again and charges one retry: 2 of 3 becomes 3, after which the next failure
// is final. A row that is no longer failed, or has no retries left, is left untouched.
QCoro::Task<> SyncServiceImpl::_requeueFailedTask(QString taskId) {
    auto guard = co_await _statusLock.lock();
    SyncTaskDao *dao = co_await _dao();
    std::optional<zorv::SyncTask> row = co_await dao->queryByTaskId(taskId);
    if (!row || row->status != SyncTaskStatus::failed || row->maxRetryCount <= 0 ||
        row->retryCount >= row->maxRetryCount)
        co_return;
    row->status = SyncTaskStatus::pending;
    row->progress = 0;
    row->retryCount += 1;
    row->errorMessage.reset();
    row->completedAt.reset();
    co_await dao->update(*row);
    const std::optional<zorv::SyncTask> stored = co_await dao->queryByTaskId(taskId);
    co_await stateNotifier().notifyTaskChanged(sync::toEntitySyncTask(stored ? *stored : *row));
}

// ---- user commands

QCoro::Task<bool> SyncServiceImpl::retryTask(QString taskId) {
    // Under the status lock, as every status change: the runner's own writes go before or after.
    auto guard = co_await _statusLock.lock();
    SyncTaskDao *dao = co_await _dao();
    std::optional<zorv::SyncTask> row = co_await dao->queryByTaskId(taskId);
    if (!row || row->status != SyncTaskStatus::failed)
        co_return false;
    // The manual retry shares its limit with the automatic ones, so a task that has used them up,
    // or was recorded with a limit of 0, is refused.
    if (row->maxRetryCount <= 0 || row->retryCount >= row->maxRetryCount) {
        printQueueLine(QStringLiteral("任务已达到最大重试次数: taskId=") + taskId + QStringLiteral(", retryCount=") +
                  QString::number(row->retryCount));
        co_return false;
    }
    row->status = SyncTaskStatus::pending;
    row->retryCount += 1;
    row->errorMessage.reset();
    co_await dao->update(*row);
    const std::optional<zorv::SyncTask> stored = co_await dao->queryByTaskId(taskId);
    co_await stateNotifier().notifyTaskChanged(sync::toEntitySyncTask(stored ? *stored : *row));
    // Released before the runner starts, as its first status write needs the same lock.
    guard.unlock();
    _startRunner();
    co_return true;
}

// Returns false for an unknown or finished task. A row cancelled while still pending never starts,
// because _executeTask() accepts only pending rows.
QCoro::Task<bool> SyncServiceImpl::cancelTask(QString taskId) {
    auto guard = co_await _statusLock.lock();
    SyncTaskDao *dao = co_await _dao();
    std::optional<zorv::SyncTask> row = co_await dao->queryByTaskId(taskId);
    if (!row || row->isFinished())
        co_return false;
    row->status = SyncTaskStatus::cancelled;
    row->completedAt = queueNowMs();
    co_await dao->update(*row);
    const std::optional<zorv::SyncTask> stored = co_await dao->queryByTaskId(taskId);
    const sync::SyncTask entity = sync::toEntitySyncTask(stored ? *stored : *row);
    // The notice carries the task itself; its three counts are plain zeros, unlike those sent by
    // _writeTaskStatus().
    co_await stateNotifier().notifyCancelled(0, 0, 0, entity);
    co_return true;
}

// An unknown id is ignored. A row without a deletable value counts as deletable, and an explicit 0
// throws with the text for the user.
QCoro::Task<> SyncServiceImpl::removeTask(QString taskId) {
    SyncTaskDao *dao = co_await _dao();
    const std::optional<zorv::SyncTask> row = co_await dao->queryByTaskId(taskId);
    if (!row)
        co_return;
    if (row->deletable.value_or(1) == 0)
        throw std::runtime_error("该任务不可删除，必须同步成功后才可以删除");
    co_await dao->deleteByTaskId(taskId);
}

// Deletes in two passes: first the finished timer tasks, then completed tasks of every kind.
// Completed timer rows are gone before the second query, so they are not counted twice. Other
// failed tasks stay.
QCoro::Task<int> SyncServiceImpl::removeFinishedTasks() {
    SyncTaskDao *dao = co_await _dao();
    int removed = 0;
    const QList<zorv::SyncTask> found2 = co_await dao->queryByOperation(SyncOperation::syncTimer);
    for (const zorv::SyncTask &row : found2) {
        if (!row.isFinished())
            continue;
        removed += int(co_await dao->deleteByTaskId(row.taskId));
    }
    const QList<zorv::SyncTask> found3 = co_await dao->queryByStatus(SyncTaskStatus::completed);
    for (const zorv::SyncTask &row : found3)
        removed += int(co_await dao->deleteByTaskId(row.taskId));
    co_return removed;
}

// Removes completed tasks from before the present time less kFinishedTaskKeepMs and returns how
// many went.
QCoro::Task<int> SyncServiceImpl::removeOldFinishedTasks() {
    SyncTaskDao *dao = co_await _dao();
    const std::int64_t removed = co_await dao->deleteCompletedBefore(queueNowMs() - kFinishedTaskKeepMs);
    co_return int(removed);
}

// Keeps timer runs from piling up. It swallows its own errors, so a failed clean-up does not turn
// a completed task into a failed one.
QCoro::Task<> SyncServiceImpl::_removeOldCompletedTimerTasks() {
    try {
        SyncTaskDao *dao = co_await _dao();
        const std::int64_t now = queueNowMs();
        int removed = 0;
        const QList<zorv::SyncTask> found5 = co_await dao->queryByOperation(SyncOperation::syncTimer);
        for (const zorv::SyncTask &row : found5) {
            // Only completed rows with a known end time go, and one exactly kTimerTaskKeepMs old
            // is still kept.
            if (row.status != SyncTaskStatus::completed || !row.completedAt || now - *row.completedAt <= kTimerTaskKeepMs)
                continue;
            removed += int(co_await dao->deleteByTaskId(row.taskId));
        }
        if (removed > 0)
            printQueueLine(QStringLiteral("已清理 ") + QString::number(removed) + QStringLiteral(" 条过期定时同步任务"));
    } catch (...) {
        printQueueLine(QStringLiteral("清理过期定时同步任务失败: ") + queueFailureText(std::current_exception()));
    }
}

// ---- reading

namespace {
QList<sync::SyncTask> toTaskEntities(const QList<zorv::SyncTask> &rows) {
    QList<sync::SyncTask> out;
    out.reserve(rows.size());
    for (const zorv::SyncTask &r : rows)
        out.append(sync::toEntitySyncTask(r));
    return out;
}
} // namespace

QCoro::Task<std::optional<sync::SyncTask>> SyncServiceImpl::getTask(QString taskId) {
    SyncTaskDao *dao = co_await _dao();
    const std::optional<zorv::SyncTask> row = co_await dao->queryByTaskId(taskId);
    if (!row)
        co_return std::nullopt;
    co_return sync::toEntitySyncTask(*row);
}

QCoro::Task<QList<sync::SyncTask>> SyncServiceImpl::getAllTasks() {
    SyncTaskDao *dao = co_await _dao();
    const QList<zorv::SyncTask> rows = co_await dao->queryAll();
    // The newest first, equal times as stored. The order is found on (time, position) pairs and
    // the rows taken in it: sorted in place, their optionals were swapped through a temporary that
    // g++ 12 takes for unset.
    std::vector<std::pair<std::int64_t, qsizetype>> order;
    order.reserve(std::size_t(rows.size()));
    for (qsizetype i = 0; i < rows.size(); ++i)
        order.emplace_back(rows[i].createdAt, i);
    // For created times 5, 9 and 5 the resulting positions are 1, 0, 2.
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QList<sync::SyncTask> out;
    out.reserve(rows.size());
    for (const auto &[createdAt, i] : order)
        out.append(sync::toEntitySyncTask(rows[i]));
    co_return out;
}

QCoro::Task<QList<sync::SyncTask>> SyncServiceImpl::getTasksByStatus(SyncTaskStatus status) {
    SyncTaskDao *dao = co_await _dao();
    // Sorted by the database, newest first, so no sorting is needed here.
    const QList<zorv::SyncTask> rows = co_await dao->queryByStatus(status, QStringLiteral("createdAt DESC"));
    co_return toTaskEntities(rows);
}

QCoro::Task<QList<sync::SyncTask>> SyncServiceImpl::getPendingTasks() {
    SyncTaskDao *dao = co_await _dao();
    const QList<zorv::SyncTask> rows = co_await dao->queryPending();
    co_return toTaskEntities(rows);
}

QCoro::Task<QList<sync::SyncTask>> SyncServiceImpl::getRunningTasks() {
    SyncTaskDao *dao = co_await _dao();
    const QList<zorv::SyncTask> rows = co_await dao->queryRunning();
    co_return toTaskEntities(rows);
}

QCoro::Task<QList<sync::SyncTask>> SyncServiceImpl::getFailedTasks() {
    SyncTaskDao *dao = co_await _dao();
    const QList<zorv::SyncTask> rows = co_await dao->queryFailed();
    co_return toTaskEntities(rows);
}

QCoro::Task<QList<sync::SyncTask>> SyncServiceImpl::getRecentTasks(std::optional<SyncTaskStatus> status, int limit) {
    SyncTaskDao *dao = co_await _dao();
    const QList<zorv::SyncTask> rows = co_await dao->queryRecent(status, limit);
    co_return toTaskEntities(rows);
}

QCoro::Task<QList<sync::SyncTask>> SyncServiceImpl::getTasks(QStringList taskIds) {
    SyncTaskDao *dao = co_await _dao();
    const QList<zorv::SyncTask> rows = co_await dao->queryByTaskIds(std::move(taskIds));
    co_return toTaskEntities(rows);
}

QCoro::Task<SyncTaskStats> SyncServiceImpl::getTaskStats() {
    SyncTaskDao *dao = co_await _dao();
    const std::map<QString, std::int64_t> counts = co_await dao->getStatusCount();
    // The counts are keyed by status name, and a status with no rows may be absent from the map,
    // which reads as 0.
    auto count = [&](SyncTaskStatus s) {
        const auto it = counts.find(syncTaskStatusName(s));
        return it == counts.end() ? 0 : int(it->second);
    };
    SyncTaskStats stats;
    stats.pending = count(SyncTaskStatus::pending);
    stats.running = count(SyncTaskStatus::running);
    stats.completed = count(SyncTaskStatus::completed);
    stats.failed = count(SyncTaskStatus::failed);
    stats.cancelled = count(SyncTaskStatus::cancelled);
    // Summed from the five statuses above, so the total always agrees with its parts.
    stats.total = stats.pending + stats.running + stats.completed + stats.failed + stats.cancelled;
    co_return stats;
}

// ---- the timer

void SyncServiceImpl::stopSyncTimer() {
    // May be called when no timer runs. Dropping the object, not just stopping it, is what lets
    // startSyncTimer() create a new one.
    if (_syncTimer) {
        _syncTimer->stop();
        _syncTimer.reset();
    }
}

QCoro::Task<> SyncServiceImpl::startSyncTimer() {
    const bool configured = co_await _checkSpaceConfigured();
    // A space that has lost its back end also loses a timer that is already running.
    if (!configured) {
        printQueueLine(QStringLiteral("未配置同步服务，不启动定时器"));
        stopSyncTimer();
        co_return;
    }
    // Tested after the wait above, so a timer started meanwhile is seen. A running timer keeps its
    // old interval; a new setting needs a stop first, as in restartAllSyncTimers().
    if (_syncTimer || _quitting)
        co_return;
    int minutes = configService().readConfig<int>(kIntervalKey, kDefaultIntervalMinutes).value_or(kDefaultIntervalMinutes);
    // A period below one minute would spin the queue.
    if (minutes < 1)
        minutes = kDefaultIntervalMinutes;
    _syncTimer = std::make_unique<QTimer>();
    // With the normal minute, a setting of 5 gives 300000 ms.
    _syncTimer->setInterval(std::chrono::milliseconds(queueTimerMinute().count() * minutes));
    // The timer keeps firing, and each timeout queues a new task of its own; this stays valid
    // because queues are never deleted.
    QObject::connect(_syncTimer.get(), &QTimer::timeout, [this] { fireAndForget(syncData(SyncOperation::syncTimer)); });
    _syncTimer->start();
    printQueueLine(QStringLiteral("定时器已启动，间隔: ") + QString::number(minutes) + QStringLiteral(" 分钟"));
}

// Applies a changed interval to the queues created so far. The stop has to come first, since a
// start leaves an existing timer alone. The starts are not awaited, so this may return before the
// new timers run.
QCoro::Task<> SyncServiceImpl::restartAllSyncTimers() {
    for (const auto &[id, queue] : allSyncQueues()) {
        queue->stopSyncTimer();
        fireAndForget(queue->startSyncTimer());
    }
    co_return;
}

} // namespace zorv
