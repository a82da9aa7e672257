#pragma once
#include "crdt/id.h"

#include "zorvline_shared/ordered_map.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace crdt {

class AbstractStruct;
class IContentEx;
class Item;
class Transaction;

using StructList = std::vector<AbstractStruct *>;
using StateVector = zorv::OrderedMap<std::int64_t, std::int64_t>;

struct FollowRedoneResult {
    Item *item = nullptr; // null when the chain ends in a collected struct
    std::int64_t diff = 0;
};

// Every struct of a document, one clock-ordered list per client. Owns its structs;
// structs taken out of the lists (merged or replaced) stay allocated until the
// document's current batch of transactions has been cleaned up.
class StructStore {
public:
    StructStore() = default;
    StructStore(const StructStore &) = delete;
    StructStore &operator=(const StructStore &) = delete;
    ~StructStore();

    zorv::OrderedMap<std::int64_t, StructList> clients;

    StateVector getStateVector() const;
    std::int64_t getState(std::int64_t client) const;
    static std::size_t findIndexSS(const StructList &structs, std::int64_t clock);
    void addStruct(AbstractStruct *item);
    AbstractStruct *getItem(const ID &id) const;
    AbstractStruct *getItemCleanStart(Transaction &transaction, const ID &id);
    static std::size_t findIndexCleanStart(Transaction &transaction, StructList &structs, std::int64_t clock);
    void replaceStruct(AbstractStruct *item, AbstractStruct *placeholder);
    static void iterateStructs(Transaction &transaction, StructList &structs, std::int64_t clockStart,
                               std::int64_t length, const std::function<void(AbstractStruct *)> &callback);
    FollowRedoneResult followRedone(const ID &id) const;

    StructList *structsOf(std::int64_t client) { return clients.find(client); }
    // Number of structs in all lists.
    std::size_t structCount() const;

    // Keeps a struct or content that left the lists alive until releaseRemoved().
    void retire(AbstractStruct *s) { removed_.emplace_back(s); }
    void retire(std::unique_ptr<IContentEx> content);
    void releaseRemoved();

private:
    std::vector<AbstractStruct *> removed_;
    std::vector<std::unique_ptr<IContentEx>> removedContents_;
};

} // namespace crdt
