// The agent's skill system on a real agent and agent database: warm-up over stored rows
// and the device's skill folders, the folder fetches, and the rewrites of setSkills and
// setMcpConfigs.
#include "agent/impl/agent_impl_fixture.h"
#include "agent/impl/agent_skill_system.h"
#include "fake_mcp_server/fake_mcp_server.h"
#include "zorvpilot/agent/adapter/retry_util.h"
#include "zorvpilot/agent/tool/tool_permission_manager.h"
#include "zorvpilot/agent/tool/tool_registry.h"
#include "zorvpilot/device/agent_record_merge.h"
#include "zorvpilot/persistence/stores/employee_store.h"
#include "zorvpilot/persistence/stores/skill_store.h"
#include "zorvpilot/service/global_skill_manager.h"
#include "zorvpilot/skill/mcp/mcp_command_approval.h"
#include "zorvpilot/skill/skill_lifecycle_manager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::fakes;

namespace {

// The parent folders are made first because QFile::open does not create them. A failed ASSERT_TRUE
// returns from this helper alone: the test is marked failed, but its caller runs on.
void writeAgentSkillFile(const QString &path, const QByteArray &text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// Two views are kept apart here: liveIds() reads the database through a store of its own, while
// loadedIds() reads what the skill system holds in memory. Comparing both shows whether a change
// reached the rows, the loaded skills or the two together.
class AgentSkillSystemTest : public AgentImplTest {
protected:
    void SetUp() override {
        // Without a device client the skills directory is "skills/folder" under the
        // working directory: the test's own folder.
        _previousDir = QDir::currentPath();
        // This has to come before the base SetUp and start(), so that the relative skills path
        // already resolves inside the temporary folder when the agent is built and started.
        QDir::setCurrent(_work.path());
        AgentImplTest::SetUp();
        // The approvals sit in one instance shared by the whole process, so they are reset before
        // and after a test. Otherwise a command approved in one test would still count in the
        // next.
        McpCommandApproval::instance().reset();
        start();
    }
    // The base is torn down while the working directory is still the test's own. The old directory
    // is restored last, but before _work is destroyed with the fixture, so the process does not
    // stay in a removed folder.
    void TearDown() override {
        AgentImplTest::TearDown();
        McpCommandApproval::instance().reset();
        QDir::setCurrent(_previousDir);
    }
    // The expected ids and log lines are built from this path and compared as exact text, hence
    // the normalised form.
    QString skillsDir() const { return QDir::cleanPath(_work.path() + QStringLiteral("/skills/folder")); }
    // Each folder declares one tool, so finding that tool's name in the registry proves that this
    // very folder was loaded.
    void folder(const QString &name, const QByteArray &toolName) {
        writeAgentSkillFile(skillsDir() + u'/' + name + QStringLiteral("/SKILL.md"),
                            "---\nname: " + name.toUtf8() + "\ntools: [{name: " + toolName + "}]\n---\n说明");
    }
    // Builds a row without saving it, so a test can still change fields before store(). The
    // enabled flag keeps the entity's default, which is on: the list test reads such a row back as
    // "cfg-early:1:...". The order value decides the place in the load.
    AiEmployeeSkillEntity row(const QString &uuid, const QString &name, const QString &type, std::int64_t order,
                              std::optional<QString> config = std::nullopt) {
        AiEmployeeSkillEntity r;
        r.uuid = uuid;
        r.employeeId = employee();
        r.deviceId = idA();
        r.name = name;
        r.skillType = type;
        r.config = std::move(config);
        r.sortOrder = order;
        return r;
    }
    // Writes past the agent, straight into its database. A running agent does not show such a row
    // as loaded until a warm-up reads it.
    void store(const AiEmployeeSkillEntity &r) {
        SkillStore skills(deviceA());
        test::run(skills.save(r));
    }
    // Deleted rows are left out, switched-off ones are not: after setMcpConfigs with one enabled
    // and one disabled server this returns two ids.
    QStringList liveIds() {
        SkillStore skills(deviceA());
        QStringList ids;
        for (const auto &r : test::run(skills.findByEmployee(employee())))
            ids.append(r.uuid);
        return ids;
    }
    // A skill loaded from a stored row has the row's uuid as its id, one found by scanning the
    // skills directory has its folder path. The prefix therefore tells which pass of the warm-up
    // loaded it.
    QStringList loadedIds() {
        QStringList ids;
        for (const Json &skill : agent->skillSystem().getSkillsConfig())
            ids.append(QString::fromStdString(skill["id"].get<std::string>()));
        return ids;
    }
    QTemporaryDir _work;
    QString _previousDir;
};

// The warm-up works in two passes: first the stored rows by sort order, then the folders on disk.
// Eight rows are stored, each standing for a different case, and the folders they name are
// present, absent or outside the skills directory.
TEST_F(AgentSkillSystemTest, WarmUpLoadsStoredSkillsThenEveryFolderAndFetchesMissingOnes) {
    test::FakeMcpHttpServer http(Json{{"tools", Json::array()}});
    folder(QStringLiteral("enabled-folder"), "enabled_tool");
    folder(QStringLiteral("disabled-folder"), "disabled_tool");
    folder(QStringLiteral("global-src"), "global_tool");
    // The link may be made before its target, since a symbolic link needs no existing target. It
    // points out of the skills directory, so it shows whether copying global-src would carry
    // outside content along.
    QFile::link(_work.filePath(QStringLiteral("outside.txt")), skillsDir() + QStringLiteral("/global-src/link.txt"));
    writeAgentSkillFile(_work.filePath(QStringLiteral("outside.txt")), "outside");
    // A folder without an entry file fails to load and is logged, while the other folders still
    // load.
    QDir().mkpath(skillsDir() + QStringLiteral("/stray"));
    // From skills/folder, the row name "../../Documents" would lead exactly here. The file must
    // still exist after that row has been handled.
    writeAgentSkillFile(_work.filePath(QStringLiteral("Documents/keep.txt")), "keep");

    store(row(QStringLiteral("cfg-1"), QStringLiteral("诗人"), QStringLiteral("config"), 0, QStringLiteral(R"({"prompt":"p"})")));
    store(row(QStringLiteral("mcp-1"), QStringLiteral("web"), QStringLiteral("mcp"), 1,
              McpServerConfig::toJsonString({McpServerConfig::http(QStringLiteral("web"), http.url())})));
    store(row(QStringLiteral("f-on"), QStringLiteral("enabled-folder"), QStringLiteral("folder"), 2));
    // Switching the row off keeps "f-off" from loading, but not the folder: the second pass finds
    // it on disk and loads it under its path, which is why disabled_tool is expected in the
    // registry below.
    AiEmployeeSkillEntity off = row(QStringLiteral("f-off"), QStringLiteral("disabled-folder"), QStringLiteral("folder"), 3);
    off.enabled = 0;
    store(off);
    // No folder called "copied" exists. The row's globalSkillId leads to the global skill g-1,
    // whose name global-src is a folder that is here, so the data comes from a local copy and the
    // fetch callback is not asked.
    AiEmployeeSkillEntity copied = row(QStringLiteral("f-copy"), QStringLiteral("copied"), QStringLiteral("folder"), 4);
    GlobalSkillEntity global;
    global.uuid = QStringLiteral("g-1");
    global.name = QStringLiteral("global-src");
    global.skillType = QStringLiteral("folder");
    test::run(GlobalSkillManager::getInstance(idA()).createSkill(global));
    copied.globalSkillId = QStringLiteral("g-1");
    store(copied);
    AiEmployeeSkillEntity remote = row(QStringLiteral("f-lan"), QStringLiteral("remote-only"), QStringLiteral("folder"), 5);
    // The origin name travels to the fetch callback as its third argument; the recorded pull
    // "f-lan|remote-only|原名" checks that it arrives.
    remote.originName = QStringLiteral("原名");
    store(remote);
    store(row(QStringLiteral("f-evil"), QStringLiteral("../../Documents"), QStringLiteral("folder"), 6));
    store(row(QStringLiteral("odd"), QStringLiteral("odd"), QStringLiteral("plugin"), 7));

    QStringList pulls;
    // Stands in for the fetch from another device: it writes the folder and returns its path, as a
    // successful fetch does. It captures the test's locals by reference, which holds because the
    // warm-up that calls it is awaited inside the test.
    agent->skillSystem().syncSingleFolderSkill = [&](QString id, QString name, std::optional<QString> origin)
        -> QCoro::Task<std::optional<QString>> {
        pulls.append(id + u'|' + name + u'|' + origin.value_or(QStringLiteral("none")));
        const QString target = skillsDir() + u'/' + name;
        writeAgentSkillFile(target + QStringLiteral("/SKILL.md"), "---\ntools: [{name: lan_tool}]\n---\n");
        co_return target;
    };
    // The capture has to exist before the warm-up, whose lines are checked below.
    test::LogCapture log;
    test::run(agent->warmup());

    const QString on = skillsDir() + QStringLiteral("/enabled-folder");
    // The first five ids follow the sort order of the rows, the other five are paths in name
    // order. "copied" and "remote-only" are among the paths because the row pass created those
    // folders before the scan. A folder with an enabled row thus appears twice, as "f-on" and as
    // its path.
    EXPECT_EQ(loadedIds(), (QStringList{QStringLiteral("cfg-1"), QStringLiteral("mcp-1"), QStringLiteral("f-on"),
                                        QStringLiteral("f-copy"), QStringLiteral("f-lan"),
                                        skillsDir() + QStringLiteral("/copied"), skillsDir() + QStringLiteral("/disabled-folder"), on,
                                        skillsDir() + QStringLiteral("/global-src"), skillsDir() + QStringLiteral("/remote-only")}));
    EXPECT_TRUE(log.contains(QStringLiteral("文件夹加载失败: ") + skillsDir() + QStringLiteral("/stray: 缺少入口文件（SKILL.md 或 skill.yaml）")));
    EXPECT_TRUE(log.contains(QStringLiteral("Folder 技能数据获取失败, 跳过: ../../Documents")));
    EXPECT_TRUE(log.contains(QStringLiteral("未知技能类型: plugin, name=odd")));
    // Of the eight rows, cfg-1, mcp-1, f-on, f-copy and f-lan make the 5 successes. The remaining
    // three are f-off, f-evil and odd, yet 2 are counted as skipped, so the total of the line is
    // 7, not 8.
    EXPECT_TRUE(log.contains(QStringLiteral("持久化技能加载完成: 成功=5, 跳过=2, 失败=0")));
    EXPECT_TRUE(QFile::exists(_work.filePath(QStringLiteral("Documents/keep.txt"))));
    // The global skill's folder was copied, without its link.
    EXPECT_TRUE(QFile::exists(skillsDir() + QStringLiteral("/copied/SKILL.md")));
    EXPECT_FALSE(QFileInfo::exists(skillsDir() + QStringLiteral("/copied/link.txt")));
    EXPECT_TRUE(log.contains(QStringLiteral("Folder Skill 从 GlobalSkill 本地复制: global-src -> copied")));
    // One entry proves that the callback is a last resort: the folder already on disk, the one
    // copied locally and the refused name did not reach it.
    EXPECT_EQ(pulls, (QStringList{QStringLiteral("f-lan|remote-only|原名")}));
    EXPECT_TRUE(agent->toolRegistry().contains(QStringLiteral("enabled_tool")));
    EXPECT_TRUE(agent->toolRegistry().contains(QStringLiteral("disabled_tool")));
    EXPECT_TRUE(agent->toolRegistry().contains(QStringLiteral("lan_tool")));
    EXPECT_TRUE(agent->toolRegistry().contains(QStringLiteral("mcp_web_call_tool")));
    EXPECT_TRUE(agent->toolRegistry().contains(QStringLiteral("cfg_cfg-1")));
    // Loading an MCP skill registers its tools without contacting the server, so a slow or dead
    // server cannot hold up the start.
    EXPECT_TRUE(http.requests().isEmpty());
    EXPECT_EQ(test::run(agent->getMcpConfigsAsync()).size(), 1);

    // setSkills: the given list is the whole set; the MCP row left out goes.
    QList<Json> kept{row(QStringLiteral("cfg-1"), QStringLiteral("诗人"), QStringLiteral("config"), 0,
                         QStringLiteral(R"({"prompt":"p2"})"))
                         .toMap()};
    // The kept row has the same uuid but a new prompt, so this call updates one row and drops the
    // others in one go.
    test::run(agent->setSkills(kept));
    EXPECT_EQ(liveIds(), (QStringList{QStringLiteral("cfg-1")}));
    // The ids that were folder paths are gone as well: after a rewrite the loaded set is that of
    // the given rows, not the result of a new folder scan.
    EXPECT_EQ(loadedIds(), (QStringList{QStringLiteral("cfg-1")}));
    EXPECT_TRUE(test::run(agent->getMcpConfigsAsync()).isEmpty());
    EXPECT_FALSE(agent->toolRegistry().contains(QStringLiteral("mcp_web_call_tool")));
}

// The employee's skills tab reads the list through the agent: the stored records, a skill that
// is switched off too (it is not loaded, yet must stay listed to be switched on again), and
// already while the start still loads them.
TEST_F(AgentSkillSystemTest, TheListReadAnswersTheStoredRecordsSwitchedOffOnesIncluded) {
    store(row(QStringLiteral("cfg-early"), QStringLiteral("早读"), QStringLiteral("config"), 0, QStringLiteral(R"({"prompt":"p"})")));
    AiEmployeeSkillEntity off = row(QStringLiteral("cfg-off"), QStringLiteral("停用"), QStringLiteral("config"), 1, QStringLiteral(R"({"prompt":"q"})"));
    off.enabled = 0;
    store(off);
    // A QCoro task starts running when it is called, so the warm-up is under way here without
    // being awaited. The handle is kept so that the test can wait for its end further down.
    auto starting = agent->warmup();
    auto listedOf = [&] {
        QStringList out;
        for (const Json &map : test::run(agent->getSkillsConfigAsync())) {
            // Each map is turned back into an entity, so the check also covers the round trip
            // through the map form. The text is uuid, enabled flag and config, for example
            // cfg-off:0:{"prompt":"q"}.
            const AiEmployeeSkillEntity record = AiEmployeeSkillEntity::fromMap(map);
            out << record.uuid + u':' + QString::number(record.enabled) + u':' + record.config.value_or(QString());
        }
        return out;
    };
    const QStringList expected{QStringLiteral(R"(cfg-early:1:{"prompt":"p"})"), QStringLiteral(R"(cfg-off:0:{"prompt":"q"})")};
    EXPECT_EQ(listedOf(), expected);
    test::run(std::move(starting));
    EXPECT_EQ(loadedIds(), QStringList{QStringLiteral("cfg-early")}) << "the switched-off skill is not loaded";
    EXPECT_EQ(listedOf(), expected);
}

// setMcpConfigs writes to two places, the skill rows and the mcpConfig field of the employee
// record. Both are checked after each call, because they have to agree.
TEST_F(AgentSkillSystemTest, SetMcpConfigsMakesNewRowsEachTimeAndLoadsOnlyEnabledServers) {
    EmployeeStore employees(deviceA());
    AiEmployeeEntity me;
    me.uuid = employee();
    me.name = QStringLiteral("员工");
    me.deviceId = idA();
    // The employee has to be stored first, since the record is read back with value(), which
    // throws when nothing was found.
    test::run(employees.save(me));
    test::run(agent->warmup());
    // Nothing has to listen at this address: no tool is called here, and loading alone makes no
    // connection.
    McpServerConfig on = McpServerConfig::http(QStringLiteral("on"), QStringLiteral("http://127.0.0.1:9/mcp"));
    McpServerConfig off = McpServerConfig::http(QStringLiteral("off"), QStringLiteral("http://127.0.0.1:9/mcp"));
    off.enabled = false;
    const QList<Json> configs{on.toMap(), off.toMap()};
    test::run(agent->setMcpConfigs(configs));
    const QStringList first = liveIds();
    ASSERT_EQ(first.size(), 2);
    // The new id starts with "mcp_" and the server's name. Either position is accepted, so the
    // order of the two rows is left open.
    EXPECT_TRUE(first[0].startsWith(QStringLiteral("mcp_on_")) || first[1].startsWith(QStringLiteral("mcp_on_")));
    SkillStore skills(deviceA());
    for (const auto &r : test::run(skills.findByEmployee(employee())))
        EXPECT_EQ(r.enabled, r.name == QLatin1String("on") ? 1 : 0);
    // Every stored server is answered, a disabled one too, so that it can be switched on again.
    const QList<Json> loaded = test::run(agent->getMcpConfigsAsync());
    ASSERT_EQ(loaded.size(), 2);
    for (const Json &server : loaded)
        EXPECT_EQ(server["enabled"], server["name"] == "on") << server.dump();
    EXPECT_EQ(McpServerConfig::parseList(test::run(employees.find(employee())).value().mcpConfig).size(), 2);

    test::run(agent->setMcpConfigs(configs));
    const QStringList second = liveIds();
    ASSERT_EQ(second.size(), 2);
    // The same configs give fresh ids, so a caller must not hold on to an MCP row's id across a
    // rewrite.
    for (const QString &id : second)
        EXPECT_FALSE(first.contains(id));
    // An empty list is a valid rewrite that removes all servers, from the rows and from the
    // employee record alike.
    test::run(agent->setMcpConfigs({}));
    EXPECT_TRUE(liveIds().isEmpty());
    EXPECT_TRUE(test::run(agent->getMcpConfigsAsync()).isEmpty());
    EXPECT_TRUE(McpServerConfig::parseList(test::run(employees.find(employee())).value().mcpConfig).isEmpty());
}

// The employee's servers set after a time another device's clock set ahead are stamped after it:
// the devices keep the copy with the newer time, and the copy from before the change, merged here
// again, does not take the servers back.
TEST_F(AgentSkillSystemTest, ServersSetAfterATimeSetAheadAreStampedAfterItAndKept) {
    // With the clock at 10:00 the stored record says 11:00. Stamped with the plain clock, the
    // change would count as older than the state it replaces, so the new stamp has to lie after
    // 11:00.
    EmployeeStore employees(deviceA());
    AiEmployeeEntity me;
    me.uuid = employee();
    me.name = QStringLiteral("员工");
    me.deviceId = idA();
    me.updateTime = Moment::fromMillisecondsSinceEpoch(Moment::now().millisecondsSinceEpoch() + 60 * 60 * 1000);
    test::run(employees.save(me));
    // Read back from the store rather than taken from "me", so that the later comparison and merge
    // use the record exactly as it was stored.
    const AiEmployeeEntity before = test::run(employees.find(employee())).value();
    test::run(agent->warmup());
    const McpServerConfig server = McpServerConfig::http(QStringLiteral("网页"), QStringLiteral("http://127.0.0.1:9/mcp"));
    test::run(agent->setMcpConfigs({server.toMap()}));
    const AiEmployeeEntity after = test::run(employees.find(employee())).value();
    EXPECT_GT(after.updateTime, before.updateTime);
    EXPECT_EQ(McpServerConfig::parseList(after.mcpConfig).size(), 1);
    // The merge may answer with no record, which is accepted as leaving the servers alone. If it
    // does return one, that record must still hold the server.
    const std::optional<AiEmployeeEntity> merged = AgentRecordMerge::merged(after, before);
    EXPECT_FALSE(merged && McpServerConfig::parseList(merged->mcpConfig).isEmpty()) << "the servers were taken back";
}

// A skill changed through the rewrite (as the screens send it, stamped with this clock) after a
// time another device's clock set ahead is stamped after it, and the copy from before the change
// does not take it back; a row sent unchanged keeps its time.
TEST_F(AgentSkillSystemTest, ASkillRewrittenAfterATimeSetAheadIsStampedAfterItAndKept) {
    const Moment ahead = Moment::fromMillisecondsSinceEpoch(Moment::now().millisecondsSinceEpoch() + 60 * 60 * 1000);
    AiEmployeeSkillEntity changed = row(QStringLiteral("changed"), QStringLiteral("旧名"), QStringLiteral("config"), 0, QStringLiteral("{}"));
    AiEmployeeSkillEntity same = row(QStringLiteral("same"), QStringLiteral("不变"), QStringLiteral("config"), 1, QStringLiteral("{}"));
    // All four times are set to the same future moment, so any difference afterwards comes from
    // the rewrite.
    changed.createTime = changed.updateTime = same.createTime = same.updateTime = ahead;
    store(changed);
    store(same);
    test::run(agent->warmup());
    SkillStore skills(deviceA());
    const AiEmployeeSkillEntity before = test::run(skills.findIncludingDeleted(changed.uuid)).value();
    AiEmployeeSkillEntity renamed = before;
    renamed.name = QStringLiteral("新名");
    // This stamp is an hour older than the stored one. If the rewrite took it over as sent, the
    // earlier copy would be the newer of the two and would win the merge.
    renamed.updateTime = Moment::now();
    // The second row goes back exactly as it was read. Its time has to stay equal to "ahead", so
    // stamping depends on whether the row differs from the stored one, not on its being in the
    // list.
    test::run(agent->setSkills({renamed.toMap(), test::run(skills.findIncludingDeleted(same.uuid)).value().toMap()}));
    const AiEmployeeSkillEntity after = test::run(skills.findIncludingDeleted(changed.uuid)).value();
    EXPECT_EQ(after.name, QStringLiteral("新名"));
    EXPECT_GT(after.updateTime, before.updateTime);
    const std::optional<AiEmployeeSkillEntity> merged = AgentRecordMerge::merged(after, before);
    EXPECT_FALSE(merged && merged->name != QStringLiteral("新名")) << "the change was taken back";
    EXPECT_EQ(test::run(skills.findIncludingDeleted(same.uuid)).value().updateTime, ahead);
}

// The rewrite is made to fail halfway, after one new row was already inserted, to show that
// database and loaded skills both stay at the old state.
TEST_F(AgentSkillSystemTest, AFailedRewriteLeavesTheRowsAsTheyWere) {
    store(row(QStringLiteral("a"), QStringLiteral("甲"), QStringLiteral("config"), 0, QStringLiteral("{}")));
    store(row(QStringLiteral("m"), QStringLiteral("web"), QStringLiteral("mcp"), 1,
              McpServerConfig::toJsonString({McpServerConfig::http(QStringLiteral("web"), QStringLiteral("http://127.0.0.1:9/"))})));
    test::run(agent->warmup());
    // The query has no filter for deleted rows, so -1 means that no row of that uuid exists in any
    // state. A changed rowid would reveal a row that was removed and inserted again.
    const auto rowidOf = [&](const char *uuid) {
        const SqlRows rows = test::run(deviceA().db()->query(QStringLiteral("SELECT rowid FROM skills WHERE uuid = ?"),
                                                             sqlArgs(QString::fromUtf8(uuid))));
        return rows.isEmpty() ? std::int64_t(-1) : rows.first().at(0).toInt();
    };
    const std::int64_t rowA = rowidOf("a");
    // The trigger refuses just the second new row, by its name. RAISE(ABORT) undoes the failing
    // statement and leaves earlier ones of the transaction in place, so "b" disappears only if the
    // rewrite itself rolls back.
    execA(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON skills WHEN NEW.name = '坏' "
                         "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    const QList<Json> rewrite{row(QStringLiteral("b"), QStringLiteral("乙"), QStringLiteral("config"), 0, QStringLiteral("{}")).toMap(),
                              row(QStringLiteral("c"), QStringLiteral("坏"), QStringLiteral("config"), 1, QStringLiteral("{}")).toMap()};
    test::LogCapture log;
    EXPECT_ANY_THROW(test::run(agent->setSkills(rewrite)));
    // The index counts from zero: skill[1] is the second row of the list.
    EXPECT_TRUE(log.contains(QStringLiteral("setSkills: skill[1] 保存失败: uuid=c, name=坏")));
    EXPECT_EQ(liveIds(), (QStringList{QStringLiteral("a"), QStringLiteral("m")}));
    EXPECT_EQ(loadedIds(), (QStringList{QStringLiteral("a"), QStringLiteral("m")}));
    // One transaction rolled back: the first new row was never kept, even deleted, and the
    // old rows are the same rows, not copies written back.
    EXPECT_EQ(rowidOf("b"), -1);
    EXPECT_EQ(rowidOf("a"), rowA);
    // The lock was given back: the next rewrite runs.
    test::run(agent->setSkills({rewrite[0]}));
    EXPECT_EQ(liveIds(), (QStringList{QStringLiteral("b")}));
}

// Disposing an agent ends the work it started: the model's call of a server that never answers
// waits a minute before its next connect, yet the agent's registry (with a prompt skill's tool in
// it), permission manager and the server's skill go at once, and the message that asked stays.
TEST_F(AgentSkillSystemTest, ADisposedAgentLetsGoOfItsPartsWhileAnMcpConnectWaitsToRetry) {
    store(row(QStringLiteral("cfg-poet"), QStringLiteral("诗人"), QStringLiteral("config"), 1, QStringLiteral(R"({"prompt":"p"})")));
    McpServerConfig down = McpServerConfig::http(QStringLiteral("down"), QStringLiteral("http://127.0.0.1:9/mcp"));
    McpRetryConfig retry;
    retry.retryDelay = 60000;
    down.retryConfig = retry;
    store(row(QStringLiteral("mcp-down"), QStringLiteral("down"), QStringLiteral("mcp"), 0,
              McpServerConfig::toJsonString({down})));
    test::run(agent->warmup());
    ASSERT_TRUE(agent->toolRegistry().contains(QStringLiteral("mcp_down_list_tools")));
    ASSERT_TRUE(agent->toolRegistry().contains(QStringLiteral("cfg_cfg-poet")));
    test::LogCapture log;
    // The model's reply, a call of the server's tool, is queued before the message is sent, so it
    // is ready when the agent asks.
    say(call(QStringLiteral("call-1"), QStringLiteral("mcp_down_list_tools"), QStringLiteral("{}")));
    const QString asked = send(QStringLiteral("列出工具"));
    // The log line proves that the first connect has failed and the retry is pending. Disposing
    // before this point would not exercise the wait.
    ASSERT_TRUE(test::waitUntil([&] { return log.contains(QStringLiteral("连接重试 1/3")); })) << log.text().toStdString();

    // Weak pointers watch the parts without keeping them alive; a shared one held here would make
    // the checks below fail by itself.
    const std::weak_ptr<ToolRegistry> registry = agent->chatAdapter().toolRegistry;
    const std::weak_ptr<ToolPermissionManager> permissions = agent->permissionManager();
    const std::weak_ptr<Skill> skill = agent->skillSystem().manager()->skill(QStringLiteral("mcp-down"));
    // A weak pointer made from nothing is expired from the start. Without this check the later
    // wait would succeed even if the skill had not been found.
    ASSERT_FALSE(skill.expired());
    test::run(agent->dispose());
    // The fixture's own reference has to go as well, since the agent owns the parts that are
    // watched.
    agent.reset();
    // Polled rather than checked once, because cancelled coroutines may need turns of the event
    // loop to release what they hold.
    EXPECT_TRUE(test::waitUntil([&] { return registry.expired(); })) << "the tool registry is still held";
    EXPECT_TRUE(test::waitUntil([&] { return permissions.expired(); })) << "the permission manager is still held";
    EXPECT_TRUE(test::waitUntil([&] { return skill.expired(); })) << "the server's skill is still held";
    EXPECT_TRUE(storedMessage(asked).has_value());
}

TEST_F(AgentSkillSystemTest, ASecondWarmUpEndsTheSkillsOfTheFirst) {
    test::FakeMcpStdio server(Json{{"tools", Json::array({Json{{"name", "echo"}, {"echo", true}}})}});
    McpServerConfig config = McpServerConfig::stdio(QStringLiteral("local"), test::FakeMcpStdio::program(), server.arguments());
    // SetUp cleared the approvals, so this command is approved again before the warm-up that loads
    // it.
    McpCommandApproval::instance().approve(config);
    store(row(QStringLiteral("m"), QStringLiteral("local"), QStringLiteral("mcp"), 0, McpServerConfig::toJsonString({config})));
    test::run(agent->warmup());
    // Running the list tool makes sure that the server process is up; its pid is then taken from
    // the "start" entry of the server's log.
    const tool::ToolResult listed = test::run(agent->toolRegistry().getTool(QStringLiteral("mcp_local_list_tools"))->execute(Json::object()));
    ASSERT_FALSE(listed.isError) << listed.content.toStdString();
    int pid = 0;
    for (const Json &entry : server.log())
        if (entry.contains("start"))
            pid = entry["start"].get<int>();
    ASSERT_GT(pid, 0);
    test::run(agent->warmup());
    // The old process has ended when its stat file can no longer be opened, or when the state
    // after the name in parentheses is Z. A zombie has exited and merely waits for its parent to
    // collect it.
    EXPECT_TRUE(test::waitUntil([&] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        return !stat.open(QIODevice::ReadOnly) || stat.readAll().contains(") Z");
    }));
    // One id, not two: the second warm-up replaces the loaded skills instead of adding to them.
    EXPECT_EQ(loadedIds(), (QStringList{QStringLiteral("m")}));
    EXPECT_TRUE(agent->toolRegistry().contains(QStringLiteral("mcp_local_list_tools")));
}

TEST_F(AgentSkillSystemTest, FolderNamesAreOneSegmentAndCopiesFollowNoLinks) {
    AgentSkillSystem &skills = agent->skillSystem();
    // An empty name or "." would give the skills directory itself, ".." its parent, and the others
    // more than one segment. The backslash is refused although Linux allows it in a file name.
    // Spaces and non-ASCII letters stay valid, as the next check shows.
    for (const QString &bad : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("../../Documents"),
                               QStringLiteral("a/b"), QStringLiteral("a\\b"), QStringLiteral("/etc")})
        EXPECT_EQ(skills.resolveFolderSkillPath(bad), std::nullopt) << bad.toStdString();
    EXPECT_EQ(skills.resolveFolderSkillPath(QStringLiteral("写作 助手")), skillsDir() + QStringLiteral("/写作 助手"));

    const QString source = _work.filePath(QStringLiteral("source"));
    writeAgentSkillFile(source + QStringLiteral("/SKILL.md"), "x");
    writeAgentSkillFile(source + QStringLiteral("/prompt/p.md"), "p");
    writeAgentSkillFile(_work.filePath(QStringLiteral("private/key")), "secret");
    // One link leads to a folder and sits in a subfolder, the other leads to a file at the top, so
    // both kinds and both depths are covered.
    QFile::link(_work.filePath(QStringLiteral("private")), source + QStringLiteral("/prompt/private"));
    QFile::link(_work.filePath(QStringLiteral("private/key")), source + QStringLiteral("/key"));
    const QString target = skillsDir() + QStringLiteral("/copy");
    // A file left from an earlier copy must vanish: the target is replaced, not merged with the
    // source.
    writeAgentSkillFile(target + QStringLiteral("/old.txt"), "old");
    AgentSkillSystem::copyDirectory(source, target);
    EXPECT_TRUE(QFile::exists(target + QStringLiteral("/prompt/p.md")));
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/old.txt")));
    // exists() follows a link and answers false for a dangling one, so isSymLink() is asked too;
    // together they rule out any entry of that name.
    EXPECT_FALSE(QFileInfo(target + QStringLiteral("/key")).exists() || QFileInfo(target + QStringLiteral("/key")).isSymLink());
    EXPECT_FALSE(QFileInfo(target + QStringLiteral("/prompt/private")).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/prompt/private/key")));
    // A link as the source is refused; a link as the target is removed, not followed.
    QFile::link(source, _work.filePath(QStringLiteral("source-link")));
    EXPECT_ANY_THROW(AgentSkillSystem::copyDirectory(_work.filePath(QStringLiteral("source-link")), target));
    // QFile::link fails if the name is taken, so the copied folder has to go before the link can
    // stand in its place. The link leads to "private": emptying the target through it would delete
    // the key.
    QDir(target).removeRecursively();
    QFile::link(_work.filePath(QStringLiteral("private")), target);
    AgentSkillSystem::copyDirectory(source, target);
    EXPECT_TRUE(QFile::exists(_work.filePath(QStringLiteral("private/key"))));
    EXPECT_FALSE(QFileInfo(target).isSymLink());
}

TEST_F(AgentSkillSystemTest, OneFetchPerFolderAtATimeAndPushesToTheEmployeesDevice) {
    // The delay below runs on this fake clock, so the fetch stays suspended until the test
    // advances it, with no real waiting.
    auto clock = std::make_shared<FakeAgentClock>(Moment::fromMicrosecondsSinceEpoch(0));
    int pulls = 0;
    AgentSkillSystem &skills = agent->skillSystem();
    skills.syncSingleFolderSkill = [&, clock](QString, QString name, std::optional<QString>) -> QCoro::Task<std::optional<QString>> {
        // Counted before the suspension, so the number shows fetches that have begun, not those
        // that have finished.
        ++pulls;
        co_await RetryUtil::delay(clock, 1000); // a slow peer
        const QString target = skillsDir() + u'/' + name;
        writeAgentSkillFile(target + QStringLiteral("/SKILL.md"), "---\n---\n");
        co_return target;
    };
    const AiEmployeeSkillEntity shared = row(QStringLiteral("f-1"), QStringLiteral("shared"), QStringLiteral("folder"), 0);
    bool first = false;
    bool second = false;
    int done = 0;
    auto fetch = [&](bool &result) -> QCoro::Task<> {
        result = co_await skills.ensureFolderSkillData(shared);
        ++done;
    };
    // Both tasks are dropped: QCoro runs them at once and they carry on detached. The test
    // therefore counts the ends in "done", and the locals they refer to must outlive that wait.
    fetch(first);
    fetch(second);
    ASSERT_TRUE(test::waitUntil([&] { return pulls == 1; }));
    // Gives the second request turns of the event loop in which it could start a fetch of its own;
    // the count staying at 1 shows that it waits for the first.
    test::pump();
    EXPECT_EQ(pulls, 1);
    clock->advance(std::chrono::milliseconds(1000));
    ASSERT_TRUE(test::waitUntil([&] { return done == 2; }));
    EXPECT_TRUE(first && second);
    EXPECT_EQ(pulls, 1); // the second found the folder

    // An employee bound to another device gets the folder pushed there; without a device
    // client the push fails and is logged. (The reload finds no copy of it here.)
    skills.syncSingleFolderSkill = [](QString, QString, std::optional<QString>) -> QCoro::Task<std::optional<QString>> {
        co_return std::nullopt;
    };
    EmployeeStore employees(deviceA());
    AiEmployeeEntity me;
    me.uuid = employee();
    me.name = QStringLiteral("员工");
    me.deviceId = idA();
    // This differs from deviceId and makes device-b the target of the push. It is stored before
    // setSkills, which takes the target from the employee's record.
    me.currentDeviceId = QStringLiteral("device-b");
    test::run(employees.save(me));
    test::LogCapture log;
    AiEmployeeSkillEntity pushed = row(QStringLiteral("f-2"), QStringLiteral("pushed"), QStringLiteral("folder"), 0);
    pushed.globalSkillId = QStringLiteral("g-9");
    test::run(agent->setSkills({pushed.toMap()}));
    // The rewrite returns normally although the push fails. The push can end after setSkills has
    // returned, hence the wait for its log line.
    EXPECT_TRUE(test::waitUntil([&] { return log.contains(QStringLiteral("推送 Folder Skill 失败: pushed -> device=device-b: 未连接到服务器")); }));
    EXPECT_TRUE(log.contains(QStringLiteral("setSkills: Folder 技能需推送到远端设备, skill=pushed, targetDevice=device-b")));
    QList<Json> calls;
    // With this callback set, the push goes through it instead of the device client, so its
    // method, target and parameters can be recorded.
    skills.invokeFileRpc = [&](QString method, QString target, Json params) -> QCoro::Task<> {
        calls.append(Json{{"method", method.toStdString()}, {"target", target.toStdString()}, {"params", params}});
        co_return;
    };
    // The same row is sent a second time and pushed again, so the push does not depend on the row
    // having changed.
    test::run(agent->setSkills({pushed.toMap()}));
    ASSERT_TRUE(test::waitUntil([&] { return calls.size() == 1; }));
    // The skill id is the row's uuid. Json objects compare by content, so the order of the keys
    // does not matter.
    EXPECT_EQ(calls[0], (Json{{"method", "syncFolderSkillFiles"}, {"target", "device-b"},
                              {"params", Json{{"skillId", "f-2"}, {"skillName", "pushed"}, {"globalSkillId", "g-9"}}}}));
}

} // namespace
