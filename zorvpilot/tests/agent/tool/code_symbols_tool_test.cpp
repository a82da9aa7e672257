#include "code_symbols_fixtures.h"
#include "agent/tool/builtin/symbol_parser/generic_parser.h"
#include "testsupport/run_task.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/tool/permission_rule.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::pilot;
using zorv::pilot::code_symbols_test::sourceText;
using zorv::pilot::code_symbols_test::symbolRows;

namespace {

QString writeCodeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes) {
    const QString path = dir.filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

tool::ToolResult runCodeSymbols(Json arguments) {
    CodeSymbolsTool tool;
    return zorv::test::run(tool.execute(std::move(arguments)));
}

Json codeSymbolsArgs(const QString &path) {
    Json args = Json::object();
    args["path"] = path;
    return args;
}

} // namespace

TEST(CodeSymbolsTool, ListsTheShapesExampleInSevenLines) {
    QTemporaryDir dir;
    const QString path = writeCodeFile(dir, QStringLiteral("a/b/shapes.dart"),
                                       "// Shapes\n\nabstract class Shape {\n\n  double area() => 0;\n"
                                       "\n\n\n\n\n\n\n\n\n\n\n\n\n\n}\n");
    const tool::ToolResult result = runCodeSymbols(codeSymbolsArgs(path));
    EXPECT_FALSE(result.isError);
    EXPECT_EQ(result.content, QStringLiteral("## Symbols in shapes.dart\n"
                                             "Language: Dart | Total: 2\n"
                                             "\n"
                                             "  [class] Shape (line 3-20)\n"
                                             "    abstract class Shape {\n"
                                             "  [method] area [Shape] (line 5-5)\n"
                                             "    double area() => 0;"));
}

TEST(CodeSymbolsTool, DetectsLanguagesByTheirLowerCasedEnding) {
    const struct {
        const char *path;
        Language language;
        const char *display;
    } cases[] = {
        {"x/Main.H", Language::cpp, "C/C++"},        {"tool.Py", Language::python, "Python"},
        {"App.tsx", Language::typescript, "TypeScript"}, {"a.ts", Language::typescript, "TypeScript"},
        {"m.mjs", Language::javascript, "JavaScript"}, {"w.h", Language::cpp, "C/C++"},
        {"main.c", Language::c, "C"},                 {"Main.kt", Language::kotlin, "Kotlin"},
        {"View.swift", Language::swift, "Swift"},     {"Makefile", Language::unknown, "Unknown"},
        {"lib.rs", Language::rust, "Rust"},           {"srv.go", Language::go, "Go"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(detectLanguage(QString::fromUtf8(c.path)), c.language) << c.path;
        EXPECT_EQ(languageDisplayName(detectLanguage(QString::fromUtf8(c.path))), QString::fromUtf8(c.display)) << c.path;
    }
    // A .c file goes to the C/C++ scanner and is listed as C.
    QTemporaryDir dir;
    const QString path = writeCodeFile(dir, QStringLiteral("main.c"), "int main(int argc) {\n  return 0;\n}\n");
    const QString listing = runCodeSymbols(codeSymbolsArgs(path)).content;
    EXPECT_TRUE(listing.startsWith(QStringLiteral("## Symbols in main.c\nLanguage: C | Total: 1\n\n  [function] main (line 1-3)")))
        << listing.toStdString();
}

TEST(CodeSymbolsTool, AnswersTheFixedTextsOfEachOutcome) {
    QTemporaryDir dir;
    const QString empty = writeCodeFile(dir, QStringLiteral("empty.py"), "");
    const QString feeds = writeCodeFile(dir, QStringLiteral("feeds.py"), "\n\n\n");
    const QString plain = writeCodeFile(dir, QStringLiteral("plain.py"), "x = 1\n");
    const QString broken = writeCodeFile(dir, QStringLiteral("broken.py"), "x = '\xff\xfe'\n");
    const struct {
        Json args;
        const char *content;
        bool isError;
    } cases[] = {
        {Json::object(), "path is required", true},
        {codeSymbolsArgs(QString()), "path is required", true},
        {codeSymbolsArgs(dir.path()), nullptr, true},
        {codeSymbolsArgs(dir.filePath(QStringLiteral("missing.dart"))), nullptr, true},
        {codeSymbolsArgs(empty), nullptr, false},
        {codeSymbolsArgs(feeds), nullptr, false},
        {codeSymbolsArgs(plain), nullptr, false},
        {codeSymbolsArgs(broken), "Failed to read file: ", true},
    };
    const QString expected[] = {QStringLiteral("path is required"),
                                QStringLiteral("path is required"),
                                QStringLiteral("File not found: ") + dir.path(),
                                QStringLiteral("File not found: ") + dir.filePath(QStringLiteral("missing.dart")),
                                QStringLiteral("File is empty: ") + empty,
                                QStringLiteral("No symbols found matching filters in ") + feeds,
                                QStringLiteral("No symbols found matching filters in ") + plain,
                                QStringLiteral("Failed to read file: ")};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const tool::ToolResult result = runCodeSymbols(cases[i].args);
        EXPECT_EQ(result.isError, cases[i].isError) << i;
        if (cases[i].content && QByteArray(cases[i].content).endsWith(": "))
            EXPECT_TRUE(result.content.startsWith(expected[i])) << i << result.content.toStdString();
        else
            EXPECT_EQ(result.content, expected[i]) << i;
        EXPECT_FALSE(result.metadata.has_value());
    }
    // A file of line feeds under the generic scanner still has its line-count entry.
    const QString feedsText = writeCodeFile(dir, QStringLiteral("feeds.txt"), "\n\n\n");
    EXPECT_EQ(runCodeSymbols(codeSymbolsArgs(feedsText)).content,
              QStringLiteral("## Symbols in feeds.txt\nLanguage: Unknown | Total: 1\n\n  [variable] 4 lines (line 1-4)"));
}

TEST(CodeSymbolsTool, ArgumentsOfAnotherKindFailTheCall) {
    for (const char *key : {"path", "symbol_type", "name_pattern"}) {
        Json args = codeSymbolsArgs(QStringLiteral("/tmp/x.dart"));
        args[key] = 7;
        EXPECT_THROW(runCodeSymbols(args), std::invalid_argument) << key;
    }
}

TEST(CodeSymbolsTool, FiltersByKindAndNamePattern) {
    const QString text = sourceText({"class Box {", "  int get size => 3;", "  String getName() {", "    return n;", "  }",
                                     "  void target() {}", "}"});
    // The arrow getter is listed twice: as getter and, through its "=>", as variable.
    EXPECT_EQ(symbolRows(QStringLiteral("box.dart"), text, QStringLiteral("getter")),
              QStringList({QStringLiteral("getter size [Box] 2-2 | int get size => 3;")}));
    EXPECT_TRUE(symbolRows(QStringLiteral("box.dart"), text, QStringLiteral("Getter")).isEmpty());
    EXPECT_TRUE(symbolRows(QStringLiteral("box.dart"), text, QString()).isEmpty());
    EXPECT_EQ(symbolRows(QStringLiteral("box.dart"), text, QStringLiteral("all")).size(),
              symbolRows(QStringLiteral("box.dart"), text).size());
    EXPECT_EQ(symbolRows(QStringLiteral("box.dart"), text, QStringLiteral("all"), QStringLiteral("get")),
              QStringList({QStringLiteral("method getName [Box] 3-5 | String getName() {"),
                           QStringLiteral("method target [Box] 6-6 | void target() {}")}));
    // An invalid pattern filters nothing; an empty one neither.
    for (const QString &pattern : {QStringLiteral("("), QString()})
        EXPECT_EQ(symbolRows(QStringLiteral("box.dart"), text, QStringLiteral("all"), pattern),
                  symbolRows(QStringLiteral("box.dart"), text));
}

TEST(CodeSymbolsTool, ListsAnAbsentEndAsAQuestionMark) {
    CodeSymbol open{QStringLiteral("Later"), QStringLiteral("class"), 12, std::nullopt, QStringLiteral("class Later {"), {}, {}};
    CodeSymbol member{QStringLiteral("run"), QStringLiteral("method"), 13, 14, QString(), QStringLiteral("public"),
                      QStringLiteral("Later")};
    EXPECT_EQ(CodeSymbolsTool::formatListing(QStringLiteral("Later.java"), Language::java, {open, member}),
              QStringLiteral("## Symbols in Later.java\nLanguage: Java | Total: 2\n\n  [class] Later (line 12-?)\n"
                             "    class Later {\n  [method] run [Later] (public) (line 13-14)"));
    EXPECT_EQ(open.toString(), QStringLiteral("CodeSymbol(name: Later, type: class, line: 12-null, parent: null, access: null)"));
    EXPECT_EQ(open, (CodeSymbol{QStringLiteral("Later"), QStringLiteral("class"), 12, std::nullopt, {}, QStringLiteral("x"), {}}));
    EXPECT_FALSE(open == (CodeSymbol{QStringLiteral("Later"), QStringLiteral("class"), 12, 12, {}, {}, {}}));
}

TEST(CodeSymbolsTool, SchemaKeepsItsKeyOrderAndPermissionIsAFileRead) {
    const CodeSymbolsTool tool;
    const Json schema = tool.inputJsonSchema();
    EXPECT_EQ(schema.dump().substr(0, 60), std::string(R"({"type":"object","properties":{"path":{"type":"string","desc)"));
    QStringList keys;
    for (const auto &[key, value] : schema.items())
        keys.append(QString::fromStdString(key));
    EXPECT_EQ(keys, QStringList({"type", "properties", "required"}));
    keys.clear();
    for (const auto &[key, value] : schema["properties"].items())
        keys.append(QString::fromStdString(key));
    EXPECT_EQ(keys, QStringList({"path", "symbol_type", "name_pattern"}));
    keys.clear();
    for (const auto &[key, value] : schema["properties"]["symbol_type"].items())
        keys.append(QString::fromStdString(key));
    EXPECT_EQ(keys, QStringList({"type", "enum", "description"}));
    EXPECT_EQ(schema["properties"]["symbol_type"]["enum"].size(), 22u);
    EXPECT_EQ(schema["properties"]["symbol_type"]["enum"].back(), "all");
    EXPECT_EQ(schema["properties"]["symbol_type"]["description"], "按符号类型过滤。默认：\"all\"。");
    EXPECT_EQ(schema["required"], Json::array({"path"}));
    EXPECT_EQ(tool.description().split(QLatin1Char('\n')).size(), 11);
    // Listing a file reads it: the call is judged as a file_read of its path.
    const Json map = tool.toMap();
    EXPECT_EQ(map["name"], "code_symbols");
    EXPECT_EQ(map["requiresPermission"], true);
    EXPECT_EQ(map["permissionType"], "file_read");
    EXPECT_EQ(map["permissionArgKey"], "path");
}

TEST(SymbolParserBase, BraceParenAndIndentScans) {
    const struct {
        std::initializer_list<const char *> lines;
        int start;
        std::optional<int> end;
    } braceCases[] = {
        {{"class A {", "var s = '}';", "}"}, 0, 3},
        {{"} else {"}, 0, 1},
        {{"void f() {", "var u = 'a//b';", "}", "}"}, 0, std::nullopt},
        {{"class A {"}, 0, std::nullopt},
        {{"int f();", "int g() {", "  /* } */ return \"}\";", "}"}, 0, 4},
        {{"x = r'{';", "y {", "}"}, 0, 3},
        // From line 1 the depth falls to -1 first, so the next opening already ends the block.
        {{"a {", "}", "b {", "}"}, 1, 3},
        {{"a {"}, 5, std::nullopt},
    };
    for (const auto &c : braceCases) {
        const QString text = sourceText(c.lines);
        GenericParser parser(text, text.split(QLatin1Char('\n')));
        EXPECT_EQ(parser.findBraceBlockEnd(c.start), c.end) << text.toStdString();
        EXPECT_EQ(parser.findBraceBlockEnd(c.start), c.end) << "second call";
    }
    const QString parens = sourceText({"foo(a,", "b)", "x = 1", "y = 2"});
    GenericParser parenParser(parens, parens.split(QLatin1Char('\n')));
    EXPECT_EQ(parenParser.findParenClose(0), 1);
    EXPECT_EQ(parenParser.findParenClose(2), -1);
    EXPECT_EQ(parenParser.extractMultiLineSignature(0, 9), QStringLiteral("foo(a, b) x = 1 y = 2"));
    EXPECT_EQ(parenParser.extractMultiLineSignature(4, 5), QString());

    const QString python = sourceText({"def f():", "    return 1", "", "x = 2"});
    GenericParser indentParser(python, python.split(QLatin1Char('\n')));
    EXPECT_EQ(indentParser.findIndentBlockEnd(0), 3);
    EXPECT_EQ(indentParser.findIndentBlockEnd(3), 4);
    EXPECT_EQ(indentParser.findIndentBlockEnd(4), std::nullopt);
    EXPECT_EQ(indentParser.getIndent(1), 4);
    EXPECT_EQ(indentParser.getIndent(9), 0);
}

TEST(SymbolParserBase, CommentedLinesTrimmingAndCuts) {
    const QString text = sourceText({"var s = \"/*\";", "int a;", "end */ int b;", "x */ // y", "class A { // note",
                                     "plain"});
    GenericParser parser(text, text.split(QLatin1Char('\n')));
    EXPECT_EQ(parser.commentedLines(), (std::vector<bool>{true, true, false, true, true, false}));
    // Unicode white space and the byte-order mark are trimmed; a carriage return too.
    EXPECT_EQ(SymbolParser::trimmed(QString::fromUtf8("\xEF\xBB\xBF\xE3\x80\x80 int x;\r")), QStringLiteral("int x;"));
    const QString hundred(100, QLatin1Char('a'));
    EXPECT_EQ(SymbolParser::cut(hundred, 100), hundred);
    EXPECT_EQ(SymbolParser::cut(hundred + QLatin1Char('b'), 100), hundred + QStringLiteral("..."));
    EXPECT_EQ(SymbolParser::cut(hundred, 80), hundred.left(80) + QStringLiteral("..."));
    // Cuts count UTF-16 units: an emoji is two.
    EXPECT_EQ(SymbolParser::cut(QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x80"), 2), QString::fromUtf8("\xF0\x9F\x98\x80..."));
    // Carriage returns stay on their lines but not in trimmed texts.
    const QString crlf = QStringLiteral("class A {\r\n  int x;\r\n}\r\n");
    GenericParser crParser(crlf, crlf.split(QLatin1Char('\n')));
    EXPECT_EQ(crParser.lines().size(), 4);
    EXPECT_EQ(crParser.findBraceBlockEnd(0), 3);
    EXPECT_EQ(crParser.extractMultiLineSignature(0, 1), QStringLiteral("class A { int x;"));
}

TEST(CodeSymbolsTool, ReadRulesJudgeTheFileItLists) {
    // A settings file holding a secret: listing it would show the line.
    QTemporaryDir dir;
    const QString settings = writeCodeFile(dir, QStringLiteral("app/settings.py"), "SECRET_KEY = \"s3cr3t\"\n");
    const QString link = dir.filePath(QStringLiteral("notes.py"));
    ASSERT_TRUE(QFile::link(settings, link));
    PermissionConfig rules;
    rules.blacklist = {PermissionRule::fromJson(Json{{"tool", "file_read"}, {"arg", "path"}, {"pattern", "settings\\.py$"},
                                                      {"mode", "regex"}})};
    const CodeSymbolsTool tool;
    ASSERT_TRUE(tool.requiresPermission());
    for (const QString &path : {settings, link, dir.filePath(QStringLiteral("app/../app/settings.py"))})
        EXPECT_EQ(rules.evaluate(tool.permissionType(), tool.resolveArguments(codeSymbolsArgs(path))), PermissionVerdict::deny)
            << path.toStdString();
    // Texts keep the path as given; the listing follows the link.
    const tool::ToolResult listed = runCodeSymbols(codeSymbolsArgs(link));
    EXPECT_TRUE(listed.content.startsWith(QStringLiteral("## Symbols in notes.py\nLanguage: Python | Total: 1"))) << listed.content.toStdString();
}
