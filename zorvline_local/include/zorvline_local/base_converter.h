#pragma once
// Conversions of the project records, where a time of 0 reads as none (the other
// kinds read 0 as the epoch itself, see row_values.h).
#include "zorvline_shared/moment.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace zorv {

struct BaseConverter {
    // Milliseconds since the epoch, rounded down.
    static std::optional<std::int64_t> dateTimeToInt(const std::optional<Moment> &time);
    // None for none and for 0; else the local time of that many milliseconds.
    static std::optional<Moment> intToDateTime(const std::optional<std::int64_t> &milliseconds);
    // None for none and for the empty text; else the text in lower case, unchecked.
    static std::optional<QString> stringToUuid(const std::optional<QString> &text);
};

} // namespace zorv
