// The first TLS use of each of the assistant's network roads (a model's HTTPS request, the LAN
// client's connect and its file transfers, the web tool's fetch) finds the TLS back
// end loaded off the application's thread: each loaded it there, some 5 to 25 ms of that thread.
#include "lan/lan_fixtures.h"
#include "agent/tool/builtin/web_exchange.h"
#include "fake_maker_server/fake_maker_server.h"
#include "testsupport/run_task.h"
#include "testsupport/test_support.h"
#include "testsupport/tls_back_end_probe.h"
#include "zorvline_shared/secret_store.h"
#include "zorvpilot/lan/lan_chunk_service.h"
#include "zorvpilot/lan/lan_client_service.h"
#include "zorvpilot/lan/lan_key.h"
#include "zorvpilot/llm/anthropic_messages_client.h"
#include "zorvpilot/llm/llm_chat_client.h"

#include <QHostAddress>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>

namespace zorv::pilot {
namespace {

// A request to `https://127.0.0.1:<port>`, where nothing listens, run to its end.
struct TlsRoad {
    // This names the road on both sides: the child process registers under it, and the test starts
    // the child with it. It must be unique.
    const char *mode;
    // Gets a port on which nothing listens. The two roads that start with a redirect ignore it.
    std::function<void(quint16 port)> use;
};

QString httpsBase(quint16 port) { return QStringLiteral("https://127.0.0.1:%1").arg(port); }

// The requests are expected to fail, and only the loading of the TLS back end on the way matters,
// so the error is dropped. Since the task is run to its end here, the callers may let their
// coroutines refer to local variables.
void runAndForgetTheFailure(std::function<QCoro::Task<>()> use) {
    try {
        test::run(std::move(use));
    } catch (const std::exception &) {
    }
}

const TlsRoad kTlsRoads[] = {
    {"tls-road-chat-stream",
     [](quint16 port) {
         const std::unique_ptr<LlmChatClient> client =
             LlmClientBuilder().model(QStringLiteral("m")).baseUrl(httpsBase(port) + QStringLiteral("/v1")).build();
         const QList<LlmMessage> messages{LlmMessage::user(QStringLiteral("你好"))};
         runAndForgetTheFailure([&]() -> QCoro::Task<> {
             auto stream = client->chatStream(messages);
             // The stream does its work only while it is iterated, so the empty loop is what sends
             // the request.
             for (auto it = co_await stream.begin(); it != stream.end(); co_await ++it) {
             }
         });
     }},
    {"tls-road-whole-chat",
     [](quint16 port) {
         const std::unique_ptr<LlmChatClient> client =
             LlmClientBuilder().model(QStringLiteral("m")).baseUrl(httpsBase(port) + QStringLiteral("/v1")).build();
         const QList<LlmMessage> messages{LlmMessage::user(QStringLiteral("hi"))};
         runAndForgetTheFailure([&]() -> QCoro::Task<> { co_await client->chat(messages); });
     }},
    {"tls-road-anthropic-message",
     [](quint16 port) {
         AnthropicClientSettings settings;
         settings.baseUrl = httpsBase(port);
         settings.apiKeyProvider = [] { return QStringLiteral("ak-tls"); };
         // One failed attempt is enough; retries would only make the child take longer.
         settings.retry.maxRetries = 0;
         AnthropicMessagesClient client(settings);
         AnthropicMessageRequest request;
         request.model = QStringLiteral("claude-test");
         request.messages = {AnthropicInputMessage::user(QStringLiteral("hello"))};
         runAndForgetTheFailure([&]() -> QCoro::Task<> { co_await client.createMessage(request); });
     }},
    {"tls-road-lan-connect",
     [](quint16 port) {
         MemorySecretStore secrets;
         // The key is stored under the name belonging to device "d", the id the client is built
         // with below. The two have to match.
         test::run(secrets.write(LanClientServiceImpl::clientKeyName(QStringLiteral("d")), lantest::lanTestKey()));
         QTemporaryDir downloads;
         auto client = std::make_unique<LanClientServiceImpl>(
             QStringLiteral("d"), QStringLiteral("t"),
             LanClientServiceImpl::Options{.secrets = &secrets, .downloadDir = downloads.path()});
         runAndForgetTheFailure([&]() -> QCoro::Task<> { co_await client->connect(QStringLiteral("127.0.0.1"), port); });
     }},
    {"tls-road-lan-download",
     [](quint16 port) {
         QTemporaryDir dir;
         LanChunkService service(lantest::lanTestPsk());
         const QUrl url = lanHttpsUrl(QStringLiteral("127.0.0.1"), port, QStringLiteral("/f"));
         runAndForgetTheFailure(
             [&]() -> QCoro::Task<> { co_await service.downloadFile(dir.filePath(QStringLiteral("f.bin")), url); });
     }},
    {"tls-road-lan-upload",
     [](quint16 port) {
         QTemporaryDir dir;
         const QString path = dir.filePath(QStringLiteral("f.bin"));
         QFile file(path);
         // If the file cannot be written, no request is made, and the one load the test expects
         // from this road does not come about.
         if (!file.open(QIODevice::WriteOnly) || file.write("bytes") != 5)
             return;
         // Closing flushes the five bytes to disk, where the upload finds them by path.
         file.close();
         LanChunkService service(lantest::lanTestPsk());
         const QUrl url = lanHttpsUrl(QStringLiteral("127.0.0.1"), port, QStringLiteral("/upload"));
         runAndForgetTheFailure([&]() -> QCoro::Task<> { co_await service.uploadFile(path, url); });
     }},
    {"tls-road-web-fetch",
     [](quint16 port) {
         web::Request request;
         request.url = QUrl(httpsBase(port) + QStringLiteral("/page"));
         // The address to connect to is given apart from the URL; both mean this machine.
         request.address = QHostAddress(QHostAddress::LocalHost);
         runAndForgetTheFailure([&]() -> QCoro::Task<> { co_await web::exchange(request); });
     }},
    // An http address that redirects to https: the redirect waits for the same load.
    {"tls-road-chat-stream-after-a-redirect",
     [](quint16) {
         const std::unique_ptr<LlmChatClient> client = LlmClientBuilder()
                                                           .model(QStringLiteral("m"))
                                                           .baseUrl(test::HttpsRedirect::addressFromEnvironment("v1"))
                                                           .build();
         const QList<LlmMessage> messages{LlmMessage::user(QStringLiteral("你好"))};
         runAndForgetTheFailure([&]() -> QCoro::Task<> {
             auto stream = client->chatStream(messages);
             for (auto it = co_await stream.begin(); it != stream.end(); co_await ++it) {
             }
         });
     }},
    {"tls-road-anthropic-message-after-a-redirect",
     [](quint16) {
         AnthropicClientSettings settings;
         // Unlike the chat road above, this one takes the base address without a path.
         settings.baseUrl = qEnvironmentVariable(test::HttpsRedirect::kVariable);
         settings.apiKeyProvider = [] { return QStringLiteral("ak-tls"); };
         settings.retry.maxRetries = 0;
         AnthropicMessagesClient client(settings);
         AnthropicMessageRequest request;
         request.model = QStringLiteral("claude-test");
         request.messages = {AnthropicInputMessage::user(QStringLiteral("hello"))};
         runAndForgetTheFailure([&]() -> QCoro::Task<> { co_await client.createMessage(request); });
     }},
};
constexpr int kTlsRoadsAfterARedirect = 2; // the last ones

// Runs in the child. Without a free port it ends with code 2 and prints no counts, so the parent's
// comparison fails instead of passing by accident.
int tlsRoadChild(const TlsRoad &road) {
    const quint16 port = test::closedLocalPort();
    if (!port)
        return 2;
    return test::printTlsBackEndLoadsOf([&] { road.use(port); });
}

// These objects have to stay below kTlsRoads: within one source file, globals are initialised from
// top to bottom, and each of them reads its entry while being built. A new road needs a line of
// its own here.
const test::ChildMode tlsRoad0(kTlsRoads[0].mode, [] { return tlsRoadChild(kTlsRoads[0]); });
const test::ChildMode tlsRoad1(kTlsRoads[1].mode, [] { return tlsRoadChild(kTlsRoads[1]); });
const test::ChildMode tlsRoad2(kTlsRoads[2].mode, [] { return tlsRoadChild(kTlsRoads[2]); });
const test::ChildMode tlsRoad3(kTlsRoads[3].mode, [] { return tlsRoadChild(kTlsRoads[3]); });
const test::ChildMode tlsRoad4(kTlsRoads[4].mode, [] { return tlsRoadChild(kTlsRoads[4]); });
const test::ChildMode tlsRoad5(kTlsRoads[5].mode, [] { return tlsRoadChild(kTlsRoads[5]); });
const test::ChildMode tlsRoad6(kTlsRoads[6].mode, [] { return tlsRoadChild(kTlsRoads[6]); });
const test::ChildMode tlsRoad7(kTlsRoads[7].mode, [] { return tlsRoadChild(kTlsRoads[7]); });
const test::ChildMode tlsRoad8(kTlsRoads[8].mode, [] { return tlsRoadChild(kTlsRoads[8]); });
// Stops the build when a road is added to the table without the number here, a reminder to add its
// child mode as well.
static_assert(std::size(kTlsRoads) == 9, "a child mode for each road");

} // namespace

// Each road's first request, in a fresh process, to an HTTPS address where nothing listens, or to
// an http address on 127.0.0.1 that redirects to an https server beside it (whose certificate the
// child does not trust: the handshake it begins shows the redirect was followed).
TEST(TlsFirstUse, EachRoadLoadsTheTlsBackEndOffTheApplicationsThread) {
    const test::ThrowAwayTlsIdentity identity = test::ThrowAwayTlsIdentity::generate();
    test::HttpsRedirect redirect(identity.certificate(), identity.key());
    // This stands before qputenv, so giving up here leaves the environment as it was. The checks
    // after it do not end the test, so the variable is removed even when a road fails.
    ASSERT_TRUE(redirect.isListening());
    // Children inherit the environment of this process, so the address must be set before the
    // first one starts.
    qputenv(test::HttpsRedirect::kVariable, redirect.base().toUtf8());
    for (const TlsRoad &road : kTlsRoads)
        EXPECT_EQ(test::tlsBackEndLoadsOfChild(road.mode), QStringLiteral("main 0 aside 1")) << road.mode;
    qunsetenv(test::HttpsRedirect::kVariable);
    // Loading alone would not show that the redirect was followed. Each of the last two roads has
    // to begin at least one handshake with the https server, hence 2 or more.
    EXPECT_GE(redirect.handshakes(), kTlsRoadsAfterARedirect);
}

} // namespace zorv::pilot
