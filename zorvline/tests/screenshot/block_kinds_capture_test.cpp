// The block editor's debug page with every block kind, captured by the real program light and
// dark: the picture loaded through the page's asset manager, the picture's bar and menu open.
#include "testsupport/screenshot_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorv;

// Captures three routes in one run and checks them in two ways: the printed scene lines tell which
// scene was shown and how many menus were open, and sampled pixels tell what was really painted.
// Lines and pictures are both expected in the order of the routes, so a new route needs its entry
// in the expected lists too.
TEST(BlockKindsDebugPage, CapturedByTheRealProgramLightAndDark) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    QTemporaryDir out;
    test::ScreenshotRunOptions options;
    options.environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QStringList routes{QStringLiteral("/debug/block-editor/kinds"), QStringLiteral("/debug/block-editor/kinds-dark"),
                             QStringLiteral("/debug/block-editor/image")};
    const test::ScreenshotRun run = test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), routes, out.path(), options);
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    // The pictures are taken by index further down, so a wrong number has to end the test here.
    ASSERT_EQ(run.pngPaths.size(), 3) << run.console.toStdString();
    // The caret's numbers are joined by commas without spaces, so a single \S+ passes over them.
    static const QRegularExpression line(QStringLiteral(R"(\[BlockEditorDebugPage\] scene (\S+) caret \S+ opacity \S+ blocks (\d+) menu (\d+))"));
    QStringList scenes;
    QList<int> menus;
    for (auto it = line.globalMatch(run.console); it.hasNext();) {
        const auto m = it.next();
        scenes << m.captured(1);
        EXPECT_EQ(m.captured(2).toInt(), 30) << "every block of the fixture";
        menus << m.captured(3).toInt();
    }
    // The dark route reports the same scene name as the light one. The extra parentheses keep the
    // commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(scenes, (QStringList{QStringLiteral("kinds"), QStringLiteral("kinds"), QStringLiteral("image")}));
    EXPECT_EQ(menus, (QList<int>{0, 0, 1}));
    // Light and dark grounds beside the content.
    const QImage light(run.pngPaths[0]), dark(run.pngPaths[1]), image(run.pngPaths[2]);
    ASSERT_FALSE(light.isNull());
    ASSERT_FALSE(dark.isNull());
    // Positions are given for a window 1200 wide: in a picture 2400 wide the ratio is 2 and the
    // probe at 1100,400 reads pixel 2200,800. The dark picture is probed with the light one's
    // ratio.
    const double ratio = light.width() / 1200.0;
    EXPECT_GT(qGray(light.pixel(int(1100 * ratio), int(400 * ratio))), 240);
    EXPECT_LT(qGray(dark.pixel(int(1100 * ratio), int(400 * ratio))), 60);
    // The picture is drawn from its file (its blue-to-teal ground), not the dark placeholder.
    int coloured = 0;
    // One pixel in sixteen is looked at, so 500 hits stand for roughly 8000 pixels of the picture.
    // A picture that failed to load has no size, leaves the count at 0 and fails below.
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4) {
            const QColor c = image.pixelColor(x, y);
            // White fails on its red and dark grey on its blue, so neither ground of the page is
            // counted.
            coloured += c.blue() > 150 && c.red() < 120 ? 1 : 0;
        }
    EXPECT_GT(coloured, 500);
    if (const QByteArray keep = qgetenv("ZORV_BLOCK_EDITOR_SHOTS_DIR"); !keep.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(keep));
        for (const QString &f : run.pngPaths)
            QFile::copy(f, QDir(QString::fromLocal8Bit(keep)).filePath(QFileInfo(f).fileName()));
    }
#endif
}
