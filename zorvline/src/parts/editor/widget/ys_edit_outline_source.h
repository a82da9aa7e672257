#pragma once
// The outline's view of a block editor: its text blocks with their heading levels, told of
// every change of the content.
#include "parts/editor/widget/outline_controller.h"

namespace zorv::editor {
class YsEditController;
}

namespace zorv {

class YsEditOutlineSource : public OutlineEditSource {
public:
    explicit YsEditOutlineSource(editor::YsEditController &controller);
    ~YsEditOutlineSource() override;

    std::vector<OutlineTextBlock> textBlocks() const override;
    int indexOfBlock(const void *block) const override;
    void jumpToLine(int index) override;
    void moveCursorToBlockEnd(int index) override;

private:
    editor::YsEditController &_controller;
    int _listener = 0;
};

} // namespace zorv
