/*
 * Stores error and warning records for one space and deletes them once they are old. getInstance
 * gives each new object a timer, which runs checkAndClearOldLogs at once and then daily; a date
 * kept in the configuration decides whether that check deletes anything. Writing, querying,
 * clearing and exporting go through table(), which finds the record store from the space's
 * database path. A record is filled in before the first co_await and stored after it, so it shows
 * the moment of the report, not of the write.
 */
#include "core/log/log_service.h"

#include "core/config/config_service.h"
#include "core/utils/argument_error.h"
#include "core/space/space_util.h"
#include "features/account/service/user_service.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/instance_map.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/moment.h"

#include <QDate>
#include <QSaveFile>
#include <QTimer>
#include <QUuid>

#include <execinfo.h>

#include <cstdlib>
#include <map>
#include <memory>

namespace zorv {
namespace {

// Keyed by space id and kept apart from the service objects. Each timer belongs to the thread that
// created it and fires only while that thread runs an event loop.
std::map<QString, std::unique_ptr<QTimer>> &logClearTimers() {
    static std::map<QString, std::unique_ptr<QTimer>> timers;
    return timers;
}

// glibc's symbolised frames of the calling thread, one per line.
QString stackTraceOfThisCall() {
    void *frames[64];
    const int count = ::backtrace(frames, 64);
    // The array and its strings are one allocation, so a single free releases them; null means the
    // allocation failed. Of a stack deeper than 64 frames, the outermost ones are missing.
    char **symbols = ::backtrace_symbols(frames, count);
    if (!symbols)
        return QString();
    QStringList lines;
    for (int i = 1; i < count; ++i) // without this function's own frame
        lines << QString::fromLocal8Bit(symbols[i]);
    std::free(symbols);
    return lines.join(u'\n');
}

QString localDateText() { return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")); }

} // namespace

LogServiceImpl &LogServiceImpl::getInstance(const QString &spaceId) {
    if (spaceId.isEmpty())
        throw ArgumentError(QStringLiteral("spaceId不能为空"));
    static InstanceMap<LogServiceImpl> instances;
    return instances.get(spaceId, [&] {
        // The constructor is private, so make_unique cannot reach it. The unique_ptr frees the
        // object if starting the timer throws.
        auto service = std::unique_ptr<LogServiceImpl>(new LogServiceImpl(spaceId));
        service->startAutoClearTimer();
        return service.release();
    });
}

int LogServiceImpl::autoClearTimerCount() { return int(logClearTimers().size()); }

void LogServiceImpl::startAutoClearTimer() {
    fireAndForget(checkAndClearOldLogs());
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(int(kClearIntervalSeconds * 1000));
    // The callback holds a bare this, so the service must outlive its timer.
    QObject::connect(timer.get(), &QTimer::timeout, [this] { fireAndForget(checkAndClearOldLogs()); });
    timer->start();
    logClearTimers()[_spaceId] = std::move(timer);
}

QCoro::Task<> LogServiceImpl::checkAndClearOldLogs() {
    // A count, not a flag: the timer can start a check while an earlier one is still suspended,
    // and isChecking must stay true until both have ended.
    ++_checksRunning;
    std::exception_ptr failure;
    try {
        const QString today = localDateText();
        const QString key = clearDateKey(_spaceId);
        const std::optional<QString> last = configService().readConfig<QString>(key);
        // Any difference counts, including a missing value or a clock set back, so the first check
        // of a space clears at once.
        if (last != today) {
            const std::int64_t deleted = co_await clearOldLogs();
            // Written after the deletion: if clearOldLogs throws, the old date stays and the next
            // check tries again.
            configService().writeConfig<QString>(key, today);
            if (deleted > 0) {
                const Json note{{"deletedCount", deleted}, {"clearDate", today}};
                info(QStringLiteral("自动清除旧日志"), note, QStringLiteral("LogService"));
            }
        }
    } catch (...) {
        // co_await is not allowed inside a catch handler, so the exception is kept and reported
        // below.
        failure = std::current_exception();
    }
    if (failure) {
        bool recorded = false;
        try {
            co_await error(QStringLiteral("自动清除旧日志失败"), failure, QStringLiteral("LogService"));
            recorded = true;
        } catch (...) {
        }
        // Not even the error record could be stored: the console has the last word.
        if (!recorded)
            LogUtil::error(QStringLiteral("[LogService] 自动清除旧日志失败"), failure);
    }
    --_checksRunning;
}

QCoro::Task<LocalSystemLogService *> LogServiceImpl::table() {
    const QString path = co_await SpaceUtil::getDatabasePath(_spaceId);
    co_return &LocalSystemLogService::getInstance(path);
}

SystemLog LogServiceImpl::newRecord(LogLevel level, QString message) const {
    SystemLog log;
    log.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    log.spaceId = _spaceId;
    log.level = level;
    log.message = std::move(message);
    const Moment now = Moment::now();
    log.timestamp = now;
    log.userId = userCacheService().currentLocalUserId();
    log.createTime = now;
    log.updateTime = now;
    return log;
}

QCoro::Task<> LogServiceImpl::error(QString message, std::exception_ptr error, std::optional<QString> module,
                                    std::optional<QString> stackTrace, std::optional<Json> extra) {
    // Taken before the first suspension, so the frames are the caller's.
    if (!stackTrace && error)
        stackTrace = stackTraceOfThisCall();
    QString text = message;
    if (error)
        text += QStringLiteral(": ") + describeException(error).text;
    SystemLog log = newRecord(LogLevel::error, text);
    log.stackTrace = stackTrace;
    log.module = module;
    log.extra = extra;
    LocalSystemLogService *logs = co_await table();
    co_await logs->insertLog(log);
}

QCoro::Task<> LogServiceImpl::warning(QString message, std::optional<Json> extra, std::optional<QString> module) {
    SystemLog log = newRecord(LogLevel::warning, message);
    log.module = module;
    log.extra = extra;
    LocalSystemLogService *logs = co_await table();
    co_await logs->insertLog(log);
}

void LogServiceImpl::info(const QString &, const std::optional<Json> &, const std::optional<QString> &) const {}

QCoro::Task<QList<SystemLog>> LogServiceImpl::queryLogs(std::optional<LogLevel> level, int limit, int offset) {
    LocalSystemLogService *logs = co_await table();
    QList<SystemLog> page = co_await logs->queryLogs(level, limit, offset, _spaceId);
    co_return page;
}

QCoro::Task<std::int64_t> LogServiceImpl::clearOldLogs() {
    // 604800 s is 7 times 86400 s. A record aged 6 days and 23 hours at one daily check stays
    // until the next.
    const Moment cutOff = Moment::now().addSeconds(-kKeepSeconds);
    LocalSystemLogService *logs = co_await table();
    const std::int64_t deleted = co_await logs->deleteOldLogs(cutOff, _spaceId);
    co_return deleted;
}

QCoro::Task<> LogServiceImpl::clearAllLogs() {
    LocalSystemLogService *logs = co_await table();
    co_await logs->clearAllLogs(_spaceId);
}

QCoro::Task<> LogServiceImpl::exportLogs(QString path, std::optional<LogLevel> level) {
    const QList<SystemLog> records = co_await queryLogs(level, kExportLimit, 0);
    // Starts as an array, so that an export without records gives [] and not null.
    Json rows = Json::array();
    for (const SystemLog &record : records)
        rows.push_back(record.toMap());
    const std::string text = rows.dump(2);
    // A new file replaces the old one whole, or not at all.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw std::runtime_error("cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
    // A short write ends the test before commit; the uncommitted QSaveFile then drops its
    // temporary file and leaves the target as it was.
    if (file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.commit())
        throw std::runtime_error("cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
}

} // namespace zorv
