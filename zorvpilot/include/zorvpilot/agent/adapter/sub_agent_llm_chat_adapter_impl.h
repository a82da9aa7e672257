#pragma once
// The sub-agent's conversation engine: the agent's tool-calling loop in a reduced form,
// with its conversation in memory only, no compression, no turn cancellation token, 100
// rounds and a shorter system prompt. Once stopped (or disposed), the round's remaining
// tool calls are answered as cancelled and the turn ends with an error item.
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/adapter/provider_config.h"
#include "zorvpilot/agent/adapter/sub_agent_llm_chat_adapter.h"
#include "zorvpilot/agent/entity/chat_message.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace zorv::pilot {

class AgentClock;
class AgentTool;
class LlmChatClient;

class SubAgentLlmChatAdapterImpl final : public SubAgentLlmChatAdapter {
public:
    explicit SubAgentLlmChatAdapterImpl(std::shared_ptr<AgentClock> clock = {});
    ~SubAgentLlmChatAdapterImpl() override;

    void initSession(const QString &sessionId) override;
    void updateProvider(const Json &providerConfig) override;
    void setContext(const Json &context) override;
    void setToolRegistry(std::shared_ptr<ToolRegistry> registry) override { _toolRegistry = std::move(registry); }
    void setPermissionChecker(std::shared_ptr<ToolPermissionManager> checker) override {
        _permissionManager = std::move(checker);
    }
    void setToolEventCallback(std::function<void(const AgentToolEvent &event)> callback) override {
        _onToolEvent = std::move(callback);
    }
    QCoro::AsyncGenerator<StreamResponse> streamMessage(MessageInput input) override;
    QCoro::Task<> stopStreaming() override;
    QCoro::Task<> dispose() override;

    QString buildSystemPrompt() const;
    const QList<ChatMessage> &messages() const { return _messages; }
    bool isStreaming() const { return _isStreaming; }
    bool hasCompressor() const { return false; }

    struct Turn;

private:
    QCoro::Task<> runTurn(std::shared_ptr<Turn> turn);
    QList<LlmMessage> buildLlmMessages(const QString &systemPrompt) const;

    std::shared_ptr<AgentClock> _clock;
    std::shared_ptr<LlmChatClient> _chatClient;
    std::optional<ProviderConfig> _providerConfig;
    QList<ChatMessage> _messages;
    std::optional<Json> _context;
    bool _isStreaming = false;
    std::shared_ptr<ToolRegistry> _toolRegistry;
    std::shared_ptr<ToolPermissionManager> _permissionManager;
    std::function<void(const AgentToolEvent &event)> _onToolEvent;
    std::optional<QString> _sessionId;
    std::shared_ptr<Turn> _turn;
};

} // namespace zorv::pilot
