#pragma once
#include <QString>
#include <optional>

namespace zorv::richtext {

// Block-level attributes; every field is optional.
struct BlockAttributes {
    std::optional<int> level;
    std::optional<int> indent;
    std::optional<QString> alignment;
    std::optional<QString> listType;
    std::optional<bool> checked;
    std::optional<bool> quoted;
    std::optional<QString> childNote;
    std::optional<QString> anchor;

    bool isEmpty() const;
    // Every field set in other replaces the same field here.
    BlockAttributes mergeWith(const BlockAttributes &other) const;
    friend bool operator==(const BlockAttributes &, const BlockAttributes &) = default;
};

size_t qHash(const BlockAttributes &value, size_t seed = 0);

} // namespace zorv::richtext
