// The message receiver on real space files: buffering per kind, merges through
// the services, events, tag relations, and overlapping deliveries.
#include "sync_fixture.h"

#include "features/note/service/note_service.h"
#include "features/sync/service/zorvkeep_message_receiver.h"

using namespace zorv;
using namespace zorv::synctest;

namespace {

// The recorder is attached in SetUp, before a test builds its receiver, so the event counts
// asserted in the tests start from the first delivery. Tests share nothing, since gtest makes a
// new fixture object for each one.
class MessageReceiverTest : public SyncTest {
protected:
    void SetUp() override {
        SyncTest::SetUp();
        space = addSpace();
        events = recordEvents(space);
    }
    // Runs the coroutine to its end and hands back its answer: true for a message that could be
    // read, even one with nothing to merge, and false for one that was refused. True therefore
    // doesn't mean that rows reached a table; rows may still be buffered.
    bool deliver(ZorvkeepMessageReceiver &r, const zorvkeep::ZorvkeepMessage &m) { return test::run(r.onMessage(m)); }
    // An SQL parameter can't stand for a table name, so the name is pasted into the text and must
    // be a literal from the test. COUNT(*) gives one row even for an empty table, so first() has a
    // row to read.
    int rowsIn(const char *table) { return column(space, QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)).first().toInt(); }
    // Lists the tag names tied to all rows of one target type, not to one row. The inner join
    // hides a relation whose tag row is missing, and the ordering by name lets a test compare
    // whole lists.
    QStringList relations(const char *targetType) {
        return column(space, QStringLiteral("SELECT t.name FROM zorv_tag_relation r JOIN zorv_tag t ON t.uuid = r.tagUuid "
                                            "WHERE r.targetType = ? ORDER BY t.name"),
                      sqlArgs(QString::fromLatin1(targetType)));
    }
    QString space;
    std::shared_ptr<SyncEventLog> events;
};

} // namespace

// The limit counts buffered rows of a kind. 99 rows leave the table and the event log untouched;
// one more makes 100 and the whole buffer merges as one event, without a call to onMessageEnd.
TEST_F(MessageReceiverTest, NinetyNineNotesWaitTheHundredthMergesAllAtOnce) {
    ZorvkeepMessageReceiver receiver(space);
    const QList<Json> first = rowsOf(99, [](int i) { return noteRow(QStringLiteral("n%1").arg(i), QStringLiteral("笔记 %1").arg(i)); });
    EXPECT_TRUE(deliver(receiver, dataMessage(QStringLiteral("note"), first)));
    EXPECT_EQ(receiver.pendingCount(QStringLiteral("note")), 99);
    EXPECT_EQ(rowsIn("zorv_note"), 0);
    EXPECT_TRUE(events->events.isEmpty());

    // The first batch used n0 to n98, so n99 is a new row. A repeated name would leave fewer than
    // 100 distinct notes to count in the table.
    EXPECT_TRUE(deliver(receiver, dataMessage(QStringLiteral("note"), {noteRow(QStringLiteral("n99"), QStringLiteral("最后"))})));
    EXPECT_EQ(receiver.pendingCount(QStringLiteral("note")), 0);
    EXPECT_EQ(rowsIn("zorv_note"), 100);
    ASSERT_EQ(events->events.size(), 1);
    EXPECT_EQ(events->events[0].data.size(), 100);
    // No source was passed to the constructor, so remoteMessage is the default that the event
    // carries.
    EXPECT_EQ(events->events[0].source, DataChangeSource::remoteMessage);
    EXPECT_EQ(events->events[0].changeType, DataChangeType::update);
}

// A message's content is read on the pool; its rows merge as they did.
TEST_F(MessageReceiverTest, AMessagesContentIsReadOffTheMainThread) {
    ZorvkeepMessageReceiver receiver(space);
    // Each of the three messages holds 100 rows, enough to merge at once, which is why three
    // events are expected although onMessageEnd is never called.
    for (int at = 0; at < 300; at += 100)
        EXPECT_TRUE(deliver(receiver, dataMessage(QStringLiteral("note"), rowsOf(100, [at](int i) {
                                                      return noteRow(QStringLiteral("p%1").arg(at + i), QStringLiteral("笔记 🙂"));
                                                  }))));
    // A refused message is delivered as well, so the zero asserted next also covers the path where
    // reading fails.
    EXPECT_FALSE(deliver(receiver, textMessage(QStringLiteral("[1]"))));
    EXPECT_EQ(receiver.messagesReadOnMainThread(), 0);
    EXPECT_EQ(rowsIn("zorv_note"), 300);
    ASSERT_EQ(events->events.size(), 3);
    // The rows are numbered at + i, so the third message holds p200 to p299 and its last row shows
    // that the order survived the read on the pool.
    EXPECT_EQ(events->events[2].data.last()["uuid"], uid(QStringLiteral("p299")).toStdString());
}

// The buffer isn't cut into pieces of 100: one message of 250 rows passes the limit in a single
// step and gives one event with 250 uuids, not three events of 100, 100 and 50.
TEST_F(MessageReceiverTest, TwoHundredFiftyTasksInOneMessageMergeInOneCall) {
    ZorvkeepMessageReceiver receiver(space, DataChangeSource::lan);
    EXPECT_TRUE(deliver(receiver, dataMessage(QStringLiteral("task"),
                                              rowsOf(250, [](int i) { return taskRow(QStringLiteral("t%1").arg(i), QStringLiteral("任务")); }))));
    EXPECT_EQ(rowsIn("zorv_task"), 250);
    ASSERT_EQ(events->events.size(), 1);
    EXPECT_EQ(events->events[0].dataUuids.size(), 250);
    EXPECT_EQ(events->events[0].source, DataChangeSource::lan);
}

TEST_F(MessageReceiverTest, MessagesWithoutRowsAreReadAndIgnoredAndBadOnesAreRefused) {
    ZorvkeepMessageReceiver receiver(space);
    struct Case {
        const char *name;
        QString content;
        // The value onMessage should return. It is true wherever the text has the shape of a
        // message, even if its type is unknown or it brings no usable rows.
        bool read;
    };
    zorvkeep::ZorvkeepSyncMessage custom;
    custom.type = zorvkeep::ZorvkeepMessageType::custom;
    custom.content = QStringLiteral("你好 🙂");
    zorvkeep::ZorvkeepSyncMessage heartbeat;
    heartbeat.type = zorvkeep::ZorvkeepMessageType::heartbeat;
    const Case cases[] = {
        {"custom", jsonText(custom.toJson()), true},
        {"heartbeat", jsonText(heartbeat.toJson()), true},
        {"unknown type", QStringLiteral(R"({"type":"ping","dataType":"note","dataList":[{"uuid":"x"}]})"), true},
        {"data update without rows", QStringLiteral(R"({"type":"dataUpdate","dataType":"note","dataList":[]})"), true},
        {"data update without kind", QStringLiteral(R"({"type":"dataUpdate","dataList":[{"uuid":"x"}]})"), true},
        {"empty", QString(), false},
        {"not JSON", QStringLiteral("hello"), false},
        {"JSON array", QStringLiteral("[1]"), false},
        {"uuids not texts", QStringLiteral(R"({"type":"dataUpdate","dataUuids":[1]})"), false},
        {"a row that is not an object", QStringLiteral(R"({"type":"dataUpdate","dataType":"note","dataList":[{"uuid":"a"},3]})"), false},
    };
    for (const Case &c : cases) {
        // A fresh capture for each case keeps a line logged by an earlier refusal from satisfying
        // the check of a later one.
        test::LogCapture log;
        EXPECT_EQ(deliver(receiver, textMessage(c.content)), c.read) << c.name;
        // Empty content is refused like the others, but the log line is only required for content
        // that isn't empty.
        if (!c.read && !c.content.isEmpty()) {
            EXPECT_TRUE(log.contains(QStringLiteral("解析同步消息失败: "))) << c.name;
        }
    }
    // The end would merge anything still buffered, such as the note row in the "ping" message or
    // the row before the bad 3. The zero counts after it show that no part of these messages was
    // kept.
    test::run(receiver.onMessageEnd());
    EXPECT_EQ(receiver.pendingCount(QStringLiteral("note")), 0);
    EXPECT_EQ(rowsIn("zorv_note"), 0);
    EXPECT_TRUE(events->events.isEmpty());
}

TEST_F(MessageReceiverTest, ProjectRowsAreAnnouncedNotMergedAndUnknownKindsNeither) {
    ZorvkeepMessageReceiver receiver(space);
    test::LogCapture log;
    EXPECT_TRUE(deliver(receiver, dataMessage(QStringLiteral("project"), {Json{{"uuid", "p1"}, {"name", "项目"}}})));
    // Both kinds log the same warning, but only project yields an event, so two messages leave one
    // event.
    EXPECT_TRUE(deliver(receiver, dataMessage(QStringLiteral("gadget"), {Json{{"uuid", "g1"}}})));
    test::run(receiver.onMessageEnd());
    EXPECT_TRUE(log.contains(QStringLiteral("暂不支持的备份类型: project")));
    EXPECT_TRUE(log.contains(QStringLiteral("暂不支持的备份类型: gadget")));
    ASSERT_EQ(events->events.size(), 1);
    EXPECT_EQ(events->events[0].dataType, ZorvkeepDataType::project);
    EXPECT_EQ(events->events[0].dataUuids, QStringList{QStringLiteral("p1")});
}

TEST_F(MessageReceiverTest, TheEndMergesKindsInArrivalOrderAndRebuildsTagRelationsOnce) {
    ZorvkeepMessageReceiver receiver(space);
    // Tags arrive in two forms: a comma-separated text on the task and a JSON array in text on the
    // note. Both must be split, so the task ends with two relations and the note with one.
    EXPECT_TRUE(deliver(receiver, dataMessage(QStringLiteral("task"), {taskRow(QStringLiteral("t1"), QStringLiteral("任务"), QStringLiteral("工作,🙂"))})));
    EXPECT_TRUE(deliver(receiver, dataMessage(QStringLiteral("note"), {noteRow(QStringLiteral("n1"), QStringLiteral("笔记"), QStringLiteral(R"(["读书"])"))})));
    EXPECT_TRUE(deliver(receiver, dataMessage(QStringLiteral("docGroup"), {Json{{"uuid", uid(QStringLiteral("g1"))}, {"title", "组"}, {"deleted", false}}})));
    // One row is far below the limit of 100, so the note is still buffered here and no relation
    // can exist yet.
    EXPECT_TRUE(relations("note").isEmpty());
    test::run(receiver.onMessageEnd());
    ASSERT_EQ(events->events.size(), 3);
    EXPECT_EQ(events->events[0].dataType, ZorvkeepDataType::task);
    EXPECT_EQ(events->events[1].dataType, ZorvkeepDataType::note);
    EXPECT_EQ(events->events[2].dataType, ZorvkeepDataType::docGroup);
    EXPECT_EQ(relations("note"), QStringList{QStringLiteral("读书")});
    EXPECT_EQ(relations("task"), (QStringList{QStringLiteral("工作"), QStringLiteral("🙂")}));

    // A relation removed by hand stays removed after an end without new messages.
    test::run(db(space)->execute(QStringLiteral("DELETE FROM zorv_tag_relation")));
    // Nothing was merged since the last end, so no rebuild is due. A rebuild would read the tags
    // still stored on n1 and t1 and bring the deleted relations back.
    test::run(receiver.onMessageEnd());
    EXPECT_TRUE(relations("note").isEmpty());
    EXPECT_EQ(events->events.size(), 3);
}

TEST_F(MessageReceiverTest, AFailedMergeIsAnnouncedAndDroppedAndItsRelationsWaitForTheNextEnd) {
    ZorvkeepMessageReceiver receiver(space);
    test::run(db(space)->execute(QStringLiteral("DROP TABLE zorv_note"))); // every note merge and scan fails
    test::LogCapture log;
    EXPECT_TRUE(deliver(receiver, dataMessage(QStringLiteral("note"), {noteRow(QStringLiteral("n1"), QStringLiteral("x"))})));
    EXPECT_TRUE(deliver(receiver, dataMessage(QStringLiteral("task"), {taskRow(QStringLiteral("t1"), QStringLiteral("y"), QStringLiteral("标签"))})));
    // The error surfaces from the end call, yet the failed note merge doesn't stop the task merge:
    // the task row is in its table afterwards.
    EXPECT_THROW(test::run(receiver.onMessageEnd()), std::exception);
    EXPECT_TRUE(log.contains(QStringLiteral("合并 dataList 数据失败: ")));
    // The note's event is sent although its rows were not stored, so an event is no proof of a
    // successful merge.
    ASSERT_EQ(events->events.size(), 2);
    EXPECT_EQ(events->events[0].dataUuids, uids({"n1"}));
    // Rows of a failed merge leave the buffer and are not held for another try.
    EXPECT_EQ(receiver.pendingCount(QStringLiteral("note")), 0);
    EXPECT_EQ(rowsIn("zorv_task"), 1);
    EXPECT_TRUE(relations("task").isEmpty()); // the note scan failed first; the task scan waits
}

// Deliveries of several message files at once: each call runs whole before the next,
// so no row is merged twice or dropped.
TEST_F(MessageReceiverTest, OverlappingDeliveriesLoseNoRows) {
    ZorvkeepMessageReceiver receiver(space);
    std::vector<QCoro::Task<>> runs;
    for (int file = 0; file < 6; ++file) {
        // The receiver and the file number are parameters, not captures. The lambda object dies at
        // the end of this statement, while the coroutine goes on using its own copies of the
        // parameters; captures would dangle after the first suspension.
        runs.push_back([](ZorvkeepMessageReceiver &r, int file) -> QCoro::Task<> {
            for (int m = 0; m < 5; ++m) {
                const QList<Json> rows = rowsOf(30, [&](int i) {
                    return noteRow(QStringLiteral("f%1-m%2-%3").arg(file).arg(m).arg(i), QStringLiteral("并发"));
                });
                // The six coroutines share one note buffer. Rows from different files can gather
                // there, and four messages of 30 make 120, so a merge may start here as well as in
                // onMessageEnd.
                co_await r.onMessage(dataMessage(QStringLiteral("note"), rows));
                co_await r.onMessageEnd();
            }
        }(receiver, file));
    }
    // A QCoro task starts when it is created, so all six are already under way before the first is
    // waited for. The type can only be moved, hence std::move.
    for (auto &t : runs)
        test::run(std::move(t));
    EXPECT_EQ(rowsIn("zorv_note"), 6 * 5 * 30);
    // How the rows are split among events depends on the interleaving, so only the sum is fixed: 6
    // * 5 * 30 = 900. The table count alone would miss a row merged twice, because both merges
    // would end in the same row.
    int announced = 0;
    for (const auto &e : events->events)
        announced += int(e.data.size());
    EXPECT_EQ(announced, 6 * 5 * 30);
}

// A data update whose row nests 200,000 arrays used to end the process while its rows were
// copied: the message is refused with a log line, the messages around it are merged.
TEST_F(MessageReceiverTest, AMessageNestedBeyondTheBoundIsRefusedAndTheOthersMerge) {
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    const std::string row = noteRow(QStringLiteral("deep"), QStringLiteral("深")).dump();
    // Dropping the closing brace and adding one more field keeps the row well-formed, so depth is
    // the only reason to refuse it.
    const std::string deepRow = row.substr(0, row.size() - 1) + ",\"extra\":" + deep + "}";
    const QString content = QString::fromStdString(R"({"type":"dataUpdate","dataType":"note","dataList":[)" + deepRow + "]}");
    ZorvkeepMessageReceiver receiver(space);
    test::LogCapture log;
    EXPECT_TRUE(deliver(receiver, dataMessage(QStringLiteral("note"), {noteRow(QStringLiteral("n1"), QStringLiteral("一"))})));
    EXPECT_FALSE(deliver(receiver, textMessage(content)));
    // Here the nested arrays are the whole text of the message, not a field inside a row, so the
    // bound is also tested at the outermost level.
    EXPECT_FALSE(deliver(receiver, zorvkeep::ZorvkeepMessage{QStringLiteral("m"), QString::fromStdString(deep), 1}));
    EXPECT_TRUE(deliver(receiver, dataMessage(QStringLiteral("note"), {noteRow(QStringLiteral("n2"), QStringLiteral("二"))})));
    test::run(receiver.onMessageEnd());
    // Both refusals must give the depth as their reason; another parse error would also return
    // false but wouldn't match this line.
    EXPECT_EQ(log.lines().filter(QStringLiteral("解析同步消息失败: JSON nests deeper than 512 levels")).size(), 2);
    // The note buffered before the refusals and the one sent after them both arrive. The order is
    // by code point: 一 is U+4E00 and 二 is U+4E8C.
    EXPECT_EQ(column(space, QStringLiteral("SELECT title FROM zorv_note ORDER BY title")),
              (QStringList{QStringLiteral("一"), QStringLiteral("二")}));
}
