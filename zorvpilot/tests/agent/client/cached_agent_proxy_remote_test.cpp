// A cached proxy of an employee owned by "dev-b", driven from this device over the real
// LAN RPC (hub and two clients on 127.0.0.1); the owner's answers come from a scripted
// conversation; this device's copy is a real agent database file.
#include "agent/client/proxy_rpc_rig.h"
#include "fake_agent_clock.h"
#include "persistence/agent_store_fixture.h"
#include "zorvpilot/agent/client/cached_agent_proxy.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/service/message_store_service.h"

#include <gtest/gtest.h>

#include <map>

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::lantest;

namespace {

// Rows, summaries and the watermark of the cached conversation are all stored under this pair: the
// owner's device id, not the id of the device that holds the copy, and the employee id.
const QString kOwner = QStringLiteral("dev-b");
const QString kEmployee = QStringLiteral("emp-1");

// The seq travels inside the metadata, where the paging code looks for it. The creation time grows
// by one second per seq, so seq 3 gives 1'700'000'003'000 and time order agrees with seq order.
Json ownerMessage(const QString &id, std::int64_t seq, const QString &role = QStringLiteral("assistant")) {
    AgentMessage message;
    message.id = id;
    message.role = role;
    message.content = QStringLiteral("内容 ") + id;
    message.createdAt = Moment::fromMillisecondsSinceEpoch(1'700'000'000'000 + seq * 1000, true);
    Json metadata = Json::object();
    metadata["seq"] = seq;
    message.metadata = metadata;
    return message.toMap();
}

// The owner device's side: a conversation with seqs, a clear mark, a summary; every
// agent method answers, and each call is counted.
struct OwnerScript {
    // Each handler captures this script by pointer, so the script must stay at its address for as
    // long as the server may call it.
    explicit OwnerScript(RemoteCallServer &server) {
        for (const rpc::AgentRpcMethod &row : rpc::agentRpcMethods()) {
            if (!row.operation)
                continue;
            const QString method = QString::fromLatin1(row.method);
            server.registerMethod(method, [this, method](Json params) -> QCoro::Task<std::optional<Json>> {
                // Counted before the answer is built, so a call whose answer throws still shows up
                // in the count.
                ++calls[method];
                Json answer = answerTo(method, params);
                co_return answer;
            });
        }
    }

    // A method without a branch here, such as agentSendMessage or agentClearSession, answers an
    // empty object and changes nothing. A test that wants the owner's messages gone has to clear
    // them itself.
    Json answerTo(const QString &method, const Json &params) {
        Json answer = Json::object();
        if (method == QLatin1String("agentGetMaxSeq")) {
            // Starting at 0 makes an empty conversation report a max seq of 0.
            std::int64_t max = 0;
            for (const Json &m : messages)
                max = std::max<std::int64_t>(max, m["metadata"]["seq"].get<std::int64_t>());
            answer["maxSeq"] = maxSeqOverride.value_or(max);
        } else if (method == QLatin1String("agentGetClearSeq")) {
            answer["clearSeq"] = clearSeq;
        } else if (method == QLatin1String("agentClearClearSeq")) {
            // Once the mark is dropped, a later agentGetClearSeq answers 0, so the same clear is
            // not applied again by the next pull.
            clearSeq = 0;
        } else if (method == QLatin1String("agentGetMessagesAfterSeq")) {
            // The index and the cursor are taken before the failure check, so a failed page uses
            // up its index and is recorded too.
            const int page = pagesServed++;
            pageCursors.push_back(params["lastSeq"].get<std::int64_t>());
            if (page == failPage)
                throw std::runtime_error("页面读取失败");
            Json list = Json::array();
            // Takes the first 20 messages whose seq is strictly above the cursor, in list order.
            // Paging is complete only if the list is in ascending seq: 45 messages come as 1-20,
            // 21-40 and 41-45.
            for (const Json &m : messages)
                if (m["metadata"]["seq"].get<std::int64_t>() > params["lastSeq"].get<std::int64_t>() && list.size() < 20)
                    list.push_back(m);
            answer["messages"] = list;
        } else if (method == QLatin1String("agentGetSessionSummary")) {
            if (summary)
                answer = *summary;
        } else if (method == QLatin1String("agentGetState")) {
            answer["status"] = "idle";
        }
        return answer;
    }

    // Appends without clearing, with id and seq tied together: fill(2, 7) adds m-7 with seq 7 and
    // m-8 with seq 8.
    void fill(int count, int firstSeq = 1) {
        for (int i = 0; i < count; ++i)
            messages.push_back(ownerMessage(QStringLiteral("m-%1").arg(firstSeq + i), firstSeq + i));
    }
    // Uses find because the operator[] of a map would insert and is not available on a const map;
    // a method that was never called counts as 0.
    int count(const char *method) const {
        const auto it = calls.find(QString::fromLatin1(method));
        return it == calls.end() ? 0 : it->second;
    }

    std::vector<Json> messages;
    // Lets the owner report a max seq that its list does not back, so a case can keep the owner
    // level with the local watermark without any messages to fetch.
    std::optional<std::int64_t> maxSeqOverride;
    std::int64_t clearSeq = 0;
    // Zero-based index of the page that throws. Page indexes start at 0, so -1 never matches.
    int failPage = -1;
    int pagesServed = 0;
    std::vector<std::int64_t> pageCursors;
    std::optional<Json> summary;
    std::map<QString, int> calls;
};

// Ties three things together: the real store of this device, the scripted owner behind the LAN
// RPC, and an event stream that tests feed by hand. Calls therefore cross the network, while
// events go straight into remoteEvents.
class CachedProxyRemoteTest : public fakes::TwoDeviceStoreTest {
protected:
    // The base comes first because the store and device ids used below belong to it. The owner's
    // handlers are registered before initialize, so a call made during it finds an answer.
    void SetUp() override {
        TwoDeviceStoreTest::SetUp();
        owner = std::make_unique<OwnerScript>(rig.b->server);
        std::shared_ptr<AgentProxy> remote = AgentProxy::remote(kOwner, kEmployee, remoteEvents, rig.invokeOnB());
        cached = CachedAgentProxy::create(remote, kOwner, kEmployee, store(), deviceA(),
                                          [this](const QString &employee, const Json &summary) {
                                              // Keeps one entry per summary taken over, in the
                                              // form emp-1={...}, so a test can check both how
                                              // many there were and for whom.
                                              synced.append(employee + u'=' + QString::fromStdString(summary.dump()));
                                          },
                                          clock);
        test::run(cached->initialize());
    }
    // Disposes the proxy while the clock, the event stream, the owner and the rig are still alive,
    // since members are destroyed only after TearDown.
    void TearDown() override { test::run(cached->dispose()); }

    MessageStoreService &store() { return MessageStoreService::getInstance(idA()); }
    // Reads the table by SQL, not through the proxy, so it shows what was really stored. Rows with
    // seq 0, such as placeholders, come first; equal seqs are ordered by id.
    QStringList rowIds(const QString &employee = kEmployee) {
        QStringList ids;
        for (const SqlRow &row : rowsA(QStringLiteral("SELECT uuid FROM messages WHERE employee_id = ? AND device_id = ? "
                                                      "ORDER BY seq, uuid"),
                                       {employee, kOwner}))
            ids << row.at(0).toText();
        return ids;
    }
    // The last seq the store has recorded for the conversation. It is not the highest seq among
    // the rows: it can stay at 4 when no row is left.
    std::int64_t watermark() { return test::run(store().getLastSeq(kOwner, kEmployee)); }
    // A seq of 0 stands for a row that has no place in the owner's numbering, and only a seq above
    // 0 passes true to addMessage. The creation times lie before those of the owner's messages.
    void storeRow(const QString &id, std::int64_t seq, const QString &employee = kEmployee,
                  MessageStatus status = MessageStatus::none) {
        ChatMessage message = fakes::storeMessage(id, employee, MessageRole::assistant, 1'600'000'000'000 + seq);
        message.seq = seq;
        message.status = status;
        test::run(store().addMessage(kOwner, message, seq > 0));
    }
    // Sends an event as if the owner had raised it for this employee. Its effects may come later,
    // so callers wait with settle or pump before they check.
    void event(AgentEventType type, Json data, const QString &from = kOwner) {
        AgentEvent e;
        e.type = type;
        e.data = std::move(data);
        e.employeeId = kEmployee;
        e.fromDeviceId = from;
        remoteEvents.send(e);
    }
    // Waits in real time while the event loop runs. It does not move the fake clock, so a delayed
    // pull cannot come due during the wait.
    bool settle(const std::function<bool()> &done) { return test::waitUntil(done); }

    ProxyRpcRig rig;
    std::unique_ptr<OwnerScript> owner;
    Broadcast<AgentEvent> remoteEvents;
    // Separate from the clock of the RPC rig, so advancing it to trigger delayed pulls does not
    // move the time that the RPC callers and servers see.
    std::shared_ptr<fakes::FakeAgentClock> clock = std::make_shared<fakes::FakeAgentClock>(Moment::utc(2026, 5, 1, 9));
    std::shared_ptr<CachedAgentProxy> cached;
    QStringList synced;
};

Json remoteJson(const char *text) { return Json::parse(text); }

} // namespace

// A pull has to merge three kinds of local rows with the owner's pages: a message sent from here,
// a placeholder whose tool call arrives, and a placeholder that nothing explains.
TEST_F(CachedProxyRemoteTest, PagesOfTwentyFillTheCacheAndTheOwnersCopyReplacesTheLocalOne) {
    owner->fill(45);
    owner->summary = remoteJson(R"({"employee_id":"x","device_id":"y","unread_count":3,"last_msg_id":"m-45","last_msg_time":4102444800000,
                               "pending_permission":"{\"requestId\":\"p\"}","update_time":4102444800000})");
    // This device sent m-3 before the owner's copy arrived; a placeholder whose tool call
    // the owner's m-7 names, and one that no message names.
    MessageInput sent{QStringLiteral("本地副本")};
    sent.id = QStringLiteral("m-3");
    // The scripted owner answers with an empty object, so the id returned is the one given in the
    // input. The send leaves a local row under the id that the owner's third message also has.
    EXPECT_EQ(test::run(cached->sendMessage(sent)), QStringLiteral("m-3"));
    // Index 6 is m-7, because fill numbers from 1.
    owner->messages[6]["toolCalls"] = remoteJson(R"([{"id":"c1","name":"ls","arguments":{}}])");
    storeRow(QStringLiteral("local_toolcall_c1"), 0, kEmployee, MessageStatus::processing);
    storeRow(QStringLiteral("local_toolcall_c9"), 0, kEmployee, MessageStatus::processing);

    test::run(cached->syncWithRemote());

    // Each cursor is the last seq of the page before. The third page holds only five messages and
    // no fourth request follows.
    EXPECT_EQ(owner->pageCursors, (std::vector<std::int64_t>{0, 20, 40}));
    EXPECT_EQ(watermark(), 45);
    const QStringList ids = rowIds();
    EXPECT_FALSE(ids.contains(QStringLiteral("local_toolcall_c1")));
    // The owner's copy takes over the existing row instead of adding a second one, so both content
    // and seq must now be the owner's.
    EXPECT_EQ(ids.count(QStringLiteral("m-3")), 1);
    const std::optional<ChatMessage> copy = test::run(store().getMessage(QStringLiteral("m-3")));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->content, QStringLiteral("内容 m-3"));
    EXPECT_EQ(copy->seq, 3);
    // The placeholder nobody named is marked failed once the pull ends.
    ASSERT_TRUE(settle([&] {
        const auto stale = test::run(store().getMessage(QStringLiteral("local_toolcall_c9")));
        return stale && stale->status == MessageStatus::failed;
    }));
    EXPECT_EQ(test::run(store().getMessage(QStringLiteral("local_toolcall_c9")))->processingError,
              QStringLiteral("工具调用无结果（agent 可能已重启）"));
    // The summary is taken over for this session, without the pending requests.
    ASSERT_EQ(synced.size(), 1);
    // The summary names employee "x" and device "y", yet it is reported and stored under the
    // session being pulled.
    EXPECT_TRUE(synced[0].startsWith(kEmployee + u'='));
    ASSERT_TRUE(settle([&] {
        // The time lies far beyond that of the messages here, so it can only come from the owner's
        // summary. The unread count is compared with >= because the local count may be higher than
        // the owner's 3.
        const auto summary = test::run(store().getLatestMessageSummary(kOwner, kEmployee));
        return summary && summary->last_msg_time == 4102444800000 && summary->unread_count >= 3;
    }));
    EXPECT_FALSE(test::run(store().getLatestMessageSummary(kOwner, kEmployee))->pending_permission.has_value());

    // The cache lists what is stored, in order.
    const QList<AgentMessage> listed = test::run(cached->getMessages());
    ASSERT_EQ(listed.size(), 46); // 45 and the stale placeholder
    // The placeholder has seq 0 and so is listed before m-1.
    EXPECT_EQ(listed.first().id, QStringLiteral("local_toolcall_c9"));
    EXPECT_EQ(listed[1].id, QStringLiteral("m-1"));
}

// One pull stops after 50 pages of 20, which is 1000 messages. The watermark left at 1000 is what
// lets the next pull go on from there.
TEST_F(CachedProxyRemoteTest, AThousandAndFiftyMessagesComeOverTwoPullsWithTheLimitWarning) {
    owner->fill(1050);
    test::LogCapture log;
    test::run(cached->syncWithRemote());
    EXPECT_EQ(owner->pagesServed, 50);
    EXPECT_EQ(rowIds().size(), 1000);
    EXPECT_EQ(watermark(), 1000);
    EXPECT_TRUE(log.contains(QStringLiteral("同步达到最大批次数限制(50)，已拉取 1000 条，剩余消息将在下次同步时拉取")))
        << log.text().toStdString();
    // The 50 messages left over need pages of 20, 20 and 10, which brings the total from 50 pages
    // to 53.
    test::run(cached->syncWithRemote());
    EXPECT_EQ(owner->pagesServed, 53);
    EXPECT_EQ(rowIds().size(), 1050);
    EXPECT_EQ(watermark(), 1050);
}

// The cases share one proxy and one database, so each must first undo what the one before it left
// in the store and in the script.
TEST_F(CachedProxyRemoteTest, TheClearMarkAndAFallenOwnerSeqResetTheLocalCopy) {
    struct Case {
        const char *name;
        // Both ends are included; 0 to -1 stores nothing.
        int localFrom, localTo;  // stored rows with these seqs
        std::int64_t clearSeq;   // the owner's clear mark
        int ownerCount;          // the owner's messages 1..n
        // Without a value the owner reports the highest seq of its own list.
        std::optional<std::int64_t> ownerMax;
        int expectedRows;
        std::int64_t expectedWatermark;
        int pages;
    };
    const std::vector<Case> cases = {
        // Rows below 40 go; the rest is the owner's and already here.
        {"clear seq 40 over rows 10-50", 10, 50, 40, 0, 50, 11, 50, 0},
        // A mark with nothing to delete is still dropped on the owner; the watermark stays.
        {"clear seq 5 over rows 10-12", 10, 12, 5, 0, 12, 3, 12, 0},
        // The owner was cleared: watermark 30 above its max 12, everything fetched again.
        {"owner max 12 under watermark 30", 1, 30, 0, 12, std::nullopt, 12, 12, 1},
        // Nothing anywhere: no page, but the summary is still asked for.
        {"nothing on either side", 0, -1, 0, 0, std::nullopt, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::run(store().deleteMessages(kOwner, kEmployee));
        // The watermark is reset as well as the rows: the last case has to begin at 0, not at the
        // 12 that the case before it ends with.
        test::run(store().resetLastSeq(kOwner, kEmployee, 0, false));
        owner->messages.clear();
        owner->pageCursors.clear();
        owner->pagesServed = 0;
        owner->calls.clear();
        for (int seq = c.localFrom; seq <= c.localTo; ++seq)
            storeRow(QStringLiteral("old-%1").arg(seq), seq);
        // Storing rows must first bring the watermark to the last seq, or the pull would start
        // from the wrong place. For the empty range, max(0, -1) gives 0.
        ASSERT_TRUE(settle([&] { return watermark() == std::max(0, c.localTo); }));
        owner->fill(c.ownerCount);
        owner->maxSeqOverride = c.ownerMax;
        owner->clearSeq = c.clearSeq;

        test::run(cached->syncWithRemote());

        // In the first case rows 10 to 50 are 41 rows; 10 to 39 go and 11 stay. The owner's max of
        // 50 equals the watermark, so no page is asked for.
        EXPECT_EQ(rowIds().size(), c.expectedRows);
        ASSERT_TRUE(settle([&] { return watermark() == c.expectedWatermark; })) << watermark();
        EXPECT_EQ(owner->pagesServed, c.pages);
        // The mark is dropped on the owner once when there is one, even if no local row was below
        // it, and not touched when it is 0.
        EXPECT_EQ(owner->count("agentClearClearSeq"), c.clearSeq > 0 ? 1 : 0);
        EXPECT_EQ(owner->count("agentGetSessionSummary"), 1);
        // Fixes the boundary: the row whose seq equals the mark is kept, only lower ones are
        // deleted.
        if (c.clearSeq == 40) {
            EXPECT_EQ(rowIds().first(), QStringLiteral("old-40"));
        }
        // The m- prefix shows that the old-1 to old-30 rows were thrown away and the owner's
        // twelve took their place, not merged with them.
        if (c.ownerCount == 12) {
            EXPECT_EQ(rowIds().first(), QStringLiteral("m-1"));
        }
    }
}

// Rows and watermark advance page by page, so a failure loses only the page it hits. The pull ends
// there without trying another page.
TEST_F(CachedProxyRemoteTest, AFailedPageKeepsTheEarlierPagesAndTheNextPullFetchesTheRest) {
    owner->fill(45);
    owner->failPage = 1;
    test::LogCapture log;
    // The failure does not reach the caller: the pull returns normally and leaves only a log line.
    test::run(cached->syncWithRemote());
    EXPECT_EQ(rowIds().size(), 20);
    EXPECT_EQ(watermark(), 20);
    // The batch number is zero-based and seq is the cursor of the page that failed, so the second
    // page after 20 messages reads batch=1, seq=20.
    EXPECT_TRUE(log.contains(QStringLiteral("拉取消息批次失败(batch=1, seq=20): "))) << log.text().toStdString();
    owner->failPage = -1;
    // Starts at the kept cursor 20 and fetches the other 25 messages.
    test::run(cached->syncWithRemote());
    EXPECT_EQ(rowIds().size(), 45);
    EXPECT_EQ(watermark(), 45);
}

// The store finds a message by its id alone, so an id pulled for one conversation can hit a row of
// another. Overwriting, deleting and placeholder removal are each tried against such a row.
TEST_F(CachedProxyRemoteTest, APulledIdOfAnotherConversationTouchesNoRowOfIt) {
    // Rows of another employee's conversation that the owner's page names.
    storeRow(QStringLiteral("shared-id"), 1, QStringLiteral("emp-2"));
    storeRow(QStringLiteral("gone-id"), 2, QStringLiteral("emp-2"));
    storeRow(QStringLiteral("local_toolcall_c5"), 0, QStringLiteral("emp-2"), MessageStatus::processing);
    owner->messages.push_back(ownerMessage(QStringLiteral("shared-id"), 1));
    Json deleted = ownerMessage(QStringLiteral("gone-id"), 2);
    // The deleted flag would remove the local row with this id if it belonged to the pulled
    // conversation.
    deleted["metadata"]["deleted"] = 1;
    owner->messages.push_back(deleted);
    Json call = ownerMessage(QStringLiteral("m-3"), 3);
    // A placeholder id is built from the tool-call id only, so c5 here also names the placeholder
    // of emp-2.
    call["toolCalls"] = remoteJson(R"([{"id":"c5","name":"ls","arguments":{}}])");
    owner->messages.push_back(call);
    test::LogCapture log;

    test::run(cached->syncWithRemote());

    QStringList others = rowIds(QStringLiteral("emp-2"));
    // Sorted by id, because the query orders by seq and would put the placeholder first.
    others.sort();
    EXPECT_EQ(others, (QStringList{QStringLiteral("gone-id"), QStringLiteral("local_toolcall_c5"), QStringLiteral("shared-id")}));
    EXPECT_EQ(test::run(store().getMessage(QStringLiteral("shared-id")))->employeeId, QStringLiteral("emp-2"));
    // Only m-3 is stored for this employee, which also shows that a skipped id does not stop the
    // rest of the page.
    EXPECT_EQ(rowIds(), (QStringList{QStringLiteral("m-3")}));
    EXPECT_TRUE(log.contains(QStringLiteral("消息 id 已属于另一个会话, 跳过: shared-id"))) << log.text().toStdString();
}

// The sections run in sequence on one proxy. The question q1 asked in the middle has to survive
// until the last check.
TEST_F(CachedProxyRemoteTest, EventsKeepTheCacheInStep) {
    // Placeholders: once per tool-call id, then completed by the result's rule.
    struct Result {
        const char *id;
        Json data;
        MessageStatus expected;
    };
    // Three things decide the status: no error gives completed even if the text speaks of a denied
    // permission, an error with that text gives interrupted, and any other error, with or without
    // a result, gives failed.
    const std::vector<Result> results = {
        {"c1", remoteJson(R"({"toolCallId":"c1","result":"权限被拒绝: ls","isError":true})"), MessageStatus::interrupted},
        {"c2", remoteJson(R"({"toolCallId":"c2","result":"权限被拒绝","isError":false})"), MessageStatus::completed},
        {"c3", remoteJson(R"({"toolCallId":"c3","isError":true})"), MessageStatus::failed},
        {"c4", remoteJson(R"({"toolCallId":"c4","result":"boom","isError":true})"), MessageStatus::failed},
    };
    for (const Result &r : results) {
        Json start = Json::object();
        start["toolCallId"] = r.id;
        start["toolName"] = "ls";
        start["arguments"] = remoteJson(R"({"path":"/"})");
        event(AgentEventType::toolCallStart, start);
        const QString id = QStringLiteral("local_toolcall_") + QString::fromLatin1(r.id);
        // Waiting for the row here is also what allows the dereference below, where an absent
        // message would be undefined behaviour.
        ASSERT_TRUE(settle([&] { return test::run(store().getMessage(id)).has_value(); })) << r.id;
        event(AgentEventType::toolCallStart, start); // again: nothing new
        event(AgentEventType::toolCallResult, r.data);
        ASSERT_TRUE(settle([&] { return test::run(store().getMessage(id))->status == r.expected; })) << r.id;
        // A second start event for the same tool call must not have added a row.
        EXPECT_EQ(rowIds().count(id), 1);
    }
    EXPECT_TRUE(cached->remoteCallingToolIds().isEmpty());

    // Error messages: the 500-character cut, never inside a surrogate pair.
    const QString exact(500, u'错');
    // 499 units, then an emoji that takes units 500 and 501. A plain cut at 500 would keep half of
    // it, so the expected text goes back to 499.
    QString pair(499, u'x');
    pair += QStringLiteral("😀") + QStringLiteral("tail");
    struct Failure {
        const char *messageId;
        QString error;
        std::optional<QString> content;
    };
    // f1 has 501 units and is cut, f2 has exactly 500 and is kept whole without dots, and f4
    // carries no error text and so gets no error row.
    const std::vector<Failure> failures = {
        {"f1", exact + u'!', QStringLiteral("处理失败: ") + exact + QStringLiteral("...")},
        {"f2", exact, QStringLiteral("处理失败: ") + exact},
        {"f3", pair, QStringLiteral("处理失败: ") + QString(499, u'x') + QStringLiteral("...")},
        {"f4", QString(), std::nullopt},
    };
    for (const Failure &f : failures) {
        Json data = Json::object();
        data["messageId"] = f.messageId;
        data["status"] = "failed";
        if (!f.error.isEmpty())
            data["error"] = f.error;
        // Read before the event, since the pull may start as soon as it arrives. The clock stands
        // still, so delayed pulls from the tool results above do not add to this count.
        const int before = owner->count("agentGetMaxSeq");
        event(AgentEventType::messageStatusChanged, data);
        // Each terminal status pulls at once.
        ASSERT_TRUE(settle([&] { return owner->count("agentGetMaxSeq") == before + 1; })) << f.messageId;
        // The row is read without a further wait, so it must be written before the terminal status
        // starts its pull.
        const QString errorId = QStringLiteral("error_") + QString::fromLatin1(f.messageId);
        const auto stored = test::run(store().getMessage(errorId));
        if (!f.content) {
            EXPECT_FALSE(stored) << f.messageId;
            continue;
        }
        ASSERT_TRUE(stored) << f.messageId;
        EXPECT_EQ(stored->content, f.content) << f.messageId;
        EXPECT_EQ(stored->status, MessageStatus::failed);
        // The error is a row of its own under an error_ id; this entry leads back to the message
        // that failed.
        EXPECT_EQ((*stored->metadata)["originalMessageId"], f.messageId);
    }

    // Questions: cached and read first; a response from another device removes one.
    event(AgentEventType::confirmRequest,
          remoteJson(R"({"requestId":"q1","title":"继续?","message":"m","options":[{"key":"y","label":"是"}]})"));
    event(AgentEventType::toolPermissionRequest,
          remoteJson(R"({"requestId":"p1","type":"tool","functionName":"bash","description":"d"})"));
    event(AgentEventType::toolPermissionRequest, remoteJson(R"({"type":"tool"})")); // unreadable: dropped
    ASSERT_TRUE(settle([&] { return cached->getPendingPermissionRequest().has_value(); }));
    ASSERT_TRUE(settle([&] { return cached->getPendingConfirmRequest().has_value(); }));
    EXPECT_EQ(cached->getPendingConfirmRequest()->title, QStringLiteral("继续?"));
    EXPECT_EQ(cached->getPendingPermissionRequest()->functionName, QStringLiteral("bash"));
    // A response that names an unknown request must leave q1 in place.
    event(AgentEventType::confirmResponse, remoteJson(R"({"requestId":"other"})"));
    event(AgentEventType::toolPermissionResponse, remoteJson(R"({"requestId":"p1","decision":"allow","scope":"once"})"));
    // Passes when nothing is pending or when the pending request is another one; only p1 itself
    // must be gone.
    ASSERT_TRUE(settle([&] { return !cached->getPendingPermissionRequest().has_value() ||
                                    cached->getPendingPermissionRequest()->requestId != QLatin1String("p1"); }));
    EXPECT_EQ(cached->getPendingConfirmRequest()->requestId, QStringLiteral("q1"));

    // Configuration changes reach the AgentProxy's cache.
    struct Config {
        const char *data;
        std::optional<QString> model;
        std::optional<QString> project;
    };
    // The expectations build on each other: an update without providerConfig keeps m1, skills
    // touches neither value, and each clear drops only its own.
    const std::vector<Config> configs = {
        {R"({"configType":"provider","action":"updated","providerConfig":{"provider":"openai","model":"m1","apiKey":"k"}})",
         QStringLiteral("m1"), std::nullopt},
        {R"({"configType":"provider","action":"updated"})", QStringLiteral("m1"), std::nullopt},
        {R"({"configType":"project","action":"updated","projectData":{"projectUuid":"p-9"}})", QStringLiteral("m1"),
         QStringLiteral("p-9")},
        {R"({"configType":"skills","action":"updated"})", QStringLiteral("m1"), QStringLiteral("p-9")},
        {R"({"configType":"provider","action":"cleared"})", std::nullopt, QStringLiteral("p-9")},
        {R"({"configType":"project","action":"cleared"})", std::nullopt, std::nullopt},
    };
    for (const Config &c : configs) {
        event(AgentEventType::configChanged, remoteJson(c.data));
        ASSERT_TRUE(settle([&] {
            const auto provider = cached->getProviderConfig();
            const std::optional<QString> model = provider ? std::optional<QString>(provider->model) : std::nullopt;
            return model == c.model && cached->getCurrentProjectUuid() == c.project;
        })) << c.data;
    }

    // Events of another employee, or sent by another device, change nothing.
    AgentEvent foreign;
    foreign.type = AgentEventType::confirmRequest;
    foreign.data = remoteJson(R"({"requestId":"q0","title":"x","message":"m","options":[]})");
    foreign.employeeId = QStringLiteral("emp-2");
    foreign.fromDeviceId = kOwner;
    // Right device but wrong employee; below, the same event goes out with the right employee and
    // a wrong device.
    remoteEvents.send(foreign);
    foreign.employeeId = kEmployee;
    foreign.fromDeviceId = QStringLiteral("dev-c");
    remoteEvents.send(foreign);
    // Nothing is expected to happen, so there is no condition to wait for; the loop gets a fixed
    // time to deliver both events.
    test::pump(std::chrono::milliseconds(50));
    EXPECT_EQ(cached->getPendingConfirmRequest()->requestId, QStringLiteral("q1"));
}

TEST_F(CachedProxyRemoteTest, DebouncedPullsAndTheSessionClearGuardRunOnePullEach) {
    // Each pull asks for the owner's max seq once, so this call count is the number of pulls.
    auto pulls = [&] { return owner->count("agentGetMaxSeq"); };
    // Three tool results 50 ms apart: one pull, 300 ms after the third.
    for (int i = 0; i < 3; ++i) {
        Json data = Json::object();
        data["toolCallId"] = "c" + std::to_string(i);
        event(AgentEventType::toolCallResult, data);
        // The event has to be handled before the clock moves, or the delay would be counted from a
        // later moment.
        test::pump(std::chrono::milliseconds(20));
        clock->advance(std::chrono::milliseconds(50));
    }
    // The results come at 0, 50 and 100 ms and the loop leaves the clock at 150. Adding 249 gives
    // 399, one short of the 400 at which the pull is due.
    clock->advance(std::chrono::milliseconds(249));
    test::pump(std::chrono::milliseconds(50));
    EXPECT_EQ(pulls(), 0);
    clock->advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(settle([&] { return pulls() == 1; }));

    // Two session clears 300 ms apart: the local copy goes, the watermark is kept above
    // it, and one compensating pull follows 500 ms after the second.
    owner->fill(5);
    test::run(cached->syncWithRemote());
    ASSERT_EQ(rowIds().size(), 5);
    const int before = pulls();
    event(AgentEventType::sessionCleared, Json::object());
    ASSERT_TRUE(settle([&] { return rowIds().isEmpty(); }));
    clock->advance(std::chrono::milliseconds(300));
    event(AgentEventType::sessionCleared, Json::object());
    // Lets the second clear restart the guard before the clock moves on. It falls 300 ms after the
    // first, so the pull is now due at 800 ms, not at 500.
    test::pump(std::chrono::milliseconds(50));
    // During the guard an idle snapshot or a tool result pulls nothing.
    Json idle = remoteJson(R"({"status":"idle","currentProcessingMessageId":null,"queuedMessageIds":[]})");
    event(AgentEventType::agentStatusChanged, idle);
    test::pump(std::chrono::milliseconds(50));
    clock->advance(std::chrono::milliseconds(499));
    test::pump(std::chrono::milliseconds(50));
    EXPECT_EQ(pulls(), before);
    clock->advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(settle([&] { return pulls() == before + 1; }));
    // Any pull left over from the first clear or from the idle snapshot would come due in this
    // second.
    clock->advance(std::chrono::milliseconds(1000));
    test::pump(std::chrono::milliseconds(50));
    EXPECT_EQ(pulls(), before + 1);
    // The script still holds m-1 to m-5, so a lower watermark would let the compensating pull
    // bring the cleared messages back.
    EXPECT_GE(watermark(), 5);
    EXPECT_TRUE(rowIds().isEmpty()); // the owner's rows are under the kept watermark
}

TEST_F(CachedProxyRemoteTest, ClearingTheSessionEmptiesTheCopyAndKeepsItsWatermark) {
    owner->fill(4);
    test::run(cached->syncWithRemote());
    event(AgentEventType::confirmRequest, remoteJson(R"({"requestId":"q1","title":"t","message":"m","options":[]})"));
    ASSERT_TRUE(settle([&] { return cached->getPendingConfirmRequest().has_value(); }));
    // Has to be done by hand, as the script's answer to agentClearSession leaves its list alone.
    owner->messages.clear();
    test::run(cached->clearCurrentSession());
    EXPECT_EQ(owner->count("agentClearSession"), 1);
    EXPECT_TRUE(rowIds().isEmpty());
    // The mark stays at the last seq pulled although no row is left.
    ASSERT_TRUE(settle([&] { return watermark() == 4; }));
    // The owner answers none now, so the cached question is gone.
    EXPECT_FALSE(cached->getPendingConfirmRequest().has_value());
}

TEST_F(CachedProxyRemoteTest, AFailedSendMarksTheLocalCopyFailedAndNoLineCarriesTheKey) {
    // Registered after the script's own handler for this method and used in its place.
    rig.b->server.registerMethod(QStringLiteral("agentSendMessage"), [](Json) -> QCoro::Task<std::optional<Json>> {
        throw std::runtime_error("owner busy");
        // Never reached, but its presence makes the lambda a coroutine, so the exception is
        // carried by the task and not thrown while the task is being created.
        co_return std::nullopt;
    });
    test::LogCapture log;
    MessageInput input{QStringLiteral("你好")};
    input.id = QStringLiteral("s-1");
    // The error reaches the caller, and the local row written for the message is kept and marked
    // instead of removed.
    EXPECT_THROW(test::run(cached->sendMessage(input)), std::exception);
    const auto stored = test::run(store().getMessage(QStringLiteral("s-1")));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->status, MessageStatus::failed);
    EXPECT_EQ((*stored->metadata)["localOnly"], true);

    // A provider with a key set through the cached proxy and named by an event.
    ProviderConfig config =
        ProviderConfig::fromMap(remoteJson(R"({"provider":"openai","model":"m","apiKey":"SENTINEL-KEY-77"})"));
    test::run(cached->setProvider(config));
    event(AgentEventType::configChanged,
          remoteJson(R"({"configType":"provider","action":"updated","providerConfig":{"provider":"openai","model":"m2","apiKey":"SENTINEL-KEY-77"}})"));
    // The call above set model m, so seeing m2 proves that the event with the key was handled
    // before the log is searched.
    ASSERT_TRUE(settle([&] { return cached->getProviderConfig() && cached->getProviderConfig()->model == "m2"; }));
    test::run(cached->syncFromRemote());
    EXPECT_FALSE(log.contains(QStringLiteral("SENTINEL-KEY-77"))) << log.text().toStdString();
}
