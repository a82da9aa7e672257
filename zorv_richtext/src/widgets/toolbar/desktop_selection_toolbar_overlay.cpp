/*
 * Floats a toolbar card beside the current text selection, above the editor's container.
 * Controller notifications, the container's show, hide, resize and move events, new configurations
 * and handleChanged() all lead to rebuild(), which reads the selection, turns its two ends into
 * container coordinates, asks place() for a spot and then shows or hides the card. The real height
 * is known only once the content is laid out, so a queued measurement feeds it back and rebuilds
 * again if it changed. Missing geometry leads to a delayed retry instead. Placement is worked out
 * in container coordinates, while the card itself is positioned in the overlay host's window.
 */
#include "zorv_richtext/widgets/desktop_selection_toolbar_overlay.h"

#include "widgets/popup/editor_overlay_host.h"
#include "widgets/popup/editor_popup_menu_kit.h"
#include "widgets/toolbar/toolbar_controls.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/document_position.h"
#include "zorv_richtext/widgets/block_geometry_registry.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace zorv::richtext {

namespace {

// Room for the card's shadow around it; the pointer region covers it too.
constexpr int kSelectionCardShadow = 4;
// A retry for missing geometry waits one frame.
constexpr int kSelectionCardFrameMs = 16;

// The pointer region with the raised card in it: every pointer event over it stays here, so
// presses on the toolbar never reach the editor's selection gestures underneath.
class SelectionToolbarCard final : public QWidget {
public:
    explicit SelectionToolbarCard(EditorTheme theme) : _theme(std::move(theme)) {
        setObjectName(kDesktopSelectionToolbarKey);
        // The rounded corners and the fading shadow leave parts of the widget unpainted, and the
        // editor must show through there.
        setAttribute(Qt::WA_TranslucentBackground);
    }
    void setTheme(const EditorTheme &theme) {
        _theme = theme;
        _drawn = QPixmap();
        update();
    }
    // The widget without its shadow margin; show() puts the toolbar content at the same inset.
    QRect cardArea() const { return rect().adjusted(kSelectionCardShadow, kSelectionCardShadow, -kSelectionCardShadow,
                                                    -kSelectionCardShadow); }

protected:
    void paintEvent(QPaintEvent *) override {
        // The shadow and the surface are drawn once per size and theme: the card is painted
        // again whenever the editor beneath it is.
        const double ratio = devicePixelRatioF();
        if (_drawn.isNull() || _drawnSize != size() || _drawnRatio != ratio) {
            // The pixmap is allocated in device pixels and its ratio lets the painter work in
            // logical ones: a 200 by 60 card at ratio 1.5 gets 300 by 90 pixels.
            _drawn = QPixmap((QSizeF(size()) * ratio).toSize());
            _drawn.setDevicePixelRatio(ratio);
            _drawn.fill(Qt::transparent);
            QPainter painter(&_drawn);
            painter.setRenderHint(QPainter::Antialiasing);
            const QRectF body(cardArea());
            // Elevation 3 in the shadow colour (black when the theme has none).
            const QColor shadow = popupMenuShadowColor(_theme);
            painter.setPen(Qt::NoPen);
            // The widest and faintest ring comes first, and the smaller ones add up over it
            // towards the card. Ring 4 has 0.14 of the shadow colour's alpha (0.2 * 0.7), ring 1
            // has 0.56. Each ring grows more at the bottom than at the top, so the shadow falls
            // downwards.
            for (int i = kSelectionCardShadow; i >= 1; --i) {
                QColor ring = shadow;
                ring.setAlphaF(shadow.alphaF() * (1.0 - double(i) / (kSelectionCardShadow + 1)) * 0.7);
                painter.setBrush(ring);
                painter.drawRoundedRect(body.adjusted(-i * 0.5, -i * 0.25, i * 0.5, i), 10 + i * 0.5, 10 + i * 0.5);
            }
            painter.setBrush(_theme.surface);
            painter.setPen(QPen(toolbarOutlineVariant(_theme), 1));
            // The half-pixel inset centres the one-pixel outline on whole pixels, which keeps it
            // sharp.
            painter.drawRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
            _drawnSize = size();
            _drawnRatio = ratio;
        }
        QPainter painter(this);
        painter.drawPixmap(0, 0, _drawn);
    }
    // Accepting ends the event here; the default QWidget handlers ignore it, and it would travel
    // on to the parent.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent *event) override { event->accept(); }
    void mouseMoveEvent(QMouseEvent *event) override { event->accept(); }
    void wheelEvent(QWheelEvent *event) override { event->accept(); }

private:
    EditorTheme _theme;
    QPixmap _drawn;
    QSize _drawnSize;
    double _drawnRatio = 0;
};

} // namespace

// The overlay's working state. hide() keeps the card and its content for the next selection, while
// dropCard() gives both up so that they are built anew.
struct ZorvDesktopSelectionToolbarOverlay::Private {
    ZorvDesktopSelectionToolbarOverlay *q = nullptr;
    Configuration config;
    // Zero means that no listener is registered.
    quint64 controllerListener = 0;
    // The last toolbar size taken after layout. While it is empty, place() assumes a height of 52.
    std::optional<QSizeF> measured;
    // These two flags allow one pending measurement and one pending retry at a time, however often
    // rebuild() runs meanwhile.
    bool measureScheduled = false;
    bool retryScheduled = false;
    int rebuilds = 0;
    int retries = 0;
    int measures = 0;

    // Widgets can be destroyed by their parents, so host, card and toolbar are held by pointers
    // that turn null by themselves.
    QPointer<EditorOverlayHost> host;
    quint64 entryId = 0;
    QPointer<SelectionToolbarCard> card;
    QPointer<QWidget> toolbar;
    // In container coordinates and without the shadow margin, unlike the card widget's own
    // geometry.
    std::optional<QRectF> shownRect;

    void listen() {
        if (config.controller)
            controllerListener = config.controller->addListener([this] { rebuild(); });
    }
    // Must run while config still names the controller that issued the id, so setConfiguration()
    // calls it before it replaces config.
    void unlisten() {
        if (config.controller && controllerListener)
            config.controller->removeListener(controllerListener);
        controllerListener = 0;
    }

    void hide() {
        shownRect.reset();
        if (card)
            card->hide();
    }

    void dropCard() {
        hide();
        if (host && entryId)
            host->removeEntry(entryId);
        entryId = 0;
        card = nullptr;
        toolbar = nullptr;
    }

    void rebuild();
    void show(const Placement &placement);
    void scheduleMeasure();
    void scheduleGeometryRetry();
};

void ZorvDesktopSelectionToolbarOverlay::Private::rebuild() {
    ++rebuilds;
    const std::optional<DocumentSelection> selection =
        config.controller ? config.controller->selection() : std::nullopt;
    // No retry is needed here, as the controller's listener calls rebuild() again.
    if (!selection || !supportsSelection(*selection)) {
        hide();
        return;
    }
    QWidget *container = config.container;
    // A hidden container shows nothing until it is shown again (its show event places the card).
    if (container && !container->isVisible()) {
        hide();
        return;
    }
    // An area of zero counts as a layout still to come, so another attempt is scheduled before the
    // card is hidden.
    if (!container || container->width() <= 0 || container->height() <= 0 || !config.geometryRegistry) {
        scheduleGeometryRetry();
        hide();
        return;
    }
    const std::optional<QRectF> start = config.geometryRegistry->caretRectForPosition(selection->start());
    const std::optional<QRectF> end = config.geometryRegistry->caretRectForPosition(selection->end());
    // Both ends are needed; a selection with one known end is not placed by guesswork.
    if (!start || !end) {
        scheduleGeometryRetry();
        hide();
        return;
    }
    // The caret rectangles are in global coordinates. The top left of the first and the bottom
    // right of the last give the selection's upper and lower edge.
    const QPointF s = container->mapFromGlobal(start->topLeft());
    const QPointF e = container->mapFromGlobal(end->bottomRight());
    const std::optional<Placement> placement =
        place(QSizeF(container->size()), s, e, measured ? std::optional<double>(measured->height()) : std::nullopt,
              config.maxWidth, config.edgeMargin, config.selectionGap);
    if (!placement) {
        hide();
        return;
    }
    // The measurement is queued, so although it is requested first it runs after show() has sized
    // the toolbar.
    scheduleMeasure();
    show(*placement);
}

// Creates the card and its content on first use, then moves them to the placement. The container
// must not be null, which rebuild() has checked.
void ZorvDesktopSelectionToolbarOverlay::Private::show(const Placement &placement) {
    QWidget *container = config.container;
    if (!card) {
        host = EditorOverlayHost::of(container);
        if (!host || !host->window())
            return;
        auto *surface = new SelectionToolbarCard(config.theme);
        surface->hide();
        card = surface;
        entryId = host->insertEntry(surface);
        surface->hide();
    }
    if (!toolbar) {
        QWidget *built = config.toolbarBuilder ? config.toolbarBuilder() : nullptr;
        // Without content nothing is shown, and the next rebuild asks the builder again.
        if (!built) {
            hide();
            return;
        }
        built->setParent(card);
        // Changing the parent leaves a widget hidden, so it has to be shown explicitly.
        built->show();
        toolbar = built;
    }
    const int width = int(std::round(placement.width));
    // This is the toolbar's real height, which can differ from the one place() worked with; the
    // queued measurement then corrects the position.
    const int height = std::max({1, toolbar->sizeHint().height(), toolbar->minimumHeight()});
    const QRect content(kSelectionCardShadow, kSelectionCardShadow, width, height);
    if (toolbar->geometry() != content)
        toolbar->setGeometry(content);
    const QPoint topLeft = container->mapTo(host->window(), QPoint(int(std::round(placement.left)),
                                                                   int(std::round(placement.top))));
    // The card is larger than its content by the shadow on each side: content at left 100 and 300
    // wide gives a card at 96 that is 308 wide.
    const QRect outer(topLeft - QPoint(kSelectionCardShadow, kSelectionCardShadow),
                      QSize(width + 2 * kSelectionCardShadow, height + 2 * kSelectionCardShadow));
    // Only a real move repaints what lies under the card.
    if (card->geometry() != outer)
        card->setGeometry(outer);
    if (!card->isVisible()) {
        card->show();
        card->raise();
    }
    shownRect = QRectF(std::round(placement.left), std::round(placement.top), width, height);
}

void ZorvDesktopSelectionToolbarOverlay::Private::scheduleMeasure() {
    if (measureScheduled)
        return;
    measureScheduled = true;
    QPointer<ZorvDesktopSelectionToolbarOverlay> guard(q);
    QMetaObject::invokeMethod(
        q,
        [this, guard] {
            if (!guard)
                return;
            // Cleared first, so that the rebuild below can request a measurement of its own.
            measureScheduled = false;
            if (!toolbar || !card || !card->isVisible())
                return;
            const QSizeF size(toolbar->size());
            if (size.isEmpty())
                return;
            ++measures;
            // This ends the cycle of measuring and rebuilding: once a size repeats, no further
            // rebuild follows.
            if (!measurementChanged(measured, size))
                return;
            measured = size;
            rebuild();
        },
        Qt::QueuedConnection);
}

void ZorvDesktopSelectionToolbarOverlay::Private::scheduleGeometryRetry() {
    if (retryScheduled)
        return;
    retryScheduled = true;
    ++retries;
    QPointer<ZorvDesktopSelectionToolbarOverlay> guard(q);
    QTimer::singleShot(kSelectionCardFrameMs, q, [this, guard] {
        if (!guard)
            return;
        // Cleared before rebuilding, so that geometry still missing leads to another retry. The
        // chain stops when rebuild() no longer takes a branch that asks for one.
        retryScheduled = false;
        rebuild();
    });
}

ZorvDesktopSelectionToolbarOverlay::ZorvDesktopSelectionToolbarOverlay(Configuration configuration, QObject *parent)
    : QObject(parent), d(std::make_shared<Private>()) {
    // The back pointer and the configuration must be in place before the listener and the first
    // rebuild use them.
    d->q = this;
    d->config = std::move(configuration);
    d->listen();
    if (d->config.container)
        d->config.container->installEventFilter(this);
    d->rebuild();
}

ZorvDesktopSelectionToolbarOverlay::~ZorvDesktopSelectionToolbarOverlay() {
    // The listener and the event filter go first, so neither can start a rebuild while the card is
    // being taken down.
    d->unlisten();
    if (d->config.container)
        d->config.container->removeEventFilter(this);
    // The content goes now, not later: the controllers it listens to may go right after the
    // editor that owns this overlay.
    QPointer<SelectionToolbarCard> card = d->card;
    // dropCard() clears the member, hence the copy taken before it. The copy turns null if
    // removing the entry destroys the card, and deleting null does nothing.
    d->dropCard();
    delete card.data();
}

const ZorvDesktopSelectionToolbarOverlay::Configuration &ZorvDesktopSelectionToolbarOverlay::configuration() const {
    return d->config;
}

// Both comparisons need the old configuration, so they come before the move. A new container or
// theme drops the built content; a different builder alone leaves the present toolbar in place.
void ZorvDesktopSelectionToolbarOverlay::setConfiguration(Configuration configuration) {
    const bool controllerChanged = configuration.controller != d->config.controller;
    const bool containerChanged = configuration.container != d->config.container;
    if (controllerChanged)
        d->unlisten();
    if (containerChanged) {
        if (d->config.container)
            d->config.container->removeEventFilter(this);
        d->dropCard();
    } else if (!(configuration.theme == d->config.theme)) {
        // A new look: the content is built again.
        d->dropCard();
    }
    d->config = std::move(configuration);
    if (controllerChanged)
        d->listen();
    if (containerChanged && d->config.container)
        d->config.container->installEventFilter(this);
    d->rebuild();
}

bool ZorvDesktopSelectionToolbarOverlay::supportsSelection(const DocumentSelection &selection) {
    // Only the two ends are tested, so blocks between them may be of another kind.
    if (selection.isCollapsed())
        return false;
    const auto textual = [](const DocumentPosition &p) { return p.path.isBlockText() || p.path.isBlockCode(); };
    return textual(selection.start()) && textual(selection.end());
}

std::optional<ZorvDesktopSelectionToolbarOverlay::Placement>
ZorvDesktopSelectionToolbarOverlay::place(QSizeF container, QPointF s, QPointF e, std::optional<double> measuredHeight,
                                          double maxWidth, double m, double g) {
    // In an 800 by 600 container with margin and gap 8, height 52 and maximum width 720, a
    // selection from (200, 300) to (400, 320) gives width 720 and top 240. The centre 300 would
    // put the left edge at -60, which is clamped to 8.
    const double W = container.width();
    const double H = container.height();
    const double B = H - m;
    if (B <= m)
        return std::nullopt;
    // The selection begins below the visible band or ends above it.
    if (s.y() > B || e.y() < m)
        return std::nullopt;
    double w = std::max(0.0, W - 2 * m);
    if (w <= 0)
        return std::nullopt;
    w = std::min(w, maxWidth);
    const double h = measuredHeight.value_or(52);
    // The lowest top at which the card still fits. Rejecting T below the margin also keeps the
    // bounds of the later clamp in order.
    const double T = B - h;
    if (T < m)
        return std::nullopt;
    double top;
    // Above the selection is preferred, then below it. When neither fits, the card covers the
    // selection at the top margin, because the value to clamp is already less than m.
    if (s.y() - g - h >= m)
        top = s.y() - g - h;
    else if (e.y() + g + h <= B)
        top = e.y() + g;
    else
        top = std::clamp(s.y() - g - h, m, T);
    const double c = (s.x() + e.x()) / 2;
    // Keeps the clamp's upper bound from falling below m, even by rounding, when the card takes
    // the full width between the margins.
    const double R = std::max(m, W - m - w);
    const double left = std::clamp(c - w / 2, m, R);
    return Placement{left, top, w};
}

bool ZorvDesktopSelectionToolbarOverlay::measurementChanged(const std::optional<QSizeF> &before, QSizeF now) {
    // Differences under half a pixel count as no change, so 300 and 300.4 do not cause a rebuild;
    // a first measurement does.
    return !before || std::abs(before->width() - now.width()) >= 0.5 || std::abs(before->height() - now.height()) >= 0.5;
}

void ZorvDesktopSelectionToolbarOverlay::handleChanged() { d->rebuild(); }

QWidget *ZorvDesktopSelectionToolbarOverlay::card() const {
    // A hidden card is reported as null, and toolbar() and cardRect() go by the same test.
    return d->card && d->card->isVisible() ? d->card.data() : nullptr;
}

QWidget *ZorvDesktopSelectionToolbarOverlay::toolbar() const { return card() ? d->toolbar.data() : nullptr; }

std::optional<QRectF> ZorvDesktopSelectionToolbarOverlay::cardRect() const { return card() ? d->shownRect : std::nullopt; }

std::optional<QSizeF> ZorvDesktopSelectionToolbarOverlay::measuredToolbarSize() const { return d->measured; }

int ZorvDesktopSelectionToolbarOverlay::rebuildCount() const { return d->rebuilds; }

int ZorvDesktopSelectionToolbarOverlay::geometryRetryCount() const { return d->retries; }

int ZorvDesktopSelectionToolbarOverlay::measureCount() const { return d->measures; }

bool ZorvDesktopSelectionToolbarOverlay::eventFilter(QObject *watched, QEvent *event) {
    if (watched == d->config.container) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Resize:
        case QEvent::Move:
            // The filter only watches: the event still goes on to the container.
            d->rebuild();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace zorv::richtext
