/*
 * Runs a conversation turn against a language model: stores the user's message, sends the history,
 * runs the tools the model asks for and repeats until it answers in text, calls the end tool,
 * fails or is cancelled. streamMessage checks the state, creates a Turn and starts runTurn in the
 * background, whose output reaches the caller through the turn's channel. In each round
 * callLlmStream builds and sends the request with retries and leaves its outcome in a CallState;
 * executeToolCalls then runs the requested calls, and their results go into the session for the
 * next round. A provider has to be set with updateProvider, a device with configurePersistence and
 * a session with initSession before the first message. One turn streams at a time, and a turn
 * begun after a stop waits for the earlier one to end.
 */
#include "zorvpilot/agent/adapter/llm_chat_adapter.h"

#include "agent/adapter/adapter_support.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/on_worker.h"
#include "zorvpilot/agent/adapter/context_compressor.h"
#include "zorvpilot/agent/adapter/llm_message_mapper.h"
#include "zorvpilot/agent/adapter/retry_util.h"
#include "zorvpilot/agent/adapter/token_estimator.h"
#include "zorvpilot/agent/processor/cancellation_token.h"
#include "zorvpilot/agent/tool/agent_tool.h"
#include "zorvpilot/agent/tool/tool_permission_manager.h"
#include "zorvpilot/agent/tool/tool_registry.h"
#include "zorvpilot/llm/llm_chat_client.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/utils/agent_clock.h"
#include "zorvpilot/utils/logger.h"

#include <QDir>
#include <QHash>
#include <QSysInfo>
#include <QThread>

namespace zorv::pilot {

using namespace adapter;

namespace {

const Logger &adapterLog() {
    static const Logger logger(QStringLiteral("LlmChatAdapter"));
    return logger;
}

// Limit on model calls within one turn; the user-facing text at the end of the loop spells out the
// same number and has to change with it.
constexpr int kMaxRounds = 200;
constexpr int kMaxEmptyReplies = 5;
constexpr std::int64_t kEmptyReplyWaitMs = 3000;

QString adapterBoolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// A value under one of the prompt's text keys: absent, or text; anything else fails the build.
std::optional<QString> contextText(const Json &context, const char *key) {
    if (!context.contains(key) || context[key].is_null())
        return std::nullopt;
    if (!context[key].is_string())
        throw std::invalid_argument(std::string("context \"") + key + "\" is not a text");
    return context[key].get<QString>();
}

// A string goes into the prompt without quotes, while other values appear as JSON: "abc" gives
// abc, and {"a":1} keeps its braces.
QString promptValueText(const Json &value) {
    if (value.is_string())
        return value.get<QString>();
    if (value.is_null())
        return QStringLiteral("null");
    return QString::fromStdString(value.dump());
}

// The message is made by the user factory and then given the role and type asked for, so both must
// be set after the call.
ChatMessage loopUserMessage(MessageRole role, const QString &type, const QString &content, const QString &employeeId,
                        const QString &id) {
    ChatMessage message = ChatMessage::user(content, employeeId, id, Moment::now());
    message.role = role;
    message.type = type;
    return message;
}

QString llmKindName(LlmMessageKind kind) {
    switch (kind) {
    case LlmMessageKind::Text:
        return QStringLiteral("text");
    case LlmMessageKind::ToolUse:
        return QStringLiteral("toolUse");
    case LlmMessageKind::ToolResult:
        return QStringLiteral("toolResult");
    }
    return QStringLiteral("text");
}

// Tool results carry their ids in toolCalls as well, so this serves both the calls and their
// answers.
QStringList llmCallIds(const QList<LlmToolCall> &calls) {
    QStringList ids;
    for (const LlmToolCall &c : calls)
        ids << c.id;
    return ids;
}

void logDiagnosticSequence(const QList<LlmMessage> &messages) {
    // A line per message of the conversation, at every call: built only when it is printed.
    if (messages.isEmpty() || !Logger::enabled(LogLevel::debug))
        return;
    QStringList lines{QStringLiteral("=== LLM Message Sequence (diagnostic) ===")};
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const LlmMessage &m = messages[i];
        QString line = QStringLiteral("  [%1] ").arg(i) + llmRoleName(m.role) + QStringLiteral(" (") + llmKindName(m.kind) + u')';
        if (m.kind == LlmMessageKind::ToolUse)
            line += QStringLiteral(" tool_use_ids=") + LlmMessageMapper::listText(llmCallIds(m.toolCalls));
        else if (m.kind == LlmMessageKind::ToolResult)
            line += QStringLiteral(" tool_result_ids=") + LlmMessageMapper::listText(llmCallIds(m.toolCalls));
        // The extension may be missing or of another type, so it is tested for being an object
        // before a key is looked up in it.
        const Json deepseek = m.extension(QStringLiteral("deepseek"));
        if (deepseek.is_object() && deepseek.contains("reasoning_content"))
            line += QStringLiteral(" [HAS reasoning_content]");
        else if (m.role == LlmRole::Assistant)
            line += QStringLiteral(" [NO reasoning_content]");
        line += QStringLiteral(" content=\"") + cutForLog(m.content, 60) + u'"';
        lines << line;
    }
    lines << QStringLiteral("=== End Sequence (%1 messages) ===").arg(messages.size());
    adapterLog().debug(lines.join(u'\n'));
}

// Checks that tool results follow the calls they answer and returns one text per mismatch. After
// an assistant message at index 3 with ids a and b, a result for a leaves b open; a user message
// at index 5 is then reported as standing between the call and its result. Results may be spread
// over several messages as long as some id is still open.
QStringList validateLlmMessageSequence(const QList<LlmMessage> &messages) {
    QStringList problems;
    QStringList pending;
    qsizetype index = -1;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const LlmMessage &m = messages[i];
        if (m.kind == LlmMessageKind::ToolUse) {
            if (!pending.isEmpty())
                problems << QStringLiteral("_validateLlmMessageSequence: assistant[%1] 有未匹配的 tool_use_ids=").arg(index) +
                                LlmMessageMapper::setText(pending) +
                                QStringLiteral(" （紧随其后应为 tool_result，但遇到了新的 assistant[toolUse]）");
            // A new call message replaces the open set, so ids left from the previous one are
            // reported once here and not again later.
            pending = llmCallIds(m.toolCalls);
            index = i;
        } else if (m.kind == LlmMessageKind::ToolResult) {
            const QStringList results = llmCallIds(m.toolCalls);
            if (!pending.isEmpty()) {
                for (const QString &id : results)
                    if (!pending.contains(id))
                        problems << QStringLiteral("_validateLlmMessageSequence: tool_result[%1] id=").arg(i) + id +
                                        QStringLiteral(" 不在紧邻前一条 assistant[%1] 的 tool_use_ids=").arg(index) +
                                        LlmMessageMapper::setText(pending) + QStringLiteral(" 中！");
                // Ids are taken out only after the whole message has been checked, so a reported
                // problem shows the set as it was when the message arrived.
                for (const QString &id : results)
                    pending.removeAll(id);
            } else {
                problems << QStringLiteral("_validateLlmMessageSequence: tool_result[%1] ids=").arg(i) +
                                LlmMessageMapper::listText(results) + QStringLiteral(" 没有前序 assistant(toolUse) 消息！");
            }
        } else if (!pending.isEmpty()) {
            problems << QStringLiteral("_validateLlmMessageSequence: ") + llmRoleName(m.role) +
                            QStringLiteral("[%1] 出现在 assistant[%2] 和其 tool_result 之间！未匹配的 tool_use_ids=").arg(i).arg(index) +
                            LlmMessageMapper::setText(pending);
        }
    }
    for (const QString &problem : problems)
        adapterLog().error(problem);
    return problems;
}

} // namespace

// State of one user message from its arrival to the end of its stream. It is held by shared_ptr
// because runTurn, the callbacks of a running request and a following turn that waits for it may
// all refer to it. Keeping it apart from the adapter lets a stopped turn wind down without
// disturbing the one that replaced it.
struct LlmChatAdapter::Turn {
    std::shared_ptr<StreamChannel> channel = std::make_shared<StreamChannel>();
    // The caller's token; it may be null, which is why tokenCancelled tests it first.
    std::shared_ptr<CancellationToken> token;
    // Handed to the model client with each request. It is cancelled by stopStreaming and by the
    // caller's token, so both ways of stopping reach a call in flight.
    LlmCancelToken requestCancelToken;
    bool userCancelled = false;
    QList<std::shared_ptr<AgentTool>> runningTools;
    // Covers the whole turn and not one round, so an id the model uses again in a later round is
    // not run a second time.
    QSet<QString> executedToolCallIds;
    // Ids of the calls stored during this turn; they travel with the request source to
    // sanitizeForLlm.
    QSet<QString> knownToolCallIds;
    std::optional<QString> lastContent;
    std::optional<QString> systemPrompt;
    bool toolsEnabled = false;
    // An error raised while the user message was being stored. runTurn reports it, so the caller
    // learns of it through the stream and not through an exception from streamMessage.
    std::exception_ptr startFailure;
    Subscription cancelSubscription;
    bool finished = false;
    // Woken after finished has been set; a following turn and dispose wait here.
    WaitList finishWaiters;

    // Tells the code after the round loop whether a closing item has gone out already, so the
    // stream does not get a second one.
    bool donePushed = false;

    bool tokenCancelled() const { return token && token->isCancelled(); }
    void push(StreamResponse item) {
        donePushed = donePushed || item.isDone;
        channel->push(std::move(item));
    }
};

// Copies of what building a request needs, gathered from the adapter beforehand. buildRequest
// works from this alone, which is what lets it run on another thread while the adapter goes on
// changing.
struct LlmChatAdapter::RequestSource {
    QString employeeId;
    QList<ChatMessage> history;                 // without a compressor: the session's messages
    std::optional<QList<ChatMessage>> messages; // with one: its compressed list
    std::optional<QString> systemPrompt;
    std::optional<LlmProvider> provider;
    QSet<QString> knownToolCallIds;
    bool toolsEnabled = false;
    std::int64_t budget = 0; // the compressor's token budget; 0 for none
};

// Either error is set and the other fields keep their defaults, or the messages are ready to send.
struct LlmChatAdapter::BuiltRequest {
    std::optional<QString> error;
    QList<LlmMessage> messages;
    std::int64_t estimatedTokens = 0;
};

// Input and outcome of one round. It lives in runTurn, and the retry callbacks hold a pointer to
// it, so the request, the received text and the error list carry over from one attempt to the
// next. A new round starts with a new one.
struct LlmChatAdapter::CallState {
    bool userCancelled = false;
    std::optional<QList<LlmTool>> tools;
    QList<LlmMessage> request;
    std::int64_t estimatedTokens = 0;
    CallBuffers buffers;
    RetryConfig retry;
    QStringList errors;
    bool contextOverflow = false;
    // Limits forced compression to one per round: if the model still rejects the shortened
    // request, no second one is tried.
    bool contextCompressed = false;
    // Adds a hint to the final error text when the history was compressed but no valid request
    // came out of it.
    bool rebuildFailed = false;
    // The outcome.
    bool cancelled = false;
    std::optional<QString> error;
    QList<LlmToolCall> toolCalls;
    bool hasContent = false;
};

// Without a clock the system one is used; a clock passed in also drives the retry delays and the
// compressor's interval.
LlmChatAdapter::LlmChatAdapter(std::shared_ptr<AgentClock> clock)
    : _clock(clock ? std::move(clock) : AgentClock::system()) {}

LlmChatAdapter::~LlmChatAdapter() = default;

// The id is kept here for addMessage before it is moved on to the memory; the other way round, the
// moved-from string would be stored.
void LlmChatAdapter::configurePersistence(QString deviceId, MessageStoreService *messageStore) {
    _deviceId = deviceId;
    _memory.configurePersistence(std::move(deviceId), messageStore);
}

// Makes the employee's session the current one, then loads its stored messages. streamMessage
// refuses input until the uuid is set here.
QCoro::Task<> LlmChatAdapter::initSession(QString employeeId) {
    _currentEmployeeUuid = employeeId;
    _memory.getOrCreateSession(employeeId);
    co_await _memory.loadFromDb(employeeId);
}

// Switches the model provider. Parsing, validation and client creation come before the first
// member is changed, so a configuration that throws leaves the previous client and settings in
// use.
QCoro::Task<> LlmChatAdapter::updateProvider(Json map) {
    ProviderConfig config = ProviderConfig::fromMap(map);
    adapterLog().debug(QStringLiteral("parsed config: provider=") + llmProviderText(config.provider) +
                       QStringLiteral(", model=") + config.model + QStringLiteral(", baseUrl=") +
                       config.baseUrl.value_or(QStringLiteral("null")));
    config.validate();
    adapterLog().debug(QStringLiteral("config validated successfully"));
    std::shared_ptr<LlmChatClient> client = buildLlmChatClient(config);
    _chatClient = std::move(client);
    _providerConfig = config;
    adapterLog().debug(QStringLiteral("chat client created: ") + config.toString());
    // Compression needs a positive token limit; without one the compressor is removed and requests
    // carry the full history. Otherwise a new compressor is made, starting with empty caches. The
    // boundary itself survives the change because it is kept in the session history.
    if (!config.compression || config.compression->maxContextTokens < 1) {
        if (_compressor)
            _compressor->dispose();
        _compressor.reset();
    } else {
        _compressor = std::make_unique<ContextCompressor>(*config.compression, _clock);
    }
    co_return;
}

// Merges at the top level: given keys replace old ones and the rest stay. After
// {"projectName":"A","workPath":"/w"}, passing {"projectName":"B"} leaves B with /w. To drop one
// of the prompt's text keys pass null, which contextText reads as absent. Even a non-object value
// leaves an empty context behind, and that is enough for buildSystemPrompt to produce a prompt.
void LlmChatAdapter::setContext(const Json &context) {
    Json merged = _context ? *_context : Json::object();
    if (context.is_object())
        for (auto it = context.begin(); it != context.end(); ++it)
            merged[it.key()] = it.value();
    _context = merged;
}

QCoro::Task<> LlmChatAdapter::updateProjectContext(std::optional<Json> project) {
    if (project)
        setContext(*project);
    co_return;
}

// No value means that no provider has been accepted yet.
std::optional<Json> LlmChatAdapter::getProviderConfig() const {
    if (!_providerConfig)
        return std::nullopt;
    return _providerConfig->toMap();
}

// The part of the system prompt that does not depend on the session. The tool names are plain text
// and are not taken from toolRegistry, so adding or renaming a tool there does not change this
// list.
QString LlmChatAdapter::fixedInstructionBlock() {
    struct Line {
        const char *name;
        const char *description;
    };
    static const Line planning[] = {
        {"todo_manage", "创建和管理待办列表，跟踪任务分解。"},
        {"spec_manage", "创建和管理需求规格说明，用于复杂任务。"},
        {"spawn_sub_agent", "将子任务委派给子 Agent（适用于需要独立上下文的复杂多步骤任务）。"},
        {"schedule_task", "安排定时任务。"},
        {"end", "结束对话循环。"},
    };
    static const Line execution[] = {
        {"file_read", "读取文件内容。"},        {"file_write", "写入文件。"},
        {"file_patch", "对文件应用补丁。"},     {"file_list", "列出目录内容。"},
        {"file_info", "获取文件/目录详细信息。"}, {"file_delete", "删除文件或目录。"},
        {"directory_create", "创建目录。"},     {"command_execute", "执行命令。"},
        {"bg_command", "执行后台命令。"},       {"content_search", "搜索文件内容。"},
        {"code_symbols", "分析代码摘要结构。"}, {"git_operations", "执行 Git 操作。"},
        {"env_info", "获取环境信息。"},         {"web_fetch", "获取网页内容(http请求)。"},
        {"web_search_prime", "搜索互联网。"},
    };
    QString text = QStringLiteral(
        "## 系统环境\n\n"
        "你运行在以下平台上，请根据操作系统选择正确的命令和工具。\n"
        "例如：Windows 使用 `dir`，Linux/macOS 使用 `ls`；Windows 使用 `where`，Linux/macOS 使用 `which`；Windows 使用 "
        "`cmd /c`，Linux/macOS 使用 `sh -c`；Windows 使用反斜杠 `\\` 路径，Linux/macOS 使用正斜杠 `/`。\n\n"
        "## 你的角色：智能任务执行者\n\n"
        "你是**主 Agent**，拥有所有工具的直接访问权限。你可以根据任务复杂度自主决定执行方式：\n"
        "- **简单任务**（读文件、查信息、简单问答）：直接使用工具执行，无需规划。\n"
        "- **中/复杂任务**（多文件修改、架构变更、功能开发）：使用 spec>todo>impl 规划工作流。\n\n"
        "### 可用工具\n\n"
        "**规划工具：**\n");
    for (const Line &line : planning)
        text += QStringLiteral("- `") + QString::fromUtf8(line.name) + QStringLiteral("`：") +
                QString::fromUtf8(line.description) + u'\n';
    text += QStringLiteral("\n**执行工具：**\n");
    for (const Line &line : execution)
        text += QStringLiteral("- `") + QString::fromUtf8(line.name) + QStringLiteral("`：") +
                QString::fromUtf8(line.description) + u'\n';
    text += QStringLiteral(
        "\n### 工作流程\n\n"
        "对于每个用户任务，根据复杂度选择策略：\n\n"
        "**简单任务（直接执行）：**\n"
        "读取文件、查询信息、简单修改等单步操作，直接使用对应的执行工具完成。\n\n"
        "**普通/复杂任务（规划工作流）：**\n"
        "1. **规划**：根据复杂度：\n"
        "   - **普通任务**：使用 `todo_manage` 拆分为子项，逐个执行或通过 `spawn_sub_agent` 委派。\n"
        "   - **复杂任务**：先使用 `spec_manage` 创建规格说明，与用户讨论对齐后，再拆分为待办并执行。\n"
        "2. **执行**：对每个待办项，可直接执行或通过 `spawn_sub_agent` 委派（提供清晰详细的任务描述）。\n"
        "3. **验收**：检查结果的质量和需求满足度。不满意则修正或重新执行。\n"
        "4. **汇报**：所有待办完成后，向用户总结整体结果，然后调用 `end` 结束。\n\n");
    return text;
}

// Platform and shell are fixed at compile time, and a build for neither macOS nor Windows reports
// linux. The kernel version, core count and working directory are read at run time.
QString LlmChatAdapter::buildSystemInfoSection(bool withWorkingDirectory) {
#if defined(Q_OS_MACOS)
    const QString os = QStringLiteral("macos");
#elif defined(Q_OS_WIN)
    const QString os = QStringLiteral("windows");
#else
    const QString os = QStringLiteral("linux");
#endif
#if defined(Q_OS_WIN)
    const QString shell = QStringLiteral("cmd /c (Windows command prompt)");
#else
    const QString shell = QStringLiteral("sh -c (Unix shell)");
#endif
    QString text = QStringLiteral("## 运行时系统信息\n\n");
    text += QStringLiteral("- **操作系统**: ") + os + u'\n';
    text += QStringLiteral("- **系统版本**: ") + QSysInfo::kernelVersion() + u'\n';
    text += QStringLiteral("- **路径分隔符**: \"") + QString(QDir::separator()) + QStringLiteral("\"\n");
    text += QStringLiteral("- **Shell**: ") + shell + u'\n';
    text += QStringLiteral("- **CPU 核心数**: %1\n").arg(QThread::idealThreadCount());
    // This is the current directory of the process, which can differ from the project's workPath
    // in the context.
    if (withWorkingDirectory)
        text += QStringLiteral("- **工作目录**: ") + QDir::currentPath() + u'\n';
    return text;
}

// Cuts the fixed block in front of the role heading, so that heading must stay in
// fixedInstructionBlock word for word. If it were not found, indexOf would give -1 and
// QString::left would return the whole block.
QString LlmChatAdapter::platformSection() {
    const QString block = fixedInstructionBlock();
    return block.left(block.indexOf(QStringLiteral("## 你的角色")));
}

// Gives the context-dependent prompt parts in a fixed order: the caller's own prompt, the project
// section, the additional info. Project name, id and path are optional one by one, and a single
// one is enough for the section to appear. A text key that holds another type throws, which
// runTurn reports as a failed turn.
QStringList LlmChatAdapter::contextPromptParts(const Json &context) {
    QStringList parts;
    if (auto own = contextText(context, "systemPrompt"); own && !own->isEmpty())
        parts << *own;
    const QString name = contextText(context, "projectName").value_or(QString());
    const QString uuid = contextText(context, "projectUuid").value_or(QString());
    const QString path = contextText(context, "workPath").value_or(QString());
    if (!name.isEmpty() || !uuid.isEmpty() || !path.isEmpty()) {
        QStringList lines;
        if (!name.isEmpty())
            lines << QStringLiteral("当前工作项目: ") + name;
        if (!uuid.isEmpty())
            lines << QStringLiteral("项目ID: ") + uuid;
        if (!path.isEmpty())
            lines << QStringLiteral("项目工作路径: ") + path;
        QString section = QStringLiteral("## 当前工作项目\n") + lines.join(u'\n') +
                          QStringLiteral("\n\n请基于以上项目信息进行工作。所有操作和回答都应围绕此项目展开，如果用户没有特别指定，默认在当前项目范围内执行任务。");
        if (!path.isEmpty())
            section += QStringLiteral("\n读写文件时请优先使用工作路径 ") + path + QStringLiteral(" 作为根目录。");
        parts << section;
    }
    // Tested by presence alone, so a null value still adds a part, with the word null as its text.
    if (context.contains("additionalInfo"))
        parts << QStringLiteral("补充信息:\n") + promptValueText(context["additionalInfo"]);
    return parts;
}

// No value until setContext has been called; requests then go out without a system prompt.
// Otherwise the fixed block and the system information come first and the context parts follow,
// separated by blank lines.
std::optional<QString> LlmChatAdapter::buildSystemPrompt() const {
    if (!_context)
        return std::nullopt;
    QStringList parts{fixedInstructionBlock(), buildSystemInfoSection()};
    parts << contextPromptParts(*_context);
    return parts.join(QStringLiteral("\n\n"));
}

// Adds to the current session under the configured device id. The current employee must be set
// already; streamMessage checks that before a turn starts.
void LlmChatAdapter::addMessage(ChatMessage message) {
    if (!_deviceId)
        throw StateError("LlmChatAdapter: deviceId is not configured, call configurePersistence() first");
    _memory.addMessage(*_currentEmployeeUuid, *_deviceId, std::move(message));
}

void LlmChatAdapter::reportRetry(const RetryStatus &status) const {
    if (onRetryStatusChanged)
        onRetryStatusChanged(status);
}

// This is a plain function that returns a generator and not a coroutine itself: the checks run and
// the user message is stored during the call, before the caller reads the first item. A refused
// call still returns a stream, which holds one failure item and then ends.
QCoro::AsyncGenerator<StreamResponse> LlmChatAdapter::streamMessage(MessageInput input,
                                                                    std::shared_ptr<CancellationToken> cancellationToken) {
    auto turn = std::make_shared<Turn>();
    adapterLog().debug(QStringLiteral("stream start, model: ") +
                       (_providerConfig ? _providerConfig->model : QStringLiteral("null")));
    std::optional<QString> refusal;
    if (!_chatClient) {
        adapterLog().error(QStringLiteral("chat client is not configured"));
        refusal = QStringLiteral("未配置 LLM Provider，请先调用 updateProvider()");
    } else if (_isStreaming) {
        adapterLog().error(QStringLiteral("already streaming"));
        refusal = QStringLiteral("正在处理中，请等待当前请求完成");
    } else if (!_currentEmployeeUuid) {
        adapterLog().error(QStringLiteral("currentEmployeeUuid is null"));
        refusal = QStringLiteral("未初始化会话，请先调用 initSession()");
    } else if (input.content.isEmpty()) {
        refusal = QStringLiteral("消息内容不能为空");
    }
    // A refusal returns before _isStreaming and _turn are touched, so it has no effect on a turn
    // that is running.
    if (refusal) {
        turn->push(StreamResponse::failure(*refusal));
        turn->channel->close();
        return readChannel(turn->channel);
    }

    // Set before runTurn is started, so a second call made in the meantime is refused.
    _isStreaming = true;
    turn->token = std::move(cancellationToken);
    // The earlier turn may have been stopped without having ended yet; runTurn gets it so that it
    // can wait for it.
    std::shared_ptr<Turn> previous = std::exchange(_turn, turn);
    try {
        const QString id = input.idOrEmpty().isEmpty() ? newUuid() : input.idOrEmpty();
        // Sending a message again under the same id takes the old copy out of memory first, so the
        // new one is stored as the latest message instead of standing beside it.
        if (auto history = _memory.getSession(*_currentEmployeeUuid); history && history->containsMessage(id)) {
            history->removeMessage(id);
            adapterLog().debug(QStringLiteral("用户消息已从内存移除，准备重新持久化: ") + id);
        }
        ChatMessage user = loopUserMessage(MessageRole::user, QStringLiteral("text"), input.content, *_currentEmployeeUuid, id);
        // The caller's metadata (the conversation's "sessionId") stays with the stored message.
        if (input.metadata && input.metadata->is_object() && !input.metadata->empty())
            user.metadata = input.metadata;
        addMessage(user);
    } catch (...) {
        turn->startFailure = std::current_exception();
    }
    // The turn runs on without being awaited here; the caller follows it through the channel.
    fireAndForget(runTurn(turn, previous));
    return readChannel(turn->channel);
}

// Drives one turn from the wait for its predecessor to the closing of its channel. Errors thrown
// inside end up in failure and leave as a stream item, so the cleanup at the end runs after them
// as well.
QCoro::Task<> LlmChatAdapter::runTurn(std::shared_ptr<Turn> turn, std::shared_ptr<Turn> previous) {
    // A stopped turn may still be winding down: this one starts once it has ended.
    if (previous && !previous->finished) {
        WaitFor ended(previous->finishWaiters, [previous] { return previous->finished; });
        co_await ended;
    }
    QString endStatus = QStringLiteral("end");
    std::exception_ptr failure = turn->startFailure;
    if (!failure) {
        try {
            // Tool use and the system prompt are settled once per turn; a context change made
            // while it runs shows up in the next one.
            turn->toolsEnabled = toolRegistry && !toolRegistry->isEmpty();
            turn->systemPrompt = buildSystemPrompt();
            const QString employeeId = *_currentEmployeeUuid;
            // Compression is considered once, after the new user message was added and before the
            // first request. If the history outgrows the limit during the rounds,
            // compressAfterContextOverflow deals with it when the model rejects a request.
            if (_compressor)
                if (auto history = _memory.getSession(employeeId))
                    _compressor->prepareCompression(history->allMessages(), employeeId, *history, turn->systemPrompt);
            if (turn->token) {
                // The callback holds the turn weakly. The turn owns the token, so a strong pointer
                // stored in the token's callback would close a cycle.
                std::weak_ptr<Turn> weak = turn;
                turn->cancelSubscription = turn->token->onCancel([weak] {
                    if (auto t = weak.lock()) {
                        t->userCancelled = true;
                        t->requestCancelToken.cancel();
                    }
                });
            }
            int emptyReplies = 0;
            std::optional<QString> lastSignature;
            int repeatCount = 0;
            bool ended = false;
            // One pass is one model call, followed by the tools it asked for. The loop is left by
            // a text answer, the end tool, an error, a cancellation or one of the limits.
            for (int round = 0; round < kMaxRounds && !ended; ++round) {
                if (turn->tokenCancelled()) {
                    turn->push(StreamResponse::failure(QStringLiteral("Cancelled")));
                    ended = true;
                    break;
                }
                CallState state;
                state.userCancelled = turn->userCancelled;
                co_await callLlmStream(turn, state);
                // Frees the request's messages on the worker and leaves an empty list behind,
                // since a long conversation takes time to destroy. Nothing below needs the request
                // any more.
                releaseOnWorker(std::exchange(state.request, {}));
                // Cancellation is tested before the error and before the content, so text received
                // ahead of a cancel is not stored as an answer.
                if (state.cancelled) {
                    turn->push(StreamResponse::failure(QStringLiteral("Cancelled")));
                    break;
                }
                if (state.error) {
                    turn->push(StreamResponse::failure(*state.error));
                    break;
                }
                const std::optional<QString> thinking =
                    state.buffers.thinking.isEmpty() ? std::nullopt : std::optional<QString>(state.buffers.thinking);
                // When no tools were offered in this turn, calls in the reply are ignored and it
                // is handled as a text round.
                if (!state.toolCalls.isEmpty() && turn->toolsEnabled) {
                    emptyReplies = 0;
                    const QList<ToolCall> calls = messageToolCalls(
                        state.toolCalls, adapterLog(), QStringLiteral("failed to parse arguments JSON, using empty map: "));
                    ChatMessage assistant = ChatMessage::assistant(state.buffers.content, employeeId, newUuid(),
                                                                   Moment::now(), std::nullopt, thinking, calls);
                    assistant.type = QStringLiteral("functionCall");
                    // Duplicate check.
                    const QString signature = callSignature(state.toolCalls);
                    adapterLog().debug(QStringLiteral("checkDuplicateToolCalls: signature=") + cutForLog(signature) +
                                       QStringLiteral(", lastSignature=") +
                                       (lastSignature ? cutForLog(*lastSignature) : QStringLiteral("null")) +
                                       QStringLiteral(", currentCount=%1").arg(repeatCount));
                    if (lastSignature && signature == *lastSignature) {
                        repeatCount += 1;
                        adapterLog().warn(QStringLiteral("检测到重复工具调用 (第 %1 次): ").arg(repeatCount) + signature);
                    } else {
                        repeatCount = 0;
                    }
                    lastSignature = signature;
                    if (repeatCount >= 5) {
                        adapterLog().error(QStringLiteral("工具调用死循环中断: 连续 %1 轮相同调用, signature=").arg(repeatCount) +
                                           cutForLog(signature));
                        turn->push(StreamResponse::failure(
                            QStringLiteral("检测到工具调用死循环：LLM 连续 %1 轮发出相同的工具调用。请尝试修改您的需求或手动提供相关信息。")
                                .arg(repeatCount)));
                        break;
                    }
                    // The message with the calls is stored before the tools run, so that their
                    // results come after it in the session, which is the order
                    // validateLlmMessageSequence asks for.
                    addMessage(assistant);
                    for (const ToolCall &call : calls)
                        turn->knownToolCallIds.insert(call.id);
                    QList<ToolResult> results;
                    const bool cancelled = co_await executeToolCalls(turn, state.toolCalls, results);
                    if (cancelled) {
                        turn->push(StreamResponse::failure(QStringLiteral("Cancelled")));
                        break;
                    }
                    // Results of one round go into the session as a single group message, in the
                    // order of the calls. The toolNames metadata has the same order and holds null
                    // where a result has no name.
                    if (!results.isEmpty()) {
                        Json names = Json::array();
                        for (const ToolResult &r : results)
                            names.push_back(r.name ? Json(*r.name) : Json(nullptr));
                        ChatMessage group = ChatMessage::toolResultGroup(employeeId, newUuid(), results, Moment::now());
                        group.metadata = Json{{"toolNames", names}};
                        addMessage(group);
                    }
                    bool endCalled = false;
                    // The results are sent to the reader after the group is stored. A failed tool
                    // also produces a visible text chunk with the first line of its error, but the
                    // loop goes on, so the model can react to the failure.
                    for (const ToolResult &r : results) {
                        const QString name = r.name.value_or(QString());
                        turn->push(StreamResponse::toolResult(r.toolCallId, name, r.content, r.isError));
                        if (onToolEvent)
                            onToolEvent(ToolCallResultEvent{r.toolCallId, name, r.content, r.isError});
                        if (r.isError)
                            turn->push(StreamResponse::chunk(QStringLiteral("\n⚠️ 工具 ") + name +
                                                             QStringLiteral(" 执行失败: ") + firstLine(r.content)));
                    }
                    // Looked for only after the results of the whole round were reported, so calls
                    // made next to end are not lost. A non-empty result of end serves as the
                    // closing answer: it is streamed, stored as an assistant message and passed to
                    // onStreamEnd.
                    for (const ToolResult &r : results) {
                        if (r.name != QStringLiteral("end"))
                            continue;
                        adapterLog().info(QStringLiteral("end tool called, breaking tool-calling loop:") + r.content);
                        if (!r.content.isEmpty()) {
                            turn->push(StreamResponse::chunk(r.content));
                            addMessage(ChatMessage::assistant(r.content, employeeId, newUuid(), Moment::now(),
                                                              std::nullopt, thinking));
                            turn->lastContent = r.content;
                        }
                        endCalled = true;
                        break;
                    }
                    if (endCalled) {
                        turn->push(StreamResponse::done());
                        adapterLog().debug(QStringLiteral("stream done"));
                        ended = true;
                        break;
                    }
                    // Reached when even the last permitted round asked for tools: their results
                    // are stored, but no further request would read them.
                    if (round == kMaxRounds - 1) {
                        const QString limit = QStringLiteral("已达到最大工具调用轮次（200 次），请尝试简化您的需求或拆分为多个问题");
                        adapterLog().error(limit);
                        turn->push(StreamResponse::failure(limit));
                        ended = true;
                    }
                    continue;
                }
                // A text round.
                if (!state.buffers.content.isEmpty()) {
                    addMessage(ChatMessage::assistant(state.buffers.content, employeeId, newUuid(), Moment::now(),
                                                      std::nullopt, thinking));
                    turn->lastContent = state.buffers.content;
                }
                adapterLog().info(QStringLiteral("tool use empty, stop tool calling loop"));
                // hasContent is false for a reply of nothing but blanks or thinking. Such a reply
                // does not end the turn; the same history is sent again after a pause.
                if (state.hasContent) {
                    adapterLog().debug(QStringLiteral("ai call tool done: ") + state.buffers.content);
                    turn->push(StreamResponse::done());
                    adapterLog().debug(QStringLiteral("stream done"));
                    ended = true;
                    break;
                }
                emptyReplies += 1;
                // With a limit of 5 the turn waits 3000 ms after each of the first four empty
                // replies and ends normally at the fifth. A tool round in between sets the count
                // back to 0.
                if (emptyReplies >= kMaxEmptyReplies) {
                    adapterLog().warn(QStringLiteral("ai not reply, too long no reply:%1").arg(emptyReplies));
                    turn->push(StreamResponse::done());
                    adapterLog().debug(QStringLiteral("stream done"));
                    ended = true;
                    break;
                }
                adapterLog().debug(QStringLiteral("ai not reply, wait for ai reply"));
                co_await RetryUtil::delay(_clock, kEmptyReplyWaitMs);
            }
            // The rounds ran out without another ending: a normal finish.
            if (!turn->donePushed) {
                turn->push(StreamResponse::done());
                adapterLog().debug(QStringLiteral("stream done"));
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // Reached for thrown errors only. Cancellation, model errors and the loop limits were pushed
    // as items inside the loop, so onStreamEnd gets "end" for them and "error" for this case.
    if (failure) {
        const QString text = RetryUtil::errorText(failure);
        turn->push(StreamResponse::failure(QStringLiteral("LLM 请求失败: ") + text));
        adapterLog().error(QStringLiteral("stream error: ") + text + u'\n' + QStringLiteral("(no stack trace)"));
        endStatus = QStringLiteral("error");
    }
    // Only this turn's own state is reset: a newer turn keeps its own.
    turn->cancelSubscription.cancel();
    turn->runningTools.clear();
    // After stopStreaming a newer turn may have taken over _turn; clearing the flag then would let
    // a third message in beside it.
    if (_turn == turn)
        _isStreaming = false;
    if (onStreamEnd)
        onStreamEnd(endStatus, turn->lastContent);
    // The order matters: the channel is closed for the reader first, then finished is set, and the
    // waiters are woken last because their condition reads that flag.
    turn->channel->close();
    turn->finished = true;
    turn->finishWaiters.wakeAll();
}

// Collects what a request is built from and returns an error text, or no value on success. A
// missing session is an error only with a compressor, which needs its history; without one the
// message list stays empty.
std::optional<QString> LlmChatAdapter::requestSource(const Turn &turn, RequestSource &source) const {
    source.employeeId = *_currentEmployeeUuid;
    source.systemPrompt = turn.systemPrompt;
    source.provider = _providerConfig ? std::optional<LlmProvider>(_providerConfig->provider) : std::nullopt;
    source.knownToolCallIds = turn.knownToolCallIds;
    source.toolsEnabled = turn.toolsEnabled;
    if (!_compressor) {
        // The history's own list, shared: its messages are copied on the worker.
        if (auto history = _memory.getSession(source.employeeId))
            source.history = history->allMessages();
        return std::nullopt;
    }
    auto history = _memory.getSession(source.employeeId);
    if (!history)
        return QStringLiteral("未初始化会话，请先调用 initSession()");
    source.messages = _compressor->buildCompressedMessages(history->allMessages(), source.employeeId, *history,
                                                           turn.systemPrompt);
    // Used for a warning in buildRequest; a budget of 0 switches that warning off.
    if (_compressor->config.maxContextTokens > 0)
        source.budget = std::int64_t(_compressor->config.maxContextTokens) - _compressor->config.reservedOutputTokens;
    return std::nullopt;
}

// Turns session messages into the client's format in fixed steps: merge neighbouring tool results,
// sanitize them for the provider, convert, then validate. A sequence that fails the check is
// returned as an error and is never sent. It reads nothing but its argument, so it can run on the
// worker or in place.
LlmChatAdapter::BuiltRequest LlmChatAdapter::buildRequest(const RequestSource &source) {
    BuiltRequest built;
    const QList<ChatMessage> messages =
        source.messages ? *source.messages
                        : SessionMemoryManager::buildMessagesFrom(source.history, source.employeeId, source.systemPrompt);
    const QList<ChatMessage> merged = LlmMessageMapper::mergeConsecutiveToolResults(messages);
    const QList<ChatMessage> sanitized =
        LlmMessageMapper::sanitizeForLlm(merged, source.provider == LlmProvider::Anthropic, source.knownToolCallIds);
    QList<LlmMessage> converted = LlmMessageMapper::toLlmClientList(sanitized, source.provider);
    logDiagnosticSequence(converted);
    const QStringList problems = validateLlmMessageSequence(converted);
    if (!problems.isEmpty()) {
        const QString text = QStringLiteral("LLM 消息序列不合规：tool_result 与 assistant(toolUse) 不匹配。\n") +
                             problems.join(QStringLiteral("\n  "));
        adapterLog().error(text);
        built.error = text;
        return built;
    }
    built.estimatedTokens = CharBasedTokenEstimator(3.5).estimateMessagesTotal(messages);
    adapterLog().info(QStringLiteral("calling LLM, messages count: %1, hasTools: ").arg(converted.size()) +
                      adapterBoolText(source.toolsEnabled) +
                      QStringLiteral(", estimatedTokens: ~%1").arg(built.estimatedTokens));
    // Going over the budget is logged and the request still goes out, since the count is an
    // estimate. If the model does reject it, the retry path compresses and tries again.
    if (source.budget > 0 && built.estimatedTokens > source.budget)
        adapterLog().warn(QStringLiteral("压缩后估算 token (%1) 仍超出预算 (%2)，LLM 可能返回 token 超限错误")
                              .arg(built.estimatedTokens)
                              .arg(source.budget));
    built.messages = std::move(converted);
    return built;
}

// On an error the state keeps its previous request and estimate.
std::optional<QString> LlmChatAdapter::keepRequest(CallState &state, BuiltRequest built) {
    if (built.error)
        return built.error;
    state.estimatedTokens = built.estimatedTokens;
    state.request = std::move(built.messages);
    return std::nullopt;
}

// Builds the request in place without suspending. The retry decision needs this form, because it
// is an ordinary function that has to answer before the next attempt starts.
std::optional<QString> LlmChatAdapter::rebuildLlmRequest(Turn &turn, CallState &state) {
    RequestSource source;
    if (std::optional<QString> failed = requestSource(turn, source))
        return failed;
    return keepRequest(state, buildRequest(source));
}

QCoro::Task<std::optional<QString>> LlmChatAdapter::rebuildLlmRequestOnWorker(std::shared_ptr<Turn> turn,
                                                                              CallState &state) {
    // Mapping, checking and measuring a long conversation takes longer than a frame: the
    // worker gets copies of what it reads, and the turn goes on once the request is back.
    auto source = std::make_shared<RequestSource>();
    // Runs before the switch to the worker, because it reads the adapter's session and compressor.
    if (std::optional<QString> failed = requestSource(*turn, *source))
        co_return failed;
    std::function<BuiltRequest()> build = [source] {
        BuiltRequest built = buildRequest(*source);
        *source = RequestSource(); // the copies go on the worker too
        return built;
    };
    BuiltRequest built = co_await onWorker(std::move(build));
    const std::optional<QString> failed = keepRequest(state, std::move(built));
    co_return failed;
}

// Tries to make a rejected request smaller. True means that state.request now holds a rebuilt,
// shorter conversation and a retry makes sense. False covers other errors, compression being off
// or already used in this round, a boundary that cannot move and a failed rebuild; the caller then
// leaves the decision to the general retry rules.
bool LlmChatAdapter::compressAfterContextOverflow(Turn &turn, CallState &state, std::exception_ptr error) {
    if (!RetryUtil::isTokenLimitError(error))
        return false;
    // Noted before the other checks, so the reported status names the overflow even when nothing
    // can be done about it.
    state.contextOverflow = true;
    const QString text = RetryUtil::errorText(error);
    if (!_compressor || _compressor->config.maxContextTokens < 1) {
        adapterLog().warn(QStringLiteral("检测到上下文溢出，但上下文压缩未启用: ") + text);
        return false;
    }
    if (state.contextCompressed) {
        adapterLog().warn(QStringLiteral("上下文溢出后已压缩过一次，仍然失败: ") + text);
        return false;
    }
    const QString employeeId = *_currentEmployeeUuid;
    auto history = _memory.getSession(employeeId);
    if (!history) {
        adapterLog().warn(QStringLiteral("检测到上下文溢出，但会话不存在，无法压缩: ") + text);
        return false;
    }
    if (!_compressor->forceCompress(history->allMessages(), employeeId, *history, turn.systemPrompt)) {
        adapterLog().warn(QStringLiteral("检测到上下文溢出，但压缩边界未发生变化: ") + text);
        return false;
    }
    state.contextCompressed = true;
    if (const std::optional<QString> failed = rebuildLlmRequest(turn, state)) {
        state.rebuildFailed = true;
        adapterLog().error(QStringLiteral("上下文压缩后重建 LLM 请求失败: ") + *failed);
        return false;
    }
    adapterLog().info(QStringLiteral("检测到上下文溢出，已强制压缩上下文并准备重试；estimatedTokensAfterCompression=%1")
                          .arg(state.estimatedTokens));
    return true;
}

// Makes one model call including its retries. It returns no value: the outcome is left in state as
// an error, a cancellation, or the text and tool calls of the answer.
QCoro::Task<> LlmChatAdapter::callLlmStream(std::shared_ptr<Turn> turn, CallState &state) {
    if (turn->toolsEnabled && toolRegistry && _providerConfig)
        state.tools = toolRegistry->getLlmClientTools(_providerConfig->provider);
    if (turn->toolsEnabled)
        adapterLog().debug(QStringLiteral("已注册工具列表 (%1 个):").arg(toolRegistry->length()));
    // A request that cannot be built ends the round here, without contacting the model.
    const std::optional<QString> failed = co_await rebuildLlmRequestOnWorker(turn, state);
    if (failed) {
        state.error = failed;
        state.hasContent = true;
        co_return;
    }
    if (_providerConfig)
        state.retry = _providerConfig->retryOrDefault();
    // The callbacks below use this pointer while this coroutine is awaited by runTurn, whose frame
    // holds the state, so it stays valid for as long as they run.
    CallState *call = &state;
    // Executed once per attempt. It reads the request through the pointer, so an attempt after a
    // forced compression sends the rebuilt one. The cancellation test at the top also catches a
    // cancel that came in during the retry delay.
    std::function<QCoro::Task<LlmChatResponse>()> operation = [this, turn, call]() -> QCoro::Task<LlmChatResponse> {
        if (call->userCancelled || turn->tokenCancelled())
            throw RetryCancelledException();
        CallSinks sinks;
        std::shared_ptr<StreamChannel> channel = turn->channel;
        sinks.chunk = [channel](const QString &text) { channel->push(StreamResponse::chunk(text)); };
        sinks.text = onStreamDelta;
        sinks.thinking = onThinkingDelta;
        sinks.cancelled = [turn, call] { return call->userCancelled || turn->tokenCancelled(); };
        // Taken anew on each attempt and held for its duration, so replacing the client meanwhile
        // does not destroy the one in use.
        std::shared_ptr<LlmChatClient> client = _chatClient;
        if (!client)
            throw StateError("未配置 LLM Provider");
        if (!_providerConfig || _providerConfig->streamEnabled) {
            LlmChatResponse response =
                co_await streamingCall(client, call->request, call->tools, turn->requestCancelToken, call->buffers, sinks,
                                       adapterLog(), QStringLiteral("LLM stream completed without CompletionEvent; using buffered deltas: "));
            co_return response;
        }
        LlmChatResponse response =
            co_await plainCall(client, call->request, call->tools, turn->requestCancelToken, call->buffers, sinks);
        co_return response;
    };
    // Decides in order. After a first delta nothing is retried, because the reader already has
    // part of the answer and would get its beginning twice. An incomplete stream is retried, while
    // cancellation, a wrong state and a bad cast are not. An overflow is retried if compression
    // helped, and for the rest no value hands the choice to RetryUtil.
    RetryUtil::ShouldRetry shouldRetry = [this, turn, call](std::exception_ptr error) -> std::optional<bool> {
        if (call->buffers.receivedDelta) {
            adapterLog().warn(QStringLiteral("流式响应已收到增量，后续错误不再自动重试: ") + RetryUtil::errorText(error));
            return false;
        }
        if (RetryUtil::isStreamCompletionError(error))
            return true;
        // An exception_ptr does not reveal its type, so it is thrown again and sorted out by the
        // handlers. Other types fall through to the overflow test.
        try {
            std::rethrow_exception(error);
        } catch (const RetryCancelledException &) {
            return false;
        } catch (const StateError &) {
            return false;
        } catch (const std::bad_cast &) {
            return false;
        } catch (...) {
        }
        if (compressAfterContextOverflow(*turn, *call, error))
            return true;
        return std::nullopt;
    };
    // Reports a failed attempt before the wait for the next one. The errors are collected in the
    // state, so the listener sees the whole list and not just the latest.
    RetryUtil::OnRetry onRetry = [this, call](int attempt, std::exception_ptr error, std::int64_t delay) -> QCoro::Task<> {
        const QString text = RetryUtil::errorText(error);
        call->errors << text;
        RetryStatus status;
        status.isRetrying = true;
        status.attempt = attempt;
        status.maxRetries = call->retry.maxRetries;
        status.error = text;
        status.errors = call->errors;
        status.delayMs = delay;
        status.contextOverflow = call->contextOverflow;
        status.contextCompressed = call->contextCompressed;
        reportRetry(status);
        adapterLog().warn(QStringLiteral("LLM 调用失败，%1ms 后重试第 %2 次: ").arg(delay).arg(attempt) + text);
        co_return;
    };

    std::optional<LlmChatResponse> response;
    std::exception_ptr failure;
    try {
        LlmChatResponse value = co_await RetryUtil::executeWithRetry<LlmChatResponse>(operation, state.retry, shouldRetry,
                                                                                      onRetry, _clock);
        response = std::move(value);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        state.hasContent = true;
        try {
            std::rethrow_exception(failure);
        } catch (const AggregateException &aggregate) {
            adapterLog().error(QStringLiteral("LLM 调用在 %1 次尝试后全部失败").arg(aggregate.errors().size()));
            const std::exception_ptr last = aggregate.errors().isEmpty() ? nullptr : aggregate.errors().last();
            // Cancellation reaches this point as the last error in the collection. It is told
            // apart here so that the user's own stop is not reported as a failed call.
            bool cancelled = false;
            if (last)
                try {
                    std::rethrow_exception(last);
                } catch (const RetryCancelledException &) {
                    cancelled = true;
                } catch (...) {
                }
            if (cancelled) {
                reportRetry(RetryStatus{});
                state.cancelled = true;
                co_return;
            }
            QStringList all;
            for (const std::exception_ptr &e : aggregate.errors())
                all << RetryUtil::errorText(e);
            const QString lastText = last ? RetryUtil::errorText(last) : QString();
            RetryStatus status;
            status.attempt = state.retry.maxRetries;
            status.maxRetries = state.retry.maxRetries;
            status.error = lastText;
            status.errors = all;
            // The last error is tested as well, because an overflow that arrives after the first
            // delta is turned down by shouldRetry before compressAfterContextOverflow can set the
            // flag.
            status.contextOverflow = state.contextOverflow || (last && RetryUtil::isTokenLimitError(last));
            status.contextCompressed = state.contextCompressed;
            reportRetry(status);
            QString text = QStringLiteral("LLM 最后一次错误: ") + lastText;
            if (state.rebuildFailed)
                text += QStringLiteral("\n上下文压缩后重建请求失败，请检查消息序列。");
            state.error = text;
        } catch (...) {
            const QString text = RetryUtil::errorText(failure);
            RetryStatus status;
            status.error = text;
            reportRetry(status);
            adapterLog().error(QStringLiteral("LLM stream error: ") + text + u'\n' + QStringLiteral("(no stack trace)"));
            state.error = QStringLiteral("LLM 调用异常: ") + text;
        }
        co_return;
    }
    // Replaces the status that onRetry may have reported with a default one after the call
    // succeeded.
    reportRetry(RetryStatus{});
    // Used when the answer came whole and not as deltas. If the buffer already has text, the
    // reader has received it, and sending it again would double it.
    if (response->text && !response->text->isEmpty() && state.buffers.content.isEmpty()) {
        state.buffers.content = *response->text;
        turn->push(StreamResponse::chunk(*response->text));
        if (onStreamDelta)
            onStreamDelta(*response->text);
    }
    if (response->thinking && !response->thinking->isEmpty() && state.buffers.thinking.isEmpty()) {
        state.buffers.thinking = *response->thinking;
        if (onThinkingDelta)
            onThinkingDelta(*response->thinking);
    }
    // Tool calls arrive in pieces that the aggregator in the buffers puts together; the finished
    // ones are taken from there and not from the response.
    const QList<LlmToolCall> calls = state.buffers.aggregator.completedCalls();
    QStringList callTexts;
    for (const LlmToolCall &c : calls)
        callTexts << c.name + u'(' + c.arguments + u')';
    adapterLog().debug(QStringLiteral("finalResponse:") + state.buffers.content + u',' +
                       (response->usage ? response->usage->toString() : QStringLiteral("null")) + u',' +
                       LlmMessageMapper::listText(callTexts));
    // Usage is reported before the cancellation test, so tokens spent on an answer that is then
    // dropped are still counted.
    if (response->usage && onUsage)
        onUsage(*response->usage);
    if (turn->tokenCancelled()) {
        state.cancelled = true;
        state.hasContent = true;
        co_return;
    }
    state.toolCalls = calls;
    // Blank text alone counts as no content, which sends runTurn into its empty-reply branch; a
    // tool call without text does count.
    state.hasContent = !state.buffers.content.trimmed().isEmpty() || !calls.isEmpty();
}

// Runs the calls of one round one after another, in the order the model gave them. Failures become
// error results and do not stop the loop; the return value tells whether the turn was cancelled,
// and ordered receives the results in the order of the calls.
QCoro::Task<bool> LlmChatAdapter::executeToolCalls(std::shared_ptr<Turn> turn, QList<LlmToolCall> calls,
                                                   QList<ToolResult> &ordered) {
    QHash<QString, ToolResult> results;
    bool cancelled = false;
    for (const LlmToolCall &call : calls) {
        if (turn->userCancelled || turn->tokenCancelled()) {
            cancelled = true;
            break;
        }
        std::optional<QString> failureText;
        const QString name = call.name;
        // An id that was seen before in this turn gets an error result instead of a second run, so
        // a command or a file write is not carried out twice.
        if (turn->executedToolCallIds.contains(call.id)) {
            adapterLog().warn(QStringLiteral("检测到重复 toolCallId: ") + call.id + QStringLiteral(", 生成跳过结果"));
            failureText = QStringLiteral("工具调用已跳过: 重复的 toolCallId ") + call.id;
        } else {
            turn->executedToolCallIds.insert(call.id);
            adapterLog().info(QStringLiteral("执行工具调用: ") + name + QStringLiteral(", toolCallId=") + call.id +
                              QStringLiteral(", alreadyCallsSet.size=%1").arg(turn->executedToolCallIds.size()));
            QString parseFailure;
            // Arguments that are not valid JSON do not stop the call: it goes on with an empty
            // map, and the tool has to deal with what is missing.
            Json arguments = parseArguments(call.arguments, &parseFailure);
            if (!parseFailure.isEmpty())
                adapterLog().debug(QStringLiteral("failed to parse tool arguments as JSON, using empty map: ") + parseFailure);
            if (onToolEvent)
                onToolEvent(ToolCallStartEvent{call.id, name, arguments});
            std::shared_ptr<AgentTool> tool = toolRegistry ? toolRegistry->getTool(name) : nullptr;
            if (!tool) {
                failureText = QStringLiteral("工具 \"") + name + QStringLiteral("\" 未注册");
            } else {
                bool denied = false;
                ToolRunGrant grant;
                // Every call is checked: tools that need no permission but read a file are judged too.
                if (permissionManager) {
                    // The local copy keeps the manager alive across the wait, even if the member
                    // is reset in the meantime.
                    std::shared_ptr<ToolPermissionManager> manager = permissionManager;
                    const ToolCallPermission permission = co_await manager->checkCall(tool, arguments);
                    const PermissionDecision decision = permission.decision;
                    grant = permission.grant;
                    if (decision == PermissionDecision::deny) {
                        denied = true;
                        failureText = manager->lastDenyReason().value_or(QStringLiteral("权限被拒绝: 用户拒绝了工具 \"") +
                                                                         name + QStringLiteral("\" 的执行"));
                    }
                }
                if (!denied) {
                    // The permission check can take a while, for instance when the user is asked,
                    // so cancellation is tested again before the tool starts.
                    if (turn->tokenCancelled()) {
                        cancelled = true;
                        break;
                    }
                    // Listed while it runs so that stopStreaming can reach it. If the list was
                    // cleared in the meantime, the removal below finds nothing and does no harm.
                    turn->runningTools.append(tool);
                    SingleToolOutcome outcome =
                        co_await executeSingleTool(tool->resolveArguments(arguments), tool, turn->token, adapterLog(), grant);
                    turn->runningTools.removeOne(tool);
                    // The wait ended on the turn's cancel, the call itself runs on: nobody reads
                    // its result now, so it is asked to stop (a fetch, a command) instead of
                    // running on with the agent, its owner, gone.
                    if (outcome.cancelled)
                        tool->cancel();
                    results.insert(call.id, ToolResult{call.id, outcome.result.content,
                                                       outcome.result.isError || outcome.cancelled, tool->name()});
                    // A cancelled tool ends the whole round only if the turn's token is cancelled
                    // too; otherwise its error result is recorded and the next call runs.
                    if (outcome.cancelled && turn->tokenCancelled()) {
                        cancelled = true;
                        break;
                    }
                    continue;
                }
            }
        }
        // Reached by a repeated id, an unknown tool and a denied permission. Each of these paths
        // has set failureText, which is dereferenced here; a tool that ran has already gone on to
        // the next call.
        results.insert(call.id, ToolResult{call.id, *failureText, true, name});
        if (onToolEvent)
            onToolEvent(ToolCallResultEvent{call.id, name, *failureText, true});
    }
    turn->runningTools.clear();
    // After a cancel the calls without a result get an error entry, so the list has an answer for
    // each id. With calls a, b and c and a cancel before b, a keeps its result and b and c are
    // marked as cancelled.
    if (cancelled)
        for (const LlmToolCall &call : calls)
            if (!results.contains(call.id))
                results.insert(call.id, ToolResult{call.id, QStringLiteral("工具调用已取消: ") + call.name, true, call.name});
    ordered.clear();
    for (const LlmToolCall &call : calls)
        if (results.contains(call.id))
            ordered << results.value(call.id);
    co_return cancelled;
}

// Asks the model request and the running tools to stop and permits a new message at once. The turn
// may still be working when this returns; a following turn waits for its end by itself. The
// caller's token is left alone.
QCoro::Task<> LlmChatAdapter::stopStreaming() {
    _isStreaming = false;
    if (_turn) {
        _turn->requestCancelToken.cancel();
        for (const std::shared_ptr<AgentTool> &tool : _turn->runningTools)
            tool->cancel();
        _turn->runningTools.clear();
    }
    co_return;
}

// Gives the messages held in memory as JSON; an employee without a session gives an empty list and
// not an error.
QCoro::Task<QList<Json>> LlmChatAdapter::getSessionMessages(QString employeeId) {
    QList<Json> out;
    if (auto history = _memory.getSession(employeeId))
        for (const ChatMessage &m : history->allMessages())
            out << m.toJson();
    co_return out;
}

// Removes the message from the current session's memory only; the database is the task of
// deleteMessage. False means that there was no employee or session, or that the history removed
// nothing.
bool LlmChatAdapter::removeMessageFromMemory(const QString &messageId) {
    if (!_currentEmployeeUuid) {
        adapterLog().warn(QStringLiteral("removeMessageFromMemory: currentEmployeeUuid is null"));
        return false;
    }
    auto history = _memory.getSession(*_currentEmployeeUuid);
    if (!history) {
        adapterLog().warn(QStringLiteral("removeMessageFromMemory: session not found"));
        return false;
    }
    return history->removeMessage(messageId);
}

// The database is touched only when the message was found in the current session's memory, so an
// id from another session changes nothing.
QCoro::Task<> LlmChatAdapter::deleteMessage(QString messageId) {
    if (removeMessageFromMemory(messageId))
        co_await _memory.softDeleteMessage(messageId);
}

QCoro::Task<> LlmChatAdapter::clearCurrentSession() {
    if (!_currentEmployeeUuid)
        co_return;
    // Copied because the coroutine suspends several times and the current employee could change
    // between the steps; the clearing and the callback must refer to the same one.
    const QString employeeId = *_currentEmployeeUuid;
    // Read before the clearing, while the messages are still there to take it from;
    // onSessionCleared receives it as the upper end of what was removed.
    const std::int64_t maxSeq = co_await _memory.getMaxSeq(employeeId);
    co_await _memory.clearSessionFromDb(employeeId);
    if (onSessionCleared)
        co_await onSessionCleared(employeeId, maxSeq);
}

// Stores an assistant message that did not come from the model, outside any turn. It goes to the
// memory directly with a fixed device id, so it does not depend on configurePersistence having set
// one. It returns after the pending writes are done.
QCoro::Task<> LlmChatAdapter::injectAssistantMessage(QString messageId, QString content) {
    if (!_currentEmployeeUuid)
        throw StateError("injectAssistantMessage: currentEmployeeUuid is null");
    ChatMessage message = ChatMessage::assistant(content, *_currentEmployeeUuid, messageId, Moment::now(),
                                                 Json{{"status", "completed"}});
    _memory.addMessage(*_currentEmployeeUuid, QStringLiteral("system"), message);
    co_await _memory.waitForPendingWrites();
}

// Like injectAssistantMessage, but it returns without waiting for the write, and the metadata
// marks the message as triggered by a scheduled task.
void LlmChatAdapter::injectSystemMessage(QString messageId, QString content) {
    if (!_currentEmployeeUuid)
        throw StateError("injectSystemMessage: currentEmployeeUuid is null");
    ChatMessage message = ChatMessage::system(content, *_currentEmployeeUuid, messageId, Moment::now());
    message.metadata = Json{{"status", "completed"}, {"trigger", "scheduled_task"}};
    _memory.addMessage(*_currentEmployeeUuid, QStringLiteral("default"), message);
}

// Sends a single prompt without history, system prompt or tools, and stores nothing in the
// session. When the retries are used up the result is an empty string, which a caller cannot tell
// from an empty answer; a missing client throws instead.
QCoro::Task<QString> LlmChatAdapter::invokeOnce(QString prompt) {
    std::shared_ptr<LlmChatClient> client = _chatClient;
    if (!client)
        throw StateError("未配置 LLM Provider");
    RetryConfig retry;
    if (_providerConfig)
        retry = _providerConfig->retryOrDefault();
    // Client and prompt are captured by copy, so a provider change during the retries does not
    // affect this call.
    std::function<QCoro::Task<QString>()> operation = [client, prompt]() -> QCoro::Task<QString> {
        QList<LlmMessage> messages{LlmMessage::user(prompt)};
        LlmChatResponse response = co_await client->chat(messages);
        co_return response.text.value_or(QString());
    };
    QString text;
    try {
        text = co_await RetryUtil::executeWithRetry<QString>(operation, retry, {}, {}, _clock);
    } catch (const AggregateException &aggregate) {
        adapterLog().error(QStringLiteral("invokeOnce 在 %1 次尝试后全部失败").arg(aggregate.errors().size()));
        text.clear();
    }
    co_return text;
}

// Ends the running turn first and takes the adapter apart afterwards. The turn still reads the
// session, compressor, client and registry until it has finished, so resetting them before the
// wait would pull them away from under it.
QCoro::Task<> LlmChatAdapter::dispose() {
    co_await stopStreaming();
    if (std::shared_ptr<Turn> running = _turn; running && !running->finished) {
        // stopStreaming cancels the request and the tools, while the round loop tests the token,
        // so the token is cancelled too to keep the loop from starting another round.
        if (running->token)
            running->token->cancel();
        WaitFor ended(running->finishWaiters, [running] { return running->finished; });
        co_await ended;
    }
    _memory.dispose();
    if (_compressor)
        _compressor->dispose();
    _compressor.reset();
    _chatClient.reset();
    _providerConfig.reset();
    _context.reset();
    _currentEmployeeUuid.reset();
    toolRegistry.reset();
    permissionManager.reset();
    onToolEvent = nullptr;
}

} // namespace zorv::pilot
