// The employee permission page's journey on the real program with real X input: a new user
// opens the AI team page, creates an employee, opens its "权限" tab, adds a whitelist rule for
// reading files and quits; after a restart the rule is still on the employee's page, and the
// agent database keeps it in the employee's permission configuration.
#include "testsupport/test_support.h"
#include "testsupport/x_journey_test.h"

#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>

namespace {

QStringList permissionJourneyRows(const QString &home, const QString &sql) {
    const QString db = zorv::test::journeyFile(home, QStringLiteral("zorvpilot.db"));
    return db.isEmpty() ? QStringList() : zorv::test::journeyRows(db, sql);
}

// The window's layout at 1200 x 800.
const QPoint kPermissionAiTeamTab(381, 18);
const QPoint kAddEmployee(283, 265);
const QRect kCreateDialogTitle(428, 160, 64, 20);
const QPoint kCreateButton(779, 623);
const QPoint kFirstEmployee(120, 310);
const QRect kDetailName(378, 55, 80, 20);
const QPoint kPermissionTab(497, 116);
const QRect kAllowAllButton(340, 152, 100, 32);
const QPoint kFileReadRow(700, 228);
const QRect kWhitelistAdd(1052, 280, 100, 30);
const QPoint kWhitelistAddCentre(1102, 295);
const QRect kRuleDialogTitle(438, 245, 112, 20);
const QPoint kPatternField(600, 445);
const QRect kFileReadBadge(1068, 218, 66, 20);
const QRect kFirstRulePattern(440, 334, 150, 18);

const QString kPattern = QStringLiteral("^/home/docs/.*\\.md$");

bool permissionJourneyBlue(const QImage &w, const QRect &area, int atLeast) {
    return zorv::test::journeyPixels(w, area, [](const QColor &c) { return c.saturation() > 120 && c.hue() > 195 && c.hue() < 230; }) >= atLeast;
}
bool permissionJourneyGreen(const QImage &w, const QRect &area) {
    return zorv::test::journeyPixels(w, area, [](const QColor &c) { return c.saturation() > 60 && c.hue() > 90 && c.hue() < 170; }) > 20;
}

} // namespace

using EmployeePermissionJourney = zorv::test::XJourneyTest;

TEST_F(EmployeePermissionJourney, ARuleAddedOnTheEmployeesPermissionPageIsKeptAcrossARestart) {
    using namespace zorv::test;
    const auto textAt = [](QRect area) { return [area](const QImage &w) { return journeyDarkPixels(w, area) > 15; }; };
    // Each click is repeated until the window shows its effect (a click before the page is
    // there is lost on a loaded machine).
    const auto clickUntil = [](JourneyProgram &app, QPoint at, const std::function<bool(const QImage &)> &shows) {
        return journeyWait([&] {
            app.clickAt(at.x(), at.y());
            return app.waitForLook(shows, 5000);
        }, 40000);
    };
    // A row that unfolds is clicked once its page is shown, and only once: a second click on a
    // loaded machine, before the window showed the first, would fold it again.
    const auto clickToUnfold = [](JourneyProgram &app, QPoint at, const std::function<bool(const QImage &)> &shows) {
        app.clickAt(at.x(), at.y());
        return app.waitForLook(shows, 40000);
    };
    // The AI team page announces itself by loading its employee list.
    const auto openTeam = [](JourneyProgram &app) {
        return journeyWait([&] {
            const int before = app.output().count(QStringLiteral("加载员工列表"));
            app.clickAt(kPermissionAiTeamTab.x(), kPermissionAiTeamTab.y());
            return journeyWait([&] { return app.output().count(QStringLiteral("加载员工列表")) > before; }, 8000);
        }, 40000);
    };
    const auto openPermissions = [&](JourneyProgram &app) {
        return openTeam(app) && clickUntil(app, kFirstEmployee, textAt(kDetailName)) &&
               clickUntil(app, kPermissionTab, [](const QImage &w) { return permissionJourneyBlue(w, kAllowAllButton, 600); });
    };
    {
        JourneyProgram app(environment());
        ASSERT_TRUE(started(app));
        ASSERT_TRUE(journeyWait([&] { return app.output().contains(QStringLiteral("[LanAutoStarter] DeviceClient initialized")); }, 30000))
            << app.output().toStdString();
        ASSERT_TRUE(openTeam(app)) << journeyShown(app, QStringLiteral("permission-team"));
        // "+" of the employees section, a name, "创建".
        ASSERT_TRUE(clickUntil(app, kAddEmployee, textAt(kCreateDialogTitle))) << journeyShown(app, QStringLiteral("permission-create"));
        app.type(QStringLiteral("审阅助手"));
        app.clickAt(kCreateButton.x(), kCreateButton.y());
        ASSERT_TRUE(journeyWait([&] {
            return permissionJourneyRows(h, QStringLiteral("SELECT name FROM employees WHERE deleted = 0")) == QStringList{QStringLiteral("审阅助手")};
        }, 30000)) << journeyShown(app, QStringLiteral("permission-created")) << app.output().right(3000).toStdString();
        ASSERT_TRUE(openPermissions(app)) << journeyShown(app, QStringLiteral("permission-page"));
        // "文件读取" unfolds its lists; the whitelist's "添加规则" opens the rule dialog.
        ASSERT_TRUE(clickToUnfold(app, kFileReadRow, [](const QImage &w) { return permissionJourneyBlue(w, kWhitelistAdd, 40); }))
            << journeyShown(app, QStringLiteral("permission-unfolded"));
        ASSERT_TRUE(clickUntil(app, kWhitelistAddCentre, textAt(kRuleDialogTitle))) << journeyShown(app, QStringLiteral("permission-dialog"));
        app.clickAt(kPatternField.x(), kPatternField.y());
        app.type(kPattern);
        app.key(QStringLiteral("Return"));
        ASSERT_TRUE(journeyWait([&] {
            return permissionJourneyRows(h, QStringLiteral("SELECT permission_config FROM employees WHERE deleted = 0")).join(QString()).contains(QStringLiteral("\"file_read\""));
        }, 30000)) << journeyShown(app, QStringLiteral("permission-added")) << app.output().right(3000).toStdString();
        EXPECT_TRUE(app.waitForLook([](const QImage &w) { return permissionJourneyGreen(w, kFileReadBadge); }, 10000))
            << journeyShown(app, QStringLiteral("permission-badge"));
        ASSERT_TRUE(app.quit());
    }
    const QString stored = permissionJourneyRows(h, QStringLiteral("SELECT permission_config FROM employees WHERE deleted = 0")).join(QString());
    EXPECT_TRUE(stored.contains(QStringLiteral(R"("pattern":"^/home/docs/.*\\.md$")"))) << stored.toStdString();
    EXPECT_TRUE(stored.contains(QStringLiteral(R"("mode":"regex")"))) << stored.toStdString();

    // Next start: the employee's page shows the rule's badge, and unfolded, the rule.
    JourneyProgram again(environment());
    ASSERT_TRUE(started(again));
    ASSERT_TRUE(journeyWait([&] { return again.output().contains(QStringLiteral("[LanAutoStarter] DeviceClient initialized")); }, 30000))
        << again.output().toStdString();
    ASSERT_TRUE(openPermissions(again)) << journeyShown(again, QStringLiteral("permission-page-again"));
    EXPECT_TRUE(again.waitForLook([](const QImage &w) { return permissionJourneyGreen(w, kFileReadBadge); }, 10000))
        << journeyShown(again, QStringLiteral("permission-badge-again"));
    EXPECT_TRUE(clickToUnfold(again, kFileReadRow, textAt(kFirstRulePattern))) << journeyShown(again, QStringLiteral("permission-rule-again"));
    ASSERT_TRUE(again.quit());
}
