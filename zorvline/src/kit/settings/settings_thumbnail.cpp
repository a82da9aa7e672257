/*
 * Loads pictures scaled down for display and shows them in a view with rounded corners. The view
 * asks for a picture once it is visible and has a size; load() runs decode() through onWorker, and
 * the result comes back with a ticket that tells the view whether it is still wanted. Decoded
 * pictures go into one cache shared by the views and guarded by a mutex.
 */
#include "kit/settings/settings_thumbnail.h"
#include "moc_settings_thumbnail.cpp"

#include "kit/desktop/desktop_layout_tokens.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/on_worker.h"

#include <QCache>
#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <atomic>

namespace zorv {

namespace {

std::atomic<int> &settingsThumbnailDecodes() {
    static std::atomic<int> n{0};
    return n;
}

// Must be held for any access to the cache, since decode() can run on several threads and QCache
// does no locking of its own.
QMutex &settingsThumbnailLock() {
    static QMutex m;
    return m;
}

QCache<QString, QImage> &settingsThumbnailCache() {
    // About 48 MB of decoded pictures.
    static QCache<QString, QImage> cache(48 * 1024);
    return cache;
}

// Modification time and file size are part of the key, so a rewritten file misses its old entry,
// which stays until the cache evicts it.
QString settingsThumbnailKey(const QString &path, const QSize &box) {
    const QFileInfo info(path);
    return path + u'|' + QString::number(box.width()) + u'x' + QString::number(box.height()) + u'|' +
           QString::number(info.lastModified().toMSecsSinceEpoch()) + u'|' + QString::number(info.size());
}

} // namespace

int SettingsThumbnails::decodeCount() { return settingsThumbnailDecodes().load(); }

QImage SettingsThumbnails::decode(const QString &path, const QSize &box) {
    if (path.isEmpty() || box.isEmpty())
        return {};
    const QString key = settingsThumbnailKey(path, box);
    {
        // The hit is copied while the lock is held, because another insert may delete the cached
        // object. The lock is dropped before decoding so that a slow file does not hold up others;
        // two threads may then decode the same picture, and the later insert replaces the earlier.
        QMutexLocker hold(&settingsThumbnailLock());
        if (QImage *hit = settingsThumbnailCache().object(key))
            return *hit;
    }
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // The header's size decides: a picture too large is never decoded.
    if (!full.isValid() || qint64(full.width()) * full.height() > maxPixels)
        return {};
    // Decoded at about the size shown (decoders that can scale do so while reading).
    QSize target = full.scaled(box, Qt::KeepAspectRatioByExpanding);
    // A picture of 4000 × 3000 for a box of 400 × 400 is read at 533 × 400. One of 200 × 150 would
    // have to grow, so it is read at its own size and enlarged when painted.
    if (target.width() > full.width() || target.height() > full.height())
        target = full;
    reader.setScaledSize(target.expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    // Counts failed reads too, but not cache hits or files turned away by their header.
    ++settingsThumbnailDecodes();
    if (image.isNull())
        return {};
    // QPainter draws these two formats fastest, so the conversion is done once here and not at
    // each paint.
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    QMutexLocker hold(&settingsThumbnailLock());
    // The cost is in KB: 533 × 400 at 4 bytes makes 832. The minimum of 1 keeps tiny pictures from
    // counting as free. The cache owns the new object.
    settingsThumbnailCache().insert(key, new QImage(image), int(std::max<qint64>(1, image.sizeInBytes() / 1024)));
    return image;
}

QCoro::Task<QImage> SettingsThumbnails::load(QString path, QSize box) {
    std::function<QImage()> work = [path, box] { return decode(path, box); };
    QImage image;
    try {
        // Any exception becomes a null image, so callers have a single kind of failure to handle.
        image = co_await onWorker(std::move(work));
    } catch (...) {
        image = QImage();
    }
    co_return image;
}

// ---- view

SettingsImageView::SettingsImageView(QString path, QString placeholderIcon, double placeholderSize, double radius, QWidget *parent)
    : SettingsPainted(parent), _path(std::move(path)), _placeholder(std::move(placeholderIcon)), _placeholderSize(placeholderSize),
      _radius(radius) {}

void SettingsImageView::setPath(const QString &path) {
    if (path == _path)
        return;
    _path = path;
    _image = QImage();
    _failed = false;
    // An invalid size never equals a real box, so request() loads the new path even at an
    // unchanged size.
    _requested = QSize();
    request();
    update();
}

void SettingsImageView::setPlaceholderColors(SettingsColor background, SettingsColor icon) {
    _background = std::move(background);
    _icon = std::move(icon);
    update();
}

void SettingsImageView::showEvent(QShowEvent *) { request(); }
void SettingsImageView::resizeEvent(QResizeEvent *) { request(); }

namespace {
QCoro::Task<> settingsImageViewLoad(QPointer<SettingsImageView> view, QString path, QSize box, int ticket,
                                    std::function<void(SettingsImageView *, QImage, int)> done) {
    QImage image = co_await SettingsThumbnails::load(path, box);
    // The view may have been destroyed during the wait; the QPointer is null then and the picture
    // is dropped.
    if (view)
        done(view, std::move(image), ticket);
}
} // namespace

// Called on show, resize and path changes; a hidden or empty view returns early and is served by a
// later event. The box is remembered before the outcome is known, so a failed file is not retried
// at the same size.
void SettingsImageView::request() {
    if (!isVisible() || width() <= 0 || height() <= 0)
        return;
    const QSize box = (QSizeF(size()) * devicePixelRatioF()).toSize();
    if (box == _requested)
        return;
    _requested = box;
    // The ticket is raised even when the file turns out to be missing, so a load still running for
    // an earlier request is ignored when it ends.
    const int ticket = ++_ticket;
    if (_path.isEmpty() || !QFileInfo(_path).isFile()) {
        _failed = true;
        update();
        return;
    }
    fireAndForget(settingsImageViewLoad(this, _path, box, ticket, [](SettingsImageView *v, QImage image, int t) {
        if (t != v->_ticket)
            return;
        v->_failed = image.isNull();
        v->_image = std::move(image);
        v->update();
    }));
}

void SettingsImageView::paintEvent(QPaintEvent *) {
    const DesktopTheme &t = currentDesktopTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), _radius, _radius);
    if (!_image.isNull()) {
        p.setClipPath(clip);
        // Cover: the picture's middle, scaled to fill the box.
        const QSizeF img = _image.size();
        // The larger ratio fills both sides: 400 × 400 in a view of 200 × 100 scales by 0.5 to 200
        // × 200, starts at y = -50, and the clip cuts the overhang.
        const double scale = std::max(width() / img.width(), height() / img.height());
        const QSizeF drawn = img * scale;
        p.drawImage(QRectF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2, drawn.width(), drawn.height()), _image);
        return;
    }
    p.fillPath(clip, _background ? _background(t) : DesktopLayoutTokens::neutralSurfaceSoftColor(t));
    // The configured icon appears after a failure, the general one while loading. An empty name
    // turns off both.
    if (!_placeholder.isEmpty()) {
        const QColor ink = _icon ? _icon(t) : DesktopLayoutTokens::faintColor(t);
        LucideIconRenderer::paint(p, QRectF((width() - _placeholderSize) / 2, (height() - _placeholderSize) / 2, _placeholderSize,
                                            _placeholderSize),
                                  LucideIconRequest{_failed ? _placeholder : QStringLiteral("image"), _placeholderSize, ink});
    }
}

} // namespace zorv
