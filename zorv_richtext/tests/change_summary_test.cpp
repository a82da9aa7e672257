/*
 * Pins what DocumentChangeSummary reports when one document turns into another: the ids changed
 * and removed, the range touched, the flags and a byte estimate. The first tests build small
 * document pairs by hand and expect exact figures; later ones take a slower route as the
 * reference, stored JSON text for block equality and a comparison over plain block lists for
 * spliced documents. Ranges are half-open throughout, so a change to block 5 reads as 5 to 6.
 * Persistent snapshots carry the record of their steps that the short route needs, which is why
 * some tests call asPersistentSnapshot and others leave it out.
 */
#include "richtext_fixtures.h"

#include "core/model/block_value_equality.h"
#include "zorv_richtext/document_change_summary.h"
#include "zorv_richtext/document_schema.h"

#include <gtest/gtest.h>

#include <random>

using namespace zorv;
using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

qint64 estimate(const BlockPtr &b) { return DocumentChangeSummary::estimateBlockBytes(*b); }

} // namespace

TEST(DocumentChangeSummary, OneReplacedBlockTakesTheFastPath) {
    auto before = RichTextDocument::create(1, BlockVector(paragraphs(200)))->asPersistentSnapshot();
    // The id stays b5, so the summary has to list a changed block and not a removal plus an
    // insertion.
    auto replacement = para("b5", "a longer text", before->block(5)->attributes());
    auto after = DocumentSchema::defaultSchema().normalize(before->replaceBlockAt(5, replacement));

    // The counters keep running across calls, so the test works with differences. Both are read
    // after normalize, which keeps any work done while setting up out of the figures.
    const quint64 encodedBefore = detail::blockJsonEncodeCount();
    const quint64 comparedBefore = detail::blockValueCompareCount();
    auto s = DocumentChangeSummary::between(before, after, true);
    // With 200 blocks on each side, a count of one shows that the other 199 were passed over
    // without a value comparison.
    EXPECT_EQ(detail::blockValueCompareCount() - comparedBefore, 1u) << "only block 5 is compared";
    EXPECT_EQ(detail::blockJsonEncodeCount(), encodedBefore) << "blocks compare without being encoded";
    EXPECT_TRUE(s.hasChanges);
    EXPECT_EQ(s.changedBlockIds, QStringList{"b5"});
    EXPECT_TRUE(s.removedBlockIds.isEmpty());
    EXPECT_FALSE(s.structureChanged);
    EXPECT_FALSE(s.metadataChanged);
    EXPECT_EQ(s.firstChangedIndex, 5);
    EXPECT_EQ(s.changedEndIndex, 6);
    // Old and new text both count, at two bytes per UTF-16 unit, and the 256 is 128 for each of
    // the two versions. The new text has 13 characters and so adds 26.
    EXPECT_EQ(s.estimatedBytes, 2 * before->block(5)->plainText().size() + 2 * replacement->plainText().size() + 256);
}

TEST(DocumentChangeSummary, AnEqualReplacementIsNoChange) {
    auto before = RichTextDocument::create(1, BlockVector(paragraphs(10)))->asPersistentSnapshot();
    // The copy is a different object with the same value, so comparing pointers is not enough
    // here: the summary must look at the contents before it reports a change.
    auto after = before->replaceBlockAt(3, before->block(3)->copy());
    auto s = DocumentChangeSummary::between(before, after, true);
    EXPECT_FALSE(s.hasChanges);
    EXPECT_TRUE(s.changedBlockIds.isEmpty());
    // A document compared with itself is the trivial case, checked with the last argument false as
    // well.
    EXPECT_FALSE(DocumentChangeSummary::between(before, before, false).hasChanges);
}

TEST(DocumentChangeSummary, InsertingABlockIsAStructureChange) {
    auto before = RichTextDocument::create(1, BlockVector{para("A"), para("B"), para("C"), para("D")});
    std::vector<BlockPtr> blocks = before->blocks();
    auto x = para("X", "xx");
    // The order becomes A, B, C, X, D. D moves from index 3 to 4 but must not appear among the
    // changed ids, and the range covers X alone.
    blocks.insert(blocks.begin() + 3, x);
    auto after = before->withBlocks(blocks);
    auto s = DocumentChangeSummary::between(before, after, true);
    EXPECT_EQ(s.changedBlockIds, QStringList{"X"});
    EXPECT_TRUE(s.removedBlockIds.isEmpty());
    EXPECT_TRUE(s.structureChanged);
    EXPECT_EQ(s.firstChangedIndex, 3);
    EXPECT_EQ(s.changedEndIndex, 4);
    // A structure change adds 8 bytes for each block of both documents, here 4 before and 5 after,
    // so 72 on top of the estimate for X.
    EXPECT_EQ(s.estimatedBytes, estimate(x) + 8 * (4 + 5));
}

TEST(DocumentChangeSummary, RemovalsReordersAndMetadata) {
    auto only = RichTextDocument::create(1, BlockVector{para("only", "text")})->asPersistentSnapshot();
    // normalize does not leave a document without blocks, so the block read at index 0 below
    // exists. Its id is taken from the result because the test does not choose it.
    auto emptied = DocumentSchema::defaultSchema().normalize(only->withBlocks(std::vector<BlockPtr>{}))->asPersistentSnapshot();
    auto s = DocumentChangeSummary::between(only, emptied, true);
    EXPECT_EQ(s.removedBlockIds, QStringList{"only"});
    EXPECT_EQ(s.changedBlockIds, QStringList{emptied->block(0)->id()});
    EXPECT_TRUE(s.structureChanged);

    auto abc = RichTextDocument::create(1, BlockVector{para("a"), para("b"), para("c")});
    // The same three block objects in the order a, c, b. No content differs, so no id is listed,
    // yet positions 1 and 2 hold other blocks than before and the range runs from 1 to 3.
    auto swapped = abc->withBlocks(std::vector<BlockPtr>{abc->block(0), abc->block(2), abc->block(1)});
    auto r = DocumentChangeSummary::between(abc, swapped, true);
    EXPECT_TRUE(r.structureChanged);
    EXPECT_TRUE(r.changedBlockIds.isEmpty());
    EXPECT_EQ(r.firstChangedIndex, 1);
    EXPECT_EQ(r.changedEndIndex, 3);
    // Three blocks before and three after at 8 bytes each give 48; a pure reorder adds no block
    // estimate.
    EXPECT_EQ(r.estimatedBytes, 8 * 6);

    // The blocks are taken over as they are and one comment thread is added, which isolates the
    // metadata flag and its flat cost of 128 bytes.
    auto commented = RichTextDocument::create(1, abc->plainBlocks(), SharedList<CommentThread>{CommentThread{.id = "t"}});
    auto m = DocumentChangeSummary::between(abc, commented, true);
    EXPECT_TRUE(m.hasChanges);
    EXPECT_TRUE(m.metadataChanged);
    EXPECT_FALSE(m.structureChanged);
    EXPECT_EQ(m.estimatedBytes, 128);
    // A list rebuilt from the same blocks must not count as a change, although withBlocks was
    // called.
    EXPECT_TRUE(DocumentChangeSummary::between(abc, abc->withBlocks(abc->blocks()), true).hasChanges == false);
}

TEST(DocumentChangeSummary, SameIdsWithoutDeltaWalkEveryBlock) {
    auto before = RichTextDocument::create(1, BlockVector(paragraphs(5)));
    std::vector<BlockPtr> blocks = before->blocks();
    // Both replacements keep the ids of their places. Another id here would turn this into a
    // structure change and test something else.
    blocks[1] = para("b1", "changed");
    blocks[3] = para("b3", "changed");
    auto s = DocumentChangeSummary::between(before, before->withBlocks(blocks), true);
    EXPECT_EQ(s.changedBlockIds, (QStringList{"b1", "b3"}));
    EXPECT_FALSE(s.structureChanged);
    EXPECT_EQ(s.firstChangedIndex, 1);
    // One range spans all changes, so 1 to 4 also takes in the untouched block 2. The id list is
    // what tells exactly which blocks differ.
    EXPECT_EQ(s.changedEndIndex, 4);
}

TEST(DocumentChangeSummary, MergeUnitesTwoSteps) {
    DocumentChangeSummary a;
    a.hasChanges = true;
    a.changedBlockIds = {"x", "y"};
    a.firstChangedIndex = 4;
    a.changedEndIndex = 5;
    a.estimatedBytes = 10;
    DocumentChangeSummary b;
    b.hasChanges = true;
    // y is in both steps and must come out once, in the place where the first step put it.
    b.changedBlockIds = {"y", "z"};
    b.removedBlockIds = {"r"};
    b.structureChanged = true;
    b.firstChangedIndex = 2;
    b.changedEndIndex = 3;
    b.estimatedBytes = 7;
    auto m = DocumentChangeSummary::merge(a, b);
    EXPECT_EQ(m.changedBlockIds, (QStringList{"x", "y", "z"}));
    EXPECT_EQ(m.removedBlockIds, QStringList{"r"});
    EXPECT_TRUE(m.structureChanged);
    // The merged range runs from the smaller start to the larger end: 4 to 5 with 2 to 3 gives 2
    // to 5, block 3 included though neither step touched it. The estimates add up, 10 and 7 to 17.
    EXPECT_EQ(m.firstChangedIndex, 2);
    EXPECT_EQ(m.changedEndIndex, 5);
    EXPECT_EQ(m.estimatedBytes, 17);
    // An empty summary is neutral on either side, so it can serve as the starting value when steps
    // are accumulated.
    EXPECT_EQ(DocumentChangeSummary::merge(DocumentChangeSummary::empty(), b).changedBlockIds, b.changedBlockIds);
    EXPECT_EQ(DocumentChangeSummary::merge(a, DocumentChangeSummary::empty()).estimatedBytes, 10);
}

// Field-by-field comparison agrees with comparing the stored JSON text, also where the
// stored form normalises (callout variant and trimmed title, non-positive aspect ratio,
// integer against real data values).
TEST(DocumentChangeSummary, BlockValueEqualityMatchesStoredJson) {
    TextAttributes linked;
    linked.url = QStringLiteral("https://a.example");
    TextAttributes sized;
    sized.fontSize = 12.0;
    // In C++ -0.0 == 0.0 holds, so a plain comparison of doubles cannot see a difference that the
    // stored text may show.
    TextAttributes negativeZero;
    negativeZero.fontSize = -0.0;
    TextAttributes zero;
    zero.fontSize = 0.0;
    VideoBlockFields ratioZero;
    ratioZero.aspectRatio = 0.0;
    VideoBlockFields ratioNone;
    VideoBlockFields ratioSet;
    ratioSet.aspectRatio = 1.5;
    ImageBlockFields wide;
    wide.showWidth = 100;
    TableModel widths = blockCast<TableBlockNode>(TableBlockNode::create("t"))->table();
    widths.columnWidths[0] = 80;

    struct Case {
        const char *name;
        BlockPtr a;
        BlockPtr b;
    };
    // The cases carry no expected result; the loop below derives it from the JSON text. A new case
    // needs just a name and two blocks, and the name is what identifies it in a failure.
    const std::vector<Case> cases{
        {"same text", para("p", "abc"), para("p", "abc")},
        {"other text", para("p", "abc"), para("p", "abd")},
        {"other id", para("p", "abc"), para("q", "abc")},
        {"split runs", TextBlockNode::paragraph("p", runs({"ab", "c"})), para("p", "abc")},
        {"run attributes", TextBlockNode::paragraph("p", InlineList({TextRun::create("a", linked)})), para("p", "a")},
        {"font size", TextBlockNode::paragraph("p", InlineList({TextRun::create("a", sized)})),
         TextBlockNode::paragraph("p", InlineList({TextRun::create("a", sized)}))},
        {"signed zero", TextBlockNode::paragraph("p", InlineList({TextRun::create("a", negativeZero)})),
         TextBlockNode::paragraph("p", InlineList({TextRun::create("a", zero)}))},
        {"embed data int and real",
         TextBlockNode::paragraph("p", InlineList({InlineEmbed::create("formula", Json{{"n", 1}})})),
         TextBlockNode::paragraph("p", InlineList({InlineEmbed::create("formula", Json{{"n", 1.0}})}))},
        {"embed data equal",
         TextBlockNode::paragraph("p", InlineList({InlineEmbed::create("formula", Json{{"text", "x"}})})),
         TextBlockNode::paragraph("p", InlineList({InlineEmbed::create("formula", Json{{"text", "x"}})}))},
        {"run against embed", TextBlockNode::paragraph("p", runs({" "})),
         TextBlockNode::paragraph("p", InlineList({InlineEmbed::create("formula")}))},
        {"heading level", TextBlockNode::create("p", BlockType::heading, runs({"a"}), BlockAttributes{.level = 1}),
         TextBlockNode::create("p", BlockType::heading, runs({"a"}), BlockAttributes{.level = 2})},
        {"quote and paragraph", TextBlockNode::create("p", BlockType::quote, runs({"a"})), para("p", "a")},
        {"code language", CodeBlockNode::create("c", {"x", "js"}), CodeBlockNode::create("c", {"x", "ts"})},
        {"callout variant case", CalloutBlockNode::create("k", runs({"a"}), " Info", " t "),
         CalloutBlockNode::create("k", runs({"a"}), "info", "t")},
        {"callout variant", CalloutBlockNode::create("k", runs({"a"}), "danger"),
         CalloutBlockNode::create("k", runs({"a"}), "info")},
        {"video ratio not positive", VideoBlockNode::create("v", ratioZero), VideoBlockNode::create("v", ratioNone)},
        {"video ratio", VideoBlockNode::create("v", ratioSet), VideoBlockNode::create("v", ratioNone)},
        {"image width", ImageBlockNode::create("i", wide), ImageBlockNode::create("i")},
        {"file name", FileBlockNode::create("f", {.name = "a"}), FileBlockNode::create("f", {.name = "b"})},
        {"embed fallback", BlockEmbedNode::create("e", "formula", Json{{"text", "x"}}, "x"),
         BlockEmbedNode::create("e", "formula", Json{{"text", "x"}}, "y")},
        {"dividers", DividerBlockNode::create("d"), DividerBlockNode::create("d")},
        {"divider and paragraph", DividerBlockNode::create("d"), para("d")},
        {"table copy", TableBlockNode::create("t", widths), TableBlockNode::create("t", widths)->copy()},
        {"table widths", TableBlockNode::create("t", widths), TableBlockNode::create("t")},
    };
    for (const Case &c : cases) {
        // The stored text decides what equal means. If the stored form of a block changes, the
        // expectation moves with it and sameBlockValue has to follow.
        const bool byJson = detail::blockJsonText(*c.a) == detail::blockJsonText(*c.b);
        EXPECT_EQ(detail::sameBlockValue(*c.a, *c.b), byJson) << c.name;
        // The swapped call checks symmetry, which matters where one side has a value and the other
        // has none, as with the video ratio.
        EXPECT_EQ(detail::sameBlockValue(*c.b, *c.a), byJson) << c.name;
    }
}

namespace {

// Uses EXPECT and not ASSERT, so one run shows every field that differs. The text in where names
// the round, since the same helper is called from several places.
void expectSameSummary(const DocumentChangeSummary &fast, const DocumentChangeSummary &plain, const std::string &where) {
    EXPECT_EQ(fast.hasChanges, plain.hasChanges) << where;
    EXPECT_EQ(fast.changedBlockIds, plain.changedBlockIds) << where;
    EXPECT_EQ(fast.removedBlockIds, plain.removedBlockIds) << where;
    EXPECT_EQ(fast.structureChanged, plain.structureChanged) << where;
    EXPECT_EQ(fast.metadataChanged, plain.metadataChanged) << where;
    EXPECT_EQ(fast.firstChangedIndex, plain.firstChangedIndex) << where;
    EXPECT_EQ(fast.changedEndIndex, plain.changedEndIndex) << where;
    EXPECT_EQ(fast.estimatedBytes, plain.estimatedBytes) << where;
}

// The same document over a plain block list.
DocumentPtr plainCopy(const DocumentPtr &document) {
    // Rebuilding from a plain vector drops the link between versions, so between has no recorded
    // steps to go by. Version, comments and revisions are carried over, or the metadata part could
    // differ for reasons unrelated to the blocks.
    return RichTextDocument::create(document->version(), BlockVector(document->blocks()), document->comments(),
                                    document->revisions());
}

} // namespace

// Steps that insert, remove, move and replace blocks in a persistent document are summed up
// from the spliced range alone; the summary is the one the comparison of every block gives.
TEST(DocumentChangeSummary, SplicedStepsSumUpAsTheFullComparison) {
    const DocumentSchema &schema = DocumentSchema::defaultSchema();
    // The fixed seed gives the same sequence on every run, so a round number in a failure message
    // can be reproduced.
    std::mt19937 random(5);
    // Runs on across rounds and feeds the f and r ids, so an inserted block never repeats an id
    // already in the document; repeated ids would take the other route.
    int fresh = 0;
    for (int round = 0; round < 300; ++round) {
        auto before = RichTextDocument::create(1, BlockVector(paragraphs(400)))->asPersistentSnapshot();
        DocumentPtr after = before;
        const int steps = 1 + int(random() % 3);
        for (int step = 0; step < steps; ++step) {
            const int n = after->blockCount();
            // The modulo needs at least one block. A step removes at most three and a round has at
            // most three steps, so 391 or more of the 400 remain.
            const int index = int(random() % unsigned(n));
            switch (random() % 6) {
            case 0: // Enter: the block split in two
                // The head keeps the old id and the tail gets a new one, so one splice holds both
                // a changed and an added block.
                after = after->spliceBlocks(index, 1, {para(after->block(index)->id(), "head"), para(QStringLiteral("f%1").arg(fresh++), "tail")});
                break;
            case 1: // blocks removed
                // The count is cut at the end of the document: at index 399 of 400 just one block
                // can go, whatever the draw.
                after = after->spliceBlocks(index, std::min(n - index, 1 + int(random() % 3)), {});
                break;
            case 2: { // a block moved further down, the same object
                const BlockPtr moved = after->block(index);
                // The target counts in the list after the removal, which has n - 1 blocks, so n -
                // 1 means the end. With n = 400 and index 398 the block lands at 399, behind its
                // former neighbour; the last block goes back where it was.
                const int to = std::min(n - 1, index + 1 + int(random() % 5));
                after = after->spliceBlocks(index, 1, {})->spliceBlocks(to, 0, {moved});
                break;
            }
            case 3: // the same id back with other text
                // The id leaves and returns within one splice, so it must be reported as changed
                // and not as removed.
                after = after->spliceBlocks(index, 1, {para(after->block(index)->id(), "other")});
                break;
            case 4: // an equal copy in place of a block
                // The splice touches this place but the value is the same, so the touched range
                // alone does not prove a change.
                after = after->spliceBlocks(index, 1, {after->block(index)->copy()});
                break;
            default: // a replacement beside the splice
                // Goes through replaceBlockAt with a new id, so the two ways of editing mix within
                // a round and the old id disappears.
                after = after->replaceBlockAt(index, para(QStringLiteral("r%1").arg(fresh++), "r"));
                break;
            }
        }
        after = schema.normalize(after);
        // Guards the test itself: without recorded steps both summaries would come from the full
        // comparison and agree without proving anything.
        ASSERT_TRUE(after->persistentBlocks()->changesSince(before->persistentBlocks().get()));
        const auto fast = DocumentChangeSummary::between(before, after, true);
        const auto plain = DocumentChangeSummary::between(plainCopy(before), plainCopy(after), true);
        expectSameSummary(fast, plain, "round " + std::to_string(round));
        // Undone: from the newer version back to the older one.
        expectSameSummary(DocumentChangeSummary::between(after, before, true),
                          DocumentChangeSummary::between(plainCopy(after), plainCopy(before), true),
                          "undo of round " + std::to_string(round));
        // Ends the loop at the first round that fails, as hundreds more would bury it. The check
        // for repeated ids below still runs.
        if (HasFailure())
            break;
    }
    // Ids that repeat take the full comparison.
    auto before = RichTextDocument::create(1, BlockVector(paragraphs(50)))->asPersistentSnapshot();
    // Puts a second b20 at index 10 while the first stays at 20. An id no longer identifies one
    // block then, and the assertion below makes sure the document knows it.
    auto after = schema.normalize(before->spliceBlocks(10, 1, {para("b20", "again")}));
    ASSERT_TRUE(after->persistentBlocks()->mayHaveDuplicateIds());
    expectSameSummary(DocumentChangeSummary::between(before, after, true),
                      DocumentChangeSummary::between(plainCopy(before), plainCopy(after), true),
                      "repeated id");
}

TEST(DocumentChangeSummary, ATablesEstimateCountsItsTextWithoutJoiningIt) {
    // Ragged rows, cells of several blocks and an empty one, a table inside a cell.
    TableModel inner;
    // Three characters outside ASCII, two levels down: the estimate has to descend into the nested
    // table and count UTF-16 units, not encoded bytes.
    inner.rows = SharedList<TableRow>({TableRow({TableCellNode::create({"i0", BlockVector({para("ip", "深一层")})})})});
    TableModel model;
    model.rows = SharedList<TableRow>(
        {TableRow({TableCellNode::create({"a", BlockVector({para("a1", "one"), para("a2", "二")})}),
                   TableCellNode::create({"b", BlockVector()})}),
         TableRow({TableCellNode::create({"c", BlockVector({TableBlockNode::create("nested", inner)})})}),
         TableRow()});
    const BlockPtr table = TableBlockNode::create("t", model);
    // Compared with the joined text and not with a sum written out by hand, so separators that
    // plainText puts between cells and rows must be counted too.
    EXPECT_EQ(estimate(table), 2 * table->plainText().size() + 128);
    // A table without text leaves the constant part alone.
    EXPECT_EQ(estimate(TableBlockNode::create("empty")), 128);
}
