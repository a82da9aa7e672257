// The mock screens behind their debug routes, captured by the real program light and dark.
#include "testsupport/screenshot_run.h"
#include "testsupport/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

using namespace zorv;

namespace {
// Where each page placed its mock, as the page reports it: "<name> <brightness>" → window rectangle.
std::map<QString, QRect> mockRoutePlacements(const QString &console) {
    // Static, so the pattern is compiled once. Only the position may be negative. A report of
    // "ai_team_main dark at 100,100,1200,700" gives the key "ai_team_main dark" and the rectangle
    // (100, 100) with size 1200 x 700.
    static const QRegularExpression line(
        QStringLiteral(R"(\[ScreenshotMockPage\] (\S+) (\S+) at (-?\d+),(-?\d+),(\d+),(\d+))"));
    std::map<QString, QRect> out;
    for (auto it = line.globalMatch(console); it.hasNext();) {
        const auto m = it.next();
        // When a key is reported more than once, the last rectangle counts.
        out[m.captured(1) + u' ' + m.captured(2)] =
            QRect(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    }
    return out;
}

// The point is relative to the mock's corner in logical pixels, and the sum is scaled to image
// pixels. With ratio 2, a mock at (100, 100) and the point (32, 400) read image pixel (264, 1000).
QColor mockRoutePixel(const QImage &image, double ratio, const QRect &mock, QPointF at) {
    return QColor(image.pixel(int((mock.x() + at.x()) * ratio), int((mock.y() + at.y()) * ratio)));
}
} // namespace

TEST(ScreenshotMockRoutes, CapturedByTheRealProgramAtTheirDefaultSizeLightAndDark) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    QTemporaryDir out;
    test::ScreenshotRunOptions options;
    // The window must be larger than the biggest mock, 1200 x 700, so that page is left around it.
    // The width of 1400 is used again below to work out the pixel ratio.
    options.extraArguments = {QStringLiteral("--screenshot-size=1400x900")};
    const QStringList routes = {QStringLiteral("/debug/mock/ai_team_main"), QStringLiteral("/debug/mock/ai_team_main/dark"),
                                QStringLiteral("/debug/mock/create_project_dialog/dark"),
                                QStringLiteral("/debug/mock/task_timer_style_neu")};
    const test::ScreenshotRun run = test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), routes, out.path(), options);
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    // The code below takes picture i as that of route i, so the expected list has to keep the
    // order of the routes.
    ASSERT_EQ(run.pngPaths.size(), 4) << run.console.toStdString();
    const std::map<QString, QRect> placed = mockRoutePlacements(run.console);
    // A route that names no brightness is reported with the word "default".
    const struct {
        const char *key;
        QSize size;
    } expected[] = {{"ai_team_main default", {1200, 700}},
                    {"ai_team_main dark", {1200, 700}},
                    {"create_project_dialog dark", {440, 400}},
                    {"task_timer_style_neu default", {300, 380}}};
    QList<QImage> images;
    QList<QRect> rects;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].key);
        const auto it = placed.find(QString::fromLatin1(expected[i].key));
        ASSERT_NE(it, placed.end()) << run.console.toStdString();
        EXPECT_EQ(it->second.size(), expected[i].size);
        // Converting a null image gives a null image, so the check that follows also catches a
        // file that could not be read.
        images << QImage(run.pngPaths[i]).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(images.last().isNull());
        rects << it->second;
    }
    // Image pixels per logical pixel: a picture 2800 wide gives 2.0. The value from the first
    // picture serves for all four, which come from the same run.
    const double ratio = images[0].width() / 1400.0;
    // The rail's surface: light, then dark; the send button's gradient the same in both.
    EXPECT_GT(mockRoutePixel(images[0], ratio, rects[0], {32, 400}).lightness(), 200);
    EXPECT_LT(mockRoutePixel(images[1], ratio, rects[1], {32, 400}).lightness(), 60);
    // The point (1142, 668), written as distances from the right and bottom edges of the 1200 x
    // 700 mock.
    const QPointF send(1200 - 20 - 38, 700 - 32);
    const QColor lightSend = mockRoutePixel(images[0], ratio, rects[0], send);
    const QColor darkSend = mockRoutePixel(images[1], ratio, rects[1], send);
    // The differences of the three channels are added up, and a total of 6 leaves room for small
    // drawing differences but not for another colour.
    EXPECT_LE(std::abs(lightSend.red() - darkSend.red()) + std::abs(lightSend.green() - darkSend.green()) +
                  std::abs(lightSend.blue() - darkSend.blue()),
              6)
        << lightSend.name().toStdString() << " " << darkSend.name().toStdString();
    // Equal colours alone do not say which colour was hit; the strong blue does.
    EXPECT_GT(lightSend.blue(), 200);
    // The dialog's scrim darkens the page it covers; its card is the dark surface.
    const QColor page = QColor(images[2].pixel(int((rects[2].x() - 10) * ratio), int((rects[2].y() + 10) * ratio)));
    // Compares a point just inside the mock's corner with one ten pixels to the left of the mock.
    const QColor scrim = mockRoutePixel(images[2], ratio, rects[2], {3, 3});
    EXPECT_LT(scrim.lightness(), page.lightness());
    // (220, 200) is the middle of the 440 x 400 mock, where the card lies.
    EXPECT_LT(mockRoutePixel(images[2], ratio, rects[2], {220, 200}).lightness(), 60);
    // The timer: its ring's orange within the mock, nowhere outside it.
    int orange = 0, outside = 0;
    // Looks at every second pixel in both directions, a quarter of the picture.
    for (int y = 0; y < images[3].height(); y += 2)
        for (int x = 0; x < images[3].width(); x += 2) {
            const QColor c(images[3].pixel(x, y));
            // The distance from the ring's colour, summed over the channels; its blue is 0, so the
            // blue value is its own distance. (0xF5, 0x90, 0x05) is 6 + 4 + 5 = 15 away and
            // counts.
            if (std::abs(c.red() - 0xFB) + std::abs(c.green() - 0x8C) + std::abs(c.blue()) > 24)
                continue;
            (QRectF(rects[3]).contains(QPointF(x / ratio, y / ratio)) ? orange : outside) += 1;
        }
    EXPECT_GT(orange, 200);
    EXPECT_EQ(outside, 0);
    // The pictures go with the temporary folder unless this variable names a place to keep them.
    // Use an empty one, because QFile::copy does not replace a file that exists.
    if (const QString keep = qEnvironmentVariable("ZORV_MOCK_SHOTS_DIR"); !keep.isEmpty()) {
        QDir().mkpath(keep + QStringLiteral("/routes"));
        for (const QString &f : run.pngPaths)
            QFile::copy(f, keep + QStringLiteral("/routes/") + QFileInfo(f).fileName());
    }
#endif
}
