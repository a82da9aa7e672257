/*
 * Stores the chat messages of conversations, a conversation being one employee on one device, and
 * numbers them with a per-device seq. Writes run in transactions that take a number, write the row
 * and usually raise the conversation's entry in sync_watermark. Reads return live rows in a fixed
 * order of time, seq and uuid. Pages at far offsets start from remembered rows, kept in a
 * process-wide cache and corrected by a change log, and fall back to a plain walk. Other methods
 * track read state, delete rows and summarise a conversation for comparison.
 */
#include "zorvpilot/persistence/stores/message_store.h"

#include "persistence/stores/store_access.h"
#include "zorvpilot/persistence/stores/message_mapper.h"
#include "zorvpilot/utils/logger.h"
#include "zorvline_shared/on_worker.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

namespace zorv::pilot {
namespace {

const Logger &messageStoreLog() {
    static const Logger log(QStringLiteral("MessageStore"));
    return log;
}

long long nowMilliseconds() { return static_cast<long long>(Moment::now().millisecondsSinceEpoch()); }

// Column list and placeholders both come from MessageMapper::columns(), so they fit toSqlParams().
// A stored row with the same unique key is replaced as a whole.
const QString &messageInsertSql() {
    static const QString sql = QStringLiteral("INSERT OR REPLACE INTO messages (") +
                               MessageMapper::columns().join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                               placeholders(MessageMapper::columns().size()) + u')';
    return sql;
}

QList<ChatMessage> messageList(const SqlRows &rows) { return MessageMapper::fromRows(rows); }

// From this many rows a read is mapped on a pool thread.
constexpr qsizetype kPoolMappedRows = 256;

// Every column but the conversation's own two, which a read of one conversation knows: a long
// conversation is read without two texts per row.
QString conversationColumns() {
    QStringList columns = MessageMapper::columns();
    // Rows read this way carry no employee id, so getMessages() and getNewestMessages() put it
    // back into the messages afterwards.
    columns.removeOne(QStringLiteral("employee_id"));
    columns.removeOne(QStringLiteral("device_id"));
    return columns.join(QStringLiteral(", "));
}

// " AND device_id = ?" when the device id names one.
QString deviceFilter(const QString &deviceId, SqlArgs &args) {
    // An empty id means all devices and adds neither text nor argument. Otherwise the argument
    // goes to the end of `args`, so a caller must add this piece where the next placeholder
    // belongs, and append later arguments, such as a limit, after the call.
    if (deviceId.isEmpty())
        return {};
    args.append(deviceId);
    return QStringLiteral(" AND device_id = ?");
}


// ---- pages far into a conversation ----
//
// A page at offset N of the live order walks the N rows before it. The store keeps, per
// conversation, known rows: the sort key of a live row and how many live rows sort before
// it. Temporary triggers of the connection log each row that joins or leaves a live order
// (MessageSchema::ensurePageTracking); a known count is brought up to date by the logged
// rows before its key, so a page is read from the nearest known row whatever this
// connection wrote since. Another connection's commit or a schema change forgets them.

// Offsets below this are read by walking: the walk is short.
constexpr std::int64_t kFarPageOffset = 1000;
// Known rows per conversation, and conversations remembered.
constexpr std::size_t kAnchorsPerConversation = 64;
// The map is emptied when a new conversation would go beyond this number, which costs later far
// pages one walk each.
constexpr std::size_t kConversationsWithAnchors = 32;

// Takes employee and device in this order; the argument lists of the page queries start with these
// two.
const QString kLiveRows = QStringLiteral(" FROM messages WHERE employee_id = ? AND device_id = ? AND deleted = 0");
// The uuid decides between rows of equal time and seq, so the order stays the same from one page
// query to the next and pages neither overlap nor skip rows. kDescending must remain its exact
// reverse, because pages read backwards are turned round.
const QString kAscending = QStringLiteral(" ORDER BY create_time ASC, seq ASC, uuid ASC");
const QString kDescending = QStringLiteral(" ORDER BY create_time DESC, seq DESC, uuid DESC");

// What another connection or a schema change alters unseen by the change log.
struct PageVersions {
    // data_version changes when another connection commits, schema_version when the schema
    // changes. -1 means not read yet.
    std::int64_t data = -1;
    std::int64_t schema = -1;
    friend bool operator==(const PageVersions &, const PageVersions &) = default;
};

// A live row's sort key, the number of live rows before it and the last logged change
// that number takes in.
struct PageAnchor {
    // The three key parts in the order of kAscending.
    SqlValue createTime;
    SqlValue seq;
    SqlValue uuid;
    // Equals the row's offset in the live order: 0 for the first live row, 1200 when 1200 live
    // rows come before it.
    std::int64_t position = 0;
    // Changes with a higher log id are not yet counted in `position`; readFarPage() adds them
    // before use.
    std::int64_t lastChange = 0;
    // Ignores position and lastChange, so a fresher entry for the same row is recognised and takes
    // the place of the old one.
    bool sameKey(const PageAnchor &other) const {
        return createTime == other.createTime && seq == other.seq && uuid == other.uuid;
    }
};

// Rows whose key is NULL in part never serve as anchors.
std::optional<PageAnchor> pageAnchorOf(const SqlRow &row, std::int64_t position, std::int64_t lastChange) {
    PageAnchor anchor{row.value(QStringLiteral("create_time")), row.value(QStringLiteral("seq")),
                      row.value(QStringLiteral("uuid")), position, lastChange};
    // The anchor conditions compare with these values, and in SQL a comparison with NULL is not
    // true, so such a row could not mark a place in the order.
    if (anchor.createTime.isNull() || anchor.seq.isNull() || anchor.uuid.isNull())
        return std::nullopt;
    return anchor;
}

// In-memory cache of known rows per connection and conversation. Its two methods lock the mutex,
// and nearest() hands out copies, so nothing points into the cache once the lock is released.
// Entries are hints: whether one still holds is decided in readFarPage() against the state of the
// database.
class PageAnchors {
public:
    using Key = std::tuple<const SqliteDatabase *, QString, QString>;

    // The versions belong to the moment the anchor was recorded and are compared with the current
    // ones before it is used.
    struct Known {
        PageVersions versions;
        PageAnchor anchor;
    };

    // The known row nearest to `offset`, when it is nearer than the start.
    std::optional<Known> nearest(const std::shared_ptr<SqliteDatabase> &database, const Key &key, std::int64_t offset) {
        std::lock_guard guard(_mutex);
        const auto it = _conversations.find(key);
        if (it == _conversations.end())
            return std::nullopt;
        // The key holds a bare address, which a new connection may reuse after the old one is
        // gone. The weak pointer tells the two apart, and the stale entry is dropped.
        if (it->second.database.lock() != database) { // a closed connection, its address taken again
            _conversations.erase(it);
            return std::nullopt;
        }
        const PageAnchor *best = nullptr;
        for (const PageAnchor &anchor : it->second.anchors) {
            const std::int64_t distance = std::abs(anchor.position - offset);
            // An anchor has to be nearer than row 0, else walking from the start is as short. For
            // offset 5000, anchors at 4800 and 5900 are 200 and 900 away, so 4800 wins; one at
            // 10000 is 5000 away and does not qualify.
            if (distance < offset && (!best || distance < std::abs(best->position - offset)))
                best = &anchor;
        }
        if (!best)
            return std::nullopt;
        return Known{it->second.versions, *best};
    }

    // Known rows read with `versions` and the change log starting at `firstChange`; rows
    // known before with other versions, or older than the log, go.
    void remember(const std::shared_ptr<SqliteDatabase> &database, const Key &key, PageVersions versions,
                  std::int64_t firstChange, std::initializer_list<PageAnchor> anchors) {
        // Merges new known rows into the conversation's entry. The list must not be empty, since
        // its last element serves as the reference point for eviction.
        std::lock_guard guard(_mutex);
        auto it = _conversations.find(key);
        if (it == _conversations.end()) {
            if (_conversations.size() >= kConversationsWithAnchors)
                _conversations.clear();
            it = _conversations.emplace(key, Conversation{}).first;
        }
        Conversation &conversation = it->second;
        // Counts taken under other versions, or on another connection, cannot be corrected by this
        // log, so the entry starts again.
        if (conversation.database.lock() != database || !(conversation.versions == versions)) {
            conversation.anchors.clear();
            conversation.database = database;
            conversation.versions = versions;
        }
        std::vector<PageAnchor> &known = conversation.anchors;
        // An anchor needs the log entries after its lastChange. With a log starting at 50, one
        // with lastChange 49 is kept, while one with 48 goes because entry 49 is no longer there.
        // An empty log gives 0 and removes nothing.
        std::erase_if(known, [&](const PageAnchor &a) { return a.lastChange + 1 < firstChange; });
        for (const PageAnchor &anchor : anchors) {
            const auto same = std::find_if(known.begin(), known.end(),
                                           [&](const PageAnchor &other) { return other.sameKey(anchor); });
            // The same row with a newer count replaces the old entry, so a key appears once in the
            // list.
            if (same != known.end())
                *same = anchor;
            else
                known.push_back(anchor);
        }
        // getMessages() puts the first row of the page last in the list, so this is where the
        // reader is now, and anchors around it survive.
        const std::int64_t latest = (anchors.end() - 1)->position;
        while (known.size() > kAnchorsPerConversation) {
            // The known row farthest from the latest one goes.
            const auto farthest = std::max_element(known.begin(), known.end(), [&](const PageAnchor &a, const PageAnchor &b) {
                return std::abs(a.position - latest) < std::abs(b.position - latest);
            });
            known.erase(farthest);
        }
    }

private:
    struct Conversation {
        // Weak, so that the cache does not keep a closed database open.
        std::weak_ptr<SqliteDatabase> database;
        PageVersions versions;
        std::vector<PageAnchor> anchors;
    };
    // Guards _conversations, which stores and threads share through pageAnchors().
    std::mutex _mutex;
    std::map<Key, Conversation> _conversations;
};

// One cache for the process, which is why the key includes the database.
PageAnchors &pageAnchors() {
    static PageAnchors anchors;
    return anchors;
}

// "From the anchor on" and "before the anchor" in the live order. The lone bound on
// create_time lets the index narrow the walk.
const QString kFromAnchor = QStringLiteral(
    " AND create_time >= ? AND (create_time > ? OR seq > ? OR (seq = ? AND uuid >= ?))");
// Takes the same five values in the same order as kFromAnchor. The first bound already limits
// create_time, so the group only has to tell apart rows of equal time. A NULL uuid sorts first in
// SQLite and therefore counts as before the anchor.
const QString kBeforeAnchor = QStringLiteral(
    " AND create_time <= ? AND (create_time < ? OR seq < ? OR (seq = ? AND (uuid < ? OR uuid IS NULL)))");

// Employee and device for kLiveRows, then the five anchor values. Callers append limit and offset
// behind them.
SqlArgs anchorArgs(const QString &employeeId, const QString &deviceId, const PageAnchor &a) {
    return sqlArgs(employeeId, deviceId, a.createTime, a.createTime, a.seq, a.seq, a.uuid);
}

// The versions, the change log's first and last entries and, with a known row, the sum
// of the changes logged after it before its key (NULL parts sort first, as in the order).
const QString kPageState = QStringLiteral(
    "SELECT (SELECT data_version FROM pragma_data_version) AS page_data, "
    "(SELECT schema_version FROM pragma_schema_version) AS page_schema, "
    "COALESCE((SELECT MIN(id) FROM temp.message_page_changes), 0) AS page_first, "
    "COALESCE((SELECT MAX(id) FROM temp.message_page_changes), 0) AS page_last");
// Appended to kPageState when a known row is at hand. If three rows were added before its key and
// one was removed since, the sum is 2 and a position of 1200 becomes 1202. SUM over no entries is
// NULL, hence the outer COALESCE.
const QString kPageShift = QStringLiteral(
    ", COALESCE((SELECT SUM(delta) FROM temp.message_page_changes WHERE id > ? AND employee_id = ? AND device_id = ? "
    "AND (create_time IS NULL OR create_time < ? OR (create_time = ? AND (seq IS NULL OR seq < ? OR "
    "(seq = ? AND (uuid IS NULL OR uuid < ?)))))), 0) AS page_shift");

// Rows `offset` … `offset + limit - 1` of the live order read from `anchor`, `position`
// rows in; none when the rows found do not fit that count.
QCoro::Task<std::optional<SqlRows>> readPageNearAnchor(SqlExecutor &reading, const QString &deviceId,
                                                       const QString &employeeId, std::int64_t limit,
                                                       std::int64_t offset, const PageAnchor &anchor,
                                                       std::int64_t position) {
    // Forwards: skip from the anchor to the offset. An anchor at 4800 and offset 5000 give OFFSET
    // 200. At equal positions the skip is 0 and the anchor row itself is the first result, since
    // kFromAnchor includes it.
    if (position <= offset) {
        SqlArgs args = anchorArgs(employeeId, deviceId, anchor);
        args.append(static_cast<long long>(limit));
        args.append(static_cast<long long>(offset - position));
        const SqlRows rows = co_await reading.query(QStringLiteral("SELECT *") + kLiveRows + kFromAnchor + kAscending +
                                                        QStringLiteral(" LIMIT ? OFFSET ?"),
                                                    args);
        // The number of rows is not checked here, because a page at the end of a conversation is
        // short by nature.
        co_return rows;
    }
    // Rows before the known one, read backwards; a page reaching past it reads on from it.
    const std::int64_t before = std::min(limit, position - offset);
    SqlArgs args = anchorArgs(employeeId, deviceId, anchor);
    args.append(static_cast<long long>(before));
    // Counted backwards from the anchor. With position 5900, offset 5000 and limit 50, 850 rows
    // are skipped and the rows at 5049 down to 5000 are read.
    args.append(static_cast<long long>(position - offset - before));
    const SqlRows backwards = co_await reading.query(QStringLiteral("SELECT *") + kLiveRows + kBeforeAnchor +
                                                         kDescending + QStringLiteral(" LIMIT ? OFFSET ?"),
                                                     args);
    // Before the anchor there must be as many rows as its position says. A different number means
    // that the position does not fit, and the caller then walks from the start.
    if (backwards.size() != before)
        co_return std::nullopt;
    SqlRows rows;
    rows.reserve(limit);
    // Turns the descending rows back into list order.
    for (auto it = backwards.crbegin(); it != backwards.crend(); ++it)
        rows.append(*it);
    // The page crosses the anchor. With position 5020, offset 5000 and limit 50, 20 rows were read
    // backwards and 30 follow from the anchor on.
    if (before < limit) {
        SqlArgs onwards = anchorArgs(employeeId, deviceId, anchor);
        onwards.append(static_cast<long long>(limit - before));
        const SqlRows after = co_await reading.query(QStringLiteral("SELECT *") + kLiveRows + kFromAnchor + kAscending +
                                                         QStringLiteral(" LIMIT ?"),
                                                     onwards);
        rows.append(after);
    }
    co_return rows;
}

// A page with the database state it was read in, which is what the cache needs to remember rows of
// it.
struct FarPage {
    SqlRows rows;
    PageVersions versions;
    std::int64_t firstChange = 0;
    std::int64_t lastChange = 0;
    std::optional<PageAnchor> used; // the known row read from, brought up to date
};

// A page at a far offset, read in one read transaction from `known` when it still holds,
// else by walking. Throws when the connection has no change log.
QCoro::Task<FarPage> readFarPage(SqliteDatabase &database, QString deviceId, QString employeeId, std::int64_t limit,
                                 std::int64_t offset, std::optional<PageAnchors::Known> known) {
    FarPage page;
    // Runs as a coroutine inside the read transaction and fills `page` by reference. Versions,
    // change log and rows are read in the same snapshot, so a write in between cannot make the
    // count and the rows disagree.
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&](SqlExecutor &reading) -> QCoro::Task<> {
        QString sql = kPageState;
        SqlArgs args;
        if (known) {
            const PageAnchor &a = known->anchor;
            sql += kPageShift;
            // Eight values for the placeholders of kPageShift: the log id, the conversation's two
            // ids, then the key with time and seq given twice.
            args = sqlArgs(static_cast<long long>(a.lastChange), employeeId, deviceId, a.createTime, a.createTime,
                           a.seq, a.seq, a.uuid);
        }
        const SqlRows stateRows = co_await reading.query(sql, args);
        const SqlRow &state = stateRows.first();
        // These values go back to the cache with the page, also when the page was read by walking.
        page.versions = {state.value(QStringLiteral("page_data")).toInt(-1),
                         state.value(QStringLiteral("page_schema")).toInt(-1)};
        page.lastChange = state.value(QStringLiteral("page_last")).toInt(0);
        page.firstChange = state.value(QStringLiteral("page_first")).toInt(0);
        const std::int64_t firstChange = page.firstChange;
        // The log keeps a bounded tail: a known row older than it cannot be brought up to date.
        const bool holds = known && known->versions == page.versions && known->anchor.lastChange <= page.lastChange &&
                           (firstChange == 0 || known->anchor.lastChange + 1 >= firstChange);
        // The versions must be unchanged, the anchor's last change must not lie beyond the log,
        // and no entry since then may have been dropped. An anchor with lastChange 480 needs the
        // log to start at 481 or earlier, unless the log is empty.
        if (holds) {
            PageAnchor used = known->anchor;
            // Brings the copy up to date; the cached original changes only when getMessages()
            // remembers this one.
            used.position += state.value(QStringLiteral("page_shift")).toInt(0);
            used.lastChange = page.lastChange;
            const std::optional<SqlRows> rows =
                co_await readPageNearAnchor(reading, deviceId, employeeId, limit, offset, used, used.position);
            if (rows) {
                page.rows = *rows;
                page.used = used;
                // Leaves only the body; the transaction still ends normally and the page is
                // returned below.
                co_return;
            }
        }
        // The fallback when no anchor holds or its count did not fit: walk the live order from its
        // first row. `used` stays empty, so the old anchor is not remembered again.
        SqlArgs walk = sqlArgs(employeeId, deviceId, static_cast<long long>(limit), static_cast<long long>(offset));
        page.rows = co_await reading.query(QStringLiteral("SELECT *") + kLiveRows + kAscending +
                                               QStringLiteral(" LIMIT ? OFFSET ?"),
                                           walk);
    };
    co_await database.readTransaction(body);
    co_return page;
}
} // namespace

MessageStore::MessageStore(DatabaseManager &databaseManager) : _databaseManager(databaseManager) {}

std::shared_ptr<SqliteDatabase> MessageStore::db() const { return storeDatabase(_databaseManager, "MessageStore"); }

// Throws StateError for an empty id or "default", so nothing gets numbered or filed under a device
// that does not exist. `source` only names the caller in the message.
void MessageStore::validateDeviceId(const QString &deviceId, const char *source) {
    if (!deviceId.isEmpty() && deviceId != QLatin1String("default"))
        return;
    const QString message = QStringLiteral("[MessageStore] deviceId 无效 (value=\"") + deviceId +
                            QStringLiteral("\"), 调用来源: ") + QLatin1String(source) +
                            QStringLiteral("。deviceId 不允许为 null、空字符串或 \"default\"，必须传入真实设备标识。");
    throw StateError(message.toStdString());
}

// Returns the next seq of a device, counted across its employees. It takes the highest of the
// stored messages, last_seq and clear_seq: 40, 42 and 41 give 43. Because the watermark is
// included, a number recorded there is not handed out again after its message was deleted. Run it
// in the transaction that writes the row, otherwise two writers can get the same number.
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

// Replaces the whole row, so the message must be complete; a field left empty is not filled from
// the stored row.
QCoro::Task<> MessageStore::writeRow(SqlExecutor &executor, QString deviceId, ChatMessage message) {
    co_await executor.execute(messageInsertSql(), MessageMapper::toSqlParams(message, deviceId));
}

// Creates the conversation's watermark or raises it. MAX keeps last_seq from going back when an
// older message arrives later; update_time is set either way.
QCoro::Task<> MessageStore::raiseWatermark(SqlExecutor &executor, QString employeeId, std::int64_t seq,
                                           QString deviceId) {
    validateDeviceId(deviceId, "_updateWatermarkLastSeq");
    co_await executor.execute(
        QStringLiteral("INSERT INTO sync_watermark (employee_id, device_id, last_seq, update_time) VALUES (?, ?, ?, ?) "
                       "ON CONFLICT(employee_id, device_id) DO UPDATE SET "
                       "last_seq = MAX(last_seq, excluded.last_seq), update_time = excluded.update_time"),
        sqlArgs(employeeId, deviceId, static_cast<long long>(seq), nowMilliseconds()));
}

// Tells the next number without reserving it: a second call before a write returns the same value.
QCoro::Task<std::int64_t> MessageStore::getNextSeq(QString deviceId) {
    validateDeviceId(deviceId, "getNextSeq");
    auto database = db();
    co_return co_await nextSeq(*database, deviceId);
}

// Adds one message. A seq below 1 asks for a number from the device's sequence, taken in the same
// transaction as the write; a given seq is kept.
QCoro::Task<> MessageStore::addWithDeviceId(QString deviceId, ChatMessage message, bool updateWatermark) {
    validateDeviceId(deviceId, "addWithDeviceId");
    auto database = db();
    // The named function object and the locals it refers to stay alive until the transaction has
    // been awaited.
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&](SqlExecutor &transaction) -> QCoro::Task<> {
        if (message.seq < 1)
            message.seq = co_await nextSeq(transaction, deviceId);
        co_await writeRow(transaction, deviceId, message);
        if (updateWatermark)
            co_await raiseWatermark(transaction, message.employeeId, message.seq, deviceId);
    };
    co_await database->transaction(body);
}

// Writes a batch in one transaction and returns the messages as written, with their final seq. A
// message whose uuid belongs to another conversation is left out, so the result can be shorter
// than the input.
QCoro::Task<QList<ChatMessage>> MessageStore::addReceived(QList<ChatMessage> messages,
                                                          std::function<QCoro::Task<>(QString uuid)> beforeWrite) {
    QList<ChatMessage> written;
    if (messages.isEmpty())
        co_return written;
    auto database = db();
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&messages, &written,
                                                        &beforeWrite](SqlExecutor &transaction) -> QCoro::Task<> {
        // Starts from an empty list, so results of an earlier run of the body cannot remain in it.
        written.clear();
        // The conversation (employee, device) each uuid is stored under, asked in chunks.
        QHash<QString, std::pair<QString, QString>> owners;
        // Bounds the number of placeholders in one statement: 1000 messages are looked up as 400,
        // 400 and 200.
        constexpr qsizetype kChunk = 400;
        for (qsizetype start = 0; start < messages.size(); start += kChunk) {
            SqlArgs args;
            QStringList marks;
            for (qsizetype i = start; i < std::min(messages.size(), start + kChunk); ++i) {
                args.append(SqlValue(messages[i].id));
                marks << QStringLiteral("?");
            }
            // A NULL device id is read as an empty text, so it can be compared like the others.
            // The columns are then taken by position, in the order of this SELECT.
            const SqlRows rows = co_await transaction.query(
                QStringLiteral("SELECT uuid, employee_id, COALESCE(device_id, '') FROM messages WHERE uuid IN (") +
                    marks.join(u',') + u')',
                args);
            for (const SqlRow &row : rows)
                owners.insert(row.at(0).toText(), {row.at(1).toText(), row.at(2).toText()});
        }
        for (ChatMessage message : messages) {
            const QString device = message.deviceId.value_or(QString());
            // A bad device id throws and ends the whole batch, not just this message.
            validateDeviceId(device, "addReceived");
            // The insert replaces rows by uuid, so writing this message would take the row away
            // from the conversation that owns it.
            if (const auto owner = owners.constFind(message.id);
                owner != owners.cend() && (owner->first != message.employeeId || owner->second != device)) {
                messageStoreLog().warn(QStringLiteral("消息 id 已属于另一个会话, 跳过: ") + message.id);
                continue;
            }
            owners.insert(message.id, {message.employeeId, device}); // a second copy in the list must agree
            // Awaited inside the transaction just before the write, and not called for a skipped
            // message.
            if (beforeWrite)
                co_await beforeWrite(message.id);
            // Numbered after the previous message was written and its watermark raised, so two
            // unnumbered messages of one device get, for example, 43 and 44.
            if (message.seq < 1)
                message.seq = co_await nextSeq(transaction, device);
            co_await writeRow(transaction, device, message);
            co_await raiseWatermark(transaction, message.employeeId, message.seq, device);
            // Comes last because it moves the message away.
            written.append(std::move(message));
        }
    };
    co_await database->transaction(body);
    co_return written;
}

// Shared by the update methods and meant to run inside their transaction. A seq of 0 means "keep
// the stored number", or take a new one if the row does not exist; another value is written as
// given.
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
    // An update is a full replacing write, so a message that was not stored yet is inserted.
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

// Reads the stored message, changes its status and writes it back whole. An unknown uuid is left
// alone, and an absent processingError keeps the stored error text.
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
        // A new number makes the change visible to readers that ask for messages after a seq they
        // already have. Being above 0, it is also kept by updateInside().
        message.seq = co_await nextSeq(transaction, deviceId);
        co_await updateInside(transaction, deviceId, message, false);
    };
    co_await database->transaction(body);
}

// Also returns soft-deleted messages, since the query does not filter on the mark.
QCoro::Task<std::optional<ChatMessage>> MessageStore::find(QString uuid) {
    auto database = db();
    const SqlRows rows = co_await database->query(QStringLiteral("SELECT * FROM messages WHERE uuid = ?"), sqlArgs(uuid));
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return MessageMapper::fromRow(rows.first());
}

// Returns the live messages of a conversation, oldest first. A page with a limit and an offset of
// 1000 or more is read from a remembered row where possible; other requests, and a far read that
// fails with SqliteError, use a plain query with LIMIT and OFFSET.
QCoro::Task<QList<ChatMessage>> MessageStore::getMessages(QString deviceId, QString employeeId,
                                                          std::optional<std::int64_t> limit,
                                                          std::optional<std::int64_t> offset) {
    auto database = db();
    // Zero or a negative value counts as not given, for the limit as for the offset.
    const bool hasLimit = limit && *limit > 0;
    const bool hasOffset = offset && *offset > 0;
    const bool far = hasLimit && hasOffset && *offset >= kFarPageOffset;
    if (far) {
        // The address only identifies the connection; the cache does not follow it.
        const PageAnchors::Key key{database.get(), deviceId, employeeId};
        const std::optional<PageAnchors::Known> known = pageAnchors().nearest(database, key, *offset);
        std::optional<FarPage> page;
        try {
            page = co_await readFarPage(*database, deviceId, employeeId, *limit, *offset, known);
        } catch (const SqliteError &) {
            // A connection without the change log: the plain walk below.
        }
        if (page) {
            // The first row of the page sits at exactly `offset`, which makes it a good starting
            // point for the pages next to it.
            const std::optional<PageAnchor> first =
                page->rows.isEmpty() ? std::nullopt : pageAnchorOf(page->rows.first(), *offset, page->lastChange);
            // The corrected anchor goes back as well, so the changes counted into it need not be
            // summed again. The page's first row stands last because remember() evicts by distance
            // from the last entry.
            if (page->used && first)
                pageAnchors().remember(database, key, page->versions, page->firstChange, {*page->used, *first});
            else if (page->used)
                pageAnchors().remember(database, key, page->versions, page->firstChange, {*page->used});
            else if (first)
                pageAnchors().remember(database, key, page->versions, page->firstChange, {*first});
            // Far pages select every column, so the employee id is already in the rows.
            co_return messageList(page->rows);
        }
    }
    static const QString listed = QStringLiteral("SELECT ") + conversationColumns() + kLiveRows + kAscending;
    QString sql = listed;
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
    SqlRows rows = co_await database->query(sql, args);
    // Taken before the rows are moved into the function below.
    const qsizetype count = rows.size();
    // Owns its rows and employee id and touches nothing of the store, so it can run on another
    // thread. The employee id is set here because conversationColumns() leaves it out.
    std::function<QList<ChatMessage>()> map = [rows = std::move(rows), employeeId] {
        QList<ChatMessage> out = messageList(rows);
        for (ChatMessage &message : out)
            message.employeeId = employeeId;
        return out;
    };
    // Below 256 rows the mapping is done in place, without a hand-over to a pool thread.
    if (count < kPoolMappedRows)
        co_return map();
    // A long conversation is turned into messages on a pool thread, not the caller's; its
    // rows are let go of there too.
    QList<ChatMessage> messages = co_await onWorker(std::move(map));
    co_return messages;
}

// Returns the last `limit` live messages, oldest first; a limit of 0 or less returns the whole
// conversation. Of 100 messages with limit 3, the inner query finds 100, 99, 98 and the outer one
// returns 98, 99, 100.
QCoro::Task<QList<ChatMessage>> MessageStore::getNewestMessages(QString deviceId, QString employeeId, std::int64_t limit) {
    if (limit <= 0) {
        QList<ChatMessage> all = co_await getMessages(deviceId, employeeId);
        co_return all;
    }
    auto database = db();
    // The page index read backwards from the end, then put back in the list's order.
    static const QString newest = QStringLiteral("SELECT * FROM (SELECT ") + conversationColumns() + kLiveRows +
                                  QStringLiteral(" ORDER BY create_time DESC, seq DESC, uuid DESC LIMIT ?)") + kAscending;
    SqlArgs args = sqlArgs(employeeId, deviceId);
    args.append(static_cast<long long>(limit));
    const SqlRows rows = co_await database->query(newest, args);
    QList<ChatMessage> out = messageList(rows);
    // The column list leaves out the employee id, so it is filled in from the argument.
    for (ChatMessage &message : out)
        message.employeeId = employeeId;
    co_return out;
}

// Returns rows with a higher seq in rising order, deleted ones included, so a reader catching up
// also learns of deletions. The last seq received is the starting point for the next page. An
// empty deviceId spans the employee's devices.
QCoro::Task<QList<ChatMessage>> MessageStore::getMessagesAfterSeq(QString employeeId, std::int64_t seq,
                                                                  QString deviceId, std::int64_t limit) {
    auto database = db();
    SqlArgs args = sqlArgs(employeeId, static_cast<long long>(seq));
    // "+employee_id" keeps the planner on the seq index: it walks the numbers in order
    // and stops after the page, instead of sorting the whole conversation.
    QString sql = QStringLiteral("SELECT * FROM messages WHERE +employee_id = ? AND seq > ?") +
                  deviceFilter(deviceId, args) + QStringLiteral(" ORDER BY seq ASC LIMIT ?");
    // Appended after deviceFilter() has added its own argument, because LIMIT is the last
    // placeholder.
    args.append(static_cast<long long>(limit));
    const SqlRows rows = co_await database->query(sql, args);
    co_return messageList(rows);
}

// Condenses a conversation into counts, sums and maxima, so two states can be compared without
// loading messages. Deleted rows are counted too, and a soft delete shows in deletedRows.
QCoro::Task<MessageListStamp> MessageStore::getStamp(QString deviceId, QString employeeId) {
    auto database = db();
    // The inner COALESCE calls are needed because one NULL column would make the row's whole
    // length NULL and drop it from the sum. The outer ones turn the NULL of an empty conversation
    // into 0.
    static const QString sql = QStringLiteral(
        "SELECT COUNT(*) AS n, COALESCE(SUM(deleted), 0) AS deleted_n, COALESCE(SUM(is_read), 0) AS read_n, "
        "COALESCE(SUM(seq), 0) AS seq_sum, COALESCE(MAX(seq), 0) AS seq_max, "
        "COALESCE(SUM(update_time), 0) AS update_sum, COALESCE(MAX(update_time), 0) AS update_max, "
        "COALESCE(SUM(create_time), 0) AS create_sum, "
        "COALESCE(SUM(COALESCE(LENGTH(content), 0) + COALESCE(LENGTH(metadata), 0) + COALESCE(LENGTH(tool_calls), 0) + "
        "COALESCE(LENGTH(tool_result), 0) + COALESCE(LENGTH(tool_arguments), 0) + COALESCE(LENGTH(processing_error), 0) + "
        "COALESCE(LENGTH(processing_status), 0) + COALESCE(LENGTH(role), 0) + COALESCE(LENGTH(type), 0) + "
        "COALESCE(LENGTH(tool_name), 0) + COALESCE(LENGTH(tool_call_id), 0) + COALESCE(input_tokens, 0) + "
        "COALESCE(output_tokens, 0)), 0) AS text_n "
        "FROM messages WHERE employee_id = ? AND device_id = ?");
    const SqlRows rows = co_await database->query(sql, sqlArgs(employeeId, deviceId));
    MessageListStamp stamp;
    if (rows.isEmpty())
        co_return stamp;
    const SqlRow &row = rows.first();
    stamp.rows = row.value(QStringLiteral("n")).toInt(0);
    stamp.deletedRows = row.value(QStringLiteral("deleted_n")).toInt(0);
    stamp.readRows = row.value(QStringLiteral("read_n")).toInt(0);
    stamp.seqSum = row.value(QStringLiteral("seq_sum")).toInt(0);
    stamp.seqMax = row.value(QStringLiteral("seq_max")).toInt(0);
    stamp.updateSum = row.value(QStringLiteral("update_sum")).toInt(0);
    stamp.updateMax = row.value(QStringLiteral("update_max")).toInt(0);
    stamp.createSum = row.value(QStringLiteral("create_sum")).toInt(0);
    stamp.textLength = row.value(QStringLiteral("text_n")).toInt(0);
    co_return stamp;
}

// Counts deleted messages as well, unlike getMinSeqForEmployee(); 0 means there are none.
QCoro::Task<std::int64_t> MessageStore::getMaxSeqForEmployeeAll(QString employeeId, QString deviceId) {
    auto database = db();
    SqlArgs args = sqlArgs(employeeId);
    const QString sql = QStringLiteral("SELECT COALESCE(MAX(seq), 0) as max_seq FROM messages WHERE employee_id = ?") +
                        deviceFilter(deviceId, args);
    const SqlRows rows = co_await database->query(sql, args);
    co_return rows.first().value(QStringLiteral("max_seq")).toInt(0);
}

// Looks at live messages only, so deleting the oldest one raises the result. 0 means no live
// message.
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

// Returns the uuids of live local tool-call messages still marked as processing. With a device id
// it asks for that device first, and an empty answer is final. If that query throws, the error is
// logged and the employee's messages on all devices are searched instead.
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
        // Carries the exception out of the handler, so that it is logged once there before the
        // wider query runs.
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

// Marks the unread live assistant messages and returns what execute() reports. The is_read = 0
// condition leaves update_time alone in rows that were read before. The time is bound first
// because SET comes before WHERE.
QCoro::Task<std::int64_t> MessageStore::markAsReadByEmployee(QString employeeId, QString deviceId) {
    auto database = db();
    SqlArgs args = sqlArgs(nowMilliseconds(), employeeId);
    const QString sql = QStringLiteral("UPDATE messages SET is_read = 1, update_time = ? WHERE employee_id = ? "
                                       "AND role = 'assistant' AND is_read = 0 AND deleted = 0") +
                        deviceFilter(deviceId, args);
    co_return co_await database->execute(sql, args);
}

// As markAsReadByEmployee(), but up to and including `seq`: with 10, messages 1 to 10 are marked
// and 11 stays unread.
QCoro::Task<std::int64_t> MessageStore::markAsReadBySeq(QString employeeId, std::int64_t seq, QString deviceId) {
    auto database = db();
    SqlArgs args = sqlArgs(nowMilliseconds(), employeeId, static_cast<long long>(seq));
    const QString sql = QStringLiteral("UPDATE messages SET is_read = 1, update_time = ? WHERE employee_id = ? "
                                       "AND seq <= ? AND role = 'assistant' AND is_read = 0 AND deleted = 0") +
                        deviceFilter(deviceId, args);
    co_return co_await database->execute(sql, args);
}

// Has no role condition, unlike the two methods above, so a message of another role can be marked
// as well.
QCoro::Task<> MessageStore::markAsReadByUuid(QString uuid) {
    auto database = db();
    co_await database->execute(
        QStringLiteral("UPDATE messages SET is_read = 1, update_time = ? WHERE uuid = ? AND is_read = 0 AND deleted = 0"),
        sqlArgs(nowMilliseconds(), uuid));
}

// Holds live assistant messages only; a uuid missing from the map is therefore not the same as an
// unread one.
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

// Marks a message as deleted and gives it a new seq, so that getMessagesAfterSeq() passes the
// deletion on. The device id is checked before the transaction opens.
QCoro::Task<> MessageStore::softDeleteForSync(QString uuid, QString deviceId) {
    validateDeviceId(deviceId, "getNextSeq");
    auto database = db();
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&](SqlExecutor &transaction) -> QCoro::Task<> {
        const std::int64_t seq = co_await nextSeq(transaction, deviceId);
        const long long now = nowMilliseconds();
        co_await transaction.execute(QStringLiteral("UPDATE messages SET deleted = 1, seq = ?, update_time = ? WHERE uuid = ?"),
                                     sqlArgs(static_cast<long long>(seq), now, uuid));
        // Employee and device of the watermark come from the message row, not from the argument.
        // For an unknown uuid the SELECT yields no row and no watermark is written. The WHERE
        // clause also lets SQLite's parser tell ON CONFLICT from a join condition.
        co_await transaction.execute(
            QStringLiteral("INSERT INTO sync_watermark (employee_id, device_id, last_seq, update_time) "
                           "SELECT employee_id, COALESCE(device_id, ''), ?, ? FROM messages WHERE uuid = ? "
                           "ON CONFLICT(employee_id, device_id) DO UPDATE SET "
                           "last_seq = MAX(last_seq, excluded.last_seq), update_time = excluded.update_time"),
            sqlArgs(static_cast<long long>(seq), now, uuid));
    };
    co_await database->transaction(body);
}

// Deletes the row itself, so nothing remains that could tell another reader of it;
// softDeleteForSync() is the variant that leaves a mark.
QCoro::Task<> MessageStore::remove(QString uuid) {
    auto database = db();
    co_await database->execute(QStringLiteral("DELETE FROM messages WHERE uuid = ?"), sqlArgs(uuid));
}

// Removes live and soft-deleted rows of the conversation. Its watermark stays, so nextSeq()
// continues above the recorded numbers.
QCoro::Task<> MessageStore::deleteBySession(QString deviceId, QString employeeId) {
    auto database = db();
    co_await database->execute(QStringLiteral("DELETE FROM messages WHERE employee_id = ? AND device_id = ?"),
                               sqlArgs(employeeId, deviceId));
}

// The bound is exclusive: with seq 10 the messages up to 9 go and 10 stays. An empty deviceId
// applies it to the employee's messages on all devices.
QCoro::Task<std::int64_t> MessageStore::deleteBeforeSeq(QString employeeId, std::int64_t seq, QString deviceId) {
    auto database = db();
    SqlArgs args = sqlArgs(employeeId, static_cast<long long>(seq));
    const QString sql = QStringLiteral("DELETE FROM messages WHERE employee_id = ? AND seq < ?") +
                        deviceFilter(deviceId, args);
    co_return co_await database->execute(sql, args);
}

} // namespace zorv::pilot
