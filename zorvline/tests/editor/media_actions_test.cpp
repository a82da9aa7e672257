/*
 * Runs the copy and reveal actions of media blocks through the adapter and checks what reaches the
 * outside: the toast, the X clipboard, the session bus and the xdg-open command. An action is
 * resolved to a local file first, from the block's own source or its asset, and only a file inside
 * the space is used. To observe real effects, this program starts itself again as a second
 * clipboard client, claims the file manager's bus name and puts a recording xdg-open on PATH. The
 * fixture runs each action to its end before returning, so results can be read right away.
 */
#include "../session_bus_rerun.h"
#include "media_fixtures.h"

#include "parts/editor/richtext/zorv_line_rich_text_media_action_adapter.h"
#include "zorv_richtext/widgets/object_block_action.h"
#include "zorv_ui/toast_overlay.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

using namespace zorv;
using namespace zorv::test::media;
using richtext::MediaResourceAction;
using richtext::MediaResourceActionIntent;
using richtext::MediaResourceType;

namespace {

// Prints what another X client finds on the clipboard: the PNG bytes in hex, else the text.
const zorv::test::ChildMode clipboardReader("media-clipboard-reader", [] {
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    // The reader then prints nothing, so the caller gets an empty string, which differs from an
    // empty text, printed as "text:".
    if (!data)
        return 2;
    QTextStream out(stdout);
    // The prefix keeps the two kinds apart, so a text that looks like hex cannot pass for a
    // picture.
    if (data->hasFormat(QStringLiteral("image/png")))
        out << "png:" << data->data(QStringLiteral("image/png")).toHex() << "\n";
    else
        out << "text:" << data->text() << "\n";
    return 0;
});

// What a second X client reads from the clipboard while this one serves it.
QString clipboardSeenByAnotherClient() {
    QProcess reader;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Overrides whatever platform the environment names, since the reader must be an X client to
    // see this clipboard.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    reader.setProcessEnvironment(env);
    // Starts this same executable; the argument selects the reader above instead of the tests.
    reader.start(QCoreApplication::applicationFilePath(),
                 {zorv::test::ChildMode::argument("media-clipboard-reader")});
    // This process owns the clipboard and has to answer the reader's request from its event loop.
    // A blocking wait for the child would leave that request unanswered.
    zorv::test::waitUntil([&] { return reader.state() == QProcess::NotRunning; }, std::chrono::seconds(30));
    return QString::fromUtf8(reader.readAllStandardOutput()).trimmed();
}

// org.freedesktop.FileManager1 on a connection of its own, recording ShowItems calls.
class RecordingFileManager : public QDBusVirtualObject {
public:
    // One entry for each call, holding the list of URIs it passed. A comma in a name must not add
    // an item.
    QList<QStringList> shown;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override {
        // Returning false leaves other calls to Qt as unhandled.
        if (message.member() != QStringLiteral("ShowItems"))
            return false;
        shown << message.arguments().value(0).toStringList();
        // A virtual object has to reply by itself; without this the caller would wait until its
        // timeout.
        connection.send(message.createReply());
        return true;
    }
    QString introspect(const QString &) const override {
        return QStringLiteral("<interface name=\"org.freedesktop.FileManager1\"><method name=\"ShowItems\">"
                              "<arg type=\"as\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/></method></interface>");
    }
};

// A space with its asset manager, a toast overlay on a plain widget and the adapter under test.
// Tests build a block, pass it to act() and read the toast that results.
class MediaActionTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        // Shared with the adapter, so an asset stored through storeAsset() is one the adapter can
        // find.
        manager = std::make_shared<ZorvWebAssetsFileManager>(spaceId);
        folders = ZorvLineMediaSpaceFolders::load(spaceId);
        // The adapter decides by these folders whether a file belongs to the space, so they have
        // to be loaded before the first action.
        zorv::test::run(folders->ready());
        // Owned by the host widget as its child; the plain pointer is only for reading the toasts.
        overlay = new ui::ToastOverlay(&host);
        host.resize(600, 400);
        adapter = std::make_unique<ZorvLineRichTextMediaActionAdapter>(manager, folders);
    }

    // Toasts accumulate over a test, so a check of the last one alone does not show that nothing
    // else appeared.
    QStringList toasts() const {
        QStringList texts;
        for (QWidget *toast : overlay->toasts())
            if (auto *label = qobject_cast<QLabel *>(toast))
                texts << label->text();
        return texts;
    }
    QString lastToast() const { return toasts().isEmpty() ? QString() : toasts().last(); }

    // Runs the action's coroutine to completion, so the toast and the clipboard are settled when
    // this returns.
    void act(MediaResourceAction action, MediaResourceType type, richtext::BlockPtr block) {
        zorv::test::run(adapter->handle(MediaResourceActionIntent{action, type, std::move(block)}));
    }

    // The file and the asset id are set independently, so a block can have either, both or an
    // unusable file next to a good id.
    static richtext::BlockPtr image(const QString &file, const QString &assetId = {}) {
        richtext::ImageBlockFields f;
        f.file = file;
        f.assetId = assetId;
        return richtext::ImageBlockNode::create(QStringLiteral("img"), f);
    }
    static richtext::BlockPtr video(const QString &file, const QString &playbackUrl, const QString &assetId = {}) {
        richtext::VideoBlockFields f;
        f.file = file;
        f.playbackUrl = playbackUrl;
        f.assetId = assetId;
        return richtext::VideoBlockNode::create(QStringLiteral("vid"), f);
    }

    // An empty id means that the file could not be stored.
    QString storeAsset(const QByteArray &bytes, const QString &name) {
        const auto file = zorv::test::run(manager->createFile(name, bytes));
        return file ? file->uuid : QString();
    }

    QWidget host;
    ui::ToastOverlay *overlay = nullptr;
    std::shared_ptr<ZorvWebAssetsFileManager> manager;
    std::shared_ptr<ZorvLineMediaSpaceFolders> folders;
    std::unique_ptr<ZorvLineRichTextMediaActionAdapter> adapter;
    // A folder that does not belong to the space, for files that exist but must not be used.
    QTemporaryDir outside;
};

TEST(MediaActionSources, LocalPathsAndAssetIdsOfSources) {
    using namespace richtext_assets;
    struct Case {
        QString text;
        std::optional<QString> path, assetId;
    };
    // Drive and share paths are recognized by their form on any platform and returned unchanged,
    // while a file URI is decoded, so %20 becomes a space. Web and data addresses are neither path
    // nor id. A bare name such as "asset-7" could be either and is returned as both.
    const std::vector<Case> cases = {
        {QStringLiteral(" /home/a/b.png "), QStringLiteral("/home/a/b.png"), std::nullopt},
        {QStringLiteral("C:\\Users\\a\\b.png"), QStringLiteral("C:\\Users\\a\\b.png"), std::nullopt},
        {QStringLiteral("d:/pics/b.png"), QStringLiteral("d:/pics/b.png"), std::nullopt},
        {QStringLiteral("\\\\server\\share\\b.png"), QStringLiteral("\\\\server\\share\\b.png"), std::nullopt},
        {QStringLiteral("file:///tmp/a%20b.png"), QStringLiteral("/tmp/a b.png"), std::nullopt},
        {QStringLiteral("https://h/b.png"), std::nullopt, std::nullopt},
        {QStringLiteral("data:image/png;base64,AA"), std::nullopt, std::nullopt},
        {QStringLiteral("asset-7"), QStringLiteral("asset-7"), QStringLiteral("asset-7")},
        {QStringLiteral("   "), std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(localPathFromSource(c.text), c.path) << c.text.toStdString();
        EXPECT_EQ(assetIdFromSource(c.text), c.assetId) << c.text.toStdString();
    }
    // Common aliases map to the standard type. SVG has no clipboard format, which is why copying
    // one fails in the next test.
    EXPECT_EQ(clipboardFormatForMimeType(QStringLiteral("image/jpg")), QStringLiteral("image/jpeg"));
    EXPECT_EQ(clipboardFormatForMimeType(QStringLiteral("image/x-ms-bmp")), QStringLiteral("image/bmp"));
    EXPECT_EQ(clipboardFormatForMimeType(QStringLiteral("image/svg+xml")), std::nullopt);
}

TEST_F(MediaActionTest, CopyingPathsAndPicturesOnTheRealClipboard) {
    // Only "here" goes on to the body. With "doneElsewhere" the test has already had its run in
    // another process, and without a display it is skipped.
    switch (zorv::test::runOnXDisplay()) {
    case zorv::test::XDisplayRun::unavailable: GTEST_SKIP() << "needs an X display (the test command runs one)";
    case zorv::test::XDisplayRun::doneElsewhere: return;
    case zorv::test::XDisplayRun::here: break;
    }
    // The name has a space and non-ASCII characters, to show that the copied text arrives
    // unchanged.
    const QString inside = writeFile(spaceDir.path() + QStringLiteral("/assets/pics/照片 1.png"), pngBytes(6, 4));
    act(MediaResourceAction::copyPath, MediaResourceType::image, image(inside));
    EXPECT_EQ(lastToast(), QStringLiteral("图片路径已复制"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), inside);
    // Reading the clipboard in the owning process does not prove that others can read it, so a
    // second client asks over X as well.
    EXPECT_EQ(clipboardSeenByAnotherClient(), QStringLiteral("text:") + inside);

    // An http file is skipped; the asset is fetched and its local path used.
    const QString assetId = storeAsset(pngBytes(3, 3), QStringLiteral("asset.png"));
    act(MediaResourceAction::copyPath, MediaResourceType::image, image(QStringLiteral("http://example.com/a.png"), assetId));
    EXPECT_EQ(lastToast(), QStringLiteral("图片路径已复制"));
    // The copied path names the stored asset by its id, not by the original name "asset.png".
    EXPECT_TRUE(QGuiApplication::clipboard()->text().endsWith(u'/' + assetId + QStringLiteral(".png")));

    const QByteArray png = pngBytes(5, 5, Qt::blue);
    const QString pngPath = writeFile(spaceDir.path() + QStringLiteral("/assets/pics/blue.png"), png);
    act(MediaResourceAction::copyImage, MediaResourceType::image, image(pngPath));
    EXPECT_EQ(lastToast(), QStringLiteral("图片已复制到剪贴板"));
    // The very bytes of the file are offered, not a re-encoded picture, so the hex strings match
    // exactly.
    EXPECT_EQ(clipboardSeenByAnotherClient(), QStringLiteral("png:") + QString::fromLatin1(png.toHex()));

    const QString svg = writeFile(spaceDir.path() + QStringLiteral("/assets/pics/shape.svg"),
                                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>");
    act(MediaResourceAction::copyImage, MediaResourceType::image, image(svg));
    EXPECT_EQ(lastToast(), QStringLiteral("复制图片失败"));
    // The failed copy left the clipboard alone: the blue picture from before is still served.
    EXPECT_EQ(clipboardSeenByAnotherClient(), QStringLiteral("png:") + QString::fromLatin1(png.toHex()));
}

TEST_F(MediaActionTest, MissingOutsideAndRemoteSourcesFindNoFile) {
    // Both files really exist, so the refusals below come from their location and not from a
    // missing file.
    const QString outsidePng = writeFile(outside.path() + QStringLiteral("/secret.png"), pngBytes(2, 2));
    const QString outsideClip = writeFile(outside.path() + QStringLiteral("/clip.mp4"), QByteArray(20, 'x'));
    struct Case {
        const char *what;
        MediaResourceAction action;
        MediaResourceType type;
        richtext::BlockPtr block;
        QString toast;
    };
    // Each source fails for its own reason: an address on the web, a path or file URI outside the
    // space, an id nobody stored, and a Windows path, which is not looked up as an asset. The
    // toast depends only on whether the block is a picture or a video.
    const std::vector<Case> cases = {
        {"remote playback only", MediaResourceAction::openPath, MediaResourceType::video,
         video(QString(), QStringLiteral("https://cdn.example.com/v.mp4")), "无法找到视频文件"},
        {"an image outside the space", MediaResourceAction::copyPath, MediaResourceType::image, image(outsidePng),
         "无法找到图片文件"},
        {"an image file URI outside the space", MediaResourceAction::copyImage, MediaResourceType::image,
         image(QUrl::fromLocalFile(outsidePng).toString()), "无法找到图片文件"},
        {"a video outside the space", MediaResourceAction::openPath, MediaResourceType::video,
         video(outsideClip, QString()), "无法找到视频文件"},
        {"an unknown asset", MediaResourceAction::copyPath, MediaResourceType::image,
         image(QString(), QStringLiteral("no-such-asset")), "无法找到图片文件"},
        {"a Windows path is no asset id", MediaResourceAction::copyPath, MediaResourceType::image,
         image(QStringLiteral("C:\\pics\\a.png")), "无法找到图片文件"},
    };
    // A marker text; any action that touched the clipboard in spite of its failure toast would
    // replace it.
    QGuiApplication::clipboard()->setText(QStringLiteral("unchanged"));
    for (const Case &c : cases) {
        act(c.action, c.type, c.block);
        EXPECT_EQ(lastToast(), c.toast) << c.what;
    }
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("unchanged"));
    // Called directly, past the resolving done by handle(), to show that these two methods check
    // the location themselves.
    EXPECT_FALSE(zorv::test::run(adapter->copyImage(outsidePng)));
    EXPECT_FALSE(zorv::test::run(adapter->revealInFileManager(outsidePng)));
}

TEST_F(MediaActionTest, AfterDisposeOnlyTheExpiredToastShows) {
    const QString inside = writeFile(spaceDir.path() + QStringLiteral("/assets/pics/a.png"), pngBytes(2, 2));
    // The file is valid and inside the space, so the disposal is the only reason for the actions
    // to be refused.
    adapter->dispose();
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    for (const MediaResourceAction action :
         {MediaResourceAction::copyPath, MediaResourceAction::copyImage, MediaResourceAction::openPath}) {
        act(action, MediaResourceType::image, image(inside));
        EXPECT_EQ(lastToast(), QStringLiteral("媒体操作已失效"));
    }
    // Three actions give three toasts: one each, with no success or failure message beside it.
    EXPECT_EQ(toasts().size(), 3);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    // Resolving gives nothing after disposal either, even though the file is still there.
    EXPECT_FALSE(zorv::test::run(adapter->resolveLocalPath(
        MediaResourceActionIntent{MediaResourceAction::copyPath, MediaResourceType::image, image(inside)})));
}

TEST_F(MediaActionTest, RevealAsksTheFileManagerOverTheBusThenFallsBackToXdgOpen) {
    // The test needs a private session bus: it claims the file manager's name there and later
    // relies on nobody holding it.
    if (!zorv::test::rerunUnderSessionBus(QStringLiteral("ZORV_TEST_SESSION_BUS")))
        return;
    // A recording xdg-open first on PATH.
    QTemporaryDir bin;
    const QString record = bin.path() + QStringLiteral("/opened.txt");
    const QString script = bin.path() + QStringLiteral("/xdg-open");
    // Each argument is appended to the record on a line of its own, and the exit code comes from
    // XDG_OPEN_EXIT, or is 0 when that is unset. Only %1 is replaced by arg(); the %s is left for
    // printf.
    writeFile(script, QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '%1'\nexit \"${XDG_OPEN_EXIT:-0}\"\n")
                          .arg(record)
                          .toUtf8());
    // A newly written file is not executable, and the PATH lookup would pass over it.
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Put in front, so this script is found before an installed xdg-open.
    qputenv("PATH", (bin.path() + u':' + qEnvironmentVariable("PATH")).toLocal8Bit());

    // A name with a comma: dbus-send's array syntax split it into two items.
    const QString picture = writeFile(spaceDir.path() + QStringLiteral("/assets/pics/a,b 图.png"), pngBytes(2, 2));
    {
        // A connection of its own, so the adapter's call travels over the bus as it would to
        // another program.
        QDBusConnection own = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fm-test"));
        RecordingFileManager fileManager;
        // The object is registered before the name, so whoever finds the name also finds something
        // that answers.
        ASSERT_TRUE(own.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager));
        ASSERT_TRUE(own.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        act(MediaResourceAction::openPath, MediaResourceType::image, image(picture));
        EXPECT_EQ(lastToast(), QStringLiteral("已在文件管理器中定位图片"));
        ASSERT_EQ(fileManager.shown.size(), 1);
        // One call with one item: the comma did not split the name, and the non-ASCII character
        // travels percent-encoded. The next line decodes the URI back to the same path.
        EXPECT_EQ(fileManager.shown.front(), QStringList{QUrl::fromLocalFile(picture).toString(QUrl::FullyEncoded)});
        EXPECT_EQ(QUrl(fileManager.shown.front().front()).toLocalFile(), picture);
        // Gives up the name so that the next action finds no file manager. The object goes too,
        // because the recorder is destroyed before the connection handle.
        own.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        own.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    }
    // Done after the block, when the local handle is gone; a connection stays open while a handle
    // still refers to it.
    QDBusConnection::disconnectFromBus(QStringLiteral("fm-test"));
    // The script creates the record on its first run, so a missing file means the bus call was
    // enough and xdg-open was not started.
    EXPECT_FALSE(QFile::exists(record));

    // No file manager on the bus: the parent folder is opened instead.
    act(MediaResourceAction::openPath, MediaResourceType::image, image(picture));
    // The user sees the same success message for the fallback, so only the record tells the two
    // ways apart.
    EXPECT_EQ(lastToast(), QStringLiteral("已在文件管理器中定位图片"));
    QFile opened(record);
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    // The argument is the folder, not the picture, which xdg-open would open in a viewer. Trimming
    // removes the line end the script adds.
    EXPECT_EQ(QString::fromUtf8(opened.readAll()).trimmed(), QFileInfo(picture).absolutePath());

    // Neither works: the failure toast.
    qputenv("XDG_OPEN_EXIT", "1");
    // The script still runs but now exits with 1, and with no file manager on the bus either, both
    // ways have failed.
    act(MediaResourceAction::openPath, MediaResourceType::image, image(picture));
    EXPECT_EQ(lastToast(), QStringLiteral("无法打开图片路径"));
    // Cleared so that programs started later in this process do not inherit the failing exit code.
    qunsetenv("XDG_OPEN_EXIT");
}

} // namespace
