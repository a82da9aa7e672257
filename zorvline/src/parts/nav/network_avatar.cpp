#include "parts/nav/network_avatar.h"
#include "moc_network_avatar.cpp"

#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/icons/lucide_icon.h"
#include "zorvline_shared/tls_back_end.h"

#include <QBuffer>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

#include <cmath>

namespace zorv {

NetworkAvatar::NetworkAvatar(QString url, double diameter, double placeholderDiameter, double placeholderIconSize,
                             QWidget *parent)
    : QWidget(parent), _url(std::move(url)), _diameter(diameter),
      _placeholderDiameter(placeholderDiameter > 0 ? placeholderDiameter : diameter), _iconSize(placeholderIconSize) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    const QUrl address(_url);
    // A picture from the network: no local files, data or other schemes behind an address from a server.
    const QString scheme = address.scheme().toLower();
    if (_url.isEmpty() || !address.isValid() || (scheme != u"http" && scheme != u"https")) {
        _failed = true;
        return;
    }
    // An HTTPS request loads the TLS back end: the first time, on the pool.
    afterTlsBackEndLoadedFor(this, address, [this, address] { get(address); });
}

void NetworkAvatar::get(const QUrl &address) {
    // A manager of its own, deleted with the view, so its thread never outlives the program.
    _network = new QNetworkAccessManager(this);
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(15000);
    QNetworkReply *reply = sendFollowingRedirectsAfterTlsLoad(
        *_network, request, [this](const QNetworkRequest &sent) { return _network->get(sent); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finish(reply); });
    // A body larger than an avatar ever is (announced or arriving) is not read on.
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64 total) {
        if (received > kMaxBodyBytes || total > kMaxBodyBytes)
            reply->abort();
    });
}

NetworkAvatar::~NetworkAvatar() {
    if (_network) {
        for (QNetworkReply *reply : _network->findChildren<QNetworkReply *>())
            reply->abort();
        delete _network;
    }
}

void NetworkAvatar::finish(QNetworkReply *reply) {
    reply->deleteLater();
    QImage image;
    if (reply->error() == QNetworkReply::NoError && reply->bytesAvailable() <= kMaxBodyBytes) {
        QByteArray body = reply->readAll();
        QBuffer buffer(&body);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // The header's size first: a small file may announce a picture too large to hold.
        const QSize size = reader.size();
        if (size.isValid() && size.width() <= kMaxImageSide && size.height() <= kMaxImageSide)
            image = reader.read();
    }
    _failed = image.isNull();
    _image = image;
    update();
    Q_EMIT loaded(!_failed);
}

QSize NetworkAvatar::sizeHint() const {
    const int side = int(std::ceil(std::max(_diameter, _placeholderDiameter)));
    return QSize(side, side);
}

void NetworkAvatar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const DesktopTheme &theme = currentDesktopTheme();
    const QPointF c = rect().center() + QPointF(0.5, 0.5);
    if (!_image.isNull()) {
        const QRectF box(c.x() - _diameter / 2, c.y() - _diameter / 2, _diameter, _diameter);
        QPainterPath circle;
        circle.addEllipse(box);
        p.fillPath(circle, DesktopLayoutTokens::neutralSurfaceSoftColor(theme));
        p.setClipPath(circle);
        // Cover-fitted: the shorter side fills the circle.
        const QSizeF scaled = QSizeF(_image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(c.x() - scaled.width() / 2, c.y() - scaled.height() / 2, scaled.width(), scaled.height()), _image);
        return;
    }
    const QRectF disc(c.x() - _placeholderDiameter / 2, c.y() - _placeholderDiameter / 2, _placeholderDiameter, _placeholderDiameter);
    p.setPen(Qt::NoPen);
    p.setBrush(DesktopLayoutTokens::neutralSurfaceSoftColor(theme));
    p.drawEllipse(disc);
    LucideIconRequest icon;
    icon.name = QStringLiteral("user-round");
    icon.size = _iconSize;
    icon.color = DesktopLayoutTokens::neutralMutedColor(theme);
    icon.devicePixelRatio = devicePixelRatioF();
    LucideIconRenderer::paint(p, QRectF(c.x() - _iconSize / 2, c.y() - _iconSize / 2, _iconSize, _iconSize), icon);
}

} // namespace zorv
