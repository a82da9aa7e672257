// The whiteboard editor's panels of the screenshot mode, captured by the real program in
// every scene, light and dark.
#include "testsupport/screenshot_run.h"
#include "testsupport/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(WhiteboardPanelsDebugPage, CapturedByTheRealProgramInEverySceneLightAndDark) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    QTemporaryDir out;
    QStringList routes;
    for (const char *kind : {"", "-inspector", "-search", "-picker", "-text"})
        for (const char *brightness : {"-light", "-dark"})
            routes << QStringLiteral("/debug/whiteboard/panels%1%2").arg(QLatin1String(kind), QLatin1String(brightness));
    const zorv::test::ScreenshotRun run = zorv::test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), routes, out.path());
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), routes.size()) << run.console.toStdString();
    QList<QImage> shots;
    for (const QString &png : run.pngPaths) {
        shots << QImage(png);
        ASSERT_FALSE(shots.last().isNull()) << png.toStdString();
    }
    const double r = shots[0].width() / 1200.0;
    // The decision shape's amber outline on the board in every scene.
    for (int i = 0; i < shots.size(); ++i)
        EXPECT_GT(zorv::test::captureColourCount(shots[i], 0xF59E0B), int(100 * r * r)) << routes[i].toStdString();
    // The selected rectangle tile, the search's selected arrow tile: the accent blue.
    EXPECT_GT(zorv::test::captureColourCount(shots[0], 0x2563EB), int(150 * r * r));
    EXPECT_GT(zorv::test::captureColourCount(shots[4], 0x2563EB), int(150 * r * r));
    // The picker open: its red swatches and the red ends of its hue bar.
    auto reddish = [](const QImage &img) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb p = img.pixel(x, y);
                n += qRed(p) > 200 && qGreen(p) < 110 && qBlue(p) < 110;
            }
        return n;
    };
    EXPECT_GT(reddish(shots[6]), reddish(shots[0]) + int(300 * r * r));
    EXPECT_GT(reddish(shots[7]), reddish(shots[1]) + int(300 * r * r));
    // The dark scenes are dark in the middle of the board.
    EXPECT_LT(qGray(shots[1].pixel(shots[1].width() / 2, shots[1].height() - 20)), 80);
    EXPECT_GT(qGray(shots[0].pixel(shots[0].width() / 2, shots[0].height() - 20)), 200);
    for (const QString &png : run.pngPaths) {
        const QString name = QStringLiteral("zorvline") + QFileInfo(png).fileName();
        QFile::remove(QDir::current().absoluteFilePath(name));
        QFile::copy(png, QDir::current().absoluteFilePath(name));
    }
#endif
}
