/*
 * Computes how a scroll position moves after release and how much a drag is slowed past the edges.
 * createBallisticSimulation() turns position and velocity into a BouncingScrollSimulation, which
 * glides by friction inside the extents and hands over to a spring at the edge, or uses the spring
 * from the start when already outside. The simulations hold no clock: position, speed and
 * completion are computed from the time passed in, so they can be asked in any order.
 */
#include "zorv_ui/slow_scroll_physicals.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorv::ui {
namespace {
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Exponential drag of a fling inside the extents: the speed left after one second.
constexpr double kFlingDrag = 0.135;

bool nearZeroWithin(double value, double tolerance) { return std::abs(value) < tolerance; }
double signOf(double value) { return value > 0 ? 1.0 : (value < 0 ? -1.0 : 0.0); }
} // namespace

SpringDescription SpringDescription::withDampingRatio(double mass, double stiffness, double ratio) {
    // A ratio of 1 is critical damping; above it the spring creeps back without swinging. Mass
    // 0.5, stiffness 100 and ratio 1.1 give 1.1 * 2 * sqrt(50), about 15.56.
    return {mass, stiffness, ratio * 2.0 * std::sqrt(mass * stiffness)};
}

// Spring.

SpringSimulation::SpringSimulation(SpringDescription spring, double start, double end, double velocity,
                                   Tolerance tolerance)
    : _end(end), _tolerance(tolerance) {
    const double m = spring.mass, k = spring.stiffness, c = spring.damping;
    const double distance = start - end;
    // The sign of this discriminant selects the solution of the damped spring equation. For the
    // values from spring() it is about 242 - 200 = 42, so overdamped. In each branch the constants
    // are chosen so that x(0) is start and dx(0) is velocity.
    const double cmk = c * c - 4 * m * k;
    if (cmk == 0) {
        _kind = Kind::critical;
        _r1 = -c / (2 * m);
        _c1 = distance;
        _c2 = velocity - _r1 * distance;
    } else if (cmk > 0) {
        _kind = Kind::overdamped;
        _r1 = (-c - std::sqrt(cmk)) / (2 * m);
        _r2 = (-c + std::sqrt(cmk)) / (2 * m);
        _c2 = (velocity - _r1 * distance) / (_r2 - _r1);
        _c1 = distance - _c2;
    } else {
        _kind = Kind::underdamped;
        _w = std::sqrt(4 * m * k - c * c) / (2 * m);
        _r1 = -c / (2 * m);
        _c1 = distance;
        _c2 = (velocity - _r1 * distance) / _w;
    }
}

double SpringSimulation::x(double t) const {
    double offset = 0;
    switch (_kind) {
    case Kind::critical:
        offset = (_c1 + _c2 * t) * std::exp(_r1 * t);
        break;
    case Kind::overdamped:
        offset = _c1 * std::exp(_r1 * t) + _c2 * std::exp(_r2 * t);
        break;
    case Kind::underdamped:
        offset = std::exp(_r1 * t) * (_c1 * std::cos(_w * t) + _c2 * std::sin(_w * t));
        break;
    }
    return _end + offset;
}

double SpringSimulation::dx(double t) const {
    switch (_kind) {
    case Kind::critical: {
        const double power = std::exp(_r1 * t);
        return _r1 * (_c1 + _c2 * t) * power + _c2 * power;
    }
    case Kind::overdamped:
        return _c1 * _r1 * std::exp(_r1 * t) + _c2 * _r2 * std::exp(_r2 * t);
    case Kind::underdamped: {
        const double power = std::exp(_r1 * t);
        const double cosine = std::cos(_w * t), sine = std::sin(_w * t);
        return power * (_c2 * _w * cosine - _c1 * _w * sine) + _r1 * power * (_c2 * sine + _c1 * cosine);
    }
    }
    return 0;
}

bool SpringSimulation::isDone(double t) const {
    // Both conditions are needed: a spring rushing through its end is close but still fast.
    return nearZeroWithin(x(t) - _end, _tolerance.distance) && nearZeroWithin(dx(t), _tolerance.velocity);
}

// Friction.

FrictionSimulation::FrictionSimulation(double drag, double position, double velocity, double constantDeceleration,
                                       Tolerance tolerance)
    : _drag(drag), _dragLog(std::log(drag)), _x(position), _v(velocity),
      _constantDeceleration(constantDeceleration * signOf(velocity)), _tolerance(tolerance) {
    if (_v == 0) {
        _finalTime = 0;
        return;
    }
    // Exponential drag alone never brings the speed to exactly 0, so there is no final time.
    if (_constantDeceleration == 0) {
        _finalTime = kInfinity;
        return;
    }
    _finalTime = kInfinity; // dx() below must not stop early
    // The speed v·drag^t − c·t falls monotonically and convexly to 0: Newton's method from
    // t = 0 approaches the root from below without overshooting.
    double t = 0;
    for (int i = 0; i < 100; ++i) {
        const double f = dx(t);
        const double df = _v * std::pow(_drag, t) * _dragLog - _constantDeceleration;
        const double next = t - f / df;
        if (std::abs(next - t) < 1e-12) {
            t = next;
            break;
        }
        t = next;
    }
    _finalTime = t;
}

double FrictionSimulation::x(double t) const {
    // The formula would turn back after the final time, so the time is held there and the position
    // stays put.
    if (t > _finalTime)
        t = _finalTime;
    return _x + _v * std::pow(_drag, t) / _dragLog - _v / _dragLog - (_constantDeceleration / 2) * t * t;
}

double FrictionSimulation::dx(double t) const {
    if (t > _finalTime)
        return 0;
    return _v * std::pow(_drag, t) - _constantDeceleration * t;
}

bool FrictionSimulation::isDone(double t) const { return std::abs(dx(t)) < _tolerance.velocity; }

double FrictionSimulation::timeAtX(double target) const {
    if (target == _x)
        return 0;
    const double last = finalX();
    // A target behind the start or beyond the final position is never reached, which infinity
    // expresses.
    if (_v == 0 || (_v > 0 ? (target < _x || target > last) : (target > _x || target < last)))
        return kInfinity;
    // x(t) is monotonic up to the final time: bisect.
    double low = 0, high = std::isfinite(_finalTime) ? _finalTime : 1e6;
    for (int i = 0; i < 200 && high - low > 1e-12; ++i) {
        const double mid = (low + high) / 2;
        // With a negative velocity x(t) falls, so the comparison is turned round.
        if ((x(mid) < target) == (_v > 0))
            low = mid;
        else
            high = mid;
    }
    return (low + high) / 2;
}

// Bouncing.

BouncingScrollSimulation::BouncingScrollSimulation(double position, double velocity, double leadingExtent,
                                                   double trailingExtent, SpringDescription spring,
                                                   double constantDeceleration, Tolerance tolerance)
    : _leadingExtent(leadingExtent), _trailingExtent(trailingExtent), _spring(spring), _tolerance(tolerance) {
    if (position < leadingExtent) {
        _springSimulation.emplace(spring, position, leadingExtent, velocity, tolerance);
        // Minus infinity makes t > _springTime hold for any finite time, so the spring rules from
        // the start and _friction stays empty.
        _springTime = -kInfinity;
    } else if (position > trailingExtent) {
        _springSimulation.emplace(spring, position, trailingExtent, velocity, tolerance);
        _springTime = -kInfinity;
    } else {
        _friction.emplace(kFlingDrag, position, velocity, constantDeceleration, tolerance);
        const double finalX = _friction->finalX();
        if (velocity > 0 && finalX > trailingExtent) {
            // The glide is cut at the moment it reaches the edge. The spring starts there with no
            // displacement, only the remaining speed capped at maxSpringTransferVelocity, so the
            // content runs over the edge and returns.
            _springTime = _friction->timeAtX(trailingExtent);
            _springSimulation.emplace(spring, trailingExtent, trailingExtent,
                                      std::min(_friction->dx(_springTime), maxSpringTransferVelocity), tolerance);
        } else if (velocity < 0 && finalX < leadingExtent) {
            _springTime = _friction->timeAtX(leadingExtent);
            _springSimulation.emplace(spring, leadingExtent, leadingExtent,
                                      std::max(_friction->dx(_springTime), -maxSpringTransferVelocity), tolerance);
        } else {
            _springTime = kInfinity;
        }
    }
}

double BouncingScrollSimulation::x(double t) const {
    if (t > _springTime) {
        // The spring counts its own time: taken over at 0.3, it is asked for 0.2 when t is 0.5.
        // Once done it reports its exact end, so no remainder within the tolerance is left.
        const double local = t - (std::isfinite(_springTime) ? _springTime : 0);
        return _springSimulation->isDone(local) ? _springSimulation->end() : _springSimulation->x(local);
    }
    return _friction->x(t);
}

double BouncingScrollSimulation::dx(double t) const {
    if (t > _springTime)
        return _springSimulation->dx(t - (std::isfinite(_springTime) ? _springTime : 0));
    return _friction->dx(t);
}

bool BouncingScrollSimulation::isDone(double t) const {
    if (t > _springTime)
        return _springSimulation->isDone(t - (std::isfinite(_springTime) ? _springTime : 0));
    return _friction->isDone(t);
}

// Physics.

SpringDescription SlowScrollPhysicals::spring() { return SpringDescription::withDampingRatio(0.5, 100.0, 1.1); }

Tolerance SlowScrollPhysicals::toleranceFor(double devicePixelRatio) {
    // A ratio of 2 gives limits of 0.5 and 10, a ratio of 1 gives 1 and 20; zero or negative
    // counts as 1.
    const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    return {1.0 / ratio, 1.0 / (0.050 * ratio)};
}

double SlowScrollPhysicals::frictionFactor(double overscrollFraction) const {
    const double r = _rate == ScrollDecelerationRate::fast ? 0.26 : 0.52;
    // The factor falls from r at the edge to 0 when the overscroll equals the viewport; halfway,
    // with r = 0.52, it is 0.52 * 0.25 = 0.13.
    return r * std::pow(1 - overscrollFraction, 2);
}

double SlowScrollPhysicals::applyPhysicsToUserOffset(const ScrollMetrics &position, double offset) const {
    if (!position.outOfRange())
        return offset;
    const double pastStart = std::max(position.minScrollExtent - position.pixels, 0.0);
    const double pastEnd = std::max(position.pixels - position.maxScrollExtent, 0.0);
    const double past = std::max(pastStart, pastEnd);
    // A positive offset leads towards the start here, so past the start a negative one leads back.
    // The way back is not slowed.
    const bool easing = (pastStart > 0 && offset < 0) || (pastEnd > 0 && offset > 0);
    if (easing)
        return offset;
    // With 100 past the edge of a viewport of 400, f is 0.52 * 0.5625 = 0.2925 and an offset of 40
    // moves 11.7. A viewport of 0 counts as fully overscrolled, so f is 0 and nothing moves.
    const double f = frictionFactor(position.viewportDimension > 0 ? past / position.viewportDimension : 1.0);
    const double a = std::abs(offset);
    double moved;
    if (past > 0 && f > 0 && a < past / f)
        moved = a * f;
    else if (past > 0 && f > 0)
        moved = past + (a - past / f);
    else if (past > 0)
        moved = 0; // as deep as the viewport: no further
    else
        moved = a;
    return signOf(offset) * moved;
}

std::optional<BouncingScrollSimulation>
SlowScrollPhysicals::createBallisticSimulation(const ScrollMetrics &position, double velocity,
                                               double devicePixelRatio) const {
    const double clamped = std::clamp(velocity, -maxFlingVelocity, maxFlingVelocity);
    const Tolerance tolerance = toleranceFor(devicePixelRatio);
    // Slow and in range means there is nothing to animate. Out of range a simulation is made even
    // at zero velocity, since the content has to spring back.
    if (std::abs(clamped) < tolerance.velocity && !position.outOfRange())
        return std::nullopt;
    return BouncingScrollSimulation(position.pixels, clamped, position.minScrollExtent, position.maxScrollExtent,
                                    spring(), constantDeceleration, tolerance);
}

} // namespace zorv::ui
