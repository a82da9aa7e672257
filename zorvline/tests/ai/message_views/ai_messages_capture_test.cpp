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

// The mean lightness (0 to 1) of sampled pixels.
double aiMessagesCaptureLightness(const QImage &image) {
    double sum = 0;
    int n = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4) {
            sum += image.pixelColor(x, y).lightnessF();
            ++n;
        }
    return n ? sum / n : 0;
}

} // namespace

// A dark page right after a light one is dark: the page that goes after the next one is built
// no longer brings its own brightness back over the new page's.
TEST(AiMessagesCaptures, ADarkPageAfterALightOneShowsDark) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    QTemporaryDir out;
    const QStringList routes = {QStringLiteral("/debug/ai-messages/light/conversation"),
                                QStringLiteral("/debug/ai-messages/dark/conversation"),
                                QStringLiteral("/debug/ai-messages/dark/files"),
                                QStringLiteral("/debug/ai-messages/light")};
    const auto run = zorv::test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), routes, out.path());
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), routes.size()) << run.console.toStdString();
    for (int i = 0; i < routes.size(); ++i) {
        SCOPED_TRACE(routes[i].toStdString());
        const double lightness = aiMessagesCaptureLightness(QImage(run.pngPaths[i]));
        if (routes[i].contains(QStringLiteral("/dark")))
            EXPECT_LT(lightness, 0.35);
        else
            EXPECT_GT(lightness, 0.65);
    }
#endif
}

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
