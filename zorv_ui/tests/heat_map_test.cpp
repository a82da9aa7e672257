// The heat-map calendar: its grid, month row, colours, keys and taps. These cases also run
// under Asia/Shanghai and Europe/Berlin (daylight saving), see CMakeLists.txt.
#include "testsupport/test_support.h"
#include "zorv_ui/heat_map.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::ui;
using namespace std::chrono_literals;

namespace {
// Noon is well away from the day's edges, so a "now" built here makes the page drop the time
// itself to arrive at a midnight start date.
QDateTime localNoon(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(12, 0)); }
// The form that dataset keys take: the first moment of a calendar day in the machine's own time
// zone.
QDateTime localMidnight(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(0, 0)); }

// Equal to the first entry of the colour list below. A day whose count is the largest in its
// dataset is painted in exactly this colour at full alpha, so tests can compare against it
// directly.
const QColor kGreen(0xFF4CAF50);

// The shared starting point for the tests: three colours keyed 1, 3 and 5, and an opaque light
// grey for days without an entry. Tests that need a selection, a click handler or other colours
// change the returned copy.
HeatMapSettings greenSettings(HeatMapDatasets datasets = {}) {
    HeatMapSettings s;
    s.datasets = std::move(datasets);
    s.colorsets = {{1, kGreen}, {3, QColor(0xFFFF9800)}, {5, QColor(0xFFFFEB3B)}};
    s.defaultColor = QColor(0xFFE0E0E0);
    return s;
}

// Paints the widget off screen for pixel checks. The image is filled first because a new QImage
// holds undefined pixels, and whatever the widget leaves unpainted or transparent would otherwise
// give random colours.
QImage render(QWidget &widget) {
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    widget.render(&image);
    return image;
}
} // namespace

// Passes a fixed "now" to the page, so the result does not depend on the clock. The grid runs from
// the Sunday on or before the date one year back up to today, which means the first column can
// hold days earlier than startDate().
TEST(HeatMapPage, ColumnsStartOnTheSundayOnOrBeforeTheStartAndEndToday) {
    struct Case {
        const char *what;
        QDateTime now;
        QDate start, firstSunday;
        int lastColumnSquares;
    };
    // Worked example: 29 February 2024 is a Thursday. One year back there is no such day, so the
    // start is Wednesday 1 March 2023, the first column opens on Sunday 26 February, and the last
    // column holds five squares, Sunday to Thursday. The two cases around New Year put "now" one
    // second from midnight, where a slip in rounding the time would move the date.
    const std::vector<Case> cases = {
        {"today a Sunday", localNoon(2024, 6, 16), QDate(2023, 6, 16), QDate(2023, 6, 11), 1},
        {"today a Saturday", localNoon(2024, 6, 15), QDate(2023, 6, 15), QDate(2023, 6, 11), 7},
        {"the start a Sunday", localNoon(2024, 6, 11), QDate(2023, 6, 11), QDate(2023, 6, 11), 3},
        {"29 February", localNoon(2024, 2, 29), QDate(2023, 3, 1), QDate(2023, 2, 26), 5},
        {"late at night", QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)), QDate(2023, 12, 31), QDate(2023, 12, 31), 3},
        {"early in the day", QDateTime(QDate(2025, 1, 1), QTime(0, 0, 1)), QDate(2024, 1, 1), QDate(2023, 12, 31), 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HeatMapPage page(greenSettings(), c.now);
        EXPECT_EQ(page.startDate(), QDateTime(c.start, QTime(0, 0)));
        // Counted between calendar dates, so the time of day in "now" has no part in it: 16 June
        // 2023 to 16 June 2024 gives 366, because 29 February lies between.
        EXPECT_EQ(page.days(), c.start.daysTo(c.now.date()));
        const auto &columns = page.columns();
        // Stops here on an empty list, since first() and last() below need at least one column.
        ASSERT_FALSE(columns.isEmpty());
        EXPECT_EQ(columns.first().firstDay, c.firstSunday);
        EXPECT_EQ(columns.last().squares.size(), c.lastColumnSquares);
        // Squares and empty places together make seven in the last column. With today a Tuesday
        // there are three squares and four places.
        EXPECT_EQ(columns.last().emptyPlaces.size(), 7 - c.lastColumnSquares);
        EXPECT_EQ(columns.last().squares.last().date, c.now.date());
        EXPECT_EQ(page.monthList().size(), columns.size());
        // Every day from the first Sunday to today once, in order, on the 24 px grid.
        QDate expected = c.firstSunday;
        for (int col = 0; col < columns.size(); ++col) {
            // Qt numbers weekdays from Monday as 1, so 7 is Sunday.
            EXPECT_EQ(columns[col].firstDay.dayOfWeek(), 7);
            // A column carries the month of its Sunday, even when most of its days belong to the
            // next one: the week of Sunday 30 June 2024 counts as June.
            EXPECT_EQ(page.monthList()[col], columns[col].firstDay.month());
            // The last column is left out because it stops at today and may be shorter.
            if (col + 1 < columns.size()) {
                EXPECT_EQ(columns[col].squares.size(), 7);
            }
            for (int row = 0; row < columns[col].squares.size(); ++row) {
                const HeatMapContainer &square = columns[col].squares[row];
                EXPECT_EQ(square.date, expected);
                // Each 20 px box sits 2 px inside its 24 px cell, leaving 4 px between neighbours.
                // Column 1, row 2 therefore starts 26 px right of and 50 px below the grid origin.
                EXPECT_EQ(square.rect, QRect(page.gridOrigin().x() + 24 * col + 2, page.gridOrigin().y() + 24 * row + 2,
                                             20, 20));
                expected = expected.addDays(1);
            }
        }
        // The expected date has moved one day past the last square, so this fails if the grid
        // stops before today or runs beyond it.
        EXPECT_EQ(expected, c.now.date().addDays(1));
        // One 24 px row for the month names and seven for the weekdays, 192 px in all.
        EXPECT_EQ(page.height(), 24 + 7 * 24);
    }
}

// In Berlin 31 March 2024 lasts 23 hours and 27 October 25. Positions worked out from elapsed
// hours could slip by a row around those days, so the squares have to follow from calendar dates.
TEST(HeatMapPage, ADaylightSavingChangeMovesNoSquare) {
    // Both changes of 2024 in Berlin (31 March and 27 October) lie in this year.
    HeatMapDatasets data;
    for (const QDate &d : {QDate(2024, 3, 30), QDate(2024, 3, 31), QDate(2024, 4, 1), QDate(2024, 10, 27),
                           QDate(2024, 10, 28)})
        data.insert(QDateTime(d, QTime(0, 0)), 2);
    HeatMapPage page(greenSettings(data), localNoon(2024, 11, 5));
    // Both change days are Sundays, so each belongs in row 0. The Saturday before is row 6 of the
    // column to the left, and the Monday after is directly below.
    for (const QDate &d : {QDate(2024, 3, 31), QDate(2024, 10, 27)}) {
        const HeatMapContainer *sunday = page.square(d);
        ASSERT_TRUE(sunday);
        EXPECT_EQ((sunday->rect.top() - page.gridOrigin().y() - 2) / 24, 0) << d.toString().toStdString();
        const HeatMapContainer *saturday = page.square(d.addDays(-1));
        ASSERT_TRUE(saturday);
        EXPECT_EQ(saturday->rect.top(), sunday->rect.top() + 6 * 24);
        EXPECT_EQ(saturday->rect.left(), sunday->rect.left() - 24);
        const HeatMapContainer *monday = page.square(d.addDays(1));
        EXPECT_EQ(monday->rect.topLeft(), sunday->rect.topLeft() + QPoint(0, 24));
    }
    // The counts of those days are found under their local midnight.
    for (auto it = data.cbegin(); it != data.cend(); ++it)
        EXPECT_EQ(page.square(it.key().date())->color.alpha(), 255) << it.key().toString().toStdString();
}

// Both helpers work on the calendar date and return local midnight, whatever time they are given.
// One year before 29 February is 1 March, not the 28 February that QDate::addYears(-1) would give.
TEST(DateUtil, OneYearBeforeAndChangeDayUseCalendarDatesAtMidnight) {
    struct Case {
        QDateTime from;
        QDateTime yearBefore;
    };
    const std::vector<Case> years = {
        {localNoon(2024, 2, 29), localMidnight(2023, 3, 1)},
        {localNoon(2024, 3, 31), localMidnight(2023, 3, 31)},
        {QDateTime(QDate(2025, 1, 15), QTime(10, 30)), localMidnight(2024, 1, 15)},
        {localNoon(2024, 10, 27), localMidnight(2023, 10, 27)},
    };
    for (const Case &c : years)
        EXPECT_EQ(DateUtil::oneYearBefore(c.from), c.yearBefore) << c.from.toString().toStdString();
    // The steps across a clock change show why days cannot be added as 24 hours. In Berlin, 30
    // March to 1 April 2024 is only 47 hours, so adding 48 would end at 01:00; 26 to 28 October is
    // 49 hours, so adding 48 would end at 23:00 the evening before.
    struct Step {
        QDateTime from;
        int days;
        QDateTime to;
    };
    const std::vector<Step> steps = {
        {localMidnight(2024, 1, 31), 1, localMidnight(2024, 2, 1)},
        {localMidnight(2024, 3, 30), 1, localMidnight(2024, 3, 31)},
        {localMidnight(2024, 3, 30), 2, localMidnight(2024, 4, 1)},
        {localMidnight(2024, 10, 26), 2, localMidnight(2024, 10, 28)},
        {localNoon(2024, 10, 28), -7, localMidnight(2024, 10, 21)},
        {localMidnight(2023, 12, 31), 366, localMidnight(2024, 12, 31)},
    };
    for (const Step &s : steps) {
        const QDateTime to = DateUtil::changeDay(s.from, s.days);
        EXPECT_EQ(to, s.to) << s.from.toString().toStdString() << " + " << s.days;
        EXPECT_EQ(to.time(), QTime(0, 0));
    }
}

// The input is one month number per column, and a run of equal numbers makes one label. A box
// covers the first two columns of its run and each further column gets an empty place. A first run
// of one column has no room for a box and becomes plain text.
TEST(HeatMapMonthText, BoxesSpanTwoColumnsAndAFirstLoneMonthIsPlainText) {
    const QFontMetricsF metrics(HeatMapPage::labelFont());
    using Kind = HeatMapMonthText::Kind;
    struct Expected {
        Kind kind;
        const char *text;
        double x;
    };
    struct Case {
        const char *what;
        QList<int> months;
        std::vector<Expected> entries;
    };
    // The plain text takes its own width, not a 24 px column, so what follows starts at that
    // width. Measuring it here keeps the expected positions right for whichever font is installed.
    const double feb = metrics.horizontalAdvance(QStringLiteral("Feb"));
    // In the first case March fills columns 0 to 3: its box is at 2, and the empty places are at 2
    // * 24 + 2 = 50 and 3 * 24 + 2 = 74. April starts in column 4, at 98. December to January
    // shows that a new label needs only a different number, not a larger one.
    const std::vector<Case> cases = {
        {"whole months", {3, 3, 3, 3, 4, 4, 4, 4, 4},
         {{Kind::box, "Mar", 2}, {Kind::emptyPlace, "", 50}, {Kind::emptyPlace, "", 74}, {Kind::box, "Apr", 98},
          {Kind::emptyPlace, "", 146}, {Kind::emptyPlace, "", 170}, {Kind::emptyPlace, "", 194}}},
        {"the first column alone in its month", {2, 3, 3, 3, 3},
         {{Kind::plainText, "Feb", 0}, {Kind::box, "Mar", feb + 2}, {Kind::emptyPlace, "", feb + 50},
          {Kind::emptyPlace, "", feb + 74}}},
        {"one column", {5}, {{Kind::plainText, "May", 0}}},
        {"December to January", {12, 12, 1, 1}, {{Kind::box, "Dec", 2}, {Kind::box, "Jan", 50}}},
        {"no columns", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto entries = HeatMapMonthText::build(c.months, metrics, 0);
        // The sizes must match before the loop, which indexes both lists with the same number.
        ASSERT_EQ(entries.size(), c.entries.size());
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            EXPECT_EQ(entries[i].kind, c.entries[i].kind) << i;
            EXPECT_EQ(entries[i].text, QString::fromLatin1(c.entries[i].text)) << i;
            EXPECT_DOUBLE_EQ(entries[i].rect.left(), c.entries[i].x) << i;
            if (entries[i].kind == Kind::box) {
                // Two columns of 24 px less the 2 px margin at either side.
                EXPECT_EQ(entries[i].rect.width(), 44);
            }
            if (entries[i].kind == Kind::emptyPlace) {
                EXPECT_EQ(entries[i].rect.width(), 20);
            }
        }
    }
    EXPECT_EQ(HeatMapWeekText::labels(), (QStringList{QString(), "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}));
}

// The alpha is the count divided by the largest count, scaled to 255 and rounded. The colour
// itself is the first in the list, whatever its key. No entry at all gives the default colour,
// which differs from an entry of 0.
TEST(HeatMapPage, DaysAreTintedByTheirShareOfTheLargestCount) {
    const QColor red(0xFFF44336);
    struct Case {
        const char *what;
        HeatMapDatasets data;
        HeatMapColorsets colorsets;
        QColor expected;
    };
    const QDateTime day = localMidnight(2024, 5, 8);
    const QDateTime other = localMidnight(2024, 5, 9);
    auto alpha = [](QColor c, int a) {
        c.setAlpha(a);
        return c;
    };
    const HeatMapColorsets greens = greenSettings().colorsets;
    // Traced: 2 of 4 gives 127.5, so 128, and an empty value counted as 1 of 4 gives 63.75, so 64.
    // An empty value does not raise the largest count, so a dataset holding nothing else has a
    // largest of 0; that must end in transparent, not in a division by zero.
    const std::vector<Case> cases = {
        {"no entry", {{other, 4}}, greens, QColor(0xFFE0E0E0)},
        {"the largest", {{day, 5}, {other, 2}}, greens, kGreen},
        {"half", {{day, 2}, {other, 4}}, greens, alpha(kGreen, 128)},
        {"a count of 0 is transparent, not the default colour", {{day, 0}, {other, 4}}, greens, alpha(kGreen, 0)},
        {"an empty value counts as 1", {{day, std::nullopt}, {other, 4}}, greens, alpha(kGreen, 64)},
        {"a negative count is transparent", {{day, -3}, {other, 4}}, greens, alpha(kGreen, 0)},
        {"a largest count of 0 is transparent", {{day, 0}, {other, 0}}, greens, alpha(kGreen, 0)},
        {"only empty values: largest 0, transparent", {{day, std::nullopt}}, greens, alpha(kGreen, 0)},
        {"the first colour in the caller's order", {{day, 4}}, {{5, red}, {1, kGreen}}, red},
        {"no colours: the default colour", {{day, 4}}, {}, QColor(0xFFE0E0E0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HeatMapSettings s = greenSettings(c.data);
        s.colorsets = c.colorsets;
        HeatMapPage page(s, localNoon(2024, 6, 1));
        const HeatMapContainer *square = page.square(day.date());
        ASSERT_TRUE(square);
        EXPECT_EQ(square->color, c.expected) << square->color.name(QColor::HexArgb).toStdString();
    }
    EXPECT_EQ(DatasetsUtil::getMaxValue({}), 0);
    // The search for the largest starts from 0, so negative counts cannot pull it below that.
    EXPECT_EQ(DatasetsUtil::getMaxValue({{day, -3}}), 0);
    EXPECT_EQ(DatasetsUtil::getMaxValue({{day, 2}, {other, 7}, {localMidnight(2024, 1, 1), std::nullopt}}), 7);
}

// Days are looked up by the exact moment of local midnight, so a key that is off by a millisecond
// is simply not seen. Midnight UTC on this date is 08:00 in Shanghai, hence no match there.
TEST(HeatMapPage, OnlyKeysAtLocalMidnightAreFound) {
    const QDate date(2024, 5, 8);
    struct Case {
        const char *what;
        QDateTime key;
        bool found;
    };
    const std::vector<Case> cases = {
        {"local midnight", QDateTime(date, QTime(0, 0)), true},
        {"one second later", QDateTime(date, QTime(0, 0, 1)), false},
        {"one millisecond later", QDateTime(date, QTime(0, 0, 0, 1)), false},
        {"noon", QDateTime(date, QTime(12, 0)), false},
        {"midnight in UTC", QDateTime(date, QTime(0, 0), Qt::UTC), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HeatMapPage page(greenSettings({{c.key, 3}}), localNoon(2024, 6, 1));
        // The single entry is its own largest count, so a key that is found gives the full green
        // and a missed one the default colour.
        EXPECT_EQ(page.square(date)->color == kGreen, c.found);
        if (!c.found) {
            EXPECT_EQ(page.square(date)->color, QColor(0xFFE0E0E0));
        }
    }
}

TEST(HeatMapPage, OnlyTheSelectedDayIsOutlinedInGrey) {
    HeatMapSettings s = greenSettings();
    // With no data every square has the default colour. A strong blue makes the grey border easy
    // to tell apart from it.
    s.defaultColor = QColor(0xFF1E88E5);
    s.selectedDate = QDate(2024, 5, 8);
    HeatMapPage page(s, localNoon(2024, 6, 1));
    int selected = 0;
    for (const HeatMapColumn &week : page.columns())
        for (const HeatMapContainer &square : week.squares)
            selected += square.selected ? 1 : 0;
    EXPECT_EQ(selected, 1);
    ASSERT_TRUE(page.square(QDate(2024, 5, 8))->selected);
    const QImage image = render(page);
    const QRect chosen = page.square(QDate(2024, 5, 8))->rect;
    const QRect plain = page.square(QDate(2024, 5, 9))->rect;
    // The border runs inside the box: its middle column of pixels on the left edge is grey.
    EXPECT_EQ(QColor(image.pixel(chosen.left(), chosen.center().y())), QColor(0xFF9E9E9E));
    EXPECT_EQ(QColor(image.pixel(chosen.center())), s.defaultColor);
    EXPECT_EQ(QColor(image.pixel(plain.left(), plain.center().y())), s.defaultColor);
    // No selection, no outline.
    s.selectedDate = QDate(2020, 1, 1);
    // The date lies years before this page begins, so no square can match it. The layout depends
    // on "now", which is unchanged, so the earlier rectangle still marks the same day.
    HeatMapPage none(s, localNoon(2024, 6, 1));
    EXPECT_EQ(QColor(render(none).pixel(chosen.left(), chosen.center().y())), s.defaultColor);
}

// HeatMap is given no "now" here, so this test works with the real current date. The map is a
// child of the window, which deletes it.
TEST(HeatMap, StartsAtTheFarEndAndATapReportsTheDay) {
    QWidget window;
    QList<QDate> clicks;
    HeatMapSettings s = greenSettings({{QDateTime(QDate::currentDate(), QTime(0, 0)), 2}});
    s.onClick = [&clicks](QDate d) { clicks.append(d); };
    auto *map = new HeatMap(s, &window);
    map->resize(400, map->height());
    window.resize(400, 300);
    window.show();
    test::pump(20ms);
    QScrollBar *bar = map->horizontalScrollBar();
    // A year of columns is far wider than 400 px. Without a scroll range the checks on the bar's
    // position would pass without proving anything.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    map->resize(600, map->height());
    test::pump(20ms);
    EXPECT_EQ(bar->value(), bar->maximum()); // still at the end
    // New counts build the page again: the view stays at the end, and a user's scroll stays
    // as far from it.
    map->setSettings(greenSettings({{QDateTime(QDate::currentDate(), QTime(0, 0)), 3}}));
    test::pump(20ms);
    EXPECT_EQ(bar->value(), bar->maximum());
    // The distance from the end is what has to survive a rebuild, here 50 px.
    bar->setValue(bar->maximum() - 50);
    // Also brings back the click handler, which the settings used just before did not have; the
    // taps below depend on it.
    map->setSettings(s);
    test::pump(20ms);
    EXPECT_EQ(bar->value(), bar->maximum() - 50);
    // Returns to the end so that today's square is in view for the taps.
    bar->setValue(bar->maximum());
    test::pump(20ms);

    // Fetched only after the last setSettings, because that call builds the page anew and the
    // square pointer below belongs to the page.
    HeatMapPage *page = map->page();
    const HeatMapContainer *today = page->square(QDate::currentDate());
    ASSERT_TRUE(today);
    EXPECT_EQ(today->color, kGreen);
    const QPoint inView = page->mapTo(map->viewport(), today->rect.center());
    ASSERT_TRUE(map->viewport()->rect().contains(inView));
    // A move with no button held, sent straight to the page, so the cursor can be checked without
    // moving the real pointer.
    QMouseEvent hover(QEvent::MouseMove, QPointF(today->rect.center()), page->mapToGlobal(QPointF(today->rect.center())),
                      Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(page, &hover);
    EXPECT_EQ(page->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(page, Qt::LeftButton, {}, today->rect.center());
    // QRect::right() is the last pixel inside the box, so two further is the last pixel of the 24
    // px cell: within the grid but on no square.
    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(today->rect.right() + 2, today->rect.top())); // the margin
    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(5, 100));                                   // a weekday name
    // Exactly one entry: the tap on today reported its date, and the other two taps reported
    // nothing.
    EXPECT_EQ(clicks, QList<QDate>{QDate::currentDate()});
}

TEST(HeatMap, AMonthNameCutByTheLeftEdgeShowsWholeAtThatEdge) {
    // Each month name of the row in turn is cut through its first letter by the view's left
    // edge (as the end of the year can cut "Oct" to "ct"): the name then shows whole from the
    // edge, and nothing is cut.
    QWidget window;
    auto *map = new HeatMap(greenSettings(), &window);
    map->resize(300, map->height());
    window.resize(300, 300);
    window.show();
    test::pump(20ms);
    HeatMapPage *page = map->page();
    QScrollBar *bar = map->horizontalScrollBar();
    const QFontMetricsF metrics(HeatMapPage::labelFont());
    int checked = 0;
    for (const HeatMapMonthText::Entry &entry : page->monthRow()) {
        if (entry.kind == HeatMapMonthText::Kind::emptyPlace)
            continue;
        // Half the first letter's width past the start of the name. For a name at 98 with a 9 px
        // first letter this is 102.5, rounded to 103.
        const int cut = int(std::lround(entry.rect.left() + metrics.horizontalAdvance(entry.text.left(1)) / 2));
        // The bar cannot scroll below 0 or past its maximum. Names near the end of the year would
        // be clamped to another position, so they are skipped.
        if (cut <= 0 || cut > bar->maximum())
            continue;
        SCOPED_TRACE(entry.text.toStdString());
        bar->setValue(cut);
        test::pump(5ms);
        // Confirms that the bar's value is the page x shown at the left edge; the pixel checks
        // below rely on that.
        ASSERT_EQ(page->mapTo(map->viewport(), QPoint(cut, 0)).x(), 0);
        const QImage shot = map->viewport()->grab().toImage();
        // The ink of the month row's left part: the name whole, two pixels in from the edge.
        const QRgb ground = shot.pixel(shot.width() - 1, 1);
        int first = -1, last = -1;
        // Wide enough for the name and its small inset, yet short of the rest of the row, so later
        // names do not count as ink.
        const int end = int(std::ceil(metrics.horizontalAdvance(entry.text))) + 8;
        // Goes column by column and leaves a column at its first clearly inked pixel, so first and
        // last end up as the outer columns of the name. The threshold of 60 grey levels ignores
        // faint smoothing around the letters.
        for (int x = 0; x < end && x < shot.width(); ++x)
            for (int y = 0; y < HeatMapContainer::pitch; ++y)
                if (qAbs(qGray(shot.pixel(x, y)) - qGray(ground)) > 60) {
                    if (first < 0)
                        first = x;
                    last = x;
                    break;
                }
        ASSERT_GE(first, 0) << "no name at the edge";
        // Ink in column 0 would mean that a letter runs into the edge.
        EXPECT_GE(first, 1) << "a name is cut by the edge";
        // A first lone month's name is followed at once by the next one, which then stands
        // at the edge instead.
        if (entry.kind == HeatMapMonthText::Kind::box) {
            // Compared with the width of the drawn letters, not the advance, which includes the
            // space around them. The 3 px allow for smoothing and rounding.
            EXPECT_NEAR(last - first + 1, metrics.tightBoundingRect(entry.text).width(), 3.0);
            ++checked;
        }
    }
    // Names are skipped in several places above, so this makes sure that enough of them were
    // really measured.
    EXPECT_GT(checked, 8);
}
