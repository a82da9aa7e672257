/*
 * Records which clocks of each client are deleted, as ranges, and applies that record to a store.
 * The methods that walk or change a store through a set are const, so the set itself stays as it
 * was.
 */
#pragma once
#include "crdt/id.h"

#include "zorvline_shared/ordered_map.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace crdt {

class AbstractStruct;
class Item;
class StructStore;
class Transaction;
class UpdateEncoderV2;

// A half-open range: clock 5 with length 3 covers 5, 6 and 7, and 8 is outside.
struct DeleteItem {
    std::int64_t clock = 0;
    std::int64_t length = 0;
    bool operator==(const DeleteItem &) const = default;
    QString toString() const { return QStringLiteral("{\"clock\":%1,\"length\":%2}").arg(clock).arg(length); }
};

// Deleted id ranges per client. Ranges are values: merging copies them, so the sets
// given to a merge are never changed by it.
class DeleteSet {
public:
    zorv::OrderedMap<std::int64_t, std::vector<DeleteItem>> clients;

    void add(std::int64_t client, std::int64_t clock, std::int64_t length);
    void sortAndMergeDeleteSet();
    bool isDeleted(const ID &id) const;
    // Returns an optional because index 0 is a valid hit and cannot also stand for "not found".
    static std::optional<std::size_t> findIndexSS(const std::vector<DeleteItem> &items, std::int64_t clock);
    static void tryToMergeWithLeft(StructStore &store, std::vector<AbstractStruct *> &structs, std::size_t pos);
    void tryMergeDeleteSet(StructStore &store) const;
    void tryGcDeleteSet(StructStore &store, const std::function<bool(Item *)> &gcFilter) const;
    static DeleteSet merge(const std::vector<const DeleteSet *> &sets);
    void mergeDeleteSets(const std::vector<const DeleteSet *> &sets);
    void iterateDeletedStructs(Transaction &transaction, const std::function<void(AbstractStruct *)> &callback) const;
    void write(UpdateEncoderV2 &encoder) const;
    // Looks at client entries, not ranges, so a client with an empty list still makes the set
    // non-empty.
    bool empty() const { return clients.empty(); }
};

} // namespace crdt
