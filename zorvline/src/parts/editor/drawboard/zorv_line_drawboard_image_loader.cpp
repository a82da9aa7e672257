/*
 * Fetches the bytes of a picture from a web address or a local file and decodes them. Loading
 * prefers the address over the path; the fetch follows redirects itself so that each target can be
 * checked, and the file reader first waits for the allowed folders to be known. Limits, folders
 * and the network client are state shared by the whole process, so a space has to be allowed
 * before its files can be read. Failures travel as exceptions carrying the reason.
 */
#include "parts/editor/drawboard/zorv_line_drawboard_image_loader.h"

#include "parts/editor/richtext/zorv_line_media_space_folders.h"
#include "zorvline_shared/http_handles.h"
#include "zorvline_shared/tls_back_end.h"

#include <QCoro/QCoroSignal>
#include <QFile>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include <stdexcept>

namespace zorv {

namespace {

// The network pointer does not own its client and turns null when the client is destroyed, upon
// which the next request creates another.
struct DrawboardLoaderState {
    ZorvLineDrawboardImageLoader::Limits limits;
    QHash<QString, std::shared_ptr<ZorvLineMediaSpaceFolders>> spaces;
    std::shared_ptr<ZorvLineMediaSpaceFolders> extra;
    QPointer<QNetworkAccessManager> network;
};

// This name is also the key by which a repeated registration is recognised.
const QString kLoaderName = QStringLiteral("drawboard");

DrawboardLoaderState &drawboardLoaderState() {
    static DrawboardLoaderState state;
    return state;
}

QNetworkAccessManager &drawboardNetwork() {
    DrawboardLoaderState &s = drawboardLoaderState();
    if (!s.network)
        s.network = newHttpClient().release(); // ended with the application
    return *s.network;
}

bool drawboardWebScheme(const QUrl &url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace

std::shared_ptr<ZorvLineDrawboardImageLoader> ZorvLineDrawboardImageLoader::shared() {
    static const auto loader = std::make_shared<ZorvLineDrawboardImageLoader>();
    return loader;
}

void ZorvLineDrawboardImageLoader::ensureRegistered(draw::ImageLoaderRegistry &registry) {
    // Asked of the registry itself: a registry made where a closed board's was is a new one.
    if (registry.debugNames().contains(kLoaderName))
        return;
    registry.ensureBuiltInsRegistered();
    registry.registerLoader(shared(), kLoaderName);
}

// A space already known keeps its folders object and is not loaded again. Loading may still be
// under way on return; readFile waits for it.
void ZorvLineDrawboardImageLoader::allowSpace(const QString &spaceId) {
    DrawboardLoaderState &s = drawboardLoaderState();
    if (!s.spaces.contains(spaceId))
        s.spaces.insert(spaceId, ZorvLineMediaSpaceFolders::load(spaceId));
}

// Replaces the earlier extra folders, and an empty list clears them; the folders of spaces are
// untouched.
void ZorvLineDrawboardImageLoader::allowFolders(const QStringList &folders) {
    drawboardLoaderState().extra = folders.isEmpty() ? nullptr : ZorvLineMediaSpaceFolders::ofFolders(folders);
}

void ZorvLineDrawboardImageLoader::setLimits(Limits limits) { drawboardLoaderState().limits = limits; }
ZorvLineDrawboardImageLoader::Limits ZorvLineDrawboardImageLoader::limits() { return drawboardLoaderState().limits; }

// Looks only at whether a source is given. An address with another scheme passes here and is
// refused in fetchUrl.
bool ZorvLineDrawboardImageLoader::supports(const draw::ImageSource &source) const {
    return (source.url && !source.url->isEmpty()) || (source.filePath && !source.filePath->isEmpty());
}

// The source is taken by value so that it lives in the coroutine across the waits. A failed fetch
// does not fall back to the file path.
QCoro::Task<QImage> ZorvLineDrawboardImageLoader::load(draw::ImageSource source) {
    QByteArray bytes;
    if (source.url && !source.url->isEmpty())
        bytes = co_await fetchUrl(*source.url);
    else if (source.filePath && !source.filePath->isEmpty())
        bytes = co_await readFile(*source.filePath);
    else
        throw std::runtime_error("no image source");
    co_return draw::ImageLoaderRegistry::decodeBytes(bytes);
}

QCoro::Task<QByteArray> ZorvLineDrawboardImageLoader::fetchUrl(QString text) {
    // Copied once, so a change of limits does not affect a fetch already running.
    const Limits limits = ZorvLineDrawboardImageLoader::limits();
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || !drawboardWebScheme(url) || url.host().isEmpty())
        throw std::runtime_error("only http and https addresses are fetched");
    // The counter holds the redirects followed so far: with a maximum of 5 there are at most six
    // requests, and a redirect answered to the sixth fails.
    for (int redirects = 0;; ++redirects) {
        QNetworkRequest request(url);
        request.setTransferTimeout(limits.timeoutMs);
        // With Qt following redirects itself, the target could not be checked below before it is
        // contacted.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // An HTTPS request loads the TLS back end: the first time, on the pool.
        co_await loadTlsBackEndAsideFor(url);
        // The reply can be destroyed during the wait, for instance along with its manager; the
        // guarded pointer shows that afterwards.
        QPointer<QNetworkReply> reply = drawboardNetwork().get(request);
        // Aborting gives the same error code as a time-out, so this flag tells the two apart.
        auto oversize = std::make_shared<bool>(false);
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, limits, oversize](qint64 received, qint64 total) {
            // An unknown total is reported as -1 and never trips the limit; the received count
            // then does the work.
            if (received > limits.maxBytes || total > limits.maxBytes) {
                *oversize = true;
                reply->abort();
            }
        });
        // A reply that has already finished does not signal again, and waiting for it would never
        // end.
        if (!reply->isFinished())
            co_await qCoro(reply.data(), &QNetworkReply::finished);
        if (!reply)
            throw std::runtime_error("request cancelled");
        // Scheduled before the checks so that each exit below frees the reply. It stays usable,
        // since nothing waits again in this round.
        reply->deleteLater();
        if (*oversize)
            throw std::runtime_error("image larger than the limit");
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 300 && status < 400) {
            // A relative target such as /img/b.png is resolved against the current address.
            const QUrl target = url.resolved(reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl());
            if (!drawboardWebScheme(target) || target.host().isEmpty())
                throw std::runtime_error("redirected to an address that is not http or https");
            if (redirects >= limits.maxRedirects)
                throw std::runtime_error("too many redirects");
            url = target;
            continue;
        }
        if (reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError)
            throw std::runtime_error("image request timed out");
        // Status 0 means that no HTTP answer came, so Qt's own text is used; a 404 is reported
        // below by its number.
        if (reply->error() != QNetworkReply::NoError && status == 0)
            throw std::runtime_error(reply->errorString().toStdString());
        if (status < 200 || status > 299)
            throw std::runtime_error("HTTP " + std::to_string(status));
        const QByteArray bytes = reply->readAll();
        // Progress signals need not report each step, so the final size is checked as well.
        if (bytes.size() > limits.maxBytes)
            throw std::runtime_error("image larger than the limit");
        co_return bytes;
    }
}

QCoro::Task<QByteArray> ZorvLineDrawboardImageLoader::readFile(QString path) {
    DrawboardLoaderState &s = drawboardLoaderState();
    // A copy of the list, because the shared map may change while this coroutine waits.
    QList<std::shared_ptr<ZorvLineMediaSpaceFolders>> folders = s.spaces.values();
    if (s.extra)
        folders.append(s.extra);
    for (const auto &f : folders) {
        if (!f->isReady())
            co_await f->ready();
    }
    // Any one folder set is enough. With none allowed the list is empty and the path is refused.
    const bool inside = std::any_of(folders.begin(), folders.end(), [&](const auto &f) { return f->contains(path); });
    if (!inside)
        throw std::runtime_error("the file is not inside the space's folders");
    QFile file(path);
    // A missing file has size 0, passes this test and fails at opening with its proper reason.
    if (file.size() > s.limits.maxBytes)
        throw std::runtime_error("image larger than the limit");
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(file.errorString().toStdString());
    // One byte beyond the limit is requested, so a file that has grown since the size check is
    // noticed without reading it all.
    QByteArray bytes = file.read(s.limits.maxBytes + 1);
    if (bytes.size() > s.limits.maxBytes)
        throw std::runtime_error("image larger than the limit");
    co_return bytes;
}

} // namespace zorv
