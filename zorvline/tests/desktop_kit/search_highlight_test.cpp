// Highlighted search text: the spans for a keyword, the lead-in, and the cases the
// simple algorithm leaves open (an empty keyword, texts whose lower case changes length).
#include "kit_test_window.h"
#include "kit/search/search_text_highlight_widget.h"

#include <QImage>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <utility>

using namespace zorv;
using namespace zorv::kit_test;

namespace {

const QColor kHlColour(0xFFFFE082);
const QColor kHlText(0xFF191919);

struct HlSpan {
    QString text;
    bool highlighted;
    bool operator==(const HlSpan &) const = default;
};

QList<HlSpan> hlSpans(const QString &text, const QString &keyword, std::optional<int> leadIn = std::nullopt) {
    QList<HlSpan> out;
    for (const TextSpan &s : SearchTextHighlightWidget::highlightSearchKeyword(kHlColour, kHlText, text, keyword, leadIn)) {
        const bool highlighted = s.background.has_value();
        // Parts carry the text colour; occurrences the background and no colour of their own.
        EXPECT_EQ(highlighted, !s.color.has_value()) << s.text.toStdString();
        if (highlighted) {
            EXPECT_EQ(*s.background, kHlColour);
        } else {
            EXPECT_EQ(*s.color, kHlText);
        }
        out.append({s.text, highlighted});
    }
    return out;
}

} // namespace

TEST(SearchHighlight, TheFiveCases) {
    EXPECT_EQ(hlSpans(QStringLiteral("xxABxx"), QStringLiteral("ab")),
              (QList<HlSpan>{{QStringLiteral("xx"), false}, {QStringLiteral("AB"), true}, {QStringLiteral("xx"), false}}));
    EXPECT_EQ(hlSpans(QStringLiteral("ab ab"), QStringLiteral("ab")),
              (QList<HlSpan>{{QString(), false}, {QStringLiteral("ab"), true}, {QStringLiteral(" "), false},
                             {QStringLiteral("ab"), true}}));
    // Lead-in 20, first occurrence at 100: "..." and characters 80 to 99; the rest in full.
    QString text;
    for (int i = 0; i < 100; ++i)
        text += QChar(u'a' + i % 26);
    const QString middle = QStringLiteral("-") + QString(60, QChar(u'm')) + QStringLiteral("-");
    text += QStringLiteral("KEY") + middle + QStringLiteral("key");
    const auto lead = hlSpans(text, QStringLiteral("key"), 20);
    ASSERT_EQ(lead.size(), 4);
    EXPECT_EQ(lead[0].text, QStringLiteral("...") + text.mid(80, 20));
    EXPECT_EQ(lead[1], (HlSpan{QStringLiteral("KEY"), true}));
    EXPECT_EQ(lead[2].text, middle);
    // The first occurrence at 0, a second far behind: the text between in full.
    const QString far = QStringLiteral("key") + QString(200, QChar(u'x')) + QStringLiteral("KEY!");
    const auto atStart = hlSpans(far, QStringLiteral("key"), 20);
    ASSERT_EQ(atStart.size(), 5);
    EXPECT_EQ(atStart[0].text, QString());
    EXPECT_EQ(atStart[2].text, QString(200, QChar(u'x')));
    EXPECT_EQ(atStart[4].text, QStringLiteral("!"));
    // No occurrence: one span in the text colour.
    EXPECT_EQ(hlSpans(QStringLiteral("没有命中"), QStringLiteral("zz")), (QList<HlSpan>{{QStringLiteral("没有命中"), false}}));
    // The one-line form never shortens: no lead-in.
    EXPECT_EQ(hlSpans(text, QStringLiteral("key"))[0].text, text.left(100));
}

TEST(SearchHighlight, EmptyKeywordIsOnePlainSpanAndFoldingKeepsOffsets) {
    EXPECT_EQ(hlSpans(QStringLiteral("任意文本"), QString()), (QList<HlSpan>{{QStringLiteral("任意文本"), false}}));
    EXPECT_EQ(hlSpans(QString(), QString()), (QList<HlSpan>{{QString(), false}}));
    // "İ" lower-cases to two characters as a whole string; folded one by one it keeps the length.
    ASSERT_NE(QStringLiteral("İstanbul").toLower().size(), QStringLiteral("İstanbul").size());
    EXPECT_EQ(SearchTextHighlightWidget::foldCase(QStringLiteral("İstanbul")), QStringLiteral("istanbul"));
    EXPECT_EQ(hlSpans(QStringLiteral("İİ İstanbul trip"), QStringLiteral("istanbul")),
              (QList<HlSpan>{{QStringLiteral("İİ "), false}, {QStringLiteral("İstanbul"), true},
                             {QStringLiteral(" trip"), false}}));
    EXPECT_EQ(hlSpans(QStringLiteral("x STRASSE y"), QStringLiteral("strasse")),
              (QList<HlSpan>{{QStringLiteral("x "), false}, {QStringLiteral("STRASSE"), true}, {QStringLiteral(" y"), false}}));
    // Emoji (surrogate pairs) and CJK stay whole around a hit.
    EXPECT_EQ(hlSpans(QStringLiteral("😀记录😀ab"), QStringLiteral("AB")),
              (QList<HlSpan>{{QStringLiteral("😀记录😀"), false}, {QStringLiteral("ab"), true}}));
    // Supplementary letters fold too (Deseret capital to small).
    EXPECT_EQ(SearchTextHighlightWidget::foldCase(QStringLiteral("\U00010400")), QStringLiteral("\U00010428"));
}

TEST(SearchHighlight, WidgetShowsAtMostItsLinesWithAnEllipsis) {
    KitWindow w;
    SearchTextHighlightWidget::Settings s;
    s.keyword = QStringLiteral("同步");
    s.text = QString(20, QChar(u'字')) + QStringLiteral("同步") + QString(400, QChar(u'文'));
    s.highlightColor = kHlColour;
    s.textColor = kHlText;
    s.maxLines = 3;
    s.leadInLength = 5;
    auto *view = new SearchTextHighlightWidget(s, &w.window);
    view->setGeometry(10, 10, 300, view->heightForWidth(300));
    view->show();
    w.settle();
    EXPECT_EQ(view->lineCount(), 3);
    EXPECT_TRUE(view->isElided());
    EXPECT_TRUE(view->spans()[0].text.startsWith(QStringLiteral("...")));
    EXPECT_EQ(view->textFont().pixelSize(), 14);
}

// After a live switch to dark the words were #101010 on #2C3F55: they kept a palette colour.
TEST(SearchHighlight, OccurrencesTakeTheGivenTextColourNotAPaletteLeftFromTheOldTheme) {
    KitWindow w(QSize(400, 100));
    SearchTextHighlightWidget::Settings settings;
    settings.keyword = QStringLiteral("HHHH");
    settings.text = QStringLiteral("HHHH");
    settings.highlightColor = QColor(0xFFFFE082);
    settings.textColor = QColor(0xFF101010);
    settings.fontSize = 24;
    auto *widget = new SearchTextHighlightWidget(settings, &w.window);
    QPalette stale = widget->palette();
    stale.setColor(QPalette::WindowText, QColor(0xFF101010)); // what the light theme left
    widget->setPalette(stale);
    widget->setColours(QColor(0xFF2C3F55), QColor(0xFFE6E6E6)); // the dark theme's
    widget->resize(widget->sizeHint());
    widget->show();
    w.settle();
    const QImage shot = widget->grab().toImage();
    int darkInk = 0, lightInk = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            if (shot.pixelColor(x, y).alpha() < 250)
                continue; // outside the highlight
            const int l = shot.pixelColor(x, y).lightness();
            darkInk += l < 0x28 ? 1 : 0;
            lightInk += l > 0xC8 ? 1 : 0;
        }
    EXPECT_EQ(darkInk, 0) << "the old theme's text colour";
    EXPECT_GT(lightInk, 20);
}

// The text wrapped on several lines in a column takes the height and draws the pixels the same
// spans do as a plain text, at every width: its own preferred width (forty characters, not its
// lines unwrapped) changes nothing that shows.
TEST(SearchHighlight, WrappedInAColumnItShowsAsThePlainTextOfItsSpans) {
    KitWindow w(QSize(700, 500));
    QString text;
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("会议纪要：确认需求评审结论，第%1项交给前端。\n").arg(i);
    SearchTextHighlightWidget::Settings s;
    s.keyword = QStringLiteral("会议");
    s.text = text;
    s.highlightColor = kHlColour;
    s.textColor = kHlText;
    s.fontSize = 14;
    s.maxLines = 6;
    s.leadInLength = 20;
    const auto render = [](QWidget *column) {
        QImage image(column->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        column->render(&image);
        return image;
    };
    for (const int width : {120, 287, 640}) {
        SCOPED_TRACE(width);
        QWidget highlightColumn(&w.window), plainColumn(&w.window);
        auto *highlight = new SearchTextHighlightWidget(s);
        auto *plain = new DesktopText(QString(), [](const DesktopTheme &) {
            DesktopTextStyle style;
            style.size = 14;
            style.color = kHlText;
            return style;
        }, 6);
        plain->setSpans(highlight->spans());
        for (auto [column, text] : {std::pair<QWidget *, DesktopText *>{&highlightColumn, highlight}, {&plainColumn, plain}}) {
            auto *layout = new QVBoxLayout(column);
            layout->setContentsMargins(8, 8, 8, 8);
            layout->addWidget(text);
            layout->addStretch(1);
            column->resize(width, 300);
            column->show();
            layout->activate();
        }
        EXPECT_EQ(highlight->geometry(), plain->geometry());
        EXPECT_EQ(highlight->lineCount(), 6);
        EXPECT_EQ(render(&highlightColumn), render(&plainColumn));
    }
}
