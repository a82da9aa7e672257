/*
 * Formats a service's error for the log and guards the call of a replaceable reporter, so that
 * reporting an error doesn't raise the reporter's own.
 */
#include "core/lifecycle/completion.h"
#include "moc_completion.cpp"

#include "zorvline_shared/log_util.h"

namespace zorv {

void printServiceError(const QString &serviceName, std::exception_ptr error, const QString &stackTrace) {
    LogUtil::print(u'[' + serviceName + QStringLiteral("] ") + describeException(error).text + u'\n' + stackTrace);
}

void runErrorReporter(const QString &serviceName,
                      const std::function<void(std::exception_ptr, const QString &)> &reporter,
                      std::exception_ptr error) {
    // An empty reporter falls back to printServiceError. Either way the stack trace passed is
    // empty.
    try {
        if (reporter)
            reporter(error, QString());
        else
            printServiceError(serviceName, error, QString());
    } catch (...) {
        // Logs the error that was to be reported, not the one the reporter threw.
        LogUtil::print(u'[' + serviceName + QStringLiteral("] Error reporter failed for: ") +
                       describeException(error).text);
    }
}

} // namespace zorv
