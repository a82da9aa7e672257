/*
 * Turns the canvas state into one list of paint items per layer and paints those lists, with
 * embedded views in their place between the shapes. The controllers' change signals just set
 * _dirty; paint() calls build() first when it is set, so several changes between two frames cost
 * one build. A view in snapshot mode is painted live until a picture of it has been captured from
 * the event loop, after the frame; a generation number ties such a run to the build that asked for
 * it. Pictures, capture marks and live views are kept by element id, and each build over a canvas
 * drops those whose view it no longer holds.
 */
#include "zorv_draw/widgets/canvas_widget_layer.h"

#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/elements/element_raster_cache.h"
#include "zorv_draw/elements/element_renderer.h"
#include "zorv_draw/elements/element_values.h"
#include "zorv_draw/elements/image_element.h"
#include "zorv_draw/layers/layer_manager.h"
#include "zorv_draw/rendering/grid_renderer.h"
#include "zorv_draw/rendering/selection_renderer.h"
#include "zorv_draw/rendering/viewport_culling.h"
#include "zorv_draw/tools/canvas_tool.h"
#include "zorv_draw/viewport/infinite_canvas_controller.h"
#include "zorv_draw/widgets/canvas_widget_gesture_controller.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace zorv::draw {

namespace {

// Strict on every side; a comparison with a number that is not one counts as met.
bool widgetLayerOverlaps(const Rect &b, const Rect &v) {
    // Boxes that merely touch do not overlap: one ending at x = 100 and a view starting at 100
    // give 100 <= 100, so the answer is false.
    return !(b.right <= v.left) && !(v.right <= b.left) && !(b.bottom <= v.top) && !(v.bottom <= b.top);
}

// std::clamp would hand a not-a-number back as it is, so it becomes 0 first; paint() then skips a
// layer with such an opacity.
double widgetLayerClamp01(double v) { return std::isnan(v) ? 0 : std::clamp(v, 0.0, 1.0); }

constexpr QRgb kWidgetLayerFrame = 0xFF2563EB;
// The frame after one that drew shapes from pictures of another scale.
constexpr int kWidgetLayerLaterFrameMs = 16;
// Pictures of shapes drawn directly are made once the frames have paused this long, a slice
// of the event loop's time at a time.
constexpr int kWidgetLayerMakingDelayMs = 40;
constexpr qint64 kWidgetLayerMakingSliceNs = 3'000'000;

} // namespace

// Shared data is equal by pointer first, which spares the deep comparison. Two null pointers
// match, and a null against a set one does not.
bool CanvasWidgetLayer::SnapshotKey::sameAs(const SnapshotKey &o) const {
    const bool sameData = widgetData == o.widgetData || (widgetData && o.widgetData && *widgetData == *o.widgetData);
    // Position, opacity and selection are not part of the key, so moving a card or fading it keeps
    // its picture.
    return widgetType == o.widgetType && sameData && size == o.size && detail == o.detail;
}

CanvasWidgetLayer::CanvasWidgetLayer(InfiniteCanvasController *controller, const InfiniteCanvasConfig &config,
                                     CanvasWidgetGestureController *gestures, QObject *parent)
    : QObject(parent), _controller(controller), _config(config), _gestures(gestures),
      _directDrawingTime(ElementRasterCache::Frame::kDirectTimePerFrame) {
    // paintRun draws ordinary shapes through this registry, so the built-in renderers must be in
    // it before the first frame.
    ElementRendererRegistry::ensureBuiltInsRegistered();
    _makingTimer = new QTimer(this);
    _makingTimer->setSingleShot(true);
    connect(_makingTimer, &QTimer::timeout, this, [this] {
        // One slice is 3,000,000 ns, or 3 ms. While the call answers true the timer starts again
        // with no delay, so input and painting get their turn between slices.
        if (ElementRasterCache::makeWaitingImages(kWidgetLayerMakingSliceNs))
            _makingTimer->start(0);
    });
    if (controller) {
        connect(controller, &InfiniteCanvasController::changed, this, [this] { _dirty = true; });
        if (CanvasController *canvas = controller->canvas())
            connect(canvas, &CanvasController::changed, this, [this] { _dirty = true; });
    }
}

CanvasWidgetLayer::~CanvasWidgetLayer() { *_alive = false; }

void CanvasWidgetLayer::setConfig(const InfiniteCanvasConfig &config) {
    _config = config;
    _dirty = true;
}

// The answer is a null image as long as no capture of this view has been stored.
QImage CanvasWidgetLayer::snapshot(const QString &id) const {
    const auto it = _snapshots.constFind(id);
    return it == _snapshots.constEnd() ? QImage() : it->image;
}

// The layer keeps its share of the view. The plain pointer holds until a build drops the host or
// viewFor replaces its view, so callers should not store it.
CanvasEmbeddedView *CanvasWidgetLayer::hostedView(const QString &id) const {
    const auto it = _hosts.constFind(id);
    return it == _hosts.constEnd() ? nullptr : it->view.get();
}

CanvasWidgetLayer::SnapshotKey CanvasWidgetLayer::keyFor(const CanvasWidgetElement &e, CanvasWidgetRenderDetail detail) const {
    return SnapshotKey{e.widgetType(), e.fields().widgetData, e.worldRect().size(), detail};
}

// Works in a fixed order: pick the elements in view, queue captures, drop what belongs to views
// that left, then cut each layer into items. Without a canvas it stops with empty stacks, and
// paint() draws just the background and grid.
void CanvasWidgetLayer::build() {
    // Cleared before the state is read, so a change signalled while building marks the layer dirty
    // again instead of being lost.
    _dirty = false;
    ++_buildCount;
    _stacks.clear();
    _preview.reset();
    _liveSnapshotIds.clear();
    if (!_controller || !_controller->canvas())
        return;
    CanvasController &canvas = *_controller->canvas();
    const CanvasState &state = canvas.state();
    const CanvasTransform transform = _controller->transform();
    // paint() works with this copy and not with the controller's current transform, so shapes,
    // views, grid and selection of one frame all agree with each other.
    _builtTransform = transform;
    const Rect visible = _controller->visibleWorldRect();

    QList<ElementPtr> working;
    QList<const CanvasWidgetElement *> views;
    for (const ElementPtr &e : canvas.orderedElements(true)) {
        // An element out of sight still goes through when the installed callback asks for it, for
        // example because something drawn with it reaches into view.
        if (!widgetLayerOverlaps(e->bounds(), visible) && !(_keepOffscreen && _keepOffscreen(*e)))
            continue;
        working.append(e);
        if (const auto *view = e->as<CanvasWidgetElement>()) {
            views.append(view);
            // A selected snapshot view is shown live. Its id is noted here and keeps the loop over
            // the layers from taking the stored picture.
            if (view->fields().renderMode == CanvasWidgetRenderMode::snapshot &&
                widgetLayerOverlaps(view->worldRect(), visible) && state.selectedIds.contains(view->id()))
                _liveSnapshotIds.insert(view->id());
        }
    }
    // Comes before the clean-up below. The marks it sets are for ids in this same list, so the
    // clean-up keeps them.
    scheduleCaptures(views, visible);

    // Pictures and hosted views of views no longer built go.
    QSet<QString> kept;
    for (const CanvasWidgetElement *v : views)
        kept.insert(v->id());
    // erase() answers the next position, so the loop head must not step the iterator itself.
    for (auto it = _snapshots.begin(); it != _snapshots.end();)
        it = kept.contains(it.key()) ? std::next(it) : _snapshots.erase(it);
    // With the mark gone, a capture already queued for this id is passed over in runCaptures. It
    // also means that a view marked as impossible to capture gets another try when it comes back
    // into view.
    for (auto it = _pending.begin(); it != _pending.end();)
        it = kept.contains(it.key()) ? std::next(it) : _pending.erase(it);
    // This gives up the layer's share alone; a shared pointer handed out earlier by viewFor still
    // keeps its view alive.
    for (auto it = _hosts.begin(); it != _hosts.end();)
        it = kept.contains(it.key()) ? std::next(it) : _hosts.erase(it);

    // Appending keeps the order of orderedElements within each layer. An element whose layer id
    // matches no layer stays in a group nobody reads and is not drawn.
    QHash<QString, QList<ElementPtr>> groups;
    for (const ElementPtr &e : working)
        groups[e->layerId()].append(e);
    for (const CanvasLayer &layer : canvas.layers()) {
        const auto group = groups.constFind(layer.id);
        if (!layer.isVisible || group == groups.constEnd() || group->isEmpty())
            continue;
        LayerStack stack;
        stack.opacity = widgetLayerClamp01(layer.opacity);
        QList<ElementPtr> batch;
        // Closes the current run of shapes into one segment. It has to run before any other kind
        // of item is added, or shapes would jump over it. Shapes A and B, a view V and a shape C
        // give segment [A, B], host V, segment [C], which paints C above V and V above A and B.
        auto flush = [&] {
            if (batch.isEmpty())
                return;
            stack.items.append(Item{Item::segment, batch, nullptr, false});
            batch.clear();
        };
        for (const ElementPtr &e : *group) {
            // With an underlay painter set, every element gets an underlay item directly before
            // its own. That also ends the run each time, so A and B now become underlay A, segment
            // [A], underlay B, segment [B].
            if (_underlay) {
                flush();
                stack.items.append(Item{Item::underlay, {}, e, false});
            }
            const auto *view = e->as<CanvasWidgetElement>();
            if (!view) {
                batch.append(e);
                continue;
            }
            const CanvasWidgetLayout layout = CanvasWidgetLayout::resolve(*view, transform);
            const bool snapshotMode = view->fields().renderMode == CanvasWidgetRenderMode::snapshot;
            const auto shot = _snapshots.constFind(view->id());
            // The picture is used at full detail and for an unselected view. In all other cases
            // the view goes on as a host item, which is also what shows it while its first capture
            // is still queued.
            if (snapshotMode && layout.detail == CanvasWidgetRenderDetail::full && shot != _snapshots.constEnd() &&
                !_liveSnapshotIds.contains(view->id())) {
                ElementCommon common;
                common.layerId = view->layerId();
                common.visible = view->visible();
                common.opacity = view->opacity();
                common.zIndex = view->zIndex();
                batch.append(SnapshotWidgetElement::create(view->worldRect(), shot->image, view->id(), common));
                flush();
                continue;
            }
            flush();
            // The last value tells paintHost that this is a snapshot view painted live, which
            // decides how it is scaled.
            stack.items.append(Item{Item::host, {}, e, snapshotMode});
        }
        flush();
        _stacks.append(std::move(stack));
    }
    _preview = state.previewElement;
}

void CanvasWidgetLayer::scheduleCaptures(const QList<const CanvasWidgetElement *> &views, const Rect &visible) {
    // Counted up even when nothing needs capturing, so a run queued by an earlier build can tell
    // that it is out of date.
    const quint64 generation = ++_captureGeneration;
    const CanvasTransform transform = _controller->transform();
    QStringList candidates;
    for (const CanvasWidgetElement *v : views) {
        if (v->fields().renderMode != CanvasWidgetRenderMode::snapshot || !widgetLayerOverlaps(v->worldRect(), visible))
            continue;
        // Below full detail no picture is made; the view is then drawn live from its reduced
        // preview.
        const CanvasWidgetLayout layout = CanvasWidgetLayout::resolve(*v, transform);
        if (layout.detail != CanvasWidgetRenderDetail::full)
            continue;
        // Captured again only when what the picture shows changed: its data, size or detail.
        const SnapshotKey key = keyFor(*v, layout.detail);
        // An outdated picture is left in place here. build() goes on showing it until the new
        // capture replaces it, so the card does not flicker back to a live view.
        const auto shot = _snapshots.constFind(v->id());
        if (shot != _snapshots.constEnd() && shot->key.sameAs(key))
            continue;
        // A mark with the same key means that a capture is queued or was found impossible, so this
        // frame does not ask again. A mark with another key is overwritten below.
        const auto pending = _pending.constFind(v->id());
        if (pending != _pending.constEnd() && pending->sameAs(key))
            continue;
        _pending.insert(v->id(), key);
        candidates.append(v->id());
    }
    if (candidates.isEmpty())
        return;
    // After the frame, and only if no newer build came in between.
    QPointer<CanvasWidgetLayer> self(this);
    QTimer::singleShot(0, this, [self, generation, candidates] {
        if (self)
            self->runCaptures(generation, candidates);
    });
}

// Makes the queued pictures, one id at a time, from the elements as they are now. An id whose mark
// has gone is left out, and when a picture changed the layer is marked dirty so that the next
// build uses it.
void CanvasWidgetLayer::runCaptures(quint64 generation, QStringList ids) {
    // Suppose build 5 marks a card and build 6 follows before this run. Build 6 sees the mark and
    // queues nothing for the card; this run finds 5 != 6 and removes the mark, and the repaint it
    // asks for leads to build 7, which queues the card anew.
    if (generation != _captureGeneration || !_controller || !_controller->canvas()) {
        for (const QString &id : ids)
            _pending.remove(id);
        // The newer build scheduled what it still needs; marks of this one must not block it.
        _dirty = true;
        Q_EMIT repaintNeeded();
        return;
    }
    CanvasController *canvas = _controller->canvas();
    bool changed = false;
    for (const QString &id : ids) {
        const auto pending = _pending.constFind(id);
        if (pending == _pending.constEnd())
            continue;
        // Copied, because removing the mark further down would leave a reference into the map
        // hanging. The picture is stored under this key; if the data changed since it was queued,
        // the next build sees the difference and captures again.
        const SnapshotKey key = *pending;
        // The element may have been deleted since the run was queued. It is then null, which
        // leaves the builder null and the rectangle empty, and the test below passes over it.
        const auto element = elementCast<CanvasWidgetElement>(canvas->elementById(id));
        const auto builder = element ? WidgetElementRegistry::getBuilder(element->widgetType()) : nullptr;
        const Rect r = element ? element->worldRect() : Rect{};
        if (!builder || !(r.left < r.right) || !(r.top < r.bottom))
            continue; // never captured; the mark stays so it is not tried again
        const QImage image = WidgetSnapshotRenderer::capture(*builder, canvas, *element, key.detail);
        ++_captureCount;
        _pending.remove(id);
        if (image.isNull())
            _snapshots.remove(id);
        else
            _snapshots.insert(id, Snapshot{image, key});
        changed = true;
    }
    if (changed) {
        // Set before the signal, since a slot that paints at once must find the layer dirty to
        // swap the live view for its picture.
        _dirty = true;
        Q_EMIT repaintNeeded();
    }
}

// Paints a view built just for this into an image with one pixel per world unit. The result is
// null for an empty or oversized element, or when the builder gives no view.
QImage WidgetSnapshotRenderer::capture(WidgetElementBuilder &builder, CanvasController *controller,
                                       const CanvasWidgetElement &element, CanvasWidgetRenderDetail detail) {
    const QSizeF size = element.worldRect().size();
    // Written as a negated comparison so that a width or height that is not a number is turned
    // away too.
    if (!(size.width() > 0) || !(size.height() > 0))
        return {};
    // Rounded up so that a partly covered last pixel is kept: 240.2 by 100 gives 241 by 100.
    const QSize pixels(int(std::ceil(size.width())), int(std::ceil(size.height())));
    // Bounded like the other pictures of the process (a huge card is shown live instead).
    if (qint64(pixels.width()) * pixels.height() > 16ll * 1024 * 1024)
        return {};
    // The second value is the selection state; a picture always shows the unselected look.
    const CanvasWidgetBuildContext context{controller, false, detail};
    const std::unique_ptr<CanvasEmbeddedView> view = detail == CanvasWidgetRenderDetail::full
                                                         ? builder.build(element, context)
                                                         : builder.buildPreview(element, context);
    if (!view)
        return {};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1.0);
    // A new QImage holds undefined pixels, so it must be cleared before a view that leaves gaps is
    // painted on it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Clips to the exact size and not to the rounded-up one, so nothing spills into the extra part
    // of the last pixel.
    if (element.fields().clipBehavior != ClipBehavior::none)
        painter.setClipRect(QRectF(QPointF(), size));
    view->paint(painter, size);
    painter.end();
    return image;
}

// Finds the live view of an element or makes it, and brings it up to date with the context.
// Painting and gestures both come through here, so they work on the same object.
std::shared_ptr<CanvasEmbeddedView> CanvasWidgetLayer::viewFor(const CanvasWidgetElement &element,
                                                                const CanvasWidgetBuildContext &context) {
    const auto builder = WidgetElementRegistry::getBuilder(element.widgetType());
    if (!builder)
        return nullptr;
    const bool full = context.detail == CanvasWidgetRenderDetail::full;
    // Makes an empty entry on first use. If the builder then returns no view, the entry stays
    // empty and the next call tries again.
    Host &host = _hosts[element.id()];
    // A new view is made when full detail is entered or left. Moving between the reduced details
    // keeps the same preview view and updates it.
    if (!host.view || host.full != full) {
        host.view = full ? builder->build(element, context) : builder->buildPreview(element, context);
        host.full = full;
        if (host.view) {
            QPointer<CanvasWidgetLayer> self(this);
            // The view is shared and can outlive this layer, so its callback holds a guarded
            // pointer.
            host.view->setRepaintRequest([self] {
                if (self)
                    Q_EMIT self->repaintNeeded();
            });
        }
    } else {
        // Updating in place lets the view keep whatever state it holds between frames.
        host.view->update(element, context);
    }
    return host.view;
}

// Draws one unbroken run of shapes in world coordinates, leaving out those outside the painted
// area.
void CanvasWidgetLayer::paintRun(QPainter &painter, QSizeF size, const QList<ElementPtr> &run) const {
    const CanvasTransform &t = _builtTransform;
    const Rect world = t.visibleWorldRect(size);
    const QList<ElementPtr> visible = ViewportCulling::visibleElements(run, world);
    if (visible.isEmpty())
        return;
    // Drawn in the run's own order, whatever order the culling answers in.
    QSet<const CanvasElement *> shown;
    // The set is filled when something was culled and stays empty otherwise; the loop below reads
    // an empty set as "draw all". This is clear-cut because a run with nothing visible has already
    // returned.
    if (visible.size() != run.size())
        for (const ElementPtr &e : visible)
            shown.insert(e.get());
    painter.save();
    // The offset comes first, so it stays in screen units: with offset 30 and scale 2, world x =
    // 100 lands at 30 + 2 * 100 = 230.
    painter.translate(t.offset());
    painter.scale(t.scale(), t.scale());
    static const SnapshotWidgetElementRenderer snapshotRenderer;
    for (const ElementPtr &e : run) {
        if (!shown.isEmpty() && !shown.contains(e.get()))
            continue;
        if (const auto *shot = e->as<SnapshotWidgetElement>())
            snapshotRenderer.render(painter, *shot);
        else if (const auto *image = e->as<ImageElement>(); image && t.scale() < _config.minImageScale)
            ImageElementRenderer::renderImage(painter, *image, false);
        else
            ElementRendererRegistry::render(painter, *e);
    }
    painter.restore();
}

// Shown for an element whose widget type has no registered builder: a box with the name of the
// type, framed more strongly when selected.
void CanvasWidgetLayer::paintPlaceholder(QPainter &painter, const CanvasWidgetElement &element,
                                         const CanvasWidgetLayout &layout, bool selected) const {
    const QRectF box = layout.screenRect;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor::fromRgba(0xFFF3F4F6));
    painter.setPen(QPen(QColor::fromRgba(selected ? kWidgetLayerFrame : 0xFF9CA3AF), selected ? 2 : 1));
    painter.drawRoundedRect(box, 4, 4);
    QFont font = painter.font();
    font.setPixelSize(12);
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(0xFF6B7280));
    const QString text = element.widgetType().isEmpty() ? QStringLiteral("Widget") : element.widgetType();
    // Leaves 4 units free on each side: a box 60 wide gives 52 for the text. The lower bound keeps
    // a box narrower than 8 from asking for a negative width.
    const QString cut = QFontMetricsF(font).elidedText(text, Qt::ElideRight, std::max(0.0, box.width() - 8));
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, cut);
    painter.restore();
}

void CanvasWidgetLayer::paintHost(QPainter &painter, const CanvasWidgetElement &element, bool snapshotMode) {
    CanvasController *canvas = _controller->canvas();
    const bool selected = canvas->state().selectedIds.contains(element.id());
    const CanvasWidgetLayout layout = CanvasWidgetLayout::resolve(element, _builtTransform);
    const auto builder = WidgetElementRegistry::getBuilder(element.widgetType());
    if (!builder) {
        paintPlaceholder(painter, element, layout, selected);
        return;
    }
    // The view is updated with the selection and detail of this frame before the size is checked,
    // so even an empty element's view stays current.
    const CanvasWidgetBuildContext context{canvas, selected, layout.detail};
    const std::shared_ptr<CanvasEmbeddedView> view = viewFor(element, context);
    if (!view || layout.layoutSize.isEmpty())
        return;
    const bool framed = selected && builder->wantsSelectionFrame();
    const bool clip = element.fields().clipBehavior != ClipBehavior::none;
    painter.save();
    // Multiplied with what the painter already carries, which is the layer's opacity: a view at
    // 0.5 on a layer at 0.5 is drawn at 0.25.
    painter.setOpacity(painter.opacity() * widgetLayerClamp01(element.opacity()));
    painter.translate(layout.screenRect.topLeft());
    // Set before scaling, so the rectangle is in screen units, measured from the view's corner.
    if (clip)
        painter.setClipRect(QRectF(QPointF(), layout.screenRect.size()), Qt::IntersectClip);
    // Fixed-size views are laid out in screen units; every other one (and every snapshot
    // view, so the live one matches its picture) is scaled with the board.
    if (element.fields().scaleMode != CanvasWidgetScaleMode::fixedScreenSize || snapshotMode)
        painter.scale(layout.scale, layout.scale);
    painter.setRenderHint(QPainter::Antialiasing);
    view->paint(painter, layout.layoutSize);
    if (framed) {
        // The frame is drawn without the clip; the restore below brings the earlier clip state
        // back.
        painter.setClipping(false);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor::fromRgba(kWidgetLayerFrame), 1.2));
        // Moved in by 0.6, half the pen width of 1.2, so the outer edge of the line lies on the
        // edge of the view.
        painter.drawRect(QRectF(QPointF(), layout.layoutSize).adjusted(0.6, 0.6, -0.6, -0.6));
    }
    painter.restore();
}

void CanvasWidgetLayer::paint(QPainter &painter, QSizeF size) {
    if (_dirty)
        build();
    // This object has to live through all drawing below, as it is asked at the end whether shapes
    // want a later frame. The ink on the next line likewise holds for this scope.
    ElementRasterCache::Frame frame(_directDrawingTime);
    const ScopedCanvasInk ink(_config.foregroundColor);
    painter.save();
    // Pictures and captured views are drawn scaled with the board.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Replaces the pixels instead of blending, so a translucent background does not mix with what
    // the surface held before. The normal mode must be back before the grid is drawn.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRectF(QPointF(), size), QColor::fromRgba(_config.backgroundColor));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    GridRenderer::render(painter, size, _builtTransform, _config);
    if (!_controller || !_controller->canvas()) {
        painter.restore();
        return;
    }
    for (const LayerStack &stack : _stacks) {
        if (stack.opacity <= 0)
            continue;
        painter.save();
        painter.setOpacity(stack.opacity);
        for (const Item &item : stack.items) {
            switch (item.kind) {
            case Item::segment:
                paintRun(painter, size, item.elements);
                break;
            case Item::host:
                // The cast cannot give null, since build() makes host items from embedded view
                // elements alone.
                paintHost(painter, *item.element->as<CanvasWidgetElement>(), item.snapshotMode);
                break;
            case Item::underlay:
                painter.save();
                painter.translate(_builtTransform.offset());
                painter.scale(_builtTransform.scale(), _builtTransform.scale());
                // The painter is in world coordinates here, as it is for the shapes.
                _underlay(painter, *item.element, _builtTransform);
                painter.restore();
                break;
            }
        }
        painter.restore();
    }
    // The preview above every layer, whatever its own.
    if (_preview)
        paintRun(painter, size, {_preview});
    painter.save();
    painter.translate(_builtTransform.offset());
    painter.scale(_builtTransform.scale(), _builtTransform.scale());
    SelectionRenderer::render(painter, *_controller->canvas(), _builtTransform);
    painter.restore();
    painter.restore();
    _laterFrameWanted = frame.wantsLaterFrame();
    if (ElementRasterCache::hasWaitingImages() && !_makingTimer->isActive())
        _makingTimer->start(kWidgetLayerMakingDelayMs);
    // At most one later frame is queued at a time. The flag falls before the signal is sent, so
    // the frame that follows can queue another if it still needs one.
    if (_laterFrameWanted && !_laterFrameQueued) {
        _laterFrameQueued = true;
        ++_laterFrameRequests;
        QTimer::singleShot(kWidgetLayerLaterFrameMs, this, [this] {
            _laterFrameQueued = false;
            Q_EMIT repaintNeeded();
        });
    }
}

// Speaks of shape pictures and later frames; view captures still marked in _pending are not taken
// into account.
bool CanvasWidgetLayer::isSettled() const {
    return !_laterFrameWanted && !_laterFrameQueued && !_makingTimer->isActive();
}

// The caller always gets a gate. It has no view attached when the canvas is missing or the id is
// not an embedded view.
std::unique_ptr<CanvasWidgetGestureGate> CanvasWidgetLayer::openGate(const QString &elementId, int pointer,
                                                                     QPointF screenPosition) {
    auto gate = std::make_unique<CanvasWidgetGestureGate>(_gestures, pointer, screenPosition);
    if (!_controller || !_controller->canvas())
        return gate;
    const auto element = elementCast<CanvasWidgetElement>(_controller->canvas()->elementById(elementId));
    if (!element)
        return gate;
    const CanvasWidgetLayout layout = CanvasWidgetLayout::resolve(*element, _controller->transform());
    const bool selected = _controller->canvas()->state().selectedIds.contains(elementId);
    std::shared_ptr<CanvasEmbeddedView> view = viewFor(*element, {_controller->canvas(), selected, layout.detail});
    // Follows the same rule as paintHost and must change together with it, or pointer positions
    // would no longer match what is drawn.
    const bool scaled = element->fields().scaleMode != CanvasWidgetScaleMode::fixedScreenSize ||
                        element->fields().renderMode == CanvasWidgetRenderMode::snapshot;
    gate->attach(std::move(view), layout.screenRect.topLeft(), scaled ? layout.scale : 1.0);
    return gate;
}

} // namespace zorv::draw
