#pragma once
#include "crdt/id.h"

#include <QString>

#include <memory>
#include <optional>

namespace crdt {

class AbstractType;
class YDoc;

// A place in a type named by the unit it sticks to, so that it follows edits.
struct RelativePosition {
    std::int64_t assoc = 0;
    OptionalID item;
    OptionalID typeId;
    std::optional<QString> rootKey;

    static RelativePosition fromTypeIndex(const AbstractType &type, std::int64_t index, std::int64_t assoc = 0);
    static RelativePosition fromTypeItem(const AbstractType &type, OptionalID item, std::int64_t assoc);
};

struct AbsolutePosition {
    std::shared_ptr<AbstractType> type;
    std::int64_t index = 0;
    std::int64_t assoc = 0;

    // Null when the document does not have the unit (or the unit's struct was collected).
    static std::optional<AbsolutePosition> tryCreateFromRelativePosition(const RelativePosition &position, YDoc &doc);
};

} // namespace crdt
