// The file page and the file manager over a real space whose files a note, a document, a
// task item's note and a task item's file list refer to: counts, tabs, reference labels,
// date groups (also under Asia/Shanghai, and "昨天" across a change to summer time), the
// icon table, deleting one and all (each checked against the data as it is then),
// downloads that say whether the bytes came, and revealing only files of the space.
#include "settings_fixture.h"

#include "../service/file_scan_fixture.h"
#include "features/doc/service/doc_service.h"
#include "features/files/service/file/file_service.h"
#include "features/files/service/file/web_assets_file_manager.h"
#include "features/files/service/file_manager_scan_notifier.h"
#include "features/files/service/file_reference_scan_helper.h"
#include "features/note/service/note_service.h"
#include "features/sync/service/zorvkeep_row_merge_helper.h"
#include "features/task/service/task_records_service.h"
#include "features/task/service/task_service.h"
#include "features/settings/desktop/file/file_settings.h"
#include "features/settings/desktop/file_manager/file_management_controller.h"
#include "features/settings/desktop/file_manager/file_management_view.h"
#include "parts/editor/provider/zorv_note_provider.h"
#include "zorvline_shared/box_store.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cstdlib>
#include <ctime>

using namespace zorv;
using namespace zorv::settings_test;
using editor::ZorvAssetsFile;

namespace {

// Fixture for the file page and the file manager. The confirmation question, the URL opener and
// the clock are process-wide hooks handed out by reference, so a test can replace them and
// TearDown has to put them back. Data is not created by itself: a test that needs files calls
// seed(), then openManager(), and scan() after that, since scan() works through the open dialog's
// controller.
class FileSettingsTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        savedConfirm = FileManagementController::confirm();
        // Stands in for the confirmation dialog: it notes title and message joined by a bar,
        // leaves the fourth argument unused, and replies with the current value of answer. The
        // lambda holds this, so it must not stay installed after the fixture is gone.
        FileManagementController::confirm() = [this](QWidget *, QString title, QString message, QString) -> QCoro::Task<bool> {
            asked << title + u'|' + message;
            co_return answer;
        };
        savedOpener = settingsUrlOpener();
        // Records the address and reports success, so that no real file browser starts during a
        // test.
        settingsUrlOpener() = [this](const QUrl &url) {
            opened << url;
            return true;
        };
    }
    void TearDown() override {
        if (FileManagementView *v = FileManagementView::current())
            closeDesktopDialog(v);
        test::pump(50ms);
        FileManagementController::confirm() = savedConfirm;
        settingsUrlOpener() = savedOpener;
        // Set back here without having been saved in SetUp: the date group test pins the clock to
        // a fixed moment, and a pinned clock would carry over into later tests.
        FileManagementController::clock() = [] { return Moment::now(); };
        // Both flushes come before the base TearDown, so that writes still waiting for this space
        // are finished before the base fixture takes its own things down. The scan box may be
        // null, hence the check.
        test::run(ZorvkeepRowMergeHelper::getInstance(spaceId).flush());
        if (const std::shared_ptr<Box> box = FileReferenceScanHelper::getInstance(spaceId).box())
            test::run(box->flush());
        SettingsTest::TearDown();
    }
    // Goes through the assets manager rather than inserting a row, so the result has a record and
    // also a real file at its path, which the deletion tests look for on disk.
    ZorvAssetsFile asset(const QString &name, const QByteArray &bytes) {
        ZorvWebAssetsFileManager assets(spaceId);
        return *test::run(assets.createFile(name, bytes));
    }
    ZorvNote note(const QString &title, const QString &content) {
        ZorvNote n;
        n.title = title;
        n.noteType = QStringLiteral("richtext");
        n.noteContent = content;
        return *test::run(NoteServiceImpl::getInstance(spaceId).createNote(n));
    }
    // Files the four kinds refer to, and one nothing refers to.
    void seed() {
        // The sizes matter to the usage test: 2048 + 1536 + 3 + 3 + 100 = 3690 bytes in all, where
        // the two threes are the three-letter contents of the jpg and xlsx files. Changing a
        // length here changes the totals expected there.
        inNote = asset(QStringLiteral("照片 📷.png"), QByteArray(2048, 'p'));
        inDoc = asset(QStringLiteral("方案.PDF"), QByteArray(1536, 'd'));
        inTaskNote = asset(QStringLiteral("草图.jpg"), "jpg");
        inTaskFile = asset(QStringLiteral("数据.xlsx"), "xls");
        loose = asset(QStringLiteral("旧的.zip"), QByteArray(100, 'z'));
        // Kept in a member because the reference test compares its uuid with the reference's
        // sourceId, and another test opens an editor on this same note.
        noteRecord = note(QStringLiteral("旅行笔记"), test::richTextShowing({inNote.uuid}));
        test::storedPage(spaceId, test::storedDocFolder(spaceId), QStringLiteral("设计文档"), {{inDoc.uuid}});
        TaskServiceImpl &tasks = TaskServiceImpl::getInstance(spaceId);
        ZorvTask task;
        task.name = QStringLiteral("任务");
        // The returned task replaces the local one, because the item below links to it through the
        // uuid of the stored record.
        task = test::run(tasks.createTask(task));
        ZorvTaskNode item;
        item.taskId = task.uuid;
        item.name = QStringLiteral("事项");
        taskNodeId = test::run(tasks.createTaskNode(item)).uuid;
        // This reference sits in the rich text of the item's note, while the spreadsheet below is
        // tied to the same item by a row in its file list. The scan has to tell the two apart as
        // different kinds.
        test::run(tasks.createTaskNodeNote(taskNodeId, test::richTextShowing({inTaskNote.uuid})));
        ZorvTaskNodeFile attached;
        attached.taskNodeId = taskNodeId;
        attached.fileId = inTaskFile.uuid;
        test::run(TaskRecordsServiceImpl::getInstance(spaceId).createTaskFile(attached));
    }
    // A live record is found by its uuid; one marked deleted is not.
    bool isDeleted(const QString &uuid) {
        // Looks through every row, those marked deleted included, and returns the mark. A uuid
        // that no row has also gives false, so a false result says "not marked deleted" rather
        // than "present".
        for (const ZorvFileInfo &f : test::run(ZorvFileServiceImpl::getInstance(spaceId).queryAllFiles()))
            if (f.uuid == uuid)
                return f.deleted;
        return false;
    }
    // Opens the main window if the test has none yet, shows the dialog, and returns once its grid
    // exists. It can be called again after the dialog was closed, and then gives the new view.
    FileManagementView *openManager() {
        if (!window)
            openWindow();
        // The task is started without waiting for it; the wait below looks at the view itself
        // instead. That check is an EXPECT because an ASSERT needs a function returning void.
        fireAndForget(FileManagementView::show(&window->window));
        EXPECT_TRUE(test::waitUntil([] { return FileManagementView::current() && FileManagementView::current()->grid(); }));
        test::pump(100ms);
        window->settle();
        return FileManagementView::current();
    }
    // Read from the current view at each call, never stored, so it follows a closed and reopened
    // dialog. It may be used only while the dialog is open.
    FileManagementController *fm() const { return FileManagementView::current()->fileController(); }
    void scan() {
        // The lists come back from the cache once the scan has completed.
        fm()->scanResult.reset();
        // Clearing scanResult before the scan is what makes the wait below meaningful on a second
        // scan: the old result would otherwise satisfy it at once, and the test would go on with
        // outdated lists.
        test::run(fm()->startLocalScan());
        EXPECT_TRUE(test::waitUntil([&] { return !fm()->isScanning && fm()->scanResult.has_value(); }));
        window->settle();
    }
    // Flattens the date sections into one list in display order, which lets a test compare the
    // whole grid with an expected list.
    static QStringList uuids(const FileManagerGrid *grid) {
        QStringList out;
        for (const auto &s : grid->sections())
            for (const auto &c : s.cards)
                out << c.file.uuid;
        return out;
    }
    // The pointer leads into the grid's own sections, so it is good only until the grid is filled
    // anew. The download test, for one, asks for a new card after changing tabs. Null means that
    // the tab on display has no card for the uuid.
    const FileManagerGrid::Card *card(const QString &uuid) const {
        for (const auto &s : FileManagementView::current()->grid()->sections())
            for (const auto &c : s.cards)
                if (c.file.uuid == uuid)
                    return &c;
        return nullptr;
    }
    ZorvAssetsFile inNote, inDoc, inTaskNote, inTaskFile, loose;
    ZorvNote noteRecord;
    QString taskNodeId;
    bool answer = true;
    // One entry per question in the form "title|message", in the order asked, so tests can check
    // the wording as well as the number of questions.
    QStringList asked;
    QList<QUrl> opened;
    std::function<QCoro::Task<bool>(QWidget *, QString, QString, QString)> savedConfirm;
    std::function<bool(const QUrl &)> savedOpener;
};

// Uses the name as uuid too, so that an expectation can name a file directly. Without a time,
// modifiedOn stays empty, which is the undated case.
ZorvFileInfo fileDatedAt(const QString &name, std::optional<std::int64_t> ms) {
    ZorvFileInfo f;
    f.uuid = name;
    f.name = name;
    f.modifiedOn = ms;
    return f;
}

} // namespace

TEST_F(FileSettingsTest, TheFilePageShowsADirectCountBeforeAnyScanThenTheCachedOne) {
    seed();
    openSettings(QStringLiteral("文件"));
    auto *page = qobject_cast<FileSettingsView *>(SettingsView::current()->page());
    ASSERT_TRUE(page);
    ASSERT_TRUE(test::waitUntil([&] { return controller()->fileSettingsController->spaceUsage.has_value(); }));
    window->settle();
    // 3690 bytes divided by 1024 shows as 3.60 KB. The space has no known total, so the right side
    // reads 0 B, and the percentage and bar stay at zero instead of dividing by it.
    EXPECT_EQ(page->usedText(), settingsFileSizeText(2048 + 1536 + 3 + 3 + 100) + QStringLiteral(" / 0 B"));
    EXPECT_EQ(page->percentText(), QStringLiteral("0.0%"));
    // All files, referenced files, unreferenced files: five were seeded and only the zip has
    // nothing pointing to it.
    EXPECT_EQ(page->countTexts(), (QStringList{QStringLiteral("5"), QStringLiteral("4"), QStringLiteral("1")}));
    EXPECT_EQ(page->barValue(), 0);
    // A scan fills the cache; the page follows it silently, and "刷新" reads it again.
    FileManagementController scanner;
    // This controller belongs to no view. Its scan is seen through the notifier shared by the
    // space, which is what the next line waits on.
    test::run(scanner.startLocalScan());
    ASSERT_TRUE(test::waitUntil([&] { return FileManagerScanNotifier::getInstance(spaceId).status() == ScanStatus::completed; }));
    // Deleted after the scan, so the cached lists still name the file. The counts 4, 4 and 0
    // expected after the refresh show that cached lists are matched with the live records and not
    // shown as they were stored.
    test::run(ZorvFileServiceImpl::getInstance(spaceId).deleteFile(loose.uuid));
    window->click(page->refreshButton());
    ASSERT_TRUE(test::waitUntil([&] { return page->countTexts() == (QStringList{QStringLiteral("4"), QStringLiteral("4"), QStringLiteral("0")}); }));
    EXPECT_EQ(page->usedText(), settingsFileSizeText(2048 + 1536 + 3 + 3) + QStringLiteral(" / 0 B"));
    EXPECT_EQ(page->openButton()->settings().label, QStringLiteral("打开文件管理"));
}

TEST_F(FileSettingsTest, SizeTextsAndUsageColours) {
    // Edges of the format: whole bytes up to 1023, then two decimals, so 1536 / 1024 gives 1.50
    // KB. TB is the largest unit, so 1024 TB stays in TB rather than moving on to another name.
    const std::pair<std::int64_t, const char *> sizes[] = {
        {0, "0 B"}, {512, "512 B"}, {1023, "1023 B"}, {1024, "1.00 KB"}, {1536, "1.50 KB"}, {1048576, "1.00 MB"},
        {1099511627776LL * 1024, "1024.00 TB"},
    };
    for (const auto &[bytes, text] : sizes)
        EXPECT_EQ(settingsFileSizeText(bytes), QString::fromUtf8(text)) << bytes;
    EXPECT_EQ(FileManagementController::formatFileSize(std::nullopt), QStringLiteral("0 B"));
    const DesktopTheme &t = currentDesktopTheme();
    FileSettingsController c;
    // The limits belong to the higher level: 70 of 100 is already orange and 90 of 100 already the
    // error colour, while 699 of 1000, at 69.9 %, is still primary. More than full stays at error,
    // and a total of 0 gives primary without a division.
    const struct {
        std::int64_t used, total;
        QColor colour;
    } colours[] = {{70, 100, QColor(0xFFFF9800)}, {90, 100, t.error}, {699, 1000, t.primary}, {150, 100, t.error}, {5, 0, t.primary}};
    for (const auto &k : colours) {
        SpaceUsageInfo u;
        u.usedSpace = k.used;
        u.totalSpace = k.total;
        c.spaceUsage = u;
        EXPECT_EQ(c.getUsageColor(), k.colour) << k.used << "/" << k.total;
    }
}

TEST_F(FileSettingsTest, WithoutASpaceThePageSaysThereIsNoUsage) {
    // Written before the settings open, so that the page's very first load already finds no
    // current space.
    configService().writeConfig<QString>(SpaceConfigService::kCurrentSpaceKey, QString());
    openSettings(QStringLiteral("文件"));
    auto *page = qobject_cast<FileSettingsView *>(SettingsView::current()->page());
    // Both conditions are needed: isLoadingUsage is also false before loading begins, and the text
    // alone could be seen while a load is still running.
    ASSERT_TRUE(test::waitUntil([&] { return !controller()->fileSettingsController->isLoadingUsage && page->placeholderText().size(); }));
    test::run(controller()->fileSettingsController->refresh());
    window->settle();
    EXPECT_EQ(page->placeholderText(), QStringLiteral("暂无空间占用信息，请先扫描文件"));
    // The button stays usable, so the user can try again once there is a space.
    EXPECT_TRUE(page->refreshButton()->isEnabled());
}

TEST_F(FileSettingsTest, AScanSplitsTheFilesAndLabelsEveryKindOfReference) {
    seed();
    FileManagementView *v = openManager();
    // "none" means that no scan has given a result yet. It differs from "empty", which the
    // deletion tests see when a scan result exists but the tab has no files left.
    EXPECT_EQ(v->state(), QStringLiteral("none"));
    EXPECT_EQ(v->emptyTitle()->text(), QStringLiteral("暂无文件数据"));
    EXPECT_FALSE(v->countText()->isVisible());
    scan();
    EXPECT_EQ(v->countText()->text(), QStringLiteral("共 5 个文件"));
    EXPECT_EQ(v->state(), QStringLiteral("list"));
    // The count above covers both tabs, five files, while the grid holds just the referenced tab,
    // four. The button for deleting all belongs to the other tab and is hidden here.
    EXPECT_EQ(v->grid()->cardCount(), 4);
    EXPECT_FALSE(v->deleteAllButton()->isVisible());
    // One row per way of pointing at a file. The type decides the label, so a picture in a task
    // item's note must not be reported as a plain note.
    const struct {
        QString uuid;
        ReferenceType type;
        QString label;
    } kinds[] = {
        {inNote.uuid, ReferenceType::note, QStringLiteral("笔记")},
        {inDoc.uuid, ReferenceType::document, QStringLiteral("文档")},
        {inTaskNote.uuid, ReferenceType::taskNote, QStringLiteral("任务笔记")},
        {inTaskFile.uuid, ReferenceType::taskFile, QStringLiteral("任务文件")},
    };
    for (const auto &k : kinds) {
        const FileManagerGrid::Card *c = card(k.uuid);
        ASSERT_TRUE(c) << k.label.toStdString();
        // Stops the test here if the list is empty, since first() on an empty list is not allowed.
        ASSERT_EQ(c->references.size(), 1);
        EXPECT_EQ(c->references.first().type, k.type);
        EXPECT_EQ(FileManagementController::getReferenceTypeName(c->references.first().type), k.label);
    }
    EXPECT_EQ(card(inNote.uuid)->references.first().sourceName, QStringLiteral("旅行笔记"));
    EXPECT_EQ(card(inNote.uuid)->references.first().sourceId, noteRecord.uuid);
    // The references dialog, from the card's badge.
    const QRect r = v->grid()->cardRect(0, uuids(v->grid()).indexOf(inNote.uuid));
    // The rectangle is in viewport coordinates and the click is sent to the window, so the point
    // is mapped first. Taking the index from the flat uuid list for section 0 works as long as the
    // note's picture lies in the first date section.
    window->clickAt(v->grid()->viewport()->mapTo(&window->window, FileManagerGrid::badgeRect(r).center()));
    QWidget *refs = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (refs = find<QWidget>(QStringLiteral("FileReferencesDialog"))) != nullptr; }));
    QStringList shown;
    for (DesktopText *t : refs->findChildren<DesktopText *>())
        shown << t->text();
    EXPECT_TRUE(shown.contains(QStringLiteral("笔记")));
    EXPECT_TRUE(shown.contains(QStringLiteral("旅行笔记")));
    closeDesktopDialog(refs);
    // The other tab.
    window->click(v->unreferencedTab());
    window->settle();
    EXPECT_EQ(uuids(v->grid()), QStringList{loose.uuid});
    EXPECT_TRUE(v->deleteAllButton()->isVisible());
}

TEST_F(FileSettingsTest, ADeletionChecksTheDataAsItIsNowAndKeepsAFileReferencedSinceTheScan) {
    seed();
    FileManagementView *v = openManager();
    scan();
    // The tab is switched from the scan's lists, which were made before the note below exists.
    // That gap between list and data is what this test is about.
    fm()->selectTab(FileTab::unreferenced);
    // Since the scan, a note shows the loose file.
    note(QStringLiteral("新笔记"), test::richTextShowing({loose.uuid}));
    // First the refusal: the question is asked once, and isDeleting must be false again
    // afterwards.
    answer = false;
    test::run(fm()->deleteFile(loose.uuid, QStringLiteral("旧的.zip")));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first(), QStringLiteral("确认删除|确定要删除文件 \"旧的.zip\" 吗？\n\n此操作将永久删除文件，无法恢复。"));
    EXPECT_FALSE(fm()->isDeleting);
    answer = true;
    // The same call with consent. The user has agreed, yet the references are looked up again
    // before anything is removed, and the new note is found. Record and file both stay.
    test::run(fm()->deleteFile(loose.uuid, QStringLiteral("旧的.zip")));
    EXPECT_EQ(SettingsToast::shown().last(), QStringLiteral("文件仍被引用，已保留"));
    EXPECT_FALSE(isDeleted(loose.uuid));
    EXPECT_TRUE(QFileInfo::exists(*loose.path));
    // The same for "清除未关联文件": one kept, another deleted.
    const ZorvAssetsFile other = asset(QStringLiteral("无用.txt"), "t");
    // The new scan sees the note and moves the zip to the referenced tab, so the text file is the
    // one candidate left and the question below speaks of 1 file.
    scan();
    fm()->selectTab(FileTab::unreferenced);
    window->settle();
    EXPECT_EQ(uuids(v->grid()), QStringList{other.uuid});
    test::run(fm()->deleteAllUnreferencedFiles());
    EXPECT_EQ(asked.last(), QStringLiteral("确认批量删除|确定要删除 1 个未关联的文件吗？\n\n此操作将永久删除这些文件，无法恢复。"));
    EXPECT_TRUE(SettingsToast::shown().contains(QStringLiteral("已删除 1 个文件")));
    EXPECT_TRUE(isDeleted(other.uuid));
    window->settle();
    // Not "none": the scan result is still there, it just has no unreferenced files any more.
    EXPECT_EQ(v->state(), QStringLiteral("empty"));
    EXPECT_EQ(v->emptyTitle()->text(), QStringLiteral("没有未关联的文件"));
    // With nothing to delete, the call ends with a toast that says so.
    test::run(fm()->deleteAllUnreferencedFiles());
    EXPECT_EQ(SettingsToast::shown().last(), QStringLiteral("没有未关联的文件"));

    // A file referenced after the scan shown, among candidates: kept, the others go.
    const ZorvAssetsFile a = asset(QStringLiteral("甲.txt"), "a");
    const ZorvAssetsFile b = asset(QStringLiteral("乙.txt"), "b");
    // The scan lists both new files as unreferenced; the note comes only after it. So the deletion
    // below starts with two candidates, of which one must drop out.
    scan();
    note(QStringLiteral("引用甲"), test::richTextShowing({a.uuid}));
    // Needed because the earlier part already raised the toast for one deleted file, and the
    // contains() check below would be met by that old entry.
    SettingsToast::shown().clear();
    test::run(fm()->deleteAllUnreferencedFiles());
    // A mixed outcome gives two toasts, one with the number really deleted, 1 of 2, and one for
    // what was kept.
    EXPECT_TRUE(SettingsToast::shown().contains(QStringLiteral("已删除 1 个文件")));
    EXPECT_TRUE(SettingsToast::shown().contains(QStringLiteral("文件仍被引用，已保留")));
    EXPECT_FALSE(isDeleted(a.uuid));
    EXPECT_TRUE(isDeleted(b.uuid));
}

// Pictures that only an earlier version of a note or an open editor's unsaved typing shows
// are neither listed as unreferenced nor deleted with the unreferenced files.
TEST_F(FileSettingsTest, PicturesOnlyAVersionOrAnOpenEditorShowsAreNeitherListedNorDeleted) {
    seed();
    const ZorvAssetsFile earlier = asset(QStringLiteral("旧版本.png"), "v");
    const ZorvAssetsFile typed = asset(QStringLiteral("未保存.png"), "t");
    ZorvNote edited = note(QStringLiteral("改过的笔记"), test::richTextShowing({earlier.uuid}));
    // The first pass saves the text that still shows the picture, the second saves a text without
    // it. After that the note's current content no longer refers to the picture, and just its
    // earlier version does.
    for (const QStringList &pictures : {QStringList{earlier.uuid}, QStringList{}}) {
        edited.noteContent = test::richTextShowing(pictures);
        test::run(NoteServiceImpl::getInstance(spaceId).updateNote(edited));
    }
    auto editor = std::make_shared<ZorvNoteProvider>(noteRecord, std::nullopt, spaceId);
    test::run(editor->fetchContent());
    // inNote stays in the text, as in the stored note; the second picture exists in the typed text
    // alone. saveCache() keeps that text as the editor's unsaved state, while the note itself is
    // not updated.
    editor->setNoteContent(test::richTextShowing({inNote.uuid, typed.uuid}));
    test::run(editor->saveCache());

    FileManagementView *v = openManager();
    scan();
    fm()->selectTab(FileTab::unreferenced);
    window->settle();
    EXPECT_EQ(uuids(v->grid()), QStringList{loose.uuid});
    // A list from a scan made before the version and the typing existed still offers them:
    // the deletion checks the data as it is now and keeps them.
    fm()->scanResult->unreferencedFiles << *test::run(ZorvFileServiceImpl::getInstance(spaceId).queryFile(earlier.uuid))
                                        << *test::run(ZorvFileServiceImpl::getInstance(spaceId).queryFile(typed.uuid));
    // The list now holds three candidates: the zip and the two pictures added by hand. Only the
    // zip may go, hence the toast for 1 file below.
    test::run(fm()->deleteAllUnreferencedFiles());
    EXPECT_TRUE(SettingsToast::shown().contains(QStringLiteral("已删除 1 个文件")));
    EXPECT_TRUE(isDeleted(loose.uuid));
    for (const ZorvAssetsFile &kept : {earlier, typed}) {
        EXPECT_FALSE(isDeleted(kept.uuid)) << kept.name->toStdString();
        EXPECT_TRUE(QFileInfo::exists(*kept.path)) << kept.name->toStdString();
    }
    window->settle();
    // The two kept pictures leave the list along with the deleted zip, so nothing remains on the
    // tab although two of the candidates still exist.
    EXPECT_EQ(v->state(), QStringLiteral("empty"));
}

TEST_F(FileSettingsTest, DeletingOneRemovesItsCardWhileTheCountWaitsAndDeletedRecordsNeverShow) {
    seed();
    FileManagementView *v = openManager();
    scan();
    fm()->selectTab(FileTab::unreferenced);
    test::run(fm()->deleteFile(loose.uuid, QStringLiteral("旧的.zip")));
    EXPECT_EQ(SettingsToast::shown().last(), QStringLiteral("文件已删除"));
    window->settle();
    // The card is taken out of the shown lists at once, but the total comes from the scan and
    // stays at 5 until there is another one.
    EXPECT_EQ(v->grid()->cardCount(), 0);
    EXPECT_EQ(v->countText()->text(), QStringLiteral("共 5 个文件"));
    EXPECT_FALSE(QFileInfo::exists(*loose.path));
    // A record deleted elsewhere while the cache still names it as referenced: never shown.
    test::run(ZorvFileServiceImpl::getInstance(spaceId).deleteFile(inDoc.uuid));
    closeDesktopDialog(v);
    // Gives the closed dialog time to go away. openManager() waits for a current view with a grid,
    // and the old one would satisfy that immediately.
    test::pump(50ms);
    v = openManager();
    window->settle();
    EXPECT_FALSE(card(inDoc.uuid));
    // The new view starts on the referenced tab and reads the cached lists: four referenced files
    // less the document's file, whose record is now marked deleted, leaves three.
    EXPECT_EQ(v->grid()->cardCount(), 3);
}

TEST_F(FileSettingsTest, DownloadsSayWhetherTheBytesCameAndOnlyFilesOfTheSpaceAreRevealed) {
    seed();
    // A row from another device: its bytes are not here, and its path points outside the space.
    QTemporaryDir elsewhere;
    QFile outside(elsewhere.filePath(QStringLiteral("secret.txt")));
    outside.open(QIODevice::WriteOnly);
    outside.write("x");
    outside.close();
    ZorvFileInfo foreign;
    foreign.uuid = QStringLiteral("foreign-file");
    foreign.name = QStringLiteral("外来.txt");
    foreign.path = outside.fileName();
    foreign.size = 1;
    // Creates the record alone, without going through the assets manager, so no bytes are stored
    // in the space. The path does lead to an existing file, but one outside the space.
    test::run(ZorvFileServiceImpl::getInstance(spaceId).createFile(foreign));
    FileManagementView *v = openManager();
    scan();
    fm()->selectTab(FileTab::unreferenced);
    window->settle();
    const FileManagerGrid::Card *f = card(QStringLiteral("foreign-file"));
    ASSERT_TRUE(f);
    // No preview and no entry for opening the folder, because the file is not held in the space;
    // download is offered instead. Being unreferenced, it can be deleted.
    EXPECT_EQ(test::run(v->grid()->menuValues(*f)), (QStringList{QStringLiteral("download"), QStringLiteral("delete")}));
    // Called directly, past the menu that leaves the entry out. The file on disk exists, yet the
    // answer is the same as for a missing one, and the opener is not called.
    test::run(fm()->openFilePath(f->file));
    EXPECT_EQ(SettingsToast::shown().last(), QStringLiteral("文件不存在"));
    EXPECT_TRUE(opened.isEmpty());
    // No sync back end: nothing is fetched, and the toast says so.
    test::run(fm()->downloadFile(f->file));
    // Compared by its beginning, since the text after the colon is the reason given by the failure
    // itself.
    EXPECT_TRUE(SettingsToast::shown().last().startsWith(QStringLiteral("下载文件失败: "))) << SettingsToast::shown().last().toStdString();
    EXPECT_FALSE(SettingsToast::shown().contains(QStringLiteral("文件下载完成")));
    // A file of the space: revealed in its folder; its bytes are here, so a download ends well.
    fm()->selectTab(FileTab::referenced);
    window->settle();
    const FileManagerGrid::Card *mine = card(inNote.uuid);
    ASSERT_TRUE(mine);
    // A referenced file whose bytes are here has neither download nor delete in its menu, but does
    // have the list of its references.
    EXPECT_EQ(test::run(v->grid()->menuValues(*mine)),
              (QStringList{QStringLiteral("preview"), QStringLiteral("references"), QStringLiteral("open_path")}));
    test::run(fm()->openFilePath(mine->file));
    ASSERT_EQ(opened.size(), 1);
    // The address is that of the folder, not of the picture. A single recorded address also
    // confirms that the attempt with the outside file added none.
    EXPECT_EQ(opened.first(), QUrl::fromLocalFile(QFileInfo(*inNote.path).absolutePath()));
    test::run(fm()->downloadFile(mine->file));
    EXPECT_EQ(SettingsToast::shown().last(), QStringLiteral("文件下载完成"));
}

TEST_F(FileSettingsTest, TheIconTableGoesByTheLowerCasedExtension) {
    // Less obvious rows: a name that starts with its one dot has no extension, a.tar.gz counts as
    // gz, which the table does not know, and a bmp gets the plain file icon although it can be
    // previewed. A backslash separates folders, so in dir.pdf\x the dot belongs to the folder and
    // the file has no extension.
    const struct {
        const char *name, *icon;
        QRgb colour;
    } cases[] = {
        {"report.PDF", "file-text", 0xFFD32F2F}, {"a.png", "image", 0xFF388E3C},   {"b.JPEG", "image", 0xFF388E3C},
        {"c.webp", "image", 0xFF388E3C},         {"s.xls", "table", 0xFF1976D2},   {"p.pptx", "play", 0xFFF57C00},
        {"w.doc", "file-text", 0xFF1976D2},      {"n.md", "file-text", 0xFF757575}, {"z.7z", "archive", 0xFFFFA000},
        {"v.mov", "file-video", 0xFF607D8B},     {"m.wav", "file-audio", 0xFF607D8B}, {"photo.bmp", "file", 0xFF607D8B},
        {"noext", "file", 0xFF607D8B},           {".hidden", "file", 0xFF607D8B},  {"dir.pdf\\\\x", "file", 0xFF607D8B},
        {"dir\\\\a.png", "image", 0xFF388E3C},   {"a.tar.gz", "file", 0xFF607D8B},
    };
    for (const auto &k : cases) {
        // The table writes each separator as two backslash characters; here they become one, which
        // is the name really under test.
        const QString name = QString::fromUtf8(k.name).replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        EXPECT_EQ(FileManagementController::getFileIcon(name), QString::fromUtf8(k.icon)) << k.name;
        EXPECT_EQ(FileManagementController::getFileColor(name), QColor::fromRgba(k.colour)) << k.name;
    }
    // A bmp with a path previews as a picture; without one it has none.
    ZorvFileInfo bmp;
    bmp.name = QStringLiteral("photo.bmp");
    EXPECT_FALSE(FileManagementController::isImage(bmp));
    bmp.path = QStringLiteral("/x/photo.bmp");
    EXPECT_TRUE(FileManagementController::isImage(bmp));
}

TEST_F(FileSettingsTest, DateGroupsAndTheirOrder) {
    // Local noon of a day, so that the cases hold in any zone this runs in.
    const Moment now = Moment::local(2025, 3, 12, 12, 0);
    // Noon unless an hour is given, the same hour as now, so that a plain date lies a whole number
    // of days away.
    auto at = [](int y, int m, int d, int h = 12, int min = 0) { return Moment::local(y, m, d, h, min); };
    // Today and yesterday go by calendar day, the next two groups by elapsed time. From 12 March
    // 12:00, 5 March 13:00 is 6 days 23 hours back and still in the 7-day group, while 11:00 that
    // day is 7 days 1 hour back and falls into the 30-day group. 11 February is 29 days back; 26
    // January, at 45 days, is named by its month. A time in the future, 13 March, lands in the
    // 7-day group.
    const struct {
        Moment time;
        const char *key;
    } cases[] = {
        {at(2025, 3, 12, 0, 0), "今天"},    {at(2025, 3, 11, 23, 59), "昨天"}, {at(2025, 3, 11, 0, 1), "昨天"},
        {at(2025, 3, 10, 23, 59), "最近7天"}, {at(2025, 3, 6), "最近7天"},      {at(2025, 3, 5, 13), "最近7天"},
        {at(2025, 3, 5, 11), "最近30天"},   {at(2025, 2, 11), "最近30天"},     {at(2025, 1, 26), "2025年1月"},
        {at(2024, 9, 3), "2024年9月"},      {at(2025, 3, 13), "最近7天"},
    };
    for (const auto &k : cases)
        EXPECT_EQ(FileManagementController::_getDateGroupKey(k.time, now), QString::fromUtf8(k.key)) << k.key;
    // The fixed groups come first in their own order, then the months from newest to oldest.
    // Months are compared as numbers: in descending text order "2024年9月" would stand before
    // "2024年12月".
    const QStringList sorted = FileManagementController::getSortedDateGroups(
        {QStringLiteral("2024年9月"), QStringLiteral("最近30天"), QStringLiteral("2024年12月"), QStringLiteral("今天"),
         QStringLiteral("2025年1月"), QStringLiteral("昨天"), QStringLiteral("2023年11月")});
    EXPECT_EQ(sorted, (QStringList{QStringLiteral("今天"), QStringLiteral("昨天"), QStringLiteral("最近30天"), QStringLiteral("2025年1月"),
                                   QStringLiteral("2024年12月"), QStringLiteral("2024年9月"), QStringLiteral("2023年11月")}));

    // Grouping sorts newest first and leaves files without a time out of every group.
    FileManagementController::clock() = [now] { return now; };
    FileManagementController c;
    FileManagerResult r;
    // Given out of order on purpose, with the undated file in the middle, so that both the sorting
    // and the place of the undated file can be seen in the result.
    r.unreferencedFiles = {fileDatedAt(QStringLiteral("old"), at(2024, 9, 3).millisecondsSinceEpoch()),
                           fileDatedAt(QStringLiteral("none"), std::nullopt),
                           fileDatedAt(QStringLiteral("today"), at(2025, 3, 12, 9).millisecondsSinceEpoch()),
                           fileDatedAt(QStringLiteral("today2"), at(2025, 3, 12, 10).millisecondsSinceEpoch())};
    c.scanResult = r;
    const auto groups = c.filteredUnreferencedFilesByDate();
    // Just today and September 2024; the undated file adds no group of its own.
    EXPECT_EQ(groups.keys().size(), 2);
    ASSERT_EQ(groups.value(QStringLiteral("今天")).size(), 2);
    EXPECT_EQ(groups.value(QStringLiteral("今天")).first().uuid, QStringLiteral("today2"));
    // Grouping sorts the list inside scanResult itself and puts undated files at its end. Before
    // the call, the last entry was "today2".
    EXPECT_EQ(c.scanResult->unreferencedFiles.last().uuid, QStringLiteral("none"));
}

TEST_F(FileSettingsTest, YesterdayIsTheCalendarDayBeforeAcrossTheChangeToSummerTime) {
    // Europe/Berlin moves to summer time on 30 March 2025 (that Sunday had 23 hours).
    const QByteArray savedTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    // Makes the C library read TZ again; changing the variable alone may not reach code that has
    // already loaded a zone.
    tzset();
    const Moment monday = Moment::local(2025, 3, 31, 0, 30);
    // Confirms that the zone change took hold, two hours ahead in summer time. Without it the
    // cases below could pass in a zone that has no missing hour.
    EXPECT_EQ(monday.timeZoneOffsetSeconds(), 7200);
    // Sunday 00:10: more than 24 hours before Monday 00:30 by the wall clock, still yesterday.
    const Moment sundayEarly = Moment::local(2025, 3, 30, 0, 10);
    // The wall clock shows 24 hours 20 minutes between the two, but only 23 hours 20 minutes
    // really passed. Counting in blocks of 24 hours would give either answer depending on the
    // clock used, so the calendar day must decide.
    EXPECT_EQ(FileManagementController::_getDateGroupKey(sundayEarly, monday), QStringLiteral("昨天"));
    EXPECT_EQ(FileManagementController::_getDateGroupKey(Moment::local(2025, 3, 30, 23, 59), monday), QStringLiteral("昨天"));
    // The opposite trap: Saturday 23:59 is just 23 hours 31 minutes earlier in real time, yet two
    // calendar days back, so it is not yesterday.
    EXPECT_EQ(FileManagementController::_getDateGroupKey(Moment::local(2025, 3, 29, 23, 59), monday), QStringLiteral("最近7天"));
    EXPECT_EQ(FileManagementController::_getDateGroupKey(Moment::local(2025, 3, 31, 0, 1), monday), QStringLiteral("今天"));
    // An empty value here stands for a variable that was not set. It is removed rather than set to
    // nothing, because an empty TZ means UTC and not the system's own zone.
    if (savedTz.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", savedTz);
    tzset();
}

// By keys alone: the grid has a current card with a ring, the arrows, Home and End move it (Up and
// Down across the date headings), Space or Enter opens its menu, and "删除文件" chosen there by keys
// deletes the file after the question; the keyboard goes on to the card in its place.
TEST_F(FileSettingsTest, TheCardsAreChosenAndAFileIsDeletedByKeys) {
    seed();
    FileManagementView *v = openManager();
    scan();
    // Qt reports a focus widget only for the active window, and the key helper below depends on
    // that.
    QApplication::setActiveWindow(&window->window);
    FileManagerGrid *grid = v->grid();
    const QStringList order = uuids(grid);
    ASSERT_GE(order.size(), 3);
    grid->setFocus(Qt::TabFocusReason);
    // Sends the key to whichever widget has the focus, so the same helper drives the grid and
    // later the menu opened from it. The ASSERT leaves just this lambda, not the test.
    const auto key = [](Qt::Key k) {
        QWidget *to = QApplication::focusWidget();
        ASSERT_TRUE(to) << "no widget has the keyboard";
        QTest::keyClick(to, k);
        test::pump(5ms);
    };
    EXPECT_EQ(grid->currentCard(), order.first());
    key(Qt::Key_Right);
    EXPECT_EQ(grid->currentCard(), order.at(1));
    key(Qt::Key_End);
    EXPECT_EQ(grid->currentCard(), order.last());
    key(Qt::Key_Left);
    EXPECT_EQ(grid->currentCard(), order.at(order.size() - 2));
    key(Qt::Key_Home);
    EXPECT_EQ(grid->currentCard(), order.first());
    // Down goes to the next row or heading, never past the last card; Up comes back.
    key(Qt::Key_Down);
    const QString below = grid->currentCard();
    EXPECT_NE(below, order.first());
    key(Qt::Key_Up);
    EXPECT_EQ(grid->currentCard(), order.first());
    // Two presses more than there are cards, so the end is passed whatever the number of columns.
    // The checks below do not name a particular card, since the one reached depends on the layout.
    for (int i = 0; i < order.size() + 2; ++i)
        key(Qt::Key_Down);
    EXPECT_GE(order.indexOf(grid->currentCard()), order.indexOf(below)) << grid->currentCard().toStdString();
    EXPECT_TRUE(order.contains(grid->currentCard()));

    // The file no note uses: Enter opens its menu, End goes to "删除文件", Enter deletes it.
    fm()->selectTab(FileTab::unreferenced);
    window->settle();
    ASSERT_EQ(uuids(grid), QStringList{loose.uuid});
    grid->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(grid->currentCard(), loose.uuid);
    key(Qt::Key_Return);
    // End and Enter must reach the menu. If they were sent while the grid still had the focus, End
    // would move the current card and Enter would open the menu again.
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() && QApplication::focusWidget() != grid; }))
        << "the menu took no keyboard";
    key(Qt::Key_End);
    key(Qt::Key_Return);
    EXPECT_TRUE(test::waitUntil([&] { return !QFileInfo::exists(*loose.path); })) << asked.join(u'|').toStdString();
    EXPECT_TRUE(waitToast(QStringLiteral("文件已删除")));
    EXPECT_TRUE(test::waitUntil([&] { return grid->cardCount() == 0; }));
}
