#include "widgets/editor/widget/ys_edit_outline_source.h"

#include "zorv_editor/editor/block/text_block.h"
#include "zorv_editor/editor/crdt/ys_edit_controller.h"

namespace zorv {

YsEditOutlineSource::YsEditOutlineSource(editor::YsEditController &controller) : _controller(controller) {
    _listener = controller.addListener([this] { notifyListeners(); });
}

YsEditOutlineSource::~YsEditOutlineSource() { _controller.removeListener(_listener); }

std::vector<OutlineTextBlock> YsEditOutlineSource::textBlocks() const {
    std::vector<OutlineTextBlock> blocks;
    for (const auto &block : _controller.blockManager.blocks) {
        const auto *text = dynamic_cast<const editor::TextBlock *>(block.get());
        if (!text)
            continue;
        const editor::ZovTextElement &element = text->textElement();
        OutlineTextBlock entry;
        entry.block = block.get();
        entry.level = element.type == u"title" ? element.level : 0;
        entry.text = element.getText();
        blocks.push_back(std::move(entry));
    }
    return blocks;
}

int YsEditOutlineSource::indexOfBlock(const void *block) const {
    const auto &blocks = _controller.blockManager.blocks;
    for (std::size_t i = 0; i < blocks.size(); ++i)
        if (blocks[i].get() == block)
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
