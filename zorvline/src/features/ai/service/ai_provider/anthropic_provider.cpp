/*
 * Connects the assistant's chat to the Anthropic Messages API. After initialize has built the
 * client, streamChat converts the history, sends a request and yields the reply as chunks. A reply
 * that stops for tool use goes through a loop that runs the functions, sends their results back
 * and asks again until the model stops calling them. The stream then ends with a done chunk, or
 * with a failure chunk if something threw. simpleChat uses the same client for a single question
 * without tools.
 */
#include "features/ai/service/ai_provider/anthropic_provider.h"
#include "zorvline_shared/outside_json.h"
#include "features/ai/service/entity/chat_message.h"
#include "features/ai/service/ai_logger.h"
#include "zorvline_shared/log_util.h"
#include "zorvpilot/llm/anthropic_messages_client.h"

#include <stdexcept>

namespace zorv {

using pilot::AnthropicContentBlock;
using pilot::AnthropicInputMessage;
using pilot::AnthropicMessage;
using pilot::AnthropicMessageRequest;
using pilot::AnthropicStopReason;
using pilot::AnthropicTool;

AnthropicProvider::AnthropicProvider(std::shared_ptr<pilot::LlmRetryClock> retryClock)
    : _retryClock(std::move(retryClock)) {}
AnthropicProvider::~AnthropicProvider() = default;

int AnthropicProvider::maxTokens() const { return _config.maxTokens.value_or(kDefaultMaxTokens); }

// Must finish before streamChat or simpleChat can send anything. A configuration without a key
// throws to the awaiting caller, while a key that is present but empty passes here and is reported
// by streamChat.
QCoro::Task<> AnthropicProvider::initialize(AIProviderConfig config) {
    _config = std::move(config);
    if (!_config.apiKey)
        throw std::invalid_argument("API Key is required");
    pilot::AnthropicClientSettings settings;
    settings.baseUrl = _config.baseUrl && !_config.baseUrl->isEmpty() ? *_config.baseUrl
                                                                      : pilot::AnthropicMessagesClient::defaultBaseUrl();
    const QString key = *_config.apiKey;
    // The provider function captures its own copy of the key, so it does not refer back to
    // _config.
    settings.apiKeyProvider = [key] { return key; };
    settings.retry.maxRetries = 3;
    settings.retry.initialDelay = std::chrono::milliseconds(1000);
    settings.retry.maxDelay = std::chrono::milliseconds(60000);
    settings.retry.jitter = 0.1;
    settings.logLevel = 800;
    settings.apiVersion = QStringLiteral("2023-06-01");
    _client = std::make_shared<pilot::AnthropicMessagesClient>(std::move(settings), _retryClock);
    _initialized = true;
    co_return;
}

BaseAIProvider::Stream AnthropicProvider::streamChat(QList<FunctionCallDefinition> functions,
                                                     QList<ChatMessage> messages, QString systemPrompt) {
    // The checks before the request yield one failure chunk and end the stream without a done
    // chunk.
    if (!_initialized) {
        StreamChatResponse chunk = StreamChatResponse::failure(QStringLiteral("Provider not initialized"));
        co_yield chunk;
        co_return;
    }
    if (!_config.apiKey || _config.apiKey->isEmpty()) {
        StreamChatResponse chunk = StreamChatResponse::failure(QStringLiteral("API Key is required"));
        co_yield chunk;
        co_return;
    }
    // Taken once for the turn, so the first request and the later passes of the tool loop share
    // one token.
    const pilot::LlmCancelToken cancel = turnCancelToken();
    // C++ does not allow co_yield inside a catch handler. The exception is therefore kept here and
    // reported after the handler.
    std::exception_ptr failure;
    try {
        AnthropicMessageRequest request;
        request.model = _config.model;
        request.messages = convertMessages(messages);
        request.maxTokens = maxTokens();
        request.system = systemPrompt;
        request.temperature = 0.7;
        if (!functions.isEmpty())
            request.tools = convertTools(functions);
        // Tools and messages are copied before the request is moved into the client, because the
        // tool loop sends them again.
        const std::optional<QList<AnthropicTool>> tools = request.tools;
        const QList<AnthropicInputMessage> sent = request.messages;
        // The local shared pointer keeps this client alive while the coroutine is suspended, even
        // if initialize replaces _client meanwhile.
        std::shared_ptr<pilot::AnthropicMessagesClient> client = _client;
        auto pending5 = client->createMessage(std::move(request), cancel);
        AnthropicMessage reply = co_await std::move(pending5);
        if (reply.stopReason == AnthropicStopReason::ToolUse) {
            // The set of executed ids is new for each turn and lives as long as the loop uses it.
            Stream loop = _doToolUse(reply.content, sent, systemPrompt, std::make_shared<QSet<QString>>(), tools, cancel);
            auto first = loop.begin();
            // Both the first position and each step are awaited before the iterator is read, since
            // the next chunk may have to wait for a function or another request. An exception
            // while awaiting goes to the handler below.
            auto it = co_await first;
            const auto end = loop.end();
            while (it != end) {
                StreamChatResponse chunk = *it;
                co_yield chunk;
                auto next = ++it;
                co_await next;
            }
        } else {
            const QString text = reply.text();
            if (!text.isEmpty()) {
                StreamChatResponse chunk = StreamChatResponse::text(text);
                co_yield chunk;
            }
        }
        // Sent here for both branches. _doToolUse yields no done chunk of its own, so a turn does
        // not end twice.
        StreamChatResponse done = StreamChatResponse::done();
        co_yield done;
    } catch (...) {
        failure = std::current_exception();
    }
    // Chunks already handed out stay valid. The failure chunk follows them and closes the stream.
    if (failure) {
        const QString text = AILogger::errorText(failure);
        LogUtil::print(QStringLiteral("Stream chat error: ") + text);
        LogUtil::print(QStringLiteral("Stack trace: ") + text);
        StreamChatResponse chunk = StreamChatResponse::failure(QStringLiteral("Request failed: ") + text);
        co_yield chunk;
    }
}

// One pass per reply that stops for tool use, in a loop rather than nested streams, so a
// chunk of a late pass is not handed up through every earlier pass.
BaseAIProvider::Stream AnthropicProvider::_doToolUse(QList<AnthropicContentBlock> content,
                                                     QList<AnthropicInputMessage> messages, QString systemPrompt,
                                                     std::shared_ptr<QSet<QString>> executed,
                                                     std::optional<QList<AnthropicTool>> tools,
                                                     pilot::LlmCancelToken cancel) {
    // Each pass adds two messages, one with the calls and one with their results. A history of 3
    // messages with two calls in the reply therefore grows to 5, and the caller receives any text
    // first and then one chunk per call.
    for (;;) {
        for (const AnthropicContentBlock &block : content)
            if (block.type == AnthropicContentBlock::Type::Text) {
                StreamChatResponse chunk = StreamChatResponse::text(block.text);
                co_yield chunk;
            }
        QList<AnthropicContentBlock> uses;
        QList<AnthropicContentBlock> results;
        for (const AnthropicContentBlock &block : content) {
            // An id that has already run in this turn is skipped, so a repeated block does not
            // repeat the function's effects.
            if (block.type != AnthropicContentBlock::Type::ToolUse || executed->contains(block.id))
                continue;
            executed->insert(block.id);
            // uses and results grow together: the API expects each tool use to be answered by a
            // result with the same id in the following user message.
            uses.append(AnthropicContentBlock::toolUse(block.id, block.name, block.input));
            const QString arguments = QString::fromStdString(block.input.dump());
            // Calls are awaited one at a time, so functions run in the order of the reply and a
            // later one can build on an earlier one.
            auto pending6 = executeFunctionCall(FunctionCall{block.name, arguments});
            AIAction action = co_await std::move(pending6);
            StreamChatResponse chunk = StreamChatResponse::function(FunctionCall{
                block.name, arguments, action.result, action.status == AIActionStatus::failed, action.error});
            co_yield chunk;
            // The model gets resultText(), while the chunk above gives the caller the result, the
            // failed flag and the error separately.
            results.append(AnthropicContentBlock::toolResult(block.id, {action.resultText()}));
        }
        // The assistant's calls must come before the user message that answers them, or the
        // results would refer to calls not yet in the conversation.
        messages.append(AnthropicInputMessage::assistantBlocks(uses));
        messages.append(AnthropicInputMessage::userBlocks(results));
        AnthropicMessageRequest request;
        request.model = _config.model;
        request.messages = messages;
        request.maxTokens = maxTokens();
        request.system = systemPrompt;
        request.temperature = 0.7;
        // The tools are sent again because a request stands alone. Without them the model could
        // not call another function in the next pass.
        request.tools = tools;
        std::shared_ptr<pilot::AnthropicMessagesClient> client = _client;
        auto pending7 = client->createMessage(std::move(request), cancel);
        AnthropicMessage reply = co_await std::move(pending7);
        if (reply.stopReason == AnthropicStopReason::ToolUse) {
            // The new reply becomes the input of the next pass, which yields its text blocks and
            // runs its calls.
            content = std::move(reply.content);
            continue;
        }
        if (reply.stopReason == AnthropicStopReason::EndTurn) {
            LogUtil::print(QStringLiteral("done."));
            const QString text = reply.text();
            if (!text.isEmpty()) {
                StreamChatResponse chunk = StreamChatResponse::text(text);
                co_yield chunk;
            }
        }
        co_return;
    }
}

// Keeps the order of the history. Text from roles other than user and assistant is left out, and
// the system prompt travels in its own request field.
QList<AnthropicInputMessage> AnthropicProvider::convertMessages(const QList<ChatMessage> &messages) {
    QList<AnthropicInputMessage> out;
    for (const ChatMessage &m : messages) {
        switch (m.type) {
        case ChatMessageType::text:
            if (m.role == ChatMessageRole::user)
                out.append(AnthropicInputMessage::user(m.text()));
            else if (m.role == ChatMessageRole::assistant)
                out.append(AnthropicInputMessage::assistant(m.text()));
            break;
        case ChatMessageType::functionCall:
            // The message's own id becomes the tool-use id. The matching result must carry the
            // same id in its "tool_use_id" metadata, or the two no longer form a pair. Missing
            // arguments count as an empty object.
            if (m.functionName)
                out.append(AnthropicInputMessage::assistantBlocks({AnthropicContentBlock::toolUse(
                    m.id, *m.functionName, decodeJson(m.functionArguments.value_or(QStringLiteral("{}"))))}));
            break;
        case ChatMessageType::functionResult:
            out.append(AnthropicInputMessage::userBlocks({AnthropicContentBlock::toolResult(
                m.metadataText("tool_use_id").value_or(QString()), {m.functionResult.value_or(QString())})}));
            break;
        default:
            break;
        }
    }
    return out;
}

QList<AnthropicTool> AnthropicProvider::convertTools(const QList<FunctionCallDefinition> &functions) {
    QList<AnthropicTool> tools;
    for (const FunctionCallDefinition &f : functions)
        tools.append(AnthropicTool{f.name, f.description, f.parameters});
    return tools;
}

// Always returns an object, as tool input has to be one. Malformed text and valid JSON of another
// kind, such as "[1,2]", both give {}.
Json AnthropicProvider::decodeJson(const QString &text) {
    try {
        Json j = zorv::parseOutsideJson(text);
        if (j.is_object())
            return j;
    } catch (const std::exception &) {
    }
    return Json::object();
}

// No value means that the provider was not ready or the request failed. A reply without text gives
// an empty string instead, so callers should tell the two apart.
QCoro::Task<std::optional<QString>> AnthropicProvider::simpleChat(QString prompt, QString systemPrompt) {
    if (!_initialized || !_client)
        co_return std::nullopt;
    std::exception_ptr failure;
    try {
        AnthropicMessageRequest request;
        request.model = _config.model;
        request.messages = {AnthropicInputMessage::user(prompt)};
        // A fixed limit for short answers. The configured maximum applies only to streamChat and
        // its tool loop.
        request.maxTokens = 100;
        request.system = systemPrompt;
        std::shared_ptr<pilot::AnthropicMessagesClient> client = _client;
        // Aborted with the turns running when the program quits.
        const pilot::LlmCancelToken cancel = turnCancelToken();
        auto pending8 = client->createMessage(std::move(request), cancel);
        AnthropicMessage reply = co_await std::move(pending8);
        co_return reply.text();
    } catch (...) {
        failure = std::current_exception();
    }
    // The failure is logged and not passed on, so the caller sees only the missing value.
    AILogger::error(QStringLiteral("简单对话失败"), failure);
    co_return std::nullopt;
}

} // namespace zorv
