/*
 * Checks that editing a document yields a new one that shares what didn't change, that lookups
 * agree between plain and persistent block lists, and that lengths count UTF-16 units. Sharing is
 * tested by object identity rather than equal content, so a needless copy fails the test.
 */
#include "richtext_fixtures.h"

#include "zorv_richtext/document_change_summary.h"
#include "zorv_richtext/rich_text_document.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::richtext;
using namespace zorv::richtext::test;

TEST(RichTextDocument, VersionsShareEverythingTheyDoNotReplace) {
    SharedList<CommentThread> comments{CommentThread{.id = "t"}};
    SharedList<RevisionChange> revisions{RevisionChange{.id = "r"}};
    auto plain = RichTextDocument::create(2, BlockVector(paragraphs(100)), comments, revisions);
    auto snapshot = plain->asPersistentSnapshot();
    EXPECT_EQ(snapshot->asPersistentSnapshot(), snapshot);
    EXPECT_EQ(snapshot->version(), 2);
    EXPECT_TRUE(snapshot->comments().isSameObject(comments));

    auto edited = snapshot->replaceBlockAt(70, para("b70", "new"));
    EXPECT_NE(edited, snapshot);
    EXPECT_EQ(edited->version(), 2);
    EXPECT_TRUE(edited->comments().isSameObject(comments));
    EXPECT_TRUE(edited->revisions().isSameObject(revisions));
    for (int i = 0; i < 100; ++i)
        if (i != 70) {
            ASSERT_EQ(edited->block(i), snapshot->block(i)) << i;
        }
    EXPECT_EQ(snapshot->block(70)->plainText(), "text 70") << "the older version is untouched";
    // Putting back the same block object, or replacing nothing, returns the same document instead
    // of a new version.
    EXPECT_EQ(edited->replaceBlockAt(70, edited->block(70)), edited);

    EXPECT_EQ(edited->replaceBlocksAt({}), edited);
    auto batch = edited->replaceBlocksAt({{1, para("b1", "x")}, {99, para("b99", "y")}});
    // The changed indexes are relative to the document the batch was applied to: 70, replaced in
    // an earlier step, isn't among them.
    EXPECT_EQ(batch->persistentBlocks()->changedIndexes(), (IndexSet{1, 99}));
    EXPECT_EQ(batch->block(70), edited->block(70));

    auto rebuilt = batch->withBlocks(std::vector<BlockPtr>{batch->block(0)});
    EXPECT_EQ(rebuilt->version(), 2);
    EXPECT_TRUE(rebuilt->comments().isSameObject(comments));
    // Handing over a whole new list leaves the persistent form, while version and comments carry
    // over.
    EXPECT_FALSE(rebuilt->persistentBlocks());
}

TEST(RichTextDocument, LooksUpBlocksInPlainAndPersistentLists) {
    std::vector<BlockPtr> blocks = {para("a"), para("dup"), para("dup"), para("z")};
    for (const DocumentPtr &doc : {RichTextDocument::create(1, BlockVector(blocks)),
                                   RichTextDocument::create(1, BlockVector(blocks))->asPersistentSnapshot()}) {
        EXPECT_EQ(doc->blockCount(), 4);
        // With a duplicated id the last block wins: "dup" stands at 1 and 2, and the lookup gives
        // 2.
        EXPECT_EQ(doc->indexOfBlockId("dup"), 2);
        EXPECT_FALSE(doc->indexOfBlockId("none"));
        EXPECT_EQ(doc->blockOrNull(-1), nullptr);
        EXPECT_EQ(doc->blockOrNull(4), nullptr);
        EXPECT_EQ(doc->blockOrNull(3)->id(), "z");
        EXPECT_THROW(doc->block(4), std::out_of_range);
        EXPECT_EQ(doc->blocks(), blocks);
    }
}

TEST(RichTextDocument, OffsetsCountUtf16Units) {
    const QString emoji = QString::fromUtf16(u"a\U0001F600b");
    auto run = TextRun::create(emoji);
    // The emoji is a surrogate pair, so the run has 1 + 2 + 1 = 4 units, and the embed adds one
    // more.
    EXPECT_EQ(run->length(), 4);
    auto block = TextBlockNode::paragraph("p", InlineList{run, InlineEmbed::create("formula")});
    EXPECT_EQ(block->plainText().size(), 5);
    // Two bytes per unit plus a fixed 128 gives 138.
    EXPECT_EQ(DocumentChangeSummary::estimateBlockBytes(*block), 2 * 5 + 128);
}
