// The OpenAI chat-completions form, spoken by openai and deepseek (and most compatible
// servers): POST <base>/chat/completions, SSE "data:" chunks ending with "[DONE]".
#include "llm/llm_json_line.h"
#include "llm/llm_wire_format.h"

#include <QHash>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace zorv::pilot {
namespace {

// Writes chat-completions requests and reads their replies, whole or as streamed chunks. The
// request body is joined as text from three parts, so that the text of messages already sent can
// be reused; that store lives in the format object between requests, behind a mutex. A whole reply
// is read in one pass from its JSON. A streamed one goes through a decoder of its own, which
// remembers call ids from chunk to chunk, since later pieces of a tool call come without them.
Json openAiToolJson(const LlmTool &tool) {
    return Json{{"type", "function"},
                {"function", Json{{"name", wire::text(tool.name)},
                                  {"description", wire::text(tool.description)},
                                  {"parameters", tool.parameters}}}};
}

// The arguments stay text here: this API wants a string that holds JSON, not an object. An empty
// type is sent as "function".
Json openAiCallJson(const LlmToolCall &call) {
    return Json{{"id", wire::text(call.id)},
                {"type", wire::text(call.type.isEmpty() ? QStringLiteral("function") : call.type)},
                {"function", Json{{"name", wire::text(call.name)}, {"arguments", wire::text(call.arguments)}}}};
}

// What is appended must depend on this message alone, not on its neighbours or the settings,
// because openAiMessageText's result is kept and used again in later requests.
void appendOpenAiMessage(Json &messages, const LlmMessage &message) {
    switch (message.kind) {
    case LlmMessageKind::ToolResult:
        if (!message.toolCalls.isEmpty()) {
            // One "tool" message per result, each with its call's id.
            for (const auto &result : message.toolCalls)
                messages.push_back(Json{{"role", "tool"},
                                        {"tool_call_id", wire::text(result.id)},
                                        {"content", wire::text(result.arguments)}});
            return;
        }
        // A "tool" entry has to name the call it answers; with no results listed there is no id,
        // so the content goes as a user message.
        messages.push_back(Json{{"role", "user"}, {"content", wire::text(message.content)}});
        return;
    case LlmMessageKind::ToolUse: {
        Json out{{"role", "assistant"}, {"content", wire::text(message.content)}};
        Json calls = Json::array();
        for (const auto &call : message.toolCalls)
            calls.push_back(openAiCallJson(call));
        // With no calls the key is left out instead of being sent as an empty array.
        if (!calls.empty())
            out["tool_calls"] = std::move(calls);
        const QString reasoning = wire::reasoningOf(message);
        if (!reasoning.isEmpty())
            out["reasoning_content"] = wire::text(reasoning);
        messages.push_back(std::move(out));
        return;
    }
    case LlmMessageKind::Text:
        break;
    }
    Json out{{"role", wire::text(llmRoleName(message.role))}, {"content", wire::text(message.content)}};
    if (message.role == LlmRole::Assistant) {
        const QString reasoning = wire::reasoningOf(message);
        if (!reasoning.isEmpty())
            out["reasoning_content"] = wire::text(reasoning);
    }
    messages.push_back(std::move(out));
}

// The total is the server's own number, not a sum, so it stays empty when the server leaves it
// out. A "usage" that is not an object counts as none.
std::optional<LlmUsage> openAiUsageOf(const Json &object) {
    const Json *usage = wire::memberOf(object, "usage");
    if (!usage || !usage->is_object())
        return std::nullopt;
    LlmUsage result;
    result.promptTokens = wire::countOf(*usage, "prompt_tokens");
    result.completionTokens = wire::countOf(*usage, "completion_tokens");
    result.totalTokens = wire::countOf(*usage, "total_tokens");
    if (const Json *details = wire::memberOf(*usage, "completion_tokens_details"))
        result.reasoningTokens = wire::countOf(*details, "reasoning_tokens");
    return result;
}

// Reads the same fields as openAiUsageOf, but from the parser's element, so a chunk need not be
// turned into Json first. A field added to one belongs in the other.
LlmUsage openAiStreamUsage(jsonline::Element usage) {
    LlmUsage result;
    result.promptTokens = jsonline::count(usage, "prompt_tokens");
    result.completionTokens = jsonline::count(usage, "completion_tokens");
    result.totalTokens = jsonline::count(usage, "total_tokens");
    if (auto details = jsonline::member(usage, "completion_tokens_details"))
        result.reasoningTokens = jsonline::count(*details, "reasoning_tokens");
    return result;
}

// Turns each event's data into thinking, text and tool pieces. The ids seen so far carry over from
// chunk to chunk, so one decoder must read one reply, in order.
class OpenAiStreamDecoder final : public LlmSseDecoder {
protected:
    void event(const QByteArray &, const QByteArray &data, std::vector<LlmStreamEvent> &out) override {
        // The end marker is not JSON and the parser would throw on it, so it is tested before
        // parsing. It alone completes the reply here; a finish reason in a choice is not looked
        // at, as the usage chunk can still follow it.
        if (data.trimmed() == "[DONE]") {
            complete(out);
            return;
        }
        const jsonline::Element chunk = _json.parse(QByteArrayView(data));
        if (jsonline::member(chunk, "error"))
            throw wire::providerErrorOf(jsonline::toJson(chunk));
        // Must come before the choices are read: the closing usage chunk has an empty "choices"
        // array, and the return below would lose its counts. A null "usage" in other chunks leaves
        // the stored one alone.
        if (auto usage = jsonline::member(chunk, "usage"); usage && usage->is_object())
            _usage = openAiStreamUsage(*usage);
        const auto choice = jsonline::first(chunk, "choices");
        if (!choice)
            return;
        const auto delta = jsonline::member(*choice, "delta");
        if (!delta)
            return;
        addThinking(jsonline::string(*delta, "reasoning_content"), out);
        addText(jsonline::string(*delta, "content"), out);
        simdjson::dom::array calls;
        // This return is harmless only because tool calls are read last; anything else taken from
        // the delta must be read above it.
        if (auto list = jsonline::member(*delta, "tool_calls"); !list || list->get(calls) != simdjson::SUCCESS)
            return;
        for (const jsonline::Element call : calls) {
            // Only the first piece of a call names its id; later ones name its index.
            const std::optional<qint64> index = jsonline::count(call, "index");
            // Example: pieces come as index 0 with id "a", index 1 with id "b", then index 0 with
            // no id. The third finds "a" by its index, although "b" was the last id named. A piece
            // without an index takes the last id.
            QString id = jsonline::string(call, "id");
            if (!id.isEmpty()) {
                if (index)
                    _idByIndex.insert(*index, id);
                _lastId = id;
            } else {
                id = index ? _idByIndex.value(*index, _lastId) : _lastId;
                if (id.isEmpty()) { // a server that never names ids
                    // The new id is stored at once, so that the next pieces of the call find it
                    // and do not get another.
                    id = wire::madeUpCallId();
                    _idByIndex.insert(index.value_or(0), id);
                    _lastId = id;
                }
            }
            // Name and arguments may be fragments, such as {"ci followed by ty":1}. The id is what
            // ties them to one call, so it is set on every piece.
            LlmToolCall piece;
            piece.id = id;
            const QString type = jsonline::string(call, "type");
            if (!type.isEmpty())
                piece.type = type;
            if (auto function = jsonline::member(call, "function")) {
                piece.name = jsonline::string(*function, "name");
                piece.arguments = jsonline::string(*function, "arguments");
            }
            addToolPiece(std::move(piece), out);
        }
    }

private:
    jsonline::Parser _json;
    // Call index to call id, for the reply being read.
    QHash<qint64, QString> _idByIndex;
    QString _lastId;
};

// Decides whether stored text may be sent again. A field that changes what openAiMessageText
// writes must be compared here, or a changed message would go out with its old text.
bool sameLlmMessage(const LlmMessage &a, const LlmMessage &b) {
    return a.role == b.role && a.kind == b.kind && a.content == b.content && a.toolCalls == b.toolCalls &&
           a.extensions == b.extensions;
}

// The "messages" entries of one message, written as in the whole body ("," between them).
std::string openAiMessageText(const LlmMessage &message) {
    Json entries = Json::array();
    appendOpenAiMessage(entries, message);
    std::string text;
    // There are no brackets around the result: a message with two tool results gives {...},{...},
    // ready to be placed inside the array.
    for (const Json &entry : entries) {
        if (!text.empty())
            text += ',';
        text += entry.dump();
    }
    return text;
}

// The request method is const but updates the stored message texts, so calls on one object share
// them under the lock.
class OpenAiWireFormat final : public LlmWireFormat {
public:
    LlmHttpRequest request(const LlmClientSettings &s, const QList<LlmMessage> &messages,
                           const std::optional<QList<LlmTool>> &tools, bool stream) const override {
        // The body is {"model", "messages", then the rest}, written as one dump of it would be.
        Json head = Json::object();
        head["model"] = wire::text(s.model);
        Json body = Json::object();
        if (s.temperature)
            body["temperature"] = *s.temperature;
        if (s.maxTokens)
            body["max_tokens"] = *s.maxTokens;
        if (s.topP)
            body["top_p"] = *s.topP;
        if (!s.stop.isEmpty()) {
            Json stop = Json::array();
            for (const auto &sequence : s.stop)
                stop.push_back(wire::text(sequence));
            body["stop"] = std::move(stop);
        }
        if (s.reasoningEffort)
            body["reasoning_effort"] = wire::text(*s.reasoningEffort);
        if (tools && !tools->isEmpty()) {
            Json list = Json::array();
            for (const auto &tool : *tools)
                list.push_back(openAiToolJson(tool));
            body["tools"] = std::move(list);
        }
        // Set for every request, so the body is never an empty object. The joining below relies on
        // that: the comma after the messages must be followed by a member.
        body["stream"] = stream;
        // Asks for the closing chunk with the token counts; the option is only valid for a
        // streamed request.
        if (stream)
            body["stream_options"] = Json{{"include_usage", true}};

        std::string text = head.dump();
        // Worked through: {"model":"m"} loses its last brace, the messages are added, and
        // {"stream":false} follows without its first brace, giving
        // {"model":"m","messages":[...],"stream":false}.
        text.pop_back(); // its "}"
        text += ",\"messages\":[";
        appendMessagesText(messages, text);
        text += "],";
        text.append(body.dump(), 1, std::string::npos); // without its "{"

        LlmHttpRequest request;
        request.url = QUrl(wire::joinUrl(s.baseUrl, QStringLiteral("/chat/completions")));
        request.headers.emplace_back("Content-Type", "application/json");
        request.headers.emplace_back("Accept", stream ? "text/event-stream" : "application/json");
        if (!s.apiKey.isEmpty())
            request.headers.emplace_back("Authorization", "Bearer " + s.apiKey.toUtf8());
        request.body = QByteArray::fromStdString(text);
        return request;
    }

    LlmChatResponse parseResponse(const Json &body) const override {
        if (wire::memberOf(body, "error"))
            throw wire::providerErrorOf(body);
        const Json *choices = wire::memberOf(body, "choices");
        // A reply without a "choices" array is an error, while an empty array, or a first choice
        // without a message, gives a response that holds just the usage.
        if (!choices || !choices->is_array())
            throw LlmError::provider(QStringLiteral("the reply has no choices"), wire::dump(body));
        LlmChatResponse response;
        response.usage = openAiUsageOf(body);
        if (choices->empty())
            return response;
        const Json *message = wire::memberOf(choices->front(), "message");
        if (!message)
            return response;
        if (const Json *content = wire::memberOf(*message, "content"); content && content->is_string())
            response.text = QString::fromStdString(content->get<std::string>());
        const QString reasoning = wire::stringOf(*message, "reasoning_content");
        if (!reasoning.isEmpty())
            response.thinking = reasoning;
        if (const Json *calls = wire::memberOf(*message, "tool_calls"); calls && calls->is_array() && !calls->empty()) {
            QList<LlmToolCall> list;
            for (const Json &call : *calls) {
                LlmToolCall toolCall;
                toolCall.id = wire::stringOf(call, "id");
                // A tool result is sent back under its call's id, so a call must not be left
                // without one.
                if (toolCall.id.isEmpty())
                    toolCall.id = wire::madeUpCallId();
                const QString type = wire::stringOf(call, "type");
                if (!type.isEmpty())
                    toolCall.type = type;
                if (const Json *function = wire::memberOf(call, "function")) {
                    toolCall.name = wire::stringOf(*function, "name");
                    toolCall.arguments = wire::stringOf(*function, "arguments");
                }
                // Blank arguments become an empty object, so that whoever parses them finds JSON.
                if (toolCall.arguments.trimmed().isEmpty())
                    toolCall.arguments = QStringLiteral("{}");
                list.append(toolCall);
            }
            response.toolCalls = std::move(list);
        }
        return response;
    }

    std::unique_ptr<LlmStreamDecoder> streamDecoder() const override { return std::make_unique<OpenAiStreamDecoder>(); }

private:
    // A conversation is sent again with a few messages more each round (a tool loop): the
    // text of the messages it starts with is kept from the last request.
    void appendMessagesText(const QList<LlmMessage> &messages, std::string &out) const {
        // Held to the end, since the texts are compared, cut, extended and then read as one step;
        // another request in between could mix two conversations.
        std::lock_guard guard(_sentMutex);
        // Example: A, B, C were sent and now A, B, D, E come. Two match, C is dropped, and only D
        // and E are written anew.
        qsizetype same = 0;
        while (same < messages.size() && same < qsizetype(_sent.size()) && sameLlmMessage(messages[same], _sent[size_t(same)].first))
            ++same;
        _sent.resize(size_t(same));
        for (qsizetype i = same; i < messages.size(); ++i)
            _sent.emplace_back(messages[i], openAiMessageText(messages[i]));
        bool first = true;
        // By now there is one entry for each message, in order, so the output can be read from the
        // store alone. An empty text is passed over to avoid a doubled comma.
        for (const auto &[message, text] : _sent) {
            if (text.empty())
                continue;
            if (!first)
                out += ',';
            out += text;
            first = false;
        }
    }

    mutable std::mutex _sentMutex;
    // The messages of the last request, each with its text. Unrelated conversations sent in turn
    // still get the right text; they just share less of it.
    mutable std::vector<std::pair<LlmMessage, std::string>> _sent;
};

} // namespace

// Each call makes a format with an empty store, so texts are reused only by keeping the same
// object.
std::unique_ptr<LlmWireFormat> makeOpenAiWireFormat() { return std::make_unique<OpenAiWireFormat>(); }

} // namespace zorv::pilot
