/*
 * Converts between an index and a position tied to a unit's ID, which survives edits elsewhere in
 * the list. A position records the type, by root key or item ID, and the unit it is attached to,
 * if there is one. The sign of assoc decides the side: negative attaches to the unit before the
 * index, otherwise to the one after it.
 */
#include "crdt/utils/relative_position.h"

#include "crdt/errors.h"
#include "crdt/structs/item.h"
#include "crdt/types/abstract_type.h"
#include "crdt/utils/y_doc.h"
#include "types/position_cache.h"

namespace crdt {

RelativePosition RelativePosition::fromTypeItem(const AbstractType &type, OptionalID item, std::int64_t assoc) {
    RelativePosition position;
    position.assoc = assoc;
    position.item = item;
    if (!type.item)
        position.rootKey = type.findRootTypeKey();
    else
        position.typeId = type.item->id;
    return position;
}

RelativePosition RelativePosition::fromTypeIndex(const AbstractType &type, std::int64_t index, std::int64_t assoc) {
    // With an item at clock 20 starting at position 4, index 6 attaches to clock 22, or to clock
    // 21 when assoc is negative. At index 0 there is no unit to the left, so no item is recorded.
    if (assoc < 0) {
        if (index == 0)
            return fromTypeItem(type, std::nullopt, assoc);
        --index;
    }
    if (const auto holder = findSequenceItem(type, index); holder.item)
        return fromTypeItem(type, ID{holder.item->id.client, holder.item->id.clock + (index - holder.before)}, assoc);
    if (assoc < 0) {
        // Past the end: the last unit of the list, live or not.
        Item *last = type.start;
        while (last && last->right)
            last = last->right;
        if (last)
            return fromTypeItem(type, last->lastId(), assoc);
    }
    return fromTypeItem(type, std::nullopt, assoc);
}

std::optional<AbsolutePosition> AbsolutePosition::tryCreateFromRelativePosition(const RelativePosition &position,
                                                                               YDoc &doc) {
    StructStore &store = doc.store;
    std::shared_ptr<AbstractType> type;
    std::int64_t index = 0;
    if (position.item) {
        const ID &id = *position.item;
        // The document has not received this unit yet, so the position cannot be resolved.
        if (store.getState(id.client) <= id.clock)
            return std::nullopt;
        auto [right, diff] = store.followRedone(id);
        // A unit whose struct was collected cannot be placed any more.
        if (!right)
            return std::nullopt;
        type = right->parent->shared_from_this();
        if (!type->item || !type->item->deleted()) {
            // A negative assoc adds one to step back over the unit it is attached to: with 4
            // positions before the item, clock 21 (diff 1) and clock 22 (diff 2) both return to
            // index 6. A deleted unit resolves to the start of its item.
            index = (right->deleted() || !right->countable()) ? 0 : diff + (position.assoc >= 0 ? 0 : 1);
            index += *positionsBefore(right);
        }
    } else if (position.rootKey) {
        type = doc.get<AbstractType>(*position.rootKey);
        // Without an item the position means the end of the type, or its start for a negative
        // assoc.
        index = position.assoc >= 0 ? type->positionLength() : 0;
    } else if (position.typeId) {
        const ID &id = *position.typeId;
        if (store.getState(id.client) <= id.clock)
            return std::nullopt;
        auto [item, diff] = store.followRedone(id);
        if (!item || item->content->kind != ContentKind::Type)
            return std::nullopt;
        type = static_cast<ContentType *>(item->content.get())->type;
        index = position.assoc >= 0 ? type->positionLength() : 0;
    } else {
        throw CrdtError("");
    }
    return AbsolutePosition{type, index, position.assoc};
}

} // namespace crdt
