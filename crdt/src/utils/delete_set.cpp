/*
 * Keeps ranges of deleted clocks per client and applies them to the struct store. Ranges are
 * appended unordered, and sortAndMergeDeleteSet() puts them into the sorted, disjoint form that
 * the binary search in isDeleted() depends on. The set then drives collecting deleted items,
 * merging neighbouring structs and visiting what was deleted, and it can be combined with other
 * sets or written to an encoder.
 */
#include "crdt/utils/delete_set.h"

#include "crdt/errors.h"
#include "crdt/structs/item.h"
#include "crdt/types/abstract_type.h"
#include "crdt/utils/struct_store.h"
#include "crdt/utils/transaction.h"
#include "crdt/utils/update_encoder.h"
#include "crdt/utils/y_doc.h"

#include <algorithm>

namespace crdt {

// Breaks any earlier sorting, so sortAndMergeDeleteSet() has to run before lookups.
void DeleteSet::add(std::int64_t client, std::int64_t clock, std::int64_t length) {
    clients[client].push_back(DeleteItem{clock, length});
}

void DeleteSet::sortAndMergeDeleteSet() {
    for (auto &[client, dels] : clients) {
        std::sort(dels.begin(), dels.end(), [](const DeleteItem &a, const DeleteItem &b) { return a.clock < b.clock; });
        // w counts the ranges kept so far, compacting the vector in place. Ranges that touch or
        // overlap are joined: (0, 3), (3, 2), (10, 1) becomes (0, 5), (10, 1).
        std::size_t w = 1;
        for (std::size_t r = 1; r < dels.size(); ++r) {
            auto &left = dels[w - 1];
            const auto &right = dels[r];
            if (left.clock + left.length < right.clock) {
                if (w < r)
                    dels[w] = right;
                ++w;
            } else {
                // The maximum keeps the longer end when right lies entirely inside left.
                left.length = std::max(left.length, right.clock + right.length - left.clock);
            }
        }
        // An empty vector has w at 1, and the minimum stops it from growing.
        dels.resize(std::min(w, dels.size()));
    }
}

// Binary search over sorted, disjoint ranges whose end is exclusive: a range at clock 5 with
// length 3 covers 5 to 7, not 8. The signed bounds let an empty vector end the loop at once.
std::optional<std::size_t> DeleteSet::findIndexSS(const std::vector<DeleteItem> &items, std::int64_t clock) {
    long lo = 0, hi = long(items.size()) - 1;
    while (lo <= hi) {
        long mid = (lo + hi) / 2;
        const auto &d = items[std::size_t(mid)];
        if (clock < d.clock)
            hi = mid - 1;
        else if (clock < d.clock + d.length)
            return std::size_t(mid);
        else
            lo = mid + 1;
    }
    return std::nullopt;
}

bool DeleteSet::isDeleted(const ID &id) const {
    const auto *dels = clients.find(id.client);
    return dels && findIndexSS(*dels, id.clock).has_value();
}

// Requires pos to be at least 1. Only structs of the same kind and deletion state are candidates,
// and mergeWith() has the final say.
void DeleteSet::tryToMergeWithLeft(StructStore &store, std::vector<AbstractStruct *> &structs, std::size_t pos) {
    auto *left = structs[pos - 1];
    auto *right = structs[pos];
    if (left->deleted() != right->deleted() || left->isItem() != right->isItem())
        return;
    if (!left->mergeWith(right))
        return;
    structs.erase(structs.begin() + long(pos));
    if (right->isItem()) {
        auto *r = static_cast<Item *>(right);
        // The parent's map may still point at the absorbed item, so the entry is redirected to
        // left before right is retired.
        if (r->parentSub) {
            auto *entry = r->parent->map.find(*r->parentSub);
            if (entry && *entry == r)
                *entry = static_cast<Item *>(left);
        }
    }
    store.retire(right);
}

void DeleteSet::tryMergeDeleteSet(StructStore &store) const {
    for (const auto &[client, dels] : clients) {
        auto *structs = store.structsOf(client);
        if (!structs)
            continue;
        // Going from right to left keeps the remaining indexes valid, because each merge erases an
        // element and shifts only those after it.
        for (long di = long(dels.size()) - 1; di >= 0; --di) {
            const auto &del = dels[std::size_t(di)];
            // Starts one struct past the range, if there is one, so that the right neighbour can
            // merge into it too. A range at clock 10 with length 5 looks up clock 14 and adds one.
            // The struct at clock 10 is also tried against its left neighbour.
            std::size_t mostRight = std::min(structs->size() - 1,
                                             1 + StructStore::findIndexSS(*structs, del.clock + del.length - 1));
            for (std::size_t si = mostRight; si > 0 && (*structs)[si]->id.clock >= del.clock; --si)
                tryToMergeWithLeft(store, *structs, si);
        }
    }
}

void DeleteSet::tryGcDeleteSet(StructStore &store, const std::function<bool(Item *)> &gcFilter) const {
    for (const auto &[client, dels] : clients) {
        auto *structs = store.structsOf(client);
        if (!structs)
            continue;
        for (long di = long(dels.size()) - 1; di >= 0; --di) {
            const auto &del = dels[std::size_t(di)];
            std::int64_t end = del.clock + del.length;
            for (std::size_t si = StructStore::findIndexSS(*structs, del.clock);
                 si < structs->size() && (*structs)[si]->id.clock < end; ++si) {
                auto *s = (*structs)[si];
                if (!s->isItem())
                    continue;
                auto *item = static_cast<Item *>(s);
                // The filter is asked last, only about deleted items that are not marked to be
                // kept.
                if (item->deleted() && !item->keep() && gcFilter(item))
                    item->gc(store);
            }
        }
    }
}

void DeleteSet::mergeDeleteSets(const std::vector<const DeleteSet *> &sets) {
    for (std::size_t k = 0; k < sets.size(); ++k) {
        for (const auto &[client, dels] : sets[k]->clients) {
            // merge() starts with an empty set, so a client found here was already gathered in
            // full from an earlier set and the later ones.
            if (clients.contains(client))
                continue;
            std::vector<DeleteItem> list = dels;
            for (std::size_t j = k + 1; j < sets.size(); ++j)
                if (const auto *more = sets[j]->clients.find(client))
                    list.insert(list.end(), more->begin(), more->end());
            clients.set(client, std::move(list));
        }
    }
    // The gathered lists are merely concatenated and may overlap or be out of order.
    sortAndMergeDeleteSet();
}

DeleteSet DeleteSet::merge(const std::vector<const DeleteSet *> &sets) {
    DeleteSet ds;
    ds.mergeDeleteSets(sets);
    return ds;
}

void DeleteSet::iterateDeletedStructs(Transaction &transaction,
                                      const std::function<void(AbstractStruct *)> &callback) const {
    for (const auto &[client, dels] : clients) {
        auto *structs = transaction.doc->store.structsOf(client);
        if (!structs)
            continue;
        for (const auto &del : dels)
            StructStore::iterateStructs(transaction, *structs, del.clock, del.length, callback);
    }
}

void DeleteSet::write(UpdateEncoderV2 &encoder) const {
    encoder.restEncoder.writeVarUint(clients.size());
    for (const auto &[client, dels] : clients) {
        // Resets the encoder's running clock value so that one client's ranges do not affect the
        // next client's.
        encoder.resetDsCurVal();
        encoder.restEncoder.writeVarUint(std::uint64_t(client));
        encoder.restEncoder.writeVarUint(dels.size());
        for (const auto &del : dels) {
            encoder.writeDsClock(del.clock);
            encoder.writeDsLen(del.length);
        }
    }
}

} // namespace crdt
