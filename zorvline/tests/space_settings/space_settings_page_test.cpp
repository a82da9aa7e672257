/*
 * Drives the space settings page and the sync sliders through real clicks in a test window, then
 * checks what reached the configuration store, the disk, the router and the log. Spaces are added
 * to the store first and the page is opened afterwards, so its cards stand in the order the tests
 * index them: card 0 is the current space, the added ones follow. Process-wide hooks, page
 * registrations and route builders are swapped for recording or temporary ones and must be put
 * back, since later tests share them. Folder removal is also tried directly on disk, without the
 * page.
 */
#include "space_settings_fixture.h"

#include "core/cache/cache_utils.h"
#include "core/route/routes.h"
#include "features/sync/service/sync_service.h"
#include "features/settings/ui/space/dialogs/space_detail_dialog.h"
#include "features/settings/desktop/space/space_folder_remover.h"
#include "features/settings/desktop/space/space_settings_controller.h"
#include "features/settings/desktop/space/space_settings_view.h"
#include "features/settings/ui/settings_pages.h"
#include "features/settings/desktop/settings_view.h"
#include "features/settings/ui/sync/sync_settings.h"
#include "kit/settings/settings_panel.h"
#include "kit/settings/settings_value_slider.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_text.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QFile>
#include <QTest>

namespace zorv::space_test {
namespace {

// Creates the missing parent folders first, because opening a file for writing does not make them.
// The assertion leaves just this helper: a failed open marks the test as failed, yet the caller
// runs on.
void spacePageWrite(const QString &path, const QByteArray &bytes = "x") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A folder as a space leaves it: its database files, assets, cache and sync folders.
void spacePageFillOwned(const QString &folder) {
    // The entries mix top-level files with files several folders deep, so a removal has to handle
    // both an owned file and an owned tree, and has to clear parents such as "skills" that end up
    // empty.
    spacePageWrite(folder + QStringLiteral("/zorvline_local.db"));
    spacePageWrite(folder + QStringLiteral("/zorvline_local.db-wal"));
    spacePageWrite(folder + QStringLiteral("/assets/图片/a.png"));
    spacePageWrite(folder + QStringLiteral("/.cache/index/k"));
    spacePageWrite(folder + QStringLiteral("/public/data/x"));
    spacePageWrite(folder + QStringLiteral("/private/key/y"));
    // The assistant's device client keeps its database and skills there too.
    spacePageWrite(folder + QStringLiteral("/db/zorvpilot.db"));
    spacePageWrite(folder + QStringLiteral("/db/zorvpilot.db-wal"));
    spacePageWrite(folder + QStringLiteral("/skills/folder/写作/SKILL.md"));
}

// Adds to the base fixture a known current space, a recorder in place of the local network switch,
// and a router that shows the page. The tests change process-wide state through it, so whatever
// SetUp replaces is put back in TearDown.
class SpaceSettingsPage : public SpaceSettingsTest {
protected:
    void SetUp() override {
        SpaceSettingsTest::SetUp();
        // Makes the fixture's own space current, so a page opened later has one highlighted card
        // at index 0 and the spaces added by a test start at index 1.
        test::run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
        savedLan = SpaceSettingsController::lanSwitchSpace();
        SpaceSettingsController::lanSwitchSpace() = [this](QString id) -> QCoro::Task<> {
            lanSwitched << id;
            co_return;
        };
    }
    void TearDown() override {
        SpaceSettingsController::lanSwitchSpace() = savedLan;
        router.reset();
        // The builder set by openPage captures this fixture. Replacing it with an empty one keeps
        // a later push of the route from calling into a destroyed object. All of this comes before
        // the base TearDown, which closes the window and the services.
        Routes::setBuilder(QStringLiteral("/space-settings-test"), {});
        SpaceSettingsTest::TearDown();
    }
    // Stores a space and returns its new id. Without a server type and configuration it is a plain
    // local space, which changes the card's buttons and whether a switch syncs. The folder is
    // recorded but not created here, so a test can configure a space whose folder does not exist.
    QString addSpace(const QString &name, const QString &folder, std::optional<QString> serverType = std::nullopt,
                     std::optional<QString> serverConfig = std::nullopt) {
        SpaceConfig c;
        c.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        c.name = name;
        c.storagePath = folder;
        c.serverType = serverType;
        c.serverConfig = serverConfig;
        c.createTime = Moment::now();
        test::run(SpaceConfigService::instance().addConfig(c));
        return *c.uuid;
    }
    // The page inside a pushed route of a router of its own, as the settings window sits over "/note".
    SpaceSettingsView *openPage() {
        // The window is reused if it is already open, while the router is new on each call. A test
        // that opens the page twice therefore drops both in between, or the old router's view
        // would lose its router under a living window.
        openWindow();
        router = std::make_unique<Router>(QStringLiteral("/note"));
        // The router asks for the current space each time through this function, so after a switch
        // it gets the new id rather than one captured when the page opened.
        router->setCurrentSpaceIdProvider([] { return SpaceConfigService::instance().getCurrentSpaceId(); });
        RouteTable::addExtraRoute(QStringLiteral("/space-settings-test"));
        Routes::setBuilder(QStringLiteral("/space-settings-test"), [this](QWidget *, const RouteState &) -> QWidget * {
            controller = new SpaceSettingsController;
            auto *view = new SpaceSettingsView(controller);
            controller->setParent(view);
            return view;
        });
        RouterView *routerView = router->view(&window->window);
        routerView->setGeometry(window->window.rect());
        // The qualified call picks QWidget's show even if RouterView declares a member of the same
        // name.
        routerView->QWidget::show();
        // The push is started without waiting for its result. The wait below runs the event loop
        // until the route is built and the page has loaded its cards.
        fireAndForget(router->push(QStringLiteral("/space-settings-test")));
        SpaceSettingsView *page = nullptr;
        // A visible page alone is not enough: its cards come from the store later, and the tests
        // index them straight away. On a timeout the expectation fails but the function still
        // returns, possibly with null.
        EXPECT_TRUE(test::waitUntil([&] {
            for (auto *p : window->window.findChildren<SpaceSettingsView *>())
                if (p->isVisible())
                    page = p;
            return page && !page->cards().isEmpty();
        }));
        window->settle();
        return page;
    }
    // Settles before the click so the widget has its final place, and after it so the click's
    // direct effects are in. The widget is looked up by the caller before the first settle; a null
    // one fails the test without a click. Slower effects, such as a dialog opening, still need a
    // wait.
    void press(QWidget *w) {
        window->settle();
        ASSERT_TRUE(w);
        window->click(w);
        window->settle();
    }

    // Both this router and the window may be reset within a test, as the switch test does between
    // its rounds.
    std::unique_ptr<Router> router;
    // Set by the route's builder. The view owns the controller, so this pointer turns null by
    // itself when the view is destroyed.
    QPointer<SpaceSettingsController> controller;
    QStringList lanSwitched;
    std::function<QCoro::Task<>(QString)> savedLan;
};

} // namespace

TEST_F(SpaceSettingsPage, DeletingRemovesOnlyWhatTheSpaceOwns) {
    // Stands for the user's data beyond the space's folder. Several cases link to it, and keep.txt
    // is checked after each one: a removal that followed a link instead of unlinking it would
    // delete that file.
    QTemporaryDir outside;
    spacePageWrite(outside.path() + QStringLiteral("/keep.txt"));
    struct Case {
        const char *name;
        // Builds the folder under a fresh root and returns the path to remove, which may itself be
        // a link. The same path is then handed to check.
        std::function<QString(const QString &root)> make; // the space's folder
        std::function<void(const QString &folder)> check;
    } cases[] = {
        {"a home folder chosen with 选择 keeps the user's files and links",
         [&](const QString &root) {
             const QString home = root + QStringLiteral("/家");
             spacePageFillOwned(home);
             spacePageWrite(home + QStringLiteral("/论文.docx"));
             spacePageWrite(home + QStringLiteral("/照片/猫.jpg"));
             // A user's file inside "db", a folder the space also writes to. The two zorvpilot
             // files must go while "db" stays, so the folder cannot be treated as owned as a
             // whole.
             spacePageWrite(home + QStringLiteral("/db/自己的.sqlite"));
             QFile::link(outside.path(), home + QStringLiteral("/外部链接"));
             return home;
         },
         [&](const QString &home) {
             for (const QString &owned : SpaceFolderRemover::ownedEntries())
                 EXPECT_FALSE(QFileInfo::exists(home + u'/' + owned)) << owned.toStdString();
             EXPECT_TRUE(QFileInfo::exists(home + QStringLiteral("/论文.docx")));
             EXPECT_TRUE(QFileInfo::exists(home + QStringLiteral("/照片/猫.jpg")));
             EXPECT_TRUE(QFileInfo::exists(home + QStringLiteral("/db/自己的.sqlite")));
             EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/skills"))) << "made for the space, left empty";
             // isSymLink looks at the link itself, whereas exists would follow it and report on
             // the target.
             EXPECT_TRUE(QFileInfo(home + QStringLiteral("/外部链接")).isSymLink());
         }},
        {"an owned name that is a link goes as a link",
         [&](const QString &root) {
             const QString f = root + QStringLiteral("/linked");
             QDir().mkpath(f);
             QFile::link(outside.path(), f + QStringLiteral("/assets"));
             spacePageWrite(f + QStringLiteral("/mine.txt"));
             return f;
         },
         [&](const QString &f) {
             // Both halves matter: the link named "assets" is gone, and keep.txt behind it is
             // still there, as the loop checks. The user's mine.txt keeps the folder itself from
             // being removed as empty.
             EXPECT_FALSE(QFileInfo(f + QStringLiteral("/assets")).isSymLink());
             EXPECT_TRUE(QFileInfo::exists(f + QStringLiteral("/mine.txt")));
         }},
        {"a folder left empty goes",
         [&](const QString &root) {
             const QString f = root + QStringLiteral("/only-space");
             spacePageFillOwned(f);
             return f;
         },
         [&](const QString &f) { EXPECT_FALSE(QFileInfo::exists(f)); }},
        {"an automatic folder goes whole",
         [&](const QString &root) {
             // The folder has the automatic shape, an id under "zorvline_spaces". Here even a file
             // the space does not own goes with it, unlike in a folder the user chose. The link
             // "out" must still be removed without touching its target.
             const QString f = root + QStringLiteral("/zorvline_spaces/") + QUuid::createUuid().toString(QUuid::WithoutBraces);
             spacePageFillOwned(f);
             spacePageWrite(f + QStringLiteral("/其他.txt"));
             QFile::link(outside.path(), f + QStringLiteral("/out"));
             return f;
         },
         [&](const QString &f) { EXPECT_FALSE(QFileInfo::exists(f)); }},
        {"a space folder that is a link loses the link only",
         [&](const QString &root) {
             const QString target = root + QStringLiteral("/real");
             spacePageFillOwned(target);
             QFile::link(target, root + QStringLiteral("/via-link"));
             return root + QStringLiteral("/via-link");
         },
         [&](const QString &f) {
             EXPECT_FALSE(QFileInfo(f).isSymLink());
             // The path of the link is gone by now, so the real folder is reached through the
             // link's parent. Its database must survive, which shows that removal stopped at the
             // link.
             EXPECT_TRUE(QFileInfo::exists(QFileInfo(f).absolutePath() + QStringLiteral("/real/zorvline_local.db")));
         }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        QTemporaryDir root;
        const QString folder = k.make(root.path());
        // The second argument lists the folders of other configured spaces. The fixture's space
        // folder lies outside each root, so none of these cases is refused.
        SpaceFolderRemover::remove(folder, {spaceDir.path()});
        k.check(folder);
        EXPECT_TRUE(QFileInfo::exists(outside.path() + QStringLiteral("/keep.txt")));
    }
    // A folder holding another configured space is refused and left as it was.
    QTemporaryDir root;
    spacePageFillOwned(root.path());
    const QString inner = root.path() + QStringLiteral("/子空间");
    spacePageFillOwned(inner);
    // The refusal has to come before the first deletion: the outer folder's own database is
    // checked right after the throw and must still be there.
    EXPECT_THROW(SpaceFolderRemover::remove(root.path(), {inner}), std::runtime_error);
    EXPECT_TRUE(QFileInfo::exists(root.path() + QStringLiteral("/zorvline_local.db")));
}

TEST_F(SpaceSettingsPage, CardsShowTheCurrentSpaceAndTheButtonsEachSpaceAllows) {
    QTemporaryDir a;
    // The long name is there to exercise a card whose title does not fit.
    const QString local = addSpace(QStringLiteral("本地资料 非常长的空间名称用来检查省略号是否正确显示在卡片上"), a.path());
    // The server address is on the loopback interface, so the test contacts no outside host.
    // Having a server is what turns this card's first button from 配置同步 into 导入数据.
    const QString synced = addSpace(QStringLiteral("同步空间"), a.path() + QStringLiteral("/dav"), QStringLiteral("webdav"),
                                    QStringLiteral(R"({"url":"http://127.0.0.1:9/dav","username":"u","password":"p"})"));
    SpaceSettingsView *page = openPage();
    ASSERT_EQ(page->cards().size(), 3);
    struct Row {
        bool current;
        const char *first;
        bool canSwitch;
    } rows[] = {{true, "配置同步", false}, {false, "配置同步", true}, {false, "导入数据", true}};
    // The current space can be neither switched to nor deleted, so card 0 has both buttons present
    // but disabled. The other two have both enabled, with or without a server.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(page->cards()[i]->isHighlighted(), rows[i].current);
        EXPECT_EQ(page->cards()[i]->findChild<QWidget *>(QStringLiteral("SpaceCardCurrentTag")) != nullptr, rows[i].current);
        EXPECT_TRUE(page->cardButton(i, QString::fromUtf8(rows[i].first)));
        EXPECT_EQ(page->cardButton(i, QStringLiteral("切换"))->isEnabled(), rows[i].canSwitch);
        EXPECT_EQ(page->cardButton(i, QStringLiteral("删除"))->isEnabled(), rows[i].canSwitch);
    }
    // The fixture's space is shown under this placeholder name.
    EXPECT_EQ(page->cards()[0]->findChild<DesktopText *>(QStringLiteral("SpaceCardName"))->text(), QStringLiteral("未命名空间"));
    press(page->cardButton(2, QStringLiteral("导入数据")));
    // The import route must carry the id of the card that was pressed, not that of the current
    // space, which is still the one on card 0.
    EXPECT_TRUE(test::waitUntil([&] { return router->location() == QStringLiteral("/desktop/import?space=") + synced; }))
        << router->location().toStdString();
    Q_UNUSED(local);
}

TEST_F(SpaceSettingsPage, ASwitchMakesTheSpaceCurrentLeavesTheWindowAndSyncsOnlyASpaceWithAServer) {
    QTemporaryDir a, b;
    const QString plain = addSpace(QStringLiteral("普通"), a.path());
    const QString synced = addSpace(QStringLiteral("同步"), b.path(), QStringLiteral("webdav"),
                                    QStringLiteral(R"({"url":"http://127.0.0.1:9/dav","username":"u","password":"p"})"));
    QStringList console;
    const LogUtil::Sink previous = LogUtil::setSink([&](const QString &line) { console << line; });
    // A shared_ptr runs its deleter even for a null pointer, so this puts the old log sink back on
    // each way out, including a failed assertion. It is declared after console and so destroyed
    // first, which removes the sink before the list it writes to.
    const std::shared_ptr<void> restore(nullptr, [previous](void *) { LogUtil::setSink(previous); });
    for (const QString &target : {plain, synced}) {
        SCOPED_TRACE(target.toStdString());
        console.clear();
        QObject slot;
        // A marker for the old space's task page. The switch has to clear this pointer, which is
        // checked below.
        CacheUtils::taskPageController = &slot;
        SpaceSettingsView *page = openPage();
        // The page may be destroyed by the switch, so later checks go through this pointer: null
        // or hidden both count as closed.
        QPointer<SpaceSettingsView> closed(page);
        // Card 0 is the fixture's space and the added ones keep their order after a switch. In the
        // second round the plain space is current, yet the synced one is still card 2.
        const int index = target == plain ? 1 : 2;
        // Cancelling changes nothing.
        press(page->cardButton(index, QStringLiteral("切换")));
        ASSERT_TRUE(test::waitUntil([&] { return visibleChild(QStringLiteral("SpaceDialogCancel")); }));
        press(visibleChild(QStringLiteral("SpaceDialogCancel")));
        EXPECT_NE(SpaceConfigService::instance().getCurrentSpaceId(), target);
        press(page->cardButton(index, QStringLiteral("切换")));
        ASSERT_TRUE(test::waitUntil([&] { return visibleChild(QStringLiteral("SpaceDialogConfirm")); }));
        press(visibleChild(QStringLiteral("SpaceDialogConfirm")));
        ASSERT_TRUE(test::waitUntil([&] { return SpaceConfigService::instance().getCurrentSpaceId() == target; }));
        // The page above the first one is closed and "/" is shown (the note page of the new space).
        EXPECT_TRUE(test::waitUntil([&] { return router->location() == u"/note" && (!closed || !closed->isVisible()); }))
            << router->location().toStdString();
        // The list grows over both rounds, so its last entry is the one for this switch.
        EXPECT_EQ(lanSwitched.last(), target);
        EXPECT_FALSE(CacheUtils::taskPageController);
        // The id is part of the searched text, so a line logged for another space does not count.
        const QString upgradeLine = QStringLiteral("[AppUpgradeService][") + target;
        if (target == synced) {
            ASSERT_TRUE(test::waitUntil([&] { return console.join(u'\n').contains(upgradeLine); }, 20s));
            // Either outcome proves that a sync was started: a logged trigger failure or a task in
            // the space's queue. No server is needed for that.
            ASSERT_TRUE(test::waitUntil([&] { return console.join(u'\n').contains(QStringLiteral("同步触发失败")) ||
                                                     !test::run(SyncServiceImpl::getInstance(target).getAllTasks()).isEmpty(); },
                                        20s));
            // Lets the started sync finish before the window and router go, so its work does not
            // run on into the next round or the teardown.
            test::run(SyncServiceImpl::getInstance(target).waitIdle());
        } else {
            // That something does not happen cannot be waited for, so events run for a short while
            // and the log is then checked.
            test::pump(std::chrono::milliseconds(50));
            EXPECT_FALSE(console.join(u'\n').contains(upgradeLine));
        }
        // With both gone, the next openPage builds a fresh window and router rather than adding a
        // second page to the old one.
        window.reset();
        router.reset();
    }
}

// The page as the program shows it: in the settings window, a popup over the pages. A switch
// leaves that window; one left open would show the old space as current and offer to delete
// the folder of the space now in use.
TEST_F(SpaceSettingsPage, ASwitchFromTheSettingsWindowClosesTheWindow) {
    QTemporaryDir a;
    const QString target = addSpace(QStringLiteral("工作空间"), a.path());
    // What the installer fills is the process's: put back as it was when the case ends (the
    // settings window's test, later in the process, found the create-space dialog installed).
    const auto keptCreateSpaceDialog = SettingsPages::createSpaceDialog();
    // The route may have no builder yet. An empty one is kept in that case, and setting it back
    // later leaves the route without one again.
    const Routes::Builder *createRoute = Routes::builder(QStringLiteral("/desktop/space/create"));
    const Routes::Builder keptCreateRoute = createRoute ? *createRoute : Routes::Builder();
    const auto keptOpenDetail = SpaceSettingsView::openDetail();
    const auto keptOpenServerConfig = SpaceSettingsView::openServerConfig();
    const auto keptDetailServerConfig = SpaceDetailDialog::openServerConfig();
    installSpaceSettingsPages();
    // The deleter reads the kept values by reference, so it has to be declared after them: it then
    // runs before they are destroyed. It also runs when an assertion ends the test early.
    const std::shared_ptr<void> unregister(nullptr, [&](void *) {
        for (const char *category : {"空间", "同步", "局域网", "设备管理"})
            SettingsPages::unregisterPage(QString::fromUtf8(category));
        SettingsPages::createSpaceDialog() = keptCreateSpaceDialog;
        Routes::setBuilder(QStringLiteral("/desktop/space/create"), keptCreateRoute);
        SpaceSettingsView::openDetail() = keptOpenDetail;
        SpaceSettingsView::openServerConfig() = keptOpenServerConfig;
        SpaceDetailDialog::openServerConfig() = keptDetailServerConfig;
    });
    openWindow();
    fireAndForget(SettingsView::show(&window->window, QStringLiteral("空间")));
    SpaceSettingsView *page = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        // A null name puts no filter on the name, so the page is found by its type alone. Two
        // cards are expected: the fixture's space and the one added here.
        page = visibleChild<SpaceSettingsView>(QString());
        return page && page->cards().size() == 2;
    }));
    QPointer<SettingsView> settings(SettingsView::current());
    ASSERT_TRUE(settings);
    press(page->cardButton(1, QStringLiteral("切换")));
    ASSERT_TRUE(test::waitUntil([&] { return visibleChild(QStringLiteral("SpaceDialogConfirm")); }));
    press(visibleChild(QStringLiteral("SpaceDialogConfirm")));
    ASSERT_TRUE(test::waitUntil([&] { return SpaceConfigService::instance().getCurrentSpaceId() == target; }));
    EXPECT_TRUE(test::waitUntil([&] {
        // Deferred deletions are sent by hand, so a window released with deleteLater is destroyed
        // during the wait. The test asks for both: the object is gone and current() no longer
        // returns one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !settings && !SettingsView::current();
    }));
    // Comparing the whole list also shows that the switch ran exactly once.
    EXPECT_EQ(lanSwitched, QStringList{target});
}

TEST_F(SpaceSettingsPage, DeleteCases) {
    QTemporaryDir home, gone;
    spacePageFillOwned(home.path());
    spacePageWrite(home.path() + QStringLiteral("/我的文件.txt"));
    const QString chosen = addSpace(QStringLiteral("主目录空间"), home.path());
    // This folder is never created, but its configured path lies inside the folder of the third
    // space. That path alone makes the outer space's deletion fail, so the check rests on the
    // configuration and not on what is on disk.
    const QString missing = addSpace(QStringLiteral("已移走"), gone.path() + QStringLiteral("/不在了"));
    spacePageFillOwned(gone.path());
    addSpace(QStringLiteral("外层"), gone.path()); // holds the folder of "已移走"

    SpaceSettingsView *page = openPage();
    // Cards are deleted from the highest index down. Card 3 is refused and stays, then 2 and 1 go,
    // so a deletion does not shift the index of a card still to be tried.
    auto deleteCard = [&](int index) {
        press(page->cardButton(index, QStringLiteral("删除")));
        EXPECT_TRUE(test::waitUntil([&] { return visibleChild(QStringLiteral("SpaceDeleteDialog")); }));
        press(visibleChild(QStringLiteral("SpaceDialogConfirm")));
    };
    // A folder that holds another space's folder is refused and the space stays.
    deleteCard(3);
    ASSERT_TRUE(waitToastStartingWith(QStringLiteral("删除失败: ")));
    // Four are the fixture's space and the three added ones. The folder's database is checked too:
    // a refusal must leave both the configuration and the files.
    EXPECT_EQ(test::run(SpaceConfigService::instance().queryAllConfigs()).size(), 4);
    EXPECT_TRUE(QFileInfo::exists(gone.path() + QStringLiteral("/zorvline_local.db")));
    // A folder that is gone: only the configuration goes.
    deleteCard(2);
    ASSERT_TRUE(waitToast(QStringLiteral("删除成功")));
    // The toast can appear before the page has reloaded, so the card count is awaited separately
    // before the next card is looked up.
    ASSERT_TRUE(test::waitUntil([&] { return page->cards().size() == 3; }));
    // The user's own files stay in a chosen folder.
    SettingsToast::shown().clear();
    // The toasts were cleared because the previous deletion left the same text, which would
    // satisfy the next wait at once.
    deleteCard(1);
    ASSERT_TRUE(waitToast(QStringLiteral("删除成功")));
    ASSERT_TRUE(test::waitUntil([&] { return page->cards().size() == 2; }));
    EXPECT_TRUE(QFileInfo::exists(home.path() + QStringLiteral("/我的文件.txt")));
    EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/zorvline_local.db")));
    EXPECT_FALSE(test::run(SpaceConfigService::instance().queryConfig(chosen)));
    EXPECT_FALSE(test::run(SpaceConfigService::instance().queryConfig(missing)));
}

TEST_F(SpaceSettingsPage, SyncSlidersStoreEveryValuePassedAndRestartTheTimers) {
    struct Stored {
        // An empty value stands for a setting that was never stored. The labels then show the
        // defaults, 5 seconds and 10 minutes.
        std::optional<qint64> realTime, scheduled;
        QString realLabel, scheduledLabel;
        double realThumb, scheduledThumb;
    } cases[] = {
        {std::nullopt, std::nullopt, QStringLiteral("5 秒"), QStringLiteral("10 分钟"), 5, 10},
        {0, 90, QStringLiteral("0 秒"), QStringLiteral("90 分钟"), 5, 60},
    };
    for (const Stored &k : cases) {
        configService().writeConfig<qint64>(SyncSettingsController::kRealTimeIntervalKey, k.realTime);
        configService().writeConfig<qint64>(SyncSettingsController::kScheduledIntervalKey, k.scheduled);
        auto *c = mount(new SyncSettingsController);
        auto *view = new SyncSettingsView(c, &window->window);
        view->setGeometry(0, 0, 800, 400);
        view->show();
        window->settle();
        EXPECT_EQ(view->realTimeSlider()->valueLabel()->text(), k.realLabel);
        EXPECT_EQ(view->scheduledSlider()->valueLabel()->text(), k.scheduledLabel);
        EXPECT_EQ(view->realTimeSlider()->slider()->value(), k.realThumb);
        EXPECT_EQ(view->scheduledSlider()->slider()->value(), k.scheduledThumb);
        delete view;
    }
    // A drag over the whole first slider.
    configService().writeConfig<qint64>(SyncSettingsController::kRealTimeIntervalKey, std::optional<qint64>());
    QList<qint64> stored;
    auto watch = configService().watchConfig(SyncSettingsController::kRealTimeIntervalKey,
                                             [&](const ConfigChangeEvent &e) { stored << e.value().get<qint64>(); });
    QList<int> restarts;
    int syncRestarts = 0;
    auto savedMessage = SyncSettingsController::restartMessageTimers();
    auto savedSync = SyncSettingsController::restartSyncTimers();
    // The wrapper records the interval and then calls the saved function, so the real timers
    // restart as well. It refers to locals of this test and is therefore put back at the end.
    SyncSettingsController::restartMessageTimers() = [&](int s) { restarts << s; savedMessage(s); };
    SyncSettingsController::restartSyncTimers() = [&] { ++syncRestarts; savedSync(); };
    auto *c = mount(new SyncSettingsController);
    auto *view = new SyncSettingsView(c, &window->window);
    view->setGeometry(0, 0, 800, 400);
    view->show();
    window->settle();
    SettingsSlider *slider = view->realTimeSlider()->slider();
    const QRectF track = slider->trackRect();
    const QPoint from(int(track.left()), int(track.center().y()));
    QTest::mousePress(slider, Qt::LeftButton, {}, from);
    // Moves of 3 pixels are finer than the slider's steps, so no value is jumped over, and the
    // last ones pass the right end to reach 60. The button argument is empty and the held buttons
    // say left, which is how a drag's move event looks.
    for (int x = int(track.left()); x <= int(track.right()) + 4; x += 3) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, track.center().y()), slider->mapToGlobal(QPointF(x, track.center().y())),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(slider, &move);
    }
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(int(track.right()), int(track.center().y())));
    window->settle();
    // The steps of 5 from 10 to 60. The press at the left end gives 5, which is already the value,
    // so it is not stored. Several moves fall on the same step, yet each value appears once, and
    // the timers restart once per stored value.
    const QList<qint64> every{10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60};
    EXPECT_EQ(stored, every);
    EXPECT_EQ(QList<qint64>(restarts.begin(), restarts.end()), every);
    EXPECT_EQ(configService().readConfig<qint64>(SyncSettingsController::kRealTimeIntervalKey, 0), 60);
    EXPECT_EQ(view->realTimeSlider()->valueLabel()->text(), QStringLiteral("60 秒"));
    c->updateScheduledInterval(5);
    // One restart in total: the scheduled interval's change caused it, and the whole drag of the
    // real-time slider before it caused none.
    EXPECT_EQ(syncRestarts, 1);
    EXPECT_EQ(configService().readConfig<qint64>(SyncSettingsController::kScheduledIntervalKey, 0), 5);
    SyncSettingsController::restartMessageTimers() = savedMessage;
    SyncSettingsController::restartSyncTimers() = savedSync;
}

} // namespace zorv::space_test
