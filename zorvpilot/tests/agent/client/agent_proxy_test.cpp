/*
 * Exercises AgentProxy in its two modes: remote, where operations become RPC calls to the device
 * that owns the agent, and local, where they go to an agent or the file system on this device. For
 * remote calls the tests register handlers on the owner's side, check the method and params that
 * arrive, and then look at the returned value and the state the proxy caches. Events travel the
 * other way: they enter through a broadcast, are filtered by sender and employee, and update that
 * cached state. The local tests compare the proxy with real directories and with a running agent.
 */
#include "agent/client/proxy_rpc_rig.h"
#include "agent/impl/agent_impl_fixture.h"
#include "lan/lan_fixtures.h"
#include "testsupport/run_task.h"
#include "zorvpilot/agent/client/agent_proxy.h"
#include "zorvpilot/rpc/remote_call_manager.h"
#include "zorvpilot/rpc/remote_call_server.h"
#include "zorvpilot/rpc/rpc_dispatch.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::lantest;

namespace {

// One call as the owner received it, kept in arrival order for comparison with the expected table.
struct Served {
    QString method;
    Json params;
};

Json parse(const char *text) { return Json::parse(text); }

// Turns a failure into text so that it can be compared. Handlers are tried from top to bottom, so
// the general std::exception has to stay last. A run that succeeds yields a marker that matches
// none of the expected messages.
QString failureOf(const std::function<void()> &run) {
    try {
        run();
    } catch (const RpcException &e) {
        return e.toString();
    } catch (const RpcCallError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("(no failure)");
}

} // namespace

TEST(AgentProxyRemote, EachOperationSendsItsMethodAndParamsOverTheLanAndReadsTheAnswer) {
    ProxyRpcRig rig;
    std::vector<Served> served;
    // Methods without an entry here are answered with an empty object. An entry of {} checks what
    // the proxy returns when the key it looks for is missing.
    std::map<QString, Json> answers = {
        {QStringLiteral("agentSendMessage"), parse(R"({"messageId":"other-id"})")},
        {QStringLiteral("agentGetMaxSeq"), parse(R"({"maxSeq":12})")},
        {QStringLiteral("agentGetClearSeq"), parse(R"({})")},
        {QStringLiteral("agentGetCallingToolIds"), parse(R"({"callingToolIds":["c1","c2"]})")},
        {QStringLiteral("agentGetCompletedTopics"), parse(R"({"topics":[{"id":"t1"}]})")},
        {QStringLiteral("agentGetFileOperations"), parse(R"({})")},
        {QStringLiteral("agentListDirectory"), parse(R"({"items":[{"name":"文档","path":"/w/文档","isDirectory":true}]})")},
        {QStringLiteral("agentGetSessionSummary"), parse(R"({})")},
        {QStringLiteral("agentGetState"), parse(R"({"status":"streaming","queuedMessageIds":["q"],"queueLength":1})")},
        {QStringLiteral("agentGetPendingPermission"), parse(R"({"request":null})")},
        {QStringLiteral("agentAddTaskItem"), parse(R"({"task":{"id":"task_x","title":"写说明"}})")},
    };
    // The handlers come from the RPC method table itself, so an operation listed there is
    // reachable without being named here. Rows without an operation are skipped.
    for (const rpc::AgentRpcMethod &row : rpc::agentRpcMethods()) {
        if (!row.operation)
            continue;
        const QString method = QString::fromLatin1(row.method);
        // method is copied because it is local to the loop body, while served and answers live on
        // after the loop and are captured by reference.
        rig.b->server.registerMethod(method, [&, method](Json params) -> QCoro::Task<std::optional<Json>> {
            served.push_back({method, params});
            const auto it = answers.find(method);
            Json answer = it == answers.end() ? Json::object() : it->second;
            co_return answer;
        });
    }
    Broadcast<AgentEvent> remoteEvents;
    auto proxy = AgentProxy::remote(QStringLiteral("dev-b"), QStringLiteral("emp-1"), remoteEvents, rig.invokeOnB());
    EXPECT_FALSE(proxy->isLocalMode());

    MessageInput withId{QStringLiteral("你好 😀")};
    withId.id = QStringLiteral("m-1");
    EXPECT_EQ(test::run(proxy->sendMessage(withId)), QStringLiteral("m-1")); // kept though the owner answered another
    // Without an id the proxy makes one and sends it along, so the value returned here and the one
    // the owner receives are the same.
    const QString fresh = test::run(proxy->sendMessage(MessageInput{QStringLiteral("hi")}));
    EXPECT_EQ(QUuid::fromString(fresh).version(), QUuid::Random);
    EXPECT_EQ(served[1].params["messageData"]["id"], fresh.toStdString());
    EXPECT_EQ(test::run(proxy->getMaxSeq()), 12);
    // The owner's map had no such key, which reads as 0.
    EXPECT_EQ(test::run(proxy->getClearSeq()), 0);
    EXPECT_EQ(test::run(proxy->getCallingToolIdsAsync()), (QStringList{QStringLiteral("c1"), QStringLiteral("c2")}));
    // The plain getter stays empty in remote mode, even right after the asynchronous one returned
    // two ids.
    EXPECT_TRUE(proxy->getCallingToolIds().isEmpty());
    EXPECT_EQ(test::run(proxy->getCompletedTopics(7)).size(), 1);
    EXPECT_TRUE(test::run(proxy->getFileOperations()).isEmpty());
    const DirectoryListingResult listing = test::run(proxy->listDirectory(QStringLiteral("/w")));
    ASSERT_EQ(listing.items.size(), 1);
    EXPECT_EQ(listing.items[0].name, QStringLiteral("文档"));
    EXPECT_FALSE(test::run(proxy->getSessionSummary()).has_value());
    test::run(proxy->markAllMessagesAsRead(QStringLiteral("dev-a")));
    test::run(proxy->respondToPermission(QStringLiteral("perm_1_ls"), PermissionDecision::allowAlways,
                                         PermissionApprovalScope::pattern));
    // No project is sent as an explicit null, whereas the title left unset in updateTopicContent
    // below produces no key.
    test::run(proxy->setProject(std::nullopt));
    EXPECT_FALSE(test::run(proxy->getPendingPermissionRequestAsync()).has_value());
    const AgentStateSnapshot state = test::run(proxy->getStateSnapshotAsync());
    EXPECT_EQ(state.status, AgentStatus::streaming);
    // Answered from the snapshot that the call before it cached, whose status is streaming.
    EXPECT_TRUE(proxy->isSending());
    test::run(proxy->removeMessageFromMemory(QStringLiteral("m-1"))); // no call in remote mode
    EXPECT_EQ(test::run(proxy->addTaskItem(QStringLiteral("t-1"), QStringLiteral("写说明"), QString()))["id"], "task_x");
    test::run(proxy->updateTopicContent(QStringLiteral("t-1"), std::nullopt, QStringLiteral("新描述")));

    // The calls in the order made above. A nullptr entry leaves the params uncompared because that
    // message id is random. removeMessageFromMemory has no row, so the equal sizes also show that
    // it sent nothing.
    const std::vector<std::pair<const char *, const char *>> expected = {
        {"agentSendMessage", R"({"employeeId":"emp-1","messageData":{"content":"你好 😀","type":"text","id":"m-1"}})"},
        {"agentSendMessage", nullptr},
        {"agentGetMaxSeq", R"({"employeeId":"emp-1"})"},
        {"agentGetClearSeq", R"({"employeeId":"emp-1"})"},
        {"agentGetCallingToolIds", R"({"employeeId":"emp-1"})"},
        {"agentGetCompletedTopics", R"({"employeeId":"emp-1","limit":7})"},
        {"agentGetFileOperations", R"({"employeeId":"emp-1","limit":50,"offset":0})"},
        {"agentListDirectory", R"({"employeeId":"emp-1","path":"/w"})"},
        {"agentGetSessionSummary", R"({"employeeId":"emp-1"})"},
        {"agentMarkAllMessagesAsRead", R"({"employeeId":"emp-1","readerDeviceId":"dev-a","fromDeviceId":"dev-a"})"},
        {"agentRespondPermission",
         R"({"employeeId":"emp-1","requestId":"perm_1_ls","decision":"allowAlways","scope":"pattern"})"},
        {"agentSetProject", R"({"employeeId":"emp-1","projectData":null})"},
        {"agentGetPendingPermission", R"({"employeeId":"emp-1"})"},
        {"agentGetState", R"({"employeeId":"emp-1"})"},
        {"agentAddTaskItem", R"({"employeeId":"emp-1","topicId":"t-1","title":"写说明","content":""})"},
        {"agentUpdateTopicContent", R"({"employeeId":"emp-1","topicId":"t-1","description":"新描述"})"},
    };
    // Has to stop the test on a mismatch, since the loop indexes served by the size of the table.
    ASSERT_EQ(served.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(served[i].method, QString::fromLatin1(expected[i].first)) << i;
        if (expected[i].second) {
            // Compared as text, so key order and surplus keys count. The limit of 50 and the
            // offset of 0 for the file operations were filled in by the proxy.
            EXPECT_EQ(served[i].params.dump(), expected[i].second) << i;
        }
    }
}

TEST(AgentProxyRemote, TheCacheChangesOnlyAfterSuccessAndFailuresPassOn) {
    ProxyRpcRig rig;
    // The handlers read this flag and projectAnswer by reference when they run, so a later change
    // alters the next answer without registering again.
    bool providerFails = true;
    Json projectAnswer = parse(R"({"projectUuid":"p-1"})");
    rig.b->server.registerMethod(QStringLiteral("agentSetProvider"), [&](Json) -> QCoro::Task<std::optional<Json>> {
        // Thrown in the owner's handler, this reaches the caller as an RpcException with code 1999
        // and the text kept.
        if (providerFails)
            throw std::runtime_error("磁盘已满");
        co_return Json::object();
    });
    rig.b->server.registerMethod(QStringLiteral("agentGetProvider"), [](Json) -> QCoro::Task<std::optional<Json>> {
        co_return Json::object();
    });
    rig.b->server.registerMethod(QStringLiteral("agentGetProjectUuid"), [&](Json) -> QCoro::Task<std::optional<Json>> {
        Json answer = projectAnswer;
        co_return answer;
    });
    rig.b->server.registerMethod(QStringLiteral("agentGetMaxSeq"), [](Json) -> QCoro::Task<std::optional<Json>> {
        co_return std::nullopt; // an answer without a result map
    });
    Broadcast<AgentEvent> remoteEvents;
    auto proxy = AgentProxy::remote(QStringLiteral("dev-b"), QStringLiteral("emp-1"), remoteEvents, rig.invokeOnB());

    // Capturing starts before the first call that carries the key, so the log check below covers
    // the failed call and the successful one.
    test::LogCapture log;
    ProviderConfig config = ProviderConfig::fromMap(parse(R"({"provider":"openai","model":"m","apiKey":"SENTINEL-KEY-42"})"));
    EXPECT_EQ(failureOf([&] { test::run(proxy->setProvider(config)); }),
              QStringLiteral("RpcException: [1999] 内部错误: 磁盘已满"));
    // The owner did not take the provider, so the cache must not claim it.
    EXPECT_FALSE(proxy->getProviderConfig().has_value());
    providerFails = false;
    test::run(proxy->setProvider(config));
    ASSERT_TRUE(proxy->getProviderConfig().has_value());
    EXPECT_EQ(proxy->getProviderConfig()->model, QStringLiteral("m"));
    // No provider on the owner: null answered, the cache kept.
    EXPECT_FALSE(test::run(proxy->getProviderConfigAsync()).has_value());
    EXPECT_TRUE(proxy->getProviderConfig().has_value());
    EXPECT_FALSE(log.contains(QStringLiteral("SENTINEL-KEY-42"))) << log.text().toStdString();
    // Clearing goes by name: context leaves the provider cached, and provider removes it.
    proxy->clearRemoteCacheConfig(QStringLiteral("context"));
    EXPECT_TRUE(proxy->getProviderConfig().has_value());
    proxy->clearRemoteCacheConfig(QStringLiteral("provider"));
    EXPECT_FALSE(proxy->getProviderConfig().has_value());

    EXPECT_EQ(test::run(proxy->getCurrentProjectUuidAsync()), QStringLiteral("p-1"));
    EXPECT_EQ(proxy->getCurrentProjectUuid(), QStringLiteral("p-1"));
    // A null project is a real answer and overwrites the cached p-1, unlike the missing provider
    // above, which left the cache as it was.
    projectAnswer = parse(R"({"projectUuid":null})");
    EXPECT_FALSE(test::run(proxy->getCurrentProjectUuidAsync()).has_value());
    EXPECT_FALSE(proxy->getCurrentProjectUuid().has_value()); // also cached as null
    // Sets the cached project id directly: the getter gives p-2 while the owner would still answer
    // null.
    proxy->updateRemoteCache(std::nullopt, QStringLiteral("p-2"), std::nullopt);
    EXPECT_EQ(proxy->getCurrentProjectUuid(), QStringLiteral("p-2"));

    // This test registers no handler for the method, so the failure is the owner's answer with
    // code 2001.
    EXPECT_EQ(failureOf([&] { test::run(proxy->interrupt()); }),
              QStringLiteral("RpcException: [2001] 方法未注册: agentInterrupt"));
    // An answer without any map is an error, unlike the map without a clear position, which read
    // as 0 in the test before.
    EXPECT_EQ(failureOf([&] { test::run(proxy->getMaxSeq()); }), QStringLiteral("the call result has no result map"));

    // A connection manager that is not connected fails before sending.
    auto offline = AgentProxy::remote(QStringLiteral("dev-b"), QStringLiteral("emp-1"), remoteEvents,
                                      [](QString, Json) -> QCoro::Task<Json> {
                                          // The co_return after the throw is not reached, but it
                                          // makes this lambda a coroutine. The exception is
                                          // therefore stored in the task and surfaces when the
                                          // task is awaited, as a failed call would.
                                          throw RpcCallError(QStringLiteral("未连接到服务器"));
                                          co_return Json();
                                      });
    EXPECT_EQ(failureOf([&] { test::run(offline->clearCurrentSession()); }), QStringLiteral("未连接到服务器"));
}

TEST(AgentProxyRemote, AnUnansweredCallTimesOutAndCachesNothing) {
    ProxyRpcRig rig;
    QTimer never; // never started
    int served = 0;
    int answered = 0;
    rig.b->server.registerMethod(QStringLiteral("agentGetState"), [&](Json) -> QCoro::Task<std::optional<Json>> {
        ++served;
        // Holds the call open until the timer is started further down. The handler refers to never
        // and to the counters by reference, so it must finish before they go out of scope.
        co_await qCoro(&never, &QTimer::timeout);
        ++answered;
        co_return Json::object();
    });
    Broadcast<AgentEvent> remoteEvents;
    auto proxy = AgentProxy::remote(QStringLiteral("dev-b"), QStringLiteral("emp-1"), remoteEvents, rig.invokeOnB());
    auto pending = proxy->getStateSnapshotAsync();
    // The call must have reached the owner before time moves on; the jump of 30 seconds then
    // brings it to the time limit without a real wait.
    ASSERT_TRUE(test::waitUntil([&] { return served == 1; }));
    proxyRpcClock()->advance(std::chrono::milliseconds(30'000));
    try {
        test::run(std::move(pending));
        // Reached when the call returned normally; without this line a missing timeout would pass
        // unnoticed.
        ADD_FAILURE() << "the call did not time out";
    } catch (const RpcTimeoutException &e) {
        EXPECT_EQ(e.message(), QStringLiteral("RPC 调用超时"));
    }
    // The timed-out read stores no snapshot, and without one the proxy reports idle.
    EXPECT_FALSE(proxy->stateCache().snapshot.has_value());
    EXPECT_EQ(proxy->getStateSnapshot().status, AgentStatus::idle);
    // The late answer goes out and is ignored; the handler's call does not outlive the case.
    never.start(0);
    ASSERT_TRUE(test::waitUntil([&] { return answered == 1; }));
    EXPECT_FALSE(proxy->stateCache().snapshot.has_value());
}

TEST(AgentProxyRemote, OnlyTheOwnersEventsForItsEmployeeReachTheStreamsAndNewStatusesAreEmittedOnce) {
    // With synchronous delivery each case can be judged before the next event is sent.
    Broadcast<AgentEvent> remoteEvents(Delivery::Synchronous);
    auto proxy = AgentProxy::remote(QStringLiteral("dev-b"), QStringLiteral("emp-1"), remoteEvents,
                                    [](QString, Json) -> QCoro::Task<Json> { co_return Json::object(); });
    QStringList seen;
    QStringList states;
    Subscription events = proxy->onEvent().subscribe([&](const AgentEvent &e) { seen << agentEventTypeName(e.type); });
    Subscription snapshots =
        proxy->onStateChanged().subscribe([&](const AgentStateSnapshot &s) { states << agentStatusName(s.status); });
    EXPECT_EQ(proxy->getStateSnapshot().status, AgentStatus::idle);

    // The cases form one sequence. Each starts from the state left by those before it, and both
    // expectations are running totals, so moving or dropping a case changes the ones that follow.
    struct Case {
        const char *label;
        AgentEventType type;
        const char *data;
        std::optional<QString> employee;
        std::optional<QString> from;
        int events;     // events re-emitted so far
        QStringList states; // snapshots emitted so far
    };
    const QString emp = QStringLiteral("emp-1");
    const QString owner = QStringLiteral("dev-b");
    // An event has to come from the owner: another sender, or none, is dropped. A different
    // employee is dropped too, while a missing one passes, as in the final message case. An agent
    // status equal to the cached one emits no snapshot, except retrying, which is emitted again. A
    // message that is processing re-emits the cached snapshot, and one that failed sets the state
    // to idle.
    const Case cases[] = {
        {"final message while idle, nothing cached", AgentEventType::messageStatusChanged, R"({"status":"completed"})",
         emp, owner, 1, {}},
        {"same status as cached (idle)", AgentEventType::agentStatusChanged, R"({"status":"idle"})", emp, owner, 2, {}},
        {"a third device speaks for the employee", AgentEventType::agentStatusChanged, R"({"status":"processing"})",
         emp, QStringLiteral("dev-c"), 2, {}},
        {"no sender", AgentEventType::agentStatusChanged, R"({"status":"processing"})", emp, std::nullopt, 2, {}},
        {"another employee", AgentEventType::agentStatusChanged, R"({"status":"processing"})",
         QStringLiteral("emp-2"), owner, 2, {}},
        {"processing", AgentEventType::agentStatusChanged, R"({"status":"processing"})", emp, owner, 3,
         {"processing"}},
        {"processing again", AgentEventType::agentStatusChanged, R"({"status":"processing"})", emp, owner, 4,
         {"processing"}},
        {"retrying", AgentEventType::agentStatusChanged, R"({"status":"retrying"})", emp, owner, 5,
         {"processing", "retrying"}},
        {"retrying again", AgentEventType::agentStatusChanged, R"({"status":"retrying"})", emp, owner, 6,
         {"processing", "retrying", "retrying"}},
        {"a status without status", AgentEventType::messageStatusChanged, R"({})", emp, owner, 7,
         {"processing", "retrying", "retrying"}},
        {"a running message re-emits the cached", AgentEventType::messageStatusChanged, R"({"status":"processing"})",
         emp, owner, 8, {"processing", "retrying", "retrying", "retrying"}},
        {"final message goes idle", AgentEventType::messageStatusChanged,
         R"({"status":"failed","queuedMessageIds":["q1"],"queueLength":1})", std::nullopt, owner, 9,
         {"processing", "retrying", "retrying", "retrying", "idle"}},
        {"tool events only pass on", AgentEventType::toolCallStart, R"({"toolCallId":"c"})", emp, owner, 10,
         {"processing", "retrying", "retrying", "retrying", "idle"}},
    };
    for (const Case &c : cases) {
        AgentEvent event;
        event.type = c.type;
        event.data = Json::parse(c.data);
        event.employeeId = c.employee;
        event.fromDeviceId = c.from;
        remoteEvents.send(event);
        // For a dropped event the total is already met, so there is nothing to wait for and the
        // two checks below must find both lists unchanged.
        test::waitUntil([&] { return seen.size() == c.events; });
        EXPECT_EQ(seen.size(), c.events) << c.label;
        EXPECT_EQ(states, c.states) << c.label;
    }
    // The queue data arrived with the failed message and is stored together with the change to
    // idle.
    EXPECT_EQ(proxy->getStateSnapshot().queuedMessageIds, QStringList{QStringLiteral("q1")});
    EXPECT_EQ(proxy->getStateSnapshot().queueLength, 1);
    EXPECT_FALSE(proxy->isSending());
}

TEST(AgentProxyLocal, ListsChecksAndCreatesOnThisDevice) {
    QTemporaryDir dir;
    const QString root = dir.path();
    // Created as b, A and then c, B, so the expected listing cannot simply be the creation order.
    // The directories come first and the files after them.
    for (const char *sub : {"b", "A"})
        ASSERT_TRUE(QDir(root).mkdir(QString::fromLatin1(sub)));
    for (const char *file : {"c", "B"}) {
        // f closes when it leaves the loop body, which writes its three bytes out before the
        // listing reads the size.
        QFile f(root + u'/' + QString::fromLatin1(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("xyz");
    }
    // No agent is passed: listing, checking and creating paths work on the file system alone.
    auto proxy = AgentProxy::local(QStringLiteral("dev-a"), QStringLiteral("emp-1"), nullptr);
    const DirectoryListingResult listing = test::run(proxy->listDirectory(root));
    QStringList names;
    for (const DirectoryItem &item : listing.items)
        names << item.name;
    EXPECT_EQ(names, (QStringList{QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("c")}));
    EXPECT_FALSE(listing.error.has_value());
    // Index 2 is the file B with its three bytes; index 0 is the directory A.
    EXPECT_EQ(listing.items[2].size, 3);
    EXPECT_EQ(listing.items[0].path, root + QStringLiteral("/A"));

    // A missing directory is reported through error with an empty list, not by an exception. The
    // path of a regular file gets the same message.
    const DirectoryListingResult missing = test::run(proxy->listDirectory(root + QStringLiteral("/无")));
    EXPECT_TRUE(missing.items.isEmpty());
    EXPECT_EQ(missing.error, QStringLiteral("目录不存在"));
    const DirectoryListingResult ofFile = test::run(proxy->listDirectory(root + QStringLiteral("/c")));
    EXPECT_EQ(ofFile.error, QStringLiteral("目录不存在"));

    struct PathCase {
        QString path;
        bool exists;
        bool isDirectory;
    };
    for (const PathCase &c : {PathCase{root + QStringLiteral("/c"), true, false}, PathCase{root + QStringLiteral("/A"), true, true},
                              PathCase{root + QStringLiteral("/none"), false, false}}) {
        const PathExistsResult result = test::run(proxy->checkPathExists(c.path));
        EXPECT_EQ(result.exists, c.exists) << c.path.toStdString();
        EXPECT_EQ(result.isDirectory, c.isDirectory) << c.path.toStdString();
    }
    // Neither x nor y exists yet, so missing parents are created as well.
    EXPECT_TRUE(test::run(proxy->createDirectory(root + QStringLiteral("/x/y/笔记"))).success);
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/x/y/笔记")).isDir());
    // c is a regular file, so no directory can be made below it. The failure comes back in the
    // result and is not thrown.
    const FileOpResult blocked = test::run(proxy->createDirectory(root + QStringLiteral("/c/sub")));
    EXPECT_FALSE(blocked.success);
    EXPECT_TRUE(blocked.error.has_value());

    // Two operations that do work without an agent: the clear position reads as 0, and clearing it
    // returns quietly.
    EXPECT_EQ(test::run(proxy->getClearSeq()), 0);
    test::run(proxy->clearClearSeq());
    // A local proxy without its agent refuses agent operations instead of crashing.
    EXPECT_THROW(test::run(proxy->interrupt()), std::logic_error);
}

namespace zorv::pilot::fakes {

// Puts a local proxy in front of the agent that the base fixture starts, so the same agent can be
// reached directly through shared and through the proxy.
class AgentProxyLocalTest : public AgentImplTest {
protected:
    void SetUp() override {
        AgentImplTest::SetUp();
        start();
        // release() leaves the base fixture without its agent, so disposing of it becomes the task
        // of TearDown here.
        shared = std::shared_ptr<AgentImpl>(agent.release());
        proxy = AgentProxy::local(idA(), employee(), shared);
    }
    void TearDown() override {
        // The proxy goes first, then the agent completes dispose() before this fixture drops its
        // reference, and the base is torn down last. shared is still null when SetUp ended early,
        // hence the check.
        proxy.reset();
        if (shared)
            test::run(shared->dispose());
        shared.reset();
        AgentImplTest::TearDown();
    }
    std::shared_ptr<AgentImpl> shared;
    std::unique_ptr<AgentProxy> proxy;
};

TEST_F(AgentProxyLocalTest, ForwardsToTheAgentAndAnswersItsOwnMessageIds) {
    // One scripted reply for each of the two messages sent below.
    say(text({QStringLiteral("你好")}));
    say(text({QStringLiteral("again")}));
    EXPECT_TRUE(proxy->isLocalMode());
    // Compared by address: in local mode the proxy hands out the agent's own streams, with no
    // filter or copy in between.
    EXPECT_EQ(&proxy->onEvent(), &shared->onEvent());
    EXPECT_EQ(&proxy->onStateChanged(), &shared->onStateChanged());
    MessageInput withId{QStringLiteral("one")};
    withId.id = QStringLiteral("m-1");
    EXPECT_EQ(test::run(proxy->sendMessage(withId)), QStringLiteral("m-1"));
    // The first turn has to be complete before the second message goes out, so that the two do not
    // overlap.
    ASSERT_TRUE(waitStatus(QStringLiteral("m-1:completed")));
    const QString fresh = test::run(proxy->sendMessage(MessageInput{QStringLiteral("two")}));
    EXPECT_EQ(QUuid::fromString(fresh).version(), QUuid::Random);
    ASSERT_TRUE(waitStatus(fresh + QStringLiteral(":completed")));

    const QList<AgentMessage> messages = test::run(proxy->getSessionMessages());
    // Two user messages and a reply to each.
    EXPECT_EQ(messages.size(), 4);
    const std::int64_t maxSeq = test::run(proxy->getMaxSeq());
    EXPECT_GT(maxSeq, 0);
    // The bound is exclusive: asking for what follows the highest seq gives nothing, so a reader
    // that is up to date gets no message twice.
    EXPECT_TRUE(test::run(proxy->getMessagesAfterSeq(maxSeq)).isEmpty());
    EXPECT_EQ(test::run(proxy->getClearSeq()), 0);
    EXPECT_FALSE(proxy->isSending());
    EXPECT_EQ(proxy->getProviderConfig()->model, QStringLiteral("test-model"));
}

} // namespace zorv::pilot::fakes
