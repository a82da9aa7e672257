#pragma once
// Preparation of blocks before they are inserted at the caret.
#include "zorv_editor/editor/block/zorv_block.h"

namespace zorv::editor {

class YsEditController;

struct TextUtils {
    static BlockList dealInsertBlocks(YsEditController &controller, const BlockList &blocks);
    static BlockList preDealInsertBlocks(YsEditController &controller, const BlockList &blocks);
    static void dealInsertIndent(YsEditController &controller, BlockList &list);
    static void dealInsertItemType(YsEditController &controller, BlockList &list);
    static void dealInsertQuoteType(YsEditController &controller, BlockList &list);
};

} // namespace zorv::editor
