// The theme page, the colour-scheme sheet (its list and its custom palette) and a 20-row action
// sheet captured as the screenshot service captures components, at 390 × 844, light and dark,
// over a fixture with a wallpaper, its history (one file gone) and long CJK labels. With
// ZORV_MOBILE_THEME_SHOTS_DIR set, the pictures are kept in that folder.
#include "../settings/settings_fixture.h"
#include "testsupport/screenshot_run.h"

#include "core/space/space_util.h"
#include "kit/theme/theme_service.h"
#include "features/settings/mobile/theme/mobile_theme_routes.h"
#include "core/screenshot/screenshot_registry.h"
#include "debug/screenshot/screenshot_service.h"

#include <QDir>
#include <QFile>
#include <QImage>

using namespace zorv;
using namespace zorv::settings_test;

namespace {

// Fixture for the in-process captures. SetUp fills a temporary documents folder and the theme
// service, capture() turns one registered component into a PNG and loads it back, and TearDown
// puts the shared theme service back so that later tests don't inherit the wallpaper.
class MobileThemeCaptureTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        // The redirect comes before backgroundsFolder() is asked for and before a picture is saved
        // there.
        SpaceUtil::setDocumentsDirForTests(documents.path());
        dir = qEnvironmentVariable("ZORV_MOBILE_THEME_SHOTS_DIR", shots.path());
        QDir().mkpath(dir);
        ThemeServiceImpl &theme = themeService();
        QDir().mkpath(ThemeServiceImpl::backgroundsFolder());
        const QString folder = ThemeServiceImpl::backgroundsFolder();
        // Hues 40, 100, 160 and 220 tell the pictures apart. Picture 1 becomes the wallpaper;
        // picture 3 enters the history first and loses its file afterwards, which leaves an entry
        // that points nowhere.
        for (int i = 0; i < 4; ++i) {
            QImage img(QSize(300, 200), QImage::Format_RGB32);
            img.fill(QColor::fromHsv(40 + i * 60, 120, 200));
            const QString path = QDir(folder).filePath(QStringLiteral("background_17658000%1.png").arg(i));
            img.save(path);
            theme.addHistoryBackgroundImage(path);
            if (i == 1)
                wallpaper = path;
            if (i == 3)
                QFile::remove(path); // shown broken
        }
        theme.backgroundImage = wallpaper;
        theme.backgroundImageOpacity = 0.8;
        // Black at alpha 0x80, about half opaque, so the mask dims the wallpaper without hiding
        // it.
        theme.backgroundImageColor = ArgbColor::fromArgb32(0x80000000);
        registerMobileThemeComponents();
    }
    // The key's lambda holds this fixture, so it is dropped before anything else is torn down,
    // even when a test ended early.
    void TearDown() override {
        ScreenshotService::navigatorKey = nullptr;
        SettingsTest::TearDown();
        ThemeServiceImpl &theme = themeService();
        theme.backgroundImage = std::nullopt;
        theme.backgroundImageColor = std::nullopt;
        theme.backgroundImageOpacity = 1.0;
        SpaceUtil::setDocumentsDirForTests(QString());
    }
    // Runs one capture from window to file and returns the picture read back from disk, so a
    // caller checks what was really saved. After a failed capture the returned image is null and
    // its size is 0 × 0.
    QImage capture(const QString &name, Brightness brightness, QSize size = QSize(390, 844)) {
        openWindow(QSize(1200, 900), brightness);
        // The lambda looks the window up when the service calls it, so it has to be cleared before
        // window.reset() below.
        ScreenshotService::navigatorKey = [this] { return &window->window; };
        // Sizes other than the default go into the name: a light 320 × 320 capture ends in
        // "_light_320x320.png" and doesn't overwrite "_light.png".
        const QString suffix = size == QSize(390, 844) ? QString() : QStringLiteral("_%1x%2").arg(size.width()).arg(size.height());
        const QString path = dir + u'/' + name + (brightness == Brightness::dark ? QStringLiteral("_dark") : QStringLiteral("_light")) +
                             suffix + ".png";
        // In a kept folder a picture of an earlier run may lie here; without the removal it could
        // pass for the new one.
        QFile::remove(path);
        const std::optional<QString> saved =
            test::run(ScreenshotService::captureAndSave(name, path, size.width(), size.height(), 1));
        EXPECT_TRUE(saved) << name.toStdString();
        ScreenshotService::navigatorKey = nullptr;
        window.reset();
        return QImage(path);
    }
    QTemporaryDir documents, shots;
    QString dir, wallpaper;
};

// Mean brightness of the area from 0 to 255, weighted for the eye's response to red, green and
// blue. It samples every fourth pixel each way: 350 × 120 gives 88 × 30 = 2640 samples. The area
// must lie inside the image.
double mobileThemeLuminance(const QImage &img, QRect area) {
    double sum = 0;
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); y += 4)
        for (int x = area.left(); x <= area.right(); x += 4) {
            const QColor c = img.pixelColor(x, y);
            sum += 0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue();
            ++n;
        }
    return n ? sum / n : 0;
}

} // namespace

TEST_F(MobileThemeCaptureTest, ThePagesAndSheetsCaptureLightAndDark) {
    for (const char *name : {"mobile_theme_page", "mobile_theme_sheet", "mobile_theme_custom_palette", "mobile_action_sheet_rows"}) {
        for (Brightness b : {Brightness::light, Brightness::dark}) {
            const QImage img = capture(QString::fromLatin1(name), b);
            // Stops here on a wrong size, because the sampling below reads up to row 819.
            ASSERT_EQ(img.size(), QSize(390, 844)) << name;
            // The sheet's card (or the page's lower cards) is light in a light theme and dark in a dark one.
            const double lower = mobileThemeLuminance(img, QRect(20, 700, 350, 120));
            if (b == Brightness::light)
                EXPECT_GT(lower, 150) << name;
            else
                EXPECT_LT(lower, 110) << name;
        }
    }
}

TEST_F(MobileThemeCaptureTest, ThePagesAndSheetsFitAWindowOf320By320) {
    // At this size just the picture's dimensions are checked, not what it shows.
    for (const char *name : {"mobile_theme_page", "mobile_theme_custom_palette", "mobile_action_sheet_rows"}) {
        const QImage img = capture(QString::fromLatin1(name), Brightness::light, QSize(320, 320));
        EXPECT_EQ(img.size(), QSize(320, 320)) << name;
    }
}

TEST(MobileThemeProgramCaptures, TheProgramCapturesTheThemeRouteAndTheScenes) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    QTemporaryDir out;
    const QString kept = qEnvironmentVariable("ZORV_MOBILE_THEME_SHOTS_DIR", out.path());
    // The order matters: the checks at the end take picture 0 as the theme route and picture 1 as
    // the dark page scene.
    const QStringList routes = {QStringLiteral("/mobile/theme"),
                                QStringLiteral("/debug/mock/mobile_theme_page/dark"),
                                QStringLiteral("/debug/mock/mobile_theme_sheet/light"),
                                QStringLiteral("/debug/mock/mobile_theme_custom_palette/dark"),
                                QStringLiteral("/debug/mock/mobile_action_sheet_rows/dark")};
    const auto run = zorv::test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), routes, kept);
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    // Fatal on a mismatch, since pictures 0 and 1 are indexed below.
    ASSERT_EQ(run.pngPaths.size(), routes.size()) << run.console.toStdString();
    for (const QString &path : run.pngPaths)
        EXPECT_FALSE(QImage(path).isNull()) << path.toStdString();
    // The route's page, not "Page Not Found", in the light theme of a new user.
    EXPECT_FALSE(run.console.contains(QStringLiteral("no route for location: /mobile/theme"))) << run.console.toStdString();
    EXPECT_GT(zorv::test::captureBandLightness(QImage(run.pngPaths[0]), 20), 0.7);
    EXPECT_LT(zorv::test::captureBandLightness(QImage(run.pngPaths[1]), 400), 0.3);
#endif
}
