// Binding the built-in tools that need what only their agent has.
#include "zorvpilot/agent/impl/agent_impl.h"

#include "zorvline_shared/on_worker.h"
#include "zorvpilot/agent/adapter/llm_chat_adapter.h"
#include "zorvpilot/agent/adapter/retry_util.h"
#include "zorvpilot/agent/adapter/sub_agent_llm_chat_adapter_impl.h"
#include "zorvpilot/agent/tool/builtin/agent_data_tools.h"
#include "zorvpilot/agent/tool/builtin/bg_command_tool.h"
#include "zorvpilot/agent/tool/builtin/schedule_sub_agent_tools.h"
#include "zorvpilot/agent/tool/builtin/web_tools.h"
#include "zorvpilot/agent/tool/command_session_pool.h"
#include "zorvpilot/agent/tool/permission_rule.h"
#include "zorvpilot/agent/tool/tool_permission_manager.h"
#include "zorvpilot/agent/tool/tool_registry.h"
#include "zorvpilot/service/entity/agent_runtime_config.h"
#include "zorvpilot/service/project_manager.h"
#include "zorvpilot/service/sub_agent_executor.h"
#include "zorvpilot/utils/logger.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <stdexcept>

namespace zorv::pilot {

const Logger &agentImplLog();

namespace {

template <typename Tool>
std::shared_ptr<Tool> boundTool(const ToolRegistry &registry, const char *name) {
    return std::dynamic_pointer_cast<Tool>(registry.getTool(QString::fromLatin1(name)));
}

QList<Json> projectMaps(const QList<ProjectEntity> &projects) {
    QList<Json> maps;
    for (const ProjectEntity &project : projects)
        maps.append(project.toMap());
    return maps;
}

void warnMissing(const ToolRegistry &registry, const QString &what) {
    agentImplLog().warn(what + QStringLiteral(" not found in registry for injection. Available tools: [") +
                        registry.toolNames().join(QStringLiteral(", ")) + u']');
}

QCoro::Task<std::optional<QString>> readWholeFile(QString path) {
    std::function<std::optional<QString>()> read = [path]() -> std::optional<QString> {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return std::nullopt;
        return QString::fromUtf8(bytes);
    };
    std::optional<QString> text;
    try {
        text = co_await onWorker<std::optional<QString>>(std::move(read));
    } catch (...) {
        text.reset();
    }
    co_return text;
}

// The file's size and SHA-256 digest (lower-case hex), read in pieces on a worker.
struct FileDigest {
    std::int64_t size = 0;
    QString sha256;
};

FileDigest digestFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("无法读取文件: %1 (%2)").arg(path, file.errorString()).toStdString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    FileDigest digest;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    while (true) {
        const qint64 read = file.read(buffer.data(), buffer.size());
        if (read < 0)
            throw std::runtime_error(QStringLiteral("无法读取文件: %1 (%2)").arg(path, file.errorString()).toStdString());
        if (read == 0)
            break;
        hash.addData(QByteArrayView(buffer.constData(), read));
        digest.size += read;
    }
    digest.sha256 = QString::fromLatin1(hash.result().toHex());
    return digest;
}

} // namespace

void AgentImpl::bindSpawnSubAgentTool() {
    auto tool = boundTool<SpawnSubAgentTool>(*_toolRegistry, "spawn_sub_agent");
    if (!tool) {
        warnMissing(*_toolRegistry, QStringLiteral("SpawnSubAgentTool"));
        return;
    }
    auto executor = std::make_shared<SubAgentExecutor>(_clock);
    std::weak_ptr<bool> alive = _alive;
    executor->runtimeConfigProvider = [this, alive](const QString &) -> std::optional<AgentRuntimeConfig> {
        if (!alive.lock())
            return std::nullopt;
        return buildAgentRuntimeConfig();
    };
    executor->permissionHandler = [this, alive](AgentPermissionRequest request) -> QCoro::Task<PermissionDecision> {
        if (!alive.lock())
            return []() -> QCoro::Task<PermissionDecision> { co_return PermissionDecision::deny; }();
        return onPermissionRequest(std::move(request));
    };
    std::weak_ptr<ToolPermissionManager> manager = _permissionManager;
    executor->permissionConfigProvider = [manager]() -> std::shared_ptr<const PermissionConfig> {
        if (const auto m = manager.lock())
            return m->config();
        return nullptr;
    };
    executor->readFileContent = readWholeFile;
    const std::shared_ptr<AgentClock> clock = _clock;
    executor->createAdapter = [clock]() -> std::unique_ptr<SubAgentLlmChatAdapter> {
        return std::make_unique<SubAgentLlmChatAdapterImpl>(clock);
    };
    executor->createToolRegistry = []() { return std::make_unique<ToolRegistry>(); };
    executor->createPermissionManager = []() { return std::make_unique<ToolPermissionManager>(); };
    _subAgentExecutor = executor;
    tool->executor = executor;
    std::weak_ptr<ToolRegistry> registry = _toolRegistry;
    tool->getAvailableTools = [registry]() -> QList<std::shared_ptr<AgentTool>> {
        if (const auto r = registry.lock())
            return r->tools();
        return {};
    };
    tool->readFileContent = readWholeFile;
    tool->employeeId = _employeeId;
    agentImplLog().info(QStringLiteral("SpawnSubAgentTool fully injected (executor + registry) for ") + _employeeId);
}

void AgentImpl::bindBgCommandTool() {
    auto tool = boundTool<BgCommandTool>(*_toolRegistry, "bg_command");
    if (!tool) {
        warnMissing(*_toolRegistry, QStringLiteral("BgCommandTool"));
        return;
    }
    tool->setSessionPool(_commandSessionPool);
    if (_subAgentExecutor)
        _subAgentExecutor->commandSessionPool = _commandSessionPool;
    std::weak_ptr<bool> alive = _alive;
    tool->setMonitorLlm([this, alive](QString prompt) -> QCoro::Task<std::optional<QString>> {
        const auto guard = alive.lock();
        if (!guard)
            co_return std::nullopt;
        std::optional<QString> answer;
        try {
            answer = co_await _chatAdapter->invokeOnce(prompt);
        } catch (...) {
            agentImplLog().warn(QStringLiteral("BgCommand monitor LLM call failed: ") +
                                RetryUtil::errorText(std::current_exception()));
            answer.reset();
        }
        co_return answer;
    });
    agentImplLog().info(QStringLiteral("BgCommandTool injected (pool + monitor LLM) for ") + _employeeId);
}

void AgentImpl::bindSendFileMessageTool() {
    auto tool = boundTool<SendFileMessageTool>(*_toolRegistry, "send_file_message");
    if (!tool) {
        warnMissing(*_toolRegistry, QStringLiteral("SendFileMessageTool"));
        return;
    }
    std::weak_ptr<bool> alive = _alive;
    tool->sendFileMessage = [this, alive](QString filePath, std::optional<QString> mimeType) -> QCoro::Task<QString> {
        if (!alive.lock())
            throw std::runtime_error("Agent disposed");
        return sendFileMessage(std::move(filePath), std::move(mimeType));
    };
    agentImplLog().info(QStringLiteral("SendFileMessageTool injected for ") + _employeeId);
}

void AgentImpl::bindProjectListTool() {
    auto tool = boundTool<ProjectListTool>(*_toolRegistry, "project_list");
    if (!tool) {
        warnMissing(*_toolRegistry, QStringLiteral("ProjectListTool"));
        return;
    }
    std::weak_ptr<bool> alive = _alive;
    const QString deviceId = _deviceId;
    tool->employeeId = _employeeId;
    tool->getCurrentProjectUuid = [this, alive]() -> std::optional<QString> {
        if (!alive.lock())
            return std::nullopt;
        return getCurrentProjectUuid();
    };
    tool->listProjects = [deviceId]() -> QCoro::Task<QList<Json>> {
        const QList<ProjectEntity> projects = co_await ProjectManager::getInstance(deviceId).getAllProjects();
        co_return projectMaps(projects);
    };
    tool->searchProjects = [deviceId](QString keyword) -> QCoro::Task<QList<Json>> {
        const QList<ProjectEntity> projects = co_await ProjectManager::getInstance(deviceId).searchProjects(keyword);
        co_return projectMaps(projects);
    };
    tool->getProjectDetail = [deviceId](QString projectUuid) -> QCoro::Task<std::optional<Json>> {
        const std::optional<ProjectEntity> project = co_await ProjectManager::getInstance(deviceId).getProject(projectUuid);
        if (!project)
            co_return std::nullopt;
        co_return project->toMap();
    };
    agentImplLog().info(QStringLiteral("ProjectListTool injected (ProjectManager callbacks) for ") + _employeeId);
}

void AgentImpl::bindQueryConversationHistoryTool() {
    auto tool = boundTool<QueryConversationHistoryTool>(*_toolRegistry, "query_conversation_history");
    if (!tool) {
        agentImplLog().warn(QStringLiteral("QueryConversationHistoryTool not found in registry for injection."));
        return;
    }
    std::weak_ptr<bool> alive = _alive;
    tool->employeeId = _employeeId;
    tool->queryHistory = [this, alive](ConversationHistoryQuery query) -> QCoro::Task<Json> {
        if (!alive.lock())
            throw std::runtime_error("Agent disposed");
        return queryConversationHistory(std::move(query));
    };
    agentImplLog().info(QStringLiteral("QueryConversationHistoryTool injected for ") + _employeeId);
}

void AgentImpl::bindWebFetchTool() {
    auto tool = boundTool<WebFetchTool>(*_toolRegistry, "web_fetch");
    if (!tool) {
        warnMissing(*_toolRegistry, QStringLiteral("WebFetchTool"));
        return;
    }
    // The employee's whitelist may allow addresses the fetch refuses otherwise.
    std::weak_ptr<ToolPermissionManager> manager = _permissionManager;
    tool->setRulesProvider([manager]() -> std::shared_ptr<const PermissionConfig> {
        if (const auto m = manager.lock())
            return m->config();
        return nullptr;
    });
    agentImplLog().info(QStringLiteral("WebFetchTool injected (permission rules) for ") + _employeeId);
}

QCoro::Task<Json> AgentImpl::queryConversationHistory(ConversationHistoryQuery query) {
    const auto history = _chatAdapter->memory().getSession(query.employeeId);
    Json empty = Json{{"messages", Json::array()}, {"total", 0}, {"hasMore", false}};
    if (!history)
        co_return empty;
    QList<ChatMessage> matching;
    for (const ChatMessage &message : history->allMessages()) {
        if (query.role && !query.role->isEmpty() && messageRoleName(message.role) != *query.role)
            continue;
        if (query.beforeSeq && !(message.seq < *query.beforeSeq))
            continue;
        if (query.afterSeq && !(message.seq > *query.afterSeq))
            continue;
        if (query.keyword && !query.keyword->isEmpty() &&
            !message.content.value_or(QString()).contains(*query.keyword, Qt::CaseSensitive))
            continue;
        matching.append(message);
    }
    const int total = int(matching.size());
    Json messages = Json::array();
    const int from = std::max(0, query.offset);
    const int limit = std::max(0, query.limit);
    for (int i = from; i < total && i < from + limit; ++i) {
        const ChatMessage &message = matching[i];
        Json item = Json::object();
        item["seq"] = message.seq;
        item["role"] = messageRoleName(message.role);
        item["content"] = message.content ? Json(*message.content) : Json(nullptr);
        item["createdAt"] = message.createdAt.toRecordString();
        messages.push_back(std::move(item));
    }
    Json result = Json::object();
    result["messages"] = std::move(messages);
    result["total"] = total;
    result["hasMore"] = query.offset + query.limit < total;
    co_return result;
}

std::optional<QString> AgentImpl::inferMimeType(const QString &path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return std::nullopt;
    static const QHash<QString, QString> types{
        {QStringLiteral(".pdf"), QStringLiteral("application/pdf")},
        {QStringLiteral(".png"), QStringLiteral("image/png")},
        {QStringLiteral(".jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral(".jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral(".gif"), QStringLiteral("image/gif")},
        {QStringLiteral(".csv"), QStringLiteral("text/csv")},
        {QStringLiteral(".xlsx"), QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")},
        {QStringLiteral(".json"), QStringLiteral("application/json")},
        {QStringLiteral(".txt"), QStringLiteral("text/plain")},
        {QStringLiteral(".md"), QStringLiteral("text/markdown")},
        {QStringLiteral(".html"), QStringLiteral("text/html")},
        {QStringLiteral(".zip"), QStringLiteral("application/zip")},
    };
    const auto it = types.constFind(name.mid(dot).toLower());
    if (it == types.constEnd())
        return std::nullopt;
    return *it;
}

QCoro::Task<QString> AgentImpl::sendFileMessage(QString filePath, std::optional<QString> mimeType) {
    const QFileInfo info(filePath);
    if (!info.exists())
        throw std::runtime_error((QStringLiteral("文件不存在: ") + filePath).toStdString());
    const std::shared_ptr<bool> alive = _alive;
    // Streamed on a worker: a large file neither fills the memory nor holds up the loop.
    std::function<FileDigest()> digesting = [filePath] { return digestFile(filePath); };
    const FileDigest digest = co_await onWorker<FileDigest>(std::move(digesting));
    if (!*alive)
        throw std::runtime_error("Agent disposed");
    const QString fileId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString messageId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const std::optional<QString> type = mimeType ? mimeType : inferMimeType(filePath);
    ChatMessage file = ChatMessage::file(messageId, _employeeId, _deviceId, MessageRole::assistant, fileId,
                                         info.fileName(), digest.size, digest.sha256, filePath, _deviceId, type);
    _chatAdapter->memory().addMessage(_employeeId, _deviceId, file);
    co_await _chatAdapter->memory().waitForPendingWrites();
    if (!*alive)
        co_return messageId;
    reportFileMessageStored(file);
    co_return messageId;
}

AgentRuntimeConfig AgentImpl::buildAgentRuntimeConfig() const {
    AgentRuntimeConfig config;
    config.providerConfig = _chatAdapter->getProviderConfig();
    const std::optional<Json> context = getCurrentContext();
    if (context && context->is_object()) {
        if (const auto it = context->find("systemPrompt"); it != context->end() && it->is_string())
            config.systemPrompt = it->get<QString>();
        Json extra = Json::object();
        for (const char *key : {"projectUuid", "projectName", "projectContext", "workPath", "additionalInfo", "metadata"})
            if (const auto it = context->find(key); it != context->end() && !it->is_null())
                extra[key] = *it;
        if (!extra.empty())
            config.extraContext = std::move(extra);
    }
    return config;
}

QCoro::Task<RemotePathInfo> AgentImpl::checkPathExists(QString path) {
    const QFileInfo info(path);
    co_return RemotePathInfo{info.exists(), info.isDir()};
}

QCoro::Task<QList<Json>> AgentImpl::listDirectory(QString path) {
    std::function<QList<Json>()> listing = [path] {
        QList<Json> entries;
        const QFileInfoList infos =
            QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
        for (const QFileInfo &info : infos) {
            Json entry = Json::object();
            entry["name"] = info.fileName();
            entry["path"] = info.filePath();
            entry["isDirectory"] = info.isDir() && !info.isSymLink();
            entry["size"] = info.isDir() ? 0 : info.size();
            entry["modifiedAt"] = Moment::fromMillisecondsSinceEpoch(info.lastModified().toMSecsSinceEpoch()).toRecordString();
            entries.append(std::move(entry));
        }
        return entries;
    };
    QList<Json> entries = co_await onWorker<QList<Json>>(std::move(listing));
    co_return entries;
}

QCoro::Task<> AgentImpl::createDirectory(QString path) {
    if (!QDir().mkpath(path))
        throw std::runtime_error((QStringLiteral("无法创建目录: ") + path).toStdString());
    co_return;
}

void AgentImpl::reportFileMessageStored(const ChatMessage &file) {
    Json extra = Json::object();
    extra["role"] = messageRoleName(file.role);
    extra["type"] = "file";
    extra["content"] = file.content ? Json(*file.content) : Json(nullptr);
    extra["metadata"] = file.metadata.value_or(Json::object());
    broadcastMessageStatusChange(extra, file.id, AgentMessageStatus::completed);
}

} // namespace zorv::pilot
