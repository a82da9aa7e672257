// In-place text and label edits through the canvas controller, and connectors that follow
// the shapes they are bound to.
#include "canvas_fixtures.h"

#include "zorv_draw/elements/connector_elements.h"

#include <gtest/gtest.h>

namespace zorv::draw {
namespace {

using namespace test;

// Drives text and label edits through the controller and checks the elements, the undo
// descriptions and the notifications they leave. An edit runs from begin through updates to an end
// or a cancel: updates change the element at once, while the undo step is recorded at the end. The
// controller puts a new object in place for each change, so tests fetch elements by id again
// afterwards, and an unchanged pointer shows that an element was left alone. The connector tests
// move a shape with updateElement() and read the ends of the lines bound to it.
std::shared_ptr<const TextElement> canvasTextOf(CanvasController &c, const char *id) {
    return elementCast<TextElement>(c.elementById(QString::fromLatin1(id)));
}

TEST(CanvasTextEditing, AnAutoSizedBoxFollowsTheTextAndOneStepRestoresIt) {
    CanvasController c;
    c.addElement(textElement("t", {10, 10}, QStringLiteral("短")));
    // Replacing the content also empties the undo history. The step of addElement() is gone after
    // this, which the later canUndo() check relies on.
    c.replaceElements({canvasTextOf(c, "t")->fitToRenderedText()});
    // Keeps the object from before the edit; later changes go into new objects, so its text and
    // size stay as they are for comparison.
    const auto before = canvasTextOf(c, "t");
    ASSERT_TRUE(before->hasContentSizedBox());

    c.beginTextEditing(QStringLiteral("t"));
    EXPECT_EQ(c.state().selectedIds, QSet<QString>{"t"});
    c.updateEditingText(QStringLiteral("短 text 更长的一行 🙂"));
    const auto typed = canvasTextOf(c, "t");
    EXPECT_TRUE(typed->hasContentSizedBox()) << "the box follows while typing";
    EXPECT_GT(typed->localBounds().width(), before->localBounds().width());
    EXPECT_FALSE(c.canUndo()) << "typing records nothing yet";
    // The whole edit becomes one step, from the text at its beginning to the text now, however
    // many updates came between.
    c.endTextEditing();
    EXPECT_FALSE(c.editingTextElementId());
    EXPECT_EQ(undoDescriptions(c), QStringList{"Edit text"});
    c.undo();
    // The full JSON is compared, so a box size left over from the typing would show as well.
    EXPECT_EQ(canvasTextOf(c, "t")->toJson().dump(), before->toJson().dump()) << "text and box size restored";
}

TEST(CanvasTextEditing, AManualResizeStopsFitting) {
    CanvasController c;
    c.replaceElements({textElement("t", {0, 0}, QStringLiteral("abc"))->fitToRenderedText()});
    c.beginTextEditing(QStringLiteral("t"));
    // Copied from the element being edited, so it carries the same id, which the bounds update
    // requires.
    const auto wide = canvasTextOf(c, "t")->copyWith({.maxWidth = Nullable<double>(300.0), .boxSize = Nullable<QSizeF>(QSizeF(300, 120))});
    c.updateEditingTextBounds(wide);
    // Before the resize this longer text would have changed the box. Now it stays at 300 by 120,
    // both while typing and after the end.
    c.updateEditingText(QStringLiteral("abcdef"));
    EXPECT_EQ(canvasTextOf(c, "t")->boxSize(), std::optional<QSizeF>(QSizeF(300, 120)));
    c.endTextEditing();
    EXPECT_EQ(canvasTextOf(c, "t")->boxSize(), std::optional<QSizeF>(QSizeF(300, 120)));
    // Another text element's bounds are not taken.
    c.beginTextEditing(QStringLiteral("t"));
    c.updateEditingTextBounds(textElement("other", {0, 0}, QStringLiteral("x"), QSizeF(50, 50)));
    EXPECT_EQ(canvasTextOf(c, "t")->boxSize(), std::optional<QSizeF>(QSizeF(300, 120)));
}

TEST(CanvasTextEditing, EndingRemovesAnEmptyTextOnlyWhenAsked) {
    const struct {
        const char *text;
        bool removeIfEmpty;
        bool kept;
        QStringList steps;
    } cases[] = {
        {"   ", true, false, {"Add text", "Remove text"}},
        {"   ", false, true, {"Add text", "Edit text"}},
        {"x", true, true, {"Add text", "Edit text"}},
        {"orig", true, true, {"Add text"}}, // unchanged: nothing recorded
    };
    // Blanks count as empty. With removal asked for, the element goes in a single "Remove text"
    // step and no "Edit text" comes before it; without it, the blanks are stored as an ordinary
    // edit.
    for (const auto &k : cases) {
        SCOPED_TRACE(k.text);
        CanvasController c;
        c.addElement(textElement("t", {0, 0}, QStringLiteral("orig"), QSizeF(200, 40)));
        c.beginTextEditing(QStringLiteral("t"));
        // Created after the edit has begun, so it counts what the ending sends and nothing
        // earlier.
        Notifications n(c);
        // The text passed here is the final one, so no update is needed before ending.
        c.endTextEditing(k.removeIfEmpty, QString::fromUtf8(k.text));
        EXPECT_EQ(bool(c.elementById(QStringLiteral("t"))), k.kept);
        EXPECT_EQ(undoDescriptions(c), k.steps);
        EXPECT_GE(n.count, 1) << "ending always notifies";
    }
}

TEST(CanvasTextEditing, ALabelEditEndsATextEditAndRecordsOnlyAChange) {
    CanvasController c;
    c.replaceElements({textElement("empty", {0, 0}, QString(), QSizeF(100, 30)), rectElement("r", {0, 0, 100, 50})});
    c.beginTextEditing(QStringLiteral("empty"));
    // One edit is open at a time: beginning this one ends the text edit with its default, which
    // removes an empty text.
    c.beginShapeLabelEditing(QStringLiteral("r"));
    EXPECT_FALSE(c.editingTextElementId());
    EXPECT_FALSE(c.elementById(QStringLiteral("empty"))) << "the empty text went with its edit";
    EXPECT_EQ(c.editingShapeLabelElementId(), std::optional<QString>(QStringLiteral("r")));
    EXPECT_EQ(c.state().selectedIds, QSet<QString>{"r"});

    {
        // The scope ends the counting before the checks that follow. The label is already on the
        // element although nobody was told.
        Notifications n(c);
        c.updateEditingShapeLabel(QStringLiteral("标签 A"));
        EXPECT_EQ(n.count, 0) << "typing a label tells nobody";
    }
    EXPECT_EQ(c.elementById(QStringLiteral("r"))->as<RectElement>()->label().label, std::optional<QString>(QStringLiteral("标签 A")));
    // Typing and committing treat empty text differently: a blank update takes the label away,
    // while the commit below stores an empty string, and the optional then has a value.
    c.updateEditingShapeLabel(QStringLiteral(" "));
    EXPECT_FALSE(c.elementById(QStringLiteral("r"))->as<RectElement>()->label().label) << "blank while typing: no label";
    // The commit keeps exactly the text given, an empty one included.
    c.endShapeLabelEditing(QString());
    EXPECT_EQ(c.elementById(QStringLiteral("r"))->as<RectElement>()->label().label, std::optional<QString>(QString()));
    EXPECT_EQ(undoDescriptions(c).last(), u"Edit shape label");

    const qsizetype steps = c.history().undoList().size();
    c.beginShapeLabelEditing(QStringLiteral("r"));
    // Ending without a text keeps what the element has, here the empty label from before, so there
    // is nothing to record.
    c.endShapeLabelEditing();
    EXPECT_EQ(c.history().undoList().size(), steps) << "no change, no step";
    // An unknown id opens no edit, and the cancel after it has to cope with none being open.
    c.beginShapeLabelEditing(QStringLiteral("nothing"));
    EXPECT_FALSE(c.editingShapeLabelElementId());
    c.cancelShapeLabelEditing();
}

TEST(CanvasTextEditing, BoundEndsFollowAMovedShapeOnAnOpenLayer) {
    const struct {
        const char *name;
        bool visible;
        bool locked;
        bool follows;
    } cases[] = {{"open", true, false, true}, {"locked", true, true, false}, {"hidden", false, false, false}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        CanvasController c;
        addLayer(c, QStringLiteral("L"), k.visible, k.locked);
        // The shape sits on the layer whose state changes from case to case, so that state decides
        // whether the line follows.
        const ElementPtr shape = rectElement("s", {0, 0, 100, 100}, common("L"));
        // The line runs from the middle of the shape's right side to the middle of its left side.
        // The other line does not start on the left side of the element it is bound to, so
        // recomputing its ends by mistake would move it.
        c.replaceElements({shape, boundLine("line", {100, 50}, {0, 50}, SnapBinding{"s", "right"}, SnapBinding{"s", "left"}),
                           boundLine("other", {500, 0}, {600, 0}, SnapBinding{"x", "left"}, std::nullopt),
                           rectElement("x", {400, 0, 450, 50})});
        const ElementPtr other = c.elementById(QStringLiteral("other"));
        c.updateElement(QStringLiteral("s"), shape->translate({200, 10}));
        const auto line = elementCast<LineElement>(c.elementById(QStringLiteral("line")));
        if (k.follows) {
            // Moved by (200, 10) the shape covers (200, 10) to (300, 110), so its right middle is
            // (300, 60) and its left middle (200, 60).
            EXPECT_EQ(line->start(), QPointF(300, 60));
            EXPECT_EQ(line->end(), QPointF(200, 60));
        } else {
            EXPECT_EQ(line->start(), QPointF(100, 50));
            EXPECT_TRUE(line->startBinding()) << "the binding stays";
        }
        // Compares pointers, not values: even an equal copy would fail.
        EXPECT_EQ(c.elementById(QStringLiteral("other")), other) << "bound to another element: the same object";
        // The one update step also restores the line.
        c.undo();
        EXPECT_EQ(elementCast<LineElement>(c.elementById(QStringLiteral("line")))->start(), QPointF(100, 50));
    }
}

TEST(CanvasTextEditing, ABoundPolylineIsRoutedAgainAndNothingMovedKeepsTheList) {
    CanvasController c;
    const ElementPtr a = rectElement("a", {0, 0, 100, 100});
    PolylineElement::Fields f;
    f.points = {{100, 50}, {300, 50}};
    f.startBinding = SnapBinding{"a", "right"};
    f.endBinding = SnapBinding{"b", "left"};
    PolylineElement::Fields empty = f;
    // Bound at both ends but without points, so rerouting has no end to move and must leave it
    // empty.
    empty.points = {};
    c.replaceElements({a, rectElement("b", {300, 0, 400, 100}), PolylineElement::create(QStringLiteral("p"), f),
                       PolylineElement::create(QStringLiteral("none"), empty), rectElement("free", {600, 0, 650, 50})});
    // The right middle of the moved shape goes from (100, 50) to (100, 250) while the other end
    // stays at (300, 50). A straight line would now be slanted, so the new route needs bends.
    c.updateElement(QStringLiteral("a"), a->translate({0, 200}));
    const auto p = elementCast<PolylineElement>(c.elementById(QStringLiteral("p")));
    // Stops the test here if the route is too short, because first() and last() need points to
    // read.
    ASSERT_GE(p->points().size(), 2);
    EXPECT_EQ(p->points().first(), QPointF(100, 250));
    EXPECT_EQ(p->points().last(), QPointF(300, 50));
    for (qsizetype i = 1; i < p->points().size(); ++i) {
        const QPointF d = p->points()[i] - p->points()[i - 1];
        EXPECT_TRUE(d.x() == 0 || d.y() == 0) << "orthogonal segment " << i;
    }
    EXPECT_TRUE(elementCast<PolylineElement>(c.elementById(QStringLiteral("none")))->points().isEmpty());

    // An update that moves no bound end hands the new list on as it is.
    const QList<ElementPtr> before = c.elements();
    // Nothing is bound to either of these two, so moving them must not rebuild "p".
    c.updateElement(QStringLiteral("free"), c.elementById(QStringLiteral("free"))->translate({1, 1}));
    c.updateElement(QStringLiteral("none"), c.elementById(QStringLiteral("none"))->translate({1, 1}));
    EXPECT_EQ(c.elementById(QStringLiteral("p")), before[2]);
}

TEST(CanvasTextEditing, EditsAreQuietNoOpsWhenTheirElementIsGone) {
    CanvasController c;
    c.addElement(textElement("t", {0, 0}, QStringLiteral("x"), QSizeF(80, 30)));
    c.beginTextEditing(QStringLiteral("t"));
    c.undo(); // undo does not end the edit
    EXPECT_TRUE(c.editingTextElementId());
    // The edit is still open but its element is gone: the update has nothing to change, and the
    // end closes the edit without a step.
    c.updateEditingText(QStringLiteral("y"));
    c.endTextEditing();
    EXPECT_FALSE(c.elementById(QStringLiteral("t")));
    EXPECT_FALSE(c.canUndo());

    // The step undone above can still be redone, so the edit on the missing element did not
    // discard it.
    c.redo();
    c.beginTextEditing(QStringLiteral("t"));
    c.updateEditingText(QStringLiteral("kept without a step"));
    // Cancelling closes the edit without recording a step, but it does not bring the old text
    // back.
    c.cancelTextEditing();
    EXPECT_EQ(canvasTextOf(c, "t")->text(), u"kept without a step");
    EXPECT_EQ(undoDescriptions(c), QStringList{"Add text"});
    c.beginTextEditing(QStringLiteral("t"));
    // Handing back the very same list is enough; the elements need not differ for the edit to be
    // dropped.
    c.replaceElements(c.elements());
    EXPECT_FALSE(c.editingTextElementId()) << "replacing the content drops the edit";
}

} // namespace
} // namespace zorv::draw
