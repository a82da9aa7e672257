#pragma once
// Row encodings shared by the table services: times as milliseconds since the
// epoch, flags as 1 and 0, uuids as lower-case text.
#include "zorvline_local/sql_value.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"

#include <optional>

namespace zorv {

inline SqlValue timeValue(const std::optional<Moment> &t) {
    if (!t)
        return {};
    return SqlValue(static_cast<long long>(Moment::floorDiv(t->microsecondsSinceEpoch(), 1000)));
}
inline std::optional<Moment> timeFrom(const SqlValue &v) {
    const auto ms = v.toOptInt();
    if (!ms)
        return std::nullopt;
    return Moment::fromMillisecondsSinceEpoch(*ms);
}
inline bool flagFrom(const SqlValue &v) { return v.isInt() && v.toInt() == 1; }
inline SqlValue optInt(const std::optional<std::int64_t> &v) {
    return v ? SqlValue(static_cast<long long>(*v)) : SqlValue();
}
inline std::int64_t nowMs() { return Moment::now().millisecondsSinceEpoch(); }

// A result row as a JSON map (the form rows are handed on in).
Json rowToJson(const SqlRow &row);
SqlValue jsonToSqlValue(const Json &value);

} // namespace zorv
