#include "persistence/agent_store_fixture.h"
#include "zorvpilot/persistence/stores/todo_store.h"

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::fakes;

namespace {

class TodoStoreTest : public TwoDeviceStoreTest {
protected:
    // As each call returns a temporary, its task has to be finished in the same expression; tests
    // that hold on to a task use a named store instead.
    TodoStore todos() { return TodoStore(deviceA()); }
    // Finds soft-deleted topics too and dereferences the result unchecked, so the topic must
    // exist.
    TodoTopicEntity topic(const QString &id) { return *test::run(todos().findTopicByIdIncludingDeleted(id)); }
    // Saves the item with the status and flag exactly as given, so a test can start from an item
    // that is already deleted.
    void item(const QString &id, const QString &topicId, const QString &status, std::int64_t deleted = 0) {
        TodoTaskItemEntity i;
        i.id = id;
        i.employeeId = QStringLiteral("e1");
        i.topicId = topicId;
        i.title = QStringLiteral("任务 ") + id;
        i.status = status;
        i.deleted = deleted;
        test::run(todos().saveTaskItem(i));
    }
};

// The update time equals the creation time, which is only seconds after the epoch by default, so a
// write stamped with the present time is plainly later.
TodoTopicEntity todoTopic(const QString &id, const QString &status = QStringLiteral("pending"), std::int64_t sortOrder = 0,
                          std::int64_t createdMs = 1000) {
    TodoTopicEntity t;
    t.id = id;
    t.employeeId = QStringLiteral("e1");
    t.title = QStringLiteral("主题 ") + id;
    t.status = status;
    t.sortOrder = sortOrder;
    t.createTime = Moment::fromMillisecondsSinceEpoch(createdMs);
    t.updateTime = t.createTime;
    return t;
}

} // namespace

TEST_F(TodoStoreTest, TopicStatusFollowsItsLiveItems) {
    // The two lists are read by the same index and need the same length. The last field says
    // whether the topic has a completion time after the recalculation, not which one.
    struct Case {
        const char *name;
        QStringList statuses;
        QList<std::int64_t> deleted;
        const char *expected;
        bool completedAt;
    };
    // Deleted items are left out of the count, so a topic whose only item is deleted is treated
    // like an empty one. One item in progress decides the status even beside a completed one. A
    // "blocked" item still counts: with 1 of 2 completed, the topic is pending.
    const Case cases[] = {
        {"no items", {}, {}, "pending", false},
        {"only deleted items", {QStringLiteral("completed")}, {1}, "pending", false},
        {"completed and pending", {QStringLiteral("completed"), QStringLiteral("pending")}, {0, 0}, "pending", false},
        {"all completed", {QStringLiteral("completed"), QStringLiteral("completed")}, {0, 0}, "completed", true},
        {"one in progress", {QStringLiteral("completed"), QStringLiteral("in_progress")}, {0, 0}, "in_progress", true},
        {"unknown status counts in the total", {QStringLiteral("completed"), QStringLiteral("blocked")}, {0, 0}, "pending", false},
    };
    int n = 0;
    for (const Case &c : cases) {
        // Every case gets its own topic, and item ids add the index to it: topic t2 has items t20
        // and t21. The cases can therefore share one database.
        const QString id = QStringLiteral("t%1").arg(n++);
        TodoTopicEntity t = todoTopic(id);
        // Set for every case, so that a result without a completion time proves the time was
        // removed and not merely never set.
        t.completedAt = Moment::fromMillisecondsSinceEpoch(5); // an earlier completion
        test::run(todos().saveTopic(t));
        for (qsizetype i = 0; i < c.statuses.size(); ++i)
            item(id + QString::number(i), id, c.statuses[i], c.deleted[i]);
        // Read after the items are saved, so a later time can only come from the recalculation
        // itself.
        const std::int64_t before = topic(id).updateTime.millisecondsSinceEpoch();
        test::run(todos().recalculateTopicStatus(id));
        const TodoTopicEntity after = topic(id);
        EXPECT_EQ(after.status, QLatin1String(c.expected)) << c.name;
        EXPECT_EQ(bool(after.completedAt), c.completedAt) << c.name;
        // This holds for the cases that stay pending too: the recalculation stamps the topic even
        // when its status does not change.
        EXPECT_GT(after.updateTime.millisecondsSinceEpoch(), before) << c.name;
        if (QLatin1String(c.expected) == QLatin1String("in_progress")) {
            EXPECT_EQ(after.completedAt->millisecondsSinceEpoch(), 5) << "in progress keeps the earlier completion";
        }
    }
}

TEST_F(TodoStoreTest, ListsCountsAndDirectChanges) {
    // Topic b is saved before a but created later (10 against 5), so the order of saving cannot
    // pass for the order of the list.
    test::run(todos().saveTopic(todoTopic(QStringLiteral("b"), QStringLiteral("pending"), 1, 10)));
    test::run(todos().saveTopic(todoTopic(QStringLiteral("a"), QStringLiteral("pending"), 1, 5)));
    test::run(todos().saveTopic(todoTopic(QStringLiteral("w"), QStringLiteral("in_progress"), 0)));
    test::run(todos().saveTopic(todoTopic(QStringLiteral("odd"), QStringLiteral("waiting"), 0, 2000)));
    QStringList order;
    for (const TodoTopicEntity &t : test::run(todos().findAllTopics(QStringLiteral("e1"))))
        order.append(t.id);
    // Sorted by sort order first and by creation time within it: w (0, 1000), odd (0, 2000), a (1,
    // 5), b (1, 10).
    EXPECT_EQ(order, (QStringList{QStringLiteral("w"), QStringLiteral("odd"), QStringLiteral("a"), QStringLiteral("b")}));
    // The topic with the unknown status "waiting" is in neither of these two lists, although the
    // full list has it.
    EXPECT_EQ(test::run(todos().findPendingTopics(QStringLiteral("e1"))).size(), 2);
    EXPECT_EQ(test::run(todos().findCurrentTopics(QStringLiteral("e1"))).size(), 1);
    const QMap<QString, std::int64_t> counts = test::run(todos().countTopicsByStatus(QStringLiteral("e1")));
    // The completed status is present with 0, and the unknown status adds an entry of its own.
    EXPECT_EQ(counts, (QMap<QString, std::int64_t>{{QStringLiteral("pending"), 2},
                                                   {QStringLiteral("in_progress"), 1},
                                                   {QStringLiteral("completed"), 0},
                                                   {QStringLiteral("waiting"), 1}}));
    // The three known statuses are there even when the employee has no topics.
    EXPECT_EQ(test::run(todos().countTopicsByStatus(QStringLiteral("nobody"))).size(), 3);

    test::run(todos().updateTopicStatus(QStringLiteral("a"), QStringLiteral("completed")));
    test::run(todos().updateTopicStatus(QStringLiteral("b"), QStringLiteral("completed")));
    // The status change has just set a completion time, so a completed topic without one has to be
    // made by SQL.
    execA(QStringLiteral("UPDATE todo_topics SET completed_at = NULL WHERE id = 'b'"));
    test::run(todos().saveTopic(todoTopic(QStringLiteral("c"), QStringLiteral("completed"))));
    execA(QStringLiteral("UPDATE todo_topics SET completed_at = 1 WHERE id = 'c'"));
    order.clear();
    for (const TodoTopicEntity &t : test::run(todos().findCompletedTopics(QStringLiteral("e1"), 10)))
        order.append(t.id);
    // The latest completion comes first and a missing one last: a was completed just now, c has
    // time 1, b has none.
    EXPECT_EQ(order, (QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("b")}));
    // A limit of 0 means no rows, not an unlimited list.
    EXPECT_TRUE(test::run(todos().findCompletedTopics(QStringLiteral("e1"), 0)).isEmpty());
    // Going back to pending also removes the completion time that the earlier change had set.
    test::run(todos().updateTopicStatus(QStringLiteral("a"), QStringLiteral("pending")));
    EXPECT_FALSE(topic(QStringLiteral("a")).completedAt);

    // Content: only what is given; nothing given writes nothing.
    const TodoTopicEntity before = topic(QStringLiteral("w"));
    // Lets the clock move on, so that an unwanted write would show up as a changed update time in
    // the comparison below.
    test::pump(std::chrono::milliseconds(3));
    test::run(todos().updateTopicContent(QStringLiteral("w"), std::nullopt, std::nullopt));
    EXPECT_EQ(topic(QStringLiteral("w")), before);
    // An empty description is a given value and counts as a write: the update time rises, while
    // the title, which was not given, stays.
    test::run(todos().updateTopicContent(QStringLiteral("w"), std::nullopt, QStringLiteral("")));
    EXPECT_EQ(topic(QStringLiteral("w")).title, before.title);
    EXPECT_GT(topic(QStringLiteral("w")).updateTime, before.updateTime);
    item(QStringLiteral("i"), QStringLiteral("w"), QStringLiteral("pending"));
    test::run(todos().updateTaskItemContent(QStringLiteral("i"), QStringLiteral("新标题"), QStringLiteral("**正文**")));
    // Completing an item sets its completion time, as it does for a topic.
    test::run(todos().updateTaskItemStatus(QStringLiteral("i"), QStringLiteral("completed")));
    const TodoTaskItemEntity changed = *test::run(todos().findTaskItemById(QStringLiteral("i")));
    EXPECT_EQ(changed.title, QStringLiteral("新标题"));
    EXPECT_EQ(changed.content, QStringLiteral("**正文**"));
    EXPECT_TRUE(changed.completedAt);
}

TEST_F(TodoStoreTest, DeletionsReordersAndClears) {
    test::run(todos().saveTopic(todoTopic(QStringLiteral("t"))));
    item(QStringLiteral("i1"), QStringLiteral("t"), QStringLiteral("pending"));
    // Item i2 starts out deleted and i3 is deleted through the store, so the topic deletion below
    // meets items in both states.
    item(QStringLiteral("i2"), QStringLiteral("t"), QStringLiteral("pending"), 1);
    item(QStringLiteral("i3"), QStringLiteral("t"), QStringLiteral("pending"));
    test::run(todos().softDeleteTaskItem(QStringLiteral("i3")));
    EXPECT_FALSE(test::run(todos().findTaskItemById(QStringLiteral("i3"))));
    EXPECT_TRUE(test::run(todos().findTaskItemByIdIncludingDeleted(QStringLiteral("i3"))));
    EXPECT_EQ(topic(QStringLiteral("t")).status, QStringLiteral("pending"));

    // An unknown id is passed over without an error but still uses up its place: i1 is third in
    // the list and gets 2, not 1.
    test::run(todos().reorderTaskItems({QStringLiteral("i3"), QStringLiteral("missing"), QStringLiteral("i1")}));
    EXPECT_EQ(test::run(todos().findTaskItemByIdIncludingDeleted(QStringLiteral("i1")))->sortOrder, 2);
    const std::int64_t stamp = topic(QStringLiteral("t")).updateTime.millisecondsSinceEpoch();
    // An empty list changes nothing, not even the update time of the topic.
    test::run(todos().reorderTopics({}));
    EXPECT_EQ(topic(QStringLiteral("t")).updateTime.millisecondsSinceEpoch(), stamp);

    // Deleting a topic flags its items too. Item i1 was the last live one, so all three now count
    // as deleted, and the rows themselves remain.
    test::run(todos().softDeleteTopic(QStringLiteral("t")));
    EXPECT_EQ(intA(QStringLiteral("SELECT COUNT(*) FROM todo_task_items WHERE topic_id = 't' AND deleted = 1")), 3);
    EXPECT_EQ(topic(QStringLiteral("t")).deleted, 1);
    EXPECT_TRUE(test::run(todos().findAllTopics(QStringLiteral("e1"))).isEmpty());

    test::run(todos().saveTopic(todoTopic(QStringLiteral("done"), QStringLiteral("completed"))));
    item(QStringLiteral("d1"), QStringLiteral("done"), QStringLiteral("completed"));
    test::run(todos().saveTopic(todoTopic(QStringLiteral("open"))));
    item(QStringLiteral("o1"), QStringLiteral("open"), QStringLiteral("pending"));
    // Removes rows instead of flagging them, and takes the items of the removed topics along.
    test::run(todos().deleteCompletedTopics(QStringLiteral("e1")));
    EXPECT_EQ(intA(QStringLiteral("SELECT COUNT(*) FROM todo_topics")), 2); // t (deleted, pending) and open
    // The three items of t and the one of open remain; d1 went with its topic.
    EXPECT_EQ(intA(QStringLiteral("SELECT COUNT(*) FROM todo_task_items")), 4);
}

// The two statements of a topic deletion are one transaction: a failing second one
// leaves the items as they were.
TEST_F(TodoStoreTest, ATopicDeletionIsAllOrNothing) {
    test::run(todos().saveTopic(todoTopic(QStringLiteral("t"))));
    item(QStringLiteral("i1"), QStringLiteral("t"), QStringLiteral("pending"));
    // ABORT undoes only the statement that fails. The items flagged before it would stay flagged
    // if the transaction were not rolled back as a whole.
    execA(QStringLiteral("CREATE TRIGGER refuse_topic_delete BEFORE UPDATE OF deleted ON todo_topics "
                         "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    EXPECT_THROW(test::run(todos().softDeleteTopic(QStringLiteral("t"))), SqliteError);
    EXPECT_EQ(intA(QStringLiteral("SELECT deleted FROM todo_task_items WHERE id = 'i1'")), 0);
    execA(QStringLiteral("DROP TRIGGER refuse_topic_delete"));

    // The trigger below fires per deleted row, so there has to be a completed topic; otherwise the
    // call would succeed without reaching it.
    test::run(todos().updateTopicStatus(QStringLiteral("t"), QStringLiteral("completed")));
    execA(QStringLiteral("CREATE TRIGGER refuse_topic_removal BEFORE DELETE ON todo_topics "
                         "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    EXPECT_THROW(test::run(todos().deleteCompletedTopics(QStringLiteral("e1"))), SqliteError);
    // The item is still there, so its removal was undone together with the refused topic removal.
    EXPECT_EQ(intA(QStringLiteral("SELECT COUNT(*) FROM todo_task_items")), 1);
}

TEST_F(TodoStoreTest, PeerRowsMergeWithDeletionWinning) {
    // The "written" field is the result expected from the merge: whether the stored row had to
    // change.
    struct Case {
        const char *name;
        std::int64_t localUpdate, localDeleted;
        std::int64_t remoteUpdate, remoteDeleted;
        bool written;
        std::int64_t deleted;
        const char *title; // the side whose fields are stored
    };
    // Two choices are made apart from each other. The fields come from the peer only if its update
    // time is strictly later, and the row is deleted if either side is. For example, local (100,
    // deleted) and peer (200, live) give the peer's title with deleted 1. This differs from
    // StoreMergeUtil::mergeDeleteState, where a later edit undoes a deletion.
    const Case cases[] = {
        {"equal and agreeing", 100, 0, 100, 0, false, 0, "local"},
        {"equal, peer deleted", 100, 0, 100, 1, true, 1, "local"},
        {"peer newer and live, local deleted", 100, 1, 200, 0, true, 1, "remote"},
        {"peer older, local deleted", 200, 1, 100, 0, false, 1, "local"},
        {"peer newer, both live", 100, 0, 200, 0, true, 0, "remote"},
        {"peer older and deleted", 200, 0, 100, 1, true, 1, "local"},
    };
    int n = 0;
    for (const Case &c : cases) {
        const QString id = QStringLiteral("m%1").arg(n++);
        TodoTopicEntity local = todoTopic(id);
        local.title = QStringLiteral("local");
        local.updateTime = Moment::fromMillisecondsSinceEpoch(c.localUpdate);
        local.deleted = c.localDeleted;
        test::run(todos().saveTopic(local));
        // Copied from the local topic, so the two sides differ only in title, update time and
        // deleted flag.
        TodoTopicEntity remote = local;
        remote.title = QStringLiteral("remote");
        remote.updateTime = Moment::fromMillisecondsSinceEpoch(c.remoteUpdate);
        remote.deleted = c.remoteDeleted;
        EXPECT_EQ(test::run(todos().upsertTopicFromRemote(remote)), c.written) << c.name;
        const TodoTopicEntity stored = topic(id);
        EXPECT_EQ(stored.deleted, c.deleted) << c.name;
        EXPECT_EQ(stored.title, QLatin1String(c.title)) << c.name;
    }

    // Rows new to this database are stored as they come, deleted ones too; topics then items.
    TodoTopicEntity fresh = todoTopic(QStringLiteral("new"));
    fresh.deleted = 1;
    TodoTaskItemEntity freshItem;
    freshItem.id = QStringLiteral("new-item");
    freshItem.employeeId = QStringLiteral("e1");
    freshItem.topicId = QStringLiteral("new");
    freshItem.title = QStringLiteral("x");
    // The same row is passed twice but counted once: the first is inserted, and the second finds
    // an equal row and writes nothing.
    EXPECT_EQ(test::run(todos().upsertAllTopicsFromRemote({fresh, fresh})), 1);
    // The item is stored although its topic is deleted; its own flag is not changed to match.
    EXPECT_EQ(test::run(todos().upsertAllTaskItemsFromRemote({freshItem})), 1);
    EXPECT_EQ(topic(QStringLiteral("new")).deleted, 1);
    // The same peer row on device B's database is merged there on its own.
    EXPECT_TRUE(test::run(TodoStore(deviceB()).upsertTopicFromRemote(fresh)));
}

// A local write between the merge's read and its write cannot be lost: both run in
// one transaction, so the later local write lands after the merge, not under it.
TEST_F(TodoStoreTest, AMergeIsNotInterleavedWithALocalWrite) {
    TodoTopicEntity local = todoTopic(QStringLiteral("t"));
    test::run(todos().saveTopic(local));
    TodoTopicEntity remote = local;
    remote.title = QStringLiteral("peer");
    // Later than the local time of 1000, so the merge really does write the peer's title and there
    // is something for the local edit to replace.
    remote.updateTime = Moment::fromMillisecondsSinceEpoch(5000);
    TodoStore store = todos();
    // Both calls are made before either is awaited, so the two operations can overlap. The store
    // has a name because it must outlive both tasks.
    QCoro::Task<bool> merge = store.upsertTopicFromRemote(remote);
    QCoro::Task<> localWrite = store.updateTopicContent(QStringLiteral("t"), QStringLiteral("local edit"), std::nullopt);
    auto both = [&]() -> QCoro::Task<> {
        co_await std::move(merge);
        co_await std::move(localWrite);
    };
    test::run(both());
    // If the merge wrote last, the title would be "peer".
    EXPECT_EQ(topic(QStringLiteral("t")).title, QStringLiteral("local edit"));
}

TEST(TodoEntityMap, KeysDefaultsAndCompletionTimes) {
    TodoTopicEntity t = todoTopic(QStringLiteral("topic_1"), QStringLiteral("completed"), 3, 1700000000000);
    t.description = QStringLiteral("说明");
    t.completedAt = Moment::fromMillisecondsSinceEpoch(1700000000999);
    EXPECT_EQ(t.toMap().dump(), recordFixture(QStringLiteral("todo_topic.json")).dump());
    EXPECT_EQ(TodoTopicEntity::fromMap(t.toMap()), t);
    EXPECT_EQ(t.toString(), QStringLiteral("TodoTopicEntity(id: topic_1, title: 主题 topic_1, status: completed)"));

    // Zero, a negative number, a string of digits and null all read as "not completed" and raise
    // no error.
    for (const Json &completedAt : {Json(0), Json(-5), Json("1700000000000"), Json(nullptr)}) {
        const TodoTaskItemEntity item = TodoTaskItemEntity::fromMap(
            Json{{"id", "i"}, {"employeeId", "e"}, {"topicId", "t"}, {"title", "x"}, {"completedAt", completedAt}});
        EXPECT_FALSE(item.completedAt) << completedAt.dump();
        EXPECT_EQ(item.createTime.millisecondsSinceEpoch(), 0);
        EXPECT_EQ(item.status, QStringLiteral("pending"));
        EXPECT_EQ(item.content, QString());
    }
    TodoTaskItemEntity item;
    item.id = QStringLiteral("task_1");
    item.employeeId = QStringLiteral("e1");
    item.topicId = QStringLiteral("topic_1");
    item.title = QStringLiteral("写测试");
    item.content = QStringLiteral("- [ ] 边界");
    item.updateTime = Moment::fromMillisecondsSinceEpoch(1700000000500);
    EXPECT_EQ(item.toMap().dump(), recordFixture(QStringLiteral("todo_task_item.json")).dump());
    // The topic id is required: an item cannot be read without the topic it belongs to.
    EXPECT_THROW(TodoTaskItemEntity::fromMap(Json{{"id", "i"}, {"employeeId", "e"}, {"title", "x"}}), std::invalid_argument);
    // A sort order of the wrong type is an error, unlike a completion time given as a string,
    // which is just dropped.
    EXPECT_THROW(TodoTopicEntity::fromMap(Json{{"id", "i"}, {"employeeId", "e"}, {"title", "x"}, {"sortOrder", "1"}}),
                 std::invalid_argument);
}

// Topics the screens set to "not_started" or "paused" stay in the pending list with the status as
// set; the current and completed lists, and an unknown status, are as before.
TEST_F(TodoStoreTest, ScreenStatusesStayInThePendingList) {
    struct Case {
        const char *id;
        const char *status;
        const char *list; // "pending", "current", "completed" or "" (in none)
    };
    const Case cases[] = {{"p", "pending", "pending"},          {"n", "not_started", "pending"},
                          {"z", "paused", "pending"},           {"w", "in_progress", "current"},
                          {"c", "completed", "completed"},      {"odd", "waiting", ""}};
    // Sort orders are all 0, so the creation times 1 to 6 alone decide the order within a list.
    std::int64_t created = 1;
    for (const Case &c : cases)
        test::run(todos().saveTopic(todoTopic(QString::fromUtf8(c.id), QString::fromUtf8(c.status), 0, created++)));
    auto ids = [](const QList<TodoTopicEntity> &topics) {
        QStringList out;
        for (const TodoTopicEntity &t : topics)
            out.append(t.id);
        return out;
    };
    const QStringList pending = ids(test::run(todos().findPendingTopics(QStringLiteral("e1"))));
    const QStringList current = ids(test::run(todos().findCurrentTopics(QStringLiteral("e1"))));
    const QStringList completed = ids(test::run(todos().findCompletedTopics(QStringLiteral("e1"), 10)));
    // Each topic is checked against all three lists, so one that appears in a second list fails
    // too. An empty list name means it must be in none.
    for (const Case &c : cases) {
        const QString id = QString::fromUtf8(c.id), list = QString::fromUtf8(c.list);
        EXPECT_EQ(pending.contains(id), list == QStringLiteral("pending")) << c.id;
        EXPECT_EQ(current.contains(id), list == QStringLiteral("current")) << c.id;
        EXPECT_EQ(completed.contains(id), list == QStringLiteral("completed")) << c.id;
        EXPECT_EQ(topic(id).status, QString::fromUtf8(c.status)) << c.id;
    }
    EXPECT_EQ(pending, (QStringList{QStringLiteral("p"), QStringLiteral("n"), QStringLiteral("z")}));

    // Set through the store, a topic keeps its place among the pending ones.
    test::run(todos().updateTopicStatus(QStringLiteral("w"), QStringLiteral("paused")));
    // Topic w has creation time 4, after z with 3, so it joins at the end.
    EXPECT_EQ(ids(test::run(todos().findPendingTopics(QStringLiteral("e1")))),
              (QStringList{QStringLiteral("p"), QStringLiteral("n"), QStringLiteral("z"), QStringLiteral("w")}));
    // It was the only topic in progress, so the current list is now empty.
    EXPECT_TRUE(test::run(todos().findCurrentTopics(QStringLiteral("e1"))).isEmpty());
}
