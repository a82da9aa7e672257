// The kit's text: kept layouts draw what fresh ones draw, and laying out only the lines that
// show (cut with one measurement) draws what laying out the whole text did, for CJK, emoji,
// long words, right-to-left text and the line limits' edges.
#include "kit_test_window.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_layouts.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QScopeGuard>
#include <QTextLayout>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace zorv;
using namespace zorv::kit_test;

namespace {

DesktopTextStyle dtStyle(double size) {
    DesktopTextStyle s;
    s.size = size;
    s.height = 1.5;
    s.color = QColor(0x22, 0x22, 0x22);
    return s;
}

QString dtRepeat(const QString &piece, int length) {
    QString out;
    while (out.size() < length)
        out += piece;
    return out.left(length);
}

QImage dtRender(DesktopText &text, int width) {
    const int height = std::max(1, text.heightForWidth(width));
    text.resize(width, height);
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    text.render(&image);
    return image;
}

// The text laid out whole and cut by trying lengths, as the kit did before it laid out only
// what shows: the reference drawing.
QImage dtWholeLayoutRender(const DesktopText &t, int width) {
    const QFont font = t.textFont();
    const double lineHeight = std::ceil(t.textStyle().lineHeight(QApplication::font()));
    const QColor color = t.textStyle().color.value_or(t.palette().color(QPalette::WindowText));
    const QList<TextSpan> &spans = t.spans();
    const QString all = t.text();
    const int maxLines = t.maxLines();
    const bool singleLine = maxLines == 1;
    const double w = std::max(1.0, double(width));
    auto formats = [](const QList<TextSpan> &list) {
        QList<QTextLayout::FormatRange> out;
        int at = 0;
        for (const TextSpan &s : list) {
            if (!s.text.isEmpty() && (s.color || s.background)) {
                QTextLayout::FormatRange r{at, int(s.text.size()), {}};
                if (s.color)
                    r.format.setForeground(*s.color);
                if (s.background)
                    r.format.setBackground(*s.background);
                out.append(r);
            }
            at += int(s.text.size());
        }
        return out;
    };
    auto make = [&](const QString &text, const QList<QTextLayout::FormatRange> &f, int limit) {
        auto layout = std::make_shared<QTextLayout>(text, font);
        QTextOption option;
        option.setWrapMode(singleLine ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout->setTextOption(option);
        layout->setFormats(f);
        layout->beginLayout();
        for (int n = 0;;) {
            QTextLine line = layout->createLine();
            if (!line.isValid())
                break;
            if (!singleLine)
                line.setLineWidth(w);
            if (limit > 0 && ++n >= limit)
                break;
        }
        layout->endLayout();
        return layout;
    };
    auto display = make(all, formats(spans), 0);
    double natural = 0;
    for (int i = 0; i < display->lineCount(); ++i)
        natural = std::max(natural, display->lineAt(i).naturalTextWidth());
    int lines = maxLines > 0 ? std::min(maxLines, display->lineCount()) : display->lineCount();
    const double ellipsis = QFontMetricsF(font).horizontalAdvance(QStringLiteral("…"));
    const bool elided = lines > 0 && ((maxLines > 0 && display->lineCount() > maxLines) || (singleLine && natural > w + 0.5));
    if (elided) {
        const int start = display->lineAt(lines - 1).textStart();
        auto widthOf = [&](int length) {
            QTextLayout probe(all.mid(start, length), font);
            probe.beginLayout();
            QTextLine l = probe.createLine();
            probe.endLayout();
            return l.isValid() ? l.naturalTextWidth() : 0.0;
        };
        int lo = 0, hi = int(all.size()) - start;
        while (lo < hi) {
            const int mid = (lo + hi + 1) / 2;
            if (widthOf(mid) + ellipsis <= w)
                lo = mid;
            else
                hi = mid - 1;
        }
        QList<TextSpan> cut;
        int at = 0;
        for (const TextSpan &s : spans) {
            const int to = std::min(int(s.text.size()), start + lo - at);
            if (to > 0)
                cut.append({s.text.left(to), s.color, s.background});
            at += int(s.text.size());
        }
        QString cutText;
        for (const TextSpan &s : cut)
            cutText += s.text;
        display = make(cutText, formats(cut), lines);
        lines = display->lineCount();
    }
    QImage image(width, int(std::ceil(std::max(1, lines) * lineHeight)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(color);
    p.setFont(font);
    QPointF ellipsisAt;
    for (int i = 0; i < display->lineCount(); ++i) {
        QTextLine line = display->lineAt(i);
        line.setPosition(QPointF(0, i * lineHeight + (lineHeight - line.height()) / 2));
        if (elided && i == display->lineCount() - 1)
            ellipsisAt = QPointF(line.naturalTextWidth(), line.position().y() + line.ascent());
    }
    display->draw(&p, QPointF(0, 0));
    if (elided)
        p.drawText(ellipsisAt, QStringLiteral("…"));
    return image;
}

struct DtCase {
    const char *name;
    QList<TextSpan> spans;
    int maxLines;
    int width;
    int lines;   // -1: as many as the text needs
    bool elided;
    bool asWholeLayout = true; // false where the old cut split a character in two
};

TextSpan dtPlain(const QString &text) { return {text, std::nullopt, std::nullopt}; }

QList<DtCase> dtCases() {
    const QString cjk = dtRepeat(QStringLiteral("本地优先意味着数据首先保存在自己的设备上，同步只是锦上添花。"), 4096);
    const QString latin = dtRepeat(QStringLiteral("Local first means the data lives on your own device first. "), 4096);
    const QString emoji = dtRepeat(QStringLiteral("👍🏽👨‍👩‍👧‍👦🇨🇳😀"), 400);
    const QString hebrew = dtRepeat(QStringLiteral("שלום עולם זה טקסט ארוך "), 300);
    // Search hits: a coloured lead-in and highlighted keywords through a long preview.
    QList<TextSpan> hits;
    for (int i = 0; i < 60; ++i) {
        hits.append({QStringLiteral("…记录第%1条：数据首先保存在自己的设备上").arg(i), QColor(0x66, 0x66, 0x66), std::nullopt});
        hits.append({QStringLiteral("笔记"), QColor(0x19, 0x19, 0x19), QColor(0xFF, 0xE0, 0x82)});
    }
    return {
        {"short Latin on two lines", {dtPlain(QStringLiteral("Weekly sync"))}, 2, 300, 1, false},
        {"long Latin cut on the second line", {dtPlain(latin)}, 2, 200, 2, true},
        {"4096 CJK characters cut on the third line", {dtPlain(cjk)}, 3, 280, 3, true},
        {"4096 CJK characters on one line", {dtPlain(cjk)}, 1, 200, 1, true},
        {"4096 characters of search hits on three lines", hits, 3, 288, 3, true},
        // The first guess of how much text fills the lines comes from the text's start: too
        // small where narrower letters follow wide ones, more than enough the other way round.
        {"wide characters before narrow ones", {dtPlain(cjk.left(30) + latin)}, 3, 280, 3, true},
        {"narrow characters before wide ones", {dtPlain(QString(40, QChar(u'i')) + cjk)}, 3, 280, 3, true},
        {"one long word broken anywhere", {dtPlain(QString(700, QChar(u'w')))}, 3, 150, 3, true},
        // "a" alone on the first line, the word broken on the next ones; what is kept before
        // the ellipsis fits on one line.
        {"a long word after a short one", {dtPlain(QStringLiteral("a ") + QString(60, QChar(u'b')))}, 2, 150, 1, true},
        {"no line limit", {dtPlain(latin.left(600))}, 0, 220, -1, false},
        {"exactly the line limit", {dtPlain(QStringLiteral("alpha beta gamma delta"))}, 2, 120, 2, false},
        {"one over the line limit", {dtPlain(QStringLiteral("alpha beta gamma delta epsilon zeta eta"))}, 2, 120, 2, true},
        {"a line separator on one line", {dtPlain(QStringLiteral("first") + QChar(0x2028) + QStringLiteral("second"))}, 1, 300, 1, true},
        {"narrower than one character and the ellipsis", {dtPlain(QStringLiteral("你好世界"))}, 1, 6, 1, true},
        {"spaces where the cut falls", {dtPlain(QStringLiteral("ab      cd      ef      gh      ij      kl"))}, 1, 90, 1, true},
        {"right-to-left text on one line", {dtPlain(hebrew)}, 1, 180, 1, true},
        {"right-to-left text on two lines", {dtPlain(hebrew)}, 2, 180, 2, true},
        {"emoji on one line", {dtPlain(emoji)}, 1, 150, 1, true, false},
        {"emoji on two lines", {dtPlain(emoji)}, 2, 150, 2, true, false},
        {"empty", {dtPlain(QString())}, 2, 100, 1, false},
        {"coloured spans that fit", {{QStringLiteral("红色"), QColor(Qt::red), std::nullopt}, dtPlain(QStringLiteral(" and plain"))}, 1, 300, 1, false},
    };
}

} // namespace

TEST(DesktopTextLayout, KeptAndFreshLayoutsDrawAlikeAndAsTheWholeLayoutDid) {
    KitWindow w(QSize(400, 300));
    for (const DtCase &c : dtCases()) {
        SCOPED_TRACE(c.name);
        DesktopText text(QString(), [](const DesktopTheme &) { return dtStyle(14); }, c.maxLines, &w.window);
        text.setSpans(c.spans);

        DesktopText::setLayoutCacheEnabled(false);
        const QImage fresh = dtRender(text, c.width);
        const int lines = text.lineCount();
        const bool elided = text.isElided();
        const QSize hint = text.sizeHint();
        // One line high at the least, whatever the text.
        EXPECT_EQ(text.minimumSizeHint(), QSize(0, text.heightForWidth(c.width) / std::max(1, lines)));
        DesktopText::setLayoutCacheEnabled(true);
        if (c.lines >= 0)
            EXPECT_EQ(lines, c.lines);
        else
            EXPECT_GT(lines, 5);
        EXPECT_EQ(elided, c.elided);

        // Kept layouts of other widths in between, asked twice: the same picture and answers.
        for (int round = 0; round < 2; ++round) {
            for (int other : {c.width + 37, 1000000, c.width / 2 + 1})
                text.heightForWidth(other);
            EXPECT_EQ(dtRender(text, c.width), fresh) << "round " << round;
            EXPECT_EQ(text.lineCount(), lines);
            EXPECT_EQ(text.isElided(), elided);
            EXPECT_EQ(text.sizeHint(), hint);
        }
        if (c.asWholeLayout) {
            EXPECT_EQ(dtWholeLayoutRender(text, c.width), fresh);
        }
    }
}

// A text asked for its preferred size (laid out at no width) and then shown at a width its lines
// fit in is shaped once: the lines are the same there. A text that is centred, or wider than
// where it is shown, is laid out again; each draws what a fresh layout draws.
TEST(DesktopTextLayout, ATextThatFitsIsLaidOutOnceForItsSizeAndWhereItShows) {
    KitWindow w(QSize(400, 300));
    const struct {
        const char *name;
        QString text;
        int maxLines;
        Qt::Alignment alignment;
        int layouts;
    } cases[] = {
        {"one line that fits", QStringLiteral("选择一篇笔记 Notes"), 1, Qt::AlignLeft | Qt::AlignVCenter, 1},
        {"up to two lines, fits on one", QStringLiteral("从左侧列表打开笔记"), 2, Qt::AlignLeft, 1},
        {"any number of lines, fits on one", QStringLiteral("暂无笔记"), 0, Qt::AlignLeft, 1},
        {"centred", QStringLiteral("暂无笔记"), 1, Qt::AlignCenter, 2},
        {"wider than where it shows", dtRepeat(QStringLiteral("本地优先的笔记 "), 80), 3, Qt::AlignLeft, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DesktopText text(c.text, [](const DesktopTheme &) { return dtStyle(14); }, c.maxLines, &w.window);
        text.setAlignment(c.alignment);
        int layouts = 0;
        setDesktopTextLayoutWatcher([&](const DesktopText *laid, double) { layouts += laid == &text; });
        const auto unwatch = qScopeGuard([] { setDesktopTextLayoutWatcher({}); });
        const QSize hint = text.sizeHint();
        const QImage shown = dtRender(text, 240);
        EXPECT_EQ(layouts, c.layouts);
        DesktopText::setLayoutCacheEnabled(false);
        EXPECT_EQ(dtRender(text, 240), shown);
        EXPECT_EQ(text.sizeHint(), hint);
        DesktopText::setLayoutCacheEnabled(true);
    }
}

// A text too short to need its start measured first is shaped once to be laid out (a title's
// emoji glyph is decoded at each shaping): neither its start nor the ellipsis it does not show is
// measured first. A text that is cut measures what the cut needs.
TEST(DesktopTextLayout, AShortTextIsShapedOnceToBeLaidOut) {
    KitWindow w(QSize(400, 300));
    const struct {
        const char *name;
        QString text;
        int maxLines;
        int width;
        quint64 measures;
    } cases[] = {
        {"a title with an emoji, up to two lines", QStringLiteral("笔记 1234 🙂"), 2, 240, 1},
        {"one line", QStringLiteral("暂无笔记"), 1, 240, 1},
        {"any number of lines", QStringLiteral("从左侧列表打开笔记 🙂"), 0, 240, 1},
        {"one line, cut", QStringLiteral("从左侧列表打开笔记 🙂 再看一遍"), 1, 60, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DesktopText text(c.text, [](const DesktopTheme &) { return dtStyle(14); }, c.maxLines, &w.window);
        const quint64 before = desktopTextMeasures();
        text.heightForWidth(c.width);
        EXPECT_EQ(desktopTextMeasures() - before, c.measures);
        const QImage shown = dtRender(text, c.width);
        DesktopText::setLayoutCacheEnabled(false);
        EXPECT_EQ(dtRender(text, c.width), shown);
        DesktopText::setLayoutCacheEnabled(true);
    }
}

TEST(DesktopTextLayout, ACutNeverSplitsACharacter) {
    // Four code units each: the old cut by length could end between the two halves of one.
    const QString emoji = dtRepeat(QStringLiteral("😀😃"), 200);
    KitWindow w(QSize(400, 300));
    DesktopText text(emoji, [](const DesktopTheme &) { return dtStyle(14); }, 1, &w.window);
    for (int width = 40; width < 200; width += 7) {
        SCOPED_TRACE(width);
        const QImage shown = dtRender(text, width);
        EXPECT_TRUE(text.isElided());
        // Whole emoji are kept while they leave room for "…": the same picture as a text of
        // only three more than that.
        const QFontMetricsF metrics(text.textFont());
        const double room = width - metrics.horizontalAdvance(QStringLiteral("…"));
        int keep = 0;
        while (keep + 2 <= emoji.size() && metrics.horizontalAdvance(emoji.left(keep + 2)) <= room)
            keep += 2;
        DesktopText shorter(emoji.left(keep + 6), [](const DesktopTheme &) { return dtStyle(14); }, 1, &w.window);
        EXPECT_EQ(dtRender(shorter, width), shown);
        EXPECT_TRUE(shorter.isElided());
    }
}

TEST(DesktopTextLayout, KeptLayoutsFollowTextStyleLimitAndTheme) {
    KitWindow w(QSize(400, 300));
    const QString long1 = dtRepeat(QStringLiteral("本地优先的笔记 "), 400);
    DesktopText text(long1, [](const DesktopTheme &) { return dtStyle(14); }, 2, &w.window);
    auto expectFresh = [&](const char *step) {
        SCOPED_TRACE(step);
        const QImage kept = dtRender(text, 240);
        const int lines = text.lineCount();
        const int height = text.heightForWidth(240);
        DesktopText::setLayoutCacheEnabled(false);
        EXPECT_EQ(dtRender(text, 240), kept);
        EXPECT_EQ(text.lineCount(), lines);
        EXPECT_EQ(text.heightForWidth(240), height);
        DesktopText::setLayoutCacheEnabled(true);
    };
    expectFresh("start");
    EXPECT_EQ(text.lineCount(), 2);
    text.setText(QStringLiteral("短"));
    expectFresh("a short text");
    EXPECT_EQ(text.lineCount(), 1);
    EXPECT_FALSE(text.isElided());
    text.setText(long1);
    text.setMaxLines(4);
    expectFresh("four lines");
    EXPECT_EQ(text.lineCount(), 4);
    const int smallHeight = text.heightForWidth(240);
    text.setStyleBuilder([](const DesktopTheme &) { return dtStyle(20); });
    expectFresh("a larger font");
    EXPECT_GT(text.heightForWidth(240), smallHeight);
    text.setStyleBuilder([](const DesktopTheme &theme) {
        DesktopTextStyle s = dtStyle(14);
        s.color = theme.brightness == Brightness::dark ? QColor(Qt::white) : QColor(Qt::black);
        return s;
    });
    const QImage light = dtRender(text, 240);
    DesktopThemeContext::instance().setTheme(DesktopTheme::of(Brightness::dark));
    expectFresh("dark");
    EXPECT_NE(dtRender(text, 240), light);
    text.setAlignment(Qt::AlignRight);
    expectFresh("right aligned");
}

// Texts sharing a pool take the layout one of them made for the same spans, font, width, line
// limit and alignment, and draw what a fresh layout draws; anything else of these is laid out anew.
TEST(DesktopTextLayout, TextsOfOnePoolTakeTheLayoutMadeForTheSameTextAndDrawAlike) {
    KitWindow w(QSize(400, 300));
    const std::shared_ptr<DesktopTextLayoutPool> pool = DesktopText::makeLayoutPool(8);
    const QList<TextSpan> spans{{QStringLiteral("会议纪要 🎉 "), QColor(Qt::darkGray), std::nullopt},
                                {QStringLiteral("会议"), std::nullopt, QColor(Qt::yellow)},
                                {dtRepeat(QStringLiteral("讨论了进度 Notes "), 300), std::nullopt, std::nullopt}};
    auto make = [&](int maxLines, double size = 14) {
        auto text = std::make_unique<DesktopText>(QString(), [size](const DesktopTheme &) { return dtStyle(size); }, maxLines,
                                                  &w.window);
        text->setSpans(spans);
        text->setLayoutPool(pool);
        return text;
    };
    int layouts = 0;
    setDesktopTextLayoutWatcher([&](const DesktopText *, double) { ++layouts; });
    const auto unwatch = qScopeGuard([] { setDesktopTextLayoutWatcher({}); });
    const auto first = make(3);
    const QImage drawn = dtRender(*first, 240);
    ASSERT_EQ(layouts, 1);
    const auto second = make(3);
    EXPECT_EQ(dtRender(*second, 240), drawn);
    EXPECT_EQ(second->lineCount(), 3);
    EXPECT_TRUE(second->isElided());
    EXPECT_EQ(layouts, 1);
    DesktopText::setLayoutCacheEnabled(false);
    EXPECT_EQ(dtRender(*second, 240), drawn);
    DesktopText::setLayoutCacheEnabled(true);

    // Another width, line limit, size, alignment or span colour is its own layout.
    layouts = 0;
    const auto other = make(3);
    dtRender(*other, 200);
    const auto fewer = make(2);
    dtRender(*fewer, 240);
    const auto larger = make(3, 15);
    dtRender(*larger, 240);
    const auto centred = make(3);
    centred->setAlignment(Qt::AlignHCenter);
    dtRender(*centred, 240);
    const auto recoloured = make(3);
    QList<TextSpan> changed = spans;
    changed[1].background = QColor(Qt::cyan);
    recoloured->setSpans(changed);
    dtRender(*recoloured, 240);
    EXPECT_EQ(layouts, 5);
    for (DesktopText *t : {other.get(), fewer.get(), larger.get(), centred.get(), recoloured.get()}) {
        const int width = t == other.get() ? 200 : 240;
        const QImage kept = dtRender(*t, width);
        DesktopText::setLayoutCacheEnabled(false);
        EXPECT_EQ(dtRender(*t, width), kept);
        DesktopText::setLayoutCacheEnabled(true);
    }

    // The pool keeps its last few: after eight others the first is laid out again.
    for (int i = 0; i < 8; ++i)
        dtRender(*make(3), 100 + i);
    layouts = 0;
    dtRender(*make(3), 240);
    EXPECT_EQ(layouts, 1);
}
