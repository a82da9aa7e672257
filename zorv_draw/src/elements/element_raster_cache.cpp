#include "zorv_draw/elements/element_raster_cache.h"

#include "zorv_draw/elements/canvas_element.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>

#include <cmath>
#include <list>
#include <utility>
#include <mutex>
#include <optional>

namespace zorv::draw::ElementRasterCache {

namespace {

// Larger elements are drawn directly: few of them fit on a screen, and their images
// would crowd out many small ones.
constexpr qint64 kMaxImagePixels = 1024 * 1024;
// Antialiased edges reach into the next pixel.
constexpr double kEdgePixels = 2;

// What an image depends on besides the element: the linear part of the device
// transform, its translation below one pixel, the painter's opacity and hints.
struct RasterKey {
    double m11, m12, m21, m22, fx, fy;
    double opacity;
    int hints;
    quint64 generation;
    bool operator==(const RasterKey &) const = default;
};

struct Entry;

struct CacheState {
    std::mutex mutex;
    std::list<Entry *> recent; // most recently used first
    qsizetype bytes = 0;
    qsizetype budget = qsizetype(64) * 1024 * 1024;
    bool enabled = true;
    // Making an image costs about two direct draws, so after a zoom settles the images
    // are made a share of each frame's time at a time rather than all in one long frame.
    QElapsedTimer clock;
    qint64 windowStart = 0;
    qint64 madeInWindow = 0; // nanoseconds
    qint64 makingShare = 6'000'000;
    // An element was painted from an image made at another scale, or its image waits for making time.
    bool laterFrameWanted = false;
};

constexpr qint64 kWindowNanoseconds = 16'000'000;

CacheState &state() {
    static CacheState s;
    return s;
}

struct Entry {
    std::optional<quint64> extentGeneration;
    QPolygonF extent;
    std::optional<RasterKey> seen; // drawn directly once with this key
    std::optional<RasterKey> key;  // the image's key
    QImage image;
    QPoint offset; // of the image from the whole part of the translation
    QTransform device; // the device transform the image was made under
    bool labelOnTop = false; // the image holds the body only; the label is drawn over it
    std::list<Entry *>::iterator position;
    bool listed = false;

    Entry() = default;
    Entry(const Entry &) = delete;
    Entry &operator=(const Entry &) = delete;
    ~Entry() {
        CacheState &s = state();
        std::lock_guard lock(s.mutex);
        unlist(s);
    }
    // With the state's mutex held.
    void unlist(CacheState &s) {
        if (!listed)
            return;
        s.recent.erase(position);
        s.bytes -= image.sizeInBytes();
        listed = false;
        image = QImage();
        key.reset();
    }
};

// With the state's mutex held: drops least recently used images beyond the budget.
void trim(CacheState &s) {
    while (s.bytes > s.budget && !s.recent.empty())
        s.recent.back()->unlist(s);
}

bool finite(const QTransform &t) {
    return std::isfinite(t.m11()) && std::isfinite(t.m12()) && std::isfinite(t.m21()) && std::isfinite(t.m22()) &&
           std::isfinite(t.dx()) && std::isfinite(t.dy()) && t.type() <= QTransform::TxShear && t.isInvertible();
}

// An image made under another device transform stands in while the view moves or zooms,
// as long as nothing but the transform differs.
bool canStandIn(const RasterKey &image, const RasterKey &now) {
    return image.opacity == now.opacity && image.hints == now.hints && image.generation == now.generation;
}

// The same but for the translation below one pixel: a view that pans keeps its scale.
bool sameScale(const RasterKey &a, const RasterKey &b) {
    return canStandIn(a, b) && a.m11 == b.m11 && a.m12 == b.m12 && a.m21 == b.m21 && a.m22 == b.m22;
}

// How far an image may be scaled when it stands in; beyond it the element is drawn.
constexpr double kMaxStandInScale = 8;

} // namespace

void setEnabled(bool enabled) {
    CacheState &s = state();
    std::lock_guard lock(s.mutex);
    s.enabled = enabled;
    if (!enabled) {
        while (!s.recent.empty())
            s.recent.back()->unlist(s);
    }
}

bool isEnabled() {
    CacheState &s = state();
    std::lock_guard lock(s.mutex);
    return s.enabled;
}

void setByteBudget(qsizetype bytes) {
    CacheState &s = state();
    std::lock_guard lock(s.mutex);
    s.budget = std::max<qsizetype>(0, bytes);
    trim(s);
}

void setMakingTimePerFrame(qint64 nanoseconds) {
    CacheState &s = state();
    std::lock_guard lock(s.mutex);
    s.makingShare = nanoseconds;
}

qsizetype bytesInUse() {
    CacheState &s = state();
    std::lock_guard lock(s.mutex);
    return s.bytes;
}

bool takeLaterFrameRequest() {
    CacheState &s = state();
    std::lock_guard lock(s.mutex);
    return std::exchange(s.laterFrameWanted, false);
}

namespace {

// True when every pixel the label changed lies on an opaque pixel of the body: text is
// blended with gamma correction onto opaque pixels only, so only then does the label in
// the image come out as it would on the canvas.
bool labelOnOpaquePixels(const QImage &body, const QImage &withLabel) {
    for (int y = 0; y < body.height(); ++y) {
        const auto *b = reinterpret_cast<const QRgb *>(body.constScanLine(y));
        const auto *l = reinterpret_cast<const QRgb *>(withLabel.constScanLine(y));
        for (int x = 0; x < body.width(); ++x) {
            if (l[x] != b[x] && qAlpha(b[x]) != 255)
                return false;
        }
    }
    return true;
}

} // namespace

void paint(QPainter &painter, const CanvasElement &element, quint64 generation, const std::function<QPolygonF()> &extent,
           const std::function<void(QPainter &)> &drawBody, const std::function<void(QPainter &)> &drawLabel) {
    const auto drawDirectly = [&] {
        drawBody(painter);
        if (drawLabel)
            drawLabel(painter);
    };
    const QPaintEngine *engine = painter.paintEngine();
    const QTransform device = painter.combinedTransform();
    if (!engine || engine->type() != QPaintEngine::Raster ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver || !finite(device)) {
        drawDirectly();
        return;
    }
    const double wholeX = std::floor(device.dx());
    const double wholeY = std::floor(device.dy());
    const RasterKey key{device.m11(),         device.m12(),      device.m21(),
                        device.m22(),         device.dx() - wholeX, device.dy() - wholeY,
                        painter.opacity(),    int(painter.renderHints()), generation};

    CacheState &s = state();
    std::shared_ptr<Entry> entry;
    QImage image;
    QPoint offset;
    bool labelOnTop = false;
    bool makeImage = false;
    bool needExtent = false;
    // An image of another scale, drawn in place of this one until it is made.
    QImage standIn;
    QTransform standInDevice;
    QPoint standInOffset;
    bool standInLabelOnTop = false;
    {
        std::lock_guard lock(s.mutex);
        if (s.enabled) {
            auto &slot = element.renderCacheSlot().value;
            if (!slot)
                slot = std::make_shared<Entry>();
            entry = std::static_pointer_cast<Entry>(slot);
            if (entry->key == key && entry->listed) {
                s.recent.splice(s.recent.begin(), s.recent, entry->position);
                image = entry->image;
                offset = entry->offset;
                labelOnTop = entry->labelOnTop;
            } else {
                if (entry->listed && entry->key && canStandIn(*entry->key, key)) {
                    standIn = entry->image;
                    standInDevice = entry->device;
                    standInOffset = entry->offset;
                    standInLabelOnTop = entry->labelOnTop;
                }
                // Held: painted alike the last time, or (with no image to move instead) at the
                // same scale, as while a view pans by fractions of a pixel.
                const bool held = entry->seen == key ||
                                  (standIn.isNull() && entry->seen && sameScale(*entry->seen, key));
                if (held) {
                    if (!s.clock.isValid())
                        s.clock.start();
                    const qint64 now = s.clock.nsecsElapsed();
                    if (now - s.windowStart >= kWindowNanoseconds) {
                        s.windowStart = now;
                        s.madeInWindow = 0;
                    }
                    // With a stand-in to show, making yields more of the frame to the drawing.
                    const qint64 share = standIn.isNull() ? s.makingShare : s.makingShare / 3;
                    makeImage = s.makingShare < 0 || s.madeInWindow < share;
                    needExtent = makeImage && entry->extentGeneration != generation;
                }
                entry->seen = key;
                // The image is made on a later paint.
                if (!makeImage)
                    s.laterFrameWanted = true;
            }
        }
    }

    if (makeImage) {
        QElapsedTimer making;
        making.start();
        QPolygonF polygon;
        if (needExtent) {
            polygon = extent();
            std::lock_guard lock(s.mutex);
            entry->extent = polygon;
            entry->extentGeneration = generation;
        } else {
            std::lock_guard lock(s.mutex);
            polygon = entry->extent;
        }
        // The image's own frame: the device transform less its whole-pixel translation.
        const QTransform local = device * QTransform::fromTranslate(-wholeX, -wholeY);
        const QRectF box = local.map(polygon).boundingRect().adjusted(-kEdgePixels, -kEdgePixels, kEdgePixels, kEdgePixels);
        const double left = std::floor(box.left());
        const double top = std::floor(box.top());
        const double width = std::ceil(box.right()) - left;
        const double height = std::ceil(box.bottom()) - top;
        if (std::isfinite(left) && std::isfinite(top) && std::abs(left) < 1e9 && std::abs(top) < 1e9 && width > 0 &&
            height > 0 && width * height <= kMaxImagePixels) {
            const QSize size{int(width), int(height)};
            QImage made(size, QImage::Format_ARGB32_Premultiplied);
            made.fill(Qt::transparent);
            QPainter p(&made);
            p.setRenderHints(painter.renderHints());
            p.setOpacity(painter.opacity());
            p.setTransform(local * QTransform::fromTranslate(-left, -top));
            drawBody(p);
            if (drawLabel) {
                const QImage body = made.copy();
                drawLabel(p);
                p.end();
                if (!labelOnOpaquePixels(body, made)) {
                    made = body;
                    labelOnTop = true;
                }
            } else {
                p.end();
            }
            offset = QPoint(int(left), int(top));
            image = made;
            std::lock_guard lock(s.mutex);
            entry->unlist(s);
            entry->image = made;
            entry->offset = offset;
            entry->device = device;
            entry->labelOnTop = labelOnTop;
            entry->key = key;
            s.recent.push_front(entry.get());
            entry->position = s.recent.begin();
            entry->listed = true;
            s.bytes += made.sizeInBytes();
            trim(s);
        } else {
            // Too large at this scale: drawn directly from now on, never from an image of
            // another scale that would otherwise stand in for good.
            std::lock_guard lock(s.mutex);
            entry->unlist(s);
            standIn = QImage();
        }
        std::lock_guard lock(s.mutex);
        s.madeInWindow += making.nsecsElapsed();
    }
    if (image.isNull() && !standIn.isNull()) {
        // Image pixels to device pixels: out through the old transform, in through the new one.
        const QTransform imageToDevice = QTransform::fromTranslate(std::floor(standInDevice.dx()) + standInOffset.x(),
                                                                   std::floor(standInDevice.dy()) + standInOffset.y()) *
                                         standInDevice.inverted() * device;
        const double scale = std::sqrt(std::abs(imageToDevice.determinant()));
        if (scale > 1 / kMaxStandInScale && scale < kMaxStandInScale) {
            const QTransform world = painter.worldTransform();
            const double opacity = painter.opacity();
            // Nearest pixels: a smooth transform of many small images costs more than drawing them.
            const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
            painter.setWorldTransform(imageToDevice * (world.inverted() * device).inverted());
            painter.setOpacity(1);
            if (smooth)
                painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            painter.drawImage(QPointF(0, 0), standIn);
            if (smooth)
                painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.setOpacity(opacity);
            painter.setWorldTransform(world);
            if (standInLabelOnTop)
                drawLabel(painter);
            std::lock_guard lock(s.mutex);
            s.laterFrameWanted = true;
            return;
        }
    }
    if (image.isNull()) {
        drawDirectly();
        return;
    }
    // Device pixels one to one: the world transform undoes the view and pixel ratio.
    const QTransform world = painter.worldTransform();
    const double opacity = painter.opacity();
    painter.setWorldTransform((world.inverted() * device).inverted());
    painter.setOpacity(1);
    painter.drawImage(QPointF(wholeX + offset.x(), wholeY + offset.y()), image);
    painter.setOpacity(opacity);
    painter.setWorldTransform(world);
    if (labelOnTop)
        drawLabel(painter);
}

} // namespace zorv::draw::ElementRasterCache
