#pragma once
// Compact JSON text appended directly: the bytes Json::dump gives for the same values,
// without building the JSON value first.
#include "zorvline_shared/json.h"

#include <QString>

#include <string>
#include <string_view>

namespace zorv::editor::detail {

// A string literal: quotation mark, backslash and control characters escaped as the JSON
// library writes them; everything else as UTF-8.
void appendJsonString(std::string &out, const QString &text);
void appendJsonInt(std::string &out, qint64 value);
void appendJsonReal(std::string &out, double value);
inline void appendJsonBool(std::string &out, bool value) { out += value ? "true" : "false"; }
// `,"key":`
inline void appendJsonKey(std::string &out, std::string_view key) {
    out += ",\"";
    out += key;
    out += "\":";
}

} // namespace zorv::editor::detail
