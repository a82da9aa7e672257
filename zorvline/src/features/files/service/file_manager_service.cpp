/*
 * Finds which files of a space are still named by its tasks, notes and pages, sums up the space
 * used, and deletes single files. The direct scan loads the file rows, then lets the task, note
 * and document steps record references into one shared DirectScan; live files without a reference
 * at the end are reported as unreferenced. Texts are searched for uuids on a worker, while
 * database reads and recording stay in the coroutines. The progress-reporting scan and the stored
 * references belong to the reference helper instead.
 */
#include "features/files/service/file_manager_service.h"

#include "core/utils/argument_error.h"
#include "features/files/service/file/file_service.h"
#include "features/files/service/content_file_uuid_extractor.h"
#include "features/files/service/kept_copies.h"
#include "features/note/service/note_service.h"
#include "core/space/space_util.h"
#include "features/task/service/task_records_service.h"
#include "features/task/service/task_service.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/local_task_service.h"
#include "zorvline_shared/instance_map.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/on_worker.h"
#include "zorvline_shared/outside_json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <exception>
#include <utility>

namespace zorv {
namespace file_manager_scan {
namespace {

// Used both as the row limit of a note query and as the number of task nodes whose notes are read
// together, so it bounds how many texts one worker job receives.
constexpr int kFileManagerPage = 500;

// The list keeps the order of first sight, and the set makes the repeat check cheap. Both must be
// filled together.
void addUuidOnce(QStringList &out, QSet<QString> &seen, const QString &uuid) {
    if (seen.contains(uuid))
        return;
    seen.insert(uuid);
    out.append(uuid);
}

// Takes a value of any kind, so callers need no type check: numbers, null, empty strings and other
// texts add nothing.
void addIfUuid(const Json &value, QStringList &out, QSet<QString> &seen) {
    if (!value.is_string())
        return;
    const QString text = QString::fromStdString(value.get<std::string>());
    if (!text.isEmpty() && ContentFileUuidExtractor::isValidUuid(text))
        addUuidOnce(out, seen, text);
}

// Whole text values that are uuids, anywhere in a map (depth bounded by the parse).
void uuidsFromMap(const Json &map, QStringList &out, QSet<QString> &seen) {
    // Only values are looked at, never keys. For example {"a": {"b": [U1, {"c": U2}]}} with two
    // uuids gives U1 and then U2.
    for (const auto &entry : map.items()) {
        const Json &value = entry.value();
        if (value.is_string()) {
            addIfUuid(value, out, seen);
        } else if (value.is_object()) {
            uuidsFromMap(value, out, seen);
        } else if (value.is_array()) {
            for (const Json &item : value) {
                if (item.is_object())
                    uuidsFromMap(item, out, seen);
                else
                    addIfUuid(item, out, seen);
            }
        }
    }
}

// Gives an empty string for a missing or non-text type, which matches none of the block kinds.
// Case is ignored, so "Image" is read like "image".
QString lowerTypeOf(const Json &element) {
    const auto it = element.find("type");
    if (it == element.end() || !it->is_string())
        return QString();
    return QString::fromStdString(it->get<std::string>()).toLower();
}

// The simple reader: a uuid counts only as a whole text value.
QStringList wholeValueUuids(const QString &content) {
    QStringList out;
    QSet<QString> seen;
    if (content.isEmpty())
        return out;
    const std::optional<Json> parsed = tryParseOutsideJson(content.toUtf8());
    if (!parsed) {
        // Not JSON: the content counts when it is, as a whole, one uuid.
        if (ContentFileUuidExtractor::isValidUuid(content))
            out << content;
        return out;
    }
    // An array is taken as a list of blocks, of which only certain fields of image, video and file
    // blocks count here. An object has no such known shape and is searched in full.
    if (parsed->is_array()) {
        for (const Json &element : *parsed) {
            if (!element.is_object())
                continue;
            const QString type = lowerTypeOf(element);
            // Both keys are read, so an image block whose file and src hold different uuids gives
            // two.
            if (type == QLatin1String("image")) {
                for (const char *key : {"file", "src"})
                    if (const auto it = element.find(key); it != element.end())
                        addIfUuid(*it, out, seen);
            } else if (type == QLatin1String("video") || type == QLatin1String("file")) {
                if (const auto it = element.find("file"); it != element.end())
                    addIfUuid(*it, out, seen);
            }
        }
    } else if (parsed->is_object()) {
        uuidsFromMap(*parsed, out, seen);
    }
    return out;
}

// A content and its type, read together on a worker.
struct ContentToRead {
    QString content;
    QString type;
};

// Gives one uuid list per content, in the same order, with an empty list for a text that names
// nothing. Callers match results to their sources by position, so no entry may be dropped here.
// The lambda holds its own copy of the contents.
QCoro::Task<QList<QStringList>> readContentsOnWorker(QList<ContentToRead> contents) {
    std::function<QList<QStringList>()> read = [contents] {
        QList<QStringList> out;
        out.reserve(contents.size());
        for (const ContentToRead &c : contents)
            out.append(FileManagerServiceImpl::extractFileUuidsFromContent(c.content, c.type));
        return out;
    };
    QList<QStringList> uuids = co_await onWorker(read);
    co_return uuids;
}

// A note without a stored type is read as rich text.
QString typeOrRichText(const std::optional<QString> &type) { return type.value_or(QStringLiteral("richtext")); }

} // namespace
} // namespace file_manager_scan

// ---- records

QString toString(ReferenceType type) {
    switch (type) {
    case ReferenceType::note:
        return QStringLiteral("ReferenceType.note");
    case ReferenceType::document:
        return QStringLiteral("ReferenceType.document");
    case ReferenceType::taskNote:
        return QStringLiteral("ReferenceType.taskNote");
    case ReferenceType::taskFile:
        return QStringLiteral("ReferenceType.taskFile");
    }
    return QString();
}

// A missing source name is printed as the word null, as in FileReferenceType{type:
// ReferenceType.note, sourceId: n1, sourceName: null}.
QString FileReferenceType::toString() const {
    return QStringLiteral("FileReferenceType{type: ") + zorv::toString(type) + QStringLiteral(", sourceId: ") +
           sourceId + QStringLiteral(", sourceName: ") + sourceName.value_or(QStringLiteral("null")) + u'}';
}

// ---- the direct scan's state

struct FileManagerServiceImpl::DirectScan {
    QList<ZorvFileInfo> files;        // every local file, in the file service's order
    QHash<QString, ZorvFileInfo> live; // the live ones by uuid
    // In order of first reference. The index beside it maps a uuid to its position here, which
    // stays right because entries are only appended until the scan is over.
    QList<ReferencedFile> referenced;
    QHash<QString, qsizetype> referencedIndex;

    // Adds one reference to a file. Uuids that belong to no live file are dropped here, so the
    // readers may pass on any uuid they find in a text. A file named twice by one note gets one
    // reference; named by a note and by a task node, it gets two.
    void record(const QString &uuid, ReferenceType type, const QString &sourceId,
                const std::optional<QString> &sourceName) {
        const auto file = live.constFind(uuid);
        if (file == live.cend())
            return;
        auto at = referencedIndex.constFind(uuid);
        if (at == referencedIndex.cend()) {
            // The size is read before the append, so it is the position the new entry will take: 0
            // for the first file.
            at = referencedIndex.insert(uuid, referenced.size());
            referenced.append(ReferencedFile{*file, {}});
        }
        QList<FileReferenceType> &references = referenced[*at].references;
        // The name plays no part in the comparison, so the name recorded first for a source is the
        // one that stays.
        for (const FileReferenceType &known : references)
            if (known.type == type && known.sourceId == sourceId)
                return;
        references.append(FileReferenceType{type, sourceId, sourceName});
    }
};

// ---- the service

FileManagerServiceImpl &FileManagerService::get(std::optional<QString> spaceId) {
    // Only an absent id falls back to the current space; an empty one is passed on and refused
    // when its instance would be created.
    return FileManagerServiceImpl::getInstance(spaceId.value_or(SpaceUtil::getCurrentSpaceId()));
}

FileManagerServiceImpl &FileManagerServiceImpl::getInstance(const QString &spaceId) {
    static InstanceMap<FileManagerServiceImpl> instances;
    return instances.get(spaceId, [&] {
        // Checked inside the factory, so an empty id throws before any service object is built.
        if (spaceId.isEmpty())
            throw ArgumentError(QStringLiteral("不能为空"), QStringLiteral("spaceId"));
        return new FileManagerServiceImpl(spaceId);
    });
}

// Looked up on first use and then remembered. The service only points at the helper and does not
// own it.
FileReferenceScanHelper &FileManagerServiceImpl::helper() {
    if (!_helper)
        _helper = &FileReferenceScanHelper::getInstance(_spaceId);
    return *_helper;
}

// Joins two readers: whole-value matches come first, followed by those only the content reader
// finds. It runs on a worker, so it must not come to depend on the state of a service.
QStringList FileManagerServiceImpl::extractFileUuidsFromContent(const QString &content, const QString &contentType) {
    QStringList out = file_manager_scan::wholeValueUuids(content);
    // The content reader also finds uuids inside asset paths, URLs, mind maps
    // and every block-editor field: a file they name is no unreferenced file.
    QSet<QString> seen(out.cbegin(), out.cend());
    for (const QString &uuid : ContentFileUuidExtractor::extractFileUuids(content, contentType))
        file_manager_scan::addUuidOnce(out, seen, uuid);
    return out;
}

QCoro::Task<QList<ZorvFileInfo>> FileManagerServiceImpl::getLocalFiles() {
    QList<ZorvFileInfo> files = co_await ZorvFileServiceImpl::getInstance(_spaceId).queryAllFiles();
    co_return files;
}

// Collects all nodes first, because the list is walked twice: once for task files and once for
// node notes.
QCoro::Task<> FileManagerServiceImpl::scanTaskNodes(DirectScan &scan) {
    using namespace file_manager_scan;
    TaskServiceImpl &tasks = TaskServiceImpl::getInstance(_spaceId);
    TaskRecordsServiceImpl &records = TaskRecordsServiceImpl::getInstance(_spaceId);
    QList<ZorvTaskNode> nodes;
    try {
        // No cursor asks for the first page; later rounds continue after the last node received.
        std::optional<TaskListCursor> cursor;
        for (;;) {
            // The nodes of deleted tasks too: their rows, files and notes are kept.
            QList<ZorvTaskNode> page = co_await tasks.queryTaskNodeList(QString(), QString(), cursor,
                                                                        LocalZorvTaskService::NodeScope::ofEveryTask);
            if (page.isEmpty())
                break;
            nodes.append(page);
            cursor = TaskListCursor::after(page.last());
            // Without a cursor the next query would start at the first page again and the loop
            // would not end.
            if (!cursor)
                break;
        }
    } catch (const std::exception &e) {
        // Ends the task step only; the caller goes on with notes and documents.
        LogUtil::print(QStringLiteral("扫描任务节点失败: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    // Task files first: with the whole-task option each node names every file of its task.
    for (const ZorvTaskNode &node : nodes) {
        try {
            // A task with three nodes and two files therefore gives each file three references,
            // one per node.
            const QList<ZorvTaskNodeFile> files = co_await records.queryTaskFile(node.uuid, true);
            for (const ZorvTaskNodeFile &file : files)
                if (file.fileId && !file.fileId->isEmpty())
                    scan.record(*file.fileId, ReferenceType::taskFile, node.uuid, node.name);
        } catch (const std::exception &) {
            // That node only.
        }
    }
    // Then the notes of the nodes, read a page of nodes at a time.
    for (qsizetype start = 0; start < nodes.size(); start += kFileManagerPage) {
        // With 1200 nodes the pages hold 500, 500 and 200.
        const QList<ZorvTaskNode> page = nodes.mid(start, kFileManagerPage);
        QList<ContentToRead> contents;
        // Position in the page of the node each text came from, needed because nodes without a
        // note add no text. With notes on nodes 0 and 2 only, owners is [0, 2], so the second uuid
        // list belongs to page[2].
        QList<qsizetype> owners;
        for (qsizetype i = 0; i < page.size(); ++i) {
            try {
                const std::optional<ZorvTaskNodeNoteRecord> note = co_await tasks.queryTaskNodeNote(page[i].uuid);
                if (!note)
                    continue;
                // A note without content still adds an empty text, so that contents and owners
                // grow together.
                contents.append(ContentToRead{note->content.value_or(QString()), QStringLiteral("richtext")});
                owners.append(i);
            } catch (const std::exception &) {
            }
        }
        const QList<QStringList> uuids = co_await readContentsOnWorker(contents);
        for (qsizetype k = 0; k < uuids.size(); ++k)
            for (const QString &uuid : uuids[k])
                scan.record(uuid, ReferenceType::taskNote, page[owners[k]].uuid, page[owners[k]].name);
    }
}

// Records the references of live notes page by page, then those of their kept versions and the
// editor cache.
QCoro::Task<> FileManagerServiceImpl::scanNotes(DirectScan &scan) {
    using namespace file_manager_scan;
    NoteServiceImpl &notes = NoteServiceImpl::getInstance(_spaceId);
    try {
        std::int64_t after = 0;
        for (;;) {
            // Whole notes in row order: every live note, not only the newest page.
            const QList<ZorvNote> page = co_await notes.queryLiveNotesAfterId(after, kFileManagerPage);
            if (page.isEmpty())
                break;
            QList<ContentToRead> contents;
            contents.reserve(page.size());
            for (const ZorvNote &note : page)
                contents.append(ContentToRead{note.noteContent.value_or(QString()), typeOrRichText(note.noteType)});
            const QList<QStringList> uuids = co_await readContentsOnWorker(contents);
            // Every note added one text, even an empty one, so here the same index serves both
            // lists.
            for (qsizetype i = 0; i < page.size(); ++i)
                for (const QString &uuid : uuids[i])
                    scan.record(uuid, ReferenceType::note, page[i].uuid, page[i].title);
            // A last row without an id, or with one not beyond the previous mark, could bring the
            // same page back, so paging stops.
            if (!page.last().id || *page.last().id <= after)
                break;
            after = *page.last().id;
        }
        // Shares the try block with the paging above, so it is skipped when reading the notes
        // throws.
        co_await scanKeptCopies(scan, false);
    } catch (const std::exception &e) {
        LogUtil::print(QStringLiteral("扫描笔记失败: ") + QString::fromUtf8(e.what()));
    }
}

// Pages have no separate pass over live rows as notes do; their current contents are among the
// tables read by the shared helper.
QCoro::Task<> FileManagerServiceImpl::scanDocuments(DirectScan &scan) {
    try {
        co_await scanKeptCopies(scan, true);
    } catch (const std::exception &e) {
        LogUtil::print(QStringLiteral("扫描文档失败: ") + QString::fromUtf8(e.what()));
    }
}

// Pages: every content of a live repository (also of a page deleted from its tree, whose
// row the space keeps), then the versions; notes: the versions. Then the editors' caches.
QCoro::Task<> FileManagerServiceImpl::scanKeptCopies(DirectScan &scan, bool pages) {
    using namespace file_manager_scan;
    // The flag selects the reference type, the tables and the caches together, so one run covers
    // either pages or notes.
    const ReferenceType type = pages ? ReferenceType::document : ReferenceType::note;
    // Pairs each copy with the uuid list at the same position. A page reference carries the uuid
    // of the content, a note reference the owner of the copy.
    auto record = [&scan, type](const QList<KeptCopy> &copies, const QList<QStringList> &uuids) {
        for (qsizetype i = 0; i < copies.size(); ++i) {
            const KeptCopy &copy = copies.at(i);
            for (const QString &uuid : uuids.at(i))
                scan.record(uuid, type, type == ReferenceType::document ? copy.contentUuid : copy.owner, copy.title);
        }
    };
    auto contentsOf = [](const QList<KeptCopy> &copies) {
        QList<ContentToRead> contents;
        contents.reserve(copies.size());
        for (const KeptCopy &copy : copies)
            contents.append(ContentToRead{copy.content, copy.contentType});
        return contents;
    };
    const QString path = co_await SpaceUtil::getDatabasePath(_spaceId);
    std::shared_ptr<SqliteDatabase> db = co_await LocalDatabase::getInstance(path);
    QList<kept_copies::Table> tables;
    if (pages)
        tables << kept_copies::Table::pageContents << kept_copies::Table::pageVersions;
    else
        tables << kept_copies::Table::noteVersions;
    // Contents come before versions. As the first name recorded for a source stays, the title from
    // the contents wins over that of an older version with the same content uuid.
    for (const kept_copies::Table table : tables) {
        std::int64_t after = 0;
        for (;;) {
            const kept_copies::Page page = co_await kept_copies::readPage(db, table, after);
            const QList<ContentToRead> contents = contentsOf(page.copies);
            const QList<QStringList> uuids = co_await readContentsOnWorker(contents);
            record(page.copies, uuids);
            // Counts the rows read, not the copies made from them, since a full page may give
            // fewer copies than rows. A page that is not full is the last one.
            if (page.rows < kept_copies::kPageRows)
                break;
            after = page.lastId;
        }
    }
    // The cache texts are fetched while the lambda is being built, so on the calling side; only
    // turning them into copies happens on the worker.
    std::function<QList<KeptCopy>()> readCaches = [texts = kept_copies::editorCacheTexts(pages), pages] {
        return kept_copies::copiesOfCaches(texts, pages);
    };
    const QList<KeptCopy> cached = co_await onWorker(readCaches);
    const QList<ContentToRead> contents = contentsOf(cached);
    const QList<QStringList> uuids = co_await readContentsOnWorker(contents);
    record(cached, uuids);
}

// The steps run one after another and share the scan object, which lives in this coroutine until
// all of them are done. Referenced files come out in the order they were first named, unreferenced
// ones in the order of the file service.
QCoro::Task<FileManagerResult> FileManagerServiceImpl::scanReferencedFiles() {
    DirectScan scan;
    scan.files = co_await getLocalFiles();
    // Rows marked deleted never enter the lookup, so a text that still names such a file creates
    // no reference.
    for (const ZorvFileInfo &file : scan.files)
        if (!file.deleted)
            scan.live.insert(file.uuid, file);
    co_await scanTaskNodes(scan);
    co_await scanNotes(scan);
    co_await scanDocuments(scan);
    FileManagerResult result;
    for (const ZorvFileInfo &file : scan.files) {
        // A record marked deleted is no file of the space any more.
        if (file.deleted)
            continue;
        // Counts referenced and unreferenced files alike, and an unknown size as 0. Live files of
        // 10, unknown and 5 bytes beside a deleted one of 7 give a total of 15.
        result.totalSize += file.size.value_or(0);
        if (!scan.referencedIndex.contains(file.uuid))
            result.unreferencedFiles.append(file);
    }
    result.referencedFiles = std::move(scan.referenced);
    co_return result;
}

// Leaves the work to the helper and does not use the DirectScan steps, so its result has a
// different type from that of scanReferencedFiles.
QCoro::Task<FileReferenceScanResult> FileManagerServiceImpl::scanLocalFiles(FileScanProgress progress) {
    FileReferenceScanResult result = co_await helper().scanAllDataReferences(std::move(progress));
    co_return result;
}

QCoro::Task<FileReferenceScanResult> FileManagerServiceImpl::scanCloudFiles() {
    throw FileManagerUnimplementedError("网盘文件扫描功能待实现，需要网盘 API 支持");
    co_return FileReferenceScanResult{};
}

// Runs a full direct scan on each call and keeps nothing, so it costs as much as that scan. Three
// referenced and two unreferenced files give a total count of five; rows marked deleted are in
// none of the figures.
QCoro::Task<SpaceUsageInfo> FileManagerServiceImpl::calculateSpaceUsage() {
    const FileManagerResult result = co_await scanReferencedFiles();
    SpaceUsageInfo usage;
    usage.usedSpace = result.totalSize;
    usage.referencedFileCount = int(result.referencedFiles.size());
    usage.unreferencedFileCount = int(result.unreferencedFiles.size());
    usage.totalFileCount = usage.referencedFileCount + usage.unreferencedFileCount;
    co_return usage;
}

// Removes the bytes, then the record, then the stored references. The row has to be read first
// because it holds the path, and an unknown uuid ends the call before anything is touched.
QCoro::Task<> FileManagerServiceImpl::deleteFile(QString fileUuid) {
    ZorvFileServiceImpl &files = ZorvFileServiceImpl::getInstance(_spaceId);
    const std::optional<ZorvFileInfo> row = co_await files.queryFile(fileUuid);
    if (!row)
        co_return;
    const QString path = row->path.value_or(QString());
    if (!path.isEmpty()) {
        try {
            // A row from another device names a path of its own: only bytes
            // inside this space's asset folders are this file's to remove.
            const std::optional<QString> local = co_await files.localPathOf(*row);
            if (local) {
                // The lambda copies the path because it runs on a worker. The result of the
                // removal is not looked at, so a file that cannot be removed does not stop the
                // record from being deleted.
                std::function<bool()> remove = [file = *local] { return QFile::remove(file); };
                co_await onWorker(remove);
            } else if (QFileInfo::exists(path)) {
                LogUtil::print(QStringLiteral("[FileManager] 文件不在空间的资源目录中，未删除: ") + path);
            }
        } catch (const std::exception &) {
            // The disk copy is best effort; the record goes in any case.
        }
    }
    // Both calls stand outside the try block, so their failures reach the caller. If deleting the
    // record throws, the stored references are left as they were.
    co_await files.deleteFile(fileUuid);
    co_await helper().deleteFileReference(fileUuid);
}

} // namespace zorv
