#pragma once
// The easing curves the kit's slide animations use.
#include <QEasingCurve>
#include <QPointF>

namespace zorv::ui {

// A gentle start and a long settle: cubic (0.25, 0.1) (0.25, 1.0).
inline QEasingCurve kitEaseCurve() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.25, 0.1), QPointF(0.25, 1.0), QPointF(1.0, 1.0));
    return curve;
}

// Symmetric: cubic (0.42, 0) (0.58, 1).
inline QEasingCurve kitEaseInOutCurve() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

} // namespace zorv::ui
