// Starts the real executable on the test run's X display and looks at its window.
#include "testsupport/test_support.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorv;

namespace {
// How many distinct colours a region shows; a blank window has one.
int distinctColours(const QImage &image, const QRect &region) {
    QSet<QRgb> colours;
    const QRect r = region.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int x = r.left(); x <= r.right(); x += 2)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}
} // namespace

TEST(Runner, StartsAndShowsItsMainWindow) {
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    QTemporaryDir home;
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(QStringLiteral(ZORVLINE_EXE), {});
    ASSERT_TRUE(app.waitForStarted(10000));

    QString output;
    const bool shown = test::waitUntil(
        [&] {
            output += QString::fromUtf8(app.readAll());
            return output.contains(QStringLiteral("window setBackgroundColor")) &&
                   output.contains(QStringLiteral("database dir:"));
        },
        std::chrono::seconds(30));
    ASSERT_TRUE(shown) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[INFO][")));
    EXPECT_TRUE(QDir(home.filePath(QStringLiteral("data/zorvline/databases/config_store"))).exists());

    // Capture the screen until the window has painted its content.
    QImage shot;
    const bool painted = test::waitUntil(
        [&] {
            shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            const QRect centre(shot.width() / 2 - 300, shot.height() / 2 - 200, 600, 400);
            return distinctColours(shot, centre) > 8;
        },
        std::chrono::seconds(20));
    const QString png = QDir::current().absoluteFilePath(QStringLiteral("zorvline_main_window.png"));
    shot.save(png);
    EXPECT_TRUE(painted) << "window not painted; screenshot in " << png.toStdString();

    app.terminate();
    if (!app.waitForFinished(5000)) {
        app.kill();
        app.waitForFinished();
    }
}
