/*
 * Tests the commands that insert inline embeds and those that rewrite the source of inline and
 * block formulas. Most tests load a few blocks, run a command at a caret or at an explicit
 * position, and compare the rendered document and the undo count. Since the rendering omits embed
 * data, formula tests read the data from the node itself. Refused commands are checked by holding
 * on to the document from before the run and expecting the same one afterwards, with no step
 * added.
 */
#include "command_fixtures.h"

#include "zorv_richtext/commands/embed_commands.h"
#include "zorv_richtext/commands/table_cell_editing.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

std::shared_ptr<const InlineEmbed> formulaWith(Json data) {
    return InlineEmbed::create(QStringLiteral("formula"), std::move(data));
}

// The node argument counts nodes, not text units: in "ab", formula, "c" the formula is node 1
// although its offset is 2. The result is a reference into the node, which must stay alive while
// it is used.
const Json &embedDataAt(const DocumentPtr &document, int index, int node) {
    return blockCast<TextBlockNode>(document->block(index))->content()[node]->asEmbed()->data();
}

} // namespace

TEST(InsertInlineEmbedCommand, AtTheCaretOfTextAndCells) {
    CommandEditor editor({para("P", "abcd")});
    // Offset 2 splits "abcd" into "ab" and "cd". The embed takes one unit, from 2 to 3, so the
    // caret ends at 3.
    editor.select(at("P", 0, 2));
    editor.run<InsertInlineEmbedCommand>("formula", Json{{"text", ""}});
    EXPECT_EQ(editor.blocks(), (std::vector<std::string>{"P:paragraph:ab|{formula}|cd"}));
    EXPECT_EQ(editor.caret(), at("P", 0, 3));
    EXPECT_EQ(undoSteps(editor), 1u);
    EXPECT_EQ(editor.session.history().undoStack().back().description, "insertInlineEmbed:formula");

    // Next to a run whose text is a blank, only the placeholder unit becomes the embed.
    CommandEditor blanks({para("P", "a  b")});
    // The caret stands between the two blanks, and both must survive: one stays at the end of "a
    // ", the other at the start of " b".
    blanks.select(at("P", 0, 2));
    blanks.run<InsertInlineEmbedCommand>("formula");
    EXPECT_EQ(blanks.blocks(), (std::vector<std::string>{"P:paragraph:a |{formula}| b"}));

    CommandEditor cell({table("t", 2, 2)});
    // The numbers are block index, row, column and offset. "r1c0" has 4 units, so offset 9 becomes
    // 4 and the caret lands on 5.
    cell.select(DocumentPosition::tableCell("t", 0, 1, 0, 9));
    cell.run<InsertInlineEmbedCommand>("mention", Json{{"name", "m"}});
    EXPECT_EQ(describe(cellTextBlock(*blockCast<TableBlockNode>(cell.document()->block(0))->table().cellAt(1, 0))),
              "r1c0|{mention}");
    EXPECT_EQ(cell.caret(), DocumentPosition::tableCell("t", 0, 1, 0, 5)) << "offset clamped, then one past the embed";
}

TEST(InsertInlineEmbedCommand, ASelectionIsDeletedFirstInTheSameStep) {
    CommandEditor editor({para("P", "hello"), para("Q", "world")});
    // The selection runs from after "h" to before "ld". Deleting it joins the rest of Q onto P,
    // and the embed goes in at the join, offset 1.
    editor.select(at("P", 0, 1), at("Q", 1, 3));
    editor.run<InsertInlineEmbedCommand>("emoji", Json{{"code", "smile"}});
    EXPECT_EQ(editor.blocks(), (std::vector<std::string>{"P:paragraph:h|{emoji}|ld"}));
    EXPECT_EQ(editor.caret(), at("P", 0, 2));
    EXPECT_EQ(undoSteps(editor), 1u);
    // One undo has to bring back both paragraphs, which would fail if deletion and insertion were
    // recorded as separate steps.
    editor.session.undo();
    EXPECT_EQ(editor.blocks(), (std::vector<std::string>{"P:paragraph:hello", "Q:paragraph:world"}));
}

TEST(InsertInlineEmbedCommand, OtherBlocksAreLeftAlone) {
    CommandEditor editor({CalloutBlockNode::create("K", runs({"note"})), CodeBlockNode::create("C", {"x = 1", ""})});
    // One snapshot serves both refusals below, the callout and the code block, so neither run may
    // put a new document into the session.
    const DocumentPtr before = editor.document();
    editor.select(at("K", 0, 2));
    editor.run<InsertInlineEmbedCommand>("mention");
    editor.select(DocumentPosition::code("C", 1, 1));
    editor.run<InsertInlineEmbedCommand>("mention");
    EXPECT_EQ(editor.document(), before);
    EXPECT_EQ(undoSteps(editor), 0u);

    // A selection deleted before a refused insertion is still one undoable step.
    CommandEditor code({CodeBlockNode::create("C", {"abcdef", ""})});
    // Units 1 to 3 are "bc", so "adef" remains. The embed is refused by the code block, but the
    // deletion stands and has to be undoable.
    code.select(DocumentPosition::code("C", 0, 1), DocumentPosition::code("C", 0, 3));
    code.run<InsertInlineEmbedCommand>("mention");
    EXPECT_EQ(code.blocks(), (std::vector<std::string>{"C:code:code:adef"}));
    EXPECT_EQ(undoSteps(code), 1u);
}

TEST(ReplacePlaceholderWithEmbed, CutsOneUnitOrAppends) {
    const InlinePtr embed = formula();
    // The blank at offset 2 is cut out, and both halves keep their bold while the embed carries no
    // marks.
    EXPECT_EQ(describe(replacePlaceholderWithEmbed(InlineList{bold("ab cd")}, 2, embed)), "ab[b]|{formula}|cd[b]");
    // The placeholder was the whole run, and no empty run may be left beside the embed.
    EXPECT_EQ(describe(replacePlaceholderWithEmbed(InlineList{run(" ")}, 0, embed)), "{formula}");
    // Offset 7 lies past the two units, so nothing is cut and the embed goes to the end.
    EXPECT_EQ(describe(replacePlaceholderWithEmbed(InlineList{run("ab")}, 7, embed)), "ab|{formula}");
    EXPECT_EQ(describe(replacePlaceholderWithEmbed(InlineList{mention(), run("x")}, 0, embed)), "{mention}|x|{formula}")
        << "an embed at the offset is no placeholder";
}

TEST(UpdateInlineFormulaCommand, StoresTheTrimmedSourceUnderEveryKey) {
    // The run "ab" covers offsets 0 to 2, the formula is the unit at 2, and "c" starts at 3. The
    // data starts with just one of the source keys, to show that the missing ones are added and
    // that "display" is kept.
    const auto block = TextBlockNode::paragraph(
        "P", InlineList{run("ab"), formulaWith(Json{{"text", "x"}, {"display", true}}), run("c")});
    CommandEditor editor({block});
    // The caret is put away from the formula, so that an update moving it to the target position
    // would show.
    editor.select(at("P", 0, 4));
    editor.run<UpdateInlineFormulaCommand>(at("P", 0, 2), "  a^2 ");
    const Json &data = embedDataAt(editor.document(), 0, 1);
    EXPECT_EQ(data, (Json{{"text", "a^2"}, {"display", true}, {"latex", "a^2"}, {"value", "a^2"}, {"formula", "a^2"}}));
    EXPECT_EQ(editor.caret(), at("P", 0, 4)) << "the caret stays";
    EXPECT_EQ(undoSteps(editor), 1u);

    struct Case {
        const char *name;
        DocumentPosition position;
        QString source;
    };
    // These cases run in turn on the same editor, so the undo count must stay at the 1 left by the
    // first update. The first case relies on that update having stored "a^2". The position has to
    // be the embed's own offset: 3 is already the start of "c". The last case has a matching id,
    // index and offset but is a code position.
    for (const Case &c : std::vector<Case>{{"same source again", at("P", 0, 2), "a^2"},
                                           {"one unit after the embed", at("P", 0, 3), "b"},
                                           {"on a run", at("P", 0, 0), "b"},
                                           {"blank source", at("P", 0, 2), "   "},
                                           {"code path", DocumentPosition::code("P", 0, 2), "b"}}) {
        const DocumentPtr before = editor.document();
        editor.run<UpdateInlineFormulaCommand>(c.position, c.source);
        EXPECT_EQ(editor.document(), before) << c.name;
        EXPECT_EQ(undoSteps(editor), 1u) << c.name;
    }

    // A mention at the offset is not a formula.
    CommandEditor mentionEditor({TextBlockNode::paragraph("P", InlineList{mention()})});
    // No selection is set, because this command takes its target as an argument.
    mentionEditor.run<UpdateInlineFormulaCommand>(at("P", 0, 0), "x");
    EXPECT_EQ(undoSteps(mentionEditor), 0u);
}

TEST(UpdateInlineFormulaCommand, InATableCell) {
    CommandEditor editor({table("t", 1, 2)});
    // Offset 1 in "r0c1" gives "r", formula, "0c1", so the formula is node 1 of the cell and its
    // offset is also 1.
    editor.select(DocumentPosition::tableCell("t", 0, 0, 1, 1));
    editor.run<InsertInlineEmbedCommand>("formula", Json{{"text", ""}});
    // With the selection gone, the command has no caret to keep and sets one at the position it
    // was given.
    editor.session.setSelection(std::nullopt);
    editor.run<UpdateInlineFormulaCommand>(DocumentPosition::tableCell("t", 0, 0, 1, 1), "y");
    auto cell = blockCast<TableBlockNode>(editor.document()->block(0))->table().cellAt(0, 1);
    EXPECT_EQ(cellTextBlock(*cell)->content()[1]->asEmbed()->data()["latex"], "y");
    EXPECT_EQ(editor.caret(), DocumentPosition::tableCell("t", 0, 0, 1, 1)) << "a caret when the session had none";
    EXPECT_EQ(undoSteps(editor), 2u);
}

TEST(UpdateBlockFormulaCommand, FallbackTextFollowsOnlyWhenSet) {
    // F1 has a fallback text and F2 was made without one. F2's type has blanks around it and must
    // still count as a formula.
    CommandEditor editor({BlockEmbedNode::create("F1", "formula", Json{{"latex", "a"}, {"size", 2}}, "old"),
                          BlockEmbedNode::create("F2", " formula ", Json{{"text", "a"}}),
                          BlockEmbedNode::create("M", "mermaid", Json{{"text", "graph"}})});
    editor.run<UpdateBlockFormulaCommand>("F1", " b+c ");
    // The node is looked up again after the run, since an update puts a new node in the document.
    auto f1 = blockCast<BlockEmbedNode>(editor.document()->block(0));
    EXPECT_EQ(f1->fallbackText(), "b+c");
    EXPECT_EQ(f1->formulaText(), "b+c");
    EXPECT_EQ(f1->data(), (Json{{"latex", "b+c"}, {"size", 2}, {"text", "b+c"}, {"value", "b+c"}, {"formula", "b+c"}}));

    editor.run<UpdateBlockFormulaCommand>("F2", "d");
    auto f2 = blockCast<BlockEmbedNode>(editor.document()->block(1));
    EXPECT_EQ(f2->fallbackText(), "");
    EXPECT_EQ(f2->formulaText(), "d");
    EXPECT_EQ(undoSteps(editor), 2u);

    // Four refusals, in order: a source equal to the stored one, a blank source, an embed of
    // another type and an unknown id. The undo count after the loop covers them together.
    for (auto [id, source] : std::vector<std::pair<QString, QString>>{
             {"F2", "d"}, {"F1", " "}, {"M", "x"}, {"missing", "x"}}) {
        const DocumentPtr before = editor.document();
        editor.run<UpdateBlockFormulaCommand>(id, source);
        EXPECT_EQ(editor.document(), before) << id.toStdString();
    }
    EXPECT_EQ(undoSteps(editor), 2u);
}
