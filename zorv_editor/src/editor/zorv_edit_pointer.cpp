// Pointer input of the edit controller: clicks, word selection, hover, drag selection with
// its auto-scroll, the long press and the phones' selection handles.
#include "zorv_editor/editor/zorv_edit_controller.h"

#include "zorvline_shared/log_util.h"

#include <QDateTime>

#include <cmath>
#include <exception>

namespace zorv::editor {
namespace {

// The newest event is at the back and the oldest ones drop off the front, so readers take back()
// for the latest event.
void pointerHistoryPush(std::deque<EditPointerEvent> &queue, const EditPointerEvent &event) {
    queue.push_back(event);
    while (queue.size() > MouseKeyboardState::kHistoryLength)
        queue.pop_front();
}

// An exact comparison: a press that reports more than the first button, such as a value of 3, is
// not primary.
bool pointerIsPrimary(const EditPointerEvent &event) { return event.buttons == 1; }

} // namespace

// MouseKeyboardState.

MouseKeyboardState::MouseKeyboardState() = default;
// The scroll timer's callback calls into the controller, so it is cancelled before this state goes
// away.
MouseKeyboardState::~MouseKeyboardState() { stopMouseScrollTimer(); }

void MouseKeyboardState::onMouseEvent(const EditPointerEvent &event) {
    if (event.kind == PointerKind::exit)
        isMouseIn = false;
    else if (event.kind == PointerKind::enter)
        isMouseIn = true;
    // Presses and moves are filed by the button held. Hover, enter and up are filed below by kind
    // alone, whatever the buttons value is.
    if (event.buttons == 1) {
        if (event.kind == PointerKind::down)
            pointerHistoryPush(downEvents, event);
        else if (event.kind == PointerKind::move)
            pointerHistoryPush(moveEvents, event);
    } else if (event.buttons == 2) {
        if (event.kind == PointerKind::down)
            pointerHistoryPush(secondaryDownEvents, event);
        else if (event.kind == PointerKind::move)
            pointerHistoryPush(secondaryMoveEvents, event);
    }
    // An enter counts as a hover where it happens: after a floating view under the pointer
    // goes, the hover is taken from the pointer's place, not from before it went onto the view.
    if (event.kind == PointerKind::hover || event.kind == PointerKind::enter)
        pointerHistoryPush(hoverEvents, event);
    else if (event.kind == PointerKind::up)
        pointerHistoryPush(upEvents, event);
}

void MouseKeyboardState::onKeyEvent(const EditKeyRecord &record) {
    modifiers = record.modifiers;
    keyEvents.push_back(record);
    while (keyEvents.size() > kHistoryLength)
        keyEvents.pop_front();
}

// Can be called with no timer running. The pointer is reset as well as cancelled, because
// startMouseScrollTimer takes a non-null timer as one that is still running.
void MouseKeyboardState::stopMouseScrollTimer() {
    if (scrollTimer)
        scrollTimer->cancel();
    scrollTimer.reset();
}

// The controller.

std::int64_t ZorvEditController::now() const { return clock ? clock() : QDateTime::currentMSecsSinceEpoch(); }

// A missing point counts as (0, 0): nothing against (3, 4) gives 5, and two missing points give 0.
// Callers for which that would be wrong test the point first.
double ZorvEditController::calcDistance(std::optional<QPointF> a, std::optional<QPointF> b) {
    const QPointF p = a.value_or(QPointF());
    const QPointF q = b.value_or(QPointF());
    return std::hypot(p.x() - q.x(), p.y() - q.y());
}

void ZorvEditController::onMouseEvent(const EditPointerEvent &event) {
    // From here on positions are relative to the content inside the padding: with a left padding
    // of 20, a press at x 50 becomes 30. The histories store these shifted positions, so later
    // readers must not subtract the padding again.
    const EditPointerEvent e = event.moved(QPointF(-padding_.left(), -padding_.top()));
    MouseKeyboardState &state = mouseKeyboardState;
    state.modifiers = e.modifiers;
    // The history is filled before the switch, so the long press and the hover update find the
    // current event at the back of its queue.
    state.onMouseEvent(e);
    const std::int64_t time = now();
    const QPointF at = e.localPosition;
    switch (e.kind) {
    case PointerKind::down:
        state.isDragging = false;
        if (!pointerIsPrimary(e))
            break;
        state.isMouseDown = true;
        state.mouseDownTime = time;
        state.mouseDownPosition = at;
        // The timer is periodic, so its callback cancels it first; otherwise a finger held down
        // would select the word again on each period.
        longPressTimer_ = makePeriodicTimer(state.timerFactory, kLongPressTime, [this] {
            if (longPressTimer_)
                longPressTimer_->cancel();
            onLongPress();
        });
        // On phones a press leaves the caret and the selection alone, since it may turn into a
        // drag or a long press. The caret moves there only in onOneClick or selectWord.
        if (!isMobile()) {
            CursorPosition p = getCursorPosition(at);
            const auto &caret = cursorState.cursorPosition();
            // With shift held, the selection runs from the old caret to the press; if a selection
            // already has a start, that start stays and only its end moves. Without shift the
            // press sets a new start, which a later drag extends.
            if (isShiftPressed() && caret) {
                if (!selectState.start())
                    recordSelectStart(caret);
                recordSelectEnd(p);
            } else {
                recordSelectStart(p);
            }
            cursorRecord.updateCursorWindowPosition(p, scrollOffset());
            updateCursor(p, true, true);
        }
        break;
    case PointerKind::move:
        // A move of the primary button counts only after a press in the content: one that
        // began outside it has no press point to measure from.
        if (!pointerIsPrimary(e) || !state.isMouseDown || !state.mouseDownPosition)
            break;
        // On the desktop a drag moves caret and selection end together and keeps the auto-scroll
        // speed current. On phones it only stores the pointer position; selections there are
        // changed by the handles.
        if (state.isDragging) {
            if (!isMobile()) {
                startMouseScrollTimer();
                calcMouseScrollSpeed(at);
            }
            cursorState.mousePosition = at;
            if (!isMobile()) {
                CursorPosition p = getCursorPosition(at);
                if (p.block && p.textPosition) {
                    updateCursor(p, true, true);
                    recordSelectEnd(p);
                    updateWidgetState();
                }
            }
        } else if (calcDistance(state.mouseDownPosition, at) > kDragDistance) {
            // The move that passes kDragDistance only turns dragging on and stops the long press.
            // The selection starts to follow with the next move.
            state.isDragging = true;
            if (longPressTimer_)
                longPressTimer_->cancel();
        }
        break;
    case PointerKind::up:
        if (longPressTimer_)
            longPressTimer_->cancel();
        // A release counts as a click only after a primary press in the content, within kClickTime
        // and less than kClickDistance from the press point.
        if (state.isMouseDown) {
            if (time - state.mouseDownTime < kClickTime) {
                if (calcDistance(at, state.mouseDownPosition) >= kClickDistance) {
                    // A quick release that moved too far ends the series, so the next click counts
                    // as the first.
                    state.clickCount = 0;
                    state.lastClickTime = 0;
                    state.lastClickPosition.reset();
                } else {
                    // A series continues only from a click that was counted.
                    const bool continues = state.lastClickPosition && calcDistance(state.lastClickPosition, at) < kClickDistance &&
                                           time - state.lastClickTime < kClickTime;
                    if (continues) {
                        // Three quick clicks in one place run onOneClick, then selectWord, then
                        // nothing more, as only a count of exactly 2 selects the word. The time
                        // between clicks is measured from release to release.
                        state.clickCount += 1;
                        if (state.clickCount == 2)
                            selectWord(at);
                    } else {
                        state.clickCount = 1;
                        onOneClick(at);
                    }
                    state.lastClickTime = time;
                    state.lastClickPosition = at;
                }
            }
            state.mouseDownTime = 0;
        }
        state.isMouseDown = false;
        state.stopMouseScrollTimer();
        // This has to be tested before isDragging is cleared below: after a drag the view stays
        // where the user left it and does not jump to the caret.
        if (!state.isDragging)
            scrollToCursorPosition();
        state.isDragging = false;
        break;
    default:
        break;
    }
    if (e.kind == PointerKind::hover || e.kind == PointerKind::enter || e.kind == PointerKind::exit ||
        e.kind == PointerKind::move)
        updateHoverCursorPosition();
}

void ZorvEditController::onOneClick(QPointF point) {
    CursorPosition p = getCursorPosition(point);
    // The block gets the click first, in its own coordinates: a click at y 30 with a scroll offset
    // of 500 and a block top of 480 arrives as y 50. If the block takes it, focus, caret and
    // selection are not touched here. A click with shift skips this, as it extends the selection.
    if (!isShiftPressed() && p.block && p.block->onTap(QPointF(point.x(), point.y() + scrollOffset() - p.block->top)))
        return;
    // On phones the tap sets the hover position, and only on a link with an address; a tap
    // elsewhere clears it.
    if (isMobile()) {
        const auto link = p.block && p.textPosition ? p.block->getLink(*p.textPosition) : std::nullopt;
        if (link && !link->url.isEmpty())
            setHover(p);
        else
            setHover(std::nullopt);
    }
    requestFocus();
    if (editable) {
        // The composing value is dropped before the input method is closed and opened again, so
        // none from the old caret place is left when input starts at the new one.
        inputManager.composingValue.reset();
        inputManager.closeInputMethod();
        inputManager.openInputMethod();
    }
    // With shift held, the selection made by the press has to survive the click.
    if (!isShiftPressed())
        selectState.clearSelect();
    cursorRecord.updateCursorWindowPosition(p, scrollOffset());
    updateCursor(p, true, true);
    // Text drawn hidden shows again where the click lands.
    markSelectionForLayout();
    // Below a trailing table, picture, code block or divider a click makes a place to type;
    // a read-only editor gets no block.
    if (editable && !isShiftPressed() && p.isBelowContent && !blockManager.lastIsText())
        addTextBlock();
    if (isMobile())
        updateWidgetState();
}

void ZorvEditController::selectWord(QPointF point) {
    const CursorPosition p = getCursorPosition(point);
    if (p.block && p.textPosition)
        selectCursor(p);
}

// Both the block and the text position must be set, as they are dereferenced unchecked. If the
// block finds no word there, selection and caret stay as they were.
void ZorvEditController::selectCursor(const CursorPosition &position) {
    const auto range = position.block->getWordBoundary(*position.textPosition);
    if (!range)
        return;
    ZorvBlock &block = *position.block;
    // For a word from 4 to 9 the selection starts at 4 upstream, and both the caret and the
    // selection end sit at 9 downstream.
    recordSelectStart(block.getCursorPosition(TextPosition{range->start, TextAffinity::upstream}));
    updateCursor(block.getCursorPosition(TextPosition{range->end, TextAffinity::downstream}), true, true);
    recordSelectEnd(block.getCursorPosition(TextPosition{range->end, TextAffinity::downstream}));
    updateWidgetState();
}

// The word is taken from the press point, not from where the finger is now. A drag cancels the
// timer, and isMouseDown guards against a callback that arrives after the release.
void ZorvEditController::onLongPress() {
    if (!mouseKeyboardState.isMouseDown || mouseKeyboardState.downEvents.empty())
        return;
    selectWord(mouseKeyboardState.downEvents.back().localPosition);
}

void ZorvEditController::setHover(std::optional<CursorPosition> position) {
    auto &hover = cursorState.hoverPosition;
    // The old block is cleared and marked before the new one is set, so both are laid out again
    // when the hover moves between blocks. With the pointer outside, the new position is
    // remembered but not given to its block.
    if (hover && hover->block) {
        hover->block->needLayout = true;
        hover->block->hoverPosition.reset();
    }
    hover = std::move(position);
    if (hover && hover->block && mouseKeyboardState.isMouseIn) {
        hover->block->needLayout = true;
        hover->block->hoverPosition = hover->textPosition;
    }
}

void ZorvEditController::updateHoverCursorPosition() {
    const MouseKeyboardState &state = mouseKeyboardState;
    const EditPointerEvent *latest = state.hoverEvents.empty() ? nullptr : &state.hoverEvents.back();
    // Phones may never report a hover, so there the last move stands in for it.
    if (!latest && isMobile() && !state.moveEvents.empty())
        latest = &state.moveEvents.back();
    if (!latest)
        return;
    const auto next = getHoverCursorPosition(latest->localPosition);
    const auto &old = cursorState.hoverPosition;
    // An exit adds no hover event, so the position stays the same while isMouseIn turns false. The
    // block still holds its hover then, the check below fails, and setHover runs to clear it.
    const bool same = old && next && old->block == next->block && old->textPosition && next->textPosition &&
                      *old->textPosition == *next->textPosition;
    // The same glyph under a still pointer: nothing to lay out again.
    if (same && old->block && old->block->hoverPosition.has_value() == state.isMouseIn)
        return;
    setHover(next);
    updateWidgetState();
}

std::optional<CursorPosition> ZorvEditController::getHoverCursorPosition(QPointF point) const {
    const double y = point.y() + scrollOffset();
    const auto block = blockManager.getBlockByOffset(y);
    // The block found must really span this y; a point above or below it is no hover.
    if (!block || y > block->top + block->height || y < block->top)
        return std::nullopt;
    const QPointF inBlock(point.x(), y - block->top);
    std::optional<TextPosition> t;
    // A block that throws here is logged and treated as having no position, so a hover cannot
    // break pointer handling.
    try {
        t = block->getPositionForOffset(inBlock);
    } catch (const std::exception &e) {
        LogUtil::print(QStringLiteral("[ZorvEdit] hover position: ") + QString::fromUtf8(e.what()));
    }
    if (!t)
        return std::nullopt;
    const int n = block->length();
    // The nearest text position is not enough: the pointer must lie on a glyph beside it. Offset 7
    // checks the boxes from 6 to 8; in a text of length 10, offset 0 checks 0 to 1 and offset 10
    // checks 9 to 10.
    const auto boxes = block->getBoxesForSelection(TextPosition{std::max(t->offset - 1, 0)}, TextPosition{std::min(t->offset + 1, n)});
    for (const QRectF &box : boxes) {
        // Right and bottom edges are left out, so a point on the edge shared by two neighbouring
        // boxes belongs to only one of them.
        if (box.left() <= inBlock.x() && inBlock.x() < box.right() && box.top() <= inBlock.y() && inBlock.y() < box.bottom()) {
            CursorPosition p;
            p.block = block;
            p.textPosition = t;
            p.blockIndex = blockManager.indexOfBlockByBlock(*block);
            return p;
        }
    }
    return std::nullopt;
}

// Auto-scroll.

void ZorvEditController::calcMouseScrollSpeed(QPointF point) {
    cursorState.mousePosition = point;
    // The speed grows with the distance outside the view and is 0 inside it. With a view height of
    // 600, a pointer at y 650 is 50 beyond, which scrolls 5 per tick on the desktop and 2.5 on
    // phones; at y -30 it is -3 on the desktop.
    double dy = 0;
    if (point.y() < 0)
        dy = point.y();
    else if (point.y() > viewHeight)
        dy = point.y() - viewHeight;
    // The point is already relative to the content, so the right edge is the view width less both
    // paddings.
    const double w = viewWidth - padding_.left() - padding_.right();
    double dx = 0;
    if (point.x() < 0)
        dx = point.x();
    else if (point.x() > w)
        dx = point.x() - w;
    const double divisor = isMobile() ? 20 : 10;
    mouseKeyboardState.scrollSpeedX = dx / divisor;
    mouseKeyboardState.scrollSpeedY = dy / divisor;
}

// Called on each drag move, so a running timer is kept; a new one each time would restart the
// period and could hold back the ticks.
void ZorvEditController::startMouseScrollTimer() {
    if (mouseKeyboardState.scrollTimer)
        return;
    mouseKeyboardState.scrollTimer = makePeriodicTimer(mouseKeyboardState.timerFactory, kMouseScrollPeriod, [this] { onMouseScrollTick(); });
}

void ZorvEditController::onMouseScrollTick() {
    const MouseKeyboardState &state = mouseKeyboardState;
    // The timer keeps running at zero speed while the pointer is inside the view, and scrolls
    // again once it leaves.
    if (state.scrollSpeedX == 0 && state.scrollSpeedY == 0)
        return;
    scrollVertical(state.scrollSpeedY);
    scrollHorizontal(state.scrollSpeedX);
    if (isMobile() || !cursorState.mousePosition)
        return;
    // After the scroll the same pointer position lies over other text, so the caret and the
    // selection end are looked up again. That is how the selection grows while the mouse is held
    // still outside the view.
    CursorPosition p = getCursorPosition(*cursorState.mousePosition);
    if (p.block && p.textPosition) {
        updateCursor(p, true, true);
        recordSelectEnd(p);
        updateWidgetState();
    }
}

void ZorvEditController::scrollHorizontal(double dx) {
    // Only the block with the caret scrolls sideways; without a caret nothing moves.
    const auto &caret = cursorState.cursorPosition();
    if (caret && caret->block)
        caret->block->scrollHorizontal(dx);
}

// Selection handles (phones).

std::vector<PopupPositionWidget> ZorvEditController::buildDragSelectFloatWidgets() {
    std::vector<PopupPositionWidget> handles;
    if (!isMobile() || !selectState.hasSelect())
        return handles;
    // The ordered ends are used, so the start handle sits at the earlier end even when the
    // selection was made backwards. An end with no caret rectangle gets no handle.
    if (auto start = buildCursorSelectWidget(selectState.realStart(), true))
        handles.push_back(std::move(*start));
    if (auto end = buildCursorSelectWidget(selectState.realEnd(), false))
        handles.push_back(std::move(*end));
    return handles;
}

std::optional<PopupPositionWidget> ZorvEditController::buildCursorSelectWidget(const std::optional<CursorPosition> &position,
                                                                               bool isStart) const {
    if (!position || !position->block || !position->textPosition)
        return std::nullopt;
    const auto r = position->block->getCursorRect(*position->textPosition);
    if (!r)
        return std::nullopt;
    const double blockY = position->block->top - scrollOffset();
    // The anchor is in content coordinates without padding, as getCursorPosition expects, and 10
    // above the caret's bottom, so that a lookup lands in the caret's line and not the next. A
    // caret bottom of 28 in a block at 100 gives y 118.
    const QPointF anchor = QPointF(r->center().x(), r->bottom()) + QPointF(0, blockY - 10);
    // Here the padding is added, and one caret height more puts the handle's top at the caret's
    // bottom: padding 12, block at 100, caret top 8 and height 20 give 140.
    QRectF rect = r->translated(padding_.left(), padding_.top() + blockY + r->height());
    // With a width of 24, the start handle reaches from 23 left of the caret's left edge to 1
    // right of it, and the end handle starts at that same point and goes right.
    rect.translate(isStart ? -23 : 1, 0);
    PopupPositionWidget handle;
    // The controller's address keeps the keys of two editors apart, and the suffix those of the
    // two handles. Both stay the same from one build to the next.
    handle.key = QString::number(quintptr(this)) + (isStart ? QStringLiteral("-true") : QStringLiteral("-false"));
    handle.left = rect.left();
    handle.top = rect.top();
    handle.width = 24;
    handle.height = 24;
    handle.layer = 10;
    handle.keepInside = false;
    handle.child = QVariant::fromValue(anchor);
    return handle;
}

void ZorvEditController::onSelectHandleDown(bool, QPointF local, QPointF anchor) {
    // The move handler compares against realStart and realEnd but writes with setStart and setEnd,
    // so the stored ends must be in document order before a drag begins.
    selectState.swapToRealSelect();
    isDragSelecting = true;
    selectState.handleDownPosition = local;
    selectState.handleAnchor = anchor;
    selectState.isHandleDragging = true;
    updateWidgetState();
}

void ZorvEditController::onSelectHandleMove(bool isStart, QPointF local, QPointF handleTopLeft) {
    startMouseScrollTimer();
    calcMouseScrollSpeed(local + handleTopLeft);
    if (!selectState.handleDownPosition || !selectState.handleAnchor)
        return;
    // The text point is the anchor moved by the finger's travel, so it does not matter where on
    // the handle the finger landed. With the anchor at (100, 118), a press at (10, 5) and the
    // finger now at (40, 5), it is (130, 118).
    const QPointF q = *selectState.handleAnchor + (local - *selectState.handleDownPosition);
    CursorPosition p = getCursorPosition(q);
    if (!p.block || !p.textPosition)
        return;
    const int index = p.blockIndex.value_or(blockManager.indexOfBlockByBlock(*p.block));
    const auto other = isStart ? selectState.realEnd() : selectState.realStart();
    if (!other || !other->block)
        return;
    const int otherIndex = other->blockIndex.value_or(blockManager.indexOfBlockByBlock(*other->block));
    // A handle may meet the other end but not pass it. With the start at block 2, offset 3, moving
    // the end handle to offset 1 of that block is refused and the last accepted end stays.
    bool accept;
    if (isStart)
        accept = index < otherIndex || (index == otherIndex && p.offset() <= other->offset());
    else
        accept = index > otherIndex || (index == otherIndex && p.offset() >= other->offset());
    if (!accept)
        return;
    if (isStart)
        selectState.setStart(p);
    else
        selectState.setEnd(p);
    updateWidgetState();
}

void ZorvEditController::onSelectHandleUp(bool cancelled) {
    // A cancelled gesture leaves isHandleDragging as it is; the drag selection and the auto-scroll
    // end in both cases.
    if (!cancelled)
        selectState.isHandleDragging = false;
    isDragSelecting = false;
    updateWidgetState();
    mouseKeyboardState.stopMouseScrollTimer();
}

} // namespace zorv::editor
