// The import and export screens' debug routes captured by the real program: a dialog of each
// kind light and dark, the wizard's confirmation and the progress page of an ended batch.
#include "testsupport/screenshot_run.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(ImportDebugPages, CapturedByTheScreenshotRunnerLightAndDark) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    QTemporaryDir out;
    const QStringList routes = {QStringLiteral("/debug/import/zip-export-light"), QStringLiteral("/debug/import/zip-import-confirm-dark"),
                                QStringLiteral("/debug/import/note-md-completed-light"), QStringLiteral("/debug/import/doc-md-group-dark"),
                                QStringLiteral("/debug/import/zorvdoc-confirm-light"), QStringLiteral("/debug/import/wizard-confirm-dark"),
                                QStringLiteral("/debug/import/progress-light")};
    const auto run = zorv::test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), routes, out.path());
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), routes.size()) << run.console.toStdString();
    for (int i = 0; i < routes.size(); ++i) {
        const QImage shot(run.pngPaths[i]);
        ASSERT_FALSE(shot.isNull()) << routes[i].toStdString();
        const bool dark = routes[i].endsWith(QStringLiteral("-dark"));
        // The title bar's band follows the brightness; the dialogs' scenes dim the page under them.
        const double band = zorv::test::captureBandLightness(shot, 12);
        if (dark)
            EXPECT_LT(band, 0.3) << routes[i].toStdString();
        else
            EXPECT_GT(band, 0.3) << routes[i].toStdString();
    }
#endif
}
