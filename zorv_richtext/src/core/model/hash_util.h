/*
 * Turns model values into hashes and compares times in a matching way. hashAll folds its arguments
 * into a seed one by one, picking a hashValue overload for each and mixing with combine.
 */
#pragma once
// Hash combination for the model's value types.
#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"

#include <QHashFunctions>
#include <QString>
#include <optional>

namespace zorv::richtext::detail {

using ::qHash;

// Not symmetric: swapping seed and value generally changes the result, so fields must be fed in a
// fixed order.
inline size_t combine(size_t seed, size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// General case for types with a qHash overload, whether from Qt or found in the model type's own
// namespace.
template <typename T>
size_t hashValue(const T &value) {
    return qHash(value);
}
inline size_t hashValue(double value) { return qHash(value); }
// Mixes in the zone kind because sameTime tells UTC and local apart even at the same instant.
inline size_t hashValue(const Moment &value) {
    return combine(qHash(qint64(value.microsecondsSinceEpoch())), value.isUtc() ? 1 : 2);
}
inline size_t hashValue(const Json &value) { return std::hash<Json>{}(value); }

// The present value is combined with 1, which sets an optional holding something that hashes to 0
// apart from an empty one.
template <typename T>
size_t hashValue(const std::optional<T> &value) {
    return value ? combine(1, hashValue(*value)) : 0;
}

// The comma fold runs left to right, each step using the seed of the one before.
template <typename... Ts>
size_t hashAll(size_t seed, const Ts &...values) {
    ((seed = combine(seed, hashValue(values))), ...);
    return seed;
}

// Equal instants seen in the same zone kind.
inline bool sameTime(const Moment &a, const Moment &b) { return a == b && a.isUtc() == b.isUtc(); }
inline bool sameTime(const std::optional<Moment> &a, const std::optional<Moment> &b) {
    if (a.has_value() != b.has_value())
        return false;
    return !a || sameTime(*a, *b);
}

} // namespace zorv::richtext::detail
