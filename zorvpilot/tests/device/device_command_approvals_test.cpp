// Stdio commands that reach this device from another one: two devices on a real hub on
// 127.0.0.1, the approvals kept in device A's stored configuration.
#include "device/device_rpc_fixture.h"
#include "zorvpilot/device/device_agent_manager.h"
#include "zorvpilot/device/device_command_approvals.h"
#include "zorvpilot/device/device_config_manager.h"
#include "zorvpilot/device/device_registry.h"
#include "zorvpilot/persistence/entities/ai_employee_skill_entity.h"
#include "zorvpilot/service/employee_manager.h"
#include "zorvpilot/skill/mcp/mcp_command_approval.h"

#include "persistence/agent_database_fixture.h"
#include "testsupport/test_support.h"
#include "zorvpilot/persistence/database_manager.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::devicetest;

namespace {

constexpr const char *kApprovalAtQuitChild = "command-approval-at-quit";

McpServerConfig approvalAtQuitServer(const char *script) {
    return McpServerConfig::stdio(QStringLiteral("tool"), QStringLiteral("/usr/bin/node"), QStringList{QString::fromLatin1(script)},
                                  std::nullopt);
}

// A program whose user approves two commands as they quit, in one turn; the device's database in
// ZORV_TEST_AGENT_DIR under the id ZORV_TEST_DEVICE: 0 once its loop has ended, 2 when the
// database did not open.
const test::ChildMode approvalAtQuitChild(kApprovalAtQuitChild, [] {
    const QString id = qEnvironmentVariable("ZORV_TEST_DEVICE");
    try {
        test::run(DatabaseManager::getInstance(id).initialize(qEnvironmentVariable("ZORV_TEST_AGENT_DIR")));
        test::run(DeviceCommandApprovals::forDevice(id).attach());
    } catch (...) {
        return 2;
    }
    QTimer::singleShot(0, [] {
        McpCommandApproval::instance().approve(approvalAtQuitServer("first.js"));
        McpCommandApproval::instance().approve(approvalAtQuitServer("second.js"));
        QCoreApplication::quit();
    });
    return QCoreApplication::exec();
});

class DeviceCommandApprovalsTest : public DeviceRpcTest {
protected:
    void SetUp() override {
        McpCommandApproval::instance().reset();
        DeviceRpcTest::SetUp();
    }
    void TearDown() override {
        a->client->setCommandApprovalCallback({});
        test::run(DeviceCommandApprovals::forDevice(a->id).flush()); // what the case approved is written
        McpCommandApproval::instance().reset();
    }
    QStringList storedOnA() {
        test::run(DeviceCommandApprovals::forDevice(a->id).flush());
        const DeviceConfigEntity config = test::run(DeviceConfigManager::getInstance(a->id).getDeviceConfig());
        QStringList keys;
        for (const Json &key : config.deviceInfo.metadata.value(DeviceCommandApprovals::kMetadataKey, Json::array()))
            keys << key.get<QString>();
        return keys;
    }
    // Approved, or the refusal's text.
    QString outcomeOf(const McpServerConfig &config) {
        try {
            test::run(McpCommandApproval::instance().ensureApproved(config));
            return QStringLiteral("approved");
        } catch (const McpCommandNotApprovedError &error) {
            return QString::fromUtf8(error.what());
        }
    }
    static McpServerConfig server(const char *name, const char *command, QStringList args = {}, McpTextMap env = {}) {
        return McpServerConfig::stdio(QString::fromLatin1(name), QString::fromUtf8(command), args,
                                      env.empty() ? std::nullopt : std::optional<McpTextMap>(env));
    }
};

TEST_F(DeviceCommandApprovalsTest, ApprovalsLiveInTheDeviceConfigurationAndAreCheckedAfterARestart) {
    const McpServerConfig saved = server("saved", "/usr/bin/node", {QStringLiteral("server.js")});
    const McpServerConfig other = server("saved", "/usr/bin/node", {QStringLiteral("other.js")});
    EXPECT_FALSE(McpCommandApproval::instance().isApproved(saved));
    // Saved on this device: approved at once and written to the configuration.
    McpCommandApproval::instance().approve(saved);
    EXPECT_EQ(storedOnA(), QStringList{McpCommandApproval::fingerprint(saved)});
    // A restart of the process reads them back; another argument list is another command line.
    McpCommandApproval::instance().reset();
    EXPECT_FALSE(McpCommandApproval::instance().isApproved(saved));
    test::run(DeviceCommandApprovals::forDevice(a->id).attach());
    EXPECT_TRUE(McpCommandApproval::instance().isApproved(saved));
    EXPECT_FALSE(McpCommandApproval::instance().isApproved(other));
    EXPECT_EQ(outcomeOf(other), QStringLiteral("MCP 服务器命令未在本机确认: /usr/bin/node"));
    // The other keys of the device's metadata stay.
    const DeviceConfigEntity config = test::run(DeviceConfigManager::getInstance(a->id).getDeviceConfig());
    EXPECT_TRUE(config.deviceInfo.metadata.is_object());
    McpCommandApproval::instance().revoke(saved);
    EXPECT_TRUE(storedOnA().isEmpty());
}

TEST_F(DeviceCommandApprovalsTest, ACommandFromAPeerWaitsForThisDevicesUserAndIsRefusedWithoutOne) {
    // The question names the sender as the hub lists it.
    QString sender;
    for (const LanDeviceInfo &device : test::run(DeviceRegistry::getInstance(a->id).getOnlineDevices()))
        if (device.id == b->id || device.deviceId == b->id)
            sender = device.name && !device.name->isEmpty() ? *device.name : b->id;
    ASSERT_FALSE(sender.isEmpty()) << test::run(DeviceRegistry::getInstance(a->id).getOnlineDevices()).size();
    // The question reads the name from A's device cache, which the hub's list fills: a refresh
    // that ran before B had registered (a loaded machine) left B out of it.
    test::run(DeviceRegistry::getInstance(a->id).refreshDeviceList());
    ASSERT_TRUE(test::waitUntil([&] {
        for (const LanDeviceInfo &device : DeviceRegistry::getInstance(a->id).cachedDevices())
            if ((device.id == b->id || device.deviceId == b->id) &&
                (device.name && !device.name->isEmpty() ? *device.name : b->id) == sender)
                return true;
        return false;
    }));
    // B hands A a skill record with a stdio server; only the merge runs, nothing starts.
    const McpServerConfig pushed = server("tool", "/opt/工具/mcp server", {QStringLiteral("--port"), QStringLiteral("two words")},
                                          {{QStringLiteral("API_TOKEN"), QStringLiteral("very-secret-value")}});
    AiEmployeeSkillEntity skill;
    skill.uuid = QStringLiteral("sk-mcp");
    skill.employeeId = QStringLiteral("e-1");
    skill.name = QStringLiteral("tool");
    skill.skillType = QStringLiteral("mcp");
    skill.config = McpServerConfig::toJsonString({pushed});
    EXPECT_EQ(call("hostSyncSkills", Json{{"skills", Json::array({skill.toMap()})}}), (Json{{"count", 1}}));

    // No callback: refused, and not remembered as refused.
    EXPECT_EQ(outcomeOf(pushed), QStringLiteral("MCP 服务器命令未在本机确认: /opt/工具/mcp server"));

    QList<DeviceCommandApprovalRequest> asked;
    bool answer = false;
    a->client->setCommandApprovalCallback([&](DeviceCommandApprovalRequest request) -> QCoro::Task<bool> {
        asked.append(request);
        co_return answer;
    });
    EXPECT_EQ(outcomeOf(pushed), QStringLiteral("MCP 服务器命令未在本机确认: /opt/工具/mcp server"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].deviceName, sender);
    EXPECT_EQ(asked[0].commandLine, QStringLiteral(R"(API_TOKEN=… "/opt/工具/mcp server" --port "two words")"));
    EXPECT_TRUE(storedOnA().isEmpty());

    // A command B sets on A's agent directly; the user allows it this time.
    answer = true;
    const McpServerConfig direct = server("direct", "/nonexistent/zorv-mcp", {QStringLiteral("a;b")});
    EXPECT_EQ(call("agentSetMcpConfigs", Json{{"employeeId", "e-direct"}, {"mcpConfigs", Json::array({direct.toMap()})}}),
              Json::object());
    EXPECT_EQ(outcomeOf(direct), QStringLiteral("approved"));
    bool askedForDirect = false;
    for (const DeviceCommandApprovalRequest &request : asked)
        if (request.config.command == direct.command) {
            askedForDirect = true;
            EXPECT_EQ(request.deviceName, sender);
            EXPECT_EQ(request.commandLine, QStringLiteral("/nonexistent/zorv-mcp \"a;b\""));
        }
    EXPECT_TRUE(askedForDirect);
    const QStringList stored = storedOnA();
    EXPECT_EQ(stored, QStringList{McpCommandApproval::fingerprint(direct)});
    for (const QString &key : stored)
        EXPECT_FALSE(key.contains(QStringLiteral("secret")));

    // Saved here: no question. Without a known sender the question names no device.
    const qsizetype before = asked.size();
    const McpServerConfig local = server("local", "/usr/bin/python3", {QStringLiteral("-m"), QStringLiteral("srv")});
    McpCommandApproval::instance().approve(local);
    EXPECT_EQ(outcomeOf(local), QStringLiteral("approved"));
    EXPECT_EQ(asked.size(), before);
    const McpServerConfig unknown = server("unknown", "/usr/bin/env");
    answer = false;
    EXPECT_NE(outcomeOf(unknown), QStringLiteral("approved"));
    ASSERT_EQ(asked.size(), before + 1);
    EXPECT_TRUE(asked.last().deviceName.isEmpty());
    test::run(DeviceAgentManager::getInstance(a->id).destroyAgentProxy(QStringLiteral("e-direct")));
}

} // namespace

// Nothing turns the loop after the program's end: commands approved as the user quit are
// still approved at the next start.
TEST(DeviceCommandApprovalsExit, CommandsApprovedAsTheProgramQuitsAreStored) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString id = fakes::uniqueDeviceId();
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZORV_TEST_AGENT_DIR"), dir.path());
    env.insert(QStringLiteral("ZORV_TEST_DEVICE"), id);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {test::ChildMode::argument(kApprovalAtQuitChild)});
    ASSERT_TRUE(child.waitForFinished(60000));
    const std::string output = child.readAll().right(3000).toStdString();
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
    ASSERT_EQ(child.exitCode(), 0) << output;

    test::run(DatabaseManager::getInstance(id).initialize(dir.path()));
    const DeviceConfigEntity config = test::run(DeviceConfigManager::getInstance(id).getDeviceConfig());
    QStringList stored;
    for (const Json &key : config.deviceInfo.metadata.value(DeviceCommandApprovals::kMetadataKey, Json::array()))
        stored << key.get<QString>();
    stored.sort();
    QStringList expected{McpCommandApproval::fingerprint(approvalAtQuitServer("first.js")),
                         McpCommandApproval::fingerprint(approvalAtQuitServer("second.js"))};
    expected.sort();
    EXPECT_EQ(stored, expected) << output;
}
