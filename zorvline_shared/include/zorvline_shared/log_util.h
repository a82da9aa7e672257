#pragma once
// Console logger: "[LEVEL][local ISO time] message", each entry followed by an empty line.
#include "zorvline_shared/error_report.h"

#include <QString>
#include <functional>
#include <optional>

namespace zorv {

class LogUtil {
public:
    enum Level { Debug = 0, Info = 1, Warn = 2, Error = 3 };

    static void log(const QString &message, int level = Info, const std::optional<ErrorDescription> &error = {},
                    const std::optional<QString> &stackTrace = {});
    static void info(const QString &message) { log(message, Info); }
    static void warn(const QString &message) { log(message, Warn); }
    static void error(const QString &message, const std::optional<ErrorDescription> &error = {},
                      const std::optional<QString> &stackTrace = {}) {
        log(message, Error, error, stackTrace);
    }
    static void error(const QString &message, std::exception_ptr e, const std::optional<QString> &stackTrace = {}) {
        log(message, Error, describeException(e), stackTrace);
    }

    static QString levelName(int level);
    // The whole text that one call prints, without the console's own line end.
    static QString formatEntry(const QString &message, int level, const QString &time,
                               const std::optional<ErrorDescription> &error, const std::optional<QString> &stackTrace);

    // A plain console line, as components print their "[Tag] ..." lines.
    static void print(const QString &line);

    // Where lines go; stdout by default. Tests capture them here. Returns the previous sink.
    using Sink = std::function<void(const QString &line)>;
    static Sink setSink(Sink sink);
};

} // namespace zorv
