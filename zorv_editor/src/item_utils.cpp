/*
 * Numbers ordered list items, the text elements whose itemType is "oli", by walking back to the
 * item before and adding one. calcListIndex() trusts the numbers of earlier items, while
 * calcDynamicListIndex() first finds where the run can begin and renumbers forwards from there.
 * The elementsOf() overloads give three kinds of container one access function, so the rules exist
 * once.
 */
#include "zorv_editor/item_utils.h"

#include "zorv_editor/editor/block/zorv_block.h"
#include "zorv_editor/entity/zov_text_element.h"

namespace zorv::editor {
namespace {

// The element of block `i`, or null.
using ElementAt = std::function<ZovElement *(int)>;

// Null stands for an index out of range, an empty slot, another kind of element or another item
// type; the callers then leave the element alone. The kind check is what makes the static_cast
// valid.
ZovTextElement *orderedItemAt(const ElementAt &at, int count, int index) {
    if (index < 0 || index >= count)
        return nullptr;
    ZovElement *element = at(index);
    if (!element || element->kind() != ElementKind::text)
        return nullptr;
    auto *text = static_cast<ZovTextElement *>(element);
    return text->itemType == QStringLiteral("oli") ? text : nullptr;
}

// The returned function keeps a reference to the container, so it must not outlive it.
ElementAt elementsOf(ElementList &blocks) {
    return [&blocks](int i) { return blocks[std::size_t(i)].get(); };
}

ElementAt elementsOf(BlockList &blocks) {
    return [&blocks](int i) { return blocks[std::size_t(i)] ? &blocks[std::size_t(i)]->element() : nullptr; };
}

ElementAt elementsOf(const BlockSlots &blocks) {
    return [&blocks](int i) { return blocks[std::size_t(i)] ? &blocks[std::size_t(i)]->element() : nullptr; };
}

bool isQuote(const ZovElement &e) { return e.type == QStringLiteral("quote"); }

void calcListIndex(const ElementAt &at, int count, int index) {
    ZovTextElement *current = orderedItemAt(at, count, index);
    if (!current)
        return;
    // Stays 1 unless the walk below meets an item to continue from.
    current->listNumber = 1;
    const bool quote = isQuote(*current);
    const int level = current->level;
    const int indent = current->indent.value_or(0);
    for (int i = index - 1; i >= 0; --i) {
        const ZovElement *p = at(i);
        // Elements that are not text, and text on the other side of the quote boundary, are passed
        // over, so an image between two items does not restart the numbering.
        if (!p || p->kind() != ElementKind::text || isQuote(*p) != quote)
            continue;
        const bool ordered = static_cast<const ZovTextElement *>(p)->itemType == QStringLiteral("oli");
        const int pIndent = p->indent.value_or(0);
        // A plain item stops at a heading and starts again from 1. An ordered heading passes over
        // deeper ones: at level 2 it looks past level 3, and stops at level 1.
        if (p->level > level) {
            if (level == 0)
                return;
            continue;
        }
        if (p->level < level)
            return;
        // Between headings of the same level the indent does not count.
        if (level > 0) {
            if (ordered)
                current->listNumber = p->listNumber + 1;
            return;
        }
        // With items at indents 0, 1 and 0, the third passes over the second and gets 2. A
        // shallower item, or text at the same indent that is not ordered, ends the walk and leaves
        // 1.
        if (pIndent > indent)
            continue; // a deeper item
        if (ordered && pIndent == indent)
            current->listNumber = p->listNumber + 1;
        return;
    }
}

void calcDynamicListIndex(const ElementAt &at, int count, int index) {
    const ZovTextElement *current = orderedItemAt(at, count, index);
    if (!current)
        return;
    const bool quote = isQuote(*current);
    int start = 0;
    for (int i = index; i >= 0; --i) {
        const ZovElement *b = at(i);
        if (!b || isQuote(*b) != quote)
            continue;
        // Finds the nearest earlier element that ends the run: any heading for a plain item, a
        // higher-ranking heading for an ordered heading. Without one the run starts at element 0.
        if (current->level == 0 ? b->level != 0 : b->level < current->level) {
            start = i;
            break;
        }
    }
    // Has to go forwards, since each number is read from an earlier item's number. Elements that
    // are not ordered items are left as they are.
    for (int i = start; i <= index; ++i)
        calcListIndex(at, count, i);
}

} // namespace

void ItemUtils::calcBlockListIndex(ElementList &blocks, int index) { calcListIndex(elementsOf(blocks), int(blocks.size()), index); }

void ItemUtils::calcDynamicBlockListIndex(ElementList &blocks, int index) {
    calcDynamicListIndex(elementsOf(blocks), int(blocks.size()), index);
}

void ItemUtils::calcBlockListIndex(BlockList &blocks, int index) { calcListIndex(elementsOf(blocks), int(blocks.size()), index); }

void ItemUtils::calcDynamicBlockListIndex(BlockList &blocks, int index) {
    calcDynamicListIndex(elementsOf(blocks), int(blocks.size()), index);
}

void ItemUtils::calcDynamicBlockListIndex(const BlockSlots &blocks, int index) {
    calcDynamicListIndex(elementsOf(blocks), int(blocks.size()), index);
}

// Renumbers the run before reading, so the caller need not have done it. Numbers start at 1, which
// leaves 0 to mean that this is not an ordered item.
int ItemUtils::getItemListIndex(ElementList &blocks, int index) {
    calcDynamicBlockListIndex(blocks, index);
    const ZovTextElement *item = orderedItemAt(elementsOf(blocks), int(blocks.size()), index);
    return item ? item->listNumber : 0;
}

} // namespace zorv::editor
