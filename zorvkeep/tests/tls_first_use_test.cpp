// The first HTTPS request of the WebDAV and S3 back ends (and of every other caller of
// sendRequest) finds the TLS back end loaded off the application's thread: the request loaded
// it there, some 5 to 25 ms of that thread, as the first sync pass began.
#include "zorvkeep/http_util.h"
#include "zorvkeep/minio_storage_client.h"
#include "zorvkeep/webdav_storage_client.h"
#include "zorvkeep/zorvkeep_error.h"
#include "testsupport/test_support.h"
#include "testsupport/tls_back_end_probe.h"

#include <QNetworkAccessManager>
#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>

namespace zorvkeep {
namespace {

QString httpsBase(quint16 port) { return QStringLiteral("https://127.0.0.1:%1").arg(port); }

void runAndForgetTheFailure(std::function<QCoro::Task<>()> use) {
    try {
        zorv::test::run(std::move(use));
    } catch (const std::exception &) {
    }
}

// A listing at `https://127.0.0.1:<port>`, where nothing listens, run to its end.
struct TlsRoad {
    const char *mode;
    std::function<void(quint16 port)> use;
};

const TlsRoad kTlsRoads[] = {
    {"tls-road-webdav",
     [](quint16 port) {
         WebDAVStorageClient client(httpsBase(port) + QStringLiteral("/dav"), QStringLiteral("u"), QStringLiteral("p"));
         runAndForgetTheFailure([&]() -> QCoro::Task<> { co_await client.listFiles(QStringLiteral("a")); });
     }},
    {"tls-road-s3",
     [](quint16 port) {
         MinioStorageClient client(httpsBase(port), QStringLiteral("AK"), QStringLiteral("SK"), QStringLiteral("b"), {});
         runAndForgetTheFailure([&]() -> QCoro::Task<> { co_await client.listFiles(QStringLiteral("a")); });
     }},
};

int tlsRoadChild(const TlsRoad &road) {
    const quint16 port = zorv::test::closedLocalPort();
    if (!port)
        return 2;
    return zorv::test::printTlsBackEndLoadsOf([&] { road.use(port); });
}

const zorv::test::ChildMode tlsRoad0(kTlsRoads[0].mode, [] { return tlsRoadChild(kTlsRoads[0]); });
const zorv::test::ChildMode tlsRoad1(kTlsRoads[1].mode, [] { return tlsRoadChild(kTlsRoads[1]); });
static_assert(std::size(kTlsRoads) == 2, "a child mode for each road");

// A request whose manager goes while the back end loads: "ended <0|1> status <n>".
constexpr char kManagerGoneChild[] = "tls-road-manager-gone";
const zorv::test::ChildMode managerGoneChild(kManagerGoneChild, [] {
    const quint16 port = zorv::test::closedLocalPort();
    auto nam = std::make_unique<QNetworkAccessManager>();
    bool ended = false;
    int status = -1;
    auto request = [](QNetworkAccessManager &n, QUrl url, bool &done, int &code) -> QCoro::Task<> {
        try {
            co_await detail::sendRequest(n, detail::makeRequest(url, std::chrono::seconds(10)), "GET");
            code = 200;
        } catch (const HttpError &e) {
            code = e.statusCode();
        }
        done = true;
    };
    auto task = request(*nam, QUrl(httpsBase(port) + QStringLiteral("/f")), ended, status);
    nam.reset();
    zorv::test::waitUntil([&] { return ended; });
    QTextStream(stdout) << "ended " << ended << " status " << status << Qt::endl;
    return 0;
});

} // namespace

// Each back end's first request, in a fresh process, to an HTTPS address where nothing listens.
TEST(TlsFirstUse, EachBackEndLoadsTheTlsBackEndOffTheApplicationsThread) {
    for (const TlsRoad &road : kTlsRoads)
        EXPECT_EQ(zorv::test::tlsBackEndLoadsOfChild(road.mode), QStringLiteral("main 0 aside 1")) << road.mode;
}

// A manager deleted while its request waits for the back end: the request fails as one that got
// no answer, and nothing reads the manager.
TEST(TlsFirstUse, ARequestWhoseManagerGoesMeanwhileFailsWithoutAnAnswer) {
    const zorv::test::ChildOutcome child = zorv::test::runChildMode(kManagerGoneChild);
    ASSERT_TRUE(child.ended);
    EXPECT_EQ(child.exitCode, 0) << child.err.toStdString();
    EXPECT_TRUE(child.out.contains(QLatin1String("ended 1 status 0"))) << child.out.toStdString();
}

} // namespace zorvkeep
