// Projects with their modules, skills, issues and permission rows in a real space file.
#include "store_fixture.h"
#include "zorvline_local/local_project_service.h"
#include "zorvline_local/row_values.h"

#include <QSet>

using namespace zorv;

namespace {

// Adds short builders and readers for projects to the store fixture; the rows themselves are
// written by each test.
class ProjectStoreTest : public StoreTest {
protected:
    LocalProjectService &projects() { return LocalProjectService::getInstance(path); }
    // The time is in milliseconds since the epoch. Without one, createTime stays unset, which
    // makes an undated project that sorts behind the dated ones.
    static LocalZorvProject project(const QString &title, std::optional<std::int64_t> created) {
        LocalZorvProject p;
        p.title = title;
        if (created)
            p.createTime = Moment::fromMillisecondsSinceEpoch(*created);
        return p;
    }
    static QStringList titles(const QList<LocalZorvProject> &list) {
        QStringList out;
        for (const auto &p : list)
            out << p.title.value_or(QString());
        return out;
    }
    // Owner uuid for the permission rows. No project is stored under it, so saving and listing
    // permissions works without a project row.
    static constexpr const char *kProject = "9a0c5e52-7d41-4c1b-8e0a-3f6b2d1c0e99";
};

} // namespace

TEST_F(ProjectStoreTest, TheListHoldsTheFiftyNewestLiveProjectsWithUndatedOnesLast) {
    QList<LocalZorvProject> batch;
    for (int i = 0; i < 60; ++i)
        batch.append(project(QStringLiteral("p%1").arg(i), 1000 + i));
    batch.append(project(QStringLiteral("undated"), std::nullopt));
    // With time 5000 this project would head the list if deleted rows were let in, so the check on
    // the first title covers it.
    LocalZorvProject gone = project(QStringLiteral("gone"), 5000);
    gone.deleted = true;
    batch.append(gone);
    test::run(projects().batchInsertProjects(batch));
    const QList<LocalZorvProject> list = test::run(projects().queryProjectList());
    // Of the 60 dated projects, with times 1000 to 1059, the 50 newest run from p59 down to p10.
    // The undated one falls off the end with p0 to p9.
    ASSERT_EQ(list.size(), 50);
    EXPECT_EQ(list.first().title, QStringLiteral("p59"));
    EXPECT_EQ(list.last().title, QStringLiteral("p10"));

    // Only undated and old projects: the undated one comes last.
    test::run(db()->execute(QStringLiteral("UPDATE zorv_project SET deleted = 1 WHERE createTime > 1000")));
    EXPECT_EQ(titles(test::run(projects().queryProjectList())), (QStringList{"p0", "undated"}));
}

TEST_F(ProjectStoreTest, TheUuidLookUpFindsDeletedRowsAndAnyNumberOfUuids) {
    QList<LocalZorvProject> batch;
    QStringList uuids;
    for (int i = 0; i < 1200; ++i) {
        LocalZorvProject p = project(QStringLiteral("p%1").arg(i), 1000 + i);
        // The odd half is deleted. Unlike the list, the look-up by uuid returns such rows as well,
        // so its callers have to check the flag themselves.
        p.deleted = i % 2 == 1;
        batch.append(p);
        uuids.append(p.uuid);
    }
    test::run(projects().batchInsertProjects(batch));
    uuids.append(QStringLiteral("no-such-uuid"));
    // More uuids than one statement may bind: looked up in chunks.
    const QList<LocalZorvProject> found = test::run(projects().queryProjectByUuidList(uuids));
    EXPECT_EQ(found.size(), 1200);
    int deleted = 0;
    for (const LocalZorvProject &p : found)
        deleted += p.deleted ? 1 : 0;
    EXPECT_EQ(deleted, 600);
    // An empty request has to give an empty list and neither an error nor all rows.
    EXPECT_TRUE(test::run(projects().queryProjectByUuidList({})).isEmpty());
    EXPECT_TRUE(test::run(projects().queryProjectByUuidList({QStringLiteral("x")})).isEmpty());
}

TEST_F(ProjectStoreTest, RowsReadBackWithTheirDefaultsAndConversions) {
    test::run(projects().batchInsertProjects({project(QStringLiteral("owner"), 1)}));
    const QString owner = test::run(projects().queryProjectList()).first().uuid;
    LocalZorvProjectModule module;
    module.projectUuid = owner;
    LocalZorvProjectSkill skill;
    skill.projectUuid = owner;
    LocalZorvProjectIssue issue;
    issue.projectUuid = owner;
    const LocalZorvProjectModule storedModule = test::run(projects().createModule(module));
    const LocalZorvProjectSkill storedSkill = test::run(projects().createSkill(skill));
    const LocalZorvProjectIssue storedIssue = test::run(projects().createIssue(issue));
    // The ids are assigned by the insert and come back on the returned objects, not on the ones
    // passed in.
    EXPECT_TRUE(storedModule.id && storedSkill.id && storedIssue.id);
    EXPECT_EQ(test::run(projects().queryModules(owner)).first().sortOrder, 0);
    const LocalZorvProjectSkill readSkill = test::run(projects().querySkills(owner)).first();
    EXPECT_EQ(readSkill.sortOrder, 0);
    // An absent skill type stays absent, while the status and priority of an issue get a default.
    EXPECT_EQ(readSkill.skillType, std::nullopt);
    const LocalZorvProjectIssue readIssue = test::run(projects().queryIssues(owner)).first();
    EXPECT_EQ(readIssue.status, QStringLiteral("open"));
    EXPECT_EQ(readIssue.priority, QStringLiteral("medium"));
    // Read with plain SQL to show that the defaults are in the row itself and not just filled in
    // on reading.
    EXPECT_EQ(column("SELECT status || '/' || priority FROM zorv_project_issue"), QStringList{"open/medium"});

    // Each case damages the single stored module with SQL and checks how it reads back. The
    // statements have no WHERE clause and the changes stay in place, so a case starts from the row
    // its predecessor left: the empty uuid is gone only because the next case overwrites it.
    struct Case {
        const char *name;
        const char *sql;
        std::function<void(const LocalZorvProjectModule &)> check;
    };
    const Case cases[] = {
        {"an empty uuid reads as a fresh one", "UPDATE zorv_project_module SET uuid = ''",
         [](const LocalZorvProjectModule &m) {
             EXPECT_EQ(m.uuid.size(), 36);
         }},
        {"a uuid in capitals reads in lower case", "UPDATE zorv_project_module SET uuid = 'ABCDEF01-0000-4000-8000-00000000000A'",
         [](const LocalZorvProjectModule &m) { EXPECT_EQ(m.uuid, QStringLiteral("abcdef01-0000-4000-8000-00000000000a")); }},
        {"a time of 0 reads as none", "UPDATE zorv_project_module SET createTime = 0, updateTime = 5",
         [](const LocalZorvProjectModule &m) {
             // Just the 0 is taken as no time; the small value 5 beside it must come back
             // unchanged.
             EXPECT_EQ(m.createTime, std::nullopt);
             EXPECT_EQ(timeValue(m.updateTime).toInt(), 5);
         }},
        {"a NULL sort order reads as 0", "UPDATE zorv_project_module SET sortOrder = NULL",
         [](const LocalZorvProjectModule &m) {
             EXPECT_FALSE(m.deleted);
             EXPECT_EQ(m.sortOrder, 0);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::run(db()->execute(QString::fromLatin1(c.sql)));
        const QList<LocalZorvProjectModule> read = test::run(projects().queryModules(owner));
        // The number of rows is asserted first, because first() on an empty list would be
        // undefined.
        ASSERT_EQ(read.size(), 1);
        c.check(read.first());
    }
    // Deleted rows of the four companion tables are not listed.
    for (const char *table : {"zorv_project_module", "zorv_project_skill", "zorv_project_issue"})
        test::run(db()->execute(QStringLiteral("UPDATE ") + QLatin1String(table) + QStringLiteral(" SET deleted = 1")));
    EXPECT_TRUE(test::run(projects().queryModules(owner)).isEmpty());
    EXPECT_TRUE(test::run(projects().querySkills(owner)).isEmpty());
    EXPECT_TRUE(test::run(projects().queryIssues(owner)).isEmpty());
}

TEST_F(ProjectStoreTest, PermissionsListNewestRowFirstAndARowWithItsIdKeepsItsPlace) {
    LocalZorvProjectPermission a;
    a.projectUuid = QString::fromLatin1(kProject);
    a.permissionType = QStringLiteral("shell");
    LocalZorvProjectPermission b = a;
    // The copy shares a's uuid. Without a new one, saving b would replace a, and the list would
    // have one row.
    b.uuid = newUuidText();
    b.permissionType = QStringLiteral("file");
    test::run(projects().updatePermission(a));
    test::run(projects().updatePermission(b));
    // Renders each row as type:config in list order, so one comparison covers both content and
    // place; an absent config leaves nothing after the colon.
    auto types = [&] {
        QStringList out;
        for (const auto &p : test::run(projects().queryPermissions(QString::fromLatin1(kProject))))
            out << p.permissionType.value_or(QString()) + u':' + p.permissionConfig.value_or(QString());
        return out;
    };
    EXPECT_EQ(types(), (QStringList{"file:", "shell:"}));
    // Saved again with the id it was read with: changed in place.
    LocalZorvProjectPermission readA = test::run(projects().queryPermissions(QString::fromLatin1(kProject))).last();
    // This copy was read from the store and carries the row id, unlike a, which was filled in by
    // hand and never got one.
    readA.permissionConfig = QStringLiteral("{\"allow\":[\"ls\"]}");
    test::run(projects().updatePermission(readA));
    EXPECT_EQ(types(), (QStringList{"file:", "shell:{\"allow\":[\"ls\"]}"}));
    // Saved without its id: replaced by uuid and moved to the front.
    a.permissionConfig = QStringLiteral("x");
    // Without an id the row is found by its uuid, removed and inserted again. It gets the highest
    // row id and so leads the list, while the count stays at 2.
    test::run(projects().updatePermission(a));
    EXPECT_EQ(types(), (QStringList{"shell:x", "file:"}));
    EXPECT_EQ(column("SELECT COUNT(*) FROM zorv_project_permission"), QStringList{"2"});
}

TEST_F(ProjectStoreTest, BatchesWriteAllOrNothingAndInsertsNeverTakeAForeignRowId) {
    test::run(projects().batchInsertProjects({project(QStringLiteral("local"), 1)}));
    LocalZorvProject local = test::run(projects().queryProjectList()).first();
    // An imported row that carries the local row's id lands under an id of its own.
    LocalZorvProject imported = project(QStringLiteral("imported"), 2);
    // Row ids are local to a database, so an imported one may already belong to another project.
    // Were it used, the insert would collide with the local row; both rows must be there
    // afterwards.
    imported.id = local.id;
    test::run(projects().batchInsertProjects({imported}));
    EXPECT_EQ(titles(test::run(projects().queryProjectList())), (QStringList{"imported", "local"}));
    // An update writes every column, its id too, by uuid.
    local.title = QStringLiteral("local renamed");
    test::run(projects().batchUpdateProjects({local}));
    // Looks the row up by its old id, so it also shows that the update has not moved the project
    // to another one.
    EXPECT_EQ(column("SELECT title FROM zorv_project WHERE id = ?", sqlArgs(optInt(local.id))),
              QStringList{"local renamed"});
    // A project without its id fails the whole batch, and the batch writes nothing.
    LocalZorvProject noId = local;
    noId.id.reset();
    noId.title = QStringLiteral("never");
    local.title = QStringLiteral("neither");
    // The valid project comes first on purpose: its title "neither" may already be written when
    // the second one fails, and has to be rolled back with it.
    EXPECT_ANY_THROW(test::run(projects().batchUpdateProjects({local, noId})));
    EXPECT_EQ(column("SELECT title FROM zorv_project ORDER BY id"), (QStringList{"local renamed", "imported"}));
}

TEST_F(ProjectStoreTest, TheRowMapCarriesEveryColumnInOrder) {
    LocalZorvProjectIssue issue;
    issue.uuid = QStringLiteral("Mixed-Case");
    issue.closeTime = Moment::fromMillisecondsSinceEpoch(7);
    const Json map = issue.toJson();
    QStringList keys;
    // Compares the keys in iteration order, which works because Json keeps the order of insertion.
    // A type that sorts its keys would put assignee first.
    for (auto it = map.begin(); it != map.end(); ++it)
        keys << QString::fromStdString(it.key());
    EXPECT_EQ(keys, (QStringList{"id", "uuid", "userId", "projectUuid", "title", "description", "status", "priority",
                                 "assignee", "closeTime", "deleted", "deleteBy", "deleteTime", "createBy", "createTime",
                                 "updateBy", "updateTime"}));
    // An unset id is written as null and not left out, the deleted flag is a number and not a
    // boolean, and times are milliseconds. Readers of the map depend on these forms.
    EXPECT_TRUE(map["id"].is_null());
    EXPECT_EQ(map["deleted"], 0);
    EXPECT_EQ(map["closeTime"], 7);
    const LocalZorvProjectIssue back = LocalZorvProjectIssue::fromJson(map);
    // toJson takes the uuid as it stands; lower case is applied on the way back in.
    EXPECT_EQ(back.uuid, QStringLiteral("mixed-case"));
    EXPECT_EQ(back.status, QStringLiteral("open"));
    EXPECT_EQ(LocalZorvProjectIssue::fromJson(Json{{"closeTime", 0}}).closeTime, std::nullopt);
    EXPECT_EQ(LocalZorvProjectIssue::fromJson(Json{{"uuid", ""}}).uuid.size(), 36);
    // A value of the wrong type is refused, not converted or dropped: text for a time and a number
    // for a title both throw.
    EXPECT_THROW(LocalZorvProjectIssue::fromJson(Json{{"closeTime", "soon"}}), RecordTypeError);
    EXPECT_THROW(LocalZorvProjectIssue::fromJson(Json{{"title", 5}}), RecordTypeError);
}

// Of the 130 projects 26 are undated (i % 5 == 0), and the other 104 share the three times 1000,
// 1001 and 1002. Page ends therefore fall among equal times, where the cursor needs the row id as
// a second key.
TEST_F(ProjectStoreTest, TheListPagesThroughProjectsThatShareACreateTime) {
    QList<LocalZorvProject> batch;
    for (int i = 0; i < 130; ++i)
        batch.append(project(QStringLiteral("p%1").arg(i), i % 5 == 0 ? std::nullopt : std::optional<std::int64_t>(1000 + i % 3)));
    test::run(projects().batchInsertProjects(batch));
    QStringList seen;
    std::optional<ProjectListCursor> cursor;
    // Ten rounds are more than the pages need (50, 50, 30 and an empty one), and the limit keeps a
    // cursor that does not advance from looping forever.
    for (int pages = 0; pages < 10; ++pages) {
        const QList<LocalZorvProject> page = test::run(projects().queryProjectList(cursor));
        if (page.isEmpty())
            break;
        EXPECT_LE(page.size(), LocalProjectService::kListLimit);
        seen << titles(page);
        // The cursor has to come from the last project of the page just read; an earlier one would
        // bring rows back, which the set of unique titles below would show.
        cursor = ProjectListCursor::after(page.last());
    }
    EXPECT_EQ(seen.size(), 130);
    EXPECT_EQ(QSet<QString>(seen.begin(), seen.end()).size(), 130);
    EXPECT_EQ(seen.last(), QStringLiteral("p0")); // undated ones last, the lowest row id at the end
}
