/*
 * Records what one transaction changes and, once it ends, runs the observers and tidies the store.
 * cleanupTransactions takes a batch by index: it notifies type observers, after-transaction hooks
 * and deep observers, then collects and merges structs, sends the update and handles subdocuments,
 * before recursing to the next entry. Transactions opened by observers join the same batch, and
 * retired structs are freed only at its end. redoItem serves undo and redo by inserting a fresh
 * copy of a deleted item.
 */
#include "crdt/utils/transaction.h"

#include "crdt/errors.h"
#include "crdt/structs/item.h"
#include "crdt/types/abstract_type.h"
#include "crdt/utils/update_encoder.h"
#include "crdt/utils/y_doc.h"
#include "crdt/utils/y_event.h"

#include <algorithm>
#include <exception>

namespace crdt {

// An absent key marks a change to the sequence part of a type; a present key is stored once,
// however often it changes.
void KeySet::add(const std::optional<QString> &key) {
    if (!key) {
        sequence = true;
        return;
    }
    if (std::find(keys.begin(), keys.end(), *key) == keys.end())
        keys.push_back(*key);
}

// The state vector is captured here, so the transaction must be constructed before its first
// change, or that change would count as already present.
Transaction::Transaction(YDoc *doc, Origin origin)
    : doc(doc), origin(std::move(origin)), beforeState(doc->store.getStateVector()) {}

void Transaction::addChangedTypeToTransaction(AbstractType *type, const std::optional<QString> &parentSub) {
    Item *item = type->item;
    if (item) {
        // A nested type is recorded only if it existed before this transaction and is not deleted.
        // The state is an exclusive bound: with a value of 5, an item at clock 4 is old and one at
        // clock 5 is new. Root types have no item and are always recorded.
        auto *before = beforeState.find(item->id.client);
        if (!(before && item->id.clock < *before && !item->deleted()))
            return;
    }
    changed[type].add(parentSub);
}

void Transaction::callAll(std::vector<std::function<void()>> &callbacks) {
    // Callbacks may append to this vector while it is walked. The size is therefore read again on
    // each round, and the callback is copied because a reallocation would destroy the function
    // that is running.
    for (std::size_t i = 0; i < callbacks.size(); ++i) {
        auto callback = callbacks[i];
        callback();
    }
}

static bool ownItemDeleted(const AbstractType *type) { return type->item && type->item->deleted(); }

// The length of an event's path (the number of steps from the observed type down to the
// target), without the indexes a path would count.
static std::size_t pathDepth(const YEvent &event) {
    std::size_t depth = 0;
    for (const AbstractType *child = event.target.get(); child->item && child != event.currentTarget.get();
         child = child->item->parent)
        ++depth;
    return depth;
}

void Transaction::cleanupTransactions(std::vector<std::shared_ptr<Transaction>> &transactionCleanups, std::size_t i) {
    if (i >= transactionCleanups.size())
        return;
    std::shared_ptr<Transaction> transaction = transactionCleanups[i];
    YDoc *doc = transaction->doc;
    StructStore &store = doc->store;
    std::vector<std::function<void()>> callbacks;
    callbacks.reserve(8);
    std::exception_ptr observerError;
    try {
        transaction->deleteSet.sortAndMergeDeleteSet();
        // Taken before the observers run, so that the range between beforeState and afterState
        // does not take in structs they add.
        transaction->afterState = store.getStateVector();
        // openTransaction refuses to start while this pointer is set. With it cleared, a change
        // made by an observer gets its own transaction, appended to the batch and reached by the
        // recursion below.
        doc->currentTransaction = nullptr;
        Transaction *t = transaction.get();
        callbacks.push_back([doc, t] { doc->invokeOnBeforeObserverCalls(*t); });
        callbacks.push_back([t] {
            // Observers may add entries while we walk, so iterate over a snapshot.
            auto changed = t->changed.entries();
            for (const auto &[type, keys] : changed)
                if (!ownItemDeleted(type))
                    type->callObserver(*t, keys);
        });
        // The deep callbacks are appended behind the after-transaction callback, which is already
        // queued when this one runs. Deep listeners therefore run after the after-transaction
        // hooks.
        callbacks.push_back([t, &callbacks] {
            auto parents = t->changedParentTypes.entries();
            for (const auto &[type, events] : parents) {
                if (ownItemDeleted(type))
                    continue;
                // The shared pointer keeps the type alive until the deferred callback has run.
                auto self = type->shared_from_this();
                for (const auto &event : events)
                    if (!ownItemDeleted(event->target.get()))
                        event->currentTarget = self;
                callbacks.push_back([self, events] {
                    if (!self->deepEventHandler)
                        return;
                    // Earlier deep observers moved currentTarget on; point it back at this type.
                    for (const auto &event : events)
                        if (!ownItemDeleted(event->target.get()))
                            event->currentTarget = self;
                    // Depth depends on currentTarget, so it can be measured only after the reset
                    // above. Events nearer to this type come first, and the stable sort keeps the
                    // recorded order among equal depths.
                    std::vector<std::pair<std::size_t, std::shared_ptr<YEvent>>> sorted;
                    sorted.reserve(events.size());
                    for (const auto &event : events)
                        sorted.emplace_back(pathDepth(*event), event);
                    std::stable_sort(sorted.begin(), sorted.end(),
                                     [](const auto &a, const auto &b) { return a.first < b.first; });
                    std::vector<std::shared_ptr<YEvent>> list;
                    list.reserve(sorted.size());
                    for (auto &entry : sorted)
                        list.push_back(std::move(entry.second));
                    self->callDeepEventHandlerListeners(list);
                });
            }
        });
        callbacks.push_back([doc, t] { doc->invokeOnAfterTransaction(*t); });
        callAll(callbacks);
    } catch (...) {
        observerError = std::current_exception();
    }

    // From here on every step runs whatever an earlier one threw, so that the document
    // never keeps a transaction that is not cleaned up; the first error is reported at the end.
    std::exception_ptr firstError = observerError;
    auto guarded = [&firstError](auto &&step) {
        try {
            step();
        } catch (...) {
            if (!firstError)
                firstError = std::current_exception();
        }
    };
    // Collection goes before the merge passes, so that these work on the structs in the form that
    // collection leaves behind.
    if (doc->docOptions.gc)
        guarded([&] { transaction->deleteSet.tryGcDeleteSet(store, [doc](Item *item) { return doc->gcFilter(item); }); });
    guarded([&] { transaction->deleteSet.tryMergeDeleteSet(store); });
    guarded([&] {
        for (const auto &[client, afterClock] : transaction->afterState) {
            std::int64_t beforeClock = transaction->beforeState.value(client, 0);
            if (beforeClock == afterClock)
                continue;
            auto *structs = store.structsOf(client);
            // Position 0 has no left neighbour, and the lower bound of 1 also stops the unsigned j
            // from wrapping. With structs at 0, 4 and 6 and a beforeClock of 4, the loop tries
            // position 2, then 1. Going from right to left keeps the positions still to be visited
            // valid when a merge shortens the list.
            std::size_t firstChangePos = std::max<std::size_t>(1, StructStore::findIndexSS(*structs, beforeClock));
            for (std::size_t j = structs->size() - 1; j >= firstChangePos; --j)
                DeleteSet::tryToMergeWithLeft(store, *structs, j);
        }
    });
    guarded([&] {
        for (auto *s : transaction->mergeStructs) {
            auto *structs = store.structsOf(s->id.client);
            // Earlier merges shift positions, so each struct is looked up again by clock. The
            // right neighbour is tried first, because merging the struct itself to the left would
            // move what stands at pos + 1.
            std::size_t pos = StructStore::findIndexSS(*structs, s->id.clock);
            if (pos + 1 < structs->size())
                DeleteSet::tryToMergeWithLeft(store, *structs, pos + 1);
            if (pos > 0)
                DeleteSet::tryToMergeWithLeft(store, *structs, pos);
        }
    });
    guarded([&] { doc->invokeAfterAllTransactions(transactionCleanups); });
    guarded([&] { doc->invokeUpdateV2(*transaction); });
    // The set is brought up to date before the subdocument handlers run, and removed documents are
    // destroyed only after those handlers have seen them.
    for (const auto &subdoc : transaction->subdocsAdded)
        doc->subdocs.insert(subdoc);
    for (const auto &subdoc : transaction->subdocsRemoved)
        doc->subdocs.erase(subdoc);
    guarded([&] {
        doc->invokeSubdocsChanged(transaction->subdocsLoaded, transaction->subdocsAdded, transaction->subdocsRemoved);
    });
    for (const auto &subdoc : transaction->subdocsRemoved)
        guarded([&] { subdoc->destroy(); });
    // The size is read this late because the steps above, destroy included, can append
    // transactions to the batch. Only the innermost call reaches the else branch and empties the
    // vector.
    if (i + 1 < transactionCleanups.size()) {
        guarded([&] { cleanupTransactions(transactionCleanups, i + 1); });
    } else {
        // The batch is done: events no longer need their transactions to hold them, and
        // structs that left the store can go.
        for (auto &t : transactionCleanups)
            t->changedParentTypes.clear();
        transactionCleanups.clear();
        store.releaseRemoved();
    }
    if (firstError)
        std::rethrow_exception(firstError);
}

// Relies on afterState, which cleanupTransactions fills in. Returns false and writes nothing if no
// client's clock moved and nothing was deleted; a transaction that only deletes still produces an
// update.
bool Transaction::writeUpdateMessageFromTransaction(UpdateEncoderV2 &encoder) {
    bool changedState = false;
    for (const auto &[client, clock] : afterState) {
        auto *before = beforeState.find(client);
        if (!before || *before != clock) {
            changedState = true;
            break;
        }
    }
    if (deleteSet.clients.empty() && !changedState)
        return false;
    deleteSet.sortAndMergeDeleteSet();
    EncodingUtils::writeClientsStructs(encoder, doc->store, beforeState);
    deleteSet.write(encoder);
    return true;
}

// Returns the replacement for a deleted item, or null if it cannot be placed. An item that was
// already redone gives its existing replacement, so calling this twice does not insert two copies.
Item *Transaction::redoItem(Transaction &transaction, Item *item, const std::unordered_set<Item *> &itemsToRedo,
                            const DeleteSet &insertions) {
    YDoc *doc = transaction.doc;
    StructStore &store = doc->store;
    std::int64_t ownClientID = doc->clientId;
    auto cleanStartItem = [&](const ID &id) -> Item * {
        return store.getItemCleanStart(transaction, id)->asItem();
    };
    if (item->redone)
        return cleanStartItem(*item->redone);
    Item *parentItem = item->parent->item;
    // A deleted parent has to come back first. That is allowed only if it was already redone or
    // belongs to the same set; the chain of replacements is then followed to the parent that is
    // current now.
    if (parentItem && parentItem->deleted()) {
        if (!parentItem->redone && !itemsToRedo.count(parentItem))
            return nullptr;
        if (!redoItem(transaction, parentItem, itemsToRedo, insertions))
            return nullptr;
        while (parentItem->redone) {
            parentItem = cleanStartItem(*parentItem->redone);
            if (!parentItem)
                return nullptr;
        }
    }
    AbstractType *parentType = item->parent;
    if (parentItem) {
        if (parentItem->content->kind != ContentKind::Type)
            return nullptr;
        parentType = static_cast<ContentType *>(parentItem->content.get())->type.get();
    }
    // Follows a redo chain until a struct inside the target parent; null when none.
    auto traceInto = [&](Item *start) -> Item * {
        Item *trace = start;
        while (trace && trace->parent->item != parentItem)
            trace = trace->redone ? cleanStartItem(*trace->redone) : nullptr;
        return trace;
    };
    Item *left = nullptr;
    Item *right = nullptr;
    if (!item->parentSub) {
        for (Item *l = item->left; l; l = l->left)
            if ((left = traceInto(l)))
                break;
        // The search starts at the item itself. If its parent is unchanged, the deleted item
        // becomes the right neighbour and the copy lands directly before it.
        for (Item *r = item; r; r = r->right)
            if ((right = traceInto(r)))
                break;
    } else {
        // With no right neighbour the item was the last value of its key, so the copy goes behind
        // the current entry of the target parent.
        if (!item->right) {
            auto *entry = parentType->map.find(*item->parentSub);
            left = entry ? *entry : nullptr;
        } else {
            // Steps over values inserted by the same stack item. If B overwrote A and B is among
            // the insertions, A can return behind B; if a value C from elsewhere follows B,
            // l->right is set and null is returned, so C is not overwritten.
            Item *l = item;
            while (l->right && insertions.isDeleted(l->right->id))
                l = l->right;
            while (l && l->redone)
                l = cleanStartItem(*l->redone);
            if (!l || l->parent->item != parentItem || l->right)
                return nullptr;
            left = l;
        }
    }
    // Must be read after the recursive call for the parent, which takes clocks of the same client.
    ID nextId{ownClientID, store.getState(ownClientID)};
    auto *redoneItem = Item::create(nextId, left, left ? OptionalID(left->lastId()) : std::nullopt, right,
                                    right ? OptionalID(right->id) : std::nullopt, parentType, item->parentSub,
                                    item->content->copy());
    item->redone = nextId;
    redoneItem->setKeep(true);
    redoneItem->integrate(transaction);
    return redoneItem;
}

} // namespace crdt
