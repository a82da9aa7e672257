#pragma once
// The chat adapter of a sub-agent: its own conversation in memory, run by the agent
// runtime's tool-calling loop. The sub-agent executor drives one adapter per run.
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/entity/message_input.h"
#include "zorvpilot/agent/entity/stream_response.h"
#include "zorvpilot/agent/entity/tool_event.h"

#include <QCoro/QCoroAsyncGenerator>
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorv::pilot {

class ToolPermissionManager;
class ToolRegistry;

class SubAgentLlmChatAdapter {
public:
    virtual ~SubAgentLlmChatAdapter() = default;

    // Sets the session id and empties the history.
    virtual void initSession(const QString &sessionId) = 0;
    // Reads a provider configuration map, validates it and builds the chat client;
    // throws when the configuration is not usable.
    virtual void updateProvider(const Json &providerConfig) = 0;
    // Merges the map into the adapter's context (new keys win).
    virtual void setContext(const Json &context) = 0;
    virtual void setToolRegistry(std::shared_ptr<ToolRegistry> registry) = 0;
    // Checks every tool that requires permission before it runs.
    virtual void setPermissionChecker(std::shared_ptr<ToolPermissionManager> checker) = 0;
    // Told before each tool call starts and after it ends.
    virtual void setToolEventCallback(std::function<void(const AgentToolEvent &event)> callback) = 0;

    // Runs the tool-calling loop for the message: content items, then one done item
    // or an error item. The stream is read one item at a time and may be dropped
    // between items.
    virtual QCoro::AsyncGenerator<StreamResponse> streamMessage(MessageInput input) = 0;
    // Stops the turn under way: a wait for the next item ends soon after (with an error
    // item or the end of the stream).
    virtual QCoro::Task<> stopStreaming() = 0;
    // Stops streaming and drops everything the adapter holds.
    virtual QCoro::Task<> dispose() = 0;
};

} // namespace zorv::pilot
