// The space journey on the real program with real X input: a new user opens the settings
// from the note page's gear, goes to "空间", presses "创建配置", types a name into the
// wizard, goes on to the server step and creates a local space with "创建"; on the next
// start the space is still listed, with its automatic folder on disk.
#include "testsupport/screenshot_run.h"
#include "testsupport/test_support.h"
#include "testsupport/x_journey_test.h"
#include "space_journey_store.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using SpaceJourney = zorv::test::XJourneyTest;

TEST_F(SpaceJourney, ASecondSpaceMadeWithTheWizardIsKeptAcrossARestart) {
    using namespace zorv::test;
    const std::string name = "Journey Space 2";

    JourneyProgram app(environment());
    ASSERT_TRUE(started(app));
    ASSERT_TRUE(journeyWait([&] {
        app.clickAt(1186, 18);
        return journeyWait([&] { return app.output().contains(QStringLiteral("[SettingsView] 页面: 外观")); }, 8000);
    }, 30000)) << app.output().toStdString();
    // "空间" in the sidebar, then the floating "创建配置".
    ASSERT_TRUE(journeyWait([&] {
        app.clickAt(190, 422);
        return journeyWait([&] { return app.output().contains(QStringLiteral("[SettingsView] 页面: 空间")); }, 5000);
    }, 20000)) << app.output().toStdString();
    ASSERT_TRUE(journeyWait([&] {
        app.clickAt(1001, 716);
        return journeyWait([&] { return app.output().contains(QStringLiteral("[SpaceCreateWizard] 步骤: 文件夹")); }, 5000);
    }, 20000)) << app.output().toStdString();
    // The name field: select what it holds and type over it, then "下一步".
    app.clickAt(600, 408);
    app.key(QStringLiteral("ctrl+a"));
    app.type(QString::fromStdString(name));
    ASSERT_TRUE(journeyWait([&] {
        app.clickAt(892, 631);
        return journeyWait([&] { return app.output().contains(QStringLiteral("[SpaceCreateWizard] 步骤: 服务器")); }, 5000);
    }, 20000)) << app.output().toStdString();
    // "不同步" is chosen: the primary button reads "创建".
    app.clickAt(892, 631);
    ASSERT_TRUE(journeyWait([&] { return !spaceJourneyFind(h, name).is_null(); }, 20000)) << app.output().toStdString();
    app.key(QStringLiteral("Escape"));
    ASSERT_TRUE(app.quit());

    // Next start: the space is listed and its folder is on disk.
    QTemporaryDir shots;
    ScreenshotRunOptions options;
    options.home = home;
    options.environment.insert(QStringLiteral("DISPLAY"), x.display);
    const auto run = runScreenshots(program, {QStringLiteral("/debug/settings/space")}, shots.path(), options);
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), 1) << run.console.toStdString();
    EXPECT_FALSE(QImage(run.pngPaths.first()).isNull());
    const zorv::Json space = spaceJourneyFind(h, name);
    ASSERT_FALSE(space.is_null());
    const QString folder = QString::fromStdString(space.value("storagePath", std::string()));
    EXPECT_TRUE(QDir(folder).exists()) << folder.toStdString();
    EXPECT_TRUE(folder.contains(QStringLiteral("/zorvline_spaces/"))) << folder.toStdString();
    EXPECT_TRUE(space.value("serverType", zorv::Json()).is_null());
    EXPECT_EQ(spaceJourneyList(h).size(), 2u);
}
