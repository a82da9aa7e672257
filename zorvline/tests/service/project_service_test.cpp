// The project service of a space: its records' JSON form, the merge of
// incoming project rows, and writes that stay in the local store.
#include "service_fixture.h"
#include "core/utils/argument_error.h"
#include "features/ai/service/project/project_service.h"
#include "core/space/space_util.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/local_project_service.h"
#include "zorvline_local/row_values.h"
#include "zorvline_local/sqlite_database.h"

#include <functional>
#include <optional>

using namespace zorv;

namespace {

// Drives the project service of a space against its real local database: rows are planted straight
// in the store, then merged or written through the service and read back. The fixture counts the
// changes the service announces, while the base fixture records the messages sent to peers; merges
// and writes are expected to leave both empty. One case adds a second space to stand for another
// copy and uses the merge gate to start a write in the middle of a merge. The base SetUp has to
// run first, since it makes the space id by which the service and the database path are looked up.
class ProjectServiceTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        service = &ProjectServiceImpl::getInstance(spaceId);
        // The fixture's address is the key by which TearDown takes the listener off again; the
        // listener captures it, so it must not stay registered after the case.
        service->dataChangeNotifier().addListener(this, [this](const DataChangeEvent &) -> QCoro::Task<> {
            ++events;
            co_return;
        });
        path = test::run(SpaceUtil::getDatabasePath(spaceId));
    }
    // The gate goes first: a case that stopped at a failed ASSERT would otherwise leave behind one
    // that refers to its dead locals. The listener goes while the fixture it points to still
    // exists.
    void TearDown() override {
        ProjectServiceImpl::setMergeGateForTests({});
        service->dataChangeNotifier().removeListener(this);
        ServiceTest::TearDown();
    }
    // Milliseconds of a UTC time of 2024-05-01.
    static std::int64_t at(int hour) { return Moment::utc(2024, 5, 1, hour).millisecondsSinceEpoch(); }
    // Reads past the service, straight from the store. The row must exist, because first() on an
    // empty list is not allowed.
    LocalZorvProject storedProject(const QString &uuid) {
        return test::run(LocalProjectService::getInstance(path).queryProjectByUuidList({uuid})).first();
    }
    // Plants a row without passing through the service, so nothing it does can count as a message
    // or an event of the service.
    void store(const LocalZorvProject &p) { test::run(LocalProjectService::getInstance(path).batchInsertProjects({p})); }
    // Leaves skillType unset in the local row, which a ZorvProjectSkill cannot show because it
    // falls back to "mcp". The uuid is taken by value, so the coroutine owns its copy.
    QCoro::Task<> skillWithoutType(QString projectUuid) {
        LocalZorvProjectSkill skill;
        skill.projectUuid = projectUuid;
        co_await LocalProjectService::getInstance(path).createSkill(skill);
    }
    ProjectServiceImpl *service = nullptr;
    QString path;
    // Changes announced for the space since SetUp; the cases that look at it expect 0.
    int events = 0;
};

} // namespace

// Two decisions are made apart: the later updateTime brings the row's contents, the later
// deleteTime brings the deletion with its flag. On a tie the stored side stays. In the second case
// the stored title wins by 10:00 against 8:00, yet the row ends deleted at 9:00, because only the
// incoming side has a deletion.
TEST_F(ProjectServiceTest, IncomingRowsMergeByTheLaterTimeAndTheLaterDeletion) {
    // Times are hours of the day that at() turns into milliseconds, so 8 becomes 1714550400000. A
    // case must give update, which is read without a check; no deleteAt means no deletion time.
    struct Side {
        std::optional<int> update;
        std::optional<int> deleteAt;
        bool deleted = false;
    };
    // The title also tells which side's workPath is expected: "stored" goes with "/mine",
    // "incoming" with none.
    struct Case {
        const char *name;
        Side stored;
        Side incoming;
        const char *title;      // the title that remains
        bool deleted;
        std::optional<int> deleteAt;
    } cases[] = {
        {"incoming 10:00 over stored 08:00", {8}, {10}, "incoming", false, std::nullopt},
        {"stored 10:00 kept but deleted at 09:00", {10}, {8, 9, true}, "stored", true, 9},
        {"equal times keep the stored row", {9}, {9}, "stored", false, std::nullopt},
        {"the later deletion wins with its flag", {8, 9, true}, {10, 11, false}, "incoming", false, 11},
        {"equal deletions keep the stored flag", {8, 9, true}, {10, 9, false}, "incoming", true, 9},
        {"a stored deletion stays when only it has one", {8, 9, true}, {10}, "incoming", true, 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LocalZorvProject mine;
        mine.title = QStringLiteral("stored");
        mine.workPath = QStringLiteral("/mine");
        mine.createTime = Moment::fromMillisecondsSinceEpoch(at(1));
        mine.updateTime = Moment::fromMillisecondsSinceEpoch(at(*c.stored.update));
        if (c.stored.deleteAt)
            mine.deleteTime = Moment::fromMillisecondsSinceEpoch(at(*c.stored.deleteAt));
        mine.deleted = c.stored.deleted;
        store(mine);
        // The id the row has in this store, which the merge must leave alone whichever side wins.
        const std::int64_t id = *storedProject(mine.uuid).id;

        // Starting from the stored row's JSON gives the incoming row the same uuid, so the two
        // meet; the lines below change what the other side has different.
        Json row = mine.toJson();
        row["id"] = 987654; // the other device's id never lands here
        row["title"] = "incoming";
        // A null counts as a value: when the incoming row wins, the stored path is cleared, not
        // kept.
        row["workPath"] = nullptr;
        row["updateTime"] = at(*c.incoming.update);
        row["deleteTime"] = c.incoming.deleteAt ? Json(at(*c.incoming.deleteAt)) : Json();
        // Sent as a number, since a JSON true does not read as deleted.
        row["deleted"] = c.incoming.deleted ? 1 : 0;
        test::run(service->mergeRows({row}));

        const LocalZorvProject after = storedProject(mine.uuid);
        EXPECT_EQ(after.id, id);
        EXPECT_EQ(after.title, QString::fromLatin1(c.title));
        EXPECT_EQ(after.workPath, c.title == std::string("stored") ? std::optional<QString>(QStringLiteral("/mine"))
                                                                  : std::nullopt);
        EXPECT_EQ(after.deleted, c.deleted);
        // Both sides become SQL values, null where there is no time, so one comparison covers the
        // cases with and without a deletion.
        EXPECT_EQ(timeValue(after.deleteTime), c.deleteAt ? SqlValue(static_cast<long long>(at(*c.deleteAt))) : SqlValue());
    }
    // Checked after the loop, so it holds for the merges of all the cases together.
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(events, 0);
}

// Follows one uuid through insertion, a batch that names it twice, a spelling in capitals and a
// row that cannot be read.
TEST_F(ProjectServiceTest, NewRowsAreInsertedAndALaterMapOfTheSameUuidMergesAgainstTheFirst) {
    const QString uuid = QStringLiteral("5e8f1a4c-9b7d-4d2e-8f3a-1c2b3d4e5f60");
    LocalZorvProject local;
    local.title = QStringLiteral("local");
    store(local);
    const std::int64_t localId = *storedProject(local.uuid).id;
    // Carries the id of an existing local row on purpose: the new row must get another id and
    // leave that row's title as it was.
    Json fresh = {{"id", localId}, {"uuid", uuid}, {"title", "fresh"}, {"deleted", true}, {"updateTime", at(8)}};
    // An empty batch is valid and must pass without an error.
    test::run(service->mergeRows({}));
    test::run(service->mergeRows({fresh}));
    const LocalZorvProject inserted = storedProject(uuid);
    EXPECT_FALSE(inserted.deleted); // "deleted": true is not 1
    EXPECT_NE(inserted.id, localId);
    EXPECT_EQ(storedProject(local.uuid).title, QStringLiteral("local"));

    Json second = fresh;
    second["title"] = "second";
    second["updateTime"] = at(10);
    Json third = fresh;
    third["title"] = "third";
    third["updateTime"] = at(9); // older than the second, which it now meets
    // Both rows are later than the stored 8:00. Compared with that row alone, the third (9:00)
    // would win too and, coming last, replace the second (10:00); compared with the result so far,
    // it loses.
    test::run(service->mergeRows({second, third}));
    EXPECT_EQ(storedProject(uuid).title, QStringLiteral("second"));
    // Uuids in capitals meet the stored lower-case row.
    Json upper = second;
    upper["uuid"] = uuid.toUpper();
    upper["title"] = "upper";
    upper["updateTime"] = at(12);
    test::run(service->mergeRows({upper}));
    EXPECT_EQ(test::run(LocalProjectService::getInstance(path).queryProjectByUuidList({uuid})).size(), 1);
    // The title shows that the row in capitals changed this very row, 12:00 being later than
    // 10:00; the count alone would not tell.
    EXPECT_EQ(storedProject(uuid).title, QStringLiteral("upper"));
    // A value of the wrong type fails the merge.
    Json broken = fresh;
    // Text is not parsed as a time, and the error comes through to the caller of the merge.
    broken["createTime"] = "yesterday";
    EXPECT_THROW(test::run(service->mergeRows({broken})), RecordTypeError);
}

// A project changed on two copies at once: the other copy's older change is merged here while this
// copy's own later change of the row commits. The merge read the stored row, then wrote its result
// over the local change that had committed meanwhile; the local change still went out, so each
// copy kept the other's. The merge now reads and writes in one transaction, which the local write
// waits for: the later change ends on both copies.
TEST_F(ProjectServiceTest, ALocalChangeCommittedWhileAMergeRunsEndsTheSameOnBothCopies) {
    QTemporaryDir otherDir;
    const QString otherSpace = QUuid::createUuid().toString(QUuid::WithoutBraces);
    SpaceConfig otherConfig;
    otherConfig.uuid = otherSpace;
    otherConfig.storagePath = otherDir.path();
    // The second space has to be configured before its database path and its service are asked
    // for.
    test::run(SpaceConfigService::instance().addConfig(otherConfig));
    const QString otherPath = test::run(SpaceUtil::getDatabasePath(otherSpace));
    ProjectServiceImpl &other = ProjectServiceImpl::getInstance(otherSpace);
    struct Case {
        const char *name;
        std::function<void(LocalZorvProject &)> change; // this copy's change, stamped 11:00
        const char *title;
        bool deleted;
    } cases[] = {
        {"renamed",
         [](LocalZorvProject &p) { p.title = QStringLiteral("这台后改的"); },
         "这台后改的", false},
        {"deleted",
         [](LocalZorvProject &p) {
             // A deletion is merged by its own time, so the flag needs one. The title is left
             // alone here and must still be the original at the end: the row's 11:00 beats the
             // rename at 10:00.
             p.deleted = true;
             p.deleteTime = Moment::fromMillisecondsSinceEpoch(at(11));
         },
         "原来的", true},
    };
    // Holds the write that the gate starts. Being empty is also the sign that none has been
    // started yet, so it is reset after each case.
    std::optional<QCoro::Task<>> localWrite;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LocalZorvProject original;
        original.title = QStringLiteral("原来的");
        original.createTime = Moment::fromMillisecondsSinceEpoch(at(1));
        original.updateTime = Moment::fromMillisecondsSinceEpoch(at(8));
        store(original);
        // The same object goes into both stores, so the copies share the uuid by which their rows
        // meet.
        test::run(LocalProjectService::getInstance(otherPath).batchInsertProjects({original}));
        // The other copy renames it at 10:00.
        LocalZorvProject theirs = test::run(LocalProjectService::getInstance(otherPath).queryProjectByUuidList({original.uuid})).first();
        theirs.title = QStringLiteral("那台先改的");
        theirs.updateTime = Moment::fromMillisecondsSinceEpoch(at(10));
        test::run(LocalProjectService::getInstance(otherPath).batchUpdateProjects({theirs}));
        // This copy's change at 11:00 starts while that row's merge here is between its read and
        // its write (the store's handle is open, so the write reaches the database's queue at once).
        LocalZorvProject mine = storedProject(original.uuid);
        // The case changes only the fields it is about; the 11:00 stamp is set afterwards for both
        // cases alike.
        c.change(mine);
        mine.updateTime = Moment::fromMillisecondsSinceEpoch(at(11));
        // The gate is called with the id of the merging space while the merge is under way. It
        // starts the local write and returns without awaiting it: the write waits for the merge's
        // transaction, so a gate that waited for the write would leave each waiting for the other.
        ProjectServiceImpl::setMergeGateForTests([&, space = spaceId](QString merging) -> QCoro::Task<> {
            if (merging == space && !localWrite)
                localWrite = test::spawnTask([this, mine]() -> QCoro::Task<> {
                    // A local of the coroutine, so the list lives until the awaited update has
                    // finished.
                    const QList<LocalZorvProject> changed{mine};
                    co_await LocalProjectService::getInstance(path).batchUpdateProjects(changed);
                });
            co_return;
        });
        test::run(service->mergeRows({theirs.toJson()}));
        // Taken off before the other copy's merge below, which is to run undisturbed.
        ProjectServiceImpl::setMergeGateForTests({});
        // Proves that the gate ran; without it the case would not have had a write in mid-merge,
        // and the next line would read an empty optional.
        ASSERT_TRUE(localWrite);
        // Lets the local write finish before the row is read for the other copy. The merge leaves
        // the 10:00 row, then this write puts the 11:00 row over it.
        test::run(std::move(*localWrite));
        localWrite.reset();
        // This copy's row goes to the other one.
        test::run(other.mergeRows({storedProject(original.uuid).toJson()}));

        const LocalZorvProject here = storedProject(original.uuid);
        const LocalZorvProject there =
            test::run(LocalProjectService::getInstance(otherPath).queryProjectByUuidList({original.uuid})).first();
        for (const LocalZorvProject *p : {&here, &there}) {
            EXPECT_EQ(p->title, QString::fromUtf8(c.title));
            EXPECT_EQ(p->deleted, c.deleted);
            // A missing time counts as 0 and fails the comparison, instead of being read through
            // an empty optional.
            EXPECT_EQ(p->updateTime ? p->updateTime->millisecondsSinceEpoch() : 0, at(11));
        }
        // Both are empty after the rename and both 11:00 after the deletion.
        EXPECT_EQ(timeValue(here.deleteTime), timeValue(there.deleteTime));
    }
}

TEST_F(ProjectServiceTest, RecordsJsonDateTimesAndTexts) {
    ZorvProject p;
    p.uuid = QStringLiteral("ABC");
    p.title = QStringLiteral("工程");
    p.createTime = Moment::fromMillisecondsSinceEpoch(1714550400000LL);
    const Json map = p.toJson();
    QStringList keys;
    for (auto it = map.begin(); it != map.end(); ++it)
        keys << QString::fromStdString(it.key());
    // The lists are compared place by place, so the order of the keys is fixed as well as their
    // names.
    EXPECT_EQ(keys, (QStringList{"id", "uuid", "userId", "spaceId", "title", "description", "workPath", "gitUrl",
                                 "deleted", "deleteBy", "deleteTime", "createBy", "createTime", "updateBy",
                                 "updateTime"}));
    // A number, not false, to agree with the reader below, which takes 1 but not true.
    EXPECT_EQ(map["deleted"], 0);
    EXPECT_EQ(map["createTime"], 1714550400000LL);
    EXPECT_TRUE(map["updateTime"].is_null());
    const ZorvProject back = ZorvProject::fromJson(map);
    EXPECT_EQ(back.uuid, QStringLiteral("ABC")); // as it is
    EXPECT_EQ(back.createTime->millisecondsSinceEpoch(), 1714550400000LL);
    // The same instant comes back, but as a local time.
    EXPECT_FALSE(back.createTime->isUtc());
    // A time of 0 is the epoch in the records, none in the store.
    EXPECT_EQ(ZorvProject::fromJson(Json{{"createTime", 0}}).createTime->millisecondsSinceEpoch(), 0);
    EXPECT_EQ(LocalZorvProject::fromJson(Json{{"createTime", 0}}).createTime, std::nullopt);
    EXPECT_FALSE(ZorvProject::fromJson(Json{{"deleted", true}}).deleted);
    EXPECT_TRUE(ZorvProject::fromJson(Json{{"deleted", 1}}).deleted);
    // An empty uuid is kept as it is; only a missing one is replaced by a new one of 36
    // characters, hyphens included.
    EXPECT_EQ(ZorvProject::fromJson(Json{{"uuid", ""}}).uuid, QString());
    EXPECT_EQ(ZorvProject::fromJson(Json::object()).uuid.size(), 36);
    EXPECT_THROW(ZorvProject::fromJson(Json{{"createTime", "2024-05-01"}}), RecordTypeError);
    // Numbers in text are refused, not converted, while a missing number falls back to its
    // default.
    EXPECT_THROW(ZorvProjectModule::fromJson(Json{{"sortOrder", "1"}}), RecordTypeError);
    EXPECT_EQ(ZorvProjectModule::fromJson(Json::object()).sortOrder, 0);
    EXPECT_EQ(ZorvProjectSkill::fromJson(Json::object()).skillType, QStringLiteral("mcp"));
    EXPECT_EQ(ZorvProjectIssue::fromJson(Json{{"status", nullptr}}).status, QStringLiteral("open"));

    // Equal by uuid; copies keep everything else.
    ZorvProject other = p;
    other.title = QStringLiteral("other");
    EXPECT_EQ(p, other);
    // Equal records must hash alike, or sets and hash tables would keep both.
    EXPECT_EQ(qHash(p), qHash(other));
    // The copy keeps the uuid and so still equals p; the checks therefore go field by field.
    const ZorvProject copy = p.copyWith(QStringLiteral("t"), std::nullopt, QStringLiteral("/w"));
    EXPECT_EQ(copy.uuid, p.uuid);
    EXPECT_EQ(copy.title, QStringLiteral("t"));
    EXPECT_EQ(copy.workPath, QStringLiteral("/w"));
    EXPECT_EQ(copy.createTime, p.createTime);
    EXPECT_EQ(p.toString(), QStringLiteral("ZorvProject{id: null, uuid: ABC, title: 工程, description: null, "
                                           "workPath: null, gitUrl: null}"));
    ZorvProjectPermission permission(QStringLiteral("P"), QStringLiteral("shell"));
    permission.uuid = QStringLiteral("u");
    EXPECT_EQ(permission.toString(), QStringLiteral("ZorvProjectPermission{id: null, uuid: u, permissionType: shell, "
                                                    "projectUuid: P}"));
}

// Writes a module, an issue and a permission through the service, reads them back as records, and
// checks that nothing was sent or announced.
TEST_F(ProjectServiceTest, WritesStayInTheStoreAndReadsComeBackAsRecords) {
    LocalZorvProject project;
    project.title = QStringLiteral("owner");
    project.createTime = Moment::now();
    store(project);
    EXPECT_EQ(test::run(service->queryProjectList()).first().title, QStringLiteral("owner"));

    ZorvProjectModule module;
    module.projectUuid = project.uuid;
    const auto storedModule = test::run(service->createModule(module));
    // The returned record must carry the id the store gave it.
    ASSERT_TRUE(storedModule && storedModule->id);
    ZorvProjectIssue issue;
    issue.projectUuid = project.uuid;
    issue.title = QStringLiteral("bug");
    ASSERT_TRUE(test::run(service->createIssue(issue)));
    // A skill without a type: the record says "mcp", its row holds none.
    test::run(skillWithoutType(project.uuid));
    const QList<ZorvProjectSkill> skills = test::run(service->querySkills(project.uuid));
    ASSERT_EQ(skills.size(), 1);
    EXPECT_EQ(skills.first().skillType, QStringLiteral("mcp"));
    // The same row read from the store shows that "mcp" comes from the record's default and was
    // not written.
    EXPECT_EQ(test::run(LocalProjectService::getInstance(path).querySkills(project.uuid)).first().skillType,
              std::nullopt);
    // A permission's uuid, read by the store in lower case, passes through unchanged.
    ZorvProjectPermission permission(project.uuid, QStringLiteral("shell"), QStringLiteral("{}"));
    permission.uuid = QStringLiteral("A1B2C3D4-0000-4000-8000-000000000000");
    // No permission with this uuid was created before, so the update has to insert it; the single
    // row read below shows that it did.
    test::run(service->updatePermission(permission));
    const QList<ZorvProjectPermission> permissions = test::run(service->queryPermissions(project.uuid));
    ASSERT_EQ(permissions.size(), 1);
    EXPECT_EQ(permissions.first().uuid, QStringLiteral("a1b2c3d4-0000-4000-8000-000000000000"));
    EXPECT_EQ(test::run(service->queryModules(project.uuid)).size(), 1);
    EXPECT_EQ(test::run(service->queryIssues(project.uuid)).first().status, QStringLiteral("open"));
    // An unknown project gives an empty list, not an error.
    EXPECT_TRUE(test::run(service->querySkills(QStringLiteral("no such project"))).isEmpty());
    EXPECT_TRUE(test::run(service->queryPermissions(QStringLiteral("no such project"))).isEmpty());
    // Gives the event loop time to deliver what the writes may have queued; checked at once, a
    // late message would go unnoticed.
    test::pump(std::chrono::milliseconds(50));
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(events, 0);
}

// The fixture's pointer, the lookup through the interface and a second getInstance must all lead
// to one object, or listeners and writers of a space would miss each other.
TEST_F(ProjectServiceTest, OneInstancePerSpaceAndAnEmptyIdStoresNothing) {
    EXPECT_EQ(&ProjectServiceImpl::getInstance(spaceId), service);
    EXPECT_EQ(&ProjectService::get(spaceId), service);
    EXPECT_EQ(&service->dataChangeNotifier(), &DataChangeNotifier::getInstance(spaceId));
    // Asked twice, because the first failure must not leave behind an instance that the second
    // call would return.
    for (int i = 0; i < 2; ++i) {
        try {
            ProjectServiceImpl::getInstance(QString());
            FAIL();
        } catch (const ArgumentError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("不能为空"));
        }
    }
}
