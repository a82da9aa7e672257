// Snap points per element kind and the nearest point within the on-screen distance.
#include "routing_fixtures.h"
#include "zorv_draw/elements/shape_definition.h"
#include "zorv_draw/snap/snap_resolver.h"

#include <numbers>
#include <random>

namespace zorv::draw {
namespace {

using test::samePoints;

// The two lists run in parallel: index i in both is the same point, so a test can find a position
// through the index of its anchor. Both keep the order in which the resolver offered the points.
struct SnapListing {
    QStringList anchors;
    QList<QPointF> positions;
};

// Walks the element to the end, since the visitor returns true each time. The id check sits in the
// visitor, so each test that lists points through here also checks that they carry the id of their
// element.
SnapListing listPoints(const CanvasElement &e) {
    SnapListing out;
    SnapResolver::pointsForElement(e, [&](const SnapPoint &p) {
        EXPECT_EQ(p.elementId, e.id());
        out.anchors << p.anchorId;
        out.positions << p.position;
        return true;
    });
    return out;
}

TEST(SnapResolver, WorldThreshold) {
    const SnapSettings s;
    // The reach on screen is 12, divided by the zoom to give world units: 12 / 2 = 6, and 12 / 0.5
    // = 24 below.
    EXPECT_DOUBLE_EQ(s.worldThreshold(2), 6);
    EXPECT_DOUBLE_EQ(s.worldThreshold(0.5), 24);
    // The zoom is held at 0.0001 or above, so zoom 0 gives a finite reach of 120000 instead of a
    // division by zero. Later tests pass zoom 0 to get this widest reach.
    EXPECT_DOUBLE_EQ(s.worldThreshold(0), 12 / 0.0001);
    // The sign of the zoom is dropped: -2 reaches as far as 2.
    EXPECT_DOUBLE_EQ(s.worldThreshold(-2), 6);
    EXPECT_DOUBLE_EQ(s.worldThreshold(0.00001), 12 / 0.0001);
    // NaN ends at the same floor as zero. A plain comparison with NaN is false, so a change to the
    // clamp can easily let it through.
    EXPECT_DOUBLE_EQ(s.worldThreshold(NAN), 12 / 0.0001);
}

TEST(SnapResolver, PointsPerKind) {
    const Rect r{0, 0, 100, 60};
    const QStringList box{"center", "top", "right", "bottom", "left", "topLeft", "topRight", "bottomRight", "bottomLeft"};
    const QStringList connector{"start", "end", "midpoint"};

    const SnapListing rect = listPoints(*test::rectElement("r", r));
    EXPECT_EQ(rect.anchors, box);
    EXPECT_TRUE(samePoints(rect.positions,
                           {{50, 30}, {50, 0}, {100, 30}, {50, 60}, {0, 30}, {0, 0}, {100, 0}, {100, 60}, {0, 60}}));
    // Other box-like kinds go by their bounds, the stroke included.
    RectElement::Fields stroked;
    // Half of the stroke of 4 lies outside the rectangle, so topLeft, index 5 in the box order,
    // moves from (0, 0) to (-2, -2).
    stroked.rect = r;
    stroked.strokeStyle.strokeWidth = 4;
    EXPECT_TRUE(samePoints({listPoints(*RectElement::create("s", stroked)).positions[5]}, {{-2, -2}}));
    // A curve is treated as a box here: it offers the nine points of its bounds, not start, end
    // and midpoint as the other connectors do.
    EXPECT_EQ(listPoints(*test::curveElement("c", {0, 0}, {50, 100}, {100, 0})).anchors, box);

    const SnapListing line = listPoints(*test::lineElement("l", {0, 0}, {100, 40}));
    EXPECT_EQ(line.anchors, connector);
    EXPECT_TRUE(samePoints(line.positions, {{0, 0}, {100, 40}, {50, 20}}));
    EXPECT_TRUE(samePoints(listPoints(*test::arrowElement("a", {10, 10}, {30, 50})).positions, {{10, 10}, {30, 50}, {20, 30}}));
    // The midpoint is measured along the path. The length is 30 + 40 = 70, so half is 35: 30 uses
    // up the first segment and the other 5 lead down the second to (30, 5).
    const SnapListing polyline = listPoints(*test::polylineElement("p", {{0, 0}, {30, 0}, {30, 40}}));
    EXPECT_EQ(polyline.anchors, connector);
    EXPECT_TRUE(samePoints(polyline.positions, {{0, 0}, {30, 40}, {30, 5}}));

    // Stencil shapes offer their definition's connection points.
    const SnapListing hexagon = listPoints(*test::shapeElement("h", "hexagon", r));
    EXPECT_EQ(hexagon.anchors.mid(0, 5), (QStringList{"center", "vertex0", "edge0", "vertex1", "edge1"}));
    // One centre, six vertices and six edge midpoints make 13.
    EXPECT_EQ(hexagon.anchors.size(), 13);
    EXPECT_TRUE(samePoints(hexagon.positions.mid(0, 3), {{50, 30}, {25, 0}, {50, 0}}));
    // The nine default points plus three for the header and three for the body.
    EXPECT_EQ(listPoints(*test::shapeElement("sw", "swimlane", r)).anchors.size(), 15);

    // Nothing from a box without area or a polyline of fewer than two points.
    EXPECT_TRUE(listPoints(*test::rectElement("z", {50, 0, 50, 60})).anchors.isEmpty());
    EXPECT_TRUE(listPoints(*test::rectElement("z", {0, 30, 100, 30})).anchors.isEmpty());
    EXPECT_TRUE(listPoints(*test::polylineElement("p1", {{5, 5}})).anchors.isEmpty());
    // A stencil shape takes its points from its definition, a different route from the plain
    // rectangles above, so the case without width is checked here as well.
    EXPECT_TRUE(listPoints(*test::shapeElement("e0", "ellipse", {50, 0, 50, 60})).anchors.isEmpty());

    // A visitor may stop the walk.
    int seen = 0;
    // The visitor returns false on its third call. The count stays at 3 although the rectangle has
    // nine points, so no call follows the refusal.
    SnapResolver::pointsForElement(*test::rectElement("r", r), [&](const SnapPoint &) { return ++seen < 3; });
    EXPECT_EQ(seen, 3);
}

TEST(SnapResolver, PolylineMidpoint) {
    // In the first case half of 200 falls exactly on the joint of the two segments. In the third
    // the total length is 0, which must give the shared point and not a division by zero. In the
    // last the first segment has no length and is passed over: half of 10 is 5 along the second.
    const struct {
        const char *name;
        QList<QPointF> points;
        QPointF midpoint;
    } cases[] = {
        {"at a corner", {{0, 0}, {100, 0}, {100, 100}}, {100, 0}},
        {"inside the second segment", {{0, 0}, {30, 0}, {30, 40}}, {30, 5}},
        {"all points at one place", {{7, 8}, {7, 8}, {7, 8}}, {7, 8}},
        {"a repeated point first", {{0, 0}, {0, 0}, {0, 10}}, {0, 5}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Index 2 is the midpoint, as the anchors come in the order start, end, midpoint.
        EXPECT_TRUE(samePoints({listPoints(*test::polylineElement("p", c.points)).positions[2]}, {c.midpoint}));
    }
}

TEST(SnapResolver, ShapePointsTurnAndMirrorWithTheShape) {
    const Rect r{0, 0, 100, 60}; // centre (50, 30)
    // The anchor must be one that the element offers: indexOf gives -1 for an unknown name, which
    // is no valid index into the positions.
    auto position = [](const ElementPtr &e, const char *anchor) {
        const SnapListing l = listPoints(*e);
        return l.positions[l.anchors.indexOf(QLatin1String(anchor))];
    };
    // The anchor "right" at (100, 30) lies (50, 0) from the centre. A quarter turn makes that (0,
    // 50), so the point lands at (50, 80). The checks allow a small error because pi / 2 is
    // rounded and its cosine is not exactly 0.
    const ElementPtr turned = test::shapeElement("t", "rectangle", r, Json::object(), std::numbers::pi / 2);
    const QPointF right = position(turned, "right");
    EXPECT_NEAR(right.x(), 50, 1e-9);
    EXPECT_NEAR(right.y(), 80, 1e-9);
    // Mirroring moves the point but not its name: "right" crosses the line x = 50 and ends on the
    // left side, at (0, 30).
    const ElementPtr mirrored = test::shapeElement("m", "rectangle", r, Json{{"flipH", true}});
    EXPECT_TRUE(samePoints({position(mirrored, "right")}, {{0, 30}}));
    // The flag is given as the text "true" here and as a boolean above; both must count. The
    // vertex at (25, 0) is mirrored about y = 30 to (25, 60).
    const ElementPtr upsideDown = test::shapeElement("u", "hexagon", r, Json{{"flipV", "true"}});
    EXPECT_TRUE(samePoints({position(upsideDown, "vertex0")}, {{25, 60}}));
}

TEST(SnapResolver, NearestWithinTheThreshold) {
    test::TestBoard board;
    board.list = {test::rectElement("r", {80, 80, 120, 120})}; // centre (100, 100)
    const SnapResolver resolver;
    // At zoom 2 the distance is 6 world units: a point exactly 6 away is taken.
    const auto hit = resolver.resolve(board, {106, 100}, 2);
    // The checks that follow dereference the result, so the test has to end here if there is none.
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->point.elementId, "r");
    EXPECT_EQ(hit->point.anchorId, "center");
    EXPECT_DOUBLE_EQ(hit->distance, 6);
    EXPECT_TRUE(samePoints({hit->position()}, {{100, 100}}));
    EXPECT_EQ(hit->binding().elementId, "r");
    EXPECT_EQ(hit->binding().anchorId, "center");
    // The limit itself belongs to the reach, but the smallest step beyond it does not.
    EXPECT_FALSE(resolver.resolve(board, {106.0001, 100}, 2));
    // At zoom 0.5 it is 24.
    EXPECT_TRUE(resolver.resolve(board, {100, 144}, 0.5)); // 24 below "bottom"
    EXPECT_FALSE(resolver.resolve(board, {100, 144.01}, 0.5));
    // The nearest point wins, not the first within reach.
    const auto nearer = resolver.resolve(board, {118, 101}, 0.5);
    ASSERT_TRUE(nearer);
    EXPECT_EQ(nearer->point.anchorId, "right");
    // A pointer that is not a number snaps to nothing.
    EXPECT_FALSE(resolver.resolve(board, {NAN, 100}, 2));
    // Nothing on an empty board.
    test::TestBoard empty;
    // Zoom 0 gives the widest reach, so the empty answer comes from the empty board and not from
    // the distance.
    EXPECT_FALSE(resolver.resolve(empty, {0, 0}, 0));
}

TEST(SnapResolver, TiesKeepElementAndAnchorOrder) {
    test::TestBoard board;
    // The first rectangle's "right" and the second's "left" both lie 5 from the pointer.
    board.list = {test::rectElement("first", {-25, -10, -5, 10}), test::rectElement("second", {5, -10, 25, 10})};
    const SnapResolver resolver;
    EXPECT_EQ(resolver.resolve(board, {0, 0}, 1)->point.elementId, "first");
    // Turning the list round changes the winner, so a tie is decided by the place in the list and
    // not by position or id. A later point must be strictly nearer to take over.
    std::reverse(board.list.begin(), board.list.end());
    EXPECT_EQ(resolver.resolve(board, {0, 0}, 1)->point.elementId, "second");
    // Within one element: "start" and "midpoint" equally near, "start" comes first.
    board.list = {test::polylineElement("p", {{0, 0}, {100, 0}})};
    // The pointer is 25 across and 10 down from both (0, 0) and (50, 0), about 26.9 away, and zoom
    // 0.1 reaches 120.
    const auto hit = resolver.resolve(board, {25, 10}, 0.1);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->point.anchorId, "start");
}

TEST(SnapResolver, ExcludedHiddenAndLockedElementsOfferNothing) {
    test::TestBoard board;
    board.addLayer("hidden", false, false);
    board.addLayer("locked", true, true);
    const SnapResolver resolver;
    // The dragged connector's own points are excluded by its id.
    board.list = {test::polylineElement("self", {{0, 0}, {100, 0}})};
    // The same pointer does snap without the exclusion, so the empty answer on the next line can
    // only come from the excluded id.
    EXPECT_TRUE(resolver.resolve(board, {0, 1}, 1));
    EXPECT_FALSE(resolver.resolve(board, {0, 1}, 1, {QStringLiteral("self")}));
    // The centre of this rectangle is the pointer position used below. If one of the elements did
    // offer its points, the distance would be 0.
    const Rect r{-10, -10, 10, 10};
    const struct {
        const char *name;
        ElementPtr element;
    } cases[] = {
        {"hidden element", test::rectElement("a", r, test::onLayer("default", false))},
        {"hidden layer", test::rectElement("a", r, test::onLayer("hidden"))},
        {"locked layer", test::rectElement("a", r, test::onLayer("locked"))},
        {"layer that does not exist", test::rectElement("a", r, test::onLayer("gone"))},
        {"zero width", test::rectElement("a", {0, -10, 0, 10})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        board.list = {c.element};
        // With the reach at its widest, distance cannot be the reason for an empty answer.
        EXPECT_FALSE(resolver.resolve(board, {0, 0}, 0));
        // The walk over the points applies the same filter as resolve, so both are checked. The
        // visitor always returns true and does not cut the walk short.
        int points = 0;
        resolver.snapPoints(board, {}, [&](const SnapPoint &) { return ++points > 0; });
        EXPECT_EQ(points, 0);
    }
    // The rest of the board still offers its points, in element order.
    board.list = {test::rectElement("h", r, test::onLayer("hidden")), test::lineElement("l", {0, 0}, {10, 0}),
                  test::rectElement("k", r, test::onLayer("locked")), test::polylineElement("p", {{1, 1}, {2, 2}})};
    QStringList seen;
    // The polyline is visible and on a usable layer, so only the excluded id keeps its points out.
    resolver.snapPoints(board, {QStringLiteral("p")}, [&](const SnapPoint &p) {
        seen << p.elementId + "." + p.anchorId;
        return true;
    });
    EXPECT_EQ(seen, (QStringList{"l.start", "l.end", "l.midpoint"}));
}

TEST(SnapResolver, ResolveAsAWalkOverEveryPoint) {
    // The resolver passes over elements whose points all lie out of reach; it must answer as
    // the plain walk over every offered point does.
    std::mt19937 random(113);
    std::uniform_real_distribution<double> where(0, 1000), size(0, 120), turn(-3.2, 3.2);
    std::uniform_int_distribution<int> kind(0, 7);
    // The last key has no definition, so such shapes take the points of the default one.
    const char *keys[] = {"rectangle", "hexagon", "triangle", "swimlane", "actor", "cylinder", "no.such.key"};
    test::TestBoard board;
    for (int i = 0; i < 600; ++i) {
        const QString id = QString::number(i);
        const double x = where(random), y = where(random);
        const Rect r{x, y, x + size(random), y + size(random)};
        switch (kind(random)) {
        case 0:
            board.list.append(test::rectElement(id, r));
            break;
        case 1:
        // Two of the eight kinds lead here, so stencil shapes, with their turns and mirroring,
        // come up about twice as often as each other kind.
        case 2:
            board.list.append(test::shapeElement(id, QLatin1String(keys[i % 7]), r,
                                                 Json{{"flipH", i % 3 == 0}, {"flipV", i % 5 == 0}}, turn(random)));
            break;
        case 3:
            board.list.append(test::lineElement(id, r.topLeft(), r.bottomRight()));
            break;
        case 4:
            board.list.append(test::arrowElement(id, r.bottomLeft(), r.topRight()));
            break;
        case 5:
            board.list.append(test::polylineElement(id, {r.topLeft(), r.topRight(), r.bottomRight()}));
            break;
        case 6:
            board.list.append(test::curveElement(id, r.topLeft(), r.center() + QPointF(0, 40), r.bottomRight()));
            break;
        default: {
            EllipseElement::Fields f;
            f.rect = r;
            f.rotation = turn(random);
            board.list.append(EllipseElement::create(id, f));
            break;
        }
        }
    }
    const SnapResolver resolver;
    // Both ids exist on the board of 600, so the exclusion has something to leave out.
    const QSet<QString> excluded{QStringLiteral("7"), QStringLiteral("42")};
    for (int q = 0; q < 400; ++q) {
        const QPointF p(where(random), where(random));
        // The reach is 48 at zoom 0.25, 12 at 1 and 4 at 3, which gives both queries with many
        // candidates and queries with few or none.
        const double zoom = q % 4 == 0 ? 0.25 : (q % 4 == 1 ? 1 : 3);
        std::optional<SnapResult> expected;
        const double r = resolver.settings().worldThreshold(zoom);
        resolver.snapPoints(board, excluded, [&](const SnapPoint &sp) {
            const double d = pointLength(sp.position - p);
            // These comparisons are the rules of the resolver: the limit is included, and a later
            // point wins only when strictly nearer, so ties keep the first.
            if (d <= r && (!expected || d < expected->distance))
                expected = SnapResult{sp, d};
            return true;
        });
        const auto got = resolver.resolve(board, p, zoom, excluded);
        ASSERT_EQ(bool(got), bool(expected)) << q;
        if (got) {
            ASSERT_EQ(got->point.elementId, expected->point.elementId) << q;
            ASSERT_EQ(got->point.anchorId, expected->point.anchorId) << q;
            // The distances are compared exactly, without a tolerance. Measuring in another way
            // inside the resolver can fail here through rounding alone.
            ASSERT_EQ(got->distance, expected->distance) << q;
        }
    }
}

TEST(SnapResolver, StencilPointsFollowTheRegistry) {
    // A shape's points are kept on it until the registry changes. The registry is the
    // process's, so a run again in the same process (--gtest_repeat) registers a key of its own.
    static int run = 0;
    const QString key = QStringLiteral("test.snapShape%1").arg(++run);
    const ElementPtr shape = test::shapeElement("s", key, {0, 0, 100, 60});
    // This listing has to come before the registration: it makes the shape keep the default
    // points, which the registration must then make stale.
    EXPECT_EQ(listPoints(*shape).anchors.size(), 9); // the default rectangle
    auto definition = std::make_shared<ShapeDefinition>(*ShapeDefinitionRegistry::defaultDefinition());
    definition->key = key;
    definition->connectionPointsBuilder = [](const Rect &r, const Json &) {
        return QList<ShapeConnectionPoint>{{QStringLiteral("only"), r.center(), ShapeConnectionPointKind::center}};
    };
    ShapeDefinitionRegistry::registerDefinition(definition);
    // The same element object is listed again. Making a new shape here would no longer show that
    // the kept points are dropped.
    const SnapListing after = listPoints(*shape);
    EXPECT_EQ(after.anchors, QStringList{"only"});
    EXPECT_TRUE(samePoints(after.positions, {{50, 30}}));
}

} // namespace
} // namespace zorv::draw
