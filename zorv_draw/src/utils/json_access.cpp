/*
 * Reads typed values from JSON objects and cuts JSON numbers to integers and colours. The keyed
 * readers first ask member, which turns every form of a missing value into nullptr, and then check
 * the type, leaving through typeError when it does not fit. Integers and colours both go through
 * integerOf, so they treat fractions and large values alike.
 */
#include "json_access.h"

#include <cmath>
#include <limits>

namespace zorv::draw::json {

// Readers rely on this never returning: they use the value right after the type check without a
// return of their own.
void typeError(const char *key, const char *expected) {
    throw JsonTypeError("'" + std::string(key) + "' must be " + expected);
}

const Json *member(const Json &obj, const char *key) {
    if (!obj.is_object())
        return nullptr;
    const auto it = obj.find(key);
    // The end test has to come first, as the iterator may only be followed when the key was found.
    if (it == obj.end() || it->is_null())
        return nullptr;
    return &*it;
}

std::optional<double> optNumber(const Json &obj, const char *key) {
    const Json *v = member(obj, key);
    if (!v)
        return std::nullopt;
    if (!v->is_number())
        typeError(key, "a number");
    return v->get<double>();
}

// The fallback stands in only for a missing value; a string under the key still throws.
double number(const Json &obj, const char *key, double fallback) { return optNumber(obj, key).value_or(fallback); }

std::optional<QString> optString(const Json &obj, const char *key) {
    const Json *v = member(obj, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        typeError(key, "a string");
    return qstring(*v);
}

QString string(const Json &obj, const char *key, const QString &fallback) { return optString(obj, key).value_or(fallback); }

bool boolean(const Json &obj, const char *key, bool fallback) {
    const Json *v = member(obj, key);
    if (!v)
        return fallback;
    if (!v->is_boolean())
        typeError(key, "a boolean");
    return v->get<bool>();
}

qint64 truncateToInt64(double value) {
    // Not-a-number fails both range tests below and would reach the cast, where converting it is
    // undefined.
    if (std::isnan(value))
        return 0;
    // 2^63 is exact as a double; anything at or beyond it does not fit.
    constexpr double limit = 9223372036854775808.0;
    if (value >= limit)
        return std::numeric_limits<qint64>::max();
    // The test is strict because -2^63 itself fits into the type and can go through the cast.
    if (value < -limit)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(value); // truncates towards zero
}

qint64 integerOf(const Json &v) {
    // Unsigned values are tested first because is_number_integer is true for them as well. Read as
    // signed, 2^63 would turn negative; here it becomes the largest qint64.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        return u > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                                  : static_cast<qint64>(u);
    }
    if (v.is_number_integer())
        return v.get<std::int64_t>();
    return truncateToInt64(v.get<double>());
}

std::optional<qint64> optInteger(const Json &obj, const char *key) {
    const Json *v = member(obj, key);
    if (!v)
        return std::nullopt;
    if (!v->is_number())
        typeError(key, "a number");
    return integerOf(*v);
}

// Going through an unsigned type keeps the bit pattern of negative numbers, so -1 and 4294967295
// both give 0xFFFFFFFF.
Argb colorOf(const Json &v) { return static_cast<Argb>(static_cast<std::uint64_t>(integerOf(v)) & 0xFFFFFFFFu); }

std::optional<Argb> optColor(const Json &obj, const char *key) {
    const Json *v = member(obj, key);
    if (!v)
        return std::nullopt;
    if (!v->is_number())
        typeError(key, "a number");
    return colorOf(*v);
}

} // namespace zorv::draw::json
