// The first HTTPS request of each of the program's own downloads (a skill from the shop, an
// account's picture, a network avatar, a file, a picture of a drawing board or of a note, the
// installer) finds the TLS back end loaded off the application's thread: each loaded it there,
// some 5 to 25 ms of that thread.
#include "core/version/apk_download_service.h"
#include "features/account/desktop/account_avatar.h"
#include "features/ai/service/skill_shop/skill_shop_api.h"
#include "features/files/service/file/download_utils.h"
#include "parts/editor/drawboard/zorv_line_drawboard_image_loader.h"
#include "parts/editor/richtext/zorv_line_media_image_loader.h"
#include "parts/nav/network_avatar.h"
#include "testsupport/test_support.h"
#include "testsupport/tls_back_end_probe.h"

#include <QDir>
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
};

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
static_assert(std::size(kTlsRoads) == 7, "a child mode for each road");

} // namespace

// Each download's first request, in a fresh process, to an HTTPS address where nothing listens.
TEST(TlsFirstUse, EachDownloadLoadsTheTlsBackEndOffTheApplicationsThread) {
    for (const TlsRoad &road : kTlsRoads)
        EXPECT_EQ(test::tlsBackEndLoadsOfChild(road.mode), QStringLiteral("main 0 aside 1")) << road.mode;
}

} // namespace zorv
