#pragma once
// Which file records of one space its content mentions, and by what: the
// notes, document contents, task-node notes and task-node files are read page
// by page straight from the space's database, and the outcome is kept in the
// space's "file_reference_cache" box (in its ".cache" folder), from which the
// file screens answer without scanning again.
#include "core/entity/zorvkeep_data_type.h"
#include "zorvline_local/zorv_file_info.h"
#include "zorvline_shared/async_mutex.h"
#include "zorvline_shared/json_fwd.h"
#include "zorvline_shared/moment.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace zorv {

class Box;
class BoxStore;
class SqlRow;
class SqliteDatabase;

// Progress of a scan: the label of what is read now, and a percent 0 to 100.
using FileScanProgress = std::function<void(const QString &label, int percent)>;

// One mention of a file found by a scan.
struct FileReferenceInfo {
    QString fileUuid;
    ZorvkeepDataType sourceType = ZorvkeepDataType::note; // note, docNodeContent, taskNodeNote or taskNodeFile
    QString sourceUuid;
    std::optional<QString> sourceName; // the note title; none for the other kinds and from the cache
    // The whole source row as read (shared by the mentions of one row); none from the cache
    // and for a history version or an editor's cache.
    std::shared_ptr<const Json> details;

    // {"fileUuid", "sourceType" (the kind's name), "sourceUuid", "sourceName", "details"}
    Json toJson() const;
    QString toString() const;
};

// File uuid to its mentions, in the order the uuids were first met.
class FileReferenceMap {
public:
    void append(const FileReferenceInfo &info);
    void appendAll(const QString &fileUuid, const QList<FileReferenceInfo> &infos);
    bool contains(const QString &fileUuid) const { return _index.contains(fileUuid); }
    // The mentions of the file; empty when it has none.
    QList<FileReferenceInfo> value(const QString &fileUuid) const;
    const QStringList &fileUuids() const { return _order; }
    qsizetype size() const { return _order.size(); }
    bool isEmpty() const { return _order.isEmpty(); }

private:
    QStringList _order;
    QHash<QString, qsizetype> _index;
    QList<QList<FileReferenceInfo>> _lists;
};

struct FileReferenceScanResult {
    FileReferenceMap references;
    // Live file records without any mention.
    QList<ZorvFileInfo> unreferencedFiles;
};

// The space usage as the cache tells it.
struct CachedSpaceUsage {
    std::int64_t usedSpace = 0;
    int totalFileCount = 0;
    int referencedFileCount = 0;
    int unreferencedFileCount = 0;
    std::optional<Moment> lastScanTime; // local time; none when not stored or not a number
};

class FileReferenceScanHelper {
public:
    static inline const QString kBoxName = QStringLiteral("file_reference_cache");
    static constexpr int kCacheVersion = 3;
    static constexpr int kPageSize = 500;

    // The helper of the space, made on first use and kept for the process.
    static FileReferenceScanHelper &getInstance(const QString &spaceId);
    ~FileReferenceScanHelper();
    const QString &spaceId() const { return _spaceId; }

    // A complete scan: file records, then the four kinds; the whole cache is
    // replaced by its outcome in one write.
    QCoro::Task<FileReferenceScanResult> scanAllDataReferences(FileScanProgress progress = {});
    // Stores the uuids of the live file records under "files"; the progress
    // receives the percent of file rows read.
    QCoro::Task<> scanFilesToCache(FileScanProgress progress);
    // The mentions of the four kinds; they replace every stored "refs." entry,
    // and "lastScanTime" is stored.
    QCoro::Task<FileReferenceMap> scanReferenceInfos(FileScanProgress progress = {});
    // Rebuilt from the cache; no content is read, only the live file records.
    QCoro::Task<FileReferenceScanResult> queryDataReferences();
    // None when no file uuid is stored.
    QCoro::Task<std::optional<CachedSpaceUsage>> calculateSpaceUsageFromCache();
    QCoro::Task<> deleteFileReference(QString fileUuid);
    // Empties the box and stores "lastScanTime" "0".
    QCoro::Task<> clearCache();

    // The open box (none before the first operation), for tests and benchmarks.
    std::shared_ptr<Box> box() const { return _box; }
    // Called after each page of a content or file table is read, before it is
    // used (tests change rows between pages).
    using PageObserver = std::function<QCoro::Task<>(QString table, int rows)>;
    static void setPageObserverForTests(PageObserver observer);

private:
    explicit FileReferenceScanHelper(QString spaceId);
    QCoro::Task<> initHive();
    QCoro::Task<> onCreate();
    Box &openBox() const; // throws "box is null" before the opening
    // The uuids of the live file records in table order, reported as "文件表".
    QCoro::Task<QStringList> readLiveFileUuids(FileScanProgress progress);
    QCoro::Task<FileReferenceMap> collectReferences(FileScanProgress progress);
    // The mentions of one content kind in scan order; none for another kind. Notes and
    // document pages are followed by their history versions and the editors' caches.
    QCoro::Task<QList<FileReferenceInfo>> scanDataType(ZorvkeepDataType type);
    // The mentions of the versions and caches of notes or pages that `sources` (source
    // uuid, newline, file uuid) does not hold yet, appended to `found`.
    QCoro::Task<> scanKeptCopies(ZorvkeepDataType type, std::shared_ptr<SqliteDatabase> db,
                                 QList<FileReferenceInfo> &found, QSet<QString> &sources);
    // The live file records of the stored "files" list, those `keep` accepts
    // (called on a worker); `listed` is the length of the list.
    struct CachedFiles {
        qsizetype listed = 0;
        QList<ZorvFileInfo> files;
    };
    QCoro::Task<CachedFiles> getCachedLiveFiles(std::function<bool(const ZorvFileInfo &)> keep = {});
    // Every stored entry but the mentions, with the given mentions and scan time.
    QCoro::Task<> replaceReferences(FileReferenceMap references, std::optional<QStringList> files);

    QString _spaceId;
    AsyncMutex _lock; // around the opening only
    bool _opened = false;
    std::unique_ptr<BoxStore> _boxes; // a store of its own: each space's box stays in its folder
    std::shared_ptr<Box> _box;
};

} // namespace zorv
