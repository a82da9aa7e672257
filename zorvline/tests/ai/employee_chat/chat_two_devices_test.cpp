// A conversation with an employee that runs on a second device with its own agent
// database, over a real LAN hub on 127.0.0.1: the load through the remote proxy, the pull
// of its messages, a permission request answered across the hub, the sequence report, the
// phone's device name, an answer that cannot reach the owner, and a move to this device.
#include "chat_controller_fixture.h"
#include "testsupport/device_work_wait.h"
#include "features/ai/service/employee/device_switch_service.h"
#include "zorvline_shared/secret_store.h"
#include "zorvpilot/agent/entity/agent_permission_request.h"
#include "zorvpilot/agent/impl/agent_impl.h"
#include "zorvpilot/device/device_agent_manager.h"
#include "zorvpilot/device/device_connection_manager.h"
#include "zorvpilot/device/device_rpc_handler.h"
#include "zorvpilot/lan/lan_client_service.h"
#include "zorvpilot/rpc/remote_call_server.h"
#include "zorvpilot/lan/lan_host_service.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/persistence/stores/message_store.h"
#include "zorvpilot/utils/agent_clock.h"

#include <QHostAddress>
#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::test;

namespace {

class ChatTwoDevicesTest : public ChatControllerTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        test::run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
        workPath = workDir.path();
        hub = std::make_unique<pilot::LanHostServiceImpl>(pilot::AgentClock::system(), &SecretStore::instance());
        test::run(hub->start(0, hubFiles.path(), QHostAddress(QHostAddress::LocalHost)));
        otherId = QStringLiteral("device-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        client = &join(spaceId, agentDir.path());
        other = &join(otherId, otherDir.path());
        test::run(other->updateDeviceInfo(pilot::DeviceInfoConfig{ccText("书房电脑 🖥️")}));
        ASSERT_TRUE(waitUntil([&] { return sees(*client, otherId) && sees(*other, spaceId); }));
    }
    void TearDown() override {
        // A conversation's reload still asking the owner over the hub ends before its page goes:
        // the disconnect below would otherwise leave it waiting for an answer that never comes.
        for (auto *c : controllers)
            EXPECT_TRUE(waitUntil([c] { return !c->reloadBusy(); }, std::chrono::seconds(30))) << "a reload outlived the case";
        for (auto *c : controllers)
            if (!c->isDisposed())
                c->onDispose();
        qDeleteAll(controllers);
        controllers.clear();
        for (const QString &id : employees) {
            test::run(client->destroyAgentProxy(id));
            test::run(other->destroyAgentProxy(id));
        }
        QStringList devices;
        for (pilot::DeviceClient *c : {client, other})
            if (c) {
                test::run(c->disconnect());
                devices << c->deviceId();
            }
        EXPECT_TRUE(test::endDevicesAsTheProgramDoes(devices)) << "the devices' work outlived the case";
        test::run(hub->stop());
        ServiceTest::TearDown();
    }
    pilot::DeviceClient &join(const QString &id, const QString &dir) {
        test::run(SecretStore::instance().write(pilot::LanClientServiceImpl::clientKeyName(id), hub->lanKey()));
        pilot::DeviceClient &c = pilot::DeviceClient::getInstance(id);
        test::run(c.initialize(pilot::DeviceClientConfig{dir, QStringLiteral("127.0.0.1"), int(hub->hostPort()), ccText("对话")}));
        test::run(c.connect());
        return c;
    }
    static bool sees(pilot::DeviceClient &c, const QString &id) {
        for (const pilot::LanDeviceInfo &d : test::run(c.getOnlineDevices()))
            if (d.id == id)
                return true;
        return false;
    }
    // Made on the other device only: this device learns of it when the conversation loads.
    pilot::AiEmployeeEntity remoteEmployee(const QString &name) {
        pilot::AiEmployeeEntity e;
        e.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        e.name = name;
        e.provider = QStringLiteral("openai");
        e.model = QStringLiteral("test-model");
        e.apiKey = QStringLiteral("sk-remote-test");
        e.apiBaseUrl = server.baseUrl() + QStringLiteral("/v1");
        e.workPath = workPath;
        e.currentDeviceId = otherId;
        e.deviceId = otherId;
        test::run(other->employeeManager().saveEmployee(e));
        employees << e.uuid;
        return e;
    }
    static bool holdsCard(const ChatControllerBase &c, const QString &requestId) {
        for (const ChatMessage &m : c.messages())
            if (m.type == ChatMessageType::permissionRequest && m.metadataText("requestId") == requestId)
                return true;
        return false;
    }

    QTemporaryDir hubFiles, otherDir;
    std::unique_ptr<pilot::LanHostServiceImpl> hub;
    QString otherId;
    pilot::DeviceClient *other = nullptr;
};

} // namespace

// What the conversation does with the record, the proxy, answers the owner refuses and the move.
TEST_F(ChatTwoDevicesTest, AnEmployeeOfTheOtherDeviceIsBoundThroughTheHubAndMovedHere) {
    const auto e = remoteEmployee(ccText("远程助手"));
    ASSERT_FALSE(test::run(client->employeeManager().getEmployee(e.uuid)));

    auto &c = loaded(e.uuid);
    ASSERT_TRUE(c.agentProxy());
    EXPECT_FALSE(c.agentProxy()->isLocal());
    EXPECT_EQ(c.agentProxy()->deviceId(), otherId);
    ASSERT_TRUE(c.employee());
    EXPECT_EQ(c.employee()->currentDeviceId, otherId);
    EXPECT_TRUE(test::run(client->employeeManager().getEmployee(e.uuid))) << "the record came over the hub";
    EXPECT_EQ(c.connectionState(), pilot::DeviceConnectionState::connected) << "the owner is online";

    // The phone names the device the employee runs on.
    auto &phone = loaded<mobile::ChatViewController>(e.uuid);
    test::run(phone.resolveDeviceName(client));
    EXPECT_EQ(phone.deviceName(), ccText("书房电脑 🖥️"));

    // An answer the owner does not take fails, is not recorded and leaves the card answerable.
    pilot::RemoteCallServer *owner = pilot::DeviceConnectionManager::getInstance(otherId).rpcServer();
    ASSERT_TRUE(owner);
    // From here on the owner refuses every agent call.
    for (const QString &method : pilot::DeviceRpcHandler::agentMethodNames())
        owner->registerMethod(method, [](Json) -> QCoro::Task<std::optional<Json>> {
            throw std::runtime_error("不接受这个回答");
            co_return std::nullopt;
        });
    // A load still under way from before could hear "no question pending" and settle the card
    // injected below as resolved: one load against the refusing owner, and no reload left.
    test::run(c.loadMessages());
    ASSERT_TRUE(test::waitUntil([&] { return !c.reloadBusy(); }, std::chrono::seconds(30)));
    pilot::AgentPermissionRequest request;
    request.requestId = QStringLiteral("perm_remote_1");
    request.functionName = QStringLiteral("command_execute");
    request.description = ccText("工具 \"command_execute\" 请求执行权限");
    request.permissionType = QStringLiteral("command_execute");
    request.data = Json{{"toolName", "command_execute"}, {"arguments", {{"command", "echo 远程"}}}};
    c.injectPermissionMessage(request);
    toasts.clear();
    bool failed = false;
    try {
        test::run(c.handlePermissionDecision(request.requestId, PermissionDecision::allowOnce));
    } catch (const std::exception &) {
        failed = true;
    }
    EXPECT_TRUE(failed);
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_TRUE(toasts[0].startsWith(ccText("权限请求决策失败: "))) << toasts[0].toStdString();
    EXPECT_FALSE(c.permissionDecisions().contains(request.requestId));
    EXPECT_TRUE(holdsCard(c, request.requestId));
    failed = false;
    try {
        test::run(c.handleConfirmDecision(QStringLiteral("confirm_remote_1"), QStringLiteral("a")));
    } catch (const std::exception &) {
        failed = true;
    }
    EXPECT_TRUE(failed);
    ASSERT_EQ(toasts.size(), 2);
    EXPECT_TRUE(toasts[1].startsWith(ccText("确认请求决策失败: ")));

    // A resend the owner does not take shows the message exhausted with the error.
    ChatMessage asked = ChatMessage::user(ccText("再试一次"));
    failed = false;
    try {
        test::run(c.resendMessage(asked));
    } catch (const std::exception &) {
        failed = true;
    }
    EXPECT_TRUE(failed);

    // Moved to this device: the conversation rebinds to a local agent, decisions and seen
    // items start empty, token counts stay, and the employee answers here.
    client->onAgentEvent().send([&] {
        pilot::AgentEvent ev;
        ev.type = pilot::AgentEventType::toolPermissionResponse;
        ev.employeeId = e.uuid;
        ev.data = Json{{"requestId", "perm_other"}, {"decision", "deny"}};
        return ev;
    }());
    client->onAgentEvent().send([&] {
        pilot::AgentEvent ev;
        ev.type = pilot::AgentEventType::tokenUsageUpdated;
        ev.employeeId = e.uuid;
        ev.data = Json{{"sessionUsage", {{"promptTokens", 40}, {"completionTokens", 2}, {"totalTokens", 42}}}};
        return ev;
    }());
    ASSERT_TRUE(waitUntil([&] { return c.permissionDecisions().contains(QStringLiteral("perm_other")) && c.sessionUsage().totalTokens == 42; }));
    test::run(DeviceSwitchService::switchDevice(*c.employee(), spaceId));
    EXPECT_EQ(test::run(client->employeeManager().getEmployee(e.uuid))->currentDeviceId, spaceId);
    EXPECT_EQ(test::run(client->employeeManager().getEmployee(e.uuid))->deviceId, spaceId);
    EXPECT_EQ(test::run(other->employeeManager().getEmployee(e.uuid))->currentDeviceId, spaceId) << "announced to the other device";
    test::run(c.onDeviceSwitched());
    ASSERT_TRUE(c.agentProxy());
    EXPECT_TRUE(c.agentProxy()->isLocal());
    EXPECT_TRUE(c.permissionDecisions().isEmpty());
    EXPECT_TRUE(c.seenItems().spec.isEmpty() && c.seenItems().todo.isEmpty() && c.seenItems().groupCreated.isEmpty());
    EXPECT_EQ(c.sessionUsage().totalTokens, 42);
    EXPECT_EQ(c.connectionState(), pilot::DeviceConnectionState::connected);

    server.enqueue(QStringLiteral("v1/chat/completions"), ccStream({ccText("现在在这台电脑上 💻")}));
    test::run(c.sendMessage(ccText("你在哪")));
    ASSERT_TRUE(waitUntil([&] {
        return !c.messages().isEmpty() && c.messages().last().content == ccText("现在在这台电脑上 💻");
    }, std::chrono::seconds(20)));
    const QString report = test::run(c.analyzeMessageSequence());
    EXPECT_TRUE(report.contains(ccText("员工: 远程助手")));
    EXPECT_TRUE(report.contains(ccText("序列正常"))) << report.toStdString();
}

// A message written here goes through the remote proxy to the owner's agent, which answers
// with the scripted LLM server there; the answer shows in this device's conversation and the
// owner keeps both in its own database.
TEST_F(ChatTwoDevicesTest, AMessageWrittenHereIsAnsweredByTheOwnersAgentAndShownHere) {
    const auto e = remoteEmployee(ccText("远程写手"));
    auto &c = loaded(e.uuid);
    ASSERT_TRUE(c.agentProxy());
    ASSERT_FALSE(c.agentProxy()->isLocal());
    server.enqueue(QStringLiteral("v1/chat/completions"), ccStream({ccText("你好，"), ccText("书房电脑在回答 🖥️")}));
    test::run(c.sendMessage(ccText("你在哪台设备上？")));
    ASSERT_TRUE(waitUntil([&] {
        return !c.messages().isEmpty() && c.messages().last().content == ccText("你好，书房电脑在回答 🖥️");
    }, std::chrono::seconds(20)));
    EXPECT_EQ(server.requests().size(), 1) << "asked once, by the owner's agent";

    const std::shared_ptr<pilot::AgentImpl> there = pilot::DeviceAgentManager::getInstance(otherId).getLocalAgent(e.uuid);
    ASSERT_TRUE(there) << "the agent runs on the owner";
    QStringList held;
    const QList<pilot::AgentMessage> ownersMessages = test::run(there->getSessionMessages());
    for (const pilot::AgentMessage &m : ownersMessages)
        held << m.content.value_or(QString());
    EXPECT_EQ(held, (QStringList{ccText("你在哪台设备上？"), ccText("你好，书房电脑在回答 🖥️")}));
    // The owner's store holds the conversation's session id with the text sent from here.
    ASSERT_FALSE(ownersMessages.isEmpty());
    const std::optional<pilot::ChatMessage> sent =
        test::run(pilot::MessageStore(pilot::DatabaseManager::getInstance(otherId)).find(ownersMessages.first().id));
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->metadata.value_or(Json::object()).value("sessionId", Json()), c.sessionId().toStdString());
    EXPECT_FALSE(pilot::DeviceAgentManager::getInstance(spaceId).getLocalAgent(e.uuid)) << "none runs here";
    const QString report = test::run(c.analyzeMessageSequence());
    EXPECT_TRUE(report.contains(ccText("序列正常"))) << report.toStdString();
}
