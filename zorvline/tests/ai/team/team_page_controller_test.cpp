// The AI team page's controller over a real agent database: tabs and their
// list panes, the sidebar search reaching every list, restoring a conversation
// named by the route, and the conversation snapshot that writes "sessionId"
// into the history and decides when the page rebuilds.
#include "team_page_fixture.h"

#include "features/ai/ui/employee_list/employee_list_controller.h"
#include "features/ai/ui/session_list/session_list_controller.h"
#include "features/ai/desktop/employee/message_tab/detail_panel/detail_panel_controller.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "zorv_ui/split_layout.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::team_test;

namespace {

class TeamControllerTest : public TeamPageTest {
protected:
    void TearDown() override {
        page.reset();
        TeamPageTest::TearDown();
    }
    DesktopAiEmployeeController &make() {
        page = std::make_unique<DesktopAiEmployeeController>();
        page->onInit(nullptr, nullptr);
        SessionListController *list = page->messageTabController()->sessionListController();
        list->start();
        EXPECT_TRUE(test::waitUntil([&] { return list->completedRefreshes() >= 1; }));
        return *page;
    }
    std::unique_ptr<DesktopAiEmployeeController> page;
};

} // namespace

TEST_F(TeamControllerTest, TabsNamesAndListPanes) {
    DesktopAiEmployeeController &c = make();
    const std::pair<int, QString> names[] = {{0, "会话"}, {1, "员工"}, {2, "技能"}, {3, "项目"}, {7, "项目"}, {-1, "项目"}};
    for (const auto &[tab, name] : names)
        EXPECT_EQ(DesktopAiEmployeeController::tabName(tab), name) << tab;

    // The first choice of the skills tab opens its list at 320 and rebuilds.
    int rebuilds = c.rebuilds();
    c.switchTab(2);
    EXPECT_EQ(c.currentTab, 2);
    EXPECT_EQ(c.skillSplitController()->position, 320);
    EXPECT_EQ(c.rebuilds(), rebuilds + 1);
    // Chosen again with its pane open: nothing.
    rebuilds = c.rebuilds();
    c.switchTab(2);
    EXPECT_EQ(c.rebuilds(), rebuilds);
    // Dragged shut, then chosen again: reopens at 320 with a rebuild.
    c.skillSplitController()->position = 0;
    c.switchTab(2);
    EXPECT_EQ(c.skillSplitController()->position, 320);
    EXPECT_EQ(c.skillSplitController()->lastSize, 320);
    EXPECT_EQ(c.rebuilds(), rebuilds + 1);
    // Another tab leaves the project pane as it is until the projects tab is chosen.
    c.switchTab(1);
    EXPECT_EQ(c.projectSplitController()->position, 0);
    c.switchTab(3);
    EXPECT_EQ(c.projectSplitController()->position, 320);

    // The sidebar closes and reopens; the sections fold.
    c.toggleLeftPanel();
    EXPECT_TRUE(c.isLeftPanelCollapsed);
    EXPECT_EQ(c.mainSplitController()->position, 0);
    c.togglePinnedSessionSection();
    c.toggleSessionSection();
    c.toggleEmployeeSection();
    EXPECT_TRUE(c.isPinnedSectionCollapsed && c.isSessionSectionCollapsed && c.isEmployeeSectionCollapsed);
}

TEST_F(TeamControllerTest, SidebarSearchSendsTheTrimmedKeywordToAllFourLists) {
    const auto a = addEmployee(QStringLiteral("翻译助手"));
    const auto b = addEmployee(QStringLiteral("代码助手"));
    addSession(a.uuid, Moment::now().addSeconds(-10));
    addSession(b.uuid, Moment::now().addSeconds(-5));
    QStringList skillKeywords, projectKeywords;
    DesktopAiEmployeeSlots::instance().searchSkills = [&](DesktopAiEmployeeController &, const QString &k) { skillKeywords << k; };
    DesktopAiEmployeeSlots::instance().searchProjects = [&](DesktopAiEmployeeController &, const QString &k) { projectKeywords << k; };
    DesktopAiEmployeeController &c = make();
    SessionListController *list = c.messageTabController()->sessionListController();
    ASSERT_EQ(list->filteredSessions().size(), 2);

    c.searchSidebar(QStringLiteral("  翻译 "));
    EXPECT_EQ(list->searchKeyword(), QStringLiteral("翻译"));
    ASSERT_EQ(list->filteredSessions().size(), 1);
    EXPECT_EQ(list->filteredSessions()[0]->id, a.uuid);
    EXPECT_EQ(c.messageTabController()->sessionSearchController()->text(), QStringLiteral("翻译"));
    EXPECT_EQ(c.employeeListController()->searchKeyword(), QStringLiteral("翻译"));
    EXPECT_EQ(c.employeeSearchController()->text(), QStringLiteral("翻译"));
    EXPECT_EQ(c.skillSearchController()->text(), QStringLiteral("翻译"));
    EXPECT_EQ(c.projectSearchController()->text(), QStringLiteral("翻译"));
    EXPECT_EQ(skillKeywords, QStringList{QStringLiteral("翻译")});
    EXPECT_EQ(projectKeywords, QStringList{QStringLiteral("翻译")});

    c.clearSidebarSearch();
    EXPECT_EQ(list->filteredSessions().size(), 2);
    EXPECT_EQ(c.employeeListController()->searchKeyword(), QString());
    EXPECT_EQ(c.skillSearchController()->text(), QString());
    EXPECT_EQ(skillKeywords.last(), QString());
}

TEST_F(TeamControllerTest, RestoringARouteConversation) {
    installFakeChatSlots();
    const auto a = addEmployee(QStringLiteral("翻译助手"));
    const auto b = addEmployee(QStringLiteral("代码助手"));
    addSession(a.uuid, Moment::now().addSeconds(-10));
    DesktopAiEmployeeController &c = make();
    SessionListController *list = c.messageTabController()->sessionListController();
    c.switchTab(2);

    // Not in the list yet: the list loads once, then the conversation opens on tab 0.
    addSession(b.uuid, Moment::now());
    const int loadsBefore = list->completedRefreshes();
    test::run(c.restoreRouteState(QStringLiteral("  ") + b.uuid + QStringLiteral(" ")));
    EXPECT_GT(list->completedRefreshes(), loadsBefore);
    EXPECT_EQ(c.currentTab, 0);
    EXPECT_FALSE(c.isRestoringRoute);
    EXPECT_EQ(list->selectedSessionId(), b.uuid);
    ASSERT_EQ(fakeChats().size(), 1);
    EXPECT_EQ(fakeChats()[0]->employeeId, b.uuid);
    // Restoring writes no "sessionId" of its own.
    EXPECT_FALSE(currentParams().contains(QStringLiteral("sessionId")));

    // The one already selected only switches to the conversations tab.
    c.switchTab(1);
    test::run(c.restoreRouteState(b.uuid));
    EXPECT_EQ(c.currentTab, 0);
    EXPECT_EQ(fakeChats().size(), 1);

    // Blank ids do nothing; an unknown one selects nothing and opens no chat.
    test::run(c.restoreRouteState(QStringLiteral("   ")));
    test::run(c.restoreRouteState(QStringLiteral("no-such-session")));
    EXPECT_EQ(fakeChats().size(), 1);
    EXPECT_EQ(c.messageTabController()->chatViewController(), fakeChats()[0].data());
}

TEST_F(TeamControllerTest, SnapshotWritesTheSessionIdOnlyWhenItChangesAndRebuildsOnlyOnChange) {
    installFakeChatSlots();
    const auto a = addEmployee(QStringLiteral("翻译助手"));
    const auto b = addEmployee(QStringLiteral("代码助手"));
    addSession(a.uuid, Moment::now().addSeconds(-10));
    addSession(b.uuid, Moment::now().addSeconds(-5));
    DesktopAiEmployeeController &c = make();
    int historyChanges = 0;
    auto &history = GlobalRouteHistoryService::instance();
    const auto listener = history.addListener([&] { ++historyChanges; });
    const std::shared_ptr<void> unlisten(nullptr, [&](void *) { history.removeListener(listener); });

    // No conversation open: nothing is written.
    c.switchTab(1);
    EXPECT_FALSE(currentParams().contains(QStringLiteral("sessionId")));

    c.selectSession(a.uuid);
    EXPECT_EQ(c.currentTab, 0);
    EXPECT_EQ(currentParams().value(QStringLiteral("sessionId")), a.uuid);
    ASSERT_EQ(fakeChats().size(), 1);
    FakeChatController *chat = fakeChats()[0];

    // Streamed deltas: the chat notifies often; the history hears nothing and the page
    // rebuilds only when a snapshot value changed.
    const int changesBefore = historyChanges;
    const int rebuildsBefore = c.rebuilds();
    for (int i = 0; i < 50; ++i)
        chat->updateView();
    EXPECT_EQ(historyChanges, changesBefore);
    EXPECT_EQ(c.rebuilds(), rebuildsBefore);
    struct Step {
        std::function<void()> change;
        bool rebuilds;
    };
    const Step steps[] = {
        {[&] { chat->status = ChatWindowStatus::thinking; }, true},
        {[&] { chat->status = ChatWindowStatus::thinking; }, false},
        {[&] { chat->sending = true; }, true},
        {[&] { chat->pendingFiles = 2; }, true},
        {[&] { c.messageTabController()->detailPanelController()->isPanelOpen = true; }, true},
        {[] {}, false},
    };
    for (const auto &step : steps) {
        const int before = c.rebuilds();
        step.change();
        chat->updateView();
        EXPECT_EQ(c.rebuilds(), before + (step.rebuilds ? 1 : 0));
    }
    EXPECT_EQ(historyChanges, changesBefore);

    // Another conversation: written once.
    c.selectSession(b.uuid);
    EXPECT_EQ(currentParams().value(QStringLiteral("sessionId")), b.uuid);
    EXPECT_EQ(historyChanges, changesBefore + 1);
    // The same conversation chosen again makes a new chat controller and rebuilds.
    const int before = c.rebuilds();
    c.selectSession(b.uuid);
    EXPECT_EQ(fakeChats().size(), 3);
    EXPECT_EQ(c.rebuilds(), before + 1);
    EXPECT_EQ(historyChanges, changesBefore + 1);
}

TEST_F(TeamControllerTest, ReplacingTakesOverTheShownState) {
    installFakeChatSlots();
    const auto a = addEmployee(QStringLiteral("翻译助手"));
    addSession(a.uuid, Moment::now());
    DesktopAiEmployeeController &old = make();
    old.switchTab(2);
    old.toggleSessionSection();
    old.selectSession(a.uuid);
    old.switchTab(3);
    MessageTabController *tab = old.messageTabController();

    auto *fresh = new DesktopAiEmployeeController;
    fresh->currentTab = 1; // what a route's "tab" would have set
    fresh->onReplace(nullptr, page.release());
    test::pump(std::chrono::milliseconds(10)); // the old controller goes
    std::unique_ptr<DesktopAiEmployeeController> owner(fresh);
    EXPECT_EQ(fresh->currentTab, 3);
    EXPECT_TRUE(fresh->isSessionSectionCollapsed);
    EXPECT_EQ(fresh->messageTabController(), tab);
    EXPECT_EQ(fresh->lastSessionId, a.uuid);
    // Listening moved over: a change of the tab reaches the new controller once.
    const int before = fresh->rebuilds();
    tab->detailPanelController()->isPanelOpen = true;
    tab->updateView();
    EXPECT_EQ(fresh->rebuilds(), before + 1);
}
