#include "zorvpilot/persistence/stores/message_store.h"

#include "persistence/stores/store_access.h"
#include "zorvpilot/persistence/stores/message_mapper.h"
#include "zorvpilot/utils/logger.h"

#include <algorithm>

namespace zorv::pilot {
namespace {

const Logger &messageStoreLog() {
    static const Logger log(QStringLiteral("MessageStore"));
    return log;
}

long long nowMilliseconds() { return static_cast<long long>(Moment::now().millisecondsSinceEpoch()); }

const QString &messageInsertSql() {
    static const QString sql = QStringLiteral("INSERT OR REPLACE INTO messages (") +
                               MessageMapper::columns().join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                               placeholders(MessageMapper::columns().size()) + u')';
    return sql;
}

QList<ChatMessage> messageList(const SqlRows &rows) { return MessageMapper::fromRows(rows); }

// " AND device_id = ?" when the device id names one.
QString deviceFilter(const QString &deviceId, SqlArgs &args) {
    if (deviceId.isEmpty())
        return {};
    args.append(deviceId);
    return QStringLiteral(" AND device_id = ?");
}

} // namespace

MessageStore::MessageStore(DatabaseManager &databaseManager) : _databaseManager(databaseManager) {}

std::shared_ptr<SqliteDatabase> MessageStore::db() const { return storeDatabase(_databaseManager, "MessageStore"); }

void MessageStore::validateDeviceId(const QString &deviceId, const char *source) {
    if (!deviceId.isEmpty() && deviceId != QLatin1String("default"))
        return;
    const QString message = QStringLiteral("[MessageStore] deviceId 无效 (value=\"") + deviceId +
                            QStringLiteral("\"), 调用来源: ") + QLatin1String(source) +
                            QStringLiteral("。deviceId 不允许为 null、空字符串或 \"default\"，必须传入真实设备标识。");
    throw StateError(message.toStdString());
}

QCoro::Task<std::int64_t> MessageStore::nextSeq(SqlExecutor &executor, QString deviceId) {
    validateDeviceId(deviceId, "getNextSeq");
    const SqlRows messages = co_await executor.query(
        QStringLiteral("SELECT COALESCE(MAX(seq), 0) as max_seq FROM messages WHERE device_id = ?"), sqlArgs(deviceId));
    const SqlRows watermarks = co_await executor.query(
        QStringLiteral("SELECT COALESCE(MAX(last_seq), 0) as max_seq FROM sync_watermark WHERE device_id = ?"),
        sqlArgs(deviceId));
    const SqlRows clears = co_await executor.query(
        QStringLiteral("SELECT COALESCE(MAX(clear_seq), 0) as max_clear FROM sync_watermark WHERE device_id = ?"),
        sqlArgs(deviceId));
    const std::int64_t highest =
        std::max({messages.first().value(QStringLiteral("max_seq")).toInt(0),
                  watermarks.first().value(QStringLiteral("max_seq")).toInt(0),
                  clears.first().value(QStringLiteral("max_clear")).toInt(0)});
    co_return highest + 1;
}

QCoro::Task<> MessageStore::writeRow(SqlExecutor &executor, QString deviceId, ChatMessage message) {
    co_await executor.execute(messageInsertSql(), MessageMapper::toSqlParams(message, deviceId));
}

QCoro::Task<> MessageStore::raiseWatermark(SqlExecutor &executor, QString employeeId, std::int64_t seq,
                                           QString deviceId) {
    validateDeviceId(deviceId, "_updateWatermarkLastSeq");
    co_await executor.execute(
        QStringLiteral("INSERT INTO sync_watermark (employee_id, device_id, last_seq, update_time) VALUES (?, ?, ?, ?) "
                       "ON CONFLICT(employee_id, device_id) DO UPDATE SET "
                       "last_seq = MAX(last_seq, excluded.last_seq), update_time = excluded.update_time"),
        sqlArgs(employeeId, deviceId, static_cast<long long>(seq), nowMilliseconds()));
}

QCoro::Task<std::int64_t> MessageStore::getNextSeq(QString deviceId) {
    validateDeviceId(deviceId, "getNextSeq");
    auto database = db();
    co_return co_await nextSeq(*database, deviceId);
}

QCoro::Task<> MessageStore::addWithDeviceId(QString deviceId, ChatMessage message, bool updateWatermark) {
    validateDeviceId(deviceId, "addWithDeviceId");
    auto database = db();
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&](SqlExecutor &transaction) -> QCoro::Task<> {
        if (message.seq < 1)
            message.seq = co_await nextSeq(transaction, deviceId);
        co_await writeRow(transaction, deviceId, message);
        if (updateWatermark)
            co_await raiseWatermark(transaction, message.employeeId, message.seq, deviceId);
    };
    co_await database->transaction(body);
}

QCoro::Task<> MessageStore::updateInside(SqlExecutor &executor, QString deviceId, ChatMessage message,
                                         bool updateWatermark) {
    if (message.seq == 0) {
        const SqlRows stored =
            co_await executor.query(QStringLiteral("SELECT seq FROM messages WHERE uuid = ?"), sqlArgs(message.id));
        if (!stored.isEmpty())
            message.seq = stored.first().value(QStringLiteral("seq")).toInt(0);
        else
            message.seq = co_await nextSeq(executor, deviceId);
    }
    co_await writeRow(executor, deviceId, message);
    if (updateWatermark)
        co_await raiseWatermark(executor, message.employeeId, message.seq, deviceId);
}

QCoro::Task<> MessageStore::updateWithDeviceId(QString deviceId, ChatMessage message, bool updateWatermark) {
    auto database = db();
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&](SqlExecutor &transaction) -> QCoro::Task<> {
        co_await updateInside(transaction, deviceId, message, updateWatermark);
    };
    co_await database->transaction(body);
}

QCoro::Task<> MessageStore::updateStatus(QString deviceId, QString uuid, MessageStatus status,
                                         std::optional<QString> processingError) {
    auto database = db();
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&](SqlExecutor &transaction) -> QCoro::Task<> {
        const SqlRows rows =
            co_await transaction.query(QStringLiteral("SELECT * FROM messages WHERE uuid = ?"), sqlArgs(uuid));
        if (rows.isEmpty())
            co_return;
        ChatMessage message = MessageMapper::fromRow(rows.first());
        message.status = status;
        if (processingError)
            message.processingError = processingError;
        message.updatedAt = Moment::now();
        message.seq = co_await nextSeq(transaction, deviceId);
        co_await updateInside(transaction, deviceId, message, false);
    };
    co_await database->transaction(body);
}

QCoro::Task<std::optional<ChatMessage>> MessageStore::find(QString uuid) {
    auto database = db();
    const SqlRows rows = co_await database->query(QStringLiteral("SELECT * FROM messages WHERE uuid = ?"), sqlArgs(uuid));
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return MessageMapper::fromRow(rows.first());
}

QCoro::Task<QList<ChatMessage>> MessageStore::getMessages(QString deviceId, QString employeeId,
                                                          std::optional<std::int64_t> limit,
                                                          std::optional<std::int64_t> offset) {
    auto database = db();
    QString sql = QStringLiteral("SELECT * FROM messages WHERE employee_id = ? AND device_id = ? AND deleted = 0 "
                                 "ORDER BY create_time ASC, seq ASC, uuid ASC");
    SqlArgs args = sqlArgs(employeeId, deviceId);
    const bool hasLimit = limit && *limit > 0;
    const bool hasOffset = offset && *offset > 0;
    if (hasLimit) {
        sql += QStringLiteral(" LIMIT ?");
        args.append(static_cast<long long>(*limit));
    } else if (hasOffset) {
        sql += QStringLiteral(" LIMIT -1"); // SQLite takes an offset only after a limit
    }
    if (hasOffset) {
        sql += QStringLiteral(" OFFSET ?");
        args.append(static_cast<long long>(*offset));
    }
    const SqlRows rows = co_await database->query(sql, args);
    co_return messageList(rows);
}

QCoro::Task<QList<ChatMessage>> MessageStore::getMessagesAfterSeq(QString employeeId, std::int64_t seq,
                                                                  QString deviceId, std::int64_t limit) {
    auto database = db();
    SqlArgs args = sqlArgs(employeeId, static_cast<long long>(seq));
    // "+employee_id" keeps the planner on the seq index: it walks the numbers in order
    // and stops after the page, instead of sorting the whole conversation.
    QString sql = QStringLiteral("SELECT * FROM messages WHERE +employee_id = ? AND seq > ?") +
                  deviceFilter(deviceId, args) + QStringLiteral(" ORDER BY seq ASC LIMIT ?");
    args.append(static_cast<long long>(limit));
    const SqlRows rows = co_await database->query(sql, args);
    co_return messageList(rows);
}

QCoro::Task<std::int64_t> MessageStore::getMaxSeqForEmployeeAll(QString employeeId, QString deviceId) {
    auto database = db();
    SqlArgs args = sqlArgs(employeeId);
    const QString sql = QStringLiteral("SELECT COALESCE(MAX(seq), 0) as max_seq FROM messages WHERE employee_id = ?") +
                        deviceFilter(deviceId, args);
    const SqlRows rows = co_await database->query(sql, args);
    co_return rows.first().value(QStringLiteral("max_seq")).toInt(0);
}

QCoro::Task<std::int64_t> MessageStore::getMinSeqForEmployee(QString employeeId, QString deviceId) {
    auto database = db();
    SqlArgs args = sqlArgs(employeeId);
    const QString sql =
        QStringLiteral("SELECT COALESCE(MIN(seq), 0) as min_seq FROM messages WHERE employee_id = ? AND deleted = 0") +
        deviceFilter(deviceId, args);
    const SqlRows rows = co_await database->query(sql, args);
    co_return rows.first().value(QStringLiteral("min_seq")).toInt(0);
}

QCoro::Task<std::optional<ChatMessage>> MessageStore::getLastMessage(QString deviceId, QString employeeId) {
    auto database = db();
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT * FROM messages WHERE employee_id = ? AND device_id = ? AND deleted = 0 "
                       "ORDER BY create_time DESC LIMIT 1"),
        sqlArgs(employeeId, deviceId));
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return MessageMapper::fromRow(rows.first());
}

QCoro::Task<QStringList> MessageStore::getStaleLocalToolCallMessages(QString employeeId, QString deviceId) {
    auto database = db();
    const QString conditions = QStringLiteral(" AND uuid LIKE 'local_toolcall_%' AND processing_status = 'processing' "
                                              "AND deleted = 0");
    const auto uuids = [](const SqlRows &rows) {
        QStringList out;
        for (const SqlRow &row : rows)
            out.append(row.value(QStringLiteral("uuid")).toText());
        return out;
    };
    if (!deviceId.isEmpty()) {
        std::exception_ptr failure;
        try {
            messageStoreLog().debug(QStringLiteral("getStaleLocalToolCallMessages"));
            const SqlRows rows = co_await database->query(
                QStringLiteral("SELECT uuid FROM messages WHERE employee_id = ? AND device_id = ?") + conditions,
                sqlArgs(employeeId, deviceId));
            messageStoreLog().debug(QStringLiteral("success"));
            co_return uuids(rows);
        } catch (...) {
            failure = std::current_exception();
        }
        messageStoreLog().error(QStringLiteral("unknown error"), failure);
    }
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT uuid FROM messages WHERE employee_id = ?") + conditions, sqlArgs(employeeId));
    co_return uuids(rows);
}

QCoro::Task<std::int64_t> MessageStore::markAsReadByEmployee(QString employeeId, QString deviceId) {
    auto database = db();
    SqlArgs args = sqlArgs(nowMilliseconds(), employeeId);
    const QString sql = QStringLiteral("UPDATE messages SET is_read = 1, update_time = ? WHERE employee_id = ? "
                                       "AND role = 'assistant' AND is_read = 0 AND deleted = 0") +
                        deviceFilter(deviceId, args);
    co_return co_await database->execute(sql, args);
}

QCoro::Task<std::int64_t> MessageStore::markAsReadBySeq(QString employeeId, std::int64_t seq, QString deviceId) {
    auto database = db();
    SqlArgs args = sqlArgs(nowMilliseconds(), employeeId, static_cast<long long>(seq));
    const QString sql = QStringLiteral("UPDATE messages SET is_read = 1, update_time = ? WHERE employee_id = ? "
                                       "AND seq <= ? AND role = 'assistant' AND is_read = 0 AND deleted = 0") +
                        deviceFilter(deviceId, args);
    co_return co_await database->execute(sql, args);
}

QCoro::Task<> MessageStore::markAsReadByUuid(QString uuid) {
    auto database = db();
    co_await database->execute(
        QStringLiteral("UPDATE messages SET is_read = 1, update_time = ? WHERE uuid = ? AND is_read = 0 AND deleted = 0"),
        sqlArgs(nowMilliseconds(), uuid));
}

QCoro::Task<QHash<QString, bool>> MessageStore::getReadStatusMap(QString employeeId, QString deviceId) {
    auto database = db();
    SqlArgs args = sqlArgs(employeeId);
    const QString sql = QStringLiteral("SELECT uuid, is_read FROM messages WHERE employee_id = ? "
                                       "AND role = 'assistant' AND deleted = 0") +
                        deviceFilter(deviceId, args);
    const SqlRows rows = co_await database->query(sql, args);
    QHash<QString, bool> read;
    for (const SqlRow &row : rows)
        read.insert(row.value(QStringLiteral("uuid")).toText(), row.value(QStringLiteral("is_read")).toInt(0) == 1);
    co_return read;
}

QCoro::Task<> MessageStore::softDeleteForSync(QString uuid, QString deviceId) {
    validateDeviceId(deviceId, "getNextSeq");
    auto database = db();
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&](SqlExecutor &transaction) -> QCoro::Task<> {
        const std::int64_t seq = co_await nextSeq(transaction, deviceId);
        const long long now = nowMilliseconds();
        co_await transaction.execute(QStringLiteral("UPDATE messages SET deleted = 1, seq = ?, update_time = ? WHERE uuid = ?"),
                                     sqlArgs(static_cast<long long>(seq), now, uuid));
        co_await transaction.execute(
            QStringLiteral("INSERT INTO sync_watermark (employee_id, device_id, last_seq, update_time) "
                           "SELECT employee_id, COALESCE(device_id, ''), ?, ? FROM messages WHERE uuid = ? "
                           "ON CONFLICT(employee_id, device_id) DO UPDATE SET "
                           "last_seq = MAX(last_seq, excluded.last_seq), update_time = excluded.update_time"),
            sqlArgs(static_cast<long long>(seq), now, uuid));
    };
    co_await database->transaction(body);
}

QCoro::Task<> MessageStore::remove(QString uuid) {
    auto database = db();
    co_await database->execute(QStringLiteral("DELETE FROM messages WHERE uuid = ?"), sqlArgs(uuid));
}

QCoro::Task<> MessageStore::deleteBySession(QString deviceId, QString employeeId) {
    auto database = db();
    co_await database->execute(QStringLiteral("DELETE FROM messages WHERE employee_id = ? AND device_id = ?"),
                               sqlArgs(employeeId, deviceId));
}

QCoro::Task<std::int64_t> MessageStore::deleteBeforeSeq(QString employeeId, std::int64_t seq, QString deviceId) {
    auto database = db();
    SqlArgs args = sqlArgs(employeeId, static_cast<long long>(seq));
    const QString sql = QStringLiteral("DELETE FROM messages WHERE employee_id = ? AND seq < ?") +
                        deviceFilter(deviceId, args);
    co_return co_await database->execute(sql, args);
}

} // namespace zorv::pilot
