/*
 * Keeps the document's structs in one list per client, ordered by clock, and owns them. addStruct
 * appends only where the previous struct ends, and that order without gaps is what lets
 * findIndexSS find a clock by bisection; lookups, splits and range walks all build on that search.
 * A struct or content handed to retire leaves the lists but stays in memory until releaseRemoved,
 * so pointers to it can still be read up to then.
 */
#include "crdt/utils/struct_store.h"

#include "crdt/errors.h"
#include "crdt/structs/item.h"
#include "crdt/utils/transaction.h"

#include <cmath>

namespace crdt {

StructStore::~StructStore() {
    for (auto &[client, structs] : clients)
        for (auto *s : structs)
            delete s;
    releaseRemoved();
}

StateVector StructStore::getStateVector() const {
    StateVector sm;
    for (const auto &[client, structs] : clients) {
        const auto *last = structs.back();
        sm.set(client, last->id.clock + last->length);
    }
    return sm;
}

// Gives the next free clock, not the last used one: a last struct at clock 8 with length 3 yields
// 11. An unknown client yields 0.
std::int64_t StructStore::getState(std::int64_t client) const {
    const auto *structs = clients.find(client);
    if (!structs)
        return 0;
    const auto *last = structs->back();
    return last->id.clock + last->length;
}

// Finds the struct whose range contains the clock, not just one that starts there: with structs
// covering 0 to 2 and 3 to 7, clock 5 gives index 1. An empty list, a negative clock or a clock
// past the last unit throws, so callers get a valid index or an exception.
std::size_t StructStore::findIndexSS(const StructList &structs, std::int64_t clock) {
    if (structs.empty())
        throw CrdtError("Unexpected");
    long hi = long(structs.size()) - 1;
    const auto *last = structs[std::size_t(hi)];
    if (last->id.clock == clock)
        return std::size_t(hi);
    std::int64_t lastClock = last->id.clock + last->length - 1;
    if (clock > lastClock || clock < 0)
        throw CrdtError("Unexpected");
    long mid = lastClock == 0 ? 0 : long(std::floor(double(clock) / double(lastClock)) * double(hi));
    long lo = 0;
    while (lo <= hi) {
        const auto *s = structs[std::size_t(mid)];
        if (clock < s->id.clock)
            hi = mid - 1;
        else if (clock < s->id.clock + s->length)
            return std::size_t(mid);
        else
            lo = mid + 1;
        mid = (lo + hi) / 2;
    }
    throw CrdtError("Unexpected");
}

void StructStore::addStruct(AbstractStruct *item) {
    auto *structs = clients.find(item->id.client);
    if (structs) {
        const auto *last = structs->back();
        // A gap or overlap would break the bisection. The check comes before the append, so on a
        // throw the item is not yet owned by the store.
        if (last->id.clock + last->length != item->id.clock)
            throw CrdtError("Unexpected");
    } else {
        structs = &clients[item->id.client];
    }
    structs->push_back(item);
}

AbstractStruct *StructStore::getItem(const ID &id) const {
    const auto *structs = clients.find(id.client);
    if (!structs)
        throw CrdtError("No structs for client: " + std::to_string(id.client));
    auto index = findIndexSS(*structs, id.clock);
    if (index >= structs->size())
        throw CrdtError("Invalid struct index: " + std::to_string(index) + ", max: " + std::to_string(structs->size()));
    return (*structs)[index];
}

std::size_t StructStore::findIndexCleanStart(Transaction &transaction, StructList &structs, std::int64_t clock) {
    auto index = findIndexSS(structs, clock);
    auto *s = structs[index];
    // Only items can be split; another kind of struct is left whole, so the returned one may start
    // before the clock. For an item at 10 and clock 12, splitItem gets offset 2 and the right part
    // goes in at index + 1, shifting the positions behind it.
    if (s->id.clock < clock && s->isItem()) {
        auto *right = static_cast<Item *>(s)->splitItem(transaction, clock - s->id.clock);
        structs.insert(structs.begin() + long(index) + 1, right);
        return index + 1;
    }
    return index;
}

AbstractStruct *StructStore::getItemCleanStart(Transaction &transaction, const ID &id) {
    auto *structs = clients.find(id.client);
    if (!structs)
        throw CrdtError("");
    return (*structs)[findIndexCleanStart(transaction, *structs, id.clock)];
}

void StructStore::replaceStruct(AbstractStruct *item, AbstractStruct *placeholder) {
    auto *structs = clients.find(item->id.client);
    if (!structs)
        throw CrdtError("");
    // The placeholder takes over the slot as it is, so it must cover the same clocks as the struct
    // it replaces.
    auto index = findIndexSS(*structs, item->id.clock);
    retire((*structs)[index]);
    (*structs)[index] = placeholder;
}

// Splits at both ends so that the callback gets items lying inside the range. Start 5 and length 4
// over items 3 to 6 and 7 to 11 give splits at 5 and 9, and callbacks for 5 to 6 and 7 to 8.
void StructStore::iterateStructs(Transaction &transaction, StructList &structs, std::int64_t clockStart,
                                 std::int64_t length, const std::function<void(AbstractStruct *)> &callback) {
    if (length <= 0)
        return;
    std::int64_t clockEnd = clockStart + length;
    auto index = findIndexCleanStart(transaction, structs, clockStart);
    AbstractStruct *s;
    do {
        s = structs[index++];
        if (clockEnd < s->id.clock + s->length)
            findIndexCleanStart(transaction, structs, clockEnd);
        callback(s);
    } while (index < structs.size() && structs[index]->id.clock < clockEnd);
}

FollowRedoneResult StructStore::followRedone(const ID &id) const {
    OptionalID next = id;
    std::int64_t diff = 0;
    Item *item = nullptr;
    // The offset into one item carries over to its replacement: clock 12 in an item at 10 gives
    // diff 2, and if that item was redone at 40 the next lookup is for 42.
    do {
        if (diff > 0)
            next = ID{next->client, next->clock + diff};
        auto *s = getItem(*next);
        // A collected struct ends the chain: its units can no longer be followed.
        if (!s->isItem())
            return {};
        item = static_cast<Item *>(s);
        diff = next->clock - item->id.clock;
        next = item->redone;
    } while (next);
    return {item, diff};
}

std::size_t StructStore::structCount() const {
    std::size_t n = 0;
    for (const auto &[client, structs] : clients)
        n += structs.size();
    return n;
}

void StructStore::retire(std::unique_ptr<IContentEx> content) { removedContents_.push_back(std::move(content)); }

void StructStore::releaseRemoved() {
    // Freeing a content may free a nested type whose items were retired too; both lists
    // are plain memory by now.
    auto removed = std::move(removed_);
    auto contents = std::move(removedContents_);
    removed_.clear();
    removedContents_.clear();
    for (auto *s : removed)
        delete s;
    contents.clear();
}

} // namespace crdt
