// The twenty procedural shapes: their properties with defaults and clamps, directions,
// label rectangles, outlines and connection points.
#include "draw_test_support.h"
#include "zorv_draw/elements/drawio_shape_definitions.h"

#include <QPainterPath>
#include <gtest/gtest.h>

#include <cmath>

namespace zorv::draw {
namespace {

// A key that is not registered gives a failure naming it, yet the null pointer is still returned,
// because ASSERT_* needs a void function. Callers dereference the result at once, so pass
// registered keys only.
ShapeDefinitionPtr procedural(const char *key) {
    ShapeDefinitionPtr d = DrawioShapeDefinitions::definitionFor(QLatin1String(key));
    EXPECT_TRUE(d) << key;
    return d;
}

// Properties come as JSON text so that the tables can hold values of the wrong type, such as a
// radius given as "12" or true, next to valid ones.
Json props(const char *text) { return test::parse(text); }

// The points of a path's elements, curves' control points included, in order.
QList<QPointF> pathPoints(const QPainterPath &p) {
    // Indexes into this list count path elements, not corners: a cubic curve adds three entries,
    // its two control points and its end. Index 0 is where the path starts, so a change of
    // starting point or drawing order in a builder shifts the expected values below.
    QList<QPointF> out;
    for (int i = 0; i < p.elementCount(); ++i)
        out.append(QPointF(p.elementAt(i).x, p.elementAt(i).y));
    return out;
}

TEST(WhiteboardProceduralShapes, TwentyInRegistrationOrder) {
    QStringList keys;
    for (const ShapeDefinitionPtr &d : DrawioShapeDefinitions::definitions())
        keys.append(d->key);
    // The whole list is compared, so a missing, added or moved shape fails here. The space after
    // "cylinder" matters: the two literals are joined before the split, and without it
    // "cylinderdoubleEllipse" would be one key.
    EXPECT_EQ(keys, QStringLiteral("rectangle roundedRectangle ellipse rhombus triangle hexagon parallelogram trapezoid cylinder "
                                   "doubleEllipse actor cloud swimlane document note callout plus cross step cube")
                        .split(u' '));
    for (const ShapeDefinitionPtr &d : DrawioShapeDefinitions::definitions())
        EXPECT_TRUE(d->pathBuilder) << d->key.toStdString();
}

TEST(WhiteboardProceduralShapes, RoundedRectangleRadius) {
    const ShapeDefinitionPtr d = procedural("roundedRectangle");
    const Rect r{0, 0, 100, 40};
    const struct {
        const char *properties;
        // The probes sit close to a corner's arc. With radius 20 the arc's centre is (20, 20): (3,
        // 3) is 24.04 away and outside, (6, 6) is 19.8 away and inside. With 12, (3, 3) is 12.73
        // from (12, 12), outside; with 4.8 it is 2.55 from the centre, inside. (0.2, 0.2) is
        // inside only if the negative radius becomes 0, since 4.8 would cut it off.
        QPointF probe;
        bool inside;
    } cases[] = {
        {R"({"radius":1000})", {3, 3}, false}, // clamped to 20, half the height
        {R"({"radius":1000})", {6, 6}, true},
        {R"({"radius":1000})", {50, 0.5}, true},
        {R"({"radius":-4})", {0.2, 0.2}, true},   // square corners
        {R"({"radius":"12"})", {3, 3}, true},     // text is ignored: the default 4.8
        {R"({"radius":12})", {3, 3}, false},
        {R"({})", {3, 3}, true},
        {R"({"radius":true})", {3, 3}, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(d->pathFor(r, props(c.properties)).contains(c.probe), c.inside) << c.properties << " at " << c.probe.x();
}

TEST(WhiteboardProceduralShapes, TriangleDirections) {
    const ShapeDefinitionPtr d = procedural("triangle");
    const Rect r{0, 0, 100, 50};
    const struct {
        const char *properties;
        // The order is base corner, apex, base corner, so index 1 is the tip. Directions are
        // matched by exact lower-case name; "up", "North" and the number 3 give the same triangle
        // as no direction, pointing right.
        QList<QPointF> vertices;
    } cases[] = {
        {R"({})", {{0, 0}, {100, 25}, {0, 50}}},
        {R"({"direction":"north"})", {{0, 50}, {50, 0}, {100, 50}}},
        {R"({"direction":"south"})", {{0, 0}, {50, 50}, {100, 0}}},
        {R"({"direction":"west"})", {{100, 0}, {0, 25}, {100, 50}}},
        {R"({"direction":"up"})", {{0, 0}, {100, 25}, {0, 50}}},
        {R"({"direction":"North"})", {{0, 0}, {100, 25}, {0, 50}}},
        {R"({"direction":3})", {{0, 0}, {100, 25}, {0, 50}}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(d->outlineBuilder(r, props(c.properties)), c.vertices) << c.properties;
        const auto points = d->connectionPointsFor(r, props(c.properties));
        // Seven is the centre, three vertices and three edge midpoints. The centre comes first, so
        // index 1 must be the outline's first vertex, which ties the connection points to the
        // turned outline.
        ASSERT_EQ(points.size(), 7);
        EXPECT_EQ(points[1].position, c.vertices[0]);
    }
}

TEST(WhiteboardProceduralShapes, ClampedProperties) {
    // cube: depth 0.18 s, at most 0.45 of the shortest side.
    const ShapeDefinitionPtr cube = procedural("cube");
    const Rect wide{0, 0, 200, 100};
    // The shortest side is 100, so the default depth is 0.18 × 100 = 18 and the limit 0.45 × 100 =
    // 45. The path starts on the left side, that far below the top, so its first y is the depth in
    // use.
    EXPECT_EQ(pathPoints(cube->pathFor(wide, props("{}")))[0], QPointF(0, 18));
    EXPECT_EQ(pathPoints(cube->pathFor(wide, props(R"({"depth":80})")))[0], QPointF(0, 45));
    const auto edges = cube->foregroundPathsFor(wide, props("{}"));
    ASSERT_EQ(edges.size(), 2);
    // The front face ends 18 short of the right side, at 200 - 18 = 182. Both paths meet at its
    // corner (182, 18) and run out to the back edge, at (200, 0) and at (200, 100 - 18).
    EXPECT_EQ(pathPoints(edges[0]), (QList<QPointF>{{0, 18}, {182, 18}, {200, 0}}));
    EXPECT_EQ(pathPoints(edges[1]), (QList<QPointF>{{182, 18}, {182, 100}, {200, 82}}));

    // plus: on a 0.5 square both limits of the bar are 1.
    const ShapeDefinitionPtr plus = procedural("plus");
    // The bar stays 1 wide although the square is 0.5, so it reaches 0.5 to each side of the
    // centre at 0.25, from -0.25 to 0.75, beyond the rectangle.
    EXPECT_EQ(plus->pathFor({0, 0, 0.5, 0.5}, props("{}")).boundingRect(), QRectF(-0.25, -0.25, 1, 1));
    EXPECT_EQ(plus->pathFor({0, 0, 100, 100}, props(R"({"barSize":500})")).boundingRect(), QRectF(0, 0, 100, 100));
    const QList<QPointF> bar = pathPoints(plus->pathFor({0, 0, 100, 100}, props("{}")));
    // A first x of 33 means a default bar of 34, centred: (100 - 34) / 2.
    EXPECT_EQ(bar[0], QPointF(33, 0));

    // cross: the arm between 1 and half the shortest side, over the square root of 2.
    const ShapeDefinitionPtr cross = procedural("cross");
    // A band of width w along the diagonal meets a side w / √2 from the corner, so the default arm
    // of 28 gives about 19.8, and 90, cut to 50, gives about 35.36.
    EXPECT_NEAR(pathPoints(cross->pathFor({0, 0, 100, 100}, props("{}")))[0].x(), 28 / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(pathPoints(cross->pathFor({0, 0, 100, 100}, props(R"({"armSize":90})")))[0].x(), 50 / std::sqrt(2.0), 1e-9);

    // callout: a tail centre of 0 is clamped to 0.1 of the width.
    const ShapeDefinitionPtr callout = procedural("callout");
    double apexX = 0;
    double apexY = -1;
    for (const QPointF &p : pathPoints(callout->pathFor({0, 0, 200, 100}, props(R"({"tailCenter":0})")))) {
        // The tail's tip is found as the lowest point, y growing downwards, so the check does not
        // depend on its index in the path. Of equally low points the first is kept.
        if (p.y() > apexY) {
            apexY = p.y();
            apexX = p.x();
        }
    }
    EXPECT_DOUBLE_EQ(apexY, 100);
    // 0.1 × 200 = 20.
    EXPECT_DOUBLE_EQ(apexX, 20);
    // The label takes the body above the tail: 100 - 28 = 72 by default. A tail of 90 is cut to
    // half the height, which leaves 50.
    EXPECT_EQ(callout->labelRectFor({0, 0, 200, 100}, props("{}")), (Rect{0, 0, 200, 72}));
    EXPECT_EQ(callout->labelRectFor({0, 0, 200, 100}, props(R"({"tailHeight":90})")), (Rect{0, 0, 200, 50}));

    // swimlane: header min(0.25 h, 36), fifteen points.
    const ShapeDefinitionPtr lane = procedural("swimlane");
    EXPECT_EQ(lane->labelRectFor({0, 0, 300, 100}, props("{}")), (Rect{0, 0, 300, 25}));
    EXPECT_EQ(lane->labelRectFor({0, 0, 300, 400}, props("{}")), (Rect{0, 0, 300, 36}));
    // A header may grow to the full height but no further, so 1000 becomes 400 and the label fills
    // the lane.
    EXPECT_EQ(lane->labelRectFor({0, 0, 300, 400}, props(R"({"headerHeight":1000})")), (Rect{0, 0, 300, 400}));
    const auto lanePoints = lane->connectionPointsFor({0, 0, 300, 100}, props("{}"));
    ASSERT_EQ(lanePoints.size(), 15);
    EXPECT_EQ(lanePoints[9].name, QStringLiteral("headerCenter"));
    // Indexes 9 to 14 are the six points beyond the usual nine. With a header of 25 its centre
    // lies at 12.5, and the body's middle at (25 + 100) / 2 = 62.5.
    EXPECT_EQ(lanePoints[9].position, QPointF(150, 12.5));
    EXPECT_EQ(lanePoints[14].name, QStringLiteral("bodyRight"));
    EXPECT_EQ(lanePoints[14].position, QPointF(300, 62.5));
    EXPECT_EQ(pathPoints(lane->foregroundPathsFor({0, 0, 300, 100}, props("{}"))[0]), (QList<QPointF>{{0, 25}, {300, 25}}));

    // doubleEllipse: inset min(s / 5, 6), the label in the inner ellipse.
    const ShapeDefinitionPtr twice = procedural("doubleEllipse");
    EXPECT_EQ(twice->labelRectFor({0, 0, 20, 10}, props("{}")), (Rect{2, 2, 18, 8}));
    EXPECT_EQ(twice->labelRectFor({0, 0, 200, 100}, props("{}")), (Rect{6, 6, 194, 94}));
    // The inset stops at half the shortest side, 50, where the label rectangle has no height left
    // but is not inverted.
    EXPECT_EQ(twice->labelRectFor({0, 0, 200, 100}, props(R"({"inset":80})")), (Rect{50, 50, 150, 50}));
    // Rect lists left, top, right, bottom, while QRectF takes a width and a height: this is the
    // same area as the label rectangle {2, 2, 18, 8} above.
    EXPECT_EQ(twice->foregroundPathsFor({0, 0, 20, 10}, props("{}"))[0].boundingRect(), QRectF(2, 2, 16, 6));

    // Insets of the polygons, fold and wave, cylinder cap.
    const struct {
        const char *key;
        const char *properties;
        // Picks an element with a coordinate that shows the value in use. For the note it is the
        // top edge's end before the fold: 100 - 12.5 = 87.5 by default, and 100 - 25 = 75 when 40
        // is cut to half the height.
        int pointIndex;
        QPointF expected;
    } insets[] = {
        {"parallelogram", "{}", 0, {20, 0}},     {"parallelogram", R"({"inset":90})", 0, {45, 0}},
        {"trapezoid", "{}", 0, {18, 0}},         {"trapezoid", R"({"inset":-3})", 0, {0, 0}},
        {"step", "{}", 1, {78, 0}},              {"step", R"({"inset":"30"})", 1, {78, 0}},
        {"note", "{}", 1, {87.5, 0}},              {"note", R"({"foldSize":40})", 1, {75, 0}},
        {"document", "{}", 2, {100, 44}},        {"document", R"({"waveHeight":40})", 2, {100, 35}},
        {"cylinder", "{}", 0, {0, 4.5}},         {"cylinder", R"({"capHeight":80})", 0, {0, 12.5}},
        {"hexagon", "{}", 0, {25, 0}},
    };
    for (const auto &c : insets) {
        const QList<QPointF> points = pathPoints(procedural(c.key)->pathFor({0, 0, 100, 50}, props(c.properties)));
        // Stops before the indexing below if a path has too few elements.
        ASSERT_GT(points.size(), c.pointIndex) << c.key;
        EXPECT_NEAR(points[c.pointIndex].x(), c.expected.x(), 1e-9) << c.key << " " << c.properties;
        EXPECT_NEAR(points[c.pointIndex].y(), c.expected.y(), 1e-9) << c.key << " " << c.properties;
    }
}

TEST(WhiteboardProceduralShapes, OutlinesAndConnectionPoints) {
    const Json none = Json::object();
    const Rect r{0, 0, 100, 50};
    // The rhombus: nine points round the shape from the top.
    const auto rhombus = procedural("rhombus")->connectionPointsFor(r, none);
    // After the centre, vertices and edge midpoints alternate: vertex i is at 1 + 2i and edge i at
    // 2 + 2i. Edge 0 runs from (50, 0) to (100, 25), with its middle at (75, 12.5); index 8 is the
    // last edge, back to the top.
    ASSERT_EQ(rhombus.size(), 9);
    EXPECT_EQ(rhombus[0].position, QPointF(50, 25));
    EXPECT_EQ(rhombus[1].name, QStringLiteral("vertex0"));
    EXPECT_EQ(rhombus[1].position, QPointF(50, 0));
    EXPECT_EQ(rhombus[2].name, QStringLiteral("edge0"));
    EXPECT_EQ(rhombus[2].position, QPointF(75, 12.5));
    EXPECT_EQ(rhombus[8].position, QPointF(25, 12.5));
    // Counts per shape: polygons 2n + 1, ellipses five, the rest nine.
    const struct {
        // The hexagon and the step have six corners each, hence 13. The swimlane is the exception
        // to the rule above, with its header and body points added to the nine.
        const char *key;
        int points;
    } counts[] = {{"rectangle", 9}, {"roundedRectangle", 9}, {"ellipse", 5}, {"triangle", 7}, {"hexagon", 13},
                  {"parallelogram", 9}, {"trapezoid", 9}, {"cylinder", 9}, {"doubleEllipse", 5}, {"actor", 9},
                  {"cloud", 9}, {"swimlane", 15}, {"document", 9}, {"note", 9}, {"callout", 9},
                  {"plus", 9}, {"cross", 9}, {"step", 13}, {"cube", 9}};
    for (const auto &c : counts)
        EXPECT_EQ(procedural(c.key)->connectionPointsFor(r, none).size(), c.points) << c.key;
    // 32-point ellipse outline from the middle of the right side, down first.
    const auto ring = procedural("ellipse")->outlineBuilder(r, none);
    // 32 points are 11.25° apart, so index 8 is a quarter turn on, at the bottom middle.
    ASSERT_EQ(ring.size(), 32);
    EXPECT_EQ(ring[0], QPointF(100, 25));
    EXPECT_NEAR(ring[8].x(), 50, 1e-9);
    EXPECT_NEAR(ring[8].y(), 50, 1e-9);
    // Shapes without an outline polygon.
    for (const char *key : {"roundedRectangle", "cylinder", "actor", "cloud", "document", "note", "callout", "plus", "cross", "cube"})
        EXPECT_FALSE(procedural(key)->outlineBuilder) << key;
    // The swimlane's outline is the plain rectangle; the line under the header is a foreground
    // path and no part of it.
    EXPECT_EQ(procedural("swimlane")->outlineBuilder(r, none), (QList<QPointF>{{0, 0}, {100, 0}, {100, 50}, {0, 50}}));
    // The actor: a head of 0.26 of the shortest side and four strokes.
    const QPainterPath actor = procedural("actor")->pathFor({0, 0, 100, 200}, none);
    EXPECT_EQ(actor.toSubpathPolygons().size(), 5);
    // The shortest side is 100, so the head is 26 across with a radius of 13 around y = 44, and
    // its top at 31 is the figure's highest point.
    EXPECT_NEAR(actor.boundingRect().top(), 44 - 13, 1e-9);
}

// A rectangle given with its sides swapped draws as its normalised rectangle; the clamps
// never see an upper limit under the lower.
TEST(WhiteboardProceduralShapes, SwappedSidesDrawTheNormalisedRectangle) {
    // Left is greater than right and top greater than bottom; unnormalised, the width would be
    // -100 and the height -60.
    const Rect swapped{120, 70, 20, 10};
    const Rect normal{20, 10, 120, 70};
    // One object serves all the shapes, each reading its own names. Depth 11, for instance, stays
    // below its limit of 0.45 × 60 = 27, so the value itself is compared and not the limit.
    const Json tuned = props(R"({"radius":8,"inset":9,"capHeight":7,"headerHeight":12,"waveHeight":5,"foldSize":6,
                                 "tailHeight":9,"tailWidth":10,"tailCenter":0.3,"barSize":20,"armSize":14,"depth":11})");
    for (const ShapeDefinitionPtr &d : DrawioShapeDefinitions::definitions()) {
        // The empty object matters as well, because defaults are derived from the sides: the
        // cube's depth is 0.18 × 60 = 10.8, and would turn negative with unnormalised sides.
        for (const Json &p : {Json::object(), tuned}) {
            SCOPED_TRACE(d->key.toStdString() + " " + p.dump());
            EXPECT_EQ(pathPoints(d->pathFor(swapped, p)), pathPoints(d->pathFor(normal, p)));
            if (d->labelRectBuilder) {
                EXPECT_EQ(d->labelRectFor(swapped, p), d->labelRectFor(normal, p));
            }
            // Ten shapes leave this builder unset, as checked above, so it is called only where it
            // exists.
            if (d->outlineBuilder) {
                EXPECT_EQ(d->outlineBuilder(swapped, p), d->outlineBuilder(normal, p));
            }
            if (d->connectionPointsBuilder) {
                EXPECT_EQ(d->connectionPointsBuilder(swapped, p).size(), d->connectionPointsBuilder(normal, p).size());
            }
        }
    }
}

} // namespace
} // namespace zorv::draw
