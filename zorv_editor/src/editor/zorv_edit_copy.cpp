// The selection and the whole document as the copies and the host read them: the selected
// text, select all, walks over the selected blocks and elements, and the Markdown export.
#include "zorv_editor/editor/zorv_edit_controller.h"

#include "zorv_editor/editor/utils/copy_utils.h"

#include "zorvline_shared/fire_and_forget.h"

#include <QStringList>

#include <cmath>
#include <limits>

namespace zorv::editor {
namespace {

// A stored blockIndex wins, but value_or computes its argument first, so indexOfBlockByBlock runs
// and position.block is dereferenced even when the index is set. Callers must pass a position that
// has a block.
int walkBlockIndex(const BlockManager &manager, const CursorPosition &position) {
    return position.blockIndex.value_or(manager.indexOfBlockByBlock(*position.block));
}

} // namespace

// Takes the same pieces as the copy code in CopyUtils and puts one line break between them, none
// at the end. No pieces give an empty string.
QString ZorvEditController::getSelectText() const {
    const ElementList pieces = CopyUtils::selectionPieces(*this);
    QStringList parts;
    for (const auto &piece : pieces)
        parts << piece->getText();
    return parts.join(u'\n');
}

void ZorvEditController::selectAll() {
    if (!isMobile())
        requestFocus();
    const auto &caret = cursorState.cursorPosition();
    // Selecting all can first stay inside the caret's block. If the block's own selectAll()
    // returns true it has dealt with the request; otherwise the selection becomes that block from
    // its start to its end, and the rest of the document is left out.
    if (caret && caret->block && caret->block->isSelectAllInBlock()) {
        const std::shared_ptr<ZorvBlock> block = caret->block;
        if (block->selectAll())
            return;
        recordSelectStart(block->startCursorPosition());
        recordSelectEnd(block->endCursorPosition());
        updateWidgetState();
        return;
    }
    const int count = blockManager.count();
    if (count == 0)
        return;
    // The end of the selection is measured in the last block, so the tail is laid out first. With
    // 50 blocks this asks for 40 to 49; with 4 blocks it asks for -6 to 3, so layoutBlock has to
    // accept a negative start.
    layoutBlock(count - 10, count - 1);
    const std::shared_ptr<ZorvBlock> first = blockManager.blocks.front();
    recordSelectStart(first->getCursorPosition(TextPosition{0, TextAffinity::downstream}));
    const std::shared_ptr<ZorvBlock> last = blockManager.blocks.back();
    last->layout(QSizeF(blockMaxWidth(), viewHeight));
    // A point infinitely far right and down asks the last block for its final text position. If
    // the block gives none, the selection ends at its length.
    const double far = std::numeric_limits<double>::infinity();
    const auto end = last->getPositionForOffset(QPointF(far, far));
    recordSelectEnd(last->getCursorPosition(end.value_or(TextPosition{last->length()})));
    updateWidgetState();
}

// Returns first and last block index, both inclusive. Without a selection it returns {0, -1}, so
// that a loop from first to last runs zero times and callers need no extra test.
std::pair<int, int> ZorvEditController::selectedBlocks() const {
    const auto s = selectState.realStart();
    const auto e = selectState.realEnd();
    if (!selectState.hasSelect() || !s || !e)
        return {0, -1};
    // Both ends are clamped to the document: with 5 blocks, a start of -1 becomes 0 and an end of
    // 7 becomes 4.
    return {std::max(walkBlockIndex(blockManager, *s), 0), std::min(walkBlockIndex(blockManager, *e), blockManager.count() - 1)};
}

void ZorvEditController::visitSelectBlock(const std::function<void(ZorvBlock &)> &visitor) const {
    const auto [first, last] = selectedBlocks();
    for (int i = first; i <= last; ++i)
        visitor(*blockManager.blocks[std::size_t(i)]);
}

// For a slot without a built block the type is read from its document element, so asking for types
// never goes through the slot's operator[] as visitSelectBlock does.
void ZorvEditController::readSelectBlockTypes(const std::function<void(BlockType)> &visitor) const {
    const auto [first, last] = selectedBlocks();
    const BlockSlots &slots = blockManager.blocks;
    for (int i = first; i <= last; ++i)
        visitor(slots.isBuilt(std::size_t(i)) ? slots.builtAt(std::size_t(i))->blockType()
                                              : blockTypeOf(*slots.elementAt(std::size_t(i))));
}

void ZorvEditController::visitSelectElement(const ElementVisitor &visitor) const { visitSelection(visitor, UnbuiltBlocks::build); }

void ZorvEditController::readSelectElement(const std::function<void(ZovElement &)> &visitor) const {
    // The visitor goes in twice: wrapped for blocks that are built, and as a pointer for the
    // elements of blocks that are not. The pointer is only used during this call.
    visitSelection([&visitor](ZorvBlock &, ZovElement &element) { visitor(element); }, UnbuiltBlocks::read, &visitor);
}

// The needLayout flag sits on the block, so slots with no built block are skipped. Without a
// selection this marks the caret's block through the fallback in visitSelection.
void ZorvEditController::markSelectionForLayout() const {
    visitSelection([](ZorvBlock &block, ZovElement &) { block.needLayout = true; }, UnbuiltBlocks::skip);
}

void ZorvEditController::visitSelection(const ElementVisitor &visitor, UnbuiltBlocks unbuilt,
                                        const std::function<void(ZovElement &)> *read) const {
    // A selection with a missing end visits nothing; the caret below is used only when there is no
    // selection at all.
    if (selectState.hasSelect()) {
        const auto s = selectState.realStart();
        const auto e = selectState.realEnd();
        if (s && e)
            visitRange(visitor, *s, *e, unbuilt, read);
        return;
    }
    const auto &caret = cursorState.cursorPosition();
    if (!caret || !caret->block || !caret->textPosition)
        return;
    // With no selection, the one position beside the caret is visited, on the side its affinity
    // points to. A caret at 5 visits 5 to 6 when downstream and 4 to 5 when upstream. The copy
    // keeps the real caret unchanged.
    CursorPosition other = caret->copy();
    if (caret->textPosition->affinity == TextAffinity::downstream) {
        other.textPosition->offset += 1;
        visitRange(visitor, *caret, other, unbuilt, read);
    } else {
        other.textPosition->offset -= 1;
        visitRange(visitor, other, *caret, unbuilt, read);
    }
}

void ZorvEditController::visitElement(const ElementVisitor &visitor, const CursorPosition &start, const CursorPosition &end) const {
    visitRange(visitor, start, end, UnbuiltBlocks::build, nullptr);
}

void ZorvEditController::visitRange(const ElementVisitor &visitor, const CursorPosition &start, const CursorPosition &end,
                                    UnbuiltBlocks unbuilt, const std::function<void(ZovElement &)> *read) const {
    if (!start.block || !end.block || !start.textPosition || !end.textPosition)
        return;
    // Two positions count as one block when type and top both match, so block tops must be up to
    // date before a range is walked.
    if (start.block->blockType() == end.block->blockType() && start.block->top == end.block->top) {
        start.block->visitElement(*start.textPosition, *end.textPosition, visitor);
        return;
    }
    start.block->visitElement(*start.textPosition, TextPosition{start.block->length()}, visitor);
    const int first = walkBlockIndex(blockManager, start);
    const int last = walkBlockIndex(blockManager, end);
    const BlockSlots &slots = blockManager.blocks;
    // Only the blocks strictly between the two ends are walked here: from block 2 to block 5 that
    // is 3 and 4. The end blocks are visited through the positions themselves, whatever the
    // unbuilt mode says.
    for (int i = first + 1; i < last && i < blockManager.count(); ++i) {
        const std::size_t at = std::size_t(i);
        if (unbuilt != UnbuiltBlocks::build && !slots.isBuilt(at)) {
            if (unbuilt == UnbuiltBlocks::read && read)
                visitWholeElement(*slots.elementAt(at), *read);
            continue;
        }
        ZorvBlock &block = *slots[at];
        block.visitElement(TextPosition{0}, TextPosition{block.length()}, visitor);
    }
    end.block->visitElement(TextPosition{0}, *end.textPosition, visitor);
}

QString ZorvEditController::getMarkdown(const FilePathBuilder &filePathBuilder) const {
    // From the document for blocks without views: exporting a long note builds no view.
    QString markdown;
    // The blank line goes before each block, so two blocks A and B give "\n\nA\n\nB", and an empty
    // document gives an empty string.
    for (std::size_t i = 0; i < blockManager.blocks.size(); ++i)
        markdown += QStringLiteral("\n\n") + blockManager.blocks.elementAt(i)->getMarkDown(filePathBuilder);
    return markdown;
}

void ZorvEditController::copyMarkdown() { fireAndForget(CopyUtils::copyMarkdown(*this)); }

void ZorvEditController::copyAllText(bool textOnly) { fireAndForget(CopyUtils::copyAll(*this, textOnly)); }

void ZorvEditController::copySelect() { fireAndForget(CopyUtils::copySelect(*this)); }

} // namespace zorv::editor
