// The phone project pages over two devices' agent databases on a real LAN hub on 127.0.0.1:
// the record mapping, the list's reload after a burst of changes and its pull a second after
// devices come online, creation announced to the other device, a delete reaching it, and the
// detail page's inline edits (one at a time on the newest stored project, blank name kept,
// cleared description absent, an edit under way saved when the page closes).
#include "../desktop_kit/program_theme.h"
#include "../../../zorvpilot/tests/fake_agent_clock.h"
#include "../desktop_kit/kit_test_window.h"
#include "../service/service_fixture.h"

#include "core/route/routes.h"
#include "features/lan/service/device_manager_service.h"
#include "core/space/space_config_service.h"
#include "features/ai/service/project/project_device_sync.h"
#include "features/ai/desktop/employee/project_tab/project_tab_view.h"
#include "kit/settings/settings_controls.h"
#include "features/ai/mobile/project/create/mobile_project_create_page.h"
#include "features/ai/mobile/project/detail/mobile_project_detail_page.h"
#include "features/ai/mobile/project/list/mobile_project_list_page.h"
#include "features/ai/mobile/project/mobile_project_routes.h"
#include "features/ai/mobile/project/project_mapper.h"
#include "kit/mobile/mobile_action_sheet.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "core/screenshot/screenshot_registry.h"
#include "debug/screenshot/screenshot_service.h"
#include "kit/desktop/desktop_text_field.h"
#include "zorv_ui/toast_overlay.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/secret_store.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/device/device_events.h"
#include "zorvpilot/lan/lan_client_service.h"
#include "zorvpilot/lan/lan_host_service.h"
#include "zorvpilot/service/project_manager.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QUuid>
#include <QVBoxLayout>

#include <map>
#include <memory>

using namespace zorv;
using namespace std::chrono_literals;

namespace {

// Gives each case a hub on the loopback address, one joined device client, and a window with a
// router that is built on first use. Some hooks it touches are process-wide (route builders, the
// sheet opener, the delete confirmation, the toast list). SetUp saves or clears them and TearDown
// puts the saved ones back, so one case cannot change what the next one sees.
class MobileProjectTest : public ServiceTest {
protected:
    // Paths whose builders SetUp saves and TearDown writes back. A route overridden in this
    // fixture has to be listed here, or its replacement stays registered for the tests that
    // follow.
    static inline const char *kOwn[] = {"/mobile", "/mobile/project/list", "/mobile/project/create", "/mobile/project/detail"};
    void SetUp() override {
        ServiceTest::SetUp();
        test::run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
        test::run(DeviceManagerService::instance().setCurrentSpace(spaceId));
        hub = std::make_unique<pilot::LanHostServiceImpl>(pilot::AgentClock::system(), &SecretStore::instance());
        // Port 0 lets the system pick a free port, so parallel runs do not collide. join() reads
        // the chosen one back with hostPort(), which is why the hub must be started before a
        // client joins.
        test::run(hub->start(0, hubFiles.path(), QHostAddress(QHostAddress::LocalHost)));
        // The first device uses the space id as its client id, while joinOther() makes up a random
        // one.
        here = &join(spaceId, hereDir.path());
        for (const char *p : kOwn) {
            const QString path = QString::fromUtf8(p);
            const Routes::Builder *b = Routes::builder(path);
            // A path with no builder gives a null pointer. It is kept as an empty Builder, so the
            // map has an entry for it and TearDown writes the empty state back.
            savedRoutes[path] = b ? *b : Routes::Builder();
        }
        // The router starts at this path, so a bare label serves as the bottom page that list and
        // detail pages are pushed over and pop back to.
        Routes::setBuilder(QStringLiteral("/mobile"), [](QWidget *, const RouteState &) -> QWidget * {
            auto *label = new QLabel(QStringLiteral("/mobile"));
            label->setObjectName(QStringLiteral("StandIn"));
            return label;
        });
        // This has to run before the list route is overridden below. In the other order the
        // installed builder would replace the one that hands the controller the fake clock.
        installMobileProjectRoutes();
        // The list on the test's clock.
        Routes::setBuilder(QStringLiteral("/mobile/project/list"), [this](QWidget *, const RouteState &) -> QWidget * {
            auto *controller = new MobileProjectListController(clock);
            auto *view = new MobileProjectListPage(controller);
            // The page takes the controller as a pointer. Making it a child of the page means both
            // go together when the router drops the page.
            controller->setParent(view);
            return view;
        });
        savedSheet = MobileProjectListController::sheetOpener();
        // Sheets are recorded instead of shown. A case reads the recorded title and items and
        // calls onTap itself, which stands for the user's tap.
        MobileProjectListController::sheetOpener() = [this](QWidget *, QString title, QList<MobileActionSheetItem> items) {
            sheets.append({title, items});
        };
        // Saved here although just one case replaces it, so that case can leave its own answer in
        // place when it ends, even after a failed assertion.
        savedConfirm = MobileProjectDetailController::deleteConfirm();
        // The list of shown toasts outlives a case. Without the clear, toasted() could be
        // satisfied by a message from an earlier one.
        SettingsToast::shown().clear();
    }
    // The order matters: running updates finish first, then the pages go, then the hooks are
    // restored, and the clients disconnect before the hub they talk to stops.
    void TearDown() override {
        // updatesIdle() is static and so covers pages that are already closed. An update still
        // running here would otherwise work on a client that is being disconnected.
        test::waitUntil([] { return MobileProjectDetailController::updatesIdle(); }, 30s);
        // The router's view sits in the window's layout, so the router goes first and the window
        // after it.
        router.reset();
        window.reset();
        // Objects released with deleteLater() are destroyed now, while the hooks and device
        // clients they may still use are in place.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MobileProjectListController::sheetOpener() = savedSheet;
        MobileProjectDetailController::deleteConfirm() = savedConfirm;
        for (const auto &[p, b] : savedRoutes)
            Routes::setBuilder(p, b);
        // The second client is null unless the case called joinOther().
        for (pilot::DeviceClient *c : {here, other})
            if (c)
                test::run(c->disconnect());
        test::run(hub->stop());
        ProjectDeviceSync::reset();
        ServiceTest::TearDown();
    }
    // Stores the hub's key under the client's key name, then initializes and connects the client
    // for that id. The key has to be written before connect(), and the hub must already be running
    // because its key and port are read here. The returned client is borrowed from getInstance(),
    // not owned by the fixture.
    pilot::DeviceClient &join(const QString &id, const QString &dir) {
        test::run(SecretStore::instance().write(pilot::LanClientServiceImpl::clientKeyName(id), hub->lanKey()));
        pilot::DeviceClient &client = pilot::DeviceClient::getInstance(id);
        test::run(client.initialize(pilot::DeviceClientConfig{dir, QStringLiteral("127.0.0.1"), int(hub->hostPort()), QStringLiteral("项目")}));
        test::run(client.connect());
        return client;
    }
    // A new random id for each call yields a client separate from the first device and from those
    // of earlier cases.
    void joinOther() { other = &join(QStringLiteral("device-") + QUuid::createUuid().toString(QUuid::WithoutBraces), otherDir.path()); }
    // Pushes a location and returns the page once it is on top, without waiting for the page to
    // close. The result arrives later in pushAnswers. The first call builds the window and router,
    // and later calls stack pages on the same router, so a case can compare pages across pushes.
    template <class Page>
    Page *push(const QString &location, const QVariant &extra = QVariant()) {
        if (!window) {
            window = std::make_unique<kit_test::KitWindow>(QSize(390, 844));
            router = std::make_unique<Router>(QStringLiteral("/mobile"));
            router->setCurrentSpaceIdProvider([] { return SpaceConfigService::instance().getCurrentSpaceId(); });
            auto *box = new QVBoxLayout(&window->window);
            box->setContentsMargins(0, 0, 0, 0);
            box->addWidget(router->view(&window->window));
            window->settle();
        }
        // A page still open as the case ends answers once the router has gone, after the fixture:
        // the answers live apart from it.
        fireAndForget([](Router *to, QString l, QVariant x, std::shared_ptr<PushAnswers> answers) -> QCoro::Task<> {
            // Everything used here comes in as a parameter, not a capture. Parameters are copied
            // into the coroutine frame, while captures would die with the temporary lambda when
            // the calling statement ends, long before the page closes.
            const QVariant result = co_await to->push(l, x);
            // The value is stored before the count goes up, so a case that waits on the count then
            // reads the matching answer.
            answers->last = result;
            answers->count++;
        }(router.get(), location, extra, pushAnswers));
        return waitFor<Page>();
    }
    // Polls until the router's top page is of the wanted type. Just the type is checked, so if a
    // page of that type is already on top, that one comes back at once. On a timeout the
    // expectation fails and null is returned, hence the ASSERT after most calls.
    template <class Page>
    Page *waitFor() {
        Page *page = nullptr;
        // This is an EXPECT because gtest's ASSERT macros return without a value and cannot be
        // used in a function that returns a pointer.
        EXPECT_TRUE(test::waitUntil([&] {
            page = qobject_cast<Page *>(router->view()->currentPage());
            return page != nullptr;
        }));
        window->settle();
        return page;
    }
    // Settles before the click so that the widget has its final place, and after it so that the
    // effects are laid out. A failed ASSERT leaves just this helper; the calling case carries on.
    void press(QWidget *w) {
        window->settle();
        ASSERT_TRUE(w);
        ASSERT_TRUE(w->isVisible());
        window->click(w);
        window->settle();
    }
    // Creates a project straight in this device's manager, past the pages, and returns the stored
    // entity with its uuid. An absent description and an empty one are different inputs: leaving
    // the argument out gives std::nullopt, while an empty string is passed on as a value.
    pilot::ProjectEntity store(const QString &title, std::optional<QString> description = std::nullopt) {
        pilot::ProjectEntity e = agentProjectFromZorvProject(std::nullopt, {spaceId, title, description, std::nullopt, std::nullopt});
        return test::run(here->projectManager().createProject(e));
    }
    // Reads the project again from the manager rather than from a page, so it shows what was
    // really saved. It is empty for an unknown or deleted project, so check it before using the
    // arrow where that is possible.
    std::optional<pilot::ProjectEntity> stored(const QString &uuid) { return test::run(here->projectManager().getProject(uuid)); }
    // Looks through the toasts since SetUp, not just the latest. A message that appeared earlier
    // in the same case also counts.
    bool toasted(const QString &text) const { return SettingsToast::shown().contains(text); }
    // Edits a field as a user does: a tap, the text, the focus moved away.
    void edit(detail::InlineEditableText *editor, const QString &text) {
        ASSERT_TRUE(editor);
        press(editor->displayBox());
        ASSERT_TRUE(editor->isEditing());
        // A null line field means the editor uses a multi-line box, whose text is replaced in one
        // step below instead of being typed.
        QLineEdit *line = editor->lineField();
        if (line) {
            // The old text is deleted first, so an empty text argument leaves the field cleared,
            // which is how the description is emptied in one case.
            line->selectAll();
            line->del();
            kit_test::typeText(line, text);
        } else {
            editor->boxField()->setPlainText(text);
        }
        // The save may still be running when this returns. Cases wait for updatesIdle() before
        // they read the store for a changed value.
        editor->save();
        window->settle();
    }

    // Separate folders for the hub and the two devices, so the databases share nothing but what
    // travels over the hub. They are declared before the hub and are therefore removed after it is
    // destroyed.
    QTemporaryDir hubFiles, hereDir, otherDir;
    std::unique_ptr<pilot::LanHostServiceImpl> hub;
    pilot::DeviceClient *here = nullptr;
    pilot::DeviceClient *other = nullptr;
    // Starts at the real time and then moves just when a case calls advance(), which makes the
    // list's delays exact to the millisecond.
    std::shared_ptr<pilot::fakes::FakeAgentClock> clock = std::make_shared<pilot::fakes::FakeAgentClock>(Moment::now());
    std::unique_ptr<kit_test::KitWindow> window;
    std::unique_ptr<Router> router;
    std::map<QString, Routes::Builder> savedRoutes;
    std::function<void(QWidget *, QString, QList<MobileActionSheetItem>)> savedSheet;
    std::function<QCoro::Task<bool>(QWidget *, QString)> savedConfirm;
    // Title and items of each sheet in the order opened. A confirming sheet follows the one whose
    // entry asked for it.
    QList<std::pair<QString, QList<MobileActionSheetItem>>> sheets;
    // Answers of pages opened through push(). The creation page that the list opens itself does
    // not add to this count.
    struct PushAnswers {
        QVariant last;
        int count = 0;
    };
    std::shared_ptr<PushAnswers> pushAnswers = std::make_shared<PushAnswers>();
};

} // namespace

TEST_F(MobileProjectTest, RecordsAndEntitiesConvertBothWays) {
    pilot::ProjectEntity e;
    e.uuid = QStringLiteral("ABCDEF12-3456-4789-ABCD-0123456789AB");
    e.userId = 7;
    e.title = QStringLiteral("周报");
    // The deleted field is a number, not a flag. The value 2 is not read as deleted, while 1, set
    // further down, is.
    e.deleted = 2;
    e.createBy = QStringLiteral("甲");
    const ZorvProject r = zorvProjectFromAgentProject(e);
    EXPECT_EQ(r.uuid, QStringLiteral("abcdef12-3456-4789-abcd-0123456789ab"));
    EXPECT_FALSE(r.deleted);
    EXPECT_FALSE(r.id);
    EXPECT_EQ(r.userId, 7);
    e.deleted = 1;
    EXPECT_TRUE(zorvProjectFromAgentProject(e).deleted);

    // With no existing record the mapper makes a new entity: a random version 4 uuid, equal
    // creation and update times, and no user or deletion data.
    const pilot::ProjectEntity fresh = agentProjectFromZorvProject(
        std::nullopt, {QStringLiteral("s1"), QStringLiteral("新"), QStringLiteral("d"), std::nullopt, QStringLiteral("g")});
    EXPECT_EQ(QUuid::fromString(fresh.uuid).version(), QUuid::Random);
    EXPECT_EQ(fresh.deleted, 0);
    EXPECT_EQ(fresh.createTime, fresh.updateTime);
    EXPECT_FALSE(fresh.userId || fresh.deleteBy || fresh.deleteTime || fresh.createBy || fresh.updateBy);
    EXPECT_EQ(fresh.spaceId, QStringLiteral("s1"));
    EXPECT_EQ(fresh.gitUrl, QStringLiteral("g"));

    // With an existing record the identity (uuid, creation time, creator, deleted state) comes
    // from the record, while space and title come from the input. The odd space and title set here
    // must therefore vanish from the result.
    ZorvProject record = r;
    record.spaceId = QStringLiteral("another space");
    record.title = QStringLiteral("ignored");
    // One second after the epoch is far enough back that the update time can be shown to be new,
    // without comparing two clock readings taken close together.
    record.createTime = Moment::fromMillisecondsSinceEpoch(1000);
    record.deleted = true;
    const pilot::ProjectEntity edited = agentProjectFromZorvProject(record, {QStringLiteral("s1"), QStringLiteral("标题"), {}, {}, {}});
    EXPECT_EQ(edited.uuid, record.uuid);
    EXPECT_EQ(edited.spaceId, QStringLiteral("s1"));
    EXPECT_EQ(edited.title, QStringLiteral("标题"));
    EXPECT_EQ(edited.createTime, Moment::fromMillisecondsSinceEpoch(1000));
    EXPECT_EQ(edited.createBy, QStringLiteral("甲"));
    EXPECT_EQ(edited.deleted, 1);
    EXPECT_GT(edited.updateTime, Moment::fromMillisecondsSinceEpoch(1000));
    record.deleted = false;
    EXPECT_EQ(agentProjectFromZorvProject(record, {}).deleted, 0);

    // Blank text becomes absent, and other text loses its outer blanks but keeps the inner one.
    EXPECT_EQ(projectOptionalText(QStringLiteral(" \t ")), std::nullopt);
    EXPECT_EQ(projectOptionalText(QStringLiteral("  两 个  ")), QStringLiteral("两 个"));
}

TEST_F(MobileProjectTest, TheCardTimeReadsMinutesHoursDaysThenTheDate) {
    // The reference time is passed in, so the expected texts do not depend on when the test runs.
    const Moment now = Moment::local(2026, 3, 20, 12, 0, 0);
    // The ages sit near the limits and show that parts are cut, not rounded. 90 * 60 is an hour
    // and a half and reads as one hour. 23 * 3600 + 3599 is 86399, one second short of a day, and
    // still reads in hours. Ten days before 20 March gives the plain date 2026-03-10.
    const struct {
        std::int64_t secondsAgo;
        const char *text;
    } cases[] = {{59, "刚刚"}, {61, "1分钟前"}, {90 * 60, "1小时前"}, {23 * 3600 + 3599, "23小时前"}, {3 * 86400, "3天前"},
                 {6 * 86400 + 100, "6天前"}, {10 * 86400, "2026-03-10"}};
    for (const auto &c : cases)
        EXPECT_EQ(MobileProjectListController::formatDateTime(now.addSeconds(-c.secondsAgo), now), QString::fromUtf8(c.text)) << c.secondsAgo;
    EXPECT_EQ(MobileProjectListController::formatDateTime(std::nullopt, now), QString());
    // The detail page shows an absolute time with padded digits. For a missing time it has a word
    // of its own, where the list's card text is empty.
    EXPECT_EQ(MobileProjectDetailController::formatDateTime(Moment::local(2024, 3, 5, 9, 7, 0)), QStringLiteral("2024-03-05 09:07"));
    EXPECT_EQ(MobileProjectDetailController::formatDateTime(std::nullopt), QStringLiteral("未知"));
}

TEST_F(MobileProjectTest, ABurstOfChangesReloadsOnceAndOnlineDevicesArePulledOnce) {
    store(QStringLiteral("旧项目"), QStringLiteral(""));
    auto *page = push<MobileProjectListPage>(QStringLiteral("/mobile/project/list"));
    ASSERT_TRUE(page);
    MobileProjectListController *c = page->list();
    // The first load has to be over before the counters are read, or it would be counted as part
    // of the burst.
    ASSERT_TRUE(test::waitUntil([c] { return c->completedLoads() >= 1; }));
    window->settle();
    EXPECT_EQ(page->bodyState(), QStringLiteral("list"));
    // An empty description shows no line.
    EXPECT_FALSE(page->card(c->projectList()[0].uuid)->findChild<QWidget *>(QStringLiteral("MobileProjectDescription")));
    const int loads = c->completedLoads();
    const int scheduled = c->scheduledRefreshes();
    for (int i = 0; i < 3; ++i)
        store(QStringLiteral("新项目 %1").arg(i));
    // All three changes must have reached the controller before the clock moves. One that arrived
    // later would start its delay from a later time and blur the 300 ms limit.
    ASSERT_TRUE(test::waitUntil([&] { return c->scheduledRefreshes() == scheduled + 3; }));
    // The reload is due 300 ms after the last change: nothing at 299, one load with the next
    // millisecond.
    clock->advance(299ms);
    // Work runs on the real event loop even though its timers use the fake clock. The pump gives a
    // wrongly early reload the chance to show itself before the count is checked.
    test::pump(50ms);
    EXPECT_EQ(c->completedLoads(), loads);
    clock->advance(1ms);
    ASSERT_TRUE(test::waitUntil([&] { return c->completedLoads() == loads + 1; }));
    test::pump(50ms);
    EXPECT_EQ(c->completedLoads(), loads + 1);
    window->settle();
    // One project from before the page opened plus the three of the burst.
    EXPECT_EQ(page->cardOrder().size(), 4);

    // Two online events half a second apart: one pull, a second after the second.
    const int pulls = c->pulls();
    // Events are sent on the service's own broadcast, so no device has to come and go for this
    // part.
    Broadcast<pilot::DeviceEvent> &events = DeviceManagerService::instance().onDeviceEvent();
    events.send(pilot::DeviceEvent{pilot::DeviceEventType::online});
    test::pump(50ms);
    clock->advance(500ms);
    events.send(pilot::DeviceEvent{pilot::DeviceEventType::online});
    // An offline event does not cancel the pull that the online event before it asked for.
    events.send(pilot::DeviceEvent{pilot::DeviceEventType::offline});
    test::pump(50ms);
    // This is 1499 ms after the first online event and 999 after the second. No pull yet proves
    // that the second event started the wait again.
    clock->advance(999ms);
    test::pump(50ms);
    EXPECT_EQ(c->pulls(), pulls);
    clock->advance(1ms);
    ASSERT_TRUE(test::waitUntil([&] { return c->pulls() == pulls + 1; }));
    // Not connected: no pull.
    test::run(here->disconnect());
    events.send(pilot::DeviceEvent{pilot::DeviceEventType::online});
    test::pump(50ms);
    // The full delay passes, so the unchanged count comes from the missing connection and not from
    // waiting too short a time.
    clock->advance(1000ms);
    test::pump(50ms);
    EXPECT_EQ(c->pulls(), pulls + 1);
}

TEST_F(MobileProjectTest, OverlappingReloadsEndWithTheNewestAlone) {
    auto *page = push<MobileProjectListPage>(QStringLiteral("/mobile/project/list"));
    ASSERT_TRUE(page);
    MobileProjectListController *c = page->list();
    ASSERT_TRUE(test::waitUntil([c] { return c->completedLoads() >= 1 && !c->loading(); }));
    // Storing also schedules a refresh, but the fake clock stands still in this case, so it never
    // comes due. The loads counted below are just the explicit ones.
    store(QStringLiteral("后来的项目"));
    test::run(c->loadProjects());
    ASSERT_EQ(c->projectList().size(), 1);
    const int loads = c->completedLoads();
    fireAndForget(c->loadProjects());
    fireAndForget(c->loadProjects());
    // The first load ends while the second runs: only the second sets the list and ends the spinner.
    ASSERT_TRUE(test::waitUntil([&] { return c->completedLoads() > loads; }));
    // Leaves time for the overtaken load to end as well. It must not raise the count, so two
    // starts give one completed load.
    test::pump(100ms);
    EXPECT_EQ(c->completedLoads(), loads + 1);
    EXPECT_FALSE(c->loading());
    ASSERT_EQ(c->projectList().size(), 1);
}

TEST_F(MobileProjectTest, AProjectCreatedHereReachesTheOtherDeviceAndSoDoesItsDelete) {
    joinOther();
    auto *page = push<MobileProjectListPage>(QStringLiteral("/mobile/project/list"));
    ASSERT_TRUE(page);
    // A QPointer turns null if the page takes its controller down, so the wait conditions cannot
    // hide a stale address.
    QPointer<MobileProjectListController> c = page->list();
    ASSERT_TRUE(test::waitUntil([&] { return c->completedLoads() >= 1; }));
    window->settle();
    EXPECT_EQ(page->bodyState(), QStringLiteral("empty"));
    press(page->addButton());
    auto *create = waitFor<MobileProjectCreatePage>();
    ASSERT_TRUE(create);
    EXPECT_TRUE(test::waitUntil([create] { return create->nameField()->edit()->hasFocus(); }));
    // A blank name is refused.
    kit_test::typeText(create->nameField()->edit(), QStringLiteral("   "));
    // The refused attempt uses the bottom button and the accepted one further down the button in
    // the bar, so both ways to save are run.
    press(create->bottomSave());
    EXPECT_TRUE(toasted(QStringLiteral("请输入项目名称")));
    create->nameField()->edit()->selectAll();
    // The outer blanks must be trimmed from the stored title, and the symbol outside the basic
    // plane must survive the trip.
    create->form()->nameInput->setText(QStringLiteral(" 周报 📊 "));
    create->gitUrlField()->edit()->setText(QStringLiteral("   "));
    const int results = pushAnswers->count;
    press(create->barSave());
    ASSERT_TRUE(test::waitUntil([&] { return router->view()->currentPage() == page; }));
    EXPECT_TRUE(toasted(QStringLiteral("项目已创建")));
    // The fake clock does not move in this case, so the project appears through the reload after
    // the creation page closes, not through the delayed refresh.
    ASSERT_TRUE(test::waitUntil([&] { return c->projectList().size() == 1; }));
    // A copy, because the controller's list is replaced by later loads while this record is still
    // needed after the delete.
    const ZorvProject made = c->projectList()[0];
    EXPECT_EQ(made.title, QStringLiteral("周报 📊"));
    EXPECT_EQ(made.gitUrl, std::nullopt);
    EXPECT_EQ(made.spaceId, spaceId);
    Q_UNUSED(results);
    // Announced: the other device stores it.
    ASSERT_TRUE(test::waitUntil([&] { return test::run(other->projectManager().getProject(made.uuid)).has_value(); }, 20s));

    // The card's long-press sheet, its delete and the confirming sheet.
    window->settle();
    // Called directly in place of a long press. The recorder in SetUp receives the sheet, so the
    // number of sheets can be checked at once.
    c->showProjectActions(made);
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(sheets[0].first, QStringLiteral("周报 📊"));
    ASSERT_EQ(sheets[0].second.size(), 2);
    EXPECT_TRUE(sheets[0].second[1].destructive);
    sheets[0].second[1].onTap();
    ASSERT_EQ(sheets.size(), 2);
    EXPECT_EQ(sheets[1].first, QStringLiteral("删除项目"));
    ASSERT_EQ(sheets[1].second.size(), 1);
    EXPECT_EQ(sheets[1].second[0].subtitle, QStringLiteral("删除“周报 📊”，此操作不可撤销"));
    // Nothing is deleted until this second sheet's entry is tapped; the first one merely asks.
    sheets[1].second[0].onTap();
    ASSERT_TRUE(test::waitUntil([&] { return c->projectList().isEmpty(); }));
    EXPECT_FALSE(stored(made.uuid));
    // The delete travels over the hub to the other device's database, so it gets the longer limit
    // of 20 seconds.
    ASSERT_TRUE(test::waitUntil([&] { return !test::run(other->projectManager().getProject(made.uuid)).has_value(); }, 20s));
    // A project without a title is "未命名项目" in the confirmation.
    ZorvProject untitled = made;
    untitled.title = std::nullopt;
    c->confirmDeleteProject(untitled);
    EXPECT_EQ(sheets.last().second[0].subtitle, QStringLiteral("删除“未命名项目”，此操作不可撤销"));
}

TEST_F(MobileProjectTest, TheCreatePageClosesWithFalseOnBackAndSavesOfflineToo) {
    auto *page = push<MobileProjectListPage>(QStringLiteral("/mobile/project/list"));
    ASSERT_TRUE(page);
    QPointer<MobileProjectListController> c = page->list();
    ASSERT_TRUE(test::waitUntil([&] { return c->completedLoads() >= 1; }));
    press(page->addButton());
    auto *create = waitFor<MobileProjectCreatePage>();
    ASSERT_TRUE(create);
    const int loads = c->completedLoads();
    create->form()->cancel();
    ASSERT_TRUE(test::waitUntil([&] { return router->view()->currentPage() == page; }));
    // Closing with false must not reload the list. The pump gives an unwanted load time to end
    // before the count is compared.
    test::pump(100ms);
    EXPECT_EQ(c->completedLoads(), loads);
    // Offline: stored, nothing sent, closed with true.
    test::run(here->disconnect());
    press(page->addButton());
    // The first creation page is closed by now, so the pointer is taken anew instead of reusing
    // the old one.
    create = waitFor<MobileProjectCreatePage>();
    create->form()->nameInput->setText(QStringLiteral("离线项目"));
    // Runs until its first suspension and then hands control back, so the call on the next line
    // meets a save that is already under way.
    fireAndForget(create->form()->save());
    fireAndForget(create->form()->save()); // a second press while saving starts nothing
    ASSERT_TRUE(test::waitUntil([&] { return router->view()->currentPage() == page; }));
    ASSERT_TRUE(test::waitUntil([&] { return c->projectList().size() == 1; }));
    test::pump(100ms);
    // Asks the manager rather than the list, so a project stored twice would show even if the list
    // had loaded between the two.
    EXPECT_EQ(test::run(here->projectManager().getAllProjects()).size(), 1);
    EXPECT_TRUE(toasted(QStringLiteral("项目已创建")));
}

TEST_F(MobileProjectTest, InlineEditsRunOneAtATimeOnTheNewestProjectAndKeepTheName) {
    const pilot::ProjectEntity p = store(QStringLiteral("原名"), QStringLiteral("原描述"));
    auto *page = push<MobileProjectDetailPage>(QStringLiteral("/mobile/project/detail"), QVariant(p.uuid));
    ASSERT_TRUE(page);
    ASSERT_TRUE(test::waitUntil([page] { return page->bodyState() == u"project"; }));
    window->settle();
    EXPECT_EQ(page->titleText(), QStringLiteral("原名"));
    EXPECT_EQ(page->metaValue(QStringLiteral("ID")), p.uuid);
    EXPECT_TRUE(page->deleteButton()->isVisibleTo(page));
    // Two edits in a row, the second before the first has reloaded: both are kept.
    edit(page->editor(QStringLiteral("title")), QStringLiteral("新名"));
    // This edit changes another field of the same project. Working from the page's older copy, it
    // would write the old title back over the one just saved.
    edit(page->editor(QStringLiteral("workPath")), QStringLiteral("/home/用户/项目"));
    ASSERT_TRUE(test::waitUntil([] { return MobileProjectDetailController::updatesIdle(); }));
    EXPECT_EQ(stored(p.uuid)->title, QStringLiteral("新名"));
    EXPECT_EQ(stored(p.uuid)->workPath, QStringLiteral("/home/用户/项目"));
    window->settle();
    EXPECT_EQ(page->titleText(), QStringLiteral("新名"));
    EXPECT_TRUE(toasted(QStringLiteral("已保存")));
    // A blank name saves nothing and the name shows again.
    const Moment before = stored(p.uuid)->updateTime;
    edit(page->editor(QStringLiteral("title")), QStringLiteral("   "));
    // updatesIdle() is also true before an update has begun, so waiting on it alone could pass too
    // early. The pump first gives a wrong save the time to start.
    test::pump(100ms);
    ASSERT_TRUE(test::waitUntil([] { return MobileProjectDetailController::updatesIdle(); }));
    EXPECT_EQ(stored(p.uuid)->updateTime, before);
    EXPECT_EQ(page->editor(QStringLiteral("title"))->shownText(), QStringLiteral("新名"));
    // The same text surrounded by blanks saves nothing either.
    edit(page->editor(QStringLiteral("description")), QStringLiteral("  原描述  "));
    test::pump(100ms);
    EXPECT_EQ(stored(p.uuid)->updateTime, before);
    // A cleared description is stored absent; the field shows its hint.
    edit(page->editor(QStringLiteral("description")), QString());
    // Both conditions are needed, since idle alone may hold before the save has started. The
    // description must become absent, not an empty string.
    ASSERT_TRUE(test::waitUntil([&] { return MobileProjectDetailController::updatesIdle() && !stored(p.uuid)->description; }));
    window->settle();
    EXPECT_EQ(page->editor(QStringLiteral("description"))->shownText(), QStringLiteral("点击输入描述（可选）"));
    // The id row copies the uuid.
    press(page->metaRow(QStringLiteral("ID")));
    EXPECT_EQ(QApplication::clipboard()->text(), p.uuid);
    EXPECT_TRUE(toasted(QStringLiteral("已复制到剪贴板")));
    // An edit under way when the page closes is saved.
    detail::InlineEditableText *git = page->editor(QStringLiteral("gitUrl"));
    press(git->displayBox());
    // The text is typed but not saved; neither save() nor a change of focus is asked for before
    // the page is popped.
    kit_test::typeText(git->lineField(), QStringLiteral("https://git.example/p.git"));
    router->pop();
    window->settle();
    // Forces the closed page to be destroyed here, so the save checked next has to finish without
    // it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(test::waitUntil([&] { return MobileProjectDetailController::updatesIdle() && stored(p.uuid)->gitUrl.has_value(); }));
    EXPECT_EQ(stored(p.uuid)->gitUrl, QStringLiteral("https://git.example/p.git"));
    // The last save was also built on the newest project, so the earlier title is still there.
    EXPECT_EQ(stored(p.uuid)->title, QStringLiteral("新名"));
}

TEST_F(MobileProjectTest, AMissingProjectShowsSoAndADeleteClosesThePage) {
    auto *missing = push<MobileProjectDetailPage>(QStringLiteral("/mobile/project/detail"), QVariant(QStringLiteral("no-such-project")));
    ASSERT_TRUE(missing);
    ASSERT_TRUE(test::waitUntil([missing] { return missing->bodyState() == u"missing"; }));
    EXPECT_EQ(missing->titleText(), QStringLiteral("项目详情"));
    // With no project loaded there is nothing to delete, so the button is hidden.
    EXPECT_FALSE(missing->deleteButton()->isVisibleTo(missing));
    router->pop();
    // The closed page's result arrives from the event loop.
    ASSERT_TRUE(test::waitUntil([&] { return pushAnswers->count == 1; }));
    window->settle();

    joinOther();
    const pilot::ProjectEntity p = store(QStringLiteral("要删的"));
    QString asked;
    // Answers yes at once and keeps the title it was asked about. The locals captured by reference
    // outlive the page's use of the hook, and TearDown puts the saved confirmation back.
    MobileProjectDetailController::deleteConfirm() = [&](QWidget *, QString title) -> QCoro::Task<bool> {
        asked = title;
        co_return true;
    };
    const int results = pushAnswers->count;
    auto *page = push<MobileProjectDetailPage>(QStringLiteral("/mobile/project/detail"), QVariant(p.uuid));
    ASSERT_TRUE(test::waitUntil([page] { return page->bodyState() == u"project"; }));
    press(page->deleteButton());
    // Nobody pops this page. The count rises because the page closes itself once the delete is
    // done.
    ASSERT_TRUE(test::waitUntil([&] { return pushAnswers->count == results + 1; }));
    EXPECT_EQ(asked, QStringLiteral("要删的"));
    // The page closes with true, which tells its opener that something changed.
    EXPECT_EQ(pushAnswers->last, QVariant(true));
    EXPECT_TRUE(toasted(QStringLiteral("项目已删除")));
    EXPECT_FALSE(stored(p.uuid));
}

namespace {

// Adds picture taking to the same fixture, so the captured pages read the projects of a real
// device client.
class MobileProjectCaptureTest : public MobileProjectTest {
protected:
    // Renders one registered component to a PNG and returns the picture read back from that file.
    // If the file cannot be read, the image is null and the caller's size check fails.
    QImage capture(const QString &name, Brightness brightness, QSize size = QSize(390, 844)) {
        // The program's palette too: fields draw their labels and text from it.
        const kit_test::ProgramThemeScope theme(brightness);
        // Drops the previous window before a new one is made for this brightness. The host is 1200
        // × 900, larger than the pages captured in it.
        window.reset();
        window = std::make_unique<kit_test::KitWindow>(QSize(1200, 900), brightness);
        new ui::ToastOverlay(&window->window);
        // The hook captures the fixture and points into its window. It is cleared below before
        // that window goes, so the service is not left with a dangling address.
        ScreenshotService::navigatorKey = [this] { return &window->window; };
        // Just sizes other than the usual phone size get a suffix. 320 × 320 gives "_320x320", so
        // that picture does not overwrite the light one at 390 × 844.
        const QString suffix = size == QSize(390, 844) ? QString() : QStringLiteral("_%1x%2").arg(size.width()).arg(size.height());
        const QString path = dir + u'/' + name + (brightness == Brightness::dark ? QStringLiteral("_dark") : QStringLiteral("_light")) +
                             suffix + ".png";
        // A picture left in a kept folder by an earlier run would otherwise make a failed capture
        // look like a success.
        QFile::remove(path);
        const std::optional<QString> saved = test::run(ScreenshotService::captureAndSave(name, path, size.width(), size.height(), 1));
        EXPECT_TRUE(saved) << name.toStdString();
        ScreenshotService::navigatorKey = nullptr;
        window.reset();
        return QImage(path);
    }
    QTemporaryDir shots;
    // Needs shots to be constructed already, since its path is the fallback; members are
    // initialized in the order they are declared. The fallback folder is removed with the fixture.
    QString dir = qEnvironmentVariable("ZORV_MOBILE_PROJECT_SHOTS_DIR", shots.path());
};

} // namespace

// The list, creation and detail pages at 390 × 844, light and dark, over projects with long
// CJK names and descriptions; the detail page also at 320 × 320. With
// ZORV_MOBILE_PROJECT_SHOTS_DIR set, the pictures are kept in that folder.
TEST_F(MobileProjectCaptureTest, ThePagesCaptureLightAndDark) {
    // A folder named by the environment variable may not exist yet.
    QDir().mkpath(dir);
    registerMobileProjectComponents();
    store(QStringLiteral("跨部门协作平台重构：移动端与桌面端统一设计语言与组件库迁移的一个很长的项目名称"),
          QStringLiteral("包含移动端与桌面端的统一设计语言、组件库迁移、性能优化与无障碍改进，预计三个季度完成。第二行描述文字用来看看截断。"));
    store(QStringLiteral("周报 📊"));
    const pilot::ProjectEntity shown = store(QStringLiteral("Zorvline 发布"), QStringLiteral("Release checklist 与 CHANGELOG"));
    // store() has no parameters for the work path and repository address, so they are added with a
    // second write to the same uuid.
    pilot::ProjectEntity full = shown;
    full.workPath = QStringLiteral("/home/用户/项目/zorvline/一个很深很深的目录/子目录");
    full.gitUrl = QStringLiteral("https://git.example.org/团队/zorvline.git");
    test::run(here->projectManager().updateProject(full));
    const QString uuid = shown.uuid;
    // The detail page needs a project id, which a plain component name cannot carry. This sample
    // hands the id over in the route's arguments, and holds it by value because the registry keeps
    // the builder beyond this block.
    ScreenshotRegistry::registerComponent(QStringLiteral("mobile_project_detail_sample"),
                                          {QStringLiteral("手机项目详情"), 390, 844, [uuid](QWidget *context) {
                                               RouteState state;
                                               state.arguments.insert(QStringLiteral("projectId"), uuid);
                                               return MobileProjectDetailPage::buildRoute(context, state);
                                           }});
    // Three pages in two brightnesses make six pictures, followed by two more at the small square
    // size.
    for (const char *name : {"mobile_project_list", "mobile_project_create", "mobile_project_detail_sample"})
        for (Brightness b : {Brightness::light, Brightness::dark}) {
            const QImage img = capture(QString::fromLatin1(name), b);
            ASSERT_EQ(img.size(), QSize(390, 844)) << name;
        }
    EXPECT_EQ(capture(QStringLiteral("mobile_project_detail_sample"), Brightness::light, QSize(320, 320)).size(), QSize(320, 320));
    EXPECT_EQ(capture(QStringLiteral("mobile_project_list"), Brightness::light, QSize(320, 320)).size(), QSize(320, 320));
}
