/*
 * Gives an agent one MCP server through two entry tools, one that lists the server's tools and one
 * that calls a tool by name. Nothing connects until an entry tool runs: the adapters reach the
 * skill through a weak pointer, and the skill then builds its client, connects it and either
 * fetches the tool list or forwards the call. Callers that arrive during a connect or a list fetch
 * join the one under way. Releasing the client raises _life, which lets work suspended across the
 * release notice that its result is out of date.
 */
#include "zorvpilot/skill/mcp/mcp_skill.h"

#include "../../agent/tool/tool_completion.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvpilot/utils/logger.h"

#include <QRegularExpression>

namespace zorv::pilot {
namespace {

const Logger &mcpSkillLog() {
    static const Logger logger(QStringLiteral("McpSkill"));
    return logger;
}

const Logger &mcpCallLog() {
    static const Logger logger(QStringLiteral("McpToolCallAdapter"));
    return logger;
}

QString mcpSkillErrorText(const std::exception_ptr &error) { return describeException(error).text; }

} // namespace

// One connect or list fetch in progress. The caller that started it runs the work; later callers
// add a waiter here, and finish() gives them all the same outcome.
struct McpSkill::Shared {
    std::vector<ToolCompletion<bool>> waiters;

    void finish(const std::exception_ptr &failure) {
        for (ToolCompletion<bool> &waiter : waiters) {
            if (failure)
                waiter.fail(failure);
            else
                waiter.complete(true);
        }
        waiters.clear();
    }
};

// Turns a server name into the middle part of an entry tool's name. For example " _my server!!_v2"
// is trimmed, becomes "_my_server__v2", then "_my_server_v2", and ends as "my_server_v2".
// Different names can give the same segment: "a b" and "a_b" both give "a_b".
QString sanitizeMcpToolSegment(const QString &serverName) {
    static const QRegularExpression outside(QStringLiteral("[^a-zA-Z0-9_-]+"));
    static const QRegularExpression underscores(QStringLiteral("_+"));
    QString segment = serverName.trimmed();
    segment.replace(outside, QStringLiteral("_"));
    segment.replace(underscores, QStringLiteral("_"));
    // Runs of underscores are already collapsed, so removing one character at each end is enough.
    if (segment.startsWith(u'_'))
        segment.remove(0, 1);
    if (segment.endsWith(u'_'))
        segment.chop(1);
    // A name without a single allowed character has become "_" and is now empty, so it gets a
    // fixed name.
    if (segment.isEmpty())
        segment = QStringLiteral("server");
    if (segment.size() > 40)
        segment.truncate(40);
    return segment;
}

// The limit counts UTF-16 units of the content alone. The notice comes on top, so a cut result is
// somewhat longer than kMcpResultMaxChars.
QString truncateMcpResultContent(const QString &content, const Logger &logger, const QString &toolName) {
    if (content.size() <= kMcpResultMaxChars)
        return content;
    logger.warn(QStringLiteral("MCP tool \"%1\" result truncated: %2 chars > %3 chars")
                    .arg(toolName)
                    .arg(content.size())
                    .arg(kMcpResultMaxChars));
    return content.left(kMcpResultMaxChars) +
           QStringLiteral("\n\n[MCP结果已截断: 原始%1字符，仅返回前%2字符]").arg(content.size()).arg(kMcpResultMaxChars);
}

// Returns a reference to the one factory shared by all skills, so assigning to it changes how
// later clients are built. Clients that already exist are unaffected.
McpSkill::ClientFactory &McpSkill::clientFactory() {
    static ClientFactory factory = [](const McpServerConfig &config) { return std::make_shared<McpClientImpl>(config); };
    return factory;
}

McpSkill::McpSkill(QString id, QString name, QString description, McpServerConfig serverConfig)
    : _id(std::move(id)), _name(std::move(name)), _description(std::move(description)),
      _serverConfig(std::move(serverConfig)) {}

// A destructor cannot await, so the disconnect runs detached. After deactivate() or dispose()
// _client is already null and nothing happens here.
McpSkill::~McpSkill() {
    // A client nobody disposed still ends its server.
    if (_client)
        fireAndForget(_client->disconnect());
}

// Only the first server of the entity's config is used; an entity listing three servers still
// gives a skill for one. An empty list throws.
std::shared_ptr<McpSkill> McpSkill::fromEntity(const AiEmployeeSkillEntity &entity) {
    const QList<McpServerConfig> servers = McpServerConfig::parseList(entity.config);
    if (servers.isEmpty())
        throw std::invalid_argument(("MCP Skill config is empty: " + entity.uuid).toStdString());
    return std::make_shared<McpSkill>(entity.uuid, entity.name, entity.description.value_or(QString()), servers.first());
}

QCoro::Task<> McpSkill::initialize() {
    // The skill owns the adapters in _tools, so they hold it weakly; a shared pointer back would
    // be a cycle that keeps both alive forever.
    std::weak_ptr<McpSkill> self = weak_from_this();
    _tools = {std::make_shared<McpToolListAdapter>(_serverConfig.name, self),
              std::make_shared<McpToolCallAdapter>(_serverConfig.name, self)};
    mcpSkillLog().debug(QStringLiteral("MCP lazy load ready: %1, registered %2 entry tools").arg(_name).arg(2));
    co_return;
}

// The client stays in _client when a connect fails, so the next attempt connects the same object
// again. Only releaseClient() makes room for a new one.
std::shared_ptr<McpClientImpl> McpSkill::_ensureClient() {
    if (!_client) {
        const ClientFactory &factory = clientFactory();
        if (!factory)
            throw std::runtime_error("McpSkill.clientFactory is not configured");
        _client = factory(_serverConfig);
    }
    return _client;
}

QCoro::Task<> McpSkill::_ensureConnected() {
    if (_connected)
        co_return;
    // Keeps the skill alive while the coroutine is suspended. It needs the skill to be owned by a
    // shared_ptr and throws otherwise.
    auto keep = shared_from_this();
    if (_connecting) {
        ToolCompletion<bool> joined;
        _connecting->waiters.push_back(joined);
        auto waitForConnect = joined.wait();
        co_await waitForConnect;
        co_return;
    }
    auto shared = std::make_shared<Shared>();
    _connecting = shared;
    // Compared again after the await. If _life was 3 here and releaseClient() ran meanwhile, it is
    // now 4 and the connection belongs to a client the skill has given up.
    const int life = _life;
    std::exception_ptr failure;
    try {
        std::shared_ptr<McpClientImpl> client = _ensureClient();
        co_await client->connect();
    } catch (...) {
        failure = std::current_exception();
    }
    // After a release a newer attempt may have put its own record here, and that one must stay.
    if (_connecting == shared)
        _connecting.reset();
    if (!failure && life != _life)
        failure = std::make_exception_ptr(std::runtime_error("MCP 技能已停用"));
    // Set before the waiters are told, so that they find the skill connected when they go on.
    if (!failure)
        _connected = true;
    shared->finish(failure);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<QList<McpToolDefinition>> McpSkill::_ensureRemoteToolsLoaded() {
    if (_remoteTools)
        co_return QList<McpToolDefinition>(*_remoteTools);
    auto keep = shared_from_this();
    if (_toolsLoading) {
        ToolCompletion<bool> joined;
        _toolsLoading->waiters.push_back(joined);
        auto waitForLoad = joined.wait();
        co_await waitForLoad;
        // The load can succeed and still leave no list, when the skill was released during it and
        // the result was not stored.
        if (!_remoteTools)
            throw std::runtime_error("MCP 技能已停用");
        co_return QList<McpToolDefinition>(*_remoteTools);
    }
    auto shared = std::make_shared<Shared>();
    _toolsLoading = shared;
    const int life = _life;
    std::exception_ptr failure;
    QList<McpToolDefinition> tools;
    try {
        co_await _ensureConnected();
        // The local copy keeps the client alive during listTools() even if a release empties
        // _client.
        std::shared_ptr<McpClientImpl> client = _client;
        if (!client)
            throw std::runtime_error("MCP 技能已停用");
        tools = co_await client->listTools();
    } catch (...) {
        failure = std::current_exception();
    }
    if (_toolsLoading == shared)
        _toolsLoading.reset();
    // A list fetched across a release is not cached, though the caller that ran the load still
    // receives it below.
    if (!failure && life == _life) {
        _remoteTools = tools;
        mcpSkillLog().debug(QStringLiteral("MCP tools discovered lazily: %1, count=%2").arg(_name).arg(tools.size()));
    }
    shared->finish(failure);
    if (failure)
        std::rethrow_exception(failure);
    co_return tools;
}

// Forwards the name without checking it against the tool list, so a call works without listing
// first.
QCoro::Task<McpToolCallResult> McpSkill::_callRemoteTool(QString toolName, Json arguments) {
    auto keep = shared_from_this();
    co_await _ensureConnected();
    std::shared_ptr<McpClientImpl> client = _client;
    if (!client)
        throw std::runtime_error("MCP 技能已停用");
    McpToolCallResult result = co_await client->callTool(toolName, arguments);
    co_return result;
}

// The state is reset before the await: a caller arriving during the disconnect starts over with a
// new client, and a second release finds _client null and has nothing to disconnect.
QCoro::Task<> McpSkill::releaseClient() {
    ++_life;
    _connected = false;
    _connecting.reset();
    if (std::shared_ptr<McpClientImpl> client = std::exchange(_client, nullptr))
        co_await client->disconnect();
}

// Keeps the entry tools and the cached tool list, so listing afterwards is answered without
// connecting, while a call connects anew.
QCoro::Task<> McpSkill::deactivate() {
    // Unlike shared_from_this(), this gives null instead of throwing when no shared_ptr owns the
    // skill.
    auto keep = weak_from_this().lock();
    co_await releaseClient();
}

// Also drops the cached list and the entry tools; initialize() has to run again to create them.
QCoro::Task<> McpSkill::dispose() {
    auto keep = weak_from_this().lock();
    co_await releaseClient();
    _toolsLoading.reset();
    _remoteTools.reset();
    _tools.clear();
}

// ---- the entry tools -----------------------------------------------------------------

McpToolListAdapter::McpToolListAdapter(QString server, std::weak_ptr<McpSkill> skill)
    : _server(std::move(server)), _skill(std::move(skill)) {}

QString McpToolListAdapter::name() const { return QStringLiteral("mcp_") + _serverSegment() + QStringLiteral("_list_tools"); }

QString McpToolListAdapter::description() const {
    return QStringLiteral("List tools exposed by MCP server \"") + _server +
           QStringLiteral("\". The server is connected lazily on first use.");
}

Json McpToolListAdapter::inputJsonSchema() const { return Json{{"type", "object"}, {"properties", Json::object()}}; }

// Every failure of the load, a failed connect included, becomes an error result rather than an
// exception.
QCoro::Task<tool::ToolResult> McpToolListAdapter::execute(Json arguments) {
    std::shared_ptr<McpSkill> skill = _skill.lock();
    if (!skill)
        co_return tool::ToolResult::error(QStringLiteral("MCP tool discovery failed: MCP 技能已停用"));
    std::exception_ptr failure;
    QList<McpToolDefinition> tools;
    try {
        tools = co_await skill->_ensureRemoteToolsLoaded();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        co_return tool::ToolResult::error(QStringLiteral("MCP tool discovery failed: ") + mcpSkillErrorText(failure));
    Json list = Json::array();
    for (const McpToolDefinition &tool : tools)
        list.push_back(Json{{"name", tool.name.toStdString()},
                            {"description", tool.description.toStdString()},
                            {"inputSchema", tool.inputSchema}});
    Json answer{{"server", _server.toStdString()}, {"tools", std::move(list)}};
    co_return tool::ToolResult::success(QString::fromStdString(answer.dump()));
}

McpToolCallAdapter::McpToolCallAdapter(QString server, std::weak_ptr<McpSkill> skill)
    : _server(std::move(server)), _skill(std::move(skill)) {}

QString McpToolCallAdapter::name() const { return QStringLiteral("mcp_") + _serverSegment() + QStringLiteral("_call_tool"); }

QString McpToolCallAdapter::description() const {
    return QStringLiteral("Call a tool on MCP server \"") + _server + QStringLiteral("\". Use mcp_") + _serverSegment() +
           QStringLiteral("_list_tools first to discover available tool names and schemas, then pass the original MCP "
                          "tool name.");
}

Json McpToolCallAdapter::inputJsonSchema() const {
    Json properties{{"toolName", Json{{"type", "string"}, {"description", "Original MCP tool name from the server."}}},
                    {"arguments", Json{{"type", "object"}, {"description", "Arguments for the MCP tool."}}}};
    return Json{{"type", "object"}, {"properties", std::move(properties)}, {"required", Json::array({"toolName"})}};
}

QCoro::Task<tool::ToolResult> McpToolCallAdapter::execute(Json arguments) {
    const Json toolName = arguments.is_object() ? arguments.value("toolName", Json()) : Json();
    // A toolName of another type, such as 42, leaves as an exception, whereas a missing or blank
    // one gives an error result.
    if (!toolName.is_null() && !toolName.is_string())
        throw std::invalid_argument("toolName must be a text");
    if (toolName.is_null() || QString::fromStdString(toolName.get<std::string>()).trimmed().isEmpty())
        co_return tool::ToolResult::error(QStringLiteral("Missing MCP toolName"));
    // arguments is an object by now, since anything else would have left toolName null and
    // returned above. A missing or null value is later sent as an empty object.
    const Json given = arguments.value("arguments", Json());
    if (!given.is_null() && !given.is_object())
        co_return tool::ToolResult::error(QStringLiteral("MCP tool arguments must be an object"));
    // Trimming served only the blank test; the name goes to the server exactly as given, spaces
    // included.
    const QString name = QString::fromStdString(toolName.get<std::string>());
    std::exception_ptr failure;
    tool::ToolResult answer;
    try {
        std::shared_ptr<McpSkill> skill = _skill.lock();
        if (!skill)
            throw std::runtime_error("MCP 技能已停用");
        Json callArguments = given.is_object() ? given : Json::object();
        const McpToolCallResult result = co_await skill->_callRemoteTool(name, callArguments);
        const QString content = truncateMcpResultContent(result.text, mcpCallLog(), name);
        // An error reported by the tool itself keeps its text, truncated like a success; only
        // exceptions take the logged path below.
        answer = result.isError ? tool::ToolResult::error(content) : tool::ToolResult::success(content);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        mcpCallLog().error(QStringLiteral("Lazy MCP tool execution failed"), failure);
        co_return tool::ToolResult::error(QStringLiteral("MCP tool execution failed: ") + mcpSkillErrorText(failure));
    }
    co_return answer;
}

} // namespace zorv::pilot
