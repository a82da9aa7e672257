// The sync task entity, its row conversion and statistics, and the sync state
// notifier's delivery.
#include "features/sync/service/entity/sync_task.h"
#include "features/sync/service/sync_state_notifier.h"
#include "testsupport/test_support.h"

#include <QCoro/QCoroTimer>
#include <gtest/gtest.h>

using namespace zorv;

namespace {

// Tests the sync task entity through its stored row, its JSON and text forms and its counts, then
// how the notifier treats its listeners. storedRow builds a database row by hand, so reading can
// be tried on values the entity's own writer would not produce, while the round-trip test goes
// from entity to row and back. The notifier hands out one instance per space id, so each notifier
// test uses its own id and the delivery test takes its listeners off at the end.
zorv::SyncTask storedRow(const QString &targets, std::optional<QString> dataType, std::optional<std::int64_t> deletable) {
    zorv::SyncTask row;
    row.taskId = QStringLiteral("t-1");
    row.type = SyncTaskType::file;
    row.operation = SyncOperation::upload;
    row.targetUuids = targets;
    row.dataType = std::move(dataType);
    row.deletable = deletable;
    row.createdAt = 1700000000123;
    row.updatedAt = 1700000000456;
    return row;
}

} // namespace

TEST(SyncTaskEntityTest, RowConversionReadsBack) {
    struct Case {
        const char *name;
        QStringList targets;
        // Exact text expected in the row. An empty list is stored as a pair of brackets, while ids
        // are stored quoted and joined by commas without brackets, so a-1 is stored with its
        // quotes.
        const char *stored;
    } cases[] = {
        {"no targets", {}, "[]"},
        {"one id", {QStringLiteral("a-1")}, "\"a-1\""},
        {"two ids, CJK and emoji", {QStringLiteral("文件-1"), QStringLiteral("🙂-2")}, "\"文件-1\",\"🙂-2\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sync::SyncTask task(QStringLiteral("id"), SyncTaskType::file, SyncOperation::upload, c.targets);
        task.dataType = sync::DataType::file;
        // A new task is deletable by default, so false is set here to prove that the flag itself
        // makes the trip; the row holds it as the number 0.
        task.deletable = false;
        const zorv::SyncTask row = sync::toLocalSyncTask(task);
        EXPECT_EQ(row.targetUuids, QString::fromUtf8(c.stored));
        EXPECT_EQ(row.deletable, 0);
        EXPECT_EQ(row.dataType, QStringLiteral("file"));
        // The row's own id stays unset; the conversion must not fill it from the task's id.
        EXPECT_FALSE(row.id);
        const sync::SyncTask back = sync::toEntitySyncTask(row);
        EXPECT_EQ(back.targetUuids, c.targets);
        EXPECT_FALSE(back.deletable);
        EXPECT_EQ(back.dataType, sync::DataType::file);
        EXPECT_EQ(back.createdAt.toMSecsSinceEpoch(), task.createdAt.toMSecsSinceEpoch());
    }
    // The bracketed form that other writers use reads back the same.
    EXPECT_EQ(sync::toEntitySyncTask(storedRow(QStringLiteral("[\"a\", 'b']"), {}, {})).targetUuids,
              (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST(SyncTaskEntityTest, StoredValuesReadBack) {
    struct Case {
        const char *name;
        std::optional<QString> dataType;
        std::optional<std::int64_t> deletable;
        // A known name gives its member, a name that matches none gives other, and an absent one
        // stays unset. The match is case-sensitive: docNode is found, DocNode falls to other.
        std::optional<sync::DataType> expectedType;
        // An absent value reads as true, the same as the default of a new task.
        bool expectedDeletable;
    } cases[] = {
        {"member name", QStringLiteral("docNode"), 1, sync::DataType::docNode, true},
        {"unknown name", QStringLiteral("DocNode"), 0, sync::DataType::other, false},
        {"absent", std::nullopt, std::nullopt, std::nullopt, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const sync::SyncTask task = sync::toEntitySyncTask(storedRow(QStringLiteral("[]"), c.dataType, c.deletable));
        EXPECT_EQ(task.dataType, c.expectedType);
        EXPECT_EQ(task.deletable, c.expectedDeletable);
        EXPECT_TRUE(task.targetUuids.isEmpty());
        // Null stands for an absent type only; an unknown name has become other and still writes a
        // value.
        EXPECT_EQ(task.toJson()["dataType"].is_null(), !c.expectedType);
    }
}

TEST(SyncTaskEntityTest, JsonAndTextForms) {
    const QDateTime before = QDateTime::currentDateTime();
    sync::SyncTask task(QStringLiteral("t-1"), SyncTaskType::data, SyncOperation::syncImport, {});
    EXPECT_GE(task.createdAt, before);
    // Both times must come from one clock reading, since two readings could differ by a
    // millisecond.
    EXPECT_EQ(task.createdAt, task.updatedAt);
    EXPECT_EQ(task.toString(), QStringLiteral("SyncTask(taskId: t-1, type: SyncTaskType.data, status: "
                                              "SyncTaskStatus.pending, progress: 0%)"));
    // A local time with 5 ms shows that the JSON form pads milliseconds to three digits (.005) and
    // adds no zone suffix.
    task.createdAt = QDateTime(QDate(2024, 3, 1), QTime(10, 0, 0, 5), Qt::LocalTime);
    const Json j = task.toJson();
    std::vector<std::string> keys;
    // Keys are collected in iteration order, so the comparison fixes their order too. A JSON type
    // that sorts its keys would fail here, with completedAt coming first.
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"taskId", "type", "dataType", "operation", "targetUuids", "status",
                                              "progress", "errorMessage", "retryCount", "maxRetryCount", "deletable",
                                              "createdAt", "updatedAt", "completedAt"}));
    EXPECT_EQ(j["operation"], "syncImport");
    EXPECT_EQ(j["status"], "pending");
    EXPECT_EQ(j["targetUuids"], Json::array());
    EXPECT_EQ(j["createdAt"], "2024-03-01T10:00:00.005");
    EXPECT_TRUE(j["completedAt"].is_null());
    EXPECT_EQ(j["deletable"], true);
    EXPECT_EQ(sync::textForm(SyncOperation::uploadCached), QStringLiteral("SyncOperation.uploadCached"));
    EXPECT_EQ(sync::textForm(sync::DataType::linkSet), QStringLiteral("DataType.linkSet"));
}

TEST(SyncTaskEntityTest, Statistics) {
    const sync::SyncTaskStats empty = sync::SyncTaskStats::fromTasks({});
    EXPECT_EQ(empty.total, 0);
    // Counts start at zero for all three types and seven operations, so at() finds an entry even
    // when no task has that value.
    EXPECT_EQ(empty.byType.size(), 3u);
    EXPECT_EQ(empty.byOperation.size(), 7u);
    const Json j = empty.toJson();
    EXPECT_EQ(j["byType"].dump(), R"({"data":0,"file":0,"message":0})");
    EXPECT_EQ(j["byOperation"].dump(),
              R"({"upload":0,"download":0,"sync":0,"syncImport":0,"syncTimer":0,"reload":0,"uploadCached":0})");
    EXPECT_EQ(empty.toString(),
              QStringLiteral("SyncTaskStats(total: 0, pending: 0, running: 0, completed: 0, failed: 0, cancelled: 0)"));

    sync::SyncTask a(QStringLiteral("a"), SyncTaskType::file, SyncOperation::upload, {});
    // Type and operation overlap only in b: data counts b and c, upload counts a and b. The first
    // task keeps its initial pending status.
    sync::SyncTask b(QStringLiteral("b"), SyncTaskType::data, SyncOperation::upload, {});
    b.status = SyncTaskStatus::failed;
    sync::SyncTask c(QStringLiteral("c"), SyncTaskType::data, SyncOperation::reload, {});
    c.status = SyncTaskStatus::failed;
    const sync::SyncTaskStats s = sync::SyncTaskStats::fromTasks({a, b, c});
    EXPECT_EQ(s.total, 3);
    EXPECT_EQ(s.pending, 1);
    EXPECT_EQ(s.failed, 2);
    EXPECT_EQ(s.byType.at(SyncTaskType::data), 2);
    EXPECT_EQ(s.byOperation.at(SyncOperation::upload), 2);
}

// ---- notifier

TEST(SyncStateNotifierTest, InstancesAndTexts) {
    try {
        sync::SyncStateNotifier::getInstance(QString());
        // Reached only when the empty id did not throw. FAIL() records the failure and returns
        // from the test.
        FAIL();
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "spaceId不能为空");
    }
    // Addresses are compared because listeners belong to an instance: a second object for the same
    // id would not reach them.
    EXPECT_EQ(&sync::SyncStateNotifier::getInstance(QStringLiteral("n-1")), &sync::SyncStateNotifier::getInstance(QStringLiteral("n-1")));

    sync::SyncStateEvent event{sync::SyncEventType::completed};
    event.completedTasks = 3;
    event.totalTasks = 5;
    event.failedTasks = 1;
    EXPECT_EQ(event.toString(), QStringLiteral("SyncStateEvent(type: SyncEventType.completed, progress: 3/5, failed: 1)"));
    const Json j = event.toJson();
    EXPECT_EQ(j["type"], "completed");
    EXPECT_TRUE(j["task"].is_null());
    EXPECT_TRUE(j["currentType"].is_null());
}

TEST(SyncStateNotifierTest, DeliveryToListeners) {
    sync::SyncStateNotifier &notifier = sync::SyncStateNotifier::getInstance(QStringLiteral("n-2"));
    QStringList log;
    // Only the addresses matter, as owner keys for adding and removing; the values are never read.
    int owners[3];
    // A slow listener and a fast one run side by side; a throwing one is ignored.
    notifier.addListener(&owners[0], [&](const sync::SyncStateEvent &e) -> QCoro::Task<> {
        log << QStringLiteral("slow start");
        // The pause exposes the order: if listeners were awaited one by one, "slow end" would be
        // logged before "throwing".
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        log << QStringLiteral("slow end ") + sync::syncEventTypeName(e.type);
    });
    notifier.addListener(&owners[1], [&](const sync::SyncStateEvent &) -> QCoro::Task<> {
        log << QStringLiteral("throwing");
        throw std::runtime_error("listener fault");
        // Never reached, but it makes the lambda a coroutine, so the exception travels in the
        // returned task instead of leaving the call itself.
        co_return;
    });
    auto fast = [&](const sync::SyncStateEvent &e) -> QCoro::Task<> {
        log << QStringLiteral("fast ") + sync::syncEventTypeName(e.type);
        co_return;
    };
    notifier.addListener(&owners[2], fast);
    notifier.addListener(&owners[2], fast); // the same callback again
    // Four calls leave three listeners, as the repeat under owners[2] is not counted again; the
    // log below has a single fast line for the same reason.
    EXPECT_EQ(notifier.listenerCount(), 3);

    // The call ends only after the slowest listener, so its last line is already in the log.
    test::run(notifier.notifyFailed(1, std::nullopt, 2, std::nullopt, 4));
    EXPECT_EQ(log, (QStringList{QStringLiteral("slow start"), QStringLiteral("throwing"), QStringLiteral("fast failed"),
                               QStringLiteral("slow end failed")}));

    // A failed event without a message has no extra; with one it carries it.
    std::optional<sync::SyncStateEvent> seen;
    int probe = 0;
    notifier.addListener(&probe, [&](const sync::SyncStateEvent &e) -> QCoro::Task<> {
        seen = e;
        co_return;
    });
    // The earlier listeners are still registered and run again on these calls, so log keeps
    // growing and is not compared any more.
    test::run(notifier.notifyFailed(0, std::nullopt, 1, std::nullopt, 1));
    ASSERT_TRUE(seen);
    EXPECT_FALSE(seen->extra);
    test::run(notifier.notifyFailed(0, QStringLiteral("断开 🙂"), 1, std::nullopt, 1));
    EXPECT_EQ(seen->extra->dump(), Json({{"errorMessage", "断开 🙂"}}).dump());
    test::run(notifier.notifyCancelled());
    EXPECT_EQ(seen->type, sync::SyncEventType::cancelled);
    // notifyCancelled is given no counts, so the total stays zero.
    EXPECT_EQ(seen->totalTasks, 0);
    // The lambdas capture locals of this test by reference, so they must be off the shared
    // instance before those locals go away.
    for (auto &o : owners)
        notifier.removeListener(&o);
    notifier.removeListener(&probe);
    EXPECT_EQ(notifier.listenerCount(), 0);
}
