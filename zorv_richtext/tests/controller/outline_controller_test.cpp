/*
 * Checks how headings become sections that can be collapsed, and what collapsing does to the
 * visible rows, the caret and the listeners. The outline controller reads the probe's document and
 * gives each titled heading an item with a level, a title and the range of its body. Toggling a
 * heading hides that range, and the projection then maps the remaining rows to block indexes.
 * Edits and caret moves go through the editor's controller and reach the outline without a call to
 * it. Most tests share one six-block document, so its indexes recur throughout.
 */
#include "zorv_richtext/controller/zorv_outline_controller.h"

#include "zorv_richtext/controller/editor_focus_node.h"

#include "controller/satellite_fixtures.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

// H1 A, P, H2 B, P, H1 C, P at indexes 0 to 5.
std::vector<BlockPtr> outlineSections() {
    // "B" ranks below "A" and so lies inside its body, which allows nested collapsing; "C" has the
    // rank of "A" and ends both sections.
    return {heading("A", "Alpha", 1), para("p1", "one"),   heading("B", "Beta", 2),
            para("p3", "three"),      heading("C", "Gamma", 1), para("p5", "five")};
}

std::vector<int> projectionRows(const OutlineBlockProjection &projection) { return projection.blockIndexes().toVector(); }

// Counts the focus requests and reports focus from the first one on.
struct OutlineFocusProbe : EditorFocusNode {
    int requests = 0;
    bool hasFocus() const override { return requests > 0; }
    void requestFocus() override { ++requests; }
};

} // namespace

TEST(OutlineController, BodiesEndAtTheNextHeadingOfTheSameOrAHigherRank) {
    ControllerProbe p(outlineSections());
    ZorvOutlineController outline(p.controller);
    ASSERT_EQ(outline.items().size(), 3u);
    // Ranges include the start and exclude the end: 1..4 covers blocks 1, 2 and 3. The nested
    // heading "B" belongs to the body, while "C" at 4 ends it.
    const OutlineCollapseRange a = outline.itemForBlockId("A")->collapseRange;
    EXPECT_EQ(a.start, 1);
    EXPECT_EQ(a.end, 4);
    EXPECT_EQ(a.blockIds, QStringList({"p1", "B", "p3"}));
    EXPECT_EQ(outline.itemForBlockId("B")->collapseRange.start, 3);
    EXPECT_EQ(outline.itemForBlockId("B")->collapseRange.end, 4);
    EXPECT_EQ(outline.itemForBlockId("C")->collapseRange.start, 5);
    // No heading follows "C", so its body runs to the end of the document, and the end equals the
    // block count 6.
    EXPECT_EQ(outline.itemForBlockId("C")->collapseRange.end, 6);

    // Unlike the collapse range, this one includes the heading itself and so starts at 0.
    const std::optional<OutlineHeadingRange> range = outline.headingRangeForBlockIndex(0);
    ASSERT_TRUE(range);
    EXPECT_EQ(range->start, 0);
    EXPECT_EQ(range->end, 4);
    EXPECT_EQ(range->blockIds, QStringList({"A", "p1", "B", "p3"}));
    // Block 1 is a paragraph and 99 lies past the end; both give an empty result.
    EXPECT_FALSE(outline.headingRangeForBlockIndex(1));
    EXPECT_FALSE(outline.headingRangeForBlockIndex(99));
    EXPECT_EQ(outline.collapseStateForBlockId("A")->coveredBlockCount(), 3);
}

TEST(OutlineController, NormalisesLevelsTitlesAndAnchors) {
    BlockAttributes anchored;
    anchored.anchor = QStringLiteral("  intro ");
    ControllerProbe p({heading("none", "No level", std::nullopt, anchored), heading("zero", "Zero", 0),
                       heading("nine", "  Nine \t\n  deep ", 9), heading("blank", "   ", 1), para("p", "body"),
                       heading("same", "Same", 1), heading("next", "Next", 1)});
    ZorvOutlineController outline(p.controller);
    // A missing level and level 0 both become 1, and 9 becomes 6. Anchors lose the blanks around
    // them.
    EXPECT_EQ(outline.itemForBlockId("none")->level, 1);
    EXPECT_EQ(outline.itemForBlockId("none")->anchor, QStringLiteral("intro"));
    EXPECT_EQ(outline.itemForBlockId("zero")->level, 1);
    EXPECT_EQ(outline.itemForBlockId("nine")->level, 6);
    // Blanks, tabs and line breaks inside a title shrink to one blank, besides the trimming at
    // both ends.
    EXPECT_EQ(outline.itemForBlockId("nine")->title, QStringLiteral("Nine deep"));
    // A heading of only spaces is no item, yet ends the body before it.
    EXPECT_EQ(outline.itemForBlockId("blank"), nullptr);
    EXPECT_FALSE(outline.canCollapseByBlockId("blank"));
    // The blank heading of level 1 follows directly, so the body is empty. If it were skipped, the
    // body would run on over "blank" and "p" up to "same".
    EXPECT_FALSE(outline.itemForBlockId("nine")->collapseRange.isNotEmpty());
    // A heading followed by one of the same rank has an empty body.
    EXPECT_FALSE(outline.canCollapseByBlockId("same"));
    // A toggle that cannot collapse anything reports false, for an empty body as for an unknown
    // id.
    EXPECT_FALSE(outline.toggleBodyHeadingByBlockId("same"));
    EXPECT_FALSE(outline.toggleBodyHeadingByBlockId("missing"));
}

TEST(OutlineController, CollapsedSectionsHideTheirBodiesFromTheProjection) {
    ControllerProbe p(outlineSections());
    ZorvOutlineController outline(p.controller);
    ASSERT_TRUE(outline.toggleBodyHeadingByBlockId("A"));
    // Held by reference, because the last check compares addresses.
    const OutlineBlockProjection &projection = outline.visibleBlockProjection();
    // The body of "A" is 1..4, so blocks 1 to 3 drop out, the nested heading "B" among them.
    EXPECT_EQ(projectionRows(projection), std::vector<int>({0, 4, 5}));
    EXPECT_EQ(projection.blockIds().toList(), std::vector<QString>({"A", "C", "p5"}));
    EXPECT_FALSE(projection.blockIds().contains("p1"));
    // The result is a row, not a block index. Hidden block 2 falls back to row 0, its heading;
    // block 4 is found in row 1; 9 and -3 are held to the last and the first row.
    EXPECT_EQ(projection.nearestVisibleIndexForBlockIndex(2), 0);
    EXPECT_EQ(projection.nearestVisibleIndexForBlockIndex(4), 1);
    EXPECT_EQ(projection.nearestVisibleIndexForBlockIndex(9), 2);
    EXPECT_EQ(projection.nearestVisibleIndexForBlockIndex(-3), 0);
    EXPECT_EQ(&outline.visibleBlockProjection(), &projection) << "cached for the same block list";
}

TEST(OutlineController, AProjectionWithoutHiddenBlocksIsAReadOnlyView) {
    ControllerProbe p(outlineSections());
    ZorvOutlineController outline(p.controller);
    const OutlineBlockProjection projection = outline.visibleBlockProjection();
    // With nothing hidden, each row shows the block of the same index, so row 5 is block 5 and row
    // 6 does not exist.
    EXPECT_EQ(projection.rowCount(), 6);
    EXPECT_EQ(projection.blockIndexes().at(5), 5);
    EXPECT_THROW(projection.blockIndexes().at(6), std::out_of_range);
    EXPECT_TRUE(projection.blockIds().contains("p3"));
    EXPECT_FALSE(projection.blockIds().contains("zzz"));

    OutlineBlockIndexList indexes = projection.blockIndexes();
    OutlineBlockIdSet ids = projection.blockIds();
    // Gives "no error" when nothing is thrown, so a change that goes through shows up as a text
    // mismatch. An exception of another type is not caught here and fails the test.
    auto message = [](auto &&mutate) {
        try {
            mutate();
        } catch (const UnsupportedOperationError &error) {
            return std::string(error.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(message([&] { indexes.set(0, 3); }), "Identity index list is immutable.");
    EXPECT_EQ(message([&] { indexes.setLength(2); }), "Identity index list is immutable.");
    EXPECT_EQ(message([&] { ids.add("x"); }), "Block id set is immutable.");
    EXPECT_EQ(message([&] { ids.remove("A"); }), "Block id set is immutable.");
    // An empty document has no row to fall back to, so the result is empty and not row 0.
    EXPECT_EQ(OutlineBlockProjection::all(RichTextDocument::create()).nearestVisibleIndexForBlockIndex(0),
              std::nullopt);
}

TEST(OutlineController, CollapsingMovesACoveredCaretToTheHeading) {
    ControllerProbe p(outlineSections());
    ZorvOutlineController outline(p.controller);
    NotificationCounter counter(outline);

    // Puts the caret into block 3, inside the body that is about to be hidden.
    p.select(DocumentPosition::text("p3", 3, 2));
    ASSERT_TRUE(outline.toggleBodyHeadingByBlockId("A"));
    EXPECT_EQ(p.controller.selection(), caretAt("A", 0, 0));
    EXPECT_EQ(outline.changeReason(), OutlineCollapseChangeReason::bodyToggle);
    EXPECT_TRUE(outline.selectionMoved());
    // A caret that enters a hidden block opens its section. The heading stays visible, so moving
    // the caret there must not trigger that.
    EXPECT_TRUE(outline.collapsedIds().contains("A")) << "the caret move did not reopen it";
    // The toggle and the caret move it causes are announced together, once.
    EXPECT_EQ(counter.count, 1);

    ASSERT_TRUE(outline.toggleBodyHeadingByBlockId("A")); // expand
    p.select(DocumentPosition::text("p5", 5, 1));
    ASSERT_TRUE(outline.toggleBodyHeadingByBlockId("A"));
    EXPECT_EQ(p.controller.selection(), caretAt("p5", 5, 1));
    // "p5" belongs to "C", so the caret stays, and the flag left by the first collapse is cleared.
    EXPECT_FALSE(outline.selectionMoved());
}

TEST(OutlineController, RevealingOpensEveryCollapsedSectionAround) {
    ControllerProbe p(outlineSections());
    ZorvOutlineController outline(p.controller);
    auto focus = std::make_shared<OutlineFocusProbe>();
    p.controller.setFocusNode(focus);
    // "B" is collapsed before "A", since it lies in the body of "A". Block "p3" is now hidden
    // twice.
    ASSERT_TRUE(outline.toggleBodyHeadingByBlockId("B"));
    ASSERT_TRUE(outline.toggleBodyHeadingByBlockId("A"));

    // Opening only one of the two sections would leave "p3" hidden.
    EXPECT_TRUE(outline.expandToRevealBlockId("p3"));
    EXPECT_TRUE(outline.collapsedIds().isEmpty());
    EXPECT_EQ(outline.changeReason(), OutlineCollapseChangeReason::reveal);
    // With nothing left to open, the call reports false.
    EXPECT_FALSE(outline.expandToRevealBlockId("p3"));

    ASSERT_TRUE(outline.toggleBodyHeadingByBlockId("A"));
    // "B" is hidden under "A", so selecting it opens "A", sets the caret at its start and asks for
    // focus.
    EXPECT_TRUE(outline.selectByBlockId("B"));
    EXPECT_FALSE(outline.collapsedIds().contains("A"));
    EXPECT_EQ(p.controller.selection(), caretAt("B", 2, 0));
    // Exactly one request: revealing a block did not ask for focus, selecting a heading did.
    EXPECT_EQ(focus->requests, 1);
    // "p1" exists but is no heading, so it cannot be selected through the outline.
    EXPECT_FALSE(outline.selectByBlockId("p1"));
    EXPECT_FALSE(outline.selectByBlockId("missing"));
}

TEST(OutlineController, ASelectionMovedIntoAHiddenBlockRevealsIt) {
    ControllerProbe p(outlineSections());
    ZorvOutlineController outline(p.controller);
    // The edit leaves an undo step whose caret lies in "p1".
    p.select(DocumentPosition::text("p1", 1, 0));
    p.controller.insertText(QStringLiteral("x"));
    // The caret must leave the body before the collapse, which would otherwise move it to the
    // heading itself.
    p.select(DocumentPosition::text("C", 4, 0));
    ASSERT_TRUE(outline.toggleBodyHeadingByBlockId("A"));
    p.controller.undo(); // the caret returns into p1
    EXPECT_FALSE(outline.collapsedIds().contains("A"));
    // The reason differs from reveal, which stands for an explicit request to show a block.
    EXPECT_EQ(outline.changeReason(), OutlineCollapseChangeReason::revealSelection);
}

TEST(OutlineController, NotifiesOnlyWhenTheOutlineChanges) {
    ControllerProbe p(outlineSections());
    ZorvOutlineController outline(p.controller);
    NotificationCounter counter(outline);

    p.select(DocumentPosition::text("p1", 1, 3));
    p.controller.insertText(QStringLiteral("x"));
    // Typing in a paragraph alters no title, level or range, so the listeners are left alone.
    EXPECT_EQ(counter.count, 0) << "typing in a paragraph";

    // Offset 5 is the end of "Alpha", so the typed sign becomes part of the title.
    p.select(DocumentPosition::text("A", 0, 5));
    p.controller.insertText(QStringLiteral("!"));
    EXPECT_EQ(counter.count, 1);
    EXPECT_EQ(outline.changeReason(), OutlineCollapseChangeReason::document);
    EXPECT_EQ(outline.itemForBlockId("A")->title, QStringLiteral("Alpha!"));
}

TEST(OutlineController, DeletingABodyUncollapsesItsHeading) {
    ControllerProbe p({heading("A", "Alpha", 1), para("p1", "one"), heading("C", "Gamma", 1)});
    ZorvOutlineController outline(p.controller);
    ASSERT_TRUE(outline.toggleBodyHeadingByBlockId("A"));
    // Takes out "p1", the whole body of "A". "C" now follows directly, and a heading with an empty
    // body cannot stay collapsed.
    p.controller.execute(std::make_shared<SpliceBlocksCommand>(1, 1, std::vector<BlockPtr>{}));
    EXPECT_TRUE(outline.collapsedIds().isEmpty());
    EXPECT_FALSE(outline.itemForBlockId("A")->collapsed);
}
