#include "zorv_draw/elements/element_raster_cache.h"

#include "zorv_draw/elements/canvas_element.h"

#include "zorv_draw/elements/element_renderer.h"
#include "zorv_draw/elements/element_values.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>

#include <cmath>
#include <deque>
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
    std::optional<RasterKey> waitingKey; // queued for making between frames under this key
    std::optional<RasterKey> tooLarge;   // no image at this key: drawn directly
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

namespace {

// The element a waiting image is made for, and what it was drawn under.
struct WaitingImage {
    std::weak_ptr<const CanvasElement> element;
    RasterKey key;
    QTransform device;
    Argb ink = kBlack;
};

struct WaitingImages {
    std::deque<WaitingImage> queue; // oldest first; with the state's mutex held
};

WaitingImages &waiting() {
    static WaitingImages w;
    return w;
}

// More than a few screens of shapes: the oldest are given up.
constexpr size_t kMaxWaitingImages = 20000;

quint64 gImagesMade = 0;

// The frame being painted on this thread, if any.
thread_local Frame *tlFrame = nullptr;
thread_local int tlDirectDrawing = 0;
// While an image waiting for making is made: its element and key; paint() then makes that
// element's image and draws nothing.
struct MakingRequest {
    const CanvasElement *element;
    RasterKey key;
};
thread_local const MakingRequest *tlMaking = nullptr;

struct Made {
    QImage image;
    QPoint offset;
    bool labelOnTop = false;
};

// Draws the element into an image of its device pixels under `device` and stores it in the
// entry; a null image when it would be too large at this scale (the entry then holds none).
Made makeImage(CacheState &s, Entry &entry, const RasterKey &key, const QTransform &device, QPainter::RenderHints hints,
               double opacity, quint64 generation, const std::function<QPolygonF()> &extent,
               const std::function<void(QPainter &)> &drawBody, const std::function<void(QPainter &)> &drawLabel) {
    QElapsedTimer making;
    making.start();
    const double wholeX = std::floor(device.dx());
    const double wholeY = std::floor(device.dy());
    QPolygonF polygon;
    bool needExtent;
    {
        std::lock_guard lock(s.mutex);
        needExtent = entry.extentGeneration != generation;
        if (!needExtent)
            polygon = entry.extent;
    }
    if (needExtent) {
        polygon = extent();
        std::lock_guard lock(s.mutex);
        entry.extent = polygon;
        entry.extentGeneration = generation;
    }
    Made made;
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
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHints(hints);
        p.setOpacity(opacity);
        p.setTransform(local * QTransform::fromTranslate(-left, -top));
        drawBody(p);
        if (drawLabel) {
            const QImage body = image.copy();
            drawLabel(p);
            p.end();
            if (!labelOnOpaquePixels(body, image)) {
                image = body;
                made.labelOnTop = true;
            }
        } else {
            p.end();
        }
        made.offset = QPoint(int(left), int(top));
        made.image = image;
        std::lock_guard lock(s.mutex);
        entry.unlist(s);
        entry.image = image;
        entry.offset = made.offset;
        entry.device = device;
        entry.labelOnTop = made.labelOnTop;
        entry.key = key;
        s.recent.push_front(&entry);
        entry.position = s.recent.begin();
        entry.listed = true;
        s.bytes += image.sizeInBytes();
        ++gImagesMade;
        trim(s);
    } else {
        // Too large at this scale: drawn directly from now on, never from an image of
        // another scale that would otherwise stand in for good.
        std::lock_guard lock(s.mutex);
        entry.unlist(s);
        entry.tooLarge = key;
    }
    std::lock_guard lock(s.mutex);
    s.madeInWindow += making.nsecsElapsed();
    return made;
}

// Draws an image made under another device transform in place of the element, when the
// scale between the two is within bounds; false (nothing drawn) otherwise.
bool drawStandIn(QPainter &painter, const QTransform &device, const QImage &standIn, const QTransform &standInDevice,
                 QPoint standInOffset, bool standInLabelOnTop, const std::function<void(QPainter &)> &drawLabel) {
    // Image pixels to device pixels: out through the old transform, in through the new one.
    const QTransform imageToDevice = QTransform::fromTranslate(std::floor(standInDevice.dx()) + standInOffset.x(),
                                                               std::floor(standInDevice.dy()) + standInOffset.y()) *
                                     standInDevice.inverted() * device;
    const double scale = std::sqrt(std::abs(imageToDevice.determinant()));
    if (!(scale > 1 / kMaxStandInScale && scale < kMaxStandInScale))
        return false;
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
    if (standInLabelOnTop && drawLabel)
        drawLabel(painter);
    return true;
}

} // namespace

struct FrameAccess {
    static qint64 &spent(Frame &f) { return f._directSpent; }
    static bool exhausted(const Frame &f) { return f._directBudget >= 0 && f._directSpent >= f._directBudget; }
    static void wantLater(Frame &f) { f._laterFrameWanted = true; }
};

Frame::Frame(qint64 directNanoseconds) : _outer(tlFrame), _directBudget(directNanoseconds) { tlFrame = this; }

Frame::~Frame() { tlFrame = _outer; }

DirectDrawing::DirectDrawing() { ++tlDirectDrawing; }

DirectDrawing::~DirectDrawing() { --tlDirectDrawing; }

quint64 imagesMade() {
    CacheState &s = state();
    std::lock_guard lock(s.mutex);
    return gImagesMade;
}

bool hasWaitingImages() {
    CacheState &s = state();
    std::lock_guard lock(s.mutex);
    return !waiting().queue.empty();
}

bool makeWaitingImages(qint64 nanoseconds) {
    CacheState &s = state();
    QElapsedTimer clock;
    clock.start();
    while (nanoseconds < 0 || clock.nsecsElapsed() < nanoseconds) {
        WaitingImage next;
        {
            std::lock_guard lock(s.mutex);
            if (waiting().queue.empty())
                return false;
            next = std::move(waiting().queue.front());
            waiting().queue.pop_front();
        }
        const std::shared_ptr<const CanvasElement> element = next.element.lock();
        if (!element)
            continue;
        {
            std::lock_guard lock(s.mutex);
            const auto entry = std::static_pointer_cast<Entry>(element->renderCacheSlot().value);
            if (!s.enabled || !entry)
                continue;
            if (entry->waitingKey == next.key)
                entry->waitingKey.reset();
            // Painted since under another transform, or made meanwhile.
            if (entry->seen != next.key || (entry->listed && entry->key == next.key) || entry->tooLarge == next.key)
                continue;
        }
        // The element's renderer paints it once more, onto nothing: paint() makes its image instead.
        QImage nothing(1, 1, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&nothing);
        p.setRenderHints(QPainter::RenderHints::fromInt(~0), false);
        p.setRenderHints(QPainter::RenderHints::fromInt(next.key.hints), true);
        p.setOpacity(next.key.opacity);
        p.setWorldTransform(next.device);
        const MakingRequest request{element.get(), next.key};
        const ScopedCanvasInk ink(next.ink);
        const MakingRequest *outer = std::exchange(tlMaking, &request);
        ElementRendererRegistry::render(p, *element);
        tlMaking = outer;
    }
    std::lock_guard lock(s.mutex);
    return !waiting().queue.empty();
}

void paint(QPainter &painter, const CanvasElement &element, quint64 generation, const std::function<QPolygonF()> &extent,
           const std::function<void(QPainter &)> &drawBody, const std::function<void(QPainter &)> &drawLabel) {
    // Unset colours paint in the ink in effect: an image made under another ink is not this look.
    generation = generation * 0x100000001B3ull ^ canvasInk();
    const auto drawDirectly = [&] {
        drawBody(painter);
        if (drawLabel)
            drawLabel(painter);
    };
    if (tlDirectDrawing > 0) {
        drawDirectly();
        return;
    }
    const QPaintEngine *engine = painter.paintEngine();
    const QTransform device = painter.combinedTransform();
    if (tlMaking) {
        // Making a waiting image: this element's, under the key it waits with, and nothing else.
        if (tlMaking->element != &element || !finite(device))
            return;
        const double wholeX = std::floor(device.dx());
        const double wholeY = std::floor(device.dy());
        const RasterKey key{device.m11(),      device.m12(),         device.m21(),
                            device.m22(),      device.dx() - wholeX, device.dy() - wholeY,
                            painter.opacity(), int(painter.renderHints()), generation};
        if (!(key == tlMaking->key))
            return;
        CacheState &s = state();
        std::shared_ptr<Entry> entry;
        {
            std::lock_guard lock(s.mutex);
            entry = std::static_pointer_cast<Entry>(element.renderCacheSlot().value);
        }
        if (entry)
            makeImage(s, *entry, key, device, painter.renderHints(), painter.opacity(), generation, extent, drawBody, drawLabel);
        return;
    }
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
    Frame *frame = tlFrame;
    std::shared_ptr<Entry> entry;
    QImage image;
    QPoint offset;
    bool labelOnTop = false;
    bool makeNow = false;
    // In a frame: drawn directly now and its image made between frames.
    bool drawTimed = false;
    // An image of another scale, drawn in place of this one until it is made.
    QImage standIn;
    QTransform standInDevice;
    QPoint standInOffset;
    bool standInLabelOnTop = false;
    std::shared_ptr<const CanvasElement> dropped;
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
            } else if (entry->tooLarge == key) {
                entry->seen = key;
            } else {
                if (entry->listed && entry->key && canStandIn(*entry->key, key)) {
                    standIn = entry->image;
                    standInDevice = entry->device;
                    standInOffset = entry->offset;
                    standInLabelOnTop = entry->labelOnTop;
                }
                if (frame) {
                    // Its image is made between frames; until then it is drawn as it is while the
                    // frame's time lasts, and past it an image of another scale stands in.
                    if (!(entry->waitingKey == key)) {
                        const std::weak_ptr<const CanvasElement> self = element.weak_from_this();
                        if (!self.expired()) {
                            WaitingImages &w = waiting();
                            if (w.queue.size() >= kMaxWaitingImages) {
                                // The oldest is given up; painted again, it waits anew.
                                // Released after the lock: its entry's end takes the lock too.
                                dropped = w.queue.front().element.lock();
                                if (dropped)
                                    if (const auto e = std::static_pointer_cast<Entry>(dropped->renderCacheSlot().value))
                                        e->waitingKey.reset();
                                w.queue.pop_front();
                            }
                            w.queue.push_back(WaitingImage{self, key, device, canvasInk()});
                            entry->waitingKey = key;
                        }
                    }
                    if (standIn.isNull() || !FrameAccess::exhausted(*frame)) {
                        standIn = QImage();
                        drawTimed = true;
                    }
                } else {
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
                        makeNow = s.makingShare < 0 || s.madeInWindow < share;
                    }
                    // The image is made on a later paint.
                    if (!makeNow)
                        s.laterFrameWanted = true;
                }
                entry->seen = key;
            }
        }
    }

    if (makeNow) {
        const Made made = makeImage(s, *entry, key, device, painter.renderHints(), painter.opacity(), generation, extent,
                                    drawBody, drawLabel);
        image = made.image;
        offset = made.offset;
        labelOnTop = made.labelOnTop;
        if (image.isNull())
            standIn = QImage();
    }
    if (image.isNull() && !standIn.isNull()) {
        if (drawStandIn(painter, device, standIn, standInDevice, standInOffset, standInLabelOnTop, drawLabel)) {
            if (frame)
                FrameAccess::wantLater(*frame);
            std::lock_guard lock(s.mutex);
            s.laterFrameWanted = true;
            return;
        }
        drawTimed = frame != nullptr;
    }
    if (image.isNull()) {
        if (drawTimed) {
            QElapsedTimer drawing;
            drawing.start();
            drawDirectly();
            FrameAccess::spent(*frame) += drawing.nsecsElapsed();
        } else {
            drawDirectly();
        }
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
