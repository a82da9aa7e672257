// The whiteboard mind-map page of the screenshot mode, captured by the real program in both
// brightnesses: two maps, a collapsed side's blue count button, the edited node's blue field,
// and a drag's green drop box.
#include "testsupport/screenshot_run.h"
#include "testsupport/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(WhiteboardMindmapDebugPage, CapturedByTheRealProgramLightAndDark) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    QTemporaryDir out;
    const QStringList routes = {QStringLiteral("/debug/whiteboard/mindmap/light"),
                                QStringLiteral("/debug/whiteboard/mindmap/dark")};
    const zorv::test::ScreenshotRun run = zorv::test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), routes, out.path());
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), 2) << run.console.toStdString();
    const QImage light(run.pngPaths[0]);
    const QImage dark(run.pngPaths[1]);
    ASSERT_FALSE(light.isNull());
    const double r = light.width() / 1200.0;
    for (const QImage &image : {light, dark}) {
        // The collapsed side's button and the editor's border: the same blue.
        EXPECT_GT(zorv::test::captureColourCount(image, 0x2563EB), int(150 * r * r));
        // The business map's dark root.
        EXPECT_GT(zorv::test::captureColourCount(image, 0x0F172A), int(1500 * r * r));
        // The drop box's green dashes.
        EXPECT_GT(zorv::test::captureColourCount(image, 0x34C759), int(60 * r * r));
    }
    EXPECT_LT(qGray(dark.pixel(dark.width() / 2, 20)), 80);
    EXPECT_GT(qGray(light.pixel(light.width() / 2, 20)), 200);
    for (const QString &png : run.pngPaths) {
        const QString name = QStringLiteral("zorvline") + QFileInfo(png).fileName();
        QFile::remove(QDir::current().absoluteFilePath(name));
        QFile::copy(png, QDir::current().absoluteFilePath(name));
    }
#endif
}
