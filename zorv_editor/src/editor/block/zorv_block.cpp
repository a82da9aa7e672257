/*
 * Holds the default behaviour of blocks, the slots that stand for them and the manager that stacks
 * them in a column. A slot can start blank or as a key or source with an estimated height; its
 * view is built when the block is first asked for. BlockManager::layout() finds the first visible
 * block by its top, lays out blocks until the viewport is full and restacks those below. Searches
 * go by position, so after a change of height the tops have to be restacked before blocks are
 * looked up again. Factory and visitor functions at the end work from bare elements.
 */
#include "zorv_editor/editor/block/zorv_block.h"

#include "zorv_editor/editor/block/code_block.h"
#include "zorv_editor/editor/block/image_block.h"
#include "zorv_editor/editor/block/table_block.h"
#include "zorv_editor/editor/block/text_block.h"
#include "zorv_editor/editor/zorv_edit_controller.h"
#include "zorv_editor/entity/zov_text_element.h"

#include "zorvline_shared/log_util.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <exception>
#include <typeinfo>

namespace zorv::editor {

void ZorvBlock::paint(QPainter &) const {}

std::vector<QRectF> ZorvBlock::getBoxesForSelection(TextPosition, TextPosition) const { return {}; }

// By default a block is one indivisible unit, covering 0 to 1 as a word and as a line; blocks with
// text override this.
std::optional<TextRange> ZorvBlock::getWordBoundary(TextPosition) const { return TextRange{0, 1}; }

std::optional<TextRange> ZorvBlock::getLineBoundary(TextPosition) const { return TextRange{0, 1}; }

void ZorvBlock::inputText(const QString &, bool) {}

void ZorvBlock::deleteRange(int, int) {}

std::optional<BlockLink> ZorvBlock::getLink(TextPosition) { return std::nullopt; }

std::unique_ptr<ZovElement> ZorvBlock::copyElement(TextPosition, TextPosition) const { return element().clone(); }

// The range is ignored, because a block without runs is visited as a whole.
void ZorvBlock::visitElement(TextPosition, TextPosition, const std::function<void(ZorvBlock &, ZovElement &)> &visitor) {
    visitor(*this, element());
}

// No text is not enough: a heading level, a quote or an indent is something to keep, so a block
// with one of these is not empty.
bool ZorvBlock::isEmpty() const {
    const ZovElement &e = element();
    return length() < 1 && e.level == 0 && e.type != QLatin1String("quote") && e.indent.value_or(0) == 0;
}

bool ZorvBlock::isFocusBlock() const {
    const auto &caret = controller->cursorState.cursorPosition();
    return caret && caret->block.get() == this;
}

const EditTheme &ZorvBlock::theme() const { return controller->viewContext.theme; }

// The copy is a new view over a cloned element, so changing one leaves the other alone. The height
// goes along, giving the copy a size before it is laid out, while its top is not set here.
std::shared_ptr<ZorvBlock> ZorvBlock::copyBlock() const {
    auto block = createZorvBlock(controller, element().clone());
    block->height = height;
    return block;
}

// A given alignment goes before the element's own. Unknown names and a missing value both end at
// the left.
Alignment ZorvBlock::calcAlignment(const std::optional<QString> &alignment) const {
    const QString name = alignment ? *alignment : element().alignment.value_or(QString());
    if (name == QLatin1String("center"))
        return Alignment::topCenter;
    if (name == QLatin1String("right"))
        return Alignment::topRight;
    return Alignment::topLeft;
}

Qt::Alignment ZorvBlock::calcTextAlign() const {
    const QString name = element().alignment.value_or(QString());
    if (name == QLatin1String("center"))
        return Qt::AlignHCenter;
    if (name == QLatin1String("right"))
        return Qt::AlignRight;
    return Qt::AlignLeft;
}

// Places content of the given size in the block: with a block 100 wide and content 40 wide, centre
// is 30 and right is 60. Content larger than the block gives negative offsets and sticks out, for
// example by 10 on both sides when it is 120 wide and centred.
QPointF ZorvBlock::calcAlignmentOffset(const QSizeF &size, Alignment alignment) const {
    const double left = 0, centre = width / 2 - size.width() / 2, right = width - size.width();
    const double top = 0, middle = height / 2 - size.height() / 2, bottom = height - size.height();
    switch (alignment) {
    case Alignment::topLeft: return {left, top};
    case Alignment::topCenter: return {centre, top};
    case Alignment::topRight: return {right, top};
    case Alignment::centerLeft: return {left, middle};
    case Alignment::center: return {centre, middle};
    case Alignment::centerRight: return {right, middle};
    case Alignment::bottomLeft: return {left, bottom};
    case Alignment::bottomCenter: return {centre, bottom};
    case Alignment::bottomRight: return {right, bottom};
    }
    return {0, 0};
}

// Compares the kind and the place in the column, not the content or the object, so a view rebuilt
// at the same top counts as the same block.
bool sameBlock(const ZorvBlock &a, const ZorvBlock &b) { return typeid(a) == typeid(b) && a.top == b.top; }

int ZorvBlock::blockIndex() const { return controller->blockManager.indexOfBlock(top); }

// The neighbour is found through this block's own top and height, so both must match the column.
// Indexing builds the neighbour's view if it has none yet. Null at the start of the column.
std::shared_ptr<ZorvBlock> ZorvBlock::previousBlock() const {
    const auto &blocks = controller->blockManager.blocks;
    const int i = controller->blockManager.indexOfBlockByBlock(*this);
    return i > 0 && i < int(blocks.size()) ? blocks[i - 1] : nullptr;
}

std::shared_ptr<ZorvBlock> ZorvBlock::nextBlock() const {
    const auto &blocks = controller->blockManager.blocks;
    const int i = controller->blockManager.indexOfBlockByBlock(*this);
    return i >= 0 && i + 1 < int(blocks.size()) ? blocks[i + 1] : nullptr;
}

// The block must already be owned by a shared_ptr, as shared_from_this() throws otherwise. The
// rectangle is a snapshot of the current layout and is not updated when the block is laid out
// again.
CursorPosition ZorvBlock::getCursorPosition(TextPosition position) {
    CursorPosition p;
    p.block = shared_from_this();
    p.textPosition = position;
    p.rect = getCursorRect(position);
    p.blockIndex = blockIndex();
    return p;
}

CursorPosition ZorvBlock::startCursorPosition() {
    CursorPosition p;
    p.block = shared_from_this();
    p.textPosition = TextPosition{0, TextAffinity::downstream};
    p.rect = getCursorRect(*p.textPosition);
    return p;
}

CursorPosition ZorvBlock::endCursorPosition() {
    CursorPosition p;
    p.block = shared_from_this();
    p.textPosition = TextPosition{length(), TextAffinity::downstream};
    p.rect = getCursorRect(*p.textPosition);
    return p;
}

CursorPosition CursorPosition::copy() const {
    CursorPosition p;
    p.block = block;
    p.textPosition = textPosition;
    p.rect = rect;
    p.blockIndex = blockIndex;
    p.blockWindowTop = blockWindowTop;
    return p;
}

// The block pointer and blockWindowTop are left out: index, text position and rectangle decide, so
// a position in a rebuilt view can equal one taken before.
bool CursorPosition::operator==(const CursorPosition &other) const {
    if (blockIndex != other.blockIndex)
        return false;
    if (textPosition.has_value() != other.textPosition.has_value() || (textPosition && !(*textPosition == *other.textPosition)))
        return false;
    return rect == other.rect;
}

// BlockSlots.

void BlockSlots::ensureListed(std::size_t index) const {
    // A slot without key, source and view is blank. The maker is asked to list up to it and is
    // expected to answer through BlockManager::listed(), which fills slots in place, so references
    // to slots taken before the call still hold.
    const Slot &slot = slots_[index];
    if (index >= listedUpTo_ && maker_ && !slot.key && !slot.source && !slot.view)
        maker_->listTo(index);
}

// A source is made from the key on first use and kept in the slot. The result is null when there
// is neither a key nor a source to go by.
const std::shared_ptr<BlockSource> &BlockSlots::sourceOf(std::size_t index) const {
    ensureListed(index);
    const Slot &slot = slots_[index];
    if (!slot.source && slot.key && maker_)
        slot.source = maker_->sourceFor(index, slot.key);
    return slot.source;
}

const BlockSource *BlockSlots::sourceAt(std::size_t index) const { return sourceOf(index).get(); }

// Asking for a block is what builds it: the slot is listed if need be, its source found, and the
// view built and kept. Loops that only need tops, heights or lengths should read the slot or
// source instead, or they would build the whole document.
const std::shared_ptr<ZorvBlock> &BlockSlots::operator[](std::size_t index) const {
    const Slot &slot = slots_[index];
    if (!slot.view && mayBeListed(index)) {
        const std::shared_ptr<BlockSource> &source = sourceOf(index);
        if (!source)
            throw std::runtime_error("a listed block has no source");
        std::shared_ptr<ZorvBlock> view = source->buildView();
        if (!view)
            throw std::runtime_error("a block source built no view");
        // It stands where its slot stood until it is laid out.
        view->top = slot.top;
        view->height = slot.height;
        // Stored last: from here on topAt() and heightAt() read the view rather than the slot. An
        // exception before this point leaves the slot unbuilt, and the next access tries again.
        slot.view = std::move(view);
    }
    return slot.view;
}

const std::shared_ptr<ZorvBlock> &BlockSlots::at(std::size_t index) const {
    if (index >= slots_.size())
        throw std::out_of_range("BlockSlots::at");
    return (*this)[index];
}

// Reads the content without building a view. An existing view goes first, because it holds the
// current element.
std::unique_ptr<ZovElement> BlockSlots::elementAt(std::size_t index) const {
    const Slot &slot = slots_.at(index);
    if (slot.view || !mayBeListed(index))
        return (*this)[index]->element().clone();
    const std::shared_ptr<BlockSource> &source = sourceOf(index);
    if (!source)
        throw std::runtime_error("a listed block has no source");
    return source->readElement();
}

// The order of key, source and view matters: each later one can be added while the slot lives, so
// taking the earliest present keeps the identity unchanged when a view is built. Listing first
// prevents a blank slot from answering null now and with a key later.
const void *BlockSlots::identityAt(std::size_t index) const {
    ensureListed(index);
    const Slot &slot = slots_[index];
    if (slot.key)
        return slot.key;
    return slot.source ? static_cast<const void *>(slot.source.get()) : static_cast<const void *>(slot.view.get());
}

int BlockSlots::builtCount() const {
    int built = 0;
    for (const Slot &slot : slots_)
        built += slot.view ? 1 : 0;
    return built;
}

// BlockManager.

double BlockManager::topAt(int index) const {
    // Once a slot has a view, the view's values count and the slot's own may be out of date. Code
    // that needs a position goes through topAt() and heightAt() for this reason.
    const BlockSlots::Slot &slot = blocks.slots_[std::size_t(index)];
    return slot.view ? slot.view->top : slot.top;
}

double BlockManager::heightAt(int index) const {
    const BlockSlots::Slot &slot = blocks.slots_[std::size_t(index)];
    return slot.view ? slot.view->height : slot.height;
}

// Gives the blocks from the given index their tops, starting at y, with divideWidth between them.
// If divideWidth were 10, heights of 30 and 40 from y = 0 would give tops 0 and 40, and 90 for the
// next block. Blocks up to changedUpTo are always restacked, since their heights may have changed
// even where a top is still right.
void BlockManager::restack(int from, double y, int changedUpTo) {
    auto &slots = blocks.slots_;
    for (int i = std::max(from, 0); i < count(); ++i) {
        BlockSlots::Slot &slot = slots[std::size_t(i)];
        // The blocks after the changed ones are stacked among themselves: once one of
        // them stands where it belongs, so do all that follow.
        if (i > changedUpTo && topAt(i) == y)
            return;
        slot.top = y;
        if (slot.view)
            slot.view->top = y;
        y += heightAt(i) + divideWidth;
    }
}

void BlockManager::estimateSlot(std::size_t index, BlockSlots::Slot &slot) const {
    // Before the first layout there is no width to guess for; the layout estimates then.
    if (slot.view || !(slot.source || (slot.key && blocks.maker_)) || !(estimateWidth_ > 0))
        return;
    // A slot that has only a key is estimated by the maker, which spares making its source.
    const double guess =
        slot.source ? slot.source->estimateHeight(estimateWidth_) : blocks.maker_->estimateHeight(index, slot.key, estimateWidth_);
    // A guess that is not a finite number becomes 10 and a negative one 0, as a single such height
    // would spoil the top of every block after it.
    slot.height = std::isfinite(guess) ? std::max(0.0, guess) : 10;
    slot.estimatedFor = estimateWidth_;
}

// Only notes the new width and starts over from the first slot; the estimating itself is spread
// over calls of estimateSome().
void BlockManager::estimateFor(double width) {
    if (width == estimateWidth_)
        return;
    estimateWidth_ = width;
    estimatesPending_ = true;
    estimateCursor_ = 0;
}

// Estimates at most budget slots and returns whether more remain, so the caller can go on later.
// Slots passed over do not use up the budget. With 250 unbuilt slots and a budget of 100, three
// calls handle 100, 100 and 50, and the third returns false.
bool BlockManager::estimateSome(int budget) {
    if (!estimatesPending_)
        return false;
    auto &slots = blocks.slots_;
    std::size_t first = slots.size();
    int done = 0;
    for (; estimateCursor_ < slots.size() && done < budget; ++estimateCursor_) {
        BlockSlots::Slot &slot = slots[estimateCursor_];
        if (slot.view || !blocks.mayBeListed(estimateCursor_) || slot.estimatedFor == estimateWidth_)
            continue;
        // A blank slot has no key to estimate from, so listing comes first.
        blocks.ensureListed(estimateCursor_);
        estimateSlot(estimateCursor_, slot);
        first = std::min(first, estimateCursor_);
        ++done;
    }
    // Restacks once for the whole batch, from the first slot touched; the tops before it are still
    // right.
    if (first < slots.size())
        restack(int(first), first == 0 ? 0 : topAt(int(first) - 1) + heightAt(int(first) - 1) + divideWidth);
    estimatesPending_ = estimateCursor_ < slots.size();
    return estimatesPending_;
}

void BlockManager::markBuiltForLayout() {
    for (const BlockSlots::Slot &slot : blocks.slots_)
        if (slot.view)
            slot.view->needLayout = true;
    // Estimates follow the theme's sizes too.
    for (BlockSlots::Slot &slot : blocks.slots_)
        slot.estimatedFor = -1;
    estimateWidth_ = -1;
    estimatesPending_ = false;
}

namespace {

// Blocks handed over ready made have a view and neither key nor source, so there is nothing to
// estimate or list for them.
std::vector<BlockSlots::Slot> slotsOf(BlockList list) {
    std::vector<BlockSlots::Slot> slots(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        slots[i].view = std::move(list[i]);
    return slots;
}

} // namespace

void BlockManager::setBlocks(BlockList list) { setSlots(slotsOf(std::move(list))); }

void BlockManager::replaceBlocks(int first, int count, BlockList inserted) { replaceSlots(first, count, slotsOf(std::move(inserted))); }

// The largest index as the limit means that no slot is left to be listed.
void BlockManager::setSlots(std::vector<BlockSlots::Slot> list) { setSlots(std::move(list), std::numeric_limits<std::size_t>::max()); }

// Slots from listedUpTo on may still be blank and are listed on demand. The whole column is
// restacked from 0, using the heights the slots came with.
void BlockManager::setSlots(std::vector<BlockSlots::Slot> list, std::size_t listedUpTo) {
    blocks.slots_ = std::move(list);
    blocks.listedUpTo_ = listedUpTo;
    // Slots that are not estimated yet are, after the frame; until then they keep the
    // height they came with.
    estimatesPending_ = estimateWidth_ > 0;
    estimateCursor_ = 0;
    ++revision_;
    restack(0, 0);
}

void BlockManager::listed(std::size_t index, const void *key, std::shared_ptr<BlockSource> source) {
    if (index >= blocks.slots_.size())
        return;
    BlockSlots::Slot &slot = blocks.slots_[index];
    // Only a blank slot is filled; one that already has a key, source or view keeps it.
    if (!slot.key && !slot.source && !slot.view) {
        slot.key = key;
        slot.source = std::move(source);
    }
    // The mark moves just past this index, which also declares the slots before it listed. They
    // therefore have to be listed in order: ensureListed() does not ask for a blank slot below the
    // mark.
    if (blocks.listedUpTo_ != std::numeric_limits<std::size_t>::max() && index >= blocks.listedUpTo_)
        blocks.listedUpTo_ = index + 1;
}

void BlockManager::replaceSlots(int first, int count, std::vector<BlockSlots::Slot> inserted) {
    // Slots still to be listed keep their places only until this change: listed first.
    if (blocks.listedUpTo_ < blocks.slots_.size() && blocks.maker_)
        blocks.maker_->listTo(blocks.slots_.size() - 1);
    blocks.listedUpTo_ = std::numeric_limits<std::size_t>::max();
    auto &slots = blocks.slots_;
    // Both values are brought into the column, so a count that runs past the end replaces as far
    // as there are blocks.
    first = std::clamp(first, 0, this->count());
    count = std::clamp(count, 0, this->count() - first);
    // Done before the new slots enter the column, so the restack below already uses their
    // estimated heights.
    for (std::size_t i = 0; i < inserted.size(); ++i)
        estimateSlot(std::size_t(first) + i, inserted[i]);
    const auto at = slots.begin() + first;
    // Overwrites where old and new overlap and shifts the tail once for the difference: replacing
    // 3 by 5 overwrites 3 and inserts 2, replacing 5 by 3 overwrites 3 and erases 2.
    const std::size_t common = std::min(std::size_t(count), inserted.size());
    std::move(inserted.begin(), inserted.begin() + std::ptrdiff_t(common), at);
    if (inserted.size() > common)
        slots.insert(at + std::ptrdiff_t(common), std::make_move_iterator(inserted.begin() + std::ptrdiff_t(common)),
                     std::make_move_iterator(inserted.end()));
    else
        slots.erase(at + std::ptrdiff_t(common), at + count);
    ++revision_;
    const int added = int(inserted.size());
    // Everything up to the last inserted slot is restacked. Behind it the work stops at the first
    // block already in place, which is at once when the new blocks take up the same height as the
    // old ones.
    restack(first, first == 0 ? 0 : topAt(first - 1) + heightAt(first - 1) + divideWidth, first + added - 1);
}

// The blocks are always stacked from 0 (every change of a height restacks the blocks
// after it), so the column ends where the last block does.
double BlockManager::height() const { return blocks.empty() ? 0 : topAt(count() - 1) + heightAt(count() - 1); }

// Adds up lengths from views where they exist and from sources elsewhere, so counting does not
// build any view.
int BlockManager::textLength() const {
    int total = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const BlockSlots::Slot &slot = blocks.slots_[i];
        const BlockSource *source = slot.view ? nullptr : blocks.sourceAt(i);
        total += slot.view ? slot.view->length() : source ? source->length() : 0;
    }
    return total;
}

bool BlockManager::isEmpty() const { return blocks.empty() || (blocks.size() == 1 && blocks.front()->isEmpty()); }

bool BlockManager::lastIsText() const {
    if (blocks.empty())
        return false;
    const BlockSlots::Slot &last = blocks.slots_.back();
    // An unbuilt last block is judged by its source, which saves building it just to learn its
    // kind.
    if (!last.view)
        if (const BlockSource *source = blocks.sourceAt(blocks.size() - 1))
            return source->isText();
    return dynamic_cast<TextBlock *>(last.view.get()) != nullptr;
}

// Maps a height in the column to a block by binary search. Places above the column give the first
// block and places below it the last, and an empty column gives 0. The negated comparison sends a
// y that is not a number to 0 as well.
int BlockManager::indexOfBlock(double y) const {
    if (blocks.empty() || !(y > topAt(0)))
        return 0;
    const int last = count() - 1;
    if (!(y < topAt(last)) || !(y < height()))
        return last;
    int lo = 0;
    int hi = last;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        const double top = topAt(mid);
        // A block also answers for 5 above and below itself, which covers narrow gaps. With tops
        // 0, 40 and 90 and heights 30, 40 and 50, y = 60 hits block 1 directly, while y = 33 falls
        // short of its 35 and ends at block 0.
        if (y < top - 5)
            hi = mid - 1;
        else if (y > top + heightAt(mid) + 5)
            lo = mid + 1;
        else
            return mid;
    }
    return std::clamp(lo, 0, last);
}

// Uses the middle of the block, because near an edge the margin of 5 in indexOfBlock() could match
// its neighbour.
int BlockManager::indexOfBlockByBlock(const ZorvBlock &block) const { return indexOfBlock(block.top + block.height / 2); }

// Null until layout() has placed at least one block.
std::shared_ptr<ZorvBlock> BlockManager::getBlockByOffset(double y) const {
    if (layoutBlocks.empty() || blocks.empty())
        return nullptr;
    return blocks[std::size_t(indexOfBlock(y))];
}

// Lays out the visible blocks and returns them. The first is found from the tops as they stand;
// blocks are then built and measured downwards, which replaces estimated heights with real ones.
const BlockList &BlockManager::layout(const QSizeF &size, double paddingTop, double paddingBottom, double scrollOffset) {
    hasLayout = true;
    if (blocks.empty()) {
        layoutBlocks.clear();
        return layoutBlocks;
    }
    estimateFor(size.width());
    const int index = indexOfBlock(scrollOffset - paddingTop);
    try {
        const double limit = size.height() + scrollOffset + paddingBottom;
        double y = topAt(index);
        int last = index;
        for (int i = index; i < count(); ++i) {
            const std::shared_ptr<ZorvBlock> &block = blocks[std::size_t(i)];
            // Set before the block's own layout, which may look up its index or neighbours by
            // position.
            block->top = y;
            block->layout(size);
            y += block->height + divideWidth;
            last = i;
            if (y > limit)
                break;
        }
        // Skipped when the blocks below already start at the right place, so scrolling over
        // measured blocks does not walk the rest of the document.
        if (last + 1 < count() && topAt(last + 1) != y)
            restack(last + 1, y);
        layoutBlocks.clear();
        layoutBlocks.reserve(std::size_t(last - index + 1));
        for (int i = index; i <= last; ++i)
            layoutBlocks.push_back(blocks[std::size_t(i)]);
    } catch (const std::exception &e) {
        LogUtil::print(QStringLiteral("[BlockManager] layout failed: ") + QString::fromUtf8(e.what()));
        // The blocks measured before the failure keep their new heights, so the column is stacked
        // again from the first visible one. The list returned is then still that of the previous
        // pass, unless its rebuilding had begun.
        restack(index, topAt(index));
    }
    return layoutBlocks;
}

void BlockManager::layoutBlockRange(int first, int last, const QSizeF &size) {
    if (first < 0 || first >= count())
        return;
    // A last before first becomes first - 1: nothing is laid out, and the restack only checks that
    // the blocks from first on stand right.
    last = std::clamp(last, first - 1, count() - 1);
    const double top = topAt(first);
    double y = top;
    try {
        for (int i = first; i <= last; ++i) {
            const std::shared_ptr<ZorvBlock> &block = blocks[std::size_t(i)];
            block->top = y;
            block->layout(size);
            y += block->height + divideWidth;
        }
    } catch (...) {
        // The column stays stacked whatever a block's layout did before it failed.
        restack(first, top);
        throw;
    }
    restack(last + 1, y, last);
}

// Lays out the block at index and those after it until they fill the given height. The sum is
// tested before a block is added, so the last one may reach beyond it, and even a height of 0
// covers one following block. Tops are set at the end, in one restack.
void BlockManager::layoutNextBlockWithHeight(const QSizeF &size, int index, double height) {
    if (index < 0 || index >= count())
        return;
    const double top = topAt(index);
    int last = index;
    try {
        blocks[std::size_t(index)]->layout(size);
        double used = 0;
        for (int i = index + 1; i < count() && used <= height; ++i) {
            last = i;
            const std::shared_ptr<ZorvBlock> &block = blocks[std::size_t(i)];
            block->layout(size);
            used += block->height + divideWidth;
        }
    } catch (...) {
        restack(index, top);
        throw;
    }
    restack(index, top, last);
}

// The counterpart going upwards. The topmost block reached keeps its top, so when heights above
// turn out different from their estimates, the block at index moves; a caller that wants it to
// stay in view has to allow for that.
void BlockManager::layoutPreviousBlockWithHeight(const QSizeF &size, int index, double height) {
    if (index < 0 || index >= count())
        return;
    int first = index;
    // Captures first by reference, so it stacks from the topmost block reached when it is called,
    // not from where the walk began.
    auto stack = [&](int changedUpTo) { restack(first, first == 0 ? 0 : topAt(first), changedUpTo); };
    try {
        blocks[std::size_t(index)]->layout(size);
        double used = 0;
        for (int i = index - 1; i >= 0 && used <= height; --i) {
            first = i;
            const std::shared_ptr<ZorvBlock> &block = blocks[std::size_t(i)];
            block->layout(size);
            used += block->height + divideWidth;
        }
    } catch (...) {
        // With count() as the last changed index the restack cannot stop early, so the whole
        // column below is put right before the exception goes on.
        stack(count());
        throw;
    }
    stack(index);
}

// Chooses the view class by the element's kind and takes over its content. A missing element or a
// kind without a view of its own becomes an empty paragraph, so the result is never null.
std::shared_ptr<ZorvBlock> createZorvBlock(ZorvEditController *controller, std::unique_ptr<ZovElement> element) {
    if (!element)
        return std::make_shared<TextBlock>(controller, ZovTextElement());
    switch (element->kind()) {
    case ElementKind::text: {
        auto &text = static_cast<ZovTextElement &>(*element);
        if (text.level != 0) {
            auto block = std::make_shared<TitleBlock>(controller, std::move(text));
            // A larger provisional height than a plain paragraph's, for use until the heading is
            // laid out.
            block->height = 50;
            return block;
        }
        return std::make_shared<TextBlock>(controller, std::move(text));
    }
    case ElementKind::line:
        return std::make_shared<LineBlock>(controller, std::move(element));
    case ElementKind::image:
        return std::make_shared<ImageBlock>(controller, std::move(static_cast<ZovImageElement &>(*element)));
    case ElementKind::code:
        return std::make_shared<CodeBlock>(controller, std::move(static_cast<ZovCodeElement &>(*element)));
    case ElementKind::table:
        // The table element is kept as an object, so ownership is moved to a pointer of the
        // derived type; images and code are moved out of the element instead.
        return std::make_shared<TableBlock>(controller,
                                            std::unique_ptr<ZovTableElement>(static_cast<ZovTableElement *>(element.release())));
    default:
        return std::make_shared<TextBlock>(controller, ZovTextElement());
    }
}

BlockType blockTypeOf(const ZovElement &element) {
    switch (element.kind()) {
    case ElementKind::line:
        return BlockType::line;
    case ElementKind::image:
        return BlockType::image;
    case ElementKind::code:
        return BlockType::code;
    case ElementKind::table:
        return BlockType::table;
    default:
        return BlockType::text;
    }
}

namespace {

// As a text view visits its whole length: the text, then each run with characters.
void visitWholeText(ZovTextElement &text, const std::function<void(ZovElement &)> &visitor) {
    // Comes first because the offsets and lengths tested below are computed by it. The test
    // matches TextBlock::visitElement() for the range from 0 to the text's length.
    text.calcLength();
    visitor(text);
    for (auto &child : text.children)
        if (child.offset < text.length && child.offset + child.elementTextLength() > 0)
            visitor(child);
}

} // namespace

// Visits an element's full content without a block, so documents can be walked without building
// views. Empty code is passed over, and a table is visited through its cells rather than as a
// whole.
void visitWholeElement(ZovElement &element, const std::function<void(ZovElement &)> &visitor) {
    switch (element.kind()) {
    case ElementKind::text:
        visitWholeText(static_cast<ZovTextElement &>(element), visitor);
        return;
    case ElementKind::code:
        if (!static_cast<const ZovCodeElement &>(element).code.isEmpty())
            visitor(element);
        return;
    case ElementKind::image:
    case ElementKind::line:
        visitor(element);
        return;
    case ElementKind::table: {
        auto &table = static_cast<ZovTableElement &>(element);
        if (!table.rows)
            return;
        // A cell is visited when it holds something: a picture, or text.
        for (auto &row : *table.rows)
            for (auto &cell : row) {
                // A row may have cells without an element; there is nothing to visit in them.
                if (!cell)
                    continue;
                if (cell->kind() == ElementKind::image) {
                    visitor(*cell);
                } else if (cell->kind() == ElementKind::text) {
                    auto &text = static_cast<ZovTextElement &>(*cell);
                    if (text.calcLength() > 0)
                        visitWholeText(text, visitor);
                }
            }
        return;
    }
    default: {
        // Shown as an empty paragraph.
        ZovTextElement empty;
        // This element lives only for the duration of the call, so the visitor must not keep a
        // reference to it, and what it changes there is lost.
        visitor(empty);
        return;
    }
    }
}

} // namespace zorv::editor
