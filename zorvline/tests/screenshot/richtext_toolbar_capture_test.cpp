// The rich-text toolbars' debug pages, captured by the real program light and dark: the fixed
// toolbar with each menu and the custom colour dialog, the floating card over a selection, and
// the phone toolbar over an injected keyboard with both panels.
#include "core/route/route_table.h"
#include "testsupport/screenshot_run.h"
#include "core/screenshot/auto_screenshot.h"
#include "debug/richtext_editor_gallery.h"
#include "debug/richtext_toolbar_gallery.h"
#include "debug/screenshot_startup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorv;

// The phone and toolbar locations lie under the editor gallery's own path, and
// "/debug/richtext-editor/mobile" would also fit its brightness parameter. The three lookups show
// that the toolbar gallery's patterns win where they should and that a real brightness still
// reaches the editor gallery.
TEST(RichTextToolbarGallery, RoutesWinOverTheEditorGallerysBrightness) {
    AutoScreenshotRunner::resetForTests();
    AutoScreenshotRunner::enabled = true;
    registerScreenshotScreens();
    // The mode is only needed while registering; the lookups below use what is already in the
    // table.
    AutoScreenshotRunner::resetForTests();
    const auto space = [] { return QStringLiteral("space"); };
    const auto mobile = RouteTable::resolve(QStringLiteral("/debug/richtext-editor/mobile"), {}, space);
    ASSERT_TRUE(mobile.state.has_value());
    EXPECT_EQ(mobile.state->pattern, RichTextToolbarGallery::mobileRoute);
    const auto dark = RouteTable::resolve(QStringLiteral("/debug/richtext-editor/dark"), {}, space);
    ASSERT_TRUE(dark.state.has_value());
    EXPECT_EQ(dark.state->pattern, RichTextEditorGallery::brightnessRoute);
    // The menu and the brightness share one path segment here, "insert-dark", so a single pattern
    // serves the toolbar pages.
    const auto insert = RouteTable::resolve(QStringLiteral("/debug/richtext-editor/toolbar/insert-dark"), {}, space);
    ASSERT_TRUE(insert.state.has_value());
    EXPECT_EQ(insert.state->pattern, RichTextToolbarGallery::toolbarRoute);
}

TEST(RichTextToolbarGallery, CapturedLightAndDarkByTheRealProgram) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    QTemporaryDir out;
    test::ScreenshotRunOptions options;
    options.environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A route and what its page must report. The fields are strings because they are compared with
    // the text captured from the console; only the brightness is a bool, as it is checked on the
    // picture and not in the report.
    struct Page {
        QString route;
        QString what;
        QString menu;
        QString dialog;
        QString card;
        bool dark;
    };
    // The order of this table is the order of the captures, the reports and the files, and the
    // loop below pairs them by index. The "what" value leaves out the "-dark" ending: "insert" and
    // "insert-dark" both report "insert".
    const std::vector<Page> pages = {
        {"/debug/richtext-editor/toolbar/color", "color", "zorv-toolbar-text-color-menu", "0", "0", false},
        {"/debug/richtext-editor/toolbar/color-dark", "color", "zorv-toolbar-text-color-menu", "0", "0", true},
        {"/debug/richtext-editor/toolbar/block", "block", "zorv-richtext-toolbar-menu", "0", "0", false},
        {"/debug/richtext-editor/toolbar/alignment-dark", "alignment", "zorv-richtext-toolbar-menu", "0", "0", true},
        {"/debug/richtext-editor/toolbar/insert", "insert", "zorv-richtext-toolbar-menu", "0", "0", false},
        {"/debug/richtext-editor/toolbar/insert-dark", "insert", "zorv-richtext-toolbar-menu", "0", "0", true},
        {"/debug/richtext-editor/toolbar/color-dialog", "color-dialog", "none", "1", "0", false},
        {"/debug/richtext-editor/toolbar/color-dialog-dark", "color-dialog", "none", "1", "0", true},
        {"/debug/richtext-editor/toolbar/floating", "floating", "none", "0", "1", false},
        {"/debug/richtext-editor/toolbar/floating-dark", "floating", "none", "0", "1", true},
        {"/debug/richtext-editor/mobile", "mobile", "none", "0", "0", false},
        {"/debug/richtext-editor/mobile/dark", "mobile", "none", "0", "0", true},
    };
    QStringList routes;
    for (const Page &p : pages)
        routes << p.route;
    const test::ScreenshotRun run = test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), routes, out.path(), options);
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    // Only the count is checked, since the loop opens each file by its index; fewer paths than
    // pages would make it read past the end.
    ASSERT_EQ(run.pngPaths.size(), qsizetype(pages.size())) << run.console.toStdString();

    // The phones field is matched with a star, so a report with nothing after "phones" still
    // counts. With a plus such a line would be lost and the count below would fall short.
    static const QRegularExpression line(
        QStringLiteral(R"(\[RichTextToolbarGallery\] what (\S+) menu (\S+) dialog (\d) card (\d) phones (\S*))"));
    QList<QRegularExpressionMatch> reports;
    for (auto it = line.globalMatch(run.console); it.hasNext();)
        reports << it.next();
    // A missing report would shift all the later ones onto the wrong page, so the count must match
    // before any are paired.
    ASSERT_EQ(reports.size(), qsizetype(pages.size())) << run.console.toStdString();
    for (size_t i = 0; i < pages.size(); ++i) {
        const Page &p = pages[i];
        // Failures in this pass of the loop name the route, which the bare values would not tell.
        SCOPED_TRACE(p.route.toStdString());
        const QRegularExpressionMatch &m = reports[qsizetype(i)];
        EXPECT_EQ(m.captured(1), p.what);
        EXPECT_EQ(m.captured(2).toStdString(), p.menu.toStdString());
        EXPECT_EQ(m.captured(3), p.dialog);
        EXPECT_EQ(m.captured(4), p.card);
        if (p.what == u"mobile") {
            // Each phone's toolbar is the bar and the keyboard's height: over the keyboard, or
            // the format (1) and insert (2) panels in its place.
            EXPECT_EQ(m.captured(5).toStdString(), "0:332,1:332,2:332");
        }
        // Taken from the paths the run returned, in table order, so no file name has to be built
        // here.
        const QImage image(run.pngPaths[qsizetype(i)]);
        ASSERT_FALSE(image.isNull());
        // The page's surface near the bottom right (left of a scroll bar): light or dark; a
        // dialog's barrier dims it a little.
        const QRgb corner = image.pixel(image.width() - 40, image.height() - 6);
        // Grey runs from 0 to 255 and the limits leave a wide gap: a value of 120 fails for both
        // brightnesses. Light pages need more than 200, or more than 160 under a dialog, so 180
        // passes for "color-dialog" but not for "insert".
        if (p.dark)
            EXPECT_LT(qGray(corner), 80);
        else
            EXPECT_GT(qGray(corner), p.dialog == u"1" ? 160 : 200);
    }
    // Copies are made only when the variable names a directory, which is created along with its
    // parents if need be. Each keeps its file name, so light and dark shots don't collide.
    if (const QByteArray keep = qgetenv("ZORV_RICHTEXT_SHOTS_DIR"); !keep.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(keep));
        for (const QString &f : run.pngPaths)
            QFile::copy(f, QDir(QString::fromLocal8Bit(keep)).filePath(QFileInfo(f).fileName()));
    }
#endif
}
