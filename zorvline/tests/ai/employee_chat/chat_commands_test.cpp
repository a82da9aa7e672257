// The conversation's commands against a real local agent: stop and the watch of running
// tool calls after it, clearing while the agent works, revoke and delete, and requests the
// agent no longer holds.
#include "chat_controller_fixture.h"
#include "zorvpilot/agent/entity/agent_confirm_request.h"
#include "zorvpilot/agent/entity/agent_permission_request.h"
#include "features/ai/ui/chat/chat_view_slots.h"
#include "zorvpilot/agent/client/agent_proxy.h"
#include "zorvpilot/agent/tool/permission_rule.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/service/message_store_service.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::test;
using namespace std::chrono_literals;

namespace {

class ChatCommandsTest : public ChatControllerTest {
protected:
    // Whitelists command_execute for commands whose command argument matches the regex, then saves
    // the employee. The rule takes effect through the stored entity, so call this before the agent
    // is loaded.
    pilot::AiEmployeeEntity mayRun(const QString &name, const QString &commandPattern) {
        auto e = employee(name);
        pilot::PermissionRule rule;
        rule.tool = QStringLiteral("command_execute");
        rule.arg = QStringLiteral("command");
        rule.pattern = commandPattern;
        rule.mode = pilot::PermissionMatchMode::regex;
        e.permissionConfig = pilot::PermissionConfig().addWhitelistRule(rule).toJsonString();
        test::run(client->employeeManager().saveEmployee(e));
        return e;
    }
    static FakeLlmReply runs(const QString &id, const QString &command) {
        // The command is spliced into the JSON text as it is, so a quote or backslash in it must
        // already be escaped by the caller.
        return ccStream({}, {ScriptedToolCall{id, QStringLiteral("command_execute"),
                                              {QStringLiteral("{\"command\":\"") + command + QStringLiteral("\"}")}}});
    }
};

} // namespace

TEST_F(ChatCommandsTest, StoppingWithNothingRunningAsksOnceAndAToolThatOutlivesTheStopIsGivenUpAfterFiveSeconds) {
    LogCapture log;
    // Time on this clock moves only through advance, so the five seconds of polling below take
    // hardly any real time.
    auto clock = std::make_shared<pilot::fakes::FakeAgentClock>(Moment::now());
    const auto e = employee(ccText("停止助手"));
    auto &c = loaded(e.uuid, clock);
    test::run(c.stopStreaming());
    EXPECT_TRUE(c.callingToolIds().isEmpty());
    QCoreApplication::processEvents();
    EXPECT_FALSE(log.contains(ccText("中断后工具调用轮询超时")));

    // An owner device whose tool call never ends: every query still lists it.
    int queries = 0;
    zorv::Broadcast<pilot::AgentEvent> ownerEvents;
    std::shared_ptr<pilot::AgentProxy> remote = pilot::AgentProxy::remote(
        QStringLiteral("dev-stuck"), e.uuid, ownerEvents, [&queries](QString method, Json) -> QCoro::Task<Json> {
            // Each method gets a well-formed answer, an empty result object by default. Only the
            // query for running tool calls is counted and carries an id, so the count measures the
            // polling alone.
            Json result = Json::object();
            if (method == u"agentGetCallingToolIds") {
                ++queries;
                result["callingToolIds"] = Json::array({"call_stuck"});
            }
            Json answer = Json{{"result", result}};
            co_return answer;
        });
    auto stuck = pilot::CachedAgentProxy::create(remote, QStringLiteral("dev-stuck"), e.uuid,
                                                 pilot::MessageStoreService::getInstance(spaceId),
                                                 pilot::DatabaseManager::getInstance(spaceId));
    auto &far = controller(e.uuid, clock);
    // Binding the scripted proxy by hand makes the stop go to the stuck device instead of an agent
    // running here.
    far.bindAgentProxy(stuck);
    test::run(far.stopStreaming());
    ASSERT_TRUE(waitUntil([&] { return queries >= 1; }));
    // The first answer already shows the running call in the controller, before the clock has
    // moved.
    EXPECT_EQ(far.callingToolIds(), QSet<QString>{QStringLiteral("call_stuck")});
    // Asked every 200 ms on the clock, given up after 5 s.
    ASSERT_TRUE(waitUntil([&] {
        // Each pass moves one polling interval. 5 s / 200 ms gives about 25 queries before the
        // timeout is logged; the check for at least 20 leaves room for passes in which no query
        // got its turn.
        clock->advance(200ms);
        return log.contains(ccText("中断后工具调用轮询超时"));
    }));
    EXPECT_GE(queries, 20);
    EXPECT_TRUE(far.callingToolIds().isEmpty());
    // One more second covers five polling intervals, so a watch that was still alive would raise
    // the count above this value.
    const int asked = queries;
    clock->advance(1s);
    QCoreApplication::processEvents();
    EXPECT_EQ(queries, asked) << "the watch ended";
    // The controller lets go first, because the proxy it is bound to was created by this test and
    // is disposed by it right after.
    far.onDispose();
    test::run(stuck->dispose());
}

TEST_F(ChatCommandsTest, ClearingWhileTheAgentWorksInterruptsFirstAndStartsFromNothing) {
    const auto e = employee(ccText("清空助手"));
    // The scripted usage makes the session total non-zero; without it the later checks for 0
    // tokens would hold even if clearing did nothing.
    server.enqueue(QStringLiteral("v1/chat/completions"), ccStream({ccText("第一句")}, {}, ScriptedUsage{5, 5, 0}));
    auto &c = loaded(e.uuid);
    test::run(c.sendMessage(ccText("先说一句")));
    ASSERT_TRUE(waitUntil([&] { return c.sessionUsage().totalTokens > 0 && c.chatWindowStatus() == ChatWindowStatus::idle; }, 20s));
    // A stalled reply never finishes by itself, which keeps the agent at work for as long as the
    // test needs.
    server.enqueue(QStringLiteral("v1/chat/completions"), FakeLlmReply::stalled());
    test::run(c.sendMessage(ccText("这句不会有回答")));
    // Clearing before the agent has taken up the message would miss the case under test, so
    // sending must be seen first.
    ASSERT_TRUE(waitUntil([&] { return c.isSending(); }, 20s));

    struct Viewer final : ChatMarkdownState {
        explicit Viewer(int *n) : n(n) {}
        void dispose() override { ++*n; }
        int *n;
    };
    int disposed = 0;
    // The viewer counts its disposals, which tells a disposed bubble state from one that merely
    // left the map.
    c.getOrCreateMarkdownController(QStringLiteral("bubble"), [&] { return std::make_shared<Viewer>(&disposed); });

    test::run(c.clearCurrentSession());
    EXPECT_FALSE(c.isClearingSession());
    EXPECT_EQ(disposed, 1) << "the bubbles' state is disposed, not dropped";
    EXPECT_EQ(c.markdownControllerCount(), 0);
    EXPECT_TRUE(c.messages().isEmpty()) << c.messages().size();
    EXPECT_TRUE(c.groupedMessages().groups.isEmpty());
    EXPECT_EQ(c.sessionUsage().totalTokens, 0);
    // Loading again reads the usage back from behind the controller, so a total that was reset
    // only in memory would reappear here.
    test::run(c.loadMessages());
    EXPECT_EQ(c.sessionUsage().totalTokens, 0) << "the cleared session's tokens do not come back";
    EXPECT_TRUE(c.permissionDecisions().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !c.isSending(); }, 20s)) << "the interrupt ended the stalled reply";
    // Asks the agent itself, since an empty list in the controller alone would not prove that the
    // stored messages are gone.
    EXPECT_TRUE(test::run(c.agentProxy()->getMessages()).isEmpty());
    EXPECT_TRUE(toasts.isEmpty()) << toasts.join(u'|').toStdString();
}

TEST_F(ChatCommandsTest, RevokeAndDeleteTakeMessagesBackAndRevokeWithoutAProxyStillReloads) {
    const auto e = employee(ccText("撤回助手"));
    server.enqueue(QStringLiteral("v1/chat/completions"), ccStream({ccText("一")}));
    auto &c = loaded(e.uuid);
    test::run(c.sendMessage(ccText("撤回我")));
    // Two messages are the question and its answer. Waiting for idle as well keeps the revoke from
    // meeting a reply still in progress.
    ASSERT_TRUE(waitUntil([&] { return c.messages().size() == 2 && c.chatWindowStatus() == ChatWindowStatus::idle; }, 20s));
    // Copied as a value, because the message list is rebuilt by the revoke.
    const QString asked = c.messages().first().id;
    test::run(c.revokeMessage(asked));
    for (const ChatMessage &m : c.messages())
        EXPECT_NE(m.id, asked);
    // Revoking the question may take the answer with it. The delete is therefore tried only if a
    // message is left, and either outcome is accepted.
    const QString rest = c.messages().isEmpty() ? QString() : c.messages().first().id;
    if (!rest.isEmpty()) {
        test::run(c.deleteMessage(rest));
        // The deletion counts as done once the id is gone and no reload is pending, so a late
        // reload cannot bring the message back unnoticed.
        ASSERT_TRUE(waitUntil([&] {
            for (const ChatMessage &m : c.messages())
                if (m.id == rest)
                    return false;
            return !c.reloadBusy();
        }));
    }

    // No employee is stored under this id, so the controller ends up without a proxy.
    auto &lost = loaded(QStringLiteral("no-such-employee"));
    const int loads = lost.loadCount();
    test::run(lost.revokeMessage(QStringLiteral("x")));
    // Exactly one load more: the revoke reloads the list even though there was no agent to ask.
    EXPECT_EQ(lost.loadCount(), loads + 1);
    // Without a proxy, delete and resend must return quietly; the empty toast list below covers
    // all three commands.
    test::run(lost.deleteMessage(QStringLiteral("x")));
    test::run(lost.resendMessage(ChatMessage::user(QStringLiteral("x"))));
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(ChatCommandsTest, KeptRequestsTheAgentNoLongerHoldsAreShownResolved) {
    const auto e = employee(ccText("重启助手"));
    auto &c = loaded(e.uuid);
    // Requests an earlier run of the agent asked and that died with it.
    pilot::AgentPermissionRequest permission;
    permission.requestId = QStringLiteral("perm_before_restart");
    permission.functionName = QStringLiteral("command_execute");
    permission.description = ccText("工具 \"command_execute\" 请求执行权限");
    permission.permissionType = QStringLiteral("command_execute");
    permission.data = Json{{"toolName", "command_execute"}, {"arguments", {{"command", "ls"}}}};
    c.injectPermissionMessage(permission);
    // Injected twice with the same request id on purpose. Without matching by id there would be
    // two permission cards and one confirm card, three instead of two.
    c.injectPermissionMessage(permission);
    pilot::AgentConfirmRequest confirm;
    confirm.requestId = QStringLiteral("confirm_before_restart");
    confirm.title = ccText("选一个");
    confirm.options = {pilot::ConfirmOption{QStringLiteral("a"), QStringLiteral("A"), std::nullopt}};
    c.injectConfirmMessage(confirm);
    int cards = 0;
    for (const ChatMessage &m : c.messages())
        cards += m.type == ChatMessageType::permissionRequest || m.type == ChatMessageType::confirmRequest ? 1 : 0;
    EXPECT_EQ(cards, 2) << "one card per request";

    // The agent answers that it holds none: the cards stay, settled.
    test::run(c.loadMessages());
    EXPECT_EQ(c.permissionDecisions().value(QStringLiteral("perm_before_restart")), QStringLiteral("resolved"));
    EXPECT_EQ(c.confirmDecisions().value(QStringLiteral("confirm_before_restart")), QStringLiteral("resolved"));
    // The decision must also be written into each card's metadata, not just into the decision maps
    // checked above.
    for (const ChatMessage &m : c.messages()) {
        if (m.type == ChatMessageType::permissionRequest) {
            EXPECT_EQ(m.metadata->value("permissionDecision", Json()), "resolved");
        }
        if (m.type == ChatMessageType::confirmRequest) {
            EXPECT_EQ(m.metadata->value("confirmDecision", Json()), "resolved");
        }
    }
    // A resolved request is no longer kept by the next load.
    test::run(c.loadMessages());
    // The two cards were only injected and never stored as messages, so nothing is left once the
    // load stops keeping them.
    EXPECT_TRUE(c.messages().isEmpty());
}
