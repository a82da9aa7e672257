/*
 * Reads an export archive back into a space: importFromZip checks the file, reads the manifest on
 * a worker and then runs one step per kind of record over a single open ZipReader. For record
 * kinds a step lists groups (name prefix, merge call, row type), and mergeGroups reads a run of
 * entries on a worker while mergePending stores the records before it. Files are scanned by
 * metadata, streamed into the asset folder, synced in batches and then recorded. Stored records
 * also become backup rows, collected in a ZipImportBatch for the sync facade. One ZipImportRun
 * goes through the steps, so a storage failure ends the import while a bad record costs itself.
 */
#include "features/import_export/service/zip/zip_import_service.h"

#include "features/doc/service/doc_service.h"
#include "core/event/data_change_notifier.h"
#include "features/files/service/file/file_service.h"
#include "features/files/service/file/zorvline_path_utils.h"
#include "features/links_tags/service/link_service.h"
#include "features/note/service/note_service.h"
#include "features/ai/service/project/project_service.h"
#include "core/space/space_util.h"
#include "features/sync/service/zorvkeep_service.h"
#include "features/links_tags/service/tag_service.h"
#include "features/task/service/task_service.h"
#include "zorvkeep/zorvkeep_sync_message.h"
#include "zorvline_local/storage_failure.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/on_worker.h"
#include "zorvline_shared/outside_json.h"
#include "zorvline_shared/zip_archive.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QUtf8StringView>

#include <deque>
#include <exception>

namespace zorv {

namespace {

// Counts rows waiting for the sync facade, while the merge batch below counts records waiting for
// a service. The two share a value but are tested in different places and can change on their own.
constexpr int kZipImportBatchLimit = 500;
constexpr int kZipImportMergeBatch = 500;
// Notes are merged in larger batches: each merge commits once and waits for the disk.
constexpr int kZipImportNoteMergeBatch = 1000;
// A real manifest is a few hundred bytes; a real record never comes near the record cap.
constexpr std::int64_t kZipImportManifestMaxBytes = std::int64_t(16) << 10;
constexpr std::int64_t kZipImportRecordMaxBytes = std::int64_t(64) << 20;
// Records waiting for their merge, and rows waiting for the sync facade, are handed on
// once they hold this much JSON text, whatever their count.
constexpr std::int64_t kZipImportBatchBytes = std::int64_t(8) << 20;

// The exception must be rethrown to get at its message. The pointer must not be null, since
// rethrow_exception is undefined then; callers pass current_exception() from inside a handler. The
// text can be empty when what() is empty.
QString zipImportErrorText(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception &ex) {
        return QString::fromUtf8(ex.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

void zipImportLog(const QString &line) { LogUtil::print(line); }

// A cap as the refusal names it: "64 MiB", "16 KiB".
std::string zipImportCapText(std::int64_t bytes) {
    // 16 << 10 is 16384, under 1048576, and prints as "16 KiB"; 64 << 20 prints as "64 MiB". The
    // shifts drop any remainder, so a cap should be whole in its unit: one and a half MiB would
    // read "1 MiB".
    if (bytes >= (std::int64_t(1) << 20))
        return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes >> 10) + " KiB";
}

// Inflates one entry under a cap that a refused entry names in its error. Runs on a worker.
QByteArray zipImportReadCapped(ZipReader &archive, int index, std::int64_t cap, const char *what) {
    // The declared size is what the archive says of itself. Testing it first refuses an oversized
    // entry before anything is inflated and lets the error name both numbers; the cap still goes
    // to read() as well, so the limit does not rest on the declaration alone.
    const std::int64_t declared = archive.declaredSize(index);
    if (declared > cap)
        throw std::runtime_error(std::string(what) + " is larger than " + zipImportCapText(cap) +
                                 " (" + std::to_string(declared) + " bytes) and is refused");
    return archive.read(index, cap);
}

// Strict UTF-8, then a JSON object nested no deeper than outside JSON may be. Runs on a worker.
Json zipImportDecodeObject(const QByteArray &bytes) {
    // Tested ahead of the parser, so that raw bytes that are no UTF-8 get their own error and do
    // not reach the later conversions to QString or the dump back to text.
    if (!QUtf8StringView(bytes).isValidUtf8())
        throw std::runtime_error("the entry is not UTF-8");
    Json json = parseOutsideJson(bytes);
    // A bare array, number or string is valid JSON too, but the callers look up and erase by key,
    // which needs an object.
    if (!json.is_object())
        throw std::runtime_error("the entry is no JSON object");
    return json;
}

// A missing key and an explicit null both give nullopt; a value of another type throws. So
// {"name": null} counts as no name, while {"name": 5} fails the record it stands in.
std::optional<QString> zipImportText(const Json &meta, const char *key) {
    const auto it = meta.find(key);
    if (it == meta.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw std::runtime_error(std::string(key) + " is no text");
    return QString::fromStdString(it->get<std::string>());
}

// Same rule as zipImportText, for integers: 12 is taken, while 12.5 and "12" throw instead of
// being rounded or converted.
std::optional<std::int64_t> zipImportTime(const Json &meta, const char *key) {
    const auto it = meta.find(key);
    if (it == meta.end() || it->is_null())
        return std::nullopt;
    if (!it->is_number_integer())
        throw std::runtime_error(std::string(key) + " is no integer");
    return it->get<std::int64_t>();
}

// An empty optional becomes a JSON null instead of a left-out key, so a row built with these has
// the same keys whatever the record holds.
Json zipImportOptional(const std::optional<QString> &v) { return v ? Json(v->toStdString()) : Json(nullptr); }
Json zipImportOptional(const std::optional<std::int64_t> &v) { return v ? Json(*v) : Json(nullptr); }

} // namespace

// One family of entries: an entry belongs to it when its name starts with the prefix and ends in
// ".json". The steps below fill this struct by position, so a member added or moved here shifts
// the values in their braces.
struct ZipImportService::Group {
    QString prefix;
    // Must throw when it did not store what it was given, because mergePending takes a normal
    // return as stored. After a failed call for a whole batch it is called again with the same
    // records, one by one.
    std::function<QCoro::Task<>(QList<Json>)> merge;
    // True leaves the record out without a log line. An exception thrown in here counts as a read
    // error of that entry and is logged.
    std::function<bool(const Json &)> skip; // may be empty; runs on a worker
    QString rowType;
    // Both texts are log prefixes: entryText for an entry that could not be read or merged,
    // flushText for rows that the sync facade did not take.
    QString entryText;
    QString flushText;
    // Records merged in one call: many for the services' row merges (one transaction each),
    // one where each record is created on its own.
    int batchSize = kZipImportMergeBatch;
    // Project records are matched by uuid only: the archive's local id is dropped.
    bool dropId = false;
};

// One record entry as read on a worker: the object and the row text for the sync facade.
struct ZipImportRecord {
    Json object;
    QString content;
    // Set when the group's skip matched. The object and the text are empty then, and the entry is
    // neither merged nor logged.
    bool skipped = false;
};

// Records read and not merged yet.
struct ZipImportPending {
    // The three lists run in parallel: index i means the same record in each. mergePending relies
    // on this to log the right entry name and to send the right row text.
    QList<Json> objects;
    QStringList names;
    QStringList contents;
    // The sum of content.size(), so it is measured in the UTF-16 units of the row text, not in the
    // bytes of the entry.
    std::int64_t bytes = 0;
};

// One import as it runs: the records stored so far, over every kind, and the failure of the
// disk or the database that stopped it (no later record could be stored either).
struct ZipImportRun {
    // Raised by mergePending for record kinds and once at the end of _importFiles for files. It
    // feeds the text shown when a run is stopped.
    std::int64_t stored = 0;
    // Once set, the loops over groups, entries and files end and importFromZip starts no further
    // kind. A store of files running in the background may set it while _importFiles is still
    // looping.
    std::optional<StorageFailure> stopped;
};

// Rows merged and not handed to the sync facade yet.
struct ZipImportBatch {
    QList<zorvkeep::BackupDataRow> rows;
    std::int64_t bytes = 0;
};

namespace {

ZipImportRecord zipImportReadRecord(ZipReader &archive, int index, const std::function<bool(const Json &)> &skip,
                                    bool dropId) {
    ZipImportRecord record;
    record.object = zipImportDecodeObject(zipImportReadCapped(archive, index, kZipImportRecordMaxBytes, "the record"));
    // Tested before the text is built, so a record that is left out costs no dump.
    if (skip && skip(record.object))
        return ZipImportRecord{Json(), QString(), true};
    // Has to happen before the dump below: the merge takes the object and the sync facade takes
    // the text, and neither may carry the archive's local id.
    if (dropId)
        record.object.erase("id");
    // The row text is made from the decoded object, not copied from the entry's bytes, so the sync
    // facade gets the same fields as the merge.
    record.content = QString::fromStdString(record.object.dump());
    return record;
}

// One entry as read in a run: the record, or the error that reading it gave.
struct ZipImportReadResult {
    ZipImportRecord record;
    // Empty means that the entry was read; mergeGroups tests nothing else to tell the two cases
    // apart.
    QString error;
};
// Entries read per trip to the worker at least; a group's merge batch when that is larger
// (fewer when they declare more than the batch bytes).
constexpr std::size_t kZipImportReadRun = 64;

std::vector<ZipImportReadResult> zipImportReadRecords(ZipReader &archive, const std::vector<int> &indices,
                                                      const std::function<bool(const Json &)> &skip, bool dropId) {
    // One slot per index, in the same order, also for entries that fail or are skipped.
    // mergeGroups takes one result off the front per matching name, so a dropped slot would pair
    // every later record with the wrong entry name.
    std::vector<ZipImportReadResult> results(indices.size());
    for (std::size_t k = 0; k < indices.size(); ++k) {
        try {
            results[k].record = zipImportReadRecord(archive, indices[k], skip, dropId);
        } catch (...) {
            results[k].error = zipImportErrorText(std::current_exception());
            // An exception may carry an empty message, and an empty error means success here.
            // Without the fallback such an entry would go on to the merge as an empty record.
            if (results[k].error.isEmpty())
                results[k].error = QStringLiteral("unknown error");
        }
    }
    return results;
}

} // namespace

ZipImportResult ZipImportResult::successResult(ZipDataStats stats) {
    ZipImportResult r;
    r.success = true;
    r.stats = stats;
    return r;
}

ZipImportResult ZipImportResult::failure(QString message) {
    ZipImportResult r;
    r.errorMessage = std::move(message);
    return r;
}

ZipImportService &ZipImportService::instance() {
    static ZipImportService service;
    return service;
}

QString ZipImportService::spaceId() const {
    return _spaceIdForTests.isEmpty() ? SpaceUtil::getCurrentSpaceId() : _spaceIdForTests;
}

QString ZipImportService::contentUuidOf(const QString &entryName) {
    // 14 is the length of "files/content/", so the caller must pass a name with that prefix, as
    // the scan does: "files/content/ab12.bin" gives "ab12". The result has to equal the uuid
    // inside the metadata entry, or the two are not paired.
    QString rest = entryName.mid(14);
    rest.remove(QStringLiteral(".bin"));
    return rest;
}

// The uuid becomes exactly one level of a path. "." and ".." would mean the asset folder itself or
// its parent, and a slash would add levels; the backslash is refused on every platform, since it
// separates folders on Windows. Control characters are refused too. "a..b" passes, ".." does not.
bool ZipImportService::isSafeFolderName(const QString &uuid) {
    if (uuid.isEmpty() || uuid == u'.' || uuid == QStringLiteral(".."))
        return false;
    for (const QChar c : uuid)
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

QString ZipImportService::storedFileName(const std::optional<QString> &name, const QString &uuid) {
    if (name) {
        // Keeps what follows the last separator of either style. For "a/b\c.txt" the indexes are 1
        // and 3, so cut is 3 and the base is "c.txt". Without a separator both are -1 and the
        // whole name stays. "dir/" leaves an empty base and falls through to the uuid name.
        const qsizetype cut = std::max(name->lastIndexOf(u'/'), name->lastIndexOf(u'\\'));
        const QString base = name->mid(cut + 1);
        if (!base.isEmpty() && base != u'.' && base != QStringLiteral(".."))
            return base;
    }
    return uuid + QStringLiteral(".bin");
}

// Gives nullopt when the file may be opened, otherwise the text for the user.
std::optional<QString> ZipImportService::_validateZipFile(const QString &path) {
    try {
        const QFileInfo info(path);
        // Tested before the size: QFileInfo gives size 0 for a missing file, which would otherwise
        // be reported as empty.
        if (!info.exists() || !info.isFile())
            return QStringLiteral("文件不存在");
        // A file of exactly kMaxArchiveBytes is still taken. The exporter's kTooLargeWarning
        // speaks of the same 100MB, so the limit and both texts have to change together.
        if (info.size() > kMaxArchiveBytes)
            return QStringLiteral("文件过大（最大100MB）");
        if (info.size() == 0)
            return QStringLiteral("文件为空");
        return std::nullopt;
    } catch (...) {
        return QStringLiteral("验证失败: ") + zipImportErrorText(std::current_exception());
    }
}

// Both a missing manifest and an unreadable one give nullopt. The second is logged, so the log is
// where the two can be told apart.
std::optional<ZipManifest> ZipImportService::_readManifest(ZipReader &archive) {
    const int index = archive.indexOf(QStringLiteral("manifest.json"));
    if (index < 0)
        return std::nullopt;
    try {
        return ZipManifest::fromJson(
            zipImportDecodeObject(zipImportReadCapped(archive, index, kZipImportManifestMaxBytes, "the manifest")));
    } catch (...) {
        zipImportLog(QStringLiteral("读取manifest失败: ") + zipImportErrorText(std::current_exception()));
        return std::nullopt;
    }
}

// Looks at the manifest without importing. The reader is created and destroyed inside the worker
// call, so the archive is not kept open afterwards; a file that cannot be opened gives nullopt
// like a bad manifest. The path is taken by value because the coroutine may resume after the
// caller's string is gone.
QCoro::Task<std::optional<ZipManifest>> ZipImportService::readManifest(QString filePath) {
    try {
        std::function<std::optional<ZipManifest>()> work = [this, filePath]() -> std::optional<ZipManifest> {
            ZipReader reader(filePath);
            return _readManifest(reader);
        };
        co_return co_await onWorker(work);
    } catch (...) {
        zipImportLog(QStringLiteral("读取manifest失败: ") + zipImportErrorText(std::current_exception()));
    }
    co_return std::nullopt;
}

namespace {

// The record entries an import of these kinds walks (every kind's groups, and the files by their
// metadata), counted on a worker from the entry names.
QCoro::Task<std::int64_t> zipImportRecordCount(std::shared_ptr<ZipReader> archive, ZipDataStats counts) {
    std::function<std::int64_t()> count = [archive, counts] {
        // Projects and tags are in from the start because importFromZip runs their steps whatever
        // the manifest counts. The conditions below mirror the switches of its kinds table and
        // have to change with it, or the remainder told to the user is off.
        QStringList prefixes{QStringLiteral("projects/"), QStringLiteral("tags/tag_")};
        if (counts.noteCount >= 1)
            prefixes << QStringLiteral("notes/note_");
        if (counts.taskCount >= 1)
            prefixes << QStringLiteral("tasks/");
        if (counts.docCount >= 1)
            prefixes << QStringLiteral("docs/");
        if (counts.linkCount >= 1)
            prefixes << QStringLiteral("links/");
        if (counts.fileCount >= 1)
            prefixes << QStringLiteral("files/meta/");
        std::int64_t n = 0;
        for (const QString &name : archive->names()) {
            if (!name.endsWith(QStringLiteral(".json")))
                continue;
            for (const QString &prefix : prefixes)
                if (name.startsWith(prefix)) {
                    ++n;
                    break;
                }
        }
        return n;
    };
    co_return co_await onWorker(count);
}

// "导入失败: 磁盘空间不足。已导入 266 条记录，其余 2734 条未导入。…"
QString zipImportStoppedText(const StorageFailure &failure, std::int64_t stored, std::int64_t records) {
    // The clamp keeps the remainder from going below zero. With 3000 entries and 266 stored it is
    // 2734.
    const std::int64_t rest = std::max<std::int64_t>(0, records - stored);
    return QStringLiteral("导入失败: %1。已导入 %2 条记录，其余 %3 条未导入。请先%4，再导入此文件即可补全，已导入的记录不会重复。")
        .arg(storageFailureReason(failure.kind))
        .arg(stored)
        .arg(rest)
        .arg(storageFailureAdvice(failure.kind));
}

} // namespace

QCoro::Task<ZipImportResult> ZipImportService::importFromZip(QString filePath, ZipImportConfig config) {
    QString failure;
    try {
        // An empty std::function would throw at its first call, which for isCancelled comes after
        // the archive is open. Tested here, the misuse ends before any file is touched, as a
        // failure result through the catch below.
        if (!config.onProgress || !config.isCancelled)
            throw std::invalid_argument("onProgress and isCancelled must be given");
        config.onProgress(0.0, QStringLiteral("正在读取ZIP文件..."));
        if (const std::optional<QString> invalid = _validateZipFile(filePath))
            co_return ZipImportResult::failure(*invalid);
        // The reader is shared, so the worker closures that capture it keep it alive by
        // themselves.
        std::function<std::shared_ptr<ZipReader>()> open = [filePath] { return std::make_shared<ZipReader>(filePath); };
        const std::shared_ptr<ZipReader> archive = co_await onWorker(open);
        config.onProgress(0.1, QStringLiteral("正在读取清单文件..."));
        std::function<std::optional<ZipManifest>()> readOne = [this, archive] { return _readManifest(*archive); };
        const std::optional<ZipManifest> manifest = co_await onWorker(readOne);
        if (!manifest)
            co_return ZipImportResult::failure(QStringLiteral("无法读取清单文件"));
        // The last check before the steps that store records; a refusal up to here leaves the
        // space as it was.
        if (!manifest->isVersionCompatible())
            co_return ZipImportResult::failure(QStringLiteral("不兼容的版本: ") + manifest->version);

        // "on" says whether the step runs, "counted" whether its numbers go into the sum for the
        // user. Projects and tags run every time and are not counted.
        struct Kind {
            bool on;
            bool counted;
            QString text;
            QCoro::Task<ZipDataStats> (ZipImportService::*step)(ZipReader &, const ZipImportConfig &, ZipImportRun &);
        };
        const ZipDataStats &counts = manifest->dataStats;
        // Steps run in this order, so a storage failure in one leaves the kinds after it
        // unimported. A kind whose manifest count is 0 is passed over, even if the archive has
        // entries with its prefix.
        const Kind kinds[] = {
            {counts.noteCount >= 1, true, QStringLiteral("正在导入笔记..."), &ZipImportService::_importNotes},
            {counts.taskCount >= 1, true, QStringLiteral("正在导入任务..."), &ZipImportService::_importTasks},
            {counts.docCount >= 1, true, QStringLiteral("正在导入文档..."), &ZipImportService::_importDocs},
            {counts.linkCount >= 1, true, QStringLiteral("正在导入链接..."), &ZipImportService::_importLinks},
            {counts.fileCount >= 1, true, QStringLiteral("正在导入文件..."), &ZipImportService::_importFiles},
            {true, false, QStringLiteral("正在导入项目..."), &ZipImportService::_importProjects},
            {true, false, QStringLiteral("正在导入标签..."), &ZipImportService::_importTags},
        };
        // At least 2, as projects and tags are on in every import, so the division for the
        // progress below cannot be by zero.
        int total = 0;
        for (const Kind &kind : kinds)
            total += kind.on ? 1 : 0;
        int k = 0;
        ZipDataStats sum;
        ZipImportRun run;
        for (const Kind &kind : kinds) {
            if (!kind.on)
                continue;
            // A step that is cancelled midway merges what it had read and returns normally; this
            // check before the next kind then turns the cancel into the result. Records stored
            // until then stay in the space.
            if (config.isCancelled())
                co_return ZipImportResult::failure(QStringLiteral("导入已取消"));
            // Opening and the manifest used up the first tenth; the steps share the rest evenly.
            // With notes and tasks present total is 4, and the steps start at 0.1, 0.325, 0.55 and
            // 0.775. Without the cast k / total would be an integer division and stay 0.
            config.onProgress(double(k) / total * 0.9 + 0.1, kind.text);
            // The step holds the archive, the config and the run by reference. They live in this
            // coroutine's frame, and the step is awaited before the loop moves on.
            auto running = (this->*kind.step)(*archive, config, run);
            const ZipDataStats stats = co_await running;
            if (kind.counted)
                sum = sum + stats;
            ++k;
            if (run.stopped)
                break;
        }
        if (run.stopped) {
            // The entries are counted on this path alone, since the message is what needs the
            // number.
            const std::int64_t records = co_await zipImportRecordCount(archive, counts);
            ZipImportResult stopped = ZipImportResult::failure(zipImportStoppedText(*run.stopped, run.stored, records));
            stopped.stats = sum; // what the space holds now
            co_return stopped;
        }
        config.onProgress(1.0, QStringLiteral("导入完成"));
        co_return ZipImportResult::successResult(sum);
    } catch (...) {
        failure = QStringLiteral("导入失败: ") + zipImportErrorText(std::current_exception());
    }
    co_return ZipImportResult::failure(failure);
}

// Rows go to the facade in batches; false (no sync back end) empties the batch
// too, a failure keeps the rows for the next try.
QCoro::Task<bool> zipImportFlush(QString spaceId, ZipImportBatch *batch, QString failText) {
    try {
        // A copy is sent, so that a throw leaves batch->rows untouched for the next try. The
        // caller's batch must outlive the call.
        QList<zorvkeep::BackupDataRow> rows = batch->rows;
        co_await ZorvkeepServiceImpl::getInstance(spaceId).addBackupDataList(rows, false);
        batch->rows.clear();
        batch->bytes = 0;
        co_return true;
    } catch (...) {
        zipImportLog(failText + zipImportErrorText(std::current_exception()));
    }
    co_return false;
}

// Hands the batch on when it holds enough rows or enough text.
QCoro::Task<> zipImportAddRow(QString spaceId, ZipImportBatch *batch, zorvkeep::BackupDataRow row, QString failText) {
    // Measured before the row is moved into the list, after which its content is gone.
    batch->bytes += row.content ? row.content->size() : 0;
    batch->rows.append(std::move(row));
    // After a failed flush the rows are still there, so the limit stays exceeded and the next row
    // tries again: if 500 rows fail, the 501st row sends all 501. The failure is logged in
    // zipImportFlush and does not reach the caller.
    if (batch->rows.size() >= kZipImportBatchLimit || batch->bytes >= kZipImportBatchBytes)
        co_await zipImportFlush(spaceId, batch, failText);
}

// Merges records read from the archive, a batch at a time. A batch the service refuses is
// merged again record by record, so one bad record costs only itself (logged with its entry).
// A record that fails because the disk or the database fails stops the run: the records
// before it stay stored, and it and the rest are left for an import after the fault is gone.
QCoro::Task<std::int64_t> ZipImportService::mergePending(const Group &group, ZipImportPending pending,
                                                          ZipImportBatch *batch, ZipImportRun *run) {
    const QString id = spaceId();
    QList<qsizetype> merged;
    bool whole = false;
    // A single record goes straight to the loop below, since trying it as a batch first would be
    // the same call twice.
    if (pending.objects.size() > 1) {
        // The objects are copied into this call, not moved, because the loop needs them again if
        // the batch is refused. The error is dropped here: the record by record pass meets it
        // again and logs it with the entry name. Of three records with a bad second one, that pass
        // stores 0 and 2, logs 1, and 2 is returned.
        try {
            co_await group.merge(pending.objects);
            whole = true;
        } catch (...) {
        }
    }
    for (qsizetype i = 0; i < pending.objects.size(); ++i) {
        // When the whole batch went in, the loop merges nothing and just marks every index as
        // stored.
        if (!whole) {
            try {
                QList<Json> one;
                one.append(std::move(pending.objects[i]));
                co_await group.merge(std::move(one));
            } catch (...) {
                const std::exception_ptr error = std::current_exception();
                zipImportLog(group.entryText + pending.names[i] + QStringLiteral(" - ") + zipImportErrorText(error));
                // A storage failure leaves the loop before the index is noted, so this record does
                // not count as stored; any other error costs this record and the loop goes on.
                if (std::optional<StorageFailure> failure = storageFailureOf(error)) {
                    run->stopped = std::move(failure);
                    break;
                }
                continue;
            }
        }
        merged.append(i);
    }
    // The objects are no longer needed and are freed before the hand-over of the rows, which may
    // wait for the sync facade.
    pending.objects.clear();
    run->stored += merged.size();
    // Goes over the stored indexes, so a refused record sends no row. It also runs after a stop:
    // what was stored before the failure still reaches the sync facade.
    for (qsizetype i : merged) {
        zorvkeep::BackupDataRow row;
        row.type = group.rowType;
        row.content = std::move(pending.contents[i]);
        co_await zipImportAddRow(id, batch, std::move(row), group.flushText);
    }
    co_return std::int64_t(merged.size());
}

QCoro::Task<std::int64_t> ZipImportService::mergeGroups(ZipReader &archive, const ZipImportConfig &config,
                                                        ZipImportRun &run, QList<Group> groups, QString stepText,
                                                        QString finalFlushText) {
    const QString id = spaceId();
    std::int64_t count = 0;
    // One batch per group. The list is sized here and not resized later, because mergePending
    // works on an element through a pointer across its awaits.
    QList<ZipImportBatch> batches(groups.size());
    QList<std::int64_t> mergedPerGroup(groups.size(), 0);
    // A run being read ahead; it is always awaited before the archive is read again or left.
    std::optional<QCoro::Task<std::vector<ZipImportReadResult>>> reading;
    try {
        const QStringList names = archive.names();
        bool cancelled = false;
        for (qsizetype g = 0; g < groups.size() && !run.stopped; ++g) {
            const Group &group = groups[g];
            ZipImportPending pending;
            std::vector<int> taken;
            // Collects the entries of the group with the same test as the main loop below. The two
            // must stay alike: the loop takes one result per matching name, and with a name
            // missing here it would take from an empty queue.
            for (int i = 0; i < names.size(); ++i)
                if (names[i].startsWith(group.prefix) && names[i].endsWith(QStringLiteral(".json")))
                    taken.push_back(i);
            std::size_t nextRead = 0;
            std::deque<ZipImportReadResult> ahead;
            // Inflating, decoding and the row text are worker work (an entry may be large), a run
            // of entries per trip (one trip per entry cost more than the work). The next run, up
            // to a merge batch, is read while the records before it are merged.
            ZipReader *reader = &archive;
            // Notes have a merge batch of 1000 and are read 1000 at a time; groups that merge one
            // record at a time still read 64 per trip.
            const std::size_t runLength = std::max(kZipImportReadRun, std::size_t(group.batchSize));
            const auto startRead = [&]() -> std::optional<QCoro::Task<std::vector<ZipImportReadResult>>> {
                std::vector<int> chunk;
                std::int64_t chunkBytes = 0;
                // The first entry is taken whatever its size, so a very large one cannot block the
                // walk; it then goes alone. With entries of 3 MiB the sums before each pick are 0,
                // 3 and 6 MiB, and at 9 the chunk closes with three entries.
                while (nextRead < taken.size() && chunk.size() < runLength &&
                       (chunk.empty() || chunkBytes < kZipImportBatchBytes)) {
                    // A negative declared size counts as 0, so it cannot lower the sum and let the
                    // chunk grow.
                    chunkBytes += std::max<std::int64_t>(0, archive.declaredSize(taken[nextRead]));
                    chunk.push_back(taken[nextRead++]);
                }
                if (chunk.empty())
                    return std::nullopt;
                // The closure owns copies of the indexes and of the skip function, since it runs
                // after startRead has returned. The reader is a bare pointer, which holds because
                // each read is awaited before this coroutine ends.
                std::function<std::vector<ZipImportReadResult>()> read = [reader, chunk, skip = group.skip,
                                                                           dropId = group.dropId] {
                    return zipImportReadRecords(*reader, chunk, skip, dropId);
                };
                return onWorker(read);
            };
            reading = startRead();
            for (int i = 0; i < names.size() && !cancelled && !run.stopped; ++i) {
                // Asked at every name. Leaving the loop here does not drop the records already
                // pending; they are merged below.
                if (config.isCancelled()) {
                    cancelled = true;
                    break;
                }
                const QString &name = names[i];
                if (!name.startsWith(group.prefix) || !name.endsWith(QStringLiteral(".json")))
                    continue;
                if (ahead.empty() && reading) {
                    // Moved out and reset before the await: should the await throw, "reading" is
                    // already empty and the clean-up at the end does not await a task that was
                    // moved from.
                    QCoro::Task<std::vector<ZipImportReadResult>> current = std::move(*reading);
                    reading.reset();
                    std::vector<ZipImportReadResult> results = co_await current;
                    // Started before the results are merged, so reading and merging overlap. It
                    // comes after the await above, which keeps the archive to one reading worker
                    // at a time.
                    reading = startRead();
                    for (ZipImportReadResult &result : results)
                        ahead.push_back(std::move(result));
                }
                ZipImportReadResult result = std::move(ahead.front());
                ahead.pop_front();
                if (!result.error.isEmpty()) {
                    zipImportLog(group.entryText + name + QStringLiteral(" - ") + result.error);
                } else {
                    ZipImportRecord &record = result.record;
                    if (record.skipped)
                        continue;
                    pending.bytes += record.content.size();
                    pending.objects.append(std::move(record.object));
                    pending.contents.append(std::move(record.content));
                    pending.names.append(name);
                }
                if (pending.objects.size() >= group.batchSize || pending.bytes >= kZipImportBatchBytes) {
                    const std::int64_t merged = co_await mergePending(group, std::move(pending), &batches[g], &run);
                    count += merged;
                    mergedPerGroup[g] += merged;
                    // Moving the struct hands its lists over but leaves the old sum in "bytes", so
                    // without a fresh one the size limit would be met too early from then on.
                    pending = ZipImportPending();
                }
            }
            // Reached with a read in flight when the loop ended early, by a cancel or a stop. It
            // has to finish before the next group starts to read the same archive; its results are
            // dropped.
            if (reading) {
                QCoro::Task<std::vector<ZipImportReadResult>> unused = std::move(*reading);
                reading.reset();
                co_await unused;
            }
            // What was read is merged, also when the import was cancelled meanwhile.
            if (!pending.objects.isEmpty() && !run.stopped) {
                const std::int64_t merged = co_await mergePending(group, std::move(pending), &batches[g], &run);
                count += merged;
                mergedPerGroup[g] += merged;
            }
        }
    } catch (...) {
        // The step does not throw: an unexpected error is logged, and the records merged until
        // then are still counted, flushed and returned.
        zipImportLog(stepText + zipImportErrorText(std::current_exception()));
    }
    // An exception may have left a read running. It uses the caller's archive through a pointer
    // and so must end before this returns, and co_await is not allowed inside a catch handler,
    // hence the wait out here.
    if (reading) {
        QCoro::Task<std::vector<ZipImportReadResult>> unused = std::move(*reading);
        reading.reset();
        try {
            co_await unused;
        } catch (...) {
        }
    }
    // Sends the rows that stayed under the limits, also after a cancel or a stop, since their
    // records are stored.
    for (auto &batch : batches)
        if (!batch.rows.isEmpty())
            co_await zipImportFlush(id, &batch, finalFlushText);
    // The services' merges raise no event: one update per kind that took records, without
    // rows (the merged versions are in the store, not in the archive), so that the open
    // lists read them again instead of showing the space as it was before the import.
    for (qsizetype g = 0; g < groups.size(); ++g)
        if (mergedPerGroup[g] > 0)
            if (const std::optional<ZorvkeepDataType> kind = zorvkeep::dataTypeFromWireName(groups[g].rowType))
                fireAndForget(DataChangeNotifier::getInstance(id).notifyUpdate(*kind, QList<Json>()));
    // The sum over all groups of the step, not over its main kind: 2 tasks with 5 nodes give 7.
    co_return count;
}

QCoro::Task<ZipDataStats> ZipImportService::_importNotes(ZipReader &archive, const ZipImportConfig &config,
                                                      ZipImportRun &run) {
    const QString id = spaceId();
    // The merge lambda is a coroutine, and its captures stay in the closure object, not in the
    // coroutine's frame. The closure lives in the group list, which outlasts every awaited call;
    // one created as a temporary would leave a dangling id after the first suspension.
    QList<Group> groups{{QStringLiteral("notes/note_"),
                         [id](QList<Json> rows) -> QCoro::Task<> { co_await NoteServiceImpl::getInstance(id).mergeRows(std::move(rows)); },
                         {}, QStringLiteral("note"), QStringLiteral("导入笔记失败: "),
                         QStringLiteral("同步笔记到zorvkeep失败: "), kZipImportNoteMergeBatch}};
    const std::int64_t n = co_await mergeGroups(archive, config, run, groups, QStringLiteral("导入笔记失败: "),
                                                QStringLiteral("同步笔记到zorvkeep失败: "));
    // ZipDataStats takes its counts by position: notes, tasks, docs, links, files. The steps below
    // put zeros before their own number.
    co_return ZipDataStats(n);
}

namespace {

template <class Record>
bool zipImportIsDeleted(const Json &row) {
    // Reads the whole record type instead of a single key, so the flag is understood as the
    // service's own type does. If fromJson throws, the entry is logged as unreadable instead of
    // being skipped in silence.
    return Record::fromJson(row).deleted;
}

} // namespace

QCoro::Task<ZipDataStats> ZipImportService::_importTasks(ZipReader &archive, const ZipImportConfig &config,
                                                      ZipImportRun &run) {
    const QString id = spaceId();
    // Makes one merge per data type. The id and type are captured by value, because the lambda
    // returned here outlives this call.
    auto merge = [id](ZorvkeepDataType type) {
        return [id, type](QList<Json> rows) -> QCoro::Task<> { co_await TaskServiceImpl::getInstance(id).mergeRows(type, std::move(rows)); };
    };
    auto group = [&](const char *prefix, ZorvkeepDataType type, std::function<bool(const Json &)> skip,
                     const QString &entryText, const QString &flushText) {
        return Group{QString::fromLatin1(prefix), merge(type), std::move(skip), wireName(type), entryText, flushText};
    };
    // Groups are merged in list order: tasks, then their nodes, then what hangs on the nodes.
    // Tasks and node notes have no skip and are merged even when marked deleted; the other five
    // kinds leave deleted records out. The prefixes do not overlap, so an entry belongs to one
    // group.
    QList<Group> groups{
        group("tasks/tasks/task_", ZorvkeepDataType::task, {}, QStringLiteral("导入任务失败: "),
              QStringLiteral("同步任务到zorvkeep失败: ")),
        group("tasks/nodes/node_", ZorvkeepDataType::taskNode, zipImportIsDeleted<ZorvTaskNode>,
              QStringLiteral("导入任务节点失败: "), QStringLiteral("同步任务节点到zorvkeep失败: ")),
        group("tasks/notes/note_", ZorvkeepDataType::taskNodeNote, {}, QStringLiteral("导入任务节点笔记失败: "),
              QStringLiteral("同步任务节点笔记到zorvkeep失败: ")),
        group("tasks/files/file_", ZorvkeepDataType::taskNodeFile, zipImportIsDeleted<ZorvTaskNodeFile>,
              QStringLiteral("导入任务节点文件失败: "), QStringLiteral("同步任务节点文件到zorvkeep失败: ")),
        group("tasks/issues/issue_", ZorvkeepDataType::taskNodeIssue, zipImportIsDeleted<ZorvTaskNodeIssue>,
              QStringLiteral("导入任务节点问题失败: "), QStringLiteral("同步任务节点问题到zorvkeep失败: ")),
        group("tasks/links/link_", ZorvkeepDataType::taskNodeLink, zipImportIsDeleted<ZorvTaskNodeLink>,
              QStringLiteral("导入任务节点链接失败: "), QStringLiteral("同步任务节点链接到zorvkeep失败: ")),
        group("tasks/records/record_", ZorvkeepDataType::taskNodeRecord, zipImportIsDeleted<ZorvTaskNodeRecord>,
              QStringLiteral("导入任务节点记录失败: "), QStringLiteral("同步任务节点记录到zorvkeep失败: ")),
    };
    const std::int64_t n = co_await mergeGroups(archive, config, run, groups, QStringLiteral("导入任务失败: "),
                                                QStringLiteral("同步任务数据到zorvkeep失败: "));
    co_return ZipDataStats(0, n);
}

QCoro::Task<ZipDataStats> ZipImportService::_importDocs(ZipReader &archive, const ZipImportConfig &config,
                                                      ZipImportRun &run) {
    const QString id = spaceId();
    auto group = [id](const char *prefix, ZorvkeepDataType type, const QString &entryText, const QString &flushText) {
        return Group{QString::fromLatin1(prefix),
                     [id, type](QList<Json> rows) -> QCoro::Task<> { co_await DocServiceImpl::getInstance(id).mergeRows(type, std::move(rows)); },
                     {}, wireName(type), entryText, flushText};
    };
    // Repositories first, then groups, nodes and contents, so that what holds a record is merged
    // before the record. No kind has a skip, so deleted records go to the service as well.
    QList<Group> groups{
        group("docs/repo/repo_", ZorvkeepDataType::docRepository, QStringLiteral("导入文档仓库失败: "),
              QStringLiteral("同步文档仓库到zorvkeep失败: ")),
        group("docs/group/group_", ZorvkeepDataType::docGroup, QStringLiteral("导入文档组失败: "),
              QStringLiteral("同步文档组到zorvkeep失败: ")),
        group("docs/node/node_", ZorvkeepDataType::docNode, QStringLiteral("导入文档节点失败: "),
              QStringLiteral("同步文档节点到zorvkeep失败: ")),
        group("docs/content/content_", ZorvkeepDataType::docNodeContent, QStringLiteral("导入文档内容失败: "),
              QStringLiteral("同步文档内容到zorvkeep失败: ")),
    };
    const std::int64_t n = co_await mergeGroups(archive, config, run, groups, QStringLiteral("导入文档失败: "),
                                                QStringLiteral("同步文档数据到zorvkeep失败: "));
    co_return ZipDataStats(0, 0, n);
}

QCoro::Task<ZipDataStats> ZipImportService::_importLinks(ZipReader &archive, const ZipImportConfig &config,
                                                      ZipImportRun &run) {
    const QString id = spaceId();
    auto group = [id](const char *prefix, ZorvkeepDataType type, const QString &entryText, const QString &flushText) {
        return Group{QString::fromLatin1(prefix),
                     [id, type](QList<Json> rows) -> QCoro::Task<> { co_await ZorvLinkServiceImpl::getInstance(id).mergeRows(type, std::move(rows)); },
                     {}, wireName(type), entryText, flushText};
    };
    // Sets come before the links. Both go through the same service, told apart by the type
    // captured in each group's merge.
    QList<Group> groups{
        group("links/sets/linkset_", ZorvkeepDataType::linkSet, QStringLiteral("导入链接集合失败: "),
              QStringLiteral("同步链接集合到zorvkeep失败: ")),
        group("links/items/link_", ZorvkeepDataType::link, QStringLiteral("导入链接失败: "),
              QStringLiteral("同步链接到zorvkeep失败: ")),
    };
    const std::int64_t n = co_await mergeGroups(archive, config, run, groups, QStringLiteral("导入链接失败: "),
                                                QStringLiteral("同步链接数据到zorvkeep失败: "));
    co_return ZipDataStats(0, 0, 0, n);
}

QCoro::Task<ZipDataStats> ZipImportService::_importProjects(ZipReader &archive, const ZipImportConfig &config,
                                                      ZipImportRun &run) {
    const QString id = spaceId();
    auto project = [](const char *prefix, std::function<QCoro::Task<>(QList<Json>)> merge, const char *rowType,
                      const QString &entryText, const QString &flushText, int batchSize) {
        Group group{QString::fromLatin1(prefix), std::move(merge), {}, QString::fromLatin1(rowType), entryText,
                    flushText, batchSize};
        // Set after the braces, because dropId is the last member and the lambda's parameters stop
        // at the batch size. It applies to all five project groups.
        group.dropId = true;
        return group;
    };
    QList<Group> groups{
        project("projects/projects/project_",
                [id](QList<Json> rows) -> QCoro::Task<> { co_await ProjectServiceImpl::getInstance(id).mergeRows(std::move(rows)); },
                "project", QStringLiteral("导入项目失败: "), QStringLiteral("同步项目到zorvkeep失败: "), kZipImportMergeBatch),
        project("projects/modules/module_",
                [id](QList<Json> rows) -> QCoro::Task<> {
                    // Taking the first row is enough because this group's batch size is 1, as it
                    // is for skills, issues and permissions below. A larger batch would lose every
                    // record after the first, and without an error, since the merge would return
                    // normally.
                    co_await ProjectServiceImpl::getInstance(id).createModule(ZorvProjectModule::fromJson(rows.first()));
                },
                "projectModule", QStringLiteral("导入项目模块失败: "), QStringLiteral("同步项目模块到zorvkeep失败: "), 1),
        project("projects/skills/skill_",
                [id](QList<Json> rows) -> QCoro::Task<> {
                    co_await ProjectServiceImpl::getInstance(id).createSkill(ZorvProjectSkill::fromJson(rows.first()));
                },
                "projectSkill", QStringLiteral("导入项目技能失败: "), QStringLiteral("同步项目技能到zorvkeep失败: "), 1),
        project("projects/issues/project_issue_",
                [id](QList<Json> rows) -> QCoro::Task<> {
                    co_await ProjectServiceImpl::getInstance(id).createIssue(ZorvProjectIssue::fromJson(rows.first()));
                },
                "projectIssue", QStringLiteral("导入项目工单失败: "), QStringLiteral("同步项目工单到zorvkeep失败: "), 1),
        project("projects/permissions/permission_",
                [id](QList<Json> rows) -> QCoro::Task<> {
                    co_await ProjectServiceImpl::getInstance(id).updatePermission(ZorvProjectPermission::fromJson(rows.first()));
                },
                "projectPermission", QStringLiteral("导入项目权限失败: "), QStringLiteral("同步项目权限到zorvkeep失败: "), 1),
    };
    co_await mergeGroups(archive, config, run, groups, QStringLiteral("导入项目失败: "),
                         QStringLiteral("同步项目数据到zorvkeep失败: "));
    // Gives no numbers, so the sum for the user leaves projects out. Their records are still in
    // run.stored through mergePending, matching zipImportRecordCount, which counts their entries
    // too.
    co_return ZipDataStats();
}

QCoro::Task<ZipDataStats> ZipImportService::_importTags(ZipReader &archive, const ZipImportConfig &config,
                                                      ZipImportRun &run) {
    const QString id = spaceId();
    QList<Group> groups{{QStringLiteral("tags/tag_"),
                         [id](QList<Json> rows) -> QCoro::Task<> { co_await TagServiceImpl::getInstance(id).mergeRows(std::move(rows)); },
                         {}, QStringLiteral("tag"), QStringLiteral("导入标签失败: "),
                         QStringLiteral("同步标签到zorvkeep失败: ")}};
    co_await mergeGroups(archive, config, run, groups, QStringLiteral("导入标签失败: "),
                         QStringLiteral("同步标签到zorvkeep失败: "));
    co_return ZipDataStats();
}

namespace {

// Where the file entries of an archive are: the metadata entry of each uuid (the last one
// found; uuids in the order first found) and the content entry of each uuid.
struct ZipImportFileScan {
    // Holds each uuid once, even with several metadata entries for it. _importFiles depends on
    // that: a uuid is written and looked up one time.
    QStringList order;
    QHash<QString, int> metas;
    // Keyed by the uuid in the entry name, while metas is keyed by the uuid inside the JSON; a
    // file is imported when both give the same text.
    QHash<QString, int> contents;
    // Ready log lines, carried back from the worker and logged by the caller.
    QStringList failures;
};

// Reads every metadata entry once to learn its uuid; nothing of it is kept, so many or large
// entries cost no memory. Runs on a worker.
ZipImportFileScan zipImportScanFiles(ZipReader &archive) {
    ZipImportFileScan scan;
    const QStringList names = archive.names();
    for (int i = 0; i < names.size(); ++i) {
        const QString &name = names[i];
        if (name.startsWith(QStringLiteral("files/meta/")) && name.endsWith(QStringLiteral(".json"))) {
            try {
                const Json meta = zipImportDecodeObject(zipImportReadCapped(archive, i, kZipImportRecordMaxBytes, "the record"));
                const auto uuid = meta.find("uuid");
                // Metadata without a text uuid cannot be paired with content and is passed over
                // without a log line.
                if (uuid == meta.end() || !uuid->is_string())
                    continue;
                const QString key = QString::fromStdString(uuid->get<std::string>());
                // With entries 3 and 9 for the same uuid, the uuid is listed once, at the place of
                // the first, and the insert below leaves it pointing at 9.
                if (!scan.metas.contains(key))
                    scan.order.append(key);
                scan.metas.insert(key, i);
            } catch (...) {
                scan.failures.append(QStringLiteral("读取文件元数据失败: ") + name + QStringLiteral(" - ") +
                                     zipImportErrorText(std::current_exception()));
            }
        } else if (name.startsWith(QStringLiteral("files/content/")) && name.endsWith(QStringLiteral(".bin"))) {
            scan.contents.insert(ZipImportService::contentUuidOf(name), i);
        }
    }
    return scan;
}

// One file written into its uuid's folder under the asset folder.
struct ZipImportWrittenFile {
    Json meta;
    QString fileName;
    QString target;
    ZipReader::Written written;
};

// Reads the file's metadata, checks where its bytes go and streams them there. Runs on a worker.
ZipImportWrittenFile zipImportWriteFile(ZipReader &archive, int metaIndex, int contentIndex, const QString &uuid,
                                        const QString &assets, const QString &assetsRoot) {
    ZipImportWrittenFile file;
    // Read a second time here, as the scan kept just the index of the entry.
    file.meta = zipImportDecodeObject(zipImportReadCapped(archive, metaIndex, kZipImportRecordMaxBytes, "the record"));
    // Must come before the folder is made, because the uuid is put into the path as it stands.
    if (!ZipImportService::isSafeFolderName(uuid))
        throw std::runtime_error("the uuid cannot name a folder");
    file.fileName = ZipImportService::storedFileName(zipImportText(file.meta, "name"), uuid);
    if (file.fileName.contains(QChar(0)))
        throw std::runtime_error("the file name holds NUL");
    const QString folder = assets + u'/' + uuid;
    // mkpath also succeeds when the folder exists, so importing the same archive again works.
    if (!QDir().mkpath(folder))
        throw std::runtime_error("cannot create the file's folder");
    // The folder must resolve inside the asset folder (a link there could lead anywhere).
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist, and with an empty root the test
    // would shrink to "starts with a slash", which absolute paths meet. The added slash matters
    // too: for the root "/d/assets" a folder "/d/assets-old/x" is refused.
    if (assetsRoot.isEmpty() || !canonicalFolder.startsWith(assetsRoot + u'/'))
        throw std::runtime_error("the file's folder lies outside the asset folder");
    file.target = canonicalFolder + u'/' + file.fileName;
    // Compares the parent of the final path with the folder, so the file must lie directly in it,
    // whatever storedFileName returned.
    if (QFileInfo(file.target).absolutePath() != canonicalFolder)
        throw std::runtime_error("the file name leaves its folder");
    // Synced with the other files of its batch, before their records are stored.
    file.written = archive.extractTo(contentIndex, file.target, false);
    return file;
}

// A file written to disk whose record waits to be stored.
struct ZipImportStagedFile {
    ZorvFileInfo record;
    // True when the space had no record of this uuid; it chooses between creating and updating
    // when the record is stored.
    bool create = false;
};
// Records are stored this many files at a time, in one transaction (each commit waits for the disk).
constexpr qsizetype kZipImportFileBatch = 100;

// The backup row of an imported file: its record's fields, in this order.
zorvkeep::BackupDataRow zipImportFileRow(const ZorvFileInfo &record) {
    // Leaves out the record's id and userId, which belong to the local store. "deleted" is a fixed
    // false, as it is on the record that _importFiles builds.
    Json content = Json::object();
    content["uuid"] = record.uuid.toStdString();
    content["name"] = zipImportOptional(record.name);
    content["path"] = zipImportOptional(record.path);
    content["size"] = zipImportOptional(record.size);
    content["mimeType"] = zipImportOptional(record.mimeType);
    content["hash"] = zipImportOptional(record.hash);
    content["storageType"] = zipImportOptional(record.storageType);
    content["usage"] = zipImportOptional(record.usage);
    content["associationId"] = zipImportOptional(record.associationId);
    content["url"] = zipImportOptional(record.url);
    content["createdOn"] = zipImportOptional(record.createdOn);
    content["createdBy"] = zipImportOptional(record.createdBy);
    content["modifiedOn"] = zipImportOptional(record.modifiedOn);
    content["modifiedBy"] = zipImportOptional(record.modifiedBy);
    content["deleted"] = false;
    zorvkeep::BackupDataRow row;
    row.type = QStringLiteral("file");
    row.content = QString::fromStdString(content.dump());
    return row;
}

// The failure of the disk behind a file that could not be written or recorded.
std::optional<StorageFailure> zipImportWriteFailure(std::exception_ptr error) {
    // A failure from the database is recognised directly. One from writing the file arrives as a
    // ZipError, so its system error number is looked at next. An error that fits neither, such as
    // a damaged entry, gives nullopt and costs its own file without stopping the run.
    if (std::optional<StorageFailure> failure = storageFailureOf(error))
        return failure;
    try {
        std::rethrow_exception(error);
    } catch (const ZipError &e) {
        if (const std::optional<StorageFailureKind> kind = storageFailureKindOfErrno(e.systemError()))
            return StorageFailure{*kind, QString::fromUtf8(e.what())};
    } catch (...) {
    }
    return std::nullopt;
}

// Syncs the staged files to disk side by side (one sync per file cost more than writing them),
// then stores their records together; when that fails, file by file, so that a bad record
// costs only its own file. Each stored file's row goes to the batch; the count stored.
QCoro::Task<std::int64_t> zipImportStoreFiles(QString spaceId, QList<ZipImportStagedFile> staged,
                                              ZipImportBatch *batch, ZipImportRun *run) {
    // In the order of the staged files, since the errors that come back are matched to them by
    // index.
    QStringList paths;
    for (const ZipImportStagedFile &file : staged)
        paths.append(file.record.path.value_or(QString()));
    std::function<QStringList()> sync = [paths] { return ZipReader::syncFiles(paths); };
    const QStringList syncErrors = co_await onWorker(sync);
    QList<ZipImportStagedFile> synced;
    for (qsizetype k = 0; k < staged.size(); ++k) {
        // An empty text means that the file is on disk. A file whose sync failed gets no record,
        // so the space does not list a file whose bytes may be missing after a power cut.
        if (syncErrors.value(k).isEmpty())
            synced.append(std::move(staged[k]));
        else
            zipImportLog(QStringLiteral("导入文件失败: ") + staged[k].record.uuid + QStringLiteral(" - ") + syncErrors.value(k));
    }
    staged = std::move(synced);
    ZorvFileServiceImpl &files = ZorvFileServiceImpl::getInstance(spaceId);
    // Filled with copies: the staged list is still needed for the rows, and for the file by file
    // pass if the joint call fails.
    QList<ZorvFileInfo> created, updated;
    for (const ZipImportStagedFile &file : staged)
        (file.create ? created : updated).append(file.record);
    bool whole = false;
    try {
        co_await files.createAndUpdateFiles(std::move(created), std::move(updated));
        whole = true;
    } catch (...) {
    }
    std::int64_t count = 0;
    for (const ZipImportStagedFile &file : staged) {
        try {
            // After a successful joint call the loop just makes the rows and counts; otherwise
            // each file is stored by itself first.
            if (!whole) {
                if (file.create)
                    co_await files.createFile(file.record);
                else
                    co_await files.updateFileNotSend(file.record);
            }
            // Built after the record is stored, so a file whose record was refused sends no row. A
            // failed hand-over to the sync facade is logged by the flush and does not lower the
            // count.
            zorvkeep::BackupDataRow row = zipImportFileRow(file.record);
            co_await zipImportAddRow(spaceId, batch, std::move(row), QStringLiteral("同步文件到zorvkeep失败: "));
            ++count;
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            zipImportLog(QStringLiteral("导入文件失败: ") + file.record.uuid + QStringLiteral(" - ") + zipImportErrorText(error));
            if (std::optional<StorageFailure> failure = storageFailureOf(error)) {
                run->stopped = std::move(failure);
                break;
            }
        }
    }
    co_return count;
}

} // namespace

QCoro::Task<ZipDataStats> ZipImportService::_importFiles(ZipReader &archive, const ZipImportConfig &,
                                                      ZipImportRun &run) {
    const QString id = spaceId();
    std::int64_t count = 0;
    // A background store works on this batch and on the run through pointers while the loop below
    // goes on. That holds because one store runs at a time and the last is awaited before the
    // final flush.
    ZipImportBatch batch;
    // A file being written; always awaited before the archive is left.
    std::optional<QCoro::Task<ZipImportWrittenFile>> writing;
    // A batch of written files being synced and recorded; always awaited before the batch is left.
    std::optional<QCoro::Task<std::int64_t>> storing;
    try {
        ZipReader *reader = &archive;
        std::function<ZipImportFileScan()> scanAll = [reader] { return zipImportScanFiles(*reader); };
        const ZipImportFileScan scan = co_await onWorker(scanAll);
        for (const QString &line : scan.failures)
            zipImportLog(line);
        const SpaceAssetFolders folders = co_await SpaceAssetFolders::of(id);
        const QString assets = folders.assets;
        // The folder is made first because canonicalFilePath gives an empty text for a missing
        // one. The result has its links resolved, like the folder that zipImportWriteFile compares
        // with it.
        std::function<QString()> prepare = [assets] {
            QDir().mkpath(assets);
            return QFileInfo(assets).canonicalFilePath();
        };
        const QString assetsRoot = co_await onWorker(prepare);
        ZorvFileServiceImpl &files = ZorvFileServiceImpl::getInstance(id);
        QList<ZipImportStagedFile> staged;
        // The next file's bytes are written on a worker while this one's record is looked up and
        // staged; one write at a time, in the order of the uuids.
        qsizetype nextWrite = 0;
        // Passes over the uuids without content, exactly as the main loop does, so "writing"
        // belongs to the uuid the loop reaches next. For a, b, c with no content for b, it starts
        // c while a is handled; the loop then logs b and takes c.
        const auto startWrite = [&] {
            while (nextWrite < scan.order.size() && !scan.contents.contains(scan.order[nextWrite]))
                ++nextWrite;
            // Leaves "writing" empty. The loop does not look at it again, since no uuid with
            // content is left.
            if (nextWrite >= scan.order.size())
                return;
            const QString uuid = scan.order[nextWrite++];
            const int metaIndex = scan.metas.value(uuid);
            const int contentIndex = scan.contents.value(uuid);
            std::function<ZipImportWrittenFile()> write = [reader, metaIndex, contentIndex, uuid, assets, assetsRoot] {
                return zipImportWriteFile(*reader, metaIndex, contentIndex, uuid, assets, assetsRoot);
            };
            writing = onWorker(write);
        };
        startWrite();
        for (const QString &uuid : scan.order) {
            if (!scan.contents.contains(uuid)) {
                zipImportLog(QStringLiteral("文件内容不存在: ") + uuid);
                continue;
            }
            if (run.stopped)
                break;
            try {
                std::optional<ZipImportWrittenFile> written;
                std::exception_ptr writeError;
                {
                    QCoro::Task<ZipImportWrittenFile> current = std::move(*writing);
                    writing.reset();
                    // The error is kept instead of leaving at once, because startWrite below has
                    // to run after a failed write too; otherwise the next uuid would find no write
                    // to wait for.
                    try {
                        written = co_await current;
                    } catch (...) {
                        writeError = std::current_exception();
                    }
                }
                startWrite();
                // From here a failed write takes the same way as any other error of this file:
                // logged in the catch below and tested for a storage failure.
                if (!written)
                    std::rethrow_exception(writeError);
                const ZipImportWrittenFile &file = *written;
                const Json &meta = file.meta;

                // Hex digits may come in either case, so case is ignored. On a difference the file
                // still goes in, and its record carries the hash of the bytes that were written.
                const std::optional<QString> metaHash = zipImportText(meta, "hash");
                if (metaHash && metaHash->compare(file.written.sha256, Qt::CaseInsensitive) != 0)
                    zipImportLog(QStringLiteral("文件哈希不一致: ") + uuid);

                // Each uuid comes once, so a record staged here cannot change what a later lookup finds.
                const std::optional<ZorvFileInfo> local = co_await files.queryFile(uuid);
                // Name, path, size and hash describe the file as written here; the other fields
                // come from the metadata. A field of the wrong type throws and costs this file.
                ZorvFileInfo record;
                record.uuid = uuid;
                record.name = file.fileName;
                record.path = file.target;
                record.size = file.written.size;
                record.mimeType = zipImportText(meta, "mimeType");
                record.hash = file.written.sha256;
                // Metadata without a storage type is recorded as "local".
                record.storageType = zipImportText(meta, "storageType").value_or(QStringLiteral("local"));
                record.usage = zipImportText(meta, "usage");
                record.associationId = zipImportText(meta, "associationId");
                record.url = zipImportText(meta, "url");
                record.createdOn = zipImportTime(meta, "createdOn");
                record.createdBy = zipImportText(meta, "createdBy");
                record.modifiedOn = zipImportTime(meta, "modifiedOn");
                record.modifiedBy = zipImportText(meta, "modifiedBy");
                record.deleted = false;
                // The known record keeps its local id and owner, so the update meets the existing
                // entry.
                if (local) {
                    record.id = local->id;
                    record.userId = local->userId;
                }
                staged.append(ZipImportStagedFile{std::move(record), !local});
            } catch (...) {
                const std::exception_ptr error = std::current_exception();
                zipImportLog(QStringLiteral("导入文件失败: ") + uuid + QStringLiteral(" - ") + zipImportErrorText(error));
                // Uses the wider test, since a full disk shows up here as a ZipError from the
                // write. The loop ends at its next turn, and the files staged before are still
                // recorded below.
                if (std::optional<StorageFailure> failure = zipImportWriteFailure(error))
                    run.stopped = std::move(failure);
            }
            if (staged.size() >= kZipImportFileBatch) {
                // A full batch is synced and recorded while the next files are written; the
                // batches are stored one after the other, in order.
                if (storing) {
                    QCoro::Task<std::int64_t> previous = std::move(*storing);
                    storing.reset();
                    count += co_await previous;
                }
                // The exchange leaves a defined, empty list, in which the next files collect while
                // this batch is stored.
                QList<ZipImportStagedFile> ready = std::exchange(staged, QList<ZipImportStagedFile>());
                storing = zipImportStoreFiles(id, std::move(ready), &batch, &run);
            }
        }
        // The last background store must end before the remainder goes in, as both would use the
        // same batch of rows.
        if (storing) {
            QCoro::Task<std::int64_t> previous = std::move(*storing);
            storing.reset();
            count += co_await previous;
        }
        // The remainder under a full batch: of 250 files, two batches of 100 go in during the loop
        // and the last 50 here. It also records files staged before a stop.
        if (!staged.isEmpty()) {
            QList<ZipImportStagedFile> ready = std::exchange(staged, QList<ZipImportStagedFile>());
            count += co_await zipImportStoreFiles(id, std::move(ready), &batch, &run);
        }
    } catch (...) {
        zipImportLog(QStringLiteral("导入文件失败: ") + zipImportErrorText(std::current_exception()));
    }
    // Filled when an exception left the block above with a store still running. Its files are
    // stored all the same, so they are added to the count.
    if (storing) {
        QCoro::Task<std::int64_t> previous = std::move(*storing);
        storing.reset();
        try {
            count += co_await previous;
        } catch (...) {
            zipImportLog(QStringLiteral("导入文件失败: ") + zipImportErrorText(std::current_exception()));
        }
    }
    // A write begun for a file the loop did not reach, after a stop or an exception. It is awaited
    // because it reads the archive through a pointer; its file gets no record.
    if (writing) {
        QCoro::Task<ZipImportWrittenFile> unused = std::move(*writing);
        writing.reset();
        try {
            co_await unused;
        } catch (...) {
        }
    }
    if (!batch.rows.isEmpty())
        co_await zipImportFlush(id, &batch, QStringLiteral("同步文件到zorvkeep失败: "));
    // zipImportStoreFiles returns its count without touching run.stored, so the files are added
    // here once, before importFromZip builds the text for a stopped run.
    run.stored += count;
    co_return ZipDataStats(0, 0, 0, 0, count);
}

} // namespace zorv
