#pragma once
// The conversation engine of one agent: it stores the user's message, calls the LLM with
// the agent's tools, runs the tool calls the model asks for under the permission manager,
// feeds their results back and repeats until the model answers without tool calls, calls
// `end`, the turn is cancelled, fails, repeats itself or reaches 200 rounds. Everything is
// reported as a stream of items and through the callbacks the owner installs.
//
// A turn's own state (its cancel token, its running tools) belongs to the turn: a turn
// that was stopped and is still winding down never touches the state of the next one,
// and the next one begins its work only after the stopped one has ended.
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/adapter/provider_config.h"
#include "zorvpilot/agent/adapter/session_memory_manager.h"
#include "zorvpilot/agent/adapter/sub_agent_llm_chat_adapter.h"
#include "zorvpilot/llm/llm_types.h"

#include <QCoro/QCoroAsyncGenerator>
#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace zorv::pilot {

class AgentClock;
class CancellationToken;
class ContextCompressor;
class LlmChatClient;
class MessageStoreService;
class ToolPermissionManager;
class ToolRegistry;

// What onRetryStatusChanged is told around the retries of one LLM call.
struct RetryStatus {
    bool isRetrying = false;
    std::optional<int> attempt;
    std::optional<int> maxRetries;
    std::optional<QString> error;
    std::optional<QStringList> errors;
    std::optional<std::int64_t> delayMs;
    std::optional<bool> contextOverflow;
    std::optional<bool> contextCompressed;
};

class LlmChatAdapter {
public:
    // Retry waits and the waits for a reply run on `clock`.
    explicit LlmChatAdapter(std::shared_ptr<AgentClock> clock = {});
    ~LlmChatAdapter();
    LlmChatAdapter(const LlmChatAdapter &) = delete;
    LlmChatAdapter &operator=(const LlmChatAdapter &) = delete;

    void configurePersistence(QString deviceId, MessageStoreService *messageStore);
    QCoro::Task<> initSession(QString employeeId);
    // Reads, validates and applies a provider configuration; on failure the previous
    // client, configuration and compressor stay.
    QCoro::Task<> updateProvider(Json config);
    void setContext(const Json &context);
    // The whole context becomes the given one (none drops it).
    void replaceContext(std::optional<Json> context) { _context = std::move(context); }
    QCoro::Task<> updateProjectContext(std::optional<Json> project);
    std::optional<Json> getProviderConfig() const;

    // Returns at once; the readiness checks and the user message are done before it returns.
    QCoro::AsyncGenerator<StreamResponse> streamMessage(MessageInput input,
                                                        std::shared_ptr<CancellationToken> cancellationToken = {});
    QCoro::Task<> stopStreaming();
    bool isStreaming() const { return _isStreaming; }

    // The employee's messages in memory as their JSON maps, in conversation order.
    QCoro::Task<QList<Json>> getSessionMessages(QString employeeId);
    bool removeMessageFromMemory(const QString &messageId);
    QCoro::Task<> deleteMessage(QString messageId);
    QCoro::Task<> clearCurrentSession();
    QCoro::Task<> injectAssistantMessage(QString messageId, QString content);
    void injectSystemMessage(QString messageId, QString content);
    // One completion without system prompt, history or tools; the empty text when all attempts fail.
    QCoro::Task<QString> invokeOnce(QString prompt);
    // Stops the turn, waits for it to end and drops the client, context and tools.
    QCoro::Task<> dispose();

    SessionMemoryManager &memory() { return _memory; }
    ContextCompressor *compressor() const { return _compressor.get(); }
    const std::optional<Json> &context() const { return _context; }
    const std::optional<QString> &currentEmployeeUuid() const { return _currentEmployeeUuid; }
    // The system prompt the next turn uses; none without a context.
    std::optional<QString> buildSystemPrompt() const;
    // The runtime section of the prompt ("## 运行时系统信息" ...).
    static QString buildSystemInfoSection(bool withWorkingDirectory = true);
    static QString fixedInstructionBlock();
    // The block's opening platform section, which the sub-agent's prompt begins with.
    static QString platformSection();
    // The employee's prompt, the project section and the supplementary section of a
    // context; a value of the wrong kind under a text key throws std::invalid_argument.
    static QStringList contextPromptParts(const Json &context);

    std::shared_ptr<ToolRegistry> toolRegistry;
    std::shared_ptr<ToolPermissionManager> permissionManager;
    std::function<void(const AgentToolEvent &event)> onToolEvent;
    std::function<void(const QString &text)> onStreamDelta;
    std::function<void(const QString &text)> onThinkingDelta;
    std::function<void(const LlmUsage &usage)> onUsage;
    std::function<void(const RetryStatus &status)> onRetryStatusChanged;
    std::function<void(const QString &status, const std::optional<QString> &content)> onStreamEnd;
    std::function<QCoro::Task<>(QString employeeId, std::int64_t maxSeq)> onSessionCleared;

    struct Turn;
    struct CallState;

private:
    QCoro::Task<> runTurn(std::shared_ptr<Turn> turn, std::shared_ptr<Turn> previous);
    QCoro::Task<> callLlmStream(std::shared_ptr<Turn> turn, CallState &state);
    QCoro::Task<> runAttempt(std::shared_ptr<Turn> turn, CallState &state);
    // What a request is made of, taken from the adapter's state on its own thread, and
    // the request built from it anywhere.
    struct RequestSource;
    struct BuiltRequest;
    // Gives the error text that ends the call, or none when `source` was filled.
    std::optional<QString> requestSource(const Turn &turn, RequestSource &source) const;
    // Touches nothing of the adapter.
    static BuiltRequest buildRequest(const RequestSource &source);
    static std::optional<QString> keepRequest(CallState &state, BuiltRequest built);
    std::optional<QString> rebuildLlmRequest(Turn &turn, CallState &state);
    QCoro::Task<std::optional<QString>> rebuildLlmRequestOnWorker(std::shared_ptr<Turn> turn, CallState &state);
    bool compressAfterContextOverflow(Turn &turn, CallState &state, std::exception_ptr error);
    QCoro::Task<bool> executeToolCalls(std::shared_ptr<Turn> turn, QList<LlmToolCall> calls, QList<ToolResult> &results);
    void addMessage(ChatMessage message);
    void reportRetry(const RetryStatus &status) const;

    std::shared_ptr<AgentClock> _clock;
    std::shared_ptr<LlmChatClient> _chatClient;
    std::optional<ProviderConfig> _providerConfig;
    SessionMemoryManager _memory;
    std::optional<QString> _currentEmployeeUuid;
    std::optional<QString> _deviceId;
    std::optional<Json> _context;
    bool _isStreaming = false;
    std::unique_ptr<ContextCompressor> _compressor;
    std::shared_ptr<Turn> _turn; // the latest turn started
};

} // namespace zorv::pilot
