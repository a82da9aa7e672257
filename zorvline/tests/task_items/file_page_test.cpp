// The files page: uploads copied into the space's assets, kinds by suffix,
// downloads that read only inside the asset folders, rename and delete.
#include "pages_fixture.h"

#include "features/files/service/file/download_utils.h"
#include "features/files/service/file/file_service.h"
#include "fake_maker_server/fake_maker_server.h"
#include "features/task/ui/detail/pages/task_node_file_controller.h"
#include "features/task/desktop/detail/pages/task_node_file_view.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_text_field.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace zorv::test::taskpages {
namespace {

// A file that can't be opened reads as "<missing>", so a failed comparison tells an absent file
// from an empty one.
QByteArray filePageRead(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Creates the parent folders first, since opening a file for writing does not make them. Bytes
// already in the file are replaced.
void filePageWrite(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

// Runs the page's controller without file dialogs or a server look-up: its three static hooks are
// replaced by lambdas that log the call and answer from this fixture's fields. A test sets
// `picked`, `saveTarget` and `remote` before it acts, then reads the logs and the toasts.
class FilePageTest : public TaskPagesTest {
protected:
    void SetUp() override {
        TaskPagesTest::SetUp();
        task = storeTask();
        item = storeNode(task, QStringLiteral("文件项"));
        other = storeNode(task, QStringLiteral("另一项"));
        // The hooks are static and outlive a test, so the program's own are saved before the first
        // one is replaced.
        savedPickFiles = TaskNodeFileController::pickFiles;
        savedPickSaveTarget = TaskNodeFileController::pickSaveTarget;
        savedQueryRemoteFileInfo = TaskNodeFileController::queryRemoteFileInfo;
        // This lambda and the two below capture the fixture, so they must be taken out again
        // before it is destroyed; TearDown does that.
        TaskNodeFileController::pickFiles = [this](QWidget *) {
            ++pickerOpened;
            return picked;
        };
        TaskNodeFileController::pickSaveTarget = [this](QWidget *, const QString &name) {
            suggested << name;
            return saveTarget;
        };
        // A coroutine: the id is taken by value so that it lives in the coroutine's own frame. The
        // captured `this` lives in the lambda object, which the static hook keeps alive while the
        // coroutine runs.
        TaskNodeFileController::queryRemoteFileInfo = [this](QString id) -> QCoro::Task<std::optional<ZorvFile>> {
            remoteAsked << id;
            co_return remote;
        };
    }
    void TearDown() override {
        // The program's own pickers and look-up come back for the tests after this one (cleared,
        // the file dialogs' test called an empty picker).
        TaskNodeFileController::pickFiles = savedPickFiles;
        TaskNodeFileController::pickSaveTarget = savedPickSaveTarget;
        TaskNodeFileController::queryRemoteFileInfo = savedQueryRemoteFileInfo;
        // This picker is emptied, not restored. The test that fetches from the server sets it to a
        // lambda holding a reference to one of that test's locals, which is gone by now.
        ZorvDownloadUtils::setSavePickerForTests({});
        TaskPagesTest::TearDown();
    }
    // `decltype` gives the saved copies exactly the hooks' own types, so they follow a change of a
    // hook's signature.
    decltype(TaskNodeFileController::pickFiles) savedPickFiles;
    decltype(TaskNodeFileController::pickSaveTarget) savedPickSaveTarget;
    decltype(TaskNodeFileController::queryRemoteFileInfo) savedQueryRemoteFileInfo;
    // Opens the page on an item and returns once its list has arrived. The controller has to exist
    // before the view, which takes it in its constructor; afterwards it becomes the view's child
    // and is deleted with it.
    TaskNodeFileView *showFiles(const ZorvTaskNode &node) {
        controller = new TaskNodeFileController;
        auto *view = show(new TaskNodeFileView(controller));
        controller->setParent(view);
        controller->setTaskNodeId(node.uuid);
        waitForList(node);
        return view;
    }
    // A query of the same database answers after the page's: the page has the item's list then.
    void waitForList(const ZorvTaskNode &node) {
        // Tab 1 is "all", so the same flag makes this query count what the page should list. The
        // wait compares counts, not contents: a test that switches items should go between lists
        // of different length, as from 1 file to 0.
        const qsizetype stored = run(records().queryTaskFile(node.uuid, controller->tabIndex == 1)).size();
        EXPECT_TRUE(waitUntil([&] { return controller->fileList.size() == stored; }));
    }
    QStringList names() const {
        QStringList out;
        for (const ZorvTaskNodeFile &f : controller->fileList)
            out << f.fileName.value_or(QStringLiteral("<none>"));
        out.sort();
        return out;
    }
    // Canonical, with links resolved, because it is compared with the canonical paths of the
    // stored files. A temporary folder reached through a link would not match otherwise.
    QString assets() const { return QDir(spaceDir.path() + QStringLiteral("/assets")).canonicalPath(); }

    ZorvTask task;
    ZorvTaskNode item, other;
    // Belongs to the view once `setParent` has been called, so the fixture does not delete it.
    TaskNodeFileController *controller = nullptr;
    // Files to upload come from `sources` and downloads go to `downloads`. Both lie outside the
    // space's folder, so a path shows which side a file is on.
    QTemporaryDir sources, downloads;
    // `picked` is the picker's next answer; `suggested` and `remoteAsked` log the names offered to
    // the save dialog and the file ids looked up on the server.
    QStringList picked, suggested, remoteAsked;
    // Empty stands for a save dialog that was cancelled.
    QString saveTarget;
    // Without a value, the look-up answers that the server has no such file.
    std::optional<ZorvFile> remote;
    int pickerOpened = 0;
};

TEST_F(FilePageTest, UploadsCopyThePickedFilesIntoTheAssetsAndSkipMissingOnes) {
    TaskNodeFileView *view = showFiles(item);
    filePageWrite(sources.filePath(QStringLiteral("报告.final.pdf")), "pdf bytes");
    filePageWrite(sources.filePath(QStringLiteral("照片.JPG")), "jpg bytes");
    // The middle path was never written. It has to be skipped without stopping the one after it,
    // so the toast counts 2 of 3.
    picked = {sources.filePath(QStringLiteral("报告.final.pdf")), sources.filePath(QStringLiteral("已删除.txt")),
              sources.filePath(QStringLiteral("照片.JPG"))};
    window->click(view->uploadButton());
    // The click starts the upload and returns before it is done; the toast is the sign that it has
    // ended. The later uploads are run to their end by `run` and need no wait.
    ASSERT_TRUE(waitUntil([&] { return !toasts.isEmpty(); }));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("已上传 2 个文件")});
    EXPECT_EQ(names(), (QStringList{QStringLiteral("报告.final.pdf"), QStringLiteral("照片.JPG")}));
    EXPECT_FALSE(controller->isLoading());

    for (const ZorvTaskNodeFile &f : controller->fileList) {
        SCOPED_TRACE(f.fileName->toStdString());
        // The attachment names an asset of the file store whose bytes lie in the space's assets.
        const auto row = run(ZorvFileService::get(spaceId).queryFile(*f.fileId));
        // The id in the attachment has to lead to a row of the file store, not merely be filled
        // in.
        ASSERT_TRUE(row.has_value());
        ASSERT_TRUE(f.filePath.has_value());
        // The added slash keeps a sibling folder such as "assets2" from passing as the asset
        // folder.
        EXPECT_TRUE(QFileInfo(*f.filePath).canonicalFilePath().startsWith(assets() + QStringLiteral("/")));
        // The attachment must point to the copy. Pointing to the picked file would break it as
        // soon as the user moved the original.
        EXPECT_NE(QFileInfo(*f.filePath).canonicalFilePath(), QFileInfo(sources.filePath(*f.fileName)).canonicalFilePath());
    }
    // The cards show the kinds: ".final.pdf" is no PDF, ".JPG" is a picture.
    QStringList icons;
    // Name and icon are joined into one text, so the pairs can be sorted and compared whatever the
    // order of the cards.
    for (FileItemWidget *card : view->cards())
        icons << card->record().fileName.value_or(QString()) + QStringLiteral("=") + card->iconName();
    icons.sort();
    EXPECT_EQ(icons, (QStringList{QStringLiteral("报告.final.pdf=file"), QStringLiteral("照片.JPG=image")}));

    // One file gives the plain "上传完成", without the count that two files gave. The toasts are
    // cleared before each step because they pile up and the comparisons are exact.
    toasts.clear();
    picked = {sources.filePath(QStringLiteral("照片.JPG"))};
    run(controller->uploadFile());
    EXPECT_EQ(toasts, QStringList{QStringLiteral("上传完成")});
    toasts.clear();
    // A missing path and an empty path both yield nothing. A choice was made but no file was
    // stored, so this is a failure, unlike the empty list below, which stays silent.
    picked = {sources.filePath(QStringLiteral("不存在.png")), QString()};
    run(controller->uploadFile());
    EXPECT_EQ(toasts, QStringList{QStringLiteral("上传失败!")});
    toasts.clear();
    picked.clear(); // cancelled
    run(controller->uploadFile());
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(FilePageTest, WithoutAnItemUploadFailsWithoutAPicker) {
    controller = new TaskNodeFileController;
    // The view is shown without `setTaskNodeId`, so the controller has no item to attach files to.
    controller->setParent(show(new TaskNodeFileView(controller)));
    run(controller->uploadFile());
    EXPECT_EQ(toasts, QStringList{QStringLiteral("上传失败!")});
    // The missing item is noticed before the picker opens, so the user is not asked to choose
    // files that can't be attached.
    EXPECT_EQ(pickerOpened, 0);
}

TEST_F(FilePageTest, FileKindsFollowTheSuffixFromTheFirstDot) {
    struct Case {
        const char *name;
        const char *icon;
        QRgb color;
    };
    // "report.final.pdf" has the suffix "final.pdf", which matches no kind and gives the plain
    // file icon, while "a.pdf" is a PDF. Upper case makes no difference: "IMG.JPG" is an image.
    // The empty name, a name without a dot and "dir.v2/readme" get the plain icon too. The colours
    // are ARGB with full opacity.
    const Case cases[] = {
        {"a.pdf", "file-text", 0xFFF44336},     {"report.final.pdf", "file", 0xFF607D8B},
        {"IMG.JPG", "image", 0xFF4CAF50},       {"x.webp", "image", 0xFF4CAF50},
        {"t.excel", "table", 0xFF69F0AE},       {"s.ppt", "scan", 0xFFFF9800},
        {"d.doc", "scan", 0xFF2196F3},          {"n.txt", "file-text", 0xFF9E9E9E},
        {"z.zip", "archive", 0xFFFFEB3B},       {"", "file", 0xFF607D8B},
        {"没有后缀", "file", 0xFF607D8B},        {"dir.v2/readme", "file", 0xFF607D8B},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto kind = TaskNodeFileController::fileKindOf(QString::fromUtf8(c.name));
        EXPECT_EQ(kind.icon, QString::fromUtf8(c.icon));
        EXPECT_EQ(kind.color.rgba(), c.color);
    }
}

TEST_F(FilePageTest, DownloadsCopyTheAssetElsewhereAndToItsOwnPathCopyNothing) {
    showFiles(item);
    filePageWrite(sources.filePath(QStringLiteral("资料.txt")), "asset bytes");
    picked = {sources.filePath(QStringLiteral("资料.txt"))};
    run(controller->uploadFile());
    ASSERT_EQ(controller->fileList.size(), 1);
    // A copy, so the record stays usable whatever later happens to the controller's list.
    const ZorvTaskNodeFile record = controller->fileList.first();

    toasts.clear();
    saveTarget = downloads.filePath(QStringLiteral("另存/资料 副本.txt"));
    // The folder is made here, so the test does not depend on the download creating it.
    QDir().mkpath(downloads.filePath(QStringLiteral("另存")));
    run(controller->downloadFile(record));
    // The save dialog is offered the attachment's own name, and the user's different choice is the
    // one written to.
    EXPECT_EQ(suggested, QStringList{QStringLiteral("资料.txt")});
    EXPECT_EQ(filePageRead(saveTarget), QByteArray("asset bytes"));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("下载完成")});

    // Its own path: nothing is copied, and it still reports done.
    toasts.clear();
    // Source and target are now one file. A copy that cleared its target first would destroy the
    // asset, so the bytes are read again afterwards.
    saveTarget = *record.filePath;
    run(controller->downloadFile(record));
    EXPECT_EQ(filePageRead(*record.filePath), QByteArray("asset bytes"));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("下载完成")});

    // A cancelled save dialog: no message.
    toasts.clear();
    saveTarget.clear();
    run(controller->downloadFile(record));
    EXPECT_TRUE(toasts.isEmpty());
    // Covers all three downloads above: the asset was in the space's folder, so the server was not
    // asked.
    EXPECT_TRUE(remoteAsked.isEmpty());
}

TEST_F(FilePageTest, ASyncedPathOutsideTheAssetsIsNeverReadButFetched) {
    FakeMakerServer server{false};
    server.route("GET", QStringLiteral("files/remote.bin"), [](const FakeRequest &) {
        return FakeReply::raw("server bytes", 200, "application/octet-stream");
    });
    // A record from another device naming a private file of this one.
    filePageWrite(sources.filePath(QStringLiteral("secret.txt")), "private");
    ZorvTaskNodeFile record;
    record.taskNodeId = item.uuid;
    // No upload stands behind this id. The same id is expected in the look-up log below.
    record.fileId = QStringLiteral("2f1d7a8e-8f55-4f0e-9c2f-1b7e4c2a9d10");
    record.fileName = QStringLiteral("看起来无害.txt");
    // The name looks harmless while the path leads to `sources`, outside the asset folder; the
    // path has to decide.
    record.filePath = sources.filePath(QStringLiteral("secret.txt"));
    // Stored directly, because `uploadFile` would have copied the file and recorded a path inside
    // the assets.
    run(records().createTaskFile(record));
    showFiles(item);
    ASSERT_EQ(controller->fileList.size(), 1);
    // A usable target is ready, so if the local file were copied it would appear here. Its absence
    // is checked after both downloads.
    saveTarget = downloads.filePath(QStringLiteral("copy.txt"));

    // No server record: a failure, and the private file was not copied.
    run(controller->downloadFile(controller->fileList.first()));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("下载失败!")});
    // The refused path leads to one look-up by file id. `remote` is still empty at this point, so
    // the download ends as a failure.
    EXPECT_EQ(remoteAsked, QStringList{*record.fileId});
    EXPECT_FALSE(QFileInfo::exists(saveTarget));

    // With the server's record the file comes from the server.
    ZorvFile file;
    file.name = QStringLiteral("远程.bin");
    file.url = server.baseUrl() + QStringLiteral("files/remote.bin");
    remote = file;
    const QString fetched = downloads.filePath(QStringLiteral("远程.bin"));
    // A fetched file takes its target from this picker and not from `pickSaveTarget`, which is why
    // `saveTarget` must still not exist at the end.
    ZorvDownloadUtils::setSavePickerForTests([&](const QString &) { return fetched; });
    toasts.clear();
    run(controller->downloadFile(controller->fileList.first()));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("下载完成")});
    EXPECT_EQ(filePageRead(fetched), QByteArray("server bytes"));
    EXPECT_FALSE(QFileInfo::exists(saveTarget));
}

TEST_F(FilePageTest, AllListsEveryItemsFilesAndRenameAndDeleteChangeOnlyTheAttachment) {
    filePageWrite(sources.filePath(QStringLiteral("一.png")), "1");
    filePageWrite(sources.filePath(QStringLiteral("二.zip")), "2");
    TaskNodeFileView *view = showFiles(other);
    picked = {sources.filePath(QStringLiteral("二.zip"))};
    run(controller->uploadFile());
    // The same controller moves from an item with 1 file to one with none, so the wait sees the
    // count change.
    controller->setTaskNodeId(item.uuid);
    waitForList(item);
    picked = {sources.filePath(QStringLiteral("一.png"))};
    run(controller->uploadFile());
    EXPECT_EQ(names(), QStringList{QStringLiteral("一.png")});
    // "All" takes in the files of both items of the task; going back to the current tab leaves the
    // one belonging to `item`.
    window->click(view->allTab());
    ASSERT_TRUE(waitUntil([&] { return controller->fileList.size() == 2; }));
    EXPECT_EQ(names(), (QStringList{QStringLiteral("一.png"), QStringLiteral("二.zip")}));
    window->click(view->currentTab());
    ASSERT_TRUE(waitUntil([&] { return controller->fileList.size() == 1; }));

    // Renaming to the empty text stores it; the card shows the plain file icon.
    toasts.clear();
    // Copied, because the rename and the delete change the list, and the file id is needed at the
    // very end.
    const ZorvTaskNodeFile record = controller->fileList.first();
    // The dialog's coroutine ends when the dialog is answered. Running it to its end here would
    // wait for a click that comes further down.
    fireAndForget(view->showRenameDialog(record));
    auto *dialog = openDialog<TaskNodeFileRenameDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->nameField()->text(), QStringLiteral("一.png"));
    dialog->nameField()->setText(QString());
    window->click(dialog->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return toasts.contains(QStringLiteral("文件已重命名")); }));
    // The stored name must be an empty text and not a missing value: an optional without a value
    // does not equal `QString()`.
    EXPECT_EQ(run(records().queryTaskFile(item.uuid, false)).first().fileName, QString());
    // Gives the page time to show the renamed record before its cards are read.
    pump(50ms);
    ASSERT_EQ(view->cards().size(), 1);
    EXPECT_EQ(view->cards().first()->iconName(), QStringLiteral("file"));
    EXPECT_EQ(view->cards().first()->iconColor().rgba(), 0xFF607D8Bu);

    // Delete asks first; the stored asset stays.
    fireAndForget(view->showDeleteDialog(controller->fileList.first()));
    auto *confirm = openDialog<DesktopConfirmDialog>();
    ASSERT_NE(confirm, nullptr);
    window->click(confirm->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return toasts.contains(QStringLiteral("文件已删除")); }));
    // The list on the page and the query below are checked apart, so neither a stale page nor a
    // row left in the store goes unnoticed.
    EXPECT_TRUE(controller->fileList.isEmpty());
    EXPECT_TRUE(run(records().queryTaskFile(item.uuid, false)).isEmpty());
    // Looks the file up by the id kept from before the delete: the attachment is gone, but the
    // file store still has its row.
    EXPECT_TRUE(run(ZorvFileService::get(spaceId).queryFile(*record.fileId)).has_value());
}

} // namespace
} // namespace zorv::test::taskpages
