// The select tool: which target a press finds, the marquee, and what each gesture changes and
// records.
#include "canvas_fixtures.h"

#include "zorv_draw/elements/connector_elements.h"
#include "zorv_draw/tools/select_tool.h"
#include "zorv_draw/utils/geometry.h"

#include <gtest/gtest.h>

#include <numbers>

namespace zorv::draw {
namespace {

using namespace test;

// The elements go in before the selection that names them. Tests that call this twice on one
// controller expect just the later gesture in the undo list, so they rely on replaceElements
// leaving no earlier steps there.
void selectToolUse(CanvasController &c, const QList<ElementPtr> &elements, const QSet<QString> &selected) {
    c.replaceElements(elements);
    c.setTool(QStringLiteral("select"));
    c.setSelection(selected);
}

// Returns the points by value, so the list outlives later edits of the element. The id must name a
// polyline, as the cast's result is used unchecked.
QList<QPointF> selectToolPoints(CanvasController &c, const char *id) {
    return elementCast<PolylineElement>(c.elementById(QString::fromLatin1(id)))->points();
}

// The two distances bracket the limit, with 10 still on the handle and 10.01 off it, and the
// scales show that it is measured on the screen.
TEST(SelectTool, AHandleIsTenScreenPixelsAway) {
    for (const double s : {0.5, 1.0, 2.0}) {
        for (const double away : {10.0, 10.01}) {
            SCOPED_TRACE(testing::Message() << "scale " << s << ", " << away << " px");
            CanvasController c;
            selectToolUse(c, {strokedRect("r", {0, 0, 100, 100}, 0)}, {"r"});
            // Dividing by the scale turns screen pixels into world units: 10 pixels are 20 units
            // at scale 0.5, a press at x = 120, and 5 units at scale 2, a press at x = 105.
            const QPointF press(100 + away / s, 100);
            c.dispatchCanvasEvent(downAt(press, s));
            c.dispatchCanvasEvent(moveTo({150 + away / s, 150}, s));
            c.dispatchCanvasEvent(upAt({150 + away / s, 150}, s));
            if (away == 10.0) {
                EXPECT_EQ(c.state().selectedIds, QSet<QString>{"r"});
                EXPECT_EQ(undoDescriptions(c), QStringList{"Scale rect"});
            } else {
                // The same movement now draws a marquee down and to the right of the rectangle,
                // touching nothing, so the selection dropped by the press stays empty and no step
                // is recorded.
                EXPECT_TRUE(c.state().selectedIds.isEmpty()) << "beyond the handle the press meets empty canvas";
                EXPECT_FALSE(c.canUndo());
            }
        }
    }
}

TEST(SelectTool, RotatedHandlesAndTheKnobFollowTheRotation) {
    const double r = std::numbers::pi / 6;
    const double s = 2;
    CanvasController c;
    selectToolUse(c, {strokedRect("r", {0, 0, 100, 50}, 4, {}, r)}, {"r"});
    const QPointF center(50, 25);
    const auto geometry = SelectTool::rotateHandleGeometry(c, s);
    ASSERT_TRUE(geometry);
    // The rectangle grown by half its stroke (2) and 4 screen pixels (2 world units at zoom 2).
    const QPointF base = rotatePoint({50, -4}, center, r);
    EXPECT_NEAR(geometry->stemBase.x(), base.x(), 1e-9);
    EXPECT_NEAR(geometry->stemBase.y(), base.y(), 1e-9);
    // The unit vector from the centre to the stem base is the rectangle's own upward direction
    // after the turn, so the stem leans with the rectangle.
    const QPointF direction = (base - center) / std::hypot(base.x() - center.x(), base.y() - center.y());
    // The stem is 24 screen pixels long, which makes 12 world units at scale 2.
    const QPointF knob = base + direction * (24 / s);
    EXPECT_NEAR(geometry->knobCenter.x(), knob.x(), 1e-9);
    EXPECT_NEAR(geometry->knobCenter.y(), knob.y(), 1e-9);
    EXPECT_EQ(geometry->pivot, center);

    // The rotated bottom-right corner of the rectangle grown by half its stroke is a handle.
    const QPointF corner = rotatePoint({102, 52}, center, r);
    c.dispatchCanvasEvent(downAt(corner, s));
    // Both ends of the drag are given in the rectangle's unrotated frame and then turned, so the
    // pointer moves outwards from the corner as the user sees it.
    c.dispatchCanvasEvent(moveTo(rotatePoint({130, 60}, center, r), s));
    c.dispatchCanvasEvent(upAt(rotatePoint({130, 60}, center, r), s));
    EXPECT_EQ(undoDescriptions(c), QStringList{"Scale rect"});
    // Scaling a rotated element must leave its angle alone.
    EXPECT_NEAR(c.elementById(QStringLiteral("r"))->rotation(), r, 1e-12);

    // Only embedded views selected: no knob, but the corners still scale.
    selectToolUse(c, {widgetElement("w", {0, 0, 100, 100})}, {"w"});
    // Without a knob there is no geometry to return, so callers have to check the result before
    // using it.
    EXPECT_FALSE(SelectTool::rotateHandleGeometry(c, 1));
    drag(c, {100, 100}, {{200, 200}});
    EXPECT_EQ(undoDescriptions(c), QStringList{"Scale widget"});
}

TEST(SelectTool, TheStemBaseSquareBelongsToTheHandlesAndTheKnobRotates) {
    // With no stroke and scale 1, the stem base is at (50, -4) and the knob 24 above it at (50,
    // -28). The third press is 12 above the base, clear of its square. The last is 11.9 beside the
    // stem, just within reach.
    const struct {
        const char *name;
        QPointF press;
        QPointF to;
        const char *step;
    } cases[] = {
        {"stem base: the top handle stretches", {50, -4}, {50, -40}, "Stretch rect"},
        {"knob", {50, -28}, {128, 50}, "Rotate selection"},
        {"on the stem, outside the base square", {50, -16}, {128, 50}, "Rotate selection"},
        {"within 12 of the stem", {61.9, -20}, {128, 50}, "Rotate selection"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        CanvasController c;
        selectToolUse(c, {strokedRect("r", {0, 0, 100, 100}, 0)}, {"r"});
        drag(c, k.press, {k.to});
        EXPECT_EQ(undoDescriptions(c), QStringList{k.step});
    }

    // A quarter turn clockwise about the centre adds pi/2, one step of one command.
    CanvasController c;
    selectToolUse(c, {strokedRect("r", {0, 0, 100, 100}, 0)}, {"r"});
    // The knob starts 78 above the centre (50, 50) and ends 78 to the right of it, which is a
    // quarter turn. The stop at (90, 0) checks that the angle comes from the whole gesture and
    // that moves in between do not pile up or add steps.
    drag(c, {50, -28}, {{90, 0}, {128, 50}});
    EXPECT_NEAR(c.elementById(QStringLiteral("r"))->rotation(), std::numbers::pi / 2, 1e-9);
    // The rotation of a selection is recorded as a batch, with the element's own command inside
    // it.
    const auto *batch = dynamic_cast<const BatchCommand *>(c.history().undoList().back().get());
    ASSERT_TRUE(batch);
    // The size is asserted first because the next line reads the first command.
    ASSERT_EQ(batch->commands().size(), 1);
    EXPECT_EQ(batch->commands()[0]->description(), u"Rotate rect");

    // Two elements turn about the centre of their union.
    selectToolUse(c, {strokedRect("a", {0, 0, 100, 100}, 0), strokedRect("b", {200, 0, 300, 100}, 0)}, {"a", "b"});
    const auto geometry = SelectTool::rotateHandleGeometry(c, 1);
    ASSERT_TRUE(geometry);
    // The union spans 0 to 300 by 0 to 100, so the pivot is (150, 50), and the knob stands 4 + 24
    // = 28 above the top edge.
    EXPECT_EQ(geometry->pivot, QPointF(150, 50));
    EXPECT_EQ(geometry->knobCenter, QPointF(150, -28));
}

TEST(SelectTool, PointsBeforeSegmentsAndEndpointsBeforeResizeHandles) {
    CanvasController c;
    selectToolUse(c, {polylineElement("p", {{0, 0}, {100, 0}, {100, 100}})}, {"p"});
    // The inner point also lies on both segments: the point is dragged (L shape kept).
    drag(c, {100, 0}, {{120, 0}});
    // The last point is an end and has to stay at (100, 100), so the vertical part moves to x =
    // 120 and a new point at (120, 100) joins it to the end.
    EXPECT_TRUE(samePoints(selectToolPoints(c, "p"), {{0, 0}, {120, 0}, {120, 100}, {100, 100}}));
    EXPECT_EQ(undoDescriptions(c).last(), u"Edit polyline endpoint");

    // The first point is an end.
    selectToolUse(c, {polylineElement("p", {{0, 0}, {100, 0}, {100, 100}})}, {"p"});
    // The press also meets the corner of the bounds, where scaling would otherwise begin, and the
    // end has to win.
    drag(c, {0, 0}, {{0, 30}});
    EXPECT_EQ(selectToolPoints(c, "p").first(), QPointF(0, 30));

    // A diagonal line's bounds corner is its end: moved, not scaled.
    selectToolUse(c, {lineElement("l", {0, 0}, {100, 100})}, {"l"});
    drag(c, {100, 100}, {{150, 120}});
    const auto line = elementCast<LineElement>(c.elementById(QStringLiteral("l")));
    EXPECT_EQ(line->start(), QPointF(0, 0));
    // Even scaling about the far corner would keep the end on the diagonal x = y, so a target of
    // (150, 120) tells a moved end from a scaled line.
    EXPECT_EQ(line->end(), QPointF(150, 120));
}

TEST(SelectTool, TheMarqueeStartsAfterThreeMousePixelsOrEighteenByTouch) {
    // Each device is tried on its threshold, and mouse and touch also one pixel below it, so the
    // limit itself has to count as reached.
    const struct {
        PointerDeviceKind kind;
        double pixels;
        bool shown;
    } cases[] = {
        {PointerDeviceKind::mouse, 2, false}, {PointerDeviceKind::mouse, 3, true},
        {PointerDeviceKind::touch, 17, false}, {PointerDeviceKind::touch, 18, true},
        {PointerDeviceKind::stylus, 3, true},
    };
    for (const double s : {1.0, 2.5}) {
        for (const auto &k : cases) {
            SCOPED_TRACE(testing::Message() << "scale " << s << ", " << k.pixels << " px, kind " << int(k.kind));
            CanvasController c;
            // The element lies far from the pointer's path and starts selected, so the empty
            // selection checked below can come from nothing but the press on empty canvas.
            selectToolUse(c, {rectElement("a", {500, 500, 510, 510})}, {"a"});
            c.dispatchCanvasEvent(downAt({0, 0}, s, k.kind));
            EXPECT_TRUE(c.state().selectedIds.isEmpty());
            // The threshold is in screen pixels: at scale 2.5 the mouse needs 3 / 2.5 = 1.2 world
            // units.
            c.dispatchCanvasEvent(moveTo({k.pixels / s, 0}, s, k.kind));
            EXPECT_EQ(c.state().selectionRect.has_value(), k.shown);
            c.dispatchCanvasEvent(upAt({k.pixels / s, 0}, s));
            EXPECT_FALSE(c.state().selectionRect) << "the release clears the marquee";
        }
    }
    // A release after a marquee selects what it overlaps.
    CanvasController c;
    selectToolUse(c, {rectElement("a", {10, 10, 20, 20}), rectElement("b", {100, 100, 120, 120})}, {});
    // The marquee grows from (0, 0) to (50, 50), which covers a at 10 to 20 and stays short of b
    // at 100.
    drag(c, {0, 0}, {{5, 5}, {50, 50}});
    EXPECT_EQ(c.state().selectedIds, QSet<QString>{"a"});
}

TEST(SelectTool, CornerScalingFollowsTheDistanceAndKeeps24Units) {
    CanvasController c;
    selectToolUse(c, {strokedRect("r", {0, 0, 100, 100}, 0)}, {"r"});
    // The pointer ends 1.5 times as far from the fixed corner (0, 0) as it began, so both sides
    // grow from 100 to 150.
    drag(c, {100, 100}, {{150, 150}});
    EXPECT_EQ(c.elementById(QStringLiteral("r"))->bounds(), (Rect{0, 0, 150, 150}));
    EXPECT_EQ(undoDescriptions(c), QStringList{"Scale rect"});
    // The undo brings the corner back to (100, 100), where the next drag presses.
    c.undo();
    // Inwards: 30 is kept, 22 is refused.
    drag(c, {100, 100}, {{30, 30}, {22, 22}});
    // The move to 22 would fall below 24 units and is dropped, which leaves the size of the last
    // accepted move rather than one clamped to 24.
    EXPECT_EQ(c.elementById(QStringLiteral("r"))->bounds(), (Rect{0, 0, 30, 30}));

    // A text corner scales its font and box about the opposite corner.
    selectToolUse(c, {textElement("t", {0, 0}, QStringLiteral("文字"), QSizeF(100, 40))}, {"t"});
    drag(c, {100, 40}, {{150, 60}});
    const auto text = elementCast<TextElement>(c.elementById(QStringLiteral("t")));
    // From (100, 40) to (150, 60) is a factor of 1.5, so a font of 16 becomes 24 while the top
    // left corner stays at the origin.
    EXPECT_NEAR(text->fontSize(), 16 * 1.5, 1e-9);
    EXPECT_NEAR(text->localBounds().left, 0, 1e-9);
    EXPECT_NEAR(text->localBounds().top, 0, 1e-9);
}

TEST(SelectTool, StretchingStopsAtEachKindsFloor) {
    // The left handle is pulled to x = 60 and then to 400, far past the right edge at 100. The
    // element must stop at its smallest width and not flip over: the rectangle's left edge ends at
    // 99 and the text's at 76.
    const struct {
        const char *name;
        ElementPtr element;
        QPointF handle;
        double width;
    } cases[] = {
        {"rectangle: 1 wide", strokedRect("e", {0, 0, 100, 50}, 0), {0, 25}, 1},
        {"text: 24 wide", textElement("e", {0, 0}, QStringLiteral("abc"), QSizeF(100, 50)), {0, 25}, 24},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        CanvasController c;
        selectToolUse(c, {k.element}, {"e"});
        drag(c, k.handle, {{60, 25}, {400, 25}});
        const Rect b = c.elementById(QStringLiteral("e"))->bounds();
        EXPECT_NEAR(b.right - b.left, k.width, 1e-9);
        EXPECT_NEAR(b.right, 100, 1e-9) << "the right edge stays";
        EXPECT_EQ(undoDescriptions(c), QStringList{k.element->type() == u"text" ? "Stretch text" : "Stretch rect"});
    }

    // A rotated text's right handle keeps the middle of its left edge in place.
    const double r = std::numbers::pi / 2;
    CanvasController c;
    selectToolUse(c, {textElement("t", {0, 0}, QStringLiteral("abc"), QSizeF(100, 40), r)}, {"t"});
    const QPointF center(50, 20);
    const QPointF leftMiddle = rotatePoint({0, 20}, center, r);
    const QPointF rightHandle = rotatePoint({100, 20}, center, r);
    // The drag is 50 units along the text's own x axis. After the quarter turn that points
    // straight down, so the handle goes from (50, 70) to (50, 120).
    drag(c, rightHandle, {rightHandle + rotatePoint({150, 20}, center, r) - rotatePoint({100, 20}, center, r)});
    const auto text = elementCast<TextElement>(c.elementById(QStringLiteral("t")));
    const Rect local = text->localBounds();
    EXPECT_NEAR(local.right - local.left, 150, 1e-6);
    // A text turns about the centre of its box, and widening moves that centre, here from (50, 20)
    // to (50, 45). The left edge must therefore be turned about the new centre. The local left
    // becomes -25, yet its middle still lands on (50, -30).
    const QPointF after = rotatePoint({local.left, (local.top + local.bottom) / 2}, {(local.left + local.right) / 2, (local.top + local.bottom) / 2}, r);
    EXPECT_NEAR(after.x(), leftMiddle.x(), 1e-6);
    EXPECT_NEAR(after.y(), leftMiddle.y(), 1e-6);
}

TEST(SelectTool, DraggedEndsBindToSnapPointsAndUnbindAway) {
    CanvasController c;
    selectToolUse(c, {lineElement("l", {0, 50}, {100, 50}), strokedRect("s", {200, 0, 300, 100}, 0)}, {"l"});
    c.dispatchCanvasEvent(downAt({100, 50}));
    // The pointer stops 5 left of and 2 below the middle of the shape's left edge, near enough to
    // snap, so the end must take the anchor's exact position (200, 50) and not the pointer's.
    c.dispatchCanvasEvent(moveTo({195, 52}));
    ASSERT_TRUE(c.snapPreview()) << "the marker shows while dragging";
    auto line = elementCast<LineElement>(c.elementById(QStringLiteral("l")));
    EXPECT_EQ(line->end(), QPointF(200, 50));
    // The binding is already on the element before the release, and it has to exist before its
    // fields are read.
    ASSERT_TRUE(line->endBinding());
    EXPECT_EQ(line->endBinding()->elementId, u"s");
    EXPECT_EQ(line->endBinding()->anchorId, u"left");
    c.dispatchCanvasEvent(upAt({195, 52}));
    EXPECT_FALSE(c.snapPreview());
    // The new position and the new binding form one undo step.
    EXPECT_EQ(undoDescriptions(c), QStringList{"Edit line endpoint"});

    // The bound end follows the shape, then dragging it away unbinds it.
    c.updateElement(QStringLiteral("s"), c.elementById(QStringLiteral("s"))->translate({0, 100}));
    EXPECT_EQ(elementCast<LineElement>(c.elementById(QStringLiteral("l")))->end(), QPointF(200, 150));
    c.select(QStringLiteral("l"));
    // The release is 200 below the shape, out of reach of its snap points. Otherwise the end would
    // bind again at once.
    drag(c, {200, 150}, {{120, 400}});
    line = elementCast<LineElement>(c.elementById(QStringLiteral("l")));
    EXPECT_EQ(line->end(), QPointF(120, 400));
    EXPECT_FALSE(line->endBinding());
}

TEST(SelectTool, PolylineSegmentsAndPointsStayOrthogonal) {
    // The two outer ends of a polyline stay where they are. Moving the first segment from y = 0 to
    // y = 30 therefore keeps (0, 0), adds (0, 30) below it and shifts the inner point to (100,
    // 30). A middle segment has no fixed end, so both its points move and none is added.
    const struct {
        const char *name;
        QList<QPointF> points;
        QPointF press;
        QList<QPointF> through;
        QList<QPointF> expected;
    } cases[] = {
        {"the first horizontal segment moved down gets a step after the first point",
         {{0, 0}, {100, 0}, {100, 100}}, {50, 0}, {{50, 30}}, {{0, 0}, {0, 30}, {100, 30}, {100, 100}}},
        {"the last vertical segment moved right gets a step before the last point",
         {{0, 0}, {100, 0}, {100, 100}}, {100, 50}, {{130, 50}}, {{0, 0}, {130, 0}, {130, 100}, {100, 100}}},
        {"a middle segment moves with both its points",
         {{0, 0}, {50, 0}, {50, 100}, {100, 100}}, {50, 50}, {{70, 50}}, {{0, 0}, {70, 0}, {70, 100}, {100, 100}}},
        {"the middle point of an L moves its neighbours",
         {{0, 0}, {100, 0}, {100, 100}, {200, 100}}, {100, 0}, {{140, 0}},
         {{0, 0}, {140, 0}, {140, 100}, {200, 100}}},
        // The point drag works from the line as it was at the press: the first move flattens
        // the steps and simplification drops two points, the second still drags the pressed one.
        {"a point keeps being dragged after simplification dropped points",
         {{0, 0}, {50, 0}, {50, 50}, {100, 50}, {100, 100}}, {50, 50}, {{50, 0}, {50, 30}},
         {{0, 0}, {50, 0}, {50, 30}, {100, 30}, {100, 100}}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        CanvasController c;
        selectToolUse(c, {polylineElement("p", k.points)}, {"p"});
        drag(c, k.press, k.through);
        EXPECT_TRUE(samePoints(selectToolPoints(c, "p"), k.expected));
        // Each gesture is one step, also in the last case with its two moves, and all of them
        // share one description.
        EXPECT_EQ(undoDescriptions(c), QStringList{"Edit polyline endpoint"});
        c.undo();
        // The undo must bring back the full list, without the points a drag added and with those
        // that simplification dropped.
        EXPECT_TRUE(samePoints(selectToolPoints(c, "p"), k.points));
    }
}

TEST(SelectTool, SimplificationDropsRepeatsAndStraightMiddles) {
    // Only horizontal and vertical runs are merged: the middle of a diagonal stays although it
    // lies on the line. A point 0.00005 from the one before counts as a repeat. A run of four
    // vertical points keeps its two ends, and lists of one or no points come back unchanged.
    const struct {
        QList<QPointF> in;
        QList<QPointF> out;
    } cases[] = {
        {{{0, 0}, {50, 0}, {100, 0}}, {{0, 0}, {100, 0}}},
        {{{0, 0}, {50, 50}, {100, 100}}, {{0, 0}, {50, 50}, {100, 100}}},
        {{{0, 0}, {0, 0.00005}, {10, 0}}, {{0, 0}, {10, 0}}},
        {{{0, 0}, {0, 10}, {0, 20}, {0, 30}, {5, 30}}, {{0, 0}, {0, 30}, {5, 30}}},
        {{{1, 1}}, {{1, 1}}},
        {{}, {}},
    };
    for (const auto &k : cases)
        EXPECT_TRUE(samePoints(SelectTool::simplifyPolylinePoints(k.in), k.out));
}

TEST(SelectTool, MovesSelectWhatIsPressedAndRecordOnlyAChange) {
    CanvasController c;
    selectToolUse(c, {strokedRect("a", {0, 0, 100, 100}, 0), strokedRect("b", {300, 0, 400, 100}, 0)}, {});
    // An unselected element is selected and moved in the same gesture.
    drag(c, {300, 50}, {{310, 60}});
    EXPECT_EQ(c.state().selectedIds, QSet<QString>{"b"});
    // The element moves by the pointer's travel, 10 both ways, and does not jump to the pointer.
    EXPECT_EQ(c.elementById(QStringLiteral("b"))->bounds(), (Rect{310, 10, 410, 110}));
    EXPECT_EQ(undoDescriptions(c), QStringList{"Move selection"});
    // A press and release without travel records nothing.
    drag(c, {310, 60}, {});
    // The count stays at one from the earlier move, so an idle click puts no empty step into the
    // history.
    EXPECT_EQ(c.history().undoList().size(), 1u);
    // Inside the selection's bounds on empty canvas the whole selection moves.
    c.setSelection({"a", "b"});
    // The press falls in the gap between a, which ends at 100, and b, which now starts at 310, but
    // within the box around both.
    drag(c, {200, 50}, {{200, 70}});
    EXPECT_EQ(c.elementById(QStringLiteral("a"))->bounds(), (Rect{0, 20, 100, 120}));
    EXPECT_EQ(c.history().undoList().size(), 2u);
    // A move without a press is ignored.
    c.dispatchCanvasEvent(moveTo({0, 0}));
    // No gesture is open after the last release, so a stray move must neither shift an element nor
    // record anything.
    EXPECT_EQ(c.history().undoList().size(), 2u);
}

TEST(SelectTool, DoubleTapsOpenTextAndLabelEdits) {
    CurveElement::Fields curve;
    curve.start = {0, 300};
    curve.control = {50, 250};
    curve.end = {100, 300};
    // A null text or label means that this kind of edit must stay closed. The point (202, 2) is 48
    // from the ellipse's centre both ways, outside a radius of 50 but inside the box, so the box
    // decides there. The curve is tapped on its own start point, a sure hit, and still opens
    // nothing, unlike the straight line.
    const struct {
        const char *name;
        QPointF at;
        const char *text;
        const char *label;
    } cases[] = {
        {"inside an unfilled rectangle", {50, 50}, nullptr, "r"},
        {"inside an ellipse's box outside the ellipse", {202, 2}, nullptr, "e"},
        {"on a text", {410, 10}, "t", nullptr},
        {"on a line", {50, 500}, nullptr, "l"},
        {"inside a rectangle on a locked layer", {650, 50}, nullptr, nullptr},
        {"inside a rectangle on a hidden layer", {850, 50}, nullptr, nullptr},
        {"on a curve", {0, 300}, nullptr, nullptr},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        // Each case gets its own controller, so an edit opened by one tap cannot carry over into
        // the next.
        CanvasController c;
        // The layers are added before the elements that name them. The first is visible and
        // locked, the second hidden, and a tap inside an element on either must be ignored.
        addLayer(c, QStringLiteral("locked"), true, true);
        addLayer(c, QStringLiteral("hidden"), false);
        EllipseElement::Fields ellipse;
        ellipse.rect = {200, 0, 300, 100};
        ellipse.strokeStyle = noStroke();
        selectToolUse(c, {strokedRect("r", {0, 0, 100, 100}, 1), EllipseElement::create(QStringLiteral("e"), ellipse),
                          textElement("t", {400, 0}, QStringLiteral("文字"), QSizeF(100, 40)),
                          lineElement("l", {0, 500}, {100, 500}), rectElement("k", {600, 0, 700, 100}, common("locked")),
                          rectElement("h", {800, 0, 900, 100}, common("hidden")),
                          CurveElement::create(QStringLiteral("c"), curve)},
                      {});
        c.dispatchCanvasEvent(doubleTapAt(k.at));
        // Both ids are checked in every case, so opening one kind of edit must not open the other
        // as well.
        EXPECT_EQ(c.editingTextElementId(), k.text ? std::optional<QString>(QString::fromLatin1(k.text)) : std::nullopt);
        EXPECT_EQ(c.editingShapeLabelElementId(),
                  k.label ? std::optional<QString>(QString::fromLatin1(k.label)) : std::nullopt);
    }
}

} // namespace
} // namespace zorv::draw
