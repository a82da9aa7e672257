// Bounds, hit tests, transforms, text boxes, arrow heads, curves, labels and the simplifier.
#include "draw_test_support.h"
#include "zorv_draw/elements/connector_elements.h"
#include "zorv_draw/elements/image_element.h"
#include "zorv_draw/elements/label_painters.h"
#include "zorv_draw/elements/path_element.h"
#include "zorv_draw/elements/shape_definition.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_draw/elements/text_element.h"
#include "zorv_draw/elements/unknown_element.h"
#include "zorv_draw/elements/widget_elements.h"
#include "zorv_draw/utils/path_simplifier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace zorv::draw {
namespace {

constexpr double kPi = std::numbers::pi;

// Compares the raw edges, never a normalised size, so an inverted rectangle such as the snapshot
// scaled by -1 can be expected as it is. The default tolerance only absorbs rounding from the sine
// and cosine of kPi.
void expectRect(const Rect &actual, const Rect &expected, double tolerance = 1e-9) {
    EXPECT_NEAR(actual.left, expected.left, tolerance);
    EXPECT_NEAR(actual.top, expected.top, tolerance);
    EXPECT_NEAR(actual.right, expected.right, tolerance);
    EXPECT_NEAR(actual.bottom, expected.bottom, tolerance);
}

void expectPoint(QPointF actual, QPointF expected, double tolerance = 1e-9) {
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
}

// Sets the width and leaves the rest of the style at its defaults. Bounds and hit bands use half
// of this width, so widthStyle(2) adds 1 on each side of an outline.
PaintStyle widthStyle(double w) {
    PaintStyle s;
    s.strokeWidth = w;
    return s;
}

// Wrapped in an optional because the mere presence of a fill style is what makes a shape hit in
// its interior; an unfilled shape carries std::nullopt.
std::optional<PaintStyle> filled() { return PaintStyle{kBlack, 2, 1, StrokeJoin::round, PaintingStyle::fill}; }

TEST(WhiteboardElementGeometry, BoundsOfEveryKind) {
    // Half of the stroke of 2 grows each side by 1. In the quarter turn below, the half extents 50
    // and 25 swap about the centre (50, 25), giving {25, -25, 75, 75}, and the stroke then adds
    // its 1 to reach {24, -26, 76, 76}.
    const auto rect = RectElement::create(QStringLiteral("r"), {.rect = {0, 0, 100, 50}, .strokeStyle = widthStyle(2)});
    expectRect(rect->bounds(), {-1, -1, 101, 51});
    // A quarter turn about the centre.
    expectRect(rect->rotateElement(rect->rect().center(), kPi / 2)->bounds(), {24, -26, 76, 76}, 1e-9);

    // With no points there is nothing to grow, so the result is the zero rectangle and not a box
    // of half a stroke around the origin.
    expectRect(PathElement::create(QStringLiteral("p"), {})->bounds(), {});
    // A single point still has an extent: the stroke of 4 adds 2 on each side of (10, 10).
    expectRect(PathElement::create(QStringLiteral("p"), {.points = {PathPoint{{10, 10}}}, .style = widthStyle(4)})->bounds(),
               {8, 8, 12, 12});
    expectRect(PolylineElement::create(QStringLiteral("pl"), {})->bounds(), {});

    const auto line = LineElement::create(QStringLiteral("l"), {.start = {0, 0}, .end = {100, 0}});
    expectRect(line->bounds(), {-1, -1, 101, 1});
    // A head widens the margin from 1 to its size of 14. The two are not added: the left edge is
    // -14, not -15.
    const auto headed = line->copyWith({.arrowStyle = LineArrowStyle{LineArrowType::none, LineArrowType::normal, 14}});
    expectRect(headed->bounds(), {-14, -14, 114, 14});

    // For an arrow the margin is the head size alone. Half widths of 0.5 and 20 both give 14, so
    // the stroke width has no part in these bounds.
    for (double width : {1.0, 40.0}) {
        const auto arrow = ArrowElement::create(QStringLiteral("a"), {.start = {0, 0}, .end = {100, 0}, .style = widthStyle(width)});
        expectRect(arrow->bounds(), {-14, -14, 114, 14});
    }

    // The box spans the control point as well as the ends. The curve itself only climbs to y = 40
    // at t = 0.5, yet the bottom edge is 80 plus the half stroke of 1. The box is therefore a
    // cheap cover of the curve, not a tight fit.
    const auto curve = CurveElement::create(QStringLiteral("c"), {.start = {0, 0}, .end = {100, 0}, .control = {50, 80}});
    expectRect(curve->bounds(), {-1, -1, 101, 81});

    // An image has no stroke, so the turned box is exactly the swapped half extents about (50,
    // 25), with no margin.
    const auto image = ImageElement::create(QStringLiteral("i"), {.rect = {0, 0, 100, 50}, .rotation = kPi / 2});
    expectRect(image->bounds(), {25, -25, 75, 75}, 1e-9);
    const auto widget = CanvasWidgetElement::create(QStringLiteral("w"), {.worldRect = {1, 2, 3, 4}});
    expectRect(widget->bounds(), {1, 2, 3, 4});

    // Each edge is read by itself and falls back to 0: top is absent and right is text, but left
    // and bottom keep their numbers. A rect that is not an object at all gives the zero rectangle.
    const auto unknown = UnknownElement::create(QStringLiteral("u"), test::parse(R"({"rect":{"left":5,"right":"x","bottom":9}})"));
    expectRect(unknown->bounds(), {5, 0, 0, 9});
    expectRect(UnknownElement::create(QStringLiteral("u"), test::parse(R"({"rect":4})"))->bounds(), {});
}

TEST(WhiteboardElementGeometry, ConnectorBoundsHoldTheLabel) {
    const auto labelled = LineElement::create(
        QStringLiteral("l"), {.start = {0, 0}, .end = {100, 0}, .label = {QStringLiteral("a long label text 标签")}});
    // Label width depends on the fonts at hand, so the test pins only the centre and how the boxes
    // relate. The label defaults to halfway along the path, which is (50, 0) here.
    const Rect label = labelled->labelBounds();
    EXPECT_FALSE(label.isEmpty());
    EXPECT_NEAR(label.center().x(), 50, 1e-9);
    EXPECT_NEAR(label.center().y(), 0, 1e-9);
    // The connector's bounds must take in the label; a caller that relies on them would otherwise
    // cut off text that is taller than the line.
    const Rect b = labelled->bounds();
    EXPECT_LE(b.top, label.top);
    EXPECT_GE(b.bottom, label.bottom);
    // An empty label has no box; "label" is still written.
    const auto empty = labelled->copyWith({.label = std::optional<QString>(QString())});
    EXPECT_TRUE(empty->labelBounds().isZero());
    expectRect(empty->bounds(), {-1, -1, 101, 1});
    EXPECT_TRUE(empty->toJson().contains("label"));
    // A background grows the box by 4.
    ConnectorLabel withBackground = labelled->label();
    withBackground.labelBackground = 0xFFFFFFFF;
    const auto backed = LineElement::create(QStringLiteral("l"), {.start = {0, 0}, .end = {100, 0}, .label = withBackground});
    expectRect(backed->labelBounds(), label.inflate(4));
}

// The reach is the tolerance plus half the stroke: 5 by default plus 1 makes 6, and the limit
// itself still counts. With an explicit tolerance of 9 it becomes 10, so (50, 10) is a hit.
TEST(WhiteboardElementGeometry, HitTolerance) {
    const auto line = LineElement::create(QStringLiteral("l"), {.start = {0, 0}, .end = {100, 0}, .style = widthStyle(2)});
    EXPECT_TRUE(line->hitTest({50, 6}));
    EXPECT_FALSE(line->hitTest({50, 6.5}));
    EXPECT_TRUE(line->hitTest({50, 10}, 9));
    // A zero-length line is hit near its single point.
    const auto dot = LineElement::create(QStringLiteral("d"), {.start = {5, 5}, .end = {5, 5}});
    EXPECT_TRUE(dot->hitTest({5, 11}));
    EXPECT_FALSE(dot->hitTest({5, 11.5}));
    // The head of a line counts; an arrow's head and label do not.
    const auto headed = LineElement::create(QStringLiteral("h"), {.start = {0, 0}, .end = {100, 0},
                                                                  .arrowStyle = {LineArrowType::none, LineArrowType::normal, 14}});
    // The point is 13 away from the shaft, beyond the reach of 6, but only about 5.5 below the
    // wing tip near (88.18, 7.5). Only a test of the head itself can hit it, which is why the
    // plain line misses the same point.
    EXPECT_TRUE(headed->hitTest({88.18, 13}));
    EXPECT_FALSE(line->hitTest({88.18, 13}));
    const auto arrow = ArrowElement::create(QStringLiteral("a"), {.start = {0, 0}, .end = {100, 0}});
    EXPECT_FALSE(arrow->hitTest({88.18, 13}));
}

TEST(WhiteboardElementGeometry, RectangleHits) {
    const Rect box{0, 0, 100, 50};
    const auto open = RectElement::create(QStringLiteral("o"), {.rect = box});
    const auto solid = RectElement::create(QStringLiteral("s"), {.rect = box, .fillStyle = filled()});
    EXPECT_TRUE(solid->hitTest({50, 25}));
    EXPECT_FALSE(open->hitTest({50, 25}));
    // An unfilled rectangle is hit in a band on both sides of its outline. These four points
    // straddle the limit of 6, inside the top edge and outside the left one.
    EXPECT_TRUE(open->hitTest({50, 5.9}));  // t' = 6 inside the outline
    EXPECT_FALSE(open->hitTest({50, 6.1}));
    EXPECT_TRUE(open->hitTest({-5.9, 25}));
    EXPECT_FALSE(open->hitTest({-6.1, 25}));
    // Right and bottom edges lie outside for the inside test.
    const auto tight = RectElement::create(QStringLiteral("t"), {.rect = box, .fillStyle = filled()});
    EXPECT_TRUE(tight->hitTest({99.99, 25}, 0));
    EXPECT_FALSE(tight->hitTest({101, 25}, 0)); // beyond the 1-unit half stroke band
    // Narrower than twice t': hit anywhere in the grown area.
    const auto thin = RectElement::create(QStringLiteral("n"), {.rect = {0, 0, 4, 100}});
    // Twice 6 is more than the width of 4, so the bands of the two long sides overlap and leave no
    // hollow middle.
    EXPECT_TRUE(thin->hitTest({2, 50}));
    // Rotated: the point is turned back first.
    const auto turned = open->copyWith([] {
        RectElement::Changes c;
        c.rotation = kPi / 2;
        return c;
    }());
    // Turning (50, -24) back about the centre (50, 25) gives (1, 25), which is 1 from the left
    // edge. The next point, (50, 1), turns back to (26, 25), at least 25 from each edge and so in
    // the hollow middle.
    EXPECT_TRUE(turned->hitTest({50, -24}));  // the short side is now on top
    EXPECT_FALSE(turned->hitTest({50, 1}));
}

TEST(WhiteboardElementGeometry, EllipseHits) {
    const Rect box{0, 0, 100, 50};
    const auto open = EllipseElement::create(QStringLiteral("o"), {.rect = box});
    EllipseElement::Changes fill;
    fill.fillStyle = filled();
    const auto solid = open->copyWith(fill);
    EXPECT_TRUE(solid->hitTest({50, 25}));
    EXPECT_FALSE(open->hitTest({50, 25}));
    EXPECT_TRUE(open->hitTest({0, 25}));
    EXPECT_TRUE(open->hitTest({50, 2}));
    // Relative to the radii 50 and 25 the point is at (-0.96, -0.92), whose squares add up to
    // about 1.77. Anything above 1 is outside, and here the outline is also farther away than the
    // reach of 6.
    EXPECT_FALSE(solid->hitTest({2, 2})); // corner of the box, outside the ellipse
    // Outside the box grown by the tolerance alone: a miss, whatever the stroke.
    const auto wide = EllipseElement::create(QStringLiteral("w"), {.rect = box, .strokeStyle = widthStyle(40)});
    // The box grown by 5 ends at y = -5, so -5.5 is rejected before the stroke is considered,
    // although half of that stroke is 20.
    EXPECT_FALSE(wide->hitTest({50, -5.5}));
    // Zero width: no division by zero.
    const auto flat = EllipseElement::create(QStringLiteral("f"), {.rect = {10, 0, 10, 50}});
    // A zero width makes the horizontal radius 0, so a test that divides by the radius has no
    // valid value here. The cases check that such an ellipse still acts as an outline, with a
    // defined answer near it and away from it.
    EXPECT_TRUE(flat->hitTest({10, 1}));   // near its outline
    EXPECT_FALSE(flat->hitTest({10, 25})); // its middle, far from the outline
    EXPECT_FALSE(flat->hitTest({30, 25}));
    EXPECT_FALSE(std::isnan(flat->bounds().left));
}

TEST(WhiteboardElementGeometry, PathHits) {
    // Even a tolerance of 1000 cannot hit a path without points, as there is nothing to measure a
    // distance to.
    EXPECT_FALSE(PathElement::create(QStringLiteral("p"), {})->hitTest({0, 0}, 1000));
    const auto one = PathElement::create(QStringLiteral("p"), {.points = {PathPoint{{10, 10}}}});
    // One point acts as a dot with the same reach of 6 as a line; from two points on, the distance
    // to the segments counts.
    EXPECT_TRUE(one->hitTest({16, 10}));
    EXPECT_FALSE(one->hitTest({16.5, 10}));
    const auto two = PathElement::create(QStringLiteral("p"), {.points = {PathPoint{{0, 0}}, PathPoint{{10, 0}}}});
    EXPECT_TRUE(two->hitTest({5, 6}));
}

TEST(WhiteboardElementGeometry, ShapeHitsThroughTheDefinition) {
    // Must run before shapes look up their definitions. The key used below is not registered, so
    // the element works with the default rectangle.
    ensureDrawioShapeDefinitionsRegistered();
    const auto open = DrawioShapeElement::create(QStringLiteral("s"), {.shapeKey = QStringLiteral("no-such-shape"),
                                                                       .rect = {0, 0, 100, 50}});
    // The default rectangle has an outline polygon: unfilled is not hit at its centre.
    EXPECT_FALSE(open->hitTest({50, 25}));
    EXPECT_TRUE(open->hitTest({50, 5.9}));
    DrawioShapeElement::Changes c;
    c.fillStyle = filled();
    EXPECT_TRUE(open->copyWith(c)->hitTest({50, 25}));
    // An empty rectangle is never hit.
    EXPECT_FALSE(DrawioShapeElement::create(QStringLiteral("e"), {.rect = {0, 0, 0, 50}})->hitTest({0, 25}));

    // A definition without an outline polygon: a band along the path's bounds, t' = 5 + 1.
    ShapeDefinition plain;
    plain.key = QStringLiteral("plain");
    // Only the path is supplied, which forces the hit test onto its fallback. The points tested at
    // x = 5.9 and 6.1 lie at mid height, where the circle touches its bounding box, so the
    // distance to either is the same.
    plain.pathBuilder = [](const Rect &r, const Json &) {
        QPainterPath p;
        p.addEllipse(r.toQRectF());
        return p;
    };
    const Json none = Json::object();
    const Rect r{0, 0, 100, 100};
    EXPECT_TRUE(plain.hitTest(r, none, {5.9, 50}, std::nullopt, widthStyle(2), 5));
    EXPECT_FALSE(plain.hitTest(r, none, {6.1, 50}, std::nullopt, widthStyle(2), 5));
    // With a fill the interior counts as well: the centre is 50 away from the band and is still
    // hit.
    EXPECT_TRUE(plain.hitTest(r, none, {50, 50}, filled(), widthStyle(2), 5));
}

TEST(WhiteboardElementGeometry, ShapeRegistryFallsBackToTheRectangle) {
    // Unknown and empty keys yield the very same shared object as defaultDefinition(), so a caller
    // can use the result without testing for null.
    const ShapeDefinitionPtr fallback = ShapeDefinitionRegistry::definitionFor(QStringLiteral("nothing"));
    EXPECT_EQ(fallback, ShapeDefinitionRegistry::defaultDefinition());
    EXPECT_EQ(fallback->key, QStringLiteral("rectangle"));
    EXPECT_EQ(ShapeDefinitionRegistry::definitionFor(QString()), fallback);
    const auto points = fallback->connectionPointsFor({0, 0, 10, 20}, Json::object());
    // Stops the test on a wrong count, because the code below indexes up to 8. The order is part
    // of the contract: the centre comes first and the bottom left corner last.
    ASSERT_EQ(points.size(), 9);
    EXPECT_EQ(points[0].name, QStringLiteral("center"));
    EXPECT_EQ(points[8].name, QStringLiteral("bottomLeft"));
    EXPECT_EQ(points[8].position, QPointF(0, 20));
    // A rectangle with zero width offers no connection points, even though its height is 20.
    EXPECT_TRUE(ShapeDefinition::defaultConnectionPoints({0, 0, 0, 20}).isEmpty());
    EXPECT_EQ(fallback->labelRectFor({1, 2, 3, 4}, Json::object()), (Rect{1, 2, 3, 4}));

    // Later registrations under the same text win; the earlier key still resolves.
    auto first = std::make_shared<ShapeDefinition>(*fallback);
    // The definition was copied before its key changes. Writing through the shared fallback would
    // alter the default for every later lookup.
    first->key = QStringLiteral("test.first");
    auto second = std::make_shared<ShapeDefinition>(*fallback);
    second->key = QStringLiteral("test.second");
    // The registry is reached through static calls and nothing here removes these entries, so the
    // "test." prefix keeps them clear of real shape keys. Registering the alias again moves it to
    // second, while first stays reachable under its own key.
    ShapeDefinitionRegistry::registerDefinition(first, {QStringLiteral("test.alias")});
    ShapeDefinitionRegistry::registerDefinition(second, {QStringLiteral("test.alias")});
    EXPECT_EQ(ShapeDefinitionRegistry::definitionFor(QStringLiteral("test.alias")), second);
    EXPECT_EQ(ShapeDefinitionRegistry::definitionFor(QStringLiteral("test.first")), first);
}

TEST(WhiteboardElementGeometry, RotationAndScale) {
    const auto rect = RectElement::create(QStringLiteral("r"), {.rect = {0, 0, 100, 50}});
    // Turning about the element's own centre leaves the stored rectangle alone and only adds to
    // the angle; the rectangle is always the unrotated one.
    const auto turned = elementCast<RectElement>(rect->rotateElement({50, 25}, kPi / 2));
    expectRect(turned->rect(), {0, 0, 100, 50});
    EXPECT_DOUBLE_EQ(turned->rotation(), kPi / 2);
    // About another pivot the centre moves and the size stays: (50, 25) turns to (-25, 50), and
    // 100 by 50 around that gives {-75, 25, 25, 75}. The angle is the same as for a turn in place.
    const auto moved = elementCast<RectElement>(rect->rotateElement({0, 0}, kPi / 2));
    expectRect(moved->rect(), {-75, 25, 25, 75}, 1e-9);
    EXPECT_DOUBLE_EQ(moved->rotation(), kPi / 2);

    // A negative factor swaps the edges, so the rectangle has to be put back in order. Lengths
    // such as the stroke width use the absolute factor; otherwise the stroke would become -2.
    const auto mirrored = elementCast<RectElement>(rect->scaleElement({50, 25}, -1));
    expectRect(mirrored->rect(), {0, 0, 100, 50});
    EXPECT_EQ(mirrored->strokeStyle().strokeWidth, 2);
    const auto doubled = elementCast<RectElement>(rect->scaleElement({0, 0}, 2));
    expectRect(doubled->rect(), {0, 0, 200, 100});
    EXPECT_EQ(doubled->strokeStyle().strokeWidth, 4);
    // The defaults double along with the geometry: a font size of 16 becomes 32 and a padding of 8
    // becomes 16.
    EXPECT_EQ(doubled->label().labelStyle.fontSize, 32);
    EXPECT_EQ(doubled->label().labelPadding, EdgeInsets::all(16));

    // Stencil lengths scale with the shape.
    const auto shape = DrawioShapeElement::create(
        QStringLiteral("s"), {.rect = {0, 0, 10, 10}, .properties = std::make_shared<const Json>(test::parse(R"({"radius":4,"inset":"2","flipH":true})"))});
    // Only numeric lengths are scaled, by the absolute factor: radius 4 times 3 is 12, written as
    // a floating-point number. The text "2" and the flag pass through untouched.
    EXPECT_EQ(elementCast<DrawioShapeElement>(shape->scaleElement({0, 0}, -3))->properties().dump(),
              test::compact(R"({"radius":12.0,"inset":"2","flipH":true})"));

    // Scaled connectors: head size normalised then scaled, label font and offset too.
    const auto line = LineElement::create(QStringLiteral("l"),
                                          {.end = {10, 0},
                                           .arrowStyle = {LineArrowType::normal, LineArrowType::none, INFINITY},
                                           .label = {QStringLiteral("x"), TextStyle{}, 0.5, {1, 2}, std::nullopt}});
    // Positions take the signed factor and lengths the absolute one: the end 10 becomes -20, but
    // the offset (1, 2) becomes (2, 4). The infinite head is first replaced by 14 and then doubled
    // to 28. A label without a font size counts as 14, which also gives 28.
    const auto scaledLine = elementCast<LineElement>(line->scaleElement({0, 0}, -2));
    EXPECT_EQ(scaledLine->arrowStyle().headSize, 28);
    EXPECT_EQ(scaledLine->label().labelStyle.fontSize, 28);
    EXPECT_EQ(scaledLine->label().labelOffset, QPointF(2, 4));
    EXPECT_EQ(scaledLine->end(), QPointF(-20, 0));
    // An arrow, unlike a line, does not normalise its head size: -3 times 2 is stored as -6.
    const auto arrow = ArrowElement::create(QStringLiteral("a"), {.end = {1, 1}, .headSize = -3});
    EXPECT_EQ(elementCast<ArrowElement>(arrow->scaleElement({0, 0}, -2))->headSize(), -6);

    // A snapshot keeps the sign of the factor in its size, so its bounds end up with right less
    // than left. Code that uses them must not assume an ordered rectangle.
    const auto snapshot = SnapshotWidgetElement::create({0, 0, 10, 20}, QImage(), QStringLiteral("w"));
    const Rect s = snapshot->scaleElement({0, 0}, -1)->bounds();
    expectRect(s, {0, 0, -10, -20}); // width and height times the factor itself

    // Kinds without a rotation or scaling of their own return themselves.
    const ElementPtr kinds[] = {line, arrow, PathElement::create(QStringLiteral("p"), {}),
                                PolylineElement::create(QStringLiteral("pl"), {}), snapshot,
                                CanvasWidgetElement::create(QStringLiteral("w"), {}),
                                UnknownElement::create(QStringLiteral("u"), Json::object())};
    // Comparing the pointers, not the values, shows that no copy is made. A caller can therefore
    // recognise an unchanged element by its identity.
    for (const ElementPtr &e : kinds)
        EXPECT_EQ(e->rotateElement({3, 4}, 1.0), e) << e->type().toStdString();
    // Index 6 is the unknown element, so the order of the array above matters here.
    const ElementPtr unknown = kinds[6];
    EXPECT_EQ(unknown->scaleElement({3, 4}, 2.0), unknown);
    // Translating an unknown element changes nothing.
    EXPECT_EQ(unknown->translate({5, 5})->toJson(), unknown->toJson());
}

TEST(WhiteboardElementGeometry, TextBoxes) {
    const auto empty = TextElement::create(QStringLiteral("t"), {});
    // Empty text still gets a box: 1 wide and one font size of 24 high, without the line height
    // factor of 1.2 that real text has. With a wrap width the box takes that width instead, from
    // 10 to 210.
    expectRect(empty->localBounds(), {0, 0, 1, 24});
    const auto wrapped = TextElement::create(QStringLiteral("t"), {.position = {10, 10}, .maxWidth = 200});
    expectRect(wrapped->localBounds(), {10, 10, 210, 34});

    const auto hello = TextElement::create(QStringLiteral("t"), {.text = QStringLiteral("Hello 世界 🙂")});
    const QSizeF size = hello->laidOutSize();
    EXPECT_GT(size.width(), 50);
    // The line is 28.8 high whatever fonts supply the Chinese characters and the emoji; glyphs
    // from a fallback font must not stretch it.
    EXPECT_NEAR(size.height(), 24 * 1.2, 1e-6); // one line box of font size × height
    EXPECT_FALSE(hello->hasContentSizedBox());
    // Stores the laid-out size as the box. That stored size is what hasContentSizedBox() depends
    // on: copyWith with longer text keeps the old box, so the answer turns false until the text is
    // fitted again.
    const auto fitted = hello->fitToRenderedText();
    EXPECT_TRUE(fitted->hasContentSizedBox());
    EXPECT_EQ(*fitted->boxSize(), size);
    // Its text grows: the box no longer follows, and the editor fits it again.
    const auto grown = fitted->copyWith({.text = QStringLiteral("Hello 世界 🙂 and more")});
    EXPECT_FALSE(grown->hasContentSizedBox());
    EXPECT_TRUE(grown->fitToRenderedText()->hasContentSizedBox());

    const auto twoLines = TextElement::create(QStringLiteral("t"), {.text = QStringLiteral("one\ntwo")});
    EXPECT_NEAR(twoLines->laidOutSize().height(), 2 * 24 * 1.2, 1e-6);
    // Wrapping at the width.
    const auto narrow = TextElement::create(QStringLiteral("t"), {.text = QStringLiteral("many words wrap here"), .maxWidth = 90});
    // More than 57.6 means at least three lines. The exact number of lines depends on the font and
    // is not pinned.
    EXPECT_GT(narrow->laidOutSize().height(), 24 * 1.2 * 2);
    EXPECT_LE(narrow->laidOutSize().width(), 90 + 1e-6);

    // Scaling by 2: font size (24 when none), wrap width and box doubled.
    const auto unsized = TextElement::create(
        QStringLiteral("t"), {.text = QStringLiteral("x"), .style = TextStyle{}, .maxWidth = 100, .boxSize = QSizeF(100, 40)});
    // Without a font size a text element counts as 24, hence 48, where a connector label counts as
    // 14.
    const auto scaled = elementCast<TextElement>(unsized->scaleElement({0, 0}, 2));
    EXPECT_EQ(scaled->style().fontSize, 48);
    EXPECT_EQ(scaled->maxWidth(), 200);
    EXPECT_EQ(scaled->boxSize(), QSizeF(200, 80));

    // Rotation moves the box about the given centre and keeps its size.
    const auto boxed = TextElement::create(QStringLiteral("t"), {.position = {0, 0}, .boxSize = QSizeF(100, 50)});
    // The pivot is the box's own centre, so the position does not change and only the angle does.
    const auto turned = elementCast<TextElement>(boxed->rotateElement({50, 25}, kPi / 2));
    expectPoint(turned->position(), {0, 0});
    EXPECT_DOUBLE_EQ(turned->rotation(), kPi / 2);
    // Turned back about (50, 25), the point (50, -20) becomes (5, 25), inside the box. The next
    // point, (95, 25), becomes (50, -20), which is 20 above the top edge and out of reach.
    EXPECT_TRUE(turned->hitTest({50, -20}));
    EXPECT_FALSE(turned->hitTest({95, 25}));
    expectRect(turned->bounds(), {25, -25, 75, 75}, 1e-9);

    // Huge sizes lay out without a crash or an unbounded allocation.
    const auto huge = TextElement::create(QStringLiteral("t"), {.text = QStringLiteral("big 大"),
                                                                .style = TextStyle{kBlack, 1e300, 400, 1e300, std::nullopt},
                                                                .maxWidth = 1e300});
    // Two style values of 1e300 multiplied exceed the range of a double, about 1.8e308, and become
    // infinity; subtracting infinities then gives NaN. A NaN edge would make every later
    // comparison of the bounds false.
    EXPECT_FALSE(std::isnan(huge->bounds().right));
}

TEST(WhiteboardArrowHeads, WingsOfANormalHead) {
    const QPointF pts[2] = {{0, 0}, {100, 0}};
    const auto head = LineArrowGeometryUtils::geometryForPoints(LineArrowEndpoint::end, pts,
                                                                {LineArrowType::none, LineArrowType::normal, 14});
    ASSERT_TRUE(head);
    expectPoint(head->tip, {100, 0});
    // Each wing lies one head size from the tip: 11.82 back and 7.50 to the side give a length of
    // 14. The expected values are rounded to two decimals, hence the wider tolerance.
    expectPoint(head->wing1, {88.18, 7.50}, 0.01);
    expectPoint(head->wing2, {88.18, -7.50}, 0.01);
    // Each end looks only at its own type, so the start, set to none, has no head although the
    // size is valid.
    EXPECT_FALSE(LineArrowGeometryUtils::geometryForPoints(LineArrowEndpoint::start, pts,
                                                           {LineArrowType::none, LineArrowType::normal, 14}));
    // Head sizes: 0 or less none, not finite 14.
    EXPECT_FALSE(LineArrowGeometryUtils::geometryForPoints(LineArrowEndpoint::end, pts, {LineArrowType::none, LineArrowType::normal, -1}));
    const auto nanHead = LineArrowGeometryUtils::geometryForPoints(LineArrowEndpoint::end, pts,
                                                                   {LineArrowType::none, LineArrowType::normal, NAN});
    ASSERT_TRUE(nanHead);
    EXPECT_NEAR(pointLength(nanHead->wing1 - nanHead->tip), 14, 1e-9);
    // Coincident ends: no direction, no head.
    const QPointF same[2] = {{5, 5}, {5, 5}};
    EXPECT_FALSE(LineArrowGeometryUtils::terminalDirection(same, LineArrowEndpoint::end));
    // The last two points coincide: the direction comes from an earlier point.
    const QPointF tail[4] = {{0, 0}, {0, 50}, {50, 50}, {50, 50.05}};
    // The last step is only 0.05 long, too short to give a stable direction, so it is skipped and
    // the vector is taken from (0, 50) to the end: (50, 0.05). The result is not scaled to unit
    // length.
    expectPoint(*LineArrowGeometryUtils::terminalDirection(tail, LineArrowEndpoint::end), {50, 0.05});
}

TEST(WhiteboardArrowHeads, StyleHelpers) {
    const LineArrowStyle both{LineArrowType::normal, LineArrowType::normal, 20};
    EXPECT_EQ(both.mode(), LineArrowMode::both);
    // Choosing single puts the head at the end and keeps the size of 20. Reading the mode back
    // also gives single for a head at the start alone, so the mode does not say which end has it.
    EXPECT_EQ(both.withMode(LineArrowMode::single), (LineArrowStyle{LineArrowType::none, LineArrowType::normal, 20}));
    EXPECT_EQ((LineArrowStyle{LineArrowType::normal, LineArrowType::none, 1}).mode(), LineArrowMode::single);
    EXPECT_EQ(LineArrowStyle{}.mode(), LineArrowMode::none);
    EXPECT_EQ(LineArrowStyle{}.toString(),
              QStringLiteral("LineArrowStyle(startArrowStyle: LineArrowType.none, endArrowStyle: LineArrowType.none, headSize: 14.0)"));
    EXPECT_EQ(qHash(both), qHash(LineArrowStyle{LineArrowType::normal, LineArrowType::normal, 20}));
    // NaN is not equal to itself, so two styles with a NaN head size differ even when every other
    // field matches.
    EXPECT_NE((LineArrowStyle{LineArrowType::none, LineArrowType::none, NAN}), (LineArrowStyle{LineArrowType::none, LineArrowType::none, NAN}));
    EXPECT_EQ(toString(LineArrowMode::single), QStringLiteral("LineArrowMode.single"));
    EXPECT_EQ(toString(CanvasWidgetScaleMode::fixedScreenSize), QStringLiteral("CanvasWidgetScaleMode.fixedScreenSize"));
}

TEST(WhiteboardCurves, PointsAndTangents) {
    const auto curve = CurveElement::create(QStringLiteral("c"), {.start = {0, 0}, .end = {100, 0}, .control = {50, 100}});
    // At t = 0.5 the weights are 0.25, 0.5 and 0.25, so y = 0.5 * 100 = 50, half the height of the
    // control point.
    expectPoint(curve->pointAt(0.5), {50, 50});
    // The tangent at the end is the end minus the control point and keeps its length; callers that
    // need a unit vector have to normalise it.
    expectPoint(*curve->tangentDirection(LineArrowEndpoint::end), {50, -100});
    // The control point on the end: the first sample 0.1 or more away gives the direction.
    const auto bent = CurveElement::create(QStringLiteral("c"), {.start = {0, 0}, .end = {100, 0}, .control = {100, 0},
                                                                 .arrowStyle = {LineArrowType::none, LineArrowType::normal, 14}});
    const auto d = bent->tangentDirection(LineArrowEndpoint::end);
    ASSERT_TRUE(d);
    // B(31/32) lies less than 0.1 from the end; B(30/32) is the first far enough.
    expectPoint(*d, QPointF(100, 0) - bent->pointAt(30.0 / 32));
    // The wing tip is near (88.2, 7.5) and the reach here is only 1 + 1 = 2, so the body of the
    // curve on y = 0 cannot account for the hit.
    EXPECT_TRUE(bent->hitTest({100 - 11.8, 7.5}, 1)); // the end head is there
    // All three points together: no direction.
    const auto dot = CurveElement::create(QStringLiteral("c"), {.start = {1, 1}, .end = {1, 1}, .control = {1, 1}});
    EXPECT_FALSE(dot->tangentDirection(LineArrowEndpoint::start));
}

TEST(WhiteboardLabels, PlacementAlongThePath) {
    const QList<QPointF> path = {{0, 0}, {100, 0}, {100, 100}};
    // The path is 200 long, so 0.5 falls at 100, exactly on the corner. The segment that ends
    // there wins, which gives the direction (1, 0) and not (0, 1).
    const auto mid = LineLabelPainter::pointAlongPath(path, 0.5);
    expectPoint(mid.point, {100, 0});
    expectPoint(mid.direction, {1, 0});
    // 0.75 of 200 is 150, which is 50 into the second segment.
    const auto later = LineLabelPainter::pointAlongPath(path, 0.75);
    expectPoint(later.point, {100, 50});
    expectPoint(later.direction, {0, 1});
    // Clamped: 1.5 is the end.
    expectPoint(LineLabelPainter::pointAlongPath(path, 1.5).point, {100, 100});
    expectPoint(LineLabelPainter::pointAlongPath(path, -1).point, {0, 0});
    // Nothing, one point, all points equal.
    expectPoint(LineLabelPainter::pointAlongPath({}, 0.5).direction, {1, 0});
    expectPoint(LineLabelPainter::pointAlongPath(QList<QPointF>{{3, 4}}, 0.5).point, {3, 4});
    // With no length to follow, the direction falls back to (1, 0), so a caller still gets a
    // usable unit vector and not a division by zero.
    expectPoint(LineLabelPainter::pointAlongPath(QList<QPointF>{{3, 4}, {3, 4}}, 0.5).direction, {1, 0});
    // Zero-length segments are skipped; a zero-length last segment.
    expectPoint(LineLabelPainter::pointAlongPath(QList<QPointF>{{0, 0}, {0, 0}, {10, 0}}, 0.5).point, {5, 0});
    const auto end = LineLabelPainter::pointAlongPath(QList<QPointF>{{0, 0}, {10, 0}, {10, 0}}, 1);
    expectPoint(end.point, {10, 0});
    // Offset: x along the path, y along its normal; left to right, +y moves down.
    expectPoint(LineLabelPainter::labelCenter(QList<QPointF>{{0, 0}, {100, 0}}, {10, 5}, 0.5), {60, 5});
    // The normal is the direction turned by a quarter: (0, 1) gives (-1, 0). An offset of 5
    // therefore moves the label from (0, 50) to (-5, 50).
    expectPoint(LineLabelPainter::labelCenter(QList<QPointF>{{0, 0}, {0, 100}}, {0, 5}, 0.5), {-5, 50});
    // A one-point polyline: the label sits on the point.
    const auto single = PolylineElement::create(QStringLiteral("p"), {.points = {{7, 8}}, .label = {QStringLiteral("x")}});
    EXPECT_NEAR(single->labelBounds().center().x(), 7, 1e-9);
    EXPECT_EQ(single->start(), single->end());
    // A polyline is hit through its segments, and one point has none. This differs from a path of
    // one point or a line of zero length, which are hit as dots.
    EXPECT_FALSE(single->hitTest({7, 8}));
}

TEST(WhiteboardPathSimplifier, Cases) {
    EXPECT_EQ(PathSimplifier::simplify({{0, 0}, {5, 0}, {10, 0}}), (QList<QPointF>{{0, 0}, {10, 0}}));
    EXPECT_EQ(PathSimplifier::simplify({{0, 0}, {1, 1}}), (QList<QPointF>{{0, 0}, {1, 1}}));
    // The default limit is 0.8, and a point survives only when it lies farther than that from the
    // chord: 0.8 exactly is dropped, 0.81 stays.
    EXPECT_EQ(PathSimplifier::simplify({{0, 0}, {5, 0.8}, {10, 0}}), (QList<QPointF>{{0, 0}, {10, 0}}));
    EXPECT_EQ(PathSimplifier::simplify({{0, 0}, {5, 0.81}, {10, 0}}), (QList<QPointF>{{0, 0}, {5, 0.81}, {10, 0}}));
    // Equal distances: the earlier point wins, then its sections are simplified in turn.
    EXPECT_EQ(PathSimplifier::simplify({{0, 0}, {3, 2}, {6, 0}, {9, 2}, {12, 0}}),
              (QList<QPointF>{{0, 0}, {3, 2}, {6, 0}, {9, 2}, {12, 0}}));
    // A zig-zag keeps every corner; its sections are worked off a stack of their own.
    QList<QPointF> zigzag;
    // The corners alternate between y = 0 and y = 10, far above the limit, so none may go. With
    // 5000 points a recursive version could nest very deeply when its splits are uneven and
    // exhaust the call stack.
    for (int i = 0; i < 5000; ++i)
        zigzag.append({double(i), double((i % 2) * 10)});
    EXPECT_EQ(PathSimplifier::simplify(zigzag).size(), zigzag.size());
}

TEST(WhiteboardCopies, NoneClearsOnlyWhereItMay) {
    const auto rect = RectElement::create(QStringLiteral("r"), {.label = {QStringLiteral("l")}},
                                          ElementCommon{QStringLiteral("default"), true, 1, 0, QStringLiteral("g")});
    RectElement::Changes ungroup;
    // cleared() is an explicit "set to none" and differs from a field left out of the changes,
    // which keeps its old value. That is why the label survives this copy.
    ungroup.groupId = cleared<QString>();
    EXPECT_FALSE(rect->copyWith(ungroup)->groupId());
    EXPECT_EQ(rect->copyWith(ungroup)->label().label, QStringLiteral("l"));
    const auto unknown = UnknownElement::create(QStringLiteral("u"), Json::object(),
                                                ElementCommon{QStringLiteral("default"), true, 1, 0, QStringLiteral("g")});
    // An unknown element ignores the request and stays in its group, so code that ungroups
    // elements cannot count on the change for this kind.
    EXPECT_EQ(unknown->copyWithCommon({.groupId = cleared<QString>()})->groupId(), QStringLiteral("g"));

    const auto line = LineElement::create(QStringLiteral("l"), {.label = {QStringLiteral("x")}});
    EXPECT_FALSE(line->copyWith({.label = cleared<QString>()})->label().label);
    EXPECT_EQ(line->copyWith({})->label().labelStyle, line->label().labelStyle);
    // Copies of connectors store the normalised head size.
    EXPECT_EQ(line->copyWith({.arrowStyle = LineArrowStyle{LineArrowType::normal, LineArrowType::normal, -4}})->arrowStyle().headSize, 0);

    // An embedded view compares by value, whatever the order of its data keys.
    const auto a = CanvasWidgetElement::create(QStringLiteral("w"), {.widgetData = std::make_shared<const Json>(test::parse(R"({"a":1,"b":[2]})"))});
    const auto b = CanvasWidgetElement::create(QStringLiteral("w"), {.widgetData = std::make_shared<const Json>(test::parse(R"({"b":[2],"a":1})"))});
    EXPECT_EQ(*a, *b);
    // Equal values must have equal hashes, or hashed containers would treat them as different. The
    // hash may therefore not depend on the order of the data keys either.
    EXPECT_EQ(a->hash(), b->hash());
    EXPECT_EQ(*a->copyWith({}), *a);
    EXPECT_FALSE(*a == *a->copyWith({.widgetData = test::parse(R"({"a":2,"b":[2]})")}));
    // This compares pointers, whereas the widget checks above dereference and compare values. Even
    // an empty set of changes yields a new object.
    EXPECT_NE(rect->copyWith({}), rect); // a new object for the other kinds
}

} // namespace
} // namespace zorv::draw
