// The highlighter's lexers: per language, snippets and the scopes their pieces get (a tag's
// children carry the tag scope before their own); any text, in any language, comes back
// exactly once and in order; unknown languages give nothing.
#include "zorv_richtext/highlight/code_highlighter.h"

#include <gtest/gtest.h>

#include <random>

using namespace zorv::richtext::highlight;

namespace {

// A leaf of the highlight tree taken out of its nesting, so that a test can look at a text and its
// full scope path side by side.
struct ScopedPiece {
    QString text;
    QString scope; // ancestors' scopes and the node's own, joined with '/'
};

// Walks the tree depth first and appends leaves in document order. Each call passes down the scope
// path built so far, so a name node inside a tag node comes out as "tag/name". Text decides what a
// leaf is: a node with text is recorded and its children are not visited, while a node with
// neither text nor children adds nothing. The random-text test relies on that last point to notice
// empty leaves.
void collectScopedPieces(const HighlightNodes &nodes, const QString &outer, std::vector<ScopedPiece> &out) {
    for (const HighlightNode &node : nodes) {
        QString scope = outer;
        // A node without a scope of its own keeps its ancestors' path, so plain text directly
        // inside a tag is reported as "tag", and at the top level as the empty string.
        if (!node.scope.isEmpty())
            scope = scope.isEmpty() ? node.scope : scope + u'/' + node.scope;
        if (!node.text.isEmpty())
            out.push_back({node.text, scope});
        else
            collectScopedPieces(node.children, scope, out);
    }
}

// The scope of the first leaf whose text is the piece; "<none>" when no leaf is.
QString scopeOfPiece(const HighlightNodes &nodes, const QString &piece) {
    // Flattens the whole tree on each call, which is cheap enough for snippets of a few lines.
    std::vector<ScopedPiece> pieces;
    collectScopedPieces(nodes, QString(), pieces);
    // The whole leaf must equal the piece, so a token that was split or joined with its neighbour
    // is not found. Only the first match counts: in the TypeScript snippet "Point" occurs twice,
    // and the expected "title class" is that of its declaration, not of its later use as a type.
    for (const ScopedPiece &p : pieces)
        if (p.text == piece)
            return p.scope;
    // Differs from the empty string on purpose of the comparison: "" is the scope of plain text,
    // so a missing piece cannot pass as a plain one.
    return QStringLiteral("<none>");
}

// One row of the language table: a snippet and the leaves to look up in it. The pieces need not
// cover the snippet, because the round-trip check takes care of the rest of the text.
struct SnippetCase {
    const char *language;
    // Read as UTF-8, while language names and scopes are read as Latin-1 and so should stay ASCII.
    const char *code;
    std::vector<std::pair<const char *, const char *>> pieces; // text, expected scope ("" plain)
};

// Carries only the row; it needs no set-up, since the tests share one highlighter instance.
class CodeHighlighterSnippetTest : public ::testing::TestWithParam<SnippetCase> {};

TEST_P(CodeHighlighterSnippetTest, PiecesGetTheirScopes) {
    const SnippetCase &c = GetParam();
    const QString code = QString::fromUtf8(c.code);
    const std::optional<HighlightNodes> nodes = CodeHighlighter::shared().parse(code, QString::fromLatin1(c.language));
    // Must be an ASSERT: the lines below dereference the optional, which is undefined when it
    // holds no value.
    ASSERT_TRUE(nodes) << c.language;
    // Joins the leaves back together, so a lexer that drops, repeats or reorders text fails here
    // even if the listed pieces have the right scopes.
    EXPECT_EQ(highlightedText(*nodes), code);
    for (const auto &[text, scope] : c.pieces)
        EXPECT_EQ(scopeOfPiece(*nodes, QString::fromUtf8(text)), QString::fromLatin1(scope))
            << c.language << ": " << text;
}

// Pieces are written exactly as the lexer cuts them, so some rows pin the cut itself. The doubled
// quote in SQL's 'it''s' ends one string and starts another, giving the leaves 'it' and 's'.
// JSON's -1.5 has the number 1.5 without its sign, whereas CSS keeps the sign in -2px. In bash the
// # of a#b opens no comment, and the plain run around it is one leaf, " a#b; ". A JSON key is an
// attr even with a space before its colon.
INSTANTIATE_TEST_SUITE_P(
    Languages, CodeHighlighterSnippetTest,
    ::testing::Values(
        SnippetCase{"dart",
                    "@override\nFuture<int> load(String s) async { // go\n  final n = 0x1F; return null; }",
                    {{"@override", "meta"}, {"Future", "type"}, {"int", "type"}, {"String", "type"},
                     {"async", "keyword"}, {"// go", "comment"}, {"final", "keyword"}, {"0x1F", "number"},
                     {"null", "literal"}}},
        SnippetCase{"javascript",
                    "function greet(name) {\n  const s = `hi ${name}`; /* c */ return 'x' + 1.5e3;\n}",
                    {{"function", "keyword"}, {"greet", "title function"}, {"`hi ${name}`", "string"},
                     {"/* c */", "comment"}, {"'x'", "string"}, {"1.5e3", "number"}}},
        SnippetCase{"typescript",
                    "interface Point { x: number }\nlet p: Point | undefined = undefined;",
                    {{"interface", "keyword"}, {"Point", "title class"}, {"number", "type"},
                     {"undefined", "literal"}}},
        SnippetCase{"python",
                    "def area(r):\n    \"\"\"Doc\n    string\"\"\"\n    return 3.14 * r ** 2  # sq\nprint(f'{r}', None)",
                    {{"def", "keyword"}, {"area", "title function"}, {"\"\"\"Doc\n    string\"\"\"", "string"},
                     {"3.14", "number"}, {"# sq", "comment"}, {"print", "built_in"}, {"f'{r}'", "string"},
                     {"None", "literal"}}},
        SnippetCase{"java",
                    "public class Main { static void main(String[] a) { char c = '\\''; } }",
                    {{"public", "keyword"}, {"Main", "title class"}, {"void", "type"}, {"String", "type"},
                     {"'\\''", "string"}}},
        SnippetCase{"kotlin", "fun twice(x: Int) = x * 2 // k\nval s = \"\"\"raw\"\"\"",
                    {{"fun", "keyword"}, {"twice", "title function"}, {"Int", "type"}, {"2", "number"},
                     {"// k", "comment"}, {"\"\"\"raw\"\"\"", "string"}}},
        SnippetCase{"swift", "struct Pt { let x: Double = nil }\nfunc f() {}",
                    {{"struct", "keyword"}, {"Pt", "title class"}, {"Double", "type"}, {"nil", "literal"},
                     {"f", "title function"}}},
        SnippetCase{"go", "package main\nfunc main() { s := `raw\nline`; fmt.Println(len(s), nil) }",
                    {{"package", "keyword"}, {"main", "title function"}, {"`raw\nline`", "string"},
                     {"len", "built_in"}, {"nil", "literal"}}},
        SnippetCase{"rust", "#[derive(Debug)]\nfn get<'a>(v: &'a Vec<u8>) -> Option<u8> { println!(\"{}\", b'x'); None }",
                    {{"#[derive(Debug)]", "meta"}, {"fn", "keyword"}, {"get", "title function"}, {"'a", "symbol"},
                     {"u8", "type"}, {"println", "built_in"}, {"b'x'", "string"}, {"None", "literal"}}},
        SnippetCase{"sql", "SELECT name, COUNT(*) FROM t -- all\nWHERE id = 'it''s' AND n > 10;",
                    {{"SELECT", "keyword"}, {"COUNT", "built_in"}, {"-- all", "comment"}, {"'it'", "string"},
                     {"'s'", "string"}, {"10", "number"}}},
        SnippetCase{"json", "{\"key\": \"value\", \"n\": -1.5, \"ok\": true, \"nil\" : null}",
                    {{"\"key\"", "attr"}, {"\"value\"", "string"}, {"1.5", "number"}, {"true", "literal"},
                     {"\"nil\"", "attr"}, {"null", "literal"}}},
        SnippetCase{"yaml", "# top\nname: demo\nlist:\n  - 12\n  - \"q\"\nok: yes # c\nref: *anchor",
                    {{"# top", "comment"}, {"name", "attr"}, {"list", "attr"}, {"-", "bullet"}, {"12", "number"},
                     {"\"q\"", "string"}, {"yes", "literal"}, {"# c", "comment"}, {"*anchor", "symbol"}}},
        SnippetCase{"xml",
                    "<?xml version=\"1.0\"?>\n<!-- c --><a href='x' data-n=3>T &amp; U</a><br/>",
                    {{"<?xml version=\"1.0\"?>", "meta"}, {"<!-- c -->", "comment"}, {"a", "tag/name"},
                     {"href", "tag/attr"}, {"'x'", "tag/string"}, {"data-n", "tag/attr"}, {"3", "tag/string"},
                     {"&amp;", "symbol"}, {"br", "tag/name"}, {"T ", ""}}},
        SnippetCase{"css", "@media print { .a:hover, p { color: #fff; margin: -2px !important; } }",
                    {{"@media", "keyword"}, {".a", "selector"}, {":hover", "selector"}, {"p", "name"},
                     {"color", "attribute"}, {"#fff", "number"}, {"-2px", "number"}, {"!important", "keyword"}}},
        SnippetCase{"markdown",
                    "# Title\n> quoted\n- item with `code` and **bold**\n1. [link](http://x)\n```\nraw *x*\n```\n---",
                    {{"# Title", "section"}, {"> quoted", "quote"}, {"-", "bullet"}, {"`code`", "string"},
                     {"**bold**", "strong"}, {"1.", "bullet"}, {"[link](http://x)", "link"}, {"raw *x*", "string"},
                     {"---", "meta"}}},
        SnippetCase{"bash", "#!/bin/sh\nif [ -n \"$HOME\" ]; then echo ${USER} a#b; fi # end",
                    {{"#!/bin/sh", "comment"}, {"if", "keyword"}, {"\"$HOME\"", "string"}, {"echo", "built_in"},
                     {"${USER}", "variable"}, {" a#b; ", ""}, {"fi", "keyword"}, {"# end", "comment"}}},
        SnippetCase{"shell", "export A=1 # set", {{"export", "keyword"}, {"1", "number"}, {"# set", "comment"}}},
        SnippetCase{"php", "<?php function f($x) { return TRUE; } # c",
                    {{"function", "keyword"}, {"f", "title function"}, {"$x", "variable"}, {"TRUE", "literal"},
                     {"# c", "comment"}}},
        SnippetCase{"ruby", "class Dog < Animal\n  def bark = puts :woof # r\nend",
                    {{"class", "keyword"}, {"Dog", "title class"}, {"Animal", "type"}, {"bark", "title function"},
                     {"puts", "built_in"}, {":woof", "symbol"}, {"# r", "comment"}, {"end", "keyword"}}},
        SnippetCase{"cpp", "#include <vector>\nstruct S { int x = 0; };\nauto p = nullptr; // n\nconst char *s = u8\"t\";",
                    {{"#include <vector>", "meta"}, {"struct", "keyword"}, {"S", "title class"}, {"int", "type"},
                     {"0", "number"}, {"nullptr", "literal"}, {"// n", "comment"}, {"u8\"t\"", "string"}}},
        SnippetCase{"cs", "#region R\npublic record Point(int X); var s = @\"c:\\x\";",
                    {{"#region R", "meta"}, {"record", "keyword"}, {"Point", "title class"}, {"int", "type"},
                     {"@\"c:\\x\"", "string"}}},
        SnippetCase{"scala", "object Main { def run(): Unit = println(s\"v\") }",
                    {{"object", "keyword"}, {"Main", "title class"}, {"run", "title function"}, {"Unit", "type"},
                     {"println", "built_in"}, {"s\"v\"", "string"}}},
        SnippetCase{"ini", "; c\n[server]\nport = 8080\nname = \"x\"\ndebug = true",
                    {{"; c", "comment"}, {"[server]", "section"}, {"port", "attr"}, {"8080", "number"},
                     {"\"x\"", "string"}, {"true", "literal"}}},
        SnippetCase{"plaintext", "int x = 1; // none", {{"int x = 1; // none", ""}}}));

// Pins the lookup rule: names match exactly, with no aliases ("js", "c++") and no case folding
// ("Python").
TEST(CodeHighlighterTest, KnowsItsLanguagesOnlyByTheirNames) {
    const CodeHighlighter &h = CodeHighlighter::shared();
    // Compares order as well as content, so a language added or moved in the highlighter must be
    // added or moved here too.
    EXPECT_EQ(h.languages(),
              QStringList({"plaintext", "dart", "javascript", "typescript", "python", "java", "kotlin", "swift", "go",
                           "rust", "sql", "json", "yaml", "xml", "css", "markdown", "bash", "shell", "php", "ruby",
                           "cpp", "cs", "scala", "ini"}));
    // An unknown name, the empty one included, yields no value at all. That differs from
    // "plaintext", which is a known language and returns its text as a plain leaf.
    for (const char *unknown : {"", "mermaid", "js", "html", "Python", "c++"})
        EXPECT_FALSE(h.parse(QStringLiteral("x = 1"), QString::fromLatin1(unknown))) << unknown;
}

// An opener without its closer must still give a scoped leaf, as happens while someone is still
// typing the code. Where that leaf stops depends on the language.
TEST(CodeHighlighterTest, UnterminatedPiecesRunToTheirNaturalEnd) {
    const CodeHighlighter &h = CodeHighlighter::shared();
    // Holds one expected piece for each snippet, the unterminated one.
    struct Case {
        const char *language;
        const char *code;
        const char *piece;
        const char *scope;
    };
    // The JavaScript and bash rows differ only in the rule for line breaks: the first string stops
    // before "\ny", the second takes the break and "lines" with it. In the XML row neither the
    // quote nor the tag is closed, yet the value keeps its "tag/" prefix. In the Markdown row the
    // open fence is not part of the code leaf, so the piece is just "code".
    const Case cases[] = {
        {"cpp", "a /* open", "/* open", "comment"},
        {"javascript", "x = \"open\ny", "\"open", "string"},     // ends at the line break
        {"bash", "echo \"two\nlines", "\"two\nlines", "string"}, // shell strings span lines
        {"python", "s = '''never closed", "'''never closed", "string"},
        {"xml", "<a href=\"x", "\"x", "tag/string"},
        {"markdown", "```\ncode", "code", "string"},
    };
    for (const Case &c : cases) {
        const QString code = QString::fromUtf8(c.code);
        const std::optional<HighlightNodes> nodes = h.parse(code, QString::fromLatin1(c.language));
        // Stops before the dereference below if a language name is not known.
        ASSERT_TRUE(nodes);
        // The text must come back whole here too, so an unterminated piece can neither swallow the
        // end of the input nor invent a closer.
        EXPECT_EQ(highlightedText(*nodes), code) << c.language;
        EXPECT_EQ(scopeOfPiece(*nodes, QString::fromUtf8(c.piece)), QString::fromLatin1(c.scope)) << c.language;
    }
}

// Random texts from a mix of code-like fragments, quotes, comment openers, CJK, emoji and lone
// surrogates: every language gives the text back exactly, with no empty leaf.
TEST(CodeHighlighterTest, NodesCoverAnyTextExactlyOnceInOrder) {
    // Short fragments also combine into openers that no single entry spells out, such as three "'"
    // in a row making a Python triple quote. The 0xD800 unit stays unpaired in any mix, because no
    // fragment starts with a low surrogate. It would be lost in a round trip through UTF-8, so the
    // lexers have to work on the QString's own units.
    const QStringList fragments = {
        "if", " ", "\n", "\t", "x", "Foo", "123", "0x1f", "1e-3", ".5", "\"", "'", "`", "\"\"\"", "'''", "//", "/*",
        "*/", "#", "--", ";", "<", ">", "</", "/>", "<!--", "-->", "=", ":", "- ", "{", "}", "[", "]", "(", ")",
        "$", "${", "@", "&amp;", "\\", "**", "_", "```", "中文", "😀", QString(QChar(0xD800)), "é", "=begin", "=end",
        "<?", "?>", "<![CDATA[", "]]>", "'a", "r\"", "@\"", ":sym", "---", "> ", "1. ", "*"};
    // The seed is fixed and the standard defines this generator's output, so a failing round can
    // be repeated. Numbers are taken with % instead of a standard distribution, whose results may
    // differ between libraries. The generator runs on across languages, so adding a fragment or a
    // language changes the texts that follow.
    std::mt19937 random(20261218);
    for (const QString &language : CodeHighlighter::shared().languages()) {
        for (int round = 0; round < 40; ++round) {
            QString code;
            // Gives 0 to 79 fragments. Zero makes an empty text, which must still return a value
            // and not count as an unknown language.
            const int count = int(random() % 80);
            for (int i = 0; i < count; ++i)
                code += fragments[int(random() % fragments.size())];
            const std::optional<HighlightNodes> nodes = CodeHighlighter::shared().parse(code, language);
            ASSERT_TRUE(nodes) << language.toStdString();
            // ASSERT ends the test at the first text that does not come back, and the round number
            // tells which one it was.
            ASSERT_EQ(highlightedText(*nodes), code) << language.toStdString() << " round " << round;
            std::vector<ScopedPiece> pieces;
            collectScopedPieces(*nodes, QString(), pieces);
            // Counted by a second walk that goes by children, not by text as collectScopedPieces
            // does, so that the two can be compared.
            int leaves = 0;
            // Holds pointers into the parsed tree, which stays alive and unchanged during the
            // walk. Lists are visited in stack order, not document order, which is fine for
            // counting.
            std::vector<const HighlightNodes *> stack{&*nodes};
            while (!stack.empty()) {
                const HighlightNodes *list = stack.back();
                stack.pop_back();
                for (const HighlightNode &node : *list) {
                    // Exactly one of the two may be present. With both empty the comparison is
                    // true != true, and with both filled it is false != false, so either case
                    // fails.
                    EXPECT_TRUE(node.text.isEmpty() != node.children.empty()) << language.toStdString();
                    if (!node.children.empty())
                        stack.push_back(&node.children);
                    else
                        ++leaves;
                }
            }
            // A node with neither text nor children is a leaf in this walk but is missing from
            // pieces, so the two counts drift apart by one for each such node.
            EXPECT_EQ(leaves, int(pieces.size()));
        }
    }
}

} // namespace
