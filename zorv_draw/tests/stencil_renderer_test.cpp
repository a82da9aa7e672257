// Stencils mapped into element rectangles and painted by the foreground state machine.
#include "draw_test_support.h"
#include "zorv_draw/stencils/builtin_stencils.h"
#include "zorv_draw/stencils/stencil_parser.h"
#include "zorv_draw/stencils/stencil_renderer.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace zorv::draw {
namespace {

// Malformed XML throws out of the calling test, so a mistyped stencil shows up as a failure and
// not as an empty picture.
StencilDefinitionPtr stencilOf(const char *xml) { return StencilParser::parse(QByteArray(xml)); }

Json directionOf(const char *direction) { return Json{{"direction", direction}}; }

// The list starts with the centre point, so constraint 0 is entry 1. Nothing checks the index: the
// stencil needs a constraint at that position and the rectangle must not be empty, since the
// fallback points have a different order and may be none.
QPointF constraintAt(const StencilDefinitionPtr &s, const Rect &r, const Json &p, int index) {
    return StencilRenderer::connectionPointsFor(*s, r, p)[index + 1].position;
}

// Scaling and turning leave rounding in the last digits, so points are compared within a small
// tolerance and each axis is reported by name.
void expectNear(QPointF actual, QPointF expected) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9) << "x";
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9) << "y";
}

// The whole shape through its definition, as the element renderer draws it, onto a
// transparent image, optionally scaled.
QImage paintStencil(const StencilDefinitionPtr &s, const std::optional<PaintStyle> &fill, const PaintStyle &stroke,
                    double opacity = 1, double scale = 1, const Json &properties = Json::object(), int size = 100) {
    // The image grows with the scale while the painter is scaled to match, so stencils are still
    // placed in a square of the given size. At scale 10 the point 6.5 falls on pixel 65, which
    // makes details thinner than a pixel measurable.
    QImage img(int(size * scale), int(size * scale), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; without this fill the alpha checks would read
    // leftovers.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    StencilRenderer::shapeDefinitionFor(s)->paint(p, {0, 0, double(size), double(size)}, properties, fill, stroke, opacity);
    // Painting must be finished before the image is handed back, as an active painter would still
    // be attached to it.
    p.end();
    return img;
}

// Even one faintly covered pixel counts as painted, so this also catches a stray antialiased edge.
bool blank(const QImage &img) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) != 0)
                return false;
    return true;
}

PaintStyle rendererStroke(Argb color, double width, double opacity = 1) { return PaintStyle{color, width, opacity}; }
// Width and opacity are given only to reach the last field, which marks the style as a fill; the
// colour is what the tests look at.
PaintStyle rendererFill(Argb color) { return PaintStyle{color, 1, 1, StrokeJoin::round, PaintingStyle::fill}; }

TEST(WhiteboardStencilRenderer, FixedAspectAndDirections) {
    const auto fixed = stencilOf(R"(<shape w="36" h="36" aspect="fixed"><connections><constraint x="1" y="0.5"/></connections>
                                    <background><ellipse x="0" y="0" w="36" h="36"/></background></shape>)");
    const Json none = Json::object();
    // The fixed aspect uses the smaller of the scales 100/36 and 50/36. The 36 × 36 content
    // becomes 50 × 50 and is centred, which leaves (100 - 50) / 2 = 25 on the left.
    const QRectF drawn = StencilRenderer::buildPath(*fixed, {0, 0, 100, 50}, none).boundingRect();
    EXPECT_NEAR(drawn.left(), 25, 1e-9);
    EXPECT_NEAR(drawn.width(), 50, 1e-9);
    EXPECT_NEAR(drawn.height(), 50, 1e-9);
    // Constraints are fractions of the fitted content and not of the element's rectangle: x is 25
    // + 1 × 50 = 75, where the whole rectangle would give 100.
    expectNear(constraintAt(fixed, {0, 0, 100, 50}, none, 0), {75, 25});

    const auto top = stencilOf(R"(<shape w="20" h="10"><connections><constraint x="0.5" y="0" name="N"/></connections>
                                  <background><rect x="0" y="0" w="20" h="10"/></background></shape>)");
    // The variable aspect stretches 20 × 10 over the square, so the top middle starts at (50, 0).
    // About the centre (50, 50), south turns it clockwise to (100, 50), north the other way to (0,
    // 50), and west half round to (50, 100). East is the unturned state, shared by a missing,
    // wrongly cased, numeric or null direction.
    const Rect square{0, 0, 100, 100};
    const struct {
        Json properties;
        QPointF expected;
    } turns[] = {
        {Json::object(), {50, 0}},         {directionOf("east"), {50, 0}}, {directionOf("south"), {100, 50}},
        {directionOf("north"), {0, 50}},   {directionOf("west"), {50, 100}}, {directionOf("South"), {50, 0}},
        {Json{{"direction", 2}}, {50, 0}}, {Json{{"direction", nullptr}}, {50, 0}},
    };
    for (const auto &t : turns) {
        SCOPED_TRACE(t.properties.dump());
        expectNear(constraintAt(top, square, t.properties, 0), t.expected);
    }
    // Not square: the content is turned about the centre without exchanging the sides.
    const QRectF turned = StencilRenderer::buildPath(*top, {0, 0, 200, 100}, directionOf("south")).boundingRect();
    // The 200 × 100 box turns about (100, 50) and becomes 100 wide and 200 high, from x = 50 and y
    // = -50. The drawing thus reaches outside the element's rectangle, so the rectangle cannot
    // serve as its bounds.
    EXPECT_NEAR(turned.left(), 50, 1e-9);
    EXPECT_NEAR(turned.top(), -50, 1e-9);
    EXPECT_NEAR(turned.width(), 100, 1e-9);
    EXPECT_NEAR(turned.height(), 200, 1e-9);
}

TEST(WhiteboardStencilRenderer, ConnectionPoints) {
    const auto s = stencilOf(R"(<shape w="10" h="10"><connections><constraint x="0" y="0.5" perimeter="0"/>
                                <constraint x="1" y="1" name="SE"/></connections></shape>)");
    const auto points = StencilRenderer::connectionPointsFor(*s, {0, 0, 40, 20}, Json::object());
    // Two constraints plus the centre, which comes first without being declared in the stencil.
    ASSERT_EQ(points.size(), 3);
    EXPECT_EQ(points[0].name, QStringLiteral("center"));
    EXPECT_EQ(points[0].kind, ShapeConnectionPointKind::center);
    // The unnamed constraint is named after its zero-based position. Its perimeter="0" makes it a
    // body point, while the next one, with no perimeter attribute, becomes an edge point.
    EXPECT_EQ(points[1].name, QStringLiteral("connection0"));
    EXPECT_EQ(points[1].kind, ShapeConnectionPointKind::body);
    EXPECT_EQ(points[2].name, QStringLiteral("SE"));
    EXPECT_EQ(points[2].kind, ShapeConnectionPointKind::edge);
    EXPECT_EQ(points[2].position, QPointF(40, 20));
    // An empty rectangle falls back to the default points, which are then none.
    EXPECT_TRUE(StencilRenderer::connectionPointsFor(*s, {0, 0, 0, 20}, Json::object()).isEmpty());
    // No constraints: the nine.
    EXPECT_EQ(StencilRenderer::connectionPointsFor(*stencilOf("<shape/>"), {0, 0, 40, 20}, Json::object()).size(), 9);
}

TEST(WhiteboardStencilRenderer, PathsOfCommands) {
    const Json none = Json::object();
    const Rect r{0, 0, 100, 100};
    // Arc flags: from the middle of the left side to that of the right over the top or bottom.
    const auto arc = [&](const char *flags) {
        // The flags are spliced in among the arc's own attributes. The stencil has its default
        // size of 100 × 100 and the rectangle matches it, so path coordinates come out unchanged.
        const QByteArray xml = QByteArray(R"(<shape><background><path><move x="0" y="50"/><arc rx="50" ry="50" )") + flags +
                               R"( x="100" y="50"/></path></background></shape>)";
        return StencilRenderer::buildPath(*StencilParser::parse(xml), r, none).boundingRect();
    };
    // The half circle has radius 50 about (50, 50). Sweep 1 passes over the top and covers y from
    // 0 to 50; sweep 0 passes below and reaches 100. The tolerance leaves room for curves that
    // only approximate a circle.
    EXPECT_NEAR(arc(R"(sweep-flag="1")").top(), 0, 0.01);
    EXPECT_NEAR(arc(R"(sweep-flag="1")").bottom(), 50, 0.01);
    EXPECT_NEAR(arc(R"(sweep-flag="0")").bottom(), 100, 0.01);
    // Too small radii grow to reach the end point; a zero radius draws a line.
    EXPECT_NEAR(arc(R"(sweep-flag="1" rx="5" ry="5")").top(), 0, 0.01);
    // Radii scale with the content box: a half circle of a 100-wide stencil in a 200 × 100 box.
    const auto half = stencilOf(R"(<shape><background><path><move x="0" y="50"/>
                                   <arc rx="50" ry="50" sweep-flag="1" x="100" y="50"/></path></background></shape>)");
    // The horizontal radius doubles with the box, from 50 to 100, while the vertical one stays 50,
    // so the arc becomes half an ellipse spanning the full 200.
    EXPECT_NEAR(StencilRenderer::buildPath(*half, {0, 0, 200, 100}, none).boundingRect().width(), 200, 0.01);

    // roundrect: radius min(shortest side / 2, w · a / 100, h · a / 100), a = 15 unless above 0.
    const auto corner = [&](const char *arcsize, QPointF probe) {
        // The box has the stencil's own size, so a probe is in stencil units. A point near the
        // corner lies inside the path only if the rounding there is small enough.
        const QByteArray xml = QByteArray(R"(<shape w="100" h="50"><background><roundrect x="0" y="0" w="100" h="50" )") + arcsize +
                               R"(/></background></shape>)";
        return StencilRenderer::buildPath(*StencilParser::parse(xml), {0, 0, 100, 50}, none).contains(probe);
    };
    // The default of 15 gives min(25, 15, 7.5) = 7.5. The point (1.5, 1.5) is about 8.5 from the
    // corner's centre at (7.5, 7.5) and so outside, while (3, 3) is about 6.4 away and inside.
    EXPECT_FALSE(corner("", {1.5, 1.5}));           // radius 7.5
    EXPECT_TRUE(corner("", {3, 3}));
    EXPECT_TRUE(corner(R"(arcsize="-5")", {3, 3})); // 15 again
    // The radius is min(25, 40, 20) = 20, and (6, 6) is about 19.8 from the centre (20, 20), just
    // inside. With the cap of 25 the same point is about 26.9 from (25, 25), and so outside.
    EXPECT_TRUE(corner(R"(arcsize="40")", {6, 6}));   // radius 20
    EXPECT_FALSE(corner(R"(arcsize="400")", {6, 6})); // capped at half the shortest side, 25

    // include-shape reaches only the generic ten; foreground only with includeForeground.
    const auto including = stencilOf(R"(<shape><foreground><include-shape name="stencil.process" x="10" y="10" w="20" h="20"/>
                                        <include-shape name="flowchart.card" x="50" y="50" w="20" h="20"/></foreground></shape>)");
    // Both includes sit in the foreground, so the plain path has nothing to show; asking for the
    // foreground as well brings it in.
    EXPECT_TRUE(StencilRenderer::buildPath(*including, r, none).isEmpty());
    // The bounds are exactly those of the first include. The second, at (50, 50), would have
    // stretched them, so its name was passed over without an error.
    EXPECT_EQ(StencilRenderer::buildPath(*including, r, none, true).boundingRect(), QRectF(10, 10, 20, 20));
    EXPECT_EQ(StencilRenderer::buildForegroundPaths(*including, r, none).size(), 1);
    // Foreground paths keep only those with an area.
    const auto lines = stencilOf(R"(<shape><foreground><path><move x="0" y="10"/><line x="100" y="10"/></path><stroke/>
                                    <path><move x="0" y="0"/><line x="100" y="90"/></path><fillstroke/></foreground></shape>)");
    // Area is judged by the bounds and not by what the path encloses. The level line has bounds of
    // no height and is left out; the slanting one encloses nothing either but spans 100 × 90 and
    // stays.
    EXPECT_EQ(StencilRenderer::buildForegroundPaths(*lines, r, none).size(), 1);
}

TEST(WhiteboardStencilRenderer, ColoursAndDashes) {
    // Three digits are each doubled, so "#f80" is FF8800; eight digits put alpha first. Any other
    // length shown, or a character that is no hex digit, gives no colour. Names ignore case but
    // are not trimmed, hence " red" fails. "green" is full 00FF00, not the darker green that CSS
    // gives this name.
    const struct {
        QString text;
        std::optional<QRgb> argb;
    } colours[] = {
        {QStringLiteral("#f80"), 0xFFFF8800u},     {QStringLiteral("#FF8800"), 0xFFFF8800u},
        {QStringLiteral("#80ff0000"), 0x80FF0000u}, {QStringLiteral("#12345"), std::nullopt},
        {QStringLiteral("#1234567"), std::nullopt}, {QStringLiteral("#zzzzzz"), std::nullopt},
        {QStringLiteral("#12g"), std::nullopt},    {QStringLiteral("#"), std::nullopt},
        {QStringLiteral("Grey"), 0xFF808080u},     {QStringLiteral("gray"), 0xFF808080u},
        {QStringLiteral("ORANGE"), 0xFFFFA500u},   {QStringLiteral("green"), 0xFF00FF00u},
        {QStringLiteral("none"), std::nullopt},    {QStringLiteral("accentColor"), std::nullopt},
        {QString(), std::nullopt},                 {QStringLiteral(" red"), std::nullopt},
    };
    for (const auto &c : colours) {
        const std::optional<QColor> got = StencilRenderer::colorFromString(c.text);
        // The presence check has to be fatal: comparing values afterwards would dereference an
        // empty optional wherever a colour was expected and none came back.
        ASSERT_EQ(got.has_value(), c.argb.has_value()) << c.text.toStdString();
        if (got) {
            EXPECT_EQ(got->rgba(), *c.argb) << c.text.toStdString();
        }
    }
    using StencilRenderer::parseColor;
    // The default steps in for an empty text, "default" and "none", but not for an unknown name:
    // "accentColor" gives no colour even with a usable default beside it. The default is read by
    // the same rules, so a default of "none" gives none either.
    EXPECT_EQ(parseColor(QStringLiteral("red"), QStringLiteral("blue"))->rgba(), 0xFFFF0000u);
    EXPECT_EQ(parseColor(QString(), QStringLiteral("#ffff00"))->rgba(), 0xFFFFFF00u);
    EXPECT_EQ(parseColor(QStringLiteral("default"), QStringLiteral("blue"))->rgba(), 0xFF0000FFu);
    EXPECT_EQ(parseColor(QStringLiteral("none"), QStringLiteral("blue"))->rgba(), 0xFF0000FFu);
    EXPECT_FALSE(parseColor(QStringLiteral("accentColor"), QStringLiteral("#ffff00")));
    EXPECT_FALSE(parseColor(QStringLiteral("none"), std::nullopt));
    EXPECT_FALSE(parseColor(QString(), QStringLiteral("none")));

    using StencilRenderer::parseDashPattern;
    // Commas and spaces both separate, a run of them counts as one, and words that are not numbers
    // are skipped. At least two numbers must remain; otherwise there is no pattern and the line is
    // drawn solid.
    EXPECT_EQ(parseDashPattern(QStringLiteral("4, 2 1")), (QList<double>{4, 2, 1}));
    EXPECT_EQ(parseDashPattern(QStringLiteral(" 5,,3 ")), (QList<double>{5, 3}));
    EXPECT_EQ(parseDashPattern(QStringLiteral("5 x 3")), (QList<double>{5, 3}));
    EXPECT_FALSE(parseDashPattern(QStringLiteral("5")));
    EXPECT_FALSE(parseDashPattern(QStringLiteral("a b")));
    EXPECT_FALSE(parseDashPattern(QString()));
}

TEST(WhiteboardStencilRenderer, PaintingState) {
    // Pure opaque colours tell the passes apart: a blue pixel was stroked and a green one filled,
    // and both can be compared exactly.
    const PaintStyle stroke = rendererStroke(0xFF0000FF, 4);
    const PaintStyle fill = rendererFill(0xFF00FF00);
    // Only fillstroke, the commonest foreground: the current path is empty, nothing is painted.
    EXPECT_TRUE(blank(paintStencil(stencilOf("<shape><foreground><fillstroke/></foreground></shape>"), fill, stroke)));
    // Setting a style adds nothing to the current path, so the flush after it still has nothing to
    // paint.
    EXPECT_TRUE(blank(paintStencil(stencilOf(R"(<shape><foreground><strokewidth width="9"/><fillstroke/></foreground></shape>)"),
                                   fill, stroke)));
    // A path that is never flushed is not painted.
    EXPECT_TRUE(blank(paintStencil(stencilOf(R"(<shape><foreground><rect x="10" y="10" w="50" h="50"/></foreground></shape>)"),
                                   fill, stroke)));

    // One horizontal line has no area: it is not filled but still stroked.
    const QImage line = paintStencil(stencilOf(R"(<shape><foreground><path><move x="10" y="50"/><line x="90" y="50"/></path>
                                                  <fillstroke/></foreground></shape>)"),
                                     fill, stroke);
    // The stroke of 4 about y = 50 covers 48 to 52, so row 50 is fully blue; row 40 is well clear
    // of it and would show any fill.
    EXPECT_EQ(line.pixel(50, 50), 0xFF0000FFu);
    EXPECT_EQ(qAlpha(line.pixel(50, 40)), 0);
    const QImage vertical = paintStencil(stencilOf(R"(<shape><foreground><path><move x="50" y="10"/><line x="50" y="90"/></path>
                                                      <stroke/></foreground></shape>)"),
                                         fill, stroke);
    // Here the bounds have no width instead of no height, and the stroke must survive that case as
    // well.
    EXPECT_EQ(vertical.pixel(50, 50), 0xFF0000FFu);

    // fillstroke fills with the fill colour and strokes; stroke alone does not fill.
    const char *box = R"(<shape><foreground><rect x="20" y="20" w="60" h="60"/><%1/></foreground></shape>)";
    // The placeholder takes the name of the flushing element, so both pictures share the same box
    // and differ only in how it is flushed.
    const QImage filled = paintStencil(StencilParser::parse(QString::fromLatin1(box).arg(QStringLiteral("fillstroke")).toUtf8()), fill, stroke);
    EXPECT_EQ(filled.pixel(50, 50), 0xFF00FF00u);
    // The stroke covers x from 18 to 22 and the fill begins at 20, so blue at pixel 20 means the
    // stroke was painted over the fill. In the opposite order it would be green.
    EXPECT_EQ(filled.pixel(20, 50), 0xFF0000FFu);
    const QImage stroked = paintStencil(StencilParser::parse(QString::fromLatin1(box).arg(QStringLiteral("stroke")).toUtf8()), fill, stroke);
    EXPECT_EQ(qAlpha(stroked.pixel(50, 50)), 0);
    // Without a fill style there is no fill colour until fillcolor sets one.
    EXPECT_EQ(qAlpha(paintStencil(StencilParser::parse(QString::fromLatin1(box).arg(QStringLiteral("fillstroke")).toUtf8()),
                                  std::nullopt, stroke)
                         .pixel(50, 50)),
              0);
    // The two boxes lie apart, and each is flushed before the next colour is set, so each shows
    // the colour in force at its own flush.
    const auto coloured = stencilOf(R"(<shape><foreground><fillcolor color="red"/><rect x="20" y="20" w="60" h="60"/><fillstroke/>
                                       <fillcolor color="accentColor" default="#ffff00"/><rect x="0" y="0" w="10" h="10"/><fillstroke/>
                                       </foreground></shape>)");
    const QImage red = paintStencil(coloured, std::nullopt, stroke);
    EXPECT_EQ(red.pixel(50, 50), 0xFFFF0000u);
    // The unknown name replaces the earlier red with no fill at all, and the yellow default is not
    // used. The pixel is 5 from the small box's sides, clear of a stroke that reaches only 2
    // inwards.
    EXPECT_EQ(qAlpha(red.pixel(5, 5)), 0); // an unknown colour name: no fill

    // Stroke width, save and restore; a restore with an empty stack changes nothing.
    const auto widthAt = [](const QImage &img) {
        // Counts the rows of column 50 that are more than half covered. A stroke of even width
        // centred on y = 50 has its edges on whole pixels, so the count equals the width: 4 covers
        // rows 48 to 51.
        int painted = 0;
        for (int y = 0; y < 100; ++y)
            if (qAlpha(img.pixel(50, y)) > 128)
                ++painted;
        return painted;
    };
    const char *widths = R"(<shape><foreground>%1<path><move x="0" y="50"/><line x="100" y="50"/></path><stroke/></foreground></shape>)";
    const auto withPrefix = [&](const char *prefix) {
        // The prefix comes before the path and its flush, so the count shows whatever width the
        // state holds once the prefix has run.
        return widthAt(paintStencil(StencilParser::parse(QString::fromLatin1(widths).arg(QLatin1String(prefix)).toUtf8()), fill,
                                    stroke));
    };
    EXPECT_EQ(withPrefix(""), 4);
    EXPECT_EQ(withPrefix(R"(<strokewidth width="10"/>)"), 10);
    EXPECT_EQ(withPrefix(R"(<save/><strokewidth width="10"/><restore/>)"), 4);
    EXPECT_EQ(withPrefix(R"(<restore/>)"), 4);
    // With nothing saved, restore must keep the current 10 and not go back to the width the
    // element came with.
    EXPECT_EQ(withPrefix(R"(<strokewidth width="10"/><restore/>)"), 10);
    // Both saves hold 4. The first restore brings back 4, the width is set to 6, the second
    // restore gives 4 again, and the third finds the stack empty and leaves it there.
    EXPECT_EQ(withPrefix(R"(<save/><save/><strokewidth width="10"/><restore/><strokewidth width="6"/><restore/><restore/>)"), 4);
}

TEST(WhiteboardStencilRenderer, OpacityProducts) {
    // The three parts keep apart so that each probe sees one pass only: row 20 the line's stroke,
    // row 60 the inside of the first box, and row 95 the last box between its strokes, which reach
    // down to 92 and start again at 98.
    const auto s = stencilOf(R"(<shape><foreground><path><move x="0" y="20"/><line x="100" y="20"/></path><stroke/>
                                <rect x="20" y="40" w="60" h="40"/><fillstroke/>
                                <fillcolor color="#80ff0000"/><rect x="0" y="90" w="100" h="10"/><fillstroke/></foreground></shape>)");
    const PaintStyle stroke = rendererStroke(0xFF0000FF, 4);
    // The fill colour has an alpha of 0x40, so a renderer that respected it would give about 64 at
    // full opacity where the test expects a solid fill.
    const PaintStyle fill = PaintStyle{0x4000FF00, 1, 1, StrokeJoin::round, PaintingStyle::fill};
    // At an element opacity of 0.5 a fill comes to 255 × 0.5, about 128, and a stroke to 255 × 0.5
    // × 0.5, about 64.
    const QImage half = paintStencil(s, fill, stroke, 0.5);
    // The stroke style arrives at 0.5 and is multiplied by 0.5 again.
    EXPECT_NEAR(qAlpha(half.pixel(50, 20)), 64, 2);
    // Fills at the element opacity whatever the colour's own alpha.
    EXPECT_NEAR(qAlpha(half.pixel(50, 60)), 128, 2);
    EXPECT_NEAR(qAlpha(half.pixel(50, 95)), 128, 2);
    const QImage full = paintStencil(s, fill, stroke, 1);
    // At full opacity the fill is solid although its style's alpha is only 0x40; only the red,
    // green and blue of the colour take part.
    EXPECT_EQ(full.pixel(50, 60), 0xFF00FF00u);
    EXPECT_EQ(full.pixel(50, 95), 0xFFFF0000u); // eight digits: alpha 80 is not used

    // A shadow at its opacity times the element's, painted by every flush.
    const auto shadowed = stencilOf(R"(<shape><foreground><shadow dx="0" dy="50" blur="0" color="red" opacity="0.5"/>
                                       <rect x="20" y="0" w="60" h="30"/><stroke/></foreground></shape>)");
    // The box at y 0 to 30 casts its shadow at 50 to 80, clear of the box itself, so row 65 shows
    // the shadow alone: 255 × 0.5 × 0.5 is about 64. It appears without a fill style and with a
    // flush that only strokes.
    const QImage shadow = paintStencil(shadowed, std::nullopt, stroke, 0.5);
    EXPECT_NEAR(qAlpha(shadow.pixel(50, 65)), 64, 2);
    // The image is premultiplied and pixel() returns the stored value, so full red at alpha 64
    // reads as 64 and not 255.
    EXPECT_NEAR(qRed(shadow.pixel(50, 65)), 64, 2);
    // Blurred: soft at its edge, full inside.
    const auto blurred = stencilOf(R"(<shape><foreground><shadow dx="0" dy="0" blur="3" color="black" opacity="1"/>
                                      <rect x="30" y="30" w="40" h="40"/><stroke/></foreground></shape>)");
    // The stroke is only 0.01 wide, so what the probes find comes almost entirely from the shadow.
    const QImage soft = paintStencil(blurred, std::nullopt, rendererStroke(0xFF0000FF, 0.01));
    EXPECT_NEAR(qAlpha(soft.pixel(50, 50)), 255, 3);
    // Row 27 lies 3 outside the box's top edge at 30, within reach of the blur, so it must be
    // partly covered. Row 10 is 20 away and must stay empty, which keeps the blur from spreading
    // too far.
    EXPECT_GT(qAlpha(soft.pixel(50, 27)), 10);
    EXPECT_LT(qAlpha(soft.pixel(50, 27)), 200);
    EXPECT_EQ(qAlpha(soft.pixel(50, 10)), 0);

    // A gradient across the filled path's bounds, clamped beyond its ends, at the element opacity.
    const auto graded = stencilOf(R"(<shape><foreground><gradient c1="red" c2="blue" x1="0.25" x2="0.75"/>
                                     <rect x="0" y="0" w="100" h="100"/><fillstroke/></foreground></shape>)");
    // Over bounds 100 wide the gradient runs from x = 25 to x = 75. Pixel 10 lies before the start
    // and is pure red, pixel 90 lies past the end and is pure blue. The green fill style does not
    // show, as the gradient takes its place.
    const QImage g = paintStencil(graded, fill, rendererStroke(0xFF000000, 0.01));
    EXPECT_EQ(g.pixel(10, 50), 0xFFFF0000u);
    EXPECT_EQ(g.pixel(90, 50), 0xFF0000FFu);
    EXPECT_NEAR(qAlpha(paintStencil(graded, fill, rendererStroke(0xFF000000, 0.01), 0.5).pixel(10, 50)), 128, 2);
}

TEST(WhiteboardStencilRenderer, DashPatterns) {
    // "4, 2 1" along a line 30 long, drawn ten times larger: on 0-4, off 4-6, on 6-7,
    // off 7-11, on 11-13, off 13-14, on 14-18 ...
    const auto dashed = stencilOf(R"(<shape w="100" h="100"><foreground><dashpattern pattern="4, 2 1"/>
                                     <path><move x="0" y="5"/><line x="30" y="5"/></path><stroke/></foreground></shape>)");
    // Drawn ten times larger, the line at y = 5 lies at pixel row 50, and its width of 0.2 becomes
    // 2 pixels, enough to fill that row.
    const QImage img = paintStencil(dashed, std::nullopt, rendererStroke(0xFF000000, 0.2), 1, 10);
    // Three lengths swap their on and off roles each time round, so the picture repeats after 14
    // and not 7: samples 16, 19, 20.5 and 23 are 2, 5, 6.5 and 9 one period on. The samples keep
    // away from the ends of dashes, where antialiasing would blur the answer.
    const struct {
        double at;
        bool on;
    } samples[] = {{2, true}, {5, false}, {6.5, true}, {9, false}, {12, true}, {13.5, false}, {16, true}, {19, false}, {20.5, true}, {23, false}};
    for (const auto &s : samples)
        EXPECT_EQ(qAlpha(img.pixel(int(s.at * 10), 50)) > 100, s.on) << s.at;
    // One number: no dashing.
    const auto solid = stencilOf(R"(<shape><foreground><dashpattern pattern="5"/>
                                    <path><move x="0" y="5"/><line x="30" y="5"/></path><stroke/></foreground></shape>)");
    // Had the single 5 been used for both dash and gap, pixels 50 to 100 would be empty, and the
    // steps of 10 below would land in that gap.
    const QImage whole = paintStencil(solid, std::nullopt, rendererStroke(0xFF000000, 0.2), 1, 10);
    for (int x = 10; x < 290; x += 10)
        EXPECT_GT(qAlpha(whole.pixel(x, 50)), 100) << x;
    // Dashes of no length in total draw the line whole, and a restore drops the pattern.
    const auto zero = stencilOf(R"(<shape><foreground><dashpattern pattern="0 0"/>
                                   <path><move x="0" y="5"/><line x="30" y="5"/></path><stroke/></foreground></shape>)");
    // Lengths that add up to 0 would never move along the line, so stepping through them could not
    // end; the line is drawn whole instead.
    EXPECT_GT(qAlpha(paintStencil(zero, std::nullopt, rendererStroke(0xFF000000, 0.2), 1, 10).pixel(55, 50)), 100);
    const auto restored = stencilOf(R"(<shape><foreground><save/><dashpattern pattern="4 2"/><restore/>
                                       <path><move x="0" y="5"/><line x="30" y="5"/></path><stroke/></foreground></shape>)");
    // Under the pattern "4 2" the point 5 lies in the gap from 4 to 6, so paint there shows that
    // the restore took the pattern away along with the rest of the state.
    EXPECT_GT(qAlpha(paintStencil(restored, std::nullopt, rendererStroke(0xFF000000, 0.2), 1, 10).pixel(50, 50)), 100);
    // A pattern of tiny lengths does not hang: it draws the contour whole.
    const auto tiny = stencilOf(R"(<shape><foreground><dashpattern pattern="1e-300 1e-300"/>
                                   <path><move x="0" y="5"/><line x="30" y="5"/></path><stroke/></foreground></shape>)");
    // The total here is above 0, so a test for zero alone would let it through. Adding 1e-300 to a
    // position such as 1 leaves a double unchanged, and a loop that advances dash by dash would
    // never reach the end of the line.
    EXPECT_GT(qAlpha(paintStencil(tiny, std::nullopt, rendererStroke(0xFF000000, 0.2), 1, 10).pixel(50, 50)), 100);
}

} // namespace
} // namespace zorv::draw
