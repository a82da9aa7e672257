// The phone's about page against the fake maker server: a release found before the page
// opened (the dot, the version text opening the update dialog without a new check), one
// check at a time with the spinner, a failed check said as a failure, the same version as
// the latest and an older one as an update; the website; and the two policy pages.
#include "../settings/settings_fixture.h"

#include "fake_maker_server/fake_maker_server.h"
#include "core/route/routes.h"
#include "kit/settings/settings_controls.h"
#include "features/settings/mobile/about/mobile_about_pages.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/progress/composer_progress_ring.h"
#include "kit/desktop/desktop_dialog.h"
#include "parts/update/update_dialog.h"

#include <QLabel>

using namespace zorv;
using namespace zorv::settings_test;
using zorv::test::FakeMakerServer;
using zorv::test::FakeReply;

namespace {

// The timeout, the URL opener and the service's stored release are reached through static calls
// and outlive a single test. Each about-page test therefore points the service at its own fake
// server before the page opens, and TearDown puts the timeout and the opener back.
class MobileAboutTest : public SettingsTest {
protected:
    // An opener set in a test captures that test's locals by reference, so it must be gone before
    // the next test runs. Both statics are put back before the base class takes its own parts
    // down.
    void TearDown() override {
        AppVersionService::transferTimeoutMs() = AppVersionService::kTimeoutMs;
        settingsUrlOpener() = savedOpener;
        SettingsTest::TearDown();
    }
    // "api" is appended without a slash, so baseUrl() has to end in one for the path to meet the
    // "api/versions/latest" route.
    void useServer(FakeMakerServer &server) {
        configService().writeConfig<QString>(AppVersionService::kUpdateServerUrlKey, server.baseUrl() + QStringLiteral("api"));
    }
    // Calling this again in a test changes what the next check receives. The reply is captured by
    // value because the handler runs long after the caller's temporary is gone.
    static void answer(FakeMakerServer &server, const FakeReply &reply) {
        server.route("GET", QStringLiteral("api/versions/latest"), [reply](const test::FakeRequest &) { return reply; });
    }
    static FakeReply release(const char *code) {
        const Json r{{"id", 7}, {"title", "新版本"}, {"version_code", code}, {"channel", "stable"}, {"content", "修复问题"},
                     {"attachments", Json::array()}};
        return FakeReply::json(Json{{"code", 0}, {"data", r}});
    }
    // A page of a phone route, as the route table builds it.
    QWidget *openRoute(const QString &path) {
        // The routes have to be installed before the lookup. The missing-builder check is an
        // EXPECT because ASSERT macros need a void function; callers test the returned page
        // instead.
        installMobileAboutRoutes();
        openWindow(QSize(390, 844));
        const Routes::Builder *build = Routes::builder(path);
        EXPECT_TRUE(build);
        QWidget *page = build ? (*build)(&window->window, RouteState{}) : nullptr;
        auto *box = new QVBoxLayout(&window->window);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(page);
        window->settle();
        return page;
    }
    MobileAboutPage *about() const { return window ? window->window.findChild<MobileAboutPage *>() : nullptr; }
    MobileAboutController *aboutController() const {
        // The cast is unchecked and holds as long as MobileAboutPage is built with a
        // MobileAboutController.
        return about() ? static_cast<MobileAboutController *>(about()->controller()) : nullptr;
    }
    // Read when the fixture is constructed, before a test body can replace the opener.
    std::function<bool(const QUrl &)> savedOpener = settingsUrlOpener();
};

} // namespace

TEST_F(MobileAboutTest, AReleaseFoundBeforeShowsTheDotAndTheVersionOpensTheDialogWithoutANewCheck) {
    FakeMakerServer server(false);
    useServer(server);
    answer(server, release("1.0.12"));
    // This is request number one. Its result stays in the service singleton, which is where the
    // page opened next gets its dot from.
    test::run(AppVersionService::instance().forceCheckUpdate());
    openRoute(QStringLiteral("/mobile/about"));
    ASSERT_TRUE(about());
    ASSERT_TRUE(about()->updateDot());
    EXPECT_TRUE(about()->updateDot()->isVisible());
    EXPECT_EQ(static_cast<MobileKitText *>(about()->versionText())->text(), QStringLiteral("v1.0.11.beta"));
    window->click(about()->versionText());
    UpdateDialog *dialog = nullptr;
    // The predicate also stores the dialog it finds, so the same pointer can be closed below.
    ASSERT_TRUE(test::waitUntil([&] { return (dialog = find<UpdateDialog>()) != nullptr; }));
    EXPECT_EQ(server.requests().size(), 1u);
    closeDesktopDialog(dialog);
    // Gives the closed dialog time to go; one still present would satisfy the next wait before the
    // second check had answered.
    test::pump(50ms);

    // An older release than the app's is another version as well.
    answer(server, release("1.0.10"));
    window->settle();
    window->click(about()->checkButton());
    ASSERT_TRUE(test::waitUntil([&] { return (dialog = find<UpdateDialog>()) != nullptr; }));
    EXPECT_EQ(server.requests().size(), 2u);
    closeDesktopDialog(dialog);
    // The check can outlast its dialog, so the test ends only once the controller's flag has
    // dropped.
    ASSERT_TRUE(test::waitUntil([&] { return !aboutController()->isCheckingUpdate; }));
}

TEST_F(MobileAboutTest, OneCheckAtATimeAFailureIsSaidAsOneAndTheSameVersionIsTheLatest) {
    FakeMakerServer server(false);
    useServer(server);
    answer(server, FakeReply::stalled());
    // The stalled reply keeps the check open until this timeout ends it. 1500 ms leaves room to
    // look at the spinner and try a second check, and must be set before the click.
    AppVersionService::transferTimeoutMs() = 1500;
    openRoute(QStringLiteral("/mobile/about"));
    ASSERT_TRUE(about());
    EXPECT_FALSE(about()->updateDot());
    // Without an update the version text takes no taps.
    EXPECT_TRUE(about()->versionText()->testAttribute(Qt::WA_TransparentForMouseEvents));
    window->click(about()->checkButton());
    // Once the first request has arrived, a count above 1 can only come from a second check.
    ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 1; }));
    window->settle();
    EXPECT_TRUE(about()->checkButton()->findChild<ComposerProgressRing *>());
    EXPECT_FALSE(about()->checkButton()->property("enabled").toBool());
    window->click(about()->checkButton());
    // Calling the controller directly goes past the disabled button, so the guard in checkUpdate()
    // is tested too. The 100 ms afterwards let a stray request reach the server before the count
    // is read.
    test::run(aboutController()->checkUpdate());
    test::pump(100ms);
    EXPECT_EQ(server.requests().size(), 1u);
    ASSERT_TRUE(test::waitUntil([] { return SettingsToast::shown().contains(QStringLiteral("检查更新失败: 请求超时")); }));
    EXPECT_FALSE(SettingsToast::shown().contains(QStringLiteral("已是最新版本")));
    ASSERT_TRUE(test::waitUntil([&] { return !aboutController()->isCheckingUpdate; }));
    window->settle();
    EXPECT_FALSE(about()->checkButton()->findChild<ComposerProgressRing *>());

    // The code is the text the page shows, "v" included, and has to count as the installed
    // version.
    answer(server, release("v1.0.11.beta"));
    window->click(about()->checkButton());
    ASSERT_TRUE(test::waitUntil([] { return SettingsToast::shown().contains(QStringLiteral("已是最新版本")); }));
    EXPECT_EQ(server.requests().size(), 2u);

    // The website opens in the browser; a refusal only logs.
    QList<QUrl> opened;
    // Returning false plays the browser's refusal. Only the URL handed over is checked.
    settingsUrlOpener() = [&](const QUrl &url) {
        opened << url;
        return false;
    };
    window->settle();
    window->click(about()->websiteCard());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().scheme(), QStringLiteral("https"));
}

TEST_F(MobileAboutTest, ThePolicyPagesListTheirSectionsInOrderWithListItemsOnLinesOfTheirOwn) {
    // One row per policy page: its route, its title, and the number of sections with the first and
    // last heading.
    struct Case {
        const char *route, *title;
        int sections;
        const char *firstSection, *lastSection;
    };
    for (const Case &k : {Case{"/mobile/privacy", "隐私政策", 6, "1. 信息收集", "6. 联系我们"},
                          Case{"/mobile/terms", "用户协议", 9, "1. 接受条款", "9. 联系我们"}}) {
        QWidget *page = openRoute(QString::fromUtf8(k.route));
        ASSERT_TRUE(page) << k.route;
        QStringList titles;
        for (MobileKitText *t : page->findChildren<MobileKitText *>(QStringLiteral("MobilePolicySectionTitle")))
            titles << t->text();
        ASSERT_EQ(titles.size(), k.sections) << k.route;
        EXPECT_EQ(titles.first(), QString::fromUtf8(k.firstSection));
        EXPECT_EQ(titles.last(), QString::fromUtf8(k.lastSection));
        QStringList muted;
        // Searched without an object name, so the page title and the date line are among the
        // texts.
        for (MobileKitText *t : page->findChildren<MobileKitText *>())
            muted << t->text();
        EXPECT_TRUE(muted.contains(QStringLiteral("最后更新日期：2025年12月21日")));
        EXPECT_TRUE(muted.contains(QString::fromUtf8(k.title)));
        QStringList bodies;
        for (QLabel *body : page->findChildren<QLabel *>(QStringLiteral("MobilePolicySectionBody")))
            bodies << body->property("plainText").toString();
        ASSERT_EQ(bodies.size(), k.sections);
        // The list of rights (privacy) or of what the user agrees not to do (terms): four items,
        // each on a line of its own.
        const QString &list = bodies[k.sections == 6 ? 4 : 3];
        // Four matches mean the first item also starts on a new line: "intro\n• a\n• b\n• c\n• d"
        // gives 4, while "intro • a\n• b\n• c\n• d" gives 3.
        EXPECT_EQ(list.count(QStringLiteral("\n• ")), 4) << list.toStdString();
        EXPECT_TRUE(std::any_of(bodies.begin(), bodies.end(), [](const QString &b) { return b.contains(QStringLiteral("Zorvline")); }));
        // Destroys this page with its window before the next case opens its own.
        window.reset();
    }
}
