// The skills tab inside the AI team page on a real window over a real agent database:
// the list with its search and empty texts, a click selecting a skill into the detail,
// the configuration section's forms, and captures of the tab with 30 skills.
#include "../team/team_page_fixture.h"

#include "core/route/routes.h"
#include "features/ai/service/skill_package/skill_package.h"
#include "features/ai/desktop/employee/desktop_ai_employee_page.h"
#include "features/ai/desktop/employee/skill_tab/skill_tab_controller.h"
#include "features/ai/desktop/employee/skill_tab/skill_tab_view.h"
#include "kit/desktop/desktop_text.h"
#include "parts/nav/desktop_page_wrapper.h"
#include "zorvpilot/service/global_skill_manager.h"

#include <QDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::team_test;

namespace {

// Each openWindow call puts a routed page into a fresh window, so the accessors below look the
// page up again on each call instead of keeping pointers that a new window would leave dangling.
class SkillTabViewTest : public TeamPageTest {
protected:
    void SetUp() override {
        TeamPageTest::SetUp();
        DesktopAiEmployeePage::registerRoutes();
        DesktopPageWrapper::installGlobalStatusBar();
        installSkillTabSlots();
        router = std::make_unique<Router>(QStringLiteral("/note"));
        router->setCurrentSpaceIdProvider([this] { return spaceId; });
    }
    // The navigate callback captures this fixture and uses the router, so it is cleared first. The
    // window goes before the router because the router's view sits in the window's layout and is
    // destroyed with it.
    void TearDown() override {
        GlobalRouteHistoryService::instance().setNavigate({});
        window.reset();
        router.reset();
        TeamPageTest::TearDown();
    }
    // Drops the old window before building the next, fills it edge to edge with the router's view,
    // then reaches the page through the route history service, whose navigate callback ends in
    // router->go. The tab index 2 travels in the page item's map.
    void openWindow(QSize size, Brightness brightness) {
        window.reset();
        window = std::make_unique<kit_test::KitWindow>(size, brightness);
        auto *box = new QVBoxLayout(&window->window);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(router->view(&window->window));
        GlobalRouteHistoryService::instance().setNavigate(
            [this](QWidget *, const QString &location, const std::optional<QVariantMap> &extra) {
                router->go(location, extra ? QVariant(*extra) : QVariant());
            });
        GlobalRouteHistoryService::instance().push(&window->window,
                                                   NavigationHelper::createPageItem(QStringLiteral("/ai/employee"), QVariantMap{{"tab", 2}}));
    }
    // Null until the route has put this page type on screen, which is why tab() and panel() test
    // it and the tests poll.
    DesktopAiEmployeePage *page() const { return qobject_cast<DesktopAiEmployeePage *>(router->view()->currentPage()); }
    SkillTabController *tab() const {
        return page() ? page()->pageController()->findChild<SkillTabController *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    }
    SkillListPanel *panel() const { return page() ? page()->findChild<SkillListPanel *>() : nullptr; }
    // Numbers run from 1, and the remainders decide the mix. With 30 skills, every fourth has the
    // long name (4 to 28, seven of them) and every third has no description (3 to 30, ten of
    // them), which leaves 20 whose description mentions PDF.
    void addSkills(int count) {
        auto &m = pilot::GlobalSkillManager::getInstance(spaceId);
        for (int i = 1; i <= count; ++i) {
            pilot::GlobalSkillEntity s = SkillPackage::folderSkillRecord(
                i % 4 == 0 ? QStringLiteral("很长很长的技能名称用于检查省略号是否正确显示-%1").arg(i) : QStringLiteral("skill-%1 技能").arg(i),
                i % 3 == 0 ? std::nullopt : std::optional<QString>(QStringLiteral("第 %1 个技能：读取 PDF、整理笔记 📄").arg(i)),
                QStringLiteral("/home/用户/skills/folder/skill-%1").arg(i));
            // Skills 2 and 5 replace the folder record's config: one with a readable JSON prompt,
            // the other with text that does not parse, for the two cases of the configuration
            // section.
            if (i == 2) {
                s.skillType = QStringLiteral("config");
                s.config = QStringLiteral(R"({"prompt":"总结全文","parameters":{"n":3},"requires_permission":false})");
            }
            if (i == 5)
                s.config = QStringLiteral("not json");
            // Each creation finishes before the next starts, so the highest number is the newest
            // skill.
            test::run(m.createSkill(s));
        }
    }
    // The result of saving is not checked, so a capture that cannot be written does not fail a
    // test.
    void capture(const QString &name) {
        const QString dir = QDir::tempPath() + QStringLiteral("/skill-tab-captures");
        QDir().mkpath(dir);
        window->window.grab().save(dir + u'/' + name + QStringLiteral(".png"));
    }
    std::unique_ptr<Router> router;
    std::unique_ptr<kit_test::KitWindow> window;
};

// Takes visible texts alone, so one that still exists in a hidden part of the page cannot satisfy
// a check.
QStringList skillTabDetailTexts(QWidget *root) {
    QStringList out;
    for (DesktopText *t : root->findChildren<DesktopText *>())
        if (t->isVisible())
            out << t->text();
    return out;
}

} // namespace

TEST_F(SkillTabViewTest, TheListSearchesSelectsAndShowsTheConfiguration) {
    addSkills(30);
    openWindow(QSize(1280, 800), Brightness::light);
    // The null tests come first because the page, its controller and its panel appear some time
    // after the push.
    ASSERT_TRUE(test::waitUntil([&] { return tab() && tab()->completedLoads() >= 1 && panel(); }));
    window->settle();
    EXPECT_EQ(panel()->list()->skills().size(), 30);
    EXPECT_TRUE(skillTabDetailTexts(page()).contains(QStringLiteral("选择一个技能查看详情")));
    capture(QStringLiteral("tab-light"));

    // Selecting by a click shows the folder path.
    // The newest skill comes first: a click on its card selects it.
    SkillCardList *list = panel()->list();
    const pilot::GlobalSkillEntity top = list->skills().first();
    EXPECT_EQ(top.name, QStringLiteral("skill-30 技能"));
    window->clickAt(list->mapTo(&window->window, list->rowRect(0).center()));
    ASSERT_TRUE(test::waitUntil([&] { return tab()->selectedSkillId() == top.uuid; }));
    window->settle();
    QStringList texts = skillTabDetailTexts(page());
    EXPECT_TRUE(texts.contains(QStringLiteral("来源路径")));
    EXPECT_TRUE(texts.contains(SkillPackage::folderPathOf(top.config)));
    EXPECT_TRUE(texts.contains(QStringLiteral("已启用")));
    capture(QStringLiteral("tab-selected"));

    struct Case {
        QString name;
        QStringList shown;
    };
    // Skill 2 must show its prompt and its false permission flag as "否"; skill 5 must fall back to
    // the text for no configuration.
    for (const Case &c : {Case{QStringLiteral("skill-2 技能"), {"提示词", "总结全文", "参数", "需要授权", "否"}},
                          Case{QStringLiteral("skill-5 技能"), {"无配置信息"}}}) {
        // The uuid is not known here, so the skill is found by name in the full list, which does
        // not depend on what the search shows.
        for (const auto &s : tab()->allSkills())
            if (s.name == c.name)
                tab()->selectSkill(s.uuid);
        window->settle();
        texts = skillTabDetailTexts(page());
        for (const QString &t : c.shown)
            EXPECT_TRUE(texts.contains(t)) << c.name.toStdString() << ": " << t.toStdString();
    }

    // Search through the page's search field controller.
    tab()->setSearchKeyword(QStringLiteral("没有这个技能"));
    window->settle();
    EXPECT_TRUE(panel()->list()->skills().isEmpty());
    EXPECT_TRUE(skillTabDetailTexts(panel()).contains(QStringLiteral("未找到匹配的技能")));
    tab()->setSearchKeyword(QStringLiteral("PDF"));
    window->settle();
    // "PDF" occurs in descriptions and in no name, so 30 skills less the ten without a description
    // leave 20.
    EXPECT_EQ(panel()->list()->skills().size(), 20);
}

// The checks here cover loading alone; the images are for looking at.
TEST_F(SkillTabViewTest, CapturesDarkAndSmall) {
    addSkills(30);
    for (const auto &[name, size, brightness] : {std::tuple{"tab-dark", QSize(1280, 800), Brightness::dark},
                                                  std::tuple{"tab-320", QSize(320, 320), Brightness::light}}) {
        // The old window holds the old router's view, so it must go before the router is replaced.
        // The navigate callback reads the router member when called and therefore follows the
        // replacement.
        window.reset();
        router = std::make_unique<Router>(QStringLiteral("/note"));
        router->setCurrentSpaceIdProvider([this] { return spaceId; });
        openWindow(size, brightness);
        ASSERT_TRUE(test::waitUntil([&] { return tab() && tab()->completedLoads() >= 1 && panel(); })) << name;
        tab()->selectSkill(tab()->allSkills().first().uuid);
        window->settle();
        capture(QString::fromUtf8(name));
    }
}
