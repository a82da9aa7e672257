/*
 * Serves one debug route whose last path part names a scene, and shows the app page that scene
 * stands for. The view's constructor takes the brightness off the scene name and starts a
 * coroutine that first seeds the current space's database, then builds the page through its
 * registered route and, on the desktop tabs, keeps selecting a row until the choice holds. The ids
 * from the seeding say which record to select or edit. The coroutine can outlive the view, so it
 * tests a guarded pointer after the seeding.
 */
#include "debug/ai/skill_project_debug_page.h"

#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "features/ai/service/skill_package/skill_package.h"
#include "core/space/space_util.h"
#include "features/ai/desktop/employee/desktop_ai_employee_controller.h"
#include "features/ai/desktop/employee/desktop_ai_employee_page.h"
#include "features/ai/ui/employee/project_tab/project_tab_controller.h"
#include "features/ai/desktop/employee/skill_tab/skill_tab_controller.h"
#include "features/ai/mobile/skill/mobile_skill_pages.h"
#include "core/screenshot/auto_screenshot.h"
#include "kit/theme/debug_brightness.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/service/global_skill_manager.h"
#include "zorvpilot/service/project_manager.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QTemporaryDir>
#include <QUuid>
#include <QVBoxLayout>

#include <functional>

namespace zorv {

namespace {

const QString kSkillProjectDebugRoute = QStringLiteral("/debug/ai-team-tab/:scene");

struct SkillProjectDebugFixture {
    QString skillId;        // a folder skill to select
    QString configSkillId;  // a configured skill
    QString projectId;      // a project to select
    pilot::GlobalSkillEntity editedSkill;
};

// i picks one of six names and is appended to it, so repeats stay distinct: 1 gives names[1] with
// "-1", 13 gives names[1] again with "-13". Multiples of 7 take the long name instead.
QString skillProjectDebugName(int i) {
    if (i % 7 == 0)
        return QStringLiteral("超长名称的技能包用于检查省略号是否正确显示-第%1号-with-a-long-latin-tail").arg(i);
    static const QStringList names{QStringLiteral("pdf-tools"), QStringLiteral("周报生成"), QStringLiteral("代码审查清单"),
                                   QStringLiteral("Translator 翻译"), QStringLiteral("会议纪要 📝"), QStringLiteral("数据清洗")};
    return QStringLiteral("%1-%2").arg(names[i % names.size()]).arg(i);
}

// Made once per run.
QCoro::Task<SkillProjectDebugFixture> skillProjectDebugSeed() {
    // Both statics live for the whole run, so a page opened later gets the ids of the first
    // seeding and adds no second set.
    static bool seeded = false;
    static SkillProjectDebugFixture made;
    const QString spaceId = SpaceUtil::getCurrentSpaceId();
    if (seeded || spaceId.isEmpty()) {
        SkillProjectDebugFixture copy = made; // a named return could move out of the static
        co_return copy;
    }
    // Set before the first co_await: a second page opened while this one is suspended would
    // otherwise seed as well. Without a space this line is not reached, so a later page tries
    // again.
    seeded = true;
    pilot::DeviceClient &client = pilot::DeviceClient::getInstance(spaceId);
    // Static, because the client goes on using the folder after this coroutine has ended.
    static QTemporaryDir folder;
    if (!client.isInitialized()) {
        auto starting = client.initialize(pilot::DeviceClientConfig{folder.path(), QString(), 9090, std::nullopt});
        co_await std::move(starting);
    }
    pilot::GlobalSkillManager &skills = pilot::GlobalSkillManager::getInstance(spaceId);
    // The remainders mix the cases: 5, 10, 15 have no description, 3, 9, 15 are configured, 9, 18,
    // 27 are disabled, so 9 and 27 are both configured and disabled.
    for (int i = 1; i <= 30; ++i) {
        const std::optional<QString> description =
            i % 5 == 0 ? std::nullopt
                       : std::optional<QString>(QStringLiteral("第 %1 个技能：读取 PDF 与表格，整理成结构化笔记，并按项目归档；支持 emoji 📄✨ 和很长很长的说明文字，超过两行时截断。").arg(i));
        pilot::GlobalSkillEntity s = SkillPackage::folderSkillRecord(
            skillProjectDebugName(i), description,
            QStringLiteral("/home/用户/.zorvline/skills/第%1个技能的文件夹/with/a/rather/deep/path").arg(i),
            i % 4 == 1 ? std::optional<std::int64_t>(i) : std::nullopt);
        if (i % 6 == 3) {
            s.skillType = QStringLiteral("config");
            s.config = QStringLiteral(R"({"prompt":"总结全文并列出三条待办","parameters":{"max_items":3,"language":"zh"},"requires_permission":true})");
        }
        s.enabled = i % 9 == 0 ? 0 : 1;
        auto creating = skills.createSkill(s);
        const pilot::GlobalSkillEntity stored = co_await std::move(creating);
        // Rows 2 and 8 stay folder skills (2 % 6 and 8 % 6 are 2), row 3 is configured. The uuid
        // is read from the record createSkill() returns.
        if (i == 2)
            made.skillId = stored.uuid;
        if (i == 3)
            made.configSkillId = stored.uuid;
        if (i == 8)
            made.editedSkill = stored;
    }
    pilot::ProjectManager &projects = client.projectManager();
    // Row 6 is the one selected later: 6 % 6 and 6 % 3 are 0 and 6 % 4 is 2, so it has the long
    // title, a git address and a description. Row 12 has no description.
    for (int i = 1; i <= 20; ++i) {
        pilot::ProjectEntity p;
        p.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        p.title = i % 6 == 0 ? QStringLiteral("跨部门协作平台重构（第%1期，含移动端与桌面端的统一设计语言）").arg(i)
                             : QStringLiteral("项目 %1 · Project %1").arg(i);
        if (i % 4 != 0)
            p.description = QStringLiteral("第 %1 个项目：整理需求、拆分任务并跟进上线，描述很长时在卡片上截断 🚀").arg(i);
        p.workPath = QStringLiteral("/home/用户/工作区/客户项目/第%1个项目的非常长的工作目录名称/src/main/modules/feature-%1").arg(i);
        if (i % 3 == 0)
            p.gitUrl = QStringLiteral("git@git.example.org:team/project-%1-with-a-long-repository-name.git").arg(i);
        auto creating = projects.createProject(p);
        const pilot::ProjectEntity stored = co_await std::move(creating);
        if (i == 6)
            made.projectId = stored.uuid;
    }
    SkillProjectDebugFixture copy = made;
    co_return copy;
}

// Waits for the page's tab controller and its first load, then selects; again while the
// page's own start-up takes the selection away.
template <class T>
QCoro::Task<> skillProjectDebugSelect(QPointer<QWidget> self, QPointer<DesktopAiEmployeePage> page,
                                      std::function<void(T &)> select, std::function<bool(T &)> selected) {
    QElapsedTimer clock;
    clock.start();
    int held = 0;
    // Six polls in a row that find the selection count as settled, about 300 ms; one that finds it
    // lost sets the count back to 0 and selects again. After 20 seconds, or when a widget is gone,
    // the loop just ends.
    while (self && page && clock.elapsed() < 20000 && held < 6) {
        T *tab = page->pageController()->findChild<T *>(QString(), Qt::FindDirectChildrenOnly);
        if (tab && tab->completedLoads() >= 1) {
            if (selected(*tab)) {
                ++held;
            } else {
                held = 0;
                select(*tab);
            }
        }
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    }
}

class SkillProjectDebugView : public QWidget {
public:
    explicit SkillProjectDebugView(const QString &scene)
        : _brightness(scene.endsWith(QStringLiteral("-dark")) ? QStringLiteral("dark")
                      : scene.endsWith(QStringLiteral("-light")) ? QStringLiteral("light")
                                                                   : QString()) {
        setObjectName(QStringLiteral("SkillProjectDebugPage"));
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        QString what = scene;
        // section(u'-', 0, -2) drops the last part: "phone-skill-edit-dark" becomes
        // "phone-skill-edit". Without the test "phone-skills" would shrink to "phone".
        if (what.endsWith(QStringLiteral("-dark")) || what.endsWith(QStringLiteral("-light")))
            what = what.section(u'-', 0, -2);
        // Started last: if the seeding is already done, build() can reach routePage() before the
        // constructor returns, and that needs the layout.
        fireAndForget(build(what));
    }

private:
    // Builds a page with its registered builder, giving the one path as location and pattern, so
    // it suits paths without parameters. Null means no builder or no page; the select loop then
    // ends at once.
    QWidget *routePage(const QString &path, const QVariantMap &arguments) {
        const Routes::Builder *builder = Routes::builder(path);
        if (!builder) {
            LogUtil::print(QStringLiteral("[SkillProjectDebugPage] no page for ") + path);
            return nullptr;
        }
        RouteState state;
        state.location = path;
        state.path = path;
        state.pattern = path;
        state.arguments = arguments;
        QWidget *page = (*builder)(this, state);
        if (page)
            layout()->addWidget(page);
        return page;
    }

    QCoro::Task<> build(QString scene) {
        // Held until the coroutine ends, so the capture also waits for the last pause.
        const std::shared_ptr<void> hold = AutoScreenshotRunner::holdCapture();
        QPointer<QWidget> self(this);
        SkillProjectDebugFixture fixture;
        // fixture is assigned only when the seeding returns, so after an exception the page is
        // still built, with default ids.
        try {
            auto seeding = skillProjectDebugSeed();
            fixture = co_await std::move(seeding);
        } catch (...) {
            LogUtil::print(QStringLiteral("[SkillProjectDebugPage] the fixture could not be made"));
        }
        if (!self)
            co_return;
        if (scene == u"skills" || scene == u"skills-config") {
            const QString id = scene == u"skills" ? fixture.skillId : fixture.configSkillId;
            QPointer<DesktopAiEmployeePage> page = qobject_cast<DesktopAiEmployeePage *>(
                routePage(QStringLiteral("/ai/employee"), QVariantMap{{QStringLiteral("tab"), 2}, {QStringLiteral("selectSkillId"), id}}));
            auto selecting = skillProjectDebugSelect<SkillTabController>(
                self, page, [id](SkillTabController &tab) { tab.selectSkill(id); },
                [id](SkillTabController &tab) { return tab.selectedSkillId() == id; });
            co_await std::move(selecting);
        } else if (scene == u"projects") {
            const QString id = fixture.projectId;
            // This route is given the tab alone; the project is chosen only by the loop below,
            // while the skill page also gets its id as an argument.
            QPointer<DesktopAiEmployeePage> page = qobject_cast<DesktopAiEmployeePage *>(
                routePage(QStringLiteral("/ai/employee"), QVariantMap{{QStringLiteral("tab"), 3}}));
            auto selecting = skillProjectDebugSelect<ProjectTabController>(
                self, page, [id](ProjectTabController &tab) { tab.selectProject(id); },
                [id](ProjectTabController &tab) { return tab.selectedUuid() == id; });
            co_await std::move(selecting);
        } else if (scene == u"phone-skills") {
            routePage(QStringLiteral("/mobile/ai/skill/list"), {});
        } else if (scene == u"phone-skill-edit") {
            LogUtil::print(QStringLiteral("[SkillProjectDebugPage] editing ") + fixture.editedSkill.name);
            routePage(QStringLiteral("/mobile/ai/skill/edit"),
                      QVariantMap{{QStringLiteral("skill"), QVariant::fromValue(fixture.editedSkill)}, {QStringLiteral("isEdit"), true}});
        } else if (scene == u"phone-projects") {
            routePage(QStringLiteral("/mobile/ai/project-config"), QVariantMap{{QStringLiteral("currentProjectUuid"), fixture.projectId}});
        } else {
            LogUtil::print(QStringLiteral("[SkillProjectDebugPage] unknown scene ") + scene);
        }
        // The lists fill themselves in from the agent database.
        co_await QCoro::sleepFor(std::chrono::milliseconds(900));
    }

    // Built in the initialiser list, so the brightness is set before a page is made, and it stays
    // for the view's lifetime.
    DebugBrightness _brightness;
};

} // namespace

void SkillProjectDebugPage::registerRoutes() {
    RouteTable::addExtraRoute(kSkillProjectDebugRoute);
    // The view is returned without a parent; the caller has to take it over.
    Routes::setBuilder(kSkillProjectDebugRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        return new SkillProjectDebugView(state.pathParameters.value(QStringLiteral("scene")));
    });
}

} // namespace zorv
