/*
 * Runs editing commands on documents in memory and checks the resulting blocks, the caret or
 * selection, the undo history and the reported changes. Most tests go through CommandEditor: they
 * set a selection, run a command and compare the blocks as strings that start with id and type.
 * Where comment threads or change sets matter, a DocumentSession and a CommandExecutor are used
 * directly. A command that works at the caret reads it from the session, so the selection has to
 * be set first. Ids for new blocks are passed in, which keeps the results fixed.
 */
#include "command_fixtures.h"

#include "zorv_richtext/commands/block_commands.h"
#include "zorv_richtext/commands/block_list_edit.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {
using Lines = std::vector<std::string>;

} // namespace

TEST(EnterCommand, SplitsParagraphsAtTheCaret) {
    struct Case {
        int offset;
        Lines expected;
    };
    // The old block keeps its id and the text before the caret, and the new one takes the rest.
    // That holds at offset 0 too, where "P" stays behind empty and all of "hello" moves to "N".
    for (const Case &c : std::vector<Case>{{2, {"P:paragraph:he", "N:paragraph:llo"}},
                                           {0, {"P:paragraph:", "N:paragraph:hello"}},
                                           {5, {"P:paragraph:hello", "N:paragraph:"}}}) {
        // A new editor for each case, so the undo stack checked below counts this one command
        // alone.
        CommandEditor editor({para("P", "hello")});
        editor.select(at("P", 0, c.offset));
        editor.run<EnterCommand>("N");
        EXPECT_EQ(editor.blocks(), c.expected) << c.offset;
        EXPECT_EQ(editor.caret(), at("N", 1, 0));
        EXPECT_EQ(editor.session.history().undoStack().size(), 1u);
    }
}

TEST(EnterCommand, HeadingsListsAndQuotes) {
    // Carries two sorts of attributes. Indent, alignment, quoting and the child note pass on to
    // the paragraph after the heading; the level and the anchor belong to the heading itself and
    // must not be copied.
    const auto heading = textBlock("H", runs({"Title"}), BlockType::heading, attrs([](BlockAttributes &a) {
                                       a.level = 2;
                                       a.indent = 1;
                                       a.alignment = "center";
                                       a.quoted = true;
                                       a.childNote = "n";
                                       a.anchor = "x";
                                   }));
    CommandEditor end({heading});
    end.select(at("H", 0, 5));
    end.run<EnterCommand>("N");
    const BlockPtr after = end.document()->block(1);
    EXPECT_EQ(after->type(), BlockType::paragraph);
    EXPECT_EQ(after->attributes().indent, 1);
    EXPECT_EQ(after->attributes().alignment, "center");
    EXPECT_EQ(after->attributes().quoted, true);
    EXPECT_EQ(after->attributes().childNote, "n");
    EXPECT_FALSE(after->attributes().level);
    EXPECT_FALSE(after->attributes().anchor);

    // Inside the title both halves stay headings of level 2. Only Enter at the end starts a plain
    // paragraph.
    CommandEditor middle({heading});
    middle.select(at("H", 0, 2));
    middle.run<EnterCommand>("N");
    EXPECT_EQ(middle.document()->block(1)->type(), BlockType::heading);
    EXPECT_EQ(middle.document()->block(1)->attributes().level, 2);

    const auto todo = textBlock("T", runs({"todo"}), BlockType::listItem, attrs([](BlockAttributes &a) {
                                    a.listType = "task";
                                    a.checked = true;
                                }));
    // Splitting a ticked task leaves the tick on the first half, and the new item starts as
    // explicitly unticked.
    CommandEditor split({todo});
    split.select(at("T", 0, 2));
    split.run<EnterCommand>("N");
    EXPECT_EQ(split.document()->block(0)->attributes().checked, true);
    EXPECT_EQ(split.document()->block(1)->attributes().checked, false);

    const auto bullet = textBlock("B", runs({"item"}), BlockType::listItem);
    CommandEditor bulletEditor({bullet});
    bulletEditor.select(at("B", 0, 4));
    bulletEditor.run<EnterCommand>("N");
    EXPECT_EQ(bulletEditor.document()->block(1)->type(), BlockType::listItem);
    // An item that never had a checked state must not gain one: the value stays unset here, where
    // the task above gets false.
    EXPECT_FALSE(bulletEditor.document()->block(1)->attributes().checked);

    // Spaces alone, or a single embed, count as an empty item. Enter then adds no block but turns
    // the item into a paragraph that keeps its id.
    for (InlineList content : {runs({"   "}), InlineList{formula()}}) {
        const auto empty = textBlock("E", content, BlockType::listItem, attrs([](BlockAttributes &a) {
                                         a.listType = "ordered";
                                         a.indent = 2;
                                         a.anchor = "k";
                                         a.quoted = true;
                                     }));
        CommandEditor exit({empty});
        exit.select(at("E", 0, 0));
        exit.run<EnterCommand>("N");
        ASSERT_EQ(exit.blocks(), Lines{"E:paragraph:"});
        // One Enter removes one layer. The list type goes, while the indent, the anchor and the
        // quoting stay for the moment.
        EXPECT_EQ(exit.document()->block(0)->attributes().indent, 2);
        EXPECT_EQ(exit.document()->block(0)->attributes().anchor, "k");
        EXPECT_EQ(exit.document()->block(0)->attributes().quoted, true) << "leaves the list first";
        EXPECT_FALSE(exit.document()->block(0)->attributes().listType);
        EXPECT_EQ(exit.caret(), at("E", 0, 0));
    }

    CommandEditor quote({textBlock("Q", {}, BlockType::quote)});
    quote.select(at("Q", 0, 0));
    quote.run<EnterCommand>("N");
    EXPECT_EQ(quote.blocks(), Lines{"Q:paragraph:"});
    // Compared with true by inequality, so both an unset value and false pass.
    EXPECT_NE(quote.document()->block(0)->attributes().quoted, true);

    // An empty quoted heading loses its quoting and remains a heading, which shows that quoting is
    // taken off before the block type is changed.
    CommandEditor quotedHeading({textBlock("Q", {}, BlockType::heading, attrs([](BlockAttributes &a) {
                                               a.quoted = true;
                                               a.level = 3;
                                           }))});
    quotedHeading.select(at("Q", 0, 0));
    quotedHeading.run<EnterCommand>("N");
    EXPECT_EQ(quotedHeading.blocks(), Lines{"Q:heading:"});
    EXPECT_NE(quotedHeading.document()->block(0)->attributes().quoted, true);
}

TEST(EnterCommand, CodeObjectsCellsAndSelections) {
    // In code, Enter inserts a line break and makes no block, so the id "N" goes unused. The caret
    // moves from 3 to 4, just past the break.
    CommandEditor code({CodeBlockNode::create("C", {"abc def", "js"})});
    code.select(DocumentPosition::code("C", 0, 3));
    code.run<EnterCommand>("N");
    EXPECT_EQ(code.blocks(), Lines{"C:code:code:abc\n def"});
    EXPECT_EQ(code.caret(), DocumentPosition::code("C", 0, 4));

    // Images and dividers have no text to split. With the caret at offset 1 of the object, a new
    // paragraph goes in right after it and takes the caret.
    for (BlockPtr object : std::vector<BlockPtr>{ImageBlockNode::create("O"), DividerBlockNode::create("O")}) {
        CommandEditor editor({object, para("z", "z")});
        editor.select(DocumentPosition::object("O", 0, 1));
        editor.run<EnterCommand>("N");
        EXPECT_EQ(editor.document()->block(1)->id(), "N");
        EXPECT_EQ(editor.caret(), at("N", 1, 0));
    }
    CommandEditor callout({CalloutBlockNode::create("K", runs({"note"}))});
    // The caret is in the middle of "note", yet the callout keeps all its text and an empty
    // paragraph follows it.
    callout.select(at("K", 0, 2));
    callout.run<EnterCommand>("N");
    EXPECT_EQ(callout.blocks(), (Lines{"K:callout:callout:note", "N:paragraph:"}));

    CommandEditor cell({table("t", 1, 1)});
    // Offset 2 lies between "r0" and "c0", so the break goes into the cell's own text and the
    // table remains the only block.
    cell.select(DocumentPosition::tableCell("t", 0, 0, 0, 2));
    cell.run<EnterCommand>("N");
    EXPECT_EQ(cell.document()->blockCount(), 1);
    EXPECT_EQ(cellText(cell.document(), 0, 0, 0), "r0\nc0");

    CommandEditor range({para("a", "one"), para("b", "two"), para("c", "three"), para("d", "four")});
    // The range runs from after "t" in "two" to after "fo" in "four". Deleting it removes "c" and
    // would join the rest as "tur"; the split then happens at that joint, giving "t" and "ur".
    range.select(at("b", 1, 1), at("d", 3, 2));
    range.run<EnterCommand>("N");
    EXPECT_EQ(range.blocks(), (Lines{"a:paragraph:one", "b:paragraph:t", "N:paragraph:ur"}));
    EXPECT_EQ(range.session.history().undoStack().size(), 1u) << "the deletion and the split are one step";
    // A single undo has to bring back all four blocks, the deleted text included.
    ASSERT_TRUE(range.session.undo());
    EXPECT_EQ(range.document()->blockCount(), 4);
}

TEST(InsertBlocksCommand, SplitsAroundAnImage) {
    struct Case {
        int offset;
        Lines expected;
        int imageIndex;
    };
    // The command gets index 3 each time, so the caret decides the place. In the middle, the
    // paragraph splits and its tail gets the id "P-after". At either end nothing is split and no
    // empty paragraph is left; the image goes before the text at offset 0 and after it at offset
    // 5.
    const std::vector<Case> cases = {
        {2, {"a:paragraph:", "b:paragraph:", "c:paragraph:", "P:paragraph:he", "img:image:image", "P-after:paragraph:llo"}, 4},
        {0, {"a:paragraph:", "b:paragraph:", "c:paragraph:", "img:image:image", "P:paragraph:hello"}, 3},
        {5, {"a:paragraph:", "b:paragraph:", "c:paragraph:", "P:paragraph:hello", "img:image:image"}, 4},
    };
    for (const Case &c : cases) {
        CommandEditor editor({para("a"), para("b"), para("c"), para("P", "hello")});
        editor.select(at("P", 3, c.offset));
        editor.run<InsertBlocksCommand>(3, std::vector<BlockPtr>{ImageBlockNode::create("img")});
        EXPECT_EQ(editor.blocks(), c.expected) << c.offset;
        // Afterwards the image itself is selected, at its final index, and no longer the caret in
        // the text.
        EXPECT_EQ(*editor.session.selection(), objectSelection(editor.document()->block(c.imageIndex), c.imageIndex));
    }
    // The id for the tail is already in use by the next block, so a number is added. The order
    // becomes P, img, P-after-1, P-after.
    CommandEditor taken({para("P", "hello"), para("P-after")});
    taken.select(at("P", 0, 2));
    taken.run<InsertBlocksCommand>(0, std::vector<BlockPtr>{ImageBlockNode::create("img")});
    EXPECT_EQ(taken.document()->block(2)->id(), "P-after-1");
}

TEST(InsertBlocksCommand, EmptyParagraphsAndPlainInsertion) {
    // Index 0 is in front of the empty paragraph and index 1 behind it. Either way the divider
    // takes its place, since an empty paragraph holding the caret is replaced and not kept beside
    // the new block.
    for (int index : {0, 1}) {
        CommandEditor editor({para("E"), para("z", "z")});
        editor.select(at("E", 0, 0));
        editor.run<InsertBlocksCommand>(index, std::vector<BlockPtr>{DividerBlockNode::create("d")});
        EXPECT_EQ(editor.blocks(), (Lines{"d:divider:divider", "z:paragraph:z"})) << index;
    }
    CommandEditor formulaOnly({textBlock("E", {formula()}), para("z", "z")});
    formulaOnly.select(at("E", 0, 0));
    formulaOnly.run<InsertBlocksCommand>(0, std::vector<BlockPtr>{DividerBlockNode::create("d")});
    EXPECT_EQ(formulaOnly.document()->block(0)->id(), "d");

    // The caret stays in its own block when blocks go in front of it.
    CommandEditor plain({para("a", "x"), para("b", "caret")});
    plain.select(at("b", 1, 2));
    plain.run<InsertBlocksCommand>(0, std::vector<BlockPtr>{ImageBlockNode::create("i1"), ImageBlockNode::create("i2")});
    // Two blocks went in front, so the caret's index grows from 1 to 3 while its block id and
    // offset stay the same.
    EXPECT_EQ(plain.caret(), at("b", 3, 2));
    EXPECT_EQ(plain.document()->block(plain.caret().blockIndex)->id(), "b");
}

TEST(InsertBlocksCommand, CommentAnchorsFollowTheirBlock) {
    CommentThread thread;
    thread.id = "t1";
    thread.anchor.blockId = "B";
    thread.anchor.blockIndex = 1;
    DocumentSession session;
    session.replaceDocument(RichTextDocument::create(1, BlockVector({para("A", "a"), para("B", "b")}), {thread}));
    CommandExecutor executor(session);
    executor.execute(std::make_shared<InsertBlocksCommand>(
        1, std::vector<BlockPtr>{DividerBlockNode::create("d1"), DividerBlockNode::create("d2")}));
    ASSERT_EQ(session.document()->comments().size(), 1);
    // "B" moves from index 1 to 3 behind the two dividers, and the stored anchor has to move with
    // it even though no selection was set.
    EXPECT_EQ(session.document()->comments()[0].anchor.blockIndex, 3);

    // The document has four blocks by now. A start index of -1 or 9 is outside it, and the command
    // reports no change instead of throwing.
    EXPECT_FALSE(ReplaceBlocksCommand(-1, 1, {para("x")}).execute(session).changed);
    EXPECT_FALSE(ReplaceBlocksCommand(9, 1, {para("x")}).execute(session).changed);
}

// In a long document only the changed range of the block list is rebuilt; blocks, selection
// and anchors come out as in a short one.
TEST(InsertBlocksCommand, ALongDocumentSplicesItsBlockList) {
    std::vector<BlockPtr> blocks = paragraphs(500);
    CommentThread thread;
    thread.id = "t1";
    thread.anchor.blockId = "b300";
    thread.anchor.blockIndex = 300;
    DocumentSession session;
    session.replaceDocument(RichTextDocument::create(1, BlockVector(blocks), {thread}));
    CommandExecutor executor(session);
    session.setSelection(DocumentSelection::collapsed(at("b100", 100, 2)));
    // The three commands change the count from 500 to 501, 503 and back to 500. Each index refers
    // to the document as the previous command left it.
    const ChangeSet enter = executor.execute(std::make_shared<EnterCommand>("n1"));
    // After the split above, index 250 holds "b249", so the dividers go in front of that block.
    executor.execute(std::make_shared<InsertBlocksCommand>(
        250, std::vector<BlockPtr>{DividerBlockNode::create("d1"), DividerBlockNode::create("d2")}));
    const ChangeSet removal = executor.execute(std::make_shared<ReplaceBlocksCommand>(10, 3, std::vector<BlockPtr>{}));
    const DocumentPtr &document = session.document();
    ASSERT_EQ(document->blockCount(), 500);
    // Compares against the block list from before the first command, so the link between old and
    // new lists must hold across all three edits.
    EXPECT_TRUE(document->persistentBlocks()->changesSince(enter.before->persistentBlocks().get()));
    EXPECT_EQ(document->block(97)->plainText(), "te");
    EXPECT_EQ(document->block(98)->id(), "n1");
    EXPECT_EQ(document->block(98)->plainText(), "xt 100");
    // One block from Enter and two dividers push "b300" up by three, and removing three blocks
    // near the start brings it back to 300. The comment anchor below must end at the same index.
    EXPECT_EQ(document->indexOfBlockId("b300"), 300);
    EXPECT_EQ(document->indexOfBlockId("b11"), std::nullopt);
    ASSERT_EQ(document->comments().size(), 1);
    EXPECT_EQ(document->comments()[0].anchor.blockIndex, 300);
    // A split reports the shortened block as well as the new one; the blocks that merely moved
    // down are not listed.
    EXPECT_EQ(enter.summary.changedBlockIds, (QStringList{"b100", "n1"}));
    EXPECT_TRUE(enter.summary.structureChanged);
    EXPECT_EQ(removal.summary.removedBlockIds, (QStringList{"b10", "b11", "b12"}));
    // Samples both sides of each edit as well as the ends of the document. "b100", for example,
    // sits at 97 because three blocks before it are gone, and "b248" at 246 because Enter has
    // added one back.
    for (const auto &[index, id] : std::vector<std::pair<int, QString>>{{0, "b0"}, {9, "b9"}, {10, "b13"}, {96, "b99"},
                                                                         {97, "b100"}, {98, "n1"}, {99, "b101"}, {246, "b248"},
                                                                         {247, "d1"}, {248, "d2"}, {249, "b249"}, {499, "b499"}})
        EXPECT_EQ(document->block(index)->id(), id) << index;
}

TEST(InsertTextBlockAtSelectionCommand, AboveAndBelowAValidPosition) {
    CommandEditor editor({para("a", "x"), para("b", "y"), para("c", "z")});
    // The caret offset plays no part: the new block goes in as a whole below "c", and "c" is not
    // split.
    editor.select(at("c", 2, 1));
    editor.run<InsertTextBlockAtSelectionCommand>("n", TextBlockInsertionDirection::below);
    EXPECT_EQ(ids(*editor.document()).join(","), "a,b,c,n");
    EXPECT_EQ(editor.caret(), at("n", 3, 0));
    editor.select(at("b", 1, 0));
    editor.run<InsertTextBlockAtSelectionCommand>("m", TextBlockInsertionDirection::above);
    EXPECT_EQ(ids(*editor.document()).join(","), "a,m,b,c,n");

    const DocumentPtr before = editor.document();
    // The index 0 is valid but the id does not match the block there. Such a position is not
    // repaired from the index; the command leaves the document as it is.
    editor.select(at("wrong", 0, 0));
    editor.run<InsertTextBlockAtSelectionCommand>("o", TextBlockInsertionDirection::below);
    // Compares the document handles and not their contents, so even an equal copy would fail.
    EXPECT_EQ(editor.document(), before);
}

TEST(InsertVideoBlockCommand, SelectsTheNewVideo) {
    CommandEditor editor({para("a", "text"), para("b", "more")});
    // The caret is in the middle of "text", but this command goes by its index alone. Block "a"
    // stays whole and the video lands between the two paragraphs, selected as an object.
    editor.select(at("a", 0, 2));
    editor.run<InsertVideoBlockCommand>(1, "v", InsertVideoBlockCommand::Fields{"asset", {}, {}, "title", 1.5});
    EXPECT_EQ(ids(*editor.document()).join(","), "a,v,b");
    EXPECT_EQ(*editor.session.selection(), objectSelection(editor.document()->block(1), 1));
}
