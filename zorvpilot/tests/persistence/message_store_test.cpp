/*
 * Exercises the message store and its row mapper against SQLite databases of two devices:
 * numbering, paging, sync deletions, read marks, JSON columns and conversation stamps. Most tests
 * write through the store on device A and then read back either through the store or by raw SQL,
 * which also plants states that the store's own calls don't produce. The paging tests treat a
 * plain ORDER BY with LIMIT and OFFSET as the truth and compare the store's pages with it after
 * each change. Numbers are handed out per device, not per conversation, so many expected values
 * depend on the exact order of the writes before them.
 */
#include "persistence/agent_store_fixture.h"
#include "zorvpilot/persistence/stores/message_mapper.h"
#include "zorvpilot/persistence/stores/message_store.h"
#include "zorvpilot/persistence/stores/sync_watermark_store.h"

#include <QFileInfo>

#include <functional>
#include <random>

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::fakes;

namespace {

class MessageStoreTest : public TwoDeviceStoreTest {
protected:
    // Builds a new store on each call, so anything a test expects to carry over from an earlier
    // read or write has to live outside the store object, in the database or with the device.
    MessageStore storeA() { return MessageStore(deviceA()); }
    // Writes under device A's id. With watermark left true the write can also raise the employee's
    // last seq, which lastSeqA() reads; pass false to store a row without touching it.
    void add(const ChatMessage &message, bool watermark = true) {
        test::run(storeA().addWithDeviceId(idA(), message, watermark));
    }
    std::int64_t seqOf(const QString &uuid) { return intA(QStringLiteral("SELECT seq FROM messages WHERE uuid = ?"), sqlArgs(uuid)); }
    std::int64_t lastSeqA(const QString &employee) {
        return test::run(SyncWatermarkStore(deviceA()).getLastSeq(employee, idA()));
    }
    // The uuids of a page as the plain walk of the whole live order gives them, and as the store reads them.
    QStringList walkedPage(const QString &employee, std::int64_t limit, std::int64_t offset) {
        QStringList ids;
        for (const SqlRow &row : rowsA(QStringLiteral("SELECT uuid FROM messages WHERE employee_id = ? AND device_id = ? "
                                                      "AND deleted = 0 ORDER BY create_time ASC, seq ASC, uuid ASC "
                                                      "LIMIT ? OFFSET ?"),
                                       sqlArgs(employee, idA(), static_cast<long long>(limit), static_cast<long long>(offset))))
            ids.append(row.at(0).toText());
        return ids;
    }
    // Here a limit of 0 means the whole conversation, while LIMIT 0 in the SQL of walkedPage()
    // gives no rows, so the two can be compared for positive limits only.
    QStringList storedPage(const QString &employee, std::int64_t limit, std::int64_t offset) {
        QStringList ids;
        for (const ChatMessage &m : test::run(storeA().getMessages(idA(), employee, limit, offset)))
            ids.append(m.id);
        return ids;
    }
};

// Rebuilds the full refusal text, since the tests compare it exactly. The source is the name of
// the step that checks the id, which need not be the method the caller used: updateWithDeviceId is
// refused under the name of its watermark step.
QString messageStoreRefusal(const QString &value, const char *source) {
    return QStringLiteral("[MessageStore] deviceId 无效 (value=\"") + value + QStringLiteral("\"), 调用来源: ") +
           QLatin1String(source) +
           QStringLiteral("。deviceId 不允许为 null、空字符串或 \"default\"，必须传入真实设备标识。");
}

} // namespace

// The next number is one above the highest that the device has seen anywhere: in rows, in last-seq
// watermarks or in clear marks, whichever employee they belong to. Here these are 7, 9 and 12, so
// the first unnumbered message gets 13 and the next one 14.
TEST_F(MessageStoreTest, NextNumberCountsRowsWatermarksAndClearsOfTheDevice) {
    for (int seq = 1; seq <= 7; ++seq) {
        ChatMessage m = storeMessage(QStringLiteral("m%1").arg(seq), QStringLiteral("e1"), MessageRole::user, 1000 + seq);
        m.seq = seq;
        add(m);
    }
    SyncWatermarkStore watermarks(deviceA());
    // e2 and e3 have no messages at all, so only their watermark entries can push the counter past
    // 7. A counter that looked at the messages table alone would give n1 the number 8 and reuse
    // numbers already spent.
    test::run(watermarks.resetLastSeq(QStringLiteral("e2"), 9, idA()));
    test::run(watermarks.setClearSeq(QStringLiteral("e3"), 12, idA()));
    add(storeMessage(QStringLiteral("n1"), QStringLiteral("e1"), MessageRole::user, 2000));
    EXPECT_EQ(seqOf(QStringLiteral("n1")), 13);
    add(storeMessage(QStringLiteral("n2"), QStringLiteral("e4"), MessageRole::assistant, 2001));
    EXPECT_EQ(seqOf(QStringLiteral("n2")), 14);
    EXPECT_EQ(lastSeqA(QStringLiteral("e4")), 14);

    // Device B keeps A's copy under A's id with A's number; its own counter is apart.
    MessageStore storeB(deviceB());
    // The copy carries seq 14 from device A, and a number that is already set is kept. On device B
    // the next number for A's id is therefore 15, while B's own first message starts at 1.
    ChatMessage copy = *test::run(storeA().find(QStringLiteral("n2")));
    test::run(storeB.addWithDeviceId(idA(), copy));
    test::run(storeB.addWithDeviceId(idB(), storeMessage(QStringLiteral("own"), QStringLiteral("e9"), MessageRole::user, 5)));
    EXPECT_EQ(test::run(storeB.find(QStringLiteral("n2")))->seq, 14);
    EXPECT_EQ(test::run(storeB.find(QStringLiteral("own")))->seq, 1);
    EXPECT_EQ(test::run(storeB.getNextSeq(idA())), 15);
}

// A message that arrives with a number keeps it, even below the highest one in use: 5 is stored
// after 50. Writing the same uuid again replaces the row instead of adding a second one.
TEST_F(MessageStoreTest, GivenNumbersAreKeptAndAUuidIsReplaced) {
    ChatMessage high = storeMessage(QStringLiteral("h"), QStringLiteral("e1"), MessageRole::user, 1);
    high.seq = 50;
    add(high);
    ChatMessage low = storeMessage(QStringLiteral("l"), QStringLiteral("e1"), MessageRole::user, 2, QStringLiteral("第一版"));
    low.seq = 5;
    add(low);
    EXPECT_EQ(seqOf(QStringLiteral("l")), 5);
    low.content = QStringLiteral("第二版");
    add(low);
    EXPECT_EQ(intA(QStringLiteral("SELECT COUNT(*) FROM messages WHERE uuid = 'l'")), 1);
    EXPECT_EQ(test::run(storeA().find(QStringLiteral("l")))->content, QStringLiteral("第二版"));
    EXPECT_EQ(lastSeqA(QStringLiteral("e1")), 50); // the watermark never goes back
}

// A null id and the literal "default" are both refused with a StateError that quotes the value.
// The Case struct wraps the id so that both go through the same two calls, one that writes and one
// that only asks for a number.
TEST_F(MessageStoreTest, DeviceIdsThatNameNoDeviceAreRefusedBeforeAnything) {
    struct Case {
        QString deviceId;
    };
    for (const Case &c : {Case{QString()}, Case{QStringLiteral("default")}}) {
        try {
            test::run(storeA().addWithDeviceId(c.deviceId, storeMessage(QStringLiteral("x"), QStringLiteral("e1"),
                                                                        MessageRole::user, 1)));
            // Reached only if the call returned normally; without it a missing exception would let
            // the test pass unnoticed.
            ADD_FAILURE() << "no refusal";
        } catch (const StateError &error) {
            EXPECT_EQ(QString::fromUtf8(error.what()), messageStoreRefusal(c.deviceId, "addWithDeviceId"));
        }
        try {
            test::run(storeA().getNextSeq(c.deviceId));
            ADD_FAILURE() << "no refusal";
        } catch (const StateError &error) {
            EXPECT_EQ(QString::fromUtf8(error.what()), messageStoreRefusal(c.deviceId, "getNextSeq"));
        }
    }
    // Counted before the updates below, because the first of those is expected to succeed with a
    // null device id and so may write a row that is not under a real device.
    EXPECT_EQ(intA(QStringLiteral("SELECT COUNT(*) FROM messages WHERE device_id IN ('', 'default')")), 0);

    // updateWithDeviceId checks the id only where it needs a number or a watermark.
    ChatMessage numbered = storeMessage(QStringLiteral("u"), QStringLiteral("e1"), MessageRole::user, 1);
    numbered.seq = 4;
    // The message brings its number (4) and the watermark is switched off, so neither step that
    // needs a device id runs. Turning the watermark on, as the next call does, is enough to bring
    // the refusal back.
    EXPECT_NO_THROW(test::run(storeA().updateWithDeviceId(QString(), numbered, false)));
    try {
        test::run(storeA().updateWithDeviceId(QString(), numbered, true));
        ADD_FAILURE() << "no refusal";
    } catch (const StateError &error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), messageStoreRefusal(QString(), "_updateWatermarkLastSeq"));
    }
}

// Checks what updateWithDeviceId does with the number it is given, from a start where the device's
// highest is 8. The calls pass false for the watermark, which is why the last seq of e1 is still 8
// at the end although number 9 has been used.
TEST_F(MessageStoreTest, UpdateWithDeviceIdNumbers) {
    ChatMessage stored = storeMessage(QStringLiteral("s"), QStringLiteral("e1"), MessageRole::user, 1);
    stored.seq = 8;
    add(stored);
    struct Case {
        const char *uuid;
        std::int64_t given;
        std::int64_t expected;
    };
    // 0 keeps the stored number, or takes the next one for a new uuid; others are written as given.
    for (const Case &c : {Case{"s", 0, 8}, Case{"new", 0, 9}, Case{"neg", -3, -3}}) {
        ChatMessage m = storeMessage(QLatin1String(c.uuid), QStringLiteral("e1"), MessageRole::user, 2);
        m.seq = c.given;
        test::run(storeA().updateWithDeviceId(idA(), m, false));
        EXPECT_EQ(seqOf(QLatin1String(c.uuid)), c.expected) << c.uuid;
    }
    EXPECT_EQ(lastSeqA(QStringLiteral("e1")), 8);
}

// Follows one device counter through several changes: a and b take 1 and 2, the two status changes
// of a take 3 and 4, and the soft delete of b takes 5. Adding or removing a numbered write in
// between shifts the later expectations.
TEST_F(MessageStoreTest, StatusChangesAndSoftDeletesTakeFreshNumbers) {
    add(storeMessage(QStringLiteral("a"), QStringLiteral("e1"), MessageRole::assistant, 1));
    add(storeMessage(QStringLiteral("b"), QStringLiteral("e2"), MessageRole::user, 2));
    const std::int64_t watermarkBefore = lastSeqA(QStringLiteral("e1"));
    test::run(storeA().updateStatus(idA(), QStringLiteral("a"), MessageStatus::failed, QStringLiteral("超时")));
    const ChatMessage failed = *test::run(storeA().find(QStringLiteral("a")));
    EXPECT_EQ(failed.status, MessageStatus::failed);
    EXPECT_EQ(failed.processingError, QStringLiteral("超时"));
    EXPECT_EQ(failed.seq, 3);
    // A status change moves the message to a new number but leaves the employee's watermark where
    // it was, unlike the soft delete further down, which raises it to at least 5.
    EXPECT_EQ(lastSeqA(QStringLiteral("e1")), watermarkBefore);
    // No error text is passed this time, and the stored one stays: completing a failed message
    // does not clear its processing error.
    test::run(storeA().updateStatus(idA(), QStringLiteral("a"), MessageStatus::completed));
    EXPECT_EQ(test::run(storeA().find(QStringLiteral("a")))->processingError, QStringLiteral("超时"));
    // An unknown uuid is ignored without an exception. It inserts no row, and it uses up no number
    // either, as the soft delete below still gets 5.
    test::run(storeA().updateStatus(idA(), QStringLiteral("missing"), MessageStatus::failed));
    EXPECT_EQ(intA(QStringLiteral("SELECT COUNT(*) FROM messages")), 2);

    const std::int64_t before = intA(QStringLiteral("SELECT update_time FROM messages WHERE uuid = 'b'"));
    // Update times are whole milliseconds, so a short wait keeps the strict "later than before"
    // check from failing on two equal stamps.
    test::pump(std::chrono::milliseconds(5));
    test::run(storeA().softDeleteForSync(QStringLiteral("b"), idA()));
    const SqlRow row = rowsA(QStringLiteral("SELECT deleted, seq, update_time FROM messages WHERE uuid = 'b'")).first();
    EXPECT_EQ(row.at(0).toInt(), 1);
    EXPECT_EQ(row.at(1).toInt(), 5);
    EXPECT_GT(row.at(2).toInt(), before);
    EXPECT_GE(lastSeqA(QStringLiteral("e2")), 5);

    // Only the seq-ordered sync read sees deletions.
    EXPECT_EQ(test::run(storeA().getMessagesAfterSeq(QStringLiteral("e2"), 0, idA(), 10)).size(), 1);
    EXPECT_TRUE(test::run(storeA().getMessages(idA(), QStringLiteral("e2"))).isEmpty());
    EXPECT_FALSE(test::run(storeA().getLastMessage(idA(), QStringLiteral("e2"))));
    EXPECT_EQ(test::run(storeA().getMinSeqForEmployee(QStringLiteral("e2"), idA())), 0);
    EXPECT_EQ(test::run(storeA().getMaxSeqForEmployeeAll(QStringLiteral("e2"), idA())), 5);
    EXPECT_EQ(test::run(storeA().getMaxSeqForEmployeeAll(QStringLiteral("e2"), QString())), 5);
}

// Tool results have no column of their own: they travel inside the metadata object under the key
// "toolResults" and are taken out again on reading. The three messages cover neither part, results
// alone, and results beside real metadata.
TEST_F(MessageStoreTest, MetadataAndToolResultsShareOneColumn) {
    const ChatMessage plain = storeMessage(QStringLiteral("plain"), QStringLiteral("e1"), MessageRole::tool, 1);
    ChatMessage results = ChatMessage::toolResultGroup(
        QStringLiteral("e1"), QStringLiteral("results"),
        {{QStringLiteral("c1"), QStringLiteral("一"), false, std::nullopt},
         {QStringLiteral("c2"), QStringLiteral("二"), true, QStringLiteral("file_read")}},
        Moment::fromMillisecondsSinceEpoch(2));
    ChatMessage both = results;
    both.id = QStringLiteral("both");
    // Gives the message metadata of its own, so that writing has to merge the results into an
    // existing object and reading has to separate the two again.
    both.metadata = Json{{"trigger", "scheduled_task"}};
    both.toolCalls = QList<ToolCall>{{QStringLiteral("c1"), QStringLiteral("file_read"), Json{{"path", "/文件"}}}};
    both.toolArguments = Json{{"a", 1}};
    for (const ChatMessage &m : {plain, results, both})
        add(m);

    const auto stored = [&](const char *uuid) {
        return rowsA(QStringLiteral("SELECT metadata, tool_calls, tool_arguments FROM messages WHERE uuid = ?"),
                     sqlArgs(QLatin1String(uuid)))
            .first();
    };
    EXPECT_TRUE(stored("plain").at(0).isNull());
    EXPECT_TRUE(stored("plain").at(1).isNull());
    EXPECT_EQ(stored("results").at(0).toText(),
              QStringLiteral(R"({"toolResults":[{"toolCallId":"c1","content":"一"},)"
                             R"({"toolCallId":"c2","content":"二","isError":true,"name":"file_read"}]})"));
    // The message's own keys come first and "toolResults" is appended after them.
    EXPECT_EQ(stored("both").at(0).toText(),
              QStringLiteral(R"({"trigger":"scheduled_task","toolResults":[{"toolCallId":"c1","content":"一"},)"
                             R"({"toolCallId":"c2","content":"二","isError":true,"name":"file_read"}]})"));
    EXPECT_EQ(stored("both").at(1).toText(), QStringLiteral(R"([{"id":"c1","name":"file_read","arguments":{"path":"/文件"}}])"));

    const ChatMessage plainBack = *test::run(storeA().find(QStringLiteral("plain")));
    EXPECT_FALSE(plainBack.metadata);
    EXPECT_FALSE(plainBack.toolResults);
    const ChatMessage resultsBack = *test::run(storeA().find(QStringLiteral("results")));
    // The column is not NULL for this row, yet metadata reads as absent: once the results are
    // taken out nothing is left, and an empty object is not handed to the caller.
    EXPECT_FALSE(resultsBack.metadata);
    EXPECT_EQ(*resultsBack.toolResults, *results.toolResults);
    const ChatMessage bothBack = *test::run(storeA().find(QStringLiteral("both")));
    EXPECT_EQ(bothBack.metadata->dump(), R"({"trigger":"scheduled_task"})");
    EXPECT_EQ(bothBack.toolResults->size(), 2);
    EXPECT_EQ(bothBack.toolCalls->first().arguments.dump(), R"({"path":"/文件"})");
    EXPECT_EQ(bothBack.toolArguments->dump(), R"({"a":1})");
    EXPECT_FALSE(bothBack.thinking);
    // The row was stored under device A's id, but the message read back does not carry that id.
    EXPECT_FALSE(bothBack.deviceId);
}

// A damaged JSON column reads as absent; it never fails the listing of its conversation.
TEST_F(MessageStoreTest, DamagedJsonColumnsReadAsAbsent) {
    add(storeMessage(QStringLiteral("good"), QStringLiteral("e1"), MessageRole::assistant, 1));
    struct Damage {
        const char *uuid;
        const char *column;
        const char *text;
    };
    // Covers text that doesn't parse, valid JSON of the wrong kind (an array where an object
    // belongs and the reverse), and the right container with wrong contents, such as a numeric
    // toolCallId. A parser that checked syntax alone would pass the first kind and still fail on
    // the others.
    const Damage damages[] = {
        {"meta-text", "metadata", "not json {"},
        {"meta-array", "metadata", "[1,2]"},
        {"calls-text", "tool_calls", "[{\"id\":"},
        {"calls-object", "tool_calls", "{\"id\":\"c\"}"},
        {"calls-numbers", "tool_calls", "[1,2]"},
        {"results-object", "metadata", "{\"toolResults\":{\"toolCallId\":\"c\"},\"k\":1}"},
        {"results-typed", "metadata", "{\"toolResults\":[{\"toolCallId\":5}],\"k\":1}"},
        {"args-text", "tool_arguments", "{oops"},
    };
    std::int64_t created = 10;
    for (const Damage &d : damages) {
        add(storeMessage(QLatin1String(d.uuid), QStringLiteral("e1"), MessageRole::assistant, created++));
        // The store writes well-formed JSON, so the damage is put in afterwards by SQL. The column
        // name is joined into the statement because SQLite can bind values but not identifiers; it
        // comes from the fixed table above.
        execA(QStringLiteral("UPDATE messages SET ") + QLatin1String(d.column) + QStringLiteral(" = ? WHERE uuid = ?"),
              sqlArgs(QLatin1String(d.text), QLatin1String(d.uuid)));
    }
    const QList<ChatMessage> listed = test::run(storeA().getMessages(idA(), QStringLiteral("e1")));
    // Eight damaged rows and the intact one: none may be dropped from the listing, and none may
    // make the call throw.
    ASSERT_EQ(listed.size(), 9);
    for (const ChatMessage &m : listed) {
        EXPECT_FALSE(m.toolCalls) << m.id.toStdString();
        EXPECT_FALSE(m.toolResults) << m.id.toStdString();
        EXPECT_FALSE(m.toolArguments) << m.id.toStdString();
    }
    // The rest of a metadata object whose results are damaged still reads.
    EXPECT_EQ(test::run(storeA().find(QStringLiteral("results-object")))->metadata->dump(), R"({"k":1})");
    EXPECT_FALSE(test::run(storeA().find(QStringLiteral("meta-text")))->metadata);
}

TEST_F(MessageStoreTest, PagesOfAConversation) {
    for (int i = 0; i < 650; ++i)
        add(storeMessage(QStringLiteral("p%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("e1"), MessageRole::user,
                         100000 + i / 2)); // pairs share a creation time: seq decides
    add(storeMessage(QStringLiteral("other"), QStringLiteral("e2"), MessageRole::user, 1));
    // A limit of 0 means no limit, not an empty page.
    EXPECT_EQ(test::run(storeA().getMessages(idA(), QStringLiteral("e1"), 0, 0)).size(), 650);
    const QList<ChatMessage> page = test::run(storeA().getMessages(idA(), QStringLiteral("e1"), 200, 400));
    ASSERT_EQ(page.size(), 200);
    EXPECT_EQ(page.first().id, QStringLiteral("p0400"));
    EXPECT_EQ(page.last().id, QStringLiteral("p0599"));
    // Without a limit the offset still applies: 650 rows less the first 640 leave ten.
    const QList<ChatMessage> tail = test::run(storeA().getMessages(idA(), QStringLiteral("e1"), std::nullopt, 640));
    ASSERT_EQ(tail.size(), 10);
    EXPECT_EQ(tail.first().id, QStringLiteral("p0640"));
    // The bound is exclusive, and p0600 was the 601st message written, so it comes first. The null
    // device id is accepted here and the rows are found all the same.
    const QList<ChatMessage> after = test::run(storeA().getMessagesAfterSeq(QStringLiteral("e1"), 600, QString(), 20));
    ASSERT_EQ(after.size(), 20);
    EXPECT_EQ(after.first().seq, 601);
}

// The newest page is the end of the live order: creation time, then seq, then uuid decide, a
// deleted row and another conversation's rows are left out, and a limit beyond the
// conversation (or none) gives all of it.
TEST_F(MessageStoreTest, TheNewestPageIsTheEndOfTheLiveOrder) {
    // Three messages at a time share a creation time, so most page borders fall between rows that
    // only their seq can order.
    for (int i = 0; i < 30; ++i) {
        ChatMessage m = storeMessage(QStringLiteral("n%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("e1"),
                                     i % 2 ? MessageRole::assistant : MessageRole::user, 100000 + i / 3);
        m.content = QStringLiteral("第 %1 条 😀").arg(i);
        add(m);
    }
    add(storeMessage(QStringLiteral("later-other"), QStringLiteral("e2"), MessageRole::user, 900000));
    test::run(storeA().softDeleteForSync(QStringLiteral("n28"), idA()));
    const QStringList all = storedPage(QStringLiteral("e1"), 0, 0);
    ASSERT_EQ(all.size(), 29);
    // With n28 deleted, the newest 9 are n20 to n27 and n29. That page starts at the last of n18,
    // n19 and n20, which share one creation time, so a border drawn by time alone would take too
    // many rows or too few. 29 is the exact size of the conversation, 100 goes beyond it and 0
    // asks for everything.
    for (std::int64_t limit : {1, 7, 9, 29, 100, 0}) {
        SCOPED_TRACE(limit);
        QStringList newest;
        for (const ChatMessage &m : test::run(storeA().getNewestMessages(idA(), QStringLiteral("e1"), limit))) {
            EXPECT_EQ(m.employeeId, QStringLiteral("e1"));
            newest.append(m.id);
        }
        // For a limit of 7 the expectation starts at 29 - 7 = 22. For 100 the difference is
        // negative, and the max keeps the start at 0.
        EXPECT_EQ(newest, limit > 0 ? all.mid(std::max<qsizetype>(0, all.size() - limit)) : all);
    }
    EXPECT_EQ(test::run(storeA().getNewestMessages(idA(), QStringLiteral("e1"), 2)).last().content,
              QStringLiteral("第 29 条 😀"));
    EXPECT_TRUE(test::run(storeA().getNewestMessages(idA(), QStringLiteral("nobody"), 5)).isEmpty());
}

// A long conversation read whole is mapped off the caller's thread; it holds the messages
// that pages small enough to be mapped in place give, in their order, with the employee set.
TEST_F(MessageStoreTest, AWholeConversationMappedOffTheCallersThreadEqualsItsPages) {
    for (int i = 0; i < 650; ++i) {
        ChatMessage m = storeMessage(QStringLiteral("w%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("e1"),
                                     i % 3 ? MessageRole::assistant : MessageRole::user, 100000 + i / 2);
        m.content = QStringLiteral("第 %1 条 😀").arg(i);
        // A nested array with mixed types and non-ASCII text gives the mapping something to get
        // wrong; comparing the complete toJson() of both results catches a field lost on either
        // path.
        m.metadata = Json{{"turn", i}, {"tags", Json::array({"甲", i % 2 == 0})}};
        add(m);
    }
    add(storeMessage(QStringLiteral("other"), QStringLiteral("e2"), MessageRole::user, 1));
    const QList<ChatMessage> whole = test::run(storeA().getMessages(idA(), QStringLiteral("e1")));
    QList<ChatMessage> paged;
    // Offsets 0, 200, 400 and 600 give three full pages and one of 50.
    for (int offset = 0; offset < 650; offset += 200)
        paged += test::run(storeA().getMessages(idA(), QStringLiteral("e1"), 200, offset));
    ASSERT_EQ(whole.size(), 650);
    ASSERT_EQ(paged.size(), 650);
    for (qsizetype i = 0; i < whole.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(whole[i].employeeId, QStringLiteral("e1"));
        EXPECT_EQ(whole[i].toJson(), paged[i].toJson());
    }
}

// Pages far into a conversation are read from rows already known; whatever changes in
// between, each page holds the rows that walking the whole order gives.
TEST_F(MessageStoreTest, FarPagesHoldTheRowsOfTheWalk) {
    const QString insert = QStringLiteral("INSERT INTO messages (") + MessageMapper::columns().join(QStringLiteral(", ")) +
                           QStringLiteral(") VALUES (") + placeholders(MessageMapper::columns().size()) + u')';
    // The rows go in as one batch with the mapper's columns, so numbers and deleted flags are
    // stored as set here instead of passing through the store's numbering.
    QList<SqlStatement> rows;
    for (int i = 0; i < 3000; ++i) {
        // Pairs share a creation time, so seq and uuid order them.
        ChatMessage m = storeMessage(QStringLiteral("p%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("e1"),
                                     MessageRole::user, 100000 + i / 2);
        // Gives the second row of a pair the lower number: p0000 gets 2 and p0001 gets 1, so p0001
        // comes first. Ordering by uuid, or by insertion, within equal times would therefore be
        // noticed.
        m.seq = i % 2 ? i : i + 2;
        // Deletes every 97th row, 31 in all, which leaves 2969 live ones. A row's offset thus
        // drifts away from the number in its name.
        m.deleted = i % 97 == 0;
        rows.append({insert, MessageMapper::toSqlParams(m, idA())});
        if (i % 500 == 0) // another conversation in between
            rows.append({insert, MessageMapper::toSqlParams(storeMessage(QStringLiteral("o%1").arg(i), QStringLiteral("e2"),
                                                                          MessageRole::user, 100000 + i / 2),
                                                             idA())});
    }
    test::run(deviceA().db()->batch(rows));

    const auto walked = [&](std::int64_t limit, std::int64_t offset) {
        QStringList ids;
        for (const SqlRow &row : rowsA(QStringLiteral("SELECT uuid FROM messages WHERE employee_id = 'e1' AND device_id = ? "
                                                      "AND deleted = 0 ORDER BY create_time ASC, seq ASC, uuid ASC "
                                                      "LIMIT ? OFFSET ?"),
                                       sqlArgs(idA(), static_cast<long long>(limit), static_cast<long long>(offset))))
            ids.append(row.at(0).toText());
        return ids;
    };
    const auto paged = [&](std::int64_t limit, std::int64_t offset) {
        QStringList ids;
        for (const ChatMessage &m : test::run(storeA().getMessages(idA(), QStringLiteral("e1"), limit, offset)))
            ids.append(m.id);
        return ids;
    };
    // The same file through a connection of its own.
    const auto otherConnection = test::run(SqliteDatabase::open(QFileInfo(pathA()).path() + QStringLiteral("/./zorvpilot.db")));
    const auto keyOf = [&](const QString &uuid) { return rowsA(QStringLiteral("SELECT create_time, seq FROM messages WHERE uuid = ?"), sqlArgs(uuid)).first(); };

    struct Step {
        const char *change;
        std::function<void()> apply;
    };
    // The steps add up, each starting from what the earlier ones left, so their order is part of
    // the test. The last one, for example, works on p1501, whose deleted flag the third step has
    // set.
    const Step steps[] = {
        {"nothing", [] {}},
        {"a row added before every page",
         [&] { add(storeMessage(QStringLiteral("early"), QStringLiteral("e1"), MessageRole::user, 5)); }},
        {"a row deleted between pages", [&] { test::run(storeA().softDeleteForSync(QStringLiteral("p1501"), idA())); }},
        {"a status change renumbering a row",
         [&] { test::run(storeA().updateStatus(idA(), QStringLiteral("p2400"), MessageStatus::processing)); }},
        {"another connection's write",
         [&] {
             test::run(otherConnection->execute(QStringLiteral("UPDATE messages SET deleted = 1 WHERE uuid = 'p2201'")));
         }},
        {"a row without a uuid beside a known row",
         [&] {
             // The new row copies creation time and seq from p1202, so only the uuid could
             // separate them, and it is NULL. SQLite sorts NULL before text, but a comparison such
             // as uuid > NULL is neither true nor false, so a page located by comparing keys could
             // skip or repeat this row.
             const SqlRow key = keyOf(QStringLiteral("p1202"));
             execA(QStringLiteral("INSERT INTO messages (uuid, employee_id, device_id, create_time, update_time, seq) "
                                  "VALUES (NULL, 'e1', ?, ?, 0, ?)"),
                   sqlArgs(idA(), key.at(0), key.at(1)));
         }},
        {"a row deleted again", [&] { execA(QStringLiteral("UPDATE messages SET deleted = 0 WHERE uuid = 'p1501'")); }},
    };
    // Forwards, backwards, across known rows, at the end and beyond it.
    const std::pair<std::int64_t, std::int64_t> reads[] = {{200, 2600}, {200, 2400}, {200, 2800}, {200, 1200},
                                                          {150, 2450}, {300, 1100}, {200, 2950}, {200, 5000},
                                                          {500, 1000}, {200, 2401}, {1, 1999}};
    for (const Step &step : steps) {
        step.apply();
        // The first pass meets positions learned before the change; the second reads the same
        // pages again with whatever the first pass has learned.
        for (int pass = 0; pass < 2; ++pass)
            for (const auto &[limit, offset] : reads)
                ASSERT_EQ(paged(limit, offset), walked(limit, offset))
                    << "after " << step.change << ", pass " << pass << ": " << limit << " rows at " << offset;
    }
    test::run(otherConnection->close());
}

// The connection logs each row joining or leaving a live order, replaced rows included,
// and keeps only the newest entries.
TEST_F(MessageStoreTest, TheConnectionLogsChangesToLiveOrders) {
    // Renders the entries newer than an id as short text: a row of time 10 that leaves becomes
    // "a@10-", and one that joins at 40 becomes "a@40+".
    const auto logSince = [&](std::int64_t after) {
        QStringList entries;
        for (const SqlRow &row : rowsA(QStringLiteral("SELECT uuid, create_time, delta FROM temp.message_page_changes "
                                                      "WHERE id > ? ORDER BY id"),
                                       sqlArgs(static_cast<long long>(after))))
            entries.append(QStringLiteral("%1@%2%3").arg(row.at(0).toText()).arg(row.at(1).toInt())
                               .arg(row.at(2).toInt() > 0 ? QStringLiteral("+") : QStringLiteral("-")));
        return entries;
    };
    const auto last = [&] { return intA(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM temp.message_page_changes")); };
    add(storeMessage(QStringLiteral("a"), QStringLiteral("e1"), MessageRole::user, 10));
    add(storeMessage(QStringLiteral("b"), QStringLiteral("e1"), MessageRole::user, 20));
    struct Case {
        const char *change;
        std::function<void()> apply;
        QStringList logged;
    };
    // The cases run in sequence on the same rows: b is soft-deleted, changed while deleted and
    // then brought back. An empty list means that the change must log nothing, as it moves no row
    // into or out of a live order.
    const Case cases[] = {
        {"an added row", [&] { add(storeMessage(QStringLiteral("c"), QStringLiteral("e1"), MessageRole::user, 30)); },
         {QStringLiteral("c@30+")}},
        {"a row replaced with another time",
         [&] {
             ChatMessage moved = storeMessage(QStringLiteral("a"), QStringLiteral("e1"), MessageRole::user, 40);
             // Keeps the row's present number, so the creation time is the only sort key that
             // differs. The replacement still has to log two entries, the old place being left and
             // the new one taken.
             moved.seq = seqOf(QStringLiteral("a"));
             test::run(storeA().updateWithDeviceId(idA(), moved));
         },
         {QStringLiteral("a@10-"), QStringLiteral("a@40+")}},
        {"a read mark", [&] { test::run(storeA().markAsReadByUuid(QStringLiteral("b"))); }, {}},
        {"a soft delete", [&] { test::run(storeA().softDeleteForSync(QStringLiteral("b"), idA())); },
         {QStringLiteral("b@20-")}},
        {"a deleted row changed again", [&] { execA(QStringLiteral("UPDATE messages SET seq = seq + 1 WHERE uuid = 'b'")); },
         {}},
        {"a deleted row coming back", [&] { execA(QStringLiteral("UPDATE messages SET deleted = 0 WHERE uuid = 'b'")); },
         {QStringLiteral("b@20+")}},
        {"a row removed", [&] { test::run(storeA().remove(QStringLiteral("c"))); }, {QStringLiteral("c@30-")}},
        {"a deleted row added", [&] {
             ChatMessage gone = storeMessage(QStringLiteral("d"), QStringLiteral("e1"), MessageRole::user, 50);
             gone.deleted = true;
             add(gone);
         },
         {}},
        {"a rolled back write",
         [&] {
             // Deletes a live row and then throws, so the transaction is undone. The log entry for
             // the delete has to vanish with it, or the log would report a row as gone that is
             // still there. The exception must also reach the caller.
             std::function<QCoro::Task<>(SqlExecutor &)> body = [](SqlExecutor &t) -> QCoro::Task<> {
                 co_await t.execute(QStringLiteral("DELETE FROM messages WHERE uuid = 'a'"));
                 throw std::runtime_error("stop");
             };
             EXPECT_THROW(test::run(deviceA().db()->transaction(body)), std::runtime_error);
         },
         {}},
    };
    for (const Case &c : cases) {
        const std::int64_t before = last();
        c.apply();
        EXPECT_EQ(logSince(before), c.logged) << c.change;
    }

    // Many changes at once: the newest 4096 entries stay.
    QList<SqlStatement> many;
    // 2500 inserts and then 2500 rows marked deleted make 5000 entries, more than the log keeps.
    for (int i = 0; i < 2500; ++i)
        many.append({QStringLiteral("INSERT INTO messages (uuid, employee_id, device_id, create_time, update_time, seq) "
                                    "VALUES (?, 'e2', ?, ?, 0, ?)"),
                     sqlArgs(QStringLiteral("many%1").arg(i), idA(), 100 + i, 100 + i)});
    test::run(deviceA().db()->batch(many));
    execA(QStringLiteral("UPDATE messages SET deleted = 1 WHERE employee_id = 'e2'"));
    EXPECT_EQ(intA(QStringLiteral("SELECT COUNT(*) FROM temp.message_page_changes")), 4096);
    // The ids span exactly as many values as there are entries, so they have no gaps: the log
    // drops its oldest entries and nothing from the middle.
    EXPECT_EQ(intA(QStringLiteral("SELECT MAX(id) - MIN(id) + 1 FROM temp.message_page_changes")), 4096);
}

// Writes of every kind, rolled back ones and another connection's among them, mixed
// with reads of far pages: each page holds the rows of the walk.
TEST_F(MessageStoreTest, FarPagesAmidRandomWritesHoldTheRowsOfTheWalk) {
    const QString insert = QStringLiteral("INSERT INTO messages (") + MessageMapper::columns().join(QStringLiteral(", ")) +
                           QStringLiteral(") VALUES (") + placeholders(MessageMapper::columns().size()) + u')';
    QList<SqlStatement> rows;
    for (int i = 0; i < 2400; ++i) {
        ChatMessage m = storeMessage(QStringLiteral("r%1").arg(i), QStringLiteral("e1"), MessageRole::user,
                                     100000 + 10 * (i / 3));
        m.seq = i + 1;
        rows.append({insert, MessageMapper::toSqlParams(m, idA())});
    }
    test::run(deviceA().db()->batch(rows));
    const auto otherConnection =
        test::run(SqliteDatabase::open(QFileInfo(pathA()).path() + QStringLiteral("/./zorvpilot.db")));

    // The fixed seed makes a failing step repeatable. The C++ standard fixes the output of
    // mt19937, and taking the remainder directly avoids uniform_int_distribution, whose results
    // may differ between library implementations.
    std::mt19937 random(59);
    const auto pick = [&](int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); };
    // A row of the conversation, live or not; none now and then.
    const auto anyRow = [&] {
        const SqlRows found =
            rowsA(QStringLiteral("SELECT uuid FROM messages WHERE employee_id = 'e1' ORDER BY uuid LIMIT 1 OFFSET ?"),
                  sqlArgs(pick(2400)));
        return found.isEmpty() ? QString() : found.first().at(0).toText();
    };
    // One counter serves both the "n" and the "o" messages, so no uuid comes up twice and no
    // insert turns into a replacement by accident.
    int added = 0;
    const auto newMessage = [&](std::int64_t created) {
        return storeMessage(QStringLiteral("n%1").arg(added++), QStringLiteral("e1"), MessageRole::assistant, created);
    };
    struct Change {
        const char *name;
        std::function<void()> apply;
    };
    // The loop below picks entries by index: 0 to 9 are the ordinary changes, 10 and 11 the
    // rollback and the other connection, 12 the flood. Inserting or reordering entries means
    // adjusting that selection as well.
    const Change changes[] = {
        {"append", [&] { add(newMessage(200000 + added)); }},
        {"insert early", [&] { add(newMessage(100000 + 10 * pick(800) + pick(3))); }},
        {"insert tied with a row", [&] { add(newMessage(100000 + 10 * pick(800))); }},
        {"status renumbering", [&] { test::run(storeA().updateStatus(idA(), anyRow(), MessageStatus::completed)); }},
        {"soft delete", [&] { test::run(storeA().softDeleteForSync(anyRow(), idA())); }},
        {"hard delete", [&] { test::run(storeA().remove(anyRow())); }},
        {"replace with a new time",
         [&] {
             const QString uuid = anyRow();
             // updateWithDeviceId stores an unknown uuid as a new row, so an empty one would
             // create a message instead of moving one.
             if (uuid.isEmpty())
                 return;
             ChatMessage moved = storeMessage(uuid, QStringLiteral("e1"), MessageRole::user, 100000 + 10 * pick(900));
             // The number may already belong to another row, and the time may lie past the initial
             // ones, since pick(900) reaches 108990. Ties in both time and seq can thus occur, and
             // then the uuid decides.
             moved.seq = 1 + pick(5000);
             test::run(storeA().updateWithDeviceId(idA(), moved));
         }},
        {"undelete",
         [&] { execA(QStringLiteral("UPDATE messages SET deleted = 0 WHERE uuid = ?"), sqlArgs(anyRow())); }},
        {"move to another conversation",
         [&] { execA(QStringLiteral("UPDATE messages SET employee_id = 'e2' WHERE uuid = ?"), sqlArgs(anyRow())); }},
        {"another conversation", [&] {
             add(storeMessage(QStringLiteral("o%1").arg(added++), QStringLiteral("e2"), MessageRole::user, 100000));
         }},
        {"rolled back",
         [&] {
             std::function<QCoro::Task<>(SqlExecutor &)> body = [&](SqlExecutor &t) -> QCoro::Task<> {
                 co_await t.execute(QStringLiteral("DELETE FROM messages WHERE employee_id = 'e1' AND create_time < 100500"));
                 throw std::runtime_error("stop");
             };
             EXPECT_THROW(test::run(deviceA().db()->transaction(body)), std::runtime_error);
         }},
        {"other connection",
         [&] {
             test::run(otherConnection->execute(QStringLiteral("UPDATE messages SET deleted = 1 - deleted WHERE uuid = ?"),
                                                sqlArgs(anyRow())));
         }},
        {"more changes than the log keeps",
         [&] {
             // Flips each row's deleted flag twice, so the conversation ends as it began. With the
             // initial 2400 rows that makes 4800 log entries, more than the 4096 kept, so the log
             // alone no longer tells all that has happened since the last read.
             for (int i = 0; i < 2; ++i)
                 execA(QStringLiteral("UPDATE messages SET deleted = 1 - deleted WHERE employee_id = 'e1'"));
         }},
    };
    const std::int64_t limits[] = {1, 37, 200, 450};
    for (int step = 0; step < 400; ++step) {
        // Rollbacks and the other connection less often, the flood four times.
        const int kind = pick(40);
        // Steps 50, 150, 250 and 350 take the flood. Otherwise a kind of 13 picks entry 3, and 34
        // to 39 alternate between entries 10 and 11, so 35 picks the other connection.
        const Change &change = step % 100 == 50 ? changes[12] : kind < 34 ? changes[kind % 10] : changes[10 + kind % 2];
        change.apply();
        const std::int64_t live =
            intA(QStringLiteral("SELECT COUNT(*) FROM messages WHERE employee_id = 'e1' AND deleted = 0"));
        for (int read = 0; read < 3; ++read) {
            const std::int64_t limit = limits[pick(4)];
            // Offsets run from 1000 to 99 past the last row: with 2400 live rows, from 1000 to
            // 2499. This includes short and empty pages. The max keeps pick() from getting zero or
            // less when few rows are live.
            const std::int64_t offset = 1000 + pick(std::max(1, static_cast<int>(live) - 900));
            ASSERT_EQ(storedPage(QStringLiteral("e1"), limit, offset), walkedPage(QStringLiteral("e1"), limit, offset))
                << "step " << step << " after " << change.name << ": " << limit << " rows at " << offset;
        }
    }
    test::run(otherConnection->close());
}

// Read state matters for assistant messages: the status map and the bulk marks leave out the
// user's message u, and it can be marked only by its own uuid. The bulk calls return how many rows
// they changed, not how many matched the conversation.
TEST_F(MessageStoreTest, ReadMarks) {
    for (int i = 0; i < 3; ++i)
        add(storeMessage(QStringLiteral("a%1").arg(i), QStringLiteral("e1"), MessageRole::assistant, 10 + i));
    add(storeMessage(QStringLiteral("u"), QStringLiteral("e1"), MessageRole::user, 20));
    add(storeMessage(QStringLiteral("other"), QStringLiteral("e2"), MessageRole::assistant, 21));

    QHash<QString, bool> read = test::run(storeA().getReadStatusMap(QStringLiteral("e1"), idA()));
    EXPECT_EQ(read.size(), 3);
    // The bound is inclusive: a0 and a1 hold numbers 1 and 2, and both are marked.
    EXPECT_EQ(test::run(storeA().markAsReadBySeq(QStringLiteral("e1"), 2, idA())), 2);
    read = test::run(storeA().getReadStatusMap(QStringLiteral("e1"), idA()));
    EXPECT_TRUE(read.value(QStringLiteral("a0")) && read.value(QStringLiteral("a1")));
    EXPECT_FALSE(read.value(QStringLiteral("a2")));
    // Only a2 is still unread, so one row changes even with a null device id. The same mark
    // repeated for device A finds nothing left and returns 0.
    EXPECT_EQ(test::run(storeA().markAsReadByEmployee(QStringLiteral("e1"), QString())), 1);
    EXPECT_EQ(test::run(storeA().markAsReadByEmployee(QStringLiteral("e1"), idA())), 0);
    EXPECT_FALSE(test::run(storeA().find(QStringLiteral("u")))->isRead);
    test::run(storeA().markAsReadByUuid(QStringLiteral("u")));
    EXPECT_TRUE(test::run(storeA().find(QStringLiteral("u")))->isRead);
    EXPECT_FALSE(test::run(storeA().find(QStringLiteral("other")))->isRead);
}

// Starts with all messages unread, so the count of 3 comes from the role filter alone: four rows
// belong to e1, and the user's one is neither counted nor marked.
TEST_F(MessageStoreTest, MarkAsReadByEmployeeCountsOnlyAssistantMessages) {
    for (int i = 0; i < 3; ++i)
        add(storeMessage(QStringLiteral("a%1").arg(i), QStringLiteral("e1"), MessageRole::assistant, i));
    add(storeMessage(QStringLiteral("u"), QStringLiteral("e1"), MessageRole::user, 9));
    EXPECT_EQ(test::run(storeA().markAsReadByEmployee(QStringLiteral("e1"), idA())), 3);
    EXPECT_FALSE(test::run(storeA().find(QStringLiteral("u")))->isRead);
}

TEST_F(MessageStoreTest, RemovalsAndStalePlaceholders) {
    for (int i = 1; i <= 6; ++i)
        add(storeMessage(QStringLiteral("m%1").arg(i), QStringLiteral("e1"), MessageRole::assistant, i));
    // Of the two local tool call messages only the one still processing counts as stale. The
    // completed one has the same kind of uuid, so the status has to be part of the test.
    ChatMessage placeholder = storeMessage(QStringLiteral("local_toolcall_1"), QStringLiteral("e1"), MessageRole::tool, 7);
    placeholder.status = MessageStatus::processing;
    add(placeholder);
    ChatMessage done = storeMessage(QStringLiteral("local_toolcall_2"), QStringLiteral("e1"), MessageRole::tool, 8);
    done.status = MessageStatus::completed;
    add(done);
    EXPECT_EQ(test::run(storeA().getStaleLocalToolCallMessages(QStringLiteral("e1"), idA())),
              QStringList{QStringLiteral("local_toolcall_1")});
    EXPECT_EQ(test::run(storeA().getStaleLocalToolCallMessages(QStringLiteral("e1"), QString())),
              QStringList{QStringLiteral("local_toolcall_1")});

    // The soft delete moves m1 from number 1 to 9, out of reach of the deletion below 4 that
    // follows. Done in the other order, that deletion would remove three rows. The bound is
    // exclusive, so m4 with number 4 stays.
    test::run(storeA().softDeleteForSync(QStringLiteral("m1"), idA()));
    EXPECT_EQ(test::run(storeA().deleteBeforeSeq(QStringLiteral("e1"), 4, idA())), 2); // m2, m3 (m1 has a new number)
    test::run(storeA().remove(QStringLiteral("m4")));
    EXPECT_FALSE(test::run(storeA().find(QStringLiteral("m4"))));
    // Removes the rows for good, the soft-deleted m1 included; a mere marking would leave the
    // total count above 0.
    test::run(storeA().deleteBySession(idA(), QStringLiteral("e1")));
    EXPECT_EQ(intA(QStringLiteral("SELECT COUNT(*) FROM messages")), 0);
}

// Creating a store on a database that is not initialised is allowed; the first call that needs the
// database throws, and the message begins with the store's class name.
TEST(MessageStoreState, AStoreOfAnUninitialisedDatabaseNamesItself) {
    MessageStore store(uninitialisedDevice());
    try {
        test::run(store.find(QStringLiteral("x")));
        ADD_FAILURE();
    } catch (const StateError &error) {
        EXPECT_STREQ(error.what(), "MessageStore: DatabaseManager 未初始化，请先调用 initialize()。");
    }
}

// The parameters are bound by position, so their order must match columns() exactly. The indexes
// checked below count from 0 in that list: 2 is device_id, 10 tool_calls, 15 is_read, 18
// create_time. A new column shifts those behind it.
TEST(MessageMapperRow, InsertParametersInColumnOrder) {
    EXPECT_EQ(MessageMapper::columns().join(QStringLiteral(", ")),
              QStringLiteral("uuid, employee_id, device_id, role, type, content, tool_call_id, tool_name, tool_arguments, "
                             "tool_result, tool_calls, processing_status, processing_error, input_tokens, output_tokens, "
                             "is_read, metadata, deleted, create_time, update_time, seq"));
    ChatMessage m = ChatMessage::user(QStringLiteral("x"), QStringLiteral("e"), QStringLiteral("id"),
                                      Moment::fromMicrosecondsSinceEpoch(-1500)); // floors to -2 ms
    // Differs on purpose from the id given to toSqlParams: the row has to belong to the device
    // passed in, whatever the message itself says.
    m.deviceId = QStringLiteral("the message's own device");
    m.isRead = true;
    m.toolCalls = QList<ToolCall>(); // an empty list is stored as NULL
    const SqlArgs params = MessageMapper::toSqlParams(m, QStringLiteral("owner"));
    ASSERT_EQ(params.size(), 21);
    EXPECT_EQ(params.at(2).toText(), QStringLiteral("owner"));
    EXPECT_EQ(params.at(3).toText(), QStringLiteral("user"));
    EXPECT_TRUE(params.at(10).isNull());
    EXPECT_EQ(params.at(11).toText(), QStringLiteral("none"));
    EXPECT_EQ(params.at(15).toInt(), 1);
    EXPECT_TRUE(params.at(16).isNull());
    // -1500 microseconds are -1.5 ms. Rounding down gives -2, where C++ integer division would cut
    // to -1.
    EXPECT_EQ(params.at(18).toInt(), -2);
    EXPECT_EQ(params.at(19).toInt(), -2); // no update time: the creation time
}

// The stamp lets a caller tell whether a conversation has changed without reading its messages.
// Each step states whether the stamp must differ from the one before, so both a missed change and
// a false alarm fail.
TEST_F(MessageStoreTest, AConversationsStampChangesWithEveryWriteToItAndOnlyThen) {
    for (int i = 1; i <= 4; ++i)
        add(storeMessage(QStringLiteral("s%1").arg(i), QStringLiteral("e1"), MessageRole::assistant, i));
    const auto stamp = [&] { return test::run(storeA().getStamp(idA(), QStringLiteral("e1"))); };
    struct Step {
        const char *name;
        std::function<void()> run;
        bool changes;
    };
    const std::vector<Step> steps = {
        {"a read", [&] { test::run(storeA().getMessages(idA(), QStringLiteral("e1"))); }, false},
        {"another conversation's row", [&] { add(storeMessage(QStringLiteral("o1"), QStringLiteral("e2"), MessageRole::user, 9)); }, false},
        {"a new row", [&] { add(storeMessage(QStringLiteral("s5"), QStringLiteral("e1"), MessageRole::user, 5)); }, true},
        {"an edited text keeping its number",
         [&] {
             ChatMessage edited = *test::run(storeA().find(QStringLiteral("s2")));
             edited.content = QStringLiteral("改过的内容，长一些 😀");
             // 0 keeps the stored number, so neither the row count nor the highest seq moves with
             // this edit. The stamp has to notice the new text in some other way.
             edited.seq = 0;
             test::run(storeA().updateWithDeviceId(idA(), edited, false));
         },
         true},
        {"a status", [&] { test::run(storeA().updateStatus(idA(), QStringLiteral("s3"), MessageStatus::failed)); }, true},
        {"read marks", [&] { test::run(storeA().markAsReadByEmployee(QStringLiteral("e1"), idA())); }, true},
        {"a soft delete", [&] { test::run(storeA().softDeleteForSync(QStringLiteral("s1"), idA())); }, true},
        {"a removal", [&] { test::run(storeA().remove(QStringLiteral("s4"))); }, true},
        {"the whole session", [&] { test::run(storeA().deleteBySession(idA(), QStringLiteral("e1"))); }, true},
    };
    MessageListStamp before = stamp();
    EXPECT_EQ(before.rows, 4);
    for (const Step &step : steps) {
        step.run();
        const MessageListStamp after = stamp();
        EXPECT_EQ(after != before, step.changes) << step.name;
        // Each step is compared with the state just before it, not with the start, so one detected
        // change can't hide a later one that goes unnoticed.
        before = after;
    }
    // With its rows removed for good, the conversation has the same stamp as a default-constructed
    // one, which is the value for an empty conversation.
    EXPECT_EQ(before, MessageListStamp());
}
