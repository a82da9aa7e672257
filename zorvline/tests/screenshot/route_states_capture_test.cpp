// The routes that had no page of their own, lost the window's title bar or spun for ever: a
// location without a page, pages reached without an item or for a signed-out user, and pages of
// items that do not exist, captured by the real program in light and in dark. With
// ZORV_ROUTE_STATES_SHOTS_DIR set, the images are kept in that folder.
#include "testsupport/screenshot_run.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kRouteStatesGone = QStringLiteral("0b5c1b9e-0000-4000-8000-00000000dead");

QString routeStatesStem(const QString &route) {
    QString stem = route;
    stem.replace(u'/', u'_').replace(u'-', u'_');
    return stem + QStringLiteral(".png");
}

// A new user whose stored brightness is the given one.
std::shared_ptr<QTemporaryDir> routeStatesHome(bool dark) {
    auto home = std::make_shared<QTemporaryDir>();
    const QString store = QDir(home->path()).filePath(QStringLiteral("data/zorvline/databases/config_store"));
    QDir().mkpath(store);
    QFile box(QDir(store).filePath(QStringLiteral("config.box")));
    if (box.open(QIODevice::WriteOnly))
        box.write(dark ? R"({"theme.brightness":"dark"})" : R"({"theme.brightness":"light"})");
    return home;
}

} // namespace

TEST(RouteStates, CapturedLightAndDarkByTheRealProgram) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    const QString &gone = kRouteStatesGone;
    const QStringList routes = {
        QStringLiteral("/mobile/doc"), QStringLiteral("/space/create"), QStringLiteral("/user/welcome"),
        QStringLiteral("/nosuch/route"), QStringLiteral("/mobile/nosuch"), QStringLiteral("/desktop/import"),
        QStringLiteral("/ai/chat"), QStringLiteral("/note/share/") + gone, QStringLiteral("/user/info"),
        QStringLiteral("/task/detail/") + gone, QStringLiteral("/doc/group/") + gone,
        QStringLiteral("/mobile/doc/repo/") + gone, QStringLiteral("/mobile/doc/group/") + gone,
        QStringLiteral("/mobile/task/detail/") + gone, QStringLiteral("/mobile/task/detail/") + gone + QStringLiteral("/progress"),
        QStringLiteral("/mobile/import/progress/import_1"), QStringLiteral("/desktop/import/progress/import_1"),
        QStringLiteral("/mobile/ai/employee/detail/") + gone, QStringLiteral("/mobile/ai/chat/") + gone,
        QStringLiteral("/mobile/ai/chat/full-content")};
    // A note page that finds no note closes itself over the page below: it shows its own state
    // only as the first page, so each starts the program there.
    const QStringList firstPages = {QStringLiteral("/mobile/note/share/") + gone, QStringLiteral("/mobile/note/export/") + gone};
    const QString kept = qEnvironmentVariable("ZORV_ROUTE_STATES_SHOTS_DIR");
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QTemporaryDir out;
        const QString dir = kept.isEmpty() ? out.path() : QDir(kept).filePath(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        QDir().mkpath(dir);
        QStringList console;
        QStringList captured;
        auto capture = [&](const QStringList &targets, const QString &initialRoute) {
            zorv::test::ScreenshotRunOptions options;
            options.home = routeStatesHome(dark);
            options.timeout = std::chrono::minutes(5);
            if (!initialRoute.isEmpty())
                options.environment.insert(QStringLiteral("ZORVLINE_INITIAL_ROUTE"), initialRoute);
            const zorv::test::ScreenshotRun run = zorv::test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), targets, dir, options);
            ASSERT_TRUE(run.finished) << run.console.toStdString();
            EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
            ASSERT_EQ(run.pngPaths.size(), targets.size()) << run.console.toStdString();
            console << run.console;
            captured << targets;
        };
        capture(routes, QString());
        for (const QString &first : firstPages)
            capture({first}, first);
        const QString all = console.join(u'\n');
        // The pages without a route of their own say so; the others are pages of the program.
        for (const char *none : {"/space/create", "/user/welcome", "/nosuch/route", "/mobile/nosuch"})
            EXPECT_TRUE(all.contains(QStringLiteral("[Router] no route for location: ") + QString::fromLatin1(none))) << none;
        EXPECT_EQ(all.count(QStringLiteral("no route for location")), 4) << all.toStdString();
        for (const QString &target : captured) {
            SCOPED_TRACE(target.toStdString());
            const QImage image(QDir(dir).filePath(routeStatesStem(target)));
            ASSERT_FALSE(image.isNull());
            // A desktop page sits under the window's title bar, whose close light shows; a phone page
            // has its own bar.
            const int closeLight = zorv::test::captureColourCount(image.copy(0, 0, 80, 48), 0xFF5F57);
            if (target.startsWith(QStringLiteral("/mobile")))
                EXPECT_EQ(closeLight, 0);
            else
                EXPECT_GT(closeLight, 40);
            // The page's ground in the stored brightness, below the title bar and above the status bar.
            const double ground = zorv::test::captureBandLightness(image, image.height() - 60);
            if (dark)
                EXPECT_LT(ground, 0.35);
            else
                EXPECT_GT(ground, 0.75);
        }
    }
#endif
}
