#pragma once
// The kit's thin scroll bar, painted by a style of its own instead of a style sheet (the
// style-sheet paths cost a streamed chat frame several percent): a grey rounded handle
// without arrows over a transparent track, darker while the pointer is on it.
#include <QProxyStyle>

class QScrollBar;

namespace zorv {

class ThinScrollBarStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Bar thickness, the outer gap of 1 on the side away from the content included.
    static constexpr int thickness = 6;
    static constexpr int handleRadius = 2;
    static constexpr int minimumHandleLength = 24;
    // Gap between the bar's ends and the track.
    static constexpr int endGap = 2;
    static QColor handleColor(bool hovered);

    // The one instance the bars share; it lives as long as the process.
    static ThinScrollBarStyle *instance();
    // Gives the bar the thin look; a second call does nothing.
    static void apply(QScrollBar *bar);
    static bool isApplied(const QScrollBar *bar);

    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                         const QWidget *widget) const override;
    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex *option, const QPoint &point,
                                     const QWidget *widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override;

private:
    ThinScrollBarStyle();
};

} // namespace zorv
