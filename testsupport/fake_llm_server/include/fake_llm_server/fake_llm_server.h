#pragma once
// A scripted LLM server for tests. It listens on 127.0.0.1 with an ephemeral port and
// answers each request with the next reply that the test queued for its path; a path
// without a queued reply answers 404. Replies come in the four wire forms that the LLM
// client speaks (OpenAI chat completions, Anthropic Messages, Ollama "/api/chat",
// Google generateContent), each as a whole JSON reply or streamed (SSE or NDJSON), plus
// HTTP errors with bodies, stalls, pauses between events, byte-level splitting of the
// stream and cuts of the connection mid-stream. Every request is recorded.
//
//   FakeLlmServer server;
//   ScriptedReply said;
//   said.text = {"Hel", "lo"};
//   server.enqueue("v1/chat/completions", FakeLlmReply::openAiStream(said).pausedBy(5ms));
#include "zorvline_shared/json.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponder;
class QSslCertificate;
class QSslKey;

namespace zorv::test {

struct FakeLlmRequest {
    QByteArray httpMethod;                 // "POST", "GET", ...
    QString path;                          // without the leading "/"
    QString query;                         // without the "?"
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    std::optional<Json> json; // the body when it parses as JSON
    // The client closed the connection before the reply was complete.
    bool clientClosed = false;
    // Which connection brought the request (1 for the first one the server took, ...).
    int connection = 0;

    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
};

// What the model says in one reply, before it is put into a wire form.
struct ScriptedToolCall {
    QString id;
    QString name;
    QStringList argumentPieces; // joined, they are the JSON text of the arguments
};

struct ScriptedUsage {
    qint64 promptTokens = 0;
    qint64 completionTokens = 0;
    qint64 reasoningTokens = 0; // sent only when not 0
};

struct ScriptedReply {
    QStringList reasoning; // pieces of reasoning text, sent before the text
    QStringList text;      // pieces of the reply text
    QList<ScriptedToolCall> toolCalls;
    std::optional<ScriptedUsage> usage;
    // The form's own stop or finish reason; empty: what the form says for the content
    // ("stop" / "tool_calls", "end_turn" / "tool_use", "stop", "STOP").
    QString stopReason;
    QString model = QStringLiteral("fake-model");
};

struct FakeLlmReply {
    int status = 200;
    QByteArray contentType = "application/json";
    std::vector<std::pair<QByteArray, QByteArray>> headers; // further response headers
    QByteArray body;                 // a whole reply
    bool streamed = false;           // the events go out one by one, chunked
    std::vector<QByteArray> events;  // a streamed reply: each SSE event or NDJSON line, with its line ends
    std::chrono::milliseconds pause{0}; // between the pieces written
    int stallAfter = -1; // streamed: after this many events nothing more comes, the connection stays open
    int cutAfter = -1;   // streamed: after this many events the server closes the connection
    bool stall = false;  // never answers; the connection stays open until the server goes
    // Streamed: the bytes of the events are written in pieces of these sizes (cycling), each
    // piece on its own after the pause, so that lines arrive split at those boundaries.
    std::vector<int> splitSizes;

    // The four wire forms, whole and streamed.
    static FakeLlmReply openAiJson(const ScriptedReply &reply);
    static FakeLlmReply openAiStream(const ScriptedReply &reply);
    static FakeLlmReply anthropicJson(const ScriptedReply &reply);
    static FakeLlmReply anthropicStream(const ScriptedReply &reply);
    static FakeLlmReply ollamaJson(const ScriptedReply &reply);
    static FakeLlmReply ollamaStream(const ScriptedReply &reply);
    static FakeLlmReply googleJson(const ScriptedReply &reply);
    static FakeLlmReply googleStream(const ScriptedReply &reply);

    static FakeLlmReply json(const Json &body, int status = 200);
    static FakeLlmReply raw(QByteArray body, int status = 200, QByteArray contentType = "text/plain");
    // Streamed events as given: "text/event-stream" or "application/x-ndjson".
    static FakeLlmReply sse(std::vector<QByteArray> events);
    static FakeLlmReply ndjson(std::vector<QByteArray> lines);
    static FakeLlmReply stalled();

    // HTTP errors with the bodies providers send.
    static FakeLlmReply httpError(int status, const Json &body);
    static FakeLlmReply unauthorized();          // 401, invalid API key
    static FakeLlmReply insufficientQuota();     // 429, "insufficient_quota"
    static FakeLlmReply rateLimited();           // 429, a plain rate limit
    static FakeLlmReply serverError();           // 500
    static FakeLlmReply serviceUnavailable();    // 503
    static FakeLlmReply contextLengthExceeded(); // 400, the model's maximum context length

    FakeLlmReply &pausedBy(std::chrono::milliseconds between);
    FakeLlmReply &stallingAfter(int eventCount);
    FakeLlmReply &cuttingAfter(int eventCount);
    FakeLlmReply &splitInto(std::vector<int> sizes);
    FakeLlmReply &withHeader(QByteArray name, QByteArray value);
};

class FakeLlmServer {
public:
    // Starts listening at once; throws std::runtime_error when it cannot.
    FakeLlmServer();
    // Speaks HTTPS with this certificate and key.
    FakeLlmServer(const QSslCertificate &certificate, const QSslKey &key);
    ~FakeLlmServer();
    FakeLlmServer(const FakeLlmServer &) = delete;
    FakeLlmServer &operator=(const FakeLlmServer &) = delete;

    quint16 port() const { return _port; }
    // "http://127.0.0.1:<port>" ("https://..." with TLS), without a trailing "/".
    QString baseUrl() const;

    // The next request to `path` (without the leading "/", without the query) gets `reply`.
    void enqueue(const QString &path, FakeLlmReply reply);
    int queuedCount(const QString &path) const;

    // Every request received, in order.
    const QList<FakeLlmRequest> &requests() const { return _requests; }
    void clearRequests() { _requests.clear(); }
    // Replies still being written, stalled or never answered.
    int openReplies() const;

    // Called as each piece of a streamed reply is handed to the socket (request index, piece index).
    void setWriteObserver(std::function<void(int request, int piece)> observer) { _writeObserver = std::move(observer); }

private:
    struct Stream;
    void start(const QSslCertificate *certificate, const QSslKey *key);
    void handle(const QHttpServerRequest &request, QHttpServerResponder &&responder);
    void writeNext(Stream *stream);
    void finish(Stream *stream);

    std::unique_ptr<QHttpServer> _server;
    quint16 _port = 0;
    bool _tls = false;
    std::map<QString, std::deque<FakeLlmReply>> _queues;
    QList<FakeLlmRequest> _requests;
    std::vector<std::unique_ptr<Stream>> _streams;
    std::function<void(int, int)> _writeObserver;
    int _connections = 0;
};

} // namespace zorv::test
