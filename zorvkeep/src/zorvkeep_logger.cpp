/*
 * Forwards log calls to LogUtil with a bracketed tag in front, so tag "DownloadService" and
 * message "x" give "[DownloadService] x"; debug lines carry the fixed tag "[zorvkeep]".
 */
#include "zorvkeep/zorvkeep_logger.h"

#include "zorvline_shared/log_util.h"

namespace zorvkeep {

void ConsoleZorvkeepLogger::error(const QString &message, const std::optional<zorv::ErrorDescription> &error,
                                  const std::optional<QString> &stackTrace, const QString &tag) {
    zorv::LogUtil::error(u'[' + tag + QStringLiteral("] ") + message, error, stackTrace);
}

void ConsoleZorvkeepLogger::debug(const QString &message) {
    zorv::LogUtil::log(QStringLiteral("[zorvkeep] ") + message, zorv::LogUtil::Debug);
}

} // namespace zorvkeep
