#pragma once
// The log records of a space that the user sees and exports in the log
// viewer: errors and warnings that services report, kept in the space's
// "system_log" table. Records older than 7 days are cleared once a day.
#include "zorvline_local/small_stores.h"
#include "zorvline_shared/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <exception>
#include <optional>

namespace zorv {

class LogServiceImpl {
public:
    // Records older than this are cleared.
    static constexpr std::int64_t kKeepSeconds = 604800;
    static constexpr std::int64_t kClearIntervalSeconds = 86400;
    static constexpr int kExportLimit = 10000;

    // One per space, with its daily clearing started; an empty id fails with "spaceId不能为空".
    static LogServiceImpl &getInstance(const QString &spaceId);
    const QString &spaceId() const { return _spaceId; }

    // The date of the space's last clearing ("yyyy-MM-dd", local), one key per space.
    static QString clearDateKey(const QString &spaceId) {
        return QStringLiteral("zorvline.log.clearLogDate.") + spaceId;
    }

    // Stores an error record: the message, then ": " and the error's text when an error is
    // given; the given stack trace, else the stack trace of this call when an error is given.
    QCoro::Task<> error(QString message, std::exception_ptr error = nullptr, std::optional<QString> module = std::nullopt,
                        std::optional<QString> stackTrace = std::nullopt, std::optional<Json> extra = std::nullopt);
    QCoro::Task<> warning(QString message, std::optional<Json> extra = std::nullopt,
                          std::optional<QString> module = std::nullopt);
    // Informational messages are not recorded.
    void info(const QString &message, const std::optional<Json> &extra = std::nullopt,
              const std::optional<QString> &module = std::nullopt) const;

    // Newest first; every level when none is given.
    QCoro::Task<QList<SystemLog>> queryLogs(std::optional<LogLevel> level, int limit, int offset = 0);
    // Deletes the records older than 7 days; their count.
    QCoro::Task<std::int64_t> clearOldLogs();
    QCoro::Task<> clearAllLogs();
    // The newest 10000 records of the level as a two-space indented JSON array of row maps.
    QCoro::Task<> exportLogs(QString path, std::optional<LogLevel> level);

    // The daily check: clears once per local day and space. Never fails: a failure
    // becomes an error record of the module "LogService".
    QCoro::Task<> checkAndClearOldLogs();
    bool isChecking() const { return _checksRunning > 0; }
    // Spaces with a running clearing timer (for tests).
    static int autoClearTimerCount();

private:
    explicit LogServiceImpl(QString spaceId) : _spaceId(std::move(spaceId)) {}
    void startAutoClearTimer();
    QCoro::Task<LocalSystemLogService *> table();
    SystemLog newRecord(LogLevel level, QString message) const;

    QString _spaceId;
    int _checksRunning = 0;
};

} // namespace zorv
