// An LLM request still waiting for its server as the program ends (a reply streaming when the
// user quits): the client's HTTP thread stops before the application tears itself down.
#include "testsupport/test_support.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvpilot/llm/anthropic_messages_client.h"
#include "zorvpilot/llm/llm_chat_client.h"

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QTcpServer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

namespace zorv::pilot {
namespace {

struct LlmRequestAtTheEnd {
    const char *mode;
    // Starts a request to `baseUrl` (its answer never comes) and leaves it waiting.
    std::function<void(const QString &baseUrl)> start;
};

const LlmRequestAtTheEnd kLlmRequestsAtTheEnd[] = {
    {"llm-end-while-waiting-chat-stream",
     [](const QString &baseUrl) {
         // Kept as a service keeps its client, for the whole run.
         static const std::unique_ptr<LlmChatClient> client =
             LlmClientBuilder().model(QStringLiteral("m")).baseUrl(baseUrl + QStringLiteral("/v1")).build();
         fireAndForget([]() -> QCoro::Task<> {
             QList<LlmMessage> messages{LlmMessage::user(QStringLiteral("你好"))};
             auto stream = client->chatStream(std::move(messages));
             auto first = stream.begin();
             co_await first;
         });
     }},
    {"llm-end-while-waiting-whole-chat",
     [](const QString &baseUrl) {
         // The request alone keeps the client's network (the client itself goes at once).
         const std::unique_ptr<LlmChatClient> client =
             LlmClientBuilder().model(QStringLiteral("m")).baseUrl(baseUrl + QStringLiteral("/v1")).build();
         QList<LlmMessage> messages{LlmMessage::user(QStringLiteral("hi"))};
         fireAndForget(client->chat(std::move(messages)));
     }},
    {"llm-end-while-waiting-anthropic-message",
     [](const QString &baseUrl) {
         AnthropicClientSettings settings;
         settings.baseUrl = baseUrl;
         settings.apiKeyProvider = [] { return QStringLiteral("ak-end"); };
         settings.retry.maxRetries = 0;
         static AnthropicMessagesClient client(settings);
         AnthropicMessageRequest request;
         request.model = QStringLiteral("claude-test");
         request.messages = {AnthropicInputMessage::user(QStringLiteral("hello"))};
         fireAndForget(client.createMessage(std::move(request)));
     }},
};

// 0 when the client's HTTP thread has stopped before the application tears itself down, 3 when
// it runs on, 4 when no such thread showed while it waited (nothing to tell).
int llmEndChild(const LlmRequestAtTheEnd &request) {
    static QTcpServer silent;
    if (!silent.listen(QHostAddress::LocalHost))
        return 2;
    request.start(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()));
    return test::endWithAnHttpRequestWaiting([] { return silent.hasPendingConnections(); });
}

const test::ChildMode llmEndStreamChild(kLlmRequestsAtTheEnd[0].mode, [] { return llmEndChild(kLlmRequestsAtTheEnd[0]); });
const test::ChildMode llmEndChatChild(kLlmRequestsAtTheEnd[1].mode, [] { return llmEndChild(kLlmRequestsAtTheEnd[1]); });
const test::ChildMode llmEndAnthropicChild(kLlmRequestsAtTheEnd[2].mode, [] { return llmEndChild(kLlmRequestsAtTheEnd[2]); });

} // namespace

TEST(LlmClientsAtTheEnd, ARequestStillWaitingWhenTheProgramEndsHasItsHttpThreadStoppedBeforeTheApplicationTearsItselfDown) {
    for (const LlmRequestAtTheEnd &request : kLlmRequestsAtTheEnd) {
        test::expectHttpThreadStoppedInChild(request.mode);
        if (HasFatalFailure() || IsSkipped())
            return;
    }
}

} // namespace zorv::pilot
