/*
 * Brings notes, tasks, documents, links, files, projects and tags from a ZIP archive into a space,
 * and queues a sync row for each record that the local services accepted. importFromZip checks the
 * file, opens the reader, reads the manifest and then awaits one step per kind, one after another
 * on the same reader. The record kinds describe their entries as Groups and leave reading,
 * batching and merging to mergeGroups and mergePending. Files take their own path, which pairs a
 * metadata entry with a content entry and unpacks the content into the asset folder. A bad entry
 * or record is logged and left out while the rest goes on.
 */
#include "service/zip/zip_import_service.h"

#include "service/doc/doc_service.h"
#include "service/file/file_service.h"
#include "service/file/zorvline_path_utils.h"
#include "service/link/link_service.h"
#include "service/note/note_service.h"
#include "service/project/project_service.h"
#include "service/space/space_util.h"
#include "service/sync/zorvkeep_service.h"
#include "service/tag/tag_service.h"
#include "service/task/task_service.h"
#include "zorvkeep/zorvkeep_sync_message.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/on_worker.h"
#include "zorvline_shared/zip_archive.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>

#include <exception>

namespace zorv {

namespace {

// Rows held back before one call to the sync facade. With 1200 notes, calls go out after rows 500
// and 1000, and the last 200 follow when mergeGroups ends.
constexpr int kZipImportBatchLimit = 500;
// Default for Group::batchSize, counted in records per local merge. It also bounds how many
// decoded JSON objects wait in memory, since mergeGroups merges as soon as this many are pending.
constexpr int kZipImportMergeBatch = 500;

// Rethrows the exception to find its type, so the pointer must not be null. The callers pass
// std::current_exception() from inside a handler, where it is set.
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

// Strict UTF-8, then a JSON object.
Json zipImportDecodeObject(const QByteArray &bytes) {
    // Stateless makes a sequence cut off at the end of the bytes an error. A stateful decoder
    // would keep the partial character and wait for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy proxy, and the conversion to QString is what runs the decoder. The
    // variable is therefore needed although its text is not used: without it hasError() would have
    // nothing to report.
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw std::runtime_error("the entry is not UTF-8");
    // Parses the original bytes, not the decoded text. Malformed JSON throws here, so callers see
    // one kind of failure for bad encoding, bad syntax and a wrong top-level type.
    Json json = Json::parse(bytes.toStdString());
    if (!json.is_object())
        throw std::runtime_error("the entry is no JSON object");
    return json;
}

// Hands only the read of the entry to the worker and decodes after the await. The lambda keeps a
// bare pointer to the reader, so the archive must outlive this task; callers ensure that by
// awaiting it while they hold the reader.
QCoro::Task<Json> zipImportReadObject(ZipReader &archive, int index) {
    ZipReader *reader = &archive;
    std::function<QByteArray()> read = [reader, index] { return reader->read(index); };
    const QByteArray bytes = co_await onWorker(read);
    co_return zipImportDecodeObject(bytes);
}

// Tells absence from a wrong type: a missing key and a JSON null both give nullopt, while {"name":
// 5} throws "name is no text". _importFiles catches that per file, so one malformed field costs
// that file only.
std::optional<QString> zipImportText(const Json &meta, const char *key) {
    const auto it = meta.find(key);
    if (it == meta.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw std::runtime_error(std::string(key) + " is no text");
    return QString::fromStdString(it->get<std::string>());
}

// Follows the same rule as zipImportText for missing and null values. A number written with a
// fraction, such as 12.0, is parsed as floating point and is refused rather than rounded.
std::optional<std::int64_t> zipImportTime(const Json &meta, const char *key) {
    const auto it = meta.find(key);
    if (it == meta.end() || it->is_null())
        return std::nullopt;
    if (!it->is_number_integer())
        throw std::runtime_error(std::string(key) + " is no integer");
    return it->get<std::int64_t>();
}

// Writes an explicit null for an empty value instead of leaving the key out, so a file's sync row
// has the same set of keys whatever its metadata held. zipImportText reads such a null back as
// nullopt.
Json zipImportOptional(const std::optional<QString> &v) { return v ? Json(v->toStdString()) : Json(nullptr); }
Json zipImportOptional(const std::optional<std::int64_t> &v) { return v ? Json(*v) : Json(nullptr); }

} // namespace

// Describes one family of archive entries to mergeGroups: which entries belong to it, how they are
// merged locally and how their sync rows and log lines are labelled.
struct ZipImportService::Group {
    // An entry belongs to the group when its full name starts with this and ends with ".json". The
    // folder is part of the prefix, which keeps "notes/note_" apart from "tasks/notes/note_".
    QString prefix;
    // Gets its own list and may change it. Throwing means that the records were refused. The
    // lambdas stored here are coroutines that read their captures through the closure, so the
    // Group must stay alive until the returned task has finished.
    std::function<QCoro::Task<>(QList<Json>)> merge;
    // Asked after decoding and before merging; true drops the record without a log line and
    // without counting it.
    std::function<bool(const Json &)> skip; // may be empty
    QString rowType;
    // Opens the log line for a single entry that could not be read or merged; the entry name and
    // the reason follow it.
    QString entryText;
    // Used when a full batch fails to sync during merging. The flush at the end of mergeGroups
    // logs the text passed to it there.
    QString flushText;
    // Records merged in one call: many for the services' row merges (one transaction each),
    // one where each record is created on its own.
    int batchSize = kZipImportMergeBatch;
};

// Success means that the steps ran through, not that every record arrived: refused records appear
// only in the log and are missing from the stats.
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

// The static local is built on the first call, and C++ guarantees that concurrent first calls
// still construct it once.
ZipImportService &ZipImportService::instance() {
    static ZipImportService service;
    return service;
}

// The test override wins while it is not empty. Otherwise the current space is looked up anew on
// each call, which is why the import steps fetch the id once and capture it in their merge
// lambdas.
QString ZipImportService::spaceId() const {
    return _spaceIdForTests.isEmpty() ? SpaceUtil::getCurrentSpaceId() : _spaceIdForTests;
}

// Expects a name that starts with "files/content/", which is the 14 characters cut off here.
// "files/content/ab12.bin" gives "ab12", the key under which _importFiles looks up the content for
// a metadata uuid.
QString ZipImportService::contentUuidOf(const QString &entryName) {
    QString rest = entryName.mid(14);
    rest.remove(QStringLiteral(".bin"));
    return rest;
}

// The uuid comes from the archive and becomes a folder name below the asset folder. Empty and "."
// would mean the asset folder itself, ".." its parent, and a separator of either style would add
// further levels; control characters are refused as well.
bool ZipImportService::isSafeFolderName(const QString &uuid) {
    if (uuid.isEmpty() || uuid == u'.' || uuid == QStringLiteral(".."))
        return false;
    for (const QChar c : uuid)
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

// Keeps only the last component of the archived name, whichever separator it uses: "a/b\c.txt"
// becomes "c.txt". Without a separator both searches give -1, so the cut starts at 0 and keeps the
// whole name. A missing name, or one like "docs/" whose last component is empty, falls back to the
// uuid plus ".bin".
QString ZipImportService::storedFileName(const std::optional<QString> &name, const QString &uuid) {
    if (name) {
        const qsizetype cut = std::max(name->lastIndexOf(u'/'), name->lastIndexOf(u'\\'));
        const QString base = name->mid(cut + 1);
        if (!base.isEmpty() && base != u'.' && base != QStringLiteral(".."))
            return base;
    }
    return uuid + QStringLiteral(".bin");
}

// Returns the message to show, or nullopt when the file may be opened. It looks at existence and
// size only; whether the content is a ZIP archive shows when ZipReader opens it.
std::optional<QString> ZipImportService::_validateZipFile(const QString &path) {
    try {
        const QFileInfo info(path);
        if (!info.exists() || !info.isFile())
            return QStringLiteral("文件不存在");
        if (info.size() > kMaxArchiveBytes)
            return QStringLiteral("文件过大（最大100MB）");
        if (info.size() == 0)
            return QStringLiteral("文件为空");
        return std::nullopt;
    } catch (...) {
        return QStringLiteral("验证失败: ") + zipImportErrorText(std::current_exception());
    }
}

// Gives nullopt both for an archive without manifest.json and for a manifest that cannot be
// decoded, but logs only the second. importFromZip turns both into the same message.
std::optional<ZipManifest> ZipImportService::_readManifest(ZipReader &archive) {
    const int index = archive.indexOf(QStringLiteral("manifest.json"));
    if (index < 0)
        return std::nullopt;
    try {
        return ZipManifest::fromJson(zipImportDecodeObject(archive.read(index)));
    } catch (...) {
        zipImportLog(QStringLiteral("读取manifest失败: ") + zipImportErrorText(std::current_exception()));
        return std::nullopt;
    }
}

// Reads just the manifest, without importing anything. Opening and reading both happen inside the
// worker job with a reader of its own, and a file that cannot be opened ends as nullopt plus a log
// line rather than as an exception.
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

// Turns any exception that reaches it into a failed result, so callers need to check only the
// result. There is no rollback across kinds: what earlier steps merged stays when a later one
// fails or the import is cancelled.
QCoro::Task<ZipImportResult> ZipImportService::importFromZip(QString filePath, ZipImportConfig config) {
    QString failure;
    try {
        // Both callbacks are called without further checks below. The throw happens inside the
        // try, so a missing callback also comes back as a failed result.
        if (!config.onProgress || !config.isCancelled)
            throw std::invalid_argument("onProgress and isCancelled must be given");
        config.onProgress(0.0, QStringLiteral("正在读取ZIP文件..."));
        if (const std::optional<QString> invalid = _validateZipFile(filePath))
            co_return ZipImportResult::failure(*invalid);
        // The lambda copies the path because it runs on the worker. The shared pointer then keeps
        // the reader alive in this coroutine's frame for all the steps, which receive it by
        // reference.
        std::function<std::shared_ptr<ZipReader>()> open = [filePath] { return std::make_shared<ZipReader>(filePath); };
        const std::shared_ptr<ZipReader> archive = co_await onWorker(open);
        config.onProgress(0.1, QStringLiteral("正在读取清单文件..."));
        const std::optional<ZipManifest> manifest = _readManifest(*archive);
        if (!manifest)
            co_return ZipImportResult::failure(QStringLiteral("无法读取清单文件"));
        if (!manifest->isVersionCompatible())
            co_return ZipImportResult::failure(QStringLiteral("不兼容的版本: ") + manifest->version);

        // One row of the import plan. `on` decides whether the step runs, `counted` whether its
        // stats enter the result, and `run` is the member function that carries it out.
        struct Kind {
            bool on;
            bool counted;
            QString text;
            QCoro::Task<ZipDataStats> (ZipImportService::*run)(ZipReader &, const ZipImportConfig &);
        };
        // These counts come from the manifest and only switch steps on or off; the counts in the
        // result are those returned by the steps.
        const ZipDataStats &counts = manifest->dataStats;
        // Steps run in this order. Projects and tags run whatever the manifest says and stay out
        // of the sum; their groups simply match nothing when the archive has no such entries.
        const Kind kinds[] = {
            {counts.noteCount >= 1, true, QStringLiteral("正在导入笔记..."), &ZipImportService::_importNotes},
            {counts.taskCount >= 1, true, QStringLiteral("正在导入任务..."), &ZipImportService::_importTasks},
            {counts.docCount >= 1, true, QStringLiteral("正在导入文档..."), &ZipImportService::_importDocs},
            {counts.linkCount >= 1, true, QStringLiteral("正在导入链接..."), &ZipImportService::_importLinks},
            {counts.fileCount >= 1, true, QStringLiteral("正在导入文件..."), &ZipImportService::_importFiles},
            {true, false, QStringLiteral("正在导入项目..."), &ZipImportService::_importProjects},
            {true, false, QStringLiteral("正在导入标签..."), &ZipImportService::_importTags},
        };
        // Counts the steps that will run, as the divisor for the progress below. It cannot be zero
        // because projects and tags are switched on unconditionally.
        int total = 0;
        for (const Kind &kind : kinds)
            total += kind.on ? 1 : 0;
        int k = 0;
        ZipDataStats sum;
        for (const Kind &kind : kinds) {
            if (!kind.on)
                continue;
            // Checked between steps, before the next one starts. A step stopped halfway by the
            // same callback returns normally with what it merged, and the cancellation becomes the
            // result here.
            if (config.isCancelled())
                co_return ZipImportResult::failure(QStringLiteral("导入已取消"));
            // Maps the finished steps to the range from 0.1 to 1.0, since opening the archive took
            // the first tenth. With four steps the values are 0.1, 0.325, 0.55 and 0.775, and 1.0
            // is reported after the loop.
            config.onProgress(double(k) / total * 0.9 + 0.1, kind.text);
            auto running = (this->*kind.run)(*archive, config);
            const ZipDataStats stats = co_await running;
            if (kind.counted)
                sum = sum + stats;
            ++k;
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
QCoro::Task<bool> zipImportFlush(QString spaceId, QList<zorvkeep::BackupDataRow> *batch, QString failText) {
    try {
        // Sends a copy, so the caller's batch is intact if the call throws and is cleared only
        // once the call has returned.
        QList<zorvkeep::BackupDataRow> rows = *batch;
        co_await ZorvkeepServiceImpl::getInstance(spaceId).addBackupDataList(rows, false);
        batch->clear();
        co_return true;
    } catch (...) {
        zipImportLog(failText + zipImportErrorText(std::current_exception()));
    }
    co_return false;
}

// Merges records read from the archive, a batch at a time. A batch the service refuses is
// merged again record by record, so one bad record costs only itself (logged with its entry).
QCoro::Task<std::int64_t> ZipImportService::mergePending(const Group &group, QList<Json> objects, QStringList names,
                                                          QList<zorvkeep::BackupDataRow> *batch) {
    const QString id = spaceId();
    QList<qsizetype> merged;
    // Carries the outcome out of the try block, because co_await is not allowed inside a catch
    // handler. The retry record by record therefore has to run after it.
    bool whole = false;
    // A single record skips the batch attempt and goes straight to the loop below, which logs it
    // by name; trying it here first would only run a failing merge twice.
    if (objects.size() > 1) {
        try {
            // Passes a copy of the list, as the originals are needed for the retry and for the
            // sync rows.
            co_await group.merge(objects);
            whole = true;
        } catch (...) {
        }
    }
    // With three records of which the second is bad, the batch attempt throws, records 0 and 2
    // then merge singly, `merged` becomes [0, 2] and the result is 2. After a successful batch the
    // loop only collects the indexes.
    for (qsizetype i = 0; i < objects.size(); ++i) {
        if (!whole) {
            try {
                QList<Json> one;
                one.append(objects[i]);
                co_await group.merge(std::move(one));
            } catch (...) {
                // `names` runs parallel to `objects`, so the same index finds the entry to name in
                // the log.
                zipImportLog(group.entryText + names[i] + QStringLiteral(" - ") +
                             zipImportErrorText(std::current_exception()));
                continue;
            }
        }
        merged.append(i);
    }
    for (qsizetype i : merged) {
        zorvkeep::BackupDataRow row;
        row.type = group.rowType;
        // The row carries the record as it was read. Changes that a merge lambda makes to its own
        // list, such as dropping "id" from projects, do not show up here.
        row.content = QString::fromStdString(objects[i].dump());
        batch->append(row);
        // Compares with >= because a failed flush leaves its rows in the batch. The batch can then
        // grow to 501 and more, and each further row triggers another try.
        if (batch->size() >= kZipImportBatchLimit)
            co_await zipImportFlush(id, batch, group.flushText);
    }
    co_return std::int64_t(merged.size());
}

// Works through the groups in list order and merges one group completely before reading the next,
// so a caller decides by the order of its list which records are stored first. Takes the list by
// value, which keeps the merge closures alive across the awaits. An exception outside the inner
// handlers ends the remaining groups, but the count so far is still returned.
QCoro::Task<std::int64_t> ZipImportService::mergeGroups(ZipReader &archive, const ZipImportConfig &config,
                                                        QList<Group> groups, QString stepText,
                                                        QString finalFlushText) {
    const QString id = spaceId();
    std::int64_t count = 0;
    // One batch per group, so that rows left by a failed flush are not mixed with those of the
    // next group. The list is sized up front and not resized, which keeps the pointers passed to
    // mergePending valid.
    QList<QList<zorvkeep::BackupDataRow>> batches(groups.size());
    try {
        const QStringList names = archive.names();
        // Remembered across groups: once set, the entry loop of the later groups is not entered
        // and the callback is not asked again.
        bool cancelled = false;
        for (qsizetype g = 0; g < groups.size(); ++g) {
            const Group &group = groups[g];
            QList<Json> pending;
            QStringList pendingNames;
            for (int i = 0; i < names.size() && !cancelled; ++i) {
                if (config.isCancelled()) {
                    cancelled = true;
                    break;
                }
                const QString &name = names[i];
                if (!name.startsWith(group.prefix) || !name.endsWith(QStringLiteral(".json")))
                    continue;
                // Covers decoding and the skip test alike, since the test parses the record and
                // may throw. Either way only this entry is lost.
                try {
                    Json object = co_await zipImportReadObject(archive, i);
                    if (group.skip && group.skip(object))
                        continue;
                    pending.append(std::move(object));
                    pendingNames.append(name);
                } catch (...) {
                    zipImportLog(group.entryText + name + QStringLiteral(" - ") +
                                 zipImportErrorText(std::current_exception()));
                }
                if (pending.size() >= group.batchSize) {
                    // Both lists are moved together and then cleared together, because a
                    // moved-from list has no promised content and the next batch needs objects and
                    // names to line up from index 0.
                    count += co_await mergePending(group, std::move(pending), std::move(pendingNames), &batches[g]);
                    pending.clear();
                    pendingNames.clear();
                }
            }
            // What was read is merged, also when the import was cancelled meanwhile.
            if (!pending.isEmpty())
                count += co_await mergePending(group, std::move(pending), std::move(pendingNames), &batches[g]);
        }
    } catch (...) {
        zipImportLog(stepText + zipImportErrorText(std::current_exception()));
    }
    // Placed after the try so that records already merged are still offered to sync when the loop
    // above broke off. This also gives rows from an earlier failed flush one more try.
    for (auto &batch : batches)
        if (!batch.isEmpty())
            co_await zipImportFlush(id, &batch, finalFlushText);
    co_return count;
}

// The simplest use of mergeGroups: one group, no skip test and the default batch size. The count
// goes into the first position of ZipDataStats; the other steps fill the second to fifth.
QCoro::Task<ZipDataStats> ZipImportService::_importNotes(ZipReader &archive, const ZipImportConfig &config) {
    const QString id = spaceId();
    QList<Group> groups{{QStringLiteral("notes/note_"),
                         [id](QList<Json> rows) -> QCoro::Task<> { co_await NoteServiceImpl::getInstance(id).mergeRows(std::move(rows)); },
                         {}, QStringLiteral("note"), QStringLiteral("导入笔记失败: "),
                         QStringLiteral("同步笔记到zorvkeep失败: ")}};
    const std::int64_t n = co_await mergeGroups(archive, config, groups, QStringLiteral("导入笔记失败: "),
                                                QStringLiteral("同步笔记到zorvkeep失败: "));
    co_return ZipDataStats(n);
}

namespace {

// Serves as a Group::skip test. It reads the flag through the record type's own fromJson, so a
// record that this cannot parse throws here and is logged instead of merged.
template <class Record>
bool zipImportIsDeleted(const Json &row) {
    return Record::fromJson(row).deleted;
}

} // namespace

// Seven groups share one service call that is told apart by its data type. The returned count
// covers them all: one task with three nodes and two records adds 6, not 1.
QCoro::Task<ZipDataStats> ZipImportService::_importTasks(ZipReader &archive, const ZipImportConfig &config) {
    const QString id = spaceId();
    // Builds the merge function for one type. The inner lambda copies `id` and `type` because it
    // is stored in a Group and runs later.
    auto merge = [id](ZorvkeepDataType type) {
        return [id, type](QList<Json> rows) -> QCoro::Task<> { co_await TaskServiceImpl::getInstance(id).mergeRows(type, std::move(rows)); };
    };
    // Captures by reference, which is fine for a helper called only while this function builds its
    // list; nothing that it stores in the Group refers back to these locals.
    auto group = [&](const char *prefix, ZorvkeepDataType type, std::function<bool(const Json &)> skip,
                     const QString &entryText, const QString &flushText) {
        return Group{QString::fromLatin1(prefix), merge(type), std::move(skip), wireName(type), entryText, flushText};
    };
    // Tasks come first and their nodes second, ahead of the notes, files, issues, links and
    // records of nodes. Deleted entries are skipped in the groups that name a test; tasks and node
    // notes go to the merge with whatever flag they carry.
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
    const std::int64_t n = co_await mergeGroups(archive, config, groups, QStringLiteral("导入任务失败: "),
                                                QStringLiteral("同步任务数据到zorvkeep失败: "));
    co_return ZipDataStats(0, n);
}

// Follows the pattern of _importTasks without skip tests, so records marked as deleted reach the
// service too. The count is the sum over all four groups.
QCoro::Task<ZipDataStats> ZipImportService::_importDocs(ZipReader &archive, const ZipImportConfig &config) {
    const QString id = spaceId();
    auto group = [id](const char *prefix, ZorvkeepDataType type, const QString &entryText, const QString &flushText) {
        return Group{QString::fromLatin1(prefix),
                     [id, type](QList<Json> rows) -> QCoro::Task<> { co_await DocServiceImpl::getInstance(id).mergeRows(type, std::move(rows)); },
                     {}, wireName(type), entryText, flushText};
    };
    // Runs from the outer level to the inner one: repositories, groups, nodes, then node contents.
    // Keep this order when adding a group.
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
    const std::int64_t n = co_await mergeGroups(archive, config, groups, QStringLiteral("导入文档失败: "),
                                                QStringLiteral("同步文档数据到zorvkeep失败: "));
    co_return ZipDataStats(0, 0, n);
}

QCoro::Task<ZipDataStats> ZipImportService::_importLinks(ZipReader &archive, const ZipImportConfig &config) {
    const QString id = spaceId();
    auto group = [id](const char *prefix, ZorvkeepDataType type, const QString &entryText, const QString &flushText) {
        return Group{QString::fromLatin1(prefix),
                     [id, type](QList<Json> rows) -> QCoro::Task<> { co_await ZorvLinkServiceImpl::getInstance(id).mergeRows(type, std::move(rows)); },
                     {}, wireName(type), entryText, flushText};
    };
    // Sets are merged before the links, and both add to the one link count.
    QList<Group> groups{
        group("links/sets/linkset_", ZorvkeepDataType::linkSet, QStringLiteral("导入链接集合失败: "),
              QStringLiteral("同步链接集合到zorvkeep失败: ")),
        group("links/items/link_", ZorvkeepDataType::link, QStringLiteral("导入链接失败: "),
              QStringLiteral("同步链接到zorvkeep失败: ")),
    };
    const std::int64_t n = co_await mergeGroups(archive, config, groups, QStringLiteral("导入链接失败: "),
                                                QStringLiteral("同步链接数据到zorvkeep失败: "));
    co_return ZipDataStats(0, 0, 0, n);
}

// Mixes two ways of storing: projects are merged as lists, while the other four groups hand the
// service one record per call.
QCoro::Task<ZipDataStats> ZipImportService::_importProjects(ZipReader &archive, const ZipImportConfig &config) {
    const QString id = spaceId();
    // Project records are matched by uuid only: the archive's local id is dropped.
    auto withoutId = [](Json row) {
        row.erase("id");
        return row;
    };
    QList<Group> groups{
        {QStringLiteral("projects/projects/project_"),
         [id, withoutId](QList<Json> rows) -> QCoro::Task<> {
             // Changes only this call's own list; mergePending still holds the records with their
             // "id" for a retry and for the sync rows.
             for (Json &row : rows)
                 row = withoutId(std::move(row));
             co_await ProjectServiceImpl::getInstance(id).mergeRows(std::move(rows));
         },
         {}, QStringLiteral("project"), QStringLiteral("导入项目失败: "), QStringLiteral("同步项目到zorvkeep失败: ")},
        {QStringLiteral("projects/modules/module_"),
         [id, withoutId](QList<Json> rows) -> QCoro::Task<> {
             // Uses the first row alone, which is why this group and the three after it set the
             // batch size to 1. With a larger batch the remaining rows would count as merged and
             // be sent to sync without having been stored.
             co_await ProjectServiceImpl::getInstance(id).createModule(ZorvProjectModule::fromJson(withoutId(rows.first())));
         },
         {}, QStringLiteral("projectModule"), QStringLiteral("导入项目模块失败: "), QStringLiteral("同步项目模块到zorvkeep失败: "), 1},
        {QStringLiteral("projects/skills/skill_"),
         [id, withoutId](QList<Json> rows) -> QCoro::Task<> {
             co_await ProjectServiceImpl::getInstance(id).createSkill(ZorvProjectSkill::fromJson(withoutId(rows.first())));
         },
         {}, QStringLiteral("projectSkill"), QStringLiteral("导入项目技能失败: "), QStringLiteral("同步项目技能到zorvkeep失败: "), 1},
        {QStringLiteral("projects/issues/project_issue_"),
         [id, withoutId](QList<Json> rows) -> QCoro::Task<> {
             co_await ProjectServiceImpl::getInstance(id).createIssue(ZorvProjectIssue::fromJson(withoutId(rows.first())));
         },
         {}, QStringLiteral("projectIssue"), QStringLiteral("导入项目工单失败: "), QStringLiteral("同步项目工单到zorvkeep失败: "), 1},
        {QStringLiteral("projects/permissions/permission_"),
         [id, withoutId](QList<Json> rows) -> QCoro::Task<> {
             // Permissions go through an update call, unlike the modules, skills and issues above,
             // which are created.
             co_await ProjectServiceImpl::getInstance(id).updatePermission(ZorvProjectPermission::fromJson(withoutId(rows.first())));
         },
         {}, QStringLiteral("projectPermission"), QStringLiteral("导入项目权限失败: "), QStringLiteral("同步项目权限到zorvkeep失败: "), 1},
    };
    co_await mergeGroups(archive, config, groups, QStringLiteral("导入项目失败: "),
                         QStringLiteral("同步项目数据到zorvkeep失败: "));
    // The merged count is dropped on purpose of the plan in importFromZip, which does not add this
    // step to the sum.
    co_return ZipDataStats();
}

// One group merged as lists, like the notes, but with empty stats because tags are not counted in
// the result.
QCoro::Task<ZipDataStats> ZipImportService::_importTags(ZipReader &archive, const ZipImportConfig &config) {
    const QString id = spaceId();
    QList<Group> groups{{QStringLiteral("tags/tag_"),
                         [id](QList<Json> rows) -> QCoro::Task<> { co_await TagServiceImpl::getInstance(id).mergeRows(std::move(rows)); },
                         {}, QStringLiteral("tag"), QStringLiteral("导入标签失败: "),
                         QStringLiteral("同步标签到zorvkeep失败: ")}};
    co_await mergeGroups(archive, config, groups, QStringLiteral("导入标签失败: "),
                         QStringLiteral("同步标签到zorvkeep失败: "));
    co_return ZipDataStats();
}

// Runs in two passes. The first scans all entry names, decoding metadata and noting where the
// contents are, since the two halves of a file may stand in any order in the archive. The second
// unpacks and records one file at a time, so only one content is handled at once.
QCoro::Task<ZipDataStats> ZipImportService::_importFiles(ZipReader &archive, const ZipImportConfig &) {
    const QString id = spaceId();
    std::int64_t count = 0;
    QList<zorvkeep::BackupDataRow> batch;
    try {
        // Metadata in the order first found; contents as entry indexes, inflated one by one below.
        QStringList order;
        // Keyed by the uuid inside the metadata, not by the entry name. If two entries carry the
        // same uuid, `order` keeps the first position while the later metadata replaces the
        // earlier.
        QHash<QString, Json> metas;
        QHash<QString, int> contents;
        const QStringList names = archive.names();
        for (int i = 0; i < names.size(); ++i) {
            const QString &name = names[i];
            if (name.startsWith(QStringLiteral("files/meta/")) && name.endsWith(QStringLiteral(".json"))) {
                try {
                    Json meta = co_await zipImportReadObject(archive, i);
                    const auto uuid = meta.find("uuid");
                    // Without a text uuid the metadata cannot be paired with a content, so the
                    // entry is passed over without a log line.
                    if (uuid == meta.end() || !uuid->is_string())
                        continue;
                    const QString key = QString::fromStdString(uuid->get<std::string>());
                    if (!metas.contains(key))
                        order.append(key);
                    metas.insert(key, meta);
                } catch (...) {
                    zipImportLog(QStringLiteral("读取文件元数据失败: ") + name + QStringLiteral(" - ") +
                                 zipImportErrorText(std::current_exception()));
                }
            } else if (name.startsWith(QStringLiteral("files/content/")) && name.endsWith(QStringLiteral(".bin"))) {
                contents.insert(contentUuidOf(name), i);
            }
        }
        const SpaceAssetFolders folders = co_await SpaceAssetFolders::of(id);
        // Must come before the canonical path is taken, because canonicalFilePath() returns an
        // empty string for a path that does not exist.
        QDir().mkpath(folders.assets);
        const QString assetsRoot = QFileInfo(folders.assets).canonicalFilePath();
        ZorvFileServiceImpl &files = ZorvFileServiceImpl::getInstance(id);
        for (const QString &uuid : order) {
            // Metadata without content creates no record. The reverse case, a content without
            // metadata, is never looked up and stays in the archive.
            if (!contents.contains(uuid)) {
                zipImportLog(QStringLiteral("文件内容不存在: ") + uuid);
                continue;
            }
            try {
                const Json &meta = metas[uuid];
                if (!isSafeFolderName(uuid))
                    throw std::runtime_error("the uuid cannot name a folder");
                const QString fileName = storedFileName(zipImportText(meta, "name"), uuid);
                // The archived name may hold a NUL, which storedFileName lets through, while
                // system calls that take C strings would end the path there.
                if (fileName.contains(QChar(0)))
                    throw std::runtime_error("the file name holds NUL");
                const QString folder = folders.assets + u'/' + uuid;
                if (!QDir().mkpath(folder))
                    throw std::runtime_error("cannot create the file's folder");
                // The folder must resolve inside the asset folder (a link there could lead anywhere).
                const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
                // An empty root has to be refused first, or the prefix would shrink to "/" and
                // match any absolute Unix path. The added slash keeps a sibling such as
                // "/data/assets-old" from passing as part of "/data/assets".
                if (assetsRoot.isEmpty() || !canonicalFolder.startsWith(assetsRoot + u'/'))
                    throw std::runtime_error("the file's folder lies outside the asset folder");
                const QString target = canonicalFolder + u'/' + fileName;
                // Compares the parent of the finished path with the folder, so the check holds for
                // the name as Qt reads it and not only for the separators that storedFileName cuts
                // at.
                if (QFileInfo(target).absolutePath() != canonicalFolder)
                    throw std::runtime_error("the file name leaves its folder");

                ZipReader *reader = &archive;
                const int index = contents.value(uuid);
                // Unpacks straight to the target and reports the size and SHA-256 of what was
                // written. This happens before the record is stored, so a failed extraction leaves
                // no new record behind.
                std::function<ZipReader::Written()> extract = [reader, index, target] { return reader->extractTo(index, target); };
                const ZipReader::Written written = co_await onWorker(extract);

                // A mismatch is logged but does not stop the import, and the record below takes
                // the computed hash instead of the archived one. The comparison ignores case
                // because "AB12" and "ab12" are the same hex value.
                const std::optional<QString> metaHash = zipImportText(meta, "hash");
                if (metaHash && metaHash->compare(written.sha256, Qt::CaseInsensitive) != 0)
                    zipImportLog(QStringLiteral("文件哈希不一致: ") + uuid);

                // Looked up by uuid to choose between creating and updating.
                const std::optional<ZorvFileInfo> local = co_await files.queryFile(uuid);
                ZorvFileInfo record;
                record.uuid = uuid;
                record.name = fileName;
                record.path = target;
                // Size and hash describe the bytes on disk, and the name and path are the ones
                // used here; the descriptive fields below come from the archive.
                record.size = written.size;
                record.mimeType = zipImportText(meta, "mimeType");
                record.hash = written.sha256;
                record.storageType = zipImportText(meta, "storageType").value_or(QStringLiteral("local"));
                record.usage = zipImportText(meta, "usage");
                record.associationId = zipImportText(meta, "associationId");
                record.url = zipImportText(meta, "url");
                record.createdOn = zipImportTime(meta, "createdOn");
                record.createdBy = zipImportText(meta, "createdBy");
                record.modifiedOn = zipImportTime(meta, "modifiedOn");
                record.modifiedBy = zipImportText(meta, "modifiedBy");
                // Set regardless of the metadata, so importing a file over a record marked as
                // deleted makes it present again.
                record.deleted = false;
                if (!local) {
                    co_await files.createFile(record);
                } else {
                    // The id and user of the existing record are kept, so the update applies to
                    // that record rather than to values from the archive.
                    record.id = local->id;
                    record.userId = local->userId;
                    co_await files.updateFileNotSend(record);
                }
                // Built by hand from the stored record, because the archived metadata may differ
                // in name, path, size and hash. The local id and user are left out.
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
                batch.append(row);
                if (batch.size() >= kZipImportBatchLimit)
                    co_await zipImportFlush(id, &batch, QStringLiteral("同步文件到zorvkeep失败: "));
                // Reached only after the record was stored. A failed flush just above does not
                // prevent it, since zipImportFlush reports failure by its return value and does
                // not throw.
                ++count;
            } catch (...) {
                zipImportLog(QStringLiteral("导入文件失败: ") + uuid + QStringLiteral(" - ") +
                             zipImportErrorText(std::current_exception()));
            }
        }
    } catch (...) {
        // Catches what concerns the whole step, such as listing the entries or finding the asset
        // folders. Files counted before that point are still returned.
        zipImportLog(QStringLiteral("导入文件失败: ") + zipImportErrorText(std::current_exception()));
    }
    if (!batch.isEmpty())
        co_await zipImportFlush(id, &batch, QStringLiteral("同步文件到zorvkeep失败: "));
    co_return ZipDataStats(0, 0, 0, 0, count);
}

} // namespace zorv
