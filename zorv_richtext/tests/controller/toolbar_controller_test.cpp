/*
 * Checks the state a toolbar derives from an editor's selection, and the edits its actions make.
 * Tests set a selection on the controller and read the toolbar's state, which summarises marks,
 * colours, block type, list type and alignment and says which actions are allowed. Where the
 * selected parts disagree, the summary leaves the value empty or marks it as mixed. The actions
 * work through the same controller, so their effect shows up both in the document and in the next
 * state that is read.
 */
#include "zorv_richtext/controller/toolbar_controller.h"

#include "controller/satellite_fixtures.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

// The colour is the one attribute set, so runs built with different numbers differ in nothing
// else.
TextAttributes toolbarColored(qint64 color) {
    TextAttributes a;
    a.color = color;
    return a;
}

// The toolbar is built after the base class has created the controller it refers to, and is
// destroyed before it.
struct ToolbarProbe : ControllerProbe {
    ToolbarController toolbar;
    explicit ToolbarProbe(std::vector<BlockPtr> blocks, ZorvEditorPermission permission = ZorvEditorPermission::edit)
        : ControllerProbe(std::move(blocks), permission), toolbar(controller) {}
    const ToolbarState &state() const { return toolbar.state(); }
    void selectRange(DocumentPosition base, DocumentPosition extent) {
        controller.setSelection(DocumentSelection{std::move(base), std::move(extent)});
    }
};

// The list type is stored exactly as passed, including spellings such as "oli" and "check", so
// that the tests can see the toolbar translate them.
std::shared_ptr<const TextBlockNode> toolbarListItem(const QString &id, const QString &listType) {
    BlockAttributes a;
    a.listType = listType;
    return textBlock(id, runs({"item"}), BlockType::listItem, a);
}

// An empty alignment leaves the cell without one. The paragraph inside gets an id derived from the
// cell's, so cells with different ids do not clash.
TableCellPtr toolbarAlignedCell(const QString &id, std::optional<QString> alignment) {
    TableCellNode::Fields f{id, BlockVector({para(id + "-p", "c")})};
    f.alignment = std::move(alignment);
    return TableCellNode::create(f);
}

} // namespace

TEST(ToolbarController, WithoutASelectionOnlyTheHistoryCounts) {
    ToolbarProbe p({para("p", "ab")});
    EXPECT_EQ(p.state(), ToolbarState{});
    p.controller.setSelection(caretAt("p", 0, 2));
    // One insertion gives the history something to undo and nothing to redo. After the selection
    // is cleared, that is the whole difference from a default state.
    p.controller.insertText("c");
    p.controller.setSelection(std::nullopt);
    EXPECT_EQ(p.state(), ToolbarState{}.copyWith(true, false));
}

TEST(ToolbarController, ReadOnlyDescribesTheSelectionButAllowsNothing) {
    // A heading that is also quoted shows that the two are reported independently: the block type
    // stays heading while the quote flag is set.
    BlockAttributes quoted;
    quoted.quoted = true;
    quoted.level = 2;
    ToolbarProbe p({textBlock("q", InlineList({bold("ab")}), BlockType::heading, quoted)}, ZorvEditorPermission::read);
    p.controller.setSelection(caretAt("q", 0, 1));
    const ToolbarState &s = p.state();
    EXPECT_TRUE(s.hasSelection);
    // Permission affects what may be done, not what is described, so these flags are false while
    // the ones below still report the quote, bold and level. The test for being in a table cell is
    // false simply because the caret is in a heading.
    EXPECT_FALSE(s.canFormatText || s.canToggleMarks || s.canSetLink || s.canSetBlockType || s.canIndent ||
                 s.canOutdent || s.canToggleQuote || s.canSetAlignment || s.isInTableCell || s.canUndo);
    EXPECT_TRUE(s.isQuote);
    EXPECT_TRUE(s.bold);
    EXPECT_EQ(s.blockType, BlockType::heading);
    EXPECT_EQ(s.headingLevel, 2);
}

TEST(ToolbarController, TypingAttributesAtTheCaret) {
    struct Case {
        InlineList content;
        int offset;
        bool bold;
    };
    // Offsets count one per character and one per embed. In the first case the bold run spans 1 to
    // 4, so 2 is inside it. In the second, 2 is the border between the runs and the left one
    // decides. In the last, "ab" ends at 2 and the mention takes 2 to 3, so the search from 3
    // steps back over it to "ab".
    const std::vector<Case> cases{
        {InlineList({run("a"), bold("bcd"), run("e")}), 2, true}, // inside a bold run
        {InlineList({bold("ab"), run("cd")}), 2, true},           // the run before the caret wins
        {InlineList({run("ab"), bold("cd")}), 0, false},          // offset 0: the first run
        {InlineList({bold("ab"), mention(), run("cd")}), 3, true}, // after an embed: the run before it
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // A new probe for each case keeps the selection and history of one case from reaching the
        // next.
        ToolbarProbe p({textBlock("p", cases[i].content)});
        p.controller.setSelection(caretAt("p", 0, cases[i].offset));
        EXPECT_EQ(p.state().bold, cases[i].bold) << i;
    }
    // With an embed in first place and the caret at 0, no run lies before the caret, and the bold
    // run behind the embed is not used instead. The state falls back to no attributes.
    ToolbarProbe embedFirst({textBlock("p", InlineList({mention(), bold("ab")}))});
    embedFirst.controller.setSelection(caretAt("p", 0, 0));
    EXPECT_FALSE(embedFirst.state().bold);
    EXPECT_FALSE(embedFirst.state().textColor);
}

TEST(ToolbarController, RangeSummaries) {
    // The runs occupy 0–2 bold, 2–4 plain, 4–6 colour 1, 6–8 colour 2 and 8–10 plain. The ranges
    // below are chosen on those borders.
    ToolbarProbe p({textBlock("p", InlineList({bold("ab"), run("cd"), run("ef", toolbarColored(1)), run("gh", toolbarColored(2)),
                                               run("ij")}))});
    // Bold is reported for a range when the whole of it is bold; here "cd" is not.
    p.selectRange(DocumentPosition::text("p", 0, 0), DocumentPosition::text("p", 0, 4));
    EXPECT_FALSE(p.state().bold);
    // Two different colours leave the colour empty and set the mixed flag, which is how a caller
    // tells disagreement from having no colour.
    p.selectRange(DocumentPosition::text("p", 0, 4), DocumentPosition::text("p", 0, 8));
    EXPECT_FALSE(p.state().textColor);
    EXPECT_TRUE(p.state().textColorMixed);
    p.selectRange(DocumentPosition::text("p", 0, 6), DocumentPosition::text("p", 0, 10));
    EXPECT_TRUE(p.state().textColorMixed) << "one coloured and one uncoloured run";
    p.selectRange(DocumentPosition::text("p", 0, 4), DocumentPosition::text("p", 0, 6));
    EXPECT_EQ(p.state().textColor, 1);
    EXPECT_FALSE(p.state().textColorMixed);
}

TEST(ToolbarController, SelectionsAcrossBlocks) {
    BlockAttributes indented;
    indented.indent = 1;
    ToolbarProbe p({para("a", "one"), para("b", "two", indented), heading("h2", "Two", 2), heading("h3", "Three", 3),
                    toolbarListItem("l1", "bullet"), toolbarListItem("l2", "ordered"), toolbarListItem("o", "oli"), toolbarListItem("t", "check")});
    // Marks and links are refused across two blocks although formatting as a whole stays
    // available. Outdent is allowed because "b" has indent 1, even though "a" has none: one
    // indented block is enough.
    p.selectRange(DocumentPosition::text("a", 0, 1), DocumentPosition::text("b", 1, 1));
    EXPECT_FALSE(p.state().canToggleMarks);
    EXPECT_FALSE(p.state().canSetLink);
    EXPECT_TRUE(p.state().canFormatText);
    EXPECT_TRUE(p.state().canOutdent);
    p.controller.setSelection(caretAt("a", 0, 1));
    EXPECT_FALSE(p.state().canOutdent);

    // Both blocks are headings, so the type is reported, but levels 2 and 3 differ and the level
    // stays empty. The list items below follow the same pattern with their list types.
    p.selectRange(DocumentPosition::text("h2", 2, 0), DocumentPosition::text("h3", 3, 1));
    EXPECT_EQ(p.state().blockType, BlockType::heading);
    EXPECT_FALSE(p.state().headingLevel);
    p.selectRange(DocumentPosition::text("l1", 4, 0), DocumentPosition::text("l2", 5, 1));
    EXPECT_EQ(p.state().blockType, BlockType::listItem);
    EXPECT_FALSE(p.state().listType);
    // The stored spelling "oli" is reported as "ordered", and "check" below as "task", so code
    // reading the state compares against the translated names.
    p.controller.setSelection(caretAt("o", 6, 0));
    EXPECT_EQ(p.state().listType, QStringLiteral("ordered"));
    EXPECT_TRUE(p.state().isOrderedList());
    p.controller.setSelection(caretAt("t", 7, 0));
    EXPECT_EQ(p.state().listType, QStringLiteral("task"));
    EXPECT_TRUE(p.state().isTodo());
}

TEST(ToolbarController, AlignmentOfBlocksAndOfCells) {
    TableModel model;
    model.rows = SharedList<TableRow>({TableRow({toolbarAlignedCell("c0", "center"), toolbarAlignedCell("c1", "left")})});
    ToolbarProbe p({TableBlockNode::create("t", model), para("p", "x")});
    // A selection that starts in a cell and ends in a paragraph outside the table cannot be
    // aligned. The next one stays inside the table and can be, with the cells' own alignments
    // "center" and "left" giving the mixed result.
    p.selectRange(DocumentPosition::tableCell("t", 0, 0, 0, 0), DocumentPosition::text("p", 1, 1));
    EXPECT_FALSE(p.state().canSetAlignment);
    p.selectRange(DocumentPosition::tableCell("t", 0, 0, 0, 0), DocumentPosition::tableCell("t", 0, 0, 1, 1));
    EXPECT_FALSE(p.state().alignment);
    EXPECT_TRUE(p.state().alignmentMixed);
    EXPECT_TRUE(p.state().canSetAlignment);
    EXPECT_TRUE(p.state().isInTableCell);
    EXPECT_EQ(p.state().tableCellIsHeader, false);
}

TEST(ToolbarController, ActionsCheckTheirFlagFirst) {
    ToolbarProbe p({para("p", "ab")}, ZorvEditorPermission::read);
    p.controller.setSelection(caretAt("p", 0, 1));
    const DocumentPtr before = p.document();
    // These calls give no error under read permission; they simply do nothing, and the document
    // object stays the same one.
    p.toolbar.setHeading(1);
    p.toolbar.toggleMark(TextMark::bold);
    p.toolbar.insertTable();
    EXPECT_EQ(p.document(), before);

    ToolbarProbe editable({para("p", "ab")});
    editable.selectRange(DocumentPosition::text("p", 0, 0), DocumentPosition::text("p", 0, 2));
    editable.toolbar.toggleMark(TextMark::bold);
    EXPECT_TRUE(editable.state().bold);
    // The selection made above still applies after the bold toggle, so the second action needs no
    // new one.
    editable.toolbar.setTodo();
    EXPECT_TRUE(editable.state().isTodo());
}

TEST(ToolbarController, InsertedBlocksTakeTheNextFreeNumber) {
    ToolbarProbe p({para("p")});
    p.controller.setSelection(caretAt("p", 0, 0));
    p.toolbar.insertTable();
    // Inserting works without a selection too, and the new table gets the next number rather than
    // a second "table-1".
    p.controller.setSelection(std::nullopt);
    p.toolbar.insertTable();
    QStringList tables;
    p.document()->forEachBlock([&](int, const BlockPtr &b) {
        if (b->type() == BlockType::table)
            tables << b->id();
    });
    EXPECT_EQ(tables, QStringList({"table-1", "table-2"}));

    // The id is held by a paragraph here. The check for a free id covers blocks of other types,
    // not just tables.
    ToolbarProbe taken({para("table-1", "x")});
    taken.toolbar.insertTable();
    EXPECT_TRUE(taken.document()->indexOfBlockId("table-2"));
}

TEST(ToolbarController, ADividerAfterAnImageGoesAfterIt) {
    ToolbarProbe p({para("a", "x"), ImageBlockNode::create("img"), para("b", "y")});
    // Offset 1 on an object is the position behind it. The image is at index 1, so the insertion
    // index is 2 and the divider lands between the image and "b".
    p.controller.setSelection(DocumentSelection::collapsed(DocumentPosition::object("img", 1, 1)));
    EXPECT_EQ(p.toolbar.currentBlockInsertionIndex(), 2);
    p.toolbar.insertDivider();
    EXPECT_EQ(p.document()->block(2)->type(), BlockType::divider);
    EXPECT_EQ(p.document()->block(2)->id(), QStringLiteral("hr-1"));

    p.controller.setSelection(caretAt("a", 0, 1));
    p.toolbar.insertCallout();
    const auto callout = blockCast<CalloutBlockNode>(p.document()->block(1));
    ASSERT_TRUE(callout);
    // Numbers are not counted per kind: the divider has used 1, so the callout gets 2 although no
    // "callout-1" exists.
    EXPECT_EQ(callout->id(), QStringLiteral("callout-2"));
    EXPECT_EQ(callout->title(), QStringLiteral("Tip"));
}

TEST(ToolbarController, NotifiesOnEveryEditorNotification) {
    ToolbarProbe p({para("p", "ab")});
    // Attached after construction, the counter sees two caret moves and one permission change, one
    // notification apiece. A permission change has to notify because it alters which actions are
    // allowed.
    NotificationCounter counter(p.toolbar);
    p.controller.setSelection(caretAt("p", 0, 1));
    p.controller.setSelection(caretAt("p", 0, 2));
    p.controller.setPermission(ZorvEditorPermission::read);
    EXPECT_EQ(counter.count, 3);
}

TEST(ToolbarController, NoneOrEmptyRemovesTheLinkAndTheAlignment) {
    TextAttributes linked;
    linked.url = QStringLiteral("https://a.example");
    BlockAttributes aligned;
    aligned.alignment = QStringLiteral("center");
    ToolbarProbe p({TextBlockNode::paragraph(QStringLiteral("p"), InlineList({TextRun::create(QStringLiteral("ab"), linked)}),
                                             aligned)});
    // The loop runs once with an empty optional and once with an optional that holds an empty
    // string; both must mean removal.
    for (const std::optional<QString> &none : {std::optional<QString>(), std::optional<QString>(QString())}) {
        p.selectRange(DocumentPosition::text("p", 0, 0), DocumentPosition::text("p", 0, 2));
        // Link and alignment are set again in each round. Without that, the second round would
        // start with nothing to remove and pass without testing anything.
        p.toolbar.setLink(QStringLiteral("https://b.example"));
        EXPECT_EQ(p.state().linkUrl, QStringLiteral("https://b.example"));
        p.toolbar.setLink(none);
        EXPECT_EQ(p.state().linkUrl, std::nullopt);
        p.toolbar.setAlignment(QStringLiteral("right"));
        EXPECT_EQ(p.state().alignment, QStringLiteral("right"));
        p.toolbar.setAlignment(none);
        EXPECT_EQ(p.state().alignment, std::nullopt);
        const auto block = p.controller.document()->block(0);
        // The block itself is checked as well as the toolbar state, so that an alignment stored as
        // an empty string would not go unnoticed.
        EXPECT_EQ(block->attributes().alignment, std::nullopt);
    }
}
