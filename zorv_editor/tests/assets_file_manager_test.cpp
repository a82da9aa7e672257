// The asset manager base: folder layout, names that must stay one path segment,
// pictures fetched from a real local HTTP server or copied from a path, and
// pasted picture bytes stored as PNG.
#include "testsupport/test_support.h"
#include "zorv_editor/file_utils.h"
#include "zorv_editor/zorv_assets_file_manager.h"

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

namespace {

// A manager over a temporary root that records what it was asked to register.
class TestAssetsManager : public ZorvAssetsFileManager {
public:
    explicit TestAssetsManager(QString root) : _root(std::move(root)) {}
    QCoro::Task<QString> getRootDir() override { co_return QString(_root); } // a copy: co_return moves
    QCoro::Task<std::optional<ZorvAssetsFile>> getFileInfo(QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QByteArray>> readFile(QString) override { co_return std::nullopt; }
    QCoro::Task<> uploadFile(QString uuid, QString path) override {
        uploads.append({uuid, path});
        co_return;
    }
    QCoro::Task<std::optional<ZorvAssetsFile>> createFile(QString, QByteArray) override { co_return std::nullopt; }
    QList<std::pair<QString, QString>> uploads;

private:
    QString _root;
};

// A one-shot HTTP answer per path, served on 127.0.0.1.
class TinyHttpServer {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        std::map<QByteArray, QByteArray> headers;
    };
    TinyHttpServer() {
        _server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = _server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    _pending[socket] += socket->readAll();
                    if (!_pending[socket].contains("\r\n\r\n"))
                        return;
                    const QByteArray target = _pending[socket].split(' ').value(1);
                    _pending.erase(socket); // the pointer may come back for a later connection
                    const auto it = answers.find(target);
                    const Answer answer = it == answers.end() ? Answer{404, "missing", {}} : it->second;
                    QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\n";
                    for (const auto &[k, v] : answer.headers)
                        out += k + ": " + v + "\r\n";
                    out += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n";
                    out += answer.body;
                    socket->write(out);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url(const QString &path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(_server.serverPort()).arg(path);
    }
    std::map<QByteArray, Answer> answers;

private:
    QTcpServer _server;
    std::map<QTcpSocket *, QByteArray> _pending;
};

QByteArray pictureBytes(const char *format, QSize size = QSize(3, 2)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return out;
}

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
    using Answer = TinyHttpServer::Answer;
    server.answers["/pics/cat.jpg"] = Answer{200, jpeg, {}};
    server.answers["/quoted"] = Answer{200, "x", {{"Content-Disposition", "attachment; filename=\"x.webp\""}}};
    server.answers["/plain"] = Answer{200, "x", {{"Content-Disposition", "attachment; filename=x.webp"}}};
    server.answers["/typed"] = Answer{200, "x", {{"Content-Type", "image/png; charset=binary"}}};
    server.answers["/hostile"] =
        Answer{200, "x", {{"Content-Disposition", "attachment; filename=\"a.b/../../../etc/x..sh\\\\y\""}}};
    server.answers["/hostile-type"] = Answer{200, "x", {{"Content-Type", "image/p%2F..%2Fng"}}};
    server.answers["/empty"] = Answer{204, "", {}};
    struct Case {
        const char *path;
        const char *suffix; // of the stored file; none: nothing stored
    } cases[] = {
        {"/pics/cat.jpg", ".jpg"}, {"/quoted", ".webp"},    {"/plain", ".webp"},   {"/typed", ".png"},
        {"/hostile", ""},          {"/hostile-type", ""},   {"/empty", nullptr},   {"/missing", nullptr},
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
    const QString source = dir.path() + QStringLiteral("/照片.backup.png");
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("bytes");
    f.close();
    const std::optional<ZorvAssetsFile> file = test::run(manager.parseFile(source));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->path, assets() + u'/' + file->uuid + u'/' + file->uuid + QStringLiteral(".backup.png"));
    EXPECT_EQ(file->name, std::nullopt);
    QFile copy(*file->path);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("bytes"));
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
