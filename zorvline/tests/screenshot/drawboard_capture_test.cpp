// The drawboard editor page of the screenshot mode, captured by the real program in both
// brightnesses: the sticky note's yellow, the mind-map card's violet chip text, the deleted
// card's grey ground and the dark or light ground of the page.
#include "testsupport/screenshot_run.h"
#include "testsupport/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(DrawboardDebugPage, CapturedByTheRealProgramLightAndDark) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    QTemporaryDir out;
    const QStringList routes = {QStringLiteral("/debug/drawboard/light"), QStringLiteral("/debug/drawboard/dark")};
    const zorv::test::ScreenshotRun run = zorv::test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), routes, out.path());
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), 2) << run.console.toStdString();
    const QImage light(run.pngPaths[0]);
    const QImage dark(run.pngPaths[1]);
    ASSERT_FALSE(light.isNull());
    ASSERT_FALSE(dark.isNull());
    const double r = light.width() / 1200.0;
    for (const QImage &image : {light, dark}) {
        // The sticky note's fill and the deleted card's grey ground.
        EXPECT_GT(zorv::test::captureColourCount(image, 0xFFEFA8), int(2000 * r * r));
        EXPECT_GT(zorv::test::captureColourCount(image, 0xF8FAFC), int(2000 * r * r));
    }
    // The canvas ground below the board.
    EXPECT_LT(qGray(dark.pixel(int(600 * r), int(650 * r))), 80);
    EXPECT_GT(qGray(light.pixel(int(600 * r), int(650 * r))), 200);
    for (const QString &png : run.pngPaths) {
        const QString name = QStringLiteral("zorvline") + QFileInfo(png).fileName();
        QFile::remove(QDir::current().absoluteFilePath(name));
        QFile::copy(png, QDir::current().absoluteFilePath(name));
    }
#endif
}

// The note preview of a board card: the dialog's surface over the dimmed page, the board inside it.
TEST(DrawboardDebugPage, ThePreviewIsCapturedByTheRealProgramLightAndDark) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    QTemporaryDir out;
    const QStringList routes = {QStringLiteral("/debug/drawboard/preview/light"), QStringLiteral("/debug/drawboard/preview/dark")};
    const zorv::test::ScreenshotRun run = zorv::test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), routes, out.path());
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), 2) << run.console.toStdString();
    const QImage light(run.pngPaths[0]);
    const QImage dark(run.pngPaths[1]);
    ASSERT_FALSE(light.isNull());
    ASSERT_FALSE(dark.isNull());
    const double r = light.width() / 1200.0;
    // The header of the 720 x 604 dialog (its surface), the board's sticky note inside it.
    EXPECT_EQ(QColor(light.pixel(int(700 * r), int(140 * r))).rgb() & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_LT(qGray(dark.pixel(int(700 * r), int(140 * r))), 40);
    for (const QImage &image : {light, dark})
        EXPECT_GT(zorv::test::captureColourCount(image, 0xFFEFA8), int(1000 * r * r));
    // The dimmed page beside the dialog.
    EXPECT_LT(qGray(light.pixel(int(100 * r), int(400 * r))), 160);
    for (const QString &png : run.pngPaths) {
        const QString name = QStringLiteral("zorvline") + QFileInfo(png).fileName();
        QFile::remove(QDir::current().absoluteFilePath(name));
        QFile::copy(png, QDir::current().absoluteFilePath(name));
    }
#endif
}

// The phone's text dialog: its colour row (red, the blue chosen) on a light or dark ground.
TEST(DrawboardDebugPage, TheTextDialogIsCapturedByTheRealProgramLightAndDark) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    QTemporaryDir out;
    const QStringList routes = {QStringLiteral("/debug/drawboard/text/light"), QStringLiteral("/debug/drawboard/text/dark")};
    const zorv::test::ScreenshotRun run = zorv::test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), routes, out.path());
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), 2) << run.console.toStdString();
    const QImage light(run.pngPaths[0]);
    const QImage dark(run.pngPaths[1]);
    ASSERT_FALSE(light.isNull());
    ASSERT_FALSE(dark.isNull());
    const double r = light.width() / 1200.0;
    for (const QImage &image : {light, dark}) {
        EXPECT_GT(zorv::test::captureColourCount(image, 0xEF4444), int(600 * r * r));
        EXPECT_GT(zorv::test::captureColourCount(image, 0x3B82F6), int(600 * r * r));
    }
    // The page's ground below the controls.
    EXPECT_GT(qGray(light.pixel(int(600 * r), int(750 * r))), 200);
    EXPECT_LT(qGray(dark.pixel(int(600 * r), int(750 * r))), 60);
    for (const QString &png : run.pngPaths) {
        const QString name = QStringLiteral("zorvline") + QFileInfo(png).fileName();
        QFile::remove(QDir::current().absoluteFilePath(name));
        QFile::copy(png, QDir::current().absoluteFilePath(name));
    }
#endif
}
