#pragma once
#include "crdt/y_value.h"

#include <optional>

namespace crdt {

// One operation of a delta: exactly one of insert, deleteCount (the delete) and retain is set.
// In a change delta an insert is a list of values; in a text delta a string or one embed.
struct Delta {
    std::optional<YValue> insert;
    std::optional<std::int64_t> deleteCount;
    std::optional<std::int64_t> retain;
    std::optional<AttributeMap> attributes;

    static Delta makeInsert(YValue value, std::optional<AttributeMap> attributes = std::nullopt) {
        Delta d;
        d.insert = std::move(value);
        d.attributes = std::move(attributes);
        return d;
    }
    static Delta makeRetain(std::int64_t count, std::optional<AttributeMap> attributes = std::nullopt) {
        Delta d;
        d.retain = count;
        d.attributes = std::move(attributes);
        return d;
    }
    static Delta makeDelete(std::int64_t count) {
        Delta d;
        d.deleteCount = count;
        return d;
    }

    zorv::Json toJson() const;
};

zorv::Json deltaToJson(const std::vector<Delta> &delta);

} // namespace crdt
