// Keys of the editor view through real key events: caret moves by geometry, tables and page
// keys, the heading shortcut, Backspace next to a collapsed section, the slash menu, Tab in
// code and tables, and the platform's editing selectors.
#include "commands/command_fixtures.h"
#include "editor_fixtures.h"
#include "zorv_richtext/controller/zorv_outline_controller.h"
#include "zorv_richtext/input/editor_text_input_client.h"

#include <QKeyEvent>
#include <gtest/gtest.h>

using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

// Drives an editor inside an EditorHarness and checks how keys and named selectors change the
// document, the selection and the scroll offset. A test builds its blocks, places the caret, sends
// keys through press() or selectors through inputClient(), and then reads the controller back.
// Moves by geometry depend on a finished layout, so a pump comes between placing the caret and the
// first such move. KeysConnection and KeysPlatform replace the platform's text input in one test,
// where the number of pushed editing states shows whether a command synced the input buffer.
struct KeysConnection : TextInputConnection {
    int pushes = 0;
    bool closed = false;
    bool isCurrent() const override { return !closed; }
    void show() override {}
    void setEditingState(const TextEditingValue &) override { ++pushes; }
    void setEditableSizeAndTransform(const QSizeF &, const QTransform &) override {}
    void setCaretRect(const QRectF &) override {}
    void setComposingRect(const QRectF &) override {}
    void close() override { closed = true; }
};

// Keeps a shared pointer to the newest connection, so the test can read the counter of the same
// object the editor writes to.
struct KeysPlatform : TextInputPlatform {
    std::shared_ptr<KeysConnection> last;
    std::shared_ptr<TextInputConnection> attach(EditorTextInputClient &, const TextInputConfiguration &) override {
        // A new attach starts a new counter at zero, so two counts can be compared only while the
        // same connection stays attached.
        last = std::make_shared<KeysConnection>();
        return last;
    }
};

// Sends a key press with no release straight to the editor widget, then pumps so that callers read
// settled state. A key that should type something needs its text passed in as well.
void press(EditorHarness &h, int key, Qt::KeyboardModifiers modifiers = {}, const QString &text = {}) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(h.editor, &event);
    h.pump();
}

// Dereferences the selection without a check, so a test must have set one before calling this.
const DocumentPosition &extentOf(EditorHarness &h) { return h.controller.selection()->extent; }

// Builds word0 to word39, each followed by a space: 10 words of 6 characters and 30 of 7 make 270
// characters, enough to wrap in the narrow window that uses it.
QString longText() {
    QString text;
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("word%1 ").arg(i);
    return text;
}

std::shared_ptr<const TextBlockNode> keysHeading(const QString &id, const QString &text, int level) {
    BlockAttributes attributes;
    attributes.level = level;
    return TextBlockNode::create(id, BlockType::heading, runs({text}), attributes);
}

} // namespace

TEST(EditorKeys, DownInAWrappedParagraphStaysInItAndOnTheLastLineMovesToTheNextBlock) {
    // The width of 320 forces the wrap; in a window wide enough for one line, the first Down would
    // go straight to the next block.
    EditorHarness h({para("long", longText()), para("next", QStringLiteral("below"))}, QSize(320, 600));
    h.focus();
    h.placeCaret("long", 3);
    h.pump();
    press(h, Qt::Key_Down);
    EXPECT_EQ(extentOf(h).blockId, "long");
    const int second = extentOf(h).offset;
    // The exact offset depends on the font, so the test only asks that the caret moved forward
    // within the same block.
    EXPECT_GT(second, 3);
    // Down again and again: at the last line the controller moves into the next block.
    for (int i = 0; i < 30 && extentOf(h).blockId == "long"; ++i)
        press(h, Qt::Key_Down);
    // The loop gives up after 30 presses, so a caret that never leaves the paragraph fails here
    // instead of hanging the test.
    EXPECT_EQ(extentOf(h).blockId, "next");
    // Up comes back into the long paragraph.
    press(h, Qt::Key_Up);
    EXPECT_EQ(extentOf(h).blockId, "long");
}

TEST(EditorKeys, DownInATableCellGoesToTheCellBelowAndLeavesFromTheBottomRow) {
    EditorHarness h({table("t", 2, 2), para("after", QStringLiteral("after"))});
    h.focus();
    // The numbers are block index, row, column and offset: block 0, row 0, column 1, offset 1.
    // Down keeps the column and arrives in row 1, column 1.
    h.controller.setSelection(DocumentSelection::collapsed(DocumentPosition::tableCell("t", 0, 0, 1, 1)));
    h.pump();
    press(h, Qt::Key_Down);
    EXPECT_EQ(extentOf(h).path, PositionPath::tableCellText("t", 1, 1));
    // Row 1 is the last of two rows, so this press has no cell below and leaves the table.
    press(h, Qt::Key_Down);
    EXPECT_EQ(extentOf(h).blockId, "after");

    // Shift+Down does not jump between cells: the base stays and the extent leaves the row.
    const DocumentPosition base = DocumentPosition::tableCell("t", 0, 0, 0, 1);
    h.controller.setSelection(DocumentSelection::collapsed(base));
    h.pump();
    press(h, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(h.controller.selection()->base, base);
    // Only the cell directly below is ruled out; where exactly the extent lands is left open.
    EXPECT_NE(extentOf(h).path, PositionPath::tableCellText("t", 1, 0));
}

TEST(EditorKeys, PageDownNearTheEndSelectsAtTheContentBottomWithoutScrolling) {
    EditorHarness h({para("a", QStringLiteral("first")), para("b", QStringLiteral("second")),
                     para("c", QStringLiteral("third"))});
    h.focus();
    h.placeCaret("a", 2);
    h.pump();
    press(h, Qt::Key_PageDown);
    EXPECT_EQ(extentOf(h).blockId, "c");
    EXPECT_TRUE(h.controller.selection()->isCollapsed());
    // Three short paragraphs fit in the view, so the caret has to move although there is nothing
    // to scroll.
    EXPECT_EQ(h.editor->scrollOffset(), 0);
    // Shift+Page Up extends back to the top from the old base.
    press(h, Qt::Key_PageUp, Qt::ShiftModifier);
    // The plain Page Down collapsed the selection in the last block, which makes that block the
    // base of the extension.
    EXPECT_EQ(h.controller.selection()->base.blockId, "c");
    EXPECT_EQ(extentOf(h).blockId, "a");
}

TEST(EditorKeys, PageDownInALongDocumentScrollsOnePageAndPlacesTheCaretAPageLower) {
    EditorHarness h(editorParagraphs(200));
    h.focus();
    h.placeCaret("b0", 0);
    h.pump();
    press(h, Qt::Key_PageDown);
    h.pump();
    EXPECT_NEAR(h.editor->scrollOffset(), h.viewportHeight(), 1);
    const int index = extentOf(h).blockIndex;
    // How many paragraphs fit on a page depends on the font, so the range is loose: past 5 means a
    // real page move, below 40 rules out a jump towards the end at 199.
    EXPECT_GT(index, 5);
    EXPECT_LT(index, 40);
}

TEST(EditorKeys, BackspaceAfterACollapsedHeadingOpensItInsteadOfDeleting) {
    // Lives outside the setup callback because the settings take only a raw pointer; this variable
    // keeps the outline alive while the editor uses it.
    std::unique_ptr<ZorvOutlineController> outline;
    EditorHarness h({keysHeading("h", "Title", 1), para("body", QStringLiteral("hidden")), keysHeading("h2", "Next", 1)},
                    QSize(800, 600), [&outline](EditorHarness &harness, ZorvRichTextEditorSettings &settings) {
                        // The outline needs the harness's controller, so it is created in the
                        // callback, where the harness is at hand and the settings can still be
                        // filled in.
                        outline = std::make_unique<ZorvOutlineController>(harness.controller);
                        settings.outlineController = outline.get();
                    });
    h.focus();
    // Collapsing the first heading hides the body paragraph up to the next level-1 heading, so the
    // caret in h2 has a hidden block right before it.
    ASSERT_TRUE(outline->toggleBodyHeadingByBlockId("h"));
    h.placeCaret("h2", 0);
    h.pump();
    // Holding on to the document pointer makes any edit visible, since an edit gives the
    // controller another document.
    const DocumentPtr before = h.controller.document();
    press(h, Qt::Key_Backspace);
    EXPECT_EQ(h.controller.document(), before);
    EXPECT_FALSE(outline->collapsedIds().contains("h"));
    // Now it deletes: the heading joins the paragraph before it.
    press(h, Qt::Key_Backspace);
    EXPECT_NE(h.controller.document(), before);
    // Takes the outline out of the settings before it is destroyed below; the other order would
    // leave the editor with a dangling pointer.
    h.editor->updateSettings([&] {
        ZorvRichTextEditorSettings s = h.editor->settings();
        s.outlineController = nullptr;
        return s;
    }());
    outline.reset();
}

TEST(EditorKeys, TheLevelTwoHeadingShortcutTurnsHeadingsBackAndParagraphsIntoHeadings) {
    EditorHarness h({keysHeading("x", "one", 2), keysHeading("y", "two", 2), para("z", QStringLiteral("three"))});
    h.focus();
    // The selection runs from the start of block 0 to offset 2 in block 1, so both headings are
    // touched and the third block stays outside.
    h.controller.setSelection(DocumentSelection{DocumentPosition::text("x", 0, 0), DocumentPosition::text("y", 1, 2)});
    // Every selected block is already a level-2 heading, so the shortcut acts as a toggle and
    // turns them into paragraphs.
    press(h, Qt::Key_2, Qt::ControlModifier, QStringLiteral("2"));
    EXPECT_EQ(h.controller.document()->blockOrNull(0)->type(), BlockType::paragraph);
    EXPECT_EQ(h.controller.document()->blockOrNull(1)->type(), BlockType::paragraph);

    // A level-2 heading and a paragraph become two level-2 headings.
    EditorHarness g({keysHeading("p", "a", 2), para("q", QStringLiteral("b"))});
    g.focus();
    g.controller.setSelection(DocumentSelection{DocumentPosition::text("p", 0, 0), DocumentPosition::text("q", 1, 1)});
    // One paragraph in the selection is enough to make the shortcut set the heading on all blocks
    // instead of removing it.
    press(g, Qt::Key_2, Qt::ControlModifier, QStringLiteral("2"));
    for (int i = 0; i < 2; ++i) {
        const BlockPtr block = g.controller.document()->blockOrNull(i);
        EXPECT_EQ(block->type(), BlockType::heading);
        EXPECT_EQ(block->attributes().level, 2);
    }
}

TEST(EditorKeys, EscapeClosesTheSlashMenuAndEnterWithoutAnItemFallsThrough) {
    EditorHarness h({para("p")});
    h.focus();
    h.placeCaret("p", 0);
    h.editor->inputClient().insertKeyText(QStringLiteral("/"));
    h.pump();
    ASSERT_TRUE(h.slash.isOpen());
    const DocumentPtr typed = h.controller.document();
    press(h, Qt::Key_Escape);
    EXPECT_FALSE(h.slash.isOpen());
    // Escape closes the menu only; the typed slash stays in the document.
    EXPECT_EQ(h.controller.document(), typed);

    // A query that matches nothing: Enter goes on and splits the block.
    EditorHarness g({para("p")});
    g.focus();
    g.placeCaret("p", 0);
    g.editor->inputClient().insertKeyText(QStringLiteral("/zzzzqq"));
    g.pump();
    // The trigger is still tracked while the item list is empty, and this is the state in which
    // Enter must not be swallowed by the menu.
    ASSERT_TRUE(g.slash.trigger().has_value());
    ASSERT_TRUE(g.slash.items().empty());
    press(g, Qt::Key_Return);
    EXPECT_EQ(g.controller.document()->blockCount(), 2);

    // With items, Down moves the highlight and Enter runs the highlighted item.
    EditorHarness k({para("p")});
    k.focus();
    k.placeCaret("p", 0);
    k.editor->inputClient().insertKeyText(QStringLiteral("/"));
    k.pump();
    ASSERT_FALSE(k.slash.items().empty());
    const int highlighted = k.slash.highlightedIndex();
    press(k, Qt::Key_Down);
    // The modulo covers a menu with a single item, where Down wraps back to the same index: (0 +
    // 1) % 1 = 0.
    EXPECT_EQ(k.slash.highlightedIndex(), (highlighted + 1) % int(k.slash.items().size()));
    press(k, Qt::Key_Return);
    EXPECT_FALSE(k.slash.isOpen());
}

TEST(EditorKeys, TabIndentsCodeAndMovesBetweenTableCells) {
    EditorHarness h({CodeBlockNode::create("code", {QStringLiteral("let a"), QStringLiteral("rust")}), table("t", 2, 2)});
    h.focus();
    h.controller.setSelection(DocumentSelection::collapsed(DocumentPosition::code("code", 0, 0)));
    press(h, Qt::Key_Tab);
    EXPECT_EQ(h.controller.document()->blockOrNull(0)->as<CodeBlockNode>()->code, QStringLiteral("  let a"));
    // Tab is also Qt's key for moving focus, so this shows that the editor consumed it.
    EXPECT_TRUE(h.editor->hasFocus());
    // Qt reports Shift+Tab as Key_Backtab, which is why the test does not send Key_Tab with Shift.
    press(h, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(h.controller.document()->blockOrNull(0)->as<CodeBlockNode>()->code, QStringLiteral("let a"));

    h.controller.setSelection(DocumentSelection::collapsed(DocumentPosition::tableCell("t", 1, 0, 0, 0)));
    press(h, Qt::Key_Tab);
    EXPECT_EQ(extentOf(h).path, PositionPath::tableCellText("t", 0, 1));
    press(h, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(extentOf(h).path, PositionPath::tableCellText("t", 0, 0));
}

TEST(EditorKeys, ReadOnlySelectorsMoveButDoNotEdit) {
    EditorHarness h({para("p", QStringLiteral("hello world"))}, QSize(800, 600),
                    [](EditorHarness &, ZorvRichTextEditorSettings &s) { s.readOnly = true; });
    // The editor is not focused here, because selectors go directly to the input client and not
    // through key events.
    h.placeCaret("p", 11);
    h.pump();
    h.editor->inputClient().performSelector(QStringLiteral("moveWordLeft:"));
    // From the end at 11, one word left is the start of "world" at 6.
    EXPECT_EQ(extentOf(h).offset, 6);
    const DocumentPtr before = h.controller.document();
    // The last name is no known selector and must leave the document alone just like the editing
    // ones.
    for (const char *name : {"deleteBackward:", "deleteWordBackward:", "cut:", "paste:", "insertTab:", "noSuchThing:"})
        h.editor->inputClient().performSelector(QString::fromLatin1(name));
    h.pump();
    EXPECT_EQ(h.controller.document(), before);
}

TEST(EditorKeys, ScrollSelectorsLeaveTheCaretAndTheInputBufferAlone) {
    auto platform = std::make_shared<KeysPlatform>();
    EditorHarness h(editorParagraphs(200), QSize(800, 600),
                    [platform](EditorHarness &, ZorvRichTextEditorSettings &s) { s.textInputPlatform = platform; });
    h.focus();
    h.placeCaret("b0", 1);
    h.pump();
    ASSERT_TRUE(platform->last);
    // Read after the pump, so pushes caused by focusing and placing the caret are not counted
    // against the scroll.
    const int pushes = platform->last->pushes;
    const DocumentSelection caret = *h.controller.selection();
    h.editor->inputClient().performSelector(QStringLiteral("scrollPageDown:"));
    EXPECT_EQ(platform->last->pushes, pushes);
    h.pump();
    EXPECT_NEAR(h.editor->scrollOffset(), h.viewportHeight(), 1);
    EXPECT_EQ(*h.controller.selection(), caret);
    h.editor->inputClient().performSelector(QStringLiteral("scrollToEndOfDocument:"));
    h.pump();
    EXPECT_NEAR(h.editor->scrollOffset(), h.editor->maxScrollExtent(), 1);
    // A move syncs the buffer.
    const int before = platform->last->pushes;
    h.editor->inputClient().performSelector(QStringLiteral("moveRight:"));
    EXPECT_GT(platform->last->pushes, before);
    EXPECT_EQ(extentOf(h).offset, 2);
}

TEST(EditorKeys, SelectorTableEditsAndMoves) {
    // Here caret is the offset before the selector runs, while text and offset are the expected
    // results.
    struct Case {
        const char *selector;
        int caret;
        QString text;
        int offset;
    };
    // For example, deleteWordBackward: from 11 removes "world" and leaves the 6 characters of
    // "hello " with the caret at 6; deleteForward: at 5 removes the space and the caret stays.
    const Case cases[] = {
        {"deleteBackward:", 5, QStringLiteral("hell world"), 4},
        {"deleteForward:", 5, QStringLiteral("helloworld"), 5},
        {"deleteWordBackward:", 11, QStringLiteral("hello "), 6},
        {"deleteToBeginningOfLine:", 6, QStringLiteral("world"), 0},
        {"deleteToEndOfLine:", 5, QStringLiteral("hello"), 5},
        {"moveToEndOfParagraph:", 2, QStringLiteral("hello world"), 11},
        {"moveToBeginningOfDocument:", 7, QStringLiteral("hello world"), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.selector);
        // Each row gets a fresh editor, so one row's deletion cannot change the text the next row
        // starts from.
        EditorHarness h({para("p", QStringLiteral("hello world"))});
        h.focus();
        h.placeCaret("p", c.caret);
        h.pump();
        h.editor->inputClient().performSelector(QString::fromLatin1(c.selector));
        h.pump();
        EXPECT_EQ(h.controller.document()->blockOrNull(0)->plainText(), c.text);
        EXPECT_EQ(extentOf(h).offset, c.offset);
    }
}

// A Markdown shortcut typed before existing text turns the paragraph and leaves the caret at
// its start: the letter typed next goes before the text, not after the shortcut's length.
TEST(EditorKeys, AShortcutTypedBeforeExistingTextLeavesTheCaretAtTheStart) {
    const struct {
        const char *typed;
        BlockType type;
    } cases[] = {{"- ", BlockType::listItem}, {"# ", BlockType::heading}, {"## ", BlockType::heading},
                 {"1. ", BlockType::listItem}, {"> ", BlockType::quote}, {"- [ ] ", BlockType::listItem},
                 {"```", BlockType::code}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        EditorHarness h({para("p", QString())});
        h.focus();
        h.placeCaret("p", 0);
        // Letters go in as separate key events that carry only text, with 0 as the key code.
        for (const QChar ch : QStringLiteral("abcdef"))
            press(h, 0, {}, QString(ch));
        press(h, Qt::Key_Home);
        ASSERT_EQ(extentOf(h).offset, 0);
        // Typed one character at a time, so the conversion has to fire on the last one, as in real
        // typing.
        for (const QChar ch : QString::fromUtf8(c.typed))
            press(h, 0, {}, QString(ch));
        const auto block = h.controller.document()->block(0);
        // A quote is recognised by the text block's quoted flag, not by its block type.
        if (c.type == BlockType::quote)
            EXPECT_TRUE(block->as<TextBlockNode>() && block->as<TextBlockNode>()->isQuoted());
        else
            EXPECT_EQ(block->type(), c.type);
        EXPECT_EQ(block->plainText(), QStringLiteral("abcdef"));
        // After "## " a caret that kept the shortcut's length would stand at 3, and the X below
        // would give "abcXdef".
        EXPECT_EQ(extentOf(h).offset, 0);
        press(h, Qt::Key_X, {}, QStringLiteral("X"));
        EXPECT_EQ(h.controller.document()->block(0)->plainText(), QStringLiteral("Xabcdef"));
        EXPECT_EQ(extentOf(h).offset, 1);
    }
}
