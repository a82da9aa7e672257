#include "zorvpilot/persistence/stores/session_summary_store.h"

#include "persistence/schemas/session_summary_schema.h"
#include "persistence/stores/store_access.h"
#include "zorvpilot/utils/logger.h"

#include <stdexcept>

namespace zorv::pilot {
namespace {

const Logger &summaryLog() {
    static const Logger log(QStringLiteral("SessionSummaryStore"));
    return log;
}

std::int64_t summaryNow() { return Moment::now().millisecondsSinceEpoch(); }

std::optional<QString> summaryText(const SqlValue &value) {
    return value.isText() ? value.toOptText() : std::nullopt;
}
std::optional<std::int64_t> summaryInteger(const SqlValue &value) {
    return value.isInt() ? value.toOptInt() : std::nullopt;
}

const char *const kSummaryColumns[] = {"employee_id",      "device_id",          "unread_count",
                                       "last_msg_id",      "last_msg_role",      "last_msg_content",
                                       "last_msg_time",    "last_msg_seq",       "pending_permission",
                                       "pending_confirm",  "pending_permission_time", "pending_confirm_time",
                                       "update_time"};

// Where each column stands in the rows of one result.
struct SummaryColumnIndexes {
    explicit SummaryColumnIndexes(const QStringList &names) {
        for (int i = 0; i < 13; ++i)
            at[i] = int(names.indexOf(QLatin1String(kSummaryColumns[i])));
    }
    int at[13];
};

// Columns read straight into the record, by the rules of its map form.
SessionSummaryEntity summaryFromRow(const SqlRow &row, const SummaryColumnIndexes &indexes) {
    static const SqlValue null;
    const auto value = [&](int column) -> const SqlValue & {
        const int i = indexes.at[column];
        return i < 0 ? null : row.at(i);
    };
    SessionSummaryEntity s;
    s.employee_id = summaryText(value(0)).value_or(QString());
    s.device_id = summaryText(value(1)).value_or(QString());
    s.unread_count = summaryInteger(value(2)).value_or(0);
    s.last_msg_id = summaryText(value(3));
    s.last_msg_role = summaryText(value(4));
    s.last_msg_content = summaryText(value(5));
    s.last_msg_time = summaryInteger(value(6));
    s.last_msg_seq = summaryInteger(value(7));
    s.pending_permission = summaryText(value(8));
    s.pending_confirm = summaryText(value(9));
    s.pending_permission_time = summaryInteger(value(10));
    s.pending_confirm_time = summaryInteger(value(11));
    s.update_time = summaryInteger(value(12)).value_or(0);
    return s;
}

SessionSummaryEntity summaryFromRow(const SqlRow &row) { return summaryFromRow(row, SummaryColumnIndexes(row.columns())); }

QList<SessionSummaryEntity> summaryList(const SqlRows &rows) {
    QList<SessionSummaryEntity> out;
    if (rows.isEmpty())
        return out;
    const SummaryColumnIndexes indexes(rows.first().columns());
    out.reserve(rows.size());
    for (const SqlRow &row : rows)
        out.append(summaryFromRow(row, indexes));
    return out;
}

// The pending pair of a peer merge: the first of four rules decides both columns.
QString pendingMergeCase(const QString &request, const QString &time, const QString &taken) {
    const QString peerSet = QStringLiteral("COALESCE(excluded.%1, '') != ''").arg(request);
    const QString peerEmpty = QStringLiteral("COALESCE(excluded.%1, '') = ''").arg(request);
    const QString localSet = QStringLiteral("COALESCE(%1, '') != ''").arg(request);
    const QString localEmpty = QStringLiteral("COALESCE(%1, '') = ''").arg(request);
    return taken + QStringLiteral(" = CASE WHEN ") + peerSet + QStringLiteral(" AND ") + localEmpty +
           QStringLiteral(" THEN excluded.") + taken + QStringLiteral(" WHEN ") + localSet + QStringLiteral(" AND ") +
           peerEmpty + QStringLiteral(" THEN ") + taken +
           QStringLiteral(" WHEN COALESCE(excluded.%1, 0) > COALESCE(%1, 0) THEN excluded.").arg(time) + taken +
           QStringLiteral(" ELSE ") + taken + QStringLiteral(" END");
}

const QString &summaryMergeSql() {
    static const QString sql =
        QStringLiteral(
            "INSERT INTO session_summary (employee_id, device_id, unread_count, last_msg_id, last_msg_role, "
            "last_msg_content, last_msg_time, last_msg_seq, pending_permission, pending_confirm, "
            "pending_permission_time, pending_confirm_time, update_time) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
            "ON CONFLICT(employee_id, device_id) DO UPDATE SET "
            "unread_count = MAX(COALESCE(unread_count, 0), excluded.unread_count), "
            "last_msg_id = CASE WHEN excluded.last_msg_time > COALESCE(last_msg_time, 0) THEN excluded.last_msg_id "
            "ELSE last_msg_id END, "
            "last_msg_role = CASE WHEN excluded.last_msg_time > COALESCE(last_msg_time, 0) THEN excluded.last_msg_role "
            "ELSE last_msg_role END, "
            "last_msg_content = CASE WHEN excluded.last_msg_time > COALESCE(last_msg_time, 0) "
            "THEN excluded.last_msg_content ELSE last_msg_content END, "
            "last_msg_seq = CASE WHEN excluded.last_msg_time > COALESCE(last_msg_time, 0) THEN excluded.last_msg_seq "
            "ELSE last_msg_seq END, "
            "last_msg_time = MAX(COALESCE(last_msg_time, 0), excluded.last_msg_time), ") +
        pendingMergeCase(QStringLiteral("pending_permission"), QStringLiteral("pending_permission_time"),
                         QStringLiteral("pending_permission")) +
        QStringLiteral(", ") +
        pendingMergeCase(QStringLiteral("pending_permission"), QStringLiteral("pending_permission_time"),
                         QStringLiteral("pending_permission_time")) +
        QStringLiteral(", ") +
        pendingMergeCase(QStringLiteral("pending_confirm"), QStringLiteral("pending_confirm_time"),
                         QStringLiteral("pending_confirm")) +
        QStringLiteral(", ") +
        pendingMergeCase(QStringLiteral("pending_confirm"), QStringLiteral("pending_confirm_time"),
                         QStringLiteral("pending_confirm_time")) +
        QStringLiteral(", update_time = excluded.update_time");
    return sql;
}

const char *const kUnreadCountSql = "SELECT COUNT(*) as cnt FROM messages WHERE employee_id = ? AND device_id = ? "
                                    "AND role = 'assistant' AND is_read = 0 AND deleted = 0";

} // namespace

SessionSummaryStore::SessionSummaryStore(DatabaseManager &databaseManager) : _databaseManager(databaseManager) {}

std::shared_ptr<SqliteDatabase> SessionSummaryStore::db() const {
    return storeDatabase(_databaseManager, "SessionSummaryStore");
}

std::optional<QString> SessionSummaryStore::truncateContent(const std::optional<QString> &content) {
    if (!content || content->size() <= kContentLimit)
        return content;
    qsizetype length = kContentLimit;
    if (content->at(length - 1).isHighSurrogate())
        --length; // its low half lies beyond the cut
    return content->left(length);
}

QCoro::Task<std::optional<SessionSummaryEntity>> SessionSummaryStore::getSummary(QString employeeId, QString deviceId) {
    auto database = db();
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT * FROM session_summary WHERE employee_id = ? AND device_id = ?"),
        sqlArgs(employeeId, deviceId));
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return summaryFromRow(rows.first());
}

QCoro::Task<QList<SessionSummaryEntity>> SessionSummaryStore::getAllSummaries(QString deviceId) {
    auto database = db();
    SqlRows rows;
    if (deviceId.isEmpty())
        rows = co_await database->query(QStringLiteral("SELECT * FROM session_summary ORDER BY last_msg_time DESC"));
    else
        rows = co_await database->query(
            QStringLiteral("SELECT * FROM session_summary WHERE device_id = ? ORDER BY last_msg_time DESC"),
            sqlArgs(deviceId));
    co_return summaryList(rows);
}

QCoro::Task<QList<SessionSummaryEntity>> SessionSummaryStore::getPendingSummaries() {
    auto database = db();
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT * FROM session_summary WHERE pending_permission IS NOT NULL OR pending_confirm IS NOT NULL "
                       "ORDER BY update_time DESC"));
    co_return summaryList(rows);
}

QCoro::Task<std::int64_t> SessionSummaryStore::getUnreadCount(QString employeeId, QString deviceId) {
    auto database = db();
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT COALESCE(unread_count, 0) as unread_count FROM session_summary "
                       "WHERE employee_id = ? AND device_id = ?"),
        sqlArgs(employeeId, deviceId));
    co_return rows.isEmpty() ? 0 : rows.first().value(QStringLiteral("unread_count")).toInt(0);
}

QCoro::Task<> SessionSummaryStore::applyMessageAdded(SqlExecutor &executor, std::optional<QString> content,
                                                     std::int64_t createTime, QString deviceId, QString employeeId,
                                                     bool isRead, QString messageId, QString role, std::int64_t seq,
                                                     std::int64_t now) {
    const long long increment = role == QLatin1String("assistant") && !isRead ? 1 : 0;
    co_await executor.execute(
        QStringLiteral(
            "INSERT INTO session_summary (employee_id, device_id, unread_count, last_msg_id, last_msg_role, "
            "last_msg_content, last_msg_time, last_msg_seq, update_time) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) "
            "ON CONFLICT(employee_id, device_id) DO UPDATE SET "
            "unread_count = unread_count + excluded.unread_count, "
            "last_msg_id = CASE WHEN excluded.last_msg_time > COALESCE(last_msg_time, 0) THEN excluded.last_msg_id "
            "ELSE last_msg_id END, "
            "last_msg_role = CASE WHEN excluded.last_msg_time > COALESCE(last_msg_time, 0) THEN excluded.last_msg_role "
            "ELSE last_msg_role END, "
            "last_msg_content = CASE WHEN excluded.last_msg_time > COALESCE(last_msg_time, 0) "
            "THEN excluded.last_msg_content ELSE last_msg_content END, "
            "last_msg_seq = CASE WHEN excluded.last_msg_time > COALESCE(last_msg_time, 0) THEN excluded.last_msg_seq "
            "ELSE last_msg_seq END, "
            "last_msg_time = MAX(COALESCE(last_msg_time, 0), excluded.last_msg_time), "
            "update_time = excluded.update_time"),
        sqlArgs(employeeId, deviceId, increment, messageId, role, truncateContent(content),
                static_cast<long long>(createTime), static_cast<long long>(seq), static_cast<long long>(now)));
}

QCoro::Task<> SessionSummaryStore::onMessageAdded(std::optional<QString> content, std::int64_t createTime,
                                                  QString deviceId, QString employeeId, bool isRead, QString messageId,
                                                  QString role, std::int64_t seq) {
    auto database = db();
    co_await applyMessageAdded(*database, content, createTime, deviceId, employeeId, isRead, messageId, role, seq,
                               summaryNow());
}

QCoro::Task<> SessionSummaryStore::onMessagesAdded(QList<Json> messages) {
    if (messages.isEmpty())
        co_return;
    struct Added {
        std::optional<QString> content;
        std::int64_t createTime;
        QString deviceId, employeeId;
        bool isRead;
        QString messageId, role;
        std::int64_t seq;
    };
    QList<Added> added;
    for (const Json &map : messages) {
        const auto text = [&](const char *key) {
            const auto it = map.find(key);
            if (it == map.end() || !it->is_string())
                throw std::invalid_argument(std::string("onMessagesAdded: \"") + key + "\" must be a text");
            return it->get<QString>();
        };
        const auto created = map.find("createTime");
        if (created == map.end() || !created->is_number_integer())
            throw std::invalid_argument("onMessagesAdded: \"createTime\" must be an integer");
        const auto device = map.find("deviceId");
        const auto read = map.find("isRead");
        const auto seq = map.find("seq");
        const auto content = map.find("content");
        added.append({content != map.end() && content->is_string() ? std::optional<QString>(content->get<QString>())
                                                                     : std::nullopt,
                      created->get<std::int64_t>(),
                      device != map.end() && device->is_string() ? device->get<QString>() : QString(),
                      text("employeeId"),
                      read != map.end() && read->is_boolean() && read->get<bool>(),
                      text("messageId"),
                      text("role"),
                      seq != map.end() && seq->is_number_integer() ? seq->get<std::int64_t>() : 0});
    }
    auto database = db();
    const std::int64_t now = summaryNow();
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&](SqlExecutor &transaction) -> QCoro::Task<> {
        for (const Added &message : added)
            co_await applyMessageAdded(transaction, message.content, message.createTime, message.deviceId,
                                       message.employeeId, message.isRead, message.messageId, message.role, message.seq,
                                       now);
    };
    co_await database->transaction(body);
}

QCoro::Task<> SessionSummaryStore::onMessageSoftDeleted(QString deviceId, QString employeeId, QString deletedMessageId,
                                                        RemainingMessage newest, bool wasLastMessage, bool wasUnread) {
    auto database = db();
    const long long now = summaryNow();
    if (wasUnread)
        co_await database->execute(QStringLiteral("UPDATE session_summary SET unread_count = MAX(unread_count - 1, 0), "
                                                  "update_time = ? WHERE employee_id = ? AND device_id = ?"),
                                   sqlArgs(now, employeeId, deviceId));
    if (wasLastMessage && newest.uuid) {
        co_await database->execute(
            QStringLiteral("UPDATE session_summary SET last_msg_id = ?, last_msg_role = ?, last_msg_content = ?, "
                           "last_msg_time = ?, last_msg_seq = ?, update_time = ? "
                           "WHERE employee_id = ? AND device_id = ? AND last_msg_id = ?"),
            sqlArgs(newest.uuid, newest.role, truncateContent(newest.content), newest.createTime, newest.seq, now,
                    employeeId, deviceId, deletedMessageId));
    }
}

QCoro::Task<> SessionSummaryStore::markAsRead(QString employeeId, QString deviceId) {
    auto database = db();
    co_await database->execute(
        QStringLiteral("INSERT INTO session_summary (employee_id, device_id, unread_count, update_time) "
                       "VALUES (?, ?, 0, ?) ON CONFLICT(employee_id, device_id) DO UPDATE SET "
                       "unread_count = 0, update_time = excluded.update_time"),
        sqlArgs(employeeId, deviceId, static_cast<long long>(summaryNow())));
}

QCoro::Task<> SessionSummaryStore::decrementUnreadCount(QString employeeId, std::int64_t count, QString deviceId) {
    if (count <= 0)
        co_return;
    auto database = db();
    co_await database->execute(QStringLiteral("UPDATE session_summary SET unread_count = MAX(unread_count - ?, 0), "
                                              "update_time = ? WHERE employee_id = ? AND device_id = ?"),
                               sqlArgs(static_cast<long long>(count), static_cast<long long>(summaryNow()),
                                       employeeId, deviceId));
}

QCoro::Task<> SessionSummaryStore::markAsReadBySeq(QString employeeId, std::int64_t seq, QString deviceId) {
    auto database = db();
    const SqlRows rows = co_await database->query(QLatin1String(kUnreadCountSql) + QStringLiteral(" AND seq <= ?"),
                                                  sqlArgs(employeeId, deviceId, static_cast<long long>(seq)));
    const std::int64_t count = rows.first().value(QStringLiteral("cnt")).toInt(0);
    if (count != 0)
        co_await decrementUnreadCount(employeeId, count, deviceId);
}

QCoro::Task<> SessionSummaryStore::rebuildSummary(QString employeeId, QString deviceId) {
    auto database = db();
    const SqlRows pairs = co_await database->query(
        QStringLiteral("SELECT DISTINCT employee_id, device_id FROM messages WHERE employee_id = ? AND device_id = ? "
                       "AND deleted = 0"),
        sqlArgs(employeeId, deviceId));
    if (pairs.isEmpty())
        co_return;
    const long long now = summaryNow();
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&](SqlExecutor &transaction) -> QCoro::Task<> {
        for (const SqlRow &pair : pairs) {
            const QString employee = pair.value(QStringLiteral("employee_id")).toText();
            const QString device = pair.value(QStringLiteral("device_id")).toText();
            const SqlRows counted = co_await transaction.query(QLatin1String(kUnreadCountSql), sqlArgs(employee, device));
            const std::int64_t unread = counted.first().value(QStringLiteral("cnt")).toInt(0);
            const SqlRows newest = co_await transaction.query(
                QStringLiteral("SELECT uuid, role, content, create_time, seq FROM messages WHERE employee_id = ? "
                               "AND device_id = ? AND deleted = 0 ORDER BY create_time DESC LIMIT 1"),
                sqlArgs(employee, device));
            if (newest.isEmpty())
                continue;
            const SqlRow &last = newest.first();
            co_await transaction.execute(
                QStringLiteral(
                    "INSERT INTO session_summary (employee_id, device_id, unread_count, last_msg_id, last_msg_role, "
                    "last_msg_content, last_msg_time, last_msg_seq, update_time) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) "
                    "ON CONFLICT(employee_id, device_id) DO UPDATE SET unread_count = excluded.unread_count, "
                    "last_msg_id = excluded.last_msg_id, last_msg_role = excluded.last_msg_role, "
                    "last_msg_content = excluded.last_msg_content, last_msg_time = excluded.last_msg_time, "
                    "last_msg_seq = excluded.last_msg_seq, update_time = excluded.update_time"),
                sqlArgs(employee, device, static_cast<long long>(unread), last.value(QStringLiteral("uuid")),
                        last.value(QStringLiteral("role")),
                        truncateContent(last.value(QStringLiteral("content")).toOptText()),
                        last.value(QStringLiteral("create_time")), last.value(QStringLiteral("seq")), now));
        }
    };
    co_await database->transaction(body);
}

QCoro::Task<> SessionSummaryStore::upsertFromRemote(SessionSummaryEntity summary) {
    auto database = db();
    co_await database->execute(
        summaryMergeSql(),
        sqlArgs(summary.employee_id, summary.device_id, static_cast<long long>(summary.unread_count),
                summary.last_msg_id, summary.last_msg_role, summary.last_msg_content,
                static_cast<long long>(summary.last_msg_time.value_or(0)), summary.last_msg_seq,
                summary.pending_permission, summary.pending_confirm, summary.pending_permission_time,
                summary.pending_confirm_time, static_cast<long long>(summaryNow())));
}

QCoro::Task<> SessionSummaryStore::deleteSummary(QString employeeId, QString deviceId) {
    auto database = db();
    co_await database->execute(QStringLiteral("DELETE FROM session_summary WHERE employee_id = ? AND device_id = ?"),
                               sqlArgs(employeeId, deviceId));
}

QCoro::Task<> SessionSummaryStore::runPendingUpdate(const char *operation, QString sql, SqlArgs args) {
    auto database = db();
    QString failure;
    try {
        co_await database->execute(sql, args);
        co_return;
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // A file made before the pending columns existed: add them and try once more.
    summaryLog().warn(QLatin1String(operation) + QStringLiteral(" failed, trying ensurePendingColumns: ") + failure);
    co_await SessionSummarySchema::ensurePendingColumns(*database);
    co_await database->execute(sql, args);
}

QCoro::Task<> SessionSummaryStore::setPendingPermission(QString employeeId, QString deviceId, QString requestJson) {
    const long long now = summaryNow();
    co_await runPendingUpdate("setPendingPermission",
                              QStringLiteral("UPDATE session_summary SET pending_permission = ?, "
                                             "pending_permission_time = ?, update_time = ? "
                                             "WHERE employee_id = ? AND device_id = ?"),
                              sqlArgs(requestJson, now, now, employeeId, deviceId));
}

QCoro::Task<> SessionSummaryStore::setPendingConfirm(QString employeeId, QString deviceId, QString requestJson) {
    const long long now = summaryNow();
    co_await runPendingUpdate("setPendingConfirm",
                              QStringLiteral("UPDATE session_summary SET pending_confirm = ?, "
                                             "pending_confirm_time = ?, update_time = ? "
                                             "WHERE employee_id = ? AND device_id = ?"),
                              sqlArgs(requestJson, now, now, employeeId, deviceId));
}

QCoro::Task<> SessionSummaryStore::clearPendingPermission(QString employeeId, QString deviceId) {
    co_await runPendingUpdate("clearPendingPermission",
                              QStringLiteral("UPDATE session_summary SET pending_permission = NULL, "
                                             "pending_permission_time = NULL, update_time = ? "
                                             "WHERE employee_id = ? AND device_id = ?"),
                              sqlArgs(static_cast<long long>(summaryNow()), employeeId, deviceId));
}

QCoro::Task<> SessionSummaryStore::clearPendingConfirm(QString employeeId, QString deviceId) {
    co_await runPendingUpdate("clearPendingConfirm",
                              QStringLiteral("UPDATE session_summary SET pending_confirm = NULL, "
                                             "pending_confirm_time = NULL, update_time = ? "
                                             "WHERE employee_id = ? AND device_id = ?"),
                              sqlArgs(static_cast<long long>(summaryNow()), employeeId, deviceId));
}

} // namespace zorv::pilot
