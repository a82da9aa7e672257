#pragma once
#include "zorvline_shared/error_report.h"

namespace zorv {

// Routes errors nobody caught into LogUtil at level ERROR, then lets the
// handling that was installed before go on. Called once at start-up.
void installGlobalErrorHandlers();

// The text logged for a toolkit error report.
QString formatToolkitErrorReport(const ToolkitErrorReport &report);

} // namespace zorv
