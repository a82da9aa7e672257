#pragma once
// The downloads of chat files, one per file id for the whole process: each runs here, not in
// a card, so its end is recorded whether a card is shown or not, and a sender that stops
// sending fails it after 60 s without a byte. The registry also keeps the process-wide
// snapshot of every file's card state, which a card built again starts from.
#include "zorvline_shared/json_fwd.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace zorv {

struct ChatMessage;

namespace pilot {
class AgentClock;
class AgentTimer;
class FileTransferHandle;
struct FileMetaMessage;
} // namespace pilot

enum class FileDownloadState { idle, downloading, completed, failed };

struct FileCardSnapshot {
    FileDownloadState state = FileDownloadState::idle;
    double progress = 0;
    std::optional<QString> errorMessage;
    std::optional<QString> localPath;
};

// What a file message says about its file (read from its metadata).
struct FileMessageFacts {
    QString fileId;   // "fileId", else the message id
    QString fileName; // "fileName", else the content
    std::int64_t fileSize = 0;
    QString sourceFilePath; // "filePath"
    std::optional<QString> mimeType;
    QString fromDeviceId;
    QString sha256;
    std::optional<QString> role;
    std::optional<QString> employeeId;

    static FileMessageFacts of(const ChatMessage &message);
    bool isLocalPathValid() const { return !sourceFilePath.isEmpty(); }
};

class FileDownloadRegistry : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kStallTimeout{60};
    // The device client's download: space id, meta, progress, save folder, the transfer's handle.
    using Downloader = std::function<QCoro::Task<QString>(QString spaceId, pilot::FileMetaMessage meta,
                                                          std::function<void(double)> onProgress, QString saveDir,
                                                          std::shared_ptr<pilot::FileTransferHandle> handle)>;

    static FileDownloadRegistry &instance();

    std::optional<FileCardSnapshot> snapshot(const QString &fileId) const;
    // Replaces the file's snapshot and tells every card of it.
    void writeSnapshot(const QString &fileId, const FileCardSnapshot &snapshot);
    bool isRunning(const QString &fileId) const { return _running.contains(fileId); }

    // The folder "file_cache" of the application documents folder, made when missing; empty
    // (with a console line) when it cannot be made.
    static QString cacheDir();
    // The cache folder joined with the file id and name, each cut to its last path segment.
    static std::optional<QString> localCachePath(const QString &fileId, const QString &fileName);
    // A file at the path counts as downloaded only with the stated size and, when given, the
    // SHA-256 (hashed on a worker).
    static QCoro::Task<bool> isCompleteCopy(QString path, std::int64_t size, QString sha256);

    // Runs the download of the file unless one of it runs; completes when it has ended. Its
    // states go to the snapshot; it never throws.
    QCoro::Task<> download(FileMessageFacts facts);

    void setClock(std::shared_ptr<pilot::AgentClock> clock);
    pilot::AgentClock &clock() const;
    // Empty: the current space's device client.
    void setDownloader(Downloader downloader) { _downloader = std::move(downloader); }
    // Forgets every snapshot (tests).
    void clearForTests();

Q_SIGNALS:
    // A new snapshot of the file.
    void snapshotChanged(const QString &fileId);
    // Every progress report of a running download, as reported.
    void progressReported(const QString &fileId, double progress);

private:
    FileDownloadRegistry();
    QCoro::Task<QString> run(FileMessageFacts facts, std::shared_ptr<pilot::FileTransferHandle> handle);
    void fail(const QString &fileId, const QString &error);

    QHash<QString, FileCardSnapshot> _snapshots;
    QHash<QString, std::shared_ptr<pilot::FileTransferHandle>> _running;
    std::shared_ptr<pilot::AgentClock> _clock;
    Downloader _downloader;
};

QString fileDownloadStateName(FileDownloadState state);

} // namespace zorv
