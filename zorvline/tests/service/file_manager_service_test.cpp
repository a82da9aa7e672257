// The file manager of a space: its scan notifier, the direct scan through the
// per-space services, and the complete removal of a file.
#include "file_scan_fixture.h"
#include "features/files/service/file/file_service.h"
#include "features/files/service/file/web_assets_file_manager.h"
#include "features/files/service/file_manager_scan_notifier.h"
#include "features/doc/service/doc_service.h"
#include "features/files/service/file_manager_service.h"
#include "features/note/service/note_service.h"
#include "features/sync/service/zorvkeep_row_merge_helper.h"
#include "features/task/service/task_records_service.h"
#include "features/task/service/task_service.h"
#include "zorv_editor/entity/block_json.h"
#include "zorv_editor/entity/zov_image_element.h"
#include "parts/editor/provider/zorv_doc_note_provider.h"
#include "parts/editor/provider/zorv_note_provider.h"
#include "zorvline_shared/box_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace zorv;
using editor::ZorvAssetsFile;

namespace {

// Each test works on one space, named by spaceId, through the same per-space services. The helpers
// create stored rows and turn scan results into plain string lists, so that one comparison checks
// content, order and repeats together.
class FileManagerTest : public ServiceTest {
protected:
    // Pending writes of the row merges and of the reference cache are finished first, because the
    // base class ends the space afterwards. The box may be null when no cache could be opened, so
    // it is checked before the flush.
    void TearDown() override {
        test::run(ZorvkeepRowMergeHelper::getInstance(spaceId).flush());
        if (const std::shared_ptr<Box> box = FileReferenceScanHelper::getInstance(spaceId).box())
            test::run(box->flush());
        ServiceTest::TearDown();
    }
    FileManagerServiceImpl &manager() { return FileManagerServiceImpl::getInstance(spaceId); }
    // A stored asset with its bytes in the space's asset folder.
    ZorvAssetsFile asset(const QString &name, const QByteArray &bytes) {
        ZorvWebAssetsFileManager assets(spaceId);
        return *test::run(assets.createFile(name, bytes));
    }
    // The type matters to the scans: a uuid in a richtext note counts as a reference, while the
    // same uuid in a markdown note does not.
    ZorvNote note(const QString &title, const QString &content, const QString &type = QStringLiteral("richtext")) {
        ZorvNote n;
        n.title = title;
        n.noteType = type;
        n.noteContent = content;
        return *test::run(NoteServiceImpl::getInstance(spaceId).createNote(n));
    }
    // Keeps the order and any repeats of the references, so comparing with a list of one entry
    // also proves that a source is not listed twice.
    static QStringList sources(const ReferencedFile &file) {
        QStringList out;
        for (const FileReferenceType &r : file.references)
            out << toString(r.type) + u':' + r.sourceId;
        return out;
    }
    // The pointer leads into the given result and is valid only as long as that result lives. Null
    // means that the scan did not list the file as referenced.
    static const ReferencedFile *find(const FileManagerResult &result, const QString &uuid) {
        for (const ReferencedFile &file : result.referencedFiles)
            if (file.file.uuid == uuid)
                return &file;
        return nullptr;
    }
    static QStringList uuidsOf(const QList<ZorvFileInfo> &files) {
        QStringList out;
        for (const ZorvFileInfo &f : files)
            out << f.uuid;
        return out;
    }
};

// A copy of what the notifier said at one call. Its getters give only the current state, so the
// steps in between have to be recorded as they happen.
struct NotifierState {
    ScanStatus status;
    int progress;
    QString message;
};

} // namespace

TEST_F(FileManagerTest, TheNotifierReportsEveryStepAndRunsOneScanAtATime) {
    // The note shows a.png and nothing shows b.png, which gives the scan one referenced and one
    // unreferenced file.
    const ZorvAssetsFile shown = asset(QStringLiteral("a.png"), "png bytes");
    asset(QStringLiteral("b.png"), "other bytes");
    note(QStringLiteral("n"), test::richTextShowing({shown.uuid}));

    FileManagerScanNotifier &notifier = FileManagerScanNotifier::getInstance(spaceId);
    EXPECT_EQ(notifier.status(), ScanStatus::idle);
    QList<NotifierState> states;
    // The listener writes to a local list by reference, so it has to be removed before the test
    // returns.
    const auto listener = notifier.addListener(
        [&] { states.append({notifier.status(), notifier.progress(), notifier.message()}); });
    // The lambda is no coroutine itself: it hands the progress callback on and returns the
    // manager's task. The notifier decides when to call it and wraps its own reporting around it.
    std::function<QCoro::Task<FileReferenceScanResult>(FileScanProgress)> local =
        [this](FileScanProgress progress) { return manager().scanLocalFiles(std::move(progress)); };

    // A QCoro task starts running when it is created, so the notifier is already scanning when the
    // next call comes, although nobody has waited for this one yet.
    QCoro::Task<FileReferenceScanResult> first = notifier.startScan(local, ScanType::local);
    // A second scan in the same turn is refused; the first goes on.
    try {
        test::run(notifier.startScan(local, ScanType::cloud));
        // Reached only when the second start is accepted. The different scan type shows that the
        // refusal depends on a scan running, not on its kind.
        FAIL();
    } catch (const ScanStateError &e) {
        EXPECT_STREQ(e.what(), "扫描正在进行中，请勿重复启动");
    }
    // The refused call must not have touched the running scan, so its task still ends with a full
    // result.
    const FileReferenceScanResult result = test::run(std::move(first));
    EXPECT_EQ(result.references.fileUuids(), QStringList{shown.uuid});
    ASSERT_EQ(result.unreferencedFiles.size(), 1);

    // Neighbouring states with the same text and percentage are merged, so extra notifications do
    // not matter. The order does, and so does a text that comes back later.
    QStringList messages;
    for (const NotifierState &s : states)
        if (messages.isEmpty() || messages.last() != s.message + u'@' + QString::number(s.progress))
            messages << s.message + u'@' + QString::number(s.progress);
    // Two files make the file pass report 50 and 100. The reference pass then starts again at 25
    // and moves by a quarter for each of its four kinds of rows, so the percentage falls once
    // during a scan.
    EXPECT_EQ(messages, (QStringList{"正在扫描...@0", "正在扫描 文件表...@50", "正在扫描 文件表...@100",
                                     "正在扫描 任务节点文件...@25", "正在扫描 任务节点笔记...@50",
                                     "正在扫描 笔记...@75", "正在扫描 文档内容...@100", "扫描完成@100"}));
    // The first recorded state belongs to the local scan; the refused cloud start has left no
    // scanningCloud state in front of it.
    EXPECT_EQ(states.first().status, ScanStatus::scanningLocal);
    EXPECT_EQ(notifier.status(), ScanStatus::completed);
    EXPECT_EQ(notifier.error(), std::nullopt);

    // The cloud scan is not built: it ends failed with its reason.
    std::function<QCoro::Task<FileReferenceScanResult>(FileScanProgress)> cloud = [this](FileScanProgress) {
        return manager().scanCloudFiles();
    };
    // Only the states of the next run are counted. A completed scan does not block a new one.
    states.clear();
    // The error is both kept in the notifier and thrown on to the caller, so whoever waits for the
    // scan still has to catch it.
    EXPECT_THROW(test::run(notifier.startScan(cloud, ScanType::cloud)), FileManagerUnimplementedError);
    // One notification for the start and one for the failure: the scan throws before it reports
    // any progress.
    ASSERT_EQ(states.size(), 2);
    EXPECT_EQ(states.first().status, ScanStatus::scanningCloud);
    EXPECT_EQ(notifier.status(), ScanStatus::failed);
    // The message carries a prefix for display, while error() holds the bare reason.
    EXPECT_EQ(notifier.message(), QStringLiteral("扫描失败: 网盘文件扫描功能待实现，需要网盘 API 支持"));
    EXPECT_EQ(notifier.error(), QStringLiteral("网盘文件扫描功能待实现，需要网盘 API 支持"));
    EXPECT_EQ(toString(notifier.status()), QStringLiteral("ScanStatus.failed"));
    notifier.removeListener(listener);
}

TEST_F(FileManagerTest, TheDirectScanReadsEveryNoteTaskAndDocument) {
    // Each file is one byte longer than the one before, from 1 to 6, so a wrong total tells which
    // file was missed or counted too often.
    const ZorvAssetsFile oldest = asset(QStringLiteral("oldest.png"), "1");
    const ZorvAssetsFile bare = asset(QStringLiteral("bare.pdf"), "22");
    const ZorvAssetsFile inPath = asset(QStringLiteral("path.png"), "333");
    const ZorvAssetsFile taskFile = asset(QStringLiteral("task.zip"), "4444");
    const ZorvAssetsFile unused = asset(QStringLiteral("unused.png"), "55555");
    const ZorvAssetsFile gone = asset(QStringLiteral("gone.png"), "666666");
    test::run(ZorvFileServiceImpl::getInstance(spaceId).deleteFile(gone.uuid));

    // 25 notes: only the oldest shows a picture.
    const ZorvNote first = note(QStringLiteral("最早"), test::richTextShowing({oldest.uuid}));
    // The picture sits in the oldest note with many newer ones after it, so a scan that stopped
    // after the latest notes would call oldest.png unreferenced.
    for (int i = 1; i < 25; ++i)
        note(QStringLiteral("笔记 %1").arg(i), test::richTextShowing({}));
    // The content is the uuid alone, with no editor JSON around it, and must still be recognised
    // as a mention.
    const ZorvNote bareNote = note(QStringLiteral("裸"), bare.uuid);
    note(QStringLiteral("md"), QStringLiteral("# 标题\n") + unused.uuid, QStringLiteral("markdown"));
    // A block-editor picture whose source is an asset path, not a bare uuid.
    editor::ElementList elements;
    // The path holds the uuid twice, as folder and as file name, yet the note is expected only
    // once as a source.
    elements.push_back(std::make_unique<editor::ZovImageElement>(
        QStringLiteral("0"), QStringLiteral("assets/") + inPath.uuid + u'/' + inPath.uuid + QStringLiteral(".png")));
    const ZorvNote pathNote = note(QStringLiteral("路径"), QString::fromStdString(editor::elementsToJson(elements)));

    // One file of a task with three nodes.
    TaskServiceImpl &tasks = TaskServiceImpl::getInstance(spaceId);
    ZorvTask t;
    t.name = QStringLiteral("任务");
    // The returned row replaces the local one, because the nodes below need its stored uuid.
    t = test::run(tasks.createTask(t));
    QStringList nodeIds;
    for (int i = 0; i < 3; ++i) {
        ZorvTaskNode n;
        n.taskId = t.uuid;
        n.name = QStringLiteral("节点 %1").arg(i);
        nodeIds << test::run(tasks.createTaskNode(n)).uuid;
    }
    ZorvTaskNodeFile attached;
    // The file is attached through the middle node only, but the result is expected to name all
    // three nodes of the task as sources.
    attached.taskNodeId = nodeIds[1];
    attached.fileId = taskFile.uuid;
    test::run(TaskRecordsServiceImpl::getInstance(spaceId).createTaskFile(attached));
    // Gives oldest.png a second source of another kind, which makes the order between kinds
    // visible.
    test::run(tasks.createTaskNodeNote(nodeIds[0], test::richTextShowing({oldest.uuid})));

    const FileManagerResult result = test::run(manager().scanReferencedFiles());
    const ReferencedFile *oldestRef = find(result, oldest.uuid);
    ASSERT_TRUE(oldestRef);
    // The task note comes before the note, because the direct scan reads the task rows first. The
    // list is compared unsorted to hold that order.
    EXPECT_EQ(sources(*oldestRef), (QStringList{"ReferenceType.taskNote:" + nodeIds[0], "ReferenceType.note:" + first.uuid}));
    EXPECT_EQ(oldestRef->references.last().sourceName, QStringLiteral("最早"));
    ASSERT_TRUE(find(result, bare.uuid));
    EXPECT_EQ(sources(*find(result, bare.uuid)), QStringList{"ReferenceType.note:" + bareNote.uuid});
    ASSERT_TRUE(find(result, inPath.uuid));
    EXPECT_EQ(sources(*find(result, inPath.uuid)), QStringList{"ReferenceType.note:" + pathNote.uuid});
    const ReferencedFile *taskRef = find(result, taskFile.uuid);
    ASSERT_TRUE(taskRef);
    // The order among the nodes of one task is not part of the check, so both lists are sorted
    // before they are compared.
    QStringList taskSources = sources(*taskRef);
    taskSources.sort();
    QStringList expectedTask;
    for (const QString &id : nodeIds)
        expectedTask << "ReferenceType.taskFile:" + id;
    expectedTask.sort();
    EXPECT_EQ(taskSources, expectedTask);
    EXPECT_EQ(result.referencedFiles.first().file.uuid, taskFile.uuid); // task files are read first

    // The Markdown mention stays unreferenced; the deleted record is no file of the space
    // any more: neither listed nor counted.
    EXPECT_EQ(uuidsOf(result.unreferencedFiles), QStringList{unused.uuid});
    // The total covers referenced and unreferenced files alike: 15 bytes. With the deleted
    // gone.png it would be 21.
    EXPECT_EQ(result.totalSize, 1 + 2 + 3 + 4 + 5);

    const SpaceUsageInfo usage = test::run(manager().calculateSpaceUsage());
    EXPECT_EQ(usage.usedSpace, 15);
    // The four are oldest.png, bare.pdf, path.png and task.zip; unused.png is the fifth file of
    // the total.
    EXPECT_EQ(usage.referencedFileCount, 4);
    EXPECT_EQ(usage.unreferencedFileCount, 1);
    EXPECT_EQ(usage.totalFileCount, 5);
    // Six assets were created and one was deleted, so this list, unlike the counts above, still
    // includes the deleted one.
    EXPECT_EQ(test::run(manager().getLocalFiles()).size(), 6);
}

// A file that only an earlier version or an editor's unsaved typing shows is in use, and
// so is one of a page deleted from its tree or of a deleted task, whose rows the space
// keeps: both scans list each as referenced by its note, page or task item, once per
// source.
TEST_F(FileManagerTest, VersionsEditorCachesAndKeptRowsReferenceFilesInBothScans) {
    // Every file but the last has exactly one reason to be in use. loose.png has none and shows
    // that the scans do not simply list everything.
    const ZorvAssetsFile shown = asset(QStringLiteral("shown.png"), "1");
    const ZorvAssetsFile noteVersion = asset(QStringLiteral("note-version.png"), "2");
    const ZorvAssetsFile pageVersion = asset(QStringLiteral("page-version.png"), "3");
    const ZorvAssetsFile noteCache = asset(QStringLiteral("note-cache.png"), "4");
    const ZorvAssetsFile pageCache = asset(QStringLiteral("page-cache.png"), "5");
    const ZorvAssetsFile deletedPage = asset(QStringLiteral("deleted-page.png"), "6");
    const ZorvAssetsFile deletedTask = asset(QStringLiteral("deleted-task.zip"), "7");
    const ZorvAssetsFile loose = asset(QStringLiteral("loose.png"), "8");

    // A note that showed a picture in earlier saves and shows another one throughout.
    ZorvNote edited = note(QStringLiteral("改过的笔记"), test::richTextShowing({shown.uuid, noteVersion.uuid}));
    // The last save shows only shown.png, so note-version.png survives in earlier saves alone.
    // shown.png is in all of them and must still give one reference.
    for (const QStringList &pictures : {QStringList{shown.uuid, noteVersion.uuid}, QStringList{shown.uuid}}) {
        edited.noteContent = test::richTextShowing(pictures);
        test::run(NoteServiceImpl::getInstance(spaceId).updateNote(edited));
    }
    // A page likewise, and a page deleted from its tree.
    DocServiceImpl &docs = DocServiceImpl::getInstance(spaceId);
    const ZorvDocGroup folder = test::storedDocFolder(spaceId);
    // Each inner list is one save of the page with the pictures it showed; an empty outer list
    // makes a page that was never saved.
    auto page = [&](const QString &title, const QList<QStringList> &saves) {
        return test::storedPage(spaceId, folder, title, saves);
    };
    // Two saves with the picture and a last one without it: the current content no longer mentions
    // the file.
    const ZorvDocNode revised = page(QStringLiteral("改过的页"), {{pageVersion.uuid}, {pageVersion.uuid}, {}});
    const ZorvDocNode removed = page(QStringLiteral("删掉的页"), {{deletedPage.uuid}});
    test::run(docs.deleteDocNodeList({removed}));
    // Open editors with unsaved typing: a note and a page never saved.
    const ZorvNote open = note(QStringLiteral("打开的笔记"), test::richTextShowing({}));
    auto noteEditor = std::make_shared<ZorvNoteProvider>(open, std::nullopt, spaceId);
    // The stored content is fetched before the typing is set. After that only saveCache runs, so
    // the picture is known to the editor's cache and not to the saved note.
    test::run(noteEditor->fetchContent());
    noteEditor->setNoteContent(test::richTextShowing({noteCache.uuid}));
    test::run(noteEditor->saveCache());
    const ZorvDocNode unsaved = page(QStringLiteral("未保存的页"), {});
    auto pageEditor = std::make_shared<ZorvDocNoteProvider>(unsaved, spaceId);
    test::run(pageEditor->fetchContent());
    // Even a page without any save gets a content object when it is fetched. Its uuid is what the
    // direct scan reports further down.
    ASSERT_TRUE(pageEditor->content);
    pageEditor->content->docNodeContent = test::richTextShowing({pageCache.uuid});
    test::run(pageEditor->saveCache());
    // A file of a task item, and the task deleted.
    TaskServiceImpl &tasks = TaskServiceImpl::getInstance(spaceId);
    ZorvTask t;
    t.name = QStringLiteral("删掉的任务");
    t = test::run(tasks.createTask(t));
    ZorvTaskNode item;
    item.taskId = t.uuid;
    item.name = QStringLiteral("事项");
    item = test::run(tasks.createTaskNode(item));
    ZorvTaskNodeFile attached;
    attached.taskNodeId = item.uuid;
    attached.fileId = deletedTask.uuid;
    test::run(TaskRecordsServiceImpl::getInstance(spaceId).createTaskFile(attached));
    // The task goes after the file was attached, so the attachment row belongs to a task that is
    // no longer live.
    test::run(tasks.deleteTask({t.uuid}));

    // The two scans name a page differently: the direct one by the uuid of its content row, the
    // cached one by the uuid of the page node. Both are needed for the expected values.
    const QString revisedContent = test::run(docs.queryNodeContent(revised.uuid))->uuid;
    const QString removedContent = test::run(docs.queryNodeContent(removed.uuid))->uuid;
    // For each file, the only source that the direct scan and the cached scan may give, in the
    // spelling of each.
    const struct {
        ZorvAssetsFile file;
        QString direct, cached;
    } expected[] = {
        {shown, "ReferenceType.note:" + edited.uuid, "note:" + edited.uuid},
        {noteVersion, "ReferenceType.note:" + edited.uuid, "note:" + edited.uuid},
        {pageVersion, "ReferenceType.document:" + revisedContent, "docNodeContent:" + revised.uuid},
        {noteCache, "ReferenceType.note:" + open.uuid, "note:" + open.uuid},
        {pageCache, "ReferenceType.document:" + pageEditor->content->uuid, "docNodeContent:" + unsaved.uuid},
        {deletedPage, "ReferenceType.document:" + removedContent, "docNodeContent:" + removed.uuid},
        {deletedTask, "ReferenceType.taskFile:" + item.uuid, "taskNodeFile:" + item.uuid},
    };
    const FileManagerResult direct = test::run(manager().scanReferencedFiles());
    // Nothing is written between the two scans, so any difference between their results comes from
    // the scans themselves.
    const FileReferenceScanResult cached = test::run(manager().scanLocalFiles());
    EXPECT_EQ(uuidsOf(direct.unreferencedFiles), QStringList{loose.uuid});
    EXPECT_EQ(uuidsOf(cached.unreferencedFiles), QStringList{loose.uuid});
    for (const auto &e : expected) {
        SCOPED_TRACE(e.file.name.value_or(QString()).toStdString());
        const ReferencedFile *found = find(direct, e.file.uuid);
        ASSERT_TRUE(found);
        EXPECT_EQ(sources(*found), QStringList{e.direct});
        QStringList cachedSources;
        // A file without references gives an empty list here, which then fails the comparison
        // instead of passing unnoticed.
        for (const FileReferenceInfo &info : cached.references.value(e.file.uuid))
            cachedSources << wireName(info.sourceType) + u':' + info.sourceUuid;
        EXPECT_EQ(cachedSources, QStringList{e.cached});
    }
    // The mention comes from the editor's cache, but the name shown is the title of the note.
    EXPECT_EQ(find(direct, noteCache.uuid)->references.first().sourceName, QStringLiteral("打开的笔记"));
}

TEST_F(FileManagerTest, DeletingAFileRemovesOnlyBytesInsideTheAssetFolders) {
    const ZorvAssetsFile kept = asset(QStringLiteral("kept.png"), "bytes");
    const ZorvAssetsFile missing = asset(QStringLiteral("missing.png"), "bytes");
    note(QStringLiteral("n"), test::richTextShowing({kept.uuid, missing.uuid}));
    // The scan fills the cache with the mentions. Without it the later checks that a key is gone
    // would prove nothing.
    test::run(manager().scanLocalFiles());
    FileReferenceScanHelper &helper = manager().helper();
    ASSERT_TRUE(helper.box()->containsKey(QStringLiteral("refs.") + missing.uuid));

    // The bytes are already gone: the row and the mentions still go.
    ASSERT_TRUE(QFile::remove(*missing.path));
    test::run(manager().deleteFile(missing.uuid));
    EXPECT_FALSE(test::run(ZorvFileServiceImpl::getInstance(spaceId).queryFile(missing.uuid)));
    EXPECT_FALSE(helper.box()->containsKey(QStringLiteral("refs.") + missing.uuid));

    // Bytes in the asset folder are removed with the row.
    test::run(manager().deleteFile(kept.uuid));
    EXPECT_FALSE(QFileInfo::exists(*kept.path));
    EXPECT_FALSE(test::run(ZorvFileServiceImpl::getInstance(spaceId).queryFile(kept.uuid)));

    // A row from another device naming a file of this user outside the space:
    // the row goes, the file stays.
    QTemporaryDir home;
    const QString bashrc = home.filePath(QStringLiteral(".bashrc"));
    {
        // The inner block closes the file, so its bytes are on disk before the delete is tried.
        QFile f(bashrc);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("export PATH=...");
    }
    ZorvFileInfo foreign;
    foreign.uuid = newUuidText();
    foreign.name = foreign.uuid + QStringLiteral(".png");
    foreign.path = bashrc;
    foreign.size = 15;
    // The row comes in the way synced rows do, without createFile, which would have put the bytes
    // into the asset folder and chosen the path itself.
    test::run(ZorvFileServiceImpl::getInstance(spaceId).mergeRows(ZorvkeepDataType::file, {foreign.toMap()}));
    ASSERT_TRUE(test::run(ZorvFileServiceImpl::getInstance(spaceId).queryFile(foreign.uuid)));
    // Capturing starts before the delete, which is expected to name the path it left alone in the
    // log.
    test::LogCapture log;
    test::run(manager().deleteFile(foreign.uuid));
    EXPECT_TRUE(QFileInfo::exists(bashrc));
    EXPECT_FALSE(test::run(ZorvFileServiceImpl::getInstance(spaceId).queryFile(foreign.uuid)));
    EXPECT_TRUE(log.contains(bashrc));

    // A file that is no longer live: nothing happens.
    sent.clear();
    test::run(manager().deleteFile(foreign.uuid));
    test::pump(std::chrono::milliseconds(50));
    EXPECT_TRUE(sent.isEmpty());
}
