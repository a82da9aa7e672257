// A cached proxy over a real local agent (real agent database file, replies from the
// scripted LLM server on 127.0.0.1), and the two record conversions.
#include "agent/impl/agent_impl_fixture.h"
#include "fake_agent_clock.h"
#include "zorvpilot/agent/client/cached_agent_proxy.h"
#include "zorvpilot/persistence/database_manager.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::pilot;

namespace {

Json localJson(const char *text) { return Json::parse(text); }

// Runs a cached proxy against a live agent in the same process. The fixture keeps shared ownership
// of the agent, so a test can push events into it and read its session while the proxy uses it
// too. Tests drive changes through the agent or the message store, then look at what the proxy
// emitted or at the database rows.
class CachedProxyLocalTest : public fakes::AgentImplTest {
protected:
    void SetUp() override {
        AgentImplTest::SetUp();
        // The agent moves out of the base fixture's member into a shared pointer, because
        // AgentProxy::local and the tests both hold it. From here on it has to be reached through
        // shared, not agent.
        shared = std::shared_ptr<AgentImpl>(std::move(agent));
        start(*shared);
    }
    void TearDown() override {
        // The proxy goes first: it listens on the agent's event stream, so the agent must still be
        // there when it unsubscribes. Tests that never built a proxy leave cached null, and a test
        // that already disposed it gets a second dispose here, which has to be harmless.
        if (cached)
            test::run(cached->dispose());
        test::run(shared->dispose());
        AgentImplTest::TearDown();
    }
    void start(AgentImpl &target) {
        test::run(target.initialize(employee()));
        useProvider(target);
    }
    // Builds the proxy around the shared agent, with the same employee and store the tests write
    // to. With a fake clock the emissions wait until the test advances it, and without one a test
    // has to wait in real time with waitUntil.
    void makeProxy(std::shared_ptr<AgentClock> clock = {}) {
        cached = CachedAgentProxy::create(AgentProxy::local(idA(), employee(), shared), idA(), employee(),
                                          MessageStoreService::getInstance(idA()), deviceA(), {}, clock);
        emissions = std::make_shared<QList<QList<AgentMessage>>>();
        // Subscribed before initialize, so the emission that start-up itself causes is recorded as
        // well. The listener holds its own reference to the list, so it doesn't depend on the
        // fixture's member staying the same.
        listening = cached->onMessagesChanged().subscribe(
            [list = emissions](const QList<AgentMessage> &messages) { list->append(messages); });
        test::run(cached->initialize());
    }
    // Sends an event as if the agent had raised it for the fixture's own employee. It doesn't wait
    // for the proxy to react, so callers follow it with waitUntil or pump before they check
    // anything.
    void event(AgentEventType type, Json data) {
        AgentEvent e;
        e.type = type;
        e.data = std::move(data);
        e.employeeId = employee();
        shared->onEvent().send(e);
    }
    static QStringList idsOf(const QList<AgentMessage> &messages) {
        QStringList ids;
        for (const AgentMessage &m : messages)
            ids << m.id;
        return ids;
    }
    // An empty result can mean either no emission yet or an emission of an empty list. This makes
    // it usable inside waitUntil from the first poll on.
    QStringList lastIds() const { return emissions->isEmpty() ? QStringList() : idsOf(emissions->last()); }
    // Sorted: a status change gives a row a new seq.
    QStringList storedIds() {
        QStringList ids;
        // Reads the table directly, with no condition on a deleted flag. A message that was merely
        // flagged would still be listed, so the revoke test really proves that rows are gone.
        for (const SqlRow &row : rowsA(QStringLiteral("SELECT uuid FROM messages WHERE employee_id = ? ORDER BY seq"),
                                       {employee()}))
            ids << row.at(0).toText();
        ids.sort();
        return ids;
    }

    std::shared_ptr<AgentImpl> shared;
    std::shared_ptr<CachedAgentProxy> cached;
    std::shared_ptr<QList<QList<AgentMessage>>> emissions;
    // Declared last and therefore destroyed first, before the list it fills and the proxy it
    // listens to.
    Subscription listening;
};

} // namespace

// Checks both static conversions without an agent or a database. What the agent message has no
// field for travels in its metadata, and the way back lifts seq, deleted, isRead and updateTime
// out of it again.
TEST(CachedProxyConversion, StoredMessagesBecomeAgentMessagesAndBack) {
    // The shared starting point of the cases. It also carries thinking, a type and a token count,
    // and since the metadata is compared as a whole, any of these leaking into it would fail the
    // test.
    ChatMessage stored;
    stored.id = QStringLiteral("m-1");
    stored.employeeId = QStringLiteral("emp");
    stored.deviceId = QStringLiteral("dev");
    stored.role = MessageRole::assistant;
    stored.type = QStringLiteral("functionCall");
    stored.content = QStringLiteral("内容 😀");
    stored.createdAt = Moment::utc(2026, 5, 1, 8);
    stored.updatedAt = Moment::utc(2026, 5, 1, 9);
    stored.toolCalls = QList<ToolCall>{ToolCall{QStringLiteral("c1"), QStringLiteral("ls"), localJson(R"({"p":1})")}};
    // Neither an error nor a tool name: the expected JSON holds just toolCallId and content, so a
    // false flag and an absent name are left out instead of written as false or null.
    stored.toolResults = QList<ToolResult>{ToolResult{QStringLiteral("c1"), QStringLiteral("ok"), false, std::nullopt}};
    stored.thinking = QStringLiteral("不带走");
    stored.inputTokens = 12;
    stored.seq = 7;

    // A case edits a copy of the stored message, then names the status text and the whole metadata
    // expected. A status that isn't set must come out as no value, not as an empty text.
    struct Case {
        const char *name;
        std::function<void(ChatMessage &)> change;
        std::optional<QString> status;
        const char *metadata; // nullptr: none
    };
    // Metadata is built from the row first and the message's own keys are laid over it: seq 7
    // gives way to the message's own 99, while updateTime is still added. A seq of 0, a missing
    // update time and missing tool results add no key, but an empty result list stays as []. With
    // nothing to add there is no metadata at all, not an empty object.
    const std::vector<Case> cases = {
        // Keys in this order: seq, deleted, updateTime, isRead, own metadata, toolResults.
        {"plain", [](ChatMessage &) {}, std::nullopt,
         R"({"seq":7,"updateTime":"2026-05-01T09:00:00.000Z","toolResults":[{"toolCallId":"c1","content":"ok"}]})"},
        {"deleted and read", [](ChatMessage &m) { m.deleted = true; m.isRead = true; m.status = MessageStatus::failed; },
         QStringLiteral("failed"),
         R"({"seq":7,"deleted":1,"updateTime":"2026-05-01T09:00:00.000Z","isRead":true,"toolResults":[{"toolCallId":"c1","content":"ok"}]})"},
        {"own seq wins, empty result list kept",
         [](ChatMessage &m) { m.metadata = localJson(R"({"seq":99,"x":"y"})"); m.toolResults = QList<ToolResult>{}; },
         std::nullopt, R"({"seq":99,"updateTime":"2026-05-01T09:00:00.000Z","x":"y","toolResults":[]})"},
        {"nothing to say", [](ChatMessage &m) { m.seq = 0; m.updatedAt.reset(); m.toolResults.reset(); },
         std::nullopt, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy per case, so the deleted flag or emptied results of one case don't reach
        // the next.
        ChatMessage message = stored;
        c.change(message);
        const AgentMessage out = CachedAgentProxy::toAgentMessage(message);
        EXPECT_EQ(out.id, QStringLiteral("m-1"));
        EXPECT_EQ(out.role, QStringLiteral("assistant"));
        EXPECT_EQ(out.content, QStringLiteral("内容 😀"));
        ASSERT_TRUE(out.toolCalls);
        EXPECT_EQ(out.toolCalls->first().arguments, localJson(R"({"p":1})"));
        EXPECT_EQ(out.status, c.status);
        if (c.metadata)
            EXPECT_EQ(out.metadata, localJson(c.metadata));
        else
            EXPECT_FALSE(out.metadata);
    }

    // A case of the way back: metadata and status text in, row fields out. A missing updatedAt
    // here means the row must fall back to the message's createdAt.
    struct Back {
        const char *metadata;
        std::optional<QString> status;
        MessageStatus expectedStatus;
        std::int64_t seq;
        bool deleted, isRead;
        std::optional<Moment> updatedAt; // none: createdAt
    };
    // Flags may be numbers or booleans: deleted 0 is false and isRead 1 is true. A text such as
    // "yes" counts as false, an unknown status such as "gone" becomes none, and a missing seq
    // becomes 0. An updateTime that isn't text, like 17, is passed over and createdAt is used.
    const std::vector<Back> back = {
        {R"({"seq":5,"deleted":0,"isRead":1})", QStringLiteral("completed"), MessageStatus::completed, 5, false, true,
         std::nullopt},
        {R"({"deleted":true,"isRead":false,"updateTime":"2026-05-02T00:00:00Z"})", QStringLiteral("gone"),
         MessageStatus::none, 0, true, false, Moment::utc(2026, 5, 2)},
        {R"({"deleted":"yes","isRead":0,"updateTime":17})", std::nullopt, MessageStatus::none, 0, false, false,
         std::nullopt},
    };
    for (const Back &b : back) {
        SCOPED_TRACE(b.metadata);
        AgentMessage message;
        message.id = QStringLiteral("a-1");
        message.role = QStringLiteral("robot"); // unknown: user
        message.createdAt = Moment::utc(2026, 5, 1, 8);
        message.metadata = localJson(b.metadata);
        message.status = b.status;
        const ChatMessage row = CachedAgentProxy::toChatMessage(message, QStringLiteral("emp"), QStringLiteral("dev"));
        EXPECT_EQ(row.employeeId, QStringLiteral("emp"));
        EXPECT_EQ(row.deviceId, QStringLiteral("dev"));
        EXPECT_EQ(row.role, MessageRole::user);
        EXPECT_EQ(row.status, b.expectedStatus);
        EXPECT_EQ(row.seq, b.seq);
        EXPECT_EQ(row.deleted, b.deleted);
        EXPECT_EQ(row.isRead, b.isRead);
        // Compares the instants in microseconds. The row must have an updatedAt even when the
        // metadata gives none, which is why it is dereferenced directly.
        EXPECT_EQ(row.updatedAt->microsecondsSinceEpoch(),
                  b.updatedAt.value_or(message.createdAt).microsecondsSinceEpoch());
        // The keys lifted into row fields also stay in the metadata, which is stored unchanged.
        EXPECT_EQ(row.metadata, message.metadata);
        EXPECT_FALSE(row.toolResults);
    }
    // Not everything is forgiven: a seq given as text is refused, although odd flags are
    // tolerated. Likewise an updateTime that is text but no date throws, where a number in its
    // place is ignored. Callers have to expect both exceptions.
    AgentMessage bad;
    bad.metadata = localJson(R"({"seq":"7"})");
    EXPECT_THROW(CachedAgentProxy::toChatMessage(bad, {}, {}), std::invalid_argument);
    bad.metadata = localJson(R"({"updateTime":"gestern"})");
    EXPECT_THROW(CachedAgentProxy::toChatMessage(bad, {}, {}), MomentFormatError);
}

TEST_F(CachedProxyLocalTest, AConversationReadWholeEqualsItsMessagesReadOneByOne) {
    // The whole conversation is read with fewer columns and converted by moving its values:
    // each message must still come out as it does read alone and converted from a copy.
    makeProxy();
    MessageStoreService &store = MessageStoreService::getInstance(idA());
    // Gives every message its own minute, so the order of the conversation follows from the data
    // and not from how fast the test runs.
    const auto at = [](int minute) { return Moment::utc(2026, 5, 1, 8, minute); };
    ChatMessage question = ChatMessage::user(QStringLiteral("查一下 😀 目录"), employee(), QStringLiteral("q-1"), at(1));
    question.isRead = true;
    ChatMessage call = ChatMessage::assistant(QStringLiteral("好的"), employee(), QStringLiteral("a-1"), at(2));
    // Nested arguments and an empty object, to show that moving the values out of a row loses
    // neither depth nor an empty call.
    call.toolCalls = QList<ToolCall>{
        ToolCall{QStringLiteral("c1"), QStringLiteral("ls"), localJson(R"({"path":"/tmp","deep":{"n":[1,2,"三"]}})")},
        ToolCall{QStringLiteral("c2"), QStringLiteral("cat"), localJson(R"({})")}};
    call.status = MessageStatus::completed;
    call.inputTokens = 120;
    call.outputTokens = 34;
    call.processingError = QStringLiteral("半途重试一次");
    ChatMessage result = ChatMessage::assistant(QStringLiteral("结果"), employee(), QStringLiteral("t-1"), at(3));
    result.role = MessageRole::tool;
    result.type = QStringLiteral("toolResult");
    result.toolCallId = QStringLiteral("c1");
    result.toolName = QStringLiteral("ls");
    result.toolArguments = localJson(R"({"path":"/tmp"})");
    result.toolResult = QStringLiteral("a\nb");
    result.toolResults = QList<ToolResult>{ToolResult{QStringLiteral("c1"), QStringLiteral("a"), true, QStringLiteral("ls")}};
    // The own seq of 99 competes with the row's real seq, and the nested null must survive
    // storage. Both reading paths have to resolve this in the same way.
    result.metadata = localJson(R"({"seq":99,"x":{"y":[true,null]}})");
    // A deleted message and one of another employee are stored too. Neither may show up: five rows
    // go in and three come out.
    ChatMessage gone = ChatMessage::user(QStringLiteral("删掉的"), employee(), QStringLiteral("d-1"), at(4));
    gone.deleted = true;
    ChatMessage elsewhere = ChatMessage::user(QStringLiteral("别人的"), QStringLiteral("emp-other"), QStringLiteral("o-1"), at(5));
    for (const ChatMessage &m : {question, call, result, gone, elsewhere})
        test::run(store.addMessage(idA(), m));

    // Two lists of the same conversation: the raw rows of the bulk read and the proxy's converted
    // messages. They are matched by index below, so equal ids and sizes are asserted first.
    const QList<ChatMessage> listed = test::run(store.getMessagesWithDeviceId(idA(), employee()));
    const QList<AgentMessage> converted = test::run(cached->getMessages());
    ASSERT_EQ(idsOf(converted), (QStringList{QStringLiteral("q-1"), QStringLiteral("a-1"), QStringLiteral("t-1")}));
    ASSERT_EQ(listed.size(), converted.size());
    for (qsizetype i = 0; i < listed.size(); ++i) {
        SCOPED_TRACE(listed[i].id.toStdString());
        // The reference is the same message read by its id. Both the bulk row converted from a
        // copy and the proxy's own result must equal its map.
        const std::optional<ChatMessage> alone = test::run(store.getMessage(listed[i].id));
        ASSERT_TRUE(alone);
        EXPECT_EQ(listed[i].employeeId, employee());
        EXPECT_EQ(listed[i].processingError, alone->processingError);
        EXPECT_EQ(listed[i].inputTokens, alone->inputTokens);
        EXPECT_EQ(listed[i].outputTokens, alone->outputTokens);
        const Json expected = CachedAgentProxy::toAgentMessage(*alone).toMap();
        EXPECT_EQ(CachedAgentProxy::toAgentMessage(listed[i]).toMap(), expected);
        EXPECT_EQ(converted[i].toMap(), expected);
    }
    // Fixed values as well, because the comparisons above would also pass if both ways of reading
    // lost the same data.
    EXPECT_EQ(converted[1].toolCalls->first().arguments, localJson(R"({"path":"/tmp","deep":{"n":[1,2,"三"]}})"));
    EXPECT_EQ(converted[2].metadata->at("x"), localJson(R"({"y":[true,null]})"));
    EXPECT_EQ(listed[1].processingError, QStringLiteral("半途重试一次"));
    EXPECT_EQ(listed[1].outputTokens, 34);
}

// A stamp stands for one state of the list. Asking again with the same stamp must hand back the
// list already read, and any change that shows in the list must give a different stamp.
TEST_F(CachedProxyLocalTest, AListReadUnderAStampIsReadAgainOnceAnythingItShowsChanged) {
    auto clock = std::make_shared<fakes::FakeAgentClock>(Moment::utc(2026, 5, 1, 9));
    makeProxy(clock);
    MessageStoreService &store = MessageStoreService::getInstance(idA());
    const auto at = [](int minute) { return Moment::utc(2026, 5, 1, 8, minute); };
    ChatMessage question = ChatMessage::user(QStringLiteral("整理一下 📁"), employee(), QStringLiteral("q-1"), at(1));
    ChatMessage answer = ChatMessage::assistant(QStringLiteral("好的"), employee(), QStringLiteral("a-1"), at(2));
    test::run(store.addMessage(idA(), question));
    test::run(store.addMessage(idA(), answer));

    // The change notice's read serves the reload under the same stamp: nothing is read again.
    event(AgentEventType::todoTopicChanged, Json::object());
    // The emission is held back for 16 ms on the fake clock, so nothing arrives until time is
    // moved here.
    clock->advance(std::chrono::milliseconds(16));
    ASSERT_TRUE(test::waitUntil([&] { return lastIds().size() == 2; }));
    const MessageListStamp stamp = test::run(cached->getMessagesStamp());
    const QList<AgentMessage> first = test::run(cached->getMessagesAt(stamp));
    // Compares the addresses of the list data, not the contents. Qt lists share their buffer when
    // copied, so equal addresses prove that this is the very list that was emitted, while a second
    // read would give equal messages in another buffer.
    EXPECT_EQ(first.constData(), emissions->last().constData());
    EXPECT_EQ(test::run(cached->getMessagesAt(stamp)).constData(), first.constData());

    // A row's text, a read flag, a new row and a placeholder each give a new stamp and a fresh read.
    MessageListStamp previous = stamp;
    // Takes the current stamp, checks that it differs from the last one seen, remembers it and
    // reads the list under it. The calls build on each other, so their order matters.
    const auto readAfresh = [&](const char *what) {
        SCOPED_TRACE(what);
        const MessageListStamp next = test::run(cached->getMessagesStamp());
        EXPECT_FALSE(next == previous);
        previous = next;
        return test::run(cached->getMessagesAt(next));
    };
    answer.content = QStringLiteral("好了");
    test::run(store.updateMessage(idA(), answer));
    EXPECT_EQ(readAfresh("text").last().content, std::optional<QString>(QStringLiteral("好了")));
    // Changes no text and adds no row, so a stamp built from contents or row count alone would
    // miss it.
    test::run(store.markAsReadInDb(idA(), employee()));
    const QList<AgentMessage> read = readAfresh("read");
    EXPECT_TRUE(read.last().metadata && read.last().metadata->value("isRead", false));
    test::run(store.addMessage(idA(), ChatMessage::user(QStringLiteral("再来"), employee(), QStringLiteral("q-2"), at(3))));
    EXPECT_EQ(idsOf(readAfresh("row")), (QStringList{QStringLiteral("q-1"), QStringLiteral("a-1"), QStringLiteral("q-2")}));
    event(AgentEventType::toolCallStart, localJson(R"({"toolCallId":"tc-9","toolName":"bash","arguments":{}})"));
    // The placeholder is kept in memory, so the stamp has to cover more than the database. The
    // wait is needed because the event may be handled later; previous doesn't change while
    // waiting, since readAfresh alone updates it.
    ASSERT_TRUE(test::waitUntil([&] { return !(test::run(cached->getMessagesStamp()) == previous); }));
    EXPECT_TRUE(idsOf(readAfresh("placeholder")).contains(QStringLiteral("local_toolcall_tc-9")));
}

// Follows one conversation through a reply, a failed tool call and the stored row that replaces
// its placeholder. The steps build on each other: the final list holds the question, the reply and
// the tool call row.
TEST_F(CachedProxyLocalTest, TheConversationFollowsTheAgentAndAToolPlaceholderGoesOnceStored) {
    makeProxy();
    // The scripted reply has to be in place before the message is sent, because the agent asks for
    // it during that turn.
    say(text({QStringLiteral("你好，"), QStringLiteral("我在")}));
    MessageInput input{QStringLiteral("在吗")};
    input.id = QStringLiteral("u-1");
    EXPECT_EQ(test::run(cached->sendMessage(input)), QStringLiteral("u-1"));
    ASSERT_TRUE(waitStatus(QStringLiteral("u-1:completed")));
    ASSERT_TRUE(test::waitUntil([&] { return lastIds().size() == 2; })) << lastIds().join(u',').toStdString();
    // A reply stored in the same millisecond as the question stays after it.
    EXPECT_EQ(lastIds().first(), QStringLiteral("u-1"));
    EXPECT_EQ(emissions->last().last().role, QStringLiteral("assistant"));
    // The reply's id is made up by the agent, so it is kept here for the exact order check further
    // down.
    const QString reply = lastIds().last();

    // A tool call: one placeholder per id, completed by the result's rule.
    const Json start = localJson(R"({"toolCallId":"tc-1","toolName":"bash","arguments":{"command":"ls"}})");
    event(AgentEventType::toolCallStart, start);
    // Sent twice on purpose: the id is the same, so the second start must not add another
    // placeholder. The count of 1 below checks it.
    event(AgentEventType::toolCallStart, start);
    ASSERT_TRUE(test::waitUntil([&] { return lastIds().contains(QStringLiteral("local_toolcall_tc-1")); }));
    event(AgentEventType::toolCallResult, localJson(R"({"toolCallId":"tc-1","result":"权限被拒绝","isError":true})"));
    // The placeholder sorts to the end, so the last message is the one to watch. This error result
    // ends it as interrupted, not failed, with the result text kept.
    ASSERT_TRUE(test::waitUntil([&] {
        return !emissions->isEmpty() && emissions->last().last().status == QStringLiteral("interrupted");
    }));
    EXPECT_EQ(lastIds().count(QStringLiteral("local_toolcall_tc-1")), 1);
    EXPECT_EQ(emissions->last().last().toolResult, QStringLiteral("权限被拒绝"));
    EXPECT_FALSE(storedIds().contains(QStringLiteral("local_toolcall_tc-1"))); // kept in memory only

    // Once the agent's own row names the tool call, the placeholder is gone for good.
    ChatMessage call = ChatMessage::assistant(QString(), employee(), QStringLiteral("a-call"), Moment::now(), std::nullopt,
                                              std::nullopt,
                                              QList<ToolCall>{ToolCall{QStringLiteral("tc-1"), QStringLiteral("bash"), Json::object()}});
    // Written straight into the store, past the agent, so the event that follows is what brings
    // the proxy to read again. The row's toolCalls name tc-1, and that match removes
    // local_toolcall_tc-1.
    test::run(MessageStoreService::getInstance(idA()).addMessage(idA(), call));
    event(AgentEventType::todoTopicChanged, Json::object());
    ASSERT_TRUE(test::waitUntil([&] { return lastIds().contains(QStringLiteral("a-call")); }));
    EXPECT_FALSE(lastIds().contains(QStringLiteral("local_toolcall_tc-1")));
    EXPECT_EQ(lastIds(), (QStringList{QStringLiteral("u-1"), reply, QStringLiteral("a-call")}));

    // The forced refresh is the agent's own list; a local getPendingConfirmRequest asks the agent.
    EXPECT_EQ(test::run(cached->getMessagesForceRefresh()).size(), 2);
    // Nothing is expected to appear, so there is no condition to wait for: the pump gives the
    // event time to arrive before the check. The request must not be found in the proxy's own
    // state.
    event(AgentEventType::confirmRequest, localJson(R"({"requestId":"q1","title":"t","message":"m","options":[]})"));
    test::pump(std::chrono::milliseconds(50));
    EXPECT_FALSE(cached->getPendingConfirmRequest().has_value());
    // Another employee's event changes nothing; a session clear event is not a local proxy's.
    AgentEvent other;
    // Built by hand, because the event helper always fills in the fixture's employee.
    other.type = AgentEventType::toolCallStart;
    other.data = localJson(R"({"toolCallId":"tc-2","toolName":"bash"})");
    other.employeeId = QStringLiteral("emp-2");
    shared->onEvent().send(other);
    event(AgentEventType::sessionCleared, Json::object());
    // Causes one more emission after the two events that must have no effect. Waiting for it shows
    // that they have been dealt with: tc-2 would have made the list 4 long, and a clear would have
    // emptied it.
    event(AgentEventType::specChanged, Json::object());
    const int seen = int(emissions->size());
    ASSERT_TRUE(test::waitUntil([&] { return int(emissions->size()) > seen; }));
    EXPECT_EQ(lastIds().size(), 3);
}

// Two full turns give the order u-a, its reply, u-b, its reply. Deleting walks forward from the
// revoked message over assistant replies and stops at the first message of another kind.
TEST_F(CachedProxyLocalTest, RevokingAMessageDeletesOnlyTheAssistantRepliesDirectlyAfterIt) {
    makeProxy();
    say(text({QStringLiteral("一")}));
    say(text({QStringLiteral("二")}));
    MessageInput first{QStringLiteral("a")};
    first.id = QStringLiteral("u-a");
    test::run(cached->sendMessage(first));
    ASSERT_TRUE(waitStatus(QStringLiteral("u-a:completed")));
    MessageInput second{QStringLiteral("b")};
    second.id = QStringLiteral("u-b");
    test::run(cached->sendMessage(second));
    ASSERT_TRUE(waitStatus(QStringLiteral("u-b:completed")));
    const QList<AgentMessage> before = test::run(shared->getSessionMessages());
    ASSERT_EQ(before.size(), 4);
    const QString replyB = before[3].id;

    // The last message: nothing after it goes.
    test::run(cached->revokeMessage(replyB));
    // Sorted because storedIds sorts as well; one reply id is generated, so its place can't be
    // written down in advance.
    QStringList kept{QStringLiteral("u-a"), before[1].id, QStringLiteral("u-b")};
    kept.sort();
    EXPECT_EQ(storedIds(), kept);
    // A question: its reply goes, the next question stays.
    test::run(cached->revokeMessage(QStringLiteral("u-a")));
    EXPECT_EQ(storedIds(), (QStringList{QStringLiteral("u-b")}));
    // The agent's own session must forget the messages too, or they would still be part of what it
    // works with.
    EXPECT_EQ(idsOf(test::run(shared->getSessionMessages())), (QStringList{QStringLiteral("u-b")}));
    ASSERT_TRUE(test::waitUntil([&] { return lastIds() == QStringList{QStringLiteral("u-b")}; }));
}

// Shows on a fake clock that the wait restarts with every change, and that disposing drops a
// pending emission and the event listener.
TEST_F(CachedProxyLocalTest, TenChangesGiveOneEmissionAndDisposeSilencesEverything) {
    auto clock = std::make_shared<fakes::FakeAgentClock>(Moment::utc(2026, 5, 1, 9));
    // Counted before the proxy exists, so the test can tell exactly one added listener and, after
    // dispose, none left over.
    const std::size_t listeners = shared->onEvent().listenerCount();
    makeProxy(clock);
    test::run(cached->initialize()); // again: nothing more installed
    EXPECT_EQ(shared->onEvent().listenerCount(), listeners + 1);
    clock->advance(std::chrono::milliseconds(16));
    ASSERT_TRUE(test::waitUntil([&] { return emissions->size() == 1; }));

    for (int i = 0; i < 10; ++i) {
        event(AgentEventType::todoTopicChanged, Json::object());
        // Real time for the event to be handled before fake time moves. Without it several events
        // could be seen at the same fake moment and the sums below would be off.
        test::pump(std::chrono::milliseconds(5));
        clock->advance(std::chrono::milliseconds(1));
    }
    // Counting from the first event, the ten arrive at 0 to 9 ms and the loop ends at 10. After 14
    // more it is 24, still silent, although 16 ms have long passed since the first event. The next
    // millisecond makes 25, which is 9 + 16, and the one emission comes.
    clock->advance(std::chrono::milliseconds(14));
    test::pump(std::chrono::milliseconds(50));
    EXPECT_EQ(emissions->size(), 1u);
    clock->advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(test::waitUntil([&] { return emissions->size() == 2; }));
    test::pump(std::chrono::milliseconds(50));
    EXPECT_EQ(emissions->size(), 2u);

    // Leaves a change waiting: the pump passes real time only, so the fake 16 ms haven't run when
    // dispose is called. Neither that change nor the event sent afterwards may lead to an
    // emission.
    event(AgentEventType::todoTopicChanged, Json::object());
    test::pump(std::chrono::milliseconds(20));
    test::run(cached->dispose());
    EXPECT_TRUE(cached->isDisposed());
    EXPECT_EQ(shared->onEvent().listenerCount(), listeners);
    clock->advance(std::chrono::milliseconds(100));
    event(AgentEventType::specChanged, Json::object());
    test::pump(std::chrono::milliseconds(50));
    clock->advance(std::chrono::milliseconds(100));
    test::pump(std::chrono::milliseconds(50));
    EXPECT_EQ(emissions->size(), 2u);
    // Dispose must also take back its timers, not just ignore them when they fire.
    EXPECT_EQ(clock->activeTimers(), 0u);
}

TEST_F(CachedProxyLocalTest, ASendTheAgentRefusesMarksTheLocalCopyFailed) {
    // A local AgentProxy whose agent is gone refuses every message.
    cached = CachedAgentProxy::create(AgentProxy::local(idA(), employee(), nullptr), idA(), employee(),
                                      MessageStoreService::getInstance(idA()), deviceA());
    // Set up without makeProxy, so emissions is null in this test and lastIds must not be used.
    test::run(cached->initialize());
    MessageInput input{QStringLiteral("丢失")};
    // The caller gets the error, yet the message stays in the store, marked as failed, so the text
    // isn't lost.
    EXPECT_THROW(test::run(cached->sendMessage(input)), std::exception);
    const QStringList ids = storedIds();
    ASSERT_EQ(ids.size(), 1);
    const auto stored = test::run(MessageStoreService::getInstance(idA()).getMessage(ids.first()));
    EXPECT_EQ(stored->status, MessageStatus::failed);
    // No id was given with the input, so the proxy had to make one: a random UUID.
    EXPECT_EQ(QUuid::fromString(ids.first()).version(), QUuid::Random);
}

// A program that ended mid-turn leaves its question marked as being worked on: the proxy of
// the next start marks such questions interrupted (their spinner never ended), and leaves
// alone what is finished, what is deleted, what others wrote and replies.
TEST_F(CachedProxyLocalTest, QuestionsLeftUnfinishedByAnEndedProgramAreMarkedInterrupted) {
    MessageStoreService &store = MessageStoreService::getInstance(idA());
    const auto at = [](int minute) { return Moment::utc(2026, 5, 1, 8, minute); };
    struct Case {
        const char *id;
        MessageStatus status;
        MessageRole role;
        bool deleted;
        QString employeeId;
        MessageStatus after;
    };
    const QString mine = employee();
    // The three unfinished states change. The other rows differ from "working" in one respect, be
    // it status, role, deleted flag or employee, so a failure points to the condition that was
    // missed.
    const std::vector<Case> cases = {
        {"working", MessageStatus::processing, MessageRole::user, false, mine, MessageStatus::interrupted},
        {"waiting", MessageStatus::queued, MessageRole::user, false, mine, MessageStatus::interrupted},
        {"retrying", MessageStatus::retrying, MessageRole::user, false, mine, MessageStatus::interrupted},
        {"answered", MessageStatus::completed, MessageRole::user, false, mine, MessageStatus::completed},
        {"refused", MessageStatus::failed, MessageRole::user, false, mine, MessageStatus::failed},
        {"reply", MessageStatus::processing, MessageRole::assistant, false, mine, MessageStatus::processing},
        {"deleted", MessageStatus::processing, MessageRole::user, true, mine, MessageStatus::processing},
        {"others", MessageStatus::processing, MessageRole::user, false, QStringLiteral("emp-other"), MessageStatus::processing},
    };
    int minute = 0;
    for (const Case &c : cases) {
        ChatMessage m = ChatMessage::user(QStringLiteral("问题 😀"), c.employeeId, QString::fromUtf8(c.id), at(++minute));
        m.role = c.role;
        m.status = c.status;
        m.deleted = c.deleted;
        test::run(store.addMessage(idA(), m));
    }
    // Has to come after the rows are stored: the marking happens while the proxy initializes, and
    // rows added later would not be covered by it.
    makeProxy();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        const std::optional<ChatMessage> stored = test::run(store.getMessage(QString::fromUtf8(c.id)));
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->status, c.after);
    }
    // The list the screens get says so too.
    std::optional<QString> shown;
    // If the message were missing from the list, shown would stay empty and the check below would
    // fail too.
    for (const AgentMessage &m : test::run(cached->getMessages()))
        if (m.id == u"working")
            shown = m.status;
    EXPECT_EQ(shown, QStringLiteral("interrupted"));
}
