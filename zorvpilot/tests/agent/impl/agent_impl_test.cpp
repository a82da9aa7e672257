/*
 * Drives whole conversations through the agent and checks what comes out in four places: the event
 * order, the state snapshots, the stored rows and the requests the server received. Replies are
 * queued before the message that uses them, and the server hands them out in that order, so the
 * number of queued replies has to match the turns that really run. Permission tests stop in the
 * middle of a turn until the question is answered, interrupted or cleared. Checks that something
 * did not happen first pump the event loop, to give a late event time to show up.
 */
#include "agent/impl/agent_impl_fixture.h"
#include "zorvpilot/agent/tool/permission_rule.h"
#include "zorvpilot/agent/tool/tool_permission_manager.h"
#include "zorvpilot/agent/tool/tool_registry.h"

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::fakes;

TEST_F(AgentImplTest, AMessageGoesThroughTheRealLoopAndItsUsageIsStored) {
    EXPECT_EQ(agent->status(), AgentStatus::idle);
    initialize();
    test::pump(std::chrono::milliseconds(20));
    EXPECT_TRUE(events.isEmpty()); // initialize emits nothing
    EXPECT_TRUE(snapshots.isEmpty());
    // The tools are registered by initialize, so this number changes when a built-in tool is added
    // or removed.
    EXPECT_EQ(agent->toolRegistry().length(), 25);
    EXPECT_ANY_THROW(test::run(agent->initialize(employee()))); // the tool names are taken
    useProvider(*agent);
    // The provider change is reported through the event loop. Waiting for it before the clear
    // keeps it out of the message's event order below.
    ASSERT_TRUE(test::waitUntil([&] { return !eventsOf(AgentEventType::configChanged).isEmpty(); }));
    events.clear();

    test::ScriptedUsage usage;
    usage.promptTokens = 120;
    usage.completionTokens = 7;
    say(text({QStringLiteral("你"), QStringLiteral("好 👋"), QStringLiteral("！")}, usage));
    const QString id = send(QStringLiteral("打个招呼"));
    ASSERT_TRUE(waitStatus(id + QStringLiteral(":completed")));
    // The return to idle is the last entry of the expected order, and it follows the completed
    // status, so waiting for the status alone would be too early.
    ASSERT_TRUE(test::waitUntil([&] { return agent->status() == AgentStatus::idle; }));

    QStringList order;
    QStringList deltas;
    // Where "agent:streaming" came among the other events (their index in `order`).
    int streamingAt = -1;
    for (const AgentEvent &e : events) {
        if (e.type == AgentEventType::streamDelta)
            deltas << e.data["content"].get<QString>();
        // Kept out of the order list because its place among the deltas can vary from run to run;
        // only its position is noted.
        const bool streaming = e.type == AgentEventType::agentStatusChanged && e.data["status"].get<QString>() == u"streaming";
        if (streaming)
            streamingAt = int(order.size());
        else if (e.type == AgentEventType::messageStatusChanged)
            order << QStringLiteral("status:") + e.data["status"].get<QString>();
        else if (e.type == AgentEventType::agentStatusChanged)
            order << QStringLiteral("agent:") + e.data["status"].get<QString>();
        else if (order.isEmpty() || order.last() != agentEventTypeName(e.type))
            order << agentEventTypeName(e.type);
        EXPECT_EQ(e.employeeId, employee());
        EXPECT_FALSE(e.fromDeviceId);
    }
    EXPECT_EQ(deltas.join(QString()), QStringLiteral("你好 👋！"));
    // The deltas go out as they arrive and the call's clean end reports "retryEnded".
    EXPECT_EQ(order, (QStringList{"status:queued", "agent:processing", "status:processing", "messageStarted",
                                  "streamDelta", "status:processing", "tokenUsageUpdated", "status:completed",
                                  "agent:idle"}));
    // The processor sees the first piece when it reads the turn's items: after the first delta
    // went out (the later ones may still be arriving), before the message completes.
    EXPECT_GT(streamingAt, int(order.indexOf(QStringLiteral("streamDelta"))));
    EXPECT_LE(streamingAt, int(order.indexOf(QStringLiteral("status:completed"))));
    // Index 2 is the second processing report: queued is 0 and the first processing is 1.
    EXPECT_TRUE(eventsOf(AgentEventType::messageStatusChanged)[2].data["retryEnded"].get<bool>());
    const AgentEvent usageEvent = eventsOf(AgentEventType::tokenUsageUpdated).last();
    EXPECT_EQ(usageEvent.data["messageId"], id.toStdString());
    EXPECT_EQ(usageEvent.data["sessionUsage"]["promptTokens"], 120);
    EXPECT_EQ(agent->getSessionTokenUsage().completionTokens, 7);
    const Json started = eventsOf(AgentEventType::messageStarted).first().data;
    EXPECT_EQ(started["content"], "打个招呼");
    EXPECT_EQ(started["role"], "user");

    // The tokens of the whole turn are kept on the row of the user's message, the one whose id
    // send() returned.
    const std::optional<ChatMessage> row = storedMessage(id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->inputTokens, 120);
    EXPECT_EQ(row->outputTokens, 7);

    // A new agent over the same file reads the usage from the store.
    test::run(agent->dispose());
    agent = makeAgent();
    initialize();
    // The plain getter knows only the running total of this agent object, which starts empty. The
    // async one falls back to the stored rows and finds 120 + 7 = 127.
    EXPECT_TRUE(agent->getSessionTokenUsage().isEmpty());
    const TokenUsageRecord fromStore = test::run(agent->getSessionTokenUsageAsync());
    EXPECT_EQ(fromStore, (TokenUsageRecord{120, 7, 127, 0}));
}

// Runs one turn on each side of a clear, with different numbers, so that a total carried over
// would show.
TEST_F(AgentImplTest, ClearingTheSessionStartsItsTokenTotalsAgain) {
    start();
    test::ScriptedUsage usage;
    usage.promptTokens = 120;
    usage.completionTokens = 7;
    say(text({QStringLiteral("好")}, usage));
    const QString id = send(QStringLiteral("一"));
    ASSERT_TRUE(waitStatus(id + QStringLiteral(":completed")));
    ASSERT_EQ(agent->getSessionTokenUsage().totalTokens, 127);
    test::run(agent->clearCurrentSession());
    // Neither the running total nor the stored fallback counts the removed conversation.
    EXPECT_TRUE(agent->getSessionTokenUsage().isEmpty());
    EXPECT_EQ(test::run(agent->getSessionTokenUsageAsync()), (TokenUsageRecord{0, 0, 0, 0}));
    usage.promptTokens = 10;
    usage.completionTokens = 2;
    say(text({QStringLiteral("再")}, usage));
    const QString next = send(QStringLiteral("二"));
    ASSERT_TRUE(waitStatus(next + QStringLiteral(":completed")));
    // 10 + 2 = 12. If the cleared turn still counted, this would be 127 + 12 = 139.
    EXPECT_EQ(agent->getSessionTokenUsage().totalTokens, 12);
}

// Four messages are sent but three replies are queued, because the revoked one must never reach
// the server. If it did, it would take the reply meant for "two" and the request count at the end
// would not be 3.
TEST_F(AgentImplTest, QueueOrderRevocationAndInterruptionAgainstTheServer) {
    start();
    // The first reply stalls after one piece; two messages wait behind it.
    sayRaw(test::FakeLlmReply::openAiStream(text({"a", "b", "c"})).stallingAfter(2));
    say(text({QStringLiteral("second")}));
    say(text({QStringLiteral("third")}));
    const QString first = send(QStringLiteral("one"), QStringLiteral("m-1"));
    EXPECT_EQ(first, QStringLiteral("m-1")); // the caller's id is kept
    const QString revoked = send(QStringLiteral("never"));
    EXPECT_FALSE(QUuid::fromString(revoked).isNull()); // a new id
    const QString second = send(QStringLiteral("two"));
    const QString third = send(QStringLiteral("three"));
    // Once the agent is streaming, "m-1" has left the queue, so the snapshot below lists just the
    // three that wait.
    ASSERT_TRUE(test::waitUntil([&] { return agent->status() == AgentStatus::streaming; }));
    EXPECT_EQ(agent->getStateSnapshot().queuedMessageIds, (QStringList{revoked, second, third}));
    test::run(agent->revokeMessage(revoked));
    EXPECT_EQ(agent->getStateSnapshot().queuedMessageIds, (QStringList{second, third}));

    // Ends the running message only; the two still queued then run by themselves.
    test::run(agent->interrupt());
    ASSERT_TRUE(waitStatus(first + QStringLiteral(":interrupted"))) << messageStatuses().join(u' ').toStdString();
    ASSERT_TRUE(waitStatus(second + QStringLiteral(":completed")));
    ASSERT_TRUE(waitStatus(third + QStringLiteral(":completed")));
    // The interruption also has to close the connection of the stalled reply, not just drop its
    // result.
    EXPECT_TRUE(test::waitUntil([&] { return server.requests().first().clientClosed; }));
    const QStringList statuses = messageStatuses();
    EXPECT_FALSE(statuses.contains(first + QStringLiteral(":failed")));   // the late "Cancelled"
    EXPECT_FALSE(statuses.contains(revoked + QStringLiteral(":processing")));
    EXPECT_TRUE(statuses.contains(revoked + QStringLiteral(":revoked")));
    // Waiting messages run one after another in the order they were sent.
    EXPECT_LT(statuses.indexOf(second + QStringLiteral(":processing")), statuses.indexOf(third + QStringLiteral(":processing")));
    EXPECT_EQ(server.requests().size(), 3);
    // The revoked message is gone from the conversation.
    for (const AgentMessage &m : test::run(agent->getSessionMessages()))
        EXPECT_NE(m.id, revoked);
}

TEST_F(AgentImplTest, AFileMessageIsStoredWithoutARequestAndDisposeDropsWaitingMessages) {
    start();
    MessageInput file{QStringLiteral("报告.pdf"), QStringLiteral("file")};
    file.metadata = Json{{"fileId", "f-1"}, {"fileName", "报告.pdf"}, {"fileSize", 2048}, {"sha256", "ab"}};
    const QString fileId = test::run(agent->sendMessage(file));
    ASSERT_TRUE(waitStatus(fileId + QStringLiteral(":completed")));
    // The full list is compared: a file message goes straight to completed, with no queued or
    // processing report.
    EXPECT_EQ(messageStatuses(), QStringList{fileId + QStringLiteral(":completed")});
    EXPECT_TRUE(eventsOf(AgentEventType::messageStarted).isEmpty());
    EXPECT_TRUE(server.requests().isEmpty());
    const std::optional<ChatMessage> row = storedMessage(fileId);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->type, QStringLiteral("file"));

    // This reply never finishes, so "one" stays in its request and "two" stays in the queue.
    sayRaw(test::FakeLlmReply::stalled());
    const QString running = send(QStringLiteral("one"));
    const QString waiting = send(QStringLiteral("two"));
    // Waits for the request to reach the server, so that disposal meets a call in flight and not
    // one about to start.
    ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 1; }));
    test::run(agent->dispose());
    // Leaves time for the aborted call and the queue to report something. Without it the two
    // checks below could pass merely by being early.
    test::pump(std::chrono::milliseconds(30));
    EXPECT_FALSE(messageStatuses().contains(waiting + QStringLiteral(":processing")));
    EXPECT_FALSE(messageStatuses().contains(running + QStringLiteral(":failed")));
    ASSERT_FALSE(snapshots.isEmpty());
    EXPECT_EQ(snapshots.last().status, AgentStatus::disposed);
    const qsizetype before = events.size();
    test::run(agent->dispose()); // a second one does nothing
    test::pump(std::chrono::milliseconds(20));
    EXPECT_EQ(events.size(), before);
}

// Each round asks about the same command and gives a different answer, then compares the whitelist
// that answer leaves behind. The last part denies a command and looks for the refusal in the
// following request.
TEST_F(AgentImplTest, PermissionQuestionsScopesAndTheirRules) {
    start();
    QList<PermissionConfig> saved;
    // Collects each configuration handed over for saving, so the rounds can count the saves.
    agent->permissionManager()->setOnConfigChanged([&saved](PermissionConfig config) -> QCoro::Task<> {
        saved.append(config);
        co_return;
    });
    // One round: the answer given and the whitelist it must produce. The length of rules is also
    // the number of saves expected, since each new rule is saved once.
    struct Case {
        PermissionDecision decision;
        PermissionApprovalScope scope;
        std::optional<QString> customPattern;
        QStringList rules; // "tool|arg|pattern|mode" added, in order
    };
    // "once" leaves no rule. "exact" keeps the command as it was, and "pattern" stores the custom
    // expression as a regex. allowAlways covers the whole tool even with the scope "once": no
    // argument name, pattern "*" and mode "all".
    const Case cases[] = {
        {PermissionDecision::allow, PermissionApprovalScope::once, std::nullopt, {}},
        {PermissionDecision::allow, PermissionApprovalScope::exact, std::nullopt,
         {QStringLiteral("command_execute|command|echo 1|exact")}},
        {PermissionDecision::allow, PermissionApprovalScope::pattern, QStringLiteral("^echo .*$"),
         {QStringLiteral("command_execute|command|^echo .*$|regex")}},
        {PermissionDecision::allowAlways, PermissionApprovalScope::once, std::nullopt,
         {QStringLiteral("command_execute||*|all")}},
    };
    int round = 0;
    for (const Case &c : cases) {
        ++round;
        // Starts from an empty configuration. A rule left by the round before would cover "echo 1"
        // again, and no question would come.
        agent->permissionManager()->configure(std::make_shared<PermissionConfig>());
        saved.clear();
        const QString callId = QStringLiteral("call-%1").arg(round);
        // A turn with a tool needs two replies: the call itself, then the text that ends the turn
        // once the result has been sent back.
        say(call(callId, QStringLiteral("command_execute"), QStringLiteral(R"({"command":"echo 1"})")));
        say(text({QStringLiteral("好")}));
        const QString id = send(QStringLiteral("run it"));
        ASSERT_TRUE(test::waitUntil([&] { return agent->getPendingPermissionRequest().has_value(); })) << round;
        EXPECT_EQ(agent->status(), AgentStatus::waitingPermission);
        // Copied because the pending question goes away once answered, while its id is needed
        // again for the second answer.
        const AgentPermissionRequest request = *agent->getPendingPermissionRequest();
        // The event comes from the event loop, after the question is pending.
        EXPECT_TRUE(test::waitUntil([&] {
            const QList<AgentEvent> asked = eventsOf(AgentEventType::toolPermissionRequest);
            return !asked.isEmpty() && asked.last().data["requestId"] == request.requestId.toStdString();
        })) << round;
        test::run(agent->respondToPermission(request.requestId, c.decision, c.customPattern, c.scope));
        ASSERT_TRUE(waitStatus(id + QStringLiteral(":completed"))) << round;
        QStringList rules;
        for (const PermissionRule &rule : agent->permissionManager()->config()->whitelist)
            rules << rule.tool + u'|' + rule.arg.value_or(QString()) + u'|' + rule.pattern + u'|' +
                         permissionMatchModeName(rule.mode);
        EXPECT_EQ(rules, c.rules) << round;
        EXPECT_EQ(saved.size(), c.rules.size()) << round;
        const Json response = eventsOf(AgentEventType::toolPermissionResponse).last().data;
        EXPECT_EQ(response["decision"], permissionDecisionName(c.decision).toStdString());
        EXPECT_EQ(response["scope"], permissionApprovalScopeName(c.scope).toStdString());
        // A second answer only warns.
        const qsizetype before = events.size();
        test::run(agent->respondToPermission(request.requestId, PermissionDecision::deny));
        test::pump(std::chrono::milliseconds(10));
        EXPECT_EQ(events.size(), before);
    }

    // A denial's text reaches the next request.
    agent->permissionManager()->configure(std::make_shared<PermissionConfig>());
    // Forgets the earlier rounds, so index 0 below is the request that led to the call and index 1
    // the one that carries its result.
    server.clearRequests();
    say(call(QStringLiteral("call-deny"), QStringLiteral("command_execute"), QStringLiteral(R"({"command":"rm -rf /tmp/x"})")));
    say(text({QStringLiteral("ok")}));
    const QString denied = send(QStringLiteral("delete"));
    ASSERT_TRUE(test::waitUntil([&] { return agent->getPendingPermissionRequest().has_value(); }));
    test::run(agent->respondToPermission(agent->getPendingPermissionRequest()->requestId, PermissionDecision::deny));
    ASSERT_TRUE(waitStatus(denied + QStringLiteral(":completed")));
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_TRUE(QString::fromUtf8(server.requests()[1].body).contains(QStringLiteral("权限被拒绝")));
}

// A question can end without an answer from the user. This checks interruption and clearing, and
// that neither leaves a pending question behind.
TEST_F(AgentImplTest, OpenQuestionsEndWithTheirMessageAndWithClearingOrDisposal) {
    start();
    // Interrupted with the question open: the tool gets deny, the next message is not blocked.
    say(call(QStringLiteral("c1"), QStringLiteral("command_execute"), QStringLiteral(R"({"command":"echo 1"})")));
    // Meant for the second message: the interrupted turn makes no further request, so it doesn't
    // use this reply up.
    say(text({QStringLiteral("next")}));
    const QString asking = send(QStringLiteral("ask"));
    ASSERT_TRUE(test::waitUntil([&] { return agent->getPendingPermissionRequest().has_value(); }));
    // Saved now, because after the interruption the question can no longer be read from the agent.
    const QString lateId = agent->getPendingPermissionRequest()->requestId;
    // Sent while the question is open, so it has to wait in the queue until the interruption frees
    // it.
    const QString next = send(QStringLiteral("after"));
    test::run(agent->interrupt());
    ASSERT_TRUE(waitStatus(asking + QStringLiteral(":interrupted")));
    ASSERT_TRUE(waitStatus(next + QStringLiteral(":completed")));
    EXPECT_FALSE(agent->getPendingPermissionRequest());
    test::run(agent->respondToPermission(lateId, PermissionDecision::allow)); // late: only warns
    ASSERT_TRUE(test::waitUntil([&] { return agent->status() == AgentStatus::idle; }));
    // The count of messages held up by a question has to return to zero, also when the question
    // ended by interruption.
    EXPECT_EQ(agent->messageProcessor()->permissionBlockedCount(), 0);

    // Clearing the session answers deny.
    say(call(QStringLiteral("c2"), QStringLiteral("command_execute"), QStringLiteral(R"({"command":"echo 2"})")));
    send(QStringLiteral("ask again"));
    ASSERT_TRUE(test::waitUntil([&] { return agent->getPendingPermissionRequest().has_value(); }));
    test::run(agent->clearCurrentSession());
    ASSERT_TRUE(test::waitUntil([&] { return !eventsOf(AgentEventType::sessionCleared).isEmpty(); }));
    EXPECT_FALSE(agent->getPendingPermissionRequest());
    // The message that asked is removed along with the rest of the conversation.
    EXPECT_TRUE(test::run(agent->getSessionMessages()).isEmpty());
}
