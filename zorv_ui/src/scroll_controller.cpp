/*
 * Keeps a scroll position with its extents and reports changes: a new offset goes to the
 * listeners, new dimensions raise metricsChanged(). jumpTo() and animateTo() both stop a running
 * animation first, so two movements do not compete for the offset. Neither clamps to the extents;
 * that is left to the caller.
 */
#include "zorv_ui/scroll_controller.h"

#include <QVariantAnimation>

namespace zorv::ui {

ScrollController::ScrollController(double initialOffset, QObject *parent) : QObject(parent) {
    _metrics.pixels = initialOffset;
}

ScrollController::~ScrollController() = default;

void ScrollController::setPixels(double pixels) {
    if (pixels == _metrics.pixels)
        return;
    _metrics.pixels = pixels;
    notifyListeners();
}

void ScrollController::jumpTo(double pixels) {
    stopAnimation();
    setPixels(pixels);
}

void ScrollController::animateTo(double pixels, int durationMs, const QEasingCurve &curve) {
    stopAnimation();
    if (durationMs <= 0 || pixels == _metrics.pixels) {
        setPixels(pixels);
        return;
    }
    _animation = new QVariantAnimation(this);
    _animation->setStartValue(_metrics.pixels);
    _animation->setEndValue(pixels);
    _animation->setDuration(durationMs);
    _animation->setEasingCurve(curve);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setPixels(v.toDouble()); });
    _animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ScrollController::stopAnimation() {
    if (!_animation)
        return;
    // Cleared and disconnected before stop(), so the old animation can no longer move the offset
    // and isAnimating() is already false. It was started with DeleteWhenStopped and must not be
    // used afterwards.
    QPointer<QVariantAnimation> running = _animation;
    _animation.clear();
    running->disconnect(this);
    running->stop(); // deletes it
}

bool ScrollController::isAnimating() const { return _animation && _animation->state() == QAbstractAnimation::Running; }

void ScrollController::applyViewportDimension(double dimension) {
    if (dimension == _metrics.viewportDimension)
        return;
    _metrics.viewportDimension = dimension;
    Q_EMIT metricsChanged();
}

void ScrollController::applyContentDimensions(double minScrollExtent, double maxScrollExtent) {
    // An inverted range collapses to its start: 0 and -50 become 0 and 0.
    if (maxScrollExtent < minScrollExtent)
        maxScrollExtent = minScrollExtent;
    if (minScrollExtent == _metrics.minScrollExtent && maxScrollExtent == _metrics.maxScrollExtent)
        return;
    _metrics.minScrollExtent = minScrollExtent;
    _metrics.maxScrollExtent = maxScrollExtent;
    Q_EMIT metricsChanged();
}

} // namespace zorv::ui
