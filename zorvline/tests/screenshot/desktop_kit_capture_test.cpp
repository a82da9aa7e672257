// The desktop kit's gallery: a debug route that exists only in screenshot mode, captured by
// the real program light and dark, with one colour swatch probed in each picture.
#include "screenshot/screenshot_mode_fixture.h"
#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "testsupport/screenshot_run.h"
#include "testsupport/test_support.h"
#include "kit/theme/desktop_theme_context.h"
#include "core/screenshot/auto_screenshot.h"
#include "debug/desktop_kit_gallery.h"
#include "debug/screenshot_startup.h"
#include "kit/desktop/desktop_layout_tokens.h"

#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>

using namespace zorv;
using namespace std::chrono_literals;

namespace {

// Checks the gallery's swatch along a chain: the program prints the colour and place of its chip,
// the test compares that colour with the token computed in its own process, then reads the pixel
// at that place in the picture. The parsed console lines link the two processes and are matched to
// the pictures by order, light first. A separate test covers when the routes get registered and
// how they resolve.
struct KitSwatchReport {
    QString token;
    QRgb colour = 0;
    QRect chip; // in window coordinates
};

// Returns the swatch lines in the order they were printed. The pattern takes neither lower-case
// hex digits nor negative coordinates; such a line is skipped and shows up only as a wrong count
// in the caller.
QList<KitSwatchReport> kitSwatchReports(const QString &console) {
    static const QRegularExpression line(
        QStringLiteral(R"(\[DesktopKitGallery\] swatch (\S+) 0X([0-9A-F]{8}) at (\d+),(\d+),(\d+),(\d+))"));
    QList<KitSwatchReport> out;
    auto it = line.globalMatch(console);
    while (it.hasNext()) {
        const auto m = it.next();
        // The eight hex digits are alpha, red, green and blue, the layout of QRgb, so FFF7F7F8 is
        // an opaque light grey.
        out.append({m.captured(1), QRgb(m.captured(2).toUInt(nullptr, 16)),
                    QRect(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt())});
    }
    return out;
}

} // namespace

TEST(DesktopKitGallery, RegisteredOnlyInScreenshotMode) {
    const screenshot_test::NoScreenshotRoutesYet neverInScreenshotMode;
    // The first registration has to run with the mode off, so the reset comes before it; the same
    // call is repeated below with the flag set.
    AutoScreenshotRunner::resetForTests();
    registerScreenshotScreens();
    EXPECT_FALSE(RouteTable::extraPatterns().contains(DesktopKitGallery::route));
    const auto before = RouteTable::resolve(DesktopKitGallery::route, {}, [] { return QStringLiteral("space"); });
    EXPECT_FALSE(before.state.has_value()); // the not-found page
    AutoScreenshotRunner::enabled = true;
    registerScreenshotScreens();
    // The routes are resolved after the flag is cleared again: once registered they stay, whatever
    // the flag says.
    AutoScreenshotRunner::resetForTests();
    const auto after = RouteTable::resolve(QStringLiteral("/debug/desktop-kit/dark"), {}, [] { return QStringLiteral("space"); });
    ASSERT_TRUE(after.state.has_value());
    EXPECT_EQ(after.state->pattern, DesktopKitGallery::brightnessRoute);
    EXPECT_EQ(after.state->pathParameters.value(QStringLiteral("brightness")), QStringLiteral("dark"));
    // A route that resolves still needs a builder to make its page, so that is looked up as well.
    EXPECT_NE(Routes::builder(DesktopKitGallery::route), nullptr);
    // The table's own routes still win.
    EXPECT_EQ(RouteTable::resolve(QStringLiteral("/note"), {}, [] { return QStringLiteral("space"); }).state->pattern,
              QStringLiteral("/note"));
}

TEST(DesktopKitGallery, CapturedLightAndDarkByTheRealProgram) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    QTemporaryDir out;
    const test::ScreenshotRun run = test::runScreenshots(
        QStringLiteral(ZORVLINE_PROGRAM), {QStringLiteral("/debug/desktop-kit"), QStringLiteral("/debug/desktop-kit/dark")},
        out.path());
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    const QString light = out.filePath(QStringLiteral("_debug_desktop_kit.png"));
    const QString dark = out.filePath(QStringLiteral("_debug_desktop_kit_dark.png"));
    ASSERT_EQ(run.pngPaths, QStringList({light, dark})) << run.console.toStdString();

    const QList<KitSwatchReport> reports = kitSwatchReports(run.console);
    // Both lists are indexed in the loop below, so a missing or additional line must stop the
    // test.
    ASSERT_EQ(reports.size(), 2) << run.console.toStdString();
    // The swatch shows the soft surface token of each brightness.
    const QList<QRgb> expected = {
        DesktopLayoutTokens::neutralSurfaceSoftColor(DesktopTheme::of(Brightness::light)).rgba(),
        DesktopLayoutTokens::neutralSurfaceSoftColor(DesktopTheme::of(Brightness::dark)).rgba()};
    const QStringList files = {light, dark};
    QList<QRgb> backgrounds;
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(reports[i].token, QStringLiteral("surfaceSoft"));
        EXPECT_EQ(reports[i].colour, expected[i]);
        const QImage image(files[i]);
        ASSERT_FALSE(image.isNull());
        const double ratio = image.width() / 1200.0;
        // The chip is reported in window coordinates and the picture may be larger. A chip at
        // 100,50 sized 41 by 21 has its centre at 120,60, which is pixel 240,120 in a picture 2400
        // wide.
        const QPoint centre((reports[i].chip.center().x()) * ratio, (reports[i].chip.center().y()) * ratio);
        // The pixel's alpha is forced to opaque before comparing, so the match also relies on the
        // token being an opaque colour.
        EXPECT_EQ(image.pixel(centre) | 0xFF000000, expected[i]) << files[i].toStdString();
        // Near the top edge, halfway across the window; checked after the loop, once both pictures
        // are read.
        backgrounds << image.pixel(int(600 * ratio), int(4 * ratio));
    }
    // The page's own background: the light and dark neutral backgrounds.
    EXPECT_EQ(backgrounds[0] & 0xFFFFFF, 0xF7F7F8u);
    // Alpha is masked off here. Unlike the swatch, these backgrounds are fixed numbers and must be
    // edited when the theme's backgrounds change.
    EXPECT_EQ(backgrounds[1] & 0xFFFFFF, 0x101010u);
    // With the variable unset or empty the pictures vanish with the temporary folder.
    if (const QByteArray keep = qgetenv("ZORV_DESKTOP_KIT_SHOTS_DIR"); !keep.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(keep));
        for (const QString &f : files)
            QFile::copy(f, QDir(QString::fromLocal8Bit(keep)).filePath(QFileInfo(f).fileName()));
    }
#endif
}
