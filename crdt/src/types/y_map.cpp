/*
 * Implements a keyed type whose current entry for each key is an item in map. Without a document,
 * changes are kept in prelimContent; integration writes them as ordinary sets and then empties it.
 * With a document, each change runs in a transaction.
 */
#include "crdt/types/y_map.h"

#include "crdt/structs/item.h"
#include "crdt/utils/transaction.h"
#include "crdt/utils/y_doc.h"
#include "crdt/utils/y_event.h"

namespace crdt {

void YMap::integrate(YDoc *d, Item *i) {
    // The base call sets doc, which the loop below needs.
    AbstractType::integrate(d, i);
    for (const auto &[key, value] : prelimContent)
        doc->transact([&](Transaction &transaction) { typeMapSet(transaction, key, value); });
    prelimContent.clear();
}

std::shared_ptr<AbstractType> YMap::copyEmpty() const { return std::make_shared<YMap>(); }

void YMap::set(const QString &key, const YValue &value) {
    if (!doc) {
        prelimContent.set(key, value);
        return;
    }
    doc->transact([&](Transaction &transaction) { typeMapSet(transaction, key, value); });
}

void YMap::deleteKey(const QString &key) {
    if (!doc) {
        prelimContent.remove(key);
        return;
    }
    doc->transact([&](Transaction &transaction) { typeMapDelete(transaction, key); });
}

// A deleted entry can remain in map, so finding the key is not enough.
bool YMap::containsKey(const QString &key) const {
    auto *entry = map.find(key);
    return entry && !(*entry)->deleted();
}

zorv::Json YMap::toJsonMap() const {
    auto out = zorv::Json::object();
    for (const auto &[key, value] : typeMapEnumerateValues())
        out[key.toStdString()] = contentToJsonValue(value);
    return out;
}

// Needs a shared_ptr owner, since the event holds the type through shared_from_this().
void YMap::callObserver(Transaction &transaction, const KeySet &) {
    auto self = shared_from_this();
    callTypeObservers(this, transaction, std::make_shared<YMapEvent>(self, transaction.shared_from_this()));
}

} // namespace crdt
