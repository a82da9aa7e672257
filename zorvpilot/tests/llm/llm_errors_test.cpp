// Failures come out as typed errors that the retry policies can classify: authentication,
// provider and HTTP errors with status and body, connection, send and receive time-outs,
// bad certificates, refused connections and cancellation (which closes the connection).
#include "fake_maker_server/fake_maker_server.h"
#include "llm_test_support.h"
#include "zorvpilot/llm/anthropic_messages_client.h"

#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThreadPool>
#include <QTimer>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <coroutine>
#include <exception>
#include <optional>

namespace zorv::pilot::testing {
namespace {

using F = LlmError::HttpFailure;

// The error of a whole request, or of the stream's error event.
std::optional<LlmError> failureOf(LlmChatClient &client, bool stream, QList<LlmMessage> messages = {LlmMessage::user(QStringLiteral("hi"))},
                                  LlmCancelToken cancel = {}) {
    // The two ways of calling report failure differently: a whole request throws, while a stream
    // ends with an error event. Folding both into one optional lets a test run the same checks on
    // either.
    if (!stream) {
        try {
            test::run(client.chat(std::move(messages), std::nullopt, std::move(cancel)));
        } catch (const LlmError &e) {
            return e;
        }
        return std::nullopt;
    }
    const auto events = collect(client.chatStream(std::move(messages), std::nullopt, std::move(cancel)));
    // An error counts when it is the last event. A stream that ends normally, or yields nothing,
    // gives an empty optional, which the callers' ASSERT turns into a failure.
    if (events.empty() || events.back().type != LlmStreamEvent::Type::Error)
        return std::nullopt;
    return events.back().error;
}

// Listening on port 0 makes the system choose a free port. After the close nothing listens there,
// so a connection attempt is refused at once, unlike one to FullBacklogListener, which gets no
// answer.
quint16 closedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// A listener whose accept queue is full: the kernel drops further connection attempts, so
// a client never gets connected.
class FullBacklogListener {
public:
    // The order matters: bind and listen come first, then the chosen port is read back, and then
    // the queue is filled through that same address.
    FullBacklogListener() {
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zeroing the structure leaves the port at 0, which asks the kernel to pick one.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(_fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(_fd, 0);
        // getsockname overwrites the address with the bound one. The filler connections below use
        // it, and without this step they would still aim at port 0.
        socklen_t length = sizeof address;
        ::getsockname(_fd, reinterpret_cast<sockaddr *>(&address), &length);
        _port = ntohs(address.sin_port);
        // With a backlog of 0, Linux still lets one finished connection wait to be accepted. Three
        // attempts are more than the queue takes, and nothing here ever calls accept to make room.
        for (int i = 0; i < 3; ++i) {
            // The socket is made non-blocking before it connects, because an attempt on a full
            // queue would otherwise hold up the constructor.
            const int filler = ::socket(AF_INET, SOCK_STREAM, 0);
            ::fcntl(filler, F_SETFL, O_NONBLOCK);
            ::connect(filler, reinterpret_cast<sockaddr *>(&address), sizeof address);
            _fillers.push_back(filler);
        }
        // The connects return before their handshakes are done. This gives the queue time to fill
        // before a test's own client tries.
        test::pump(std::chrono::milliseconds(100));
    }
    // The fillers and the listener are plain descriptors, which nothing else closes. The listener
    // has to outlive the request under test, since closing it would turn the silence into a
    // refusal.
    ~FullBacklogListener() {
        for (const int filler : _fillers)
            ::close(filler);
        ::close(_fd);
    }
    quint16 port() const { return _port; }

private:
    int _fd = -1;
    quint16 _port = 0;
    std::vector<int> _fillers;
};

struct StatusCase {
    const char *name;
    // A pointer to the factory and not a finished reply, so the static table holds plain constants
    // and each test makes its own reply.
    FakeLlmReply (*reply)();
    LlmError::Kind kind;
    int status;
    // This and the next field are fragments: they are searched for in the error's body and
    // message, not compared with the whole text.
    const char *inBody;
    const char *inMessage;
};

// The parameter pairs a row of the table with a flag that is true for a streamed call.
class LlmErrorStatus : public ::testing::TestWithParam<std::tuple<StatusCase, bool>> {};

TEST_P(LlmErrorStatus, HttpErrorsCarryStatusBodyAndMessage) {
    const auto &[c, stream] = GetParam();
    FakeLlmServer server;
    // The streamed call gets the same plain error reply as the whole one. The status has to be
    // read before the body is treated as a stream of events.
    server.enqueue(pathFor(LlmProvider::OpenAi, stream), c.reply());
    auto client = builderFor(server, LlmProvider::OpenAi).build();
    const auto error = failureOf(*client, stream);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), c.kind);
    // The kind and the HTTP failure are separate answers: a 401 has the kind Authentication and is
    // still a BadResponse.
    EXPECT_EQ(error->httpFailure(), F::BadResponse);
    EXPECT_EQ(error->statusCode(), c.status);
    EXPECT_TRUE(error->responseBody().contains(QString::fromUtf8(c.inBody))) << error->responseBody().toStdString();
    EXPECT_TRUE(error->message().contains(QString::fromUtf8(c.inMessage))) << error->message().toStdString();
    EXPECT_TRUE(error->toString().contains(QString::number(c.status))) << error->toString().toStdString();
}

// The two 429 rows have the same kind and status, so a caller that must tell a used-up quota from
// a rate limit has to look in the body.
const StatusCase kStatusCases[] = {
    {"Unauthorized", &FakeLlmReply::unauthorized, LlmError::Kind::Authentication, 401, "invalid_api_key", "Incorrect API key"},
    {"Quota", &FakeLlmReply::insufficientQuota, LlmError::Kind::Http, 429, "insufficient_quota", "exceeded your current quota"},
    {"RateLimit", &FakeLlmReply::rateLimited, LlmError::Kind::Http, 429, "rate_limit_exceeded", "Rate limit"},
    {"ServerError", &FakeLlmReply::serverError, LlmError::Kind::Http, 500, "server_error", "server had an error"},
    {"Unavailable", &FakeLlmReply::serviceUnavailable, LlmError::Kind::Http, 503, "overloaded", "overloaded"},
    {"ContextLength", &FakeLlmReply::contextLengthExceeded, LlmError::Kind::Http, 400, "context_length_exceeded",
     "maximum context length"},
};

// Six rows times two ways of calling make twelve tests.
INSTANTIATE_TEST_SUITE_P(Statuses, LlmErrorStatus, ::testing::Combine(::testing::ValuesIn(kStatusCases), ::testing::Bool()),
                         [](const auto &info) {
                             // Test names must be unique and free of spaces and dashes. The row
                             // name and a suffix give, for example, "QuotaStreamed" and
                             // "QuotaWhole".
                             return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "Streamed" : "Whole");
                         });

TEST(LlmErrors, ErrorBodiesOfEachFormGiveTheProviderText) {
    struct Case {
        LlmProvider provider;
        int status;
        Json body;
        LlmError::Kind kind;
        const char *message;
    };
    // The text sits in different places: Ollama has a bare string under "error", the other two an
    // object with a "message". The Google row is a 400 that counts as Authentication, whereas the
    // 400 for a too long context is Http, so the status alone doesn't decide the kind.
    const std::vector<Case> cases = {
        {LlmProvider::Anthropic, 529, Json{{"type", "error"}, {"error", Json{{"type", "overloaded_error"}, {"message", "Overloaded"}}}},
         LlmError::Kind::Http, "Overloaded"},
        {LlmProvider::Ollama, 404, Json{{"error", "model \"x\" not found, try pulling it first"}}, LlmError::Kind::Http, "not found"},
        {LlmProvider::Google, 400,
         Json{{"error", Json{{"code", 400}, {"message", "API key not valid. Please pass a valid API key."}, {"status", "INVALID_ARGUMENT"},
                             {"details", Json::array({Json{{"reason", "API_KEY_INVALID"}}})}}}},
         LlmError::Kind::Authentication, "API key not valid"},
    };
    FakeLlmServer server;
    for (const auto &c : cases) {
        SCOPED_TRACE(providerLabel(c.provider));
        // One server serves all rows, because each provider asks on a path of its own or finds its
        // reply queued just before the call.
        server.enqueue(pathFor(c.provider, false), FakeLlmReply::httpError(c.status, c.body));
        auto client = builderFor(server, c.provider).build();
        const auto error = failureOf(*client, false);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind(), c.kind);
        EXPECT_EQ(error->statusCode(), c.status);
        EXPECT_TRUE(error->message().contains(QString::fromUtf8(c.message))) << error->message().toStdString();
    }
}

TEST(LlmErrors, ProviderErrorsInsideRepliesAndStreams) {
    FakeLlmServer server;
    // A 200 reply that holds an error, a body that is no JSON, and an error event mid-stream.
    server.enqueue(pathFor(LlmProvider::OpenAi, false),
                   FakeLlmReply::json(Json{{"error", Json{{"message", "model is busy"}, {"type", "server_error"}}}}));
    // Both whole replies wait on one path, so the first call below gets the JSON error and the
    // second the HTML page.
    server.enqueue(pathFor(LlmProvider::OpenAi, false), FakeLlmReply::raw("<html>gateway</html>", 200, "text/html"));
    server.enqueue(pathFor(LlmProvider::Anthropic, true),
                   FakeLlmReply::sse({"event: message_start\ndata: {\"type\":\"message_start\",\"message\":{\"usage\":{\"input_tokens\":1}}}\n\n",
                                      "event: error\ndata: {\"type\":\"error\",\"error\":{\"type\":\"overloaded_error\",\"message\":\"Overloaded\"}}\n\n"}));
    auto openAi = builderFor(server, LlmProvider::OpenAi).build();
    auto busy = failureOf(*openAi, false);
    ASSERT_TRUE(busy.has_value());
    EXPECT_EQ(busy->kind(), LlmError::Kind::Provider);
    // With status 200 the transport worked, so the error doesn't count as one of the request,
    // although the provider reports a "server_error".
    EXPECT_FALSE(busy->isRequestError());
    EXPECT_EQ(busy->message(), QStringLiteral("model is busy"));
    auto html = failureOf(*openAi, false);
    ASSERT_TRUE(html.has_value());
    EXPECT_EQ(html->kind(), LlmError::Kind::Provider);
    EXPECT_TRUE(html->message().contains(QStringLiteral("not JSON")));
    auto anthropic = builderFor(server, LlmProvider::Anthropic).build();
    // The stream opens properly before it fails. The error event has to end it as the last event,
    // or failureOf would return nothing.
    auto overloaded = failureOf(*anthropic, true);
    ASSERT_TRUE(overloaded.has_value());
    EXPECT_EQ(overloaded->kind(), LlmError::Kind::Provider);
    EXPECT_EQ(overloaded->message(), QStringLiteral("Overloaded"));
}

// Bodies nesting 200,000 levels used to end the process while the error text was made: each
// is now an ordinary error of the call, for every wire form, streamed and whole.
TEST(LlmErrors, BodiesNestedBeyondTheBoundFailTheCallOnly) {
    // The brackets balance, so these 400,000 bytes are well-formed JSON. It is the depth that gets
    // them refused, not the syntax.
    const QByteArray deep = QByteArray(200000, '[') + QByteArray(200000, ']');
    const LlmProvider providers[] = {LlmProvider::OpenAi, LlmProvider::Anthropic, LlmProvider::Ollama, LlmProvider::Google};
    FakeLlmServer server;
    for (const LlmProvider provider : providers) {
        for (const bool stream : {false, true}) {
            SCOPED_TRACE(std::string(providerLabel(provider)) + (stream ? " streamed" : " whole"));
            auto client = builderFor(server, provider).build();
            // Here the deep value sits inside the error object, so no provider text can be taken
            // from it. The status still makes the error Http.
            server.enqueue(pathFor(provider, stream),
                           FakeLlmReply::raw(R"({"error":{"code":)" + deep + "}}", 500, "application/json"));
            const auto status = failureOf(*client, stream);
            ASSERT_TRUE(status.has_value());
            EXPECT_EQ(status->kind(), LlmError::Kind::Http);
            EXPECT_EQ(status->statusCode(), 500);
            // The message falls back to the raw body, recognised by how it begins. On a mismatch
            // 80 characters are printed instead of the whole body.
            EXPECT_TRUE(status->message().startsWith(QStringLiteral(R"({"error":{"code":[[[)"))) << status->message().left(80).toStdString();

            // A reply of 200 whose body, or whose streamed chunk, nests as deep.
            if (stream) {
                // The framing follows the provider: Ollama ends each JSON value with a newline,
                // while the others put it in a "data:" line closed by a blank one.
                const QByteArray event = provider == LlmProvider::Ollama ? deep + "\n" : "data: " + deep + "\n\n";
                server.enqueue(pathFor(provider, true), provider == LlmProvider::Ollama ? FakeLlmReply::ndjson({event})
                                                                                          : FakeLlmReply::sse({event}));
            } else {
                server.enqueue(pathFor(provider, false), FakeLlmReply::raw(deep, 200, "application/json"));
            }
            const auto reply = failureOf(*client, stream);
            ASSERT_TRUE(reply.has_value());
            // The status was 200, so the unreadable body makes this a Provider error, where the
            // 500 above gave Http.
            EXPECT_EQ(reply->kind(), LlmError::Kind::Provider);
        }
    }
    // The Messages client reads its bodies the same way.
    AnthropicClientSettings settings;
    settings.baseUrl = server.baseUrl() + QStringLiteral("/v1");
    settings.apiKeyProvider = [] { return QStringLiteral("test-key"); };
    // Without retries a call is one request, so the two queued replies match the two rounds of the
    // loop.
    settings.retry.maxRetries = 0;
    AnthropicMessagesClient messages(settings);
    AnthropicMessageRequest request;
    request.model = QStringLiteral("m");
    request.messages = {AnthropicInputMessage::user(QStringLiteral("hi"))};
    server.enqueue(QStringLiteral("v1/messages"), FakeLlmReply::raw(R"({"error":{"code":)" + deep + "}}", 400, "application/json"));
    server.enqueue(QStringLiteral("v1/messages"), FakeLlmReply::raw(deep, 200, "application/json"));
    // The kinds stand in the order of the queued replies: the 400 first, then the 200 with the
    // unreadable body.
    for (const LlmError::Kind kind : {LlmError::Kind::Http, LlmError::Kind::Provider}) {
        try {
            test::run(messages.createMessage(request));
            ADD_FAILURE() << "no error";
        } catch (const LlmError &e) {
            EXPECT_EQ(e.kind(), kind);
        }
    }
}

// The parameter is true for a streamed call and false for a whole one.
class LlmNetworkErrors : public ::testing::TestWithParam<bool> {};

TEST_P(LlmNetworkErrors, ConnectionRefusedOnAClosedPort) {
    auto client = LlmClientBuilder().model(QStringLiteral("m")).baseUrl(QStringLiteral("http://127.0.0.1:%1/v1").arg(closedPort())).build();
    const auto error = failureOf(*client, GetParam());
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), LlmError::Kind::Http);
    EXPECT_EQ(error->httpFailure(), F::ConnectionError);
    EXPECT_TRUE(error->toString().contains(QStringLiteral("connection refused"))) << error->toString().toStdString();
}

TEST_P(LlmNetworkErrors, ConnectionTimeoutWhenNoConnectionIsMade) {
    // Declared ahead of the client, so the full queue stays in place until the client is gone.
    FullBacklogListener listener;
    auto client = LlmClientBuilder()
                      .model(QStringLiteral("m"))
                      .baseUrl(QStringLiteral("http://127.0.0.1:%1/v1").arg(listener.port()))
                      .timeout(std::chrono::milliseconds(400))
                      .build();
    // The connection is never made, so the 400 ms limit ends the attempt. The result has to be a
    // connection time-out and not the ConnectionError that a refusal gives.
    const auto error = failureOf(*client, GetParam());
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->httpFailure(), F::ConnectionTimeout) << error->toString().toStdString();
    EXPECT_TRUE(error->toString().contains(QStringLiteral("timeout")));
}

TEST_P(LlmNetworkErrors, SendTimeoutWhenThePeerStopsReading) {
    // A peer that takes the connection and never reads: a big request fills the buffers.
    QTcpServer sink;
    ASSERT_TRUE(sink.listen(QHostAddress::LocalHost, 0));
    // Has to be declared after the sink. The accepted sockets are also children of the server, and
    // locals die in reverse order: the sockets go first and leave their parent. The other way
    // round, the server would delete them and the pointers would delete them again.
    std::vector<std::unique_ptr<QTcpSocket>> held;
    QObject::connect(&sink, &QTcpServer::newConnection, &sink, [&] {
        while (auto *socket = sink.nextPendingConnection()) {
            // With Qt holding back, unread bytes pile up in the kernel until its buffers are full,
            // and then the client can't send any more.
            socket->setReadBufferSize(1); // Qt stops reading from the kernel
            held.emplace_back(socket);
        }
    });
    auto client = LlmClientBuilder()
                      .model(QStringLiteral("m"))
                      .baseUrl(QStringLiteral("http://127.0.0.1:%1/v1").arg(sink.serverPort()))
                      .timeout(std::chrono::milliseconds(500))
                      .build();
    // 64 MiB of a one-byte character, meant to be far more than the socket buffers on both sides
    // take in, so sending stalls before the body is out.
    const QString huge(64 * 1024 * 1024, u'x');
    const auto error = failureOf(*client, GetParam(), {LlmMessage::user(huge)});
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->httpFailure(), F::SendTimeout) << error->toString().toStdString();
}

TEST_P(LlmNetworkErrors, ReceiveTimeoutWhenTheServerStalls) {
    FakeLlmServer server;
    // The server takes the request and then stays silent, so connecting and sending succeed and
    // the wait for the reply is what runs out.
    server.enqueue(pathFor(LlmProvider::OpenAi, GetParam()), FakeLlmReply::stalled());
    auto client = builderFor(server, LlmProvider::OpenAi).timeout(std::chrono::milliseconds(300)).build();
    const auto error = failureOf(*client, GetParam());
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->httpFailure(), F::ReceiveTimeout) << error->toString().toStdString();
    // Giving up must also close the connection. The server notices that in a later turn of the
    // event loop, hence the wait.
    EXPECT_TRUE(test::waitUntil([&] { return server.requests().front().clientClosed; }));
}

TEST(LlmErrors, ReceiveTimeoutAfterPiecesOfAStream) {
    FakeLlmServer server;
    ScriptedReply said;
    said.text = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    // Three parts go out before the server falls silent, and the text in them is "ab". What has
    // arrived is kept, and the time-out follows as the last event.
    server.enqueue(pathFor(LlmProvider::OpenAi, true), FakeLlmReply::openAiStream(said).stallingAfter(3));
    auto client = builderFor(server, LlmProvider::OpenAi).timeout(std::chrono::milliseconds(300)).build();
    const auto events = collect(client->chatStream({LlmMessage::user(QStringLiteral("hi"))}));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(joinedText(events, LlmStreamEvent::Type::Text), QStringLiteral("ab"));
    ASSERT_EQ(events.back().type, LlmStreamEvent::Type::Error);
    EXPECT_EQ(events.back().error->httpFailure(), F::ReceiveTimeout);
}

TEST_P(LlmNetworkErrors, BadCertificateIsRefused) {
    // The certificate is made for this test, so no authority known to the client vouches for it.
    const auto identity = test::ThrowAwayTlsIdentity::generate();
    const QSslCertificate certificate = identity.certificate();
    const QSslKey key = identity.key();
    ASSERT_FALSE(certificate.isNull());
    ASSERT_FALSE(key.isNull());

    FakeLlmServer server(certificate, key);
    ScriptedReply said;
    said.text = {QStringLiteral("never")};
    // A good reply is queued, so accepting the certificate would make the call succeed and the
    // missing error would fail the test.
    server.enqueue(pathFor(LlmProvider::OpenAi, GetParam()), replyFor(LlmProvider::OpenAi, GetParam(), said));
    auto client = builderFor(server, LlmProvider::OpenAi).build();
    const auto error = failureOf(*client, GetParam());
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->httpFailure(), F::BadCertificate) << error->toString().toStdString();
    EXPECT_EQ(server.queuedCount(pathFor(LlmProvider::OpenAi, GetParam())), 1); // nothing was asked
}

INSTANTIATE_TEST_SUITE_P(StreamedAndWhole, LlmNetworkErrors, ::testing::Bool(),
                         [](const auto &info) { return info.param ? std::string("Streamed") : std::string("Whole"); });

TEST(LlmCancel, TokenStopsAStreamInFlightAndClosesTheConnection) {
    FakeLlmServer server;
    ScriptedReply said;
    for (int i = 0; i < 50; ++i)
        said.text.append(QStringLiteral("piece %1 ").arg(i));
    server.enqueue(pathFor(LlmProvider::OpenAi, true), FakeLlmReply::openAiStream(said).pausedBy(std::chrono::milliseconds(20)));
    auto client = builderFor(server, LlmProvider::OpenAi).build();
    LlmCancelToken cancel;
    // The lambda is kept in a named variable because the coroutine reaches its captures through
    // the lambda object, which must live until the run has ended.
    auto reading = [&]() -> QCoro::Task<std::vector<LlmStreamEvent>> {
        std::vector<LlmStreamEvent> events;
        auto stream = client->chatStream({LlmMessage::user(QStringLiteral("hi"))}, std::nullopt, cancel);
        auto first = stream.begin();
        auto it = co_await first;
        while (it != stream.end()) {
            events.push_back(*it);
            // Cancels from inside the reading loop, at the third event. Fifty pieces at 20 ms
            // apart take about a second, so most of the stream is still to come.
            if (events.size() == 3)
                cancel.cancel();
            auto next = ++it;
            co_await next;
        }
        co_return events;
    };
    const auto events = test::run(reading());
    // At least four: the three events read before the cancel, and the error that closes the
    // stream.
    ASSERT_GE(events.size(), 4u);
    // Pieces already on their way may still be delivered after the cancel, so the bound is loose,
    // yet well below the fifty that were scripted.
    EXPECT_LT(events.size(), 20u);
    ASSERT_EQ(events.back().type, LlmStreamEvent::Type::Error);
    EXPECT_TRUE(events.back().error->isCancelled());
    // A cancelled call has the kind Http like many other failures, so callers have to ask
    // isCancelled() to tell it apart.
    EXPECT_EQ(events.back().error->kind(), LlmError::Kind::Http);
    EXPECT_TRUE(test::waitUntil([&] { return server.requests().front().clientClosed; }));
    EXPECT_EQ(server.openReplies(), 0);
}

TEST(LlmCancel, TokenStopsAWholeRequestAndClosesTheConnection) {
    FakeLlmServer server;
    server.enqueue(pathFor(LlmProvider::Anthropic, false), FakeLlmReply::stalled());
    auto client = builderFor(server, LlmProvider::Anthropic).build();
    LlmCancelToken cancel;
    // The timer works on a copy of the token, which shares its state with the one given to the
    // request. The 100 ms let the request reach the stalled server first.
    QTimer::singleShot(100, [cancel]() mutable { cancel.cancel(); });
    const auto error = failureOf(*client, false, {LlmMessage::user(QStringLiteral("hi"))}, cancel);
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->isCancelled());
    EXPECT_TRUE(test::waitUntil([&] { return server.requests().front().clientClosed; }));
}

TEST(LlmCancel, CancelledTokenSendsNothing) {
    FakeLlmServer server;
    auto client = builderFor(server, LlmProvider::OpenAi).build();
    LlmCancelToken cancel;
    cancel.cancel();
    // The token stays cancelled after the first call, so the second one has to fail in the same
    // way.
    for (const bool stream : {true, false}) {
        const auto error = failureOf(*client, stream, {LlmMessage::user(QStringLiteral("hi"))}, cancel);
        ASSERT_TRUE(error.has_value());
        EXPECT_TRUE(error->isCancelled());
    }
    // Gives a request sent by mistake time to arrive. Checked at once, the empty list would prove
    // nothing.
    test::pump(std::chrono::milliseconds(50));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(LlmCancel, DroppingAStreamEarlyClosesTheConnection) {
    FakeLlmServer server;
    ScriptedReply said;
    for (int i = 0; i < 50; ++i)
        said.text.append(QStringLiteral("p%1").arg(i));
    server.enqueue(pathFor(LlmProvider::Ollama, true), FakeLlmReply::ollamaStream(said).pausedBy(std::chrono::milliseconds(20)));
    auto client = builderFor(server, LlmProvider::Ollama).build();
    auto firstPiece = [&]() -> QCoro::Task<QString> {
        auto stream = client->chatStream({LlmMessage::user(QStringLiteral("hi"))});
        auto first = stream.begin();
        auto it = co_await first;
        co_return (*it).text; // the stream goes with this frame
    };
    // The client is still alive when the connection closes, so it is the end of the stream that
    // closes it and not the end of the client.
    EXPECT_EQ(test::run(firstPiece()), QStringLiteral("p0"));
    EXPECT_TRUE(test::waitUntil([&] { return server.requests().front().clientClosed; }));
}

// A coroutine started at once whose frame goes with this object, also while it is suspended: a
// reader left waiting on a dropped stream, which nothing will ever resume, is freed with it.
class OwnedFrame {
public:
    struct promise_type {
        // The handle passes straight into the object that will destroy it. With copying deleted
        // and no move, this works because a returned temporary is built in place.
        OwnedFrame get_return_object() { return OwnedFrame(std::coroutine_handle<promise_type>::from_promise(*this)); }
        // The body runs during the call itself up to its first real suspension, so the reader is
        // already waiting when the caller gets the object.
        std::suspend_never initial_suspend() noexcept { return {}; }
        // Keeps the frame after the body has finished. If it freed itself there, the destructor
        // would destroy it a second time.
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    explicit OwnedFrame(std::coroutine_handle<promise_type> handle) : _handle(handle) {}
    // Two objects with the same handle would both destroy the frame, so copying is ruled out.
    OwnedFrame(const OwnedFrame &) = delete;
    OwnedFrame &operator=(const OwnedFrame &) = delete;
    ~OwnedFrame() { _handle.destroy(); }

private:
    std::coroutine_handle<promise_type> _handle;
};

// The body of a long conversation is written on a worker: a stream dropped meanwhile is
// never resumed and sends nothing once the writing is done.
TEST(LlmCancel, AStreamDroppedWhileItsBodyIsWrittenSendsNothing) {
    FakeLlmServer server;
    auto client = builderFor(server, LlmProvider::OpenAi).build();
    QList<LlmMessage> messages;
    // 20,000 messages with 200 of these characters make four million, about 12 MB in UTF-8 at
    // three bytes each. Writing that takes long enough for the stream to be dropped meanwhile.
    const QString filler(200, QChar(0x6587));
    for (int i = 0; i < 20000; ++i)
        messages << LlmMessage::user(QStringLiteral("%1 ").arg(i) + filler);
    bool resumed = false;
    // Held in an optional so that reset() can end the stream at a chosen moment while the reader
    // is still suspended on it.
    std::optional<QCoro::AsyncGenerator<LlmStreamEvent>> stream(client->chatStream(messages));
    // The stream and the flag come in as parameters, which live in the coroutine's frame. The
    // lambda itself is a temporary that is gone after this statement, so captures would be left
    // dangling.
    const OwnedFrame reading = [](QCoro::AsyncGenerator<LlmStreamEvent> &s, bool &flag) -> OwnedFrame {
        auto first = s.begin();
        co_await first;
        flag = true;
    }(*stream, resumed);
    // From here on the reader waits on a stream that no longer exists. Resuming it would set the
    // flag checked below.
    stream.reset();
    // First the worker has to finish, then the event loop has to run, so that whatever the worker
    // handed back is delivered. Checking before both steps would miss a late resume or a late
    // request.
    QThreadPool::globalInstance()->waitForDone();
    test::pump(std::chrono::milliseconds(100));
    EXPECT_FALSE(resumed);
    EXPECT_TRUE(server.requests().isEmpty());
}

} // namespace
} // namespace zorv::pilot::testing
