#pragma once
// The agent package's console logger: one line per call,
// "[HH:MM:SS.mmm][LVL][Tag] message", printed through LogUtil::print.
// Debug lines are dropped (the threshold is fixed at info); logging never fails.
#include <QString>

#include <exception>
#include <optional>

namespace zorv {
class Moment;
}

namespace zorv::pilot {

enum class LogLevel { debug, info, warn, error };

class Logger {
public:
    explicit Logger(QString tag) : _tag(std::move(tag)) {}

    const QString &tag() const { return _tag; }

    void debug(const QString &message) const { log(LogLevel::debug, message); }
    void info(const QString &message) const { log(LogLevel::info, message); }
    void warn(const QString &message) const { log(LogLevel::warn, message); }
    // With an error the line reads message + ": " + the error's text; a stack trace
    // follows on a line of its own.
    void error(const QString &message) const { log(LogLevel::error, message); }
    void error(const QString &message, const QString &error,
               const std::optional<QString> &stackTrace = std::nullopt) const;
    void error(const QString &message, std::exception_ptr error,
               const std::optional<QString> &stackTrace = std::nullopt) const;

    // Whether lines of this level are printed (a caller skips building a dropped line).
    static bool enabled(LogLevel level);
    // "DBG", "INF", "WRN", "ERR"; "OFF" for anything else.
    static QString label(LogLevel level);
    // The line printed for a message at `time` (local wall clock).
    static QString formatLine(const Moment &time, LogLevel level, const QString &tag, const QString &message);

private:
    void log(LogLevel level, const QString &message) const;

    QString _tag;
};

} // namespace zorv::pilot
