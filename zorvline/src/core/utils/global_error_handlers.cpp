#include "core/utils/global_error_handlers.h"

#include "zorvline_shared/log_util.h"

namespace zorv {
namespace {

QString nodeText(const std::optional<DiagnosticNode> &node) {
    if (!node)
        return {};
    const QString multi = node->description.trimmed();
    return multi.isEmpty() ? node->text : multi;
}

QString diagnostics(const ToolkitErrorReport &report) {
    if (!report.informationCollector)
        return {};
    try {
        QStringList texts;
        for (const auto &node : report.informationCollector()) {
            const QString t = nodeText(node);
            if (!t.isEmpty())
                texts.append(t);
        }
        return texts.join(u'\n');
    } catch (...) {
        const ErrorDescription d = describeException(std::current_exception());
        return QStringLiteral("Failed to collect diagnostics: ") + d.typeName + QStringLiteral(": ") + d.text +
               QStringLiteral("\n");
    }
}

} // namespace

QString formatToolkitErrorReport(const ToolkitErrorReport &report) {
    const ErrorDescription d = describeException(report.exception);
    QString text = QStringLiteral("Qt framework error\nExceptionType: ") + d.typeName + QStringLiteral("\nException: ") +
                   d.text;
    if (!report.library.isEmpty())
        text += QStringLiteral("\nLibrary: ") + report.library;
    if (!report.context.isEmpty())
        text += QStringLiteral("\nContext: ") + report.context;
    const QString diag = diagnostics(report);
    if (!diag.isEmpty())
        text += QStringLiteral("\nDiagnostics:\n") + diag;
    if (!report.stackTrace)
        text += QStringLiteral("\nStackTrace: <no stack trace provided by the report>");
    return text;
}

void installGlobalErrorHandlers() {
    auto previousHook = std::make_shared<ToolkitErrorHook>();
    *previousHook = setToolkitErrorHook([previousHook](const ToolkitErrorReport &report) {
        try {
            LogUtil::error(formatToolkitErrorReport(report), describeException(report.exception), report.stackTrace);
        } catch (...) {
            const ErrorDescription d = describeException(std::current_exception());
            LogUtil::print(QStringLiteral("Logging the toolkit error failed: ") + d.typeName + QStringLiteral(": ") +
                           d.text + QStringLiteral("\n"));
        }
        if (*previousHook)
            (*previousHook)(report);
        else
            dumpToolkitErrorToConsole(report);
    });

    auto previousHandler = std::make_shared<UncaughtErrorHandler>();
    *previousHandler = setUncaughtErrorHandler([previousHandler](std::exception_ptr error, const QString &stack) {
        LogUtil::error(QStringLiteral("Uncaught platform error"), describeException(error),
                       stack.isEmpty() ? std::nullopt : std::optional<QString>(stack));
        if (*previousHandler)
            (*previousHandler)(error, stack);
        return false; // not handled: the default reporting runs as well
    });
}

} // namespace zorv
