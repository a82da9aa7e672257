// The phone main page, its drawer per tab, the settings page and the search (results, tasks,
// the filter drawer) as screenshot components, captured at 390 × 844 through the screenshot
// service in light and dark over a fixture of CJK and long names. With
// ZORV_MOBILE_SHELL_SHOTS_DIR set, the images are kept in that folder.
#include "../settings/settings_fixture.h"

#include "testsupport/screenshot_run.h"

#include "debug/mobile/mobile_shell_debug_pages.h"
#include "core/screenshot/screenshot_registry.h"
#include "debug/screenshot/screenshot_service.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

using namespace zorv;
using namespace zorv::settings_test;

namespace {

class MobileShellCaptureTest : public SettingsTest {
protected:
    void TearDown() override {
        ScreenshotService::navigatorKey = nullptr;
        ScreenshotRegistry::resetForTests();
        SettingsTest::TearDown();
    }
    // The share of pixels in a row band darker than the given lightness.
    static double darkShare(const QImage &image, int top, int bottom, int lightness = 90) {
        int dark = 0, all = 0;
        for (int y = top; y < bottom; y += 2)
            for (int x = 0; x < image.width(); x += 2) {
                ++all;
                dark += QColor(image.pixel(x, y)).lightness() < lightness;
            }
        return all ? double(dark) / all : 0;
    }
};

} // namespace

TEST_F(MobileShellCaptureTest, EveryPhoneSceneIsCapturedAt390x844InLightAndDark) {
    QTemporaryDir temp;
    const QString kept = qEnvironmentVariable("ZORV_MOBILE_SHELL_SHOTS_DIR");
    const QString dir = kept.isEmpty() ? temp.path() : kept;
    QDir().mkpath(dir);
    ScreenshotRegistry::resetForTests();
    MobileShellDebugPages::registerComponents();
    int captured = 0;
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
        const bool dark = brightness == Brightness::dark;
        openWindow(QSize(420, 900), brightness);
        ScreenshotService::navigatorKey = [this] { return &window->window; };
        for (QString scene : MobileShellDebugPages::scenes()) {
            const QString name = QStringLiteral("mobile_") + scene.replace(u'/', u'_') + (dark ? QStringLiteral("_dark") : QString());
            SCOPED_TRACE(name.toStdString());
            ASSERT_TRUE(ScreenshotRegistry::hasComponent(name));
            const QString path = dir + u'/' + name + QStringLiteral(".png");
            const std::optional<QString> saved = test::run(ScreenshotService::captureAndSave(name, path, 390, 844, 1));
            ASSERT_TRUE(saved);
            const QImage image(*saved);
            ASSERT_EQ(image.size(), QSize(390, 844));
            // The page ground follows the brightness: mostly dark in dark, mostly light in light.
            const double share = darkShare(image, 120, 700);
            if (dark)
                EXPECT_GT(share, 0.5);
            else
                EXPECT_LT(share, 0.5);
            ++captured;
        }
        window.reset();
    }
    EXPECT_EQ(captured, 2 * MobileShellDebugPages::scenes().size());
}

// The routes built here and the shell's screenshot routes, captured by the real program at
// 390 × 844: light pages come out light, the dark scene dark.
TEST(MobileShellRouteCaptures, TheRealProgramCapturesTheRoutesAt390x844) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    QTemporaryDir out;
    test::ScreenshotRunOptions options;
    options.extraArguments << QStringLiteral("--screenshot-size=390x844");
    const QStringList routes{QStringLiteral("/mobile"), QStringLiteral("/mobile/settings"), QStringLiteral("/mobile/search"),
                             QStringLiteral("/debug/mobile/main/me"), QStringLiteral("/debug/mobile/drawer/tasks-dark")};
    const auto run = test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), routes, out.path(), options);
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), routes.size()) << run.console.toStdString();
    for (int i = 0; i < routes.size(); ++i) {
        SCOPED_TRACE(routes[i].toStdString());
        const QImage image(run.pngPaths[i]);
        ASSERT_EQ(image.size(), QSize(390, 844));
        const double ground = test::captureBandLightness(image, 600);
        if (routes[i].endsWith(QStringLiteral("-dark")))
            EXPECT_LT(ground, 0.3);
        else
            EXPECT_GT(ground, 0.7);
    }
    EXPECT_FALSE(run.console.contains(QStringLiteral("Page Not Found")));
#endif
}
