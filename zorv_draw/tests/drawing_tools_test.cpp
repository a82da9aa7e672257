// The drawing tools through canvas events on a real controller: what each gesture leaves on
// the canvas, its preview, its bindings and its undo step.
#include "canvas_fixtures.h"

#include "zorv_draw/elements/connector_elements.h"
#include "zorv_draw/elements/path_element.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_draw/tools/curve_tool.h"
#include "zorv_draw/tools/eraser_tool.h"
#include "zorv_draw/tools/freehand_tool.h"

#include <gtest/gtest.h>

namespace zorv::draw {
namespace {

using namespace test;

// The same point serves as both positions, with the view at scale 1, so a test gives one set of
// coordinates and expects them back in the element.
CanvasPointerDownEvent pressWith(QPointF p, double pressure) {
    return CanvasPointerDownEvent(p, p, atScale(1), 1, 0, PointerDeviceKind::stylus, pressure);
}
CanvasPointerMoveEvent moveWith(QPointF p, double pressure) {
    return CanvasPointerMoveEvent(p, p, atScale(1), 1, QPointF(), 0, PointerDeviceKind::stylus, pressure);
}

// The element the last gesture made (the newest in the list).
template <typename T>
std::shared_ptr<const T> newest(const CanvasController &c) {
    // New elements are expected at the end of the list. The empty check comes first because last()
    // needs an entry, and the cast gives null for another kind, so callers test the pointer before
    // they use it.
    return c.elements().isEmpty() ? nullptr : elementCast<T>(c.elements().last());
}

TEST(DrawingTools, PenStrokes) {
    CanvasController c;
    ASSERT_EQ(c.currentTool()->id(), u"pen");

    // A click, and a move of less than 0.5: nothing, and the preview goes away.
    c.dispatchCanvasEvent(downAt({10, 10}));
    ASSERT_TRUE(c.state().previewElement);
    EXPECT_EQ(c.state().previewElement->id(), u"__preview_path__");
    // 0.4 from the press is under the 0.5 limit, so the stroke still has one point at the release
    // and is dropped without an undo step.
    c.dispatchCanvasEvent(moveTo({10.4, 10}));
    c.dispatchCanvasEvent(upAt({10.4, 10}));
    EXPECT_TRUE(c.elements().isEmpty());
    EXPECT_FALSE(c.state().previewElement);
    EXPECT_FALSE(c.canUndo());

    // Two kept points are stored as they are; a short move between them is dropped.
    drag(c, {0, 0}, {{0.3, 0}, {20, 0}});
    auto two = newest<PathElement>(c);
    ASSERT_TRUE(two);
    // The sample at 0.3 from the start was dropped and the one at 20 was kept, which leaves the
    // two ends.
    ASSERT_EQ(two->points().size(), 2);
    EXPECT_EQ(two->points()[0].position, QPointF(0, 0));
    EXPECT_EQ(two->points()[1].position, QPointF(20, 0));
    EXPECT_EQ(c.currentTool()->id(), u"pen") << "the pen stays for the next stroke";
    EXPECT_TRUE(c.state().selectedIds.isEmpty());
    EXPECT_FALSE(c.state().previewElement);

    // A stroke whose pressure varied: every stored point takes the last sample's, timestamp 0;
    // while drawing, the samples carry the clock and the preview shows them at 0.72.
    c.updateBrushSettings(BrushSettings{0xFF3366FFu, 3.0, 0.4, std::nullopt});
    // Three different pressures make the source of the stored value plain: the last is 0.6, the
    // highest 0.9 and the mean about 0.57.
    c.dispatchCanvasEvent(pressWith({0, 100}, 0.2));
    c.dispatchCanvasEvent(moveWith({10, 105}, 0.9));
    c.dispatchCanvasEvent(moveWith({20, 90}, 0.6));
    auto preview = elementCast<PathElement>(c.state().previewElement);
    ASSERT_TRUE(preview);
    ASSERT_EQ(preview->points().size(), 3);
    // Counted in milliseconds since the epoch, 1.6e12 is a moment already past, so the wall clock
    // exceeds this bound while a zero or a count from the start of the stroke would not.
    EXPECT_GT(preview->points()[0].timestamp, 1.6e12);
    EXPECT_EQ(preview->points()[1].pressure, 0.9);
    EXPECT_EQ(preview->style().opacity, 0.72);
    EXPECT_EQ(preview->style().strokeWidth, 3.0);
    c.dispatchCanvasEvent(upAt({20, 90}));
    auto varied = newest<PathElement>(c);
    ASSERT_TRUE(varied);
    ASSERT_EQ(varied->points().size(), 3);
    for (const PathPoint &p : varied->points()) {
        EXPECT_EQ(p.pressure, 0.6);
        EXPECT_EQ(p.timestamp, 0);
    }
    EXPECT_EQ(varied->style().color, 0xFF3366FFu);
    EXPECT_EQ(varied->style().opacity, 0.4);
    // One step for the two-point stroke and one for this one; the click at the start added none.
    EXPECT_EQ(undoDescriptions(c).size(), 2);
}

TEST(DrawingTools, TheHighlighterDrawsWideAndTranslucentInTheBrushColour) {
    CanvasController c;
    // The brush asks for width 2 and full opacity, values that differ from what the highlighter
    // must store, so a tool that copied the brush would fail below.
    c.updateBrushSettings(BrushSettings{0xFFFFCC00u, 2.0, 1.0, std::nullopt});
    c.setTool(QStringLiteral("highlighter"));
    c.dispatchCanvasEvent(pressWith({0, 0}, 0.9));
    c.dispatchCanvasEvent(moveWith({30, 0}, 0.1));
    auto preview = elementCast<PathElement>(c.state().previewElement);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->id(), u"__preview_highlighter__");
    EXPECT_EQ(preview->style().opacity, 0.25);
    // Unlike the pen's preview, whose samples carry the clock, this one has timestamp 0 already
    // while drawing.
    EXPECT_EQ(preview->points()[0].timestamp, 0);
    c.dispatchCanvasEvent(upAt({30, 0}));
    auto stroke = newest<PathElement>(c);
    ASSERT_TRUE(stroke);
    EXPECT_EQ(stroke->style().strokeWidth, 6.0);
    EXPECT_EQ(stroke->style().opacity, 0.35);
    EXPECT_EQ(stroke->style().color, 0xFFFFCC00u);
    // The samples came in at 0.9 and 0.1, yet the stored points share 0.5, so the stroke does not
    // keep the stylus pressure.
    for (const PathPoint &p : stroke->points())
        EXPECT_EQ(p.pressure, 0.5);
    EXPECT_EQ(c.currentTool()->id(), u"highlighter");
}

TEST(DrawingTools, ConnectorLengthsSnapsAndKinds) {
    // A line of 0.9 makes nothing (its preview stays until the next press); 1.0 makes one.
    for (const double length : {0.9, 1.0}) {
        // A fresh controller for each length keeps the preview left by the 0.9 line, and the tool
        // change after the 1.0 line, out of the other round.
        CanvasController c;
        c.setTool(QStringLiteral("line"));
        drag(c, {50, 50}, {{50 + length, 50}});
        EXPECT_EQ(c.elements().size(), length < 1 ? 0 : 1) << length;
    }

    // Pressed on a shape's snap point, released in empty space: the start binds, the end not.
    CanvasController c;
    // With edges at 0, 0, 100 and 60 the middle of the right side is (100, 30), and the press at
    // (103, 31) lies about 3.2 from it, near enough to snap.
    c.addElement(rectElement("box", {0, 0, 100, 60}));
    c.deselectAll();
    c.setTool(QStringLiteral("line"));
    c.dispatchCanvasEvent(downAt({103, 31}));
    ASSERT_TRUE(c.snapPreview());
    EXPECT_EQ(c.snapPreview()->point.anchorId, u"right");
    auto preview = elementCast<LineElement>(c.state().previewElement);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->id(), u"__preview_line__");
    EXPECT_EQ(preview->style().opacity, 0.72);
    ASSERT_TRUE(preview->fields().startBinding);
    c.dispatchCanvasEvent(moveTo({300, 200}));
    c.dispatchCanvasEvent(upAt({300, 200}));
    auto line = newest<LineElement>(c);
    ASSERT_TRUE(line);
    // The line starts on the anchor and not at the press point, while the end, with nothing to
    // snap to, stays where the pointer was released.
    EXPECT_EQ(line->fields().start, QPointF(100, 30));
    EXPECT_EQ(line->fields().end, QPointF(300, 200));
    ASSERT_TRUE(line->fields().startBinding);
    EXPECT_EQ(line->fields().startBinding->elementId, u"box");
    EXPECT_EQ(line->fields().startBinding->anchorId, u"right");
    EXPECT_FALSE(line->fields().endBinding);
    EXPECT_EQ(line->fields().arrowStyle.mode(), LineArrowMode::none);
    EXPECT_EQ(line->fields().arrowStyle.headSize, 14);
    EXPECT_EQ(line->fields().label.labelStyle.fontSize, 14);
    EXPECT_EQ(line->fields().label.labelPosition, 0.5);
    EXPECT_EQ(c.state().selectedIds, QSet<QString>{line->id()});
    // Making a connector goes back to the select tool, unlike the pen, so the parts below set
    // their tool again before each gesture.
    EXPECT_EQ(c.currentTool()->id(), u"select");
    EXPECT_FALSE(c.snapPreview());
    EXPECT_FALSE(c.state().previewElement);

    // The arrow: one head of 14, no bindings on its preview.
    c.setTool(QStringLiteral("arrow"));
    c.dispatchCanvasEvent(downAt({103, 31}));
    ASSERT_TRUE(elementCast<ArrowElement>(c.state().previewElement));
    EXPECT_FALSE(elementCast<ArrowElement>(c.state().previewElement)->fields().startBinding);
    // Released with no move in between, so the length has to come from the release point and not
    // from the last move.
    c.dispatchCanvasEvent(upAt({200, 300}));
    auto arrow = newest<ArrowElement>(c);
    ASSERT_TRUE(arrow);
    EXPECT_EQ(arrow->fields().headSize, 14);
    EXPECT_TRUE(arrow->fields().startBinding);

    // The curve bows by 0.3 of its chord along the normal.
    EXPECT_EQ(CurveTool::computeControlPoint({0, 0}, {100, 0}), QPointF(50, 30));
    // A chord of 0.0005 is too short to bow, so the plain midpoint comes back; a bow would have
    // moved x by 0.00015. For the chord of 100 above, the midpoint (50, 0) moves by 30 to (50,
    // 30).
    EXPECT_EQ(CurveTool::computeControlPoint({5, 5}, {5, 5.0005}), QPointF(5, 5.00025));
    c.setTool(QStringLiteral("curve"));
    // Drawn far from the box at the origin, so the ends stay unsnapped and the control point is
    // the midpoint (1050, 0) moved by 0.3 of 100.
    drag(c, {1000, 0}, {{1100, 0}});
    auto curve = newest<CurveElement>(c);
    ASSERT_TRUE(curve);
    EXPECT_EQ(curve->fields().control, QPointF(1050, 30));
    EXPECT_EQ(curve->fields().arrowStyle.mode(), LineArrowMode::none);

    // The polyline arrow: routed orthogonally, a head at the end only.
    c.setTool(QStringLiteral("polyline_arrow"));
    c.dispatchCanvasEvent(downAt({1000, 500}));
    EXPECT_EQ(c.state().previewElement->id(), u"__preview_polyline_arrow__");
    c.dispatchCanvasEvent(moveTo({1200, 650}));
    c.dispatchCanvasEvent(upAt({1200, 650}));
    auto polyline = newest<PolylineElement>(c);
    ASSERT_TRUE(polyline);
    EXPECT_EQ(polyline->fields().arrowStyle.start, LineArrowType::none);
    EXPECT_EQ(polyline->fields().arrowStyle.end, LineArrowType::normal);
    // The ends differ by 200 in x and 150 in y, so a route along the axes needs at least one bend
    // and thus three points.
    ASSERT_GE(polyline->fields().points.size(), 3);
    EXPECT_EQ(polyline->fields().points.first(), QPointF(1000, 500));
    EXPECT_EQ(polyline->fields().points.last(), QPointF(1200, 650));
    for (qsizetype i = 1; i < polyline->fields().points.size(); ++i) {
        const QPointF d = polyline->fields().points[i] - polyline->fields().points[i - 1];
        EXPECT_TRUE(d.x() == 0 || d.y() == 0) << i;
    }
    c.setTool(QStringLiteral("polyline"));
    drag(c, {0, 1000}, {{100, 1100}});
    EXPECT_EQ(newest<PolylineElement>(c)->fields().arrowStyle.end, LineArrowType::none);

    // A release without a press makes nothing.
    c.setTool(QStringLiteral("line"));
    const qsizetype count = c.elements().size();
    c.dispatchCanvasEvent(upAt({5, 5}));
    c.dispatchCanvasEvent(moveTo({50, 5}));
    EXPECT_EQ(c.elements().size(), count);
}

TEST(DrawingTools, BoxesNormaliseTakeTheBrushFillAndPreviewFaintly) {
    CanvasController c;
    c.setTool(QStringLiteral("rect"));
    // Drawn from the lower right to the upper left, so left and right, and top and bottom, have to
    // be swapped to keep the rectangle's edges in order.
    drag(c, {10, 10}, {{0, 0}});
    auto plain = newest<RectElement>(c);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->rect(), (Rect{0, 0, 10, 10}));
    EXPECT_FALSE(plain->fillStyle());
    EXPECT_EQ(plain->borderRadius(), 0);
    EXPECT_EQ(plain->label().labelStyle.fontSize, 16);
    EXPECT_EQ(plain->label().labelAlign, TextAlign::center);
    EXPECT_EQ(c.currentTool()->id(), u"select");

    c.updateBrushSettings(BrushSettings{0xFF000000u, 2.0, 0.5, 0xFF00AA00u});
    // The brush opacity is 0.5. The rectangle and the ellipse preview at 0.72 regardless of it,
    // while the shape multiplies the two: 0.72 times 0.5 is 0.36.
    const struct {
        const char *tool;
        const char *previewId;
        double previewOpacity;
    } kinds[] = {
        {"rect", "__preview_rect__", 0.72},
        {"ellipse", "__preview_ellipse__", 0.72},
        {"shape:rhombus", "__preview_rhombus_shape__", 0.36},
    };
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.tool);
        c.setTool(QString::fromLatin1(k.tool));
        c.dispatchCanvasEvent(downAt({100, 100}));
        c.dispatchCanvasEvent(moveTo({150, 130}));
        // Holding the pointer keeps this preview alive after the release, so its stroke can be
        // compared once the kind of the finished element is known.
        const ElementPtr preview = c.state().previewElement;
        ASSERT_TRUE(preview);
        EXPECT_EQ(preview->id(), QString::fromLatin1(k.previewId));
        // A release within 1.0 of the press makes nothing.
        c.dispatchCanvasEvent(upAt({100.5, 100.5}));
        const qsizetype before = c.elements().size();
        // The tool is not set again: a release that makes nothing leaves it active, whereas a
        // finished shape switches to select.
        drag(c, {100, 100}, {{150, 130}});
        ASSERT_EQ(c.elements().size(), before + 1);
        const ElementPtr made = c.elements().last();
        std::optional<PaintStyle> fill;
        double previewStroke = 0;
        if (auto r = elementCast<RectElement>(made)) {
            fill = r->fillStyle();
            previewStroke = elementCast<RectElement>(preview)->strokeStyle().opacity;
        } else if (auto e = elementCast<EllipseElement>(made)) {
            fill = e->fillStyle();
            previewStroke = elementCast<EllipseElement>(preview)->strokeStyle().opacity;
        } else if (auto s = elementCast<DrawioShapeElement>(made)) {
            fill = s->fillStyle();
            previewStroke = elementCast<DrawioShapeElement>(preview)->strokeStyle().opacity;
            EXPECT_EQ(s->shapeKey(), u"rhombus");
        }
        EXPECT_DOUBLE_EQ(previewStroke, k.previewOpacity);
        ASSERT_TRUE(fill);
        EXPECT_EQ(fill->color, 0xFF00AA00u);
        EXPECT_EQ(fill->opacity, 0.5);
    }
}

TEST(DrawingTools, TheTextToolPlacesAnOpenText) {
    CanvasController c;
    c.updateBrushSettings(BrushSettings{0xFFAA0000u, 2.0, 1.0, std::nullopt});
    c.setTool(QStringLiteral("text"));
    c.dispatchCanvasEvent(downAt({40, 60}));
    ASSERT_EQ(c.elements().size(), 1);
    auto text = newest<TextElement>(c);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), u"Text");
    EXPECT_EQ(text->position(), QPointF(40, 60));
    EXPECT_EQ(text->fields().style.fontSize, 16);
    EXPECT_EQ(text->fields().style.color, 0xFFAA0000u);
    ASSERT_TRUE(text->fields().maxWidth);
    EXPECT_EQ(*text->fields().maxWidth, 240);
    ASSERT_TRUE(c.editingTextElementId());
    EXPECT_EQ(*c.editingTextElementId(), text->id());
    EXPECT_FALSE(c.state().previewElement);
    // Moves and releases do nothing; the next press elsewhere makes a second text.
    c.dispatchCanvasEvent(moveTo({400, 400}));
    c.dispatchCanvasEvent(upAt({400, 400}));
    EXPECT_EQ(c.elements().size(), 1);
    // Ends the editing first, so that the second press meets a canvas without an open text; the
    // first text stays, as the count of 2 shows.
    c.endTextEditing(false);
    c.setTool(QStringLiteral("text"));
    c.dispatchCanvasEvent(downAt({400, 400}));
    EXPECT_EQ(c.elements().size(), 2);
}

TEST(DrawingTools, AnEraserGestureIsOneUndoStep) {
    CanvasController c;
    // The element keep lies between a and b in the list, so undo has to restore each place and not
    // just append the three.
    c.replaceElements({rectElement("a", {0, 0, 10, 10}), rectElement("keep", {500, 500, 510, 510}),
                       rectElement("b", {30, 0, 40, 10}), rectElement("c", {60, 0, 70, 10})});
    c.setTool(QStringLiteral("eraser"));
    c.select(QStringLiteral("b"));

    // Over empty canvas: nothing recorded.
    drag(c, {300, 300}, {{310, 300}});
    EXPECT_FALSE(c.canUndo());

    c.dispatchCanvasEvent(downAt({5, 5}));
    EXPECT_EQ(idsOf(c.elements()), QStringList({"keep", "b", "c"})) << "removed at once";
    // Still where a was, which is gone from the list, so this move erases nothing and the total
    // stays at three.
    c.dispatchCanvasEvent(moveTo({6, 5}));
    c.dispatchCanvasEvent(moveTo({35, 5}));
    c.dispatchCanvasEvent(moveTo({65, 5}));
    EXPECT_FALSE(c.canUndo()) << "nothing recorded before the release";
    // The element b was selected before it was erased, so erasing has to take its id out of the
    // selection too.
    EXPECT_TRUE(c.state().selectedIds.isEmpty());
    c.dispatchCanvasEvent(upAt({65, 5}));
    EXPECT_EQ(idsOf(c.elements()), QStringList{"keep"});
    EXPECT_EQ(undoDescriptions(c), QStringList{"Erase 3 elements"});
    c.undo();
    EXPECT_EQ(idsOf(c.elements()), QStringList({"a", "keep", "b", "c"}));
    c.redo();
    EXPECT_EQ(idsOf(c.elements()), QStringList{"keep"});

    // Switching tools in the middle of a drag records what was erased so far, first.
    c.undo();
    c.setTool(QStringLiteral("eraser"));
    c.dispatchCanvasEvent(downAt({35, 5}));
    // The tool change ends the gesture in place of a release, so b, already off the canvas, still
    // gets its undo step.
    c.setTool(QStringLiteral("pen"));
    EXPECT_EQ(undoDescriptions(c).last(), u"Erase element");
    c.undo();
    EXPECT_EQ(idsOf(c.elements()), QStringList({"a", "keep", "b", "c"}));
}

} // namespace
} // namespace zorv::draw
