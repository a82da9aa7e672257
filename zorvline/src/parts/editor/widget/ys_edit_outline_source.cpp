#include "parts/editor/widget/ys_edit_outline_source.h"

#include "zorv_editor/editor/block/text_block.h"
#include "zorv_editor/editor/crdt/ys_edit_controller.h"

namespace zorv {

YsEditOutlineSource::YsEditOutlineSource(editor::YsEditController &controller) : _controller(controller) {
    _listener = controller.addListener([this] { notifyListeners(); });
}

YsEditOutlineSource::~YsEditOutlineSource() { _controller.removeListener(_listener); }

// Blocks without a view are read from the document; a heading among them gets its view, so
// that its text is the element's exactly.
std::vector<OutlineTextBlock> YsEditOutlineSource::textBlocks() const {
    std::vector<OutlineTextBlock> blocks;
    const editor::BlockSlots &slots = _controller.blockManager.blocks;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        OutlineTextBlock entry;
        entry.block = slots.identityAt(i);
        if (!slots.isBuilt(i) && slots.sourceAt(i)) {
            const editor::BlockSource &source = *slots.sourceAt(i);
            const int level = source.textLevel();
            if (level < 0)
                continue;
            if (level == 0) {
                entry.text = source.plainText();
                blocks.push_back(std::move(entry));
                continue;
            }
        }
        const auto *text = dynamic_cast<const editor::TextBlock *>(slots[i].get());
        if (!text)
            continue;
        const editor::ZovTextElement &element = text->textElement();
        entry.level = element.type == u"title" ? element.level : 0;
        entry.text = element.getText();
        blocks.push_back(std::move(entry));
    }
    return blocks;
}

int YsEditOutlineSource::indexOfBlock(const void *block) const {
    const editor::BlockSlots &slots = _controller.blockManager.blocks;
    for (std::size_t i = 0; block && i < slots.size(); ++i)
        if (slots.identityAt(i) == block)
            return int(i);
    return -1;
}

void YsEditOutlineSource::jumpToLine(int index) { _controller.jumpToLine(index); }

void YsEditOutlineSource::moveCursorToBlockEnd(int index) {
    if (index < 0 || index >= _controller.blockManager.count())
        return;
    const auto &block = _controller.blockManager.blocks[std::size_t(index)];
    editor::CursorPosition end = block->getCursorPosition(editor::TextPosition{block->length()});
    end.blockIndex = index;
    _controller.toPosition(end, true);
    _controller.requestFocus();
}

} // namespace zorv
