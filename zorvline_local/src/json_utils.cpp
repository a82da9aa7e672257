/*
 * Reads booleans and integers leniently from JSON and SQL values that may hold them as another
 * type. Each public overload only tells the value's type apart and hands reals and text to the
 * shared helpers, so both sources follow the same rules for these. A type that has no reading,
 * such as null, gives nullopt rather than a default, which leaves the choice to the caller.
 */
#include "zorvline_local/json_utils.h"

#include <cmath>
#include <limits>

namespace zorv {
namespace {

// Only the exact text "true" is true; "TRUE", "1" and an empty text give false, not nullopt.
std::optional<bool> boolFromText(const QString &text) { return text == QStringLiteral("true"); }

std::optional<bool> boolFromReal(double v) { return !(v == 0.0); } // a NaN is not 0

std::optional<std::int64_t> intFromReal(double v) {
    // NaN and the infinities have no integer reading, and casting them would be undefined
    // behaviour.
    if (!std::isfinite(v))
        return std::nullopt;
    // Cuts towards zero: 2.7 gives 2 and -2.7 gives -2.
    const double cut = std::trunc(v);
    // Beyond the integer range the nearest end is the best reading.
    if (cut >= 9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::max();
    // The lower end itself is exactly representable as a double, so only values below it are
    // clamped; the upper bound above is one past the largest integer, hence its >=.
    if (cut < -9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(cut);
}

// Reads decimal or 0x-prefixed text with an optional sign and outer blanks: " -0x1F " loses its
// blanks, then the sign, then the prefix, and "1F" in base 16 gives -31. Unlike a real, a number
// out of range is refused, not clamped.
std::optional<std::int64_t> intFromText(const QString &text) {
    QStringView s = QStringView(text).trimmed();
    bool negative = false;
    if (!s.isEmpty() && (s.front() == u'+' || s.front() == u'-')) {
        negative = s.front() == u'-';
        s = s.mid(1);
    }
    int base = 10;
    // A bare "0x" is too short to count as a prefix, so it stays decimal and is refused at the x.
    if (s.size() > 2 && s.front() == u'0' && (s[1] == u'x' || s[1] == u'X')) {
        base = 16;
        s = s.mid(2);
    }
    if (s.isEmpty())
        return std::nullopt;
    // Digits only: toULongLong alone would also take blanks and a second sign.
    for (QChar c : s) {
        // QChar::isDigit also accepts the digits of other scripts, so decimal digits are limited
        // to ASCII.
        const bool digit = base == 10 ? c.isDigit() && c.unicode() < 128
                                      : (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') ||
                                            (c >= u'A' && c <= u'F');
        if (!digit)
            return std::nullopt;
    }
    bool ok = false;
    const qulonglong magnitude = s.toULongLong(&ok, base);
    if (!ok)
        return std::nullopt;
    constexpr qulonglong largest = qulonglong(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        if (magnitude > largest + 1)
            return std::nullopt;
        // The smallest integer has a magnitude one above the largest, so it is returned directly;
        // negating it after a cast would overflow.
        return magnitude == largest + 1 ? std::numeric_limits<std::int64_t>::min() : -std::int64_t(magnitude);
    }
    if (magnitude > largest)
        return std::nullopt;
    return std::int64_t(magnitude);
}

} // namespace

std::optional<bool> JsonUtils::readBool(const Json &value) {
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_string())
        return boolFromText(value.get<QString>());
    // Unsigned is asked first because is_number_integer is also true for unsigned numbers.
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() != 0;
    if (value.is_number_integer())
        return value.get<std::int64_t>() != 0;
    if (value.is_number_float())
        return boolFromReal(value.get<double>());
    return std::nullopt;
}

std::optional<bool> JsonUtils::readBool(const SqlValue &value) {
    if (value.isInt())
        return value.toInt() != 0;
    if (value.isReal())
        return boolFromReal(*value.toOptReal());
    if (value.isText())
        return boolFromText(value.toText());
    return std::nullopt;
}

std::optional<std::int64_t> JsonUtils::readInt(const Json &value) {
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (value.is_number_unsigned()) {
        const std::uint64_t v = value.get<std::uint64_t>();
        // An unsigned number above the signed range is refused, since a cast would turn it
        // negative.
        if (v > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return std::int64_t(v);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float())
        return intFromReal(value.get<double>());
    if (value.is_string())
        return intFromText(value.get<QString>());
    return std::nullopt;
}

std::optional<std::int64_t> JsonUtils::readInt(const SqlValue &value) {
    if (value.isInt())
        return value.toInt();
    if (value.isReal())
        return intFromReal(*value.toOptReal());
    if (value.isText())
        return intFromText(value.toText());
    return std::nullopt;
}

} // namespace zorv
