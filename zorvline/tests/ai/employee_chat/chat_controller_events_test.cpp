// What the conversation controller does with the agent's state snapshots, agent events and
// hub notices: when it reloads, the decisions it records, retry texts, token usage, a clear
// made on another device, and the commands' edge cases.
#include "chat_controller_fixture.h"
#include "features/ai/service/chat/chat_selectors.h"
#include "features/ai/ui/chat/chat_view_slots.h"
#include "zorvpilot/agent/notification/agent_notification_event.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::test;
using namespace std::chrono_literals;

namespace {

// Counts disposals through a pointer to the test's own counter, which stays readable after the
// state object is gone. This is how the tests tell a state that was detached or handed over (count
// 0) from one that was disposed (count 1).
struct CountedMarkdown final : ChatMarkdownState {
    explicit CountedMarkdown(int *disposed) : disposed(disposed) {}
    void dispose() override { ++*disposed; }
    int *disposed;
};

class ChatControllerEventsTest : public ChatControllerTest {
protected:
    // Shared by the test and the controllers it is passed to. Delayed work in those controllers
    // waits until the test advances it, so a wait that only spins the event loop would not see a
    // delayed reload finish.
    std::shared_ptr<pilot::fakes::FakeAgentClock> clock = std::make_shared<pilot::fakes::FakeAgentClock>(Moment::now());
    // Lets queued reloads run to the end on the test clock.
    void settle(ChatControllerBase &c) {
        // Each pass moves the clock 200 ms and looks again, so chained delays run out too. A
        // failed assertion returns from this helper only; the calling test carries on after it.
        ASSERT_TRUE(waitUntil([&] {
            clock->advance(200ms);
            return !c.reloadBusy();
        }));
    }
    // Fields other than status and streaming keep their defaults, so a snapshot made here says
    // nothing about queued messages.
    static pilot::AgentStateSnapshot snapshotOf(pilot::AgentStatus status, bool streaming = false) {
        pilot::AgentStateSnapshot s;
        s.status = status;
        s.isStreaming = streaming;
        return s;
    }
    // Leaves the sending device unset; a test that needs an event from another device fills that
    // in itself.
    static pilot::AgentEvent eventOf(pilot::AgentEventType type, const QString &employeeId, Json data) {
        pilot::AgentEvent e;
        e.type = type;
        e.employeeId = employeeId;
        e.data = std::move(data);
        return e;
    }
};

} // namespace

TEST_F(ChatControllerEventsTest, StateSnapshotsAskForAReloadOnlyWhenTheStatusMoves) {
    using S = pilot::AgentStatus;
    // One row: the snapshots that set the starting point, the one under test, whether it must
    // cause a reload, and the window status it must give.
    struct Case {
        const char *name;
        QList<S> before; // snapshots taken first
        S next;
        bool reloads;
        ChatWindowStatus status;
    };
    // What counts is the move, not the status itself: idle after processing reloads, while idle
    // after idle does not. A first idle snapshot is no move either, so a new controller counts as
    // idle already. Disposed shows as idle in the window but still reloads.
    const Case cases[] = {
        {"idle as the first snapshot", {}, S::idle, false, ChatWindowStatus::idle},
        {"idle after idle", {S::idle}, S::idle, false, ChatWindowStatus::idle},
        {"idle after processing", {S::processing}, S::idle, true, ChatWindowStatus::idle},
        {"processing", {S::idle}, S::processing, true, ChatWindowStatus::thinking},
        {"streaming", {}, S::streaming, true, ChatWindowStatus::replying},
        {"retrying", {}, S::retrying, true, ChatWindowStatus::retrying},
        {"disposed", {S::processing}, S::disposed, true, ChatWindowStatus::idle},
    };
    for (const Case &row : cases) {
        // A new controller for each row, so the status left by one row cannot decide whether the
        // next one counts as a move.
        auto &c = controller(QStringLiteral("e-none"), clock);
        for (S s : row.before) {
            c.handleStateSnapshot(snapshotOf(s));
            // Reloads caused by the preparing snapshots must finish here, or they would be counted
            // in the difference taken below.
            settle(c);
        }
        const int loads = c.loadCount();
        c.handleStateSnapshot(snapshotOf(row.next));
        // Checked before settling: the window status follows the snapshot at once and does not
        // wait for the reload.
        EXPECT_EQ(c.chatWindowStatus(), row.status) << row.name;
        settle(c);
        EXPECT_EQ(c.loadCount() - loads, row.reloads ? 1 : 0) << row.name;
    }
}

TEST_F(ChatControllerEventsTest, AgentEventsRecordEveryEmployeesAnswersAndFollowOnlyThisEmployee) {
    auto &c = controller(QStringLiteral("e-mine"), clock);
    // Subscribing is an explicit step here; the events below are sent through the client and reach
    // the controller by this subscription.
    c.subscribeDeviceAgentEvents(client);
    using T = pilot::AgentEventType;
    // Answers of any employee are recorded; one without a decision is not.
    client->onAgentEvent().send(eventOf(T::toolPermissionResponse, QStringLiteral("e-other"),
                                        Json{{"requestId", "r-1"}, {"decision", "allow"}, {"scope", "once"}}));
    // Carries a request id but no decision, so there is nothing to record and r-2 must stay absent
    // from the map.
    client->onAgentEvent().send(eventOf(T::toolPermissionResponse, QStringLiteral("e-other"), Json{{"requestId", "r-2"}}));
    client->onAgentEvent().send(eventOf(T::confirmResponse, QStringLiteral("e-mine"),
                                        Json{{"requestId", "c-1"}, {"selectedOption", "继续"}}));
    // Token usage of another employee is dropped; this one's without a message id is the session's only.
    client->onAgentEvent().send(eventOf(T::tokenUsageUpdated, QStringLiteral("e-other"),
                                        Json{{"sessionUsage", {{"promptTokens", 999}, {"totalTokens", 999}}}}));
    client->onAgentEvent().send(eventOf(T::tokenUsageUpdated, QStringLiteral("e-mine"),
                                        Json{{"sessionUsage", {{"promptTokens", 10}, {"completionTokens", 5}, {"totalTokens", 15}}},
                                             {"messageUsage", {{"completionTokens", 5}}}}));
    // Session usage is a running total and replaces the one before: after 15 and then 27 the
    // controller shows 27, not 42. The message id lets the 7 completion tokens be filed under m-7
    // as well.
    client->onAgentEvent().send(eventOf(T::tokenUsageUpdated, QStringLiteral("e-mine"),
                                        Json{{"sessionUsage", {{"promptTokens", 20}, {"completionTokens", 7}, {"totalTokens", 27}}},
                                             {"messageUsage", {{"completionTokens", 7}}}, {"messageId", "m-7"}}));
    // This total comes from the last event sent, so waiting for it gives the earlier events time
    // to be handled before the checks below.
    ASSERT_TRUE(waitUntil([&] { return c.sessionUsage().totalTokens == 27; }));
    EXPECT_EQ(c.permissionDecisions().value(QStringLiteral("r-1")), QStringLiteral("allow"));
    EXPECT_FALSE(c.permissionDecisions().contains(QStringLiteral("r-2")));
    EXPECT_EQ(c.confirmDecisions().value(QStringLiteral("c-1")), ccText("继续"));
    ASSERT_TRUE(c.getMessageTokenUsage(QStringLiteral("m-7")));
    EXPECT_EQ(c.getMessageTokenUsage(QStringLiteral("m-7"))->completionTokens, 7);
    // The first usage report had no message id and must not have been filed under an empty one.
    EXPECT_FALSE(c.getMessageTokenUsage(QString()));

    // A status event builds the snapshot, also leniently from values of the wrong kind.
    client->onAgentEvent().send(eventOf(T::agentStatusChanged, QStringLiteral("e-mine"),
                                        Json{{"status", "idle"}, {"queuedMessageIds", {"q1", "q2"}}, {"queueLength", "9"}}));
    // The queue length follows the two listed ids, not the text value 9 sent along with them. With
    // messages waiting, even an idle agent shows as queued.
    ASSERT_TRUE(waitUntil([&] { return c.queueLength() == 2; }));
    EXPECT_EQ(c.chatWindowStatus(), ChatWindowStatus::queued);
    client->onAgentEvent().send(eventOf(T::agentStatusChanged, QStringLiteral("e-mine"),
                                        Json{{"status", "processing"}, {"isStreaming", "true"}, {"queuedMessageIds", "q3"}}));
    // The text "true" is accepted as the flag, and processing with streaming set gives replying.
    // The bare string q3 becomes a list of one.
    ASSERT_TRUE(waitUntil([&] { return c.chatWindowStatus() == ChatWindowStatus::replying; }));
    EXPECT_EQ(c.queuedMessageIds(), QStringList{QStringLiteral("q3")});
    // Another employee's status changes nothing.
    client->onAgentEvent().send(eventOf(T::agentStatusChanged, QStringLiteral("e-other"), Json{{"status", "waitingPermission"}}));
    client->onAgentEvent().send(eventOf(T::streamDelta, QStringLiteral("e-mine"), Json{{"delta", "x"}}));
    ASSERT_TRUE(waitUntil([&] { return client->onAgentEvent().listenerCount() > 0; }));
    // Gives pending deliveries a turn, so that an event wrongly followed would have a chance to
    // change the status before it is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(c.chatWindowStatus(), ChatWindowStatus::replying);
}

TEST_F(ChatControllerEventsTest, RetryEventsGiveTheStatusErrorAndDetailTexts) {
    auto &c = controller(QStringLiteral("e-retry"), clock);
    using T = pilot::AgentEventType;
    // The per-message texts take a whole message, so this one has the id named in the event and
    // the retrying status.
    ChatMessage m;
    m.id = QStringLiteral("m-1");
    m.processingStatus = MessageProcessingStatus::retrying;
    // Handed straight to the controller rather than sent through the client, so the texts can be
    // checked without waiting.
    c.handleAgentEvent(eventOf(T::llmRetrying, QStringLiteral("e-retry"),
                               Json{{"messageId", "m-1"}, {"attempt", 2}, {"maxRetries", 5}, {"error", "连接超时"}}));
    EXPECT_EQ(c.chatWindowStatus(), ChatWindowStatus::retrying);
    EXPECT_EQ(c.retryStatusText(), ccText("正在重试2/5..."));
    EXPECT_EQ(c.currentRetryError(), ccText("连接超时"));
    EXPECT_EQ(c.currentProcessingMessageId(), QStringLiteral("m-1"));
    EXPECT_EQ(c.retryStatusTextForMessage(m), ccText("正在重试2/5..."));
    EXPECT_EQ(c.retryDetailTextForMessage(m), ccText("重试错误:\n1. 连接超时"));

    // The nested progress object wins over the loose field beside it: the text says 3/5 although
    // attempt 9 is also given. The two context flags add their own lines to the detail text, ahead
    // of the numbered errors.
    c.handleAgentEvent(eventOf(T::llmRetrying, QStringLiteral("e-retry"),
                               Json{{"retryProgress", {{"attempt", 3}, {"maxRetries", 5}, {"contextOverflow", true},
                                                       {"contextCompressed", true}, {"errors", {"上下文过长", "连接超时"}}}},
                                    {"attempt", 9}}));
    EXPECT_EQ(c.retryStatusText(), ccText("上下文已压缩，正在重试3/5..."));
    EXPECT_EQ(c.retryDetailTextForMessage(m),
              ccText("检测到上下文过长\n已触发上下文压缩\n重试错误:\n1. 上下文过长\n2. 连接超时"));
    // A status snapshot of the hub keeps the progress only while retrying.
    c.handleNotification(std::make_shared<pilot::AgentStatusNotifyEvent>(QStringLiteral("e-retry"), QStringLiteral("retrying")));
    EXPECT_TRUE(c.retryProgress());
    // The notice carries only a status name, yet it must do three things: drop the retry progress,
    // set the streaming flag and move the window to replying.
    c.handleNotification(std::make_shared<pilot::AgentStatusNotifyEvent>(QStringLiteral("e-retry"), QStringLiteral("streaming")));
    EXPECT_FALSE(c.retryProgress());
    EXPECT_TRUE(c.isStreaming());
    EXPECT_EQ(c.chatWindowStatus(), ChatWindowStatus::replying);
    // Another employee's notice is not this conversation's.
    c.handleNotification(std::make_shared<pilot::AgentStatusNotifyEvent>(QStringLiteral("e-x"), QStringLiteral("idle")));
    EXPECT_EQ(c.chatWindowStatus(), ChatWindowStatus::replying);
    // Resolved notices settle the requests.
    c.handleNotification(std::make_shared<pilot::AgentPermissionResolvedEvent>(QStringLiteral("e-retry"), QStringLiteral("p-9")));
    c.handleNotification(std::make_shared<pilot::AgentConfirmResolvedEvent>(QStringLiteral("e-retry"), QStringLiteral("c-9")));
    EXPECT_EQ(c.permissionDecisions().value(QStringLiteral("p-9")), QStringLiteral("resolved"));
    EXPECT_EQ(c.confirmDecisions().value(QStringLiteral("c-9")), QStringLiteral("resolved"));
    // The events and notices above may have queued reloads; they are run to the end before the
    // test leaves its controller.
    settle(c);
}

TEST_F(ChatControllerEventsTest, AClearOnAnotherDeviceEmptiesTheConversationAndReloadsHalfASecondLater) {
    const auto e = employee(ccText("清空助手"));
    // The emoji takes two UTF-16 units in a QString, so comparing the whole reply below also shows
    // that the pair came through intact.
    server.enqueue(QStringLiteral("v1/chat/completions"), ccStream({ccText("收到 👍")}));
    auto &c = loaded(e.uuid, clock);
    test::run(c.sendMessage(ccText("你好")));
    ASSERT_TRUE(waitUntil([&] {
        clock->advance(200ms);
        return c.messages().size() == 2 && c.messages().last().content == ccText("收到 👍") && !c.reloadBusy();
    }));
    int disposed = 0;
    c.getOrCreateMarkdownController(QStringLiteral("m"), [&] { return std::make_shared<CountedMarkdown>(&disposed); });
    // Gives the controller a decision and a token total to hold, so the clear has something to
    // remove and something to keep.
    client->onAgentEvent().send(eventOf(pilot::AgentEventType::toolPermissionResponse, e.uuid,
                                        Json{{"requestId", "r-old"}, {"decision", "deny"}}));
    client->onAgentEvent().send(eventOf(pilot::AgentEventType::tokenUsageUpdated, e.uuid,
                                        Json{{"sessionUsage", {{"promptTokens", 3}, {"totalTokens", 3}}}}));
    ASSERT_TRUE(waitUntil([&] { return c.permissionDecisions().contains(QStringLiteral("r-old")) && c.sessionUsage().totalTokens == 3; }));
    // A reload still pending from the events above would raise the load count after the baseline
    // is taken and blur the half-second check.
    settle(c);

    const int loads = c.loadCount();
    pilot::AgentEvent cleared = eventOf(pilot::AgentEventType::sessionCleared, e.uuid, Json::object());
    // The device id marks the clear as made elsewhere, which is the case the toast reports to the
    // user.
    cleared.fromDeviceId = QStringLiteral("phone-1");
    // Called directly, so the emptying is checked as an immediate effect; only the reload is
    // delayed.
    c.handleAgentEvent(cleared);
    EXPECT_TRUE(c.messages().isEmpty());
    EXPECT_TRUE(c.groupedMessages().groups.isEmpty());
    EXPECT_TRUE(c.permissionDecisions().isEmpty());
    EXPECT_EQ(c.markdownControllerCount(), 0);
    EXPECT_EQ(disposed, 0) << "detached, not disposed: a bubble may still show it";
    EXPECT_EQ(c.sessionUsage().totalTokens, 3) << "token usage stays";
    EXPECT_EQ(toasts, QStringList{ccText("会话已被其他设备清空")});
    // The two steps meet the boundary exactly: at 499 ms no load may have started, and the last
    // millisecond completes the 500.
    clock->advance(499ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(c.loadCount(), loads);
    clock->advance(1ms);
    // Only the event was made up and no message was removed from the store, so the reload brings
    // back the same two messages.
    ASSERT_TRUE(waitUntil([&] { return c.loadCount() > loads && c.messages().size() == 2; }))
        << "the store still holds them here";
}

TEST_F(ChatControllerEventsTest, ReplacingAControllerHandsTheConversationOverAndDisposingReleasesIt) {
    const auto e = employee(ccText("交接助手"));
    int refreshes = 0;
    struct CountingSelector final : ChatModelSelector {
        explicit CountingSelector(int *n) : n(n) {}
        QCoro::Task<> refresh() override {
            ++*n;
            co_return;
        }
        void refreshAgentProxy() override {}
        int *n;
    };
    // The hook must be set before the controller is loaded, since that is when the selector is
    // made. It is reset right after because it is shared by later controllers and refers to a
    // local counter.
    ChatSelectors::makeModelSelector = [&](const QString &, bool) { return std::make_unique<CountingSelector>(&refreshes); };
    auto &old = loaded(e.uuid, clock);
    ChatSelectors::makeModelSelector = nullptr;
    ASSERT_TRUE(old.agentProxy());
    client->onAgentEvent().send(eventOf(pilot::AgentEventType::toolPermissionResponse, e.uuid,
                                        Json{{"requestId", "r-1"}, {"decision", "allowAlways"}}));
    ASSERT_TRUE(waitUntil([&] { return old.permissionDecisions().contains(QStringLiteral("r-1")); }));
    int disposed = 0;
    int made = 0;
    // Counts how often a state is really built: asking twice for the same bubble must give the
    // same object and leave the count at 1.
    const auto factory = [&] {
        ++made;
        return std::make_shared<CountedMarkdown>(&disposed);
    };
    const auto viewer = old.getOrCreateMarkdownController(QStringLiteral("bubble-1"), factory);
    EXPECT_EQ(old.getOrCreateMarkdownController(QStringLiteral("bubble-1"), factory), viewer);
    EXPECT_EQ(made, 1);
    settle(old);
    // Loading may already have refreshed the selector, so the test measures from here and expects
    // exactly one more.
    const int refreshed = refreshes;
    client->notifyRemoteModelConfigUpdated();
    ASSERT_TRUE(waitUntil([&] { return refreshes == refreshed + 1; })) << "another device's model news refreshes the picker";

    auto &next = controller(e.uuid, clock);
    // The old controller must still be alive at this point, because its proxy, decisions and
    // viewer states are taken over from it.
    next.onReplace(nullptr, &old);
    EXPECT_EQ(next.agentProxy(), old.agentProxy()) << "the employee did not move";
    EXPECT_EQ(next.permissionDecisions().value(QStringLiteral("r-1")), QStringLiteral("allowAlways"));
    EXPECT_EQ(next.getMarkdownController(QStringLiteral("bubble-1")), viewer);
    // An empty map together with a disposal count of 0 shows that the viewer state was moved,
    // neither copied nor destroyed.
    EXPECT_EQ(old.markdownControllerCount(), 0);
    EXPECT_EQ(disposed, 0);
    EXPECT_EQ(next.connectionState(), pilot::DeviceConnectionState::connected);
    settle(next);
    // The old controller hears nothing more; the new one does.
    client->onAgentEvent().send(eventOf(pilot::AgentEventType::toolPermissionResponse, e.uuid,
                                        Json{{"requestId", "r-2"}, {"decision", "deny"}}));
    // Waiting for the new controller proves that the event went round; only then does its absence
    // in the old one mean anything.
    ASSERT_TRUE(waitUntil([&] { return next.permissionDecisions().contains(QStringLiteral("r-2")); }));
    EXPECT_FALSE(old.permissionDecisions().contains(QStringLiteral("r-2")));

    // Disposing: the viewer state is disposed, decisions go, other devices' model news no longer refreshes.
    next.onDispose();
    EXPECT_EQ(disposed, 1);
    EXPECT_EQ(next.markdownControllerCount(), 0);
    EXPECT_TRUE(next.permissionDecisions().isEmpty());
    const int before = refreshes;
    client->notifyRemoteModelConfigUpdated();
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes, before);
    EXPECT_FALSE(next.agentProxy()->isDisposed()) << "the proxy belongs to the device agent manager";
}

TEST_F(ChatControllerEventsTest, AReplacementFindsTheEmployeeMovedAndBuildsANewProxy) {
    const auto e = employee(ccText("搬家助手"));
    auto &old = loaded(e.uuid, clock);
    ASSERT_TRUE(old.agentProxy());
    ASSERT_TRUE(old.agentProxy()->isLocal());
    settle(old);
    // Moved to another device meanwhile (by another window, or another device's switch).
    pilot::AiEmployeeEntity moved = e;
    moved.currentDeviceId = QStringLiteral("dev-far");
    moved.deviceId = QStringLiteral("dev-far");
    test::run(client->employeeManager().saveEmployee(moved));

    auto &next = controller(e.uuid, clock);
    next.onReplace(nullptr, &old);
    // Looking up the employee and building the proxy take a few turns of the event loop. The
    // condition asks for a proxy that is not local, so one taken over from the old controller does
    // not satisfy it.
    ASSERT_TRUE(waitUntil([&] { return next.agentProxy() && !next.agentProxy()->isLocal(); }));
    EXPECT_EQ(next.agentProxy()->deviceId(), QStringLiteral("dev-far"));
    ASSERT_TRUE(next.employee());
    // The employee held by the new controller must be the stored one as well, not the entity known
    // before the move.
    EXPECT_EQ(next.employee()->currentDeviceId, QStringLiteral("dev-far"));
    EXPECT_NE(next.connectionState(), pilot::DeviceConnectionState::connected) << "the far device was never seen";
    settle(next);
}
