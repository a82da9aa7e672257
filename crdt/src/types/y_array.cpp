/*
 * Implements a sequence stored as a linked list of items, each covering one or more positions. An
 * edit by index first finds the item holding that position, splits it if the edit falls inside it,
 * and then links new items or deletes existing ones. Insertions and deletions are announced
 * through ExpectedChange so that the position cache can follow them. While the type has no
 * document, edits go to prelimContent, which integration inserts into the list.
 */
#include "crdt/types/y_array.h"

#include "crdt/errors.h"
#include "crdt/structs/item.h"
#include "crdt/utils/transaction.h"
#include "crdt/utils/y_doc.h"
#include "crdt/utils/y_event.h"
#include "types/position_cache.h"

#include <stdexcept>

namespace crdt {

void YArrayBase::insertGenerics(Transaction &transaction, std::int64_t index, const YValueList &values) {
    Item *reference = nullptr;
    if (index > 0) {
        // The reference is the item holding the position before the index.
        const auto holder = findSequenceItem(*this, index - 1);
        // An index past the end is outside the contract.
        if (!holder.item)
            throw std::out_of_range("Array length exceeded");
        Item *n = holder.item;
        // Cutting at this offset makes n end right before the index, so it can serve as the left
        // neighbour. With an item of length 5 starting at position 3, index 5 gives 2 and n keeps
        // two units; index 8 gives 5, the full length, and nothing is split.
        const std::int64_t remaining = index - holder.before;
        if (remaining < n->length)
            transaction.doc->store.getItemCleanStart(transaction, ID{n->id.client, n->id.clock + remaining});
        reference = n;
    }
    insertGenericsAt(transaction, reference, values, index);
}

// A null reference inserts at the front of the list.
void YArrayBase::insertGenericsAfter(Transaction &transaction, Item *referenceItem, const YValueList &values) {
    insertGenericsAt(transaction, referenceItem, values, std::nullopt);
}

void YArrayBase::insertGenericsAt(Transaction &transaction, Item *referenceItem, const YValueList &values,
                                  std::optional<std::int64_t> index) {
    // Without a known index the position cache cannot follow the insertion and is dropped.
    if (!index)
        clearPositionCache();
    // left advances to each new item while right stays the original neighbour, so the items end up
    // in the order of the values.
    Item *left = referenceItem;
    YDoc *d = transaction.doc;
    std::int64_t ownClientId = d->clientId;
    Item *right = referenceItem ? referenceItem->right : start;
    // Plain values gather here to share one ContentAny item. A binary, document or type value gets
    // an item of its own and flushes the batch first, which keeps the order: 1, 2, binary, 3
    // becomes three items.
    YValueList jsonContent;
    auto place = [&](std::unique_ptr<IContentEx> content) {
        // The clock is read again for each item, because integrating the previous one advanced
        // this client's state.
        left = Item::create(ID{ownClientId, d->store.getState(ownClientId)}, left,
                            left ? OptionalID(left->lastId()) : std::nullopt, right,
                            right ? OptionalID(right->id) : std::nullopt, this, std::nullopt, std::move(content));
        ExpectedChange change(*this, left, index.value_or(0));
        try {
            left->integrate(transaction);
        } catch (...) {
            clearPositionCache();
            throw;
        }
        // Only live, countable units shift the index at which the next item is expected.
        if (index && left->countable() && !left->deleted())
            *index += left->length;
    };
    auto packJsonContent = [&] {
        if (jsonContent.empty())
            return;
        place(std::make_unique<ContentAny>(std::move(jsonContent)));
        // A moved-from list has no guaranteed content, and the next batch must start empty.
        jsonContent = YValueList();
    };
    for (const auto &value : values) {
        switch (value.kind()) {
        case YValue::Kind::Binary:
        case YValue::Kind::Doc:
        case YValue::Kind::Type:
            packJsonContent();
            place(contentForValue(value));
            break;
        default:
            jsonContent.push_back(value);
            break;
        }
    }
    packJsonContent();
}

void YArrayBase::deleteImpl(Transaction &transaction, std::int64_t index, std::int64_t len) {
    if (len == 0)
        return;
    const auto holder = findSequenceItem(*this, index);
    Item *n = holder.item;
    // A start inside n is split off, and deleting begins with the right half. With n at position 3
    // and index 5, two units stay in n and n->right holds the rest.
    if (n && index > holder.before)
        transaction.doc->store.getItemCleanStart(transaction, ID{n->id.client, n->id.clock + (index - holder.before)});
    if (n && index > holder.before)
        n = n->right;
    for (; len > 0 && n; n = n->right) {
        if (!n->deleted()) {
            // Cuts the last affected item so that only len units of it are deleted.
            if (len < n->length)
                transaction.doc->store.getItemCleanStart(transaction, ID{n->id.client, n->id.clock + len});
            // Every deleted item starts at the index: the ones before it went already.
            ExpectedChange change(*this, n, index);
            n->deleteItem(transaction);
            len -= n->length;
        }
    }
    // The list ended with units still to delete; those that did exist are deleted by now.
    if (len > 0)
        throw CrdtError("Array length exceeded");
}

void YArray::integrate(YDoc *d, Item *i) {
    // The base call has to come first: insert() would put the values back into prelimContent while
    // doc is null.
    AbstractType::integrate(d, i);
    if (!prelimContent.empty())
        insert(0, prelimContent);
}

std::shared_ptr<AbstractType> YArray::copyEmpty() const { return std::make_shared<YArray>(); }

void YArray::insert(std::int64_t index, const YValueList &values) {
    if (!doc) {
        // An index equal to the size is valid and appends.
        if (index < 0 || index > std::int64_t(prelimContent.size()))
            throw std::out_of_range("Index out of range");
        prelimContent.insert(prelimContent.begin() + index, values.begin(), values.end());
        return;
    }
    doc->transact([&](Transaction &transaction) { insertGenerics(transaction, index, values); });
}

void YArray::deleteRange(std::int64_t index, std::int64_t len) {
    if (!doc) {
        if (index < 0 || len < 0 || index + len > std::int64_t(prelimContent.size()))
            throw std::out_of_range("Index out of range");
        prelimContent.erase(prelimContent.begin() + index, prelimContent.begin() + index + len);
        return;
    }
    doc->transact([&](Transaction &transaction) { deleteImpl(transaction, index, len); });
}

YValue YArray::get(std::int64_t index) const {
    // An index past the end yields an empty value instead of an exception. Otherwise the offset
    // inside the item picks the element: index 5 in an item starting at position 3 is its element
    // 2.
    const auto holder = findSequenceItem(*this, index);
    if (!holder.item)
        return YValue();
    return holder.item->content->getContent()[std::size_t(index - holder.before)];
}

YValueList YArray::enumerateList() const {
    YValueList out;
    for (Item *n = start; n; n = n->right) {
        // Deleted items stay linked in the list, so readers have to skip them.
        if (n->deleted() || !n->countable())
            continue;
        auto content = n->content->getContent();
        out.insert(out.end(), content.begin(), content.end());
    }
    return out;
}

zorv::Json YArray::toJsonList() const {
    auto out = zorv::Json::array();
    for (const auto &value : enumerateList())
        out.push_back(contentToJsonValue(value));
    return out;
}

void YArray::callObserver(Transaction &transaction, const KeySet &) {
    // The event shares ownership of the type and the transaction, so this object must itself be
    // held by a shared_ptr.
    auto self = shared_from_this();
    callTypeObservers(this, transaction, std::make_shared<YArrayEvent>(self, transaction.shared_from_this()));
}

} // namespace crdt
