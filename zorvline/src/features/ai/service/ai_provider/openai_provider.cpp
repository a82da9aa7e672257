/*
 * Turns a chat into requests to an LLM client and yields the replies as StreamChatResponse chunks.
 * After initialize has built the client, streamChat refuses turns that lack setup and runs the
 * others through _doStreamChat under the retry helper. When functions are offered, whole replies
 * are requested, and _doToolUse runs the calls they hold and asks again until a reply holds none.
 * Without functions, the client's events are mapped to chunks as they arrive. The attempts of one
 * turn share a set of started call ids and a cancel token, which decide whether another attempt
 * may begin.
 */
#include "features/ai/service/ai_provider/openai_provider.h"
#include "features/ai/service/entity/chat_message.h"
#include "features/ai/service/ai_error.h"
#include "features/ai/service/ai_logger.h"
#include "features/ai/service/retry/retry_helper.h"
#include "zorvline_shared/log_util.h"
#include "zorvpilot/llm/llm_chat_client.h"

#include <QStringList>

namespace zorv {

using pilot::LlmChatResponse;
using pilot::LlmError;
using pilot::LlmMessage;
using pilot::LlmStreamEvent;
using pilot::LlmTool;
using pilot::LlmToolCall;

namespace {
void openAiTrace(const QString &line) { LogUtil::print(QStringLiteral("[OpenAI Provider] ") + line); }

// Keeps trace lines short: a text of 100 characters stays as it is, one of 101 becomes its first
// 100 and three dots.
QString openAiCut(const QString &text) { return text.size() > 100 ? text.left(100) + QStringLiteral("...") : text; }

// Elements that are not strings are dropped and a value that is no array gives an empty list, so
// ["a", 1, "b"] becomes a and b.
QStringList openAiTextList(const Json &value) {
    QStringList out;
    if (value.is_array())
        for (const auto &v : value)
            if (v.is_string())
                out.append(v.get<QString>());
    return out;
}

// Rebuilds one property's schema from the keys read here; other keys are not carried over. A
// missing or non-text type becomes "string" and a missing description becomes empty text. Nesting
// is followed through "items" by direct recursion and through "properties" by way of
// convertProperties, which calls back here for each child.
Json openAiConvertSchema(const Json &schema) {
    Json p = Json::object();
    p["type"] = schema.contains("type") && schema["type"].is_string() ? schema["type"] : Json("string");
    p["description"] =
        schema.contains("description") && schema["description"].is_string() ? schema["description"] : Json("");
    if (schema.contains("items") && schema["items"].is_object())
        p["items"] = openAiConvertSchema(schema["items"]);
    if (schema.contains("properties"))
        p["properties"] = OpenAIProvider::convertProperties(schema["properties"]);
    if (schema.contains("required"))
        p["required"] = openAiTextList(schema["required"]);
    return p;
}
} // namespace

OpenAIProvider::OpenAIProvider() = default;
OpenAIProvider::~OpenAIProvider() = default;

QCoro::Task<> OpenAIProvider::initialize(AIProviderConfig config) {
    _config = std::move(config);
    try {
        pilot::LlmClientBuilder builder;
        builder.provider(_config.providerType == AIProviderType::deepseek ? pilot::LlmProvider::DeepSeek
                                                                          : pilot::LlmProvider::OpenAi);
        // The key and the base URL are set only when they hold text; otherwise the builder keeps
        // what it has by itself. streamChat checks the key once more before a turn.
        if (_config.apiKey && !_config.apiKey->isEmpty())
            builder.apiKey(*_config.apiKey);
        if (_config.baseUrl && !_config.baseUrl->isEmpty())
            builder.baseUrl(*_config.baseUrl);
        builder.model(_config.model);
        builder.temperature(0.7);
        if (_config.maxTokens)
            builder.maxTokens(*_config.maxTokens);
        builder.timeout(std::chrono::seconds(30));
        _client = builder.build();
    } catch (const std::exception &e) {
        // Whatever the builder throws leaves as one runtime_error with a common prefix. The flag
        // below is set only after a successful build, so a first initialize that fails leaves the
        // provider uninitialised.
        throw std::runtime_error(std::string("Failed to initialize OpenAI provider: ") + e.what());
    }
    _initialized = true;
    co_return;
}

BaseAIProvider::Stream OpenAIProvider::streamChat(QList<FunctionCallDefinition> functions, QList<ChatMessage> messages,
                                                  QString systemPrompt) {
    // The checks run from the most basic to the most specific and the first that fails gives the
    // message. A refused turn yields one failure chunk and ends normally; nothing is thrown and no
    // attempt is started.
    std::optional<AIErrorCode> refused;
    if (!_initialized)
        refused = AIErrorCode::providerNotSet;
    else if (!_client)
        refused = AIErrorCode::configInvalid;
    else if (!_config.apiKey || _config.apiKey->isEmpty())
        refused = AIErrorCode::apiKeyMissing;
    if (refused) {
        StreamChatResponse chunk = StreamChatResponse::failure(AIError::create(*refused).userMessage);
        co_yield chunk;
        co_return;
    }
    // Functions have side effects: once one has started, the turn is never tried again.
    auto executed = std::make_shared<QSet<QString>>();
    // A turn cancelled (the program quits) is not tried again.
    const pilot::LlmCancelToken cancel = turnCancelToken();
    // Calling this starts one attempt. The messages, prompt and functions are copies, so a
    // repeated attempt sends the same input, while `executed` is a shared pointer: ids recorded in
    // one attempt are seen by the check that decides on the next.
    auto operation = [this, messages, systemPrompt, functions, executed, cancel] {
        return _doStreamChat(messages, systemPrompt, functions, executed, cancel);
    };
    // The last lambda tells whether another attempt is allowed. If the first request fails on the
    // network, no id has been recorded and the answer is yes; if a request fails after one
    // function was started, the set holds its id and the answer is no.
    Stream retried = RetryHelper::executeStream(operation, QStringLiteral("OpenAI流式聊天"),
                                                [](const RetryProgress &) {}, _retryClock,
                                                [executed, cancel] { return executed->isEmpty() && !cancel.isCancelled(); });
    // The generator's begin() and ++ give awaitables, so the iterator may be compared or read only
    // after the co_await has resumed. The loops below follow the same pattern.
    auto first = retried.begin();
    auto it = co_await first;
    const auto end = retried.end();
    while (it != end) {
        StreamChatResponse chunk = *it;
        co_yield chunk;
        auto next = ++it;
        co_await next;
    }
}

BaseAIProvider::Stream OpenAIProvider::_doStreamChat(QList<ChatMessage> messages, QString systemPrompt,
                                                     QList<FunctionCallDefinition> functions,
                                                     std::shared_ptr<QSet<QString>> executed,
                                                     pilot::LlmCancelToken cancel) {
    openAiTrace(QStringLiteral("开始请求: %1 条消息, %2 个函数").arg(messages.size()).arg(functions.size()));
    // A coroutine may neither co_await nor co_yield inside a catch handler, so the exception is
    // stored here and turned into a chunk after the try block has ended.
    std::exception_ptr failure;
    try {
        // Conversion sits inside the try block as well, so an exception from it is reported in the
        // same way as one from the request.
        const QList<LlmMessage> converted = convertMessages(messages, systemPrompt);
        const QList<LlmTool> tools = functions.isEmpty() ? QList<LlmTool>() : convertTools(functions);
        openAiTrace(QStringLiteral("转换后: %1 条消息, %2 个工具").arg(converted.size()).arg(tools.size()));
        // The local shared pointer keeps this client alive until the attempt ends, even if
        // initialize puts another one into _client while the coroutine is suspended.
        std::shared_ptr<pilot::LlmChatClient> client = _client;
        if (!tools.isEmpty()) {
            openAiTrace(QStringLiteral("路径: 工具调用"));
            // On this path the reply is awaited whole, so its tool calls are complete before the
            // first one is run.
            auto pending1 = client->chat(converted, tools, cancel);
            LlmChatResponse reply = co_await std::move(pending1);
            const bool hasCalls = reply.toolCalls && !reply.toolCalls->isEmpty();
            openAiTrace(QStringLiteral("回复: %1, 工具调用 %2 个")
                            .arg(reply.text && !reply.text->isEmpty() ? *reply.text : QStringLiteral("空"))
                            .arg(hasCalls ? reply.toolCalls->size() : 0));
            if (hasCalls) {
                // The tool loop closes the turn itself with a done or failure chunk, or throws, so
                // nothing is yielded after it here.
                Stream loop = _doToolUse(std::move(reply), converted, executed, tools, cancel);
                auto first = loop.begin();
                auto it = co_await first;
                const auto end = loop.end();
                while (it != end) {
                    StreamChatResponse chunk = *it;
                    co_yield chunk;
                    auto next = ++it;
                    co_await next;
                }
            } else {
                // An empty reply yields no text chunk, but the done chunk still follows so that
                // the reader sees the end of the turn.
                if (reply.text && !reply.text->isEmpty()) {
                    StreamChatResponse chunk = StreamChatResponse::text(*reply.text);
                    co_yield chunk;
                }
                StreamChatResponse done = StreamChatResponse::done();
                co_yield done;
            }
        } else {
            openAiTrace(QStringLiteral("路径: 流式"));
            auto stream = client->chatStream(converted, std::nullopt, cancel);
            auto first = stream.begin();
            auto it = co_await first;
            const auto end = stream.end();
            while (it != end) {
                // One event can give several chunks or none, so they are collected first and then
                // yielded one at a time.
                const QList<StreamChatResponse> chunks = _handleStreamEvent(*it);
                for (const StreamChatResponse &c : chunks) {
                    StreamChatResponse chunk = c;
                    co_yield chunk;
                }
                auto next = ++it;
                co_await next;
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    const QString text = AILogger::errorText(failure);
    openAiTrace(QStringLiteral("请求失败: ") + text);
    // The original exception is rethrown at the end unless the authentication branch replaces it
    // with an AIError.
    std::exception_ptr raised = failure;
    QString chunkText;
    const LlmError *llm = nullptr;
    try {
        std::rethrow_exception(failure);
    } catch (const LlmError &e) {
        llm = &e; // lives in `failure`
    } catch (...) {
    }
    // The kind of error selects the wording, the log level and what is raised. Only an
    // authentication failure changes the exception; the provider kind is logged as an error, the
    // remaining LlmError kinds as a warning about the network, and an exception of another type as
    // unknown.
    if (llm && llm->kind() == LlmError::Kind::Authentication) {
        AIError made = AIError::create(AIErrorCode::apiKeyInvalid, failure, std::nullopt,
                                       QStringLiteral("API认证失败: ") + text);
        chunkText = made.userMessage;
        raised = std::make_exception_ptr(made);
    } else if (llm && llm->kind() == LlmError::Kind::Provider) {
        AILogger::error(QStringLiteral("Provider错误"), failure);
        chunkText = QStringLiteral("服务错误: ") + text;
    } else if (llm) {
        Json extra = Json::object();
        extra["error"] = text;
        AILogger::warning(QStringLiteral("HTTP错误"), extra);
        chunkText = QStringLiteral("网络错误: ") + text;
    } else {
        AILogger::error(QStringLiteral("未知错误"), failure);
        chunkText = QStringLiteral("请求失败: ") + text;
    }
    // The chunk goes out before the rethrow: the reader gets a text to show, and the exception
    // then reaches the retry helper that streamChat put around this stream.
    StreamChatResponse chunk = StreamChatResponse::failure(chunkText);
    co_yield chunk;
    std::rethrow_exception(raised);
}

// Maps one client event to chunks. Thinking text is passed on in the same form as reply text, a
// completion with two tool calls gives three chunks, and an event type not named here gives none.
// The calls are only reported on this path, without a result.
QList<StreamChatResponse> OpenAIProvider::_handleStreamEvent(const LlmStreamEvent &event) {
    QList<StreamChatResponse> out;
    switch (event.type) {
    case LlmStreamEvent::Type::Text:
    case LlmStreamEvent::Type::Thinking:
        out.append(StreamChatResponse::text(event.text));
        break;
    case LlmStreamEvent::Type::Completion:
        out.append(StreamChatResponse::done());
        if (event.response.toolCalls)
            for (const LlmToolCall &call : *event.response.toolCalls)
                out.append(StreamChatResponse::function(FunctionCall{call.name, call.arguments}));
        break;
    case LlmStreamEvent::Type::Error:
        out.append(StreamChatResponse::failure(event.error ? event.error->toString() : QString()));
        break;
    default:
        break;
    }
    return out;
}

// One pass per model reply that asks for functions, in a loop rather than nested streams, so
// a chunk of a late pass is not handed up through every earlier pass.
BaseAIProvider::Stream OpenAIProvider::_doToolUse(LlmChatResponse reply, QList<LlmMessage> messages,
                                                  std::shared_ptr<QSet<QString>> executed, QList<LlmTool> tools,
                                                  pilot::LlmCancelToken cancel) {
    // The loop ends when a reply asks for no functions or when a request or call fails. `pass`
    // serves only to tell the first round from later ones when a call throws.
    for (int pass = 0;; ++pass) {
        if (reply.text && !reply.text->isEmpty()) {
            StreamChatResponse chunk = StreamChatResponse::text(*reply.text);
            co_yield chunk;
        }
        // The two lists run in parallel, with the same id and name at the same index. In `results`
        // the arguments field carries the function's output instead of its input.
        QList<LlmToolCall> ran;
        QList<LlmToolCall> results;
        const QList<LlmToolCall> calls = reply.toolCalls.value_or(QList<LlmToolCall>());
        for (const LlmToolCall &call : calls) {
            openAiTrace(QStringLiteral("工具调用: %1, id: %2, 参数: %3").arg(call.name, call.id, call.arguments));
            // An id already started in this turn, in this or an earlier pass, is not run again and
            // adds nothing to the two lists.
            if (executed->contains(call.id)) {
                openAiTrace(QStringLiteral("跳过已执行的调用: ") + call.id);
                continue;
            }
            // The id is recorded before the call runs, so a function that throws halfway still
            // counts as started and blocks another attempt of the turn.
            executed->insert(call.id);
            std::optional<AIAction> done;
            std::exception_ptr callFailure;
            try {
                auto pending2 = executeFunctionCall(FunctionCall{call.name, call.arguments});
                done = co_await std::move(pending2);
            } catch (...) {
                callFailure = std::current_exception();
            }
            if (callFailure) {
                // The first pass's failures reach the caller; a later pass ends with a failure chunk.
                if (pass == 0)
                    std::rethrow_exception(callFailure);
                AILogger::error(QStringLiteral("工具调用递归处理失败"), callFailure);
                StreamChatResponse chunk =
                    StreamChatResponse::failure(QStringLiteral("工具调用失败: ") + AILogger::errorText(callFailure));
                co_yield chunk;
                co_return;
            }
            // `done` is set here, because a call that threw has left the loop above.
            const AIAction &action = *done;
            // A function that reports failure does not end the turn. Its chunk is flagged as
            // failed, and its result text goes back to the model like that of a successful call.
            const bool failed = action.status == AIActionStatus::failed;
            openAiTrace(QStringLiteral("动作结果: %1, 错误: %2")
                            .arg(aiActionStatusName(action.status), action.error.value_or(QStringLiteral("无"))));
            StreamChatResponse chunk =
                StreamChatResponse::function(FunctionCall{call.name, call.arguments, action.result, failed, action.error});
            co_yield chunk;
            const QString text = action.resultText();
            openAiTrace(QStringLiteral("结果: ") + openAiCut(text));
            ran.append(LlmToolCall{call.id, QStringLiteral("function"), call.name, call.arguments});
            results.append(LlmToolCall{call.id, QStringLiteral("function"), call.name, text});
        }
        QStringList texts;
        for (const LlmToolCall &r : results)
            texts.append(r.arguments);
        // The chat API expects the assistant message with the calls before the results that refer
        // to their ids, so the order of these two appends matters. Both stay in `messages`, and
        // each later request therefore carries all earlier rounds.
        messages.append(LlmMessage::toolUse(ran, reply.text.value_or(QString())));
        messages.append(LlmMessage::toolResult(results, texts.join(u'\n')));
        openAiTrace(QStringLiteral("下一轮: %1 条消息").arg(messages.size()));

        std::exception_ptr failure;
        std::optional<LlmChatResponse> following;
        try {
            std::shared_ptr<pilot::LlmChatClient> client = _client;
            auto pending3 = client->chat(messages, tools, cancel);
            following = co_await std::move(pending3);
        } catch (...) {
            failure = std::current_exception();
        }
        // Functions may have run by now, so a failed follow-up request ends the stream with a
        // failure chunk and is not thrown, which keeps it from looking like a failed attempt.
        if (failure) {
            AILogger::error(QStringLiteral("工具调用递归处理失败"), failure);
            StreamChatResponse chunk =
                StreamChatResponse::failure(QStringLiteral("工具调用失败: ") + AILogger::errorText(failure));
            co_yield chunk;
            co_return;
        }
        // The text of a reply that holds further calls is yielded at the top of the next pass;
        // only the text of the last reply is yielded below.
        if (following->toolCalls && !following->toolCalls->isEmpty()) {
            reply = std::move(*following);
            continue;
        }
        if (following->text && !following->text->isEmpty()) {
            StreamChatResponse chunk = StreamChatResponse::text(*following->text);
            co_yield chunk;
        }
        StreamChatResponse done = StreamChatResponse::done();
        co_yield done;
        co_return;
    }
}

// The system prompt comes first when there is one, then the messages in their given order. Only
// texts of the user and the assistant and function results are sent; other message types and roles
// are left out.
QList<LlmMessage> OpenAIProvider::convertMessages(const QList<ChatMessage> &messages, const QString &systemPrompt) {
    QList<LlmMessage> out;
    if (!systemPrompt.isEmpty())
        out.append(LlmMessage::system(systemPrompt));
    for (const ChatMessage &m : messages) {
        if (m.type == ChatMessageType::text) {
            if (m.role == ChatMessageRole::user)
                out.append(LlmMessage::user(m.text()));
            else if (m.role == ChatMessageRole::assistant)
                out.append(LlmMessage::assistant(m.text()));
        } else if (m.type == ChatMessageType::functionResult) {
            // A result without a stored call id gets one made from the message id, so message 7
            // gives call_7. The same message thus has the same id in each request.
            const QString id = m.metadataText("tool_call_id").value_or(QStringLiteral("call_") + m.id);
            const QString text = m.functionResult.value_or(QString());
            out.append(LlmMessage::toolResult(
                {LlmToolCall{id, QStringLiteral("function"), m.functionName.value_or(QString()), text}}, text));
        }
    }
    return out;
}

QList<LlmTool> OpenAIProvider::convertTools(const QList<FunctionCallDefinition> &functions) {
    QList<LlmTool> tools;
    for (const FunctionCallDefinition &f : functions) {
        const Json &p = f.parameters;
        Json schema = Json::object();
        // Parameters that are missing or malformed still give a complete schema: type "object", no
        // properties and an empty list of required names.
        schema["type"] = p.is_object() && p.contains("type") && p["type"].is_string() ? p["type"] : Json("object");
        schema["properties"] = convertProperties(p.is_object() && p.contains("properties") ? p["properties"] : Json());
        schema["required"] = openAiTextList(p.is_object() && p.contains("required") ? p["required"] : Json());
        tools.append(LlmTool{f.name, f.description, schema});
    }
    return tools;
}

Json OpenAIProvider::convertProperties(const Json &properties) {
    Json out = Json::object();
    if (!properties.is_object())
        return out;
    // A child that is no object is treated as an empty schema, so {"n": 5} describes n as a
    // "string" with an empty description.
    for (auto it = properties.begin(); it != properties.end(); ++it)
        out[it.key()] = openAiConvertSchema(it.value().is_object() ? it.value() : Json::object());
    return out;
}

// Asks once, without tools or retry. Failures are logged and come back as none instead of being
// thrown, and a reply without text gives none too. Unlike convertMessages, the system message is
// sent even when the prompt is empty.
QCoro::Task<std::optional<QString>> OpenAIProvider::simpleChat(QString prompt, QString systemPrompt) {
    if (!_initialized || !_client)
        co_return std::nullopt;
    std::exception_ptr failure;
    try {
        std::shared_ptr<pilot::LlmChatClient> client = _client;
        QList<LlmMessage> request{LlmMessage::system(systemPrompt), LlmMessage::user(prompt)};
        // Aborted with the turns running when the program quits.
        const pilot::LlmCancelToken cancel = turnCancelToken();
        auto pending4 = client->chat(request, std::nullopt, cancel);
        LlmChatResponse reply = co_await std::move(pending4);
        co_return reply.text;
    } catch (...) {
        failure = std::current_exception();
    }
    AILogger::error(QStringLiteral("简单对话失败"), failure);
    co_return std::nullopt;
}

} // namespace zorv
