/*
 * Builds the leading-edge chrome of a block row and routes everything that reaches the row between
 * three parts: the drag handle, the heading collapse button and the wrapped child node. The
 * editor's side first decides whether a row needs chrome, then wraps the renderer's node with
 * settings whose callbacks lead back into the editor. Layout gives the child what is left beside
 * the chrome column, and painting, hit tests and hover all use the boxes it places. A press
 * belongs to the part it landed on until release or cancel, and key focus belongs to at most one
 * control. Rows are rebuilt often, so mounting takes over the press, hover, drag and focus of the
 * chrome it replaces.
 */
#include "widgets/row/row_chrome.h"

#include "widgets/block_actions.h"
#include "widgets/editor_text_styles.h"
#include "widgets/popup/block_toolbar_icon_button.h"
#include "widgets/zorv_rich_text_editor_p.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/controller/zorv_outline_controller.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/widgets/object_block_action.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QTimer>

#include <cmath>

namespace zorv::richtext {

namespace {

constexpr int kRowDimMs = 150;
constexpr double kDraggedRowOpacity = 0.3;

// The clock starts on its first use, so its readings mean something only relative to each other.
// They are never negative, which leaves -1 free in _fadeStart to mean that no fade has begun.
qint64 chromeClockMs() {
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.elapsed();
}

bool isEnterOrSpace(const RowKeyEvent &event) {
    return event.key == Qt::Key_Return || event.key == Qt::Key_Enter || event.key == Qt::Key_Space;
}

} // namespace

// ---- the heading collapse button ----

HeadingCollapseButton::HeadingCollapseButton(QString blockId, HeadingCollapseState state,
                                             BlockGeometryRegistry *registry,
                                             std::function<void(const QString &)> onToggled, EditorTheme theme)
    : _blockId(std::move(blockId)), _state(state), _registry(registry), _onToggled(std::move(onToggled)),
      _theme(std::move(theme)), _box(std::make_shared<RenderBox>()) {}

// A button that was never mounted passes through here unharmed, because unmount unregisters only
// when the flag says it registered.
HeadingCollapseButton::~HeadingCollapseButton() { unmount(); }

// The flag keeps a repeated mount from registering the same box twice; the registry may also be
// null, and then the button works without an exclusion.
void HeadingCollapseButton::mount(const std::shared_ptr<RenderBox> &rowBox) {
    _box->setParent(rowBox);
    if (_registry && !_registered) {
        _registry->registerSelectionExclusion(_box);
        _registered = true;
    }
}

void HeadingCollapseButton::unmount() {
    if (_registered && _registry)
        _registry->unregisterSelectionExclusion(_box);
    _registered = false;
    _box->detach();
}

// The position is in the row's coordinates, as is the box offset. A toggle needs a primary press
// and a release both inside the button; dragging off before releasing does nothing. Every kind of
// event is reported as handled, even on a disabled button.
bool HeadingCollapseButton::pointerEvent(const RowPointerEvent &event, const QPointF &local) {
    const QRectF rect(_box->offset(), _box->size());
    switch (event.kind) {
    case RowPointerEvent::Kind::down:
        _pressed = enabled() && event.isPrimary() && rect.contains(local);
        return true;
    case RowPointerEvent::Kind::up:
        // The press is cleared before toggling, so the callbacks run with the button already
        // released.
        if (std::exchange(_pressed, false) && rect.contains(local))
            toggle();
        return true;
    case RowPointerEvent::Kind::cancel:
        _pressed = false;
        return true;
    case RowPointerEvent::Kind::move:
        return true;
    }
    return true;
}

bool HeadingCollapseButton::keyEvent(const RowKeyEvent &event) {
    // Returning false for other keys, or while disabled, lets the caller treat the key as
    // unhandled.
    if (!enabled() || !isEnterOrSpace(event))
        return false;
    toggle();
    return true;
}

void HeadingCollapseButton::toggle() {
    if (!enabled())
        return;
    // Focus has to be taken before the callback: the toggle rebuilds the row, and the new chrome's
    // mount copies the focus part it finds on the old one.
    if (onFocusRequested)
        onFocusRequested();
    if (_onToggled)
        _onToggled(_blockId);
}

void HeadingCollapseButton::paint(QPainter &painter) const {
    if (!_box->isLaidOut())
        return;
    const QRectF rect(_box->offset(), _box->size());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The circle of radius 12 just fills the 24 wide button. It is stronger while pressed (alpha
    // 34) than while hovered or focused (22), and a disabled button gets none.
    if (enabled() && (_hovered || _focused || _pressed)) {
        QColor overlay = _theme.primary;
        overlay.setAlpha(_pressed ? 34 : 22);
        painter.setPen(Qt::NoPen);
        painter.setBrush(overlay);
        painter.drawEllipse(rect.center(), 12, 12);
    }
    QColor color = _theme.onSurfaceVariant.value_or(_theme.onSurface);
    if (!enabled()) {
        color = _theme.outline.isValid() ? _theme.outline : _theme.onSurface;
        color.setAlpha(110);
    }
    const QString glyph = _state.collapsed ? QStringLiteral("chevron_right_rounded") : QStringLiteral("expand_more_rounded");
    // The glyph is rendered at 36 pixels and drawn into an 18 × 18 square, leaving two pixels per
    // unit for dense screens.
    const QImage icon = renderMaterialIcon(glyph, 36, color);
    if (!icon.isNull())
        painter.drawImage(QRectF(rect.center() - QPointF(9, 9), QSizeF(18, 18)), icon);
    painter.restore();
}

RowHover HeadingCollapseButton::hover() const {
    return RowHover{enabled() ? Qt::PointingHandCursor : Qt::ArrowCursor, headingCollapseTooltip(_state)};
}

// ---- the row chrome ----

BlockRowChrome::BlockRowChrome(BlockRowChromeSettings settings, std::unique_ptr<BlockRenderNode> child)
    : _settings(std::move(settings)), _child(std::move(child)) {
    // The child's box hangs under the row's box from construction on, so its offset set in layout
    // is relative to the row.
    _child->box()->setParent(box());
    const BlockDragHandleSettings &h = _settings.handle;
    // An index outside 0 to blockCount - 1 gets no handle, even in an editable row.
    _showHandle = !_settings.tokens.isMobile && h.editable && h.blockIndex >= 0 && h.blockIndex < h.blockCount;
    _showCollapse = _settings.headingCollapseState && _settings.headingCollapseState->canCollapse;
    // The column may be reserved without a button in it, which keeps the text of plain rows
    // aligned with that of collapsible headings. rowChromeInputsFor applies the same rule when it
    // decides on wrapping, so change both together.
    const bool reserveCollapse = _settings.tokens.isMobile || _showCollapse ||
                                 (_settings.tokens.showHeadingCollapseChrome && _settings.reserveHeadingCollapseColumn);
    _chromeWidth = blockRowChromeWidth(reserveCollapse, _showHandle, _settings.tokens);
    if (_showHandle) {
        _handle = std::make_unique<BlockDragHandle>(_settings.handle);
        // These callbacks hold a bare pointer to the chrome, which is sound because the chrome
        // owns the handle.
        _handle->onRepaint = [this] { repaintAll(); };
        _handle->onDragChanged = [this](bool dragging) { setDragging(dragging); };
        _handle->captureRow = [this] { return captureContent(); };
    }
    if (_showCollapse) {
        _collapse = std::make_unique<HeadingCollapseButton>(h.blockId, *_settings.headingCollapseState,
                                                            h.geometryRegistry, _settings.onHeadingCollapseToggled,
                                                            h.theme);
        _collapse->onFocusRequested = [this] { setFocusPart(Part::collapse); };
    }
}

// The alive flag is cleared for the fade timers and the post-frame callback, which hold it weakly
// and may still fire. The handle is destroyed after this body, so its repaint and drag callbacks
// are dropped first and cannot reach a half-destroyed chrome.
BlockRowChrome::~BlockRowChrome() {
    *_alive = false;
    if (_handle) {
        _handle->onRepaint = nullptr;
        _handle->onDragChanged = nullptr;
    }
}

void BlockRowChrome::mount(RenderNodeHost &host, BlockRenderNode *previous) {
    BlockRenderNode::mount(host, previous);
    auto *earlier = dynamic_cast<BlockRowChrome *>(previous);
    // The previous node may be a chrome or a bare node, as a row can gain its chrome between
    // builds. The child is given its own counterpart in both cases: the old chrome's child, or the
    // bare node itself.
    _child->mount(host, earlier ? earlier->_child.get() : previous);
    if (_handle)
        _handle->mount(host, box(), earlier ? earlier->_handle.get() : nullptr);
    if (_collapse)
        _collapse->mount(box());
    if (!earlier)
        return;
    // A press in progress stays with the same part: the router hands it to this chrome, and its
    // moves and release must reach the part that took it (a caret blink rebuilds the row).
    const Part pressed = earlier->_pointerPart;
    // If the pressed control no longer exists, the part stays none and the rest of that press is
    // reported as unhandled.
    if (pressed == Part::child || (pressed == Part::handle && _handle) || (pressed == Part::collapse && _collapse))
        _pointerPart = pressed;
    _blockHovered = earlier->_blockHovered;
    if (_handle) {
        _handle->setRowHovered(_blockHovered);
        // Asked only after the handle's mount, which was given the earlier handle. For a running
        // drag both fade ends become 0.3 while _fadeStart stays -1, so the new row appears dimmed
        // at once instead of fading again from 1.
        _dragging = _handle->isDragging();
        if (_dragging)
            _fadeFrom = _fadeTo = kDraggedRowOpacity;
        if (earlier->_handle)
            _handle->setHovered(earlier->_handle->isHovered());
    }
    if (_collapse && earlier->_collapse)
        _collapse->setHovered(earlier->_collapse->isHovered());
    // The keys stay with the same control across the rebuild (a toggled heading).
    const Part focus = earlier->_focusPart;
    // A collapse button that has become disabled does not inherit the focus, while the handle
    // needs only to exist.
    if ((focus == Part::collapse && _collapse && _collapse->enabled()) || (focus == Part::handle && _handle)) {
        _focusPart = focus;
        if (_collapse)
            _collapse->setFocused(focus == Part::collapse);
        if (_handle)
            _handle->setFocused(focus == Part::handle);
        host.requestKeyFocus(*this);
        // Once more after the frame, while the same heading can still collapse.
        std::weak_ptr<bool> alive = _alive;
        // By the time this runs the chrome may be destroyed or unmounted, hence the checks of the
        // flag and of the host before any member is used.
        host.addPostFrameCallback([this, alive, focus] {
            const std::shared_ptr<bool> live = alive.lock();
            if (!live || !*live || !this->host())
                return;
            if (focus == Part::collapse && (!_collapse || !_collapse->enabled()))
                return;
            setFocusPart(focus);
        });
    }
}

// The base class goes last, so the controls and the child are taken down while this node itself is
// still mounted.
void BlockRowChrome::unmount() {
    if (_handle)
        _handle->unmount();
    if (_collapse)
        _collapse->unmount();
    _child->unmount();
    BlockRenderNode::unmount();
}

// Before layout the rectangle is empty and contains no point, so hit tests on it simply fail.
QRectF BlockRowChrome::handleRect() const {
    return _handle && _handle->box()->isLaidOut() ? QRectF(_handle->box()->offset(), _handle->box()->size()) : QRectF();
}

QRectF BlockRowChrome::collapseRect() const {
    return _collapse && _collapse->box()->isLaidOut() ? QRectF(_collapse->box()->offset(), _collapse->box()->size())
                                                      : QRectF();
}

// An infinite or NaN width counts as 0 and a negative one is raised to 0. With a chrome width of
// 48, a row 600 wide lays its child out at 552, placed at x 48 from left to right and at x 0 from
// right to left.
double BlockRowChrome::layout(double width) {
    const double w = std::isfinite(width) ? std::max(0.0, width) : 0;
    const bool rtl = _settings.direction == Qt::RightToLeft;
    const double inner = std::max(0.0, w - _chromeWidth);
    const double height = _child->layout(inner);
    _child->box()->setOffset(QPointF(rtl ? 0 : _chromeWidth, 0));
    // Mirrors a distance from the leading edge. In a row 600 wide, a 24 wide control starting at
    // 20 sits at x 20 from left to right and at 600 - 20 - 24 = 556 from right to left.
    const auto startX = [&](double start, double extent) { return rtl ? w - start - extent : start; };
    if (_handle) {
        const double top = _settings.chromeTopInset + rowChromeTopFor(BlockDragHandle::extent, _settings.lineExtent);
        _handle->box()->setOffset(QPointF(startX(kBlockDragHandleStart, BlockDragHandle::extent), top));
        _handle->box()->setSize(QSizeF(BlockDragHandle::extent, BlockDragHandle::extent));
    }
    if (_collapse) {
        const double top =
            _settings.chromeTopInset + rowChromeTopFor(HeadingCollapseButton::extent, _settings.lineExtent);
        _collapse->box()->setOffset(
            QPointF(startX(headingCollapseStartFor(_showHandle), HeadingCollapseButton::extent), top));
        _collapse->box()->setSize(QSizeF(HeadingCollapseButton::extent, HeadingCollapseButton::extent));
    }
    // The height is the child's alone; the controls never make a row taller.
    box()->setSize(QSizeF(w, height));
    return height;
}

// A cubic ease-out, quick at first and slow at the end. Halfway through a fade from 1 to 0.3, t is
// 0.5, eased is 0.875 and the opacity is 1 - 0.7 × 0.875 = 0.3875. Past 150 ms t is clamped to 1,
// so the value rests at _fadeTo without any reset of _fadeStart.
double BlockRowChrome::contentOpacity() const {
    if (_fadeStart < 0)
        return _fadeTo;
    const double t = std::clamp(double(chromeClockMs() - _fadeStart) / kRowDimMs, 0.0, 1.0);
    const double eased = 1 - (1 - t) * (1 - t) * (1 - t);
    return _fadeFrom + (_fadeTo - _fadeFrom) * eased;
}

void BlockRowChrome::paint(QPainter &painter, const QRectF &clip) const {
    const QPointF offset = _child->box()->offset();
    painter.save();
    // Multiplies the painter's own opacity rather than replacing it. The restore below ends the
    // dimming, so the button and the handle are painted at full strength over a dimmed row.
    painter.setOpacity(painter.opacity() * contentOpacity());
    painter.translate(offset);
    // The clip arrives in row coordinates and the child expects its own, so it is shifted against
    // the translation.
    _child->paint(painter, clip.translated(-offset));
    painter.restore();
    if (_collapse)
        _collapse->paint(painter);
    if (_handle)
        _handle->paint(painter);
}

// Paints the child directly instead of going through paint, so neither the dimming nor the
// controls end up in the snapshot. A child not laid out, or one that rounds to zero pixels in
// either direction, gives a null image.
QImage BlockRowChrome::captureContent() const {
    const QSizeF size = _child->box()->size();
    const QSize pixels = size.toSize();
    if (!_child->box()->isLaidOut() || pixels.isEmpty())
        return {};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1);
    // A new QImage has undefined contents, so it must be filled before anything is painted over
    // it.
    image.fill(_settings.background.isValid() ? _settings.background : QColor(Qt::white));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    _child->paint(painter, QRectF(QPointF(), size));
    painter.end();
    return image;
}

void BlockRowChrome::repaintAll() {
    // The margin of 2 on each side covers antialiased edges that reach past the box. Without a
    // host or a layout there is nothing to repaint.
    if (host() && box()->isLaidOut())
        host()->repaintBox(*box(), QRectF(QPointF(), box()->size()).adjusted(-2, -2, 2, 2));
}

void BlockRowChrome::setBlockHovered(bool hovered) {
    if (_blockHovered == hovered)
        return;
    _blockHovered = hovered;
    if (_handle)
        _handle->setRowHovered(hovered);
}

void BlockRowChrome::setDragging(bool dragging) {
    if (_dragging == dragging)
        return;
    _dragging = dragging;
    // The current opacity must be read before _fadeTo and _fadeStart change. A drag that ends
    // halfway through the dimming then fades back from 0.3875 to 1 rather than jumping to 0.3
    // first.
    _fadeFrom = contentOpacity();
    _fadeTo = dragging ? kDraggedRowOpacity : 1;
    _fadeStart = chromeClockMs();
    // Frames of the fade.
    std::weak_ptr<bool> alive = _alive;
    // Schedules ten repaints, at 16, 32 and so on up to 160 ms. The last falls after the 150 ms
    // fade, so the final opacity gets painted.
    for (int ms = 16; ms <= kRowDimMs + 16; ms += 16)
        QTimer::singleShot(ms, [this, alive] {
            if (const std::shared_ptr<bool> live = alive.lock(); live && *live)
                repaintAll();
        });
    repaintAll();
    // While dragging, hover answers for the handle wherever the pointer is, so the host has to ask
    // again.
    if (host())
        host()->hoverChanged(*this);
}

// The single place that moves focus between the controls: it lights at most one of them and keeps
// the host's key focus in step, releasing it for none and requesting it otherwise.
void BlockRowChrome::setFocusPart(Part part) {
    _focusPart = part;
    if (_collapse)
        _collapse->setFocused(part == Part::collapse);
    if (_handle)
        _handle->setFocused(part == Part::handle);
    if (host()) {
        if (part == Part::none)
            host()->releaseKeyFocus(*this);
        else
            host()->requestKeyFocus(*this);
    }
    repaintAll();
}

void BlockRowChrome::focusHandle() {
    if (_handle && _handle->settings().editable)
        setFocusPart(Part::handle);
}

// Here the keys are already gone, so the marks are cleared directly; going through setFocusPart
// would ask the host to release them again.
void BlockRowChrome::keyFocusLost() {
    _focusPart = Part::none;
    if (_collapse)
        _collapse->setFocused(false);
    if (_handle)
        _handle->setFocused(false);
    repaintAll();
}

// A down event chooses the part, with the handle tested before the collapse button, and later
// events follow that choice without another hit test. Moves outside a control therefore still
// reach it.
bool BlockRowChrome::pointerEvent(const RowPointerEvent &event) {
    const QPointF local = event.localPosition;
    if (event.kind == RowPointerEvent::Kind::down) {
        _pointerPart = Part::none;
        if (_handle && handleRect().contains(local))
            _pointerPart = Part::handle;
        else if (_collapse && collapseRect().contains(local))
            _pointerPart = Part::collapse;
        // A press on anything else takes the keys back from the chrome's controls.
        if (_focusPart != Part::none && _pointerPart != _focusPart)
            setFocusPart(Part::none);
        // The child owns the press only if it accepts it. After a refusal the part stays none, and
        // the moves and release that follow return false.
        if (_pointerPart == Part::none) {
            RowPointerEvent inner = event;
            inner.localPosition -= _child->box()->offset();
            if (!_child->pointerEvent(inner))
                return false;
            _pointerPart = Part::child;
            return true;
        }
    }
    // The part is copied before it is reset, since the release or cancel itself must still be
    // delivered to it.
    const Part part = _pointerPart;
    if (event.kind == RowPointerEvent::Kind::up || event.kind == RowPointerEvent::Kind::cancel)
        _pointerPart = Part::none;
    switch (part) {
    case Part::handle:
        return _handle->pointerEvent(event);
    case Part::collapse:
        repaintAll();
        // The button's answer is returned straight away and no member is used afterwards, because
        // a release can toggle the heading and rebuild the row.
        return _collapse->pointerEvent(event, local);
    case Part::child: {
        RowPointerEvent inner = event;
        inner.localPosition -= _child->box()->offset();
        return _child->pointerEvent(inner);
    }
    case Part::none:
        return false;
    }
    return false;
}

// The wheel goes to the child even over the chrome column, where the child sees a position outside
// its own box.
void BlockRowChrome::wheelEvent(const RowWheelEvent &event) {
    RowWheelEvent inner = event;
    inner.localPosition -= _child->box()->offset();
    _child->wheelEvent(inner);
}

// Any kind other than move counts as leaving the row, which clears the row hover and that of both
// controls.
void BlockRowChrome::hoverEvent(const RowHoverEvent &event) {
    const bool inside = event.kind == RowHoverEvent::Kind::move;
    const bool overHandle = inside && _handle && handleRect().contains(event.localPosition);
    const bool overCollapse = inside && _collapse && collapseRect().contains(event.localPosition);
    setBlockHovered(inside);
    bool changed = false;
    if (_handle && _handle->isHovered() != overHandle) {
        _handle->setHovered(overHandle);
        changed = true;
    }
    if (_collapse && _collapse->isHovered() != overCollapse) {
        _collapse->setHovered(overCollapse);
        changed = true;
    }
    // The child hears of every hover event, including those over the controls, so it can drop its
    // own hover state.
    RowHoverEvent inner = event;
    inner.localPosition -= _child->box()->offset();
    _child->hoverEvent(inner);
    if (changed) {
        repaintAll();
        if (host())
            host()->hoverChanged(*this);
    }
}

// The handle comes first and keeps its cursor through a drag, even when the pointer is elsewhere;
// then the collapse button, then the child.
RowHover BlockRowChrome::hover() const {
    if (_handle && (_handle->isHovered() || _dragging))
        return _handle->hover();
    if (_collapse && _collapse->isHovered())
        return _collapse->hover();
    return _child->hover();
}

// A focused control gets the keys exclusively: what it refuses is not offered to the child.
bool BlockRowChrome::keyEvent(const RowKeyEvent &event) {
    if (_focusPart == Part::collapse && _collapse)
        return _collapse->keyEvent(event);
    if (_focusPart == Part::handle && _handle)
        return _handle->keyEvent(event);
    return _child->keyEvent(event);
}

// ---- the editor's side ----

RowChromeInputs rowChromeInputsFor(const ZorvRichTextEditor::Private &p, int blockIndex, const BlockNode &block) {
    RowChromeInputs inputs;
    const EditorTokens &tokens = EditorTokens::resolveBlockChrome(&p.q);
    const bool outline = p.outlineBoundToController();
    inputs.reserveHeadingCollapseColumn = outline;
    // Headings that cannot collapse get no state at all, so a state that is present implies
    // canCollapse.
    if (outline && block.type() == BlockType::heading && block.as<TextBlockNode>()) {
        if (const std::optional<OutlineCollapseState> state =
                p.settings.outlineController->collapseStateForBlockId(block.id());
            state && state->canCollapse)
            inputs.headingCollapse = HeadingCollapseState{true, state->collapsed, state->coveredBlockCount()};
    }
    const bool showHandle = !tokens.isMobile && p.build.editable && blockIndex >= 0;
    const bool reserveCollapse = tokens.isMobile || inputs.headingCollapse.has_value() ||
                                 (tokens.showHeadingCollapseChrome && inputs.reserveHeadingCollapseColumn);
    inputs.showChrome = showHandle || reserveCollapse;
    return inputs;
}

ResolvedBlockReorderDropTarget resolveBlockReorderDropTarget(const ZorvRichTextEditor::Private &p,
                                                             const BlockReorderDropTarget &target) {
    const DocumentPtr &document = p.settings.controller->document();
    const int count = document->blockCount();
    const bool after = target.placement == BlockReorderDropPlacement::after;
    // The drop becomes an index between blocks: after block 2 gives 3, before it gives 2. Clamping
    // keeps a stale target within 0 to count, where count means the end of the document.
    ResolvedBlockReorderDropTarget resolved{target, std::clamp(after ? target.blockIndex + 1 : target.blockIndex, 0, count)};
    if (!after || target.blockIndex < 0 || target.blockIndex >= count || !p.outlineBoundToController())
        return resolved;
    const BlockPtr block = document->blockOrNull(target.blockIndex);
    ZorvOutlineController &outline = *p.settings.outlineController;
    // The id is compared because the document may have changed since the target was measured, and
    // the index could now name another block.
    if (!block || block->id() != target.blockId || !outline.canCollapseByBlockId(target.blockId))
        return resolved;
    // The range starts at the heading and excludes its end, so a length of 1 is a heading with
    // nothing below it. For a heading at 2 with the range 2 to 5, a drop after it goes to index 5
    // instead of 3.
    const std::optional<OutlineHeadingRange> section = outline.headingRangeForBlockIndex(target.blockIndex);
    if (!section || section->end - section->start <= 1)
        return resolved;
    // After a heading means after its whole section, collapsed or not.
    resolved.insertionIndex = std::clamp(section->end, 0, count);
    // The search starts behind the heading itself. When no row of the section is mounted, the drop
    // line stays under the heading although the insertion index is already past the section.
    if (const std::optional<BlockReorderDropTarget> line =
            p.registry.blockReorderDropTargetAfterLastMountedRowInRange(section->start + 1, section->end))
        resolved.target = *line;
    return resolved;
}

std::unique_ptr<BlockRenderNode> wrapRowChrome(ZorvRichTextEditor::Private &p, const RowSettings &s,
                                               std::unique_ptr<BlockRenderNode> node) {
    if (!node || !s.chrome.showChrome)
        return node;
    // The callbacks below outlive this call, so they capture the editor's state by pointer, which
    // must stay valid while the row exists, and the index by value. A block that changes its place
    // needs its row wrapped again.
    ZorvRichTextEditor::Private *self = &p;
    const BlockNode &block = *s.block;
    const int index = s.blockIndex;
    BlockRowChromeSettings settings;
    BlockDragHandleSettings &h = settings.handle;
    h.blockId = block.id();
    h.plainText = block.plainText();
    const auto *text = block.as<TextBlockNode>();
    if (block.as<CodeBlockNode>())
        h.rowFormat = RowBlockFormat::code;
    else if (text)
        h.rowFormat = block.type() == BlockType::heading ? RowBlockFormat::heading : RowBlockFormat::paragraph;
    // Blocks that are neither text nor code keep the default rowFormat, which this flag marks as
    // not applicable.
    h.supportsRowFormat = text || block.as<CodeBlockNode>();
    h.canDuplicate = !block.as<ImageBlockNode>();
    h.blockIndex = index;
    h.blockCount = s.blockCount;
    h.moveRange = [self, index] { return blockMoveRangeFor(*self, index); };
    h.resolveDropTarget = [self](const BlockReorderDropTarget &target) {
        return resolveBlockReorderDropTarget(*self, target);
    };
    h.editable = s.editable;
    h.geometryRegistry = &p.registry;
    // A handler from the settings replaces the built-in one completely; the two are never both
    // called.
    if (p.settings.onObjectBlockAction)
        h.onObjectBlockAction = p.settings.onObjectBlockAction;
    else
        h.onObjectBlockAction = [self](const ObjectBlockActionIntent &intent) { handleObjectBlockAction(*self, intent); };
    if (!s.readOnly)
        h.onRowBlockFormatChanged = [self](int blockIndex, RowBlockFormat format) {
            self->handleRowBlockFormatChanged(blockIndex, format);
        };
    h.theme = p.settings.theme;
    h.view = &p.q;
    const EditorViewContext view = p.q.viewContext();
    settings.lineExtent = rowChromeLineExtentFor(view, block, s.baseStyle);
    // The inset lowers both controls in media rows, where layout adds it to their centred top.
    settings.chromeTopInset = block.as<ImageBlockNode>() || block.as<VideoBlockNode>() ? kMediaChromeTopInset : 0;
    settings.reserveHeadingCollapseColumn = s.chrome.reserveHeadingCollapseColumn;
    settings.headingCollapseState = s.chrome.headingCollapse;
    settings.onHeadingCollapseToggled = [self](const QString &blockId) {
        // Looked up at the time of the click, since the outline controller may have been removed
        // after the row was built.
        if (self->settings.outlineController)
            self->settings.outlineController->toggleBodyHeadingByBlockId(blockId);
    };
    settings.tokens = EditorTokens::resolveBlockChrome(&p.q);
    settings.direction = view.direction;
    settings.background = editorBackgroundColor(p.settings.theme);
    return std::make_unique<BlockRowChrome>(std::move(settings), std::move(node));
}

// A null node comes back as null, because dynamic_cast passes null through.
BlockRenderNode *rowContentNode(BlockRenderNode *node) {
    if (auto *chrome = dynamic_cast<BlockRowChrome *>(node))
        return chrome->child();
    return node;
}

} // namespace zorv::richtext
