#pragma once
// The rule that decides whether a row merged from a peer is deleted.
#include "zorvline_shared/moment.h"

#include <cstdint>
#include <optional>

namespace zorv::pilot {

struct MergeDeleteResult {
    std::optional<Moment> deleteTime;
    std::int64_t deleted = 0;
    friend bool operator==(const MergeDeleteResult &, const MergeDeleteResult &) = default;
};

class StoreMergeUtil {
public:
    // L is the local row, R the peer's row. A later edit on one side undoes a delete on
    // the other; otherwise the side with the later delete time gives both the time and
    // the flag (the peer's on equal times). A flag without a delete time counts as not deleted.
    static MergeDeleteResult mergeDeleteState(const std::optional<Moment> &localDeleteTime, std::int64_t localDeleted,
                                              const Moment &localUpdateTime,
                                              const std::optional<Moment> &remoteDeleteTime,
                                              std::int64_t remoteDeleted, const Moment &remoteUpdateTime);
};

} // namespace zorv::pilot
