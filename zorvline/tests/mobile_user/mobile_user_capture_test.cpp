// The phone account pages captured as screenshot components at 390 × 844 and at 320 × 320, light
// and dark, signed in against the fake maker server with a long CJK name and signature. With
// ZORV_MOBILE_USER_SHOTS_DIR set, the pictures are kept in that folder.
#include "../account/account_fixture.h"

#include "features/account/mobile/mobile_user_page.h"
#include "core/screenshot/screenshot_registry.h"
#include "debug/screenshot/screenshot_service.h"

#include <QDir>
#include <QImage>

using namespace zorv;
using namespace zorv::accounttest;

namespace {

// The share of pixels that differ from the top-left one: a blank capture has none.
double mobileUserInk(const QImage &image) {
    // Sampling every fourth pixel both ways keeps this cheap: at 320 × 320 it looks at 80 × 80 =
    // 6400 pixels. The image must be at least 4 pixels wide and high, or the divisor is zero.
    const QRgb ground = image.pixel(0, 0);
    qint64 differing = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            if (image.pixel(x, y) != ground)
                ++differing;
    return double(differing) / double((image.width() / 4) * (image.height() / 4));
}

// Both cases share this setup: it swaps process-wide state (the count sources, the theme, the
// navigator key) for fixed values and has to put it back, since later cases in the same process
// read it too.
class MobileUserCaptureTest : public AccountScreenTest {
protected:
    void SetUp() override {
        AccountScreenTest::SetUp();
        installMobileUserRoutes();
        // The copy is taken before the assignments below; taken after them, TearDown would restore
        // the fakes instead of the real sources.
        savedCounts = MobileUserCounts::current();
        MobileUserCounts &c = MobileUserCounts::current();
        c.notes = []() -> QCoro::Task<ZorvResponse> {
            ZorvResponse r;
            r.code = 200;
            r.data = Json{{"allTotal", 1284}};
            co_return r;
        };
        // Notes and documents share one answer, so both counts read 1284.
        c.docs = c.notes;
        c.sessions = []() -> QCoro::Task<int> { co_return 37; };
        registerMobileUserComponents();
        // An unset and an empty variable are treated alike: the pictures go to the temporary
        // folder, which is removed together with the fixture.
        const QString kept = qEnvironmentVariable("ZORV_MOBILE_USER_SHOTS_DIR");
        outDir = kept.isEmpty() ? temp.path() : kept;
        QDir().mkpath(outDir);
    }
    void TearDown() override {
        // The key holds a lambda about this case's router view, so it is cleared before the base
        // class takes the window down.
        ScreenshotService::navigatorKey = {};
        MobileUserCounts::current() = savedCounts;
        AccountScreenTest::TearDown();
    }
    void signInWithLongNames() {
        test::FakeEmailAccount &a =
            server.addEmailAccount(QStringLiteral("zhang.san.with.a.rather.long.name@example.org"), kAnnPassword, QStringLiteral("zhangsan"));
        ZorvUserInfo profile;
        profile.userId = a.id;
        // The profile is put on the fake account before the sign-in, so that whatever the client
        // fetches afterwards already carries the long texts.
        profile.nickname = QStringLiteral("张三丰的超长昵称用于检验截图里的省略效果");
        profile.signature = QStringLiteral("每天记录一点点，整理知识、管理任务、与 AI 员工协作完成项目。签名很长很长，看看两行之后是否被省略号截断。");
        a.profile = profile.toJson();
        signInAs(a.email, kAnnPassword);
    }
    // Captures every name in both themes at both sizes; each picture is as large as asked and not blank.
    void captureAll(const QStringList &names, const QString &suffix) {
        // Two themes and two sizes give four pictures for each name, so the seven signed-out names
        // make 28 files.
        for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
            DesktopThemeContext::instance().setTheme(DesktopTheme::of(brightness));
            const QString theme = brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
            for (const QString &name : names) {
                for (const QSize size : {QSize(390, 844), QSize(320, 320)}) {
                    SCOPED_TRACE((name + u' ' + theme).toStdString());
                    // The first call fills %1 to %4 in one pass, the next two fill the lowest
                    // markers left. With an empty suffix a file is called
                    // mobile_login_light_390x844.png.
                    const QString file = QStringLiteral("%1/%2%3_%4_%5x%6.png")
                                             .arg(outDir, name, suffix, theme)
                                             .arg(size.width())
                                             .arg(size.height());
                    const std::optional<QString> saved =
                        test::run(ScreenshotService::captureAndSave(name, file, size.width(), size.height(), 1));
                    ASSERT_TRUE(saved);
                    // The picture is read back from disk, so the size and ink checks also cover
                    // the written file.
                    const QImage image(*saved);
                    EXPECT_EQ(image.size(), size);
                    // At 320 × 320 more than 128 of the 6400 samples must differ from the corner
                    // pixel.
                    EXPECT_GT(mobileUserInk(image), 0.02);
                }
            }
        }
        DesktopThemeContext::instance().setTheme(DesktopTheme::of(Brightness::light));
    }
    QTemporaryDir temp;
    QString outDir;
    MobileUserCounts savedCounts;
};

} // namespace

TEST_F(MobileUserCaptureTest, TheAccountPagesAreCapturedSignedOut) {
    openWindow(QSize(390, 844), QStringLiteral("/mobile/user/info"));
    // A QPointer turns null when the router view is destroyed, so the key never hands out a
    // dangling widget.
    QPointer<QWidget> context(routerView.data());
    ScreenshotService::navigatorKey = [context] { return context.data(); };
    captureAll({QStringLiteral("mobile_user_page"), QStringLiteral("mobile_login"), QStringLiteral("mobile_sign"),
                QStringLiteral("mobile_verify"), QStringLiteral("mobile_forgot_password"), QStringLiteral("mobile_reset_password"),
                QStringLiteral("mobile_user_welcome")},
               QString());
}

TEST_F(MobileUserCaptureTest, TheSignedInPagesShowTheLongNames) {
    signInWithLongNames();
    openWindow(QSize(390, 844), QStringLiteral("/mobile/user/info"));
    QPointer<QWidget> context(routerView.data());
    ScreenshotService::navigatorKey = [context] { return context.data(); };
    // The page as it is once its refresh has ended: the profile and the counts are there.
    auto *probe = new MobileUserController;
    auto *probePage = new MobileUserPage(probe, &window->window);
    // The page now owns the controller, so deleting the page below frees both.
    probe->setParent(probePage);
    probePage->show();
    ASSERT_TRUE(test::waitUntil([&] { return probe->profile.has_value() && probe->sessionCount.has_value(); }));
    // Copies are taken while the controller still lives; the builder below runs long after it is
    // gone.
    const std::optional<AccountRecord> account = probe->accountInfo;
    const std::optional<ZorvUserInfo> profile = probe->profile;
    delete probePage;
    ScreenshotRegistry::registerComponent(QStringLiteral("mobile_user_page_signed_in"),
                                          {QStringLiteral("手机端「我的」页面（已登录）"), 390, 844, [account, profile](QWidget *) {
                                               // Each call builds a new page with its own
                                               // controller, filled before the page is constructed
                                               // so that no refresh is needed to show the data. The
                                               // count texts match the numbers the fixture's
                                               // sources give.
                                               auto *c = new MobileUserController;
                                               c->accountInfo = account;
                                               c->profile = profile;
                                               c->noteCount = QStringLiteral("1284");
                                               c->docCount = QStringLiteral("1284");
                                               c->sessionCount = QStringLiteral("37");
                                               auto *page = new MobileUserPage(c);
                                               c->setParent(page);
                                               return static_cast<QWidget *>(page);
                                           }});
    captureAll({QStringLiteral("mobile_user_page_signed_in"), QStringLiteral("mobile_edit_profile"),
                QStringLiteral("mobile_password_dialog")},
               QString());
}
