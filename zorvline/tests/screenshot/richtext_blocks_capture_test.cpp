// The rich-text block renderers' debug page: a route that exists only in screenshot mode,
// captured by the real program light and dark with the table toolbar and its menu showing.
#include "screenshot/screenshot_mode_fixture.h"
#include "core/route/route_table.h"
#include "testsupport/screenshot_run.h"
#include "core/screenshot/auto_screenshot.h"
#include "debug/richtext_blocks_gallery.h"
#include "debug/screenshot_startup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorv;

// Registration runs twice, first with the runner's flag off and then with it on. The absence check
// has to sit between the two calls, because the second one adds the gallery's routes to the table
// that both checks read.
TEST(RichTextBlocksGallery, RegisteredOnlyInScreenshotMode) {
    const screenshot_test::NoScreenshotRoutesYet neverInScreenshotMode;
    AutoScreenshotRunner::resetForTests();
    registerScreenshotScreens();
    EXPECT_FALSE(RouteTable::extraPatterns().contains(RichTextBlocksGallery::route));
    AutoScreenshotRunner::enabled = true;
    registerScreenshotScreens();
    // The flag goes off again before anything is resolved, so the lookup rests on the routes
    // staying in the table and not on the mode still being on. A failed assertion further down
    // then can't leave the mode on for the next test either.
    AutoScreenshotRunner::resetForTests();
    const auto light = RouteTable::resolve(QStringLiteral("/debug/richtext-blocks/light"), {},
                                           [] { return QStringLiteral("space"); });
    ASSERT_TRUE(light.state.has_value());
    // The last part of the location is matched as a parameter, so the state carries the pattern
    // and not the literal "/light" path.
    EXPECT_EQ(light.state->pattern, RichTextBlocksGallery::brightnessRoute);
}

TEST(RichTextBlocksGallery, TheTableAndTheMediaWithTheirToolbarsAndMenusCapturedLightAndDark) {
#ifndef ZORVLINE_PROGRAM
    // Without the macro there is no program path to compile in, so the whole body is left out and
    // the test reports a skip instead of a pass.
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    // The directory is deleted with this object at the end of the test, so shots that should
    // outlive it are copied out at the bottom.
    QTemporaryDir out;
    test::ScreenshotRunOptions options;
    options.environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const test::ScreenshotRun run = test::runScreenshots(
        QStringLiteral(ZORVLINE_PROGRAM),
        {QStringLiteral("/debug/richtext-blocks/light"), QStringLiteral("/debug/richtext-blocks/dark")}, out.path(),
        options);
    // A run that did not finish has no exit code worth reading, so this stops first and prints the
    // console.
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    // The file name is the route with each slash and hyphen turned into an underscore, plus
    // ".png".
    const QString light = out.filePath(QStringLiteral("_debug_richtext_blocks_light.png"));
    const QString dark = out.filePath(QStringLiteral("_debug_richtext_blocks_dark.png"));
    ASSERT_EQ(run.pngPaths, QStringList({light, dark})) << run.console.toStdString();
    static const QRegularExpression line(QStringLiteral(R"(\[RichTextBlocksGallery\] table toolbar (\d) menu (\d))"));
    QList<QRegularExpressionMatch> reports;
    for (auto it = line.globalMatch(run.console); it.hasNext();)
        reports << it.next();
    // One report is expected per captured page. With no reports the loop below would pass without
    // checking a thing, so the count is asserted first.
    ASSERT_EQ(reports.size(), 2) << run.console.toStdString();
    for (const QRegularExpressionMatch &m : reports) {
        EXPECT_EQ(m.captured(1), QStringLiteral("1")) << "the table toolbar shows over the selection";
        EXPECT_EQ(m.captured(2), QStringLiteral("1")) << "its cell style menu is open";
    }
    static const QRegularExpression media(QStringLiteral(R"(\[RichTextBlocksGallery\] media rows (\d+) more menu (\d))"));
    QList<QRegularExpressionMatch> mediaReports;
    for (auto it = media.globalMatch(run.console); it.hasNext();)
        mediaReports << it.next();
    ASSERT_EQ(mediaReports.size(), 2) << run.console.toStdString();
    for (const QRegularExpressionMatch &m : mediaReports) {
        // This is a lower bound, so adding image rows to the page keeps the test passing.
        EXPECT_GE(m.captured(1).toInt(), 6) << "every image row is built";
        EXPECT_EQ(m.captured(2), QStringLiteral("1")) << "the selected image's more menu is open";
    }
    // QImage is null when the file is missing or can't be decoded, so this covers both.
    for (const QString &file : {light, dark})
        EXPECT_FALSE(QImage(file).isNull()) << file.toStdString();
    if (const QByteArray keep = qgetenv("ZORV_RICHTEXT_SHOTS_DIR"); !keep.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(keep));
        for (const QString &f : {light, dark})
            QFile::copy(f, QDir(QString::fromLocal8Bit(keep)).filePath(QFileInfo(f).fileName()));
    }
#endif
}
