// The block editor's debug page: routes that exist only in screenshot mode, captured by the
// real program light and dark, with the context menu and its table entries, the link card and
// a file dragged over the editor; the caret's pixels, the background and the darkening checked.
#include "screenshot/screenshot_mode_fixture.h"
#include "core/route/route_table.h"
#include "testsupport/screenshot_run.h"
#include "core/screenshot/auto_screenshot.h"
#include "debug/block_editor_debug_page.h"
#include "debug/screenshot_startup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorv;

namespace {

// The mean grey of a rectangle of the picture (in window coordinates of a 1200-wide window).
double blockEditorCaptureGrey(const QImage &image, QRect area) {
    const double ratio = image.width() / 1200.0;
    const QRect scaled(int(area.x() * ratio), int(area.y() * ratio), int(area.width() * ratio), int(area.height() * ratio));
    double sum = 0;
    int count = 0;
    for (int y = scaled.top(); y <= scaled.bottom(); y += 2)
        for (int x = scaled.left(); x <= scaled.right(); x += 2) {
            sum += qGray(image.pixel(x, y));
            ++count;
        }
    return count ? sum / count : 0;
}

} // namespace

TEST(BlockEditorDebugPage, RegisteredOnlyInScreenshotMode) {
    const screenshot_test::NoScreenshotRoutesYet neverInScreenshotMode;
    AutoScreenshotRunner::resetForTests();
    registerScreenshotScreens();
    EXPECT_FALSE(RouteTable::extraPatterns().contains(BlockEditorDebugPage::route));
    AutoScreenshotRunner::enabled = true;
    registerScreenshotScreens();
    EXPECT_TRUE(RouteTable::extraPatterns().contains(BlockEditorDebugPage::route));
    AutoScreenshotRunner::resetForTests();
    const auto dark = RouteTable::resolve(QStringLiteral("/debug/block-editor/dark"), {}, [] { return QStringLiteral("space"); });
    ASSERT_TRUE(dark.state.has_value());
    EXPECT_EQ(dark.state->pattern, BlockEditorDebugPage::sceneRoute);
}

TEST(BlockEditorDebugPage, CapturedByTheRealProgram) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    QTemporaryDir out;
    // The caret needs the window to be the active one: this run has a screen of its own.
    test::ScreenshotRunOptions options;
    options.environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QStringList routes{QStringLiteral("/debug/block-editor"), QStringLiteral("/debug/block-editor/dark"),
                             QStringLiteral("/debug/block-editor/menu"), QStringLiteral("/debug/block-editor/link-dark"),
                             QStringLiteral("/debug/block-editor/drag")};
    const test::ScreenshotRun run = test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), routes, out.path(), options);
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    const QStringList files{out.filePath(QStringLiteral("_debug_block_editor.png")), out.filePath(QStringLiteral("_debug_block_editor_dark.png")),
                            out.filePath(QStringLiteral("_debug_block_editor_menu.png")),
                            out.filePath(QStringLiteral("_debug_block_editor_link_dark.png")),
                            out.filePath(QStringLiteral("_debug_block_editor_drag.png"))};
    ASSERT_EQ(run.pngPaths, files) << run.console.toStdString();

    static const QRegularExpression line(QStringLiteral(
        R"(\[BlockEditorDebugPage\] scene (\S+) caret (-?\d+),(-?\d+),(\d+),(\d+) opacity (\S+) blocks (\d+) menu (\d+) card (\d) dragover (\d))"));
    QList<QRegularExpressionMatch> reports;
    for (auto it = line.globalMatch(run.console); it.hasNext();)
        reports << it.next();
    ASSERT_EQ(reports.size(), 5) << run.console.toStdString();
    struct Expected {
        const char *scene;
        int menuLevels;
        int card;
        int dragOver;
    };
    const Expected expected[] = {{"plain", 0, 0, 0}, {"plain", 0, 0, 0}, {"menu", 2, 0, 0}, {"link", 0, 1, 0}, {"drag", 0, 0, 1}};
    QList<QImage> images;
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(files[i].toStdString());
        const QRegularExpressionMatch &m = reports[i];
        EXPECT_EQ(m.captured(1), QString::fromLatin1(expected[i].scene));
        EXPECT_EQ(m.captured(7).toInt(), 14) << "every block of the fixture";
        EXPECT_EQ(m.captured(8).toInt(), expected[i].menuLevels);
        EXPECT_EQ(m.captured(9).toInt(), expected[i].card);
        EXPECT_EQ(m.captured(10).toInt(), expected[i].dragOver);
        const QImage image(files[i]);
        ASSERT_FALSE(image.isNull());
        images << image;
    }
    // The caret of the plain scenes: focused, drawn where it stands.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(files[i].toStdString());
        const QRegularExpressionMatch &m = reports[i];
        EXPECT_EQ(m.captured(6), QStringLiteral("1")) << "the caret's editor has focus";
        const QRect caret(m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt(), m.captured(5).toInt());
        ASSERT_GT(caret.height(), 10);
        const QImage &image = images[i];
        const double ratio = image.width() / 1200.0;
        const QRgb pixel = image.pixel(int((caret.x() + caret.width() / 2.0) * ratio), int(caret.center().y() * ratio));
        EXPECT_GT(qRed(pixel), qBlue(pixel) + 80) << "the caret's orange";
    }
    // Light and dark backgrounds: a strip of the window's right edge, beside the content.
    EXPECT_GT(blockEditorCaptureGrey(images[0], QRect(1060, 300, 40, 200)), 240);
    EXPECT_LT(blockEditorCaptureGrey(images[1], QRect(1060, 300, 40, 200)), 60);
    // A file over the editor darkens it (black at 20 %).
    const double plain = blockEditorCaptureGrey(images[0], QRect(1060, 300, 40, 200));
    const double darkened = blockEditorCaptureGrey(images[4], QRect(1060, 300, 40, 200));
    EXPECT_NEAR(darkened, plain * 0.8, 6);
    if (const QByteArray keep = qgetenv("ZORV_BLOCK_EDITOR_SHOTS_DIR"); !keep.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(keep));
        for (const QString &f : files)
            QFile::copy(f, QDir(QString::fromLocal8Bit(keep)).filePath(QFileInfo(f).fileName()));
    }
#endif
}
