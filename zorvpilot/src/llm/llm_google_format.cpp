// Google's generateContent form: POST <base>/models/<model>:generateContent, or
// :streamGenerateContent?alt=sse for SSE chunks; the key goes in "x-goog-api-key", never
// in the URL. A streamed reply has no end marker: it ends with the body.
#include "llm/llm_json_line.h"
#include "llm/llm_wire_format.h"

namespace zorv::pilot {
namespace {

// Gives the "parts" array for one message. Tool results travel in message.toolCalls too, with the
// result text in the arguments field.
Json googlePartsOf(const LlmMessage &message) {
    Json parts = Json::array();
    switch (message.kind) {
    case LlmMessageKind::ToolResult:
        for (const auto &result : message.toolCalls) {
            // The response must be an object; a plain result text is wrapped.
            Json response = tryParseOutsideJson(result.arguments.toUtf8()).value_or(Json());
            // A result of {"ok":true} goes out as it is. The text 42 parses, but to a number, so
            // it becomes {"result":"42"}; text that does not parse ends up wrapped in the same
            // way.
            if (!response.is_object())
                response = Json{{"result", wire::text(result.arguments)}};
            Json functionResponse{{"name", wire::text(result.name)}, {"response", std::move(response)}};
            if (!result.id.isEmpty())
                functionResponse["id"] = wire::text(result.id);
            parts.push_back(Json{{"functionResponse", std::move(functionResponse)}});
        }
        // A tool result without entries still yields one part, made from the message's content.
        if (parts.empty())
            parts.push_back(Json{{"text", wire::text(message.content)}});
        return parts;
    case LlmMessageKind::ToolUse:
        // Text said along with the calls goes before them; blank text is left out instead of sent
        // as an empty part.
        if (!message.content.trimmed().isEmpty())
            parts.push_back(Json{{"text", wire::text(message.content)}});
        for (const auto &call : message.toolCalls) {
            Json functionCall{{"name", wire::text(call.name)}, {"args", wire::argumentsObject(call.arguments)}};
            if (!call.id.isEmpty())
                functionCall["id"] = wire::text(call.id);
            parts.push_back(Json{{"functionCall", std::move(functionCall)}});
        }
        return parts;
    case LlmMessageKind::Text:
        break;
    }
    parts.push_back(Json{{"text", wire::text(message.content)}});
    return parts;
}

// Keeps "no usage reported" (nullopt) apart from a usage object. The stream decoder reads the same
// four counts from its chunks.
std::optional<LlmUsage> googleUsageOf(const Json &object) {
    const Json *usage = wire::memberOf(object, "usageMetadata");
    if (!usage)
        return std::nullopt;
    LlmUsage result;
    result.promptTokens = wire::countOf(*usage, "promptTokenCount");
    result.completionTokens = wire::countOf(*usage, "candidatesTokenCount");
    result.totalTokens = wire::countOf(*usage, "totalTokenCount");
    result.reasoningTokens = wire::countOf(*usage, "thoughtsTokenCount");
    return result;
}

// The parts of the first candidate, or none.
const Json *googleParts(const Json &object) {
    const Json *candidates = wire::memberOf(object, "candidates");
    // front() below needs a non-empty array, so an empty list counts as no candidate.
    if (!candidates || !candidates->is_array() || candidates->empty())
        return nullptr;
    const Json *content = wire::memberOf(candidates->front(), "content");
    if (!content)
        return nullptr;
    const Json *parts = wire::memberOf(*content, "parts");
    return parts && parts->is_array() ? parts : nullptr;
}

// A flag that is missing or not a boolean means ordinary text.
bool isThought(const Json &part) {
    const Json *thought = wire::memberOf(part, "thought");
    return thought && thought->is_boolean() && thought->get<bool>();
}

// Google's function calls carry an id only in newer replies; one is made up otherwise.
LlmToolCall googleCallOf(const Json &functionCall) {
    LlmToolCall call;
    call.id = wire::stringOf(functionCall, "id");
    if (call.id.isEmpty())
        call.id = wire::madeUpCallId();
    call.name = wire::stringOf(functionCall, "name");
    const Json *args = wire::memberOf(functionCall, "args");
    // Arguments are kept as JSON text, so a call without any gets an empty object and still
    // parses.
    call.arguments = args ? wire::dump(*args) : QStringLiteral("{}");
    return call;
}

// Turns each SSE chunk into stream events. The base class splits the body and calls event() for
// the data; text, thoughts and tool calls go on to its add functions. The usage is remembered on
// the way, and finish() closes the reply.
class GoogleStreamDecoder final : public LlmSseDecoder {
public:
    // Called by llmStreamReply when the body has ended without a failure. complete() comes last,
    // after anything the base class still adds.
    void finish(std::vector<LlmStreamEvent> &out) override {
        LlmSseDecoder::finish(out);
        complete(out);
    }

protected:
    void event(const QByteArray &, const QByteArray &data, std::vector<LlmStreamEvent> &out) override {
        const jsonline::Element chunk = _json.parse(QByteArrayView(data));
        // The throw leaves through feed(); llmStreamReply catches it and ends the stream with a
        // failure event.
        if (jsonline::member(chunk, "error"))
            throw wire::providerErrorOf(jsonline::toJson(chunk));
        // Read before the early returns below, because a chunk may carry usage and no candidate. A
        // later chunk replaces the counts instead of adding to them: totals of 10 and then 25
        // leave 25.
        if (auto usage = jsonline::member(chunk, "usageMetadata")) {
            LlmUsage result;
            result.promptTokens = jsonline::count(*usage, "promptTokenCount");
            result.completionTokens = jsonline::count(*usage, "candidatesTokenCount");
            result.totalTokens = jsonline::count(*usage, "totalTokenCount");
            result.reasoningTokens = jsonline::count(*usage, "thoughtsTokenCount");
            _usage = result;
        }
        const auto candidate = jsonline::first(chunk, "candidates");
        if (!candidate)
            return;
        const auto content = jsonline::member(*candidate, "content");
        simdjson::dom::array parts;
        if (!content)
            return;
        // A missing list and one that is not an array are both passed over, so such a chunk adds
        // no events.
        if (auto list = jsonline::member(*content, "parts"); !list || list->get(parts) != simdjson::SUCCESS)
            return;
        for (const jsonline::Element part : parts) {
            if (auto functionCall = jsonline::member(part, "functionCall")) {
                // The call is handed over whole, as a single piece. Converting it to Json lets
                // googleCallOf serve both the streamed and the whole reply.
                addToolPiece(googleCallOf(jsonline::toJson(*functionCall)), out);
                continue;
            }
            const QString text = jsonline::string(part, "text");
            if (jsonline::isTrue(part, "thought"))
                addThinking(text, out);
            else
                addText(text, out);
        }
    }

private:
    // Kept across chunks for reuse. simdjson's DOM elements point into their parser's memory, so
    // nothing taken from a chunk may be held past the next parse.
    jsonline::Parser _json;
};

class GoogleWireFormat final : public LlmWireFormat {
public:
    // Builds body, URL and headers from its arguments alone and changes no member, which matters
    // because LlmWrittenRequest calls it on a pool thread.
    LlmHttpRequest request(const LlmClientSettings &s, const QList<LlmMessage> &messages,
                           const std::optional<QList<LlmTool>> &tools, bool stream) const override {
        Json body = Json::object();
        Json contents = Json::array();
        QStringList system;
        for (const auto &message : messages) {
            // System texts are taken out of the conversation, wherever they stand, and joined with
            // a blank line between them into one systemInstruction. "Be brief." and "Use English."
            // thus become two paragraphs of one part.
            if (message.role == LlmRole::System && message.kind == LlmMessageKind::Text) {
                system.append(message.content);
                continue;
            }
            // Everything not said by the assistant goes out as "user", tool results included.
            const char *role = message.role == LlmRole::Assistant ? "model" : "user";
            contents.push_back(Json{{"role", role}, {"parts", googlePartsOf(message)}});
        }
        body["contents"] = std::move(contents);
        if (!system.isEmpty())
            body["systemInstruction"] = Json{{"parts", Json::array({Json{{"text", wire::text(system.join(QStringLiteral("\n\n")))}}})}};
        if (tools && !tools->isEmpty()) {
            Json declarations = Json::array();
            for (const auto &tool : *tools)
                declarations.push_back(Json{{"name", wire::text(tool.name)},
                                            {"description", wire::text(tool.description)},
                                            {"parameters", tool.parameters}});
            body["tools"] = Json::array({Json{{"functionDeclarations", std::move(declarations)}}});
        }
        Json config = Json::object();
        // Each option is written only if it was set; otherwise the field is absent and the choice
        // is left to the server.
        if (s.temperature)
            config["temperature"] = *s.temperature;
        if (s.maxTokens)
            config["maxOutputTokens"] = *s.maxTokens;
        if (s.topP)
            config["topP"] = *s.topP;
        if (!s.stop.isEmpty()) {
            Json stop = Json::array();
            for (const auto &sequence : s.stop)
                stop.push_back(wire::text(sequence));
            config["stopSequences"] = std::move(stop);
        }
        if (s.reasoning)
            config["thinkingConfig"] = Json{{"includeThoughts", true}};
        // With no option set, the whole object is left out.
        if (!config.empty())
            body["generationConfig"] = std::move(config);

        QString model = s.model;
        // Drops the 7 characters of "models/", which the path adds again: "models/abc" and "abc"
        // both lead to /models/abc:generateContent.
        if (model.startsWith(QStringLiteral("models/")))
            model = model.mid(7);
        // A slash inside the name becomes %2F, so the name stays one path segment. The colon
        // before the method is added afterwards and is not encoded.
        const QString encodedModel = QString::fromLatin1(QUrl::toPercentEncoding(model));
        const QString path = QStringLiteral("/models/") + encodedModel +
                             (stream ? QStringLiteral(":streamGenerateContent") : QStringLiteral(":generateContent"));
        LlmHttpRequest request;
        request.url = QUrl(wire::joinUrl(s.baseUrl, path));
        if (stream)
            request.url.setQuery(QStringLiteral("alt=sse"));
        request.headers.emplace_back("Content-Type", "application/json");
        // Without a key the header is left out, not sent empty.
        if (!s.apiKey.isEmpty())
            request.headers.emplace_back("x-goog-api-key", s.apiKey.toUtf8());
        request.body = QByteArray::fromStdString(body.dump());
        return request;
    }

    // Sorts the parts of a whole reply into text, thinking and calls, each in the order of
    // arrival. A field of the response is set only if something was found for it.
    LlmChatResponse parseResponse(const Json &body) const override {
        if (wire::memberOf(body, "error"))
            throw wire::providerErrorOf(body);
        LlmChatResponse response;
        response.usage = googleUsageOf(body);
        const Json *parts = googleParts(body);
        // A reply without parts is no error here; it still returns its usage.
        if (!parts)
            return response;
        QString text, thinking;
        QList<LlmToolCall> calls;
        for (const Json &part : *parts) {
            // Tested first, as in the stream decoder, so a part that holds a call stays a call
            // even if it is flagged as a thought.
            if (const Json *functionCall = wire::memberOf(part, "functionCall"))
                calls.append(googleCallOf(*functionCall));
            else if (isThought(part))
                thinking += wire::stringOf(part, "text");
            else
                text += wire::stringOf(part, "text");
        }
        if (!text.isEmpty())
            response.text = text;
        if (!thinking.isEmpty())
            response.thinking = thinking;
        if (!calls.isEmpty())
            response.toolCalls = calls;
        return response;
    }

    // One decoder for each stream, since it holds the parser and the usage of that stream.
    std::unique_ptr<LlmStreamDecoder> streamDecoder() const override { return std::make_unique<GoogleStreamDecoder>(); }
};

} // namespace

std::unique_ptr<LlmWireFormat> makeGoogleWireFormat() { return std::make_unique<GoogleWireFormat>(); }

} // namespace zorv::pilot
