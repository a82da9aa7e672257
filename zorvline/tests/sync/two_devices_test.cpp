// Two spaces of one process stand for two devices on one real back end (a
// folder, the WebDAV server, the S3-compatible server; public and private).
// Both change notes, tasks, tags, documents and collections; the changes reach
// the other side through engine messages and through download runs, and both
// databases end with the same live rows.
#include "sync_fixture.h"

#include "features/doc/service/doc_service.h"
#include "features/links_tags/service/link_service.h"
#include "core/log/log_service.h"
#include "features/note/service/note_service.h"
#include "features/links_tags/service/tag_service.h"
#include "features/task/service/task_service.h"
#include "fake_maker_server/fake_maker_server.h"
#include "testsupport/sync_servers.h"
#include "core/cache/data_cache_service.h"
#include "features/sync/service/sync_service.h"
#include "zorvline_client/records/doc_records.h"

#include <QCoro/QCoroTask>
#include <QRegularExpression>

using namespace zorv;
using namespace zorv::synctest;
using namespace std::chrono_literals;

namespace {

// Drives sync between spaces against servers started for each test. BackEndCase picks the server
// and whether keys are used; TwoDevicesTest turns it into one config shared by three spaces, then
// runs the same SQL on their databases and compares the results. DataBeforeSyncTest fills a space
// that has no sync yet, sets sync up afterwards and works through the task queue, reading the
// outcome from the finished task. Messages arrive by timer, so the first test polls for its
// results, while the queue tests wait until the queue is idle.
struct BackEndCase {
    const char *name;
    // Becomes the server type of the spaces and also selects the branch in SetUp, where a value
    // other than file, webdav or private takes the S3 branch.
    const char *serverType;
    // When true, the three spaces share one key set; when false they get none.
    bool secret;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BackEndCase. Without it, failure output would show the struct as raw bytes.
void PrintTo(const BackEndCase &c, std::ostream *os) { *os << c.name; }

class TwoDevicesTest : public SyncTest, public ::testing::WithParamInterface<BackEndCase> {
protected:
    // An upper limit, not a delay: a wait ends as soon as its condition holds. It must leave room
    // for the message timers of both spaces.
    static constexpr auto kWait = 60s;

    void SetUp() override {
        SyncTest::SetUp();
        const BackEndCase c = GetParam();
        QString config;
        if (QLatin1String(c.serverType) == u"file") {
            config = folderServer(folder.path());
        } else if (QLatin1String(c.serverType) == u"webdav") {
            dav = std::make_unique<zorv::test::ApacheDavServer>();
            // A fatal failure leaves SetUp at once; GoogleTest then skips the test body but still
            // calls TearDown.
            ASSERT_TRUE(dav->start()) << dav->error().toStdString();
            config = jsonText(Json{{"url", dav->url()},
                                   {"username", zorv::test::ApacheDavServer::kUser},
                                   {"password", zorv::test::ApacheDavServer::kPassword}});
        } else if (QLatin1String(c.serverType) == u"private") {
            maker = std::make_unique<zorv::test::FakeMakerServer>();
            // The account must exist before a space signs in, with the same address and password
            // as in the config below.
            maker->addEmailAccount(QStringLiteral("devices@example.com"), QStringLiteral("两台设备 password"));
            config = jsonText(Json{{"serverUrl", maker->baseUrl()},
                                   {"email", "devices@example.com"},
                                   {"password", "两台设备 password"}});
        } else {
            s3 = std::make_unique<zorv::test::S3rverServer>();
            ASSERT_TRUE(s3->start()) << s3->error().toStdString();
            config = jsonText(Json{{"endpoint", s3->endpoint()},
                                   {"accessKey", "S3RVER"},
                                   {"secretKey", "S3RVER"},
                                   {"bucket", zorv::test::S3rverServer::kBucket}});
        }
        // Made once for all three spaces, because a space with different keys could not read what
        // the others store.
        const std::optional<QString> keys = c.secret ? std::optional<QString>(privateKeys()) : std::nullopt;
        a = addSpace(QString::fromLatin1(c.serverType), config, keys);
        b = addSpace(QString::fromLatin1(c.serverType), config, keys);
        // The third space gets the same config, but the loop below leaves it out: its client is
        // not set up until the test reloads it.
        c3 = addSpace(QString::fromLatin1(c.serverType), config, keys);
        // Recording starts before the clients do, so that their first events are not missed.
        eventsA = recordEvents(a);
        eventsB = recordEvents(b);
        eventsC = recordEvents(c3);
        // Both devices are listening, and have announced themselves, before anything changes.
        for (const QString &space : {a, b}) {
            ASSERT_TRUE(test::run(ZorvkeepServiceImpl::getInstance(space).initializeClient()));
            ASSERT_TRUE(waitForDeviceRecord(space)) << engineLog(space);
        }
    }
    void TearDown() override {
        // The base class goes first, so the servers outlast whatever it still has to close.
        // Resetting a pointer that was never filled does nothing.
        SyncTest::TearDown();
        dav.reset();
        s3.reset();
        maker.reset();
    }

    QStringList live(const QString &space, const char *sql) { return column(space, QString::fromUtf8(sql)); }
    // Also true when both results are empty, so a wait for arriving rows needs a size or content
    // check beside it.
    bool same(const char *sql) { return live(a, sql) == live(b, sql); }
    bool waitFor(const std::function<bool()> &done) { return test::waitUntil(done, kWait); }
    // The engine's failure lines of a space (its log records), for failure messages.
    std::string engineLog(const QString &space) {
        QStringList lines;
        for (const SystemLog &l : test::run(LogServiceImpl::getInstance(space).queryLogs(std::nullopt, 20)))
            lines << l.message;
        return lines.join(u'\n').toStdString();
    }

    QTemporaryDir folder;
    std::unique_ptr<zorv::test::ApacheDavServer> dav;
    std::unique_ptr<zorv::test::S3rverServer> s3;
    std::unique_ptr<zorv::test::FakeMakerServer> maker;
    QString a, b, c3;
    std::shared_ptr<SyncEventLog> eventsA, eventsB, eventsC;
};

// Each row becomes one string ending in its deleted flag, such as a uuid, a title and 1 for a
// deleted note. Deleted rows stay in the list because deletions must travel too, and the fixed
// order lets two databases be compared directly.
const char *const kNotes = "SELECT uuid || ' ' || title || ' ' || deleted FROM zorv_note ORDER BY uuid";
const char *const kTasks = "SELECT uuid || ' ' || name || ' ' || deleted FROM zorv_task ORDER BY uuid";
// Tags go by name. The test looks for single names in this list and does not compare the whole
// list between devices.
const char *const kTags = "SELECT name || ' ' || deleted FROM zorv_tag ORDER BY name";
const char *const kRepos = "SELECT uuid || ' ' || title || ' ' || deleted FROM zorv_doc_repository ORDER BY uuid";
const char *const kCollections = "SELECT uuid || ' ' || title || ' ' || deleted FROM zorv_link_set ORDER BY uuid";
// Uses the target and the tag's name, not the relation's own uuid, since the receiving side builds
// its relations itself. A relation whose tag row is not there yet drops out of the join.
const char *const kNoteTagRelations =
    "SELECT r.targetId || ' ' || t.name FROM zorv_tag_relation r JOIN zorv_tag t ON t.uuid = r.tagUuid "
    "WHERE r.targetType = 'note' AND r.deleted = 0 ORDER BY r.targetId, t.name";

} // namespace

TEST_P(TwoDevicesTest, ChangesOnBothSidesConvergeThroughMessagesAndDownloads) {
    NoteServiceImpl &notesA = NoteServiceImpl::getInstance(a);
    NoteServiceImpl &notesB = NoteServiceImpl::getInstance(b);

    // A: a tagged note, a task, a tag, a document repository and a collection. B: a note.
    ZorvNote n1;
    n1.title = QStringLiteral("设备甲的笔记 🙂");
    // A JSON array kept as text; its two names are why two relations are expected on B further
    // down.
    n1.tags = QStringLiteral(R"(["工作","旅行✈"])");
    // The stored note replaces the local one, so the later update, deletion check and lookups use
    // the uuid that is in the database.
    n1 = *test::run(notesA.createNote(n1));
    ZorvTask t1;
    t1.name = QStringLiteral("任务一");
    t1 = test::run(TaskServiceImpl::getInstance(a).createTask(t1));
    test::run(TagServiceImpl::getInstance(a).saveTag(ZorvTag(QStringLiteral("独立标签"))));
    ZorvDocRepository repo;
    repo.title = QStringLiteral("文档库");
    test::run(DocServiceImpl::getInstance(a).createDocRepository(repo));
    ZorvLinkSet set;
    set.title = QStringLiteral("收藏夹");
    const ZorvLinkSet storedSet = *test::run(ZorvLinkServiceImpl::getInstance(a).createLinkSet(set));
    ZorvNote n2;
    n2.title = QStringLiteral("设备乙的笔记");
    n2 = *test::run(notesB.createNote(n2));

    // Through the engine's message timers.
    ASSERT_TRUE(waitFor([&] {
        // The sizes keep the wait from ending on two empty lists. Two notes are expected because
        // each side wrote one; the task, repository and collection come from A alone, so B's lists
        // are the ones that must fill.
        return same(kNotes) && live(a, kNotes).size() == 2 && same(kTasks) && live(b, kTasks).size() == 1 &&
               same(kRepos) && live(b, kRepos).size() == 1 && same(kCollections) && live(b, kCollections).size() == 1 &&
               live(b, kTags).join(u'|').contains(QStringLiteral("独立标签"));
    })) << live(a, kNotes).join(u'|').toStdString() << " / " << live(b, kNotes).join(u'|').toStdString()
        << "\nA: " << engineLog(a) << "\nB: " << engineLog(b);
    // The source proves that rows came by message and not by a download run. Notes travel both
    // ways and are checked on both sides; the task and the collection only travel to B. The number
    // of events may vary, hence at least one.
    EXPECT_GE(eventsB->count(ZorvkeepDataType::note, DataChangeSource::remoteMessage), 1);
    EXPECT_GE(eventsA->count(ZorvkeepDataType::note, DataChangeSource::remoteMessage), 1);
    EXPECT_GE(eventsB->count(ZorvkeepDataType::task, DataChangeSource::remoteMessage), 1);
    EXPECT_GE(eventsB->count(ZorvkeepDataType::linkSet, DataChangeSource::remoteMessage), 1);
    // Tag relations of the received note are rebuilt on B.
    ASSERT_TRUE(waitFor([&] { return same(kNoteTagRelations) && live(b, kNoteTagRelations).size() == 2; }))
        << live(b, kNoteTagRelations).join(u'|').toStdString();

    // Changes and deletions both ways: A renames its note and deletes B's; B deletes the task
    // and renames the collection.
    n1.title = QStringLiteral("改过的标题");
    test::run(notesA.updateNote(n1));
    // A can only delete a note it holds. The first wait has already brought n2 over; this states
    // the precondition where it is needed.
    ASSERT_TRUE(waitFor([&] { return live(a, kNotes).join(u'|').contains(n2.uuid); }));
    test::run(notesA.deleteNote({n2.uuid}));
    test::run(TaskServiceImpl::getInstance(b).deleteTask({t1.uuid}));
    // Starts from the row as B received it, so that the title is the only change in the update.
    ZorvLinkSet renamed = *test::run(ZorvLinkServiceImpl::getInstance(b).queryLinkSet(storedSet.uuid));
    renamed.title = QStringLiteral("改名的收藏夹");
    test::run(ZorvLinkServiceImpl::getInstance(b).updateLinkSet(renamed));
    // The devices already agreed before these edits, so agreement alone would end the wait at
    // once. The exact rows prove that the edits arrived: the renamed note ends in 0, and the
    // deleted note and task keep their text and end in 1.
    ASSERT_TRUE(waitFor([&] {
        return same(kNotes) && same(kTasks) && same(kCollections) &&
               live(b, kNotes).contains(n1.uuid + QStringLiteral(" 改过的标题 0")) &&
               live(b, kNotes).contains(n2.uuid + QStringLiteral(" 设备乙的笔记 1")) &&
               live(a, kTasks).contains(t1.uuid + QStringLiteral(" 任务一 1")) &&
               live(a, kCollections).join(u'|').contains(QStringLiteral("改名的收藏夹"));
    })) << live(a, kNotes).join(u'|').toStdString() << " / " << live(b, kNotes).join(u'|').toStdString();

    // Through download runs: both upload their hours and download; a third device reloads
    // every block and ends with the same live rows.
    ASSERT_TRUE(test::run(ZorvkeepServiceImpl::getInstance(a).uploadAllData(false)));
    ASSERT_TRUE(test::run(ZorvkeepServiceImpl::getInstance(b).uploadAllData(false)));
    // Both uploads are finished before either download starts; otherwise A could download before
    // B's rows are on the server.
    ASSERT_TRUE(test::run(ZorvkeepServiceImpl::getInstance(a).downloadAllData()));
    ASSERT_TRUE(test::run(ZorvkeepServiceImpl::getInstance(b).downloadAllData()));
    // Events from blocks are counted apart from those of messages, so the earlier message traffic
    // cannot satisfy these checks.
    EXPECT_GE(eventsA->count(ZorvkeepDataType::note, DataChangeSource::remoteBackup), 1);
    EXPECT_GE(eventsB->count(ZorvkeepDataType::note, DataChangeSource::remoteBackup), 1);
    ASSERT_TRUE(test::run(ZorvkeepServiceImpl::getInstance(c3).reloadAllData())); // blocks only, no messages
    EXPECT_GE(eventsC->count(ZorvkeepDataType::note, DataChangeSource::remoteBackup), 1);

    // C's message timer may still be merging the same rows: wait for quiet agreement.
    const auto converged = [&] {
        // Comparing c3 with a is enough, since a is compared with b in the same step.
        for (const char *sql : {kNotes, kTasks, kRepos, kCollections, kNoteTagRelations})
            if (live(a, sql) != live(b, sql) || live(c3, sql) != live(a, sql))
                return false;
        return true;
    };
    // A timeout is not fatal here, so the loop below still runs and shows which query differs and
    // how.
    EXPECT_TRUE(waitFor(converged));
    for (const char *sql : {kNotes, kTasks, kRepos, kCollections, kNoteTagRelations}) {
        EXPECT_EQ(live(a, sql), live(b, sql)) << sql;
        EXPECT_EQ(live(c3, sql), live(a, sql)) << sql;
    }
    // The 0 after the name is the deleted flag, so the tag must be live and not merely present.
    // This one was saved by itself; the next was created only through the tags of the first note.
    EXPECT_TRUE(live(c3, kTags).join(u'|').contains(QStringLiteral("独立标签 0")));
    EXPECT_TRUE(live(c3, kTags).join(u'|').contains(QStringLiteral("旅行✈ 0")));
}

// Four server types, each without and with keys, make eight runs. The lambda uses the case name as
// the test name, so names must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(BackEnds, TwoDevicesTest,
                         ::testing::Values(BackEndCase{"FolderPublic", "file", false}, BackEndCase{"FolderPrivate", "file", true},
                                           BackEndCase{"WebDavPublic", "webdav", false}, BackEndCase{"WebDavPrivate", "webdav", true},
                                           BackEndCase{"S3Public", "s3", false}, BackEndCase{"S3Private", "s3", true},
                                           BackEndCase{"PrivateServerPublic", "private", false},
                                           BackEndCase{"PrivateServerPrivate", "private", true}),
                         [](const ::testing::TestParamInfo<BackEndCase> &info) { return std::string(info.param.name); });

// Document pages written while a space had no sync reach a second device once
// sync is set up (the table rows packed and uploaded to a real WebDAV server),
// and a record the second device cannot read fails its sync naming the kind
// while the rest of its batch is stored.
namespace {

class DataBeforeSyncTest : public SyncTest {
protected:
    void SetUp() override {
        SyncTest::SetUp();
        ASSERT_TRUE(dav.start()) << dav.error().toStdString();
        davConfig = jsonText(Json{{"url", dav.url()},
                                  {"username", zorv::test::ApacheDavServer::kUser},
                                  {"password", zorv::test::ApacheDavServer::kPassword}});
        // Both settings are static and affect every queue in the process. With no pause after
        // completion and a retry pause that returns at once, a failing task goes through its
        // retries without real waiting.
        SyncServiceImpl::setCompletionPauseForTests(std::chrono::milliseconds(0));
        SyncServiceImpl::setRetryPauseForTests([](std::chrono::milliseconds) -> QCoro::Task<> { co_return; });
    }
    void TearDown() override {
        // All queues become idle before the timers stop and the pauses are put back, because a
        // running task still needs the server and the short pauses.
        for (const QString &id : spaces)
            test::run(SyncServiceImpl::getInstance(id).waitIdle());
        for (const QString &id : spaces)
            SyncServiceImpl::getInstance(id).stopSyncTimer();
        SyncServiceImpl::setRetryPauseForTests({});
        SyncServiceImpl::setCompletionPauseForTests(std::chrono::milliseconds(1000));
        SyncTest::TearDown();
    }

    // A repository with a group and `pages` pages, each with a body, written with no sync set up.
    void writePages(const QString &space, int pages) {
        DocServiceImpl &docs = DocServiceImpl::getInstance(space);
        ZorvDocRepository repo;
        repo.title = QStringLiteral("设备甲的知识库");
        test::run(docs.createDocRepository(repo));
        ZorvDocGroup group;
        group.title = QStringLiteral("分组");
        // The uuid is read from the local object, not from a returned copy. Parents are stored
        // before children, so the group and pages refer to rows that exist.
        group.docRepoId = repo.uuid;
        test::run(docs.createDocGroup(group));
        for (int i = 0; i < pages; ++i) {
            ZorvDocNode node;
            node.title = QStringLiteral("页面 %1").arg(i);
            node.docRepoId = repo.uuid;
            node.docGroupId = group.uuid;
            node.docNodeType = QStringLiteral("richtext");
            test::run(docs.createDocNode(node));
            ZorvDocNodeContent content;
            content.docNodeId = node.uuid;
            content.docRepoId = repo.uuid;
            content.docGroupId = group.uuid;
            content.title = node.title;
            content.docNodeType = node.docNodeType;
            // In a raw string the \n stays a backslash and an n, which is the JSON escape for a
            // line break. A real line break inside the quotes would make the JSON invalid.
            content.docNodeContent = QStringLiteral(R"({"ops":[{"insert":"正文 %1 🙂\n"}]})").arg(i);
            content.textContent = QStringLiteral("正文 %1 🙂").arg(i);
            test::run(docs.updateDocNodeContent(content));
        }
    }
    // Sync is set up on the space: its rows are packed and the queued upload sends them.
    void setUpSyncAndUpload(const QString &space) {
        SpaceConfig config = *test::run(SpaceConfigService::instance().queryConfig(space));
        config.serverType = QStringLiteral("webdav");
        config.serverConfig = davConfig;
        test::run(SpaceConfigService::instance().updateConfig(config));
        DataCacheServiceImpl cache(space);
        // The rows were written before the space had a server, so they are gathered from the
        // tables here. This has to happen before syncCachedData, which uploads what has been
        // cached.
        ASSERT_TRUE(test::run(cache.packLocalData()));
        SyncServiceImpl &queue = SyncServiceImpl::getInstance(space);
        const QString task = test::run(queue.syncCachedData());
        ASSERT_FALSE(task.isEmpty());
        test::run(queue.waitIdle());
        const std::optional<sync::SyncTask> done = test::run(queue.getTask(task));
        // A failed assertion leaves only this helper; the calling test goes on and fails at its
        // own later checks.
        ASSERT_TRUE(done);
        ASSERT_EQ(done->status, SyncTaskStatus::completed) << done->errorMessage.value_or(QString()).toStdString();
    }
    // A download task of the space, run to its end.
    sync::SyncTask download(const QString &space) {
        SyncServiceImpl &queue = SyncServiceImpl::getInstance(space);
        const QString task = test::run(queue.syncData(SyncOperation::download));
        // An ASSERT cannot be used here, as it returns without a value and this function must
        // return a task.
        EXPECT_FALSE(task.isEmpty());
        test::run(queue.waitIdle());
        return *test::run(queue.getTask(task));
    }
    QStringList contents(const QString &space) {
        return column(space, QStringLiteral("SELECT uuid || ' ' || docNodeId || ' ' || docNodeContent || ' ' || top "
                                            "FROM zorv_doc_node_content ORDER BY uuid"));
    }

    zorv::test::ApacheDavServer dav;
    QString davConfig;
};

} // namespace

TEST_F(DataBeforeSyncTest, PagesWrittenBeforeSyncWasSetUpReachTheOtherDeviceWithTheirBodies) {
    const QString a = addSpace();
    writePages(a, 4);
    // Guards the comparison at the end, which two empty lists would pass.
    ASSERT_EQ(contents(a).size(), 4);
    setUpSyncAndUpload(a);

    const QString b = addSpace(QStringLiteral("webdav"), davConfig);
    const sync::SyncTask task = download(b);
    EXPECT_EQ(task.status, SyncTaskStatus::completed) << task.errorMessage.value_or(QString()).toStdString();
    EXPECT_EQ(column(b, QStringLiteral("SELECT COUNT(*) FROM zorv_doc_node WHERE deleted = 0")), QStringList{"4"});
    // The strings hold uuid, node id, body and top, so the second device must have the same ids as
    // well as the same text.
    EXPECT_EQ(contents(b), contents(a));
}

TEST_F(DataBeforeSyncTest, ARecordThatCannotBeReadFailsTheSyncByItsKindAndTheRestArrive) {
    const QString a = addSpace();
    writePages(a, 3);
    // A body whose uuid no reader takes, beside the three good ones.
    test::run(db(a)->execute(QStringLiteral("INSERT INTO zorv_doc_node_content (uuid, title, docNodeContent, top, deleted, "
                                            "createTime, updateTime) VALUES ('not-a-uuid', '坏页', '{}', 0, 0, ?, ?)"),
                             sqlArgs(1704067200000LL, 1704067200000LL)));
    // Keeps rows that start with eight hex digits and a dash; not-a-uuid fails at its first
    // letter. The filter keeps the order by uuid, so the list can be compared with B's directly.
    const QStringList good = contents(a).filter(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-")));
    ASSERT_EQ(good.size(), 3);
    // The helper asserts that the upload completes, so the bad record goes up with the others and
    // the failure belongs to the device that reads it.
    setUpSyncAndUpload(a);

    const QString b = addSpace(QStringLiteral("webdav"), davConfig);
    const sync::SyncTask task = download(b);
    // The sync says it failed, and which kind, also after its retries; the panel shows that text.
    EXPECT_EQ(task.status, SyncTaskStatus::failed);
    EXPECT_GT(task.retryCount, 0);
    const QString error = task.errorMessage.value_or(QString());
    // The text gives the number of unreadable records and their kind; the next check looks for the
    // field that could not be read.
    EXPECT_TRUE(error.contains(QStringLiteral("1 条 docNodeContent 记录无法读取"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("ZorvDocNodeContent.uuid"))) << error.toStdString();
    // The rest of the batch is stored.
    EXPECT_EQ(contents(b), good);
    EXPECT_EQ(column(b, QStringLiteral("SELECT COUNT(*) FROM zorv_doc_node WHERE deleted = 0")), QStringList{"3"});
    const QList<sync::SyncTask> failed = test::run(SyncServiceImpl::getInstance(b).getFailedTasks());
    // One failed task with the same id shows that the retries ran on the task itself and did not
    // add new ones.
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.first().taskId, task.taskId);
}
