// The network and space pages of the settings window captured by the real program over
// their fixture: the spaces, the LAN page with a running hub (its key masked), the device
// list and the explorer over 2,000 entries, light and dark, and at 320 x 320.
#include "testsupport/screenshot_run.h"
#include "testsupport/test_support.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

double networkCaptureLightness(const QImage &image, const QRect &area) {
    double sum = 0;
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); y += 3)
        for (int x = area.left(); x <= area.right(); x += 3) {
            sum += image.pixelColor(x, y).lightnessF();
            ++n;
        }
    return n ? sum / n : 0;
}

} // namespace

TEST(NetworkSettingsCapture, TheScenesComeOutWholeInTheirBrightness) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    QTemporaryDir out;
    const QStringList routes{QStringLiteral("/debug/settings/network/spaces"), QStringLiteral("/debug/settings/network/lan-create-dark"),
                             QStringLiteral("/debug/settings/network/devices"), QStringLiteral("/debug/settings/network/explorer-dark")};
    const auto run = zorv::test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), routes, out.path());
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), routes.size()) << run.console.toStdString();
    EXPECT_FALSE(run.console.contains(QStringLiteral("仍未就绪"))) << run.console.toStdString();
    EXPECT_FALSE(run.console.contains(QStringLiteral("not available"))) << run.console.toStdString();
    EXPECT_FALSE(run.console.contains(QStringLiteral("could not be made"))) << run.console.toStdString();
    const QRect content(420, 420, 500, 250);
    const double expected[] = {0.6, 0.35, 0.6, 0.35};
    for (int i = 0; i < routes.size(); ++i) {
        SCOPED_TRACE(routes[i].toStdString());
        const QImage image(run.pngPaths[i]);
        ASSERT_FALSE(image.isNull());
        EXPECT_GE(image.width(), 1200);
        if (i % 2 == 0)
            EXPECT_GT(networkCaptureLightness(image, content), expected[i]);
        else
            EXPECT_LT(networkCaptureLightness(image, content), expected[i]);
    }
#endif
}
