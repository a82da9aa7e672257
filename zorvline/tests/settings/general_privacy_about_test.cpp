// The general, privacy and about pages: their keys and defaults, a repeated language
// choice that changes nothing, the cache clearing that removes only the program's own
// temporary folders, and the update check: one at a time, the update dialog for a newer
// release, and a check that fails (server down, an error answer, a stalled server) said
// as a failure rather than as the latest version.
#include "settings_fixture.h"

#include "fake_maker_server/fake_maker_server.h"
#include "features/settings/ui/about/about_settings.h"
#include "features/settings/ui/general/general_settings.h"
#include "features/settings/ui/privacy/privacy_settings.h"
#include "parts/update/update_dialog.h"

#include <QDir>
#include <QFile>

using namespace zorv;
using namespace zorv::settings_test;
using zorv::test::FakeMakerServer;
using zorv::test::FakeReply;

namespace {

// Fixture for the three pages. Tests of the update check first point the service at a local server
// with useServer() and set its reply with answer(); both must happen before the check starts.
class GeneralPrivacyAboutTest : public SettingsTest {
protected:
    void TearDown() override {
        // The timeout is a process-wide value that some tests shorten to keep failures quick, so
        // the normal one is put back for the tests that follow.
        AppVersionService::transferTimeoutMs() = AppVersionService::kTimeoutMs;
        SettingsTest::TearDown();
    }
    // Stores the base address in the configuration, where the service looks it up. It ends in
    // "api", which together with the service's own path gives the route that answer() serves.
    void useServer(FakeMakerServer &server) {
        configService().writeConfig<QString>(AppVersionService::kUpdateServerUrlKey, server.baseUrl() + QStringLiteral("api"));
    }
    // Can be called again during a test to change what the next request gets. The handler keeps
    // its own copy of the reply, so a temporary can be passed in.
    static void answer(FakeMakerServer &server, const FakeReply &reply) {
        server.route("GET", QStringLiteral("api/versions/latest"), [reply](const test::FakeRequest &) { return reply; });
    }
    // A successful answer, code 0 with the release under data. Just the version differs between
    // tests, as it alone is to decide between "newer" and "latest".
    static FakeReply release(const char *code) {
        const Json r{{"id", 7}, {"title", "新版本"}, {"version_code", code}, {"channel", "stable"}, {"content", "修复问题"},
                     {"attachments", Json::array()}};
        return FakeReply::json(Json{{"code", 0}, {"data", r}});
    }
    // Null if the page shown is of another type; otherwise the view is good until the settings
    // close.
    AboutSettingsView *openAbout() {
        openSettings(QStringLiteral("关于"));
        return qobject_cast<AboutSettingsView *>(SettingsView::current()->page());
    }
};

} // namespace

TEST_F(GeneralPrivacyAboutTest, TheGeneralPageStoresItsTwoKeysAndARepeatedChoiceRaisesNoEvent) {
    openSettings(QStringLiteral("通用"));
    auto *page = qobject_cast<GeneralSettingsView *>(SettingsView::current()->page());
    ASSERT_TRUE(page);
    // First use: the switch on, simplified Chinese.
    EXPECT_TRUE(page->openLastPageSwitch()->isChecked());
    EXPECT_EQ(page->languageDropDown()->shownText(), QStringLiteral("简体中文"));
    // The defaults above are shown without being written: opening the page alone must leave the
    // key unset.
    EXPECT_FALSE(configService().readRaw(GeneralSettingsController::openLastPageKey));

    QStringList changes;
    // Watches all keys and keeps those of the settings, as key=value with the value in JSON form,
    // which is why the language appears in quotation marks below. The list is declared before the
    // subscription, so it outlives it.
    Subscription watch = configService().watchConfig(std::nullopt, [&](const ConfigChangeEvent &e) {
        if (e.key.startsWith(QStringLiteral("settings.")))
            changes << e.key + u'=' + QString::fromStdString(e.value().dump());
    });
    window->click(page->openLastPageSwitch());
    window->settle();
    EXPECT_EQ(configService().readConfig<bool>(GeneralSettingsController::openLastPageKey), false);
    EXPECT_FALSE(page->openLastPageSwitch()->isChecked());
    page->languageDropDown()->choose(QStringLiteral("en_US"));
    window->settle();
    EXPECT_EQ(configService().readConfig<QString>(GeneralSettingsController::languageKey), QStringLiteral("en_US"));
    EXPECT_EQ(page->languageDropDown()->shownText(), QStringLiteral("English"));
    // The same language again is written again; the store raises no second event.
    page->languageDropDown()->choose(QStringLiteral("en_US"));
    window->settle();
    // Three actions, two events: the switch and the first choice of English. The repeated choice
    // has left no trace.
    EXPECT_EQ(changes, (QStringList{QStringLiteral("settings.openLastPage=false"), QStringLiteral("settings.language=\"en_US\"")}));

    // A later opening reads the stored values; values of another type read as the defaults.
    closeSettings();
    openSettings(QStringLiteral("通用"));
    page = qobject_cast<GeneralSettingsView *>(SettingsView::current()->page());
    EXPECT_FALSE(page->openLastPageSwitch()->isChecked());
    EXPECT_EQ(page->languageDropDown()->shownText(), QStringLiteral("English"));
    closeSettings();
    // Written while the settings are closed, so that the next opening has to read them: a number
    // where a switch is expected, and a truth value where a language is. Neither is converted; 3
    // does not count as "on", the switch is on because that is its default.
    configService().writeConfig<int>(GeneralSettingsController::openLastPageKey, 3);
    configService().writeConfig<bool>(GeneralSettingsController::languageKey, true);
    openSettings(QStringLiteral("通用"));
    page = qobject_cast<GeneralSettingsView *>(SettingsView::current()->page());
    EXPECT_TRUE(page->openLastPageSwitch()->isChecked());
    EXPECT_EQ(page->languageDropDown()->shownText(), QStringLiteral("简体中文"));
    const QStringList labels{QStringLiteral("简体中文"), QStringLiteral("繁体中文"), QStringLiteral("English")};
    QStringList shown;
    for (const auto &e : page->languageDropDown()->entries())
        shown << e.label;
    // The order of the entries counts as well, not just their presence.
    EXPECT_EQ(shown, labels);
}

TEST_F(GeneralPrivacyAboutTest, ClearingTheCacheRemovesOnlyTheProgramsOwnTemporaryFolders) {
    QTemporaryDir temp;
    const QByteArray savedTmp = qgetenv("TMPDIR");
    // Qt takes the temporary folder from TMPDIR on Unix, so this moves the whole clearing into a
    // folder of the test's own. It must be set before the page looks for cache folders.
    qputenv("TMPDIR", temp.path().toUtf8());
    auto makeFile = [](const QString &path) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("x");
    };
    QTemporaryDir elsewhere;
    // The first two are the folders to be removed; the update folder is recognised by the
    // beginning of its name, as its ending varies. The others each miss by one thing: another
    // name, or a file instead of a folder.
    makeFile(temp.path() + QStringLiteral("/zorvline-update-a1B2c3/Zorvline.deb"));
    makeFile(temp.path() + QStringLiteral("/zorv_richtext_external_images/clip_1.png"));
    makeFile(temp.path() + QStringLiteral("/zorvline-other/keep.txt"));
    makeFile(temp.path() + QStringLiteral("/zorvline-update-notes.txt")); // a file, not a folder
    makeFile(elsewhere.path() + QStringLiteral("/precious.txt"));
    // A link whose name fits the pattern but which leads outside the temporary folder. It must be
    // neither followed nor removed, or the file at its target would be lost.
    QFile::link(elsewhere.path(), temp.path() + QStringLiteral("/zorvline-update-link"));
    configService().writeConfig<QString>(QStringLiteral("settings.language"), QStringLiteral("zh_TW"));

    openSettings(QStringLiteral("隐私"));
    auto *page = qobject_cast<PrivacySettingsView *>(SettingsView::current()->page());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->clearButton()->settings().label, QStringLiteral("清除缓存"));
    // Two out of five entries in the temporary folder, checked before the press: the file, the
    // link and the other folder are already left out when the list is made.
    EXPECT_EQ(PrivacySettingsController::cacheFolders().size(), 2);
    window->click(page->clearButton());
    auto *c = controller()->privacyController;
    // Waits for both, because isClearing() is also false before the work has begun, and the first
    // folder may vanish while the second is still being removed.
    ASSERT_TRUE(test::waitUntil([&] { return !QFileInfo::exists(temp.path() + QStringLiteral("/zorvline-update-a1B2c3")) && !c->isClearing(); }));
    EXPECT_FALSE(QFileInfo::exists(temp.path() + QStringLiteral("/zorv_richtext_external_images")));
    EXPECT_TRUE(QFileInfo::exists(temp.path() + QStringLiteral("/zorvline-other/keep.txt")));
    EXPECT_TRUE(QFileInfo::exists(temp.path() + QStringLiteral("/zorvline-update-notes.txt")));
    EXPECT_TRUE(QFileInfo(temp.path() + QStringLiteral("/zorvline-update-link")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(elsewhere.path() + QStringLiteral("/precious.txt")));
    // Settings, the space and its folder stay; no message.
    EXPECT_EQ(configService().readConfig<QString>(QStringLiteral("settings.language")), QStringLiteral("zh_TW"));
    EXPECT_TRUE(test::run(SpaceConfigService::instance().queryConfig(spaceId)));
    EXPECT_TRUE(QFileInfo(spaceDir.path()).isDir());
    EXPECT_TRUE(SettingsToast::shown().isEmpty());
    qputenv("TMPDIR", savedTmp);
}

TEST_F(GeneralPrivacyAboutTest, ANewerReleaseShowsTheDotAndTheUpdateDialog) {
    FakeMakerServer server(false);
    useServer(server);
    answer(server, release("1.0.12"));
    // Done before the page exists, so the result is held by the service and the page has to pick
    // it up when it opens, without asking again by itself.
    test::run(AppVersionService::instance().forceCheckUpdate());
    AboutSettingsView *page = openAbout();
    ASSERT_TRUE(page);
    // Known before any press: the text and the dot.
    EXPECT_EQ(page->updateDescription()->text(), QStringLiteral("发现新版本 1.0.12"));
    EXPECT_TRUE(page->updateDot()->isVisible());
    EXPECT_FALSE(page->spinner()->isVisible());
    window->click(page->checkButton());
    UpdateDialog *dialog = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (dialog = find<UpdateDialog>()) != nullptr; }));
    // One request from the forced check and one from the press. The button asks the server again
    // even though a newer version is already known.
    EXPECT_EQ(server.requests().size(), 2u);
    // The check ends when the dialog closes.
    EXPECT_TRUE(controller()->aboutController->checking);
    closeDesktopDialog(dialog);
    ASSERT_TRUE(test::waitUntil([&] { return !controller()->aboutController->checking; }));
    window->settle();
    EXPECT_TRUE(page->checkButton()->isEnabled());
    EXPECT_TRUE(SettingsToast::shown().isEmpty());
}

TEST_F(GeneralPrivacyAboutTest, TheSameVersionIsTheLatestAndOnlyOneCheckRunsAtATime) {
    FakeMakerServer server(false);
    useServer(server);
    answer(server, FakeReply::stalled());
    // Long enough for the checks made while the request hangs, short enough that the test does not
    // wait for the normal timeout.
    AppVersionService::transferTimeoutMs() = 1500;
    AboutSettingsView *page = openAbout();
    EXPECT_EQ(page->updateDescription()->text(), QStringLiteral("检查是否有新版本"));
    EXPECT_FALSE(page->updateDot()->isVisible());
    window->click(page->checkButton());
    ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 1; }));
    window->settle();
    EXPECT_TRUE(page->spinner()->isVisible());
    // The disabled button keeps a user from starting a second check; the direct call below goes
    // round it and meets the controller's own guard.
    EXPECT_FALSE(page->checkButton()->isEnabled());
    // A second call while one runs returns at once.
    test::run(controller()->aboutController->checkUpdate());
    // Gives a wrongly sent second request time to arrive, since counting at once would miss it.
    test::pump(100ms);
    EXPECT_EQ(server.requests().size(), 1u);
    ASSERT_TRUE(waitToast(QStringLiteral("检查更新失败: 请求超时")));
    // The leading "v" and the trailing "beta" must not make this a newer release: it counts as the
    // version already running.
    answer(server, release("v1.0.11.beta"));
    window->settle();
    window->click(page->checkButton());
    ASSERT_TRUE(waitToast(QStringLiteral("已是最新版本")));
    // The one that timed out and the one just answered, so the timeout also set the controller
    // free for another check.
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_FALSE(AppVersionService::instance().hasUpdate());
}

TEST_F(GeneralPrivacyAboutTest, AFailedCheckIsToastedAsAFailureAndNeverAsTheLatestVersion) {
    FakeMakerServer server(false);
    useServer(server);
    AppVersionService::transferTimeoutMs() = 400;
    AboutSettingsView *page = openAbout();
    AboutSettingsController *about = controller()->aboutController;
    // Each row prepares one kind of failure and names the toast it must give. An answer with code
    // 0 but no data counts as a failure too, not as "no newer version".
    const struct {
        const char *name;
        std::function<void()> prepare;
        QString toast;
    } cases[] = {
        {"500", [&] { answer(server, FakeReply::raw("boom", 500)); }, QStringLiteral("检查更新失败: 服务器返回 500")},
        {"api error", [&] { answer(server, FakeReply::json(Json{{"code", 5}, {"message", "维护中"}})); },
         QStringLiteral("检查更新失败: 维护中")},
        {"stalled", [&] { answer(server, FakeReply::stalled()); }, QStringLiteral("检查更新失败: 请求超时")},
        {"no release", [&] { answer(server, FakeReply::json(Json{{"code", 0}, {"data", nullptr}})); },
         QStringLiteral("检查更新失败: 服务器未返回版本信息")},
        {"down",
         [&] {
             // Nothing is expected to listen on this local port, so the connection is refused. The
             // case stands last because it overwrites the server address, which the other rows
             // need.
             configService().writeConfig<QString>(AppVersionService::kUpdateServerUrlKey, QStringLiteral("http://127.0.0.1:1/api"));
         },
         QStringLiteral("检查更新失败: ")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Lets the count below speak about this case alone: exactly one toast for each failure.
        SettingsToast::shown().clear();
        c.prepare();
        test::run(about->checkUpdate());
        ASSERT_EQ(SettingsToast::shown().size(), 1);
        EXPECT_TRUE(SettingsToast::shown().first().startsWith(c.toast)) << SettingsToast::shown().first().toStdString();
        // The last row gives just the common beginning as its expected text, since the reason
        // depends on the network layer. This line makes sure that some reason follows it.
        EXPECT_GT(SettingsToast::shown().first().size(), QStringLiteral("检查更新失败: ").size());
        EXPECT_FALSE(toasted(QStringLiteral("已是最新版本")));
        EXPECT_FALSE(AppVersionService::instance().hasUpdate());
        // Also needed by the loop itself: were this still true, checkUpdate() would return at once
        // for the next case and raise no toast.
        EXPECT_FALSE(about->checking);
    }
    window->settle();
    EXPECT_TRUE(page->checkButton()->isEnabled());
    EXPECT_FALSE(page->spinner()->isVisible());
}

TEST_F(GeneralPrivacyAboutTest, TheWebsiteOpensInTheBrowserAndARefusalOnlyLogs) {
    QList<QUrl> opened;
    auto saved = settingsUrlOpener();
    // Returns false to play a system that refuses to open the address. The lambda refers to a
    // local variable, so the saved opener is put back at the end of the test.
    settingsUrlOpener() = [&](const QUrl &url) {
        opened << url;
        return false;
    };
    AboutSettingsView *page = openAbout();
    // Starts capturing before the click, so the message about the refusal cannot slip by.
    test::LogCapture log;
    window->click(page->websiteButton());
    ASSERT_TRUE(test::waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened.first(), AboutSettingsController::officialWebsite);
    EXPECT_EQ(opened.first().scheme(), QStringLiteral("https"));
    EXPECT_TRUE(log.contains(QStringLiteral("无法打开官网: https://zorvline.com")));
    // The refusal goes to the log and the user sees no message.
    EXPECT_TRUE(SettingsToast::shown().isEmpty());
    settingsUrlOpener() = saved;
}
