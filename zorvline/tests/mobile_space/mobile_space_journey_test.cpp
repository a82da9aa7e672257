// The phone spaces journey on the real program with real X input: a new user starts on the phone
// space wizard in a window of 390 × 844, names a space, keeps 不同步 and presses 创建; the phone
// main page follows, and 我的 → 工作空间 lists the new space as the current one. On the next start
// the space list shows it again, and the configuration store and its folder on disk hold it.
#include "../space_settings/space_journey_store.h"
#include "testsupport/test_support.h"
#include "testsupport/x_journey_test.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QRect>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

bool mobileSpaceJourneyAccent(const QColor &c) { return c.saturation() > 120 && c.blue() > 150 && c.lightness() < 200; }

} // namespace

using MobileSpaceJourney = zorv::test::XJourneyTest;

TEST_F(MobileSpaceJourney, ASpaceMadeWithThePhoneWizardIsListedAndKeptAcrossARestart) {
    using namespace zorv::test;
    const std::string name = "Journey 手机空间";
    const QString shown = QStringLiteral("mobile-space-journey");
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("ZORVLINE_INITIAL_ROUTE"), QStringLiteral("/mobile/space/create"));
    // The list's top card is the current space: its 当前 pill in the primary colour.
    const auto currentPill = [](const QImage &image) {
        return image.width() == 390 && journeyPixels(image, QRect(254, 98, 60, 24), mobileSpaceJourneyAccent) > 40;
    };
    {
        JourneyProgram app(env);
        ASSERT_TRUE(started(app));
        app.xdotool({QStringLiteral("windowsize"), app.window(), QStringLiteral("390"), QStringLiteral("844")});
        auto fail = [&] { return journeyShown(app, shown) + app.output().toStdString(); };
        // Step 1: the filled 下一步 along the bottom.
        ASSERT_TRUE(app.waitForLook([](const QImage &image) {
            return image.width() == 390 && journeyPixels(image, QRect(40, 786, 300, 36), mobileSpaceJourneyAccent) > 3000;
        }, 30000)) << fail();
        app.clickAt(200, 235);
        app.key(QStringLiteral("ctrl+a"));
        app.type(QString::fromStdString(name));
        ASSERT_TRUE(journeyWait([&] {
            app.clickAt(194, 804);
            return journeyWait([&] { return app.output().contains(QStringLiteral("[MobileSpaceCreate] 步骤2")); }, 4000);
        }, 20000)) << fail();
        // Step 2: 不同步 is chosen (its card outlined in the primary colour); 创建 on the right.
        ASSERT_TRUE(app.waitForLook([](const QImage &image) {
            return journeyPixels(image, QRect(16, 198, 358, 4), mobileSpaceJourneyAccent) > 200 &&
                   journeyPixels(image, QRect(220, 786, 130, 36), mobileSpaceJourneyAccent) > 1500;
        }, 15000)) << fail();
        app.clickAt(287, 804);
        ASSERT_TRUE(journeyWait([&] { return !spaceJourneyFind(h, name).is_null(); }, 20000)) << fail();
        // The phone main page; 我的 → 工作空间.
        ASSERT_TRUE(app.waitForLook([](const QImage &image) {
            return journeyPixels(image, QRect(40, 786, 30, 26), mobileSpaceJourneyAccent) > 30;
        }, 20000)) << fail();
        app.clickAt(336, 808);
        ASSERT_TRUE(app.waitForLook([](const QImage &image) {
            return journeyPixels(image, QRect(320, 786, 30, 26), mobileSpaceJourneyAccent) > 30 &&
                   journeyDarkPixels(image, QRect(80, 476, 56, 18)) > 30;
        }, 15000)) << fail();
        app.clickAt(194, 484);
        ASSERT_TRUE(app.waitForLook([&](const QImage &image) {
            return currentPill(image) && journeyDarkPixels(image, QRect(76, 102, 150, 20)) > 60;
        }, 15000)) << fail();
        ASSERT_TRUE(app.quit());
    }

    // Next start on the list: the space is there, still the current one.
    env.insert(QStringLiteral("ZORVLINE_INITIAL_ROUTE"), QStringLiteral("/mobile/space/list"));
    {
        JourneyProgram app(env);
        ASSERT_TRUE(started(app));
        app.xdotool({QStringLiteral("windowsize"), app.window(), QStringLiteral("390"), QStringLiteral("844")});
        ASSERT_TRUE(app.waitForLook([&](const QImage &image) {
            return currentPill(image) && journeyDarkPixels(image, QRect(76, 102, 150, 20)) > 60 &&
                   journeyDarkPixels(image, QRect(76, 232, 150, 20)) > 60;
        }, 30000)) << journeyShown(app, shown) + app.output().toStdString();
        ASSERT_TRUE(app.quit());
    }
    const zorv::Json space = spaceJourneyFind(h, name);
    ASSERT_FALSE(space.is_null());
    const QString folder = QString::fromStdString(space.value("storagePath", std::string()));
    EXPECT_TRUE(QDir(folder).exists(QStringLiteral("zorvline_local.db"))) << folder.toStdString();
    EXPECT_TRUE(space.value("serverType", zorv::Json()).is_null());
    EXPECT_EQ(spaceJourneyList(h).size(), 2u) << "the default space and the new one";
}
