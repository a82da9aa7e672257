// The asset manager base: folder layout, names that must stay one path segment,
// pictures fetched from a real local HTTP server or copied from a path, and
// pasted picture bytes stored as PNG.
#include "editor_asset_fixtures.h"
#include "fake_maker_server/fake_maker_server.h"
#include "testsupport/test_support.h"
#include "testsupport/tls_back_end_probe.h"
#include "zorv_editor/file_utils.h"
#include "zorv_editor/zorv_assets_file_manager.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QTimer>
#include <QUrl>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QImage>
#include <QImageReader>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace zorv;
using namespace zorv::editor;
using namespace zorv::editor::fixtures;

namespace {

class AssetsManagerTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    TestAssetsManager manager{dir.path() + QStringLiteral("/root")};
    QString assets() const { return dir.path() + QStringLiteral("/root/assets"); }
    static constexpr const char *kUuid = "6f1c0a52-3b2d-11ef-9a4c-0242ac120002";
};

} // namespace

TEST(AssetFileUtils, NamesAndSuffixes) {
    struct Case {
        const char *path;
        const char *name;
        const char *suffix;
    } cases[] = {
        {"a/b.tar.gz", "b.tar.gz", ".tar.gz"},
        {"photo.2024.png", "photo.2024.png", ".2024.png"},
        {"noext", "noext", ""},
        {"dir.v2/noext", "noext", ""},
        {"C:\\a.b\\cat.jpg", "cat.jpg", ".b\\cat.jpg"}, // single backslashes split names only
        {"C:\\\\pics\\\\cat.jpg", "cat.jpg", ".jpg"},
        {".hidden", ".hidden", ".hidden"},
        {"", "", ""},
        {"图片/照片.PNG", "照片.PNG", ".PNG"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FileUtils::getFileName(QString::fromUtf8(c.path)), QString::fromUtf8(c.name));
        EXPECT_EQ(FileUtils::getFileSuffix(QString::fromUtf8(c.path)), QString::fromUtf8(c.suffix));
    }
}

TEST(AssetFileUtils, SafeSegmentsUuidsAndPlainExtensions) {
    for (const char *bad : {"", ".", "..", "a/b", "..\\x", "a\\b"})
        EXPECT_FALSE(FileUtils::isSafeFileName(QString::fromUtf8(bad))) << bad;
    EXPECT_FALSE(FileUtils::isSafeFileName(QStringLiteral("a") + QChar(0) + QStringLiteral("b")));
    for (const char *good : {"a.png", "...", "照片.png", ".hidden"})
        EXPECT_TRUE(FileUtils::isSafeFileName(QString::fromUtf8(good))) << good;
    EXPECT_TRUE(FileUtils::isUuidText(QStringLiteral("6F1C0A52-3B2D-11EF-9A4C-0242AC120002")));
    for (const char *bad : {"u1", "../../../../etc/passwd00000000000", "6f1c0a52-3b2d-11ef-9a4c-0242ac12000/",
                            "6f1c0a52x3b2d-11ef-9a4c-0242ac120002", "{6f1c0a52-3b2d-11ef-9a4c-0242ac1200}"})
        EXPECT_FALSE(FileUtils::isUuidText(QString::fromUtf8(bad))) << bad;
    struct Case {
        const char *suffix;
        const char *plain;
    } cases[] = {{".png", ".png"},        {".tar.gz", ".gz"},     {".JPEG2000", ".JPEG2000"},
                 {".abcdefghijk", ""},    {"", ""},               {".", ""},
                 {".sh/../../x", ""},     {".p ng", ""},          {".webp\"", ""},
                 {".svg+xml", ""},        {".a.b/c", ""},         {".png%00", ""}};
    for (const Case &c : cases)
        EXPECT_EQ(FileUtils::plainExtension(QString::fromUtf8(c.suffix)), QString::fromUtf8(c.plain)) << c.suffix;
}

TEST(AssetFileUtils, TimeBasedUuidsAreVersionOneAndDistinct) {
    QSet<QString> seen;
    for (int i = 0; i < 2000; ++i) {
        const QString u = UuidUtils::v1();
        ASSERT_TRUE(FileUtils::isUuidText(u)) << u.toStdString();
        EXPECT_EQ(u.at(14), u'1');
        EXPECT_TRUE(QStringLiteral("89ab").contains(u.at(19)));
        EXPECT_EQ(u, u.toLower());
        seen.insert(u);
    }
    EXPECT_EQ(seen.size(), 2000);
}

TEST_F(AssetsManagerTest, AssetPathsStayInTheAssetFolder) {
    const QString uuid = QString::fromLatin1(kUuid);
    const QString dirOf = assets() + u'/' + uuid;
    // Without a name and nothing in the folder: the folder and the uuid; the folder is made.
    EXPECT_EQ(test::run(manager.getAssetFilePath(uuid)), dirOf + u'/' + uuid);
    EXPECT_TRUE(QFileInfo(dirOf).isDir());
    EXPECT_EQ(test::run(manager.getAssetFilePath(uuid, uuid + QStringLiteral(".png"), QStringLiteral(".x"))),
              dirOf + u'/' + uuid + QStringLiteral(".png"));
    QFile f(dirOf + QStringLiteral("/stored.bin"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(test::run(manager.getAssetFilePath(uuid)), dirOf + QStringLiteral("/stored.bin"));
    EXPECT_EQ(test::run(manager.getDownloadDir()), dir.path() + QStringLiteral("/root/download"));

    // Uuids and names from rows, documents and servers never lead elsewhere.
    struct Bad {
        QString uuid;
        std::optional<QString> name;
    } bad[] = {{QStringLiteral("../../outside"), std::nullopt},
               {QStringLiteral(".."), std::nullopt},
               {QStringLiteral("u1"), QStringLiteral("u1.png")},
               {uuid, QStringLiteral("../../../.bashrc")},
               {uuid, QStringLiteral("..")},
               {uuid, QStringLiteral("sub/dir.png")},
               {uuid, QString()}};
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.uuid.toStdString() + " " + b.name.value_or(QStringLiteral("-")).toStdString());
        EXPECT_THROW(test::run(manager.getAssetFilePath(b.uuid, b.name)), AssetPathError);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"root"});
    EXPECT_EQ(QDir(assets()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{uuid});
}

TEST_F(AssetsManagerTest, PicturesFetchedByAddressAreCopiedIntoANewAsset) {
    TinyHttpServer server;
    const QByteArray jpeg = pictureBytes("JPG");
    const QByteArray png = pictureBytes("PNG");
    using Answer = TinyHttpServer::Answer;
    server.answers["/pics/cat.jpg"] = Answer{200, jpeg, {}};
    server.answers["/quoted"] = Answer{200, png, {{"Content-Disposition", "attachment; filename=\"x.webp\""}}};
    server.answers["/plain"] = Answer{200, png, {{"Content-Disposition", "attachment; filename=x.webp"}}};
    server.answers["/typed"] = Answer{200, png, {{"Content-Type", "image/png; charset=binary"}}};
    server.answers["/hostile"] =
        Answer{200, png, {{"Content-Disposition", "attachment; filename=\"a.b/../../../etc/x..sh\\\\y\""}}};
    server.answers["/hostile-type"] = Answer{200, png, {{"Content-Type", "image/p%2F..%2Fng"}}};
    server.answers["/empty"] = Answer{204, "", {}};
    // Only pictures become assets, whatever the name or type says.
    server.answers["/script.png"] = Answer{200, "#!/bin/sh\nrm -rf ~\n", {{"Content-Type", "image/png"}}};
    server.answers["/page.jpg"] = Answer{200, "<html>not found</html>", {}};
    struct Case {
        const char *path;
        const char *suffix; // of the stored file; none: nothing stored
    } cases[] = {
        {"/pics/cat.jpg", ".jpg"}, {"/quoted", ".webp"},    {"/plain", ".webp"},   {"/typed", ".png"},
        {"/hostile", ""},          {"/hostile-type", ""},   {"/empty", nullptr},   {"/missing", nullptr},
        {"/script.png", nullptr},  {"/page.jpg", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        manager.uploads.clear();
        const std::optional<ZorvAssetsFile> file = test::run(manager.parseFile(server.url(QString::fromLatin1(c.path))));
        if (!c.suffix) {
            EXPECT_FALSE(file);
            EXPECT_TRUE(manager.uploads.isEmpty());
            continue;
        }
        ASSERT_TRUE(file);
        ASSERT_TRUE(FileUtils::isUuidText(file->uuid));
        const QString expected =
            assets() + u'/' + file->uuid + u'/' + file->uuid + QString::fromLatin1(c.suffix);
        EXPECT_EQ(file->path, expected);
        EXPECT_TRUE(QFileInfo::exists(expected));
        ASSERT_EQ(manager.uploads.size(), 1);
        EXPECT_EQ(manager.uploads.first(), std::make_pair(file->uuid, expected));
        // The fetched file waits in the download folder under another uuid.
        const QStringList downloads = QDir(dir.path() + QStringLiteral("/root/download"))
                                          .entryList({QStringLiteral("*") + QString::fromLatin1(c.suffix)}, QDir::Files);
        EXPECT_FALSE(downloads.isEmpty());
        for (const QString &d : downloads)
            EXPECT_FALSE(d.startsWith(file->uuid));
    }
    QFile stored(assets() + QStringLiteral("/%1/%1.jpg").arg(test::run(manager.parseFile(server.url("/pics/cat.jpg")))->uuid));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), jpeg);
    // Nothing outside the root was written.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"root"});
}

TEST_F(AssetsManagerTest, AFetchThatGetsNoAnswerFails) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    EXPECT_THROW(test::run(manager.parseFile(QStringLiteral("http://127.0.0.1:%1/x.png").arg(port))), AssetFetchError);
    EXPECT_TRUE(manager.uploads.isEmpty());
}

TEST_F(AssetsManagerTest, LocalFilesAreCopiedAndMissingOnesGiveNothing) {
    EXPECT_FALSE(test::run(manager.parseFile(QString())));
    EXPECT_FALSE(test::run(manager.parseFile(dir.path() + QStringLiteral("/nope.png"))));
    EXPECT_FALSE(test::run(manager.parseFile(dir.path()))); // a folder is no file
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/root")));
    // A file that is no picture never becomes an asset, whatever its name.
    const QString disguised = dir.path() + QStringLiteral("/id_rsa.png");
    ASSERT_TRUE(writeFileBytes(disguised, "-----BEGIN OPENSSH PRIVATE KEY-----\n"));
    EXPECT_FALSE(test::run(manager.parseFile(disguised)));
    EXPECT_TRUE(manager.uploads.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/root")));

    const QString source = dir.path() + QStringLiteral("/照片.backup.png");
    const QByteArray gif = gifBytes();
    ASSERT_TRUE(writeFileBytes(source, gif));
    const std::optional<ZorvAssetsFile> file = test::run(manager.parseFile(source));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->path, assets() + u'/' + file->uuid + u'/' + file->uuid + QStringLiteral(".backup.png"));
    EXPECT_EQ(file->name, std::nullopt);
    QFile copy(*file->path);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), gif);
    EXPECT_EQ(manager.uploads.size(), 1);
    const Json map = file->toMap();
    EXPECT_EQ(map.size(), 8u);
    EXPECT_TRUE(map["size"].is_null());
}

TEST_F(AssetsManagerTest, PicturesAreStoredAsPngNamedByTheirUuid) {
    const std::optional<ZorvAssetsFile> file = test::run(manager.writeImage(pictureBytes("JPG", QSize(5, 4))));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->path, assets() + u'/' + file->uuid + u'/' + file->uuid + QStringLiteral(".png"));
    QImageReader reader(*file->path);
    EXPECT_EQ(reader.format(), QByteArray("png"));
    EXPECT_EQ(reader.size(), QSize(5, 4));
    test::waitUntil([&] { return !manager.uploads.isEmpty(); });
    ASSERT_EQ(manager.uploads.size(), 1);
    EXPECT_EQ(manager.uploads.first().second, *file->path);
    // Bytes that are no picture fail, and nothing is stored.
    EXPECT_ANY_THROW(test::run(manager.writeImage(QByteArray("plain text, not a picture"))));
    EXPECT_ANY_THROW(test::run(manager.writeImage(pictureBytes("PNG").left(40))));
    EXPECT_EQ(QDir(assets()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
}

TEST_F(AssetsManagerTest, AFetchThatStallsFailsAfterTheStallLimitAndStoresNothing) {
    // A server that takes the request and never answers, and one that stops in
    // the middle of the body: each fails once nothing came for the limit.
    test::FakeMakerServer silent(false);
    silent.route("GET", QStringLiteral("never.png"), [](const test::FakeRequest &) { return test::FakeReply::stalled(); });
    TinyHttpServer partial;
    const QByteArray png = pictureBytes("PNG", QSize(40, 40));
    partial.answers["/half.png"] = TinyHttpServer::Answer{200, png, {{"Content-Type", "image/png"}}, png.size() / 2, false};
    manager.setStallTimeoutMs(400);
    // A body cut off by the server is no picture to keep either.
    partial.answers["/cut.png"] = TinyHttpServer::Answer{200, png, {}, png.size() / 2, true};
    EXPECT_THROW(test::run(manager.parseFile(partial.url(QStringLiteral("/cut.png")))), AssetFetchError);
    for (const QString &address : {silent.baseUrl() + QStringLiteral("never.png"), partial.url(QStringLiteral("/half.png"))}) {
        SCOPED_TRACE(address.toStdString());
        QElapsedTimer clock;
        clock.start();
        EXPECT_THROW(test::run(manager.parseFile(address)), AssetFetchError);
        EXPECT_GE(clock.elapsed(), 350);
    }
    EXPECT_EQ(silent.stalledCount(), 1);
    EXPECT_TRUE(manager.uploads.isEmpty());
    EXPECT_TRUE(QDir(assets()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(QDir(dir.path() + QStringLiteral("/root/download")).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(ZorvAssetsFileManager::kStallTimeoutMs, 30000);
}

TEST_F(AssetsManagerTest, ASlowServerThatKeepsSendingIsWaitedFor) {
    // Data every 150 ms keeps a 400 ms stall limit from firing, though the whole
    // answer takes longer than the limit.
    QTcpServer trickle;
    ASSERT_TRUE(trickle.listen(QHostAddress::LocalHost, 0));
    const QByteArray png = pictureBytes("PNG", QSize(30, 30));
    QObject::connect(&trickle, &QTcpServer::newConnection, [&] {
        QTcpSocket *socket = trickle.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, png] {
            socket->readAll();
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                          QByteArray::number(png.size()) + "\r\nConnection: close\r\n\r\n");
            auto *timer = new QTimer(socket);
            auto sent = std::make_shared<qsizetype>(0);
            QObject::connect(timer, &QTimer::timeout, socket, [socket, png, sent, timer] {
                const qsizetype step = png.size() / 5 + 1;
                socket->write(png.mid(*sent, step));
                *sent += step;
                if (*sent >= png.size()) {
                    timer->stop();
                    socket->disconnectFromHost();
                }
            });
            timer->start(150);
        });
    });
    manager.setStallTimeoutMs(400);
    const std::optional<ZorvAssetsFile> file =
        test::run(manager.parseFile(QStringLiteral("http://127.0.0.1:%1/slow.png").arg(trickle.serverPort())));
    ASSERT_TRUE(file);
    QFile stored(*file->path);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), png);
}

TEST_F(AssetsManagerTest, AnswersPastTheSizeCapAreDroppedUnread) {
    // An uncompressed picture of about 30 KB against a 20,000-byte cap: refused whether
    // its length is announced or it just keeps coming; one within the cap is kept.
    const QByteArray big = pictureBytes("BMP", QSize(100, 75));
    const QByteArray small = pictureBytes("BMP", QSize(10, 10));
    ASSERT_GT(big.size(), 20000);
    TinyHttpServer announced;
    announced.answers["/big.bmp"] = TinyHttpServer::Answer{200, big, {}};
    announced.answers["/small.bmp"] = TinyHttpServer::Answer{200, small, {}};
    QTcpServer unannounced;
    ASSERT_TRUE(unannounced.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&unannounced, &QTcpServer::newConnection, [&] {
        QTcpSocket *socket = unannounced.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, big] {
            socket->readAll();
            socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + big);
            socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    });
    manager.setMaxFetchBytes(20000);
    EXPECT_FALSE(test::run(manager.parseFile(announced.url(QStringLiteral("/big.bmp")))));
    EXPECT_FALSE(
        test::run(manager.parseFile(QStringLiteral("http://127.0.0.1:%1/big.bmp").arg(unannounced.serverPort()))));
    EXPECT_TRUE(manager.uploads.isEmpty());
    EXPECT_TRUE(QDir(dir.path() + QStringLiteral("/root/download")).entryList(QDir::Files).isEmpty());
    const std::optional<ZorvAssetsFile> kept = test::run(manager.parseFile(announced.url(QStringLiteral("/small.bmp"))));
    ASSERT_TRUE(kept);
    EXPECT_EQ(manager.uploads.size(), 1);
    EXPECT_EQ(ZorvAssetsFileManager::kMaxFetchBytes, 100 * 1024 * 1024);
}

TEST_F(AssetsManagerTest, PicturesServedByTheFakeServerBecomeAssets) {
    test::FakeMakerServer server(false);
    const QByteArray webp = pictureBytes("WEBP", QSize(6, 5));
    server.route("GET", QStringLiteral("media/图.webp"), [webp](const test::FakeRequest &) {
        return test::FakeReply::raw(webp, 200, "image/webp");
    });
    const std::optional<ZorvAssetsFile> file =
        test::run(manager.parseFile(server.baseUrl() + QStringLiteral("media/%E5%9B%BE.webp")));
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->path->endsWith(QStringLiteral(".webp")));
    EXPECT_EQ(manager.uploads.size(), 1);
}

namespace {
// Receives what QDesktopServices is asked to open for "file" URLs.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl &url) { urls.append(url); }
};
} // namespace

TEST(AssetFileUtils, OpenFolderNamesTheFileByItsLocalUrl) {
    OpenedUrls opened;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
    const QStringList paths{QStringLiteral("/tmp/a folder/照片 #1/100%.png"), QStringLiteral("/srv/notes")};
    for (const QString &path : paths) {
        test::run(FileUtils::openFolder(path));
        test::run(FileUtils::openFile(path));
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(opened.urls.size(), 4);
    for (int i = 0; i < 4; ++i) {
        const QUrl &url = opened.urls.at(i);
        EXPECT_TRUE(url.isLocalFile());
        // The path's separators stay separators: the URL names the file itself.
        EXPECT_EQ(url.toLocalFile(), paths.at(i / 2));
        EXPECT_FALSE(url.toString(QUrl::FullyEncoded).contains(QStringLiteral("%2F")));
    }
    EXPECT_EQ(opened.urls.at(0).toString(QUrl::FullyEncoded),
              QStringLiteral("file:///tmp/a%20folder/%E7%85%A7%E7%89%87%20%231/100%25.png"));
}

#include "assets_file_manager_test.moc"

namespace {

// A fresh process fetches a picture from an HTTPS address where nothing listens.
constexpr char kFetchTlsChild[] = "assets-fetch-tls-back-end";
const test::ChildMode fetchTlsChild(kFetchTlsChild, [] {
    const quint16 port = test::closedLocalPort();
    QTemporaryDir dir;
    TestAssetsManager manager(dir.path() + QStringLiteral("/root"));
    return test::printTlsBackEndLoadsOf([&] {
        try {
            test::run(manager.parseFile(QStringLiteral("https://127.0.0.1:%1/x.png").arg(port)));
        } catch (const std::exception &) {
        }
    });
});

// The manager goes while its first HTTPS fetch waits for the TLS back end:
// "ended <0|1> file <0|1>".
constexpr char kManagerGoneChild[] = "assets-fetch-manager-gone";
const test::ChildMode managerGoneChild(kManagerGoneChild, [] {
    const quint16 port = test::closedLocalPort();
    QTemporaryDir dir;
    auto manager = std::make_unique<TestAssetsManager>(dir.path() + QStringLiteral("/root"));
    bool ended = false;
    bool file = false;
    auto fetch = [](ZorvAssetsFileManager &m, QString url, bool &done, bool &got) -> QCoro::Task<> {
        try {
            got = (co_await m.parseFile(url)).has_value();
        } catch (const std::exception &) {
        }
        done = true;
    };
    auto task = fetch(*manager, QStringLiteral("https://127.0.0.1:%1/x.png").arg(port), ended, file);
    // Nothing ran the event loop: the fetch waits for the back end's load.
    manager.reset();
    test::waitUntil([&] { return ended; });
    QTextStream(stdout) << "ended " << ended << " file " << file << Qt::endl;
    return 0;
});

} // namespace

// The first fetch of a picture by address finds the TLS back end (its plug-in, the OpenSSL
// libraries, their ciphers) loaded off this thread: the request loaded it here, as a pasted
// picture was fetched.
TEST(AssetsFetch, TheFirstHttpsFetchLoadsTheTlsBackEndOffThisThread) {
    EXPECT_EQ(test::tlsBackEndLoadsOfChild(kFetchTlsChild), QStringLiteral("main 0 aside 1"));
}

// A manager destroyed while its fetch waits for the back end: the fetch gives nothing, and
// nothing reads the manager.
TEST(AssetsFetch, AManagerGoneWhileTheBackEndLoadsEndsItsFetchWithNothing) {
    const test::ChildOutcome child = test::runChildMode(kManagerGoneChild);
    ASSERT_TRUE(child.ended);
    EXPECT_EQ(child.exitCode, 0) << child.err.toStdString();
    EXPECT_TRUE(child.out.contains(QLatin1String("ended 1 file 0"))) << child.out.toStdString();
}
