/*
 * Paints a board read-only, either into its own widget or into a painter given by the caller. Both
 * ways run through paintPreview, which fills the background, derives the world-to-view transform,
 * draws the grid in view pixels, and then applies the transform and paints the visible elements
 * from low to high z-index. Embedded views go first to a slot shared by the process and are drawn
 * as titled boxes when the slot is empty or declines. Without a live controller, background and
 * grid are still drawn.
 */
#include "parts/editor/drawboard/zorv_line_drawboard_preview.h"
#include "moc_zorv_line_drawboard_preview.cpp"

#include "parts/editor/drawboard/zorv_draw_note_card_data.h"
#include "parts/editor/drawboard/zorv_line_drawboard_preview_controller.h"
#include "zorv_draw/elements/element_renderer.h"
#include "zorv_draw/elements/element_values.h"
#include "zorv_draw/elements/widget_elements.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zorv {

namespace {

// The embedded view's title: a note card's, else the generic keys.
QString drawboardPreviewWidgetTitle(const draw::CanvasWidgetElement &element) {
    const Json &data = element.widgetData();
    if (!data.is_object())
        return {};
    // A note card goes through its own reader, which accepts more key spellings, and an untitled
    // one gets a placeholder.
    if (element.widgetType() == ZorvDrawNoteCardData::widgetType) {
        const ZorvDrawNoteCardData card = ZorvDrawNoteCardData::fromWidgetData(data);
        return card.title.isEmpty() ? QStringLiteral("未命名笔记") : card.title;
    }
    // The first key holding a non-blank string wins; numbers and other types are passed over.
    for (const char *key : {"title", "label", "text", "content"}) {
        const auto it = data.find(key);
        if (it != data.end() && it->is_string() && !it->get<QString>().trimmed().isEmpty())
            return it->get<QString>().trimmed();
    }
    return {};
}

void drawboardPreviewPaintWidgetStandIn(QPainter &p, const draw::CanvasWidgetElement &element) {
    // Static, so the message is logged once per process and not at each repaint.
    static bool logged = false;
    if (!logged) {
        logged = true;
        LogUtil::print(QStringLiteral("[DrawboardPreview] embedded views: not available, drawn as boxes"));
    }
    const draw::Rect r = element.worldRect();
    const QRectF box(r.left, r.top, r.width(), r.height());
    // Zero or negative extents would leave nothing to draw.
    if (box.isEmpty())
        return;
    p.save();
    // Multiplied with the opacity already set for the layer: a layer at 0.5 and an element at 0.5
    // give 0.25.
    p.setOpacity(p.opacity() * std::clamp(element.opacity(), 0.0, 1.0));
    // Small boxes get smaller corners: 320 x 188 keeps 12, while 30 x 30 gets 5.
    const double radius = std::min({12.0, box.width() / 6, box.height() / 6});
    p.setPen(QPen(QColor(0xD6, 0xE2, 0xF6), std::max(1.0, box.height() / 120)));
    p.setBrush(Qt::white);
    p.drawRoundedRect(box, radius, radius);
    const QString title = drawboardPreviewWidgetTitle(element);
    if (!title.isEmpty()) {
        QFont f = p.font();
        // One sixth of the height, at most 19: a height of 188 gives 19, a height of 60 gives 10.
        // The lower bound of 1 is needed because Qt does not accept a pixel size of 0.
        f.setPixelSize(std::max(1, int(std::min(box.height() / 6, 19.0))));
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(0x1F, 0x29, 0x37));
        const double pad = std::min(box.width(), box.height()) / 10;
        p.drawText(box.adjusted(pad, pad, -pad, -pad), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, title);
    }
    p.restore();
}

} // namespace

DrawboardPreviewSlots &DrawboardPreviewSlots::instance() {
    // The slot is looked up at each paint, so it can be filled after previews exist; they use it
    // from their next repaint.
    static DrawboardPreviewSlots slots;
    return slots;
}

ZorvLineDrawboardPreview::ZorvLineDrawboardPreview(std::shared_ptr<ZorvLineDrawboardPreviewController> controller,
                                                   Options options, QWidget *parent)
    : QWidget(parent), _controller(std::move(controller)), _options(options) {
    setObjectName(QStringLiteral("ZorvLineDrawboardPreview"));
    // Mouse events go to whatever lies beneath the preview, as if it were not there.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ZorvLineDrawboardPreview::setBackgroundColor(std::optional<QColor> color) {
    // An unchanged colour causes no repaint. Passing none returns to the default background.
    if (_options.backgroundColor == color)
        return;
    _options.backgroundColor = color;
    update();
}

void ZorvLineDrawboardPreview::setInkColor(std::optional<QColor> color) {
    if (_options.inkColor == color)
        return;
    _options.inkColor = color;
    update();
}

QTransform ZorvLineDrawboardPreview::worldTransform(QSizeF size) const {
    QTransform t;
    // Without a live controller or a usable size the identity is returned. The negated comparisons
    // also catch NaN.
    if (!_controller || _controller->isDisposed() || !(size.width() > 0) || !(size.height() > 0))
        return t;
    const draw::DocumentViewport &saved = _controller->initialViewport();
    // A saved viewport without a positive scale is ignored and the content is fitted instead; a
    // missing centre coordinate counts as 0.
    if (_options.useSavedViewport && saved.scale && *saved.scale > 0) {
        const double s = *saved.scale;
        // The call made last acts on a point first: the saved centre moves to the origin, is
        // scaled there, and lands in the middle of the view.
        t.translate(size.width() / 2, size.height() / 2);
        t.scale(s, s);
        t.translate(-saved.centerX.value_or(0), -saved.centerY.value_or(0));
        return t;
    }
    const std::optional<draw::Rect> bounds = _controller->contentBounds();
    if (!bounds)
        return t;
    const double pad = std::max(0.0, _options.fitPadding);
    const double bw = bounds->width(), bh = bounds->height();
    double scale = 1;
    // The tighter direction decides. In a 400 x 300 view with padding 18, content of 728 x 100
    // gives 364 / 728 = 0.5 and 264 / 100 = 2.64, so the scale is 0.5. A straight horizontal or
    // vertical line has no extent one way and is fitted by the other; a single point keeps scale
    // 1.
    if (bw > 0 && bh > 0) {
        // Padding larger than the view would make the room negative, so at least one pixel is
        // assumed.
        const double sx = std::max(1.0, size.width() - 2 * pad) / bw;
        const double sy = std::max(1.0, size.height() - 2 * pad) / bh;
        scale = std::clamp(std::min(sx, sy), 0.1, 10.0);
    } else if (bw > 0) {
        scale = std::clamp(std::max(1.0, size.width() - 2 * pad) / bw, 0.1, 10.0);
    } else if (bh > 0) {
        scale = std::clamp(std::max(1.0, size.height() - 2 * pad) / bh, 0.1, 10.0);
    }
    const QPointF c = bounds->center();
    t.translate(size.width() / 2, size.height() / 2);
    t.scale(scale, scale);
    t.translate(-c.x(), -c.y());
    return t;
}

void ZorvLineDrawboardPreview::paintPreview(QPainter &p, QSizeF size) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.fillRect(QRectF(QPointF(0, 0), size), _options.backgroundColor.value_or(QColor::fromRgba(0xFFFBFCFDu)));
    p.setClipRect(QRectF(QPointF(0, 0), size));
    const QTransform t = worldTransform(size);
    if (_options.showGrid) {
        // Dots every 22 world units, thinned out until they stand at least 11 pixels apart.
        double spacing = 22 * t.m11();
        int step = 1;
        // At scale 0.1 the spacing is 2.2 pixels and the step doubles to 8, giving 17.6. The test
        // for a positive spacing keeps a zero scale from looping forever.
        while (spacing > 0 && spacing * step < 11)
            step *= 2;
        spacing *= step;
        // Both loops below advance by the spacing, so they must not start with zero or less.
        if (spacing >= 1) {
            const QPointF origin = t.map(QPointF(0, 0));
            // The remainder ties the dots to the world origin. It keeps the sign of the origin, so
            // with spacing 17.6 an offset of -5 starts at 12.6, the first dot inside the view.
            const double x0 = std::fmod(origin.x(), spacing), y0 = std::fmod(origin.y(), spacing);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(0x14182639u));
            for (double y = y0 < 0 ? y0 + spacing : y0; y < size.height(); y += spacing)
                for (double x = x0 < 0 ? x0 + spacing : x0; x < size.width(); x += spacing)
                    p.drawEllipse(QPointF(x, y), 1.0, 1.0);
        }
    }
    if (_controller && !_controller->isDisposed()) {
        QHash<QString, const draw::CanvasLayer *> layers;
        for (const draw::CanvasLayer &layer : _controller->layers())
            layers.insert(layer.id, &layer);
        QList<draw::ElementPtr> order = _controller->elements();
        // Sorting works on a copy of the list, and its stability keeps elements of equal z-index
        // in their given order, so the later one lies on top.
        std::stable_sort(order.begin(), order.end(),
                         [](const draw::ElementPtr &a, const draw::ElementPtr &b) { return a->zIndex() < b->zIndex(); });
        // Combined with the painter's present transform, so one set by the caller for a capture
        // stays in force. It comes after the grid, which is drawn in view pixels.
        p.setTransform(t, true);
        // A named object, because the ink has to last for the whole loop.
        const draw::ScopedCanvasInk ink(_options.inkColor ? _options.inkColor->rgba() : draw::kBlack);
        const auto &paintWidget = DrawboardPreviewSlots::instance().paintWidgetElement;
        for (const draw::ElementPtr &e : order) {
            if (!e->visible())
                continue;
            // An element whose layer id is unknown gets null here and is drawn as visible and at
            // full opacity.
            const draw::CanvasLayer *layer = layers.value(e->layerId());
            if (layer && !layer->isVisible)
                continue;
            // Each element gets its own saved state, so its pen, opacity or transform does not
            // carry over to the next.
            p.save();
            if (layer)
                p.setOpacity(std::clamp(layer->opacity, 0.0, 1.0));
            try {
                if (const auto *widget = e->as<draw::CanvasWidgetElement>()) {
                    // True from the slot means that the view has been painted; false, like an
                    // empty slot, leads to the box.
                    if (!paintWidget || !paintWidget(p, *widget))
                        drawboardPreviewPaintWidgetStandIn(p, *widget);
                } else {
                    draw::ElementRendererRegistry::render(p, *e);
                }
            } catch (...) {
                // One element that cannot be drawn does not take the preview down.
            }
            p.restore();
        }
    }
    p.restore();
}

void ZorvLineDrawboardPreview::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paintPreview(p, QSizeF(size()));
}

} // namespace zorv
