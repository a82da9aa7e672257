#pragma once
// The compact text of a JSON value, exactly as Json::dump() writes it (no indentation, UTF-8
// kept, invalid UTF-8 refused with the library's error), with long strings copied in runs
// rather than byte by byte: for messages that carry large texts (file ranges in Base64).
#include "zorvline_shared/json_fwd.h"

#include <string>

namespace zorv {

std::string dumpJson(const Json &value);
void appendJson(std::string &out, const Json &value);

} // namespace zorv
