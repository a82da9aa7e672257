/*
 * Turns a scripted reply into the bytes of one of four LLM wire forms and serves such replies over
 * a local HTTP or HTTPS socket. The form builders end in json, sse or ndjson, which yield a plain
 * FakeLlmReply value that a test adjusts and queues under a path. When a request arrives, handle
 * records it, takes the front reply of that path's queue and writes raw HTTP to the socket itself.
 * A whole reply is finished there; a streamed one becomes a Stream that writeNext advances and
 * finish ends. Streams refer to recorded requests by index, and everything runs on the event loop
 * of the server's thread.
 */
#include "fake_llm_server/fake_llm_server.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <stdexcept>

namespace zorv::test {
namespace {

// A method outside the seven listed is recorded as "OTHER".
QByteArray llmMethodName(QHttpServerRequest::Method method) {
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    default:
        return "OTHER";
    }
}

// The status line is written by hand in handle, so the phrase has to come from here. A status not
// listed, such as 418, goes out with the plain word "Status".
QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}

// dump without an indent gives one line, and line breaks inside strings are escaped. The SSE and
// NDJSON forms rely on this, since a raw line break would split an event.
QByteArray compact(const Json &value) { return QByteArray::fromStdString(value.dump()); }
// The empty line after the data ends the event for an SSE reader.
QByteArray sseData(const Json &value) { return "data: " + compact(value) + "\n\n"; }
// The Anthropic form names each event on a line of its own, and its JSON repeats that name as
// "type".
QByteArray sseEvent(const char *name, const Json &value) {
    return QByteArray("event: ") + name + "\ndata: " + compact(value) + "\n\n";
}

QString joined(const QStringList &pieces) { return pieces.join(QString()); }
QString argumentsOf(const ScriptedToolCall &call) { return call.argumentPieces.join(QString()); }
// Arguments as a JSON object, for the forms that carry them as one.
Json argumentObject(const ScriptedToolCall &call) {
    // Parsing without exceptions turns malformed text into a discarded value, which is no object.
    // So the cut-off text {"a": gives {}, and so do an empty text and a valid array such as [1].
    Json parsed = Json::parse(argumentsOf(call).toStdString(), nullptr, false);
    return parsed.is_object() ? parsed : Json::object();
}

// Reasoning tokens are a part of the completion tokens here, so they are not added to the total:
// 10 prompt, 5 completion and 3 reasoning tokens give 15. googleUsage counts the same numbers
// differently.
Json openAiUsage(const ScriptedUsage &u) {
    Json usage{{"prompt_tokens", u.promptTokens},
               {"completion_tokens", u.completionTokens},
               {"total_tokens", u.promptTokens + u.completionTokens}};
    if (u.reasoningTokens != 0)
        usage["completion_tokens_details"] = Json{{"reasoning_tokens", u.reasoningTokens}};
    return usage;
}

// A scripted stop reason wins even when it does not fit the content, so a test can send "length"
// together with tool calls.
QString openAiFinish(const ScriptedReply &r) {
    if (!r.stopReason.isEmpty())
        return r.stopReason;
    return r.toolCalls.isEmpty() ? QStringLiteral("stop") : QStringLiteral("tool_calls");
}

QString anthropicStop(const ScriptedReply &r) {
    if (!r.stopReason.isEmpty())
        return r.stopReason;
    return r.toolCalls.isEmpty() ? QStringLiteral("end_turn") : QStringLiteral("tool_use");
}

// Thought tokens stand beside the candidate tokens in this form and are added to the total: 10
// prompt, 5 completion and 3 reasoning tokens give 18, where openAiUsage gives 15.
Json googleUsage(const ScriptedUsage &u) {
    Json usage{{"promptTokenCount", u.promptTokens},
               {"candidatesTokenCount", u.completionTokens},
               {"totalTokenCount", u.promptTokens + u.completionTokens + u.reasoningTokens}};
    if (u.reasoningTokens != 0)
        usage["thoughtsTokenCount"] = u.reasoningTokens;
    return usage;
}

// An empty finishReason leaves the field out altogether, which is how the chunks before the last
// one of a stream are told apart from it.
Json googleCandidate(Json parts, const QString &finishReason) {
    Json candidate{{"content", Json{{"parts", std::move(parts)}, {"role", "model"}}}, {"index", 0}};
    if (!finishReason.isEmpty())
        candidate["finishReason"] = finishReason;
    return candidate;
}

} // namespace

// ---- wire forms ------------------------------------------------------------------------

FakeLlmReply FakeLlmReply::openAiJson(const ScriptedReply &r) {
    // With no text scripted the content is an empty string, not null.
    Json message{{"role", "assistant"}, {"content", joined(r.text)}};
    if (!r.reasoning.isEmpty())
        message["reasoning_content"] = joined(r.reasoning);
    if (!r.toolCalls.isEmpty()) {
        Json calls = Json::array();
        // The arguments travel as a string holding JSON text, exactly as scripted. Malformed
        // arguments therefore reach the client unchanged, unlike in the forms that go through
        // argumentObject.
        for (const auto &call : r.toolCalls)
            calls.push_back(Json{{"id", call.id},
                                 {"type", "function"},
                                 {"function", Json{{"name", call.name}, {"arguments", argumentsOf(call)}}}});
        message["tool_calls"] = calls;
    }
    Json body{{"id", "chatcmpl-fake"},
              {"object", "chat.completion"},
              {"created", 1700000000},
              {"model", r.model},
              {"choices", Json::array({Json{{"index", 0}, {"message", message}, {"finish_reason", openAiFinish(r)}}})}};
    if (r.usage)
        body["usage"] = openAiUsage(*r.usage);
    return json(body);
}

FakeLlmReply FakeLlmReply::openAiStream(const ScriptedReply &r) {
    // Without a second argument finish_reason is null, which marks a chunk that is not the last of
    // the choice.
    auto chunk = [&r](Json delta, Json finish = nullptr) {
        return sseData(Json{{"id", "chatcmpl-fake"},
                            {"object", "chat.completion.chunk"},
                            {"created", 1700000000},
                            {"model", r.model},
                            {"choices", Json::array({Json{{"index", 0}, {"delta", std::move(delta)}, {"finish_reason", std::move(finish)}}})}});
    };
    std::vector<QByteArray> events;
    // The role comes once, in an opening chunk with empty content, so a client sees a chunk
    // without text before the first piece.
    events.push_back(chunk(Json{{"role", "assistant"}, {"content", ""}}));
    for (const QString &piece : r.reasoning)
        events.push_back(chunk(Json{{"reasoning_content", piece}}));
    for (const QString &piece : r.text)
        events.push_back(chunk(Json{{"content", piece}}));
    for (int i = 0; i < r.toolCalls.size(); ++i) {
        const auto &call = r.toolCalls[i];
        // The first chunk of a call carries its id and name with empty arguments. The pieces that
        // follow carry only the index, by which the client must join them to their call. Two
        // argument pieces thus make three chunks.
        Json first{{"index", i},
                   {"id", call.id},
                   {"type", "function"},
                   {"function", Json{{"name", call.name}, {"arguments", ""}}}};
        events.push_back(chunk(Json{{"tool_calls", Json::array({first})}}));
        for (const QString &piece : call.argumentPieces)
            events.push_back(chunk(Json{{"tool_calls", Json::array({Json{{"index", i}, {"function", Json{{"arguments", piece}}}}})}}));
    }
    // The finish reason comes with an empty delta, after all content.
    events.push_back(chunk(Json::object(), openAiFinish(r).toStdString()));
    // The usage chunk follows the finish chunk and has an empty choices list, so a client that
    // reads the first choice without checking would fail on it. It depends on the script alone,
    // not on what the request asked for.
    if (r.usage)
        events.push_back(sseData(Json{{"id", "chatcmpl-fake"},
                                      {"object", "chat.completion.chunk"},
                                      {"created", 1700000000},
                                      {"model", r.model},
                                      {"choices", Json::array()},
                                      {"usage", openAiUsage(*r.usage)}}));
    // The end mark is not JSON, so it is written out here instead of going through sseData.
    events.push_back("data: [DONE]\n\n");
    return sse(std::move(events));
}

FakeLlmReply FakeLlmReply::anthropicJson(const ScriptedReply &r) {
    // Starting from an array keeps the content an empty list, not null, for a reply that says
    // nothing.
    Json content = Json::array();
    if (!r.reasoning.isEmpty())
        content.push_back(Json{{"type", "thinking"}, {"thinking", joined(r.reasoning)}, {"signature", "sig-fake"}});
    if (!r.text.isEmpty())
        content.push_back(Json{{"type", "text"}, {"text", joined(r.text)}});
    // The input is a JSON object here, so argument pieces that do not join to an object arrive as
    // {}. anthropicStream sends the same pieces as raw text.
    for (const auto &call : r.toolCalls)
        content.push_back(Json{{"type", "tool_use"}, {"id", call.id}, {"name", call.name}, {"input", argumentObject(call)}});
    Json body{{"id", "msg_fake"},
              {"type", "message"},
              {"role", "assistant"},
              {"model", r.model},
              {"content", content},
              {"stop_reason", anthropicStop(r)},
              {"stop_sequence", nullptr}};
    // This form has no field for reasoning tokens; a scripted count of them is dropped.
    if (r.usage)
        body["usage"] = Json{{"input_tokens", r.usage->promptTokens}, {"output_tokens", r.usage->completionTokens}};
    return json(body);
}

FakeLlmReply FakeLlmReply::anthropicStream(const ScriptedReply &r) {
    std::vector<QByteArray> events;
    // message_start carries a usage in any case, so a reply scripted without one reports 0 here,
    // while anthropicJson leaves the whole field out.
    const qint64 input = r.usage ? r.usage->promptTokens : 0;
    // The output count of 1 is fixed at this point; the scripted count follows in message_delta.
    events.push_back(sseEvent("message_start",
                              Json{{"type", "message_start"},
                                   {"message", Json{{"id", "msg_fake"},
                                                    {"type", "message"},
                                                    {"role", "assistant"},
                                                    {"model", r.model},
                                                    {"content", Json::array()},
                                                    {"stop_reason", nullptr},
                                                    {"usage", Json{{"input_tokens", input}, {"output_tokens", 1}}}}}}));
    // One counter numbers the blocks of all kinds in the order sent. Reasoning, text and two tool
    // calls get 0, 1, 2 and 3; without text the calls get 1 and 2.
    int index = 0;
    // The index comes in by value, so blockStop(index++) closes the current block and moves the
    // counter on to the next one.
    auto blockStop = [&events](int i) {
        events.push_back(sseEvent("content_block_stop", Json{{"type", "content_block_stop"}, {"index", i}}));
    };
    if (!r.reasoning.isEmpty()) {
        events.push_back(sseEvent("content_block_start", Json{{"type", "content_block_start"},
                                                              {"index", index},
                                                              {"content_block", Json{{"type", "thinking"}, {"thinking", ""}}}}));
        for (const QString &piece : r.reasoning)
            events.push_back(sseEvent("content_block_delta", Json{{"type", "content_block_delta"},
                                                                  {"index", index},
                                                                  {"delta", Json{{"type", "thinking_delta"}, {"thinking", piece}}}}));
        // The signature is the last delta of the thinking block and must come before its stop
        // event.
        events.push_back(sseEvent("content_block_delta", Json{{"type", "content_block_delta"},
                                                              {"index", index},
                                                              {"delta", Json{{"type", "signature_delta"}, {"signature", "sig-fake"}}}}));
        blockStop(index++);
    }
    // The ping is sent for every reply, between blocks and without an index, so the client has to
    // pass over an event that carries no content.
    events.push_back(sseEvent("ping", Json{{"type", "ping"}}));
    if (!r.text.isEmpty()) {
        events.push_back(sseEvent("content_block_start", Json{{"type", "content_block_start"},
                                                              {"index", index},
                                                              {"content_block", Json{{"type", "text"}, {"text", ""}}}}));
        for (const QString &piece : r.text)
            events.push_back(sseEvent("content_block_delta", Json{{"type", "content_block_delta"},
                                                                  {"index", index},
                                                                  {"delta", Json{{"type", "text_delta"}, {"text", piece}}}}));
        blockStop(index++);
    }
    for (const auto &call : r.toolCalls) {
        // The input is an empty object at the start; the arguments come afterwards as pieces of
        // JSON text that parse only once joined. A call without pieces has just its start and stop
        // events.
        events.push_back(sseEvent("content_block_start",
                                  Json{{"type", "content_block_start"},
                                       {"index", index},
                                       {"content_block", Json{{"type", "tool_use"}, {"id", call.id}, {"name", call.name}, {"input", Json::object()}}}}));
        for (const QString &piece : call.argumentPieces)
            events.push_back(sseEvent("content_block_delta", Json{{"type", "content_block_delta"},
                                                                  {"index", index},
                                                                  {"delta", Json{{"type", "input_json_delta"}, {"partial_json", piece}}}}));
        blockStop(index++);
    }
    const qint64 output = r.usage ? r.usage->completionTokens : 0;
    // The stop reason and the final output count come only after every block is closed.
    events.push_back(sseEvent("message_delta", Json{{"type", "message_delta"},
                                                    {"delta", Json{{"stop_reason", anthropicStop(r)}, {"stop_sequence", nullptr}}},
                                                    {"usage", Json{{"output_tokens", output}}}}));
    events.push_back(sseEvent("message_stop", Json{{"type", "message_stop"}}));
    return sse(std::move(events));
}

FakeLlmReply FakeLlmReply::ollamaJson(const ScriptedReply &r) {
    Json message{{"role", "assistant"}, {"content", joined(r.text)}};
    if (!r.reasoning.isEmpty())
        message["thinking"] = joined(r.reasoning);
    if (!r.toolCalls.isEmpty()) {
        Json calls = Json::array();
        // The call's id is left out in this form, so a client has to tell the calls apart by name
        // or order.
        for (const auto &call : r.toolCalls)
            calls.push_back(Json{{"function", Json{{"name", call.name}, {"arguments", argumentObject(call)}}}});
        message["tool_calls"] = calls;
    }
    // The done reason stays "stop" even when there are tool calls, unlike in the OpenAI and
    // Anthropic forms. A client has to look for the calls themselves.
    Json body{{"model", r.model},
              {"created_at", "2024-01-01T00:00:00Z"},
              {"message", message},
              {"done", true},
              {"done_reason", r.stopReason.isEmpty() ? QStringLiteral("stop") : r.stopReason}};
    if (r.usage) {
        body["prompt_eval_count"] = r.usage->promptTokens;
        body["eval_count"] = r.usage->completionTokens;
    }
    return json(body);
}

FakeLlmReply FakeLlmReply::ollamaStream(const ScriptedReply &r) {
    // The line break ends one NDJSON record, and "done" stays false up to the closing line built
    // below.
    auto line = [&r](Json message) {
        return compact(Json{{"model", r.model}, {"created_at", "2024-01-01T00:00:00Z"}, {"message", std::move(message)}, {"done", false}}) + '\n';
    };
    std::vector<QByteArray> events;
    for (const QString &piece : r.reasoning)
        events.push_back(line(Json{{"role", "assistant"}, {"content", ""}, {"thinking", piece}}));
    for (const QString &piece : r.text)
        events.push_back(line(Json{{"role", "assistant"}, {"content", piece}}));
    // All calls go out together in one line with their arguments as objects, so the way a script
    // splits the arguments into pieces does not show here.
    if (!r.toolCalls.isEmpty()) {
        Json calls = Json::array();
        for (const auto &call : r.toolCalls)
            calls.push_back(Json{{"function", Json{{"name", call.name}, {"arguments", argumentObject(call)}}}});
        events.push_back(line(Json{{"role", "assistant"}, {"content", ""}, {"tool_calls", calls}}));
    }
    // The closing line has an empty message and is the only one with the done reason and the token
    // counts.
    Json last{{"model", r.model},
              {"created_at", "2024-01-01T00:00:00Z"},
              {"message", Json{{"role", "assistant"}, {"content", ""}}},
              {"done", true},
              {"done_reason", r.stopReason.isEmpty() ? QStringLiteral("stop") : r.stopReason}};
    if (r.usage) {
        last["prompt_eval_count"] = r.usage->promptTokens;
        last["eval_count"] = r.usage->completionTokens;
    }
    events.push_back(compact(last) + '\n');
    return ndjson(std::move(events));
}

FakeLlmReply FakeLlmReply::googleJson(const ScriptedReply &r) {
    Json parts = Json::array();
    // Reasoning is an ordinary text part marked with "thought". A client that ignores the mark
    // would show it as reply text.
    if (!r.reasoning.isEmpty())
        parts.push_back(Json{{"text", joined(r.reasoning)}, {"thought", true}});
    if (!r.text.isEmpty())
        parts.push_back(Json{{"text", joined(r.text)}});
    for (const auto &call : r.toolCalls)
        parts.push_back(Json{{"functionCall", Json{{"name", call.name}, {"args", argumentObject(call)}}}});
    // The finish reason is "STOP" with tool calls too, so only the functionCall parts tell the
    // client about them.
    Json body{{"candidates", Json::array({googleCandidate(parts, r.stopReason.isEmpty() ? QStringLiteral("STOP") : r.stopReason)})},
              {"modelVersion", r.model}};
    if (r.usage)
        body["usageMetadata"] = googleUsage(*r.usage);
    return json(body);
}

FakeLlmReply FakeLlmReply::googleStream(const ScriptedReply &r) {
    std::vector<QByteArray> events;
    // Left at its default, the finish reason is empty and googleCandidate omits it.
    auto chunk = [&r](Json parts, const QString &finish = {}) {
        return sseData(Json{{"candidates", Json::array({googleCandidate(std::move(parts), finish)})}, {"modelVersion", r.model}});
    };
    for (const QString &piece : r.reasoning)
        events.push_back(chunk(Json::array({Json{{"text", piece}, {"thought", true}}})));
    for (const QString &piece : r.text)
        events.push_back(chunk(Json::array({Json{{"text", piece}}})));
    if (!r.toolCalls.isEmpty()) {
        Json parts = Json::array();
        for (const auto &call : r.toolCalls)
            parts.push_back(Json{{"functionCall", Json{{"name", call.name}, {"args", argumentObject(call)}}}});
        events.push_back(chunk(parts));
    }
    // The last chunk holds one empty text part with the finish reason and the usage. No end mark
    // follows it as in openAiStream; the end of the HTTP body ends the stream.
    Json last{{"candidates", Json::array({googleCandidate(Json::array({Json{{"text", ""}}}),
                                                          r.stopReason.isEmpty() ? QStringLiteral("STOP") : r.stopReason)})},
              {"modelVersion", r.model}};
    if (r.usage)
        last["usageMetadata"] = googleUsage(*r.usage);
    events.push_back(sseData(last));
    return sse(std::move(events));
}

// ---- plain replies and errors ----------------------------------------------------------

FakeLlmReply FakeLlmReply::json(const Json &body, int status) {
    FakeLlmReply reply;
    reply.status = status;
    reply.body = compact(body);
    return reply;
}

FakeLlmReply FakeLlmReply::raw(QByteArray body, int status, QByteArray contentType) {
    FakeLlmReply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.contentType = std::move(contentType);
    return reply;
}

// The events are sent as they are, with nothing added, so each one must bring its own "data: "
// prefix and closing empty line.
FakeLlmReply FakeLlmReply::sse(std::vector<QByteArray> events) {
    FakeLlmReply reply;
    reply.streamed = true;
    reply.contentType = "text/event-stream";
    reply.events = std::move(events);
    return reply;
}

FakeLlmReply FakeLlmReply::ndjson(std::vector<QByteArray> lines) {
    FakeLlmReply reply;
    reply.streamed = true;
    reply.contentType = "application/x-ndjson";
    reply.events = std::move(lines);
    return reply;
}

// Only the flag matters: handle writes not even a status line for such a reply, so its other
// fields have no effect.
FakeLlmReply FakeLlmReply::stalled() {
    FakeLlmReply reply;
    reply.stall = true;
    return reply;
}

FakeLlmReply FakeLlmReply::httpError(int status, const Json &body) { return json(body, status); }

FakeLlmReply FakeLlmReply::unauthorized() {
    return httpError(401, Json{{"error", Json{{"message", "Incorrect API key provided."},
                                              {"type", "invalid_request_error"},
                                              {"code", "invalid_api_key"}}}});
}

// The status is 429 as in rateLimited; only the type, code and message in the body let a client
// tell a used-up quota from a limit worth waiting for.
FakeLlmReply FakeLlmReply::insufficientQuota() {
    return httpError(429, Json{{"error", Json{{"message", "You exceeded your current quota, please check your plan and billing details."},
                                              {"type", "insufficient_quota"},
                                              {"code", "insufficient_quota"}}}});
}

// The wait is named only in the message text. A test that needs a Retry-After header adds it with
// withHeader.
FakeLlmReply FakeLlmReply::rateLimited() {
    return httpError(429, Json{{"error", Json{{"message", "Rate limit reached for requests. Please try again in 1s."},
                                              {"type", "requests"},
                                              {"code", "rate_limit_exceeded"}}}});
}

FakeLlmReply FakeLlmReply::serverError() {
    return httpError(500, Json{{"error", Json{{"message", "The server had an error while processing your request."},
                                              {"type", "server_error"}}}});
}

FakeLlmReply FakeLlmReply::serviceUnavailable() {
    return httpError(503, Json{{"error", Json{{"message", "The engine is currently overloaded, please try again later."},
                                              {"type", "server_error"}}}});
}

FakeLlmReply FakeLlmReply::contextLengthExceeded() {
    return httpError(400, Json{{"error", Json{{"message", "This model's maximum context length is 8192 tokens. However, your messages "
                                                          "resulted in 9001 tokens. Please reduce the length of the messages."},
                                              {"type", "invalid_request_error"},
                                              {"code", "context_length_exceeded"}}}});
}

// This and the three setters below act on streamed replies only, since handle writes a whole reply
// in one go. They return a reference to the object they are called on, so a chain on a temporary
// must be used up in the same expression, as in a call to enqueue.
FakeLlmReply &FakeLlmReply::pausedBy(std::chrono::milliseconds between) {
    pause = between;
    return *this;
}

// With 0 the client gets the response headers and no event. A negative count, the default, turns
// the stall off.
FakeLlmReply &FakeLlmReply::stallingAfter(int eventCount) {
    stallAfter = eventCount;
    return *this;
}

FakeLlmReply &FakeLlmReply::cuttingAfter(int eventCount) {
    cutAfter = eventCount;
    return *this;
}

FakeLlmReply &FakeLlmReply::splitInto(std::vector<int> sizes) {
    splitSizes = std::move(sizes);
    return *this;
}

// Headers are appended, not replaced, so the same name given twice goes out as two lines.
FakeLlmReply &FakeLlmReply::withHeader(QByteArray name, QByteArray value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

// ---- the server ------------------------------------------------------------------------

struct FakeLlmServer::Stream {
    // What finish does once the pieces are used up: end the body, leave the connection open, or
    // close it.
    enum class End { Complete, Stall, Cut };
    std::unique_ptr<QHttpServerResponder> responder;
    // Becomes null when the socket is deleted, which writeNext checks before it touches it.
    QPointer<QTcpSocket> socket;
    std::vector<QByteArray> pieces;
    size_t next = 0;
    std::chrono::milliseconds pause{0};
    End end = End::Complete;
    // An index and not a pointer, because the list of requests may move its elements as it grows.
    int requestIndex = -1;
    // Paces the pieces and is also the context object of the stream's signal connections, so they
    // end when the stream is destroyed.
    QTimer timer;
    // Set when the reply has ended or the connection is gone. The next request then removes the
    // stream.
    bool done = false;
};

FakeLlmServer::FakeLlmServer() : _server(std::make_unique<QHttpServer>()) { start(nullptr, nullptr); }

FakeLlmServer::FakeLlmServer(const QSslCertificate &certificate, const QSslKey &key)
    : _server(std::make_unique<QHttpServer>()), _tls(true) {
    start(&certificate, &key);
}

void FakeLlmServer::start(const QSslCertificate *certificate, const QSslKey *key) {
    // No route is registered, so every request falls through to the missing handler and thus to
    // handle.
    _server->setMissingHandler([this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        handle(request, std::move(responder));
    });
    QTcpServer *listener = nullptr;
    if (certificate) {
        // The listener is a child of the HTTP server, so it is freed with it, also when the
        // constructor throws below.
        auto *tls = new QSslServer(_server.get());
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(*certificate);
        configuration.setPrivateKey(*key);
        tls->setSslConfiguration(configuration);
        listener = tls;
    } else {
        listener = new QTcpServer(_server.get());
    }
    // Many clients may connect at once (a hundred streams in a benchmark); the default queue
    // of 50 would drop connection attempts, which the clients then repeat a second later.
    listener->setListenBacklogSize(1024);
    // Port 0 lets the system choose a free port, so servers in parallel tests do not collide. The
    // number is known only once listening has begun, hence the order of these steps.
    if (!listener->listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("the fake LLM server cannot listen on 127.0.0.1");
    _port = listener->serverPort();
    _server->bind(listener);
}

// The streams go before the server. Destroying their timers drops the connections to the sockets'
// disconnected signal, which could otherwise run a handler on a freed stream while the server
// closes its sockets.
FakeLlmServer::~FakeLlmServer() {
    for (auto &stream : _streams)
        stream->timer.stop();
    _streams.clear();
    _server.reset();
}

QString FakeLlmServer::baseUrl() const {
    return QStringLiteral("%1://127.0.0.1:%2").arg(_tls ? QStringLiteral("https") : QStringLiteral("http")).arg(_port);
}

// Replies under one path are used first in, first out. The path must match exactly, without the
// leading "/", as handle strips it before looking it up.
void FakeLlmServer::enqueue(const QString &path, FakeLlmReply reply) { _queues[path].push_back(std::move(reply)); }

int FakeLlmServer::queuedCount(const QString &path) const {
    const auto it = _queues.find(path);
    return it == _queues.end() ? 0 : int(it->second.size());
}

// A stalled reply counts as open until its client disconnects, since finish does not mark it done.
int FakeLlmServer::openReplies() const {
    int open = 0;
    for (const auto &stream : _streams)
        if (!stream->done)
            ++open;
    return open;
}

void FakeLlmServer::handle(const QHttpServerRequest &request, QHttpServerResponder &&responder) {
    // Ended streams are removed here and not in finish, because finish runs inside writeNext,
    // often from the stream's own timer, and both still use the stream.
    std::erase_if(_streams, [](const auto &s) { return s->done; });

    FakeLlmRequest r;
    r.httpMethod = llmMethodName(request.method());
    r.path = request.url().path();
    // Only one leading slash is removed, so "/v1/messages" is looked up as "v1/messages".
    if (r.path.startsWith(u'/'))
        r.path.remove(0, 1);
    r.query = request.url().query(QUrl::FullyEncoded);
    // Lower-case names make FakeLlmRequest::header work for any spelling. Of a header that comes
    // twice, the later value stays.
    for (const auto &[name, value] : request.headers())
        r.headers.insert(name.toLower(), value);
    r.body = request.body();
    // An empty or malformed body gives a discarded value and leaves json unset, while the body
    // null is valid JSON and sets it.
    Json parsed = Json::parse(r.body.toStdString(), nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_discarded())
        r.json = std::move(parsed);
    // Copied out because the request is moved into the list on the next line and the path is still
    // needed for the lookup.
    const QString path = r.path;
    _requests.append(std::move(r)); // a long conversation's request is not copied
    const int requestIndex = int(_requests.size()) - 1;

    // The fallback names the path in its body, so a test with a mistyped path shows which one was
    // asked for.
    FakeLlmReply reply = FakeLlmReply::raw("no reply queued for " + path.toUtf8(), 404);
    if (auto it = _queues.find(path); it != _queues.end() && !it->second.empty()) {
        reply = std::move(it->second.front());
        it->second.pop_front();
    }

    QTcpSocket *socket = responder.socket();
    // The number is kept on the socket itself, so further requests over a kept-alive connection
    // get the same one. A test can tell by it whether the client reused its connection.
    if (!socket->property("fakeLlmConnection").isValid())
        socket->setProperty("fakeLlmConnection", ++_connections);
    _requests[requestIndex].connection = socket->property("fakeLlmConnection").toInt();
    // Small streamed pieces go out at once, as a provider's server sends them.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (!reply.streamed && !reply.stall) {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
        head += "Content-Type: " + reply.contentType + "\r\n";
        // The length tells the client where the body ends, as the connection stays open
        // afterwards.
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        for (const auto &[name, value] : reply.headers)
            head += name + ": " + value + "\r\n";
        socket->write(head + "\r\n" + reply.body);
        socket->flush();
        return;
    }

    auto stream = std::make_unique<Stream>();
    // The stream lives on the heap, so this pointer stays valid when the vector of streams grows
    // and moves its owners.
    Stream *s = stream.get();
    s->responder = std::make_unique<QHttpServerResponder>(std::move(responder));
    s->socket = socket;
    s->requestIndex = requestIndex;
    s->pause = reply.pause;
    // A disconnect before the stream is done means that the client left early. Streams that
    // completed or were cut by the server have set done already and are not recorded as closed by
    // the client.
    QObject::connect(socket, &QTcpSocket::disconnected, &s->timer, [this, s] {
        if (s->done)
            return;
        s->done = true;
        s->timer.stop();
        // The test may have emptied the list with clearRequests meanwhile, so the index is checked
        // first.
        if (s->requestIndex < _requests.size())
            _requests[s->requestIndex].clientClosed = true;
    });
    _streams.push_back(std::move(stream));
    // Nothing is written, not even headers. The stream is kept only so that it counts as open and
    // notices the client leaving.
    if (reply.stall) {
        s->end = Stream::End::Stall;
        return;
    }

    // The events up to a stall or a cut, cut again into pieces of the given sizes.
    std::vector<QByteArray> events = reply.events;
    // A stall inside the events wins over a cut, and a cut inside them wins over a stall beyond
    // them. Of five events, stallingAfter(2) sends two and then goes silent; stallingAfter(9)
    // sends all five and then stays open without ending the body.
    if (reply.stallAfter >= 0 && size_t(reply.stallAfter) < events.size()) {
        events.resize(size_t(reply.stallAfter));
        s->end = Stream::End::Stall;
    } else if (reply.cutAfter >= 0 && size_t(reply.cutAfter) < events.size()) {
        events.resize(size_t(reply.cutAfter));
        s->end = Stream::End::Cut;
    } else if (reply.stallAfter >= 0) {
        s->end = Stream::End::Stall;
    } else if (reply.cutAfter >= 0) {
        s->end = Stream::End::Cut;
    }
    if (reply.splitSizes.empty()) {
        s->pieces = std::move(events);
    } else {
        // The events are joined first, so a piece may run over the border between two events or
        // split a multi-byte character. Ten bytes with the sizes 3 and 5 give pieces of 3, 5 and 2
        // bytes.
        QByteArray all;
        for (const auto &e : events)
            all += e;
        size_t sizeIndex = 0;
        for (qsizetype at = 0; at < all.size();) {
            // A size of zero or less counts as 1, as the loop would not advance otherwise.
            const int size = std::max(1, reply.splitSizes[sizeIndex++ % reply.splitSizes.size()]);
            s->pieces.push_back(all.mid(at, size));
            at += size;
        }
    }

    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    // Chunked coding lets the body go out without a known length and gives a regular end that
    // differs from a cut connection.
    head += "Content-Type: " + reply.contentType + "\r\nCache-Control: no-cache\r\nTransfer-Encoding: chunked\r\n";
    for (const auto &[name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    socket->write(head + "\r\n");
    socket->flush();

    // Single-shot, because writeNext starts the timer again after each piece and simply does not
    // do so once the stream has ended.
    s->timer.setSingleShot(true);
    QObject::connect(&s->timer, &QTimer::timeout, &s->timer, [this, s] { writeNext(s); });
    // The first piece goes out right away, without waiting for a pause.
    writeNext(s);
}

void FakeLlmServer::writeNext(Stream *s) {
    if (s->done || !s->socket)
        return;
    // Without a pause everything goes out at once; with one, a piece per tick.
    do {
        // Checked again before every piece, as the write, the flush or the observer of the
        // previous one may have brought the connection down.
        if (s->done || !s->socket || s->socket->state() != QAbstractSocket::ConnectedState)
            return;
        // The end takes a turn of its own: three pieces with a pause of 5 ms go out at about 0, 5
        // and 10 ms, and finish runs at about 15 ms.
        if (s->next >= s->pieces.size()) {
            finish(s);
            return;
        }
        const QByteArray &piece = s->pieces[s->next];
        // One HTTP chunk per piece, its size in hexadecimal: a piece of 26 bytes starts with the
        // line "1a".
        s->socket->write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
        s->socket->flush();
        // The observer runs before next moves on, so it gets the index of the piece just written,
        // from 0. With splitSizes set it counts the split pieces, not the events.
        if (_writeObserver)
            _writeObserver(s->requestIndex, int(s->next));
        ++s->next;
    } while (s->pause.count() == 0);
    s->timer.start(s->pause);
}

void FakeLlmServer::finish(Stream *s) {
    switch (s->end) {
    case Stream::End::Complete:
        // The chunk of size zero ends the body, and the connection stays open for further
        // requests.
        s->socket->write("0\r\n\r\n");
        s->socket->flush();
        s->done = true;
        break;
    case Stream::End::Cut:
        // Set before the disconnect, so that the disconnected handler does not record the server's
        // own cut as the client closing. The body lacks its final chunk, which shows the client
        // that it is incomplete.
        s->done = true;
        s->socket->disconnectFromHost();
        break;
    case Stream::End::Stall:
        break; // stays open, not done
    }
}

} // namespace zorv::test
