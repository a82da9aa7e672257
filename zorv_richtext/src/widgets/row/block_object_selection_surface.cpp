/*
 * Wraps a block without text so that the editor can treat it as one object with two caret offsets,
 * 0 and 1. Mounting takes over the tap state of the surface being replaced, if it shows the same
 * block, and puts a geometry entry in the registry; unmounting takes the entry out again. Layout
 * and painting go to the child first, and the surface then adds its own size and the selection
 * mark. A press is followed here for double taps and also offered to the child. The painting
 * helpers at the end stand on their own.
 */
#include "widgets/row/block_object_selection_surface.h"

#include "widgets/inline_text_layout.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/widgets/block_geometry_registry.h"
#include "zorv_richtext/widgets/block_render_context.h"

#include <QLineF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zorv::richtext {

// What lives on while the row is rebuilt: the tap history and the surface that shows it now.
struct BlockObjectSelectionSurface::State {
    // A raw pointer that the delayed activation follows, so a surface must clear it before it goes
    // away.
    BlockObjectSelectionSurface *owner = nullptr;
    // Set by a tap that may become the first of a pair; lastTapPosition has a meaning only while
    // this holds a time.
    std::optional<qint64> lastTapTime;
    QPointF lastTapPosition;
    // Empty while no press is followed. An empty optional equals no pointer id, so the moves and
    // releases of other pointers change nothing.
    std::optional<int> trackedPointer;
    QPointF downPosition;
    // Stays set once the pointer has gone too far, even if it comes back before the release.
    bool moved = false;
    bool hadOnActivate = false;

    void clearTaps() { lastTapTime.reset(); }
};

namespace {

// The answers of an object's entry on a box of the size; none or 0 without a box.
int objectOffsetAt(const std::optional<QSizeF> &size, const QPointF &point, Qt::LayoutDirection direction) {
    if (!size || size->isEmpty() || size->width() <= 0)
        return 0;
    // The exact middle goes to the right half when reading left to right: on a width of 200, x 100
    // gives 1. Right to left, x 100 gives 0 and x 99 gives 1.
    const double half = size->width() / 2;
    if (direction == Qt::RightToLeft)
        return point.x() < half ? 1 : 0;
    return point.x() >= half ? 1 : 0;
}

std::optional<QRectF> objectCaretRect(const std::optional<QSizeF> &size, int offset) {
    if (!size || size->isEmpty())
        return std::nullopt;
    // The caret has the full height and is 1.5 wide. On a 200 by 80 box offset 0 puts it at x 0,
    // and offset 1 at x 200, where it starts on the right edge and lies outside the box.
    return QRectF(offset <= 0 ? 0 : size->width(), 0, 1.5, size->height());
}

std::optional<QRectF> objectComposingRect(const std::optional<QSizeF> &size, int start, int end) {
    // Offsets out of range are pulled in, and an end before the start collapses onto it: (0, 5)
    // becomes the whole box, while (1, 0) becomes 1 to 1 and gives the caret at offset 1.
    const int s = std::clamp(start, 0, 1);
    const int e = std::clamp(end, s, 1);
    if (e == s)
        return objectCaretRect(size, s);
    if (!size || size->isEmpty())
        return std::nullopt;
    return QRectF(QPointF(), *size);
}

} // namespace

BlockObjectSelectionSurface::BlockObjectSelectionSurface(Settings settings, std::unique_ptr<BlockRenderNode> child)
    : _settings(std::move(settings)), _child(std::move(child)), _state(std::make_shared<State>()) {
    // The child's box hangs under this one and is never moved from here, which is why paint and
    // events can be handed on without shifting coordinates.
    if (_child)
        _child->box()->setParent(box());
}

BlockObjectSelectionSurface::~BlockObjectSelectionSurface() {
    if (_state && _state->owner == this)
        _state->owner = nullptr;
}

void BlockObjectSelectionSurface::mount(RenderNodeHost &host, BlockRenderNode *previous) {
    BlockRenderNode::mount(host, previous);
    auto *earlier = dynamic_cast<BlockObjectSelectionSurface *>(previous);
    if (earlier && earlier->_settings.blockId == _settings.blockId) {
        // Sharing the state lets a double tap complete even if the row is rebuilt between its two
        // taps. For another block the fresh state from the constructor stays.
        _state = earlier->_state;
        // An action that appeared or vanished with the rebuild ends a pending pair, so a tap made
        // under the old setting doesn't count under the new one.
        if (_state->hadOnActivate != bool(_settings.onActivate))
            _state->clearTaps();
    }
    _state->owner = this;
    _state->hadOnActivate = bool(_settings.onActivate);
    // The child is offered the earlier surface's child even when the block ids differ; whether it
    // can take anything over is its own decision.
    if (_child)
        _child->mount(host, earlier ? earlier->_child.get() : nullptr);
    registerEntry();
}

void BlockObjectSelectionSurface::unmount() {
    unregisterEntry();
    if (_child)
        _child->unmount();
    // A newer surface may already have put itself in as owner of the shared state, and its pointer
    // must survive the old one's unmount.
    if (_state->owner == this)
        _state->owner = nullptr;
    BlockRenderNode::unmount();
}

void BlockObjectSelectionSurface::registerEntry() {
    if (!_settings.geometryRegistry)
        return;
    BlockEntry entry;
    entry.blockId = _settings.blockId;
    entry.blockIndex = _settings.blockIndex;
    entry.path = _settings.path;
    entry.textLength = 1;
    entry.textKey = box();
    // The entry's functions hold the box weakly and don't capture the surface. Once the box is
    // gone they answer with 0 or no rectangle instead of keeping it alive.
    std::weak_ptr<RenderBox> key = box();
    const Qt::LayoutDirection direction = _settings.direction;
    auto boxOf = [key]() -> std::optional<RenderBoxGeometry> {
        const auto b = key.lock();
        return b ? b->renderBox() : std::nullopt;
    };
    auto sizeOf = [boxOf]() -> std::optional<QSizeF> {
        const auto geometry = boxOf();
        return geometry ? std::optional<QSizeF>(geometry->size) : std::nullopt;
    };
    entry.offsetForLocalPosition = [sizeOf, direction](const QPointF &point) {
        return objectOffsetAt(sizeOf(), point, direction);
    };
    // The object counts as a single word, so selecting a word at either offset takes all of it.
    entry.wordRangeAt = [](int) { return TextOffsetRange{0, 1}; };
    entry.localCaretRectAt = [sizeOf](int offset) { return objectCaretRect(sizeOf(), offset); };
    entry.caretRectAt = [boxOf](int offset) -> std::optional<QRectF> {
        const auto geometry = boxOf();
        const auto local = objectCaretRect(geometry ? std::optional<QSizeF>(geometry->size) : std::nullopt, offset);
        if (!geometry || !local)
            return std::nullopt;
        // Only the corner is mapped to global coordinates; the caret keeps its local size.
        return QRectF(geometry->localToGlobal(local->topLeft()), local->size());
    };
    entry.localComposingRectForRange = [sizeOf](int start, int end) { return objectComposingRect(sizeOf(), start, end); };
    // There are no lines inside the object to move between, so this is a default result whatever
    // the arguments.
    entry.verticalMoveAt = [](int, bool, std::optional<double>) { return VerticalMoveResult{}; };
    _settings.geometryRegistry->registerEntry(std::move(entry));
}

void BlockObjectSelectionSurface::unregisterEntry() {
    if (_settings.geometryRegistry)
        _settings.geometryRegistry->unregisterEntry(_settings.blockId, _settings.path, box());
}

std::optional<QSizeF> BlockObjectSelectionSurface::laidOutSize() const {
    // Before the first layout there is no size, and the three public geometry methods then give 0
    // or nothing.
    return box()->isLaidOut() ? std::optional<QSizeF>(box()->size()) : std::nullopt;
}

int BlockObjectSelectionSurface::offsetForLocalPosition(const QPointF &point) const {
    return objectOffsetAt(laidOutSize(), point, _settings.direction);
}

std::optional<QRectF> BlockObjectSelectionSurface::localCaretRectAt(int offset) const {
    return objectCaretRect(laidOutSize(), offset);
}

std::optional<QRectF> BlockObjectSelectionSurface::localComposingRectForRange(int start, int end) const {
    return objectComposingRect(laidOutSize(), start, end);
}

double BlockObjectSelectionSurface::layout(double width) {
    // The child must be laid out before its box is read. The surface takes the child's width, not
    // the offered one, so caret and mark sit on the edges of a narrower object.
    const double height = _child ? _child->layout(width) : 0;
    const QSizeF size = _child ? _child->box()->size() : QSizeF(width, 0);
    box()->setSize(QSizeF(size.width(), height));
    return height;
}

bool BlockObjectSelectionSurface::isSelected() const {
    return selectionTouchesPath(_settings.selection, _settings.blockIndex, _settings.blockId, _settings.path, 1);
}

void BlockObjectSelectionSurface::paint(QPainter &painter, const QRectF &clip) const {
    if (_child)
        _child->paint(painter, clip);
    // The overlay flag only governs painting; isSelected() answers the same either way.
    if (!_settings.showSelectionOverlay || !isSelected())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = _settings.primary;
    fill.setAlpha(24);
    painter.setBrush(fill);
    painter.setPen(QPen(_settings.primary, 2));
    // The inset of 1 is half the pen width and keeps the stroke within the box: on 200 by 80 the
    // rectangle is 198 by 78 and the stroke's outer edge meets the box. Being drawn after the
    // child, the light fill tints its content.
    painter.drawRoundedRect(QRectF(QPointF(), box()->size()).adjusted(1, 1, -1, -1), 6, 6);
    painter.restore();
}

bool BlockObjectSelectionSurface::hasLastTap() const { return _state->lastTapTime.has_value(); }

bool BlockObjectSelectionSurface::pointerEvent(const RowPointerEvent &event) {
    State &s = *_state;
    bool taken = false;
    switch (event.kind) {
    case RowPointerEvent::Kind::down:
        // A press that can't start a tap, for want of an action, by another button or in an
        // excluded area, also breaks a pending pair.
        if (_settings.onActivate && event.isPrimary() &&
            !(_settings.geometryRegistry && _settings.geometryRegistry->isSelectionExcluded(event.globalPosition))) {
            s.trackedPointer = event.pointer;
            s.downPosition = event.localPosition;
            s.moved = false;
            taken = true;
        } else {
            s.trackedPointer.reset();
            s.clearTaps();
        }
        // The child sees the press even when it is followed here, and its answer decides whether
        // it gets the rest of the gesture.
        _childHasPointer = _child && _child->pointerEvent(event);
        return taken || _childHasPointer;
    case RowPointerEvent::Kind::move:
        if (s.trackedPointer == event.pointer && QLineF(event.localPosition, s.downPosition).length() > activationDistance)
            s.moved = true;
        break;
    case RowPointerEvent::Kind::up:
        if (s.trackedPointer == event.pointer) {
            s.trackedPointer.reset();
            if (s.moved) {
                // A drag is no tap, and it also drops the tap before it.
                s.clearTaps();
            } else if (s.lastTapTime && event.timeMs - *s.lastTapTime <= activationIntervalMs &&
                       QLineF(event.localPosition, s.lastTapPosition).length() <= activationDistance) {
                // Times and places are compared from release to release. Releases at 1000 ms on
                // (50, 20) and 1250 ms on (58, 26) are 250 ms and 10 apart, so they activate.
                // Clearing here makes a third quick tap the first of a new pair.
                s.clearTaps();
                // The row may be rebuilt or removed before the callback runs. The weak state leads
                // to the surface mounted by then and its current action, or to nothing.
                std::weak_ptr<State> weak = _state;
                if (host())
                    host()->addPostFrameCallback([weak] {
                        const auto state = weak.lock();
                        if (state && state->owner && state->owner->_settings.onActivate)
                            state->owner->_settings.onActivate();
                    });
            } else {
                // A first tap, or one too late or too far from the last, starts a new pair.
                s.lastTapTime = event.timeMs;
                s.lastTapPosition = event.localPosition;
            }
        }
        break;
    case RowPointerEvent::Kind::cancel:
        if (s.trackedPointer == event.pointer)
            s.trackedPointer.reset();
        // A cancel drops the pending tap even when it belongs to a pointer that isn't followed.
        s.clearTaps();
        break;
    }
    if (_childHasPointer && _child) {
        // The flag is lowered after the child has had the release or cancel, so it sees the end of
        // its gesture.
        _child->pointerEvent(event);
        if (event.kind == RowPointerEvent::Kind::up || event.kind == RowPointerEvent::Kind::cancel)
            _childHasPointer = false;
    }
    return true;
}

void BlockObjectSelectionSurface::wheelEvent(const RowWheelEvent &event) {
    if (_child)
        _child->wheelEvent(event);
}

void BlockObjectSelectionSurface::hoverEvent(const RowHoverEvent &event) {
    if (_child)
        _child->hoverEvent(event);
}

RowHover BlockObjectSelectionSurface::hover() const { return _child ? _child->hover() : RowHover{}; }

bool BlockObjectSelectionSurface::keyEvent(const RowKeyEvent &event) { return _child && _child->keyEvent(event); }

bool objectBlockSelected(const BlockNode &block, const BlockRenderContext &context) {
    // Uses the same path and length as the surface, so a renderer can ask before any surface
    // exists and get the same answer.
    return selectionTouchesPath(context.selection, context.blockIndex, block.id(), PositionPath::blockObject(block.id()), 1);
}

std::unique_ptr<BlockRenderNode> withSelectableObjectBlock(const BlockNode &block, const BlockRenderContext &context,
                                                           const EditorViewContext &view,
                                                           std::unique_ptr<BlockRenderNode> child,
                                                           bool showSelectionOverlay, std::function<void()> onActivate) {
    BlockObjectSelectionSurface::Settings settings;
    settings.blockId = block.id();
    settings.blockIndex = context.blockIndex;
    settings.path = PositionPath::blockObject(block.id());
    settings.selection = context.selection;
    // Kept as a plain pointer and used again on unmount, so the registry has to outlive the
    // mounted surface.
    settings.geometryRegistry = context.geometryRegistry;
    settings.onActivate = std::move(onActivate);
    settings.showSelectionOverlay = showSelectionOverlay;
    settings.direction = view.direction;
    settings.primary = view.themeOrDefault().primary;
    return std::make_unique<BlockObjectSelectionSurface>(std::move(settings), std::move(child));
}

void paintMediaSelectionStroke(QPainter &painter, const QRectF &frame, const QColor &primary) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(primary, 2));
    painter.drawRoundedRect(frame.adjusted(1, 1, -1, -1), 12, 12);
    painter.restore();
}

void DashedRRectBorderPainter::paint(QPainter &painter, const QSizeF &size) const {
    QPainterPath outline;
    // Half of the default stroke width of 1, which keeps the line inside the size.
    outline.addRoundedRect(QRectF(QPointF(), size).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color, strokeWidth));
    const double length = outline.length();
    // With dashes of 7 and gaps of 4 the starts are 0, 11, 22 and so on. An outline 25 long ends
    // with a dash from 22 to 25. The sum of dash and gap must be above 0, or the loop doesn't
    // advance.
    for (double start = 0; start < length; start += dashLength + gapLength) {
        const double end = std::min(start + dashLength, length);
        QPainterPath dash;
        // About one segment per unit of length, so that a dash bends with the corners: 7 segments
        // for a full dash and at least 2 for a short rest.
        const int steps = std::max(2, int(std::ceil((end - start) / 1.0)));
        for (int i = 0; i <= steps; ++i) {
            const double at = start + (end - start) * i / steps;
            // Percent isn't linear in length where a path has curves, so the length has to be
            // converted first for the dashes to come out even.
            const QPointF p = outline.pointAtPercent(outline.percentAtLength(at));
            if (i == 0)
                dash.moveTo(p);
            else
                dash.lineTo(p);
        }
        painter.drawPath(dash);
    }
    painter.restore();
}

} // namespace zorv::richtext
