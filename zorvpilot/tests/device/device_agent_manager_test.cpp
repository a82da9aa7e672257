// The device agent manager over a real agent database and real agents that answer from
// the scripted LLM server on 127.0.0.1; the fan-out between two devices on a real hub.
#include "device/device_client_fixture.h"
#include "device/device_fixture.h"
#include "llm/llm_test_support.h"
#include "zorvpilot/agent/client/cached_agent_proxy.h"
#include "zorvpilot/agent/impl/agent_impl.h"
#include "zorvpilot/agent/tool/builtin/schedule_sub_agent_tools.h"
#include "zorvpilot/agent/tool/permission_rule.h"
#include "zorvpilot/agent/tool/tool_permission_manager.h"
#include "zorvpilot/agent/tool/tool_registry.h"
#include "zorvpilot/device/device_agent_manager.h"
#include "zorvpilot/device/device_background_work.h"
#include "zorvpilot/device/device_message_handler.h"
#include "zorvpilot/agent/notification/agent_notification_hub.h"
#include "zorvpilot/device/device_notification_manager.h"
#include "zorvpilot/device/device_state_holder.h"
#include "zorvpilot/rpc/rpc_envelopes.h"
#include "zorvpilot/service/employee_manager.h"
#include "zorvpilot/service/scheduled_task_manager.h"
#include "zorvpilot/service/session_manager.h"

#include <QTimer>

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::devicetest;

namespace {

AiEmployeeEntity chattyEmployee(const QString &uuid, const test::FakeLlmServer &server,
                                std::optional<QString> current = std::nullopt) {
    AiEmployeeEntity e = fakes::deviceEmployee(uuid, std::nullopt, std::move(current));
    e.provider = QStringLiteral("openai");
    e.model = QStringLiteral("test-model");
    e.apiKey = QStringLiteral("SENTINEL-MANAGER-KEY");
    e.apiBaseUrl = zorv::pilot::testing::baseUrlFor(server, LlmProvider::OpenAi);
    e.systemPrompt = QStringLiteral("你是助手");
    return e;
}

void say(test::FakeLlmServer &server, const QString &text) {
    test::ScriptedReply reply;
    reply.text = QStringList{text};
    server.enqueue(QStringLiteral("v1/chat/completions"), test::FakeLlmReply::openAiStream(reply));
}

class DeviceAgentManagerTest : public fakes::TwoDeviceStoreTest {
protected:
    void SetUp() override {
        secrets = fakes::installMemorySecretStore();
        TwoDeviceStoreTest::SetUp();
        manager = &DeviceAgentManager::getInstance(idA());
        employees = &EmployeeManager::getInstance(idA());
    }
    void TearDown() override {
        for (const QString &id : made)
            test::run(manager->destroyAgentProxy(id));
        EXPECT_TRUE(test::waitUntil([&] { return DeviceBackgroundWork::settled(idA()); }));
        TwoDeviceStoreTest::TearDown();
    }
    // Stored as given: createEmployee would bind it to this device.
    void add(const AiEmployeeEntity &employee) {
        test::run(employees->saveEmployee(employee));
        made << employee.uuid;
    }
    QString failureOf(const std::function<void()> &run) {
        try {
            run();
        } catch (const RpcException &e) {
            return e.toString();
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        return QStringLiteral("(no failure)");
    }

    std::shared_ptr<MemorySecretStore> secrets;
    test::FakeLlmServer server;
    DeviceAgentManager *manager = nullptr;
    EmployeeManager *employees = nullptr;
    QStringList made;
};

} // namespace

TEST_F(DeviceAgentManagerTest, BindsToThisDeviceHandsOutOneProxyAndDestroysByVariant) {
    test::LogCapture log;
    add(chattyEmployee(QStringLiteral("e-local"), server));
    const auto proxy = test::run(manager->getOrCreateAgentProxy(QStringLiteral("e-local")));
    ASSERT_TRUE(proxy);
    EXPECT_TRUE(proxy->isLocal());
    EXPECT_EQ(test::run(employees->getEmployee(QStringLiteral("e-local")))->currentDeviceId, idA());
    // Every later call hands out the same proxy, the third as the second.
    for (int call = 2; call <= 4; ++call)
        EXPECT_EQ(test::run(manager->getOrCreateAgentProxy(QStringLiteral("e-local"))), proxy) << "call " << call;
    EXPECT_EQ(manager->localAgentCount(), 1);
    ASSERT_TRUE(manager->getLocalAgent(QStringLiteral("e-local")));

    // The agent got the employee's provider and answers through the proxy.
    say(server, QStringLiteral("我在"));
    MessageInput input{QStringLiteral("在吗")};
    input.id = QStringLiteral("q-1");
    EXPECT_EQ(test::run(proxy->sendMessage(input)), QStringLiteral("q-1"));
    ASSERT_TRUE(test::waitUntil([&] {
        const QList<AgentMessage> listed = test::run(proxy->getMessages());
        return listed.size() == 2 && listed.last().content == QStringLiteral("我在");
    }));

    // Another device named for an employee without a current device: a remote proxy.
    add(chattyEmployee(QStringLiteral("e-remote"), server));
    const auto remote = test::run(manager->getOrCreateAgentProxy(QStringLiteral("e-remote"), true, QStringLiteral("dev-x")));
    EXPECT_FALSE(remote->isLocal());
    EXPECT_EQ(remote->deviceId(), QStringLiteral("dev-x"));
    EXPECT_FALSE(test::run(employees->getEmployee(QStringLiteral("e-remote")))->currentDeviceId.has_value());
    EXPECT_EQ(test::run(manager->getOrCreateAgentProxy(QStringLiteral("e-remote"), true, QStringLiteral("dev-x"))), remote);
    EXPECT_FALSE(manager->getLocalAgent(QStringLiteral("e-remote")));
    const auto second = test::run(manager->getOrCreateAgentProxy(QStringLiteral("e-remote"), true, QStringLiteral("dev-y")));
    EXPECT_NE(second, remote);
    EXPECT_EQ(manager->getAgentProxy(QStringLiteral("e-remote")), remote); // the oldest

    // Destroying: one device's remote proxy, then keeping the local agent, then all.
    test::run(manager->destroyAgentProxy(QStringLiteral("e-remote"), false, QStringLiteral("dev-x")));
    EXPECT_TRUE(remote->isDisposed());
    EXPECT_FALSE(second->isDisposed());
    EXPECT_EQ(manager->getAgentProxy(QStringLiteral("e-remote")), second);
    test::run(manager->destroyAgentProxy(QStringLiteral("e-local"), true));
    EXPECT_EQ(manager->localAgentCount(), 1);
    EXPECT_FALSE(proxy->isDisposed());
    const auto rebuilt = test::run(manager->getOrCreateAgentProxy(QStringLiteral("e-local")));
    EXPECT_NE(rebuilt, proxy);
    test::run(manager->destroyAgentProxy(QStringLiteral("e-local")));
    EXPECT_EQ(manager->localAgentCount(), 0);
    EXPECT_TRUE(rebuilt->isDisposed());
    EXPECT_FALSE(log.contains(QStringLiteral("SENTINEL-MANAGER-KEY"))) << log.text().toStdString();
}

// An agent's warm-up (its skills loaded from the database) and its proxy's first load are
// work of the device: a device that says it has settled has finished them, so whoever ends
// the device after that wait closes no database under them.
TEST_F(DeviceAgentManagerTest, AWarmUpStartedWithAnAgentEndsBeforeTheDeviceSettles) {
    test::LogCapture log;
    add(chattyEmployee(QStringLiteral("e-warm"), server));
    const auto proxy = test::run(manager->getOrCreateAgentProxy(QStringLiteral("e-warm")));
    ASSERT_TRUE(proxy);
    ASSERT_TRUE(test::waitUntil([&] { return DeviceBackgroundWork::settled(idA()); }));
    EXPECT_TRUE(log.contains(QStringLiteral("技能系统初始化完成"))) << log.text().toStdString();
}

TEST_F(DeviceAgentManagerTest, OverlappingFirstRequestsShareOneAgentAndUnknownEmployeesFail) {
    add(chattyEmployee(QStringLiteral("e-twice"), server, idA()));
    auto first = manager->getOrCreateAgentProxy(QStringLiteral("e-twice"));
    auto second = manager->getOrCreateAgentProxy(QStringLiteral("e-twice"));
    const auto a = test::run(std::move(first));
    const auto b = test::run(std::move(second));
    EXPECT_EQ(a, b);
    EXPECT_EQ(manager->localAgentCount(), 1);
    // The kept agent's events reach the device's stream exactly once each.
    fakes::Drained<AgentEvent> stream(DeviceStateHolder::getInstance(idA()).onAgentEvent());
    AgentEvent marker;
    marker.type = AgentEventType::specChanged;
    manager->getLocalAgent(QStringLiteral("e-twice"))->onEvent().send(marker);
    ASSERT_TRUE(stream.waitForCount(1));
    EXPECT_EQ(stream.values().size(), 1);
    EXPECT_EQ(stream.values().first().fromDeviceId, idA());

    EXPECT_EQ(failureOf([&] { test::run(manager->getOrCreateAgentProxy(QStringLiteral("nobody"))); }),
              QStringLiteral("Employee not found: nobody"));
    // An employee bound to nothing that must start here fails before anything is stored.
    add(chattyEmployee(QStringLiteral("e-unbound"), server));
    EXPECT_EQ(failureOf([&] { test::run(manager->getOrCreateAgentProxy(QStringLiteral("e-unbound"), true, idA())); }),
              QStringLiteral("员工 e-unbound 的 currentDeviceId 为空，无法创建 Agent"));
    EXPECT_FALSE(manager->getLocalAgent(QStringLiteral("e-unbound")));
}

TEST_F(DeviceAgentManagerTest, AnAgentCallForAnUnknownEmployeeStartsAnAssistantAndAnEmptyIdIsRefused) {
    EXPECT_EQ(failureOf([&] { test::run(manager->ensureLocalAgentForRpc(QString())); }),
              QStringLiteral("RpcException: [1999] employeeId 不能为空"));
    EXPECT_EQ(test::run(employees->getEmployees()).size(), 0);

    // No device is connected: the lookup on other devices fails and so does the call.
    EXPECT_EQ(failureOf([&] { test::run(manager->ensureLocalAgentForRpc(QStringLiteral("e-new"))); }),
              QStringLiteral("未连接到服务器"));
}

TEST_F(DeviceAgentManagerTest, ScheduledTasksAndRememberedApprovalsReachTheStore) {
    add(chattyEmployee(QStringLiteral("e-tasks"), server, idA()));
    const auto agent = test::run(manager->ensureLocalAgentForRpc(QStringLiteral("e-tasks")));
    EXPECT_EQ(test::run(manager->ensureLocalAgentForRpc(QStringLiteral("e-tasks"))), agent);
    const auto tool =
        std::dynamic_pointer_cast<ScheduleTaskTool>(agent->toolRegistry().getTool(QStringLiteral("schedule_task")));
    ASSERT_TRUE(tool && tool->onCreateTask && tool->onListTasks && tool->onCancelTask);

    struct Case {
        const char *request;
        const char *type;
        const char *name;
        const char *taskType;
        const char *repeat;
    };
    const std::vector<Case> cases = {
        {R"({"name":"晨会","message":"开会","schedule":"0 9 * * 1-5","taskType":"task","repeatType":"once"})", "cron",
         "晨会", "task", "once"},
        {R"({"message":"喝水","schedule":"PT1H"})", "interval", "Scheduled task", "reminder", "recurring"},
    };
    QStringList ids;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request);
        const Json answer = test::run(tool->onCreateTask(Json::parse(c.request)));
        const QString id = answer["taskId"].get<QString>();
        ids << id;
        EXPECT_EQ(QUuid::fromString(id).version(), QUuid::Random);
        EXPECT_EQ(answer["name"], c.name);
        EXPECT_FALSE(answer["nextExecutionAt"].is_null());
        const QList<AiScheduledTaskEntity> stored = test::run(manager->scheduledTaskManager().getTasks(QStringLiteral("e-tasks")));
        const auto it = std::find_if(stored.begin(), stored.end(), [&](const auto &t) { return t.uuid == id; });
        ASSERT_NE(it, stored.end());
        EXPECT_EQ(it->scheduleType, QString::fromLatin1(c.type));
        EXPECT_EQ(it->taskType, QString::fromLatin1(c.taskType));
        EXPECT_EQ(it->repeatType, QString::fromLatin1(c.repeat));
        EXPECT_EQ(it->maxConsecutiveFailures, 5);
        EXPECT_EQ(Json::parse(it->taskConfig->toStdString())["action"], "sendMessage");
    }
    EXPECT_EQ(test::run(tool->onListTasks()).size(), 2);
    EXPECT_TRUE(test::run(tool->onCancelTask(ids[0])));
    EXPECT_TRUE(test::run(tool->onCancelTask(QStringLiteral("unknown-task"))));
    EXPECT_THROW(test::run(tool->onCreateTask(Json::parse(R"({"message":"x","schedule":"bogus"})"))), std::exception);

    // A remembered approval is written to the employee's record.
    PermissionRule rule;
    rule.tool = QStringLiteral("command_execute");
    rule.pattern = QStringLiteral("ls");
    agent->permissionManager()->addApproval(rule);
    ASSERT_TRUE(test::waitUntil([&] {
        const auto stored = test::run(employees->getEmployee(QStringLiteral("e-tasks")));
        return stored->permissionConfig && stored->permissionConfig->contains(QStringLiteral("command_execute"));
    }));
    // Another device's record with rules replaces the running agent's; an empty one does not.
    AiEmployeeEntity incoming = *test::run(employees->getEmployee(QStringLiteral("e-tasks")));
    incoming.permissionConfig = QString();
    manager->reloadPermissionConfig(QStringLiteral("e-tasks"), incoming);
    EXPECT_EQ(agent->permissionManager()->config()->whitelist.size(), 1);
    PermissionConfig two;
    two.whitelist = {rule, rule};
    two.blacklist = {rule};
    incoming.permissionConfig = two.toJsonString();
    test::LogCapture log;
    manager->reloadPermissionConfig(QStringLiteral("e-tasks"), incoming);
    EXPECT_EQ(agent->permissionManager()->config()->whitelist.size(), 2);
    EXPECT_TRUE(log.contains(QStringLiteral("Permission config reloaded for e-tasks (2 whitelist, 1 blacklist rules)")));
}

TEST(DeviceAgentFanOut, ALocalAgentsEventsReachTheOtherDeviceExceptStreamedText) {
    const auto secrets = fakes::installMemorySecretStore();
    DeviceRig rig;
    auto [a, b] = rig.addTwoConnected();
    ASSERT_TRUE(test::waitUntil([&] { return rig.identified(2); }));
    test::FakeLlmServer server;
    AiEmployeeEntity employee = chattyEmployee(QStringLiteral("e-fan"), server);
    test::run(EmployeeManager::getInstance(a.id).saveEmployee(employee));
    DeviceAgentManager &manager = DeviceAgentManager::getInstance(a.id);
    auto heard = std::make_shared<QList<LanMessage>>();
    Subscription listening = DeviceStateHolder::getInstance(b.id).onLanMessage().subscribe(
        [heard](const LanMessage &m) { heard->append(m); });
    auto own = std::make_shared<QList<AgentEvent>>();
    Subscription local = DeviceStateHolder::getInstance(a.id).onAgentEvent().subscribe(
        [own](const AgentEvent &e) { own->append(e); });

    const auto proxy = test::run(a.client->getOrCreateAgentProxy(QStringLiteral("e-fan")));
    say(server, QStringLiteral("远方的回答 🌏"));
    MessageInput input{QStringLiteral("你好")};
    input.id = QStringLiteral("fan-1");
    test::run(proxy->sendMessage(input));
    // The completed reply reaches B with its text.
    auto replyFor = [&]() -> std::optional<Json> {
        for (const LanMessage &m : *heard)
            if (m.type == LanMessageType::agentMessageStatusChanged && m.content) {
                const Json content = Json::parse(m.content->toStdString());
                if (content["data"].contains("content") && content["data"]["content"] == "远方的回答 🌏")
                    return content;
            }
        return std::nullopt;
    };
    ASSERT_TRUE(test::waitUntil([&] { return replyFor().has_value(); }));
    EXPECT_EQ((*replyFor())["employeeId"], "e-fan");
    EXPECT_EQ((*replyFor())["data"]["role"], "assistant");
    EXPECT_EQ((*replyFor())["data"]["metadata"]["deviceId"], a.id.toStdString());
    // Streamed pieces stay on A: they are on its own stream but no LAN message carries them.
    EXPECT_TRUE(std::any_of(own->begin(), own->end(), [](const AgentEvent &e) { return e.type == AgentEventType::streamDelta; }));
    for (const LanMessage &m : *heard)
        if (m.content && m.fromId == a.id) {
            EXPECT_FALSE(m.content->contains(QStringLiteral("\"type\":\"streamDelta\""))) << m.content->toStdString();
        }
    // The session summary follows the reply.
    ASSERT_TRUE(test::waitUntil([&] {
        return std::any_of(heard->begin(), heard->end(),
                           [](const LanMessage &m) { return m.type == LanMessageType::agentSessionSummaryChanged; });
    }));

    // A batch of three unreceived messages with one reply: one more unread on A.
    AgentNotificationHub &hub = DeviceStateHolder::getInstance(a.id).notificationHub();
    const int before = hub.getUnreadCount(QStringLiteral("e-other"));
    QList<Json> batch;
    for (const char *role : {"user", "assistant", "user"}) {
        AgentMessage m;
        m.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        m.role = QString::fromLatin1(role);
        m.content = QStringLiteral("批量");
        batch.append(m.toMap());
    }
    test::run(manager.onUnreceivedMessagesBatch(QStringLiteral("e-other"), b.id, batch));
    EXPECT_EQ(hub.getUnreadCount(QStringLiteral("e-other")), before + 1);
    test::run(manager.destroyAgentProxy(QStringLiteral("e-fan")));

    // An agent call for an employee that no online device knows starts an assistant on B.
    DeviceAgentManager &onB = DeviceAgentManager::getInstance(b.id);
    const auto started = test::run(onB.ensureLocalAgentForRpc(QStringLiteral("e-asked")));
    ASSERT_TRUE(started);
    const auto created = test::run(EmployeeManager::getInstance(b.id).getEmployee(QStringLiteral("e-asked")));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->name, QStringLiteral("AI Assistant"));
    EXPECT_EQ(created->role, QStringLiteral("assistant"));
    EXPECT_EQ(created->currentDeviceId, b.id);
    test::run(onB.destroyAgentProxy(QStringLiteral("e-asked")));
}

// A message a scheduled task queues is no news for this device's own notifications: it still
// goes out on the event stream and to the other devices, but the hub and the latest-message
// cache hear only the user's own messages.
TEST(DeviceAgentFanOut, AScheduledTasksQueuedMessageReachesTheStreamAndPeersButIsNotAnnounced) {
    const auto secrets = fakes::installMemorySecretStore();
    DeviceRig rig;
    auto [a, b] = rig.addTwoConnected();
    ASSERT_TRUE(test::waitUntil([&] { return rig.identified(2); }));
    test::FakeLlmServer server;
    const QString employee = QStringLiteral("e-sched");
    test::run(EmployeeManager::getInstance(a.id).saveEmployee(chattyEmployee(employee, server)));
    auto heardOnB = std::make_shared<QStringList>();
    Subscription listening = DeviceStateHolder::getInstance(b.id).onLanMessage().subscribe(
        [heardOnB](const LanMessage &m) {
            if (m.type == LanMessageType::agentMessageStatusChanged && m.content)
                heardOnB->append(*m.content);
        });
    auto announced = std::make_shared<QStringList>();
    AgentNotificationSubscription hubListener =
        DeviceStateHolder::getInstance(a.id).notificationHub().subscribeMessages(
            [announced](const AgentMessageArrivedEvent &e) { announced->append(e.message.id); });
    // What the latest-message cache held just after each queued message's event was handled.
    auto latestAfterQueued = std::make_shared<QHash<QString, QString>>();
    auto queuedOnStream = std::make_shared<QStringList>();
    const QString deviceA = a.id;
    Subscription own = DeviceStateHolder::getInstance(a.id).onAgentEvent().subscribe(
        [=](const AgentEvent &e) {
            if (e.type != AgentEventType::messageStatusChanged || e.data.value("status", "") != "queued")
                return;
            const QString id = QString::fromStdString(e.data.value("messageId", std::string()));
            queuedOnStream->append(id);
            QTimer::singleShot(0, [=] {
                const auto latest = DeviceNotificationManager::getInstance(deviceA).latestMessage(employee, deviceA);
                latestAfterQueued->insert(id, latest ? latest->id : QStringLiteral("(none)"));
            });
        });

    const auto proxy = test::run(a.client->getOrCreateAgentProxy(employee));
    struct Case {
        const char *id;
        std::optional<Json> metadata;
        bool announcedHere;
    };
    const Case cases[] = {
        {"sched-1", Json{{"trigger", "scheduled_task"}, {"taskId", "t-1"}}, false},
        {"plain-1", std::nullopt, true},
        {"other-trigger-1", Json{{"trigger", "manual"}}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        say(server, QStringLiteral("回答 ") + QString::fromLatin1(c.id));
        MessageInput input{QStringLiteral("定时提醒：喝水 💧")};
        input.id = QString::fromLatin1(c.id);
        input.metadata = c.metadata;
        test::run(proxy->sendMessage(input));
        const QString id = QString::fromLatin1(c.id);
        ASSERT_TRUE(test::waitUntil([&] { return latestAfterQueued->contains(id); }));
        EXPECT_TRUE(queuedOnStream->contains(id));
        // B hears the queued status with the message's content either way.
        ASSERT_TRUE(test::waitUntil([&] {
            return std::any_of(heardOnB->begin(), heardOnB->end(), [&](const QString &content) {
                return content.contains(QStringLiteral("\"messageId\":\"") + id + u'"') &&
                       content.contains(QStringLiteral("\"status\":\"queued\""));
            });
        }));
        // Wait for the reply, so the next case starts on an idle agent.
        ASSERT_TRUE(test::waitUntil([&] {
            return std::any_of(heardOnB->begin(), heardOnB->end(), [&](const QString &content) {
                return content.contains(QStringLiteral("回答 ") + id);
            });
        }));
        test::pump();
        EXPECT_EQ(announced->contains(id), c.announcedHere);
        EXPECT_EQ(latestAfterQueued->value(id) == id, c.announcedHere) << latestAfterQueued->value(id).toStdString();
    }
    test::run(a.client->destroyAgentProxy(employee));
}

TEST_F(DeviceAgentManagerTest, TheMessageHandlerKeepsARemoteProxysMirrorAndHandsOnBatches) {
    add(chattyEmployee(QStringLiteral("e-far"), server));
    const auto proxy = test::run(manager->getOrCreateAgentProxy(QStringLiteral("e-far"), true, QStringLiteral("dev-x")));
    DeviceMessageHandler &handler = DeviceMessageHandler::getInstance(idA());
    auto send = [&](LanMessageType type, const Json &content) {
        LanMessage m;
        m.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        m.type = type;
        m.fromId = QStringLiteral("dev-x");
        m.content = QString::fromStdString(content.dump());
        handler.handleMessage(m);
    };
    auto event = [](const char *type, Json data) {
        Json content = Json::object();
        content["employeeId"] = "e-far";
        content["type"] = type;
        content["data"] = std::move(data);
        return content;
    };
    send(LanMessageType::toolCallStart, event("toolCallStart", Json::parse(R"({"toolCallId":"c1","toolName":"ls"})")));
    EXPECT_TRUE(proxy->remoteCallingToolIds().contains(QStringLiteral("c1")));
    send(LanMessageType::agentStatusChanged,
         event("agentStatusChanged", Json::parse(R"({"status":"processing","currentProcessingMessageId":"m1","queuedMessageIds":["q1","q2"]})")));
    EXPECT_EQ(proxy->remoteProcessingMessageId(), QStringLiteral("m1"));
    EXPECT_EQ(proxy->remoteQueuedMessageIds(), (QStringList{QStringLiteral("q1"), QStringLiteral("q2")}));
    send(LanMessageType::toolCallResult, event("toolCallResult", Json::parse(R"({"toolCallId":"c1","result":"ok"})")));
    EXPECT_FALSE(proxy->remoteCallingToolIds().contains(QStringLiteral("c1")));
    send(LanMessageType::agentStatusChanged, event("agentStatusChanged", Json::parse(R"({"status":"idle"})")));
    EXPECT_FALSE(proxy->remoteProcessingMessageId().has_value());
    EXPECT_TRUE(proxy->remoteQueuedMessageIds().isEmpty());

    // A batch of unreceived messages: one reply counts as unread; the newest is the latest.
    AgentNotificationHub &hub = DeviceStateHolder::getInstance(idA()).notificationHub();
    const int before = hub.getUnreadCount(QStringLiteral("e-far"));
    Json batch = Json::object();
    batch["employeeId"] = "e-far";
    Json messages = Json::array();
    for (int i = 0; i < 3; ++i) {
        AgentMessage m;
        m.id = QStringLiteral("b-%1").arg(i);
        m.role = i == 1 ? QStringLiteral("assistant") : QStringLiteral("user");
        m.content = QStringLiteral("批量 %1").arg(i);
        m.createdAt = Moment::fromMillisecondsSinceEpoch(1'700'000'000'000 + i);
        messages.push_back(m.toMap());
    }
    batch["messages"] = messages;
    send(LanMessageType::agentUnreceivedMessagesBatch, batch);
    ASSERT_TRUE(test::waitUntil([&] { return hub.getUnreadCount(QStringLiteral("e-far")) == before + 1; }));
}
