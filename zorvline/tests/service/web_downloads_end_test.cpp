#include "core/config/config_service.h"
#include "features/files/service/file/download_utils.h"
#include "core/version/app_version_service.h"
#include "features/account/ui/account_avatar.h"
#include "testsupport/run_task.h"
#include "testsupport/test_support.h"
#include "parts/editor/drawboard/zorv_line_drawboard_image_loader.h"
#include "zorvline_client/client.h"
#include "zorvline_client/records/common_records.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"

#include <QHostAddress>
#include <QString>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <utility>

using namespace zorv;

namespace {

struct WebDownloadAtTheEnd {
    const char *mode;
    // Starts a download of `url` (its answer never comes) and leaves it waiting.
    std::function<void(const QString &url, const QString &folder)> start;
};

const WebDownloadAtTheEnd kWebDownloadsAtTheEnd[] = {
    {"web-download-end-while-waiting-file",
     [](const QString &url, const QString &folder) {
         ZorvFile file;
         file.name = QStringLiteral("f.bin");
         file.url = url;
         fireAndForget(ZorvDownloadUtils::downloadFile(std::move(file), folder + QStringLiteral("/f.bin")));
     }},
    {"web-download-end-while-waiting-drawboard-picture",
     [](const QString &url, const QString &) { fireAndForget(ZorvLineDrawboardImageLoader::fetchUrl(url)); }},
    {"web-download-end-while-waiting-update-check",
     [](const QString &url, const QString &folder) {
         test::run(configService().init(folder));
         configService().writeConfig<QString>(AppVersionService::kUpdateServerUrlKey, url);
         fireAndForget(AppVersionService::instance().forceCheckUpdate());
     }},
    {"web-download-end-while-waiting-server-call",
     [](const QString &url, const QString &) {
         // Kept as the signed-in user's client is, by a service that lives as long as the process.
         static const auto client = std::make_shared<Client>(url, nullptr);
         fireAndForget(client->call(QStringLiteral("zorvFile"), QStringLiteral("query"), Json::object(), true));
     }},
    // The account pictures' cache lives as long as the process, with its client.
    {"web-download-end-while-waiting-account-picture",
     [](const QString &url, const QString &) { (void)AccountAvatarCache::instance().image(url); }},
};

// A download whose server took the connection and never answers, still waiting as the program
// ends: 0 when the HTTP client's thread has stopped before the application tears itself down, 3
// when it runs on, 4 when no such thread showed while it waited (nothing to tell).
int webDownloadEndChild(const WebDownloadAtTheEnd &download) {
    static QTcpServer silent;
    static QTemporaryDir dir;
    if (!silent.listen(QHostAddress::LocalHost) || !dir.isValid())
        return 2;
    download.start(QStringLiteral("http://127.0.0.1:%1/f").arg(silent.serverPort()), dir.path());
    return test::endWithAnHttpRequestWaiting([] { return silent.hasPendingConnections(); });
}

const test::ChildMode webDownloadEndFileChild(kWebDownloadsAtTheEnd[0].mode,
                                              [] { return webDownloadEndChild(kWebDownloadsAtTheEnd[0]); });
const test::ChildMode webDownloadEndPictureChild(kWebDownloadsAtTheEnd[1].mode,
                                                 [] { return webDownloadEndChild(kWebDownloadsAtTheEnd[1]); });
const test::ChildMode webDownloadEndUpdateCheckChild(kWebDownloadsAtTheEnd[2].mode,
                                                     [] { return webDownloadEndChild(kWebDownloadsAtTheEnd[2]); });
const test::ChildMode webDownloadEndServerCallChild(kWebDownloadsAtTheEnd[3].mode,
                                                    [] { return webDownloadEndChild(kWebDownloadsAtTheEnd[3]); });
const test::ChildMode webDownloadEndAccountPictureChild(kWebDownloadsAtTheEnd[4].mode,
                                                        [] { return webDownloadEndChild(kWebDownloadsAtTheEnd[4]); });
static_assert(std::size(kWebDownloadsAtTheEnd) == 5, "a child mode for each download");

} // namespace

TEST(WebDownloadsAtTheEnd, ADownloadStillWaitingWhenTheProgramEndsHasItsHttpThreadStoppedBeforeTheApplicationTearsItselfDown) {
    // The clients of these downloads are kept for the whole run (the update check's, the account
    // server's and the account pictures' by services that live as long as the process); a thread left running through
    // the application's end (in the TLS library) crashed the process at exit.
    for (const WebDownloadAtTheEnd &download : kWebDownloadsAtTheEnd) {
        test::expectHttpThreadStoppedInChild(download.mode);
        if (HasFatalFailure() || IsSkipped())
            return;
    }
}
