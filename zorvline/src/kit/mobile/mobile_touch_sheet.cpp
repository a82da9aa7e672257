/*
 * Moves a bottom sheet with a downward drag on its grip and decides on release between closing and
 * springing back. Finger and animation both go through setOffset(), which reports the position to
 * `onOffset`, so a new press must stop the spring first.
 */
#include "kit/mobile/mobile_touch_sheet.h"
#include "moc_mobile_touch_sheet.cpp"

#include <QEasingCurve>
#include <QVariantAnimation>
#include <QWidget>

#include <cmath>

namespace zorv {

MobileSheetDrag::MobileSheetDrag(QWidget *grip, Settings settings)
    : MobileTouchGesture(grip), _settings(std::move(settings)), _spring(new QVariantAnimation(this)) {
    _spring->setDuration(springBackMs);
    _spring->setEasingCurve(QEasingCurve::OutCubic);
    connect(_spring, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setOffset(v.toDouble()); });
}

void MobileSheetDrag::pressed(const MobilePointer &) {
    _spring->stop();
    _dragging = false;
}

void MobileSheetDrag::moved(const MobilePointer &pointer) {
    const QPointF d = pointer.travel();
    if (!_dragging) {
        // The vertical travel is signed, so a sideways move that also goes up is given up as well.
        if (std::abs(d.x()) > kMobileTouchSlop && std::abs(d.x()) > d.y()) {
            withdraw(); // sideways: not ours
            return;
        }
        if (d.y() <= kMobileTouchSlop || d.y() < std::abs(d.x()) || !claim())
            return;
        _dragging = true;
    }
    // Moving back above the press point leaves the sheet at rest, not raised.
    setOffset(std::max(0.0, d.y()));
}

void MobileSheetDrag::released(const MobilePointer &pointer) {
    if (!_dragging)
        return;
    _dragging = false;
    // A fast flick must also have moved the sheet beyond the slop, so a jerky tap does not close
    // it.
    const bool flung = pointer.velocity.y() >= _settings.closeSpeed && _offset > kMobileTouchSlop;
    if ((_offset >= _settings.closeDistance || flung) && _settings.onClose) {
        const std::function<void()> close = _settings.onClose; // the call may delete this gesture
        close();
        return;
    }
    springBack();
}

void MobileSheetDrag::cancelled() {
    _dragging = false;
    springBack();
}

void MobileSheetDrag::setOffset(double offset) {
    if (std::abs(offset - _offset) < 0.01)
        return;
    _offset = offset;
    if (_settings.onOffset) {
        const std::function<void(double)> call = _settings.onOffset;
        call(offset);
    }
}

void MobileSheetDrag::springBack() {
    if (_offset <= 0)
        return;
    // Starts from the current offset, so an interrupted spring goes on without a jump.
    _spring->stop();
    _spring->setStartValue(_offset);
    _spring->setEndValue(0.0);
    _spring->start();
}

} // namespace zorv
