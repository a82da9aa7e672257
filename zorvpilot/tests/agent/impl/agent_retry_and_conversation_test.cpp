/*
 * Covers retries, paging, read and received marks, scheduled messages, tool bindings, sent files,
 * sub-agents and confirm questions. The retry tests run on a fake clock and let each wait pass by
 * hand. The conversation tests mostly put messages straight into the adapter's memory, wait for
 * the pending writes and then compare what the agent reads from memory and from the store; some
 * change rows with SQL to set the two apart. The others go through the scripted server, where the
 * parent agent and its sub-agent draw on one queue of replies.
 */
#include "zorvpilot/agent/tool/builtin/builtin_tools.h"
#include "agent/impl/agent_impl_fixture.h"
#include "zorvpilot/agent/tool/builtin/agent_data_tools.h"
#include "zorvpilot/agent/tool/tool_registry.h"
#include "zorvpilot/persistence/stores/sync_watermark_store.h"
#include "zorvpilot/service/entity/agent_runtime_config.h"
#include "zorvpilot/service/sub_agent_executor.h"

#include <QFile>
#include <QTemporaryDir>

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::fakes;

namespace {

// Gives the adapter and the agent one fake clock, so retry waits take no real time. The agent is
// already initialized here, so tests call useProvider() and not start(), whose second initialize
// would throw.
class AgentRetryTest : public AgentImplTest {
protected:
    void SetUp() override {
        // Calls the store fixture directly and skips AgentImplTest::SetUp, which would build an
        // agent without the fake clock.
        TwoDeviceStoreTest::SetUp();
        clock = std::make_shared<FakeAgentClock>(Moment::now());
        agent = makeAgent(clock);
        initialize();
    }
    // Waits for the next retry wait and lets it pass.
    bool passRetryWait(int retryNumber) {
        // Both conditions are needed. The report alone doesn't show that the wait has begun, and
        // moving the clock before the timer exists would leave that timer waiting for good.
        if (!test::waitUntil([&] { return eventsOf(AgentEventType::llmRetrying).size() >= retryNumber && clock->activeTimers() == 1; }))
            return false;
        const Json data = eventsOf(AgentEventType::llmRetrying)[retryNumber - 1].data;
        // Moves on by exactly the delay the event named, so the test also shows that the reported
        // delay is the real one.
        clock->advance(std::chrono::milliseconds(data["delayMs"].get<std::int64_t>()));
        return true;
    }
    // Counts snapshots and not changes of status, so two reports in a row while retrying count as
    // two.
    int retryingSnapshots() const {
        int n = 0;
        for (const AgentStateSnapshot &s : snapshots)
            n += s.status == AgentStatus::retrying ? 1 : 0;
        return n;
    }
    std::shared_ptr<FakeAgentClock> clock;
};

} // namespace

TEST_F(AgentRetryTest, RetriesOfTheServersFailuresAreReportedOnceEachAndEndClean) {
    useProvider(*agent);
    // Two failures and one success make three requests, which means two retries.
    sayRaw(test::FakeLlmReply::serviceUnavailable());
    sayRaw(test::FakeLlmReply::serviceUnavailable());
    say(text({QStringLiteral("终于")}));
    // The clock stands still until a wait is passed, so the first report has to name exactly this
    // moment plus its delay as the time of the next try.
    const Moment before = clock->now();
    const QString id = send(QStringLiteral("再试"));
    ASSERT_TRUE(passRetryWait(1));
    // The first report: one snapshot in retrying with the progress.
    ASSERT_TRUE(test::waitUntil([&] { return retryingSnapshots() == 1; }));
    const AgentStateSnapshot first = snapshots.last();
    ASSERT_TRUE(first.retryProgress);
    EXPECT_EQ(first.retryProgress->attempt, 1);
    // useProvider() was given no retry settings here, so this is the default maximum.
    EXPECT_EQ(first.retryProgress->maxRetries, 5);
    ASSERT_TRUE(first.retryProgress->delayMs && first.retryProgress->nextRetryAt);
    EXPECT_EQ(*first.retryProgress->nextRetryAt, before.addMilliseconds(*first.retryProgress->delayMs));
    EXPECT_EQ(first.retryProgress->errors.size(), 1);
    ASSERT_TRUE(passRetryWait(2));
    ASSERT_TRUE(waitStatus(id + QStringLiteral(":completed")));
    EXPECT_EQ(retryingSnapshots(), 2); // one per report, although the status stayed retrying
    EXPECT_EQ(snapshots[snapshots.size() - 1].status, AgentStatus::idle);

    const QList<AgentEvent> retrying = eventsOf(AgentEventType::llmRetrying);
    ASSERT_EQ(retrying.size(), 2);
    EXPECT_EQ(retrying[0].data["messageId"], id.toStdString());
    // Progress is the attempt over the maximum: the second of five gives 0.4.
    EXPECT_DOUBLE_EQ(retrying[1].data["retryProgress"]["progress"].get<double>(), 2.0 / 5.0);
    // Errors add up over the retries, so the second report lists both failures.
    EXPECT_EQ(retrying[1].data["errors"].size(), 2u);
    QStringList statuses;
    // Marks the reports that carry "retryEnded", to tell the processing report after the retries
    // from the one at the start.
    for (const AgentEvent &e : eventsOf(AgentEventType::messageStatusChanged))
        statuses << e.data["status"].get<QString>() + (e.data.contains("retryEnded") ? QStringLiteral("+end") : QString());
    EXPECT_EQ(statuses, (QStringList{"queued", "processing", "retrying", "retrying", "processing+end", "completed"}));
    EXPECT_FALSE(agent->getStateSnapshot().retryProgress); // a clean end clears it
}

TEST_F(AgentRetryTest, AFailedEndKeepsTheAttemptAndMaximumUntilTheNextMessage) {
    Json retry = Json{{"retry", {{"maxRetries", 2}}}};
    useProvider(*agent, retry);
    // With two retries allowed it takes three failures to fail the message: the first try and both
    // retries.
    for (int i = 0; i < 3; ++i)
        sayRaw(test::FakeLlmReply::serviceUnavailable());
    const QString id = send(QStringLiteral("注定失败"));
    ASSERT_TRUE(passRetryWait(1));
    ASSERT_TRUE(passRetryWait(2));
    ASSERT_TRUE(waitStatus(id + QStringLiteral(":failed")));
    // The progress outlives the failed message so that its last state can still be shown. The
    // attempt, the maximum and the error stay, while the time of a next try is gone.
    const std::optional<AgentRetryProgress> kept = agent->getStateSnapshot().retryProgress;
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->attempt, 2);
    EXPECT_EQ(kept->maxRetries, 2);
    EXPECT_FALSE(kept->nextRetryAt);
    ASSERT_TRUE(kept->error);
    // Index 4 follows queued, processing and two retrying reports (0 to 3). The end of the retries
    // is reported as processing first, before failed.
    const Json ended = eventsOf(AgentEventType::messageStatusChanged)[4].data;
    EXPECT_EQ(ended["status"], "processing");
    EXPECT_TRUE(ended["retryEnded"].get<bool>());
    EXPECT_EQ(ended["retryProgress"]["attempt"], 2);

    // The next message clears it when it starts.
    say(text({QStringLiteral("好了")}));
    const QString next = send(QStringLiteral("下一条"));
    ASSERT_TRUE(waitStatus(next + QStringLiteral(":completed")));
    EXPECT_FALSE(agent->getStateSnapshot().retryProgress);
}

// Calls the adapter's retry callback by hand, with no provider and no message running, to check
// reports that belong to no message.
TEST_F(AgentRetryTest, ReportsWithoutACurrentMessage) {
    RetryStatus report;
    report.isRetrying = true;
    report.attempt = 1;
    report.maxRetries = 3;
    report.error = QStringLiteral("HTTP 503");
    report.delayMs = 2000;
    agent->chatAdapter().onRetryStatusChanged(report);
    agent->chatAdapter().onRetryStatusChanged(report); // the same text twice is kept once
    RetryStatus other = report;
    other.error = QStringLiteral("HTTP 502");
    agent->chatAdapter().onRetryStatusChanged(other);
    // Every report makes an event, also the repeated one; only the list of errors leaves out the
    // repetition.
    ASSERT_TRUE(test::waitUntil([&] { return eventsOf(AgentEventType::llmRetrying).size() == 3; }));
    // With no current message there is no id to name, so the key is left out and no message status
    // changes.
    EXPECT_FALSE(eventsOf(AgentEventType::llmRetrying).first().data.contains("messageId"));
    EXPECT_TRUE(eventsOf(AgentEventType::messageStatusChanged).isEmpty());
    EXPECT_EQ(agent->getStateSnapshot().retryProgress->errors, (QStringList{"HTTP 503", "HTTP 502"}));
    // A failure without retries: progress cleared, one snapshot.
    agent->chatAdapter().onRetryStatusChanged(RetryStatus{});
    // Lets the snapshots of the earlier reports arrive before they are counted, so the one added
    // below comes from the failure alone.
    test::pump(std::chrono::milliseconds(10));
    const qsizetype before = snapshots.size();
    RetryStatus failure;
    failure.error = QStringLiteral("unexpected");
    agent->chatAdapter().onRetryStatusChanged(failure);
    ASSERT_TRUE(test::waitUntil([&] { return snapshots.size() == before + 1; }));
    EXPECT_FALSE(snapshots.last().retryProgress);
}

TEST_F(AgentImplTest, ConversationPagesSequenceBoundsAndMarksOnRealFiles) {
    start();
    // 50 messages in memory, one per second.
    const Moment base = Moment::fromMillisecondsSinceEpoch(1700000000000);
    for (int i = 0; i < 50; ++i) {
        // Every fifth message is the user's: m0, m5 and so on to m45. That makes ten turns of five
        // messages each.
        ChatMessage m = i % 5 == 0 ? ChatMessage::user(QStringLiteral("问 %1").arg(i), employee(), QStringLiteral("m%1").arg(i), base.addSeconds(i))
                                   : ChatMessage::assistant(QStringLiteral("答 %1").arg(i), employee(), QStringLiteral("m%1").arg(i), base.addSeconds(i));
        agent->chatAdapter().memory().addMessage(employee(), idA(), m);
    }
    // Messages reach the store after they are in memory, so the reads by seq further down have to
    // wait for those writes.
    test::run(agent->chatAdapter().memory().waitForPendingWrites());
    struct PageCase {
        int offset, size;
        qsizetype count;
        const char *first;
    };
    // The offset counts back from the newest message, while a page itself runs from old to new.
    // Offset 0 with size 20 gives m30 to m49, offset 40 leaves only m0 to m9, and offset 60 is
    // past the start and gives an empty page.
    for (const PageCase c : {PageCase{0, 20, 20, "m30"}, PageCase{40, 20, 10, "m0"}, PageCase{60, 20, 0, ""}}) {
        const QList<AgentMessage> page = test::run(agent->getSessionMessagesPaged(c.offset, c.size));
        ASSERT_EQ(page.size(), c.count) << c.offset;
        // An empty page has no first message to compare.
        if (c.count) {
            EXPECT_EQ(page.first().id, QString::fromLatin1(c.first)) << c.offset;
        }
    }
    // One user message back means m45 and everything after it, up to m49.
    const QList<AgentMessage> lastTurn = test::run(agent->getSessionMessagesByUserCount(1));
    ASSERT_EQ(lastTurn.size(), 5);
    EXPECT_EQ(lastTurn.first().id, QStringLiteral("m45"));
    // Asking for more turns than the ten there are gives the whole conversation.
    EXPECT_EQ(test::run(agent->getSessionMessagesByUserCount(100)).size(), 50);

    // Seq bounds: deleted rows count for the maximum and come back after a seq.
    const std::int64_t max = test::run(agent->getMaxSeq(employee()));
    EXPECT_GE(max, 50);
    // The lower bound itself is left out, so max - 2 gives the two rows max - 1 and max, in rising
    // order.
    const QList<AgentMessage> after = test::run(agent->getMessagesAfterSeq(employee(), max - 2, 20));
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after.last().metadata.value()["seq"], max);
    // Changes the rows behind the agent's back; the messages in memory stay as they are.
    execA(QStringLiteral("UPDATE messages SET deleted = 1"));
    EXPECT_EQ(test::run(agent->getMaxSeq(employee())), max);
    EXPECT_EQ(test::run(agent->getMessagesAfterSeq(employee(), max - 1, 20)).first().metadata.value()["deleted"], 1);
    // The lower bound is 0 until a clear has been recorded, and afterwards the seq of that clear.
    EXPECT_EQ(test::run(agent->getMinSeq(employee())), 0);
    SyncWatermarkStore watermarks(deviceA());
    test::run(watermarks.setClearSeq(employee(), 17, idA()));
    EXPECT_EQ(test::run(agent->getMinSeq(employee())), 17);

    // Received marks: received at the current time, then changed later.
    const AgentMessage last = test::run(agent->getSessionMessagesPaged(0, 1)).first();
    // Marks one of the 50 for one device. That leaves 49 for "dev-b" and all 50 for "dev-c", since
    // each device has its own marks.
    agent->markMessagesAsReceived({MessageReceiveInfo{last.id, last.createdAt}}, QStringLiteral("dev-b"));
    QList<AgentMessage> unreceived = test::run(agent->getUnreceivedMessages(100, 0, QStringLiteral("dev-b")));
    EXPECT_EQ(unreceived.size(), 49);
    EXPECT_EQ(test::run(agent->getUnreceivedMessages(100, 0, QStringLiteral("dev-c"))).size(), 50);
}

// Read state comes from two sources, the rows in the store and the marks in memory. Each step
// changes one of them and compares the whole result for a device. The second half does the same
// for received marks, which depend on times.
TEST_F(AgentImplTest, ReadMarksInMemoryWinOverTheStoreAndAChangedMessageIsUnreceivedAgain) {
    start();
    const Moment base = Moment::fromMillisecondsSinceEpoch(1700000000000);
    agent->chatAdapter().memory().addMessage(employee(), idA(), ChatMessage::user(QStringLiteral("问"), employee(), QStringLiteral("u1"), base));
    // The times matter later: u1 is made at base, a1 one second after it and a2 two seconds after
    // it.
    for (int i = 1; i <= 2; ++i)
        agent->chatAdapter().memory().addMessage(
            employee(), idA(), ChatMessage::assistant(QStringLiteral("答 😀 %1").arg(i), employee(), QStringLiteral("a%1").arg(i), base.addSeconds(i)));
    test::run(agent->chatAdapter().memory().waitForPendingWrites());
    using Status = std::map<std::string, bool>;
    // Copies the result into an ordered map, so that one comparison covers both which ids are
    // listed and their values.
    const auto status = [&](const QString &device) {
        Status read;
        const auto result = test::run(agent->getMessagesReadStatus(device, employee())).readStatus;
        for (auto it = result.begin(); it != result.end(); ++it)
            read[it.key().toStdString()] = it.value();
        return read;
    };
    EXPECT_EQ(status(idA()), (Status{{"a1", false}, {"a2", false}})) << "assistant messages only";

    // Listed form: the store and the memory mark of the reader.
    const auto readEvents = [&](qsizetype count) {
        return test::waitUntil([&] { return eventsOf(AgentEventType::messageReadStatusChanged).size() >= count; });
    };
    test::run(agent->markMessagesAsRead(idA(), employee(), QStringList{QStringLiteral("a1")}));
    ASSERT_TRUE(readEvents(1));
    EXPECT_EQ(eventsOf(AgentEventType::messageReadStatusChanged).last().data,
              (Json{{"employeeId", "emp-1"}, {"readerDeviceId", idA().toStdString()}, {"messageIds", {"a1"}}}));
    EXPECT_EQ(status(idA()), (Status{{"a1", true}, {"a2", false}}));
    // The store forgets the read; the memory mark still says read for that device only.
    execA(QStringLiteral("UPDATE messages SET is_read = 0"));
    EXPECT_EQ(status(idA()), (Status{{"a1", true}, {"a2", false}}));
    // a1 is listed only because memory holds a mark on it from the other device. a2 has no mark at
    // all and is left out for this reader.
    EXPECT_EQ(status(idB()), (Status{{"a1", false}})) << "marks of other devices read as unread";

    // All form: every message in memory gets the reader's mark, whatever its role.
    test::run(agent->markMessagesAsRead(idB(), employee()));
    ASSERT_TRUE(readEvents(2));
    // Without a list there are no ids to name, so the value reads as null.
    EXPECT_EQ(eventsOf(AgentEventType::messageReadStatusChanged).last().data["messageIds"], nullptr);
    EXPECT_EQ(status(idB()), (Status{{"a1", true}, {"a2", true}, {"u1", true}}));

    // By seq: the store up to the number, then the memory marks of what the store shows read.
    const std::int64_t maxSeq = test::run(agent->getMaxSeq(employee()));
    // The event of this form carries the bound as "readSeq" in place of a list of ids.
    test::run(agent->markMessagesAsReadBySeq(employee(), maxSeq - 1, QStringLiteral("dev-c")));
    ASSERT_TRUE(readEvents(3));
    EXPECT_EQ(eventsOf(AgentEventType::messageReadStatusChanged).last().data,
              (Json{{"employeeId", "emp-1"}, {"readerDeviceId", "dev-c"}, {"readSeq", maxSeq - 1}}));
    // u1 is listed now because the all form above marked it for idB; for idA that mark reads as
    // unread.
    EXPECT_EQ(status(idA()), (Status{{"a1", true}, {"a2", false}, {"u1", false}}));

    // A device without an agent database here: the store's failure, no mark, no event.
    const qsizetype before = eventsOf(AgentEventType::messageReadStatusChanged).size();
    // The store is asked first, so its failure stops the call before memory is marked or an event
    // is sent.
    EXPECT_ANY_THROW(test::run(agent->markMessagesAsRead(QStringLiteral("no-such-device"), employee(), QStringList{QStringLiteral("a2")})));
    EXPECT_ANY_THROW(test::run(agent->getMessagesReadStatus(QStringLiteral("no-such-device"), employee())));
    test::pump(std::chrono::milliseconds(20));
    EXPECT_EQ(eventsOf(AgentEventType::messageReadStatusChanged).size(), before);
    EXPECT_FALSE(status(idA()).at("a2"));

    // Received at its update time, then changed later: unreceived again; an earlier receipt counts as none.
    const Moment updated = base.addSeconds(100);
    // A pointer to the list the agent itself reads, so the edits below take effect at once without
    // passing through the store.
    QList<ChatMessage> *stored = agent->chatAdapter().memory().getSession(employee())->listOf(idA());
    ASSERT_TRUE(stored);
    for (ChatMessage &m : *stored)
        if (m.id == QStringLiteral("a2"))
            m.metadata = Json{{"updateTime", updated.toIso8601String().toStdString()}};
    const auto unreceived = [&] {
        QStringList ids;
        for (const AgentMessage &m : test::run(agent->getUnreceivedMessages(10, 0, QStringLiteral("dev-b"))))
            ids << m.id;
        return ids;
    };
    // A receipt counts if it is not older than the message. u1 is received at its creation and a2
    // at its update time, so both count. a1 is received at base but made one second later, so it
    // doesn't.
    agent->markMessagesAsReceived({MessageReceiveInfo{QStringLiteral("u1"), base}, MessageReceiveInfo{QStringLiteral("a1"), base},
                                   MessageReceiveInfo{QStringLiteral("a2"), updated}},
                                  QStringLiteral("dev-b"));
    EXPECT_EQ(unreceived(), QStringList{QStringLiteral("a1")}) << "a1 was received before it was made";
    for (ChatMessage &m : *stored)
        if (m.id == QStringLiteral("a2"))
            m.metadata = Json{{"updateTime", updated.addSeconds(1).toIso8601String().toStdString()}};
    EXPECT_EQ(unreceived(), (QStringList{QStringLiteral("a1"), QStringLiteral("a2")}));
    // This time equals the creation of a1, which is just enough.
    agent->markMessagesAsReceived({MessageReceiveInfo{QStringLiteral("a1"), base.addSeconds(1)}}, QStringLiteral("dev-b"));
    EXPECT_EQ(unreceived(), QStringList{QStringLiteral("a2")}) << "a later mark replaces the earlier one";
}

TEST_F(AgentImplTest, AMalformedUpdateTimeCountsByCreationInsteadOfFailingTheSync) {
    start();
    // The text can't be read as a time, so the message is judged by createdAt. The other one has
    // no update time at all and serves as the control.
    ChatMessage odd = ChatMessage::assistant(QStringLiteral("x"), employee(), QStringLiteral("odd"), Moment::now(),
                                             Json{{"updateTime", "not a time"}});
    ChatMessage fine = ChatMessage::assistant(QStringLiteral("y"), employee(), QStringLiteral("fine"), Moment::now());
    agent->chatAdapter().memory().addMessage(employee(), idA(), odd);
    agent->chatAdapter().memory().addMessage(employee(), idA(), fine);
    // Received exactly at creation, which is enough once the update time is ignored. "fine" gets
    // no mark and must be the only one left.
    agent->markMessagesAsReceived({MessageReceiveInfo{QStringLiteral("odd"), odd.createdAt}}, QStringLiteral("dev-b"));
    const QList<AgentMessage> unreceived = test::run(agent->getUnreceivedMessages(10, 0, QStringLiteral("dev-b")));
    ASSERT_EQ(unreceived.size(), 1);
    EXPECT_EQ(unreceived.first().id, QStringLiteral("fine"));
}

// Compares the two kinds of scheduled message: a reminder is only added to the conversation, while
// a system task runs a full turn with the model.
TEST_F(AgentImplTest, AReminderSendsNoRequestAndASystemTaskQueuesItsTurn) {
    start();
    const std::optional<QString> reminder =
        test::run(agent->injectReminderMessage(QStringLiteral("该喝水了"), QStringLiteral("t-1"), QStringLiteral("喝水")));
    ASSERT_TRUE(reminder);
    ASSERT_TRUE(waitStatus(*reminder + QStringLiteral(":completed")));
    const Json reported = eventsOf(AgentEventType::messageStatusChanged).last().data;
    EXPECT_EQ(reported["metadata"]["trigger"], "scheduled_reminder");
    EXPECT_EQ(reported["metadata"]["taskId"], "t-1");
    // Gives a mistaken request time to reach the server before the check that there is none.
    test::pump(std::chrono::milliseconds(20));
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_FALSE(eventsOf(AgentEventType::agentStatusChanged).isEmpty()); // re-emitted although unchanged

    say(text({QStringLiteral("日报已写好")}));
    const std::optional<QString> task = test::run(agent->triggerSystemTask(QStringLiteral("写日报"), QStringLiteral("日报")));
    ASSERT_TRUE(task);
    ASSERT_TRUE(waitStatus(*task + QStringLiteral(":completed")));
    ASSERT_EQ(server.requests().size(), 1);
    // The task's name is set in front of its prompt in the text the model gets.
    EXPECT_TRUE(QString::fromUtf8(server.requests().first().body).contains(QStringLiteral("【定时任务：日报】")));
    // Only the task's turn is tracked by the processor; the reminder never went through it.
    const QList<TrackedMessage> tracked = agent->messageProcessor()->allTrackedMessages();
    ASSERT_EQ(tracked.size(), 1);
    EXPECT_EQ(tracked.first().message.id, *task);
    EXPECT_EQ(tracked.first().message.metadata.value()["trigger"], "scheduled_task");
    // The task's turn refers to a separate system message, so the two ids must differ.
    EXPECT_NE(tracked.first().message.metadata.value()["scheduledSystemMessageId"], task->toStdString());

    test::run(agent->dispose());
    // After disposal both calls return no id instead of throwing.
    EXPECT_FALSE(test::run(agent->injectReminderMessage(QStringLiteral("x"), QStringLiteral("t"), QStringLiteral("n"))));
    EXPECT_FALSE(test::run(agent->triggerSystemTask(QStringLiteral("x"), QStringLiteral("n"))));
}

TEST_F(AgentImplTest, ABindingWhoseToolIsMissingWarnsWithTheNamesTheRegistryHolds) {
    // Has to exist before start(), because the bindings are logged while the agent initializes.
    test::LogCapture log;
    // Replaces the source of the tools. This works because SetUp built the agent without
    // initializing it, so no tool is registered yet.
    agent->makeTools = [] {
        QList<std::shared_ptr<AgentTool>> tools = BuiltinTools::all();
        tools.removeIf([](const std::shared_ptr<AgentTool> &t) { return t->name() == u"bg_command" || t->name() == u"web_fetch"; });
        return tools;
    };
    start();
    for (const char *what : {"BgCommandTool", "WebFetchTool"}) {
        const QString line = QString::fromLatin1(what) + QStringLiteral(" not found in registry for injection. Available tools: [");
        ASSERT_TRUE(log.contains(line)) << what;
        QString listed;
        for (const QString &l : log.lines())
            if (l.contains(line))
                listed = l.section(QStringLiteral("Available tools: ["), 1);
        EXPECT_TRUE(listed.contains(QStringLiteral("send_file_message"))) << what;
        EXPECT_FALSE(listed.contains(QStringLiteral("bg_command"))) << what;
    }
    // A missing tool costs only its own binding; the others are still made.
    EXPECT_TRUE(log.contains(QStringLiteral("SendFileMessageTool injected for emp-1")));
    EXPECT_FALSE(log.contains(QStringLiteral("BgCommandTool injected")));
}

TEST_F(AgentImplTest, ToolBindingsConversationQueryAndSentFiles) {
    test::LogCapture log;
    start();
    for (const char *line : {"QueryConversationHistoryTool injected for emp-1", "ProjectListTool injected (ProjectManager callbacks) for emp-1",
                             "SendFileMessageTool injected for emp-1", "ConfirmTool injected (onConfirmRequest callback) for emp-1",
                             "BgCommandTool injected (pool + monitor LLM) for emp-1",
                             "SpawnSubAgentTool fully injected (executor + registry) for emp-1"})
        EXPECT_TRUE(log.contains(QString::fromUtf8(line))) << line;
    // Sub-agents run their commands in the parent's pool, not in one of their own.
    EXPECT_EQ(agent->subAgentExecutor()->commandSessionPool, agent->commandSessionPool());

    // 25 matches: 20, then 5.
    for (int i = 0; i < 30; ++i) {
        // The first 25 contain the keyword and the last five do not, so a total of 25 also shows
        // that the filter works.
        ChatMessage m = ChatMessage::user(i < 25 ? QStringLiteral("部署 %1").arg(i) : QStringLiteral("其他"), employee(),
                                          QStringLiteral("q%1").arg(i));
        agent->chatAdapter().memory().addMessage(employee(), idA(), m);
    }
    test::run(agent->chatAdapter().memory().waitForPendingWrites());
    ConversationHistoryQuery query;
    query.employeeId = employee();
    query.keyword = QStringLiteral("部署");
    Json page = test::run(agent->queryConversationHistory(query));
    // The query sets no page size, so the default of 20 applies and five matches are left for the
    // second page.
    EXPECT_EQ(page["messages"].size(), 20u);
    EXPECT_EQ(page["total"], 25);
    EXPECT_TRUE(page["hasMore"].get<bool>());
    query.offset = 20;
    page = test::run(agent->queryConversationHistory(query));
    EXPECT_EQ(page["messages"].size(), 5u);
    EXPECT_FALSE(page["hasMore"].get<bool>());
    query.keyword = QStringLiteral("部署 1");
    query.offset = 0;
    // Takes the seq of a real row and goes back 30, the number of messages added above, so the
    // bound falls before them.
    query.afterSeq = page["messages"][0]["seq"].get<std::int64_t>() - 30;
    EXPECT_GT(test::run(agent->queryConversationHistory(query))["total"].get<int>(), 0);
    ConversationHistoryQuery nobody;
    nobody.employeeId = QStringLiteral("nobody");
    // Compares the text, so the order of the keys counts too: they come out as they were put in,
    // not sorted.
    EXPECT_EQ(test::run(agent->queryConversationHistory(nobody)).dump(), R"({"messages":[],"total":0,"hasMore":false})");

    struct MimeCase {
        const char *name;
        std::optional<QString> mime;
    };
    // Upper and lower case in the ending make no difference. An ending that isn't known and a name
    // without one both give no type.
    for (const MimeCase &c : {MimeCase{"Report.PDF", QStringLiteral("application/pdf")}, MimeCase{"archive.tar.gz", std::nullopt},
                             MimeCase{"notes.MD", QStringLiteral("text/markdown")}, MimeCase{"noext", std::nullopt}})
        EXPECT_EQ(AgentImpl::inferMimeType(QStringLiteral("/w/") + QString::fromLatin1(c.name)), c.mime) << c.name;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Report.PDF"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Seven bytes over 3 MiB, 3145735 in all, so the size is no whole number of mebibytes.
    file.write(QByteArray(3 * 1024 * 1024 + 7, 'z'));
    file.close();
    const QString one = test::run(agent->sendFileMessage(path, std::nullopt));
    // The same file again: the hash depends on the content and stays equal, while the message id
    // and the file id are new each time.
    const QString two = test::run(agent->sendFileMessage(path, std::nullopt));
    EXPECT_NE(one, two);
    const std::optional<ChatMessage> a = storedMessage(one);
    const std::optional<ChatMessage> b = storedMessage(two);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->metadata.value()["fileHash"], b->metadata.value()["fileHash"]);
    EXPECT_NE(a->metadata.value()["fileId"], b->metadata.value()["fileId"]);
    EXPECT_EQ(a->metadata.value()["fileSize"], 3 * 1024 * 1024 + 7);
    EXPECT_EQ(a->metadata.value()["mimeType"], "application/pdf");
    EXPECT_EQ(a->role, MessageRole::assistant);
    ASSERT_TRUE(waitStatus(one + QStringLiteral(":completed")));
    const QString gz = dir.filePath(QStringLiteral("archive.tar.gz"));
    // The temporary object creates an empty file and closes it at the end of the statement.
    QFile(gz).open(QIODevice::WriteOnly);
    const std::optional<ChatMessage> packed = storedMessage(test::run(agent->sendFileMessage(gz, std::nullopt)));
    // For an unknown type the key is left out altogether.
    EXPECT_FALSE(packed->metadata.value().contains("mimeType"));
    try {
        test::run(agent->sendFileMessage(dir.filePath(QStringLiteral("missing.txt")), std::nullopt));
        // Reached only if the call above did not throw.
        ADD_FAILURE() << "a missing file must fail";
    } catch (const std::exception &error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), QStringLiteral("文件不存在: ") + dir.filePath(QStringLiteral("missing.txt")));
    }
}

// Follows one parent turn that starts a sub-agent, whose own command needs permission. The replies
// are queued in the order the requests come: parent, sub-agent, sub-agent again with its tool
// result, parent again.
TEST_F(AgentImplTest, ASubAgentRunsWithTheParentsProviderAndProjectAndAsksThroughTheParent) {
    start();
    ProjectData project;
    project.projectUuid = QStringLiteral("p-1");
    project.projectName = QStringLiteral("星图计划");
    // Set before the message, so that the sub-agent's first request can already carry the
    // project's name.
    test::run(agent->setProject(project));
    EXPECT_EQ(agent->getCurrentProjectUuid(), QStringLiteral("p-1"));
    EXPECT_EQ(agent->buildAgentRuntimeConfig().extraContext.value()["projectName"], "星图计划");

    say(call(QStringLiteral("s1"), QStringLiteral("spawn_sub_agent"),
             QStringLiteral(R"({"task":"数一数文件","tools":["command_execute","end"]})")));
    say(call(QStringLiteral("sub-1"), QStringLiteral("command_execute"), QStringLiteral(R"({"command":"echo 3"})")));
    say(text({QStringLiteral("一共 3 个")}));
    say(text({QStringLiteral("子任务完成")}));
    const QString id = send(QStringLiteral("派个帮手"));
    // The sub-agent's question is the parent's question.
    ASSERT_TRUE(test::waitUntil([&] { return agent->getPendingPermissionRequest().has_value(); }));
    EXPECT_EQ(agent->status(), AgentStatus::waitingPermission);
    EXPECT_EQ(agent->getPendingPermissionRequest()->functionName, QStringLiteral("command_execute"));
    test::run(agent->respondToPermission(agent->getPendingPermissionRequest()->requestId, PermissionDecision::allow));
    ASSERT_TRUE(waitStatus(id + QStringLiteral(":completed")));
    ASSERT_EQ(server.requests().size(), 4);
    // Index 1 is the sub-agent's first request. It has the project and the task in its text and
    // uses the key given to the parent.
    const QString subFirst = QString::fromUtf8(server.requests()[1].body);
    EXPECT_TRUE(subFirst.contains(QStringLiteral("星图计划")));
    EXPECT_TRUE(subFirst.contains(QStringLiteral("数一数文件")));
    EXPECT_EQ(server.requests()[1].header("authorization"), QByteArray("Bearer test-key"));
    // Index 3 is the parent's second request, which hands the sub-agent's final answer to the
    // model.
    EXPECT_TRUE(QString::fromUtf8(server.requests()[3].body).contains(QStringLiteral("一共 3 个")));

    // Without a project the project keys leave the context.
    test::run(agent->setProject(std::nullopt));
    EXPECT_FALSE(agent->getCurrentProjectUuid());
    // Nothing else is in the context at this point, so it is absent and not an empty object.
    EXPECT_FALSE(agent->buildAgentRuntimeConfig().extraContext);

    // Context maps merge; clearing drops everything, the prompt override too.
    test::run(agent->setContext(Json{{"systemPrompt", "你是助手"}}));
    // Adds its key to the first map instead of replacing it, so the prompt override stays.
    test::run(agent->setContext(Json{{"workPath", "/w"}}));
    EXPECT_EQ(agent->getCurrentContext().value().dump(), R"({"systemPrompt":"你是助手","workPath":"/w"})");
    EXPECT_EQ(agent->buildAgentRuntimeConfig().systemPrompt, QStringLiteral("你是助手"));
    test::run(agent->clearContext());
    EXPECT_FALSE(agent->getCurrentContext());
    // One event from the provider in start(), two from the project and three from the context make
    // six.
    ASSERT_TRUE(test::waitUntil([&] { return eventsOf(AgentEventType::configChanged).size() == 6; }));
    QStringList actions;
    for (const AgentEvent &e : eventsOf(AgentEventType::configChanged))
        actions << e.data["configType"].get<QString>() + u':' + e.data["action"].get<QString>();
    EXPECT_EQ(actions, (QStringList{"provider:updated", "project:updated", "project:cleared", "context:updated",
                                    "context:updated", "context:cleared"}));
    // Index 2 is "project:cleared", which has no project to send along.
    EXPECT_FALSE(eventsOf(AgentEventType::configChanged)[2].data.contains("projectData"));
}

// Leaves a confirm question open and ends it from outside, first by clearing the session and then
// by disposing the agent.
TEST_F(AgentImplTest, ConfirmQuestionsFailWithSessionClearedOrAgentDisposed) {
    start();
    struct Case {
        const char *name;
        bool dispose;
        const char *failure;
    };
    // Disposal comes last because that agent can't be used again; the round with the clear builds
    // a new one for it.
    for (const Case c : {Case{"clear", false, "Session cleared"}, Case{"dispose", true, "Agent disposed"}}) {
        server.clearRequests();
        say(call(QStringLiteral("cf"), QStringLiteral("confirm"),
                 QStringLiteral(R"({"title":"选哪个","message":"两个方案","options":[{"key":"a","label":"A"},{"key":"b","label":"B"}]})")));
        send(QStringLiteral("问我"));
        ASSERT_TRUE(test::waitUntil([&] { return agent->getPendingConfirmRequest().has_value(); })) << c.name;
        EXPECT_EQ(agent->status(), AgentStatus::waitingPermission);
        if (c.dispose) {
            test::run(agent->dispose());
            EXPECT_EQ(snapshots.last().status, AgentStatus::disposed);
        } else {
            test::run(agent->clearCurrentSession());
            ASSERT_TRUE(test::waitUntil([&] { return !eventsOf(AgentEventType::sessionCleared).isEmpty(); }));
            // The confirm tool's wait failed with the clearing's own text.
            EXPECT_TRUE(test::waitUntil([&] {
                for (const AgentEvent &e : eventsOf(AgentEventType::toolCallResult))
                    if (e.data["result"].get<QString>().contains(QString::fromUtf8(c.failure)))
                        return true;
                return false;
            })) << [&] {
                // Runs only when the check fails and lists the recorded events, each cut to 200
                // characters.
                QString all;
                for (const AgentEvent &e : events)
                    all += agentEventTypeName(e.type) + u' ' + QString::fromStdString(e.data.dump()).left(200) + u'\n';
                return all.toStdString();
            }();
        }
        EXPECT_FALSE(agent->getPendingConfirmRequest()) << c.name;
        if (!c.dispose) {
            // The old agent goes before the lists are emptied, so nothing it still reports can be
            // taken for the new one's events. A fresh agent also has to be initialized again,
            // which start() does.
            agent.reset();
            events.clear();
            snapshots.clear();
            agent = makeAgent();
            start();
        }
    }
}
