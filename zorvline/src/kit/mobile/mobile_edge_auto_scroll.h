#pragma once
// Scrolls a list by itself while a dragged picture reaches past the top or bottom of its
// viewport: every 1000 / speed factor milliseconds the list moves by as much as the picture
// reaches past the edge, until the picture is back inside or the list is at its end.
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>

class QAbstractScrollArea;

namespace zorv {

class MobileEdgeAutoScroll : public QObject {
    Q_OBJECT
public:
    explicit MobileEdgeAutoScroll(QAbstractScrollArea *area, double speedFactor = 50);
    // The dragged picture moved to `windowRect` (in the coordinates of the list's window).
    void follow(const QRect &windowRect);
    // The drag ended.
    void stop();
    bool isScrolling() const { return _timer.isActive(); }
    int stepInterval() const { return _timer.interval(); }

Q_SIGNALS:
    // The list moved by itself.
    void scrolled();

private:
    // How far the picture reaches past the viewport's edge: negative above, positive below.
    int overEdge() const;
    void step();

    QPointer<QAbstractScrollArea> _area;
    QRect _rect;
    QTimer _timer;
};

} // namespace zorv
