/*
 * Draws about a year of days up to today as a grid, one column a week with Sunday at the top,
 * where a day's count sets how opaque its square is. HeatMapPage lays out the squares, weekday
 * labels and month names once in its constructor; painting and hit tests then read that layout.
 * HeatMap is the scroll area around it: new settings replace the whole page, and the scroll
 * position is carried over as a distance from the right end.
 */
#include "zorv_ui/heat_map.h"

#include "zorv_ui/app_color.h"
#include "zorv_ui/text_scale.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorv::ui {
namespace {
constexpr int kHeatMapPitch = HeatMapContainer::pitch;
constexpr int kHeatMapRows = 7;

// Every date made here sits at local midnight, the one form of key that heatMapDayIndex accepts.
QDateTime heatMapMidnight(const QDate &date) { return QDateTime(date, QTime(0, 0)); }

// The datasets by local date, for keys that are a local date at midnight; other keys are
// never found.
QHash<QDate, std::optional<int>> heatMapDayIndex(const HeatMapDatasets &datasets) {
    // An entry without a count is kept as an empty optional, so dayColor can tell it from a day
    // with no entry.
    QHash<QDate, std::optional<int>> index;
    for (auto it = datasets.cbegin(); it != datasets.cend(); ++it) {
        const QDateTime &key = it.key();
        if (key.isValid() && key.timeSpec() == Qt::LocalTime && key == heatMapMidnight(key.date()))
            index.insert(key.date(), it.value());
    }
    return index;
}
} // namespace

// Starts at 0, so an empty set, or one with only missing or negative counts, gives 0. dayColor
// relies on this to avoid dividing by 0.
int DatasetsUtil::getMaxValue(const HeatMapDatasets &datasets) {
    int max = 0;
    for (const std::optional<int> &value : datasets)
        if (value && *value > max)
            max = *value;
    return max;
}

// Counts on from the first of the month, since the same day may not exist a year earlier: 29
// February 2024 becomes 1 February 2023 plus 28 days, 1 March 2023.
QDateTime DateUtil::oneYearBefore(const QDateTime &date) {
    const QDate d = date.date();
    return heatMapMidnight(QDate(d.year() - 1, d.month(), 1).addDays(d.day() - 1));
}

// Steps by calendar days rather than by 24 hours, so a clock change cannot shift the date. The
// time of day is dropped.
QDateTime DateUtil::changeDay(const QDateTime &date, int days) { return heatMapMidnight(date.date().addDays(days)); }

// Month row.

QString HeatMapMonthText::monthName(int month) {
    static const char *const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return month >= 1 && month <= 12 ? QString::fromLatin1(names[month - 1]) : QString();
}

// Takes one month number per week column and lays the names out from left to right. A month's
// first column gets its name, its second adds no entry because the name takes that room, and each
// later one adds an empty place: 6, 6, 7, 7, 7 gives box, box, empty place.
QList<HeatMapMonthText::Entry> HeatMapMonthText::build(const QList<int> &months, const QFontMetricsF &metrics,
                                                       double left) {
    QList<Entry> entries;
    const double m = HeatMapContainer::margin;
    const double height = HeatMapContainer::size;
    double x = left;
    bool wroteLabel = false;
    for (int i = 0; i < months.size(); ++i) {
        if (i > 0 && months[i] == months[i - 1]) {
            if (!wroteLabel) {
                entries.append({Kind::emptyPlace, QString(), QRectF(x + m, m, HeatMapContainer::size, height),
                                double(kHeatMapPitch)});
                x += kHeatMapPitch;
            }
            wroteLabel = false;
            continue;
        }
        const QString name = monthName(months[i]);
        // A first month with a single column gets plain text at its own width instead of a box.
        // The size test comes first because months[1] does not exist in a list of one.
        if (months.size() == 1 || (i == 0 && months[0] != months[1])) {
            const double w = metrics.horizontalAdvance(name);
            entries.append({Kind::plainText, name, QRectF(x, m, w, height), w});
            x += w;
        } else {
            entries.append({Kind::box, name, QRectF(x + m, m, boxWidth, height), boxWidth + 2 * m});
            x += boxWidth + 2 * m;
        }
        wroteLabel = true;
    }
    return entries;
}

// The blank first label stands beside the month row, so label k lies k pitches down and "Sun"
// lines up with the first row of squares.
QStringList HeatMapWeekText::labels() {
    return {QString(),          QStringLiteral("Sun"), QStringLiteral("Mon"), QStringLiteral("Tue"),
            QStringLiteral("Wed"), QStringLiteral("Thu"), QStringLiteral("Fri"), QStringLiteral("Sat")};
}

// Page.

QFont HeatMapPage::labelFont() {
    // The same font serves for measuring and for drawing, so the measured widths fit the drawn
    // text.
    QFont font = QApplication::font();
    font.setPixelSize(scaledTextPixels(12));
    return font;
}

// Only the first colour set is used, with the share of the largest count as its alpha: 3 out of 4
// gives 191. An entry without a count weighs as 1, so with the same maximum it gives 64.
QColor HeatMapPage::dayColor(const HeatMapSettings &settings, bool hasEntry, std::optional<int> count,
                             int maxValue) {
    if (!hasEntry || settings.colorsets.isEmpty())
        return settings.defaultColor;
    // A largest count of 0 or a negative count would give no sensible share: such days stay
    // transparent, and every share is kept within 0 … 1.
    const double share = maxValue > 0 ? std::clamp(double(count.value_or(1)) / maxValue, 0.0, 1.0) : 0.0;
    QColor color = settings.colorsets.first().second;
    color.setAlpha(int(std::lround(255.0 * share)));
    return color;
}

HeatMapPage::HeatMapPage(HeatMapSettings settings, const QDateTime &now, QWidget *parent)
    : QWidget(parent), _settings(std::move(settings)) {
    // Without tracking, moves would arrive only while a button is held and the hand cursor would
    // not follow the pointer.
    setMouseTracking(true);
    _end = now;
    _start = DateUtil::oneYearBefore(now);
    const QDate today = now.date();
    const QDate start = _start.date();
    _days = int(start.daysTo(today));
    _maxValue = DatasetsUtil::getMaxValue(_settings.datasets);
    const QHash<QDate, std::optional<int>> index = heatMapDayIndex(_settings.datasets);

    // The weekday column decides where the grid begins.
    const QFontMetricsF metrics(labelFont());
    double weekWidth = 0;
    for (const QString &label : HeatMapWeekText::labels())
        weekWidth = std::max(weekWidth, metrics.horizontalAdvance(label) + 2 * HeatMapContainer::margin);
    // Rounded up to whole pixels, so the widest label still fits and the squares can use integer
    // rectangles.
    const int weekColumn = int(std::ceil(weekWidth));
    _gridOrigin = QPoint(weekColumn, kHeatMapPitch);
    const QStringList labels = HeatMapWeekText::labels();
    for (int k = 0; k < labels.size(); ++k)
        _weekLabels.append({labels[k], QRectF(HeatMapContainer::margin, kHeatMapPitch * k + HeatMapContainer::margin,
                                              weekColumn - 2 * HeatMapContainer::margin, HeatMapContainer::size)});

    // Columns from the Sunday on or before the start (weekdays Monday 1 … Sunday 7).
    int column = 0;
    // For a start on a Wednesday (3) the first column begins at -3, the Sunday before; a Sunday
    // gives 7 % 7 = 0 and begins the grid itself. The loop runs while a column's Sunday is not
    // after today, so the last column is the one holding today.
    for (int o = -(start.dayOfWeek() % 7); o <= _days; o += 7, ++column) {
        HeatMapColumn week;
        week.firstDay = start.addDays(o);
        const qint64 d = week.firstDay.daysTo(today);
        // Days after today get no square: if today is the Wednesday of this week, d is 3, which
        // leaves four squares and three empty places. Earlier weeks have d of 6 or more and are
        // full.
        const int count = d < 6 ? int(d) + 1 : kHeatMapRows;
        const int x = _gridOrigin.x() + column * kHeatMapPitch + HeatMapContainer::margin;
        for (int i = 0; i < kHeatMapRows; ++i) {
            const QRect box(x, _gridOrigin.y() + i * kHeatMapPitch + HeatMapContainer::margin, HeatMapContainer::size,
                            HeatMapContainer::size);
            if (i >= count) {
                week.emptyPlaces.append(box);
                continue;
            }
            HeatMapContainer square;
            square.date = week.firstDay.addDays(i);
            const auto found = index.constFind(square.date);
            square.color = dayColor(_settings, found != index.cend(),
                                    found != index.cend() ? *found : std::optional<int>(), _maxValue);
            square.selected = _settings.selectedDate && *_settings.selectedDate == square.date;
            square.rect = box;
            week.squares.append(square);
        }
        // A column belongs to the month of its Sunday, so a week starting on 30 June counts as
        // June. One number is added per column, as HeatMapMonthText::build expects.
        _monthList.append(week.firstDay.month());
        _columns.append(week);
    }
    _monthRow = HeatMapMonthText::build(_monthList, metrics, _gridOrigin.x());

    // The name of a month that has just begun can reach past the last column, so the page is as
    // wide as the farther of the two.
    double right = _gridOrigin.x() + double(_columns.size()) * kHeatMapPitch;
    for (const auto &entry : _monthRow)
        right = std::max(right, entry.rect.right());
    _size = QSize(int(std::ceil(right)), _gridOrigin.y() + kHeatMapRows * kHeatMapPitch);
    setFixedSize(_size);
}

// The returned pointer leads into _columns and is valid as long as this page, which HeatMap
// deletes on every rebuild. Points in the gaps between squares, in the labels or on days to come
// give null.
const HeatMapContainer *HeatMapPage::squareAt(const QPoint &point) const {
    // Integer division rounds towards zero, so a point just left of the grid also gives column 0;
    // the test on x below rejects it.
    const int column = (point.x() - _gridOrigin.x()) / kHeatMapPitch;
    if (point.x() < _gridOrigin.x() || column >= _columns.size())
        return nullptr;
    for (const HeatMapContainer &square : _columns[column].squares)
        if (square.rect.contains(point))
            return &square;
    return nullptr;
}

// The offset from a column's Sunday is also the index of the square. Dates before the first column
// or after today give null.
const HeatMapContainer *HeatMapPage::square(const QDate &date) const {
    for (const HeatMapColumn &week : _columns) {
        const qint64 i = week.firstDay.daysTo(date);
        if (i >= 0 && i < week.squares.size())
            return &week.squares[i];
    }
    return nullptr;
}

void HeatMapPage::paintEvent(QPaintEvent *event) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect dirty = event->rect();
    p.setPen(Qt::NoPen);
    QPainterPath box;
    box.addRoundedRect(QRectF(0, 0, HeatMapContainer::size, HeatMapContainer::size), HeatMapContainer::radius,
                       HeatMapContainer::radius);
    const QPen border(HeatMapContainer::selectedBorderColor(), 2);
    for (const HeatMapColumn &week : _columns) {
        for (const HeatMapContainer &square : week.squares) {
            if (!square.rect.intersects(dirty))
                continue;
            if (square.color.alpha() > 0)
                p.fillPath(box.translated(square.rect.topLeft()), square.color);
            if (square.selected) {
                // The border lies inside the box.
                p.setPen(border);
                p.setBrush(Qt::NoBrush);
                // A pen 2 wide is centred on its outline, so drawing 1 inside the square keeps the
                // whole stroke within it; the radius shrinks by the same amount.
                p.drawRoundedRect(QRectF(square.rect).adjusted(1, 1, -1, -1), HeatMapContainer::radius - 1,
                                  HeatMapContainer::radius - 1);
                p.setPen(Qt::NoPen);
            }
        }
    }
    p.setFont(labelFont());
    p.setPen(appColor().textColor());
    for (const auto &[text, rect] : _weekLabels)
        if (!text.isEmpty() && rect.intersects(dirty))
            p.drawText(rect, Qt::AlignCenter, text);
    // The visible part of the page is passed, not the dirty rectangle: a name sticks to the view's
    // edge, and a small repaint would otherwise pull it to the edge of the repainted strip.
    for (const auto &[text, rect] : monthLabelsIn(visibleRegion().boundingRect()))
        p.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, text);
}

// Gives the names and where to draw them for one visible part of the page. An empty rectangle
// leaves every name at its own place.
QList<QPair<QString, QRectF>> HeatMapPage::monthLabelsIn(const QRect &visible) const {
    const QFontMetricsF metrics(labelFont());
    QList<QPair<QString, QRectF>> labels;
    for (int i = 0; i < _monthRow.size(); ++i) {
        const HeatMapMonthText::Entry &entry = _monthRow[i];
        if (entry.kind == HeatMapMonthText::Kind::emptyPlace)
            continue;
        QRectF rect = entry.rect;
        const double left = visible.isEmpty() ? rect.left() : double(visible.left()) + HeatMapContainer::margin;
        if (rect.left() < left) {
            // Cut by the view's left edge: the name moves to that edge whole, unless the next
            // month's name is already there.
            const double width = metrics.horizontalAdvance(entry.text);
            // Stays at the largest double for the last name, which therefore has no neighbour to
            // make way for.
            double next = std::numeric_limits<double>::max();
            for (int k = i + 1; k < _monthRow.size(); ++k)
                if (_monthRow[k].kind != HeatMapMonthText::Kind::emptyPlace) {
                    next = _monthRow[k].rect.left();
                    break;
                }
            // Subtracting the margin gives back the view's own edge: a name 20 wide at 40 is still
            // partly in view when the edge is at 50, but is dropped once the edge reaches 60.
            if (rect.left() + width <= left - HeatMapContainer::margin)
                continue; // wholly out of sight
            if (left + width + 2 * HeatMapContainer::margin > next)
                continue;
            rect = QRectF(left, rect.top(), std::max(rect.width(), width), rect.height());
        }
        labels.append({entry.text, rect});
    }
    return labels;
}

void HeatMapPage::mousePressEvent(QMouseEvent *event) {
    const HeatMapContainer *hit = event->button() == Qt::LeftButton ? squareAt(event->position().toPoint()) : nullptr;
    if (!hit) {
        _pressed.reset();
        // A press that hits no square goes on to the parent widget.
        event->ignore();
        return;
    }
    // The date is kept rather than the pointer, for mouseReleaseEvent to compare. A click counts
    // only if it ends on the square where it began.
    _pressed = hit->date;
}

void HeatMapPage::mouseReleaseEvent(QMouseEvent *event) {
    const std::optional<QDate> pressed = _pressed;
    // Cleared before any test, so a release of whatever button ends the pending click.
    _pressed.reset();
    const HeatMapContainer *hit = squareAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && pressed && hit && hit->date == *pressed && _settings.onClick)
        _settings.onClick(*pressed);
}

void HeatMapPage::mouseMoveEvent(QMouseEvent *event) {
    if (squareAt(event->position().toPoint()))
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    event->ignore();
}

// The scroll view.

HeatMap::HeatMap(HeatMapSettings settings, QWidget *parent) : QScrollArea(parent), _settings(std::move(settings)) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setBackgroundRole(QPalette::NoRole);
    viewport()->setAutoFillBackground(false);
    QScrollBar *bar = horizontalScrollBar();
    // Pinned to the far end: a new range keeps the view's distance from the end.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int max) {
        // The flag keeps valueChanged from recording this move as the user's. With a maximum of
        // 500 and a value of 400 the distance is 100, so a new maximum of 700 moves the bar to
        // 600. If the range shrinks below 100, the bar stops at 0 but the distance remains for
        // when it grows again.
        _followingRange = true;
        bar->setValue(max - int(std::lround(_fromEnd)));
        _followingRange = false;
    });
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        if (!_followingRange)
            _fromEnd = bar->maximum() - value;
        // The month name cut by the left edge is drawn at that edge: the row follows the view.
        if (HeatMapPage *shown = page())
            shown->update(0, 0, shown->width(), HeatMapContainer::pitch);
    });
    rebuild();
}

// The cast holds because rebuild() sets nothing but a HeatMapPage. The result is null until the
// first setWidget() and while pages are being swapped, hence the check in the scroll handler.
HeatMapPage *HeatMap::page() const { return static_cast<HeatMapPage *>(widget()); }

void HeatMap::setSettings(HeatMapSettings settings) {
    _settings = std::move(settings);
    rebuild();
}

void HeatMap::rebuild() {
    // Reads the clock anew, so each rebuild also moves the grid on to the current day.
    auto *page = new HeatMapPage(_settings, QDateTime::currentDateTime());
    // Setting the widget puts the bars back at 0: no move of the user's, so the distance
    // from the far end stays.
    _followingRange = true;
    delete takeWidget();
    setWidget(page);
    _followingRange = false;
    // Room for the horizontal bar is reserved whether or not it shows, so it does not cover the
    // Saturday row.
    setFixedHeight(page->height() + horizontalScrollBar()->sizeHint().height());
    // A new page of the same width can leave the range unchanged, and then no rangeChanged arrives
    // to move the bar back from 0.
    horizontalScrollBar()->setValue(horizontalScrollBar()->maximum() - int(std::lround(_fromEnd)));
}

} // namespace zorv::ui
