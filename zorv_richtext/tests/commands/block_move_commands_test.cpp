/*
 * These tests run block moves on small lettered documents and read back the block order,
 * selection, metadata and comment anchors. A single move names the index where the block ends up,
 * while a range move names a boundary in the list as it was before the move.
 */
#include "command_fixtures.h"

#include "zorv_richtext/commands/block_list_edit.h"
#include "zorv_richtext/commands/block_move_commands.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {
std::vector<BlockPtr> letters(const QString &names) {
    std::vector<BlockPtr> blocks;
    // "A" becomes a block with id A and text "atext", so a caret at its end has offset 5.
    for (QChar c : names)
        blocks.push_back(para(QString(c), QString(c).toLower() + "text"));
    return blocks;
}
QString order(const DocumentPtr &document) { return ids(*document).join(""); }
} // namespace

TEST(MoveBlockCommand, MovesToTheFinalIndex) {
    CommandEditor editor(letters("ABCD"));
    ChangeSet step = editor.run<MoveBlockCommand>(0, 2);
    EXPECT_EQ(order(editor.document()), "BCAD");
    EXPECT_EQ(editor.caret(), DocumentPosition::text("A", 2, 5));
    EXPECT_EQ(step.metadata->dump(), R"({"fromIndex":0,"toIndex":2,"blockId":"A"})");
    // Four blocks have final indexes 0 to 3, so 4 is refused rather than read as the end.
    EXPECT_FALSE(editor.run<MoveBlockCommand>(0, 4).summary.hasChanges) << "a final index, not a boundary";

    CommandEditor callout({CalloutBlockNode::create("K"), para("p", "x")});
    callout.run<MoveBlockCommand>(0, 1);
    EXPECT_EQ(*callout.session.selection(), objectSelection(callout.document()->block(1), 1));
}

TEST(MoveBlockRangeCommand, BoundaryCases) {
    struct Case {
        int from;
        int count;
        int to;
        QString expected;
    };
    // Boundaries 0, 1 and 2 touch or fall inside the range A, B and change nothing. A range past
    // the last block, as in {4, 2, 0}, is refused whole, not shortened.
    const std::vector<Case> cases = {
        {0, 2, 4, "CDABE"}, {0, 2, 0, "ABCDE"}, {0, 2, 1, "ABCDE"}, {0, 2, 2, "ABCDE"},
        {0, 2, 5, "CDEAB"}, {3, 1, 0, "DABCE"}, {4, 2, 0, "ABCDE"}, {0, 0, 3, "ABCDE"},
    };
    for (const Case &c : cases) {
        CommandEditor editor(letters("ABCDE"));
        editor.run<MoveBlockRangeCommand>(c.from, c.count, c.to);
        EXPECT_EQ(order(editor.document()), c.expected) << c.from << "," << c.count << "," << c.to;
    }
    CommandEditor editor(letters("ABCDE"));
    ChangeSet step = editor.run<MoveBlockRangeCommand>(0, 2, 4);
    // Boundary 4 less the two blocks taken out before it gives start index 2.
    EXPECT_EQ((*step.metadata)["finalStartIndex"], 2);
    EXPECT_EQ((*step.metadata)["blockIds"].dump(), R"(["A","B"])");
}

TEST(MoveBlockCommand, CommentAnchorsFollowTheirBlocks) {
    auto thread = [](const QString &id, const QString &block, int index) {
        CommentThread t;
        t.id = id;
        t.anchor.blockId = block;
        t.anchor.blockIndex = index;
        return t;
    };
    DocumentSession session;
    session.replaceDocument(RichTextDocument::create(
        1, BlockVector(letters("ABC")), {thread("t1", "B", 1), thread("t2", "C", 2), thread("t3", "gone", 7)}));
    CommandExecutor executor(session);
    // The order becomes B, A, C. An anchor whose block id is not found keeps its old index, here
    // 7.
    executor.execute(std::make_shared<MoveBlockCommand>(1, 0));
    const auto &comments = session.document()->comments();
    EXPECT_EQ(comments[0].anchor.blockIndex, 0);
    EXPECT_EQ(comments[1].anchor.blockIndex, 2);
    EXPECT_EQ(comments[2].anchor.blockIndex, 7);
}
