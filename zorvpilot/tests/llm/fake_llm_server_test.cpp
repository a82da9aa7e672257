// The scripted LLM server itself: replies queued per path in order, 404 without one,
// every request recorded, pauses between streamed events.
#include "llm_test_support.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <gtest/gtest.h>

namespace zorv::pilot::testing {
namespace {

struct RawReply {
    int status = 0;
    QByteArray body;
};

// Sends one request and processes events until the reply is finished, so calls to it run strictly
// one after another and the recorded order is the order of the calls.
RawReply post(QNetworkAccessManager &network, const QString &url, const QByteArray &body) {
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("X-Trace", "t-1");
    QNetworkReply *reply = network.post(request, body);
    // ASSERT macros return without a value and can't be used in a function that returns one, hence
    // EXPECT.
    EXPECT_TRUE(test::waitUntil([reply] { return reply->isFinished(); }));
    // The body has to be read before the reply is handed to deleteLater. Without an HTTP status
    // the attribute is invalid and converts to 0.
    RawReply result{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    reply->deleteLater();
    return result;
}

TEST(FakeLlmServerTest, QueuesPerPathRecordsRequestsAndAnswers404WithoutAReply) {
    FakeLlmServer server;
    server.enqueue(QStringLiteral("v1/chat/completions"), FakeLlmReply::raw("first"));
    server.enqueue(QStringLiteral("v1/chat/completions"), FakeLlmReply::raw("second", 201));
    server.enqueue(QStringLiteral("api/chat"), FakeLlmReply::raw("ollama"));
    QNetworkAccessManager network;
    const QString base = server.baseUrl();
    // This path was queued last and is asked first, which shows that each path has its own queue.
    EXPECT_EQ(post(network, base + QStringLiteral("/api/chat"), "{}").body, "ollama");
    // The query takes no part in finding the queue and is recorded apart from the path.
    EXPECT_EQ(post(network, base + QStringLiteral("/v1/chat/completions?x=1"), "{\"a\":1}").body, "first");
    const RawReply second = post(network, base + QStringLiteral("/v1/chat/completions"), "not json");
    EXPECT_EQ(second.status, 201);
    EXPECT_EQ(second.body, "second");
    // Both replies for this path are used up by now, so the third request to it gets the 404,
    // which names the path.
    const RawReply none = post(network, base + QStringLiteral("/v1/chat/completions"), "{}");
    EXPECT_EQ(none.status, 404);
    EXPECT_EQ(none.body, "no reply queued for v1/chat/completions");

    // The request answered with 404 is recorded too, which makes four.
    ASSERT_EQ(server.requests().size(), 4);
    const auto &r = server.requests()[1];
    EXPECT_EQ(r.httpMethod, "POST");
    EXPECT_EQ(r.path, QStringLiteral("v1/chat/completions"));
    EXPECT_EQ(r.query, QStringLiteral("x=1"));
    // Sent as "X-Trace" and looked up in capitals: header names are matched without regard to
    // case.
    EXPECT_EQ(r.header("X-TRACE"), "t-1");
    EXPECT_EQ(r.body, "{\"a\":1}");
    EXPECT_EQ(r.json, (Json{{"a", 1}}));
    // A body that doesn't parse leaves the optional empty, while the request itself is still
    // recorded.
    EXPECT_FALSE(server.requests()[2].json.has_value());
    EXPECT_EQ(server.queuedCount(QStringLiteral("v1/chat/completions")), 0);
}

TEST(FakeLlmServerTest, PausesBetweenStreamedEvents) {
    FakeLlmServer server;
    ScriptedReply said;
    said.text = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    server.enqueue(pathFor(LlmProvider::Ollama, true), FakeLlmReply::ollamaStream(said).pausedBy(std::chrono::milliseconds(60)));
    auto client = builderFor(server, LlmProvider::Ollama).build();
    std::vector<qint64> arrivals;
    auto reading = [&]() -> QCoro::Task<> {
        QElapsedTimer clock;
        clock.start();
        auto stream = client->chatStream({LlmMessage::user(QStringLiteral("hi"))});
        auto first = stream.begin();
        auto it = co_await first;
        while (it != stream.end()) {
            // Events of other types are passed over, so the times belong to the three pieces of
            // text.
            if ((*it).type == LlmStreamEvent::Type::Text)
                arrivals.push_back(clock.elapsed());
            auto next = ++it;
            co_await next;
        }
    };
    test::run(reading());
    ASSERT_EQ(arrivals.size(), 3u);
    // The pause is 60 ms. A piece that arrives late shortens the gap to the next one, so 15 ms are
    // allowed for that.
    EXPECT_GE(arrivals[1] - arrivals[0], 45);
    EXPECT_GE(arrivals[2] - arrivals[1], 45);
}

} // namespace
} // namespace zorv::pilot::testing
