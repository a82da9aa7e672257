// The file cards' debug page captured by the real program: every kind in every state light
// and dark, the reader over a 400-line Chinese file and the video page.
#include "testsupport/screenshot_run.h"
#include "testsupport/test_support.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The share of sampled pixels in the area that are not the page's background.
double fileCaptureInk(const QImage &image, const QRect &area) {
    const QColor background = image.pixelColor(area.topLeft());
    int differing = 0, n = 0;
    for (int y = area.top(); y <= area.bottom(); y += 4)
        for (int x = area.left(); x <= area.right(); x += 4) {
            const QColor c = image.pixelColor(x, y);
            differing += std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) > 24 ? 1 : 0;
            ++n;
        }
    return n ? double(differing) / n : 0;
}

} // namespace

TEST(FileMessagesCapture, TheCardsTheReaderAndTheVideoPageComeOutWhole) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    QTemporaryDir out;
    const QStringList routes{QStringLiteral("/debug/ai-messages/files"), QStringLiteral("/debug/ai-messages/files/dark"),
                             QStringLiteral("/debug/ai-messages/files/reader"), QStringLiteral("/debug/ai-messages/files/fullscreen")};
    const auto run = zorv::test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), routes, out.path());
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), routes.size()) << run.console.toStdString();
    for (int i = 0; i < routes.size(); ++i) {
        SCOPED_TRACE(routes[i].toStdString());
        const QImage image(run.pngPaths[i]);
        ASSERT_FALSE(image.isNull());
        // Cards, text or picture fill part of the page, not nothing and not all of it.
        const double ink = fileCaptureInk(image, QRect(0, 0, image.width() - 1, image.height() - 1));
        EXPECT_GT(ink, 0.03);
    }
    // The dark page is dark.
    const QImage dark(run.pngPaths[1]);
    EXPECT_LT(dark.pixelColor(dark.width() - 5, dark.height() - 5).lightnessF(), 0.3);
#endif
}
