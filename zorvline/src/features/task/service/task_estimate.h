#pragma once
// A task item's estimated time: minutes where people and models give and read it (the tools'
// arguments and answers), milliseconds in the rows and everywhere in the program.
#include "zorvline_shared/json_fwd.h"

#include <QtGlobal>

#include <optional>

namespace zorv {

// The milliseconds of the minutes; none when they are below zero or too many to be held.
std::optional<qint64> taskEstimateMillisOfMinutes(qint64 minutes);
// The minutes of the stored milliseconds: a whole number when they are whole minutes, else the
// minutes to two places; null for none.
Json taskEstimateMinutesOfMillis(const std::optional<qint64> &millis);

} // namespace zorv
