#pragma once
// The JSON type by name only, for headers that pass or hold it by reference or pointer:
// much lighter than json.h. Sources that build, read or convert values include json.h.
#include <nlohmann/json_fwd.hpp>

namespace zorv {
using Json = nlohmann::ordered_json;
} // namespace zorv
