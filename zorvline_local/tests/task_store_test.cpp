/*
 * Drives the local task service through its public calls and compares the answers with the rows
 * that direct SQL finds in zorv_task and zorv_task_node. A typical test creates records with make
 * or makeNode, changes or deletes them, then reads back both ways, so that a wrong write can't
 * hide behind a matching wrong read. The create and update calls fill uuid, stamps and dates into
 * the record passed in, and later steps depend on those values. Many queries have no WHERE clause
 * and many counts are exact, so a test must start with empty tables.
 */
#include "store_fixture.h"
#include "zorvline_local/local_tag_service.h"
#include "zorvline_local/local_task_record_service.h"
#include "zorvline_local/local_task_service.h"
#include "zorvline_local/local_task_statistics.h"
#include "zorvline_local/row_converter.h"

#include <QDate>
#include <QSet>

#include <functional>

using namespace zorv;

namespace {
// Helpers shared by the tests. The service is looked up by the fixture's path at every use, so
// helpers, tests and the other services opened on that path work on the same store.
class TaskStoreTest : public StoreTest {
protected:
    LocalZorvTaskService &tasks() { return LocalZorvTaskService::getInstance(path); }
    // Creates a task and hands back the record as createTask completed it, uuid included. With
    // tags given it also registers them for that uuid, which is why the tag call has to follow the
    // creation. Without a creation time the field stays unset and createTask supplies one.
    ZorvTask make(const QString &name, std::optional<Moment> created = std::nullopt,
                  std::optional<QString> tags = std::nullopt) {
        ZorvTask t;
        t.name = name;
        t.createTime = created;
        t.tags = tags;
        test::run(tasks().createTask(t));
        if (tags)
            test::run(LocalTagService::getInstance(path).refreshTagsForTarget(LocalTagService::parseTags(*tags),
                                                                              QStringLiteral("task"), t.uuid));
        return t;
    }
    // The task id isn't checked here: some tests pass the id of a task that has no row, to get an
    // item without its task.
    ZorvTaskNode makeNode(const QString &name, const QString &taskId) {
        ZorvTaskNode n;
        n.name = name;
        n.taskId = taskId;
        test::run(tasks().createTaskNode(n));
        return n;
    }
    // Keeps the order of the list, so callers can check sorting with it. A missing name becomes an
    // empty string instead of dropping out, which keeps the length right.
    static QStringList names(const QList<ZorvTask> &list) {
        QStringList out;
        for (const auto &t : list)
            out << t.name.value_or(QString());
        return out;
    }
    static Moment localAt(const QDate &d, int h, int m = 0) { return Moment::local(d.year(), d.month(), d.day(), h, m); }
    // Takes the day from the same calendar fields that localAt accepts, so the two can be combined
    // to place a moment inside the current day.
    static QDate today() {
        const Moment now = Moment::now();
        return QDate(now.year(), now.month(), now.day());
    }
};
} // namespace

TEST_F(TaskStoreTest, RowsKeepTheirEncodingAndUpdatesOfNodesKeepTheOptionalColumns) {
    // Only urgency is set among the flags, so the zeros expected below for importance and
    // isCompleted come from the store and not from the test.
    ZorvTask t;
    t.name = QStringLiteral("write");
    t.urgency = true;
    t.estimatedTime = 3600000;
    t.createBy = QStringLiteral("7");
    test::run(tasks().createTask(t));
    EXPECT_EQ(t.userId, 0);
    ASSERT_TRUE(t.createTime && t.updateTime);
    // Joining with || gives NULL as soon as one operand is NULL. The single string therefore also
    // proves that none of the four columns was left empty.
    EXPECT_EQ(column("SELECT urgency || ',' || importance || ',' || isCompleted || ',' || userId FROM zorv_task"),
              QStringList{"1,0,0,0"});
    const auto read = test::run(tasks().queryTask(t.uuid.toUpper().toLower()));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->urgency, true);
    EXPECT_EQ(read->importance, false);
    EXPECT_EQ(read->estimatedTime, 3600000);
    // Compared as epoch milliseconds, so the check is about the instant and not about how the two
    // Moment objects hold it.
    EXPECT_EQ(read->createTime->millisecondsSinceEpoch(), t.createTime->millisecondsSinceEpoch());

    // A task update writes the whole row: what the record lacks becomes NULL.
    ZorvTask partial;
    // Carries just the uuid and the name. createBy was "7" and createTime was set by the creation,
    // so both have a stored value to lose.
    partial.uuid = t.uuid;
    partial.name = QStringLiteral("renamed");
    test::run(tasks().updateTask(partial));
    // IFNULL makes the lost values visible; without it one NULL would turn the whole joined string
    // into NULL.
    EXPECT_EQ(column("SELECT name || '|' || IFNULL(createBy, '<null>') || '|' || IFNULL(createTime, '<null>') FROM "
                     "zorv_task"),
              QStringList{"renamed|<null>|<null>"});

    // A node update leaves the seven optional columns as they are stored.
    ZorvTaskNode node = makeNode("step", t.uuid);
    // Taken before the update, because the record sent next has no createTime and the stored one
    // must survive it.
    const auto created = node.createTime->millisecondsSinceEpoch();
    ZorvTaskNode bare;
    bare.uuid = node.uuid;
    bare.name = QStringLiteral("step 2");
    bare.taskId = t.uuid;
    test::run(tasks().updateTaskNode(bare));
    const auto nodes = test::run(tasks().queryTaskNodeListByTaskId(t.uuid));
    ASSERT_EQ(nodes.size(), 1);
    EXPECT_EQ(nodes.first().name, QStringLiteral("step 2"));
    EXPECT_EQ(nodes.first().createTime->millisecondsSinceEpoch(), created);
    EXPECT_EQ(nodes.first().taskId, t.uuid);
}

TEST_F(TaskStoreTest, SoftDeleteTouchesOnlyTheDeletionColumns) {
    ZorvTask a = make("a");
    ZorvTask b = make("b");
    test::run(tasks().deleteTask({})); // nothing to do
    // Read before the deletion and bound as a number further down. The comparison there is strict,
    // so a deletion within the same millisecond as the creation must still get a later stamp.
    const QString updatedBefore = column("SELECT updateTime FROM zorv_task WHERE uuid = ?", sqlArgs(a.uuid)).first();
    // The unknown uuid travels with a real one to show that it neither fails the call nor stops
    // the real deletion.
    test::run(tasks().deleteTask({a.uuid, QStringLiteral("no-such-task")}));
    EXPECT_FALSE(test::run(tasks().queryTask(a.uuid)));
    EXPECT_TRUE(test::run(tasks().queryTask(b.uuid)));
    // The deletion is a change: one stamp after the stored time as deleteTime and updateTime.
    const QStringList stamped = column("SELECT deleted || '|' || (deleteTime = updateTime) || '|' || (updateTime > ?) || '|' || "
                                       "IFNULL(deleteBy, '<null>') FROM zorv_task WHERE uuid = ?",
                                       sqlArgs(updatedBefore.toLongLong(), a.uuid));
    // In order: deleted is set, both stamps are equal, the stamp is later than before, and
    // deleteBy is empty because no user was passed.
    EXPECT_EQ(stamped, QStringList{"1|1|1|<null>"});
    // Deleting again stamps nothing: the deleted row is not handed on again.
    const QStringList once = column("SELECT deleteTime || '|' || updateTime FROM zorv_task WHERE uuid = ?", sqlArgs(a.uuid));
    // deleteTask answers with the rows this call deleted, so a repeated deletion answers with an
    // empty list.
    EXPECT_TRUE(test::run(tasks().deleteTask({a.uuid})).isEmpty());
    EXPECT_EQ(column("SELECT deleteTime || '|' || updateTime FROM zorv_task WHERE uuid = ?", sqlArgs(a.uuid)), once);

    ZorvTaskNode n = makeNode("n", b.uuid);
    test::run(tasks().deleteTaskNodeList({n.uuid}));
    EXPECT_TRUE(test::run(tasks().queryTaskNodeListByTaskId(b.uuid)).isEmpty());
    // An empty keyword and an empty day set no filter. The only item in the store is the deleted
    // one, so even the unfiltered search must find nothing.
    EXPECT_TRUE(test::run(tasks().queryTaskNodeList(QString(), QString())).isEmpty());
}

// The items of a deleted task leave the item search with it, with a keyword or without
// one, by the scan and through the keyword index; their rows stay, and a reader of all
// that is stored still gets them. An item whose task row is not stored here is kept.
TEST_F(TaskStoreTest, ItemsOfADeletedTaskLeaveTheItemSearch) {
    // One live task, one deleted task and one id with no row: the three states an item's task can
    // be in. The items are created before the deletion, so their own rows are never marked
    // deleted.
    const ZorvTask kept = make("kept");
    const ZorvTask gone = make("gone");
    makeNode("needle kept", kept.uuid);
    makeNode("needle gone", gone.uuid);
    makeNode("needle gone too", gone.uuid);
    makeNode("needle before its task", QStringLiteral("task-not-merged-yet"));
    test::run(tasks().deleteTask({gone.uuid}));

    // Sorted before joining, because only membership is compared here and the order of the results
    // doesn't matter.
    auto found = [&](const QString &keyword, LocalZorvTaskService::NodeScope scope) {
        QStringList out;
        for (const ZorvTaskNode &n : test::run(tasks().queryTaskNodeList(keyword, QString(), std::nullopt, scope)))
            out << n.name.value_or(QString());
        out.sort();
        return out.join(u'|');
    };
    // Both strings list the names in sorted order, as found returns them. They differ by the two
    // items of the deleted task.
    const QString shown = QStringLiteral("needle before its task|needle kept");
    const QString stored = QStringLiteral("needle before its task|needle gone|needle gone too|needle kept");
    // The scan has to run first: the index is built in the second round and nothing here removes
    // it again.
    for (const bool indexed : {false, true}) {
        SCOPED_TRACE(indexed ? "through the keyword index" : "by the scan");
        if (indexed) {
            // A fatal assertion inside a helper leaves only that helper. The wrapper stops this
            // test as well, so the second round can't pass without an index.
            ASSERT_NO_FATAL_FAILURE(buildKeywordIndex());
        }
        // The empty keyword takes the path without a text condition, where the state of the task
        // has to be checked just the same.
        for (const QString &keyword : {QStringLiteral("needle"), QString()}) {
            EXPECT_EQ(found(keyword, LocalZorvTaskService::NodeScope::ofLiveTasks), shown);
            EXPECT_EQ(found(keyword, LocalZorvTaskService::NodeScope::ofEveryTask), stored);
        }
    }
}

TEST_F(TaskStoreTest, TheNodesOfSeveralTasksComeInOneQueryEachTaskInItsOrder) {
    ZorvTask a = make("a");
    ZorvTask b = make("b");
    ZorvTask other = make("other");
    const ZorvTaskNode a1 = makeNode("a1", a.uuid);
    const ZorvTaskNode b1 = makeNode("b1", b.uuid);
    // Created between a1 and a2, so that its deletion leaves a gap in the middle of the task's
    // items.
    const ZorvTaskNode gone = makeNode("gone", a.uuid);
    const ZorvTaskNode a2 = makeNode("a2", a.uuid);
    makeNode("elsewhere", other.uuid);
    test::run(tasks().deleteTaskNodeList({gone.uuid}));
    EXPECT_TRUE(test::run(tasks().queryTaskNodeListByTaskIds({})).isEmpty());
    // An id without a task adds no rows and causes no failure.
    const auto nodes = test::run(tasks().queryTaskNodeListByTaskIds({a.uuid, b.uuid, QStringLiteral("no-such-task")}));
    // Split by task while keeping the order of arrival. The test thus demands the right order
    // within a task but says nothing about how rows of different tasks are interleaved.
    QStringList ofA, ofB;
    for (const ZorvTaskNode &n : nodes)
        (n.taskId == a.uuid ? ofA : ofB) << n.name.value_or(QString());
    // Live nodes only, of the named tasks only, each task's as its own query lists them.
    EXPECT_EQ(ofB, QStringList{QStringLiteral("b1")});
    // The query for a single task is the reference: its sequence, not a fixed list, defines what
    // the combined query must give.
    QStringList alone;
    for (const ZorvTaskNode &n : test::run(tasks().queryTaskNodeListByTaskId(a.uuid)))
        alone << n.name.value_or(QString());
    EXPECT_EQ(ofA, alone);
    // Comparing the two queries alone would also pass if both lost the same item, so the count and
    // the names are checked separately.
    EXPECT_EQ(ofA.size(), 2);
    EXPECT_TRUE(ofA.contains(a1.name.value_or(QString())) && ofA.contains(a2.name.value_or(QString())));
}

TEST_F(TaskStoreTest, CompletionIsDatedOnlyWhenItHappens) {
    ZorvTask t = make("finish me");
    // Withdrawing a completion that never had a date does not invent one.
    t.isCompleted = false;
    // updateTaskStatus takes the record by reference and writes the completion date back into it,
    // so the record and the row can both be checked.
    test::run(tasks().updateTaskStatus(t));
    EXPECT_FALSE(t.completeDate);
    EXPECT_EQ(column("SELECT IFNULL(completeDate, '<null>') FROM zorv_task"), QStringList{"<null>"});

    t.isCompleted = true;
    test::run(tasks().updateTaskStatus(t));
    ASSERT_TRUE(t.completeDate);
    // Kept aside so that the reopened row can be compared with the exact date, not merely with the
    // presence of one.
    const auto done = t.completeDate->millisecondsSinceEpoch();
    // Marking it open again keeps the date it has.
    t.isCompleted = false;
    test::run(tasks().updateTaskStatus(t));
    EXPECT_EQ(column("SELECT isCompleted || '|' || completeDate FROM zorv_task"),
              QStringList{"0|" + QString::number(done)});

    // Nodes: a missing flag means done; an explicit withdrawal stays undated.
    ZorvTaskNode n = makeNode("n", t.uuid);
    // Works on a copy, so that n keeps its state from creation for the second case below.
    ZorvTaskNode open = n;
    open.isCompleted = false;
    test::run(tasks().updateTaskNodeStatus(open));
    EXPECT_FALSE(open.completeDate);
    EXPECT_EQ(column("SELECT isCompleted || '|' || IFNULL(completeDate, '<null>') FROM zorv_task_node"),
              QStringList{"0|<null>"});
    // Copied from n and not from open, so it carries no completion date. A date found afterwards
    // must come from this call.
    ZorvTaskNode unset = n;
    unset.isCompleted.reset();
    test::run(tasks().updateTaskNodeStatus(unset));
    // The flag that was missing is written back as true, so the caller's record agrees with the
    // stored row.
    EXPECT_EQ(unset.isCompleted, true);
    EXPECT_TRUE(unset.completeDate);
    EXPECT_EQ(column("SELECT isCompleted FROM zorv_task_node"), QStringList{"1"});
}

TEST_F(TaskStoreTest, TaskListMatchesTagsOnceKeywordsLiterallyAndOpenTasksFirst) {
    // Carries both tags searched for below. A plain join over tag links would list it twice; the
    // expected list has it once.
    ZorvTask both = make("both tagged", std::nullopt, QStringLiteral("a,b"));
    make("only c", std::nullopt, QStringLiteral("c"));
    ZorvTask done = make("abc done");
    done.isCompleted = true;
    test::run(tasks().updateTaskStatus(done));
    // Created a minute before "abc done". By creation time alone the finished task would come
    // first, so the expected order shows that the completion state is compared before the time.
    make("abc open", Moment::now().addSeconds(-60));

    EXPECT_EQ(names(test::run(tasks().queryTaskList(QString(), {"a", "b"}, QString()))), QStringList{"both tagged"});
    EXPECT_TRUE(test::run(tasks().queryTaskList(QString(), {"nobody"}, QString())).isEmpty());
    EXPECT_EQ(names(test::run(tasks().queryTaskList(QStringLiteral("abc"), {}, QString()))),
              (QStringList{"abc open", "abc done"}));
    // As a raw LIKE pattern, a_c would match "abc", because the underscore stands for any one
    // character. An empty answer shows that it is taken literally.
    EXPECT_TRUE(test::run(tasks().queryTaskList(QStringLiteral("a_c"), {}, QString())).isEmpty());
    EXPECT_EQ(test::run(tasks().queryTaskTagList()), (QStringList{"a", "b", "c"}));

    // At most 500 tasks.
    QList<ZorvTask> many;
    for (int i = 0; i < 510; ++i) {
        ZorvTask t;
        t.name = QStringLiteral("bulk %1").arg(i);
        many << t;
    }
    // With the four tasks from above there are now 514 live rows, so the result of 500 comes from
    // the limit and not from the data.
    test::run(tasks().batchInsertTasks(many));
    EXPECT_EQ(test::run(tasks().queryTaskList(QString(), {}, QString())).size(), 500);
}

TEST_F(TaskStoreTest, TaskListDayIsTheLocalCreationDay) {
    // 00:30 local time belongs to that local day, also east of UTC.
    const QDate day(2024, 1, 5);
    // At UTC+8, for instance, this is 16:30 on 4 January in UTC. Comparing UTC dates would drop it
    // from the day asked for.
    make("early", localAt(day, 0, 30));
    // The other end of the day: at UTC-5 this is already 04:50 on 6 January in UTC.
    make("late", localAt(day, 23, 50));
    make("next", localAt(day.addDays(1), 0, 10));
    // Newest first within the day, and the task created ten minutes after the next midnight is
    // left out.
    EXPECT_EQ(names(test::run(tasks().queryTaskList(QString(), {}, QStringLiteral("2024-01-05")))),
              (QStringList{"late", "early"}));
    ZorvTask t = make("holder");
    // Built by hand because makeNode has no parameter for the creation time.
    ZorvTaskNode n;
    n.name = QStringLiteral("node early");
    n.taskId = t.uuid;
    n.createTime = localAt(day, 0, 30);
    test::run(tasks().createTaskNode(n));
    // Keyword and day are applied together, and items use the same local day as tasks.
    const auto nodes = test::run(tasks().queryTaskNodeList(QStringLiteral("early"), QStringLiteral("2024-01-05")));
    ASSERT_EQ(nodes.size(), 1);
    EXPECT_EQ(nodes.first().uuid, n.uuid);
}

TEST_F(TaskStoreTest, CopyIsAnOpenTaskUnderANewUuid) {
    ZorvTask t = make("original", std::nullopt, QStringLiteral("x"));
    t.isCompleted = true;
    t.difficulty = 3;
    // The whole-row write stores the difficulty, then the status write dates the completion. The
    // source thus has a date that the copy must not inherit.
    test::run(tasks().updateTask(t));
    test::run(tasks().updateTaskStatus(t));
    // An unknown uuid is ignored without an error, and the count shows that no empty task was
    // created for it.
    test::run(tasks().copyTask(QStringLiteral("missing")));
    EXPECT_EQ(column("SELECT COUNT(*) FROM zorv_task"), QStringList{"1"});
    test::run(tasks().copyTask(t.uuid));
    // The new uuid isn't taken from copyTask here, so the copy is found as the one row that isn't
    // the source.
    const auto copies = rows(QStringLiteral("SELECT * FROM zorv_task WHERE uuid != ?"), sqlArgs(t.uuid));
    ASSERT_EQ(copies.size(), 1);
    const ZorvTask copy = RowConverter<ZorvTask>::fromRow(copies.first());
    EXPECT_EQ(copy.name, QStringLiteral("original"));
    EXPECT_EQ(copy.tags, QStringLiteral("x"));
    EXPECT_EQ(copy.difficulty, 3);
    EXPECT_FALSE(copy.isCompleted);
    EXPECT_FALSE(copy.completeDate);
    // The source has no creator set by the test; the copy is stored with the string "0".
    EXPECT_EQ(copy.createBy, QStringLiteral("0"));
}

TEST_F(TaskStoreTest, BatchInsertReplacesWholeRows) {
    ZorvTask t = make("t");
    ZorvTaskNode n = makeNode("n", t.uuid);
    n.isCompleted = true;
    // Gives the stored item a completion date, so that there is something for the replacement to
    // clear.
    test::run(tasks().updateTaskNodeStatus(n));
    // Same uuid as the stored item, but neither a completion date nor a creation time.
    ZorvTaskNode incoming;
    incoming.uuid = n.uuid;
    incoming.taskId = t.uuid;
    incoming.name = QStringLiteral("from elsewhere");
    test::run(tasks().batchInsertTaskNodes({incoming}));
    test::run(tasks().batchInsertTaskNodes({}));
    // The old date is gone because the row was replaced and not merged field by field. A creation
    // time is there although the incoming record had none. The empty batch sent in between changed
    // nothing.
    EXPECT_EQ(column("SELECT name || '|' || IFNULL(completeDate, '<null>') || '|' || (createTime IS NOT NULL) FROM "
                     "zorv_task_node"),
              QStringList{"from elsewhere|<null>|1"});
}

TEST_F(TaskStoreTest, CountersUseLocalDaysAndCountCompletionsApart) {
    const Moment now = Moment::now();
    const QDate d = today();
    make("open today", localAt(d, 0, 0).addSeconds(1)); // first second of the local day
    // Created outside the week and finished now, so it can count as of this week and of today only
    // through its completion.
    ZorvTask doneToday = make("done today", now.addDays(-20));
    doneToday.isCompleted = true;
    test::run(tasks().updateTaskStatus(doneToday));
    ZorvTask doneLongAgo = make("done long ago", now.addDays(-20));
    doneLongAgo.isCompleted = true;
    // A date set beforehand is kept by updateTaskStatus. Were it replaced by the current time,
    // this task would raise both completion counters to 2. Eight days back is outside the week.
    doneLongAgo.completeDate = now.addDays(-8);
    test::run(tasks().updateTaskStatus(doneLongAgo));
    make("old open", now.addDays(-9));

    const ZorvResponse r = test::run(tasks().queryTaskStatistics());
    EXPECT_EQ(r.code, 200);
    const Json &data = *r.data;
    // The two are "open today", through its creation, and "done today", through its completion.
    // The other two tasks were created and finished, or just created, more than a week ago.
    EXPECT_EQ(data["weekCount"], 2);
    EXPECT_EQ(data["todayCount"], 2);
    // Open tasks of whatever age: "open today" and "old open".
    EXPECT_EQ(data["waitCount"], 2);
    EXPECT_EQ(data["weekCompleteCount"], 1); // not the same figure as weekCount
    EXPECT_EQ(data["todayCompleteCount"], 1);
    // No time was recorded in this test; a later test covers the figure with a record.
    EXPECT_EQ(data["todayUseTime"], 0);
    // Collected in iteration order and compared as a list, so a new, missing or moved key fails.
    // The expected order isn't alphabetical, which means it depends on Json keeping the order of
    // insertion.
    std::vector<std::string> keys;
    for (auto it = data.begin(); it != data.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"weekCount", "todayCount", "waitCount", "weekCompleteCount",
                                              "todayCompleteCount", "todayUseTime"}));
}

TEST_F(TaskStoreTest, HeatMapCountsPerLocalDate) {
    const Moment now = Moment::now();
    // Three days back, so that nothing done at the current time can fall on the same date by
    // chance.
    const QDate d = today().addDays(-3);
    make("open", localAt(d, 0, 20)); // east of UTC this is the previous UTC day
    ZorvTask done = make("done", now.addDays(-30));
    done.isCompleted = true;
    // Near the end of the same local day. West of UTC this moment already belongs to the next UTC
    // day, so grouping by UTC date would split the two tasks there.
    done.completeDate = localAt(d, 23, 40);
    test::run(tasks().updateTaskStatus(done));
    // Both its creation and its completion lie more than 365 days back, and it must not add an
    // entry.
    ZorvTask old = make("old", now.addDays(-400));
    old.isCompleted = true;
    old.completeDate = now.addDays(-366);
    test::run(tasks().updateTaskStatus(old));

    const ZorvResponse r = test::run(tasks().queryHeartMap());
    const Json list = (*r.data)["list"];
    // One entry means that a finished task is counted on the day it was completed and not also on
    // the day it was created, which for "done" was 30 days ago.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["date"].get<QString>(), d.toString(Qt::ISODate));
    // The open task counts by its creation and the finished one by its completion: 1 + 1.
    EXPECT_EQ(list[0]["count"], 2);
}

TEST_F(TaskStoreTest, CountersAndHeatMapAreTheStatisticsOfTheDay) {
    ZorvTask t = make("timed", localAt(today(), 0, 5));
    // The item id names no stored item. The time must be counted from the record alone.
    ZorvTaskNodeRecord progress;
    progress.taskId = t.uuid;
    progress.taskNodeId = QStringLiteral("node");
    progress.eventType = QStringLiteral("progress");
    // The event time decides the day, so the current time places the 4000 within today.
    progress.eventTime = Moment::now();
    progress.actualTime = 4000;
    test::run(LocalZorvTaskNodeRecordService::getInstance(path).createTaskNodeRecord(progress));

    const ZorvResponse counters = test::run(tasks().queryTaskStatistics());
    EXPECT_EQ((*counters.data)["todayUseTime"], 4000); // the recorded time of today
    LocalZorvTaskStatisticService &statistics = LocalZorvTaskStatisticService::getInstance(path);
    // Both services must give the same data for the same store, so a change to one calculation has
    // to show in the other.
    EXPECT_EQ(*counters.data, *test::run(statistics.queryTaskStatistics()).data);
    EXPECT_EQ(*test::run(tasks().queryHeartMap()).data, *test::run(statistics.queryHeartMap()).data);
}

TEST_F(TaskStoreTest, TagRenameAndRemovalRewriteTaskTags) {
    ZorvTask t = make("t", std::nullopt, QStringLiteral("work,homework"));
    // "work" is also the end of "homework". Replacing text instead of whole tags would give
    // "job,homejob".
    const auto renamed = test::run(tasks().renameTagInAllTasks(QStringLiteral("work"), QStringLiteral("job")));
    ASSERT_EQ(renamed.size(), 1);
    EXPECT_EQ(renamed.first()["tags"], "job,homework");
    // Removing the last tag must also take the comma before it: what remains is "job", not "job,".
    const auto removed = test::run(tasks().removeTagFromAllTasks(QStringLiteral("homework")));
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(test::run(tasks().queryTask(t.uuid))->tags, QStringLiteral("job"));
}

TEST_F(TaskStoreTest, ADeletedTaskComesBackThroughAWholeRowWrite) {
    ZorvTask t = make("back again");
    test::run(tasks().deleteTask({t.uuid}));
    ASSERT_FALSE(test::run(tasks().queryTask(t.uuid)));
    // The record as it was read before the deletion says deleted = false.
    test::run(tasks().updateTask(t));
    EXPECT_TRUE(test::run(tasks().queryTask(t.uuid)));

    // A merged row that is not deleted does the same.
    test::run(tasks().deleteTask({t.uuid}));
    ZorvTask incoming = t;
    // Five seconds ahead, so the incoming row is later than the deletion made just before.
    incoming.updateTime = Moment::now().addSeconds(5);
    test::run(tasks().batchInsertTasks({incoming}));
    // Exactly one row: the record came back under its own uuid and not as a second task.
    EXPECT_EQ(test::run(tasks().queryTaskList(QString(), {}, QString())).size(), 1);
}

// An item read live and written whole after a deletion was merged over its row (another device
// deleted it meanwhile) is live again as the record says, with no deletion stamp left on this
// copy: the row handed on has none, and the other copies store it so. A deleted record written
// whole keeps its own stamp.
TEST_F(TaskStoreTest, AnItemWrittenWholeOverItsDeletionKeepsNoDeletionStamp) {
    const ZorvTask t = make("items");
    // Wraps the three ways to write a whole item in one signature. The item is passed by
    // reference, so the stamps a call sets reach the checks below.
    struct Write {
        const char *name;
        std::function<void(ZorvTaskNode &)> write;
    };
    const Write writes[] = {
        {"updateTaskNode", [this](ZorvTaskNode &n) { test::run(tasks().updateTaskNode(n)); }},
        {"updateTaskNodeList",
         [this](ZorvTaskNode &n) {
             // The list call changes the elements of its own list, so the item is copied back.
             // Otherwise the caller would compare the row with an outdated updateTime.
             QList<ZorvTaskNode> list{n};
             test::run(tasks().updateTaskNodeList(list));
             n = list.first();
         }},
        {"updateTaskNodeStatus", [this](ZorvTaskNode &n) { test::run(tasks().updateTaskNodeStatus(n)); }},
    };
    // The last part compares the stored updateTime with the one in the record, so the caller's
    // copy and the row must carry the same stamp.
    const QString stamps = QStringLiteral(
        "SELECT deleted || '|' || IFNULL(deleteTime, '<null>') || '|' || IFNULL(deleteBy, '<null>') || '|' || "
        "(updateTime = ?) FROM zorv_task_node WHERE uuid = ?");
    for (const Write &w : writes) {
        SCOPED_TRACE(w.name);
        // This copy is taken before the deletion and so still says that the item is live.
        ZorvTaskNode read = makeNode(QString::fromLatin1(w.name), t.uuid);
        test::run(tasks().deleteTaskNodeList({read.uuid}, QStringLiteral("7")));
        // Makes sure that a full deletion stamp exists first; otherwise finding none after the
        // write would prove nothing.
        ASSERT_EQ(column("SELECT deleted || '|' || (deleteTime IS NOT NULL) || '|' || deleteBy FROM zorv_task_node WHERE uuid = ?",
                         sqlArgs(read.uuid)),
                  QStringList{"1|1|7"});
        read.name = QStringLiteral("moved ") + QString::fromLatin1(w.name);
        w.write(read);
        ASSERT_TRUE(read.updateTime);
        // Live again, with time and user of the deletion both cleared, and stamped as the record
        // says.
        EXPECT_EQ(column(stamps, sqlArgs(read.updateTime->millisecondsSinceEpoch(), read.uuid)), QStringList{"0|<null>|<null>|1"});
        EXPECT_EQ(test::run(tasks().queryTaskNodesByUuids({read.uuid})).size(), 1);

        // Deleted again here and written whole as the deletion left it: the stamp stays.
        const QList<ZorvTaskNode> deleted = test::run(tasks().deleteTaskNodeList({read.uuid}, QStringLiteral("8")));
        // Also shows that the item really was live after the write, since only a live row is
        // handed back by a deletion.
        ASSERT_EQ(deleted.size(), 1);
        ZorvTaskNode stillDeleted = deleted.first();
        ASSERT_TRUE(stillDeleted.deleteTime);
        // Remembered before the write, because the call may change the record and the stored time
        // must equal the one from the deletion.
        const qint64 deletedAt = stillDeleted.deleteTime->millisecondsSinceEpoch();
        w.write(stillDeleted);
        EXPECT_EQ(column(QStringLiteral("SELECT deleted || '|' || deleteTime || '|' || deleteBy FROM zorv_task_node WHERE uuid = ?"),
                         sqlArgs(read.uuid)),
                  QStringList{QStringLiteral("1|%1|8").arg(deletedAt)});
    }
}

TEST_F(TaskStoreTest, KeywordsMatchLiterallyInTasksTaskItemsAndTheTaskPage) {
    // The names with a special character have a near twin that an unescaped pattern would also
    // hit: a_c and abc, "100% sure" and "1000 sure", the two spellings of backslash.
    const QStringList texts{"a_c", "abc", "100% sure", "1000 sure", "back\\slash", "backslash", "任务_一"};
    for (const QString &text : texts) {
        // Task and item get the same text, so one expected list serves all three searches.
        ZorvTask t = make(text);
        makeNode(text, t.uuid);
    }
    // For "0%" an unescaped search would become %0%%, which also matches "1000 sure". For "_" it
    // would match all seven names. The backslash must be found as text although escaping commonly
    // uses it.
    struct Case {
        const char *keyword;
        QStringList expected;
    } cases[] = {
        {"a_c", {"a_c"}},
        {"_", {"a_c", "任务_一"}},
        {"0%", {"100% sure"}},
        {"%", {"100% sure"}},
        {"\\", {"back\\slash"}},
        {"k\\s", {"back\\slash"}},
        {"ABC", {"abc"}}, // LIKE still ignores the case of ASCII letters
    };
    for (const auto &c : cases) {
        const QString keyword = QString::fromUtf8(c.keyword);
        QStringList want = c.expected;
        // The expected list and the results are all sorted, since the three searches may order
        // their rows differently.
        want.sort();
        QStringList fromList = names(test::run(tasks().queryTaskList(keyword, {}, QString())));
        fromList.sort();
        EXPECT_EQ(fromList, want) << c.keyword;
        QStringList fromNodes;
        for (const auto &n : test::run(tasks().queryTaskNodeList(keyword, QString())))
            fromNodes << n.name.value_or(QString());
        fromNodes.sort();
        EXPECT_EQ(fromNodes, want) << c.keyword;
        // The page takes its keyword as a global filter named searchKey, with the value in an
        // array.
        ZorvPageFilter search;
        search.fn = QStringLiteral("searchKey");
        search.fvList = Json::array({keyword});
        ZorvPageRequest request;
        request.globalFilters = QList<ZorvPageFilter>{search};
        QStringList fromPage;
        const ZorvResponse response = test::run(tasks().queryPage(request));
        for (const Json &t : (*response.data)["list"])
            fromPage << t["name"].get<QString>();
        fromPage.sort();
        EXPECT_EQ(fromPage, want) << c.keyword;
    }
}

// Rows that share a createTime (or have none) page without gaps or repeats, in the list's own order.
TEST_F(TaskStoreTest, TaskAndNodeListsPageThroughEveryRowWithTheCursor) {
    const Moment same = Moment::utc(2024, 1, 2, 3, 4, 5);
    QList<ZorvTask> batch;
    QList<ZorvTaskNode> nodes;
    // 1234 rows need three pages of at most 500: 500, 500 and 234.
    for (int i = 0; i < 1234; ++i) {
        ZorvTask t;
        t.name = QStringLiteral("任务 😀 %1").arg(i);
        t.isCompleted = i % 7 == 0;
        // Multiples of 11 get no creation time, and the other multiples of 3 share one. Paging by
        // time alone would skip or repeat rows in such groups wherever a page ends inside one.
        if (i % 11 != 0)
            t.createTime = i % 3 == 0 ? same : same.addSeconds(i);
        batch << t;
        ZorvTaskNode n;
        n.name = t.name;
        // No task with this id is stored. The item search keeps such items, so all of them are
        // expected.
        n.taskId = QStringLiteral("9a0c5e52-7d41-4c1b-8e0a-3f6b2d1c0e99");
        n.isCompleted = t.isCompleted;
        // Items without a time of their own join the shared moment, which makes the group of equal
        // times larger still.
        n.createTime = t.createTime.value_or(same);
        nodes << n;
    }
    test::run(tasks().batchInsertTasks(batch));
    test::run(tasks().batchInsertTaskNodes(nodes));
    // The reference order read directly: open before finished, newest first, then id. The id is
    // what makes the order unique among equal times, and the cursor has to follow the same three
    // keys.
    const QStringList expected = column(QStringLiteral(
        "SELECT uuid FROM zorv_task WHERE deleted = 0 ORDER BY IFNULL(isCompleted, 0), createTime DESC, id"));
    ASSERT_EQ(expected.size(), 1234);
    QStringList paged;
    std::optional<TaskListCursor> cursor;
    // Three filled pages and an empty one are enough. The bound of ten ends the loop if a cursor
    // fails to advance, so the test fails instead of hanging.
    for (int pages = 0; pages < 10; ++pages) {
        const QList<ZorvTask> page = test::run(tasks().queryTaskList(QString(), {}, QString(), cursor));
        if (page.isEmpty())
            break;
        EXPECT_LE(page.size(), LocalZorvTaskService::kListLimit);
        for (const ZorvTask &t : page)
            paged << t.uuid;
        // The next page starts behind the last row of this one, so the cursor must be made from
        // the last element in the order the list returned.
        cursor = TaskListCursor::after(page.last());
    }
    EXPECT_EQ(paged, expected);

    // Rows and distinct uuids are counted separately: a repeated row raises the first count only,
    // a skipped one lowers both.
    QSet<QString> nodeUuids;
    int nodeRows = 0;
    std::optional<TaskListCursor> nodeCursor;
    for (int pages = 0; pages < 10; ++pages) {
        const QList<ZorvTaskNode> page = test::run(tasks().queryTaskNodeList(QString(), QString(), nodeCursor));
        if (page.isEmpty())
            break;
        for (const ZorvTaskNode &n : page)
            nodeUuids.insert(n.uuid);
        nodeRows += int(page.size());
        nodeCursor = TaskListCursor::after(page.last());
    }
    EXPECT_EQ(nodeRows, 1234);
    EXPECT_EQ(nodeUuids.size(), 1234);
}

// A screen writes only what it changed: the other columns keep what is stored (another
// device's rename), and a deleted task stays deleted. Column names come from callers and
// are checked.
TEST_F(TaskStoreTest, AFieldWiseUpdateWritesOnlyItsColumnsOverALiveRow) {
    ZorvTask t;
    t.name = QStringLiteral("原名");
    t.tags = QStringLiteral("工作");
    t.difficulty = 2;
    test::run(tasks().createTask(t));
    // Stands for a change made elsewhere. t itself isn't updated and keeps the old name.
    ZorvTask renamed = *test::run(tasks().queryTask(t.uuid));
    renamed.name = QStringLiteral("别处的名字");
    test::run(tasks().updateTask(renamed));

    // Differs from the row in name, importance and difficulty, while only importance is named in
    // the call. The stored name and the difficulty of 2 must therefore survive.
    ZorvTask stale = t; // as a screen holds it since it opened
    stale.importance = true;
    stale.difficulty = 5;
    EXPECT_TRUE(test::run(tasks().updateTaskFields(stale, {QStringLiteral("importance")})));
    const ZorvTask now = *test::run(tasks().queryTask(t.uuid));
    EXPECT_EQ(now.name, QStringLiteral("别处的名字"));
    EXPECT_EQ(now.importance, true);
    EXPECT_EQ(now.difficulty, 2);
    EXPECT_EQ(now.tags, QStringLiteral("工作"));
    // Not strictly greater, because two writes can fall within the same millisecond.
    EXPECT_GE(now.updateTime->millisecondsSinceEpoch(), renamed.updateTime->millisecondsSinceEpoch());

    // Real columns that a field-wise write may not touch, a piece of SQL posing as a name, and a
    // name that doesn't exist. All are refused with the same exception.
    for (const char *refused : {"deleted", "uuid", "userId", "name = 'x', deleted", "nosuch"}) {
        SCOPED_TRACE(refused);
        EXPECT_THROW(test::run(tasks().updateTaskFields(stale, {QString::fromUtf8(refused)})), std::invalid_argument);
    }
    EXPECT_EQ(test::run(tasks().queryTask(t.uuid))->name, QStringLiteral("别处的名字"));

    test::run(tasks().deleteTask({t.uuid}));
    stale.isCompleted = true;
    // The answer is false when there is no live row to write. Unlike updateTask, this call doesn't
    // bring a deleted task back.
    EXPECT_FALSE(test::run(tasks().updateTaskFields(stale, {QStringLiteral("isCompleted")})));
    EXPECT_FALSE(test::run(tasks().queryTask(t.uuid)));
    EXPECT_EQ(column("SELECT deleted FROM zorv_task WHERE uuid = ?", sqlArgs(t.uuid)), QStringList{"1"});
}

// The same for items: only the named columns over the live row, checked names, and a deleted
// item stays deleted; a list write answers which items it wrote.
TEST_F(TaskStoreTest, AFieldWiseItemUpdateWritesOnlyItsColumnsOverLiveRows) {
    ZorvTask t;
    t.name = QStringLiteral("任务");
    test::run(tasks().createTask(t));
    QList<ZorvTaskNode> items;
    for (const char *name : {"甲", "乙", "丙"}) {
        ZorvTaskNode n;
        n.taskId = t.uuid;
        n.name = QString::fromUtf8(name);
        // Taken before the append, so the three items get 0, 1 and 2.
        n.orderIndex = items.size();
        n.difficulty = 2;
        test::run(tasks().createTaskNode(n));
        items.append(n);
    }
    ZorvTaskNode renamed = items[0];
    renamed.name = QStringLiteral("别处的名字");
    test::run(tasks().updateTaskNode(renamed));
    test::run(tasks().deleteTaskNodeList({items[2].uuid}));

    // Every copy, including that of the deleted item, gets a new orderIndex of 10, 11 or 12 and a
    // difficulty of 5. What isn't named in a call must not reach the table.
    QList<ZorvTaskNode> stale = items; // as the tree holds them since it was shown
    for (ZorvTaskNode &n : stale) {
        n.orderIndex = 10 + *n.orderIndex;
        n.difficulty = 5;
    }
    ZorvTaskNode one = stale[0];
    EXPECT_TRUE(test::run(tasks().updateTaskNodeFields(one, {QStringLiteral("difficulty")})));
    const QStringList written = test::run(tasks().updateTaskNodeListFields(stale, {QStringLiteral("orderIndex")}));
    // The answer lists the items written, in the order given. The deleted third one is left out
    // without failing the others.
    EXPECT_EQ(written, (QStringList{items[0].uuid, items[1].uuid}));
    const QList<ZorvTaskNode> now = test::run(tasks().queryTaskNodeListByTaskId(t.uuid));
    ASSERT_EQ(now.size(), 2);
    EXPECT_EQ(now[0].name, QStringLiteral("别处的名字"));
    // Comes from the single write. The second item was only in the list write, which named
    // orderIndex, and so keeps its difficulty of 2.
    EXPECT_EQ(now[0].difficulty, 5);
    EXPECT_EQ(now[0].orderIndex, 10);
    EXPECT_EQ(now[1].name, QStringLiteral("乙"));
    EXPECT_EQ(now[1].difficulty, 2);
    EXPECT_EQ(now[1].orderIndex, 11);
    EXPECT_EQ(column("SELECT deleted FROM zorv_task_node WHERE uuid = ?", sqlArgs(items[2].uuid)), QStringList{"1"});
    // Even the item's name, normally a permitted column, can't be written once the item is
    // deleted.
    ZorvTaskNode gone = stale[2];
    EXPECT_FALSE(test::run(tasks().updateTaskNodeFields(gone, {QStringLiteral("name")})));
    EXPECT_EQ(column("SELECT deleted FROM zorv_task_node WHERE uuid = ?", sqlArgs(items[2].uuid)), QStringList{"1"});

    for (const char *refused : {"deleted", "uuid", "userId", "deleteTime", "name = 'x', deleted", "nosuch"}) {
        SCOPED_TRACE(refused);
        EXPECT_THROW(test::run(tasks().updateTaskNodeFields(one, {QString::fromUtf8(refused)})), std::invalid_argument);
        // The single and the list call must refuse the same names, so both are tried with each.
        EXPECT_THROW(test::run(tasks().updateTaskNodeListFields(stale, {QString::fromUtf8(refused)})), std::invalid_argument);
    }
    EXPECT_EQ(test::run(tasks().queryTaskNodeListByTaskId(t.uuid)).size(), 2);
}
