/*
 * These tests cover commands that change a block's attributes or its code text: indent, task
 * state, code language, callout variant, code indentation and quoting. Most cases go through the
 * fixture's run and look at the document, the change summary or the undo stack; the property
 * setters are executed directly on the session, so that their own changed flag can be read. A
 * recurring rule is that a request which would alter nothing reports no change.
 */
#include "command_fixtures.h"

#include "zorv_richtext/codec/markdown_codec.h"

#include "zorv_richtext/commands/block_structure_commands.h"

#include <gtest/gtest.h>

using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {
} // namespace

TEST(IndentCommand, ClampsAndSkipsNonTextBlocks) {
    // Indent 8 is the upper limit: one more step leaves the block as it is and records nothing to
    // undo.
    CommandEditor deep({para("p", "x", attrs([](BlockAttributes &a) { a.indent = 8; }))});
    deep.select(at("p", 0, 0));
    EXPECT_FALSE(deep.run<IndentCommand>(1).summary.hasChanges);
    EXPECT_FALSE(deep.session.canUndo());

    CommandEditor editor({para("a", "x"), ImageBlockNode::create("i"), textBlock("l", runs({"y"}), BlockType::listItem)});
    editor.select(at("a", 0, 0), at("l", 2, 1));
    // The blocks start without an indent, so outdenting has nothing to lower. The undo count of 1
    // further down also depends on this run leaving no step behind.
    EXPECT_FALSE(editor.run<IndentCommand>(-1).summary.hasChanges);
    editor.run<IndentCommand>(1);
    EXPECT_EQ(editor.document()->block(0)->attributes().indent, 1);
    EXPECT_EQ(editor.document()->block(2)->attributes().indent, 1);
    EXPECT_EQ(editor.session.history().undoStack().size(), 1u) << "one step for all blocks";
}

TEST(ToggleTodoCommand, ParagraphsBecomeTasksAndTasksFlip) {
    auto checked = textBlock("c", runs({"c"}), BlockType::listItem, attrs([](BlockAttributes &a) {
                                 a.listType = "task";
                                 a.checked = true;
                             }));
    auto unchecked = textBlock("u", runs({"u"}), BlockType::listItem, attrs([](BlockAttributes &a) {
                                   a.listType = "task";
                                   a.checked = false;
                               }));
    CommandEditor editor({para("p", "p"), checked, unchecked, textBlock("b", runs({"b"}), BlockType::listItem)});
    // The selection ends at offset 0 of the last block, and that block is still toggled.
    editor.select(at("p", 0, 0), at("b", 3, 0));
    editor.run<ToggleTodoCommand>();
    const auto &doc = editor.document();
    EXPECT_EQ(doc->block(0)->type(), BlockType::listItem);
    EXPECT_EQ(doc->block(0)->attributes().listType, "task");
    EXPECT_EQ(doc->block(0)->attributes().checked, false);
    EXPECT_EQ(doc->block(1)->attributes().checked, false);
    EXPECT_EQ(doc->block(2)->attributes().checked, true);
    // The bullet had no check state, and toggling gives it an unchecked one without turning it
    // into a task.
    EXPECT_EQ(doc->block(3)->attributes().checked, false);
    EXPECT_FALSE(doc->block(3)->attributes().listType) << "a bullet stays a bullet";

    CommandEditor bullet({textBlock("b", runs({"b"}), BlockType::listItem)});
    // Setting a check state, unlike toggling, does nothing on a bullet. On a task it reports a
    // change only when the value differs.
    EXPECT_FALSE(SetTodoCheckedCommand(0, true).execute(bullet.session).changed);
    CommandEditor task({checked});
    EXPECT_FALSE(SetTodoCheckedCommand(0, true).execute(task.session).changed);
    EXPECT_TRUE(SetTodoCheckedCommand(0, false).execute(task.session).changed);
}

TEST(BlockPropertyCommands, CodeLanguageAndCalloutVariant) {
    // Only the first word is kept. Mermaid is lowered to its one spelling, whereas other names
    // such as "Json" keep their case.
    EXPECT_EQ(SetCodeLanguageCommand::normalizeCodeLanguage("  Mermaid graph TD "), "mermaid");
    EXPECT_EQ(SetCodeLanguageCommand::normalizeCodeLanguage(" Json "), "Json");
    // Unicode white space separates the first word, as the Markdown codec reads it.
    for (const char16_t space : {u'\u3000', u'\u00a0', u'\u2028'}) {
        const QString language = QStringLiteral("mermaid") + QChar(space) + QStringLiteral("graph");
        EXPECT_EQ(SetCodeLanguageCommand::normalizeCodeLanguage(language), "mermaid");
        EXPECT_TRUE(MarkdownCodec::isMermaidCodeLanguage(language));
    }
    EXPECT_EQ(SetCodeLanguageCommand::normalizeCodeLanguage(QChar(0x3000) + QStringLiteral("js") + QChar(0xA0)), "js");
    CommandEditor editor({CodeBlockNode::create("c", {"x", "js"}), CalloutBlockNode::create("k", {}, "warning")});
    // The stored language is already "js", so nothing changes; " py " is trimmed before it is
    // compared and stored.
    EXPECT_FALSE(SetCodeLanguageCommand("js", 0).execute(editor.session).changed);
    EXPECT_TRUE(SetCodeLanguageCommand(" py ", 0).execute(editor.session).changed);
    // Variants are compared without regard to case, so "Warning" equals the stored "warning".
    EXPECT_FALSE(SetCalloutVariantCommand("Warning", 1).execute(editor.session).changed);
    CommandEditor info({CalloutBlockNode::create("k")});
    // A callout created without a variant already counts as what "tip" stands for, so only
    // "danger" changes it.
    EXPECT_FALSE(SetCalloutVariantCommand("tip", 0).execute(info.session).changed);
    EXPECT_TRUE(SetCalloutVariantCommand("danger", 0).execute(info.session).changed);
}

TEST(IndentCodeBlockCommand, LinesAndTheSelectionFollow) {
    struct Case {
        const char *name;
        QString code;
        bool outdent;
        int base;
        int extent;
        QString expected;
        int newBase;
        int newExtent;
    };
    // Indenting puts two spaces before a line, and an offset moves by what was added up to it:
    // with both lines selected, 0 becomes 2 and 7 becomes 11. In "abc\ndef" offset 4 is the start
    // of the second line, so a selection ending there leaves that line out. Outdenting takes one
    // tab or at most two spaces, and a caret within the removed blanks stops at the line start
    // instead of going negative.
    const std::vector<Case> cases = {
        {"caret inside the second line", "abc\ndef", false, 5, 5, "abc\n  def", 7, 7},
        {"both lines", "abc\ndef", false, 0, 7, "  abc\n  def", 2, 11},
        {"a selection ending after the line break", "abc\ndef", false, 0, 4, "  abc\ndef", 2, 6},
        {"tab", "\tx", true, 2, 2, "x", 1, 1},
        {"one space", " x", true, 2, 2, "x", 1, 1},
        {"three spaces lose two", "   x", true, 4, 4, " x", 2, 2},
        {"caret inside the removed blanks", "  x", true, 1, 1, "x", 0, 0},
    };
    for (const Case &c : cases) {
        CommandEditor editor({CodeBlockNode::create("c", {c.code, ""})});
        editor.select(DocumentPosition::code("c", 0, c.base), DocumentPosition::code("c", 0, c.extent));
        editor.run<IndentCodeBlockCommand>(c.outdent);
        EXPECT_EQ(editor.document()->block(0)->plainText(), c.expected) << c.name;
        EXPECT_EQ(editor.session.selection()->base.offset, c.newBase) << c.name;
        EXPECT_EQ(editor.session.selection()->extent.offset, c.newExtent) << c.name;
    }
    CommandEditor plain({CodeBlockNode::create("c", {"x\ny", ""})});
    plain.select(DocumentPosition::code("c", 0, 0), DocumentPosition::code("c", 0, 3));
    // Neither line starts with a blank, so outdenting has nothing to remove.
    EXPECT_FALSE(plain.run<IndentCodeBlockCommand>(true).summary.hasChanges);
}

TEST(ToggleQuoteCommand, QuotesAllThenUnquotesAll) {
    CommandEditor editor({textBlock("q", runs({"q"}), BlockType::quote), para("p", "p")});
    editor.select(at("q", 0, 0), at("p", 1, 1));
    // One block in the selection is not yet marked as quoted, so the first run quotes both. The
    // block of type quote turns into a paragraph carrying the quoted attribute, so both end in the
    // same form.
    editor.run<ToggleQuoteCommand>();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(editor.document()->block(i)->type(), BlockType::paragraph);
        EXPECT_EQ(editor.document()->block(i)->attributes().quoted, true);
    }
    // Now both are quoted, and the same command takes the mark off.
    editor.run<ToggleQuoteCommand>();
    for (int i = 0; i < 2; ++i)
        EXPECT_NE(editor.document()->block(i)->attributes().quoted, true);
}
