// A long paragraph laid out in pieces gives what one layout of the whole paragraph gives:
// the same line breaks, caret positions, hit offsets, vertical moves, selection boxes and
// painted pixels, for mixed Latin, CJK, emoji, combining marks and right-to-left text, at
// several widths; and after random edits, where the pieces the edit leaves are kept.
#include "rendering/text_layout_comparison.h"
#include "zorv_richtext/rendering/text_layout_service.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <random>

using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

struct LongTextCase {
    const char *name;
    QStringList words;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    Qt::Alignment alignment = Qt::AlignLeading;
    std::optional<double> lineHeight;
    bool splits = true; // explicit direction marks keep the text after them in one piece
};

const QStringList &longTextMixedWords() {
    static const QStringList words = {
        "word", "Wave", "AVAT", "office", "kerning", "To", "(x)", "12,345", "a-b", "e\u0301t\u00e9", "don't",
        "中文", "汉字测试", "日本語のテキスト", "한국어", "😀", "👩\u200d👩\u200d👧", "🇺🇸🇬🇧", "👍🏽", "a😀b",
        "\U0001D400\U0001D401", "«quoted»", "end.", "中", "文字"};
    return words;
}

const QStringList &longTextBidiWords() {
    static const QStringList words = {"hello", "world", "שלום", "עולם", "مرحبا", "بالعالم", "123", "٤٥٦", "(a)",
                                      "x=1", "中文", "😀", "abc.", "שָׁלוֹם"};
    return words;
}

// Words joined by spaces, now and then by nothing or a line break.
QString longTextOf(const QStringList &words, int length, unsigned seed) {
    std::mt19937 rng(seed);
    QString text;
    while (text.size() < length) {
        text += words[int(rng() % unsigned(words.size()))];
        const unsigned gap = rng() % 40;
        if (gap == 0)
            text += u'\n';
        else if (gap > 6)
            text += u' ';
    }
    return text;
}

InlineSpan longTextSpan(const QString &text, std::optional<double> lineHeight) {
    TextStyleSpec style;
    style.fontSize = 16;
    style.height = lineHeight;
    return InlineSpan::text(text, style);
}

class LongTextLayout : public ::testing::TestWithParam<LongTextCase> {};

} // namespace

TEST_P(LongTextLayout, PiecesGiveWhatOneLayoutOfTheWholeTextGives) {
    const LongTextCase &c = GetParam();
    for (const double width : {97.0, 333.5, 640.0}) {
        const QString text = longTextOf(c.words, 3000, unsigned(width));
        TextLayoutService whole;
        whole.setPieceLength(0);
        TextLayoutService pieces;
        pieces.setPieceLength(200);
        const InlineSpan span = longTextSpan(text, c.lineHeight);
        const LaidOutTextPtr a = whole.layout(span, c.alignment, c.direction, width, width);
        const LaidOutTextPtr b = pieces.layout(span, c.alignment, c.direction, width, width);
        EXPECT_EQ(a->pieceCount(), 1);
        if (c.splits) {
            EXPECT_GT(b->pieceCount(), 3) << "width " << width;
        }
        expectSameAsWhole(whole, *a, pieces, *b, unsigned(width), "width " + std::to_string(width));
    }
}

TEST_P(LongTextLayout, AfterRandomEditsThePiecesStillGiveWhatOneLayoutGives) {
    const LongTextCase &c = GetParam();
    std::mt19937 rng(58);
    QString text = longTextOf(c.words, 3000, 7);
    TextLayoutService pieces;
    pieces.setPieceLength(200);
    const double width = 300;
    LaidOutTextPtr laid = pieces.layout(longTextSpan(text, c.lineHeight), c.alignment, c.direction, width, width);
    int kept = 0;
    for (int step = 0; step < 30; ++step) {
        const int at = int(rng() % unsigned(text.size() + 1));
        const int removed = std::min(int(rng() % 12), int(text.size()) - at);
        const QString inserted = rng() % 3 == 0 ? QString() : longTextOf(c.words, int(rng() % 30), unsigned(step));
        text.replace(at, removed, inserted);
        const int before = laid->pieceCount();
        laid = pieces.layout(longTextSpan(text, c.lineHeight), c.alignment, c.direction, width, width);
        kept += before - laid->freshPieceCount();
        TextLayoutService whole;
        whole.setPieceLength(0);
        const LaidOutTextPtr reference = whole.layout(longTextSpan(text, c.lineHeight), c.alignment, c.direction,
                                                      width, width);
        expectSameAsWhole(whole, *reference, pieces, *laid, unsigned(step), "step " + std::to_string(step));
        if (::testing::Test::HasFatalFailure())
            return;
    }
    // Most pieces outlive an edit.
    if (c.splits) {
        EXPECT_GT(kept, 30 * 5);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LongTextLayout,
    ::testing::Values(LongTextCase{"mixed", longTextMixedWords()},
                      LongTextCase{"mixedLineHeight", longTextMixedWords(), Qt::LeftToRight, Qt::AlignLeading, 1.75},
                      LongTextCase{"justified", longTextMixedWords(), Qt::LeftToRight, Qt::AlignJustify},
                      LongTextCase{"centred", longTextMixedWords(), Qt::LeftToRight, Qt::AlignHCenter},
                      LongTextCase{"bidiLeftToRight", longTextBidiWords()},
                      LongTextCase{"bidiRightToLeft", longTextBidiWords(), Qt::RightToLeft},
                      LongTextCase{"explicitMarks", longTextBidiWords() + QStringList{"\u202Bembedded", "\u202C",
                                                                                     "\u2067iso\u2069"},
                                   Qt::LeftToRight, Qt::AlignLeading, std::nullopt, false},
                      LongTextCase{"tabs", longTextMixedWords() + QStringList{"\t", "a\tb"}, Qt::LeftToRight,
                                   Qt::AlignLeading, std::nullopt, false}),
    [](const ::testing::TestParamInfo<LongTextCase> &info) { return std::string(info.param.name); });

namespace {

// The text in runs of two styles with a measured inline view after every run, and an
// underlined composing range, as the editor builds a paragraph with embeds and a composition.
InlineSpan longTextStyledSpan(const QString &text, int composingStart, int composingEnd) {
    TextStyleSpec root;
    root.fontSize = 16;
    TextStyleSpec bold;
    bold.fontWeight = 700;
    bold.fontSize = 19;
    TextStyleSpec composing;
    composing.underline = true;
    std::vector<InlineSpan> children;
    int at = 0;
    int run = 0;
    while (at < text.size()) {
        int end = std::min(int(text.size()), at + 137);
        if (at < composingStart && composingStart < end)
            end = composingStart;
        else if (at < composingEnd && composingEnd < end && at >= composingStart)
            end = composingEnd;
        const bool inComposition = at >= composingStart && at < composingEnd;
        children.push_back(InlineSpan::text(text.mid(at, end - at),
                                            inComposition ? composing : (run % 2 ? bold : TextStyleSpec{})));
        if (!inComposition && ++run % 3 == 0)
            children.push_back(InlineSpan::measuredWidget({22, 18}));
        at = end;
    }
    return InlineSpan::text(QString(), root, std::move(children));
}

} // namespace

TEST(LongTextLayout, StyledRunsInlineViewsAndACompositionGiveWhatOneLayoutGives) {
    std::mt19937 rng(15);
    QString text = longTextOf(longTextMixedWords(), 3000, 11);
    TextLayoutService pieces;
    pieces.setPieceLength(200);
    const double width = 280;
    LaidOutTextPtr laid;
    int kept = 0;
    for (int step = 0; step < 25; ++step) {
        // Typing into a composition: the composing range grows and moves with the caret.
        const int at = int(rng() % unsigned(text.size() + 1));
        const QString inserted = longTextOf(longTextMixedWords(), 1 + int(rng() % 8), unsigned(step));
        text.insert(at, inserted);
        const InlineSpan span = longTextStyledSpan(text, at, at + int(inserted.size()));
        const int before = laid ? laid->pieceCount() : 0;
        laid = pieces.layout(span, Qt::AlignLeading, Qt::LeftToRight, width, width);
        kept += before - laid->freshPieceCount();
        TextLayoutService whole;
        whole.setPieceLength(0);
        const LaidOutTextPtr reference = whole.layout(span, Qt::AlignLeading, Qt::LeftToRight, width, width);
        ASSERT_GT(laid->pieceCount(), 3);
        ASSERT_EQ(laid->placeholderDimensions(), reference->placeholderDimensions());
        expectSameAsWhole(whole, *reference, pieces, *laid, unsigned(step), "step " + std::to_string(step));
        if (HasFatalFailure())
            return;
    }
    EXPECT_GT(kept, 25 * 5);
}

namespace {

// Lines run on from one another and cover the text.
void expectLinesCoverTheText(const LaidOutText &text) {
    int at = 0;
    for (const TextLineMetrics &line : text.lines()) {
        ASSERT_EQ(line.start, at);
        at += line.length;
    }
    EXPECT_EQ(at, text.textLength());
}

LaidOutTextPtr longTextLaidOutToTheEnd(TextLayoutService &service, LaidOutTextPtr laid) {
    for (int i = 0; i < 1000 && !laid->isComplete(); ++i)
        laid = service.layOutMore();
    return laid;
}

} // namespace

TEST(LongTextLayout, LinesFarBelowAnEditAreLaidOutLaterAndEndAsOneLayoutGives) {
    // Equal words: a word pushed to the next line pushes one from every line after it. (A
    // CJK word now and then: Qt shapes a run of one script in items of at most 4096 units,
    // so the whole layout loses kerning where it cuts one, and a piece does not cut there.)
    QString text = QStringLiteral("word ").repeated(3000);
    for (int at = 2500; at < text.size(); at += 2500)
        text.replace(at, 4, QStringLiteral("中文字符"));
    const double width = 300;
    TextLayoutService pieces;
    pieces.setPieceLength(200);
    pieces.setLayOutLater(true);
    LaidOutTextPtr laid = pieces.layout(longTextSpan(text, std::nullopt), Qt::AlignLeading, Qt::LeftToRight, width, width);
    ASSERT_TRUE(laid->isComplete());
    EXPECT_EQ(pieces.layOutMore(), laid);

    struct Edit {
        int at;
        int removed;
        const char *inserted;
    };
    // Typing in the middle until the line overflows; then an edit before and one inside the
    // lines not laid out yet, each while some are pending.
    const std::vector<Edit> edits = {{7000, 0, "xx"}, {7002, 0, "yy"}, {7004, 0, "zzz"}, {7007, 0, "w"},
                                     {3000, 0, "ab"}, {13000, 3, "q"},  {7010, 0, "vv"}, {100, 0, "b"}};
    int pendingSeen = 0;
    for (const Edit &edit : edits) {
        SCOPED_TRACE(edit.at);
        text.replace(edit.at, edit.removed, QString::fromUtf8(edit.inserted));
        const int before = laid->pieceCount();
        laid = pieces.layout(longTextSpan(text, std::nullopt), Qt::AlignLeading, Qt::LeftToRight, width, width);
        expectLinesCoverTheText(*laid);
        TextLayoutService whole;
        whole.setPieceLength(0);
        const LaidOutTextPtr reference =
            whole.layout(longTextSpan(text, std::nullopt), Qt::AlignLeading, Qt::LeftToRight, width, width);
        if (!laid->isComplete()) {
            ++pendingSeen;
            // Only a few pieces are laid out at once; the lines around the edit are final.
            EXPECT_LE(laid->freshPieceCount(), 6);
            EXPECT_LT(laid->freshPieceCount(), before);
            for (size_t i = 0; i < reference->lines().size(); ++i) {
                const TextLineMetrics &line = reference->lines()[i];
                if (line.start > edit.at + 150)
                    break;
                ASSERT_EQ(laid->lines()[i].start, line.start) << "line " << i;
                ASSERT_EQ(laid->lines()[i].length, line.length) << "line " << i;
            }
            // Hit tests and carets follow the lines shown.
            const TextLineMetrics &last = laid->lines().back();
            EXPECT_EQ(pieces.offsetAt(*laid, QPointF(0, last.baseline), laid->textLength()), last.start);
            // An edit may come before the rest is laid out: take another one now and then.
            if (pendingSeen % 2 == 1)
                continue;
        }
        laid = longTextLaidOutToTheEnd(pieces, laid);
        ASSERT_TRUE(laid->isComplete());
        expectSameAsWhole(whole, *reference, pieces, *laid, unsigned(edit.at), "after laying out the rest");
        if (HasFatalFailure())
            return;
    }
    EXPECT_GE(pendingSeen, 3);
}
