// Text in lines, like code, is laid out in pieces cut at its line breaks. After random edits
// (typing inside a line, breaking and joining lines, pastes of many lines, CJK, emoji, lines
// long enough to wrap, right-to-left comments) it gives what one layout of the whole text
// gives, though an edit lays out only the lines it touches. The styled text is flattened
// again only where its spans changed.
#include "rendering/text_layout_comparison.h"
#include "rendering/text_layout_pieces.h"
#include "zorv_richtext/rendering/text_layout_service.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

// One run of the parameterised test. With cutsAtLines false the checks on the number of pieces and
// fresh lines fall away, but the comparison with the whole layout still runs.
struct LinesCase {
    const char *name;
    QStringList tokens;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    double width = 320;
    bool cutsAtLines = true; // no right-to-left text, whose brackets pair across lines
};

// A static inside the function is built on the first call, so the lists that extend this one do
// not depend on the order in which globals are set up.
const QStringList &linesLatinTokens() {
    static const QStringList tokens = {"int", "auto", "return", "value_1", "(a, b)", "{", "}", "// note", "\"text\"",
                                       "12.5", "->", "!=", "==", "::", "x", "for", "0x1F", "struct", ";"};
    return tokens;
}

const QStringList &linesMixedTokens() {
    static const QStringList tokens = linesLatinTokens() +
                                      QStringList{"中文", "// 注释", "日本語", "한국어", "😀", "👩\u200d👩\u200d👧",
                                                  "🇺🇸🇬🇧", "👍🏽", "e\u0301t\u00e9", "\"字符串\"", "a😀b", "«x»"};
    return tokens;
}

// Code indented and aligned with tabs.
const QStringList &linesTabTokens() {
    static const QStringList tokens = linesMixedTokens() + QStringList{"\t", "\tx", "\t\t", "a\tb", "\t// 注释"};
    return tokens;
}

const QStringList &linesRightToLeftTokens() {
    static const QStringList tokens = linesLatinTokens() + QStringList{"// שלום", "\"مرحبا\"", "٤٥٦", "עולם"};
    return tokens;
}

// One line of code: a few tokens, now and then an indent, a brace alone, an empty line or a
// line long enough to wrap.
QString linesLineOf(const QStringList &tokens, std::mt19937 &rng) {
    switch (rng() % 12) {
    case 0:
        return QString();
    case 1:
        return QStringLiteral("}");
    case 2:
        return QStringLiteral("    ");
    default:
        break;
    }
    QString line = QString(int(rng() % 3) * 4, u' ');
    // About one line in fifteen gets 40 to 79 tokens, which wraps at a width of 320; the others
    // get 1 to 7.
    const int count = rng() % 15 == 0 ? 40 + int(rng() % 40) : 1 + int(rng() % 7);
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            line += u' ';
        line += tokens[int(rng() % unsigned(tokens.size()))];
    }
    return line;
}

// The styled text of code: a span per token in one of four styles (colours and a bold one),
// each line's spans kept while the line is, as the code highlighter keeps them.
struct LinesCode {
    // lines and spans run in parallel: spans[i] is made from lines[i]. Change them through set or
    // replace, or the text the tests edit and the text they lay out part ways.
    QStringList lines;
    std::vector<std::vector<InlineSpan>> spans; // per line
    InlineSpan lineBreak = InlineSpan::text(QStringLiteral("\n"));

    static TextStyleSpec root() {
        TextStyleSpec style;
        style.fontFamilies = {QStringLiteral("JetBrains Mono"), QStringLiteral("monospace")};
        style.fontSize = 13.5;
        style.height = 1.6;
        return style;
    }
    static std::vector<InlineSpan> spansOf(const QString &line) {
        static const qint64 colours[] = {0xFFC792EA, 0xFF82AAFF, 0xFFC3E88D, 0xFF6B7394};
        std::vector<InlineSpan> out;
        int at = 0;
        while (at < line.size()) {
            int end = at;
            // Cuts the line where spaces begin or end: "int  x" gives "int", two spaces and "x".
            // Tabs count as part of a word.
            const bool space = line[at] == u' ';
            while (end < line.size() && (line[end] == u' ') == space)
                ++end;
            TextStyleSpec style;
            if (!space) {
                // The style follows from the word's text alone, so a word looks the same wherever
                // it stands and an edited line keeps the styles of its unchanged words. Remainders
                // 0 to 3 pick a colour, 4 picks bold.
                const size_t kind = qHash(line.mid(at, end - at)) % 5;
                if (kind < 4)
                    style.color = colours[kind];
                else
                    style.fontWeight = 700;
            }
            out.push_back(InlineSpan::text(line.mid(at, end - at), style));
            at = end;
        }
        return out;
    }
    void set(QStringList value) {
        lines.clear();
        spans.clear();
        replace(0, 0, value);
    }
    // Lines from `at` replaced by others; the spans of the lines around are kept.
    void replace(int at, int removed, const QStringList &inserted) {
        // at + removed must not exceed the number of lines, since erasing past the end of a vector
        // is undefined. inserted must not be lines itself, which shrinks here before inserted is
        // read.
        lines.remove(at, removed);
        spans.erase(spans.begin() + at, spans.begin() + at + removed);
        for (int i = 0; i < inserted.size(); ++i) {
            lines.insert(at + i, inserted[i]);
            spans.insert(spans.begin() + at + i, spansOf(inserted[i]));
        }
    }
    InlineSpan span() const {
        std::vector<InlineSpan> children;
        // A break goes between lines and not after the last: a, an empty line and b give a, break,
        // break, b. An empty line has no spans and shows up as two breaks in a row.
        for (size_t i = 0; i < spans.size(); ++i) {
            if (i > 0)
                children.push_back(lineBreak);
            children.insert(children.end(), spans[i].begin(), spans[i].end());
        }
        return InlineSpan::text(QString(), root(), std::move(children));
    }
};

QStringList linesOf(const QStringList &tokens, int count, std::mt19937 &rng) {
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << linesLineOf(tokens, rng);
    return out;
}

// A random edit of the kinds typing and pasting make.
void linesEdit(LinesCode &code, const QStringList &tokens, std::mt19937 &rng) {
    // The remainder needs at least one line. No edit below can empty the code: a join leaves a
    // line, and the deletion runs with more than 10 lines and takes at most 6.
    const int line = int(rng() % unsigned(code.lines.size()));
    QString text = code.lines[line];
    // Counted in UTF-16 units and up to the end of the line, so an edit may fall inside an emoji
    // or a joined sequence.
    const int at = int(rng() % unsigned(text.size() + 1));
    switch (rng() % 8) {
    case 0: // type inside the line
    case 1:
        text.insert(at, tokens[int(rng() % unsigned(tokens.size()))]);
        code.replace(line, 1, {text});
        break;
    case 2: // delete inside the line
        // QString::remove stops at the end of the string, so a larger count takes just what is
        // left, and at the very end nothing is removed.
        text.remove(at, 1 + int(rng() % 4));
        code.replace(line, 1, {text});
        break;
    case 3: // break the line
        code.replace(line, 1, {text.left(at), text.mid(at)});
        break;
    case 4: // join it with the next one
        if (line + 1 < code.lines.size())
            code.replace(line, 2, {text + code.lines[line + 1]});
        break;
    case 5: // paste many lines
        code.replace(line, 0, linesOf(tokens, 5 + int(rng() % 30), rng));
        break;
    case 6: // delete a few lines
        if (code.lines.size() > 10)
            code.replace(line, std::min(1 + int(rng() % 6), int(code.lines.size()) - line), {});
        break;
    default: // a line that wraps
        code.replace(line, 1, {text + u' ' + QStringList(60, tokens[int(rng() % unsigned(tokens.size()))]).join(u' ')});
        break;
    }
}

class TextInLinesLayout : public ::testing::TestWithParam<LinesCase> {};

} // namespace

TEST_P(TextInLinesLayout, AfterRandomEditsThePiecesGiveWhatOneLayoutGives) {
    const LinesCase &c = GetParam();
    std::mt19937 rng(67);
    LinesCode code;
    code.set(linesOf(c.tokens, 160, rng));
    // The same service lays out each version of the text in turn, so it can keep pieces from the
    // version before.
    TextLayoutService pieces;
    pieces.setPieceLength(200);
    LaidOutTextPtr laid = pieces.layout(code.span(), Qt::AlignLeading, c.direction, c.width, c.width);
    if (c.cutsAtLines) {
        ASSERT_GT(laid->pieceCount(), 5);
    }
    {
        TextLayoutService whole;
        whole.setPieceLength(0);
        const LaidOutTextPtr reference = whole.layout(code.span(), Qt::AlignLeading, c.direction, c.width, c.width);
        expectSameAsWhole(whole, *reference, pieces, *laid, 0, "before the edits");
        if (HasFatalFailure())
            return;
    }
    int fewLines = 0;
    for (int step = 0; step < 40; ++step) {
        linesEdit(code, c.tokens, rng);
        const InlineSpan span = code.span();
        laid = pieces.layout(span, Qt::AlignLeading, c.direction, c.width, c.width);
        if (laid->freshLineCount() <= 3)
            ++fewLines;
        // A new service for each step has no earlier layout to draw on, so the reference cannot
        // share a mistake in what the pieces kept.
        TextLayoutService whole;
        whole.setPieceLength(0);
        const LaidOutTextPtr reference = whole.layout(span, Qt::AlignLeading, c.direction, c.width, c.width);
        expectSameAsWhole(whole, *reference, pieces, *laid, unsigned(step), "step " + std::to_string(step));
        if (HasFatalFailure())
            return;
    }
    // Most edits lay out a few lines (pastes and wrapping lines lay out more).
    if (c.cutsAtLines) {
        EXPECT_GT(fewLines, 15);
    }
}

// The fields are filled by position, so a case that sets the last one has to give the width too,
// hence the repeated 320.
INSTANTIATE_TEST_SUITE_P(Code, TextInLinesLayout,
                         ::testing::Values(LinesCase{"latin", linesLatinTokens()},
                                           LinesCase{"cjkAndEmoji", linesMixedTokens()},
                                           LinesCase{"wide", linesMixedTokens(), Qt::LeftToRight, 2000},
                                           LinesCase{"tabs", linesTabTokens()},
                                           LinesCase{"rightToLeftComments", linesRightToLeftTokens(), Qt::LeftToRight,
                                                     320, false},
                                           LinesCase{"rightToLeftParagraph", linesRightToLeftTokens(),
                                                     Qt::RightToLeft, 320, false}),
                         [](const ::testing::TestParamInfo<LinesCase> &info) { return std::string(info.param.name); });

TEST(TextInLinesLayout, TypingInALineLaysOutThatLineOnly) {
    std::mt19937 rng(5);
    LinesCode code;
    QStringList lines;
    // 300 lines of about 32 characters make some 9,800 in all, around nineteen pieces of 512.
    for (int i = 0; i < 300; ++i)
        lines << QStringLiteral("    total += values[%1]; // sum").arg(i);
    code.set(lines);
    TextLayoutService pieces;
    pieces.setPieceLength(512);
    const double width = 900;
    LaidOutTextPtr laid = pieces.layout(code.span(), Qt::AlignLeading, Qt::LeftToRight, width, width);
    const int piecesBefore = laid->pieceCount();
    ASSERT_GT(piecesBefore, 10);
    struct Step {
        const char *name;
        std::function<void()> edit;
        int lines; // laid out at most
    };
    // The edits capture this string by reference and change it in place, so they build on one
    // another and must run in order: x, y and 中文 go in at 10, 11 and 12, and the line then has
    // "total xy中文+= values[150]".
    QString line = code.lines[150];
    const std::vector<Step> steps = {
        {"a character", [&] { code.replace(150, 1, {line.insert(10, u'x')}); }, 1},
        {"another one", [&] { code.replace(150, 1, {line.insert(11, u'y')}); }, 1},
        {"CJK", [&] { code.replace(150, 1, {line.insert(12, QStringLiteral("中文"))}); }, 1},
        {"the next line", [&] { code.replace(151, 1, {code.lines[151] + u'z'}); }, 2},
        {"a line break", [&] { code.replace(40, 1, {code.lines[40].left(8), code.lines[40].mid(8)}); }, 2},
        {"a joined line", [&] { code.replace(80, 2, {code.lines[80] + code.lines[81]}); }, 1},
        // The widest line grows past the width: laid out at a wider one, no line wraps.
        {"a wider text", [&] { code.replace(200, 1, {code.lines[200] + QString(120, u'w')}); }, 1},
    };
    double layoutWidth = width;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.edit();
        const InlineSpan span = code.span();
        // The width goes from 900 to 2048 here and still a single piece may be laid out afresh, so
        // kept pieces must outlive a change of width that wraps no line.
        if (QString(step.name) == "a wider text")
            layoutWidth = 2048;
        laid = pieces.layout(span, Qt::AlignLeading, Qt::LeftToRight, layoutWidth, layoutWidth);
        EXPECT_EQ(laid->freshPieceCount(), 1);
        EXPECT_LE(laid->freshLineCount(), step.lines);
        TextLayoutService whole;
        whole.setPieceLength(0);
        const LaidOutTextPtr reference = whole.layout(span, Qt::AlignLeading, Qt::LeftToRight, layoutWidth, layoutWidth);
        expectSameAsWhole(whole, *reference, pieces, *laid, 1, step.name);
        if (HasFatalFailure())
            return;
    }
    // The pieces do not dwindle to a line each.
    EXPECT_LT(laid->pieceCount(), piecesBefore + 16);
}

TEST(TextInLinesLayout, TypingInATabIndentedLineLaysOutThatLineOnlyAndKeepsTheTabStops) {
    LinesCode code;
    QStringList lines;
    for (int i = 0; i < 300; ++i)
        // Latin comments: a line starting with tabs then takes the script of the line before.
        lines << QString(i % 4, u'\t') + QStringLiteral("case %1:\treturn x;\t// note").arg(i);
    code.set(lines);
    TextLayoutService pieces;
    pieces.setPieceLength(512);
    const double width = 2048;
    LaidOutTextPtr laid = pieces.layout(code.span(), Qt::AlignLeading, Qt::LeftToRight, width, width);
    ASSERT_GT(laid->pieceCount(), 10);
    QString line = code.lines[150];
    struct Step {
        const char *name;
        std::function<void()> edit;
        int lines; // laid out at most
    };
    // The bounds are above the one line each step edits, since the next line starts with tabs and
    // can take its script from the edited one.
    const Step steps[] = {
        {"a character after the tabs", [&] { code.replace(150, 1, {line.insert(3, u'x')}); }, 2},
        {"a tab", [&] { code.replace(150, 1, {line.insert(0, u'\t')}); }, 2},
        {"a tab taken out", [&] { code.replace(150, 1, {line.remove(0, 1)}); }, 2},
        {"a new tab-indented line", [&] { code.replace(151, 0, {QStringLiteral("\t\tnew();")}); }, 3},
    };
    for (const auto &[name, edit, most] : steps) {
        SCOPED_TRACE(name);
        edit();
        const InlineSpan span = code.span();
        laid = pieces.layout(span, Qt::AlignLeading, Qt::LeftToRight, width, width);
        EXPECT_EQ(laid->freshPieceCount(), 1);
        EXPECT_LE(laid->freshLineCount(), most);
        TextLayoutService whole;
        whole.setPieceLength(0);
        const LaidOutTextPtr reference = whole.layout(span, Qt::AlignLeading, Qt::LeftToRight, width, width);
        expectSameAsWhole(whole, *reference, pieces, *laid, 1, name);
        if (HasFatalFailure())
            return;
    }
}

namespace {

void expectSameFlatText(const detail::FlatText &a, const detail::FlatText &b) {
    ASSERT_EQ(a.plain, b.plain);
    ASSERT_EQ(a.runs.size(), b.runs.size());
    for (size_t i = 0; i < a.runs.size(); ++i) {
        ASSERT_EQ(a.runs[i].start, b.runs[i].start) << "run " << i;
        ASSERT_EQ(a.runs[i].length, b.runs[i].length) << "run " << i;
        // Each run looks its style up in its own text, so the two texts may store their styles
        // differently and still match.
        ASSERT_TRUE(a.styleOf(a.runs[i]) == b.styleOf(b.runs[i])) << "run " << i;
        ASSERT_EQ(a.runs[i].placeholder, b.runs[i].placeholder) << "run " << i;
    }
    EXPECT_EQ(a.placeholders, b.placeholders);
    EXPECT_EQ(a.childRuns, b.childRuns);
    // These can go stale after a splice, when an edit shifts, removes or adds the first of its
    // kind.
    EXPECT_EQ(a.firstUncuttable, b.firstUncuttable);
    EXPECT_EQ(a.firstDirectionMark, b.firstDirectionMark);
    EXPECT_EQ(a.firstRightToLeft, b.firstRightToLeft);
    EXPECT_EQ(a.firstBracket, b.firstBracket);
}

} // namespace

TEST(TextInLinesLayout, FlatteningAgainOnlyTheChangedSpansGivesTheWholeFlattening) {
    std::mt19937 rng(9);
    // The added tokens bring in a tab, direction marks, Hebrew, a carriage return and the
    // noncharacter U+FDD0, so that the fields for the first of a kind have something to find.
    const QStringList tokens = linesMixedTokens() + QStringList{"\t", "\u202Bx\u202C", "שלום", "\r", "\uFDD0"};
    std::vector<InlineSpan> children;
    for (int i = 0; i < 200; ++i) {
        TextStyleSpec style;
        style.fontWeight = i % 3 == 0 ? 700 : 400;
        if (i % 17 == 0)
            children.push_back(InlineSpan::measuredWidget({20 + double(i % 5), 16}));
        else
            children.push_back(InlineSpan::text(tokens[int(rng() % unsigned(tokens.size()))] + u'\n', style));
    }
    TextStyleSpec root;
    root.fontSize = 15;
    detail::FlatText previous = detail::flattenStyledText(InlineSpan::text(QString(), root, children));
    for (int step = 0; step < 60; ++step) {
        SCOPED_TRACE(step);
        // The remainder needs a non-empty list. A deletion runs with more than 20 children and
        // takes at most 3, so at least 18 remain.
        const size_t at = rng() % children.size();
        switch (rng() % 4) {
        case 0: { // a changed span in a new style
            TextStyleSpec style;
            style.color = qint64(0xFF000000u + rng() % 0xFFFFFF);
            children[at] = InlineSpan::text(tokens[int(rng() % unsigned(tokens.size()))], style);
            break;
        }
        case 1:
            children.insert(children.begin() + qsizetype(at), InlineSpan::measuredWidget({30, 12}));
            break;
        case 2:
            if (children.size() > 20)
                children.erase(children.begin() + qsizetype(at), children.begin() + qsizetype(std::min(children.size(), at + 3)));
            break;
        default: {
            // One child of the root that brings children of its own, so children of the root and
            // pieces of text no longer match one to one.
            std::vector<InlineSpan> nested = {InlineSpan::text(QStringLiteral("a\tb")), InlineSpan::placeholder()};
            children.insert(children.begin() + qsizetype(at), InlineSpan::text(QStringLiteral("中"), std::nullopt, nested));
            break;
        }
        }
        const InlineSpan span = InlineSpan::text(QString(), root, children);
        // The previous result is handed in to be reused where the spans are unchanged; the
        // flattening without it, on the next line, is the reference.
        const detail::FlatText spliced = detail::flattenStyledText(span, &previous);
        expectSameFlatText(spliced, detail::flattenStyledText(span));
        if (HasFatalFailure())
            return;
        // The spliced result is the base of the next step, so a mistake that one step misses can
        // still show in a later one.
        previous = spliced;
    }
}
