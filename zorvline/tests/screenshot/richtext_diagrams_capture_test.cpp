// The diagram kinds' debug page: a route that exists only in screenshot mode, captured by the
// real program light and dark with every block showing its diagram.
#include "screenshot/screenshot_mode_fixture.h"
#include "core/route/route_table.h"
#include "testsupport/screenshot_run.h"
#include "core/screenshot/auto_screenshot.h"
#include "debug/richtext_diagrams_gallery.h"
#include "debug/screenshot_startup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorv;

// The gallery's pattern must be missing after a registration with the flag off and resolvable
// after one with it on. The samples are then read straight from the gallery, without running the
// program, to pin which diagram kinds it holds.
TEST(RichTextDiagramsGallery, RegisteredOnlyInScreenshotModeWithEveryKind) {
    const screenshot_test::NoScreenshotRoutesYet neverInScreenshotMode;
    AutoScreenshotRunner::resetForTests();
    registerScreenshotScreens();
    EXPECT_FALSE(RouteTable::extraPatterns().contains(RichTextDiagramsGallery::route));
    AutoScreenshotRunner::enabled = true;
    registerScreenshotScreens();
    // Turned off before resolving: the routes are expected to stay in the table, and later tests
    // start with the mode off.
    AutoScreenshotRunner::resetForTests();
    const auto dark = RouteTable::resolve(QStringLiteral("/debug/richtext-diagrams/dark"), {},
                                          [] { return QStringLiteral("space"); });
    ASSERT_TRUE(dark.state.has_value());
    EXPECT_EQ(dark.state->pattern, RichTextDiagramsGallery::brightnessRoute);
    QStringList headers;
    // The kind is the first word of a sample's first line: code opening with "pie title Pets"
    // would give "pie". A line of a single word is taken whole.
    for (const auto &[name, code] : RichTextDiagramsGallery::samples())
        headers << code.section(u'\n', 0, 0).section(u' ', 0, 0);
    // The lists are compared in order, so moving a sample fails as much as dropping one. These
    // nine kinds are also the nine in the "previews 9 of 9" text that the capture test looks for,
    // so a new kind changes both places.
    EXPECT_EQ(headers, (QStringList{"flowchart", "sequenceDiagram", "gantt", "timeline", "mindmap", "kanban", "pie",
                                    "radar-beta", "xychart-beta"}));
}

TEST(RichTextDiagramsGallery, CapturedLightAndDarkByTheRealProgram) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    QTemporaryDir out;
    // The first route names no brightness and stands for the light page; the second asks for dark
    // by name.
    const test::ScreenshotRun run = test::runScreenshots(
        QStringLiteral(ZORVLINE_PROGRAM),
        {QStringLiteral("/debug/richtext-diagrams"), QStringLiteral("/debug/richtext-diagrams/dark")}, out.path());
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    // With no brightness in the route there is none in the file name, so the light shot ends in
    // "diagrams.png".
    const QString light = out.filePath(QStringLiteral("_debug_richtext_diagrams.png"));
    const QString dark = out.filePath(QStringLiteral("_debug_richtext_diagrams_dark.png"));
    // Equality covers number and order: one shot per route, in the order the routes were given.
    ASSERT_EQ(run.pngPaths, QStringList({light, dark})) << run.console.toStdString();
    // Every block settled on its diagram before each capture.
    EXPECT_EQ(run.console.count(QStringLiteral("[RichTextDiagramsGallery] previews 9 of 9")), 2) << run.console.toStdString();
    // Each shot must exist and decode, as QImage gives a null image otherwise.
    for (const QString &file : {light, dark}) {
        const QImage image(file);
        ASSERT_FALSE(image.isNull()) << file.toStdString();
    }
    // Unset and empty both mean that no copies are kept; the originals go away with the temporary
    // directory.
    if (const QByteArray keep = qgetenv("ZORV_RICHTEXT_SHOTS_DIR"); !keep.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(keep));
        for (const QString &f : {light, dark})
            QFile::copy(f, QDir(QString::fromLocal8Bit(keep)).filePath(QFileInfo(f).fileName()));
    }
#endif
}
