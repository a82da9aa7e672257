/*
 * Decides which object block's toolbar is shown and where. Blocks report anchors and send show and
 * hide requests; the controller keeps one current request and notifies its listeners when it
 * changes. While a route handoff is open, the toolbar is taken down and requests are parked
 * instead of shown. Completing the ticket restores the parked request only if its source and
 * anchor are still registered.
 */
#include "widgets/object/object_block_toolbar_overlay_controller.h"

#include <QSizeF>

#include <algorithm>

namespace zorv::richtext {

// A band whose bottom lies above its top counts as no limit, so the result is false. Touching an
// edge is still inside: with a band of 0 to 400, an anchor starting at 400 is kept and one
// starting at 401 is outside.
bool objectToolbarAnchorOutsideBand(const QRectF &anchorRect, double visibleTop, double visibleBottom) {
    return visibleBottom >= visibleTop && (anchorRect.bottom() < visibleTop || anchorRect.top() > visibleBottom);
}

std::optional<QRectF> objectBlockToolbarPlacement(const ObjectBlockToolbarOverlayRequest &request, double overlayWidth,
                                                  std::optional<QSizeF> measuredSize) {
    if (objectToolbarAnchorOutsideBand(request.anchorRect, request.visibleTop, request.visibleBottom))
        return std::nullopt;
    const double w = std::max(0.0, overlayWidth);
    const double height = measuredSize ? measuredSize->height() : request.estimatedToolbarHeight;
    const double minWidth = std::min(request.minToolbarWidth, w);
    const double width = std::clamp(measuredSize ? measuredSize->width() : minWidth, 0.0, w);
    // Right-aligned with the anchor, then kept inside the overlay. For an anchor ending at 500, a
    // width of 70 and an overlay of 480, the wanted 430 becomes 410.
    const double left = std::clamp(request.anchorRect.right() - width, 0.0, std::max(0.0, w - width));
    // Above the anchor by the gap, but not above the visible top: an anchor at 100 with height 36
    // and gap 6 gives 58, while one at 20 is held at the visible top and the toolbar overlaps the
    // object.
    const double top = std::max(request.anchorRect.top() - height - request.gap, request.visibleTop);
    return QRectF(left, top, width, height);
}

// Padding of 4 at each side, 32 per button and 2 between buttons: 40 for one button, 74 for two.
double estimatedObjectToolbarWidth(bool editableOrResourceActions) {
    const int n = editableOrResourceActions ? 2 : 1;
    return 4 + 32.0 * n + 2.0 * (n - 1) + 4;
}

namespace {
// The second test lets a new owner for the same block replace the request of the old one.
bool sameActiveBlock(const ObjectBlockToolbarOverlayRequest &a, const ObjectBlockToolbarOverlayRequest &b) {
    return a.owner == b.owner || (a.blockId == b.blockId && a.blockIndex == b.blockIndex);
}
} // namespace

void ObjectBlockToolbarOverlayController::show(ObjectBlockToolbarOverlayRequest request) {
    if (_disposed)
        return;
    if (_handoffToken) {
        // The latest request replaces any parked one, whichever block it belongs to;
        // completeHandoff() checks it again.
        _pendingRestoreRequest = std::move(request);
        _restorePending = true;
        return;
    }
    // The first toolbar keeps its place until it is hidden.
    if (_request && !sameActiveBlock(*_request, request))
        return;
    _request = std::move(request);
    notify();
}

// An empty owner hides whatever is shown; otherwise only the owner of the current request can hide
// it, so a late call from another block has no effect.
void ObjectBlockToolbarOverlayController::hide(const ObjectBlockToolbarOwner &owner) {
    if (_disposed)
        return;
    if (_handoffToken) {
        if (!owner) {
            _pendingRestoreRequest.reset();
            _restorePending = false;
            // A hide for everyone also ends the handoff's source, so completing the ticket
            // restores nothing.
            _handoffSourceActive = false;
        } else if (_pendingRestoreRequest && _pendingRestoreRequest->owner == owner) {
            _pendingRestoreRequest.reset();
            _restorePending = false;
        }
        return;
    }
    if (_request && (!owner || owner == _request->owner)) {
        _request.reset();
        notify();
    }
}

void ObjectBlockToolbarOverlayController::updateAnchor(ObjectBlockToolbarAnchorSnapshot snapshot) {
    if (_disposed)
        return;
    const QString id = snapshot.blockId;
    // One snapshot is kept per block id, and a newer one replaces it whoever its owner is.
    // Listeners are not notified here.
    _anchors[id] = std::move(snapshot);
}

void ObjectBlockToolbarOverlayController::unregisterAnchor(const ObjectBlockToolbarOwner &owner) {
    if (_disposed)
        return;
    for (auto it = _anchors.begin(); it != _anchors.end();)
        it = it->second.owner == owner ? _anchors.erase(it) : std::next(it);
    // Once its source is gone the handoff can no longer restore, but the token stays until the
    // ticket is completed, so further show() calls are still parked.
    if (_handoffToken && _handoffSourceOwner == owner) {
        _pendingRestoreRequest.reset();
        _restorePending = false;
        _handoffSourceActive = false;
    }
    hide(owner);
}

std::optional<ObjectBlockToolbarAnchorSnapshot> ObjectBlockToolbarOverlayController::anchorFor(const QString &blockId,
                                                                                               int blockIndex) const {
    if (_disposed)
        return std::nullopt;
    const auto it = _anchors.find(blockId);
    // The index must match too, so a snapshot reported before a block moved is not used for its
    // new position.
    if (it == _anchors.end() || it->second.blockIndex != blockIndex)
        return std::nullopt;
    return it->second;
}

ObjectBlockToolbarOverlayHandoff ObjectBlockToolbarOverlayController::beginRouteHandoff(const QString &blockId,
                                                                                     int blockIndex) {
    ObjectBlockToolbarOverlayHandoff ticket;
    // The token is identified by its address, and the number in it is never read. A ticket
    // returned early keeps an empty controller, so it is inactive and completing it has no effect
    // on the controller.
    ticket._token = std::make_shared<const int>(0);
    if (_disposed || _handoffToken)
        return ticket;
    ObjectBlockToolbarOwner source;
    // The shown request is preferred as source, then a registered anchor. A handoff can thus start
    // with no toolbar visible, in which case nothing is marked for restoring.
    if (_request && _request->blockId == blockId && _request->blockIndex == blockIndex)
        source = _request->owner;
    else if (const auto anchor = anchorFor(blockId, blockIndex))
        source = anchor->owner;
    if (!source)
        return ticket;
    // All handoff state is set before notify() below, so a listener that calls show() in response
    // has its request parked.
    _handoffToken = ticket._token;
    _handoffBlockId = blockId;
    _handoffBlockIndex = blockIndex;
    _handoffSourceOwner = source;
    _pendingRestoreRequest = _request;
    _handoffSourceActive = true;
    _restorePending = _request.has_value();
    // The ticket holds the controller weakly and does not prolong its life. This needs the
    // controller to be owned by a shared_ptr; otherwise the pointer is empty.
    ticket._controller = weak_from_this();
    if (_request) {
        _request.reset();
        notify();
    }
    return ticket;
}

bool ObjectBlockToolbarOverlayController::handoffActive(const std::shared_ptr<const int> &token) const {
    if (_disposed || !token || token != _handoffToken || !_handoffSourceActive || _handoffBlockId.isEmpty())
        return false;
    // The source block must still be registered at the same index by the same owner.
    const auto anchor = anchorFor(_handoffBlockId, _handoffBlockIndex);
    return anchor && anchor->owner == _handoffSourceOwner;
}

void ObjectBlockToolbarOverlayController::clearHandoff() {
    _handoffToken.reset();
    _handoffBlockId.clear();
    _handoffBlockIndex = 0;
    _handoffSourceOwner.reset();
    _pendingRestoreRequest.reset();
    _handoffSourceActive = false;
    _restorePending = false;
}

void ObjectBlockToolbarOverlayController::completeHandoff(const std::shared_ptr<const int> &token) {
    if (_disposed || !token || token != _handoffToken)
        return;
    // Both values are taken before clearHandoff(), which erases them. Clearing first also means
    // that the notify() below runs with no handoff open.
    const bool restore = _restorePending && handoffActive(token);
    const std::optional<ObjectBlockToolbarOverlayRequest> pending = _pendingRestoreRequest;
    clearHandoff();
    if (!restore || !pending)
        return;
    // The parked request may belong to another block than the source, so its own anchor is checked
    // as well. The geometry is then taken from that anchor, because the block may have scrolled
    // meanwhile.
    const auto anchor = anchorFor(pending->blockId, pending->blockIndex);
    if (!anchor || anchor->owner != pending->owner)
        return;
    ObjectBlockToolbarOverlayRequest request = *pending;
    request.anchorRect = anchor->anchorRect;
    request.visibleTop = anchor->visibleTop;
    request.visibleBottom = anchor->visibleBottom;
    request.gap = 6;
    request.estimatedToolbarHeight = 36;
    _request = std::move(request);
    notify();
}

// Final: the methods above return early from now on, and the listeners are dropped without a last
// notification.
void ObjectBlockToolbarOverlayController::dispose() {
    if (_disposed)
        return;
    _disposed = true;
    _request.reset();
    _anchors.clear();
    clearHandoff();
    _listeners.clear();
    _anchorSyncListeners.clear();
}

bool ObjectBlockToolbarOverlayHandoff::isActive() const {
    if (_completed)
        return false;
    const auto controller = _controller.lock();
    return controller && controller->handoffActive(_token);
}

void ObjectBlockToolbarOverlayHandoff::complete() {
    if (_completed)
        return;
    // Set before the controller is called, so a listener that completes the same ticket again
    // during notify() does nothing.
    _completed = true;
    if (const auto controller = _controller.lock())
        controller->completeHandoff(_token);
}

} // namespace zorv::richtext
