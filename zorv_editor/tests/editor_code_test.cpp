// Code blocks on real block documents: toggling both ways, the language, removal, and what
// Enter, Backspace, Delete and pasted blocks do in code.
#include "editor_fixture.h"

#include "zorv_editor/editor/utils/hotkey_utils.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

namespace editortest {
namespace {

// The marker text keeps a missing language apart from one stored as an empty string.
QString codeLanguage(EditorFixture &f, int i) {
    const auto v = f.map(i)->get(QStringLiteral("language"));
    return v.isString() ? v.toString() : QStringLiteral("<none>");
}

TEST(EditorCode, ToggledBothWaysKeepingOnlyThePlainText) {
    EditorFixture f(R"([{"type":"text","level":0,"text":"a"},{"type":"text","level":0,"text":""},{"type":"text","level":0,"text":"b"}])");
    f.select(0, 0, 2, 1);
    f.c().toggleCode();
    ASSERT_EQ(f.count(), 1);
    EXPECT_EQ(f.kind(0), QStringLiteral("code"));
    // Each block becomes one line, and the empty paragraph in the middle survives as an empty
    // line.
    EXPECT_EQ(f.code(0), QStringLiteral("a\n\nb"));
    // Toggled without a language, the block stores an empty string; a missing value would read as
    // the marker and fail here.
    EXPECT_EQ(codeLanguage(f, 0), QString());
    EXPECT_EQ(f.docCaret(), std::make_pair(0, 0));
    EXPECT_FALSE(f.tree().selection);
    // Back: three paragraphs, the caret at the start of the first.
    f.caret(0, 3);
    // Offset 3 is just before the b on the third line, yet the whole block is split at its line
    // breaks and the caret goes to the first paragraph.
    f.c().toggleCode();
    ASSERT_EQ(f.count(), 3);
    EXPECT_EQ(f.text(0), QStringLiteral("a"));
    EXPECT_EQ(f.text(1), QString());
    EXPECT_EQ(f.text(2), QStringLiteral("b"));
    EXPECT_EQ(f.kind(0), QStringLiteral("text"));
    EXPECT_EQ(f.docCaret(), std::make_pair(0, 0));
}

TEST(EditorCode, WhatToggleTakesFromTheRange) {
    struct Case {
        const char *name;
        const char *stored;
        bool selectAll;
        QString code;
    };
    // The first literal needs the J delimiter, because its x() followed by a quote would close a
    // plain raw string early. In the last case the formula counts as a single space, not its
    // source, so "H", "bold", the formula and "!" give "Hbold !".
    const Case cases[] = {
        {"a code block and a paragraph", R"J([{"type":"code","level":0,"language":"js","code":"x()"},{"type":"text","level":0,"text":"tail"}])J",
         true, QStringLiteral("x()\ntail")},
        {"a caret in one paragraph", R"([{"type":"text","level":0,"text":"only"},{"type":"text","level":0,"text":"other"}])", false,
         QStringLiteral("only")},
        {"a bold heading with a formula",
         R"([{"type":"title","level":2,"text":"H","children":[{"type":"text","level":0,"text":"bold","bold":true},)"
         R"({"type":"text","level":0,"itemType":"formula","text":"x^2"},{"type":"text","level":0,"text":"!"}]}])",
         false, QStringLiteral("Hbold !")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EditorFixture f(c.stored);
        // True selects from the start of the first block to the end of the last; false only sets a
        // caret in block 0, and then that block alone is converted.
        if (c.selectAll)
            f.select(0, 0, f.count() - 1, f.c().blockManager.blocks.back()->length());
        else
            f.caret(0, 1);
        f.c().toggleCode(QStringLiteral("text"));
        EXPECT_EQ(f.kind(0), QStringLiteral("code"));
        EXPECT_EQ(f.code(0), c.code);
        EXPECT_EQ(f.docCaret(), std::make_pair(0, 0));
    }
    // The heading toggled back is a plain paragraph.
    EditorFixture f(R"([{"type":"title","level":2,"text":"Head","children":[{"type":"text","level":0,"text":"ing","bold":true}]}])");
    f.caret(0, 1);
    f.c().toggleCode();
    // The first toggle already reduced the heading to the plain text "Heading", so the second has
    // no level or bold left to restore.
    f.c().toggleCode();
    EXPECT_EQ(f.kind(0), QStringLiteral("text"));
    EXPECT_EQ(f.blockJson(0)["level"], 0);
    EXPECT_EQ(f.text(0), QStringLiteral("Heading"));
    EXPECT_EQ(QString::fromStdString(f.stored()).count(QStringLiteral("bold")), 0);
}

TEST(EditorCode, TheThreeKeysToggleCode) {
    EditorFixture f(R"([{"type":"text","level":0,"text":"let x"}])");
    f.caret(0, 2);
    // No widget is there to take the focus, so the flag is set by hand and the key event goes
    // straight to the handler.
    f.c().focusNodeHasFocus = true;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(HotKeyUtils::onKeyEvent(press, f.c()), KeyResult::handled);
    EXPECT_EQ(f.kind(0), QStringLiteral("code"));
    EXPECT_EQ(f.code(0), QStringLiteral("let x"));
}

TEST(EditorCode, EnterBackspaceAndDeleteInCode) {
    EditorFixture f(R"([{"type":"code","level":0,"language":"c","code":"    int a; b"},{"type":"text","level":0,"text":"p"}])");
    // Offset 10 is right after the semicolon: four spaces plus the six characters of "int a;". The
    // space before b therefore moves to the new line, and the caret lands at 11, after the break.
    f.tree().cursor = YsCursor::createCodeCursor(f.tree(), 0, 10);
    f.c().enter();
    EXPECT_EQ(f.code(0), QStringLiteral("    int a;\n b"));
    EXPECT_EQ(f.docCaret(), std::make_pair(0, 11)) << "no indentation on the new line";
    // Backspace at offset 0: the block selected, then emptied, then a paragraph.
    f.tree().cursor = YsCursor::createCodeCursor(f.tree(), 0, 0);
    // True deletes backwards, as Backspace does; false deletes forwards. The first press changes
    // no text and only selects.
    f.c().deleteKey(true);
    ASSERT_TRUE(f.tree().selection);
    // The 12 original characters plus the line break from Enter make 13.
    EXPECT_EQ(f.tree().selection->end->getTextOffset(), 13);
    EXPECT_TRUE(f.c().selectState.hasSelectRange());
    // The second press removes the selected text but keeps the block as code; it takes a third
    // press, on the empty block, to turn it into a paragraph.
    f.c().deleteKey(true);
    EXPECT_EQ(f.kind(0), QStringLiteral("code"));
    EXPECT_EQ(f.code(0), QString());
    f.c().deleteKey(true);
    EXPECT_EQ(f.kind(0), QStringLiteral("text"));
    EXPECT_EQ(f.docCaret(), std::make_pair(0, 0));
    // Delete at the end selects; in an empty block it makes a paragraph.
    EditorFixture g(R"([{"type":"code","level":0,"language":"c","code":"xy"},{"type":"code","level":0,"language":"c","code":""}])");
    g.tree().cursor = YsCursor::createCodeCursor(g.tree(), 0, 2);
    // Delete at the end of the code does not pull in the block after it; it selects, and the text
    // stays.
    g.c().deleteKey(false);
    ASSERT_TRUE(g.tree().selection);
    EXPECT_EQ(g.code(0), QStringLiteral("xy"));
    // The selection is held both in the document tree and in the controller's select state, so
    // both are cleared before the next key acts on a bare caret.
    g.tree().selection.reset();
    g.c().selectState.clearSelect();
    g.tree().cursor = YsCursor::createCodeCursor(g.tree(), 1, 0);
    g.c().deleteKey(false);
    EXPECT_EQ(g.kind(1), QStringLiteral("text"));
}

TEST(EditorCode, PastedParagraphsGoInAsLines) {
    EditorFixture f(R"([{"type":"code","level":0,"language":"c","code":"zz"}])");
    f.tree().cursor = YsCursor::createCodeCursor(f.tree(), 0, 0);
    // The two paragraphs are joined by a line break, but none follows the last, so y runs straight
    // into zz. The caret ends after the three inserted characters.
    f.c().insertContent({std::make_shared<TextBlock>(&f.c(), ZovTextElement(QStringLiteral("x"))),
                         std::make_shared<TextBlock>(&f.c(), ZovTextElement(QStringLiteral("y")))});
    EXPECT_EQ(f.code(0), QStringLiteral("x\nyzz"));
    EXPECT_EQ(f.docCaret(), std::make_pair(0, 3));
}

TEST(EditorCode, TheLanguageAloneChangesAndRemovalLeavesAParagraph) {
    EditorFixture f(R"([{"type":"code","level":0,"language":"c","code":"int x;"},{"type":"text","level":0,"text":"p"}])");
    f.tree().cursor = YsCursor::createCodeCursor(f.tree(), 0, 3);
    f.c().updateCodeLanguage(*f.c().blockManager.blocks[0], QStringLiteral("rust"));
    EXPECT_EQ(codeLanguage(f, 0), QStringLiteral("rust"));
    EXPECT_EQ(f.code(0), QStringLiteral("int x;"));
    EXPECT_EQ(f.docCaret(), std::make_pair(0, 3));
    // The undo must bring back the old language and leave the code as it was.
    f.c().undo();
    EXPECT_EQ(codeLanguage(f, 0), QStringLiteral("c")) << "one undo step";
    EXPECT_EQ(f.code(0), QStringLiteral("int x;"));
    // The caret is placed in the code again after the undo, since deleteCode takes no block and
    // acts on the one holding the caret.
    f.tree().cursor = YsCursor::createCodeCursor(f.tree(), 0, 3);
    f.c().deleteCode();
    EXPECT_EQ(f.kind(0), QStringLiteral("text"));
    // The code goes with its block, but an empty paragraph takes its place, so the next block
    // keeps index 1.
    EXPECT_EQ(f.text(0), QString());
    EXPECT_EQ(f.text(1), QStringLiteral("p"));
    // With the caret in a paragraph nothing is removed.
    f.tree().cursor = YsCursor::createTextCursor(f.tree(), 1, 0);
    f.c().deleteCode();
    // Still two: the earlier removal replaced its block, and this call did nothing.
    EXPECT_EQ(f.count(), 2);
}

} // namespace
} // namespace editortest
