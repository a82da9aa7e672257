#pragma once
// The endpoint's task tools. Each call works on the task service of the space that is
// current when it runs and answers one compact JSON text: {"success": true, "data": ...}
// or {"success": false, "error": ...}.
#include "zorvline_shared/moment.h"

#include <QString>

#include <optional>

namespace zorv {

class McpServer;

void registerTaskTools(McpServer &server);

// An ISO 8601 due date: a date (a year of four to six digits with an optional sign; the
// hyphens optional), optionally "T" or a blank and a time (colons optional, a fraction
// after "." or ","), optionally "Z" or an offset. Without a zone the time is local; text
// that does not parse gives none.
std::optional<Moment> parseTaskDueDate(const QString &text);

} // namespace zorv
