/*
 * Adds mind map input to a canvas view: dragging nodes, editing their text in place and drawing
 * connectors beneath them. A press just records what could be dragged; a move past the threshold
 * starts the drag session of MindmapActions, and the release turns its result into a reparenting
 * or, for a root, a recorded move. The editing layer lies over the viewport and follows the
 * editing node id of the same actions object, so ending an edit there is what removes the field.
 * The installer at the end creates these parts and hands the widget layer its two callbacks.
 */
#include "zorv_draw/widgets/mindmap/mindmap_canvas_views.h"

#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/history/history_manager.h"
#include "zorv_draw/infinite_canvas/infinite_canvas_widget.h"
#include "zorv_draw/tools/canvas_tool.h"
#include "zorv_draw/utils/text_painter.h"
#include "zorv_draw/widgets/canvas_widget_layer.h"
#include "zorv_draw/widgets/mindmap/mindmap_connection_layer.h"
#include "zorv_draw/widgets/mindmap/mindmap_node_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>

#include <cmath>

namespace zorv::draw {

// ---- drag overlay ----

MindmapDragOverlay::MindmapDragOverlay(InfiniteCanvasWidget *canvasView, MindmapConnectionLayer *connections)
    : QObject(canvasView), _view(canvasView), _connections(connections) {
    // Two filters are needed because mouse events arrive at the viewport and key presses at the
    // canvas view itself.
    canvasView->viewport()->installEventFilter(this);
    canvasView->installEventFilter(this);
}

MindmapDragOverlay::~MindmapDragOverlay() = default;

// Looked up on each call and not stored, so the answer follows the view's current canvas. It is
// null without a view or a canvas.
MindmapActions *MindmapDragOverlay::actions() const {
    return _view && _view->canvasController() ? MindmapActions::of(_view->canvasController()) : nullptr;
}

bool MindmapDragOverlay::eventFilter(QObject *watched, QEvent *event) {
    // Only input is looked at: a view being destroyed still sends its hide and close events
    // through here, when it is no longer a canvas view to ask anything.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        break;
    default:
        return false;
    }
    if (!_view)
        return false;
    if (watched == _view && event->type() == QEvent::KeyPress)
        return key(static_cast<QKeyEvent *>(event));
    if (watched != _view->viewport())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // Qt sends a double click in place of the second press, so it has to be able to start a drag
    // as well.
    case QEvent::MouseButtonDblClick: {
        auto *e = static_cast<QMouseEvent *>(event);
        return pointerDown(e->position(), e->globalPosition(), e->buttons());
    }
    case QEvent::MouseMove:
        return pointerMove(static_cast<QMouseEvent *>(event)->globalPosition());
    case QEvent::MouseButtonRelease:
        return pointerUp();
    default:
        return false;
    }
}

// Prepares a drag without starting it. Each early exit leaves _pointerDown false, so the moves
// that follow are ignored here and stay with the canvas.
bool MindmapDragOverlay::pointerDown(QPointF local, QPointF global, Qt::MouseButtons buttons) {
    if (_pointerDown) {
        // A second button during a drag neither starts nor disturbs it.
        return _dragging;
    }
    CanvasController *canvas = _view->canvasController();
    MindmapActions *a = actions();
    // Compares the whole set of held buttons, so a left press while another button is down does
    // not count. Nothing is dragged while a node's text is being edited.
    if (buttons != Qt::LeftButton || !canvas || !a || a->editingNodeId())
        return false;
    const CanvasTool *tool = canvas->currentTool();
    if (!tool || tool->id() != u"select")
        return false;
    if (_connections) {
        // Tested before the nodes, so the button wins over a node below it. The canvas never sees
        // this press, and the flag makes pointerUp swallow the release that belongs to it.
        if (const std::optional<MindmapMergePoint> mp = _connections->mergeButtonAt(local)) {
            a->toggleCollapse(mp->nodeId, mp->side);
            _swallowRelease = true;
            return true;
        }
    }
    const QPointF world = _view->controller()->screenToWorld(local);
    const ElementPtr hit = canvas->hitTest(world);
    const std::optional<MindmapNodeData> hitData = readMindmapNodeData(hit);
    if (!hitData)
        return false;
    // Notes the centres for the drag session and the full rectangles for undo and cancel. Ids that
    // are no longer embedded views are left out.
    const auto recordStart = [&](const QStringList &ids) {
        _origins.clear();
        _startBounds.clear();
        for (const QString &id : ids) {
            if (const auto w = elementCast<CanvasWidgetElement>(canvas->elementById(id))) {
                _origins.insert(id, w->worldRect().center());
                _startBounds.insert(id, w->worldRect());
            }
        }
    };
    // A root takes its whole tree along and becomes the sole selection, whatever was selected
    // before.
    if (hitData->isRoot) {
        const QStringList subtree = a->subtreeIdsOf(hit->id());
        recordStart(subtree);
        if (_origins.isEmpty())
            return false;
        canvas->setSelection({hit->id()});
        _primary = hit->id();
        _top = {hit->id()};
        _moving = subtree;
        _rootMove = true;
    } else {
        const QSet<QString> &selected = canvas->state().selectedIds;
        // Pressing a node of the selection drags the selection; pressing any other node drags that
        // one alone.
        const QStringList candidates = selected.contains(hit->id()) ? QStringList(selected.begin(), selected.end())
                                                                     : QStringList{hit->id()};
        const QStringList top = a->topLevelDragNodeIds(candidates, hit->id());
        if (top.isEmpty())
            return false;
        // The pressed node can be missing from the list, in which case its first entry leads the
        // drag.
        _primary = top.contains(hit->id()) ? hit->id() : top.first();
        _top = top;
        _moving.clear();
        for (const QString &t : top) {
            for (const QString &id : a->subtreeIdsOf(t)) {
                // Subtrees may share nodes; each id must be listed once.
                if (!_moving.contains(id))
                    _moving << id;
            }
        }
        recordStart(_moving);
        // Makes sure the primary node exists, since its bounds are read below without another
        // check.
        if (!elementCast<CanvasWidgetElement>(canvas->elementById(_primary)))
            return false;
        _rootMove = false;
    }
    // Set last, when all data of the drag is complete, because pointerMove takes this flag as
    // proof that it is.
    _pointerDown = true;
    _pressGlobal = global;
    _primaryCentre = canvas->elementById(_primary)->bounds().center();
    return false; // the canvas sees the press too
}

// Starts the session once the pointer has moved far enough, then gives it the new position and
// drop target on each move. The answer says whether the canvas is kept from seeing the move.
bool MindmapDragOverlay::pointerMove(QPointF global) {
    if (!_pointerDown || _primary.isEmpty())
        return false;
    MindmapActions *a = actions();
    CanvasController *canvas = _view->canvasController();
    if (!a || !canvas)
        return false;
    const double s = _view->controller()->transform().scale();
    // Measured from the press and not from the last move, so rounding does not add up. At scale 2,
    // a pointer 40 pixels to the right moves the centre by 20 world units. A scale that is not
    // positive counts as 1.
    const QPointF centre = _primaryCentre + (global - _pressGlobal) / (s > 0 ? s : 1);
    MindmapDragSession &session = a->dragSession();
    if (!session.isActive()) {
        // Up to the threshold the canvas still gets the moves, so a slightly shaky click remains a
        // click.
        if (QLineF(global, _pressGlobal).length() < kDragThreshold)
            return false;
        if (!elementCast<CanvasWidgetElement>(canvas->elementById(_primary)))
            return false;
        session.start(_moving, _primary, _top, _origins, _primaryCentre);
        // The canvas saw the press and may have begun an interaction of its own, which has to end
        // before this drag takes over.
        canvas->cancelCurrentInteraction();
        _dragging = true;
    }
    session.updateWorld(centre);
    std::optional<MindmapDropTarget> target = a->computeDropTarget(_primary, centre, _moving);
    std::optional<MindmapDropPreview> preview;
    // A root dropped on free space is simply moved. Clearing the target also leaves the preview
    // empty, and pointerUp reads the missing target as a plain move.
    if (_rootMove && target && target->kind == MindmapDropTargetKind::detached)
        target.reset();
    else
        preview = a->computeDropPreview(_primary, target, _moving);
    session.updateTarget(target, preview);
    return true; // the canvas does not also drag the element
}

// Ends the drag, if one began, and clears the record of it. A press that never passed the
// threshold changes nothing.
bool MindmapDragOverlay::pointerUp() {
    if (_swallowRelease) {
        _swallowRelease = false;
        return true;
    }
    if (!_pointerDown)
        return false;
    MindmapActions *a = actions();
    if (a && _dragging && a->dragSession().isActive()) {
        MindmapDragSession &session = a->dragSession();
        // Position and ids are read before end() closes the session.
        const QPointF at = session.currentWorld();
        const QStringList dragged = session.draggedNodeIds();
        const std::optional<MindmapDropTarget> target = session.end();
        // A root without a target was just moved, so its new place is recorded. Everything else,
        // including a root dropped on a target, goes through the reparenting call.
        if (_rootMove && !target)
            recordRootMove();
        else
            a->reorderOrReparentMany(dragged, target, at);
    }
    reset();
    return false; // the canvas ends its own press
}

// The nodes already stand in their new places, so this adds the history entry without moving
// anything. The whole tree goes into one batch and is undone in one step.
void MindmapDragOverlay::recordRootMove() {
    CanvasController *canvas = _view->canvasController();
    QList<CanvasCommandPtr> commands;
    for (const QString &id : _moving) {
        const auto w = elementCast<CanvasWidgetElement>(canvas->elementById(id));
        const auto start = _startBounds.constFind(id);
        // Nodes that ended where they began are left out; if that holds for all of them, no
        // history entry is made.
        if (!w || start == _startBounds.cend() || w->worldRect() == *start)
            continue;
        // The state before the move is today's element with its old rectangle, so other fields
        // changed meanwhile are not turned back by undo.
        commands.append(std::make_shared<UpdateElementCommand>(w->copyWith({.worldRect = *start}), w,
                                                               QStringLiteral("Move mind map tree")));
    }
    if (!commands.isEmpty())
        canvas->recordCommand(std::make_shared<BatchCommand>(commands, QStringLiteral("Move mind map tree")));
    canvas->setSelection({_primary});
}

void MindmapDragOverlay::cancel() {
    CanvasController *canvas = _view ? _view->canvasController() : nullptr;
    MindmapActions *a = actions();
    // The session goes first: while it is active the sync controller pins the nodes to the pointer.
    if (a)
        a->dragSession().cancel();
    // The old rectangles are written back for a root move alone, and directly, without a history
    // entry. For other nodes, ending the session is all that happens here.
    if (canvas && _rootMove) {
        for (const QString &id : _moving) {
            const auto w = elementCast<CanvasWidgetElement>(canvas->elementById(id));
            const auto start = _startBounds.constFind(id);
            if (w && start != _startBounds.cend() && w->worldRect() != *start)
                canvas->applyElementUpdated(id, w->copyWith({.worldRect = *start}));
        }
    }
    reset();
}

// Forgets the drag but leaves _swallowRelease as it is, so the release after a press on a merge
// button is still swallowed.
void MindmapDragOverlay::reset() {
    _pointerDown = false;
    _dragging = false;
    _rootMove = false;
    _primary.clear();
    _top.clear();
    _moving.clear();
    _origins.clear();
    _startBounds.clear();
}

// Tab adds a child and Return a sibling, provided exactly one element is selected and it is a mind
// map node. Other keys are left to the canvas.
bool MindmapDragOverlay::key(QKeyEvent *event) {
    CanvasController *canvas = _view->canvasController();
    MindmapActions *a = actions();
    if (!canvas || !a || a->editingNodeId())
        return false;
    // Shift is not in this list. Shift+Tab, which Qt reports as Backtab, therefore adds a child as
    // well.
    if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier))
        return false;
    const QSet<QString> &selected = canvas->state().selectedIds;
    if (selected.size() != 1 || !a->isMindmapNode(*selected.begin()))
        return false;
    // A copy, so the id holds whatever the calls below do to the selection.
    const QString id = *selected.begin();
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        a->addChild(id);
        // Answering true also keeps Qt from using Tab to move the focus to another widget.
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        a->addSibling(id);
        return true;
    default:
        return false;
    }
}

// ---- editing frame and field ----

double MindMapTextInputBorderGeometry::snap(double v, double ratio) {
    if (!std::isfinite(ratio) || ratio <= 0)
        return v;
    return std::round(v * ratio) / ratio;
}

MindMapTextInputBorderGeometry MindMapTextInputBorderGeometry::of(QSizeF size, double borderWidth, double borderRadius,
                                                                  double ratio) {
    MindMapTextInputBorderGeometry g;
    if (!(borderWidth > 0) || size.isEmpty())
        return g;
    // The line is centred on its path, so the path moves in by half the stroke to keep the line
    // inside the box. With size 100 by 40, border 2, radius 8 and ratio 1, the stroke is 2, the
    // inset 1, the rectangle runs from (1, 1) to (99, 39) and the radius is 7.
    g.strokeWidth = snap(borderWidth, ratio);
    g.inset = snap(g.strokeWidth / 2, ratio);
    g.rect = QRectF(QPointF(g.inset, g.inset), QPointF(snap(size.width() - g.inset, ratio), snap(size.height() - g.inset, ratio)));
    // A border wider than twice the radius would make this negative; the corners are then square.
    g.radius = std::max(0.0, snap(borderRadius - g.strokeWidth / 2, ratio));
    return g;
}

MindMapTextInputFrame::MindMapTextInputFrame(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

// The values arrive already scaled to the screen by placeBox, so painting does not need to know
// the zoom.
void MindMapTextInputFrame::setLook(Argb fill, double borderWidth, double borderRadius, double shadowScale) {
    _fill = fill;
    _borderWidth = borderWidth;
    _radius = borderRadius;
    _shadow = shadowScale;
    update();
}

void MindMapTextInputFrame::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Must equal the margin that placeBox adds around the node, 6 times the same factor; otherwise
    // the box would no longer cover the node exactly.
    const double pad = 6 * _shadow;
    const QRectF box = QRectF(rect()).adjusted(pad, pad, -pad, -pad);
    p.setPen(Qt::NoPen);
    // Shadow: black at 0.12, offset (0, 2f), blur 8f.
    for (int i = 4; i >= 1; --i) {
        const double spread = i * 1.5 * _shadow;
        p.setBrush(QColor(0, 0, 0, 8));
        p.drawRoundedRect(box.translated(0, 2 * _shadow).adjusted(-spread, -spread, spread, spread), _radius + spread,
                          _radius + spread);
    }
    p.setBrush(QColor::fromRgba(_fill));
    p.drawRoundedRect(box, _radius, _radius);
    const MindMapTextInputBorderGeometry g =
        MindMapTextInputBorderGeometry::of(box.size(), _borderWidth, _radius, devicePixelRatioF());
    if (g.strokeWidth > 0) {
        QPen pen(QColor::fromRgba(kBorderColor), g.strokeWidth);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // The geometry counts from the corner of the box, so it is moved past the shadow margin.
        p.drawRoundedRect(g.rect.translated(box.topLeft()), g.radius, g.radius);
    }
}

MindMapTextField::MindMapTextField(QWidget *parent) : QLineEdit(parent) {
    setFrame(false);
    setAlignment(Qt::AlignCenter);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setTextMargins(0, 0, 0, 0);
    setContentsMargins(0, 0, 0, 0);
}

// Works in event() and not in keyPressEvent(), because Qt would otherwise use Tab to change the
// focus before the field saw it, and because the shortcut question arrives here too.
bool MindMapTextField::event(QEvent *event) {
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        // The field's own typing history: Ctrl or Cmd (Meta here) + Z undoes, with Shift or
        // Ctrl+Y redoes; repeats count too.
        auto *k = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers m = k->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::ShiftModifier);
        const bool primary = (m & (Qt::ControlModifier | Qt::MetaModifier)) != 0;
        const bool shift = m & Qt::ShiftModifier;
        const bool undoKey = primary && k->key() == Qt::Key_Z && !shift;
        const bool redoKey = (primary && k->key() == Qt::Key_Z && shift) ||
                             (m == Qt::ControlModifier && k->key() == Qt::Key_Y);
        if (undoKey || redoKey) {
            // Qt first asks whether the field wants the key as its own. Accepting that keeps an
            // undo shortcut elsewhere from firing, and the key then comes as a normal press.
            // Acting on the press alone makes one keystroke one undo step.
            if (event->type() == QEvent::KeyPress)
                undoKey ? undo() : redo();
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        switch (k->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            Q_EMIT commitRequested();
            return true;
        case Qt::Key_Escape:
            Q_EMIT cancelRequested();
            return true;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            Q_EMIT commitAndAddChildRequested();
            return true;
        default:
            break;
        }
    }
    return QLineEdit::event(event);
}

// ---- editing layer ----

namespace {
// Handed to finish() as a plain int.
enum MindmapFinish { finishCommit, finishCancel, finishCommitAndAdd };
} // namespace

MindmapEditingLayer::MindmapEditingLayer(InfiniteCanvasWidget *canvasView)
    : QWidget(canvasView->viewport()), _view(canvasView) {
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    canvasView->viewport()->installEventFilter(this);
    setGeometry(canvasView->viewport()->rect());
    // Hidden whenever nothing is edited; a visible layer would catch the mouse presses meant for
    // the canvas.
    hide();
    // A change of the canvas can delete or alter the edited node, so it needs the full refresh. A
    // change of the view just moves the box.
    if (CanvasController *canvas = canvasView->canvasController())
        connect(canvas, &CanvasController::changed, this, &MindmapEditingLayer::refresh);
    if (InfiniteCanvasController *view = canvasView->controller())
        connect(view, &InfiniteCanvasController::changed, this, &MindmapEditingLayer::placeBox);
    bindActions();
    refresh();
}

bool MindmapEditingLayer::eventFilter(QObject *watched, QEvent *event) {
    // The type first: a view being destroyed sends its close events through here too.
    if (event->type() == QEvent::Resize && _view && watched == _view->viewport()) {
        setGeometry(_view->viewport()->rect());
        placeBox();
    }
    return false;
}

// Follows the canvas to its current actions object. refresh() calls this every time, and the early
// return for an unchanged object keeps the signals from being connected twice.
void MindmapEditingLayer::bindActions() {
    MindmapActions *a = _view && _view->canvasController() ? MindmapActions::of(_view->canvasController()) : nullptr;
    if (a == _actions)
        return;
    if (_actions)
        disconnect(_actions, nullptr, this, nullptr);
    _actions = a;
    if (!a)
        return;
    connect(a, &MindmapActions::editingNodeIdChanged, this, &MindmapEditingLayer::refresh);
    connect(&a->themeController(), &MindmapThemeController::changed, this, &MindmapEditingLayer::placeBox);
    connect(a, &MindmapActions::linkOpenFailed, this, [this] { showToast(QStringLiteral("无法打开链接")); });
}

// Empty when there is no message or it is not visible.
QString MindmapEditingLayer::toastText() const {
    const auto *label = qobject_cast<QLabel *>(_toast.data());
    return label && label->isVisible() ? label->text() : QString();
}

void MindmapEditingLayer::showToast(const QString &text) {
    QWidget *host = _view ? _view->viewport() : parentWidget();
    if (!host)
        return;
    // A new message replaces the one before it; they do not stack up.
    if (_toast)
        _toast->deleteLater();
    auto *label = new QLabel(text, host);
    label->setStyleSheet(QStringLiteral(
        "QLabel { background: rgba(17,24,39,230); color: white; border-radius: 8px; padding: 8px 14px; }"));
    label->adjustSize();
    // Needs the size set just above. In an 800 by 600 viewport, a label of 200 by 40 goes to (300,
    // 536): centred and 24 above the lower edge.
    label->move((host->width() - label->width()) / 2, host->height() - label->height() - 24);
    label->show();
    label->raise();
    _toast = label;
    // The label is also the timer's context, so a message replaced earlier takes its timer with
    // it.
    QTimer::singleShot(4000, label, &QObject::deleteLater);
}

// Brings the field into line with the node the actions object says is being edited: removes it,
// keeps it or builds a new one. It can run at any time and any number of times, since it compares
// against what is already shown.
void MindmapEditingLayer::refresh() {
    bindActions();
    const std::optional<QString> editing = _actions ? _actions->editingNodeId() : std::nullopt;
    CanvasController *canvas = _view ? _view->canvasController() : nullptr;
    if (!editing || !canvas) {
        // Deleted later and not at once, because this can run inside a signal of the very field in
        // the frame: Return leads to finish(), that to endEditing(), and that back here.
        if (_frame)
            _frame->deleteLater();
        _nodeId.reset();
        hide();
        return;
    }
    const auto w = elementCast<CanvasWidgetElement>(canvas->elementById(*editing));
    const std::optional<MindmapNodeData> data = readMindmapNodeData(w);
    if (!w || !w->visible() || !data) {
        // Deleted or hidden meanwhile: the edit ends without a commit.
        const QString id = *editing;
        // Ending the edit leads back into this method, so it waits for the event loop. By then
        // another node may be in editing, which the comparison with the stored id leaves
        // untouched.
        QTimer::singleShot(0, this, [this, id] {
            if (_actions && _actions->editingNodeId() == id)
                _actions->endEditing(id);
        });
        hide();
        return;
    }
    // Same node and same stored text: the field stays, and with it what has been typed so far.
    // Without this, any change of the canvas would throw the typing away.
    if (_nodeId == editing && _startText == data->text && _frame) {
        placeBox();
        return;
    }
    // A new node (or a new text for it): a fresh field with the whole text selected.
    if (_frame)
        _frame->deleteLater();
    _nodeId = editing;
    _startText = data->text;
    // A new field may be finished once more.
    _finished = false;
    _frame = new MindMapTextInputFrame(this);
    _field = new MindMapTextField(_frame);
    // Filled before textChanged is connected, so placeBox does not run on a half-prepared field.
    _field->setText(data->text);
    _field->selectAll();
    connect(_field, &QLineEdit::textChanged, this, &MindmapEditingLayer::placeBox);
    connect(_field, &MindMapTextField::commitRequested, this, [this] { finish(finishCommit); });
    connect(_field, &MindMapTextField::cancelRequested, this, [this] { finish(finishCancel); });
    connect(_field, &MindMapTextField::commitAndAddChildRequested, this, [this] { finish(finishCommitAndAdd); });
    show();
    raise();
    // Needed when the layer is already visible, as moving straight from one node to the next: Qt
    // does not show a child that is added to a visible parent.
    _frame->show();
    placeBox();
    QPointer<MindMapTextField> field = _field;
    // The focus is set after the current event, which could still move it elsewhere. The field may
    // have been replaced by then, hence the guarded pointer.
    QTimer::singleShot(0, this, [field] {
        if (field)
            field->setFocus(Qt::OtherFocusReason);
    });
}

// Lays the box over the node at the current zoom. It runs for zooming, typing and theme changes
// alike and works everything out anew each time.
void MindmapEditingLayer::placeBox() {
    if (!_frame || !_field || !_nodeId || !_view || !_actions)
        return;
    CanvasController *canvas = _view->canvasController();
    const auto w = canvas ? elementCast<CanvasWidgetElement>(canvas->elementById(*_nodeId)) : nullptr;
    const std::optional<MindmapNodeData> data = readMindmapNodeData(w);
    if (!data)
        return;
    const MindmapResolvedNodeStyle style = _actions->styleForNode(*_nodeId);
    double s = _view->controller()->transform().scale();
    if (!std::isfinite(s) || s <= 0)
        s = 1;
    const bool root = data->isRoot;
    // Uses the text in the field and not the stored one, so the box grows while typing. It stays
    // centred on the node.
    const double worldW = MindmapNodeMetrics::widthForText(_field->text(), root);
    const double worldH = root ? MindmapLayoutConfig::rootHeight : MindmapLayoutConfig::nodeHeight;
    const QPointF centre = _view->controller()->transform().worldToScreen(w->worldRect().center());
    const QSizeF size(worldW * s, worldH * s);
    // Does not shrink below scale 1: the margin is 12 at scale 2 and still 6 at 0.5.
    const double pad = 6 * std::max(s, 1.0); // room for the shadow around the box
    _frame->setGeometry(QRectF(centre.x() - size.width() / 2 - pad, centre.y() - size.height() / 2 - pad,
                               size.width() + 2 * pad, size.height() + 2 * pad)
                            .toAlignedRect());
    _frame->setLook(style.fillColor, style.borderWidth * s, style.borderRadius * s, std::max(s, 1.0));
    QFont font(defaultFontFamily());
    font.setWeight(static_cast<QFont::Weight>(style.textStyle.fontWeight));
    const double px = style.textStyle.fontSize * s;
    // Set in points because QFont takes whole numbers for pixel sizes, which would make the text
    // jump while zooming. Size 14 at scale 1.5 is 21 pixels, or 15.75 points at 96 dpi. The lower
    // bound keeps the size positive, as Qt requires.
    font.setPointSizeF(std::max(1.0, px * 72.0 / std::max(1, _field->logicalDpiY())));
    _field->setFont(font);
    const QColor ink = QColor::fromRgba(style.textStyle.color);
    // The eight-digit form puts alpha first and so keeps a translucent text colour.
    _field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0px; color: %1; }")
                              .arg(ink.name(QColor::HexArgb)));
    // The field's own frame eats a little of the width: half the padding goes to it.
    const double sidePad = style.padding.left * s / 2;
    // For a node 120 wide at scale 1 with a left padding of 16, the field starts at 6 + 8 = 14 and
    // is 120 - 16 = 104 wide. Very small zooms still leave one pixel each way.
    const QRect inner(int(std::round(pad + sidePad)), int(std::round(pad)),
                      std::max(1, int(std::round(size.width() - 2 * sidePad))), std::max(1, int(std::round(size.height()))));
    _field->setGeometry(inner);
}

void MindmapEditingLayer::mousePressEvent(QMouseEvent *event) {
    // A tap outside the box keeps the text.
    if (_frame && !_frame->geometry().contains(event->position().toPoint()))
        finish(finishCommit);
    // Accepted in either case, so the press does not travel on to the viewport and start something
    // on the canvas.
    event->accept();
}

// Ends the edit in one of three ways. Cancelling writes no text and goes straight to endEditing().
void MindmapEditingLayer::finish(int how) {
    if (_finished || !_nodeId || !_actions || !_field)
        return;
    // Set before the calls below, which can come back into this layer; a second request for the
    // same field then does nothing.
    _finished = true;
    // Id and text are copied first, because committing can trigger refresh(), which clears _nodeId
    // or replaces the field.
    const QString id = *_nodeId;
    const QString text = _field->text();
    // Guarded, so the end of the edit is skipped if the commit led to the actions object going
    // away.
    QPointer<MindmapActions> actions = _actions;
    if (how == finishCommit)
        actions->commitText(id, text);
    else if (how == finishCommitAndAdd)
        actions->commitAndAddChild(id, text);
    if (actions)
        actions->endEditing(id);
    if (_view)
        _view->setFocus(Qt::OtherFocusReason);
}

// ---- installer ----

MindmapCanvasViews::MindmapCanvasViews(InfiniteCanvasWidget *canvasView)
    : QObject(canvasView),
      _connections(new MindmapConnectionLayer(canvasView->canvasController(), canvasView->controller(), this)),
      _overlay(new MindmapDragOverlay(canvasView, _connections)),
      _editing(new MindmapEditingLayer(canvasView)) {
    registerMindmapModule();
    // The callback below is stored in the widget layer, so it holds a guarded pointer and paints
    // nothing once the connection layer is gone.
    QPointer<MindmapConnectionLayer> connections = _connections;
    // A root off screen still draws the connectors of its children on screen.
    canvasView->layer().setKeepOffscreenElement([](const CanvasElement &element) {
        const std::optional<MindmapNodeData> d = readMindmapNodeData(element.self());
        // A node without a parent counts like a root here. The widget layer then keeps the element
        // in its stacks, and with it the underlay that paints the connectors.
        return d && (d->isRoot || !d->parentId);
    });
    // The widget layer calls this directly before drawing each element, so connectors lie under
    // their node yet above elements further back.
    canvasView->layer().setUnderlayPainter(
        [connections](QPainter &painter, const CanvasElement &element, const CanvasTransform &transform) {
            if (connections)
                connections->paintUnder(painter, element, transform);
        });
    // The decorations follow the drag session; a repaint shows them.
    if (MindmapActions *a = MindmapActions::of(canvasView->canvasController())) {
        QPointer<InfiniteCanvasWidget> view = canvasView;
        connect(&a->dragSession(), &MindmapDragSession::changed, this, [view] {
            if (view)
                view->viewport()->update();
        });
    }
}

} // namespace zorv::draw
