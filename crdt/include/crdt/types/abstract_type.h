#pragma once
#include "crdt/y_value.h"

#include "zorvline_shared/json.h"
#include "zorvline_shared/ordered_map.h"

#include <QString>

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace crdt {

class Item;
class PositionCache;
class Transaction;
class YDoc;
class YEvent;
struct KeySet;

// What an observer of a type is told: the event of the transaction that changed it.
struct YEventArgs {
    std::shared_ptr<YEvent> event;
};
struct YDeepEventArgs {
    std::vector<std::shared_ptr<YEvent>> events;
};

// Base of the shared types: the item list (sequence), the map of keys, the owning item
// and document, the length and the two observer slots. A plain AbstractType stands for
// a root whose kind is not known yet.
class AbstractType : public std::enable_shared_from_this<AbstractType> {
public:
    AbstractType();
    AbstractType(const AbstractType &) = delete;
    AbstractType &operator=(const AbstractType &) = delete;
    virtual ~AbstractType();

    Item *item = nullptr;
    Item *start = nullptr;
    zorv::OrderedMap<QString, Item *> map;
    std::unordered_map<const void *, std::any> attachments;
    std::function<void(AbstractType &, const YEventArgs &)> eventHandler;
    std::function<void(AbstractType &, const YDeepEventArgs &)> deepEventHandler;
    YDoc *doc = nullptr;
    std::int64_t length = 0;

    virtual void integrate(YDoc *doc, Item *item);
    // A new empty type of the same kind (the copy of a type content).
    virtual std::shared_ptr<AbstractType> copyEmpty() const;
    // The length that relative positions resolve against.
    virtual std::int64_t positionLength() const { return length; }

    Item *first() const;
    void typeMapSet(Transaction &transaction, const QString &key, const YValue &value);
    YValue tryTypeMapGet(const QString &key) const;
    void typeMapDelete(Transaction &transaction, const QString &key);
    zorv::OrderedMap<QString, YValue> typeMapEnumerateValues() const;

    virtual zorv::Json toJson() const;
    static zorv::Json contentToJsonValue(const YValue &value);
    QString findRootTypeKey() const;

    virtual void callObserver(Transaction &transaction, const KeySet &changedKeys);
    static void callTypeObservers(AbstractType *type, Transaction &transaction, const std::shared_ptr<YEvent> &event);
    void invokeEventHandlers(const std::shared_ptr<YEvent> &event = nullptr);
    void callDeepEventHandlerListeners(const std::vector<std::shared_ptr<YEvent>> &events);

    // Called when the item holding this type is collected. The item leaves the store (or
    // may merge away), yet callers may still hold the type: it gets a deleted stand-in
    // with the same id, and keeps the type that held it, so that inserts into it become
    // deleted items and positions in it resolve to nothing.
    void keepCollectedItem();
    // Leaves the type empty and without a document (the document is going away).
    void detachFromDocument();

    // Remembered walk states of a text or an array (see PositionCache); null until a long
    // walk. Remembering is no change of the type, so it is allowed on a const one.
    PositionCache *positionCache() const { return positionCache_.get(); }
    PositionCache &ensurePositionCache() const;
    void clearPositionCache();

private:
    mutable std::unique_ptr<PositionCache> positionCache_;
    std::unique_ptr<Item> collectedItem_;
    std::shared_ptr<AbstractType> collectedParent_;
};

} // namespace crdt
