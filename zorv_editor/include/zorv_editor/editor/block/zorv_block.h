#pragma once
// The view of one block: it lays its element out for a width, keeps its size and its
// place in the column, and answers the editor core's geometry questions. Blocks are
// plain objects owned by the edit controller, not widgets.
#include "zorv_editor/editor/cursor/cursor_position.h"
#include "zorv_editor/editor/utils/popup_utils.h"

#include <QString>

#include <QRectF>
#include <QSizeF>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace zorv::editor {

class ZorvEditController;
class ZovElement;
struct EditTheme;

// The block kinds of the editor.
enum class BlockType { text, table, line, image, code };

class ZorvBlock;

// The link run at a position: its block, its address and text, and where it starts and how
// long it is in the block's offsets.
struct BlockLink {
    std::shared_ptr<ZorvBlock> block;
    QString url;
    QString text;
    int offset = 0;
    int length = 0;
};

class ZorvBlock : public std::enable_shared_from_this<ZorvBlock> {
public:
    explicit ZorvBlock(ZorvEditController *controller) : controller(controller) {}
    virtual ~ZorvBlock() = default;
    ZorvBlock(const ZorvBlock &) = delete;
    ZorvBlock &operator=(const ZorvBlock &) = delete;

    ZorvEditController *controller;
    double top = 0;
    double width = 0;
    double height = 10;
    bool needLayout = true;
    bool inSelection = false;
    std::optional<TextPosition> selectionStart;
    std::optional<TextPosition> selectionEnd;
    std::optional<TextPosition> hoverPosition;

    virtual BlockType blockType() const = 0;
    virtual ZovElement &element() = 0;
    const ZovElement &element() const { return const_cast<ZorvBlock *>(this)->element(); }

    // Measures the block for size.width (the content column); size.height is the view height.
    virtual void layout(const QSizeF &size) = 0;
    // Paints the block with its top-left corner at the painter's origin.
    virtual void paint(QPainter &painter) const;
    virtual std::optional<TextPosition> getPositionForOffset(QPointF point) const = 0;
    virtual std::optional<QRectF> getCursorRect(TextPosition position) const = 0;
    virtual std::vector<QRectF> getBoxesForSelection(TextPosition base, TextPosition extent) const;
    // Base: the fixed range 0 to 1.
    virtual std::optional<TextRange> getWordBoundary(TextPosition position) const;
    virtual std::optional<TextRange> getLineBoundary(TextPosition position) const;
    // Composing text of the input method at the caret. Base: nothing.
    virtual void inputText(const QString &text, bool composing);
    virtual void deleteRange(int start, int end);
    virtual int length() const = 0;
    virtual bool isEmpty() const;
    // The block's plain text with one unit per position (an embed is U+FFFC), for steps
    // that must not split a surrogate pair.
    virtual QString positionText() const { return QString(); }
    virtual bool toUp() { return false; }
    virtual bool toDown() { return false; }
    // Whether Select All with the caret here selects inside the block first.
    virtual bool isSelectAllInBlock() const { return false; }
    virtual bool selectAll() { return false; }
    virtual void scrollToCursorPosition(const CursorPosition &) {}
    virtual void scrollHorizontal(double) {}
    // A click at a block point that the block takes itself (a to-do cell's check mark), so
    // that the caret stays. Base: none.
    virtual bool onTap(QPointF) { return false; }
    // Whether a selection between two offsets may take a link (a table: both in one text cell).
    // Base: no.
    virtual bool isShowLink(int, int) const { return false; }
    // The link run at a position. Base: none.
    virtual std::optional<BlockLink> getLink(TextPosition position);
    // A new element holding the range's content. Base: a copy of the whole element.
    virtual std::unique_ptr<ZovElement> copyElement(TextPosition start, TextPosition end) const;
    // Calls the visitor for each element the range touches. Base: the block's element.
    virtual void visitElement(TextPosition start, TextPosition end, const std::function<void(ZorvBlock &, ZovElement &)> &visitor);
    // Views behind all blocks and above them, in the content view's coordinates. Base: none.
    virtual std::vector<PopupPositionWidget> buildBackgroundWidgets() const { return {}; }
    virtual std::vector<PopupPositionWidget> buildFloatWidgets() const { return {}; }

    int blockIndex() const;
    std::shared_ptr<ZorvBlock> previousBlock() const;
    std::shared_ptr<ZorvBlock> nextBlock() const;
    CursorPosition getCursorPosition(TextPosition position);
    CursorPosition startCursorPosition();
    CursorPosition endCursorPosition();
    TextPosition endPosition() const { return TextPosition{length(), TextAffinity::downstream}; }
    // The caret lies in this block.
    bool isFocusBlock() const;
    const EditTheme &theme() const;
    static constexpr double divideWidth = 10;

    // Takes the document's new element for the block (the document changed it); false when
    // the element is not of the block's kind, so that the caller builds a new block. Base: false.
    virtual bool updateElement(std::unique_ptr<ZovElement> &) { return false; }
    // A fresh block for a copy of the element, apart from the editor's column.
    std::shared_ptr<ZorvBlock> copyBlock() const;

    // Where a child stands in the block: the name given, else the element's alignment;
    // "center" the top centre, "right" the top right, anything else the top left.
    Alignment calcAlignment(const std::optional<QString> &alignment = std::nullopt) const;
    // The paragraph's text alignment from the element's alignment.
    Qt::Alignment calcTextAlign() const;
    // The top-left corner of a child of `size` aligned inside width × height.
    QPointF calcAlignmentOffset(const QSizeF &size, Alignment alignment) const;
};

// Blocks are equal when they are of one class and stand at one top.
bool sameBlock(const ZorvBlock &a, const ZorvBlock &b);

using BlockList = std::vector<std::shared_ptr<ZorvBlock>>;

// What a block's view is made from when the column first needs it (the document's block).
class BlockSource {
public:
    virtual ~BlockSource() = default;
    virtual std::shared_ptr<ZorvBlock> buildView() = 0;
    // A guess at the laid-out height for a column width, read from the document.
    virtual double estimateHeight(double width) const = 0;
    virtual int length() const = 0;
    virtual bool isText() const = 0;
    // For a text block its heading level (0 for body text); -1 for any other block.
    virtual int textLevel() const = 0;
    // The text as the document stores it (runs joined, no styles).
    virtual QString plainText() const = 0;
    // The element its view would show, read from the document without building the view.
    virtual std::unique_ptr<ZovElement> readElement() const = 0;
};

// Makes the sources of slots listed with a key only (a long document is listed without
// reading its blocks), when a slot is first read.
class BlockSourceMaker {
public:
    virtual ~BlockSourceMaker() = default;
    // The source of the slot at `index` listed with `key`; null when the key is not listed.
    virtual std::shared_ptr<BlockSource> sourceFor(std::size_t index, const void *key) = 0;
    // A guess at the laid-out height of that slot, without making its source.
    virtual double estimateHeight(std::size_t index, const void *key, double width) = 0;
    // Lists the slots up to `index` that were set before their keys were known (see
    // BlockManager::setSlots); each comes through BlockManager::listed.
    virtual void listTo(std::size_t index) = 0;
};

// The column's block views. A slot holds a view or the source it is built from when first
// read (made by the maker from the slot's key when it has none yet); geometry of a slot
// without a view is kept here (its height an estimate).
class BlockSlots {
public:
    struct Slot {
        mutable std::shared_ptr<ZorvBlock> view;
        mutable std::shared_ptr<BlockSource> source;
        // What the maker lists the block by; also the slot's identity when set.
        const void *key = nullptr;
        double top = 0;
        double height = 10;
        // The column width the estimate was made for.
        double estimatedFor = -1;
    };

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::shared_ptr<ZorvBlock>;
        using difference_type = std::ptrdiff_t;
        using pointer = const value_type *;
        using reference = const value_type &;
        const_iterator() = default;
        const_iterator(const BlockSlots *slots, std::size_t index) : slots_(slots), index_(index) {}
        reference operator*() const { return (*slots_)[index_]; }
        pointer operator->() const { return &(*slots_)[index_]; }
        const_iterator &operator++() {
            ++index_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator was = *this;
            ++index_;
            return was;
        }
        const_iterator &operator--() {
            --index_;
            return *this;
        }
        const_iterator operator+(difference_type n) const { return {slots_, std::size_t(difference_type(index_) + n)}; }
        const_iterator operator-(difference_type n) const { return {slots_, std::size_t(difference_type(index_) - n)}; }
        difference_type operator-(const const_iterator &other) const { return difference_type(index_) - difference_type(other.index_); }
        bool operator==(const const_iterator &other) const { return index_ == other.index_; }
        bool operator!=(const const_iterator &other) const { return index_ != other.index_; }

    private:
        const BlockSlots *slots_ = nullptr;
        std::size_t index_ = 0;
    };

    std::size_t size() const { return slots_.size(); }
    bool empty() const { return slots_.empty(); }
    // The view at `index`, built from its source when it has none yet.
    const std::shared_ptr<ZorvBlock> &operator[](std::size_t index) const;
    const std::shared_ptr<ZorvBlock> &at(std::size_t index) const;
    const std::shared_ptr<ZorvBlock> &front() const { return (*this)[0]; }
    const std::shared_ptr<ZorvBlock> &back() const { return (*this)[slots_.size() - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, slots_.size()}; }
    // Whether the slot has its view; the view itself, or null.
    bool isBuilt(std::size_t index) const { return slots_[index].view != nullptr; }
    const std::shared_ptr<ZorvBlock> &builtAt(std::size_t index) const { return slots_[index].view; }
    // The slot's source, made when it has none yet; null for a slot of a view only.
    const BlockSource *sourceAt(std::size_t index) const;
    // A copy of the element at `index`: the view's when it is built, else read from the
    // document (no view is built).
    std::unique_ptr<ZovElement> elementAt(std::size_t index) const;
    // What stays the same for a slot while its view is built: its source, else its view.
    const void *identityAt(std::size_t index) const;
    int builtCount() const;

private:
    friend class BlockManager;
    const std::shared_ptr<BlockSource> &sourceOf(std::size_t index) const;
    // Asks the maker to list the slot when it is one still to be listed.
    void ensureListed(std::size_t index) const;
    bool mayBeListed(std::size_t index) const {
        const Slot &slot = slots_[index];
        return slot.source || slot.key || (index >= listedUpTo_ && maker_);
    }
    std::vector<Slot> slots_;
    BlockSourceMaker *maker_ = nullptr;
    // The slots from here on are listed by the maker when first read.
    std::size_t listedUpTo_ = std::numeric_limits<std::size_t>::max();
};

// The ordered column of block views, stacked from 0 with a gap of 10. Views are built and
// laid out only where the column is shown (or where the caret, a selection or a command
// reads them); the others stand at estimated heights.
class BlockManager {
public:
    static constexpr double divideWidth = 10;

    BlockSlots blocks;
    BlockList layoutBlocks;
    bool hasLayout = false;

    void setBlocks(BlockList list);
    // Replaces `count` blocks from `first` by `inserted` and restacks from `first`.
    void replaceBlocks(int first, int count, BlockList inserted);
    // The same with slots whose views are built when first read.
    void setSlots(std::vector<BlockSlots::Slot> list);
    // The same, the slots from `listedUpTo` on still to be listed by the source maker (a long
    // document is shown before all of it is listed): each comes with `listed` as it is.
    void setSlots(std::vector<BlockSlots::Slot> list, std::size_t listedUpTo);
    // A slot listed after setSlots: its key, or a source of its own.
    void listed(std::size_t index, const void *key, std::shared_ptr<BlockSource> source = nullptr);
    // Every slot is listed.
    void listedAll() { blocks.listedUpTo_ = std::numeric_limits<std::size_t>::max(); }
    void replaceSlots(int first, int count, std::vector<BlockSlots::Slot> inserted);
    // Changes with every setBlocks and replaceBlocks.
    std::uint64_t revision() const { return revision_; }
    // What makes the sources of slots listed with a key (null: none is made any more).
    void setSourceMaker(BlockSourceMaker *maker) { blocks.maker_ = maker; }
    double height() const;
    int textLength() const;
    bool isEmpty() const;
    bool lastIsText() const;
    int indexOfBlock(double y) const;
    int indexOfBlockByBlock(const ZorvBlock &block) const;
    std::shared_ptr<ZorvBlock> getBlockByOffset(double y) const;
    const BlockList &layout(const QSizeF &size, double paddingTop, double paddingBottom, double scrollOffset);
    void layoutBlockRange(int first, int last, const QSizeF &size);
    void layoutNextBlockWithHeight(const QSizeF &size, int index, double height);
    void layoutPreviousBlockWithHeight(const QSizeF &size, int index, double height);
    int count() const { return int(blocks.size()); }
    // A slot's place in the column, whether or not its view is built.
    double topAt(int index) const;
    double heightAt(int index) const;
    // Marks every built view for a new layout.
    void markBuiltForLayout();
    // Slots without a view whose estimate is not for the current width yet: they are estimated
    // in steps of at most `budget` after the frame (a long note opens without reading every
    // block); false once none is left.
    bool needsEstimates() const { return estimatesPending_; }
    bool estimateSome(int budget);

private:
    // Tops from `from` on, starting at y; the blocks after `changedUpTo` keep their
    // stacking among themselves.
    void restack(int from, double y, int changedUpTo = std::numeric_limits<int>::max());
    // A new column width: the slots without a view are estimated again, in steps.
    void estimateFor(double width);
    void estimateSlot(std::size_t index, BlockSlots::Slot &slot) const;
    std::uint64_t revision_ = 0;
    double estimateWidth_ = 0;
    bool estimatesPending_ = false;
    std::size_t estimateCursor_ = 0;
};

// The block view for an element by its kind.
std::shared_ptr<ZorvBlock> createZorvBlock(ZorvEditController *controller, std::unique_ptr<ZovElement> element);
// The kind of view createZorvBlock makes for the element.
BlockType blockTypeOf(const ZovElement &element);
// What the view of a block read from the document visits over its whole length (see
// ZorvBlock::visitElement), without the view: a text and its runs of text, a code block
// with code, a picture, a divider, and the cells of a table that hold something.
void visitWholeElement(ZovElement &element, const std::function<void(ZovElement &)> &visitor);

} // namespace zorv::editor
