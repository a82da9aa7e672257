/*
 * Fetches and decodes pictures off the event loop and answers them through callbacks. A load looks
 * in the cache first, then joins a running read of the same key, and only then starts its own
 * read. Remote sources pass through the network code and its limits before their bytes reach the
 * worker; files and data URIs go straight there. Every route ends in one finish step, which fills
 * the cache and releases the waiting callbacks. The cache and the pending table have no lock, so
 * they are touched only on the loader's own thread.
 */
#include "parts/editor/richtext/zorv_line_media_image_loader.h"

#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/on_worker.h"
#include "zorvline_shared/tls_back_end.h"

#include <QBuffer>
#include <QCache>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace zorv {

// State behind the loader. A key is in `pending` exactly while a read for it runs, and its list
// holds everyone waiting for that read.
struct ZorvLineMediaImageLoader::Private {
    Limits limits;
    QNetworkAccessManager *network = nullptr;
    QCache<QString, QImage> cache{96 * 1024}; // cost in KiB
    QHash<QString, std::vector<std::function<void(const QImage &)>>> pending;
};

namespace {

// The kind is part of the key, so the same string used as a file path and as an address gives two
// entries, for example "0:a.png" and "1:a.png".
QString mediaImageCacheKey(ZorvLineMediaImageLoader::SourceKind kind, const QString &source) {
    return QString::number(int(kind)) + u':' + source;
}

// The bytes of a data URI ("data:image/…;base64,…" or percent-encoded); empty when malformed.
QByteArray mediaImageDataUriBytes(const QString &source) {
    const QString trimmed = source.trimmed();
    const qsizetype comma = trimmed.indexOf(u',');
    if (comma < 0)
        return {};
    const QString header = trimmed.left(comma).toLower();
    const QByteArray payload = trimmed.mid(comma + 1).toLatin1();
    if (header.endsWith(QStringLiteral(";base64"))) {
        // Strict decoding: one bad character gives an empty array instead of a half-decoded
        // picture, and decode() turns empty bytes into a null image.
        auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
        return decoded ? *decoded : QByteArray();
    }
    return QByteArray::fromPercentEncoding(payload);
}

} // namespace

ZorvLineMediaImageLoader::ZorvLineMediaImageLoader(Limits limits, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>()) {
    d->limits = limits;
    d->network = new QNetworkAccessManager(this);
}

ZorvLineMediaImageLoader::ZorvLineMediaImageLoader() : ZorvLineMediaImageLoader(Limits{}) {}

ZorvLineMediaImageLoader::~ZorvLineMediaImageLoader() = default;

ZorvLineMediaImageLoader &ZorvLineMediaImageLoader::shared() {
    // Never deleted, so the shared loader stays valid for nodes that are destroyed late during
    // shutdown.
    static auto *loader = new ZorvLineMediaImageLoader();
    return *loader;
}

// Returns a QImage sharing its pixels with the cache entry, so the result stays usable after that
// entry is evicted or cleared.
QImage ZorvLineMediaImageLoader::cached(SourceKind kind, const QString &source) const {
    const QImage *image = d->cache.object(mediaImageCacheKey(kind, source));
    return image ? *image : QImage();
}

// Leaves `pending` alone: a read that is already running still answers, and puts its picture into
// the emptied cache.
void ZorvLineMediaImageLoader::clearCache() { d->cache.clear(); }

namespace {

QImage mediaImageRead(QIODevice &device, const ZorvLineMediaImageLoader::Limits &limits) {
    QImageReader reader(&device);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(limits.allocationLimitMb);
    const QSize size = reader.size();
    // The size is asked before any pixels are read, so a format that can scale while decoding
    // never builds the full picture. With a limit of 2048, 4096x3072 becomes 2048x1536; smaller
    // pictures are not enlarged.
    if (size.isValid() && std::max(size.width(), size.height()) > limits.maxDimension)
        reader.setScaledSize(size.scaled(limits.maxDimension, limits.maxDimension, Qt::KeepAspectRatio));
    return reader.read();
}

// Decodes on a worker and answers on the event loop; a throw answers a null image.
void mediaImageOnWorker(std::function<QImage()> work, std::function<void(const QImage &)> finish) {
    // `finish` must run even after a throw: it is what removes the key from `pending`, and without
    // it later loads of that key would wait forever.
    fireAndForget([work = std::move(work), finish = std::move(finish)]() -> QCoro::Task<> {
        QImage image;
        try {
            image = co_await onWorker(work);
        } catch (...) {
        }
        finish(image);
    });
}

} // namespace

// Uses no loader state, which is why it can run on a worker.
QImage ZorvLineMediaImageLoader::decode(const QByteArray &bytes, const Limits &limits) {
    if (bytes.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return mediaImageRead(buffer, limits);
}

void ZorvLineMediaImageLoader::load(SourceKind kind, const QString &source, std::function<void(const QImage &)> callback) {
    const QString key = mediaImageCacheKey(kind, source);
    if (const QImage *image = d->cache.object(key)) {
        // A hit is answered by a zero timer to keep the promise that the callback never runs
        // inside load(). The image is captured by value because the entry may be evicted before
        // the timer fires.
        QTimer::singleShot(0, this, [callback = std::move(callback), image = *image] { callback(image); });
        return;
    }
    auto found = d->pending.find(key);
    if (found != d->pending.end()) {
        found->push_back(std::move(callback));
        return;
    }
    // Creating the entry marks the read as running; from here on each path has to end in `finish`.
    d->pending[key].push_back(std::move(callback));

    // The worker may answer after the loader is gone, so `finish` tests this pointer before it
    // touches any state.
    QPointer<ZorvLineMediaImageLoader> self(this);
    const Limits limits = d->limits;
    auto finish = [self, key](const QImage &image) {
        if (!self)
            return;
        // Failures are not cached, so a later load tries again. The cost is in KiB and at least 1:
        // a 2048x1536 picture at 4 bytes a pixel costs 12288, and eight of those fill the cache.
        if (!image.isNull())
            self->d->cache.insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
        // Taken out before the calls, so a callback may call load() for the same key without
        // changing the list being walked.
        const auto callbacks = self->d->pending.take(key);
        for (const auto &cb : callbacks)
            cb(image);
    };

    if (kind == SourceKind::remote) {
        const QUrl url(source);
        const QString scheme = url.scheme().toLower();
        if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) {
            // Refused schemes also answer later and through `finish`, which clears the pending
            // entry.
            QTimer::singleShot(0, this, [finish] { finish(QImage()); });
            return;
        }
        // An HTTPS request loads the TLS back end: the first time, on the pool.
        afterTlsBackEndLoadedFor(this, url, [this, url, limits, finish] {
            QNetworkRequest request(url);
            request.setTransferTimeout(limits.timeoutMs);
            request.setMaximumRedirectsAllowed(limits.maxRedirects);
            request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
            // A redirect to https goes on once the back end is loaded.
            QNetworkReply *reply = sendFollowingRedirectsAfterTlsLoad(
                *d->network, request, [this](const QNetworkRequest &sent) { return d->network->get(sent); });
            QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl &target) {
                const QString s = target.scheme().toLower();
                if (s != QStringLiteral("http") && s != QStringLiteral("https"))
                    reply->abort();
            });
            // `total` is -1 when the server gives no length, so the received count is tested as
            // well; a known length that is too large stops the transfer early.
            QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, limits](qint64 received, qint64 total) {
                if (received > limits.maxBytes || total > limits.maxBytes)
                    reply->abort();
            });
            // An aborted reply arrives here too, with an error set, so the time-out, scheme and
            // size aborts all become a null image.
            QObject::connect(reply, &QNetworkReply::finished, this, [reply, finish, limits] {
                reply->deleteLater();
                const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                if (reply->error() != QNetworkReply::NoError || status != 200) {
                    finish(QImage());
                    return;
                }
                const QByteArray bytes = reply->readAll();
                if (bytes.size() > limits.maxBytes) {
                    finish(QImage());
                    return;
                }
                mediaImageOnWorker([bytes, limits] { return decode(bytes, limits); }, finish);
            });
        });
        return;
    }

    // Everything is captured by value because this runs on the worker; the file is opened there
    // too, which keeps disk access off the event loop.
    std::function<QImage()> work = [kind, source, limits]() -> QImage {
        if (kind == SourceKind::dataUri)
            return decode(mediaImageDataUriBytes(source), limits);
        QFile file(source);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return mediaImageRead(file, limits);
    };
    mediaImageOnWorker(std::move(work), finish);
}

} // namespace zorv
