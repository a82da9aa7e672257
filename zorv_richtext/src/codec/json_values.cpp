/*
 * Reads single values out of parsed JSON under two policies. The number readers are lenient and
 * return nothing for a value they can't use, while the strict readers throw when a field has the
 * wrong type. The strict readers fetch their field through at, which turns a missing key into
 * null, so absent and null fields are handled alike.
 */
#include "codec/json_values.h"

#include "core/model/json_text.h"

#include <cmath>
#include <limits>

namespace zorv::richtext::codec {

Json parseSource(std::string_view source) {
    try {
        return detail::parseJsonText(source);
    } catch (const detail::JsonTextError &error) {
        if (error.kind() == detail::JsonTextError::Kind::tooDeep)
            throw DocumentDecodeException(QStringLiteral("Source is nested too deeply."), std::current_exception());
        throw DocumentDecodeException(QStringLiteral("Source is not valid JSON."), std::current_exception());
    }
}

const Json &at(const Json &json, const char *key) {
    // One shared null lets the function return a reference even when there is no value. Otherwise
    // the reference points into json, which must outlive it.
    static const Json null;
    if (!json.is_object())
        return null;
    auto it = json.find(key);
    return it == json.end() ? null : *it;
}

QString text(const Json &string) { return detail::fromJsonString(string.get_ref<const std::string &>()); }

std::optional<qint64> truncated(const Json &v) {
    // Tested first because is_number_integer is also true for unsigned values, and those above the
    // signed maximum need clamping.
    if (v.is_number_unsigned()) {
        const auto u = v.get<quint64>();
        return u > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(u);
    }
    if (v.is_number_integer())
        return v.get<qint64>();
    if (v.is_number_float()) {
        const double d = std::trunc(v.get<double>());
        if (std::isnan(d))
            return std::nullopt;
        // The bounds lie just inside the 64-bit limit of about 9.223e18, so the cast below stays
        // defined. -2.7 has already become -2 here.
        if (d >= 9.2e18)
            return std::numeric_limits<qint64>::max();
        if (d <= -9.2e18)
            return std::numeric_limits<qint64>::min();
        return qint64(d);
    }
    return std::nullopt;
}

int toInt(qint64 v) {
    return int(qBound(qint64(std::numeric_limits<int>::min()), v, qint64(std::numeric_limits<int>::max())));
}

std::optional<double> numberOrNumericString(const Json &v) {
    std::optional<double> d;
    if (v.is_number()) {
        d = v.get<double>();
    } else if (v.is_string()) {
        bool ok = false;
        const double parsed = text(v).toDouble(&ok);
        if (ok)
            d = parsed;
    }
    // "inf" and "nan" read as text are no more a size than an unwritable number is.
    if (d && !std::isfinite(*d))
        return std::nullopt;
    return d;
}

std::optional<double> positiveNumber(const Json &v) {
    auto d = numberOrNumericString(v);
    if (d && *d > 0 && std::isfinite(*d))
        return d;
    return std::nullopt;
}

namespace {
[[noreturn]] void fieldError(const char *key, const char *expected) {
    throw JsonFieldError(std::string("\"") + key + "\" must be " + expected);
}
} // namespace

std::optional<QString> strictString(const Json &json, const char *key) {
    const Json &v = at(json, key);
    if (v.is_null())
        return std::nullopt;
    if (!v.is_string())
        fieldError(key, "a string");
    return text(v);
}

// The fallback replaces only a missing or null field; an empty string is kept.
QString strictString(const Json &json, const char *key, const QString &fallback) {
    return strictString(json, key).value_or(fallback);
}

std::optional<bool> strictBool(const Json &json, const char *key) {
    const Json &v = at(json, key);
    if (v.is_null())
        return std::nullopt;
    if (!v.is_boolean())
        fieldError(key, "a boolean");
    return v.get<bool>();
}

} // namespace zorv::richtext::codec
