#pragma once
// What the two chat adapters share: the channel behind a turn's output stream, waits
// that the event loop resumes, and the reading of one LLM call into its buffers.
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/adapter/sub_agent_llm_chat_adapter.h"
#include "zorvpilot/agent/entity/chat_message.h"
#include "zorvpilot/agent/tool/agent_tool.h"
#include "zorvpilot/agent/tool/tool_result.h"
#include "zorvpilot/llm/llm_chat_client.h"
#include "zorvpilot/llm/llm_tool_call_aggregator.h"

#include <QCoro/QCoroAsyncGenerator>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace zorv::pilot {

class AgentTool;
class CancellationToken;
class Logger;
class ToolPermissionManager;

namespace adapter {

// Coroutines waiting for a change; each is resumed from the event loop, and only while
// its frame still exists.
class WaitList {
public:
    void add(std::coroutine_handle<> handle, std::weak_ptr<bool> alive) { _waiters.push_back({handle, std::move(alive)}); }
    void wakeAll();

private:
    struct Waiter {
        std::coroutine_handle<> handle;
        std::weak_ptr<bool> alive;
    };
    std::vector<Waiter> _waiters;
};

// Suspends until `ready` holds, re-checked whenever the list wakes.
class WaitFor {
public:
    WaitFor(WaitList &list, std::function<bool()> ready) : _list(list), _ready(std::move(ready)) {}
    ~WaitFor() { *_alive = false; }
    bool await_ready() const { return _ready(); }
    void await_suspend(std::coroutine_handle<> handle) { _list.add(handle, _alive); }
    void await_resume() const noexcept {}

private:
    WaitList &_list;
    std::function<bool()> _ready;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The items of one turn, buffered until the reader takes them.
struct StreamChannel {
    std::deque<StreamResponse> items;
    bool closed = false;
    WaitList readers;
    void push(StreamResponse item) {
        if (closed)
            return;
        items.push_back(std::move(item));
        readers.wakeAll();
    }
    void close() {
        closed = true;
        readers.wakeAll();
    }
};

QCoro::AsyncGenerator<StreamResponse> readChannel(std::shared_ptr<StreamChannel> channel);

// Thrown to stop the retries when the turn was cancelled.
class RetryCancelledException : public std::runtime_error {
public:
    RetryCancelledException() : std::runtime_error("Retry cancelled by user") {}
};

// The buffers of one LLM call.
struct CallBuffers {
    QString content;
    QString thinking;
    LlmToolCallAggregator aggregator;
    bool receivedDelta = false;
};

struct CallSinks {
    std::function<void(const QString &)> chunk;     // the turn's stream
    std::function<void(const QString &)> text;      // the owner's reply-text callback, or empty
    std::function<void(const QString &)> thinking;  // the owner's reasoning callback, or empty
    std::function<bool()> cancelled;                // checked on every streamed event
};

// Reads a streamed reply into the buffers; the final response, or the buffered pieces
// when the stream ended without its completion (with the warning `noCompletionWarning`
// and the three counts). Throws the stream's error, StateError without any piece, or
// RetryCancelledException.
QCoro::Task<LlmChatResponse> streamingCall(std::shared_ptr<LlmChatClient> client, QList<LlmMessage> request,
                                           std::optional<QList<LlmTool>> tools, LlmCancelToken cancel,
                                           CallBuffers &buffers, const CallSinks &sinks, const Logger &log,
                                           QString noCompletionWarning);
QCoro::Task<LlmChatResponse> plainCall(std::shared_ptr<LlmChatClient> client, QList<LlmMessage> request,
                                       std::optional<QList<LlmTool>> tools, LlmCancelToken cancel, CallBuffers &buffers,
                                       const CallSinks &sinks);

// The argument text as a JSON object; empty or unreadable text gives {} and `failure`.
Json parseArguments(const QString &text, QString *failure = nullptr);
QList<ToolCall> messageToolCalls(const QList<LlmToolCall> &calls, const Logger &log, const QString &debugPrefix);
// Each call's name, ":" and argument text, joined with "|".
QString callSignature(const QList<LlmToolCall> &calls);
QString cutForLog(const QString &text, int max = 200);

struct SingleToolOutcome {
    tool::ToolResult result;
    bool cancelled = false;
};
// Runs one call through a cancellable executor, as its permission check's grant says;
// never throws for a failing tool.
QCoro::Task<SingleToolOutcome> executeSingleTool(Json arguments, std::shared_ptr<AgentTool> tool,
                                                 std::shared_ptr<CancellationToken> token, const Logger &log,
                                                 ToolRunGrant grant = ToolRunGrant());

// The first line of a text.
QString firstLine(const QString &text);
QString newUuid();

} // namespace adapter
} // namespace zorv::pilot
