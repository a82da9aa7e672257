#pragma once
// The data kinds rows travel under are the sync engine's list; the App names
// them in its own namespace and passes them by their wire names (wireName).
#include "zorvkeep/zorvkeep_sync_message.h"

namespace zorv {

using zorvkeep::ZorvkeepDataType;
using zorvkeep::wireName;

} // namespace zorv
