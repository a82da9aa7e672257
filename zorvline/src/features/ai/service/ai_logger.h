#pragma once
// The assistant's logger: "【level】" console lines; warnings and errors are also stored
// in the current space's log records, category "AI". Never give it an API key.
#include "zorvline_shared/json.h"

#include <QString>

#include <exception>
#include <optional>

namespace zorv {

class AILogger {
public:
    static inline const QString kCategory = QStringLiteral("AI");

    static void debug(const QString &message);
    static void info(const QString &message, const std::optional<Json> &extra = std::nullopt);
    static void warning(const QString &message, const std::optional<Json> &extra = std::nullopt);
    static void error(const QString &message, std::exception_ptr error = nullptr,
                      const std::optional<QString> &stackTrace = std::nullopt,
                      const std::optional<Json> &extra = std::nullopt);
    // The text of an error as the logger writes it.
    static QString errorText(std::exception_ptr error);
};

} // namespace zorv
