#pragma once
#include "crdt/types/abstract_type.h"

#include <optional>

namespace crdt {

// Base of the two sequence types: index-based insert and delete.
class YArrayBase : public AbstractType {
public:
    void insertGenerics(Transaction &transaction, std::int64_t index, const YValueList &values);
    void insertGenericsAfter(Transaction &transaction, Item *referenceItem, const YValueList &values);
    void deleteImpl(Transaction &transaction, std::int64_t index, std::int64_t length);

private:
    // `index`, when known, is the number of positions before the first new item.
    void insertGenericsAt(Transaction &transaction, Item *referenceItem, const YValueList &values,
                          std::optional<std::int64_t> index);
};

class YArray : public YArrayBase {
public:
    YArray() = default;
    explicit YArray(YValueList values) : prelimContent(std::move(values)) {}

    YValueList prelimContent;

    void integrate(YDoc *doc, Item *item) override;
    std::shared_ptr<AbstractType> copyEmpty() const override;

    void insert(std::int64_t index, const YValueList &values);
    // Deletes `length` values from `index` (the array's delete).
    void deleteRange(std::int64_t index, std::int64_t length = 1);
    YValue get(std::int64_t index) const;
    YValueList enumerateList() const;
    zorv::Json toJsonList() const;
    zorv::Json toJson() const override { return toJsonList(); }
    void callObserver(Transaction &transaction, const KeySet &changedKeys) override;
};

} // namespace crdt
