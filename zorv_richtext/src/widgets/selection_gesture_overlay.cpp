/*
 * Turns pointer events on the editor into selections, scrolling, link opening and toolbar
 * requests, and holds the editor's own tap policies. A press is classified in pointerDown, becomes
 * a drag or a touch scroll in pointerMove, and is settled in pointerUp, with cancel dropping it.
 * The press fields are shared by these steps and by the long-press timer, the auto-scroll timer
 * and post-frame callbacks, so a change to one path has to leave them consistent for the others.
 * Results leave through the configuration's callbacks, while positions and geometry come from the
 * registry.
 */
#include "widgets/selection_gesture_overlay.h"

#include "widgets/mobile_selection_handles_overlay.h"
#include "widgets/zorv_rich_text_editor_p.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/inline_node.h"
#include "zorv_richtext/widgets/editor_tokens.h"

#include <QLineF>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace zorv::richtext {

// ---- links under a point ----

std::optional<LinkProbeResult> linkInfoAtPosition(const ZorvRichTextEditor::Private &p,
                                                  const DocumentPosition &position) {
    const std::optional<InlineList> nodes = p.q.inlineNodesForPosition(position);
    if (!nodes)
        return std::nullopt;
    struct Segment {
        int start;
        int end;
        std::optional<QString> url;
    };
    std::vector<Segment> segments;
    int offset = 0;
    // Segments lay the nodes end to end in the offsets a DocumentPosition uses. A node that isn't
    // a text run takes one offset, and an empty URL counts as no link.
    for (const InlinePtr &node : *nodes) {
        const int length = node->isTextRun() ? node->length() : 1;
        std::optional<QString> url = node->attributes().url;
        if (url && url->isEmpty())
            url.reset();
        segments.push_back({offset, offset + length, std::move(url)});
        offset += length;
    }
    int hit = -1;
    // Ranges are half open: with a link over 2–6, offset 2 hits and offset 6 does not.
    for (int i = 0; i < int(segments.size()); ++i)
        if (segments[size_t(i)].start <= position.offset && position.offset < segments[size_t(i)].end &&
            segments[size_t(i)].url) {
            hit = i;
            break;
        }
    if (hit < 0)
        return std::nullopt;
    const QString url = *segments[size_t(hit)].url;
    // Neighbours with the same URL are joined, so a link split by styling is reported whole. With
    // segments 0–2 and 2–5 sharing a URL, a hit at 3 gives the range 0–5. A segment without a URL
    // ends the run.
    int first = hit;
    while (first > 0 && segments[size_t(first - 1)].url == url)
        --first;
    int last = hit;
    while (last + 1 < int(segments.size()) && segments[size_t(last + 1)].url == url)
        ++last;
    const TextOffsetRange range{segments[size_t(first)].start, segments[size_t(last)].end};
    const std::optional<QRectF> startRect = p.registry.caretRectForPosition(position.copyWith(range.start));
    const std::optional<QRectF> endRect = p.registry.caretRectForPosition(position.copyWith(range.end));
    if (!startRect && !endRect)
        return std::nullopt;
    // One caret rectangle is enough to place the link, for instance when only one end of the range
    // can be resolved; with both, their union is used.
    const QRectF rect = startRect && endRect ? startRect->united(*endRect) : startRect ? *startRect : *endRect;
    return LinkProbeResult{rect, position.copyWith(range.start), range, url};
}

std::optional<LinkProbeResult> probeLinkAtGlobal(const ZorvRichTextEditor::Private &p, const QPointF &global) {
    const std::optional<DocumentPosition> position = p.registry.positionFromGlobalOffset(global);
    if (!position)
        return std::nullopt;
    return linkInfoAtPosition(p, *position);
}

// ---- the overlay ----

SelectionGestureOverlay::SelectionGestureOverlay(ZorvRichTextEditor::Private &p, Configuration configuration)
    : p(p), _configuration(std::move(configuration)) {
    _autoScrollTimer.setInterval(frameMs);
    QObject::connect(&_autoScrollTimer, &QTimer::timeout, [this] { autoScrollTick(); });
    _longPressTimer.setSingleShot(true);
    _longPressTimer.setInterval(longPressMs);
    // The point is taken out before longPressStart runs, so one press can't start two long
    // presses. An empty point means the press ended or moved before the timer fired.
    QObject::connect(&_longPressTimer, &QTimer::timeout, [this] {
        if (_longPressPoint)
            longPressStart(*std::exchange(_longPressPoint, std::nullopt));
    });
}

SelectionGestureOverlay::~SelectionGestureOverlay() {
    _autoScrollTimer.stop();
    _longPressTimer.stop();
}

bool SelectionGestureOverlay::useMobileSelectionUi() const { return p.useMobileSelectionUi(); }

void SelectionGestureOverlay::requestFocus() { p.effectiveFocusNode()->requestFocus(); }

void SelectionGestureOverlay::select(const DocumentSelection &selection) {
    if (_configuration.onSelectionChanged)
        _configuration.onSelectionChanged(selection);
}

// Forgets where the press began and what it hit. Click counting, the excluded and abandoned
// pointers and a pending link are left alone, so callers reset those themselves where needed.
void SelectionGestureOverlay::clearPress() {
    _dragAnchor.reset();
    _downPosition.reset();
    _lastDragPosition.reset();
    _tapPosition.reset();
    _isDragging = false;
}

// Sorts a press by the first case that applies: excluded area, scroll bar, right button, modified
// click on a link, repeated click, then an ordinary press that may become a tap, drag or long
// press. The order matters, because each early return keeps the later cases from setting an
// anchor.
void SelectionGestureOverlay::pointerDown(const RowPointerEvent &event) {
    // A new press makes any deferred tap selection stale; deferTapSelection compares this number
    // before it commits.
    ++_generation;
    const QPointF point = event.globalPosition;
    const bool touch = event.device == RowPointerDevice::touch;
    _longPressTimer.stop();
    _longPressPoint.reset();
    if (useMobileSelectionUi() && touch && _configuration.onDismissMobileCaretToolbar)
        _configuration.onDismissMobileCaretToolbar();
    _longPressActive = false;
    _shiftExtendPending = false;
    _abandonedTouchPointer.reset();
    _abandonedLastPoint.reset();
    if (p.registry.isSelectionExcluded(point)) {
        // Remembering the pointer lets pointerMove and pointerUp ignore the rest of this press.
        _excludedPointer = event.pointer;
        stopAutoScroll();
        clearPress();
        return;
    }
    _excludedPointer.reset();
    if (isOverScrollbar(point)) {
        _dragAnchor.reset();
        _downPosition.reset();
        _tapPosition.reset();
        _isDragging = false;
        return;
    }
    if (event.device == RowPointerDevice::mouse && (event.buttons & Qt::RightButton)) {
        // A right press is treated as excluded from here on, so its release neither moves the
        // caret nor replaces the selection the menu may act on. The position passed on may be
        // empty.
        _excludedPointer = event.pointer;
        stopAutoScroll();
        clearPress();
        _pendingLinkOpen.reset();
        if (_configuration.onContextMenuRequested)
            _configuration.onContextMenuRequested({point, p.registry.positionFromGlobalOffset(point)});
        return;
    }
    const bool pointing = event.device == RowPointerDevice::mouse || event.device == RowPointerDevice::stylus;
    if (pointing && (event.modifiers & (Qt::ControlModifier | Qt::MetaModifier)) && _configuration.onLinkActivated &&
        _configuration.probeLinkAt) {
        // The link is held until release. Clearing the press leaves no anchor, so moves in between
        // select nothing. When there is no link here, the press goes on as an ordinary one.
        if (std::optional<LinkProbeResult> link = _configuration.probeLinkAt(point)) {
            _pendingLinkOpen = std::move(link);
            clearPress();
            return;
        }
    }
    _tapPosition = p.registry.positionFromGlobalOffset(point);
    const std::optional<DocumentSelection> &selection = p.settings.controller->selection();
    // Shift with the left mouse button extends from the existing selection's base, not its extent:
    // with base 3 and extent 8, a press at 12 gives 3–12.
    std::optional<DocumentPosition> shiftBase;
    if (_tapPosition && event.device == RowPointerDevice::mouse && (event.buttons & Qt::LeftButton) &&
        (event.modifiers & Qt::ShiftModifier) && selection)
        shiftBase = selection->base;
    const qint64 now = event.timeMs;
    if (shiftBase) {
        // A shift press counts as a single click and clears the history, so the next press starts
        // a new count instead of selecting a word.
        _clickCount = 1;
        _lastClickTime.reset();
        _lastClickPosition.reset();
    } else {
        // Time and distance are measured from the previous press, not the first of the series. The
        // time and position are set and cleared together, so testing the time first guards reading
        // the position.
        const bool restart = !_lastClickTime || now - *_lastClickTime >= multiClickIntervalMs ||
                             QLineF(*_lastClickPosition, point).length() > slop;
        _clickCount = restart ? 1 : _clickCount + 1;
        _lastClickTime = now;
        _lastClickPosition = point;
    }
    // A repeated click gets no anchor and so can't start a drag. The tap position stays, since
    // pointerUp needs it to choose the word or block.
    if (_clickCount > 1) {
        _downPosition.reset();
        _dragAnchor.reset();
        _shiftExtendPending = false;
        _isDragging = false;
        _lastDragPosition.reset();
        return;
    }
    _downPosition = point;
    _dragAnchor = shiftBase ? shiftBase : _tapPosition;
    _shiftExtendPending = shiftBase.has_value();
    _isDragging = false;
    _lastDragPosition.reset();
    if (touch) {
        _longPressPoint = point;
        _longPressTimer.start();
    }
}

void SelectionGestureOverlay::pointerMove(const RowPointerEvent &event) {
    const QPointF point = event.globalPosition;
    if (_abandonedTouchPointer && event.pointer == *_abandonedTouchPointer) {
        // The press belongs to scrolling: the content follows the finger.
        if (_abandonedLastPoint && p.scroll.hasPixels())
            p.jumpToScrollOffset(std::clamp(p.scroll.pixels() - (point.y() - _abandonedLastPoint->y()), 0.0,
                                            p.maxScrollExtentNow()));
        _abandonedLastPoint = point;
        return;
    }
    if ((_excludedPointer && event.pointer == *_excludedPointer) || !_dragAnchor || !_downPosition)
        return;
    if (!_isDragging) {
        // Moves shorter than the slop leave the press a tap, so a slightly shaky click still
        // places the caret.
        if (QLineF(*_downPosition, point).length() < slop)
            return;
        _longPressTimer.stop();
        _longPressPoint.reset();
        // On the mobile interface a touch that moves before the long press fires becomes a scroll
        // for the rest of its life. The first jump is measured from the press point, so the
        // distance spent in the slop isn't lost. Clearing the click history keeps the next tap
        // from counting as a double tap.
        if (useMobileSelectionUi() && event.device == RowPointerDevice::touch && !_longPressActive) {
            _abandonedTouchPointer = event.pointer;
            _abandonedLastPoint = point;
            if (p.scroll.hasPixels())
                p.jumpToScrollOffset(std::clamp(p.scroll.pixels() - (point.y() - _downPosition->y()), 0.0,
                                                p.maxScrollExtentNow()));
            stopAutoScroll();
            clearPress();
            _clickCount = 0;
            _lastClickTime.reset();
            _lastClickPosition.reset();
            return;
        }
        _isDragging = true;
    }
    _lastDragPosition = point;
    // The selection is extended before scrolling, while the layout still matches what is under the
    // pointer. The edge step answers this move at once; the timer keeps scrolling when the pointer
    // then rests.
    extendSelection(point);
    syncScrollToEdge(point);
    maybeStartAutoScroll(point);
}

void SelectionGestureOverlay::extendSelection(const QPointF &global) {
    if (!_dragAnchor)
        return;
    const std::optional<DocumentPosition> position = p.registry.positionFromGlobalOffset(global);
    if (!position)
        return;
    select(DocumentSelection{*_dragAnchor, *position});
}

// Gives the viewport's top in global coordinates and its height. On false, for a hidden or empty
// viewport, both arguments are left as they were.
bool SelectionGestureOverlay::overlayBox(double &top, double &height) const {
    const QWidget *box = p.q.viewport();
    if (!box->isVisible() || box->height() <= 0)
        return false;
    top = box->mapToGlobal(QPointF(0, 0)).y();
    height = box->height();
    return true;
}

void SelectionGestureOverlay::syncScrollToEdge(const QPointF &global) {
    double top = 0;
    double height = 0;
    if (!p.scroll.hasPixels() || !overlayBox(top, height))
        return;
    const double d = global.y() - top;
    double step = 0;
    // The step grows with the depth into the edge band and is capped at maxEdgeStep, however far
    // outside the viewport the pointer is.
    if (d < edgeBand)
        step = -std::clamp(edgeBand - d, 0.0, maxEdgeStep);
    else if (d > height - edgeBand)
        step = std::clamp(d - (height - edgeBand), 0.0, maxEdgeStep);
    if (step != 0)
        p.jumpToScrollOffset(std::clamp(p.scroll.pixels() + step, 0.0, p.maxScrollExtentNow()));
}

void SelectionGestureOverlay::maybeStartAutoScroll(const QPointF &global) {
    double top = 0;
    double height = 0;
    if (!p.scroll.hasPixels() || !overlayBox(top, height))
        return;
    const double d = global.y() - top;
    double velocity = 0;
    // Speed is proportional to depth: half of maxEdgeStep midway into the band and the full value
    // at the viewport's edge. It is not capped here, so a pointer one band beyond the edge scrolls
    // at twice that.
    if (d < edgeBand)
        velocity = -((edgeBand - d) / edgeBand * maxEdgeStep);
    else if (d > height - edgeBand)
        velocity = (d - (height - edgeBand)) / edgeBand * maxEdgeStep;
    if (std::abs(velocity) >= 0.5) {
        _autoScrollVelocity = velocity;
        // While the timer runs, only the velocity changes. Starting a QTimer again restarts its
        // interval, so doing it on every move could hold back the ticks.
        if (!_autoScrollRunning) {
            _autoScrollRunning = true;
            _autoScrollTimer.start();
        }
    } else {
        stopAutoScroll();
    }
}

void SelectionGestureOverlay::autoScrollTick() {
    if (!p.scroll.hasPixels()) {
        stopAutoScroll();
        return;
    }
    const double offset = p.scroll.pixels();
    const double target = std::clamp(offset + _autoScrollVelocity, 0.0, p.maxScrollExtentNow());
    // Clamping leaves almost no movement at either end of the document, and that is what ends the
    // scrolling there.
    if (std::abs(target - offset) < 0.1) {
        stopAutoScroll();
        return;
    }
    p.jumpToScrollOffset(target);
    if (_extendScheduled)
        return;
    // The text under a resting pointer changes once the scroll has taken effect, so the selection
    // is extended after the frame. The flag keeps one callback outstanding however many ticks
    // pass, and the callback checks that the drag is still going on.
    _extendScheduled = true;
    ZorvRichTextEditor::Private *state = &p;
    p.addPostFrameCallback([this, state] {
        _extendScheduled = false;
        if (!state->disposed && _isDragging && _lastDragPosition)
            extendSelection(*_lastDragPosition);
    });
}

void SelectionGestureOverlay::stopAutoScroll() {
    _autoScrollRunning = false;
    _autoScrollTimer.stop();
    _autoScrollVelocity = 0;
}

// Settles the press by the first case that fits: excluded, scrolled, link, drag, long press, tap
// beyond the content, then a tap on a position. The early cases must return, or a release that
// ends a scroll or drag would also place a caret.
void SelectionGestureOverlay::pointerUp(const RowPointerEvent &event) {
    const QPointF point = event.globalPosition;
    _longPressTimer.stop();
    _longPressPoint.reset();
    if (_excludedPointer && event.pointer == *_excludedPointer) {
        _excludedPointer.reset();
        _shiftExtendPending = false;
        return;
    }
    if (_abandonedTouchPointer && event.pointer == *_abandonedTouchPointer) {
        _abandonedTouchPointer.reset();
        _abandonedLastPoint.reset();
        stopAutoScroll();
        _isDragging = false;
        _shiftExtendPending = false;
        _longPressActive = false;
        clearPress();
        return;
    }
    stopAutoScroll();
    // These are copied before the fields are reset below, since the choice between drag, long
    // press and tap depends on them.
    const bool wasDragging = _isDragging;
    const int clicks = _clickCount;
    const bool afterLongPress = _longPressActive;
    const bool shiftExtend = _shiftExtendPending;
    const std::optional<DocumentPosition> anchor = _dragAnchor;
    _isDragging = false;
    _longPressActive = false;
    _downPosition.reset();
    _lastDragPosition.reset();

    if (_pendingLinkOpen) {
        const LinkProbeResult link = *std::exchange(_pendingLinkOpen, std::nullopt);
        _dragAnchor.reset();
        _tapPosition.reset();
        _shiftExtendPending = false;
        if (_configuration.onLinkActivated)
            _configuration.onLinkActivated(link);
        return;
    }
    if (wasDragging) {
        // If the release point has no position, the selection made by the last move stands.
        const std::optional<DocumentPosition> position = p.registry.positionFromGlobalOffset(point);
        _dragAnchor.reset();
        _shiftExtendPending = false;
        if (anchor && position) {
            requestFocus();
            select(DocumentSelection{*anchor, *position});
        }
        return;
    }
    // The long press has already selected its word, so the release must not collapse that
    // selection to a caret.
    if (afterLongPress) {
        _dragAnchor.reset();
        _tapPosition.reset();
        _shiftExtendPending = false;
        return;
    }
    const auto finish = [this] {
        _dragAnchor.reset();
        _tapPosition.reset();
        _shiftExtendPending = false;
    };
    // This comes before the check for a tap position, so a tap below the last block is offered
    // even when it hits no text.
    if (clicks == 1 && tapBeyondContent(point)) {
        finish();
        return;
    }
    if (!_tapPosition) {
        finish();
        return;
    }
    const DocumentPosition position = *_tapPosition;
    // Copied by value before select runs, because the toolbar test below needs the selection as it
    // was before this tap.
    const std::optional<DocumentSelection> before = p.settings.controller->selection();
    // Only a whole-object tap can be deferred. The position and point are copied into the
    // callback, so finishing the press here doesn't affect it.
    if (!shiftExtend && position.path.isBlockObject() && _configuration.shouldDeferTapSelection &&
        _configuration.shouldDeferTapSelection(position, point)) {
        deferTapSelection(position, point);
        finish();
        return;
    }
    if (!_configuration.shouldRequestFocusForTapSelection ||
        _configuration.shouldRequestFocusForTapSelection(position, point))
        requestFocus();
    // Three or more clicks take the block, two the word. A shift press has a count of one and so
    // reaches its own branch, and a single tap on a block object selects the object, as it has no
    // text caret.
    if (clicks >= 3) {
        selectBlock(position);
    } else if (clicks == 2) {
        selectWord(position);
    } else if (shiftExtend && anchor) {
        select(DocumentSelection{*anchor, position});
    } else if (position.path.isBlockObject()) {
        selectBlock(position);
    } else {
        select(DocumentSelection::collapsed(position));
        // The toolbar opens for a tap on the caret that is already there: the first tap at offset
        // 5 places it, and a later single tap at 5 asks for the toolbar.
        const bool qualifies = useMobileSelectionUi() && !p.settings.readOnly &&
                               event.device == RowPointerDevice::touch && clicks == 1 && !shiftExtend && before &&
                               before->isCollapsed() && before->extent == position &&
                               canRequestMobileCaretToolbar(position, point);
        if (qualifies && _configuration.onMobileCaretToolbarRequested)
            _configuration.onMobileCaretToolbarRequested(position, point);
    }
    finish();
}

// Drops the press without selecting or opening a link. A selection already reported by a drag or
// long press is not undone.
void SelectionGestureOverlay::pointerCancel(const RowPointerEvent &event) {
    if (_excludedPointer && *_excludedPointer == event.pointer)
        _excludedPointer.reset();
    if (_abandonedTouchPointer && *_abandonedTouchPointer == event.pointer)
        _abandonedTouchPointer.reset();
    _longPressTimer.stop();
    _longPressPoint.reset();
    stopAutoScroll();
    _isDragging = false;
    _shiftExtendPending = false;
    _longPressActive = false;
    clearPress();
    _pendingLinkOpen.reset();
}

// Runs from the timer while the finger is still down. It selects the word and then sets up the
// press so that further movement extends the selection instead of scrolling.
void SelectionGestureOverlay::longPressStart(const QPointF &global) {
    if (p.registry.isSelectionExcluded(global))
        return;
    const std::optional<DocumentPosition> position = p.registry.positionFromGlobalOffset(global);
    if (!position)
        return;
    const std::optional<TextOffsetRange> range = p.registry.wordRangeAt(position->blockId, position->offset,
                                                                        position->path);
    // With no word under the finger, selectWord places a caret, and the toolbar is requested at
    // once because there is no range to act on.
    const bool noWord = !range || range->start >= range->end;
    _longPressActive = true;
    requestFocus();
    selectWord(*position);
    if (noWord && canRequestMobileCaretToolbar(*position, global) && _configuration.onMobileCaretToolbarRequested)
        _configuration.onMobileCaretToolbarRequested(*position, global);
    // The anchor is the word's start, not the pressed offset: for a word at 5–9 pressed at 7,
    // dragging to 12 selects 5–12. The slop is measured afresh from this point.
    _dragAnchor = noWord ? *position : position->copyWith(range->start);
    _downPosition = global;
    _lastDragPosition = global;
}

void SelectionGestureOverlay::pointerHover(const QPointF &global) {
    const bool over = isOverScrollbar(global);
    if (over != _hoveringScrollbar)
        _hoveringScrollbar = over;
    // An empty result is reported too, so the listener learns when the pointer is no longer over a
    // link.
    if (_configuration.onLinkHover)
        _configuration.onLinkHover(_configuration.probeLinkAt ? _configuration.probeLinkAt(global) : std::nullopt);
}

void SelectionGestureOverlay::pointerExit() {
    _hoveringScrollbar = false;
    if (_configuration.onLinkHover)
        _configuration.onLinkHover(std::nullopt);
}

Qt::CursorShape SelectionGestureOverlay::resolvedCursor() const {
    if (_hoveringScrollbar)
        return Qt::PointingHandCursor;
    return p.settings.readOnly ? Qt::ArrowCursor : Qt::IBeamCursor;
}

// The view's scroll bar is Qt's own widget beside the viewport: presses on it never reach
// the text, so the text's last pixels stay selectable.
bool SelectionGestureOverlay::isOverScrollbar(const QPointF &global) const {
    if (!p.scroll.hasPixels() || p.scroll.maxExtent() <= 0)
        return false;
    const QScrollBar *bar = p.q.verticalScrollBar();
    if (!bar || !bar->isVisible() || bar->width() <= 0)
        return false;
    // The bar's box is moved to global coordinates because the pointer position is global.
    const QRectF box(bar->mapToGlobal(QPointF(0, 0)), QSizeF(bar->size()));
    return box.contains(global);
}

void SelectionGestureOverlay::selectWord(const DocumentPosition &position) {
    const std::optional<TextOffsetRange> range = p.registry.wordRangeAt(position.blockId, position.offset, position.path);
    if (range && range->start < range->end)
        select(DocumentSelection{position.copyWith(range->start), position.copyWith(range->end)});
    else
        select(DocumentSelection::collapsed(position));
}

void SelectionGestureOverlay::selectBlock(const DocumentPosition &position) {
    // A paragraph ending at 12 gives 0–12. Without a paragraph range the selection runs from 0 to
    // the given offset.
    const std::optional<TextOffsetRange> range = p.registry.paragraphRange(position.blockId, position.path);
    select(DocumentSelection{position.copyWith(0), position.copyWith(range ? range->end : position.offset)});
}

bool SelectionGestureOverlay::tapBeyondContent(const QPointF &global) {
    const std::optional<double> extent = p.registry.contentExtent();
    // A tap exactly on the content's lower edge still belongs to the content. Below it, focus is
    // requested whether or not the callback takes the tap; only a true result stops pointerUp from
    // selecting.
    if (!extent || global.y() <= *extent)
        return false;
    requestFocus();
    return _configuration.onTapBeyondContent && _configuration.onTapBeyondContent(global);
}

// Selects the tapped object after the frame, provided that no newer press came, the editor isn't
// disposed and the same point still resolves to the same block, index and path. These checks
// matter because the tap may itself have changed the document or layout. The offset is not
// compared.
void SelectionGestureOverlay::deferTapSelection(const DocumentPosition &position, const QPointF &global) {
    ZorvRichTextEditor::Private *state = &p;
    const quint64 generation = _generation;
    p.addPostFrameCallback([this, state, position, global, generation] {
        if (state->disposed || generation != _generation)
            return;
        const std::optional<DocumentPosition> again = state->registry.positionFromGlobalOffset(global);
        if (!again || again->blockId != position.blockId || again->blockIndex != position.blockIndex ||
            !(again->path == position.path))
            return;
        if (_configuration.shouldCommitTapSelection && !_configuration.shouldCommitTapSelection(position, global))
            return;
        if (!_configuration.shouldRequestFocusForTapSelection ||
            _configuration.shouldRequestFocusForTapSelection(position, global))
            requestFocus();
        selectBlock(position);
    });
}

bool SelectionGestureOverlay::canRequestMobileCaretToolbar(const DocumentPosition &position,
                                                           const QPointF &global) const {
    if (!useMobileSelectionUi() || p.settings.readOnly || !ZorvRichTextEditor::isTextInputPath(position.path))
        return false;
    // A tap on a link does not bring up the toolbar; without a probe, no link is assumed.
    return !_configuration.probeLinkAt || !_configuration.probeLinkAt(global);
}

// ---- the top view ----

namespace {

// The editor's top view, stretched over the width above the first block: presses on it never
// start a selection.
class TopWidgetSelectionExclusion final : public ViewKey {
public:
    explicit TopWidgetSelectionExclusion(const ZorvRichTextEditor::Private &p) : p(p) {}
    // The box is measured on each call, so it follows the top view as it moves, resizes or is
    // hidden, without a new registration.
    std::optional<RenderBoxGeometry> renderBox() const override {
        const QWidget *top = p.topWidget.data();
        if (!top || !top->isVisible() || top->width() <= 0 || top->height() <= 0)
            return std::nullopt;
        const QPointF origin = top->mapToGlobal(QPointF(0, 0));
        return RenderBoxGeometry{QSizeF(top->size()), QTransform::fromTranslate(origin.x(), origin.y())};
    }

private:
    const ZorvRichTextEditor::Private &p;
};

} // namespace

void ZorvRichTextEditor::Private::registerTopWidgetExclusion() {
    // Registers once. The exclusion reads topWidget through the editor's state, so a different top
    // view is picked up by the same object.
    if (!topWidgetExclusion) {
        topWidgetExclusion = std::make_shared<TopWidgetSelectionExclusion>(*this);
        registry.registerSelectionExclusion(topWidgetExclusion);
    }
}

// ---- the editor's tap policies ----

bool ZorvRichTextEditor::Private::useMobileSelectionUi() const {
    return EditorTokens::shouldUseMobileSelectionUi(&q);
}

bool ZorvRichTextEditor::Private::shouldRequestFocusForTapSelection(const DocumentPosition &position,
                                                                    const QPointF &) const {
    if (!useMobileSelectionUi() || !position.path.isBlockObject())
        return true;
    const BlockPtr block = blockAt(position.blockIndex);
    // On the mobile interface a tap on a video block leaves focus where it is. The id is compared
    // as well, since the index may by now belong to another block, and then focus is requested as
    // usual.
    return !(block && block->id() == position.blockId && block->as<VideoBlockNode>());
}

bool ZorvRichTextEditor::Private::shouldDeferInlineVideoResolverTapSelection(const DocumentPosition &position,
                                                                             const QPointF &global) const {
    return position.path.isBlockObject() && videoTapRoutes.hitsTarget(position.blockId, global);
}

bool ZorvRichTextEditor::Private::shouldCommitInlineVideoResolverTapSelection(const DocumentPosition &position,
                                                                              const QPointF &global) const {
    if (!useMobileSelectionUi())
        return true;
    // On the mobile interface the point must still hit the video's target, and the route must
    // agree to commit; otherwise the deferred selection is dropped.
    return videoTapRoutes.hitsTarget(position.blockId, global) &&
           videoTapRoutes.shouldCommitTap(position.blockId, global);
}

bool ZorvRichTextEditor::Private::handleTapBeyondContent(const QPointF &) {
    ZorvRichTextController &controller = *settings.controller;
    const DocumentPtr &document = controller.document();
    if (settings.readOnly || document->blockCount() == 0)
        return false;
    const BlockPtr last = document->blockOrNull(document->blockCount() - 1);
    // A closing text block can already take the caret, so nothing is added and false leaves the
    // tap to the caller.
    if (!last || last->as<TextBlockNode>())
        return false;
    const QString id = nextBlockId();
    const int index = document->blockCount();
    // Set before the insert, so it is already in place when the insert changes the selection. With
    // three blocks ending in an image, the new paragraph gets index 3 and the caret goes to its
    // offset 0.
    suppressNextCaretReveal = true;
    controller.insertBlocks({TextBlockNode::paragraph(id)}, index,
                            DocumentSelection::collapsed(DocumentPosition::text(id, index, 0)));
    // The buffer is synced after the insert, once the new paragraph and its caret exist.
    inputClient->syncBuffer();
    return true;
}

} // namespace zorv::richtext
