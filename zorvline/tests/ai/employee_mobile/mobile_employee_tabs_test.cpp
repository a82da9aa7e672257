// The skills and MCP tabs of the phone's employee detail with their edit pages, over a real
// agent database and the employee's agent: the folder test ("SKILL.md" missing or present),
// the page titles, adding and editing a folder skill, a config skill saved without a write,
// and an MCP server added, edited with its quoted argument kept, switched off and deleted.
#include "mobile_employee_fixture.h"

#include "features/ai/mobile/employee/detail/mcp/mobile_employee_mcp.h"
#include "features/ai/mobile/employee/detail/mobile_employee_detail_page.h"
#include "features/ai/mobile/employee/detail/mobile_employee_info_controller.h"
#include "features/ai/mobile/employee/detail/skill/mobile_employee_skill.h"
#include "features/ai/mobile/employee/mobile_employee_parts.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvpilot/persistence/entities/mcp_server_config.h"

#include <QFile>
#include <QStackedWidget>
#include <QLineEdit>

using namespace zorv;
using namespace zorv::mobile_test;
using namespace std::chrono_literals;

namespace {

// openEmployee() has to run before info() and tabView() are used, as both go through the detail
// page. The title test builds its edit pages directly and needs neither.
class MobileEmployeeTabsTest : public MobileEmployeeTest {
protected:
    // The employee is stored before its detail route is opened, so the page's first load finds it.
    // The wait for that load lets the tests use the controllers and tab views straight away.
    void openEmployee() {
        start(false);
        made = employee(QStringLiteral("资料整理员"), QStringLiteral("整理文件夹里的资料"));
        open();
        router->go(QStringLiteral("/mobile/ai/employee/detail/") + made.uuid);
        ASSERT_TRUE(test::waitUntil([&] { return detail() && detail()->infoController()->completedLoads() >= 1; }, 20s));
        window->settle();
    }
    MobileEmployeeDetailPage *detail() const { return page<MobileEmployeeDetailPage>(); }
    mobile::MobileEmployeeSkillEditPage *skillEdit() const { return page<mobile::MobileEmployeeSkillEditPage>(); }
    mobile::MobileMcpServerEditPage *mcpEdit() const { return page<mobile::MobileMcpServerEditPage>(); }
    // Valid only while the detail page is the one shown: detail() is null under an open edit page
    // and is not checked here. Tests that need a controller during an edit take the pointer
    // beforehand.
    MobileEmployeeInfoController *info() const { return detail()->infoController(); }
    template <typename V>
    V *tabView(int index) const {
        // Index 1 holds the skills and index 2 the MCP servers. The cast gives null when the view
        // at that index has another type, which the callers can assert on.
        return qobject_cast<V *>(detail()->tabViews()->widget(index));
    }
    // Makes the folder and returns its path without a trailing slash; without SKILL.md it stays
    // empty. The file object is closed at the end of its block, so the content is written before a
    // caller tests the folder.
    QString folder(const QString &name, bool withSkillMd) {
        // The agent finds a folder skill in its skills directory by name.
        const QString path = here->skillsDir() + u'/' + name;
        QDir().mkpath(path);
        if (withSkillMd) {
            QFile f(path + QStringLiteral("/SKILL.md"));
            f.open(QIODevice::WriteOnly);
            f.write("# 技能\n");
        }
        return path;
    }
    // The record that openEmployee() stored; its uuid forms the route and marks the skill of the
    // config test as this employee's.
    pilot::AiEmployeeEntity made;
};

} // namespace

TEST_F(MobileEmployeeTabsTest, TheSkillEditPageIsTitledByModeAndType) {
    start(false);
    pilot::AiEmployeeSkillEntity folderSkill;
    folderSkill.uuid = QStringLiteral("s1");
    folderSkill.name = QStringLiteral("pdf-tools");
    folderSkill.skillType = QStringLiteral("folder");
    // The other two records are copies that differ in skillType alone, so a different title can
    // come from nothing else.
    pilot::AiEmployeeSkillEntity configSkill = folderSkill;
    configSkill.skillType = QStringLiteral("config");
    pilot::AiEmployeeSkillEntity untyped = folderSkill;
    untyped.skillType = QString();
    // A given skill makes the title an edit, none makes it an addition. The skill's own type wins
    // over the requested kind: a folder skill opened with "config" is still "编辑 Folder 技能". An
    // empty type falls back to the kind, an empty kind means folder, and a kind that is neither,
    // such as "prompt", gives a title without a type.
    const struct {
        std::optional<pilot::AiEmployeeSkillEntity> skill;
        QString kind;
        QString title;
    } cases[] = {
        {std::nullopt, QStringLiteral("folder"), QStringLiteral("添加 Folder 技能")},
        {std::nullopt, QStringLiteral("config"), QStringLiteral("添加 Config 技能")},
        {std::nullopt, QStringLiteral("prompt"), QStringLiteral("添加技能")},
        {std::nullopt, QString(), QStringLiteral("添加 Folder 技能")},
        {folderSkill, QStringLiteral("config"), QStringLiteral("编辑 Folder 技能")},
        {configSkill, QStringLiteral("folder"), QStringLiteral("编辑 Config 技能")},
        {untyped, QStringLiteral("config"), QStringLiteral("编辑 Config 技能")},
    };
    for (const auto &c : cases) {
        // Built directly, without the router: the title, the type and the source field are settled
        // by the constructor.
        mobile::MobileEmployeeSkillEditPage page(nullptr, c.skill, c.kind);
        EXPECT_EQ(page.pageTitle(), c.title) << c.kind.toStdString();
        // Comparing two booleans checks both directions: a folder page must have the field, and
        // the config and "prompt" pages must not.
        EXPECT_EQ(page.folderField() != nullptr, page.skillType() == u"folder") << "only a folder skill has a source field";
    }
}

TEST_F(MobileEmployeeTabsTest, AFolderSkillIsTestedAddedAndEditedThroughThePage) {
    openEmployee();
    window->clickAt(detail()->tabBar()->mapTo(&window->window, detail()->tabBar()->tabRect(1).center()));
    ASSERT_TRUE(test::waitUntil([&] { return info()->selectedTabIndex == 1; }));
    // This pointer is used again after the first edit page has closed, so the detail page and its
    // views have to survive beneath the page on top.
    auto *tab = tabView<mobile::EmployeeSkillView>(1);
    ASSERT_TRUE(tab);
    window->settle();
    capture(QStringLiteral("skills-empty"));
    fireAndForget(tab->navigateToSkillEdit(std::nullopt, QStringLiteral("folder")));
    ASSERT_TRUE(test::waitUntil([&] { return skillEdit() != nullptr; }));
    window->settle();

    // Nothing picked: the name is missing.
    test::run(skillEdit()->save());
    EXPECT_TRUE(toasts().contains(QStringLiteral("请输入技能名称")));
    ASSERT_TRUE(skillEdit());

    // A folder without SKILL.md: the warning, and the save refuses.
    test::run(skillEdit()->takeFolder(folder(QStringLiteral("notes"), false)));
    // Two separate facts: the folder was tested, and the file was not there. An edit that has not
    // browsed has folderChecked() false, and must not be treated like this case.
    EXPECT_TRUE(skillEdit()->folderChecked());
    EXPECT_FALSE(skillEdit()->hasSkillMd());
    EXPECT_EQ(skillEdit()->folderHint(), QStringLiteral("该文件夹中未找到 SKILL.md 文件，请确认选择正确"));
    window->settle();
    capture(QStringLiteral("skill-edit-missing"));
    test::run(skillEdit()->save());
    EXPECT_TRUE(toasts().contains(QStringLiteral("文件夹中未找到 SKILL.md")));
    ASSERT_TRUE(skillEdit()) << "the page stays";

    // A valid folder picked with a trailing slash: named after its last segment, added.
    test::run(skillEdit()->takeFolder(folder(QStringLiteral("pdf-tools"), true) + u'/'));
    EXPECT_TRUE(skillEdit()->hasSkillMd());
    EXPECT_EQ(skillEdit()->nameField()->text(), QStringLiteral("pdf-tools"));
    EXPECT_EQ(skillEdit()->folderHint(), QStringLiteral("文件夹中需包含 SKILL.md 文件"));
    // The spaces around the text are there to be trimmed; the stored description is compared
    // without them.
    skillEdit()->descriptionField()->setText(QStringLiteral("  读取 PDF  "));
    test::run(skillEdit()->save());
    ASSERT_TRUE(test::waitUntil([&] { return detail() != nullptr; })) << "the page closes after the save";
    // The detail page can be back before its skills are reloaded, so the size is waited for and
    // not read once.
    ASSERT_TRUE(test::waitUntil([&] { return info()->skillController->skills.size() == 1; }));
    const pilot::AiEmployeeSkillEntity added = info()->skillController->skills.first();
    EXPECT_EQ(added.name, QStringLiteral("pdf-tools"));
    EXPECT_EQ(added.description, QStringLiteral("读取 PDF"));
    EXPECT_EQ(added.skillType, QStringLiteral("folder"));
    window->settle();
    capture(QStringLiteral("skills-list"));

    // Editing without browsing: no folder test, the stored path kept, a cleared description dropped.
    fireAndForget(tab->navigateToSkillEdit(added, added.skillType));
    ASSERT_TRUE(test::waitUntil([&] { return skillEdit() != nullptr; }));
    EXPECT_TRUE(skillEdit()->isEdit());
    // The path is stored as it was picked, with its trailing slash.
    EXPECT_TRUE(skillEdit()->folderField()->text().endsWith(QStringLiteral("pdf-tools/")));
    // Opening an edit does not test the folder, so the save below has to accept a source that was
    // not checked.
    EXPECT_FALSE(skillEdit()->folderChecked());
    skillEdit()->descriptionField()->setText(QString());
    test::run(skillEdit()->save());
    ASSERT_TRUE(test::waitUntil([&] { return detail() != nullptr; }));
    // The size of 1 shows that the edit changed the entry and did not add one. The old list cannot
    // satisfy the wait early, because its skill still has "读取 PDF" as description.
    ASSERT_TRUE(test::waitUntil([&] {
        return info()->skillController->skills.size() == 1 && !info()->skillController->skills.first().description;
    }));
}

TEST_F(MobileEmployeeTabsTest, AConfigSkillSavesNothingAndClosesThePage) {
    openEmployee();
    auto *tab = tabView<mobile::EmployeeSkillView>(1);
    // This record exists in memory alone and is not in the database, so a save that wrote it would
    // make the list non-empty.
    pilot::AiEmployeeSkillEntity prompt;
    prompt.uuid = QStringLiteral("cfg-1");
    prompt.employeeId = made.uuid;
    prompt.name = QStringLiteral("固定提示词");
    prompt.skillType = QStringLiteral("config");
    // Taken while the detail page is showing; with the edit page on top, info() would go through a
    // null page.
    MobileEmployeeInfoController *c = info();
    // The kind "folder" contradicts the record on purpose: the type stored in the skill decides,
    // as the title and the missing source field confirm.
    fireAndForget(tab->navigateToSkillEdit(prompt, QStringLiteral("folder")));
    ASSERT_TRUE(test::waitUntil([&] { return skillEdit() != nullptr; }));
    EXPECT_EQ(skillEdit()->pageTitle(), QStringLiteral("编辑 Config 技能"));
    EXPECT_EQ(skillEdit()->folderField(), nullptr);
    // Counted just before the save, so any reload the save sets off would raise it above this
    // value.
    const int loads = c->skillController->completedLoads();
    test::run(skillEdit()->save());
    ASSERT_TRUE(test::waitUntil([&] { return detail() != nullptr; }));
    EXPECT_EQ(c->skillController->completedLoads(), loads) << "nothing written, nothing reloaded";
    EXPECT_TRUE(c->skillController->skills.isEmpty());
}

TEST_F(MobileEmployeeTabsTest, AnMcpServerIsAddedEditedSwitchedOffAndDeleted) {
    openEmployee();
    auto *tab = tabView<mobile::EmployeeMcpView>(2);
    ASSERT_TRUE(tab);
    // Kept for the whole test, because the server list is also read after edit pages have covered
    // and uncovered the detail page.
    mobile::EmployeeMcpController *mcp = info()->mcpController;
    fireAndForget(tab->navigateToMcpEdit(std::nullopt));
    ASSERT_TRUE(test::waitUntil([&] { return mcpEdit() != nullptr; }));
    window->settle();
    capture(QStringLiteral("mcp-add"));
    // Good until the save that closes this page; the later edit opens a new one, which is fetched
    // through mcpEdit() again.
    auto *page = mcpEdit();
    EXPECT_EQ(page->transport(), QStringLiteral("stdio"));
    EXPECT_TRUE(page->field(QStringLiteral("name"))->lineEdit()->hasFocus()) << "the name is focused when the page opens";

    // Checks in order: the name first, then the command or URL.
    const struct {
        QString name, transport, command, url, toast;
    } refused[] = {
        {QStringLiteral("   "), QStringLiteral("stdio"), QString(), QString(), QStringLiteral("请输入服务名称")},
        {QStringLiteral("fs"), QStringLiteral("stdio"), QStringLiteral("  "), QString(), QStringLiteral("请输入启动命令")},
        {QStringLiteral("fs"), QStringLiteral("sse"), QStringLiteral("npx"), QString(), QStringLiteral("请输入服务 URL")},
        {QStringLiteral("fs"), QStringLiteral("http"), QStringLiteral("npx"), QStringLiteral(" "), QStringLiteral("请输入服务 URL")},
    };
    for (const auto &r : refused) {
        page->field(QStringLiteral("name"))->setText(r.name);
        page->field(QStringLiteral("command"))->setText(r.command);
        page->field(QStringLiteral("url"))->setText(r.url);
        page->setTransport(r.transport);
        test::run(page->save());
        EXPECT_TRUE(toasts().contains(r.toast)) << r.toast.toStdString();
        ASSERT_TRUE(mcpEdit()) << "the page stays";
    }
    // Switching the transport keeps what was typed.
    page->setTransport(QStringLiteral("stdio"));
    // The value comes from the last refused row, typed while the transport was switched between
    // http and the others.
    EXPECT_EQ(page->field(QStringLiteral("command"))->text(), QStringLiteral("npx"));

    // Three spaces in the middle and one at the end must not yield empty arguments, and the quotes
    // keep the path with its space in one piece: the result is two arguments, -y and /home/me/My
    // Docs.
    page->field(QStringLiteral("arguments"))->setText(QStringLiteral("-y   \"/home/me/My Docs\" "));
    // Each line is divided at its first equals sign: "A=1" gives A with 1 and "B==2" gives B with
    // "=2". "=x" has no name and "C" has no sign.
    page->field(QStringLiteral("environment"))->setText(QStringLiteral("A=1\nB==2\n=x\nC"));
    test::run(page->save());
    ASSERT_TRUE(test::waitUntil([&] { return detail() != nullptr; }));
    ASSERT_TRUE(test::waitUntil([&] { return mcp->servers.size() == 1; }));
    pilot::AiEmployeeSkillEntity server = mcp->servers.first();
    // The checks read the configuration text of the listed server, so they cover what was saved
    // and not what the page's fields contained.
    std::optional<Json> config = zorv::EmployeeMcpController::parseMcpConfig(server.config);
    ASSERT_TRUE(config);
    const pilot::McpServerConfig stored = pilot::McpServerConfig::fromMap(*config);
    EXPECT_EQ(stored.args, (QStringList{QStringLiteral("-y"), QStringLiteral("/home/me/My Docs")}));
    ASSERT_TRUE(stored.env);
    const pilot::McpTextMap env{{QStringLiteral("A"), QStringLiteral("1")}, {QStringLiteral("B"), QStringLiteral("=2")}};
    EXPECT_EQ(*stored.env, env) << "\"=x\" and \"C\" are dropped";
    window->settle();
    capture(QStringLiteral("mcp-list"));

    // The edit page fills the argument quoted, so an untouched save keeps it whole.
    fireAndForget(tab->navigateToMcpEdit(server));
    ASSERT_TRUE(test::waitUntil([&] { return mcpEdit() != nullptr; }));
    // The arguments are joined again with one space between them, and quotes go around the one
    // that contains a space; the extra spaces typed before are gone.
    EXPECT_EQ(mcpEdit()->field(QStringLiteral("arguments"))->text(), QStringLiteral("-y \"/home/me/My Docs\""));
    mcpEdit()->field(QStringLiteral("description"))->setText(QStringLiteral("本地文件"));
    test::run(mcpEdit()->save());
    ASSERT_TRUE(test::waitUntil([&] { return detail() != nullptr; }));
    // One server was listed before this save too, so the new description is what tells the
    // reloaded list from the old one.
    ASSERT_TRUE(test::waitUntil([&] { return mcp->servers.size() == 1 && mcp->servers.first().description == u"本地文件"; }));
    config = zorv::EmployeeMcpController::parseMcpConfig(mcp->servers.first().config);
    ASSERT_TRUE(config);
    // The argument field was not touched in this edit. Had it been filled without quotes, the path
    // would come back as two arguments.
    EXPECT_EQ(pilot::McpServerConfig::fromMap(*config).args, (QStringList{QStringLiteral("-y"), QStringLiteral("/home/me/My Docs")}));

    // Switched off: still listed; deleted: gone.
    const QString id = mcp->servers.first().uuid;
    test::run(mcp->toggleMcpServer(id, false));
    // The explicit reload makes the checks look at the stored state and not at a list that was
    // merely changed in memory.
    test::run(mcp->loadMcpServers());
    ASSERT_EQ(mcp->servers.size(), 1);
    EXPECT_EQ(mcp->servers.first().enabled, 0);
    test::run(mcp->deleteMcpServer(mcp->servers.first().uuid));
    test::run(mcp->loadMcpServers());
    EXPECT_TRUE(mcp->servers.isEmpty());
}
