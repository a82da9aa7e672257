// Scrolling of the editor view: the one programmatic jump, bringing the collapsed caret into
// view (estimating the place of a block that is not built yet, then correcting), the user's
// scrolling and its 300 ms cool-down, and the reveal after a viewport resize.
#include "widgets/zorv_rich_text_editor_p.h"
#include "zorv_richtext/controller/zorv_outline_controller.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/widgets/editor_tokens.h"

#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace zorv::richtext {

// Returns true only when the view moved. Without pixels, or with a clamped target within half a
// pixel of the current offset, it gives false, and the pass loop of scrollCaretIntoView ends on
// that. With an extent of 500 and an offset of 480, a request for 900 becomes 500 and jumps;
// repeating it returns false.
bool ZorvRichTextEditor::Private::jumpToScrollOffset(double offset) {
    if (!scroll.hasPixels())
        return false;
    const double target = std::clamp(offset, 0.0, maxScrollExtentNow());
    if (std::abs(target - scroll.pixels()) <= 0.5)
        return false;
    // A count, not a flag, so that a jump nested inside another does not end the outer one's mark
    // early.
    ++programmaticScrollDepth;
    try {
        scroll.jumpTo(target);
    } catch (...) {
        // A throwing jump must not leave the depth raised, or later scrolling would still count as
        // programmatic.
        --programmaticScrollDepth;
        throw;
    }
    --programmaticScrollDepth;
    scheduleInputGeometrySync();
    return true;
}

void ZorvRichTextEditor::Private::scheduleInputGeometrySync() {
    if (inputGeometrySyncScheduled)
        return;
    // Several jumps before the next frame share one sync.
    inputGeometrySyncScheduled = true;
    addPostFrameCallback([this] {
        // Cleared before the sync, so a request made while syncBuffer runs queues a new one.
        inputGeometrySyncScheduled = false;
        if (!disposed && inputClient->isAttached())
            inputClient->syncBuffer();
    });
}

std::optional<CaretKey> ZorvRichTextEditor::Private::currentCollapsedCaretKey() const {
    const std::optional<DocumentSelection> &selection = settings.controller->selection();
    if (!selection || !selection->isCollapsed())
        return std::nullopt;
    return CaretKey{selection->extent.blockIndex, selection->extent.offset};
}

void ZorvRichTextEditor::Private::scrollCaretIntoViewIfNeeded() {
    // The cool-down is tested before the key is recorded: a caret passed over now still counts as
    // not revealed, and a later call can bring it into view.
    if (disposed || isInUserScrollCooldown())
        return;
    const std::optional<CaretKey> key = currentCollapsedCaretKey();
    if (!key || key == lastRevealedCaretKey)
        return;
    // Recorded when the reveal is queued, not when it runs, so further calls with the same caret
    // queue nothing more.
    lastRevealedCaretKey = key;
    addPostFrameCallback([this] {
        if (!disposed)
            scrollCaretIntoView();
    });
}

// Does not look at the cool-down or at lastRevealedCaretKey; callers decide on those. A range
// selection is accepted too, and its extent is what gets revealed.
void ZorvRichTextEditor::Private::scrollCaretIntoView() {
    ++caretRevealAttempts;
    // The heights the last frame measured, and the layout they call for, come first.
    runPendingMeasurements();
    flushLayout();
    const std::optional<DocumentSelection> &selection = settings.controller->selection();
    if (!scroll.hasPixels() || !selection || q.viewport()->height() <= 0)
        return;
    const double viewportHeight = q.viewport()->height();
    const std::optional<QRectF> caret = registry.caretRectForPosition(selection->extent);
    if (!caret) {
        // The caret's block is not built: jump to where it should be, then look again.
        const std::optional<double> estimate = estimateOffsetForBlock(selection->extent.blockIndex, viewportHeight);
        // An estimate within a pixel of the present offset ends the search, as another jump would
        // build no other rows.
        if (estimate && std::abs(*estimate - scroll.pixels()) > 1) {
            jumpToScrollOffset(*estimate);
            ++caretRevealRetries;
            // At most four further looks are queued in a row; the fifth estimate still jumps but
            // queues nothing. The count returns to zero once the caret's rect is found or the
            // outline changes.
            if (caretRevealRetries <= 4)
                addPostFrameCallback([this] {
                    if (!disposed)
                        scrollCaretIntoView();
                });
        }
        return;
    }
    caretRevealRetries = 0;
    // The rows a jump brings into view are measured at once and the caret looked at again:
    // rows first laid out there can be taller than their estimate and push the caret out.
    std::optional<QRectF> rect = caret;
    // The limit also ends the case of a caret taller than the viewport, which would otherwise swap
    // between having its top and its bottom aligned.
    for (int pass = 0; rect && pass < 4; ++pass) {
        const double pixels = scroll.pixels();
        const double editorTop = q.viewport()->mapToGlobal(QPointF(0, 0)).y();
        // The rect is in global coordinates. Taking off the viewport's global top and adding the
        // offset gives a place in the content: a caret at 350 with the viewport at 100 and an
        // offset of 1000 lies at 1250.
        const double caretTop = rect->top() - editorTop + pixels;
        const double caretBottom = caretTop + rect->height();
        if (caretTop >= pixels && caretBottom <= pixels + viewportHeight)
            break;
        // Moves by the least that shows the caret: one above goes to the top edge, one below to
        // the bottom edge. With an offset of 1000, a viewport of 600 and a caret from 1650 to
        // 1670, the target is 1070.
        if (!jumpToScrollOffset(caretTop < pixels ? caretTop : caretBottom - viewportHeight))
            break;
        // The new offset needs a layout before its rows can be measured, and the measured heights
        // need another before the caret's rect is read again.
        flushLayout();
        runPendingMeasurements();
        flushLayout();
        rect = registry.caretRectForPosition(selection->extent);
    }
    // The place was chosen on the layout as it stands: corrections owed to earlier layouts
    // would move the caret out again.
    if (rect)
        pendingAnchorCorrection = 0;
}

std::optional<double> ZorvRichTextEditor::Private::estimateOffsetForBlock(int blockIndex, double viewportHeight) {
    const DocumentPtr &document = settings.controller->document();
    if (blockIndex < 0 || blockIndex >= document->blockCount())
        return std::nullopt;
    // Rows match block indexes only while no outline is bound. A bound outline can hide blocks, so
    // the nearest visible row stands in for a hidden one.
    std::optional<int> row = blockIndex;
    if (outlineBoundToController())
        row = settings.outlineController->visibleBlockProjection().nearestVisibleIndexForBlockIndex(blockIndex);
    if (!row)
        return std::nullopt;
    BuildValues values;
    values.blocks = blockListOf(document);
    updateVisibleRows(document, values);
    // Leaves a third of the viewport above the block: a row at 1200 in a viewport of 600 gives
    // 1000. The first rows can give a negative value, which jumpToScrollOffset clamps to 0.
    return extentCache.offsetFor(values.visible, *row) - viewportHeight / 3;
}

// False until the first user scroll; each new mark starts the wait again.
bool ZorvRichTextEditor::Private::isInUserScrollCooldown() const {
    return lastUserScrollAt && now() - *lastUserScrollAt < ZorvRichTextEditor::userScrollCooldownMs;
}

void ZorvRichTextEditor::Private::markUserScrollInteraction() { lastUserScrollAt = now(); }

// Reveals at once, not after the next frame, and does so even during the cool-down, unlike
// scrollCaretIntoViewIfNeeded.
void ZorvRichTextEditor::Private::afterControllerChangeReveal() {
    const std::optional<CaretKey> key = currentCollapsedCaretKey();
    if (!key) {
        suppressNextCaretReveal = false;
        lastRevealedCaretKey.reset();
        return;
    }
    const bool suppressed = suppressNextCaretReveal;
    // Used up by this change even if the caret did not move, so it cannot silence a later one.
    suppressNextCaretReveal = false;
    if (key == lastRevealedCaretKey)
        return;
    // Recorded for a suppressed reveal as well; otherwise the next scrollCaretIntoViewIfNeeded
    // would scroll to this same caret.
    lastRevealedCaretKey = key;
    if (!suppressed)
        scrollCaretIntoView();
}

void ZorvRichTextEditor::Private::handleOutlineControllerChanged() {
    if (disposed)
        return;
    const bool bound = outlineBoundToController();
    const bool bodyToggle = bound &&
                            settings.outlineController->changeReason() == OutlineCollapseChangeReason::bodyToggle &&
                            !settings.outlineController->selectionMoved();
    const bool hidden = revealCurrentSelectionIfHidden();
    // Only a body toggle that moved no selection and hid none leaves the view where it is.
    // Everything else queues a look at the caret.
    if (hidden || !bodyToggle) {
        lastRevealedCaretKey.reset();
        addPostFrameCallback([this, hidden] {
            if (disposed)
                return;
            // Tested when the frame comes, so a scroll made in the meantime counts. A selection
            // that was hidden is shown regardless of the cool-down.
            if (!hidden && isInUserScrollCooldown())
                return;
            scrollCaretIntoView();
        });
    } else {
        // Marks the caret as already revealed, so that folding a body does not make a later
        // scrollCaretIntoViewIfNeeded pull the view to it.
        lastRevealedCaretKey = currentCollapsedCaretKey();
    }
    caretRevealRetries = 0;
    markNeedsBuild();
}

void ZorvRichTextEditor::Private::handleViewportConstraintsChanged(const QSizeF &size) {
    // Unusable sizes are dropped before being stored, so the next good size is compared with the
    // last good one.
    if (!std::isfinite(size.width()) || !std::isfinite(size.height()) || size.width() <= 0 || size.height() <= 0)
        return;
    const std::optional<QSizeF> previous = lastViewportSize;
    lastViewportSize = size;
    // The first size is only remembered: there is no earlier one to have resized from.
    if (!previous || *previous == size)
        return;
    if (!EditorTokens::shouldUseMobileSelectionUi(&q) || viewportResizeRevealScheduled)
        return;
    viewportResizeRevealScheduled = true;
    // Resizes that arrive before the frame share one reveal, and focus, read-only state and
    // selection are judged as they are when it runs.
    addPostFrameCallback([this] {
        viewportResizeRevealScheduled = false;
        const std::optional<DocumentSelection> &selection = settings.controller->selection();
        if (!disposed && !settings.readOnly && q.hasFocus() && selection && selection->isCollapsed())
            scrollCaretIntoViewAfterViewportResize();
    });
}

// Makes a single jump at most. A caret whose block is not built is left alone, with no estimate
// and no retry, and one already in view does not move.
void ZorvRichTextEditor::Private::scrollCaretIntoViewAfterViewportResize() {
    runPendingMeasurements();
    flushLayout();
    const std::optional<DocumentSelection> &selection = settings.controller->selection();
    if (!scroll.hasPixels() || !selection || !selection->isCollapsed() || q.viewport()->height() <= 0)
        return;
    const std::optional<QRectF> caret = registry.caretRectForPosition(selection->extent);
    if (!caret)
        return;
    const double viewportHeight = q.viewport()->height();
    const double pixels = scroll.pixels();
    const double caretTop = caret->top() - q.viewport()->mapToGlobal(QPointF(0, 0)).y() + pixels;
    const double caretBottom = caretTop + caret->height();
    if (caretTop < pixels)
        jumpToScrollOffset(caretTop);
    else if (caretBottom > pixels + viewportHeight)
        jumpToScrollOffset(caretBottom - viewportHeight);
}

// ---- the view's side ----

double ZorvRichTextEditor::scrollOffset() const { return d->scroll.pixels(); }
double ZorvRichTextEditor::maxScrollExtent() const { return d->maxScrollExtentNow(); }
bool ZorvRichTextEditor::jumpToScrollOffset(double offset) { return d->jumpToScrollOffset(offset); }
void ZorvRichTextEditor::scrollCaretIntoViewIfNeeded() { d->scrollCaretIntoViewIfNeeded(); }
void ZorvRichTextEditor::scrollCaretIntoView() { d->scrollCaretIntoView(); }
std::optional<double> ZorvRichTextEditor::estimateOffsetForBlock(int blockIndex, double viewportHeight) {
    return d->estimateOffsetForBlock(blockIndex, viewportHeight);
}
bool ZorvRichTextEditor::isInUserScrollCooldown() const { return d->isInUserScrollCooldown(); }
void ZorvRichTextEditor::markUserScrollInteraction() { d->markUserScrollInteraction(); }

// Goes to the scroll position directly: it neither raises programmaticScrollDepth nor queues an
// input geometry sync, and it starts no cool-down itself. wheelEvent marks that before calling.
void ZorvRichTextEditor::userScrollTo(double offset) {
    if (!d->scroll.hasPixels())
        return;
    const double target = std::clamp(offset, 0.0, d->maxScrollExtentNow());
    d->scroll.jumpTo(target);
}

void ZorvRichTextEditor::wheelEvent(QWheelEvent *event) {
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    if (pixels.isNull() && angle.isNull()) {
        event->ignore();
        return;
    }
    // Pixel deltas are used as they are; otherwise 120 units of angle make one notch. One notch at
    // 3 lines and a single step of 20 gives 60.
    const double delta = pixels.y() != 0 ? pixels.y()
                                         : angle.y() / 120.0 * QApplication::wheelScrollLines() *
                                               verticalScrollBar()->singleStep();
    const double deltaX = pixels.x() != 0 ? pixels.x()
                                          : angle.x() / 120.0 * QApplication::wheelScrollLines() *
                                                verticalScrollBar()->singleStep();
    // A row that claims the step (a diagram zooming) takes it: the editor does not scroll.
    if (d->dispatchRowWheel(*event, QPointF(-deltaX, -delta))) {
        event->accept();
        return;
    }
    // A purely horizontal step that no row claimed is left unaccepted, so a parent widget may have
    // it.
    if (delta == 0) {
        event->ignore();
        return;
    }
    // A vertical wheel step is the user's scrolling, whatever it moves.
    d->markUserScrollInteraction();
    // A positive delta scrolls towards the start: 60 at an offset of 400 gives 340.
    userScrollTo(d->scroll.pixels() - delta);
    event->accept();
}

} // namespace zorv::richtext
