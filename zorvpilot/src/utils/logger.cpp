/*
 * Formats log lines with local time, level and tag and prints those at or above a fixed threshold.
 * Both error() overloads meet in the text version, which logs the message and then prints a stack
 * trace if there is one. Exceptions thrown while formatting or printing inside the guarded blocks
 * are swallowed.
 */
#include "zorvpilot/utils/logger.h"

#include "zorvline_shared/error_report.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/moment.h"

namespace zorv::pilot {
namespace {
constexpr LogLevel kThreshold = LogLevel::info;

QString twoDigits(int n) { return QString::number(n).rightJustified(2, u'0'); }
} // namespace

QString Logger::label(LogLevel level) {
    switch (level) {
    case LogLevel::debug:
        return QStringLiteral("DBG");
    case LogLevel::info:
        return QStringLiteral("INF");
    case LogLevel::warn:
        return QStringLiteral("WRN");
    case LogLevel::error:
        return QStringLiteral("ERR");
    }
    return QStringLiteral("OFF");
}

// A finished line looks like "[09:05:07.042][INF][SkillManager] text"; the padding keeps the time
// at a fixed width.
QString Logger::formatLine(const Moment &time, LogLevel level, const QString &tag, const QString &message) {
    const Moment local = time.toLocal();
    return u'[' + twoDigits(local.hour()) + u':' + twoDigits(local.minute()) + u':' + twoDigits(local.second()) +
           u'.' + QString::number(local.millisecond()).rightJustified(3, u'0') + QStringLiteral("][") +
           label(level) + QStringLiteral("][") + tag + QStringLiteral("] ") + message;
}

// The comparison uses the enumerators' numbers, so LogLevel must stay ordered by severity. With
// the threshold at info, debug lines are dropped.
bool Logger::enabled(LogLevel level) { return int(level) >= int(kThreshold); }

void Logger::log(LogLevel level, const QString &message) const {
    if (!enabled(level))
        return;
    try {
        LogUtil::print(formatLine(Moment::now(), level, _tag, message));
    } catch (...) {
        // A diagnostic line is never worth a failure of its caller.
    }
}

void Logger::error(const QString &message, const QString &error, const std::optional<QString> &stackTrace) const {
    log(LogLevel::error, message + QStringLiteral(": ") + error);
    // The trace is printed as it is, without time, level or tag. Its own guard keeps a printing
    // failure from reaching the caller.
    if (stackTrace) {
        try {
            LogUtil::print(*stackTrace);
        } catch (...) {
        }
    }
}

void Logger::error(const QString &message, std::exception_ptr error, const std::optional<QString> &stackTrace) const {
    this->error(message, describeException(error).text, stackTrace);
}

} // namespace zorv::pilot
