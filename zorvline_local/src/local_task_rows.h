#pragma once
// Day helpers shared by the task store's source files.
#include "zorvline_local/local_task_service.h"
#include "zorvline_local/row_values.h"
#include "zorvline_local/sql_value.h"

#include <QDate>
#include <optional>
#include <utility>

namespace zorv::task_rows {

// From local midnight of the day to local midnight of the next, in milliseconds.
std::pair<std::int64_t, std::int64_t> localDayRange(const QDate &date);
// "yyyy-MM-dd", or the local date of a date-time text; nothing when it is neither.
std::optional<QDate> dayFromText(const QString &day);

} // namespace zorv::task_rows
