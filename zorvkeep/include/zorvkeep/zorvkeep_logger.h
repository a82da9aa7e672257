#pragma once
// The engine logger: every failure line of the engine goes through it. The app
// gives an adapter that writes into the space's log records; the default one
// writes to the console.
#include "zorvline_shared/error_report.h"

#include <QString>
#include <optional>

namespace zorvkeep {

inline const QString kDefaultLogTag = QStringLiteral("zorvkeep");

class ZorvkeepLogger {
public:
    virtual ~ZorvkeepLogger() = default;
    // Records the line without making the caller wait.
    virtual void error(const QString &message, const std::optional<zorv::ErrorDescription> &error = {},
                       const std::optional<QString> &stackTrace = {}, const QString &tag = kDefaultLogTag) = 0;
    virtual void debug(const QString &message) = 0;
};

// Writes "[tag] message" lines through the console log.
class ConsoleZorvkeepLogger : public ZorvkeepLogger {
public:
    void error(const QString &message, const std::optional<zorv::ErrorDescription> &error = {},
               const std::optional<QString> &stackTrace = {}, const QString &tag = kDefaultLogTag) override;
    void debug(const QString &message) override;
};

} // namespace zorvkeep
