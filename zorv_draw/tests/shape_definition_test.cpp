// Shape definitions: the connection point generators, the hit test through a definition,
// and the registry's order and replacement.
#include "draw_test_support.h"
#include "zorv_draw/elements/shape_connection_points.h"
#include "zorv_draw/elements/shape_definition.h"

#include <gtest/gtest.h>

namespace zorv::draw {
namespace {

using Kind = ShapeConnectionPointKind;

QStringList pointNames(const QList<ShapeConnectionPoint> &points) {
    QStringList names;
    for (const ShapeConnectionPoint &p : points)
        names.append(p.name);
    return names;
}

PaintStyle definitionStroke(double width) { return PaintStyle{0xFF000000, width}; }
PaintStyle definitionFill() { return PaintStyle{0xFFFFFFFF, 1, 1, StrokeJoin::round, PaintingStyle::fill}; }

TEST(WhiteboardShapeDefinition, DefaultNinePoints) {
    const auto points = ShapeDefinition::defaultConnectionPoints({10, 20, 110, 60});
    EXPECT_EQ(pointNames(points), QStringLiteral("center top right bottom left topLeft topRight bottomRight bottomLeft").split(u' '));
    const QList<QPointF> positions = {{60, 40}, {60, 20}, {110, 40}, {60, 60}, {10, 40}, {10, 20}, {110, 20}, {110, 60}, {10, 60}};
    const QList<Kind> kinds = {Kind::center, Kind::edge,   Kind::edge,   Kind::edge,  Kind::edge,
                               Kind::corner, Kind::corner, Kind::corner, Kind::corner};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(points[i].position, positions[i]) << i;
        EXPECT_EQ(points[i].kind, kinds[i]) << i;
    }
}

TEST(WhiteboardShapeDefinition, EmptyRectanglesGiveNoPoints) {
    const Rect empties[] = {{0, 0, 0, 20}, {0, 0, 20, 0}, {10, 0, 0, 20}, {0, 30, 20, 10}, {0, 0, NAN, 20}};
    for (const Rect &r : empties) {
        SCOPED_TRACE(testing::Message() << r.left << "," << r.top << "," << r.right << "," << r.bottom);
        EXPECT_TRUE(ShapeDefinition::defaultConnectionPoints(r).isEmpty());
        EXPECT_TRUE(ShapeConnectionPoints::ellipse(r).isEmpty());
        EXPECT_TRUE(ShapeConnectionPoints::swimlane(r, 10).isEmpty());
        EXPECT_FALSE(ShapeDefinitionRegistry::defaultDefinition()->hitTest(r, Json::object(), {0, 0}, definitionFill(),
                                                                            definitionStroke(2), 100));
    }
}

TEST(WhiteboardShapeDefinition, PolygonEllipseAndSwimlanePoints) {
    // A triangle: centre of the bounds, then vertex and edge points, the last edge closing it.
    const QPointF triangle[] = {{0, 0}, {40, 10}, {10, 30}};
    const auto t = ShapeConnectionPoints::polygon(triangle);
    EXPECT_EQ(pointNames(t), QStringLiteral("center vertex0 edge0 vertex1 edge1 vertex2 edge2").split(u' '));
    EXPECT_EQ(t[0].position, QPointF(20, 15));
    EXPECT_EQ(t[0].kind, Kind::center);
    EXPECT_EQ(t[3].position, QPointF(40, 10));
    EXPECT_EQ(t[3].kind, Kind::corner);
    EXPECT_EQ(t[4].position, QPointF(25, 20));
    EXPECT_EQ(t[4].kind, Kind::edge);
    EXPECT_EQ(t[6].position, QPointF(5, 15)); // between the last and the first vertex
    EXPECT_TRUE(ShapeConnectionPoints::polygon(std::span<const QPointF>()).isEmpty());

    const auto e = ShapeConnectionPoints::ellipse({0, 0, 40, 20});
    EXPECT_EQ(pointNames(e), QStringLiteral("center top right bottom left").split(u' '));
    EXPECT_EQ(e[2].position, QPointF(40, 10));

    // A header of 20 in a 100-high lane; a header above the height counts as the whole height.
    const auto lane = ShapeConnectionPoints::swimlane({0, 0, 200, 100}, 20);
    ASSERT_EQ(lane.size(), 15);
    EXPECT_EQ(pointNames(lane.mid(9)), QStringLiteral("headerCenter headerLeft headerRight bodyCenter bodyLeft bodyRight").split(u' '));
    EXPECT_EQ(lane[9].position, QPointF(100, 10));
    EXPECT_EQ(lane[9].kind, Kind::body);
    EXPECT_EQ(lane[11].position, QPointF(200, 10));
    EXPECT_EQ(lane[11].kind, Kind::edge);
    EXPECT_EQ(lane[12].position, QPointF(100, 60));
    const auto tall = ShapeConnectionPoints::swimlane({0, 0, 200, 100}, 500);
    EXPECT_EQ(tall[9].position, QPointF(100, 50));
    EXPECT_EQ(tall[12].position, QPointF(100, 100));
    EXPECT_EQ(tall[13].position, QPointF(0, 100));
    const auto negative = ShapeConnectionPoints::swimlane({0, 0, 200, 100}, -5);
    EXPECT_EQ(negative[9].position, QPointF(100, 0));
}

TEST(WhiteboardShapeDefinition, HitTestThroughTheDefinition) {
    const Json none = Json::object();
    const Rect r{0, 0, 100, 100};
    const ShapeDefinitionPtr box = ShapeDefinitionRegistry::defaultDefinition();
    // With an outline polygon: only near the outline unless filled.
    EXPECT_FALSE(box->hitTest(r, none, {50, 50}, std::nullopt, definitionStroke(2), 5));
    EXPECT_TRUE(box->hitTest(r, none, {50, 50}, definitionFill(), definitionStroke(2), 5));
    EXPECT_TRUE(box->hitTest(r, none, {50, -5.9}, std::nullopt, definitionStroke(2), 5));
    EXPECT_FALSE(box->hitTest(r, none, {50, -6.1}, std::nullopt, definitionStroke(2), 5));

    // Without one: a band along the bounds of the path, tolerance 5 plus half of 2.
    ShapeDefinition oval;
    oval.pathBuilder = [](const Rect &rect, const Json &) {
        QPainterPath p;
        p.addEllipse(rect.toQRectF());
        return p;
    };
    const struct {
        QPointF point;
        bool hit;
    } band[] = {
        {{5.9, 50}, true},   {{6.1, 50}, false},  {{-5.9, 50}, true}, {{-6.1, 50}, false},
        {{50, 94.1}, true},  {{50, 93.9}, false}, {{50, 105.9}, true}, {{50, 50}, false},
    };
    for (const auto &c : band)
        EXPECT_EQ(oval.hitTest(r, none, c.point, std::nullopt, definitionStroke(2), 5), c.hit) << c.point.x() << "," << c.point.y();
    // Containment of the grown rectangle excludes its right and bottom edges.
    EXPECT_TRUE(oval.hitTest(r, none, {-6, 50}, std::nullopt, definitionStroke(2), 5));
    EXPECT_FALSE(oval.hitTest(r, none, {106, 50}, std::nullopt, definitionStroke(2), 5));
    // The oval's own containment when filled.
    EXPECT_TRUE(oval.hitTest(r, none, {50, 50}, definitionFill(), definitionStroke(2), 5));
    EXPECT_FALSE(oval.hitTest(r, none, {12, 12}, definitionFill(), definitionStroke(2), 0));
    // A shrunk band that is empty: everything inside the grown rectangle hits.
    EXPECT_TRUE(oval.hitTest({0, 0, 8, 8}, none, {4, 4}, std::nullopt, definitionStroke(2), 5));
    // A path without area (one horizontal line) is never hit through the band.
    ShapeDefinition line;
    line.pathBuilder = [](const Rect &rect, const Json &) {
        QPainterPath p;
        p.moveTo(rect.left, rect.top);
        p.lineTo(rect.right, rect.top);
        return p;
    };
    EXPECT_FALSE(line.hitTest(r, none, {50, 0}, std::nullopt, definitionStroke(2), 5));
    // An outline of fewer than two points falls back to the band as well.
    ShapeDefinition single = oval;
    single.outlineBuilder = [](const Rect &rect, const Json &) { return QList<QPointF>{rect.center()}; };
    EXPECT_TRUE(single.hitTest(r, none, {5.9, 50}, std::nullopt, definitionStroke(2), 5));
}

TEST(WhiteboardShapeDefinition, RegistryOrderAndFallbacks) {
    auto a = std::make_shared<ShapeDefinition>(*ShapeDefinitionRegistry::defaultDefinition());
    a->key = QStringLiteral("test.orderA");
    auto b = std::make_shared<ShapeDefinition>(*ShapeDefinitionRegistry::defaultDefinition());
    b->key = QStringLiteral("test.orderB");
    ShapeDefinitionRegistry::registerDefinition(a, {QStringLiteral("test.orderShared"), QStringLiteral("test.orderA2")});
    ShapeDefinitionRegistry::registerDefinition(b, {QStringLiteral("test.orderShared")});
    const QStringList keys = ShapeDefinitionRegistry::keys();
    const qsizetype first = keys.indexOf(QStringLiteral("test.orderA"));
    ASSERT_GE(first, 0);
    // A replaced text keeps its place.
    EXPECT_EQ(keys.mid(first, 4), QStringLiteral("test.orderA test.orderShared test.orderA2 test.orderB").split(u' '));
    EXPECT_EQ(ShapeDefinitionRegistry::definitionFor(QStringLiteral("test.orderShared")), b);
    EXPECT_EQ(ShapeDefinitionRegistry::definitionFor(QStringLiteral("test.orderA2")), a);

    // A connection point builder that gives nothing falls back to the nine.
    ShapeDefinition quiet = *ShapeDefinitionRegistry::defaultDefinition();
    quiet.connectionPointsBuilder = [](const Rect &, const Json &) { return QList<ShapeConnectionPoint>(); };
    EXPECT_EQ(quiet.connectionPointsFor({0, 0, 10, 10}, Json::object()).size(), 9);
    // A label rectangle builder that gives nothing leaves the element rectangle.
    quiet.labelRectBuilder = [](const Rect &, const Json &) { return std::optional<Rect>(); };
    EXPECT_EQ(quiet.labelRectFor({1, 2, 3, 4}, Json::object()), (Rect{1, 2, 3, 4}));
    EXPECT_TRUE(quiet.foregroundPathsFor({0, 0, 10, 10}, Json::object()).isEmpty());
}

} // namespace
} // namespace zorv::draw
