/*
 * Stores values by key in two stages: prelimContent holds entries until the map is integrated, and
 * from then on they live as items in the inherited map.
 */
#pragma once
#include "crdt/types/abstract_type.h"

namespace crdt {

class YMap : public AbstractType {
public:
    YMap() = default;

    zorv::OrderedMap<QString, YValue> prelimContent;

    void integrate(YDoc *doc, Item *item) override;
    std::shared_ptr<AbstractType> copyEmpty() const override;
    // Replaces the base length, so positions in an integrated map resolve against 0.
    std::int64_t positionLength() const override { return prelimLength(); }

    void set(const QString &key, const YValue &value);
    // Reads integrated items only; use getPrelim for entries still waiting.
    YValue get(const QString &key) const { return tryTypeMapGet(key); }
    // Removes the key (the map's delete).
    void deleteKey(const QString &key);
    bool containsKey(const QString &key) const;
    YValue getPrelim(const QString &key) const { return prelimContent.value(key); }
    // The map's length: entries waiting for integration (0 once integrated).
    std::int64_t prelimLength() const { return std::int64_t(prelimContent.size()); }
    zorv::Json toJsonMap() const;
    zorv::Json toJson() const override { return toJsonMap(); }
    void callObserver(Transaction &transaction, const KeySet &changedKeys) override;
};

} // namespace crdt
