// The terminal's debug routes, captured by the real program: the start card, a running bash
// with coloured output, the list of two running terminals and the full-screen page.
#include "testsupport/screenshot_run.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

// How many pixels of a colour family lie below the title bar (its window buttons are red and
// green): the shell's coloured output.
int terminalCaptureCount(const QImage &image, const std::function<bool(const QColor &)> &match) {
    int n = 0;
    for (int y = 40; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            n += match(image.pixelColor(x, y)) ? 1 : 0;
    return n;
}

} // namespace

TEST(TerminalDebugPages, CapturedByTheScreenshotRunnerOverRealShells) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    QTemporaryDir out;
    const QStringList routes = {QStringLiteral("/debug/terminal/start"), QStringLiteral("/debug/terminal/running-dark"),
                                QStringLiteral("/debug/terminal/list"), QStringLiteral("/debug/terminal/fullscreen-dark")};
    const auto run = zorv::test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), routes, out.path());
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), routes.size()) << run.console.toStdString();
    QList<QImage> shots;
    for (const QString &path : run.pngPaths) {
        shots << QImage(path);
        ASSERT_FALSE(shots.last().isNull()) << path.toStdString();
    }
    // The light start page and list under a light title bar, the dark ones under a dark one.
    EXPECT_GT(zorv::test::captureBandLightness(shots[0], 12), 0.7);
    EXPECT_LT(zorv::test::captureBandLightness(shots[1], 12), 0.3);
    EXPECT_GT(zorv::test::captureBandLightness(shots[2], 12), 0.7);
    EXPECT_LT(zorv::test::captureBandLightness(shots[3], 12), 0.3);
    // The shell's green "build" and red "error" are on the running, list and full-screen screens.
    const auto green = [](const QColor &c) { return c.green() > 150 && c.red() < 90 && c.blue() < 150; };
    const auto red = [](const QColor &c) { return c.red() > 180 && c.green() < 90 && c.blue() < 90; };
    for (int i = 1; i < 4; ++i) {
        EXPECT_GT(terminalCaptureCount(shots[i], green), 20) << routes[i].toStdString();
        EXPECT_GT(terminalCaptureCount(shots[i], red), 20) << routes[i].toStdString();
    }
    EXPECT_EQ(terminalCaptureCount(shots[0], red), 0); // no shell on the start card
#endif
}
