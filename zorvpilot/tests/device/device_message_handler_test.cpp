/*
 * Each test hands device A's DeviceMessageHandler LAN messages, most built by hand and some
 * relayed by a real hub, and checks what comes out: the streams of the state holder, the
 * registry's cache, the stores, the RPC server or the notification hub. Handler, holder, registry
 * and stores are looked up by A's id, so they share one set of state that the tests read back
 * directly. A stream collector has to exist before the message it should catch, and taking from it
 * empties it, so that a step sees its own output. Effects that finish later are polled for, and
 * absences are checked after some turns of the event loop.
 */
#include <algorithm>

#include "device/device_client_fixture.h"
#include "zorvline_shared/outside_json.h"
#include "zorvpilot/agent/notification/agent_notification_hub.h"
#include "zorvpilot/device/device_message_handler.h"
#include "zorvpilot/device/device_notification_manager.h"
#include "zorvpilot/device/device_registry.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/persistence/stores/session_summary_store.h"
#include "zorvpilot/persistence/stores/spec_store.h"
#include "zorvpilot/persistence/stores/todo_store.h"
#include "zorvpilot/service/session_manager.h"
#include "zorvpilot/rpc/remote_call_server.h"
#include "zorvpilot/rpc/rpc_envelopes.h"
#include "zorvpilot/service/message_store_service.h"

using namespace std::chrono_literals;
using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::fakes;
using namespace zorv::pilot::devicetest;

namespace {

// Fills four fields and leaves the rest at their defaults. A missing content (nullopt) and an
// empty one are different inputs, and the cases below use both. Since the id defaults to "m-1",
// many cases in a row carry the same id and must still be handled one by one.
LanMessage lanMessage(LanMessageType type, std::optional<QString> fromId, std::optional<QString> content,
                      std::optional<QString> id = QStringLiteral("m-1")) {
    LanMessage m;
    m.id = std::move(id);
    m.type = type;
    m.fromId = std::move(fromId);
    m.content = std::move(content);
    return m;
}

// dump() yields UTF-8 and fromStdString() reads UTF-8, so the Chinese text and emoji in the cases
// reach the handler unchanged.
QString jsonText(const Json &j) { return QString::fromStdString(j.dump()); }

// Device A is connected to a real hub beside device B; messages are handed to A's handler as
// its connection manager does.
class DeviceMessageHandlerTest : public ::testing::Test {
protected:
    // A's address is taken before B is added, so the rig has to keep its devices in place as it
    // grows.
    void SetUp() override {
        a = &rig.add();
        b = &rig.add();
        rig.initialize(*a);
        rig.initialize(*b);
        // Listening starts before either device connects, because the news about B can arrive as
        // soon as B is on the hub.
        Drained<LanMessage> heard(holder().onLanMessage());
        rig.connect(*a);
        rig.connect(*b);
        // A fatal failure in SetUp makes gtest skip the test body, so no case runs on a
        // half-connected pair.
        ASSERT_TRUE(test::waitUntil([&] { return rig.recorded(a->id) && rig.recorded(b->id); }));
        // The hub tells A that B came online; the cases below must not see that late.
        ASSERT_TRUE(test::waitUntil([&] {
            return std::ranges::any_of(heard.values(), [](const LanMessage &m) { return m.type == LanMessageType::deviceOnline; });
        }));
    }
    // These three read the id through `a`, so they can be called once SetUp has assigned it, and
    // not from a constructor or member initialiser.
    DeviceMessageHandler &handler() { return DeviceMessageHandler::getInstance(a->id); }
    DeviceStateHolder &holder() { return DeviceStateHolder::getInstance(a->id); }
    DeviceRegistry &registry() { return DeviceRegistry::getInstance(a->id); }

    DeviceRig rig;
    // Both point into the rig and are valid no longer than it is.
    DeviceRig::Device *a = nullptr;
    DeviceRig::Device *b = nullptr;
};

// Runs one table through the handler: each message must come out of the LAN stream once, whether
// or not its content makes sense, and the agent event stream must carry the listed event or
// nothing.
TEST_F(DeviceMessageHandlerTest, EveryMessageIsRepublishedFirstAndAgentEventsFollowTheirRules) {
    Drained<LanMessage> lan(holder().onLanMessage());
    Drained<AgentEvent> events(holder().onAgentEvent());
    const QString peer = b->id;
    const QString self = a->id;
    struct Case {
        const char *what;
        LanMessage message;
        std::optional<AgentEvent> event; // the agent event published, if any
    };
    // The shape agent events have on the wire: the employee, the event's name and its data sit in
    // the content, while the sending device is taken from the message's fromId.
    const Json statusContent = Json{{"employeeId", "e1"}, {"type", "agentStatusChanged"}, {"data", {{"status", "idle"}}}};
    AgentEvent status{AgentEventType::agentStatusChanged, Json{{"status", "idle"}}, QStringLiteral("e1"), peer};
    // An agent event with this device's own id as sender is published as well; it differs from the
    // peer's in fromDeviceId alone.
    AgentEvent ownStatus = status;
    ownStatus.fromDeviceId = self;
    // The event's kind follows the "type" in the content and not the LAN message type: this one
    // travels as agentTokenUsageUpdated and is still expected as streamDelta.
    AgentEvent noEmployee{AgentEventType::streamDelta, Json{{"delta", "字"}}, std::nullopt, peer};
    // A name that is not known becomes `unknown`, and data that is not a map (here 5) becomes an
    // empty object, so the event is still published.
    AgentEvent unknownType{AgentEventType::unknown, Json::object(), QStringLiteral("e1"), peer};
    // Content that is present but is no JSON object ("{not json", "[1]") gives no event, whereas
    // content that is absent counts as an empty object and gives an `unknown` event without
    // employee. A change to the parsing has to keep these two apart.
    const std::vector<Case> cases = {
        {"plain text", lanMessage(LanMessageType::text, peer, QStringLiteral("你好")), std::nullopt},
        {"undecodable agent event", lanMessage(LanMessageType::agentStatusChanged, peer, QStringLiteral("{not json")),
         std::nullopt},
        {"agent event content no object", lanMessage(LanMessageType::toolCallStart, peer, QStringLiteral("[1]")),
         std::nullopt},
        {"agent status from a peer", lanMessage(LanMessageType::agentStatusChanged, peer, jsonText(statusContent)), status},
        {"agent status of this device", lanMessage(LanMessageType::agentStatusChanged, self, jsonText(statusContent)),
         ownStatus},
        {"no employee", lanMessage(LanMessageType::agentTokenUsageUpdated, peer,
                                   jsonText(Json{{"type", "streamDelta"}, {"data", {{"delta", "字"}}}})),
         noEmployee},
        {"unknown event name, data not a map", lanMessage(LanMessageType::agentConfigChanged, peer,
                                                         jsonText(Json{{"employeeId", "e1"}, {"type", "nope"}, {"data", 5}})),
         unknownType},
        {"missing content", lanMessage(LanMessageType::agentSpecChanged, peer, std::nullopt),
         AgentEvent{AgentEventType::unknown, Json::object(), std::nullopt, peer}},
        {"no type at all", LanMessage{.id = QStringLiteral("x"), .fromId = peer}, std::nullopt},
        {"ping", lanMessage(LanMessageType::ping, peer, std::nullopt), std::nullopt},
    };
    // Both collectors are emptied in each round, so a surplus message or event fails the case that
    // caused it, which `what` then names.
    for (const Case &c : cases) {
        handler().handleMessage(c.message);
        QList<LanMessage> seen = lan.take();
        // A late repeat of the hub's presence news of the set-up, and the RPC traffic of the
        // devices' pulls after connecting, are not among the cases.
        seen.removeIf([](const LanMessage &m) { return m.type == LanMessageType::deviceOnline || isRpcMessageType(m.type); });
        // The size is asserted before first() is called, since first() must not be used on an
        // empty list.
        ASSERT_EQ(seen.size(), 1) << c.what;
        EXPECT_EQ(seen.first().id, c.message.id) << c.what;
        const QList<AgentEvent> published = events.take();
        if (!c.event) {
            EXPECT_TRUE(published.isEmpty()) << c.what;
            continue;
        }
        ASSERT_EQ(published.size(), 1) << c.what;
        // The events are compared in their map form, so type, data, employee and device are
        // checked in one go and a mismatch prints as a whole.
        EXPECT_EQ(published.first().toMap(), c.event->toMap()) << c.what;
    }
}

// A summary from a peer is written to A's own database and published, unless it comes from A, was
// read by A or is incomplete.
TEST_F(DeviceMessageHandlerTest, SessionSummaryBroadcastsFromPeersAreStoredAndPublished) {
    Drained<AgentEvent> events(holder().onAgentEvent());
    SessionSummaryEntity summary;
    summary.employee_id = QStringLiteral("e-sum");
    summary.device_id = b->id;
    summary.unread_count = 3;
    summary.last_msg_id = QStringLiteral("last");
    summary.last_msg_content = QStringLiteral("完成了 ✅");
    summary.update_time = 1000;
    // `good` is the complete broadcast; the variants below each change one key of a copy, so that
    // a refusal can be put down to that key.
    const Json good = Json{{"employeeId", "e-sum"}, {"summary", summary.toMap()}, {"fromDeviceId", b->id.toStdString()}};
    struct Case {
        const char *what;
        LanMessage message;
        bool applied;
    };
    // The sender is B in both read cases and the reader alone decides: a read made by A is
    // dropped, one made on B is applied.
    Json readHere = good;
    readHere["readerDeviceId"] = a->id.toStdString();
    Json readElsewhere = good;
    readElsewhere["readerDeviceId"] = b->id.toStdString();
    Json noSummary = good;
    // A key that is present but null and a key that is absent are separate inputs; "summary" is
    // tried as null, "employeeId" as absent.
    noSummary["summary"] = nullptr;
    Json noEmployee = good;
    noEmployee.erase("employeeId");
    // The applied case has to stay last. All cases use the same employee and device, so once its
    // row is stored, getSummary would find it for a refused case that came after it.
    const std::vector<Case> cases = {
        {"from this device", lanMessage(LanMessageType::agentSessionSummaryChanged, a->id, jsonText(good)), false},
        {"read by this device", lanMessage(LanMessageType::agentMessageReadStatus, b->id, jsonText(readHere)), false},
        {"summary null", lanMessage(LanMessageType::agentSessionSummaryChanged, b->id, jsonText(noSummary)), false},
        {"no employee", lanMessage(LanMessageType::agentSessionSummaryChanged, b->id, jsonText(noEmployee)), false},
        {"no sender", lanMessage(LanMessageType::agentSessionSummaryChanged, std::nullopt, jsonText(good)), false},
        {"undecodable", lanMessage(LanMessageType::agentSessionSummaryChanged, b->id, QStringLiteral("{")), false},
        {"read elsewhere", lanMessage(LanMessageType::agentMessageReadStatus, b->id, jsonText(readElsewhere)), true},
    };
    // Opened over the database of A's id, the one the handler is expected to write to, so the row
    // is read without going through the handler.
    SessionSummaryStore store(DatabaseManager::getInstance(a->id));
    for (const Case &c : cases) {
        handler().handleMessage(c.message);
        const QList<AgentEvent> published = events.take();
        const std::optional<SessionSummaryEntity> stored = test::run(store.getSummary(QStringLiteral("e-sum"), b->id));
        if (!c.applied) {
            EXPECT_TRUE(published.isEmpty()) << c.what;
            EXPECT_FALSE(stored.has_value()) << c.what;
            continue;
        }
        // The event is looked for at once, while the row below is polled for: publishing does not
        // wait until the write is done.
        ASSERT_EQ(published.size(), 1) << c.what;
        EXPECT_EQ(published.first().type, AgentEventType::sessionSummaryChanged);
        // The summary is passed on whole, so its map equals the one that was sent.
        EXPECT_EQ(published.first().data["summary"], summary.toMap());
        EXPECT_EQ(published.first().fromDeviceId, b->id);
        ASSERT_TRUE(test::waitUntil([&] { return test::run(store.getSummary(QStringLiteral("e-sum"), b->id)).has_value(); }));
        const SessionSummaryEntity row = *test::run(store.getSummary(QStringLiteral("e-sum"), b->id));
        EXPECT_EQ(row.unread_count, 3);
        EXPECT_EQ(row.last_msg_content, QStringLiteral("完成了 ✅"));
    }
}

// Checks system notices first, then how device messages change the registry's cache and which
// device events they cause.
TEST_F(DeviceMessageHandlerTest, SystemNoticesAndDevicePresenceKeepStatesAndTheCache) {
    Drained<DeviceConnectionState> states(holder().onConnectionStateChanged());
    Drained<DeviceEvent> deviceEvents(holder().onDeviceEvent());
    struct Notice {
        QString text;
        QList<DeviceConnectionState> published;
    };
    // The kick notice has to match exactly, as a leading blank already makes it mean nothing. The
    // reconnect text is recognised with other words before and after it. The text about a closed
    // connection and the empty text publish no state.
    const std::vector<Notice> notices = {
        {QStringLiteral("kicked:duplicate_login"), {DeviceConnectionState::disconnected}},
        {QStringLiteral(" kicked:duplicate_login"), {}},
        {QStringLiteral("重连成功"), {DeviceConnectionState::connected}},
        {QStringLiteral("局域网重连成功，继续"), {DeviceConnectionState::connected}},
        {QStringLiteral("已断开局域网连接"), {}},
        {QString(), {}},
    };
    // System notices are sent here without a fromId, so the handler must not need a sender for
    // them.
    for (const Notice &n : notices) {
        handler().handleMessage(lanMessage(LanMessageType::system, std::nullopt, n.text));
        EXPECT_EQ(states.take(), n.published) << n.text.toStdString();
    }
    EXPECT_EQ(a->client->connectionState(), DeviceConnectionState::connected) << "the manager's own state stays";

    // The status key is left out unless one is given, which lets the first step below show what is
    // filled in for a device without status.
    const auto device = [](const char *id, const char *name, std::optional<QString> status = std::nullopt) {
        Json j = Json{{"id", id}, {"name", name}, {"ip", "10.0.0.7"}, {"connectedAt", "2026-05-01T08:00:00Z"}, {"isHost", false}};
        if (status)
            j["status"] = status->toStdString();
        return jsonText(j);
    };
    // The hub may repeat its news that B is online at any time, so each step's online events are
    // counted apart from the others.
    int online = 0;
    // Takes the step's events, moves the number of online events into `online` and returns the
    // others. `online` is overwritten by each call, so it has to be read before the next one.
    const auto eventsOfStep = [&] {
        QList<DeviceEvent> events = deviceEvents.take();
        online = int(events.removeAll(DeviceEvent{DeviceEventType::online}));
        return events;
    };
    // Throws away what the set-up and the notices left behind, so that the first step starts from
    // nothing.
    eventsOfStep();
    const QList<DeviceEvent> infoChanged{{DeviceEventType::infoChanged}};
    // A device that is not in the cache and sends no status is entered as "online".
    handler().handleMessage(lanMessage(LanMessageType::deviceInfoChanged, b->id, device("new-dev", "新设备")));
    EXPECT_EQ(registry().getDeviceCache(QStringLiteral("new-dev"))->status, QStringLiteral("online"));
    EXPECT_EQ(eventsOfStep(), infoChanged);
    // For a device already in the cache the stored status wins over the one sent, while the name
    // is replaced: cached "busy" and sent "online" stay "busy".
    LanDeviceInfo busy;
    busy.id = QStringLiteral("busy-dev");
    busy.status = QStringLiteral("busy");
    registry().updateDeviceCache(busy.id, busy);
    handler().handleMessage(lanMessage(LanMessageType::deviceInfoResponse, b->id, device("busy-dev", "改名了", QStringLiteral("online"))));
    EXPECT_EQ(registry().getDeviceCache(QStringLiteral("busy-dev"))->status, QStringLiteral("busy"));
    EXPECT_EQ(registry().getDeviceCache(QStringLiteral("busy-dev"))->name, QStringLiteral("改名了"));
    EXPECT_EQ(eventsOfStep(), infoChanged);
    // Here the message type decides: a device announced as online is cached as "online" although
    // its own status says "away".
    handler().handleMessage(lanMessage(LanMessageType::deviceOnline, b->id, device("on-dev", "上线", QStringLiteral("away"))));
    EXPECT_EQ(registry().getDeviceCache(QStringLiteral("on-dev"))->status, QStringLiteral("online"));
    EXPECT_EQ(eventsOfStep(), QList<DeviceEvent>{});
    // A lower bound, since a repeat from the hub may add to the one event this step causes.
    EXPECT_GE(online, 1);
    // Going offline removes the entry from the cache instead of marking it.
    handler().handleMessage(lanMessage(LanMessageType::deviceOffline, b->id, device("on-dev", "上线")));
    EXPECT_FALSE(registry().containsDevice(QStringLiteral("on-dev")));
    EXPECT_EQ(eventsOfStep(), (QList<DeviceEvent>{{DeviceEventType::offline}}));
    // Content that cannot be decoded must not throw out of the handler and causes none of the
    // counted events.
    handler().handleMessage(lanMessage(LanMessageType::deviceOnline, b->id, QStringLiteral("not json")));
    EXPECT_EQ(eventsOfStep(), QList<DeviceEvent>{});
}

// The request is handed straight to A's handler, but the answer has to travel through the hub and
// is read on B's connection.
TEST_F(DeviceMessageHandlerTest, ADeviceInfoRequestIsAnsweredOnlyWhileConnected) {
    // The new name has to show up twice: in the handler's deviceName() and as fromName on the
    // answer sent afterwards.
    test::run(a->client->updateDeviceInfo(DeviceInfoConfig{.name = QStringLiteral("书房 Linux")}));
    EXPECT_EQ(handler().deviceName(), QStringLiteral("书房 Linux"));
    // Created before the request, so that the answer cannot pass before B's log listens.
    lantest::StreamLog seenByB(*b->lan);
    handler().handleMessage(lanMessage(LanMessageType::deviceInfoRequest, b->id, std::nullopt));
    ASSERT_TRUE(test::waitUntil([&] { return !seenByB.ofType(LanMessageType::deviceInfoResponse).empty(); }));
    const LanMessage answer = seenByB.ofType(LanMessageType::deviceInfoResponse).front();
    EXPECT_EQ(answer.fromId, a->id);
    EXPECT_EQ(answer.fromName, QStringLiteral("书房 Linux"));
    EXPECT_EQ(answer.topic, QStringLiteral("t"));
    // The answer's content is parsed back the way a receiving device would do it, which checks
    // that it is a device info map.
    const LanDeviceInfo info = LanDeviceInfo::fromMap(parseOutsideJson(*answer.content));
    EXPECT_EQ(info.id, a->id);
    EXPECT_EQ(info.os, QStringLiteral("linux"));
    EXPECT_EQ(info.type, QStringLiteral("desktop"));
    EXPECT_EQ(info.platform, QStringLiteral("desktop"));
    EXPECT_EQ(info.status, QStringLiteral("online"));

    // From here on A has no connection, and the same request must produce nothing that reaches B.
    test::run(a->client->disconnect());
    // B also hears the hub announce that A went offline: count answers only.
    const std::size_t before = seenByB.ofType(LanMessageType::deviceInfoResponse).size();
    handler().handleMessage(lanMessage(LanMessageType::deviceInfoRequest, b->id, std::nullopt));
    // An answer that must not come cannot be waited for, so the loop gets a few turns in which a
    // wrong one could show up.
    for (int i = 0; i < 4; ++i)
        test::pump();
    EXPECT_EQ(seenByB.ofType(LanMessageType::deviceInfoResponse).size(), before);
}

// The payload of a request names its caller, and so does the message's fromId. A request is served
// when the two agree; a different or missing name means that the method is not run.
TEST_F(DeviceMessageHandlerTest, OnlyRequestsWhoseCallerIsTheCheckedSenderAreServed) {
    // The counter is shared because the registered method lives in the RPC server and keeps its
    // own hold on it, independent of this function's locals.
    auto served = std::make_shared<int>(0);
    a->connection->rpcServer()->registerMethod(QStringLiteral("ping"), [served](Json) -> QCoro::Task<std::optional<Json>> {
        ++*served;
        co_return Json{{"pong", true}};
    });
    lantest::StreamLog seenByB(*b->lan);
    // Answers to the cases' requests only: the devices' own pulls after connecting answer too.
    auto ownAnswers = [&](LanMessageType type) {
        std::vector<LanMessage> answers;
        for (const LanMessage &m : seenByB.ofType(type))
            if (rpcMessagePayload(m).value("requestId", std::string()).rfind("r-", 0) == 0)
                answers.push_back(m);
        return answers;
    };
    struct Case {
        const char *what;
        std::optional<QString> caller; // the payload's "fromDeviceId"
        bool served;
    };
    // All three requests are sent by B; what changes is the name inside the payload.
    const std::vector<Case> cases = {
        {"another device named", QStringLiteral("victim-device"), false},
        {"no caller named", std::nullopt, false},
        {"the sender", b->id, true},
    };
    int expected = 0;
    for (const Case &c : cases) {
        // The id is "r-" plus the case name, for example "r-the sender", which is how ownAnswers
        // tells these requests from the devices' own.
        Json payload = Json{{"requestId", std::string("r-") + c.what}, {"method", "ping"}, {"params", Json::object()},
                            {"toDeviceId", a->id.toStdString()}, {"timeout", 30000}};
        if (c.caller)
            payload["fromDeviceId"] = c.caller->toStdString();
        // Through the hub from B's own connection: the hub checked its fromId.
        ASSERT_TRUE(b->lan->sendLanMessage(makeRpcMessage(LanMessageType::rpcRequest, payload, b->id, a->id)));
        // `served` runs on across the cases, so the expected total does too: 0, 0 and then 1.
        expected += c.served ? 1 : 0;
        if (c.served)
            ASSERT_TRUE(test::waitUntil([&] { return !ownAnswers(LanMessageType::rpcResponse).empty(); })) << c.what;
        else
            ASSERT_TRUE(test::waitUntil([&] { return rig.hub.clients().size() == 2; })); // the hub relayed and lives on
        // Gives a refused request time to reach the method wrongly before the count is compared.
        for (int i = 0; i < 4; ++i)
            test::pump();
        EXPECT_EQ(*served, expected) << c.what;
    }
    // One answer for three requests, and no error message either: refused callers get silence, not
    // a refusal.
    EXPECT_EQ(ownAnswers(LanMessageType::rpcResponse).size(), 1u);
    EXPECT_TRUE(ownAnswers(LanMessageType::rpcError).empty());
}

// File messages become chat messages in A's store, keyed by the LAN message's id. That id is
// chosen by the peer, so it may already belong to another conversation.
TEST_F(DeviceMessageHandlerTest, AChatFileMessageIsStoredUnlessItsIdBelongsToAnotherConversation) {
    MessageStoreService &store = MessageStoreService::getInstance(a->id);
    // A message of another conversation already holds the id the peer reuses.
    const ChatMessage other = ChatMessage::user(QStringLiteral("别的会话"), QStringLiteral("e-other"), QStringLiteral("taken-id"));
    test::run(store.addMessage(a->id, other));
    // The content carries no "fromDeviceId", so finding one in the stored metadata shows that the
    // handler added it.
    const auto fileContent = [&](std::optional<QString> role, std::optional<QString> employee) {
        Json j = Json{{"fileId", "f1"}, {"fileName", "报告 😀.pdf"}, {"fileSize", 1234}, {"sha256", "ab"},
                      {"filePath", "/home/peer/../../etc/passwd"}};
        if (role)
            j["role"] = role->toStdString();
        if (employee)
            j["employeeId"] = employee->toStdString();
        return jsonText(j);
    };
    handler().handleMessage(lanMessage(LanMessageType::file, b->id, fileContent(QStringLiteral("user"), QStringLiteral("e-file")),
                                       QStringLiteral("file-1")));
    // Same file and employee as before, but the id belongs to e-other, so the existing message has
    // to win over the new one.
    handler().handleMessage(lanMessage(LanMessageType::file, b->id, fileContent(QStringLiteral("assistant"), QStringLiteral("e-file")),
                                       QStringLiteral("taken-id")));
    // Without an employee there is no conversation to file the message under, so it is dropped.
    handler().handleMessage(lanMessage(LanMessageType::file, b->id, fileContent(QStringLiteral("user"), std::nullopt),
                                       QStringLiteral("file-no-employee")));
    // A file name of the wrong JSON type and, next, an empty content: neither may throw or leave a
    // row.
    handler().handleMessage(lanMessage(LanMessageType::file, b->id, QStringLiteral("{\"fileName\":1}"), QStringLiteral("bad")));
    handler().handleMessage(lanMessage(LanMessageType::file, b->id, QString(), QStringLiteral("empty")));

    // file-1 was handed over first. Waiting for it and then turning the loop again gives the later
    // messages their chance to be stored wrongly.
    ASSERT_TRUE(test::waitUntil([&] { return test::run(store.getMessage(QStringLiteral("file-1"))).has_value(); }));
    const ChatMessage stored = *test::run(store.getMessage(QStringLiteral("file-1")));
    EXPECT_EQ(stored.employeeId, QStringLiteral("e-file"));
    EXPECT_EQ(stored.type, QStringLiteral("file"));
    // The row is filed under A, the device that stores it, and not under the sender, who appears
    // in the metadata instead.
    EXPECT_EQ(test::run(DatabaseManager::getInstance(a->id).db()->query(
                  QStringLiteral("SELECT device_id FROM messages WHERE uuid = 'file-1'")))
                  .first()
                  .at(0)
                  .toText(),
              a->id);
    EXPECT_EQ((*stored.metadata)["fromDeviceId"], b->id.toStdString()) << "filled from the sender";
    EXPECT_EQ((*stored.metadata)["filePath"], "/home/peer/../../etc/passwd") << "kept as data";
    for (int i = 0; i < 4; ++i)
        test::pump();
    // Employee and content are both compared, so neither a changed owner nor an overwritten text
    // would go unnoticed.
    const ChatMessage kept = *test::run(store.getMessage(QStringLiteral("taken-id")));
    EXPECT_EQ(kept.employeeId, QStringLiteral("e-other"));
    EXPECT_EQ(kept.content, QStringLiteral("别的会话"));
    EXPECT_FALSE(test::run(store.getMessage(QStringLiteral("file-no-employee"))).has_value());
    EXPECT_FALSE(test::run(store.getMessage(QStringLiteral("bad"))).has_value());
}

// Records that a peer's events carry are copied into A's database. Events with A's own id as
// sender must write nothing there.
TEST_F(DeviceMessageHandlerTest, RemoteRecordsAreWrittenHereAndOwnEventsWriteNothing) {
    // The messages all travel as agentTodoChanged, even those about specs and session clears,
    // because the "type" inside the content decides what is written.
    const auto eventMessage = [](const QString &from, const char *type, const Json &data) {
        return lanMessage(LanMessageType::agentTodoChanged, from,
                          jsonText(Json{{"employeeId", "e-rec"}, {"type", type}, {"data", data}}));
    };
    TodoTopicEntity topic;
    topic.id = QStringLiteral("topic-remote");
    topic.employeeId = QStringLiteral("e-rec");
    topic.title = QStringLiteral("远程主题");
    topic.updateTime = Moment::fromMillisecondsSinceEpoch(5000);
    // A copy with another id, so the sender is what decides between the two topics and each can be
    // looked up by itself.
    TodoTopicEntity ownTopic = topic;
    ownTopic.id = QStringLiteral("topic-own");
    SpecItemEntity spec;
    spec.id = QStringLiteral("spec-remote");
    spec.employeeId = QStringLiteral("e-rec");
    spec.title = QStringLiteral("规格");
    spec.content = QStringLiteral("内容 😀");
    spec.updateTime = Moment::fromMillisecondsSinceEpoch(5000);
    // From B: written; the same from this device itself: nothing; a missing record: nothing.
    handler().handleMessage(eventMessage(b->id, "todoTopicChanged", Json{{"action", "created"}, {"topic", topic.toMap()}}));
    handler().handleMessage(eventMessage(a->id, "todoTopicChanged", Json{{"action", "created"}, {"topic", ownTopic.toMap()}}));
    handler().handleMessage(eventMessage(b->id, "specChanged", Json{{"action", "updated"}, {"spec", spec.toMap()}}));
    // Two events whose record cannot be used: one has none, the other has a number as its id and
    // lacks the other fields. Both must pass without throwing.
    handler().handleMessage(eventMessage(b->id, "todoTaskItemChanged", Json{{"action", "deleted"}}));
    handler().handleMessage(eventMessage(b->id, "specChanged", Json{{"action", "updated"}, {"spec", Json{{"id", 5}}}}));

    TodoStore todos(DatabaseManager::getInstance(a->id));
    SpecStore specs(DatabaseManager::getInstance(a->id));
    // Topic and spec are waited for together, as handleMessage returns without promising that
    // either is stored.
    ASSERT_TRUE(test::waitUntil([&] {
        return test::run(todos.findTopicByIdIncludingDeleted(QStringLiteral("topic-remote"))).has_value() &&
               test::run(specs.findByIdIncludingDeleted(QStringLiteral("spec-remote"))).has_value();
    }));
    EXPECT_EQ(test::run(specs.findByIdIncludingDeleted(QStringLiteral("spec-remote")))->content, QStringLiteral("内容 😀"));
    // The loop turns once more before the absence of the own topic is checked. That lookup
    // includes deleted rows, so a topic written and then marked deleted would be found too.
    for (int i = 0; i < 4; ++i)
        test::pump();
    EXPECT_FALSE(test::run(todos.findTopicByIdIncludingDeleted(QStringLiteral("topic-own"))).has_value());

    // A remote session clear deletes this device's copy of the conversation and keeps its watermark.
    MessageStoreService &store = MessageStoreService::getInstance(a->id);
    // One message for e-rec, the employee to be cleared, and one for e-keep, which shows that the
    // clear stops at its employee.
    ChatMessage first = ChatMessage::user(QStringLiteral("一"), QStringLiteral("e-rec"), QStringLiteral("c-1"));
    first.seq = 7;
    test::run(store.addMessage(a->id, first));
    ChatMessage other = ChatMessage::user(QStringLiteral("别人"), QStringLiteral("e-keep"), QStringLiteral("c-2"));
    test::run(store.addMessage(a->id, other));
    handler().handleMessage(eventMessage(a->id, "sessionCleared", Json::object())); // own: nothing
    for (int i = 0; i < 4; ++i)
        test::pump();
    EXPECT_TRUE(test::run(store.getMessage(QStringLiteral("c-1"))).has_value());
    handler().handleMessage(eventMessage(b->id, "sessionCleared", Json::object()));
    ASSERT_TRUE(test::waitUntil([&] { return !test::run(store.getMessage(QStringLiteral("c-1"))).has_value(); }));
    EXPECT_TRUE(test::run(store.getMessage(QStringLiteral("c-2"))).has_value());
    // The message with seq 7 is gone by now, yet the last sequence number must not fall back to 0.
    EXPECT_GE(test::run(store.getLastSeq(a->id, QStringLiteral("e-rec"))), 1);
}

// Follows replies, a permission wait, a read mark and a session clear of one remote employee
// through the unread counter and the latest-message cache.
TEST_F(DeviceMessageHandlerTest, RemoteRepliesAndPermissionWaitsReachTheNotificationHub) {
    AgentNotificationHub &hub = holder().notificationHub();
    DeviceNotificationManager &notifications = DeviceNotificationManager::getInstance(a->id);
    const auto status = [](const QString &from, Json data) {
        return lanMessage(LanMessageType::agentMessageStatusChanged, from,
                          jsonText(Json{{"employeeId", "e-hub"}, {"type", "messageStatusChanged"}, {"data", data}}));
    };
    struct Case {
        const char *what;
        LanMessage message;
        int unread; // the hub's count of (e-hub, B) afterwards
    };
    // The cases share one counter for (e-hub, B), so their order matters: the own reply and the
    // empty queued one leave it at 0, "c-0" makes it 1, "q-1" makes it 2, and the repeated "c-0"
    // and the processing state leave it at 2. A completed reply counts even without content, a
    // queued one needs some.
    const std::vector<Case> cases = {
        {"own completed reply", status(a->id, Json{{"status", "completed"}, {"messageId", "own-1"}, {"content", "x"}}), 0},
        {"queued without content", status(b->id, Json{{"status", "queued"}, {"messageId", "q-0"}, {"content", ""}}), 0},
        {"completed without content", status(b->id, Json{{"status", "completed"}, {"messageId", "c-0"}}), 1},
        {"queued with content", status(b->id, Json{{"status", "queued"}, {"messageId", "q-1"}, {"content", "排队 🙂"}}), 2},
        {"the same completed again", status(b->id, Json{{"status", "completed"}, {"messageId", "c-0"}}), 2},
        {"processing", status(b->id, Json{{"status", "processing"}, {"messageId", "p-1"}}), 2},
    };
    for (const Case &c : cases) {
        handler().handleMessage(c.message);
        EXPECT_EQ(hub.getUnreadCount(QStringLiteral("e-hub"), b->id), c.unread) << c.what;
    }
    // The repeated reply is counted once but is still the newest message.
    EXPECT_EQ(notifications.latestMessage(QStringLiteral("e-hub"), b->id)->id, QStringLiteral("c-0"));
    // The status data names no role; a remote reply is entered as the assistant's.
    EXPECT_EQ(notifications.latestMessage(QStringLiteral("e-hub"), b->id)->role, QStringLiteral("assistant"));

    // A remote agent waiting for a permission without a request id.
    const std::int64_t before = Moment::now().millisecondsSinceEpoch();
    handler().handleMessage(lanMessage(LanMessageType::agentStatusChanged, b->id,
                                       jsonText(Json{{"employeeId", "e-hub"}, {"type", "agentStatusChanged"},
                                                     {"data", {{"status", "waitingPermission"}}}})));
    // A waiting status becomes a message of its own, which replaces "c-0" as the latest one.
    const AgentMessage waiting = *notifications.latestMessage(QStringLiteral("e-hub"), b->id);
    EXPECT_EQ(waiting.type, QStringLiteral("permission"));
    EXPECT_EQ(waiting.content, QStringLiteral("等待权限确认"));
    // With no request id to use, the id is "perm_" followed by a time in milliseconds. mid(5)
    // skips these five characters, and the rest must not lie before the moment taken above.
    ASSERT_TRUE(waiting.id.startsWith(QStringLiteral("perm_")));
    EXPECT_GE(waiting.id.mid(5).toLongLong(), before);
    EXPECT_EQ((*waiting.metadata)["isPermissionRequest"], true);

    // B read them: the hub forgets B's unread messages of the employee.
    handler().handleMessage(lanMessage(LanMessageType::agentMessageReadStatusChanged, b->id,
                                       jsonText(Json{{"employeeId", "e-hub"}, {"type", "messageReadStatusChanged"},
                                                     {"data", {{"readerDeviceId", b->id.toStdString()}}}})));
    // The reader here is B, so the count kept for B's messages goes from its former value to 0 in
    // one step.
    EXPECT_EQ(hub.getUnreadCount(QStringLiteral("e-hub"), b->id), 0);
    // A remote session clear empties the latest-message cache of the employee.
    handler().handleMessage(lanMessage(LanMessageType::agentSessionCleared, b->id,
                                       jsonText(Json{{"employeeId", "e-hub"}, {"type", "sessionCleared"}, {"data", Json::object()}})));
    EXPECT_FALSE(notifications.latestMessage(QStringLiteral("e-hub"), b->id).has_value());
}

} // namespace
