/*
 * Renders SVG icons into tinted pixmaps and shows them in a fixed-size square widget. A paint goes
 * from LucideIcon through LucideIconRenderer::paint, which takes the ratio from the paint device,
 * to pixmap, which answers from the cache or renders from the stored SVG text. Both caches are
 * shared by the whole process and have no lock, and QPixmap belongs to the GUI thread, so calls
 * should stay there.
 */
#include "kit/icons/lucide_icon.h"
#include "moc_lucide_icon.cpp"

#include "kit/theme/desktop_theme_context.h"
#include "kit/icons/lucide_icons.h"

#include <QCache>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace zorv {
namespace {

// The texts stay until clearCache, while the pixmaps are evicted once their summed cost passes 32
// MiB.
struct LucideCaches {
    QHash<QString, QByteArray> texts; // resource path → SVG text (empty: no file)
    QCache<QString, QPixmap> pixmaps{32 * 1024}; // cost in KiB
};

LucideCaches &lucideCaches() {
    static LucideCaches caches;
    return caches;
}

bool lucideChangesStroke(const std::optional<double> &width) { return width && *width != 2.0; }

// Holds everything that affects the result. The ratio is needed beside the pixel count: size 24 at
// ratio 2 and size 48 at ratio 1 both take 48 pixels, but their pixmaps carry different ratios.
// Width 2 and no width share one entry.
QString lucidePixmapKey(const QString &path, const LucideIconRequest &r, int devicePixels) {
    return path + u'|' + QString::number(devicePixels) + u'|' +
           (r.color ? QString::number(r.color->rgba(), 16) : QStringLiteral("-")) + u'|' +
           (lucideChangesStroke(r.strokeWidth) ? LucideIcons::formatStrokeWidth(*r.strokeWidth) : QStringLiteral("2")) +
           u'|' + QString::number(r.devicePixelRatio);
}

} // namespace

QByteArray LucideIconRenderer::svgText(const QString &resourcePath) {
    auto &texts = lucideCaches().texts;
    auto it = texts.constFind(resourcePath);
    // An empty array counts as a hit too, so a missing file is looked for only once.
    if (it != texts.cend())
        return *it;
    QByteArray bytes;
    QFile file(resourcePath);
    // Tested first: opening a missing file would only fail, but the renderer would complain.
    if (file.exists() && file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    texts.insert(resourcePath, bytes);
    return bytes;
}

bool LucideIconRenderer::exists(const QString &name) {
    return !svgText(LucideIcons::resourcePath(name)).isEmpty();
}

QPixmap LucideIconRenderer::pixmap(const LucideIconRequest &request) {
    const qreal ratio = request.devicePixelRatio > 0 ? request.devicePixelRatio : 1;
    // Rounded up so the icon is never short of a pixel. The tiny subtraction absorbs
    // floating-point noise: 100 × 1.1 comes out slightly above 110 and would otherwise become 111.
    const int devicePixels = std::max(1, int(std::ceil(request.size * ratio - 1e-9)));
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
    if (!(request.size > 0) || !std::isfinite(request.size))
        return {};
    const QString path = LucideIcons::resourcePath(request.name);
    const QString key = lucidePixmapKey(path, request, devicePixels);
    auto &cache = lucideCaches().pixmaps;
    // QPixmap is implicitly shared, so this copy is cheap and outlives an eviction of the cache
    // entry.
    if (QPixmap *hit = cache.object(key))
        return *hit;

    QByteArray svg = svgText(path);
    QPixmap out;
    if (!svg.isEmpty()) {
        if (lucideChangesStroke(request.strokeWidth))
            svg = LucideIcons::withStrokeWidth(svg, *request.strokeWidth);
        QSvgRenderer renderer(svg);
        if (renderer.isValid()) {
            QImage image(devicePixels, devicePixels, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            // Scaled to fit the square with its proportions kept.
            QSizeF box = renderer.defaultSize();
            // An SVG that states no usable size is treated as a 24 × 24 drawing.
            if (box.isEmpty())
                box = QSizeF(24, 24);
            // A 24 × 12 drawing in a 48 pixel square becomes 48 × 24, and the bounds then start at
            // y = 12 to centre it.
            box.scale(devicePixels, devicePixels, Qt::KeepAspectRatio);
            const QRectF bounds((devicePixels - box.width()) / 2, (devicePixels - box.height()) / 2, box.width(),
                                box.height());
            renderer.render(&p, bounds);
            if (request.color) {
                p.setCompositionMode(QPainter::CompositionMode_SourceIn);
                p.fillRect(image.rect(), *request.color);
            }
            p.end();
            out = QPixmap::fromImage(std::move(image));
            out.setDevicePixelRatio(ratio);
        }
    }
    // Misses are cached too, so a missing name costs one look-up.
    cache.insert(key, new QPixmap(out), std::max(1, devicePixels * devicePixels * 4 / 1024));
    // The local copy is returned because QCache deletes an inserted object at once when its cost
    // exceeds the limit. A 48 pixel icon costs 48 × 48 × 4 / 1024 = 9.
    return out;
}

void LucideIconRenderer::paint(QPainter &painter, const QRectF &target, LucideIconRequest request) {
    if (painter.device())
        request.devicePixelRatio = painter.device()->devicePixelRatioF();
    const QPixmap pm = pixmap(request);
    if (pm.isNull())
        return;
    // The logical size follows from the rounded pixel count so that the pixmap is not rescaled.
    // Size 15 at ratio 1.5 needs 22.5 pixels, gets 23 and is drawn about 15.33 wide around the
    // target's centre.
    const QSizeF logical(pm.width() / pm.devicePixelRatio(), pm.height() / pm.devicePixelRatio());
    const QPointF topLeft(target.center().x() - logical.width() / 2, target.center().y() - logical.height() / 2);
    painter.drawPixmap(QRectF(topLeft, logical), pm, QRectF(pm.rect()));
}

int LucideIconRenderer::cachedCount() { return lucideCaches().pixmaps.count(); }

// Dropping the texts as well makes names that had no file be looked up again.
void LucideIconRenderer::clearCache() {
    lucideCaches().pixmaps.clear();
    lucideCaches().texts.clear();
}

// ---- LucideIcon ----

LucideIcon::LucideIcon(QString name, std::optional<double> size, std::optional<QColor> color,
                       std::optional<double> strokeWidth, QWidget *parent)
    : QWidget(parent), _name(std::move(name)), _size(size), _color(color), _strokeWidth(strokeWidth) {
    setAttribute(Qt::WA_TranslucentBackground);
    applySize();
}

void LucideIcon::applySize() {
    // A fractional size rounds the widget up, so 18.5 gives a side of 19 with the icon centred in
    // it.
    const int side = int(std::ceil(iconSize()));
    setFixedSize(side, side);
    updateGeometry();
}

void LucideIcon::setName(const QString &name) {
    if (name == _name)
        return;
    _name = name;
    update();
}

void LucideIcon::setColor(std::optional<QColor> color) {
    if (color == _color)
        return;
    _color = color;
    update();
}

void LucideIcon::setIconSize(std::optional<double> size) {
    _size = size;
    applySize();
    update();
}

void LucideIcon::setColorBuilder(std::function<QColor()> builder) {
    // Connected only when no builder was set, so swapping one builder for another adds no second
    // connection.
    if (!_colorBuilder && builder)
        connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
    _colorBuilder = std::move(builder);
    update();
}

void LucideIcon::setStrokeWidth(std::optional<double> width) {
    _strokeWidth = width;
    update();
}

QSize LucideIcon::sizeHint() const {
    const int side = int(std::ceil(iconSize()));
    return {side, side};
}

void LucideIcon::paintEvent(QPaintEvent *) {
    QPainter p(this);
    LucideIconRequest r;
    r.name = _name;
    r.size = iconSize();
    // The builder comes first, then the fixed colour, then the palette. A colour is thus always
    // set, and the widget never shows the SVG's own colours.
    r.color = _colorBuilder ? _colorBuilder() : _color ? *_color : palette().color(QPalette::WindowText);
    r.strokeWidth = _strokeWidth;
    LucideIconRenderer::paint(p, QRectF(rect()), r);
}

} // namespace zorv
