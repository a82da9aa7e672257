#pragma once
// The block data of a space: records handed to the engine as lines go into
// local hour cache files, which upload as gzipped (and, in a private space,
// encrypted) blocks listed in this device's block index; past days and years
// are merged into larger blocks; every device's blocks are downloaded and their
// lines handed to the app's row receivers in batches.
#include "zorvkeep/ordered_string_map.h"
#include "zorvkeep/zorvkeep_config.h"
#include "zorvkeep/zorvkeep_error.h"
#include "zorvline_shared/async_mutex.h"
#include "zorvline_shared/moment.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace zorvkeep {

class ZorvkeepStorageClientService;
class ZorvkeepBlockIndexesService;
class ZorvkeepBlockFileUploadCacheImpl;

// One line of block data: the JSON text of one backup row.
struct ZorvkeepDataLine {
    std::optional<zorv::Moment> time; // selects the hour file; empty = now
    QString line;
};

// Receives downloaded block lines in batches of at most 500, with one end call per block.
class ZorvkeepDataReceiver {
public:
    virtual ~ZorvkeepDataReceiver() = default;
    // The batch is lent for the call only: the engine refills the same list afterwards.
    virtual QCoro::Task<> onReceive(const QList<ZorvkeepDataLine> &batch) = 0;
    virtual QCoro::Task<> onReceiveEnd() = 0;
};

using ZorvkeepDataReceivers = QList<std::shared_ptr<ZorvkeepDataReceiver>>;

// One block (or device index) that a download run could not apply.
struct SyncDownloadFailure {
    QString path;
    std::exception_ptr error;
    QString errorText;
    // path, ": ", the error's text
    QString toString() const { return path + QStringLiteral(": ") + errorText; }
};

// The end of a download or reload run in which some blocks failed; the others
// were applied.
class SyncPartialException : public ZorvkeepError {
public:
    SyncPartialException(int total, QList<SyncDownloadFailure> failures);
    int total() const { return _total; }
    const QList<SyncDownloadFailure> &failures() const { return _failures; }
    int succeeded() const { return _total - int(_failures.size()); }
    static QString describe(int total, const QList<SyncDownloadFailure> &failures);

private:
    int _total;
    QList<SyncDownloadFailure> _failures;
};

class ZorvkeepBlockDataService {
public:
    virtual ~ZorvkeepBlockDataService() = default;
    virtual QCoro::Task<> addBackupDataList(QList<ZorvkeepDataLine> lines) = 0;
    virtual QCoro::Task<> uploadBlockData(bool onlyPastHours) = 0;
    virtual QCoro::Task<> mergeBlockData() = 0;
    virtual QCoro::Task<> downloadAllData(ZorvkeepDataReceivers receivers) = 0;
    virtual QCoro::Task<> reloadAllData(ZorvkeepDataReceivers receivers) = 0;
};

class ZorvkeepBlockDataServiceImpl : public ZorvkeepBlockDataService {
public:
    using Clock = std::function<zorv::Moment()>;
    static constexpr int kReceiveBatchSize = 500;

    explicit ZorvkeepBlockDataServiceImpl(ZorvkeepConfig config);
    ~ZorvkeepBlockDataServiceImpl() override;

    // The local time that hour files, upload thresholds and merges go by.
    void setClock(Clock clock);

    // Appends each line to the hour cache file of its time: one append per file
    // and call, the files' lines separated by single "\n".
    QCoro::Task<> addBackupDataList(QList<ZorvkeepDataLine> lines) override;
    // Uploads the hour files that the cache gives out (only hours that are over
    // when `onlyPastHours`); stops at the first failing file with its error.
    QCoro::Task<> uploadBlockData(bool onlyPastHours) override;
    // Joins the hour blocks of each past day into a day block and the day blocks
    // of each past year into a year block; a failed group is logged and skipped.
    QCoro::Task<> mergeBlockData() override;
    // Applies every device's blocks whose checksum differs from the one applied
    // last; failed blocks end the run with a SyncPartialException.
    QCoro::Task<> downloadAllData(ZorvkeepDataReceivers receivers) override;
    // The same for every block, applied before or not.
    QCoro::Task<> reloadAllData(ZorvkeepDataReceivers receivers) override;

    // Local checksum records: the checksum last applied per block path.
    QCoro::Task<std::optional<QString>> readLocalSha256(QString path);
    QCoro::Task<> writeLocalSha256(QString path, QString checksum);
    // The local copy of a block for a merge, checked against the index's
    // checksum and fetched again when it differs; null (logged) on failure.
    QCoro::Task<std::optional<QString>> _downloadFileForMerge(QString path, QString checksum,
                                                              std::shared_ptr<ZorvkeepStorageClientService> client);
    QCoro::Task<> _uploadSingleBlockFile(QString localPath, std::shared_ptr<ZorvkeepStorageClientService> storage,
                                         std::shared_ptr<ZorvkeepBlockIndexesService> indexes);
    // One index of a download run; answers its number of entries.
    QCoro::Task<int> _downloadIndexEntries(OrderedStringMap index, ZorvkeepDataReceivers receivers,
                                           QList<SyncDownloadFailure> &failures, bool reload = false);
    QCoro::Task<> downloadData(QString path, QString checksum, ZorvkeepDataReceivers receivers, bool reload);

    ZorvkeepBlockFileUploadCacheImpl &blockFileUploadCache();
    // Block paths whose last download failed, with the checksum the index gave.
    const OrderedStringMap &retryMap() const { return _retryMap; }
    const ZorvkeepConfig &config() const { return _config; }

    // Record key of a block path: the SHA-256 text of the path.
    static QString recordKey(const QString &path);
    // "<hour key>-<uuid>.txt": the local start of its hour, and its uuid.
    static std::optional<zorv::Moment> _parseDateTimeFromFileName(const QString &name);
    static std::optional<QString> _extractUuidFromFileName(const QString &name);

    struct _PathParseResult {
        zorv::Moment dateTime;
        bool isHourly = false;
    };
    static bool _isDateFormat(const QString &text);
    static bool _isHourFormat(const QString &text);
    static std::optional<_PathParseResult> _parseDateTimeFromPath(const QString &path);
    QString _buildDateFilePath(const QString &dateFolder, const QString &name) const;
    QString _buildYearFilePath(int year, const QString &name) const;

    // Temporary files of transfers in the download folder (made when missing).
    QString _getLocalTempGzipPath(const QString &name) const;
    QString _getLocalTempEncryptedPath(const QString &name) const;
    QString _getLocalTempDecryptedPath(const QString &name) const;
    QString _getLocalTempTextPath(const QString &name) const;

private:
    zorv::Moment now() const;
    QString remoteRoot() const;
    bool isEncrypted() const;
    bool isUnderDataRoot(const QString &path) const;
    // The local copy of a downloaded block: the download folder, then the record key.
    QString localBlockCopy(const QString &path) const;
    QCoro::Task<> runDownload(ZorvkeepDataReceivers receivers, bool reload);
    QCoro::Task<> _mergeFiles(QString name, QString target, QList<QPair<QString, QString>> entries,
                              std::shared_ptr<ZorvkeepStorageClientService> storage,
                              std::shared_ptr<ZorvkeepBlockIndexesService> indexes, QString failureText);
    QCoro::Task<> _mergeDayFiles(QString dateFolder, QList<QPair<QString, QString>> entries,
                                 std::shared_ptr<ZorvkeepStorageClientService> storage,
                                 std::shared_ptr<ZorvkeepBlockIndexesService> indexes);
    QCoro::Task<> _mergeYearFiles(int year, QList<QPair<QString, QString>> entries,
                                  std::shared_ptr<ZorvkeepStorageClientService> storage,
                                  std::shared_ptr<ZorvkeepBlockIndexesService> indexes);
    QCoro::Task<> deliver(const ZorvkeepDataReceivers &receivers, QList<ZorvkeepDataLine> &batch);
    QCoro::Task<> takeDownloadedLine(QString line, const ZorvkeepDataReceivers &receivers,
                                     QList<ZorvkeepDataLine> &batch);
    static void _throwIfDownloadPartiallyFailed(int total, const QList<SyncDownloadFailure> &failures);
    QCoro::Task<> downloadVerified(std::shared_ptr<ZorvkeepStorageClientService> storage, QString path,
                                   QString localFile, QString checksum);

    ZorvkeepConfig _config;
    Clock _clock;
    zorv::AsyncMutex _appendLock;
    std::unique_ptr<ZorvkeepBlockFileUploadCacheImpl> _blockFileUploadCache;
    QHash<QString, QString> _localSha256;
    OrderedStringMap _retryMap;
    QStringList _skippedIndexNames; // names in the index folder that are no index, logged once
};

} // namespace zorvkeep
