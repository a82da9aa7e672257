// The projects tab over a real agent database, with a second device on a real LAN hub on
// 127.0.0.1: create selects, edits save and move the project up, blank optional fields
// are stored as none, deletes go through the device layer, search reaches descriptions,
// bursts reload once, a device online pulls a second later, one set of subscriptions.
#include "../../../../zorvpilot/tests/fake_agent_clock.h"
#include "../../desktop_kit/kit_test_window.h"
#include "../../service/service_fixture.h"
#include "testsupport/device_work_wait.h"
#include "core/route/routes.h"
#include "features/ai/mobile/employee/detail/project_config/mobile_project_config_page.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_text.h"
#include "zorvline_shared/fire_and_forget.h"
#include "features/lan/service/device_manager_service.h"
#include "core/space/space_config_service.h"
#include "features/ai/service/project/project_device_sync.h"
#include "features/ai/ui/employee/project_tab/project_tab_controller.h"
#include "features/ai/mobile/employee/detail/project_config/mobile_project_config_controller.h"
#include "zorvline_shared/secret_store.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/lan/lan_client_service.h"
#include "zorvpilot/lan/lan_host_service.h"
#include "zorvpilot/service/project_manager.h"

#include <QHostAddress>
#include <QVBoxLayout>
#include <QTemporaryDir>
#include <QUuid>

using namespace zorv;
using namespace std::chrono_literals;

namespace {

// Keeps the list's own order, so comparing the result with a literal list checks the sorting as
// well as which projects are there.
QStringList projectTitles(const QList<pilot::ProjectEntity> &list) {
    QStringList out;
    for (const auto &p : list)
        out << p.title;
    return out;
}

// Shared setup for the cases. The three ProjectDeviceSync hooks are static, so SetUp swaps in
// lambdas that write to this fixture and TearDown has to put the originals back before the fixture
// dies. The space id doubles as the id of the first device, here; other stays null unless a case
// joins a second one.
class ProjectTabTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        test::run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
        test::run(DeviceManagerService::instance().setCurrentSpace(spaceId));
        // The hub runs on the system clock while the controllers get the fake one. Advancing the
        // fake clock therefore moves their timers without disturbing the network exchange.
        hub = std::make_unique<pilot::LanHostServiceImpl>(pilot::AgentClock::system(), &SecretStore::instance());
        // Port 0 leaves the choice of a free port to the system. join() reads the real one from
        // hostPort(), so the hub must have started before any device joins.
        test::run(hub->start(0, hubFiles.path(), QHostAddress(QHostAddress::LocalHost)));
        here = &join(spaceId, hereDir.path());
        // Records the uuid and sends nothing, which lets a case count how often a change was
        // passed on.
        ProjectDeviceSync::broadcastProjectToAllDevices = [this](pilot::DeviceClient &, QString uuid) -> QCoro::Task<> {
            sent << uuid;
            co_return;
        };
        ProjectDeviceSync::syncProjectsFromDevices = [this](pilot::DeviceClient &) -> QCoro::Task<> {
            ++pulled;
            co_return;
        };
        // Unlike the other two hooks, this one also does the work, because the cases expect the
        // project to be gone from the database afterwards. A coroutine lambda keeps its captures
        // in the closure and not in its frame, so deleted is written before the first suspension;
        // uuid is a by-value parameter and survives it.
        ProjectDeviceSync::deleteProjectWithSync = [this](pilot::DeviceClient &client, QString uuid) -> QCoro::Task<> {
            deleted << uuid;
            co_await client.projectManager().deleteProject(uuid);
        };
    }
    void TearDown() override {
        // The controller goes first, while the devices, the hub and the replaced hooks it works
        // with still exist.
        controller.reset();
        QStringList devices;
        for (pilot::DeviceClient *c : {here, other})
            if (c) {
                // One case has already disconnected here by itself, so this can be the second
                // disconnect on the same client.
                test::run(c->disconnect());
                devices << c->deviceId();
            }
        // Must come before the hub stops and the hooks are reset, since work still running could
        // reach either. EXPECT, not ASSERT, so that the remaining teardown steps run even on
        // failure.
        EXPECT_TRUE(test::endDevicesAsTheProgramDoes(devices)) << "the devices' work outlived the case";
        test::run(hub->stop());
        ProjectDeviceSync::reset();
        ServiceTest::TearDown();
    }
    pilot::DeviceClient &join(const QString &id, const QString &dir) {
        // The device needs the hub's key in the secret store under its own key name before it
        // initializes and connects.
        test::run(SecretStore::instance().write(pilot::LanClientServiceImpl::clientKeyName(id), hub->lanKey()));
        pilot::DeviceClient &client = pilot::DeviceClient::getInstance(id);
        test::run(client.initialize(pilot::DeviceClientConfig{dir, QStringLiteral("127.0.0.1"), int(hub->hostPort()),
                                                              QStringLiteral("项目")}));
        test::run(client.connect());
        return client;
    }
    // Waits for the load that start() sets off, so counters read by the caller afterwards form a
    // steady baseline. A second call would replace the controller and leave earlier references
    // dangling.
    ProjectTabController &make() {
        controller = std::make_unique<ProjectTabController>(clock);
        controller->start();
        EXPECT_TRUE(test::waitUntil([&] { return controller->completedLoads() >= 1; }));
        return *controller;
    }
    // Reads through the project manager and not the controller, so it shows what was really saved.
    // The result is empty for an unknown uuid, and callers that dereference it directly rely on
    // the project existing.
    std::optional<pilot::ProjectEntity> stored(const QString &uuid) {
        return test::run(here->projectManager().getProject(uuid));
    }

    // Members are destroyed in reverse order, so the directories, declared before the hub, outlive
    // it.
    QTemporaryDir hubFiles, hereDir, otherDir;
    std::unique_ptr<pilot::LanHostServiceImpl> hub;
    pilot::DeviceClient *here = nullptr;
    pilot::DeviceClient *other = nullptr;
    // Starts at the real time and then stands still until a case calls advance().
    std::shared_ptr<pilot::fakes::FakeAgentClock> clock = std::make_shared<pilot::fakes::FakeAgentClock>(Moment::now());
    std::unique_ptr<ProjectTabController> controller;
    QStringList sent, deleted;
    int pulled = 0;
};

} // namespace

TEST_F(ProjectTabTest, CreatedProjectsAreSelectedEditedInPlaceAndDeleted) {
    ProjectTabController &tab = make();
    // A title of nothing but spaces gives no project at all, so callers have to check the
    // optional.
    EXPECT_FALSE(ProjectTabController::newProject(QStringLiteral("   "), {}, {}, {}));
    const std::optional<pilot::ProjectEntity> first =
        ProjectTabController::newProject(QStringLiteral(" 周报 "), QStringLiteral("每周五汇总"), QStringLiteral(" "), QString());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->title, QStringLiteral("周报"));
    EXPECT_EQ(first->workPath, std::nullopt);
    EXPECT_EQ(first->gitUrl, std::nullopt);
    // The desktop helper leaves the space id empty, whereas the phone form further down fills it
    // in.
    EXPECT_EQ(first->spaceId, std::nullopt);
    EXPECT_EQ(QUuid::fromString(first->uuid).version(), QUuid::Random);
    test::run(tab.createProject(*first));
    ASSERT_EQ(tab.selectedUuid(), first->uuid);
    ASSERT_TRUE(tab.selectedProject());
    EXPECT_EQ(tab.selectedProject()->title, QStringLiteral("周报"));
    EXPECT_EQ(sent, QStringList{first->uuid});

    const std::optional<pilot::ProjectEntity> second = ProjectTabController::newProject(
        QStringLiteral("Zorvline 发布"), QStringLiteral("Release checklist 与 CHANGELOG"), QStringLiteral("/home/u/项目/zorvline"),
        QStringLiteral("https://git.example/z.git"));
    test::run(tab.createProject(*second));
    // The newest change comes first, so the project created second leads the list.
    EXPECT_EQ(projectTitles(tab.projects()), (QStringList{"Zorvline 发布", "周报"}));

    // An inline edit of the older project moves it to the top; a cleared field is stored as none.
    pilot::ProjectEntity edited = *stored(second->uuid);
    edited.gitUrl = ProjectTabController::optionalText(QStringLiteral("  "));
    edited.description = ProjectTabController::optionalText(QStringLiteral("新的描述"));
    // A later millisecond than the newer project's, so the order is plain.
    ASSERT_TRUE(test::waitUntil([&] {
        return Moment::now().millisecondsSinceEpoch() > stored(second->uuid)->updateTime.millisecondsSinceEpoch();
    }));
    pilot::ProjectEntity older = *stored(first->uuid);
    older.title = QStringLiteral("周报（新）");
    test::run(tab.updateProject(older));
    EXPECT_EQ(tab.projects().first().title, QStringLiteral("周报（新）"));
    test::run(tab.updateProject(edited));
    EXPECT_EQ(stored(second->uuid)->gitUrl, std::nullopt);
    EXPECT_EQ(stored(second->uuid)->description, QStringLiteral("新的描述"));
    // Two creations and two updates, one broadcast each.
    EXPECT_EQ(sent.size(), 4);

    // Search in titles and descriptions, regardless of Latin case.
    struct Case {
        QString keyword;
        QStringList titles;
    };
    // The first keyword occurs only in the new description, the second matches the title despite
    // its capitals, the third matches the other title, and the last matches nothing and must give
    // an empty list.
    for (const Case &c : {Case{QStringLiteral("描述"), {"Zorvline 发布"}}, Case{QStringLiteral("ZORV"), {"Zorvline 发布"}},
                          Case{QStringLiteral("周报"), {"周报（新）"}}, Case{QStringLiteral("无"), {}}}) {
        tab.setSearchKeyword(c.keyword);
        EXPECT_EQ(projectTitles(tab.filteredProjects()), c.titles) << c.keyword.toStdString();
    }
    tab.clearSearch();
    EXPECT_EQ(tab.filteredProjects().size(), 2);

    // Deleting the selected project drops the selection.
    tab.selectProject(first->uuid);
    test::run(tab.deleteProject({first->uuid}));
    EXPECT_EQ(deleted, QStringList{first->uuid});
    EXPECT_FALSE(tab.selectedUuid());
    EXPECT_EQ(projectTitles(tab.projects()), QStringList{"Zorvline 发布"});

    // A project deleted elsewhere disappears from the selection at the next load.
    tab.selectProject(second->uuid);
    // Goes round the controller, so its selection still names a project that no longer exists. The
    // fake clock is not advanced here, so the reload is asked for explicitly.
    test::run(here->projectManager().deleteProject(second->uuid));
    test::run(tab.loadProjects());
    EXPECT_FALSE(tab.selectedUuid());

    // Disconnected: stored, nothing sent.
    test::run(here->disconnect());
    test::run(tab.createProject(*ProjectTabController::newProject(QStringLiteral("离线"), {}, {}, {})));
    // Still the four from before: neither the deletions nor this offline creation added a
    // broadcast.
    EXPECT_EQ(sent.size(), 4);
    EXPECT_EQ(projectTitles(tab.projects()), QStringList{"离线"});
}

TEST_F(ProjectTabTest, BurstsReloadOnceDevicesPullASecondLaterAndSubscriptionsStayOne) {
    ProjectTabController &tab = make();
    const int loads = tab.completedLoads();
    const int scheduled = tab.scheduledRefreshes();
    for (int i = 0; i < 5; ++i)
        test::run(here->projectManager().createProject(*ProjectTabController::newProject(QStringLiteral("p%1").arg(i), {}, {}, {})));
    // All five change events have to arrive before the clock moves; a late one would upset the
    // timing checked below.
    ASSERT_TRUE(test::waitUntil([&] { return tab.scheduledRefreshes() == scheduled + 5; }));
    // The reload is due 300 ms after the burst: at 299 ms the count must be unchanged, and one
    // more millisecond brings exactly one load for five changes.
    clock->advance(299ms);
    // Gives a premature load real time to finish and show up in the count; the fake clock stays
    // put.
    test::pump(50ms);
    EXPECT_EQ(tab.completedLoads(), loads);
    clock->advance(1ms);
    ASSERT_TRUE(test::waitUntil([&] { return tab.completedLoads() == loads + 1; }));
    EXPECT_EQ(tab.projects().size(), 5);

    // A random id gives this device an instance of its own, apart from the one made for the space.
    other = &join(QStringLiteral("device-") + QUuid::createUuid().toString(QUuid::WithoutBraces), otherDir.path());
    // The online events start the pull's timer; a second later the projects are pulled.
    ASSERT_TRUE(test::waitUntil([&] { return clock->activeTimers() > 0; }));
    clock->advance(1000ms);
    ASSERT_TRUE(test::waitUntil([&] { return pulled >= 1; }));

    // Each round must drop to zero before starting again. If onDispose() left anything behind, the
    // total would grow with every round instead of ending at 3.
    for (int i = 0; i < 10; ++i) {
        tab.onDispose();
        EXPECT_EQ(tab.activeSubscriptions(), 0);
        tab.start();
    }
    EXPECT_EQ(tab.activeSubscriptions(), 3);
    const int before = tab.completedLoads();
    test::run(here->projectManager().createProject(*ProjectTabController::newProject(QStringLiteral("one more"), {}, {}, {})));
    clock->advance(300ms);
    // At least one, not exactly one: loads set off by the repeated start() calls may still finish
    // after the baseline was read.
    ASSERT_TRUE(test::waitUntil([&] { return tab.completedLoads() >= before + 1; }));
    test::pump(50ms);
    EXPECT_GE(tab.completedLoads(), before + 1);
}

TEST_F(ProjectTabTest, ThePhonePagesFormCreatesEditsAndDeletes) {
    MobileProjectConfigController page(std::nullopt, clock);
    QStringList toasts;
    page.onToast = [&](const QString &t) { toasts << t; };
    page.start();
    ASSERT_TRUE(test::waitUntil([&] { return page.completedLoads() >= 1; }));
    EXPECT_TRUE(page.noProjectIsCurrent());
    EXPECT_EQ(page.title(), QStringLiteral("项目配置"));

    page.enterCreateMode();
    EXPECT_EQ(page.title(), QStringLiteral("新建项目"));
    // A blank name is refused with a message, and the form stays open so the input can be
    // corrected.
    page.name = QStringLiteral("   ");
    test::run(page.saveProject());
    EXPECT_EQ(toasts.last(), QStringLiteral("请输入项目名称"));
    EXPECT_TRUE(page.formMode());

    page.name = QStringLiteral(" 手机项目 ");
    page.gitUrl = QStringLiteral("https://git.example/p.git");
    test::run(page.saveProject());
    EXPECT_EQ(toasts.last(), QStringLiteral("项目保存成功"));
    EXPECT_FALSE(page.formMode());
    EXPECT_FALSE(page.saving());
    ASSERT_EQ(page.projects().size(), 1);
    // A copy, because the page's list changes with the later save and deletion while this entity
    // is still needed.
    const pilot::ProjectEntity created = page.projects().first();
    EXPECT_EQ(created.title, QStringLiteral("手机项目"));
    EXPECT_EQ(created.spaceId, spaceId); // the desktop shows its space id row
    EXPECT_EQ(sent, QStringList{created.uuid});

    // Emptying the Git address removes it.
    page.enterEditMode(created);
    EXPECT_EQ(page.title(), QStringLiteral("编辑项目"));
    EXPECT_EQ(page.gitUrl, QStringLiteral("https://git.example/p.git"));
    page.gitUrl.clear();
    test::run(page.saveProject());
    EXPECT_EQ(stored(created.uuid)->gitUrl, std::nullopt);

    // This controller is never started: which project is current follows from the constructor
    // argument alone, and an empty id counts as no project just like nullopt.
    MobileProjectConfigController picker(created.uuid, clock);
    EXPECT_FALSE(picker.noProjectIsCurrent());
    EXPECT_TRUE(picker.isCurrent(created));
    EXPECT_TRUE(MobileProjectConfigController(QString(), clock).noProjectIsCurrent());

    test::run(page.deleteProject(created));
    EXPECT_EQ(toasts.last(), QStringLiteral("项目已删除"));
    EXPECT_EQ(deleted, QStringList{created.uuid});
    EXPECT_TRUE(page.projects().isEmpty());
}

TEST_F(ProjectTabTest, ThePhonePageAnswersTheChosenProjectOrNoProject) {
    // Stored directly through the project manager. The title is long on purpose, to strain the
    // width checks below.
    const pilot::ProjectEntity kept = test::run(here->projectManager().createProject(*ProjectTabController::newProject(
        QStringLiteral("长期项目：跨部门协作平台重构，含移动端与桌面端的统一设计语言与组件库迁移"), {}, {}, {})));
    installMobileProjectConfigRoute();
    Router router(QStringLiteral("/note"));
    router.setCurrentSpaceIdProvider([this] { return spaceId; });
    kit_test::KitWindow window(QSize(390, 760));
    auto *box = new QVBoxLayout(&window.window);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(router.view(&window.window));
    struct Case {
        QString tapped; // the object name of what is tapped
        bool project;
    };
    // The second name is only a label for the failure message; that button is found by its caption
    // instead.
    for (const Case &c : {Case{QStringLiteral("projectConfigNoProjectTap"), false}, Case{QStringLiteral("choose"), true}}) {
        // The outer optional stays empty until the route answers, which keeps "no answer yet"
        // apart from any value the page returns. Shared ownership keeps it alive if the case ends
        // early while the push is still waiting.
        auto answer = std::make_shared<std::optional<QVariant>>();
        // Captures nothing on purpose: the closure is a temporary that is gone while the coroutine
        // waits for the tap. The parameters live in the coroutine's frame, though the router is
        // held by reference and must outlast it.
        fireAndForget([](Router &r, std::shared_ptr<std::optional<QVariant>> out) -> QCoro::Task<> {
            *out = co_await r.push(QStringLiteral("/mobile/ai/project-config"), QVariantMap{});
        }(router, answer));
        MobileProjectConfigPage *page = nullptr;
        ASSERT_TRUE(test::waitUntil([&] {
            // Looked up afresh on each poll, since the pushed page may not be current yet; the
            // completed load ensures the project's row can be there to tap.
            page = qobject_cast<MobileProjectConfigPage *>(router.view()->currentPage());
            return page && page->configController()->completedLoads() >= 1;
        }));
        // Geometry is read next, so the layout has to come to rest first.
        window.settle();
        EXPECT_EQ(page->titleText()->text(), QStringLiteral("项目配置"));
        // The title sits in the middle of its bar, beside the back button.
        EXPECT_NEAR(page->titleText()->geometry().center().y(), page->findChild<DesktopButton *>(QStringLiteral("projectConfigBack"))->geometry().center().y(), 2);
        // Every labelled button has room for more than its icon, and a long title is cut
        // inside the window instead of widening the list.
        for (DesktopButton *b : page->findChildren<DesktopButton *>()) {
            // Icon-only and hidden buttons have no useful width to measure.
            if (b->settings().label.isEmpty() || !b->isVisible())
                continue;
            EXPECT_GT(b->width(), 60) << b->settings().label.toStdString();
            EXPECT_LE(b->mapTo(&window.window, QPoint(b->width(), 0)).x(), window.window.width()) << b->settings().label.toStdString();
        }
        DesktopButton *target = nullptr;
        for (DesktopButton *b : page->findChildren<DesktopButton *>()) {
            if (c.project ? b->settings().label == u"选择" : b->objectName() == c.tapped)
                target = b;
        }
        ASSERT_TRUE(target) << c.tapped.toStdString();
        window.click(target);
        ASSERT_TRUE(test::waitUntil([&] { return answer->has_value(); }));
        if (c.project) {
            ASSERT_TRUE((*answer)->canConvert<pilot::ProjectEntity>());
            EXPECT_EQ((*answer)->value<pilot::ProjectEntity>().uuid, kept.uuid);
        } else {
            // Choosing no project returns a type of its own, so the caller can tell it from a
            // chosen project.
            EXPECT_TRUE((*answer)->canConvert<NoProjectResult>());
        }
    }
}
