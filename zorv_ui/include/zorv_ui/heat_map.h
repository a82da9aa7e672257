#pragma once
// The last year as a calendar of day squares, one column per week (Sunday at
// the top), month names above and weekday names on the left. A day with a
// count is tinted in proportion to the largest count, the selected day is
// outlined, and a tap on a day reports its date. The squares sit on a 24 px
// pitch (20 × 20 with a margin of 2). Day arithmetic uses calendar dates, so a
// daylight-saving change moves no square.
#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QRect>
#include <QScrollArea>
#include <QStringList>

#include <functional>
#include <optional>

class QFontMetricsF;

namespace zorv::ui {

// Count per day; the keys are local dates at midnight. An empty value counts as 1.
using HeatMapDatasets = QMap<QDateTime, std::optional<int>>;
// Threshold and colour, in the caller's order; only the first colour is used.
using HeatMapColorsets = QList<QPair<int, QColor>>;

class DatasetsUtil {
public:
    // The largest count, starting from 0 (0 for no entries; empty values count nothing).
    static int getMaxValue(const HeatMapDatasets &datasets);
};

class DateUtil {
public:
    // One year earlier at midnight, same month and day; a day the month lacks runs over into
    // the next month (29 February → 1 March).
    static QDateTime oneYearBefore(const QDateTime &date);
    // n calendar days later, at midnight.
    static QDateTime changeDay(const QDateTime &date, int days);
};

struct HeatMapSettings {
    HeatMapDatasets datasets;
    HeatMapColorsets colorsets;
    // A day without a count (and, with no colour set, a day with one).
    QColor defaultColor = QColor(0xFFEEEEEE);
    std::optional<QDate> selectedDate;
    std::function<void(QDate date)> onClick;
};

// One day square.
struct HeatMapContainer {
    static constexpr int size = 20;
    static constexpr int margin = 2;
    static constexpr int pitch = size + 2 * margin;
    static constexpr double radius = 5;
    static QColor selectedBorderColor() { return QColor(0xFF9E9E9E); }

    QDate date;
    QColor color;
    bool selected = false;
    QRect rect; // the 20 × 20 box, in page coordinates
};

// One week: its squares from Sunday and the blank places below a short (current) week.
struct HeatMapColumn {
    QDate firstDay;
    QList<HeatMapContainer> squares;
    QList<QRect> emptyPlaces;
};

// The row of month names above the week columns.
struct HeatMapMonthText {
    static constexpr int boxWidth = 44; // spans two columns with its margins
    enum class Kind { emptyPlace, box, plainText };
    struct Entry {
        Kind kind;
        QString text;
        QRectF rect; // where the text goes (the box without its margins)
        double advance = 0;
    };
    static QString monthName(int month); // "Jan" … "Dec"
    // The entries for the month of every column's first day, from x = left.
    static QList<Entry> build(const QList<int> &months, const QFontMetricsF &metrics, double left);
};

// The weekday names: an empty entry level with the month row, then "Sun" … "Sat".
struct HeatMapWeekText {
    static QStringList labels();
};

// The grid with its labels, painted as one widget.
class HeatMapPage : public QWidget {
    Q_OBJECT
public:
    HeatMapPage(HeatMapSettings settings, const QDateTime &now, QWidget *parent = nullptr);

    static QFont labelFont(); // 12 px

    QDateTime startDate() const { return _start; }
    QDateTime endDate() const { return _end; }
    int days() const { return _days; }
    int maxValue() const { return _maxValue; }
    const QList<int> &monthList() const { return _monthList; }
    const QList<HeatMapColumn> &columns() const { return _columns; }
    const QList<HeatMapMonthText::Entry> &monthRow() const { return _monthRow; }
    // The weekday names and where they are drawn.
    const QList<QPair<QString, QRectF>> &weekLabels() const { return _weekLabels; }
    QPoint gridOrigin() const { return _gridOrigin; }
    // The month names drawn while the part `visible` of the page shows (page coordinates;
    // empty: the whole page): each where its entry puts it, but a name that the left edge of
    // the view would cut is drawn whole at that edge, or not at all when the next name is there.
    QList<QPair<QString, QRectF>> monthLabelsIn(const QRect &visible) const;
    // The square at a point of the page, or none.
    const HeatMapContainer *squareAt(const QPoint &point) const;
    // The square of a date, or none.
    const HeatMapContainer *square(const QDate &date) const;

    // The colour of a day: the first colour at count ÷ largest count (clamped to 0 … 1, and
    // 0 when the largest count is not positive), or the default colour without a count.
    static QColor dayColor(const HeatMapSettings &settings, bool hasEntry, std::optional<int> count, int maxValue);

    QSize sizeHint() const override { return _size; }
    QSize minimumSizeHint() const override { return _size; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    HeatMapSettings _settings;
    QDateTime _start, _end;
    int _days = 0;
    int _maxValue = 0;
    QList<int> _monthList;
    QList<HeatMapColumn> _columns;
    QList<HeatMapMonthText::Entry> _monthRow;
    QList<QPair<QString, QRectF>> _weekLabels;
    QPoint _gridOrigin;
    QSize _size;
    std::optional<QDate> _pressed;
};

// The page in a sideways scroll view that starts at its far end: the latest weeks are on the
// right, older ones scroll in from the left.
class HeatMap : public QScrollArea {
    Q_OBJECT
public:
    explicit HeatMap(HeatMapSettings settings, QWidget *parent = nullptr);
    const HeatMapSettings &settings() const { return _settings; }
    // Builds the page again (for today) with new settings.
    void setSettings(HeatMapSettings settings);
    HeatMapPage *page() const;

private:
    void rebuild();

    HeatMapSettings _settings;
    double _fromEnd = 0; // distance of the view from the far end, kept over resizes
    bool _followingRange = false;
};

} // namespace zorv::ui
