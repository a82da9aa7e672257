#pragma once
// One outside MCP server as a skill: two entry tools ("mcp_<server>_list_tools" and
// "mcp_<server>_call_tool") instead of one tool per server tool. The server is
// contacted on first use: one client, one connection and one tool list shared by
// concurrent first uses.
#include "zorvpilot/persistence/entities/ai_employee_skill_entity.h"
#include "zorvpilot/persistence/entities/mcp_server_config.h"
#include "zorvpilot/skill/mcp/mcp_client_impl.h"
#include "zorvpilot/skill/skill.h"

#include <functional>
#include <memory>
#include <optional>

namespace zorv::pilot {

class Logger;

// The server name made safe for tool names: trimmed, runs of characters other than
// ASCII letters, digits, "_" and "-" become one "_", runs of "_" one "_", one leading
// and one trailing "_" removed, "server" when nothing is left, at most 40 characters.
QString sanitizeMcpToolSegment(const QString &serverName);

inline constexpr int kMcpResultMaxChars = 8192;
// Content of at most 8192 UTF-16 units unchanged; longer content cut with a note.
QString truncateMcpResultContent(const QString &content, const Logger &logger, const QString &toolName);

class McpSkill : public Skill, public std::enable_shared_from_this<McpSkill> {
public:
    using ClientFactory = std::function<std::shared_ptr<McpClientImpl>(const McpServerConfig &)>;
    // Process-wide; by default constructs McpClientImpl with the configuration.
    static ClientFactory &clientFactory();

    McpSkill(QString id, QString name, QString description, McpServerConfig serverConfig);
    ~McpSkill() override;

    // The first server of the row's configuration list; std::invalid_argument
    // "MCP Skill config is empty: " + uuid when there is none.
    static std::shared_ptr<McpSkill> fromEntity(const AiEmployeeSkillEntity &entity);

    QString id() const override { return _id; }
    QString name() const override { return _name; }
    QString description() const override { return _description; }
    SkillType type() const override { return SkillType::mcp; }
    QList<std::shared_ptr<AgentTool>> tools() const override { return _tools; }
    const McpServerConfig &serverConfig() const { return _serverConfig; }
    bool isConnected() const { return _connected; }
    std::shared_ptr<McpClientImpl> client() const { return _client; }

    QCoro::Task<> initialize() override;
    QCoro::Task<> deactivate() override;
    QCoro::Task<> dispose() override;

    QCoro::Task<QList<McpToolDefinition>> _ensureRemoteToolsLoaded();
    QCoro::Task<McpToolCallResult> _callRemoteTool(QString toolName, Json arguments);

private:
    struct Shared;
    std::shared_ptr<McpClientImpl> _ensureClient();
    QCoro::Task<> _ensureConnected();
    QCoro::Task<> releaseClient();

    QString _id;
    QString _name;
    QString _description;
    McpServerConfig _serverConfig;
    QList<std::shared_ptr<AgentTool>> _tools;
    std::shared_ptr<McpClientImpl> _client;
    bool _connected = false;
    std::shared_ptr<Shared> _connecting;
    std::shared_ptr<Shared> _toolsLoading;
    std::optional<QList<McpToolDefinition>> _remoteTools;
    int _life = 0; // bumped by deactivate and dispose: work begun before does not land after
};

class McpToolListAdapter : public AgentTool {
public:
    McpToolListAdapter(QString server, std::weak_ptr<McpSkill> skill);
    QString name() const override;
    bool requiresPermission() const override { return false; }
    QString description() const override;
    Json inputJsonSchema() const override;
    QCoro::Task<tool::ToolResult> execute(Json arguments) override;
    QString _serverSegment() const { return sanitizeMcpToolSegment(_server); }

private:
    QString _server;
    std::weak_ptr<McpSkill> _skill;
};

class McpToolCallAdapter : public AgentTool {
public:
    McpToolCallAdapter(QString server, std::weak_ptr<McpSkill> skill);
    QString name() const override;
    bool requiresPermission() const override { return true; }
    std::optional<QString> permissionArgKey() const override { return QStringLiteral("toolName"); }
    QString description() const override;
    Json inputJsonSchema() const override;
    QCoro::Task<tool::ToolResult> execute(Json arguments) override;
    QString _serverSegment() const { return sanitizeMcpToolSegment(_server); }

private:
    QString _server;
    std::weak_ptr<McpSkill> _skill;
};

} // namespace zorv::pilot
