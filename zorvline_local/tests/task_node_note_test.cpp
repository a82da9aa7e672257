#include "store_fixture.h"
#include "zorvline_local/local_task_service.h"
#include "zorvline_local/row_converter.h"

using namespace zorv;

namespace {
class TaskNodeNoteTest : public StoreTest {
protected:
    LocalZorvTaskService &tasks() { return LocalZorvTaskService::getInstance(path); }
    QString node() {
        ZorvTaskNode n;
        n.name = QStringLiteral("step");
        test::run(tasks().createTaskNode(n));
        return n.uuid;
    }
    int count(const char *table) {
        return column(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)).first().toInt();
    }
    ZorvTaskNodeNoteRecord storedRecord(const QString &uuid) {
        return RowConverter<ZorvTaskNodeNoteRecord>::fromRow(
            rows(QStringLiteral("SELECT * FROM zorv_task_node_note_record WHERE uuid = ?"), sqlArgs(uuid)).first());
    }
};
} // namespace

TEST_F(TaskNodeNoteTest, FirstSaveCreatesLaterSavesOverwriteTheCurrentRecord) {
    const QString id = node();
    EXPECT_FALSE(test::run(tasks().queryTaskNodeNote(id)));
    const auto first = test::run(tasks().updateTaskNodeNote(id, QStringLiteral("{\"v\":1}")));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->type, QStringLiteral("content"));
    EXPECT_EQ(first->taskNodeId, id);
    EXPECT_EQ(count("zorv_task_node_note"), 1);
    EXPECT_EQ(column("SELECT recordId FROM zorv_task_node_note"), QStringList{first->uuid});

    const auto second = test::run(tasks().updateTaskNodeNote(id, QStringLiteral("{\"v\":2}")));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->uuid, first->uuid);
    // One body; the text it replaced is kept beside it as a version.
    EXPECT_EQ(column("SELECT COUNT(*) FROM zorv_task_node_note_record WHERE type = 'content'"), QStringList{"1"});
    EXPECT_EQ(column("SELECT content FROM zorv_task_node_note_record WHERE type = 'version'"),
              QStringList{QStringLiteral("{\"v\":1}")});
    EXPECT_EQ(test::run(tasks().queryTaskNodeNote(id))->content, QStringLiteral("{\"v\":2}"));

    // An explicit create makes a new current record and keeps the old one.
    const auto third = test::run(tasks().createTaskNodeNote(id, QStringLiteral("{\"v\":3}")));
    ASSERT_TRUE(third);
    EXPECT_EQ(column("SELECT COUNT(*) FROM zorv_task_node_note_record WHERE type = 'content'"), QStringList{"2"});
    EXPECT_EQ(count("zorv_task_node_note"), 1);
    EXPECT_EQ(test::run(tasks().queryTaskNodeNote(id))->uuid, third->uuid);
}

TEST_F(TaskNodeNoteTest, MissingOrDeletedNodesGetNoNote) {
    EXPECT_FALSE(test::run(tasks().createTaskNodeNote(QStringLiteral("no-node"), QStringLiteral("x"))));
    const QString id = node();
    test::run(tasks().deleteTaskNodeList({id}));
    EXPECT_FALSE(test::run(tasks().createTaskNodeNote(id, QStringLiteral("x"))));
    EXPECT_FALSE(test::run(tasks().updateTaskNodeNote(id, QStringLiteral("x"))));
    EXPECT_EQ(count("zorv_task_node_note_record"), 0);
    EXPECT_EQ(count("zorv_task_node_note"), 0);
}

TEST_F(TaskNodeNoteTest, ADeletedCurrentRecordIsHiddenFromReadsButStillSaved) {
    const QString id = node();
    const auto record = test::run(tasks().createTaskNodeNote(id, QStringLiteral("a")));
    test::run(db()->execute(QStringLiteral("UPDATE zorv_task_node_note_record SET deleted = 1")));
    EXPECT_FALSE(test::run(tasks().queryTaskNodeNote(id)));
    const auto saved = test::run(tasks().updateTaskNodeNote(id, QStringLiteral("b")));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->uuid, record->uuid);
    EXPECT_EQ(saved->content, QStringLiteral("b"));
    EXPECT_TRUE(saved->deleted);
}

TEST_F(TaskNodeNoteTest, MergeKeepsTheLaterChangeAndTheLaterDeletion) {
    const QString id = node();
    const auto stored = test::run(tasks().createTaskNodeNote(id, QStringLiteral("local")));
    const std::int64_t rowId = column("SELECT id FROM zorv_task_node_note_record").first().toLongLong();
    const Moment t0 = *stored->updateTime;

    // Older content does not win, but the row is rewritten in place.
    ZorvTaskNodeNoteRecord older = *stored;
    older.content = QStringLiteral("older");
    older.updateTime = t0.addSeconds(-60);
    test::run(tasks().mergeTaskNodeNoteList({older}));
    EXPECT_EQ(storedRecord(stored->uuid).content, QStringLiteral("local"));
    EXPECT_EQ(column("SELECT id FROM zorv_task_node_note_record").first().toLongLong(), rowId);

    // A later deletion wins, although its edit is older than the stored one.
    ZorvTaskNodeNoteRecord deletedRemote = *stored;
    deletedRemote.content = QStringLiteral("remote");
    deletedRemote.updateTime = t0.addSeconds(-30);
    deletedRemote.deleted = true;
    deletedRemote.deleteTime = t0.addSeconds(10);
    test::run(tasks().mergeTaskNodeNoteList({deletedRemote}));
    ZorvTaskNodeNoteRecord now = storedRecord(stored->uuid);
    EXPECT_TRUE(now.deleted);
    EXPECT_EQ(now.deleteTime->millisecondsSinceEpoch(), t0.addSeconds(10).millisecondsSinceEpoch());

    // A newer undeleted edit takes the content but keeps the stored deletion.
    ZorvTaskNodeNoteRecord newer = *stored;
    newer.content = QStringLiteral("newer");
    newer.updateTime = t0.addSeconds(60);
    newer.deleted = false;
    newer.deleteTime.reset();
    test::run(tasks().mergeTaskNodeNoteList({newer}));
    now = storedRecord(stored->uuid);
    EXPECT_EQ(now.content, QStringLiteral("newer"));
    EXPECT_TRUE(now.deleted);

    // Two copies in one call are both weighed against the stored row; the later one stays.
    ZorvTaskNodeNoteRecord fresh;
    fresh.taskNodeId = id;
    fresh.content = QStringLiteral("one");
    fresh.updateTime = t0;
    ZorvTaskNodeNoteRecord fresh2 = fresh;
    fresh2.content = QStringLiteral("two");
    test::run(tasks().mergeTaskNodeNoteList({fresh, fresh2}));
    EXPECT_EQ(storedRecord(fresh.uuid).content, QStringLiteral("two"));
    EXPECT_EQ(storedRecord(fresh.uuid).userId, 0);
    test::run(tasks().mergeTaskNodeNoteList({}));
    EXPECT_EQ(count("zorv_task_node_note_record"), 2);
}

// Whoever overwrites a note (the item's editor, a tool, a restore), the text it replaces
// stays reachable as a version of that note; a version is never read as the note itself.
TEST_F(TaskNodeNoteTest, AnUpdateKeepsTheTextItReplacesAsAVersion) {
    struct Case {
        const char *name;
        QString stored;  // the current text before the update
        QString written; // the update's text
        QStringList versions;
    };
    const QString a = QStringLiteral("[{\"text\":\"一 😀\"}]"), b = QStringLiteral("[{\"text\":\"二\"}]");
    for (const Case &c : {Case{"another text", a, b, {a}}, Case{"the same text", a, a, {}},
                          Case{"over an empty note", QString(), b, {}}}) {
        SCOPED_TRACE(c.name);
        const QString id = node();
        const auto created = test::run(tasks().createTaskNodeNote(id, c.stored));
        ASSERT_TRUE(created);
        const auto written = test::run(tasks().updateTaskNodeNote(id, c.written));
        ASSERT_TRUE(written);
        EXPECT_EQ(written->uuid, created->uuid);
        EXPECT_EQ(test::run(tasks().queryTaskNodeNote(id))->content, c.written);
        const QList<ZorvTaskNodeNoteRecord> versions = test::run(tasks().queryTaskNodeNoteVersions(id));
        QStringList texts;
        for (const ZorvTaskNodeNoteRecord &v : versions) {
            texts << v.content.value_or(QString());
            EXPECT_EQ(v.type, LocalZorvTaskService::taskNodeNoteVersionType());
            EXPECT_EQ(v.taskNodeId, id);
            // Dated when the replaced text was written.
            EXPECT_EQ(v.updateTime->millisecondsSinceEpoch(), created->updateTime->millisecondsSinceEpoch());
        }
        EXPECT_EQ(texts, c.versions);
    }
}

TEST_F(TaskNodeNoteTest, KeptVersionsAreListedNewestFirstAndNeverBecomeTheNote) {
    const QString id = node();
    const auto current = test::run(tasks().createTaskNodeNote(id, QStringLiteral("now")));
    ASSERT_TRUE(current);
    EXPECT_FALSE(test::run(tasks().keepTaskNodeNoteVersion(id, QString())));
    const auto kept = test::run(tasks().keepTaskNodeNoteVersion(id, QStringLiteral("typed before a crash")));
    ASSERT_TRUE(kept);
    EXPECT_EQ(test::run(tasks().queryTaskNodeNote(id))->uuid, current->uuid);
    // A version that comes back in a merge (an archive of this space), dated later than the
    // current text, is stored as it is but the note keeps its current text.
    ZorvTaskNodeNoteRecord later = *kept;
    later.uuid = newUuidText();
    later.content = QStringLiteral("kept later");
    later.updateTime = current->updateTime->addSeconds(60);
    test::run(tasks().mergeTaskNodeNoteList({later}));
    test::run(tasks().adoptMergedTaskNodeNotes({later}));
    EXPECT_EQ(test::run(tasks().queryTaskNodeNote(id))->uuid, current->uuid);
    QStringList texts;
    for (const ZorvTaskNodeNoteRecord &v : test::run(tasks().queryTaskNodeNoteVersions(id)))
        texts << v.content.value_or(QString());
    EXPECT_EQ(texts, (QStringList{QStringLiteral("kept later"), QStringLiteral("typed before a crash")}));
}

// An item's first note written here while a body of it from another device merges: each step
// found no note row yet, and the item ended with two, pointing at different bodies. The item
// has one note row, pointing at the newer body.
TEST_F(TaskNodeNoteTest, AFirstNoteWrittenWhileABodyMergesLeavesOneNoteRow) {
    struct Case {
        const char *name;
        bool update;      // the editor's save (update, which creates the first body) or a create
        bool mergeFirst;  // which of the two starts first
    };
    for (const Case &c : {Case{"create, then merge", false, false}, Case{"merge, then create", false, true},
                          Case{"update, then merge", true, false}, Case{"merge, then update", true, true}}) {
        SCOPED_TRACE(c.name);
        const QString id = node();
        ZorvTaskNodeNoteRecord remote;
        remote.type = QStringLiteral("content");
        remote.taskNodeId = id;
        remote.content = QStringLiteral("另一台 🙂");
        remote.createTime = Moment::now().addSeconds(-60);
        remote.updateTime = remote.createTime;
        test::run(tasks().mergeTaskNodeNoteList({remote}));
        std::optional<ZorvTaskNodeNoteRecord> local;
        test::run([&]() -> QCoro::Task<> {
            auto write = [&]() -> QCoro::Task<> {
                if (c.update)
                    local = co_await tasks().updateTaskNodeNote(id, QStringLiteral("这里"));
                else
                    local = co_await tasks().createTaskNodeNote(id, QStringLiteral("这里"));
            };
            const QList<ZorvTaskNodeNoteRecord> merged{remote};
            auto adopt = [&]() -> QCoro::Task<> { co_await tasks().adoptMergedTaskNodeNotes(merged); };
            std::optional<QCoro::Task<>> first;
            std::optional<QCoro::Task<>> second;
            if (c.mergeFirst) {
                first.emplace(test::spawnTask(adopt));
                second.emplace(test::spawnTask(write));
            } else {
                first.emplace(test::spawnTask(write));
                second.emplace(test::spawnTask(adopt));
            }
            co_await std::move(*first);
            co_await std::move(*second);
        });
        ASSERT_TRUE(local);
        EXPECT_EQ(column(QStringLiteral("SELECT recordId FROM zorv_task_node_note WHERE taskNodeId = ?"), sqlArgs(id))
                      .join(u' ')
                      .toStdString(),
                  local->uuid.toStdString());
        EXPECT_EQ(test::run(tasks().queryTaskNodeNote(id))->uuid.toStdString(), local->uuid.toStdString());
    }
}
