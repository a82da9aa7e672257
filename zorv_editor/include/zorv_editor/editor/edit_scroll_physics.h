#pragma once
// The scroll behaviour of the editor's scrollable: overscroll springs back, and while a
// selection handle is dragged the user cannot scroll (the drag moves the selection, and
// the auto-scroll of the drag moves the editor).
#include <memory>

namespace zorv::editor {

class ZorvEditController;

// Where the scroll position stands on its axis, in logical pixels.
struct EditScrollMetrics {
    double pixels = 0;
    double minScrollExtent = 0;
    double maxScrollExtent = 0;
    double viewportDimension = 0;
    bool outOfRange() const { return pixels < minScrollExtent || pixels > maxScrollExtent; }
};

enum class EditScrollDecelerationRate { normal, fast };

// Whether and how far a user's drag or wheel scrolls.
class EditScrollBehaviour {
public:
    virtual ~EditScrollBehaviour() = default;
    virtual bool allowUserScrolling() const { return true; }
    virtual bool shouldAcceptUserOffset(const EditScrollMetrics &position) const = 0;
    // How far a drag of `offset` moves the content; an offset is positive when the drag
    // pulls the content down (towards the start).
    virtual double applyPhysicsToUserOffset(const EditScrollMetrics &position, double offset) const = 0;
};

// One to one inside the extents; a drag further into an overscroll meets growing friction
// until the overscroll is used up, one back out of it none.
class BouncingEditScrollBehaviour : public EditScrollBehaviour {
public:
    explicit BouncingEditScrollBehaviour(EditScrollDecelerationRate rate = EditScrollDecelerationRate::normal) : rate_(rate) {}
    EditScrollDecelerationRate decelerationRate() const { return rate_; }
    // The bounce accepts every drag, even of content shorter than the viewport.
    bool shouldAcceptUserOffset(const EditScrollMetrics &) const override { return true; }
    double applyPhysicsToUserOffset(const EditScrollMetrics &position, double offset) const override;
    // 0.52 (0.26 when fast) × (1 − overscroll fraction)².
    double frictionFactor(double overscrollFraction) const;

private:
    EditScrollDecelerationRate rate_;
};

class EditScrollPhysics : public BouncingEditScrollBehaviour {
public:
    EditScrollPhysics(const ZorvEditController &controller, EditScrollDecelerationRate rate,
                      std::shared_ptr<const EditScrollBehaviour> parent = nullptr);

    const ZorvEditController &controller() const { return controller_; }
    const std::shared_ptr<const EditScrollBehaviour> &parent() const { return parent_; }

    // While a selection handle is dragged: no user scrolling and every drag moves nothing.
    // Otherwise the parent's answer, or the bounce's without a parent.
    bool allowUserScrolling() const override;
    bool shouldAcceptUserOffset(const EditScrollMetrics &position) const override;
    double applyPhysicsToUserOffset(const EditScrollMetrics &position, double offset) const override;

    // The same behaviour (controller and rate) over another parent.
    EditScrollPhysics applyTo(std::shared_ptr<const EditScrollBehaviour> ancestor) const;

private:
    const ZorvEditController &controller_;
    std::shared_ptr<const EditScrollBehaviour> parent_;
};

} // namespace zorv::editor
