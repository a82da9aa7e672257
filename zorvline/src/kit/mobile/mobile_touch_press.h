#pragma once
// Gestures of a held finger: a long press (with a tap when the finger lifts early) and dragging
// a widget to a place in the window.
#include "kit/mobile/mobile_touch_gesture.h"

#include <QPixmap>
#include <QPoint>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

namespace zorv {

class MobileLongPress : public MobileTouchGesture {
    Q_OBJECT
public:
    struct Settings {
        // A press held 500 ms within the slop; the window position it was held at.
        std::function<void(QPoint windowPosition)> onLongPress;
        // A press lifted before that, within the slop (the widget under it gets its click too).
        std::function<void()> onTap;
    };
    MobileLongPress(QWidget *target, Settings settings);

protected:
    void pressed(const MobilePointer &pointer) override;
    void moved(const MobilePointer &pointer) override;
    void released(const MobilePointer &pointer) override;
    void cancelled() override;

private:
    void fire();
    Settings _settings;
    QTimer _timer;
    bool _fired = false;
};

// Drags the target to a drop place inside its window. The target's picture follows the pointer
// (kept inside the window); the drop position is the pointer's, clamped to the window.
class MobileInWindowDrag : public MobileTouchGesture {
    Q_OBJECT
public:
    struct Settings {
        // Start only after a long press (a list's items, so that the list still scrolls);
        // otherwise as soon as the pointer leaves the slop.
        bool afterLongPress = true;
        std::function<void(QPoint windowPosition)> onStart;
        std::function<void(QPoint windowPosition)> onMove;
        std::function<void(QPoint windowPosition)> onDrop;
        std::function<void()> onCancel;
        // The picture that follows the pointer and its point held under it; by default the
        // target's own picture, held where it was pressed.
        std::function<QPixmap()> picture;
        std::optional<QPoint> hotSpot;
    };
    MobileInWindowDrag(QWidget *target, Settings settings);
    ~MobileInWindowDrag() override;
    bool isDragging() const { return _dragging; }
    // The picture that follows the pointer while dragging (null otherwise).
    QWidget *ghost() const { return _ghost; }
    // A window position clamped to the window of `widget`.
    static QPoint clampToWindow(const QWidget *widget, QPointF windowPosition);

protected:
    void pressed(const MobilePointer &pointer) override;
    void moved(const MobilePointer &pointer) override;
    void released(const MobilePointer &pointer) override;
    void cancelled() override;

private:
    void start();
    void follow(QPointF windowPosition);
    void stop();
    Settings _settings;
    QTimer _timer;
    bool _dragging = false;
    QPoint _hotSpot;
    QPointer<QWidget> _ghost;
};

} // namespace zorv
