/*
 * Draws one statistic series as a line or column chart with axes, grid, legend and a hover
 * tooltip. The geometry is worked out lazily in layout() from the model, the widget size, the font
 * and the theme, then cached in _layout; painting, hit testing and the geometry getters all read
 * that one result, so what is drawn and what the pointer finds agree. setModel() and resizeEvent()
 * drop the cache, and the next reader rebuilds it. Mouse events turn a position into a point index
 * through pointAt() and hand it to showTooltip(), which repaints when the index changes.
 */
#include "features/task/desktop/statistic/charts/statistic_chart_canvas.h"
#include "moc_statistic_chart_canvas.cpp"
#include "kit/theme/text_scale.h"

#include "kit/theme/desktop_theme_context.h"
#include "features/task/desktop/statistic/charts/statistic_chart_style.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zorv {

namespace {

// Pixels kept free around the plot. layout() takes the legend and axis title heights off only when
// the model has a text for them.
constexpr double kChartTopPadding = 12;
constexpr double kChartRightPadding = 16;
constexpr double kChartLeftPadding = 6;
constexpr double kChartBottomPadding = 4;
constexpr double kChartLegendHeight = 22;
constexpr double kChartAxisTitleHeight = 16;
constexpr double kChartXLabelHeight = 18;

// Measuring in layout() and drawing in paintEvent() both build their fonts here; a font made
// another way in one of them would make labels overflow the room measured for them.
QFont chartFont(const QFont &base, const StatisticChartTextStyle &style) {
    QFont f = base;
    f.setPixelSize(scaledTextPixels(style.size));
    f.setWeight(QFont::Weight(style.weight));
    return f;
}

} // namespace

// The cached geometry, in widget coordinates. points has one entry per model value, at the same
// index; columns does too for a column series and stays empty for a line.
struct StatisticChartCanvas::Layout {
    QRectF plot;
    // Both are in axis units, so after scale has been applied, not in the model's own unit.
    double step = 1, top = 1;
    double scale = 1; // the model's values times this are what the axis shows
    int decimals = 2;
    QString yTitleText;
    QList<double> ticks;
    QList<QPointF> points;
    QList<QRectF> columns;
    double band = 0; // the width a point owns across the plot
    // Each label text with the x of its centre; paintEvent() also draws a vertical grid line
    // there.
    QList<QPair<QString, double>> xLabels;
    QRectF legend;
    QRectF yTitle;
    QRectF xTitle;
};

StatisticChartCanvas::StatisticChartCanvas(StatisticChartModel model, QWidget *parent)
    : QWidget(parent), _model(std::move(model)) {
    setObjectName(QStringLiteral("StatisticChartCanvas"));
    // Without tracking, Qt sends move events only while a button is held, and hovering would show
    // no tooltip.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void StatisticChartCanvas::setModel(StatisticChartModel model) {
    _model = std::move(model);
    _layout.reset();
    // A tooltip whose index still exists in the new model stays open and shows the new value; one
    // past the end is closed, as its index would no longer name a point.
    if (_tooltip && *_tooltip >= _model.size())
        _tooltip.reset();
    update();
}

QString StatisticChartCanvas::formatValue(double value) { return formatValue(value, 2); }

// The fewest decimals that write the step exactly, up to 6: 10 gives 0, 2.5 gives 1 (25 is whole),
// 0.25 gives 2. A zero, negative or non-finite step gives 2.
int StatisticChartCanvas::stepDecimals(double step) {
    if (!(step > 0) || !std::isfinite(step))
        return 2;
    for (int d = 0; d < 6; ++d) {
        const double shifted = step * std::pow(10.0, d);
        // The tolerance grows with the shifted value, since binary fractions rarely land exactly
        // on a whole number.
        if (std::abs(shifted - std::round(shifted)) < 1e-6 * std::max(1.0, shifted))
            return d;
    }
    return 6;
}

// Writes a fixed number of decimals, then cuts trailing zeros and a bare point: 2.50 becomes "2.5"
// and 3.00 becomes "3". A whole number such as "100" keeps its zeros because the loop needs a
// point in the text. A tiny negative that rounds to "-0" is shown as "0".
QString StatisticChartCanvas::formatValue(double value, int decimals) {
    QString text = QString::number(value, 'f', std::clamp(decimals, 0, 6));
    while (text.contains(u'.') && (text.endsWith(u'0') || text.endsWith(u'.')))
        text.chop(1);
    return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
}

QPair<double, double> StatisticChartCanvas::niceScale(double maximum) {
    // Written as a negation so that NaN lands here too. An empty or all-zero series gets an axis
    // from 0 to 1, which keeps top above zero for the divisions in paintEvent().
    if (!(maximum > 0) || !std::isfinite(maximum))
        return {0.25, 1};
    const double raw = maximum / 5;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double normal = raw / magnitude;
    double nice = 10;
    for (double candidate : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (normal <= candidate) {
            nice = candidate;
            break;
        }
    const double step = nice * magnitude;
    // The 1e-9 stops a quotient that rounding pushed just past a whole number from costing an
    // extra step; the check after it adds the step back if the top would end below the maximum.
    double top = std::ceil(maximum / step - 1e-9) * step;
    if (top < maximum)
        top += step;
    return {step, top};
}

// Builds the geometry on first use and returns the cached one afterwards. The reference holds
// until the cache is dropped. The order matters: the scale gives the ticks, the widest tick label
// gives the plot's left edge, and the plot gives the positions across.
const StatisticChartCanvas::Layout &StatisticChartCanvas::layout() const {
    if (_layout)
        return *_layout;
    auto l = std::make_shared<Layout>();
    const DesktopTheme &theme = currentDesktopTheme();
    const StatisticChartAxisStyle axis = StatisticChartStyle::axis(theme);
    const QFontMetricsF labels(chartFont(font(), axis.labels));
    const QFontMetricsF titles(chartFont(font(), StatisticChartStyle::axisTitle(QString(), theme).style));
    const int n = _model.size();

    // Starting at zero and skipping non-finite values means negatives never lower the axis and one
    // NaN or infinity can't spoil it.
    double maximum = 0;
    for (double v : _model.values)
        if (std::isfinite(v))
            maximum = std::max(maximum, v);
    l->yTitleText = _model.yTitle;
    if (_model.hourValues && maximum > 0 && maximum < 1) {
        // Under an hour the axis counts minutes, under a minute seconds.
        const bool minutes = maximum * 60 >= 1;
        // The largest value picks the unit for the whole chart: 0.5 hours is 30 minutes, while
        // 0.01 hours is 0.6 minutes and so becomes 36 seconds.
        l->scale = minutes ? 60 : 3600;
        l->yTitleText.replace(QStringLiteral("小时"), minutes ? QStringLiteral("分钟") : QStringLiteral("秒"));
        maximum *= l->scale;
    }
    const auto scale = niceScale(maximum);
    l->step = scale.first;
    l->top = scale.second;
    l->decimals = stepDecimals(l->step);
    // Multiplying instead of adding the step up avoids a growing error, and the small slack keeps
    // the tick at the top from being lost to rounding.
    for (int i = 0; i * l->step <= l->top + l->step * 1e-6; ++i)
        l->ticks << i * l->step;

    double labelWidth = 0;
    for (double t : l->ticks)
        labelWidth = std::max(labelWidth, labels.horizontalAdvance(formatValue(t, l->decimals)));
    // The title is drawn turned by 90 degrees, so its text height is the width it takes here.
    const double yTitleWidth = l->yTitleText.isEmpty() ? 0 : titles.height() + 6;
    const double legendHeight = _model.seriesName.isEmpty() ? 0 : kChartLegendHeight;
    const double xTitleHeight = _model.xTitle.isEmpty() ? 0 : kChartAxisTitleHeight;
    const double left = kChartLeftPadding + yTitleWidth + labelWidth + 8;
    const double bottom = height() - kChartBottomPadding - legendHeight - xTitleHeight - kChartXLabelHeight;
    // The plot keeps at least one pixel each way, so a widget smaller than its margins still gives
    // a valid rectangle and a band above zero.
    l->plot = QRectF(QPointF(left, kChartTopPadding), QPointF(std::max(left + 1.0, width() - kChartRightPadding),
                                                               std::max(kChartTopPadding + 1, bottom)));
    const QRectF &plot = l->plot;
    l->yTitle = QRectF(kChartLeftPadding, plot.top(), yTitleWidth, plot.height());
    l->xTitle = QRectF(plot.left(), plot.bottom() + kChartXLabelHeight, plot.width(), xTitleHeight);
    l->legend = QRectF(0, height() - kChartBottomPadding - legendHeight, width(), legendHeight);

    // Across: a slot per category, or per day from the first to the last day.
    const bool dated = _model.xKind == StatisticChartModel::AxisKind::date;
    QDate first, last;
    if (dated) {
        for (const QDate &d : _model.days) {
            if (!d.isValid())
                continue;
            if (!first.isValid() || d < first)
                first = d;
            if (!last.isValid() || d > last)
                last = d;
        }
    }
    // Counts both end days: 1 to 10 March is 9 days apart, so 10 slots. Days without a value keep
    // their slot, which leaves gaps true to time. With no valid date there is one slot.
    const qint64 slots = dated ? (first.isValid() ? first.daysTo(last) + 1 : 1) : std::max(1, n);
    l->band = plot.width() / double(slots);
    // The half slot puts a point in the middle of its band, so the first and last columns don't
    // hang over the plot's edges.
    auto xOfSlot = [&](double slot) { return plot.left() + (slot + 0.5) * l->band; };
    auto yOf = [&](double v) { return plot.bottom() - (l->top > 0 ? v / l->top : 0) * plot.height(); };
    for (int i = 0; i < n; ++i) {
        double slot = i;
        if (dated) {
            const QDate d = _model.days.value(i);
            // A point with an invalid date falls into the first slot rather than being skipped,
            // which keeps points in step with the model's indexes.
            slot = d.isValid() && first.isValid() ? double(first.daysTo(d)) : 0;
        }
        // Negative and non-finite values are placed on the baseline, as the axis starts at zero.
        const double value =
            std::isfinite(_model.values.at(i)) ? std::max(0.0, _model.values.at(i)) * l->scale : 0;
        const QPointF p(xOfSlot(slot), yOf(value));
        l->points << p;
        if (_model.seriesKind == StatisticChartModel::SeriesKind::column) {
            const double w = std::clamp(l->band * 0.6, 2.0, 40.0);
            l->columns << QRectF(p.x() - w / 2, p.y(), w, plot.bottom() - p.y());
        }
    }

    // Labels across, as many as fit.
    if (dated && first.isValid()) {
        const double room = labels.horizontalAdvance(QStringLiteral("00-00")) + 14;
        const qint64 fit = std::max<qint64>(1, qint64(plot.width() / room));
        // Division rounded up: 31 days with room for 10 labels gives (31 + 9) / 10 = 4, so every
        // fourth day is labelled, 8 labels in all.
        const qint64 every = std::max<qint64>(1, (slots + fit - 1) / fit);
        for (qint64 s = 0; s < slots; s += every)
            l->xLabels << qMakePair(first.addDays(s).toString(QStringLiteral("MM-dd")), xOfSlot(double(s)));
    } else if (!dated && n > 0) {
        // Every category while its slot holds a short label (cut to fit), else every n-th.
        double widest = 0;
        for (const QString &c : _model.categories)
            widest = std::max(widest, std::min(labels.horizontalAdvance(c), 96.0));
        // The room a label must have is capped at the width of "0000-00", so long names are elided
        // instead of thinning the labels out further.
        const double shortest = std::min(widest, labels.horizontalAdvance(QStringLiteral("0000-00")));
        // With a shortest label of 40 and a band of 20, 48 / 20 rounds up to 3: every third
        // category is labelled, and its text may take 20 * 3 - 6 = 54 pixels.
        const int every = std::max(1, int(std::ceil((shortest + 8) / std::max(1.0, l->band))));
        for (int i = 0; i < n; i += every) {
            const QString text =
                labels.elidedText(_model.categories.value(i), Qt::ElideRight, std::max(12.0, l->band * every - 6));
            l->xLabels << qMakePair(text, xOfSlot(i));
        }
    }
    _layout = l;
    return *_layout;
}

QRectF StatisticChartCanvas::plotRect() const { return layout().plot; }
// For an index out of range, value() gives a default point here, and an empty rectangle in
// columnRect(), which also answers so for a line series.
QPointF StatisticChartCanvas::pointPosition(int index) const { return layout().points.value(index); }
QRectF StatisticChartCanvas::columnRect(int index) const { return layout().columns.value(index); }
QRectF StatisticChartCanvas::legendRect() const { return layout().legend; }
double StatisticChartCanvas::axisMax() const { return layout().top; }
double StatisticChartCanvas::axisStep() const { return layout().step; }
QString StatisticChartCanvas::axisTitle() const { return layout().yTitleText; }
QStringList StatisticChartCanvas::axisLabels() const {
    const Layout &l = layout();
    QStringList texts;
    for (double t : l.ticks)
        texts << formatValue(t, l.decimals);
    return texts;
}
QList<QPair<QString, double>> StatisticChartCanvas::xLabels() const { return layout().xLabels; }

QString StatisticChartCanvas::tooltipText(int index) const {
    if (index < 0 || index >= _model.size())
        return QString();
    QString head;
    if (_model.xKind == StatisticChartModel::AxisKind::date)
        head = _model.days.value(index).toString(QStringLiteral("yyyy-MM-dd"));
    else
        head = _model.categories.value(index);
    const Layout &l = layout();
    // The value is shown in the axis unit but with at least two decimals, so 0.51 hours on a
    // minute axis with whole steps still reads 30.6.
    const QString line = _model.seriesName + QStringLiteral(": ") +
                         formatValue(_model.values.at(index) * l.scale, std::max(2, l.decimals));
    return head.isEmpty() ? line : head + u'\n' + line;
}

// Finds the point nearest across; the height of the pointer counts only for being inside the plot.
// At equal distance the lower index wins.
std::optional<int> StatisticChartCanvas::pointAt(QPointF position) const {
    const Layout &l = layout();
    // The margin around the plot lets points on its edge, such as a value at the axis top, be
    // reached from just outside.
    if (!l.plot.adjusted(-4, -8, 4, 4).contains(position) || l.points.isEmpty())
        return std::nullopt;
    int best = -1;
    double distance = 0;
    for (int i = 0; i < l.points.size(); ++i) {
        const double d = std::abs(l.points.at(i).x() - position.x());
        if (best < 0 || d < distance) {
            best = i;
            distance = d;
        }
    }
    // Near enough across: within the point's slot, or 24 px for thin slots.
    if (distance > std::max(l.band / 2, 24.0))
        return std::nullopt;
    return best;
}

void StatisticChartCanvas::showTooltip(std::optional<int> index) {
    // An index the model doesn't have counts as none, so _tooltip can be used as an index
    // elsewhere without another check.
    if (index && (*index < 0 || *index >= _model.size()))
        index.reset();
    // Moving within the reach of the same point ends here and costs no repaint.
    if (index == _tooltip)
        return;
    _tooltip = index;
    update();
}

// The box sits centred above the point with a 10 pixel gap, or below it when it would cross the
// top edge, and is then pushed inside the widget.
QRectF StatisticChartCanvas::tooltipRect() const {
    if (!_tooltip)
        return QRectF();
    const StatisticChartTooltipStyle style = StatisticChartStyle::tooltip();
    const QFontMetricsF fm(chartFont(font(), style.text));
    const QStringList lines = tooltipText(*_tooltip).split(u'\n');
    double w = 0;
    for (const QString &line : lines)
        w = std::max(w, fm.horizontalAdvance(line));
    // The extra 20 and 12 are the padding that paintEvent() takes off again when it draws the
    // text; change both together.
    const QSizeF size(w + 20, lines.size() * fm.height() + 12);
    const QPointF p = pointPosition(*_tooltip);
    QPointF at(p.x() - size.width() / 2, p.y() - size.height() - 10);
    if (at.y() < 2)
        at.setY(p.y() + 12);
    // The inner max keeps the upper bound from falling below 2 when the box is wider than the
    // widget, as std::clamp needs ordered bounds.
    at.setX(std::clamp(at.x(), 2.0, std::max(2.0, width() - size.width() - 2)));
    at.setY(std::clamp(at.y(), 2.0, std::max(2.0, height() - size.height() - 2)));
    return QRectF(at, size);
}

void StatisticChartCanvas::paintEvent(QPaintEvent *) {
    const Layout &l = layout();
    const DesktopTheme &theme = currentDesktopTheme();
    const StatisticChartAxisStyle axis = StatisticChartStyle::axis(theme);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF &plot = l.plot;

    // Grid lines (thin, light), then the axis lines (no tick marks).
    p.setPen(QPen(axis.grid, axis.gridWidth));
    for (double t : l.ticks) {
        if (t <= 0)
            continue;
        // Rounding and adding a half puts a thin line on the centre of a pixel row, so
        // antialiasing doesn't smear it over two.
        const double y = std::round(plot.bottom() - t / l.top * plot.height()) + 0.5;
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
    for (const auto &label : l.xLabels) {
        const double x = std::round(label.second) + 0.5;
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }
    p.setPen(QPen(axis.line, axis.lineWidth));
    const double axisX = std::round(plot.left()) + 0.5, axisY = std::round(plot.bottom()) + 0.5;
    p.drawLine(QPointF(axisX, plot.top()), QPointF(axisX, axisY));
    p.drawLine(QPointF(axisX, axisY), QPointF(plot.right(), axisY));

    // Labels.
    p.setFont(chartFont(font(), axis.labels));
    p.setPen(axis.labels.color);
    const QFontMetricsF labels(p.font());
    for (double t : l.ticks) {
        const double y = plot.bottom() - t / l.top * plot.height();
        // Right aligned in a box ending 6 pixels before the plot; the 200 is just ample width, the
        // real room having been reserved in layout().
        p.drawText(QRectF(plot.left() - 6 - 200, y - labels.height() / 2, 200, labels.height()),
                   Qt::AlignRight | Qt::AlignVCenter, formatValue(t, l.decimals));
    }
    for (const auto &label : l.xLabels) {
        const double w = labels.horizontalAdvance(label.first) + 2;
        p.drawText(QRectF(label.second - w / 2, plot.bottom() + 3, w, kChartXLabelHeight - 3),
                   Qt::AlignHCenter | Qt::AlignTop, label.first);
    }

    // Axis titles.
    if (!l.yTitleText.isEmpty() || !_model.xTitle.isEmpty()) {
        const StatisticChartAxisTitle yTitle = StatisticChartStyle::axisTitle(l.yTitleText, theme);
        p.setFont(chartFont(font(), yTitle.style));
        p.setPen(yTitle.style.color);
        if (!l.yTitleText.isEmpty()) {
            p.save();
            // The origin moves to the title's centre before the turn, so the rectangle is given
            // around zero with width and height swapped.
            p.translate(l.yTitle.left() + l.yTitle.width() / 2, l.yTitle.center().y());
            p.rotate(-90);
            p.drawText(QRectF(-l.yTitle.height() / 2, -l.yTitle.width() / 2, l.yTitle.height(), l.yTitle.width()),
                       Qt::AlignCenter, yTitle.text);
            p.restore();
        }
        if (!_model.xTitle.isEmpty())
            p.drawText(l.xTitle, Qt::AlignCenter, _model.xTitle);
    }

    // The series.
    const QColor color = _model.seriesColor;
    if (_model.seriesKind == StatisticChartModel::SeriesKind::column) {
        p.setPen(Qt::NoPen);
        for (int i = 0; i < l.columns.size(); ++i) {
            QColor fill = color;
            // While a tooltip is open the other columns fade, so the pointed one stands out;
            // without one they all have the full colour.
            if (_tooltip && *_tooltip != i)
                fill.setAlphaF(0.75);
            p.setBrush(fill);
            const QRectF r = l.columns.at(i);
            if (r.height() <= 0)
                continue;
            // A column lower than 3 pixels gets a smaller radius, so its corners never take more
            // than its height.
            const double radius = std::min({3.0, r.width() / 2, r.height()});
            QPainterPath path;
            // The shape reaches one radius below the baseline and the clip cuts that part off,
            // leaving round corners at the top and a flat foot.
            path.addRoundedRect(r.adjusted(0, 0, 0, radius), radius, radius);
            p.save();
            p.setClipRect(QRectF(r.left(), r.top(), r.width(), r.height()));
            p.drawPath(path);
            p.restore();
        }
    } else if (!l.points.isEmpty()) {
        // Points are joined in model order, not sorted by date, so the line runs forward only if
        // the model's days do.
        QPainterPath path(l.points.first());
        for (int i = 1; i < l.points.size(); ++i)
            path.lineTo(l.points.at(i));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
        if (l.points.size() == 1) { // a lone point has no line to show it
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(l.points.first(), 3, 3);
        }
    }

    // The legend: the series' mark and name, centred at the bottom.
    const StatisticChartLegendStyle legend = StatisticChartStyle::legend(theme);
    if (legend.visible && !_model.seriesName.isEmpty() && l.legend.height() > 0) {
        p.setFont(chartFont(font(), legend.text));
        const QFontMetricsF fm(p.font());
        const double markWidth = 14, gap = 6;
        const double textWidth = fm.horizontalAdvance(_model.seriesName);
        // Mark, gap and name are centred as one block.
        const double x = l.legend.center().x() - (markWidth + gap + textWidth) / 2;
        const double cy = l.legend.center().y();
        if (_model.seriesKind == StatisticChartModel::SeriesKind::column) {
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawRoundedRect(QRectF(x + 2, cy - 5, 10, 10), 2, 2);
        } else {
            p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(x, cy), QPointF(x + markWidth, cy));
        }
        p.setPen(legend.text.color);
        p.drawText(QRectF(x + markWidth + gap, l.legend.top(), textWidth + 2, l.legend.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, _model.seriesName);
    }

    // The tooltip of the point under the pointer.
    if (_tooltip) {
        const StatisticChartTooltipStyle style = StatisticChartStyle::tooltip();
        if (style.enabled) {
            // Drawn last, so the marker and box lie over the series, labels and legend.
            const QPointF at = l.points.value(*_tooltip);
            if (_model.seriesKind == StatisticChartModel::SeriesKind::line) {
                p.setPen(QPen(Qt::white, 2));
                p.setBrush(color);
                p.drawEllipse(at, 4, 4);
            }
            const QRectF box = tooltipRect();
            p.setPen(Qt::NoPen);
            p.setBrush(style.background);
            p.drawRoundedRect(box, 6, 6);
            p.setFont(chartFont(font(), style.text));
            p.setPen(style.text.color);
            p.drawText(box.adjusted(10, 6, -10, -6), Qt::AlignLeft | Qt::AlignVCenter, tooltipText(*_tooltip));
        }
    }
}

void StatisticChartCanvas::mouseMoveEvent(QMouseEvent *event) { showTooltip(pointAt(event->position())); }

// A press looks the point up as a move does, and one away from the points closes the tooltip.
void StatisticChartCanvas::mousePressEvent(QMouseEvent *event) { showTooltip(pointAt(event->position())); }

void StatisticChartCanvas::leaveEvent(QEvent *) { showTooltip(std::nullopt); }

void StatisticChartCanvas::resizeEvent(QResizeEvent *) { _layout.reset(); }

} // namespace zorv
