/*
 * These tests cover changing the type and the alignment of the blocks under a selection. Expected
 * types are written as short strings built from a block's type and its set attributes, so one
 * comparison shows both what a conversion adds and what it drops. The two commands differ in
 * reach: the type command passes over blocks that hold no text, such as code and tables, while
 * alignment also applies to images and tables as blocks. They differ on repeats too, since setting
 * a type again still reports a change and setting the same alignment again records nothing.
 */
#include "command_fixtures.h"

#include "zorv_richtext/commands/block_type_commands.h"

#include <gtest/gtest.h>

using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {



// Type and the set attributes, e.g. "listItem level=2 list=task checked=0 indent=1 quoted".
std::string describeType(const BlockPtr &block) {
    // An unset check state is left out while false prints as checked=0, so the two can be told
    // apart. An indent of 0 and a quoted value of false are left out like unset ones.
    const BlockAttributes &a = block->attributes();
    QString s = name(block->type());
    if (a.level)
        s += QStringLiteral(" level=%1").arg(*a.level);
    if (a.listType)
        s += " list=" + *a.listType;
    if (a.checked)
        s += QStringLiteral(" checked=%1").arg(int(*a.checked));
    if (a.indent && *a.indent != 0)
        s += QStringLiteral(" indent=%1").arg(*a.indent);
    if (a.alignment)
        s += " align=" + *a.alignment;
    if (a.quoted == true)
        s += " quoted";
    return s.toStdString();
}

} // namespace

TEST(SetBlockTypeCommand, TargetsAndTheAttributesTheyKeep) {
    const auto paragraph = para("b", "text");
    const auto heading3 = textBlock("b", runs({"text"}), BlockType::heading, attrs([](BlockAttributes &a) {
                                        a.level = 3;
                                    }));
    // This block sets every attribute that a conversion might keep or drop, so the cases below
    // show which ones survive.
    const auto checkedTask = textBlock("b", runs({"text"}), BlockType::listItem, attrs([](BlockAttributes &a) {
                                           a.listType = "task";
                                           a.checked = true;
                                           a.indent = 2;
                                           a.alignment = "right";
                                           a.quoted = true;
                                       }));
    const auto quoteType = textBlock("b", runs({"text"}), BlockType::quote);
    using Options = SetBlockTypeCommand::Options;
    struct Case {
        const char *name;
        BlockPtr block;
        BlockType type;
        Options options;
        std::string expected;
    };
    // Options are filled in order: selection, level, list type, check state. {{}, {}, "task",
    // true} therefore leaves the selection and level open. Indent, alignment and quoting survive a
    // type change, but the check state goes when the result is a plain bullet or a paragraph.
    // Asking for quote sets the quoted mark and keeps a heading a heading; only a block of type
    // quote becomes a paragraph.
    const std::vector<Case> cases = {
        {"heading without a level on a paragraph", paragraph, BlockType::heading, {}, "heading level=1"},
        {"heading without a level keeps level 3", heading3, BlockType::heading, {}, "heading level=3"},
        {"heading with level 2", heading3, BlockType::heading, {{}, 2}, "heading level=2"},
        {"task list without checked", paragraph, BlockType::listItem, {{}, {}, "task"},
         "listItem list=task checked=0"},
        {"task list with checked", paragraph, BlockType::listItem, {{}, {}, "task", true},
         "listItem list=task checked=1"},
        {"check is read as task", paragraph, BlockType::listItem, {{}, {}, "check"}, "listItem list=task checked=0"},
        {"bullets have no check state", checkedTask, BlockType::listItem, {},
         "listItem indent=2 align=right quoted"},
        {"ordered keeps the check state", checkedTask, BlockType::listItem, {{}, {}, "ordered"},
         "listItem list=ordered checked=1 indent=2 align=right quoted"},
        {"paragraph on a checked task", checkedTask, BlockType::paragraph, {}, "paragraph indent=2 align=right quoted"},
        {"quote on a heading", heading3, BlockType::quote, {}, "heading level=3 quoted"},
        {"quote on a quote block", quoteType, BlockType::quote, {}, "paragraph quoted"},
        {"paragraph on a paragraph", paragraph, BlockType::paragraph, {}, "paragraph"},
    };
    for (const Case &c : cases) {
        CommandEditor editor({c.block});
        editor.select(at("b", 0, 2));
        const ChangeSet change = editor.run<SetBlockTypeCommand>(c.type, c.options);
        EXPECT_EQ(describeType(editor.document()->block(0)), c.expected) << c.name;
        EXPECT_EQ(editor.document()->block(0)->plainText(), "text") << c.name;
        // A second editor calls execute without the executor, because the changed flag belongs to
        // the command's own result. It is true even for a paragraph turned into a paragraph.
        CommandEditor direct({c.block});
        direct.select(at("b", 0, 2));
        EXPECT_TRUE(SetBlockTypeCommand(c.type, c.options).execute(direct.session).changed)
            << c.name << ": also when nothing differs";
        EXPECT_EQ(change.description, "setBlockType") << c.name;
        // The id and text stay the same, so the caret keeps its place at offset 2.
        EXPECT_EQ(editor.caret(), at("b", 0, 2)) << c.name;
    }
}

TEST(SetBlockTypeCommand, QuotedStaysThroughALaterTypeChange) {
    CommandEditor editor({textBlock("h", runs({"h"}), BlockType::heading)});
    editor.select(at("h", 0));
    // The first run leaves a heading marked as quoted, and the second changes only the type. The
    // mark is an attribute and not a type, which is why it outlives the heading.
    editor.run<SetBlockTypeCommand>(BlockType::quote);
    editor.run<SetBlockTypeCommand>(BlockType::paragraph);
    EXPECT_EQ(describeType(editor.document()->block(0)), "paragraph quoted");
}

TEST(SetBlockTypeCommand, OnlyTextBlocksUnderTheSelectionChangeInOneStep) {
    CommandEditor editor({para("a", "a"), CodeBlockNode::create("c", {"x", ""}), table("t", 1, 1), para("b", "b"),
                          para("z", "z")});
    // The range runs from block 0 to block 3 and takes in the code block and the table, which stay
    // as they are. Block 3 counts although the selection ends at its offset 0; block 4 lies
    // outside.
    editor.select(at("a", 0, 1), at("b", 3, 0));
    editor.run<SetBlockTypeCommand>(BlockType::heading, SetBlockTypeCommand::Options{{}, 2});
    std::vector<std::string> types;
    editor.document()->forEachBlock([&](int, const BlockPtr &b) { types.push_back(describeType(b)); });
    EXPECT_EQ(types, (std::vector<std::string>{"heading level=2", "code", "table", "heading level=2", "paragraph"}));
    EXPECT_EQ(editor.session.history().undoStack().size(), 1u);
    // Both headings were made in one step, so a single undo also brings back the last of them.
    ASSERT_TRUE(editor.session.undo());
    EXPECT_EQ(describeType(editor.document()->block(3)), "paragraph");

    // Comparing the document pointer further down proves that the refused runs did not even put an
    // equal copy in its place.
    const DocumentPtr before = editor.document();
    for (BlockType refused : {BlockType::code, BlockType::table, BlockType::divider})
        EXPECT_FALSE(editor.run<SetBlockTypeCommand>(refused).summary.hasChanges);
    // With the caret in code there is no text block to convert, and without a selection there is
    // no target at all.
    editor.select(DocumentPosition::code("c", 1, 0));
    EXPECT_FALSE(editor.run<SetBlockTypeCommand>(BlockType::heading).summary.hasChanges) << "no text block visited";
    editor.session.setSelection(std::nullopt);
    EXPECT_FALSE(editor.run<SetBlockTypeCommand>(BlockType::heading).summary.hasChanges);
    EXPECT_EQ(editor.document(), before);

    // A given selection wins over the session's.
    editor.run<SetBlockTypeCommand>(BlockType::listItem,
                                    SetBlockTypeCommand::Options{DocumentSelection::collapsed(at("z", 4))});
    EXPECT_EQ(describeType(editor.document()->block(4)), "listItem");
}

TEST(SetAlignmentCommand, EveryBlockKindUnderTheSelectionInOneStep) {
    CommandEditor editor({para("p", "p"), ImageBlockNode::create("i", {}, attrs([](BlockAttributes &a) {
                                                                        a.alignment = "left";
                                                                    })),
                          table("t", 1, 1), para("z", "z")});
    // The selection ends after the image at index 1, so the table and the last paragraph are not
    // reached.
    editor.select(at("p", 0, 0), DocumentPosition::object("i", 1, 1));
    const ChangeSet change = editor.run<SetAlignmentCommand>(QString("center"));
    EXPECT_EQ(change.description, "setAlignment");
    EXPECT_EQ(editor.document()->block(0)->attributes().alignment, "center");
    EXPECT_EQ(editor.document()->block(1)->attributes().alignment, "center");
    EXPECT_FALSE(editor.document()->block(3)->attributes().alignment);
    EXPECT_EQ(editor.session.history().undoStack().size(), 1u);

    const DocumentPtr aligned = editor.document();
    // Both blocks are already centred, so the session keeps the very same document object and the
    // undo stack does not grow.
    const ChangeSet again = editor.run<SetAlignmentCommand>(QString("center"));
    EXPECT_EQ(editor.document(), aligned);
    EXPECT_EQ(editor.session.history().undoStack().size(), 1u) << "nothing to record";
    EXPECT_EQ(again.selectionAfter, again.selectionBefore);

    // No value means that the alignment is removed, not set to a default. The image is rebuilt
    // with empty attributes but must keep its id and type.
    editor.run<SetAlignmentCommand>(std::nullopt);
    EXPECT_TRUE(editor.document()->block(1)->attributes().isEmpty()) << "the image had only its alignment";
    EXPECT_FALSE(editor.document()->block(0)->attributes().alignment);
    EXPECT_EQ(editor.document()->block(1)->id(), "i");
    EXPECT_EQ(editor.document()->block(1)->type(), BlockType::image);

    // This selection runs backward, from block 3 up to the table at block 2, and both ends count.
    // The table is met as an object here, so its own attribute is set and its cells stay
    // unaligned.
    editor.select(at("z", 3, 0), DocumentPosition::object("t", 2, 0));
    editor.run<SetAlignmentCommand>(QString("right"));
    EXPECT_EQ(editor.document()->block(2)->attributes().alignment, "right") << "the table block itself";
    EXPECT_FALSE(blockCast<TableBlockNode>(editor.document()->block(2))->table().cellAt(0, 0)->alignment());
}

TEST(SetAlignmentCommand, ASelectionInsideATableIsLeftAlone) {
    CommandEditor editor({para("p", "p"), table("t", 2, 2)});
    const DocumentPtr before = editor.document();
    // A position in a cell lies inside the table block, and this command leaves such selections
    // alone, whether they are a caret or a range over several cells.
    editor.select(DocumentPosition::tableCell("t", 1, 0, 0, 1));
    EXPECT_FALSE(editor.run<SetAlignmentCommand>(QString("center")).summary.hasChanges);
    editor.select(DocumentPosition::tableCell("t", 1, 0, 0, 1), DocumentPosition::tableCell("t", 1, 1, 1, 0));
    EXPECT_FALSE(editor.run<SetAlignmentCommand>(QString("center")).summary.hasChanges);
    // Block index 7 does not exist in a document of two blocks; the command must refuse it without
    // touching the document.
    editor.select(at("p", 7, 0));
    EXPECT_FALSE(editor.run<SetAlignmentCommand>(QString("center")).summary.hasChanges) << "outside the document";
    EXPECT_EQ(editor.document(), before);
    EXPECT_FALSE(editor.session.canUndo());
}
