// The drawboard pages of the screenshot mode, captured by the real program in both
// brightnesses: the editor page (the sticky note's yellow, the deleted card's grey ground, the
// dark or light ground of the page), the note preview of a board card, the phone's text dialog
// and the phone page with its colour popup, inspector and tool sheets.
#include "testsupport/screenshot_run.h"
#include "testsupport/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

namespace {

// Captures of a light and a dark route, at the scale of a window of the base width (ratio).
struct DrawboardCaptures {
    QImage light;
    QImage dark;
    double ratio = 1;
};

// Why the captures cannot run here; empty when they can.
std::string drawboardCaptureSkipReason() {
#ifndef ZORVLINE_PROGRAM
    return "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return "needs an X display (the test command runs one with xvfb-run)";
    return {};
#endif
}

// Runs the real program over the two routes (light first) and keeps the files beside the test
// run for a look; none, with the failure recorded, when the run did not give two pictures.
std::optional<DrawboardCaptures> captureDrawboardRoutes(const QString &lightRoute, const QString &darkRoute,
                                                        const QStringList &extraArguments = {}, double baseWidth = 1200) {
#ifndef ZORVLINE_PROGRAM
    return std::nullopt;
#else
    QTemporaryDir out;
    zorv::test::ScreenshotRunOptions options;
    options.extraArguments = extraArguments;
    const zorv::test::ScreenshotRun run =
        zorv::test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), {lightRoute, darkRoute}, out.path(), options);
    EXPECT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    if (run.pngPaths.size() != 2) {
        ADD_FAILURE() << "expected two captures\n" << run.console.toStdString();
        return std::nullopt;
    }
    DrawboardCaptures captures{QImage(run.pngPaths[0]), QImage(run.pngPaths[1])};
    if (captures.light.isNull() || captures.dark.isNull()) {
        ADD_FAILURE() << "a capture could not be read";
        return std::nullopt;
    }
    captures.ratio = captures.light.width() / baseWidth;
    for (const QString &png : run.pngPaths) {
        const QString name = QStringLiteral("zorvline") + QFileInfo(png).fileName();
        QFile::remove(QDir::current().absoluteFilePath(name));
        QFile::copy(png, QDir::current().absoluteFilePath(name));
    }
    return captures;
#endif
}

} // namespace

TEST(DrawboardDebugPage, CapturedByTheRealProgramLightAndDark) {
    if (const std::string why = drawboardCaptureSkipReason(); !why.empty())
        GTEST_SKIP() << why;
    const auto shots = captureDrawboardRoutes(QStringLiteral("/debug/drawboard/light"), QStringLiteral("/debug/drawboard/dark"));
    ASSERT_TRUE(shots);
    const double r = shots->ratio;
    for (const QImage &image : {shots->light, shots->dark}) {
        // The sticky note's fill and the deleted card's grey ground.
        EXPECT_GT(zorv::test::captureColourCount(image, 0xFFEFA8), int(2000 * r * r));
        EXPECT_GT(zorv::test::captureColourCount(image, 0xF8FAFC), int(2000 * r * r));
    }
    // The canvas ground below the board.
    EXPECT_LT(qGray(shots->dark.pixel(int(600 * r), int(650 * r))), 80);
    EXPECT_GT(qGray(shots->light.pixel(int(600 * r), int(650 * r))), 200);
}

// The note preview of a board card: the dialog's surface over the dimmed page, the board inside it.
TEST(DrawboardDebugPage, ThePreviewIsCapturedByTheRealProgramLightAndDark) {
    if (const std::string why = drawboardCaptureSkipReason(); !why.empty())
        GTEST_SKIP() << why;
    const auto shots =
        captureDrawboardRoutes(QStringLiteral("/debug/drawboard/preview/light"), QStringLiteral("/debug/drawboard/preview/dark"));
    ASSERT_TRUE(shots);
    const double r = shots->ratio;
    // The header of the 720 x 604 dialog (its surface), the board's sticky note inside it.
    EXPECT_EQ(QColor(shots->light.pixel(int(700 * r), int(140 * r))).rgb() & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_LT(qGray(shots->dark.pixel(int(700 * r), int(140 * r))), 40);
    for (const QImage &image : {shots->light, shots->dark})
        EXPECT_GT(zorv::test::captureColourCount(image, 0xFFEFA8), int(1000 * r * r));
    // The dimmed page beside the dialog.
    EXPECT_LT(qGray(shots->light.pixel(int(100 * r), int(400 * r))), 160);
}

// The phone's text dialog: its colour row (red, the blue chosen) on a light or dark ground.
TEST(DrawboardDebugPage, TheTextDialogIsCapturedByTheRealProgramLightAndDark) {
    if (const std::string why = drawboardCaptureSkipReason(); !why.empty())
        GTEST_SKIP() << why;
    const auto shots =
        captureDrawboardRoutes(QStringLiteral("/debug/drawboard/text/light"), QStringLiteral("/debug/drawboard/text/dark"));
    ASSERT_TRUE(shots);
    const double r = shots->ratio;
    for (const QImage &image : {shots->light, shots->dark}) {
        EXPECT_GT(zorv::test::captureColourCount(image, 0xEF4444), int(600 * r * r));
        EXPECT_GT(zorv::test::captureColourCount(image, 0x3B82F6), int(600 * r * r));
    }
    // The page's ground below the controls.
    EXPECT_GT(qGray(shots->light.pixel(int(600 * r), int(750 * r))), 200);
    EXPECT_LT(qGray(shots->dark.pixel(int(600 * r), int(750 * r))), 60);
}

// The phone page in a 390 x 760 window: the colour popup over the tool bar (its red swatch),
// the inspector of a shape (two of its pale swatches, the sheet's surface) and, dark, the
// tool sheet and the shape library.
TEST(DrawboardDebugPage, ThePhonePageAndItsSheetsAreCapturedByTheRealProgram) {
    if (const std::string why = drawboardCaptureSkipReason(); !why.empty())
        GTEST_SKIP() << why;
    const QStringList phone = {QStringLiteral("--screenshot-size=390x760")};
    const auto popup = captureDrawboardRoutes(QStringLiteral("/mobile/debug/drawboard"),
                                              QStringLiteral("/mobile/debug/drawboard/color-dark"), phone, 390);
    ASSERT_TRUE(popup);
    double r = popup->ratio;
    for (const QImage &image : {popup->light, popup->dark})
        EXPECT_GT(zorv::test::captureColourCount(image, 0xEF4444), int(500 * r * r));
    // The page's ground above the tool bar.
    EXPECT_GT(qGray(popup->light.pixel(int(195 * r), int(100 * r))), 200);
    EXPECT_LT(qGray(popup->dark.pixel(int(195 * r), int(100 * r))), 60);

    const auto inspector = captureDrawboardRoutes(QStringLiteral("/mobile/debug/drawboard/inspector-light"),
                                                  QStringLiteral("/mobile/debug/drawboard/inspector-dark"), phone, 390);
    ASSERT_TRUE(inspector);
    r = inspector->ratio;
    for (const QImage &image : {inspector->light, inspector->dark}) {
        EXPECT_GT(zorv::test::captureColourCount(image, 0xDFF4EE), int(2500 * r * r));
        EXPECT_GT(zorv::test::captureColourCount(image, 0xF7E6EE), int(2500 * r * r));
    }
    // The sheet's surface beside the action row.
    EXPECT_GT(qGray(inspector->light.pixel(int(8 * r), int(700 * r))), 230);
    EXPECT_LT(qGray(inspector->dark.pixel(int(8 * r), int(700 * r))), 50);

    const auto sheets = captureDrawboardRoutes(QStringLiteral("/mobile/debug/drawboard/tools-dark"),
                                               QStringLiteral("/mobile/debug/drawboard/shapes-dark"), phone, 390);
    ASSERT_TRUE(sheets);
    // Two different sheets over the dimmed dark page.
    EXPECT_NE(sheets->light, sheets->dark);
    for (const QImage &image : {sheets->light, sheets->dark})
        EXPECT_LT(qGray(image.pixel(int(8 * r), int(700 * r))), 50);
}
