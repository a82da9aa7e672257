#include "zorvpilot/persistence/stores/message_store.h"

#include "persistence/stores/store_access.h"
#include "zorvpilot/persistence/stores/message_mapper.h"
#include "zorvpilot/utils/logger.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <tuple>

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


// ---- pages far into a conversation ----
//
// A page at offset N of the live order walks the N rows before it. The store keeps, per
// conversation, the sort key of the first row of pages it has read, with the state of
// the connection at that read; a later page near one of them is read from that row on
// and is taken only when it was read in the same state (nothing written on this
// connection, no other connection's commit, no schema change in between).

// Offsets below this are read by walking: the walk is short.
constexpr std::int64_t kFarPageOffset = 1000;
// Known first rows per conversation, and conversations remembered.
constexpr std::size_t kAnchorsPerConversation = 64;
constexpr std::size_t kConversationsWithAnchors = 32;

// Appended to page reads: the connection's state as the statement sees it.
const QString kPageStateColumns = QStringLiteral(
    ", total_changes() AS page_state_changes, (SELECT data_version FROM pragma_data_version) AS page_state_data, "
    "(SELECT schema_version FROM pragma_schema_version) AS page_state_schema");
const QString kLiveRows = QStringLiteral(" FROM messages WHERE employee_id = ? AND device_id = ? AND deleted = 0");
const QString kAscending = QStringLiteral(" ORDER BY create_time ASC, seq ASC, uuid ASC");
const QString kDescending = QStringLiteral(" ORDER BY create_time DESC, seq DESC, uuid DESC");

struct PageState {
    std::int64_t changes = -1;
    std::int64_t data = -1;
    std::int64_t schema = -1;
    friend bool operator==(const PageState &, const PageState &) = default;
};

// The sort key of one row.
struct PageAnchor {
    SqlValue createTime;
    SqlValue seq;
    SqlValue uuid;
};

std::optional<PageState> pageStateOf(const SqlRow &row) {
    const SqlValue changes = row.value(QStringLiteral("page_state_changes"));
    const SqlValue data = row.value(QStringLiteral("page_state_data"));
    const SqlValue schema = row.value(QStringLiteral("page_state_schema"));
    if (!changes.isInt() || !data.isInt() || !schema.isInt())
        return std::nullopt;
    return PageState{changes.toInt(), data.toInt(), schema.toInt()};
}

// Rows whose key is NULL in part never serve as anchors.
std::optional<PageAnchor> pageAnchorOf(const SqlRow &row) {
    PageAnchor anchor{row.value(QStringLiteral("create_time")), row.value(QStringLiteral("seq")),
                      row.value(QStringLiteral("uuid"))};
    if (anchor.createTime.isNull() || anchor.seq.isNull() || anchor.uuid.isNull())
        return std::nullopt;
    return anchor;
}

class PageAnchors {
public:
    using Key = std::tuple<const SqliteDatabase *, QString, QString>;

    struct Pick {
        std::int64_t position;
        PageAnchor anchor;
        PageState state;
    };

    // The known row nearest to `offset`, when it is nearer than the start.
    std::optional<Pick> nearest(const std::shared_ptr<SqliteDatabase> &database, const Key &key, std::int64_t offset) {
        std::lock_guard guard(_mutex);
        const auto it = _conversations.find(key);
        if (it == _conversations.end())
            return std::nullopt;
        if (it->second.database.lock() != database) { // a closed connection, its address taken again
            _conversations.erase(it);
            return std::nullopt;
        }
        const std::map<std::int64_t, PageAnchor> &rows = it->second.rows;
        std::optional<Pick> best;
        auto consider = [&](std::map<std::int64_t, PageAnchor>::const_iterator at) {
            if (at == rows.end())
                return;
            const std::int64_t distance = std::abs(at->first - offset);
            if (distance < offset && (!best || distance < std::abs(best->position - offset)))
                best = Pick{at->first, at->second, it->second.state};
        };
        const auto above = rows.lower_bound(offset);
        consider(above);
        if (above != rows.begin())
            consider(std::prev(above));
        return best;
    }

    void remember(const std::shared_ptr<SqliteDatabase> &database, const Key &key, std::int64_t position,
                  PageAnchor anchor, PageState state) {
        std::lock_guard guard(_mutex);
        auto it = _conversations.find(key);
        if (it == _conversations.end()) {
            if (_conversations.size() >= kConversationsWithAnchors)
                _conversations.clear();
            it = _conversations.emplace(key, Conversation{}).first;
        }
        Conversation &conversation = it->second;
        if (conversation.database.lock() != database || !(conversation.state == state)) {
            conversation.rows.clear();
            conversation.database = database;
            conversation.state = state;
        }
        conversation.rows.insert_or_assign(position, std::move(anchor));
        while (conversation.rows.size() > kAnchorsPerConversation) {
            // The known row farthest from the new one goes.
            const auto first = conversation.rows.begin();
            const auto last = std::prev(conversation.rows.end());
            conversation.rows.erase(position - first->first > last->first - position ? first : last);
        }
    }

private:
    struct Conversation {
        std::weak_ptr<SqliteDatabase> database;
        PageState state;
        std::map<std::int64_t, PageAnchor> rows;
    };
    std::mutex _mutex;
    std::map<Key, Conversation> _conversations;
};

PageAnchors &pageAnchors() {
    static PageAnchors anchors;
    return anchors;
}

// "From the anchor on" and "before the anchor" in the live order. The lone bound on
// create_time lets the (employee_id, device_id, create_time) index narrow the walk.
const QString kFromAnchor = QStringLiteral(
    " AND create_time >= ? AND (create_time > ? OR seq > ? OR (seq = ? AND uuid >= ?))");
const QString kBeforeAnchor = QStringLiteral(
    " AND create_time <= ? AND (create_time < ? OR seq < ? OR (seq = ? AND (uuid < ? OR uuid IS NULL)))");

SqlArgs anchorArgs(const QString &employeeId, const QString &deviceId, const PageAnchor &a) {
    return sqlArgs(employeeId, deviceId, a.createTime, a.createTime, a.seq, a.seq, a.uuid);
}

// Rows `offset` … `offset + limit - 1` of the live order read from a known row at
// `pick.position`, or none when the rows were not read in the state the row was known in.
QCoro::Task<std::optional<SqlRows>> readPageNearAnchor(SqliteDatabase &database, QString deviceId, QString employeeId,
                                                       std::int64_t limit, std::int64_t offset, PageAnchors::Pick pick) {
    const auto sameState = [&](const SqlRows &rows) {
        for (const SqlRow &row : rows)
            if (!(pageStateOf(row) == std::optional<PageState>(pick.state)))
                return false;
        return true;
    };
    if (pick.position <= offset) {
        SqlArgs args = anchorArgs(employeeId, deviceId, pick.anchor);
        args.append(static_cast<long long>(limit));
        args.append(static_cast<long long>(offset - pick.position));
        const SqlRows rows = co_await database.query(QStringLiteral("SELECT *") + kPageStateColumns + kLiveRows +
                                                         kFromAnchor + kAscending + QStringLiteral(" LIMIT ? OFFSET ?"),
                                                     args);
        // An empty page cannot show its state.
        if (rows.isEmpty() || !sameState(rows))
            co_return std::nullopt;
        co_return rows;
    }
    // Rows before the known one, read backwards; a page reaching past it reads on from it.
    const std::int64_t before = std::min(limit, pick.position - offset);
    std::optional<SqlRows> page;
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&](SqlExecutor &reading) -> QCoro::Task<> {
        SqlArgs args = anchorArgs(employeeId, deviceId, pick.anchor);
        args.append(static_cast<long long>(before));
        args.append(static_cast<long long>(pick.position - offset - before));
        const SqlRows backwards = co_await reading.query(QStringLiteral("SELECT *") + kPageStateColumns + kLiveRows +
                                                             kBeforeAnchor + kDescending +
                                                             QStringLiteral(" LIMIT ? OFFSET ?"),
                                                         args);
        if (backwards.size() != before || !sameState(backwards))
            co_return;
        SqlRows rows;
        rows.reserve(limit);
        for (auto it = backwards.crbegin(); it != backwards.crend(); ++it)
            rows.append(*it);
        if (before < limit) {
            SqlArgs onwards = anchorArgs(employeeId, deviceId, pick.anchor);
            onwards.append(static_cast<long long>(limit - before));
            const SqlRows after = co_await reading.query(QStringLiteral("SELECT *") + kPageStateColumns + kLiveRows +
                                                             kFromAnchor + kAscending + QStringLiteral(" LIMIT ?"),
                                                         onwards);
            if (!sameState(after))
                co_return;
            rows.append(after);
        }
        page = std::move(rows);
    };
    // One read transaction: nothing is written between the two reads.
    co_await database.readTransaction(body);
    co_return page;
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
    const bool hasLimit = limit && *limit > 0;
    const bool hasOffset = offset && *offset > 0;
    const bool far = hasLimit && hasOffset && *offset >= kFarPageOffset;
    const PageAnchors::Key key{database.get(), deviceId, employeeId};
    if (far) {
        if (const auto pick = pageAnchors().nearest(database, key, *offset)) {
            const std::optional<SqlRows> rows =
                co_await readPageNearAnchor(*database, deviceId, employeeId, *limit, *offset, *pick);
            if (rows) {
                if (const auto anchor = pageAnchorOf(rows->first()))
                    pageAnchors().remember(database, key, *offset, *anchor, pick->state);
                co_return messageList(*rows);
            }
        }
    }
    QString sql = QStringLiteral("SELECT *") + (far ? kPageStateColumns : QString()) + kLiveRows + kAscending;
    SqlArgs args = sqlArgs(employeeId, deviceId);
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
    if (far && !rows.isEmpty()) {
        const std::optional<PageAnchor> anchor = pageAnchorOf(rows.first());
        const std::optional<PageState> state = pageStateOf(rows.first());
        if (anchor && state)
            pageAnchors().remember(database, key, *offset, *anchor, *state);
    }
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
