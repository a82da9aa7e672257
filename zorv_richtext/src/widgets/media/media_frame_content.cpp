/*
 * Lays out and paints the rounded frame around an image or video, lets a pointer drag its left or
 * right edge to resize it, and draws the cards shown when no real media is there. Layout asks the
 * settings for metrics, places the frame on the line, then fits the media child and the two edge
 * zones to it; painting and hit testing read that stored frame. A drag turns pointer moves into a
 * preview size, and the preview overrides the metrics in the next layout until the drag ends.
 * Preview, drag totals and the loaded cover live in shared objects that a rebuilt node takes from
 * its predecessor in mount, so mount must receive the previous node for them to survive.
 */
#include "widgets/media/media_frame_content.h"

#include "widgets/media/video_cover_loader.h"
#include "widgets/popup/editor_popup_menu_kit.h"
#include "widgets/row/block_object_selection_surface.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/widgets/block_geometry_registry.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace zorv::richtext {

// An absent alignment equals neither text, so it is centred just like an unknown one.
MediaAlignment mediaAlignmentFor(const std::optional<QString> &alignment) {
    if (alignment == u"left")
        return MediaAlignment::start;
    if (alignment == u"right")
        return MediaAlignment::end;
    return MediaAlignment::center;
}

// Start and end follow the reading direction. With a line of 600 and a width of 400 the room is
// 200: start gives 0, end 200 and centre 100, while right-to-left swaps the first two. Content
// wider than the line has no room and begins at 0 in every case.
double alignedLeft(MediaAlignment alignment, double lineWidth, double width, Qt::LayoutDirection direction) {
    const double room = std::max(0.0, lineWidth - width);
    MediaAlignment a = alignment;
    if (direction == Qt::RightToLeft && a != MediaAlignment::center)
        a = a == MediaAlignment::start ? MediaAlignment::end : MediaAlignment::start;
    switch (a) {
    case MediaAlignment::start:
        return 0;
    case MediaAlignment::end:
        return room;
    case MediaAlignment::center:
        break;
    }
    return room / 2;
}

QString mediaResizeHandleLabel(ImageResizeEdge edge, bool isVideo) {
    return (edge == ImageResizeEdge::left ? QStringLiteral("拖拽左边缘调整") : QStringLiteral("拖拽右边缘调整")) +
           (isVideo ? QStringLiteral("视频") : QStringLiteral("图片")) + QStringLiteral("宽度");
}

// The key holds name, pixel size and colour with alpha, so one icon in two tints takes two
// entries. The image is returned by value and shares its pixels, which keeps it valid after the
// cache is cleared. The cache has no lock, so callers must stay on one thread.
QImage cachedMaterialIcon(const QString &name, int pixels, const QColor &color) {
    static QHash<QString, QImage> cache;
    const QString key = name + QLatin1Char('|') + QString::number(pixels) + QLatin1Char('|') +
                        QString::number(color.rgba(), 16);
    auto it = cache.find(key);
    if (it == cache.end()) {
        // Emptying must come before the insert: clearing afterwards would leave the iterator that
        // is read below dangling.
        if (cache.size() > 256)
            cache.clear();
        it = cache.insert(key, renderMaterialIcon(name, pixels, color));
    }
    return *it;
}

namespace {

// A blur of 3 gives three rings at 20/255 times 1, 2/3 and 1/3; a blur of 2 gives two at 15/255
// times 1 and 1/2.
void strokeMediaFrameShadows(QPainter &painter, const QRectF &frame, double radius) {
    // Each blurred shadow drawn as a few widening rings of falling alpha.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    const struct {
        int alpha;
        double blur;
    } shadows[] = {{0x14, 3}, {0x0F, 2}};
    for (const auto &shadow : shadows) {
        const int steps = int(std::ceil(shadow.blur));
        for (int i = 1; i <= steps; ++i) {
            QColor c(0x14, 0x14, 0x28);
            c.setAlphaF(shadow.alpha / 255.0 * (1.0 - double(i - 1) / steps));
            painter.setPen(QPen(c, 1));
            // The half pixel puts the middle of the 1 px pen between two whole offsets, so ring i
            // covers the band from i - 1 to i outside the frame and the rings meet without
            // overlapping. The whole shadow sits 1 px lower than the frame.
            const QRectF ring = frame.translated(0, 1).adjusted(-i + 0.5, -i + 0.5, i - 0.5, i - 0.5);
            painter.drawRoundedRect(ring, radius + i, radius + i);
        }
    }
}

} // namespace

// Draws the shadow from a cached pixmap that is larger than the frame by the pad on each side. The
// widest ring reaches 3 px out and the shift adds 1 px below, so 4 px are needed and the pad of 5
// holds them; larger blurs need a larger pad.
void paintMediaFrameShadows(QPainter &painter, const QRectF &frame, double radius) {
    if (frame.isEmpty())
        return;
    // Antialiased rings are costly to draw every frame: each size is drawn once and kept.
    constexpr int pad = 5;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize size = frame.size().toSize() + QSize(2 * pad, 2 * pad);
    // The key uses the rounded size, so frames that differ by a fraction of a pixel share one
    // pixmap. The pixel ratio belongs in it because the same frame needs more pixels on a denser
    // screen.
    const QString key = QStringLiteral("%1x%2@%3/%4").arg(size.width()).arg(size.height()).arg(dpr).arg(radius);
    static QHash<QString, QPixmap> cache;
    auto it = cache.find(key);
    if (it == cache.end()) {
        if (cache.size() >= 64)
            cache.clear();
        // The pixmap is allocated in device pixels; setting its ratio afterwards lets the shadow
        // painter work in the same logical units as the caller.
        QPixmap pixmap(size * dpr);
        pixmap.setDevicePixelRatio(dpr);
        pixmap.fill(Qt::transparent);
        QPainter shadowPainter(&pixmap);
        strokeMediaFrameShadows(shadowPainter, QRectF(QPointF(pad, pad), frame.size()), radius);
        // Painting has to end before the pixmap is copied into the cache and used as a source.
        shadowPainter.end();
        it = cache.insert(key, pixmap);
    }
    painter.drawPixmap(frame.topLeft() - QPointF(pad, pad), *it);
}

QColor mediaErrorColor(const EditorTheme &theme) { return popupMenuErrorColor(theme); }

QColor mediaErrorContainerColor(const EditorTheme &theme) {
    // The editor's scheme has no error container: the stock one of its brightness stands in.
    return QColor::fromRgba(theme.isDark ? 0xFF8C1D18 : 0xFFF9DEDC);
}

// The child is laid out for the width, then its box is forced to the frame size, whatever height
// its own layout gave. The negated comparisons also catch NaN; for an unusable size the child gets
// an empty box and its layout is not run.
void layoutMediaFrameChild(BlockRenderNode &child, const QSizeF &size, const QPointF &offset) {
    child.box()->setOffset(offset);
    if (!(size.width() > 0) || !(size.height() > 0) || !std::isfinite(size.width()) || !std::isfinite(size.height())) {
        child.box()->setSize(QSizeF(0, 0));
        return;
    }
    child.layout(size.width());
    child.box()->setSize(size);
}

// ---- the frame ----

struct MediaFrameContent::State {
    // The node that currently acts for this state. After a handover the older node finds another
    // owner here and leaves it alone, and late callbacks reach the newer node.
    MediaFrameContent *owner = nullptr;
    QString signature;
    // Set during a resize and empty otherwise; while set, layout uses it in place of the size from
    // the metrics.
    std::optional<QSizeF> previewSize;
    // The last frame size taken up for reporting. It filters out tiny changes and tells a queued
    // callback whether a newer size has replaced its own.
    std::optional<QSizeF> lastNotifiedFrameSize;
    // Kept from the start of the drag, so limits and ratio stay the same while the preview changes
    // the layout.
    std::optional<MediaDisplayMetrics> resizeMetrics;
    std::optional<ImageResizeEdge> resizeEdge;
    std::optional<double> resizeStartWidth;
    // Sum of all horizontal moves since the drag began, before any clamping.
    double dragDelta = 0;
    int rebuilds = 0;
};

// The node starts with a state of its own, which mount may swap for the predecessor's. Media and
// zone boxes become children of this node's box, so their offsets are relative to it.
MediaFrameContent::MediaFrameContent(MediaFrameContentSettings settings, std::unique_ptr<BlockRenderNode> media)
    : _settings(std::move(settings)), _media(std::move(media)), _state(std::make_shared<State>()) {
    _state->signature = _settings.resizeSignature;
    if (_media)
        _media->box()->setParent(box());
    for (auto &zone : _zoneBoxes) {
        zone = std::make_shared<RenderBox>();
        zone->setParent(box());
    }
}

// The state can outlive this node in a successor, so the owner is cleared only if it is still this
// node.
MediaFrameContent::~MediaFrameContent() {
    if (_state && _state->owner == this)
        _state->owner = nullptr;
}

void MediaFrameContent::mount(RenderNodeHost &host, BlockRenderNode *previous) {
    BlockRenderNode::mount(host, previous);
    auto *earlier = dynamic_cast<MediaFrameContent *>(previous);
    // A resize carries on over a rebuild only for the same block and sizes, still selected and
    // resizable; otherwise it ends without a word.
    if (earlier && earlier->_state->signature == _settings.resizeSignature && showsZones() && earlier->showsZones())
        _state = earlier->_state;
    // Must follow the takeover above: from here on the earlier node's unmount no longer clears the
    // owner.
    _state->owner = this;
    // The media child gets the earlier media as its predecessor, so it can carry over state in the
    // same way, as the video card does with its cover.
    if (_media)
        _media->mount(host, earlier ? earlier->_media.get() : nullptr);
    // The same condition guards the unregistering in unmount, which keeps the two calls paired.
    if (showsZones() && _settings.geometryRegistry)
        for (const auto &zone : _zoneBoxes)
            _settings.geometryRegistry->registerSelectionExclusion(zone);
}

void MediaFrameContent::unmount() {
    if (showsZones() && _settings.geometryRegistry)
        for (const auto &zone : _zoneBoxes)
            _settings.geometryRegistry->unregisterSelectionExclusion(zone);
    for (auto &zone : _zoneBoxes)
        zone->detach();
    if (_media)
        _media->unmount();
    // When a rebuilt node has already taken the state over, a running resize must go on, so
    // nothing is reset here.
    if (_state->owner == this)
        _state->owner = nullptr;
    BlockRenderNode::unmount();
}

std::unique_ptr<BlockRenderNode> MediaFrameContent::takeMedia() { return std::move(_media); }

// The metrics are computed even while a preview is shown, since startResize later reads their
// width limit. A frame without a usable size collapses to zero, but the node still takes twice the
// vertical padding in height.
double MediaFrameContent::layout(double width) {
    _width = std::max(0.0, width);
    _buildMetrics = _settings.metrics(_width, std::nullopt);
    QSizeF frame = _state->previewSize ? *_state->previewSize
                                       : QSizeF(_buildMetrics.displayWidth,
                                                _buildMetrics.heightForWidth(_buildMetrics.displayWidth));
    if (!(frame.width() > 0) || !(frame.height() > 0))
        frame = QSizeF(0, 0);
    // Only images report their laid out size; videos take their ratio from the metrics alone.
    if (!_settings.isVideo)
        notifyFrameSize(frame);
    const double shownWidth = std::min(frame.width(), std::max(_buildMetrics.maxWidth, frame.width()));
    const double left = alignedLeft(mediaAlignmentFor(_settings.alignment), _width, shownWidth, _settings.direction);
    _frame = QRectF(left, verticalPadding, frame.width(), frame.height());
    if (_media)
        layoutMediaFrameChild(*_media, _frame.size(), _frame.topLeft());
    // Each zone is centred on its frame edge, so half of it lies outside the frame and half over
    // the media.
    _zoneBoxes[0]->setOffset(QPointF(_frame.left() - zoneWidth / 2, _frame.top()));
    _zoneBoxes[0]->setSize(QSizeF(zoneWidth, _frame.height()));
    _zoneBoxes[1]->setOffset(QPointF(_frame.right() - zoneWidth / 2, _frame.top()));
    _zoneBoxes[1]->setSize(QSizeF(zoneWidth, _frame.height()));
    const double height = frame.height() + 2 * verticalPadding;
    box()->setSize(QSizeF(_width, height));
    return height;
}

// Reports a new image size to the settings callback, but not from within the layout that found it:
// the call waits until the frame is over. Changes are measured against the last recorded size, so
// slow drift still gets through: after 400, a width of 400.3 is dropped and 400.6 is reported.
void MediaFrameContent::notifyFrameSize(const QSizeF &size) {
    if (!(size.width() > 0) || !(size.height() > 0) || !std::isfinite(size.width()) || !std::isfinite(size.height()))
        return;
    State &s = *_state;
    if (s.lastNotifiedFrameSize && std::abs(s.lastNotifiedFrameSize->width() - size.width()) < 0.5 &&
        std::abs(s.lastNotifiedFrameSize->height() - size.height()) < 0.5)
        return;
    s.lastNotifiedFrameSize = size;
    if (!host())
        return;
    // The weak pointer keeps the callback from holding the state alive. By going through the owner
    // it reaches whichever node holds the state by then. Of several queued sizes only the latest
    // still matches the record, and a cleared record drops them all.
    std::weak_ptr<State> weak = _state;
    host()->addPostFrameCallback([weak, size] {
        const auto state = weak.lock();
        if (!state || !state->owner || state->lastNotifiedFrameSize != size)
            return;
        if (state->owner->_settings.onPreviewSizeChanged)
            state->owner->_settings.onPreviewSizeChanged(size);
    });
}

// The order matters: shadows lie under the frame fill, the media is clipped to the rounded
// corners, and the selection stroke comes last so that the media can't cover it.
void MediaFrameContent::paint(QPainter &painter, const QRectF &clip) const {
    if (_frame.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintMediaFrameShadows(painter, _frame, cornerRadius);
    QPainterPath rounded;
    rounded.addRoundedRect(_frame, cornerRadius, cornerRadius);
    painter.fillPath(rounded, _settings.frameColor);
    if (_media) {
        painter.save();
        painter.setClipPath(rounded, Qt::IntersectClip);
        painter.translate(_frame.topLeft());
        // The media paints in its own coordinates, so the clip is moved by the same offset as the
        // painter and cut to the frame.
        _media->paint(painter, clip.translated(-_frame.topLeft()).intersected(QRectF(QPointF(), _frame.size())));
        painter.restore();
    }
    painter.restore();
    if (_settings.selected)
        paintMediaSelectionStroke(painter, _frame, _settings.primary);
}

std::optional<QRectF> MediaFrameContent::zoneRect(ImageResizeEdge edge) const {
    if (!showsZones() || _frame.isEmpty())
        return std::nullopt;
    const auto &zone = _zoneBoxes[edge == ImageResizeEdge::left ? 0 : 1];
    return QRectF(zone->offset(), zone->size());
}

// Left is tested first, so it wins where the zones overlap in a frame narrower than one zone.
std::optional<ImageResizeEdge> MediaFrameContent::zoneAt(const QPointF &local) const {
    for (ImageResizeEdge edge : {ImageResizeEdge::left, ImageResizeEdge::right})
        if (const auto rect = zoneRect(edge); rect && rect->contains(local))
            return edge;
    return std::nullopt;
}

std::optional<QSizeF> MediaFrameContent::previewSize() const { return _state->previewSize; }

bool MediaFrameContent::isResizing() const { return _state->resizeEdge.has_value(); }

int MediaFrameContent::resizeRebuilds() const { return _state->rebuilds; }

// Gives nothing before the first layout or for an empty frame, so callers need a fallback.
std::optional<QSizeF> MediaFrameContent::measuredFrameSize() const {
    if (!box()->isLaidOut() || _frame.isEmpty())
        return std::nullopt;
    const QSizeF size = _frame.size();
    if (size.width() > 0 && size.height() > 0 && std::isfinite(size.width()) && std::isfinite(size.height()))
        return size;
    return std::nullopt;
}

void MediaFrameContent::rebuild() {
    ++_state->rebuilds;
    if (host())
        host()->requestLayout(*this);
}

// Sets the starting point of a drag from the frame as it is on screen, or from the last metrics if
// there is no measured size. The available width passed on is the maximum width of the last
// layout, not the full line. All state is filled in before the rebuild and the callback, since
// both may read it.
void MediaFrameContent::startResize(ImageResizeEdge edge) {
    const std::optional<QSizeF> measured = measuredFrameSize();
    State &s = *_state;
    // Videos size by their aspect ratio alone; images may learn it from the measured frame.
    const MediaDisplayMetrics metrics =
        _settings.metrics(_buildMetrics.maxWidth, _settings.isVideo ? std::nullopt : measured);
    const double startWidth =
        metrics.clampWidth(measured ? measured->width() : _buildMetrics.displayWidth);
    // An image keeps its measured height at first, so the frame doesn't jump when the drag starts;
    // later moves derive the height from the ratio.
    const double startHeight =
        (!_settings.isVideo && measured) ? measured->height() : metrics.heightForWidth(startWidth);
    s.resizeMetrics = metrics;
    s.resizeEdge = edge;
    s.resizeStartWidth = startWidth;
    s.dragDelta = 0;
    s.previewSize = QSizeF(startWidth, startHeight);
    rebuild();
    if (_settings.onPreviewSizeChanged)
        _settings.onPreviewSizeChanged(s.previewSize);
}

// The width is always the start width plus the whole drag, never the last preview plus a step.
// With a start of 400 and a cap of 500, dragging the right edge by 150 shows 500, and moving back
// by 100 shows 450, so the edge stays with the pointer.
void MediaFrameContent::updateResize(double deltaX) {
    State &s = *_state;
    if (!s.resizeMetrics || !s.resizeStartWidth || !s.resizeEdge)
        return;
    s.dragDelta += deltaX;
    // Dragging the left edge outwards gives negative moves: -30 there widens the frame by 30, as
    // +30 does at the right edge.
    const double signedDelta = *s.resizeEdge == ImageResizeEdge::right ? s.dragDelta : -s.dragDelta;
    const double width = s.resizeMetrics->clampWidth(*s.resizeStartWidth + signedDelta);
    const double height = s.resizeMetrics->heightForWidth(width);
    // Moves under half a pixel cause no rebuild but stay in the drag total, so a slow drag still
    // adds up.
    if (s.previewSize && std::abs(s.previewSize->width() - width) < 0.5 &&
        std::abs(s.previewSize->height() - height) < 0.5)
        return;
    s.previewSize = QSizeF(width, height);
    rebuild();
    if (_settings.onPreviewSizeChanged)
        _settings.onPreviewSizeChanged(s.previewSize);
}

// The preview is copied first because clearResize wipes it. Images are committed even if the width
// ended where it began, while the block resize callback runs for both kinds and needs a change of
// at least 0.5. It comes after the clearing, so its listener finds no resize in progress.
void MediaFrameContent::finishResize() {
    State &s = *_state;
    const std::optional<QSizeF> preview = s.previewSize;
    const bool changed = preview && s.resizeStartWidth && std::abs(preview->width() - *s.resizeStartWidth) >= 0.5;
    if (preview && !_settings.isVideo && _settings.onResizeCommitted)
        _settings.onResizeCommitted(*preview);
    clearResize(true);
    if (changed && _settings.onMediaBlockResize)
        _settings.onMediaBlockResize(_settings.blockIndex, preview->width(), preview->height());
}

void MediaFrameContent::cancelResize() { clearResize(true); }

// The listener hears of the end only if a preview was shown, so a second call reports nothing.
void MediaFrameContent::clearResize(bool rebuildAfter) {
    State &s = *_state;
    if (s.previewSize && _settings.onPreviewSizeChanged)
        _settings.onPreviewSizeChanged(std::nullopt);
    const bool hadPreview = s.previewSize.has_value();
    s.previewSize.reset();
    // Forgetting the last size makes the next image layout report again, even if the frame returns
    // to a size reported before the drag.
    s.lastNotifiedFrameSize.reset();
    s.resizeMetrics.reset();
    s.resizeEdge.reset();
    s.resizeStartWidth.reset();
    s.dragDelta = 0;
    if (rebuildAfter && hadPreview)
        rebuild();
}

bool MediaFrameContent::forwardToMedia(const RowPointerEvent &event) {
    if (!_media)
        return false;
    RowPointerEvent local = event;
    local.localPosition = event.localPosition - _frame.topLeft();
    return _media->pointerEvent(local);
}

// A pointer pressed on a zone belongs to the zone until it is released or cancelled, and its
// events never reach the media. Pressing alone changes nothing: the resize starts with the first
// horizontal move.
bool MediaFrameContent::pointerEvent(const RowPointerEvent &event) {
    using Kind = RowPointerEvent::Kind;
    if (_zonePointer && event.pointer == *_zonePointer) {
        switch (event.kind) {
        case Kind::move: {
            const double dx = event.localPosition.x() - _zoneLastX;
            // The last x is still that of the press here, so the update below applies the first
            // move in full and no distance is lost to starting the drag.
            if (!_zoneDragging && dx != 0 && _pressZone) {
                _zoneDragging = true;
                startResize(*_pressZone);
            }
            if (_zoneDragging && dx != 0) {
                _zoneLastX = event.localPosition.x();
                updateResize(dx);
            }
            return true;
        }
        case Kind::up:
            // A tap on a zone is taken and ignored.
            if (_zoneDragging)
                finishResize();
            _zonePointer.reset();
            _zoneDragging = false;
            _pressZone.reset();
            return true;
        case Kind::cancel:
            if (_zoneDragging)
                cancelResize();
            _zonePointer.reset();
            _zoneDragging = false;
            _pressZone.reset();
            return true;
        // A repeated press of the held pointer is swallowed and does not restart the drag.
        case Kind::down:
            return true;
        }
    }
    if (event.kind == Kind::down) {
        // Zones are tested before the media, so the half of a zone inside the frame resizes. A
        // press there that isn't primary goes on to the media.
        if (const auto zone = zoneAt(event.localPosition); zone && event.isPrimary()) {
            _zonePointer = event.pointer;
            _pressZone = zone;
            _zoneLastX = event.localPosition.x();
            _zoneDragging = false;
            return true;
        }
        _mediaHasPointer = _frame.contains(event.localPosition) && forwardToMedia(event);
        return _mediaHasPointer;
    }
    // Once the media has accepted a press it gets the following events even outside the frame, so
    // that it also sees the release.
    if (_mediaHasPointer) {
        forwardToMedia(event);
        if (event.kind == Kind::up || event.kind == Kind::cancel)
            _mediaHasPointer = false;
        return true;
    }
    return false;
}

void MediaFrameContent::wheelEvent(const RowWheelEvent &event) {
    if (_media && _frame.contains(event.localPosition)) {
        RowWheelEvent local = event;
        local.localPosition -= _frame.topLeft();
        _media->wheelEvent(local);
    }
}

// The media hears an exit as soon as the pointer leaves the frame, even if it is still over this
// node, for example in the margin beside a narrow image. The host is told after the zone is
// stored, so that hover() already gives the new cursor and label.
void MediaFrameContent::hoverEvent(const RowHoverEvent &event) {
    const std::optional<ImageResizeEdge> zone =
        event.kind == RowHoverEvent::Kind::exit ? std::nullopt : zoneAt(event.localPosition);
    const bool changed = zone != _hoverZone;
    _hoverZone = zone;
    if (_media) {
        RowHoverEvent local = event;
        local.localPosition -= _frame.topLeft();
        if (!_frame.contains(event.localPosition))
            local.kind = RowHoverEvent::Kind::exit;
        _media->hoverEvent(local);
    }
    if (changed && host())
        host()->hoverChanged(*this);
}

RowHover MediaFrameContent::hover() const {
    if (_hoverZone)
        return RowHover{Qt::SizeHorCursor, mediaResizeHandleLabel(*_hoverZone, _settings.isVideo)};
    return _media ? _media->hover() : RowHover{};
}

bool MediaFrameContent::keyEvent(const RowKeyEvent &event) { return _media && _media->keyEvent(event); }

// ---- image placeholder ----

ImageBlockPlaceholder::ImageBlockPlaceholder(ImageBlockPlaceholderStatus status, const EditorTheme &theme)
    : _status(status) {
    if (status == ImageBlockPlaceholderStatus::failed) {
        _background = mediaErrorContainerColor(theme);
        _background.setAlpha(170);
        _icon = mediaErrorColor(theme);
    } else {
        // The scheme has no highest surface container: its surface container stands in.
        _background = theme.surfaceContainer.value_or(theme.surface);
        _background.setAlpha(190);
        _icon = theme.onSurfaceVariant.value_or(theme.onSurface);
    }
}

// The 2:1 shape applies when the card sets its own height; inside a media frame the box is resized
// afterwards, which is why paint reads the box size.
double ImageBlockPlaceholder::layout(double width) {
    const double w = std::max(0.0, width);
    box()->setSize(QSizeF(w, w / 2));
    return w / 2;
}

void ImageBlockPlaceholder::paint(QPainter &painter, const QRectF &) const {
    const QRectF rect(QPointF(), box()->size());
    if (rect.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(_background);
    painter.drawRoundedRect(rect, 12, 12);
    const QImage icon = cachedMaterialIcon(QStringLiteral("image_outlined"), 34, _icon);
    painter.drawImage(QPointF(rect.center().x() - 17, rect.center().y() - 17), icon);
    painter.restore();
}

// ---- video texts and geometry ----

double videoOverlayInset(double extent) {
    // An eighth of the side, capped at 12: a side of 80 gives 10, and from 96 on it stays 12.
    if (!std::isfinite(extent) || !(extent > 0))
        return 0;
    return std::clamp(extent / 8, 0.0, 12.0);
}

double videoOverlayMaxWidth(double width, double inset) {
    // A width that isn't finite means no limit here, so users of the result must test for
    // infinity, as paintCover does before drawing the metadata.
    if (std::isinf(width) || std::isnan(width))
        return std::numeric_limits<double>::infinity();
    return std::max(0.0, width - 2 * inset);
}

double videoMetadataMaxHeight(double height, double inset) {
    // Unlike the width, a height that isn't finite leaves no room at all, which turns the metadata
    // off.
    if (!std::isfinite(height) || !(height > 0))
        return 0;
    return std::max(0.0, height - 2 * inset);
}

// For 100 x 100 this gives 42; 320 x 180 would give 75.6 and is cut to 64, and 40 x 40 would give
// 16.8 and is raised to 24. An empty size gives 0, which means no button.
double videoPlayButtonSizeFor(const QSizeF &size) {
    const double s = std::min(size.width(), size.height());
    if (!std::isfinite(s) || !(s > 0))
        return 0;
    return std::clamp(0.42 * s, 24.0, 64.0);
}

// The insets come first because both limits depend on them. For 320 x 180 both insets are 12,
// leaving 296 x 156 for the overlay, with a button of 64 and an icon of 24.
VideoOverlayGeometry VideoOverlayGeometry::forSize(const QSizeF &size) {
    VideoOverlayGeometry g;
    g.horizontalInset = videoOverlayInset(size.width());
    g.verticalInset = videoOverlayInset(size.height());
    g.overlayMaxWidth = videoOverlayMaxWidth(size.width(), g.horizontalInset);
    g.metadataMaxHeight = videoMetadataMaxHeight(size.height(), g.verticalInset);
    g.playButtonSize = videoPlayButtonSizeFor(size);
    g.playIconSize = std::clamp(g.playButtonSize * 0.45, 0.0, 24.0);
    return g;
}

// The fallback text doubles as a marker: the preview title and the accessible label compare
// against it, so it must change in all three places together.
QString videoSourceLabel(const VideoBlockNode &block) {
    const QString source = block.effectivePlaybackUrl().trimmed();
    return source.isEmpty() ? QStringLiteral("unknown") : source;
}

QString videoCardTitle(const VideoBlockNode &block) {
    const QString title = block.title.trimmed();
    return title.isEmpty() ? QStringLiteral("Video") : title;
}

QString videoPreviewTitle(const VideoBlockNode &block) {
    const QString source = videoSourceLabel(block);
    return source == u"unknown" ? QStringLiteral("Video preview") : source;
}

// Empty parts are left out: title "Demo", no source and description "Intro" give "Demo, Intro".
// The upload error is added only while the status is failed.
QString videoAccessibleLabel(const VideoBlockNode &block) {
    QStringList parts{videoCardTitle(block)};
    const QString source = videoSourceLabel(block);
    if (source != u"unknown")
        parts << source;
    const QString description = block.description.trimmed();
    if (!description.isEmpty())
        parts << description;
    if (block.uploadStatus == FileUploadStatus::failed && !block.uploadError.isEmpty())
        parts << block.uploadError;
    return parts.join(QStringLiteral(", "));
}

// ---- video placeholder ----

// The cover picture of the card, shared by the rebuilt nodes of one row: fetched once.
struct VideoBlockPlaceholder::Cover {
    QString url;
    QSize requested;
    // Meaningful only while loading is set; unmount uses it to cancel.
    quint64 loadId = 0;
    bool loading = false;
    // Set even when the delivered image is null, so later paints don't ask for it again.
    bool done = false;
    QImage image;
    // Host and box of the node that mounted last, the one to repaint when the picture arrives.
    RenderNodeHost *host = nullptr;
    std::weak_ptr<RenderBox> box;
};

namespace {

QFont videoFont(double pixelSize, int weight) {
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    // Qt needs a pixel size above zero, so anything that rounds lower becomes 1.
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    font.setWeight(QFont::Weight(weight));
    return font;
}

} // namespace

VideoBlockPlaceholder::VideoBlockPlaceholder(std::shared_ptr<const VideoBlockNode> block, bool inDialog,
                                             VideoBlockPlaceholderStatus status, const EditorTheme &theme)
    : _block(std::move(block)), _inDialog(inDialog), _status(status), _theme(theme), _cover(std::make_shared<Cover>()) {
    _cover->url = _block ? _block->coverUrl.trimmed() : QString();
}

VideoBlockPlaceholder::~VideoBlockPlaceholder() = default;

QString VideoBlockPlaceholder::accessibleLabel() const { return _block ? videoAccessibleLabel(*_block) : QString(); }

bool VideoBlockPlaceholder::hasCoverImage() const { return !_cover->image.isNull(); }

// With the same address the new node takes over the whole cover, including a running load, so a
// rebuild neither fetches again nor flashes back to the gradient. Host and box must then point at
// this node for the repaint.
void VideoBlockPlaceholder::mount(RenderNodeHost &host, BlockRenderNode *previous) {
    BlockRenderNode::mount(host, previous);
    auto *earlier = dynamic_cast<VideoBlockPlaceholder *>(previous);
    if (earlier && earlier->_cover->url == _cover->url)
        _cover = earlier->_cover;
    _cover->host = &host;
    _cover->box = box();
}

void VideoBlockPlaceholder::unmount() {
    // If a rebuilt node has already taken the cover, its box differs and the load must go on.
    // Otherwise the load is cancelled, and resetting the flag allows a fresh request after another
    // mount. A finished image is kept.
    if (_cover->box.lock() == box()) {
        if (_cover->loading)
            VideoCoverLoader::shared().cancel(_cover->loadId);
        _cover->loading = false;
        _cover->host = nullptr;
    }
    BlockRenderNode::unmount();
}

double VideoBlockPlaceholder::layout(double width) {
    const double w = std::max(0.0, width);
    const double ratio = _block ? safeVideoAspectRatio(_block->effectiveAspectRatio()) : 16.0 / 9.0;
    box()->setSize(QSizeF(w, w / ratio));
    return w / ratio;
}

// Called from paint, so nothing is fetched for a card that is never painted. The size of that
// first request stands: once the load is done, a larger layout scales the same image.
void VideoBlockPlaceholder::requestCover(const QSizeF &size) const {
    Cover &c = *_cover;
    if (c.loading || c.done || !c.host || !VideoCoverLoader::isFetchable(c.url) || size.isEmpty())
        return;
    // Set before the call, so that a callback run inside load() would still leave the flag
    // cleared.
    c.loading = true;
    c.requested = size.toSize();
    std::weak_ptr<Cover> weak = _cover;
    c.loadId = VideoCoverLoader::shared().load(c.url, c.requested, [weak](const QImage &image) {
        const auto cover = weak.lock();
        if (!cover)
            return;
        cover->loading = false;
        cover->done = true;
        cover->image = image;
        // The box may be gone or unmounted by now; the image is then kept without a repaint.
        if (const auto b = cover->box.lock(); b && cover->host && !image.isNull())
            cover->host->repaintBox(*b, QRectF(QPointF(), b->size()));
    });
}

void VideoBlockPlaceholder::paint(QPainter &painter, const QRectF &) const {
    const QRectF rect(QPointF(), box()->size());
    if (rect.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    if (_inDialog)
        shape.addRect(rect);
    else
        shape.addRoundedRect(rect, 12, 12);
    painter.fillPath(shape, Qt::black);
    // The cover usually overhangs the box, and this clip cuts it to the card's shape.
    painter.setClipPath(shape, Qt::IntersectClip);
    if (_status == VideoBlockPlaceholderStatus::failed)
        paintFailure(painter, rect);
    else
        paintCover(painter, rect);
    painter.restore();
}

void VideoBlockPlaceholder::paintFailure(QPainter &painter, const QRectF &rect) const {
    painter.fillRect(rect, mediaErrorContainerColor(_theme));
    const QColor ink = mediaErrorColor(_theme);
    const QRectF inner = rect.adjusted(16, 12, -16, -12);
    const QFont title = videoFont(13, 600);
    const QFont body = videoFont(12, 400);
    const double titleHeight = QFontMetricsF(title).height();
    const double bodyHeight = QFontMetricsF(body).height();
    // Icon, gaps and both lines are centred as one block. With lines of 19 and 17 the total is 84,
    // so in a card 180 high it starts at 90 - 42 = 48.
    const double total = 34 + 10 + titleHeight + 4 + bodyHeight;
    double y = inner.center().y() - total / 2;
    painter.drawImage(QPointF(inner.center().x() - 17, y), cachedMaterialIcon(QStringLiteral("videocam_outlined"), 34, ink));
    y += 34 + 10;
    painter.setPen(ink);
    painter.setFont(title);
    painter.drawText(QRectF(inner.left(), y, inner.width(), titleHeight), Qt::AlignHCenter | Qt::AlignVCenter,
                     QStringLiteral("视频加载失败"));
    y += titleHeight + 4;
    painter.setFont(body);
    painter.drawText(QRectF(inner.left(), y, inner.width(), bodyHeight), Qt::AlignHCenter | Qt::AlignVCenter,
                     QStringLiteral("无法播放该视频，请重新上传"));
}

void VideoBlockPlaceholder::paintCover(QPainter &painter, const QRectF &rect) const {
    requestCover(rect.size());
    if (!_cover->image.isNull()) {
        // Scaled to cover the box, centred.
        const QSizeF image = _cover->image.size();
        // The larger factor fills both sides: a 400 x 300 image in a 320 x 180 box scales by 0.8
        // to 320 x 240, and 30 px are cut off above and below.
        const double scale = std::max(rect.width() / image.width(), rect.height() / image.height());
        const QSizeF shown = image * scale;
        painter.drawImage(QRectF(rect.center() - QPointF(shown.width() / 2, shown.height() / 2), shown),
                          _cover->image);
    } else {
        QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
        gradient.setColorAt(0, _theme.onSurface);  // no inverse surface in the scheme
        gradient.setColorAt(1, _theme.surfaceContainer.value_or(_theme.surface)); // nor a highest container
        painter.fillRect(rect, gradient);
    }
    // The shade darkens towards the bottom, where the white title and source line are drawn.
    QLinearGradient shade(rect.topLeft(), rect.bottomLeft());
    shade.setColorAt(0, QColor::fromRgba(0x22000000));
    shade.setColorAt(1, QColor::fromRgba(0xDD000000));
    painter.fillRect(rect, shade);

    const VideoOverlayGeometry g = VideoOverlayGeometry::forSize(rect.size());
    if (!_cover->url.isEmpty() && g.overlayMaxWidth > 0) {
        const QFont font = videoFont(11, 600);
        const QFontMetricsF metrics(font);
        const QString label = videoCoverLabel(_cover->url);
        // The 16 is the padding of 8 on each side, added back in the chip width. The chip shrinks
        // to a short label and never exceeds the overlay width.
        const double maxText = std::max(0.0, g.overlayMaxWidth - 16);
        const QString shown = metrics.elidedText(label, Qt::ElideRight, maxText);
        const QRectF chip(g.horizontalInset, g.verticalInset, std::min(metrics.horizontalAdvance(shown) + 16, g.overlayMaxWidth),
                          metrics.height() + 8);
        painter.setPen(QPen(QColor(255, 255, 255, 60), 1));
        painter.setBrush(QColor(0, 0, 0, 150));
        painter.drawRoundedRect(chip.adjusted(0.5, 0.5, -0.5, -0.5), chip.height() / 2, chip.height() / 2);
        painter.setPen(Qt::white);
        painter.setFont(font);
        painter.drawText(chip.adjusted(8, 4, -8, -4), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
    if (g.playButtonSize > 0) {
        const QRectF button(rect.center() - QPointF(g.playButtonSize / 2, g.playButtonSize / 2),
                            QSizeF(g.playButtonSize, g.playButtonSize));
        painter.setPen(Qt::NoPen);
        // A soft shadow made of overlapping discs, each 2.5 px wider than the last, with alphas
        // 38, 25, 19 and 15. Where they overlap the alphas build up, so it fades outwards.
        for (int i = 1; i <= 4; ++i) {
            painter.setBrush(QColor(0, 0, 0, 76 / (i + 1)));
            painter.drawEllipse(button.translated(0, 6).adjusted(-i * 2.5, -i * 2.5, i * 2.5, i * 2.5));
        }
        painter.setBrush(QColor(255, 255, 255, 230));
        painter.drawEllipse(button);
        const int icon = int(std::lround(g.playIconSize));
        if (icon > 0)
            painter.drawImage(QPointF(button.center().x() - icon / 2.0, button.center().y() - icon / 2.0),
                              cachedMaterialIcon(QStringLiteral("play_arrow_rounded"), icon,
                                                 QColor::fromRgba(0xDD000000)));
    }
    if (std::isfinite(g.overlayMaxWidth) && g.overlayMaxWidth > 0 && g.metadataMaxHeight > 0 && _block) {
        const QFont titleFont = videoFont(14, 700);
        const QFont bodyFont = videoFont(12, 600);
        const QFontMetricsF tm(titleFont), bm(bodyFont);
        const double contentHeight = tm.height() + 2 + bm.height();
        // Scaled down, never up, to fit the room.
        const double scale = std::min(1.0, g.metadataMaxHeight / contentHeight);
        // The box is anchored to the bottom inset, and the clip stops the text from leaving it.
        const QRectF box(g.horizontalInset, rect.height() - g.verticalInset - g.metadataMaxHeight, g.overlayMaxWidth,
                         g.metadataMaxHeight);
        painter.save();
        painter.setClipRect(box, Qt::IntersectClip);
        // The move must precede the scaling, as its offsets are in unscaled pixels. With content
        // 40 high and room for 20, the scale is 0.5 and the text starts 20 above the bottom of the
        // box.
        painter.translate(box.left(), box.bottom() - contentHeight * scale);
        painter.scale(scale, scale);
        // Dividing by the scale lets the shrunken text still use the full width: 296 at a scale of
        // 0.5 becomes 592 before scaling.
        const double width = g.overlayMaxWidth / scale;
        painter.setPen(Qt::white);
        painter.setFont(titleFont);
        painter.drawText(QRectF(0, 0, width, tm.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         tm.elidedText(videoPreviewTitle(*_block), Qt::ElideRight, width));
        painter.setPen(QColor(255, 255, 255, 220));
        painter.setFont(bodyFont);
        painter.drawText(QRectF(0, tm.height() + 2, width, bm.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         bm.elidedText(QStringLiteral("[video: ") + videoSourceLabel(*_block) + QStringLiteral("]"),
                                       Qt::ElideRight, width));
        painter.restore();
    }
}

} // namespace zorv::richtext
