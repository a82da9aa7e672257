#pragma once
#include "zorvline_shared/json.h"

#include <QString>

namespace zorv::draw {

// Upgrades documents of schema 1.0 and 1.1 to 2.0, in place. Elements are not touched:
// the element reader understands their older forms.
namespace DocumentMigrator {
// "schemaVersion" when a non-empty string, else "version" likewise, else "2.0".
QString readVersion(const Json &document);
Json &migrate(Json &document);
// Drops "version", sets "schemaVersion" to "2.0", appends "metadata", "viewport" and
// "assets" where absent (a present key keeps its value, null included).
void migrate1xTo2(Json &document);
} // namespace DocumentMigrator

} // namespace zorv::draw
