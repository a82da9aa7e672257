// Export of a space to a zip archive and its import into another space, on
// real SQLite files, cross-checked with Info-ZIP; crafted archives.
#include "service_fixture.h"
#include "features/doc/service/doc_service.h"
#include "core/event/data_change_notifier.h"
#include "features/files/service/file/file_service.h"
#include "features/files/service/file/web_assets_file_manager.h"
#include "features/files/service/file/zorvline_path_utils.h"
#include "core/space/space_util.h"
#include "zorvline_local/sqlite_database.h"
#include "features/links_tags/service/link_service.h"
#include "features/note/service/note_service.h"
#include "features/note/service/note_sidebar_service.h"
#include "features/ai/service/project/project_service.h"
#include "features/links_tags/service/tag_service.h"
#include "features/task/service/task_records_service.h"
#include "features/task/service/task_service.h"
#include "features/import_export/service/zip/zip_export_service.h"
#include "features/import_export/service/zip/zip_import_service.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/moment.h"
#include "zorvline_shared/zip_archive.h"

#include <QDirIterator>
#include <map>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <iostream>

using namespace zorv;

namespace {

// Says how many of each kind seed() creates, and what is not named stays at zero. A count stands
// for a whole family: a task brings a node, a node note, a file, an issue, a link and a record; a
// document brings a repository, a group, a page and its content; a link set brings one link; a
// project brings a module, a skill, an issue and a permission.
struct ZipSeed {
    int notes = 0, tiedNotes = 0, tasks = 0, docs = 0, linkSets = 0, projects = 0, files = 0;
};

// Works with two spaces: the one from the base fixture, which is exported, and a second with its
// own storage folder, which receives the import. The export and import services are singletons, so
// they are pointed at these spaces for the length of a test. Log lines are collected, because many
// refusals show up nowhere else.
class ZipServiceTest : public ServiceTest {
protected:
    // The base fixture comes first, since the second space is added to the configuration it sets
    // up. The sink's lambda holds this object and must be taken out again in TearDown.
    void SetUp() override {
        ServiceTest::SetUp();
        otherSpaceId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        SpaceConfig c;
        c.uuid = otherSpaceId;
        c.storagePath = otherDir.path();
        test::run(SpaceConfigService::instance().addConfig(c));
        ZipExportService::instance().setSpaceIdForTests(spaceId);
        ZipImportService::instance().setSpaceIdForTests(otherSpaceId);
        previousSink = LogUtil::setSink([this](const QString &line) { logLines.append(line); });
    }
    // Undoes SetUp for the two singletons and puts the earlier sink back before the base fixture
    // closes down. A line logged after this object is gone would otherwise be appended to a
    // destroyed list.
    void TearDown() override {
        ZipExportService::instance().setSpaceIdForTests(QString());
        ZipImportService::instance().setSpaceIdForTests(QString());
        LogUtil::setSink(previousSink);
        ServiceTest::TearDown();
    }

    // Creates records one by one through the services, apart from the tied notes and the projects,
    // which are merged as rows. One tag is added even when the counts are all zero. Large volumes
    // go through seedByMerge instead.
    void seed(const QString &space, const ZipSeed &s) {
        NoteServiceImpl &notes = NoteServiceImpl::getInstance(space);
        for (int i = 0; i < s.notes; ++i) {
            ZorvNote n;
            // Chinese text and an emoji send three-byte and four-byte UTF-8 sequences through the
            // database and the archive.
            n.title = QStringLiteral("笔记 😀 %1").arg(i);
            n.noteContent = QStringLiteral("[]");
            test::run(notes.createNote(n));
        }
        // Notes that share one createTime must page without gaps or repeats.
        QList<Json> tied;
        // One fixed moment for the whole group, so a page boundary that falls inside it cannot be
        // told from the time alone.
        const Moment same = Moment::utc(2024, 1, 2, 3, 4, 5);
        for (int i = 0; i < s.tiedNotes; ++i) {
            ZorvNote n;
            n.title = QStringLiteral("tied %1").arg(i);
            n.createTime = same;
            n.updateTime = same;
            tied.append(n.toJson());
        }
        if (!tied.isEmpty())
            test::run(notes.mergeRows(tied));

        TaskServiceImpl &tasks = TaskServiceImpl::getInstance(space);
        TaskRecordsServiceImpl &records = TaskRecordsServiceImpl::getInstance(space);
        for (int i = 0; i < s.tasks; ++i) {
            ZorvTask t;
            t.name = QStringLiteral("task %1").arg(i);
            // The returned record replaces the local one, because the node below needs the uuid
            // under which the task was stored.
            t = test::run(tasks.createTask(t));
            ZorvTaskNode n;
            n.taskId = t.uuid;
            n.name = QStringLiteral("node");
            n = test::run(tasks.createTaskNode(n));
            test::run(tasks.createTaskNodeNote(n.uuid, QStringLiteral("node note")));
            ZorvTaskNodeFile f;
            f.taskNodeId = n.uuid;
            test::run(records.createTaskFile(f));
            ZorvTaskNodeIssue issue;
            issue.taskNodeId = n.uuid;
            test::run(records.createTaskIssue(issue));
            ZorvTaskNodeLink link;
            link.taskNodeId = n.uuid;
            link.link = QStringLiteral("https://example.org");
            test::run(records.createTaskLink(link));
            ZorvTaskNodeRecord r;
            r.taskId = t.uuid;
            r.taskNodeId = n.uuid;
            r.eventType = QStringLiteral("progress");
            r.eventTime = Moment::now();
            test::run(records.createTaskNodeRecord(r));
        }
        DocServiceImpl &docs = DocServiceImpl::getInstance(space);
        for (int i = 0; i < s.docs; ++i) {
            ZorvDocRepository repo;
            repo.title = QStringLiteral("repo %1").arg(i);
            // Unlike the tasks above, the returned value is not used: the group, page and content
            // below take the uuid from the object passed in.
            test::run(docs.createDocRepository(repo));
            ZorvDocGroup g;
            g.title = QStringLiteral("group");
            g.docRepoId = repo.uuid;
            test::run(docs.createDocGroup(g));
            ZorvDocNode n;
            n.title = QStringLiteral("page");
            n.docRepoId = repo.uuid;
            n.docGroupId = g.uuid;
            test::run(docs.createDocNode(n));
            ZorvDocNodeContent c;
            c.docNodeId = n.uuid;
            c.docRepoId = repo.uuid;
            c.docGroupId = g.uuid;
            c.title = QStringLiteral("内容");
            // No content was created before this call, so the update also has to work as the first
            // write. The archive counts of four entries per document depend on it.
            test::run(docs.updateDocNodeContent(c));
        }
        ZorvLinkServiceImpl &links = ZorvLinkServiceImpl::getInstance(space);
        for (int i = 0; i < s.linkSets; ++i) {
            ZorvLinkSet set;
            set.title = QStringLiteral("set %1").arg(i);
            set = *test::run(links.createLinkSet(set));
            ZorvLink l;
            l.linkSetId = set.uuid;
            l.title = QStringLiteral("item");
            l.type = QStringLiteral("note");
            test::run(links.createLink(l));
        }
        ProjectServiceImpl &projects = ProjectServiceImpl::getInstance(space);
        for (int i = 0; i < s.projects; ++i) {
            const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
            // The project goes in as a row. Taking i milliseconds off the time makes each project
            // slightly older than the one before it.
            Json p = {{"uuid", uuid.toStdString()}, {"title", "project"}, {"deleted", 0},
                      {"createTime", Moment::now().millisecondsSinceEpoch() - i}};
            test::run(projects.mergeRows({p}));
            ZorvProjectModule m;
            m.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
            m.projectUuid = uuid;
            m.title = QStringLiteral("module");
            test::run(projects.createModule(m));
            ZorvProjectSkill skill;
            skill.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
            skill.projectUuid = uuid;
            skill.title = QStringLiteral("skill");
            test::run(projects.createSkill(skill));
            ZorvProjectIssue issue;
            issue.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
            issue.projectUuid = uuid;
            issue.title = QStringLiteral("问题");
            test::run(projects.createIssue(issue));
            ZorvProjectPermission permission;
            permission.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
            permission.projectUuid = uuid;
            permission.permissionType = QStringLiteral("read");
            test::run(projects.updatePermission(permission));
        }
        test::run(TagServiceImpl::getInstance(space).ensureTagExists(QStringLiteral("标签")));
        ZorvWebAssetsFileManager assets(space);
        for (int i = 0; i < s.files; ++i) {
            // Both length and letter vary, so mixed-up files show: file 1 is 1001 times 'b', file
            // 27 is 1027 times 'b', since 27 % 26 = 1.
            QByteArray bytes(1000 + i, char('a' + i % 26));
            test::run(assets.createFile(QStringLiteral("文件 %1.txt").arg(i), bytes));
        }
    }

    // The bulk of a large space as another device hands it on: rows merged in batches.
    void seedByMerge(const QString &space, int notes, int tasks, int docs, int linkSets) {
        // Makes the uuids here rather than leaving them to the services, so that children can
        // refer to parents that are not stored yet. The proportions are those of seed(): six
        // further rows per task, four rows per document and two per link set.
        auto id = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); };
        const Moment now = Moment::now();
        // Changes the record it is given and returns its JSON, so the uuid and the other members
        // must be set before the call. The rows stamped here share one moment, which makes tasks,
        // documents and links tie on their times just as the tied notes do.
        auto stamp = [&now](auto &r) {
            r.createTime = now;
            r.updateTime = now;
            return r.toJson();
        };
        QList<Json> noteRows;
        for (int i = 0; i < notes; ++i) {
            ZorvNote n;
            n.uuid = id();
            n.title = QStringLiteral("笔记 😀 %1").arg(i);
            n.noteContent = QStringLiteral("[]");
            // Notes are the exception to the shared moment: each is one second older than the one
            // before.
            n.createTime = now.addSeconds(-i);
            n.updateTime = n.createTime;
            noteRows.append(n.toJson());
        }
        test::run(NoteServiceImpl::getInstance(space).mergeRows(noteRows));

        TaskRecordsServiceImpl::getInstance(space); // its row stores take the task service's node items
        // The rows are merged in the order of the map's keys, that is by the enum's values and not
        // in the order they are filled in below. Whether a parent goes in before its children is
        // decided there.
        std::map<ZorvkeepDataType, QList<Json>> taskRows;
        for (int i = 0; i < tasks; ++i) {
            ZorvTask t;
            t.uuid = id();
            t.name = QStringLiteral("task %1").arg(i);
            taskRows[ZorvkeepDataType::task].append(stamp(t));
            ZorvTaskNode n;
            n.uuid = id();
            n.taskId = t.uuid;
            n.name = QStringLiteral("node");
            taskRows[ZorvkeepDataType::taskNode].append(stamp(n));
            ZorvTaskNodeNoteRecord note;
            note.uuid = id();
            note.taskNodeId = n.uuid;
            note.type = QStringLiteral("content");
            note.content = QStringLiteral("node note");
            // Only the note's record is handed over. The node notes counted later join this record
            // to a note row that points at it, so the merge must set the node's current note as
            // well.
            taskRows[ZorvkeepDataType::taskNodeNote].append(stamp(note));
            ZorvTaskNodeFile f;
            f.uuid = id();
            f.taskNodeId = n.uuid;
            taskRows[ZorvkeepDataType::taskNodeFile].append(stamp(f));
            ZorvTaskNodeIssue issue;
            issue.uuid = id();
            issue.taskNodeId = n.uuid;
            taskRows[ZorvkeepDataType::taskNodeIssue].append(stamp(issue));
            ZorvTaskNodeLink link;
            link.uuid = id();
            link.taskNodeId = n.uuid;
            link.link = QStringLiteral("https://example.org");
            taskRows[ZorvkeepDataType::taskNodeLink].append(stamp(link));
            ZorvTaskNodeRecord r;
            r.uuid = id();
            r.taskId = t.uuid;
            r.taskNodeId = n.uuid;
            r.eventType = QStringLiteral("progress");
            r.eventTime = now;
            taskRows[ZorvkeepDataType::taskNodeRecord].append(stamp(r));
        }
        for (auto &[kind, rows] : taskRows)
            test::run(TaskServiceImpl::getInstance(space).mergeRows(kind, rows));

        std::map<ZorvkeepDataType, QList<Json>> docRows;
        for (int i = 0; i < docs; ++i) {
            ZorvDocRepository repo;
            repo.uuid = id();
            repo.title = QStringLiteral("repo %1").arg(i);
            docRows[ZorvkeepDataType::docRepository].append(stamp(repo));
            ZorvDocGroup g;
            g.uuid = id();
            g.title = QStringLiteral("group");
            g.docRepoId = repo.uuid;
            docRows[ZorvkeepDataType::docGroup].append(stamp(g));
            ZorvDocNode n;
            n.uuid = id();
            n.title = QStringLiteral("page");
            n.docRepoId = repo.uuid;
            n.docGroupId = g.uuid;
            docRows[ZorvkeepDataType::docNode].append(stamp(n));
            ZorvDocNodeContent c;
            c.uuid = id();
            c.docNodeId = n.uuid;
            c.docRepoId = repo.uuid;
            c.docGroupId = g.uuid;
            c.title = QStringLiteral("内容");
            docRows[ZorvkeepDataType::docNodeContent].append(stamp(c));
        }
        for (auto &[kind, rows] : docRows)
            test::run(DocServiceImpl::getInstance(space).mergeRows(kind, rows));

        QList<Json> sets, items;
        for (int i = 0; i < linkSets; ++i) {
            ZorvLinkSet set;
            set.uuid = id();
            set.title = QStringLiteral("set %1").arg(i);
            sets.append(stamp(set));
            ZorvLink l;
            l.uuid = id();
            l.linkSetId = set.uuid;
            l.title = QStringLiteral("item");
            l.type = QStringLiteral("note");
            items.append(stamp(l));
        }
        // The sets go in before the links that refer to them.
        test::run(ZorvLinkServiceImpl::getInstance(space).mergeRows(ZorvkeepDataType::linkSet, sets));
        test::run(ZorvLinkServiceImpl::getInstance(space).mergeRows(ZorvkeepDataType::link, items));
    }

    // Live rows per table of a space's database; node notes counted as notes whose current body is live.
    std::map<std::string, std::int64_t> liveCounts(const QString &space) {
        // Opens the database by the space's own path and counts in SQL, so the result does not
        // rest on the list queries that the export uses.
        auto db = test::run(LocalDatabase::getInstance(test::run(SpaceUtil::getDatabasePath(space))));
        std::map<std::string, std::int64_t> out;
        // Table names cannot be bound as SQL parameters, so they are joined into the text; they
        // come from this fixed list. COUNT(*) returns one row even for an empty table, so first()
        // has something to read.
        for (const char *table :
             {"zorv_note", "zorv_task", "zorv_task_node", "zorv_task_node_file", "zorv_task_node_issue",
              "zorv_task_node_link", "zorv_task_node_record", "zorv_doc_repository", "zorv_doc_group", "zorv_doc_node",
              "zorv_doc_node_content", "zorv_link_set", "zorv_link", "zorv_project", "zorv_project_module",
              "zorv_project_skill", "zorv_project_issue", "zorv_project_permission", "zorv_tag", "zorv_file_info"})
            out[table] = test::run(db->query(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table) +
                                                 QStringLiteral(" WHERE deleted = 0"), {}))
                             .first()
                             .at(0)
                             .toInt();
        // The join follows recordId, so an older body that the note no longer points at is not
        // counted, nor is a note whose current body is deleted.
        out["node notes"] =
            test::run(db->query(QStringLiteral("SELECT COUNT(*) FROM zorv_task_node_note n JOIN zorv_task_node_note_record r "
                                               "ON r.uuid = n.recordId WHERE n.deleted = 0 AND r.deleted = 0"),
                                {}))
                .first()
                .at(0)
                .toInt();
        return out;
    }

    // Runs an export with the default choice of kinds and no cancelling. The progress list may be
    // left out, and the steps are then dropped.
    ZipExportResult exportAll(const QString &target, QList<std::pair<double, QString>> *progress = nullptr) {
        ZipExportConfig config;
        config.onProgress = [progress](double f, QString text) {
            if (progress)
                progress->append({f, text});
        };
        config.isCancelled = [] { return false; };
        return test::run(ZipExportService::instance().exportToZip(target, config));
    }
    ZipImportResult importAll(const QString &path, QList<std::pair<double, QString>> *progress = nullptr) {
        ZipImportConfig config;
        config.onProgress = [progress](double f, QString text) {
            if (progress)
                progress->append({f, text});
        };
        config.isCancelled = [] { return false; };
        return test::run(ZipImportService::instance().importFromZip(path, config));
    }
    // Runs an outside program and returns its standard output. A non-zero exit code marks the test
    // as failed but does not stop it, so the caller goes on with whatever text there was. The wait
    // ends after 60 seconds.
    static QString zipTool(const QString &program, const QStringList &args, const QString &cwd = QString()) {
        QProcess p;
        if (!cwd.isEmpty())
            p.setWorkingDirectory(cwd);
        p.start(program, args);
        p.waitForFinished(60000);
        EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << " " << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // Writes the entries in the order given, names unchanged, so a test can build archives that
    // the export would not produce. The cancel test relies on that order to know which note is
    // read when.
    static void writeArchive(const QString &path, const QList<std::pair<QString, QByteArray>> &entries) {
        ZipWriter w(path);
        for (const auto &[name, bytes] : entries)
            w.addBytes(name, bytes);
        w.commit();
    }
    // The statistics are pasted in as raw text, so a test can state counts that are untrue or of
    // the wrong type, such as 2.5. The argument must still be one JSON value if the manifest is to
    // parse.
    static QByteArray manifestWith(const char *stats) {
        return QByteArray(R"({"version":"1.0.0","exportTime":"","appVersion":"","dataStats":)") + stats + "}";
    }

    // Storage and output are kept apart: a scan of otherDir shows what an import wrote, and a scan
    // of outDir shows archives and what was left beside them.
    QTemporaryDir otherDir, outDir;
    QString otherSpaceId;
    // Grows over the whole test. A test that runs several imports has to clear it when it counts
    // the lines of one.
    QStringList logLines;
    LogUtil::Sink previousSink;
};

} // namespace

TEST_F(ZipServiceTest, RoundTripCarriesEveryLiveRecordAndTheFileBytes) {
    seed(spaceId, {.notes = 30, .tiedNotes = 50, .tasks = 5, .docs = 4, .linkSets = 3, .projects = 2, .files = 4});
    const DataStats before = test::run(ZipExportService::instance().getDataStats());
    // 30 + 50 notes, 5 tasks, 4 documents, 3 link sets with a link each making 6, and 4 files.
    // Projects have no place in these figures.
    EXPECT_EQ(before, DataStats(80, 5, 4, 6, 4));

    // The two folders do not exist yet, so the export has to create them.
    const QString target = outDir.filePath(QStringLiteral("nested/folder/space.zip"));
    const ZipExportResult exported = exportAll(target);
    ASSERT_TRUE(exported.success) << exported.errorMessage.value_or(QString()).toStdString();
    EXPECT_FALSE(exported.warningMessage);
    // Tasks: task, node, node note, file, issue, link, record; documents: four entries each.
    EXPECT_EQ(exported.stats, ZipDataStats(80, 35, 16, 6, 4));
    // Of them, the records the statistics counted before.
    EXPECT_EQ(exported.exportedRecords, ZipDataStats(before.noteCount, before.taskCount, before.docCount, before.linkCount,
                                                     before.fileCount));

    ZipReader reader(target);
    // A set drops repeats, so a note skipped or written twice at a page boundary leaves it short
    // of 80 while another is missing.
    QSet<QString> noteEntries;
    for (const QString &n : reader.names())
        if (n.startsWith(QStringLiteral("notes/")))
            noteEntries.insert(n);
    EXPECT_EQ(noteEntries.size(), 80); // no note skipped or repeated across pages
    for (const char *group : {"tasks/tasks/", "tasks/nodes/", "tasks/notes/", "tasks/files/", "tasks/issues/",
                              "tasks/links/", "tasks/records/"})
        EXPECT_EQ(reader.names().filter(QString::fromLatin1(group)).size(), 5) << group;
    // The manifest comes last and carries the same counts that the export returns. Comparing the
    // dumped text also pins the order of its members.
    EXPECT_EQ(reader.names().last(), QStringLiteral("manifest.json"));
    const Json manifest = Json::parse(reader.read(reader.indexOf(QStringLiteral("manifest.json"))).toStdString());
    EXPECT_EQ(manifest["dataStats"].dump(), exported.stats.toJson().dump());

    const ZipImportResult imported = importAll(target);
    ASSERT_TRUE(imported.success) << imported.errorMessage.value_or(QString()).toStdString();
    EXPECT_EQ(imported.stats, exported.stats);
    // "失败" stands in the failure lines of the import, so an empty filter means no record was
    // refused without the result saying so.
    EXPECT_EQ(logLines.filter(QStringLiteral("失败")), QStringList());

    // The second space now exports the same records, and holds the same bytes.
    ZipExportService::instance().setSpaceIdForTests(otherSpaceId);
    EXPECT_EQ(test::run(ZipExportService::instance().getDataStats()), before);
    const ZipExportResult again = exportAll(outDir.filePath(QStringLiteral("again.zip")));
    // Node notes come back as the nodes' notes, so the second archive holds every entry again.
    EXPECT_EQ(again.stats, exported.stats);
    ZipReader second(outDir.filePath(QStringLiteral("again.zip")));
    for (const char *group : {"tasks/tasks/", "tasks/nodes/", "tasks/notes/", "tasks/files/", "tasks/issues/",
                              "tasks/links/", "tasks/records/"})
        EXPECT_EQ(second.names().filter(QString::fromLatin1(group)).size(), 5) << group;
    // The returned statistics leave projects and tags out. Comparing the tables covers those kinds
    // too.
    EXPECT_EQ(liveCounts(otherSpaceId), liveCounts(spaceId));
    const QList<ZorvFileInfo> source = test::run(ZorvFileServiceImpl::getInstance(spaceId).queryAllFiles());
    const SpaceAssetFolders folders = test::run(SpaceAssetFolders::of(otherSpaceId));
    int compared = 0;
    for (const ZorvFileInfo &f : source) {
        const auto copy = test::run(ZorvFileServiceImpl::getInstance(otherSpaceId).queryFile(f.uuid));
        ASSERT_TRUE(copy);
        ASSERT_TRUE(copy->path);
        // The folder's canonical form is used because a temporary folder may itself be reached
        // through a symbolic link. The added slash keeps a neighbour whose name merely begins the
        // same way from passing.
        EXPECT_TRUE(copy->path->startsWith(QFileInfo(folders.assets).canonicalFilePath() + u'/'));
        QFile a(*f.path), b(*copy->path);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly));
        ASSERT_TRUE(b.open(QIODevice::ReadOnly));
        EXPECT_EQ(a.readAll(), b.readAll());
        EXPECT_EQ(copy->hash, f.hash);
        EXPECT_EQ(copy->name, f.name);
        ++compared;
    }
    // Guards the loop: had the source listed no files, the comparisons above would have passed
    // without running.
    EXPECT_EQ(compared, 4);
}

// An import says which kinds it brought, so that a list open on the space shows the imported
// records at once (the note list stayed empty until it was reloaded by hand).
TEST_F(ZipServiceTest, AnImportAnnouncesTheKindsItMergedAndTheOpenNoteListShowsThem) {
    seed(spaceId, {.notes = 3, .tasks = 2, .docs = 1});
    const QString target = outDir.filePath(QStringLiteral("space.zip"));
    ASSERT_TRUE(exportAll(target).success);
    NoteSidebarServiceImpl &list = NoteSidebarServiceImpl::getInstance(otherSpaceId);
    // The list is loaded while the space is still empty, so notes that appear later must have come
    // through the announcement and not through this first load.
    test::run(list.loadRecentNotes());
    ASSERT_TRUE(list.noteList.isEmpty());
    QList<ZorvkeepDataType> announced;
    int rows = 0;
    // Registered under this object, which is also the key for removing it. The callback writes to
    // local variables, so it has to be gone before the test ends.
    DataChangeNotifier::getInstance(otherSpaceId).addListener(this, [&](const DataChangeEvent &event) -> QCoro::Task<> {
        if (!announced.contains(event.dataType))
            announced.append(event.dataType);
        // Adds up the rows carried by the events. The sum must stay zero: an event names the kind,
        // and a listener reads the stored version for itself.
        rows += int(event.data.size());
        co_return;
    });
    const ZipImportResult imported = importAll(target);
    ASSERT_TRUE(imported.success) << imported.errorMessage.value_or(QString()).toStdString();
    // The list reloads on its own after the event, so it may still be empty when the import
    // returns. The wait gives it time.
    EXPECT_TRUE(test::waitUntil([&] { return list.noteList.size() == 3; })) << list.noteList.size();
    DataChangeNotifier::getInstance(otherSpaceId).removeListener(this);
    // Asks that these kinds were announced, not that they were the only ones. Child kinds such as
    // node files may be announced as well.
    for (const ZorvkeepDataType kind : {ZorvkeepDataType::note, ZorvkeepDataType::task, ZorvkeepDataType::taskNode,
                                        ZorvkeepDataType::docRepository, ZorvkeepDataType::docGroup,
                                        ZorvkeepDataType::docNode})
        EXPECT_TRUE(announced.contains(kind)) << int(kind);
    // No archive row is handed on as if it were the stored version.
    EXPECT_EQ(rows, 0);
}

// The full volume: more of each kind than one page of its list query.
TEST_F(ZipServiceTest, FullVolumeRoundTripBringsEveryLiveRecordOfEveryKind) {
    // Fills the space in two ways: the bulk by merge, then the tied notes, projects and files
    // through the services. 950 + 50 gives the 1000 notes expected below.
    seedByMerge(spaceId, 950, 600, 700, 600);
    seed(spaceId, {.tiedNotes = 50, .projects = 60, .files = 30});
    const std::map<std::string, std::int64_t> source = liveCounts(spaceId);
    EXPECT_EQ(source.at("zorv_task"), 600);
    EXPECT_EQ(source.at("node notes"), 600);
    EXPECT_EQ(source.at("zorv_project_permission"), 60);
    // Links are counted as sets plus their links, 600 + 600 = 1200.
    EXPECT_EQ(test::run(ZipExportService::instance().getDataStats()), DataStats(1000, 600, 700, 1200, 30));

    const QString target = outDir.filePath(QStringLiteral("full.zip"));
    const ZipExportResult exported = exportAll(target);
    ASSERT_TRUE(exported.success) << exported.errorMessage.value_or(QString()).toStdString();
    // Manifest counts are entries: tasks 7 per task, documents 4 per content, links 2 per collection.
    EXPECT_EQ(exported.stats, ZipDataStats(1000, 4200, 2800, 1200, 30));
    ZipReader reader(target);
    const QStringList names = reader.names();
    // Compares the number of distinct names with the number of names. A record met on two pages
    // would make the first smaller.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size()); // nothing repeated
    EXPECT_EQ(names.filter(QStringLiteral("projects/projects/")).size(), 60);
    EXPECT_EQ(names.filter(QStringLiteral("docs/repo/")).size(), 700);

    const ZipImportResult imported = importAll(target);
    ASSERT_TRUE(imported.success) << imported.errorMessage.value_or(QString()).toStdString();
    EXPECT_EQ(imported.stats, exported.stats);
    EXPECT_EQ(logLines.filter(QStringLiteral("失败")), QStringList());
    // Counts taken before the export, so the export itself is not allowed to change what the
    // source was.
    EXPECT_EQ(liveCounts(otherSpaceId), source);
    ZipExportService::instance().setSpaceIdForTests(otherSpaceId);
    EXPECT_EQ(test::run(ZipExportService::instance().getDataStats()), DataStats(1000, 600, 700, 1200, 30));
    // Checks content as well as numbers: the copy of each file is read back and compared byte by
    // byte.
    for (const ZorvFileInfo &f : test::run(ZorvFileServiceImpl::getInstance(spaceId).queryAllFiles())) {
        const auto copy = test::run(ZorvFileServiceImpl::getInstance(otherSpaceId).queryFile(f.uuid));
        ASSERT_TRUE(copy && copy->path);
        QFile a(*f.path), b(*copy->path);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        EXPECT_EQ(a.readAll(), b.readAll()) << f.uuid.toStdString();
    }
}

TEST_F(ZipServiceTest, InfoZipAcceptsOurArchivesAndItsRebuildImportsTheSame) {
    seed(spaceId, {.notes = 3, .tasks = 2, .docs = 1, .linkSets = 1, .projects = 1, .files = 2});
    const QString target = outDir.filePath(QStringLiteral("ours.zip"));
    const ZipExportResult exported = exportAll(target);
    ASSERT_TRUE(exported.success);
    // With -t, unzip unpacks in memory and checks the CRC of the entries, so a wrong checksum or
    // size ends in a non-zero exit code.
    zipTool(QStringLiteral("unzip"), {QStringLiteral("-t"), target});
    const QStringList lines = zipTool(QStringLiteral("zipinfo"), {QStringLiteral("-l"), target}).split(u'\n');
    QStringList members;
    // zipinfo prints a heading and a total around the members. A member's line starts with its
    // permissions, '-' for a file and 'd' for a folder, which is how they are told apart.
    for (const QString &line : lines)
        if (line.startsWith(u'-') || line.startsWith(u'd')) {
            EXPECT_FALSE(line.startsWith(u'd')) << line.toStdString(); // no directory entries
            // "defX" and "defN" are zipinfo's marks for deflate at maximum and normal level. A
            // stored member would read "stor" and fail here.
            EXPECT_TRUE(line.contains(QStringLiteral(" defX ")) || line.contains(QStringLiteral(" defN ")))
                << line.toStdString();
            members.append(line);
        }
    ASSERT_FALSE(members.isEmpty());
    // The space before the name makes sure that it is the whole entry name and not the end of a
    // longer path.
    EXPECT_TRUE(members.last().endsWith(QStringLiteral(" manifest.json")));

    // Rebuilt by Info-ZIP with directory entries and some members stored.
    const QString tree = outDir.filePath(QStringLiteral("tree"));
    zipTool(QStringLiteral("unzip"), {QStringLiteral("-q"), target, QStringLiteral("-d"), tree});
    const QString rebuilt = outDir.filePath(QStringLiteral("rebuilt.zip"));
    // Run inside the unpacked tree, so the names are relative as in the original. With -r, zip
    // adds entries for the folders themselves, which our own archives do not have.
    zipTool(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-r"), rebuilt, QStringLiteral("notes"),
                                    QStringLiteral("tasks"), QStringLiteral("docs"), QStringLiteral("links")}, tree);
    // Adds to the same archive, this time with -0, so these members are stored without
    // compression. The import then has to read both methods from one file.
    zipTool(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-0"), rebuilt,
                                    QStringLiteral("projects"), QStringLiteral("tags"), QStringLiteral("files"),
                                    QStringLiteral("manifest.json")}, tree);
    const ZipImportResult imported = importAll(rebuilt);
    ASSERT_TRUE(imported.success) << imported.errorMessage.value_or(QString()).toStdString();
    // The folder entries must not be counted as records, or these figures would be higher than the
    // export's.
    EXPECT_EQ(imported.stats, exported.stats);
}

TEST_F(ZipServiceTest, ProgressStepsAndCancellation) {
    QList<std::pair<double, QString>> steps;
    ASSERT_TRUE(exportAll(outDir.filePath(QStringLiteral("p.zip")), &steps).success);
    // After the opening 0 come eight equal parts, seven kinds and the manifest, each announced at
    // its start: k / 8 for k from 0 to 7. Step 8, at 7 / 8 = 0.875, is the manifest. 0.95 and 1.0
    // close the export.
    const double all[] = {0, 0, 0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875, 0.95, 1.0};
    ASSERT_EQ(steps.size(), 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_DOUBLE_EQ(steps[i].first, all[i]) << i;
    EXPECT_EQ(steps[1].second, QStringLiteral("正在导出笔记..."));
    EXPECT_EQ(steps[8].second, QStringLiteral("正在创建清单文件..."));
    EXPECT_EQ(steps.last().second, QStringLiteral("导出完成"));

    steps.clear();
    ZipExportConfig none;
    // Projects and tags have no switch here and stay in. With the manifest that makes three parts,
    // so the steps fall at 0, 1/3 and 2/3, with the opening and the two closing steps around them.
    none.includeNotes = none.includeTasks = none.includeDocs = none.includeLinks = none.includeFiles = false;
    none.onProgress = [&steps](double f, QString t) { steps.append({f, t}); };
    none.isCancelled = [] { return false; };
    const ZipExportResult empty = test::run(ZipExportService::instance().exportToZip(outDir.filePath(QStringLiteral("n.zip")), none));
    ASSERT_TRUE(empty.success);
    // Projects and tags are exported but not counted, so the statistics stay empty.
    EXPECT_TRUE(empty.stats.isEmpty());
    ASSERT_EQ(steps.size(), 6);
    EXPECT_DOUBLE_EQ(steps[1].first, 0.0);
    EXPECT_DOUBLE_EQ(steps[2].first, 1.0 / 3);
    EXPECT_DOUBLE_EQ(steps[3].first, 2.0 / 3);

    // Cancelled from the first question on. The result must be a failure with its own text, and
    // the target must not appear.
    none.isCancelled = [] { return true; };
    const QString cancelledPath = outDir.filePath(QStringLiteral("c.zip"));
    const ZipExportResult cancelled = test::run(ZipExportService::instance().exportToZip(cancelledPath, none));
    EXPECT_FALSE(cancelled.success);
    EXPECT_EQ(cancelled.errorMessage, QStringLiteral("导出已取消"));
    EXPECT_FALSE(QFile::exists(cancelledPath));
    // The two files are the archives of the exports that succeeded, p.zip and n.zip.
    EXPECT_EQ(QDir(outDir.path()).entryList(QDir::Files).size(), 2); // no temporary left

    // Import: seven kinds, then only projects and tags.
    const QString full = outDir.filePath(QStringLiteral("full.zip"));
    // The manifest claims one record of each kind although the archive holds none. The import
    // still succeeds, and the claim is enough to make it walk the kind.
    writeArchive(full, {{QStringLiteral("manifest.json"),
                         manifestWith(R"({"noteCount":1,"taskCount":1,"docCount":1,"linkCount":1,"fileCount":1})")}});
    steps.clear();
    ASSERT_TRUE(importAll(full, &steps).success);
    // The walk fills the range from 0.1 to 1.0 in equal parts: 0.1 + 0.9 * k / 7, so k = 1 gives
    // 0.2286. The table is rounded to four decimals, hence the tolerance of half a unit in the
    // last one.
    const double seven[] = {0.0, 0.1, 0.1, 0.2286, 0.3571, 0.4857, 0.6143, 0.7429, 0.8714, 1.0};
    ASSERT_EQ(steps.size(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(steps[i].first, seven[i], 0.00005) << i;
    EXPECT_EQ(steps[2].second, QStringLiteral("正在导入笔记..."));
    const QString bare = outDir.filePath(QStringLiteral("bare.zip"));
    // Without counts the five counted kinds are skipped, leaving projects and tags: 0.1 and 0.1 +
    // 0.9 / 2 = 0.55.
    writeArchive(bare, {{QStringLiteral("manifest.json"), manifestWith("{}")}});
    steps.clear();
    ASSERT_TRUE(importAll(bare, &steps).success);
    ASSERT_EQ(steps.size(), 5);
    EXPECT_DOUBLE_EQ(steps[2].first, 0.1);
    EXPECT_DOUBLE_EQ(steps[3].first, 0.55);
    EXPECT_EQ(steps[3].second, QStringLiteral("正在导入标签..."));

    ZipImportConfig stop;
    stop.onProgress = [](double, QString) {};
    stop.isCancelled = [] { return true; };
    EXPECT_EQ(test::run(ZipImportService::instance().importFromZip(full, stop)).errorMessage, QStringLiteral("导入已取消"));
}

TEST_F(ZipServiceTest, ImportFailureTexts) {
    const QString noManifest = outDir.filePath(QStringLiteral("a.zip"));
    // A well-formed archive with a note but no manifest is refused before the note is looked at.
    writeArchive(noManifest, {{QStringLiteral("notes/note_x.json"), "{}"}});
    EXPECT_EQ(importAll(noManifest).errorMessage, QStringLiteral("无法读取清单文件"));
    const QString badCount = outDir.filePath(QStringLiteral("b.zip"));
    // A count must be a whole number. 2.5 makes the whole manifest unreadable rather than being
    // rounded.
    writeArchive(badCount, {{QStringLiteral("manifest.json"), manifestWith(R"({"noteCount":2.5})")}});
    EXPECT_EQ(importAll(badCount).errorMessage, QStringLiteral("无法读取清单文件"));
    const QString future = outDir.filePath(QStringLiteral("c.zip"));
    // The version alone is enough for the manifest to be read, so this archive gets as far as the
    // version check and has its own error text.
    writeArchive(future, {{QStringLiteral("manifest.json"), R"({"version":"2.0.0"})"}});
    EXPECT_EQ(importAll(future).errorMessage, QStringLiteral("不兼容的版本: 2.0.0"));
    EXPECT_EQ(importAll(outDir.filePath(QStringLiteral("none.zip"))).errorMessage, QStringLiteral("文件不存在"));
    const QString garbage = outDir.filePath(QStringLiteral("g.zip"));
    QFile g(garbage);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write("not a zip");
    g.close();
    // Only the beginning is compared, as the rest describes what the reader stumbled over.
    EXPECT_TRUE(importAll(garbage).errorMessage->startsWith(QStringLiteral("导入失败: ")));
    // Reading a manifest from a file that is no archive gives an empty result and does not throw.
    EXPECT_FALSE(test::run(ZipImportService::instance().readManifest(garbage)));
    // Reading does not judge the version: the manifest comes back whole, and it is the import that
    // refuses 2.0.0.
    const auto read = test::run(ZipImportService::instance().readManifest(future));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->version, QStringLiteral("2.0.0"));
}

TEST_F(ZipServiceTest, AnExportThatCannotWriteFailsWithItsTextAndLeavesNothing) {
    // A plain file stands where the target path needs a folder, so the folder cannot be created.
    QFile blocker(outDir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString target = outDir.filePath(QStringLiteral("file/space.zip"));
    const ZipExportResult r = exportAll(target);
    EXPECT_FALSE(r.success);
    ASSERT_TRUE(r.errorMessage);
    EXPECT_TRUE(r.errorMessage->startsWith(QStringLiteral("导出失败: "))) << r.errorMessage->toStdString();
    EXPECT_FALSE(r.filePath);
    // The blocking file must be the sole entry left, which also rules out a temporary file beside
    // it.
    EXPECT_EQ(QDir(outDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("file")});
}

// A page deleted in its tree and a deleted task stay out of the archive with what hangs
// on them: the page's content, the task's items and their notes, files, issues and links.
TEST_F(ZipServiceTest, DeletedPagesAndTasksStayOutOfTheArchive) {
    seed(spaceId, {.tasks = 2, .docs = 2});
    DocServiceImpl &docs = DocServiceImpl::getInstance(spaceId);
    const QList<ZorvDocNode> pages = test::run(docs.queryDocNodeList(std::nullopt));
    ASSERT_EQ(pages.size(), 2);
    // Deletes the page alone. Its repository and group stay, so those are not among the groups
    // checked below.
    test::run(docs.deleteDocNodeList({pages.first()}));
    TaskServiceImpl &tasks = TaskServiceImpl::getInstance(spaceId);
    const QList<ZorvTask> all = test::run(tasks.queryTaskList(QString(), {}, QString()));
    ASSERT_EQ(all.size(), 2);
    test::run(tasks.deleteTask({all.first().uuid}));

    const QString target = outDir.filePath(QStringLiteral("space.zip"));
    const ZipExportResult exported = exportAll(target);
    ASSERT_TRUE(exported.success) << exported.errorMessage.value_or(QString()).toStdString();
    ZipReader reader(target);
    // Two families were seeded and one of each was deleted, so exactly one entry per group must
    // remain. None would mean that the deletion reached too far, two that it was ignored.
    for (const char *group : {"docs/node/", "docs/content/", "tasks/tasks/", "tasks/nodes/", "tasks/notes/",
                              "tasks/files/", "tasks/issues/", "tasks/links/", "tasks/records/"})
        EXPECT_EQ(reader.names().filter(QString::fromLatin1(group)).size(), 1) << group;
    EXPECT_EQ(test::run(ZipExportService::instance().getDataStats()).docCount, 1);
}

// The file belongs to the first node alone, yet it is counted once for each node of its task: 1 +
// 3 + 3 = 7. In the archive it stands once. The entry count for tasks can therefore be higher than
// the number of entries.
TEST_F(ZipServiceTest, ATaskNodeFileReachedThroughThreeNodesCountsThree) {
    TaskServiceImpl &tasks = TaskServiceImpl::getInstance(spaceId);
    ZorvTask t;
    t.name = QStringLiteral("t");
    t = test::run(tasks.createTask(t));
    QString firstNode;
    for (int i = 0; i < 3; ++i) {
        ZorvTaskNode n;
        n.taskId = t.uuid;
        // The returned node replaces the local one, because its uuid is kept for the file below.
        n = test::run(tasks.createTaskNode(n));
        if (firstNode.isEmpty())
            firstNode = n.uuid;
    }
    ZorvTaskNodeFile f;
    f.taskNodeId = firstNode;
    test::run(TaskRecordsServiceImpl::getInstance(spaceId).createTaskFile(f));
    const QString target = outDir.filePath(QStringLiteral("t.zip"));
    const ZipExportResult r = exportAll(target);
    EXPECT_EQ(r.stats.taskCount, 1 + 3 + 3); // the task, three nodes, the file three times
    ZipReader reader(target);
    EXPECT_EQ(reader.names().filter(QStringLiteral("tasks/files/")).size(), 1);
}

TEST_F(ZipServiceTest, PathsFromACraftedArchiveStayInTheAssetFolder) {
    const QString safe = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Builds a file's metadata with a hash that matches no content, so every accepted file must
    // also produce a mismatch.
    auto meta = [](const QString &uuid, std::optional<QString> name) {
        Json j = {{"uuid", uuid.toStdString()}, {"hash", "0000"}};
        j["name"] = name ? Json(name->toStdString()) : Json(nullptr);
        return QByteArray::fromStdString(j.dump());
    };
    QList<std::pair<QString, QByteArray>> entries;
    const QStringList badUuids = {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b"),
                                  QStringLiteral("../../escape")};
    // The metadata entry has a harmless name made unique by the list's length, so the bad uuid
    // inside is what gets judged. The content entry carries that uuid in its name and would be
    // found if the uuid were accepted.
    for (const QString &bad : badUuids) {
        entries.append({QStringLiteral("files/meta/x%1.json").arg(entries.size()), meta(bad, QStringLiteral("f.txt"))});
        entries.append({QStringLiteral("files/content/") + bad + QStringLiteral(".bin"), "evil"});
    }
    // These files have good uuids but awkward names. The last path part is kept, so "a/b/c.txt"
    // becomes "c.txt" and "\x" becomes "x"; ".." leaves no usable name, and the file is stored as
    // its uuid with ".bin".
    const QString names[] = {QStringLiteral("a/b/c.txt"), QStringLiteral(".."), QStringLiteral("\\x")};
    QStringList good;
    for (const QString &name : names) {
        const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        good.append(uuid);
        entries.append({QStringLiteral("files/meta/") + uuid + QStringLiteral(".json"), meta(uuid, name)});
        entries.append({QStringLiteral("files/content/") + uuid + QStringLiteral(".bin"), name.toUtf8()});
    }
    // Entry names are only matched by prefix, never used as paths.
    entries.append({QStringLiteral("../outside.bin"), "x"});
    entries.append({QStringLiteral("/abs/outside.bin"), "x"});
    entries.append({QStringLiteral("files\\content\\..\\..\\win.bin"), "x"});
    // Claims 8 files, 5 with bad uuids and 3 with good ones. The import reports the 3 it stored,
    // not the number claimed.
    entries.append({QStringLiteral("manifest.json"), manifestWith(R"({"fileCount":8})")});
    const QString archive = outDir.filePath(QStringLiteral("crafted.zip"));
    writeArchive(archive, entries);

    const ZipImportResult r = importAll(archive);
    ASSERT_TRUE(r.success);
    EXPECT_EQ(r.stats.fileCount, 3);
    const SpaceAssetFolders folders = test::run(SpaceAssetFolders::of(otherSpaceId));
    const QString assets = QFileInfo(folders.assets).canonicalFilePath();
    // Hidden and system entries are included, so a dot file or a broken symbolic link would be
    // seen as well.
    QDirIterator it(otherDir.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    QStringList written;
    while (it.hasNext()) {
        const QString path = it.next();
        // The space's database and its side files, such as the write-ahead log, lie in the same
        // folder and are not part of the import's files.
        if (path.endsWith(QStringLiteral(".db")) || path.contains(QStringLiteral(".db-")))
            continue;
        // The canonical path has its links and ".." resolved, so this checks where the file really
        // lies and not how its path is spelled.
        EXPECT_TRUE(QFileInfo(path).canonicalFilePath().startsWith(assets + u'/')) << path.toStdString();
        EXPECT_FALSE(QFileInfo(path).isSymLink());
        written.append(QFileInfo(path).fileName());
    }
    written.sort();
    QStringList expected{QStringLiteral("c.txt"), QStringLiteral("x"), good[1] + QStringLiteral(".bin")};
    expected.sort();
    EXPECT_EQ(written, expected);
    const auto record = test::run(ZorvFileServiceImpl::getInstance(otherSpaceId).queryFile(good[0]));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->name, QStringLiteral("c.txt"));
    // The content of each good file is its original name, and "a/b/c.txt" has 9 bytes.
    EXPECT_EQ(record->size, 9);
    // The hash is the one of the bytes written, not the archive's claim; the mismatch is logged.
    EXPECT_EQ(record->hash->size(), 64);
    EXPECT_EQ(logLines.filter(QStringLiteral("文件哈希不一致: ") + good[0]).size(), 1);
    EXPECT_FALSE(QFile::exists(outDir.filePath(QStringLiteral("outside.bin"))));
}

// A NUL inside an entry name (patched into both headers) ends the name for the reader: the
// entry matches no content and nothing is written for it.
TEST_F(ZipServiceTest, AnEntryNameWithANulWritesNothing) {
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString archive = outDir.filePath(QStringLiteral("nul.zip"));
    writeArchive(archive, {{QStringLiteral("files/meta/") + uuid + QStringLiteral(".json"),
                            QByteArray::fromStdString(Json{{"uuid", uuid.toStdString()}, {"name", "n.txt"}}.dump())},
                           {QStringLiteral("files/content/") + uuid + QStringLiteral("#/../../nul.bin"), "evil"},
                           {QStringLiteral("manifest.json"), manifestWith(R"({"fileCount":1})")}});
    // Changes the finished archive on disk, because the name is wanted as no ordinary writing
    // would give it. '#' holds the place of the NUL, so lengths and offsets stay right, and an
    // entry's CRC covers its data and not its name.
    QFile f(archive);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    const QByteArray marked = (uuid + QStringLiteral("#/../../")).toUtf8();
    int patched = 0;
    // The uuid is plain ASCII, so its length in characters is also the offset in bytes of the '#'
    // after it.
    for (qsizetype at = bytes.indexOf(marked); at >= 0; at = bytes.indexOf(marked, at + 1), ++patched)
        bytes[at + uuid.size()] = '\0';
    EXPECT_EQ(patched, 2); // the local header and the central directory
    // Reading moved the position to the end. Without going back, the changed bytes would be
    // appended to the old ones.
    f.seek(0);
    f.write(bytes);
    f.close();

    const ZipImportResult r = importAll(archive);
    // Both outcomes are accepted: the archive may be refused as a whole, or be imported with no
    // file taken.
    if (r.success) {
        EXPECT_EQ(r.stats.fileCount, 0);
    }
    // Whatever the outcome, the space may hold nothing but its database files.
    QDirIterator it(otherDir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        EXPECT_TRUE(path.contains(QStringLiteral(".db"))) << path.toStdString();
    }
    EXPECT_FALSE(QFile::exists(outDir.filePath(QStringLiteral("nul.bin"))));
}

TEST_F(ZipServiceTest, AnExportAboveTheImportLimitIsWrittenWithAWarning) {
    // Incompressible bytes just above 100 MiB: the archive passes the limit.
    QByteArray bytes(104857600 + 4096, Qt::Uninitialized);
    // A fixed seed gives the same bytes in each run, so the size of the archive does not vary.
    QRandomGenerator gen(37);
    // Fills the buffer as 32-bit numbers. Its size is a multiple of four, so no byte at the end is
    // left uninitialized.
    gen.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    ASSERT_TRUE(test::run(ZorvWebAssetsFileManager(spaceId).createFile(QStringLiteral("big.bin"), bytes)));
    // Frees the 100 MB copy before the export needs memory of its own.
    bytes.clear();
    ZipExportConfig config;
    config.includeNotes = config.includeTasks = config.includeDocs = config.includeLinks = false;
    config.onProgress = [](double, QString) {};
    config.isCancelled = [] { return false; };
    const QString target = outDir.filePath(QStringLiteral("big.zip"));
    const ZipExportResult r = test::run(ZipExportService::instance().exportToZip(target, config));
    ASSERT_TRUE(r.success);
    EXPECT_GT(QFileInfo(target).size(), 104857600);
    // The archive is complete and the export counts as a success. The warning is the user's one
    // hint that the import will turn the file down, as the last line of this test shows.
    EXPECT_EQ(r.warningMessage, ZipExportService::kTooLargeWarning);
    EXPECT_EQ(importAll(target).errorMessage, QStringLiteral("文件过大（最大100MB）"));
}

// Records are merged in batches; a record the store refuses costs only itself.
TEST_F(ZipServiceTest, ARefusedRecordIsLoggedAndTheRestOfItsBatchImports) {
    QList<std::pair<QString, QByteArray>> entries;
    QStringList good;
    for (int i = 0; i < 3; ++i) {
        const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        good.append(uuid);
        ZorvNote n;
        n.uuid = uuid;
        n.title = QStringLiteral("笔记 %1 😀").arg(i);
        n.createTime = n.updateTime = Moment::utc(2024, 1, 2, 3, 4, i);
        entries.append({QStringLiteral("notes/note_") + uuid + QStringLiteral(".json"), QByteArray::fromStdString(n.toJson().dump())});
        // The bad note goes in after the second good one, so the batch has good records on both
        // sides of it. Its uuid is a list and its time a word, neither of which the store can
        // take.
        if (i == 1)
            entries.append({QStringLiteral("notes/note_bad.json"),
                            QByteArray::fromStdString(Json{{"uuid", Json::array({1, 2})}, {"createTime", "later"}}.dump())});
    }
    entries.append({QStringLiteral("manifest.json"), manifestWith(R"({"noteCount":4})")});
    const QString archive = outDir.filePath(QStringLiteral("one-bad.zip"));
    writeArchive(archive, entries);

    const ZipImportResult r = importAll(archive);
    ASSERT_TRUE(r.success);
    // The manifest claims 4, the bad one included; the result counts the 3 that were stored.
    EXPECT_EQ(r.stats.noteCount, 3) << logLines.join(u'\n').toStdString();
    EXPECT_EQ(logLines.filter(QStringLiteral("导入笔记失败: notes/note_bad.json")).size(), 1) << logLines.join(u'\n').toStdString();
    for (const QString &uuid : good)
        EXPECT_TRUE(test::run(NoteServiceImpl::getInstance(otherSpaceId).queryNoteByUuid(uuid))) << uuid.toStdString();
}

namespace {

// The extra member is spliced in as text just before the closing brace: {"a":1} with "b":2 becomes
// {"a":1,"b":2}. It can therefore be anything, also something the importer must refuse, without
// being parsed here.
QByteArray zipNoteBytes(const QString &uuid, const QString &title, const std::string &extraMember = {}) {
    ZorvNote n;
    n.uuid = uuid;
    n.title = title;
    n.createTime = n.updateTime = Moment::utc(2024, 5, 6, 7, 8, 9);
    std::string text = n.toJson().dump();
    if (!extraMember.empty())
        text.insert(text.size() - 1, "," + extraMember);
    return QByteArray::fromStdString(text);
}

// A member nested `depth` arrays deep: a few hundred KB that deflate to about a kilobyte.
std::string zipDeepMember(int depth) {
    // The brackets are balanced, so the text is valid JSON and can be refused for its depth alone.
    return "\"deep\":" + std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']');
}

} // namespace

// Records that cannot be taken cost only themselves: each is logged with its entry and the
// reason, and the rest of the archive imports. Deep nesting is refused while parsing, so no
// later copy or dump of the record can run out of stack.
TEST_F(ZipServiceTest, RefusedRecordsAreLoggedAndTheRestImports) {
    const QString good = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString deepFile = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString fineFile = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // 65 * 2^20 letters, which puts the title by itself just over the limit of 64 MiB for a
    // record.
    QByteArray huge = zipNoteBytes(QStringLiteral("huge"), QString(65 << 20, u'a'));
    QByteArray overlong = zipNoteBytes(QStringLiteral("overlong"), QStringLiteral("x"));
    // The bytes are exchanged in the finished text, since a QString could not carry them. The
    // search includes the quotes, so it meets the title and not a letter x elsewhere.
    overlong.replace("\"x\"", "\"\xC0\xAF\""); // "/" in two bytes: not UTF-8
    // One row per kind of refusal, with a piece of the reason that must appear in its log line.
    // The last two are a list where an object is needed and a text that breaks off.
    const struct {
        const char *entry;
        QByteArray bytes;
        const char *reason;
    } refused[] = {
        {"notes/note_deep.json", zipNoteBytes(QStringLiteral("deep"), QStringLiteral("d"), zipDeepMember(300000)), "deeper than 512"},
        {"notes/note_huge.json", huge, "larger than 64 MiB"},
        {"notes/note_overlong.json", overlong, "not UTF-8"},
        {"notes/note_list.json", "[1,2]", "no JSON object"},
        {"notes/note_cut.json", "{\"uuid\":", "parse"},
    };
    // QByteArray shares its data, so the table keeps the bytes and this only gives up one
    // reference to them.
    huge.clear();
    QList<std::pair<QString, QByteArray>> entries;
    for (const auto &r : refused)
        entries.append({QString::fromLatin1(r.entry), r.bytes});
    entries.append({QStringLiteral("notes/note_good.json"), zipNoteBytes(good, QStringLiteral("留下 😀"))});
    auto meta = [](const QString &uuid, const std::string &extra) {
        std::string text = Json{{"uuid", uuid.toStdString()}, {"name", "f.txt"}}.dump();
        if (!extra.empty())
            text.insert(text.size() - 1, "," + extra);
        return QByteArray::fromStdString(text);
    };
    // The metadata of this file is nested too deeply. Its content entry is there and readable, but
    // without metadata the file must not be stored.
    entries.append({QStringLiteral("files/meta/") + deepFile + QStringLiteral(".json"), meta(deepFile, zipDeepMember(300000))});
    entries.append({QStringLiteral("files/content/") + deepFile + QStringLiteral(".bin"), "deep"});
    entries.append({QStringLiteral("files/meta/") + fineFile + QStringLiteral(".json"), meta(fineFile, {})});
    entries.append({QStringLiteral("files/content/") + fineFile + QStringLiteral(".bin"), "fine"});
    entries.append({QStringLiteral("manifest.json"), manifestWith(R"({"noteCount":6,"fileCount":2})")});
    const QString archive = outDir.filePath(QStringLiteral("refused.zip"));
    writeArchive(archive, entries);
    entries.clear();

    const ZipImportResult r = importAll(archive);
    ASSERT_TRUE(r.success) << r.errorMessage.value_or(QString()).toStdString();
    // One of six notes and one of two files remain. The manifest's claims have no bearing on the
    // result.
    EXPECT_EQ(r.stats, ZipDataStats(1, 0, 0, 0, 1)) << logLines.join(u'\n').toStdString();
    for (const auto &refusal : refused) {
        // The prefix, the entry and the separator are all part of the filter, so the line must
        // name the exact entry. One line per refusal means that nothing is tried and reported
        // twice.
        const QStringList lines = logLines.filter(QStringLiteral("导入笔记失败: ") + QString::fromLatin1(refusal.entry) + QStringLiteral(" - "));
        ASSERT_EQ(lines.size(), 1) << refusal.entry << "\n" << logLines.join(u'\n').toStdString();
        EXPECT_TRUE(lines.first().contains(QString::fromLatin1(refusal.reason))) << lines.first().toStdString();
        EXPECT_LT(lines.first().size(), 300); // the reason, not the record
    }
    EXPECT_EQ(logLines.filter(QStringLiteral("读取文件元数据失败: files/meta/") + deepFile).size(), 1) << logLines.join(u'\n').toStdString();
    EXPECT_TRUE(test::run(NoteServiceImpl::getInstance(otherSpaceId).queryNoteByUuid(good)));
    EXPECT_FALSE(test::run(NoteServiceImpl::getInstance(otherSpaceId).queryNoteByUuid(QStringLiteral("deep"))));
    EXPECT_TRUE(test::run(ZorvFileServiceImpl::getInstance(otherSpaceId).queryFile(fineFile)));
    // Asks the file store as well, so a refused file has left no record behind and not merely been
    // left out of the count.
    EXPECT_FALSE(test::run(ZorvFileServiceImpl::getInstance(otherSpaceId).queryFile(deepFile)));
}

// A cancel in the middle of the notes keeps the notes walked before it, and only those, also
// while the next entries are being read; the archive imports whole afterwards.
TEST_F(ZipServiceTest, ACancelAmidTheNotesKeepsTheNotesWalkedBeforeIt) {
    QList<std::pair<QString, QByteArray>> entries{{QStringLiteral("manifest.json"), manifestWith(R"({"noteCount":200,"fileCount":1})")}};
    QStringList uuids;
    for (int i = 0; i < 200; ++i) {
        // The running number is padded to twelve digits, so sorting the uuids as text gives the
        // order in which the notes are walked. The comparison with mid(0, walked) rests on that.
        uuids.append(QStringLiteral("00000042-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')));
        entries.append({QStringLiteral("notes/note_") + uuids.last() + QStringLiteral(".json"),
                        zipNoteBytes(uuids.last(), QStringLiteral("笔记 %1").arg(i))});
    }
    const QString file = QUuid::createUuid().toString(QUuid::WithoutBraces);
    entries.append({QStringLiteral("files/meta/") + file + QStringLiteral(".json"),
                    QByteArray::fromStdString(Json{{"uuid", file.toStdString()}, {"name", "f.txt"}}.dump())});
    entries.append({QStringLiteral("files/content/") + file + QStringLiteral(".bin"), "bytes"});
    const QString archive = outDir.filePath(QStringLiteral("cancel.zip"));
    writeArchive(archive, entries);

    // The three runs use the same space without emptying it in between. That works because the
    // numbers rise: 70 notes include the earlier 0, and 130 include the 70, which are not stored a
    // second time.
    for (const int walked : {0, 70, 130}) {
        // Counts how often the import asks whether to stop. With walked = 70 the answers 1 to 72
        // are no and the 73rd is yes, just before the 71st note, so 70 notes have been walked.
        int calls = 0;
        ZipImportConfig config;
        config.onProgress = [](double, QString) {};
        // The first call comes before the notes, the second before the manifest's entry.
        config.isCancelled = [&calls, walked] { return ++calls > walked + 2; };
        const ZipImportResult r = test::run(ZipImportService::instance().importFromZip(archive, config));
        EXPECT_EQ(r.errorMessage, QStringLiteral("导入已取消"));
        const QList<ZorvNote> stored = test::run(NoteServiceImpl::getInstance(otherSpaceId).queryNoteByUuids(uuids));
        QStringList storedUuids;
        for (const ZorvNote &n : stored)
            storedUuids.append(n.uuid);
        storedUuids.sort();
        EXPECT_EQ(storedUuids, uuids.mid(0, walked)) << walked;
        // Files come after the notes, so none may have been stored when the cancel falls among the
        // notes.
        EXPECT_FALSE(test::run(ZorvFileServiceImpl::getInstance(otherSpaceId).queryFile(file))) << walked;
    }
    const ZipImportResult whole = importAll(archive);
    ASSERT_TRUE(whole.success) << whole.errorMessage.value_or(QString()).toStdString();
    // Reports 200 although 130 of them were already there: the figure counts records taken from
    // the archive, not rows added.
    EXPECT_EQ(whole.stats, ZipDataStats(200, 0, 0, 0, 1));
    EXPECT_EQ(test::run(NoteServiceImpl::getInstance(otherSpaceId).queryNoteByUuids(uuids)).size(), 200);
    EXPECT_TRUE(test::run(ZorvFileServiceImpl::getInstance(otherSpaceId).queryFile(file)));
}

// The manifest is read before anything else, when the user has only picked the file:
// one that is not small is refused at once with a clear line, however well it deflates.
TEST_F(ZipServiceTest, AManifestBeyondAFewKilobytesIsRefused) {
    // The cap is 16 KiB. Spaces put in after the opening brace change the size but not the
    // meaning, so 15 KiB of them still read and 17 KiB do not. The last case is small, about 1 KB,
    // and is refused for its nesting of 600.
    const struct {
        const char *name;
        QByteArray manifest;
        bool readable;
    } cases[] = {
        {"padded within the cap", manifestWith("{}").insert(1, QByteArray(15 << 10, ' ')), true},
        {"padded past the cap", manifestWith("{}").insert(1, QByteArray(17 << 10, ' ')), false},
        {"a 50 MiB version text", QByteArray("{\"version\":\"1.") + QByteArray(50 << 20, '0') + "\"}", false},
        {"nested too deep", QByteArray("{\"x\":") + QByteArray(600, '[') + QByteArray(600, ']') + "}", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The lines are counted per case below, so those of the case before must go.
        logLines.clear();
        const QString archive = outDir.filePath(QStringLiteral("manifest.zip"));
        QFile::remove(archive);
        writeArchive(archive, {{QStringLiteral("manifest.json"), c.manifest}});
        EXPECT_EQ(test::run(ZipImportService::instance().readManifest(archive)).has_value(), c.readable);
        const ZipImportResult r = importAll(archive);
        EXPECT_EQ(r.success, c.readable);
        if (!c.readable) {
            EXPECT_EQ(r.errorMessage, QStringLiteral("无法读取清单文件"));
            ASSERT_FALSE(logLines.filter(QStringLiteral("读取manifest失败: ")).isEmpty());
            // Applies to the two oversized manifests. The deeply nested one fails with another
            // reason.
            if (c.manifest.size() > (16 << 10)) {
                EXPECT_EQ(logLines.filter(QStringLiteral("读取manifest失败: the manifest is larger than 16 KiB (")).size(), 2)
                    << logLines.join(u'\n').toStdString(); // once from each reading
            }
            // The log must give the reason and not quote the manifest, which in one case is 50 MiB
            // long.
            EXPECT_LT(logLines.filter(QStringLiteral("读取manifest失败: ")).first().size(), 300);
        }
    }
}

// Uuids come from other devices too: no entry name an export writes can climb out of the
// folder it is unpacked into, by any unzip tool, and the records still come back.
TEST_F(ZipServiceTest, EntryNamesFromHostileUuidsStayInsideTheirFolder) {
    // Pairs a uuid with the text it must have in an entry name. Slash, backslash, colon and
    // characters outside ASCII are percent-encoded as UTF-8 bytes. '%' is encoded too, so "a%2Fb"
    // becomes "a%252Fb" and cannot meet the name that "a/b" would get.
    const struct {
        QString uuid;
        QString part;
    } names[] = {
        {QStringLiteral("0b7c6f1e-2d4a-4e8f-9a1b-3c5d7e9f1a2b"), QStringLiteral("0b7c6f1e-2d4a-4e8f-9a1b-3c5d7e9f1a2b")},
        {QStringLiteral("../.."), QStringLiteral("..%2F..")},
        {QStringLiteral("/../../../x"), QStringLiteral("%2F..%2F..%2F..%2Fx")},
        {QStringLiteral("a\\..\\b"), QStringLiteral("a%5C..%5Cb")},
        {QStringLiteral("a%2Fb"), QStringLiteral("a%252Fb")},
        {QStringLiteral("笔记"), QStringLiteral("%E7%AC%94%E8%AE%B0")},
        {QStringLiteral("C:x"), QStringLiteral("C%3Ax")},
    };
    // Dots are kept, and that is enough: with the slashes encoded, "../.." becomes the single part
    // "project_..%2F...json", which is no step upwards.
    for (const auto &n : names)
        EXPECT_EQ(ZipExportService::entryName("projects/projects/project_", n.uuid),
                  QStringLiteral("projects/projects/project_") + n.part + QStringLiteral(".json"))
            << n.uuid.toStdString();

    // Project rows take any uuid text.
    QList<Json> rows;
    for (const auto &n : names)
        rows.append(Json{{"uuid", n.uuid.toStdString()}, {"title", "from elsewhere"}, {"deleted", 0},
                         {"createTime", Moment::now().millisecondsSinceEpoch()}});
    test::run(ProjectServiceImpl::getInstance(spaceId).mergeRows(rows));
    // A file row whose bytes lie in the asset folder, under a uuid no folder can have.
    const SpaceAssetFolders folders = test::run(SpaceAssetFolders::of(spaceId));
    QDir().mkpath(folders.assets + QStringLiteral("/kept"));
    QFile bytes(folders.assets + QStringLiteral("/kept/x.txt"));
    ASSERT_TRUE(bytes.open(QIODevice::WriteOnly));
    bytes.write("kept");
    bytes.close();
    ZorvFileInfo file;
    file.uuid = QStringLiteral("../../../escaped");
    file.name = QStringLiteral("x.txt");
    // The path is a proper one inside the asset folder, so the uuid is the one thing wrong with
    // this row.
    file.path = bytes.fileName();
    test::run(ZorvFileServiceImpl::getInstance(spaceId).createFile(file));

    const QString target = outDir.filePath(QStringLiteral("hostile/space.zip"));
    ASSERT_TRUE(exportAll(target).success);
    ZipReader reader(target);
    // Checks the names part by part, which also rules out an empty part from a doubled or trailing
    // slash.
    for (const QString &name : reader.names()) {
        EXPECT_FALSE(name.contains(u'\\')) << name.toStdString();
        EXPECT_FALSE(name.startsWith(u'/')) << name.toStdString();
        for (const QString &part : name.split(u'/'))
            EXPECT_TRUE(part != QStringLiteral("..") && part != QStringLiteral(".") && !part.isEmpty()) << name.toStdString();
    }
    // The metadata is exported under the encoded name, but the content is not, and the log says so
    // once. The export as a whole still succeeds.
    EXPECT_EQ(reader.indexOf(QStringLiteral("files/meta/..%2F..%2F..%2Fescaped.json")) >= 0, true);
    EXPECT_EQ(reader.names().filter(QStringLiteral("files/content/")), QStringList());
    EXPECT_EQ(logLines.filter(QStringLiteral("导出文件 ../../../escaped 失败: ")).size(), 1);
    // Info-ZIP unpacks every entry inside the folder.
    const QString tree = outDir.filePath(QStringLiteral("hostile/tree"));
    zipTool(QStringLiteral("unzip"), {QStringLiteral("-q"), target, QStringLiteral("-d"), tree});
    // Searches from the folder above the tree, so a file that had climbed out of it by a step or
    // two would be found here.
    QDirIterator it(outDir.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        EXPECT_TRUE(path == target || path.startsWith(tree + u'/')) << path.toStdString();
    }

    const ZipImportResult imported = importAll(target);
    ASSERT_TRUE(imported.success);
    QSet<QString> projects; // the project store keeps uuids in lower case
    for (const ZorvProject &p : test::run(ProjectServiceImpl::getInstance(otherSpaceId).queryProjectList()))
        projects.insert(p.uuid);
    // The uuids come back from inside the records, not from the entry names, so their original
    // characters return; "C:x" is looked for as "c:x".
    for (const auto &n : names)
        EXPECT_TRUE(projects.contains(n.uuid.toLower())) << n.uuid.toStdString();
}

namespace {

// An archive of `count` records of one kind, and the table its rows land in.
struct ZipFullDiskCase {
    // Names the case in the test's messages and also the archive's file.
    const char *kind;
    const char *table;
    // The count must agree with the number of records the test writes.
    const char *manifest;
    // Makes the entry for one index. The same index gives the same uuid each time, which is what
    // lets a second import meet the records of the first.
    std::function<std::pair<QString, QByteArray>(int)> entry;
};

// Builds a fixed uuid from the kind and the index: kind 2 and index 5 give
// 00000155-0002-4000-8000-000000000005. The kinds do not collide, and no run differs from another.
QString zipFullDiskUuid(int kind, int i) {
    return QStringLiteral("00000155-%1-4000-8000-%2").arg(kind, 4, 10, QLatin1Char('0')).arg(i, 12, 10, QLatin1Char('0'));
}

// The functions returned here are called after this one has ended, so those that need the time and
// the padding capture them by value. 120 of these characters take 360 bytes in UTF-8.
QList<ZipFullDiskCase> zipFullDiskCases() {
    const Moment when = Moment::utc(2024, 5, 6, 7, 8, 9);
    // Titles long enough that a few hundred records fill the pages the disk has left.
    const QString padding = QString(120, QChar(0x7b14));
    return {
        {"notes", "zorv_note", R"({"noteCount":1200})",
         [](int i) {
             const QString uuid = zipFullDiskUuid(1, i);
             return std::pair{QStringLiteral("notes/note_") + uuid + QStringLiteral(".json"),
                              zipNoteBytes(uuid, QStringLiteral("笔记 %1 😀 ").arg(i) + QString(120, QChar(0x7b14)))};
         }},
        {"tasks", "zorv_task", R"({"taskCount":1200})",
         [when, padding](int i) {
             ZorvTask t;
             t.uuid = zipFullDiskUuid(2, i);
             t.name = QStringLiteral("任务 %1 ").arg(i) + padding;
             t.createTime = t.updateTime = when;
             return std::pair{QStringLiteral("tasks/tasks/task_") + t.uuid + QStringLiteral(".json"),
                              QByteArray::fromStdString(t.toJson().dump())};
         }},
        {"document pages", "zorv_doc_node", R"({"docCount":1200})",
         [when, padding](int i) {
             ZorvDocNode n;
             n.uuid = zipFullDiskUuid(3, i);
             n.title = QStringLiteral("页面 %1 ").arg(i) + padding;
             // No repository or group of this name is in the archive. The rows are stored all the
             // same, so the case can fill one table alone.
             n.docRepoId = QStringLiteral("repo");
             n.docGroupId = QStringLiteral("group");
             n.createTime = n.updateTime = when;
             return std::pair{QStringLiteral("docs/node/node_") + n.uuid + QStringLiteral(".json"),
                              QByteArray::fromStdString(n.toJson().dump())};
         }},
        {"links", "zorv_link", R"({"linkCount":1200})",
         [when, padding](int i) {
             ZorvLink l;
             l.uuid = zipFullDiskUuid(4, i);
             l.title = QStringLiteral("链接 %1 ").arg(i) + padding;
             l.linkSetId = QStringLiteral("set");
             l.targetUuid = zipFullDiskUuid(1, i);
             l.type = QStringLiteral("note");
             l.createTime = l.updateTime = when;
             return std::pair{QStringLiteral("links/items/link_") + l.uuid + QStringLiteral(".json"),
                              QByteArray::fromStdString(l.toJson().dump())};
         }},
    };
}

} // namespace

// The disk fills part way through an import: the import ends with an error that says how many
// records were stored and why the rest were not (not "导入完成"), it stops at the first record
// that could not be stored instead of failing every later one, and once there is room again the
// same archive imports whole, without a second copy of anything.
TEST_F(ZipServiceTest, AnImportThatRunsOutOfDiskSaysWhatItStoredAndCompletesOnceThereIsRoom) {
    constexpr int kRecords = 1200;
    const QString path = test::run(SpaceUtil::getDatabasePath(otherSpaceId));
    // SQLite keeps the page limit set below per connection. It can only affect the import because
    // the import writes through this same database object.
    const std::shared_ptr<SqliteDatabase> db = test::run(LocalDatabase::getInstance(path));
    auto scalar = [&](const QString &sql) { return test::run(db->query(sql)).first().at(0).toInt(); };
    for (const ZipFullDiskCase &c : zipFullDiskCases()) {
        SCOPED_TRACE(c.kind);
        QList<std::pair<QString, QByteArray>> entries{{QStringLiteral("manifest.json"), manifestWith(c.manifest)}};
        for (int i = 0; i < kRecords; ++i)
            entries.append(c.entry(i));
        const QString archive = outDir.filePath(QString::fromLatin1(c.kind) + QStringLiteral(".zip"));
        writeArchive(archive, entries);
        const QString table = QString::fromLatin1(c.table);
        // Taken as a base, so the checks below speak of rows added and not of what the table held.
        const std::int64_t before = scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table);

        // The database file may grow by about 100 KiB more, as when the disk holds little more.
        const std::int64_t pages = scalar(QStringLiteral("PRAGMA page_count"));
        // The limit is set from the present size, so each case starts with the same room however
        // much the earlier ones stored. 24 pages of SQLite's usual 4096 bytes are 96 KiB.
        test::run(db->execute(QStringLiteral("PRAGMA max_page_count = %1").arg(pages + 24)));
        logLines.clear();
        const ZipImportResult full = importAll(archive);
        // Counted in the table itself, so the message and the statistics can be held against what
        // is really there.
        const std::int64_t stored = scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table) - before;
        EXPECT_FALSE(full.success);
        // Some rows must have stayed and some be missing. Otherwise the limit was met too early or
        // not at all, and the checks on the message would prove little.
        EXPECT_GT(stored, 0);
        EXPECT_LT(stored, kRecords);
        const QString message = full.errorMessage.value_or(QString());
        EXPECT_TRUE(message.contains(QStringLiteral("磁盘空间不足"))) << message.toStdString();
        // The two numbers have to add up to 1200: with 300 stored, the message must speak of 300
        // imported and 900 not.
        EXPECT_TRUE(message.contains(QStringLiteral("已导入 %1 条记录，其余 %2 条未导入").arg(stored).arg(kRecords - stored)))
            << message.toStdString() << " / stored " << stored;
        // A case fills one of the four figures and leaves the others at zero, so their sum can be
        // used for every kind.
        EXPECT_EQ(full.stats.noteCount + full.stats.taskCount + full.stats.docCount + full.stats.linkCount, stored);
        // One record could not be stored, and the import stopped there.
        EXPECT_LE(logLines.filter(QStringLiteral("失败: ")).size(), 2) << logLines.join(u'\n').toStdString();

        // Room again: the same archive completes, each record once.
        test::run(db->execute(QStringLiteral("PRAGMA max_page_count = 1073741823")));
        // Takes in the same archive with the rows of the first attempt still there. The result
        // counts all 1200, those already stored included.
        const ZipImportResult again = importAll(archive);
        EXPECT_TRUE(again.success) << again.errorMessage.value_or(QString()).toStdString();
        EXPECT_EQ(again.stats.noteCount + again.stats.taskCount + again.stats.docCount + again.stats.linkCount, kRecords);
        // Both counts must agree. More rows than distinct uuids would mean that a record from the
        // first attempt was stored again.
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table) - before, kRecords);
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(DISTINCT uuid) FROM ") + table) - before, kRecords);
    }
}
