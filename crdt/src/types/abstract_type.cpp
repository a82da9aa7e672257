#include "crdt/types/abstract_type.h"

#include "crdt/errors.h"
#include "crdt/structs/item.h"
#include "crdt/types/y_array.h"
#include "crdt/types/y_map.h"
#include "crdt/types/y_text.h"
#include "crdt/utils/transaction.h"
#include "crdt/utils/y_doc.h"
#include "crdt/utils/y_event.h"
#include "types/position_cache.h"

namespace crdt {

AbstractType::AbstractType() = default;
AbstractType::~AbstractType() = default;

// A root type has no item; code elsewhere uses a null item to tell that the top of the tree is
// reached.
void AbstractType::integrate(YDoc *d, Item *i) {
    doc = d;
    item = i;
}

std::shared_ptr<AbstractType> AbstractType::copyEmpty() const { throw UnimplementedError(); }

// Deleted items stay linked, so the first live one may lie further right; null when none is live.
Item *AbstractType::first() const {
    Item *n = start;
    while (n && n->deleted())
        n = n->right;
    return n;
}

// Appends a new item after the key's current one, even if that one is deleted. The clock is the
// client's next free one, and as the current entry is the last of its chain, integrate links
// without a search, updates the map and deletes the old value.
void AbstractType::typeMapSet(Transaction &transaction, const QString &key, const YValue &value) {
    auto *entry = map.find(key);
    Item *left = entry ? *entry : nullptr;
    YDoc *d = transaction.doc;
    ID id{d->clientId, d->store.getState(d->clientId)};
    auto *item = Item::create(id, left, left ? OptionalID(left->lastId()) : std::nullopt, nullptr, std::nullopt, this,
                              key, contentForValue(value));
    item->integrate(transaction);
}

// A missing key, a deleted entry and empty content all give a default YValue. Otherwise the last
// value of the content counts.
YValue AbstractType::tryTypeMapGet(const QString &key) const {
    auto *entry = map.find(key);
    if (!entry || (*entry)->deleted())
        return YValue();
    auto content = (*entry)->content->getContent();
    return content.empty() ? YValue() : content.back();
}

// The entry stays in the map, marked deleted, so that a later typeMapSet can use it as left
// neighbour.
void AbstractType::typeMapDelete(Transaction &transaction, const QString &key) {
    if (auto *entry = map.find(key))
        (*entry)->deleteItem(transaction);
}

zorv::OrderedMap<QString, YValue> AbstractType::typeMapEnumerateValues() const {
    zorv::OrderedMap<QString, YValue> out;
    for (const auto &[key, item] : map) {
        if (item->deleted())
            continue;
        auto content = item->content->getContent();
        out.set(key, content.empty() ? YValue() : content.back());
    }
    return out;
}

zorv::Json AbstractType::toJson() const { return nullptr; }

zorv::Json AbstractType::contentToJsonValue(const YValue &value) { return value.toJson(); }

QString AbstractType::findRootTypeKey() const {
    if (!doc)
        throw CrdtError("");
    return doc->findRootTypeKey(this);
}

// Swaps item for a detached copy owned by this type, so that the original can be collected. A root
// type or a second call does nothing.
void AbstractType::keepCollectedItem() {
    if (!item || item == collectedItem_.get())
        return;
    auto standIn = std::make_unique<Item>(std::make_unique<ContentDeleted>(item->length), item->id, nullptr,
                                          item->origin, item->parent, item->parentSub, nullptr, item->rightOrigin);
    // Overwrites the flags the constructor set, so the original's remain and the copy counts as
    // deleted.
    standIn->info = item->info | Item::Deleted;
    // The parent may be collected in the same batch and freed with it; hold it so that
    // walks up from this type (event paths, the undo manager's scope test) stay valid.
    collectedParent_ = item->parent ? item->parent->weak_from_this().lock() : nullptr;
    // The pointer has to be taken before the move empties standIn.
    item = standIn.get();
    collectedItem_ = std::move(standIn);
    if (doc)
        doc->noteCollectedType(weak_from_this());
}

// Created on first use, even from const walks; types that are never walked far carry no cache.
PositionCache &AbstractType::ensurePositionCache() const {
    if (!positionCache_)
        positionCache_ = std::make_unique<PositionCache>();
    return *positionCache_;
}

void AbstractType::clearPositionCache() {
    if (positionCache_)
        positionCache_->clear();
}

void AbstractType::detachFromDocument() {
    clearPositionCache();
    doc = nullptr;
    item = nullptr;
    start = nullptr;
    map.clear();
    length = 0;
    collectedItem_.reset();
    collectedParent_.reset();
}

void AbstractType::callObserver(Transaction &, const KeySet &) {}

// Records the event for the type and each ancestor up to the root, but calls only the changed
// type's own handler.
void AbstractType::callTypeObservers(AbstractType *type, Transaction &transaction, const std::shared_ptr<YEvent> &event) {
    AbstractType *changedType = type;
    auto &changedParentTypes = transaction.changedParentTypes;
    while (true) {
        changedParentTypes[type].push_back(event);
        if (!type->item)
            break;
        type = type->item->parent;
    }
    changedType->invokeEventHandlers(event);
}

void AbstractType::invokeEventHandlers(const std::shared_ptr<YEvent> &event) {
    if (eventHandler) {
        // Calling a copy keeps the handler alive even if it replaces or removes eventHandler while
        // running.
        auto handler = eventHandler;
        handler(*this, YEventArgs{event});
    }
}

void AbstractType::callDeepEventHandlerListeners(const std::vector<std::shared_ptr<YEvent>> &events) {
    if (deepEventHandler) {
        // Copied for the same reason as in invokeEventHandlers.
        auto handler = deepEventHandler;
        handler(*this, YDeepEventArgs{events});
    }
}

} // namespace crdt
