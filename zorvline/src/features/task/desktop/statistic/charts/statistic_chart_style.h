#pragma once
// The look that the seven statistics charts share: no title, a legend at the
// bottom in small grey text, tooltips in white on dark, axis titles in small grey
// text, and one look of the axes; and the empty state of a chart without points.
#include "kit/theme/desktop_theme_context.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

namespace zorv {

class DesktopEmptyState;

struct StatisticChartTextStyle {
    QColor color;
    double size = 11;
    int weight = 400;
};

struct StatisticChartLegendStyle {
    bool visible = true;
    Qt::Edge position = Qt::BottomEdge;
    StatisticChartTextStyle text;
};

struct StatisticChartTooltipStyle {
    bool enabled = true;
    QColor background;
    StatisticChartTextStyle text;
};

struct StatisticChartAxisTitle {
    QString text;
    StatisticChartTextStyle style;
    Qt::Alignment alignment = Qt::AlignCenter;
};

struct StatisticChartAxisStyle {
    QColor line;
    double lineWidth = 1;
    bool majorTicks = false;
    StatisticChartTextStyle labels;
    QColor grid;
    double gridWidth = 1;
};

struct StatisticChartStyle {
    // No chart shows a title.
    static std::optional<QString> title() { return std::nullopt; }
    static StatisticChartLegendStyle legend(const DesktopTheme &theme);
    static StatisticChartTooltipStyle tooltip();
    static StatisticChartAxisTitle axisTitle(const QString &text, const DesktopTheme &theme);
    static StatisticChartAxisStyle axis(const DesktopTheme &theme);

    // The series colours.
    static QColor orange();
    static QColor purple();
    static QColor red();
    static QColor blue();
    static QColor green();
};

class StatisticChartEmptyState : public QWidget {
    Q_OBJECT
public:
    explicit StatisticChartEmptyState(QString message, QWidget *parent = nullptr);
    const QString &message() const { return _message; }
    DesktopEmptyState *emptyState() const { return _empty; }

private:
    QString _message;
    DesktopEmptyState *_empty;
};

} // namespace zorv
