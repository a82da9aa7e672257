// A board of shapes and obstacles whose connectors are routed, checked and drawn to a PNG.
#include "routing_fixtures.h"
#include "zorv_draw/elements/element_renderer.h"
#include "zorv_draw/routing/connector_routing_service.h"
#include "zorv_draw/snap/snap_resolver.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <cstdio>

namespace zorv::draw {
namespace {

ElementPtr boardShape(const QString &id, const QString &key, const Rect &r, const QString &label, const Json &properties = Json::object()) {
    DrawioShapeElement::Fields f;
    f.shapeKey = key;
    f.rect = r;
    f.strokeStyle = PaintStyle{0xFF425264, 2};
    f.fillStyle = PaintStyle{0xFFE3F2FD, 1, 1, StrokeJoin::round, PaintingStyle::fill};
    f.properties = std::make_shared<const Json>(properties);
    f.label.label = label;
    return DrawioShapeElement::create(id, f);
}

ElementPtr boardObstacle(const QString &id, const Rect &r, ElementCommon common = {}) {
    RectElement::Fields f;
    f.rect = r;
    f.strokeStyle = PaintStyle{0xFF9E9E9E, 1};
    f.fillStyle = PaintStyle{0xFFE0E0E0, 1, 1, StrokeJoin::round, PaintingStyle::fill};
    return RectElement::create(id, f, std::move(common));
}

// Stops at the first snap point with the wanted anchor, as the callback's return value says
// whether to go on. An unknown anchor fails the test without ending it and yields (0, 0), because
// a fatal assertion cannot be used in a function that returns a value.
QPointF anchorPosition(const CanvasElement &e, const QString &anchor) {
    std::optional<QPointF> found;
    SnapResolver::pointsForElement(e, [&](const SnapPoint &p) {
        if (p.anchorId == anchor)
            found = p.position;
        return !found;
    });
    EXPECT_TRUE(found) << anchor.toStdString();
    return found.value_or(QPointF());
}

// Tests the box around the segment against the open interior, so running along an edge is allowed:
// for a left edge at 260, a vertical segment at x = 260 passes and one at 261 crosses. The answer
// is exact for horizontal and vertical segments; the box of a diagonal can overlap a rectangle
// that the line itself misses.
bool segmentCrossesInterior(QPointF a, QPointF b, const Rect &r) {
    const Rect s = normalizedRectFromPoints(a, b);
    return s.right > r.left && s.left < r.right && s.bottom > r.top && s.top < r.bottom;
}

TEST(RoutedBoard, ConnectorsAvoidObstaclesOnOrthogonalRoutes) {
    test::TestBoard board;
    // The layer is visible but locked, and o3 sits on it. The crossing check below treats o3 like
    // the other obstacles, so locking must not open a way through.
    board.addLayer("locked", true, true);
    board.list = {
        boardShape("start", "rectangle", {60, 60, 200, 140}, "开始 Start"),
        boardShape("decision", "rhombus", {420, 40, 580, 160}, "判断?"),
        boardShape("store", "cylinder", {800, 60, 920, 180}, "Store"),
        boardShape("process", "hexagon", {60, 420, 220, 520}, "处理"),
        boardShape("end", "ellipse", {760, 470, 920, 570}, "End 🙂"),
        boardShape("tri", "triangle", {440, 580, 560, 680}, "Tri", Json{{"direction", "north"}}),
        boardObstacle("o1", {260, 20, 340, 300}),
        boardObstacle("o2", {630, 100, 700, 380}),
        boardObstacle("o3", {300, 360, 640, 420}, test::onLayer("locked")),
        boardObstacle("o4", {80, 220, 200, 320}),
        boardObstacle("o5", {620, 470, 680, 700}),
    };
    const struct {
        const char *from;
        const char *fromAnchor;
        const char *to;
        const char *toAnchor;
    } connectors[] = {
        // The rhombus and the hexagon offer their vertices and edge middles.
        {"start", "right", "decision", "vertex3"}, {"decision", "vertex1", "store", "left"},
        {"start", "bottom", "process", "edge0"},   {"process", "vertex2", "end", "left"},
        {"decision", "vertex2", "tri", "center"},  {"store", "bottom", "end", "top"},
        {"start", "center", "end", "center"},      {"decision", "center", "process", "center"},
        {"store", "right", "start", "top"},
    };
    // An unknown id gives a null pointer, which the loop below dereferences at once, so each name
    // in the connector table has to match an element of the board.
    auto element = [&](const char *id) {
        for (const ElementPtr &e : board.list) {
            if (e->id() == QLatin1String(id))
                return e;
        }
        return ElementPtr();
    };
    const ConnectorRoutingService service;
    QList<ElementPtr> routed;
    int index = 0;
    for (const auto &c : connectors) {
        const QString id = QStringLiteral("connector%1").arg(index++);
        SCOPED_TRACE(id.toStdString() + " " + c.from + "." + c.fromAnchor + " -> " + c.to + "." + c.toAnchor);
        const QPointF start = anchorPosition(*element(c.from), QLatin1String(c.fromAnchor));
        const QPointF end = anchorPosition(*element(c.to), QLatin1String(c.toAnchor));
        // Finished connectors go to a separate list and not onto the board, so each one is routed
        // against the shapes and obstacles alone. Their order does not matter, and they may cross
        // each other.
        const QList<QPointF> points =
            service.route(board, id, start, end, SnapBinding{c.from, c.fromAnchor}, SnapBinding{c.to, c.toAnchor}).points;
        // This has to stop the test, since with fewer than two points the loop below would check
        // nothing and pass.
        ASSERT_GE(points.size(), 2);
        for (qsizetype i = 1; i < points.size(); ++i) {
            const QPointF a = points[i - 1], b = points[i];
            // The coordinates must be equal to the last bit, so even a tiny drift along a segment
            // counts as a diagonal.
            EXPECT_TRUE(a.x() == b.x() || a.y() == b.y()) << "diagonal segment " << i << ": " << test::pointsText(points);
            // The connector's own two shapes are left out because a route from a "center" anchor
            // has to pass through the inside of its shape.
            for (const ElementPtr &e : board.list) {
                if (e->id() == QLatin1String(c.from) || e->id() == QLatin1String(c.to))
                    continue;
                EXPECT_FALSE(segmentCrossesInterior(a, b, e->bounds()))
                    << "segment " << i << " crosses " << e->id().toStdString() << ": " << test::pointsText(points);
            }
        }
        PolylineElement::Fields f;
        f.points = points;
        f.style = PaintStyle{0xFF1E6FD9, 2};
        f.arrowStyle.end = LineArrowType::normal;
        f.startBinding = SnapBinding{c.from, c.fromAnchor};
        f.endBinding = SnapBinding{c.to, c.toAnchor};
        routed.append(PolylineElement::create(id, f));
    }

    // The elements reach 920 across and 700 down, so this size shows the whole board with a
    // margin.
    QImage image(1000, 720, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Shapes are painted first so that the connectors lie on top, including the parts that run
    // inside a shape to its centre.
    for (const ElementPtr &e : board.list)
        ElementRendererRegistry::render(p, *e);
    for (const ElementPtr &e : routed)
        ElementRendererRegistry::render(p, *e);
    // Painting is finished before the image is written out.
    p.end();
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("zorv_draw_routed_board.png"));
    // The picture goes to the working directory under a fixed name, so a new run replaces the last
    // one. A failed write fails the test.
    ASSERT_TRUE(image.save(path));
    std::printf("routed board: %s\n", qPrintable(path));
}

} // namespace
} // namespace zorv::draw
