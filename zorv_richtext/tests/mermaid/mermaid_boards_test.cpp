// Timelines and kanban boards: their parsers as tables, the sizes they ask for, what
// their painters draw, and boards and wrapped events wider or taller than their canvas.
#include "mermaid_fixtures.h"

#include "mermaid/layout/chart_layouts.h"
#include "mermaid/painter/mermaid_draw_list.h"
#include "mermaid/painter/flowchart_painter.h"
#include "mermaid/painter/kanban_painter.h"
#include "mermaid/painter/timeline_painter.h"
#include "mermaid/parser/kanban_parser.h"
#include "mermaid/parser/timeline_parser.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

using namespace zorv::richtext::mermaid;

namespace {

// How far two pixels are apart: the most one channel differs, in levels of 255.
int boardsLevelsApart(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                     std::abs(qAlpha(a) - qAlpha(b))});
}

std::shared_ptr<const TimelineChartData> timeline(const QString &body) {
    std::optional<MermaidParseResult> r = MermaidParser::parseWithData(QStringLiteral("timeline\n") + body);
    return r ? r->timelineChartData : nullptr;
}

std::shared_ptr<const KanbanChartData> kanban(const QString &code) {
    std::optional<MermaidParseResult> r = MermaidParser::parseWithData(code);
    return r ? r->kanbanChartData : nullptr;
}

template <typename Painter>
std::shared_ptr<const Painter> boardsPainter(const QString &code, QSizeF available = QSizeF(960, 540),
                                              MermaidStylePtr style = MermaidStyle::light()) {
    const MermaidRenderedDiagram d = buildMermaidDiagram(code, style, available);
    return std::dynamic_pointer_cast<const Painter>(d.painter);
}

// "period=event/event|period=..." with a description as "event(description)".
QString timelineShape(const TimelineChartData &chart) {
    QStringList columns;
    for (const TimelineSection &s : chart.sections) {
        QStringList events;
        for (const TimelineEvent &e : s.events)
            events << (e.description ? e.text + u'(' + *e.description + u')' : e.text);
        columns << s.period + u'=' + events.join(u'/');
    }
    return columns.join(u'|');
}

QStringList boardsTexts(const MermaidDrawList &list, const QString &tag) {
    QStringList out;
    for (const MermaidDrawOp *op : list.tagged(tag))
        out << op->text;
    return out;
}

} // namespace

TEST(Timeline, ParsingRules) {
    struct Case {
        const char *body;
        const char *shape; // "-" for no result
        const char *title;
    };
    const Case cases[] = {
        {"2002 : LinkedIn\n2004 : Facebook\n: Google\n2005 : YouTube", "2002=LinkedIn|2004=Facebook/Google|2005=YouTube", ""},
        {"2004 : Facebook : Google", "2004=Facebook : Google", ""},
        {"2006 :\n: Twitter", "2006=Twitter", ""},
        {"2006 :\n2007 : iPhone", "2007=iPhone", ""},
        {"1998 : Google\nLaunched in a garage", "1998=Google(Launched in a garage)", ""},
        {"section 2000s\n2001 : Wiki\nsection 2010s", "2001=Wiki(section 2010s)", ""},
        {"1998 : Google\nfirst\nsecond", "1998=Google(second)", ""},
        {"title History\n2001 : A", "2001=A", "History"},
        {"title: History", "title=History", ""},
        {": orphan\n :  \n2001 : A", "2001=A", ""},
        {"2001 : A\n2001 : B", "2001=A|2001=B", ""},
        {"公元前 : 秦统一 🏯\n: 汉", "公元前=秦统一 🏯/汉", ""},
        {"2006 :", "-", ""},
        {"no colon at all", "-", ""},
    };
    for (const Case &c : cases) {
        auto chart = timeline(QString::fromUtf8(c.body));
        if (QLatin1String(c.shape) == QLatin1String("-")) {
            EXPECT_FALSE(chart) << c.body;
            continue;
        }
        ASSERT_TRUE(chart) << c.body;
        EXPECT_EQ(timelineShape(*chart), QString::fromUtf8(c.shape)) << c.body;
        EXPECT_EQ(chart->title.value_or(QString()), QString::fromUtf8(c.title)) << c.body;
    }
    EXPECT_EQ(MermaidParser::describeParseFailure(QStringLiteral("timeline\n2006 :")),
              QStringLiteral("Unable to parse Mermaid timeline diagram."));
}

TEST(Timeline, AxisColumnsEventsAndSizes) {
    auto painter = boardsPainter<TimelinePainter>(QStringLiteral("timeline\n1998 : Google\nLaunched in a garage\n2004 : Facebook"));
    ASSERT_TRUE(painter);
    const MermaidDrawList &list = painter->drawList();
    const MermaidDrawOp *axis = list.tagged(QStringLiteral("axis"))[0];
    EXPECT_EQ(axis->line, QLineF(20, 90, 940, 90));
    EXPECT_EQ(axis->strokeWidth, 3);
    // Two columns of 460: dots at 250 and 710, names 50 above the axis, the connector up to 35.
    const auto dots = list.tagged(QStringLiteral("dot"));
    ASSERT_EQ(dots.size(), 2u);
    EXPECT_EQ(dots[0]->rect.center(), QPointF(250, 90));
    EXPECT_EQ(dots[1]->rect.center(), QPointF(710, 90));
    EXPECT_EQ(list.tagged(QStringLiteral("period"))[1]->at.y(), 40);
    EXPECT_EQ(list.tagged(QStringLiteral("connector"))[0]->line, QLineF(250, 82, 250, 55));
    EXPECT_EQ(*list.tagged(QStringLiteral("connector"))[0]->stroke, mermaidColorWithOpacity(0xFF2196F3, 0.5));
    // The event box: tinted at alpha 38, outlined at 128, around the text with p = 10.
    const MermaidDrawOp *box = list.tagged(QStringLiteral("event"))[0];
    const MermaidDrawOp *text = list.tagged(QStringLiteral("eventText"))[0];
    EXPECT_EQ(*box->fill, 0x262196F3u);
    EXPECT_EQ(*box->stroke, 0x802196F3u);
    EXPECT_EQ(box->rect.top(), 140 - 5);
    EXPECT_DOUBLE_EQ(box->rect.left(), text->at.x() - 10);
    EXPECT_EQ(text->at.y(), 140);
    // The description is italic, under the box, without one.
    const MermaidDrawOp *description = list.tagged(QStringLiteral("description"))[0];
    EXPECT_EQ(description->text, QStringLiteral("Launched in a garage"));
    EXPECT_GT(description->at.y(), box->rect.bottom());
    EXPECT_EQ(qAlpha(description->textStyle.color), 179);

    // The title moves the axis to 130 and the size grows by 40.
    auto titled = boardsPainter<TimelinePainter>(QStringLiteral("timeline\ntitle History\n1998 : Google"));
    EXPECT_EQ(titled->drawList().tagged(QStringLiteral("axis"))[0]->line.y1(), 130);
    EXPECT_EQ(TimelineChartLayout::computeLayout(titled->chart(), QSizeF(960, 540)),
              QSizeF(960, 60 + 20 + 40 + 20 + 40 + 60 + 20));
    EXPECT_EQ(TimelineChartLayout::computeLayout(painter->chart(), QSizeF(960, 540)).height(), 220);

    // Column widths and the text rules: 4 sections on 960 → M 149.5, p 10, 11 px; 20 → 23, 4, 9 px.
    EXPECT_DOUBLE_EQ(TimelinePainter::eventTextWidth(230), 149.5);
    EXPECT_DOUBLE_EQ(TimelinePainter::eventTextWidth(46), 23);
    QString many = QStringLiteral("timeline\n");
    for (int i = 0; i < 20; ++i)
        many += QStringLiteral("%1 : e%1\n").arg(1990 + i);
    auto twenty = boardsPainter<TimelinePainter>(many);
    const MermaidDrawList &narrow = twenty->drawList();
    EXPECT_EQ(narrow.tagged(QStringLiteral("eventText"))[0]->block->text, QStringLiteral("e1990"));
    const MermaidDrawOp *small = narrow.tagged(QStringLiteral("event"))[0];
    const MermaidDrawOp *smallText = narrow.tagged(QStringLiteral("eventText"))[0];
    EXPECT_DOUBLE_EQ(small->rect.top(), smallText->at.y() - 2);
    // The ninth uses the first colour again.
    EXPECT_EQ(*narrow.tagged(QStringLiteral("dot"))[8]->fill, *narrow.tagged(QStringLiteral("dot"))[0]->fill);
    EXPECT_EQ(*narrow.tagged(QStringLiteral("dot"))[1]->fill, 0xFF4CAF50u);
}

TEST(Timeline, WrappedEventsArePaintedInsideTheReportedBounds) {
    // Four long events with descriptions in one column: more than the 60 per event the
    // layout reserves, so the painter's bounds reach past the layout and the picture holds all.
    QString code = QStringLiteral("timeline\n2024 : ");
    const QString longText = QStringLiteral("一段很长的事件描述文字会换行很多次 and more words to wrap around the box ");
    code += longText.repeated(3) + u'\n';
    for (int i = 0; i < 3; ++i)
        code += QStringLiteral(": ") + longText.repeated(3) + QStringLiteral("\n说明文字也很长很长很长很长很长很长\n");
    const MermaidRenderedDiagram d = buildMermaidDiagram(code, MermaidStyle::light(), QSizeF(300, 540));
    const auto *painter = dynamic_cast<const TimelinePainter *>(d.painter.get());
    ASSERT_TRUE(painter);
    const QRectF painted = painter->paintedBounds();
    EXPECT_GT(painted.bottom(), d.layoutSize.height());
    EXPECT_GE(d.contentRect.bottom(), painted.bottom());
    // Events keep at most four lines, descriptions three.
    for (const MermaidDrawOp *op : painter->drawList().tagged(QStringLiteral("eventText")))
        EXPECT_LE(op->block->lineCount, 4);
    for (const MermaidDrawOp *op : painter->drawList().tagged(QStringLiteral("description")))
        EXPECT_LE(op->block->lineCount, 3);
    // The lowest event's box is in the picture: its bottom row holds the box's tint.
    const MermaidImage image = renderMermaidImage(code, QStringLiteral("light"), 1.0, QSizeF(300, 540));
    ASSERT_TRUE(image.ok()) << image.error.toStdString();
    EXPECT_GE(image.image.height(), int(painted.bottom()));
}

TEST(Kanban, ParsingRules) {
    struct Case {
        const char *code;
        const char *columns; // "id:title:wip=task,task|..." ; "-" for no result
    };
    const Case cases[] = {
        {"kanban\n    t1[Loose task]", "-"},
        {"kanban\nopen[Open] wip:2\n    a[A]\n    b[B]\n    c[C]", "open:Open:2=a,b,c"},
        {"kanban\ntodo[待办]\n\tx[Tab task]\n  y[Short indent]\n    z[Real task]", "todo:待办:-=|x:Tab task:-=|y:Short indent:-=z"},
        {"kanban\ntodo[Todo]\n   not a column\n    bad task\n    ok[Fine]", "todo:Todo:-=ok"},
        // "wip:x" does not fit the column form: no column, so the task has none either.
        {"KANBAN\ntitle Sprint 🚀\ndone[Done] wip:x\n    d1[Shipped]", "-"},
        {"kanban\ndone[Done]   wip:7\nkanban\n    d1[Shipped]", "done:Done:7=d1"},
        {"---\nconfig:\n  kanban:\n    ticketBaseUrl: 'https://t.example/#TICKET#'\n---\nkanban\na[A]", "a:A:-="},
        {"kanban\n    early[Before a column]\na[A]", "a:A:-="},
    };
    for (const Case &c : cases) {
        auto chart = kanban(QString::fromUtf8(c.code));
        if (QLatin1String(c.columns) == QLatin1String("-")) {
            EXPECT_FALSE(chart) << c.code;
            continue;
        }
        ASSERT_TRUE(chart) << c.code;
        QStringList shown;
        for (const KanbanColumn &column : chart->columns) {
            QStringList tasks;
            for (const KanbanTask &t : column.tasks)
                tasks << t.id;
            shown << column.id + u':' + column.title + u':' +
                         (column.wipLimit ? QString::number(*column.wipLimit) : QStringLiteral("-")) + u'=' + tasks.join(u',');
        }
        EXPECT_EQ(shown.join(u'|'), QString::fromUtf8(c.columns)) << c.code;
    }
    auto configured = kanban(QStringLiteral("---\nconfig:\n  kanban:\n    ticketBaseUrl: 'https://t.example/#TICKET#'\n---\nkanban\na[A]"));
    ASSERT_TRUE(configured);
    EXPECT_EQ(configured->ticketBaseUrl.value_or(QString()), QStringLiteral("https://t.example/#TICKET#"));
    // Front matter without its closing line: the front detects no kind, and the parser
    // itself reads the columns below it.
    EXPECT_FALSE(kanban(QStringLiteral("---\nno closing line\nkanban\na[A]\n    t[T]")));
    auto unclosed = KanbanParser::parse(
        QStringList{QStringLiteral("---"), QStringLiteral("no closing line"), QStringLiteral("kanban"), QStringLiteral("a[A]"),
                    QStringLiteral("    t[T]")});
    ASSERT_TRUE(unclosed);
    ASSERT_EQ(unclosed->second.columns.size(), 1u);
    EXPECT_EQ(unclosed->second.columns[0].tasks.size(), 1u);
    auto titled = kanban(QStringLiteral("kanban\ntitle First\nTitle 第二\na[A]"));
    EXPECT_EQ(titled->title.value_or(QString()), QStringLiteral("第二"));
    EXPECT_EQ(MermaidParser::describeParseFailure(QStringLiteral("kanban\n    t1[Loose]")),
              QStringLiteral("Unable to parse Mermaid kanban diagram."));
}

TEST(Kanban, TaskMetadata) {
    struct Case {
        const char *text;
        const char *assigned; // "" for none
        const char *ticket;
        KanbanPriority priority;
    };
    const Case cases[] = {
        {"t1[Write spec] @{ assigned: 'Team Blue', ticket: MC-12, priority: 'Very High' }", "Team Blue", "MC-12", KanbanPriority::veryHigh},
        {"t[x] @{ priority: Urgent }", "", "", KanbanPriority::normal},
        {"t[x] @{ assigned: 10:30 }", "", "", KanbanPriority::normal},
        {"t[x] @{ priority: high, priority: LOW }", "", "", KanbanPriority::low},
        {"t[x] @{ priority: \"very low\", Assigned: Bob }", "", "", KanbanPriority::veryLow},
        {"t[x] @{ assigned: \"设计组\" }", "设计组", "", KanbanPriority::normal},
        {"t[x]   @{ticket:42}", "", "42", KanbanPriority::normal},
    };
    for (const Case &c : cases) {
        std::optional<KanbanTask> task = KanbanParser::parseTask(QString::fromUtf8(c.text));
        ASSERT_TRUE(task) << c.text;
        EXPECT_EQ(task->assigned.value_or(QString()), QString::fromUtf8(c.assigned)) << c.text;
        EXPECT_EQ(task->ticket.value_or(QString()), QString::fromUtf8(c.ticket)) << c.text;
        EXPECT_EQ(task->priority, c.priority) << c.text;
    }
    EXPECT_FALSE(KanbanParser::parseTask(QStringLiteral("任务[中文 id 不行]")));
    EXPECT_FALSE(KanbanParser::parseTask(QStringLiteral("t[x] trailing")));
    EXPECT_EQ(toString(KanbanPriority::veryHigh), QStringLiteral("KanbanPriority.veryHigh"));
}

TEST(Kanban, BoardColumnsCardsAndBadges) {
    const QString code = QStringLiteral(
        "kanban\nopen[Open] wip:2\n    a[A] @{ assigned: 'Team Blue', ticket: MC-12, priority: 'Very High' }\n    b[B]\n    c[C]\n"
        "doing[Doing] wip:2\n    d[D] @{ assigned: 设计组 }\n    e[E]\n"
        "done[Done] wip:2\n    f[F] @{ assigned: ann }\n");
    auto painter = boardsPainter<KanbanPainter>(code);
    ASSERT_TRUE(painter);
    const MermaidDrawList &list = painter->drawList();
    // Three columns of 296 from 20, 16 apart, 20 from the top without a title.
    const auto columns = list.tagged(QStringLiteral("column"));
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[0]->rect.topLeft(), QPointF(20, 20));
    EXPECT_DOUBLE_EQ(columns[0]->rect.width(), 296);
    EXPECT_DOUBLE_EQ(columns[1]->rect.left(), 20 + 296 + 16);
    EXPECT_EQ(*columns[0]->fill, 0xFFF5F5F5u);
    // WIP badges: 3/2 red, 2/2 amber, 1/2 green, centred 60 in from the right, on the header's middle.
    EXPECT_EQ(boardsTexts(list, QStringLiteral("wipText")), (QStringList{"3/2", "2/2", "1/2"}));
    const auto badges = list.tagged(QStringLiteral("wipBadge"));
    EXPECT_EQ(*badges[0]->fill, 0xFFF44336u);
    EXPECT_EQ(*badges[1]->fill, 0xFFFFC107u);
    EXPECT_EQ(*badges[2]->fill, 0xFF4CAF50u);
    EXPECT_EQ(badges[0]->rect.center(), QPointF(20 + 296 - 60, 50));
    // The first card: red strip, avatar "TB", ticket "#MC-12"; heights text + 74 and text + 42.
    const auto cards = list.tagged(QStringLiteral("card"));
    const auto texts = list.tagged(QStringLiteral("cardText"));
    ASSERT_EQ(cards.size(), 6u);
    EXPECT_EQ(cards[0]->rect.topLeft(), QPointF(28, 92));
    EXPECT_DOUBLE_EQ(cards[0]->rect.width(), 280);
    const double t = texts[0]->block->size.height();
    EXPECT_DOUBLE_EQ(cards[0]->rect.height(), t + 74);
    EXPECT_DOUBLE_EQ(cards[1]->rect.height(), texts[1]->block->size.height() + 42);
    EXPECT_DOUBLE_EQ(cards[1]->rect.top(), cards[0]->rect.bottom() + 12);
    EXPECT_EQ(*list.tagged(QStringLiteral("priority"))[0]->fill, 0xFFD32F2Fu);
    EXPECT_EQ(*list.tagged(QStringLiteral("priority"))[1]->fill, 0xFF9E9E9Eu);
    EXPECT_EQ(texts[0]->at, QPointF(40, 114));
    EXPECT_EQ(boardsTexts(list, QStringLiteral("initials")), (QStringList{"TB", "设", "A"}));
    EXPECT_EQ(boardsTexts(list, QStringLiteral("ticket")), QStringList{"#MC-12"});
    const MermaidDrawOp *avatar = list.tagged(QStringLiteral("avatar"))[0];
    EXPECT_EQ(avatar->rect.topLeft(), QPointF(40, 114 + t + 8));
    EXPECT_EQ(list.tagged(QStringLiteral("ticketBadge"))[0]->rect.topLeft(), QPointF(70, 114 + t + 8));
    const MermaidDrawOp *shadow = list.tagged(QStringLiteral("cardShadow"))[0];
    EXPECT_EQ(shadow->rect, cards[0]->rect.translated(0, 2));
    EXPECT_EQ(*shadow->fill, mermaidColorWithOpacity(0xFF000000, 0.1));
    EXPECT_EQ(shadow->blur, 3);
    // Sizes: 120 + 110 m + 12 (m + 1) without a title, 160 + ... with one.
    EXPECT_EQ(KanbanChartLayout::computeLayout(painter->chart(), QSizeF(960, 540)), QSizeF(960, 120 + 330 + 48));
    auto titled = boardsPainter<KanbanPainter>(QStringLiteral("kanban\ntitle 冲刺\na[A]\n    x[X]"));
    EXPECT_EQ(titled->drawList().tagged(QStringLiteral("column"))[0]->rect.top(), 80);
    EXPECT_EQ(KanbanChartLayout::computeLayout(titled->chart(), QSizeF(960, 540)).height(), 160 + 110 + 24);
}

TEST(Kanban, InitialsColoursAndWideBoards) {
    struct Case {
        const char *name;
        const char *initials;
    };
    for (const Case &c : {Case{"Team Blue", "TB"}, Case{"ann", "A"}, Case{"设计组", "设"}, Case{"  two  blanks here ", "TB"},
                          Case{"", ""}, Case{"😀 smile", "😀S"}, Case{"élan vital", "ÉV"}})
        EXPECT_EQ(KanbanPainter::getInitials(QString::fromUtf8(c.name)), QString::fromUtf8(c.initials)) << c.name;
    // One colour per name, the same in every run (a fixed hash, not Qt's seeded one).
    EXPECT_EQ(KanbanChartColors::getAvatarColor(QStringLiteral("Team Blue")), KanbanChartColors::getAvatarColor(QStringLiteral("Team Blue")));
    EXPECT_EQ(KanbanChartColors::getAvatarColor(QStringLiteral("a")), 0xFF4CAF50u); // hash 97, 97 mod 8 = 1
    EXPECT_DOUBLE_EQ(KanbanPainter::calculateColumnWidth(960, 3), 296);
    EXPECT_DOUBLE_EQ(KanbanPainter::calculateColumnWidth(960, 6), 200);
    EXPECT_DOUBLE_EQ(KanbanPainter::calculateColumnWidth(2000, 2), 350);
    // Six columns run past the 960 canvas to 1300; what is painted is reported, so the
    // picture holds the sixth column.
    QString wide = QStringLiteral("kanban\n");
    for (int i = 0; i < 6; ++i)
        wide += QStringLiteral("c%1[第%1列 with a rather long column title] wip:1\n    t%1[Card %1]\n").arg(i);
    const MermaidRenderedDiagram d = buildMermaidDiagram(wide, MermaidStyle::light(), QSizeF(960, 540));
    EXPECT_EQ(d.layoutSize.width(), 960);
    EXPECT_GE(d.painter->paintedBounds().right(), 1300);
    EXPECT_LE(d.painter->paintedBounds().right(), 1302);
    EXPECT_GE(d.contentRect.right(), 1300);
    const auto *painter = dynamic_cast<const KanbanPainter *>(d.painter.get());
    // Titles longer than the header's room end in "...".
    for (const MermaidDrawOp *op : painter->drawList().tagged(QStringLiteral("columnTitle"))) {
        EXPECT_TRUE(op->text.endsWith(QStringLiteral("..."))) << op->text.toStdString();
        EXPECT_LE(op->block->size.width(), 200 - 80 + 0.5);
    }
    const MermaidImage image = renderMermaidImage(wide, QStringLiteral("default"), 1.0);
    ASSERT_TRUE(image.ok());
    EXPECT_GE(image.image.width(), 1300);
    // Card texts keep three lines at most; an edit of one task's text draws the new text.
    auto longCard = boardsPainter<KanbanPainter>(
        QStringLiteral("kanban\na[A]\n    t[") + QStringLiteral("很长的卡片文字 ").repeated(40) + u']');
    EXPECT_EQ(longCard->drawList().tagged(QStringLiteral("cardText"))[0]->block->lineCount, 3);
    auto edited = boardsPainter<KanbanPainter>(QStringLiteral("kanban\na[A]\n    t[New text]"));
    EXPECT_EQ(boardsTexts(edited->drawList(), QStringLiteral("cardText")), QStringList{"New text"});
    EXPECT_TRUE(edited->shouldRepaint(*longCard));
}

TEST(MermaidKinds, EveryKindDrawsWithItsOwnPainterThroughTheHeadlessRoad) {
    for (const auto &[name, code] : zorv::richtext::mermaid::test::diagramKindSamples()) {
        for (const char *theme : {"default", "light"}) {
            const MermaidImage out = renderMermaidImage(code, QString::fromLatin1(theme), 2.0);
            ASSERT_TRUE(out.ok()) << name.toStdString() << ": " << out.error.toStdString();
            if (name != QLatin1String("flowchart")) {
                EXPECT_EQ(dynamic_cast<const FlowchartPainter *>(out.diagram->painter.get()), nullptr) << name.toStdString();
            }
            EXPECT_FALSE(out.image.isNull());
            zorv::richtext::mermaid::test::saveCapture(out.image, QStringLiteral("zorv_richtext_mermaid_kind_%1_%2.png").arg(name, QLatin1String(theme)));
        }
    }
}

TEST(MermaidDrawListPaint, SliversAndRoundShapesOfOneColourStayWhatTheyAre) {
    // Slivers (under two pixels across) then circles of the same colour: the slivers are
    // filled as pixel rectangles, the circles keep their round form.
    MermaidDrawList list;
    for (int i = 0; i < 4; ++i)
        list.rect(QStringLiteral("bar"), QRectF(2 + i, 2, 0.5, 40), 0xFF2196F3);
    for (int i = 0; i < 4; ++i)
        list.ellipse(QStringLiteral("dot"), QRectF(20 + 30 * i, 10, 24, 24), 0xFF2196F3);
    QImage image(160, 50, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    list.paint(painter);
    painter.end();
    EXPECT_NE(image.pixel(2, 20) & 0xFFFFFF, 0xFFFFFFu);        // a sliver is drawn
    EXPECT_EQ(image.pixel(32, 22) & 0xFFFFFF, 0x2196F3u);       // a circle's middle
    EXPECT_EQ(image.pixel(21, 11) & 0xFFFFFF, 0xFFFFFFu);       // its bounding box's corner stays white
}

TEST(MermaidDrawListPaint, LargeShapesFilledBandByBandComeOutAsFilledWhole) {
    // Shapes over many device rows, of every kind the list fills: each is filled in bands of
    // rows on the raster engine; the pixels are those of filling each whole (within two levels
    // where a curve crosses a band's border).
    MermaidDrawList list;
    list.rect(QStringLiteral("event"), QRectF(10.3, 5.6, 40, 44), 0x262196F3, 0x802196F3, 2, 6);
    list.rect(QStringLiteral("plain"), QRectF(60.2, 8.1, 30, 40.5), 0xFF4CAF50, 0xFF000000, 1.5);
    list.ellipse(QStringLiteral("dot"), QRectF(100.5, 6.5, 38, 38), 0xC0FF9800, 0xFF9C27B0, 2);
    QPainterPath wedge(QPointF(170, 30));
    wedge.arcTo(QRectF(145, 5, 50, 50), 10, 130);
    wedge.closeSubpath();
    list.path(QStringLiteral("wedge"), wedge, 0x80F44336, 0xFFF44336, 1);
    list.line(QStringLiteral("connector"), QLineF(210.5, 4, 214, 52), 0xFF795548, 2);
    list.rect(QStringLiteral("shadow"), QRectF(225, 10, 30, 36), 0x60000000).blur = 6;
    for (int i = 0; i < 6; ++i)
        list.rect(QStringLiteral("bar"), QRectF(265 + 8 * i, 50 - 7.3 * i, 6, 7.3 * i + 3), 0xFF00BCD4);
    for (const double scale : {0.79, 1.0, 2.5}) {
        QImage banded(int(330 * scale), int(60 * scale), QImage::Format_ARGB32_Premultiplied);
        banded.fill(Qt::white);
        QImage whole = banded;
        {
            QPainter painter(&banded);
            painter.scale(scale, scale);
            list.paint(painter);
        }
        {
            QPainter painter(&whole);
            painter.scale(scale, scale);
            list.paint(painter, MermaidPaintBands::whole);
        }
        int differing = 0;
        int most = 0;
        QPoint at;
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x) {
                const QRgb a = banded.pixel(x, y), b = whole.pixel(x, y);
                const int d = boardsLevelsApart(a, b);
                differing += d ? 1 : 0;
                if (d > most) {
                    most = d;
                    at = QPoint(x, y);
                }
            }
        // Curved edges cut at a band's border may round a level apart, no more.
        EXPECT_LE(most, 2) << "at scale " << scale << ", at " << at.x() << "," << at.y();
        EXPECT_LT(differing, whole.width() * whole.height() * 3 / 100) << "at scale " << scale;
        // Something was drawn in the tall shapes.
        EXPECT_NE(banded.pixel(int(30 * scale), int(30 * scale)), whole.pixel(0, 0));
    }
}

namespace {

// The list painted at the scale on an image (handed to the pool when it has many tall fills)
// and, whole, on a pixmap (which stays on this thread); how many of their pixels differ.
int pixelsApartHandedAndHere(const MermaidDrawList &list, const QSize &size, double scale, QImage *handedOut = nullptr) {
    QImage handed(size, QImage::Format_ARGB32_Premultiplied);
    handed.fill(Qt::white);
    {
        QPainter painter(&handed);
        painter.scale(scale, scale);
        list.paint(painter);
    }
    QPixmap here(size);
    here.fill(Qt::white);
    {
        QPainter painter(&here);
        painter.scale(scale, scale);
        list.paint(painter, MermaidPaintBands::whole);
    }
    const QImage whole = here.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int differing = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            differing += handed.pixel(x, y) != whole.pixel(x, y);
    if (handedOut)
        *handedOut = handed;
    return differing;
}

} // namespace

TEST(MermaidDrawListPaint, ManyTallShapesHandedToThePoolComeOutExactlyAsFilledWhole) {
    // Forty event boxes, circles and wedges of 13 to 48 device rows with their outlines: on an
    // image they are painted by a thread of the global pool, where each is filled once, whole;
    // the pixels are exactly those of filling each whole here (a pixmap stays on this thread).
    MermaidDrawList list;
    for (int i = 0; i < 40; ++i) {
        const double x = 6.3 + (i % 10) * 36.7, y = 4.6 + (i / 10) * 58.1;
        const QRgb colour = TimelinePainter::sectionColor(std::size_t(i));
        if (i % 3 == 0) {
            list.rect(QStringLiteral("event"), QRectF(x, y, 30, 22 + i % 7 * 4.1), (colour & 0x00FFFFFF) | (38u << 24),
                      (colour & 0x00FFFFFF) | (128u << 24), 2, 6);
        } else if (i % 3 == 1) {
            list.ellipse(QStringLiteral("dot"), QRectF(x, y, 28.4, 28.4 + i % 5 * 3.3), colour, 0xFF212121, 1.5);
        } else {
            QPainterPath wedge(QPointF(x + 15, y + 20));
            wedge.arcTo(QRectF(x, y, 31, 40), 20, 250);
            wedge.closeSubpath();
            list.path(QStringLiteral("wedge"), wedge, (colour & 0x00FFFFFF) | (150u << 24), colour, 1.2);
        }
    }
    for (const double scale : {0.79, 1.0, 1.6}) {
        QImage handed;
        EXPECT_EQ(pixelsApartHandedAndHere(list, QSize(int(380 * scale), int(240 * scale)), scale, &handed), 0)
            << "at scale " << scale;
        EXPECT_NE(handed.pixel(int(21 * scale), int(15 * scale)), qRgb(255, 255, 255)) << "at scale " << scale;
    }
}


TEST(MermaidDrawListPaint, ThinStrokesOfOnePenMergedOnThePoolComeOutExactlyAsStrokedOneByOne) {
    // Sixty curves of one pen meeting at one end (a mind map's edges fitted far below 1:1):
    // handed to the pool, where strokes under a device pixel wide are one path, they give
    // exactly the pixels of each curve stroked alone on this thread.
    MermaidDrawList list;
    for (int i = 0; i < 60; ++i) {
        QPainterPath curve(QPointF(40, 620));
        const QPointF end(420 + 7.3 * i, 15 + 20.1 * i);
        curve.cubicTo(QPointF(40 + 171, 620), QPointF(end.x() - 171, end.y()), end);
        list.path(QStringLiteral("edge"), curve, {}, 0xFF9E9E9E, 1.8).cap = Qt::RoundCap;
    }
    for (const double scale : {0.12, 0.3, 0.45, 1.0}) {
        QImage handed;
        EXPECT_EQ(pixelsApartHandedAndHere(list, QSize(int(900 * scale) + 2, int(1260 * scale) + 2), scale, &handed), 0)
            << "at scale " << scale;
        EXPECT_NE(handed.pixel(int(41 * scale), int(620 * scale)), qRgb(255, 255, 255)) << "at scale " << scale;
    }
}

TEST(MermaidDrawListPaint, TranslucentSpikyFillsFilledByRowsStayWithinALevelOfFilledWhole) {
    // Spiky many-cornered outlines (a radar's curves, thirty corners jumping between the middle
    // and the rim): translucent fills are filled a few device rows at a time, within a level of
    // filling each whole; their opaque outlines and an opaque spiky fill are drawn as they are.
    const auto star = [](QPointF centre, double radius, int corners, int seed) {
        return zorv::richtext::mermaid::test::spikyOutline(centre, radius, corners, seed);
    };
    MermaidDrawList list;
    struct Drawn {
        QPainterPath path;
        QRgb fill;
        std::optional<QRgb> stroke;
    };
    std::vector<Drawn> drawn;
    for (int c = 0; c < 4; ++c) {
        const QRgb colour = TimelinePainter::sectionColor(std::size_t(c));
        drawn.push_back({star(QPointF(110, 110), 100, 30, c), (colour & 0x00FFFFFF) | (51u << 24), colour});
    }
    drawn.push_back({star(QPointF(330, 110), 100, 30, 5), 0xFF4CAF50, std::nullopt}); // opaque: drawn whole
    for (const Drawn &d : drawn)
        list.path(QStringLiteral("curve"), d.path, d.fill, d.stroke, 2).cap = Qt::RoundCap;
    // Fitted small, at 1:1, and zoomed far in on the middle (most rows off the image).
    const std::pair<double, QPointF> views[] = {{0.5, {}}, {0.759, {}}, {1.0, {}}, {1.6, {}}, {6.0, {-460, -460}}};
    for (const auto &[scale, offset] : views) {
        const QSize size = scale < 2 ? QSize(int(450 * scale), int(230 * scale)) : QSize(400, 300);
        QImage rows(size, QImage::Format_ARGB32_Premultiplied);
        rows.fill(Qt::white);
        QImage whole = rows;
        {
            QPainter painter(&rows);
            painter.translate(offset);
            painter.scale(scale, scale);
            list.paint(painter);
        }
        {
            QPainter painter(&whole);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.translate(offset);
            painter.scale(scale, scale);
            for (const Drawn &d : drawn) {
                painter.setBrush(QColor::fromRgba(d.fill));
                QPen pen = d.stroke ? QPen(QColor::fromRgba(*d.stroke), 2) : QPen(Qt::NoPen);
                pen.setCapStyle(Qt::RoundCap);
                pen.setJoinStyle(Qt::RoundJoin);
                painter.setPen(pen);
                painter.drawPath(d.path);
            }
        }
        int differing = 0, most = 0, mostOpaque = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const QRgb a = rows.pixel(x, y), b = whole.pixel(x, y);
                const int d = boardsLevelsApart(a, b);
                differing += d ? 1 : 0;
                int &worst = x < int(220 * scale + offset.x()) ? most : mostOpaque;
                worst = std::max(worst, d);
            }
        EXPECT_LE(most, 1) << "at scale " << scale;
        EXPECT_EQ(mostOpaque, 0) << "at scale " << scale;
        EXPECT_LT(differing, size.width() * size.height() / 100) << "at scale " << scale;
        // The curves were drawn.
        EXPECT_NE(rows.pixel(int(110 * scale + offset.x()), int(100 * scale + offset.y())), qRgb(255, 255, 255))
            << "at scale " << scale;
    }
}

TEST(MermaidDrawListPaint, ShapesOfOneColourDownManyRowsFilledInBatchesComeOutExactlyAsOneFill) {
    // Hundreds of dots and rings of one colour down a tall chart (a radar's series): some
    // coincident, some overlapping in chains across the bands of rows, one larger than a
    // bucket of the search: filled in batches, they give exactly the pixels of one fill each.
    MermaidDrawList list;
    QPainterPath dots, rings;
    dots.setFillRule(Qt::WindingFill);
    rings.setFillRule(Qt::WindingFill);
    const auto ringShape = [](QPainterPath &path, const QRectF &r, double width) {
        path.addEllipse(r.adjusted(-width / 2, -width / 2, width / 2, width / 2));
        QPainterPath inner;
        inner.addEllipse(r.adjusted(width / 2, width / 2, -width / 2, -width / 2));
        path.addPath(inner.toReversed());
    };
    for (int i = 0; i < 240; ++i) {
        const double a = i * 0.41, r = 10 + (i * 37) % 170;
        QRectF box(200 + r * std::cos(a) - 4, 200 + r * std::sin(a) - 4, 8, 8);
        if (i % 9 == 0)
            box.moveCenter(QPointF(200, 200)); // coincident at the middle
        if (i % 25 == 0)
            box = QRectF(box.center() - QPointF(20, 20), QSizeF(40, 40)); // large
        list.ellipse(QStringLiteral("dot"), box, 0xFF2196F3);
        dots.addEllipse(box);
    }
    for (int i = 0; i < 240; ++i) {
        const QRectF box(40 + (i % 12) * 3.1, 20 + i * 1.55, 8, 8); // a chain down the rows
        list.ellipse(QStringLiteral("dotRing"), box, std::nullopt, 0xFFE91E63, 1.5);
        ringShape(rings, box, 1.5);
    }
    for (const double scale : {0.759, 1.0, 2.0}) {
        const QSize size(int(400 * scale), int(420 * scale));
        QImage batched(size, QImage::Format_ARGB32_Premultiplied);
        batched.fill(Qt::white);
        QImage whole = batched;
        {
            QPainter painter(&batched);
            painter.scale(scale, scale);
            list.paint(painter);
        }
        {
            QPainter painter(&whole);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.scale(scale, scale);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor::fromRgba(0xFF2196F3));
            painter.drawPath(dots);
            painter.setBrush(QColor::fromRgba(0xFFE91E63));
            painter.drawPath(rings);
        }
        int differing = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                differing += batched.pixel(x, y) != whole.pixel(x, y);
        EXPECT_EQ(differing, 0) << "at scale " << scale;
        EXPECT_EQ(batched.pixel(int(200 * scale), int(200 * scale)), qRgb(0x21, 0x96, 0xF3)) << "at scale " << scale;
    }
}
