/*
 * Adapts blocks that are about to be inserted to the place of the caret. dealInsertBlocks first
 * normalizes the list, splitting multi-line text and merging runs of empty blocks, and then passes
 * it through three steps that take over the caret block's indent, list type and quote type. Blocks
 * that need no splitting are shared with the caller's list, so these steps change the caller's
 * blocks too.
 */
#include "zorv_editor/editor/utils/text_utils.h"

#include "zorv_editor/editor/block/text_block.h"
#include "zorv_editor/editor/crdt/ys_edit_controller.h"
#include "zorv_editor/entity/zov_code_element.h"

#include <algorithm>
#include <limits>

namespace zorv::editor {
namespace {

// The element of the block under the caret, when it is a text block.
const ZovTextElement *caretTextElement(YsEditController &controller) {
    const auto &caret = controller.cursorState.cursorPosition();
    if (!caret || !caret->blockIndex)
        return nullptr;
    // The index is a stored number, not tied to the present block list, so it is checked against
    // the list before use.
    const int index = *caret->blockIndex;
    if (index < 0 || index >= controller.blockManager.count())
        return nullptr;
    auto *text = dynamic_cast<TextBlock *>(controller.blockManager.blocks[std::size_t(index)].get());
    return text ? &text->textElement() : nullptr;
}

} // namespace

BlockList TextUtils::dealInsertBlocks(YsEditController &controller, const BlockList &blocks) {
    // This has to come first, since it may create new blocks and the steps after it must adjust
    // those as well.
    BlockList list = preDealInsertBlocks(controller, blocks);
    dealInsertIndent(controller, list);
    dealInsertItemType(controller, list);
    dealInsertQuoteType(controller, list);
    return list;
}

BlockList TextUtils::preDealInsertBlocks(YsEditController &controller, const BlockList &blocks) {
    // A lone code block without a line break is inserted as ordinary text. The type check is what
    // permits the static_cast.
    if (blocks.size() == 1 && blocks.front()->blockType() == BlockType::code) {
        const auto &code = static_cast<const ZovCodeElement &>(blocks.front()->element());
        if (!code.code.contains(u'\n'))
            return {std::make_shared<TextBlock>(&controller, ZovTextElement(code.code))};
    }
    BlockList list;
    bool lastWasEmpty = false;
    for (const auto &block : blocks) {
        auto *text = dynamic_cast<TextBlock *>(block.get());
        if (!text) {
            list.push_back(block);
            lastWasEmpty = false;
            continue;
        }
        const QString plain = text->textElement().getText();
        if (plain.isEmpty()) {
            // Only the first of a run of empty text blocks is kept: "a", "", "", "b" becomes "a",
            // "", "b". A non-text block ends the run.
            if (!lastWasEmpty)
                list.push_back(block);
            lastWasEmpty = true;
            continue;
        }
        lastWasEmpty = false;
        if (!plain.contains(u'\n')) {
            list.push_back(block);
            continue;
        }
        // Each line becomes a block with the style of the original. Empty lines inside the text
        // are kept: "a\n\nb" gives three blocks.
        for (const QString &line : plain.split(u'\n'))
            list.push_back(std::make_shared<TextBlock>(&controller, text->textElement().copyStyle(line, {})));
    }
    return list;
}

// Shifts all blocks by the same amount so that the shallowest one lands on the caret's indent and
// the relative depth survives. Indents 2, 3, 2 inserted at a caret with indent 1 become 1, 2, 1.
void TextUtils::dealInsertIndent(YsEditController &controller, BlockList &list) {
    if (list.empty())
        return;
    int least = std::numeric_limits<int>::max();
    for (const auto &block : list)
        least = std::min(least, block->element().indent.value_or(0));
    int caretIndent = 0;
    const auto &caret = controller.cursorState.cursorPosition();
    if (caret && caret->blockIndex && *caret->blockIndex >= 0 && *caret->blockIndex < controller.blockManager.count())
        caretIndent = controller.blockManager.blocks[std::size_t(*caret->blockIndex)]->element().indent.value_or(0);
    const int shift = caretIndent - least;
    for (const auto &block : list) {
        const int indent = block->element().indent.value_or(0) + shift;
        // Indent zero is stored as an unset value, which the reads above turn back into 0.
        block->element().indent = indent == 0 ? std::nullopt : std::optional<int>(indent);
    }
}

// Text inserted into a list item joins that list, replacing the item type it brought along.
// Non-text blocks are left as they are, and so is the whole list when the caret's item type is not
// one of the three below.
void TextUtils::dealInsertItemType(YsEditController &controller, BlockList &list) {
    const ZovTextElement *caret = caretTextElement(controller);
    if (!caret || !caret->itemType)
        return;
    const QString itemType = *caret->itemType;
    if (itemType != QLatin1String("oli") && itemType != QLatin1String("li") && itemType != QLatin1String("check"))
        return;
    for (const auto &block : list)
        if (auto *text = dynamic_cast<TextBlock *>(block.get()))
            text->textElement().itemType = itemType;
}

void TextUtils::dealInsertQuoteType(YsEditController &controller, BlockList &list) {
    const ZovTextElement *caret = caretTextElement(controller);
    if (!caret || caret->type != QLatin1String("quote"))
        return;
    for (const auto &block : list)
        if (auto *text = dynamic_cast<TextBlock *>(block.get()))
            text->textElement().type = QStringLiteral("quote");
}

} // namespace zorv::editor
