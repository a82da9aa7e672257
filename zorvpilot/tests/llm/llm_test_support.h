/*
 * Supplies the per-provider facts a test needs to script one exchange: a base URL, a request path
 * and a canned reply, streamed or whole. A test queues the reply under its path first and then
 * calls a client made from the builder, since the server answers from what was queued. The base
 * URL and the recorded path are two halves of one address, so a prefix changed in one switch must
 * change in the other. Streamed events are drained into a vector, which can be filtered by type
 * and joined to text.
 */
#pragma once
// What the LLM client tests share: the scripted server's path and reply form for each
// provider, clients pointed at the server, and reading a stream to its end.
#include "fake_llm_server/fake_llm_server.h"
#include "testsupport/test_support.h"
#include "zorvpilot/llm/llm_chat_client.h"

#include <QCoro/QCoroAsyncGenerator>

#include <vector>

namespace zorv::pilot::testing {

using test::FakeLlmReply;
using test::FakeLlmServer;
using test::ScriptedReply;
using test::ScriptedToolCall;
using test::ScriptedUsage;

inline const char *providerLabel(LlmProvider provider) {
    switch (provider) {
    case LlmProvider::OpenAi: return "OpenAi";
    case LlmProvider::Anthropic: return "Anthropic";
    case LlmProvider::Google: return "Google";
    case LlmProvider::Ollama: return "Ollama";
    case LlmProvider::DeepSeek: return "DeepSeek";
    }
    return "?";
}

// The base URL a test gives the client, under the server's root.
inline QString baseUrlFor(const FakeLlmServer &server, LlmProvider provider) {
    switch (provider) {
    case LlmProvider::OpenAi: return server.baseUrl() + QStringLiteral("/v1");
    case LlmProvider::DeepSeek: return server.baseUrl();
    case LlmProvider::Anthropic: return server.baseUrl() + QStringLiteral("/v1");
    case LlmProvider::Google: return server.baseUrl() + QStringLiteral("/v1beta");
    case LlmProvider::Ollama: return server.baseUrl();
    }
    return {};
}

// The path the client posts to, as the server records it.
inline QString pathFor(LlmProvider provider, bool stream, const QString &model = QStringLiteral("test-model")) {
    switch (provider) {
    case LlmProvider::OpenAi: return QStringLiteral("v1/chat/completions");
    case LlmProvider::DeepSeek: return QStringLiteral("chat/completions");
    case LlmProvider::Anthropic: return QStringLiteral("v1/messages");
    case LlmProvider::Google:
        // Google alone puts the model and the mode in the path, as in
        // "v1beta/models/test-model:generateContent", so the default model here must equal the one
        // builderFor sets.
        return QStringLiteral("v1beta/models/") + model +
               (stream ? QStringLiteral(":streamGenerateContent") : QStringLiteral(":generateContent"));
    case LlmProvider::Ollama: return QStringLiteral("api/chat");
    }
    return {};
}

inline FakeLlmReply replyFor(LlmProvider provider, bool stream, const ScriptedReply &said) {
    switch (provider) {
    case LlmProvider::OpenAi:
    case LlmProvider::DeepSeek:
        return stream ? FakeLlmReply::openAiStream(said) : FakeLlmReply::openAiJson(said);
    case LlmProvider::Anthropic:
        return stream ? FakeLlmReply::anthropicStream(said) : FakeLlmReply::anthropicJson(said);
    case LlmProvider::Google:
        return stream ? FakeLlmReply::googleStream(said) : FakeLlmReply::googleJson(said);
    case LlmProvider::Ollama:
        return stream ? FakeLlmReply::ollamaStream(said) : FakeLlmReply::ollamaJson(said);
    }
    return FakeLlmReply::openAiJson(said);
}

// The builder comes back unbuilt so that a test can chain further settings, or override these,
// before build().
inline LlmClientBuilder builderFor(const FakeLlmServer &server, LlmProvider provider,
                                   const QString &key = QStringLiteral("test-key")) {
    LlmClientBuilder builder;
    builder.provider(provider).model(QStringLiteral("test-model")).apiKey(key).baseUrl(baseUrlFor(server, provider));
    builder.timeout(std::chrono::seconds(20));
    return builder;
}

// Takes the generator by value so that it lives in the coroutine frame across suspensions. Both
// begin() and ++ must be awaited before the iterator is compared or read again; an empty stream
// gives an empty vector.
inline QCoro::Task<std::vector<LlmStreamEvent>> readAll(QCoro::AsyncGenerator<LlmStreamEvent> stream) {
    std::vector<LlmStreamEvent> events;
    auto first = stream.begin();
    auto it = co_await first;
    while (it != stream.end()) {
        events.push_back(*it);
        auto next = ++it;
        co_await next;
    }
    co_return events;
}

// Every event of a stream, read to its end.
inline std::vector<LlmStreamEvent> collect(QCoro::AsyncGenerator<LlmStreamEvent> stream) {
    return test::run(readAll(std::move(stream)));
}

// Joins without a separator, so "Hel" and "lo " become "Hello ".
inline QString joinedText(const std::vector<LlmStreamEvent> &events, LlmStreamEvent::Type type) {
    QString text;
    for (const auto &event : events)
        if (event.type == type)
            text += event.text;
    return text;
}

} // namespace zorv::pilot::testing
