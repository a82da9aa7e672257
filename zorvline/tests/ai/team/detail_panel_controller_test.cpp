// The detail panel's tabs: opening (an open id is selected, its first record
// kept), the index rules of closing, clearing, tab data, and the agent events
// it keeps for its employee.
#include "../../service/service_fixture.h"
#include "core/space/space_config_service.h"
#include "features/ai/desktop/employee/message_tab/detail_panel/detail_panel_controller.h"
#include "zorvpilot/agent/entity/agent_event.h"
#include "zorvpilot/device/device_client.h"

#include <gtest/gtest.h>

using namespace zorv;

namespace {

// The id given here is the spec's own. fromSpec puts "spec_" before it, so detailSpecTab("s1")
// makes a tab whose id is "spec_s1", and expected lists in this file use that longer form.
DetailTab detailSpecTab(const char *id, const char *title = "规格") {
    return DetailTab::fromSpec(Json{{"id", id}, {"title", title}});
}

// Ids come out in tab order, so one comparison checks both which tabs are left and how they stand.
QStringList detailTabIds(const DetailPanelController &c) {
    QStringList out;
    for (const auto &t : c.tabs())
        out << t.id;
    return out;
}

} // namespace

TEST(DetailPanelControllerTest, FactoriesAndOpening) {
    const DetailTab todo = DetailTab::fromTodoList();
    EXPECT_EQ(todo.id, QStringLiteral("todo_list"));
    EXPECT_EQ(todo.title, QStringLiteral("待办任务"));
    EXPECT_EQ(todo.icon, QStringLiteral("list-checks"));
    EXPECT_EQ(detailTabTypeName(todo.type), QStringLiteral("DetailTabType.todoList"));
    const DetailTab specs = DetailTab::fromSpecList(Json::array({Json{{"id", "a"}}}));
    EXPECT_EQ(specs.id, QStringLiteral("spec_list"));
    EXPECT_EQ(specs.title, QStringLiteral("规格说明"));
    EXPECT_EQ(specs.data.size(), 1u);
    const DetailTab topic = DetailTab::fromTodoTopicWithTasks(Json{{"id", "t9"}, {"title", "发布计划"}}, Json::array());
    EXPECT_EQ(topic.id, QStringLiteral("todo_t9"));
    EXPECT_EQ(topic.title, QStringLiteral("发布计划"));
    EXPECT_EQ(detailSpecTab("s1").id, QStringLiteral("spec_s1"));

    DetailPanelController c;
    EXPECT_FALSE(c.isPanelOpen);
    c.openTab(detailSpecTab("s1", "第一版"));
    c.openTab(todo);
    // An opened tab becomes the active one, so the second of two opened tabs gives index 1.
    EXPECT_EQ(c.activeIndex(), 1);
    EXPECT_TRUE(c.isPanelOpen);
    // Again: the open tab is shown with the record it was first opened with.
    c.openTab(detailSpecTab("s1", "第二版"));
    EXPECT_EQ(c.activeIndex(), 0);
    EXPECT_EQ(c.tabs().size(), 2);
    EXPECT_EQ(c.tabs()[0].title, QStringLiteral("第一版"));

    c.updateTabData(0, Json{{"id", "s1"}, {"title", "第三版"}});
    EXPECT_EQ(c.tabs()[0].data.at("title"), "第三版");
    c.updateTabData(5, Json::object()); // ignored
    c.switchTab(9);                     // ignored
    // With two tabs open, an index clamped to the range would give 1 here. Still finding 0 shows
    // that 9 was dropped, not moved to the last tab.
    EXPECT_EQ(c.activeIndex(), 0);
}

TEST(DetailPanelControllerTest, ClosingKeepsTheRightTabShown) {
    struct Case {
        const char *name;
        int active;
        int close;
        QStringList left;
        int activeAfter;
    };
    // Worked through the four tabs a to d: closing the active index 1 keeps index 1, which is now
    // c. Closing the active index 3 leaves three tabs, so the index drops to 2. Closing index 0
    // while c is active at 2 moves c, and the index with it, to 1.
    const Case cases[] = {
        {"the active one shows its right neighbour", 1, 1, {"spec_a", "spec_c", "spec_d"}, 1},
        {"the active last shows the new last", 3, 3, {"spec_a", "spec_b", "spec_c"}, 2},
        {"one left of the active keeps the same shown", 2, 0, {"spec_b", "spec_c", "spec_d"}, 1},
        {"one right of the active changes nothing", 1, 3, {"spec_a", "spec_b", "spec_c"}, 1},
        {"an index outside is ignored", 2, 7, {"spec_a", "spec_b", "spec_c", "spec_d"}, 2},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        DetailPanelController c;
        for (const char *id : {"a", "b", "c", "d"})
            c.openTab(detailSpecTab(id));
        // Opening four tabs leaves index 3 active, so each case has to set its own starting tab.
        c.switchTab(k.active);
        c.closeTab(k.close);
        EXPECT_EQ(detailTabIds(c), k.left);
        EXPECT_EQ(c.activeIndex(), k.activeAfter);
        ASSERT_TRUE(c.activeTab());
        // The index alone could be in range yet name the wrong tab, so the tab behind it is
        // compared too. The ASSERT before it guards the dereference.
        EXPECT_EQ(c.activeTab()->id, k.left[k.activeAfter]);
        EXPECT_TRUE(c.isPanelOpen);
    }
    DetailPanelController only;
    only.openTab(detailSpecTab("a"));
    only.closeTab(0);
    // Closing the last tab also closes the panel, unlike clearing below, which empties the list in
    // the same way but leaves isPanelOpen true.
    EXPECT_EQ(only.activeIndex(), -1);
    EXPECT_FALSE(only.isPanelOpen);
    EXPECT_EQ(only.activeTab(), nullptr);

    // Clearing closes everything but leaves the open flag.
    DetailPanelController cleared;
    cleared.openTab(detailSpecTab("a"));
    cleared.openTab(detailSpecTab("b"));
    cleared.clearAllControllers();
    EXPECT_TRUE(cleared.tabs().isEmpty());
    EXPECT_EQ(cleared.activeIndex(), -1);
    EXPECT_TRUE(cleared.isPanelOpen);
}

// An empty subclass gives these tests their own suite name on top of the set-up of ServiceTest,
// which supplies spaceId.
class DetailPanelEventsTest : public ServiceTest {};

TEST_F(DetailPanelEventsTest, OnlyTheEmployeesOwnEventsPass) {
    test::run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
    QTemporaryDir agentDir;
    pilot::DeviceClient &client = pilot::DeviceClient::getInstance(spaceId);
    test::run(client.initialize(pilot::DeviceClientConfig{agentDir.path(), QString(), 9090, std::nullopt}));
    DetailPanelController c;
    // The id is set before subscribing, so the filter has it from the first event on.
    c.employeeId = QStringLiteral("e1");
    c.subscribeAgentEvents();
    EXPECT_TRUE(c.isSubscribed());
    // One event of another employee goes first, then two of e1. Without the filter on employeeId
    // the count would go on to 3.
    for (const char *who : {"e2", "e1", "e1"}) {
        pilot::AgentEvent e;
        e.type = pilot::AgentEventType::specChanged;
        e.employeeId = QString::fromLatin1(who);
        client.onAgentEvent().send(e);
    }
    EXPECT_TRUE(test::waitUntil([&] { return c.acceptedEvents() == 2; }));
    // Clearing ends the subscription.
    c.clearAllControllers();
    EXPECT_FALSE(c.isSubscribed());
}
