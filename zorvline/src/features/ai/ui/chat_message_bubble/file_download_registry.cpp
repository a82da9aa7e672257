/*
 * Downloads chat files from the device that sent them into a cache folder and keeps the latest
 * card state for a file id in memory. download() registers a transfer handle, publishes a
 * "downloading" snapshot, guards run() with a stall timer, and ends in a completed or failed
 * snapshot. run() checks the preconditions, picks the sender, performs the transfer and verifies
 * the file. Cards follow through two signals: snapshotChanged for new states and progressReported
 * for the frequent progress values, which change the stored snapshot without announcing a new one.
 */
#include "features/ai/ui/chat_message_bubble/file_download_registry.h"
#include "moc_file_download_registry.cpp"

#include "features/ai/service/entity/chat_message.h"
#include "features/ai/service/ai_logger.h"
#include "core/space/space_util.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/on_worker.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/device/device_file_transfer.h"
#include "zorvpilot/entity/file_meta_message.h"
#include "zorvpilot/utils/agent_clock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <stdexcept>

namespace zorv {

namespace {

// A key that is missing or holds something other than a string gives nullopt, so callers fall back
// to a default and a malformed message does not throw.
std::optional<QString> fileFactText(const Json &meta, const char *key) {
    if (!meta.is_object() || !meta.contains(key) || !meta[key].is_string())
        return std::nullopt;
    return QString::fromStdString(meta[key].get<std::string>());
}

// The text after the last slash or backslash.
QString fileLastSegment(const QString &text) {
    // lastIndexOf gives -1 when nothing is found, so the larger index is the last separator of
    // either style: "a\b/report.md" becomes "report.md", and a text without separators is kept
    // whole.
    const qsizetype cut = std::max(text.lastIndexOf(u'/'), text.lastIndexOf(u'\\'));
    QString segment = cut < 0 ? text : text.mid(cut + 1);
    segment.remove(QChar(0));
    return segment;
}

// Rethrowing is the way to reach the text inside an exception_ptr; something not derived from
// std::exception gets a generic message.
QString fileErrorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("未知错误");
    }
}

// The first device of the hub's list that is not this one; else a fallback of the list.
QString fileResolveFromDeviceId(const pilot::DeviceClient &client) {
    const QList<pilot::LanDeviceInfo> devices = client.cachedDevices();
    // The hub's list names a device by its id when it gives no separate device id: either way
    // this device itself is never the sender asked.
    for (const pilot::LanDeviceInfo &device : devices) {
        const QString id = device.deviceId && !device.deviceId->isEmpty() ? *device.deviceId : device.id;
        if (!id.isEmpty() && id != client.deviceId()) {
            AILogger::info(QStringLiteral("[FileMessageCard] fromDeviceId 为空，使用远程设备: ") + id);
            return id;
        }
    }
    // From here on, a non-empty list holds only this device or entries without a usable id. The
    // fallback prefers the first entry with a separate device id and otherwise takes the first
    // entry, so the result can still be empty; run() tests for that.
    if (devices.isEmpty())
        return {};
    const pilot::LanDeviceInfo *chosen = &devices.first();
    for (const pilot::LanDeviceInfo &device : devices)
        if (device.deviceId && !device.deviceId->isEmpty()) {
            chosen = &device;
            break;
        }
    const QString id = chosen->deviceId && !chosen->deviceId->isEmpty() ? *chosen->deviceId : chosen->id;
    AILogger::info(QStringLiteral("[FileMessageCard] fromDeviceId 为空，兜底使用设备: ") + id);
    return id;
}

// A file from another device is never made executable here.
void fileDropExecuteBits(const QString &path) {
    const QFileDevice::Permissions execute =
        QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    const QFileDevice::Permissions now = QFile::permissions(path);
    // Permissions are written only when some execute bit is set; the read and write bits stay as
    // they were.
    if (now & execute)
        QFile::setPermissions(path, now & ~execute);
}

} // namespace

QString fileDownloadStateName(FileDownloadState state) {
    switch (state) {
    case FileDownloadState::idle:
        return QStringLiteral("idle");
    case FileDownloadState::downloading:
        return QStringLiteral("downloading");
    case FileDownloadState::completed:
        return QStringLiteral("completed");
    case FileDownloadState::failed:
        break;
    }
    return QStringLiteral("failed");
}

FileMessageFacts FileMessageFacts::of(const ChatMessage &message) {
    // Absent or non-object metadata is replaced by an empty object, so the lookups below need no
    // further null checks and yield their fallbacks.
    const Json meta = message.metadata && message.metadata->is_object() ? *message.metadata : Json::object();
    FileMessageFacts facts;
    facts.fileId = fileFactText(meta, "fileId").value_or(message.id);
    facts.fileName = fileFactText(meta, "fileName").value_or(message.content);
    // A size that is missing or not an integer becomes 0, which isCompleteCopy() then matches only
    // with an empty file.
    facts.fileSize = meta.contains("fileSize") && meta["fileSize"].is_number_integer() ? meta["fileSize"].get<std::int64_t>() : 0;
    facts.sourceFilePath = fileFactText(meta, "filePath").value_or(QString());
    facts.mimeType = fileFactText(meta, "mimeType");
    facts.fromDeviceId = fileFactText(meta, "fromDeviceId").value_or(QString());
    facts.sha256 = fileFactText(meta, "sha256").value_or(QString());
    facts.role = fileFactText(meta, "role");
    facts.employeeId = fileFactText(meta, "employeeId");
    return facts;
}

FileDownloadRegistry &FileDownloadRegistry::instance() {
    // Allocated once and never deleted, so cards and pending downloads that end late in the
    // process do not meet a destroyed registry.
    static FileDownloadRegistry *registry = new FileDownloadRegistry();
    return *registry;
}

FileDownloadRegistry::FileDownloadRegistry() : _clock(pilot::AgentClock::system()) {}

std::optional<FileCardSnapshot> FileDownloadRegistry::snapshot(const QString &fileId) const {
    const auto it = _snapshots.constFind(fileId);
    if (it == _snapshots.constEnd())
        return std::nullopt;
    return *it;
}

void FileDownloadRegistry::writeSnapshot(const QString &fileId, const FileCardSnapshot &snapshot) {
    // The snapshot is stored before the signal goes out because listeners receive just the id and
    // read the state back through snapshot().
    _snapshots.insert(fileId, snapshot);
    Q_EMIT snapshotChanged(fileId);
}

void FileDownloadRegistry::setClock(std::shared_ptr<pilot::AgentClock> clock) {
    // A null clock restores the system clock. A download that is already running keeps the clock
    // it captured at its start.
    _clock = clock ? std::move(clock) : pilot::AgentClock::system();
}

pilot::AgentClock &FileDownloadRegistry::clock() const { return *_clock; }

void FileDownloadRegistry::clearForTests() {
    _snapshots.clear();
    // Cancelled handles stay in _running until their own download() ends and removes them.
    for (const auto &handle : std::as_const(_running))
        handle->cancel();
}

QString FileDownloadRegistry::cacheDir() {
    const QString dir = QDir(SpaceUtil::documentsDir()).filePath(QStringLiteral("file_cache"));
    if (!QDir().mkpath(dir)) {
        AILogger::info(QStringLiteral("[FileMessageCard] 构建缓存路径失败: 无法创建目录 ") + dir);
        return {};
    }
    return dir;
}

std::optional<QString> FileDownloadRegistry::localCachePath(const QString &fileId, const QString &fileName) {
    const QString dir = cacheDir();
    if (dir.isEmpty())
        return std::nullopt;
    // Cutting both parts to their last segment keeps the result inside the cache folder: the id
    // "../f1" with the name "x/a.md" gives "f1_a.md". The id in front keeps files with equal names
    // from different messages apart.
    return QDir(dir).filePath(fileLastSegment(fileId) + u'_' + fileLastSegment(fileName));
}

QCoro::Task<bool> FileDownloadRegistry::isCompleteCopy(QString path, std::int64_t size, QString sha256) {
    const QFileInfo info(path);
    // The size is compared first because it is cheap and spares a truncated file the hashing.
    if (!info.isFile() || info.size() != size)
        co_return false;
    if (sha256.isEmpty())
        co_return true;
    // A file that cannot be opened yields an empty digest, which never equals the non-empty
    // expected hash, so it counts as incomplete. addData() reads the device piece by piece and
    // does not load the whole file into memory.
    std::function<QString()> hash = [path]() {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        QCryptographicHash digest(QCryptographicHash::Sha256);
        digest.addData(&file);
        return QString::fromLatin1(digest.result().toHex());
    };
    const QString digest = co_await onWorker(std::move(hash));
    // Hex digits may arrive in upper or lower case, while toHex() writes lower case.
    co_return digest.compare(sha256, Qt::CaseInsensitive) == 0;
}

QCoro::Task<> FileDownloadRegistry::download(FileMessageFacts facts) {
    const QString fileId = facts.fileId;
    // A second call for the same id returns at once without waiting for the first, so its
    // completion does not mean that the download has ended.
    if (_running.contains(fileId))
        co_return;
    auto handle = std::make_shared<pilot::FileTransferHandle>();
    // The handle is registered before anything is announced or awaited, so a card that reacts to
    // the new snapshot already finds the download running.
    _running.insert(fileId, handle);
    FileCardSnapshot start;
    start.state = FileDownloadState::downloading;
    // A fresh snapshot resets the progress to 0 and drops an earlier error, but an already known
    // path is carried over.
    start.localPath = snapshot(fileId) ? snapshot(fileId)->localPath : std::nullopt;
    writeSnapshot(fileId, start);

    // Armed again at every chunk: a sender that sends nothing for the whole time ends it.
    auto timedOut = std::make_shared<bool>(false);
    auto watchdog = std::make_shared<std::unique_ptr<pilot::AgentTimer>>();
    // The handle owns onChunk, which owns the arming function. A strong handle captured in there
    // would close an ownership cycle and keep the transfer alive for good.
    std::weak_ptr<pilot::FileTransferHandle> weakHandle = handle;
    std::shared_ptr<pilot::AgentClock> clock = _clock;
    auto arm = std::make_shared<std::function<void()>>();
    *arm = [clock, watchdog, timedOut, weakHandle] {
        *watchdog = clock->startTimer(kStallTimeout, false, [timedOut, weakHandle] {
            if (const auto h = weakHandle.lock()) {
                *timedOut = true;
                // The flag is raised before cancel(), so that the code after the await can tell a
                // stall from another failure. Re-arming replaces the timer held in watchdog, so a
                // chunk at second 50 moves the limit to second 110.
                h->cancel();
            }
        });
    };
    handle->onChunk = [arm](std::int64_t) { (*arm)(); };
    (*arm)();

    std::exception_ptr failure;
    QString path;
    try {
        // An exception is stored, not handled here, so that the cleanup below runs the same way
        // for success and failure.
        path = co_await run(facts, handle);
    } catch (...) {
        failure = std::current_exception();
    }
    // The timer and the chunk callback go first, so that a late chunk cannot arm the watchdog
    // again. The id leaves _running before the final snapshot is written, so a listener that
    // reacts to the end can start a new download.
    watchdog->reset();
    handle->onChunk = {};
    _running.remove(fileId);
    if (!failure) {
        FileCardSnapshot done;
        done.state = FileDownloadState::completed;
        done.progress = 1.0;
        done.localPath = path;
        writeSnapshot(fileId, done);
        co_return;
    }
    // After a stall the exception merely reflects the cancellation, so the timeout text is shown
    // in its place.
    QString error = *timedOut ? QStringLiteral("下载超时") : fileErrorText(failure);
    if (*timedOut) {
        // A stalled transfer may have left part of the file at the cache path; it is removed so
        // that it does not linger there.
        const std::optional<QString> partial = localCachePath(facts.fileId, facts.fileName);
        if (partial)
            QFile::remove(*partial);
    }
    AILogger::info(QStringLiteral("[FileMessageCard] ❌ 下载失败: ") + error);
    fail(fileId, error);
}

void FileDownloadRegistry::fail(const QString &fileId, const QString &error) {
    QString shown = error;
    // Only the first occurrence of the 11 characters is cut: "Exception: no route" is shown as "no
    // route".
    const qsizetype at = shown.indexOf(QLatin1String("Exception: "));
    if (at >= 0)
        shown.remove(at, 11);
    // Starting from the existing snapshot keeps the progress and the path; only the state and the
    // message change.
    FileCardSnapshot failed = snapshot(fileId).value_or(FileCardSnapshot{});
    failed.state = FileDownloadState::failed;
    failed.errorMessage = shown;
    writeSnapshot(fileId, failed);
}

QCoro::Task<QString> FileDownloadRegistry::run(FileMessageFacts facts, std::shared_ptr<pilot::FileTransferHandle> handle) {
    const QString spaceId = SpaceUtil::getCurrentSpaceId();
    pilot::DeviceClient &client = pilot::DeviceClient::getInstance(spaceId);
    // An injected downloader does its own transport, so the connection of the device client
    // matters only without one. The checks that follow apply to both ways.
    if (!_downloader && !client.isConnected())
        throw std::runtime_error("设备未连接，请检查网络");
    QString fromDeviceId = facts.fromDeviceId;
    if (fromDeviceId.isEmpty())
        fromDeviceId = fileResolveFromDeviceId(client);
    if (fromDeviceId.isEmpty())
        throw std::runtime_error("文件来源设备 ID 为空，无法下载。请重新发送文件。");
    if (facts.sourceFilePath.isEmpty())
        throw std::runtime_error("源文件路径为空");
    const std::optional<QString> localPath = localCachePath(facts.fileId, facts.fileName);
    if (!localPath)
        throw std::runtime_error("构建本地缓存路径失败");
    pilot::FileMetaMessage meta;
    meta.fileId = facts.fileId;
    // The transfer is given the cache name and not the message's name, for example "f1_a.md" for
    // "a.md". Saved under saveDir, that is the path that localCachePath() computes and a card
    // later looks for.
    meta.fileName = QFileInfo(*localPath).fileName();
    meta.fileSize = facts.fileSize;
    meta.sha256 = facts.sha256;
    meta.filePath = facts.sourceFilePath;
    meta.fromDeviceId = fromDeviceId;
    meta.mimeType = facts.mimeType;
    meta.role = facts.role;
    meta.employeeId = facts.employeeId;
    const QString saveDir = cacheDir();
    AILogger::info(QStringLiteral("[FileMessageCard] 开始下载: fromDeviceId=") + fromDeviceId + QStringLiteral(", sourcePath=") +
                   facts.sourceFilePath + QStringLiteral(" → localCache=") + *localPath);
    const QString fileId = facts.fileId;
    // The progress callback is handed to the transfer and may be called later, so it holds the
    // registry weakly.
    QPointer<FileDownloadRegistry> self(this);
    std::function<void(double)> onProgress = [self, fileId](double progress) {
        if (!self)
            return;
        auto it = self->_snapshots.find(fileId);
        // The value is written straight into the stored snapshot, so a card built in mid-download
        // starts at the current progress. The state test keeps a late report from changing a
        // snapshot that has already ended.
        if (it != self->_snapshots.end() && it->state == FileDownloadState::downloading)
            it->progress = progress;
        Q_EMIT self->progressReported(fileId, progress);
    };
    QString returned;
    if (_downloader) {
        returned = co_await _downloader(spaceId, meta, onProgress, saveDir, handle);
    } else {
        pilot::DeviceFileTransfer transfer(spaceId);
        returned = co_await transfer.downloadFileByMeta(meta, onProgress, saveDir, handle);
    }
    AILogger::info(QStringLiteral("[FileMessageCard] downloadFileByMeta 返回: ") + returned);
    AILogger::info(QStringLiteral("[FileMessageCard] 期望缓存路径: ") + *localPath);
    const QFileInfo info(returned);
    // The transfer's word is not enough: the path it returned must be an existing regular file.
    // That path, not the expected one, ends up in the completed snapshot.
    if (returned.isEmpty() || !info.isFile())
        throw std::runtime_error(("下载完成但文件不存在: " + returned).toStdString());
    // This happens before the path is returned, so no card sees the file as completed while it
    // still has execute bits.
    fileDropExecuteBits(returned);
    AILogger::info(QStringLiteral("[FileMessageCard] 下载验证通过: %1 (%2 bytes)").arg(returned).arg(info.size()));
    co_return returned;
}

} // namespace zorv
