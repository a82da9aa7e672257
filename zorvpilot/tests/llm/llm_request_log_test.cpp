// Request logging never shows a key: secret headers are masked and the key itself is
// replaced wherever it would appear, also in error texts.
#include "llm/llm_request_log.h"
#include "llm_test_support.h"
#include "zorvpilot/llm/anthropic_messages_client.h"

#include <gtest/gtest.h>

namespace zorv::pilot::testing {
namespace {

// Drives the clients against a local fake server with a recognisable key, then searches what comes
// out for it. Replies are queued per request path before the calls that use them, so each call
// must consume its own reply or the later ones shift. Console output is gathered by a LogCapture
// that lives through the whole test, while errors come either as the last event of a stream or as
// a thrown LlmError. The checks pair "the key is absent" with proof that the request, the log or
// the error really happened, since an empty text would hold no key either.
const QString kKey = QStringLiteral("sk-zorv-UNIQUE-7f3a9c1e5b");

// The decision goes by the header's name alone, whatever its case. "X-DB-Password" and
// "client-secret-id" show that a telling word anywhere in the name is enough, while
// "anthropic-version" must stay readable.
TEST(LlmRequestLogTest, SecretHeaderNames) {
    struct Case {
        const char *name;
        bool secret;
    };
    const Case cases[] = {
        {"x-api-key", true},         {"Authorization", true},  {"X-Goog-Api-Key", true},    {"Proxy-Authorization", true},
        {"x-access-token", true},    {"X-DB-Password", true},  {"client-secret-id", true},  {"Content-Type", false},
        {"anthropic-version", false}, {"Accept", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LlmRequestLog::isSecretHeader(c.name), c.secret) << c.name;
    // A caller can pass further words of its own; they too need only be part of the name.
    EXPECT_TRUE(LlmRequestLog::isSecretHeader("x-custom-credential", {QStringLiteral("credential")}));
}

TEST(LlmRequestLogTest, NoConsoleLineShowsTheKey) {
    // Set up before the server and the clients, so lines written while those are being built are
    // captured as well.
    test::LogCapture capture;
    FakeLlmServer server;
    ScriptedReply said;
    said.text = {QStringLiteral("hello")};
    // OpenAi has to stay first: the check on the first recorded request below expects its "Bearer"
    // header.
    const LlmProvider providers[] = {LlmProvider::OpenAi, LlmProvider::DeepSeek, LlmProvider::Anthropic, LlmProvider::Ollama,
                                     LlmProvider::Google};
    for (const LlmProvider provider : providers) {
        for (const bool stream : {true, false}) {
            // The good reply is queued before the 401, so the first call of each pair succeeds and
            // the second fails.
            server.enqueue(pathFor(provider, stream), replyFor(provider, stream, said));
            // An error whose body echoes the key back.
            server.enqueue(pathFor(provider, stream),
                           FakeLlmReply::httpError(401, Json{{"error", Json{{"message", "Incorrect API key provided: " + kKey.toStdString()}}}}));
            auto client = builderFor(server, provider, kKey).logRequests(true).build();
            if (stream) {
                // Read to its end although the events are dropped, so that the next request is the
                // one that meets the 401.
                collect(client->chatStream({LlmMessage::user(QStringLiteral("hi"))}));
                const auto events = collect(client->chatStream({LlmMessage::user(QStringLiteral("hi"))}));
                ASSERT_EQ(events.back().type, LlmStreamEvent::Type::Error);
                EXPECT_FALSE(events.back().error->toString().contains(kKey));
                EXPECT_FALSE(events.back().error->responseBody().contains(kKey));
            } else {
                test::run(client->chat({LlmMessage::user(QStringLiteral("hi"))}));
                try {
                    test::run(client->chat({LlmMessage::user(QStringLiteral("hi"))}));
                    // Without this, a call that returned normally would skip the catch block and
                    // its check, and the test would pass having looked at no error.
                    ADD_FAILURE() << "no error";
                } catch (const LlmError &e) {
                    EXPECT_FALSE(QString::fromUtf8(e.what()).contains(kKey));
                }
            }
        }
    }
    // The Messages client logs at its INFO level, with its own list of hidden headers.
    AnthropicClientSettings settings;
    settings.baseUrl = server.baseUrl() + QStringLiteral("/v1");
    settings.apiKeyProvider = [] { return kKey; };
    // Puts the key into a header the client does not set by itself, to see that added headers are
    // masked too.
    settings.extraHeaders = {{"x-session-token", kKey.toUtf8()}};
    // One retry is just enough: the server error queued first uses it up, and the second reply
    // gives "hello". This is also what produces the "retry 1/1" line expected below.
    settings.retry.maxRetries = 1;
    settings.retry.initialDelay = std::chrono::milliseconds(1);
    server.enqueue(QStringLiteral("v1/messages"), FakeLlmReply::serverError());
    server.enqueue(QStringLiteral("v1/messages"), FakeLlmReply::anthropicJson(said));
    AnthropicMessagesClient anthropic(settings);
    AnthropicMessageRequest request;
    request.model = QStringLiteral("m");
    request.messages = {AnthropicInputMessage::user(QStringLiteral("hi"))};
    EXPECT_EQ(test::run(anthropic.createMessage(request)).text(), QStringLiteral("hello"));

    // The key did reach the server, and the log did run.
    EXPECT_EQ(server.requests().front().header("authorization"), "Bearer " + kKey.toUtf8());
    const QStringList lines = capture.lines();
    // The loop alone makes 5 providers × 2 modes × 2 calls = 20 requests, so a log that had
    // stopped early would fall short of this.
    EXPECT_GT(lines.size(), 40);
    EXPECT_TRUE(capture.contains(QStringLiteral("Authorization: ***")));
    EXPECT_TRUE(capture.contains(QStringLiteral("x-api-key: ***")));
    EXPECT_TRUE(capture.contains(QStringLiteral("x-goog-api-key: ***")));
    EXPECT_TRUE(capture.contains(QStringLiteral("x-session-token: ***")));
    EXPECT_TRUE(capture.contains(QStringLiteral("retry 1/1")));
    for (const QString &line : lines)
        EXPECT_FALSE(line.contains(kKey)) << line.toStdString();
    // Nor any long piece of it.
    EXPECT_FALSE(capture.contains(kKey.mid(3, 12)));
}

TEST(LlmRequestLogTest, ErrorTextsNeverCarryTheKey) {
    FakeLlmServer server;
    // The same echo travels three ways: as an event inside a stream, as an ordinary JSON reply,
    // and as the body of a 403.
    const Json echo{{"error", Json{{"message", "key " + kKey.toStdString() + " is revoked"}}}};
    server.enqueue(pathFor(LlmProvider::OpenAi, true), FakeLlmReply::sse({"data: " + QByteArray::fromStdString(echo.dump()) + "\n\n"}));
    server.enqueue(pathFor(LlmProvider::OpenAi, false), FakeLlmReply::json(echo));
    server.enqueue(pathFor(LlmProvider::OpenAi, false), FakeLlmReply::httpError(403, echo));
    // Request logging is not switched on here, so the masking of error texts must not depend on
    // it.
    auto client = builderFor(server, LlmProvider::OpenAi, kKey).build();
    std::vector<LlmError> errors;
    const auto events = collect(client->chatStream({LlmMessage::user(QStringLiteral("hi"))}));
    ASSERT_EQ(events.back().type, LlmStreamEvent::Type::Error);
    errors.push_back(*events.back().error);
    for (int i = 0; i < 2; ++i) {
        try {
            test::run(client->chat({LlmMessage::user(QStringLiteral("hi"))}));
        } catch (const LlmError &e) {
            errors.push_back(e);
        }
    }
    // A call that failed to throw adds nothing to the list, so this count is what notices it.
    ASSERT_EQ(errors.size(), 3u);
    for (const auto &e : errors) {
        // Only the key is replaced; the words around it must survive, so the message still tells
        // the user what went wrong.
        EXPECT_TRUE(e.toString().contains(QStringLiteral("key *** is revoked"))) << e.toString().toStdString();
        EXPECT_FALSE(e.toString().contains(kKey) || e.responseBody().contains(kKey) || e.message().contains(kKey));
    }
}

// Error texts keep the first 200 characters of what the provider sent; the key used to be
// removed only after the cut, so the piece of it before the cut stayed. A 44-character key at
// every offset around the cut, in a malformed SSE line, an unparsable NDJSON line and a whole
// reply that is not JSON: no 8 characters of it in a row remain anywhere in the error.
TEST(LlmRequestLogTest, NoPieceOfTheKeyIsLeftAtTheCutOfAnErrorText) {
    const QString key = QStringLiteral("sk-proj-A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6Q7r8");
    ASSERT_EQ(key.size(), 44);
    enum class Path { SseLine, NdjsonLine, WholeReply };
    const struct {
        Path path;
        LlmProvider provider;
        const char *name;
    } paths[] = {{Path::SseLine, LlmProvider::OpenAi, "malformed SSE line"},
                 {Path::NdjsonLine, LlmProvider::Ollama, "unparsable NDJSON line"},
                 {Path::WholeReply, LlmProvider::OpenAi, "whole reply not JSON"}};
    FakeLlmServer server;
    for (const auto &p : paths) {
        auto client = builderFor(server, p.provider, key).build();
        // Runs from 154 to 202. At 154 the key fills 154 to 197 and ends just before the cut, at
        // 180 the cut leaves 20 of its characters, and from 200 on it lies wholly behind the cut.
        for (int offset = 200 - int(key.size()) - 2; offset <= 202; ++offset) {
            SCOPED_TRACE(std::string(p.name) + " at " + std::to_string(offset));
            // The dots make the text invalid as JSON and as an SSE field. The tail keeps it longer
            // than 200 even at the lowest offset: 154 + 44 + 9 = 207, so there is always something
            // to cut.
            const QByteArray text = QByteArray(offset, '.') + key.toUtf8() + " and more";
            std::optional<LlmError> error;
            if (p.path == Path::WholeReply) {
                // Status 200 and a JSON content type, so that the failure comes from parsing the
                // body and not from the HTTP status.
                server.enqueue(pathFor(p.provider, false), FakeLlmReply::raw(text, 200, "application/json"));
                try {
                    test::run(client->chat({LlmMessage::user(QStringLiteral("hi"))}));
                } catch (const LlmError &e) {
                    error = e;
                }
            } else {
                server.enqueue(pathFor(p.provider, true), p.path == Path::SseLine ? FakeLlmReply::sse({text + "\n\n"})
                                                                                  : FakeLlmReply::ndjson({text + "\n"}));
                const auto events = collect(client->chatStream({LlmMessage::user(QStringLiteral("hi"))}));
                if (!events.empty() && events.back().type == LlmStreamEvent::Type::Error)
                    error = *events.back().error;
            }
            ASSERT_TRUE(error.has_value());
            ASSERT_EQ(error->kind(), LlmError::Kind::Provider);
            // 37 windows, starting at 0 to 36. A longer leftover contains one of these windows, so
            // it is found too; a run of 7 or fewer is not.
            for (qsizetype at = 0; at + 8 <= key.size(); ++at) {
                const QString piece = key.mid(at, 8);
                EXPECT_FALSE(error->toString().contains(piece) || error->message().contains(piece) ||
                             error->responseBody().contains(piece))
                    << piece.toStdString() << " in " << error->toString().toStdString();
            }
        }
    }
}

TEST(LlmRequestLogTest, QuietUnlessSwitchedOn) {
    test::LogCapture capture;
    FakeLlmServer server;
    ScriptedReply said;
    said.text = {QStringLiteral("hello")};
    server.enqueue(pathFor(LlmProvider::OpenAi, false), replyFor(LlmProvider::OpenAi, false, said));
    auto client = builderFor(server, LlmProvider::OpenAi, kKey).build();
    // A failed request would throw and fail the test, so the empty log below belongs to a request
    // that went through.
    test::run(client->chat({LlmMessage::user(QStringLiteral("hi"))}));
    EXPECT_TRUE(capture.lines().isEmpty()) << capture.text().toStdString();
}

} // namespace
} // namespace zorv::pilot::testing
