#pragma once
// Lenient reading of JSON values, shared by the document JSON reader and the older
// block editor's reader. Each reader adds its own rules on top of these.
#include "zorv_richtext/codec/rich_text_json_codec.h"

#include <QString>
#include <optional>
#include <string_view>

namespace zorv::richtext::codec {

// The source text parsed without recursion. Throws DocumentDecodeException: "Source is
// not valid JSON." (also for a number beyond the double range) or "Source is nested too
// deeply." past the nesting bound.
Json parseSource(std::string_view source);

// The value under key; null when it is missing or json is not an object.
const Json &at(const Json &json, const char *key);
// The text of a JSON string (the value must be a string); lone surrogates come back.
QString text(const Json &string);

// A JSON number truncated toward zero and clamped to the 64-bit range; nothing for
// anything else.
std::optional<qint64> truncated(const Json &value);
// Clamped to the int range.
int toInt(qint64 value);

// A finite number, or a string that reads as one.
std::optional<double> numberOrNumericString(const Json &value);
// As numberOrNumericString, kept only when above zero and finite.
std::optional<double> positiveNumber(const Json &value);

// Strict fields: null or missing gives nothing, a value of another type throws
// JsonFieldError.
std::optional<QString> strictString(const Json &json, const char *key);
QString strictString(const Json &json, const char *key, const QString &fallback);
std::optional<bool> strictBool(const Json &json, const char *key);

} // namespace zorv::richtext::codec
