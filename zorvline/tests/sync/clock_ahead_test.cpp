// Two devices on one folder back end; one device's clock runs an hour ahead. A row it stamped
// ahead reaches the other, whose user changes the row after it: the devices keep the copy with
// the newer time, so that change must be stamped after the row's time, or every device drops it.
#include "sync_fixture.h"

#include "features/doc/service/doc_service.h"
#include "features/links_tags/service/tag_service.h"
#include "features/note/service/note_service.h"
#include "features/task/service/task_service.h"
#include "zorvline_local/row_converter.h"
#include "zorvline_local/zorv_tag.h"
#include "zorvkeep/zorvkeep_client_service.h"

#include <functional>

using namespace zorv;
using namespace zorv::synctest;
using namespace std::chrono_literals;

namespace {

class ClockAheadTest : public SyncTest {
protected:
    void SetUp() override {
        SyncTest::SetUp();
        const QString config = folderServer(folder.path());
        a = addSpace(QStringLiteral("file"), config);
        b = addSpace(QStringLiteral("file"), config);
        for (const QString &space : {a, b}) {
            ASSERT_TRUE(test::run(ZorvkeepServiceImpl::getInstance(space).initializeClient()));
            ASSERT_TRUE(waitForDeviceRecord(space));
        }
    }
    // Until `done` holds on the space; the space reads its messages each time it does not yet,
    // as its engine's timer would at its next tick (five seconds a tick, a dozen waits).
    bool arrivesOn(const QString &space, const std::function<bool()> &done) {
        return test::waitUntil(
            [&] {
                if (done())
                    return true;
                if (const auto client = ZorvkeepServiceImpl::getInstance(space).client())
                    test::run(client->readMessage());
                return done();
            },
            60s);
    }
    QString valueOn(const QString &space, const char *table, const char *field, const QString &uuid) {
        const QStringList values =
            column(space, QStringLiteral("SELECT %1 FROM %2 WHERE uuid = ?").arg(QLatin1String(field), QLatin1String(table)),
                   sqlArgs(uuid));
        return values.isEmpty() ? QStringLiteral("<none>") : values.first();
    }

    QTemporaryDir folder;
    QString a, b;
};

// A kind of row: made on A, its record as A sends it, changed by B's user.
struct RowKind {
    const char *name;
    ZorvkeepDataType type;
    const char *table;
    const char *column; // what the changes change
    std::function<QString(const QString &space)> make;
    std::function<Json(const SqlRow &row)> record;
    std::function<void(const QString &space, const QString &uuid, const QString &value)> change;
};

} // namespace

TEST_F(ClockAheadTest, AChangeAfterARowStampedAheadReachesTheOtherDeviceAndStaysOnBoth) {
    const std::vector<RowKind> kinds{
        {"note", ZorvkeepDataType::note, "zorv_note", "title",
         [](const QString &space) {
             ZorvNote n;
             n.title = QStringLiteral("笔记");
             return test::run(NoteServiceImpl::getInstance(space).createNote(n))->uuid;
         },
         [](const SqlRow &row) { return RowConverter<ZorvNote>::fromRow(row).toJson(); },
         [](const QString &space, const QString &uuid, const QString &value) {
             ZorvNote n = *test::run(NoteServiceImpl::getInstance(space).queryNoteByUuid(uuid));
             n.title = value;
             ASSERT_TRUE(test::run(NoteServiceImpl::getInstance(space).updateNote(n)).isSuccess());
         }},
        {"task", ZorvkeepDataType::task, "zorv_task", "name",
         [](const QString &space) {
             ZorvTask t;
             t.name = QStringLiteral("任务");
             return test::run(TaskServiceImpl::getInstance(space).createTask(t)).uuid;
         },
         [](const SqlRow &row) { return RowConverter<ZorvTask>::fromRow(row).toJson(); },
         [](const QString &space, const QString &uuid, const QString &value) {
             ZorvTask t = *test::run(TaskServiceImpl::getInstance(space).queryTask(uuid));
             t.name = value;
             test::run(TaskServiceImpl::getInstance(space).updateTask(t));
         }},
        {"tag", ZorvkeepDataType::tag, "zorv_tag", "color",
         [](const QString &space) {
             ZorvTag t(QStringLiteral("钟快的标签"));
             t.color = QStringLiteral("标签");
             return test::run(TagServiceImpl::getInstance(space).saveTag(t)).uuid;
         },
         [](const SqlRow &row) { return ZorvTag::fromRow(row).toMap(); },
         [](const QString &space, const QString &, const QString &value) {
             ZorvTag t(QStringLiteral("钟快的标签"));
             t.color = value;
             test::run(TagServiceImpl::getInstance(space).saveTag(t));
         }},
        {"document node", ZorvkeepDataType::docNode, "zorv_doc_node", "title",
         [](const QString &space) {
             ZorvDocNode n;
             n.title = QStringLiteral("文档");
             test::run(DocServiceImpl::getInstance(space).createDocNode(n));
             return n.uuid;
         },
         [](const SqlRow &row) { return RowConverter<ZorvDocNode>::fromRow(row).toJson(); },
         [](const QString &space, const QString &uuid, const QString &value) {
             for (ZorvDocNode n : test::run(DocServiceImpl::getInstance(space).queryDocNodeList(std::nullopt))) {
                 if (n.uuid != uuid)
                     continue;
                 n.title = value;
                 test::run(DocServiceImpl::getInstance(space).updateDocNode(n));
             }
         }},
    };
    const long long ahead = Moment::now().millisecondsSinceEpoch() + 60 * 60 * 1000;
    QStringList uuids;
    for (const RowKind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        const QString uuid = kind.make(a);
        uuids << uuid;
        const QString made = valueOn(a, kind.table, kind.column, uuid);
        ASSERT_TRUE(arrivesOn(b, [&] { return valueOn(b, kind.table, kind.column, uuid) == made; }))
            << valueOn(b, kind.table, kind.column, uuid).toStdString();

        // A, its clock an hour ahead, changes the row; B takes that copy.
        test::run(db(a)->execute(QStringLiteral("UPDATE %1 SET %2 = ?, updateTime = ? WHERE uuid = ?")
                                     .arg(QLatin1String(kind.table), QLatin1String(kind.column)),
                                 sqlArgs("甲钟快时改的", ahead, uuid)));
        const SqlRows stored =
            test::run(db(a)->query(QStringLiteral("SELECT * FROM %1 WHERE uuid = ?").arg(QLatin1String(kind.table)), sqlArgs(uuid)));
        ASSERT_EQ(stored.size(), 1);
        ASSERT_TRUE(test::run(ZorvkeepServiceImpl::getInstance(a).sendData({kind.record(stored.first())}, kind.type, a)));
        ASSERT_TRUE(arrivesOn(b, [&] { return valueOn(b, kind.table, kind.column, uuid) == QStringLiteral("甲钟快时改的"); }))
            << valueOn(b, kind.table, kind.column, uuid).toStdString();

        // B's user changes it after that: the change reaches A.
        kind.change(b, uuid, QStringLiteral("乙之后改的"));
        EXPECT_GT(valueOn(b, kind.table, "updateTime", uuid).toLongLong(), ahead);
        EXPECT_TRUE(arrivesOn(a, [&] { return valueOn(a, kind.table, kind.column, uuid) == QStringLiteral("乙之后改的"); }))
            << valueOn(a, kind.table, kind.column, uuid).toStdString();
        EXPECT_EQ(valueOn(b, kind.table, kind.column, uuid), QStringLiteral("乙之后改的"));
    }

    // Both upload what they hold and download the other's: every copy merges again, and B's
    // change stays on both.
    for (const QString &space : {a, b})
        ASSERT_TRUE(test::run(ZorvkeepServiceImpl::getInstance(space).uploadAllData(false)));
    for (const QString &space : {a, b})
        ASSERT_TRUE(test::run(ZorvkeepServiceImpl::getInstance(space).downloadAllData()));
    for (qsizetype i = 0; i < qsizetype(kinds.size()); ++i) {
        SCOPED_TRACE(kinds[i].name);
        for (const QString &space : {a, b})
            EXPECT_EQ(valueOn(space, kinds[i].table, kinds[i].column, uuids[i]), QStringLiteral("乙之后改的"));
    }
}
