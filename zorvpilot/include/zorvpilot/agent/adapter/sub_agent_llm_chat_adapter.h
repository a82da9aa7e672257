#pragma once
// The chat adapter of a sub-agent: its own conversation in memory, run by the agent
// runtime's tool-calling loop. The sub-agent executor drives one adapter per run.
#include "zorvline_shared/json.h"

#include <QCoro/QCoroAsyncGenerator>
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace zorv::pilot {

class ToolPermissionManager;
class ToolRegistry;

// A message handed to an agent or adapter.
struct MessageInput {
    QString content;
    QString type = QStringLiteral("text");
    QString id;
    // Extra fields of the message (a map), such as the session it belongs to.
    Json metadata = Json::object();
};

// One item of an adapter's output stream. An error item is also a done item.
struct StreamResponse {
    std::optional<QString> content;
    bool isDone = false;
    std::optional<QString> error;
    std::optional<QString> type;
    std::optional<Json> data;

    static StreamResponse chunk(QString text) { return {std::move(text), false, std::nullopt, std::nullopt, std::nullopt}; }
    static StreamResponse failure(QString text) { return {std::nullopt, true, std::move(text), std::nullopt, std::nullopt}; }
    static StreamResponse done() { return {std::nullopt, true, std::nullopt, std::nullopt, std::nullopt}; }
    // type "toolCallResult", data {"toolCallId", "toolName", "result", "isError"}.
    static StreamResponse toolResult(const QString &toolCallId, const QString &toolName, const QString &result,
                                     bool isError);
};

struct ToolCallStartEvent {
    QString toolCallId;
    QString toolName;
    Json arguments = Json::object();
};

struct ToolCallResultEvent {
    QString toolCallId;
    QString toolName;
    QString result;
    bool isError = false;
};

using AgentToolEvent = std::variant<ToolCallStartEvent, ToolCallResultEvent>;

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
