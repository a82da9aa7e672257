// The debug pages as the real program shows them in screenshot mode, many in one run.
#include "testsupport/screenshot_run.h"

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

} // namespace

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
        QStringLiteral("/debug/richtext-editor"),    QStringLiteral("/debug/mindmap"),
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
