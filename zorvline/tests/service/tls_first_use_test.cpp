// The first HTTPS request of each of the program's own downloads (a skill from the shop, an
// account's picture, a network avatar, a file, a picture of a drawing board or of a note, the
// installer) finds the TLS back end loaded off the application's thread: each loaded it there,
// some 5 to 25 ms of that thread.
#include "core/version/apk_download_service.h"
#include "features/account/ui/account_avatar.h"
#include "features/ai/service/skill_shop/skill_shop_api.h"
#include "features/files/service/file/download_utils.h"
#include "parts/editor/drawboard/zorv_line_drawboard_image_loader.h"
#include "parts/editor/richtext/zorv_line_media_image_loader.h"
#include "parts/nav/network_avatar.h"
#include "fake_maker_server/fake_maker_server.h"
#include "testsupport/test_support.h"
#include "testsupport/tls_back_end_probe.h"
#include "zorvline_shared/http_handles.h"

#include <QDir>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <iterator>
#include <memory>

namespace zorv {
namespace {

QString httpsAddress(quint16 port, const char *path) {
    return QStringLiteral("https://127.0.0.1:%1/").arg(port) + QLatin1String(path);
}

void runAndForgetTheFailure(std::function<QCoro::Task<>()> use) {
    try {
        test::run(std::move(use));
    } catch (const std::exception &) {
    }
}

// A request to `https://127.0.0.1:<port>/...`, where nothing listens, run to its end.
struct TlsRoad {
    const char *mode;
    std::function<void(quint16 port)> use;
};

const TlsRoad kTlsRoads[] = {
    {"tls-road-skill-download",
     [](quint16 port) {
         QTemporaryDir dir;
         const QString url = httpsAddress(port, "skill.zip");
         runAndForgetTheFailure([&]() -> QCoro::Task<> {
             co_await SkillShopApi::downloadSkill(url, dir.filePath(QStringLiteral("s.zip")));
         });
     }},
    {"tls-road-account-picture",
     [](quint16 port) {
         const QString url = httpsAddress(port, "me.png");
         AccountAvatarCache &cache = AccountAvatarCache::instance();
         (void)cache.image(url);
         test::waitUntil([&] { return cache.hasFailed(url); });
     }},
    {"tls-road-network-avatar",
     [](quint16 port) {
         bool ended = false;
         NetworkAvatar avatar(httpsAddress(port, "a.png"), 32);
         QObject::connect(&avatar, &NetworkAvatar::loaded, [&ended](bool) { ended = true; });
         test::waitUntil([&] { return ended; });
     }},
    {"tls-road-file-download",
     [](quint16 port) {
         QTemporaryDir dir;
         ZorvFile file;
         file.name = QStringLiteral("f.pdf");
         file.url = httpsAddress(port, "f.pdf");
         runAndForgetTheFailure([&]() -> QCoro::Task<> {
             co_await ZorvDownloadUtils::downloadFile(file, dir.filePath(QStringLiteral("f.pdf")));
         });
     }},
    {"tls-road-drawing-board-picture",
     [](quint16 port) {
         const QString url = httpsAddress(port, "p.png");
         runAndForgetTheFailure([&]() -> QCoro::Task<> { co_await ZorvLineDrawboardImageLoader::fetchUrl(url); });
     }},
    {"tls-road-note-picture",
     [](quint16 port) {
         bool ended = false;
         ZorvLineMediaImageLoader loader(ZorvLineMediaImageLoader::Limits{});
         loader.load(ZorvLineMediaImageLoader::SourceKind::remote, httpsAddress(port, "n.png"),
                     [&ended](const QImage &) { ended = true; });
         test::waitUntil([&] { return ended; });
     }},
    {"tls-road-installer-download",
     [](quint16 port) {
         ApkDownloadService service;
         const QString url = httpsAddress(port, "zorvline.apk");
         runAndForgetTheFailure([&]() -> QCoro::Task<> {
             co_await service.downloadApk(url, QStringLiteral("zorvline.apk"), 10);
         });
         // Its own folder under the temporary one, made for the download.
         if (!service.downloadFolder().isEmpty())
             QDir(service.downloadFolder()).removeRecursively();
     }},
    // An http address that redirects to https: the redirect waits for the same load.
    {"tls-road-network-avatar-after-a-redirect",
     [](quint16) {
         bool ended = false;
         NetworkAvatar avatar(test::HttpsRedirect::addressFromEnvironment("a.png"), 32);
         QObject::connect(&avatar, &NetworkAvatar::loaded, [&ended](bool) { ended = true; });
         test::waitUntil([&] { return ended; });
     }},
    {"tls-road-account-picture-after-a-redirect",
     [](quint16) {
         const QString url = test::HttpsRedirect::addressFromEnvironment("me.png");
         AccountAvatarCache &cache = AccountAvatarCache::instance();
         (void)cache.image(url);
         test::waitUntil([&] { return cache.hasFailed(url); });
     }},
    {"tls-road-note-picture-after-a-redirect",
     [](quint16) {
         bool ended = false;
         ZorvLineMediaImageLoader loader(ZorvLineMediaImageLoader::Limits{});
         loader.load(ZorvLineMediaImageLoader::SourceKind::remote, test::HttpsRedirect::addressFromEnvironment("n.png"),
                     [&ended](const QImage &) { ended = true; });
         test::waitUntil([&] { return ended; });
     }},
};
constexpr int kTlsRoadsAfterARedirect = 3; // the last ones

int tlsRoadChild(const TlsRoad &road) {
    const quint16 port = test::closedLocalPort();
    if (!port)
        return 2;
    return test::printTlsBackEndLoadsOf([&] { road.use(port); });
}

const test::ChildMode tlsRoad0(kTlsRoads[0].mode, [] { return tlsRoadChild(kTlsRoads[0]); });
const test::ChildMode tlsRoad1(kTlsRoads[1].mode, [] { return tlsRoadChild(kTlsRoads[1]); });
const test::ChildMode tlsRoad2(kTlsRoads[2].mode, [] { return tlsRoadChild(kTlsRoads[2]); });
const test::ChildMode tlsRoad3(kTlsRoads[3].mode, [] { return tlsRoadChild(kTlsRoads[3]); });
const test::ChildMode tlsRoad4(kTlsRoads[4].mode, [] { return tlsRoadChild(kTlsRoads[4]); });
const test::ChildMode tlsRoad5(kTlsRoads[5].mode, [] { return tlsRoadChild(kTlsRoads[5]); });
const test::ChildMode tlsRoad6(kTlsRoads[6].mode, [] { return tlsRoadChild(kTlsRoads[6]); });
const test::ChildMode tlsRoad7(kTlsRoads[7].mode, [] { return tlsRoadChild(kTlsRoads[7]); });
const test::ChildMode tlsRoad8(kTlsRoads[8].mode, [] { return tlsRoadChild(kTlsRoads[8]); });
const test::ChildMode tlsRoad9(kTlsRoads[9].mode, [] { return tlsRoadChild(kTlsRoads[9]); });
static_assert(std::size(kTlsRoads) == 10, "a child mode for each road");

} // namespace

// Each download's first request, in a fresh process, to an HTTPS address where nothing listens,
// or to an http address on 127.0.0.1 that redirects to an https server beside it (whose
// certificate the child does not trust: the handshake it begins shows the redirect was followed).
TEST(TlsFirstUse, EachDownloadLoadsTheTlsBackEndOffTheApplicationsThread) {
    const test::ThrowAwayTlsIdentity identity = test::ThrowAwayTlsIdentity::generate();
    test::HttpsRedirect redirect(identity.certificate(), identity.key());
    ASSERT_TRUE(redirect.isListening());
    qputenv(test::HttpsRedirect::kVariable, redirect.base().toUtf8());
    for (const TlsRoad &road : kTlsRoads)
        EXPECT_EQ(test::tlsBackEndLoadsOfChild(road.mode), QStringLiteral("main 0 aside 1")) << road.mode;
    qunsetenv(test::HttpsRedirect::kVariable);
    EXPECT_GE(redirect.handshakes(), kTlsRoadsAfterARedirect);
}

// An http address redirected to https is followed once the back end is loaded, to the page at
// the end; a redirect from there back down to http is refused, as Qt's default policy does.
TEST(TlsFirstUse, ARedirectFromHttpIsFollowedToHttpsButNotBackDown) {
    const test::ThrowAwayTlsIdentity identity = test::ThrowAwayTlsIdentity::generate();
    test::HttpsRedirect redirect(identity.certificate(), identity.key());
    ASSERT_TRUE(redirect.isListening());
    struct Case {
        const char *path;
        bool answered;
        const char *body;
    };
    for (const Case &c : {Case{"/page", true, "tls"}, Case{"/down", false, ""}}) {
        SCOPED_TRACE(c.path);
        const HttpClientHandle http = newHttpClient();
        QNetworkRequest request(QUrl(redirect.base() + QLatin1String(c.path)));
        QSslConfiguration trusted = QSslConfiguration::defaultConfiguration();
        trusted.addCaCertificate(identity.certificate());
        request.setSslConfiguration(trusted);
        const HttpReplyHandle reply(http->get(request));
        ASSERT_TRUE(test::waitUntil([&] { return reply->isFinished(); }));
        EXPECT_EQ(reply->error() == QNetworkReply::NoError, c.answered) << reply->errorString().toStdString();
        EXPECT_EQ(reply->readAll(), QByteArray(c.body));
        if (c.answered) {
            EXPECT_EQ(reply->url().scheme(), QStringLiteral("https"));
        }
    }
}

} // namespace zorv
