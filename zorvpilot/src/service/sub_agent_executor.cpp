/*
 * Runs one task in a temporary chat session with its own adapter, tool registry and permission
 * forwarder, and gives back a summary, tool counts, duration and error. The run builds the session
 * and the message, reads the reply stream item by item, and then disposes of the adapter whether
 * or not the work succeeded. Each item is fetched by a detached coroutine that shares a small
 * state object with the reader and a timer; the item or the time-out, whichever comes first, wakes
 * the reader. Failures in setup or streaming become a result with success false, not an exception.
 */
#include "zorvpilot/service/sub_agent_executor.h"

#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvpilot/agent/adapter/sub_agent_llm_chat_adapter.h"
#include "zorvpilot/agent/tool/builtin/bg_command_tool.h"
#include "zorvpilot/agent/tool/tool_registry.h"
#include "zorvpilot/service/permission_forwarder.h"
#include "zorvpilot/utils/agent_clock.h"
#include "zorvpilot/utils/logger.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QUuid>

#include <coroutine>

namespace zorv::pilot {
namespace {

const Logger &subAgentLog() {
    static const Logger log(QStringLiteral("SubAgentExecutor"));
    return log;
}

const char kTimeoutError[] = "Sub-agent execution timed out";

// The permission data of "file_read", under which preloaded context files are checked.
class ContextFileReadTool final : public AgentTool {
public:
    QString name() const override { return QStringLiteral("file_read"); }
    bool requiresPermission() const override { return true; }
    QString permissionType() const override { return QStringLiteral("file_read"); }
    // Must match the key under which subAgentMessage stores the path in the arguments it has
    // checked.
    std::optional<QString> permissionArgKey() const override { return QStringLiteral("path"); }
};

// One wait for the next item of the adapter's stream, raced against the item time-out.
struct StreamStep {
    bool finished = false; // the advance of the stream has completed
    bool timedOut = false;
    std::exception_ptr error;
    // The suspended reader, held until wake() takes it out; empty while nobody waits.
    std::coroutine_handle<> waiter;
    // Set after a time-out, when the reader has to outwait the advance itself and the time-out
    // must no longer count as an end.
    bool waitForFinishOnly = false;

    // With timedOut set and finished still false this is true for the first wait, but false once
    // waitForFinishOnly is set, so the second wait lasts until the advance completes.
    bool ready() const { return finished || (timedOut && !waitForFinishOnly); }
    void wake() {
        if (!ready() || !waiter)
            return;
        // Taking the handle out makes each wait resume once. If the timer fires and the item
        // arrives before the queued resume runs, the second wake() finds no waiter and returns;
        // resuming a coroutine twice would be undefined behaviour.
        const std::coroutine_handle<> h = std::exchange(waiter, {});
        // Resumed from the event loop, never inside the generator's or the timer's call.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
    }
};

class StreamStepAwaiter {
public:
    explicit StreamStepAwaiter(std::shared_ptr<StreamStep> step) : _step(std::move(step)) {}
    // An advance that completed before the wait began needs no suspension. Without this test the
    // reader would store its handle after the last wake() and sleep on.
    bool await_ready() const noexcept { return _step->ready(); }
    // There is no lock between await_ready and this store, so the advance and the timer have to
    // call wake() on the reader's thread.
    void await_suspend(std::coroutine_handle<> h) noexcept { _step->waiter = h; }
    void await_resume() const noexcept {}

private:
    // Shared with the advance and the timer callback, so the state lives until the last of them
    // lets go.
    std::shared_ptr<StreamStep> _step;
};

using StreamIterator = QCoro::AsyncGenerator<StreamResponse>::iterator;

// Advances the stream by one item. The reader waits for every advance it starts to
// finish before it leaves, so the stream and the iterator outlive this call.
QCoro::Task<> advanceSubAgentStream(QCoro::AsyncGenerator<StreamResponse> *stream,
                                    std::optional<StreamIterator> *iterator, std::shared_ptr<StreamStep> step) {
    try {
        // An empty iterator means the stream has not been started: the first call awaits begin(),
        // later calls await the increment of the stored iterator.
        if (!*iterator) {
            auto first = stream->begin();
            StreamIterator it = co_await first;
            iterator->emplace(it);
        } else {
            auto next = ++(**iterator);
            co_await next;
        }
    } catch (...) {
        // This coroutine is detached, so an exception could not reach the reader by itself; it
        // travels in the step and is looked at after the wait.
        step->error = std::current_exception();
    }
    // Set after success and failure alike, and before wake(), which does nothing until ready() is
    // true.
    step->finished = true;
    step->wake();
}

QString errorText(std::exception_ptr error) { return describeException(error).text; }

SubAgentResult failedResult(const QString &error, std::chrono::microseconds duration) {
    SubAgentResult result;
    result.success = false;
    result.duration = duration;
    result.error = error;
    return result;
}

// The message: the task, after the preloaded files when there are any. A file is read
// only when the sub-agent's own check allows a "file_read" of its path.
QCoro::Task<QString> subAgentMessage(std::optional<QStringList> contextFiles, QString task,
                                     std::function<QCoro::Task<std::optional<QString>>(QString)> reader,
                                     std::shared_ptr<ToolPermissionManager> permissions) {
    // Without files the task goes out unchanged, with no heading or separator.
    if (!contextFiles || contextFiles->isEmpty())
        co_return task;
    const auto fileRead = std::make_shared<ContextFileReadTool>();
    QString text = QStringLiteral("## Preloaded File Contents\n\n");
    for (const QString &path : *contextFiles) {
        std::optional<QString> content;
        bool allowed = false;
        try {
            Json arguments = Json::object();
            arguments["path"] = path;
            const PermissionDecision decision = co_await permissions->checkPermission(fileRead, arguments);
            // Every decision other than deny lets the file be read. A check that throws a standard
            // exception leaves allowed false, so it counts as a refusal.
            allowed = decision != PermissionDecision::deny;
        } catch (const std::exception &e) {
            subAgentLog().debug(QStringLiteral("context file check failed: ") + QString::fromUtf8(e.what()));
        }
        // The reader is optional. A missing reader, a refused path and a reader that returns
        // nothing all lead to the same placeholder, so the model sees that the file was asked for
        // but not why it is absent. An exception from the reader is not caught here and ends the
        // setup in execute.
        if (allowed && reader) {
            const std::function<QCoro::Task<std::optional<QString>>(QString)> read = reader;
            content = co_await read(path);
        }
        if (content)
            text += QStringLiteral("### ") + path + QStringLiteral("\n```\n") + *content + QStringLiteral("\n```\n\n");
        else
            text += QStringLiteral("### ") + path + QStringLiteral(" (file not found or read failed)\n\n");
    }
    text += QStringLiteral("---\n\n") + task;
    co_return text;
}

// "{a: 1, b: 2}"
QString countsText(const OrderedMap<QString, std::int64_t> &counts) {
    QStringList parts;
    for (const auto &[name, count] : counts)
        parts.append(name + QStringLiteral(": ") + QString::number(count));
    return u'{' + parts.join(QStringLiteral(", ")) + u'}';
}

} // namespace

// The duration is cut to whole seconds, so 2,900,000 microseconds print as "2s". The summary is
// shown whole up to 50 UTF-16 units.
QString SubAgentResult::toString() const {
    QString text = QStringLiteral("SubAgentResult(success: ") + (success ? QStringLiteral("true") : QStringLiteral("false")) +
                   QStringLiteral(", duration: ") +
                   QString::number(std::chrono::duration_cast<std::chrono::seconds>(duration).count()) +
                   QStringLiteral("s, toolCalls: ") + countsText(toolCalls);
    if (error)
        text += QStringLiteral(", error: ") + *error;
    text += QStringLiteral(", summary: ");
    if (summary.size() <= 50) {
        text += summary;
    } else {
        // Never half of a surrogate pair.
        const qsizetype cut = summary.at(49).isHighSurrogate() ? 49 : 50;
        text += summary.left(cut) + QStringLiteral("...");
    }
    return text + u')';
}

SubAgentExecutor::SubAgentExecutor(std::shared_ptr<AgentClock> clock)
    : _clock(clock ? std::move(clock) : AgentClock::system()) {}

QString SubAgentExecutor::defaultSystemPrompt() {
    return QStringLiteral("你是一个子 Agent，负责完成分配的任务。返回结构化的结果摘要，而非完整对话。\n"
                          "\n"
                          "要求：\n"
                          "- 简洁地总结你的发现和结果\n"
                          "- 列出关键信息和数据\n"
                          "- 如遇到问题，说明原因并建议解决方案\n"
                          "- 不要包含原始工具调用输出，仅总结关键信息");
}

// Setup, streaming and disposal are separate stages because co_await is not allowed inside a catch
// block: each stage stores its failure, and the code after it decides what to do. Once an adapter
// exists, the normal paths all lead to its disposal at the end.
QCoro::Task<SubAgentResult> SubAgentExecutor::execute(std::optional<QStringList> contextFiles, QString employeeId,
                                                      std::optional<QString> systemPrompt, QString task,
                                                      QList<std::shared_ptr<AgentTool>> tools) {
    // Everything the run uses is copied here, so the executor may go away meanwhile.
    const std::shared_ptr<AgentClock> clock = _clock;
    const auto configProvider = runtimeConfigProvider;
    const auto handler = permissionHandler;
    const auto rulesProvider = permissionConfigProvider;
    const auto reader = readFileContent;
    const auto pool = commandSessionPool;
    const auto makeAdapter = createAdapter;
    const auto makeRegistry = createToolRegistry;
    const auto makePermissionManager = createPermissionManager;

    const std::int64_t started = clock->elapsedMicroseconds();
    const auto elapsed = [&clock, started] {
        return std::chrono::microseconds(clock->elapsedMicroseconds() - started);
    };

    std::optional<AgentRuntimeConfig> runtime;
    if (configProvider)
        runtime = configProvider(employeeId);
    // No adapter has been made yet, so this early return has nothing to dispose of.
    if (!runtime)
        co_return failedResult(QStringLiteral("Agent ") + employeeId + QStringLiteral(" not found"), elapsed());

    std::unique_ptr<SubAgentLlmChatAdapter> adapter;
    // Shared because the tool event callback keeps its own reference, next to the one used for the
    // result.
    auto counts = std::make_shared<OrderedMap<QString, std::int64_t>>();
    SubAgentResult result;
    // Becomes true as the last step of setup. It stays false both when setup throws and when the
    // provider is missing, and streaming is skipped in either case.
    bool ready = false;
    QString message;
    std::exception_ptr setupFailure;
    try {
        if (!makeAdapter)
            throw std::logic_error("no sub-agent chat adapter is available");
        adapter = makeAdapter();
        // The name joins the time in milliseconds with the first 8 hex digits of a fresh UUID, so
        // that two runs started in the same millisecond still get different sessions.
        adapter->initSession(QStringLiteral("__sub_agent_") +
                             QString::number(clock->now().millisecondsSinceEpoch()) + u'_' +
                             QUuid::createUuid().toString(QUuid::WithoutBraces).left(8));
        if (!runtime->providerConfig) {
            // This is an ordinary outcome, not a setup failure: the result is complete here and
            // passes unchanged to the disposal below.
            result = failedResult(QStringLiteral("LLM Provider not configured, cannot execute sub-agent"), elapsed());
        } else {
            adapter->updateProvider(*runtime->providerConfig);

            // The given prompt or the default one comes last, after the employee's own system
            // prompt and a blank line if there is one.
            QString prompt = systemPrompt ? *systemPrompt : defaultSystemPrompt();
            if (runtime->systemPrompt)
                prompt = *runtime->systemPrompt + QStringLiteral("\n\n") + prompt;
            Json context = Json::object();
            context["systemPrompt"] = prompt;
            // Extra entries are copied after systemPrompt, so an extra entry of that name replaces
            // the prompt built above.
            if (runtime->extraContext && runtime->extraContext->is_object())
                for (auto it = runtime->extraContext->begin(); it != runtime->extraContext->end(); ++it)
                    context[it.key()] = it.value();
            adapter->setContext(context);

            if (!makeRegistry)
                throw std::logic_error("no tool registry is available");
            std::shared_ptr<ToolRegistry> registry = makeRegistry();
            registry->registerTools(tools);
            // The lookup needs the tools to be registered first. The pool is handed over if
            // "bg_command" exists and really is a BgCommandTool; otherwise the step is skipped.
            if (pool)
                if (auto background = std::dynamic_pointer_cast<BgCommandTool>(registry->getTool(QStringLiteral("bg_command"))))
                    background->setSessionPool(pool);
            adapter->setToolRegistry(registry);

            if (!makePermissionManager)
                throw std::logic_error("no permission manager is available");
            // One forwarder serves both the adapter's tool calls and the preloading of context
            // files, so both are checked by the same object. It gets a null rule source when no
            // provider is set.
            auto forwarder = std::make_shared<PermissionForwarder>(makePermissionManager(),
                                                                   rulesProvider ? rulesProvider() : nullptr);
            forwarder->forwardHandler = handler;
            adapter->setPermissionChecker(forwarder);

            message = co_await subAgentMessage(contextFiles, task, reader, forwarder);

            // A call is counted when it starts, whatever its outcome: two starts of "file_read"
            // give 2 even if one of them fails.
            adapter->setToolEventCallback([counts](const AgentToolEvent &event) {
                if (const auto *start = std::get_if<ToolCallStartEvent>(&event))
                    (*counts)[start->toolName] += 1;
            });
            ready = true;
        }
    } catch (...) {
        setupFailure = std::current_exception();
    }

    if (ready) {
        QString summary;
        std::optional<QString> error;
        bool timedOut = false;
        try {
            MessageInput input{message, QStringLiteral("text"), QUuid::createUuid().toString(QUuid::WithoutBraces)};
            QCoro::AsyncGenerator<StreamResponse> stream = adapter->streamMessage(std::move(input));
            std::optional<StreamIterator> iterator;
            for (;;) {
                // Each item gets a new step, so a late timer callback of an earlier item cannot
                // mark the current one as timed out.
                auto step = std::make_shared<StreamStep>();
                fireAndForget(advanceSubAgentStream(&stream, &iterator, step));
                std::unique_ptr<AgentTimer> timer;
                // The advance may have completed within the call above, for example when an item
                // was already at hand. Then no timer is needed and the wait returns at once.
                if (!step->finished)
                    timer = clock->startTimer(kItemTimeout, false, [step] {
                        step->timedOut = true;
                        step->wake();
                    });
                StreamStepAwaiter waitForItem(step);
                co_await waitForItem;
                timer.reset();
                // The finished flag decides, not timedOut: an item that arrives between the
                // time-out and the queued resume is still taken as a normal item.
                if (!step->finished) {
                    timedOut = true;
                    error = QString::fromLatin1(kTimeoutError);
                    // Stop the turn, then let the pending wait end before the stream goes.
                    try {
                        // A failure to stop is swallowed, because the wait below has to happen in
                        // any case.
                        co_await adapter->stopStreaming();
                    } catch (...) {
                    }
                    // timedOut is already true, so without this flag the next wait would return at
                    // once and the stream would be destroyed while the detached advance still
                    // points to it and to the iterator.
                    step->waitForFinishOnly = true;
                    StreamStepAwaiter waitForStop(step);
                    co_await waitForStop;
                    break;
                }
                // The error has to be tested before the iterator is used: if begin() threw, the
                // iterator is still empty.
                if (step->error) {
                    error = errorText(step->error);
                    break;
                }
                if (*iterator == stream.end())
                    break;
                // An item is a copy with up to three parts, read in this order: an error ends the
                // loop and its content is ignored, content is appended, and isDone ends the loop
                // after its content was taken.
                const StreamResponse item = **iterator;
                if (item.error) {
                    error = *item.error;
                    break;
                }
                if (item.content && !item.content->isEmpty())
                    summary += *item.content;
                if (item.isDone)
                    break;
            }
        } catch (...) {
            error = errorText(std::current_exception());
        }
        if (timedOut)
            error = QStringLiteral("Execution timed out (30 min)");
        // Text received before an error or a time-out is kept, as are the tool counts, so a failed
        // run can still carry a partial summary.
        result.summary = summary;
        result.toolCalls = *counts;
        result.duration = elapsed();
        if (error) {
            result.success = false;
            // An empty message is replaced so that a failed stream has a readable reason.
            result.error = error->isEmpty() ? QStringLiteral("Unknown error") : *error;
        } else {
            // A stream that ends without an error but also without text is no success; in that
            // case error stays unset, so callers cannot rely on it being there whenever success is
            // false.
            result.success = !summary.isEmpty();
            result.error.reset();
        }
    }

    if (setupFailure)
        result = failedResult(QStringLiteral("SubAgentExecutor error: ") + errorText(setupFailure), elapsed());

    if (adapter) {
        std::exception_ptr disposeFailure;
        try {
            co_await adapter->dispose();
        } catch (...) {
            // A failed disposal is logged and does not alter the result, which is already settled.
            disposeFailure = std::current_exception();
        }
        if (disposeFailure)
            subAgentLog().debug(QStringLiteral("dispose temporary adapter failed: ") + errorText(disposeFailure));
    }
    co_return result;
}

} // namespace zorv::pilot
