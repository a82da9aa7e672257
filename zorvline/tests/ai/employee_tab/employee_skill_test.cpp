// The skills tab over a real agent database, on both roads (the employee's local agent
// through its proxy, and this device's skill manager without one): folder skills from
// folders and zip packages, the switch and the delete, the debounced reload, the add from
// the global library with the folder brought into the skills directory (no link followed),
// the picker and the push dialog; and, over a real LAN hub on 127.0.0.1 with a second
// device, a folder pushed to the other device and a missing one pulled from it.
#include "../../service/service_fixture.h"
#include "../skill/skill_zip_fixture.h"
#include "features/lan/service/device_manager_service.h"
#include "core/space/space_config_service.h"
#include "features/ai/ui/employee/employee_tab/employee_detail_style.h"
#include "features/ai/ui/employee/employee_tab/info/skill/employee_skill_controller.h"
#include "features/ai/ui/employee/employee_tab/info/skill/employee_skill_view.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_text.h"
#include "zorvline_shared/secret_store.h"
#include "zorvpilot/agent/client/cached_agent_proxy.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/lan/lan_client_service.h"
#include "zorvpilot/lan/lan_host_service.h"
#include "zorvpilot/persistence/entities/mcp_server_config.h"
#include "zorvpilot/service/employee_manager.h"
#include "zorvpilot/service/global_skill_manager.h"
#include "zorvpilot/skill/skill_manager.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHostAddress>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace zorv;

namespace {

// Time that moves only when the test says so.
class SkillTabManualClock final : public pilot::AgentClock {
public:
    // Wall time and elapsed time read the same counter, so a test that advances the clock moves
    // both by the same amount.
    Moment now() const override { return Moment::fromMicrosecondsSinceEpoch(_us); }
    std::int64_t elapsedMicroseconds() const override { return _us; }
    // The due time is the current counter plus the interval in microseconds: a 300 ms timer
    // started at 1000000 is due at 1300000. The repeating flag is ignored, so a timer of this
    // clock fires at most once. The clock's list and the returned handle share one entry, which is
    // how a stop through the handle reaches the clock.
    std::unique_ptr<pilot::AgentTimer> startTimer(std::chrono::milliseconds interval, bool repeating,
                                                  std::function<void()> onTimeout) override {
        auto entry = std::make_shared<Entry>(Entry{_us + interval.count() * 1000, std::move(onTimeout), true});
        (void)repeating;
        _timers.push_back(entry);
        return std::make_unique<Handle>(entry);
    }
    // Time jumps by the whole step first, and the due timers then run inside this call, in the
    // order they were started rather than by due time. A callback that reads the clock sees the
    // end of the step, not its own due time.
    void advance(std::chrono::milliseconds by) {
        _us += by.count() * 1000;
        // The loop walks a copy because a callback may start another timer, which appends to
        // _timers and could invalidate the iteration. A timer started that way waits for the next
        // advance, even with an interval of zero.
        const auto timers = _timers;
        for (const auto &t : timers)
            if (t->live && t->due <= _us) {
                // Cleared before the callback runs, so a nested advance from inside it can't fire
                // the same entry twice.
                t->live = false;
                t->onTimeout();
            }
    }

private:
    // The due time is in microseconds on the _us scale and counts as reached when it equals the
    // counter, so a 300 ms timer fires at exactly 300 ms and not at 299.
    struct Entry {
        std::int64_t due;
        std::function<void()> onTimeout;
        bool live;
    };
    // Stopping just clears the flag on the shared entry, and destroying the handle stops the timer
    // as well. Code that wants its timer to fire must therefore keep the handle. Stopping after
    // the timer has fired changes nothing.
    struct Handle : pilot::AgentTimer {
        explicit Handle(std::shared_ptr<Entry> e) : entry(std::move(e)) {}
        ~Handle() override { stop(); }
        void stop() override { entry->live = false; }
        std::shared_ptr<Entry> entry;
    };
    std::int64_t _us = 1000000;
    // Entries stay here after they fire or are stopped, so whatever their callbacks captured is
    // held until the clock itself goes.
    std::vector<std::shared_ptr<Entry>> _timers;
};

// Creates the missing parent folders and replaces an existing file's content. The ASSERT needs a
// void function and leaves just this helper: when the file can't be opened, the calling test is
// marked failed but runs on.
void writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// The marker text keeps a file that can't be opened apart from an empty one, so a comparison fails
// with a readable reason.
QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Every file below the folder, relative, sorted.
QStringList filesBelow(const QString &root) {
    QStringList out;
    // Without the FollowSymlinks flag the iterator doesn't descend into linked folders, but a link
    // to an existing file is listed like a file. A copy that wrongly kept such a link would
    // therefore show up in the list. Hidden files are included for the same reason: nothing extra
    // should go unnoticed.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    // The iterator promises no order. The sort is by character code, so upper case comes first and
    // expected lists must be written as "SKILL.md", "docs/a.md", "notes.txt".
    out.sort();
    return out;
}

// Builds an unsaved library entry. The fixed sort order of 3 is what the copy test later expects
// to find on the employee's own row.
pilot::GlobalSkillEntity globalSkill(const QString &uuid, const QString &name, const QString &type, std::optional<QString> config,
                                     std::optional<QString> description = std::nullopt) {
    pilot::GlobalSkillEntity g;
    g.uuid = uuid;
    g.name = name;
    g.skillType = type;
    g.config = std::move(config);
    g.description = std::move(description);
    g.enabled = 1;
    g.sortOrder = 3;
    return g;
}

QString folderConfig(const QString &path) { return SkillPackage::folderSkillConfig(path); }

class EmployeeSkillTest : public ServiceTest {
protected:
    // The two process-wide services are switched to this test's space before its device client
    // starts, and the employee is created last because it needs the initialized client. Nothing
    // here connects to a hub, so tests on this fixture see no other devices.
    void SetUp() override {
        ServiceTest::SetUp();
        // The push hooks are static and a test may replace them. Resetting both before and after a
        // test keeps a replacement from reaching the next one.
        EmployeeSkillPush::reset();
        test::run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
        test::run(DeviceManagerService::instance().setCurrentSpace(spaceId));
        client = &pilot::DeviceClient::getInstance(spaceId);
        test::run(client->initialize(pilot::DeviceClientConfig{agentDir.path(), QString(), 9090, std::nullopt}));
        pilot::AiEmployeeEntity e;
        e.uuid = QStringLiteral("skill-emp-") + spaceId.left(8);
        e.name = QStringLiteral("技能员工");
        e.provider = QStringLiteral("openai");
        e.model = QStringLiteral("gpt-4o");
        e.apiKey = QStringLiteral("sk-x");
        // A loopback address, so a request to the model would not leave this machine.
        e.apiBaseUrl = QStringLiteral("http://127.0.0.1:9/v1");
        employee = test::run(client->employeeManager().createEmployee(e));
    }
    // The controller goes first, since its callbacks capture this fixture and reach the proxy and
    // the toast list. The employee's agent proxy follows while the client is still up, and the
    // base fixture comes last.
    void TearDown() override {
        skills.reset();
        test::run(client->destroyAgentProxy(employee.uuid));
        EmployeeSkillPush::reset();
        ServiceTest::TearDown();
    }
    // Builds a controller on one of the two roads and returns once its first load is done. Each
    // call destroys the controller of the call before, so a reference returned earlier must not be
    // used afterwards. A clock is passed in when the test has to control the debounce.
    EmployeeSkillController &make(bool withProxy, std::shared_ptr<pilot::AgentClock> clock = nullptr) {
        skills = std::make_unique<EmployeeSkillController>(nullptr, employee.uuid, std::move(clock));
        skills->onToast = [this](const QString &t) { toasts << t; };
        if (withProxy) {
            proxy = test::run(client->getOrCreateAgentProxy(employee.uuid, employee, std::nullopt, false));
            // The override reads the member at each call instead of capturing the pointer, so the
            // controller follows a later change of proxy.
            skills->proxyOverride = [this] { return proxy; };
        }
        test::run(skills->loadSkills(employee.uuid));
        return *skills;
    }
    // The manager of the same space the controller works on. Tests use it to put rows in behind
    // the controller's back, which the controller's list shows after its next load.
    pilot::SkillManager &manager() const { return pilot::SkillManager::getInstance(spaceId); }
    // What the database holds for the employee, MCP rows included, whereas names() gives what the
    // controller lists. Comparing the two shows that a row is hidden rather than lost.
    QList<pilot::AiEmployeeSkillEntity> stored() const { return test::run(manager().getSkills(employee.uuid)); }
    QStringList names() const {
        QStringList out;
        for (const auto &s : skills->skills)
            out << s.name;
        return out;
    }
    // A folder with SKILL.md (in the given case) and one more file.
    QString skillFolder(const QString &name, const QString &entry = QStringLiteral("SKILL.md")) {
        // The name may hold slashes: "src/研究" gives a folder 研究 inside src, because writeFile
        // creates the parents.
        const QString dir = QDir(work.path()).filePath(name);
        writeFile(QDir(dir).filePath(entry), "# skill");
        writeFile(QDir(dir).filePath(QStringLiteral("notes.txt")), "n");
        return dir;
    }
    // An unsaved row that also serves as raw material for other kinds: tests overwrite its type,
    // id or owner before storing it. The id comes from the name, so names must differ within a
    // test.
    pilot::AiEmployeeSkillEntity mcpRow(const QString &name) const {
        pilot::AiEmployeeSkillEntity s;
        s.uuid = QStringLiteral("mcp-") + name;
        s.employeeId = employee.uuid;
        s.name = name;
        s.skillType = QStringLiteral("mcp");
        s.config = pilot::McpServerConfig::toJsonString({pilot::McpServerConfig::stdio(name, QStringLiteral("npx"))});
        return s;
    }

    // Members are destroyed in reverse order, so the temporary folders outlast the proxy and the
    // controller. The toast list, declared last, goes first of all; the controller writes to it
    // through onToast, which is why TearDown drops the controller explicitly.
    QTemporaryDir agentDir, work;
    pilot::DeviceClient *client = nullptr;
    pilot::AiEmployeeEntity employee;
    std::shared_ptr<pilot::CachedAgentProxy> proxy;
    std::unique_ptr<EmployeeSkillController> skills;
    QStringList toasts;
};

} // namespace

// Follows one skill through add, edit, switch and delete, checking the list and the toasts along
// the way and, after the delete, the stored row. Two rows that must stay hidden are stored first,
// so the checks of the list also prove the filter.
TEST_F(EmployeeSkillTest, WithoutAProxyFolderSkillsGoThroughThisDevicesSkillManager) {
    EmployeeSkillController &c = make(false);
    test::run(manager().createSkill(mcpRow(QStringLiteral("server"))));
    pilot::AiEmployeeSkillEntity untyped = mcpRow(QStringLiteral("untyped"));
    untyped.uuid = QStringLiteral("untyped");
    // A row without a kind is made by dropping the key from the map form and reading it back,
    // which exercises the reading of incomplete data instead of setting an empty type by hand.
    Json asMap = untyped.toMap();
    asMap.erase("skillType");
    test::run(manager().createSkill(pilot::AiEmployeeSkillEntity::fromMap(asMap)));
    const QString folder = skillFolder(QStringLiteral("写作"));

    test::run(c.addFolderSkill(QStringLiteral("写作"), QStringLiteral("长文"), folder));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("Folder 技能已添加")});
    ASSERT_EQ(names(), QStringList{QStringLiteral("写作")}) << "MCP entries, and one without a kind, are never listed";
    const pilot::AiEmployeeSkillEntity added = c.skills[0];
    EXPECT_EQ(added.skillType, QStringLiteral("folder"));
    EXPECT_TRUE(added.deviceId.isEmpty());
    EXPECT_EQ(added.enabled, 1);
    // A folder outside the skills directory is brought into it under its name, where the
    // agent looks for it.
    const QString brought = c.localFolderPath(QStringLiteral("写作"));
    // Compared as parsed JSON, so spacing and key order don't matter, while any key besides
    // folder_path would fail the check.
    EXPECT_EQ(*EmployeeSkillController::parseSkillConfig(added.config), Json({{"folder_path", brought.toStdString()}}));
    EXPECT_TRUE(QFileInfo::exists(QDir(brought).filePath(QStringLiteral("notes.txt"))));
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("SKILL.md")))) << "the source stays";

    // An edit replaces the whole configuration.
    pilot::AiEmployeeSkillEntity extra = added;
    // The additional "source" key is stored through the manager, and the reload puts it into the
    // controller's list before the edit. Its absence afterwards proves the replacement. The new
    // path doesn't lie in the skills directory and is expected back unchanged: unlike an add, this
    // edit brings no folder in.
    extra.config = QStringLiteral("{\"folder_path\":\"x\",\"source\":\"skill_shop\"}");
    test::run(manager().updateSkill(extra));
    test::run(c.loadSkills(employee.uuid));
    test::run(c.updateFolderSkill(QStringLiteral("写作2"), QString(), QStringLiteral("/new/path"), added.uuid));
    EXPECT_EQ(toasts.last(), QStringLiteral("Folder 技能已更新"));
    ASSERT_EQ(names(), QStringList{QStringLiteral("写作2")});
    EXPECT_EQ(*EmployeeSkillController::parseSkillConfig(c.skills[0].config), Json({{"folder_path", "/new/path"}}));
    EXPECT_TRUE(c.skills[0].description.value_or(QString()).isEmpty()) << "an emptied description is cleared";

    // A skill that left the list meanwhile: nothing, no message.
    const int before = int(toasts.size());
    test::run(c.updateFolderSkill(QStringLiteral("x"), std::nullopt, QStringLiteral("/x"), QStringLiteral("gone")));
    EXPECT_EQ(toasts.size(), before);

    test::run(c.toggleSkill(added.uuid, false));
    EXPECT_EQ(c.skills[0].enabled, 0);
    EXPECT_EQ(toasts.size(), before) << "a switch says nothing when it works";

    test::run(c.deleteSkill(added.uuid));
    EXPECT_EQ(toasts.last(), QStringLiteral("技能已删除"));
    EXPECT_TRUE(c.skills.isEmpty());
    // A soft-deleted skill stays deleted when switched.
    test::run(c.toggleSkill(added.uuid, true));
    // The ordinary list leaves deleted rows out, so the row is read with the call that includes
    // them. The skill was switched off before its delete; enabled still being 0 shows that the
    // later switch on changed nothing.
    const auto row = test::run(manager().getSkillIncludingDeleted(added.uuid));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->deleted, 1);
    EXPECT_EQ(row->enabled, 0);
}

TEST_F(EmployeeSkillTest, OnTheProxyRoadTheWholeListGoesToTheAgentAndItsMcpServersStay) {
    // The employee has an MCP server set up through its agent.
    EmployeeSkillController &c = make(true);
    ASSERT_TRUE(proxy);
    Json server = pilot::McpServerConfig::stdio(QStringLiteral("files"), QStringLiteral("npx"), QStringList{QStringLiteral("-y")}).toMap();
    // Set through the agent and not written as a row, so the agent itself knows the server before
    // the folder skill is added. An add that sent the new skill alone would wipe it out.
    test::run(proxy->setMcpConfigs({server}));
    const QString folder = skillFolder(QStringLiteral("review"));

    test::run(c.addFolderSkill(QStringLiteral("review"), std::nullopt, folder));
    EXPECT_EQ(toasts.last(), QStringLiteral("Folder 技能已添加"));
    ASSERT_EQ(names(), QStringList{QStringLiteral("review")});
    // The agent replaces the employee's whole set: the MCP server went along and is still there.
    QStringList kinds;
    // Kind and name are joined into one text, such as "folder:review", and sorted, so the check
    // covers the whole stored set without depending on row order.
    for (const auto &s : stored())
        kinds << s.skillType + u':' + s.name;
    kinds.sort();
    EXPECT_EQ(kinds, (QStringList{QStringLiteral("folder:review"), QStringLiteral("mcp:files")}));
    EXPECT_TRUE(QFileInfo::exists(QDir(c.localFolderPath(QStringLiteral("review"))).filePath(QStringLiteral("SKILL.md"))))
        << "the agent's copy lies in the skills directory";
    // Asks the agent as well as the database, since the two could disagree after the set was
    // replaced.
    ASSERT_EQ(test::run(proxy->getMcpConfigsAsync()).size(), 1);

    // The id is kept because the edit below changes the name. It still has to find the skill after
    // the agent has replaced the whole set twice, once for the switch and once for the edit.
    const QString id = c.skills[0].uuid;
    test::run(c.toggleSkill(id, false));
    EXPECT_EQ(c.skills[0].enabled, 0);
    test::run(c.updateFolderSkill(QStringLiteral("review2"), QStringLiteral("d"), folder, id));
    EXPECT_EQ(names(), QStringList{QStringLiteral("review2")});
    EXPECT_EQ(c.skills[0].enabled, 0) << "an edit keeps the switch";
    // A delete goes to this device's skill manager, never through the proxy.
    test::run(c.deleteSkill(id));
    EXPECT_TRUE(c.skills.isEmpty());
    EXPECT_EQ(test::run(proxy->getMcpConfigsAsync()).size(), 1);
}

// The agent on this device answers its stored skills: one switched off (so not loaded by the
// agent) stays listed with its switch off and can be switched on and off again.
TEST_F(EmployeeSkillTest, OnTheProxyRoadASwitchedOffSkillStaysListedAndSwitchesBackOn) {
    // The row is stored, already switched off, before the proxy is created, so the agent starts
    // with a disabled skill. The "config" kind carries its content in the row and needs no folder
    // on disk.
    pilot::AiEmployeeSkillEntity poet;
    poet.uuid = QStringLiteral("poet-off");
    poet.employeeId = employee.uuid;
    poet.name = QStringLiteral("诗人");
    poet.skillType = QStringLiteral("config");
    poet.config = QStringLiteral(R"({"prompt":"写诗"})");
    poet.enabled = 0;
    test::run(manager().createSkill(poet));
    EmployeeSkillController &c = make(true);
    ASSERT_TRUE(proxy);
    ASSERT_EQ(names(), QStringList{QStringLiteral("诗人")});
    EXPECT_EQ(c.skills[0].enabled, 0);
    // On comes first because the skill starts off: the value goes 0, 1, 0 and each pass makes a
    // real change. Both the list and the database must still hold exactly one row, so neither a
    // lost nor a doubled skill gets by.
    for (const bool on : {true, false}) {
        test::run(c.toggleSkill(poet.uuid, on));
        ASSERT_EQ(names(), QStringList{QStringLiteral("诗人")}) << "switched " << on;
        EXPECT_EQ(c.skills[0].enabled, on ? 1 : 0);
        ASSERT_EQ(stored().size(), 1);
        EXPECT_EQ(stored().first().enabled, on ? 1 : 0);
    }
    EXPECT_TRUE(toasts.isEmpty()) << toasts.join(u',').toStdString();
}

TEST_F(EmployeeSkillTest, FoldersAreCheckedForSkillMdAndPackagesExtractIntoTheSkillsDirectory) {
    struct Case {
        QString path;
        bool valid;
    };
    // The mixed case shows that the entry file is found whatever its letter case. The nested
    // folder below has its SKILL.md one level down, which doesn't count.
    const QString mixed = skillFolder(QStringLiteral("mixed"), QStringLiteral("sKiLl.Md"));
    const QString nested = QDir(work.path()).filePath(QStringLiteral("nested"));
    writeFile(QDir(nested).filePath(QStringLiteral("inner/SKILL.md")), "x");
    const QList<Case> cases = {{QString(), false}, {mixed, true}, {nested, false}, {QDir(work.path()).filePath(QStringLiteral("none")), false}};
    // Both roads have to give the same answers: with a proxy the check goes through the agent,
    // without one it runs in this process.
    for (bool withProxy : {false, true}) {
        EmployeeSkillController &c = make(withProxy);
        for (const Case &k : cases)
            EXPECT_EQ(test::run(c.validateSkillFolder(k.path)), k.valid) << k.path.toStdString() << " proxy " << withProxy;
    }

    // A fresh controller without a proxy for the package checks; the one from the loop is
    // destroyed here.
    EmployeeSkillController &c = make(false);
    const QString zip = QDir(work.path()).filePath(QStringLiteral("打包.zip"));
    ASSERT_TRUE(test::writeRawZip(zip, {{"SKILL.md", "# one"}, {"docs/a.md", "a"}}));
    const std::optional<ExtractedSkill> first = test::run(c.extractSkillZip(zip));
    ASSERT_TRUE(first);
    // The skill takes its name from the package's file name without the extension, and the folder
    // in the skills directory gets the same name.
    EXPECT_EQ(first->name, QStringLiteral("打包"));
    EXPECT_EQ(first->path, c.localFolderPath(QStringLiteral("打包")));
    EXPECT_EQ(filesBelow(first->path), (QStringList{QStringLiteral("SKILL.md"), QStringLiteral("docs/a.md")}));
    // A second package of that name replaces the folder whole.
    ASSERT_TRUE(test::writeRawZip(zip, {{"SKILL.md", "# two"}}));
    ASSERT_TRUE(test::run(c.extractSkillZip(zip)));
    // The second package has no docs/a.md, so a merge into the old folder would leave that file
    // behind. One remaining file proves the replacement.
    EXPECT_EQ(filesBelow(first->path), QStringList{QStringLiteral("SKILL.md")});
    EXPECT_EQ(readFile(QDir(first->path).filePath(QStringLiteral("SKILL.md"))), QByteArray("# two"));
    // ".zip" names no folder; an entry climbing out is never written.
    const QString bare = QDir(work.path()).filePath(QStringLiteral(".zip"));
    ASSERT_TRUE(test::writeRawZip(bare, {{"SKILL.md", "x"}}));
    EXPECT_FALSE(test::run(c.extractSkillZip(bare)));
    const QString evil = QDir(work.path()).filePath(QStringLiteral("evil.zip"));
    ASSERT_TRUE(test::writeRawZip(evil, {{"SKILL.md", "x"}, {"../escape.txt", "x"}}));
    const std::optional<ExtractedSkill> kept = test::run(c.extractSkillZip(evil));
    // The package as a whole is still accepted and yields a folder; the climbing entry is left out
    // of it.
    ASSERT_TRUE(kept);
    EXPECT_EQ(filesBelow(kept->path), QStringList{QStringLiteral("SKILL.md")});
    EXPECT_FALSE(QFileInfo::exists(QDir(client->skillsDir()).filePath(QStringLiteral("../escape.txt"))));
    EXPECT_TRUE(toasts.isEmpty()) << "the controller shows no toast for a package";

    struct ConfigCase {
        std::optional<QString> text;
        std::optional<Json> parsed;
    };
    // An object is the one accepted form. Missing text, empty text, broken JSON and a valid JSON
    // array all give no value, so callers don't have to tell these cases apart.
    for (const ConfigCase &k : {ConfigCase{std::nullopt, std::nullopt}, ConfigCase{QString(), std::nullopt},
                                ConfigCase{QStringLiteral("[{\"a\":1}]"), std::nullopt}, ConfigCase{QStringLiteral("{bad"), std::nullopt},
                                ConfigCase{QStringLiteral("{\"folder_path\":\"/p\"}"), Json{{"folder_path", "/p"}}}})
        EXPECT_EQ(EmployeeSkillController::parseSkillConfig(k.text), k.parsed) << k.text.value_or("<none>").toStdString();
}

TEST_F(EmployeeSkillTest, SkillChangesOfTheEmployeeReloadOnce300MsAfterTheLast) {
    auto clock = std::make_shared<SkillTabManualClock>();
    EmployeeSkillController &c = make(false, clock);
    c.onInit(nullptr, nullptr);
    // The first load was made by make(), the second comes from onInit. The baseline count is taken
    // after both, or the late one would be mistaken for a debounced reload.
    ASSERT_TRUE(test::waitUntil([&] { return c.completedLoads() >= 2; }));
    const int loads = c.completedLoads();
    // The changes come at 0, 200 and 400 ms, and the pump delivers each event before time moves
    // on. Had a change not restarted the wait, the first timer would fire in the step to 400 ms.
    // Counted from the last change the reload is due at 700 ms: 299 ms later (699) nothing has
    // run, and one more millisecond triggers it.
    for (int i = 0; i < 3; ++i) {
        pilot::AiEmployeeSkillEntity s = mcpRow(QStringLiteral("m%1").arg(i));
        s.skillType = QStringLiteral("folder");
        test::run(manager().createSkill(s));
        test::pump();
        // Time stands still after the third change, so the 299 and 1 ms below are measured from
        // exactly that change.
        if (i < 2)
            clock->advance(std::chrono::milliseconds(200));
    }
    // Another employee's change restarts nothing.
    pilot::AiEmployeeSkillEntity other = mcpRow(QStringLiteral("other"));
    other.employeeId = QStringLiteral("someone-else");
    test::run(manager().createSkill(other));
    test::pump();
    clock->advance(std::chrono::milliseconds(299));
    test::pump();
    EXPECT_EQ(c.completedLoads(), loads);
    clock->advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(test::waitUntil([&] { return c.completedLoads() == loads + 1; }));
    // The three rows of kind "folder" are listed although their configuration names no folder. The
    // row of the other employee is stored but not counted here.
    EXPECT_EQ(c.skills.size(), 3);
    // Far beyond the delay, so a timer left over from one of the earlier changes would show up as
    // a second reload.
    clock->advance(std::chrono::seconds(5));
    test::pump();
    EXPECT_EQ(c.completedLoads(), loads + 1);
    // Disposed: events reload nothing.
    c.onDispose();
    test::run(manager().createSkill(mcpRow(QStringLiteral("late"))));
    test::pump();
    // More than three times the 300 ms delay, enough for a reload that was still wrongly scheduled
    // to run.
    clock->advance(std::chrono::seconds(1));
    test::pump();
    EXPECT_EQ(c.completedLoads(), loads + 1);
}

TEST_F(EmployeeSkillTest, GlobalSkillsAreCopiedWithTheirFoldersBroughtIntoTheSkillsDirectory) {
    EmployeeSkillController &c = make(false);
    // A folder elsewhere with a nested layout, a link to a file outside and a link to a folder outside.
    const QString source = skillFolder(QStringLiteral("src/研究"));
    writeFile(QDir(source).filePath(QStringLiteral("docs/deep/a.md")), "deep");
    const QString outside = QDir(work.path()).filePath(QStringLiteral("secret"));
    writeFile(QDir(outside).filePath(QStringLiteral("key.txt")), "do not copy");
    // Both kinds of link are needed: following the first would copy one outside file, following
    // the second a whole outside folder.
    ASSERT_TRUE(QFile::link(QDir(outside).filePath(QStringLiteral("key.txt")), QDir(source).filePath(QStringLiteral("linked.txt"))));
    ASSERT_TRUE(QFile::link(outside, QDir(source).filePath(QStringLiteral("linked-dir"))));
    // A folder already in the skills directory under its own name.
    const QString inPlace = c.localFolderPath(QStringLiteral("就地"));
    // Here source and destination are the same folder. Clearing the destination before copying
    // would destroy the skill, so the file's presence is checked again after the add.
    writeFile(QDir(inPlace).filePath(QStringLiteral("SKILL.md")), "here");
    const QList<pilot::GlobalSkillEntity> chosen = {
        globalSkill(QStringLiteral("g-config"), QStringLiteral("配置技能"), QStringLiteral("config"), QStringLiteral("{\"k\":1}"),
                    QStringLiteral("描述")),
        globalSkill(QStringLiteral("g-folder"), QStringLiteral("研究"), QStringLiteral("folder"),
                    QStringLiteral("{\"folder_path\":\"") + source + QStringLiteral("\",\"source\":\"skill_shop\"}")),
        globalSkill(QStringLiteral("g-here"), QStringLiteral("就地"), QStringLiteral("folder"), folderConfig(inPlace)),
        globalSkill(QStringLiteral("g-missing"), QStringLiteral("缺失"), QStringLiteral("folder"),
                    folderConfig(QDir(work.path()).filePath(QStringLiteral("nowhere/缺失")))),
    };
    // The four entries cover a kind without a folder, a folder to copy, a folder already in place
    // and a folder that doesn't exist. The missing one doesn't stop the others and is counted in
    // the toast as well.
    const EmployeeSkillAddReport report = test::run(c.addSkillsFromGlobal(chosen));
    EXPECT_TRUE(report.added);
    EXPECT_TRUE(report.pushFailures.isEmpty()) << "not connected: no push";
    EXPECT_EQ(toasts, QStringList{QStringLiteral("已添加 4 个全局技能")});
    ASSERT_EQ(c.skills.size(), 4);
    // Keyed by the library id each copy remembers, because the order of the new rows isn't part of
    // what is checked.
    QHash<QString, pilot::AiEmployeeSkillEntity> byGlobal;
    for (const auto &s : c.skills)
        byGlobal.insert(s.globalSkillId.value_or(QString()), s);
    const pilot::AiEmployeeSkillEntity config = byGlobal.value(QStringLiteral("g-config"));
    EXPECT_EQ(config.config, QStringLiteral("{\"k\":1}")) << "other kinds keep the configuration";
    EXPECT_EQ(config.skillType, QStringLiteral("config"));
    EXPECT_EQ(config.description, QStringLiteral("描述"));
    EXPECT_EQ(config.sortOrder, 3);

    const QString local = c.localFolderPath(QStringLiteral("研究"));
    EXPECT_EQ(*EmployeeSkillController::parseSkillConfig(byGlobal.value(QStringLiteral("g-folder")).config),
              Json({{"folder_path", local.toStdString()}, {"source", "skill_shop"}}))
        << "the path points into the skills directory, other keys kept";
    EXPECT_EQ(filesBelow(local), (QStringList{QStringLiteral("SKILL.md"), QStringLiteral("docs/deep/a.md"), QStringLiteral("notes.txt")}))
        << "the layout kept, no link followed";
    EXPECT_FALSE(QFileInfo(QDir(local).filePath(QStringLiteral("linked.txt"))).exists());
    EXPECT_EQ(filesBelow(inPlace), QStringList{QStringLiteral("SKILL.md")});
    // The row of the missing folder already points to where the folder would lie in the skills
    // directory, although nothing is there yet. The devices test below shows such a folder being
    // pulled from another device.
    EXPECT_EQ(*EmployeeSkillController::parseSkillConfig(byGlobal.value(QStringLiteral("g-missing")).config),
              Json({{"folder_path", c.localFolderPath(QStringLiteral("缺失")).toStdString()}}));
    EXPECT_FALSE(QFileInfo::exists(c.localFolderPath(QStringLiteral("缺失"))));

    // A source that holds the skills directory is not copied into itself.
    EXPECT_THROW(FolderSkillCopy::copyTree(work.path(), QDir(work.path()).filePath(QStringLiteral("inner/copy"))), std::runtime_error);
    EXPECT_FALSE(QFileInfo::exists(QDir(work.path()).filePath(QStringLiteral("inner/copy"))));

    // A folder path without a segment fails the whole add before anything is stored.
    toasts.clear();
    const int storedBefore = int(stored().size());
    // The valid entry stands before the bad one on purpose: an add that stored entries one by one
    // would have saved it before failing. The bad path consists of slashes and a backslash alone,
    // so no folder name can be taken from it. The stored count must stay as it was.
    const EmployeeSkillAddReport failed = test::run(c.addSkillsFromGlobal(
        {globalSkill(QStringLiteral("g-ok"), QStringLiteral("好"), QStringLiteral("config"), std::nullopt),
         globalSkill(QStringLiteral("g-bad"), QStringLiteral("坏"), QStringLiteral("folder"), QStringLiteral("{\"folder_path\":\"//\\\\\"}"))}));
    EXPECT_FALSE(failed.added);
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_TRUE(toasts[0].startsWith(QStringLiteral("从全局技能库添加失败: "))) << toasts[0].toStdString();
    EXPECT_EQ(stored().size(), storedBefore);
}

TEST_F(EmployeeSkillTest, ThePushDialogShowsWhatReachedEachDeviceAndFailsAFailedAdd) {
    EmployeeSkillController &c = make(false);
    // Offline: no devices; the dialog ends finished with no rows.
    SkillPushProgress progress;
    SkillPushDialog dialog(&progress, 1, true);
    EXPECT_EQ(dialog.titleText(), QStringLiteral("正在推送技能..."));
    EXPECT_TRUE(dialog.showsFolderLine());
    EXPECT_TRUE(dialog.showsProgressBar());
    // Adds the skill to the employee and then works through the other devices. With none online
    // just the add is left, and the progress still has to end as finished, or the dialog would
    // show its bar forever.
    test::run(executeSkillPush(&c, &progress, {globalSkill(QStringLiteral("g1"), QStringLiteral("一"), QStringLiteral("config"), std::nullopt)}));
    EXPECT_TRUE(progress.finished);
    EXPECT_TRUE(progress.devices.isEmpty());
    EXPECT_EQ(dialog.titleText(), QStringLiteral("推送完成"));
    EXPECT_FALSE(dialog.showsFolderLine());
    EXPECT_FALSE(dialog.showsProgressBar());
    EXPECT_EQ(toasts, QStringList{QStringLiteral("已添加 1 个全局技能")});
    // A controller gone before the push: it still finishes.
    SkillPushProgress orphan;
    test::run(executeSkillPush(nullptr, &orphan, {}));
    EXPECT_TRUE(orphan.finished);
}

TEST(EmployeeSkillRules, ThePickerHidesSameNamesFiltersAndAddsWhatTheSearchHides) {
    const QList<pilot::GlobalSkillEntity> all = {
        globalSkill(QStringLiteral("u1"), QStringLiteral("Writer"), QStringLiteral("folder"), std::nullopt, QStringLiteral("长文写作")),
        globalSkill(QStringLiteral("u2"), QStringLiteral("写作"), QStringLiteral("config"), std::nullopt),
        globalSkill(QStringLiteral("u3"), QStringLiteral("Review"), QStringLiteral("folder"), std::nullopt, QStringLiteral("CODE review")),
        globalSkill(QStringLiteral("u4"), QStringLiteral("writer"), QStringLiteral("folder"), std::nullopt),
    };
    struct Case {
        QString keyword;
        QStringList shown;
    };
    // "写作" hides u2. "Writer " with its trailing blank hides nothing: names are compared as they
    // stand, without trimming, so u1 and u4 stay on offer.
    const QStringList current{QStringLiteral("写作"), QStringLiteral("Writer ")};
    // The keyword ignores letter case and is looked for in both name and description: "WRI" finds
    // Writer and writer by name, while "code" finds u3 and "长文" finds u1 by description alone.
    for (const Case &k : {Case{QString(), {"u1", "u3", "u4"}}, Case{QStringLiteral("WRI"), {"u1", "u4"}},
                          Case{QStringLiteral("code"), {"u3"}}, Case{QStringLiteral("长文"), {"u1"}}, Case{QStringLiteral("zzz"), {}}}) {
        QStringList ids;
        for (const auto &g : GlobalSkillPicker::shownSkills(all, current, k.keyword))
            ids << g.uuid;
        EXPECT_EQ(ids, k.shown) << k.keyword.toStdString();
    }

    // Until setSkills is called the picker counts as loading, which differs from a library that
    // turned out empty. An empty library and a search without hits have different texts, both
    // checked below.
    GlobalSkillPicker picker({QStringLiteral("写作")});
    EXPECT_TRUE(picker.isLoading());
    EXPECT_FALSE(picker.confirmButton()->isEnabled());
    picker.setSkills({});
    EXPECT_EQ(picker.emptyText(), QStringLiteral("全局技能库为空\n请先在「技能管理」中添加全局技能"));
    picker.setSkills(all);
    EXPECT_EQ(picker.shownUuids(), (QStringList{"u1", "u3", "u4"}));
    // Selected in reverse on purpose: u3 before u1, while the result further down must follow the
    // order of the library and not that of the clicks.
    picker.setSelected(QStringLiteral("u3"), true);
    picker.setSelected(QStringLiteral("u1"), true);
    EXPECT_TRUE(picker.confirmButton()->isEnabled());
    EXPECT_EQ(picker.countText()->text(), QStringLiteral("已选择 2 项"));
    picker.searchField()->setText(QStringLiteral("review"));
    EXPECT_EQ(picker.shownUuids(), QStringList{"u3"});
    QStringList chosen;
    for (const auto &g : picker.chosen())
        chosen << g.uuid;
    EXPECT_EQ(chosen, (QStringList{"u1", "u3"})) << "a selected skill the search hides is still added, in loaded order";
    picker.setKeyword(QStringLiteral("nothing"));
    EXPECT_EQ(picker.emptyText(), QStringLiteral("没有可添加的技能"));
    // The keyword still hides both skills, so this also shows that a hidden skill can be
    // deselected and that the button depends on the selection, not on the visible rows.
    picker.setSelected(QStringLiteral("u1"), false);
    picker.setSelected(QStringLiteral("u3"), false);
    EXPECT_FALSE(picker.confirmButton()->isEnabled());
}

TEST(EmployeeSkillRules, RowKindsMenusAndTheFolderDialogsChecks) {
    struct Kind {
        const char *type, *icon, *label;
        bool folder;
    };
    // An empty type gets the same icon and label as "config": both show the general look, so a row
    // without a known kind can still be drawn.
    for (const Kind &k : {Kind{"folder", "folder-open", "Folder", true}, Kind{"mcp", "network", "MCP", false},
                          Kind{"config", "sparkles", "全局", false}, Kind{"", "sparkles", "全局", false}}) {
        const SkillTypeInfo info = SkillTypeInfo::of(QString::fromUtf8(k.type));
        EXPECT_EQ(info.icon, QString::fromUtf8(k.icon)) << k.type;
        EXPECT_EQ(info.label, QString::fromUtf8(k.label)) << k.type;
        EXPECT_EQ(info.folder, k.folder) << k.type;
    }
    const auto on = EmployeeSkillView::contextMenuItems(true), off = EmployeeSkillView::contextMenuItems(false);
    // The entry names the action and not the state, so a skill that is on offers switching off.
    // The checks go by position, so a new menu entry above these would shift them.
    EXPECT_EQ(on[1], std::make_pair(QStringLiteral("circle"), QStringLiteral("停用技能")));
    EXPECT_EQ(off[1], std::make_pair(QStringLiteral("circle-check"), QStringLiteral("启用技能")));
    EXPECT_EQ(on[3].second, QStringLiteral("删除技能"));
    // Both kinds of slash separate, on every platform, and trailing ones are skipped: "/a/b//"
    // gives "b". A path of separators alone gives an empty name, the case that makes an add from
    // the library fail.
    EXPECT_EQ(EmployeeSkillController::extractFolderName(QStringLiteral("C:\\skills\\写作\\")), QStringLiteral("写作"));
    EXPECT_EQ(EmployeeSkillController::extractFolderName(QStringLiteral("/a/b//")), QStringLiteral("b"));
    EXPECT_TRUE(EmployeeSkillController::extractFolderName(QStringLiteral("//")).isEmpty());

    // An edit of a stored path opens with the warning icon and the neutral hint, and saves.
    pilot::AiEmployeeSkillEntity skill;
    skill.uuid = QStringLiteral("s1");
    skill.name = QStringLiteral("写作");
    skill.skillType = QStringLiteral("folder");
    skill.config = folderConfig(QStringLiteral("/stored/path"));
    FolderSkillDialog edit(nullptr, true, skill);
    EXPECT_EQ(edit.pathField()->text(), QStringLiteral("/stored/path"));
    EXPECT_TRUE(edit.validated());
    EXPECT_EQ(edit.suffixState(), QStringLiteral("triangle-alert"));
    EXPECT_EQ(edit.hintText(), QStringLiteral("文件夹中需包含 SKILL.md 文件"));
    // submit() returns the message to show, or no value when the input may be saved. The stored
    // path passes without a check of the folder, so a skill whose folder is currently missing can
    // still be renamed.
    EXPECT_EQ(edit.submit(), std::nullopt);

    FolderSkillDialog add(nullptr, false, std::nullopt);
    EXPECT_EQ(add.suffixState(), QString());
    // The name is checked before the path: with both fields empty the name is asked for, and once
    // it is filled the message moves on to the path.
    EXPECT_EQ(add.submit(), QStringLiteral("请输入技能名称"));
    add.nameField()->setText(QStringLiteral("  名  "));
    EXPECT_EQ(add.submit(), QStringLiteral("请输入文件夹路径"));
    // A picked folder without SKILL.md blocks the save (no controller: the check fails).
    test::run(add.takeFolder(QStringLiteral("/picked/没有")));
    EXPECT_EQ(add.nameField()->text(), QStringLiteral("没有"));
    EXPECT_EQ(add.suffixState(), QStringLiteral("triangle-alert"));
    EXPECT_EQ(add.hintText(), QStringLiteral("该文件夹中未找到 SKILL.md 文件，请确认选择正确"));
    EXPECT_EQ(add.submit(), QStringLiteral("文件夹中未找到 SKILL.md"));
    // A folder that comes from an extracted package counts as valid right away. No controller is
    // present here, so a check would have failed as it did for the picked folder.
    add.takeExtracted(QStringLiteral("包"), QStringLiteral("/skills/包"));
    EXPECT_EQ(add.suffixState(), QStringLiteral("circle-check"));
    EXPECT_EQ(add.submit(), std::nullopt);
}

namespace {

// Two devices on a real hub on 127.0.0.1: this one (the space) and another.
class EmployeeSkillDevicesTest : public EmployeeSkillTest {
protected:
    // Goes to the base fixture directly and skips the parent's setup, since that would initialize
    // the client without a hub. The hub has to run before either device joins, because join()
    // reads its key and port.
    void SetUp() override {
        ServiceTest::SetUp();
        EmployeeSkillPush::reset();
        test::run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
        test::run(DeviceManagerService::instance().setCurrentSpace(spaceId));
        hub = std::make_unique<pilot::LanHostServiceImpl>(pilot::AgentClock::system(), &SecretStore::instance());
        // Port 0 lets the system choose a free one, so parallel runs don't collide; join() asks
        // the hub for the actual number. Listening on loopback keeps the hub off the real network.
        test::run(hub->start(0, hubFiles.path(), QHostAddress(QHostAddress::LocalHost)));
        client = &join(spaceId, agentDir.path());
        otherId = QStringLiteral("other-") + spaceId.left(8);
        other = &join(otherId, otherDir.path());
        pilot::AiEmployeeEntity e;
        e.uuid = QStringLiteral("skill-emp-") + spaceId.left(8);
        e.name = QStringLiteral("技能员工");
        employee = test::run(client->employeeManager().createEmployee(e));
        // The tests count on exactly one other online device, so setup waits for it to be listed.
        // If it doesn't appear, the fatal failure skips the test body, while TearDown still runs.
        ASSERT_TRUE(test::waitUntil([&] {
            for (const auto &d : test::run(DeviceManagerService::instance().getOnlineDevices()))
                if (d.id == otherId)
                    return true;
            return false;
        }));
    }
    void TearDown() override {
        skills.reset();
        EmployeeSkillPush::reset();
        // Both devices leave before the hub stops. The null check covers a setup that ended before
        // a device had joined.
        for (pilot::DeviceClient *c : {other, client})
            if (c && c->isConnected())
                test::run(c->disconnect());
        test::run(hub->stop());
        ServiceTest::TearDown();
    }
    pilot::DeviceClient &join(const QString &id, const QString &dir) {
        // The hub's key is stored under the device's own key name before the client connects, as
        // the client looks it up there. The order of key, initialize and connect matters.
        test::run(SecretStore::instance().write(pilot::LanClientServiceImpl::clientKeyName(id), hub->lanKey()));
        pilot::DeviceClient &c = pilot::DeviceClient::getInstance(id);
        test::run(c.initialize(pilot::DeviceClientConfig{dir, QStringLiteral("127.0.0.1"), int(hub->hostPort()), QStringLiteral("技能")}));
        test::run(c.connect());
        return c;
    }
    QTemporaryDir hubFiles, otherDir;
    std::unique_ptr<pilot::LanHostServiceImpl> hub;
    pilot::DeviceClient *other = nullptr;
    QString otherId;
};

} // namespace

TEST_F(EmployeeSkillDevicesTest, AFolderSkillIsCopiedHereAndPulledByTheOtherDevice) {
    // The other device is asked over the hub and pulls the folder from this one.
    EmployeeSkillController &c = make(false);
    const QString source = skillFolder(QStringLiteral("src/推送"));
    writeFile(QDir(source).filePath(QStringLiteral("refs/图.txt")), "cjk");
    SkillPushProgress progress;
    SkillPushDialog dialog(&progress, 1, true);
    test::run(executeSkillPush(&c, &progress,
                               {globalSkill(QStringLiteral("g-push-") + spaceId.left(6), QStringLiteral("推送"), QStringLiteral("folder"),
                                            folderConfig(source))}));
    ASSERT_TRUE(progress.finished);
    const QString here = c.localFolderPath(QStringLiteral("推送"));
    EXPECT_EQ(filesBelow(here), (QStringList{QStringLiteral("SKILL.md"), QStringLiteral("notes.txt"), QStringLiteral("refs/图.txt")}));
    // Each device has its own skills directory, though both run in this process. The folder name
    // is the same on both sides, which is how the copy is found here.
    const QString there = QDir(other->skillsDir()).filePath(QStringLiteral("推送"));
    EXPECT_EQ(filesBelow(there), filesBelow(here)) << "the other device holds the folder with its layout";
    EXPECT_EQ(readFile(QDir(there).filePath(QStringLiteral("refs/图.txt"))), QByteArray("cjk"));
    ASSERT_EQ(progress.devices.size(), 1) << "one row per other online device";
    EXPECT_EQ(progress.devices[0].state, SkillPushState::success);
    ASSERT_EQ(dialog.rowTexts().size(), 1);
    EXPECT_TRUE(dialog.rowTexts()[0].endsWith(QStringLiteral(" 成功"))) << dialog.rowTexts()[0].toStdString();
}

TEST_F(EmployeeSkillDevicesTest, AMissingFolderIsPulledFromTheDeviceThatHasItAndAFailedPushShowsFailed) {
    EmployeeSkillController &c = make(false);
    // Only the other device has the folder, known there by the global skill's id and name.
    const QString uuid = QStringLiteral("g-pull-") + spaceId.left(6);
    const QString theirs = QDir(other->skillsDir()).filePath(QStringLiteral("远端"));
    writeFile(QDir(theirs).filePath(QStringLiteral("SKILL.md")), "remote");
    writeFile(QDir(theirs).filePath(QStringLiteral("lib/x.py")), "x");
    // The same id and name are registered in the other device's library, as if the skill had been
    // created there. The request from this device has nothing else to go by, because its own path
    // leads nowhere.
    test::run(pilot::GlobalSkillManager::getInstance(otherId).createSkill(
        globalSkill(uuid, QStringLiteral("远端"), QStringLiteral("folder"), folderConfig(theirs))));
    // Not asked the way the other device understands: the push fails there, and says so.
    EmployeeSkillPush::requestPull = [](pilot::DeviceClient &, QString, QString, QString) -> QCoro::Task<> {
        throw std::runtime_error("对方设备不支持拉取技能文件夹");
        // Not reached, but it makes the lambda a coroutine. The exception is thus raised when the
        // task is awaited, as with a real request, and not while the task is being created.
        co_return;
    };
    SkillPushProgress progress;
    test::run(executeSkillPush(&c, &progress,
                               {globalSkill(uuid, QStringLiteral("远端"), QStringLiteral("folder"), folderConfig(QStringLiteral("/nowhere/远端")))}));
    const QString here = c.localFolderPath(QStringLiteral("远端"));
    // The pull to this device doesn't go through the replaced hook, so it succeeds although the
    // request to the other device throws. The two directions are judged separately.
    EXPECT_EQ(filesBelow(here), (QStringList{QStringLiteral("SKILL.md"), QStringLiteral("lib/x.py")})) << "pulled from the other device";
    ASSERT_EQ(progress.devices.size(), 1);
    EXPECT_EQ(progress.devices[0].state, SkillPushState::failed) << "nothing reached it: not marked as success";

    // A failed add marks every device failed.
    EmployeeSkillPush::reset();
    // The real request is back in place, so the failure below comes from the add: "/" has no
    // folder name. The device row must still appear, marked failed, instead of the list staying
    // empty.
    SkillPushProgress failedAdd;
    test::run(executeSkillPush(&c, &failedAdd, {globalSkill(QStringLiteral("g-bad"), QStringLiteral("坏"), QStringLiteral("folder"),
                                                            QStringLiteral("{\"folder_path\":\"/\"}"))}));
    ASSERT_EQ(failedAdd.devices.size(), 1);
    EXPECT_EQ(failedAdd.devices[0].state, SkillPushState::failed);
    EXPECT_TRUE(toasts.last().startsWith(QStringLiteral("从全局技能库添加失败: ")));
}

TEST_F(EmployeeSkillTest, TheTabShowsTheRowsAndItsButtonsReachTheController) {
    EmployeeSkillController &c = make(false);
    QWidget host;
    host.resize(900, 700);
    // The host widget takes ownership through its layout. It is local to the test and goes before
    // TearDown destroys the controller, so the view doesn't outlive the controller it points to.
    auto *view = new EmployeeSkillView(&c);
    (new QVBoxLayout(&host))->addWidget(view);
    host.show();
    ASSERT_TRUE(test::waitUntil([&] { return view->showsEmptyState(); }));
    test::run(c.addFolderSkill(QStringLiteral("甲"), QStringLiteral("说明"), skillFolder(QStringLiteral("甲"))));
    test::run(c.addFolderSkill(QStringLiteral("乙"), std::nullopt, skillFolder(QStringLiteral("乙"))));
    // While the list is still shorter, value(1) gives a default entry where [1] would be out of
    // range, so the wait simply goes on.
    ASSERT_TRUE(test::waitUntil([&] { return view->rowOf(c.skills.value(1).uuid) != nullptr; }));
    EXPECT_FALSE(view->showsEmptyState());
    EXPECT_EQ(view->findChild<DesktopText *>(QStringLiteral("skillCount"))->text(), QStringLiteral("2 个技能"));
    const QString first = c.skills[0].uuid;
    // Rows are rebuilt by every reload (a debounced one too): found anew each time.
    auto shownBadge = [&]() -> QWidget * {
        QWidget *row = view->rowOf(first);
        QWidget *badge = row ? row->findChild<QWidget *>(QStringLiteral("skillBadge")) : nullptr;
        return badge && badge->isVisible() ? badge : nullptr;
    };
    // The debounced reload of the two adds comes first, then the row stays.
    test::pump(std::chrono::milliseconds(400));
    ASSERT_TRUE(test::waitUntil([&] { return shownBadge() != nullptr; })) << "room for the badge at 900";
    // The switch and the delete act at once, without a question.
    auto *toggle = view->rowOf(first)->findChild<EmployeeDetailToggle *>(QStringLiteral("skillToggle"));
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->accessibleName(), QStringLiteral("启用 甲")) << "a reader names the switch by what it turns on";
    QTest::mouseClick(toggle, Qt::LeftButton);
    // The entry is looked up by id on every poll, because a reload replaces the list in between.
    ASSERT_TRUE(test::waitUntil([&] {
        for (const auto &s : c.skills)
            if (s.uuid == first)
                return s.enabled == 0;
        return false;
    }));
    // The click leads to a reload that rebuilds the rows, so the earlier toggle pointer must not
    // be used again. The delete button is taken from the row found now.
    ASSERT_TRUE(test::waitUntil([&] { return view->rowOf(first) != nullptr; }));
    auto *remove = view->rowOf(first)->findChild<DesktopButton *>(QStringLiteral("skillDelete"));
    ASSERT_TRUE(remove);
    remove->click();
    ASSERT_TRUE(test::waitUntil([&] { return c.skills.size() == 1 && view->rowOf(first) == nullptr; }));
    EXPECT_EQ(toasts.last(), QStringLiteral("技能已删除"));
    // A narrow row drops the badge so that the name keeps room.
    host.resize(360, 700);
    // The badge still exists in the narrow row and is merely hidden, so visibility is what gets
    // checked. Only the second skill is left at this point.
    ASSERT_TRUE(test::waitUntil([&] {
        QWidget *r = view->rowOf(c.skills[0].uuid);
        return r && !r->findChild<QWidget *>(QStringLiteral("skillBadge"))->isVisible();
    }));
}

TEST_F(EmployeeSkillDevicesTest, TheFolderTestOfAnEmployeeOnTheOtherDeviceRunsThere) {
    // The other device shares one folder, and the employee runs there.
    const QString shared = QDir(work.path()).filePath(QStringLiteral("shared"));
    // The odd letter case shows that the other device finds the entry file as leniently as this
    // one does.
    writeFile(QDir(shared).filePath(QStringLiteral("好技能/Skill.MD")), "# ok");
    writeFile(QDir(shared).filePath(QStringLiteral("空/readme.txt")), "x");
    const QString outside = skillFolder(QStringLiteral("外面"));
    pilot::DeviceInfoConfig info;
    info.name = QStringLiteral("书房");
    // The other device announces which folders it shares. Its answer depends on this list: a path
    // outside is refused, whatever lies there.
    info.metadata = Json{{"sharedFolders", Json::array({shared.toStdString()})}};
    test::run(other->updateDeviceInfo(info));
    pilot::AiEmployeeEntity remote = employee;
    remote.deviceId = otherId;
    remote.currentDeviceId = otherId;
    test::run(client->employeeManager().updateEmployee(remote));
    // The other device must know the employee before a proxy to it can work, so the changed
    // employee is saved here, then synced, and the proxy is requested last.
    ASSERT_TRUE(test::run(client->syncEmployeeToDevice(remote.uuid, otherId)));
    proxy = test::run(client->getOrCreateAgentProxy(remote.uuid, remote, otherId, false));
    ASSERT_TRUE(proxy);
    // Both devices share one disk in this test, so a local check could read all the paths too. The
    // folder "outside" does hold a SKILL.md and would pass locally; its refusal below proves that
    // the other device decided.
    ASSERT_FALSE(proxy->isLocal());
    // Built by hand because make() asks for a proxy without naming a device, while this test needs
    // the one bound to the other device.
    EmployeeSkillController c(nullptr, remote.uuid);
    c.proxyOverride = [this] { return proxy; };
    struct Case {
        QString path;
        bool valid;
    };
    for (const Case &k : {Case{QDir(shared).filePath(QStringLiteral("好技能")), true}, Case{QDir(shared).filePath(QStringLiteral("空")), false},
                          Case{QDir(shared).filePath(QStringLiteral("没有")), false}, Case{outside, false}})
        EXPECT_EQ(test::run(c.validateSkillFolder(k.path)), k.valid) << k.path.toStdString() << " (outside the shared folder: refused there)";
    // This fixture's TearDown doesn't destroy agent proxies, so the test removes its own while
    // both devices are still connected.
    test::run(client->destroyAgentProxy(remote.uuid));
}
