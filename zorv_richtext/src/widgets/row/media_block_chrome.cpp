/*
 * Wraps a media row's surface and keeps an anchor for the floating object toolbar in step with it.
 * Layout places a flat anchor box over the media frame. Mounting, layout and the controller's
 * listener ask for a sync, which runs after the frame and reports the anchor in window
 * coordinates, then shows or hides the toolbar. A shared state carries the anchor's owner from one
 * chrome to the next when a row is rebuilt, so that the toolbar stays tied to the same block.
 */
#include "widgets/row/media_block_chrome.h"

#include "widgets/object/object_block_toolbar_overlay_controller.h"
#include "widgets/object/object_block_toolbar_overlay_host.h"

#include <QAbstractScrollArea>
#include <QWidget>

#include <cmath>
#include <limits>

namespace zorv::richtext {

// What lives on while the row is rebuilt: the anchor's identity and the node that holds it now.
struct MediaBlockChrome::State {
    // Not owned. It points to the mounted chrome that speaks for the anchor and is null when there
    // is none, so callbacks check it first.
    MediaBlockChrome *node = nullptr;
    // The controller knows the anchor by this owner; since it lives in the shared state, a rebuilt
    // row updates the same anchor instead of adding a second one.
    ObjectBlockToolbarOwner owner = makeObjectBlockToolbarOwner();
    QString blockId;
    ObjectBlockToolbarOverlayController *controller = nullptr;
    bool syncScheduled = false;
};

// Both boxes hang below the chrome's own box, so their offsets are relative to the row. The
// toolbar identity is a new allocation for each chrome, so a rebuilt row hands over a different
// pointer along with its new settings.
MediaBlockChrome::MediaBlockChrome(MediaBlockChromeSettings settings, std::unique_ptr<BlockRenderNode> surface)
    : _settings(std::move(settings)), _surface(std::move(surface)), _state(std::make_shared<State>()),
      _anchorBox(std::make_shared<RenderBox>()), _toolbarIdentity(std::make_shared<const int>(0)) {
    _state->blockId = _settings.blockId;
    _state->controller = _settings.overlayController;
    if (_surface)
        _surface->box()->setParent(box());
    _anchorBox->setParent(box());
}

// A later chrome may have taken over the state, so the pointer is cleared only while it still
// names this one.
MediaBlockChrome::~MediaBlockChrome() {
    if (_state && _state->node == this)
        _state->node = nullptr;
}

// The earlier state is adopted only for the same block and the same controller; otherwise the
// fresh state, with a new owner, stays. Once the node points here, unmounting the earlier chrome
// no longer unregisters the anchor.
void MediaBlockChrome::mount(RenderNodeHost &host, BlockRenderNode *previous) {
    BlockRenderNode::mount(host, previous);
    auto *earlier = dynamic_cast<MediaBlockChrome *>(previous);
    if (earlier && earlier->_state->blockId == _settings.blockId &&
        earlier->_state->controller == _settings.overlayController)
        _state = earlier->_state;
    _state->node = this;
    // A callback asked for by the earlier chrome may still be pending; clearing the flag lets this
    // one schedule through its own host.
    _state->syncScheduled = false;
    if (_surface)
        _surface->mount(host, earlier ? earlier->_surface.get() : nullptr);
    if (_settings.overlayController)
        _syncListener = _settings.overlayController->addAnchorSyncListener([this] { scheduleAnchorSync(); });
    scheduleAnchorSync();
}

void MediaBlockChrome::unmount() {
    if (_settings.overlayController) {
        _settings.overlayController->removeAnchorSyncListener(_syncListener);
        // After a handover the anchor belongs to the new chrome, so only the current holder may
        // unregister it.
        if (_state->node == this)
            _settings.overlayController->unregisterAnchor(_state->owner);
    }
    if (_state->node == this)
        _state->node = nullptr;
    if (_surface)
        _surface->unmount();
    _anchorBox->detach();
    BlockRenderNode::unmount();
}

double MediaBlockChrome::estimatedToolbarWidth() const {
    return estimatedObjectToolbarWidth(_settings.editable || bool(_settings.onMediaResourceAction));
}

QRectF MediaBlockChrome::anchorRect() const { return QRectF(_anchorBox->offset(), _anchorBox->size()); }

// Negative or NaN widths become 0. At width 600 a frame of 320 gives an anchor of 320, a frame of
// 900 is cut to 600, and no frame gives 600. At width 0 a frame of 320 is used as it is, and
// without a frame the estimated toolbar width stands in.
double MediaBlockChrome::layout(double width) {
    _width = std::max(0.0, width);
    const double height = _surface ? _surface->layout(_width) : 0;
    double anchorWidth = estimatedToolbarWidth();
    const std::optional<double> f = _settings.frameWidth;
    const bool roomy = std::isfinite(_width) && _width > 0;
    if (f && std::isfinite(*f) && *f > 0)
        anchorWidth = roomy ? std::min(*f, _width) : *f;
    else if (roomy)
        anchorWidth = _width;
    _anchorBox->setOffset(QPointF(alignedLeft(_settings.mediaAlignment, _width, anchorWidth, _settings.direction), anchorTop));
    _anchorBox->setSize(QSizeF(anchorWidth, 0));
    box()->setSize(QSizeF(_width, height));
    scheduleAnchorSync();
    return height;
}

void MediaBlockChrome::setFrameWidth(std::optional<double> width) {
    if (_settings.frameWidth == width)
        return;
    _settings.frameWidth = width;
    // Before the first layout with a real width there is nothing to redo; the next layout reads
    // the new frame width.
    if (_width > 0)
        layout(_width);
    if (host())
        host()->repaintBox(*box(), QRectF(QPointF(), box()->size()));
}

// A cursor chosen by the surface wins over the pointing hand.
RowHover MediaBlockChrome::hover() const {
    RowHover inner = _surface ? _surface->hover() : RowHover{};
    if (_settings.clickCursor && !inner.cursor)
        inner.cursor = Qt::PointingHandCursor;
    return inner;
}

ObjectBlockToolbarSettings MediaBlockChrome::toolbarSettings() const {
    ObjectBlockToolbarSettings s;
    s.blockIndex = _settings.blockIndex;
    s.blockCount = _settings.blockCount;
    s.editable = _settings.editable;
    s.isImage = _settings.isImage;
    s.isVideo = _settings.isVideo;
    s.alignment = _settings.alignment;
    s.isMedia = true;
    s.onObjectAction = _settings.onObjectAction;
    s.onMediaResourceAction = _settings.onMediaResourceAction;
    s.onEditImageDescription = _settings.onEditImageDescription;
    s.onPreviewMedia = _settings.onPreviewMedia;
    return s;
}

// Waits until the frame is done, so the anchor is measured in its final place. Mounting and layout
// in one frame share a single callback. The weak pointer lets the state go away before the
// callback runs.
void MediaBlockChrome::scheduleAnchorSync() {
    if (!_settings.overlayController || !host() || _state->node != this || _state->syncScheduled)
        return;
    _state->syncScheduled = true;
    std::weak_ptr<State> weak = _state;
    host()->addPostFrameCallback([weak] {
        const auto state = weak.lock();
        if (!state)
            return;
        // Cleared before syncing, so that a request made during the sync can schedule the next
        // one.
        state->syncScheduled = false;
        if (state->node)
            state->node->syncAnchor();
    });
}

void MediaBlockChrome::syncAnchor() {
    ObjectBlockToolbarOverlayController *controller = _settings.overlayController;
    if (!controller || _state->node != this)
        return;
    const std::optional<RenderBoxGeometry> geometry = _anchorBox->renderBox();
    // Without geometry there is no place to report, so the anchor is withdrawn instead of keeping
    // an old position.
    if (!geometry) {
        controller->unregisterAnchor(_state->owner);
        return;
    }
    const QRectF global = geometry->globalRect();
    const QWidget *window = _settings.view ? _settings.view->window() : nullptr;
    const QRectF rect = window ? QRectF(window->mapFromGlobal(global.topLeft()), global.size()) : global;
    // Without a window the band has no lower end and the rectangle stays in global coordinates.
    // With one, a viewport starting 40 below the window's top and 500 high gives a band from 40 to
    // 540.
    double visibleTop = 0;
    double visibleBottom = std::numeric_limits<double>::infinity();
    if (window) {
        const auto *area = qobject_cast<const QAbstractScrollArea *>(_settings.view);
        const QWidget *viewport = area ? area->viewport() : _settings.view;
        visibleTop = viewport->mapTo(window, QPoint(0, 0)).y();
        visibleBottom = visibleTop + viewport->height();
    }
    // The anchor is reported even when the row is not selected or is scrolled away; only the
    // toolbar is hidden then.
    controller->updateAnchor(ObjectBlockToolbarAnchorSnapshot{_state->owner, rect, visibleTop, visibleBottom,
                                                               _settings.blockId, _settings.blockIndex});
    if (objectToolbarAnchorOutsideBand(rect, visibleTop, visibleBottom) || !_settings.selected) {
        controller->hide(_state->owner);
        return;
    }
    ObjectBlockToolbarOverlayRequest request;
    request.owner = _state->owner;
    request.anchorRect = rect;
    request.visibleTop = visibleTop;
    request.visibleBottom = visibleBottom;
    request.blockId = _settings.blockId;
    request.blockIndex = _settings.blockIndex;
    // The builder holds copies of the settings and theme, so it can run after this chrome is gone.
    const ObjectBlockToolbarSettings toolbar = toolbarSettings();
    const EditorTheme theme = _settings.theme;
    request.toolbarBuilder = [toolbar, theme]() -> QWidget * { return new FloatingObjectBlockToolbar(toolbar, theme); };
    request.toolbarIdentity = _toolbarIdentity;
    request.minToolbarWidth = estimatedToolbarWidth();
    controller->show(std::move(request));
}

} // namespace zorv::richtext
