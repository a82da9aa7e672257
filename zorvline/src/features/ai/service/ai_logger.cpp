/*
 * Writes the assistant's messages to the console and passes warnings and errors on to the current
 * space's log service. The console line comes first, so it appears even when no space is open.
 */
#include "features/ai/service/ai_logger.h"
#include "core/log/log_service.h"
#include "core/space/space_util.h"
#include "features/ai/service/entity/ai_types.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

namespace zorv {

namespace {
// Gives null when there is no current space. Callers then skip storing the record.
LogServiceImpl *aiLoggerLogService() {
    const QString spaceId = SpaceUtil::getCurrentSpaceId();
    if (spaceId.isEmpty())
        return nullptr;
    return &LogServiceImpl::getInstance(spaceId);
}
} // namespace

QString AILogger::errorText(std::exception_ptr error) {
    if (!error)
        return QStringLiteral("null");
    return describeException(error).text;
}

void AILogger::debug(const QString &message) { LogUtil::print(QStringLiteral("【debug】") + message); }

// Extra data that is not an object is left out. Each value is turned into text before the line is
// built, and nothing is stored.
void AILogger::info(const QString &message, const std::optional<Json> &extra) {
    QString line = QStringLiteral("【info】") + message;
    if (extra && extra->is_object()) {
        Json texts = Json::object();
        for (auto it = extra->begin(); it != extra->end(); ++it)
            texts[it.key()] = aiMapText(it.value());
        line += u' ' + QString::fromStdString(texts.dump());
    }
    LogUtil::print(line);
}

void AILogger::warning(const QString &message, const std::optional<Json> &extra) {
    LogUtil::print(QStringLiteral("【warning】") + message);
    // The store operation is not awaited, so the caller continues without learning its outcome.
    if (LogServiceImpl *log = aiLoggerLogService())
        fireAndForget(log->warning(message, extra, kCategory));
}

void AILogger::error(const QString &message, std::exception_ptr error, const std::optional<QString> &stackTrace,
                     const std::optional<Json> &extra) {
    LogUtil::print(QStringLiteral("【error】") + message + u' ' + errorText(error));
    if (LogServiceImpl *log = aiLoggerLogService())
        fireAndForget(log->error(message, error, kCategory, stackTrace, extra));
}

} // namespace zorv
