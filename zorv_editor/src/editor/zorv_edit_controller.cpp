/*
 * Drives the view side of the editor: block layout, scrolling, caret and selection movement, input
 * method text and Markdown typing shortcuts. Caret keys end in toPosition, which extends or clears
 * the selection and hands over to updateCursor, which stores the caret and may scroll to it. Work
 * that depends on a finished layout is queued with addPostFrameCallback and runs after the next
 * paint, or from a zero timer while no view is attached. Block tops are measured in the content
 * without padding, so code that compares them with the window adds the padding and subtracts the
 * scroll offset.
 */
#include "zorv_editor/editor/zorv_edit_controller.h"

#include "zorv_editor/editor/block/text_block.h"

#include "zorvline_shared/device_platform.h"
#include "zorvline_shared/log_util.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <set>
#include <string>

namespace zorv::editor {

bool ZorvEditController::isMobile() { return isMobilePlatform(); }

// The input manager's callbacks capture this, so the controller has to stay at its address for as
// long as they can be called.
ZorvEditController::ZorvEditController(CopyService *copyService, ZorvAssetsFileManager *assetsFileManager, QMarginsF padding,
                                       EditOptions options)
    : inputManager([this](const EditingValue &v) { onInputComposing(v); },
                   [this](const EditingValue &v, std::optional<ReplacedRange> r) { onSystemInputText(v, r); }, [] {}),
      selectState(this), copyService(copyService), assetsFileManager(assetsFileManager),
      onContentChanged(std::move(options.onContentChanged)), editable(options.editable), enterReject(options.enterReject),
      showTextLength(options.showTextLength), maxEditWidth(options.maxEditWidth), padding_(padding) {}

// The cursor timer's callback captures this, so it must not outlive the controller.
ZorvEditController::~ZorvEditController() { cursorState.stopCursorTimer(); }

// Returns null while no view has supplied a host, so callers have to test the result.
EditHost *ZorvEditController::host(const char *request) const {
    if (viewContext.host)
        return viewContext.host;
    // One line per kind of request, so that a headless editor does not flood the log.
    static thread_local std::set<std::string> logged;
    // insert reports true only for a new entry. The set belongs to the thread, not to the
    // controller, so several controllers on one thread share it and a request kind is logged once
    // for all of them.
    if (logged.insert(request).second)
        LogUtil::print(QStringLiteral("[ZorvEdit] no editor host for: ") + QString::fromLatin1(request));
    return nullptr;
}

int EditListenable::addListener(std::function<void()> listener) {
    // The id stored here is the one returned on the next line, before it is incremented, so ids
    // are not handed out twice even after a removal.
    listeners_.emplace_back(nextListener_, std::move(listener));
    return nextListener_++;
}

void EditListenable::removeListener(int id) {
    std::erase_if(listeners_, [id](const auto &entry) { return entry.first == id; });
}

void EditListenable::notifyListeners() {
    // The loop runs over a copy because a listener may add or remove listeners. One removed during
    // the pass is still called in it, and one added waits for the next.
    const auto listeners = listeners_;
    for (const auto &[id, listener] : listeners)
        listener();
}

// With a view attached, a rebuild is requested and the callback waits for onFramePainted. Without
// one no paint will come, so a single zero timer serves all the callbacks queued until it fires.
void ZorvEditController::addPostFrameCallback(std::function<void()> callback) {
    postFrame_.push_back(std::move(callback));
    if (contentAttached) {
        updateWidgetState();
        return;
    }
    if (postFrameQueued_)
        return;
    postFrameQueued_ = true;
    std::weak_ptr<int> alive = alive_;
    QTimer::singleShot(0, [this, alive] {
        if (alive.expired())
            return;
        // The flag is cleared before the callbacks run, so that one of them can queue more work
        // and get a new timer.
        postFrameQueued_ = false;
        runPostFrameCallbacks();
    });
}

void ZorvEditController::onFramePainted() { runPostFrameCallbacks(); }

void ZorvEditController::runPostFrameCallbacks() {
    // The list is emptied before the calls: a callback that queues another one adds it to
    // postFrame_ for the next round and does not disturb this loop.
    auto callbacks = std::move(postFrame_);
    postFrame_.clear();
    for (auto &callback : callbacks)
        callback();
}

// Layout and scrolling.

int ZorvEditController::getWindowFirstBlockIndex() const { return blockManager.indexOfBlock(scrollOffset()); }

double ZorvEditController::getContentHeight() const { return padding_.top() + padding_.bottom() + blockManager.height(); }

// Both ends are clamped, so callers may pass indices beyond the column. The empty column has to
// return first, since the upper bound would be -1 and std::clamp needs ordered bounds.
void ZorvEditController::layoutBlock(int first, int last) {
    const int count = blockManager.count();
    if (count == 0)
        return;
    first = std::clamp(first, 0, count - 1);
    last = std::clamp(last, 0, count - 1);
    try {
        blockManager.layoutBlockRange(first, last, QSizeF(blockMaxWidth(), viewHeight));
    } catch (const std::exception &) {
    }
}

void ZorvEditController::layoutCurrentBlock(const ZorvBlock &block) {
    const int index = blockManager.indexOfBlockByBlock(block);
    // A block that is not (or no longer) in the column is laid out on its own.
    if (index < 0 || index >= blockManager.count() || blockManager.blocks[index].get() != &block) {
        // The caller passes a const reference, but layout changes the block, hence the cast.
        const_cast<ZorvBlock &>(block).layout(QSizeF(blockMaxWidth(), viewHeight));
        return;
    }
    blockManager.layoutBlockRange(index, index, QSizeF(blockMaxWidth(), viewHeight));
}

// Lays out blocks below the first visible one in batches of up to eleven until they reach further
// than maxHeight from it. With the first visible block at 5, the batches are 6 to 16, 17 to 27 and
// so on. The first visible block itself is not part of them.
void ZorvEditController::layoutNext(double maxHeight) {
    if (blockManager.count() == 0)
        return;
    const int start = getWindowFirstBlockIndex();
    const std::shared_ptr<ZorvBlock> anchor = blockManager.blocks[start];
    for (int i = start + 1; i <= blockManager.count() - 1;) {
        const int end = std::min(i + 10, blockManager.count() - 1);
        layoutBlock(i, end);
        // The distance can be judged only after the batch is laid out, because that is what
        // settles the tops.
        if (std::abs(blockManager.blocks[end]->top - anchor->top) > maxHeight)
            break;
        i = end + 1;
    }
}

// The mirror of layoutNext, working upwards: from first visible block 30 the batches are 19 to 29,
// then 8 to 18, then 0 to 7. The distance is taken as an absolute value because these tops are
// smaller than the anchor's.
void ZorvEditController::layoutPrevious(double maxHeight) {
    if (blockManager.count() == 0)
        return;
    const int start = getWindowFirstBlockIndex();
    const std::shared_ptr<ZorvBlock> anchor = blockManager.blocks[start];
    for (int a = start - 1; a >= 0;) {
        const int first = std::max(a - 10, 0);
        layoutBlock(first, a);
        if (std::abs(blockManager.blocks[first]->top - anchor->top) > maxHeight)
            break;
        a = first - 1;
    }
}

void ZorvEditController::relayoutVision() { layoutNext(2 * viewHeight); }

// The layout is put off twice, until the frame is painted and then to the event loop, and
// visionQueued_ merges requests that arrive before the timer fires. The timer callback needs the
// alive token; the outer one is stored in the controller itself and so cannot run after it.
void ZorvEditController::relayoutVisionAfterFrame() {
    addPostFrameCallback([this] {
        if (visionQueued_)
            return;
        visionQueued_ = true;
        std::weak_ptr<int> alive = alive_;
        QTimer::singleShot(0, [this, alive] {
            if (alive.expired())
                return;
            visionQueued_ = false;
            relayoutVision();
        });
    });
}

void ZorvEditController::relayout() {
    blockManager.markBuiltForLayout();
    updateWidgetState();
}

// Blocks around the target are laid out before the content height is read, because their real
// heights decide how far scrolling may go. With content 1000 and view 400 the limit is 600, so a
// move of 100 from 550 stops at 600. Content that fits the view does not scroll.
void ZorvEditController::scrollVertical(double dy) {
    if (blockManager.count() == 0)
        return;
    const int index = blockManager.indexOfBlock(scrollOffset() + dy);
    // Blocks lay out to the content column's width, as every other layout pass does.
    const QSizeF size(blockMaxWidth(), viewHeight);
    blockManager.layoutNextBlockWithHeight(size, index, viewHeight);
    blockManager.layoutPreviousBlockWithHeight(size, index, viewHeight);
    const double maxScroll = std::max(0.0, getContentHeight() - viewHeight);
    if (maxScroll > 0) {
        scrollController.jumpTo(std::clamp(scrollOffset() + dy, 0.0, maxScroll));
        updateWidgetState();
    }
}

// Waits for the frame so that the caret is measured on laid-out blocks. The popup tool comes last,
// after both scroll steps have settled the caret's place in the window.
void ZorvEditController::scrollToCursorPosition() {
    addPostFrameCallback([this] {
        scrollToCursorPositionVertical();
        scrollToCursorPositionHorizontal();
        showPopupTool();
    });
}

void ZorvEditController::scrollToCursorPositionVertical() {
    const auto &caret = cursorState.cursorPosition();
    if (!caret || !caret->block || !caret->textPosition)
        return;
    const auto rect = caret->block->getCursorRect(*caret->textPosition);
    if (!rect)
        return;
    double top = rect->top() + caret->block->top;
    double bottom = rect->bottom() + caret->block->top;
    const double h = bottom - top;
    const double H = viewHeight;
    // With a view height of 400, a caret 500 high is treated as its lowest 360 only.
    if (h > H - 40) {
        // A caret taller than the viewport (less the margins): its lower part is shown.
        top = bottom - (H - 40);
    }
    top += padding_.top();
    bottom += padding_.top();
    const double s = scrollOffset();
    // Ten units are kept free at either edge. At scroll offset 100 a caret top of 90 scrolls by
    // -20, to 80; in a view 400 high a bottom of 505 scrolls by 15, to 115.
    if (top < s + 10)
        scrollVertical(top - (s + 10));
    // s is still the offset from before a scroll above, yet the two cases cannot both apply: the
    // height is at most H - 40, so top < s + 10 means bottom < s + H - 30.
    if (bottom > s + H - 10)
        scrollVertical(bottom - (s + H - 10));
}

void ZorvEditController::scrollToCursorPositionHorizontal() {
    const auto &caret = cursorState.cursorPosition();
    if (caret && caret->block)
        caret->block->scrollToCursorPosition(*caret);
}

// An index out of range is ignored. The blocks from the target down are laid out first, and the
// jump itself waits for the frame.
void ZorvEditController::jumpToLine(int index) {
    if (index < 0 || index >= blockManager.count())
        return;
    blockManager.layoutNextBlockWithHeight(QSizeF(blockMaxWidth(), viewHeight), index, 2 * viewHeight);
    // A weak pointer, because the block may be removed before the callback runs; the jump is then
    // dropped.
    std::weak_ptr<ZorvBlock> target = blockManager.blocks[index];
    addPostFrameCallback([this, target] {
        const auto block = target.lock();
        if (!scrollController.attached || !block)
            return;
        const double maxExtent = std::max(0.0, getContentHeight() - viewHeight);
        // The inner max keeps the upper bound at or above minScrollExtent, as std::clamp requires.
        scrollController.jumpTo(std::clamp(block->top, scrollController.minScrollExtent, std::max(maxExtent, scrollController.minScrollExtent)));
        updateWidgetState();
    });
}

void ZorvEditController::showPopupTool(bool force) {
    if (popupTool.show)
        popupTool.show(force);
}

// Both ends are stored before onSelectChanged, so it sees the complete new selection. An empty
// optional is passed on as an unset end.
void ZorvEditController::setSelection(std::optional<CursorPosition> start, std::optional<CursorPosition> end) {
    selectState.setStart(std::move(start));
    selectState.setEnd(std::move(end));
    onSelectChanged();
    updateWidgetState();
}

// Does nothing before a view is attached or after it is disposed of, so other methods may call it
// without checking.
void ZorvEditController::updateWidgetState() {
    if (!contentAttached)
        return;
    try {
        if (viewContext.host)
            viewContext.host->requestRebuild();
    } catch (...) {
    }
}

void ZorvEditController::onWidgetInitState(const ViewContext &context) {
    // The flag and the context are set before the event and readContent, so that code run from
    // them can already request a rebuild and reach the host.
    contentAttached = true;
    viewContext = context;
    eventManager.emit();
    readContent();
    if (editable)
        startCursorTimer();
}

void ZorvEditController::onWidgetDispose() {
    inputManager.closeInputMethod();
    eventManager.emit();
    stopCursorTimer();
    // From here on rebuild requests are ignored and post-frame callbacks use the timer path.
    contentAttached = false;
}

void ZorvEditController::onViewLayout(double width, double height, QPointF offset) {
    viewWidth = width;
    viewHeight = height;
    contentOffset = offset;
    scrollController.attached = true;
    // Recomputed on each view layout, since both the content height and the view height may have
    // changed. It is 0 when the content fits.
    scrollController.maxScrollExtent = std::max(0.0, getContentHeight() - viewHeight);
}

// Caret and navigation.

CursorPosition ZorvEditController::getCursorPosition(QPointF point) const {
    // The point is taken relative to the content area inside the padding, as no padding is
    // subtracted here; adding the scroll offset gives the height within the column.
    const double y = point.y() + scrollOffset();
    CursorPosition position;
    if (auto block = blockManager.getBlockByOffset(y)) {
        position.block = block;
        position.textPosition = block->getPositionForOffset(QPointF(point.x(), y - block->top));
        if (position.textPosition)
            position.rect = block->getCursorRect(*position.textPosition);
    }
    // The index and the below-content flag are filled in even when no block lies at this height,
    // so callers must test block and textPosition separately.
    position.blockIndex = blockManager.indexOfBlock(y);
    position.isBelowContent = y > blockManager.height();
    return position;
}

// The common end of caret movements. recordWindow tells whether the new place is remembered in
// cursorRecord: moves along a line do so, while up, down and page moves pass false so that the
// remembered x survives passing through shorter lines.
void ZorvEditController::toPosition(const CursorPosition &position, bool recordWindow, bool applyUpdate) {
    if (isShiftPressed()) {
        // The first move with Shift held anchors the selection at the old caret, so this must
        // happen before updateCursor replaces it. Later moves shift only the end.
        if (!selectState.start())
            recordSelectStart(cursorState.cursorPosition());
        recordSelectEnd(position);
    } else {
        selectState.clearSelect();
    }
    updateCursor(position, true, applyUpdate);
    if (recordWindow)
        cursorRecord.updateCursorWindowPosition(position, scrollOffset());
}

void ZorvEditController::recordSelectStart(std::optional<CursorPosition> position) {
    if (!position || !position->block)
        return;
    position->blockWindowTop = position->block->top - scrollOffset();
    position->blockIndex = blockManager.indexOfBlockByBlock(*position->block);
    selectState.setStart(position);
    // The old end is dropped, so that a new start is not paired with the end of an earlier
    // selection.
    selectState.setEnd(std::nullopt);
    if (!isMobile())
        requestFocus();
}

void ZorvEditController::recordSelectEnd(std::optional<CursorPosition> position) {
    if (!position || !position->block)
        return;
    position->blockWindowTop = position->block->top - scrollOffset();
    position->blockIndex = blockManager.indexOfBlockByBlock(*position->block);
    selectState.setEnd(position);
    if (!isMobile())
        requestFocus();
}

void ZorvEditController::updateCursor(const CursorPosition &given, bool scrollToShowCursor, bool) {
    CursorPosition position = given;
    if (position.block) {
        // The index and window top in the given position may be out of date, so they are derived
        // again from the block.
        position.blockIndex = blockManager.indexOfBlockByBlock(*position.block);
        position.blockWindowTop = position.block->top - scrollOffset();
    }
    // The block that loses the caret is marked before the stored position is overwritten; the
    // block that gains it is marked afterwards. Both need a new layout.
    if (const auto &previous = cursorState.cursorPosition(); previous && previous->block)
        previous->block->needLayout = true;
    cursorState.setCursorPosition(position);
    if (position.block)
        position.block->needLayout = true;
    startCursorTimer();
    // During a mouse drag the view is not scrolled after the caret.
    if (scrollToShowCursor && !mouseKeyboardState.isDragging)
        scrollToCursorPosition();
}

// Rebuilds the caret after the blocks have changed. The block now at the stored index is preferred
// to the stored pointer, and the offset is cut to its length: offset 12 in a block shortened to 8
// becomes 8. The view is not scrolled.
void ZorvEditController::refreshCursorPosition() {
    const auto &caret = cursorState.cursorPosition();
    if (!caret || !caret->block || !caret->textPosition)
        return;
    std::shared_ptr<ZorvBlock> block = caret->block;
    if (caret->blockIndex && *caret->blockIndex >= 0 && *caret->blockIndex < blockManager.count())
        block = blockManager.blocks[*caret->blockIndex];
    TextPosition position = *caret->textPosition;
    position.offset = std::clamp(position.offset, 0, block->length());
    updateCursor(block->getCursorPosition(position), false);
}

void ZorvEditController::updateWindowCursorRecordPosition() {
    if (const auto &caret = cursorState.cursorPosition())
        cursorRecord.updateCursorWindowPosition(*caret, scrollOffset());
}

namespace {

bool isHighSurrogate(QChar c) { return c.isHighSurrogate(); }

// The number of offsets one step to the left (right) covers: 2 over a surrogate pair.
int stepLeft(const ZorvBlock &block, int offset) {
    const QString text = block.positionText();
    // Offsets count UTF-16 units, and an emoji outside the basic plane takes two. Stepping by one
    // from offset 2 after such a character would leave the caret in the middle of it.
    if (offset >= 2 && offset <= text.size() && text.at(offset - 1).isLowSurrogate() && isHighSurrogate(text.at(offset - 2)))
        return 2;
    return 1;
}

// The counterpart of stepLeft, looking at the two units after the offset. A lone surrogate counts
// as one step.
int stepRight(const ZorvBlock &block, int offset) {
    const QString text = block.positionText();
    if (offset >= 0 && offset + 1 < text.size() && isHighSurrogate(text.at(offset)) && text.at(offset + 1).isLowSurrogate())
        return 2;
    return 1;
}

} // namespace

void ZorvEditController::toLeft() {
    // Without Shift, an existing selection collapses to its start and the caret moves no further.
    // The start is copied out before the selection is cleared.
    if (!isShiftPressed() && selectState.hasSelect()) {
        const auto start = selectState.realStart();
        selectState.clearSelect();
        if (start && start->block && start->textPosition)
            toPosition(start->block->getCursorPosition(*start->textPosition), true);
        return;
    }
    const auto caret = cursorState.cursorPosition();
    if (!caret || !caret->block || !caret->textPosition)
        return;
    // The caret may cross into the previous block, so the blocks before it are laid out before
    // positions are asked for.
    layoutPreviousBlock(*caret->block);
    const int offset = caret->textPosition->offset;
    if (offset >= 1) {
        const int step = stepLeft(*caret->block, offset);
        toPosition(caret->block->getCursorPosition(TextPosition{offset - step, TextAffinity::downstream}), true);
        return;
    }
    const int index = blockManager.indexOfBlockByBlock(*caret->block);
    // From offset 0 the caret goes to the end of the previous block; in the first block it stays
    // put.
    if (index >= 1) {
        auto previous = blockManager.blocks[index - 1];
        toPosition(previous->getCursorPosition(TextPosition{previous->length(), TextAffinity::downstream}), true);
    }
}

void ZorvEditController::toRight() {
    // As in toLeft, but the selection collapses to its end.
    if (!isShiftPressed() && selectState.hasSelect()) {
        const auto end = selectState.realEnd();
        selectState.clearSelect();
        if (end && end->block && end->textPosition)
            toPosition(end->block->getCursorPosition(*end->textPosition), true);
        return;
    }
    const auto caret = cursorState.cursorPosition();
    if (!caret || !caret->block || !caret->textPosition)
        return;
    layoutNextBlock(*caret->block);
    const int offset = caret->textPosition->offset;
    if (offset < caret->block->length()) {
        const int step = stepRight(*caret->block, offset);
        toPosition(caret->block->getCursorPosition(TextPosition{offset + step, TextAffinity::upstream}), true);
        return;
    }
    const int index = blockManager.indexOfBlockByBlock(*caret->block);
    if (index + 1 < blockManager.count())
        toPosition(blockManager.blocks[index + 1]->getCursorPosition(TextPosition{0, TextAffinity::downstream}), true);
}

// An open popup takes the key first, then the block's own toUp, where true means handled. Only
// after that does the caret move by one visual line, within the block or into the previous one.
void ZorvEditController::toUp() {
    if (popupTool.isOpen && popupTool.isOpen()) {
        if (popupTool.toUp)
            popupTool.toUp();
        return;
    }
    const auto caret = cursorState.cursorPosition();
    if (!caret || !caret->block || !caret->textPosition)
        return;
    if (caret->block->toUp())
        return;
    layoutPreviousBlock(*caret->block);
    const auto line = caret->block->getLineBoundary(*caret->textPosition);
    if (!line)
        return;
    std::shared_ptr<ZorvBlock> target;
    double y = 0;
    // A line start of 0 or -1 means that there is no line above in this block. Otherwise the
    // offset just before the line start lies on the line above: for a line starting at 20, the
    // rectangle of offset 19 gives the height to aim at.
    if (line->start != 0 && line->start != -1) {
        const auto rect = caret->block->getCursorRect(TextPosition{line->start - 1, TextAffinity::downstream});
        if (!rect)
            return;
        target = caret->block;
        y = rect->center().y();
    } else {
        if (caret->block->top == 0)
            return;
        const int index = blockManager.indexOfBlock(caret->block->top);
        if (index <= 0)
            return;
        target = blockManager.blocks[index - 1];
        // The bottom edge of the previous block selects its last line.
        y = target->height;
    }
    // The column comes from the remembered x, not from the present caret, which may stand further
    // left on a short line.
    const auto position = target->getPositionForOffset(QPointF(cursorRecord.cursorX, y));
    if (!position)
        return;
    toPosition(target->getCursorPosition(*position), false);
}

// The same order as toUp: popup, then block, then a move by one visual line.
void ZorvEditController::toDown() {
    if (popupTool.isOpen && popupTool.isOpen()) {
        if (popupTool.toDown)
            popupTool.toDown();
        return;
    }
    const auto caret = cursorState.cursorPosition();
    if (!caret || !caret->block || !caret->textPosition)
        return;
    if (caret->block->toDown())
        return;
    layoutNextBlock(*caret->block);
    const auto line = caret->block->getLineBoundary(*caret->textPosition);
    if (!line)
        return;
    std::shared_ptr<ZorvBlock> target;
    double y = 0;
    // An end of -1 or at the block's length marks the last line, so the target is the top of the
    // next block. Otherwise the offset after the line end gives the height of the line below.
    if (line->end == -1 || line->end >= caret->block->length()) {
        const int index = blockManager.indexOfBlockByBlock(*caret->block);
        if (index + 1 >= blockManager.count())
            return;
        target = blockManager.blocks[index + 1];
        y = 0;
    } else {
        const auto rect = caret->block->getCursorRect(TextPosition{line->end + 1, TextAffinity::downstream});
        if (!rect)
            return;
        target = caret->block;
        y = rect->center().y();
    }
    const auto position = target->getPositionForOffset(QPointF(cursorRecord.cursorX, y));
    if (!position)
        return;
    toPosition(target->getCursorPosition(*position), false);
}

// Goes to the start of the visual line, not of the whole block, and records the new place as the
// column for later vertical moves. toEnd does the same for the line's end.
void ZorvEditController::toHome() {
    const auto caret = cursorState.cursorPosition();
    if (!caret || !caret->block || !caret->textPosition)
        return;
    const auto line = caret->block->getLineBoundary(*caret->textPosition);
    if (!line)
        return;
    toPosition(caret->block->getCursorPosition(TextPosition{line->start, TextAffinity::downstream}), true);
}

void ZorvEditController::toEnd() {
    const auto caret = cursorState.cursorPosition();
    if (!caret || !caret->block || !caret->textPosition)
        return;
    const auto line = caret->block->getLineBoundary(*caret->textPosition);
    if (!line)
        return;
    toPosition(caret->block->getCursorPosition(TextPosition{line->end, TextAffinity::upstream}), true);
}

// The blocks above are laid out before scrolling so that their heights are known. After the frame,
// the caret is set to whatever text now lies at the remembered window point; that point is not
// recorded again, so repeated presses keep aiming at the same spot.
void ZorvEditController::toPageUp() {
    layoutPrevious(viewHeight);
    scrollVertical(-viewHeight);
    addPostFrameCallback([this] { toPosition(getCursorPosition(QPointF(cursorRecord.cursorX, cursorRecord.windowY)), false); });
}

void ZorvEditController::toPageDown() {
    layoutNext(viewHeight);
    scrollVertical(viewHeight);
    addPostFrameCallback([this] { toPosition(getCursorPosition(QPointF(cursorRecord.cursorX, cursorRecord.windowY)), false); });
}

// Lays out the block and up to ten after it, which gives a caret leaving this block measured
// neighbours to land in. A block not found in the column is ignored.
void ZorvEditController::layoutNextBlock(const ZorvBlock &block) {
    const int i = blockManager.indexOfBlockByBlock(block);
    if (i < 0 || blockManager.count() == 0)
        return;
    layoutBlock(i, std::min(i + 10, blockManager.count() - 1));
}

void ZorvEditController::layoutPreviousBlock(const ZorvBlock &block) {
    const int i = blockManager.indexOfBlockByBlock(block);
    if (i < 0 || blockManager.count() == 0)
        return;
    layoutBlock(std::max(i - 10, 0), i);
}

// The selection takes precedence over the caret, and -1 means that there is neither.
// currentEndBlockIndex follows the same rule with the selection's end.
int ZorvEditController::currentStartBlockIndex() const {
    if (const auto start = selectState.realStart(); start && start->block)
        return blockManager.indexOfBlockByBlock(*start->block);
    if (const auto &caret = cursorState.cursorPosition(); caret && caret->block)
        return blockManager.indexOfBlockByBlock(*caret->block);
    return -1;
}

int ZorvEditController::currentEndBlockIndex() const {
    if (const auto end = selectState.realEnd(); end && end->block)
        return blockManager.indexOfBlockByBlock(*end->block);
    if (const auto &caret = cursorState.cursorPosition(); caret && caret->block)
        return blockManager.indexOfBlockByBlock(*caret->block);
    return -1;
}

// Focus is requested at once and again after the next frame. The second request reads the host
// anew, because the view may have changed by then.
void ZorvEditController::requestFocus() {
    if (auto *h = host("focus")) {
        h->requestFocus();
        std::weak_ptr<int> alive = alive_;
        addPostFrameCallback([this, alive] {
            if (!alive.expired() && viewContext.host)
                viewContext.host->requestFocus();
        });
    }
}

// Losing focus stops the caret timer, and gaining it restarts the timer only in an editable
// document. The input method is opened and closed here only on non-mobile platforms.
void ZorvEditController::onFocusChanged(bool hasFocus) {
    focusNodeHasFocus = hasFocus;
    focusNotifier = hasFocus;
    if (!hasFocus) {
        if (!isMobile())
            inputManager.closeInputMethod();
        updateWidgetState();
        stopCursorTimer();
        return;
    }
    if (editable) {
        if (!isMobile())
            inputManager.openInputMethod();
        showCursorOnOpen();
        startCursorTimer();
    }
}

// With no caret yet, it is placed at the start of the first block, which is laid out first so that
// the position can be measured. An existing caret is rebuilt instead, since its block may have
// changed.
void ZorvEditController::showCursorOnOpen() {
    const auto &caret = cursorState.cursorPosition();
    if (!caret && blockManager.count() > 0) {
        layoutCurrentBlock(*blockManager.blocks.front());
        toPosition(blockManager.blocks.front()->startCursorPosition(), false);
    } else if (caret) {
        refreshCursorPosition();
    }
}

void ZorvEditController::startCursorTimer() {
    cursorState.startCursorTimer([this] { onFlushCursor(); });
}

void ZorvEditController::stopCursorTimer() { cursorState.stopCursorTimer(); }

void ZorvEditController::onFlushCursor() { updateWidgetState(); }

void ZorvEditController::updateInputMethodWindowPosition() {
    // A selected range takes precedence over the caret: its start is used.
    std::optional<CursorPosition> position = cursorState.cursorPosition();
    if (selectState.hasSelectRange())
        position = selectState.realStart();
    if (!position || !position->block)
        return;
    const int composingLength = inputManager.composingValue ? int(inputManager.composingValue->text.size()) : 0;
    // Points at the start of the composing text, which ends at the caret: caret 9 with 3 composing
    // characters gives offset 6.
    const int offset = std::max(0, position->offset() - composingLength);
    const auto rect = position->block->getCursorRect(TextPosition{offset, TextAffinity::downstream});
    if (!rect)
        return;
    // Leads from block coordinates through padding and scrolling to the surface that contentOffset
    // is measured in. The caret and composing rectangles must get the same shift.
    const QPointF shift = QPointF(padding_.left(), position->block->top - scrollOffset() + padding_.top()) + contentOffset;
    std::optional<QRectF> composing = getComposingRect();
    if (composing)
        composing = composing->translated(shift);
    inputManager.updateInputPosition(QSizeF(blockMaxWidth(), viewHeight), rect->translated(shift), composing);
}

// Input.

void ZorvEditController::onInputComposing(const EditingValue &value) {
    if (!editable)
        return;
    if (selectState.hasSelectRange())
        deleteSelectRange();
    // Each update carries the whole composing text, so the previous one is taken out before the
    // new one is inserted. An empty value therefore just ends the composition.
    deleteComposing();
    if (value.text.isEmpty()) {
        inputManager.composingValue.reset();
        return;
    }
    if (const auto caret = cursorState.cursorPosition(); caret && caret->block)
        caret->block->inputText(value.text, true);
    // Stored only after the insertion, because deleteComposing uses the length of the stored value
    // to decide how much to remove before the caret.
    inputManager.composingValue = value;
    selectState.clearSelect();
    updateInputMethodWindowPosition();
}

// Relies on the composing text ending at the caret: with caret 7 and 3 composing characters it
// deletes 4 to 7 and puts the caret at 4. If the caret is closer to the block start than that, no
// text is deleted, but the composing value is still dropped.
void ZorvEditController::deleteComposing() {
    const int n = inputManager.composingValue ? int(inputManager.composingValue->text.size()) : 0;
    if (n <= 0) {
        inputManager.composingValue.reset();
        return;
    }
    const auto caret = cursorState.cursorPosition();
    const int a = caret ? caret->offset() : 0;
    if (a >= n && caret && caret->block) {
        caret->block->deleteRange(a - n, a);
        // The block is laid out again before the new caret position is taken from it, as its text
        // has just changed.
        layoutCurrentBlock(*caret->block);
        updateCursor(caret->block->getCursorPosition(TextPosition{a - n, TextAffinity::downstream}), true, false);
    }
    inputManager.composingValue.reset();
}

std::optional<QRectF> ZorvEditController::getComposingRect() const {
    const int n = inputManager.composingValue ? int(inputManager.composingValue->text.size()) : 0;
    const auto &caret = cursorState.cursorPosition();
    if (!caret || !caret->block)
        return std::nullopt;
    const int a = caret->offset();
    const auto boxes = caret->block->getBoxesForSelection(TextPosition{std::max(a - n, 0)}, TextPosition{a});
    if (boxes.empty())
        return std::nullopt;
    // Starts from the caret's rectangle and grows over the boxes of the composing text. If the
    // caret has none, the null rectangle is ignored by united.
    QRectF result = caret->rect.value_or(QRectF());
    for (const auto &box : boxes)
        result = result.united(box);
    return result;
}

void ZorvEditController::onSystemInputText(const EditingValue &value, std::optional<ReplacedRange> replaced) {
    if (!editable)
        return;
    if (value.text.contains(u'\n')) {
        QString clipboardText;
        if (auto *clipboard = QGuiApplication::clipboard())
            clipboardText = clipboard->text();
        // Multi-line text equal to the clipboard is taken as a paste and goes through paste()
        // instead of being entered as typed text.
        if (clipboardText == value.text) {
            paste();
            return;
        }
    } else if (replaced && !selectState.hasSelect()) {
        const auto caret = cursorState.cursorPosition();
        if (caret && caret->block && caret->textPosition) {
            // The replaced range is relative to the caret: at caret 10, start -3 and length 3
            // select 7 to 10, and onInputText then runs with that selection. Both ends are clamped
            // to the block.
            const int from = std::clamp(caret->offset() + replaced->start, 0, caret->block->length());
            const int to = std::clamp(from + replaced->length, 0, caret->block->length());
            auto start = caret->block->getCursorPosition(TextPosition{from});
            auto end = caret->block->getCursorPosition(TextPosition{to});
            selectState.setStart(start);
            selectState.setEnd(end);
        }
    }
    onInputText(value);
}

// Markdown typing shortcuts.

namespace {

// The caret's text block and its plain text, or null.
TextBlock *caretTextBlock(const std::optional<CursorPosition> &caret) {
    if (!caret || !caret->block || !caret->textPosition)
        return nullptr;
    return dynamic_cast<TextBlock *>(caret->block.get());
}

} // namespace

// Selects the first length characters of the caret's block, ready for deleteSelectRange. Both ends
// take the caret's block index, so they refer to the same block.
static void selectPrefix(ZorvEditController &c, const CursorPosition &caret, int length) {
    CursorPosition start = caret.block->getCursorPosition(TextPosition{0});
    CursorPosition end = caret.block->getCursorPosition(TextPosition{length});
    start.blockIndex = caret.blockIndex;
    end.blockIndex = caret.blockIndex;
    c.setSelection(start, end);
}

void ZorvEditController::replaceWithTitleCheck() {
    // The caret is copied, which keeps its block alive while the raw pointer below is in use.
    const auto caret = cursorState.cursorPosition();
    TextBlock *block = caretTextBlock(caret);
    if (!block)
        return;
    const QString text = block->element().getText();
    int k = 0;
    while (k < text.size() && text.at(k) == u'#')
        ++k;
    // Applies only when the caret stands right after the space that follows the # signs. For "## "
    // with the caret at 3, k is 2, three characters are removed and the level becomes 2.
    if (k == 0 || k >= text.size() || text.at(k) != u' ' || caret->offset() != k + 1)
        return;
    selectPrefix(*this, *caret, k + 1);
    deleteSelectRange();
    setTextLevel(k);
}

// Turns "- " into an unordered and "1. " into an ordered item, provided the caret is right behind
// the prefix. Other numbers do not start a list.
void ZorvEditController::replaceWithLiCheck() {
    const auto caret = cursorState.cursorPosition();
    TextBlock *block = caretTextBlock(caret);
    if (!block)
        return;
    const QString text = block->element().getText();
    if (text.startsWith(u'-')) {
        if (text.size() >= 2 && text.at(1) == u' ' && caret->offset() == 2) {
            selectPrefix(*this, *caret, 2);
            deleteSelectRange();
            setItemType(QStringLiteral("li"));
        }
        return;
    }
    if (text.startsWith(QLatin1String("1.")) && text.size() >= 3 && text.at(2) == u' ' && caret->offset() == 3) {
        selectPrefix(*this, *caret, 3);
        deleteSelectRange();
        setItemType(QStringLiteral("oli"));
    }
}

void ZorvEditController::replaceWithQuoteCheck() {
    const auto caret = cursorState.cursorPosition();
    TextBlock *block = caretTextBlock(caret);
    if (!block)
        return;
    const QString text = block->element().getText();
    // The caret condition limits this to the moment the prefix is completed; editing further along
    // in a line that begins with "> " changes nothing.
    if (text.size() >= 2 && text.at(0) == u'>' && text.at(1) == u' ' && caret->offset() == 2) {
        selectPrefix(*this, *caret, 2);
        deleteSelectRange();
        changeTextToQuote();
    }
}

// Returns true only if the block was turned into code, so the caller can tell whether the text was
// consumed. The caret must be at the end, and the block must hold nothing but the fence and an
// optional language name.
bool ZorvEditController::replaceWithCodeCheck() {
    const auto caret = cursorState.cursorPosition();
    TextBlock *block = caretTextBlock(caret);
    if (!block)
        return false;
    const QString text = block->element().getText();
    if (text.size() < 3 || caret->offset() != text.size())
        return false;
    const QString fence = text.left(3);
    // Three middle dots (U+00B7) count as a fence just like three backticks.
    if (fence != QLatin1String("```") && fence != QString(3, QChar(0x00B7)))
        return false;
    for (int i = 3; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Only ASCII letters and digits are accepted after the fence, so "```cpp" matches but
        // "```c++" does not. A bare fence skips the loop and passes an empty name.
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        if (!ok)
            return false;
    }
    selectPrefix(*this, *caret, int(text.size()));
    deleteSelectRange();
    // text is a copy made before the deletion, so the language name can still be read from it.
    toggleCode(text.mid(3));
    return true;
}

} // namespace zorv::editor
