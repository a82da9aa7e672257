// The remote file explorer against a second device on a real hub on 127.0.0.1, whose RPC
// server answers the file methods over a folder of the test.
#include "device_settings_fixture.h"

#include "features/settings/ui/device/file_explorer/remote_file_explorer_controller.h"
#include "features/settings/ui/device/file_explorer/remote_file_explorer_view.h"
#include "kit/desktop/desktop_button.h"
#include "zorvpilot/device/device_file_methods.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QAbstractScrollArea>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

namespace zorv::space_test {
namespace {

// Most tests here drive the controller directly and one drives the view with the mouse. The dialog
// hooks are static functions that return a reference, so a replacement outlives the test that made
// it unless the fixture puts the old one back.
class RemoteFileExplorer : public DeviceSettingsTest {
protected:
    void SetUp() override {
        DeviceSettingsTest::SetUp();
        savedSave = RemoteFileExplorerView::saveFileDialog();
        savedOpen = RemoteFileExplorerView::openFileDialog();
    }
    void TearDown() override {
        // The replacements capture the fixture and locals of the test body by reference. Those
        // locals are gone by now, so the saved functions have to go back before another test can
        // call the hooks.
        RemoteFileExplorerView::saveFileDialog() = savedSave;
        RemoteFileExplorerView::openFileDialog() = savedOpen;
        DeviceSettingsTest::TearDown();
    }
    // A controller made ready as its view makes it, without a first listing.
    std::unique_ptr<RemoteFileExplorerController> explorer() {
        auto c = std::make_unique<RemoteFileExplorerController>(QStringLiteral("另一台"), other, &service);
        // Without a client the listing ends in "设备未连接", as the lonely controller in the first test
        // shows, so this must come before any remote call.
        c->deviceClient = service.deviceClient();
        return c;
    }
    // The names keep the order of the entries, so a comparison also checks the sorting that the
    // tests rely on when they pick an entry by index.
    static QStringList names(const RemoteFileExplorerController &c) {
        QStringList out;
        for (const auto &i : c.items)
            out << i.name;
        return out;
    }
    // Builds an entry without listing a folder, so a test can leave out the size or give one that
    // differs from the file. isDirectory keeps its default.
    pilot::DirectoryItem fileItem(const QString &path, std::optional<std::int64_t> size) {
        pilot::DirectoryItem item;
        item.name = QFileInfo(path).fileName();
        item.path = path;
        item.size = size;
        return item;
    }
    std::function<QString(QWidget *, QString, QString)> savedSave;
    std::function<QString(QWidget *)> savedOpen;
};

// Walks down and back while checking path and history together, then repeats with refusals. Each
// step starts from the history the step before left, so the order of the calls is part of the
// test.
TEST_F(RemoteFileExplorer, NavigationKeepsTheHistoryAndAFailedListingKeepsThePath) {
    writeFile(peer.root + QStringLiteral("/Users/me/笔记.md"), "# 你好");
    writeFile(peer.root + QStringLiteral("/data/x.bin"), "x");
    auto c = explorer();
    test::run(c->listDirectory(QStringLiteral("/")));
    // The peer sorts by name with capitals first, which makes items[0] the folder Users for the
    // steps below.
    EXPECT_EQ(names(*c), (QStringList{QStringLiteral("Users"), QStringLiteral("data")}));
    EXPECT_EQ(c->currentPath, QStringLiteral("/"));
    EXPECT_TRUE(c->pathHistory.isEmpty()) << "listing the path shown pushes nothing";

    pilot::DirectoryItem users = c->items[0];
    test::run(c->enterDirectory(users));
    test::run(c->enterDirectory(c->items[0])); // /Users/me
    EXPECT_EQ(c->currentPath, QStringLiteral("/Users/me"));
    // The history holds the folders that were left, the newest last. The folder now shown is not
    // in it.
    EXPECT_EQ(c->pathHistory, (QStringList{QStringLiteral("/"), QStringLiteral("/Users")}));
    test::run(c->enterDirectory(c->items[0])); // a file: nothing
    EXPECT_EQ(c->currentPath, QStringLiteral("/Users/me"));
    // Going back takes "/Users" off the history and does not push "/Users/me", so there is no way
    // forward again.
    test::run(c->goBack());
    EXPECT_EQ(c->currentPath, QStringLiteral("/Users"));
    EXPECT_EQ(c->pathHistory, QStringList{QStringLiteral("/")});
    // Going to the root is an ordinary move: it pushes the folder being left, here "/Users", and
    // does not clear the history.
    test::run(c->goRoot());
    EXPECT_EQ(c->pathHistory, (QStringList{QStringLiteral("/"), QStringLiteral("/Users")}));
    EXPECT_EQ(c->currentPath, QStringLiteral("/"));

    // The device's refusal: its text, no entries, the path as it was.
    test::run(c->listDirectory(QStringLiteral("/没有")));
    EXPECT_EQ(c->errorMessage, QStringLiteral("目录不存在"));
    EXPECT_TRUE(c->items.isEmpty());
    EXPECT_EQ(c->currentPath, QStringLiteral("/"));
    EXPECT_FALSE(c->isLoading);
    // A failed back: the path taken from the history stays shown.
    QDir(peer.root + QStringLiteral("/Users")).removeRecursively();
    // The newest history entry is still "/Users", which also shows that the refused "/没有" pushed
    // nothing. Had it pushed "/", this step would lead there instead.
    test::run(c->goBack());
    EXPECT_EQ(c->currentPath, QStringLiteral("/Users"));
    EXPECT_EQ(c->errorMessage, QStringLiteral("目录不存在"));

    // Without a device client, and with a device that left the hub.
    RemoteFileExplorerController lonely(QStringLiteral("x"), other, &service);
    // This controller never gets a client. Each call then reports in its own way and does not
    // throw: the listing sets an error text, the new folder returns false and the preview returns
    // nullopt.
    test::run(lonely.listDirectory(QStringLiteral("/")));
    EXPECT_EQ(lonely.errorMessage, QStringLiteral("设备未连接"));
    EXPECT_FALSE(test::run(lonely.createRemoteDirectory(QStringLiteral("a"))));
    EXPECT_EQ(test::run(lonely.previewFile(fileItem(QStringLiteral("/a"), 1))), std::nullopt);
    test::run(pilot::DeviceClient::getInstance(spaceId).disconnect());
    // Here the client is still set but its connection is gone, so the failure comes from the call
    // itself and its text follows "加载失败: ". The device's own refusals above carry no such prefix.
    test::run(c->refresh());
    EXPECT_EQ(c->errorMessage, QStringLiteral("加载失败: 未连接到服务器"));
}

// Two listings run at once and the answers arrive in the opposite order to the requests. The peer
// holds "/slow" until the test lets it go, so the order does not depend on timing.
TEST_F(RemoteFileExplorer, TheNewestOfOverlappingListingsIsTheOneShown) {
    writeFile(peer.root + QStringLiteral("/slow/a.txt"), "a");
    writeFile(peer.root + QStringLiteral("/fast/b.txt"), "b");
    auto c = explorer();
    peer.holdPath = QStringLiteral("/slow");
    auto slow = c->listDirectory(QStringLiteral("/slow"));
    // The peer counts a listing before it starts to hold it, so a count of 1 means that the slow
    // request has arrived. Only then is the fast one sent, which makes it the newer of the two.
    ASSERT_TRUE(test::waitUntil([&] { return peer.listCalls == 1; }));
    test::run(c->listDirectory(QStringLiteral("/fast")));
    EXPECT_EQ(c->currentPath, QStringLiteral("/fast"));
    // Releasing before the fast listing has finished would let the answers come in either order,
    // and the test would no longer prove anything.
    peer.release = true;
    // Waiting for the old task to end makes sure that its late answer has been handled before the
    // checks below look at the state.
    test::run(std::move(slow));
    EXPECT_EQ(c->currentPath, QStringLiteral("/fast")) << "the older answer came last and changes nothing";
    EXPECT_EQ(names(*c), QStringList{QStringLiteral("b.txt")});
    // The path starts as "/", and just the listing that was shown pushed it. A second entry would
    // mean that the outdated answer had touched the history too.
    EXPECT_EQ(c->pathHistory, QStringList{QStringLiteral("/")});
    EXPECT_FALSE(c->isLoading);
}

// Checks the split at 524288 bytes from both sides, and that the first write replaces the remote
// file while later ones append to it.
TEST_F(RemoteFileExplorer, UploadsTravelInChunksAndAnEmptyFileIsWrittenOnce) {
    auto c = explorer();
    test::run(c->listDirectory(QStringLiteral("/")));
    struct Case {
        const char *name;
        QString folder;
        qsizetype size;
        QString target;
        QList<bool> appends; // one per write
    };
    // An empty file still needs one write, or it would not appear on the device. 524288 bytes fit
    // in one write, and 524289 take two, of 524288 bytes and 1 byte. The folder "/data/" checks
    // that a closing slash is not doubled in the target path.
    const Case cases[] = {
        {"empty file into the root", QStringLiteral("/"), 0, QStringLiteral("/a.txt"), {false}},
        {"one chunk exactly", QStringLiteral("/data"), 524288, QStringLiteral("/data/a.txt"), {false}},
        {"one byte more", QStringLiteral("/data/"), 524289, QStringLiteral("/data/a.txt"), {false, true}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        peer.writes.clear();
        // The upload goes to the folder in currentPath. Setting it directly skips a listing, and
        // "/data" need not exist yet because the peer creates missing folders on a write.
        c->currentPath = k.folder;
        const QByteArray bytes = pattern(k.size);
        writeFile(localFiles.path() + QStringLiteral("/a.txt"), bytes);
        test::run(c->uploadFile(localFiles.path() + QStringLiteral("/a.txt"), QStringLiteral("a.txt")));
        QList<bool> appends;
        for (const Json &w : peer.writes) {
            appends << w["append"].get<bool>();
            EXPECT_EQ(QString::fromStdString(w["path"].get<std::string>()), k.target);
            // The limit counts the bytes of the file, so the text is decoded first; base64 makes
            // it about a third longer.
            EXPECT_LE(QByteArray::fromBase64(QByteArray::fromStdString(w["contentBase64"].get<std::string>())).size(), 524288);
        }
        EXPECT_EQ(appends, k.appends);
        // Comparing the stored file catches chunks that are lost, repeated or joined in the wrong
        // order, which the append flags alone would not show.
        EXPECT_EQ(readFile(peer.local(k.target)), bytes);
        EXPECT_TRUE(SettingsToast::shown().contains(QStringLiteral("上传完成: a.txt")));
        // The name and the progress mark a running upload, so both must be back to their idle
        // values once it ends.
        EXPECT_FALSE(c->uploadingFileName);
        EXPECT_EQ(c->uploadProgress, 0);
    }
    // A refused write: its text, or the fallback; the local file is closed either way.
    peer.root = QStringLiteral("/proc/1/nonexistent-root");
    try {
        // No file can be created under this root, so the peer answers success = false without an
        // error text. That leads to the fallback text, which reaches both the exception and the
        // toast.
        test::run(c->uploadFile(localFiles.path() + QStringLiteral("/a.txt"), QStringLiteral("a.txt")));
        ADD_FAILURE() << "the upload should fail";
    } catch (const std::exception &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("写入远程文件失败"));
    }
    EXPECT_TRUE(SettingsToast::shown().contains(QStringLiteral("上传失败: 写入远程文件失败")));
    EXPECT_FALSE(c->uploadingFileName);
}

// The first half checks which calls a download makes for each size, the second that a failed
// download leaves the local folder untouched.
TEST_F(RemoteFileExplorer, DownloadsAskForAMissingSizeAndAFailureLeavesTheChosenFileAsItWas) {
    auto c = explorer();
    struct Case {
        const char *name;
        qsizetype size;
        bool sizeInListing;
        QList<std::int64_t> limits; // of the chunk reads
        int infoCalls;
    };
    // A listed size of 0 is looked up once more, like a missing one, and then no chunk is read but
    // an empty file is still written. For 524289 bytes the second read asks for the 1 byte that is
    // left, not for a full chunk.
    const Case cases[] = {
        {"zero bytes", 0, true, {}, 1},
        {"one chunk exactly", 524288, true, {524288}, 0},
        {"one byte more", 524289, true, {524288, 1}, 0},
        {"no size in the listing", 1000, false, {1000}, 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        peer.reads.clear();
        peer.infoCalls = 0;
        const QByteArray bytes = pattern(k.size);
        writeFile(peer.root + QStringLiteral("/f.bin"), bytes);
        const QString target = localFiles.path() + QStringLiteral("/下载 f.bin");
        test::run(c->downloadFile(fileItem(QStringLiteral("/f.bin"), k.sizeInListing ? std::optional<std::int64_t>(k.size) : std::nullopt),
                                  target));
        QList<std::int64_t> limits;
        for (const Json &r : peer.reads)
            limits << r["limit"].get<std::int64_t>();
        EXPECT_EQ(limits, k.limits);
        EXPECT_EQ(peer.infoCalls, k.infoCalls);
        // The cases share one target. The last writes 1000 bytes over a file of 524289, so this
        // also shows that old contents do not remain behind the new ones.
        EXPECT_EQ(readFile(target), bytes);
        EXPECT_FALSE(c->downloadingFileName);
        EXPECT_EQ(c->downloadProgress, 0);
    }
    EXPECT_TRUE(SettingsToast::shown().contains(QStringLiteral("下载完成: f.bin")));

    // Failures: a read error in the second chunk, chunks with no bytes (the file shrank), a missing file.
    // The user's own file at the chosen path stays as it was, and nothing is left beside it.
    const QString mine = localFiles.path() + QStringLiteral("/我的.bin");
    // failAt and empty are handed to the peer's failChunkAt and emptyChunks; -1 lets the chunk
    // reads through.
    struct Failure {
        const char *name;
        int failAt;
        bool empty;
        QString remote;
        QString text;
    };
    const Failure failures[] = {
        {"second chunk refused", 1, false, QStringLiteral("/f.bin"), QStringLiteral("读取中断")},
        {"no bytes before the end", -1, true, QStringLiteral("/f.bin"), QStringLiteral("远程文件在下载途中变短了")},
        {"no such file", -1, false, QStringLiteral("/missing.bin"), QStringLiteral("文件不存在")},
    };
    // One byte over a chunk makes two reads, so there is a second chunk that can be refused.
    writeFile(peer.root + QStringLiteral("/f.bin"), pattern(524289));
    for (const Failure &k : failures) {
        SCOPED_TRACE(k.name);
        writeFile(mine, "用户自己的内容");
        peer.failChunkAt = k.failAt;
        peer.emptyChunks = k.empty;
        // The peer numbers a read by the length of this list. It must be empty here, or failAt = 1
        // would no longer mean the second chunk of this download.
        peer.reads.clear();
        SettingsToast::shown().clear();
        try {
            // The missing file is given without a size, so the download has to ask for its
            // information first, and the refusal comes before a chunk is read.
            test::run(c->downloadFile(fileItem(k.remote, k.remote == u"/f.bin" ? std::optional<std::int64_t>(524289) : std::nullopt), mine));
            ADD_FAILURE() << "the download should fail";
        } catch (const std::exception &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), k.text);
        }
        // Chunks without bytes bring the download no nearer to its end, so it has to give up
        // instead of asking again and again.
        EXPECT_LE(peer.reads.size(), 2);
        // The whole list is compared, so a second toast or a "下载完成" beside the failure would be
        // caught. That is why it is cleared before each case.
        EXPECT_EQ(SettingsToast::shown(), QStringList{QStringLiteral("下载失败: ") + k.text});
        EXPECT_EQ(readFile(mine), QByteArray("用户自己的内容"));
        // Hidden files are listed too, so a partial file under a hidden name would show up here.
        // "下载 f.bin" is left from the successful cases above.
        EXPECT_EQ(QDir(localFiles.path()).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{QStringLiteral("下载 f.bin"), QStringLiteral("我的.bin")}));
        EXPECT_FALSE(c->downloadingFileName);
    }
}

// Covers the calls that return a value: text or nullopt for a preview, a bool for a new folder,
// and the plain file name offered when saving.
TEST_F(RemoteFileExplorer, PreviewNewFolderAndSaveNames) {
    writeFile(peer.root + QStringLiteral("/说明.txt"), "第一行\n😀");
    writeFile(peer.root + QStringLiteral("/大.txt"), QByteArray(102401, 'a'));
    // The length is given because the data ends in a zero byte, which would otherwise end the
    // string. 0xff cannot occur in UTF-8, so this is not text.
    writeFile(peer.root + QStringLiteral("/图.bin"), QByteArray("\xff\xfe\x00", 3));
    auto c = explorer();
    // The entry claims 10 bytes while the file has 14: 9 for the three characters, 1 for the line
    // break and 4 for the emoji. The whole text must arrive all the same.
    EXPECT_EQ(test::run(c->previewFile(fileItem(QStringLiteral("/说明.txt"), 10))), QStringLiteral("第一行\n😀"));
    // 102401 is one byte over the limit of 102400. The preview is then missing altogether, not cut
    // short.
    EXPECT_EQ(test::run(c->previewFile(fileItem(QStringLiteral("/大.txt"), 102401))), std::nullopt);
    EXPECT_EQ(test::run(c->previewFile(fileItem(QStringLiteral("/图.bin"), 3))), std::nullopt);
    ASSERT_FALSE(peer.reads.isEmpty());
    // The limit travels with the request, so the device can refuse a file that is larger than its
    // listing said.
    EXPECT_EQ(peer.reads.first()["maxBytes"].get<std::int64_t>(), 102400);

    c->currentPath = QStringLiteral("/data");
    // The name is taken relative to currentPath and may hold several levels; here both "新 文件夹" and
    // "子" are created.
    EXPECT_TRUE(test::run(c->createRemoteDirectory(QStringLiteral("新 文件夹/子"))));
    EXPECT_TRUE(QFileInfo(peer.root + QStringLiteral("/data/新 文件夹/子")).isDir());

    // The name comes from the other device, so just the part after the last slash or backslash is
    // kept, without outer spaces. ".." and an empty last part, as in "dir/", name no file and
    // become "download".
    const struct {
        const char *in, *out;
    } saveNames[] = {{"report.pdf", "report.pdf"}, {"../../etc/passwd", "passwd"}, {"a\\b\\c.txt", "c.txt"},
                     {"..", "download"},           {"dir/", "download"},           {"  空格.md ", "空格.md"}};
    for (const auto &n : saveNames)
        EXPECT_EQ(RemoteFileExplorerController::suggestedSaveName(QString::fromUtf8(n.in)), QString::fromUtf8(n.out)) << n.in;
}

TEST_F(RemoteFileExplorer, IconSizeAndSubtitleTexts) {
    // The last extension decides, in any letter case: "archive.tar.gz" counts as gz. Names without
    // one, and ".bashrc", get the plain file icon.
    const struct {
        const char *name, *icon;
    } icons[] = {{"Makefile", "file"}, {"archive.tar.gz", "file-archive"}, {"README.MD", "file-text"}, {"a.rs", "code"},
                 {"b.TOML", "settings"}, {"c.webp", "image"}, {"d.flac", "file-audio"}, {"e.mkv", "file-video"},
                 {"f.apk", "smartphone"}, {"g.unknown", "file"}, {".bashrc", "file"}};
    for (const auto &i : icons)
        EXPECT_EQ(RemoteFileExplorerView::_getFileIcon(QString::fromUtf8(i.name)), QString::fromUtf8(i.icon)) << i.name;
    // The unit changes at exact powers of 1024 and is chosen before rounding. 1073741823 is one
    // byte short of a GB, so it stays in MB and rounds up to "1024.0 MB".
    const struct {
        std::int64_t bytes;
        const char *text;
    } sizes[] = {{0, "0 B"}, {1023, "1023 B"}, {1024, "1.0 KB"}, {1536, "1.5 KB"}, {1048576, "1.0 MB"},
                 {1073741823, "1024.0 MB"}, {1073741824, "1.0 GB"}};
    for (const auto &s : sizes)
        EXPECT_EQ(RemoteFileExplorerView::sizeText(s.bytes), QString::fromUtf8(s.text)) << s.bytes;
    pilot::DirectoryItem file;
    file.name = QStringLiteral("a.txt");
    file.size = 1536;
    file.modified = QStringLiteral("2026-01-02T03:04:05Z");
    EXPECT_EQ(RemoteFileExplorerView::_buildItemSubtitle(file), QStringLiteral("1.5 KB  ·  2026-01-02 03:04"));
    file.modified = QStringLiteral("2026-11-12T23:59:00+08:00");
    EXPECT_EQ(RemoteFileExplorerView::_buildItemSubtitle(file), QStringLiteral("1.5 KB  ·  2026-11-12 23:59")) << "no conversion";
    // A time that cannot be read is left out together with its separator, and the size stands
    // alone.
    file.modified = QStringLiteral("昨天");
    EXPECT_EQ(RemoteFileExplorerView::_buildItemSubtitle(file), QStringLiteral("1.5 KB"));
    pilot::DirectoryItem folder;
    folder.isDirectory = true;
    // A folder's size is never part of its text, even when the device sends one.
    folder.size = 4096;
    folder.modified = QStringLiteral("2026-01-02T03:04:05.123Z");
    EXPECT_EQ(RemoteFileExplorerView::_buildItemSubtitle(folder), QStringLiteral("2026-01-02 03:04"));
    folder.modified.reset();
    EXPECT_EQ(RemoteFileExplorerView::_buildItemSubtitle(folder), QString());
}

// Goes through the same steps with real mouse events. Row and button positions are asked from the
// view, and each step waits for its result because the answers come over the hub.
TEST_F(RemoteFileExplorer, TheViewEntersFoldersDownloadsAndPreviewsWithTheMouse) {
    writeFile(peer.root + QStringLiteral("/文档/说明.txt"), "内容 ✓");
    writeFile(peer.root + QStringLiteral("/文档/二进制.bin"), QByteArray("\xff\xfe", 2));
    openWindow();
    auto *c = new RemoteFileExplorerController(QStringLiteral("另一台"), other, &service);
    auto *view = new RemoteFileExplorerView(c, &window->window);
    // Qt deletes children with their parent, so the controller goes when the view goes.
    c->setParent(view);
    view->resize(800, 600);
    view->show();
    ASSERT_TRUE(test::waitUntil([&] { return view->fileCount() == 1; }));
    EXPECT_FALSE(view->toolbarButton(QStringLiteral("后退"))->isEnabled());
    EXPECT_EQ(view->pathShown(), QStringLiteral("/"));
    QAbstractScrollArea *list = view->fileList();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, view->fileRowRect(0).center());
    // Both conditions are needed: the clicks below aim at rows, so the new rows have to be there
    // as well as the new path.
    ASSERT_TRUE(test::waitUntil([&] { return c->currentPath == QStringLiteral("/文档") && view->fileCount() == 2; }));
    EXPECT_TRUE(view->toolbarButton(QStringLiteral("后退"))->isEnabled());
    EXPECT_EQ(view->pathShown(), QStringLiteral("/文档"));
    // The list is asked for again after the move, so the clicks below reach the widget that is
    // shown now.
    list = view->fileList();
    // Row 0 is "二进制.bin" and row 1 "说明.txt", by name. The text takes 6 bytes for the two
    // characters, 1 for the space and 3 for the check mark. The time is the fixed one the peer
    // sends.
    EXPECT_EQ(view->fileSubtitle(1), QStringLiteral("10 B  ·  2026-03-04 05:06"));

    // The download button asks where to save, with the plain name.
    QString asked;
    // Takes the place of the dialog, which would wait for a user, and keeps what the view passed
    // to it. The returned path is the user's choice; an empty one means cancelled.
    RemoteFileExplorerView::saveFileDialog() = [&](QWidget *, QString title, QString name) {
        asked = title + QStringLiteral("|") + name;
        return localFiles.path() + QStringLiteral("/") + name;
    };
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, view->fileButtonRect(1).center());
    ASSERT_TRUE(waitToast(QStringLiteral("下载完成: 说明.txt")));
    EXPECT_EQ(asked, QStringLiteral("保存文件|说明.txt"));
    EXPECT_EQ(readFile(localFiles.path() + QStringLiteral("/说明.txt")), QByteArray("内容 ✓"));
    // A cancelled save dialog does nothing.
    RemoteFileExplorerView::saveFileDialog() = [](QWidget *, QString, QString) { return QString(); };
    // Emptied first, so that a read made despite the cancelled dialog would be seen.
    peer.reads.clear();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, view->fileButtonRect(1).center());
    test::pump();
    EXPECT_TRUE(peer.reads.isEmpty());

    // A long press previews a text file; one that is not text gives a toast.
    dismissToasts();
    // The button stays down until the preview is open, since an early release would make this a
    // click and not a long press.
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, view->fileRowRect(1).center());
    ASSERT_TRUE(test::waitUntil([&] { return visibleChild<QPlainTextEdit>(QStringLiteral("RemotePreviewText")); }));
    EXPECT_EQ(visibleChild<QPlainTextEdit>(QStringLiteral("RemotePreviewText"))->toPlainText(), QStringLiteral("内容 ✓"));
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, view->fileRowRect(1).center());
    QTest::keyClick(visibleChild<QPlainTextEdit>(QStringLiteral("RemotePreviewText")), Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return !visibleChild<QPlainTextEdit>(QStringLiteral("RemotePreviewText")); }));
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, view->fileRowRect(0).center());
    ASSERT_TRUE(waitToast(QStringLiteral("无法预览: 二进制.bin")));
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, view->fileRowRect(0).center());

    // Upload through the toolbar, then back; a refusal shows in the error view with "重试".
    writeFile(localFiles.path() + QStringLiteral("/上传.txt"), "up");
    RemoteFileExplorerView::openFileDialog() = [&](QWidget *) { return localFiles.path() + QStringLiteral("/上传.txt"); };
    view->toolbarButton(QStringLiteral("上传文件"))->click();
    ASSERT_TRUE(waitToast(QStringLiteral("上传完成: 上传.txt")));
    // The third row appears without a click on refresh, so the upload itself lists the folder
    // again.
    ASSERT_TRUE(test::waitUntil([&] { return view->fileCount() == 3; }));
    EXPECT_EQ(readFile(peer.root + QStringLiteral("/文档/上传.txt")), QByteArray("up"));
    // Removing the open folder on the peer makes the next refresh fail while the view still shows
    // its path.
    QDir(peer.root + QStringLiteral("/文档")).removeRecursively();
    view->toolbarButton(QStringLiteral("刷新"))->click();
    ASSERT_TRUE(test::waitUntil([&] { return visibleChild<QLabel>(QStringLiteral("RemoteFileErrorText")); }));
    EXPECT_EQ(visibleChild<QLabel>(QStringLiteral("RemoteFileErrorText"))->text(), QStringLiteral("目录不存在"));
    EXPECT_EQ(view->pathShown(), QStringLiteral("/文档"));
    view->toolbarButton(QStringLiteral("后退"))->click();
    // A step back sets the path even when its listing fails, so the path alone does not prove
    // success. The error and the loading state have to be clear as well.
    ASSERT_TRUE(test::waitUntil([&] { return c->currentPath == QStringLiteral("/") && !c->errorMessage && !c->isLoading; }));
    // The only folder in the root was removed above, so the listing succeeds with no entries and
    // the view shows its empty state, not an error.
    EXPECT_EQ(view->fileCount(), 0);
    EXPECT_TRUE(visibleChild(QStringLiteral("RemoteFileEmpty")));
}

TEST_F(RemoteFileExplorer, TheServingDevicesOwnFileMethodsKeepToItsSharedFolders) {
    // The other device's own file methods in place of the stand-in, sharing one folder.
    const QString shared = QFileInfo(peerFiles.path()).canonicalFilePath() + QStringLiteral("/共享 资料");
    writeFile(shared + QStringLiteral("/说明.txt"), "共享的内容 ✓");
    writeFile(peerFiles.path() + QStringLiteral("/私有.txt"), "不共享");
    pilot::DeviceFileMethods &methods = pilot::DeviceFileMethods::forDevice(other);
    methods.setSharedFolders(pilot::SharedFolders(QStringList{shared}));
    methods.registerOn(*pilot::DeviceConnectionManager::getInstance(other).rpcServer());
    auto c = explorer();
    // These methods take real paths on disk, not paths below the peer's root, so the shared folder
    // is opened by its full path.
    test::run(c->listDirectory(shared));
    ASSERT_EQ(names(*c), QStringList{QStringLiteral("说明.txt")}) << c->errorMessage.value_or(QString()).toStdString();
    test::run(c->downloadFile(c->items[0], localFiles.path() + QStringLiteral("/说明.txt")));
    EXPECT_EQ(readFile(localFiles.path() + QStringLiteral("/说明.txt")), QByteArray("共享的内容 ✓"));
    EXPECT_EQ(test::run(c->previewFile(c->items[0])), QStringLiteral("共享的内容 ✓"));
    // One byte over a chunk, so the real methods have to handle a replacing write followed by an
    // appending one.
    writeFile(localFiles.path() + QStringLiteral("/上传.bin"), pattern(524289));
    test::run(c->uploadFile(localFiles.path() + QStringLiteral("/上传.bin"), QStringLiteral("上传.bin")));
    EXPECT_EQ(readFile(shared + QStringLiteral("/上传.bin")), pattern(524289));
    // Outside the shared folder: refused, shown as the device's text, the path kept.
    test::run(c->listDirectory(QStringLiteral("/etc")));
    // Just the presence of a text is checked, so the wording of the refusal can change freely.
    EXPECT_TRUE(c->errorMessage.has_value());
    EXPECT_TRUE(c->items.isEmpty());
    EXPECT_EQ(c->currentPath, shared);
    const QString mine = localFiles.path() + QStringLiteral("/私有.txt");
    // The size is given, so the download skips the information call and the refusal has to come
    // from the read itself.
    EXPECT_THROW(test::run(c->downloadFile(fileItem(peerFiles.path() + QStringLiteral("/私有.txt"), 9), mine)), std::exception);
    EXPECT_FALSE(QFileInfo::exists(mine)) << "nothing is left of a refused download";
    // The methods object is looked up by device and is not owned by this test, so the sharing is
    // taken back at the end.
    methods.setSharedFolders(std::nullopt);
}

} // namespace
} // namespace zorv::space_test
