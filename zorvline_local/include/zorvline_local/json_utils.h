#pragma once
// Lenient readers of flags and integers from values a row or a JSON text can
// hold; a value they cannot read gives nothing, never an error.
#include "zorvline_local/sql_value.h"
#include "zorvline_shared/json.h"

#include <cstdint>
#include <optional>

namespace zorv {

struct JsonUtils {
    // A flag as it is; the text "true" (exactly) is true, any other text false;
    // a number is true when it is not 0; anything else gives nothing.
    static std::optional<bool> readBool(const Json &value);
    static std::optional<bool> readBool(const SqlValue &value);
    // An integer as it is; a text that spells one (blanks around it, a sign, "0x"
    // for hexadecimal); a flag as 1 or 0; a finite real cut toward 0.
    static std::optional<std::int64_t> readInt(const Json &value);
    static std::optional<std::int64_t> readInt(const SqlValue &value);
};

} // namespace zorv
