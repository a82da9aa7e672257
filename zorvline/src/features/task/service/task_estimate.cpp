/*
 * Converts task estimates between minutes and milliseconds. Negative minutes, or ones whose
 * product would overflow, give nullopt, and a missing estimate gives an empty Json.
 */
#include "features/task/service/task_estimate.h"

#include "zorvline_shared/json.h"

#include <cmath>
#include <limits>

namespace zorv {

namespace {
constexpr qint64 kTaskEstimateMinute = 60 * 1000;
} // namespace

std::optional<qint64> taskEstimateMillisOfMinutes(qint64 minutes) {
    if (minutes < 0 || minutes > std::numeric_limits<qint64>::max() / kTaskEstimateMinute)
        return std::nullopt;
    return minutes * kTaskEstimateMinute;
}

Json taskEstimateMinutesOfMillis(const std::optional<qint64> &millis) {
    if (!millis)
        return Json();
    // Whole minutes stay integers, 120000 giving 2; others round to two decimals, 100000 giving
    // 1.67.
    if (*millis % kTaskEstimateMinute == 0)
        return Json(*millis / kTaskEstimateMinute);
    return Json(std::round(double(*millis) / double(kTaskEstimateMinute) * 100.0) / 100.0);
}

} // namespace zorv
