// Input method compositions on a real editor view: what a click, a focus change, undo
// and a reload do to the composing text, driven with Qt's own input method events.
#include "editor_fixtures.h"
#include "zorv_richtext/widgets/block_geometry_registry.h"

#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

struct CompositionView : EditorHarness {
    explicit CompositionView(std::vector<BlockPtr> blocks) : EditorHarness(std::move(blocks)) { focus(); }

    void preedit(const QString &text, std::optional<int> cursor = std::nullopt) {
        QList<QInputMethodEvent::Attribute> attributes{
            {QInputMethodEvent::Cursor, cursor.value_or(int(text.size())), 1}};
        QInputMethodEvent event(text, attributes);
        QCoreApplication::sendEvent(editor, &event);
        pump();
    }
    void commit(const QString &text) {
        QInputMethodEvent event;
        event.setCommitString(text);
        QCoreApplication::sendEvent(editor, &event);
        pump();
    }
    // A left click at the text position, found in the laid-out rows.
    void clickAt(const QString &blockId, int offset) {
        const int index = controller.document()->indexOfBlockId(blockId).value();
        const std::optional<QRectF> caret =
            editor->geometryRegistry().caretRectForPosition(DocumentPosition::text(blockId, index, offset));
        ASSERT_TRUE(caret) << blockId.toStdString();
        const QPoint point = editor->viewport()->mapFromGlobal(caret->center()).toPoint();
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, point);
        pump();
    }
    QString text(int index) const { return controller.document()->block(index)->plainText(); }
    DocumentPosition caret() const { return controller.selection()->extent; }
};

} // namespace

TEST(EditorComposition, AClickElsewhereEndsTheCompositionBeforeTheCaretMoves) {
    CompositionView v({para("p", "hello"), para("q", "world")});
    v.placeCaret("p", 5);
    v.preedit("zh");
    ASSERT_EQ(v.text(0), QStringLiteral("hellozh"));
    ASSERT_TRUE(v.controller.compositionState());

    v.clickAt("q", 2);
    EXPECT_EQ(v.text(0), QStringLiteral("hello")) << "the uncommitted letters stay out of the note";
    EXPECT_EQ(v.text(1), QStringLiteral("world"));
    EXPECT_FALSE(v.controller.compositionState());
    EXPECT_EQ(v.caret(), DocumentPosition::text("q", 1, 2));
    EXPECT_FALSE(v.controller.canUndo()) << "nothing was committed";

    // A later composition starts where the caret is now.
    v.preedit("zh");
    v.commit(QStringLiteral("中"));
    EXPECT_EQ(v.text(0), QStringLiteral("hello"));
    EXPECT_EQ(v.text(1), QStringLiteral("wo中rld"));
    EXPECT_EQ(v.caret(), DocumentPosition::text("q", 1, 3));
}

TEST(EditorComposition, AClickInTheComposedParagraphLandsWhereItPointed) {
    // Positions after the composing text move back by its length; inside it, to its start.
    const struct {
        int clickOffset;
        int caretAfter;
    } cases[] = {{6, 4}, {8, 6}, {3, 2}, {1, 1}};
    for (const auto &c : cases) {
        CompositionView v({para("p", "abcdef")});
        v.placeCaret("p", 2);
        v.preedit("zh");
        ASSERT_EQ(v.text(0), QStringLiteral("abzhcdef"));
        v.clickAt("p", c.clickOffset);
        EXPECT_EQ(v.text(0), QStringLiteral("abcdef")) << c.clickOffset;
        EXPECT_EQ(v.caret().offset, c.caretAfter) << c.clickOffset;
        EXPECT_FALSE(v.controller.compositionState());
    }
}

TEST(EditorComposition, LosingFocusEndsTheComposition) {
    CompositionView v({para("p", "hello")});
    QLineEdit other(v.window.get());
    other.show();
    v.placeCaret("p", 5);
    v.preedit(QStringLiteral("ni"));
    ASSERT_EQ(v.text(0), QStringLiteral("helloni"));
    other.setFocus(Qt::TabFocusReason);
    v.pump();
    ASSERT_FALSE(v.editor->hasFocus());
    EXPECT_EQ(v.text(0), QStringLiteral("hello"));
    EXPECT_FALSE(v.controller.compositionState());
    EXPECT_FALSE(v.controller.canUndo());

    // Closing the view does the same for a controller that outlives it.
    v.focus();
    v.placeCaret("p", 0);
    v.preedit(QStringLiteral("ni"));
    ASSERT_EQ(v.text(0), QStringLiteral("nihello"));
    delete v.editor;
    v.editor = nullptr;
    EXPECT_EQ(v.text(0), QStringLiteral("hello"));
    EXPECT_FALSE(v.controller.compositionState());
    v.editor = new ZorvRichTextEditor(v.defaultSettings(), v.window.get());
}

TEST(EditorComposition, ACompositionIsOneUndoStepBackToTheTextBeforeIt) {
    CompositionView v({para("p", "ab")});
    v.placeCaret("p", 1);
    v.commit(QStringLiteral("x"));
    ASSERT_EQ(v.text(0), QStringLiteral("axb"));
    for (const QString &preedit : {QStringLiteral("n"), QStringLiteral("ni"), QStringLiteral("n"), QStringLiteral("ni")})
        v.preedit(preedit);
    ASSERT_EQ(v.text(0), QStringLiteral("axnib"));
    v.commit(QStringLiteral("你"));
    ASSERT_EQ(v.text(0), QStringLiteral("ax你b"));

    ASSERT_TRUE(v.controller.undo());
    EXPECT_EQ(v.text(0), QStringLiteral("axb"));
    EXPECT_EQ(v.caret(), DocumentPosition::text("p", 0, 2));
    ASSERT_TRUE(v.controller.undo());
    EXPECT_EQ(v.text(0), QStringLiteral("ab")) << "the typed x is a step of its own";
    EXPECT_FALSE(v.controller.undo());
    ASSERT_TRUE(v.controller.redo());
    ASSERT_TRUE(v.controller.redo());
    EXPECT_EQ(v.text(0), QStringLiteral("ax你b"));
    EXPECT_EQ(v.caret(), DocumentPosition::text("p", 0, 3));

    // Typing after the composition does not join its step.
    v.commit(QStringLiteral("y"));
    ASSERT_TRUE(v.controller.undo());
    EXPECT_EQ(v.text(0), QStringLiteral("ax你b"));

    // A composition taken back by the input method leaves no step behind.
    v.placeCaret("p", 0);
    v.preedit(QStringLiteral("zh"));
    QInputMethodEvent cancel;
    QCoreApplication::sendEvent(v.editor, &cancel);
    v.pump();
    EXPECT_EQ(v.text(0), QStringLiteral("ax你b"));
    ASSERT_TRUE(v.controller.undo());
    EXPECT_EQ(v.text(0), QStringLiteral("axb"));
}

TEST(EditorComposition, ComposingOverASelectionAcrossParagraphsUndoesToTheShownText) {
    CompositionView v({para("p", "hello"), para("q", "world")});
    v.controller.setSelection(DocumentSelection{DocumentPosition::text("p", 0, 2), DocumentPosition::text("q", 1, 3)});
    const std::optional<DocumentSelection> before = v.controller.selection();
    v.pump();
    v.preedit(QStringLiteral("x"));
    ASSERT_EQ(v.controller.document()->blockCount(), 1);
    ASSERT_EQ(v.text(0), QStringLiteral("hexld"));
    v.preedit(QStringLiteral("xi"));
    v.commit(QStringLiteral("西"));
    ASSERT_EQ(v.text(0), QStringLiteral("he西ld"));

    ASSERT_TRUE(v.controller.undo());
    ASSERT_EQ(v.controller.document()->blockCount(), 2);
    EXPECT_EQ(v.text(0), QStringLiteral("hello"));
    EXPECT_EQ(v.text(1), QStringLiteral("world"));
    EXPECT_EQ(v.controller.selection(), before);
    EXPECT_FALSE(v.controller.canUndo());
    ASSERT_TRUE(v.controller.redo());
    EXPECT_EQ(v.text(0), QStringLiteral("he西ld"));
}

TEST(EditorComposition, UndoWhileComposingTakesTheComposingTextOutFirst) {
    CompositionView v({para("p", "ab")});
    v.placeCaret("p", 2);
    v.commit(QStringLiteral("c"));
    v.preedit(QStringLiteral("zh"));
    ASSERT_EQ(v.text(0), QStringLiteral("abczh"));
    ASSERT_TRUE(v.controller.undo());
    EXPECT_EQ(v.text(0), QStringLiteral("ab"));
    EXPECT_FALSE(v.controller.compositionState());
    ASSERT_TRUE(v.controller.redo());
    EXPECT_EQ(v.text(0), QStringLiteral("abc"));

    // So does a command from elsewhere (a toolbar), and its step starts from shown text.
    v.placeCaret("p", 3);
    v.preedit(QStringLiteral("zh"));
    v.controller.selectAll();
    v.controller.deleteSelection();
    EXPECT_EQ(v.text(0), QString());
    ASSERT_TRUE(v.controller.undo());
    EXPECT_EQ(v.text(0), QStringLiteral("abc"));
}

TEST(EditorComposition, ReplacingTheDocumentEndsTheComposition) {
    CompositionView v({para("p", "hel")});
    v.placeCaret("p", 3);
    v.preedit(QStringLiteral("zh"));
    ASSERT_EQ(v.text(0), QStringLiteral("helzh"));
    // The host loads another version of the note and puts the caret back.
    v.controller.replaceDocument(RichTextDocument::create(1, BlockVector({para("p", "XXhello")})));
    EXPECT_FALSE(v.controller.compositionState());
    v.placeCaret("p", 7);
    v.pump();
    // The input method commits the composition it began in the old text: it belongs there.
    v.commit(QStringLiteral("中"));
    EXPECT_EQ(v.text(0), QStringLiteral("XXhello"));
    EXPECT_EQ(v.caret().offset, 7);
    EXPECT_FALSE(v.controller.canUndo());

    // A composition begun in the new text goes in.
    v.preedit(QStringLiteral("wen"));
    EXPECT_EQ(v.text(0), QStringLiteral("XXhellowen"));
    v.commit(QStringLiteral("文"));
    EXPECT_EQ(v.text(0), QStringLiteral("XXhello文"));
    EXPECT_EQ(v.caret().offset, 8);
    // And so does a commit without a composition, after that.
    v.commit(QStringLiteral("，"));
    EXPECT_EQ(v.text(0), QStringLiteral("XXhello文，"));
    ASSERT_TRUE(v.controller.undo());
    EXPECT_EQ(v.text(0), QStringLiteral("XXhello文"));
}

// The reload kept the composing letters (the note was stored with them and changed elsewhere):
// the input method's commit takes their place wherever the reload left them.
TEST(EditorComposition, ACommitAfterAReloadThatKeptTheComposingLettersReplacesThem) {
    const struct {
        const char *reloaded;
        int caret;
        const char *after;
        int caretAfter;
    } cases[] = {
        {"XXhellozh", 9, "XXhello中", 8},
        // The caret put back elsewhere in the paragraph: the letters are found all the same.
        {"XXhellozh!", 2, "XXhello中!", 8},
        // Two places hold the letters: the one ending nearest the caret.
        {"zh hellozh", 10, "zh hello中", 9},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reloaded);
        CompositionView v({para("p", "hello")});
        v.placeCaret("p", 5);
        v.preedit(QStringLiteral("zh"));
        ASSERT_EQ(v.text(0), QStringLiteral("hellozh"));
        v.controller.replaceDocument(
            RichTextDocument::create(1, BlockVector({para("p", QString::fromUtf8(c.reloaded))})));
        v.placeCaret("p", c.caret);
        v.pump();
        v.commit(QStringLiteral("中"));
        EXPECT_EQ(v.text(0), QString::fromUtf8(c.after));
        EXPECT_EQ(v.caret().offset, c.caretAfter);
        EXPECT_FALSE(v.controller.compositionState());
        // The commit is the user's typing: one undo takes it back.
        ASSERT_TRUE(v.controller.undo());
        EXPECT_EQ(v.text(0), QString::fromUtf8(c.reloaded));
    }
}

// Typing straight after a reload, with no composition before it, is not taken for a late commit.
TEST(EditorComposition, ACommitWithoutAnEarlierCompositionGoesIntoTheReplacedDocument) {
    CompositionView v({para("p", "hel")});
    v.placeCaret("p", 3);
    v.controller.replaceDocument(RichTextDocument::create(1, BlockVector({para("p", "hello")})));
    v.placeCaret("p", 5);
    v.pump();
    v.commit(QStringLiteral("中"));
    EXPECT_EQ(v.text(0), QStringLiteral("hello中"));
}

TEST(EditorComposition, TheInputMethodsCursorNeverSplitsASurrogatePair) {
    CompositionView v({para("p", "ab")});
    v.placeCaret("p", 1);
    // One character in, as an input method that counts characters would say.
    v.preedit(QStringLiteral("😀x"), 1);
    ASSERT_EQ(v.text(0), QStringLiteral("a😀xb"));
    EXPECT_EQ(v.controller.selection(), DocumentSelection::collapsed(DocumentPosition::text("p", 0, 3)));
    v.preedit(QStringLiteral("x😀"), 2);
    EXPECT_EQ(v.text(0), QStringLiteral("ax😀b"));
    EXPECT_EQ(v.caret().offset, 4);
    v.commit(QStringLiteral("😀"));
    EXPECT_EQ(v.text(0), QStringLiteral("a😀b"));
    EXPECT_EQ(v.caret().offset, 3);

    // A replacement range that starts inside the pair takes the whole pair.
    QInputMethodEvent event;
    event.setCommitString(QStringLiteral("y"), -1, 1);
    QCoreApplication::sendEvent(v.editor, &event);
    v.pump();
    EXPECT_EQ(v.text(0), QStringLiteral("ayb"));
}

// The note is loaded again (from Markdown or a stored document) while a composition runs, and
// the view then ends the composition as it does on a click, a selection it sets or a focus change:
// what the input method commits afterwards belongs to the text that is gone, never to the new one.
TEST(EditorComposition, ACommitAfterTheDocumentWasReplacedStaysOutHoweverTheViewEndsTheComposition) {
    struct Case {
        const char *name;
        bool markdown;
        std::function<void(CompositionView &, const QString &blockId)> end;
    };
    const Case cases[] = {
        {"the view sets the selection", true,
         [](CompositionView &v, const QString &id) {
             v.editor->handleSelectionChanged(DocumentSelection::collapsed(DocumentPosition::text(id, 0, 7)));
         }},
        {"a click in the new text", true, [](CompositionView &v, const QString &id) { v.clickAt(id, 7); }},
        {"the focus leaves and comes back", true,
         [](CompositionView &v, const QString &id) {
             v.window->setFocus();
             v.pump();
             v.editor->setFocus();
             v.pump();
             v.placeCaret(id, 7);
         }},
        {"a stored document, then a click", false, [](CompositionView &v, const QString &id) { v.clickAt(id, 7); }},
    };
    for (const Case &c : cases) {
        for (const QString &committed : {QStringLiteral("zh"), QStringLiteral("中")}) {
            SCOPED_TRACE(std::string(c.name) + ", committing " + committed.toStdString());
            CompositionView v({para("p", "hel")});
            v.placeCaret("p", 3);
            v.preedit(QStringLiteral("zh"));
            ASSERT_EQ(v.text(0), QStringLiteral("helzh"));
            if (c.markdown)
                v.controller.loadMarkdown(QStringLiteral("XXhello"));
            else
                v.controller.replaceDocument(RichTextDocument::create(1, BlockVector({para("n", "XXhello")})));
            v.pump();
            const QString id = v.controller.document()->block(0)->id();
            c.end(v, id);
            v.pump();
            v.commit(committed);
            EXPECT_EQ(v.text(0), QStringLiteral("XXhello"));
            EXPECT_FALSE(v.controller.canUndo());

            // A composition begun in the new text goes in, and so does a commit after it.
            v.placeCaret(id, 7);
            v.preedit(QStringLiteral("wen"));
            EXPECT_EQ(v.text(0), QStringLiteral("XXhellowen"));
            v.commit(QStringLiteral("文"));
            EXPECT_EQ(v.text(0), QStringLiteral("XXhello文"));
            v.commit(QStringLiteral("，"));
            EXPECT_EQ(v.text(0), QStringLiteral("XXhello文，"));
        }
    }
}
