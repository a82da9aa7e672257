#include "agent/adapter/adapter_support.h"
#include "testsupport/test_support.h"
#include "zorvpilot/agent/processor/cancellation_token.h"
#include "zorvpilot/agent/processor/message_processor.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

using namespace zorv;
using namespace zorv::pilot;

namespace {

// One scripted turn per message: the test pushes the items the adapter would yield.
class ScriptedTurns {
public:
    MessageProcessor::StreamHandler handler() {
        return [this](QString id, MessageInput input, std::shared_ptr<CancellationToken> token) {
            auto channel = std::make_shared<adapter::StreamChannel>();
            channels[id] = channel;
            inputs[id] = input;
            tokens[id] = token;
            started << id;
            return adapter::readChannel(channel);
        };
    }
    MessageProcessor::StopHandler stop() {
        return [this]() -> QCoro::Task<> {
            ++stops;
            co_return;
        };
    }
    adapter::StreamChannel &operator[](const QString &id) { return *channels.at(id); }

    std::map<QString, std::shared_ptr<adapter::StreamChannel>> channels;
    std::map<QString, MessageInput> inputs;
    std::map<QString, std::shared_ptr<CancellationToken>> tokens;
    QStringList started;
    int stops = 0;
};

class MessageProcessorTest : public ::testing::Test {
protected:
    void SetUp() override {
        processor = std::make_unique<MessageProcessor>(turns.handler(), turns.stop());
        processor->onStatusChanged = [this](AgentStatus s) { statuses << agentStatusName(s); };
        processor->onMessageStatusChanged = [this](const QString &id, AgentMessageStatus s,
                                                   const std::optional<QString> &error) {
            reports << id + u':' + agentMessageStatusName(s) + (error ? u'(' + *error + u')' : QString());
        };
        processor->onMessageStarted = [this](const QString &id, const Json &data) {
            startedData[id] = data;
        };
        processor->onMessageEnded = [this](const QString &id) { ended << id; };
    }

    // A turn the case left streaming ends as a cancelled model call would: the processor goes
    // first, then its open channels close, and the case waits until each reader has let go of its
    // channel, so that no turn's coroutine outlives the case.
    void TearDown() override {
        processor.reset();
        for (auto &[id, channel] : turns.channels)
            channel->close();
        EXPECT_TRUE(test::waitUntil([&] {
            for (const auto &[id, channel] : turns.channels)
                if (channel.use_count() > 1)
                    return false;
            return true;
        }));
    }

    void submit(const QString &id, const QString &content = QStringLiteral("你好")) {
        const Json data{{"content", content}, {"type", "text"}, {"id", id}, {"role", "user"}};
        test::run(processor->submitMessage(id, data));
    }
    bool waitReport(const QString &line) {
        return test::waitUntil([&] { return reports.contains(line); });
    }

    ScriptedTurns turns;
    std::unique_ptr<MessageProcessor> processor;
    QStringList statuses;
    QStringList reports;
    QStringList ended;
    std::map<QString, Json> startedData;
};

} // namespace

TEST_F(MessageProcessorTest, MessagesRunOneAtATimeInSubmissionOrder) {
    submit(QStringLiteral("m1"));
    submit(QStringLiteral("m2"));
    submit(QStringLiteral("m3"));
    EXPECT_EQ(turns.started, QStringList{QStringLiteral("m1")});
    EXPECT_EQ(processor->queuedMessageIds(), (QStringList{QStringLiteral("m2"), QStringLiteral("m3")}));
    EXPECT_EQ(processor->currentMessageId(), QStringLiteral("m1"));
    EXPECT_EQ(startedData.at(QStringLiteral("m1"))["content"], "你好");
    EXPECT_EQ(turns.inputs.at(QStringLiteral("m1")).content, QStringLiteral("你好"));

    // A tool result item is no content: the status stays processing.
    turns[QStringLiteral("m1")].push(StreamResponse::toolResult(QStringLiteral("c"), QStringLiteral("t"), QStringLiteral("ok"), false));
    test::pump();
    EXPECT_EQ(processor->status(), AgentStatus::processing);
    turns[QStringLiteral("m1")].push(StreamResponse::chunk(QStringLiteral("答")));
    ASSERT_TRUE(test::waitUntil([&] { return processor->status() == AgentStatus::streaming; }));
    submit(QStringLiteral("m4")); // while streaming: waits, interrupts nothing
    EXPECT_EQ(turns.started.size(), 1);
    turns[QStringLiteral("m1")].push(StreamResponse::done());
    ASSERT_TRUE(test::waitUntil([&] { return turns.started.size() == 2; }));
    // m2 yields no content at all and ends without a done item: completed, never streaming.
    turns[QStringLiteral("m2")].close();
    ASSERT_TRUE(test::waitUntil([&] { return turns.started.size() == 3; }));
    turns[QStringLiteral("m3")].push(StreamResponse::failure(QStringLiteral("LLM 请求失败: boom")));
    ASSERT_TRUE(test::waitUntil([&] { return turns.started.size() == 4; }));
    turns[QStringLiteral("m4")].push(StreamResponse::done());
    ASSERT_TRUE(waitReport(QStringLiteral("m4:completed")));
    ASSERT_TRUE(test::waitUntil([&] { return processor->status() == AgentStatus::idle; }));

    EXPECT_EQ(reports, (QStringList{"m1:queued", "m1:processing", "m2:queued", "m3:queued", "m4:queued",
                                    "m1:completed", "m2:processing", "m2:completed", "m3:processing",
                                    "m3:failed(LLM 请求失败: boom)", "m4:processing", "m4:completed"}));
    EXPECT_EQ(statuses, (QStringList{"processing", "streaming", "idle", "processing", "idle", "processing", "idle",
                                     "processing", "idle"}));
    const QList<TrackedMessage> tracked = processor->allTrackedMessages();
    ASSERT_EQ(tracked.size(), 4);
    EXPECT_EQ(tracked[0].message.processingStatus, MessageProcessingStatus::completed);
    EXPECT_TRUE(tracked[0].message.startedAt && tracked[0].message.completedAt);
    EXPECT_EQ(tracked[2].message.processingStatus, MessageProcessingStatus::failed);
    EXPECT_EQ(ended, (QStringList{"m1", "m2", "m3", "m4"}));
    EXPECT_EQ(tracked[0].toString(), QStringLiteral("TrackedMessage(id: m1, status: MessageProcessingStatus.completed, content: 你好...)"));
}

TEST_F(MessageProcessorTest, RevocationRemovesOnlyAWaitingMessage) {
    submit(QStringLiteral("m1"));
    submit(QStringLiteral("m2"));
    submit(QStringLiteral("m3"));
    processor->revokeMessage(QStringLiteral("m2"));
    processor->revokeMessage(QStringLiteral("m1"));      // current: untouched
    processor->revokeMessage(QStringLiteral("unknown")); // nothing
    EXPECT_EQ(processor->queuedMessageIds(), QStringList{QStringLiteral("m3")});
    EXPECT_EQ(processor->currentMessageId(), QStringLiteral("m1"));
    turns[QStringLiteral("m1")].push(StreamResponse::done());
    ASSERT_TRUE(test::waitUntil([&] { return turns.started.size() == 2; }));
    EXPECT_EQ(turns.started, (QStringList{"m1", "m3"}));
    EXPECT_FALSE(reports.contains(QStringLiteral("m2:processing")));
    EXPECT_TRUE(reports.contains(QStringLiteral("m2:revoked")));
    const TrackedMessage revoked = processor->allTrackedMessages()[1];
    EXPECT_EQ(revoked.message.processingStatus, MessageProcessingStatus::revoked);
    EXPECT_FALSE(revoked.message.startedAt);
    EXPECT_FALSE(revoked.message.completedAt);
}

TEST_F(MessageProcessorTest, InterruptionWhileStreamingStartsTheNextAndIgnoresTheLateCancelledItem) {
    submit(QStringLiteral("m1"));
    submit(QStringLiteral("m2"));
    submit(QStringLiteral("m3"));
    turns[QStringLiteral("m1")].push(StreamResponse::chunk(QStringLiteral("a")));
    ASSERT_TRUE(test::waitUntil([&] { return processor->status() == AgentStatus::streaming; }));
    const auto oldToken = turns.tokens.at(QStringLiteral("m1"));
    test::run(processor->interruptCurrentTask());
    EXPECT_TRUE(oldToken->isCancelled());
    EXPECT_EQ(turns.stops, 1);
    EXPECT_EQ(processor->currentMessageId(), QStringLiteral("m2")); // at once
    EXPECT_EQ(turns.started, (QStringList{"m1", "m2"}));
    // The interrupted turn's own ending reports nothing and does not end m2.
    turns[QStringLiteral("m1")].push(StreamResponse::failure(QStringLiteral("Cancelled")));
    test::pump(std::chrono::milliseconds(20));
    EXPECT_FALSE(reports.contains(QStringLiteral("m1:failed(Cancelled)")));
    EXPECT_EQ(processor->currentMessageId(), QStringLiteral("m2"));
    EXPECT_TRUE(reports.contains(QStringLiteral("m1:interrupted")));
    EXPECT_EQ(processor->allTrackedMessages()[0].message.processingStatus, MessageProcessingStatus::interrupted);

    // Nothing running and nothing waiting: idle, no message report.
    turns[QStringLiteral("m2")].push(StreamResponse::done());
    ASSERT_TRUE(test::waitUntil([&] { return turns.started.size() == 3; }));
    turns[QStringLiteral("m3")].push(StreamResponse::done());
    ASSERT_TRUE(waitReport(QStringLiteral("m3:completed")));
    const qsizetype before = reports.size();
    test::run(processor->interruptCurrentTask());
    EXPECT_EQ(processor->status(), AgentStatus::idle);
    EXPECT_EQ(reports.size(), before);
}

TEST_F(MessageProcessorTest, DisposeDropsWaitingMessagesSilentlyAndRefusesNewOnes) {
    submit(QStringLiteral("m1"));
    submit(QStringLiteral("m2"));
    const qsizetype before = reports.size();
    processor->dispose();
    EXPECT_TRUE(turns.tokens.at(QStringLiteral("m1"))->isCancelled());
    turns[QStringLiteral("m1")].push(StreamResponse::done());
    test::pump(std::chrono::milliseconds(20));
    EXPECT_EQ(reports.size(), before);
    EXPECT_EQ(processor->queueLength(), 0);
    EXPECT_FALSE(processor->currentMessageId());
    try {
        test::run(processor->submitMessage(QStringLiteral("m3"), Json{{"content", "x"}}));
        ADD_FAILURE() << "submitting after dispose must fail";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "MessageProcessor 已销毁");
    }
    EXPECT_EQ(processor->allTrackedMessages()[1].message.processingStatus, MessageProcessingStatus::queued);
}

TEST_F(MessageProcessorTest, OpenQuestionsCountAndAQuestionOutlivingItsMessageFreesTheQueue) {
    submit(QStringLiteral("m1"));
    struct Step {
        std::optional<QString> requestId;
        AgentStatus status;
        int count;
    };
    const Step steps[] = {
        {QStringLiteral("perm_1"), AgentStatus::waitingPermission, 1},
        {QStringLiteral("confirm_2"), AgentStatus::waitingPermission, 2},
        {std::nullopt, AgentStatus::waitingPermission, 1},
        {std::nullopt, AgentStatus::processing, 0},
        {std::nullopt, AgentStatus::processing, 0},
    };
    for (const Step &step : steps) {
        processor->setPermissionBlocked(step.requestId);
        EXPECT_EQ(processor->status(), step.status) << step.requestId.value_or(QStringLiteral("none")).toStdString();
        EXPECT_EQ(processor->permissionBlockedCount(), step.count);
    }

    // A message that fails while its question is open: the count goes back to 0, the
    // owner is told, and a late close lets the next message start.
    processor->setPermissionBlocked(QStringLiteral("perm_3"));
    submit(QStringLiteral("m2"));
    EXPECT_EQ(turns.started.size(), 1);
    turns[QStringLiteral("m1")].push(StreamResponse::failure(QStringLiteral("Cancelled")));
    ASSERT_TRUE(test::waitUntil([&] { return turns.started.size() == 2; }));
    EXPECT_EQ(processor->permissionBlockedCount(), 0);
    EXPECT_EQ(ended.first(), QStringLiteral("m1"));
    turns[QStringLiteral("m2")].push(StreamResponse::chunk(QStringLiteral("x")));
    ASSERT_TRUE(test::waitUntil([&] { return processor->status() == AgentStatus::streaming; }));
    processor->setPermissionBlocked(std::nullopt); // the late close of perm_3
    EXPECT_EQ(processor->status(), AgentStatus::streaming);
    turns[QStringLiteral("m2")].push(StreamResponse::done());
    ASSERT_TRUE(waitReport(QStringLiteral("m2:completed")));

    // With no message current a closing question returns the processor to idle and the
    // waiting message starts.
    processor->setPermissionBlocked(QStringLiteral("perm_4"));
    submit(QStringLiteral("m3"));
    EXPECT_EQ(turns.started.size(), 2);
    processor->setPermissionBlocked(std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return turns.started.size() == 3; }));
    EXPECT_EQ(processor->currentMessageId(), QStringLiteral("m3"));
}

TEST_F(MessageProcessorTest, AFailedCompletionStepFailsTheMessage) {
    processor->onBeforeComplete = []() -> QCoro::Task<> {
        throw std::runtime_error("disk I/O error");
        co_return;
    };
    submit(QStringLiteral("m1"));
    submit(QStringLiteral("m2"));
    turns[QStringLiteral("m1")].push(StreamResponse::done());
    ASSERT_TRUE(waitReport(QStringLiteral("m1:failed(disk I/O error)")));
    EXPECT_FALSE(reports.contains(QStringLiteral("m1:completed")));
    ASSERT_TRUE(test::waitUntil([&] { return turns.started.size() == 2; })); // the queue goes on
    EXPECT_EQ(processor->allTrackedMessages()[0].message.processingStatus, MessageProcessingStatus::failed);
}
