// The employee skills tab's journey on the real program with real X input: a new user opens
// the AI team page, creates an employee, opens its "Skills" tab, adds a folder skill through
// the folder dialog and the folder picker (the path typed into the picker's path bar) and
// quits; after a restart the employee is online and its skills tab lists the skill, whose
// folder now lies in the skills directory.
#include "testsupport/test_support.h"
#include "testsupport/x_journey_test.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>

namespace {

QStringList skillJourneyRows(const QString &home, const QString &sql) {
    const QString db = zorv::test::journeyFile(home, QStringLiteral("zorvpilot.db"));
    return db.isEmpty() ? QStringList() : zorv::test::journeyRows(db, sql);
}

// The window's layout at 1200 x 800.
const QPoint kAiTeamTab(381, 18);
const QPoint kAddEmployee(283, 261);
const QRect kCreateDialogTitle(428, 160, 64, 20);
const QPoint kCreateName(596, 286);
const QRect kCreateNameLastChar(443, 278, 13, 18); // "手", the name's fourth character in its field
const QPoint kFirstEmployee(120, 310);
const QRect kOnlineBadge(250, 292, 46, 18);
const QRect kDetailName(378, 55, 80, 20);
const QPoint kSkillsTab(399, 116);
const QRect kEmptySkills(728, 442, 64, 20);
const QPoint kAddSkill(760, 517);
const QRect kAddSkillTitle(448, 312, 64, 20);
const QPoint kFolderChoice(600, 462);
const QRect kFolderDialogTitle(448, 220, 120, 20);
const QPoint kBrowse(763, 467);
const QRect kSourceTitle(408, 311, 64, 20);
const QPoint kFolderSource(600, 392);
const QRect kPickerTitle(216, 135, 112, 20);
const QPoint kPickerPath(630, 188);
const QRect kPickerFirstRow(245, 247, 80, 18);
const QPoint kPickerChoose(934, 654);
const QRect kFolderChecked(708, 458, 20, 20);
const QPoint kAddButton(759, 564);
const QRect kFirstSkillName(378, 211, 52, 18);

const QString kSkill = QStringLiteral("审阅清单");

bool skillJourneyBlue(const QImage &w, const QRect &area, int atLeast) {
    return zorv::test::journeyPixels(w, area, [](const QColor &c) { return c.saturation() > 80 && c.hue() > 195 && c.hue() < 235; }) >= atLeast;
}
bool skillJourneyGreen(const QImage &w, const QRect &area) {
    return zorv::test::journeyPixels(w, area, [](const QColor &c) { return c.saturation() > 60 && c.hue() > 90 && c.hue() < 170; }) > 8;
}

} // namespace

using EmployeeSkillJourney = zorv::test::XJourneyTest;

TEST_F(EmployeeSkillJourney, AFolderSkillAddedOnTheSkillsTabIsThereAfterARestart) {
    using namespace zorv::test;
    // The user's skill folder, outside the program's skills directory.
    const QString source = QDir(h).filePath(QStringLiteral("技能/") + kSkill);
    ASSERT_TRUE(QDir().mkpath(source + QStringLiteral("/参考")));
    for (const auto &[name, body] : {std::pair{QStringLiteral("SKILL.md"), QByteArray("# 审阅清单\n\n逐条检查文稿。\n")},
                                     std::pair{QStringLiteral("参考/术语.md"), QByteArray("- 术语一\n")}}) {
        QFile f(source + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body);
    }
    const auto textAt = [](QRect area) { return [area](const QImage &w) { return journeyDarkPixels(w, area) > 15; }; };
    const auto clickUntil = [](JourneyProgram &app, QPoint at, const std::function<bool(const QImage &)> &shows) {
        return journeyWait([&] {
            app.clickAt(at.x(), at.y());
            return app.waitForLook(shows, 5000);
        }, 40000);
    };
    const auto openTeam = [](JourneyProgram &app) {
        return journeyWait([&] {
            const int before = app.output().count(QStringLiteral("加载员工列表"));
            app.clickAt(kAiTeamTab.x(), kAiTeamTab.y());
            return journeyWait([&] { return app.output().count(QStringLiteral("加载员工列表")) > before; }, 8000);
        }, 40000);
    };
    const auto openSkills = [&](JourneyProgram &app, const std::function<bool(const QImage &)> &shows) {
        return clickUntil(app, kFirstEmployee, textAt(kDetailName)) && clickUntil(app, kSkillsTab, shows);
    };
    {
        JourneyProgram app(environment());
        ASSERT_TRUE(started(app));
        ASSERT_TRUE(journeyWait([&] { return app.output().contains(QStringLiteral("[LanAutoStarter] DeviceClient initialized")); }, 30000))
            << app.output().toStdString();
        ASSERT_TRUE(openTeam(app)) << journeyShown(app, QStringLiteral("skill-journey-team"));
        // "+" of the employees section, the name, Enter. The name is typed anew until its field
        // shows its last character: a click on "+" again (the dialog not seen in time on a loaded
        // machine) lands on the dialog's barrier and closes it, and a look taken right after that
        // click may still show the dialog, so the keys would go to the page behind.
        ASSERT_TRUE(journeyWait([&] {
            if (!app.waitForLook(textAt(kCreateDialogTitle), 1000) && !clickUntil(app, kAddEmployee, textAt(kCreateDialogTitle)))
                return false;
            app.clickAt(kCreateName.x(), kCreateName.y());
            app.key(QStringLiteral("ctrl+a"));
            app.type(QStringLiteral("审阅助手"));
            return app.waitForLook(textAt(kCreateNameLastChar), 3000);
        }, 60000)) << journeyShown(app, QStringLiteral("skill-journey-create"));
        app.key(QStringLiteral("Return"));
        ASSERT_TRUE(journeyWait([&] {
            return skillJourneyRows(h, QStringLiteral("SELECT name FROM employees WHERE deleted = 0")) == QStringList{QStringLiteral("审阅助手")};
        }, 30000)) << journeyShown(app, QStringLiteral("skill-journey-created")) << app.output().right(3000).toStdString();
        ASSERT_TRUE(openSkills(app, textAt(kEmptySkills))) << journeyShown(app, QStringLiteral("skill-journey-skills"));
        // "添加技能" → "导入 Folder 技能" → "浏览" → "选择文件夹" → the picker.
        ASSERT_TRUE(clickUntil(app, kAddSkill, textAt(kAddSkillTitle))) << journeyShown(app, QStringLiteral("skill-journey-kind"));
        ASSERT_TRUE(clickUntil(app, kFolderChoice, textAt(kFolderDialogTitle))) << journeyShown(app, QStringLiteral("skill-journey-dialog"));
        ASSERT_TRUE(clickUntil(app, kBrowse, textAt(kSourceTitle))) << journeyShown(app, QStringLiteral("skill-journey-source"));
        ASSERT_TRUE(clickUntil(app, kFolderSource, textAt(kPickerTitle))) << journeyShown(app, QStringLiteral("skill-journey-picker"));
        // The folder's path typed into the path bar (anew, should keys be lost); the folder opens
        // with its SKILL.md.
        ASSERT_TRUE(journeyWait([&] {
            app.clickAt(kPickerPath.x(), kPickerPath.y());
            app.key(QStringLiteral("ctrl+a"));
            app.type(source, 30);
            app.key(QStringLiteral("Return"));
            return app.waitForLook(textAt(kPickerFirstRow), 10000);
        }, 40000)) << journeyShown(app, QStringLiteral("skill-journey-folder"));
        // Chosen: the dialog fills the name and shows the green check of a valid folder.
        ASSERT_TRUE(clickUntil(app, kPickerChoose, [](const QImage &w) { return skillJourneyGreen(w, kFolderChecked); }))
            << journeyShown(app, QStringLiteral("skill-journey-checked"));
        app.clickAt(kAddButton.x(), kAddButton.y());
        ASSERT_TRUE(journeyWait([&] {
            return skillJourneyRows(h, QStringLiteral("SELECT name FROM skills WHERE deleted = 0 AND skill_type = 'folder'")) == QStringList{kSkill};
        }, 30000)) << journeyShown(app, QStringLiteral("skill-journey-added")) << app.output().right(3000).toStdString();
        EXPECT_TRUE(app.waitForLook(textAt(kFirstSkillName), 15000)) << journeyShown(app, QStringLiteral("skill-journey-row"));
        ASSERT_TRUE(app.quit());
    }
    // The folder was brought into the skills directory, its layout kept.
    const QString config = skillJourneyRows(h, QStringLiteral("SELECT config FROM skills WHERE deleted = 0 AND skill_type = 'folder'")).join(QString());
    EXPECT_TRUE(config.contains(QStringLiteral("/skills/folder/") + kSkill)) << config.toStdString();
    EXPECT_TRUE(QFile::exists(QDir(config.section(QStringLiteral("\"folder_path\":\""), 1).section(u'"', 0, 0)).filePath(QStringLiteral("参考/术语.md"))))
        << config.toStdString();

    // Next start: the employee is online and its skills tab lists the skill.
    JourneyProgram again(environment());
    ASSERT_TRUE(started(again));
    ASSERT_TRUE(journeyWait([&] { return again.output().contains(QStringLiteral("[LanAutoStarter] DeviceClient initialized")); }, 30000));
    ASSERT_TRUE(openTeam(again)) << journeyShown(again, QStringLiteral("skill-journey-team-again"));
    EXPECT_TRUE(again.waitForLook([](const QImage &w) { return skillJourneyBlue(w, kOnlineBadge, 30); }, 15000))
        << "the badge reads 在线 " << journeyShown(again, QStringLiteral("skill-journey-online"));
    ASSERT_TRUE(openSkills(again, textAt(kFirstSkillName))) << journeyShown(again, QStringLiteral("skill-journey-again"))
                                                             << again.output().right(6000).toStdString();
    ASSERT_TRUE(again.quit());
}
