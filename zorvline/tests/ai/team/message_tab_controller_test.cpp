// The conversations tab: selecting conversations (a chat controller each time,
// the detail panel cleared for another employee), writing to an employee from
// the employee details, clearing, and opening the detail panel's lists.
#include "team_page_fixture.h"

#include "features/ai/ui/session_list/session_list_controller.h"
#include "features/ai/desktop/employee/message_tab/detail_panel/detail_panel_controller.h"
#include "zorv_ui/split_layout.h"
#include "zorvpilot/agent/client/cached_agent_proxy.h"
#include "zorvpilot/persistence/stores/spec_store.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::team_test;

namespace {

// Drives a message tab controller against stored employees and conversations, with fake chat
// controllers in place of real ones where a test installs them. A test seeds its data first, then
// calls make(), which builds the tab and waits for the list's first load. From there one selection
// has to reach three places that the tests compare: the list's selected id, the current chat
// controller and the employee held by the detail panel. The fakes are kept in creation order, so
// their index tells which selection made them.
class MessageTabTest : public TeamPageTest {
protected:
    // The controller goes before the base fixture is torn down. Left to the member's own
    // destructor, it would outlive TearDown.
    void TearDown() override {
        tab.reset();
        TeamPageTest::TearDown();
    }
    // Data added before this call is there for the first load. The wait uses EXPECT because
    // gtest's ASSERT macros only work in functions returning void. The returned reference is valid
    // until the tab is reset or make() is called again.
    MessageTabController &make() {
        tab = std::make_unique<MessageTabController>();
        SessionListController *list = tab->sessionListController();
        list->start();
        EXPECT_TRUE(test::waitUntil([&] { return list->completedRefreshes() >= 1; }));
        return *tab;
    }
    std::unique_ptr<MessageTabController> tab;
};

} // namespace

TEST_F(MessageTabTest, SelectingMakesANewChatEachTimeAndClearsTheDetailPanelForAnotherEmployee) {
    installFakeChatSlots();
    const auto a = addEmployee(QStringLiteral("翻译助手"));
    const auto b = addEmployee(QStringLiteral("代码助手"));
    addSession(a.uuid, Moment::now().addSeconds(-10));
    addSession(b.uuid, Moment::now().addSeconds(-5));
    // Three unread messages, so the zero checked after selecting can only come from the selection.
    addSummary(a.uuid, QStringLiteral("你好"), Moment::now().addSeconds(-10), 3);
    MessageTabController &t = make();
    DetailPanelController *panel = t.detailPanelController();
    int notified = 0;
    t.addListener([&] { ++notified; });

    t.selectSession(a.uuid);
    ASSERT_EQ(fakeChats().size(), 1);
    EXPECT_EQ(t.chatViewController(), fakeChats()[0].data());
    EXPECT_EQ(panel->employeeId, a.uuid);
    EXPECT_TRUE(panel->isSubscribed());
    // Only a lower bound: one selection may notify more than once.
    EXPECT_GE(notified, 1);
    // Marked read at once in the list.
    const auto selected = t.sessionListController()->selectedSession();
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->metadata.at("unreadCount"), 0);

    // Tabs of the same employee stay when its conversation is chosen again.
    panel->openTab(DetailTab::fromTodoList());
    panel->openTab(DetailTab::fromSpec(Json{{"id", "s1"}, {"title", "接口设计"}}));
    t.selectSession(a.uuid);
    // Two chats for one employee: choosing the same conversation again still replaces the
    // controller, while both tabs survive.
    EXPECT_EQ(fakeChats().size(), 2);
    EXPECT_EQ(panel->tabs().size(), 2);
    // The previous chat controller is no longer listened to, and goes.
    const int before = notified;
    // A QPointer turns null when its object is deleted, so the test can hold the replaced
    // controller whether or not it is already gone.
    QPointer<FakeChatController> previous = fakeChats()[0];
    if (previous)
        previous->updateView();
    EXPECT_EQ(notified, before);
    // A deleteLater only takes effect when deferred-delete events are processed. No event loop is
    // running at this point, so they are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(previous.isNull());
    // The counterpart of the check above: the current chat still passes its changes on, exactly
    // one notification per update.
    fakeChats()[1]->updateView();
    EXPECT_EQ(notified, before + 1);

    // Another employee's conversation closes them; the open flag keeps its value.
    EXPECT_TRUE(panel->isPanelOpen);
    t.selectSession(b.uuid);
    EXPECT_TRUE(panel->tabs().isEmpty());
    // With no tabs left, the active index is -1 rather than a stale position.
    EXPECT_EQ(panel->activeIndex(), -1);
    EXPECT_TRUE(panel->isPanelOpen);
    EXPECT_EQ(panel->employeeId, b.uuid);

    // An unknown id: the list's selection is set, chat and panel stay.
    QPointer<ui::MvcController> chat = t.chatViewController();
    t.selectSession(QStringLiteral("missing"));
    EXPECT_EQ(t.sessionListController()->selectedSessionId(), QStringLiteral("missing"));
    EXPECT_EQ(t.chatViewController(), chat.data());
    EXPECT_EQ(panel->employeeId, b.uuid);
}

TEST_F(MessageTabTest, WithoutTheChatSlotASelectionOpensNoChat) {
    const auto a = addEmployee(QStringLiteral("翻译助手"));
    addSession(a.uuid, Moment::now());
    MessageTabController &t = make();
    // The fake slots are not installed here. The missing chat must not stop the rest of the
    // selection: list and panel still move to the employee.
    t.selectSession(a.uuid);
    EXPECT_EQ(t.chatViewController(), nullptr);
    EXPECT_EQ(t.sessionListController()->selectedSessionId(), a.uuid);
    EXPECT_EQ(t.detailPanelController()->employeeId, a.uuid);
}

TEST_F(MessageTabTest, WritingToAnEmployeeOpensItsConversationOrMakesOne) {
    installFakeChatSlots();
    const auto a = addEmployee(QStringLiteral("翻译助手"));
    const auto b = addEmployee(QStringLiteral("代码助手"));
    addSession(a.uuid, Moment::now());
    MessageTabController &t = make();
    SessionListController *list = t.sessionListController();

    // This employee already has a conversation, so it is only selected. It accounts for the first
    // fake chat.
    test::run(t.sendMessageFromContact(a.uuid));
    EXPECT_EQ(list->selectedSessionId(), a.uuid);
    EXPECT_FALSE(list->employeeFilterId().has_value());

    // No conversation yet: one is made, selected, and the list shows every conversation again.
    test::run(t.sendMessageFromContact(b.uuid));
    EXPECT_EQ(list->selectedSessionId(), b.uuid);
    EXPECT_FALSE(list->employeeFilterId().has_value());
    // One seeded conversation plus the new one gives two. The list is polled because it may catch
    // up after the call has finished.
    EXPECT_TRUE(test::waitUntil([&] { return list->filteredSessions().size() == 2; }));
    // One chat per message sent: index 0 for the existing conversation, index 1 for the one just
    // made.
    ASSERT_EQ(fakeChats().size(), 2);
    EXPECT_EQ(fakeChats()[1]->employeeId, b.uuid);
}

TEST_F(MessageTabTest, ClearingGoesThroughTheChatOnceAndReloadsTheList) {
    installFakeChatSlots();
    const auto a = addEmployee(QStringLiteral("翻译助手"));
    addSession(a.uuid, Moment::now());
    MessageTabController &t = make();
    test::run(t.clearCurrentSession()); // no chat: only the list reloads
    t.selectSession(a.uuid);
    // Counted after the selection, so refreshes up to this point are not credited to the clearing
    // below.
    const int loads = t.sessionListController()->completedRefreshes();
    test::run(t.clearCurrentSession());
    EXPECT_EQ(fakeChats()[0]->clears, 1);
    EXPECT_GT(t.sessionListController()->completedRefreshes(), loads);
}

TEST_F(MessageTabTest, PanelToggleAndTheToDoList) {
    MessageTabController &t = make();
    ui::SplitLayoutController *split = t.splitController();
    // The pane counts as closed with no earlier width to return to, so opening it falls back to
    // 350.
    split->isClosed = true; // never laid out yet
    DetailPanelController *panel = t.detailPanelController();

    test::run(t.openTodoPanel());
    EXPECT_EQ(split->position, 350);
    EXPECT_TRUE(panel->isPanelOpen);
    ASSERT_EQ(panel->tabs().size(), 1);
    EXPECT_EQ(panel->tabs()[0].title, QStringLiteral("待办任务"));
    // Twice: the open tab is selected, no second one.
    panel->openTab(DetailTab::fromSpec(Json{{"id", "s1"}, {"title", "接口设计"}}));
    test::run(t.openTodoPanel());
    EXPECT_EQ(panel->tabs().size(), 2);
    // The spec tab was opened last, at index 1. Asking for the to-do list again moves the
    // selection back to index 0 and leaves the count at two.
    EXPECT_EQ(panel->activeIndex(), 0);

    // Toggling closes the pane and clears the flag; again reopens at its previous width.
    split->isClosed = false;
    split->position = 420;
    t.togglePanel();
    EXPECT_EQ(split->position, 0);
    EXPECT_FALSE(panel->isPanelOpen);
    split->isClosed = true;
    t.togglePanel();
    EXPECT_EQ(split->position, 420);
    EXPECT_TRUE(panel->isPanelOpen);
}

TEST_F(MessageTabTest, SpecsAndTopicsOpenFromTheAgentAndLateResultsAreDropped) {
    installFakeChatSlots();
    QHash<QString, std::shared_ptr<pilot::CachedAgentProxy>> proxies;
    // Looks the proxy up by the chat's employee. The cast holds because the installed slots make
    // only fake chats, and an employee not in the map yields a null pointer. The map is captured
    // by reference, so entries added below are seen.
    MessageTabChatSlots::instance().agentProxy = [&](ui::MvcController *c) {
        return proxies.value(static_cast<FakeChatController *>(c)->employeeId);
    };
    const auto a = addEmployee(QStringLiteral("翻译助手"));
    const auto b = addEmployee(QStringLiteral("代码助手"));
    addSession(a.uuid, Moment::now().addSeconds(-10));
    addSession(b.uuid, Moment::now().addSeconds(-5));
    proxies[a.uuid] = test::run(client->getOrCreateAgentProxy(a.uuid));
    proxies[b.uuid] = test::run(client->getOrCreateAgentProxy(b.uuid));
    pilot::SpecStore specs(pilot::DatabaseManager::getInstance(spaceId));
    // Writes straight to the store, always for the first employee, so the tab can only learn of a
    // spec by loading it.
    auto spec = [&](const char *id, const char *title, const char *status) {
        pilot::SpecItemEntity s;
        s.id = QString::fromLatin1(id);
        s.employeeId = a.uuid;
        s.title = QString::fromUtf8(title);
        s.content = QStringLiteral("# 正文");
        s.status = QString::fromLatin1(status);
        s.createTime = s.updateTime = Moment::now();
        test::run(specs.save(s));
    };
    spec("s-done", "已完成的规格", "completed");
    spec("s-active", "进行中的规格", "in_progress");
    MessageTabController &t = make();
    DetailPanelController *panel = t.detailPanelController();

    // Before a conversation has its proxy: the pane opens, no tab.
    test::run(t.openSpecPanel());
    EXPECT_TRUE(panel->tabs().isEmpty());
    EXPECT_TRUE(panel->isPanelOpen || t.splitController()->position == 0);

    t.selectSession(a.uuid);
    test::run(t.openSpecPanel());
    ASSERT_EQ(panel->tabs().size(), 1);
    const DetailTab &list = panel->tabs()[0];
    EXPECT_EQ(list.title, QStringLiteral("规格说明"));
    ASSERT_EQ(list.data.size(), 2u);
    EXPECT_EQ(list.data[0].at("id"), "s-active"); // active first
    EXPECT_EQ(list.data[1].at("id"), "s-done");
    // Open again: the same tab, its data refreshed.
    spec("s-new", "新规格", "pending");
    test::run(t.openSpecPanel());
    ASSERT_EQ(panel->tabs().size(), 1);
    // Two specs from before plus the new one. The count shows that the open tab was reloaded and
    // not merely selected again.
    EXPECT_EQ(panel->tabs()[0].data.size(), 3u);

    test::run(t.loadAndOpenSpec(QStringLiteral("s-done"), QStringLiteral("卡片上的标题")));
    EXPECT_EQ(panel->activeTab()->id, QStringLiteral("spec_s-done"));
    // The stored title wins over the one passed in, which serves only as a fallback when the spec
    // can't be found.
    EXPECT_EQ(panel->activeTab()->title, QStringLiteral("已完成的规格"));
    // Gone from the agent: opens with the card's title.
    test::run(t.loadAndOpenSpec(QStringLiteral("s-gone"), QStringLiteral("卡片上的标题")));
    EXPECT_EQ(panel->activeTab()->title, QStringLiteral("卡片上的标题"));
    test::run(t.loadAndOpenTodo(QStringLiteral("t-gone"), QStringLiteral("发布计划")));
    EXPECT_EQ(panel->activeTab()->id, QStringLiteral("todo_t-gone"));
    EXPECT_EQ(panel->activeTab()->title, QStringLiteral("发布计划"));
    // A topic that can't be found still opens a tab, with its tasks present but empty.
    EXPECT_TRUE(panel->activeTab()->data.at("tasks").empty());

    // A load that finishes after another employee's conversation was chosen opens nothing there.
    auto late = t.loadAndOpenSpec(QStringLiteral("s-active"), QStringLiteral("x"));
    auto lateList = t.openSpecPanel();
    auto lateTopic = t.loadAndOpenTodo(QStringLiteral("t1"), QStringLiteral("y"));
    t.selectSession(b.uuid);
    // Checked before the loads are awaited: the switch itself emptied the panel, so a tab found at
    // the end could only come from a late result.
    EXPECT_TRUE(panel->tabs().isEmpty());
    test::run(std::move(late));
    test::run(std::move(lateList));
    test::run(std::move(lateTopic));
    EXPECT_TRUE(panel->tabs().isEmpty());
    EXPECT_EQ(panel->employeeId, b.uuid);
}
