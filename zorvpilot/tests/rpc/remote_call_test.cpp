#include "lan/lan_fixtures.h"
#include "test_printers.h"
#include "zorvline_shared/outside_json.h"
#include "zorvpilot/entity/binary_chunk_event.h"
#include "zorvpilot/rpc/remote_call_manager.h"
#include "zorvpilot/rpc/remote_call_server.h"
#include "zorvpilot/rpc/rpc_dispatch.h"

#include <QCoro/QCoroSignal>
#include <QTimer>
#include <QWebSocket>
#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::lantest;
using namespace std::chrono_literals;

namespace {

// The calls' own clock: moving it leaves the hub's heartbeat alone.
inline std::shared_ptr<fakes::FakeAgentClock> rpcTestClock() {
    static auto clock = std::make_shared<fakes::FakeAgentClock>(Moment::utc(2026, 5, 1, 8));
    return clock;
}

// One device on the hub: its LAN client with the caller and serving sides fed by its stream.
struct RpcDevice {
    RpcDevice(ClientTestRig &rig, const QString &id)
        : client(rig.client(id)), manager(*client, id, rpcTestClock()), server(*client, id, rpcTestClock()),
          sub(client->messageStream().subscribe([this](const LanMessage &m) { dispatchRpcMessage(m, manager, server); })) {}
    std::unique_ptr<LanClientServiceImpl> client;
    RemoteCallManager manager;
    RemoteCallServer server;
    Subscription sub;
};

struct RpcRig : ClientTestRig {
    RpcRig() {
        a = std::make_unique<RpcDevice>(*this, QStringLiteral("dev-a"));
        b = std::make_unique<RpcDevice>(*this, QStringLiteral("dev-b"));
        join(*a->client);
        join(*b->client);
        EXPECT_TRUE(test::waitUntil([this] { return identified(2); }));
    }
    std::unique_ptr<RpcDevice> a, b;
};

// The outcome of a call as text, so a table can state it.
QString callOutcome(QCoro::Task<Json> &&call) {
    try {
        return QString::fromStdString(test::run(std::move(call)).dump());
    } catch (const RpcException &e) {
        return e.toString();
    } catch (const RpcTimeoutException &e) {
        return e.message() + QStringLiteral(" ") + QString::number(e.duration().count());
    } catch (const RpcCallError &e) {
        return e.message();
    }
}

// The events of a stream, written out.
struct StreamRecord {
    std::vector<QString> lines;
    bool done = false;
    Subscription sub;
    void follow(RpcEventStream stream) {
        sub = stream.listen(
            [this](const RpcStreamEvent &e) {
                lines.push_back(e.isDone ? QStringLiteral("done ") + QString::fromStdString(e.result.value_or(Json()).dump())
                                         : QStringLiteral("chunk ") + e.chunk.value_or(QStringLiteral("(none)")));
            },
            [this](std::exception_ptr e) { lines.push_back(QStringLiteral("error ") + rpcErrorText(e)); },
            [this] { done = true; });
    }
};

} // namespace

TEST(RemoteCall, PlainCallsThroughTheHubAnswerResultsAndErrors) {
    RpcRig rig;
    Json seen;
    rig.b->server.registerMethod(QStringLiteral("echo"), [&](Json params) -> QCoro::Task<std::optional<Json>> {
        seen = params;
        Json out = Json::object();
        out["echo"] = params;
        co_return out;
    });
    rig.b->server.registerMethod(QStringLiteral("nothing"), [](Json) -> QCoro::Task<std::optional<Json>> {
        co_return std::nullopt;
    });
    rig.b->server.registerMethod(QStringLiteral("fails"), [](Json) -> QCoro::Task<std::optional<Json>> {
        throw std::runtime_error("磁盘已满");
        co_return std::nullopt;
    });
    Json cjk = Json::object();
    cjk["text"] = "笔记 😀";
    struct Case {
        QString method;
        Json params;
        QString outcome;
    };
    const Case cases[] = {
        {QStringLiteral("echo"), cjk, QStringLiteral(R"({"success":true,"result":{"echo":{"text":"笔记 😀"}},"error":null})")},
        {QStringLiteral("echo"), Json(nullptr), QStringLiteral(R"({"success":true,"result":{"echo":{}},"error":null})")},
        {QStringLiteral("nothing"), Json::object(), QStringLiteral(R"({"success":true,"result":null,"error":null})")},
        {QStringLiteral("fails"), Json::object(), QStringLiteral("RpcException: [1999] 内部错误: 磁盘已满")},
        {QStringLiteral("nope"), Json::object(), QStringLiteral("RpcException: [2001] 方法未注册: nope")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(callOutcome(rig.a->manager.invoke(c.method, c.params, QStringLiteral("dev-b"))), c.outcome)
            << c.method.toStdString();
    EXPECT_EQ(rig.a->manager.openRequests(), 0u);

    // A later registration replaces the handler; several calls run at once.
    rig.b->server.registerMethod(QStringLiteral("echo"), [](Json params) -> QCoro::Task<std::optional<Json>> {
        co_return params;
    });
    std::vector<QCoro::Task<Json>> calls;
    for (int i = 0; i < 20; ++i) {
        Json p = Json::object();
        p["i"] = i;
        calls.push_back(rig.a->manager.invoke(QStringLiteral("echo"), p, QStringLiteral("dev-b")));
    }
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(test::run(std::move(calls[std::size_t(i)]))["result"]["i"], i);
}

// An envelope written straight to text is the one its message would write: the text reads
// back into the same message, which writes it again byte for byte.
TEST(RemoteCall, AnEnvelopeWrittenAsTextIsWhatItsMessageWrites) {
    Json tricky = Json::object();
    tricky["text"] = "笔记 😀 \"quoted\" back\\slash\n\t\x01 end";
    Json large = Json::object();
    large["items"] = Json::array();
    for (int i = 0; i < 8000; ++i) // about 310 KB: beyond the size whose value is freed on the pool
        large["items"].push_back(Json{{"name", "文件-" + std::to_string(i) + ".txt"}, {"size", i}});
    const Json payloads[] = {Json::object(), tricky, large};
    for (const Json &payload : payloads) {
        const QByteArray text =
            rpcMessageText(LanMessageType::rpcResponse, payload, QStringLiteral("设备-a"), QStringLiteral("dev-b"));
        const LanMessage read = LanMessage::fromText(text);
        const LanMessage made = makeRpcMessage(LanMessageType::rpcResponse, payload, QStringLiteral("设备-a"), QStringLiteral("dev-b"));
        EXPECT_EQ(read.toText(), text);
        EXPECT_EQ(read.content, made.content);
        EXPECT_EQ(read.type, made.type);
        EXPECT_EQ(read.fromId, made.fromId);
        EXPECT_EQ(read.toDeviceId, made.toDeviceId);
        EXPECT_EQ(read.id->size(), 36);
        EXPECT_EQ(rpcMessagePayload(read), payload);
    }
}

TEST(RemoteCall, UnansweredCallsTimeOutAfterThirtySecondsAndLateAnswersAreIgnored) {
    RpcRig rig;
    // The handler answers only when the test lets it.
    QTimer release;
    release.setSingleShot(true);
    int served = 0;
    rig.b->server.registerMethod(QStringLiteral("slow"), [&](Json) -> QCoro::Task<std::optional<Json>> {
        ++served;
        co_await qCoro(&release, &QTimer::timeout);
        co_return Json::object();
    });
    auto slow = rig.a->manager.invoke(QStringLiteral("slow"), Json::object(), QStringLiteral("dev-b"));
    // Addressed to a device that is not there: nobody answers.
    auto lost = rig.a->manager.invoke(QStringLiteral("slow"), Json::object(), QStringLiteral("dev-gone"));
    ASSERT_TRUE(test::waitUntil([&] { return served == 1; }));
    rpcTestClock()->advance(29'999ms);
    test::pump(20ms);
    EXPECT_EQ(rig.a->manager.openRequests(), 2u);
    rpcTestClock()->advance(1ms);
    EXPECT_EQ(callOutcome(std::move(slow)), QStringLiteral("RPC 调用超时 30000"));
    EXPECT_EQ(callOutcome(std::move(lost)), QStringLiteral("RPC 调用超时 30000"));
    EXPECT_EQ(rig.a->manager.openRequests(), 0u);
    release.start(0);
    test::pump(100ms); // the late answer arrives and changes nothing
    EXPECT_EQ(rig.a->manager.openRequests(), 0u);
    EXPECT_EQ(served, 1);
}

TEST(RemoteCall, CallsOfflineOrAfterDisposeFailAtOnceAndDisposeEndsOpenCalls) {
    RpcRig rig;
    QTimer never; // never started
    const auto hang = [&never](Json) -> QCoro::Task<std::optional<Json>> {
        co_await qCoro(&never, &QTimer::timeout);
        co_return std::nullopt;
    };
    rig.b->server.registerMethod(QStringLiteral("never"), hang);
    auto open = rig.a->manager.invoke(QStringLiteral("never"), Json::object(), QStringLiteral("dev-b"));
    auto [streamId, stream] = rig.a->manager.invokeStreamWithId(QStringLiteral("never"), Json::object(), QStringLiteral("dev-b"));
    StreamRecord record;
    record.follow(stream);
    rig.a->manager.dispose();
    rig.a->manager.dispose();
    EXPECT_EQ(callOutcome(std::move(open)), QStringLiteral("RemoteCallManager 已释放"));
    EXPECT_EQ(record.lines, std::vector<QString>{QStringLiteral("error RemoteCallManager 已释放")});
    EXPECT_TRUE(record.done);
    EXPECT_EQ(callOutcome(rig.a->manager.invoke(QStringLiteral("x"), Json::object(), QStringLiteral("dev-b"))),
              QStringLiteral("RemoteCallManager 已释放"));
    EXPECT_THROW(rig.a->manager.invokeStreamWithId(QStringLiteral("x"), Json::object(), QStringLiteral("dev-b")), RpcCallError);

    // Offline: refused at once, nothing kept for a later connection.
    test::run(rig.b->client->disconnect());
    EXPECT_EQ(callOutcome(rig.b->manager.invoke(QStringLiteral("x"), Json::object(), QStringLiteral("dev-a"))),
              QStringLiteral("未连接到服务器"));
    EXPECT_THROW(rig.b->manager.invokeStreamWithId(QStringLiteral("x"), Json::object(), QStringLiteral("dev-a")), RpcCallError);
    EXPECT_EQ(rig.b->client->pendingCount(), 0u);
    EXPECT_EQ(rig.b->manager.openRequests(), 0u);

    // A disposed server answers nothing.
    RpcDevice c(rig, QStringLiteral("dev-c"));
    rig.join(*c.client);
    ASSERT_TRUE(test::waitUntil([&] { return rig.recorded(QStringLiteral("dev-c")); }));
    c.server.dispose();
    RpcDevice d(rig, QStringLiteral("dev-d"));
    rig.join(*d.client);
    ASSERT_TRUE(test::waitUntil([&] { return rig.recorded(QStringLiteral("dev-d")); }));
    auto quiet = d.manager.invoke(QStringLiteral("never"), Json::object(), QStringLiteral("dev-c"));
    test::pump(100ms);
    rpcTestClock()->advance(30s);
    EXPECT_EQ(callOutcome(std::move(quiet)), QStringLiteral("RPC 调用超时 30000"));
}

// A connection that ends takes its manager with it while calls are open: their time limits
// stop with it, and one falling due before the loop turns again calls into nothing.
TEST(RemoteCall, AManagerThatGoesWithCallsOpenLeavesNoTimeLimitRunning) {
    RpcRig rig;
    auto manager = std::make_unique<RemoteCallManager>(*rig.a->client, QStringLiteral("dev-a"), rpcTestClock());
    const std::size_t before = rpcTestClock()->activeTimers();
    auto open = manager->invoke(QStringLiteral("never"), Json::object(), QStringLiteral("dev-gone"));
    auto second = manager->invoke(QStringLiteral("never"), Json::object(), QStringLiteral("dev-gone"));
    EXPECT_EQ(rpcTestClock()->activeTimers(), before + 2);
    manager.reset();
    EXPECT_EQ(rpcTestClock()->activeTimers(), before);
    rpcTestClock()->advance(30s);
    EXPECT_EQ(callOutcome(std::move(open)), QStringLiteral("RemoteCallManager 已释放"));
    EXPECT_EQ(callOutcome(std::move(second)), QStringLiteral("RemoteCallManager 已释放"));
}

TEST(RemoteCall, StreamedCallsCarryChunksFramesAndTheirEnd) {
    RpcRig rig;
    Json seen;
    // Like the file read: binary frames keyed by the request id, one empty chunk per frame.
    rig.b->server.registerStream(QStringLiteral("readStream"), [&](Json params) {
        seen = params;
        RpcStreamController out;
        const QString requestId = QString::fromStdString(params["_requestId"].get<std::string>());
        const QString caller = QString::fromStdString(params["_fromDeviceId"].get<std::string>());
        const QByteArray parts[] = {"第一块", "second", ""};
        for (int i = 0; i < 3; ++i) {
            rig.b->client->channel()->sendBinaryMessage(encodeBinaryChunkFrame(caller, requestId, parts[i], i == 2));
            out.add(RpcStreamEvent::makeChunk(QString()));
        }
        out.add(RpcStreamEvent{}); // no chunk: not sent
        Json result = Json::object();
        result["fileSize"] = 15;
        result["fileName"] = "笔记.md";
        out.add(RpcStreamEvent::done(result));
        out.close();
        return out.stream();
    });
    rig.b->server.registerStream(QStringLiteral("breaks"), [](Json) {
        RpcStreamController out;
        out.add(RpcStreamEvent::makeChunk(QStringLiteral("前")));
        out.addError(std::make_exception_ptr(std::runtime_error("读失败")));
        return out.stream();
    });
    rig.b->server.registerStream(QStringLiteral("refuses"), [](Json) -> RpcEventStream {
        throw std::runtime_error("没有权限");
    });
    std::vector<BinaryChunkEvent> frames;
    Subscription framesSub = rig.a->client->binaryChunkStream().subscribe([&](const BinaryChunkEvent &e) { frames.push_back(e); });

    Json params = Json::object();
    params["path"] = "/笔记.md";
    auto [id, stream] = rig.a->manager.invokeStreamWithId(QStringLiteral("readStream"), params, QStringLiteral("dev-b"));
    StreamRecord record;
    record.follow(stream);
    ASSERT_TRUE(test::waitUntil([&] { return record.done; }));
    const std::vector<QString> expected{QStringLiteral("chunk "), QStringLiteral("chunk "), QStringLiteral("chunk "),
                                        QStringLiteral(R"(done {"fileSize":15,"fileName":"笔记.md"})")};
    EXPECT_EQ(record.lines, expected);
    EXPECT_EQ(seen["path"], "/笔记.md");
    EXPECT_EQ(seen["_requestId"], id.toStdString());
    EXPECT_EQ(seen["_fromDeviceId"], "dev-a");
    ASSERT_TRUE(test::waitUntil([&] { return frames.size() == 3; }));
    QByteArray body;
    for (const auto &f : frames) {
        EXPECT_EQ(f.requestId(), id);
        body.append(f.payload());
    }
    EXPECT_EQ(body, QByteArray("第一块second"));
    EXPECT_TRUE(frames.back().isLast());
    EXPECT_EQ(rig.a->manager.openRequests(), 0u);

    struct Case {
        QString method;
        std::vector<QString> lines;
    };
    const Case cases[] = {
        {QStringLiteral("breaks"), {QStringLiteral("chunk 前"), QStringLiteral("error RpcException: [1999] 流式处理错误: 读失败")}},
        {QStringLiteral("refuses"), {QStringLiteral("error RpcException: [1999] 流式处理启动失败: 没有权限")}},
        {QStringLiteral("absent"), {QStringLiteral("error RpcException: [2001] 方法未注册: absent")}},
    };
    for (const Case &c : cases) {
        StreamRecord r;
        r.follow(rig.a->manager.invokeStreamWithId(c.method, Json::object(), QStringLiteral("dev-b")).second);
        ASSERT_TRUE(test::waitUntil([&] { return r.done; })) << c.method.toStdString();
        EXPECT_EQ(r.lines, c.lines) << c.method.toStdString();
    }
    // The broken stream never ended: it runs until the server goes.
    test::pump(50ms);
    EXPECT_EQ(rig.b->server.runningStreams(), 1u);
    rig.b->server.dispose();
    EXPECT_EQ(rig.b->server.runningStreams(), 0u);
}

TEST(RemoteCall, AStreamCancelledByItsConsumerIgnoresWhatStillArrives) {
    RpcRig rig;
    RpcStreamController producer;
    bool cancelledThere = false;
    rig.b->server.registerStream(QStringLiteral("ticks"), [&](Json) {
        producer = RpcStreamController([&] { cancelledThere = true; });
        return producer.stream();
    });
    auto [id, stream] = rig.a->manager.invokeStreamWithId(QStringLiteral("ticks"), Json::object(), QStringLiteral("dev-b"));
    StreamRecord record;
    record.follow(stream);
    ASSERT_TRUE(test::waitUntil([&] { return rig.b->server.runningStreams() == 1; }));
    producer.add(RpcStreamEvent::makeChunk(QStringLiteral("1")));
    ASSERT_TRUE(test::waitUntil([&] { return record.lines.size() == 1; }));
    record.sub.cancel();
    EXPECT_EQ(rig.a->manager.openRequests(), 0u);
    producer.add(RpcStreamEvent::makeChunk(QStringLiteral("2")));
    Json end = Json::object();
    end["requestId"] = id.toStdString();
    rig.a->manager.handleStreamEnd(end);
    test::pump(100ms);
    EXPECT_EQ(record.lines, std::vector<QString>{QStringLiteral("chunk 1")});
    EXPECT_FALSE(cancelledThere) << "the callee is not told of a cancel";
    // A stream that never ends runs on the callee until its server goes.
    rig.b->server.dispose();
    EXPECT_TRUE(cancelledThere);
}

TEST(RemoteCall, CraftedAnswersAreReadLeniently) {
    ClientTestRig rig;
    auto caller = rig.client(QStringLiteral("dev-a"));
    RemoteCallManager manager(*caller, QStringLiteral("dev-a"), rpcTestClock());
    RemoteCallServer server(*caller, QStringLiteral("dev-a"), rpcTestClock());
    Subscription sub = caller->messageStream().subscribe([&](const LanMessage &m) { dispatchRpcMessage(m, manager, server); });
    rig.join(*caller);
    // The callee is a raw peer that answers with what each case writes.
    auto callee = rig.peer();
    ASSERT_TRUE(callee->connected());
    callee->hello(QStringLiteral("dev-raw"), QStringLiteral("t"));
    ASSERT_TRUE(test::waitUntil([&] { return rig.identified(2); }));
    struct Case {
        const char *answerType;
        const char *content; // %1 is the request id
        QString outcome;
    };
    const Case cases[] = {
        {"rpcError", R"({"action":"rpcError","payload":{"requestId":"%1"}})", QStringLiteral("RpcException: [1999] 未知错误")},
        {"rpcError", R"({"action":"rpcError","payload":{"requestId":"%1","error":{"code":42}}})", QStringLiteral("RpcException: [42] 未知错误")},
        {"rpcError", R"({"requestId":"%1","error":{"code":7,"message":"无 payload 键"}})", QStringLiteral("RpcException: [7] 无 payload 键")},
        {"rpcResponse", R"({"payload":{"requestId":"%1","success":true}})", QStringLiteral(R"({"success":true,"result":null,"error":null})")},
        // Unreadable answers are only logged: the call waits for its time.
        {"rpcResponse", R"({"payload":{"requestId":"%1"}})", QStringLiteral("RPC 调用超时 30000")},
        {"rpcError", R"({"payload":{"error":{"code":1,"message":"x"}}})", QStringLiteral("RPC 调用超时 30000")},
    };
    for (const Case &c : cases) {
        callee->received.clear();
        auto call = manager.invoke(QStringLiteral("m"), Json::object(), QStringLiteral("dev-raw"));
        ASSERT_TRUE(test::waitUntil([&] { return !callee->ofType(LanMessageType::rpcRequest).empty(); }))
            << callee->received.size();
        const LanMessage request = callee->ofType(LanMessageType::rpcRequest).front();
        EXPECT_EQ(request.fromId, QStringLiteral("dev-a"));
        EXPECT_EQ(request.toDeviceId, QStringLiteral("dev-raw"));
        const Json content = parseOutsideJson(request.content->toStdString());
        EXPECT_EQ(content["action"], "rpcRequest");
        EXPECT_EQ(content["payload"]["timeout"], 30000);
        EXPECT_EQ(content["payload"]["toDeviceId"], "dev-raw");
        const QString id = QString::fromStdString(content["payload"]["requestId"].get<std::string>());
        const LanMessage answer{.type = lanMessageTypeFromName(QString::fromLatin1(c.answerType)),
                                .fromId = QStringLiteral("dev-raw"),
                                .content = QString::fromUtf8(c.content).replace(QStringLiteral("%1"), id), .toDeviceId = QStringLiteral("dev-a")};
        callee->send(answer);
        callee->send(answer); // a repeated answer finds nothing
        test::pump(50ms);
        rpcTestClock()->advance(30s);
        EXPECT_EQ(callOutcome(std::move(call)), c.outcome) << c.content;
        EXPECT_EQ(manager.openRequests(), 0u);
    }

    // Requests the server reads: no payload at all is only logged; one for another device
    // or with an empty addressee; params null and no timeout.
    server.registerMethod(QStringLiteral("who"), [](Json params) -> QCoro::Task<std::optional<Json>> {
        co_return params;
    });
    struct Request {
        const char *content;
        bool answered;
    };
    const Request requests[] = {
        {R"({"action":"rpcRequest"})", false},
        {R"({"payload":{"requestId":"r1","method":"who","params":null,"fromDeviceId":"dev-raw","toDeviceId":"dev-a"}})", true},
        {R"({"payload":{"requestId":"r2","method":"who","fromDeviceId":"dev-raw","toDeviceId":""}})", true},
        {R"({"payload":{"requestId":"r3","method":"who","fromDeviceId":"dev-raw","toDeviceId":"dev-other"}})", false},
    };
    for (const Request &r : requests) {
        callee->received.clear();
        callee->send(LanMessage{.type = LanMessageType::rpcRequest, .fromId = QStringLiteral("dev-raw"),
                                .content = QString::fromUtf8(r.content), .toDeviceId = QStringLiteral("dev-a")});
        // A marker request the server always answers shows the one before was handled.
        callee->send(LanMessage{.type = LanMessageType::rpcRequest, .fromId = QStringLiteral("dev-raw"),
                                .content = QStringLiteral(R"({"payload":{"requestId":"mark","method":"who","fromDeviceId":"dev-raw","toDeviceId":"dev-a"}})"),
                                .toDeviceId = QStringLiteral("dev-a")});
        ASSERT_TRUE(test::waitUntil([&] {
            for (const auto &m : callee->ofType(LanMessageType::rpcResponse))
                if (m.content->contains(QStringLiteral("\"mark\"")))
                    return true;
            return false;
        })) << r.content;
        const auto answers = callee->ofType(LanMessageType::rpcResponse);
        EXPECT_EQ(answers.size(), r.answered ? 2u : 1u) << r.content;
        if (r.answered) {
            const Json payload = parseOutsideJson(answers[0].content->toStdString())["payload"];
            EXPECT_EQ(payload["result"], Json::object()) << r.content;
            EXPECT_EQ(answers[0].toDeviceId, QStringLiteral("dev-raw"));
            EXPECT_EQ(answers[0].fromId, QStringLiteral("dev-a"));
        }
    }
}
