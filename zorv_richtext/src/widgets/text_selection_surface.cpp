/*
 * Lays out, paints and hit-tests the text of one block or path, with its selection, find
 * highlights and blinking caret. The working data sits in a shared State that a new surface takes
 * over from the previous one in mount(), so the layout, the box key and the blink timer survive a
 * rebuild. layout() sets the widths that painting and geometry queries later use through
 * State::laidOut, so it has to run first. Callers speak in logical offsets; the mapper turns them
 * into render offsets for the layout service and back again. Registry entries, timers and
 * post-frame callbacks hold the State weakly, so they may fire after it is gone.
 */
#include "widgets/text_selection_surface.h"

#include "widgets/inline_placeholder_views.h"

#include "widgets/editor_text_styles.h"
#include "zorv_richtext/rendering/text_layout_service.h"
#include "zorv_richtext/widgets/shared_text_layout_cache.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace zorv::richtext {

// Has to be owned by a shared_ptr: scheduleMore takes weak_from_this(), and the registry callbacks
// and blink timer keep weak references that they lock before use.
struct TextSelectionSurface::State : std::enable_shared_from_this<TextSelectionSurface::State> {
    // The identity of the text box. It stays the same when the state passes to a new surface, and
    // the registry entry is removed by it.
    std::shared_ptr<RenderBox> textKey = std::make_shared<RenderBox>();
    TextSelectionSurfaceConfig config;
    SharedTextLayoutCache *cache = nullptr;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    double screenWidth = 1920;
    QMarginsF tableCellPadding;
    QColor selectionColor;
    QColor findColor;
    QColor activeFindColor;
    QColor caretColor;
    // Written by layout(): equal when the width is bounded, otherwise 0 and the screen width. A
    // change in either makes laidOut() ask the service again.
    double minWidth = 0;
    double maxWidth = 0;
    std::shared_ptr<TextLayoutService> privateService;
    std::unique_ptr<QTimer> blinkTimer;
    double caretOpacity = 1;
    // Means that a caret is being shown, not that a timer runs: with blinking switched off this is
    // true while blinkTimer stays null.
    bool blinking = false;
    bool blinkSyncScheduled = false;
    // Set from mount to unmount; repaints and post-frame callbacks are skipped while it is null.
    RenderNodeHost *host = nullptr;
    bool mounted = false;
    // Where and under which id and path the entry was registered. The config may already hold
    // other values when the entry has to be removed, so removal goes by these.
    BlockGeometryRegistry *registeredIn = nullptr;
    QString registeredBlockId;
    PositionPath registeredPath;

    // The shared cache wins and is asked again on each call, by block id and path. Without a
    // cache, a private service is made on first use and kept with the state.
    std::shared_ptr<TextLayoutService> service() {
        std::shared_ptr<TextLayoutService> out;
        if (cache) {
            out = cache->entryFor(config.blockId, config.path.toString());
        } else {
            if (!privateService)
                privateService = std::make_shared<TextLayoutService>();
            out = privateService;
        }
        // Zero or less leaves the service's own piece length as it is.
        if (config.pieceLength > 0)
            out->setPieceLength(config.pieceLength);
        return out;
    }
    // The last layout stays with the surface: the shared cache drops a changed block's
    // layout, and the next one keeps what the change left of it.
    LaidOutTextPtr lastLaidOut;
    bool moreScheduled = false;
    // What the last layout was asked for: the config's text (counted up each time the config
    // is set), the widths and the direction. While they hold and the service still keeps that
    // layout, it is the answer, without comparing a long text with itself again.
    quint64 configGeneration = 0;
    // The service pointer is compared and never followed. Should a new service land at an old
    // one's address, the lastLayout() check in laidOut() still tells them apart, because
    // lastLaidOut keeps the old layout alive.
    struct LaidOutFor {
        const TextLayoutService *service = nullptr;
        quint64 generation = 0;
        double maxWidth = 0, minWidth = 0;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        friend bool operator==(const LaidOutFor &, const LaidOutFor &) = default;
    };
    std::optional<LaidOutFor> lastLaidOutFor;
    // Every change of config has to come through here: a direct write to config would leave the
    // generation as it was, and laidOut() would go on returning the layout of the old text.
    void setConfig(const TextSelectionSurfaceConfig &value) {
        config = value;
        ++configGeneration;
    }
    LaidOutTextPtr laidOut(TextLayoutService &s) {
        const LaidOutFor asked{&s, configGeneration, maxWidth, minWidth, direction};
        if (lastLaidOut && lastLaidOutFor == asked && s.lastLayout() == lastLaidOut)
            return lastLaidOut;
        // Postponing lines is allowed only when the owner listens for them; without onLaidOutMore,
        // scheduleMore() does nothing and the postponed lines would not follow.
        s.setLayOutLater(bool(config.onLaidOutMore));
        // The old layout is passed as a raw pointer. It stays alive through the call, since
        // lastLaidOut is replaced only once layout() has returned.
        lastLaidOut = s.layout(config.text, config.textAlign, direction, maxWidth, minWidth, lastLaidOut.get());
        lastLaidOutFor = asked;
        if (!lastLaidOut->isComplete())
            scheduleMore();
        return lastLaidOut;
    }
    // Lines far below an edit are laid out after the frame, a few pieces at a time.
    void scheduleMore() {
        if (moreScheduled || !config.onLaidOutMore)
            return;
        moreScheduled = true;
        // A zero timer runs once control is back in the event loop. The state may be destroyed or
        // unmounted by then, hence the weak reference and the mounted check.
        QTimer::singleShot(0, [weak = weak_from_this()] {
            const std::shared_ptr<State> s = weak.lock();
            if (!s)
                return;
            // Cleared before the early returns and before onLaidOutMore, so that a layout made
            // inside that callback can schedule the next round.
            s->moreScheduled = false;
            if (!s->mounted || !s->config.onLaidOutMore)
                return;
            // A null result means there is no newer layout to take, and the current one is kept.
            if (const LaidOutTextPtr more = s->service()->layOutMore())
                s->lastLaidOut = more;
            if (s->host)
                s->host->repaintBox(*s->textKey, QRectF(QPointF(0, 0), s->textKey->size()));
            s->config.onLaidOutMore();
        });
    }
    const InlineOffsetMapper &mapper() const {
        static const InlineOffsetMapper none;
        return config.mapper ? *config.mapper : none;
    }
    // The same answer as the surface's caretOffset(), but from the state's config, for callbacks
    // that hold a state and no surface.
    std::optional<int> caretOffset() const {
        return caretOffsetForPath(config.selection, config.showCaret, config.blockId, config.path, config.textLength);
    }
    TextStyleSpec rootStyle() const { return config.text.style().value_or(TextStyleSpec{}); }
};

namespace {

using SurfaceState = TextSelectionSurface::State;

// The caret in the text's own coordinates. The offset is clamped to the logical length before
// mapping: with a length of 5, offset 12 gives the caret at 5 and -3 the caret at 0.
QRectF surfaceLocalCaretRect(SurfaceState &s, int offset) {
    const std::shared_ptr<TextLayoutService> service = s.service();
    const LaidOutTextPtr laid = s.laidOut(*service);
    const int logical = std::clamp(offset, 0, std::max(0, s.config.textLength));
    const int render = s.mapper().renderOffsetForLogicalOffset(logical);
    const QPointF point = service->caretOffset(*laid, render);
    const double height = caretHeightFor(service->caretHeight(*laid, render), s.rootStyle());
    return QRectF(point, QSizeF(TextSelectionSurface::caretWidth, height));
}

// Two lengths are in play: config.textLength counts logical offsets, laid->textLength() render
// offsets. The hit is limited by the second and then mapped back to a logical offset. Empty text
// answers 0 without a layout.
int surfaceOffsetForLocalPosition(SurfaceState &s, const QPointF &point) {
    if (s.config.textLength < 1)
        return 0;
    const std::shared_ptr<TextLayoutService> service = s.service();
    const LaidOutTextPtr laid = s.laidOut(*service);
    const int render = service->offsetAt(*laid, point, laid->textLength());
    return s.mapper().logicalOffsetForHit(*service, *laid, point, render, s.direction);
}

TextOffsetRange surfaceWordRangeAt(SurfaceState &s, int offset) {
    const std::shared_ptr<TextLayoutService> service = s.service();
    const LaidOutTextPtr laid = s.laidOut(*service);
    const TextOffsetRange range = service->wordRangeAt(*laid, s.mapper().renderOffsetForLogicalOffset(offset));
    // Both ends are mapped back separately and then put in order, so the returned start is never
    // greater than its end.
    const int a = s.mapper().logicalOffsetForRenderOffset(range.start);
    const int b = s.mapper().logicalOffsetForRenderOffset(range.end);
    return {std::min(a, b), std::max(a, b)};
}

// Nothing is returned while the box has no geometry. The corner goes through the box's transform;
// the size is kept as laid out.
std::optional<QRectF> surfaceCaretRectAt(SurfaceState &s, int offset) {
    const std::optional<RenderBoxGeometry> box = s.textKey->renderBox();
    if (!box)
        return std::nullopt;
    const QRectF local = surfaceLocalCaretRect(s, offset);
    return QRectF(box->transform.map(local.topLeft()), local.size());
}

// One rectangle around the composed text, joined over all its boxes when it wraps. The end is
// clamped to no less than the start, so a reversed range such as 7 to 3 in a text of 10 becomes 7
// to 7 and gives the caret rectangle at 7. The caret also stands in when the service returns no
// boxes.
QRectF surfaceComposingRect(SurfaceState &s, int start, int end) {
    const int length = std::max(0, s.config.textLength);
    const int a = std::clamp(start, 0, length);
    const int b = std::clamp(end, a, length);
    if (a != b) {
        const std::shared_ptr<TextLayoutService> service = s.service();
        const LaidOutTextPtr laid = s.laidOut(*service);
        const std::vector<QRectF> boxes = service->selectionBoxes(*laid, s.mapper().renderOffsetForLogicalOffset(a),
                                                                  s.mapper().renderOffsetForLogicalOffset(b));
        if (!boxes.empty()) {
            QRectF united = boxes.front();
            for (const QRectF &box : boxes)
                united = united.united(box);
            return united;
        }
    }
    return surfaceLocalCaretRect(s, a);
}

VerticalMoveResult surfaceVerticalMove(SurfaceState &s, int offset, bool down, std::optional<double> preferredX) {
    const std::shared_ptr<TextLayoutService> service = s.service();
    const LaidOutTextPtr laid = s.laidOut(*service);
    const int render = s.mapper().renderOffsetForLogicalOffset(offset);
    VerticalMoveResult result;
    if (const std::optional<int> next = service->verticalMoveOffset(*laid, render, down, preferredX))
        result.offset = s.mapper().logicalOffsetForRenderOffset(*next);
    // The x of the starting offset, filled in even when there is no line to move to; result.offset
    // then keeps its default.
    result.x = service->caretLocalX(*laid, render);
    return result;
}

// Turns a point in the hit-test box into one in the text box by adding the distance between their
// origins, then clamps it to the text. With the hit box at (10, 20) and the text at (18, 26), the
// distance is (-8, -6), so point (3, 2) becomes (-5, -4) and is clamped to (0, 0).
QPointF surfaceHitLocalToTextLocal(SurfaceState &s, const QPointF &point) {
    if (!s.config.hitTestKey)
        return point;
    const std::optional<RenderBoxGeometry> hit = s.config.hitTestKey->renderBox();
    const std::optional<RenderBoxGeometry> own = s.textKey->renderBox();
    if (hit && own) {
        const QPointF d = hit->globalOrigin() - own->globalOrigin();
        const QPointF p = point + d;
        const double w = own->size.width();
        const double h = own->size.height();
        // Here the point is kept to the visible part of the text. With d.x at 60, a hit box 200
        // wide and a text 500 wide, x stays within 60 to 260, so a point at 250 becomes 310 and
        // then 260.
        if (s.config.clampHitsToViewport) {
            const double minX = std::max(d.x(), 0.0);
            // The outer max keeps the upper bound from falling below the lower one when the text
            // ends before the viewport starts; std::clamp is undefined for reversed bounds.
            const double maxX = std::max(minX, std::min(d.x() + hit->size.width(), w));
            const double minY = std::max(d.y(), 0.0);
            const double maxY = std::max(minY, std::min(d.y() + hit->size.height(), h));
            return {std::clamp(p.x(), minX, maxX), std::clamp(p.y(), minY, maxY)};
        }
        return {std::clamp(p.x(), 0.0, std::max(0.0, w)), std::clamp(p.y(), 0.0, std::max(0.0, h))};
    }
    // One of the boxes has no geometry. A clamped surface answers the origin; otherwise the cell
    // padding stands in for the distance between the boxes.
    if (s.config.clampHitsToViewport)
        return {0, 0};
    return point - QPointF(s.tableCellPadding.left(), s.tableCellPadding.top());
}

} // namespace

// A measured height wins. Otherwise it is font size times line factor, with 16 and 1.35 as
// defaults, which makes 21.6.
double caretHeightFor(double height, const TextStyleSpec &style) {
    if (height > 0)
        return height;
    double fontSize = style.fontSize.value_or(16);
    // Written as a negation so that NaN is replaced too, along with zero and negative sizes.
    if (!(fontSize > 0))
        fontSize = 16;
    double factor = style.height.value_or(1.35);
    if (!(factor > 0))
        factor = 1.35;
    return fontSize * factor;
}

// Resolves theme and view values into a fresh state. If mount() takes over an earlier state, these
// values are copied into it and the fresh state is dropped.
TextSelectionSurface::TextSelectionSurface(const EditorViewContext &view, TextSelectionSurfaceConfig config)
    : _config(std::move(config)), _state(std::make_shared<State>()) {
    const EditorTheme &theme = view.themeOrDefault();
    State &s = *_state;
    s.cache = view.layoutCache;
    s.direction = view.direction;
    s.screenWidth = view.screenWidth;
    s.tableCellPadding = view.tokensOrDefault().tableCellPadding();
    s.selectionColor = _config.selectionColor.value_or(withAlpha(theme.primary, 54));
    s.findColor = withAlpha(theme.tertiaryContainer, 150);
    s.activeFindColor = withAlpha(theme.tertiary.value_or(theme.secondary), 120);
    s.caretColor = theme.primary;
    s.setConfig(_config);
}

// Does nothing when the state has passed to a newer surface, so destroying the old surface leaves
// the live registration and timer alone.
TextSelectionSurface::~TextSelectionSurface() { unmount(); }

ViewKeyPtr TextSelectionSurface::textKey() const { return _state ? _state->textKey : nullptr; }

// Publishes this text to the registry. The callbacks read the state's config and widths at the
// time of the call, and give neutral answers once the state is gone: offset 0, an empty word
// range, no rectangle, or the point unchanged.
void TextSelectionSurface::registerEntry() {
    State &s = *_state;
    if (!s.config.registry)
        return;
    const std::weak_ptr<State> weak = _state;
    BlockEntry entry;
    entry.blockId = s.config.blockId;
    entry.blockIndex = s.config.blockIndex;
    entry.path = s.config.path;
    entry.textLength = s.config.textLength;
    entry.textKey = s.textKey;
    entry.hitTestKey = s.config.hitTestKey;
    entry.offsetForLocalPosition = [weak](const QPointF &p) {
        const auto s = weak.lock();
        return s ? surfaceOffsetForLocalPosition(*s, p) : 0;
    };
    entry.wordRangeAt = [weak](int offset) {
        const auto s = weak.lock();
        return s ? surfaceWordRangeAt(*s, offset) : TextOffsetRange{offset, offset};
    };
    entry.caretRectAt = [weak](int offset) -> std::optional<QRectF> {
        const auto s = weak.lock();
        return s ? surfaceCaretRectAt(*s, offset) : std::nullopt;
    };
    entry.localCaretRectAt = [weak](int offset) -> std::optional<QRectF> {
        const auto s = weak.lock();
        if (!s)
            return std::nullopt;
        return surfaceLocalCaretRect(*s, offset);
    };
    entry.localComposingRectForRange = [weak](int start, int end) -> std::optional<QRectF> {
        const auto s = weak.lock();
        if (!s)
            return std::nullopt;
        return surfaceComposingRect(*s, start, end);
    };
    entry.verticalMoveAt = [weak](int offset, bool down, std::optional<double> x) {
        const auto s = weak.lock();
        return s ? surfaceVerticalMove(*s, offset, down, x) : VerticalMoveResult{};
    };
    // Set only when hits arrive in another box's coordinates; otherwise the entry has no mapper.
    if (s.config.hitTestKey)
        entry.hitToTextMapper = [weak](const QPointF &p) {
            const auto s = weak.lock();
            return s ? surfaceHitLocalToTextLocal(*s, p) : p;
        };
    s.config.registry->registerEntry(std::move(entry));
    s.registeredIn = s.config.registry;
    s.registeredBlockId = s.config.blockId;
    s.registeredPath = s.config.path;
}

// Clearing registeredIn at the end makes a second call harmless.
void TextSelectionSurface::unregisterEntry() {
    State &s = *_state;
    if (s.registeredIn)
        s.registeredIn->unregisterEntry(s.registeredBlockId, s.registeredPath, s.textKey);
    s.registeredIn = nullptr;
}

// With a previous surface, its state is taken over and updated from this surface's config and view
// values; previous is left with a null state. Without one, this surface's own state is attached
// and registered.
void TextSelectionSurface::mount(RenderNodeHost &host, const std::shared_ptr<RenderBox> &parent,
                                 TextSelectionSurface *previous) {
    if (previous && previous->_state) {
        // The state carries on: re-register only what changed.
        std::shared_ptr<State> fresh = std::move(_state);
        _state = std::move(previous->_state);
        State &s = *_state;
        const TextSelectionSurfaceConfig old = std::move(s.config);
        const bool keyChanged = old.registry != _config.registry || old.blockId != _config.blockId ||
                                old.path != _config.path;
        // The text itself is compared as well, because an edit can change it and leave its length
        // the same.
        const bool reRegister = keyChanged || old.blockIndex != _config.blockIndex ||
                                old.textLength != _config.textLength || old.hitTestKey != _config.hitTestKey ||
                                old.clampHitsToViewport != _config.clampHitsToViewport || !(old.text == _config.text);
        const bool selectionChanged = old.selection != _config.selection;
        // Has to come before registerEntry(), which overwrites the recorded registry, id and path
        // that removal depends on.
        if (keyChanged)
            unregisterEntry();
        s.setConfig(_config);
        s.cache = fresh->cache;
        s.direction = fresh->direction;
        s.screenWidth = fresh->screenWidth;
        s.tableCellPadding = fresh->tableCellPadding;
        s.selectionColor = fresh->selectionColor;
        s.findColor = fresh->findColor;
        s.activeFindColor = fresh->activeFindColor;
        s.caretColor = fresh->caretColor;
        s.host = &host;
        s.mounted = true;
        s.textKey->setParent(parent);
        if (reRegister)
            registerEntry();
        // Starts the blink afresh so that the caret is visible right after it moves. A caret that
        // has just appeared is left to the sync after layout().
        if (selectionChanged && s.blinking)
            startBlink();
    } else {
        State &s = *_state;
        s.host = &host;
        s.mounted = true;
        s.textKey->setParent(parent);
        registerEntry();
    }
}

void TextSelectionSurface::unmount() {
    if (!_state || !_state->mounted)
        return;
    State &s = *_state;
    stopBlink();
    unregisterEntry();
    // Only the private service drops its layout here; an entry in the shared cache is left alone.
    if (s.privateService)
        s.privateService->forget();
    s.lastLaidOut.reset();
    s.textKey->detach();
    // Callbacks still waiting in the event loop or for the end of a frame check this flag and
    // return.
    s.mounted = false;
    s.host = nullptr;
}

// A finite width is both minimum and maximum: 300 lays out at exactly 300, and a negative width
// counts as 0. An infinite width lets the text take what it needs, between 0 and the screen width.
QSizeF TextSelectionSurface::layout(double maxWidth, const QPointF &offset) {
    State &s = *_state;
    if (std::isfinite(maxWidth)) {
        s.minWidth = std::max(0.0, maxWidth);
        s.maxWidth = s.minWidth;
    } else {
        s.minWidth = 0;
        s.maxWidth = s.screenWidth;
    }
    const std::shared_ptr<TextLayoutService> service = s.service();
    const LaidOutTextPtr laid = s.laidOut(*service);
    const QSizeF size(std::max(laid->width(), s.minWidth), std::max(laid->height(), _config.minHeight));
    s.textKey->setOffset(offset);
    s.textKey->setSize(size);
    // The caret may have come or gone with the new config, so the blink is brought into line after
    // the frame.
    scheduleBlinkSync();
    return size;
}

std::optional<LocalSelectionRange> TextSelectionSurface::selectionRange() const {
    if (!_config.paintSelection)
        return std::nullopt;
    return selectionRangeForPath(_config.selection, _config.blockIndex, _config.path, _config.textLength);
}

std::optional<int> TextSelectionSurface::caretOffset() const {
    return caretOffsetForPath(_config.selection, _config.showCaret, _config.blockId, _config.path,
                              _config.textLength);
}

double TextSelectionSurface::caretOpacity() const { return _state ? _state->caretOpacity : 1; }
bool TextSelectionSurface::isBlinking() const { return _state && _state->blinking; }
bool TextSelectionSurface::hasBlinkTimer() const { return _state && _state->blinkTimer; }

// The order is what puts things on top: selection, then find highlights over it, then text, inline
// views and last the caret.
void TextSelectionSurface::paint(QPainter &painter, const QRectF &clip) const {
    State &s = *_state;
    const std::shared_ptr<TextLayoutService> service = s.service();
    const LaidOutTextPtr laid = s.laidOut(*service);
    const InlineOffsetMapper &mapper = s.mapper();
    // Highlights only on the lines near the clip: a long paragraph has many more.
    std::optional<TextOffsetRange> shown;
    if (clip.isValid()) {
        // The margin is one clip height, at least 64. A clip from 200 to 230 covers lines from 136
        // to 294. An invalid clip leaves shown empty, and all highlights are painted.
        const double room = std::max(clip.height(), 64.0);
        shown = service->offsetsOfLinesBetween(*laid, clip.top() - room, clip.bottom() + room);
    }
    const auto paintRange = [&](int start, int end, const QColor &colour) {
        int a = mapper.renderOffsetForLogicalOffset(start);
        int b = mapper.renderOffsetForLogicalOffset(end);
        if (shown) {
            // The mapped ends are ordered, then cut to the shown lines. With 120 to 300 shown, a
            // range of 10 to 500 becomes 120 to 300, while 10 to 50 becomes 120 to 50 and is
            // skipped.
            const int low = std::min(a, b);
            const int high = std::max(a, b);
            a = std::max(low, shown->start);
            b = std::min(high, shown->end);
            if (a >= b)
                return;
        }
        for (const QRectF &box : service->selectionBoxes(*laid, a, b))
            painter.fillRect(box, colour);
    };
    if (const std::optional<LocalSelectionRange> range = selectionRange())
        paintRange(range->start, range->end, s.selectionColor);
    if (_config.findRanges) {
        for (const FindHighlightRange &range : *_config.findRanges) {
            if (range.start == range.end)
                continue;
            paintRange(range.start, range.end, range.isActive ? s.activeFindColor : s.findColor);
        }
    }
    laid->draw(&painter, QPointF(0, 0), clip);
    paintInlineViews(painter, *service, *laid, _config.text, clip);
    if (const std::optional<int> caret = caretOffset()) {
        const int render = mapper.renderOffsetForLogicalOffset(std::clamp(*caret, 0, std::max(0, _config.textLength)));
        const QPointF point = service->caretOffset(*laid, render);
        const double height = caretHeightFor(service->caretHeight(*laid, render), s.rootStyle());
        QColor colour = s.caretColor;
        colour.setAlphaF(std::clamp(s.caretOpacity, 0.0, 1.0));
        QPen pen(colour, caretWidth);
        // Qt's default square cap would lengthen the line by half the pen width at each end; a
        // flat cap keeps it to the caret height.
        pen.setCapStyle(Qt::FlatCap);
        painter.save();
        painter.setPen(pen);
        painter.drawLine(point, point + QPointF(0, height));
        painter.restore();
    }
}

// ---- blink ----

namespace {

// One switch shared by all surfaces in the process.
bool &surfaceBlinkEnabled() {
    static bool on = true;
    return on;
}

// The rectangle is widened because the pen is centred on the caret's x, so part of the stroke lies
// to the left of the caret rectangle.
void repaintSurfaceCaret(SurfaceState &s) {
    if (s.mounted && s.host)
        if (const std::optional<int> caret = s.caretOffset())
            s.host->repaintBox(*s.textKey, surfaceLocalCaretRect(s, *caret).adjusted(-2, -1, 2, 1));
}

void toggleSurfaceCaret(SurfaceState &s) {
    s.caretOpacity = s.caretOpacity == 1 ? 0 : 1;
    repaintSurfaceCaret(s);
}

// Visible at once, then hidden and shown every 530 ms.
void startSurfaceBlink(const std::shared_ptr<SurfaceState> &s) {
    s->blinking = true;
    s->caretOpacity = 1;
    // With blinking off the caret stays at full opacity without a timer, and blinking remains true
    // so that scheduleBlinkSync() sees nothing to do.
    if (!surfaceBlinkEnabled()) {
        s->blinkTimer.reset();
        repaintSurfaceCaret(*s);
        return;
    }
    if (!s->blinkTimer) {
        s->blinkTimer = std::make_unique<QTimer>();
        s->blinkTimer->setInterval(TextSelectionSurface::blinkIntervalMs);
        // The state owns the timer, so a strong reference in its lambda would form a cycle and
        // keep the state alive.
        const std::weak_ptr<SurfaceState> weak = s;
        QObject::connect(s->blinkTimer.get(), &QTimer::timeout, s->blinkTimer.get(), [weak] {
            if (const auto state = weak.lock())
                toggleSurfaceCaret(*state);
        });
    }
    // start() on a running timer begins its interval anew, so a caret that has just moved stays
    // visible for a full interval.
    s->blinkTimer->start();
    repaintSurfaceCaret(*s);
}

void stopSurfaceBlink(SurfaceState &s) {
    s.blinking = false;
    s.blinkTimer.reset();
    s.caretOpacity = 1;
}

} // namespace

// Read when a blink starts; a timer already running goes on until its surface stops or restarts
// it.
void TextSelectionSurface::setBlinkEnabled(bool on) { surfaceBlinkEnabled() = on; }

void TextSelectionSurface::blinkTick() {
    if (_state)
        toggleSurfaceCaret(*_state);
}

void TextSelectionSurface::startBlink() { startSurfaceBlink(_state); }

void TextSelectionSurface::stopBlink() { stopSurfaceBlink(*_state); }

// Asks for a post-frame callback only if the caret's presence and the blinking flag disagree, and
// for no more than one at a time.
void TextSelectionSurface::scheduleBlinkSync() {
    State &s = *_state;
    if (s.caretOffset().has_value() == s.blinking || s.blinkSyncScheduled || !s.host)
        return;
    s.blinkSyncScheduled = true;
    const std::weak_ptr<State> weak = _state;
    s.host->addPostFrameCallback([weak] {
        const auto s = weak.lock();
        if (!s)
            return;
        s->blinkSyncScheduled = false;
        if (!s->mounted)
            return;
        // Worked out again instead of being carried over, since the config may have changed
        // between the layout and the end of the frame.
        const bool present = s->caretOffset().has_value();
        if (present && !s->blinking)
            startSurfaceBlink(s);
        else if (!present && s->blinking)
            stopSurfaceBlink(*s);
    });
}

// ---- geometry ----

int TextSelectionSurface::offsetForLocalPosition(const QPointF &point) const {
    return surfaceOffsetForLocalPosition(*_state, point);
}
TextOffsetRange TextSelectionSurface::wordRangeAt(int offset) const { return surfaceWordRangeAt(*_state, offset); }
std::optional<QRectF> TextSelectionSurface::caretRectAt(int offset) const {
    return surfaceCaretRectAt(*_state, offset);
}
QRectF TextSelectionSurface::localCaretRectAt(int offset) const { return surfaceLocalCaretRect(*_state, offset); }
QRectF TextSelectionSurface::localComposingRectForRange(int start, int end) const {
    return surfaceComposingRect(*_state, start, end);
}
VerticalMoveResult TextSelectionSurface::verticalMoveAt(int offset, bool down, std::optional<double> x) const {
    return surfaceVerticalMove(*_state, offset, down, x);
}
QPointF TextSelectionSurface::hitLocalToTextLocal(const QPointF &point) const {
    return surfaceHitLocalToTextLocal(*_state, point);
}

// Tests the tap in the text's coordinates. The first inline view whose box contains it gets the
// tap, with its box mapped back to global coordinates, and its answer is returned; a tap on plain
// text or a box without geometry gives false.
bool TextSelectionSurface::tapInlineView(const QPointF &global) const {
    const ViewKeyPtr key = textKey();
    const std::optional<RenderBoxGeometry> geometry = key ? key->renderBox() : std::nullopt;
    if (!geometry)
        return false;
    const QPointF local = geometry->globalToLocal(global);
    State &s = *_state;
    const std::shared_ptr<TextLayoutService> service = s.service();
    const LaidOutTextPtr laid = s.laidOut(*service);
    for (const PlacedInlineView &placed : placedInlineViews(*service, *laid, _config.text))
        if (placed.box.contains(local))
            return placed.view->tap(geometry->transform.mapRect(placed.box), global);
    return false;
}

} // namespace zorv::richtext
