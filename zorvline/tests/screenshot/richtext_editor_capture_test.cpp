// The rich-text editor's debug page: a route that exists only in screenshot mode, captured by
// the real program light and dark, with the caret's pixels and the editor's background checked.
#include "screenshot/screenshot_mode_fixture.h"
#include "core/route/route_table.h"
#include "testsupport/screenshot_run.h"
#include "core/screenshot/auto_screenshot.h"
#include "debug/richtext_editor_gallery.h"
#include "debug/screenshot_startup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorv;

TEST(RichTextEditorGallery, RegisteredOnlyInScreenshotMode) {
    const screenshot_test::NoScreenshotRoutesYet neverInScreenshotMode;
    AutoScreenshotRunner::resetForTests();
    registerScreenshotScreens();
    EXPECT_FALSE(RouteTable::extraPatterns().contains(RichTextEditorGallery::route));
    AutoScreenshotRunner::enabled = true;
    registerScreenshotScreens();
    AutoScreenshotRunner::resetForTests();
    const auto dark = RouteTable::resolve(QStringLiteral("/debug/richtext-editor/dark"), {},
                                          [] { return QStringLiteral("space"); });
    ASSERT_TRUE(dark.state.has_value());
    EXPECT_EQ(dark.state->pattern, RichTextEditorGallery::brightnessRoute);
}

TEST(RichTextEditorGallery, CapturedLightAndDarkByTheRealProgram) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    QTemporaryDir out;
    // The caret needs the window to be the active one; on a display shared with other captures
    // running at the same time another window can take that, so this run has a screen of its own.
    test::ScreenshotRunOptions options;
    options.environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const test::ScreenshotRun run = test::runScreenshots(
        QStringLiteral(ZORVLINE_PROGRAM),
        {QStringLiteral("/debug/richtext-editor"), QStringLiteral("/debug/richtext-editor/dark")}, out.path(), options);
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    const QString light = out.filePath(QStringLiteral("_debug_richtext_editor.png"));
    const QString dark = out.filePath(QStringLiteral("_debug_richtext_editor_dark.png"));
    ASSERT_EQ(run.pngPaths, QStringList({light, dark})) << run.console.toStdString();

    static const QRegularExpression line(
        QStringLiteral(R"(\[RichTextEditorGallery\] caret (\d+),(\d+),(\d+),(\d+) focus (\d) rows (\d+) current match (\S+))"));
    QList<QRegularExpressionMatch> reports;
    for (auto it = line.globalMatch(run.console); it.hasNext();)
        reports << it.next();
    ASSERT_EQ(reports.size(), 2) << run.console.toStdString();
    const QStringList files = {light, dark};
    for (int i = 0; i < 2; ++i) {
        const QRegularExpressionMatch &m = reports[i];
        EXPECT_EQ(m.captured(5), QStringLiteral("1")) << "the caret's editor has focus";
        EXPECT_GE(m.captured(6).toInt(), 15) << "the fixture's rows are built";
        EXPECT_EQ(m.captured(7), QStringLiteral("u3")) << "the first match after the selection is current";
        const QImage image(files[i]);
        ASSERT_FALSE(image.isNull());
        const double ratio = image.width() / 1200.0;
        const QRect caret(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
        ASSERT_GT(caret.height(), 10);
        // The caret is drawn: a column at its place differs from the editor's background beside it.
        const int y = int(caret.center().y() * ratio);
        const QPoint beside(int((caret.x() + 12) * ratio), y);
        bool drawn = false;
        for (int x = caret.x() - 1; x <= caret.x() + 1; ++x)
            drawn = drawn || (image.pixel(int(x * ratio), y) & 0xFFFFFF) != (image.pixel(beside) & 0xFFFFFF);
        EXPECT_TRUE(drawn) << files[i].toStdString();
        // The editor's background: white when light, a dark surface when dark.
        const QRgb background = image.pixel(beside) & 0xFFFFFF;
        if (i == 0)
            EXPECT_EQ(background, 0xFFFFFFu);
        else
            EXPECT_LT(qGray(background), 60);
    }
    if (const QByteArray keep = qgetenv("ZORV_RICHTEXT_SHOTS_DIR"); !keep.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(keep));
        for (const QString &f : files)
            QFile::copy(f, QDir(QString::fromLocal8Bit(keep)).filePath(QFileInfo(f).fileName()));
    }
#endif
}
