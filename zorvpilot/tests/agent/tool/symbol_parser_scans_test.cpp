// The shared scans give what a scan from each start line gives, in one pass per
// parse; patterns stop at their match limit; the tool parses on a worker.
#include "agent/tool/builtin/symbol_parser/generic_parser.h"
#include "agent/tool/builtin/symbol_parser/symbol_regex.h"
#include "code_symbols_fixtures.h"
#include "testsupport/run_task.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::pilot;
using zorv::pilot::code_symbols_test::sourceText;
using zorv::pilot::code_symbols_test::symbolRows;

namespace {

// The block-end rules applied literally from one start line.
std::optional<int> literalBraceBlockEnd(const QStringList &lines, int start) {
    // These live outside the line loop, so a comment or string left open at a line's end goes on
    // into the next line. Each call starts them afresh, even when the start line lies inside a
    // comment opened further up.
    bool inComment = false;
    bool inString = false;
    QChar quote;
    int depth = 0;
    bool seen = false;
    for (int index = start; index < lines.size(); ++index) {
        const QString &line = lines[index];
        for (int i = 0; i < line.size(); ++i) {
            const QChar c = line[i];
            // At the last character n is the null QChar, so no two-character token forms across a
            // line break.
            const QChar n = i + 1 < line.size() ? line[i + 1] : QChar();
            if (inComment) {
                if (c == u'*' && n == u'/') {
                    ++i;
                    inComment = false;
                }
                continue;
            }
            if (c == u'/' && n == u'*') {
                ++i;
                inComment = true;
                continue;
            }
            // This stands before the string test, so "//" inside a string ends the line too. In
            // "var u = 'a//b';" the closing quote is not reached, and the next line starts with
            // the string still open.
            if (c == u'/' && n == u'/')
                break;
            if (inString) {
                // An escaped quote does not close the string. A backslash at the end of a line
                // moves i past the end, and the string stays open.
                if (c == u'\\')
                    ++i;
                else if (c == quote)
                    inString = false;
                continue;
            }
            if (c == u'"' || c == u'\'') {
                quote = c;
                inString = true;
                continue;
            }
            if ((c == u'r' || c == u'R') && (n == u'"' || n == u'\'')) {
                ++i;
                quote = n;
                inString = true;
                continue;
            }
            if (c == u'{') {
                ++depth;
                seen = true;
            } else if (c == u'}') {
                // Depth may go below zero, since the start line can lie inside a block. From "}
                // else {" it runs to -1, then 0, and the opening brace makes that line its own
                // end.
                --depth;
            }
        }
        if (seen && depth < 1)
            return index + 1;
    }
    return std::nullopt;
}

// Counts parentheses in strings and comments too, unlike the brace scan, and returns a zero-based
// index. For "foo(a," and "b)" from index 0, depth is 1 after the first line and 0 after the
// second, so the result is 1.
int literalParenClose(const QStringList &lines, int start) {
    int depth = 0;
    bool seen = false;
    for (int index = start; index < lines.size(); ++index) {
        for (const QChar c : lines[index]) {
            if (c == u'(') {
                ++depth;
                seen = true;
            } else if (c == u')') {
                --depth;
            }
        }
        if (seen && depth < 1)
            return index;
    }
    return -1;
}

// The end is the index of the first non-blank line indented no deeper than the start line. For
// "a:", "  b", "" and "c" from index 0 the empty line is passed over and the result is 3, which
// read as a one-based number is the block's last line, the empty one.
std::optional<int> literalIndentBlockEnd(const QStringList &lines, int index) {
    if (index >= lines.size())
        return std::nullopt;
    const auto indent = [&](int i) { return lines[i].size() - SymbolParser::leftTrimmed(lines[i]).size(); };
    for (int i = index + 1; i < lines.size(); ++i)
        if (!SymbolParser::trimmed(lines[i]).isEmpty() && indent(i) <= indent(index))
            return i;
    // With no such line the block runs to the end of the text, so a valid start gets an end even
    // here, where the brace scan would give none.
    return int(lines.size());
}

// Lines that move the scan's state: strings over lines, comments in strings, raw
// quotes, escapes, lone quotes (as in Rust lifetimes) and unbalanced braces.
const char *const kScanFragments[] = {
    "class A {", "}", "} else {", "var s = '}';", "var u = 'a//b';", "/* { */", "/*", "*/ }", "x = \"{\\\"}\";",
    "r'{' + R\"}\"", "fn f<'a>(x: &'a str) {", "  if (a) { b(); }", "'", "\"", "  // }", "foo(a,", "b)", ")",
    "  deep(", "    return 1", "", "  ", "\t{", "{ /* } */ {", "s = \"\\\\\" {",
};

} // namespace

// One parser answers for every start of a text, while the literal helpers begin anew each time, so
// state leaking from one start to another shows as a mismatch. The fixed seed brings a failing
// text back on each run.
TEST(SymbolParserScans, MatchAScanFromEveryStartLine) {
    // A fixed pseudo-random walk over the fragments gives texts that leave every scan
    // state open at some line start.
    quint32 seed = 12345;
    const auto next = [&seed](int bound) {
        // Unsigned arithmetic wraps by definition, where signed overflow would be undefined. The
        // value comes from the high half, as the low bits of such a generator repeat quickly. It
        // lies in 0 to bound - 1, so bound must be above zero.
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % quint32(bound));
    };
    for (int text = 0; text < 60; ++text) {
        QStringList lines;
        const int count = 1 + next(40);
        for (int i = 0; i < count; ++i)
            lines.append(QString::fromUtf8(kScanFragments[next(int(std::size(kScanFragments)))]));
        const QString content = lines.join(QLatin1Char('\n'));
        GenericParser parser(content, lines);
        // Goes one past the last line, where the helpers give no end, -1 and no end.
        for (int start = 0; start <= count; ++start) {
            ASSERT_EQ(parser.findBraceBlockEnd(start), literalBraceBlockEnd(lines, start))
                << "text " << text << " start " << start << "\n" << content.toStdString();
            ASSERT_EQ(parser.findParenClose(start), literalParenClose(lines, start)) << "text " << text << " start " << start;
            ASSERT_EQ(parser.findIndentBlockEnd(start), literalIndentBlockEnd(lines, start))
                << "text " << text << " start " << start;
        }
    }
}

TEST(SymbolParserScans, LineReachingTheMatchLimitGivesNoSymbolAndOneLogLine) {
    QStringList logged;
    // The sink writes into a local list by reference, so the previous one must be back before that
    // list goes away. An ASSERT between the two setSink calls could return early and skip the
    // restore.
    const auto previous = LogUtil::setSink([&logged](const QString &line) { logged.append(line); });
    // The blanks let the member pattern try every split at every start; without the
    // limit the line would give a method "real" after minutes.
    const QString heavy = QStringLiteral("a") + QString(20000, QLatin1Char(' ')) + QStringLiteral("-( int real(x);");
    const QString source = QStringLiteral("class Big {\n  int good() {\n  }\n") + heavy + QLatin1Char('\n') + heavy +
                           QStringLiteral("\n}\n");
    const QStringList rows = symbolRows(QStringLiteral("Big.java"), source);
    // The model's name pattern: a name on which it reaches the limit is filtered out.
    const QString names = QStringLiteral("import ") + QString(40, QLatin1Char('a')) + QStringLiteral("\nimport b\n");
    // Forty a's with no "c" after them can be split into "a" and "aa" in a huge number of ways,
    // which drives the first branch to the limit. "lines" keeps the line-count row and "b$" keeps
    // "import b".
    const QStringList kept = symbolRows(QStringLiteral("names.txt"), names, QStringLiteral("all"), QStringLiteral("(a|aa)*c|lines|b$"));
    LogUtil::setSink(previous);
    EXPECT_EQ(rows, QStringList({QStringLiteral("class Big 1-6 | class Big {"),
                                 QStringLiteral("method good [Big] 2-3 | int good() {")}));
    EXPECT_EQ(kept, QStringList({QStringLiteral("variable 3 lines 1-3"), QStringLiteral("import import b 2-2 | import b")}));
    EXPECT_EQ(logged.filter(QStringLiteral("match limit")).size(), 2) << logged.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(logged.filter(QStringLiteral("match limit")).first().contains(QStringLiteral("on line 4")));
}

TEST(SymbolParserScans, JavaConstructorsStartWithTheTypeName) {
    const struct {
        const char *line;
        const char *row; // the row of line 2, or "" for none
    } cases[] = {
        {"public Foo(int x) {", "constructor Foo [Foo] (public) 2-2 | public Foo(int x) {"},
        {"Foo() {", "constructor Foo [Foo] 2-2 | Foo() {"},
        {"@Inject protected Foo(Bar b) {", "constructor Foo [Foo] (protected) 2-2 | @Inject protected Foo(Bar b) {"},
        {"private Foo () {", "constructor Foo [Foo] (private) 2-2 | private Foo () {"},
        {"new Foo(1);", "method Foo [Foo] 2-? | new Foo(1);"},
        {"return Foo.of();", ""},
        {"getFoo()", ""},
        {"int getFoo() {", "getter getFoo [Foo] 2-2 | int getFoo() {"},
        {"public FooBar(int x) {", "method FooBar [Foo] (public) 2-2 | public FooBar(int x) {"},
        {"Foo f = make(Foo.class);", ""},
    };
    for (const auto &c : cases) {
        QString line = QString::fromUtf8(c.line);
        // Closes the body on its own line, so the range reads 2-2. "new Foo(1);" has no brace and
        // keeps the open range 2-?.
        if (line.endsWith(QLatin1Char('{')))
            line += QLatin1Char('}');
        const QString source = QStringLiteral("class Foo {\n") + line + QStringLiteral("\n}\n");
        QStringList rows = symbolRows(QStringLiteral("Foo.java"), source);
        rows.removeFirst(); // the class
        QString expected = QString::fromUtf8(c.row);
        // The row quotes the source line, so it needs the same added brace.
        if (expected.endsWith(QLatin1Char('{')))
            expected += QLatin1Char('}');
        EXPECT_EQ(rows, expected.isEmpty() ? QStringList() : QStringList({expected})) << c.line;
    }
}

TEST(CodeSymbolsTool, ParsesOnAWorkerAndServesCallsSideBySide) {
    QTemporaryDir dir;
    QString big;
    for (int i = 0; i < 20000; ++i)
        big += QStringLiteral("int f%1(int a);\n").arg(i);
    const QString bigPath = dir.filePath(QStringLiteral("big.h"));
    const QString smallPath = dir.filePath(QStringLiteral("small.go"));
    for (const auto &[path, text] : {std::pair{bigPath, big}, std::pair{smallPath, QStringLiteral("package main\n")}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }
    CodeSymbolsTool tool;
    bool loopRan = false;
    // The timer can fire only once an event loop turns, so it is queued before run starts.
    QTimer::singleShot(0, [&loopRan] { loopRan = true; });
    // The coroutine reads its captures through this closure, which therefore has to outlive the
    // task; as a named local it does, since run returns first.
    const auto both = [&]() -> QCoro::Task<QStringList> {
        Json bigArgs = Json::object();
        bigArgs["path"] = bigPath;
        // Without the "$" the names f19990 to f19999 would match too, and the total would be 11.
        bigArgs["name_pattern"] = "^f1999$";
        Json smallArgs = Json::object();
        smallArgs["path"] = smallPath;
        // Both calls are made before the first co_await; awaiting each in turn would not put them
        // side by side.
        auto first = tool.execute(bigArgs);
        auto second = tool.execute(smallArgs);
        const tool::ToolResult a = co_await std::move(first);
        const tool::ToolResult b = co_await std::move(second);
        co_return QStringList({a.content, b.content});
    };
    const QStringList results = zorv::test::run(both());
    // The event loop kept turning while the big header was parsed.
    EXPECT_TRUE(loopRan);
    EXPECT_EQ(results[0], QStringLiteral("## Symbols in big.h\nLanguage: C/C++ | Total: 1\n\n  [function] f1999 (line 2000-?)\n"
                                         "    int f1999(int a);"));
    EXPECT_EQ(results[1], QStringLiteral("## Symbols in small.go\nLanguage: Go | Total: 1\n\n  [import] main (line 1-1)\n"
                                         "    package main"));
}

TEST(SymbolParserScans, ParentIsTheFirstEnclosingRangeInListOrder) {
    quint32 seed = 99;
    const auto next = [&seed](int bound) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % quint32(bound));
    };
    for (int round = 0; round < 40; ++round) {
        const int count = 1 + next(30);
        QStringList lines;
        for (int i = 0; i < count; ++i)
            lines.append(QStringLiteral("x"));
        GenericParser parser(lines.join(QLatin1Char('\n')), lines);
        QList<TypeRange> ranges;
        // Gives 0 to 7 ranges, so the empty list is covered. They are not sorted and may overlap,
        // which makes list order matter.
        for (int k = next(8); k > 0; --k) {
            const int start = next(count + 2) - 1;
            // Absent, before the start, inside and past the last line.
            const int kind = next(4);
            // The end falls between start - 2 and start + count, and one range in about four has
            // none.
            const std::optional<int> end = kind == 0 ? std::nullopt : std::optional<int>(start + next(count + 3) - 2);
            ranges.append(TypeRange{start, end, QStringLiteral("T%1").arg(k), QStringLiteral("class")});
        }
        for (int index = -1; index <= count; ++index) {
            const TypeRange *expected = nullptr;
            for (const TypeRange &range : ranges)
                if (range.start < index && (!range.end || *range.end >= index)) {
                    // Keeps an address inside ranges, and the check compares pointers: an equal
                    // range at another place in the list would fail. A range from 0 to 3 takes in
                    // the indexes 1, 2 and 3.
                    expected = &range;
                    break;
                }
            // A range with no end would otherwise also claim index == count.
            if (index < 0 || index >= count)
                expected = nullptr; // no line there
            EXPECT_EQ(parser.findParent(ranges, index), expected) << "round " << round << " index " << index;
        }
    }
}

TEST(SymbolParserScans, NameCallTestAgreesWithItsPattern) {
    // The pattern has no word boundary in front, so "getFoo()" matches. "Foo.(" fails for want of
    // a member name, and "Foo.x.y(" because one member at most may stand before the parenthesis.
    const char *const texts[] = {"Foo(1)", "new Foo (1);", "Foo.of();", "Foo . of ( x", "Foo.bar baz(", "getFoo()", "Foo",
                                 "Foo.(", "Foo\t(", "FooFoo.x(", "a.Foo.b(c)", "Foo.x.y(", "Foo+(", "Foo. _a1 (", "Fo(o"};
    for (const char *raw : texts) {
        const QString text = QString::fromUtf8(raw);
        const QString name = QStringLiteral("Foo");
        const SymbolRegex withMember(SymbolRegex::escape(name) + QStringLiteral("\\s*(?:\\.\\s*(\\w+)\\s*)?\\("));
        const SymbolMatch m = withMember.match(text);
        // Declared inside the loop so that no member carries over from the text before. A plain
        // "Foo(1)" must leave it empty.
        QString member;
        EXPECT_EQ(SymbolParser::findNameCall(text, name, &member), m.matched) << raw;
        EXPECT_EQ(member, m.hasCaptured(1) ? m.captured(1) : QString()) << raw;
        const SymbolRegex plain(SymbolRegex::escape(name) + QStringLiteral("\\s*\\("));
        // Without the member argument only a direct call counts: "Foo.of();" matches above but not
        // here.
        EXPECT_EQ(SymbolParser::findNameCall(text, name), plain.match(text).matched) << raw;
    }
}

TEST(SymbolParserScans, PatternsFollowTheScriptDialect) {
    // Some literals are split after a byte escape because the next letter, "F" or "b", is itself a
    // hex digit and would be read as part of the escape.
    const struct {
        const char *pattern;
        const char *text;
        bool matches;
    } cases[] = {
        {"class\\s+(\\w+)", "class\xC2\xA0" "Foo", true},          // "\s" takes a no-break space
        {"a[\\s,]b", "a\xE3\x80\x80" "b", true},                    // and an ideographic space in a class
        {"^\\S+$", "ab\xEF\xBB\xBF", false},                         // "\S" leaves the byte-order mark out
        {"^\\w+$", "caf\xC3\xA9", false},                            // "\w" stays ASCII
        {"\\u0041B", "AB", true},                                    // "\uhhhh"
        {"a[]b", "ab", false},                                       // an empty class matches nothing
        {"x$", "x\n", false},                                        // "$" only at the end out of multi-line mode
        {"(a)|\\1b", "b", true},                                     // an unset group matches empty
    };
    for (const auto &c : cases) {
        const SymbolRegex rx(QString::fromUtf8(c.pattern));
        // A case that expects no match says something only if its pattern compiled.
        ASSERT_TRUE(rx.isValid()) << c.pattern;
        EXPECT_EQ(rx.match(QString::fromUtf8(c.text)).matched, c.matches) << c.pattern;
    }
    EXPECT_FALSE(SymbolRegex(QStringLiteral("(")).isValid());
    // Multi-line "^" and "$" at every line, "." stops at line breaks.
    const SymbolRegex lines(QStringLiteral("^b.*$"), true);
    // The match ends before the carriage return, so the text is "bcd" without it.
    const SymbolMatch m = lines.match(QStringLiteral("a\nbcd\r\ne"));
    EXPECT_EQ(m.text, QStringLiteral("bcd"));
}
