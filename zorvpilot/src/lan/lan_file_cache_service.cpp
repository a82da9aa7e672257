/*
 * Stores files under random ids in a folder for this user and keeps their metadata in memory. A
 * Writer streams data into a ".part" file, hashing as it goes, and commit() renames it and only
 * then adds it to _files, so lookups never see a half-written file. The folder is chosen once, by
 * the first initialization or the first beginFile(). The index is not saved, so files from an
 * earlier run are neither found nor cleaned up.
 */
#include "zorvpilot/lan/lan_file_cache_service.h"

#include "lan_local.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/utils/agent_clock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QUuid>

#include <stdexcept>
#include <unistd.h>

namespace zorv::pilot {

namespace {

constexpr qsizetype kLanCacheChunkBytes = 64 * 1024;

} // namespace

// filePath is left out, so the map does not reveal where the file lies on this machine.
Json FileMetadata::toMap() const {
    Json j = Json::object();
    j["fileId"] = fileId.toStdString();
    j["fileName"] = fileName.toStdString();
    j["fileSize"] = fileSize;
    j["sha256"] = sha256.toStdString();
    j["createdAt"] = createdAt.toIso8601String().toStdString();
    return j;
}

LanFileCacheService::LanFileCacheService(std::shared_ptr<AgentClock> clock)
    : _clock(clock ? std::move(clock) : AgentClock::system()) {}

LanFileCacheService::~LanFileCacheService() = default;

// The first successful call fixes the folder, and a storageDir given later is ignored. With
// "/data" the files go to /data/lan_cache. _cacheDir is set only once the folder exists, so a
// failed call can be repeated.
void LanFileCacheService::ensureInitializedNow(const std::optional<QString> &storageDir) {
    if (_cacheDir)
        return;
    if (storageDir && !storageDir->isEmpty()) {
        const QString dir = QDir(*storageDir).filePath(QStringLiteral("lan_cache"));
        if (!QDir().mkpath(dir))
            throw std::runtime_error(("cannot create " + dir).toStdString());
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        _cacheDir = dir;
        return;
    }
    // The shared temporary folder is open to every local user: a folder of this user only.
    QString error;
    const std::optional<QString> dir =
        lanPrivateFolder(QStringLiteral("zorvpilot_lan_cache-") + QString::number(::getuid()), &error);
    if (!dir)
        throw std::runtime_error(error.toStdString());
    _cacheDir = dir;
}

// Does its work without waiting; the coroutine form hands a failure to whoever awaits it.
QCoro::Task<> LanFileCacheService::ensureInitialized(std::optional<QString> storageDir) {
    ensureInitializedNow(storageDir);
    co_return;
}

// Holds the cache by reference, so the cache must outlive its writers. The order of the members
// matters: path is built from id and file from path, and C++ initializes them in the order of
// declaration.
struct LanFileCacheService::Writer::State {
    LanFileCacheService &cache;
    QString fileName;
    QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString path;
    QFile file;
    QCryptographicHash digest{QCryptographicHash::Sha256};
    std::int64_t written = 0;
    bool committed = false;

    State(LanFileCacheService &cache, QString name)
        : cache(cache), fileName(std::move(name)), path(QDir(*cache._cacheDir).filePath(id)),
          file(path + QStringLiteral(".part")) {}
    [[noreturn]] void fail() {
        // Read first, since closing and removing the file can reset the error.
        const QString why = file.errorString();
        file.close();
        file.remove();
        throw std::runtime_error(why.toStdString());
    }
};

LanFileCacheService::Writer::Writer(LanFileCacheService &cache, QString fileName)
    : _state(std::make_unique<State>(cache, std::move(fileName))) {
    // NewOnly refuses an existing file, so a writer can never overwrite another one's data.
    if (!_state->file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw std::runtime_error(_state->file.errorString().toStdString());
}

LanFileCacheService::Writer::~Writer() {
    // A writer dropped before commit(), for instance by an exception, takes its partial file with
    // it.
    if (_state && !_state->committed) {
        _state->file.close();
        _state->file.remove();
    }
}

void LanFileCacheService::Writer::write(QByteArrayView bytes) {
    State &s = *_state;
    // Works in pieces of at most 64 KiB: 150000 bytes are written as 65536, 65536 and 18928.
    // Digest and count grow only after a piece was fully written, so they match the file without
    // reading it again. An empty view writes nothing.
    for (qsizetype at = 0; at < bytes.size(); at += kLanCacheChunkBytes) {
        const QByteArrayView chunk = bytes.sliced(at, std::min(kLanCacheChunkBytes, bytes.size() - at));
        if (s.file.write(chunk.data(), chunk.size()) != chunk.size())
            s.fail();
        s.digest.addData(chunk);
        s.written += chunk.size();
    }
}

// To be called once, after the last write(). Flushing before the close brings out write errors
// that are still buffered, while they can still be reported.
std::pair<QString, std::int64_t> LanFileCacheService::Writer::commit() {
    State &s = *_state;
    if (!s.file.flush())
        s.fail();
    s.file.close();
    if (!s.file.rename(s.path)) {
        const QString why = s.file.errorString();
        s.file.remove();
        throw std::runtime_error(why.toStdString());
    }
    // After the rename the QFile refers to the final path, so without this flag the destructor
    // would delete the finished file.
    s.committed = true;
    s.cache._files[s.id] = FileMetadata{.fileId = s.id, .fileName = s.fileName, .fileSize = s.written,
                                        .sha256 = QString::fromLatin1(s.digest.result().toHex()),
                                        .createdAt = s.cache._clock->now(), .filePath = s.path};
    return {s.id, s.written};
}

std::unique_ptr<LanFileCacheService::Writer> LanFileCacheService::beginFile(const QString &fileName) {
    // Without an earlier ensureInitialized() this settles on the per-user temporary folder.
    ensureInitializedNow();
    return std::unique_ptr<Writer>(new Writer(*this, fileName));
}

// For a body that is already in memory. If the write fails, the writer's destructor removes the
// partial file.
std::pair<QString, std::int64_t> LanFileCacheService::saveFile(QByteArrayView body, const QString &fileName) {
    const std::unique_ptr<Writer> writer = beginFile(fileName);
    writer->write(body);
    return writer->commit();
}

// Returns a copy, which stays valid after the entry is removed.
std::optional<FileMetadata> LanFileCacheService::getMetadata(const QString &fileId) const {
    const auto it = _files.find(fileId);
    if (it == _files.end())
        return std::nullopt;
    return it->second;
}

// Null means either an unknown id or a file that cannot be opened. The caller owns the stream.
std::unique_ptr<QIODevice> LanFileCacheService::getFileStream(const QString &fileId) const {
    const auto it = _files.find(fileId);
    if (it == _files.end())
        return nullptr;
    auto file = std::make_unique<QFile>(it->second.filePath);
    if (!file->open(QIODevice::ReadOnly))
        return nullptr;
    return file;
}

bool LanFileCacheService::remove(const QString &fileId) {
    const auto it = _files.find(fileId);
    if (it == _files.end())
        return false;
    // Copied before the erase, which destroys the entry that holds it.
    const QString path = it->second.filePath;
    _files.erase(it);
    if (QFile::exists(path))
        QFile::remove(path);
    // Tells that the entry existed, whether or not its file was still on disk.
    return true;
}

QCoro::Task<bool> LanFileCacheService::deleteFile(QString fileId) { co_return remove(fileId); }

QCoro::Task<int> LanFileCacheService::cleanup() {
    const std::int64_t now = _clock->now().microsecondsSinceEpoch();
    // Collected first and removed afterwards, because remove() erases from _files and would
    // invalidate the running loop.
    std::vector<QString> expired;
    for (const auto &[id, meta] : _files)
        if (now - meta.createdAt.microsecondsSinceEpoch() > kMaxAgeSeconds * 1'000'000)
            expired.push_back(id);
    int removed = 0;
    for (const QString &id : expired)
        removed += remove(id) ? 1 : 0;
    co_return removed;
}

} // namespace zorv::pilot
