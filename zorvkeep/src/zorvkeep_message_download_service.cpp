/*
 * Fetches other devices' messages from storage and hands them to the receivers. Control runs from
 * readMessage to readDeviceMessage for each device, then to readDeviceMessageFile for each listed
 * file, and on to downloadAndParseMessageFile where there is new content. Three caches cut
 * repeated work, one at each level: device locks, file hashes and processed uuids. The constructor
 * loads them from JSON files and readMessage saves them after the devices are done. A failed
 * download or receiver leaves its cache entries out, so a later pass can try again.
 */
#include "zorvkeep/zorvkeep_message_download_service.h"

#include "zorvkeep/file_utils.h"
#include "zorvkeep/gzip_util.h"
#include "zorvkeep/sha256_util.h"
#include "zorvkeep/zorvkeep_crypt_util.h"
#include "zorvkeep/zorvkeep_device_service.h"
#include "zorvkeep/zorvkeep_error.h"
#include "zorvkeep/zorvkeep_logger.h"
#include "zorvkeep/zorvkeep_message_upload_service.h"
#include "zorvkeep/zorvkeep_storage_client_service.h"
#include "zorvline_shared/outside_json.h"

#include <QDir>
#include <QFileInfo>

namespace zorvkeep {

namespace {
const QString kDownloadTag = QStringLiteral("DownloadService");

std::optional<zorv::Moment> timeOfName(const QString &name) {
    return ZorvkeepMessageUploadServiceImpl::parseTimeFromFilename(name);
}

// A true result guarantees that timeOfName has a value, and callers dereference it on that basis.
// The checksum files carry the message file's name plus ".sha256", so they have to be excluded by
// suffix.
bool isMessageFileName(const QString &name) {
    return name.contains(QStringLiteral(".msg-")) && !name.endsWith(QStringLiteral(".sha256")) && timeOfName(name);
}
} // namespace

ZorvkeepMessageDownloadServiceImpl::ZorvkeepMessageDownloadServiceImpl(ZorvkeepConfig config) : _config(std::move(config)) {
    loadProcessedMessageUuids();
    loadFileSha256Cache();
    loadDeviceLockCache();
}

QCoro::Task<> ZorvkeepMessageDownloadServiceImpl::readMessage(QList<ZorvkeepMessageReceiver> receivers) {
    auto storage = ZorvkeepStorageClientService::getInstance(_config);
    if (!storage) {
        _config.logger().error(kNoStorageMessage, {}, {}, kDownloadTag);
        throw ZorvkeepError(kNoStorageMessage);
    }
    _config.requireReadAllowed();
    auto devices = ZorvkeepDeviceService::getInstance(_config);
    const QStringList ids = co_await devices->queryDeviceIdList();
    const QString root = _config.getRemoteMessageRootPath();
    // A QCoro task starts running when its coroutine is called, so this vector holds reads already
    // under way and the devices overlap. Awaiting them all before the saves below ensures that the
    // caches written are final for this pass.
    std::vector<QCoro::Task<>> running;
    for (const QString &id : ids) {
        // This device's own folder is skipped, so receivers get messages from other devices only.
        if (id != _config.deviceId())
            running.push_back(readDeviceMessage(root, id, storage, receivers));
    }
    for (auto &task : running)
        co_await std::move(task);
    // Must run before saveFileSha256Cache, or expired hashes would be written out again. The uuid
    // cache needs no such call here because its save method prunes first.
    cleanOldFileSha256Cache();
    saveProcessedMessageUuids();
    saveFileSha256Cache();
    saveDeviceLockCache();
}

// Parameters are taken by value because the coroutine outlives the expression that starts it;
// references to the caller's temporaries could dangle after the first suspension. Exceptions
// derived from std::exception end here, so one failing device does not stop the others.
QCoro::Task<> ZorvkeepMessageDownloadServiceImpl::readDeviceMessage(QString root, QString deviceId,
                                                                    std::shared_ptr<ZorvkeepStorageClientService> storage,
                                                                    QList<ZorvkeepMessageReceiver> receivers) {
    try {
        const QString folder = root + u'/' + deviceId;
        const auto lockBytes = co_await storage->readFile(folder + QStringLiteral("/msg.lock"));
        if (!lockBytes || lockBytes->size() < 16)
            co_return;
        // This value is read before the folder listing and is the one stored at the end. If the
        // sender updates its lock in the meantime, the next pass still sees a newer lock and reads
        // the folder again.
        const ZorvkeepMessageLock lock = ZorvkeepMessageLock::fromBytes(*lockBytes);
        if (auto it = _deviceLocks.find(deviceId); it != _deviceLocks.end()) {
            const ZorvkeepMessageLock &known = *it;
            // Either field moving forward is enough. With 100/90 known, a lock of 100/95 counts as
            // newer, while 100/90 or 99/90 ends the read here. A device without a cached lock
            // skips this test and is read.
            const bool newer = (lock.timestamp && (!known.timestamp || *known.timestamp < *lock.timestamp)) ||
                               (lock.msgTimestamp && (!known.msgTimestamp || *known.msgTimestamp < *lock.msgTimestamp));
            if (!newer)
                co_return;
        }
        const auto entries = co_await storage->listFiles(folder);
        std::optional<zorv::Moment> newest;
        for (const auto &entry : entries) {
            if (entry.folder() || !entry.hasPath())
                continue;
            const QString name = FileUtils::getFileName(*entry.path);
            if (!isMessageFileName(name))
                continue;
            const auto time = timeOfName(name);
            if (!newest || *newest < *time)
                newest = time;
        }
        if (!newest)
            co_return;
        // The two-hour window hangs on the sender's newest file and not on the current clock, so a
        // device that has been silent for days still has its last files read. With a newest file
        // of 15:00, files from 13:00 to 15:00 are taken, both ends included.
        const zorv::Moment from = newest->addSeconds(-2 * 3600);
        std::vector<QCoro::Task<bool>> running;
        for (const auto &entry : entries) {
            if (entry.folder() || !entry.hasPath())
                continue;
            running.push_back(readDeviceMessageFile(*entry.path, from, *newest, storage, receivers, deviceId));
        }
        bool allDone = true;
        // The await has to stand on the left of &&. With allDone first, one failure would
        // short-circuit the expression and the remaining tasks would no longer be awaited.
        for (auto &task : running)
            allDone = (co_await std::move(task)) && allDone;
        // A file that failed is tried again at the next pass, even when the
        // sender's lock does not change again.
        if (allDone)
            _deviceLocks.insert(deviceId, lock);
    } catch (const std::exception &e) {
        // A 404 is taken as a device that has no messages yet, so it is not logged and no lock is
        // stored.
        if (httpStatusOf(std::current_exception()) == 404)
            co_return;
        _config.logger().error(QStringLiteral("处理设备消息失败: ") + deviceId + QStringLiteral(", 错误: ") + errorText(e),
                               zorv::describeException(e), {}, kDownloadTag);
    }
}

// True means nothing is left to retry, which includes files that are skipped: other names, times
// outside the window, no checksum, or a known hash. False keeps the device's lock from being
// stored, so the folder is read again on the next pass.
QCoro::Task<bool> ZorvkeepMessageDownloadServiceImpl::readDeviceMessageFile(
    QString path, zorv::Moment from, zorv::Moment newest, std::shared_ptr<ZorvkeepStorageClientService> storage,
    QList<ZorvkeepMessageReceiver> receivers, QString deviceId) {
    const QString name = FileUtils::getFileName(path);
    if (!isMessageFileName(name))
        co_return true;
    const zorv::Moment time = *timeOfName(name);
    if (time < from || newest < time)
        co_return true;
    // This read lies outside the try below, so an exception from it goes to readDeviceMessage,
    // which logs it and stores no lock for the device.
    const auto hashBytes = co_await storage->readFile(path + QStringLiteral(".sha256"));
    if (!hashBytes)
        co_return true;
    const QString hash = QString::fromUtf8(*hashBytes).trimmed();
    // The same path with the same hash was processed before and is not downloaded again. If the
    // file has changed since, the hash differs and the whole file is read; the uuid check then
    // filters out the messages already delivered.
    if (_fileHashes.value(path) == hash)
        co_return true;
    try {
        const bool complete = co_await downloadAndParseMessageFile(path, receivers, deviceId, hash, storage);
        if (complete)
            _fileHashes.insert(path, hash);
        co_return complete;
    } catch (const std::exception &e) {
        _config.logger().error(QStringLiteral("下载消息文件失败: ") + path + QStringLiteral(", 错误: ") + errorText(e),
                               zorv::describeException(e), {}, kDownloadTag);
        co_return false;
    }
}

// _processed is grouped by hour so that old entries can be dropped together. The lookup has only
// the uuid, so it scans the list of every hour.
bool ZorvkeepMessageDownloadServiceImpl::isProcessed(const QString &uuid) const {
    for (const QStringList &uuids : _processed) {
        if (uuids.contains(uuid))
            return true;
    }
    return false;
}

// Returns false if a receiver threw for some message, and throws if the file itself could not be
// fetched, verified, decrypted or decompressed. The caller stores the hash only on true.
QCoro::Task<bool> ZorvkeepMessageDownloadServiceImpl::downloadAndParseMessageFile(
    QString path, QList<ZorvkeepMessageReceiver> receivers, QString deviceId, QString expectedHash,
    std::shared_ptr<ZorvkeepStorageClientService> storage) {
    if (!storage) {
        _config.logger().error(kNoStorageMessage, {}, {}, kDownloadTag);
        throw ZorvkeepError(kNoStorageMessage);
    }
    // Both names come from the back end and must stay inside the message folder.
    const QString fileName = FileUtils::getFileName(path);
    FileUtils::requireSafeName(deviceId, QStringLiteral("设备 id "));
    FileUtils::requireSafeName(fileName, QStringLiteral("文件名 "));
    const QString folder = _config.getLocalMessageRootPath() + u'/' + deviceId;
    if (!QDir().mkpath(folder))
        throw FileSystemError(QStringLiteral("无法创建文件夹"), folder);
    const QString local = folder + u'/' + fileName;
    const bool isPrivate = _config.hasSecretKey();
    // Besides refusing plain files in a private space, this check makes the cut on the next step
    // valid: "x.gz.enc" loses its last 4 characters and becomes "x.gz". In a public space gz and
    // local name the same file.
    if (isPrivate && !fileName.endsWith(QStringLiteral(".enc")))
        throw ZorvkeepError(QStringLiteral("私密空间的消息文件未加密: ") + fileName);
    const QString gz = isPrivate ? local.left(local.size() - 4) : local;

    co_await storage->downloadFile(path, local);
    // The checksum covers the bytes as stored remotely, which in a private space is the encrypted
    // file, so it must be compared before decryption removes that file.
    const QString actualHash = co_await Sha256Util::sha256File(local);
    if (actualHash != expectedHash) {
        FileUtils::deleteFile(local);
        throw ZorvkeepError(QStringLiteral("文件校验失败"));
    }
    QByteArray plain;
    try {
        if (isPrivate) {
            co_await _config.cryptUtil()->decryptFile(local, gz);
            FileUtils::deleteFile(local);
        }
        plain = GZipUtil::decompressBytes(FileUtils::readAll(gz), kMaxMessageFileBytes);
    } catch (const DataTooLargeError &) {
        // This clause has to come before the general one, which in a private space would report an
        // oversized file as a possibly wrong key.
        FileUtils::deleteFile(local);
        FileUtils::deleteFile(gz);
        throw;
    } catch (const std::exception &e) {
        // Nothing undecodable stays behind; in a private space an unreadable
        // stream after a good checksum means the key does not match.
        FileUtils::deleteFile(local);
        FileUtils::deleteFile(gz);
        if (isPrivate)
            throw ZorvkeepError(QStringLiteral("解密后无法解压，密钥可能错误: ") + errorText(e));
        throw;
    }
    bool complete = true;
    // Each non-empty line is one JSON message with its own try, so a malformed line is logged and
    // the rest still get through. Such a line leaves complete unchanged: reading the same bytes
    // again would fail in the same way.
    for (const QString &line : QString::fromUtf8(plain).split(u'\n')) {
        if (line.isEmpty())
            continue;
        try {
            const ZorvkeepMessage message = ZorvkeepMessage::fromJsonText(line);
            // A message without a uuid could not be recognised on a second read, so it is not
            // delivered at all.
            if (!message.uuid || isProcessed(*message.uuid))
                continue;
            try {
                // Receivers run one after another and the first exception skips the rest. The uuid
                // is then not recorded, so on a retry the receivers that had succeeded get the
                // message again and must tolerate the repeat.
                for (const auto &receiver : receivers)
                    co_await (*receiver)(message);
            } catch (...) {
                complete = false; // the receiver may succeed next time: read the file again
                throw;
            }
            // Recorded only after all receivers have returned. A message without a timestamp has
            // no hour to be filed under, so it is delivered again whenever its file is read again.
            if (message.timestamp) {
                const QString hour =
                    FileUtils::getTimeFilePath(zorv::Moment::fromMillisecondsSinceEpoch(*message.timestamp, false));
                QStringList &set = _processed[hour];
                if (!set.contains(*message.uuid))
                    set << *message.uuid;
            }
        } catch (const std::exception &e) {
            _config.logger().error(QStringLiteral("解析消息失败: ") + errorText(e), zorv::describeException(e), {}, kDownloadTag);
        }
    }
    FileUtils::deleteFile(gz);
    co_return complete;
}

// ---- state files -----------------------------------------------------------

static QString stateFile(const ZorvkeepConfig &config, const char *name) {
    // The state files lie directly in the local message root, beside the folders named after
    // device ids.
    return config.getLocalMessageRootPath() + u'/' + QString::fromLatin1(name);
}

static zorv::Json readStateObject(const QString &path) {
    const zorv::Json j = zorv::parseOutsideJson(FileUtils::readAll(path));
    if (!j.is_object())
        throw ArgumentError(QStringLiteral("不是 JSON 对象"));
    return j;
}

// Each hour is inserted as soon as it is read, so when a later entry is malformed the earlier
// hours are kept and the error is only logged.
void ZorvkeepMessageDownloadServiceImpl::loadProcessedMessageUuids() {
    const QString path = stateFile(_config, "processed_uuids.json");
    if (!QFileInfo::exists(path))
        return;
    try {
        const zorv::Json j = readStateObject(path);
        for (auto it = j.begin(); it != j.end(); ++it) {
            QStringList uuids;
            for (const auto &u : it.value())
                uuids << u.get<QString>();
            _processed.insert(QString::fromStdString(it.key()), uuids);
        }
    } catch (const std::exception &e) {
        _config.logger().error(QStringLiteral("加载已处理消息 uuid 缓存失败: ") + errorText(e), zorv::describeException(e));
    }
}

void ZorvkeepMessageDownloadServiceImpl::loadFileSha256Cache() {
    const QString path = stateFile(_config, "file_sha256_cache.json");
    if (!QFileInfo::exists(path))
        return;
    try {
        const zorv::Json j = readStateObject(path);
        // Filled separately and merged at the end, so one bad value discards the whole file's
        // content. The cost is repeated downloads, not lost messages.
        QMap<QString, QString> loaded;
        for (auto it = j.begin(); it != j.end(); ++it)
            loaded.insert(QString::fromStdString(it.key()), it.value().get<QString>());
        _fileHashes.insert(loaded);
    } catch (const std::exception &e) {
        _config.logger().error(QStringLiteral("加载文件 sha256 缓存失败: ") + errorText(e), zorv::describeException(e));
    }
}

// A device whose entry is missing or unreadable is treated as unknown, so its folder is read on
// the next pass whatever its lock says.
void ZorvkeepMessageDownloadServiceImpl::loadDeviceLockCache() {
    const QString path = stateFile(_config, "device_lock_cache.json");
    if (!QFileInfo::exists(path))
        return;
    try {
        const zorv::Json j = readStateObject(path);
        for (auto it = j.begin(); it != j.end(); ++it)
            _deviceLocks.insert(QString::fromStdString(it.key()), ZorvkeepMessageLock::fromJson(it.value()));
    } catch (const std::exception &e) {
        _config.logger().error(QStringLiteral("加载设备锁缓存失败: ") + errorText(e), zorv::describeException(e));
    }
}

// An hour is judged by its start. At 15:30 the cutoff is 13:30, so the list for 13:00 is dropped
// and the one for 14:00 stays. Keys that are not four numbers joined by '-' are dropped too.
void ZorvkeepMessageDownloadServiceImpl::cleanOldProcessedMessageUuids() {
    const zorv::Moment cutoff = zorv::Moment::now().addSeconds(-2 * 3600);
    for (auto it = _processed.begin(); it != _processed.end();) {
        const QStringList parts = it.key().split(u'-');
        bool keep = parts.size() == 4;
        int v[4] = {0, 0, 0, 0};
        // toInt writes its success into keep, so the first part that is not a number ends the loop
        // and marks the entry for removal.
        for (int i = 0; keep && i < 4; ++i)
            v[i] = parts[i].toInt(&keep);
        if (keep) {
            try {
                keep = !(zorv::Moment::local(v[0], v[1], v[2], v[3]) < cutoff);
            } catch (...) {
                keep = false;
            }
        }
        // erase returns the iterator after the removed entry, which is why the loop header has no
        // increment.
        it = keep ? std::next(it) : _processed.erase(it);
    }
}

// Applies the same two-hour cutoff to the time in the file name. A path whose name holds no time
// could never expire, so it is removed at once.
void ZorvkeepMessageDownloadServiceImpl::cleanOldFileSha256Cache() {
    const zorv::Moment cutoff = zorv::Moment::now().addSeconds(-2 * 3600);
    for (auto it = _fileHashes.begin(); it != _fileHashes.end();) {
        const auto time = timeOfName(FileUtils::getFileName(it.key()));
        it = (!time || *time < cutoff) ? _fileHashes.erase(it) : std::next(it);
    }
}

// Pruning changes _processed itself, so lookups made later through this instance no longer see the
// dropped hours either.
void ZorvkeepMessageDownloadServiceImpl::saveProcessedMessageUuids() {
    cleanOldProcessedMessageUuids();
    try {
        zorv::Json j = zorv::Json::object();
        for (auto it = _processed.cbegin(); it != _processed.cend(); ++it) {
            zorv::Json a = zorv::Json::array();
            for (const QString &u : it.value())
                a.push_back(u);
            j[it.key().toStdString()] = std::move(a);
        }
        FileUtils::writeAll(stateFile(_config, "processed_uuids.json"), QByteArray::fromStdString(j.dump()));
    } catch (const std::exception &e) {
        _config.logger().error(QStringLiteral("保存已处理消息 uuid 缓存失败: ") + errorText(e), zorv::describeException(e));
    }
}

void ZorvkeepMessageDownloadServiceImpl::saveFileSha256Cache() {
    try {
        zorv::Json j = zorv::Json::object();
        for (auto it = _fileHashes.cbegin(); it != _fileHashes.cend(); ++it)
            j[it.key().toStdString()] = it.value();
        FileUtils::writeAll(stateFile(_config, "file_sha256_cache.json"), QByteArray::fromStdString(j.dump()));
    } catch (const std::exception &e) {
        _config.logger().error(QStringLiteral("保存文件 sha256 缓存失败: ") + errorText(e), zorv::describeException(e));
    }
}

// Locks are not pruned by age: there is one entry per device, and a newer lock replaces it. As in
// the other save methods, a write error is logged and the cache in memory stays usable.
void ZorvkeepMessageDownloadServiceImpl::saveDeviceLockCache() {
    try {
        zorv::Json j = zorv::Json::object();
        for (auto it = _deviceLocks.cbegin(); it != _deviceLocks.cend(); ++it)
            j[it.key().toStdString()] = it.value().toJson();
        FileUtils::writeAll(stateFile(_config, "device_lock_cache.json"), QByteArray::fromStdString(j.dump()));
    } catch (const std::exception &e) {
        _config.logger().error(QStringLiteral("保存设备锁缓存失败: ") + errorText(e), zorv::describeException(e));
    }
}

} // namespace zorvkeep
