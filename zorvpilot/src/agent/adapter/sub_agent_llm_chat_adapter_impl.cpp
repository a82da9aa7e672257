#include "zorvpilot/agent/adapter/sub_agent_llm_chat_adapter_impl.h"

#include "agent/adapter/adapter_support.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvpilot/agent/adapter/llm_chat_adapter.h"
#include "zorvpilot/agent/adapter/llm_message_mapper.h"
#include "zorvpilot/agent/adapter/retry_util.h"
#include "zorvpilot/agent/tool/agent_tool.h"
#include "zorvpilot/agent/tool/tool_permission_manager.h"
#include "zorvpilot/agent/tool/tool_registry.h"
#include "zorvpilot/llm/llm_chat_client.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/utils/agent_clock.h"
#include "zorvpilot/utils/logger.h"

namespace zorv::pilot {

using namespace adapter;

namespace {

const Logger &subAdapterLog() {
    static const Logger logger(QStringLiteral("SubAgentLlmChatAdapter"));
    return logger;
}

constexpr int kSubAgentMaxRounds = 100;

ToolResult cancelledResult(const LlmToolCall &call) {
    return ToolResult{call.id, QStringLiteral("工具调用已取消: ") + call.name, true, call.name};
}
constexpr const char *kNoCompletionWarning =
    "Sub-agent LLM stream completed without CompletionEvent; using buffered deltas as final response: ";

} // namespace

struct SubAgentLlmChatAdapterImpl::Turn {
    std::shared_ptr<StreamChannel> channel = std::make_shared<StreamChannel>();
    LlmCancelToken requestCancelToken;
    QList<std::shared_ptr<AgentTool>> runningTools;
    QSet<QString> executedToolCallIds;
    bool stopped = false;
    bool finished = false;
    WaitList finishWaiters;
};

SubAgentLlmChatAdapterImpl::SubAgentLlmChatAdapterImpl(std::shared_ptr<AgentClock> clock)
    : _clock(clock ? std::move(clock) : AgentClock::system()) {}

SubAgentLlmChatAdapterImpl::~SubAgentLlmChatAdapterImpl() = default;

void SubAgentLlmChatAdapterImpl::initSession(const QString &sessionId) {
    _sessionId = sessionId;
    _messages.clear();
}

void SubAgentLlmChatAdapterImpl::updateProvider(const Json &map) {
    ProviderConfig config = ProviderConfig::fromMap(map);
    subAdapterLog().debug(QStringLiteral("parsed config: provider=") + llmProviderText(config.provider) +
                          QStringLiteral(", model=") + config.model);
    config.validate();
    std::shared_ptr<LlmChatClient> client = buildLlmChatClient(config);
    _chatClient = std::move(client);
    _providerConfig = config;
    subAdapterLog().debug(QStringLiteral("chat client created: ") + config.toString());
}

void SubAgentLlmChatAdapterImpl::setContext(const Json &context) {
    Json merged = _context ? *_context : Json::object();
    if (context.is_object())
        for (auto it = context.begin(); it != context.end(); ++it)
            merged[it.key()] = it.value();
    _context = merged;
}

QString SubAgentLlmChatAdapterImpl::buildSystemPrompt() const {
    QStringList parts{LlmChatAdapter::platformSection(), LlmChatAdapter::buildSystemInfoSection(false)};
    if (_context)
        parts << LlmChatAdapter::contextPromptParts(*_context);
    parts.removeAll(QString());
    return parts.join(QStringLiteral("\n\n"));
}

QList<LlmMessage> SubAgentLlmChatAdapterImpl::buildLlmMessages(const QString &systemPrompt) const {
    const std::optional<LlmProvider> provider =
        _providerConfig ? std::optional<LlmProvider>(_providerConfig->provider) : std::nullopt;
    const QList<ChatMessage> sanitized = LlmMessageMapper::sanitizeForLlm(
        LlmMessageMapper::mergeConsecutiveToolResults(_messages), provider == LlmProvider::Anthropic);
    QList<LlmMessage> request = LlmMessageMapper::toLlmClientList(sanitized, provider);
    if (!systemPrompt.isEmpty())
        request.prepend(LlmMessage::system(systemPrompt));
    return request;
}

QCoro::AsyncGenerator<StreamResponse> SubAgentLlmChatAdapterImpl::streamMessage(MessageInput input) {
    auto turn = std::make_shared<Turn>();
    subAdapterLog().debug(QStringLiteral("stream start, model: ") +
                          (_providerConfig ? _providerConfig->model : QStringLiteral("null")));
    std::optional<QString> refusal;
    if (!_chatClient)
        refusal = QStringLiteral("未配置 LLM Provider");
    else if (_isStreaming)
        refusal = QStringLiteral("正在处理中，请等待当前请求完成");
    else if (!_sessionId)
        refusal = QStringLiteral("未初始化会话");
    else if (input.content.isEmpty())
        refusal = QStringLiteral("消息内容不能为空");
    if (refusal) {
        turn->channel->push(StreamResponse::failure(*refusal));
        turn->channel->close();
        return readChannel(turn->channel);
    }
    _isStreaming = true;
    _turn = turn;
    ChatMessage user = ChatMessage::user(input.content, *_sessionId, input.idOrEmpty().isEmpty() ? newUuid() : input.idOrEmpty(), Moment::now());
    _messages << user;
    fireAndForget(runTurn(turn));
    return readChannel(turn->channel);
}

QCoro::Task<> SubAgentLlmChatAdapterImpl::runTurn(std::shared_ptr<Turn> turn) {
    std::shared_ptr<StreamChannel> channel = turn->channel;
    try {
        const bool toolsEnabled = _toolRegistry && !_toolRegistry->isEmpty();
        const QString systemPrompt = buildSystemPrompt();
        int emptyReplies = 0;
        std::optional<QString> lastSignature;
        int repeatCount = 0;
        bool finished = false;
        for (int round = 0; round < kSubAgentMaxRounds && !finished; ++round) {
            std::optional<QList<LlmTool>> tools;
            if (toolsEnabled && _providerConfig)
                tools = _toolRegistry->getLlmClientTools(_providerConfig->provider);
            const QList<LlmMessage> request = buildLlmMessages(systemPrompt);
            subAdapterLog().debug(QStringLiteral("calling LLM, messages: %1, hasTools: ").arg(request.size()) +
                                  (toolsEnabled ? QStringLiteral("true") : QStringLiteral("false")) +
                                  QStringLiteral(", iteration: %1").arg(round));
            // The call: retried under the policy, never recovering from an overflow.
            auto buffers = std::make_shared<CallBuffers>();
            CallSinks sinks;
            sinks.chunk = [channel](const QString &text) { channel->push(StreamResponse::chunk(text)); };
            std::shared_ptr<LlmChatClient> client = _chatClient;
            const bool streamed = !_providerConfig || _providerConfig->streamEnabled;
            LlmCancelToken cancel = turn->requestCancelToken;
            std::function<QCoro::Task<LlmChatResponse>()> operation = [client, request, tools, cancel, buffers, sinks,
                                                                       streamed]() -> QCoro::Task<LlmChatResponse> {
                if (streamed) {
                    const QString warning = QString::fromUtf8(kNoCompletionWarning);
                    LlmChatResponse response =
                        co_await streamingCall(client, request, tools, cancel, *buffers, sinks, subAdapterLog(), warning);
                    co_return response;
                }
                LlmChatResponse response = co_await plainCall(client, request, tools, cancel, *buffers, sinks);
                co_return response;
            };
            RetryUtil::ShouldRetry shouldRetry = [buffers](std::exception_ptr error) -> std::optional<bool> {
                if (buffers->receivedDelta) {
                    subAdapterLog().warn(QStringLiteral("子 Agent 流式响应已收到增量，后续错误不再自动重试: ") +
                                         RetryUtil::errorText(error));
                    return false;
                }
                if (RetryUtil::isStreamCompletionError(error))
                    return true;
                try {
                    std::rethrow_exception(error);
                } catch (const StateError &) {
                    return false;
                } catch (const std::bad_cast &) {
                    return false;
                } catch (...) {
                }
                return std::nullopt;
            };
            RetryUtil::OnRetry onRetry = [](int attempt, std::exception_ptr error, std::int64_t) -> QCoro::Task<> {
                subAdapterLog().warn(QStringLiteral("LLM 调用重试第 %1 次，错误: ").arg(attempt) + RetryUtil::errorText(error));
                co_return;
            };
            std::optional<LlmChatResponse> response;
            std::optional<QString> callError;
            RetryConfig retry;
            if (_providerConfig)
                retry = _providerConfig->retryOrDefault();
            try {
                LlmChatResponse value =
                    co_await RetryUtil::executeWithRetry<LlmChatResponse>(operation, retry, shouldRetry, onRetry, _clock);
                response = std::move(value);
            } catch (const AggregateException &aggregate) {
                subAdapterLog().error(QStringLiteral("LLM stream error after retries"), aggregate.toString());
                callError = QStringLiteral("LLM 最后一次错误: ") +
                            (aggregate.errors().isEmpty() ? aggregate.toString()
                                                          : RetryUtil::errorText(aggregate.errors().last()));
            } catch (...) {
                const QString text = RetryUtil::errorText(std::current_exception());
                subAdapterLog().error(QStringLiteral("LLM stream error"), text);
                callError = QStringLiteral("LLM 调用异常: ") + text;
            }
            if (callError) {
                channel->push(StreamResponse::failure(*callError));
                finished = true;
                break;
            }
            if (response->text && !response->text->isEmpty() && buffers->content.isEmpty()) {
                buffers->content = *response->text;
                channel->push(StreamResponse::chunk(*response->text));
            }
            if (response->thinking && !response->thinking->isEmpty() && buffers->thinking.isEmpty())
                buffers->thinking = *response->thinking;
            const QList<LlmToolCall> calls = buffers->aggregator.completedCalls();
            subAdapterLog().debug(QStringLiteral("finalResponse: ") + buffers->content + QStringLiteral(", ") +
                                  (response->usage ? response->usage->toString() : QStringLiteral("null")) +
                                  QStringLiteral(", %1").arg(calls.size()));
            const bool hasContent = !buffers->content.trimmed().isEmpty() || !calls.isEmpty();
            const std::optional<QString> thinking =
                buffers->thinking.isEmpty() ? std::nullopt : std::optional<QString>(buffers->thinking);

            if (!calls.isEmpty() && toolsEnabled) {
                emptyReplies = 0;
                const QList<ToolCall> messageCalls = messageToolCalls(
                    calls, subAdapterLog(), QStringLiteral("failed to parse arguments JSON, using empty map: "));
                ChatMessage assistant = ChatMessage::assistant(buffers->content, *_sessionId, newUuid(), Moment::now(),
                                                               std::nullopt, thinking, messageCalls);
                assistant.type = QStringLiteral("functionCall");
                const QString signature = callSignature(calls);
                if (lastSignature && signature == *lastSignature) {
                    repeatCount += 1;
                    subAdapterLog().warn(QStringLiteral("检测到重复工具调用 (第 %1 次): ").arg(repeatCount) + signature);
                } else {
                    repeatCount = 0;
                }
                lastSignature = signature;
                if (repeatCount >= 5) {
                    channel->push(StreamResponse::failure(
                        QStringLiteral("检测到工具调用死循环：LLM 连续 %1 轮发出相同的工具调用。").arg(repeatCount)));
                    finished = true;
                    break;
                }
                // The round's calls, one after another; once stopped, the rest are answered as cancelled.
                QList<ToolResult> results;
                for (const LlmToolCall &call : calls) {
                    const QString name = call.name;
                    if (turn->stopped) {
                        results << cancelledResult(call);
                        continue;
                    }
                    std::optional<QString> failureText;
                    if (turn->executedToolCallIds.contains(call.id)) {
                        failureText = QStringLiteral("工具调用已跳过: 重复的 toolCallId ") + call.id;
                    } else {
                        turn->executedToolCallIds.insert(call.id);
                        QString parseFailure;
                        Json arguments = parseArguments(call.arguments, &parseFailure);
                        if (!parseFailure.isEmpty())
                            subAdapterLog().debug(QStringLiteral("failed to parse tool arguments, using empty map: ") +
                                                  parseFailure);
                        if (_onToolEvent)
                            _onToolEvent(ToolCallStartEvent{call.id, name, arguments});
                        std::shared_ptr<AgentTool> tool = _toolRegistry->getTool(name);
                        if (!tool) {
                            failureText = QStringLiteral("工具 \"") + name + QStringLiteral("\" 未注册");
                        } else {
                            ToolRunGrant grant;
                            if (_permissionManager && tool->requiresPermission()) {
                                std::shared_ptr<ToolPermissionManager> manager = _permissionManager;
                                const ToolCallPermission permission = co_await manager->checkCall(tool, arguments);
                                const PermissionDecision decision = permission.decision;
                                grant = permission.grant;
                                if (decision == PermissionDecision::deny)
                                    failureText = manager->lastDenyReason().value_or(
                                        QStringLiteral("权限被拒绝: 用户拒绝了工具 \"") + name + QStringLiteral("\" 的执行"));
                            }
                            if (!failureText && turn->stopped) {
                                results << cancelledResult(call);
                                continue;
                            }
                            if (!failureText) {
                                turn->runningTools.append(tool);
                                SingleToolOutcome outcome = co_await executeSingleTool(tool->resolveArguments(arguments),
                                                                                       tool, nullptr, subAdapterLog(), grant);
                                turn->runningTools.removeOne(tool);
                                results << ToolResult{call.id, outcome.result.content,
                                                      outcome.result.isError || outcome.cancelled, tool->name()};
                                continue;
                            }
                        }
                    }
                    results << ToolResult{call.id, *failureText, true, name};
                    if (_onToolEvent)
                        _onToolEvent(ToolCallResultEvent{call.id, name, *failureText, true});
                }
                turn->runningTools.clear();
                _messages << assistant;
                if (!results.isEmpty()) {
                    Json names = Json::array();
                    for (const ToolResult &r : results)
                        names.push_back(r.name ? Json(*r.name) : Json(nullptr));
                    ChatMessage group = ChatMessage::toolResultGroup(*_sessionId, newUuid(), results, Moment::now());
                    group.metadata = Json{{"toolNames", names}};
                    _messages << group;
                }
                for (const ToolResult &r : results) {
                    const QString name = r.name.value_or(QString());
                    channel->push(StreamResponse::toolResult(r.toolCallId, name, r.content, r.isError));
                    if (_onToolEvent)
                        _onToolEvent(ToolCallResultEvent{r.toolCallId, name, r.content, r.isError});
                    if (r.isError)
                        channel->push(StreamResponse::chunk(QStringLiteral("\n⚠️ 工具 ") + name + QStringLiteral(" 执行失败: ") +
                                                            firstLine(r.content)));
                }
                if (turn->stopped) {
                    channel->push(StreamResponse::failure(QStringLiteral("Cancelled")));
                    finished = true;
                    break;
                }
                bool endCalled = false;
                for (const ToolResult &r : results) {
                    if (r.name != QStringLiteral("end"))
                        continue;
                    subAdapterLog().info(QStringLiteral("end tool called, breaking tool-calling loop:") + r.content);
                    if (!r.content.isEmpty())
                        channel->push(StreamResponse::chunk(QStringLiteral("\n执行结束,结果如下:\n") + r.content));
                    endCalled = true;
                    break;
                }
                if (endCalled)
                    break;
                if (round == kSubAgentMaxRounds - 1) {
                    channel->push(StreamResponse::failure(QStringLiteral("已达到最大工具调用轮次（100 次）")));
                    finished = true;
                }
                continue;
            }
            if (!buffers->content.isEmpty())
                _messages << ChatMessage::assistant(buffers->content, *_sessionId, newUuid(), Moment::now(), std::nullopt,
                                                    thinking);
            subAdapterLog().info(QStringLiteral("tool use empty, stop tool calling loop"));
            if (hasContent) {
                subAdapterLog().debug(QStringLiteral("ai done: ") + buffers->content);
                break;
            }
            emptyReplies += 1;
            if (emptyReplies >= 5) {
                subAdapterLog().warn(QStringLiteral("ai not reply, too long: %1").arg(emptyReplies));
                break;
            }
            subAdapterLog().debug(QStringLiteral("ai not reply, waiting..."));
            co_await RetryUtil::delay(_clock, 3000);
        }
        if (!finished) {
            channel->push(StreamResponse::done());
            subAdapterLog().debug(QStringLiteral("stream done"));
        }
    } catch (...) {
        const QString text = RetryUtil::errorText(std::current_exception());
        channel->push(StreamResponse::failure(QStringLiteral("LLM 请求失败: ") + text));
        subAdapterLog().error(QStringLiteral("stream error"), text);
    }
    turn->runningTools.clear();
    if (_turn == turn)
        _isStreaming = false;
    channel->close();
    turn->finished = true;
    turn->finishWaiters.wakeAll();
}

QCoro::Task<> SubAgentLlmChatAdapterImpl::stopStreaming() {
    _isStreaming = false;
    if (_turn) {
        _turn->stopped = true;
        _turn->requestCancelToken.cancel();
        for (const std::shared_ptr<AgentTool> &tool : _turn->runningTools)
            tool->cancel();
        _turn->runningTools.clear();
    }
    co_return;
}

QCoro::Task<> SubAgentLlmChatAdapterImpl::dispose() {
    co_await stopStreaming();
    if (std::shared_ptr<Turn> running = _turn; running && !running->finished) {
        WaitFor ended(running->finishWaiters, [running] { return running->finished; });
        co_await ended;
    }
    _messages.clear();
    _chatClient.reset();
    _providerConfig.reset();
    _context.reset();
    _sessionId.reset();
    _toolRegistry.reset();
    _permissionManager.reset();
    _onToolEvent = nullptr;
}

} // namespace zorv::pilot
