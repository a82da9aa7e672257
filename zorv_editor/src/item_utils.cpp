#include "zorv_editor/item_utils.h"

#include "zorv_editor/entity/zov_text_element.h"

namespace zorv::editor {
namespace {

ZovTextElement *orderedItemAt(ElementList &blocks, int index) {
    if (index < 0 || index >= int(blocks.size()) || !blocks[index] || blocks[index]->kind() != ElementKind::text)
        return nullptr;
    auto *text = static_cast<ZovTextElement *>(blocks[index].get());
    return text->itemType == QStringLiteral("oli") ? text : nullptr;
}

bool isQuote(const ZovElement &e) { return e.type == QStringLiteral("quote"); }

} // namespace

void ItemUtils::calcBlockListIndex(ElementList &blocks, int index) {
    ZovTextElement *current = orderedItemAt(blocks, index);
    if (!current)
        return;
    current->listNumber = 1;
    const bool quote = isQuote(*current);
    const int level = current->level;
    const int indent = current->indent.value_or(0);
    for (int i = index - 1; i >= 0; --i) {
        const ZovElement *p = blocks[i].get();
        if (!p || p->kind() != ElementKind::text || isQuote(*p) != quote)
            continue;
        const bool ordered = static_cast<const ZovTextElement *>(p)->itemType == QStringLiteral("oli");
        const int pIndent = p->indent.value_or(0);
        if (p->level > level) {
            if (level == 0)
                return;
            continue;
        }
        if (p->level < level)
            return;
        if (level > 0) {
            if (ordered)
                current->listNumber = p->listNumber + 1;
            return;
        }
        if (pIndent > indent)
            continue; // a deeper item
        if (ordered && pIndent == indent)
            current->listNumber = p->listNumber + 1;
        return;
    }
}

void ItemUtils::calcDynamicBlockListIndex(ElementList &blocks, int index) {
    const ZovTextElement *current = orderedItemAt(blocks, index);
    if (!current)
        return;
    const bool quote = isQuote(*current);
    int start = 0;
    for (int i = index; i >= 0; --i) {
        const ZovElement *b = blocks[i].get();
        if (!b || isQuote(*b) != quote)
            continue;
        if (current->level == 0 ? b->level != 0 : b->level < current->level) {
            start = i;
            break;
        }
    }
    for (int i = start; i <= index; ++i)
        calcBlockListIndex(blocks, i);
}

int ItemUtils::getItemListIndex(ElementList &blocks, int index) {
    calcDynamicBlockListIndex(blocks, index);
    const ZovTextElement *item = orderedItemAt(blocks, index);
    return item ? item->listNumber : 0;
}

} // namespace zorv::editor
