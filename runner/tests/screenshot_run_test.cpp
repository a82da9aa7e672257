// The screenshot mode of the real executable, on the test run's X display.
#include "testsupport/screenshot_run.h"
#include "testsupport/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorv;
using namespace std::chrono_literals;

namespace {
// Qt names its X11 platform plugin "xcb". Under another plugin, such as offscreen, this is false
// and each test below skips itself before it starts the program.
bool onXDisplay() { return QGuiApplication::platformName() == QStringLiteral("xcb"); }

// The window is 1200 x 800 logical pixels, captured at its device pixel ratio.
QSize expectedShotSize() {
    // The ratio is read in the test's own process, so the expected size holds for the program only
    // while both see the same screen scaling. At 1.25 the result is 1500 x 1000. Rounding matters
    // for ratios that leave a fraction of a pixel.
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    return QSize(qRound(1200 * ratio), qRound(800 * ratio));
}

// Samples each third pixel both ways, so a 1200 x 800 shot costs 400 x 267 = 106,800 reads instead
// of 960,000. The result is a lower bound: a colour found only between the sampled points is not
// counted. A null image has no rows and gives 0.
int colourCount(const QImage &image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

// Each expected line appears in the console after the one before it.
::testing::AssertionResult linesInOrder(const QString &console, const QStringList &expected) {
    // Lines are compared whole, so an expected line must match to the last character. Other output
    // may stand between two expected lines.
    const QStringList lines = console.split(u'\n');
    // The position only moves forward over the whole list, which is what enforces the order: a
    // line found before an earlier expected one is already passed and cannot match.
    qsizetype at = 0;
    for (const QString &want : expected) {
        while (at < lines.size() && lines[at] != want)
            ++at;
        if (at == lines.size())
            return ::testing::AssertionFailure() << "missing or out of order: " << want.toStdString() << "\n--- console:\n"
                                                 << console.toStdString();
        // Steps past the match so that one console line cannot serve two expected ones. The first
        // test relies on this: it lists the output folder line twice, and the console must hold it
        // twice.
        ++at;
    }
    return ::testing::AssertionSuccess();
}

// A failed ASSERT here leaves only this helper, not the test that called it, so a caller goes on
// to its next check even when an image could not be loaded.
void expectWindowShot(const QString &path) {
    QImage image(path);
    ASSERT_FALSE(image.isNull()) << path.toStdString();
    EXPECT_EQ(image.size(), expectedShotSize()) << path.toStdString();
    // Not blank: the themed frame and the page's text.
    EXPECT_GT(colourCount(image), 8) << path.toStdString();
}
} // namespace

// Checks the run from three sides: the exit code, the list of saved files, and a console log whose
// byte counts must agree with the files on disk.
TEST(ScreenshotMode, TwoRoutesInOneRunAreSavedInOrderAndTheProcessEndsWithZero) {
    if (!onXDisplay())
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    QTemporaryDir out;
    const test::ScreenshotRun run =
        test::runScreenshots(QStringLiteral(ZORVLINE_EXE), {QStringLiteral("/note"), QStringLiteral("/mobile/settings")},
                             out.path());
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    // The file name is the route with its slashes turned into underscores: "/mobile/settings"
    // becomes "_mobile_settings.png".
    const QString note = out.filePath(QStringLiteral("_note.png"));
    const QString settings = out.filePath(QStringLiteral("_mobile_settings.png"));
    ASSERT_EQ(run.pngPaths, QStringList({note, settings})) << run.console.toStdString();
    // The sizes are read once the run has finished, when the files no longer grow, and go into the
    // expected "bytes" lines below.
    const QString noteSize = QString::number(QFileInfo(note).size());
    const QString settingsSize = QString::number(QFileInfo(settings).size());
    EXPECT_TRUE(linesInOrder(run.console, {
                                              QStringLiteral("[AutoScreenshot] 目标页面: 2 个"),
                                              QStringLiteral("[AutoScreenshot]   - _note: /note"),
                                              QStringLiteral("[AutoScreenshot]   - _mobile_settings: /mobile/settings"),
                                              QStringLiteral("[AutoScreenshot] 开始自动截图..."),
                                              QStringLiteral("[AutoScreenshot] 输出目录: ") + out.path(),
                                              QStringLiteral("[AutoScreenshot] 开始截图循环..."),
                                              QStringLiteral("[AutoScreenshot] (1/2) 正在截取: _note"),
                                              QStringLiteral("[AutoScreenshot] 已保存: %1 (%2 bytes)").arg(note, noteSize),
                                              QStringLiteral("[AutoScreenshot] (2/2) 正在截取: _mobile_settings"),
                                              QStringLiteral("[AutoScreenshot] 已保存: %1 (%2 bytes)").arg(settings, settingsSize),
                                              QStringLiteral("[AutoScreenshot] 截图完成: 成功 2, 失败 0"),
                                              QStringLiteral("[AutoScreenshot] 输出目录: ") + out.path(),
                                              QStringLiteral("[AutoScreenshot] 自动退出..."),
                                          }));
    expectWindowShot(note);
    expectWindowShot(settings);
    // Each shot shows its own route (today the not-found page names the location).
    EXPECT_NE(QImage(note), QImage(settings));
}

// The variable alone, with an empty folder variable: one capture (not two) into the default folder.
TEST(ScreenshotMode, TheVariableCapturesOnceIntoTheDocumentsFolder) {
    if (!onXDisplay())
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    test::ScreenshotRunOptions options;
    options.environment.insert(QStringLiteral("ZORVLINE_SCREENSHOT"), QStringLiteral("/note"));
    options.environment.insert(QStringLiteral("ZORVLINE_SCREENSHOT_DIR"), QStringLiteral(""));
    // No routes and no folder are passed here, so the route can come only from the variable.
    const test::ScreenshotRun run = test::runScreenshots(QStringLiteral(ZORVLINE_EXE), {}, QString(), options);
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    const QString folder = QDir(run.home->path()).filePath(QStringLiteral("Documents/screenshots"));
    // The whole list is compared, so a second capture under another name fails here too. The
    // "(1/1)" line below checks the count from the program's side.
    ASSERT_EQ(run.pngPaths, QStringList({folder + QStringLiteral("/_note.png")})) << run.console.toStdString();
    EXPECT_TRUE(linesInOrder(run.console, {
                                              QStringLiteral("[AutoScreenshot] 通过环境变量激活: /note"),
                                              QStringLiteral("[AutoScreenshot] 目标页面: 1 个"),
                                              QStringLiteral("[AutoScreenshot]   - _note: /note"),
                                              QStringLiteral("[AutoScreenshot] 开始自动截图..."),
                                              QStringLiteral("[AutoScreenshot] 开始截图循环..."),
                                              QStringLiteral("[AutoScreenshot] (1/1) 正在截取: _note"),
                                              QStringLiteral("[AutoScreenshot] 截图完成: 成功 1, 失败 0"),
                                              QStringLiteral("[AutoScreenshot] 输出目录: ") + folder,
                                          }));
    expectWindowShot(run.pngPaths.value(0));
}

TEST(ScreenshotMode, ARunThatSavesNothingEndsWithOne) {
    if (!onXDisplay())
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    QTemporaryDir out;
    // A folder stands where the file would go.
    ASSERT_TRUE(QDir(out.path()).mkdir(QStringLiteral("_note.png")));
    // The directory made above already holds the name "_note.png", so the image cannot be written
    // there and the only capture fails.
    const test::ScreenshotRun run = test::runScreenshots(QStringLiteral(ZORVLINE_EXE), {QStringLiteral("/note")}, out.path());
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 1) << run.console.toStdString();
    EXPECT_TRUE(run.pngPaths.isEmpty());
    // Only the start of the line is fixed, as the reason for the failure follows it. That is why
    // this is a substring check and not part of the ordered lines.
    EXPECT_TRUE(run.console.contains(QStringLiteral("[AutoScreenshot] 截取失败 _note: "))) << run.console.toStdString();
    EXPECT_TRUE(linesInOrder(run.console, {QStringLiteral("[AutoScreenshot] 截图完成: 成功 0, 失败 1"),
                                           QStringLiteral("[AutoScreenshot] 自动退出...")}));
    // The obstacle must still be a directory: the failed save may not replace it with a file.
    EXPECT_TRUE(QFileInfo(out.filePath(QStringLiteral("_note.png"))).isDir());
}

// With the program already running for this user, a screenshot run cannot happen: it says so and fails.
TEST(ScreenshotMode, ARunWhileTheProgramRunsEndsWithOne) {
    if (!onXDisplay())
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    // Both processes get this one home, since the single-instance lock lives under it. With a home
    // of its own the second run would find no running program and take its shot normally. Declared
    // before the process, the folder also outlives it.
    auto home = std::make_shared<QTemporaryDir>();
    QProcess first;
    first.setProcessEnvironment(test::freshUserEnvironment(home->path()));
    first.setProcessChannelMode(QProcess::MergedChannels);
    first.start(QStringLiteral(ZORVLINE_EXE), {});
    QString firstOutput;
    // The screenshot run may start only after the first program has logged its window, or it could
    // be the one to come up first.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            // Each read drains the pipe, so the pieces are gathered: the awaited text may arrive
            // split over two reads.
            firstOutput += QString::fromUtf8(first.readAll());
            return firstOutput.contains(QStringLiteral("window setBackgroundColor"));
        },
        30s))
        << firstOutput.toStdString();

    QTemporaryDir out;
    test::ScreenshotRunOptions options;
    options.home = home;
    options.timeout = 30s;
    const test::ScreenshotRun run =
        test::runScreenshots(QStringLiteral(ZORVLINE_EXE), {QStringLiteral("/note")}, out.path(), options);
    EXPECT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 1) << run.console.toStdString();
    EXPECT_TRUE(run.console.contains(QStringLiteral("[AutoScreenshot] 已有实例在运行，无法截图，自动退出...")))
        << run.console.toStdString();
    // The refused run must leave nothing behind, not even a partial file.
    EXPECT_TRUE(QDir(out.path()).isEmpty());
    EXPECT_EQ(first.state(), QProcess::Running);

    // Asks the program to end and waits up to five seconds before killing it, so that it is gone
    // before the shared home is removed.
    first.terminate();
    if (!first.waitForFinished(5000)) {
        first.kill();
        first.waitForFinished();
    }
}
