// Code blocks: line numbers, language names and menu options, scopes to token kinds, the
// styled span (composing underline clamped, the highlight limit, kept tokens), lexing again after
// edits, and the row in
// the editor (gutter, frame, sideways scroll, the language menu, read-only, the diagram
// source view's preview button).
#include "editor_fixtures.h"
#include "widgets/code/code_block_renderer.h"
#include "widgets/code/code_syntax_highlighter.h"
#include "widgets/mermaid/mermaid_code_block_render_node.h"
#include "widgets/popup/editor_overlay_host.h"
#include "widgets/popup/editor_popup_menu_kit.h"
#include "widgets/text_selection_surface.h"
#include "zorv_richtext/integration/mermaid_diagram_plugin.h"
#include "zorv_richtext/integration/zorv_rich_text_plugin.h"
#include "zorv_richtext/widgets/block_geometry_registry.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <random>

using namespace zorv::richtext;

namespace {

// The line count is the number of newlines plus one. Empty code therefore still has one line, and
// a newline at the end opens another, so "a\nb\n" has three.
TEST(CodeBlockLineNumbers, CountsLabelsAndDigits) {
    struct Case {
        QString code;
        int lines;
        QStringList labels;
        int digits;
    };
    const Case cases[] = {
        {"", 1, {"1"}, 1},
        {"a\nb\n", 3, {"1", "2", "3"}, 1},
        {"one line", 1, {"1"}, 1},
        {QString(9, u'\n'), 10, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, 2},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ZorvCodeBlockLineNumbers::lineCount(c.code), c.lines) << c.code.toStdString();
        EXPECT_EQ(ZorvCodeBlockLineNumbers::labelsForCode(c.code), c.labels);
        EXPECT_EQ(ZorvCodeBlockLineNumbers::maxLabelDigits(c.code), c.digits);
    }
    // 99 newlines make 100 lines, whose last label has three digits.
    EXPECT_EQ(ZorvCodeBlockLineNumbers::maxLabelDigits(QString(99, u'\n')), 3);
}

// Normalizing drops outer spaces and dots, lowers the case and then maps aliases; a name without
// an alias, such as "mermaid", passes through. For ". ." the dots go and the space between them
// stays, so the result is a single space and not an empty name.
TEST(CodeLanguages, NamesAliasesOptionsAndLabels) {
    const std::pair<const char *, const char *> names[] = {
        {"  ..Js..  ", "javascript"}, {"C++", "cpp"}, {"c#", "cs"}, {"HTML", "xml"}, {"plist", "xml"},
        {"toml", "ini"}, {"yml", "yaml"}, {"golang", "go"}, {"rs", "rust"}, {"gemspec", "ruby"}, {"kts", "kotlin"},
        {"gfm", "markdown"}, {"zsh", "bash"}, {"ipython", "python"}, {"tsx", "typescript"}, {"mermaid", "mermaid"},
        {"", ""}, {". .", " "}, {"Dart", "dart"}};
    for (const auto &[raw, normalized] : names)
        EXPECT_EQ(normalizeCodeLanguage(QString::fromLatin1(raw)), QString::fromLatin1(normalized)) << raw;

    // The fixed menu has 18 entries and starts with the empty name, which stands for plain text.
    // It offers "html" under that name although normalizing turns it into "xml".
    const QStringList fixed = codeLanguageOptions(QString());
    EXPECT_EQ(fixed.size(), 18);
    EXPECT_EQ(fixed.first(), "");
    EXPECT_EQ(fixed.last(), "mermaid");
    EXPECT_EQ(fixed.at(13), "html");
    // A language that is already in the list adds nothing.
    EXPECT_EQ(codeLanguageOptions("python"), fixed);
    // A name that is not in the list as written goes in front, unchanged, which makes 19 entries.
    // It is not replaced by its normalized form "javascript".
    const QStringList raw = codeLanguageOptions("  ..Js..  ");
    EXPECT_EQ(raw.size(), 19);
    EXPECT_EQ(raw.first(), "  ..Js..  ");
    // The label only trims outer spaces; dots and case stay as the document has them. A blank name
    // reads "Plain text".
    EXPECT_EQ(codeLanguageLabel("  ..Js..  "), "..Js..");
    EXPECT_EQ(codeLanguageLabel("   "), "Plain text");

    // Every attribute checked below is set first, so one that is missing afterwards was really
    // dropped.
    BlockAttributes attributes = zorv::richtext::test::attrs([](BlockAttributes &a) {
        a.indent = 2;
        a.alignment = "center";
        a.childNote = "n";
        a.anchor = "x";
        a.level = 2;
        a.listType = "task";
        a.checked = true;
        a.quoted = true;
    });
    // Indent, alignment, child note and anchor survive for a code row. Level, list type, checked
    // and quoted do not.
    const BlockAttributes kept = rowCodeAttributesFor(attributes);
    EXPECT_EQ(kept.indent, 2);
    EXPECT_EQ(kept.alignment, "center");
    EXPECT_EQ(kept.childNote, "n");
    EXPECT_EQ(kept.anchor, "x");
    EXPECT_FALSE(kept.level || kept.listType || kept.checked || kept.quoted);
}

TEST(CodeSyntaxScopes, ScopeNamesToKinds) {
    using K = CodeSyntaxTokenKind;
    // Scopes are matched by whole words: "selector-tag" has no kind although it contains "tag". In
    // "meta string" and "meta keyword" the second word decides, while an unknown extra word, as in
    // "keyword  x", does no harm.
    const std::pair<const char *, std::optional<K>> scopes[] = {
        {"", std::nullopt},           {"keyword", K::keyword},         {"literal", K::keyword},
        {"title function", K::type},  {"built_in", K::type},           {"section", K::type},
        {"string", K::string},        {"subst", K::string},            {"quote", K::comment},
        {"doctag", K::comment},       {"number", K::number},           {"symbol", K::number},
        {"meta string", K::string},   {"meta keyword", K::keyword},    {"selector-tag", std::nullopt},
        {"tag", K::marker},           {"name", K::marker},             {"bullet link", K::marker},
        {"regexp", K::marker},        {"variable", std::nullopt},      {"keyword  x", K::keyword},
        {"emphasis", std::nullopt}};
    for (const auto &[scope, kind] : scopes)
        EXPECT_EQ(codeKindForScope(QString::fromLatin1(scope)), kind) << scope;

    // A node without a kind of its own takes its parent's; text nodes are leaves.
    using highlight::HighlightNode;
    // Offsets run over the text of the leaves in order. "ab" takes 0 to 2 and has no kind, so it
    // gives no token. "<" and "x" follow at 2 and 3 and take the marker kind of their parent, and
    // 'y' with its quotes fills 4 to 7 as a string. A node with text of its own is a leaf, so the
    // child of "if" is ignored, and the empty comment gives no token.
    const highlight::HighlightNodes nodes = {
        HighlightNode{"", "ab", {}},
        HighlightNode{"tag", "", {HighlightNode{"", "<", {}}, HighlightNode{"selector-tag", "x", {}},
                                  HighlightNode{"string", "'y'", {}}}},
        HighlightNode{"keyword", "if", {HighlightNode{"string", "ignored", {}}}},
        HighlightNode{"comment", "", {}},
    };
    const CodeSyntaxTokens tokens = flattenHighlightNodes(nodes);
    // The two marker tokens touch but stay separate: neighbours of the same kind are not joined.
    const CodeSyntaxTokens expected = {{2, 3, K::marker}, {3, 4, K::marker}, {4, 7, K::string}, {7, 9, K::keyword}};
    EXPECT_EQ(tokens, expected);
}

// The pieces of a span: (text, colour, underlined).
std::vector<std::tuple<QString, std::optional<qint64>, bool>> codeSpanPieces(const InlineSpan &span) {
    // Reads the root's own text and then its direct children, without going deeper. Code without
    // any split sits in the root alone, while split code sits in the children. An underline that
    // is not set counts as false.
    std::vector<std::tuple<QString, std::optional<qint64>, bool>> out;
    if (!span.textValue().isEmpty())
        out.emplace_back(span.textValue(), span.style()->color, span.style()->underline.value_or(false));
    for (const InlineSpan &child : span.children())
        out.emplace_back(child.textValue(), child.style()->color, child.style()->underline.value_or(false));
    return out;
}

TEST(CodeSpan, HighlightsCoversAndUnderlinesTheComposingRange) {
    TextStyleSpec base;
    base.color = 0xFFE6E6F0;
    base.fontSize = 13.5;
    const qint64 keyword = 0xFFC792EA, type = 0xFF82AAFF, number = 0xFFF78C6C;
    using Pieces = std::vector<std::tuple<QString, std::optional<qint64>, bool>>;
    struct Case {
        const char *name;
        QString code, language;
        std::optional<LocalSelectionRange> composing;
        Pieces pieces;
    };
    // Code outside all tokens keeps the base colour, as " = " and ";" do in the cpp case. The
    // composing range is first cut to the code: {1, 99} over three characters becomes {1, 3}, {-5,
    // 1} becomes {0, 1} and {7, 9} becomes empty. Its ends may fall inside a token, so the keyword
    // "if" splits into an underlined "i" and a plain "f" of the same colour.
    const Case cases[] = {
        {"plain language", "int x", "", std::nullopt, {{"int x", base.color, false}}},
        {"unknown language", "int x", "mermaid", std::nullopt, {{"int x", base.color, false}}},
        {"cpp", "int x = 1;", "c++", std::nullopt,
         {{"int", type, false}, {" x = ", base.color, false}, {"1", number, false}, {";", base.color, false}}},
        {"html highlighted as xml", "<a>", "html", std::nullopt,
         {{"<", keyword, false}, {"a", keyword, false}, {">", keyword, false}}},
        {"range clamped at the end", "abc", "", LocalSelectionRange{1, 99},
         {{"a", base.color, false}, {"bc", base.color, true}}},
        {"range clamped at the start", "if x", "python", LocalSelectionRange{-5, 1},
         {{"i", keyword, true}, {"f", keyword, false}, {" x", base.color, false}}},
        {"range empty after clamping", "abc", "", LocalSelectionRange{7, 9}, {{"abc", base.color, false}}},
        {"empty code", "", "cpp", LocalSelectionRange{0, 2}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const InlineSpan span = codeSpan(c.code, c.language, base, c.composing);
        // Splitting into pieces must neither lose nor add characters, whatever the language or
        // range, since offsets in the span stand for offsets in the code.
        EXPECT_EQ(span.plainText(), c.code);
        EXPECT_EQ(codeSpanPieces(span), c.pieces);
    }
}

TEST(CodeSpan, LongCodeIsNotHighlightedAndKeptTokensAreNotRecomputed) {
    TextStyleSpec base;
    base.color = 0xFFE6E6F0;
    // Four characters times 12500 give exactly the limit, which is still highlighted; one
    // character more is not.
    const QString atLimit = QString(QStringLiteral("int ")).repeated(12500);
    ASSERT_EQ(atLimit.size(), kCodeHighlightLimit);
    const QString overLimit = atLimit + u'x';
    // The counter runs on across tests in the same process, so only differences from this reading
    // mean anything.
    int runs = codeHighlightRuns();
    EXPECT_GT(codeSpan(atLimit, "cpp", base, std::nullopt).children().size(), 1u);
    EXPECT_EQ(codeHighlightRuns(), runs + 1);
    const InlineSpan plain = codeSpan(overLimit, "cpp", base, std::nullopt);
    EXPECT_TRUE(plain.children().empty());
    EXPECT_EQ(plain.textValue(), overLimit);
    EXPECT_EQ(codeHighlightRuns(), runs + 1);
    // Over the limit a composing range still underlines.
    const InlineSpan composing = codeSpan(overLimit, "cpp", base, LocalSelectionRange{0, 3});
    // One child for the underlined "int" and one for everything after it, both without token
    // colours.
    ASSERT_EQ(composing.children().size(), 2u);
    EXPECT_TRUE(composing.children()[0].style()->underline.value_or(false));

    // The same code and language: the kept tokens, whatever the style or composing range.
    runs = codeHighlightRuns();
    const QString code = QStringLiteral("def f():\n    return 1\n");
    // Only this first call lexes. The next passes " Py ", which normalizes to the same language,
    // and the span with a composing range uses the same tokens, so the count rises by one in all.
    codeTokensForCode(code, "python");
    codeTokensForCode(QString(code), " Py ");
    codeSpan(code, "python", base, LocalSelectionRange{0, 1});
    EXPECT_EQ(codeHighlightRuns(), runs + 1);
    // Any change to the code makes the kept tokens unusable for this call and costs a second run.
    codeTokensForCode(code + u'x', "python");
    EXPECT_EQ(codeHighlightRuns(), runs + 2);
}

// Lexing again after edits gives what lexing the whole code gives, in languages whose tokens
// span lines (block comments, triple-quoted and template strings, fences, tags, rules).
CodeSyntaxTokens fullCodeTokens(const QString &code, const QString &language) {
    // The reference result: a parse of the whole code with nothing carried over. A parse without a
    // result becomes an empty token list, so it can be compared like any other.
    const std::optional<highlight::HighlightNodes> nodes = highlight::CodeHighlighter::shared().parse(code, language);
    return nodes ? flattenHighlightNodes(*nodes) : CodeSyntaxTokens{};
}

// Repeats the pattern of a language until the asked number of lines is reached, wherever that
// falls: 60 lines of the seven-line cpp pattern are eight full rounds and four more lines.
QString codeEditSample(const QString &language, int lines) {
    static const QHash<QString, QStringList> samples = {
        {"cpp", {"int add(int a, int b) {", "  /* a comment", "     over lines */ return a + b;", "}",
                 "#include <x>", "auto s = \"text\"; // note", "class Point { double x; };"}},
        {"python", {"def f(x):", "    \"\"\"Doc", "    string\"\"\"", "    return x + 1  # one",
                    "class A(B):", "    s = 'q'"}},
        {"javascript", {"const a = `multi", "line ${x}`;", "function g() { return /* c */ 1; }",
                        "let s = 'x'; // end"}},
        {"markdown", {"# Title", "```", "code *not* emphasis", "```", "- item **bold**", "> quote"}},
        {"css", {"a,", "b {", "  color: red; /* c", "  */ margin: 0 1px;", "}", "@media x { p { top: 1em } }"}},
        {"xml", {"<a href=\"x\"", "   b='y'>text &amp; more</a>", "<!-- comment", "-->", "<script>", "x < y",
                 "</script>"}},
        {"yaml", {"key: value", "- item # c", "'quoted': \"s\"", "---", "n: 12"}},
        {"bash", {"echo ${HOME} $1", "if [ -f x ]; then # c", "  s='y'", "fi"}},
    };
    // The language must be one of the keys above. A const lookup of an unknown name gives an empty
    // list, and the modulo below needs at least one line.
    const QStringList &pattern = samples[language];
    QStringList out;
    for (int i = 0; i < lines; ++i)
        out << pattern[i % pattern.size()];
    return out.join(u'\n');
}

// Applies random edits one after another and demands, after each, the same tokens as a full
// lexing. Each snapshot is made from the one before it, so a wrong token that is carried along
// shows up in a later round at the latest.
TEST(CodeHighlightSnapshot, EditsLexAgainOnlyAroundTheEditAndMatchAFullLexing) {
    // Mostly characters that open or close strings, comments, tags and fences, so that a single
    // edit can change the meaning of text far behind it.
    const QString alphabet = QStringLiteral("ab1 \n\"'`/*#{}<>-:;$!=\\x\t");
    TextStyleSpec base;
    base.color = 0xFFE6E6F0;
    base.fontSize = 13.5;
    for (const QString &language : QStringList{"cpp", "python", "javascript", "markdown", "css", "xml", "yaml", "bash"}) {
        SCOPED_TRACE(language.toStdString());
        // The seed comes from the language name, so the languages get different runs of edits.
        std::mt19937 random(qHash(language));
        QString code = codeEditSample(language, 60);
        CodeHighlightSnapshot snapshot = CodeHighlightSnapshot::highlight(code, language);
        ASSERT_EQ(snapshot.tokens(), fullCodeTokens(code, language));
        for (int round = 0; round < 200; ++round) {
            // The position may equal the size, which is right for inserting at the end. Removing
            // and replacing need an existing character and clamp it to the last one.
            const int at = int(random() % uint(code.size() + 1));
            const int kind = int(random() % 3);
            // Empty code always takes this branch, because the other two would work on index -1.
            // The loop runs from 0 to 3 down to 0 and so inserts one to four characters.
            if (kind == 0 || code.isEmpty()) {
                QString inserted;
                for (int k = int(random() % 4); k >= 0; --k)
                    inserted += alphabet[int(random() % uint(alphabet.size()))];
                code.insert(at, inserted);
            } else if (kind == 1) {
                // Asks for one to five characters; QString::remove stops at the end of the code
                // when fewer are left.
                code.remove(std::min(at, int(code.size()) - 1), int(random() % 5) + 1);
            } else {
                code[std::min(at, int(code.size()) - 1)] = alphabet[int(random() % uint(alphabet.size()))];
            }
            snapshot = snapshot.edited(code);
            ASSERT_EQ(snapshot.tokens(), fullCodeTokens(code, language)) << "round " << round;
            // The styled span taken over from the last one is the one made from scratch.
            ASSERT_EQ(codeSpan(code, language, base, std::nullopt), CodeSyntaxHighlighter(language, base).highlight(code))
                << "round " << round;
        }
    }
}

TEST(CodeHighlightSnapshot, ATypedCharacterLexesAFewLinesAndAnOpenedCommentRunsOn) {
    // 51 characters times 700 make 35700, which stays under the highlight limit and is far more
    // than the 200 allowed for lexing again below.
    const QString code = QStringLiteral("int add(int a, int b) {\n    return a + b; // sum\n}\n").repeated(700);
    const CodeHighlightSnapshot full = CodeHighlightSnapshot::highlight(code, "cpp");
    // Searching from the halfway point puts the edit deep inside the code, with many unchanged
    // lines on both sides.
    const int middle = int(code.indexOf(QStringLiteral("return a"), code.size() / 2));
    ASSERT_GT(middle, 0);
    QString typed = code;
    typed.insert(middle, u'x');
    const CodeHighlightSnapshot after = full.edited(typed);
    EXPECT_EQ(after.tokens(), fullCodeTokens(typed, "cpp"));
    // Equal tokens alone would not show that work was saved; this bound does.
    EXPECT_LT(after.lexedLength(), 200);
    // A value here means that lexing met the old state again and took over the remaining old
    // tokens. They move by the delta, which is 1 for one inserted character.
    ASSERT_TRUE(after.keptFrom().has_value());
    EXPECT_EQ(after.delta(), 1);

    // An opened block comment swallows the rest; closing it again lexes to the end and back.
    QString opened = code;
    opened.insert(middle, QStringLiteral("/*"));
    const CodeHighlightSnapshot open = after.edited(opened);
    EXPECT_EQ(open.tokens(), fullCodeTokens(opened, "cpp"));
    EXPECT_FALSE(open.keptFrom().has_value());
    const CodeHighlightSnapshot closed = open.edited(code);
    // Taking the comment out again must restore every token behind it, although the snapshot it
    // starts from had them all swallowed.
    EXPECT_EQ(closed.tokens(), full.tokens());
}

// The light theme uses fixed colours with a dark background, while the dark theme takes its own
// surface, text, outline and primary colours.
TEST(CodeBlockColors, ByTheme) {
    const EditorTheme light = EditorTheme::light();
    const EditorTheme dark = EditorTheme::dark();
    EXPECT_EQ(codeBlockBackgroundColor(light), QColor(0xFF1E1E2Eu));
    EXPECT_EQ(codeBlockTextColor(light), QColor(0xFFE6E6F0u));
    EXPECT_EQ(codeBlockBorderColor(light), QColor(255, 255, 255, 30));
    // fromRgba is needed for the alpha of 0xB3, since the QColor constructor from a number ignores
    // alpha and gives an opaque colour.
    EXPECT_EQ(codeBlockAccentColor(light), QColor::fromRgba(0xB38A8AFFu));
    EXPECT_EQ(codeBlockBackgroundColor(dark), dark.surface);
    EXPECT_EQ(codeBlockTextColor(dark), dark.onSurface);
    EXPECT_EQ(codeBlockBorderColor(dark), QColor(dark.outlineVariant->red(), dark.outlineVariant->green(),
                                                 dark.outlineVariant->blue(), 150));
    EXPECT_EQ(codeBlockAccentColor(dark), dark.primary);
}

// Keeps the language exactly as passed, so tests can put unnormalized names such as " JS " into a
// document.
std::shared_ptr<const CodeBlockNode> codeBlock(const QString &id, const QString &code, const QString &language) {
    return CodeBlockNode::create(id, CodeBlockFields{code, language});
}

TEST(CodeBlockRow, GutterFrameAndSidewaysScroll) {
    QStringList lines;
    for (int i = 0; i < 100; ++i)
        lines << QStringLiteral("x = %1").arg(i);
    lines[5] = QStringLiteral("long = \"") + QString(400, u'w') + u'"';
    // The window is high enough for the whole block, whose 100 lines of 21.6 pixels take 2160.
    zorv::richtext::test::EditorHarness harness({zorv::richtext::test::para("p", "before"), codeBlock("c", lines.join(u'\n'), "python")},
                                QSize(800, 3000));
    BlockRenderNode *node = harness.editor->builtRowNode("c");
    ASSERT_NE(node, nullptr);
    const std::optional<CodeBlockRowProbe> probe = codeBlockRowProbe(*node);
    ASSERT_TRUE(probe);
    QFont numbers;
    numbers.setFamilies({"JetBrains Mono", "Fira Code", "Consolas", "monospace"});
    numbers.setPixelSize(14);
    // The gutter is as wide as its highest label has digits, measured as that many eights in the
    // number font, plus one pixel.
    EXPECT_DOUBLE_EQ(probe->gutter.width(), QFontMetricsF(numbers).horizontalAdvance("888") + 1);
    EXPECT_EQ(probe->gap, 12);
    // 99 line breaks separate the 100 labels.
    EXPECT_EQ(probe->gutterLabels.count(u'\n'), 99);
    EXPECT_EQ(probe->tagLabel, "python");
    EXPECT_TRUE(probe->languageMenuEnabled);
    EXPECT_FALSE(probe->previewButton);
    EXPECT_DOUBLE_EQ(probe->lineExtent, 13.5 * 1.35);
    // The long line does not wrap: the content is wider than the frame, and 100 lines high.
    EXPECT_GT(probe->contentWidth, probe->frame.width() + 1000);
    TextSelectionSurface *surface = codeBlockSurfaceOf(*node);
    ASSERT_NE(surface, nullptr);
    // Lines stand 13.5 * 1.6 = 21.6 pixels apart. The long line counts once, so a wrapped one
    // would make the frame too high.
    EXPECT_NEAR(probe->frame.height(), 100 * 13.5 * 1.6, 2);
    // The gutter is no text.
    const QPointF gutterGlobal = node->box()->renderBox()->localToGlobal(probe->gutter.center());
    // The gutter centre is turned into global coordinates first, as the registry works in those.
    EXPECT_TRUE(harness.editor->geometryRegistry().isSelectionExcluded(gutterGlobal));

    // A sideways wheel over the frame scrolls the code, not the editor.
    const QPointF frameGlobal = node->box()->renderBox()->localToGlobal(probe->frame.topLeft() + QPointF(10, 10));
    const QPointF local = harness.editor->viewport()->mapFromGlobal(frameGlobal);
    // Read before the wheel event, to prove afterwards that the editor itself did not move.
    const double editorOffset = harness.editor->scrollOffset();
    // The movement is given as an angle of -480 on the x axis, with no pixel delta and nothing on
    // the y axis.
    QWheelEvent wheel(local, frameGlobal, QPoint(), QPoint(-480, 0), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(harness.editor->viewport(), &wheel);
    harness.pump();
    // Fetched again, because pumping may rebuild the row and the old pointer must not be relied
    // on.
    node = harness.editor->builtRowNode("c");
    const double scrolled = codeBlockRowProbe(*node)->scrollOffset;
    EXPECT_GT(scrolled, 50);
    EXPECT_EQ(harness.editor->scrollOffset(), editorOffset);
    // A press in the frame maps through the scroll: the caret lands past the scrolled-out part.
    const std::optional<DocumentPosition> hit = harness.editor->geometryRegistry().positionFromGlobalOffset(
        node->box()->renderBox()->localToGlobal(probe->frame.topLeft() + QPointF(2, 5 * 21.6 + 10)));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->path, PositionPath::blockCode("c"));
    const int lineStart = int(lines.mid(0, 5).join(u'\n').size()) + 1;
    EXPECT_GT(hit->offset, lineStart + 5);
}

// The editable run goes through the whole menu. The read-only run ends once the menu has refused
// to open, though the tag still shows the language.
TEST(CodeBlockRow, TheLanguageMenuAndReadOnly) {
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly);
        zorv::richtext::test::EditorHarness harness({codeBlock("c", "let a = 1", " JS ")}, QSize(800, 700),
                                    [readOnly](zorv::richtext::test::EditorHarness &, ZorvRichTextEditorSettings &s) {
                                        s.readOnly = readOnly;
                                    });
        BlockRenderNode *node = harness.editor->builtRowNode("c");
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(codeBlockRowProbe(*node)->tagLabel, "JS");
        EXPECT_EQ(codeBlockRowProbe(*node)->languageMenuEnabled, !readOnly);
        EXPECT_EQ(openCodeLanguageMenu(*node), !readOnly);
        if (readOnly)
            continue;
        EditorOverlayHost *host = EditorOverlayHost::existingFor(harness.editor);
        ASSERT_NE(host, nullptr);
        EXPECT_EQ(host->topRouteName(), kEditorPopupMenuRouteName);
        // The raw language first, marked and disabled; the others enabled.
        QWidget *menu = nullptr;
        // Only a menu that is visible counts, so one that is hidden but not yet deleted is not
        // picked up by mistake.
        for (QWidget *surface : harness.window->findChildren<QWidget *>(QStringLiteral("zorv-richtext-popup-menu")))
            if (surface->isVisible())
                menu = surface;
        ASSERT_NE(menu, nullptr);
        QList<PopupMenuItemRow *> rows;
        // The rows have no meta-object of their own: find them by their object names.
        for (QWidget *widget : menu->findChildren<QWidget *>())
            if (widget->objectName().startsWith(QStringLiteral("zorv-richtext-popup-menu-item:")))
                rows << static_cast<PopupMenuItemRow *>(widget);
        // findChildren follows the object tree, so the rows are sorted by their height within the
        // menu to get the order a user sees.
        std::sort(rows.begin(), rows.end(), [menu](QWidget *a, QWidget *b) {
            return a->mapTo(menu, QPoint()).y() < b->mapTo(menu, QPoint()).y();
        });
        QStringList labels;
        for (PopupMenuItemRow *row : rows)
            labels << row->content().label;
        // The 18 fixed languages and the raw " JS ", which is not in the list as written and so
        // gets a row of its own.
        ASSERT_EQ(rows.size(), 19) << labels.join(u',').toStdString();
        EXPECT_EQ(rows[0]->content().label, "JS");
        EXPECT_TRUE(rows[0]->content().selected);
        EXPECT_FALSE(rows[0]->content().enabled);
        EXPECT_EQ(rows[1]->content().label, "Plain text");
        EXPECT_TRUE(rows[1]->content().enabled);
        PopupMenuItemRow *rust = nullptr;
        for (PopupMenuItemRow *row : rows)
            if (row->content().label == "rust")
                rust = row;
        ASSERT_NE(rust, nullptr);
        QTest::mouseClick(rust, Qt::LeftButton);
        harness.pump();
        // Choosing an entry also closes the menu, which leaves no route to pop.
        EXPECT_FALSE(host->canPop());
        // Read from the controller's document, so the choice must have reached the model and not
        // just the label of the row.
        const auto *code = dynamic_cast<const CodeBlockNode *>(harness.controller.document()->blockOrNull(0).get());
        ASSERT_NE(code, nullptr);
        EXPECT_EQ(code->language, "rust");
    }
}

TEST(CodeBlockRow, SelectedCardsHaveAThickerPrimaryBorder) {
    zorv::richtext::test::EditorHarness harness({zorv::richtext::test::para("p", "x"), codeBlock("c", "a\nb", "")}, QSize(800, 700));
    EXPECT_FALSE(codeBlockRowProbe(*harness.editor->builtRowNode("c"))->selected);
    // A caret inside the code is enough to select the card; no range is needed.
    harness.controller.setSelection(DocumentSelection::collapsed(DocumentPosition{"c", 1, PositionPath::blockCode("c"), 1}));
    harness.pump();
    const CodeBlockRowProbe probe = *codeBlockRowProbe(*harness.editor->builtRowNode("c"));
    EXPECT_TRUE(probe.selected);
    EXPECT_EQ(probe.borderWidth, 1.5);
    EXPECT_EQ(probe.tagLabel, "Plain text");
}

TEST(CodeBlockRow, TheDiagramSourceViewOffersThePreview) {
    zorv::richtext::test::EditorHarness harness({codeBlock("m", "graph TD\nA-->B", "mermaid")}, QSize(900, 700),
                                [](zorv::richtext::test::EditorHarness &h, ZorvRichTextEditorSettings &) {
                                    // The plugin is installed while the harness is being set up,
                                    // so the mermaid block gets the diagram's node and not the
                                    // plain code row.
                                    ZorvPluginContext context{h.renderers};
                                    mermaidDiagramPlugin()->install(context);
                                });
    auto *diagram = dynamic_cast<mermaid::MermaidCodeBlockRenderNode *>(harness.editor->builtRowNode("m"));
    ASSERT_NE(diagram, nullptr);
    ASSERT_EQ(diagram->widget().content(), mermaid::MermaidCodeBlockWidget::Content::editorSource);
    // The source view holds the node of an ordinary code row, which is why the same probe works on
    // it once it has been unwrapped.
    const auto *source = dynamic_cast<const mermaid::MermaidRenderNodeComponent *>(diagram->widget().sourceView());
    ASSERT_NE(source, nullptr);
    const std::optional<CodeBlockRowProbe> probe = codeBlockRowProbe(source->node());
    ASSERT_TRUE(probe);
    ASSERT_TRUE(probe->previewButton);
    // A plain code block has no preview button.
    EXPECT_EQ(probe->previewButton->size(), probe->copyButton.size());
    // The preview button stands to the right of the copy button; half a pixel is allowed for
    // rounding.
    EXPECT_LT(probe->copyButton.right(), probe->previewButton->left() + 0.5);
    const QPointF global = source->node().box()->renderBox()->localToGlobal(probe->previewButton->center());
    QWidget *viewport = harness.editor->viewport();
    // The button centre goes from the row's coordinates to global ones and then to the viewport,
    // which receives the mouse events.
    const QPoint at = viewport->mapFromGlobal(global).toPoint();
    QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &press);
    // Press and release hit the same point, so together they make a click. The release reports no
    // button as still held.
    QMouseEvent release(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(viewport, &release);
    for (int i = 0; i < 5; ++i)
        harness.pump();
    // The row is looked up again after pumping, since the switch may have replaced its node.
    // Leaving the source view is all that is checked, not what the preview shows.
    diagram = dynamic_cast<mermaid::MermaidCodeBlockRenderNode *>(harness.editor->builtRowNode("m"));
    ASSERT_NE(diagram, nullptr);
    EXPECT_NE(diagram->widget().content(), mermaid::MermaidCodeBlockWidget::Content::editorSource);
}

} // namespace
