#include "persistence/agent_database_fixture.h"
#include "zorvpilot/persistence/stores/scheduled_task_store.h"

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::fakes;

namespace {

AiScheduledTaskEntity sampleTask(const QString &uuid, const QString &employee, std::int64_t sortOrder) {
    AiScheduledTaskEntity task;
    task.uuid = uuid;
    task.employeeId = employee;
    task.name = QStringLiteral("站会 ") + uuid;
    task.scheduleType = QStringLiteral("cron");
    task.scheduleExpression = QStringLiteral("0 9 * * 1-5");
    task.taskConfig = QStringLiteral(R"({"action":"sendMessage","message":"stand up"})");
    task.sortOrder = sortOrder;
    task.startAt = Moment::fromMillisecondsSinceEpoch(1700000000123);
    task.nextExecutionAt = Moment::fromMillisecondsSinceEpoch(1700000060000);
    task.createTime = Moment::fromMillisecondsSinceEpoch(1690000000000);
    task.updateTime = Moment::fromMillisecondsSinceEpoch(1690000000001);
    task.createdByDeviceId = QStringLiteral("dev-a");
    return task;
}

} // namespace

TEST(ScheduledTaskEntity, FromMapFillsDefaultsAndReadsDateTimesInEveryForm) {
    const Moment before = Moment::now();
    Json map = Json::object();
    map["uuid"] = "t1";
    map["name"] = "n";
    const AiScheduledTaskEntity task = AiScheduledTaskEntity::fromMap(map);
    EXPECT_EQ(task.scheduleType, QStringLiteral("interval"));
    EXPECT_EQ(task.scheduleExpression, QStringLiteral("PT1H"));
    EXPECT_EQ(task.repeatType, QStringLiteral("recurring"));
    EXPECT_EQ(task.taskType, QStringLiteral("reminder"));
    EXPECT_EQ(task.enabled, 1);
    EXPECT_EQ(task.deleted, 0);
    EXPECT_EQ(task.consecutiveFailures, 0);
    EXPECT_EQ(task.maxConsecutiveFailures, 5);
    EXPECT_EQ(task.sortOrder, 0);
    EXPECT_GE(task.createTime, before);
    EXPECT_GE(task.updateTime, before);
    EXPECT_FALSE(task.employeeId || task.description || task.taskConfig || task.startAt || task.endAt ||
                 task.lastExecutedAt || task.nextExecutionAt || task.lastExecutionResult || task.lastExecutionError ||
                 task.createdByDeviceId);

    map["startAt"] = 1700000000123;
    map["endAt"] = "2024-03-10T08:30:00"; // no zone: local time
    map["lastExecutedAt"] = "not a date";
    map["nextExecutionAt"] = nullptr;
    const AiScheduledTaskEntity dated = AiScheduledTaskEntity::fromMap(map);
    EXPECT_EQ(dated.startAt->millisecondsSinceEpoch(), 1700000000123);
    EXPECT_FALSE(dated.startAt->isUtc());
    EXPECT_EQ(*dated.endAt, Moment::local(2024, 3, 10, 8, 30));
    EXPECT_FALSE(dated.lastExecutedAt);
    EXPECT_FALSE(dated.nextExecutionAt);
    EXPECT_EQ(dated.toMap()["startAt"], 1700000000123);

    map.erase("uuid");
    EXPECT_THROW(AiScheduledTaskEntity::fromMap(map), std::invalid_argument);
    map["uuid"] = "t1";
    map["enabled"] = "yes";
    EXPECT_THROW(AiScheduledTaskEntity::fromMap(map), std::invalid_argument);
    map["enabled"] = 1;
    map["startAt"] = 8640000000000001LL;
    EXPECT_THROW(AiScheduledTaskEntity::fromMap(map), std::invalid_argument);
}

TEST(ScheduledTaskEntity, MapFormRoundTripsAndTextForm) {
    AiScheduledTaskEntity task = sampleTask(QStringLiteral("t1"), QStringLiteral("e1"), 3);
    task.startAt = Moment::fromMicrosecondsSinceEpoch(-1500); // floored to -2 ms
    const Json map = task.toMap();
    ASSERT_EQ(map.size(), 23u);
    const char *keys[] = {"uuid", "employeeId", "name", "description", "scheduleType", "scheduleExpression",
                          "repeatType", "taskConfig", "taskType", "enabled", "deleted", "startAt", "endAt",
                          "lastExecutedAt", "nextExecutionAt", "lastExecutionResult", "lastExecutionError",
                          "consecutiveFailures", "maxConsecutiveFailures", "sortOrder", "createTime", "updateTime",
                          "createdByDeviceId"};
    int i = 0;
    for (auto it = map.begin(); it != map.end(); ++it, ++i)
        EXPECT_EQ(it.key(), keys[i]);
    EXPECT_EQ(map["startAt"], -2);
    EXPECT_TRUE(map["endAt"].is_null());
    EXPECT_EQ(AiScheduledTaskEntity::fromMap(map).toMap(), map);
    EXPECT_EQ(task.toString(),
              QStringLiteral("AiScheduledTaskEntity(uuid: t1, name: 站会 t1, schedule: cron(0 9 * * 1-5), enabled: 1)"));
}

TEST(ScheduledTaskEntity, ExpiresOnlyAfterItsEnd) {
    AiScheduledTaskEntity task;
    const Moment end = Moment::local(2024, 1, 1, 12, 0, 0, 0, 500);
    EXPECT_FALSE(task.isExpired(end));
    task.endAt = end;
    EXPECT_FALSE(task.isExpired(end));
    EXPECT_TRUE(task.isExpired(end.addMicroseconds(1)));
}

class ScheduledTaskStoreTest : public AgentDatabaseTest {};

TEST_F(ScheduledTaskStoreTest, SaveFindListAndSoftDelete) {
    initialize();
    ScheduledTaskStore store(manager());
    zorv::test::run(store.save(sampleTask(QStringLiteral("b"), QStringLiteral("e1"), 2)));
    zorv::test::run(store.save(sampleTask(QStringLiteral("a"), QStringLiteral("e1"), 1)));
    zorv::test::run(store.save(sampleTask(QStringLiteral("c"), QStringLiteral("e2"), 0)));

    const auto found = zorv::test::run(store.find(QStringLiteral("a")));
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, sampleTask(QStringLiteral("a"), QStringLiteral("e1"), 1));
    EXPECT_FALSE(zorv::test::run(store.find(QStringLiteral("zzz"))));

    auto uuids = [](const QList<AiScheduledTaskEntity> &tasks) {
        QStringList out;
        for (const auto &t : tasks)
            out << t.uuid;
        return out;
    };
    EXPECT_EQ(uuids(zorv::test::run(store.findByEmployee(QStringLiteral("e1")))), (QStringList{"a", "b"}));
    EXPECT_EQ(uuids(zorv::test::run(store.findAll())), (QStringList{"c", "a", "b"}));

    // A whole-row write replaces the row.
    AiScheduledTaskEntity changed = sampleTask(QStringLiteral("a"), QStringLiteral("e1"), 1);
    changed.description = QStringLiteral("desc");
    changed.startAt.reset();
    zorv::test::run(store.save(changed));
    EXPECT_EQ(*zorv::test::run(store.find(QStringLiteral("a"))), changed);

    zorv::test::run(store.remove(QStringLiteral("a")));
    zorv::test::run(store.remove(QStringLiteral("no-such-task")));
    const auto removed = zorv::test::run(store.find(QStringLiteral("a")));
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->deleted, 1);
    EXPECT_EQ(removed->enabled, 0);
    EXPECT_GT(removed->updateTime, changed.updateTime);
    EXPECT_EQ(uuids(zorv::test::run(store.findByEmployee(QStringLiteral("e1")))), QStringList{"b"});
    EXPECT_EQ(uuids(zorv::test::run(store.findAll())), (QStringList{"c", "b"}));
    EXPECT_EQ(sqliteTool(path(), QStringLiteral("SELECT COUNT(*) FROM scheduled_tasks")), QStringList{"3"});

    // A late write of a deleted task is refused; a live one goes through.
    EXPECT_FALSE(zorv::test::run(store.saveUnlessDeleted(changed)));
    EXPECT_EQ(zorv::test::run(store.find(QStringLiteral("a")))->deleted, 1);
    AiScheduledTaskEntity live = sampleTask(QStringLiteral("b"), QStringLiteral("e1"), 9);
    EXPECT_TRUE(zorv::test::run(store.saveUnlessDeleted(live)));
    EXPECT_EQ(zorv::test::run(store.find(QStringLiteral("b")))->sortOrder, 9);
    AiScheduledTaskEntity fresh = sampleTask(QStringLiteral("new"), QStringLiteral("e3"), 0);
    EXPECT_TRUE(zorv::test::run(store.saveUnlessDeleted(fresh)));
}

TEST_F(ScheduledTaskStoreTest, ARowThatIsNoRecordFailsTheRead) {
    initialize();
    zorv::test::run(manager().db()->execute(QStringLiteral(
        "INSERT INTO scheduled_tasks (uuid, name, enabled, create_time, update_time) VALUES ('x', 'n', 'on', 1, 1)")));
    ScheduledTaskStore store(manager());
    EXPECT_THROW(zorv::test::run(store.findAll()), std::invalid_argument);
}

TEST_F(ScheduledTaskStoreTest, AStoreOfAnUninitializedDatabaseRefusesWithItsName) {
    ScheduledTaskStore store(manager());
    try {
        zorv::test::run(store.findAll());
        FAIL() << "the store worked without a database";
    } catch (const StateError &e) {
        EXPECT_STREQ(e.what(), "ScheduledTaskStore: DatabaseManager 未初始化，请先调用 initialize()。");
    }
    EXPECT_THROW(zorv::test::run(store.save(sampleTask(QStringLiteral("a"), QStringLiteral("e"), 0))), StateError);
    EXPECT_THROW(zorv::test::run(store.remove(QStringLiteral("a"))), StateError);
}
