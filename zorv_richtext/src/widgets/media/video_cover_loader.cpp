/*
 * Downloads cover pictures over HTTP or HTTPS and decodes them at about the size of their frame.
 * load() lists the request, start() waits for the TLS back end where one is needed, and send()
 * issues it; a redirect goes through start() again. finish() reports the image, or a null one on
 * failure, while cancel() and the destructor end a load without a report. The network handlers
 * hold a load weakly, so its place in _loads keeps it alive.
 */
#include "widgets/media/video_cover_loader.h"
#include "zorvline_shared/tls_back_end.h"

#include <QBuffer>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace zorv::richtext {

// One request across all its redirects: reply and bytes belong to the current hop, redirects
// counts the hops. Once done is set, late signals are ignored.
struct VideoCoverLoader::Load {
    quint64 id = 0;
    QSize frame;
    Callback callback;
    QPointer<QNetworkReply> reply;
    QByteArray bytes;
    int redirects = 0;
    bool done = false;
};

VideoCoverLoader::VideoCoverLoader(VideoCoverLoaderLimits limits, QObject *parent)
    : QObject(parent), _limits(limits), _network(new QNetworkAccessManager(this)) {}

VideoCoverLoader::~VideoCoverLoader() {
    for (const auto &load : _loads) {
        // Set before the abort, because abort() emits finished; its handler would otherwise call
        // finish() and erase from _loads while this loop walks it.
        load->done = true;
        if (load->reply)
            load->reply->abort();
    }
}

VideoCoverLoader &VideoCoverLoader::shared() {
    // Created at the first call and not deleted, so no destructor runs during the exit of the
    // process.
    static VideoCoverLoader *loader = new VideoCoverLoader;
    return *loader;
}

// Used for the first address and for each redirect target. A file path, a data URL or an address
// without a host is refused.
bool VideoCoverLoader::isFetchable(const QString &coverUrl) {
    const QUrl url(coverUrl.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

int VideoCoverLoader::activeLoads() const { return int(_loads.size()); }

QImage VideoCoverLoader::decode(const QByteArray &bytes, QSize frame, int allocationLimitMb) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Makes the reader refuse a picture whose unpacked pixels need more memory than this, however
    // small the file is.
    reader.setAllocationLimit(allocationLimitMb);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // For a 400 by 400 frame a 1920 by 1080 picture is decoded at 711 by 400. A 1000 by 100 one
    // would be enlarged to 4000 by 400, which boundedTo brings back to its own size. When the
    // reader can't tell the size beforehand, the picture is decoded unscaled.
    if (size.isValid() && !size.isEmpty() && frame.isValid() && !frame.isEmpty() &&
        (size.width() > frame.width() || size.height() > frame.height())) {
        // Scaled while decoding so that it covers the frame and no more.
        reader.setScaledSize(size.scaled(frame, Qt::KeepAspectRatioByExpanding).boundedTo(size));
    }
    // Gives a null image when the data can't be decoded, so the callback sees the same result as
    // after a failed download.
    QImage image = reader.read();
    return image;
}

quint64 VideoCoverLoader::load(const QString &coverUrl, QSize frame, Callback callback) {
    auto load = std::make_shared<Load>();
    load->id = _nextId++;
    load->frame = frame;
    load->callback = std::move(callback);
    _loads.push_back(load);
    // Put off to the event loop, so the caller has the id before the callback runs. If the load is
    // cancelled in between, finish() sees done and returns.
    if (!isFetchable(coverUrl)) {
        QTimer::singleShot(0, this, [this, load] { finish(load, {}); });
        return load->id;
    }
    start(load, QUrl(coverUrl.trimmed()));
    return load->id;
}

void VideoCoverLoader::start(const std::shared_ptr<Load> &load, const QUrl &url) {
    // An HTTPS request loads the TLS back end: the first time, on the pool.
    afterTlsBackEndLoadedFor(this, url, [this, weak = std::weak_ptr<Load>(load), url] {
        // The load may have been cancelled while the back end was loading; then no request is
        // sent.
        if (const auto l = weak.lock(); l && !l->done)
            send(l, url);
    });
}

void VideoCoverLoader::send(const std::shared_ptr<Load> &load, const QUrl &url) {
    QNetworkRequest request(url);
    // Redirects are followed here, one at a time, so each target's scheme is checked.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Limits the time without any data moving, not the whole download, and starts anew for each
    // redirect.
    request.setTransferTimeout(_limits.timeoutMs);
    QNetworkReply *reply = _network->get(request);
    load->reply = reply;
    // Drops what the redirecting reply may have sent as its body.
    load->bytes.clear();
    std::weak_ptr<Load> weak = load;
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, weak, reply] {
        const auto l = weak.lock();
        if (!l || l->done)
            return;
        // Stops early when the server announces too large a body. The header may be missing, so
        // the bytes that arrive are counted as well.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > _limits.maxBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, weak, reply] {
        const auto l = weak.lock();
        if (!l || l->done)
            return;
        l->bytes += reply->readAll();
        if (l->bytes.size() > _limits.maxBytes) {
            l->bytes.clear();
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, weak, reply] {
        // Comes before the checks so that the replies of cancelled loads are freed too.
        reply->deleteLater();
        const auto l = weak.lock();
        if (!l || l->done)
            return;
        l->bytes += reply->readAll();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() == QNetworkReply::NoError && status >= 300 && status < 400) {
            // The target may be relative, so it is resolved against the current address. With a
            // limit of 3, the fourth redirect ends the load.
            const QUrl target = reply->url().resolved(reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl());
            if (++l->redirects > _limits.maxRedirects || !isFetchable(target.toString())) {
                finish(l, {});
                return;
            }
            start(l, target);
            return;
        }
        if (reply->error() != QNetworkReply::NoError || status != 200 || l->bytes.size() > _limits.maxBytes) {
            finish(l, {});
            return;
        }
        finish(l, decode(l->bytes, l->frame, _limits.allocationLimitMb));
    });
}

void VideoCoverLoader::finish(const std::shared_ptr<Load> &load, const QImage &image) {
    if (load->done)
        return;
    // Marked done and taken off the list before the callback, which may therefore start or cancel
    // other loads.
    load->done = true;
    load->bytes.clear();
    _loads.erase(std::remove(_loads.begin(), _loads.end(), load), _loads.end());
    if (load->callback)
        load->callback(image);
}

// The callback is not called, and an unknown id does nothing. As in the destructor, done is set
// before the abort so that the finished handler leaves the list alone.
void VideoCoverLoader::cancel(quint64 loadId) {
    for (const auto &load : _loads)
        if (load->id == loadId) {
            load->done = true;
            if (load->reply)
                load->reply->abort();
            // load refers to an element of the vector that std::remove overwrites as it goes, so
            // the search needs a copy to compare with.
            std::shared_ptr<Load> keep = load;
            _loads.erase(std::remove(_loads.begin(), _loads.end(), keep), _loads.end());
            return;
        }
}

// Uses the last path segment that is not blank, so a path of /covers/a.png/ gives "Cover: a.png"
// and a query is left out. Without such a segment the whole trimmed text is shown.
QString videoCoverLabel(const QString &coverUrl) {
    const QString trimmed = coverUrl.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("Cover");
    const QUrl url(trimmed, QUrl::StrictMode);
    if (url.isValid()) {
        const QStringList segments = url.path().split(QLatin1Char('/'));
        for (auto it = segments.rbegin(); it != segments.rend(); ++it)
            if (!it->trimmed().isEmpty())
                return QStringLiteral("Cover: ") + *it;
    }
    return QStringLiteral("Cover: ") + trimmed;
}

} // namespace zorv::richtext
