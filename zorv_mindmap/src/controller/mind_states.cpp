/*
 * Keeps the selection, focus and scroll state of a mind map. Selection and focus react only to a
 * real change. Scrolling works through two controllers, one per axis, and either may have no view
 * attached, so hasClients is asked before position is touched. Once scrolling stops, a timer
 * compares the offsets with the last reported ones and, if they differ, tells the listeners and
 * the map controller.
 */
#include "zorv_mindmap/controller/mind_states.h"

#include "zorv_mindmap/controller/mind_map_controller.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QPointer>

namespace zorv::mindmap {

void MindSelectState::setSelectNode(const MindNodePtr &node) {
    if (MindNode::same(_selectNode.get(), node.get()))
        return;
    // The old node leaves edit mode while it is still the stored selection, and only then is it
    // replaced. A null node just clears the selection.
    if (_selectNode) {
        _selectNode->closeEdit();
        _selectNode->updateTapSelected(false);
    }
    _selectNode = node;
    if (_selectNode)
        _selectNode->updateTapSelected(true);
}

void MindFocusState::updateState(bool focused) {
    if (hasFocus == focused)
        return;
    hasFocus = focused;
    Q_EMIT changed();
}

MindScrollPosition::~MindScrollPosition() = default;

MindScrollState::MindScrollState(MindMapController *owner) : controller(owner) {
    scrollEndTimer.setSingleShot(true);
    scrollEndTimer.setInterval(kScrollEndDelayMs);
    connect(&scrollEndTimer, &QTimer::timeout, this, &MindScrollState::scrollEndFired);
}

// An empty result means that no view is attached, which scrollEndFired treats as different from an
// offset of 0; getScrollOffset turns both into 0.
std::optional<double> MindScrollState::xOffset() const {
    if (!horizontalController.hasClients())
        return std::nullopt;
    return horizontalController.position->pixels();
}

std::optional<double> MindScrollState::yOffset() const {
    if (!verticalController.hasClients())
        return std::nullopt;
    return verticalController.position->pixels();
}

QPointF MindScrollState::getScrollOffset() const { return QPointF(xOffset().value_or(0), yOffset().value_or(0)); }

std::pair<double, double> MindScrollState::xScrollExtent() const {
    if (!horizontalController.hasClients())
        return {0, 0};
    return {horizontalController.position->minScrollExtent(), horizontalController.position->maxScrollExtent()};
}

std::pair<double, double> MindScrollState::yScrollExtent() const {
    if (!verticalController.hasClients())
        return {0, 0};
    return {verticalController.position->minScrollExtent(), verticalController.position->maxScrollExtent()};
}

void MindScrollState::jumpTo(QPointF offset) {
    if (horizontalController.hasClients())
        horizontalController.position->jumpTo(offset.x());
    if (verticalController.hasClients())
        verticalController.position->jumpTo(offset.y());
}

void MindScrollState::scrollToNode(const MindNodePtr &node, bool expandParents) {
    if (!node)
        return;
    const std::optional<QSizeF> viewport = controller->layoutState().viewportSize;
    if (!viewport)
        return;
    if (expandParents && controller->setParentExpand(node)) {
        // The newly shown branch is laid out and drawn first.
        QPointer<MindScrollState> self(this);
        // The second pass runs with expandParents false, so a request is put off at most once. The
        // lambda holds its own node pointer, which keeps the node alive until the event loop gets
        // there.
        QTimer::singleShot(0, this, [self, node] {
            if (self)
                self->scrollToNode(node, false);
        });
        return;
    }
    // The rectangle is relative to the viewport, so a target is the current offset plus the
    // overshoot. With pixels at 300, a margin of 20, a viewport 800 wide and a right edge at 850,
    // it is 300 + 850 + 20 - 800 = 370.
    const QRectF rect = node->getStackRect(*viewport, xOffset(), yOffset(), controller->scale);
    if (horizontalController.hasClients()) {
        MindScrollPosition *position = horizontalController.position;
        std::optional<double> target;
        if (rect.left() - kScrollMargin < 0)
            target = position->pixels() + rect.left() - kScrollMargin;
        // Tested last, so the right edge decides when the node sticks out on both sides.
        if (rect.right() + kScrollMargin > viewport->width())
            target = position->pixels() + rect.right() + kScrollMargin - viewport->width();
        if (target)
            position->animateTo(*target, kScrollAnimationMs, MindScrollCurve::ease);
    }
    if (verticalController.hasClients()) {
        MindScrollPosition *position = verticalController.position;
        std::optional<double> target;
        if (rect.top() - kScrollMargin < 0)
            target = position->pixels() + rect.top() - kScrollMargin;
        if (rect.bottom() + kScrollMargin > viewport->height())
            target = position->pixels() + rect.bottom() + kScrollMargin - viewport->height();
        if (target)
            position->animateTo(*target, kScrollAnimationMs, MindScrollCurve::ease);
    }
}

// Starting a running timer restarts it, so a burst of calls gives one timeout, kScrollEndDelayMs
// after the last call.
void MindScrollState::onScrollEnd() { scrollEndTimer.start(); }

void MindScrollState::scrollEndFired() {
    const std::optional<double> x = xOffset();
    const std::optional<double> y = yOffset();
    if (x == lastXOffset && y == lastYOffset)
        return;
    lastXOffset = x;
    lastYOffset = y;
    Q_EMIT changed();
    fireAndForget(controller->firePositionChange());
}

} // namespace zorv::mindmap
