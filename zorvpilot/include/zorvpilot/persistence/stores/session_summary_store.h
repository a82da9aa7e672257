#pragma once
// One summary row per conversation (employee, owner device): unread assistant messages,
// the newest message (content cut to 200 UTF-16 units) and the pending permission and
// confirmation requests. Kept up to date on message events, rebuilt after a prune,
// merged from peers.
#include "zorvline_local/sql_value.h"
#include "zorvpilot/persistence/entities/session_summary_entity.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <memory>

namespace zorv {
class SqliteDatabase;
class SqlExecutor;
}

namespace zorv::pilot {

class DatabaseManager;

class SessionSummaryStore {
public:
    static constexpr qsizetype kContentLimit = 200;

    explicit SessionSummaryStore(DatabaseManager &databaseManager);

    QCoro::Task<std::optional<SessionSummaryEntity>> getSummary(QString employeeId, QString deviceId);
    // Every row, or those of one device, newest message first (rows without one last).
    QCoro::Task<QList<SessionSummaryEntity>> getAllSummaries(QString deviceId = {});
    QCoro::Task<QList<SessionSummaryEntity>> getPendingSummaries();
    QCoro::Task<std::int64_t> getUnreadCount(QString employeeId, QString deviceId);

    QCoro::Task<> onMessageAdded(std::optional<QString> content, std::int64_t createTime, QString deviceId,
                                 QString employeeId, bool isRead, QString messageId, QString role, std::int64_t seq);
    // Maps with "employeeId", "deviceId", "role", "isRead", "messageId", "createTime",
    // "seq", "content", applied in one transaction.
    QCoro::Task<> onMessagesAdded(QList<Json> messages);

    struct RemainingMessage {
        std::optional<QString> content;
        std::optional<QString> uuid;
        std::optional<QString> role;
        std::optional<std::int64_t> seq;
        std::optional<std::int64_t> createTime;
    };
    QCoro::Task<> onMessageSoftDeleted(QString deviceId, QString employeeId, QString deletedMessageId,
                                       RemainingMessage newest, bool wasLastMessage, bool wasUnread);

    QCoro::Task<> markAsRead(QString employeeId, QString deviceId);
    QCoro::Task<> decrementUnreadCount(QString employeeId, std::int64_t count, QString deviceId);
    QCoro::Task<> markAsReadBySeq(QString employeeId, std::int64_t seq, QString deviceId);
    QCoro::Task<> rebuildSummary(QString employeeId, QString deviceId);
    QCoro::Task<> upsertFromRemote(SessionSummaryEntity summary);
    QCoro::Task<> deleteSummary(QString employeeId, QString deviceId);

    QCoro::Task<> setPendingPermission(QString employeeId, QString deviceId, QString requestJson);
    QCoro::Task<> setPendingConfirm(QString employeeId, QString deviceId, QString requestJson);
    QCoro::Task<> clearPendingPermission(QString employeeId, QString deviceId);
    QCoro::Task<> clearPendingConfirm(QString employeeId, QString deviceId);

    // The first 200 UTF-16 units; a surrogate pair is never cut in half.
    static std::optional<QString> truncateContent(const std::optional<QString> &content);

private:
    std::shared_ptr<SqliteDatabase> db() const;
    static QCoro::Task<> applyMessageAdded(SqlExecutor &executor, std::optional<QString> content,
                                           std::int64_t createTime, QString deviceId, QString employeeId, bool isRead,
                                           QString messageId, QString role, std::int64_t seq, std::int64_t now);
    QCoro::Task<> runPendingUpdate(const char *operation, QString sql, SqlArgs args);

    DatabaseManager &_databaseManager;
};

} // namespace zorv::pilot
