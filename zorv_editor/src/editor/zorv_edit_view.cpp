// The layout pass of the editor's content view: sizes, the visible blocks with the selection
// highlight, the caret, and the background and floating layers.
#include "zorv_editor/editor/zorv_edit_controller.h"

#include "zorv_editor/editor/edit_float_tool_controller.h"
#include "zorv_editor/editor/utils/link_utils.h"

#include <QTimer>

#include <algorithm>

namespace zorv::editor {

// Sizes are stored first because the steps below read them back through viewWidth, viewHeight and
// blockMaxWidth(). The content is centred horizontally in the outer box: an outer width of 1000
// with a content width of 800 gives an x of 100 for both contentOffset and contentLeft.
void ZorvEditController::onLayoutBuild(const QSizeF &outer, const QSizeF &content) {
    const bool changed = viewWidth != content.width() || viewHeight != content.height();
    const double oldHeight = viewHeight;
    viewWidth = content.width();
    viewHeight = content.height();
    contentOffset = QPointF((outer.width() - content.width()) / 2, 0);
    contentLeft = contentOffset.x();
    scrollController.attached = true;
    scrollController.viewportDimension = outer.height();
    // oldHeight was saved before the overwrite, so a view going from 800 to 500 high passes true
    // here.
    if (changed)
        onSizeChanged(oldHeight > viewHeight);
    // Lays out half a view more than is shown, and no less than 200: a height of 600 asks for 900,
    // a height of 100 for 200. buildContentBlocksWidget() lays out again for the exact view
    // height.
    blockManager.layout(QSizeF(blockMaxWidth(), std::max(1.5 * viewHeight, 200.0)), padding_.top(), padding_.bottom(),
                        scrollOffset());
    scrollController.minScrollExtent = 0;
    // Content shorter than the outer box gives 0, not a negative extent.
    scrollController.maxScrollExtent = std::max(0.0, getContentHeight() - outer.height());
    // On a later turn of the event loop than the frame, so that the frame shows first.
    if (blockManager.needsEstimates() && !estimateQueued_) {
        // Keeps one timer pending at a time, however many layout passes run before it fires.
        // estimateStep() clears the flag.
        estimateQueued_ = true;
        // The lambda holds a bare this, so it looks at the token before touching any member: the
        // timer can outlast the controller.
        std::weak_ptr<int> alive = alive_;
        QTimer::singleShot(0, [this, alive] {
            if (!alive.expired())
                estimateStep();
        });
    }
}

// Refines the estimated block positions by one slice and keeps the text on screen where it was. A
// later onLayoutBuild() queues the next slice while needsEstimates() still holds.
void ZorvEditController::estimateStep() {
    // Cleared ahead of the early return, otherwise an empty document would block later estimates
    // for good.
    estimateQueued_ = false;
    if (blockManager.count() == 0)
        return;
    // The block at the top edge of the view is the anchor; taking off the top padding turns the
    // scroll offset into block coordinates.
    const int first = blockManager.indexOfBlock(scrollOffset() - padding_.top());
    const double before = blockManager.topAt(first);
    // About 2 ms of reading the document per frame.
    blockManager.estimateSome(4000);
    // If the anchor goes from 1000 to 1040, the offset follows from 1010 to 1050 and the same line
    // stays at the top. A view scrolled to the very start is left there.
    const double moved = blockManager.topAt(first) - before;
    if (moved != 0 && scrollOffset() > 0)
        scrollController.jumpTo(std::max(0.0, scrollController.offset + moved));
    updateWidgetState();
}

// Waits for the end of the frame, because onLayoutBuild() calls this before it lays the blocks out
// for the new size, and the caret's rectangle has to come from the new layout.
void ZorvEditController::onSizeChanged(bool heightShrank) {
    std::weak_ptr<int> alive = alive_;
    addPostFrameCallback([this, alive, heightShrank] {
        if (alive.expired())
            return;
        // This is a copy of the stored caret. The new rectangle reaches the cursor state through
        // updateCursor().
        auto caret = cursorState.cursorPosition();
        if (!caret || !caret->block || !caret->textPosition)
            return;
        caret->rect = caret->block->getCursorRect(*caret->textPosition);
        updateCursor(*caret, isMobile() && heightShrank, true);
    });
}

// Returns what one paint needs: the visible blocks with their rectangles, and the highlight boxes
// in view coordinates. It also writes the selection range into the blocks themselves.
EditContentViews ZorvEditController::buildContentBlocksWidget(double contentMaxWidth) {
    EditContentViews views;
    if (contentMaxWidth < 0)
        return views;
    const BlockList visible =
        blockManager.layout(QSizeF(blockMaxWidth(), viewHeight), padding_.top(), padding_.bottom(), scrollOffset());
    // The marks live on the blocks between calls, so they are cleared first; a block that has left
    // the selection would otherwise keep its old range.
    for (const auto &block : visible) {
        block->inSelection = false;
        block->selectionStart.reset();
        block->selectionEnd.reset();
    }
    views.highlightColor = editTheme().selectColor;
    auto s = selectState.realStart();
    auto e = selectState.realEnd();
    if (s && e && s->block && e->block && s->textPosition && e->textPosition) {
        // The two ends may come in either order. Position in the document is compared by block
        // top, here and in the loop below.
        if (s->block->top > e->block->top)
            std::swap(s, e);
        const double from = s->block->top;
        const double to = e->block->top;
        for (const auto &block : visible) {
            if (block->top < from || block->top > to)
                continue;
            // The first block starts at the selection's offset and the last one stops at its
            // offset, while blocks between are covered whole. From offset 3 in A to offset 5 in C,
            // A gets 3 to its length, B gets 0 to its length and C gets 0 to 5.
            const TextPosition start = block->top == from ? *s->textPosition : TextPosition{0};
            const TextPosition end = block->top == to ? *e->textPosition : TextPosition{block->length()};
            block->inSelection = true;
            block->selectionStart = start;
            block->selectionEnd = end;
            // Document to view coordinates: a top of 500, scrolled by 450 with a padding of 10,
            // lands at 60. The range is already set on the block at this point, so skipping an
            // off-screen block loses only its boxes.
            const double y = block->top - scrollOffset() + padding_.top();
            if (y + block->height < 0 || y > viewHeight)
                continue;
            for (const QRectF &box : block->getBoxesForSelection(start, end)) {
                // Boxes are cut to the text area with one pixel to spare at the left and right,
                // and to the view's height. What has no area left is dropped.
                const double left = std::max(box.left() + padding_.left(), padding_.left() - 1);
                const double top = std::max(box.top() + y, 0.0);
                const double right = std::min(box.right() + padding_.left(), viewWidth + 1 - padding_.right());
                const double bottom = std::min(box.bottom() + y, viewHeight);
                if (right - left > 0 && bottom - top > 0)
                    views.highlights.emplace_back(QPointF(left, top), QPointF(right, bottom));
            }
        }
    }
    const double width = std::max(0.0, contentMaxWidth - padding_.left() - padding_.right());
    views.blocks.reserve(visible.size());
    for (const auto &block : visible)
        views.blocks.push_back({block, QRectF(padding_.left(), block->top - scrollOffset() + padding_.top(), width, block->height)});
    return views;
}

// Works from the caret's block index and asks the block for a fresh rectangle, without using the
// one stored in the position. The index is checked against the block count, since it may be older
// than the last edit.
std::optional<EditCaretView> ZorvEditController::buildCursorWidget() const {
    if (!editable)
        return std::nullopt;
    const auto &caret = cursorState.cursorPosition();
    if (!caret || !caret->blockIndex || !caret->textPosition || *caret->blockIndex < 0 || *caret->blockIndex >= blockManager.count())
        return std::nullopt;
    const std::shared_ptr<ZorvBlock> &block = blockManager.blocks[std::size_t(*caret->blockIndex)];
    const auto rect = block->getCursorRect(*caret->textPosition);
    if (!rect)
        return std::nullopt;
    const QRectF placed = rect->translated(padding_.left(), block->top - scrollOffset() + padding_.top());
    // The extra pixel at both sides keeps a caret at the very edge of the text from being cut
    // away.
    const QRectF clip(QPointF(padding_.left() - 1, 0), QPointF(viewWidth + 1 - padding_.right(), viewHeight));
    const QRectF shown = placed.intersected(clip);
    // A caret wholly outside the view is hidden (its intersection is empty).
    if (shown.width() <= 0 || shown.height() <= 0)
        return std::nullopt;
    EditCaretView view;
    view.rect = shown;
    // Without focus the caret is shown dimmed and does not blink; with focus cursorHidden switches
    // it between 0 and 1.
    view.opacity = focusNodeHasFocus ? (cursorState.cursorHidden ? 0.0 : 1.0) : 0.2;
    view.color = editTheme().cursorColor;
    return view;
}

std::vector<PopupPositionWidget> ZorvEditController::buildBackgroundWidgets() const {
    std::vector<PopupPositionWidget> views;
    for (const auto &block : blockManager.layoutBlocks)
        for (auto &view : block->buildBackgroundWidgets())
            views.push_back(std::move(view));
    PopupUtils::sortByLayer(views);
    return views;
}

// Blocks, links, drag selection and the desktop toolbar add to one list, which is sorted by layer
// at the end, so a new source has to be added before the sort.
std::vector<PopupPositionWidget> ZorvEditController::buildFloatWidgets() {
    std::vector<PopupPositionWidget> views;
    for (const auto &block : blockManager.layoutBlocks)
        for (auto &view : block->buildFloatWidgets())
            views.push_back(std::move(view));
    for (auto &view : LinkUtils::buildLinkFloatWidgets(*this))
        views.push_back(std::move(view));
    for (auto &view : buildDragSelectFloatWidgets())
        views.push_back(std::move(view));
    if (auto toolbar = EditFloatToolController::buildDesktopFloatToolWidget(*this))
        views.push_back(std::move(*toolbar));
    PopupUtils::sortByLayer(views);
    return views;
}

bool ZorvEditController::currentIsTable() const {
    const auto &caret = cursorState.cursorPosition();
    return caret && caret->block && caret->block->blockType() == BlockType::table;
}

} // namespace zorv::editor
