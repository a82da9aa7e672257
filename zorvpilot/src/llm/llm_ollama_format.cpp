// Ollama's chat form: POST <base>/api/chat; a streamed reply is NDJSON, one object per
// line, up to the one with "done": true.
#include "llm/llm_json_line.h"
#include "llm/llm_wire_format.h"

namespace zorv::pilot {
namespace {

// Writes the chat request from the client settings, the message list and the tools, and reads the
// reply whole or line by line. The request method gathers its body from small helpers that each
// add one part and leave out keys with nothing to say. Both ways of reading turn a tool call into
// an LlmToolCall through the same helper, so a streamed call and a whole one look alike. Nothing
// is kept between requests; a streamed reply has its own decoder, which holds the parser and the
// token counts.
std::optional<QString> ollamaThinkValue(const LlmClientSettings &s) {
    // The effort is not looked at without reasoning, and the "think" key is then left out, not
    // sent as false.
    if (!s.reasoning)
        return std::nullopt;
    // Case does not matter: "XHigh" is lowered to "xhigh" and gives "high". A word outside these
    // lists falls through to the empty text below, so thinking is still asked for, without a
    // level.
    if (s.reasoningEffort) {
        // Ollama knows three levels.
        const QString effort = s.reasoningEffort->toLower();
        if (effort == u"minimal" || effort == u"low")
            return QStringLiteral("low");
        if (effort == u"medium")
            return QStringLiteral("medium");
        if (effort == u"high" || effort == u"xhigh")
            return QStringLiteral("high");
    }
    return QString(); // plain true
}

// Appends one entry or several: a ToolResult message with three results gives three "tool"
// entries, and its own content is not sent then.
void appendOllamaMessage(Json &messages, const LlmMessage &message) {
    switch (message.kind) {
    case LlmMessageKind::ToolResult:
        if (!message.toolCalls.isEmpty()) {
            for (const auto &result : message.toolCalls)
                messages.push_back(Json{{"role", "tool"},
                                        {"content", wire::text(result.arguments)},
                                        {"tool_name", wire::text(result.name)},
                                        {"tool_call_id", wire::text(result.id)}});
            return;
        }
        // Without a list of results there is no call to name, so the content goes as an ordinary
        // user message.
        messages.push_back(Json{{"role", "user"}, {"content", wire::text(message.content)}});
        return;
    case LlmMessageKind::ToolUse: {
        Json out{{"role", "assistant"}, {"content", wire::text(message.content)}};
        const QString reasoning = wire::reasoningOf(message);
        if (!reasoning.isEmpty())
            out["thinking"] = wire::text(reasoning);
        Json calls = Json::array();
        for (const auto &call : message.toolCalls) {
            // Ollama takes the arguments as a JSON object, not as text holding one; ollamaCallOf
            // goes the other way for replies.
            Json function{{"name", wire::text(call.name)}, {"arguments", wire::argumentsObject(call.arguments)}};
            Json entry{{"function", std::move(function)}};
            if (!call.id.isEmpty())
                entry["id"] = wire::text(call.id);
            calls.push_back(std::move(entry));
        }
        out["tool_calls"] = std::move(calls);
        messages.push_back(std::move(out));
        return;
    }
    case LlmMessageKind::Text:
        break;
    }
    Json out{{"role", wire::text(llmRoleName(message.role))}, {"content", wire::text(message.content)}};
    // Reasoning is sent back only with the assistant's own messages, under the key replies use for
    // it.
    if (message.role == LlmRole::Assistant) {
        const QString reasoning = wire::reasoningOf(message);
        if (!reasoning.isEmpty())
            out["thinking"] = wire::text(reasoning);
    }
    messages.push_back(std::move(out));
}

// Ollama's tool calls have no id of their own in older servers; one is made up.
LlmToolCall ollamaCallOf(const Json &call) {
    LlmToolCall result;
    result.id = wire::stringOf(call, "id");
    if (result.id.isEmpty())
        result.id = wire::madeUpCallId();
    if (const Json *function = wire::memberOf(call, "function")) {
        result.name = wire::stringOf(*function, "name");
        // The result holds arguments as text whatever form came: none gives "{}", a string is
        // taken as it is, and an object such as {"city":"Rome"} is dumped to that text.
        const Json *arguments = wire::memberOf(*function, "arguments");
        if (!arguments)
            result.arguments = QStringLiteral("{}");
        else if (arguments->is_string())
            result.arguments = QString::fromStdString(arguments->get<std::string>());
        else
            result.arguments = wire::dump(*arguments);
    }
    return result;
}

// One count is enough for a usage. A missing one stays empty but adds 0 to the total: 26 prompt
// tokens alone give a total of 26.
std::optional<LlmUsage> ollamaUsageOf(const Json &object) {
    const auto prompt = wire::countOf(object, "prompt_eval_count");
    const auto completion = wire::countOf(object, "eval_count");
    if (!prompt && !completion)
        return std::nullopt;
    LlmUsage usage;
    usage.promptTokens = prompt;
    usage.completionTokens = completion;
    usage.totalTokens = prompt.value_or(0) + completion.value_or(0);
    return usage;
}

class OllamaStreamDecoder final : public LlmStreamDecoder {
protected:
    void line(QByteArrayView line, std::vector<LlmStreamEvent> &out) override {
        // A blank line has no JSON in it, and the parser would throw on it as malformed.
        if (line.trimmed().isEmpty())
            return;
        // The element points into _json and is valid only until the next line is parsed, so what
        // must last is copied out as text.
        const jsonline::Element object = _json.parse(line);
        // Tested first, so that a line with an error throws before it yields an event.
        if (jsonline::member(object, "error"))
            throw wire::providerErrorOf(jsonline::toJson(object));
        if (auto message = jsonline::member(object, "message")) {
            addThinking(jsonline::string(*message, "thinking"), out);
            addText(jsonline::string(*message, "content"), out);
            simdjson::dom::array calls;
            // Each entry is passed on as one piece with its id, name and arguments together. A
            // "tool_calls" that is not an array is passed over.
            if (auto list = jsonline::member(*message, "tool_calls"); list && list->get(calls) == simdjson::SUCCESS)
                for (const jsonline::Element call : calls)
                    addToolPiece(ollamaCallOf(jsonline::toJson(call)), out);
        }
        // Looked at last, because the closing line may carry a message too. The counts are stored
        // before complete(out), so they are in place when the reply is closed.
        if (jsonline::isTrue(object, "done")) {
            const auto prompt = jsonline::count(object, "prompt_eval_count");
            const auto completion = jsonline::count(object, "eval_count");
            if (prompt || completion)
                _usage = LlmUsage{prompt, completion, prompt.value_or(0) + completion.value_or(0), std::nullopt};
            complete(out);
        }
    }

private:
    jsonline::Parser _json;
};

class OllamaWireFormat final : public LlmWireFormat {
public:
    LlmHttpRequest request(const LlmClientSettings &s, const QList<LlmMessage> &messages,
                           const std::optional<QList<LlmTool>> &tools, bool stream) const override {
        Json body = Json::object();
        body["model"] = wire::text(s.model);
        Json list = Json::array();
        for (const auto &message : messages)
            appendOllamaMessage(list, message);
        body["messages"] = std::move(list);
        if (tools && !tools->isEmpty()) {
            // A new list inside this block; the outer one was moved into the body above.
            Json list = Json::array();
            for (const auto &tool : *tools)
                list.push_back(Json{{"type", "function"},
                                    {"function", Json{{"name", wire::text(tool.name)},
                                                      {"description", wire::text(tool.description)},
                                                      {"parameters", tool.parameters}}}});
            body["tools"] = std::move(list);
        }
        // Written even when false, since Ollama streams when the key is missing.
        body["stream"] = stream;
        // Three outcomes: no value leaves the key out, an empty text sends true, and any other
        // text is sent as the level.
        if (const auto think = ollamaThinkValue(s)) {
            if (think->isEmpty())
                body["think"] = true;
            else
                body["think"] = wire::text(*think);
        }
        // Ollama reads these settings from a nested "options" object. The tests are for presence,
        // so a temperature of 0 is still sent; with nothing set the object is left out.
        Json options = Json::object();
        if (s.temperature)
            options["temperature"] = *s.temperature;
        if (s.maxTokens)
            options["num_predict"] = *s.maxTokens;
        if (s.topP)
            options["top_p"] = *s.topP;
        if (!s.stop.isEmpty()) {
            Json stop = Json::array();
            for (const auto &sequence : s.stop)
                stop.push_back(wire::text(sequence));
            options["stop"] = std::move(stop);
        }
        if (!options.empty())
            body["options"] = std::move(options);

        LlmHttpRequest request;
        request.url = QUrl(wire::joinUrl(s.baseUrl, QStringLiteral("/api/chat")));
        request.headers.emplace_back("Content-Type", "application/json");
        if (!s.apiKey.isEmpty()) // a local server needs none; a proxy in front of one may
            request.headers.emplace_back("Authorization", "Bearer " + s.apiKey.toUtf8());
        request.body = QByteArray::fromStdString(body.dump());
        return request;
    }

    LlmChatResponse parseResponse(const Json &body) const override {
        // Comes before the search for a message, or an error reply would be reported as one that
        // has no message.
        if (wire::memberOf(body, "error"))
            throw wire::providerErrorOf(body);
        const Json *message = wire::memberOf(body, "message");
        if (!message)
            throw LlmError::provider(QStringLiteral("the reply has no message"), wire::dump(body));
        LlmChatResponse response;
        if (const Json *content = wire::memberOf(*message, "content"); content && content->is_string())
            response.text = QString::fromStdString(content->get<std::string>());
        const QString thinking = wire::stringOf(*message, "thinking");
        if (!thinking.isEmpty())
            response.thinking = thinking;
        if (const Json *calls = wire::memberOf(*message, "tool_calls"); calls && calls->is_array() && !calls->empty()) {
            QList<LlmToolCall> list;
            for (const Json &call : *calls)
                list.append(ollamaCallOf(call));
            response.toolCalls = std::move(list);
        }
        response.usage = ollamaUsageOf(body);
        return response;
    }

    // A decoder serves one reply, as its counts belong to that reply.
    std::unique_ptr<LlmStreamDecoder> streamDecoder() const override { return std::make_unique<OllamaStreamDecoder>(); }
};

} // namespace

std::unique_ptr<LlmWireFormat> makeOllamaWireFormat() { return std::make_unique<OllamaWireFormat>(); }

} // namespace zorv::pilot
