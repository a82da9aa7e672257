/*
 * Streams the body of an http or https address into a QSaveFile and reports failures as
 * ZorvDownloadError. The dialog variant only obtains a target and then joins the variant that is
 * given one, so both pass the same checks. While the reply runs, signal handlers write the chunks
 * and note in local flags why they aborted; the coroutine waits for the reply to finish and then
 * reads those flags in a fixed order to choose the error. The picker, the stall limit and the
 * network client are statics shared by all downloads.
 */
#include "features/files/service/file/download_utils.h"

#include "zorv_editor/file_utils.h"
#include "zorv_editor/zorv_assets_file_manager.h"
#include "zorvline_shared/http_handles.h"
#include "zorvline_shared/tls_back_end.h"
#include "zorv_ui/file_dialogs.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace zorv {
namespace download_utils {
namespace {

// Returned by reference so that the setter can replace the stored function. While it is empty,
// pickSaveTarget opens the real dialog.
ZorvDownloadUtils::SavePicker &savePicker() {
    static ZorvDownloadUtils::SavePicker picker;
    return picker;
}

int &stallTimeoutMs() {
    static int milliseconds = editor::ZorvAssetsFileManager::kStallTimeoutMs;
    return milliseconds;
}

// One client for every download, ended with the application (a download still waiting then
// has its thread stopped before the application tears itself down): a reply is deleted later
// than the coroutine that awaited it ends.
QNetworkAccessManager &network() {
    // The pointer clears itself when the manager is destroyed, so a later call builds a new one
    // instead of returning a dangling reference.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = newHttpClient().release();
    return *manager;
}

QString pickSaveTarget(const QString &suggestedName) {
    if (const ZorvDownloadUtils::SavePicker &picker = savePicker())
        return picker(suggestedName);
    return ui::saveFileName(nullptr, QString(), suggestedName);
}

// The text is stored as UTF-8, so whoever shows what() has to decode it with QString::fromUtf8.
ZorvDownloadError downloadError(const QString &reason) {
    return ZorvDownloadError((QStringLiteral("下载失败: ") + reason).toStdString());
}

} // namespace
} // namespace download_utils

void ZorvDownloadUtils::setSavePickerForTests(SavePicker picker) { download_utils::savePicker() = std::move(picker); }

// Negative values restore the default as well as 0, so a caller cannot set an interval that fires
// at once.
void ZorvDownloadUtils::setStallTimeoutMsForTests(int milliseconds) {
    download_utils::stallTimeoutMs() =
        milliseconds > 0 ? milliseconds : editor::ZorvAssetsFileManager::kStallTimeoutMs;
}

QCoro::Task<> ZorvDownloadUtils::downloadPickFile(ZorvFile file) {
    const QString target = download_utils::pickSaveTarget(editor::FileUtils::getFileName(file.name));
    if (target.isEmpty())
        co_return;
    co_await downloadFile(std::move(file), target);
}

// Both parameters are taken by value: they live in the coroutine frame and stay valid across the
// waits below.
QCoro::Task<> ZorvDownloadUtils::downloadFile(ZorvFile file, QString targetPath) {
    using namespace download_utils;
    if (targetPath.isEmpty() || !file.url || file.url->isEmpty())
        co_return;
    const QUrl url(*file.url);
    const QString scheme = url.scheme().toLower();
    // The address comes from a server record: nothing but the web is fetched.
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw downloadError(QStringLiteral("只支持 http 和 https 地址: ") + *file.url);

    QNetworkRequest request(url);
    // A 302 stays the final answer and ends below as an HTTP 302 error, instead of leading to an
    // address the check above has not seen.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // An HTTPS request loads the TLS back end: the first time, on the pool.
    co_await loadTlsBackEndAsideFor(url);
    HttpReplyHandle reply(network().get(request));
    // Every byte goes to a temporary file beside the target, which takes the
    // target's place only when the whole body has arrived.
    QSaveFile output(targetPath);
    // Set by the handlers, read after the wait. An aborted reply reports only that it was
    // cancelled, so the real cause has to be kept here.
    bool opened = false;
    bool stalled = false;
    QString writeError;
    // Declared after the file and the flags, hence destroyed before them: no handler can still run
    // on references to them.
    QObject context; // the connections below end with this coroutine

    // The two timers take turns. This one covers the time until the request is sent; the stall
    // timer then takes over and restarts at each sign of life. With a 30 s limit, chunks at 10 s
    // and 35 s keep the download going, while a 30 s gap ends it.
    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    QTimer stallTimer;
    stallTimer.setSingleShot(true);
    stallTimer.setInterval(stallTimeoutMs());
    // No flag is set here: without an answer there is no status, and the missing-status branch
    // below reports it.
    QObject::connect(&connectTimer, &QTimer::timeout, &context, [r = reply.get()] { r->abort(); });
    QObject::connect(&stallTimer, &QTimer::timeout, &context, [&stalled, r = reply.get()] {
        // Set before abort(), which can finish the reply at once and so let the waiting code read
        // the flag.
        stalled = true;
        r->abort();
    });
    QObject::connect(reply.get(), &QNetworkReply::requestSent, &context, [&connectTimer, &stallTimer] {
        connectTimer.stop();
        stallTimer.start();
    });
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &context, [&stallTimer] { stallTimer.start(); });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &context,
                     [&output, &opened, &writeError, &stallTimer, r = reply.get()] {
                         stallTimer.start();
                         if (!writeError.isEmpty())
                             return;
                         if (r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
                             r->abort(); // nothing of another answer is written
                             return;
                         }
                         // The file is opened with the first bytes of a 200 answer, so a 404
                         // creates no temporary file. Unbuffered, a full disk shows up in the
                         // write itself.
                         if (!opened) {
                             if (!output.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
                                 writeError = output.errorString();
                                 r->abort();
                                 return;
                             }
                             opened = true;
                         }
                         const QByteArray chunk = r->readAll();
                         if (output.write(chunk) != chunk.size()) {
                             writeError = output.errorString();
                             r->abort();
                         }
                     });
    connectTimer.start(editor::ZorvAssetsFileManager::kConnectTimeoutMs);
    if (!reply->isFinished())
        co_await qCoro(reply.get()).waitForFinished();
    connectTimer.stop();
    stallTimer.stop();

    // The handlers' own causes come first. A stall halfway through a 200 body leaves the status at
    // 200 and the reply marked as cancelled, so the later checks would hide the reason.
    if (stalled)
        throw downloadError(QStringLiteral("%1 毫秒内没有收到数据: ").arg(stallTimeoutMs()) + *file.url);
    if (!writeError.isEmpty())
        throw downloadError(QStringLiteral("无法写入文件: ") + writeError + QStringLiteral(", path = ") + targetPath);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw downloadError(reply->errorString());
    if (status.toInt() != 200)
        throw downloadError(QStringLiteral("服务器返回 HTTP %1").arg(status.toInt()));
    // A body cut off by the network is no file to keep.
    if (reply->error() != QNetworkReply::NoError)
        throw downloadError(reply->errorString());
    // An empty 200 body brings no chunk to open the file with; it is opened here so that the
    // result is an empty file.
    if (!opened) {
        if (!output.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            throw downloadError(QStringLiteral("无法写入文件: ") + output.errorString() + QStringLiteral(", path = ") +
                                targetPath);
        opened = true;
    }
    // Takes what arrived after the last readyRead. A short write skips commit(), and an
    // uncommitted QSaveFile discards its temporary file when destroyed.
    const QByteArray rest = reply->readAll();
    if (output.write(rest) != rest.size() || !output.commit())
        throw downloadError(QStringLiteral("无法写入文件: ") + output.errorString() + QStringLiteral(", path = ") +
                            targetPath);
}

} // namespace zorv
