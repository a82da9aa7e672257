#pragma once
// Kinetic scrolling and pull to refresh for a scroll area: the list follows the finger (or the
// mouse), keeps going after a fling and slows down; a tap during a fling stops it without
// clicking. With a refresh handler, pulling the list down from its top by `refreshDistance` and
// letting go runs the handler once; no other refresh starts until it completes. An empty or
// short list pulls too.
#include "kit/mobile/mobile_touch_gesture.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>

class QAbstractScrollArea;
class QScrollBar;

namespace zorv {

class MobileTouchScroll : public MobileTouchGesture {
    Q_OBJECT
public:
    explicit MobileTouchScroll(QAbstractScrollArea *area);
    static constexpr double refreshDistance = 64; // finger travel past the top
    static constexpr double minimumFlingSpeed = 150; // pixels per second
    void setRefreshHandler(std::function<QCoro::Task<>()> handler);
    bool isFlinging() const { return _fling.isActive(); }
    bool isRefreshing() const { return _refreshing; }
    // Finger travel past the top in the current pull (0 when not pulling).
    double pullDistance() const { return _pull; }
    // The spinner shown while pulling and refreshing.
    QWidget *refreshIndicator() const { return _indicator; }
    QAbstractScrollArea *area() const { return _area; }
    // Runs the refresh as a completed pull would (no-op while one runs or without a handler).
    void refresh();

Q_SIGNALS:
    void refreshingChanged(bool refreshing);
    void pullChanged(double distance);

protected:
    void pressed(const MobilePointer &pointer) override;
    void moved(const MobilePointer &pointer) override;
    void released(const MobilePointer &pointer) override;
    void cancelled() override;

private:
    QScrollBar *bar() const;
    void setPull(double distance);
    void flingStep();
    QCoro::Task<> runRefresh();
    QAbstractScrollArea *_area;
    QWidget *_indicator;
    std::function<QCoro::Task<>()> _handler;
    bool _dragging = false;
    bool _refreshing = false;
    double _startValue = 0;
    double _claimY = 0;
    double _pull = 0;
    double _flingVelocity = 0; // scroll value per second
    double _flingValue = 0;
    QTimer _fling;
    QElapsedTimer _flingClock;
    qint64 _flingLast = 0;
};

} // namespace zorv
