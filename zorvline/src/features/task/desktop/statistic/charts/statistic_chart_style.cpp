/*
 * Builds the shared look of the charts as plain values: the text colours and axis lines come from
 * the theme passed in, while the tooltip and series colours are fixed. It also builds the empty
 * state, a widget that centres a DesktopEmptyState with the given message.
 */
#include "features/task/desktop/statistic/charts/statistic_chart_style.h"
#include "moc_statistic_chart_style.cpp"

#include "kit/desktop/desktop_common.h"
#include "kit/desktop/desktop_layout_tokens.h"

#include <QVBoxLayout>

namespace zorv {

StatisticChartLegendStyle StatisticChartStyle::legend(const DesktopTheme &theme) {
    StatisticChartLegendStyle s;
    s.text = {DesktopLayoutTokens::mutedColor(theme), 11, 400};
    return s;
}

StatisticChartTooltipStyle StatisticChartStyle::tooltip() {
    StatisticChartTooltipStyle s;
    // Slightly see-through: an alpha of 235 out of 255 is about 92 percent. No theme is taken, so
    // the tooltip stays dark in any of them.
    s.background = QColor(0x26, 0x28, 0x2e, 235);
    s.text = {Qt::white, 12, 400};
    return s;
}

StatisticChartAxisTitle StatisticChartStyle::axisTitle(const QString &text, const DesktopTheme &theme) {
    StatisticChartAxisTitle t;
    t.text = text;
    t.style = {DesktopLayoutTokens::mutedColor(theme), 11, 400};
    return t;
}

StatisticChartAxisStyle StatisticChartStyle::axis(const DesktopTheme &theme) {
    StatisticChartAxisStyle s;
    s.line = DesktopLayoutTokens::line(theme, 0.24);
    s.lineWidth = 1;
    s.labels = {DesktopLayoutTokens::mutedColor(theme), 10, 400};
    s.grid = DesktopLayoutTokens::line(theme, 0.07);
    return s;
}

// The number is read as 0xRRGGBB and the colour is opaque: 0xFF9800 gives red 255, green 152, blue
// 0.
QColor StatisticChartStyle::orange() { return QColor(0xFF9800); }
QColor StatisticChartStyle::purple() { return QColor(0x9C27B0); }
QColor StatisticChartStyle::red() { return QColor(0xF44336); }
QColor StatisticChartStyle::blue() { return QColor(0x2196F3); }
QColor StatisticChartStyle::green() { return QColor(0x4CAF50); }

StatisticChartEmptyState::StatisticChartEmptyState(QString message, QWidget *parent)
    : QWidget(parent), _message(std::move(message)) {
    setObjectName(QStringLiteral("StatisticChartEmptyState"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    DesktopEmptyState::Settings s;
    s.icon = QStringLiteral("chart-no-axes-combined");
    s.title = _message;
    s.alignment = Qt::AlignCenter;
    // Created without a parent; addWidget below gives it to this widget, which then deletes it.
    _empty = new DesktopEmptyState(s);
    box->addWidget(_empty, 1, Qt::AlignCenter);
}

} // namespace zorv
