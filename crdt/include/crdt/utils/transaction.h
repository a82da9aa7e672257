/*
 * Accumulates what one transaction does to a YDoc: the state vectors around it, the deleted
 * ranges, the types and keys touched, and the events for them. YDoc::transact passes the open
 * transaction to the caller's function, and cleanupTransactions takes the same kind of list that
 * YDoc keeps in transactionCleanups. The struct and type pointers stored here are raw and own
 * nothing.
 */
#pragma once
#include "crdt/utils/delete_set.h"
#include "crdt/utils/origin.h"
#include "crdt/utils/struct_store.h"

#include "zorvline_shared/ordered_map.h"

#include <QString>

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <unordered_set>
#include <vector>

namespace crdt {

class AbstractType;
class Item;
class UpdateEncoderV2;
class YDoc;
class YEvent;

// The keys of a type changed in one transaction: map keys, and the sequence marker
// for a change of the type's sequence.
struct KeySet {
    bool sequence = false;
    std::vector<QString> keys;

    void add(const std::optional<QString> &key);
    bool empty() const { return !sequence && keys.empty(); }
};

// One run of YDoc::transact: what it changed, deleted and created.
class Transaction : public std::enable_shared_from_this<Transaction> {
public:
    // Hold an instance in a shared_ptr before using shared_from_this(), which throws
    // std::bad_weak_ptr when no shared_ptr owns the object.
    explicit Transaction(YDoc *doc, Origin origin);

    YDoc *doc;
    Origin origin;
    bool local = true;
    DeleteSet deleteSet;
    StateVector beforeState;
    StateVector afterState;
    zorv::OrderedMap<AbstractType *, KeySet> changed;
    // A YEvent holds a shared pointer to its transaction, so events stored here can keep that
    // transaction alive until they are removed.
    zorv::OrderedMap<AbstractType *, std::vector<std::shared_ptr<YEvent>>> changedParentTypes;
    std::vector<AbstractStruct *> mergeStructs;
    zorv::OrderedMap<QString, std::any> meta;
    std::vector<std::shared_ptr<YDoc>> subdocsAdded;
    std::vector<std::shared_ptr<YDoc>> subdocsRemoved;
    std::vector<std::shared_ptr<YDoc>> subdocsLoaded;

    void addChangedTypeToTransaction(AbstractType *type, const std::optional<QString> &parentSub);
    bool writeUpdateMessageFromTransaction(UpdateEncoderV2 &encoder);

    static void cleanupTransactions(std::vector<std::shared_ptr<Transaction>> &transactionCleanups, std::size_t i);
    static void callAll(std::vector<std::function<void()>> &callbacks);
    static Item *redoItem(Transaction &transaction, Item *item, const std::unordered_set<Item *> &itemsToRedo,
                          const DeleteSet &insertions);
};

} // namespace crdt
