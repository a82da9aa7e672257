/*
 * Tests the functions that edit inline content by offset, and the table cell functions that apply
 * such edits inside a document. The inline functions take a list and return a new one, so they are
 * tested on plain values without a session. The cell functions find their target by block index,
 * row and column, change the session's document and report through a CommandResult whether
 * anything changed and where the selection goes. Both groups use the same offsets, in which a
 * UTF-16 unit or an embed counts as one.
 */
#include "command_fixtures.h"

#include "zorv_richtext/commands/table_cell_editing.h"

#include <gtest/gtest.h>

using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {
// Bold together with comment and revision ids, so a test can see that changing a link leaves the
// other attributes in place.
TextAttributes commented() {
    TextAttributes a;
    a.bold = true;
    a.commentIds = {"c1"};
    a.revisionIds = {"r1"};
    return a;
}
} // namespace

TEST(InlineEditing, LengthCountsAnEmbedAsOneUnit) {
    // Two units of "ab", one for the formula and one for "c" make 4.
    EXPECT_EQ(inlineNodesLength(InlineList{run("ab"), formula(), run("c")}), 4);
    EXPECT_EQ(inlineNodesLength(InlineList{}), 0);
}

TEST(InlineEditing, InsertCases) {
    struct Case {
        const char *name;
        InlineList content;
        int offset;
        TextAttributes attributes;
        std::string expected;
    };
    // Offsets are clamped to the content: 99 in "ab" acts as 2 and -3 acts as 0. Inserted text
    // takes just the attributes passed in, not those around it, and joins a neighbour whose
    // attributes are equal. So at offset 2 between bold "ab" and plain "cd", a plain X goes into
    // the second run and gives "Xcd".
    const std::vector<Case> cases = {
        {"bold inside a plain run", {run("ab")}, 1, boldAttrs(), "a|X[b]|b"},
        {"plain inside a plain run merges", {run("ab")}, 1, {}, "aXb"},
        {"empty content", {}, 0, {}, "X"},
        {"past the end appends", {run("ab")}, 99, {}, "abX"},
        {"negative goes first", {bold("ab")}, -3, {}, "X|ab[b]"},
        {"just after an embed", {run("a"), mention(), bold("c")}, 2, {}, "a|{mention}|X|c[b]"},
        {"at a boundary between runs", {bold("ab"), run("cd")}, 2, {}, "ab[b]|Xcd"},
        {"plain into bold does not inherit", {bold("hello")}, 3, {}, "hel[b]|X|lo[b]"},
    };
    for (const Case &c : cases) {
        // Kept for the check below that the insertion returns a new list and leaves its input as
        // it was.
        InlineList before = c.content;
        EXPECT_EQ(describe(insertInline(c.content, c.offset, "X", c.attributes)), c.expected) << c.name;
        EXPECT_TRUE(before == c.content) << "input untouched: " << c.name;
    }
}

TEST(InlineEditing, DeleteDropsEmbedsAndJoinsTheSides) {
    const InlineList content{bold("ab"), mention(), bold("cd")};
    // The content is "ab" at 0 to 2, the mention at 2 and "cd" from 3 to 5. Deleting 1 to 3
    // removes "b" and the mention, and the bold "a" and "cd" then meet and join.
    EXPECT_EQ(describe(deleteInline(content, 1, 3)), "acd[b]");
    const InlineList copy = deleteInline(content, 2, 2);
    ASSERT_EQ(copy.size(), 3);
    EXPECT_EQ(describe(copy), "ab[b]|{mention}|cd[b]");
    EXPECT_EQ(describe(deleteInline(InlineList{bold("a"), bold("b")}, 3, 3)), "a[b]|b[b]") << "no merge when nothing deleted";
    // The range is clamped to 0 to 5, which empties the list.
    EXPECT_EQ(describe(deleteInline(content, -5, 99)), "");
}

TEST(InlineEditing, SplitCases) {
    const InlineList content{run("ab"), bold("cd")};
    // Offset 2 is the border between the runs, so neither side gets an empty run.
    InlineSplit split = splitInline(content, 2);
    EXPECT_EQ(describe(split.before), "ab");
    EXPECT_EQ(describe(split.after), "cd[b]");
    split = splitInline(content, 0);
    EXPECT_TRUE(split.before.isEmpty());
    EXPECT_EQ(describe(split.after), "ab|cd[b]");
    // Offset 3 falls inside the bold run; both pieces keep the bold.
    split = splitInline(content, 3);
    EXPECT_EQ(describe(split.before), "ab|c[b]");
    EXPECT_EQ(describe(split.after), "d[b]");
    // Past the end, the whole content goes to the first half.
    split = splitInline(content, 10);
    EXPECT_TRUE(split.after.isEmpty());
}

TEST(InlineEditing, LinkKeepsCommentAndRevisionIds) {
    const InlineList content{run("abcdef", commented())};
    EXPECT_EQ(describe(withUrl(content, 2, 4, QStringLiteral("https://x"))),
              "ab[b#c1%r1]|cd[b@https://x#c1%r1]|ef[b#c1%r1]");
    const InlineList linked = withUrl(content, 0, 6, QStringLiteral("https://x"));
    // Clearing 0 to 3 cuts the linked run in two: "abc" loses the link and "def" keeps it.
    EXPECT_EQ(describe(withUrl(linked, 0, 3, std::nullopt)), "abc[b#c1%r1]|def[b@https://x#c1%r1]")
        << "a null url clears the link on the range only";
    EXPECT_EQ(describe(withUrl(InlineList{run("a"), mention()}, 1, 2, QStringLiteral("u"))), "a|{mention}")
        << "an embed never carries a link";
    // A range whose end is before its start changes nothing; the ends are not swapped.
    EXPECT_EQ(describe(withUrl(content, 4, 2, QStringLiteral("u"))), "abcdef[b#c1%r1]");
}

TEST(InlineEditing, CharacterRangesNeverSplitASurrogatePair) {
    // The emoji takes two UTF-16 units, so the text has 4: "a" at 0, the pair at 1 and 2, and "b"
    // at 3.
    const QString text = QStringLiteral("a") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("b");
    struct Case {
        int offset;
        std::pair<int, int> before;
        std::pair<int, int> after;
    };
    // Offset 2 is in the middle of the pair, and both functions must then return the whole pair, 1
    // to 3. At the ends of the text there is no character to return and the range is empty: 0 to 0
    // before the first, 4 to 4 after the last.
    const std::vector<Case> cases = {
        {0, {0, 0}, {0, 1}}, {1, {0, 1}, {1, 3}}, {2, {1, 3}, {1, 3}}, {3, {1, 3}, {3, 4}}, {4, {3, 4}, {4, 4}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(characterBefore(text, c.offset), c.before) << c.offset;
        EXPECT_EQ(characterAfter(text, c.offset), c.after) << c.offset;
    }
}

// --- table cell text

namespace {
std::shared_ptr<const TableBlockNode> tableWithCell(TableCellPtr cell) {
    TableModel model;
    model.rows = SharedList<TableRow>({TableRow({cell})});
    BlockAttributes attributes;
    // Gives the table an attribute of its own, so a test can check that editing a cell keeps the
    // table's attributes.
    attributes.alignment = QStringLiteral("center");
    return TableBlockNode::create(QStringLiteral("t"), std::move(model), attributes);
}
} // namespace

TEST(TableCellEditing, LookupsAreNullOutsideATable) {
    CommandEditor editor({para("p", "x"), table("t", 3, 2)});
    // The misses, in order: block 0 is a paragraph, row 5 is outside a table of 3 rows, and block
    // 9 does not exist.
    EXPECT_FALSE(tableCellTarget(editor.session, 0, 0, 0));
    EXPECT_FALSE(tableCellTarget(editor.session, 1, 5, 0));
    EXPECT_FALSE(tableCellTarget(editor.session, 9, 0, 0));
    auto target = tableCellTarget(editor.session, 1, 2, 1);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->plainText(), "r2c1");
    // A text position carries no row or column, so it finds no cell even though its id and index
    // are the table's.
    EXPECT_FALSE(tableCellTargetFromPosition(editor.session, DocumentPosition::text("t", 1, 0)));
}

TEST(TableCellEditing, InsertClampsTheOffsetAndKeepsCellFields) {
    // The fields are given by position: 2 and 3 are the row and column spans and the true is the
    // header flag. They differ from what tableCell uses by default, so a field dropped in the
    // rebuild would show.
    TableCellNode::Fields fields{QStringLiteral("cell"), BlockVector({para("cp", "xyz")}), 2, 3, true, 0xFF00FF00,
                                 false, QStringLiteral("right")};
    CommandEditor editor({tableWithCell(TableCellNode::create(fields))});
    // Offset 10 in "xyz" becomes 3, and the two inserted units bring the caret to 5.
    CommandResult result = insertTableCellInlineText(editor.session, 0, 0, 0, 10, "ab");
    ASSERT_TRUE(result.changed);
    EXPECT_EQ(result.selection->extent, DocumentPosition::tableCell("t", 0, 0, 0, 5));
    auto t = blockCast<TableBlockNode>(editor.document()->block(0));
    EXPECT_EQ(t->id(), "t");
    EXPECT_EQ(t->attributes().alignment, "center");
    TableCellPtr cell = t->table().cellAt(0, 0);
    EXPECT_EQ(cell->plainText(), "xyzab");
    EXPECT_EQ(cell->rowSpan(), 2);
    EXPECT_EQ(cell->columnSpan(), 3);
    EXPECT_TRUE(cell->isHeader());
    EXPECT_EQ(cell->backgroundColor(), 0xFF00FF00);
    EXPECT_EQ(cell->alignment(), "right");
    EXPECT_FALSE(insertTableCellInlineText(editor.session, 0, 0, 0, 0, "").changed);
}

TEST(TableCellEditing, WritesTheFirstTextBlockOnly) {
    auto image = ImageBlockNode::create("img");
    CommandEditor noText({tableWithCell(TableCellNode::create({QStringLiteral("cell"), BlockVector({image})}))});
    // The cell has no text block, so one is created in front of the image, with the cell's id plus
    // "-text" as its id.
    ASSERT_TRUE(insertTableCellInlineText(noText.session, 0, 0, 0, 0, "hi").changed);
    auto blocks = blockCast<TableBlockNode>(noText.document()->block(0))->table().cellAt(0, 0)->blocks();
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_EQ(blocks[0]->id(), "cell-text");
    EXPECT_EQ(blocks[0]->plainText(), "hi");
    EXPECT_EQ(blocks[1]->id(), "img");

    // The image comes first, yet the text must go into A, the first block that holds text; B stays
    // as it is.
    CommandEditor mixed({tableWithCell(
        TableCellNode::create({QStringLiteral("cell"), BlockVector({image, para("A", "a"), para("B", "b")})}))});
    ASSERT_TRUE(insertTableCellInlineText(mixed.session, 0, 0, 0, 1, "!").changed);
    blocks = blockCast<TableBlockNode>(mixed.document()->block(0))->table().cellAt(0, 0)->blocks();
    ASSERT_EQ(blocks.size(), 3);
    EXPECT_EQ(blocks[0]->id(), "img");
    EXPECT_EQ(blocks[1]->plainText(), "a!");
    EXPECT_EQ(blocks[2]->plainText(), "b");
}

TEST(TableCellEditing, LinkRangeClampsTheEndUpToTheStart) {
    CommandEditor editor({tableWithCell(TableCellNode::create({QStringLiteral("cell"), BlockVector({para("p", "abcdef")})}))});
    // The end 2 is raised to the start 4, which leaves an empty range. The call still reports a
    // change, but no text gets a link, as the last check shows.
    CommandResult result = setTableCellLinkRange(editor.session, 0, 0, 0, 4, 2, QStringLiteral("https://x"));
    EXPECT_TRUE(result.changed);
    EXPECT_EQ(result.selection->base.offset, 4);
    EXPECT_EQ(result.selection->extent.offset, 4);
    result = setTableCellLinkRange(editor.session, 0, 0, 0, 1, 3, QStringLiteral("https://x"));
    auto text = cellTextBlock(*blockCast<TableBlockNode>(editor.document()->block(0))->table().cellAt(0, 0));
    EXPECT_EQ(describe(text->content()), "a|bc[@https://x]|def");
}
