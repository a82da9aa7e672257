#pragma once
#include "crdt/utils/delta.h"

#include "zorvline_shared/ordered_map.h"

#include <QString>

#include <memory>
#include <optional>
#include <unordered_set>
#include <variant>
#include <vector>

namespace crdt {

class AbstractType;
class Item;
class Transaction;

// One step of an event path: a map key or an index in a sequence.
using PathStep = std::variant<std::int64_t, QString>;

enum class ChangeType { insert, remove, retain };
enum class YTextChangeType { removed, added };
enum class OperationType { undo, redo };

struct YTextChangeAttributes {
    YTextChangeType type = YTextChangeType::removed;
    YValue user;
    zorv::Json toMap() const;
};

// What happened to one map key in a transaction.
struct ChangeKey {
    enum class Action { add, update, remove };
    Action action = Action::add;
    YValue oldValue;
};

// Item pointers in `added` and `deleted` are valid until the document's next transaction ends.
struct ChangesCollection {
    std::vector<Delta> delta;
    std::unordered_set<Item *> added;
    std::unordered_set<Item *> deleted;
    zorv::OrderedMap<QString, ChangeKey> keys;
};

class YEvent {
public:
    YEvent(std::shared_ptr<AbstractType> target, std::shared_ptr<Transaction> transaction);
    virtual ~YEvent() = default;

    std::shared_ptr<AbstractType> target;
    std::shared_ptr<AbstractType> currentTarget;
    std::shared_ptr<Transaction> transaction;

    std::vector<PathStep> path() const;
    const ChangesCollection &changes() { return collectChanges(); }
    const ChangesCollection &collectChanges();
    // Whether the transaction deleted the item / created the item.
    bool deletes(const Item *item) const;
    bool adds(const Item *item) const;

    static std::vector<PathStep> getPathTo(const AbstractType *parent, const AbstractType *child);

private:
    // The sequence part of an array's changes without a walk over the whole list; false
    // (and nothing written) when the walk is the better way.
    bool collectArrayChanges(ChangesCollection &result);
    std::unique_ptr<ChangesCollection> changes_;
};

class YArrayEvent : public YEvent {
public:
    using YEvent::YEvent;
};

class YMapEvent : public YEvent {
public:
    using YEvent::YEvent;
};

class YTextEvent : public YEvent {
public:
    using YEvent::YEvent;
    // The rich-text delta of the change; may delete redundant format markers when first computed.
    const std::vector<Delta> &delta();

private:
    std::optional<std::vector<Delta>> delta_;
};

class ContentFormat;
// Applies a format marker to an attribute map (null removes the key).
void updateCurrentAttributes(AttributeMap &attributes, const ContentFormat &format);

} // namespace crdt
