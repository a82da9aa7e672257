// Gantt charts on an injected clock (these cases also run under Asia/Shanghai): the task
// forms, dates and durations, the scales and geometry, and spans too long to walk day by day.
#include "mermaid_fixtures.h"

#include "mermaid/layout/chart_layouts.h"
#include "mermaid/painter/gantt_painter.h"
#include "mermaid/parser/gantt_parser.h"

#include <QDateTime>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

using namespace zorv::richtext::mermaid;

namespace {

// Gives microseconds since the epoch for a wall-clock time in the zone in force: QDateTime built
// without a time spec is local, and its milliseconds are multiplied by 1000 to match the chart's
// instants. Expected values made this way follow the zone the suite runs in.
qint64 ganttLocal(int y, int m, int d, int h = 0, int min = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min)).toMSecsSinceEpoch() * 1000;
}

// Pins the parser's clock to 2024-03-10 09:30 local time, so that default starts and the today
// marker do not depend on the day of the run.
class GanttTest : public ::testing::Test {
protected:
    void SetUp() override {
        now = ganttLocal(2024, 3, 10, 9, 30);
        // The lambda captures the fixture and reads its now on each call, so it must not outlive
        // the fixture; TearDown puts an empty clock in its place.
        GanttParser::setClock([this] { return now; });
    }
    void TearDown() override { GanttParser::setClock({}); }
    // Parses the body under a gantt header through the general entry point. A refused parse comes
    // back as null, which the refusal cases rely on.
    std::shared_ptr<const GanttChartData> chart(const QString &body) {
        std::optional<MermaidParseResult> r = MermaidParser::parseWithData(QStringLiteral("gantt\n") + body);
        return r ? r->ganttChartData : nullptr;
    }
    // Goes through the whole build rather than the parser alone. The cast gives null when the
    // painter is absent or of another kind, and the shared pointer keeps the painter alive after d
    // is gone.
    std::shared_ptr<const GanttPainter> painter(const QString &body, QSizeF available = QSizeF(960, 540)) {
        const MermaidRenderedDiagram d = buildMermaidDiagram(QStringLiteral("gantt\n") + body, MermaidStyle::light(), available);
        return std::dynamic_pointer_cast<const GanttPainter>(d.painter);
    }
    // n one-day tasks on consecutive days from 2024-01-01.
    static QString days(int n) { return QStringLiteral("A : a1, 2024-01-01, %1d").arg(n); }
    qint64 now = 0;
};

const qint64 kDay = kGanttDayMicros;

} // namespace

TEST_F(GanttTest, TaskFormsDatesAndDurations) {
    auto c = chart(QStringLiteral("Design : done, des1, 2024-01-06, 2024-01-08"));
    ASSERT_TRUE(c);
    // This reference points into the chart held by c, so it must not be used once c is assigned
    // again below.
    const GanttTask &design = c->tasks[0];
    EXPECT_EQ(design.id, QStringLiteral("des1"));
    EXPECT_EQ(design.start, ganttLocal(2024, 1, 6));
    EXPECT_EQ(design.end, ganttLocal(2024, 1, 8));
    EXPECT_EQ(design.status, GanttTaskStatus::done);
    // Both end dates count: 6, 7 and 8 January make three days although start and end are only two
    // days apart.
    EXPECT_EQ(c->totalDays(), 3);

    c = chart(QStringLiteral("Plan : 3d\nBuild : 2d\nTask : 0d\nNext : 1d"));
    ASSERT_TRUE(c);
    // The default start keeps the clock's 09:30 and is not moved to midnight. A duration of n days
    // ends n - 1 days after its start and the next task begins a day after that end: Plan runs
    // from now to now + 2 days, Build from now + 3 to now + 4, and the 0d task starts at now + 5.
    EXPECT_EQ(c->tasks[0].start, now);
    EXPECT_EQ(c->tasks[0].end, now + 2 * kDay);
    EXPECT_EQ(c->tasks[1].start, now + 3 * kDay);
    EXPECT_EQ(c->tasks[2].end, c->tasks[2].start - kDay); // 0d ends a day before it starts
    EXPECT_EQ(c->tasks[3].start, c->tasks[2].start);      // ... so the next starts the same day

    struct Case {
        const char *line;
        const char *id;
        qint64 start; // 0: the default start (now)
        qint64 end;   // relative to the start when below 1e12
        GanttTaskStatus status;
    };
    // Durations turn into inclusive offsets: 2w is 14 days, so 13, and 1M is 30 days, so 29, while
    // 2h stays within its first day. Only the first status word counts towards the status in the
    // first row, which leaves active to be the id. An impossible date such as 2024-13-40 falls
    // back to the default start.
    const Case cases[] = {
        {"Review : crit, active, 2024-02-01, 2d", "active", ganttLocal(2024, 2, 1), kDay, GanttTaskStatus::critical},
        {"Deploy : milestone, m1, 2024-03-01, 1d", "m1", ganttLocal(2024, 3, 1), 0, GanttTaskStatus::milestone},
        {"Task : t1, 2w", "t1", 0, 13 * kDay, GanttTaskStatus::normal},
        {"Task : 1M", "task", 0, 29 * kDay, GanttTaskStatus::normal},
        {"Task : 2h", "task", 0, 0, GanttTaskStatus::normal},
        {"Task : 05-03-2024, 1d", "task", ganttLocal(2024, 5, 3), 0, GanttTaskStatus::normal},
        {"Task : 05/03/2024, 1d", "task", ganttLocal(2024, 3, 5), 0, GanttTaskStatus::normal},
        {"Task : x, 2024-13-40, 1d", "x", 0, 0, GanttTaskStatus::normal},
        {"Design & Build 2 : 1d", "design_build_2", 0, 0, GanttTaskStatus::normal},
        {"设计评审 : 1d", "", 0, 0, GanttTaskStatus::normal},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.line);
        // Each row is parsed under the same dateFormat line, yet the separator settles the
        // reading: 05-03-2024 is expected as 3 May and 05/03/2024 as 5 March.
        c = chart(QStringLiteral("dateFormat DD-MM-YYYY\n") + QString::fromUtf8(k.line));
        ASSERT_TRUE(c);
        const GanttTask &t = c->tasks[0];
        // Without an id in the line, one is made from the name: lower case, with the gap around
        // the ampersand reduced to a single underscore. The Chinese name leaves nothing to build
        // from, so its id is empty.
        EXPECT_EQ(t.id, QString::fromUtf8(k.id));
        EXPECT_EQ(t.start, k.start ? k.start : now);
        // The table's end is added to the parsed start, so a one-day task is written as 0.
        EXPECT_EQ(t.end, t.start + k.end);
        EXPECT_EQ(t.status, k.status);
    }
    // The end date alone: the task runs from the default start to it.
    c = chart(QStringLiteral("Task : 2024-01-05"));
    EXPECT_EQ(c->tasks[0].end, ganttLocal(2024, 1, 5));
    // With the clock at 10 March this end lies before the start, and neither is moved to fit the
    // other.
    EXPECT_EQ(c->tasks[0].start, now);
}

TEST_F(GanttTest, DependenciesSectionsDirectivesAndRefusals) {
    auto c = chart(QStringLiteral("section 第一\nbuild : b, 2024-01-01, 2d\nTest : after b, 5d\nLate : after later, 1d\n"
                                  "section Two\nlater : later, 2024-05-01, 1d\nSections review : 1d"));
    ASSERT_TRUE(c);
    // Task b takes 1 and 2 January, so its follower starts on the 3rd, the day after its inclusive
    // end.
    EXPECT_EQ(c->tasks[1].start, ganttLocal(2024, 1, 3));
    // The task named later is not known yet when this line is read, so its May date has no effect:
    // Test covers 3 to 7 January and Late starts on the 8th.
    EXPECT_EQ(c->tasks[2].start, c->tasks[1].end + kDay); // a forward reference: the default start
    EXPECT_EQ(c->tasks[0].section, QStringLiteral("第一"));
    EXPECT_EQ(c->tasks[3].section, QStringLiteral("Two"));
    // A name that merely begins with the letters of a directive is still a task.
    EXPECT_EQ(c->tasks[4].name, QStringLiteral("Sections review"));
    // An id given twice: `after` follows its first task.
    c = chart(QStringLiteral("One : d, 2024-01-01, 2d\nTwo : d, 2024-03-01, 2d\nNext : after d, 1d"));
    ASSERT_TRUE(c);
    // The first d ends on 2 January, which gives the 3rd; following the second d would have given
    // 3 March.
    EXPECT_EQ(c->tasks[2].start, ganttLocal(2024, 1, 3));

    // A chart without a single task is refused, as is one whose lines carry neither a date nor a
    // duration.
    EXPECT_FALSE(chart(QStringLiteral("title Only a title")));
    EXPECT_FALSE(chart(QStringLiteral("Task : done\nTask")));
    for (const char *off : {"todayMarker off", "TODAYMARKER OFF"})
        EXPECT_FALSE(chart(QString::fromUtf8(off) + QStringLiteral("\nA : 1d"))->todayMarker);
    // Styling after the directive leaves the marker on; the word off, in either case, turns it
    // off.
    EXPECT_TRUE(chart(QStringLiteral("todayMarker stroke-width:5px\nA : 1d"))->todayMarker);
    c = chart(QStringLiteral("Title page : 2d\nA : 1d"));
    // The title directive ignores case and is recognised before the colon is looked at, so this
    // line sets the title and leaves A as the one task.
    EXPECT_EQ(c->title, QStringLiteral("page : 2d"));
    EXPECT_EQ(c->tasks.size(), 1u);
    // Front matter: its "title: Plan" line is a task named title.
    std::optional<MermaidParseResult> front = MermaidParser::parseWithData(QStringLiteral("---\ntitle: Plan\n---\ngantt\nA : 1d"));
    ASSERT_TRUE(front && front->ganttChartData);
    EXPECT_EQ(front->ganttChartData->tasks[0].name, QStringLiteral("title"));
    // Durations past the range of instants fail the whole chart instead of overflowing.
    EXPECT_FALSE(chart(QStringLiteral("Task : 9999999999d")));
    // This count does not fit in 64 bits at all. The counts in the lines before and after it do
    // fit, but their length in microseconds does not: 9999999999 days come to about 8.6e20,
    // against a limit near 9.2e18.
    EXPECT_FALSE(chart(QStringLiteral("Task : 99999999999999999999d")));
    EXPECT_FALSE(chart(QStringLiteral("Task : 9999999999999999y")));
}

TEST_F(GanttTest, ScalesAndGeometry) {
    struct Case {
        int days;
        QSizeF canvas; // empty: the layout's size in the 960 frame
        GanttPainter::Scale scale;
    };
    // The width of a day picks the scale: 45 days share 820 units at about 18 each and get weeks,
    // while (860 - 140) / 200 = 3.6 gives months. At 25 units a day the 100-day chart would have
    // room for days, but its length rules them out.
    const Case cases[] = {
        {30, {}, GanttPainter::Scale::day},
        {45, {}, GanttPainter::Scale::week},
        {200, {}, GanttPainter::Scale::week},
        {100, QSizeF(2640, 400), GanttPainter::Scale::week}, // dw 25, but more than 60 days
        {200, QSizeF(860, 400), GanttPainter::Scale::month}, // dw 3.6
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.days);
        // The helper writes one task lasting that many days, since the scale depends on the length
        // of the span and not on the number of rows.
        auto p = painter(days(k.days));
        ASSERT_TRUE(p);
        // A default QSizeF has negative sides and so counts as empty, which selects the layout's
        // own size.
        const QSizeF size = k.canvas.isEmpty() ? p->layoutSize() : k.canvas;
        EXPECT_EQ(p->geometry(size).scale, k.scale);
    }
    auto thirty = painter(days(30));
    EXPECT_EQ(thirty->layoutSize().width(), 960);
    const GanttPainter::Geometry g = thirty->geometry(thirty->layoutSize());
    EXPECT_DOUBLE_EQ(g.labelWidth, 100);
    // The frame of 960 less the label column of 100 and a margin of 20 on either side leaves 820,
    // and 820 / 30 gives the day width below.
    EXPECT_DOUBLE_EQ(g.chartWidth, 820);
    EXPECT_NEAR(g.dayWidth, 27.33, 0.01);
    const MermaidDrawList marks = thirty->scaleMarks(thirty->layoutSize(), 0, 960, 1);
    EXPECT_EQ(marks.tagged(QStringLiteral("dayNumber")).size(), 30u);
    // A day is not laid out narrower than 15, so a long chart grows past the frame instead of
    // shrinking: 100 + 3000 + 40 = 3140.
    EXPECT_EQ(painter(days(200))->layoutSize().width(), 100 + 15 * 200 + 40);

    // Bars at least 4 wide; the milestone centred on its day's left edge; bands white, grey, white.
    auto mixed = painter(QStringLiteral("Above : z, 2024-01-01, 1d\nsection A\nOne : a, 2024-01-02, 0d\nsection B\n"
                                        "Mile : milestone, m, 2024-01-05, 1d\nsection A\nA very long task name that cannot fit the column at all, not even in a wide label column of a third : 2024-01-03, 2d"));
    ASSERT_TRUE(mixed);
    const MermaidDrawList &list = mixed->drawList();
    const auto bands = list.tagged(QStringLiteral("band"));
    ASSERT_EQ(bands.size(), 4u);
    EXPECT_EQ(*bands[0]->fill, 0xFFF5F5F5u);
    EXPECT_EQ(*bands[1]->fill, 0xFFFFFFFFu);
    EXPECT_EQ(*bands[2]->fill, 0xFFF5F5F5u);
    EXPECT_EQ(*bands[3]->fill, 0xFFFFFFFFu);
    const auto bars = list.tagged(QStringLiteral("bar"));
    // Four tasks but three bars, because the milestone is drawn as a diamond.
    ASSERT_EQ(bars.size(), 3u);
    // The 0d task ends a day before it starts, so its inclusive length is nothing and the least
    // width applies.
    EXPECT_DOUBLE_EQ(bars[1]->rect.width(), 4);
    const GanttPainter::Geometry mg = mixed->geometry(mixed->layoutSize());
    const auto diamond = list.tagged(QStringLiteral("milestone"));
    ASSERT_EQ(diamond.size(), 1u);
    // 5 January is four days after the chart's first day, hence four day widths past the margin
    // and the label column.
    EXPECT_DOUBLE_EQ(diamond[0]->path.boundingRect().center().x(), 20 + mg.labelWidth + 4 * mg.dayWidth);
    // Names come in task order, so index 3 is the long one, cut to fit the label column.
    EXPECT_TRUE(list.tagged(QStringLiteral("name"))[3]->text.endsWith(QStringLiteral("...")));
}

TEST_F(GanttTest, TheTodayMarkerShowsOnlyInsideTheSpanAndWhenOn) {
    auto markerDrawn = [&](const QString &body) {
        auto p = painter(body);
        QImage image(p->layoutSize().toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter canvas(&image);
        p->paint(canvas, p->layoutSize());
        canvas.end();
        const GanttPainter::Geometry g = p->geometry(p->layoutSize());
        const auto &c = p->chart();
        // The integer division drops the time of day: from 1 March at midnight to 10 March at
        // 09:30 is 9 whole days, so the line is looked for at the left edge of today. The geometry
        // must be taken at the size that was painted, or x would miss it.
        const double x = 20 + g.labelWidth + double((now - *c.minDate()) / kDay) * g.dayWidth;
        return image.pixelColor(int(x), int(g.gridTop + 20)).rgb() == QColor(0xFFE91E63).rgb();
    };
    EXPECT_TRUE(markerDrawn(QStringLiteral("A : 2024-03-01, 2024-03-20")));
    EXPECT_FALSE(markerDrawn(QStringLiteral("todayMarker off\nA : 2024-03-01, 2024-03-20")));
    EXPECT_FALSE(markerDrawn(QStringLiteral("A : 2024-01-01, 2024-02-01")));
}

TEST_F(GanttTest, SpansOfMillionsOfDaysStayCheap) {
    auto p = painter(QStringLiteral("A : 2024-01-01, 9999-12-31\nB : 1d"));
    ASSERT_TRUE(p);
    const QSizeF size = p->layoutSize();
    // The span is about 2.9 million days, which at 15 units each is some 4.37e7.
    EXPECT_GT(size.width(), 4.0e7);
    // Only the marks in view, a device pixel apart: a viewport of 1,000 pixels at scale 1.
    const MermaidDrawList marks = p->scaleMarks(size, 5.0e6, 5.0e6 + 1000, 1);
    EXPECT_LT(marks.ops().size(), 100u);
    // The whole chart fitted into a 960 preview: months far under a pixel apart draw nothing.
    const MermaidDrawList fitted = p->scaleMarks(size, 0, size.width(), size.width() / 960);
    EXPECT_LT(fitted.ops().size(), 100u);
    const MermaidImage image = renderMermaidImage(QStringLiteral("gantt\nA : 2024-01-01, 9999-12-31"), QStringLiteral("light"));
    ASSERT_TRUE(image.ok()) << image.error.toStdString();
    // The sides are multiplied as doubles so that the product cannot overflow an int.
    EXPECT_LE(double(image.image.width()) * image.image.height(), 64.0 * 1024 * 1024);
}

TEST_F(GanttTest, RowRulesFarUnderAPixelStayWithinALevelOfTheirStrokes) {
    // A hundred tasks over three years fitted far below 1:1: the 0.5 wide rules between the
    // bands are under an eighth of a device pixel and are filled in one call each; against
    // the same chart with every rule stroked, no pixel is more than a level apart, in both
    // themes (the last rule borders the background and stays a stroke).
    QStringList lines{QStringLiteral("dateFormat YYYY-MM-DD")};
    for (int i = 0; i < 100; ++i) {
        if (i % 20 == 0)
            lines << QStringLiteral("section 阶段 %1").arg(i / 20);
        // The first arg fills both places marked %1, so name and id share the number. Starts are
        // spread by integer division, from day 0 to day 1084, and durations run from 3 to 22 days.
        lines << QStringLiteral("任务 %1 : t%1, %2, %3d").arg(i).arg(QDate(2024, 1, 1).addDays(i * 1095 / 100).toString(Qt::ISODate)).arg(3 + i % 20);
    }
    for (const MermaidStylePtr &style : {MermaidStyle::light(), MermaidStyle::dark()}) {
        const MermaidRenderedDiagram d = buildMermaidDiagram(QStringLiteral("gantt\n") + lines.join(u'\n'), style, QSizeF(960, 540));
        // This raw pointer is borrowed from d, which has to stay in scope for as long as p and the
        // lists taken from it are used.
        const auto *p = dynamic_cast<const GanttPainter *>(d.painter.get());
        ASSERT_TRUE(p);
        const QSizeF size = p->layoutSize();
        const MermaidDrawList &ruled = p->drawList(size);
        MermaidDrawList stroked;
        int rules = 0;
        // Each operation is copied by value, so clearing the flag changes the second list and
        // leaves the painter's own list as it was.
        for (MermaidDrawOp op : ruled.ops()) {
            rules += op.lightRule ? 1 : 0;
            op.lightRule = false;
            stroked.add(std::move(op));
        }
        EXPECT_EQ(rules, 99);
        // The scales stay below 0.25, where a 0.5 wide rule reaches an eighth of a device pixel;
        // 0.24 gives 0.12, just under it.
        for (const double scale : {0.01, 0.045, 0.1, 0.2, 0.24}) {
            QImage a(int(size.width() * scale) + 2, int(size.height() * scale) + 2, QImage::Format_ARGB32_Premultiplied);
            a.fill(QColor::fromRgba(style->backgroundColor));
            QImage b = a;
            for (const auto &[image, list] : {std::pair<QImage *, const MermaidDrawList *>{&a, &ruled}, {&b, &stroked}}) {
                QPainter painter(image);
                painter.scale(scale, scale);
                list->paint(painter);
            }
            int most = 0;
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x) {
                    const QRgb u = a.pixel(x, y), v = b.pixel(x, y);
                    most = std::max({most, std::abs(qRed(u) - qRed(v)), std::abs(qGreen(u) - qGreen(v)),
                                     std::abs(qBlue(u) - qBlue(v)), std::abs(qAlpha(u) - qAlpha(v))});
                }
            EXPECT_LE(most, 1) << "at scale " << scale;
        }
    }
}

TEST_F(GanttTest, DrawnThroughTheHeadlessRoad) {
    const QString code = QStringLiteral(
        "gantt\ntitle 发布计划\nsection 设计\n需求评审 : done, r1, 2024-03-01, 3d\n界面设计 : active, ui, after r1, 5d\n"
        "section 开发\n后端接口 : crit, api, 2024-03-05, 8d\n前端页面 : fe, after ui, 6d\n上线 : milestone, m1, 2024-03-20, 1d");
    for (const char *theme : {"default", "light"}) {
        // Rendering must succeed and the picture must save; its look is not compared with
        // anything, the file being there for a person to open.
        const MermaidImage out = renderMermaidImage(code, QString::fromLatin1(theme), 2.0);
        ASSERT_TRUE(out.ok()) << out.error.toStdString();
        zorv::richtext::mermaid::test::saveCapture(out.image, QStringLiteral("zorv_richtext_mermaid_gantt_%1.png").arg(QLatin1String(theme)));
    }
}

TEST_F(GanttTest, DatesFollowTheTimeZoneInForceWhenTheyAreRead) {
    // Local midnights and dates through the system's zone, read again when TZ changes.
    const QByteArray saved = qgetenv("TZ");
    // Kept apart from the value because qgetenv answers an empty array both for an unset variable
    // and for one set to nothing.
    const bool had = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "UTC");
    const std::optional<qint64> utc = GanttParser::parseDate(QStringLiteral("2024-05-03"));
    qputenv("TZ", "Asia/Shanghai");
    const std::optional<qint64> shanghai = GanttParser::parseDate(QStringLiteral("2024-05-03"));
    ASSERT_TRUE(utc && shanghai);
    EXPECT_EQ(*utc, QDateTime(QDate(2024, 5, 3), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch() * 1000);
    // Midnight comes eight hours earlier in Shanghai, so its instant is the smaller one. The
    // qint64 factor matters: 28,800 seconds in microseconds is 2.88e10, too large for an int.
    EXPECT_EQ(*utc - *shanghai, 8 * 3600 * qint64(1'000'000));
    // 23:30 UTC on 2 May is 3 May in Shanghai.
    const qint64 lateEvening = *utc - 30 * 60 * qint64(1'000'000);
    EXPECT_EQ(GanttParser::localDate(lateEvening), QDate(2024, 5, 3));
    qputenv("TZ", "UTC");
    EXPECT_EQ(GanttParser::localDate(lateEvening), QDate(2024, 5, 2));
    EXPECT_EQ(GanttParser::localStartOfDay(QDate(2024, 5, 3)), *utc);
    if (had)
        qputenv("TZ", saved);
    else
        qunsetenv("TZ");
}
