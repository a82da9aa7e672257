/*
 * Seeds employees, MCP servers, skills, global skills and model configurations, then shows the
 * employee configuration pages over them, on the desktop page or in a phone router. The view's
 * constructor splits the brightness off the scene name and starts build(), which awaits the seed
 * and then takes one of three ways: buildPhone() for "phone-" scenes, the detail alone for
 * "skills-narrow", or the full desktop page with a tab or dialog opened. Scenes refer to the
 * seed's fixed ids, so the two must change together. Loads are polled with a limit of 20 s, and
 * guarded pointers are checked after waits because the view may be deleted meanwhile.
 */
#include "debug/ai/employee_tab_debug_page.h"

#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "features/ai/service/impl/ai_config_service.h"
#include "core/space/space_util.h"
#include "features/ai/ui/employee_list/employee_list_controller.h"
#include "features/ai/desktop/employee/desktop_ai_employee_controller.h"
#include "features/ai/desktop/employee/desktop_ai_employee_page.h"
#include "features/ai/ui/employee/employee_tab/info/config/employee_config_view.h"
#include "features/ai/ui/employee/employee_tab/info/employee_info_controller.h"
#include "features/ai/desktop/employee/employee_tab/info/employee_info_view.h"
#include "features/ai/ui/employee/employee_tab/info/mcp/employee_mcp_controller.h"
#include "features/ai/desktop/employee/employee_tab/info/mcp/employee_mcp_view.h"
#include "features/ai/ui/employee/employee_tab/info/skill/employee_skill_controller.h"
#include "features/ai/ui/employee/employee_tab/info/skill/employee_skill_view.h"
#include "features/ai/desktop/employee/employee_tab/list/employee_list_panel.h"
#include "features/ai/mobile/employee/detail/mcp/mobile_employee_mcp.h"
#include "features/ai/mobile/employee/detail/mobile_employee_detail_page.h"
#include "features/ai/mobile/employee/detail/mobile_employee_info_controller.h"
#include "features/ai/mobile/employee/detail/model_config/mobile_model_config_controller.h"
#include "features/ai/mobile/employee/detail/model_config/mobile_model_config_page.h"
#include "features/ai/mobile/employee/detail/skill/mobile_employee_skill.h"
#include "features/ai/mobile/employee/mobile_employee_list_page.h"
#include "core/screenshot/auto_screenshot.h"
#include "kit/theme/debug_brightness.h"
#include "kit/desktop/desktop_dialog.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/persistence/entities/mcp_server_config.h"
#include "zorvpilot/service/employee_manager.h"
#include "zorvpilot/service/global_skill_manager.h"
#include "zorvpilot/skill/skill_manager.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace zorv {

namespace {

const QString kEmployeeTabDebugRoute = QStringLiteral("/debug/ai-employee-config/:scene");

// Returns the id of the first employee, the one that owns the servers and skills. Rows are created
// one after another, each awaited before the next.
QCoro::Task<QString> employeeTabDebugSeed() {
    static bool seeded = false;
    static QString firstId;
    const QString spaceId = SpaceUtil::getCurrentSpaceId();
    // A later call returns at once with the stored id, which is empty while the first run is
    // unfinished or if it threw.
    if (seeded || spaceId.isEmpty())
        co_return QString(firstId); // a copy: returning the static itself would move it out
    // Set ahead of the first co_await, so that a second view opened during the seeding does not
    // insert the same ids again.
    seeded = true;
    pilot::DeviceClient &client = pilot::DeviceClient::getInstance(spaceId);
    // Static, because the client keeps its data in this folder until the program ends.
    static QTemporaryDir folder;
    // Skipped when the client is already running; the rows below then go into the storage it has.
    if (!client.isInitialized()) {
        auto starting = client.initialize(pilot::DeviceClientConfig{folder.path(), QString(), 9090, std::nullopt});
        co_await std::move(starting);
    }
    const QStringList names{QStringLiteral("产品经理助理（负责需求整理、评审与上线跟进的超长名字）"),
                            QStringLiteral("代码审查员"),
                            QStringLiteral("周报撰写助手"),
                            QStringLiteral("Translator 翻译官"),
                            QStringLiteral("测试用例设计师"),
                            QStringLiteral("数据分析师 📊"),
                            QStringLiteral("法务合同审阅顾问（中英文双语合同与合规条款）"),
                            QStringLiteral("客服知识库维护员")};
    QStringList ids;
    for (int i = 0; i < names.size(); ++i) {
        pilot::AiEmployeeEntity e;
        e.uuid = QStringLiteral("debug-config-employee-%1").arg(i);
        e.name = names[i];
        e.description = QStringLiteral("负责第%1类工作：整理资料、撰写摘要、跟进待办并在每周五汇总进展，遇到不确定的问题先询问再行动").arg(i + 1);
        e.systemPrompt = QStringLiteral("你是一名细致的%1。回答时先给结论，再列出依据；涉及文件改动时先说明影响范围。").arg(names[i]);
        e.provider = QStringLiteral("deepseek");
        // No key: the screenshot run has no credential store to hold one.
        e.model = QStringLiteral("deepseek-chat");
        e.modelConfig = QStringLiteral(R"({"options": {"temperature": 0.7}})");
        e.deviceId = spaceId;
        // Employees 0, 3 and 6 are on this device, the other five on a different device id, so the
        // list shows both cases.
        e.currentDeviceId = i % 3 == 0 ? spaceId : QStringLiteral("a1b2c3d4e5f6a7b8");
        auto creating = client.employeeManager().createEmployee(e);
        co_await std::move(creating);
        ids << e.uuid;
    }
    // 5 MCP servers of the first employee.
    pilot::SkillManager &skills = pilot::SkillManager::getInstance(spaceId);
    const QList<pilot::McpServerConfig> servers{
        pilot::McpServerConfig::stdio(QStringLiteral("filesystem"), QStringLiteral("npx"),
                                      QStringList{QStringLiteral("-y"), QStringLiteral("@modelcontextprotocol/server-filesystem"),
                                                  QStringLiteral("/home/用户/文档/项目资料")}),
        pilot::McpServerConfig::http(QStringLiteral("知识库检索"), QStringLiteral("http://127.0.0.1:3000/mcp")),
        pilot::McpServerConfig::sse(QStringLiteral("日程"), QStringLiteral("http://127.0.0.1:3000/sse")),
        pilot::McpServerConfig::stdio(QStringLiteral("git"), QStringLiteral("uvx"), QStringList{QStringLiteral("mcp-server-git")}),
        pilot::McpServerConfig::stdio(QStringLiteral("数据库查询（只读副本，生产环境请勿写入）"), QStringLiteral("node"),
                                      QStringList{QStringLiteral("/opt/mcp/db-reader/index.js"), QStringLiteral("--readonly")}),
    };
    // Each server becomes a skill row of type "mcp". Name, description and enabled state stand
    // both in the row and in the JSON of its config, so they are set on the copy s first and taken
    // over from there.
    for (int i = 0; i < servers.size(); ++i) {
        pilot::McpServerConfig s = servers[i];
        // Server 0 alone has a description, and server 3 alone is switched off.
        s.description = i == 0 ? std::optional<QString>(QStringLiteral("读写项目资料目录中的文件")) : std::nullopt;
        s.enabled = i != 3;
        pilot::AiEmployeeSkillEntity row;
        row.uuid = QStringLiteral("debug-mcp-%1").arg(i);
        row.employeeId = ids[0];
        row.name = s.name;
        row.description = s.description;
        row.skillType = QStringLiteral("mcp");
        // The config holds a list, here with the one server of this row.
        row.config = pilot::McpServerConfig::toJsonString({s});
        row.enabled = s.enabled ? 1 : 0;
        auto creating = skills.createSkill(row);
        co_await std::move(creating);
    }
    // 12 skills of the first employee, and a global library that shares two of their names.
    const QStringList skillNames{QStringLiteral("长文写作（含大纲、初稿、润色与事实核查的完整流程）"), QStringLiteral("代码审查清单"),
                                 QStringLiteral("周报模板"), QStringLiteral("Translation 术语表"), QStringLiteral("测试用例生成"),
                                 QStringLiteral("数据清洗 🧹"), QStringLiteral("合同条款比对"), QStringLiteral("客服话术"),
                                 QStringLiteral("会议纪要"), QStringLiteral("SQL 优化建议"), QStringLiteral("发布说明撰写"),
                                 QStringLiteral("竞品分析框架")};
    for (int i = 0; i < skillNames.size(); ++i) {
        pilot::AiEmployeeSkillEntity row;
        row.uuid = QStringLiteral("debug-skill-%1").arg(i);
        row.employeeId = ids[0];
        row.name = skillNames[i];
        // Rows 3, 7 and 11 have no description.
        row.description = i % 4 == 3 ? std::nullopt
                                     : std::optional<QString>(QStringLiteral("第%1个技能：按固定步骤完成任务，输出结构化结果并标注引用来源，适合反复使用的工作").arg(i + 1));
        // Rows 2, 5, 8 and 11 are of type "config", the others of type "folder". Row 0 is thus a
        // folder skill.
        row.skillType = i % 3 == 2 ? QStringLiteral("config") : QStringLiteral("folder");
        // The JSON is joined as plain text without escaping, so a name in the list above must hold
        // no quote or backslash.
        row.config = QStringLiteral("{\"folder_path\":\"") + client.skillsDir() + u'/' + skillNames[i] + QStringLiteral("\"}");
        // Rows 4 and 9 are switched off.
        row.enabled = i % 5 == 4 ? 0 : 1;
        row.sortOrder = i;
        auto creating = skills.createSkill(row);
        co_await std::move(creating);
    }
    pilot::GlobalSkillManager &globals = pilot::GlobalSkillManager::getInstance(spaceId);
    const QStringList globalNames{QStringLiteral("代码审查清单"), QStringLiteral("周报模板"), QStringLiteral("需求拆解（从用户故事到可验收的任务列表）"),
                                  QStringLiteral("PPT 大纲"), QStringLiteral("邮件润色"), QStringLiteral("日报汇总"),
                                  QStringLiteral("Bug 复现步骤整理"), QStringLiteral("访谈提纲 🎤")};
    // The first two names repeat rows 1 and 2 of the employee's skills. The ids count from 0, and
    // the "skill-picker" scene chooses "debug-global-2" and "debug-global-5" by them.
    for (int i = 0; i < globalNames.size(); ++i) {
        pilot::GlobalSkillEntity g;
        g.uuid = QStringLiteral("debug-global-%1").arg(i);
        g.name = globalNames[i];
        g.description = i == 3 ? std::nullopt : std::optional<QString>(QStringLiteral("全局技能 %1：团队共用的做法与模板，导入后可按员工调整").arg(i + 1));
        g.skillType = QStringLiteral("folder");
        g.config = QStringLiteral("{\"folder_path\":\"/home/用户/技能库/") + globalNames[i] + QStringLiteral("\"}");
        g.sortOrder = i;
        auto creating = globals.createSkill(g);
        co_await std::move(creating);
    }
    // 15 model configurations.
    AIConfigServiceImpl &configs = AIConfigServiceImpl::instance(spaceId);
    const QStringList models{QStringLiteral("GPT-4o"), QStringLiteral("Claude Sonnet"), QStringLiteral("DeepSeek 主力"),
                             QStringLiteral("通义千问 Max"), QStringLiteral("Gemini Pro"), QStringLiteral("本地 Ollama")};
    // More configurations than names, so the list is long enough to repeat them.
    for (int i = 0; i < 15; ++i) {
        AIConfigInfo c;
        c.uuid = QStringLiteral("debug-config-%1").arg(i);
        // The six names repeat, and from the seventh entry on the index is added to keep them
        // apart: entry 1 is "Claude Sonnet" and entry 7 is "Claude Sonnet 7".
        c.name = models[i % models.size()] + (i >= models.size() ? QStringLiteral(" %1").arg(i) : QString());
        // The provider follows the index and not the name: 0, 3, 6 are openai, 1, 4, 7 anthropic
        // and 2, 5, 8 deepseek.
        c.providerType = i % 3 == 0 ? AIProviderType::openai : i % 3 == 1 ? AIProviderType::anthropic : AIProviderType::deepseek;
        c.model = QStringLiteral("model-%1").arg(i);
        c.baseUrl = QStringLiteral("http://127.0.0.1:9/v1");
        // Entry 2 is the selected one; the phone model scenes pass the same "debug-config-2" as
        // the current configuration.
        c.isSelected = i == 2;
        auto saving = configs.saveConfig(c);
        co_await std::move(saving);
    }
    // Published last, once all rows are in.
    firstId = ids[0];
    co_return QString(firstId); // a copy: returning the static itself would move it out
}

class EmployeeTabDebugView : public QWidget {
public:
    // Scene names hold hyphens themselves, so the brightness is read from the last part and used
    // if it is "dark" or "light". "skill-picker-dark" gives "dark"; "skill-picker" ends in
    // "picker" and gives an empty string.
    explicit EmployeeTabDebugView(const QString &scene) : _brightness(scene.section(u'-', -1) == u"dark" || scene.section(u'-', -1) == u"light" ? scene.section(u'-', -1) : QString()) {
        setObjectName(QStringLiteral("EmployeeTabDebugPage"));
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        QString what = scene;
        // Cuts off the last part alone: "phone-mcp-edit-dark" becomes "phone-mcp-edit".
        if (what.endsWith(QStringLiteral("-dark")) || what.endsWith(QStringLiteral("-light")))
            what = what.section(u'-', 0, -2);
        // Started after the layout is in place, since the coroutine begins to run inside this call
        // and later adds its page to the layout.
        fireAndForget(build(what));
    }

private:
    // Takes the scene by value, so the frame keeps its own copy across the waits.
    QCoro::Task<> build(QString scene) {
        // Lives in this frame, also while buildPhone() is awaited, and is released when the
        // coroutine ends by any path.
        const std::shared_ptr<void> hold = AutoScreenshotRunner::holdCapture();
        QPointer<EmployeeTabDebugView> self(this);
        QString first;
        // If the seed throws, first stays empty and the page is still built, without a selected
        // employee on the desktop.
        try {
            auto seeding = employeeTabDebugSeed();
            first = co_await std::move(seeding);
        } catch (...) {
            LogUtil::print(QStringLiteral("[EmployeeTabDebugPage] the fixture could not be made"));
        }
        if (!self)
            co_return;
        // Checked before the desktop scenes, which share none of their names with the phone ones.
        if (scene.startsWith(QStringLiteral("phone-"))) {
            auto showing = buildPhone(scene, first);
            co_await std::move(showing);
            co_return;
        }
        if (scene == u"skills-narrow") {
            // The detail alone, so that a small window shows the tab and not the page's sidebar.
            auto *info = new EmployeeInfoController(first);
            // The skills tab is chosen before the view is made, so the view can start on it.
            info->selectedTabIndex = 1;
            auto *view = new EmployeeInfoView(info);
            // The view owns the controller, and this widget owns the view through its layout. info
            // is therefore read in the loop below after self has been tested.
            info->setParent(view);
            layout()->addWidget(view);
            QElapsedTimer waited;
            waited.start();
            while (self && waited.elapsed() < 20000 && info->completedLoads() < 1)
                co_await QCoro::sleepFor(std::chrono::milliseconds(50));
            co_await QCoro::sleepFor(std::chrono::milliseconds(800));
            co_return;
        }
        auto *controller = new DesktopAiEmployeeController;
        // Set before the page is constructed, so that it can be read while the page is being
        // built.
        controller->currentTab = 1;
        auto *page = new DesktopAiEmployeePage(controller);
        controller->setParent(page);
        layout()->addWidget(page);
        QElapsedTimer clock;
        clock.start();
        EmployeeListController *list = controller->employeeListController();
        // Waits for the list to have loaded once, so that the selection that follows finds its
        // employee. After 20 s it goes on anyway.
        while (self && clock.elapsed() < 20000 && list->completedRefreshes() < 1)
            co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        if (!self)
            co_return;
        // The "empty" scene shows the page with no employee chosen.
        if (scene != u"empty" && !first.isEmpty())
            controller->selectEmployee(first);
        // The tab controller is found by its type among the direct children of the page's
        // controller. It may be missing, and it may have no selected employee; info is then null
        // and the steps on it are skipped.
        auto *tab = controller->findChild<EmployeeTabController *>(QString(), Qt::FindDirectChildrenOnly);
        EmployeeInfoController *info = tab ? tab->selectedController() : nullptr;
        // The clock is not restarted, so list and detail share the 20 s: a list that took 5 s
        // leaves 15 s for the detail.
        while (self && info && clock.elapsed() < 20000 && info->completedLoads() < 1)
            co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        if (!self)
            co_return;
        // Tab 1 is skills, 2 is MCP, 3 is permission, and the rest, such as "create", "bind" and
        // "empty", get 0. "skill-picker", "skill-folder" and "skill-push" reach 1 by their prefix.
        const int tabIndex = scene == u"skills" || scene.startsWith(QStringLiteral("skill-")) ? 1 : scene == u"mcp" || scene == u"mcp-dialog" ? 2 : scene == u"permission" ? 3 : 0;
        if (info)
            info->switchInfoTab(tabIndex);
        // Gives the chosen tab time to appear before its views are searched for below.
        co_await QCoro::sleepFor(std::chrono::milliseconds(400));
        if (!self)
            co_return;
        // Each dialog is opened through the view that owns it, found by type under the page. If
        // the view is not there, the scene shows the page without a dialog.
        if (scene == u"create") {
            if (auto *panel = page->findChild<EmployeeListPanel *>())
                panel->showCreateEmployeeDialog();
        } else if (scene == u"mcp-dialog") {
            // Opens for the first loaded server, or with no server when the list is empty.
            if (auto *mcp = page->findChild<EmployeeMcpView *>())
                mcp->showMcpServerDialog(mcp->mcpController()->servers.isEmpty()
                                             ? std::nullopt
                                             : std::optional<pilot::AiEmployeeSkillEntity>(mcp->mcpController()->servers.first()));
        } else if (scene == u"skill-picker") {
            if (auto *skills = page->findChild<EmployeeSkillView *>())
                skills->showGlobalSkillPickerDialog();
            // The picker is looked up after this pause, and from the window instead of the page,
            // because a dialog need not be a child of the page.
            co_await QCoro::sleepFor(std::chrono::milliseconds(300));
            if (!self)
                co_return;
            // Two chosen, one of them hidden by the search.
            if (auto *picker = page->window()->findChild<GlobalSkillPicker *>()) {
                // The ids are those of the seed's global skills. The choice is made before the
                // keyword is set, so it does not depend on what the search leaves visible.
                picker->setSelected(QStringLiteral("debug-global-2"), true);
                picker->setSelected(QStringLiteral("debug-global-5"), true);
                picker->setKeyword(QStringLiteral("整理"));
            }
        } else if (scene == u"skill-folder") {
            // Needs an existing skill to open for; with an empty list no dialog is shown.
            if (auto *skills = page->findChild<EmployeeSkillView *>())
                if (!skills->skillController()->skills.isEmpty())
                    skills->showFolderSkillDialog(true, skills->skillController()->skills.first());
        } else if (scene == u"skill-push") {
            // The finished dialog of an add that reached one device and not the other.
            auto *progress = new SkillPushProgress;
            progress->devices = {{QStringLiteral("书房电脑 🖥️"), SkillPushState::success},
                                 {QStringLiteral("办公室笔记本（Windows）"), SkillPushState::failed},
                                 {QStringLiteral("a1b2c3d4e5f6a7b8"), SkillPushState::success}};
            progress->finished = true;
            // progress has no owner until the builder runs and makes it a child of the frame; from
            // then on it goes when the frame goes.
            std::function<QWidget *()> builder = [progress]() -> QWidget * {
                QWidget *frame = SkillPushDialog::makeFrame(progress, 2, true);
                progress->setParent(frame);
                return frame;
            };
            // The lambda captures nothing and gets its values as parameters, because a coroutine
            // copies its parameters into its frame, while captures would live in the temporary
            // lambda, which is gone after this statement. The task is not awaited, so build() goes
            // on while the dialog is open.
            fireAndForget([](QWidget *context, std::function<QWidget *()> b) -> QCoro::Task<> {
                auto shown = showDesktopDialog(context, b, false);
                co_await std::move(shown);
            }(page, builder));
        } else if (scene == u"bind") {
            if (auto *config = page->findChild<EmployeeConfigView *>())
                config->showBindDeviceDialog();
        }
        // Keeps the hold while the tab or dialog settles. Nothing of the view is touched after it.
        co_await QCoro::sleepFor(std::chrono::milliseconds(800));
    }

    // The phone page on top of the router if it is a P, otherwise null: before the router exists,
    // before it has a view, or while a page of another type is on top.
    template <typename P>
    P *phoneTop() const {
        return _router && _router->view() ? qobject_cast<P *>(_router->view()->currentPage()) : nullptr;
    }
    // Polls until `ready` or 20 s; false when it never got there.
    QCoro::Task<bool> phoneWait(std::function<bool()> ready) {
        // The condition comes in by value, so it stays alive in this frame however long the wait
        // lasts.
        QPointer<EmployeeTabDebugView> self(this);
        QElapsedTimer clock;
        clock.start();
        while (self && clock.elapsed() < 20000 && !ready())
            co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        // The condition is tested once more, so one that came true during the last sleep still
        // counts. With the view gone, ready() is not called and the answer is false.
        co_return self && ready();
    }
    // The phone pages in a router of their own, so that their pushes stay inside the view.
    QCoro::Task<> buildPhone(QString scene, QString first) {
        QPointer<EmployeeTabDebugView> self(this);
        // Three groups of scenes start on three pages. The two edit scenes begin on the detail
        // page, because the page they push works with its controllers; names in neither group,
        // such as "phone-create", stay on the employee list.
        const bool onDetail = scene.startsWith(QStringLiteral("phone-detail")) || scene == u"phone-mcp-edit" || scene == u"phone-skill-edit";
        const bool onModels = scene.startsWith(QStringLiteral("phone-model"));
        // Starts on the employee list and is a child of this view, so it goes with it.
        _router = new Router(QStringLiteral("/mobile/ai/employee/list"), this);
        _router->setCurrentSpaceIdProvider([] { return SpaceUtil::getCurrentSpaceId(); });
        // The starting page is chosen before the router's view is made and put into the layout.
        // The second employee scene needs the seeded id in the path, the model scene gets the
        // seed's selected configuration as an extra value.
        if (onDetail)
            _router->go(QStringLiteral("/mobile/ai/employee/detail/") + first);
        else if (onModels)
            _router->go(QStringLiteral("/mobile/ai/model-config"), QVariantMap{{QStringLiteral("currentConfigUuid"), QStringLiteral("debug-config-2")}});
        layout()->addWidget(_router->view(this));
        bool shown = false;
        if (onDetail) {
            // Captures the guarded pointer and tests it itself. The page is looked up on each
            // poll, because it may not be on top yet.
            std::function<bool()> loaded = [self] {
                auto *d = self ? self->phoneTop<MobileEmployeeDetailPage>() : nullptr;
                return d && d->infoController()->completedLoads() >= 1;
            };
            auto waiting = phoneWait(loaded);
            shown = co_await std::move(waiting);
            if (!self)
                co_return;
            // When shown is true, the condition has just found this page on top, so phoneTop() is
            // not null here.
            MobileEmployeeInfoController *info = shown ? phoneTop<MobileEmployeeDetailPage>()->infoController() : nullptr;
            if (info) {
                // The same numbers as on the desktop: 1 skills, 2 MCP, 3 permission. The edit
                // scenes stay on tab 0 and push their page from there.
                const int tab = scene == u"phone-detail-skills" ? 1 : scene == u"phone-detail-mcp" ? 2 : scene == u"phone-detail-permission" ? 3 : 0;
                info->switchInfoTab(tab);
                if (scene == u"phone-mcp-edit" && !info->mcpController->servers.isEmpty()) {
                    // The pushed page is given the detail page's own controller, wrapped as a
                    // QObject pointer, together with the server to edit. The map does not own the
                    // controller; it belongs to the page underneath.
                    QVariantMap extra{{QStringLiteral("controller"), QVariant::fromValue<QObject *>(info->mcpController)},
                                      {QStringLiteral("server"), QVariant::fromValue(info->mcpController->servers.first())}};
                    // Not awaited, so the coroutine goes on to its end while the edit page is on
                    // top.
                    fireAndForget(_router->push(QStringLiteral("/mobile/ai/employee/detail/mcp-edit"), extra));
                } else if (scene == u"phone-skill-edit" && !info->skillController->skills.isEmpty()) {
                    // Copied out of the list, as both the entity and its type go into the map.
                    const pilot::AiEmployeeSkillEntity skill = info->skillController->skills.first();
                    QVariantMap extra{{QStringLiteral("controller"), QVariant::fromValue<QObject *>(info->skillController)},
                                      {QStringLiteral("skill"), QVariant::fromValue(skill)},
                                      {QStringLiteral("skillType"), skill.skillType}};
                    fireAndForget(_router->push(QStringLiteral("/mobile/ai/employee/detail/skill-edit"), extra));
                }
            }
        } else if (onModels) {
            // The configurations must have loaded before a mode is entered, since the edit scene
            // takes its entry from the loaded list.
            std::function<bool()> loaded = [self] {
                auto *p = self ? self->phoneTop<MobileModelConfigPage>() : nullptr;
                return p && p->configController()->completedLoads() >= 1;
            };
            auto waiting = phoneWait(loaded);
            shown = co_await std::move(waiting);
            if (!self)
                co_return;
            if (shown) {
                MobileModelConfigController *m = phoneTop<MobileModelConfigPage>()->configController();
                if (scene == u"phone-model-new") {
                    // Create mode comes first, then the platform for the new entry, and last the
                    // advanced part is toggled.
                    m->enterCreateMode();
                    m->selectPlatform(AIPlatformRegistry::getRecommended().first());
                    m->toggleAdvanced();
                } else if (scene == u"phone-model-edit" && !m->configList.isEmpty()) {
                    // With no configuration loaded, the scene stays on the plain list.
                    m->enterEditMode(m->configList.first());
                }
            }
        } else {
            // The list page is the router's starting page, so no go() was needed for it.
            std::function<bool()> loaded = [self] {
                auto *l = self ? self->phoneTop<MobileEmployeeListPage>() : nullptr;
                return l && l->listController()->completedRefreshes() >= 1;
            };
            auto waiting = phoneWait(loaded);
            shown = co_await std::move(waiting);
            if (!self)
                co_return;
            // The create page is opened from the loaded list and left open, without waiting for
            // its task.
            if (shown && scene == u"phone-create")
                fireAndForget(phoneTop<MobileEmployeeListPage>()->showCreateEmployeePage());
        }
        // Logs the scene whose page did not load in time; the coroutine still ends normally and
        // releases the hold.
        if (!shown)
            LogUtil::print(QStringLiteral("[EmployeeTabDebugPage] not shown: ") + scene);
        // The settled pace waits for the page to stop painting once the hold goes; a fixed
        // pause here only kept every capture 0.9 s longer.
        if (!AutoScreenshotRunner::settledPace)
            co_await QCoro::sleepFor(std::chrono::milliseconds(900));
    }

    // The router belongs to this view as its QObject child. The pointer is null until buildPhone()
    // runs, so it stays null in desktop scenes and phoneTop() tests it.
    QPointer<Router> _router;

    // Made in the constructor's initializer list, before build() starts, and kept as long as the
    // view.
    DebugBrightness _brightness;
};

} // namespace

// One route serves all scenes; its last path segment arrives in the constructor as the scene name.
// The view is made without a parent and handed to the caller.
void EmployeeTabDebugPage::registerRoutes() {
    RouteTable::addExtraRoute(kEmployeeTabDebugRoute);
    Routes::setBuilder(kEmployeeTabDebugRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        return new EmployeeTabDebugView(state.pathParameters.value(QStringLiteral("scene")));
    });
}

} // namespace zorv
