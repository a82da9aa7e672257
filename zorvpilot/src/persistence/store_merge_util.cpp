/*
 * Settles the delete state of a record from its local and remote copies: a newer live copy undoes
 * the other side's deletion, otherwise the side with a delete time wins, the later one if both
 * have it.
 */
#include "zorvpilot/persistence/store_merge_util.h"

namespace zorv::pilot {

MergeDeleteResult StoreMergeUtil::mergeDeleteState(const std::optional<Moment> &localDeleteTime,
                                                   std::int64_t localDeleted, const Moment &localUpdateTime,
                                                   const std::optional<Moment> &remoteDeleteTime,
                                                   std::int64_t remoteDeleted, const Moment &remoteUpdateTime) {
    if (!localDeleteTime && !remoteDeleteTime)
        return {std::nullopt, 0};
    // A local deletion updated at 100 against a live remote updated at 120 gives a live record; at
    // 100 each, the deletion stays.
    if (!remoteDeleteTime && remoteDeleted == 0 && localDeleteTime && localDeleted == 1 &&
        remoteUpdateTime > localUpdateTime)
        return {std::nullopt, 0};
    if (!localDeleteTime && localDeleted == 0 && remoteDeleteTime && remoteDeleted == 1 &&
        localUpdateTime > remoteUpdateTime)
        return {std::nullopt, 0};
    if (!localDeleteTime)
        return {remoteDeleteTime, remoteDeleted};
    if (!remoteDeleteTime)
        return {localDeleteTime, localDeleted};
    if (*localDeleteTime > *remoteDeleteTime)
        return {localDeleteTime, localDeleted};
    // Equal delete times end here too, so a tie takes the remote values.
    return {remoteDeleteTime, remoteDeleted};
}

} // namespace zorv::pilot
