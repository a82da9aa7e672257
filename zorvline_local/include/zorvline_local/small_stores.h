#pragma once
// The small table services of a space database: the users of the older single
// database, the sync task queue's jobs and the log records.
#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace zorv {

class SqlRow;

// Reads zorv_user; never writes. The "session" value is a credential: never log it.
class LocalUserService {
public:
    static LocalUserService &getInstance(const QString &path);
    QCoro::Task<QList<Json>> queryAllUsers();
    QCoro::Task<std::optional<Json>> queryUserById(std::int64_t id);
    static Json userFromRow(const SqlRow &row);

private:
    explicit LocalUserService(QString path) : _path(std::move(path)) {}
    QString _path;
};

enum class SyncTaskType { data, file, message };
enum class SyncOperation { upload, download, sync, syncImport, syncTimer, reload, uploadCached };
enum class SyncTaskStatus { pending, running, completed, failed, cancelled };
QString syncTaskTypeName(SyncTaskType v);
QString syncOperationName(SyncOperation v);
QString syncTaskStatusName(SyncTaskStatus v);

// One row of sync_task.
struct SyncTask {
    std::optional<std::int64_t> id;
    QString taskId;
    SyncTaskType type = SyncTaskType::data;
    std::optional<QString> dataType;
    SyncOperation operation = SyncOperation::sync;
    QString targetUuids = QStringLiteral("[]");
    SyncTaskStatus status = SyncTaskStatus::pending;
    std::int64_t progress = 0;
    std::optional<QString> errorMessage;
    std::int64_t retryCount = 0;
    std::int64_t maxRetryCount = 3;
    std::optional<std::int64_t> deletable; // stored 1 or 0
    std::int64_t createdAt = 0;
    std::int64_t updatedAt = 0;
    std::optional<std::int64_t> completedAt;

    QStringList targetUuidList() const;
    bool isFinished() const;
    static SyncTask fromRow(const SqlRow &row);
};

class SyncTaskDao {
public:
    static SyncTaskDao &getInstance(const QString &path);
    QCoro::Task<std::int64_t> insert(SyncTask task);
    // Fails with "同步任务必须包含id字段" for a task without id; stamps updatedAt.
    QCoro::Task<std::int64_t> update(SyncTask task);
    QCoro::Task<std::optional<SyncTask>> queryByTaskId(QString taskId);
    QCoro::Task<std::int64_t> deleteByTaskId(QString taskId);
    QCoro::Task<QList<SyncTask>> queryAll();
    // The tasks of one status; `orderBy` is one of "createdAt DESC", "createdAt ASC",
    // "updatedAt DESC", "updatedAt ASC", "id ASC" and "id DESC" (any other fails).
    QCoro::Task<QList<SyncTask>> queryByStatus(SyncTaskStatus status,
                                               QString orderBy = QStringLiteral("createdAt DESC"),
                                               std::optional<int> limit = std::nullopt);
    QCoro::Task<QList<SyncTask>> queryPending(std::optional<int> limit = std::nullopt);
    QCoro::Task<QList<SyncTask>> queryRunning();
    QCoro::Task<QList<SyncTask>> queryFailed();
    QCoro::Task<QList<SyncTask>> queryByOperation(SyncOperation operation);
    QCoro::Task<std::map<QString, std::int64_t>> getStatusCount();
    // The `limit` most recently updated tasks (newest first; ties: newest created first), of
    // one status or of every status.
    QCoro::Task<QList<SyncTask>> queryRecent(std::optional<SyncTaskStatus> status, int limit);
    // The stored tasks of those task ids, in no particular order; unknown ids are left out.
    QCoro::Task<QList<SyncTask>> queryByTaskIds(QStringList taskIds);
    // Removes the completed tasks that completed before the time (ms since the epoch).
    QCoro::Task<std::int64_t> deleteCompletedBefore(std::int64_t cutOffMs);

private:
    explicit SyncTaskDao(QString path) : _path(std::move(path)) {}
    QCoro::Task<QList<SyncTask>> select(QString where, std::optional<QString> arg, QString order, std::optional<int> limit);
    QString _path;
};

enum class LogLevel { debug, info, warning, error };
QString logLevelText(LogLevel level);
LogLevel logLevelFromString(const QString &text);

struct SystemLog {
    std::optional<std::int64_t> id;
    QString uuid;
    QString spaceId;
    LogLevel level = LogLevel::info;
    QString message;
    std::optional<QString> stackTrace;
    std::optional<QString> module;
    Moment timestamp;
    std::optional<Json> extra; // a map; values are stored as their texts
    std::optional<std::int64_t> userId;
    std::optional<std::int64_t> deleted;
    std::optional<Moment> deleteTime;
    std::optional<QString> createBy;
    std::optional<Moment> createTime;
    std::optional<QString> updateBy;
    std::optional<Moment> updateTime;
    static SystemLog fromRow(const SqlRow &row);
    // The row map: every column in table order, times in milliseconds (or null), the
    // level's stored name, "extra" as JSON text with every value a text, "deleted" 0 when unset.
    Json toMap() const;
};

class LocalSystemLogService {
public:
    static LocalSystemLogService &getInstance(const QString &path);
    QCoro::Task<> insertLog(SystemLog log);
    QCoro::Task<QList<SystemLog>> queryLogs(std::optional<LogLevel> level, int limit, int offset, QString spaceId);
    QCoro::Task<> clearAllLogs(QString spaceId);
    QCoro::Task<std::int64_t> deleteOldLogs(Moment cutOff, QString spaceId);

private:
    explicit LocalSystemLogService(QString path) : _path(std::move(path)) {}
    QString _path;
};

} // namespace zorv
