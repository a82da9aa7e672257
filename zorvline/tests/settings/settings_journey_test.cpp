// The settings window's journey on the real program with real X input: a new user opens
// the settings from the note page's gear, switches dark mode on, goes to "通用", switches
// "启动时打开上次页面" off, back on "外观" sets the font size to 20 with a click on its slider and
// the arrow keys, and quits; on the next start the program is dark, the general page shows the switch off and a
// note card's title is a quarter larger than a new user's.
#include "testsupport/screenshot_run.h"
#include "testsupport/test_support.h"
#include "testsupport/x_journey_test.h"
#include "zorvline_shared/outside_json.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// A value of the program's configuration store, as its box file holds it; null when missing.
zorv::Json settingsJourneyStored(const QString &home, const char *key) {
    QFile f(zorv::test::journeyFile(home, QStringLiteral("config.box")));
    if (!f.open(QIODevice::ReadOnly))
        return nullptr;
    try {
        const zorv::Json box = zorv::parseOutsideJson(f.readAll().toStdString());
        return box.contains(key) ? box[key] : zorv::Json();
    } catch (...) {
        return nullptr;
    }
}

} // namespace

using SettingsJourney = zorv::test::XJourneyTest;

TEST_F(SettingsJourney, DarkModeAndAGeneralSwitchAreKeptAcrossARestart) {
    using namespace zorv::test;

    JourneyProgram app(environment());
    ASSERT_TRUE(started(app));
    // The note page's gear (top right) opens the settings on "外观".
    ASSERT_TRUE(journeyWait([&] {
        app.clickAt(1186, 18);
        return journeyWait([&] { return app.output().contains(QStringLiteral("[SettingsView] 页面: 外观")); }, 8000);
    }, 30000)) << app.output().toStdString();
    // The dark-mode switch of the first row.
    ASSERT_TRUE(journeyWait([&] {
        app.clickAt(1024, 203);
        return journeyWait([&] { return settingsJourneyStored(h, "theme.brightness") == "dark"; }, 8000);
    }, 20000)) << app.output().toStdString();
    EXPECT_EQ(settingsJourneyStored(h, "settings.darkMode"), true);
    // "通用" in the sidebar, then its first switch.
    app.clickAt(190, 232);
    ASSERT_TRUE(journeyWait([&] { return app.output().contains(QStringLiteral("[SettingsView] 页面: 通用")); }, 20000))
        << app.output().toStdString();
    ASSERT_TRUE(journeyWait([&] {
        app.clickAt(1024, 203);
        return journeyWait([&] { return settingsJourneyStored(h, "settings.openLastPage") == false; }, 8000);
    }, 20000)) << app.output().toStdString();
    // Back on "外观" (the larger texts lay the pages out again, so the size comes last).
    app.clickAt(190, 190);
    ASSERT_TRUE(journeyWait([&] { return app.output().count(QStringLiteral("[SettingsView] 页面: 外观")) >= 2; }, 20000))
        << app.output().toStdString();
    // "字体大小": a click on the left of its slider's track takes the keyboard, then Right up to 20.
    app.clickAt(900, 388);
    ASSERT_TRUE(journeyWait([&] { return settingsJourneyStored(h, "theme.fontSize").is_string(); }, 8000))
        << app.output().toStdString();
    for (int i = 0; i < 10 && settingsJourneyStored(h, "theme.fontSize") != "20.0"; ++i) {
        app.key(QStringLiteral("Right"));
        journeyWait([&] { return settingsJourneyStored(h, "theme.fontSize") == "20.0"; }, 1500);
    }
    ASSERT_EQ(settingsJourneyStored(h, "theme.fontSize"), "20.0") << app.output().toStdString();
    EXPECT_EQ(settingsJourneyStored(h, "settings.fontSize"), 20);
    // Escape closes the window; the program quits as the desktop ends it.
    app.key(QStringLiteral("Escape"));
    ASSERT_TRUE(app.quit());

    // Next start: dark, and the general page shows the switch off.
    QTemporaryDir shots;
    ScreenshotRunOptions options;
    options.home = home;
    options.environment.insert(QStringLiteral("DISPLAY"), x.display);
    const auto run = runScreenshots(program,
                                    {QStringLiteral("/debug/settings/general"), QStringLiteral("/debug/note/list/list")}, shots.path(), options);
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), 2) << run.console.toStdString();
    // A note card's title at 20 against a new user's at 16.
    QTemporaryDir freshShots;
    ScreenshotRunOptions fresh;
    fresh.home = std::make_shared<QTemporaryDir>();
    fresh.environment.insert(QStringLiteral("DISPLAY"), x.display);
    const auto at16 = runScreenshots(program, {QStringLiteral("/debug/note/list/list")}, freshShots.path(), fresh);
    ASSERT_TRUE(at16.finished) << at16.console.toStdString();
    const QRegularExpression title(QStringLiteral(R"(\[NoteListDebugPage\] card title font (\d+) height (\d+))"));
    const QRegularExpressionMatch large = title.match(run.console), small = title.match(at16.console);
    ASSERT_TRUE(large.hasMatch()) << run.console.toStdString();
    ASSERT_TRUE(small.hasMatch()) << at16.console.toStdString();
    EXPECT_EQ(large.captured(1).toInt(), std::lround(small.captured(1).toInt() * 1.25)) << "the title's font";
    EXPECT_NEAR(large.captured(2).toInt(), small.captured(2).toInt() * 1.25, 2.0) << "the title's height";
    EXPECT_EQ(settingsJourneyStored(h, "theme.brightness"), "dark");
    EXPECT_EQ(settingsJourneyStored(h, "settings.openLastPage"), false);
    const QImage page(run.pngPaths.first());
    ASSERT_FALSE(page.isNull());
    auto count = [&](const QRect &area, const std::function<bool(const QColor &)> &test) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x0 = area.left(); x0 <= area.right(); ++x0)
                n += test(page.pixelColor(x0, y));
        return n;
    };
    auto dark = [](const QColor &c) { return c.lightness() < 60; };
    auto blue = [](const QColor &c) { return c.saturation() > 100 && c.hue() > 190 && c.hue() < 240; };
    // The window's page area is dark; the switch's track is not the primary blue of an "on" switch.
    EXPECT_GT(count(QRect(400, 400, 600, 300), dark), 150000) << "a dark page";
    EXPECT_LT(count(QRect(1006, 193, 38, 20), blue), 40) << "the switch is off";
    EXPECT_GT(count(QRect(400, 180, 300, 40), [](const QColor &c) { return c.lightness() > 180; }), 30) << "light text on dark";
}
