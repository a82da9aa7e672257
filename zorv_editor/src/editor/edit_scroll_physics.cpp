/*
 * Turns user drags into scroll movement with a rubber-band effect past the ends, and blocks
 * scrolling while a drag is selecting text. EditScrollPhysics checks the controller's flag first,
 * then asks its parent behaviour, or the bouncing base class when it has no parent.
 */
#include "zorv_editor/editor/edit_scroll_physics.h"

#include "zorv_editor/editor/zorv_edit_controller.h"

#include <algorithm>
#include <cmath>

namespace zorv::editor {

// Resistance grows with the square of the remaining share: at the normal rate, half a viewport of
// overscroll gives 0.52 * 0.5 * 0.5 = 0.13. From a full viewport on, the factor is 0.
double BouncingEditScrollBehaviour::frictionFactor(double overscrollFraction) const {
    const double base = rate_ == EditScrollDecelerationRate::fast ? 0.26 : 0.52;
    const double rest = 1 - std::clamp(overscrollFraction, 0.0, 1.0);
    return base * rest * rest;
}

double BouncingEditScrollBehaviour::applyPhysicsToUserOffset(const EditScrollMetrics &position, double offset) const {
    if (!position.outOfRange() || offset == 0)
        return offset;
    const double beforeStart = std::max(position.minScrollExtent - position.pixels, 0.0);
    const double afterEnd = std::max(position.pixels - position.maxScrollExtent, 0.0);
    const double overscroll = std::max(beforeStart, afterEnd);
    // Back towards the content: no resistance.
    if ((beforeStart > 0 && offset < 0) || (afterEnd > 0 && offset > 0))
        return offset;
    // An 80 pixel overscroll in an 800 pixel viewport gives 0.52 * 0.9 * 0.9 = 0.4212, so a 10
    // pixel drag moves about 4.2. Without a viewport size the fraction is taken as 1, which also
    // avoids dividing by zero.
    const double gamma = frictionFactor(position.viewportDimension > 0 ? overscroll / position.viewportDimension : 1.0);
    const double distance = std::abs(offset);
    // Until the overscroll is used up the drag moves gamma per pixel, then one to one.
    double moved = 0;
    // Handled apart because the next branch divides by gamma.
    if (gamma <= 0)
        moved = 0;
    else if (distance < overscroll / gamma)
        moved = distance * gamma;
    else
        moved = overscroll + (distance - overscroll / gamma);
    return offset < 0 ? -moved : moved;
}

EditScrollPhysics::EditScrollPhysics(const ZorvEditController &controller, EditScrollDecelerationRate rate,
                                     std::shared_ptr<const EditScrollBehaviour> parent)
    : BouncingEditScrollBehaviour(rate), controller_(controller), parent_(std::move(parent)) {}

bool EditScrollPhysics::allowUserScrolling() const {
    if (controller_.isDragSelecting)
        return false;
    return parent_ ? parent_->allowUserScrolling() : true;
}

bool EditScrollPhysics::shouldAcceptUserOffset(const EditScrollMetrics &position) const {
    if (controller_.isDragSelecting)
        return false;
    return parent_ ? parent_->shouldAcceptUserOffset(position) : BouncingEditScrollBehaviour::shouldAcceptUserOffset(position);
}

double EditScrollPhysics::applyPhysicsToUserOffset(const EditScrollMetrics &position, double offset) const {
    // Zero swallows the drag entirely, so the view does not move under a growing selection.
    if (controller_.isDragSelecting)
        return 0;
    return parent_ ? parent_->applyPhysicsToUserOffset(position, offset)
                   : BouncingEditScrollBehaviour::applyPhysicsToUserOffset(position, offset);
}

EditScrollPhysics EditScrollPhysics::applyTo(std::shared_ptr<const EditScrollBehaviour> ancestor) const {
    // Returns a new object with the same controller and rate; ancestor takes the place of the
    // present parent.
    return EditScrollPhysics(controller_, decelerationRate(), std::move(ancestor));
}

} // namespace zorv::editor
