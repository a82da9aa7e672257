/*
 * Links items into their parent's sequence or map chain and keeps them consistent as they are
 * split, merged, deleted, collected and encoded. integrate finds a position that replicas agree
 * on, links the item, updates length, position cache and store, and then hands over to the
 * content. deleteItem only marks an item and leaves it linked, so walks must skip deleted items.
 * Parent length, map entry, delete set and position cache are shared state that each of these
 * steps has to keep in line.
 */
#include "crdt/structs/item.h"

#include "crdt/errors.h"
#include "crdt/types/abstract_type.h"
#include "crdt/utils/struct_store.h"
#include "crdt/utils/transaction.h"
#include "crdt/utils/update_encoder.h"
#include "crdt/utils/y_doc.h"
#include "types/position_cache.h"

#include <unordered_set>

namespace crdt {

// Anything that is not an Item is treated as a GC. An Item and a GC do not merge with each other.
bool AbstractStruct::mergeWith(AbstractStruct *right) {
    if (isItem())
        return right->isItem() && static_cast<Item *>(this)->mergeWith(static_cast<Item *>(right));
    return static_cast<GC *>(this)->mergeWith(right);
}

void AbstractStruct::write(UpdateEncoderV2 &encoder, std::int64_t offset) const {
    if (isItem())
        static_cast<const Item *>(this)->write(encoder, offset);
    else
        static_cast<const GC *>(this)->write(encoder, offset);
}

// Only the kind is checked, not the clocks, so the caller must pass the struct that directly
// follows this one.
bool GC::mergeWith(AbstractStruct *right) {
    if (!right->isGC())
        return false;
    length += right->length;
    return true;
}

void GC::write(UpdateEncoderV2 &encoder, std::int64_t offset) const {
    encoder.writeInfo(0);
    encoder.writeLength(length - offset);
}

// The base is initialised first, so content->length() is read before the parameter is moved from.
// After that only this->content is valid, and kind_ needs it to be set already.
Item::Item(std::unique_ptr<IContentEx> content, ID id, Item *left, OptionalID origin, AbstractType *parent,
           std::optional<QString> parentSub, Item *right, OptionalID rightOrigin)
    : AbstractStruct(Kind::Item, id, content->length()), left(left), right(right), origin(origin),
      rightOrigin(rightOrigin), parent(parent), parentSub(std::move(parentSub)), content(std::move(content)),
      kind_(this->content->kind) {
    info = this->content->countable() ? Countable : 0;
}

// kind_ caches the content's kind and must change together with it; it is read before the move
// empties newContent.
void Item::setContent(std::unique_ptr<IContentEx> newContent) {
    kind_ = newContent->kind;
    content = std::move(newContent);
}

// Sets the pointers of the new item only. Neighbours, parent and store learn of it in integrate.
Item *Item::create(ID id, Item *left, OptionalID origin, Item *right, OptionalID rightOrigin, AbstractType *parent,
                   std::optional<QString> parentSub, std::unique_ptr<IContentEx> content) {
    return new Item(std::move(content), id, left, origin, parent, std::move(parentSub), right, rightOrigin);
}

Item *Item::prev() const {
    Item *n = left;
    while (n && n->deleted())
        n = n->left;
    return n;
}

// Inserts the item and resolves conflicts with concurrent items at the same place.
void Item::integrate(Transaction &transaction) {
    auto &store = transaction.doc->store;
    AbstractType *p = parent;
    Item *givenLeft = left;
    // A search is needed only if something may already sit between the given neighbours: left no
    // longer touches right, or there is no left and right is missing or has a left of its own.
    bool search = (!left && (!right || right->left)) || (left && left->right != right);
    if (search) {
        Item *o;
        if (left) {
            o = left->right;
        } else if (!parentSub) {
            o = p->start;
        } else {
            // The map holds the last item of the chain, so the scan for a key starts by walking to
            // its leftmost item.
            auto *entry = p->map.find(*parentSub);
            o = entry ? *entry : nullptr;
            while (o && o->left)
                o = o->left;
        }
        if (o && o != right) {
            // itemsBeforeOrigin collects all items scanned so far; conflictingItems holds those
            // scanned since left last moved.
            std::unordered_set<const AbstractStruct *> conflictingItems;
            std::unordered_set<const AbstractStruct *> itemsBeforeOrigin;
            while (o && o != right) {
                itemsBeforeOrigin.insert(o);
                conflictingItems.insert(o);
                if (origin == o->origin) {
                    // With the same origin, the lower client id goes first. If client 5 meets
                    // client 3, left moves past 3; if client 3 meets client 5 with the same right
                    // origin, it stops in front. Both replicas end with 3, 5.
                    if (o->id.client < id.client) {
                        left = o;
                        conflictingItems.clear();
                    } else if (rightOrigin == o->rightOrigin) {
                        break;
                    }
                } else if (o->origin && itemsBeforeOrigin.count(store.getItem(*o->origin))) {
                    if (!conflictingItems.count(store.getItem(*o->origin))) {
                        left = o;
                        conflictingItems.clear();
                    }
                } else {
                    // The origin of o lies outside the scanned range, so nothing from here on
                    // competes for this place.
                    break;
                }
                o = o->right;
            }
        }
    }
    if (left) {
        // right is read again because the search may have moved left.
        right = left->right;
        left->right = this;
    } else if (!parentSub) {
        right = p->start;
        p->start = this;
    } else {
        auto *entry = p->map.find(*parentSub);
        Item *r = entry ? *entry : nullptr;
        while (r && r->left)
            r = r->left;
        right = r;
    }
    if (right) {
        right->left = this;
    } else if (parentSub) {
        // The last item in a key's chain is the current value, so it takes over the map entry and
        // the value before it is deleted.
        p->map.set(*parentSub, this);
        if (left)
            left->deleteItem(transaction);
    }
    if (!parentSub && countable() && !deleted())
        p->length += length;
    // The cache looks at item->right to place its states, so it is told only after linking.
    if (auto *cache = p->positionCache(); cache && !parentSub && !cache->empty()) {
        if (left == givenLeft)
            cache->inserted(this);
        else
            cache->clear(); // placed among concurrent items: the announced index may be off
    }
    store.addStruct(this);
    content->integrate(transaction, this);
    transaction.addChangedTypeToTransaction(p, parentSub);
    // An item in a deleted parent is deleted at once, and so is a map value with a later one to
    // its right.
    if ((p->item && p->item->deleted()) || (parentSub && right))
        deleteItem(transaction);
}

// Keeps the first diff units and returns a new right item for the rest. With clock 10, length 5
// and diff 2, this keeps 10 to 11, and the right part starts at 12 with origin 11 and length 3.
// Position cache states need no change, since the positions before any existing item stay the
// same.
Item *Item::splitItem(Transaction &transaction, std::int64_t diff) {
    auto *rightItem = Item::create(ID{id.client, id.clock + diff}, this, ID{id.client, id.clock + diff - 1}, right,
                                   rightOrigin, parent, parentSub, content->splice(diff));
    if (deleted())
        rightItem->markDeleted();
    if (keep())
        rightItem->setKeep(true);
    // redone points to a matching range elsewhere, so the right part points diff clocks further.
    if (redone)
        rightItem->redone = ID{redone->client, redone->clock + diff};
    right = rightItem;
    if (rightItem->right)
        rightItem->right->left = rightItem;
    transaction.mergeStructs.push_back(rightItem);
    // The map must refer to the last item of the chain.
    if (rightItem->parentSub && !rightItem->right)
        parent->map.set(*rightItem->parentSub, rightItem);
    length = diff;
    return rightItem;
}

bool Item::mergeWith(Item *r) {
    // content->mergeWith comes last because it changes the content; by then all other conditions
    // are known to hold.
    if (r->origin && *r->origin == lastId() && right == r && rightOrigin == r->rightOrigin &&
        id.client == r->id.client && id.clock + length == r->id.clock && deleted() == r->deleted() && !redone &&
        !r->redone && kind_ == r->kind_ && content->mergeWith(r->content.get())) {
        // Positions do not move in a merge; only a state held for the absorbed item has to go.
        if (auto *cache = r->parent->positionCache(); cache && !r->parentSub && !cache->empty())
            cache->mergedAway(r);
        if (r->keep())
            setKeep(true);
        right = r->right;
        if (right)
            right->left = this;
        length += r->length;
        return true;
    }
    return false;
}

// Repeated calls do nothing, so the parent's length is reduced once.
void Item::deleteItem(Transaction &transaction) {
    if (deleted())
        return;
    if (countable() && !parentSub)
        parent->length -= length;
    markDeleted();
    if (auto *cache = parent->positionCache(); cache && !parentSub && !cache->empty())
        cache->deleted(this);
    transaction.deleteSet.add(id.client, id.clock, length);
    transaction.addChangedTypeToTransaction(parent, parentSub);
    content->deleteContent(transaction);
}

// Keeps the item with its id, length and links, but swaps its content for a deleted run of equal
// length. The old content collects its children first and is then handed to the store.
void Item::gc(StructStore &store) {
    content->gc(store);
    auto old = std::move(content);
    setContent(std::make_unique<ContentDeleted>(length));
    store.retire(std::move(old));
}

void Item::write(UpdateEncoderV2 &encoder, std::int64_t offset) const {
    // When writing from the middle, the unit just before the offset acts as origin: clock 20 at
    // offset 3 gives origin clock 22.
    OptionalID o = offset > 0 ? OptionalID(ID{id.client, id.clock + offset - 1}) : origin;
    // The low five bits hold the content ref; 0x80, 0x40 and 0x20 flag origin, right origin and
    // map key.
    std::uint8_t infoByte = std::uint8_t((content->ref() & 0x1F) | (o ? 0x80 : 0) | (rightOrigin ? 0x40 : 0) |
                                         (parentSub ? 0x20 : 0));
    encoder.writeInfo(infoByte);
    if (o)
        encoder.writeLeftId(*o);
    if (rightOrigin)
        encoder.writeRightId(*rightOrigin);
    // Parent and key are written only if there is no origin on either side, though the 0x20 flag
    // is set regardless. A root parent is named by its key, a nested one by its item's id.
    if (!o && !rightOrigin) {
        if (!parent->item) {
            encoder.writeParentInfo(true);
            encoder.writeString(parent->findRootTypeKey());
        } else {
            encoder.writeParentInfo(false);
            encoder.writeLeftId(parent->item->id);
        }
        if (parentSub)
            encoder.writeString(*parentSub);
    }
    content->write(encoder, offset);
}

} // namespace crdt
