/*
 * Sends one typed request to the Anthropic Messages API and turns the JSON reply into a typed
 * message, with repeated attempts after transient failures. A call runs through two nested
 * coroutines: the outer one owns the request and counts the retries, the inner one makes a single
 * HTTP exchange. Both share the client's settings, clock and network manager through one shared
 * pointer. Errors travel as LlmError exceptions, and the outer coroutine decides from their
 * failure kind whether to wait and send again.
 */
#include "zorvpilot/llm/anthropic_messages_client.h"

#include "llm/llm_http_exchange.h"
#include "llm/llm_wire_format.h"
#include "zorvline_shared/outside_json.h"
#include "zorvline_shared/tls_back_end.h"

#include <QCoro/QCoroTimer>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrlQuery>

#include <cmath>

namespace zorv::pilot {

// Doubles the delay with each retry, caps it, then shortens it by a random share. With an initial
// delay of 500 ms, a maximum of 8000 and a jitter of 0.25, retry 3 gives 500 * 8 = 4000 ms, and a
// random value of 1 cuts that to 3000. Retry 5 would be 16000 and is capped at 8000 first, so
// jitter still spreads out callers that have reached the cap. A negative retry counts as 0.
std::chrono::milliseconds AnthropicRetryPolicy::delayFor(int retry, double random) const {
    const double base = double(initialDelay.count()) * std::pow(2.0, std::max(0, retry));
    const double capped = std::min(base, double(maxDelay.count()));
    const double shortened = capped * (1.0 - jitter * std::clamp(random, 0.0, 1.0));
    return std::chrono::milliseconds(std::llround(shortened));
}

// The timer lives in the coroutine frame, so it outlasts the suspension. It must be started before
// it is awaited: QCoro does not suspend on an inactive timer, and the wait would end at once.
QCoro::Task<> LlmRetryClock::sleep(std::chrono::milliseconds delay) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(delay);
    co_await timer;
}

double LlmRetryClock::random() { return QRandomGenerator::global()->generateDouble(); }

AnthropicContentBlock AnthropicContentBlock::textBlock(QString text) {
    AnthropicContentBlock block;
    block.type = Type::Text;
    block.text = std::move(text);
    return block;
}

// The API takes only an object as tool input, so null, an array or a plain value becomes {} here.
AnthropicContentBlock AnthropicContentBlock::toolUse(QString id, QString name, Json input) {
    AnthropicContentBlock block;
    block.type = Type::ToolUse;
    block.id = std::move(id);
    block.name = std::move(name);
    block.input = input.is_object() ? std::move(input) : Json::object();
    return block;
}

AnthropicContentBlock AnthropicContentBlock::toolResult(QString toolUseId, QStringList contents) {
    AnthropicContentBlock block;
    block.type = Type::ToolResult;
    block.toolUseId = std::move(toolUseId);
    block.contents = std::move(contents);
    return block;
}

// These four factories fill either the text or the blocks. Which one is set decides the JSON form
// of the content in anthropicRequestBody: a plain string or an array.
AnthropicInputMessage AnthropicInputMessage::user(QString text) { return {Role::User, std::move(text), {}}; }
AnthropicInputMessage AnthropicInputMessage::assistant(QString text) { return {Role::Assistant, std::move(text), {}}; }
AnthropicInputMessage AnthropicInputMessage::userBlocks(QList<AnthropicContentBlock> blocks) {
    return {Role::User, std::nullopt, std::move(blocks)};
}
AnthropicInputMessage AnthropicInputMessage::assistantBlocks(QList<AnthropicContentBlock> blocks) {
    return {Role::Assistant, std::nullopt, std::move(blocks)};
}

// Text blocks are joined without a separator; thinking and tool blocks are passed over, so a reply
// that only calls tools gives an empty string.
QString AnthropicMessage::text() const {
    QString joined;
    for (const auto &block : content)
        if (block.type == AnthropicContentBlock::Type::Text)
            joined += block.text;
    return joined;
}

// Each running request holds this by shared pointer, so the settings and the network manager stay
// valid when the client is destroyed while a reply is still awaited. The network manager is
// released when the last holder lets go.
struct AnthropicMessagesClient::Impl {
    AnthropicClientSettings settings;
    std::shared_ptr<LlmRetryClock> clock;
    QNetworkAccessManager *network = newLlmNetwork();
    ~Impl() { releaseLlmNetwork(network); }
};

namespace {

Json anthropicBlockJson(const AnthropicContentBlock &block) {
    using Type = AnthropicContentBlock::Type;
    switch (block.type) {
    case Type::Text:
        return Json{{"type", "text"}, {"text", wire::text(block.text)}};
    case Type::Thinking:
        return Json{{"type", "thinking"}, {"thinking", wire::text(block.text)}};
    case Type::ToolUse:
        return Json{{"type", "tool_use"}, {"id", wire::text(block.id)}, {"name", wire::text(block.name)}, {"input", block.input}};
    case Type::ToolResult: {
        // Starts as an explicit array so that a tool result without contents is sent as [] and not
        // as null.
        Json contents = Json::array();
        for (const auto &content : block.contents)
            contents.push_back(Json{{"type", "text"}, {"text", wire::text(content)}});
        return Json{{"type", "tool_result"}, {"tool_use_id", wire::text(block.toolUseId)}, {"content", std::move(contents)}};
    }
    case Type::Other:
        break;
    }
    return Json{{"type", wire::text(block.otherType)}};
}

// Optional fields that are unset are left out of the body rather than sent as null.
QByteArray anthropicRequestBody(const AnthropicMessageRequest &request) {
    Json body = Json::object();
    body["model"] = wire::text(request.model);
    body["max_tokens"] = request.maxTokens;
    if (request.system)
        body["system"] = wire::text(*request.system);
    Json messages = Json::array();
    for (const auto &message : request.messages) {
        Json out{{"role", message.role == AnthropicInputMessage::Role::User ? "user" : "assistant"}};
        // Text wins when it is set, even if it is empty; blocks are looked at only without it.
        if (message.text) {
            out["content"] = wire::text(*message.text);
        } else {
            Json blocks = Json::array();
            for (const auto &block : message.blocks)
                blocks.push_back(anthropicBlockJson(block));
            out["content"] = std::move(blocks);
        }
        messages.push_back(std::move(out));
    }
    body["messages"] = std::move(messages);
    if (request.temperature)
        body["temperature"] = *request.temperature;
    // A list that is set but empty still goes out as "tools": [].
    if (request.tools) {
        Json tools = Json::array();
        for (const auto &tool : *request.tools)
            tools.push_back(Json{{"name", wire::text(tool.name)},
                                 {"description", wire::text(tool.description)},
                                 {"input_schema", tool.inputSchema}});
        body["tools"] = std::move(tools);
    }
    return QByteArray::fromStdString(body.dump());
}

// Runs on replies with a status below 400, so the error check comes first: an error object in such
// a reply is thrown instead of being read as a message. An empty content array is accepted and
// gives a message without blocks.
AnthropicMessage anthropicMessageOf(const Json &body) {
    if (wire::stringOf(body, "type") == u"error" || wire::memberOf(body, "error"))
        throw wire::providerErrorOf(body);
    const Json *content = wire::memberOf(body, "content");
    if (!content || !content->is_array())
        throw LlmError::provider(QStringLiteral("the reply has no content"), wire::dump(body));
    AnthropicMessage message;
    message.id = wire::stringOf(body, "id");
    message.model = wire::stringOf(body, "model");
    for (const Json &block : *content) {
        const QString type = wire::stringOf(block, "type");
        AnthropicContentBlock out;
        if (type == u"text") {
            out = AnthropicContentBlock::textBlock(wire::stringOf(block, "text"));
        } else if (type == u"tool_use") {
            const Json *input = wire::memberOf(block, "input");
            out = AnthropicContentBlock::toolUse(wire::stringOf(block, "id"), wire::stringOf(block, "name"),
                                                 input ? *input : Json::object());
        } else if (type == u"thinking") {
            out.type = AnthropicContentBlock::Type::Thinking;
            out.text = wire::stringOf(block, "thinking");
        } else {
            // A block of an unknown type keeps its place in the list and its type name, so new
            // block types do not make the whole reply fail.
            out.type = AnthropicContentBlock::Type::Other;
            out.otherType = type;
        }
        message.content.append(out);
    }
    // The raw text is kept beside the enum, so a reason such as "max_tokens", which maps to Other,
    // can still be told apart.
    message.stopReasonText = wire::stringOf(body, "stop_reason");
    if (message.stopReasonText == u"end_turn")
        message.stopReason = AnthropicStopReason::EndTurn;
    else if (message.stopReasonText == u"tool_use")
        message.stopReason = AnthropicStopReason::ToolUse;
    else
        message.stopReason = AnthropicStopReason::Other;
    if (const Json *usage = wire::memberOf(body, "usage"))
        message.usage = wire::anthropicUsageOf(*usage);
    return message;
}

// Transient failures are worth another attempt; answers from the API about the request
// itself (bad request, bad key, missing model) are not.
bool anthropicShouldRetry(const LlmError &error) {
    using F = LlmError::HttpFailure;
    switch (error.httpFailure()) {
    case F::ConnectionTimeout:
    case F::SendTimeout:
    case F::ReceiveTimeout:
    case F::ConnectionError:
        return true;
    case F::BadResponse: {
        // A bad response without a status counts as 0 and is not retried.
        const int status = error.statusCode().value_or(0);
        return status == 408 || status == 409 || status == 429 || status >= 500;
    }
    case F::None:
    case F::BadCertificate:
    case F::Cancelled:
    case F::Unknown:
        return false;
    }
    return false;
}

// The request is taken by reference and read after the coroutine has started, so the caller must
// keep it alive until the task ends; anthropicCreate does so by awaiting at once with the request
// in its own frame.
QCoro::Task<AnthropicMessage> anthropicSendOnce(std::shared_ptr<AnthropicMessagesClient::Impl> impl,
                                                const AnthropicMessageRequest &request, LlmCancelToken cancel) {
    const AnthropicClientSettings &s = impl->settings;
    // The key is asked for on each attempt, so a retry uses a key that changed in the meantime.
    // Without a provider, or with an empty key, no x-api-key header is sent.
    const QString key = s.apiKeyProvider ? s.apiKeyProvider() : QString();
    const LlmRequestLog log(s.logLevel <= 800, key, s.redactedHeaders, QStringLiteral("AnthropicClient"));
    LlmHttpRequest http;
    QUrl url(wire::joinUrl(s.baseUrl.trimmed().isEmpty() ? AnthropicMessagesClient::defaultBaseUrl() : s.baseUrl,
                           QStringLiteral("/messages")));
    if (!s.extraQuery.empty()) {
        QUrlQuery query(url);
        // Items are appended to the query the URL already has; a repeated name is sent twice, not
        // replaced.
        for (const auto &[name, value] : s.extraQuery)
            query.addQueryItem(name, value);
        url.setQuery(query);
    }
    http.url = url;
    http.headers.emplace_back("Content-Type", "application/json");
    http.headers.emplace_back("Accept", "application/json");
    http.headers.emplace_back("anthropic-version", s.apiVersion.toUtf8());
    if (!key.isEmpty())
        http.headers.emplace_back("x-api-key", key.toUtf8());
    for (const auto &header : s.extraHeaders)
        http.headers.push_back(header);
    http.body = anthropicRequestBody(request);

    // An HTTPS request loads the TLS back end: the first time, on the pool.
    co_await loadTlsBackEndAsideFor(http.url);
    LlmHttpExchange exchange(*impl->network, http, s.timeout, cancel, log);
    QByteArray body;
    // The body is taken after each wake-up and before the end is tested again, so bytes that
    // arrive together with the end are kept.
    while (!exchange.atEnd()) {
        auto changed = exchange.changed();
        co_await changed;
        body += exchange.takeBody();
    }
    // A transport failure goes before the status and the body, so a partly received reply is never
    // parsed.
    if (exchange.failure())
        throw LlmError(*exchange.failure());
    // Only the text meant for error messages is scrubbed; the parser gets the raw bytes, which
    // scrubbing could otherwise alter.
    const QString bodyText = log.scrub(QString::fromUtf8(body));
    const std::optional<Json> parsed = tryParseOutsideJson(body);
    const int status = exchange.statusCode();
    if (status >= 400) {
        QString message = parsed ? log.scrub(wire::errorMessageOf(*parsed)) : QString();
        // For an error body without a readable message, such as an HTML page from a proxy, the
        // first 300 characters stand in.
        if (message.isEmpty())
            message = bodyText.left(300).trimmed();
        if (status == 401 || status == 403)
            throw LlmError::authentication(status, bodyText, message);
        throw LlmError::badResponse(status, bodyText, message);
    }
    if (!parsed)
        throw LlmError::provider(QStringLiteral("the reply is not JSON: ") + bodyText.left(200), bodyText);
    try {
        co_return anthropicMessageOf(*parsed);
    } catch (const LlmError &e) {
        // Errors from anthropicMessageOf can carry a dump of the raw reply, so they are scrubbed
        // before they leave.
        throw log.scrub(e);
    }
}

// The parameters are taken by value because the coroutine goes on after the call that started it
// has returned. With maxRetries at 2 the request is sent at most three times: retry is 0, 1 and 2,
// and a failure at 2 is thrown.
QCoro::Task<AnthropicMessage> anthropicCreate(std::shared_ptr<AnthropicMessagesClient::Impl> impl,
                                              AnthropicMessageRequest request, LlmCancelToken cancel) {
    const AnthropicRetryPolicy policy = impl->settings.retry;
    for (int retry = 0;; ++retry) {
        // The failure is carried out of the catch block because C++ does not allow co_await inside
        // a handler, and the wait below needs it.
        std::optional<LlmError> failure;
        try {
            AnthropicMessage message = co_await anthropicSendOnce(impl, request, cancel);
            co_return message;
        } catch (const LlmError &e) {
            failure = e;
        }
        if (retry >= policy.maxRetries || !anthropicShouldRetry(*failure) || cancel.isCancelled())
            throw LlmError(*failure);
        const auto delay = policy.delayFor(retry, impl->clock->random());
        // This threshold is higher than the one in anthropicSendOnce: at level 850 the retry line
        // is written although the flag there is false.
        if (impl->settings.logLevel <= 900) {
            const QString key = impl->settings.apiKeyProvider ? impl->settings.apiKeyProvider() : QString();
            LlmRequestLog(false, key, {}, QStringLiteral("AnthropicClient"))
                .line(QStringLiteral("retry %1/%2 in %3 ms after: %4")
                          .arg(retry + 1)
                          .arg(policy.maxRetries)
                          .arg(qint64(delay.count()))
                          .arg(failure->toString()));
        }
        auto wait = impl->clock->sleep(delay);
        co_await std::move(wait);
        // The token is not passed to the sleep, so a cancellation during the wait is noticed here,
        // before another request goes out.
        if (cancel.isCancelled())
            throw LlmError::request(LlmError::HttpFailure::Cancelled, QStringLiteral("Request cancelled"));
    }
}

} // namespace

AnthropicMessagesClient::AnthropicMessagesClient(AnthropicClientSettings settings, std::shared_ptr<LlmRetryClock> clock)
    : _impl(std::make_shared<Impl>()) {
    _impl->settings = std::move(settings);
    // A null clock is replaced by the real one, so the retry loop can use it without a check.
    _impl->clock = clock ? std::move(clock) : std::make_shared<LlmRetryClock>();
}

AnthropicMessagesClient::~AnthropicMessagesClient() = default;

QString AnthropicMessagesClient::defaultBaseUrl() { return QStringLiteral("https://api.anthropic.com/v1"); }

const AnthropicClientSettings &AnthropicMessagesClient::settings() const { return _impl->settings; }

// A QCoro task starts running when it is called, so the key provider is asked and the body is
// built before this returns.
QCoro::Task<AnthropicMessage> AnthropicMessagesClient::createMessage(AnthropicMessageRequest request,
                                                                     LlmCancelToken cancel) {
    return anthropicCreate(_impl, std::move(request), std::move(cancel));
}

} // namespace zorv::pilot
