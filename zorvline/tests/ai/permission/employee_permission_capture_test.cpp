// The employee permission pages of the fixture employee, desktop and phone, captured by
// the real program in both brightnesses.
#include "testsupport/screenshot_run.h"

#include <QColor>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Compiled without ZORVLINE_PROGRAM, the test skips at once; compiled with it, it still skips when
// DISPLAY is unset or empty, as the program needs a screen to draw on.
TEST(EmployeePermissionDebugPage, BothPagesAreCapturedLightAndDarkByTheRealProgram) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    QTemporaryDir out;
    // The order carries meaning: light comes before dark for each page, so the loop below finds
    // page 1 at indexes 2 and 3.
    const QStringList routes = {QStringLiteral("/debug/ai-employee-permission/light"),
                                QStringLiteral("/debug/ai-employee-permission/dark"),
                                QStringLiteral("/debug/ai-employee-permission-mobile/light"),
                                QStringLiteral("/debug/ai-employee-permission-mobile/dark")};
    const auto run = zorv::test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), routes, out.path());
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    // This stops the test on a wrong count, because the loop below indexes four images without
    // checking.
    ASSERT_EQ(run.pngPaths.size(), 4) << run.console.toStdString();
    QList<QImage> images;
    for (const QString &png : run.pngPaths) {
        images.append(QImage(png));
        ASSERT_FALSE(images.last().isNull()) << png.toStdString();
    }
    // Light then dark for each page: the dark one really is darker; the page is not blank.
    const auto lightness = [](const QImage &image) { return QColor(image.pixel(4, image.height() / 2)).lightness(); };
    for (int page = 0; page < 2; ++page) {
        const QImage &light = images[page * 2];
        const QImage &dark = images[page * 2 + 1];
        // One pixel near the left edge, halfway down, stands for the background. With a light
        // value of 240, the dark one must lie below 180.
        EXPECT_GT(lightness(light), lightness(dark) + 60) << page;
        int inked = 0;
        // Each seventh pixel both ways is sampled, so a 700 x 700 image gives 10000 samples, of
        // which more than 100 must be darker than 160.
        for (int y = 0; y < light.height(); y += 7)
            for (int x = 0; x < light.width(); x += 7)
                inked += QColor(light.pixel(x, y)).lightness() < 160 ? 1 : 0;
        EXPECT_GT(inked, 100) << page;
    }
#endif
}
