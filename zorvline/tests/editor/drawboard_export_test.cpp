// The drawboard's PNG export and its picture loader and link opener: export sizes and pixel
// ratios, the PNG at sample pixels, pictures fetched from a server on 127.0.0.1 (404, an empty
// body, a stall past the time-out, other schemes, redirects, the size cap), local paths inside
// and outside the space's folders, and links of every kind.
#include "testsupport/test_support.h"
#include "parts/editor/drawboard/shared/zorv_line_drawboard_png_export.h"
#include "parts/editor/drawboard/zorv_line_drawboard_image_loader.h"
#include "parts/editor/drawboard/zorv_line_drawboard_link_opener.h"
#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/canvas/image_loader_registry.h"
#include "zorv_draw/elements/image_element.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_draw/elements/text_element.h"
#include "zorv_mindmap/widgets/mind_link_opener.h"

#include <QBuffer>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace zorv;

namespace {

// Runs real exports, picture loads and link openings against in-memory canvases, a local HTTP
// server and temporary folders. Small builders make the PNG bytes, the elements and the JSON
// document; an export takes the document beside the canvas, so a test can make the two disagree.
// Failures travel as exceptions, and two coroutine helpers turn them into their message, with an
// empty string for success, so that tables can compare them. The loader's limits and folders, the
// export time-out and the link hooks are static and outlive a test, so the fixture puts them back
// after each one.
QByteArray exportTestPng(QColor colour, QSize size = {8, 6}) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Visibility and opacity are parameters because the size test needs elements that have bounds but
// must not count as content.
draw::ElementPtr exportTestRect(const QString &id, QRectF r, bool visible = true, double opacity = 1.0) {
    draw::RectElement::Fields f;
    f.rect = draw::Rect::fromLTRB(r.left(), r.top(), r.right(), r.bottom());
    f.strokeStyle.strokeWidth = 0; // bounds exactly the rectangle
    draw::PaintStyle fill;
    // Opaque ARGB red: the PNG test looks for the same three bytes, E5, 39 and 35, at the middle
    // of the exported picture, so the two places must change together.
    fill.color = 0xFFE53935;
    fill.paintingStyle = draw::PaintingStyle::fill;
    f.fillStyle = fill;
    draw::ElementCommon common;
    common.visible = visible;
    common.opacity = opacity;
    return draw::RectElement::create(id, f, common);
}

draw::ElementPtr exportTestImage(const QString &id, std::optional<QString> url, std::optional<QString> path = std::nullopt) {
    draw::ImageElement::Fields f;
    // 400 by 300 has the same 4:3 shape as the default 8 by 6 test PNG, so the picture fills the
    // rectangle and its centre pixel can be compared with the server's colour.
    f.rect = draw::Rect::fromLTRB(0, 0, 400, 300);
    f.url = std::move(url);
    f.filePath = std::move(path);
    return draw::ImageElement::create(id, f);
}

// Joins the elements' own JSON with commas inside a fixed envelope. An empty list gives a valid
// document with an empty elements array.
QString exportTestDocument(const QList<draw::ElementPtr> &elements) {
    QStringList parts;
    for (const auto &e : elements)
        parts << QString::fromStdString(e->toJson().dump());
    return QStringLiteral("{\"schemaVersion\":\"2.0\",\"elements\":[") + parts.join(u',') + QStringLiteral("]}");
}

// Gives the message of the exception an export throws, or an empty string when it succeeds. The
// document is taken by value so that the coroutine frame owns it, while the canvas is a reference
// and must live until the task has finished; the callers run the task to its end in the same
// expression.
QCoro::Task<QString> exportFailure(const draw::CanvasController &canvas, QString document) {
    try {
        co_await exportZorvLineDrawboardPng(canvas, document, 1.0);
    } catch (const std::exception &e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return QString();
}

// A server on 127.0.0.1: a picture, a 404, an empty body, a stall, a redirect to file: and an
// oversized body.
class ExportTestServer {
public:
    // Registers the routes before listening, so no request can arrive at a path that is not there
    // yet. Handlers that capture this rely on the object staying where it was built, so a server
    // must not be copied or moved.
    ExportTestServer() {
        const QByteArray png = exportTestPng(QColor(0, 128, 255));
        server.route(QStringLiteral("/blue.png"), [png] { return QHttpServerResponse("image/png", png); });
        server.route(QStringLiteral("/missing.png"), [] { return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound); });
        server.route(QStringLiteral("/empty.png"), [] { return QHttpServerResponse("image/png", QByteArray()); });
        server.route(QStringLiteral("/big.png"), [] { return QHttpServerResponse("image/png", QByteArray(4096, 'x')); });
        server.route(QStringLiteral("/to-file"), [] {
            QHttpServerResponse r(QHttpServerResponse::StatusCode::Found);
            r.setHeader("Location", "file:///etc/hostname");
            return r;
        });
        server.route(QStringLiteral("/to-blue"), [this] {
            QHttpServerResponse r(QHttpServerResponse::StatusCode::Found);
            // The address is built when the request comes in, not when the route is registered,
            // because the port is still 0 until listen has returned.
            r.setHeader("Location", url(QStringLiteral("/blue.png")).toUtf8());
            return r;
        });
        // Never answers: the responder is kept until the server goes.
        server.route(QStringLiteral("/stall.png"), [this](const QHttpServerRequest &, QHttpServerResponder &&responder) {
            // A responder can only be moved, so it is parked in a shared pointer. Keeping it
            // leaves the request open and lets a test answer it later through stalled.
            stalled.push_back(std::make_shared<QHttpServerResponder>(std::move(responder)));
        });
        // Port 0 asks the system for a free port, so parallel runs do not collide. A failed listen
        // leaves 0 here, which the export test checks before it builds addresses.
        port = server.listen(QHostAddress::LocalHost, 0);
    }
    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path); }
    QHttpServer server;
    // Declared after the server and therefore destroyed before it, so no parked responder outlives
    // the server it came from.
    std::vector<std::shared_ptr<QHttpServerResponder>> stalled;
    quint16 port = 0;
};

class DrawboardExportTest : public ::testing::Test {
protected:
    // Remembers the limits in force before the test, since the loader test lowers them for the
    // whole process.
    void SetUp() override { _limits = ZorvLineDrawboardImageLoader::limits(); }
    void TearDown() override {
        // gtest runs this even when an ASSERT has ended the test early, so a lowered cap or a 300
        // ms time-out does not reach the next test.
        ZorvLineDrawboardImageLoader::setLimits(_limits);
        ZorvLineDrawboardImageLoader::allowFolders({});
        setDrawboardExportImageTimeout(std::chrono::milliseconds(15000));
        // The hooks hold lambdas that capture a test's local variables by reference. Those are
        // gone once the body returns, so the hooks must be cleared before anything else can call
        // them.
        mindmap::MindLinkOpener::openUrl = nullptr;
        mindmap::MindLinkOpener::confirmOpen = nullptr;
    }
    // The loading counterpart of exportFailure: the picture itself is dropped and just the error
    // text comes back, empty for success. The source is passed by value so that it lives in the
    // coroutine frame across the co_await.
    static QCoro::Task<QString> loadFailure(draw::ImageSource source) {
        try {
            co_await ZorvLineDrawboardImageLoader::shared()->load(source);
        } catch (const std::exception &e) {
            co_return QString::fromUtf8(e.what());
        }
        co_return QString();
    }
    ZorvLineDrawboardImageLoader::Limits _limits;
};

} // namespace

TEST_F(DrawboardExportTest, SizesFollowTheContentAndRatiosStayWithinOneAndTwo) {
    struct Case {
        QList<draw::ElementPtr> elements;
        QSizeF size;
    };
    // The longer side becomes 1400 and the other follows the shape: 300 by 900 gives 1400 / 3 by
    // 1400. For 1000 by 100 that would be a height of 140, but 240 is expected, so a thin board is
    // not scaled down to a strip. With nothing to show the size is 1024 by 768.
    const QList<Case> cases = {
        {{exportTestRect("a", {0, 0, 500, 500})}, {1400, 1400}},
        {{exportTestRect("a", {0, 0, 1000, 100})}, {1400, 240}},
        {{exportTestRect("a", {0, 0, 300, 900})}, {1400.0 / 3, 1400}},
        {{}, {1024, 768}},
        // Hidden and transparent elements do not count.
        {{exportTestRect("h", {0, 0, 1000, 100}, false), exportTestRect("o", {0, 0, 100, 1000}, true, 0)}, {1024, 768}},
    };
    for (const Case &c : cases) {
        const QSizeF s = resolveDrawboardExportSize(c.elements);
        EXPECT_NEAR(s.width(), c.size.width(), 0.01);
        EXPECT_NEAR(s.height(), c.size.height(), 0.01);
    }
    // 3.0 is cut to 2.0, 0.5 is raised to 1.0 and 1.5 passes unchanged. NaN needs its own case
    // because comparisons with it are false, so a plain clamp could let it through.
    for (auto [display, used] : {std::pair{3.0, 2.0}, {0.5, 1.0}, {1.5, 1.5}, {std::nan(""), 1.0}})
        EXPECT_EQ(drawboardExportPixelRatio(display), used) << display;
    // Outer blanks and trailing dots go, and the slash, colon and question mark each become an
    // underscore, which leaves 计划_草图_v2_ before the dash. A name made of just blanks and dots has
    // nothing left and falls back to the untitled one.
    const QString name = buildDrawboardPngFileName(QStringLiteral(" 计划/草图:v2?.. "));
    EXPECT_TRUE(name.startsWith(QStringLiteral("计划_草图_v2_-"))) << name.toStdString();
    EXPECT_TRUE(name.endsWith(QStringLiteral(".png")));
    EXPECT_TRUE(buildDrawboardPngFileName(QStringLiteral(" ... ")).startsWith(QStringLiteral("未命名笔记-")));
}

TEST_F(DrawboardExportTest, ThePngHoldsTheBoardAndEveryFailureHasItsText) {
    draw::CanvasController canvas;
    canvas.replaceElements({exportTestRect("a", {0, 0, 1000, 500})});
    const QString document = exportTestDocument(canvas.elements());
    // 1000 by 500 scales to 1400 by 700, and the display ratio 3.0 is cut to 2, which gives the
    // 2800 by 1400 pixels expected below.
    const QByteArray png = test::run(exportZorvLineDrawboardPng(canvas, document, 3.0));
    QImage image;
    ASSERT_TRUE(image.loadFromData(png, "PNG"));
    EXPECT_EQ(image.size(), QSize(2800, 1400));
    // Red in the middle, white in the corner margin.
    EXPECT_EQ(image.pixelColor(1400, 700).rgb(), QColor(0xE5, 0x39, 0x35).rgb());
    // The rectangle's bounds are the whole content, so white this close to the corner shows that
    // the export draws it inset and on an opaque background.
    EXPECT_EQ(image.pixelColor(4, 4).rgb(), QColor(Qt::white).rgb());

    draw::CanvasController empty;
    // The board does hold an element, but a text of blanks has nothing to draw, so it must fail in
    // the same way as a board without elements.
    empty.replaceElements({draw::TextElement::create(QStringLiteral("t"), draw::TextElement::Fields{QPointF(0, 0), QStringLiteral("  ")})});
    EXPECT_EQ(test::run(exportFailure(empty, exportTestDocument(empty.elements()))), QStringLiteral("画布为空，无内容可导出"));
    // What the editor holds is exportable, but what was serialised cannot be drawn.
    EXPECT_EQ(test::run(exportFailure(canvas, QStringLiteral("{\"elements\":[]}"))), QStringLiteral("画板内容无法渲染"));
}

TEST_F(DrawboardExportTest, TheExportWaitsForItsPicturesAndFailsAtTheTimeOutOfAStall) {
    ExportTestServer server;
    ASSERT_NE(server.port, 0);
    // Declared before the canvas, which gets a plain pointer to it: locals are destroyed in
    // reverse order, so the registry is still there when the canvas goes.
    draw::ImageLoaderRegistry registry;
    draw::CanvasController canvas;
    canvas.setImageLoaderRegistry(&registry);
    // A picture from the server is in the PNG.
    canvas.replaceElements({exportTestImage(QStringLiteral("img"), server.url(QStringLiteral("/blue.png")))});
    const QByteArray png = test::run(exportZorvLineDrawboardPng(canvas, exportTestDocument(canvas.elements()), 1.0));
    QImage image;
    ASSERT_TRUE(image.loadFromData(png, "PNG"));
    EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2).rgb(), QColor(0, 128, 255).rgb());
    // A picture that never arrives fails the export at its time-out.
    setDrawboardExportImageTimeout(std::chrono::milliseconds(300));
    canvas.replaceElements({exportTestImage(QStringLiteral("img"), server.url(QStringLiteral("/stall.png")))});
    EXPECT_EQ(test::run(exportFailure(canvas, exportTestDocument(canvas.elements()))), QStringLiteral("图片加载超时"));
    // The export gave up on it, the load did not: a late refusal still ends it, as a failure
    // the registry waits on before it asks again.
    draw::ImageSource stall;
    // Built afresh from the same address: the registry looks a picture up by its source, so an
    // equal one finds the load the export started.
    stall.url = server.url(QStringLiteral("/stall.png"));
    // One parked responder means the request did reach the server and was sent once. It also has
    // to stop the test here, since front() on an empty vector is undefined.
    ASSERT_EQ(server.stalled.size(), 1u);
    // 0 means no failure is on record yet: the export's time-out must not be booked as a failure
    // of the picture.
    EXPECT_EQ(registry.retryPauseEnds(stall), 0);
    server.stalled.front()->write(QHttpServerResponder::StatusCode::NotFound);
    EXPECT_TRUE(test::waitUntil([&] { return registry.retryPauseEnds(stall) != 0; }));
    EXPECT_FALSE(registry.isCached(stall));
    // A picture that fails is left out and the board is still exported; nothing is cached for it.
    canvas.replaceElements({exportTestRect("r", {0, 0, 200, 100}),
                            exportTestImage(QStringLiteral("img"), server.url(QStringLiteral("/missing.png")))});
    // The rectangle gives the board content of its own, so the export succeeds although the
    // picture gets a 404.
    EXPECT_FALSE(test::run(exportZorvLineDrawboardPng(canvas, exportTestDocument(canvas.elements()), 1.0)).isEmpty());
    draw::ImageSource missing;
    missing.url = server.url(QStringLiteral("/missing.png"));
    EXPECT_FALSE(registry.isCached(missing));
}

TEST_F(DrawboardExportTest, TheLoaderFetchesOnlyWebAddressesWithinItsLimitsAndFilesInsideTheSpace) {
    ExportTestServer server;
    ZorvLineDrawboardImageLoader::Limits limits;
    // 300 ms keeps the stall case short, and the 2048 byte cap lies below the 4096 bytes of
    // /big.png but above the small test PNG, which has to load under the same limits.
    limits.timeoutMs = 300;
    limits.maxBytes = 2048;
    ZorvLineDrawboardImageLoader::setLimits(limits);
    auto loader = ZorvLineDrawboardImageLoader::shared();
    auto source = [](std::optional<QString> url, std::optional<QString> path = std::nullopt) {
        draw::ImageSource s;
        s.url = std::move(url);
        s.filePath = std::move(path);
        return s;
    };
    // Which sources the loader accepts is a separate question from whether they load: an address
    // that is present but blank is accepted here and then fails as the "blank" case below.
    EXPECT_FALSE(loader->supports(draw::ImageSource{QStringLiteral("iVBORw0KGgo="), {}, {}, {}}));
    EXPECT_TRUE(loader->supports(source(QStringLiteral(" "))));

    QTemporaryDir space, outside;
    const QString inside = space.filePath(QStringLiteral("pic.png"));
    const QString other = outside.filePath(QStringLiteral("pic.png"));
    // Both folders get the same valid picture, so a different outcome can come only from the
    // folder. Each file is closed at the end of its turn, which flushes it before a load reads it.
    for (const QString &p : {inside, other}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(exportTestPng(Qt::green));
    }
    ZorvLineDrawboardImageLoader::allowFolders({space.path()});

    struct Case {
        const char *name;
        draw::ImageSource source;
        bool loads;
    };
    // Some cases differ in one point from one that loads. The file: address names the very file
    // that loads as a path, and "address wins over path" carries that readable path too, so its
    // failure shows that a failed address does not fall back to the file.
    const QList<Case> cases = {
        {"picture", source(server.url(QStringLiteral("/blue.png"))), true},
        {"404", source(server.url(QStringLiteral("/missing.png"))), false},
        {"empty body", source(server.url(QStringLiteral("/empty.png"))), false},
        {"over the cap", source(server.url(QStringLiteral("/big.png"))), false},
        {"stall", source(server.url(QStringLiteral("/stall.png"))), false},
        {"redirect to file", source(server.url(QStringLiteral("/to-file"))), false},
        {"redirect to http", source(server.url(QStringLiteral("/to-blue"))), true},
        {"file address", source(QStringLiteral("file://") + inside), false},
        {"blank", source(QStringLiteral(" ")), false},
        {"address wins over path", source(server.url(QStringLiteral("/missing.png")), inside), false},
        {"file inside the space", source(std::nullopt, inside), true},
        {"file outside", source(std::nullopt, other), false},
        {"missing file", source(std::nullopt, space.filePath(QStringLiteral("none.png"))), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString failure = test::run(loadFailure(c.source));
        EXPECT_EQ(failure.isEmpty(), c.loads) << failure.toStdString();
    }
    // One loader in a registry, however many boards register it; the registry of the next board,
    // made where the closed board's was (here the same place on the stack), gets its own.
    for (int board = 0; board < 2; ++board) {
        draw::ImageLoaderRegistry registry;
        ZorvLineDrawboardImageLoader::ensureRegistered(registry);
        ZorvLineDrawboardImageLoader::ensureRegistered(registry);
        // Counts by name after two registrations: 2 would mean the second call added a duplicate,
        // 0 that a registry was wrongly taken for one already served.
        EXPECT_EQ(registry.debugNames().count(QStringLiteral("drawboard")), 1) << board;
    }
}

TEST_F(DrawboardExportTest, LinksOpenAtOnceOnlyForWebAndMailAndAFailureAnswersFalse) {
    QStringList opened;
    bool launchWorks = true;
    int asked = 0;
    // Stands in for the system's launcher, so no browser starts. It reads launchWorks through a
    // reference, which lets the end of the test switch it to a failing launch.
    mindmap::MindLinkOpener::openUrl = [&](const QUrl &url) {
        opened << url.toString();
        return launchWorks;
    };
    // Counts the question and answers no, so a link that needs confirming must end up unopened.
    mindmap::MindLinkOpener::confirmOpen = [&](QWidget *, const QUrl &) {
        ++asked;
        return false;
    };
    auto opener = ZorvLineDrawboardLinkOpener::shared();
    struct Case {
        QString link;
        bool opens;
        int asks;
    };
    // Web and mail links go straight to the launcher, with non-ASCII hosts and paths too. The
    // file: and javascript: links are asked about once and refused, so they expect one question
    // and no launch.
    for (const Case &c : {Case{QStringLiteral("https://example.org/a"), true, 0}, Case{QStringLiteral("mailto:a@example.org"), true, 0},
                          Case{QStringLiteral("http://例子.测试/路径"), true, 0}, Case{QStringLiteral("file:///etc/passwd"), false, 1},
                          Case{QStringLiteral("javascript:alert(1)"), false, 1}}) {
        asked = 0;
        opened.clear();
        EXPECT_EQ(test::run(opener->open(QUrl(c.link))), c.opens) << c.link.toStdString();
        EXPECT_EQ(asked, c.asks) << c.link.toStdString();
        // Checked beside the returned value, because an opener could answer false and still have
        // launched the link.
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0);
    }
    EXPECT_FALSE(test::run(opener->open(QUrl())));
    // A launch that fails is no success (the mind-map editor's opener reported one).
    launchWorks = false;
    EXPECT_FALSE(test::run(opener->open(QUrl(QStringLiteral("https://example.org")))));
}
