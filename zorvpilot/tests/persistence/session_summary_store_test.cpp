/*
 * Checks the summary row kept for each pair of employee and device: an unread counter, the last
 * message, and pending permission and confirm requests. Message events raise the counter and move
 * the last message forward, deletions and read marks lower it, a rebuild computes the row again
 * from stored messages, and a peer's row is merged field by field. The tests work on device A's
 * database, and some set columns with plain SQL to reach a starting state quickly. The last tests
 * cover a table that lost its pending columns and the entity's map form.
 */
#include "persistence/agent_store_fixture.h"
#include "zorvpilot/persistence/stores/message_store.h"
#include "zorvpilot/persistence/stores/session_summary_store.h"

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::fakes;

namespace {

class SessionSummaryStoreTest : public TwoDeviceStoreTest {
protected:
    SessionSummaryStore summaries() { return SessionSummaryStore(deviceA()); }
    // Reports one message as an event to the summary only; nothing is put in the messages table.
    // The defaults describe an unread message of e1, and the seq passed is always 0.
    void added(const QString &id, const QString &role, std::int64_t time, bool isRead = false,
               std::optional<QString> content = QStringLiteral("c"), const QString &employee = QStringLiteral("e1")) {
        test::run(summaries().onMessageAdded(content, time, idA(), employee, isRead, id, role, 0));
    }
    // A missing row comes back as a default entity, so this cannot tell "no row" from "empty row";
    // tests that need the difference call getSummary themselves.
    SessionSummaryEntity summary(const QString &employee = QStringLiteral("e1")) {
        return test::run(summaries().getSummary(employee, idA())).value_or(SessionSummaryEntity{});
    }
};

} // namespace

// The counter goes up for unread assistant messages only: a1 makes it 1, the user's u1 and the
// already read a2 leave it at 1, and the two late ones bring it to 3.
TEST_F(SessionSummaryStoreTest, MessageEventsCountUnreadAndKeepTheNewest) {
    added(QStringLiteral("a1"), QStringLiteral("assistant"), 1000);
    EXPECT_EQ(summary().unread_count, 1);
    added(QStringLiteral("u1"), QStringLiteral("user"), 1100);
    added(QStringLiteral("a2"), QStringLiteral("assistant"), 1200, true);
    EXPECT_EQ(summary().unread_count, 1);
    EXPECT_EQ(summary().last_msg_id, QStringLiteral("a2"));

    // Older and equal times only count.
    added(QStringLiteral("old"), QStringLiteral("assistant"), 900);
    // Has the same time as a2. Only a strictly later message replaces the last one, so a2 stays.
    added(QStringLiteral("same"), QStringLiteral("assistant"), 1200);
    const SessionSummaryEntity s = summary();
    EXPECT_EQ(s.unread_count, 3);
    EXPECT_EQ(s.last_msg_id, QStringLiteral("a2"));
    EXPECT_EQ(s.last_msg_time, 1200);
}

// The limit counts UTF-16 units, the unit of QString::size, and not characters. A cut must never
// leave half of a surrogate pair at the end.
TEST_F(SessionSummaryStoreTest, ContentIsCutAt200Utf16Units) {
    struct Case {
        QString content;
        qsizetype stored;
    };
    const QString emoji = QStringLiteral("😀"); // two UTF-16 units
    // In the third case the text has 199 + 2 = 201 units, and a cut at 200 would fall inside the
    // emoji, so 199 remain. In the fourth, 198 + 2 = 200 units fit and only the last character
    // goes.
    const Case cases[] = {
        {QString(250, QChar(u'x')), 200},
        {QString(200, QChar(u'字')), 200},
        {QString(199, QChar(u'字')) + emoji, 199}, // the pair would be split: it goes whole
        {QString(198, QChar(u'字')) + emoji + QStringLiteral("尾"), 200},
        {QStringLiteral("短"), 1},
    };
    // Rises with each case, because a message that is not newer than the stored one would leave
    // the previous case's content in the row.
    std::int64_t time = 1;
    for (const Case &c : cases) {
        added(QStringLiteral("m%1").arg(time), QStringLiteral("assistant"), time, false, c.content);
        const QString stored = *summary().last_msg_content;
        EXPECT_EQ(stored.size(), c.stored);
        EXPECT_TRUE(c.content.startsWith(stored));
        // A high surrogate in last place would be the first half of a pair that was cut apart.
        EXPECT_FALSE(stored.back().isHighSurrogate());
        ++time;
    }
    // Time 100 is later than the cases' 1 to 5, so this message takes over, and its missing
    // content replaces the earlier text instead of leaving it.
    added(QStringLiteral("none"), QStringLiteral("assistant"), 100, false, std::nullopt);
    EXPECT_FALSE(summary().last_msg_content);
}

// Runs a single pair of messages through a batch, soft deletes and read marks. The steps build on
// each other: each starts from the counter and last message that the step before left.
TEST_F(SessionSummaryStoreTest, BatchesSoftDeletesAndReadMarks) {
    QList<Json> batch;
    // Leaves out both isRead and deviceId: it counts as unread, in a row whose device id is empty,
    // and so does not touch device A's row.
    batch.append(Json{{"employeeId", "e1"}, {"role", "assistant"}, {"messageId", "b1"}, {"createTime", 10}});
    batch.append(Json{{"employeeId", "e1"}, {"deviceId", idA().toStdString()}, {"role", "assistant"}, {"isRead", false},
                      {"messageId", "b2"}, {"createTime", 20}, {"seq", 7}, {"content", "第二"}});
    test::run(summaries().onMessagesAdded(batch));
    EXPECT_EQ(summary().unread_count, 1);
    EXPECT_EQ(test::run(summaries().getSummary(QStringLiteral("e1"), QString()))->unread_count, 1); // no "deviceId": ''
    EXPECT_EQ(summary().last_msg_seq, 7);
    // An entry with neither messageId nor createTime makes the call throw.
    EXPECT_THROW(test::run(summaries().onMessagesAdded({Json{{"employeeId", "e1"}, {"role", "user"}}})),
                 std::invalid_argument);

    // The deleted message is no longer the last one: nothing moves.
    SessionSummaryStore::RemainingMessage remaining{QStringLiteral("剩下"), QStringLiteral("r"), QStringLiteral("user"), 3, 5};
    // The last message stays at b2, since b1 was not it, but the unread counter still falls from 1
    // to 0.
    test::run(summaries().onMessageSoftDeleted(idA(), QStringLiteral("e1"), QStringLiteral("b1"), remaining, true, true));
    EXPECT_EQ(summary().last_msg_id, QStringLiteral("b2"));
    EXPECT_EQ(summary().unread_count, 0);
    // No live message remains: the last message stays.
    test::run(summaries().onMessageSoftDeleted(idA(), QStringLiteral("e1"), QStringLiteral("b2"), {}, true, true));
    EXPECT_EQ(summary().last_msg_id, QStringLiteral("b2"));
    // This deletion too was reported as unread, with the counter already at 0; it stays there and
    // does not go negative.
    EXPECT_EQ(summary().unread_count, 0);
    // Now b2 is the last message and a live one remains, so that one takes its place, although its
    // time, 5, is before b2's 20. The rule that only newer messages win applies to added messages,
    // not to this replacement.
    test::run(summaries().onMessageSoftDeleted(idA(), QStringLiteral("e1"), QStringLiteral("b2"), remaining, true, false));
    EXPECT_EQ(summary().last_msg_id, QStringLiteral("r"));
    EXPECT_EQ(summary().last_msg_time, 5);

    // Read marks.
    execA(QStringLiteral("UPDATE session_summary SET unread_count = 3"));
    // Kept to show that a decrement by 0 writes nothing. The pause that follows makes sure that a
    // write would carry a different time.
    const std::int64_t stamped = summary().update_time;
    test::pump(std::chrono::milliseconds(3));
    test::run(summaries().decrementUnreadCount(QStringLiteral("e1"), 0, idA()));
    EXPECT_EQ(summary().update_time, stamped);
    // Takes 5 from a counter of 3: the result is held at 0.
    test::run(summaries().decrementUnreadCount(QStringLiteral("e1"), 5, idA()));
    EXPECT_EQ(summary().unread_count, 0);
    test::run(summaries().markAsRead(QStringLiteral("fresh"), idA()));
    const SessionSummaryEntity fresh = summary(QStringLiteral("fresh"));
    EXPECT_EQ(fresh.unread_count, 0);
    EXPECT_FALSE(fresh.last_msg_id);
    EXPECT_EQ(test::run(summaries().getUnreadCount(QStringLiteral("nobody"), idA())), 0);
}

TEST_F(SessionSummaryStoreTest, ReadBySeqAndRebuildCountStoredMessages) {
    MessageStore messages(deviceA());
    // The messages are stored here and reported as events below. Both are needed, because the
    // rebuild reads the messages table, while events only change the summary row.
    for (int i = 0; i < 4; ++i)
        test::run(messages.addWithDeviceId(idA(), storeMessage(QStringLiteral("m%1").arg(i), QStringLiteral("e1"),
                                                               MessageRole::assistant, 100 + i)));
    for (int i = 0; i < 4; ++i)
        added(QStringLiteral("m%1").arg(i), QStringLiteral("assistant"), 100 + i);
    // Marking up to seq 2 as read takes the counter from four to two.
    test::run(summaries().markAsReadBySeq(QStringLiteral("e1"), 2, idA()));
    EXPECT_EQ(summary().unread_count, 2);

    test::run(summaries().setPendingPermission(QStringLiteral("e1"), idA(), QStringLiteral(R"({"requestId":"p"})")));
    // Puts wrong values in the row, so the rebuild can only pass by computing them from the
    // messages.
    execA(QStringLiteral("UPDATE session_summary SET unread_count = 42, last_msg_id = 'stale'"));
    test::run(summaries().rebuildSummary(QStringLiteral("e1"), idA()));
    SessionSummaryEntity rebuilt = summary();
    EXPECT_EQ(rebuilt.unread_count, 4); // the messages themselves were never marked read
    EXPECT_EQ(rebuilt.last_msg_id, QStringLiteral("m3"));
    // A pending request cannot be derived from messages, so a rebuild has to carry it over.
    EXPECT_EQ(rebuilt.pending_permission, QStringLiteral(R"({"requestId":"p"})"));

    // Every message deleted: the row stays as it was.
    execA(QStringLiteral("UPDATE messages SET deleted = 1"));
    test::run(summaries().rebuildSummary(QStringLiteral("e1"), idA()));
    EXPECT_EQ(summary(), rebuilt);
}

// Each part of the row has its own merge rule: the unread counter stays local, the last message
// goes to the later time, and a pending request is decided by presence first and by time second.
TEST_F(SessionSummaryStoreTest, PeerSummariesMergeByTheirRules) {
    added(QStringLiteral("local"), QStringLiteral("assistant"), 1000);
    // Sets a confirm time of 9000 with no confirm text, to show below that a time without a
    // request does not win over the peer's.
    execA(QStringLiteral("UPDATE session_summary SET unread_count = 5, pending_confirm_time = 9000"));
    SessionSummaryEntity peer;
    peer.employee_id = QStringLiteral("e1");
    peer.device_id = idA();
    peer.unread_count = 2;
    peer.last_msg_id = QStringLiteral("peer");
    peer.last_msg_content = QString(300, QChar(u'p')); // stored as the peer sent it
    peer.last_msg_time = 2000;
    peer.pending_confirm = QStringLiteral(R"({"c":1})");
    peer.pending_confirm_time = 10;
    test::run(summaries().upsertFromRemote(peer));
    SessionSummaryEntity merged = summary();
    // Neither the peer's 2 nor the sum 7: the local counter is left alone.
    EXPECT_EQ(merged.unread_count, 5);
    EXPECT_EQ(merged.last_msg_id, QStringLiteral("peer"));
    EXPECT_EQ(merged.last_msg_content->size(), 300);
    EXPECT_EQ(merged.pending_confirm, peer.pending_confirm); // local had none, even with a later time
    // The time is taken together with the request it belongs to, so the local 9000 is gone.
    EXPECT_EQ(merged.pending_confirm_time, 10);

    struct PendingCase {
        const char *name;
        std::optional<QString> local;
        std::int64_t localTime;
        std::optional<QString> remote;
        std::int64_t remoteTime;
        std::optional<QString> expected;
    };
    // An empty string counts as no request, just like an absent one. When both sides have one, the
    // peer must be strictly later: at times 2 and 2 the local request is kept.
    const PendingCase cases[] = {
        {"peer set, local empty", QStringLiteral(""), 50, QStringLiteral("P"), 1, QStringLiteral("P")},
        {"local set, peer empty", QStringLiteral("L"), 1, std::nullopt, 50, QStringLiteral("L")},
        {"both set, peer later", QStringLiteral("L"), 1, QStringLiteral("P"), 2, QStringLiteral("P")},
        {"both set, equal times", QStringLiteral("L"), 2, QStringLiteral("P"), 2, QStringLiteral("L")},
        {"both set, local later", QStringLiteral("L"), 3, QStringLiteral("P"), 2, QStringLiteral("L")},
    };
    for (const PendingCase &c : cases) {
        // Resets both local columns before each case, so no case depends on the result of the one
        // before.
        execA(QStringLiteral("UPDATE session_summary SET pending_permission = ?, pending_permission_time = ?"),
              sqlArgs(c.local, static_cast<long long>(c.localTime)));
        SessionSummaryEntity remote = peer;
        remote.pending_permission = c.remote;
        remote.pending_permission_time = c.remoteTime;
        test::run(summaries().upsertFromRemote(remote));
        EXPECT_EQ(summary().pending_permission, c.expected) << c.name;
    }

    // A peer row new to this database is stored, last_msg_time 0 when it has none.
    SessionSummaryEntity other;
    other.employee_id = QStringLiteral("e2");
    other.device_id = idB();
    test::run(summaries().upsertFromRemote(other));
    EXPECT_EQ(test::run(summaries().getSummary(QStringLiteral("e2"), idB()))->last_msg_time, 0);
}

TEST_F(SessionSummaryStoreTest, ListsAndPendingRequests) {
    added(QStringLiteral("x"), QStringLiteral("assistant"), 300, false, QStringLiteral("c"), QStringLiteral("e1"));
    added(QStringLiteral("y"), QStringLiteral("assistant"), 500, false, QStringLiteral("c"), QStringLiteral("e2"));
    // Marking a pair without a row as read creates one; that is how e3 and e4 come to be among the
    // four summaries counted below.
    test::run(summaries().markAsRead(QStringLiteral("e3"), idA()));
    test::run(SessionSummaryStore(deviceA()).markAsRead(QStringLiteral("e4"), idB()));
    QStringList order;
    for (const SessionSummaryEntity &s : test::run(summaries().getAllSummaries()))
        order.append(s.employee_id);
    // Newest message first. Only the first two places are compared, because e3 and e4 have no
    // message to be ordered by.
    EXPECT_EQ(order.mid(0, 2), (QStringList{QStringLiteral("e2"), QStringLiteral("e1")}));
    EXPECT_EQ(order.size(), 4);
    EXPECT_EQ(test::run(summaries().getAllSummaries(idB())).size(), 1);

    // Unlike markAsRead, a pending request for a pair without a row does not create one.
    test::run(summaries().setPendingPermission(QStringLiteral("nobody"), idA(), QStringLiteral("{}")));
    EXPECT_FALSE(test::run(summaries().getSummary(QStringLiteral("nobody"), idA())));
    test::run(summaries().setPendingConfirm(QStringLiteral("e1"), idA(), QStringLiteral(R"({"c":2})")));
    ASSERT_EQ(test::run(summaries().getPendingSummaries()).size(), 1);
    EXPECT_TRUE(summary().hasPendingConfirm());
    EXPECT_TRUE(summary().pending_confirm_time);
    test::run(summaries().clearPendingConfirm(QStringLiteral("e1"), idA()));
    // Clearing removes the time along with the request, so no time is left behind to take part in
    // a later merge.
    EXPECT_FALSE(summary().pending_confirm_time);
    EXPECT_TRUE(test::run(summaries().getPendingSummaries()).isEmpty());
    test::run(summaries().deleteSummary(QStringLiteral("e1"), idA()));
    EXPECT_FALSE(test::run(summaries().getSummary(QStringLiteral("e1"), idA())));
}

// A file whose summary table lost the four pending columns: the first pending write
// fails, adds them and succeeds on its second try.
TEST_F(SessionSummaryStoreTest, PendingWritesRepairAFileWithoutThePendingColumns) {
    added(QStringLiteral("m"), QStringLiteral("assistant"), 1);
    // The indexes go first, since SQLite refuses to drop a column that an index still uses.
    for (const char *statement : {"DROP INDEX idx_summary_pending_permission", "DROP INDEX idx_summary_pending_confirm",
                                  "ALTER TABLE session_summary DROP COLUMN pending_permission",
                                  "ALTER TABLE session_summary DROP COLUMN pending_confirm",
                                  "ALTER TABLE session_summary DROP COLUMN pending_permission_time",
                                  "ALTER TABLE session_summary DROP COLUMN pending_confirm_time"})
        execA(QLatin1String(statement));
    test::LogCapture log;
    test::run(summaries().setPendingPermission(QStringLiteral("e1"), idA(), QStringLiteral(R"({"tool":"x"})")));
    EXPECT_EQ(summary().pending_permission, QStringLiteral(R"({"tool":"x"})"));
    const QStringList warnings = taggedMessages(log.lines(), QStringLiteral("SessionSummaryStore"));
    // Exactly one warning: the first try failed, and the second went through without another.
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.first().startsWith(QStringLiteral("setPendingPermission failed, trying ensurePendingColumns: ")));
    EXPECT_TRUE(log.lines().first().contains(QStringLiteral("[WRN]")));
    // The repair has to bring back the two indexes as well as the columns.
    EXPECT_EQ(sqliteTool(pathA(), QStringLiteral("SELECT name FROM pragma_index_list('session_summary') "
                                                 "WHERE name LIKE 'idx_summary_pending%' ORDER BY name")),
              (QStringList{QStringLiteral("idx_summary_pending_confirm"), QStringLiteral("idx_summary_pending_permission")}));
    // Repaired: the next write goes through at once.
    test::run(summaries().clearPendingPermission(QStringLiteral("e1"), idA()));
    // Still the one warning from before, as the capture holds the lines of both writes.
    EXPECT_EQ(taggedMessages(log.lines(), QStringLiteral("SessionSummaryStore")).size(), 1);
}

TEST(SessionSummaryEntityMap, ColumnKeysAndLenientReading) {
    SessionSummaryEntity s;
    s.employee_id = QStringLiteral("e1");
    s.device_id = QStringLiteral("dev-a");
    s.unread_count = 2;
    s.last_msg_id = QStringLiteral("m1");
    s.last_msg_role = QStringLiteral("assistant");
    s.last_msg_content = QStringLiteral("你好");
    s.last_msg_time = 1700000000123;
    s.last_msg_seq = 9;
    s.pending_confirm = QStringLiteral(R"({"id":"c"})");
    s.pending_confirm_time = 1700000000456;
    s.update_time = 1700000000789;
    EXPECT_EQ(s.toMap().dump(), recordFixture(QStringLiteral("session_summary.json")).dump());
    EXPECT_EQ(SessionSummaryEntity::fromMap(s.toMap()), s);
    // Values of the wrong type are read as the defaults and do not throw, unlike in the session
    // entity, so this equals an entity that was never filled.
    const SessionSummaryEntity odd =
        SessionSummaryEntity::fromMap(Json{{"last_msg_id", 5}, {"last_msg_time", "soon"}, {"unread_count", "x"}});
    EXPECT_EQ(odd, SessionSummaryEntity{});
    EXPECT_FALSE(odd.hasLatestMessage());
}
