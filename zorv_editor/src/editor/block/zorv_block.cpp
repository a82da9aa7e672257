#include "zorv_editor/editor/block/zorv_block.h"

#include "zorv_editor/editor/block/code_block.h"
#include "zorv_editor/editor/block/image_block.h"
#include "zorv_editor/editor/block/table_block.h"
#include "zorv_editor/editor/block/text_block.h"
#include "zorv_editor/editor/zorv_edit_controller.h"
#include "zorv_editor/entity/zov_text_element.h"

#include "zorvline_shared/log_util.h"

#include <algorithm>
#include <exception>
#include <typeinfo>

namespace zorv::editor {

void ZorvBlock::paint(QPainter &) const {}

std::vector<QRectF> ZorvBlock::getBoxesForSelection(TextPosition, TextPosition) const { return {}; }

std::optional<TextRange> ZorvBlock::getWordBoundary(TextPosition) const { return TextRange{0, 1}; }

std::optional<TextRange> ZorvBlock::getLineBoundary(TextPosition) const { return TextRange{0, 1}; }

void ZorvBlock::inputText(const QString &, bool) {}

void ZorvBlock::deleteRange(int, int) {}

std::optional<BlockLink> ZorvBlock::getLink(TextPosition) { return std::nullopt; }

std::unique_ptr<ZovElement> ZorvBlock::copyElement(TextPosition, TextPosition) const { return element().clone(); }

void ZorvBlock::visitElement(TextPosition, TextPosition, const std::function<void(ZorvBlock &, ZovElement &)> &visitor) {
    visitor(*this, element());
}

bool ZorvBlock::isEmpty() const {
    const ZovElement &e = element();
    return length() < 1 && e.level == 0 && e.type != QLatin1String("quote") && e.indent.value_or(0) == 0;
}

bool ZorvBlock::isFocusBlock() const {
    const auto &caret = controller->cursorState.cursorPosition();
    return caret && caret->block.get() == this;
}

const EditTheme &ZorvBlock::theme() const { return controller->viewContext.theme; }

std::shared_ptr<ZorvBlock> ZorvBlock::copyBlock() const {
    auto block = createZorvBlock(controller, element().clone());
    block->height = height;
    return block;
}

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

bool sameBlock(const ZorvBlock &a, const ZorvBlock &b) { return typeid(a) == typeid(b) && a.top == b.top; }

int ZorvBlock::blockIndex() const { return controller->blockManager.indexOfBlock(top); }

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

bool CursorPosition::operator==(const CursorPosition &other) const {
    if (blockIndex != other.blockIndex)
        return false;
    if (textPosition.has_value() != other.textPosition.has_value() || (textPosition && !(*textPosition == *other.textPosition)))
        return false;
    return rect == other.rect;
}

// BlockManager.

void BlockManager::restack(int from, double y, int changedUpTo) {
    for (int i = from; i < count(); ++i) {
        // The blocks after the changed ones are stacked among themselves: once one of
        // them stands where it belongs, so do all that follow.
        if (i > changedUpTo && blocks[i]->top == y)
            return;
        blocks[i]->top = y;
        y += blocks[i]->height + divideWidth;
    }
}

void BlockManager::setBlocks(BlockList list) {
    blocks = std::move(list);
    ++revision_;
    restack(0, 0);
}

void BlockManager::replaceBlocks(int first, int count, BlockList inserted) {
    first = std::clamp(first, 0, this->count());
    count = std::clamp(count, 0, this->count() - first);
    const auto at = blocks.begin() + first;
    const std::size_t common = std::min(std::size_t(count), inserted.size());
    std::move(inserted.begin(), inserted.begin() + std::ptrdiff_t(common), at);
    if (inserted.size() > common)
        blocks.insert(at + std::ptrdiff_t(common), std::make_move_iterator(inserted.begin() + std::ptrdiff_t(common)),
                      std::make_move_iterator(inserted.end()));
    else
        blocks.erase(at + std::ptrdiff_t(common), at + count);
    ++revision_;
    const int added = int(inserted.size());
    restack(first, first == 0 ? 0 : blocks[first - 1]->top + blocks[first - 1]->height + divideWidth, first + added - 1);
}

// The blocks are always stacked from 0 (every change of a height restacks the blocks
// after it), so the column ends where the last block does.
double BlockManager::height() const { return blocks.empty() ? 0 : blocks.back()->top + blocks.back()->height; }

int BlockManager::textLength() const {
    int total = 0;
    for (const auto &b : blocks)
        total += b->length();
    return total;
}

bool BlockManager::isEmpty() const { return blocks.empty() || (blocks.size() == 1 && blocks.front()->isEmpty()); }

bool BlockManager::lastIsText() const { return !blocks.empty() && dynamic_cast<TextBlock *>(blocks.back().get()); }

int BlockManager::indexOfBlock(double y) const {
    if (blocks.empty() || !(y > blocks.front()->top))
        return 0;
    const int last = count() - 1;
    if (!(y < blocks.back()->top) || !(y < height()))
        return last;
    int lo = 0;
    int hi = last;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        const ZorvBlock &b = *blocks[mid];
        if (y < b.top - 5)
            hi = mid - 1;
        else if (y > b.top + b.height + 5)
            lo = mid + 1;
        else
            return mid;
    }
    return std::clamp(lo, 0, last);
}

int BlockManager::indexOfBlockByBlock(const ZorvBlock &block) const { return indexOfBlock(block.top + block.height / 2); }

std::shared_ptr<ZorvBlock> BlockManager::getBlockByOffset(double y) const {
    if (layoutBlocks.empty() || blocks.empty())
        return nullptr;
    return blocks[indexOfBlock(y)];
}

const BlockList &BlockManager::layout(const QSizeF &size, double paddingTop, double paddingBottom, double scrollOffset) {
    hasLayout = true;
    if (blocks.empty()) {
        layoutBlocks.clear();
        return layoutBlocks;
    }
    const int index = indexOfBlock(scrollOffset - paddingTop);
    try {
        const double limit = size.height() + scrollOffset + paddingBottom;
        double y = blocks[index]->top;
        int last = index;
        for (int i = index; i < count(); ++i) {
            blocks[i]->top = y;
            blocks[i]->layout(size);
            y += blocks[i]->height + divideWidth;
            last = i;
            if (y > limit)
                break;
        }
        if (last + 1 < count() && blocks[last + 1]->top != y)
            restack(last + 1, y);
        layoutBlocks.assign(blocks.begin() + index, blocks.begin() + last + 1);
    } catch (const std::exception &e) {
        LogUtil::print(QStringLiteral("[BlockManager] layout failed: ") + QString::fromUtf8(e.what()));
        restack(index, blocks[index]->top);
    }
    return layoutBlocks;
}

void BlockManager::layoutBlockRange(int first, int last, const QSizeF &size) {
    if (first < 0 || first >= count())
        return;
    last = std::clamp(last, first - 1, count() - 1);
    const double top = blocks[first]->top;
    double y = top;
    try {
        for (int i = first; i <= last; ++i) {
            blocks[i]->top = y;
            blocks[i]->layout(size);
            y += blocks[i]->height + divideWidth;
        }
    } catch (...) {
        // The column stays stacked whatever a block's layout did before it failed.
        restack(first, top);
        throw;
    }
    restack(last + 1, y, last);
}

void BlockManager::layoutNextBlockWithHeight(const QSizeF &size, int index, double height) {
    if (index < 0 || index >= count())
        return;
    const double top = blocks[index]->top;
    int last = index;
    try {
        blocks[index]->layout(size);
        double used = 0;
        for (int i = index + 1; i < count() && used <= height; ++i) {
            last = i;
            blocks[i]->layout(size);
            used += blocks[i]->height + divideWidth;
        }
    } catch (...) {
        restack(index, top);
        throw;
    }
    restack(index, top, last);
}

void BlockManager::layoutPreviousBlockWithHeight(const QSizeF &size, int index, double height) {
    if (index < 0 || index >= count())
        return;
    int first = index;
    auto stack = [&](int changedUpTo) { restack(first, first == 0 ? 0 : blocks[first]->top, changedUpTo); };
    try {
        blocks[index]->layout(size);
        double used = 0;
        for (int i = index - 1; i >= 0 && used <= height; --i) {
            first = i;
            blocks[i]->layout(size);
            used += blocks[i]->height + divideWidth;
        }
    } catch (...) {
        stack(count());
        throw;
    }
    stack(index);
}

std::shared_ptr<ZorvBlock> createZorvBlock(ZorvEditController *controller, std::unique_ptr<ZovElement> element) {
    if (!element)
        return std::make_shared<TextBlock>(controller, ZovTextElement());
    switch (element->kind()) {
    case ElementKind::text: {
        auto &text = static_cast<ZovTextElement &>(*element);
        if (text.level != 0) {
            auto block = std::make_shared<TitleBlock>(controller, std::move(text));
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
        return std::make_shared<TableBlock>(controller,
                                            std::unique_ptr<ZovTableElement>(static_cast<ZovTableElement *>(element.release())));
    default:
        return std::make_shared<TextBlock>(controller, ZovTextElement());
    }
}

} // namespace zorv::editor
