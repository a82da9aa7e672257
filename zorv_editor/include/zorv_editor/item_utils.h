#pragma once
// Numbers of ordered-list items (text elements of item type "oli"). Quote blocks
// are numbered among quote blocks, the others among the others; a heading level
// or a shallower indent ends a run. The number is stored in the element's
// listNumber (1 for the first item of a run).
#include "zorv_editor/entity/zov_element.h"

#include <functional>
#include <memory>

namespace zorv::editor {

class ZorvBlock;
using BlockList = std::vector<std::shared_ptr<ZorvBlock>>;
class BlockSlots;

struct ItemUtils {
    // Numbers the item at `index` from the items before it; any other block is left alone.
    static void calcBlockListIndex(ElementList &blocks, int index);
    // Renumbers the run of items that ends at `index`, from its start up.
    static void calcDynamicBlockListIndex(ElementList &blocks, int index);
    // The number of the ordered item at `index` after renumbering its run (0 for other blocks).
    static int getItemListIndex(ElementList &blocks, int index);
    // The same over the editor's block views (their elements).
    static void calcBlockListIndex(BlockList &blocks, int index);
    static void calcDynamicBlockListIndex(BlockList &blocks, int index);
    static void calcDynamicBlockListIndex(const BlockSlots &blocks, int index);
};

} // namespace zorv::editor
