#pragma once
// The scroll physics of the two-direction view: a bouncing physics whose fling
// speed is capped and which slows down with a strong constant deceleration.
// Everything here is a pure function of its inputs.
#include <optional>

namespace zorv::ui {

// Where one scrolling axis stands, in logical pixels.
struct ScrollMetrics {
    double pixels = 0;
    double minScrollExtent = 0;
    double maxScrollExtent = 0;
    double viewportDimension = 0;
    bool outOfRange() const { return pixels < minScrollExtent || pixels > maxScrollExtent; }
};

// How close to its end a simulation must come to count as done.
struct Tolerance {
    double distance = 1e-3;
    double velocity = 1e-3;
};

struct SpringDescription {
    double mass = 1;
    double stiffness = 1;
    double damping = 1;
    static SpringDescription withDampingRatio(double mass, double stiffness, double ratio);
};

// A damped spring from a start position and velocity towards `end`.
class SpringSimulation {
public:
    SpringSimulation(SpringDescription spring, double start, double end, double velocity, Tolerance tolerance);
    double x(double time) const;
    double dx(double time) const;
    bool isDone(double time) const;
    double end() const { return _end; }

private:
    enum class Kind { critical, overdamped, underdamped };
    Kind _kind;
    double _end;
    double _r1 = 0, _r2 = 0, _c1 = 0, _c2 = 0, _w = 0;
    Tolerance _tolerance;
};

// Exponential drag plus a constant deceleration against the direction of travel.
class FrictionSimulation {
public:
    FrictionSimulation(double drag, double position, double velocity, double constantDeceleration,
                       Tolerance tolerance);
    double x(double time) const;
    double dx(double time) const;
    bool isDone(double time) const;
    double finalX() const { return x(_finalTime); }
    double finalTime() const { return _finalTime; }
    // The time at which the motion reaches x; infinity when it never does.
    double timeAtX(double x) const;

private:
    double _drag, _dragLog, _x, _v, _constantDeceleration, _finalTime;
    Tolerance _tolerance;
};

// Friction inside the extents, a spring back to the nearer extent outside them.
class BouncingScrollSimulation {
public:
    BouncingScrollSimulation(double position, double velocity, double leadingExtent, double trailingExtent,
                             SpringDescription spring, double constantDeceleration, Tolerance tolerance);
    double x(double time) const;
    double dx(double time) const;
    bool isDone(double time) const;

    // The speed at which a fling that leaves the extents hands over to the spring, at most.
    static constexpr double maxSpringTransferVelocity = 5000;

private:
    double _leadingExtent, _trailingExtent;
    SpringDescription _spring;
    Tolerance _tolerance;
    std::optional<FrictionSimulation> _friction;
    std::optional<SpringSimulation> _springSimulation;
    double _springTime; // when the spring takes over (−inf: from the start; +inf: never)
};

enum class ScrollDecelerationRate { normal, fast };

class SlowScrollPhysicals {
public:
    explicit SlowScrollPhysicals(ScrollDecelerationRate rate = ScrollDecelerationRate::normal) : _rate(rate) {}
    ScrollDecelerationRate decelerationRate() const { return _rate; }

    static constexpr double maxFlingVelocity = 2000; // logical pixels per second
    static constexpr double constantDeceleration = 700;
    // Below this a released drag does not fling.
    static constexpr double minFlingVelocity = 50;

    // The bouncing physics' spring: mass 0.5, stiffness 100, damping ratio 1.1.
    static SpringDescription spring();
    static Tolerance toleranceFor(double devicePixelRatio);

    // r × (1 − overscroll fraction)², r = 0.52 (normal) or 0.26 (fast).
    double frictionFactor(double overscrollFraction) const;
    // How far a drag of `offset` moves the content: one to one inside the extents and when
    // dragging back out of an overscroll, with growing friction further into one.
    double applyPhysicsToUserOffset(const ScrollMetrics &position, double offset) const;
    // The motion after a release at `velocity` (clamped to ±maxFlingVelocity); none when the
    // position rests within its extents.
    std::optional<BouncingScrollSimulation> createBallisticSimulation(const ScrollMetrics &position, double velocity,
                                                                      double devicePixelRatio = 1.0) const;

private:
    ScrollDecelerationRate _rate;
};

} // namespace zorv::ui
