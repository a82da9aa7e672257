/*
 * Sends queued messages to the storage in paced passes. Adding a message puts it in the memory
 * queue and the cache file; a pass drains the queue into local files, one series per hour,
 * compresses them, encrypts them in a private space, uploads them with a hash companion and then
 * writes msg.lock. _uploadLock keeps passes and additions apart, _queueLock covers changes to the
 * queue and is the inner one where both are held. Files a failed pass did not get up are found
 * again through the pending list.
 */
#include "zorvkeep/zorvkeep_message_upload_service.h"

#include "zorvkeep/file_utils.h"
#include "zorvkeep/gzip_util.h"
#include "zorvkeep/sha256_util.h"
#include "zorvkeep/zorvkeep_crypt_util.h"
#include "zorvkeep/zorvkeep_error.h"
#include "zorvkeep/zorvkeep_logger.h"
#include "zorvkeep/zorvkeep_storage_client_service.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/outside_json.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

namespace zorvkeep {

ZorvkeepMessageUploadServiceImpl::ZorvkeepMessageUploadServiceImpl(ZorvkeepConfig config)
    : _config(std::move(config)), _timerContext(std::make_unique<QObject>()) {
    loadPendingFiles();
}

QString ZorvkeepMessageUploadServiceImpl::pendingFilesPath() const {
    return _config.getLocalMessageRootPath() + QStringLiteral("/pending_files.json");
}

void ZorvkeepMessageUploadServiceImpl::loadPendingFiles() {
    const QString path = pendingFilesPath();
    if (!QFileInfo::exists(path))
        return;
    // A list that cannot be read is logged and does not stop construction; entries accepted before
    // the error stay in _pendingFiles.
    try {
        const zorv::Json j = zorv::parseOutsideJson(FileUtils::readAll(path));
        if (!j.is_array())
            throw ArgumentError(QStringLiteral("不是 JSON 数组"));
        for (const auto &entry : j) {
            const QString name = entry.get<QString>();
            // Only our own hour files, inside the message folder.
            if (!FileUtils::isSafeName(name) || !name.contains(QStringLiteral(".msg-")) || !parseTimeFromFilename(name))
                continue;
            // The list holds bare file names, so the folder comes from the current config and not
            // from the one in use when the list was written.
            const QString file = _config.getLocalMessageRootPath() + u'/' + name;
            if (QFileInfo::exists(file) && !_pendingFiles.contains(file))
                _pendingFiles << file;
        }
    } catch (const std::exception &e) {
        _config.logger().error(QStringLiteral("加载待上传消息文件列表失败: ") + errorText(e), zorv::describeException(e));
    }
}

void ZorvkeepMessageUploadServiceImpl::setPendingFiles(QStringList files) {
    // An unchanged list costs no disk write, which matters because each pass calls this at least
    // once.
    if (files == _pendingFiles)
        return;
    _pendingFiles = std::move(files);
    // Written at once, so that a restart before the next pass still sends them.
    const QString path = pendingFilesPath();
    // No pending files is stored as no list file at all, which loadPendingFiles reads as nothing
    // to do.
    if (_pendingFiles.isEmpty()) {
        if (QFileInfo::exists(path))
            FileUtils::deleteFile(path);
        return;
    }
    zorv::Json names = zorv::Json::array();
    for (const QString &file : _pendingFiles)
        names.push_back(FileUtils::getFileName(file));
    FileUtils::writeAll(path, QByteArray::fromStdString(names.dump()));
}

ZorvkeepMessageUploadServiceImpl::~ZorvkeepMessageUploadServiceImpl() = default;

// Returns the first file of the series that is new or not yet over the limit: with "-0" over it
// and "-1" missing, the result ends in "-1". The size is checked before the append, so a file can
// pass the limit by its last message.
QString ZorvkeepMessageUploadServiceImpl::calcMsgFileIndex(const QString &basePath) {
    for (int i = 0;; ++i) {
        const QString candidate = basePath + u'-' + QString::number(i);
        QFileInfo info(candidate);
        if (!info.exists() || info.size() <= kMaxHourFileBytes)
            return candidate;
    }
}

// Reads the hour from the part before the first dot, so "2024-05-01-13.msg-0.gz.sha256" gives
// 13:00 local time on that day. "msg.lock" has the stem "msg" and gives nothing, which keeps
// deleteOldMsg away from it.
std::optional<zorv::Moment> ZorvkeepMessageUploadServiceImpl::parseTimeFromFilename(const QString &fileName) {
    const qsizetype dot = fileName.indexOf(u'.');
    if (dot <= 0)
        return std::nullopt;
    const QString stem = fileName.left(dot);
    static const QRegularExpression pattern(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}-\\d{2}$"));
    if (!pattern.match(stem).hasMatch())
        return std::nullopt;
    const QStringList parts = stem.split(u'-');
    // The pattern checks digits only, so a month 13 gets this far; if Moment refuses the values,
    // the name counts as having no time.
    try {
        return zorv::Moment::local(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
    } catch (...) {
        return std::nullopt;
    }
}

QCoro::Task<> ZorvkeepMessageUploadServiceImpl::readCache() {
    auto guard = co_await _queueLock.lock();
    const QString path = _config.getLocalMessageCacheFile();
    if (!FileUtils::exist(path))
        co_return;
    // Lines are collected aside and swapped in at the end, so a line that throws leaves the queue
    // as it was.
    std::deque<ZorvkeepMessage> loaded;
    for (const QString &line : FileUtils::readLines(path)) {
        if (line.trimmed().isEmpty())
            continue;
        loaded.push_back(ZorvkeepMessage::fromJsonText(line));
    }
    _queue = std::move(loaded);
}

// Rewrites the whole cache file from the queue, one message per line. It takes _queueLock itself,
// so a caller must have released that lock first.
QCoro::Task<> ZorvkeepMessageUploadServiceImpl::writeMsgCache() {
    auto guard = co_await _queueLock.lock();
    QStringList lines;
    for (const auto &m : _queue)
        lines << m.toJsonText();
    FileUtils::writeLines(_config.getLocalMessageCacheFile(), lines);
}

QCoro::Task<> ZorvkeepMessageUploadServiceImpl::addMessage(ZorvkeepMessage message) {
    // Waits for a running pass. Otherwise the cache could be rewritten while the pass has emptied
    // the queue but not yet finished its uploads.
    auto uploadGuard = co_await _uploadLock.lock();
    {
        auto guard = co_await _queueLock.lock();
        _queue.push_back(std::move(message));
    }
    co_await writeMsgCache();
}

// Takes the message out of memory only; the cache file still lists it until the pass calls
// writeMsgCache. An empty queue gives nullopt, which ends the loop in uploadPass.
QCoro::Task<std::optional<ZorvkeepMessage>> ZorvkeepMessageUploadServiceImpl::removeFirstMsg() {
    auto guard = co_await _queueLock.lock();
    if (_queue.empty())
        co_return std::nullopt;
    ZorvkeepMessage m = std::move(_queue.front());
    _queue.pop_front();
    co_return m;
}

QCoro::Task<> ZorvkeepMessageUploadServiceImpl::executeUploadTask() {
    if (_queue.empty() && _pendingFiles.isEmpty())
        co_return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The first call has no earlier time and runs at once. Calls inside the interval share one
    // planned pass through _scheduled.
    if (_lastUploadTime && now - *_lastUploadTime < kUploadPacingMs) {
        if (!_scheduled) {
            _scheduled = true;
            // Waits out the rest of the interval plus one millisecond: for a pacing of 1000 and a
            // pass begun 400 ms ago, 1000 - 400 + 1 = 601.
            const qint64 delay = kUploadPacingMs - (now - *_lastUploadTime) + 1;
            // The context object belongs to this service, so a planned pass is dropped when the
            // service is destroyed.
            QTimer::singleShot(int(delay), _timerContext.get(), [this] {
                // Cleared before the call, so that a timer firing slightly early can plan another
                // pass.
                _scheduled = false;
                // Nobody waits for the paced pass: its failure goes to the engine log, and what
                // it did not send stays for the next pass.
                zorv::fireAndForget([this]() -> QCoro::Task<> {
                    try {
                        co_await executeUploadTask();
                    } catch (const std::exception &e) {
                        _config.logger().error(QStringLiteral("消息上传失败: ") + errorText(e),
                                               zorv::describeException(e), {}, QStringLiteral("UploadService"));
                    }
                });
            });
        }
        co_return;
    }
    // Set before the lock and the work, so a pass that fails is paced like one that succeeds.
    _lastUploadTime = now;
    // Counts passes from before the wait for the lock; the destructor takes the count back on an
    // exception as well.
    struct Counted {
        int &passes;
        explicit Counted(int &p) : passes(p) { ++passes; }
        ~Counted() { --passes; }
    } counted(_passes);
    auto guard = co_await _uploadLock.lock();
    co_await uploadPass();
}

QCoro::Task<> ZorvkeepMessageUploadServiceImpl::uploadPass() {
    // Checked before any message leaves the queue: a private space without its
    // keys keeps its messages rather than sending them in the clear.
    _config.requireUploadAllowed();
    const bool isPrivate = _config.hasSecretKey();

    // Files left by earlier passes come first, so they are sent even when the queue is empty.
    QStringList touched = _pendingFiles;
    while (auto message = co_await removeFirstMsg()) {
        // Without a timestamp there is no hour file to choose, so the message leaves the queue and
        // is not written.
        if (!message->timestamp)
            continue;
        const zorv::Moment time = zorv::Moment::fromMillisecondsSinceEpoch(*message->timestamp, false);
        const QString base =
            _config.getLocalMessageRootPath() + u'/' + FileUtils::getTimeFilePath(time) + QStringLiteral(".msg");
        const QString hourFile = calcMsgFileIndex(base);
        // Keeps the newest message time whatever the queue order: 500 followed by 300 stays 500.
        _lock.msgTimestamp = _lock.msgTimestamp ? std::max(*_lock.msgTimestamp, *message->timestamp) : *message->timestamp;
        _lock.timestamp = QDateTime::currentMSecsSinceEpoch();
        FileUtils::appendLine(hourFile, message->toJsonText());
        if (!touched.contains(hourFile))
            touched << hourFile;
    }
    // Until they are up, the touched files stay pending for the next pass.
    setPendingFiles(touched);

    // Gets exactly one entry per touched file, in the same order; the upload loop relies on
    // uploads[i] belonging to touched[i].
    QStringList uploads;
    for (const QString &hourFile : touched) {
        const QString gz = hourFile + QStringLiteral(".gz");
        // Compression comes before encryption because encrypted bytes hardly shrink.
        co_await GZipUtil::compressFile(hourFile, gz);
        if (isPrivate) {
            const QString enc = gz + QStringLiteral(".enc");
            co_await _config.cryptUtil()->encryptFile(gz, enc);
            uploads << enc;
        } else {
            uploads << gz;
        }
    }
    for (qsizetype i = 0; i < uploads.size(); ++i) {
        co_await uploadMsgFile(uploads[i]);
        // Each file leaves the pending list once it is up: if the second of three fails, the
        // second and third remain.
        QStringList rest = _pendingFiles;
        rest.removeOne(touched[i]);
        setPendingFiles(rest);
    }
    // The lock file follows the uploads, so a pass that fails on an hour file does not announce
    // it. The cache is rewritten before the cleanup, so a failed listing there does not keep sent
    // messages in it.
    co_await uploadMsgLock();
    co_await writeMsgCache();
    co_await deleteOldMsg();
}

// The path is taken by value because the coroutine still needs it after its first suspension.
QCoro::Task<> ZorvkeepMessageUploadServiceImpl::uploadMsgFile(QString localPath) {
    auto storage = ZorvkeepStorageClientService::getInstance(_config);
    if (!storage)
        throw ZorvkeepError(kNoStorageMessage);
    const QString remote = _config.getRemoteCurrentMessagePath() + u'/' + FileUtils::getFileName(localPath);
    co_await storage->uploadFile(remote, localPath);
    // The hash covers the file as uploaded, compressed and perhaps encrypted, and is written only
    // after the upload succeeded.
    const QString hash = co_await Sha256Util::sha256File(localPath);
    co_await storage->writeFile(remote + QStringLiteral(".sha256"), hash.toUtf8());
}

QCoro::Task<> ZorvkeepMessageUploadServiceImpl::uploadMsgLock() {
    auto storage = ZorvkeepStorageClientService::getInstance(_config);
    if (!storage)
        throw ZorvkeepError(kNoStorageMessage);
    co_await storage->writeFile(_config.getRemoteCurrentMessagePath() + QStringLiteral("/msg.lock"), _lock.toBytes());
}

QCoro::Task<> ZorvkeepMessageUploadServiceImpl::deleteOldMsg() {
    auto storage = ZorvkeepStorageClientService::getInstance(_config);
    if (!storage)
        throw ZorvkeepError(kNoStorageMessage);
    const auto entries = co_await storage->listFiles(_config.getRemoteCurrentMessagePath());
    // A name stands for the start of its hour. At 15:30 the cutoff is 13:30, so the 13:00 file
    // goes; at 15:00 exactly it stays.
    const zorv::Moment cutoff = zorv::Moment::now().addSeconds(-2 * 3600);
    QStringList old;
    for (const auto &entry : entries) {
        if (entry.folder() || !entry.hasPath())
            continue;
        auto time = parseTimeFromFilename(FileUtils::getFileName(*entry.path));
        if (time && *time < cutoff && !old.contains(*entry.path))
            old << *entry.path;
    }
    for (const QString &path : old) {
        // A file that cannot be deleted is logged and the rest are still tried; a failed listing
        // above does reach the caller.
        try {
            co_await storage->deleteFile(path);
        } catch (const std::exception &e) {
            _config.logger().error(QStringLiteral("删除文件失败: ") + path + QStringLiteral(", 错误: ") + errorText(e),
                                   zorv::describeException(e));
        }
    }
}

} // namespace zorvkeep
