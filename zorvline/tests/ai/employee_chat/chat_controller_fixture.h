/*
 * Builds the conversation controllers that the chat tests drive. SetUp selects the test's space,
 * initializes its device client on a temporary directory and makes the work path. A test then
 * saves an employee that points at the scripted server, queues replies on that server and opens a
 * controller for the employee. Controllers and employee ids are recorded as they are made, so that
 * TearDown can release them in order.
 */
#pragma once
// A conversation controller over this device's real agent database and agent, answered by
// the scripted LLM server on 127.0.0.1.
#include "../../../../zorvpilot/tests/fake_agent_clock.h"
#include "../../service/service_fixture.h"
#include "testsupport/device_work_wait.h"
#include "fake_llm_server/fake_llm_server.h"
#include "features/ai/ui/chat/chat_view_controller.h"
#include "core/space/space_config_service.h"
#include "zorvpilot/agent/client/cached_agent_proxy.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/service/employee_manager.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUuid>

namespace zorv::test {

inline QString ccText(const char *s) { return QString::fromUtf8(s); }

inline FakeLlmReply ccStream(const QStringList &text, const QList<ScriptedToolCall> &calls = {},
                             std::optional<ScriptedUsage> usage = std::nullopt) {
    ScriptedReply reply;
    reply.text = text;
    reply.toolCalls = calls;
    reply.usage = usage;
    return FakeLlmReply::openAiStream(reply);
}

class ChatControllerTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        test::run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
        client = &pilot::DeviceClient::getInstance(spaceId);
        test::run(client->initialize(pilot::DeviceClientConfig{agentDir.path(), QString(), 9090, std::nullopt}));
        workPath = workDir.path() + QStringLiteral("/项目");
        QDir().mkpath(workPath);
    }
    // Controllers go first, while the agent proxies they were loaded with still exist. A test may
    // have disposed one itself, so onDispose runs just for the others.
    void TearDown() override {
        for (auto *c : controllers)
            if (!c->isDisposed())
                c->onDispose();
        qDeleteAll(controllers);
        controllers.clear();
        for (const QString &id : employees)
            test::run(client->destroyAgentProxy(id));
        // The conversations' writes through (messages, read marks, summaries) end before the
        // device's database closes.
        EXPECT_TRUE(endDevicesAsTheProgramDoes({spaceId})) << "the device's work outlived the case";
        ServiceTest::TearDown();
    }
    // Returns a copy of what was saved: a test that then changes a field, such as
    // permissionConfig, must call saveEmployee again. Without a device the employee belongs to
    // this one, whose id is spaceId.
    pilot::AiEmployeeEntity employee(const QString &name, std::optional<QString> device = std::nullopt) {
        pilot::AiEmployeeEntity e;
        e.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        e.name = name;
        e.provider = QStringLiteral("openai");
        e.model = QStringLiteral("test-model");
        e.apiKey = QStringLiteral("sk-chat-test");
        // With this suffix the chat requests arrive as v1/chat/completions, the path under which
        // tests queue replies.
        e.apiBaseUrl = server.baseUrl() + QStringLiteral("/v1");
        e.systemPrompt = ccText("你是助手");
        e.workPath = workPath;
        e.currentDeviceId = device.value_or(spaceId);
        e.deviceId = e.currentDeviceId;
        test::run(client->employeeManager().saveEmployee(e));
        employees << e.uuid;
        return e;
    }
    // The fixture owns the controller, and the reference holds until TearDown. Nothing is loaded
    // yet, so a test can add listeners before loadSession. Two controllers for one employee share
    // a session id: employee "a" gives "session-a".
    template <typename C = desktop::ChatViewController>
    C &controller(const QString &employeeId, std::shared_ptr<pilot::AgentClock> clock = {}) {
        auto *c = new C(employeeId, QStringLiteral("session-") + employeeId, std::move(clock));
        c->onToast = [this](const QString &t) { toasts << t; };
        controllers << c;
        return *c;
    }
    template <typename C = desktop::ChatViewController>
    C &loaded(const QString &employeeId, std::shared_ptr<pilot::AgentClock> clock = {}) {
        C &c = controller<C>(employeeId, std::move(clock));
        test::run(c.loadSession());
        return c;
    }

    QTemporaryDir agentDir, workDir;
    QString workPath;
    pilot::DeviceClient *client = nullptr;
    FakeLlmServer server;
    QStringList employees;
    QList<ChatControllerBase *> controllers;
    QStringList toasts;
};

} // namespace zorv::test
