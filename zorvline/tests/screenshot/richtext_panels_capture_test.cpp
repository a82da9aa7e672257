// The rich-text panels' debug pages: routes that exist only in screenshot mode, the phone
// routes winning over the brightness parameter, and captures by the real program, desktop
// and phone, light and dark, with every panel reported up.
#include "screenshot/screenshot_mode_fixture.h"
#include "core/route/route_table.h"
#include "testsupport/screenshot_run.h"
#include "core/screenshot/auto_screenshot.h"
#include "debug/richtext_panels_gallery.h"
#include "debug/screenshot_startup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorv;

namespace {

// Matches come back in the order they stand in the console, which is the order the pages printed
// them. No match gives an empty list, so callers assert the size before looping over it.
QList<QRegularExpressionMatch> panelsReports(const QRegularExpression &line, const QString &console) {
    QList<QRegularExpressionMatch> out;
    for (auto it = line.globalMatch(console); it.hasNext();)
        out << it.next();
    return out;
}

} // namespace

// Beyond the flag-off and flag-on registrations, this checks which pattern wins for each location.
// A phone location such as "/debug/richtext-panels/mobile" has the same shape as the brightness
// route, so it would resolve with "mobile" as its brightness if that pattern were tried first.
TEST(RichTextPanelsGallery, RoutesOnlyInScreenshotModeWithThePhonePagesBeforeTheBrightness) {
    const screenshot_test::NoScreenshotRoutesYet neverInScreenshotMode;
    AutoScreenshotRunner::resetForTests();
    registerScreenshotScreens();
    EXPECT_FALSE(RouteTable::extraPatterns().contains(RichTextPanelsGallery::route));
    AutoScreenshotRunner::enabled = true;
    registerScreenshotScreens();
    AutoScreenshotRunner::resetForTests();
    // One location with the pattern it must resolve to and the brightness it must carry. An empty
    // brightness means the pattern has no such parameter: looking up a missing key gives an empty
    // string, which compares equal to the default one.
    struct Case {
        const char *location;
        QString pattern;
        QString brightness;
    };
    const Case cases[] = {
        {"/debug/richtext-panels", RichTextPanelsGallery::route, {}},
        {"/debug/richtext-panels/dark", RichTextPanelsGallery::brightnessRoute, QStringLiteral("dark")},
        {"/debug/richtext-panels/mobile", RichTextPanelsGallery::mobileRoute, {}},
        {"/debug/richtext-panels/mobile/light", RichTextPanelsGallery::mobileBrightnessRoute, QStringLiteral("light")},
    };
    for (const Case &c : cases) {
        const auto resolved =
            RouteTable::resolve(QString::fromUtf8(c.location), {}, [] { return QStringLiteral("space"); });
        // Asserted before the state is read, since an empty optional must not be dereferenced.
        ASSERT_TRUE(resolved.state.has_value()) << c.location;
        EXPECT_EQ(resolved.state->pattern, c.pattern) << c.location;
        EXPECT_EQ(resolved.state->pathParameters.value(QStringLiteral("brightness")), c.brightness) << c.location;
    }
}

TEST(RichTextPanelsGallery, DesktopAndPhonePanelsCapturedLightAndDark) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    QTemporaryDir out;
    test::ScreenshotRunOptions options;
    options.environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The order is part of the test: all five pages are captured in one run of the program, so a
    // window size left behind by a phone page would show in the last shot.
    const QStringList routes = {
        QStringLiteral("/debug/richtext-panels/light"), QStringLiteral("/debug/richtext-panels/dark"),
        QStringLiteral("/debug/richtext-panels/mobile/light"), QStringLiteral("/debug/richtext-panels/mobile/dark"),
        // The desktop page after the phone ones: the window has its own size back.
        QStringLiteral("/debug/richtext-panels")};
    const test::ScreenshotRun run = test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), routes, out.path(), options);
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    // File names are derived from the routes so that both lists share their indices:
    // "/debug/richtext-panels/mobile/dark" becomes "_debug_richtext_panels_mobile_dark.png". The
    // route is copied first because replace() changes the string in place.
    QStringList files;
    for (const QString &r : routes)
        files << out.filePath(QString(r).replace(u'/', u'_').replace(u'-', u'_') + QStringLiteral(".png"));
    ASSERT_EQ(run.pngPaths, files) << run.console.toStdString();

    // The two literals are joined into one pattern, and the space that ends the first is the one
    // between the find count and "slash". The captures are numbered across both, up to 10 for the
    // toolbars.
    static const QRegularExpression desktop(QStringLiteral(
        R"(\[RichTextPanelsGallery\] outline items (\d+) rows (\d+) folded (\d+) active (\S+) find (\d+) )"
        R"(slash tiles (\d+) empty (\d) hover card (\d) dialog (\d) toolbars (\d))"));
    const QList<QRegularExpressionMatch> pages = panelsReports(desktop, run.console);
    // Three of the five routes are desktop pages: light, dark and the one without a brightness.
    ASSERT_EQ(pages.size(), 3) << run.console.toStdString();
    for (const QRegularExpressionMatch &m : pages) {
        EXPECT_EQ(m.captured(1), QStringLiteral("40")) << "every heading is in the outline";
        // 40 headings less the 5 under the folded one leave 35 rows, so this number and the
        // outline count change together when the fixture does.
        EXPECT_EQ(m.captured(2), QStringLiteral("35")) << "the folded branch hides its five sub-headings";
        EXPECT_EQ(m.captured(3), QStringLiteral("1"));
        EXPECT_EQ(m.captured(4), QStringLiteral("h14")) << "the heading above the caret is the active row";
        EXPECT_GE(m.captured(5).toInt(), 4) << "the search bar has matches";
        EXPECT_EQ(m.captured(6), QStringLiteral("14")) << "the slash menu shows every command";
        EXPECT_EQ(m.captured(7), QStringLiteral("1")) << "the other slash menu shows its empty state";
        EXPECT_EQ(m.captured(8), QStringLiteral("1")) << "the hover card shows";
        EXPECT_EQ(m.captured(9), QStringLiteral("1")) << "the link dialog shows";
        EXPECT_EQ(m.captured(10), QStringLiteral("2")) << "both touch toolbars show";
    }
    // The phone report opens with "phone window" where the desktop one has "outline items", so
    // neither pattern can pick up the other's lines.
    static const QRegularExpression phone(QStringLiteral(
        R"(\[RichTextPanelsGallery\] phone window (\d+)x(\d+) find mobile (\d) find (\d+) slash tiles (\d+) )"
        R"(sheet (\d) touch menu (\d) toolbars (\d))"));
    const QList<QRegularExpressionMatch> phones = panelsReports(phone, run.console);
    ASSERT_EQ(phones.size(), 2) << run.console.toStdString();
    for (const QRegularExpressionMatch &m : phones) {
        // The size is the one the page itself reports; the loop over the files checks the saved
        // picture separately.
        EXPECT_EQ(QSize(m.captured(1).toInt(), m.captured(2).toInt()), RichTextPanelsGallery::phoneWindowSize);
        EXPECT_EQ(m.captured(3), QStringLiteral("1")) << "the search bar takes its single-row layout";
        EXPECT_GE(m.captured(4).toInt(), 2);
        EXPECT_GE(m.captured(5).toInt(), 1) << "the slash menu has items for its query";
        EXPECT_EQ(m.captured(6), QStringLiteral("1")) << "the link sheet shows";
        EXPECT_EQ(m.captured(7), QStringLiteral("1")) << "the link's touch menu is open";
        EXPECT_EQ(m.captured(8), QStringLiteral("2"));
    }
    for (int i = 0; i < files.size(); ++i) {
        const QImage image(files[i]);
        ASSERT_FALSE(image.isNull()) << files[i].toStdString();
        // Pixels divided by the image's own ratio, so that the result compares with a window size
        // and not with a scaled one.
        const QSize size = image.size() / image.devicePixelRatio();
        // Index i means the same page in both lists. The fifth route has no "/mobile" in it, so
        // the width check also runs on the shot taken right after the phone pages.
        if (routes[i].contains(QStringLiteral("/mobile")))
            EXPECT_EQ(size, RichTextPanelsGallery::phoneWindowSize) << files[i].toStdString();
        else
            EXPECT_GT(size.width(), 900) << files[i].toStdString() << ": the window gets its size back";
    }
    if (const QByteArray keep = qgetenv("ZORV_RICHTEXT_SHOTS_DIR"); !keep.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(keep));
        for (const QString &f : files)
            QFile::copy(f, QDir(QString::fromLocal8Bit(keep)).filePath(QFileInfo(f).fileName()));
    }
#endif
}
