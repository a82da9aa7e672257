// The chat message views' debug page captured by the real program: each popup scene shows its
// popup, and a scene's popup is gone when the run moves on to the next page.
#include "testsupport/screenshot_run.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The share of sampled pixels that differ between two captures of one size.
double aiMessagesCaptureChange(const QImage &a, const QImage &b) {
    if (a.size() != b.size())
        return 1;
    int differing = 0, n = 0;
    for (int y = 0; y < a.height(); y += 4)
        for (int x = 0; x < a.width(); x += 4) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            differing += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue()) > 30 ? 1 : 0;
            ++n;
        }
    return n ? double(differing) / n : 0;
}

} // namespace

TEST(AiMessagesCaptures, EachSceneShowsItsPopupAndThePopupIsGoneOnTheNextPage) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    QTemporaryDir out;
    // The plain page first and last, the popup scenes between.
    const QStringList routes = {QStringLiteral("/debug/ai-messages/light/conversation"),
                                QStringLiteral("/debug/ai-messages/light/token"),
                                QStringLiteral("/debug/ai-messages/light/picker"),
                                QStringLiteral("/debug/ai-messages/light/full"),
                                QStringLiteral("/debug/ai-messages/light")};
    const auto run = zorv::test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), routes, out.path());
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), routes.size()) << run.console.toStdString();
    const QImage first(run.pngPaths[0]);
    ASSERT_FALSE(first.isNull());
    for (int i = 1; i < 4; ++i) {
        SCOPED_TRACE(routes[i].toStdString());
        // The popup (and the barrier of a modal one) covers part of the page.
        EXPECT_GT(aiMessagesCaptureChange(first, QImage(run.pngPaths[i])), 0.005);
    }
    // Back on the plain page: no popup is left over it (only the animations differ).
    EXPECT_LT(aiMessagesCaptureChange(first, QImage(run.pngPaths[4])), 0.01);
#endif
}
