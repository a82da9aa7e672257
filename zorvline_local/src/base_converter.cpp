/*
 * Converts optional times and uuids between the program's form and the stored one, passing an
 * absent value on as absent.
 */
#include "zorvline_local/base_converter.h"

namespace zorv {

std::optional<std::int64_t> BaseConverter::dateTimeToInt(const std::optional<Moment> &time) {
    if (!time)
        return std::nullopt;
    // Rounds down before the epoch too: -1 microsecond gives -1, not 0.
    return Moment::floorDiv(time->microsecondsSinceEpoch(), 1000);
}

std::optional<Moment> BaseConverter::intToDateTime(const std::optional<std::int64_t> &milliseconds) {
    // A stored 0 is read as no time.
    if (!milliseconds || *milliseconds == 0)
        return std::nullopt;
    return Moment::fromMillisecondsSinceEpoch(*milliseconds);
}

std::optional<QString> BaseConverter::stringToUuid(const std::optional<QString> &text) {
    if (!text || text->isEmpty())
        return std::nullopt;
    return text->toLower();
}

} // namespace zorv
