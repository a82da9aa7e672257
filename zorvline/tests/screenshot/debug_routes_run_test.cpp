// The debug pages as the real program shows them in screenshot mode, many in one run.
#include "testsupport/screenshot_run.h"
#include "zorvline_shared/json.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The share of pixels, sampled on a grid, that differ between the same rectangle of two images.
double debugRunDifference(const QImage &a, const QImage &b, const QRect &area) {
    int differing = 0, total = 0;
    for (int y = area.top(); y <= area.bottom(); y += 3)
        for (int x = area.left(); x <= area.right(); x += 3) {
            ++total;
            differing += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        }
    return total ? double(differing) / total : 0;
}

// The stored configuration box of the user living in `home`; empty when there is none.
QByteArray debugRunStoredConfig(const QString &home) {
    QDirIterator it(home, {QStringLiteral("config.box")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    if (!it.hasNext())
        return {};
    QFile f(it.next());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// One run of the status-bar debug pages made its fixture space the user's current one, wrote
// the user's countdown keys and left its temporary folder behind.
TEST(DebugRoutesRun, DebugPagesLeaveTheUsersStoredConfigurationAndNoFolderBehind) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    zorv::test::ScreenshotRunOptions options;
    options.home = std::make_shared<QTemporaryDir>();
    const QString temp = options.home->filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(temp));
    options.environment.insert(QStringLiteral("TMPDIR"), temp);
    const QString exe = QStringLiteral(ZORVLINE_PROGRAM);
    QTemporaryDir out;

    // A start as usual: the user's default space is made and current.
    const auto first = zorv::test::runScreenshots(exe, {QStringLiteral("/note")}, out.path(), options);
    ASSERT_TRUE(first.finished) << first.console.toStdString();
    const QByteArray stored = debugRunStoredConfig(options.home->path());
    ASSERT_FALSE(stored.isEmpty()) << first.console.toStdString();
    const zorv::Json before = zorv::Json::parse(stored.toStdString());

    const QStringList debugRoutes = {QStringLiteral("/debug/status-bar"), QStringLiteral("/debug/status-bar/sync-popup"),
                                     QStringLiteral("/debug/status-bar/todo-popup")};
    const auto debug = zorv::test::runScreenshots(exe, debugRoutes, out.path(), options);
    ASSERT_TRUE(debug.finished) << debug.console.toStdString();
    EXPECT_EQ(debug.exitCode, 0) << debug.console.toStdString();
    EXPECT_EQ(debug.pngPaths.size(), debugRoutes.size()) << debug.console.toStdString();
    const zorv::Json afterDebug = zorv::Json::parse(debugRunStoredConfig(options.home->path()).toStdString());
    EXPECT_EQ(afterDebug.dump(), before.dump());
    EXPECT_TRUE(QDir(temp).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        << QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join(u' ').toStdString();

    // The next start finds the user's space current and the countdown as it was.
    const auto next = zorv::test::runScreenshots(exe, {QStringLiteral("/note")}, out.path(), options);
    ASSERT_TRUE(next.finished) << next.console.toStdString();
    const QByteArray nextStored = debugRunStoredConfig(options.home->path());
    const zorv::Json after = zorv::Json::parse(nextStored.toStdString());
    EXPECT_EQ(after.dump(), before.dump());
    EXPECT_EQ(QString::fromUtf8(nextStored).contains(QStringLiteral("演示空间")), false);
#endif
}

// The update dialog once stayed open after its page was popped: every later capture of the
// run showed it over its own page.
TEST(DebugRoutesRun, EveryDebugPageOfOneRunShowsAlone) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    const QStringList routes = {
        QStringLiteral("/debug/desktop-kit"),        QStringLiteral("/debug/update-dialog"),
        QStringLiteral("/debug/desktop-kit/dark"),   QStringLiteral("/debug/desktop-kit/light"),
        QStringLiteral("/debug/richtext-editor"),    QStringLiteral("/debug/richtext-editor/dark"),
        QStringLiteral("/debug/richtext-editor/light"), QStringLiteral("/debug/mindmap"),
        QStringLiteral("/debug/status-bar"),         QStringLiteral("/debug/status-bar/sync-popup"),
        QStringLiteral("/debug/status-bar/todo-popup"), QStringLiteral("/debug/page-frame"),
        QStringLiteral("/debug/page-frame/drawer"),  QStringLiteral("/debug/page-table"),
        QStringLiteral("/debug/file-picker"),        QStringLiteral("/debug/file-picker/grid"),
    };
    QTemporaryDir out;
    const auto run = zorv::test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), routes, out.path());
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), routes.size()) << run.console.toStdString();
    QList<QImage> shots;
    for (const QString &path : run.pngPaths)
        shots << QImage(path);
    // Every later page differs from the dialog's capture where the dialog's card was.
    const QImage &dialog = shots[1];
    ASSERT_FALSE(dialog.isNull());
    const QRect card(dialog.width() / 2 - 150, dialog.height() / 2 - 200, 300, 400);
    for (int i = 2; i < shots.size(); ++i) {
        SCOPED_TRACE(routes[i].toStdString());
        ASSERT_FALSE(shots[i].isNull());
        ASSERT_EQ(shots[i].size(), dialog.size());
        EXPECT_GT(debugRunDifference(shots[i], dialog, card), 0.3) << "the update dialog is still shown";
    }
#endif
}
