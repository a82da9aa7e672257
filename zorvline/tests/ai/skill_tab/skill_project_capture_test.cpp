// The AI team page's skills and projects tabs and their phone pages over the fixture of
// "/debug/ai-team-tab/<scene>", captured by the real program in both brightnesses, at the
// window's usual size, on a phone-sized window and at 320 x 320.
#include "testsupport/screenshot_run.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One start of the program: all its scenes are captured at the same window size.
struct SkillProjectCaptureRun {
    const char *size; // --screenshot-size, none for the usual 1200 x 800
    QStringList scenes;
};

// Counts samples, not pixels, looking at every fifth pixel both ways: a 320 x 320 picture has 64 x
// 64 = 4096 of them. Ink is whatever stands out from the ground, so light samples count in dark
// scenes and dark samples in light ones.
int skillProjectCaptureInk(const QImage &image, bool dark) {
    int inked = 0;
    for (int y = 0; y < image.height(); y += 5)
        for (int x = 0; x < image.width(); x += 5) {
            const int l = QColor(image.pixel(x, y)).lightness();
            inked += dark ? l > 150 : l < 130;
        }
    return inked;
}

} // namespace

TEST(SkillProjectDebugPage, TheTabsAndPhonePagesAreCapturedByTheRealProgram) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    const QList<SkillProjectCaptureRun> runs = {
        {nullptr, {"skills-light", "skills-dark", "skills-config-light", "projects-light", "projects-dark"}},
        {"390x760", {"phone-skills-light", "phone-skills-dark", "phone-skill-edit-light", "phone-projects-light", "phone-projects-dark"}},
        {"320x320", {"skills-light", "projects-dark", "phone-skills-light", "phone-projects-light"}},
    };
    for (const SkillProjectCaptureRun &r : runs) {
        QStringList routes;
        for (const QString &scene : r.scenes)
            routes << QStringLiteral("/debug/ai-team-tab/") + scene;
        zorv::test::ScreenshotRunOptions options;
        // A null size leaves the argument out, and the program uses its usual window.
        if (r.size)
            options.extraArguments << QStringLiteral("--screenshot-size=") + QString::fromLatin1(r.size);
        // Each run gets its own folder, which is deleted at the end of the iteration; hence the
        // copies made below.
        QTemporaryDir out;
        const auto run = zorv::test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), routes, out.path(), options);
        ASSERT_TRUE(run.finished) << run.console.toStdString();
        EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
        // The loop below pairs picture i with scene i, so a missing picture has to stop the test
        // here.
        ASSERT_EQ(run.pngPaths.size(), routes.size()) << run.console.toStdString();
        // A page that failed to build may still be captured as a picture, so the console is
        // searched for the program's own messages too.
        EXPECT_FALSE(run.console.contains(QStringLiteral("the fixture could not be made"))) << run.console.toStdString();
        EXPECT_FALSE(run.console.contains(QStringLiteral("unknown scene"))) << run.console.toStdString();
        EXPECT_FALSE(run.console.contains(QStringLiteral("[SkillProjectDebugPage] no page"))) << run.console.toStdString();
        for (int i = 0; i < routes.size(); ++i) {
            const QImage image(run.pngPaths[i]);
            ASSERT_FALSE(image.isNull()) << run.pngPaths[i].toStdString();
            // The expected brightness is read from the scene's name, so a new dark scene must end
            // in "-dark".
            const bool dark = r.scenes[i].endsWith(QStringLiteral("-dark"));
            // Measured three quarters of the way down, at row 570 of a 760 pixel picture. A ground
            // between 0.35 and 0.65 fails in either brightness.
            const double ground = zorv::test::captureBandLightness(image, image.height() * 3 / 4);
            EXPECT_TRUE(dark ? ground < 0.35 : ground > 0.65) << r.scenes[i].toStdString() << " " << ground;
            // Cards and their texts, not an empty page.
            EXPECT_GT(skillProjectCaptureInk(image, dark), r.size && QByteArray(r.size) == "320x320" ? 40 : 150)
                << r.scenes[i].toStdString() << " " << run.pngPaths[i].toStdString();
            // Kept for looking at.
            const QString kept = QDir::tempPath() + QStringLiteral("/skill-project-captures");
            QDir().mkpath(kept);
            const QString name = kept + u'/' + QString::fromLatin1(r.size ? r.size : "1200x800") + u'-' + r.scenes[i] + QStringLiteral(".png");
            // QFile::copy() does not overwrite, so without the removal the picture of an earlier
            // run would stay.
            QFile::remove(name);
            QFile::copy(run.pngPaths[i], name);
        }
    }
#endif
}
