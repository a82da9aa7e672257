#pragma once
// The endpoint's task tools. Each call works on the task service of the space that is
// current when it runs and answers one compact JSON text: {"success": true, "data": ...}
// or {"success": false, "error": ...}.
#include "features/ai/service/entity/chat_context.h"
#include "zorvline_shared/moment.h"

#include <QString>

#include <functional>
#include <optional>

namespace zorv {

class McpServer;

// All 35, in order: tasks and items, then what hangs under items and tasks, then figures
// and the open task.
void registerTaskTools(McpServer &server);
void registerTaskItemRecordTools(McpServer &server);
void registerTaskFigureTools(McpServer &server);

// The assistant's open chat context, which current_task falls back on; none: no context.
inline std::function<std::optional<ChatContext>()> taskToolChatContext;

// An ISO 8601 due date: a date (a year of four to six digits with an optional sign; the
// hyphens optional), optionally "T" or a blank and a time (colons optional, a fraction
// after "." or ","), optionally "Z" or an offset. Without a zone the time is local; text
// that does not parse gives none.
std::optional<Moment> parseTaskDueDate(const QString &text);

} // namespace zorv
