// The video cover fetch against a server on 127.0.0.1: a picture scaled to the frame, and
// every bounded failure (status, size cap, time-out, redirect to another scheme, too many
// redirects, a picture too large to decode, an address that is not http) answering no image.
#include "widgets/media/media_frame_content.h"
#include "widgets/media/video_cover_loader.h"
#include "testsupport/test_support.h"
#include "testsupport/tls_back_end_probe.h"
#include "zorv_richtext/block_node.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <map>

namespace zorv::richtext {
namespace {

// Answers each path with a canned raw response; a path without one is never answered.
class CannedHttpServer final : public QObject {
public:
    CannedHttpServer() {
        EXPECT_TRUE(_server.listen(QHostAddress::LocalHost, 0));
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = _server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray request = socket->readAll();
                    const QByteArray path = request.split(' ').value(1);
                    ++hits[path];
                    const auto it = responses.find(path);
                    if (it == responses.end())
                        return; // hangs
                    socket->write(it->second);
                    socket->flush();
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QString url(const QByteArray &path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(_server.serverPort()).arg(QString::fromLatin1(path));
    }
    void respond(const QByteArray &path, int status, const QByteArray &body, const QByteArray &headers = {}) {
        responses[path] = "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: " +
                          QByteArray::number(body.size()) + "\r\nConnection: close\r\n" + headers + "\r\n" + body;
    }
    std::map<QByteArray, QByteArray> responses;
    std::map<QByteArray, int> hits;

private:
    QTcpServer _server;
};

QByteArray png(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Loads and waits for the answer; none when it did not come in time.
std::optional<QImage> loadCover(VideoCoverLoader &loader, const QString &url, QSize frame = QSize(320, 180)) {
    std::optional<QImage> answer;
    loader.load(url, frame, [&](const QImage &image) { answer = image; });
    EXPECT_FALSE(answer.has_value()); // never inside the call
    QElapsedTimer timer;
    timer.start();
    while (!answer && timer.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return answer;
}

TEST(VideoCoverLoader, APictureIsScaledToCoverTheFrame) {
    CannedHttpServer server;
    server.respond("/cover.png", 200, png(QSize(1920, 1080)));
    server.respond("/moved", 302, {}, "Location: /cover.png\r\n");
    VideoCoverLoader loader;
    const auto image = loadCover(loader, server.url("/cover.png"));
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->size(), QSize(320, 180));
    // A redirect to http on the same server is followed.
    const auto moved = loadCover(loader, server.url("/moved"));
    ASSERT_TRUE(moved.has_value());
    EXPECT_FALSE(moved->isNull());
    // A small picture is not enlarged.
    server.respond("/small.png", 200, png(QSize(100, 50)));
    EXPECT_EQ(loadCover(loader, server.url("/small.png"))->size(), QSize(100, 50));
    EXPECT_EQ(loader.activeLoads(), 0);
}

TEST(VideoCoverLoader, BoundedFailuresAnswerNoImage) {
    CannedHttpServer server;
    server.respond("/missing", 404, "no");
    server.respond("/huge", 200, QByteArray(300 * 1024, 'x'));
    server.respond("/to-file", 302, {}, "Location: file:///etc/passwd\r\n");
    server.respond("/loop", 302, {}, "Location: /loop\r\n");
    server.respond("/garbage", 200, "not a picture");
    // A picture whose header claims a size far beyond the allocation limit.
    QByteArray bomb = png(QSize(8, 8));
    bomb.replace(16, 8, QByteArray::fromHex("0000ea600000ea60")); // 60000 x 60000
    server.respond("/bomb.png", 200, bomb);
    VideoCoverLoaderLimits limits;
    limits.timeoutMs = 400;
    limits.maxBytes = 200 * 1024;
    limits.allocationLimitMb = 16;
    VideoCoverLoader loader(limits);
    for (const QByteArray &path : QByteArrayList{"/missing", "/huge", "/to-file", "/loop", "/garbage", "/bomb.png", "/hangs"}) {
        const auto image = loadCover(loader, server.url(path));
        ASSERT_TRUE(image.has_value()) << path.constData();
        EXPECT_TRUE(image->isNull()) << path.constData();
    }
    EXPECT_EQ(server.hits["/loop"], limits.maxRedirects + 1);
    // Addresses that are not http or https are never fetched.
    for (const QString &text : {QStringLiteral(""), QStringLiteral("/local/cover.png"), QStringLiteral("file:///etc/hosts"),
                                QStringLiteral("ftp://127.0.0.1/a.png"), QStringLiteral("http://")}) {
        EXPECT_FALSE(VideoCoverLoader::isFetchable(text)) << text.toStdString();
        const auto image = loadCover(loader, text);
        ASSERT_TRUE(image.has_value());
        EXPECT_TRUE(image->isNull());
    }
    EXPECT_EQ(loader.activeLoads(), 0);
}

TEST(VideoCoverLoader, ACancelledLoadAnswersNothing) {
    CannedHttpServer server;
    VideoCoverLoader loader;
    bool answered = false;
    const quint64 id = loader.load(server.url("/hangs"), QSize(320, 180), [&](const QImage &) { answered = true; });
    QCoreApplication::processEvents();
    loader.cancel(id);
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
    EXPECT_EQ(loader.activeLoads(), 0);
}

TEST(VideoCoverLoader, CoverLabels) {
    EXPECT_EQ(videoCoverLabel(QStringLiteral("  ")), QStringLiteral("Cover"));
    EXPECT_EQ(videoCoverLabel(QStringLiteral("https://x.test/covers/a.jpg/")), QStringLiteral("Cover: a.jpg"));
    EXPECT_EQ(videoCoverLabel(QStringLiteral("not a uri")), QStringLiteral("Cover: not a uri"));
}


// The cover card of a video row fetches its http cover once (shared by the rebuilt nodes of the
// row) and repaints with it; a cover that fails leaves the gradient.
TEST(VideoCoverLoader, TheCoverCardShowsTheFetchedPictureOrItsGradient) {
    struct RepaintHost final : RenderNodeHost {
        int repaints = 0;
        void repaintBox(const RenderBox &, const QRectF &) override { ++repaints; }
        void addPostFrameCallback(std::function<void()> callback) override { callback(); }
    };
    CannedHttpServer server;
    server.respond("/cover.png", 200, png(QSize(64, 36)));
    server.respond("/broken.png", 500, "no");
    struct Case {
        QByteArray path;
        bool picture;
    } cases[] = {{"/cover.png", true}, {"/broken.png", false}};
    for (const Case &c : cases) {
        VideoBlockFields fields;
        fields.coverUrl = QStringLiteral("  ") + server.url(c.path) + QStringLiteral(" ");
        const auto block = VideoBlockNode::create(QStringLiteral("v"), fields);
        RepaintHost host;
        VideoBlockPlaceholder first(block, false, VideoBlockPlaceholderStatus::cover, EditorTheme::light());
        first.mount(host, nullptr);
        first.layout(320);
        QImage canvas(320, 180, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&canvas);
        first.paint(painter, QRectF(0, 0, 320, 180));
        // A rebuild before the answer shares the fetch.
        VideoBlockPlaceholder second(block, false, VideoBlockPlaceholderStatus::cover, EditorTheme::light());
        second.mount(host, &first);
        first.unmount();
        second.layout(320);
        second.paint(painter, QRectF(0, 0, 320, 180));
        QElapsedTimer timer;
        timer.start();
        while (server.hits[c.path] < 1 || (c.picture && !second.hasCoverImage())) {
            if (timer.elapsed() > 5000)
                break;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(server.hits[c.path], 1);
        EXPECT_EQ(second.hasCoverImage(), c.picture);
        EXPECT_EQ(host.repaints > 0, c.picture);
        second.unmount();
    }
}

} // namespace

namespace {

// A fresh process loads a cover from an HTTPS address where nothing listens, and cancels a
// second load at once: "answered <n>" and the back end's loads.
constexpr char kCoverTlsChild[] = "video-cover-tls-back-end";
const zorv::test::ChildMode coverTlsChild(kCoverTlsChild, [] {
    const quint16 port = zorv::test::closedLocalPort();
    VideoCoverLoader loader;
    int answered = 0;
    return zorv::test::printTlsBackEndLoadsOf([&] {
        loader.load(QStringLiteral("https://127.0.0.1:%1/a.jpg").arg(port), QSize(320, 180),
                    [&](const QImage &) { ++answered; });
        const quint64 cancelled = loader.load(QStringLiteral("https://127.0.0.1:%1/b.jpg").arg(port), QSize(320, 180),
                                              [&](const QImage &) { answered += 10; });
        loader.cancel(cancelled);
        zorv::test::waitUntil([&] { return answered > 0; });
        zorv::test::pump(std::chrono::milliseconds(50));
        QTextStream(stdout) << "answered " << answered << ' ';
    });
});

} // namespace

// The first cover fetched by address finds the TLS back end (its plug-in, the OpenSSL libraries,
// their ciphers) loaded off this thread: the request loaded it here, as the first video block
// was shown; a load cancelled while the back end loads answers nothing.
TEST(VideoCoverLoader, TheFirstHttpsCoverLoadsTheTlsBackEndOffThisThread) {
    const zorv::test::ChildOutcome child = zorv::test::runChildMode(kCoverTlsChild);
    ASSERT_TRUE(child.ended);
    EXPECT_EQ(child.exitCode, 0) << child.err.toStdString();
    EXPECT_TRUE(child.out.contains(QLatin1String("answered 1 main 0 aside 1"))) << child.out.toStdString();
}

} // namespace zorv::richtext
