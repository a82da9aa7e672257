// The composer's screenshot pages captured by the real program: the gallery light and dark, the
// desktop composer with the file-operations popup open above its chip, and at phone size the
// spec, to-do and file-operations sheets open over the phone tools row, light and dark. Each page
// reports where its open tray lies; the capture shows it there in the page's brightness.
#include "testsupport/screenshot_run.h"
#include "testsupport/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorv;

namespace {

struct ComposerOpenTray {
    QString tray;
    QRect at; // in window coordinates
};

QList<ComposerOpenTray> composerOpenTrays(const QString &console) {
    static const QRegularExpression line(
        QStringLiteral(R"(\[ChatInputEditorTrayDebugPage\] open (\S+) at (-?\d+),(-?\d+),(\d+),(\d+))"));
    QList<ComposerOpenTray> out;
    auto it = line.globalMatch(console);
    while (it.hasNext()) {
        const auto m = it.next();
        out.append({m.captured(1), QRect(m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt(), m.captured(5).toInt())});
    }
    return out;
}

// The mean lightness (0 to 1) of a rectangle of a capture given in window coordinates.
double composerCaptureLightness(const QImage &image, const QRect &window, double ratio) {
    const QRect r = QRect(QPoint(int(window.left() * ratio), int(window.top() * ratio)),
                          QPoint(int(window.right() * ratio), int(window.bottom() * ratio)))
                        .intersected(image.rect());
    double sum = 0;
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int x = r.left(); x <= r.right(); x += 2) {
            sum += QColor(image.pixel(x, y)).lightnessF();
            ++n;
        }
    return n ? sum / n : -1;
}

void keepComposerCaptures(const QStringList &files) {
    const QByteArray keep = qgetenv("ZORV_AI_COMPOSER_SHOTS_DIR");
    if (keep.isEmpty())
        return;
    const QDir dir(QString::fromLocal8Bit(keep));
    QDir().mkpath(dir.path());
    for (const QString &f : files) {
        QFile::remove(dir.filePath(QFileInfo(f).fileName()));
        QFile::copy(f, dir.filePath(QFileInfo(f).fileName()));
    }
}

} // namespace

TEST(AiComposerCaptures, TheGalleryAndTheFilesPopupOverTheComposerLightAndDark) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    QTemporaryDir out;
    const QStringList routes{QStringLiteral("/debug/ai-composer"), QStringLiteral("/debug/ai-composer/dark"),
                             QStringLiteral("/debug/ai-composer/open/files"), QStringLiteral("/debug/ai-composer/open/files/dark")};
    const test::ScreenshotRun run = test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), routes, out.path());
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    const QStringList files{out.filePath(QStringLiteral("_debug_ai_composer.png")), out.filePath(QStringLiteral("_debug_ai_composer_dark.png")),
                            out.filePath(QStringLiteral("_debug_ai_composer_open_files.png")),
                            out.filePath(QStringLiteral("_debug_ai_composer_open_files_dark.png"))};
    ASSERT_EQ(run.pngPaths, files) << run.console.toStdString();
    keepComposerCaptures(files);
    QList<QImage> images;
    for (const QString &f : files) {
        images << QImage(f);
        ASSERT_FALSE(images.last().isNull()) << f.toStdString();
    }
    const double ratio = images[0].width() / 1200.0;
    // The gallery's page in each brightness.
    EXPECT_GT(test::captureBandLightness(images[0], int(4 * ratio)), 0.9);
    EXPECT_LT(test::captureBandLightness(images[1], int(4 * ratio)), 0.15);
    // The popup opened above the file chip, 480 wide (room enough right of the chip), inside
    // the window and over the page, on the popup card's ground of each brightness.
    const QList<ComposerOpenTray> open = composerOpenTrays(run.console);
    ASSERT_EQ(open.size(), 2) << run.console.toStdString();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(open[i].tray, QStringLiteral("files"));
        EXPECT_EQ(open[i].at.width(), 480);
        EXPECT_GE(open[i].at.height(), 120);
        EXPECT_TRUE(QRect(0, 0, 1200, 800).contains(open[i].at)) << open[i].at.x() << "," << open[i].at.y();
    }
    EXPECT_GT(composerCaptureLightness(images[2], open[0].at, ratio), 0.8);
    EXPECT_LT(composerCaptureLightness(images[3], open[1].at, ratio), 0.3);
#endif
}

TEST(AiComposerCaptures, ThePhoneSheetsOpenOverTheToolsRowAtPhoneSizeLightAndDark) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    QTemporaryDir out;
    QStringList routes, files;
    for (const char *tray : {"spec-sheet", "todo-sheet", "files-sheet"})
        for (const char *brightness : {"light", "dark"}) {
            const QString route = QStringLiteral("/debug/ai-composer/open/%1/%2").arg(QString::fromUtf8(tray), QString::fromUtf8(brightness));
            routes << route;
            files << out.filePath(QString(route).replace(u'/', u'_').replace(u'-', u'_') + QStringLiteral(".png"));
        }
    test::ScreenshotRunOptions options;
    options.extraArguments << QStringLiteral("--screenshot-size=390x760");
    const test::ScreenshotRun run = test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), routes, out.path(), options);
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths, files) << run.console.toStdString();
    keepComposerCaptures(files);
    const QList<ComposerOpenTray> open = composerOpenTrays(run.console);
    ASSERT_EQ(open.size(), 6) << run.console.toStdString();
    const QStringList trays{QStringLiteral("spec-sheet"), QStringLiteral("todo-sheet"), QStringLiteral("files-sheet")};
    for (int i = 0; i < 6; ++i) {
        const QImage image(files[i]);
        ASSERT_FALSE(image.isNull()) << files[i].toStdString();
        const double ratio = image.width() / 390.0;
        EXPECT_EQ(open[i].tray, trays[i / 2]);
        // Along the bottom edge, most of the width, 65 % (to-do 70 %) of the window's height at most.
        const QRect at = open[i].at;
        EXPECT_GE(at.width(), 350) << open[i].tray.toStdString();
        EXPECT_LE(at.bottom(), 760);
        EXPECT_GE(at.bottom(), 700);
        EXPECT_LE(at.height(), int(760 * 0.7) + 1);
        EXPECT_GE(at.height(), 300);
        const double light = composerCaptureLightness(image, at, ratio);
        if (i % 2 == 0)
            EXPECT_GT(light, 0.8) << open[i].tray.toStdString();
        else
            EXPECT_LT(light, 0.3) << open[i].tray.toStdString();
        // Above the sheet the page lies under the dimmed backdrop.
        const double above = composerCaptureLightness(image, QRect(0, 40, 390, std::max(1, at.top() - 80)), ratio);
        EXPECT_LT(above, light + (i % 2 == 0 ? 0 : 0.2)) << open[i].tray.toStdString();
    }
#endif
}
