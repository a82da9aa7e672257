// The Anthropic Messages form: POST <base>/messages with "x-api-key" and
// "anthropic-version"; SSE events message_start ... message_stop.
#include "llm/llm_json_line.h"
#include "llm/llm_wire_format.h"

#include <QHash>

namespace zorv::pilot {
namespace {

// The Messages API requires a limit on the output.
constexpr int kAnthropicDefaultMaxTokens = 4096;

// Picks the budget from the effort, ignoring case; no effort or an unlisted one such as "medium"
// keeps 8192. With the default output limit of 4096 that becomes min(8192, 4095) = 4095, while
// "high" with a limit of 20000 keeps its 16384.
int thinkingBudget(const LlmClientSettings &s, int maxTokens) {
    int budget = 8192;
    if (s.reasoningEffort) {
        const QString effort = s.reasoningEffort->toLower();
        if (effort == u"minimal")
            budget = 1024;
        else if (effort == u"low")
            budget = 2048;
        else if (effort == u"high")
            budget = 16384;
        else if (effort == u"xhigh")
            budget = 32768;
    }
    // The budget must stay below the output limit; the API's smallest budget is 1024.
    return std::max(1024, std::min(budget, maxTokens - 1));
}

// The thinking blocks that an assistant message carries in its "anthropic" extension.
Json anthropicThinkingBlocks(const LlmMessage &message) {
    // Blocks are copied whole, with all their fields. A missing extension or one of another shape
    // gives an empty array, which anthropicMessageJson takes to mean no thinking.
    Json blocks = Json::array();
    const Json extension = message.extension(QStringLiteral("anthropic"));
    if (const Json *list = wire::memberOf(extension, "contentBlocks"); list && list->is_array())
        for (const Json &block : *list)
            if (block.is_object())
                blocks.push_back(block);
    return blocks;
}

// The kind of the message is looked at before its role: tool results and tool calls have fixed
// roles in this API, whatever role the message names.
Json anthropicMessageJson(const LlmMessage &message) {
    switch (message.kind) {
    case LlmMessageKind::ToolResult: {
        Json content = Json::array();
        // Results reuse the tool call type: the id names the call that is answered, and arguments
        // holds the result's text.
        for (const auto &result : message.toolCalls)
            content.push_back(Json{{"type", "tool_result"},
                                   {"tool_use_id", wire::text(result.id)},
                                   {"content", wire::text(result.arguments)}});
        // A result message without entries falls back to its plain text, so its content is not
        // lost.
        if (content.empty())
            return Json{{"role", "user"}, {"content", wire::text(message.content)}};
        return Json{{"role", "user"}, {"content", std::move(content)}};
    }
    case LlmMessageKind::ToolUse: {
        // Thinking goes first, then text, then the calls; the API expects an assistant turn with
        // thinking to begin with it.
        Json content = anthropicThinkingBlocks(message);
        // Blank text is dropped because the API rejects empty text blocks.
        if (!message.content.trimmed().isEmpty())
            content.push_back(Json{{"type", "text"}, {"text", wire::text(message.content)}});
        for (const auto &call : message.toolCalls)
            content.push_back(Json{{"type", "tool_use"},
                                   {"id", wire::text(call.id)},
                                   {"name", wire::text(call.name)},
                                   {"input", wire::argumentsObject(call.arguments)}});
        return Json{{"role", "assistant"}, {"content", std::move(content)}};
    }
    case LlmMessageKind::Text:
        break;
    }
    if (message.role == LlmRole::Assistant) {
        Json content = anthropicThinkingBlocks(message);
        // Without thinking blocks the message takes the plain string form below.
        if (!content.empty()) {
            content.push_back(Json{{"type", "text"}, {"text", wire::text(message.content)}});
            return Json{{"role", "assistant"}, {"content", std::move(content)}};
        }
    }
    return Json{{"role", wire::text(llmRoleName(message.role))}, {"content", wire::text(message.content)}};
}

// Turns the SSE events of one reply into stream events. It keeps the tool ids and token counts
// between events, so an instance serves a single stream.
class AnthropicStreamDecoder final : public LlmSseDecoder {
protected:
    void event(const QByteArray &, const QByteArray &data, std::vector<LlmStreamEvent> &out) override {
        // The kind of event is read from the JSON itself; the SSE event name is ignored. The
        // parsed element points into memory of the parser, so whatever must outlast this call is
        // copied out of it.
        const jsonline::Element event = _json.parse(QByteArrayView(data));
        const QString type = jsonline::string(event, "type");
        if (type == u"content_block_delta") {
            const qint64 index = jsonline::count(event, "index").value_or(0);
            const auto delta = jsonline::member(event, "delta");
            if (!delta)
                return;
            const QString deltaType = jsonline::string(*delta, "type");
            if (deltaType == u"text_delta") {
                addText(jsonline::string(*delta, "text"), out);
            } else if (deltaType == u"thinking_delta") {
                addThinking(jsonline::string(*delta, "thinking"), out);
            } else if (deltaType == u"input_json_delta") {
                LlmToolCall piece;
                // Argument pieces name only their block index, so the id comes from the
                // content_block_start before them. If block 1 started with id "a", a delta with
                // index 1 and the text {"x": becomes a piece for "a".
                piece.id = _toolIdByIndex.value(index);
                piece.arguments = jsonline::string(*delta, "partial_json");
                if (!piece.arguments.isEmpty())
                    addToolPiece(std::move(piece), out);
            }
        } else if (type == u"message_start") {
            // The input counts come with this first event, the final output count later with
            // message_delta.
            if (auto message = jsonline::member(event, "message"))
                if (auto usage = jsonline::member(*message, "usage"))
                    mergeUsage(*usage);
        } else if (type == u"content_block_start") {
            const qint64 index = jsonline::count(event, "index").value_or(0);
            const auto block = jsonline::member(event, "content_block");
            if (!block)
                return;
            const QString blockType = jsonline::string(*block, "type");
            if (blockType == u"tool_use") {
                LlmToolCall piece;
                piece.id = jsonline::string(*block, "id");
                piece.name = jsonline::string(*block, "name");
                simdjson::dom::object input;
                // The start event usually holds an empty input object as a placeholder. Passing it
                // on would put {} in front of the pieces that follow and make the joined arguments
                // invalid JSON, so only an object with members is used.
                if (auto value = jsonline::member(*block, "input"); value && value->get(input) == simdjson::SUCCESS && input.size() > 0)
                    piece.arguments = jsonline::dump(*value);
                // The id is stored before the piece is moved away on the next line. The piece goes
                // out even without arguments, which announces the name of a tool that takes none.
                _toolIdByIndex.insert(index, piece.id);
                addToolPiece(std::move(piece), out);
            } else if (blockType == u"thinking") {
                addThinking(jsonline::string(*block, "thinking"), out);
            } else if (blockType == u"text") {
                addText(jsonline::string(*block, "text"), out);
            }
        } else if (type == u"message_delta") {
            if (auto usage = jsonline::member(event, "usage"))
                mergeUsage(*usage);
        } else if (type == u"message_stop") {
            complete(out);
        } else if (type == u"error") {
            // An error can arrive after the stream began with a success status, so it is thrown
            // from here.
            throw wire::providerErrorOf(jsonline::toJson(event));
        }
        // "ping", "content_block_stop" and new event types carry nothing to read.
    }

private:
    // Later counts replace earlier ones, since the API reports running totals. If the start brings
    // 10 input, 90 cache read and 1 output tokens, the total is 101; a later output count of 25
    // makes it 100 + 25 = 125. Adding up the outputs would count the first token twice.
    void mergeUsage(jsonline::Element usage) {
        // Cache counts are read only along with input_tokens; an event without that field leaves
        // the earlier prompt count as it is.
        if (const auto input = jsonline::count(usage, "input_tokens"))
            _input = *input + jsonline::count(usage, "cache_creation_input_tokens").value_or(0) +
                     jsonline::count(usage, "cache_read_input_tokens").value_or(0);
        if (const auto output = jsonline::count(usage, "output_tokens"))
            _output = *output;
        LlmUsage total;
        total.promptTokens = _input;
        total.completionTokens = _output;
        // The total stays unset until one of the counts is known, so "not reported" differs from
        // zero.
        if (_input || _output)
            total.totalTokens = _input.value_or(0) + _output.value_or(0);
        _usage = total;
    }

    jsonline::Parser _json;
    // Filled at the start of each tool block and read by its argument deltas.
    QHash<qint64, QString> _toolIdByIndex;
    std::optional<qint64> _input;
    std::optional<qint64> _output;
};

// Holds no state of its own; what changes during a stream lives in the decoder.
class AnthropicWireFormat final : public LlmWireFormat {
public:
    LlmHttpRequest request(const LlmClientSettings &s, const QList<LlmMessage> &messages,
                           const std::optional<QList<LlmTool>> &tools, bool stream) const override {
        Json body = Json::object();
        body["model"] = wire::text(s.model);
        // The same limit goes into the body and bounds the thinking budget, so both must use this
        // value.
        const int maxTokens = s.maxTokens.value_or(kAnthropicDefaultMaxTokens);
        body["max_tokens"] = maxTokens;
        // The API takes the system prompt as a field of its own, so system texts are pulled out of
        // the list and joined with a blank line. Their order is kept but not their place: system,
        // user, system becomes one system field and one user message.
        QStringList system;
        Json list = Json::array();
        for (const auto &message : messages) {
            if (message.role == LlmRole::System && message.kind == LlmMessageKind::Text)
                system.append(message.content);
            else
                list.push_back(anthropicMessageJson(message));
        }
        if (!system.isEmpty())
            body["system"] = wire::text(system.join(QStringLiteral("\n\n")));
        body["messages"] = std::move(list);
        if (s.reasoning) {
            // Extended thinking takes no temperature or top-p of its own.
            body["thinking"] = Json{{"type", "enabled"}, {"budget_tokens", thinkingBudget(s, maxTokens)}};
        } else {
            if (s.temperature)
                body["temperature"] = *s.temperature;
            if (s.topP)
                body["top_p"] = *s.topP;
        }
        if (!s.stop.isEmpty()) {
            Json stop = Json::array();
            for (const auto &sequence : s.stop)
                stop.push_back(wire::text(sequence));
            body["stop_sequences"] = std::move(stop);
        }
        // An absent list and an empty one are treated alike: no tools field is sent.
        if (tools && !tools->isEmpty()) {
            Json list = Json::array();
            for (const auto &tool : *tools)
                list.push_back(Json{{"name", wire::text(tool.name)},
                                    {"description", wire::text(tool.description)},
                                    {"input_schema", tool.parameters}});
            body["tools"] = std::move(list);
        }
        // The field is present only for a stream, and the Accept header below follows the same
        // flag; the two must agree for the reply to suit its reader.
        if (stream)
            body["stream"] = true;

        LlmHttpRequest request;
        request.url = QUrl(wire::joinUrl(s.baseUrl, QStringLiteral("/messages")));
        request.headers.emplace_back("Content-Type", "application/json");
        request.headers.emplace_back("Accept", stream ? "text/event-stream" : "application/json");
        request.headers.emplace_back("anthropic-version", "2023-06-01");
        if (!s.apiKey.isEmpty())
            request.headers.emplace_back("x-api-key", s.apiKey.toUtf8());
        request.body = QByteArray::fromStdString(body.dump());
        return request;
    }

    // Collects the blocks by kind: text and thinking are each joined without a separator, calls
    // keep their order, and other block types are skipped.
    LlmChatResponse parseResponse(const Json &body) const override {
        if (wire::stringOf(body, "type") == u"error" || wire::memberOf(body, "error"))
            throw wire::providerErrorOf(body);
        const Json *content = wire::memberOf(body, "content");
        if (!content || !content->is_array())
            throw LlmError::provider(QStringLiteral("the reply has no content"), wire::dump(body));
        LlmChatResponse response;
        QString text, thinking;
        QList<LlmToolCall> calls;
        for (const Json &block : *content) {
            const QString type = wire::stringOf(block, "type");
            if (type == u"text") {
                text += wire::stringOf(block, "text");
            } else if (type == u"thinking") {
                thinking += wire::stringOf(block, "thinking");
            } else if (type == u"tool_use") {
                LlmToolCall call;
                call.id = wire::stringOf(block, "id");
                call.name = wire::stringOf(block, "name");
                const Json *input = wire::memberOf(block, "input");
                // Arguments are held as JSON text, so a call without input gets "{}" and still
                // parses as an object.
                call.arguments = input ? wire::dump(*input) : QStringLiteral("{}");
                calls.append(call);
            }
        }
        // Empty results leave the optional fields unset, so a caller can tell a reply without text
        // or calls by testing them.
        if (!text.isEmpty())
            response.text = text;
        if (!thinking.isEmpty())
            response.thinking = thinking;
        if (!calls.isEmpty())
            response.toolCalls = calls;
        if (const Json *usage = wire::memberOf(body, "usage"))
            response.usage = wire::anthropicUsageOf(*usage);
        return response;
    }

    // Each stream needs a new decoder, or tool ids and token counts of an earlier reply would
    // carry over.
    std::unique_ptr<LlmStreamDecoder> streamDecoder() const override {
        return std::make_unique<AnthropicStreamDecoder>();
    }
};

} // namespace

namespace wire {
// Cached tokens are reported apart from input_tokens, so they are added to get the whole prompt:
// 12 input, 200 cache read and 30 output tokens give a prompt of 212 and a total of 242.
LlmUsage anthropicUsageOf(const Json &usage) {
    LlmUsage result;
    if (const auto input = countOf(usage, "input_tokens"))
        result.promptTokens = *input + countOf(usage, "cache_creation_input_tokens").value_or(0) +
                              countOf(usage, "cache_read_input_tokens").value_or(0);
    result.completionTokens = countOf(usage, "output_tokens");
    // With neither count present all three fields stay unset.
    if (result.promptTokens || result.completionTokens)
        result.totalTokens = result.promptTokens.value_or(0) + result.completionTokens.value_or(0);
    return result;
}
} // namespace wire

std::unique_ptr<LlmWireFormat> makeAnthropicWireFormat() { return std::make_unique<AnthropicWireFormat>(); }

} // namespace zorv::pilot
