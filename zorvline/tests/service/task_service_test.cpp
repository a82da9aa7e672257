/*
 * Runs the task service against the local database of one test space and checks what each call
 * leaves behind. A test drives a coroutine to its end with test::run, calls settle() so that
 * hand-overs nobody awaited can arrive, then reads three traces: sent for the rows handed on,
 * events for the change events, and order for both kinds of step together. Local writes are
 * expected to leave a hand-over and an event, merged rows neither. Tests call clear() between
 * preparation and the step under test, so that the traces hold that step alone. Stored columns are
 * read past the service with plain SQL.
 */
#include "service_fixture.h"
#include "handed_on_rows.h"
#include "core/utils/argument_error.h"
#include "core/event/data_change_notifier.h"
#include "core/space/space_util.h"
#include "features/links_tags/service/tag_service.h"
#include "features/task/service/task_service.h"
#include "core/utils/current_user.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/sqlite_database.h"

using namespace zorv;

namespace {
class TaskServiceTest : public ServiceTest {
protected:
    // The base set-up comes first because the service is looked up by spaceId, and an empty id is
    // refused. The service is shared per space id and not owned by the fixture, so the listener,
    // which captures this, has to be taken off again in TearDown.
    void SetUp() override {
        ServiceTest::SetUp();
        tasks = &TaskServiceImpl::getInstance(spaceId);
        // The hook is static and would carry over from a test that replaced it. It asks
        // CurrentUser at each call, which is what lets a test sign a user in halfway through by
        // setting a provider.
        TaskServiceImpl::currentUserIdText = [] { return CurrentUser::idText(); }; // the default
        tasks->dataChangeNotifier().addListener(this, [this](const DataChangeEvent &e) -> QCoro::Task<> {
            // An update of a task is logged as "event:task:update", the form handedOnAndAnnounced
            // builds for comparison.
            order.append(QStringLiteral("event:") + wireName(e.dataType) + u':' + dataChangeTypeName(e.changeType));
            events.append(e.toJson());
            co_return;
        });
    }
    // Undoes what would outlive the test: the listener, whose captured this is about to go, and
    // the user a test may have set. Without the second, a test that signs in as "42" would change
    // what later tests store in deleteBy.
    void TearDown() override {
        tasks->dataChangeNotifier().removeListener(this);
        CurrentUser::setProvider({});
        ServiceTest::TearDown();
    }
    void clear() {
        // Settling comes before the lists are emptied; a hand-over still under way would otherwise
        // land in them afterwards and be counted for the next step.
        settle();
        order.clear();
        sent.clear();
        events.clear();
    }
    // The hand-over is started before the event but not awaited, so the two may
    // arrive in either order; each comes once.
    QStringList taskSteps() const {
        // The filter matches part of the text, so steps of taskNode and taskNodeNote are kept too,
        // while those of tags drop out. Duplicates stay in, so a second event or hand-over makes
        // the comparison fail.
        QStringList steps = order.filter(QStringLiteral("task"));
        steps.sort();
        return steps;
    }
    // The two entries are written in sorted order, "event:" before "facade:", to match the sorted
    // list of taskSteps().
    static QStringList handedOnAndAnnounced(const QString &kind) {
        return QStringList{QStringLiteral("event:") + kind + QStringLiteral(":update"), QStringLiteral("facade:") + kind};
    }
    // Goes straight to the space's database, so it also sees deleted rows and raw column values.
    // It is used for writing as well, where a test needs a stored time that the service would not
    // produce.
    SqlRows rows(const QString &sql, SqlArgs args = {}) {
        const QString path = test::run(SpaceUtil::getDatabasePath(spaceId));
        auto db = test::run(LocalDatabase::getInstance(path));
        return test::run(db->query(sql, args));
    }
    // Callers should go on with the returned task, since it is the one the service answered with.
    // Leaving tags out passes no value at all, which is not the same as an empty string.
    ZorvTask task(const QString &name, std::optional<QString> tags = std::nullopt) {
        ZorvTask t;
        t.name = name;
        t.tags = tags;
        return test::run(tasks->createTask(t));
    }
    // Keeps the order of the page, so comparisons check sorting as well as membership. The
    // response must carry data, as it is dereferenced unchecked.
    static QStringList pageNames(const ZorvResponse &r) {
        QStringList out;
        for (const Json &t : (*r.data)["list"])
            out << t["name"].get<QString>();
        return out;
    }
    // Borrowed from getInstance in SetUp and not deleted here.
    TaskServiceImpl *tasks = nullptr;
    // Filled by the listener from SetUp; each entry is a whole event as JSON, with dataUuids and
    // the rows under data.
    QList<Json> events;
};
} // namespace

// A creation is announced with the change type update, as deletions and copies are, so one helper
// gives the expected steps for all of them.
TEST_F(TaskServiceTest, CreateStoresThenHandsOnThenRaisesOneUpdateEvent) {
    const ZorvTask created = task(QStringLiteral("write report"));
    settle();
    EXPECT_EQ(created.userId, 0);
    EXPECT_TRUE(test::run(tasks->queryTask(created.uuid)));
    EXPECT_EQ(taskSteps(), handedOnAndAnnounced(QStringLiteral("task")));
    // Asserted rather than expected, because the lines below take the first element and an empty
    // list has none.
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.first()["dataUuids"], Json::array({created.uuid}));
    EXPECT_EQ(events.first()["data"].size(), 1u);
    EXPECT_EQ(events.first()["data"][0]["name"], "write report");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().uuids, QStringList{created.uuid});
    EXPECT_TRUE(order.filter(QStringLiteral("tag")).isEmpty()); // no tags, no tag calls
}

TEST_F(TaskServiceTest, TagsOfATaskExistAndFilterTheTaskPage) {
    // Tags are taken in two spellings, a comma list whose blanks are trimmed and a JSON array; the
    // next task uses the second.
    const ZorvTask commaTags = task(QStringLiteral("comma"), QStringLiteral("a, b"));
    task(QStringLiteral("json"), QStringLiteral("[\"x\",\"y\"]"));
    task(QStringLiteral("plain"));
    settle();
    QStringList names;
    for (const ZorvTag &t : test::run(TagServiceImpl::getInstance(spaceId).queryAllTags()))
        names << t.name;
    // The order of queryAllTags is left open by sorting here, while queryTaskTagList below is
    // compared as it comes and so has to be in order already.
    names.sort();
    EXPECT_EQ(names, (QStringList{"a", "b", "x", "y"}));
    EXPECT_EQ(test::run(tasks->queryTaskTagList()), (QStringList{"a", "b", "x", "y"}));

    ZorvPageRequest r;
    ZorvPageFilter f;
    f.fn = QStringLiteral("tags");
    // A task matches when it has at least one of the values: "b" finds comma, "y" finds json, and
    // plain has neither. The expected page lists json first, although comma was created before it.
    f.fvList = Json::array({"b", "y"});
    r.globalFilters = QList<ZorvPageFilter>{f};
    EXPECT_EQ(pageNames(test::run(tasks->queryPage(r))), (QStringList{"json", "comma"}));

    // Changing the tags moves the task out of the old tag's filter.
    ZorvTask changed = commaTags;
    // An empty string is a value, so this clears the tags; it is not the same as leaving the field
    // unset.
    changed.tags = QString();
    test::run(tasks->updateTask(changed));
    EXPECT_EQ(pageNames(test::run(tasks->queryPage(r))), QStringList{"json"});
    // The list query must agree with the page: no task carries "a" any longer.
    EXPECT_EQ(test::run(tasks->queryTaskList(QString(), {"a"}, QString())).size(), 0);
}

TEST_F(TaskServiceTest, DeleteSendsOnlyLiveTasksWithTheDeletingUser) {
    const ZorvTask live = task(QStringLiteral("live"));
    const ZorvTask gone = task(QStringLiteral("gone"));
    test::run(tasks->deleteTask({gone.uuid}));
    clear();
    // Read by SQL because the row is already deleted; its stamp is the reference for the check
    // after the second deletion.
    const std::int64_t before = rows(QStringLiteral("SELECT deleteTime FROM zorv_task WHERE uuid = ?"), sqlArgs(gone.uuid))
                                    .first()
                                    .at(0)
                                    .toInt();
    // Lets the clock move on. Within the same millisecond a second stamp could equal the first,
    // and the comparison with before would pass without proving anything.
    test::pump(std::chrono::milliseconds(10));
    test::run(tasks->deleteTask({live.uuid, gone.uuid}));
    settle();
    EXPECT_EQ(taskSteps(), handedOnAndAnnounced(QStringLiteral("task")));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().uuids, QStringList{live.uuid});
    const Json row = sent.first().rows.first();
    EXPECT_EQ(row["deleted"], true);
    // With Json() as the default, a missing key and an explicit null both pass; either way no user
    // is named while nobody is signed in.
    EXPECT_TRUE(row.value("deleteBy", Json()).is_null());
    EXPECT_TRUE(row.value("updateBy", Json()).is_null());
    // The row deleted before keeps its stamp: a new one would stay on this device alone.
    EXPECT_EQ(rows(QStringLiteral("SELECT deleteTime FROM zorv_task WHERE uuid = ?"), sqlArgs(gone.uuid)).first().at(0).toInt(),
              before);

    // Set only now, so that the deletion above ran without a user and the one below runs with one.
    // The id is text and arrives as "42", not as a number.
    CurrentUser::setProvider([] { return std::optional<QString>(QStringLiteral("42")); });
    const ZorvTask signedIn = task(QStringLiteral("signed in"));
    clear();
    test::run(tasks->deleteTask({signedIn.uuid}));
    settle();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().rows.first()["deleteBy"], "42");
}

TEST_F(TaskServiceTest, DeletedNodesTravelWhole) {
    const ZorvTask t = task(QStringLiteral("t"));
    ZorvTaskNode n;
    n.name = QStringLiteral("node name");
    n.taskId = t.uuid;
    const ZorvTaskNode node = test::run(tasks->createTaskNode(n));
    clear();
    // Three uuids go in and one row comes out. Neither the other spelling nor the unknown uuid
    // makes the call fail or keeps the matching node from being deleted.
    test::run(tasks->deleteTaskNodeList({node.uuid.toUpper(), node.uuid, QStringLiteral("missing")}));
    settle();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().dataType, "taskNode");
    // The upper-case spelling matches no stored row, so it is neither deleted nor sent.
    ASSERT_EQ(sent.first().rows.size(), 1);
    EXPECT_EQ(sent.first().rows.first()["name"], "node name");
    EXPECT_EQ(sent.first().rows.first()["deleted"], true);
    EXPECT_TRUE(test::run(tasks->queryTaskNodeListByTaskId(t.uuid)).isEmpty());
}

// An item written field by field is handed on and announced as stored after the write (the other
// fields are the store's, not the caller's stale copy); an item deleted meanwhile is neither
// written nor handed on nor announced.
TEST_F(TaskServiceTest, FieldWiseItemWritesTravelAsStoredAndDeletedItemsNotAtAll) {
    const ZorvTask t = task(QStringLiteral("t"));
    QList<ZorvTaskNode> nodes;
    for (const char *name : {"甲", "乙"}) {
        ZorvTaskNode n;
        n.name = QString::fromUtf8(name);
        n.taskId = t.uuid;
        nodes.append(test::run(tasks->createTaskNode(n)));
    }
    // The rename goes through a copy, so nodes[0] keeps the old name and serves as the caller's
    // outdated version further down.
    ZorvTaskNode renamed = nodes[0];
    renamed.name = QStringLiteral("别处的名字");
    test::run(tasks->updateTaskNode(renamed));
    test::run(tasks->deleteTaskNodeList({nodes[1].uuid}));
    clear();

    QList<ZorvTaskNode> stale = nodes;
    stale[0].orderIndex = 7;
    stale[1].orderIndex = 8;
    // The second argument names the fields to write, here orderIndex alone; the old name in
    // stale[0] must not reach the store. Two items go in and one comes back, since the second was
    // deleted before.
    const QList<ZorvTaskNode> stored = test::run(tasks->updateTaskNodeListFields(stale, {QStringLiteral("orderIndex")}));
    settle();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().name, QStringLiteral("别处的名字"));
    EXPECT_EQ(stored.first().orderIndex, 7);
    ASSERT_EQ(sent.size(), 1);
    ASSERT_EQ(sent.first().rows.size(), 1);
    EXPECT_EQ(sent.first().rows.first()["uuid"], nodes[0].uuid.toStdString());
    EXPECT_EQ(sent.first().rows.first()["name"], "别处的名字");
    EXPECT_EQ(sent.first().rows.first()["orderIndex"], 7);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.first()["dataUuids"], Json::array({nodes[0].uuid}));

    clear();
    // Both single-item writes answer with an empty optional for a deleted node instead of
    // throwing.
    EXPECT_FALSE(test::run(tasks->updateTaskNodeCompletion(nodes[1].uuid, true)));
    EXPECT_FALSE(test::run(tasks->updateTaskNodeFields(stale[1], {QStringLiteral("name")})));
    settle();
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_TRUE(events.isEmpty());
    // Queries may hide deleted rows, so the flag is read from the table itself: the refused writes
    // must not have brought the node back.
    EXPECT_EQ(rows(QStringLiteral("SELECT deleted FROM zorv_task_node WHERE uuid = ?"), sqlArgs(nodes[1].uuid)).first().at(0).toInt(), 1);

    const std::optional<ZorvTaskNode> done = test::run(tasks->updateTaskNodeCompletion(nodes[0].uuid, true));
    ASSERT_TRUE(done);
    EXPECT_EQ(done->isCompleted, true);
    EXPECT_TRUE(done->completeDate);
    EXPECT_EQ(done->name, QStringLiteral("别处的名字"));
    const std::optional<ZorvTaskNode> reopened = test::run(tasks->updateTaskNodeCompletion(nodes[0].uuid, false));
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->isCompleted, false);
    EXPECT_EQ(reopened->completeDate, done->completeDate); // reopening keeps the date, as a status write does
}

TEST_F(TaskServiceTest, StatusChangesAreHandedOnAndWithdrawalsStayUndated) {
    ZorvTask t = task(QStringLiteral("t"));
    clear();
    // The task was never completed, so setting it to open must not produce a completion date.
    t.isCompleted = false;
    const ZorvTask reopened = test::run(tasks->updateTaskStatus(t));
    settle();
    EXPECT_FALSE(reopened.completeDate);
    EXPECT_EQ(taskSteps(), handedOnAndAnnounced(QStringLiteral("task")));
    ASSERT_EQ(sent.size(), 1);
    // The key has to be absent from the row handed on; a null under it would fail here.
    EXPECT_FALSE(sent.first().rows.first().contains("completeDate"));

    ZorvTaskNode n;
    n.taskId = t.uuid;
    const ZorvTaskNode node = test::run(tasks->createTaskNode(n));
    clear();
    ZorvTaskNode done = node;
    // A status write for a node without a flag counts as completing it: it is stored as true and
    // gets a date, unlike the explicit false used for the task above.
    done.isCompleted.reset();
    const ZorvTaskNode stored = test::run(tasks->updateTaskNodeStatus(done));
    settle();
    EXPECT_EQ(stored.isCompleted, true);
    EXPECT_TRUE(stored.completeDate);
    EXPECT_EQ(taskSteps(), handedOnAndAnnounced(QStringLiteral("taskNode")));
}

// A copy reaches the other devices and the open pages as a created task does, and the tag
// filter finds it.
TEST_F(TaskServiceTest, ACopyIsHandedOnAndAnnouncedAsANewTaskAndFoundByItsTags) {
    const QString name = QStringLiteral("周报 📝");
    const ZorvTask source = task(name, QStringLiteral("工作, b"));
    clear();
    // An unknown source gives an empty result and leaves no trace in either list.
    EXPECT_FALSE(test::run(tasks->copyTask(QStringLiteral("missing"))));
    settle();
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_TRUE(events.isEmpty());

    const std::optional<ZorvTask> copy = test::run(tasks->copyTask(source.uuid));
    settle();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->uuid, source.uuid);
    EXPECT_EQ(taskSteps(), handedOnAndAnnounced(QStringLiteral("task")));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().uuids, QStringList{copy->uuid});
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.first()["dataUuids"], Json::array({copy->uuid}));
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM zorv_task WHERE name = ?"), sqlArgs(name)).first().at(0).toInt(), 2);

    ZorvPageRequest r;
    ZorvPageFilter f;
    f.fn = QStringLiteral("tags");
    f.fvList = Json::array({"工作"});
    r.globalFilters = QList<ZorvPageFilter>{f};
    // Source and copy share the name, so this proves that both carry the tag but says nothing
    // about their order.
    EXPECT_EQ(pageNames(test::run(tasks->queryPage(r))), (QStringList{name, name}));
}

TEST_F(TaskServiceTest, NodeNotesAreHandedOnAsRecordsOnlyWhenSaved) {
    // A note for a node that does not exist is refused with an empty result, and nothing is handed
    // on.
    EXPECT_FALSE(test::run(tasks->createTaskNodeNote(QStringLiteral("no-node"), QStringLiteral("x"))));
    settle();
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_TRUE(events.isEmpty());

    ZorvTaskNode n;
    const ZorvTaskNode node = test::run(tasks->createTaskNode(n));
    clear();
    // The node has no note yet, so this update also creates one. What travels is the record it
    // returns, under the record's own uuid and not the node's.
    const auto record = test::run(tasks->updateTaskNodeNote(node.uuid, QStringLiteral("{\"blocks\":[]}")));
    settle();
    ASSERT_TRUE(record);
    EXPECT_EQ(taskSteps(), handedOnAndAnnounced(QStringLiteral("taskNodeNote")));
    EXPECT_EQ(sent.first().uuids, QStringList{record->uuid});
    EXPECT_EQ(test::run(tasks->queryTaskNodeNote(node.uuid))->content, QStringLiteral("{\"blocks\":[]}"));
}

TEST_F(TaskServiceTest, MergeStoresEveryTaskKindWithoutHandingOn) {
    // An empty batch has to be accepted.
    test::run(tasks->mergeRows(ZorvkeepDataType::task, {}));

    // Rows as they arrive: milliseconds and 1/0 flags.
    const QString taskUuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString nodeUuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString recordUuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const std::int64_t ms = 1704412800000; // 2024-01-05 00:00 UTC
    // Some values change on the way in: userId 9 is stored as 0, urgency 1 is read back as true,
    // and the milliseconds become a moment with the same value.
    const Json taskRow{{"uuid", taskUuid},       {"userId", 9},          {"name", "merged"},
                       {"urgency", 1},           {"importance", 0},      {"isCompleted", 1},
                       {"completeDate", ms},     {"deleted", 0},         {"createTime", ms},
                       {"updateTime", ms}};
    test::run(tasks->mergeRows(ZorvkeepDataType::task, {taskRow}));
    // The flags are real booleans here, where the task row has 1 and 0; merging takes both.
    const Json nodeRow{{"uuid", nodeUuid}, {"taskId", taskUuid}, {"name", "merged node"}, {"isCompleted", false},
                       {"deleted", false}, {"createTime", ms},   {"updateTime", ms}};
    test::run(tasks->mergeRows(ZorvkeepDataType::taskNode, {nodeRow}));
    const Json recordRow{{"uuid", recordUuid}, {"taskNodeId", nodeUuid}, {"type", "content"}, {"content", "body"},
                         {"deleted", 0},       {"createTime", ms},       {"updateTime", ms}};
    test::run(tasks->mergeRows(ZorvkeepDataType::taskNodeNote, {recordRow}));
    settle();

    const auto stored = test::run(tasks->queryTask(taskUuid));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->userId, 0);
    EXPECT_EQ(stored->urgency, true);
    EXPECT_TRUE(stored->isCompleted);
    EXPECT_EQ(stored->completeDate->millisecondsSinceEpoch(), ms);
    EXPECT_EQ(test::run(tasks->queryTaskNodeListByTaskId(taskUuid)).size(), 1);
    // There is no WHERE clause, so this relies on the single record merged above.
    EXPECT_EQ(rows(QStringLiteral("SELECT content FROM zorv_task_node_note_record")).first().at(0).toText(), "body");
    // The merged body is read back as the node's note.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM zorv_task_node_note")).first().at(0).toInt(), 1);
    ASSERT_TRUE(test::run(tasks->queryTaskNodeNote(nodeUuid)));
    EXPECT_EQ(test::run(tasks->queryTaskNodeNote(nodeUuid))->uuid, recordUuid);
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_TRUE(events.isEmpty());

    // Kinds stored elsewhere go to the store their owner registered.
    QList<Json> handed;
    // The registry is static, so the store found here is kept and put back at the end. The
    // replacement holds a reference to the local list handed, which must not be used after this
    // test returns.
    const TaskServiceImpl::RowStore registered = TaskServiceImpl::rowStore(ZorvkeepDataType::taskNodeIssue);
    TaskServiceImpl::setRowStore(ZorvkeepDataType::taskNodeIssue,
                                 [&handed](QString, QList<Json> rows, SqlExecutor *) -> QCoro::Task<> {
                                     handed << rows;
                                     co_return;
                                 });
    const Json issue{{"uuid", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"deleted", 0}, {"createTime", ms}};
    test::run(tasks->mergeRows(ZorvkeepDataType::taskNodeIssue, {issue}));
    ASSERT_EQ(handed.size(), 1);
    // The registered store does not get the milliseconds as they came: they are turned into the
    // record form of the time before the rows are passed to it.
    EXPECT_EQ(handed.first()["createTime"], Moment::fromMillisecondsSinceEpoch(ms).toRecordString().toStdString());
    TaskServiceImpl::setRowStore(ZorvkeepDataType::taskNodeIssue, registered);
}

TEST_F(TaskServiceTest, AMergedNodeNoteBecomesTheNodesNoteUnlessTheLocalOneIsNewer) {
    // The second time is 86400000 ms, one day, ahead of the clock, so a note saved during the test
    // lies between the two.
    const std::int64_t old = 1704412800000, later = Moment::now().millisecondsSinceEpoch() + 86400000;
    // Each call makes a record with a new uuid, so several bodies for one node are separate rows
    // and compete by updateTime. A deleted one also gets a deleteTime.
    auto record = [](const QString &node, const QString &content, std::int64_t updated, bool deleted = false) {
        Json r{{"uuid", QUuid::createUuid().toString(QUuid::WithoutBraces)},
               {"taskNodeId", node},
               {"type", "content"},
               {"content", content},
               {"deleted", deleted ? 1 : 0},
               {"createTime", updated},
               {"updateTime", updated}};
        if (deleted)
            r["deleteTime"] = updated;
        return r;
    };
    auto noteOf = [this](const QString &node) {
        const auto n = test::run(tasks->queryTaskNodeNote(node));
        // The marker tells a node without a note from one whose note has no content, which gives
        // an empty string.
        return n ? n->content.value_or(QString()) : QStringLiteral("(none)");
    };
    auto newNode = [this] { return test::run(tasks->createTaskNode(ZorvTaskNode())).uuid; };

    // A local note saved now stays against an older body, and gives way to a newer one.
    const QString saved = newNode();
    test::run(tasks->updateTaskNodeNote(saved, QStringLiteral("local")));
    test::run(tasks->mergeRows(ZorvkeepDataType::taskNodeNote, {record(saved, QStringLiteral("older"), old)}));
    EXPECT_EQ(noteOf(saved), QStringLiteral("local"));
    test::run(tasks->mergeRows(ZorvkeepDataType::taskNodeNote, {record(saved, QStringLiteral("newer"), later)}));
    EXPECT_EQ(noteOf(saved), QStringLiteral("newer"));

    // Of several bodies in one batch the newest live one is taken; a deleted one never.
    const QString batch = newNode();
    // Traced: "gone" has the latest time but is deleted and drops out; of the others, "b" at old +
    // 1000 beats "a" at old, although neither comes last by chance of position alone.
    test::run(tasks->mergeRows(ZorvkeepDataType::taskNodeNote,
                               {record(batch, QStringLiteral("a"), old), record(batch, QStringLiteral("gone"), later, true),
                                record(batch, QStringLiteral("b"), old + 1000)}));
    EXPECT_EQ(noteOf(batch), QStringLiteral("b"));
    const QString onlyDeleted = newNode();
    test::run(tasks->mergeRows(ZorvkeepDataType::taskNodeNote, {record(onlyDeleted, QStringLiteral("gone"), later, true)}));
    EXPECT_EQ(noteOf(onlyDeleted), QStringLiteral("(none)"));
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM zorv_task_node_note WHERE taskNodeId = ?"), sqlArgs(onlyDeleted))
                  .first().at(0).toInt(), 0);

    // A body that arrives before its node is the node's note once the node arrives.
    const QString early = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // No node has this uuid yet. The body must be kept all the same, because the node merged below
    // brings no note of its own.
    test::run(tasks->mergeRows(ZorvkeepDataType::taskNodeNote, {record(early, QStringLiteral("early"), old)}));
    const Json nodeRow{{"uuid", early},       {"taskId", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                       {"name", "late node"}, {"deleted", 0},
                       {"createTime", old},   {"updateTime", old}};
    test::run(tasks->mergeRows(ZorvkeepDataType::taskNode, {nodeRow}));
    EXPECT_EQ(noteOf(early), QStringLiteral("early"));

    // One note row per node that got a live body.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM zorv_task_node_note")).first().at(0).toInt(), 3);
}

TEST_F(TaskServiceTest, AnEmptySpaceIdIsRefused) {
    EXPECT_THROW(TaskServiceImpl::getInstance(QString()), ArgumentError);
    // One instance per space id: both ways of asking give the object the fixture already holds, so
    // its listeners are shared as well.
    EXPECT_EQ(&TaskServiceImpl::getInstance(spaceId), tasks);
    EXPECT_EQ(&TaskService::get(spaceId), tasks);
}

// What a deletion of tasks or of items stores on this device is what travels, column by column;
// rows stamped ahead of the clock move the stamp after them on both sides. A uuid already
// deleted, or unknown, is neither stamped again nor sent.
TEST_F(TaskServiceTest, DeletionsStoreTheRowsTheyHandOn) {
    CurrentUser::setProvider([] { return std::optional<QString>(QStringLiteral("42")); });
    struct Case {
        const char *name;
        bool items;        // the task's items, or tasks
        long long aheadMs; // how far the first row's stored time runs ahead of the clock
    } cases[] = {{"tasks", false, 0}, {"tasks ahead", false, 5000}, {"items", true, 0}, {"items ahead", true, 5000}};
    // The rounds share one database, but each creates its own tasks and items, so rows left by
    // earlier rounds do not disturb the comparisons.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ZorvTask first = task(QStringLiteral("first"));
        const ZorvTask second = task(QStringLiteral("second"));
        QStringList uuids{first.uuid, second.uuid};
        QString kind = QStringLiteral("task");
        QString table = QStringLiteral("zorv_task");
        if (c.items) {
            uuids.clear();
            for (const char *name : {"a", "b"}) {
                ZorvTaskNode n;
                n.taskId = first.uuid;
                n.name = QString::fromLatin1(name);
                uuids << test::run(tasks->createTaskNode(n)).uuid;
            }
            kind = QStringLiteral("taskNode");
            table = QStringLiteral("zorv_task_node");
        }
        // Written past the service, which puts the first row's updateTime 5000 ms into the future,
        // as a row from a device with a fast clock would have it.
        if (c.aheadMs > 0)
            rows(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET updateTime = ? WHERE uuid = ?"),
                 sqlArgs(Moment::now().millisecondsSinceEpoch() + c.aheadMs, uuids.first()));
        // Clears before deleting, so sent holds what this one deletion handed on and not the
        // creations before it.
        auto remove = [&](const QStringList &which) {
            clear();
            if (c.items)
                test::run(tasks->deleteTaskNodeList(which));
            else
                test::run(tasks->deleteTask(which));
            settle();
        };
        remove({uuids.first()});
        EXPECT_EQ(test::expectDeletionsHandedOnAsStored(spaceId, sent, QStringLiteral("42")),
                  QStringList{kind + u':' + uuids.first()});
        // The whole stored row is kept, so the later comparison notices a change in any column and
        // not just in the stamp.
        const Json once = test::storedRecordJson(spaceId, kind, uuids.first());
        // Mixes an already deleted uuid, a live one and an unknown one; the live one alone may
        // travel.
        remove(uuids + QStringList{QStringLiteral("unknown")});
        EXPECT_EQ(test::expectDeletionsHandedOnAsStored(spaceId, sent, QStringLiteral("42")),
                  QStringList{kind + u':' + uuids.last()});
        EXPECT_EQ(test::storedRecordJson(spaceId, kind, uuids.first()), once) << "deleted already";
        if (c.aheadMs > 0) {
            // The clock has moved since the row was put ahead, so 1000 ms are allowed for. With
            // 5000 ms the stamp must lie more than 4000 ms after the present time, which a stamp
            // taken from the clock could not.
            EXPECT_GT(Moment::parse(once["deleteTime"].get<QString>()).millisecondsSinceEpoch(),
                      Moment::now().millisecondsSinceEpoch() + c.aheadMs - 1000);
        }
        // A batch with nothing left to delete hands on nothing, not even an empty list of rows.
        remove({uuids.first()});
        EXPECT_TRUE(sent.isEmpty());
    }
}
