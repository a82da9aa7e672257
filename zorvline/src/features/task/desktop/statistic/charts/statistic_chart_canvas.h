#pragma once
// The one painter of the statistics charts: a cartesian chart with a date or
// category axis across, a numeric axis up, one line or column series, the legend
// at the bottom and a tooltip at the point under the pointer (or tapped).
#include <QDate>
#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>

namespace zorv {

struct StatisticChartModel {
    enum class AxisKind { date, category };
    enum class SeriesKind { line, column };

    AxisKind xKind = AxisKind::category;
    QString xTitle; // none shows when empty
    QString yTitle;
    // One entry per point, in order: the day (date axis) or the category text.
    QList<QDate> days;
    QStringList categories;
    QList<double> values;
    SeriesKind seriesKind = SeriesKind::line;
    QString seriesName;
    QColor seriesColor;
    // Durations in hours: the axis shows them in hours, minutes or seconds, whichever their
    // largest value fills, and says so in its title.
    bool hourValues = false;

    int size() const { return int(values.size()); }
};

class StatisticChartCanvas : public QWidget {
    Q_OBJECT
public:
    explicit StatisticChartCanvas(StatisticChartModel model, QWidget *parent = nullptr);

    const StatisticChartModel &model() const { return _model; }
    void setModel(StatisticChartModel model);

    // The geometry of the last layout (for tests and the tooltip).
    QRectF plotRect() const;
    QPointF pointPosition(int index) const;
    // The column of a column series (empty for lines).
    QRectF columnRect(int index) const;
    QRectF legendRect() const;
    // The numeric axis: its top value and step.
    double axisMax() const;
    double axisStep() const;
    // The title up the numeric axis, with the unit the axis shows, and the axis's label texts.
    QString axisTitle() const;
    QStringList axisLabels() const;
    // The labels shown under the axis, with their centres.
    QList<QPair<QString, double>> xLabels() const;

    // The point whose tooltip shows; none hides it.
    std::optional<int> tooltipIndex() const { return _tooltip; }
    void showTooltip(std::optional<int> index);
    QRectF tooltipRect() const;
    QString tooltipText(int index) const;
    // The point nearest to a position across the plot; none outside it.
    std::optional<int> pointAt(QPointF position) const;

    // "1.5", "12", "0.25": at most two decimals, no trailing zeros.
    static QString formatValue(double value);
    // With as many decimals as given (no trailing zeros).
    static QString formatValue(double value, int decimals);
    // The decimals a step's multiples need to be told apart (0 to 6).
    static int stepDecimals(double step);
    // A round step and top for the values' maximum (4 to 6 steps).
    static QPair<double, double> niceScale(double maximum);

    QSize sizeHint() const override { return QSize(480, 300); }
    QSize minimumSizeHint() const override { return QSize(120, 120); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Layout;
    const Layout &layout() const;

    StatisticChartModel _model;
    std::optional<int> _tooltip;
    mutable std::shared_ptr<Layout> _layout;
};

} // namespace zorv
