#include "features/account/ui/account_avatar.h"
#include "moc_account_avatar.cpp"

#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/desktop_keyboard_tap.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/icons/lucide_icon.h"
#include "zorvline_shared/http_handles.h"
#include "zorvline_shared/tls_back_end.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QImageReader>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace zorv {

// ---- the cache

AccountAvatarCache &AccountAvatarCache::instance() {
    static AccountAvatarCache cache;
    return cache;
}

AccountAvatarCache::AccountAvatarCache() = default;

QImage AccountAvatarCache::decode(const QByteArray &bytes, int keptSide) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    // Qt's allocation limit (process-wide, left as it is) holds for the read; the header's size
    // is checked first: a small file may announce a picture too large to hold.
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxImageSide || size.height() > kMaxImageSide)
        return {};
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (image.width() > keptSide || image.height() > keptSide)
        image = image.scaled(keptSide, keptSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

std::optional<QImage> AccountAvatarCache::image(const QString &url) {
    if (const auto it = _images.constFind(url); it != _images.cend())
        return *it;
    if (!_failed.contains(url) && !_loading.contains(url))
        fetch(url);
    return std::nullopt;
}

void AccountAvatarCache::keep(const QString &url, const QImage &image) {
    if (!_images.contains(url))
        _order.append(url);
    _images.insert(url, image);
    while (_order.size() > kKeptImages)
        _images.remove(_order.takeFirst());
}

void AccountAvatarCache::put(const QString &url, const QImage &image) {
    _failed.remove(url);
    keep(url, image);
    Q_EMIT finished(url, true);
}

void AccountAvatarCache::clear() {
    _images.clear();
    _order.clear();
    _failed.clear();
}

void AccountAvatarCache::settle(const QString &url, const QImage &image) {
    _loading.remove(url);
    if (image.isNull())
        _failed.insert(url);
    else
        keep(url, image);
    Q_EMIT finished(url, !image.isNull());
}

void AccountAvatarCache::fetch(const QString &url) {
    const QUrl address(url);
    // A picture from the network: no local files, data or other schemes behind an address from a server.
    const QString scheme = address.scheme().toLower();
    if (url.isEmpty() || !address.isValid() || (scheme != u"http" && scheme != u"https")) {
        _failed.insert(url);
        return;
    }
    _loading.insert(url);
    // An HTTPS request loads the TLS back end: the first time, on the pool.
    afterTlsBackEndLoadedFor(this, address, [this, url, address] { get(url, address); });
}

void AccountAvatarCache::get(const QString &url, const QUrl &address) {
    if (!_network) {
        if (httpClientsEnded()) {
            settle(url, QImage());
            return;
        }
        _network = newHttpClient().release();
    }
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(15000);
    QNetworkReply *reply = sendFollowingRedirectsAfterTlsLoad(
        *_network, request, [this](const QNetworkRequest &sent) { return _network->get(sent); });
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > kMaxBodyBytes || total > kMaxBodyBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError || reply->bytesAvailable() > kMaxBodyBytes) {
            settle(url, QImage());
            return;
        }
        const QByteArray body = reply->readAll();
        // Decoded on a worker: a large picture costs no frame of the UI thread.
        auto *watcher = new QFutureWatcher<QImage>(this);
        connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, url] {
            watcher->deleteLater();
            settle(url, watcher->result());
        });
        watcher->setFuture(QtConcurrent::run([body] { return decode(body, kKeptSide); }));
    });
}

// ---- the view

AccountAvatar::AccountAvatar(Settings settings, QWidget *parent) : QWidget(parent), _settings(std::move(settings)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    if (_settings.onClick) {
        setCursor(Qt::PointingHandCursor);
        makeKeyboardTappable(this, [this] { _settings.onClick(); }, _settings.diameter / 2);
    }
    connect(&AccountAvatarCache::instance(), &AccountAvatarCache::finished, this, [this](const QString &url, bool) {
        if (!_own && url == _url)
            refresh();
    });
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
}

QSize AccountAvatar::sizeHint() const {
    const int side = int(std::ceil(_settings.diameter));
    return QSize(side, side);
}

void AccountAvatar::setUrl(const QString &url) {
    if (!_own && url == _url && (!_image.isNull() || url.isEmpty()))
        return;
    _own = false;
    _url = url;
    refresh();
}

void AccountAvatar::setImage(const QImage &image) {
    _own = !image.isNull();
    _image = image;
    _scaled = QPixmap();
    if (!_own)
        refresh();
    update();
}

bool AccountAvatar::loadFailed() const {
    return !_own && (_url.isEmpty() || AccountAvatarCache::instance().hasFailed(_url));
}

void AccountAvatar::refresh() {
    _image = QImage();
    _scaled = QPixmap();
    if (!_url.isEmpty())
        _image = AccountAvatarCache::instance().image(_url).value_or(QImage());
    update();
}

void AccountAvatar::mouseReleaseEvent(QMouseEvent *event) {
    if (_settings.onClick && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        const std::function<void()> click = _settings.onClick;
        click();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void AccountAvatar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const DesktopTheme &theme = currentDesktopTheme();
    const double d = _settings.diameter;
    const QRectF box((width() - d) / 2, (height() - d) / 2, d, d);
    QPainterPath circle;
    circle.addEllipse(box);
    p.fillPath(circle, DesktopLayoutTokens::neutralSurfaceSoftColor(theme));
    if (!_image.isNull()) {
        // Scaled once (a smooth scale on every paint costs a frame's time on a busy machine).
        const qreal ratio = devicePixelRatioF();
        const QSize pixels(int(std::ceil(d * ratio)), int(std::ceil(d * ratio)));
        if (_scaled.isNull() || _scaled.size() != pixels) {
            const QImage cover = _image.scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            QImage round(pixels, QImage::Format_ARGB32_Premultiplied);
            round.fill(Qt::transparent);
            QPainter rp(&round);
            rp.setRenderHint(QPainter::Antialiasing);
            QPainterPath disc;
            disc.addEllipse(QRectF(QPointF(0, 0), QSizeF(pixels)));
            rp.setClipPath(disc);
            rp.drawImage(QPointF((pixels.width() - cover.width()) / 2.0, (pixels.height() - cover.height()) / 2.0), cover);
            rp.end();
            _scaled = QPixmap::fromImage(round);
            _scaled.setDevicePixelRatio(ratio);
        }
        p.drawPixmap(box.topLeft(), _scaled);
    } else {
        LucideIconRequest icon;
        icon.name = QStringLiteral("user-round");
        icon.size = _settings.iconSize;
        icon.color = _settings.iconColor ? _settings.iconColor() : DesktopLayoutTokens::mutedColor(theme);
        icon.devicePixelRatio = devicePixelRatioF();
        const double s = _settings.iconSize;
        LucideIconRenderer::paint(p, QRectF(box.center().x() - s / 2, box.center().y() - s / 2, s, s), icon);
    }
    if (_settings.borderColor) {
        p.setPen(QPen(_settings.borderColor(), 1));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

} // namespace zorv
