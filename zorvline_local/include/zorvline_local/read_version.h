#pragma once
// The version of a stored row as a writer read it, for a write made only over that row.
#include "zorvline_local/sql_value.h"
#include "zorvline_shared/moment.h"

#include <cstdint>
#include <optional>

namespace zorv {

// The update time of the stored row a write is made over (none: there was no row, or it had none).
struct ReadVersion {
    std::optional<Moment> updateTime;
};

// Whether the stored update time (NULL: no row, or none) is another than the one read: another
// writer committed since, and nothing is written over it.
inline bool changedSinceRead(const ReadVersion &read, const SqlValue &stored) {
    const std::optional<std::int64_t> was =
        read.updateTime ? std::optional<std::int64_t>(read.updateTime->millisecondsSinceEpoch()) : std::nullopt;
    const std::optional<std::int64_t> now = stored.isNull() ? std::nullopt : std::optional<std::int64_t>(stored.toInt());
    return was != now;
}

} // namespace zorv
