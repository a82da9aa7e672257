#pragma once
#include "zorvline_shared/moment.h"

namespace zorv {

// The time of a change to a record whose last time is `last`: now (or the given time of the
// change), or a millisecond after `last` when that is not later (two changes within a millisecond, a time another device's clock
// set ahead), as the devices keep the copy with the newer time.
inline Moment changeTimeAfter(const Moment &last, const Moment &now) {
    if (now.millisecondsSinceEpoch() > last.millisecondsSinceEpoch())
        return now;
    return Moment::fromMillisecondsSinceEpoch(last.millisecondsSinceEpoch() + 1);
}
inline Moment changeTimeAfter(const Moment &last) { return changeTimeAfter(last, Moment::now()); }

} // namespace zorv
