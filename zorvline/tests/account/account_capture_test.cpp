// The account routes and the screenshot-only account scenes (popup and
// dialogs, light and dark), captured by the real program.
#include "testsupport/screenshot_run.h"
#include "testsupport/test_support.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The mean lightness of the picture, 0 (black) to 255 (white).
double accountCaptureLightness(const QImage &image) {
    double sum = 0;
    int n = 0;
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7, ++n)
            sum += QColor(image.pixel(x, y)).lightness();
    return n ? sum / n : 0;
}

QString accountCaptureStem(const QString &route) {
    QString stem = route;
    stem.replace(u'/', u'_').replace(u'-', u'_');
    return stem + QStringLiteral(".png");
}

} // namespace

TEST(AccountScreens, CapturedLightAndDarkByTheRealProgram) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    const QStringList routes = {QStringLiteral("/login"),          QStringLiteral("/sign"),
                                QStringLiteral("/verify"),         QStringLiteral("/forgotPassword"),
                                QStringLiteral("/resetPassword"),  QStringLiteral("/user/info"),
                                QStringLiteral("/desktop/user/welcome")};
    const QStringList scenes = {QStringLiteral("popup"),           QStringLiteral("user-info-dialog"),
                                QStringLiteral("edit-profile"),    QStringLiteral("change-avatar"),
                                QStringLiteral("change-password"), QStringLiteral("login-dialog")};
    QStringList targets = routes;
    for (const QString &scene : scenes)
        targets << QStringLiteral("/debug/account/") + scene << QStringLiteral("/debug/account/") + scene + QStringLiteral("-dark");
    QTemporaryDir out;
    zorv::test::ScreenshotRunOptions options;
    options.timeout = std::chrono::minutes(6);
    const zorv::test::ScreenshotRun run =
        zorv::test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), targets, out.path(), options);
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), targets.size()) << run.console.toStdString();
    for (const QString &target : targets) {
        SCOPED_TRACE(target.toStdString());
        const QImage image(out.filePath(accountCaptureStem(target)));
        ASSERT_FALSE(image.isNull());
        EXPECT_GE(image.width(), 1200);
        const double lightness = accountCaptureLightness(image);
        // Dark scenes are dark; the others light (a dialog's barrier darkens them somewhat).
        if (target.endsWith(QStringLiteral("-dark")))
            EXPECT_LT(lightness, 80);
        else
            EXPECT_GT(lightness, 110);
    }
    // The sign-in page shows no not-found page.
    EXPECT_FALSE(run.console.contains(QStringLiteral("Page Not Found")));
#endif
}
