/*
 * Sorts lines waiting for backup into local hour files and provides the checksum records, local
 * file names and remote root that block download also uses. Lines pass from addBackupDataList()
 * through the upload cache, which picks a file per hour, to a worker that appends them. The append
 * lock covers that whole path, while the checksum record pairs an in-memory map with small files
 * in the block save folder. Both the map and those files are keyed by a digest of the remote path.
 */
#include "zorvkeep/zorvkeep_block_data_service.h"

#include "zorvkeep/file_utils.h"
#include "zorvkeep/sha256_util.h"
#include "zorvkeep/zorvkeep_block_file_upload_cache.h"
#include "zorvkeep/zorvkeep_storage_client_service.h"
#include "worker.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QPair>

namespace zorvkeep {

// The base class is initialised before the members, so describe() reads the list before it is
// moved into _failures.
SyncPartialException::SyncPartialException(int total, QList<SyncDownloadFailure> failures)
    : ZorvkeepError(describe(total, failures)), _total(total), _failures(std::move(failures)) {}

QString SyncPartialException::describe(int total, const QList<SyncDownloadFailure> &failures) {
    QStringList paths;
    for (const auto &failure : failures)
        paths << failure.path;
    // With a total of 5 and 2 failures the text says succeeded 3, failed 2. The paths are filled
    // in last because a "%1" inside a path would otherwise be replaced by a later arg().
    const int failed = int(failures.size());
    return QStringLiteral("SyncPartialException(succeeded: %1, failed: %2, total: %3, paths: [%4])")
        .arg(total - failed)
        .arg(failed)
        .arg(total)
        .arg(paths.join(QStringLiteral(", ")));
}

ZorvkeepBlockDataServiceImpl::ZorvkeepBlockDataServiceImpl(ZorvkeepConfig config) : _config(std::move(config)) {}

ZorvkeepBlockDataServiceImpl::~ZorvkeepBlockDataServiceImpl() = default;

void ZorvkeepBlockDataServiceImpl::setClock(Clock clock) { _clock = std::move(clock); }

zorv::Moment ZorvkeepBlockDataServiceImpl::now() const { return _clock ? _clock() : zorv::Moment::now(); }

// Created on first use and owned by the service. The clock lambda calls now() each time, so a
// clock set later through setClock() also reaches the cache.
ZorvkeepBlockFileUploadCacheImpl &ZorvkeepBlockDataServiceImpl::blockFileUploadCache() {
    if (!_blockFileUploadCache)
        _blockFileUploadCache = std::make_unique<ZorvkeepBlockFileUploadCacheImpl>(_config, [this] { return now(); });
    return *_blockFileUploadCache;
}

QString ZorvkeepBlockDataServiceImpl::remoteRoot() const {
    return _config.secretKey() ? QStringLiteral("zorvline/private/") + *_config.secretKey()
                               : QStringLiteral("zorvline/public");
}

// A key alone selects the private tree but does not turn on decryption; that also needs a secret
// that is not empty.
bool ZorvkeepBlockDataServiceImpl::isEncrypted() const {
    return _config.secretKey().has_value() && _config.secret().has_value() && !_config.secret()->isEmpty();
}

// Block paths come from every device's index: only plain segments below this
// space's data folder are fetched, so no index can lead the engine elsewhere
// on the back end.
bool ZorvkeepBlockDataServiceImpl::isUnderDataRoot(const QString &path) const {
    // The closing slash matters: without it a sibling such as "database/x" would pass as being
    // below "data".
    const QString prefix = remoteRoot() + QStringLiteral("/data/");
    if (!path.startsWith(prefix) || path.size() == prefix.size())
        return false;
    const QStringList segments = path.mid(prefix.size()).split(u'/');
    for (const QString &segment : segments) {
        if (!FileUtils::isSafeName(segment))
            return false;
    }
    return true;
}

// Turns a path with slashes into one flat name, used both as the local file name and as the key of
// _localSha256.
QString ZorvkeepBlockDataServiceImpl::recordKey(const QString &path) { return Sha256Util::sha256(path); }

static QString inBlockSaveDir(const ZorvkeepConfig &config, const QString &name) {
    const QString folder = config.getLocalBlockSaveDir();
    // Checked on each call, so a folder deleted while the program runs is created again before a
    // path in it is handed out.
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        throw FileSystemError(QStringLiteral("无法创建文件夹"), folder);
    return folder + u'/' + name;
}

QString ZorvkeepBlockDataServiceImpl::localBlockCopy(const QString &path) const {
    return inBlockSaveDir(_config, recordKey(path));
}

QString ZorvkeepBlockDataServiceImpl::_getLocalTempGzipPath(const QString &name) const {
    return inBlockSaveDir(_config, name + QStringLiteral(".gz"));
}
QString ZorvkeepBlockDataServiceImpl::_getLocalTempEncryptedPath(const QString &name) const {
    return inBlockSaveDir(_config, name + QStringLiteral(".enc"));
}
QString ZorvkeepBlockDataServiceImpl::_getLocalTempDecryptedPath(const QString &name) const {
    return inBlockSaveDir(_config, name + QStringLiteral(".dec"));
}
QString ZorvkeepBlockDataServiceImpl::_getLocalTempTextPath(const QString &name) const {
    return inBlockSaveDir(_config, name + QStringLiteral(".txt"));
}

// Looks in memory first, then in the record file. A missing record is not remembered, so the disk
// is asked again next time.
QCoro::Task<std::optional<QString>> ZorvkeepBlockDataServiceImpl::readLocalSha256(QString path) {
    const QString key = recordKey(path);
    if (auto it = _localSha256.constFind(key); it != _localSha256.cend()) {
        std::optional<QString> known = *it;
        co_return known;
    }
    const QString file = inBlockSaveDir(_config, key + QStringLiteral(".sha256"));
    if (!FileUtils::exist(file))
        co_return std::nullopt;
    const QString text = QString::fromUtf8(FileUtils::readAll(file));
    _localSha256.insert(key, text);
    co_return text;
}

QCoro::Task<> ZorvkeepBlockDataServiceImpl::writeLocalSha256(QString path, QString checksum) {
    const QString key = recordKey(path);
    // The file is written before the map: if the write throws, memory still holds the earlier
    // checksum and the block is not taken for applied.
    FileUtils::writeAll(inBlockSaveDir(_config, key + QStringLiteral(".sha256")), checksum.toUtf8());
    _localSha256.insert(key, checksum);
    co_return;
}

QCoro::Task<> ZorvkeepBlockDataServiceImpl::addBackupDataList(QList<ZorvkeepDataLine> lines) {
    if (lines.isEmpty())
        co_return;
    // The whole call runs under the append lock, the choice of files included:
    // an upload holds the lock from compressing a file to forgetting it, so no
    // line can go to a file that has just been uploaded and removed.
    auto guard = co_await _appendLock.lock();
    auto &cache = blockFileUploadCache();
    // One moment serves all lines without a time, so they share an hour even if the clock passes a
    // full hour during the call.
    const zorv::Moment callTime = now();
    // QHash has no order of its own, so keys and paths hold the order of first appearance. Lines
    // from 10:05, 11:02 and 10:40 form two groups: the first and third line, then the second.
    QStringList keys;
    QHash<QString, QStringList> groups;
    QHash<QString, zorv::Moment> timeOfKey;
    for (const ZorvkeepDataLine &line : lines) {
        const zorv::Moment time = line.time.value_or(callTime);
        const QString key = ZorvkeepBlockFileUploadCacheImpl::hourKey(time);
        auto group = groups.find(key);
        if (group == groups.end()) {
            keys << key;
            timeOfKey.insert(key, time);
            group = groups.insert(key, {});
        }
        group->append(line.line);
    }
    QStringList paths;
    QHash<QString, QStringList> byPath;
    for (const QString &key : keys) {
        const QString path = co_await cache.getCurrentCacheFile(timeOfKey.value(key));
        // Groups that resolve to the same path are joined here, so each file is appended to once
        // per call.
        if (!byPath.contains(path))
            paths << path;
        byPath[path] += groups.value(key);
    }
    // Appended and synced to the disk on a worker: once the call returns the lines outlast a
    // power cut (the app takes them as handed on then), and this thread never waits for the disk.
    QList<QPair<QString, QString>> appends;
    appends.reserve(paths.size());
    for (const QString &path : paths)
        appends.append({path, byPath.value(path).join(u'\n')});
    auto work = detail::onWorker([appends] {
        for (const auto &[path, text] : appends)
            FileUtils::appendLineDurably(path, text);
    });
    // The append lock stays held during this wait, so the lines of a later call cannot get in
    // between.
    auto outcome = co_await work;
    outcome.get();
}

} // namespace zorvkeep
