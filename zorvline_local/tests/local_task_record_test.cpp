#include "store_fixture.h"
#include "zorvline_local/local_task_record_service.h"
#include "zorvline_local/local_task_service.h"

#include <QDate>

using namespace zorv;

namespace {
constexpr std::int64_t kRecordTestMinute = 60000;

class TaskRecordStoreTest : public StoreTest {
protected:
    LocalZorvTaskNodeRecordService &records() { return LocalZorvTaskNodeRecordService::getInstance(path); }
    ZorvTaskNodeRecord make(const QString &task, const QString &type, Moment at,
                            std::optional<QString> node = std::nullopt,
                            std::optional<std::int64_t> actual = std::nullopt) {
        ZorvTaskNodeRecord r;
        r.taskId = task;
        r.taskNodeId = node;
        r.eventType = type;
        r.eventTime = at;
        r.actualTime = actual;
        return test::run(records().createTaskNodeRecord(r));
    }
    const Moment t0 = Moment::local(2024, 3, 5, 9, 0);
};
} // namespace

// The time an event accounts for is measured from the previous event of its
// own task: events of other tasks in between measure other work.
TEST_F(TaskRecordStoreTest, ActualTimeRunsFromThePreviousEventOfTheSameTask) {
    const auto first = make("task-a", "startTimer", t0);
    EXPECT_FALSE(first.actualTime); // nothing before it
    EXPECT_EQ(first.userId, 0);
    EXPECT_TRUE(first.createTime && first.updateTime);

    // Another task's first event half an hour later has nothing of its own before it.
    const auto other = make("task-b", "startTimer", t0.addMilliseconds(30 * kRecordTestMinute));
    EXPECT_FALSE(other.actualTime);

    // A's progress note 45 minutes after A's start: 45 minutes, not the 15 since B's event.
    const auto progress = make("task-a", "progress", t0.addMilliseconds(45 * kRecordTestMinute), QStringLiteral("node-1"));
    EXPECT_EQ(progress.actualTime, 45 * kRecordTestMinute);

    const auto same = make("task-a", "completed", t0.addMilliseconds(45 * kRecordTestMinute), QStringLiteral("node-1"));
    EXPECT_EQ(same.actualTime, 0);
    const auto earlier = make("task-a", "progress", t0.addMilliseconds(-kRecordTestMinute), QStringLiteral("node-1"));
    EXPECT_FALSE(earlier.actualTime);
    const auto given = make("task-a", "progress", t0.addMilliseconds(90 * kRecordTestMinute), QStringLiteral("node-1"), 7);
    EXPECT_EQ(given.actualTime, 7);

    // Missing event time: now.
    ZorvTaskNodeRecord bare;
    bare.taskId = QStringLiteral("task-c");
    const auto stamped = test::run(records().createTaskNodeRecord(bare));
    ASSERT_TRUE(stamped.eventTime);
    EXPECT_EQ(column("SELECT actualTime FROM zorv_task_node_record WHERE uuid = ?", sqlArgs(progress.uuid)),
              QStringList{QString::number(45 * kRecordTestMinute)});
}

TEST_F(TaskRecordStoreTest, SumsLeaveOutTimerEventsAsEachOneSays) {
    make("timers", "startTimer", t0, std::nullopt, 1000);
    make("timers", "stopTimer", t0, std::nullopt, 2000);
    make("timers", "pauseTimer", t0, std::nullopt, 4000);
    // Only timer events: no task total, but stop and pause count for today.
    EXPECT_EQ(test::run(records().queryTaskActualTime(QStringLiteral("timers"))), 0);
    EXPECT_EQ(test::run(records().queryTaskTodayActualTime(QStringLiteral("timers"))), 6000);
    EXPECT_EQ(test::run(records().queryTaskNodeActualTime(QStringLiteral("timers"), QStringLiteral("n"))), 0);

    make("work", "progress", t0, QStringLiteral("n1"), 100);
    make("work", "completed", t0, QStringLiteral("n1"), 20);
    make("work", "progress", t0, QStringLiteral("n2"), 3);
    make("work", "stopTimer", t0, std::nullopt, 5000);
    EXPECT_EQ(test::run(records().queryTaskActualTime(QStringLiteral("work"))), 123);
    EXPECT_EQ(test::run(records().queryTaskNodeActualTime(QStringLiteral("work"), QStringLiteral("n1"))), 120);
    EXPECT_EQ(test::run(records().queryTaskActualTime(QStringLiteral("none"))), 0);
    EXPECT_FALSE(test::run(records().queryTaskActualTime(QString())));
    EXPECT_FALSE(test::run(records().queryTaskTodayActualTime(QString())));
    EXPECT_FALSE(test::run(records().queryTaskNodeActualTime(QStringLiteral("work"), QString())));
}

// Today's sum goes by the local day the record was made, not by its event time.
TEST_F(TaskRecordStoreTest, TodaySumGoesByTheLocalDayOfCreation) {
    const QDate today = QDate::currentDate();
    const Moment midnight = Moment::local(today.year(), today.month(), today.day());
    ZorvTaskNodeRecord yesterdayMade;
    yesterdayMade.taskId = QStringLiteral("t");
    yesterdayMade.eventType = QStringLiteral("progress");
    yesterdayMade.eventTime = midnight.addMilliseconds(1);
    yesterdayMade.createTime = midnight.addMilliseconds(-1);
    yesterdayMade.actualTime = 10;
    test::run(records().createTaskNodeRecord(yesterdayMade));
    ZorvTaskNodeRecord todayMade = yesterdayMade;
    todayMade.uuid = newUuidText();
    todayMade.eventTime = midnight.addDays(-1);
    todayMade.createTime = midnight;
    todayMade.actualTime = 5;
    test::run(records().createTaskNodeRecord(todayMade));
    EXPECT_EQ(test::run(records().queryTaskTodayActualTime(QStringLiteral("t"))), 5);
}

TEST_F(TaskRecordStoreTest, UpdateDeleteListAndMergedRows) {
    auto a = make("t", "progress", t0.addMilliseconds(kRecordTestMinute), QStringLiteral("n"), 1);
    auto b = make("t", "progress", t0, QStringLiteral("n"), 2);
    const auto listed = test::run(records().queryTaskNodeRecordList(QStringLiteral("t")));
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed.at(0).uuid, b.uuid); // oldest event first
    EXPECT_EQ(listed.at(1).eventData, std::nullopt);
    EXPECT_TRUE(test::run(records().queryTaskNodeRecordList(QString())).isEmpty());

    a.eventData = QStringLiteral("changed");
    const Moment before = *a.updateTime;
    a.userId.reset(); // as a caller builds it
    const auto updated = test::run(records().updateTaskNodeRecord(a));
    EXPECT_GE(*updated.updateTime, before);
    EXPECT_EQ(updated.userId, 0);
    EXPECT_EQ(test::run(records().queryTaskNodeRecordList(QStringLiteral("t"))).size(), 2);
    EXPECT_EQ(column("SELECT eventData FROM zorv_task_node_record WHERE uuid = ?", sqlArgs(a.uuid)),
              QStringList{"changed"});

    // A soft delete, stamped once for the flag and the change, which keeps the row so that the
    // deletion is known when an older copy of it comes back; an unknown uuid still answers true,
    // an empty one false.
    EXPECT_TRUE(test::run(records().deleteTaskNodeRecord(a.uuid)));
    EXPECT_TRUE(test::run(records().deleteTaskNodeRecord(QStringLiteral("nothing"))));
    EXPECT_FALSE(test::run(records().deleteTaskNodeRecord(QString())));
    EXPECT_EQ(column("SELECT COUNT(*) FROM zorv_task_node_record WHERE deleted = 0"), QStringList{"1"});
    EXPECT_EQ(column("SELECT deleted AND deleteTime = updateTime FROM zorv_task_node_record WHERE uuid = ?", sqlArgs(a.uuid)),
              QStringList{"1"});

    // Merged rows replace stored ones by uuid and keep the actual time they bring,
    // also none; one deleted on another device is neither listed nor summed.
    ZorvTaskNodeRecord incoming = b;
    incoming.actualTime.reset();
    incoming.userId = 9;
    ZorvTaskNodeRecord deletedElsewhere;
    deletedElsewhere.taskId = QStringLiteral("t");
    deletedElsewhere.eventType = QStringLiteral("progress");
    deletedElsewhere.actualTime = 1000;
    deletedElsewhere.deleted = true;
    test::run(records().batchInsertTaskNodeRecords({incoming, deletedElsewhere}));
    test::run(records().batchInsertTaskNodeRecords({}));
    EXPECT_EQ(column("SELECT actualTime FROM zorv_task_node_record WHERE uuid = ?", sqlArgs(b.uuid)),
              QStringList{"<null>"});
    EXPECT_EQ(column("SELECT userId FROM zorv_task_node_record WHERE uuid = ?", sqlArgs(b.uuid)), QStringList{"0"});
    EXPECT_EQ(test::run(records().queryTaskNodeRecordList(QStringLiteral("t"))).size(), 1);
    EXPECT_EQ(test::run(records().queryTaskActualTime(QStringLiteral("t"))), 0);
}

TEST_F(TaskRecordStoreTest, RowsRoundTripAndTheFirstListedTask) {
    ZorvTaskNodeRecord r;
    r.uuid = r.uuid.toUpper();
    r.taskId = QStringLiteral("t");
    r.eventType = QStringLiteral("progress");
    r.eventData = QStringLiteral("note");
    r.eventSource = QStringLiteral("mcp");
    r.createBy = QStringLiteral("7");
    r.eventTime = Moment::fromMillisecondsSinceEpoch(-1); // before 1970
    test::run(records().createTaskNodeRecord(r));
    const auto back = test::run(records().queryTaskNodeRecordList(QStringLiteral("t")));
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back.first().uuid, r.uuid.toLower());
    EXPECT_EQ(back.first().eventSource, QStringLiteral("mcp"));
    EXPECT_EQ(back.first().createBy, QStringLiteral("7"));
    EXPECT_EQ(back.first().eventTime->millisecondsSinceEpoch(), -1);

    EXPECT_FALSE(test::run(records().queryFirstListedTaskId()));
    auto insertTask = [&](const QString &uuid, int completed, long long created, int deleted = 0) {
        test::run(db()->execute(QStringLiteral("INSERT INTO zorv_task (uuid, userId, isCompleted, createTime, deleted) "
                                               "VALUES (?, 0, ?, ?, ?)"),
                                sqlArgs(uuid, completed, created, deleted)));
    };
    insertTask("done-new", 1, 300);
    EXPECT_EQ(test::run(records().queryFirstListedTaskId()), QStringLiteral("done-new"));
    insertTask("open-old", 0, 100);
    insertTask("open-new", 0, 200);
    insertTask("open-newest-deleted", 0, 400, 1);
    EXPECT_EQ(test::run(records().queryFirstListedTaskId()), QStringLiteral("open-new"));
    // Equal times: the first by row id, as the task list has it.
    insertTask("tie-first", 0, 500);
    insertTask("tie-second", 0, 500);
    EXPECT_EQ(test::run(records().queryFirstListedTaskId()), QStringLiteral("tie-first"));
    const auto listed = test::run(LocalZorvTaskService::getInstance(path).queryTaskList(QString(), {}, QString()));
    ASSERT_FALSE(listed.isEmpty());
    EXPECT_EQ(listed.first().uuid, QStringLiteral("tie-first"));
}
