// Pie, radar and XY charts: their parsers as tables, the nice numbers, the sizes they ask
// for and what their painters draw.
#include "mermaid_fixtures.h"

#include "mermaid/layout/chart_layouts.h"
#include "mermaid/painter/flowchart_painter.h"
#include "mermaid/painter/pie_chart_painter.h"
#include "mermaid/painter/radar_painter.h"
#include "mermaid/painter/xy_chart_painter.h"
#include "mermaid/parser/pie_chart_parser.h"
#include "mermaid/parser/radar_parser.h"
#include "mermaid/parser/xy_chart_parser.h"

#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace zorv::richtext::mermaid;

namespace {

template <typename Chart>
std::shared_ptr<const Chart> chartsParsed(const QString &code, std::shared_ptr<const Chart> MermaidParseResult::*slot) {
    std::optional<MermaidParseResult> r = MermaidParser::parseWithData(code);
    return r ? (*r).*slot : nullptr;
}

// The painter of the code as the headless road makes it.
template <typename Painter>
std::shared_ptr<const Painter> chartsPainter(const QString &code, QSizeF available = QSizeF(960, 540)) {
    const MermaidRenderedDiagram d = buildMermaidDiagram(code, MermaidStyle::light(), available);
    return std::dynamic_pointer_cast<const Painter>(d.painter);
}

QStringList chartsTexts(const MermaidDrawList &list, const QString &tag) {
    QStringList out;
    for (const MermaidDrawOp *op : list.tagged(tag))
        out << op->text;
    return out;
}

} // namespace

TEST(PieChart, ParsingAndLegendTexts) {
    auto pets = chartsParsed(QStringLiteral("pie showData\n\"Dogs\" : 386\n\"Cats\" : 85"), &MermaidParseResult::pieChartData);
    ASSERT_TRUE(pets);
    EXPECT_TRUE(pets->showData);
    ASSERT_EQ(pets->slices.size(), 2u);
    EXPECT_EQ(pets->legendText(pets->slices[0]), QStringLiteral("Dogs: 386 (82.0%)"));
    EXPECT_EQ(pets->legendText(pets->slices[1]), QStringLiteral("Cats: 85 (18.0%)"));

    struct Case {
        const char *code;
        const char *slices; // label=value, joined by "|"; "-" for no result
        const char *title;
    };
    const Case cases[] = {
        {"pie title Pets\nA: 1", "A=1", ""},
        {"pie\ntitle Pets\ntitle 宠物\nA: 1", "A=1", "宠物"},
        {"pie\nCats: 0\n\"Cats\": -3", "-", ""},
        {"pie\nCats: 12 extra words", "Cats=12", ""},
        {"pie\n'Single' : 2.5\n: 4\n1.2.3: 5", "Single=2.5|1.2.3=5", ""},
        {"pie\n\"Zero\": 0", "-", ""},
        // A value of 400 digits is not finite: refused like zero, the others stay.
        {"pie\nBig: 1" "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000\nSmall: 1",
         "Small=1", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        auto chart = chartsParsed(QString::fromUtf8(c.code), &MermaidParseResult::pieChartData);
        if (QLatin1String(c.slices) == QLatin1String("-")) {
            EXPECT_FALSE(chart);
            continue;
        }
        ASSERT_TRUE(chart);
        QStringList got;
        for (const PieSlice &s : chart->slices)
            got << s.label + u'=' + QString::number(s.value);
        EXPECT_EQ(got.join(u'|'), QString::fromUtf8(c.slices));
        EXPECT_EQ(chart->title.value_or(QString()), QString::fromUtf8(c.title));
        EXPECT_TRUE(std::isfinite(chart->totalValue()));
    }
    EXPECT_EQ(mermaidFixed(0.25, 1), QStringLiteral("0.3"));
    EXPECT_EQ(mermaidFixed(-0.25, 1), QStringLiteral("-0.3"));
    EXPECT_EQ(mermaidFixed(82.05, 1), QStringLiteral("82.0")); // just below the half in binary
}

TEST(PieChart, WedgesLabelsLegendAndRadius) {
    QString code = QStringLiteral("pie\ntitle Pets\n");
    for (int i = 0; i < 13; ++i)
        code += QStringLiteral("S%1: %2\n").arg(i).arg(i == 0 ? 100 : 1);
    auto painter = chartsPainter<PieChartPainter>(code);
    ASSERT_TRUE(painter);
    const MermaidDrawList &list = painter->drawList();
    const auto slices = list.tagged(QStringLiteral("slice"));
    ASSERT_EQ(slices.size(), 13u);
    EXPECT_EQ(*slices[12]->fill, *slices[0]->fill); // the thirteenth colour is the first again
    EXPECT_EQ(*slices[0]->stroke, MermaidStyle::light()->backgroundColor);
    // Only the wide first slice (> 0.3 radians) is labelled on the pie; every one has a legend row.
    EXPECT_EQ(chartsTexts(list, QStringLiteral("sliceLabel")), QStringList{QStringLiteral("89.3%")});
    EXPECT_EQ(list.tagged(QStringLiteral("legend")).size(), 13u);
    EXPECT_EQ(chartsTexts(list, QStringLiteral("title")), QStringList{QStringLiteral("Pets")});
    // On a canvas far too small the radius stays 54 and the pie overflows.
    const MermaidDrawList &tiny = painter->drawList(QSizeF(60, 60));
    const QRectF wedge = tiny.tagged(QStringLiteral("slice"))[0]->path.boundingRect();
    EXPECT_GE(wedge.width(), 54.0);
    EXPECT_DOUBLE_EQ(PieChartLayout::computeLayout(painter->chart(), QSizeF(960, 540)).width(), 700);
}

TEST(RadarChart, NiceNumbersParsingAndBounds) {
    for (auto [v, nice] : {std::pair{87.0, 100.0}, {5.0, 5.0}, {11.0, 20.0}, {30.0, 50.0}, {150.0, 200.0}, {0.3, 0.5},
                           {1000.0, 1000.0}, {0.0, 10.0}, {-4.0, 10.0}})
        EXPECT_DOUBLE_EQ(mermaidRoundUpToNice(v), nice) << v;

    auto chart = chartsParsed(QStringLiteral("radar-beta\ntitle 能力\naxis a, b[\"第二\"], c\ncurve A{1, 2, 3}\n"
                                             "curve B[\"乙\"]{c: 3, a: 1}\ncurve C{x, y}\nmax 50\nticks many\n"
                                             "graticule Circle\nshowLegend no"),
                              &MermaidParseResult::radarChartData);
    ASSERT_TRUE(chart);
    ASSERT_EQ(chart->axes.size(), 3u);
    EXPECT_EQ(chart->axes[1].id, QStringLiteral("b"));
    EXPECT_EQ(chart->axes[1].label, QStringLiteral("第二"));
    ASSERT_EQ(chart->curves.size(), 2u); // C has no readable value
    EXPECT_EQ(chart->curves[1].label, QStringLiteral("乙"));
    EXPECT_EQ(chart->curves[1].values, (std::vector<double>{3, 1})); // keys ignored: positional
    EXPECT_EQ(chart->ticks, 5);
    EXPECT_EQ(chart->graticule, RadarGraticule::circle);
    EXPECT_FALSE(chart->showLegend);
    EXPECT_DOUBLE_EQ(chart->effectiveMax(), 50);

    EXPECT_EQ(RadarParser::splitByCommaRespectingBrackets(QStringLiteral("\"x, y\", z")),
              (QStringList{QStringLiteral("\"x, y\""), QStringLiteral(" z")}));
    EXPECT_EQ(RadarParser::splitByCommaRespectingBrackets(QStringLiteral("k[\"a, b\"],")), QStringList{QStringLiteral("k[\"a, b\"]")});
    EXPECT_FALSE(chartsParsed(QStringLiteral("radar-beta\naxis a, b"), &MermaidParseResult::radarChartData));
    // Bounds beyond the double range stay unset.
    auto huge = chartsParsed(QStringLiteral("radar-beta\naxis a\ncurve A{1e999, 4}\nmax 1e400"), &MermaidParseResult::radarChartData);
    ASSERT_TRUE(huge);
    EXPECT_FALSE(huge->max);
    EXPECT_EQ(huge->curves[0].values, std::vector<double>{4});
}

TEST(RadarChart, RingsAxesCurvesAndLegend) {
    auto painter = chartsPainter<RadarPainter>(QStringLiteral("radar-beta\naxis a, b, c\ncurve A{1, 2, 3}"));
    ASSERT_TRUE(painter);
    const MermaidDrawList &list = painter->drawList();
    EXPECT_EQ(list.tagged(QStringLiteral("ring")).size(), 5u);
    EXPECT_EQ(list.tagged(QStringLiteral("axis")).size(), 3u);
    const auto curve = list.tagged(QStringLiteral("curve"));
    ASSERT_EQ(curve.size(), 1u);
    EXPECT_EQ(qAlpha(*curve[0]->fill), 51);
    EXPECT_EQ(list.tagged(QStringLiteral("dot")).size(), 3u);
    EXPECT_TRUE(list.tagged(QStringLiteral("legend")).empty()); // one curve: no legend
    // The upward axis's label sits above its anchor.
    const auto labels = list.tagged(QStringLiteral("axisLabel"));
    const auto axes = list.tagged(QStringLiteral("axis"));
    EXPECT_LT(labels[0]->bounds().bottom(), axes[0]->line.p2().y() - 20 + 0.5);

    auto legend = chartsPainter<RadarPainter>(QStringLiteral("radar-beta\naxis a, b, c, d\ncurve A{1}\ncurve B{2, 9, 9, 9, 9}\nticks 0"));
    ASSERT_TRUE(legend);
    EXPECT_TRUE(legend->drawList().tagged(QStringLiteral("ring")).empty());
    EXPECT_EQ(chartsTexts(legend->drawList(), QStringLiteral("legend")), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(legend->drawList().tagged(QStringLiteral("dot")).size(), 1u + 4u); // more values than axes: four corners

    // Two billion ticks: rings stop at one per pixel instead of hanging the paint.
    auto dense = chartsPainter<RadarPainter>(QStringLiteral("radar-beta\naxis a, b\ncurve A{1, 2}\nticks 2000000000"));
    ASSERT_TRUE(dense);
    EXPECT_LE(dense->drawList().tagged(QStringLiteral("ring")).size(), 500u);
    EXPECT_EQ(RadarPainter::ringCount(5, 200), 5);
    EXPECT_EQ(RadarPainter::ringCount(2000000000, 200.5), 200);
}

TEST(XYChart, AxisReaderAndValueLists) {
    struct Case {
        const char *axis;
        const char *title;      // "-" for none
        const char *categories; // joined by "|", "-" for none
        double min, max;        // NAN for none
    };
    const Case cases[] = {
        {"[jan, \"feb, early\", mar]", "-", "jan|feb, early|mar", NAN, NAN},
        {"\"Revenue\" 4000 --> 11000", "Revenue", "-", 4000, 11000},
        {"Revenue 0 --> 100", "Revenue", "-", 0, 100},
        {"Revenue in k 0 --> 100", "Revenue in k", "-", 0, 100},
        {"0 --> 100", "-", "-", 0, 100},
        {"Months [a, b]", "Months", "a|b", NAN, NAN},
        {"Just a title", "Just a title", "-", NAN, NAN},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.axis);
        const XYChartParser::AxisParseResult r = XYChartParser::parseAxis(QString::fromUtf8(c.axis));
        EXPECT_EQ(r.title.value_or(QStringLiteral("-")), QString::fromUtf8(c.title));
        EXPECT_EQ(r.categories ? r.categories->join(u'|') : QStringLiteral("-"), QString::fromUtf8(c.categories));
        EXPECT_EQ(r.min.has_value(), !std::isnan(c.min));
        if (r.min) {
            EXPECT_DOUBLE_EQ(*r.min, c.min);
        }
        if (r.max) {
            EXPECT_DOUBLE_EQ(*r.max, c.max);
        }
    }
    EXPECT_EQ(XYChartParser::parseValues(QStringLiteral("\"Sales\" [1, 2]")), std::vector<double>{2});
    auto chart = chartsParsed(QStringLiteral("xychart-beta horizontal\ntitle \"Quarterly sales\"\nx-axis [a, b]\nbar [1, 2]"),
                              &MermaidParseResult::xyChartData);
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->title, QStringLiteral("Quarterly sales"));
    EXPECT_EQ(chart->orientation, XYChartOrientation::horizontal);
    auto quote = chartsParsed(QStringLiteral("xychart-beta\ntitle \"\nline [1]"), &MermaidParseResult::xyChartData);
    ASSERT_TRUE(quote);
    EXPECT_EQ(quote->title, QStringLiteral("\""));
    EXPECT_FALSE(chartsParsed(QStringLiteral("xychart-beta\nbar [x, y]"), &MermaidParseResult::xyChartData));
}

TEST(XYChart, TicksSlotsBarsAndLines) {
    struct Case {
        const char *code;
        const char *ticks;
    };
    const Case cases[] = {
        {"xychart-beta\nx-axis [jan, feb, mar]\nbar [5, 8, 3]\nline [5, 8, 3]", "0|2|4|6|8|10"},
        {"xychart-beta\ny-axis \"Revenue\" 4000 --> 11000\nbar [3000, 5000]", "4000|5400|6800|8200|9600|11000"},
        {"xychart-beta\nline [0.5, 1.25]", "0|0.4|0.8|1.2|1.6|2"},
        {"xychart-beta\nline [-3, 10]", "-3|-0.4|2.2|4.8|7.4|10"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        auto painter = chartsPainter<XYChartPainter>(QString::fromUtf8(c.code));
        ASSERT_TRUE(painter);
        EXPECT_EQ(chartsTexts(painter->drawList(), QStringLiteral("tickLabel")).join(u'|'), QString::fromUtf8(c.ticks));
    }
    // One bar series: bars 0.7 of the slot, centred; two: 0.35 each, the first on the left.
    auto one = chartsPainter<XYChartPainter>(QStringLiteral("xychart-beta\nx-axis [a, b, c]\nbar [5, 8, 3]\nline [5, 8, 3]"));
    const QSizeF size = one->layoutSize();
    const double slot = (size.width() - 20 - 70) / 3;
    const auto bars = one->drawList().tagged(QStringLiteral("bar"));
    ASSERT_EQ(bars.size(), 3u);
    EXPECT_NEAR(bars[0]->rect.width(), slot * 0.7, 1e-9);
    EXPECT_NEAR(bars[0]->rect.center().x(), 70 + slot / 2, 1e-9);
    const auto dots = one->drawList().tagged(QStringLiteral("dot"));
    ASSERT_EQ(dots.size(), 3u);
    EXPECT_NEAR(dots[1]->rect.center().y(), bars[1]->rect.top(), 1e-9); // the line's dots on the bars' tops
    auto two = chartsPainter<XYChartPainter>(QStringLiteral("xychart-beta\nx-axis [a, b, c, d]\nbar [1, 2, 3, 4, 5, 6]\nbar [2, 2]"));
    const auto twoBars = two->drawList().tagged(QStringLiteral("bar"));
    ASSERT_EQ(twoBars.size(), 4u + 2u); // six values over four categories: four drawn
    EXPECT_NEAR(twoBars[0]->rect.width(), (two->layoutSize().width() - 90) / 4 * 0.35, 1e-9);
    EXPECT_LT(twoBars[0]->rect.left(), twoBars[4]->rect.left());
    // Without categories the points are numbered; the shorter series draws its own points only.
    auto numbered = chartsPainter<XYChartPainter>(QStringLiteral("xychart-beta\nx-axis 0 --> 10\nline [1, 2, 3, 4]\nline [1, 2, 3, 4, 5, 6]"));
    EXPECT_EQ(chartsTexts(numbered->drawList(), QStringLiteral("xLabel")).join(u'|'), QStringLiteral("1|2|3|4|5|6"));
    EXPECT_EQ(numbered->drawList().tagged(QStringLiteral("dot")).size(), 10u);
    // An empty scale draws only the title.
    auto flat = chartsPainter<XYChartPainter>(QStringLiteral("xychart-beta\ntitle T\ny-axis 5 --> 5\nbar [1]"));
    EXPECT_EQ(flat->drawList().ops().size(), 1u);
}

TEST(MermaidCharts, DrawnThroughTheHeadlessRoad) {
    const char *codes[][2] = {
        {"pie", "pie showData\ntitle 宠物 🐶\n\"狗\" : 386\n\"猫\" : 85\n\"兔子\" : 15"},
        {"radar", "radar-beta\ntitle 技能\naxis 前端, 后端, 设计, 测试, 运维\ncurve 甲{4, 3, 5, 2, 4}\ncurve 乙{2, 5, 3, 4, 1}\nmax 5"},
        {"xy", "xychart-beta\ntitle \"季度销售\"\nx-axis [一月, 二月, 三月, 四月]\ny-axis \"收入\" 0 --> 100\nbar [20, 45, 80, 60]\nline [25, 40, 70, 65]"},
    };
    for (const auto &c : codes) {
        for (const char *theme : {"default", "light"}) {
            const MermaidImage out = renderMermaidImage(QString::fromUtf8(c[1]), QString::fromLatin1(theme), 2.0);
            ASSERT_TRUE(out.ok()) << c[0] << out.error.toStdString();
            EXPECT_EQ(dynamic_cast<const FlowchartPainter *>(out.diagram->painter.get()), nullptr) << c[0];
            zorv::richtext::mermaid::test::saveCapture(out.image, QStringLiteral("zorv_richtext_mermaid_%1_%2.png").arg(QLatin1String(c[0]), QLatin1String(theme)));
        }
    }
}

TEST(XYChart, SeriesDenserThanThePixelsDrawPerColumn) {
    // 10,000 values in a chart at most 700 wide: the line becomes the spans it covers per
    // half-pixel column, the bars one per half-pixel column, no dots, labels that do not overlap.
    QStringList values;
    for (int i = 0; i < 10000; ++i)
        values << QString::number(i % 2 ? 900 : 100);
    const QString code = QStringLiteral("xychart-beta\ny-axis 0 --> 1000\nbar [%1]\nline [%1]").arg(values.join(u','));
    auto painter = chartsPainter<XYChartPainter>(code);
    ASSERT_TRUE(painter);
    const MermaidDrawList &list = painter->drawList();
    const double plot = painter->layoutSize().width();
    const auto line = list.tagged(QStringLiteral("line"));
    const auto bars = list.tagged(QStringLiteral("bar"));
    EXPECT_LE(double(line.size()), plot * 2 + 1);
    EXPECT_LE(double(bars.size()), plot * 2 + 1);
    EXPECT_TRUE(list.tagged(QStringLiteral("dot")).empty());
    // Each column of the line reaches from the highest to the lowest value it holds.
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line[0]->kind, MermaidDrawOp::Kind::rect);
    const double top900 = line[0]->rect.top() + 1.25, bottom100 = line[0]->rect.bottom() - 1.25;
    EXPECT_GT(bottom100 - top900, 100);
    double lastRight = -1e9;
    for (const MermaidDrawOp *label : list.tagged(QStringLiteral("xLabel"))) {
        const QRectF b = label->bounds();
        EXPECT_GE(b.left(), lastRight);
        lastRight = b.right();
    }
    // A chart of a few points keeps its line, dots and every label.
    auto sparse = chartsPainter<XYChartPainter>(QStringLiteral("xychart-beta\nx-axis [一月, 二月, 三月]\nline [1, 5, 3]"));
    EXPECT_EQ(sparse->drawList().tagged(QStringLiteral("line"))[0]->kind, MermaidDrawOp::Kind::path);
    EXPECT_EQ(sparse->drawList().tagged(QStringLiteral("dot")).size(), 3u);
    EXPECT_EQ(sparse->drawList().tagged(QStringLiteral("xLabel")).size(), 3u);
    const MermaidImage image = renderMermaidImage(code, QStringLiteral("light"), 1.0);
    ASSERT_TRUE(image.ok());
    zorv::richtext::mermaid::test::saveCapture(image.image, QStringLiteral("zorv_richtext_mermaid_xy_dense.png"));
}

namespace {

// The diagram painted fitted on a white image, or on a pixmap (where its list stays on the
// painting thread), as an image.
QImage chartsPainted(const MermaidRenderedDiagram &d, bool onPixmap) {
    const QSize size(700, 450);
    const auto paintOn = [&](QPaintDevice &device) {
        QPainter painter(&device);
        painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
        paintMermaidDiagram(painter, d, QSizeF(size));
    };
    if (!onPixmap) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        paintOn(image);
        return image;
    }
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    paintOn(pixmap);
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The largest difference of one channel between the two images; -1 when their sizes differ.
int chartsLargestDifference(const QImage &a, const QImage &b) {
    if (a.size() != b.size())
        return -1;
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (p != q)
                most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                 std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return most;
}

} // namespace

// A chart painted on an image from this thread is painted by a thread of the global pool; the
// pixels are those of the same chart painted where it stays on this thread (a pixmap), the
// labels shaped here.
TEST(ChartPainting, PaintedByThePoolOrHereTheChartsComeOutTheSame) {
    // Charts of many large fills (handed over) and a pie of a few (painted here).
    QString radar = QStringLiteral("radar-beta\ntitle 能力\naxis 速度, 力量, 耐力, 技巧, 智慧, 运气, 魅力, 感知");
    for (int c = 0; c < 12; ++c)
        radar += QStringLiteral("\ncurve k%1{%2, %3, 4, 2, %4, 3, 1, 5}").arg(c).arg(1 + c % 5).arg(5 - c % 4).arg(c % 3 + 2);
    QStringList bars;
    for (int i = 0; i < 40; ++i)
        bars << QString::number((i * 37) % 100);
    const QString xy = QStringLiteral("xychart-beta\ntitle 销量\ny-axis 0 --> 100\nbar [") + bars.join(QStringLiteral(", ")) +
                       QStringLiteral("]\nline [") + bars.join(QStringLiteral(", ")) + u']';
    const QString pie = QStringLiteral("pie showData\ntitle 分布\n\"甲\" : 40\n\"乙\" : 35\n\"丙\" : 25");
    // A timeline whose event boxes and dots go straight into an image, which then stays here.
    QString timeline = QStringLiteral("timeline\ntitle 历史");
    for (int i = 0; i < 60; ++i)
        timeline += i % 5 == 0 ? QStringLiteral("\n%1 : 事件 %2").arg(1900 + i / 5).arg(i)
                               : QStringLiteral("\n: 事件 %1 with a few more words").arg(i);
    for (const QString &code : {radar, xy, pie, timeline}) {
        SCOPED_TRACE(code.toStdString());
        MermaidPainter::clearSharedTextLayouts();
        const MermaidRenderedDiagram d = buildMermaidDiagram(code, MermaidStyle::light(), QSizeF(960, 540));
        ASSERT_TRUE(d.painter);
        const QImage handed = chartsPainted(d, false);
        const QImage here = chartsPainted(d, true);
        // An image takes the radar's curves through the diagram's own fill, a pixmap through
        // Qt's painter: the two round a blend apart on a few edge pixels, never by more than a level.
        EXPECT_LE(chartsLargestDifference(handed, here), 1);
        EXPECT_GE(chartsLargestDifference(handed, here), 0);
        // Something was drawn.
        int inked = 0;
        for (int y = 0; y < handed.height(); y += 3)
            for (int x = 0; x < handed.width(); x += 3)
                inked += handed.pixel(x, y) != qRgb(255, 255, 255);
        EXPECT_GT(inked, 500);
    }
}
