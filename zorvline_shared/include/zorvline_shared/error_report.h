#pragma once
// Process-wide routes for errors that nobody caught: work started without
// waiting (see fire_and_forget.h, timers, queued calls) and failures the UI
// toolkit meets while dispatching events (painting, layout, input).
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>
#include <typeinfo>
#include <vector>

namespace zorv {

// Run-time type name and text of an error.
struct ErrorDescription {
    QString typeName;
    QString text;
};
ErrorDescription describeException(std::exception_ptr error);
ErrorDescription describeException(const std::exception &error);
// The readable name of a run-time type.
QString typeName(const std::type_info &type);

// Handler of errors that escaped asynchronous work. Answering false means
// "not handled": the default reporting (a dump on stderr) still runs.
using UncaughtErrorHandler = std::function<bool(std::exception_ptr error, const QString &stackTrace)>;
// Installs a handler and returns the one that was installed before.
UncaughtErrorHandler setUncaughtErrorHandler(UncaughtErrorHandler handler);
void reportUncaughtError(std::exception_ptr error, const QString &stackTrace = {});

// One piece of further information attached to a toolkit error report.
struct DiagnosticNode {
    QString description; // multi-line form, may be empty
    QString text;        // one-line form
};

struct ToolkitErrorReport {
    std::exception_ptr exception;
    QString library;
    QString context;
    // Collects further information; may throw.
    std::function<std::vector<std::optional<DiagnosticNode>>()> informationCollector;
    std::optional<QString> stackTrace;
};

using ToolkitErrorHook = std::function<void(const ToolkitErrorReport &report)>;
ToolkitErrorHook setToolkitErrorHook(ToolkitErrorHook hook);
void reportToolkitError(const ToolkitErrorReport &report);
// The toolkit's own way of presenting a report: a dump on stderr.
void dumpToolkitErrorToConsole(const ToolkitErrorReport &report);

} // namespace zorv
