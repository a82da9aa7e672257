// Rows committed by a process that is killed before their hand-off reaches the sync cache: the
// next start offers them, and another copy on the same back end finds every one of them (new
// rows of each synced kind, an edit and a delete of rows synced before). Before, the rows stayed
// in the database and no other copy ever got them.
#include "sync_fixture.h"

#include "core/event/change_course.h"
#include "core/hooks/app_startup_hooks.h"
#include "features/doc/service/doc_service.h"
#include "features/files/service/file/file_service.h"
#include "features/links_tags/service/link_service.h"
#include "features/links_tags/service/tag_service.h"
#include "features/note/service/note_service.h"
#include "features/sync/service/sync_service.h"
#include "features/sync/service/zorvkeep_message_receiver.h"
#include "features/task/service/task_records_service.h"
#include "features/task/service/task_service.h"
#include "shell/shell_services_startup.h"
#include "zorvline_client/note_kind.h"
#include "zorvline_local/sync_pending_rows.h"
#include "zorvline_local/zorv_tag.h"
#include "zorvline_shared/box_store.h"

#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>
#include <iostream>

using namespace zorv;
using namespace zorv::synctest;
using namespace std::chrono_literals;

namespace {

const char *const kCutChild = "cut-hand-off-child";

// While set, every hand-off waits at its start (before the rows reach the LAN or the cache).
bool cutHandOffsHeld = false;
void holdCutHandOffs() {
    cutHandOffsHeld = true;
    ZorvkeepServiceImpl::setHandOffGateForTests([]() -> QCoro::Task<> {
        while (cutHandOffsHeld)
            co_await QCoro::sleepFor(20ms);
    });
}

// The space's database, read through the program's own handle.
int cutPendingCount(const QString &space) {
    auto db = test::run(LocalDatabase::getInstance(test::run(SpaceUtil::getDatabasePath(space))));
    return test::run(SyncPendingRows::count(*db));
}
QString cutPendingMarks(const QString &space) {
    auto db = test::run(LocalDatabase::getInstance(test::run(SpaceUtil::getDatabasePath(space))));
    QStringList out;
    for (const SqlRow &r : test::run(db->query(QStringLiteral("SELECT tableName, uuid, stamp FROM zorv_sync_pending"))))
        out << r.at(0).toText() + u' ' + r.at(1).toText() + u' ' + QString::number(r.at(2).toInt());
    return out.join(u'\n');
}

// Rows the later writes edit and delete.
void cutWriteRowsToChange(const QString &space) {
    NoteServiceImpl &notes = NoteServiceImpl::getInstance(space);
    for (const char *key : {"edited", "deleted"}) {
        ZorvNote n;
        n.uuid = uid(QString::fromLatin1(key));
        n.title = QStringLiteral("同步过的笔记 %1").arg(QString::fromLatin1(key));
        test::run(notes.createNote(n));
    }
    ZorvTask t;
    t.uuid = uid(QStringLiteral("task-deleted"));
    t.name = QStringLiteral("同步过的任务");
    test::run(TaskServiceImpl::getInstance(space).createTask(t));
}

// New rows of every synced kind through the services, an edit and two deletes.
void cutWriteEveryKind(const QString &space) {
    NoteServiceImpl &notes = NoteServiceImpl::getInstance(space);
    for (const char16_t *kind : {NoteTypeCode::richText, NoteTypeCode::mindMap, NoteTypeCode::drawboard}) {
        ZorvNote n;
        n.title = QStringLiteral("断电前的笔记 ") + QString::fromUtf16(kind);
        n.noteType = QString::fromUtf16(kind);
        test::run(notes.createNote(n));
    }
    ZorvNote edited = *test::run(notes.queryNoteByUuid(uid(QStringLiteral("edited"))));
    edited.title = QStringLiteral("断电前改的标题");
    edited.updateTime = Moment::now();
    test::run(notes.updateNote(edited));
    test::run(notes.deleteNote({uid(QStringLiteral("deleted"))}));

    DocServiceImpl &docs = DocServiceImpl::getInstance(space);
    ZorvDocRepository repo;
    repo.title = QStringLiteral("断电前的文档库");
    test::run(docs.createDocRepository(repo));
    ZorvDocGroup group;
    group.title = QStringLiteral("断电前的分组");
    group.docRepoId = repo.uuid;
    test::run(docs.createDocGroup(group));
    ZorvDocNode node;
    node.title = QStringLiteral("断电前的页面");
    node.docRepoId = repo.uuid;
    node.docGroupId = group.uuid;
    node.docNodeType = QString::fromUtf16(NoteTypeCode::richText);
    test::run(docs.createDocNode(node));
    ZorvDocNodeContent content;
    content.docNodeId = node.uuid;
    content.docRepoId = repo.uuid;
    content.docGroupId = group.uuid;
    content.title = node.title;
    content.docNodeContent = QStringLiteral("{\"version\":1,\"blocks\":[]}");
    content.textContent = QStringLiteral("页面正文");
    test::run(docs.updateDocNodeContent(content));

    TaskServiceImpl &tasks = TaskServiceImpl::getInstance(space);
    ZorvTask task;
    task.name = QStringLiteral("断电前的任务");
    task = test::run(tasks.createTask(task));
    ZorvTaskNode item;
    item.taskId = task.uuid;
    item.name = QStringLiteral("断电前的事项");
    item = test::run(tasks.createTaskNode(item));
    test::run(tasks.createTaskNodeNote(item.uuid, QStringLiteral("事项的笔记")));
    test::run(tasks.deleteTask({uid(QStringLiteral("task-deleted"))}));

    test::run(TagServiceImpl::getInstance(space).saveTag(ZorvTag(QStringLiteral("断电前的标签"))));
    ZorvLinkServiceImpl &links = ZorvLinkServiceImpl::getInstance(space);
    ZorvLinkSet set;
    set.title = QStringLiteral("断电前的收藏夹");
    const ZorvLinkSet storedSet = *test::run(links.createLinkSet(set));
    ZorvLink link;
    link.linkSetId = storedSet.uuid;
    link.title = QStringLiteral("断电前的链接");
    link.type = QStringLiteral("url");
    test::run(links.createLink(link));
    ZorvFileInfo file;
    file.name = QStringLiteral("断电前的图片.png");
    file.size = 4;
    test::run(ZorvFileServiceImpl::getInstance(space).createFile(file));
}

// Before: rows that reach the back end as usual. Cut: the writes above, committed while every
// hand-off is held; the process then waits to be killed. Restart: the program's start-up steps
// and sync, then a timer sync, as a restarted program runs them.
int runCutChild() {
    configService().resetForTests();
    test::run(configService().init(qEnvironmentVariable("ZORV_CUT_CONFIG")));
    SecretStore::setInstance(std::make_shared<MemorySecretStore>());
    const QString space = qEnvironmentVariable("ZORV_CUT_SPACE");
    const QString phase = qEnvironmentVariable("ZORV_CUT_PHASE");
    test::run(SpaceConfigService::instance().updateCurrentSpace(space));
    try {
        if (phase == QLatin1String("before")) {
            cutWriteRowsToChange(space);
            if (!test::waitUntil([] { return ChangeCourse::running() == 0; }, 60s))
                return 3;
            if (!test::run(ZorvkeepServiceImpl::getInstance(space).uploadAllData(false, true)))
                return 4;
        } else if (phase == QLatin1String("cut")) {
            // Every hand-off waits for good: the kill comes before any reaches the cache.
            holdCutHandOffs();
            cutWriteEveryKind(space);
            std::cout << "committed" << std::endl;
            test::pump(10min);
            return 5;
        } else {
            installShellServiceStartupHooks();
            test::run(AppStartupHooks::instance().checkAndUpgrade(space));
            test::run(AppStartupHooks::instance().syncFull(space));
            test::run(SyncServiceImpl::getInstance(space).waitIdle());
            test::run(SyncServiceImpl::getInstance(space).syncData(SyncOperation::syncTimer));
            test::run(SyncServiceImpl::getInstance(space).waitIdle());
            if (!test::waitUntil([] { return ChangeCourse::running() == 0; }, 60s))
                return 3;
            std::cout << "pending " << cutPendingCount(space) << std::endl;
        }
        test::run(ZorvkeepServiceImpl::getInstance(space).closeClientForTests());
        test::run(ZorvkeepRowMergeHelper::getInstance(space).flush());
        test::run(LocalDatabase::close());
    } catch (const std::exception &e) {
        std::cout << "failed " << e.what() << std::endl;
        return 2;
    }
    return 0;
}
const test::ChildMode cutChild(kCutChild, runCutChild);

class CutHandOffTest : public SyncTest {
protected:
    struct ChildRun {
        bool killed = false;
        int exitCode = -1;
        QString output;
    };
    // Runs a phase of the child on space A; with `killOn`, kills it (SIGKILL) once it printed that.
    ChildRun phase(const char *name, std::optional<QString> killOn = std::nullopt) {
        ChildRun run;
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZORV_CUT_CONFIG"), configDir.path());
        env.insert(QStringLiteral("ZORV_CUT_SPACE"), a);
        env.insert(QStringLiteral("ZORV_CUT_PHASE"), QString::fromLatin1(name));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {test::ChildMode::argument(kCutChild)});
        test::waitUntil(
            [&] {
                run.output += QString::fromUtf8(child.readAll());
                if (child.state() == QProcess::NotRunning)
                    return true;
                if (killOn && run.output.contains(*killOn)) {
                    ::kill(pid_t(child.processId()), SIGKILL);
                    run.killed = true;
                    return true;
                }
                return false;
            },
            240s);
        if (child.state() != QProcess::NotRunning && !run.killed)
            child.kill();
        child.waitForFinished(10000);
        run.output += QString::fromUtf8(child.readAll());
        run.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
        return run;
    }

    QTemporaryDir folder;
    QString a, b;
};

// What another copy must hold of each synced table: the rows' identities and the fields the
// phases set (titles, names, contents, the deletion flag).
struct CutTable {
    const char *table;
    const char *row;
};
const CutTable kCutTables[] = {
    {"zorv_note", "uuid || ' ' || title || ' ' || coalesce(noteType, '') || ' ' || deleted"},
    {"zorv_doc_repository", "uuid || ' ' || title || ' ' || deleted"},
    {"zorv_doc_group", "uuid || ' ' || title || ' ' || docRepoId || ' ' || deleted"},
    {"zorv_doc_node", "uuid || ' ' || title || ' ' || docGroupId || ' ' || deleted"},
    {"zorv_doc_node_content", "docNodeId || ' ' || coalesce(textContent, '') || ' ' || deleted"},
    {"zorv_task", "uuid || ' ' || name || ' ' || deleted"},
    {"zorv_task_node", "uuid || ' ' || name || ' ' || taskId || ' ' || deleted"},
    {"zorv_task_node_note_record", "taskNodeId || ' ' || coalesce(content, '') || ' ' || deleted"},
    {"zorv_tag", "name || ' ' || deleted"},
    {"zorv_link_set", "uuid || ' ' || title || ' ' || deleted"},
    {"zorv_link", "uuid || ' ' || title || ' ' || linkSetId || ' ' || deleted"},
    {"zorv_file_info", "uuid || ' ' || name || ' ' || deleted"},
};

} // namespace

TEST_F(CutHandOffTest, RowsCommittedBeforeAKillReachAnotherCopyAfterTheRestart) {
    a = addSpace(QStringLiteral("file"), folderServer(folder.path()));
    b = addSpace(QStringLiteral("file"), folderServer(folder.path()));
    ASSERT_TRUE(BoxStore::instance().flushAll()); // the children read the spaces' configuration

    const ChildRun before = phase("before");
    ASSERT_EQ(before.exitCode, 0) << before.output.toStdString();
    const ChildRun cut = phase("cut", QStringLiteral("committed"));
    ASSERT_TRUE(cut.killed) << cut.output.toStdString();
    // The kill left every row of the cut phase marked in A's database.
    const int marked = cutPendingCount(a);
    EXPECT_GE(marked, 14);
    test::run(LocalDatabase::close());

    const ChildRun restart = phase("restart");
    ASSERT_EQ(restart.exitCode, 0) << restart.output.toStdString();
    EXPECT_TRUE(restart.output.contains(QStringLiteral("pending 0"))) << restart.output.toStdString();

    // Another copy on the same back end finds every row A holds, as A holds it.
    ASSERT_TRUE(test::run(ZorvkeepServiceImpl::getInstance(b).initializeClient()));
    ASSERT_TRUE(test::run(ZorvkeepServiceImpl::getInstance(b).downloadAllData()));
    for (const CutTable &t : kCutTables) {
        SCOPED_TRACE(t.table);
        const QString sql = QStringLiteral("SELECT %1 FROM %2 ORDER BY 1").arg(QLatin1String(t.row), QLatin1String(t.table));
        const QStringList onA = column(a, sql);
        const QStringList onB = column(b, sql);
        EXPECT_FALSE(onA.isEmpty());
        for (const QString &row : onA)
            EXPECT_TRUE(onB.contains(row)) << row.toStdString() << "\nB holds:\n" << onB.join(u'\n').toStdString();
    }
    // The edit and the delete made before the kill are what B shows.
    EXPECT_TRUE(column(b, QStringLiteral("SELECT title FROM zorv_note WHERE uuid = ?"), sqlArgs(uid(QStringLiteral("edited"))))
                    .contains(QStringLiteral("断电前改的标题")));
    EXPECT_EQ(column(b, QStringLiteral("SELECT deleted FROM zorv_note WHERE uuid = ?"), sqlArgs(uid(QStringLiteral("deleted")))),
              QStringList{QStringLiteral("1")});
    EXPECT_EQ(column(b, QStringLiteral("SELECT deleted FROM zorv_task WHERE uuid = ?"), sqlArgs(uid(QStringLiteral("task-deleted")))),
              QStringList{QStringLiteral("1")});
}

// The marks go as the rows reach the cache, for every kind, so nothing is offered twice; rows
// that came from another device are not offered back.
TEST_F(CutHandOffTest, HandOffsThatReachTheCacheAndRowsFromAnotherDeviceLeaveNoMarks) {
    a = addSpace(QStringLiteral("file"), folderServer(folder.path()));
    cutWriteRowsToChange(a);
    cutWriteEveryKind(a);
    EXPECT_TRUE(test::waitUntil([&] { return ChangeCourse::running() == 0 && cutPendingCount(a) == 0; }, 60s))
        << cutPendingMarks(a).toStdString();

    const QList<Json> notes = rowsOf(3, [](int i) {
        return noteRow(QStringLiteral("from-other-%1").arg(i), QStringLiteral("别处的笔记 %1").arg(i));
    });
    const QList<Json> tasks{taskRow(QStringLiteral("other-task"), QStringLiteral("别处的任务"))};
    ZorvkeepMessageReceiver &receiver = ZorvkeepServiceImpl::getInstance(a).messageReceiver();
    for (const zorvkeep::ZorvkeepMessage &m : {dataMessage(QStringLiteral("note"), notes), dataMessage(QStringLiteral("task"), tasks)}) {
        test::run(receiver.onMessage(m));
        test::run(receiver.onMessageEnd());
    }
    EXPECT_EQ(column(a, QStringLiteral("SELECT COUNT(*) FROM zorv_note WHERE title LIKE '别处的笔记%'")), QStringList{QStringLiteral("3")});
    EXPECT_TRUE(test::waitUntil([&] { return cutPendingCount(a) == 0; })) << cutPendingMarks(a).toStdString();
    // A later local edit of such a row is offered again.
    ZorvNote mine = *test::run(NoteServiceImpl::getInstance(a).queryNoteByUuid(uid(QStringLiteral("from-other-0"))));
    mine.title = QStringLiteral("本机改过");
    mine.updateTime = Moment::now();
    holdCutHandOffs();
    test::run(NoteServiceImpl::getInstance(a).updateNote(mine));
    EXPECT_EQ(cutPendingCount(a), 1);
    // The pass offers it while its own hand-off is still held.
    ZorvkeepServiceImpl::setHandOffGateForTests({});
    EXPECT_TRUE(test::run(ZorvkeepServiceImpl::getInstance(a).offerPendingRows()));
    EXPECT_EQ(cutPendingCount(a), 0) << cutPendingMarks(a).toStdString();
    cutHandOffsHeld = false;
    EXPECT_TRUE(test::waitUntil([] { return ChangeCourse::running() == 0; }, 60s));
}

// A local write whose hand-off has not recorded it in the merge box yet (still on its way, or cut
// by a kill) met an older copy of the row from another device: the merge went by the box's copy,
// older still, and stored the other device's over the newer local write, which then no copy had.
TEST_F(CutHandOffTest, AnOlderCopyFromAnotherDeviceDoesNotReplaceALocalWriteStillOnItsWay) {
    a = addSpace(QStringLiteral("file"), folderServer(folder.path()));
    ZorvkeepMessageReceiver &receiver = ZorvkeepServiceImpl::getInstance(a).messageReceiver();
    // A row from another device first: the merge box is set up, and local rows go into it.
    test::run(receiver.onMessage(dataMessage(QStringLiteral("note"), {noteRow(QStringLiteral("earlier"), QStringLiteral("别处的笔记"))})));
    test::run(receiver.onMessageEnd());
    DocServiceImpl &docs = DocServiceImpl::getInstance(a);
    ZorvDocRepository repository;
    repository.title = QStringLiteral("库");
    test::run(docs.createDocRepository(repository));
    ZorvDocGroup group;
    group.docRepoId = repository.uuid;
    group.title = QStringLiteral("分组");
    group.orderIndex = 1;
    test::run(docs.createDocGroup(group));
    ZorvNote note;
    note.title = QStringLiteral("本机的笔记");
    const QString noteUuid = test::run(NoteServiceImpl::getInstance(a).createNote(note))->uuid;
    ASSERT_TRUE(test::waitUntil([] { return ChangeCourse::running() == 0; }, 60s));
    const ZorvDocGroup firstGroup = *test::run(docs.queryDocGroup(group.uuid));
    const ZorvNote firstNote = *test::run(NoteServiceImpl::getInstance(a).queryNoteByUuid(noteUuid));

    // Another device changed each row a millisecond after its first version; this device's own
    // changes come later still, and their hand-offs are held.
    const auto after = [](const std::optional<Moment> &t) { return Moment::fromMillisecondsSinceEpoch(t->millisecondsSinceEpoch() + 1); };
    ZorvDocGroup otherGroup = firstGroup;
    otherGroup.title = QStringLiteral("别处改名");
    otherGroup.updateTime = after(firstGroup.updateTime);
    ZorvNote otherNote = firstNote;
    otherNote.title = QStringLiteral("别处改名");
    otherNote.updateTime = after(firstNote.updateTime);
    const qint64 past = std::max(otherGroup.updateTime->millisecondsSinceEpoch(), otherNote.updateTime->millisecondsSinceEpoch());
    ASSERT_TRUE(test::waitUntil([past] { return QDateTime::currentMSecsSinceEpoch() > past + 2; }));
    holdCutHandOffs();
    ZorvDocGroup moved = firstGroup;
    moved.orderIndex = 150;
    test::run(docs.updateDocGroup(moved));
    ZorvNote renamed = firstNote;
    renamed.title = QStringLiteral("本机改名");
    ASSERT_TRUE(test::run(NoteServiceImpl::getInstance(a).updateNote(renamed)).isSuccess());

    for (const zorvkeep::ZorvkeepMessage &m : {dataMessage(QStringLiteral("docGroup"), {otherGroup.toJson()}),
                                               dataMessage(QStringLiteral("note"), {otherNote.toJson()})}) {
        test::run(receiver.onMessage(m));
        test::run(receiver.onMessageEnd());
    }
    EXPECT_EQ(column(a, QStringLiteral("SELECT orderIndex FROM zorv_doc_group WHERE uuid = ?"), sqlArgs(group.uuid)),
              QStringList{QStringLiteral("150")});
    EXPECT_EQ(column(a, QStringLiteral("SELECT title FROM zorv_note WHERE uuid = ?"), sqlArgs(noteUuid)),
              QStringList{QStringLiteral("本机改名")});
    cutHandOffsHeld = false;
    EXPECT_TRUE(test::waitUntil([] { return ChangeCourse::running() == 0; }, 60s));
    EXPECT_EQ(column(a, QStringLiteral("SELECT orderIndex FROM zorv_doc_group WHERE uuid = ?"), sqlArgs(group.uuid)),
              QStringList{QStringLiteral("150")});
}
