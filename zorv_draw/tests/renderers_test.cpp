// Renderers painting into an offscreen image, checked at sample pixels.
#include "draw_test_support.h"
#include "zorv_draw/elements/connector_elements.h"
#include "zorv_draw/elements/element_renderer.h"
#include "zorv_draw/elements/image_element.h"
#include "zorv_draw/elements/label_painters.h"
#include "zorv_draw/elements/path_element.h"
#include "zorv_draw/elements/shape_definition.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_draw/elements/text_element.h"
#include "zorv_draw/elements/unknown_element.h"
#include "zorv_draw/elements/widget_elements.h"

#include <QDir>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace zorv::draw {
namespace {

constexpr double kHalfTurn = std::numbers::pi;

QImage blank(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// Paints one element through the registry, with the world moved by an offset.
QImage paint(const ElementPtr &e, int w = 200, int h = 200, QPointF offset = {}) {
    QImage img = blank(w, h);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.translate(offset);
    ElementRendererRegistry::render(p, *e);
    p.end();
    return img;
}

int alphaAt(const QImage &img, int x, int y) { return qAlpha(img.pixel(x, y)); }

// Rows (or columns) of the image with any painted pixel inside the given box.
bool anyPaint(const QImage &img, const QRect &box) {
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (qAlpha(img.pixel(x, y)) > 0)
                return true;
    return false;
}

void expectColor(const QImage &img, int x, int y, QRgb rgb, int alpha, int tolerance = 3) {
    const QColor c = img.pixelColor(x, y);
    SCOPED_TRACE(QStringLiteral("pixel %1,%2 = %3 alpha %4").arg(x).arg(y).arg(c.name()).arg(c.alpha()).toStdString());
    EXPECT_NEAR(c.alpha(), alpha, tolerance);
    EXPECT_NEAR(c.red(), qRed(rgb), tolerance);
    EXPECT_NEAR(c.green(), qGreen(rgb), tolerance);
    EXPECT_NEAR(c.blue(), qBlue(rgb), tolerance);
}

PaintStyle strokeOf(Argb color, double width, double opacity = 1.0) {
    return PaintStyle{color, width, opacity, StrokeJoin::round, PaintingStyle::stroke};
}
PaintStyle fillOf(Argb color) { return PaintStyle{color, 2, 1, StrokeJoin::round, PaintingStyle::fill}; }

// An image of four vertical bands, 100 wide each: red, green, blue, yellow.
QImage bands() {
    QImage img(400, 200, QImage::Format_ARGB32);
    const QRgb colors[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 200; ++y)
            img.setPixel(x, y, colors[x / 100]);
    return img;
}

TEST(WhiteboardRenderers, ImagePlaceholderAtHalfOpacity) {
    const auto image = ImageElement::create(QStringLiteral("i"), {.rect = {20, 20, 120, 100}},
                                            ElementCommon{QStringLiteral("default"), true, 0.5, 0, std::nullopt});
    const QImage img = paint(image);
    expectColor(img, 70, 60, 0xE5E7EB, 128);  // the fill
    // The 1-wide outline straddles the edge: the pixel just outside holds half of it.
    expectColor(img, 19, 60, 0x64748B, 64, 4);
    expectColor(img, 70, 19, 0x64748B, 64, 4);
    EXPECT_EQ(alphaAt(img, 10, 10), 0);
    // A decoded image drawn with drawImage off still shows the placeholder.
    const auto loaded = image->copyWith({.image = bands()});
    QImage off = blank(200, 200);
    QPainter p(&off);
    ImageElementRenderer::renderImage(p, *loaded, false);
    p.end();
    expectColor(off, 70, 60, 0xE5E7EB, 128);
}

TEST(WhiteboardRenderers, ImageContainAndCoverBands) {
    const auto contain = ImageElement::create(QStringLiteral("i"), {.rect = {0, 0, 100, 100}, .image = bands()});
    const QImage a = paint(contain, 100, 100);
    EXPECT_EQ(alphaAt(a, 50, 10), 0);  // above the centred 100 × 50 band
    EXPECT_EQ(alphaAt(a, 50, 90), 0);  // below it
    expectColor(a, 12, 50, 0xFF0000, 255);
    expectColor(a, 37, 50, 0x00FF00, 255);
    expectColor(a, 62, 50, 0x0000FF, 255);
    expectColor(a, 87, 50, 0xFFFF00, 255);

    const auto cover = ImageElement::create(QStringLiteral("i"), {.rect = {0, 0, 100, 100}, .image = bands(), .fit = BoxFit::cover});
    const QImage b = paint(cover, 100, 100);
    expectColor(b, 25, 5, 0x00FF00, 255); // the centred 200 × 200 part: green then blue
    expectColor(b, 75, 95, 0x0000FF, 255);

    // Turned a quarter: the band stands upright.
    const auto turned = ImageElement::create(QStringLiteral("i"), {.rect = {0, 0, 100, 100}, .image = bands(), .rotation = kHalfTurn / 2});
    const QImage c = paint(turned, 100, 100);
    EXPECT_EQ(alphaAt(c, 10, 50), 0);
    expectColor(c, 50, 12, 0xFF0000, 255);

    // Box fits by the numbers.
    const FittedSizes none = applyBoxFit(BoxFit::none, {400, 200}, {100, 100});
    EXPECT_EQ(none.source, QSizeF(100, 100));
    const FittedSizes down = applyBoxFit(BoxFit::scaleDown, {50, 20}, {100, 100});
    EXPECT_EQ(down.destination, QSizeF(50, 20));
    const FittedSizes width = applyBoxFit(BoxFit::fitWidth, {400, 200}, {100, 100});
    EXPECT_EQ(width.destination, QSizeF(100, 50));
    EXPECT_TRUE(applyBoxFit(BoxFit::contain, {0, 200}, {100, 100}).destination.isEmpty());
}

TEST(WhiteboardRenderers, ConnectorLabelLeavesA2UnitGap) {
    const auto line = LineElement::create(QStringLiteral("l"), {.start = {10, 100}, .end = {190, 100}, .style = strokeOf(0xFF0000FF, 2),
                                                                .label = {QStringLiteral("标签 label")}});
    const QImage img = paint(line);
    const Rect box = line->labelBounds();
    ASSERT_FALSE(box.isEmpty());
    const int left = int(std::floor(box.left));
    const int right = int(std::ceil(box.right));
    // The line stops 2 units short of the label on either side...
    EXPECT_EQ(alphaAt(img, left - 1, 100), 0);
    EXPECT_EQ(alphaAt(img, right, 100), 0);
    // ...and is drawn beyond that gap.
    expectColor(img, left - 4, 100, 0x0000FF, 255);
    expectColor(img, right + 3, 100, 0x0000FF, 255);
    // The label itself is painted in the box.
    EXPECT_TRUE(anyPaint(img, QRect(left + 1, int(box.top) + 1, right - left - 2, int(box.height()) - 2)));

    // A background behind the text: drawn, and scaled by the element's opacity.
    ConnectorLabel backed = line->label();
    backed.labelBackground = 0xFFFFFF00;
    const auto withBackground = LineElement::create(QStringLiteral("l"), {.start = {10, 100}, .end = {190, 100}, .label = backed},
                                                    ElementCommon{QStringLiteral("default"), true, 0.5, 0, std::nullopt});
    const QImage bg = paint(withBackground);
    const Rect bbox = withBackground->labelBounds();
    expectColor(bg, int(bbox.left) + 2, int(bbox.top) + 2, 0xFFFF00, 128, 4);

    // An empty label with a background paints nothing but the line.
    ConnectorLabel emptyLabel = backed;
    emptyLabel.label = QString();
    const QImage none = paint(LineElement::create(QStringLiteral("l"), {.start = {10, 100}, .end = {190, 100}, .label = emptyLabel}));
    EXPECT_FALSE(anyPaint(none, QRect(10, 104, 180, 20)));
}

TEST(WhiteboardRenderers, ArrowHeadAndLabel) {
    const auto arrow = ArrowElement::create(QStringLiteral("a"), {.start = {20, 100}, .end = {180, 100}, .style = strokeOf(0xFF000000, 2),
                                                                  .label = {QStringLiteral("A")}});
    const QImage img = paint(arrow);
    // The head is drawn at the end only: wings near (180 − 11.8, 100 ± 7.5).
    EXPECT_GT(alphaAt(img, 170, 106), 0);
    EXPECT_GT(alphaAt(img, 170, 93), 0);
    EXPECT_EQ(alphaAt(img, 30, 106), 0);
    // Zero length: no head, but the label.
    const auto dot = ArrowElement::create(QStringLiteral("a"), {.start = {100, 100}, .end = {100, 100}, .label = {QStringLiteral("X")}});
    const QImage d = paint(dot);
    EXPECT_TRUE(anyPaint(d, QRect(92, 92, 16, 16)));
    EXPECT_FALSE(anyPaint(d, QRect(80, 80, 8, 40)));
}

TEST(WhiteboardRenderers, OpacitiesMultiply) {
    const auto stroke = PathElement::create(QStringLiteral("p"),
                                            {.points = {PathPoint{{10, 50}}, PathPoint{{190, 50}}}, .style = strokeOf(0xFFFF0000, 10, 0.5)},
                                            ElementCommon{QStringLiteral("default"), true, 0.5, 0, std::nullopt});
    expectColor(paint(stroke), 100, 50, 0xFF0000, 64);
    // A style's colour alpha is replaced by its opacity; opacities beyond 0..1 clamp.
    expectColor(paint(PathElement::create(QStringLiteral("p"), {.points = {PathPoint{{10, 50}}, PathPoint{{190, 50}}},
                                                                .style = strokeOf(0x80FF0000, 10, 1.5)})),
                100, 50, 0xFF0000, 255);
    EXPECT_EQ(alphaAt(paint(PathElement::create(QStringLiteral("p"), {.points = {PathPoint{{10, 50}}, PathPoint{{190, 50}}},
                                                                      .style = strokeOf(0xFFFF0000, 10, -0.2)})),
                      100, 50),
              0);
    // One point: a dot of radius strokeWidth / 2 stroked with strokeWidth; invisible: nothing.
    const QImage dot = paint(PathElement::create(QStringLiteral("p"), {.points = {PathPoint{{50, 50}}}, .style = strokeOf(0xFF000000, 10)}));
    EXPECT_GT(alphaAt(dot, 50, 50), 200);
    EXPECT_GT(alphaAt(dot, 58, 50), 200);
    EXPECT_EQ(alphaAt(dot, 62, 50), 0);
    const auto hidden = PathElement::create(QStringLiteral("p"), {.points = {PathPoint{{50, 50}}}, .style = strokeOf(0xFF000000, 10)},
                                            ElementCommon{QStringLiteral("default"), false});
    EXPECT_FALSE(anyPaint(paint(hidden), QRect(0, 0, 200, 200)));
}

TEST(WhiteboardRenderers, TextIsCutAtItsBox) {
    const QString many = QStringLiteral("第一行 line one\nline two 🙂\nline three\nline four\nline five\nline six");
    const auto boxed = TextElement::create(QStringLiteral("t"), {.position = {10, 10}, .text = many, .boxSize = QSizeF(240, 96)});
    const QImage img = paint(boxed, 300, 300);
    EXPECT_TRUE(anyPaint(img, QRect(10, 10, 240, 96)));
    EXPECT_FALSE(anyPaint(img, QRect(0, 107, 300, 193)));
    const auto free = TextElement::create(QStringLiteral("t"), {.position = {10, 10}, .text = many});
    EXPECT_TRUE(anyPaint(paint(free, 300, 300), QRect(0, 107, 300, 193)));
    // Empty text paints nothing.
    EXPECT_FALSE(anyPaint(paint(TextElement::create(QStringLiteral("t"), {.position = {10, 10}}), 100, 100), QRect(0, 0, 100, 100)));
    // The element's opacity is the text's alpha.
    const auto faint = TextElement::create(QStringLiteral("t"), {.position = {0, 0}, .text = QStringLiteral("█"),
                                                                 .style = TextStyle{0xFF000000, 40, 400, 1.0, std::nullopt}},
                                           ElementCommon{QStringLiteral("default"), true, 0.5, 0, std::nullopt});
    // Without text antialiasing a covered pixel carries exactly the text's alpha.
    QImage f = blank(300, 100);
    QPainter fp(&f);
    fp.setRenderHint(QPainter::TextAntialiasing, false);
    ElementRendererRegistry::render(fp, *faint);
    fp.end();
    int maxAlpha = 0;
    for (int x = 0; x < 300; ++x)
        for (int y = 0; y < 100; ++y)
            maxAlpha = std::max(maxAlpha, alphaAt(f, x, y));
    EXPECT_NEAR(maxAlpha, 128, 3);
}

// Font sizes are world units: a capital H of size 100 stands about 73 units tall in Noto Sans CJK.
TEST(WhiteboardRenderers, FontSizeIsInWorldUnits) {
    const auto big = TextElement::create(QStringLiteral("t"), {.position = {10, 0}, .text = QStringLiteral("H"),
                                                               .style = TextStyle{0xFF000000, 100, 400, 1.0, std::nullopt}});
    const QImage img = paint(big, 200, 200);
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < 200; ++y) {
        if (anyPaint(img, QRect(0, y, 200, 1))) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    }
    EXPECT_NEAR(bottom - top + 1, 73, 3);
    // Twice the size under a painter scaled by a half paints the same height.
    const auto twice = TextElement::create(QStringLiteral("t"), {.position = {20, 0}, .text = QStringLiteral("H"),
                                                                 .style = TextStyle{0xFF000000, 200, 400, 1.0, std::nullopt}});
    QImage half = blank(200, 200);
    QPainter p(&half);
    p.scale(0.5, 0.5);
    ElementRendererRegistry::render(p, *twice);
    p.end();
    int rows = 0;
    for (int y = 0; y < 200; ++y)
        rows += anyPaint(half, QRect(0, y, 200, 1)) ? 1 : 0;
    EXPECT_NEAR(rows, bottom - top + 1, 2);
}

TEST(WhiteboardRenderers, ShapesAndTheirLabels) {
    // A filled rectangle with its label; turned a quarter, the label turns with it.
    const auto rect = RectElement::create(QStringLiteral("r"), {.rect = {50, 80, 150, 120}, .strokeStyle = strokeOf(0xFF0000FF, 2),
                                                                .fillStyle = fillOf(0xFFFFFF00),
                                                                .label = {QStringLiteral("MMMMMM"), TextStyle{0xFF000000, 14, 400, 1.2, std::nullopt},
                                                                          TextAlign::center, EdgeInsets::all(4)}});
    const QImage flat = paint(rect);
    expectColor(flat, 55, 85, 0xFFFF00, 255);
    expectColor(flat, 50, 100, 0x0000FF, 255, 60);
    // The label lies in a wide horizontal strip.
    EXPECT_TRUE(anyPaint(flat, QRect(70, 95, 10, 10)));
    RectElement::Changes turn;
    turn.rotation = kHalfTurn / 2;
    const QImage turned = paint(rect->copyWith(turn));
    expectColor(turned, 100, 55, 0xFFFF00, 255); // the box now stands upright
    EXPECT_EQ(alphaAt(turned, 55, 100), 0);
    // Turned text: more painted rows than columns at the centre.
    auto extent = [](const QImage &img, bool rows) {
        int count = 0;
        for (int i = 60; i < 140; ++i) {
            const QRgb px = rows ? img.pixel(100, i) : img.pixel(i, 100);
            if (qRed(px) < 100 && qGreen(px) < 100 && qAlpha(px) > 200)
                ++count;
        }
        return count;
    };
    EXPECT_GT(extent(flat, false), extent(flat, true));
    EXPECT_GT(extent(turned, true), extent(turned, false));

    // A box no wider than twice its padding draws no label.
    const auto tiny = RectElement::create(QStringLiteral("t"), {.rect = {50, 50, 66, 150}, .strokeStyle = strokeOf(0x00000000, 0),
                                                                .label = {QStringLiteral("X")}});
    EXPECT_FALSE(anyPaint(paint(tiny), QRect(52, 52, 12, 96)));

    // An unfilled ellipse is stroked only.
    const auto ellipse = EllipseElement::create(QStringLiteral("e"), {.rect = {50, 50, 150, 150}, .strokeStyle = strokeOf(0xFF00FF00, 4)});
    const QImage e = paint(ellipse);
    EXPECT_EQ(alphaAt(e, 100, 100), 0);
    expectColor(e, 100, 50, 0x00FF00, 255, 40);
}

TEST(WhiteboardRenderers, ShapeLabelPlacement) {
    auto placement = [](const std::optional<QString> &position, const std::optional<QString> &vertical) {
        QImage img = blank(200, 200);
        QPainter p(&img);
        ShapeLabelPainter::paint(p, QStringLiteral("II"), EdgeInsets::all(8), Rect{0, 0, 200, 200},
                                 TextStyle{0xFF000000, 20, 400, 1.0, std::nullopt}, TextAlign::center, 1.0, position, vertical);
        p.end();
        QRect painted;
        for (int x = 0; x < 200; ++x)
            for (int y = 0; y < 200; ++y)
                if (qAlpha(img.pixel(x, y)) > 0)
                    painted |= QRect(x, y, 1, 1);
        return painted;
    };
    const QRect centred = placement(std::nullopt, std::nullopt);
    EXPECT_NEAR(centred.center().x(), 100, 6);
    EXPECT_NEAR(centred.center().y(), 100, 6);
    const QRect right = placement(QStringLiteral("right"), QStringLiteral("top"));
    EXPECT_GT(right.left(), 160);
    EXPECT_LE(right.right(), 192);
    EXPECT_LT(right.top(), 20);
    EXPECT_GE(right.top(), 8);
    const QRect bottomLeft = placement(QStringLiteral("left"), QStringLiteral("bottom"));
    EXPECT_LT(bottomLeft.left(), 20);
    EXPECT_GT(bottomLeft.bottom(), 175);
}

TEST(WhiteboardRenderers, StencilShapeFlipsButKeepsItsLabelReadable) {
    // A definition that marks its left side, so a mirror shows on the right.
    auto marked = std::make_shared<ShapeDefinition>(*ShapeDefinitionRegistry::defaultDefinition());
    marked->key = QStringLiteral("test.marked");
    marked->foregroundPathsBuilder = [](const Rect &r, const Json &) {
        QPainterPath p;
        p.moveTo(r.left + 10, r.top);
        p.lineTo(r.left + 10, r.bottom);
        return QList<QPainterPath>{p};
    };
    ShapeDefinitionRegistry::registerDefinition(marked);
    const auto shape = DrawioShapeElement::create(
        QStringLiteral("s"), {.shapeKey = QStringLiteral("test.marked"), .rect = {50, 50, 150, 150},
                              .strokeStyle = strokeOf(0xFFFF0000, 2),
                              .properties = std::make_shared<const Json>(test::parse(R"({"flipH":"1"})")),
                              .label = {QStringLiteral("R"), TextStyle{0xFF000000, 40, 400, 1.0, std::nullopt}, TextAlign::left,
                                        EdgeInsets::all(20)}});
    const QImage img = paint(shape);
    expectColor(img, 140, 100, 0xFF0000, 255, 60); // the mark, mirrored to the right
    EXPECT_EQ(alphaAt(img, 60, 100), 0);
    // The label keeps its own side: aligned left, inside the padding on the left.
    EXPECT_TRUE(anyPaint(img, QRect(70, 80, 20, 40)));
    EXPECT_FALSE(anyPaint(img, QRect(100, 80, 30, 40)));
    // An unknown key draws the default rectangle.
    const auto fallback = DrawioShapeElement::create(QStringLiteral("f"), {.shapeKey = QStringLiteral("nope"), .rect = {50, 50, 150, 150}});
    EXPECT_GT(alphaAt(paint(fallback), 50, 100), 100);
}

TEST(WhiteboardRenderers, CurveHeadsAndConnectorHeads) {
    const auto curve = CurveElement::create(QStringLiteral("c"), {.start = {20, 150}, .end = {180, 150}, .control = {100, 20},
                                                                  .arrowStyle = {LineArrowType::normal, LineArrowType::none, 14}});
    const QImage c = paint(curve);
    EXPECT_GT(alphaAt(c, 100, 85), 0); // the curve passes through B(0.5) = (100, 85)
    // Heads of 0 draw nothing; a non-finite head size draws 14.
    const auto headless = LineElement::create(QStringLiteral("l"), {.start = {20, 100}, .end = {180, 100},
                                                                     .arrowStyle = {LineArrowType::normal, LineArrowType::normal, 0}});
    EXPECT_FALSE(anyPaint(paint(headless), QRect(160, 104, 20, 10)));
    const auto nan = LineElement::create(QStringLiteral("l"), {.start = {20, 100}, .end = {180, 100},
                                                                .arrowStyle = {LineArrowType::normal, LineArrowType::normal, NAN}});
    EXPECT_TRUE(anyPaint(paint(nan), QRect(165, 104, 6, 6)));
    // A polyline whose last two points coincide still gets its head from an earlier point.
    const auto poly = PolylineElement::create(QStringLiteral("p"), {.points = {{20, 20}, {20, 100}, {180, 100}, {180, 100}},
                                                                    .arrowStyle = {LineArrowType::none, LineArrowType::normal, 14}});
    EXPECT_TRUE(anyPaint(paint(poly), QRect(165, 104, 6, 6)));
}

TEST(WhiteboardRenderers, Registry) {
    // The registry is the process's and keeps what is registered below, so a run again in the
    // same process (--gtest_repeat) registers a type of its own.
    static int run = 0;
    const QString sticker = QStringLiteral("sticker%1").arg(++run);
    ElementRendererRegistry::ensureBuiltInsRegistered();
    EXPECT_FALSE(ElementRendererRegistry::getRenderer(QStringLiteral("widget")));
    EXPECT_FALSE(ElementRendererRegistry::getRenderer(QStringLiteral("widget_snapshot")));
    EXPECT_FALSE(ElementRendererRegistry::getRenderer(sticker));
    EXPECT_TRUE(ElementRendererRegistry::getRenderer(QStringLiteral("rect")));
    Json unknownData = test::parse(R"({"rect":{"right":50,"bottom":50}})");
    unknownData["type"] = sticker;
    const auto unknown = UnknownElement::create(QStringLiteral("u"), unknownData);
    EXPECT_FALSE(anyPaint(paint(unknown), QRect(0, 0, 200, 200)));
    // An adapter given an element of another kind paints nothing.
    const auto rectRenderer = ElementRendererRegistry::getRenderer(QStringLiteral("rect"));
    QImage img = blank(100, 100);
    QPainter p(&img);
    rectRenderer->render(p, *EllipseElement::create(QStringLiteral("e"), {.rect = {10, 10, 90, 90}}));
    p.end();
    EXPECT_FALSE(anyPaint(img, QRect(0, 0, 100, 100)));

    // A renderer registered after the built-ins replaces them.
    struct Marker final : ElementRenderer<UnknownElement> {
        void render(QPainter &painter, const UnknownElement &) const override { painter.fillRect(0, 0, 5, 5, Qt::red); }
    };
    ElementRendererRegistry::registerRenderer<UnknownElement>(sticker, std::make_shared<Marker>());
    EXPECT_GT(alphaAt(paint(unknown), 2, 2), 0);

    // The snapshot renderer draws the captured picture at the element's opacity.
    QImage picture(10, 10, QImage::Format_ARGB32);
    picture.fill(0xFF00FF00);
    const auto snapshot = SnapshotWidgetElement::create({0, 0, 100, 100}, picture, QStringLiteral("w"),
                                                        ElementCommon{QStringLiteral("default"), true, 0.5, 0, std::nullopt});
    QImage s = blank(100, 100);
    QPainter sp(&s);
    SnapshotWidgetElementRenderer().render(sp, *snapshot);
    sp.end();
    expectColor(s, 50, 50, 0x00FF00, 128);
}

// One board with every kind, kept as a PNG for a look and checked at sample pixels.
TEST(WhiteboardRenderers, FixtureBoardWithEveryKind) {
    const Json board = test::parse(R"({"schemaVersion":"2.0","elements":[
      {"id":"rect","type":"rect","rect":{"left":20,"top":20,"right":220,"bottom":120},"borderRadius":12,
       "strokeStyle":{"color":4280361249,"strokeWidth":3},"fillStyle":{"color":4294962355,"paintingStyle":"fill"},
       "label":"矩形 Rect","labelStyle":{"color":4278190080,"fontSize":20}},
      {"id":"ellipse","type":"ellipse","rect":{"left":260,"top":20,"right":420,"bottom":120},
       "strokeStyle":{"color":4294198070,"strokeWidth":3},"fillStyle":{"color":4292932337,"paintingStyle":"fill"},
       "label":"椭圆 🙂"},
      {"id":"shape","type":"drawioShape","shapeKey":"rectangle","rect":{"left":460,"top":20,"right":600,"bottom":120},
       "strokeStyle":{"color":4278221567,"strokeWidth":2},"fillStyle":{"color":4293128957,"paintingStyle":"fill"},
       "label":"Shape","rotation":0.2},
      {"id":"text","type":"text","position":{"x":20,"y":160},"text":"文字 Text\n第二行","style":{"color":4282664004,"fontSize":28}},
      {"id":"path","type":"path","points":[{"x":260,"y":200},{"x":300,"y":160},{"x":340,"y":210},{"x":380,"y":160}],
       "style":{"color":4294901760,"strokeWidth":6}},
      {"id":"line","type":"line","start":{"x":20,"y":300},"end":{"x":260,"y":300},"style":{"color":4278190335,"strokeWidth":3},
       "arrowStyle":{"startArrowStyle":"normal","endArrowStyle":"normal","headSize":16},"label":"连线","labelBackground":4294967295},
      {"id":"poly","type":"polyline","points":[{"x":300,"y":260},{"x":420,"y":260},{"x":420,"y":340},{"x":560,"y":340}],
       "style":{"color":4278222848,"strokeWidth":3},"arrowStyle":{"endArrowStyle":"normal"},"label":"折线"},
      {"id":"curve","type":"curve","start":{"x":20,"y":420},"end":{"x":260,"y":420},"control":{"x":140,"y":340},
       "style":{"color":4288217312,"strokeWidth":4},"arrowStyle":{"endArrowStyle":"normal"}},
      {"id":"arrow","type":"arrow","start":{"x":300,"y":420},"end":{"x":560,"y":420},"style":{"color":4278190080,"strokeWidth":3},
       "label":"箭头"},
      {"id":"image","type":"image","rect":{"left":460,"top":160,"right":600,"bottom":230}},
      {"id":"widget","type":"widget","worldRect":{"left":0,"top":0,"right":50,"bottom":50},"widgetType":"x"},
      {"id":"unknown","type":"hologram","rect":{"left":0,"top":0,"right":640,"bottom":480}}
    ]})");
    const CanvasDocument doc = CanvasSerializer::fromJson(board);
    ASSERT_EQ(doc.elements.size(), 12);
    QImage img(640, 480, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    for (const ElementPtr &e : doc.elements)
        ElementRendererRegistry::render(p, *e);
    p.end();
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("zorv_draw_fixture_board.png"));
    ASSERT_TRUE(img.save(path));
    std::printf("fixture board: %s\n", qPrintable(path));

    expectColor(img, 30, 110, 0xFFECB3, 255);   // rect fill inside its rounded corner
    expectColor(img, 280, 70, 0xE1F5F1, 255, 4); // ellipse fill away from its label
    expectColor(img, 300, 300, 0xFFFFFF, 255); // nothing between the line and the polyline
    expectColor(img, 21, 300, 0x0000FF, 255, 80); // the line's start
    expectColor(img, 490, 340, 0x007F00, 255, 30); // the polyline's last leg
    expectColor(img, 530, 195, 0xE5E7EB, 255);  // image placeholder
    expectColor(img, 635, 470, 0xFFFFFF, 255, 0); // the widget and the unknown element are not painted here
    expectColor(img, 320, 420, 0x000000, 255, 40); // the arrow
    // The curve passes through B(0.5) = (140, 380).
    expectColor(img, 140, 380, 0x9C27B0, 255, 60);
}

} // namespace
} // namespace zorv::draw
