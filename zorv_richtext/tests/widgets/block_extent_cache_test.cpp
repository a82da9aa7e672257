// The extent cache: estimates before and after measurements, the spacing rule, content width
// changes, stale tokens, image signatures, anchors and incremental synchronisation.
#include "richtext_fixtures.h"
#include "widgets/block_extent_cache.h"
#include "widgets/default_block_renderers.h"

#include <gtest/gtest.h>

using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

// Wraps a persistent list, the kind whose edits can be followed from one version to the next.
BlockListRef extentList(std::vector<BlockPtr> blocks) { return BlockListRef(PersistentBlockList::from(blocks)); }

// Indent and list type stay unset unless given, so the default attributes are tested and not an
// explicit zero.
std::shared_ptr<const TextBlockNode> extentBlock(const QString &id, BlockType type, std::optional<int> indent = {},
                                                 std::optional<QString> listType = {}) {
    BlockAttributes a;
    a.indent = indent;
    a.listType = listType;
    return TextBlockNode::create(id, type, runs({"x"}), a);
}

// An absent type is a case of its own here: such an item still gets a bullet in the marker tests.
std::shared_ptr<const TextBlockNode> markerItem(const QString &id, std::optional<QString> type, int indent = 0) {
    BlockAttributes a;
    a.listType = type;
    a.indent = indent;
    return TextBlockNode::create(id, BlockType::listItem, runs({"x"}), a);
}

} // namespace

TEST(BlockExtentCache, EstimatesFortyEightUntilTheFirstMeasurement) {
    BlockExtentCache cache;
    const BlockListRef blocks = extentList(paragraphs(3));
    cache.retainBlocks(blocks);
    const BlockLayoutIndex &index = cache.layoutFor(blocks);
    // Row 1 starts below the estimated height of row 0 and the gap between them: 48 + 8.8 = 56.8.
    EXPECT_DOUBLE_EQ(index.topFor(1), 48 + 8.8);
    // Three rows have two gaps, as no spacing follows the last one: 144 + 17.6 = 161.6.
    EXPECT_DOUBLE_EQ(index.totalExtent(), 3 * 48 + 2 * 8.8);
    const auto result = cache.record("b0", cache.tokenFor("b0"), 30);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->index, 0);
    EXPECT_EQ(result->previousTop, 0.0);
    // The change is given against the height counted so far, here the estimate, so a view can
    // shift its scroll position by -18.
    EXPECT_DOUBLE_EQ(result->extentDelta, 30 - 48);
    // Every unmeasured block now counts as the average, 30.
    EXPECT_DOUBLE_EQ(cache.layoutFor(blocks).totalExtent(), 3 * 30 + 2 * 8.8);
    EXPECT_DOUBLE_EQ(cache.offsetFor(blocks, 2), 2 * 30 + 2 * 8.8);
    EXPECT_DOUBLE_EQ(cache.offsetFor(blocks, 0), 0);
    // An index past the end is clamped to the last row.
    EXPECT_DOUBLE_EQ(cache.offsetFor(blocks, 99), cache.offsetFor(blocks, 2));
    // A measurement that moves by at most 0.5 is dropped.
    EXPECT_FALSE(cache.record("b0", cache.tokenFor("b0"), 30.4));
    // Zero is far more than 0.5 away from 30, so it is refused for its value and not for being too
    // small a change. Infinity is refused as well, since it would spoil the average and each
    // offset below.
    EXPECT_FALSE(cache.record("b0", cache.tokenFor("b0"), 0));
    EXPECT_FALSE(cache.record("b0", cache.tokenFor("b0"), std::numeric_limits<double>::infinity()));
}

TEST(BlockExtentCache, SpacingBetweenRows) {
    const auto heading = extentBlock("h", BlockType::heading);
    const auto paragraph = extentBlock("p", BlockType::paragraph);
    const auto item = extentBlock("i", BlockType::listItem);
    const auto nested = extentBlock("n", BlockType::listItem, 1);
    const auto quote = extentBlock("q", BlockType::quote);
    BlockAttributes quoted;
    quoted.quoted = true;
    const auto quotedParagraph = TextBlockNode::create("qp", BlockType::paragraph, runs({"x"}), quoted);
    // The lower block decides: a paragraph under a heading has the ordinary gap, while a heading
    // gets 9.6 above it whatever kind comes before.
    EXPECT_DOUBLE_EQ(spacingBetweenBlocks(*heading, *paragraph), 8.8);
    EXPECT_DOUBLE_EQ(spacingBetweenBlocks(*paragraph, *heading), 9.6);
    EXPECT_DOUBLE_EQ(spacingBetweenBlocks(*heading, *heading), 9.6);
    // A list item indented deeper than the one above sits closer to it than a sibling does, 2.4
    // against 4.
    EXPECT_DOUBLE_EQ(spacingBetweenBlocks(*item, *nested), 2.4);
    EXPECT_DOUBLE_EQ(spacingBetweenBlocks(*item, *item), 4);
    EXPECT_DOUBLE_EQ(spacingBetweenBlocks(*quote, *quote), 0);
    // A paragraph with the quoted attribute counts as part of the quote, so no gap breaks the
    // quote's background between them.
    EXPECT_DOUBLE_EQ(spacingBetweenBlocks(*quote, *quotedParagraph), 0);
    EXPECT_DOUBLE_EQ(spacingBetweenBlocks(*paragraph, *paragraph), 8.8);
    // Indents clamp into 0..8.
    EXPECT_EQ(blockIndentLevel(*extentBlock("a", BlockType::listItem, 12)), 8);
    EXPECT_EQ(blockIndentLevel(*extentBlock("a", BlockType::listItem, -3)), 0);
}

TEST(BlockExtentCache, WidthChangesUpToHalfAPixelKeepMeasurements) {
    BlockExtentCache cache;
    const BlockListRef blocks = extentList(paragraphs(2));
    cache.retainBlocks(blocks);
    cache.updateContentWidth(600);
    cache.layoutFor(blocks);
    ASSERT_TRUE(cache.record("b0", cache.tokenFor("b0"), 30));
    // The token is taken before the width changes, as a row would do whose measurement is still
    // under way.
    const MeasureToken before = cache.tokenFor("b1");
    // A change of 0.3 keeps both the measurements and the tokens, so rows need not be measured
    // again for rounding noise.
    cache.updateContentWidth(600.3);
    EXPECT_EQ(cache.measuredCount(), 1);
    EXPECT_EQ(cache.tokenFor("b1"), before);
    // A full pixel may wrap text differently, so the heights are dropped together with the index
    // built from them.
    cache.updateContentWidth(601);
    EXPECT_EQ(cache.measuredCount(), 0);
    EXPECT_FALSE(cache.layoutIndex());
    // A measurement made before the clear carries a stale token and is ignored.
    EXPECT_FALSE(cache.record("b1", before, 44));
    // With a current token the measurement is accepted even though no layout has been built since
    // the clear.
    EXPECT_TRUE(cache.record("b1", cache.tokenFor("b1"), 44));
    // Nonsense widths change nothing.
    for (const double bad : {-1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        cache.updateContentWidth(bad);
    // The measurement of "b1" is still there, so none of the three bad widths cleared the cache.
    EXPECT_EQ(cache.measuredCount(), 1);
}

TEST(BlockExtentCache, TokensArePairsSoNoStateRepeats) {
    BlockExtentCache cache;
    // An id the cache has not met still has a token, starting at zero for both parts.
    const MeasureToken start = cache.tokenFor("x");
    cache.removeBlock("x");
    const MeasureToken removed = cache.tokenFor("x");
    // The clear raises the first part and leaves the removal count at 1. Kept apart, one removal,
    // {0, 1}, and one clear, {1, 0}, stay different, which a single sum of the two could not show.
    cache.clear();
    const MeasureToken cleared = cache.tokenFor("x");
    EXPECT_EQ(start, (MeasureToken{0, 0}));
    EXPECT_EQ(removed, (MeasureToken{0, 1}));
    EXPECT_EQ(cleared, (MeasureToken{1, 1}));
    EXPECT_NE(start, removed);
    EXPECT_NE(removed, cleared);
}

TEST(BlockExtentCache, AnImageWhoseDisplaySizeChangesIgnoresItsOldToken) {
    ImageBlockFields fields;
    fields.width = 800;
    fields.height = 600;
    const auto image = ImageBlockNode::create("img", fields);
    std::vector<BlockPtr> blocks = paragraphs(2);
    blocks.push_back(image);
    PersistentBlockListPtr list = PersistentBlockList::from(blocks);
    BlockExtentCache cache;
    cache.retainBlocks(BlockListRef(list));
    cache.layoutFor(BlockListRef(list));
    ASSERT_TRUE(cache.record("img", cache.tokenFor("img"), 300));
    const MeasureToken old = cache.tokenFor("img");
    ImageBlockNode::Changes changes;
    // Only the display width changes; the id stays, so the id alone could not tell the cache that
    // the old height is out of date.
    changes.showWidth = 400;
    const PersistentBlockListPtr edited = list->replaceAt(2, image->copyWith(changes));
    cache.retainBlocks(BlockListRef(edited));
    const BlockLayoutIndex &index = cache.layoutFor(BlockListRef(edited));
    // The old height stays until the new measurement arrives.
    EXPECT_DOUBLE_EQ(index.countedExtent(2), 300);
    // The same height of 150 is refused with the old token and accepted with the new one, so it is
    // the token that decides and not the value.
    EXPECT_FALSE(cache.record("img", old, 150));
    EXPECT_TRUE(cache.record("img", cache.tokenFor("img"), 150));
    EXPECT_DOUBLE_EQ(cache.layoutFor(BlockListRef(edited)).countedExtent(2), 150);
}

TEST(BlockExtentCache, TypingSynchronisesIncrementally) {
    PersistentBlockListPtr list = PersistentBlockList::from(paragraphs(1000));
    BlockExtentCache cache;
    cache.retainBlocks(BlockListRef(list));
    cache.layoutFor(BlockListRef(list));
    ASSERT_TRUE(cache.record("b500", cache.tokenFor("b500"), 90));
    // The first layout is the one full build; recording a height adjusts that index and does not
    // build another.
    EXPECT_EQ(cache.fullRebuildCount(), 1);
    for (int i = 0; i < 20; ++i) {
        // Each step replaces one block under the same id, so the measured 90 goes on counting
        // while the text changes.
        list = list->replaceAt(500, para("b500", QStringLiteral("typed %1").arg(i)));
        cache.retainBlocks(BlockListRef(list));
        cache.layoutFor(BlockListRef(list));
    }
    EXPECT_EQ(cache.fullRebuildCount(), 1);
    EXPECT_DOUBLE_EQ(cache.layoutFor(BlockListRef(list)).countedExtent(500), 90);
    // A paragraph turned into a heading changes the spacing above it in place.
    list = list->replaceAt(10, extentBlock("b10", BlockType::heading));
    const BlockLayoutIndex &index = cache.layoutFor(BlockListRef(list));
    EXPECT_EQ(cache.fullRebuildCount(), 1);
    // Entry i is the gap between rows i and i + 1. The new heading at 10 therefore changes entry
    // 9, while entry 10, below the heading, keeps the paragraph gap.
    EXPECT_DOUBLE_EQ(index.trailingSpacings()[9], 9.6);
    EXPECT_DOUBLE_EQ(index.trailingSpacings()[10], 8.8);
    // A new block list (an inserted block) rebuilds once.
    std::vector<BlockPtr> blocks = list->toList();
    blocks.insert(blocks.begin() + 3, para("new"));
    // This list is made from a plain vector and has no link to the earlier one, so there are no
    // recorded changes to follow and the index is built again.
    cache.layoutFor(extentList(blocks));
    EXPECT_EQ(cache.fullRebuildCount(), 2);
}

TEST(BlockExtentCache, RemovedBlocksLoseTheirMeasurements) {
    BlockExtentCache cache;
    const BlockListRef all = extentList(paragraphs(3));
    cache.retainBlocks(all);
    cache.layoutFor(all);
    cache.record("b1", cache.tokenFor("b1"), 70);
    const MeasureToken token = cache.tokenFor("b1");
    cache.retainBlocks(extentList({para("b0"), para("b2")}));
    EXPECT_FALSE(cache.measuredExtent("b1"));
    // The token changes along with the removal, so a late measurement from the removed row is not
    // accepted if the id comes back, for example through undo.
    EXPECT_NE(cache.tokenFor("b1"), token);
}

TEST(BlockExtentCache, ViewportAnchorsFollowTheirRow) {
    BlockExtentCache cache;
    const BlockListRef blocks = extentList(paragraphs(10));
    cache.retainBlocks(blocks);
    cache.layoutFor(blocks);
    // Every row is measured as 40, so the rows start 40 + 8.8 = 48.8 apart and the expected tops
    // are simple multiples.
    for (int i = 0; i < 10; ++i)
        cache.record(QStringLiteral("b%1").arg(i), cache.tokenFor(QStringLiteral("b%1").arg(i)), 40);
    // The offset is 254 and row 5 covers 244 to 284, so the anchor is taken ten pixels into that
    // row.
    std::optional<ExtentViewportAnchor> anchor = cache.captureViewportAnchor(5 * 48.8 + 10);
    ASSERT_TRUE(anchor);
    EXPECT_EQ(anchor->blockId, "b5");
    EXPECT_DOUBLE_EQ(anchor->top, 5 * 48.8);
    cache.record("b2", cache.tokenFor("b2"), 80);
    // "b2" lies above the anchor and grew from 40 to 80. The call returns the shift and also
    // stores the new top in the anchor, so a second call would start from there.
    EXPECT_DOUBLE_EQ(*cache.updateViewportAnchor(*anchor), 40);
    EXPECT_DOUBLE_EQ(anchor->top, 5 * 48.8 + 40);
    // An anchor whose block is not in the layout gives no shift, and a cache without a layout
    // gives no anchor.
    ExtentViewportAnchor gone{"nowhere", 0, 0};
    EXPECT_FALSE(cache.updateViewportAnchor(gone));
    EXPECT_FALSE(BlockExtentCache().captureViewportAnchor(0));
}

TEST(ListMarkers, BulletsNumbersAndTasks) {
    const BlockListRef blocks =
        extentList({markerItem("a", "ordered"), markerItem("b", "ordered"), markerItem("c", "ordered", 1),
                    markerItem("d", "ordered"), markerItem("e", std::nullopt, 0), markerItem("f", "bullet", 1),
                    markerItem("g", std::nullopt, 2), markerItem("h", std::nullopt, 3), markerItem("i", std::nullopt, 12),
                    markerItem("j", "task"), para("p")});
    const std::vector<std::optional<QString>> markers = listMarkersFor(blocks);
    // The nested item "c" starts its own count at 1 and does not interrupt the outer one, so "d"
    // is 3. Bullets repeat every three levels: indent 3 looks like 0, and 12 is clamped to 8,
    // which looks like 2. Tasks and paragraphs have no marker.
    const std::vector<std::optional<QString>> expected = {"1.", "2.", "1.", "3.", "\u2022", "\u25E6", "\u25AA",
                                                          "\u2022", "\u25AA", std::nullopt, std::nullopt};
    EXPECT_EQ(markers, expected);
    // The prefix is found from the block alone, with no neighbours to count, so an ordered item is
    // numbered 1 wherever it stands.
    EXPECT_EQ(prefixFor(*markerItem("x", "ordered")), "1.");
    EXPECT_EQ(prefixFor(*markerItem("x", std::nullopt)), "-");
    EXPECT_EQ(prefixFor(*para("p")), std::nullopt);
}

TEST(QuoteGroups, PositionsInARun) {
    const auto quote = [](const QString &id) { return TextBlockNode::create(id, BlockType::quote, runs({"q"})); };
    const BlockListRef blocks = extentList({quote("a"), para("p"), quote("b"), quote("c"), quote("d")});
    EXPECT_EQ(quoteGroupPositionFor(blocks, 0), QuoteGroupPosition::standalone);
    // A block that is no quote also reports standalone, so this value by itself does not prove
    // that the block is a quote.
    EXPECT_EQ(quoteGroupPositionFor(blocks, 1), QuoteGroupPosition::standalone);
    // The run is "b", "c", "d"; the paragraph at index 1 cuts it off from the first quote.
    EXPECT_EQ(quoteGroupPositionFor(blocks, 2), QuoteGroupPosition::first);
    EXPECT_EQ(quoteGroupPositionFor(blocks, 3), QuoteGroupPosition::interior);
    EXPECT_EQ(quoteGroupPositionFor(blocks, 4), QuoteGroupPosition::last);
}

namespace {

// Copies the blocks into a plain vector, which carries no record of edits, so a cache given this
// form has to rebuild from nothing.
BlockListRef plainExtentList(const PersistentBlockListPtr &list) {
    return BlockListRef(std::make_shared<const std::vector<BlockPtr>>(list->toList()));
}

} // namespace

// Blocks inserted and removed in a persistent list move the layout's entries along; the
// index is the one a cache rebuilding from the plain list makes.
TEST(BlockExtentCache, SplicesMoveTheLayoutAsARebuildWould) {
    // The heading at 40 and the nested item at 120 have spacings of their own and lie where edits
    // touch them: one case removes the heading, another inserts right above the item.
    std::vector<BlockPtr> start = paragraphs(300);
    start[40] = extentBlock("b40", BlockType::heading);
    start[120] = extentBlock("b120", BlockType::listItem, 1);
    const PersistentBlockListPtr first = PersistentBlockList::from(start);
    struct Case {
        const char *name;
        std::function<PersistentBlockListPtr(const PersistentBlockListPtr &)> edit;
    };
    // A splice takes a start, a number of blocks to remove and the blocks to put in. The move is
    // two splices in a row and the last case adds a replacement, so the cache also has to follow
    // several changes made since the list it last saw.
    const Case cases[] = {
        {"Enter in the middle", [](const auto &l) { return l->splice(60, 1, {para("b60", "a"), para("n1", "b")}); }},
        {"three removed", [](const auto &l) { return l->splice(38, 3, {}); }},
        {"heading inserted", [](const auto &l) { return l->splice(120, 0, {extentBlock("h", BlockType::heading)}); }},
        {"at the start", [](const auto &l) { return l->splice(0, 0, {para("n0")}); }},
        {"last removed", [](const auto &l) { return l->splice(299, 1, {}); }},
        {"appended", [](const auto &l) { return l->splice(300, 0, {para("z1"), para("z2")}); }},
        {"moved down", [](const auto &l) { return l->splice(10, 1, {})->splice(20, 0, {l->at(10)}); }},
        {"splice and replacement",
         [](const auto &l) { return l->splice(200, 2, {para("q")})->replaceAt(5, extentBlock("b5", BlockType::heading)); }},
    };
    for (const Case &c : cases) {
        BlockExtentCache spliced, rebuilt;
        for (BlockExtentCache *cache : {&spliced, &rebuilt}) {
            // Both caches get the same blocks and heights and differ only in the form of the list,
            // so a difference in the results must come from following the edit.
            const BlockListRef ref = cache == &spliced ? BlockListRef(first) : plainExtentList(first);
            cache->retainBlocks(ref);
            cache->layoutFor(ref);
            // The heights come from the ids, 45 for "b5" and 339 for "b299", so a value that ends
            // up at the wrong row is noticed. "b39" and "b299" are among the rows that cases
            // remove.
            for (const char *id : {"b5", "b39", "b61", "b150", "b299"})
                cache->record(id, cache->tokenFor(id), 40 + QString(id).mid(1).toInt());
            // A second layout brings the new average into the unmeasured rows before the edit is
            // made.
            cache->layoutFor(ref);
        }
        const PersistentBlockListPtr next = c.edit(first);
        spliced.retainBlocks(BlockListRef(next));
        rebuilt.retainBlocks(plainExtentList(next));
        // Counted just before the layout, so the check below fails if following the edit fell back
        // on a full rebuild.
        const int rebuildsBefore = spliced.fullRebuildCount();
        const BlockLayoutIndex &a = spliced.layoutFor(BlockListRef(next));
        const BlockLayoutIndex &b = rebuilt.layoutFor(plainExtentList(next));
        EXPECT_EQ(spliced.fullRebuildCount(), rebuildsBefore) << c.name;
        // The per-row lists have to match exactly. The total is given a small rounding allowance,
        // as a sum reached in another order may differ in its last digits.
        EXPECT_EQ(a.extents(), b.extents()) << c.name;
        EXPECT_EQ(a.measured(), b.measured()) << c.name;
        EXPECT_EQ(a.trailingSpacings(), b.trailingSpacings()) << c.name;
        EXPECT_DOUBLE_EQ(a.totalExtent(), b.totalExtent()) << c.name;
    }
}

TEST(ListMarkers, BulletsFollowASpliceUnlessNumbersCouldChange) {
    const PersistentBlockListPtr first =
        PersistentBlockList::from({markerItem("a", std::nullopt), para("p"), markerItem("b", std::nullopt, 1),
                                   markerItem("t", "task"), para("q")});
    const ListMarkerTable table = listMarkerTableFor(BlockListRef(first));
    const auto follow = [&](const PersistentBlockListPtr &next) {
        // The changes are read without a check, so each list passed in has to descend from the
        // first one.
        return table.followed(*next->changesSince(first.get()), BlockListRef(next));
    };
    // A bullet depends on the item's own indent, so rows after a splice keep theirs and merely
    // move. The three edits change the middle, the start, and the end together with a replacement.
    for (const PersistentBlockListPtr &next :
         {first->splice(1, 1, {markerItem("c", std::nullopt, 2), para("r")}), first->splice(0, 2, {}),
          first->splice(5, 0, {markerItem("d", std::nullopt)})->replaceAt(0, para("a"))}) {
        // The result is compared row by row with a table made from the edited list, which catches
        // markers shifted by one as well as wrong ones.
        const std::optional<ListMarkerTable> followed = follow(next);
        ASSERT_TRUE(followed);
        for (int i = 0; i < next->length(); ++i)
            EXPECT_EQ(followed->at(i), listMarkerTableFor(BlockListRef(next)).at(i)) << i;
    }
    // An ordered item touched, or numbers in the table: the table is made again.
    EXPECT_FALSE(follow(first->splice(1, 0, {markerItem("o", "ordered")})));
    // Removing the paragraph touches no ordered item, yet the table holds a number, and numbers
    // depend on the items before them, so it is not followed either.
    const PersistentBlockListPtr numbered = PersistentBlockList::from({markerItem("o", "ordered"), para("p")});
    EXPECT_FALSE(listMarkerTableFor(BlockListRef(numbered))
                     .followed(*numbered->splice(1, 1, {})->changesSince(numbered.get()), BlockListRef(numbered->splice(1, 1, {}))));
}
