/*
 * Finds which file records the content of a space mentions and keeps the outcome in a key-value
 * box, so that later questions need no new scan. A scan pages through the content tables by row
 * id, pulls file uuids out of each page on a worker, adds those from history versions and editor
 * caches, and replaces the cached mentions in one change. Queries read the box and match its file
 * list against the live rows of zorv_file_info. The public operations first await initHive, which
 * opens the box under a lock; the box, that lock and the opened flag are the state the operations
 * of one helper share.
 */
#include "features/files/service/file_reference_scan_helper.h"

#include "features/files/service/content_file_uuid_extractor.h"
#include "features/files/service/kept_copies.h"
#include "core/space/space_util.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/row_values.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/box_store.h"
#include "zorvline_shared/instance_map.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/on_worker.h"
#include "zorvline_shared/outside_json.h"

#include <QSet>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <exception>
#include <vector>
#include <map>

namespace zorv {
namespace file_reference_scan {
namespace {

// JSON text of an array: the uuids of the live file rows at the last listing.
const QString kFilesKey = QStringLiteral("files");
// Followed by the file uuid; the value is the JSON text that sourcesText makes. A file without
// mentions has no such key.
const QString kRefsPrefix = QStringLiteral("refs.");
// Keys under this prefix are only removed here, never written. "refs.x" does not start with
// "ref.", as its fourth character is "s", so the two prefixes never match the same key.
const QString kOldRefPrefix = QStringLiteral("ref.");
// Milliseconds since the epoch as decimal text; "0" after the cache was emptied.
const QString kLastScanTimeKey = QStringLiteral("lastScanTime");
const QString kVersionKey = QStringLiteral("fileReferenceCacheVersion");

// A column as text whatever SQLite stored; none for NULL or a missing column.
std::optional<QString> columnText(const SqlRow &row, const QString &column) {
    // The type test comes first because SQLite types each value, not the column: the same column
    // may hold text in one row and an integer in the next.
    const SqlValue value = row.value(column);
    if (value.isText())
        return value.toText();
    if (value.isInt())
        return QString::number(value.toInt());
    if (value.isReal())
        return QString::number(*value.toOptReal());
    if (value.isBlob())
        return QString::fromUtf8(value.toBlob());
    return std::nullopt;
}

// A column as an integer; none for NULL or anything that is no number.
std::optional<std::int64_t> columnInt(const SqlRow &row, const QString &column) {
    const SqlValue value = row.value(column);
    if (value.isInt())
        return value.toInt();
    // The fraction is cut off: 12.9 gives 12.
    if (value.isReal())
        return std::int64_t(*value.toOptReal());
    if (value.isText()) {
        // Text must be a whole number once trimmed: " 42 " gives 42, while "12.5" and "" give
        // none.
        bool ok = false;
        const qlonglong parsed = value.toText().trimmed().toLongLong(&ok);
        if (ok)
            return parsed;
    }
    return std::nullopt;
}

// Missing text for uuid and name becomes an empty string; the other columns stay unset, so an
// unknown size can be told from a size of 0.
ZorvFileInfo fileInfoFromRow(const SqlRow &row) {
    ZorvFileInfo file;
    file.uuid = columnText(row, QStringLiteral("uuid")).value_or(QString());
    file.name = columnText(row, QStringLiteral("name")).value_or(QString());
    file.path = columnText(row, QStringLiteral("path"));
    file.size = columnInt(row, QStringLiteral("size"));
    file.hash = columnText(row, QStringLiteral("hash"));
    file.storageType = columnText(row, QStringLiteral("storageType"));
    file.createdOn = columnInt(row, QStringLiteral("createdOn"));
    file.modifiedOn = columnInt(row, QStringLiteral("modifiedOn"));
    // Set, not read: the query that feeds this selects only rows with deleted = 0 and does not
    // return that column.
    file.deleted = false;
    return file;
}

// A value of another JSON type counts as missing, so callers handle one case for "not there" and
// "not usable".
std::optional<QString> storedText(const Box &box, const QString &key) {
    const std::optional<Json> value = box.get(key);
    if (!value || !value->is_string())
        return std::nullopt;
    return QString::fromStdString(value->get<std::string>());
}

// The box values written here, numbers included, are JSON strings, which is the one form
// storedText accepts.
Json textValue(const QString &text) { return Json(text.toStdString()); }

// Inverse of wireName for the four scanned kinds. An unknown or empty name falls back to note, so
// a stored mention is kept even when its kind cannot be told.
ZorvkeepDataType dataTypeByName(const QString &name) {
    for (ZorvkeepDataType type : {ZorvkeepDataType::taskNodeFile, ZorvkeepDataType::taskNodeNote,
                                  ZorvkeepDataType::note, ZorvkeepDataType::docNodeContent})
        if (name == wireName(type))
            return type;
    return ZorvkeepDataType::note;
}

// The stored form of one file's mentions: [{"sourceUuid", "sourceName", "sourceType"}, ...].
QString sourcesText(const QList<FileReferenceInfo> &infos) {
    // The file uuid is left out because the key carries it, and so are the details: a mention read
    // back from the cache has none.
    Json list = Json::array();
    for (const FileReferenceInfo &info : infos) {
        Json source = Json::object();
        source["sourceUuid"] = info.sourceUuid.toStdString();
        source["sourceName"] = info.sourceName ? Json(info.sourceName->toStdString()) : Json(nullptr);
        source["sourceType"] = wireName(info.sourceType).toStdString();
        list.push_back(std::move(source));
    }
    return QString::fromStdString(list.dump());
}

QString uuidListText(const QStringList &uuids) {
    Json list = Json::array();
    for (const QString &uuid : uuids)
        list.push_back(uuid.toStdString());
    return QString::fromStdString(list.dump());
}

// The stored "files" list; a non-text item as its JSON text.
QStringList fileUuidsOfText(const QString &text) {
    // Unreadable text or anything but an array gives an empty list, which callers treat like a
    // cache without files.
    const std::optional<Json> parsed = tryParseOutsideJson(text.toUtf8());
    if (!parsed || !parsed->is_array())
        return {};
    QStringList uuids;
    uuids.reserve(qsizetype(parsed->size()));
    for (const Json &item : *parsed)
        uuids << (item.is_string() ? QString::fromStdString(item.get<std::string>())
                                   : QString::fromStdString(item.dump()));
    return uuids;
}

// The live rows named by `uuids`, in the order a query per 500 uuids gives
// them ("uuid IN (...)" walks the uuid index): a group of 500 after the one
// before, inside a group by uuid bytes, each row once per group.
QList<ZorvFileInfo> liveFilesInListOrder(const QStringList &uuids, const SqlRows &rows,
                                         const std::function<bool(const ZorvFileInfo &)> &keep) {
    // Holds pointers into `rows`, which must stay unchanged until the function returns. If two
    // rows share a uuid, the later one wins.
    QHash<QString, const SqlRow *> byUuid;
    byUuid.reserve(rows.size());
    for (const SqlRow &row : rows)
        byUuid.insert(columnText(row, QStringLiteral("uuid")).value_or(QString()), &row);
    QList<ZorvFileInfo> files;
    // With 1200 uuids and groups of 500, the groups cover the positions 0 to 499, 500 to 999 and
    // 1000 to 1199.
    for (qsizetype start = 0; start < uuids.size(); start += FileReferenceScanHelper::kPageSize) {
        std::vector<std::pair<QByteArray, const SqlRow *>> group;
        const qsizetype end = std::min<qsizetype>(uuids.size(), start + FileReferenceScanHelper::kPageSize);
        // A listed uuid without a live row is skipped: the file was deleted after the list was
        // stored.
        for (qsizetype i = start; i < end; ++i)
            if (const SqlRow *row = byUuid.value(uuids.at(i)))
                group.emplace_back(uuids.at(i).toUtf8(), row);
        // Compared as UTF-8 bytes, the order of SQLite's default collation; comparing QStrings
        // would go by UTF-16 units instead.
        std::sort(group.begin(), group.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        // unique only drops neighbours, so it relies on the sort above. Duplicates in different
        // groups stay: a uuid at positions 3 and 700 gives its file twice.
        group.erase(std::unique(group.begin(), group.end(), [](const auto &a, const auto &b) { return a.first == b.first; }),
                    group.end());
        for (const auto &[uuid, row] : group) {
            ZorvFileInfo file = fileInfoFromRow(*row);
            // Called once for each row that survived the steps above; calculateSpaceUsageFromCache
            // counts inside this callback, so a second call per row would spoil its numbers.
            if (!keep || keep(file))
                files.append(std::move(file));
        }
    }
    return files;
}

// The mentions stored under the given "refs." keys, in key order; empty and
// unreadable texts are left out.
using StoredMentions = QList<std::pair<QString, QList<FileReferenceInfo>>>;
// Reads only the box and its arguments, so several calls can run on workers at once, each with its
// own part of the keys.
StoredMentions storedMentions(const Box &box, const QStringList &keys) {
    StoredMentions out;
    for (const QString &key : keys) {
        const std::optional<QString> text = storedText(box, key);
        if (!text || text->isEmpty())
            continue;
        // "refs.abc" gives "abc"; the caller has to pass only keys that carry the prefix.
        const QString fileUuid = key.mid(kRefsPrefix.size());
        const std::optional<Json> parsed = tryParseOutsideJson(text->toUtf8());
        if (!parsed || !parsed->is_array())
            continue;
        QList<FileReferenceInfo> infos;
        for (const Json &source : *parsed) {
            // One odd item costs only itself, not the other mentions of the file.
            if (!source.is_object())
                continue;
            // A missing name, a JSON null and a non-text value all come back as none; sourcesText
            // writes null for a mention without a source name.
            const auto textOf = [&source](const char *name) -> std::optional<QString> {
                const auto it = source.find(name);
                if (it == source.end() || !it->is_string())
                    return std::nullopt;
                return QString::fromStdString(it->get<std::string>());
            };
            infos.append(FileReferenceInfo{fileUuid, dataTypeByName(textOf("sourceType").value_or(QString())),
                                           textOf("sourceUuid").value_or(QString()), textOf("sourceName"), nullptr});
        }
        out.append({fileUuid, infos});
    }
    return out;
}

// One observer for the whole process, shared by the helpers of all spaces. It sits in a function
// so that it is built on first use.
FileReferenceScanHelper::PageObserver &pageObserver() {
    static FileReferenceScanHelper::PageObserver observer;
    return observer;
}

// Works on a copy of the observer, so replacing it while the call is suspended does not destroy
// the one that is running. `table` is a reference: callers must await the task at once, while
// their argument still lives.
QCoro::Task<> observePage(const QString &table, int rows) {
    if (FileReferenceScanHelper::PageObserver observer = pageObserver())
        co_await observer(table, rows);
}

} // namespace
} // namespace file_reference_scan

// ---- records

Json FileReferenceInfo::toJson() const {
    // Absent values are written as null, so the object has the same five keys for each mention.
    Json out = Json::object();
    out["fileUuid"] = fileUuid.toStdString();
    out["sourceType"] = wireName(sourceType).toStdString();
    out["sourceUuid"] = sourceUuid.toStdString();
    out["sourceName"] = sourceName ? Json(sourceName->toStdString()) : Json(nullptr);
    out["details"] = details ? *details : Json(nullptr);
    return out;
}

QString FileReferenceInfo::toString() const {
    return QStringLiteral("FileReferenceInfo{fileUuid: ") + fileUuid + QStringLiteral(", sourceType: ") +
           zorvkeep::toString(sourceType) + QStringLiteral(", sourceUuid: ") + sourceUuid +
           QStringLiteral(", sourceName: ") + sourceName.value_or(QStringLiteral("null")) + u'}';
}

// `_index` maps a file uuid to its position in `_order` and `_lists`, which grow together.
// Mentions of A, B, A give the order A, B with two mentions in the first list and one in the
// second.
void FileReferenceMap::append(const FileReferenceInfo &info) {
    const auto it = _index.constFind(info.fileUuid);
    if (it != _index.cend()) {
        _lists[*it].append(info);
        return;
    }
    // The size before the append is the position the new entry gets, so this line must stay ahead
    // of the two appends.
    _index.insert(info.fileUuid, _order.size());
    _order.append(info.fileUuid);
    _lists.append(QList<FileReferenceInfo>{info});
}

// Same steps as append for a ready list. A new uuid gets an entry even when `infos` is empty.
void FileReferenceMap::appendAll(const QString &fileUuid, const QList<FileReferenceInfo> &infos) {
    const auto it = _index.constFind(fileUuid);
    if (it != _index.cend()) {
        _lists[*it].append(infos);
        return;
    }
    _index.insert(fileUuid, _order.size());
    _order.append(fileUuid);
    _lists.append(infos);
}

// An unknown uuid gives an empty list and adds no entry.
QList<FileReferenceInfo> FileReferenceMap::value(const QString &fileUuid) const {
    const auto it = _index.constFind(fileUuid);
    return it == _index.cend() ? QList<FileReferenceInfo>{} : _lists.at(*it);
}

// ---- the helper

namespace file_reference_scan {
namespace {

// One content kind: its table, the column naming the source row, its label.
struct ScanKind {
    ZorvkeepDataType type;
    QString label;
    QString table;
    QString sourceColumn;
};

// The kinds in scan order.
const QList<ScanKind> &scanKinds() {
    // The order here also fixes the order of mentions in a result and the steps of the progress
    // shown by collectReferences.
    static const QList<ScanKind> kinds{
        {ZorvkeepDataType::taskNodeFile, QStringLiteral("任务节点文件"), QStringLiteral("zorv_task_node_file"),
         QStringLiteral("taskNodeId")},
        {ZorvkeepDataType::taskNodeNote, QStringLiteral("任务节点笔记"), QStringLiteral("zorv_task_node_note_record"),
         QStringLiteral("taskNodeId")},
        {ZorvkeepDataType::note, QStringLiteral("笔记"), QStringLiteral("zorv_note"), QStringLiteral("uuid")},
        {ZorvkeepDataType::docNodeContent, QStringLiteral("文档内容"), QStringLiteral("zorv_doc_node_content"),
         QStringLiteral("docNodeId")},
    };
    return kinds;
}

// One mention found in a page, with the uuid of the row it stands in.
struct PageMention {
    // Not always the source: a task node file row has its own uuid, while its source is the task
    // node. scanDataType uses this one to recognise a row that was read twice.
    QString rowUuid;
    FileReferenceInfo info;
};

// The mentions in one page of a kind's rows, in row order (runs on a worker).
QList<PageMention> referencesInPage(ZorvkeepDataType type, const QString &sourceColumn, const SqlRows &rows) {
    QList<PageMention> out;
    for (const SqlRow &row : rows) {
        const QString sourceUuid = columnText(row, sourceColumn).value_or(QString());
        // Without a source there is nothing a mention could point to, so the row is dropped.
        if (sourceUuid.isEmpty())
            continue;
        QStringList uuids;
        std::optional<QString> sourceName;
        switch (type) {
        case ZorvkeepDataType::taskNodeFile: {
            const QString fileId = columnText(row, QStringLiteral("fileId")).value_or(QString());
            // This continue belongs to the row loop, not the switch: the row is skipped
            // altogether.
            if (fileId.isEmpty())
                continue;
            uuids << fileId;
            break;
        }
        case ZorvkeepDataType::taskNodeNote:
            // The note of a task node has its type fixed to richtext; notes and pages carry their
            // own type and use richtext only when the column is missing or NULL.
            uuids = ContentFileUuidExtractor::extractFileUuids(
                columnText(row, QStringLiteral("content")).value_or(QString()), QStringLiteral("richtext"));
            break;
        case ZorvkeepDataType::note:
            uuids = ContentFileUuidExtractor::extractFileUuids(
                columnText(row, QStringLiteral("noteContent")).value_or(QString()),
                columnText(row, QStringLiteral("noteType")).value_or(QStringLiteral("richtext")));
            sourceName = columnText(row, QStringLiteral("title"));
            break;
        case ZorvkeepDataType::docNodeContent: {
            // The second column name is tried only when the first is missing or NULL. An empty
            // text in the first counts as content and is not replaced.
            std::optional<QString> content = columnText(row, QStringLiteral("docNodeContent"));
            if (!content)
                content = columnText(row, QStringLiteral("content"));
            std::optional<QString> contentType = columnText(row, QStringLiteral("docNodeType"));
            if (!contentType)
                contentType = columnText(row, QStringLiteral("contentType"));
            uuids = ContentFileUuidExtractor::extractFileUuids(content.value_or(QString()),
                                                               contentType.value_or(QStringLiteral("richtext")));
            break;
        }
        default:
            continue;
        }
        // Tested before the row is turned into JSON, so rows without files do not pay for that.
        if (uuids.isEmpty())
            continue;
        const QString rowUuid = columnText(row, QStringLiteral("uuid")).value_or(QString());
        // One object for all mentions of the row: a note with three files holds its row once, not
        // three times.
        const auto details = std::make_shared<const Json>(rowToJson(row));
        for (const QString &uuid : uuids)
            out.append(PageMention{rowUuid, FileReferenceInfo{uuid, type, sourceUuid, sourceName, details}});
    }
    return out;
}

} // namespace
} // namespace file_reference_scan

FileReferenceScanHelper &FileReferenceScanHelper::getInstance(const QString &spaceId) {
    static InstanceMap<FileReferenceScanHelper> helpers;
    return helpers.get(spaceId, [&] { return new FileReferenceScanHelper(spaceId); });
}

FileReferenceScanHelper::FileReferenceScanHelper(QString spaceId) : _spaceId(std::move(spaceId)) {}
FileReferenceScanHelper::~FileReferenceScanHelper() = default;

void FileReferenceScanHelper::setPageObserverForTests(PageObserver observer) {
    file_reference_scan::pageObserver() = std::move(observer);
}

// Does not open anything: initHive has to get the box first. It tests the box and not the opened
// flag because onCreate runs while that flag is still false.
Box &FileReferenceScanHelper::openBox() const {
    if (!_box)
        throw std::runtime_error("box is null");
    return *_box;
}

QCoro::Task<> FileReferenceScanHelper::initHive() {
    using namespace file_reference_scan;
    // Quick way out without the lock. The same test follows under the lock, because a second
    // caller may have waited there while the first one did the opening.
    if (_opened)
        co_return;
    // Held across the awaits below, so two callers cannot open the box or run the version step at
    // the same time.
    auto guard = co_await _lock.lock();
    if (_opened)
        co_return;
    // Throws "没有空间配置" without a storage path; the next call tries again.
    const QString folder = co_await SpaceUtil::getDataDownloadCacheDir(_spaceId);
    // Kept in locals until the box is open: if anything up to there throws, the members are
    // untouched and the flag stays false.
    auto boxes = std::make_unique<BoxStore>();
    boxes->init(folder);
    std::shared_ptr<Box> box = co_await boxes->openBox(kBoxName);
    _boxes = std::move(boxes);
    _box = std::move(box);
    // The version step runs before any other operation sees the box.
    co_await onCreate();
    // Set last. If the version step throws, the next call goes through the opening again.
    _opened = true;
}

// Brings the cache to the current layout version. A missing or unreadable version counts as 0. A
// lower one empties the box, as its entries may have another form; a higher one keeps the entries
// and only gets its number rewritten.
QCoro::Task<> FileReferenceScanHelper::onCreate() {
    using namespace file_reference_scan;
    Box &box = openBox();
    int version = 0;
    if (const std::optional<QString> text = storedText(box, kVersionKey)) {
        bool ok = false;
        version = text->trimmed().toInt(&ok);
        if (!ok)
            version = 0;
    }
    if (version == kCacheVersion)
        co_return;
    if (version < kCacheVersion) {
        // The clear also removes the version, so the put at the end must come after it.
        box.clear();
        box.put(kLastScanTimeKey, textValue(QStringLiteral("0")));
    }
    box.put(kVersionKey, textValue(QString::number(kCacheVersion)));
}

// Turns the stored uuid list into records, leaving out files that are no longer live. It does not
// open the box itself: without one, or without a list, the result is empty with `listed` 0.
QCoro::Task<FileReferenceScanHelper::CachedFiles> FileReferenceScanHelper::getCachedLiveFiles(
    std::function<bool(const ZorvFileInfo &)> keep) {
    using namespace file_reference_scan;
    CachedFiles cached;
    const std::optional<QString> stored = _box ? storedText(*_box, kFilesKey) : std::nullopt;
    if (!stored || stored->isEmpty())
        co_return cached;
    // The list is read while the rows are.
    std::function<QStringList()> parse = [text = *stored] { return fileUuidsOfText(text); };
    // Takes the text by value, so the worker needs neither the box nor this coroutine's locals.
    QFuture<QStringList> parsing = QtConcurrent::run(parse);
    auto rows = std::make_shared<SqlRows>();
    try {
        const QString path = co_await SpaceUtil::getDatabasePath(_spaceId);
        std::shared_ptr<SqliteDatabase> db = co_await LocalDatabase::getInstance(path);
        // One read of every live row instead of a query per 500 uuids; the
        // rows are matched, converted and dropped on a worker.
        *rows = co_await db->query(QStringLiteral("SELECT uuid, name, path, size, hash, storageType, createdOn, modifiedOn "
                                                  "FROM zorv_file_info WHERE deleted = ?"),
                                   sqlArgs(0));
    } catch (const std::exception &) {
        // The uuid list still counts, so `listed` can be above 0 with no files; a caller can tell
        // this from a cache that was never filled.
        rows->clear(); // no rows: no file, as when a query fails
    }
    const QStringList uuids = co_await parsing;
    std::function<CachedFiles()> match = [rows, uuids, keep = std::move(keep)] {
        // Moves the rows into the worker's local, so that freeing them happens there as well and
        // not on the calling thread.
        const SqlRows taken = std::move(*rows);
        CachedFiles out;
        // Counts the stored entries, including those that have no live row any more.
        out.listed = uuids.size();
        out.files = liveFilesInListOrder(uuids, taken, keep);
        return out;
    };
    cached = co_await onWorker(match);
    co_return cached;
}

// Lists the uuids of the live files in row id order. Unlike scanDataType it lets a database error
// through, so a failed read ends the scan before the cache is replaced.
QCoro::Task<QStringList> FileReferenceScanHelper::readLiveFileUuids(FileScanProgress progress) {
    using namespace file_reference_scan;
    const QString path = co_await SpaceUtil::getDatabasePath(_spaceId);
    std::shared_ptr<SqliteDatabase> db = co_await LocalDatabase::getInstance(path);
    const SqlRows counted =
        co_await db->query(QStringLiteral("SELECT COUNT(*) as count FROM zorv_file_info WHERE deleted = ?"), sqlArgs(0));
    // Used for the percentage and to leave early; the loop below ends by page size, not by this
    // number.
    const std::int64_t count = counted.isEmpty() ? 0 : counted.first().value(QStringLiteral("count")).toInt();
    QStringList uuids;
    if (count <= 0)
        co_return uuids;
    // Paged by row id: a row replaced by a merge meanwhile moves to the end
    // instead of shifting a page boundary over another row.
    std::int64_t lastId = 0;
    std::int64_t read = 0;
    int lastPercent = -1;
    while (true) {
        const SqlRows rows = co_await db->query(
            QStringLiteral("SELECT * FROM zorv_file_info WHERE deleted = ? AND id > ? ORDER BY id LIMIT ?"),
            sqlArgs(0, static_cast<long long>(lastId), kPageSize));
        co_await observePage(QStringLiteral("zorv_file_info"), int(rows.size()));
        for (const SqlRow &row : rows) {
            uuids << columnText(row, QStringLiteral("uuid")).value_or(QString());
            ++read;
            // Capped because rows may be added after the count: with a count of 200, the 3rd row
            // gives 1 and a 201st still gives 100.
            const int percent = int(std::min<std::int64_t>(100, read * 100 / count));
            // Reported only on a change, at most once per percent value. `lastPercent` starts at
            // -1 so that a first value of 0 is reported too.
            if (progress && percent != lastPercent)
                progress(QStringLiteral("文件表"), percent);
            lastPercent = percent;
        }
        // A short page is the last: 1200 rows come as 500, 500 and 200. Exactly 1000 rows need a
        // third, empty page, and leaving here keeps last() from being called on it.
        if (rows.size() < kPageSize)
            break;
        lastId = rows.last().value(QStringLiteral("id")).toInt();
    }
    co_return uuids;
}

// Collects the mentions of one kind. Database errors do not reach the caller: a failed count gives
// an empty list, a failed page ends the paging and keeps what was found. A kind outside scanKinds
// gives an empty list.
QCoro::Task<QList<FileReferenceInfo>> FileReferenceScanHelper::scanDataType(ZorvkeepDataType type) {
    using namespace file_reference_scan;
    QList<FileReferenceInfo> found;
    const ScanKind *known = nullptr;
    for (const ScanKind &candidate : scanKinds())
        if (candidate.type == type)
            known = &candidate;
    if (!known)
        co_return found;
    const ScanKind kind = *known;
    // Failures are logged for notes and pages; the two task kinds fail silently.
    const bool loud = kind.type == ZorvkeepDataType::note || kind.type == ZorvkeepDataType::docNodeContent;
    std::shared_ptr<SqliteDatabase> db;
    try {
        const QString path = co_await SpaceUtil::getDatabasePath(_spaceId);
        db = co_await LocalDatabase::getInstance(path);
        // The table name is one of the fixed kinds.
        const SqlRows counted = co_await db->query(QStringLiteral("SELECT COUNT(*) as count FROM ") + kind.table);
        if (counted.isEmpty() || counted.first().value(QStringLiteral("count")).toInt() <= 0)
            co_return found;
    } catch (const std::exception &e) {
        if (loud)
            LogUtil::print(QStringLiteral("扫描") + kind.label + QStringLiteral("失败: ") + QString::fromUtf8(e.what()));
        co_return found;
    }
    // Deleted rows are read too. A row read twice (replaced meanwhile, so it
    // comes again at its new id) adds only the mentions it did not have.
    QSet<QString> seen;
    QSet<QString> sources; // source uuid and file uuid of every mention found
    std::int64_t lastId = 0;
    const QString sql = QStringLiteral("SELECT * FROM ") + kind.table + QStringLiteral(" WHERE id > ? ORDER BY id LIMIT ?");
    while (true) {
        SqlRows rows;
        try {
            rows = co_await db->query(sql, sqlArgs(static_cast<long long>(lastId), kPageSize));
        } catch (const std::exception &e) {
            if (loud)
                LogUtil::print(QStringLiteral("扫描") + kind.label + QStringLiteral("失败: ") +
                               QString::fromUtf8(e.what()));
            break;
        }
        co_await observePage(kind.table, int(rows.size()));
        if (rows.isEmpty())
            break;
        // Taken before the page goes to the worker; the next query starts after this id, whatever
        // the page contained.
        lastId = rows.last().value(QStringLiteral("id")).toInt();
        const QString sourceColumn = kind.sourceColumn;
        std::function<QList<PageMention>()> read = [type, sourceColumn, rows] {
            return referencesInPage(type, sourceColumn, rows);
        };
        const QList<PageMention> page = co_await onWorker(read);
        for (const PageMention &mention : page) {
            // A row without a uuid cannot be recognised when it comes again, so its mentions are
            // added unchecked.
            if (!mention.rowUuid.isEmpty()) {
                const QString key = mention.rowUuid + u'\n' + mention.info.fileUuid;
                if (seen.contains(key))
                    continue;
                seen.insert(key);
            }
            // Kept by source, not by row, for scanKeptCopies: it must not list a note again for a
            // file that its live text already mentions.
            sources.insert(mention.info.sourceUuid + u'\n' + mention.info.fileUuid);
            found.append(mention.info);
        }
        if (rows.size() < kPageSize)
            break;
    }
    if (kind.type == ZorvkeepDataType::note || kind.type == ZorvkeepDataType::docNodeContent)
        co_await scanKeptCopies(kind.type, db, found, sources);
    co_return found;
}

// Adds files that only an older version or an unsaved edit mentions. `found` and `sources` belong
// to the caller and are changed across awaits, so the caller must await this task while both still
// live.
QCoro::Task<> FileReferenceScanHelper::scanKeptCopies(ZorvkeepDataType type, std::shared_ptr<SqliteDatabase> db,
                                                      QList<FileReferenceInfo> &found, QSet<QString> &sources) {
    using namespace file_reference_scan;
    const bool pages = type == ZorvkeepDataType::docNodeContent;
    // A version or a cache adds its note or page to the sources of a file once.
    auto add = [&](const QList<KeptCopy> &copies, const QList<QStringList> &uuids) {
        // Entry i of `uuids` belongs to copy i, so `extract` has to return one list per copy, even
        // an empty one.
        for (qsizetype i = 0; i < copies.size(); ++i) {
            for (const QString &uuid : uuids.at(i)) {
                // The owner must be the same id that scanDataType uses as the source, or a file in
                // both the live text and a version would be listed twice.
                const QString key = copies.at(i).owner + u'\n' + uuid;
                if (sources.contains(key))
                    continue;
                sources.insert(key);
                // Pages get no name, just as in referencesInPage, and there are no details, as no
                // content row stands behind the mention.
                found.append(FileReferenceInfo{uuid, type, copies.at(i).owner,
                                               pages ? std::nullopt : copies.at(i).title, nullptr});
            }
        }
    };
    // Captures nothing, so the copies of it handed to workers share no state.
    std::function<QList<QStringList>(const QList<KeptCopy> &)> extract = [](const QList<KeptCopy> &copies) {
        QList<QStringList> out;
        out.reserve(copies.size());
        for (const KeptCopy &c : copies)
            out.append(ContentFileUuidExtractor::extractFileUuids(c.content, c.contentType));
        return out;
    };
    const kept_copies::Table versions = pages ? kept_copies::Table::pageVersions : kept_copies::Table::noteVersions;
    try {
        std::int64_t after = 0;
        for (;;) {
            const kept_copies::Page page = co_await kept_copies::readPage(db, versions, after);
            std::function<QList<QStringList>()> read = [extract, copies = page.copies] { return extract(copies); };
            const QList<QStringList> uuids = co_await onWorker(read);
            add(page.copies, uuids);
            // Compares the rows read, not the copies returned, to tell whether this page was the
            // last.
            if (page.rows < kept_copies::kPageRows)
                break;
            after = page.lastId;
        }
    } catch (const std::exception &e) {
        // Only the versions are cut short by an error; mentions already added stay, and the editor
        // caches are still read.
        LogUtil::print(QStringLiteral("扫描历史版本失败: ") + QString::fromUtf8(e.what()));
    }
    // Unsaved typing of open (or crashed) editors.
    std::function<std::pair<QList<KeptCopy>, QList<QStringList>>()> readCaches =
        [extract, texts = kept_copies::editorCacheTexts(pages), pages] {
            // The cache texts were fetched in the capture list, on the calling side; the worker
            // only parses them.
            QList<KeptCopy> copies = kept_copies::copiesOfCaches(texts, pages);
            // Must come before the return, which moves the copies away.
            QList<QStringList> uuids = extract(copies);
            return std::make_pair(std::move(copies), std::move(uuids));
        };
    const auto cached = co_await onWorker(readCaches);
    add(cached.first, cached.second);
}

// Scans the kinds one after the other and joins their mentions into one map. With four kinds the
// progress reads 25, 50, 75, 100, each reported before its kind is read, so 100 means the last
// kind has started.
QCoro::Task<FileReferenceMap> FileReferenceScanHelper::collectReferences(FileScanProgress progress) {
    auto found = std::make_shared<QList<QList<FileReferenceInfo>>>();
    const QList<file_reference_scan::ScanKind> &kinds = file_reference_scan::scanKinds();
    for (qsizetype i = 0; i < kinds.size(); ++i) {
        const file_reference_scan::ScanKind &kind = kinds.at(i);
        if (progress)
            progress(kind.label, int((i + 1) * 100 / kinds.size()));
        found->append(co_await scanDataType(kind.type));
    }
    // Tens of thousands of mentions take longer than a frame to index: indexed
    // (and the lists dropped) on a worker.
    std::function<FileReferenceMap()> index = [found] {
        // Moved out of the shared list so that the worker frees it; `found` is empty afterwards.
        const QList<QList<FileReferenceInfo>> taken = std::move(*found);
        FileReferenceMap references;
        for (const QList<FileReferenceInfo> &kind : taken)
            for (const FileReferenceInfo &info : kind)
                references.append(info);
        return references;
    };
    co_return co_await onWorker(index);
}

// Replaces all cached mentions, and the file list too when `files` is given; otherwise the stored
// list stays. The box must be open.
QCoro::Task<> FileReferenceScanHelper::replaceReferences(FileReferenceMap references, std::optional<QStringList> files) {
    using namespace file_reference_scan;
    // The stored texts of thousands of files take longer than a frame: made on
    // a worker, and handed back by pointer so that they are not copied here.
    const bool withFiles = files.has_value();
    using Values = std::shared_ptr<std::map<QString, Json>>;
    std::function<Values()> build = [references = std::move(references), files = std::move(files)] {
        auto made = std::make_shared<std::map<QString, Json>>();
        if (files)
            (*made)[kFilesKey] = textValue(uuidListText(*files));
        for (const QString &uuid : references.fileUuids())
            (*made)[kRefsPrefix + uuid] = textValue(sourcesText(references.value(uuid)));
        return made;
    };
    const Values values = co_await onWorker(build);
    // No await from here to the exchange, so no other coroutine on this thread can change the box
    // between reading its keys and replacing its contents.
    Box &box = openBox();
    for (const QString &key : box.keys()) {
        // Old mentions are not carried over, so a file that lost its last mention ends up without
        // a key. Other keys are copied, because the exchange replaces the whole box.
        if (key.startsWith(kRefsPrefix) || key.startsWith(kOldRefPrefix) || (withFiles && key == kFilesKey))
            continue;
        // emplace does not overwrite, so a value made by this scan wins over a stored one with the
        // same key.
        if (std::optional<Json> value = box.get(key))
            values->emplace(key, std::move(*value));
    }
    (*values)[kLastScanTimeKey] = textValue(QString::number(nowMs()));
    (*values)[kVersionKey] = textValue(QString::number(kCacheVersion));
    // One change, so one write: no mention of an earlier scan outlives this one.
    // The thousands of values it replaces are dropped on a worker.
    auto replaced = std::make_shared<std::map<QString, Json>>(box.exchangeAll(std::move(*values)));
    QThreadPool::globalInstance()->start([replaced] { replaced->clear(); });
}

QCoro::Task<FileReferenceScanResult> FileReferenceScanHelper::scanAllDataReferences(FileScanProgress progress) {
    co_await initHive();
    // The files are listed before the content is read. A file added during the scan is not in the
    // list and so cannot be reported as unreferenced because its mention came too late.
    const QStringList uuids = co_await readLiveFileUuids(progress);
    FileReferenceScanResult result;
    result.references = co_await collectReferences(progress);
    // Must finish before getCachedLiveFiles, which reads the file list that is stored here.
    co_await replaceReferences(result.references, uuids);
    // Captures its own copy of the mentions, since it runs on a worker while `result` stays with
    // this coroutine.
    std::function<bool(const ZorvFileInfo &)> unreferenced = [references = result.references](const ZorvFileInfo &file) {
        return !references.contains(file.uuid);
    };
    CachedFiles cached = co_await getCachedLiveFiles(std::move(unreferenced));
    result.unreferencedFiles = std::move(cached.files);
    co_return result;
}

// Refreshes the file list alone; the cached mentions and the time of the last scan stay as they
// are.
QCoro::Task<> FileReferenceScanHelper::scanFilesToCache(FileScanProgress progress) {
    co_await initHive();
    const QStringList uuids = co_await readLiveFileUuids(progress);
    openBox().put(file_reference_scan::kFilesKey, file_reference_scan::textValue(file_reference_scan::uuidListText(uuids)));
}

QCoro::Task<FileReferenceMap> FileReferenceScanHelper::scanReferenceInfos(FileScanProgress progress) {
    co_await initHive();
    FileReferenceMap references = co_await collectReferences(progress);
    // No file list is passed, so the stored one is kept and may be older than the mentions.
    co_await replaceReferences(references, std::nullopt);
    co_return references;
}

// Rebuilds a scan result from the cache without reading the content tables. The mentions are as
// old as the last scan and carry no details, while the file records are read fresh.
QCoro::Task<FileReferenceScanResult> FileReferenceScanHelper::queryDataReferences() {
    using namespace file_reference_scan;
    co_await initHive();
    FileReferenceScanResult result;
    if (!_box)
        co_return result;
    QStringList keys = _box->keys();
    keys.removeIf([](const QString &key) { return !key.startsWith(kRefsPrefix); });
    // Thousands of stored texts take longer than a frame to read: read in parts
    // on workers (the box locks each access), while the file rows are read.
    constexpr qsizetype kParts = 8;
    // Rounded up, so there are at most eight parts: 20 keys give parts of 3 and seven parts, 5
    // keys give five parts of one.
    const qsizetype partSize = std::max<qsizetype>(1, (keys.size() + kParts - 1) / kParts);
    QList<QFuture<StoredMentions>> parts;
    for (qsizetype start = 0; start < keys.size(); start += partSize) {
        // Holds the box by shared pointer and its own part of the keys, so the worker uses nothing
        // that belongs to this coroutine.
        std::function<StoredMentions()> read = [box = _box, part = keys.mid(start, partSize)] {
            return storedMentions(*box, part);
        };
        parts.append(QtConcurrent::run(read));
    }
    const CachedFiles cached = co_await getCachedLiveFiles();
    // Awaited in the order they were started, so the result follows the key order whichever worker
    // finishes first.
    for (QFuture<StoredMentions> &part : parts) {
        const StoredMentions mentions = co_await part;
        for (const auto &[fileUuid, infos] : mentions)
            result.references.appendAll(fileUuid, infos);
    }
    // Needs all parts joined first. A file whose stored mentions were empty or unreadable has no
    // entry and counts as unreferenced.
    for (const ZorvFileInfo &file : cached.files)
        if (!result.references.contains(file.uuid))
            result.unreferencedFiles.append(file);
    co_return result;
}

// Adds up the space from the stored list and the live rows. None means that no file list is
// cached; a list whose files are all gone gives a usage of zeros instead.
QCoro::Task<std::optional<CachedSpaceUsage>> FileReferenceScanHelper::calculateSpaceUsageFromCache() {
    using namespace file_reference_scan;
    co_await initHive();
    if (!_box)
        co_return std::nullopt;
    // The mentions are looked up on the worker that matches the rows.
    auto referenced = std::make_shared<std::atomic<int>>(0);
    // Used as a filter only to be called once per file: it counts the files with stored mentions
    // and keeps them all. The counter is shared and atomic because this runs on a worker.
    std::function<bool(const ZorvFileInfo &)> count = [box = _box, referenced](const ZorvFileInfo &file) {
        const std::optional<QString> refs = storedText(*box, kRefsPrefix + file.uuid);
        if (refs && !refs->isEmpty())
            ++*referenced;
        return true;
    };
    const CachedFiles cached = co_await getCachedLiveFiles(std::move(count));
    if (cached.listed == 0)
        co_return std::nullopt;
    CachedSpaceUsage usage;
    // A file of unknown size adds 0 but is still counted: sizes 100, unknown and 50 give 150 bytes
    // in three files.
    for (const ZorvFileInfo &file : cached.files)
        usage.usedSpace += file.size.value_or(0);
    usage.totalFileCount = int(cached.files.size());
    // Read only after getCachedLiveFiles was awaited, when the worker has finished counting.
    usage.referencedFileCount = *referenced;
    usage.unreferencedFileCount = usage.totalFileCount - usage.referencedFileCount;
    if (const std::optional<QString> time = storedText(*_box, kLastScanTimeKey)) {
        bool ok = false;
        const qlonglong ms = time->trimmed().toLongLong(&ok);
        // Text that is no number leaves the time unset; a stored "0" does parse and gives the
        // epoch.
        if (ok)
            usage.lastScanTime = Moment::fromMillisecondsSinceEpoch(ms);
    }
    co_return usage;
}

// Forgets the mentions of one file. Its uuid stays in the stored file list, where it does no more
// than miss a match once the record is no longer live.
QCoro::Task<> FileReferenceScanHelper::deleteFileReference(QString fileUuid) {
    using namespace file_reference_scan;
    co_await initHive();
    if (!_box)
        co_return;
    // The closing dot keeps the match to this file: "ref.ab." does not match keys that start with
    // "ref.abc.".
    const QString oldPrefix = kOldRefPrefix + fileUuid + u'.';
    for (const QString &key : _box->keys())
        if (key.startsWith(oldPrefix))
            _box->remove(key);
    _box->remove(kRefsPrefix + fileUuid);
}

// Empties the box, file list included, so calculateSpaceUsageFromCache gives none until files are
// listed again. The version goes too and comes back with the next replaceReferences or the next
// opening of the box.
QCoro::Task<> FileReferenceScanHelper::clearCache() {
    using namespace file_reference_scan;
    co_await initHive();
    if (!_box)
        co_return;
    _box->clear();
    _box->put(kLastScanTimeKey, textValue(QStringLiteral("0")));
}

} // namespace zorv
