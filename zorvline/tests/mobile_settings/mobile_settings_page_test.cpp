// The phone settings page on a real router and configuration store: the values it reads (with
// the labels of theme mode, font size and language), the switch, drop-down and sliders writing
// the keys the desktop settings share, the scheduled interval restarting the sync timers and the
// real-time one not, one update check at a time with its three outcomes, the page closed during a
// check, the settings window's clear-cache, and the pages it opens.
#include "../settings/settings_fixture.h"

#include "fake_maker_server/fake_maker_server.h"
#include "core/navigation/global_route_history_service.h"
#include "core/navigation/navigation_helper.h"
#include "core/route/routes.h"
#include "kit/theme/theme_service.h"
#include "features/settings/ui/privacy/privacy_settings.h"
#include "features/settings/ui/sync/sync_settings.h"
#include "kit/settings/settings_value_slider.h"
#include "features/settings/mobile/mobile_logs_view.h"
#include "features/settings/mobile/mobile_settings_page.h"
#include "kit/mobile/mobile_settings_style.h"
#include "parts/update/update_dialog.h"

#include <QDir>
#include <QLabel>
#include <QVBoxLayout>
#include <QScrollArea>

using namespace zorv;
using namespace zorv::settings_test;
using zorv::test::FakeMakerServer;
using zorv::test::FakeReply;

namespace {

// Puts the page between fakes for the hooks that reach outside it: counters stand in for both
// timer restarts, plain labels for the legal pages. These hooks, the route builders, the theme and
// the update timeout outlive a test, so SetUp saves what it replaces and TearDown puts it back. A
// test writes the store, calls openPage(), acts through tapRow() or controller(), then reads the
// store and the row texts.
class MobileSettingsPageTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        GlobalRouteHistoryService::instance().reset();
        NavigationHelper::initialize();
        // The accessors return the stored hook by reference, so these are copies of the old
        // callables, taken before the assignments below overwrite them.
        savedSync = SyncSettingsController::restartSyncTimers();
        savedMessages = SyncSettingsController::restartMessageTimers();
        // Both lambdas hold this fixture's address, so they must be out of the global hooks before
        // the fixture is destroyed; TearDown sees to that.
        SyncSettingsController::restartSyncTimers() = [this] { ++syncRestarts; };
        SyncSettingsController::restartMessageTimers() = [this](int) { ++messageRestarts; };
        savedSheet = MobileSettingsController::themeSheetOpener();
        // The paths whose builders this fixture or a test replaces. A path without a builder is
        // saved as an empty one, so that restoring it leaves it without a page again. The
        // model-config path is listed because the last test sets it. A path newly stubbed by a
        // test belongs in this list.
        for (const char *p : {"/mobile/settings", "/mobile/privacy", "/mobile/terms", "/mobile/ai/model-config"}) {
            const Routes::Builder *b = Routes::builder(QString::fromUtf8(p));
            savedRoutes[QString::fromUtf8(p)] = b ? *b : Routes::Builder();
        }
        // Stub pages, enough for a route to have something to show. The pointer p is captured by
        // value and points to a string literal, so it stays valid long after the loop.
        for (const char *p : {"/mobile/privacy", "/mobile/terms"})
            Routes::setBuilder(QString::fromUtf8(p), [p](QWidget *, const RouteState &) -> QWidget * {
                return new QLabel(QString::fromUtf8(p));
            });
        // Called after the builders were saved, so that whatever it registers for those paths is
        // undone with the rest.
        installMobileSettingsRoutes();
    }
    void TearDown() override {
        // Router first, then the window, then the deletions that deleteLater() left in the queue.
        // Pages and controllers are thus gone while the hooks and the store they may use are still
        // in place.
        router.reset();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SyncSettingsController::restartSyncTimers() = savedSync;
        SyncSettingsController::restartMessageTimers() = savedMessages;
        MobileSettingsController::themeSheetOpener() = savedSheet;
        for (const auto &[p, b] : savedRoutes)
            Routes::setBuilder(p, b);
        // The theme service is shared by the whole process; without this the dark mode or the 19
        // px of one test would show in the next.
        themeService().setBrightness(QStringLiteral("light"));
        themeService().setFontSize(16);
        AppVersionService::transferTimeoutMs() = AppVersionService::kTimeoutMs;
        GlobalRouteHistoryService::instance().reset();
        SettingsTest::TearDown();
    }
    // The settings page pushed above a root page, as the drawer opens it.
    MobileSettingsPage *openPage() {
        openWindow(QSize(390, 844));
        // The root page only has to lie beneath: with the settings page pushed the depth is 2,
        // which the navigation test counts on.
        router = std::make_unique<Router>(QStringLiteral("/mobile/about"));
        // The id is copied into the lambda, so the provider keeps answering with the space that
        // was set when the page opened.
        router->setCurrentSpaceIdProvider([id = spaceId] { return id; });
        auto *box = new QVBoxLayout(&window->window);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(router->view(&window->window));
        router->push(QStringLiteral("/mobile/settings"));
        window->settle();
        return page();
    }
    // Null when there is no router or view and also when another page is on top. controller()
    // follows it, so neither can be used after a row has opened a page or after the settings page
    // was popped.
    MobileSettingsPage *page() const {
        return router && router->view() ? qobject_cast<MobileSettingsPage *>(router->view()->currentPage()) : nullptr;
    }
    MobileSettingsController *controller() const { return page() ? page()->settingsController() : nullptr; }
    // Needs the settings page on top. A missing row ends only this helper, as an ASSERT returns
    // from the function it stands in; the calling test runs on with the failure recorded.
    void tapRow(const QString &title) {
        MobileSettingsRow *r = page()->row(title);
        ASSERT_TRUE(r) << title.toStdString();
        // Scrolled into view first, as the user would.
        for (QWidget *w = r->parentWidget(); w; w = w->parentWidget())
            if (auto *scroll = qobject_cast<QScrollArea *>(w)) {
                scroll->ensureWidgetVisible(r, 0, 16);
                break;
            }
        // Scrolling moves the row, so its window position is worked out only after the layout has
        // come to rest.
        window->settle();
        // The row's title end: away from any control at its other end.
        window->clickAt(r->mapTo(&window->window, QPoint(70, r->height() / 2)));
        window->settle();
    }
    // The stored address ends in "api"; answer() serves the "api/versions/latest" below it. Write
    // it before the check that should use it.
    void useServer(FakeMakerServer &server) {
        configService().writeConfig<QString>(AppVersionService::kUpdateServerUrlKey, server.baseUrl() + QStringLiteral("api"));
    }
    // The reply is copied into the handler, so it may be a temporary. A test calls this again to
    // change what the next check gets.
    static void answer(FakeMakerServer &server, const FakeReply &reply) {
        server.route("GET", QStringLiteral("api/versions/latest"), [reply](const test::FakeRequest &) { return reply; });
    }
    // A release as the update service wraps it: code 0 outside, the release under "data". Only the
    // version code differs between tests, as that decides whether the release counts as newer.
    static FakeReply release(const char *code) {
        const Json r{{"id", 7}, {"title", "新版本"}, {"version_code", code}, {"channel", "stable"}, {"content", "修复问题"},
                     {"attachments", Json::array()}};
        return FakeReply::json(Json{{"code", 0}, {"data", r}});
    }

    std::unique_ptr<Router> router;
    std::function<void()> savedSync;
    std::function<void(int)> savedMessages;
    MobileSettingsController::ThemeSheetOpener savedSheet;
    std::map<QString, Routes::Builder> savedRoutes;
    // Raised by the hooks set in SetUp, and zero for each test because gtest builds a new fixture
    // object for every one.
    int syncRestarts = 0, messageRestarts = 0;
};

} // namespace

TEST_F(MobileSettingsPageTest, StoredValuesShowWithTheirLabelsAndOutOfRangeIntervalsAsStored) {
    struct Case {
        QString brightness;
        double fontSize;
        QString language;
        qint64 realTime, scheduled;
        QString appearance, size, languageLabel;
        int realTimeSlider, scheduledSlider;
    };
    // Texts show the stored number, sliders the nearest value they can hold: 3 seconds reads "3 秒"
    // with the slider at 5, 90 minutes reads "90 分钟" with the slider at 60. Font sizes are rounded
    // before display: 16.4 gives 16 px, 18.5 gives 19 px and the next size label. The unknown
    // language "fr" falls back to 简体中文, and "auto" and "system" share one label.
    const Case cases[] = {
        {QStringLiteral("dark"), 14, QStringLiteral("zh_TW"), 3, 90, QStringLiteral("默认配色 · 深色"), QStringLiteral("紧凑 · 14 px"),
         QStringLiteral("繁体中文"), 5, 60},
        {QStringLiteral("light"), 16.4, QStringLiteral("fr"), 60, 5, QStringLiteral("默认配色 · 浅色"), QStringLiteral("舒展 · 16 px"),
         QStringLiteral("简体中文"), 60, 5},
        {QStringLiteral("auto"), 18, QStringLiteral("en_US"), 5, 10, QStringLiteral("默认配色 · 跟随系统"), QStringLiteral("舒展 · 18 px"),
         QStringLiteral("English"), 5, 10},
        {QStringLiteral("system"), 18.5, QStringLiteral("zh_CN"), 30, 10, QStringLiteral("默认配色 · 跟随系统"),
         QStringLiteral("大号 · 19 px"), QStringLiteral("简体中文"), 30, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size.toStdString());
        // Everything is stored before the page opens, since this test is about what the page reads
        // on its own, with no change made through it.
        themeService().setBrightness(c.brightness);
        themeService().setFontSize(c.fontSize);
        configService().writeConfig<QString>(QStringLiteral("settings.language"), c.language);
        configService().writeConfig<qint64>(QStringLiteral("zorvline.sync.realTimeInterval"), c.realTime);
        configService().writeConfig<qint64>(QStringLiteral("zorvline.sync.scheduledInterval"), c.scheduled);
        MobileSettingsPage *p = openPage();
        ASSERT_TRUE(p);
        EXPECT_EQ(p->subtitle(QStringLiteral("配色主题")), c.appearance);
        EXPECT_EQ(p->subtitle(QStringLiteral("主题大小")), c.size);
        EXPECT_EQ(p->subtitle(QStringLiteral("语言")), c.languageLabel);
        EXPECT_EQ(p->subtitle(QStringLiteral("实时同步间隔")), QString::number(c.realTime) + QStringLiteral(" 秒"));
        EXPECT_EQ(p->subtitle(QStringLiteral("定时同步间隔")), QString::number(c.scheduled) + QStringLiteral(" 分钟"));
        EXPECT_EQ(p->realTimeNumber()->text(), QString::number(c.realTime));
        EXPECT_EQ(p->scheduledNumber()->text(), QString::number(c.scheduled));
        // The expected slider value differs from the stored one only in the first case, where both
        // intervals lie outside the sliders' range of 5 to 60.
        EXPECT_EQ(p->realTimeSlider()->value(), c.realTimeSlider);
        EXPECT_EQ(p->scheduledSlider()->value(), c.scheduledSlider);
        EXPECT_TRUE(p->openLastPageSwitch()->isChecked());
        // No check has run here, so this is the resting state of the row: the "latest version"
        // text with a plain arrow.
        EXPECT_EQ(p->subtitle(QStringLiteral("检查更新")), QStringLiteral("当前已是最新版本"));
        EXPECT_EQ(p->updateTrailing(), QStringLiteral("arrow"));
        // Drops this case's router so that the next openPage() builds a page that reads the store
        // afresh.
        router.reset();
    }
}

TEST_F(MobileSettingsPageTest, AClosedStoreShowsTheDefaults) {
    // Values that differ from the defaults, so that reading them by mistake from the closed store
    // would show in the checks below.
    configService().writeConfig<QString>(QStringLiteral("theme.mobileScheme"), QStringLiteral("jade"));
    configService().writeConfig<bool>(QStringLiteral("settings.openLastPage"), false);
    configService().resetForTests();
    MobileSettingsController c;
    c.loadSettings();
    EXPECT_EQ(c.themePresetId, QStringLiteral("classic"));
    EXPECT_EQ(c.language, QStringLiteral("zh_CN"));
    EXPECT_TRUE(c.openLastPage);
    EXPECT_EQ(c.realTimeInterval, 5);
    EXPECT_EQ(c.scheduledInterval, 10);
    // Opens the same folder again. That "jade" and false come back shows two things:
    // loadSettings() reads anew on each call, and the load on the closed store did not write its
    // defaults over the stored values.
    test::run(configService().init(configDir.path()));
    c.loadSettings();
    EXPECT_EQ(c.themePresetId, QStringLiteral("jade"));
    EXPECT_FALSE(c.openLastPage);
}

TEST_F(MobileSettingsPageTest, TheSwitchRowAndLanguageWriteTheSharedKeys) {
    MobileSettingsPage *p = openPage();
    // A tap on the row stores the opposite of what shows; the switch itself sets its new value.
    tapRow(QStringLiteral("启动时打开上次页面"));
    // The read gives an optional, so a key that was never written fails this comparison too; false
    // has to be really stored.
    EXPECT_EQ(configService().readConfig<bool>(QStringLiteral("settings.openLastPage")), false);
    EXPECT_FALSE(p->openLastPageSwitch()->isChecked());
    // The click on the switch must count once. If it also acted as a tap on the row around it, the
    // value could flip a second time and end at false again.
    window->click(p->openLastPageSwitch());
    window->settle();
    EXPECT_EQ(configService().readConfig<bool>(QStringLiteral("settings.openLastPage")), true);
    EXPECT_TRUE(p->openLastPageSwitch()->isChecked());

    p->languageDropDown()->choose(QStringLiteral("en_US"));
    window->settle();
    EXPECT_EQ(configService().readConfig<QString>(QStringLiteral("settings.language")), QStringLiteral("en_US"));
    EXPECT_EQ(p->subtitle(QStringLiteral("语言")), QStringLiteral("English"));
    controller()->updateLanguage(std::nullopt); // a choice without a value
    EXPECT_EQ(configService().readConfig<QString>(QStringLiteral("settings.language")), QStringLiteral("en_US"));
}

TEST_F(MobileSettingsPageTest, OnlyTheScheduledIntervalRestartsTheSyncTimersAtEveryStepOfADrag) {
    // Starts below the slider's lowest value, so that the drag also shows the stored 3 giving way
    // to a value in range.
    configService().writeConfig<qint64>(QStringLiteral("zorvline.sync.realTimeInterval"), 3);
    MobileSettingsPage *p = openPage();
    SettingsSlider *realTime = p->realTimeSlider();
    // A press at the track's start and a drag right: every step is written, 5 or more.
    const QRectF track = realTime->trackRect();
    const QPoint start = realTime->mapTo(&window->window, QPoint(int(track.left()), realTime->height() / 2));
    window->moveTo(start);
    window->pressAt(start);
    // Six moves of 10 pixels each with the button held, so the slider passes through intermediate
    // values instead of jumping to the last one.
    for (int dx = 10; dx <= 60; dx += 10)
        QTest::mouseMove(window->handle(), start + QPoint(dx, 0));
    window->releaseAt(start + QPoint(60, 0));
    window->settle();
    // A missing key reads as 0 here and so fails the checks for 5 or more.
    const qint64 stored = configService().readConfig<qint64>(QStringLiteral("zorvline.sync.realTimeInterval")).value_or(0);
    EXPECT_GE(stored, 5);
    EXPECT_GT(stored, 5); // the drag moved it on
    EXPECT_EQ(p->realTimeNumber()->text(), QString::number(stored));
    EXPECT_EQ(p->realTimeSlider(), realTime); // the slider survives the refreshes of its own drag
    // The drag wrote several values and still neither timer hook ran: the real-time interval is
    // stored without a restart.
    EXPECT_EQ(syncRestarts, 0);
    EXPECT_EQ(messageRestarts, 0);

    SettingsSlider *scheduled = p->scheduledSlider();
    const QPoint end = scheduled->mapTo(&window->window, QPoint(int(scheduled->trackRect().right()), scheduled->height() / 2));
    // One click at the far end of the track gives the maximum, 60, in a single write; hence
    // exactly one restart below.
    window->clickAt(end);
    window->settle();
    EXPECT_EQ(configService().readConfig<qint64>(QStringLiteral("zorvline.sync.scheduledInterval")), 60);
    EXPECT_EQ(p->subtitle(QStringLiteral("定时同步间隔")), QStringLiteral("60 分钟"));
    EXPECT_EQ(syncRestarts, 1);
    // A second change, made directly on the controller, adds one more restart, so the count
    // follows the updates and is not limited to the first.
    controller()->updateScheduledInterval(20);
    EXPECT_EQ(syncRestarts, 2);
    EXPECT_EQ(messageRestarts, 0);
}

TEST_F(MobileSettingsPageTest, OneCheckAtATimeWithItsThreeOutcomes) {
    FakeMakerServer server(false);
    useServer(server);
    answer(server, FakeReply::stalled());
    // The stalled reply never completes, so this limit is what ends the first check. It has to be
    // long enough for the two further attempts below to fall within the running check; TearDown
    // restores the normal limit.
    AppVersionService::transferTimeoutMs() = 1500;
    MobileSettingsPage *p = openPage();
    tapRow(QStringLiteral("检查更新"));
    // Waits for the request to arrive, so that the attempts below surely meet a check in progress.
    ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 1; }));
    window->settle();
    EXPECT_EQ(p->updateTrailing(), QStringLiteral("spinner"));
    tapRow(QStringLiteral("检查更新"));
    // Goes past the row straight to the controller: the refusal of a second check must hold there
    // as well and not only in the row's tap handling.
    test::run(controller()->checkForUpdate());
    EXPECT_EQ(server.requests().size(), 1u);
    // A failed check says so; it is not "the latest version".
    ASSERT_TRUE(waitToast(QStringLiteral("检查更新失败: 请求超时")));
    // Also makes sure that the same toast awaited further down can only come from the second
    // check.
    EXPECT_FALSE(toasted(QStringLiteral("已是最新版本")));
    // The toast and the end of the busy state are awaited separately, as the one does not prove
    // the other; a tap made while the flag is set would be ignored.
    ASSERT_TRUE(test::waitUntil([&] { return !controller()->isCheckingUpdate; }));
    window->settle();
    EXPECT_EQ(p->updateTrailing(), QStringLiteral("arrow"));

    // A "v" in front and a ".beta" behind must not make the release count as newer; the expected
    // outcome is the "latest version" toast.
    answer(server, release("v1.0.11.beta"));
    tapRow(QStringLiteral("检查更新"));
    ASSERT_TRUE(waitToast(QStringLiteral("已是最新版本")));

    // A newer version: the dialog opens and the row is free again while it stays open.
    answer(server, release("1.0.12"));
    tapRow(QStringLiteral("检查更新"));
    UpdateDialog *dialog = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (dialog = find<UpdateDialog>()) != nullptr; }));
    // The flag has to fall while the dialog is still open. A check that waited for the dialog to
    // close would time out here.
    ASSERT_TRUE(test::waitUntil([&] { return !controller()->isCheckingUpdate; }));
    window->settle();
    EXPECT_EQ(p->updateTrailing(), QStringLiteral("badge"));
    EXPECT_EQ(p->subtitle(QStringLiteral("检查更新")), QStringLiteral("发现新版本"));
    // One request each for the stalled, the beta and the newer reply; the two attempts during the
    // first check added none.
    EXPECT_EQ(server.requests().size(), 3u);
    closeDesktopDialog(dialog);
}

TEST_F(MobileSettingsPageTest, APageClosedDuringACheckShowsNothingAfterIt) {
    FakeMakerServer server(false);
    useServer(server);
    answer(server, FakeReply::stalled());
    // Shorter than the pump below, so the request fails while the test is still watching: 800 ms
    // against 1500 ms.
    AppVersionService::transferTimeoutMs() = 800;
    openPage();
    tapRow(QStringLiteral("检查更新"));
    ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 1; }));
    // Leaves while the request is still unanswered, so the check's continuation runs into a page
    // that has gone.
    router->pop();
    window->settle();
    // There is no event to wait for when nothing should happen, so the time limit is simply
    // outlasted.
    test::pump(1500ms);
    EXPECT_FALSE(toasted(QStringLiteral("检查更新失败: 请求超时")));
    EXPECT_FALSE(find<UpdateDialog>());
}

TEST_F(MobileSettingsPageTest, ClearingTheCacheRunsTheSettingsWindowsClearCache) {
    QTemporaryDir temp;
    const QByteArray savedTmp = qgetenv("TMPDIR");
    // On Unix Qt takes its temporary folder from TMPDIR, so the clearing works inside this test's
    // own folder and leaves the real one alone.
    qputenv("TMPDIR", temp.path().toUtf8());
    // mkpath makes "Zorvline.deb" a folder as well. The update folder is therefore not empty, and
    // removing it takes a recursive delete.
    QDir().mkpath(temp.path() + QStringLiteral("/zorvline-update-x1/Zorvline.deb"));
    // Shares the "zorvline-" prefix but not "zorvline-update-", and must survive: a broader match
    // would delete folders of other uses.
    QDir().mkpath(temp.path() + QStringLiteral("/zorvline-other"));
    // A setting other than the default, to show that clearing the cache leaves the configuration
    // alone.
    configService().writeConfig<QString>(QStringLiteral("settings.language"), QStringLiteral("zh_TW"));
    openPage();
    tapRow(QStringLiteral("清除缓存"));
    ASSERT_TRUE(test::waitUntil([&] { return !QFileInfo::exists(temp.path() + QStringLiteral("/zorvline-update-x1")); }));
    ASSERT_TRUE(test::waitUntil([&] { return !controller()->isClearingCache; }));
    EXPECT_TRUE(QFileInfo::exists(temp.path() + QStringLiteral("/zorvline-other")));
    EXPECT_EQ(configService().readConfig<QString>(QStringLiteral("settings.language")), QStringLiteral("zh_TW"));
    qputenv("TMPDIR", savedTmp);
}

TEST_F(MobileSettingsPageTest, RowsOpenTheirPagesAndTheThemeSheetRefreshesTheAppearance) {
    int sheets = 0;
    // Stands in for the sheet: it changes both theme values, reports the change once and finishes
    // without suspending. The page learns of the change through onChanged. The lambda refers to
    // the local counter, so it may be called only while this test body runs.
    MobileSettingsController::themeSheetOpener() = [&sheets](QWidget *, std::function<void()> onChanged) -> QCoro::Task<> {
        ++sheets;
        themeService().setBrightness(QStringLiteral("dark"));
        themeService().setFontSize(19);
        onChanged();
        co_return;
    };
    MobileSettingsPage *p = openPage();
    tapRow(QStringLiteral("配色主题"));
    EXPECT_EQ(sheets, 1);
    EXPECT_EQ(p->subtitle(QStringLiteral("配色主题")), QStringLiteral("默认配色 · 深色"));
    EXPECT_EQ(p->subtitle(QStringLiteral("主题大小")), QStringLiteral("大号 · 19 px"));
    // The size row leads to the same sheet as the colour row, hence the shared counter.
    tapRow(QStringLiteral("主题大小"));
    EXPECT_EQ(sheets, 2);

    struct Case {
        QString row;
        QString location;
    };
    for (const Case &c : {Case{QStringLiteral("隐私政策"), QStringLiteral("/mobile/privacy")},
                          Case{QStringLiteral("用户协议"), QStringLiteral("/mobile/terms")}}) {
        tapRow(c.row);
        EXPECT_EQ(router->location(), c.location);
        // Root page, settings page and the opened page. The pop below brings the settings page
        // back on top, which the next tapRow() needs.
        EXPECT_EQ(router->view()->depth(), 3);
        router->pop();
        window->settle();
    }
    tapRow(QStringLiteral("系统日志"));
    // The log view has no route of its own, so it is recognised by its type, and the location
    // stays that of the page beneath.
    ASSERT_TRUE(test::waitUntil([&] { return qobject_cast<MobileLogsView *>(router->view()->currentPage()); }));
    EXPECT_EQ(router->location(), QStringLiteral("/mobile/settings")); // a page of no route
    router->pop();
    window->settle();

    // The model configuration opens under its route once that has a page; until then nothing moves.
    Routes::setBuilder(QStringLiteral("/mobile/ai/model-config"), Routes::Builder());
    tapRow(QStringLiteral("AI 模型配置"));
    // Still only the root and the settings page: a tap on a route without a builder pushes
    // nothing.
    EXPECT_EQ(router->view()->depth(), 2);
    // The settings page stays open across this change, so the builder must be looked up at the tap
    // and not when the page is built.
    Routes::setBuilder(QStringLiteral("/mobile/ai/model-config"),
                       [](QWidget *, const RouteState &) -> QWidget * { return new QLabel(QStringLiteral("models")); });
    tapRow(QStringLiteral("AI 模型配置"));
    EXPECT_EQ(router->location(), QStringLiteral("/mobile/ai/model-config"));
}
