#include "persistence/agent_store_fixture.h"
#include "zorvpilot/persistence/stores/project_store.h"

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::fakes;

namespace {

class ProjectStoreTest : public TwoDeviceStoreTest {
protected:
    ProjectStore projects() { return ProjectStore(deviceA()); }
};

ProjectEntity storedProject(const QString &uuid, const QString &title, std::optional<QString> description = std::nullopt,
                            std::int64_t updatedMs = 1000) {
    ProjectEntity p;
    p.uuid = uuid;
    p.title = title;
    p.description = std::move(description);
    p.createTime = Moment::fromMillisecondsSinceEpoch(500);
    p.updateTime = Moment::fromMillisecondsSinceEpoch(updatedMs);
    return p;
}

QStringList projectTitles(const QList<ProjectEntity> &list) {
    QStringList titles;
    for (const ProjectEntity &p : list)
        titles.append(p.title);
    return titles;
}

std::optional<Moment> hour(std::optional<int> h, int minute = 0) {
    if (!h)
        return std::nullopt;
    return Moment::local(2024, 5, 1, *h, minute);
}

} // namespace

TEST_F(ProjectStoreTest, SearchMatchesTheKeywordLiterally) {
    ProjectEntity gone = storedProject(QStringLiteral("gone"), QStringLiteral("ab deleted"));
    gone.deleted = 1;
    for (const ProjectEntity &p :
         {storedProject(QStringLiteral("1"), QStringLiteral("CRAB 项目"), std::nullopt, 10),
          storedProject(QStringLiteral("2"), QStringLiteral("其他"), QStringLiteral("xaby"), 20), gone,
          storedProject(QStringLiteral("3"), QStringLiteral("100% done"), std::nullopt, 30),
          storedProject(QStringLiteral("4"), QStringLiteral("1000 done"), std::nullopt, 40),
          storedProject(QStringLiteral("5"), QStringLiteral("a_b"), std::nullopt, 50),
          storedProject(QStringLiteral("6"), QStringLiteral("axb"), QStringLiteral("C:\\work"), 60)})
        test::run(projects().saveProject(p));
    struct Case {
        QString keyword;
        QStringList titles;
    };
    const Case cases[] = {
        {QStringLiteral("ab"), {QStringLiteral("其他"), QStringLiteral("CRAB 项目")}},
        {QStringLiteral("%"), {QStringLiteral("100% done")}},
        {QStringLiteral("0%"), {QStringLiteral("100% done")}},
        {QStringLiteral("_"), {QStringLiteral("a_b")}},
        {QStringLiteral("a_b"), {QStringLiteral("a_b")}},
        {QStringLiteral("\\"), {QStringLiteral("axb")}},
        {QStringLiteral("项目"), {QStringLiteral("CRAB 项目")}},
        {QStringLiteral(" "), {QStringLiteral("1000 done"), QStringLiteral("100% done"), QStringLiteral("CRAB 项目")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(projectTitles(test::run(projects().searchProjects(c.keyword))), c.titles) << c.keyword.toStdString();
}

TEST_F(ProjectStoreTest, DeletionKeepsTheUpdateTimeAndTheProjectsRows) {
    test::run(projects().saveProject(storedProject(QStringLiteral("p"), QStringLiteral("P"))));
    ProjectModuleEntity module;
    module.uuid = QStringLiteral("m");
    module.projectUuid = QStringLiteral("p");
    module.title = QStringLiteral("模块");
    test::run(projects().saveModule(module));
    test::run(projects().deleteProject(QStringLiteral("p")));
    EXPECT_FALSE(test::run(projects().findProject(QStringLiteral("p"))));
    const ProjectEntity deleted = *test::run(projects().findProjectIncludingDeleted(QStringLiteral("p")));
    EXPECT_EQ(deleted.updateTime.millisecondsSinceEpoch(), 1000);
    EXPECT_TRUE(deleted.deleteTime);
    EXPECT_EQ(test::run(projects().findModules(QStringLiteral("p"))).size(), 1);
    EXPECT_EQ(test::run(projects().findAllProjects()).size(), 0);
    EXPECT_EQ(test::run(projects().findAllProjectsIncludingDeleted()).size(), 1);
}

TEST_F(ProjectStoreTest, PeerProjectsMergeByTheDeleteStateRule) {
    struct Side {
        std::optional<int> deleteHour;
        std::int64_t deleted;
        int updateHour;
        int updateMinute;
    };
    struct Case {
        const char *name;
        Side local, remote;
        bool written;
        std::optional<int> deleteHour;
        std::int64_t deleted;
        const char *taken;
    };
    const Case cases[] = {
        {"neither deleted, peer newer", {{}, 0, 10, 0}, {{}, 0, 11, 0}, true, {}, 0, "remote"},
        {"peer edit undoes the local delete", {10, 1, 10, 30}, {{}, 0, 11, 0}, true, {}, 0, "remote"},
        {"equal update times keep the delete", {10, 1, 10, 30}, {{}, 0, 10, 30}, false, 10, 1, "local"},
        {"local edit undoes the peer delete", {{}, 0, 12, 0}, {11, 1, 11, 0}, false, {}, 0, "local"},
        {"peer delete wins over an older edit", {{}, 0, 9, 0}, {11, 1, 11, 0}, true, 11, 1, "remote"},
        {"later peer delete", {10, 1, 10, 0}, {11, 1, 11, 0}, true, 11, 1, "remote"},
        {"later local delete", {12, 1, 12, 0}, {11, 1, 11, 0}, false, 12, 1, "local"},
        {"equal delete times: the peer's flag", {11, 1, 11, 0}, {11, 0, 11, 30}, true, 11, 0, "remote"},
        {"a flag without a time is not deleted", {{}, 0, 10, 0}, {{}, 1, 11, 0}, true, {}, 0, "remote"},
        {"older peer with a later delete", {10, 1, 12, 0}, {11, 1, 9, 0}, true, 11, 1, "local"},
    };
    int n = 0;
    for (const Case &c : cases) {
        const QString uuid = QStringLiteral("p%1").arg(n++);
        ProjectEntity local = storedProject(uuid, QStringLiteral("local"));
        local.deleteTime = hour(c.local.deleteHour);
        local.deleted = c.local.deleted;
        local.updateTime = Moment::local(2024, 5, 1, c.local.updateHour, c.local.updateMinute);
        test::run(projects().saveProject(local));
        ProjectEntity remote = local;
        remote.title = QStringLiteral("remote");
        remote.deleteTime = hour(c.remote.deleteHour);
        remote.deleted = c.remote.deleted;
        remote.updateTime = Moment::local(2024, 5, 1, c.remote.updateHour, c.remote.updateMinute);
        EXPECT_EQ(test::run(projects().upsertFromRemote(remote)), c.written) << c.name;
        const ProjectEntity stored = *test::run(projects().findProjectIncludingDeleted(uuid));
        EXPECT_EQ(stored.deleted, c.deleted) << c.name;
        EXPECT_EQ(stored.deleteTime, hour(c.deleteHour)) << c.name;
        EXPECT_EQ(stored.title, QLatin1String(c.taken)) << c.name;
    }

    ProjectEntity deletedPeer = storedProject(QStringLiteral("peer-deleted"), QStringLiteral("x"));
    deletedPeer.deleted = 1;
    deletedPeer.deleteTime = hour(9);
    EXPECT_FALSE(test::run(projects().upsertFromRemote(deletedPeer)));
    EXPECT_FALSE(test::run(projects().findProjectIncludingDeleted(QStringLiteral("peer-deleted"))));
    EXPECT_TRUE(test::run(projects().upsertFromRemote(storedProject(QStringLiteral("peer-live"), QStringLiteral("y")))));
}

TEST_F(ProjectStoreTest, ModulesIssuesAndSkillsMergeTheSameWay) {
    ProjectIssueEntity issue;
    issue.uuid = QStringLiteral("i");
    issue.projectUuid = QStringLiteral("p");
    issue.title = QStringLiteral("崩溃");
    issue.createTime = Moment::fromMillisecondsSinceEpoch(1);
    issue.updateTime = Moment::fromMillisecondsSinceEpoch(100);
    issue.deleted = 1;
    issue.deleteTime = Moment::fromMillisecondsSinceEpoch(150);
    test::run(projects().saveIssue(issue));
    ProjectIssueEntity peerIssue = issue;
    peerIssue.deleted = 1;
    peerIssue.deleteTime = Moment::fromMillisecondsSinceEpoch(200);
    peerIssue.updateTime = Moment::fromMillisecondsSinceEpoch(50); // older, deleted later
    EXPECT_TRUE(test::run(projects().upsertIssueFromRemote(peerIssue)));
    EXPECT_TRUE(test::run(projects().findIssues(QStringLiteral("p"))).isEmpty());
    const ProjectIssueEntity mergedIssue = test::run(projects().findAllIssuesIncludingDeleted(QStringLiteral("p"))).first();
    EXPECT_EQ(mergedIssue.updateTime.millisecondsSinceEpoch(), 100); // the local side, with the peer's delete
    EXPECT_EQ(mergedIssue.deleteTime->millisecondsSinceEpoch(), 200);

    ProjectSkillEntity skill;
    skill.uuid = QStringLiteral("s");
    skill.projectUuid = QStringLiteral("p");
    skill.title = QStringLiteral("MCP");
    skill.mcpConfig = QStringLiteral(R"([{"name":"srv","headers":{"Authorization":"Bearer k"}}])");
    skill.createTime = Moment::fromMillisecondsSinceEpoch(1);
    skill.updateTime = Moment::fromMillisecondsSinceEpoch(2);
    EXPECT_TRUE(test::run(projects().upsertSkillFromRemote(skill)));
    EXPECT_EQ(test::run(projects().findSkills(QStringLiteral("p"))).first().mcpConfig, skill.mcpConfig);
    EXPECT_FALSE(test::run(projects().upsertSkillFromRemote(skill)));

    ProjectModuleEntity module;
    module.uuid = QStringLiteral("m");
    module.projectUuid = QStringLiteral("p");
    module.title = QStringLiteral("界面");
    module.deleted = 1;
    module.deleteTime = Moment::fromMillisecondsSinceEpoch(5);
    EXPECT_FALSE(test::run(projects().upsertModuleFromRemote(module)));
    EXPECT_TRUE(test::run(projects().findAllModulesIncludingDeleted(QStringLiteral("p"))).isEmpty());
}

// A list merged at once leaves the rows and the count that merging one row after the other
// leaves: device A takes the peer rows one by one, device B as one list.
TEST_F(ProjectStoreTest, AListMergesAsItsRowsOneAfterTheOther) {
    const auto project = [](int i, std::int64_t updated, std::int64_t deleted, std::optional<std::int64_t> deleteTime) {
        ProjectEntity p = storedProject(QStringLiteral("p%1").arg(i), QStringLiteral("项目 %1 @%2").arg(i).arg(updated),
                                        std::nullopt, updated);
        p.deleted = deleted;
        if (deleteTime)
            p.deleteTime = Moment::fromMillisecondsSinceEpoch(*deleteTime);
        return p;
    };
    ProjectStore storeB(deviceB());
    for (int i = 0; i < 900; i += 2) { // every other row is known on both devices
        const ProjectEntity local = project(i, 2000, i % 10 == 0 ? 1 : 0, i % 10 == 0 ? std::optional<std::int64_t>(1500) : std::nullopt);
        test::run(projects().saveProject(local));
        test::run(storeB.saveProject(local));
    }
    QList<ProjectEntity> peer;
    for (int i = 0; i < 1200; ++i) {
        switch (i % 6) {
        case 0: peer.append(project(i, 3000, 0, std::nullopt)); break;            // newer
        case 1: peer.append(project(i, 1000, 1, 900)); break;                     // deleted, maybe new here
        case 2: peer.append(project(i, 1000, 0, std::nullopt)); break;            // older
        case 3: peer.append(project(i, 2500, 1, 2500)); break;                    // deleted later
        case 4: peer.append(project(i, 2000, 1, 1800)); break;                    // same time, deleted later
        default: peer.append(project(i, 2000, 0, std::nullopt)); break;           // same time
        }
    }
    // Rows that come again later in the list, in the same chunk and across chunks.
    peer.append(project(0, 1000, 1, 3500));
    peer.insert(10, project(3, 4000, 0, std::nullopt));
    peer.append(project(3, 3900, 1, 4100));
    peer.append(project(1199, 5000, 0, std::nullopt));

    std::int64_t oneByOne = 0;
    for (const ProjectEntity &p : peer)
        oneByOne += test::run(projects().upsertFromRemote(p)) ? 1 : 0;
    EXPECT_EQ(test::run(storeB.upsertAllFromRemote(peer)), oneByOne);
    const auto table = [](const SqlRows &rows) {
        QList<QList<SqlValue>> values;
        for (const SqlRow &row : rows)
            values.append(row.values());
        return values;
    };
    const QString all = QStringLiteral("SELECT * FROM zorv_projects ORDER BY uuid");
    EXPECT_EQ(rowsA(all).size(), rowsB(all).size());
    EXPECT_TRUE(table(rowsA(all)) == table(rowsB(all)));
    EXPECT_EQ(test::run(storeB.upsertAllFromRemote({})), 0);
}

TEST(ProjectEntityMap, KeysDefaultsAndDateTimes) {
    ProjectEntity p = storedProject(QStringLiteral("p1"), QStringLiteral("知识库"), QStringLiteral("说明"), 1700000000123);
    p.userId = 42;
    p.workPath = QStringLiteral("/home/u/知识库");
    p.deleteTime = Moment::fromMillisecondsSinceEpoch(1700000000999);
    p.deleted = 1;
    EXPECT_EQ(p.toMap().dump(), recordFixture(QStringLiteral("project.json")).dump());
    EXPECT_EQ(ProjectEntity::fromMap(p.toMap()), p);
    EXPECT_EQ(p.toString(), QStringLiteral("ProjectEntity(uuid: p1, title: 知识库, workPath: /home/u/知识库)"));

    ProjectModuleEntity m;
    m.uuid = QStringLiteral("m1");
    m.projectUuid = QStringLiteral("p1");
    m.title = QStringLiteral("模块");
    m.sortOrder = 2;
    m.createTime = Moment::fromMillisecondsSinceEpoch(1);
    m.updateTime = Moment::fromMillisecondsSinceEpoch(2);
    EXPECT_EQ(m.toMap().dump(), recordFixture(QStringLiteral("project_module.json")).dump());
    ProjectIssueEntity i = ProjectIssueEntity::fromMap(Json{{"uuid", "i1"}, {"projectUuid", "p1"}, {"title", "t"},
                                                            {"createTime", 1}, {"updateTime", 2}, {"closeTime", 3}});
    EXPECT_EQ(i.toMap().dump(), recordFixture(QStringLiteral("project_issue.json")).dump());
    ProjectSkillEntity s = ProjectSkillEntity::fromMap(Json{{"uuid", "s1"}, {"projectUuid", "p1"}, {"title", "t"},
                                                            {"fileConfig", "{}"}, {"createTime", 1}, {"updateTime", 2}});
    EXPECT_EQ(s.toMap().dump(), recordFixture(QStringLiteral("project_skill.json")).dump());

    const Moment before = Moment::now();
    const ProjectEntity sparse = ProjectEntity::fromMap(
        Json{{"uuid", "u"}, {"title", "t"}, {"deleteTime", "2024-01-01"}, {"updateTime", 1.5}});
    EXPECT_FALSE(sparse.deleteTime);
    EXPECT_GE(sparse.createTime, before);
    EXPECT_GE(sparse.updateTime, before);
    EXPECT_THROW(ProjectEntity::fromMap(Json{{"uuid", "u"}}), std::invalid_argument);

    ProjectChanges clear;
    clear.deleteTime = std::optional<Moment>();
    EXPECT_FALSE(p.copyWith(clear).deleteTime);
    EXPECT_TRUE(p.copyWith(ProjectChanges{}).deleteTime);
}
