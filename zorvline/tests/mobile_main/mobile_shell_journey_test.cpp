// The phone shell's journey on the real program with real X input: a new user starts on
// "/mobile" in a window of 390 × 844, switches tabs on the bottom bar, opens the drawer with a
// drag from the left edge, opens "设置" from the 我的 menu, turns "启动时打开上次页面" off and
// quits; on the next start the settings page shows the switch off and the store still holds it.
#include "testsupport/screenshot_run.h"
#include "testsupport/test_support.h"
#include "testsupport/x_journey_test.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The bar's item centres in a 390 × 844 window: four equal items between 8 px margins.
QPoint mobileJourneyTab(int index) { return QPoint(8 + int((index + 0.5) * (374 / 4.0)), 844 - 36); }

// The selected item's tint (the primary container) behind its icon.
bool mobileJourneyTabSelected(const QImage &image, int index) {
    const QPoint c = mobileJourneyTab(index);
    const QRect area(c.x() - 40, c.y() - 20, 16, 40);
    return zorv::test::journeyPixels(image, area, [](const QColor &p) { return p.blue() > p.red() + 12 && p.lightness() > 180; }) > 60;
}

// The stored value of the setting in the configuration store, as text ("true", "false" or "").
QString mobileJourneyStored(const QString &home, const QString &key) {
    const QString box = zorv::test::journeyFile(home, QStringLiteral("config.box"));
    QFile f(box);
    if (box.isEmpty() || !f.open(QIODevice::ReadOnly))
        return QString();
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    if (!o.contains(key))
        return QString();
    return o.value(key).toVariant().toString();
}

} // namespace

using MobileShellJourney = zorv::test::XJourneyTest;

TEST_F(MobileShellJourney, TabsDrawerAndASettingKeptOverARestart) {
    using namespace zorv::test;
    const QString shown = QStringLiteral("mobile-shell-journey");
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("ZORVLINE_INITIAL_ROUTE"), QStringLiteral("/mobile"));

    JourneyProgram app(env);
    ASSERT_TRUE(started(app));
    app.xdotool({QStringLiteral("windowsize"), app.window(), QStringLiteral("390"), QStringLiteral("844")});
    // The main page: the 笔记 item selected on the bottom bar.
    ASSERT_TRUE(app.waitForLook([](const QImage &image) { return image.width() == 390 && mobileJourneyTabSelected(image, 0); }, 30000))
        << journeyShown(app, shown) << app.output().toStdString();
    for (int tab : {1, 2, 3}) {
        const QPoint c = mobileJourneyTab(tab);
        app.clickAt(c.x(), c.y());
        ASSERT_TRUE(app.waitForLook([tab](const QImage &image) {
            return mobileJourneyTabSelected(image, tab) && !mobileJourneyTabSelected(image, 0);
        }, 15000)) << "tab " << tab << journeyShown(app, shown) << app.output().toStdString();
    }
    // A drag from the left edge opens the drawer of the 我的 tab: its menu over a dimmed page.
    app.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), app.window(), QStringLiteral("4"), QStringLiteral("400")});
    app.xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    for (int dx : {30, 80, 140, 200})
        app.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), app.window(), QString::number(4 + dx), QStringLiteral("400")});
    app.xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    auto dimmed = [](const QImage &image) { return journeyDarkPixels(image, QRect(330, 300, 50, 200), 140) > 2000; };
    ASSERT_TRUE(app.waitForLook(dimmed, 15000)) << journeyShown(app, shown) << app.output().toStdString();
    // "设置", the menu's last entry.
    app.clickAt(150, 407);
    // The settings page: its switch row "启动时打开上次页面" shows the switch on (the accent).
    auto switchOn = [](const QImage &image) {
        return journeyPixels(image, QRect(300, 280, 60, 40), [](const QColor &p) { return p.saturation() > 120 && p.blue() > 150; }) > 80;
    };
    ASSERT_TRUE(app.waitForLook(switchOn, 15000)) << journeyShown(app, shown) << app.output().toStdString();
    app.clickAt(333, 300);
    ASSERT_TRUE(journeyWait([&] {
        app.output();
        return mobileJourneyStored(home->path(), QStringLiteral("settings.openLastPage")) == QStringLiteral("false");
    }, 15000)) << journeyShown(app, shown) << app.output().toStdString();
    ASSERT_TRUE(app.quit());

    // Next start: the settings page shows the switch off; the store still holds false.
    QTemporaryDir shots;
    ScreenshotRunOptions options;
    options.home = home;
    options.environment.insert(QStringLiteral("DISPLAY"), x.display);
    options.extraArguments << QStringLiteral("--screenshot-size=390x844");
    const auto run = runScreenshots(program, {QStringLiteral("/mobile/settings")}, shots.path(), options);
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), 1) << run.console.toStdString();
    EXPECT_EQ(mobileJourneyStored(home->path(), QStringLiteral("settings.openLastPage")), QStringLiteral("false"));
    const QImage page(run.pngPaths.first());
    ASSERT_FALSE(page.isNull());
    EXPECT_FALSE(switchOn(page)) << run.pngPaths.first().toStdString();
    EXPECT_GT(journeyDarkPixels(page, QRect(40, 8, 120, 40)), 40) << "the page's title";
}
