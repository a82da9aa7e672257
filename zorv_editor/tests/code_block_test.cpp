// The code block's geometry, highlighting, composing text, language table and colour map, and
// its copy and delete actions on a real document.
#include "editor_fixture.h"

#include "zorv_editor/editor/block/code_block.h"

#include <QPainter>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace editortest;

namespace {

// The index counts blocks of every kind in view order and isn't range-checked. The cast is to a
// reference, so a block of another kind throws std::bad_cast instead of giving a null to test for.
CodeBlock &codeAt(EditorFixture &f, int i) { return dynamic_cast<CodeBlock &>(*f.c().blockManager.blocks[std::size_t(i)]); }

} // namespace

TEST(CodeBlockView, GeometryOfTheCodeInsideItsInsets) {
    EditorFixture f(R"J([{"type":"code","level":0,"language":"js","code":"let a = 1;\nlet b = 2;"},{"type":"code","level":0,"language":"js","code":""}])J",
                    {}, 600, 800);
    // Widths, offsets and heights are read from laid-out blocks, so the layout has to run before
    // any block is measured.
    f.layoutAll();
    CodeBlock &code = codeAt(f, 0);
    EXPECT_EQ(code.width, 600);
    // 600 less 10 on the left and 10 on the right.
    EXPECT_EQ(code.painterWidth(), 580);
    EXPECT_EQ(code.lineCount(), 2);
    EXPECT_EQ(code.getPositionForOffset(QPointF(10, 30))->offset, 0);
    const QRectF caret = *code.getCursorRect(TextPosition{0});
    // The code starts at (10, 30). The caret is 2 wide and centred on the character's edge, so its
    // left side is at 10 - 1 = 9.
    EXPECT_EQ(caret.topLeft(), QPointF(9, 30));
    EXPECT_EQ(caret.width(), 2);
    // The second line starts after the line feed; a click past the first line's end stands before it.
    EXPECT_EQ(code.getPositionForOffset(QPointF(10, 30 + caret.height() * 1.5))->offset, 11);
    // The first line holds 10 characters, offsets 0 to 9, and its line feed is at 10. A click far
    // to the right gives 10; 11 would already put the caret on the second line.
    EXPECT_EQ(code.getPositionForOffset(QPointF(500, 31))->offset, 10);
    // The line's range ends before its line feed, and the word at offset 1 is "let".
    EXPECT_EQ(code.getLineBoundary(TextPosition{3}), (TextRange{0, 10}));
    EXPECT_EQ(code.getWordBoundary(TextPosition{1}), (TextRange{0, 3}));
    // The block draws its own selection: no boxes for the core.
    EXPECT_TRUE(code.getBoxesForSelection(TextPosition{0}, TextPosition{5}).empty());
    // An empty block is one line high plus 40.
    CodeBlock &empty = codeAt(f, 1);
    EXPECT_EQ(empty.lineCount(), 1);
    EXPECT_NEAR(empty.height - 40, caret.height(), 0.01);
    // The 40 is the 30 above the code and 10 below it, added once whatever the number of lines.
    EXPECT_EQ(code.height, 2 * caret.height() + 40);
}

TEST(CodeBlockView, ComposingTextTakesLineFeedsForCrLfAndMovesTheCaret) {
    EditorFixture f(R"J([{"type":"code","level":0,"language":"js","code":"abcd"}])J", {}, 600, 800);
    f.layoutAll();
    f.caret(0, 2);
    CodeBlock &code = codeAt(f, 0);
    code.inputText(QStringLiteral("a\r\nb"), true);
    // The text goes in at offset 2, between "ab" and "cd". The carriage return and line feed
    // become one character, so three characters are added and the caret moves from 2 to 5.
    EXPECT_EQ(code.codeElement().code, QStringLiteral("aba\nbcd"));
    EXPECT_EQ(f.viewCaret(), std::make_pair(0, 5));
    // Without a caret nothing goes in.
    f.c().cursorState.setCursorPosition(std::nullopt);
    code.inputText(QStringLiteral("z"), true);
    EXPECT_EQ(code.codeElement().code, QStringLiteral("aba\nbcd"));
}

TEST(CodeBlockView, LanguageTableAndGrammars) {
    const auto &table = codeLanguages();
    // A fatal check, because the fixed index 185 below is only valid in a table of this size.
    ASSERT_EQ(table.size(), 190u);
    EXPECT_EQ(table.front().first, QStringLiteral("abnf"));
    EXPECT_EQ(table[185].first, QStringLiteral("zephir"));
    EXPECT_EQ(table.back().first, QStringLiteral("solidity"));
    EXPECT_FALSE(isCodeLanguage(QStringLiteral("1c")));
    // An empty grammar doesn't mean an unknown key: "abnf" is in the table and has none, just like
    // "no-such", which isn't a language at all.
    const std::pair<const char *, const char *> grammars[] = {
        {"js", "javascript"}, {"javascript", "javascript"}, {"c", "cpp"}, {"cpp", "cpp"}, {"python", "python"},
        {"abnf", ""}, {"no-such", ""},
    };
    for (const auto &[key, grammar] : grammars)
        EXPECT_EQ(codeLanguageGrammar(QString::fromLatin1(key)), QString::fromLatin1(grammar)) << key;
}

TEST(CodeBlockView, CIsHighlightedWithCRulesAndKeepsItsKey) {
    // Both blocks hold the same code and differ only in language, so a difference in their colours
    // comes from the highlighting.
    EditorFixture f(R"J([{"type":"code","level":0,"language":"c","code":"int main(void) { return 0; }"},)J"
                    R"J({"type":"code","level":0,"language":"nosuch","code":"int main(void) { return 0; }"}])J",
                    {}, 600, 800);
    f.layoutAll();
    QImage highlighted(600, 80, QImage::Format_ARGB32), plain(600, 80, QImage::Format_ARGB32);
    auto render = [&](int i, QImage &image) {
        // A new QImage has undefined pixels, so without the fill leftover memory would be counted
        // as colours.
        image.fill(Qt::white);
        QPainter p(&image);
        codeAt(f, i).paint(p);
    };
    render(0, highlighted);
    render(1, plain);
    auto colours = [](const QImage &image) {
        QSet<QRgb> set;
        // Only the area from the code's left and top insets is scanned, which leaves out the strip
        // above the code.
        for (int y = 30; y < 60; ++y)
            for (int x = 10; x < 400; ++x)
                set.insert(image.pixel(x, y));
        return set.size();
    };
    // Keywords and numbers take their own colours; the unknown language is plain.
    EXPECT_GT(colours(highlighted), colours(plain) + 20);
    EXPECT_EQ(codeAt(f, 0).codeElement().language, QStringLiteral("c"));
    // C borrows the "cpp" grammar for drawing only; the block and the document both still say "c".
    EXPECT_EQ(f.map(0)->get(QStringLiteral("language")).toString(), QStringLiteral("c"));
}

TEST(CodeBlockView, SystemColours) {
    struct Case {
        const char *name;
        QColor dark;
        QColor light;
    };
    // An unknown name gives black in dark mode and white in light mode, the reverse of
    // "textColor".
    const Case cases[] = {
        {"textColor", Qt::white, Qt::black},
        {"buttonIconColor", QColor(0xFF9E9E9Eu), QColor(0xFF9E9E9Eu)},
        {"borderColor", QColor(0xFF9E9E9Eu), QColor(0xFFEEEEEEu)},
        {"shadowBoxColor", QColor(0xFF424242u), QColor(0xFF9E9E9Eu)},
        {"no such colour", Qt::black, Qt::white},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(systemColor(true, QString::fromLatin1(c.name)), c.dark) << c.name;
        EXPECT_EQ(systemColor(false, QString::fromLatin1(c.name)), c.light) << c.name;
    }
}

TEST(CodeBlockView, DeleteRemovesItsOwnBlockAsOneUndoStep) {
    EditorFixture f(R"J([{"type":"code","level":0,"language":"js","code":"first"},{"type":"text","level":0,"text":"middle"},)J"
                    R"J({"type":"code","level":0,"language":"js","code":"second"}])J",
                    {}, 600, 800);
    f.layoutAll();
    // The caret in the first code block, the button of the second pressed.
    f.caret(0, 2);
    codeAt(f, 2).deleteSelf();
    f.runFrame();
    // The count stays 3 because an empty text block takes the deleted block's place, so the
    // indexes of the other blocks hold.
    ASSERT_EQ(f.count(), 3);
    EXPECT_EQ(f.kind(0), QStringLiteral("code"));
    EXPECT_EQ(f.code(0), QStringLiteral("first"));
    EXPECT_EQ(f.kind(2), QStringLiteral("text"));
    EXPECT_EQ(f.text(2), QString());
    // The deleted block is the one the call was made on, not the one with the caret, which keeps
    // its place at offset 2 of the first block.
    EXPECT_EQ(f.docCaret(), std::make_pair(0, 2));
    // A single undo restores both the kind and the code, so the removal and the paragraph put in
    // its place are one step.
    f.c().undo();
    f.runFrame();
    EXPECT_EQ(f.kind(2), QStringLiteral("code"));
    EXPECT_EQ(f.code(2), QStringLiteral("second"));
    // With the caret in it, the block goes and the caret stands in the empty paragraph.
    f.layoutAll();
    f.caret(0, 1);
    codeAt(f, 0).deleteSelf();
    f.runFrame();
    EXPECT_EQ(f.kind(0), QStringLiteral("text"));
    // The caret was at offset 1 of the deleted code; the new paragraph is empty, so 0 is its only
    // valid offset.
    EXPECT_EQ(f.docCaret(), std::make_pair(0, 0));
}

TEST(CodeBlockView, DeleteDoesNothingInAReadOnlyEditor) {
    EditOptions options;
    options.editable = false;
    EditorFixture f(R"J([{"type":"code","level":0,"language":"js","code":"x"}])J", options, 600, 800);
    f.layoutAll();
    // The call goes straight to the block, without a button, so it is the deletion itself that has
    // to respect the read-only option.
    codeAt(f, 0).deleteSelf();
    f.runFrame();
    EXPECT_EQ(f.kind(0), QStringLiteral("code"));
}

TEST(CodeBlockView, BothFloatingViewsStandAtTheBlocksTopForEveryCodeBlock) {
    EditorFixture f(R"J([{"type":"text","level":0,"text":"a"},{"type":"code","level":0,"language":"js","code":"x"}])J", {}, 600, 800);
    f.layoutAll();
    CodeBlock &code = codeAt(f, 1);
    const auto views = code.buildFloatWidgets();
    // The order is fixed: the language view comes first, the actions view second.
    ASSERT_EQ(views.size(), 2u);
    const QMarginsF padding = f.c().padding();
    EXPECT_EQ(views[0].key, code.languageKey());
    EXPECT_EQ(views[0].left, padding.left());
    // A block's top doesn't include the editor's padding, so it is added for the floating view.
    EXPECT_EQ(views[0].top, code.top + padding.top());
    EXPECT_EQ(views[0].width, 110);
    EXPECT_EQ(views[1].key, code.actionsKey());
    // This is the x of the view's right edge measured from the left, not a distance from the right
    // side.
    EXPECT_EQ(views[1].right, padding.left() + code.width);
    EXPECT_EQ(views[1].width, 150);
    // Index 1 is the same block as above: its two views need different keys to be told apart.
    EXPECT_NE(code.languageKey(), codeAt(f, 1).actionsKey());
}
