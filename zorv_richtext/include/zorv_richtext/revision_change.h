/*
 * Plain value types that record a tracked edit: the change carries its state, authorship and
 * formatting, and its nested range says which block, path and offsets it covers.
 */
#pragma once
#include "zorv_richtext/model_enums.h"
#include "zorv_richtext/position_path.h"
#include "zorv_richtext/text_attributes.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"

#include <optional>

namespace zorv::richtext {

struct RevisionRange {
    QString blockId;
    int blockIndex = 0;
    PositionPath path;
    int startOffset = 0;
    int endOffset = 0;

    RevisionRange copyWith(std::optional<int> newBlockIndex) const;
    // Compares blockIndex too, so ranges alike except for index 2 and index 3 are unequal even
    // with the same blockId.
    friend bool operator==(const RevisionRange &, const RevisionRange &) = default;
};

// A tracked change. metadata is a JSON object compared key by key, whatever the key order.
struct RevisionChange {
    QString id;
    RevisionChangeType type = RevisionChangeType::insert;
    RevisionChangeStatus status = RevisionChangeStatus::pending;
    RevisionRange range;
    Moment createdAt;
    std::optional<QString> authorId;
    std::optional<QString> authorName;
    std::optional<Moment> acceptedAt;
    std::optional<Moment> rejectedAt;
    std::optional<TextAttributes> beforeAttrs;
    std::optional<TextAttributes> afterAttrs;
    // Starts as an empty object, not a JSON null.
    Json metadata = Json::object();

    RevisionChange copyWith(std::optional<Json> newMetadata, std::optional<RevisionRange> newRange) const;
    RevisionChange copy() const { return *this; }
    friend bool operator==(const RevisionChange &a, const RevisionChange &b);
};

size_t qHash(const RevisionRange &value, size_t seed = 0);
// Equal changes must hash alike, so the order of metadata keys must not affect the result.
size_t qHash(const RevisionChange &value, size_t seed = 0);

} // namespace zorv::richtext
