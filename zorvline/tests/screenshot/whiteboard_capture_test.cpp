// The whiteboard page of the screenshot mode, captured by the real program at two zooms and
// in both brightnesses.
#include "testsupport/screenshot_run.h"
#include "testsupport/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(WhiteboardDebugPage, CapturedByTheRealProgramAtTwoZoomsLightAndDark) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    QTemporaryDir out;
    const QStringList routes = {QStringLiteral("/debug/whiteboard/1-light"), QStringLiteral("/debug/whiteboard/0.3-dark"),
                                QStringLiteral("/debug/whiteboard/3-light")};
    const zorv::test::ScreenshotRun run = zorv::test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), routes, out.path());
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), 3) << run.console.toStdString();
    const QImage normal(run.pngPaths[0]);
    const QImage far(run.pngPaths[1]);
    const QImage near(run.pngPaths[2]);
    ASSERT_FALSE(normal.isNull());
    const double r = normal.width() / 1200.0;
    // Both embedded cards: the live one's blue title bar and the snapshot's green one.
    EXPECT_GT(zorv::test::captureColourCount(normal, 0x2563EB), int(2000 * r * r));
    EXPECT_GT(zorv::test::captureColourCount(normal, 0x10B981), int(2000 * r * r));
    // The dark board is dark, the light one light.
    EXPECT_LT(qGray(far.pixel(far.width() / 2, 20)), 80);
    EXPECT_GT(qGray(normal.pixel(normal.width() / 2, 20)), 200);
    // Zoomed in, the review ellipse's outline is 6 px wide.
    EXPECT_GT(zorv::test::captureColourCount(near, 0x10B981), int(600 * r * r));
    for (const QString &png : run.pngPaths) {
        const QString name = QStringLiteral("zorvline") + QFileInfo(png).fileName();
        QFile::remove(QDir::current().absoluteFilePath(name));
        QFile::copy(png, QDir::current().absoluteFilePath(name));
    }
#endif
}
