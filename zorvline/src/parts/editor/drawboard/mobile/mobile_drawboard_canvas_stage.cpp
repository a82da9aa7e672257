/*
 * Watches the pointers of a whiteboard view to add a two-finger glide and a tap on a selected
 * element, and moves text entry into a dialog. The view subclass reports presses to the stage
 * before the canvas handles them, so the stage sees the earlier selection, and reports moves,
 * lifts and cancels afterwards, so it reads the viewport they left. The reports fill one map of
 * pressed pointers, from which the centroid and pan velocity are worked out; the last lift may
 * start the glide and clears the map. Canvas change signals lead separately to the text
 * redirection, which shares the open-dialog flag with text creation.
 */
#include "parts/editor/drawboard/mobile/mobile_drawboard_canvas_stage.h"
#include "moc_mobile_drawboard_canvas_stage.cpp"

#include "parts/editor/drawboard/mobile/mobile_drawboard_text_editor_dialog.h"
#include "parts/editor/drawboard/zorv_draw_content_controller.h"
#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/canvas/canvas_events.h"
#include "zorv_draw/elements/text_element.h"
#include "zorv_draw/infinite_canvas/infinite_canvas_widget.h"
#include "zorv_draw/tools/text_tool.h"
#include "zorv_draw/tools/tool_manager.h"
#include "zorv_draw/viewport/infinite_canvas_controller.h"
#include "zorv_draw/widgets/mindmap/mindmap_canvas_views.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QTouchEvent>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zorv {

namespace {

double stageLength(QPointF p) { return std::hypot(p.x(), p.y()); }

// The id is empty without a canvas or a current tool. That equals neither "select" nor "text", so
// callers need no null test of their own.
QString stageToolId(const draw::CanvasController *canvas) {
    const draw::CanvasTool *tool = canvas ? canvas->currentTool() : nullptr;
    return tool ? tool->id() : QString();
}

// The whiteboard view that tells the stage of every pointer: a press before the canvas and
// its tools see it, moves, lifts and cancels after they handled them.
class MobileDrawboardCanvasWidget : public draw::InfiniteCanvasWidget {
public:
    MobileDrawboardCanvasWidget(MobileDrawboardCanvasStage *stage, draw::InfiniteCanvasController *controller,
                                const draw::InfiniteCanvasConfig &config, QWidget *parent)
        : draw::InfiniteCanvasWidget(controller, config, parent), _stage(stage) {}

protected:
    bool viewportEvent(QEvent *event) override {
        // Held in a local because handling the event may run code that deletes this widget; after
        // the base call only locals are used, no members.
        QPointer<MobileDrawboardCanvasStage> stage = _stage;
        switch (event->type()) {
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel: {
            auto *e = static_cast<QTouchEvent *>(event);
            // Copies: the event's points are read again after the canvas handled them.
            const QList<QEventPoint> points = e->points();
            // A cancel event reports no presses, and each of its points is cancelled whatever its
            // own state says.
            const bool cancel = event->type() == QEvent::TouchCancel;
            if (!cancel)
                for (const QEventPoint &p : points)
                    if (p.state() == QEventPoint::Pressed && stage)
                        stage->handlePointerDown(p.id() + 1, p.position(), true);
            const bool handled = draw::InfiniteCanvasWidget::viewportEvent(event);
            // The ids need the same shift as on the press, or the stage would not find the pointer
            // in its map. Stationary points are passed over.
            for (const QEventPoint &p : points) {
                // Tested for each point, since an earlier lift can run the selection tap callback,
                // which may close the stage.
                if (!stage)
                    break;
                if (cancel)
                    stage->handlePointerCancel(p.id() + 1);
                else if (p.state() == QEventPoint::Updated)
                    stage->handlePointerMove(p.id() + 1, p.position());
                else if (p.state() == QEventPoint::Released)
                    stage->handlePointerUp(p.id() + 1, p.position());
            }
            return handled;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto *e = static_cast<QMouseEvent *>(event);
            // Pressing a second button reports the same pointer again, which updates its entry
            // instead of counting as another finger. The false for touch keeps the mouse from
            // starting a selection tap.
            if (stage)
                stage->handlePointerDown(kMousePointer, e->position(), false);
            return draw::InfiniteCanvasWidget::viewportEvent(event);
        }
        case QEvent::MouseMove: {
            auto *e = static_cast<QMouseEvent *>(event);
            const QPointF at = e->position();
            // Hover moves, with no button held, are not reported.
            const bool pressed = e->buttons() != Qt::NoButton;
            const bool handled = draw::InfiniteCanvasWidget::viewportEvent(event);
            if (stage && pressed)
                stage->handlePointerMove(kMousePointer, at);
            return handled;
        }
        case QEvent::MouseButtonRelease: {
            auto *e = static_cast<QMouseEvent *>(event);
            const QPointF at = e->position();
            // With two buttons held, letting go of one leaves the pointer down; the lift is
            // reported when no button remains.
            const bool last = e->buttons() == Qt::NoButton;
            const bool handled = draw::InfiniteCanvasWidget::viewportEvent(event);
            if (stage && last)
                stage->handlePointerUp(kMousePointer, at);
            return handled;
        }
        default:
            return draw::InfiniteCanvasWidget::viewportEvent(event);
        }
    }

private:
    QPointer<MobileDrawboardCanvasStage> _stage;
};

} // namespace

// ---- the text tool ----

draw::ToolResult MobileDialogTextTool::handleEvent(const draw::CanvasEvent &event, draw::CanvasController &) {
    switch (event.type) {
    case draw::CanvasEventType::pointerDown: {
        const auto &down = static_cast<const draw::CanvasPointerDownEvent &>(event);
        // Another finger abandons the tap under way. After the reset the first finger's moves and
        // lift match no pointer, so the tool no longer consumes them either.
        if (event.pointerCount != 1) {
            reset();
            return draw::ToolResultNone{};
        }
        _pointer = down.pointer;
        _downPosition = event.screenPosition;
        _downWorldPosition = event.worldPosition;
        _moved = false;
        return draw::ToolResultConsumed{};
    }
    case draw::CanvasEventType::pointerMove: {
        const auto &move = static_cast<const draw::CanvasPointerMoveEvent &>(event);
        if (!_pointer || move.pointer != *_pointer || !_downPosition)
            return draw::ToolResultNone{};
        // The flag stays set until the reset: a finger that strays 20 pixels and comes back is no
        // tap, while one that got exactly 18 away still is.
        if (stageLength(event.screenPosition - *_downPosition) > kTapSlop)
            _moved = true;
        return draw::ToolResultConsumed{};
    }
    case draw::CanvasEventType::pointerUp: {
        const auto &up = static_cast<const draw::CanvasPointerUpEvent &>(event);
        if (!_pointer || up.pointer != *_pointer)
            return draw::ToolResultNone{};
        // Copied out because reset() clears the press. The reset comes before the callback, so the
        // tool is already idle whatever the callback does.
        const std::optional<QPointF> world = _downWorldPosition;
        const bool tap = !_moved && world.has_value();
        reset();
        if (tap && _onTap)
            _onTap(*world);
        return draw::ToolResultConsumed{};
    }
    default:
        return draw::ToolResultNone{};
    }
}

// Forgets a press in progress, so that its lift cannot count as a tap after the tool was left.
void MobileDialogTextTool::onDeactivate(draw::CanvasController &) { reset(); }

void MobileDialogTextTool::cancel(draw::CanvasController &) { reset(); }

void MobileDialogTextTool::reset() {
    _pointer.reset();
    _downPosition.reset();
    _downWorldPosition.reset();
    _moved = false;
}

// ---- the stage ----

MobileDrawboardCanvasStage::MobileDrawboardCanvasStage(ZorvDrawContentController *controller,
                                                       const draw::InfiniteCanvasConfig &config,
                                                       std::function<void()> onSelectionTapConfirmed, QWidget *parent)
    : QWidget(parent), _controller(controller), _canvasController(controller ? controller->canvasController() : nullptr),
      _config(config), _onSelectionTapConfirmed(std::move(onSelectionTapConfirmed)) {
    setObjectName(QStringLiteral("MobileDrawboardCanvasStage"));
    setAttribute(Qt::WA_StyledBackground, false);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(config.backgroundColor));
    setPalette(pal);
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Made before the early return below because stopFling() and isFlinging() use the timer
    // without a null test, also on a stage that got no canvas.
    _flingTicker = new QTimer(this);
    _flingTicker->setInterval(kFrameMs);
    connect(_flingTicker, &QTimer::timeout, this, &MobileDrawboardCanvasStage::handleFlingTick);
    if (!controller || !controller->viewController() || !_canvasController)
        return;
    _canvas = new MobileDrawboardCanvasWidget(this, controller->viewController(), config, this);
    _canvas->setObjectName(QStringLiteral("MobileDrawboardCanvas"));
    layout->addWidget(_canvas);
    _mindmapViews = new draw::MindmapCanvasViews(_canvas);
    // The tool is registered with the canvas's tool manager and may be held there longer than the
    // stage lives, hence a guarded pointer in its callback.
    QPointer<MobileDrawboardCanvasStage> self(this);
    _mobileTextTool = std::make_shared<MobileDialogTextTool>([self](QPointF world) {
        if (self)
            fireAndForget(createTextAt(self, world));
    });
    installMobileTextTool();
    // Connected after the tool was installed, so changes caused by that switch do not reach
    // handleCanvasChanged().
    connect(_canvasController, &draw::CanvasController::changed, this, &MobileDrawboardCanvasStage::handleCanvasChanged);
}

MobileDrawboardCanvasStage::~MobileDrawboardCanvasStage() {
    // Disconnected first: putting the standard text tool back can change the canvas, and that must
    // not call into a stage being destroyed.
    if (_canvasController)
        disconnect(_canvasController, nullptr, this, nullptr);
    restoreDefaultTextTool();
    resetPointers();
}

draw::CanvasController *MobileDrawboardCanvasStage::canvas() const { return _canvasController; }

draw::InfiniteCanvasController *MobileDrawboardCanvasStage::view() const {
    return _controller ? _controller->viewController() : nullptr;
}

bool MobileDrawboardCanvasStage::isFlinging() const { return _flingTicker->isActive(); }

QPointF MobileDrawboardCanvasStage::centroid() const {
    QPointF sum;
    for (const auto &[id, p] : _pointers)
        sum += p;
    return _pointers.empty() ? sum : sum / double(_pointers.size());
}

void MobileDrawboardCanvasStage::handlePointerDown(int pointer, QPointF local, bool touch) {
    stopFling();
    _pointers[pointer] = local;
    if (_pointers.size() == 1)
        beginSelectionTapCandidate(pointer, local, touch);
    if (_pointers.size() < 2)
        return;
    _tapCandidates.clear();
    // A third finger keeps the measured velocity and the starting offset. If a finger leaves a
    // two-finger pan and another comes down, the measurement starts over.
    if (!_multiTouchActive) {
        _panVelocity = QPointF();
        _gestureStartOffset = view() ? std::optional<QPointF>(view()->transform().offset()) : std::nullopt;
        _viewportMoved = false;
    }
    _multiTouchActive = true;
    _multiTouchEnded = false;
    // Taken anew with the added finger included; otherwise its arrival would look like a jump of
    // the centroid and distort the velocity.
    _lastCentroid = centroid();
    // What the first finger started ends here: the tool commits or drops it, the preview goes.
    if (canvas())
        canvas()->cancelCurrentInteraction();
}

// Has to run before the canvas handles the press, which may itself select the element: wasSelected
// then separates a tap on a selected element from a tap that selects it.
void MobileDrawboardCanvasStage::beginSelectionTapCandidate(int pointer, QPointF local, bool touch) {
    draw::CanvasController *c = canvas();
    if (!touch || !c || !view() || stageToolId(c) != u"select")
        return;
    const draw::ElementPtr hit = c->hitTest(view()->screenToWorld(local));
    if (!hit)
        return;
    _tapCandidates[pointer] = {local, hit->id(), c, c->state().selectedIds.contains(hit->id())};
}

void MobileDrawboardCanvasStage::handlePointerMove(int pointer, QPointF local) {
    if (!_pointers.count(pointer))
        return;
    // Leaving the 18 pixel radius drops the candidate for good; coming back does not restore it.
    if (const auto it = _tapCandidates.find(pointer); it != _tapCandidates.end() &&
                                                      stageLength(local - it->second.downPosition) > kTapSlop)
        _tapCandidates.erase(it);
    const bool moving = _pointers.size() >= 2 && _lastCentroid.has_value();
    const QPointF previous = moving ? *_lastCentroid : QPointF();
    _pointers[pointer] = local;
    if (_pointers.size() < 2)
        return;
    const QPointF now = centroid();
    // A smoothed speed in pixels per report, not per second. Two fingers moving 10 pixels together
    // arrive as two reports, each shifting the centroid by 5: from rest the velocity becomes 2,
    // then 0.6 * 2 + 0.4 * 5 = 3.2.
    if (moving)
        _panVelocity = 0.6 * _panVelocity + 0.4 * (now - previous);
    _lastCentroid = now;
    recordViewportMovement();
}

// Asked at the lift, after the canvas handled it. The element must have been selected before the
// press and still be selected now, on the same canvas and with the select tool current.
bool MobileDrawboardCanvasStage::isSelectionTapConfirmed(const std::optional<SelectionTapCandidate> &candidate) const {
    draw::CanvasController *c = canvas();
    if (!candidate || !c || candidate->canvasController != c || !candidate->wasSelected)
        return false;
    return stageToolId(c) == u"select" && c->state().selectedIds.contains(candidate->elementId);
}

void MobileDrawboardCanvasStage::handlePointerUp(int pointer, QPointF) {
    if (!_pointers.count(pointer))
        return;
    std::optional<SelectionTapCandidate> candidate;
    if (const auto it = _tapCandidates.find(pointer); it != _tapCandidates.end()) {
        candidate = it->second;
        _tapCandidates.erase(it);
    }
    const bool confirmed = isSelectionTapConfirmed(candidate);
    // The lift itself may have moved the viewport, so the offset is compared once more while the
    // gesture's start is still known.
    recordViewportMovement();
    _pointers.erase(pointer);
    // One finger may stay down after the pan. Its moves return early in handlePointerMove(), so
    // the velocity keeps its last two-finger value until that finger lifts too.
    if (_multiTouchActive && _pointers.size() < 2) {
        _multiTouchActive = false;
        _multiTouchEnded = true;
        _lastCentroid.reset();
    }
    if (_pointers.empty()) {
        // The glide starts before the reset, which clears the velocity and the flags tested here;
        // the reset's argument then spares the ticker just started.
        if (_multiTouchEnded && _viewportMoved)
            startFling(_panVelocity);
        resetPointers(true);
    }
    // Called last, when the gesture state is settled, because the callback may open a dialog or
    // close the stage.
    if (confirmed && _onSelectionTapConfirmed)
        _onSelectionTapConfirmed();
}

// Unlike a lift, a cancel confirms no tap and does not set _multiTouchEnded, so the finger left
// over from a cancelled pan starts no glide when it lifts.
void MobileDrawboardCanvasStage::handlePointerCancel(int pointer) {
    _tapCandidates.erase(pointer);
    _pointers.erase(pointer);
    if (_pointers.size() < 2) {
        _multiTouchActive = false;
        _lastCentroid.reset();
    }
    if (_pointers.empty())
        resetPointers();
}

void MobileDrawboardCanvasStage::recordViewportMovement() {
    // Once noted, movement stays noted: a pan that returns to its starting offset still counts.
    // Without a starting offset nothing is noted and no glide follows.
    if (_gestureStartOffset && view() && view()->transform().offset() != *_gestureStartOffset)
        _viewportMoved = true;
}

void MobileDrawboardCanvasStage::resetPointers(bool keepFling) {
    _pointers.clear();
    _tapCandidates.clear();
    _lastCentroid.reset();
    _gestureStartOffset.reset();
    _panVelocity = QPointF();
    _multiTouchActive = _multiTouchEnded = _viewportMoved = false;
    if (!keepFling)
        stopFling();
}

void MobileDrawboardCanvasStage::startFling(QPointF velocity) {
    // The pan velocity, measured per move report, is used from here on as pixels per 16 ms tick.
    if (!_config.enableFling || stageLength(velocity) < kFlingStop)
        return;
    _flingVelocity = velocity;
    _flingTicker->start();
}

void MobileDrawboardCanvasStage::handleFlingTick() {
    if (stageLength(_flingVelocity) < kFlingStop || !view()) {
        stopFling();
        return;
    }
    view()->pan(_flingVelocity);
    // The clamp keeps the factor between 0.01 and 1. With a friction of 0.1 a velocity of 10 goes
    // to 9, then 8.1, and falls under 0.5 after 29 pans, about half a second. With 0 it keeps its
    // speed until stopFling() is called.
    _flingVelocity *= 1 - std::clamp(_config.flingFriction, 0.0, 0.99);
}

void MobileDrawboardCanvasStage::stopFling() {
    _flingTicker->stop();
    _flingVelocity = QPointF();
}

// ---- texts through the dialog ----

void MobileDrawboardCanvasStage::replaceTextTool(const draw::CanvasToolPtr &tool) {
    draw::CanvasController *c = canvas();
    if (!c)
        return;
    // An active text tool is left before the registration and chosen again after it, so the canvas
    // takes up the new tool object instead of going on with the old one.
    const bool active = stageToolId(c) == u"text";
    if (active)
        c->setTool(QStringLiteral("select"));
    c->toolManager().registerTool(tool);
    if (active)
        c->setTool(QStringLiteral("text"));
}

void MobileDrawboardCanvasStage::installMobileTextTool() { replaceTextTool(_mobileTextTool); }

void MobileDrawboardCanvasStage::restoreDefaultTextTool() {
    // A stage that never installed its own tool leaves the canvas's tools alone.
    if (_mobileTextTool && canvas())
        replaceTextTool(std::make_shared<draw::TextTool>());
}

// Static, with guarded pointers, because the stage, the canvas or the controller can be deleted
// while the dialog is open. A tap that arrives while a dialog is open is dropped.
QCoro::Task<> MobileDrawboardCanvasStage::createTextAt(QPointer<MobileDrawboardCanvasStage> self, QPointF world) {
    if (!self || self->_textDialogOpen)
        co_return;
    QPointer<draw::CanvasController> canvas = self->canvas();
    QPointer<ZorvDrawContentController> controller = self->_controller;
    if (!canvas || !controller)
        co_return;
    self->_textDialogOpen = true;
    MobileDrawboardTextConfig start;
    start.color = canvas->brushSettings().color;
    start.fontSize = std::clamp(16.0, MobileDrawboardTextEditorDialog::kMinFontSize, MobileDrawboardTextEditorDialog::kMaxFontSize);
    start.fontWeight = 400;
    std::optional<MobileDrawboardTextConfig> chosen;
    try {
        chosen = co_await showMobileDrawboardTextEditorDialog(self, controller->systemFontFamilies(), start,
                                                              QStringLiteral("添加文字"));
    } catch (...) {
        // Released on failure too, or the stage would refuse every later text dialog.
        if (self)
            self->_textDialogOpen = false;
        throw;
    }
    if (self)
        self->_textDialogOpen = false;
    // No chosen text, or a canvas that went away or was exchanged during the wait, leaves the
    // board unchanged.
    if (!self || !chosen || !canvas || !controller || self->canvas() != canvas)
        co_return;
    draw::TextElement::Fields fields;
    fields.position = world;
    fields.text = chosen->text;
    fields.maxWidth = 240;
    if (chosen->color.isSet())
        fields.style.color = draw::Argb(chosen->color);
    fields.style.fontSize = chosen->fontSize;
    fields.style.fontWeight = chosen->fontWeight;
    fields.style.fontFamily = chosen->fontFamily;
    fields.style.height = 1.2;
    // Made here so that the same id can select the new element below.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const auto element = draw::TextElement::create(id, fields)->fitToRenderedText();
    canvas->addElement(element, true);
    controller->setCanvasTool(QStringLiteral("select"));
    // Set after the tool switch, so the selection holds whatever the switch does to it.
    canvas->setSelection({id});
}

void MobileDrawboardCanvasStage::handleCanvasChanged() {
    if (stageToolId(canvas()) != u"select")
        _tapCandidates.clear();
    redirectInlineTextEditorIfNeeded();
}

void MobileDrawboardCanvasStage::redirectInlineTextEditorIfNeeded() {
    draw::CanvasController *c = canvas();
    // Cancelling an editor below can signal another change and re-enter this method; _redirecting
    // stops that. While a dialog is open, editors are left as they are.
    if (!c || _redirecting || _textDialogOpen)
        return;
    const bool editingText = c->editingTextElementId().has_value();
    const std::optional<QString> id = editingText ? c->editingTextElementId() : c->editingShapeLabelElementId();
    // An element whose dialog is already on its way is not taken over a second time.
    if (!id || id == _redirectedElementId)
        return;
    const draw::ElementPtr element = c->elementById(*id);
    if (!element || !mobileDrawboardElementHasText(element))
        return;
    // The press of a finger still down may have opened this editor on a selected element. That
    // finger's lift will report a selection tap, so opening the dialog as well would answer one
    // tap twice.
    bool tapOwned = false;
    for (const auto &[pointer, candidate] : _tapCandidates)
        if (candidate.wasSelected && candidate.elementId == *id)
            tapOwned = true;
    _redirectedElementId = *id;
    _redirecting = true;
    if (editingText)
        c->cancelTextEditing();
    else
        c->cancelShapeLabelEditing();
    _redirecting = false;
    if (tapOwned) {
        // The tap acts as a selection tap when it lifts.
        _redirectedElementId.reset();
        return;
    }
    QPointer<MobileDrawboardCanvasStage> self(this);
    QPointer<draw::CanvasController> same(c);
    const QString target = *id;
    // Deferred to the event loop, so the dialog does not open inside the canvas's change signal or
    // the pointer event that caused it.
    QTimer::singleShot(0, this, [self, same, target] {
        if (!self)
            return;
        if (!same || self->canvas() != same) {
            // Forgotten here, or a later editor on the same element would be ignored as already
            // redirected.
            self->_redirectedElementId.reset();
            return;
        }
        fireAndForget(editExistingText(self, target));
    });
}

QCoro::Task<> MobileDrawboardCanvasStage::editExistingText(QPointer<MobileDrawboardCanvasStage> self, QString id) {
    if (!self || self->_textDialogOpen)
        co_return;
    // Looked up again by id, since the element may have been removed or replaced between the
    // redirection and this call.
    draw::CanvasController *c = self->canvas();
    const draw::ElementPtr element = c ? c->elementById(id) : nullptr;
    if (!element || !mobileDrawboardElementHasText(element)) {
        self->_redirectedElementId.reset();
        co_return;
    }
    self->_textDialogOpen = true;
    try {
        co_await editMobileDrawboardElementText(self, self->_controller, element);
    } catch (...) {
        // Both marks are cleared on failure as after a normal end, so the element can be edited
        // again; the error still goes on to the caller.
        if (self) {
            self->_textDialogOpen = false;
            self->_redirectedElementId.reset();
        }
        throw;
    }
    if (self) {
        self->_textDialogOpen = false;
        self->_redirectedElementId.reset();
    }
}

} // namespace zorv
