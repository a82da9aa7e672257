/*
 * Carries one LLM call from the client to the turn's reader and runs the tool calls that come out
 * of it. streamingCall and plainCall fill the same CallBuffers and feed the same CallSinks, so
 * what they collect has one shape whichever way the reply arrived. A StreamChannel holds the
 * turn's items until readChannel yields them; an empty channel parks the reader in a WaitList, and
 * a push or close wakes it through the event loop. The remaining functions turn raw argument text
 * into JSON, run a single tool with its exceptions turned into error results, and shape text for
 * logs and comparison.
 */
#include "agent/adapter/adapter_support.h"

#include "zorvline_shared/error_report.h"
#include "zorvline_shared/outside_json.h"
#include "zorvpilot/agent/adapter/retry_util.h"
#include "zorvpilot/agent/processor/cancellation_token.h"
#include "zorvpilot/agent/tool/agent_tool.h"
#include "zorvpilot/agent/tool/cancellable_tool_executor.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/utils/logger.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QUuid>

namespace zorv::pilot {

// Failed and successful results share one item type; only isError in the data tells them apart.
StreamResponse StreamResponse::toolResult(const QString &toolCallId, const QString &toolName, const QString &result,
                                          bool isError) {
    Json data = Json::object();
    data["toolCallId"] = toolCallId;
    data["toolName"] = toolName;
    data["result"] = result;
    data["isError"] = isError;
    StreamResponse item;
    item.type = QStringLiteral("toolCallResult");
    item.data = data;
    return item;
}

} // namespace zorv::pilot

namespace zorv::pilot::adapter {

// Taking the whole list first means a waiter is scheduled once per wait: with two pushes before
// the reader runs, the second finds the list empty, so the handle is not resumed twice. The zero
// timer keeps the reader from running inside push or close.
void WaitList::wakeAll() {
    std::vector<Waiter> woken = std::exchange(_waiters, {});
    for (const Waiter &w : woken)
        QTimer::singleShot(0, [w] {
            // The flag is owned by the WaitFor inside the waiting frame. If that frame is
            // destroyed before the timer fires, the lock fails and the dangling handle is left
            // alone.
            if (w.alive.lock())
                w.handle.resume();
        });
}

// Emptiness is tested before closed, so items pushed before close are still delivered: two pushes
// and a close yield two items, then the end.
QCoro::AsyncGenerator<StreamResponse> readChannel(std::shared_ptr<StreamChannel> channel) {
    for (;;) {
        if (channel->items.empty()) {
            if (channel->closed)
                co_return;
            WaitFor next(channel->readers, [channel] { return !channel->items.empty() || channel->closed; });
            co_await next;
            // Being woken does not re-test the condition inside WaitFor; going round the loop
            // does.
            continue;
        }
        StreamResponse item = std::move(channel->items.front());
        channel->items.pop_front();
        co_yield item;
    }
}

// buffers, sinks and log are references used across suspensions, so the caller must keep them
// alive until the task ends. Pass fresh buffers for each call: a receivedDelta left true would
// turn a stream that brought nothing into an empty reply instead of a StateError.
QCoro::Task<LlmChatResponse> streamingCall(std::shared_ptr<LlmChatClient> client, QList<LlmMessage> request,
                                           std::optional<QList<LlmTool>> tools, LlmCancelToken cancel,
                                           CallBuffers &buffers, const CallSinks &sinks, const Logger &log,
                                           QString noCompletionWarning) {
    QCoro::AsyncGenerator<LlmStreamEvent> stream = client->chatStream(std::move(request), std::move(tools), cancel);
    std::optional<LlmChatResponse> final;
    auto first = stream.begin();
    auto it = co_await first;
    while (it != stream.end()) {
        // Tested before the event is handled, so the event in hand at cancellation reaches neither
        // buffers nor sinks, even if it is the Completion.
        if (sinks.cancelled && sinks.cancelled())
            throw RetryCancelledException();
        const LlmStreamEvent event = *it;
        switch (event.type) {
        case LlmStreamEvent::Type::Error:
            if (event.error)
                throw *event.error;
            throw std::runtime_error("LLM stream error");
        case LlmStreamEvent::Type::Thinking:
            // Empty deltas do not count as received; a stream of nothing else, without a
            // Completion, ends in the StateError below.
            if (!event.text.isEmpty()) {
                buffers.receivedDelta = true;
                buffers.thinking += event.text;
                if (sinks.thinking)
                    sinks.thinking(event.text);
            }
            break;
        case LlmStreamEvent::Type::Completion:
            // Reading goes on to the end of the stream, so an Error event after the Completion
            // still fails the call.
            final = event.response;
            break;
        case LlmStreamEvent::Type::ToolCall:
            buffers.receivedDelta = true;
            buffers.aggregator.add(event.toolCall);
            break;
        case LlmStreamEvent::Type::Text:
            if (!event.text.isEmpty()) {
                buffers.receivedDelta = true;
                buffers.content += event.text;
                if (sinks.chunk)
                    sinks.chunk(event.text);
                if (sinks.text)
                    sinks.text(event.text);
            }
            break;
        }
        auto next = ++it;
        co_await next;
    }
    if (final)
        co_return *final;
    if (!buffers.receivedDelta)
        throw StateError(RetryUtil::kNoCompletionNoDelta.toStdString());
    const QList<LlmToolCall> calls = buffers.aggregator.completedCalls();
    // With deltas "Hel" and "lo" and no Completion, this logs textLength=5, thinkingLength=0,
    // toolCalls=0, and "Hello" is returned as the text. The arg calls bind to the literal alone,
    // so a percent sign in the caller's prefix stays as it is.
    log.warn(noCompletionWarning + QStringLiteral("textLength=%1, thinkingLength=%2, toolCalls=%3")
                                       .arg(buffers.content.size())
                                       .arg(buffers.thinking.size())
                                       .arg(calls.size()));
    LlmChatResponse buffered;
    // Pieces that never arrived stay unset rather than becoming empty values.
    if (!buffers.content.isEmpty())
        buffered.text = buffers.content;
    if (!buffers.thinking.isEmpty())
        buffered.thinking = buffers.thinking;
    if (!calls.isEmpty())
        buffered.toolCalls = calls;
    co_return buffered;
}

// The whole text reaches the sinks as one chunk, ahead of the thinking. sinks.cancelled is not
// consulted here, and receivedDelta stays untouched.
QCoro::Task<LlmChatResponse> plainCall(std::shared_ptr<LlmChatClient> client, QList<LlmMessage> request,
                                       std::optional<QList<LlmTool>> tools, LlmCancelToken cancel, CallBuffers &buffers,
                                       const CallSinks &sinks) {
    LlmChatResponse response = co_await client->chat(std::move(request), std::move(tools), cancel);
    if (response.text && !response.text->isEmpty()) {
        buffers.content += *response.text;
        if (sinks.chunk)
            sinks.chunk(*response.text);
        if (sinks.text)
            sinks.text(*response.text);
    }
    if (response.thinking && !response.thinking->isEmpty()) {
        buffers.thinking += *response.thinking;
        if (sinks.thinking)
            sinks.thinking(*response.thinking);
    }
    if (response.toolCalls)
        for (const LlmToolCall &call : *response.toolCalls)
            buffers.aggregator.add(call);
    co_return response;
}

// failure is written only when something went wrong, so the caller's string must start empty.
// Valid JSON of another kind, such as [1,2], also gives {} with a failure text.
Json parseArguments(const QString &text, QString *failure) {
    if (text.isEmpty()) {
        if (failure)
            *failure = QStringLiteral("empty arguments");
        return Json::object();
    }
    try {
        Json parsed = parseOutsideJson(text);
        if (parsed.is_object())
            return parsed;
        if (failure)
            *failure = QStringLiteral("arguments are not a JSON object");
    } catch (const std::exception &e) {
        if (failure)
            *failure = QString::fromUtf8(e.what());
    }
    return Json::object();
}

// Gives one entry per call in the same order, keeping calls with unreadable arguments as {}. Empty
// argument text takes that path too, but without a log line.
QList<ToolCall> messageToolCalls(const QList<LlmToolCall> &calls, const Logger &log, const QString &debugPrefix) {
    QList<ToolCall> out;
    for (const LlmToolCall &call : calls) {
        QString failure;
        Json arguments = parseArguments(call.arguments, &failure);
        if (!failure.isEmpty() && !call.arguments.isEmpty())
            log.debug(debugPrefix + failure);
        out << ToolCall{call.id, call.name, arguments};
    }
    return out;
}

// A call read with {"a":1} followed by ls without arguments gives read:{"a":1}|ls: as the
// signature. Call ids are left out, so repeated calls match under new ids, while a difference in
// argument spacing does not match.
QString callSignature(const QList<LlmToolCall> &calls) {
    QStringList parts;
    for (const LlmToolCall &call : calls)
        parts << call.name + u':' + call.arguments;
    return parts.join(u'|');
}

// The limit leaves out the dots: at 200, a text of 201 UTF-16 units comes back with 203.
QString cutForLog(const QString &text, int max) { return text.size() > max ? text.left(max) + QStringLiteral("...") : text; }

// tool must not be null, and log must outlive the task. Without a token a private one is made,
// which no caller can cancel.
QCoro::Task<SingleToolOutcome> executeSingleTool(Json arguments, std::shared_ptr<AgentTool> tool,
                                                 std::shared_ptr<CancellationToken> token, const Logger &log,
                                                 ToolRunGrant grant) {
    QElapsedTimer watch;
    watch.start();
    const QString name = tool->name();
    if (!token)
        token = std::make_shared<CancellationToken>();
    SingleToolOutcome outcome;
    std::exception_ptr failure;
    bool cancelled = false;
    try {
        CancellableToolExecutor executor(tool, token);
        outcome.result = co_await executor.execute(std::move(arguments), std::move(grant));
    } catch (const ToolCancelledException &) {
        // Handled ahead of the catch-all, which would otherwise report a cancellation as an
        // execution error and leave outcome.cancelled false.
        cancelled = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (cancelled) {
        outcome.result = tool::ToolResult::error(QStringLiteral("工具调用已取消: ") + name);
        outcome.cancelled = true;
    } else if (failure) {
        outcome.result = tool::ToolResult::error(QStringLiteral("工具执行异常: ") + describeException(failure).text);
    }
    // Bound after the error results are set, so the log shows what the caller receives. Only the
    // log copy is cut: 250 units show as the first 100 plus a note of the total, while the outcome
    // keeps them all.
    const QString &content = outcome.result.content;
    const QString shown = content.size() > 100 ? content.left(100) + QStringLiteral("...(truncated, total %1 chars)").arg(content.size())
                                               : content;
    log.debug(QStringLiteral("工具执行完成: ") + name + QStringLiteral(", isError=") +
              (outcome.result.isError ? QStringLiteral("true") : QStringLiteral("false")) +
              QStringLiteral(", duration=%1ms, result=").arg(watch.elapsed()) + shown);
    co_return outcome;
}

// Only the newline is dropped, so text with CRLF endings keeps its carriage return, and text
// starting with a newline gives an empty string.
QString firstLine(const QString &text) {
    const qsizetype end = text.indexOf(u'\n');
    return end < 0 ? text : text.left(end);
}

QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

} // namespace zorv::pilot::adapter
