// The row receiver on real space files: block lines buffered per kind and
// merged in batches, events with the source remoteBackup, tag relations at the
// end of each file, and lines that cannot be read.
#include "sync_fixture.h"

#include "features/sync/service/zorvkeep_row_receiver.h"

using namespace zorv;
using namespace zorv::synctest;

namespace {

// Each test starts with one fresh space and an event log attached before any line is received. An
// empty log therefore means that nothing has been announced in that space since the test began.
class RowReceiverTest : public SyncTest {
protected:
    void SetUp() override {
        SyncTest::SetUp();
        space = addSpace();
        events = recordEvents(space);
    }
    // Runs the receiving coroutine to its end, so the expectations after it see the merges and
    // events this call caused. Rows still buffered stay in the receiver until more lines or
    // onReceiveEnd() come.
    void receive(ZorvkeepRowReceiver &r, const QList<zorvkeep::ZorvkeepDataLine> &lines) { test::run(r.onReceive(lines)); }
    // COUNT(*) gives one row even for an empty table, so first() has a value to read. The table
    // name is pasted into the SQL text, so pass literals.
    int rowsIn(const char *table) { return column(space, QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)).first().toInt(); }
    QString space;
    std::shared_ptr<SyncEventLog> events;
};

// Takes the text of a line as it stands, so a test can hand over broken JSON or an empty line.
// linesOf() is the way in for well-formed rows.
zorvkeep::ZorvkeepDataLine rawLine(const QString &text) { return {std::nullopt, text}; }

} // namespace

// A batch is merged when a kind holds more than 500 rows, not when it reaches 500. The row that
// crosses the bound belongs to the same batch, which is why the one event carries 501 rows.
TEST_F(RowReceiverTest, FiveHundredRowsWaitTheFiveHundredFirstMergesThemAll) {
    ZorvkeepRowReceiver receiver(space);
    receive(receiver, linesOf(QStringLiteral("note"), rowsOf(500, [](int i) { return noteRow(QStringLiteral("n%1").arg(i), QStringLiteral("笔记")); })));
    EXPECT_EQ(receiver.pendingCount(QStringLiteral("note")), 500);
    EXPECT_TRUE(events->events.isEmpty());
    // Counting starts at n0, so n500 is the 501st row.
    receive(receiver, linesOf(QStringLiteral("note"), {noteRow(QStringLiteral("n500"), QStringLiteral("笔记"))}));
    EXPECT_EQ(receiver.pendingCount(QStringLiteral("note")), 0);
    EXPECT_EQ(rowsIn("zorv_note"), 501);
    ASSERT_EQ(events->events.size(), 1);
    EXPECT_EQ(events->events[0].data.size(), 501);
    EXPECT_EQ(events->events[0].source, DataChangeSource::remoteBackup);
}

// The lines are read on the pool, those after a batch while it is merged and stored: the
// batches, their order and the bad line's log line are those of taking the lines one by one.
TEST_F(RowReceiverTest, LongRunsOfLinesMergeInTheSameBatchesAsLineByLine) {
    // The numbers: n0 to n500 form the first batch and leave 199 notes. The bad line and the task
    // do not disturb them, so m0 to m301 (302 rows) fill the second batch to 501. That leaves 600
    // - 302 = 298 notes waiting.
    ZorvkeepRowReceiver receiver(space);
    QList<zorvkeep::ZorvkeepDataLine> lines =
        linesOf(QStringLiteral("note"), rowsOf(700, [](int i) { return noteRow(QStringLiteral("n%1").arg(i), QStringLiteral("笔记")); }));
    lines << rawLine(QStringLiteral("{truncated"));
    lines << linesOf(QStringLiteral("task"), {taskRow(QStringLiteral("t0"), QStringLiteral("任务"))});
    lines << linesOf(QStringLiteral("note"), rowsOf(600, [](int i) { return noteRow(QStringLiteral("m%1").arg(i), QStringLiteral("笔记")); }));
    test::LogCapture log;
    receive(receiver, lines);
    ASSERT_EQ(events->events.size(), 2);
    EXPECT_EQ(events->events[0].data.size(), 501);
    EXPECT_EQ(events->events[0].data.first()["uuid"], uid(QStringLiteral("n0")).toStdString());
    EXPECT_EQ(events->events[1].data.size(), 501);
    EXPECT_EQ(events->events[1].data.first()["uuid"], uid(QStringLiteral("n501")).toStdString());
    EXPECT_EQ(events->events[1].data.last()["uuid"], uid(QStringLiteral("m301")).toStdString());
    EXPECT_EQ(receiver.pendingCount(QStringLiteral("note")), 298);
    EXPECT_EQ(receiver.pendingCount(QStringLiteral("task")), 1);
    EXPECT_EQ(receiver.skippedLines(), 1);
    EXPECT_EQ(log.lines().filter(QStringLiteral("跳过无法解析的备份数据行: ")).size(), 1);
    EXPECT_EQ(receiver.linesReadOnMainThread(), 0);
    EXPECT_EQ(rowsIn("zorv_note"), 1002);
    // The end of the file merges what is below the batch size: 298 more notes make 1002 + 298 =
    // 1300, and the single task is stored here for the first time.
    test::run(receiver.onReceiveEnd());
    EXPECT_EQ(rowsIn("zorv_note"), 1300);
    EXPECT_EQ(rowsIn("zorv_task"), 1);
}

// The size is checked after a whole line, not after each row in it. One line holding 600 rows is
// therefore merged as one batch of 600 instead of being cut at 501, and without waiting for
// onReceiveEnd().
TEST_F(RowReceiverTest, AnArrayOfSixHundredTasksMergesRightAfterItsLine) {
    ZorvkeepRowReceiver receiver(space);
    Json array = Json::array();
    for (const Json &r : rowsOf(600, [](int i) { return taskRow(QStringLiteral("t%1").arg(i), QStringLiteral("任务")); }))
        array.push_back(r);
    // The content field is a string that itself holds JSON, so the array is turned to text first
    // and then escaped again as part of the line.
    const QString line = jsonText(zorvkeep::BackupDataRow{QStringLiteral("task"), jsonText(array)}.toJson());
    receive(receiver, {rawLine(line)});
    EXPECT_EQ(rowsIn("zorv_task"), 600);
    ASSERT_EQ(events->events.size(), 1);
    EXPECT_EQ(events->events[0].data.size(), 600);
}

TEST_F(RowReceiverTest, ProjectRowsNullTypesAndEmptyLinesBufferNothing) {
    ZorvkeepRowReceiver receiver(space);
    test::LogCapture log;
    // Four ways to carry nothing usable: an empty line, a type of null, an empty content, and a
    // content that is not JSON. The last is the one that must log a parsing error.
    receive(receiver, {rawLine(QString()),
                       rawLine(QStringLiteral(R"({"type":null,"content":"{\"uuid\":\"x\"}"})")),
                       rawLine(QStringLiteral(R"({"type":"note","content":""})")),
                       rawLine(QStringLiteral(R"({"type":"note","content":"not json"})"))});
    // This row is readable, but its kind is not one the receiver takes. It is logged and dropped
    // before it reaches a buffer, so the end of the file has nothing to merge or announce.
    receive(receiver, linesOf(QStringLiteral("project"), {Json{{"uuid", "p1"}}}));
    test::run(receiver.onReceiveEnd());
    EXPECT_TRUE(log.contains(QStringLiteral("未知的备份类型: project")));
    EXPECT_TRUE(log.contains(QStringLiteral("Error parsing content field: ")));
    EXPECT_EQ(receiver.pendingCount(QStringLiteral("project")), 0);
    EXPECT_TRUE(events->events.isEmpty());
    EXPECT_EQ(rowsIn("zorv_note"), 0);
}

// One bad line used to fail its whole block on every download: it is skipped
// with a log line, and the rest of the block applies.
TEST_F(RowReceiverTest, AnUnreadableLineIsLoggedAndSkippedAndTheRestOfTheBlockApplies) {
    ZorvkeepRowReceiver receiver(space);
    QList<zorvkeep::ZorvkeepDataLine> lines = linesOf(QStringLiteral("note"), {noteRow(QStringLiteral("n1"), QStringLiteral("一"))});
    // Four shapes that cannot be a row: cut-off JSON, an array in place of the object, a number as
    // type, and an object as content where a string is expected. Good notes stand on both sides,
    // so losing either the earlier or the later part of the block would show.
    lines << rawLine(QStringLiteral("{truncated")) << rawLine(QStringLiteral("[1,2]"))
          << rawLine(QStringLiteral(R"({"type":7,"content":"{}"})")) << rawLine(QStringLiteral(R"({"type":"note","content":{}})"));
    lines << linesOf(QStringLiteral("note"), {noteRow(QStringLiteral("n2"), QStringLiteral("二 🙂"))});
    test::LogCapture log;
    receive(receiver, lines);
    test::run(receiver.onReceiveEnd());
    EXPECT_EQ(receiver.skippedLines(), 4);
    EXPECT_EQ(log.lines().filter(QStringLiteral("跳过无法解析的备份数据行: ")).size(), 4);
    EXPECT_EQ(column(space, QStringLiteral("SELECT title FROM zorv_note ORDER BY title")),
              (QStringList{QStringLiteral("一"), QStringLiteral("二 🙂")}));
}

TEST_F(RowReceiverTest, AFailedNoteMergeIsStillAnnouncedAndItsUuidsAreNotScanned) {
    ZorvkeepRowReceiver receiver(space);
    test::run(db(space)->execute(QStringLiteral("DROP TABLE zorv_note"))); // every note merge (and scan) fails
    test::LogCapture log;
    // The note carries a tag, so its uuid would be one to scan at the end if the failed merge had
    // kept it.
    receive(receiver, linesOf(QStringLiteral("note"), {noteRow(QStringLiteral("n1"), QStringLiteral("x"), QStringLiteral(R"(["甲"])"))}));
    receive(receiver, linesOf(QStringLiteral("docGroup"), {Json{{"uuid", uid(QStringLiteral("g1"))}, {"title", "组"}, {"deleted", false}}}));
    test::run(receiver.onReceiveEnd()); // no note uuid to scan: the end succeeds
    EXPECT_TRUE(log.contains(QStringLiteral("处理备份数据失败(note): ")));
    // One row of each kind stays below the batch size, so both merges run in onReceiveEnd(). The
    // failed note merge is logged rather than thrown, and docGroup still gets its turn after it.
    ASSERT_EQ(events->events.size(), 2);
    EXPECT_EQ(events->events[0].dataType, ZorvkeepDataType::note);
    EXPECT_EQ(events->events[1].dataType, ZorvkeepDataType::docGroup);
}

// The note gives its tags as the text of a JSON array, the task as a plain name. Both forms must
// end as relations to rows in the tag table.
TEST_F(RowReceiverTest, TheEndOfAFileRebuildsTheTagRelationsOfMergedRows) {
    ZorvkeepRowReceiver receiver(space);
    receive(receiver, linesOf(QStringLiteral("note"), {noteRow(QStringLiteral("n1"), QStringLiteral("x"), QStringLiteral(R"(["甲","乙"])"))}));
    receive(receiver, linesOf(QStringLiteral("task"), {taskRow(QStringLiteral("t1"), QStringLiteral("y"), QStringLiteral("丙"))}));
    test::run(receiver.onReceiveEnd());
    // By name alone 丙 (U+4E19) would come first. It is last because targetType sorts before the
    // name and 丙 belongs to the task.
    EXPECT_EQ(column(space, QStringLiteral("SELECT t.name FROM zorv_tag_relation r JOIN zorv_tag t ON t.uuid = r.tagUuid "
                                           "ORDER BY r.targetType, t.name")),
              (QStringList{QStringLiteral("乙"), QStringLiteral("甲"), QStringLiteral("丙")}));
}

// A row nesting 200,000 arrays used to end the process while it was copied, and the block
// came again on every run: each such line is refused with a log line, the rest applies.
TEST_F(RowReceiverTest, RowsNestedBeyondTheBoundAreRefusedAndTheRestOfTheBlockApplies) {
    // The brackets are spliced into dumped text, so the test itself does not build or copy a value
    // this deep.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    Json deepRow = noteRow(QStringLiteral("deep"), QStringLiteral("深"));
    const std::string rowText = deepRow.dump();
    // The nesting inside the row text, inside the line itself, and just within the bound.
    const std::string inContent = rowText.substr(0, rowText.size() - 1) + ",\"extra\":" + deep + "}";
    // The row's own object is one level and the 510 arrays inside it make 511, still under the 512
    // named in the log text.
    const std::string atBound = std::string(510, '[') + std::string(510, ']');
    const std::string withinBound = rowText.substr(0, rowText.size() - 1) + ",\"extra\":" + atBound + "}";
    QList<zorvkeep::ZorvkeepDataLine> lines = linesOf(QStringLiteral("note"), {noteRow(QStringLiteral("n1"), QStringLiteral("一"))});
    // In the first and third line the nesting sits inside the content string, so the line itself
    // is shallow and parses. In the second it is part of the line's own JSON, and the line is
    // refused as a whole.
    lines << rawLine(jsonText(zorvkeep::BackupDataRow{QStringLiteral("note"), QString::fromStdString(inContent)}.toJson()))
          << rawLine(QString::fromStdString(R"({"type":"note","content":"{}","x":)" + deep + "}"))
          << rawLine(jsonText(zorvkeep::BackupDataRow{QStringLiteral("note"), QString::fromStdString(withinBound)}.toJson()));
    lines << linesOf(QStringLiteral("note"), {noteRow(QStringLiteral("n2"), QStringLiteral("二"))});
    ZorvkeepRowReceiver receiver(space);
    test::LogCapture log;
    receive(receiver, lines);
    test::run(receiver.onReceiveEnd());
    EXPECT_EQ(receiver.skippedLines(), 1); // the line itself too deep
    // Two refusals are logged but one line is counted as skipped: a row refused inside a readable
    // line is not in skippedLines().
    EXPECT_EQ(log.lines().filter(QStringLiteral("deeper than 512")).size(), 2) << log.lines().join(u'\n').left(2000).toStdString();
    // 深 comes from the row within the bound. It has the uuid and title of the refused row, and
    // still applies.
    EXPECT_EQ(column(space, QStringLiteral("SELECT title FROM zorv_note ORDER BY title")),
              (QStringList{QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("深")}));
}
