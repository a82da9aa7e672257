#pragma once
// The program's MCP endpoint with its real tools, served on a free loopback port for the
// current test space, and a client that calls them.
#include "../ai_fixture.h"
#include "core/navigation/global_route_history_service.h"
#include "core/hooks/app_startup_hooks.h"
#include "features/mcp/service/mcp_endpoint.h"
#include "features/mcp/service/mcp_manager.h"
#include "features/mcp/service/mcp_startup.h"
#include "testsupport/mcp_test_client.h"

#include <QTcpServer>

namespace zorv::test {

struct McpToolAnswer {
    QString text;
    bool isError = false;
    Json content; // the content items
};

class McpToolsTest : public AiTest {
protected:
    void SetUp() override {
        AiTest::SetUp();
        GlobalRouteHistoryService::instance().reset();
        GlobalRouteHistoryService::instance().setNavigate(
            [this](QWidget *, const QString &location, const std::optional<QVariantMap> &) { moves << location; });
        // The program's endpoint and start hook are filled in for the case and put back after it.
        keptEndpoint = MCPEndpoint::instance();
        keptStart = AppStartupHooks::instance().startMcpServer;
        installMcpServerStartup();
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
        probe.close();
        run(MCPManager::instance().restart(MCPConfig{QStringLiteral("localhost"), port, std::nullopt}));
        client = std::make_unique<McpTestClient>(quint16(port));
    }
    void TearDown() override {
        run(MCPManager::instance().stopServer());
        MCPManager::instance().setToolRegistrars({});
        MCPEndpoint::instance() = keptEndpoint;
        AppStartupHooks::instance().startMcpServer = keptStart;
        GlobalRouteHistoryService::instance().setNavigate({});
        GlobalRouteHistoryService::instance().reset();
        AiTest::TearDown();
    }
    McpToolAnswer call(const std::string &name, const Json &arguments = Json::object()) {
        const Json answer = client->callTool(name, arguments);
        McpToolAnswer a;
        if (!answer.contains("result")) {
            a.text = QString::fromStdString(answer.dump());
            a.isError = true;
            return a;
        }
        a.content = answer["result"]["content"];
        a.isError = answer["result"].value("isError", false);
        if (!a.content.empty() && a.content[0].value("type", std::string()) == "text")
            a.text = a.content[0]["text"].get<QString>();
        return a;
    }
    // A task tool's JSON answer; its error flag must match "success".
    Json answerOf(const std::string &tool, const Json &arguments) {
        const McpToolAnswer a = call(tool, arguments);
        const Json j = Json::parse(a.text.toStdString(), nullptr, false);
        EXPECT_TRUE(j.is_object()) << a.text.toStdString();
        if (j.is_object()) {
            EXPECT_EQ(a.isError, !j.value("success", false)) << a.text.toStdString();
        }
        return j;
    }
    // The "error" of a task tool's failure answer.
    QString errorOf(const std::string &tool, const Json &arguments) {
        const Json j = answerOf(tool, arguments);
        EXPECT_EQ(j.value("success", true), false) << j.dump();
        return j.contains("error") && j["error"].is_string() ? j["error"].get<QString>() : QString();
    }
    // The id after a success prefix.
    static QString idAfter(const McpToolAnswer &a, const QString &prefix) {
        EXPECT_TRUE(a.text.startsWith(prefix)) << a.text.toStdString();
        EXPECT_FALSE(a.isError) << a.text.toStdString();
        return a.text.mid(prefix.size());
    }

    int port = 0;
    std::unique_ptr<McpTestClient> client;
    QStringList moves;
    MCPEndpoint keptEndpoint;
    std::function<QCoro::Task<>()> keptStart;
};

} // namespace zorv::test
