// Local changes of synced rows are stamped after the row's stored time: the devices keep the
// copy with the newer time, so a change stamped at or before the stored time (another device's
// clock ran ahead, or two changes came within one millisecond) would be dropped everywhere.
#include "store_fixture.h"
#include "zorvline_local/local_tag_service.h"
#include "zorvline_local/local_task_link_service.h"
#include "zorvline_local/local_task_record_service.h"
#include "zorvline_local/local_task_service.h"
#include "zorvline_local/local_zorv_doc_service.h"
#include "zorvline_local/local_zorv_link_service.h"
#include "zorvline_local/local_zorv_note_service.h"
#include "zorvline_local/row_values.h"
#include "zorvline_local/zorv_tag.h"

#include <functional>

using namespace zorv;

namespace {

class ChangeTimesTest : public StoreTest {
protected:
    LocalZorvTaskService &tasks() { return LocalZorvTaskService::getInstance(path); }
    LocalZorvDocService &docs() { return LocalZorvDocService::getInstance(path); }
    LocalZorvNoteService &notes() { return LocalZorvNoteService::getInstance(path); }
    LocalZorvLinkService &links() { return LocalZorvLinkService::getInstance(path); }
    LocalTagService &tags() { return LocalTagService::getInstance(path); }

    std::int64_t stored(const char *table, const char *column, const QString &uuid) {
        const SqlRows r = rows(QStringLiteral("SELECT %1 FROM %2 WHERE uuid = ?").arg(QLatin1String(column), QLatin1String(table)),
                               sqlArgs(uuid));
        return r.isEmpty() || r.first().at(0).isNull() ? -1 : r.first().at(0).toInt();
    }
    ZorvTask task() {
        ZorvTask t;
        t.name = QStringLiteral("任务");
        test::run(tasks().createTask(t));
        return t;
    }
    ZorvTaskNode item() {
        ZorvTaskNode n;
        n.taskId = task().uuid;
        n.name = QStringLiteral("事项");
        n.orderIndex = 0;
        test::run(tasks().createTaskNode(n));
        return n;
    }
    ZorvDocGroup group() {
        ZorvDocGroup g;
        g.title = QStringLiteral("文件夹");
        g.docRepoId = QStringLiteral("文档库");
        test::run(docs().createDocGroup(g));
        return g;
    }
    QList<ZorvDocNode> storedNode(const QString &uuid) {
        QList<ZorvDocNode> out;
        for (const ZorvDocNode &n : test::run(docs().queryDocNodeList(std::nullopt)))
            if (n.uuid == uuid)
                out.append(n);
        return out;
    }
    ZorvDocNode docNode() {
        ZorvDocNode n;
        n.title = QStringLiteral("文档");
        test::run(docs().createDocNode(n));
        return n;
    }
};

// A change and the time it gave back (none when it gives none).
using Change = std::function<std::optional<Moment>(const QString &uuid, int turn)>;
struct Case {
    const char *name;
    const char *table;
    std::function<QString()> make; // the row's uuid
    Change change;
    const char *column = "updateTime";
    int turns = 2;
};

} // namespace

// Every kind of local change, after a row whose stored time another device's clock set an hour
// ahead: each change is stamped a millisecond after the last, so the newest change is the one
// every device keeps; the record given back carries the time stored.
TEST_F(ChangeTimesTest, EveryLocalChangeOfASyncedRowIsStampedAfterItsStoredTime) {
    const QString title = QStringLiteral("改过 %1");
    const std::vector<Case> cases{
        {"note saved", "zorv_note",
         [&] {
             ZorvNote n;
             n.title = QStringLiteral("笔记");
             return test::run(notes().createNote(n)).uuid;
         },
         [&](const QString &uuid, int turn) {
             ZorvNote n = *test::run(notes().queryNoteByUuid(uuid));
             n.title = title.arg(turn);
             EXPECT_TRUE(test::run(notes().updateNote(n)).isSuccess());
             return n.updateTime;
         }},
        {"note deleted", "zorv_note",
         [&] {
             ZorvNote n;
             n.title = QStringLiteral("笔记");
             return test::run(notes().createNote(n)).uuid;
         },
         [&](const QString &uuid, int) { return std::optional<Moment>(test::run(notes().deleteNote({uuid})).value(uuid)); },
         "deleteTime", 1},
        {"task saved whole", "zorv_task", [&] { return task().uuid; },
         [&](const QString &uuid, int turn) {
             ZorvTask t = *test::run(tasks().queryTask(uuid));
             t.name = title.arg(turn);
             test::run(tasks().updateTask(t));
             return t.updateTime;
         }},
        {"task completed", "zorv_task", [&] { return task().uuid; },
         [&](const QString &uuid, int turn) {
             ZorvTask t = *test::run(tasks().queryTask(uuid));
             t.isCompleted = turn == 1;
             test::run(tasks().updateTaskStatus(t));
             return t.updateTime;
         }},
        {"task field", "zorv_task", [&] { return task().uuid; },
         [&](const QString &uuid, int turn) {
             ZorvTask t;
             t.uuid = uuid;
             t.name = title.arg(turn);
             EXPECT_TRUE(test::run(tasks().updateTaskFields(t, {QStringLiteral("name")})));
             return t.updateTime;
         }},
        {"task deleted", "zorv_task", [&] { return task().uuid; },
         [&](const QString &uuid, int) {
             test::run(tasks().deleteTask({uuid}));
             return std::optional<Moment>();
         },
         "deleteTime", 1},
        {"task item saved whole", "zorv_task_node", [&] { return item().uuid; },
         [&](const QString &uuid, int turn) {
             ZorvTaskNode n = test::run(tasks().queryTaskNodesByUuids({uuid})).first();
             n.name = title.arg(turn);
             test::run(tasks().updateTaskNode(n));
             return n.updateTime;
         }},
        {"task item field", "zorv_task_node", [&] { return item().uuid; },
         [&](const QString &uuid, int turn) {
             ZorvTaskNode n;
             n.uuid = uuid;
             n.name = title.arg(turn);
             EXPECT_TRUE(test::run(tasks().updateTaskNodeFields(n, {QStringLiteral("name")})));
             return n.updateTime;
         }},
        {"task items' fields", "zorv_task_node", [&] { return item().uuid; },
         [&](const QString &uuid, int turn) {
             ZorvTaskNode n;
             n.uuid = uuid;
             n.orderIndex = turn;
             QList<ZorvTaskNode> list{n};
             EXPECT_EQ(test::run(tasks().updateTaskNodeListFields(list, {QStringLiteral("orderIndex")})), QStringList{uuid});
             return list.first().updateTime;
         }},
        {"task items saved whole", "zorv_task_node", [&] { return item().uuid; },
         [&](const QString &uuid, int turn) {
             QList<ZorvTaskNode> list = test::run(tasks().queryTaskNodesByUuids({uuid}));
             list.first().name = title.arg(turn);
             test::run(tasks().updateTaskNodeList(list));
             return list.first().updateTime;
         }},
        {"task item link", "zorv_task_node_link",
         [&] {
             ZorvTaskNodeLink l;
             l.taskNodeId = item().uuid;
             l.title = QStringLiteral("链接");
             return test::run(LocalZorvTaskNodeLinkService::getInstance(path).createTaskLink(l)).uuid;
         },
         [&](const QString &uuid, int turn) {
             ZorvTaskNodeLink l = *test::run(LocalZorvTaskNodeLinkService::getInstance(path).queryByUuid(uuid));
             l.title = title.arg(turn);
             return test::run(LocalZorvTaskNodeLinkService::getInstance(path).updateTaskLink(l)).updateTime;
         }},
        {"tag saved", "zorv_tag", [&] { return test::run(tags().saveTag(ZorvTag(QStringLiteral("标签")))).uuid; },
         [&](const QString &, int turn) {
             ZorvTag t(QStringLiteral("标签"));
             t.color = title.arg(turn);
             return test::run(tags().saveTag(t)).updateTime;
         }},
        {"tag renamed", "zorv_tag", [&] { return test::run(tags().saveTag(ZorvTag(QStringLiteral("旧名0")))).uuid; },
         [&](const QString &, int turn) {
             EXPECT_EQ(test::run(tags().renameTag(QStringLiteral("旧名%1").arg(turn - 1), QStringLiteral("旧名%1").arg(turn))).affectedCount, 1);
             return std::optional<Moment>();
         }},
        {"tag deleted", "zorv_tag", [&] { return test::run(tags().saveTag(ZorvTag(QStringLiteral("要删的")))).uuid; },
         [&](const QString &, int) {
             EXPECT_EQ(test::run(tags().deleteTag(QStringLiteral("要删的"))), 1);
             return std::optional<Moment>();
         },
         "deleteTime", 1},
        {"document node saved whole", "zorv_doc_node", [&] { return docNode().uuid; },
         [&](const QString &uuid, int turn) {
             ZorvDocNode n = storedNode(uuid).first();
             n.title = title.arg(turn);
             test::run(docs().updateDocNode(n));
             return n.updateTime;
         }},
        {"document nodes' fields", "zorv_doc_node", [&] { return docNode().uuid; },
         [&](const QString &uuid, int turn) {
             ZorvDocNode n;
             n.uuid = uuid;
             n.title = title.arg(turn);
             QList<ZorvDocNode> list{n};
             EXPECT_EQ(test::run(docs().updateDocNodeListFields(list, {QStringLiteral("title")})), QStringList{uuid});
             return list.first().updateTime;
         }},
        {"document nodes saved whole", "zorv_doc_node", [&] { return docNode().uuid; },
         [&](const QString &uuid, int turn) {
             QList<ZorvDocNode> list = storedNode(uuid);
             list.first().title = title.arg(turn);
             test::run(docs().updateDocNodeList(list));
             return list.first().updateTime;
         }},
        {"document node deleted", "zorv_doc_node", [&] { return docNode().uuid; },
         [&](const QString &uuid, int) {
             ZorvDocNode n;
             n.uuid = uuid;
             test::run(docs().deleteDocNode(n));
             return std::optional<Moment>();
         },
         "deleteTime", 1},
        {"folder saved whole", "zorv_doc_group", [&] { return group().uuid; },
         [&](const QString &uuid, int turn) {
             ZorvDocGroup g = *test::run(docs().queryDocGroup(uuid));
             g.title = title.arg(turn);
             test::run(docs().updateDocGroup(g));
             return g.updateTime;
         }},
        {"folders' fields", "zorv_doc_group", [&] { return group().uuid; },
         [&](const QString &uuid, int turn) {
             ZorvDocGroup g;
             g.uuid = uuid;
             g.title = title.arg(turn);
             QList<ZorvDocGroup> list{g};
             EXPECT_EQ(test::run(docs().updateDocGroupListFields(list, {QStringLiteral("title")})), QStringList{uuid});
             return list.first().updateTime;
         }},
        {"repository field", "zorv_doc_repository",
         [&] {
             ZorvDocRepository r;
             r.title = QStringLiteral("文档库");
             test::run(docs().createDocRepository(r));
             return r.uuid;
         },
         [&](const QString &uuid, int turn) {
             ZorvDocRepository r;
             r.uuid = uuid;
             r.title = title.arg(turn);
             EXPECT_TRUE(test::run(docs().updateDocRepositoryFields(r, {QStringLiteral("title")})));
             return r.updateTime;
         }},
        {"collection saved whole", "zorv_link_set",
         [&] {
             ZorvLinkSet s;
             s.title = QStringLiteral("收藏夹");
             return test::run(links().createLinkSet(s)).uuid;
         },
         [&](const QString &uuid, int turn) {
             ZorvLinkSet s = *test::run(links().queryLinkSet(uuid));
             s.title = title.arg(turn);
             return test::run(links().updateLinkSet(s)).updateTime;
         }},
        {"collection field", "zorv_link_set",
         [&] {
             ZorvLinkSet s;
             s.title = QStringLiteral("收藏夹");
             return test::run(links().createLinkSet(s)).uuid;
         },
         [&](const QString &uuid, int turn) {
             ZorvLinkSet s;
             s.uuid = uuid;
             s.title = title.arg(turn);
             EXPECT_TRUE(test::run(links().updateLinkSetFields(s, {QStringLiteral("title")})));
             return s.updateTime;
         }},
    };
    const std::int64_t ahead = Moment::now().millisecondsSinceEpoch() + 60 * 60 * 1000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString uuid = c.make();
        ASSERT_FALSE(uuid.isEmpty());
        test::run(db()->execute(QStringLiteral("UPDATE %1 SET updateTime = ? WHERE uuid = ?").arg(QLatin1String(c.table)),
                                sqlArgs(static_cast<long long>(ahead), uuid)));
        for (int turn = 1; turn <= c.turns; ++turn) {
            SCOPED_TRACE(turn);
            const std::optional<Moment> given = c.change(uuid, turn);
            const std::int64_t time = stored(c.table, c.column, uuid);
            EXPECT_EQ(time, ahead + turn);
            if (given) {
                EXPECT_EQ(given->millisecondsSinceEpoch(), time);
            }
        }
    }
}

// Field-wise writes of one row one right after another, most within one millisecond: each is
// stamped after the one before, never with the same time.
TEST_F(ChangeTimesTest, FieldWiseWritesWithinOneMillisecondGetStrictlyIncreasingTimes) {
    const ZorvTask t = task();
    const ZorvTaskNode n = item();
    std::int64_t lastTask = stored("zorv_task", "updateTime", t.uuid);
    std::int64_t lastItem = stored("zorv_task_node", "updateTime", n.uuid);
    for (int i = 0; i < 50; ++i) {
        SCOPED_TRACE(i);
        ZorvTask values;
        values.uuid = t.uuid;
        values.difficulty = i;
        ASSERT_TRUE(test::run(tasks().updateTaskFields(values, {QStringLiteral("difficulty")})));
        const std::int64_t taskTime = stored("zorv_task", "updateTime", t.uuid);
        EXPECT_GT(taskTime, lastTask);
        EXPECT_EQ(values.updateTime->millisecondsSinceEpoch(), taskTime);
        lastTask = taskTime;

        ZorvTaskNode itemValues;
        itemValues.uuid = n.uuid;
        itemValues.orderIndex = i;
        ASSERT_TRUE(test::run(tasks().updateTaskNodeFields(itemValues, {QStringLiteral("orderIndex")})));
        const std::int64_t itemTime = stored("zorv_task_node", "updateTime", n.uuid);
        EXPECT_GT(itemTime, lastItem);
        lastItem = itemTime;
    }
}
