#pragma once
// The hub's cache of files LAN clients upload once for any device to fetch by id. The
// metadata lives in memory only; files an earlier run left behind are neither served nor
// removed.
#include "zorvline_shared/json_fwd.h"
#include "zorvline_shared/moment.h"

#include <QByteArrayView>
#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>

class QIODevice;

namespace zorv::pilot {

class AgentClock;

struct FileMetadata {
    QString fileId;
    QString fileName;
    std::int64_t fileSize = 0;
    QString sha256;
    Moment createdAt;
    QString filePath;

    // "fileId", "fileName", "fileSize", "sha256", "createdAt"; the path is not written.
    Json toMap() const;
};

class LanFileCacheService {
public:
    static constexpr std::int64_t kMaxAgeSeconds = 86'400;

    explicit LanFileCacheService(std::shared_ptr<AgentClock> clock = {});
    ~LanFileCacheService();

    // Fixes the folder on the first call: "lan_cache" in `storageDir`, else a private folder
    // of this user in the temporary folder; later calls keep it.
    QCoro::Task<> ensureInitialized(std::optional<QString> storageDir = std::nullopt);
    // The same, at once (the folder is made on the calling thread).
    void ensureInitializedNow(const std::optional<QString> &storageDir = std::nullopt);
    // Stores `body` under a fresh id, hashed as it is written in chunks; a failed write
    // leaves no file and no metadata. Answers the id and the byte count.
    std::pair<QString, std::int64_t> saveFile(QByteArrayView body, const QString &fileName);

    // A file stored as its chunks come: written beside its final name and hashed, it is in the
    // cache once committed; a writer that goes before leaves nothing.
    class Writer {
    public:
        ~Writer();
        // Throws with the reason when the bytes cannot be written.
        void write(QByteArrayView bytes);
        // Answers the id and the byte count.
        std::pair<QString, std::int64_t> commit();

    private:
        friend class LanFileCacheService;
        Writer(LanFileCacheService &cache, QString fileName);
        struct State;
        std::unique_ptr<State> _state;
    };
    std::unique_ptr<Writer> beginFile(const QString &fileName);
    std::optional<FileMetadata> getMetadata(const QString &fileId) const;
    // A reader of the cached file, or null when the id is unknown or its file is gone.
    std::unique_ptr<QIODevice> getFileStream(const QString &fileId) const;
    QCoro::Task<bool> deleteFile(QString fileId);
    // Deletes the entries older than 24 hours; answers how many.
    QCoro::Task<int> cleanup();

    const std::optional<QString> &cacheDir() const { return _cacheDir; }

private:
    bool remove(const QString &fileId);

    std::shared_ptr<AgentClock> _clock;
    std::optional<QString> _cacheDir;
    std::map<QString, FileMetadata> _files;
};

} // namespace zorv::pilot
