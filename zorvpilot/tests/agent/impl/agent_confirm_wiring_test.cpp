#include "testsupport/test_support.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/impl/agent_confirm_wiring.h"
#include "zorvpilot/agent/tool/builtin/confirm_tool.h"
#include "zorvpilot/agent/tool/tool_registry.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::pilot;

namespace {

const char *kQuestion = R"({"title":"部署","message":"选一个","options":[{"key":"a","label":"A"},{"key":"b","label":"B"}]})";

// A small owner: the agent's events, and the processor's blocked marks.
struct Owner {
    QList<AgentEvent> events;
    QList<std::optional<QString>> blocked;
    std::unique_ptr<AgentConfirmWiring> wiring = std::make_unique<AgentConfirmWiring>(
        QStringLiteral("emp"), [this](const AgentEvent &e) { events << e; },
        [this](std::optional<QString> id) { blocked << id; });
};

} // namespace

TEST(AgentConfirmWiring, AQuestionWaitsForItsAnswer) {
    Owner owner;
    ToolRegistry registry;
    auto confirm = std::make_shared<ConfirmTool>();
    registry.registerTool(confirm);
    test::LogCapture log;
    owner.wiring->injectConfirmToolCallbacks(registry);
    EXPECT_TRUE(log.contains(QStringLiteral("ConfirmTool injected (onConfirmRequest callback) for emp")));

    auto first = confirm->execute(Json::parse(kQuestion));
    auto second = confirm->execute(Json::parse(kQuestion));
    ASSERT_TRUE(test::waitUntil([&] { return owner.wiring->pendingCount() == 2; }));
    ASSERT_EQ(owner.events.size(), 2);
    EXPECT_EQ(owner.events[0].type, AgentEventType::confirmRequest);
    EXPECT_EQ(owner.events[0].data["title"], "部署");
    const QString firstId = owner.wiring->getPendingConfirmRequest()->requestId;
    EXPECT_EQ(owner.events[0].data["requestId"].get<QString>(), firstId);

    EXPECT_FALSE(owner.wiring->respondToConfirm(QStringLiteral("nobody"), QStringLiteral("a")));
    EXPECT_TRUE(owner.wiring->respondToConfirm(firstId, QStringLiteral("b")));
    const tool::ToolResult answered = test::run(std::move(first));
    EXPECT_FALSE(answered.isError);
    EXPECT_TRUE(answered.content.contains(u'b')) << answered.content.toStdString();
    EXPECT_EQ(owner.events.last().type, AgentEventType::confirmResponse);
    EXPECT_EQ(owner.events.last().data, Json({{"requestId", firstId.toStdString()}, {"selectedOption", "b"}}));
    // The second still waits, and the agent with it.
    EXPECT_EQ(owner.wiring->pendingCount(), 1);
    EXPECT_NE(owner.wiring->getPendingConfirmRequest()->requestId, firstId);

    owner.wiring->failAll(QStringLiteral("Agent disposed"));
    const tool::ToolResult failed = test::run(std::move(second));
    EXPECT_TRUE(failed.isError);
    EXPECT_EQ(owner.wiring->pendingCount(), 0);
    EXPECT_FALSE(owner.wiring->getPendingConfirmRequest());
    ASSERT_EQ(owner.blocked.size(), 4);
    EXPECT_TRUE(owner.blocked[0].has_value());
    EXPECT_FALSE(owner.blocked.last().has_value());
}

TEST(AgentConfirmWiring, WithoutAConfirmToolItWarnsWithTheNames) {
    Owner owner;
    ToolRegistry registry;
    registry.registerTool(std::make_shared<EndTool>());
    test::LogCapture log;
    owner.wiring->injectConfirmToolCallbacks(registry);
    EXPECT_TRUE(log.contains(QStringLiteral("ConfirmTool not found in registry for injection. Available tools: [end]")));
}

TEST(AgentConfirmWiring, ADisposedAgentFailsTheWaitingQuestion) {
    auto owner = std::make_unique<Owner>();
    ToolRegistry registry;
    auto confirm = std::make_shared<ConfirmTool>();
    registry.registerTool(confirm);
    owner->wiring->injectConfirmToolCallbacks(registry);
    auto waiting = confirm->execute(Json::parse(kQuestion));
    ASSERT_TRUE(test::waitUntil([&] { return owner->wiring->pendingCount() == 1; }));
    owner->wiring.reset();
    EXPECT_TRUE(test::run(std::move(waiting)).isError);
    // A later question to the gone agent fails at once.
    EXPECT_TRUE(test::run(confirm->execute(Json::parse(kQuestion))).isError);
}
