// The LAN page's journey on the real program with real X input, for a new user whose system
// has no keyring: a session bus of the test's own on which no Secret Service runs. The user
// opens the settings from the note page's gear, picks "局域网" in the sidebar and finds, above
// the join form, the reason the LAN key cannot be read, then quits.
#include "testsupport/test_support.h"
#include "testsupport/x_journey_test.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The notice: red text at the top of the page, right of the sidebar.
bool lanKeyringlessNoticeShown(const QImage &window) { return zorv::test::journeyRedNoticeAt(window, QRect(400, 40, 790, 260)); }

} // namespace

using LanWithoutKeyringJourney = zorv::test::XJourneyWithoutKeyringTest;

TEST_F(LanWithoutKeyringJourney, TheLanPageSaysTheKeyCannotBeReadInsteadOfAnEmptyField) {
    using namespace zorv::test;

    JourneyProgram app(environment());
    ASSERT_TRUE(started(app));
    // The note page's gear (top right) opens the settings on "外观".
    ASSERT_TRUE(journeyWait([&] {
        app.clickAt(1186, 18);
        return journeyWait([&] { return app.output().contains(QStringLiteral("[SettingsView] 页面: 外观")); }, 8000);
    }, 30000)) << app.output().toStdString();
    // "局域网" in the sidebar, under "网络" (the rows above it open their own pages).
    bool opened = false;
    for (int y = 470; y <= 620 && !opened; y += 14) {
        app.clickAt(190, y);
        opened = journeyWait([&] { return app.output().contains(QStringLiteral("[SettingsView] 页面: 局域网")); }, 2500);
    }
    ASSERT_TRUE(opened) << journeyShown(app, QStringLiteral("lan-keyringless-sidebar")) << app.output().right(3000).toStdString();
    EXPECT_TRUE(app.waitForLook(lanKeyringlessNoticeShown, 20000)) << journeyShown(app, QStringLiteral("lan-keyringless-notice"));
    EXPECT_TRUE(journeyWait([&] { return app.output().contains(QStringLiteral("读取局域网密钥失败")); }, 10000))
        << app.output().right(3000).toStdString();
    app.key(QStringLiteral("Escape"));
    ASSERT_TRUE(app.quit());
}
