/*
 * Exercises the local stores for the links, issues and files that hang on a task node, from
 * creation through soft deletion to restoring by merge. Calls go through services opened on the
 * fixture's path, while raw SQL reads show what the tables really hold, including soft-deleted
 * rows that the queries hide. The first test is one long sequence: later steps rely on rows left
 * by earlier ones, so they cannot be reordered freely. The second builds several nodes and tasks
 * to pin down which files a task-wide listing gathers, and in what order.
 */
#include "store_fixture.h"
#include "zorvline_local/local_task_link_service.h"

using namespace zorv;

namespace {
class TaskNodeItemStoreTest : public StoreTest {
protected:
    LocalZorvTaskNodeLinkService &links() { return LocalZorvTaskNodeLinkService::getInstance(path); }
    LocalZorvTaskNodeIssueService &issues() { return LocalZorvTaskNodeIssueService::getInstance(path); }
    LocalZorvTaskNodeFileService &files() { return LocalZorvTaskNodeFileService::getInstance(path); }
    // Writes straight to the table, so a test can have a node that is deleted from the start or
    // has no task id. User id 0 matches what the services put on their own rows.
    void node(const QString &uuid, const QString &task, int deleted = 0) {
        test::run(db()->execute(
            QStringLiteral("INSERT INTO zorv_task_node (uuid, userId, taskId, deleted) VALUES (?, 0, ?, ?)"),
            sqlArgs(uuid, task, deleted)));
    }
    // The given createTime survives creation, which lets a test fix the listing order. The
    // returned copy carries the uuid needed to delete or replace the row later.
    ZorvTaskNodeFile file(const QString &nodeId, const QString &name, long long created) {
        ZorvTaskNodeFile f;
        f.taskNodeId = nodeId;
        f.fileName = name;
        f.createTime = Moment::fromMillisecondsSinceEpoch(created);
        return test::run(files().createTaskFile(f));
    }
    // A file without a name becomes an empty entry instead of being dropped, so the result keeps
    // the length and order of the list.
    static QStringList names(const QList<ZorvTaskNodeFile> &list) {
        QStringList out;
        for (const auto &f : list)
            out << f.fileName.value_or(QString());
        return out;
    }
};
} // namespace

TEST_F(TaskNodeItemStoreTest, LinksIssuesAndFilesAreCreatedChangedDeletedAndRestored) {
    ZorvTaskNodeLink link;
    link.taskNodeId = QStringLiteral("n");
    link.title = QStringLiteral("docs");
    link.link = QStringLiteral("https://example.org");
    // The caller's user id is not kept: 5 goes in and 0 comes back. The issue update and the merge
    // below show the same with 3 and 9.
    link.userId = 5;
    link = test::run(links().createTaskLink(link));
    EXPECT_EQ(link.userId, 0);
    ASSERT_TRUE(link.createTime && link.updateTime);

    ZorvTaskNodeIssue issue;
    issue.taskNodeId = QStringLiteral("n");
    issue.title = QStringLiteral("why?");
    issue = test::run(issues().createTaskIssue(issue));
    issue.answer = QStringLiteral("because");
    issue.userId = 3;
    const auto answered = test::run(issues().updateTaskIssue(issue));
    EXPECT_EQ(answered.userId, 0);
    const auto listedIssues = test::run(issues().queryTaskIssue(QStringLiteral("n")));
    ASSERT_EQ(listedIssues.size(), 1);
    EXPECT_EQ(listedIssues.first().answer, QStringLiteral("because"));
    EXPECT_EQ(listedIssues.first().title, QStringLiteral("why?"));

    const auto f = file("n", "a.pdf", 1000);
    ZorvTaskNodeFile changed = f;
    changed.filePath = QStringLiteral("/tmp/a.pdf");
    test::run(files().updateTaskFile(changed));
    // With false the lookup goes by the node id alone: no node row was inserted for n, and its
    // file is still found.
    EXPECT_EQ(test::run(files().queryTaskFile(QStringLiteral("n"), false)).first().filePath,
              QStringLiteral("/tmp/a.pdf"));

    // Soft deletes: 200 whether or not a row matched; the issue refuses an empty id.
    EXPECT_EQ(test::run(links().deleteTaskLink(link.uuid)).code, 200);
    EXPECT_EQ(test::run(links().deleteTaskLink(QString())).code, 200);
    EXPECT_EQ(test::run(files().deleteTaskFile(QStringLiteral("missing"))).code, 200);
    const auto refused = test::run(issues().deleteTaskIssueByUuid(QString()));
    EXPECT_EQ(refused.code, 500);
    EXPECT_EQ(refused.message, QStringLiteral("uuid is required"));
    EXPECT_EQ(test::run(issues().deleteTaskIssueByUuid(issue.uuid)).code, 200);
    EXPECT_TRUE(test::run(links().queryTaskLink(QStringLiteral("n"))).isEmpty());
    EXPECT_TRUE(test::run(issues().queryTaskIssue(QStringLiteral("n"))).isEmpty());
    // Without a WHERE clause, the single "1" shows two things at once: the row was kept, and it is
    // flagged as deleted.
    EXPECT_EQ(column("SELECT deleted FROM zorv_task_node_link"), QStringList{"1"});
    EXPECT_EQ(column("SELECT deleteTime IS NOT NULL AND deleteBy IS NULL FROM zorv_task_node_issue"),
              QStringList{"1"});

    // A merged row with the same uuid and deleted false brings it back.
    ZorvTaskNodeLink back = link;
    back.deleted = false;
    back.userId = 9;
    test::run(links().batchInsertTaskNodeLinks({back}));
    test::run(links().batchInsertTaskNodeLinks({}));
    const auto restored = test::run(links().queryTaskLink(QStringLiteral("n")));
    ASSERT_EQ(restored.size(), 1);
    EXPECT_EQ(restored.first().link, QStringLiteral("https://example.org"));
    EXPECT_EQ(restored.first().userId, 0);

    // An update of an item that is not stored writes nothing.
    ZorvTaskNodeIssue ghost;
    ghost.title = QStringLiteral("ghost");
    EXPECT_EQ(test::run(issues().updateTaskIssue(ghost)).title, QStringLiteral("ghost"));
    // The one row is the issue soft-deleted above; had the ghost been inserted, the count would be
    // 2.
    EXPECT_EQ(column("SELECT COUNT(*) FROM zorv_task_node_issue"), QStringList{"1"});

    // Creating with a stored uuid replaces the row (with a new row id).
    const QString oldId = column("SELECT id FROM zorv_task_node_file").first();
    // The copy keeps the uuid of f, so creating it meets the stored row.
    ZorvTaskNodeFile same = f;
    same.fileName = QStringLiteral("b.pdf");
    test::run(files().createTaskFile(same));
    EXPECT_EQ(column("SELECT fileName FROM zorv_task_node_file"), QStringList{"b.pdf"});
    EXPECT_NE(column("SELECT id FROM zorv_task_node_file").first(), oldId);

    EXPECT_TRUE(test::run(links().queryTaskLink(QString())).isEmpty());
    EXPECT_TRUE(test::run(files().queryTaskFile(QString(), true)).isEmpty());
}

TEST_F(TaskNodeItemStoreTest, FilesOfAWholeTaskComeFromItsLiveNodesNewestFirst) {
    node("n1", "task");
    node("n2", "task");
    node("gone", "task", 1);
    node("elsewhere", "other");
    file("n1", "one-old", 100);
    file("n2", "two-new", 300);
    file("n1", "one-new", 200);
    file("gone", "of-deleted-node", 400);
    file("elsewhere", "other-task", 500);
    // At 600 this is the newest file, so if it slipped through it would head the task-wide list,
    // as would those at 400 and 500 without it.
    const auto deletedFile = file("n2", "deleted", 600);
    test::run(files().deleteTaskFile(deletedFile.uuid));

    // Node n1 only serves to find the task: n2 shares it, so the files made at 300, 200 and 100
    // all appear. With false, the one from n2 drops out.
    EXPECT_EQ(names(test::run(files().queryTaskFile(QStringLiteral("n1"), true))),
              (QStringList{"two-new", "one-new", "one-old"}));
    EXPECT_EQ(names(test::run(files().queryTaskFile(QStringLiteral("n1"), false))),
              (QStringList{"one-new", "one-old"}));
    // Asked through a deleted node, or a node that does not exist: nothing.
    EXPECT_TRUE(test::run(files().queryTaskFile(QStringLiteral("gone"), true)).isEmpty());
    EXPECT_TRUE(test::run(files().queryTaskFile(QStringLiteral("nowhere"), true)).isEmpty());
    // A node without a task id: nothing.
    node("orphan", QString());
    EXPECT_TRUE(test::run(files().queryTaskFile(QStringLiteral("orphan"), true)).isEmpty());
}
