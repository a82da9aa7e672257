/*
 * Exercises the service that keeps a task's records, links, issues and files, in the space set up
 * by ServiceTest. A local change is expected to be stored, then handed on for sync, then announced
 * to listeners; rows merged from another device are stored and nothing more. The fixture's
 * listener writes into the same order list as the hand-over, which makes the sequence of the two
 * visible. Cases call settle() before they read sent or events, so that work still under way is
 * counted. The deletion cases also compare what was handed on with what the tables hold.
 */
#include "service_fixture.h"
#include "handed_on_rows.h"
#include "core/utils/argument_error.h"
#include "core/event/data_change_notifier.h"
#include "core/space/space_util.h"
#include "features/sync/service/merged_records.h"
#include "features/task/service/task_records_service.h"
#include "features/task/service/task_service.h"
#include "core/space/space_config_service.h"
#include "core/utils/current_user.h"
#include "zorvkeep/zorvkeep_sync_message.h"
#include "zorvline_local/sqlite_database.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

#include <functional>
#include <string>
#include <vector>

using namespace zorv;

namespace {
class TaskRecordsServiceTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        // A pointer to the space's shared instance, which the fixture does not own.
        service = &TaskRecordsServiceImpl::getInstance(spaceId);
        // Registered under this fixture's address, the key TearDown removes it by. Events are
        // noted twice: as a step in order, to compare with the hand-over, and as JSON in events,
        // to inspect the content.
        service->dataChangeNotifier().addListener(this, [this](const DataChangeEvent &e) -> QCoro::Task<> {
            order.append(QStringLiteral("event:") + dataChangeTypeName(e.changeType) + u':' + wireName(e.dataType));
            events.append(e.toJson());
            co_return;
        });
    }
    // The listener goes first: its lambda holds this fixture and must not be called once the
    // fixture is gone. Clearing the provider keeps a user id set by one case from reaching the
    // next.
    void TearDown() override {
        service->dataChangeNotifier().removeListener(this);
        CurrentUser::setProvider({});
        ServiceTest::TearDown();
    }
    // Looked up anew on each call, so the fixture holds no handle that would keep the database in
    // use during teardown.
    std::shared_ptr<SqliteDatabase> db() {
        const QString path = test::run(SpaceUtil::getDatabasePath(spaceId));
        return test::run(LocalDatabase::getInstance(path));
    }
    SqlRows rows(const QString &sql, SqlArgs args = {}) { return test::run(db()->query(sql, args)); }
    // Written by SQL and not through a service, so a task appears without a hand-over or an event
    // that would disturb the counts.
    void task(const QString &uuid, int completed, long long created) {
        test::run(db()->execute(QStringLiteral("INSERT INTO zorv_task (uuid, userId, name, isCompleted, createTime, "
                                               "deleted) VALUES (?, 0, ?, ?, ?, 0)"),
                                sqlArgs(uuid, uuid, completed, created)));
    }
    // The single row handed on for the kind, and the facade's kinds in order.
    Json sentRow(const QString &kind) {
        // Returns the first message of the kind, so callers clear sent beforehand. Without a match
        // the result is a null value, which they catch with is_object().
        for (const SyncDataMessage &m : sent)
            if (m.dataType == kind) {
                EXPECT_EQ(m.rows.size(), 1);
                return m.rows.first();
            }
        return Json();
    }
    // Drops other entries of order, so a comparison sees just hand-overs and events.
    QStringList steps() { return order.filter(QRegularExpression(QStringLiteral("^(facade|event):"))); }
    // Sets no uuid: cases read it from the struct they built, even a const one, so it is there
    // from construction.
    ZorvTaskNodeRecord record(const QString &taskId, const QString &type, Moment at, std::optional<QString> node = {}) {
        ZorvTaskNodeRecord r;
        r.taskId = taskId;
        r.eventType = type;
        r.eventTime = at;
        r.taskNodeId = node;
        return r;
    }
    TaskRecordsServiceImpl *service = nullptr;
    QList<Json> events;
    const Moment t0 = Moment::local(2024, 5, 6, 10, 0);
};
} // namespace

TEST_F(TaskRecordsServiceTest, CreatesAreWrittenThenHandedOnThenAnnouncedAsUpdates) {
    test::run(service->createTaskNodeRecord(record("t", "startTimer", t0)));
    // The timer started at t0 and progress comes 1800 seconds later, so the store measures 1800 *
    // 1000 = 1800000 ms. The start names no node, yet the time counts for node "n" of the progress
    // record.
    test::run(service->createTaskNodeRecord(record("t", "progress", t0.addSeconds(1800), QStringLiteral("n"))));
    ZorvTaskNodeLink link;
    link.taskNodeId = QStringLiteral("n");
    link.link = QStringLiteral("https://example.org");
    test::run(service->createTaskLink(link));
    ZorvTaskNodeIssue issue;
    issue.taskNodeId = QStringLiteral("n");
    test::run(service->createTaskIssue(issue));
    ZorvTaskNodeFile file;
    file.taskNodeId = QStringLiteral("n");
    test::run(service->createTaskFile(file));
    settle();

    // Five creates give five pairs, the hand-over before its event. A creation is announced as
    // "update", so listeners cannot tell it from a change by the type.
    EXPECT_EQ(steps(), (QStringList{"facade:taskNodeRecord", "event:update:taskNodeRecord", "facade:taskNodeRecord",
                                    "event:update:taskNodeRecord", "facade:taskNodeLink", "event:update:taskNodeLink",
                                    "facade:taskNodeIssue", "event:update:taskNodeIssue", "facade:taskNodeFile",
                                    "event:update:taskNodeFile"}));
    // The published record carries the actual time the store measured.
    ASSERT_EQ(sent.size(), 5);
    EXPECT_EQ(sent.at(1).rows.first()["actualTime"], 1800000);
    EXPECT_EQ(sent.at(1).uuids.size(), 1);
    // The link was created without a user id and travels with 0, the local user.
    EXPECT_EQ(sent.at(2).rows.first()["userId"], 0);
    // Task and node totals agree because the start record adds no time of its own.
    EXPECT_EQ(test::run(service->queryTaskActualTime(QStringLiteral("t"))), 1800000);
    EXPECT_EQ(test::run(service->queryTaskNodeActualTime(QStringLiteral("t"), QStringLiteral("n"))), 1800000);
    EXPECT_EQ(test::run(service->queryTaskNodeRecordList(QStringLiteral("t"))).size(), 2);
    EXPECT_EQ(test::run(service->queryTaskLink(QStringLiteral("n"))).size(), 1);
    EXPECT_EQ(test::run(service->queryTaskIssue(QStringLiteral("n"))).size(), 1);
    EXPECT_EQ(test::run(service->queryTaskFile(QStringLiteral("n"), false)).size(), 1);
}

TEST_F(TaskRecordsServiceTest, UpdatesRewriteTheRowAndTravel) {
    ZorvTaskNodeIssue issue;
    issue.taskNodeId = QStringLiteral("n");
    issue.title = QStringLiteral("q");
    test::run(service->createTaskIssue(issue));
    // The same struct is changed and passed again; its uuid is what ties the update to the stored
    // row.
    issue.answer = QStringLiteral("a");
    const ZorvTaskNodeIssue answered = test::run(service->updateTaskIssue(issue));
    EXPECT_TRUE(answered.updateTime);
    ZorvTaskNodeLink link;
    link.taskNodeId = QStringLiteral("n");
    test::run(service->createTaskLink(link));
    link.title = QStringLiteral("renamed");
    test::run(service->updateTaskLink(link));
    ZorvTaskNodeFile file;
    file.taskNodeId = QStringLiteral("n");
    test::run(service->createTaskFile(file));
    file.fileUrl = QStringLiteral("https://files.example.org/x");
    test::run(service->updateTaskFile(file));
    ZorvTaskNodeRecord r = record("t", "progress", t0, QStringLiteral("n"));
    // A time set by the caller is kept: 5 is still read back after the create and the update, with
    // no timer start to measure from.
    r.actualTime = 5;
    test::run(service->createTaskNodeRecord(r));
    r.eventData = QStringLiteral("later text");
    test::run(service->updateTaskNodeRecord(r));
    settle();

    const auto issues = test::run(service->queryTaskIssue(QStringLiteral("n")));
    const auto links = test::run(service->queryTaskLink(QStringLiteral("n")));
    const auto files = test::run(service->queryTaskFile(QStringLiteral("n"), false));
    // The caller's record had no user id: the rewritten row stays the local user's.
    const auto records = test::run(service->queryTaskNodeRecordList(QStringLiteral("t")));
    // One row of each kind. An update that inserted instead of rewriting would raise the total
    // above 4.
    ASSERT_EQ(issues.size() + links.size() + files.size() + records.size(), 4);
    EXPECT_EQ(issues.first().answer, QStringLiteral("a"));
    EXPECT_EQ(links.first().title, QStringLiteral("renamed"));
    EXPECT_EQ(files.first().fileUrl, QStringLiteral("https://files.example.org/x"));
    EXPECT_EQ(records.first().eventData, QStringLiteral("later text"));
    EXPECT_EQ(records.first().actualTime, 5);
    // Four creates and four updates, each handed on once and announced once.
    EXPECT_EQ(sent.size(), 8);
    EXPECT_EQ(sent.last().rows.first()["eventData"], "later text");
    EXPECT_EQ(events.size(), 8);
    for (const Json &e : events)
        EXPECT_EQ(e["changeType"], "update");
}

// A deletion of a record, link, issue or file stores the row it hands on, column by column,
// wherever the row sits (in a space without tasks, among the rows the task list shows first or
// elsewhere), and a second copy that merges what travelled holds the same deleted row. The row
// stays here (a record too), so the deletion is known when an older copy comes back. An id in
// upper case, an empty one and a row deleted already change nothing and send nothing.
TEST_F(TaskRecordsServiceTest, DeletionsStoreTheRowsTheyHandOnAndASecondCopyHoldsThem) {
    // The same "42" is passed to expectDeletionsHandedOnAsStored below, so the two must change
    // together.
    CurrentUser::setProvider([] { return std::optional<QString>(QStringLiteral("42")); });
    // The second copy: a space of its own that takes in what this one hands on, as a merge does.
    QTemporaryDir otherDir;
    const QString other = QUuid::createUuid().toString(QUuid::WithoutBraces);
    SpaceConfig otherConfig;
    otherConfig.uuid = other;
    otherConfig.storagePath = otherDir.path();
    // Configured before the second service is used, so that the space's database resolves to
    // otherDir and not to the platform's fallback path.
    test::run(SpaceConfigService::instance().addConfig(otherConfig));
    TaskRecordsServiceImpl &second = TaskRecordsServiceImpl::getInstance(other);
    // Stands in for the transport between devices. It merges whatever is in sent and does not
    // clear it, so a caller that wants a single change carried over clears the list first.
    auto handOver = [&] {
        settle();
        for (const SyncDataMessage &m : sent)
            test::run(second.mergeRows(*zorvkeep::dataTypeFromWireName(m.dataType), m.rows));
    };
    // What both copies store of a row, without what belongs to one device.
    auto held = [](const QString &space, const QString &kind, const QString &uuid) {
        // A row that is not there comes back as something other than an object and passes through
        // untouched, for the callers to check.
        Json row = test::storedRecordJson(space, kind, uuid);
        if (row.is_object())
            for (const char *own : {"id", "serverMergeTime"})
                row.erase(own);
        return row;
    };
    // Puts the four kinds behind one pair of calls, so the same steps run for each. create returns
    // the uuid by which the row is then found, removed and compared.
    struct Kind {
        const char *name;
        std::function<QString(const QString &owner)> create; // the owner: a task id, or a node id
        std::function<void(const QString &uuid)> remove;
    };
    const std::vector<Kind> kinds{
        {"taskNodeRecord",
         [&](const QString &owner) {
             // For a record the owner is the task and the node is always "n"; for the other three
             // kinds the owner is the node.
             ZorvTaskNodeRecord r = record(owner, "progress", t0, QStringLiteral("n"));
             r.eventData = QStringLiteral("进度 🙂");
             test::run(service->createTaskNodeRecord(r));
             return r.uuid;
         },
         [&](const QString &uuid) { test::run(service->deleteTaskNodeRecord(uuid)); }},
        {"taskNodeLink",
         [&](const QString &owner) {
             ZorvTaskNodeLink l;
             l.taskNodeId = owner;
             l.link = QStringLiteral("https://example.org/a");
             l.title = QStringLiteral("链接");
             test::run(service->createTaskLink(l));
             return l.uuid;
         },
         [&](const QString &uuid) { test::run(service->deleteTaskLink(uuid)); }},
        {"taskNodeIssue",
         [&](const QString &owner) {
             ZorvTaskNodeIssue i;
             i.taskNodeId = owner;
             i.title = QStringLiteral("问题");
             test::run(service->createTaskIssue(i));
             return i.uuid;
         },
         [&](const QString &uuid) { test::run(service->deleteTaskIssue(uuid)); }},
        {"taskNodeFile",
         [&](const QString &owner) {
             ZorvTaskNodeFile f;
             f.taskNodeId = owner;
             f.fileName = QStringLiteral("附件 📎.txt");
             test::run(service->createTaskFile(f));
             return f.uuid;
         },
         [&](const QString &uuid) { test::run(service->deleteTaskFile(uuid)); }},
    };
    // The order matters: the place without tasks must come first, since the tasks added for the
    // second place stay until the end.
    struct Place {
        const char *name;
        const char *owner;
        bool tasks; // the space holds tasks by then
    } places[] = {{"a space without tasks", "n", false}, {"the first listed task's", "first", true}, {"another task's", "second", true}};
    for (const Place &place : places) {
        // Adds the tasks once. At the third place the count is already 2, and a second insert of
        // the same uuids is avoided.
        if (place.tasks && rows(QStringLiteral("SELECT COUNT(*) FROM zorv_task")).first().at(0).toInt() == 0) {
            task("first", 0, 200); // open and newest: listed first
            task("second", 0, 100);
        }
        for (const Kind &k : kinds) {
            SCOPED_TRACE(std::string(place.name) + " " + k.name);
            const QString kind = QString::fromLatin1(k.name);
            // Leaves only this row's creation for handOver to carry across.
            sent.clear();
            const QString uuid = k.create(QString::fromLatin1(place.owner));
            handOver();
            ASSERT_TRUE(held(other, kind, uuid).is_object()) << "the second copy has the row";

            sent.clear();
            events.clear();
            k.remove(uuid.toUpper());
            k.remove(QString());
            settle();
            EXPECT_TRUE(sent.isEmpty());
            // Neither the upper-case id nor the empty one may have touched the row, so it is still
            // marked as not deleted.
            EXPECT_EQ(held(spaceId, kind, uuid).value("deleted", Json()), false);

            k.remove(uuid);
            settle();
            // Exactly one deletion may have gone out, named as kind and uuid, for example
            // taskNodeLink:<uuid>.
            EXPECT_EQ(test::expectDeletionsHandedOnAsStored(spaceId, sent, QStringLiteral("42")), QStringList{kind + u':' + uuid});
            EXPECT_EQ(events.size(), 1);
            const Json stored = held(spaceId, kind, uuid);
            ASSERT_TRUE(stored.is_object()) << "the deleted row is kept";
            EXPECT_EQ(stored.value("deleted", Json()), true);
            handOver();
            // Compares the whole row, times included, so a deletion stamped differently in the
            // message than in the table shows up here.
            EXPECT_EQ(held(other, kind, uuid), stored);

            sent.clear();
            // A repeated deletion must not stamp the row again: a new time would make it differ
            // from stored and count as a fresh change on other devices.
            k.remove(uuid);
            settle();
            EXPECT_TRUE(sent.isEmpty()) << "deleted already";
            EXPECT_EQ(held(spaceId, kind, uuid), stored);
        }
    }
    // The rows are still in the tables, but queries leave deleted ones out. Each kind is checked
    // under one of the owners used above.
    EXPECT_TRUE(test::run(service->queryTaskNodeRecordList(QStringLiteral("first"))).isEmpty());
    EXPECT_TRUE(test::run(service->queryTaskLink(QStringLiteral("n"))).isEmpty());
    EXPECT_TRUE(test::run(service->queryTaskIssue(QStringLiteral("first"))).isEmpty());
    EXPECT_TRUE(test::run(service->queryTaskFile(QStringLiteral("second"), false)).isEmpty());
}

TEST_F(TaskRecordsServiceTest, MergedRowsOfEveryKindAreStoredWithoutHandOverOrEvents) {
    const QString recordId = newUuidText(), linkId = newUuidText(), issueId = newUuidText(), fileId = newUuidText();
    // A row in the form another device sends: a foreign user id, deleted as a number, one time as
    // UTC text and the other in milliseconds. Both name the same instant, 2024-05-06 02:00 UTC.
    // The rows below give deleted as false, 0 and the text "false", and all of them read as not
    // deleted.
    const Json recordRow = {{"uuid", recordId},  {"userId", 9},          {"taskId", "t"},
                            {"taskNodeId", "n"}, {"eventType", "progress"}, {"eventTime", "2024-05-06T02:00:00Z"},
                            {"actualTime", 77},  {"deleted", 0},         {"createTime", 1714960800000LL}};
    test::run(service->mergeRows(ZorvkeepDataType::taskNodeRecord, {recordRow}));
    test::run(service->mergeRows(ZorvkeepDataType::taskNodeLink,
                                 {Json{{"uuid", linkId}, {"taskNodeId", "n"}, {"link", "https://a.example"}, {"deleted", false}}}));
    test::run(service->mergeRows(ZorvkeepDataType::taskNodeIssue,
                                 {Json{{"uuid", issueId}, {"taskNodeId", "n"}, {"title", "q"}, {"deleted", 0}}}));
    test::run(service->mergeRows(ZorvkeepDataType::taskNodeFile,
                                 {Json{{"uuid", fileId}, {"taskNodeId", "n"}, {"fileName", "f"}, {"deleted", "false"}}}));
    // An empty batch and a kind this service does not keep are both accepted without an error.
    test::run(service->mergeRows(ZorvkeepDataType::taskNodeFile, {}));
    test::run(service->mergeRows(ZorvkeepDataType::note, {Json{{"uuid", newUuidText()}}})); // not stored here
    settle();
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_TRUE(events.isEmpty());

    const auto records = test::run(service->queryTaskNodeRecordList(QStringLiteral("t")));
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records.first().actualTime, 77); // kept, not measured again
    // The row came with user id 9 and is stored under 0, like the rows made on this device.
    EXPECT_EQ(records.first().userId, 0);
    EXPECT_EQ(records.first().createTime->millisecondsSinceEpoch(), 1714960800000LL);
    const auto links = test::run(service->queryTaskLink(QStringLiteral("n")));
    const auto issues = test::run(service->queryTaskIssue(QStringLiteral("n")));
    const auto files = test::run(service->queryTaskFile(QStringLiteral("n"), false));
    ASSERT_EQ(links.size() + issues.size() + files.size(), 3);
    EXPECT_EQ(links.first().link, QStringLiteral("https://a.example"));
    EXPECT_EQ(issues.first().title, QStringLiteral("q"));
    EXPECT_EQ(files.first().fileName, QStringLiteral("f"));

    // A deletion from another device hides the item again. It carries its device's stamp, later
    // than the stored row's (a row without one is older than any stored row, so it would not win).
    const qint64 deletedAt = QDateTime::currentMSecsSinceEpoch() + 60'000;
    test::run(service->mergeRows(ZorvkeepDataType::taskNodeLink,
                                 {Json{{"uuid", linkId}, {"taskNodeId", "n"}, {"deleted", true}, {"updateTime", deletedAt}}}));
    EXPECT_TRUE(test::run(service->queryTaskLink(QStringLiteral("n"))).isEmpty());

    // A row that cannot be read fails the call naming its kind, and the rest of its batch is
    // stored (a number in a text field reads as its text); the lock is free for the next merge.
    const QString good = newUuidText();
    // Placed in the middle of its batch, so the row after it shows that the merge carries on past
    // a failure.
    const Json bad = {{"uuid", "not-a-uuid"}, {"taskNodeId", "m"}, {"deleted", 0}};
    const Json numbered = {{"uuid", newUuidText()}, {"taskNodeId", 5}, {"deleted", 0}};
    // Caught by hand and not with EXPECT_THROW, because the kinds and counts inside the error are
    // checked too: one unreadable row out of three.
    try {
        test::run(service->mergeRows(ZorvkeepDataType::taskNodeIssue,
                                     {Json{{"uuid", good}, {"taskNodeId", "m"}, {"deleted", 0}}, bad, numbered}));
        ADD_FAILURE() << "the unreadable row was not reported";
    } catch (const UnreadableRecordsError &e) {
        ASSERT_EQ(e.kinds().size(), 1);
        EXPECT_EQ(e.kinds().first().kind, QStringLiteral("taskNodeIssue"));
        EXPECT_EQ(e.kinds().first().count, 1);
    }
    EXPECT_EQ(test::run(service->queryTaskIssue(QStringLiteral("m"))).size(), 1);
    // The number 5 sent as taskNodeId is found under the text "5".
    EXPECT_EQ(test::run(service->queryTaskIssue(QStringLiteral("5"))).size(), 1);
    // Merging the same uuid again rewrites its row, so the count stays at 1. The call also shows
    // that the failed merge did not keep the lock.
    test::run(service->mergeRows(ZorvkeepDataType::taskNodeIssue,
                                 {Json{{"uuid", good}, {"taskNodeId", "m"}, {"deleted", 0}}}));
    EXPECT_EQ(test::run(service->queryTaskIssue(QStringLiteral("m"))).size(), 1);

    // The task service's merge of every task kind stores these kinds here.
    const QString viaTasks = newUuidText();
    test::run(TaskServiceImpl::getInstance(spaceId).mergeRows(
        ZorvkeepDataType::taskNodeFile, {Json{{"uuid", viaTasks}, {"taskNodeId", "k"}, {"fileName", "g"}, {"deleted", 0}}}));
    const auto viaTaskService = test::run(service->queryTaskFile(QStringLiteral("k"), false));
    ASSERT_EQ(viaTaskService.size(), 1);
    EXPECT_EQ(viaTaskService.first().uuid, viaTasks);
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(TaskRecordsServiceTest, StatisticsPassThroughAndAnEmptySpaceIdIsRefused) {
    const ZorvTaskNodeRecord r = [&] {
        // Half past midnight checks that days are local. At eight hours ahead of UTC this instant
        // is 16:30 on 31 December 2023 in UTC, which would put it in the wrong day and year.
        ZorvTaskNodeRecord x = record("t", "progress", Moment::local(2024, 1, 1, 0, 30), QStringLiteral("n"));
        x.actualTime = 60000;
        return x;
    }();
    test::run(service->createTaskNodeRecord(r));
    const ZorvResponse daily = test::run(service->queryTaskDailyDurationStatistics(2024));
    EXPECT_EQ(daily.code, 200);
    // The single record gives one day whose total is its own 60000 ms.
    EXPECT_EQ((*daily.data)["totalList"].dump(), R"([{"day_date":"2024-01-01","day_total":60000}])");
    // The space holds one progress record and no row in zorv_task. These queries answer that with
    // code 200 and an empty list, not with an error.
    for (auto query : {&TaskRecordsServiceImpl::queryTaskDailyCountStatistics,
                       &TaskRecordsServiceImpl::queryTaskWeeklyCountStatistics,
                       &TaskRecordsServiceImpl::queryTaskMonthlyCountStatistics,
                       &TaskRecordsServiceImpl::queryTaskItemDailyCountStatistics,
                       &TaskRecordsServiceImpl::queryTaskItemWeeklyCountStatistics,
                       &TaskRecordsServiceImpl::queryTaskItemMonthlyCountStatistics,
                       &TaskRecordsServiceImpl::queryTaskTop5TaskDurationStatistics,
                       &TaskRecordsServiceImpl::queryTaskTop5TaskNodeDurationStatistics}) {
        // Called through a plain reference: g++ 12 with -fsanitize=vptr evaluates the fixture
        // member `service` of `(service->*query)` only on the branch for virtual members, and
        // on the other read a register never set (UBSan's "member access within address ...").
        TaskRecordsServiceImpl &records = *service;
        const ZorvResponse empty = test::run((records.*query)(2024));
        EXPECT_EQ(empty.code, 200);
        EXPECT_TRUE((*empty.data)["totalList"].empty());
    }
    EXPECT_EQ(test::run(service->queryTaskWeeklyDurationStatistics(2024)).code, 200);
    EXPECT_EQ(test::run(service->queryTaskMonthlyDurationStatistics(2024)).code, 200);

    try {
        // An empty id is refused before any instance is made for it, and the error names the
        // parameter.
        TaskRecordsServiceImpl::getInstance(QString());
        FAIL();
    } catch (const ArgumentError &e) {
        EXPECT_EQ(e.name(), QStringLiteral("spaceId"));
        EXPECT_EQ(e.message(), QStringLiteral("不能为空"));
    }
    // Asking again for the same space gives the same object, which the pointer kept by the fixture
    // relies on.
    EXPECT_EQ(&TaskRecordsServiceImpl::getInstance(spaceId), service);
}

// A deleted row's stored copy may carry a time another device's clock set an hour ahead (here a
// row not among the first task's rows). The deletion is stamped after that time, or the devices
// holding that copy keep it.
TEST_F(TaskRecordsServiceTest, ADeletionIsStampedAfterTheStoredRowsTime) {
    // "first" is open and newer, so it is listed first, and the record below belongs to the task
    // after it.
    task("first", 0, 200);
    task("second", 0, 100);
    const ZorvTaskNodeRecord ofSecond = record("second", "progress", t0, QStringLiteral("n"));
    test::run(service->createTaskNodeRecord(ofSecond));
    ZorvTaskNodeLink link;
    link.taskNodeId = QStringLiteral("n");
    test::run(service->createTaskLink(link));
    ZorvTaskNodeIssue issue;
    issue.taskNodeId = QStringLiteral("n");
    test::run(service->createTaskIssue(issue));
    ZorvTaskNodeFile file;
    file.taskNodeId = QStringLiteral("n");
    file.fileName = QStringLiteral("附件 📎.txt");
    test::run(service->createTaskFile(file));
    // One hour is 60 * 60 * 1000 = 3600000 ms, far more than the case takes to run, so the clock
    // cannot catch up with it.
    const long long ahead = Moment::now().millisecondsSinceEpoch() + 60 * 60 * 1000;
    struct Case {
        const char *kind;
        const char *table;
        QString uuid;
        std::function<void()> remove;
    };
    // The table name is listed beside the kind because the stored time is changed by SQL, for
    // which the service offers no call here.
    const std::vector<Case> cases{
        {"taskNodeRecord", "zorv_task_node_record", ofSecond.uuid,
         [&] { test::run(service->deleteTaskNodeRecord(ofSecond.uuid)); }},
        {"taskNodeLink", "zorv_task_node_link", link.uuid, [&] { test::run(service->deleteTaskLink(link.uuid)); }},
        {"taskNodeIssue", "zorv_task_node_issue", issue.uuid, [&] { test::run(service->deleteTaskIssue(issue.uuid)); }},
        {"taskNodeFile", "zorv_task_node_file", file.uuid, [&] { test::run(service->deleteTaskFile(file.uuid)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        // A table name cannot be bound as a parameter, so it is put into the text; it comes from
        // the fixed list above. Writing past the service leaves the new time unannounced, as if a
        // merge had brought it.
        test::run(db()->execute(QStringLiteral("UPDATE %1 SET updateTime = ? WHERE uuid = ?").arg(QLatin1String(c.table)),
                                sqlArgs(ahead, c.uuid)));
        settle();
        // Clears the creations, which settle() has let finish: sentRow takes the first message of
        // a kind and would otherwise return the row as created.
        sent.clear();
        c.remove();
        settle();
        const Json row = sentRow(QString::fromLatin1(c.kind));
        ASSERT_TRUE(row.is_object());
        EXPECT_EQ(row["uuid"].get<QString>(), c.uuid);
        EXPECT_EQ(row["deleted"], true);
        // A deletion stamped with the plain current time would be about an hour too early and fail
        // here. Both times must pass the stored one, strictly, and they travel as text, hence the
        // parse.
        EXPECT_GT(Moment::parse(row["updateTime"].get<QString>()).millisecondsSinceEpoch(), ahead) << row.dump();
        EXPECT_GT(Moment::parse(row["deleteTime"].get<QString>()).millisecondsSinceEpoch(), ahead) << row.dump();
    }
}
