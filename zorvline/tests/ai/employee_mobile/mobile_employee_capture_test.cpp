// The phone's employee pages over the fixture of "/debug/ai-employee-config/<scene>" (8
// employees with long CJK names and descriptions, 12 skills, 5 MCP servers, 15 model
// configurations), captured by the real program on a 390 x 844 window and at 320 x 320, in
// both brightnesses.
#include "testsupport/screenshot_run.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

namespace {

// The lightness of the page's own ground: the window's leftmost columns, outside the cards.
double mobileEmployeeCaptureGround(const QImage &image) {
    // Samples columns 1 to 4 on every fourth row, leaving out the top 60 rows and the bottom 10. A
    // picture 844 high gives 194 rows and 776 samples.
    double sum = 0;
    int n = 0;
    for (int y = 60; y < image.height() - 10; y += 4)
        for (int x = 1; x < 5; ++x, ++n)
            sum += QColor(image.pixel(x, y)).lightnessF();
    // A picture 70 rows high or less gives no samples, and 0 is returned instead of dividing by
    // zero.
    return n ? sum / n : 0;
}

// Counts the points of a 5-pixel grid that stand out from the page, light ones on a dark page and
// dark ones on a light page. An empty page gives a count near zero, which is how a page that drew
// nothing is noticed.
int mobileEmployeeCaptureInk(const QImage &image, bool dark) {
    int inked = 0;
    for (int y = 0; y < image.height(); y += 5)
        for (int x = 0; x < image.width(); x += 5) {
            const int l = QColor(image.pixel(x, y)).lightness();
            inked += dark ? l > 150 : l < 130;
        }
    return inked;
}

} // namespace

// One run of the program per size and brightness, so that the four can run side by side.
struct EmployeeCaptureRun {
    // The text, such as 390x844, is used as it stands in the program's argument, the kept file's
    // name and the test's name.
    const char *size;
    const char *brightness;
};

class EmployeeConfigCaptures : public ::testing::TestWithParam<EmployeeCaptureRun> {};

TEST_P(EmployeeConfigCaptures, ThePhonePagesAreCapturedByTheRealProgram) {
#ifndef ZORVLINE_PROGRAM
    // Without the program's path at build time the case is skipped, not failed.
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    const QStringList scenes{QStringLiteral("phone-list"),          QStringLiteral("phone-create"),
                             QStringLiteral("phone-detail"),        QStringLiteral("phone-detail-skills"),
                             QStringLiteral("phone-detail-mcp"),    QStringLiteral("phone-detail-permission"),
                             QStringLiteral("phone-model-config"),  QStringLiteral("phone-model-new"),
                             QStringLiteral("phone-model-edit"),    QStringLiteral("phone-mcp-edit"),
                             QStringLiteral("phone-skill-edit")};
    const char *size = GetParam().size;
    // Wrapped in QByteArray so that the characters are compared and not the pointers.
    const bool dark = QByteArray(GetParam().brightness) == "dark";
    // Both lists grow together, so index i means the same scene in names, in routes and in the
    // pictures, which are read in the order of the routes.
    QStringList routes, names;
    for (const QString &scene : scenes) {
        names << scene + u'-' + QString::fromLatin1(GetParam().brightness);
        routes << QStringLiteral("/debug/ai-employee-config/") + names.last();
    }
    zorv::test::ScreenshotRunOptions options;
    options.extraArguments << QStringLiteral("--screenshot-size=") + QString::fromLatin1(size);
    QTemporaryDir out;
    const auto run = zorv::test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), routes, out.path(), options);
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    // Must stop the test, because the loop below indexes the pictures by the number of routes.
    ASSERT_EQ(run.pngPaths.size(), routes.size()) << run.console.toStdString();
    // An exit code of zero and a full set of pictures are not enough: either of these two console
    // messages also fails the run.
    EXPECT_FALSE(run.console.contains(QStringLiteral("the fixture could not be made"))) << run.console.toStdString();
    EXPECT_FALSE(run.console.contains(QStringLiteral("[EmployeeTabDebugPage] not shown"))) << run.console.toStdString();
    // The temporary directory is removed with its object, so the pictures are copied to a place
    // that stays for viewing.
    const QString kept = QDir::tempPath() + QStringLiteral("/mobile-employee-captures");
    QDir().mkpath(kept);
    for (int i = 0; i < routes.size(); ++i) {
        const QImage image(run.pngPaths[i]);
        ASSERT_FALSE(image.isNull()) << run.pngPaths[i].toStdString();
        const double ground = mobileEmployeeCaptureGround(image);
        // The limits leave a gap, so a ground of 0.5 fails in both brightnesses.
        EXPECT_TRUE(dark ? ground < 0.35 : ground > 0.65) << names[i].toStdString() << " " << ground;
        // The small window has 64 x 64 = 4096 grid points and the large one 78 x 169 = 13182,
        // hence the lower bar for the small one.
        EXPECT_GT(mobileEmployeeCaptureInk(image, dark), QByteArray(size) == "320x320" ? 40 : 100) << names[i].toStdString();
        const QString name = kept + u'/' + QString::fromLatin1(size) + u'-' + names[i] + QStringLiteral(".png");
        // QFile::copy does not overwrite, so a picture from an earlier run has to go first. Size
        // and brightness in the name keep parallel runs apart.
        QFile::remove(name);
        QFile::copy(run.pngPaths[i], name);
    }
#endif
}

INSTANTIATE_TEST_SUITE_P(SizesAndBrightnesses, EmployeeConfigCaptures,
                         ::testing::Values(EmployeeCaptureRun{"390x844", "light"}, EmployeeCaptureRun{"390x844", "dark"},
                                           EmployeeCaptureRun{"320x320", "light"}, EmployeeCaptureRun{"320x320", "dark"}),
                         [](const ::testing::TestParamInfo<EmployeeCaptureRun> &info) {
                             // Test names may hold only letters, digits and underscores, hence
                             // 390x844_light with an underscore.
                             return std::string(info.param.size) + '_' + info.param.brightness;
                         });
