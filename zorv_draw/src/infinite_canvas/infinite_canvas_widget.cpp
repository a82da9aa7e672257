/*
 * Shows the canvas in a scroll area's viewport and turns mouse, touch, wheel and key input into
 * view changes, tool events and edits. viewportEvent reduces mouse and touch to pointerDown,
 * pointerMove, pointerUp and pointerCancel with one id per pointer. A press then pans, goes to the
 * text being edited, joins a pinch, waits in _deferred for an embedded widget, or is tracked and
 * sent to the current tool. _tracked holds the last position of each pointer the canvas owns, and
 * _multiPointer keeps tools out of a gesture until all its pointers are up.
 */
#include "zorv_draw/infinite_canvas/infinite_canvas_widget.h"

#include "zorv_draw/infinite_canvas/text_edit_toolbar.h"
#include "zorv_draw/infinite_canvas/text_editing_overlay.h"

#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/canvas/canvas_events.h"
#include "zorv_draw/canvas/canvas_image_resolver.h"
#include "zorv_draw/canvas/text_edit_box.h"
#include "zorv_draw/elements/connector_elements.h"
#include "zorv_draw/elements/label_painters.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_draw/elements/text_element.h"
#include "zorv_draw/infinite_canvas/text_editing_overlay.h"
#include "zorv_draw/tools/canvas_tool.h"
#include "zorv_draw/viewport/infinite_canvas_controller.h"
#include "zorv_draw/widgets/canvas_widget_gesture_controller.h"
#include "zorv_draw/widgets/canvas_widget_layer.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QTouchEvent>
#include <QWheelEvent>

#include <cmath>

namespace zorv::draw {

namespace {

double canvasWidgetLength(QPointF p) { return std::hypot(p.x(), p.y()); }

// The kinds of element for which a double tap opens the label editor; these are also the kinds
// shapeLabelEditingBounds knows a box for.
bool canvasWidgetIsLabelled(const CanvasElement &e) {
    return e.as<RectElement>() || e.as<EllipseElement>() || e.as<DrawioShapeElement>() || e.as<LineElement>() ||
           e.as<ArrowElement>() || e.as<PolylineElement>();
}

PointerDeviceKind canvasWidgetKindOf(const QPointerEvent *event) {
    const QInputDevice *device = event->device();
    // An event without a device is treated as coming from a mouse.
    if (!device)
        return PointerDeviceKind::mouse;
    switch (device->type()) {
    case QInputDevice::DeviceType::TouchScreen: return PointerDeviceKind::touch;
    case QInputDevice::DeviceType::TouchPad: return PointerDeviceKind::trackpad;
    case QInputDevice::DeviceType::Stylus:
    case QInputDevice::DeviceType::Airbrush: return PointerDeviceKind::stylus;
    case QInputDevice::DeviceType::Mouse: return PointerDeviceKind::mouse;
    default: return PointerDeviceKind::unknown;
    }
}

} // namespace

InfiniteCanvasWidget::InfiniteCanvasWidget(InfiniteCanvasController *controller, const InfiniteCanvasConfig &config,
                                           QWidget *parent)
    : QAbstractScrollArea(parent), _config(config), _gestures(std::make_unique<CanvasWidgetGestureController>()) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    setObjectName(QStringLiteral("InfiniteCanvasWidget"));
    // Without this attribute Qt does not deliver touch events to the viewport.
    viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
    // Qt no longer clears the background before painting, so each paint has to cover the whole
    // exposed area.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setFocusProxy(this);
    _clock.start();
    _flingTimer = new QTimer(this);
    // 16 ms is about 60 steps a second; fling velocity is counted in pixels per step.
    _flingTimer->setInterval(16);
    connect(_flingTimer, &QTimer::timeout, this, &InfiniteCanvasWidget::onFlingTick);
    _overlayFactory = [](InfiniteCanvasController *c, QWidget *parent) -> QWidget * { return new TextEditingOverlay(c, parent); };
    // Comes last, because attach uses the gesture controller and, through refreshOverlay, the
    // overlay factory.
    attach(controller);
}

InfiniteCanvasWidget::~InfiniteCanvasWidget() {
    stopFling();
    detach();
}

CanvasController *InfiniteCanvasWidget::canvasController() const { return _canvas; }

// Sets up everything that depends on the controller. If one was attached before, detach has to run
// first: the connections and the image resolver are simply overwritten here.
void InfiniteCanvasWidget::attach(InfiniteCanvasController *controller) {
    _controller = controller;
    _canvas = controller ? controller->canvas() : nullptr;
    delete _layer;
    // Made even for a null controller, so that painting and setConfig can use _layer without a
    // check.
    _layer = new CanvasWidgetLayer(controller, _config, _gestures.get(), this);
    connect(_layer, &CanvasWidgetLayer::repaintNeeded, viewport(), [this] { viewport()->update(); });
    if (controller)
        _viewConnection = connect(controller, &InfiniteCanvasController::changed, viewport(), [this] { viewport()->update(); });
    if (_canvas) {
        _imageResolver = new CanvasImageResolver(_canvas, this);
        _canvasConnection = connect(_canvas, &CanvasController::changed, this, &InfiniteCanvasWidget::onCanvasChanged);
        // Remembered now, so that the first change signal is not taken for a switch of tool.
        _lastToolId = _canvas->currentTool() ? _canvas->currentTool()->id() : QString();
    }
    if (_controller && !size().isEmpty())
        _controller->setViewportSize(viewport()->size());
    refreshOverlay();
}

// Drops the connections, the image resolver and all pointer state. _layer stays until attach
// replaces it, so it has to accept painting in between.
void InfiniteCanvasWidget::detach() {
    disconnect(_canvasConnection);
    disconnect(_viewConnection);
    suppressAndClearWidgetGestures();
    _tracked.clear();
    _panPointers.clear();
    _multiPointer = false;
    _handleDrag.reset();
    delete _imageResolver;
    _imageResolver = nullptr;
}

void InfiniteCanvasWidget::setController(InfiniteCanvasController *controller) {
    if (controller == _controller)
        return;
    // Two controllers may show the same canvas. The running interaction belongs to the canvas, so
    // it is cancelled only if the canvas itself changes, and before _canvas is replaced.
    const bool otherCanvas = !controller || controller->canvas() != _canvas;
    if (otherCanvas && _canvas)
        _canvas->cancelCurrentInteraction();
    detach();
    attach(controller);
    viewport()->update();
}

void InfiniteCanvasWidget::setConfig(const InfiniteCanvasConfig &config) {
    _config = config;
    _layer->setConfig(config);
    viewport()->update();
}

void InfiniteCanvasWidget::setOverlayFactory(OverlayFactory factory) {
    _overlayFactory = std::move(factory);
    // A key built by refreshOverlay is either empty or contains a colon, so it cannot equal this
    // one, and the new factory is put to use at once.
    _overlayKey = QString(u'\x01');
    refreshOverlay();
}

// The key joins the two edited ids: "a:" while text a is edited, ":b" while the label of b is, and
// ":" when nothing is. Canvas changes that leave both ids alone therefore keep the overlay, along
// with its cursor and input.
void InfiniteCanvasWidget::refreshOverlay() {
    QString key;
    if (_canvas)
        key = _canvas->editingTextElementId().value_or(QString()) + u':' +
              _canvas->editingShapeLabelElementId().value_or(QString());
    if (key == _overlayKey)
        return;
    _overlayKey = key;
    // A fresh overlay whenever the edited element changes. The old one goes after this turn:
    // an edit ends from within the overlay's own key or submit handling.
    if (_overlay) {
        _overlay->hide();
        _overlay->deleteLater();
        _overlay.clear();
    }
    // The factory also runs when nothing is being edited and may return null for no overlay.
    if (_overlayFactory && _controller) {
        _overlay = _overlayFactory(_controller, viewport());
        if (_overlay) {
            _overlay->setGeometry(viewport()->rect());
            _overlay->show();
            _overlay->raise();
        }
    }
}

bool InfiniteCanvasWidget::isFlinging() const { return _flingTimer->isActive(); }

void InfiniteCanvasWidget::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    if (_overlay)
        _overlay->setGeometry(viewport()->rect());
    // Reported once the frame is done, while the view still exists.
    QPointer<InfiniteCanvasWidget> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->_controller)
            return;
        // Read when the timer fires, not when it was set. Several resizes in one turn thus all see
        // the final size, and the comparison below lets only the first of them through.
        const QSizeF size = self->viewport()->size();
        const QSizeF usable(std::isfinite(size.width()) ? size.width() : 0, std::isfinite(size.height()) ? size.height() : 0);
        if (usable != self->_controller->viewportSize())
            self->_controller->setViewportSize(usable);
    });
}

void InfiniteCanvasWidget::focusInEvent(QFocusEvent *event) { QAbstractScrollArea::focusInEvent(event); }

void InfiniteCanvasWidget::paintCanvas() {
    QPainter painter(viewport());
    _layer->paint(painter, viewport()->size());
}

// Events handled here return true and do not reach the scroll area's own handling, so the wheel,
// for instance, zooms and does not scroll.
bool InfiniteCanvasWidget::viewportEvent(QEvent *event) {
    switch (event->type()) {
    case QEvent::Paint:
        paintCanvas();
        return true;
    case QEvent::MouseButtonPress:
    // Widgets get the second press of a double click only as this; double taps are told apart
    // here, from the presses' own times.
    case QEvent::MouseButtonDblClick: {
        auto *e = static_cast<QMouseEvent *>(event);
        pointerDown(kMousePointer, e->position(), e->buttons(), canvasWidgetKindOf(e), 1.0, qint64(e->timestamp()),
                    e->modifiers());
        return true;
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        pointerMove(kMousePointer, e->position(), e->buttons(), canvasWidgetKindOf(e), 1.0);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *e = static_cast<QMouseEvent *>(event);
        // Only the last button up ends the pointer.
        if (e->buttons() == Qt::NoButton)
            pointerUp(kMousePointer, e->position());
        return true;
    }
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
        auto *e = static_cast<QTouchEvent *>(event);
        const PointerDeviceKind kind = canvasWidgetKindOf(e);
        for (const QEventPoint &p : e->points()) {
            // Touch ids are shifted up by one, so touch point 0 becomes pointer 1.
            const int id = p.id() + 1;
            // A cancel ends every point of the event, whatever state the single point reports.
            if (event->type() == QEvent::TouchCancel) {
                pointerCancel(id);
                continue;
            }
            switch (p.state()) {
            case QEventPoint::Pressed:
                // A pressure of 0 is replaced by 1.0, so a screen that reports no pressure draws
                // at full strength.
                pointerDown(id, p.position(), Qt::LeftButton, kind, p.pressure() > 0 ? p.pressure() : 1.0,
                            qint64(e->timestamp()), e->modifiers());
                break;
            case QEventPoint::Updated:
                pointerMove(id, p.position(), Qt::LeftButton, kind, p.pressure() > 0 ? p.pressure() : 1.0);
                break;
            case QEventPoint::Released:
                pointerUp(id, p.position());
                break;
            default:
                break;
            }
        }
        // Qt sends the updates and the end of a touch only to a widget that accepted its
        // beginning.
        event->accept();
        return true;
    }
    case QEvent::Wheel: {
        auto *e = static_cast<QWheelEvent *>(event);
        // Logical pixels; a notch of the wheel counts 100.
        const double dy = !e->pixelDelta().isNull() ? -e->pixelDelta().y() : -e->angleDelta().y() * (100.0 / 120.0);
        wheel(e->position(), dy);
        return true;
    }
    default:
        return QAbstractScrollArea::viewportEvent(event);
    }
}

void InfiniteCanvasWidget::wheel(QPointF pos, double dy) {
    if (!_config.enableWheelZoom || !_controller || dy == 0)
        return;
    // The exponential makes opposite steps cancel out and keeps the factor above zero. With a
    // sensitivity of 0.001, dy = -100 zooms by about 1.105 and dy = 100 by about 0.905, whose
    // product is 1.
    _controller->zoomBy(std::exp(-dy * _config.wheelZoomSensitivity), pos);
}

// Decides who gets the press, and the first match wins: panning, the running edit, a multi-pointer
// gesture, a double tap, an embedded widget, and last the current tool. The order matters, as each
// later case assumes that the earlier ones do not apply.
void InfiniteCanvasWidget::pointerDown(int pointer, QPointF pos, Qt::MouseButtons buttons, PointerDeviceKind kind,
                                       double pressure, qint64 timestampMs, Qt::KeyboardModifiers modifiers) {
    if (!_controller || !_canvas)
        return;
    stopFling();
    _panVelocity = {};
    const bool editing = _canvas->editingTextElementId() || _canvas->editingShapeLabelElementId();
    // During an edit the focus stays where it is, since taking it would pull the keyboard away
    // from the editor.
    if (!editing)
        setFocus(Qt::MouseFocusReason);
    // Compared for equality, so this holds only when that button is the sole one down. The pointer
    // is tracked for panning, but no tool hears of it.
    if (buttons == Qt::RightButton || buttons == Qt::MiddleButton) {
        _tracked.insert(pointer, pos);
        _panPointers.insert(pointer);
        return;
    }
    if (editing) {
        handleEditingPointerDown(pointer, pos);
        return;
    }
    if (hasTrackedPointer()) {
        beginMultiPointerGesture(pointer, pos);
        return;
    }
    // Tested before an embedded widget is considered, so a double tap reaches the canvas even over
    // a widget. If it was used up, the pointer is not tracked and its moves and release have no
    // effect.
    if (dispatchDoubleTapIfNeeded(pos, timestampMs, modifiers))
        return;
    const QPointF world = _controller->screenToWorld(pos);
    QString widgetId;
    if (shouldDeferToWidget(world, &widgetId)) {
        // Until promoteDeferred takes the pointer back, it is missing from _tracked and the tool
        // knows nothing of it; the gate follows it instead.
        Deferred d{pos, kind, pressure, _layer->openGate(widgetId, pointer, pos)};
        _deferred.insert(pointer, std::move(d));
        return;
    }
    _tracked.insert(pointer, pos);
    if (_multiPointer)
        return;
    CanvasTool *tool = _canvas->currentTool();
    if (tool && tool->id() == u"text") {
        if (const ElementPtr hit = _canvas->hitTest(world); hit && hit->as<TextElement>()) {
            _canvas->beginTextEditing(hit->id());
            return;
        }
    }
    _canvas->dispatchCanvasEvent(
        CanvasPointerDownEvent(pos, world, _controller->transform(), int(_tracked.size()), pointer, kind, pressure));
}

void InfiniteCanvasWidget::pointerMove(int pointer, QPointF pos, Qt::MouseButtons buttons, PointerDeviceKind kind,
                                       double pressure) {
    if (!_controller || !_canvas)
        return;
    if (_handleDrag && _handleDrag->pointer == pointer) {
        // The new bounds are worked out from the text and the point at the time of the press, so
        // small errors do not add up over many moves. The lookup only makes sure that the text
        // still exists.
        const auto current = elementCast<TextElement>(_canvas->elementById(_handleDrag->pressed->id()));
        if (current)
            _canvas->updateEditingTextBounds(TextEditBox::dragHandle(*_handleDrag->pressed, _handleDrag->handle,
                                                                     _handleDrag->pressWorld, _controller->screenToWorld(pos)));
        return;
    }
    // Once promoted, the pointer is in _tracked at its press position. The code below then handles
    // this same move, with a delta that covers the whole way from there.
    if (_deferred.contains(pointer) && promoteDeferred(pointer, pos))
        return;
    const auto it = _tracked.find(pointer);
    if (it == _tracked.end())
        return;
    const QPointF delta = pos - *it;
    *it = pos;
    // With two or more pointers down, moves only pan and zoom; no tool gets them.
    if (_tracked.size() >= 2) {
        if (_config.enablePinchZoom)
            handlePinchPanZoom();
        return;
    }
    // When one finger of a pinch lifts, the other must not start to draw or drag. It is ignored
    // until all are up.
    if (_multiPointer)
        return;
    const CanvasTool *tool = _canvas->currentTool();
    if ((tool && tool->id() == u"pan") || buttons == Qt::MiddleButton || buttons == Qt::RightButton) {
        _controller->pan(delta);
        // Smooths the speed so that a single jerky move does not decide the fling. Steady moves of
        // 10 pixels from rest give 4, 6.4, 7.84 and so approach 10.
        _panVelocity = 0.6 * _panVelocity + 0.4 * delta;
        return;
    }
    _canvas->dispatchCanvasEvent(CanvasPointerMoveEvent(pos, _controller->screenToWorld(pos), _controller->transform(),
                                                        int(_tracked.size()), delta, pointer, kind, pressure));
}

void InfiniteCanvasWidget::pointerUp(int pointer, QPointF pos) {
    if (_handleDrag && _handleDrag->pointer == pointer) {
        _handleDrag.reset();
        return;
    }
    if (const auto it = _deferred.find(pointer); it != _deferred.end()) {
        if (it->gate)
            it->gate->release(pos);
        _deferred.erase(it);
        return;
    }
    const bool wasPan = _panPointers.remove(pointer);
    // Only a pointer in _panPointers, one pressed with the right or middle button, can leave a
    // fling behind, and only if no other pointer is down.
    if (wasPan && _config.enableFling && _tracked.size() == 1 && canvasWidgetLength(_panVelocity) > _config.minFlingVelocity)
        startFling(_panVelocity);
    _panVelocity = {};
    // The tool gets a release only for a gesture it had to itself. This has to happen before the
    // pointer leaves _tracked, because the test counts it.
    if (_tracked.size() == 1 && _tracked.contains(pointer) && !_multiPointer && !wasPan && _canvas && _controller)
        _canvas->dispatchCanvasEvent(
            CanvasPointerUpEvent(pos, _controller->screenToWorld(pos), _controller->transform(), 1, pointer));
    _tracked.remove(pointer);
    resetPinchIfNeeded();
}

void InfiniteCanvasWidget::pointerCancel(int pointer) {
    if (_handleDrag && _handleDrag->pointer == pointer) {
        _handleDrag.reset();
        return;
    }
    if (const auto it = _deferred.find(pointer); it != _deferred.end()) {
        if (it->gate)
            it->gate->claim();
        _deferred.erase(it);
        return;
    }
    // A cancelled pointer leaves no fling and sends no release; whatever interaction was under way
    // is dropped.
    _panPointers.remove(pointer);
    _tracked.remove(pointer);
    if (_canvas)
        _canvas->cancelCurrentInteraction();
    resetPinchIfNeeded();
}

// Pairs this press with the previous one by time and distance. Returns true if the press is used
// up; on false pointerDown goes on with it as an ordinary press.
bool InfiniteCanvasWidget::dispatchDoubleTapIfNeeded(QPointF pos, qint64 timestampMs, Qt::KeyboardModifiers modifiers) {
    const std::optional<std::pair<QPointF, qint64>> previous = _lastTap;
    // Stored at each call, whether or not a pair is found, so a third quick press is paired with
    // the second.
    _lastTap = std::make_pair(pos, timestampMs);
    if (!previous || timestampMs - previous->second > kDoubleTapMs || canvasWidgetLength(pos - previous->first) > kDoubleTapSlop)
        return false;
    const bool editing = _canvas->editingTextElementId() || _canvas->editingShapeLabelElementId();
    const QPointF world = _controller->screenToWorld(pos);
    const ElementPtr hit = _canvas->hitTest(world);
    const CanvasTool *tool = _canvas->currentTool();
    // Only a double tap on empty canvas zooms: by 2, or by 0.5 with Shift or Alt held. With the
    // text tool it goes to the tool instead.
    if (_config.enableDoubleTapZoom && !editing && !hit && !(tool && tool->id() == u"text")) {
        _controller->zoomBy(modifiers & (Qt::ShiftModifier | Qt::AltModifier) ? 0.5 : 2, pos);
        return true;
    }
    // The tool hears of the double tap before any editor is opened. This pointer is not in
    // _tracked yet, hence the 1 added to the count.
    _canvas->dispatchCanvasEvent(
        CanvasDoubleTapEvent(pos, world, _controller->transform(), int(_tracked.size()) + 1));
    if (!editing && hit) {
        if (hit->as<TextElement>())
            _canvas->beginTextEditing(hit->id());
        else if (canvasWidgetIsLabelled(*hit))
            _canvas->beginShapeLabelEditing(hit->id());
    }
    // Asked afresh, because the tool or the lines above may have started an edit. If none is
    // running, the press continues as a normal one.
    return _canvas->editingTextElementId() || _canvas->editingShapeLabelElementId();
}

// True only with the select tool and over a widget element that is interactive and not locked.
// elementId is written only in that case.
bool InfiniteCanvasWidget::shouldDeferToWidget(QPointF world, QString *elementId) const {
    const CanvasTool *tool = _canvas->currentTool();
    if (!tool || tool->id() != u"select")
        return false;
    const ElementPtr hit = _canvas->hitTest(world);
    const auto *view = hit ? hit->as<CanvasWidgetElement>() : nullptr;
    if (!view || view->fields().isLocked || !view->fields().interactive ||
        !view->worldRect().inflate(CanvasElement::kDefaultTolerance).contains(world))
        return false;
    *elementId = view->id();
    return true;
}

// True means that the pointer still belongs to the widget and the move is done with. False means
// that it was not deferred or has just been handed to the select tool, and the caller should carry
// on with the move.
bool InfiniteCanvasWidget::promoteDeferred(int pointer, QPointF pos) {
    auto it = _deferred.find(pointer);
    if (it == _deferred.end())
        return false;
    if (canvasWidgetLength(pos - it->local) < CanvasWidgetGestureGate::kClaimDistance) {
        if (it->gate)
            it->gate->move(pos);
        return true;
    }
    // Taken back: the select tool drags the element from where it was pressed.
    _gestures->suppressPointer(pointer);
    // The press data is copied out first, as erasing the entry invalidates the iterator.
    const Deferred d = {it->local, it->kind, it->pressure, nullptr};
    _deferred.erase(it);
    _tracked.insert(pointer, d.local);
    _multiPointer = false;
    _canvas->dispatchCanvasEvent(CanvasPointerDownEvent(d.local, _controller->screenToWorld(d.local),
                                                        _controller->transform(), int(_tracked.size()), pointer, d.kind,
                                                        d.pressure));
    return false;
}

// Turns whatever the pointers were doing into a pinch. Presses waiting for a widget join _tracked,
// so that they count as fingers, and the interaction begun by the first pointer is cancelled.
void InfiniteCanvasWidget::beginMultiPointerGesture(int pointer, QPointF pos) {
    _gestures->suppressAll();
    for (auto it = _deferred.begin(); it != _deferred.end(); ++it)
        _tracked.insert(it.key(), it->local);
    _deferred.clear();
    _tracked.insert(pointer, pos);
    _multiPointer = true;
    _canvas->cancelCurrentInteraction();
    // Measured from the new set of pointers, so the next move is compared with this moment and the
    // view does not jump.
    if (_config.enablePinchZoom)
        updatePinchBaseline();
}

void InfiniteCanvasWidget::suppressAndClearWidgetGestures() {
    _gestures->suppressAll();
    _deferred.clear();
}

// Stores the centre of all tracked pointers and their mean distance from it. Pointers at (0, 0)
// and (100, 0) give the centre (50, 0) and the distance 50. Fewer than two pointers leave no
// baseline.
void InfiniteCanvasWidget::updatePinchBaseline() {
    if (_tracked.size() < 2) {
        _pinchBaseline.reset();
        return;
    }
    QPointF c;
    for (const QPointF &p : std::as_const(_tracked))
        c += p;
    c /= double(_tracked.size());
    double d = 0;
    for (const QPointF &p : std::as_const(_tracked))
        d += canvasWidgetLength(p - c);
    d /= double(_tracked.size());
    _pinchBaseline = std::make_pair(c, d);
}

void InfiniteCanvasWidget::resetPinchIfNeeded() {
    if (_tracked.isEmpty()) {
        _multiPointer = false;
        _pinchBaseline.reset();
    } else {
        // When one of three fingers lifts, the centre shifts at once. Taking a new baseline keeps
        // that shift from being read as a pan.
        updatePinchBaseline();
    }
}

// Compares the new centre and spread with those of the last move. The pan comes first, so that
// what lay under the old centre lies under the new one, and the zoom then holds that point still.
// A mean distance that grows from 50 to 75 zooms by 1.5.
void InfiniteCanvasWidget::handlePinchPanZoom() {
    const std::optional<std::pair<QPointF, double>> previous = _pinchBaseline;
    updatePinchBaseline();
    if (!_pinchBaseline)
        return;
    const auto [c, d] = *_pinchBaseline;
    if (previous)
        _controller->pan(c - previous->first);
    // Pointers lying on the same spot have distance 0, which gives no usable ratio; such a move
    // only pans.
    if (previous && previous->second > 0 && d > 0)
        _controller->zoomBy(d / previous->second, c);
}

void InfiniteCanvasWidget::startFling(QPointF velocity) {
    stopFling();
    _flingVelocity = velocity;
    // Below 2 pixels per step the fling does not start at all, while a running one goes on until
    // it falls below 0.5.
    if (canvasWidgetLength(velocity) >= 2)
        _flingTimer->start();
}

void InfiniteCanvasWidget::onFlingTick() {
    if (!_controller || canvasWidgetLength(_flingVelocity) < 0.5) {
        stopFling();
        return;
    }
    _controller->pan(_flingVelocity);
    // With a friction of 0.1, a speed of 10 becomes 9, then 8.1, and drops below 0.5 after 29
    // steps. A friction of 0 does not slow it, so the fling then runs until stopFling, for
    // instance at the next press.
    _flingVelocity *= 1 - std::clamp(_config.flingFriction, 0.0, 0.99);
}

void InfiniteCanvasWidget::stopFling() {
    _flingTimer->stop();
    _flingVelocity = {};
}

// Runs at every change of the canvas: repaints, brings the overlay up to date, and goes further
// only if the tool's id has changed.
void InfiniteCanvasWidget::onCanvasChanged() {
    viewport()->update();
    refreshOverlay();
    const CanvasTool *tool = _canvas ? _canvas->currentTool() : nullptr;
    const QString id = tool ? tool->id() : QString();
    if (id == _lastToolId)
        return;
    // Stored before the cancel below. Should that signal another change, the nested call finds the
    // id unchanged and returns.
    _lastToolId = id;
    if (!hasTrackedPointer())
        return;
    // No tool event reaches a tool from a gesture that began under another.
    for (auto it = _deferred.begin(); it != _deferred.end(); ++it)
        _tracked.insert(it.key(), it->local);
    // Clears _deferred, so the waiting pointers had to be moved to _tracked first.
    suppressAndClearWidgetGestures();
    // Keeps the rest of this gesture from the new tool; resetPinchIfNeeded lifts it once the last
    // pointer is gone.
    if (!_tracked.isEmpty())
        _multiPointer = true;
    _canvas->cancelCurrentInteraction();
}

// In viewport pixels, not world units: placed from the horizontal middle and the upper edge of the
// box on screen.
QRectF InfiniteCanvasWidget::textEditingToolbarRect(const Rect &world) const {
    const QPointF a = _controller->worldToScreen(world.topLeft());
    const QPointF b = _controller->worldToScreen(world.bottomRight());
    return TextEditToolbar::placeOver((a.x() + b.x()) / 2, std::min(a.y(), b.y()), viewport()->width());
}

// The label's box in world units, or nothing for a kind of element that has no label. Rectangles
// and ellipses take off the label padding, a DrawioShapeElement gives its full rectangle, and the
// line kinds work from their points.
std::optional<Rect> InfiniteCanvasWidget::shapeLabelEditingBounds(const CanvasElement &e) const {
    if (const auto *r = e.as<RectElement>())
        return r->label().labelPadding.deflateRect(r->rect());
    if (const auto *el = e.as<EllipseElement>())
        return el->label().labelPadding.deflateRect(el->rect());
    if (const auto *d = e.as<DrawioShapeElement>())
        return d->rect();
    const auto lineBox = [](const ConnectorLabel &label, std::span<const QPointF> points) {
        return ShapeLabelEditingTarget::connectorLabelBounds(label, points);
    };
    if (const auto *l = e.as<LineElement>()) {
        // The span points into this local array, so it must not be kept beyond the call.
        const QPointF pts[] = {l->start(), l->end()};
        return lineBox(l->label(), pts);
    }
    if (const auto *a = e.as<ArrowElement>()) {
        const QPointF pts[] = {a->start(), a->end()};
        return lineBox(a->label(), pts);
    }
    if (const auto *p = e.as<PolylineElement>())
        return lineBox(p->label(), p->points());
    return std::nullopt;
}

bool InfiniteCanvasWidget::handleShapeLabelEditingPointerDown(QPointF pos) {
    const ElementPtr element = _canvas->elementById(*_canvas->editingShapeLabelElementId());
    const std::optional<Rect> box = element ? shapeLabelEditingBounds(*element) : std::nullopt;
    // A press on the toolbar or in the box leaves the edit alone. Anywhere else it ends the edit,
    // as it does when the element has gone or has no label box.
    if (box) {
        const double s = _controller->transform().scale();
        if (textEditingToolbarRect(*box).contains(pos) ||
            box->inflate(kEditInflate / s).contains(_controller->screenToWorld(pos)))
            return true;
    }
    _canvas->endShapeLabelEditing();
    return true;
}

// Handles a press during an edit without passing it to a tool. The toolbar is tested first, since
// it may lie over other content, then the resize handles, then the text box, and last another text
// that could be edited next.
void InfiniteCanvasWidget::handleEditingPointerDown(int pointer, QPointF pos) {
    if (_canvas->editingShapeLabelElementId() && !_canvas->editingTextElementId()) {
        handleShapeLabelEditingPointerDown(pos);
        return;
    }
    const auto text = elementCast<TextElement>(_canvas->elementById(_canvas->editingTextElementId().value_or(QString())));
    if (!text) {
        _canvas->endTextEditing();
        return;
    }
    // Dividing a margin by the scale keeps its width on screen constant: at scale 2 the margin in
    // world units is half as large.
    const double s = _controller->transform().scale();
    const QPointF world = _controller->screenToWorld(pos);
    if (textEditingToolbarRect(text->bounds()).contains(pos))
        return;
    // Comes before the test of the widened box, which would otherwise swallow presses on handles
    // within it. The text as it is now is kept as the basis for the whole drag.
    if (const std::optional<EditingTextResizeHandle> handle = TextEditBox::handleAt(*text, world, s)) {
        _handleDrag = HandleDrag{pointer, text, *handle, world};
        return;
    }
    if (text->bounds().inflate(kEditInflate / s).contains(world))
        return;
    const ElementPtr hit = _canvas->hitTest(world);
    // A press on another text moves the edit there directly. The current edit ends before the next
    // begins.
    if (hit && hit->as<TextElement>() && hit->id() != text->id()) {
        _canvas->endTextEditing(false);
        _canvas->beginTextEditing(hit->id());
        return;
    }
    _canvas->endTextEditing();
}

// Ignored events go on to the parent widget. Auto-repeat is among them, so holding an arrow key
// moves the selection only once.
void InfiniteCanvasWidget::keyPressEvent(QKeyEvent *event) {
    if (event->isAutoRepeat() || !_config.enableKeyboardShortcuts || !_canvas) {
        event->ignore();
        return;
    }
    CanvasController &c = *_canvas;
    const Qt::KeyboardModifiers m = event->modifiers();
    // Control, or the Command key that Qt reports as Meta on macOS layouts.
    const bool primary = m & (Qt::ControlModifier | Qt::MetaModifier);
    const bool shift = m & Qt::ShiftModifier;
    const int key = event->key();
    // During an edit only Escape is handled here; deleting or undoing must not reach the selected
    // elements while the user is typing.
    if (c.editingTextElementId() || c.editingShapeLabelElementId()) {
        if (key != Qt::Key_Escape) {
            event->ignore();
            return;
        }
        if (!c.editingTextElementId())
            c.endShapeLabelEditing();
        else
            c.endTextEditing(false);
        event->accept();
        return;
    }
    // Arrow keys move the selection only without Shift or Alt. The keypad flag is let through,
    // because Qt sets it for arrow keys on macOS.
    const bool onlyPrimaryOrNone = !(m & ~(Qt::ControlModifier | Qt::MetaModifier | Qt::KeypadModifier));
    const double step = primary ? 10 : 1;
    // The first match wins, so ungrouping with Shift has to be tested before plain G, which would
    // match as well.
    bool handled = true;
    if (primary && key == Qt::Key_Z)
        c.undo();
    else if (primary && key == Qt::Key_Y)
        c.redo();
    else if (primary && key == Qt::Key_A) {
        QSet<QString> all;
        for (const ElementPtr &e : c.elements())
            all.insert(e->id());
        c.setSelection(all);
    } else if (primary && key == Qt::Key_C)
        c.copySelected();
    else if (primary && key == Qt::Key_V)
        c.paste();
    else if (primary && key == Qt::Key_X)
        c.cutSelected();
    else if (primary && key == Qt::Key_D)
        c.duplicateSelected();
    else if (primary && shift && key == Qt::Key_G)
        c.ungroupSelected();
    else if (primary && key == Qt::Key_G)
        c.groupSelected();
    else if (primary && key == Qt::Key_BracketRight)
        c.bringSelectedToFront();
    else if (primary && key == Qt::Key_BracketLeft)
        c.sendSelectedToBack();
    else if (key == Qt::Key_Escape)
        c.deselectAll();
    else if (onlyPrimaryOrNone && key == Qt::Key_Left)
        c.moveSelected({-step, 0});
    else if (onlyPrimaryOrNone && key == Qt::Key_Right)
        c.moveSelected({step, 0});
    else if (onlyPrimaryOrNone && key == Qt::Key_Up)
        c.moveSelected({0, -step});
    else if (onlyPrimaryOrNone && key == Qt::Key_Down)
        c.moveSelected({0, step});
    else if (key == Qt::Key_Delete || key == Qt::Key_Backspace)
        c.removeSelected();
    else
        handled = false;
    // A key that matches nothing stays unaccepted, so the parent widget can still use it.
    event->setAccepted(handled);
}

} // namespace zorv::draw
