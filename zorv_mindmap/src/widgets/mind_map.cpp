/*
 * Shows a mind map in a scroll area and turns mouse and key input into controller calls. Changes
 * mark the view dirty; a rebuild then makes flat lists of connectors, node views and toolbars,
 * which painting and hit testing both read. Node widgets are kept by uuid between rebuilds, and a
 * single line editor is moved over whichever node is being edited. A press record carries each
 * mouse gesture from press to release. Scrolling goes through two position objects that keep
 * fractional offsets and mirror them into the scroll bars.
 */
#include "zorv_mindmap/widgets/mind_map.h"

#include "mind_icons.h"
#include "zorv_editor/edit_controller.h"
#include "zorv_mindmap/controller/mind_map_controller.h"
#include "zorv_mindmap/controller/mind_states.h"
#include "zorv_mindmap/controller/node_edit_controller.h"
#include "zorv_mindmap/style/mind_style.h"
#include "zorv_editor/widgets/image_size_dialog.h"
#include "zorv_mindmap/widgets/mind_image_store.h"
#include "zorv_mindmap/widgets/mind_node_content_widget.h"
#include "zorv_mindmap/widgets/mind_tree_node_widget.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDesktopServices>
#include <QEasingCurve>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>

namespace zorv::mindmap {

// ---- scroll positions ----

class MindCanvasScrollPosition : public MindScrollPosition {
public:
    // Connects one scroll bar and one animation to a shared fractional position. The view must
    // outlive this object's use, as it is kept as a plain pointer.
    MindCanvasScrollPosition(MindMap *view, Qt::Orientation orientation) : _view(view), _orientation(orientation) {
        _animation.setEasingCurve(QEasingCurve::Linear);
        QObject::connect(&_animation, &QVariantAnimation::valueChanged, view, [this](const QVariant &value) {
            if (_animating)
                setPixels(value.toDouble());
        });
        // The animation emits finished when it runs to its end, not when it is stopped halfway, so
        // every place that stops it settles _animating itself.
        QObject::connect(&_animation, &QVariantAnimation::finished, view, [this] {
            _animating = false;
            endScroll();
        });
        // Reached when the user moves the bar. Changes made by this class set _syncing first;
        // without that, each write to the bar would stop the running animation.
        QObject::connect(bar(), &QScrollBar::valueChanged, view, [this](int value) {
            if (_syncing)
                return;
            _animation.stop();
            _animating = false;
            setPixels(value);
            endScroll();
        });
    }

    double pixels() const override { return _pixels; }
    double minScrollExtent() const override { return _min; }
    double maxScrollExtent() const override { return _max; }

    // Ends a running animation first, otherwise its next step would pull the position away again.
    // The scroll end is reported even if the value did not change.
    void jumpTo(double value) override {
        _animation.stop();
        _animating = false;
        setPixels(value);
        endScroll();
    }

    void animateTo(double value, int durationMs, MindScrollCurve curve) override {
        // Clamped before the comparison, so a request past the end while already at the end counts
        // as arrived and still reports the scroll end.
        const double target = std::clamp(value, _min, _max);
        _animation.stop();
        if (target == _pixels) {
            _animating = false;
            endScroll();
            return;
        }
        if (curve == MindScrollCurve::ease) {
            // A cubic (0.25, 0.1, 0.25, 1.0): the common "ease" curve.
            QEasingCurve ease(QEasingCurve::BezierSpline);
            ease.addCubicBezierSegment(QPointF(0.25, 0.1), QPointF(0.25, 1.0), QPointF(1.0, 1.0));
            _animation.setEasingCurve(ease);
        } else {
            _animation.setEasingCurve(QEasingCurve::Linear);
        }
        // A duration of 0 or less becomes 1 ms, so even then the move passes through the animation
        // and its finished signal.
        _animation.setDuration(std::max(1, durationMs));
        _animation.setStartValue(_pixels);
        _animation.setEndValue(target);
        _animating = true;
        _animation.start();
    }

    bool isAnimating() const { return _animating; }

    // Sets a new range and pulls the position into it. The maximum is never below the minimum,
    // which std::clamp in setPixels() relies on.
    void applyExtents(double minimum, double maximum, double viewportDimension) {
        _min = minimum;
        _max = std::max(minimum, maximum);
        QScrollBar *scroll = bar();
        _syncing = true;
        // Rounded outwards so the bar can reach the whole range: -10.4 to 300.2 becomes -11 to
        // 301. setRange() may move the bar's value, and _syncing keeps that from being read as
        // user scrolling.
        scroll->setRange(int(std::floor(_min)), int(std::ceil(_max)));
        scroll->setPageStep(std::max(1, int(viewportDimension)));
        scroll->setSingleStep(20);
        _syncing = false;
        setPixels(_pixels);
    }

    // Every position change ends here. The bar holds whole numbers only: 10.4 is kept in _pixels
    // while the bar shows 10, and without _syncing the bar's signal would write 10 back. The view
    // hears of it only when the clamped value differs.
    void setPixels(double value) {
        const double clamped = std::clamp(value, _min, _max);
        const bool changed = clamped != _pixels;
        _pixels = clamped;
        _syncing = true;
        bar()->setValue(int(std::lround(_pixels)));
        _syncing = false;
        if (changed)
            _view->onScrolled();
    }

private:
    QScrollBar *bar() const {
        return _orientation == Qt::Horizontal ? _view->horizontalScrollBar() : _view->verticalScrollBar();
    }
    void endScroll() {
        if (_view->_controller)
            _view->_controller->scrollState().onScrollEnd();
    }

    MindMap *_view;
    Qt::Orientation _orientation;
    double _pixels = 0;
    double _min = 0;
    double _max = 0;
    bool _syncing = false;
    bool _animating = false;
    QVariantAnimation _animation;
};

// ---- the one node editor ----

namespace {

// A frameless line edit placed on the viewport. It offers its keys to the canvas before using them
// and reports input-method text, which QLineEdit does not include in text().
class MindNodeEditor : public QLineEdit {
public:
    MindNodeEditor(MindMap *canvas, std::function<void()> onInputMethod)
        : QLineEdit(canvas->viewport()), _canvas(canvas), _onInputMethod(std::move(onInputMethod)) {
        setObjectName(QStringLiteral("MindNodeEditor"));
        setFrame(false);
        setAlignment(Qt::AlignCenter);
        setAttribute(Qt::WA_InputMethodEnabled, true);
        setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; margin: 0; }"));
        setTextMargins(0, 0, 0, 0);
        hide();
    }

    QString preedit;
    bool inInputMethod = false;

protected:
    // Overrides event() and not keyPressEvent(), because Tab is taken for focus changes before
    // keyPressEvent() is reached.
    bool event(QEvent *event) override {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            auto *key = static_cast<QKeyEvent *>(event);
            // The canvas's key rules see the editor's keys first.
            if (_canvas->onKeyEvent(key)) {
                event->accept();
                return true;
            }
            // onKeyEvent() sets the flag and returns false for an Enter or Tab that ends a
            // composition. The key is eaten here, so it neither submits the text nor moves the
            // focus.
            if (swallowed) {
                swallowed = false;
                event->accept();
                return true;
            }
        }
        return QLineEdit::event(event);
    }

    // The base class may commit text and emit textEdited during its call; inInputMethod makes that
    // handler stand back. The callback then reports committed text and preedit together, once.
    void inputMethodEvent(QInputMethodEvent *event) override {
        inInputMethod = true;
        QLineEdit::inputMethodEvent(event);
        inInputMethod = false;
        preedit = event->preeditString();
        if (_onInputMethod)
            _onInputMethod();
    }

public:
    // A key the input method keeps (Enter or Tab while composing).
    bool swallowed = false;

private:
    MindMap *_canvas;
    std::function<void()> _onInputMethod;
};

// A plain downcast: it holds because the constructor stores a MindNodeEditor in _editor and
// nothing else is assigned but null.
MindNodeEditor *mindEditor(QLineEdit *editor) { return static_cast<MindNodeEditor *>(editor); }

// True only if this button is held alone, so a right button pressed together with the left one
// does not count.
bool mindHasExactly(Qt::MouseButtons buttons, Qt::MouseButton button) { return buttons == Qt::MouseButtons(button); }

} // namespace

// One mouse gesture, made on press and taken over on release; _press is null while no gesture is
// on. The target is fixed at the press, so later moves are read by where the gesture began. The
// anchor is the box of the pressed tool item or menu anchor in viewport coordinates, and dragging
// and selecting turn true once the pointer has moved far enough.
struct MindMap::Press {
    enum class Target { background, node, expand, toolbar, checkBox, menuAnchor, pan };
    Target target = Target::background;
    QPointF start;
    MindNodePtr node;
    std::optional<NodeToolWidget::Item> toolItem;
    QRectF anchor;
    bool dragging = false;
    bool selecting = false;
};

// ---- life ----

MindMap::MindMap(MindMapController *controller, QWidget *parent)
    : QAbstractScrollArea(parent), _style(&MindLevelStyle::instance()), _theme(MindCanvasTheme::fromPalette()),
      _images(std::make_unique<MindImageStore>()) {
    clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    setObjectName(QStringLiteral("MindMap"));
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Hover is worked out in mouseMoveEvent(), which needs moves without a pressed button.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_InputMethodEnabled, true);
    _horizontal = std::make_unique<MindCanvasScrollPosition>(this, Qt::Horizontal);
    _vertical = std::make_unique<MindCanvasScrollPosition>(this, Qt::Vertical);
    _autoScrollTimer = new QTimer(this);
    _autoScrollTimer->setInterval(100);
    connect(_autoScrollTimer, &QTimer::timeout, this, &MindMap::updateSelectScrollPosition);
    connect(_images.get(), &MindImageStore::loaded, this, [this] { markDirty(); });
    // Rebuilds the full text as the user sees it, with the preedit put in at the cursor. For "ab"
    // with the cursor at 1 and a preedit of "xy", the text is "axyb", the cursor 3 and the
    // composing range 1 to 3.
    auto *editor = new MindNodeEditor(this, [this] {
        if (!_editorNode)
            return;
        auto *line = mindEditor(_editor);
        InputNotification value;
        const int cursor = line->cursorPosition();
        value.text = line->text();
        value.text.insert(cursor, line->preedit);
        value.selectionStart = value.selectionEnd = cursor + int(line->preedit.size());
        if (!line->preedit.isEmpty()) {
            value.composingStart = cursor;
            value.composingEnd = cursor + int(line->preedit.size());
        }
        MindTreeNodeWidget *tree = treeNodeWidget(_editorNode);
        if (!tree)
            return;
        // Nothing new to report when both the text and the composing state match what the node
        // already has.
        if (value.text == tree->content().text && value.isComposing() == (_controller && _controller->isComposing))
            return;
        tree->content().onEditorChanged(value);
    });
    _editor = editor;
    // Covers ordinary typing. setText() does not emit textEdited, so filling the editor in
    // syncEditor() is not taken for an edit, and input-method changes are left to the callback
    // above.
    connect(_editor, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (!_editorNode || mindEditor(_editor)->inInputMethod)
            return;
        MindTreeNodeWidget *tree = treeNodeWidget(_editorNode);
        if (!tree)
            return;
        InputNotification value;
        value.text = text;
        value.selectionStart = value.selectionEnd = _editor->cursorPosition();
        tree->content().onEditorChanged(value);
    });
    connect(_editor, &QLineEdit::returnPressed, this, [this] { submitEditor(); });
    _editor->installEventFilter(this);
    // The signal covers the whole application. Canvas and editor count as one, so moving the focus
    // between them does not look like leaving the map.
    _focusConnection = connect(qApp, &QApplication::focusChanged, this, [this] {
        if (_controller)
            _controller->focusState().updateState(hasFocus() || _editor->hasFocus());
    });
    setController(controller);
}

MindMap::~MindMap() {
    // The editor goes first: its focus change must not reach a half-destroyed view.
    disconnect(_focusConnection);
    _editor->removeEventFilter(this);
    delete _editor;
    _editor = nullptr;
    _editorNode.reset();
    _treeNodes.clear();
    // The controller can live longer than this view and holds plain pointers to the two scroll
    // positions, so they are taken back before the members are destroyed.
    detach();
}

MindMapController *MindMap::controller() const { return _controller.data(); }

QMenu *MindMap::openMenu() const { return _menu.data(); }

// detach() works on the old controller and must run before the pointer changes. Setting the same
// controller again does nothing.
void MindMap::setController(MindMapController *controller) {
    if (_controller.data() == controller)
        return;
    detach();
    _controller = controller;
    attach();
}

// Connects the controller to this view, hands it the scroll positions and gives it the text style,
// then lays out if the document is absent or still has another style. The text style comes first
// so that this layout can use it.
void MindMap::attach() {
    if (!_controller)
        return;
    setProperty(MindMapController::kCanvasProperty, QVariant::fromValue<QObject *>(_controller.data()));
    _controllerConnection = connect(_controller, &MindMapController::changed, this, [this] { markDirty(); });
    // A controller that goes away takes its node views with it.
    _destroyedConnection = connect(_controller, &QObject::destroyed, this, [this] {
        _treeNodes.clear();
        _editorNode.reset();
        if (_editor)
            _editor->hide();
        markDirty();
    });
    MindScrollState &scroll = _controller->scrollState();
    scroll.horizontalController.position = _horizontal.get();
    scroll.verticalController.position = _vertical.get();
    _controller->initTextStyle(_theme.bodyMedium);
    if (!_controller->document || _controller->document->style != _style) {
        if (_controller->document)
            _controller->document->style = _style;
        _controller->layout();
    }
    _images->setAssets(_images->assets());
    markDirty();
}

void MindMap::detach() {
    stopAutoScrollTimer();
    if (!_controller)
        return;
    disconnect(_controllerConnection);
    disconnect(_destroyedConnection);
    MindScrollState &scroll = _controller->scrollState();
    // Cleared only if it is still this view's position: another view may have attached to the same
    // controller since, and its pointer must stay.
    if (scroll.horizontalController.position == _horizontal.get())
        scroll.horizontalController.position = nullptr;
    if (scroll.verticalController.position == _vertical.get())
        scroll.verticalController.position = nullptr;
    _treeNodes.clear();
    _editorNode.reset();
}

// The style is also written into the document, which is where rebuild() reads it from. An
// unchanged style costs no layout.
void MindMap::setMindStyle(const MindStyle *style) {
    _style = style;
    if (_controller && _controller->document && _controller->document->style != _style) {
        _controller->document->style = _style;
        _controller->layout();
    }
}

void MindMap::setTheme(const MindCanvasTheme &theme) {
    _theme = theme;
    if (_controller) {
        // The body font is part of the theme and affects node sizes, hence the layout before the
        // redraw.
        _controller->initTextStyle(_theme.bodyMedium);
        _controller->layout();
    }
    markDirty();
}

void MindMap::setAssetsFileManager(editor::ZorvAssetsFileManager *assets) {
    _images->setAssets(assets);
    markDirty();
}

// ---- building ----

void MindMap::markDirty() {
    // Many calls in one turn cost a single rebuild: whichever comes first, the paint or a queued
    // timer, clears _dirty, and the remaining timers find nothing to do.
    _dirty = true;
    viewport()->update();
    // The editor follows its node at once (typing relays out the map).
    QPointer<MindMap> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->_dirty)
            self->ensureBuilt();
    });
}

// The gate in front of _connectors, _views and _toolbars. Code that reads them calls this first,
// so it sees the current state and not that of the last paint.
void MindMap::ensureBuilt() {
    if (_dirty)
        rebuild();
}

const std::vector<LinePath> &MindMap::connectors() {
    ensureBuilt();
    return _connectors;
}

const std::vector<MindPositionedView> &MindMap::views() {
    ensureBuilt();
    return _views;
}

const std::vector<MindToolbarView> &MindMap::toolbars() {
    ensureBuilt();
    return _toolbars;
}

// Works only when the controller has flagged a change, since the extent is computed from the tree.
// The flag stays set while there is no root, so the work is done once one exists.
void MindMap::applyScrollExtents() {
    if (!_controller || !_controller->needUpdateScrollExtent)
        return;
    const MindNodePtr root = _controller->root();
    if (!root)
        return;
    const QSizeF size = viewport()->size();
    const QRectF extent = root->getScrollRect(size, _controller->scale);
    _horizontal->applyExtents(extent.left(), extent.right(), size.width());
    _vertical->applyExtents(extent.top(), extent.bottom(), size.height());
    _controller->needUpdateScrollExtent = false;
}

// Remakes the flat lists from the controller's state. The viewport size and scroll range are
// settled first, because the offsets read afterwards depend on them; the editor is placed last,
// because it needs the finished views.
void MindMap::rebuild() {
    // Cleared before the work, so a nested ensureBuilt() does not start another rebuild.
    _dirty = false;
    _connectors.clear();
    _views.clear();
    _toolbars.clear();
    if (!_controller)
        return;
    const QSizeF size = viewport()->size();
    _controller->layoutState().viewportSize = size;
    applyScrollExtents();
    // A new scroll range can move the position, and onScrolled() then marks the view dirty. The
    // offsets are read only below, so this rebuild already covers that move.
    _dirty = false;
    const MindNodePtr root = _controller->root();
    if (!root)
        return;
    const double scale = _controller->scale;
    const std::optional<double> x = _controller->scrollState().xOffset();
    const std::optional<double> y = _controller->scrollState().yOffset();
    // 50 and 20 stand in for the spacings when there is no document; both are scaled like the rest
    // of the geometry.
    const double h = (_controller->document ? _controller->document->horizontalSpacing : 50) * scale;
    const double v = (_controller->document ? _controller->document->verticalSpacing : 20) * scale;
    // The drop preview goes into the lists before the nodes, so it is painted beneath them. A
    // preview without a parent has nothing to connect to and is left out.
    if (const std::optional<PreviewPosition> &preview = _controller->previewPosition; preview && preview->parent) {
        _connectors.push_back(preview->getLinePath(size, x, y, h, scale, v));
        MindPositionedView block;
        block.kind = MindPositionedView::Kind::previewBlock;
        block.rect = preview->getBlockRect(size, x, y, h, scale, v);
        block.color = preview->color();
        block.scale = scale;
        _views.push_back(block);
    }
    QSet<QString> built;
    MindBuildOptions options;
    options.scale = scale;
    options.xOffset = x;
    options.yOffset = y;
    buildWidgets(
        *root, _connectors,
        [&](const MindNodePtr &node) {
            buildTreeNode(node);
            // Remembers which nodes got a view; the clean-up below erases the widgets of the
            // others.
            built.insert(node->info->uuid);
        },
        size, _controller->document ? _controller->document->style : nullptr, &_toolbars, _views, options);
    if (_controller->isDragging && !_state.dragNodes.empty())
        for (LinePath &line : _connectors)
            if (line.node && MindNode::contains(_state.dragNodes, line.node.get()))
                line.isDragged = true;
    // Views of nodes that left the viewport go (and lose their double-tap timing).
    for (auto it = _treeNodes.begin(); it != _treeNodes.end();) {
        if (!built.contains(it.key()) && !(_editorNode && it.key() == _editorNode->info->uuid))
            it = _treeNodes.erase(it);
        else
            ++it;
    }
    // Runs after the erasing loop, which spares the edited node's widget even when that node is
    // scrolled out of view.
    syncEditor();
}

// Returns the widget for the node's uuid and creates it on first use. An existing widget is only
// pointed at the given node object, so its tap timing and content state survive a rebuild. The map
// owns the result, which is valid until a rebuild erases it.
MindTreeNodeWidget *MindMap::buildTreeNode(const MindNodePtr &node) {
    const QString &uuid = node->info->uuid;
    if (auto it = _treeNodes.find(uuid); it != _treeNodes.end()) {
        (*it)->setNode(node);
        return it->get();
    }
    QPointer<MindMap> self(this);
    // The callbacks hold the node weakly and the view through a QPointer, so a stored widget does
    // not prolong the life of either and a late callback does nothing.
    std::weak_ptr<MindNode> weak = node;
    MindTreeNodeWidget::Callbacks callbacks;
    callbacks.onTapDown = [self, weak] {
        if (self)
            if (MindNodePtr n = weak.lock())
                self->onTreeTapDown(n);
    };
    callbacks.onTap = [self, weak] {
        if (self)
            if (MindNodePtr n = weak.lock())
                self->onTreeTap(n);
    };
    callbacks.onEditChanged = [self, weak](bool editing) {
        if (self)
            if (MindNodePtr n = weak.lock())
                self->onTreeEditChanged(n, editing);
    };
    callbacks.onLabelChanged = [self, weak](const QString &text) {
        if (self)
            if (MindNodePtr n = weak.lock())
                self->onTreeLabelChanged(n, text);
    };
    callbacks.onRebuild = [self] {
        if (self)
            self->markDirty();
    };
    auto tree = std::make_shared<MindTreeNodeWidget>(node, _controller.data(), std::move(callbacks), _editor,
                                                     _images.get(), clock);
    tree->content().dispatch = [self](const InputNotification &value) {
        if (self)
            self->onInputNotification(value);
    };
    _treeNodes.insert(uuid, tree);
    return tree.get();
}

MindTreeNodeWidget *MindMap::treeNodeWidget(const MindNodePtr &node) {
    if (!node)
        return nullptr;
    const auto it = _treeNodes.constFind(node->info->uuid);
    return it == _treeNodes.constEnd() ? nullptr : it->get();
}

// Gives a rect only for a node that has a view in the current build, so one outside the viewport
// or under a collapsed parent gives nullopt.
std::optional<QRectF> MindMap::nodeRect(const MindNodePtr &node) {
    ensureBuilt();
    for (const MindPositionedView &view : _views)
        if (view.kind == MindPositionedView::Kind::node && view.node.get() == node.get())
            return view.rect;
    return std::nullopt;
}

// ---- tree node callbacks ----

void MindMap::onTreeTapDown(const MindNodePtr &node) {
    if (!_controller)
        return;
    MindSelectState &select = _controller->selectState();
    // Pressing a node that is already selected keeps the group, so a drag can move all of it. If
    // the press turns out to be a tap, onTreeTap() reduces the selection to this node.
    const bool selected =
        MindNode::same(select.selectNode().get(), node.get()) || MindNode::contains(select.selectNodes, node.get());
    if (!selected)
        select.selectNodes.clear();
    select.setSelectNode(node);
    // The drag set is derived from the selection and has to be worked out again after each change
    // to it.
    calcDragNodes();
    markDirty();
}

void MindMap::onTreeTap(const MindNodePtr &node) {
    if (!_controller)
        return;
    MindSelectState &select = _controller->selectState();
    select.selectNodes.clear();
    select.setSelectNode(node);
    calcDragNodes();
    markDirty();
    if (_onNodeTap)
        _onNodeTap(node);
}

void MindMap::onTreeEditChanged(const MindNodePtr &node, bool editing) {
    if (!_controller)
        return;
    // The node is selected before it enters editing; openEditorNow() compares the editor's node
    // with the selected one.
    if (editing)
        _controller->selectState().setSelectNode(node);
    node->updateEditing(editing);
    markDirty();
}

void MindMap::onTreeLabelChanged(const MindNodePtr &node, const QString &text) {
    if (!_controller)
        return;
    _controller->updateNodeLabel(node, text);
    _controller->scrollToNode(node);
}

void MindMap::onInputNotification(const InputNotification &value) {
    // Stored before the signal goes out, so a receiver that asks the controller sees the new
    // state. onKeyEvent() depends on it to leave keys to the input method.
    if (_controller)
        _controller->isComposing = value.isComposing();
    Q_EMIT inputNotified(value);
}

// ---- the node editor ----

void MindMap::syncEditor() {
    // Looks for the first view whose content wants the editor, then either hides the editor or
    // lays it over that node. It runs on each rebuild, so the field follows scrolling, zooming and
    // the growth of the node while typing.
    MindNodePtr editing;
    const MindPositionedView *place = nullptr;
    for (const MindPositionedView &view : _views) {
        if (view.kind != MindPositionedView::Kind::node)
            continue;
        MindTreeNodeWidget *tree = treeNodeWidget(view.node);
        if (tree && tree->content().showsEditor()) {
            editing = view.node;
            place = &view;
            break;
        }
    }
    if (!editing) {
        if (_editorNode || _editor->isVisible()) {
            // Read before hiding, since a hidden widget loses the focus. The canvas takes it over
            // only if the editor had it, so keys continue to reach the map and no other widget is
            // robbed of the focus.
            const bool hadFocus = _editor->hasFocus();
            // Reset before hide(), so the editor's handlers, which test _editorNode, do nothing if
            // hiding sends them an event.
            _editorNode.reset();
            _editor->hide();
            mindEditor(_editor)->preedit.clear();
            if (hadFocus)
                setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    MindTreeNodeWidget *tree = treeNodeWidget(editing);
    MindNodeContentWidget &content = tree->content();
    const double s = place->scale;
    const QSizeF unscaled = place->rect.size() / s;
    // The content sits 2 units inside the node on each side. paintNodeView() and mousePressEvent()
    // use the same inset, and the three must agree or the field, the drawing and the clicks drift
    // apart.
    const QRectF inner(2, 2, unscaled.width() - 4, unscaled.height() - 4);
    const QRectF local = content.editorRect(inner);
    // Scales the content's own rect back to the viewport. For a node at (100, 50) with scale 2, a
    // local rect at (10, 5) of 50 × 20 lands at (120, 60) with 100 × 40.
    const QRectF onCanvas(place->rect.topLeft() + local.topLeft() * s, local.size() * s);
    QFont font = content.textFont();
    font.setPixelSize(std::max(1, qRound(content.appearance().fontSize * s)));
    _editor->setFont(font);
    QPalette palette = _editor->palette();
    const auto look = content.appearance();
    palette.setColor(QPalette::Text, look.fontColor);
    palette.setColor(QPalette::Base, Qt::transparent);
    _editor->setPalette(palette);
    _editor->setGeometry(onCanvas.toAlignedRect());
    // Text and cursor are set only when the editor moves to another node. Doing it on each rebuild
    // would throw the cursor to the end at every keystroke.
    if (_editorNode.get() != editing.get()) {
        _editorNode = editing;
        _editor->setText(content.text);
        _editor->setCursorPosition(int(content.text.size()));
        _editor->show();
        // The editor takes the focus once it is in place.
        QPointer<QLineEdit> line(_editor);
        QTimer::singleShot(0, this, [line] {
            if (line && line->isVisible())
                line->setFocus(Qt::OtherFocusReason);
        });
    } else if (!_editor->isVisible()) {
        _editor->show();
    }
}

// A node set editing by a key gets its editor and the keyboard in this turn: the keys typed
// right after it are already queued and would otherwise reach the canvas before the queued
// rebuild shows the editor.
void MindMap::openEditorNow() {
    if (!_controller || !_controller->selectState().selectNode())
        return;
    // Building places the editor through syncEditor(). That happens only if the view is dirty, so
    // the change that started the editing must have marked it already.
    ensureBuilt();
    if (_editorNode && _editor->isVisible() && _editorNode.get() == _controller->selectState().selectNode().get())
        _editor->setFocus(Qt::OtherFocusReason);
}

// Hands the editor's text to the node it covers. The flag stops a second submission that the first
// one sets off, and the node is copied because submitting may reset _editorNode.
void MindMap::submitEditor() {
    if (!_editorNode || _submitting)
        return;
    _submitting = true;
    MindNodePtr node = _editorNode;
    if (MindTreeNodeWidget *tree = treeNodeWidget(node))
        tree->content().onEditorSubmitted(_editor->text());
    _submitting = false;
}

// ---- selection and drags ----

bool MindMap::isUserEditing() const { return _controller && _controller->isEditing(); }

void MindMap::requestFocus() {
    // A focus object set on the controller has precedence over the canvas, but only when it is a
    // widget; the cast below relies on that test.
    if (_controller && _controller->focusNode && _controller->focusNode->isWidgetType()) {
        static_cast<QWidget *>(_controller->focusNode.data())->setFocus(Qt::OtherFocusReason);
        return;
    }
    setFocus(Qt::OtherFocusReason);
}

void MindMap::clearSelectNodes() {
    if (!_controller)
        return;
    _controller->selectState().selectNodes.clear();
    _controller->selectState().setSelectNode(nullptr);
    markDirty();
}

// Selects the visible-tree nodes that the band overlaps, replacing the previous group. It needs
// both ends of the band and does nothing without them.
void MindMap::calcSelectNodes(bool withDragNodes) {
    if (!_controller || !_state.selectStart || !_state.selectEnd)
        return;
    MindNodeList &selected = _controller->selectState().selectNodes;
    selected.clear();
    // Each end is stored with the scroll offset of its time, and their sum is a place on the map.
    // A start at x 100 with offset 0 and an end at 300 with offset 150 cover 100 to 450, so nodes
    // scrolled past stay inside the band.
    const QPointF a = *_state.selectStart + _state.selectStartScroll.value_or(QPointF());
    const QPointF b = *_state.selectEnd + _state.selectEndScroll.value_or(QPointF());
    const QRectF r(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                   QPointF(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
    const QSizeF size = _controller->layoutState().viewportSize.value_or(QSizeF(0, 0));
    const double scale = _controller->scale;
    if (const MindNodePtr root = _controller->root())
        root->visitExpandChildren([&](MindNode &node) {
            const QRectF box = node.getRootAnchorRect(size, scale);
            if (box.right() > r.left() && r.right() > box.left() && box.bottom() > r.top() && r.bottom() > box.top())
                selected.push_back(node.shared_from_this());
        });
    // Left out while the band is moving and done once at the release, because only a following
    // drag needs the set.
    if (withDragNodes)
        calcDragNodes();
}

// Collects the selected nodes with all their expanded descendants: what would travel in a drag.
// The set is used to dim the nodes, mark their lines and refuse drops onto them.
void MindMap::calcDragNodes() {
    if (!_controller)
        return;
    const MindSelectState &select = _controller->selectState();
    MindNodeList picked = select.selectNodes;
    if (const MindNodePtr one = select.selectNode(); one && !MindNode::contains(picked, one.get()))
        picked.push_back(one);
    MindNodeList out;
    for (const MindNodePtr &node : picked) {
        // A node that came in with an earlier pick's subtree is already covered.
        if (MindNode::contains(out, node.get()))
            continue;
        node->visitExpandChildren([&](MindNode &each) { out.push_back(each.shared_from_this()); });
    }
    _state.dragNodes = std::move(out);
}

void MindMap::startAutoScrollTimer() {
    if (!_autoScrollTimer->isActive())
        _autoScrollTimer->start();
}

void MindMap::stopAutoScrollTimer() {
    if (_autoScrollTimer)
        _autoScrollTimer->stop();
}

bool MindMap::isAutoScrolling() const { return _autoScrollTimer->isActive(); }

void MindMap::updateSelectScrollPosition() {
    // While a band is shown its free end steers the scrolling, otherwise the drag point does. The
    // timer repeats this, so scrolling continues even when the mouse is held still near an edge.
    const std::optional<QPointF> pointer = _state.showSelectRect ? _state.selectEnd : _state.dragPosition;
    if (pointer)
        jumpToMousePosition(*pointer);
}

void MindMap::jumpToMousePosition(QPointF p) {
    if (!_controller || !_controller->layoutState().viewportSize)
        return;
    const QSizeF size = *_controller->layoutState().viewportSize;
    const double w = size.width();
    const double h = size.height();
    // A tenth of the shorter side, 80 at most. A viewport of 1000 × 600 has a border strip of 60.
    const double edge = std::min(0.1 * std::min(w, h), 80.0);
    MindScrollState &scroll = _controller->scrollState();
    // The closer to the edge, the larger the step, up to 300. With a strip of 60, a pointer at 20
    // scrolls back by 2 × (60 - 20) = 80; one at -200, outside the view, would give 520 and is cut
    // to 300. Between the strips nothing moves.
    const auto axis = [&](double at, double length, MindScrollController &controller,
                          std::pair<double, double> extent) {
        if (!controller.hasClients())
            return;
        MindScrollPosition *position = controller.position;
        std::optional<double> target;
        if (at < edge) {
            const double step = std::min(300.0, 2 * (edge - at));
            target = std::max(extent.first, position->pixels() - step);
        } else if (at > length - edge) {
            const double step = std::min(300.0, 2 * (at - (length - edge)));
            target = std::min(extent.second, position->pixels() + step);
        }
        // 100 ms is the timer's interval as well, so one linear move ends about when the next
        // begins and the scrolling looks continuous.
        if (target)
            position->animateTo(*target, 100, MindScrollCurve::linear);
    };
    axis(p.x(), w, scroll.horizontalController, scroll.xScrollExtent());
    axis(p.y(), h, scroll.verticalController, scroll.yScrollExtent());
}

void MindMap::zoom(QPointF pointer, double verticalDelta) {
    if (!_controller)
        return;
    const double old = _controller->scale;
    const QPointF offset = _controller->scrollState().getScrollOffset();
    double next = verticalDelta >= 0 ? std::max(0.4, old - 0.1) : std::min(4.0, old + 0.1);
    // Repeated steps of 0.1 collect binary error, as in 1.2000000000000002; rounding to nine
    // decimals brings the scale back to clean tenths.
    next = std::round(next * 1e9) / 1e9;
    _controller->scale = next;
    if (!_controller->layoutState().viewportSize)
        return;
    // Moves the scroll so that the map point under the pointer stays there. With offset 0, a
    // pointer at 200 and a step from 1.0 to 1.1, the target is 0 + 220 - 200 = 20.
    const QPointF target = offset + pointer * next - pointer * old;
    // The order counts: the layout gives the new sizes, the extents are taken from them, and the
    // jump is clamped to those extents. Jumping earlier would clamp against the range of the old
    // scale.
    _controller->layout();
    _controller->needUpdateScrollExtent = true;
    applyScrollExtents();
    _controller->scrollState().jumpTo(target);
    markDirty();
}

// Converts a viewport point into the coordinates used for drop previews, taking scale and scroll
// into account. Without a root the point comes back unchanged.
QPointF MindMap::getRelativeOffset(QPointF q) {
    if (!_controller || !_controller->root())
        return q;
    const QSizeF size = _controller->layoutState().viewportSize.value_or(QSizeF(0, 0));
    MindScrollState &scroll = _controller->scrollState();
    return _controller->root()->getRootAnchorOffset(q, size, _controller->scale, scroll.xOffset(), scroll.yOffset());
}

// Updates the drop preview for the pointer. The point is also stored, because the auto-scroll
// timer reads it between mouse moves.
void MindMap::calcDragPosition(QPointF canvasPoint) {
    if (!_controller || !_controller->layoutState().viewportSize)
        return;
    _state.dragPosition = canvasPoint;
    _controller->isDragging = true;
    _controller->calcPreviewPosition(getRelativeOffset(canvasPoint));
    const MindSelectState &select = _controller->selectState();
    // A preview is dropped when nothing is selected or when its parent is among the dragged nodes,
    // since a node cannot be moved beneath itself or its own descendants.
    if (_controller->previewPosition &&
        ((!select.selectNode() && select.selectNodes.empty()) ||
         MindNode::contains(_state.dragNodes, _controller->previewPosition->parent.get())))
        _controller->previewPosition.reset();
    markDirty();
}

// Carries out the drop at the preview position. It has to run while the preview still exists, so
// endNodeDrag() calls it before clearing anything.
void MindMap::doDragMove() {
    if (!_controller)
        return;
    if (_state.dragNodes.empty() || !_controller->previewPosition) {
        _controller->previewPosition.reset();
        markDirty();
        return;
    }
    const MindSelectState &select = _controller->selectState();
    MindNodeList picked = select.selectNodes;
    if (const MindNodePtr one = select.selectNode(); one && !MindNode::contains(picked, one.get()))
        picked.push_back(one);
    MindNodeList moved;
    for (const MindNodePtr &node : picked) {
        const MindNodePtr up = node->parent();
        // Only the tops of the dragged subtrees are moved. If a parent and its child are both
        // selected, the child's parent is in the drag set and the child travels along with it.
        if (up && !MindNode::contains(_state.dragNodes, up.get()))
            moved.push_back(node);
        else if (!up)
            return; // a root never moves (its previews are cleared, so this is not reached)
    }
    _controller->dragMove(moved);
    markDirty();
}

// Begins a drag at the original press point, not where the threshold was passed, so the feedback
// offset counts the whole way. A node outside the selection replaces it and becomes the only one
// dragged.
void MindMap::startNodeDrag(const MindNodePtr &node, QPointF point) {
    if (!_controller)
        return;
    _controller->dragAnchor = point;
    startAutoScrollTimer();
    MindSelectState &select = _controller->selectState();
    if (!MindNode::same(select.selectNode().get(), node.get()) && !MindNode::contains(select.selectNodes, node.get())) {
        select.setSelectNode(node);
        select.selectNodes.clear();
        calcDragNodes();
    }
    // The feedback: the selected nodes at their places, following the pointer.
    _feedback.clear();
    MindNodeList picked = select.selectNodes;
    if (const MindNodePtr one = select.selectNode(); one && !MindNode::contains(picked, one.get()))
        picked.push_back(one);
    if (MindNode::contains(picked, node.get())) {
        const QSizeF size = _controller->layoutState().viewportSize.value_or(QSizeF(0, 0));
        MindScrollState &scroll = _controller->scrollState();
        // The rects are taken once, at the start; while painting, each is shifted by the pointer's
        // distance from dragAnchor.
        for (const MindNodePtr &each : picked)
            _feedback.emplace_back(each,
                                   each->getStackRect(size, scroll.xOffset(), scroll.yOffset(), _controller->scale));
    }
    _feedbackPointer = point;
    markDirty();
}

void MindMap::moveNodeDrag(QPointF point) {
    _feedbackPointer = point;
    calcDragPosition(point);
}

// Ends a drag with or without a drop. The move comes first because it reads the preview, and
// everything else is reset in both cases so that no feedback or timer is left over.
void MindMap::endNodeDrag(bool dropped) {
    if (dropped)
        doDragMove();
    stopAutoScrollTimer();
    _feedback.clear();
    _feedbackPointer.reset();
    if (_controller) {
        _controller->isDragging = false;
        _controller->previewPosition.reset();
    }
    markDirty();
}

// ---- scrolling ----

void MindMap::onScrolled() {
    if (_state.isSelecting && _controller)
        _state.selectEndScroll = _controller->scrollState().getScrollOffset();
    markDirty();
}

void MindMap::scrollContentsBy(int, int) {
    // The positions follow the scroll bars themselves.
}

void MindMap::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    if (_controller) {
        // Stored at once, as a new size changes both the scroll range and the centre that nodes
        // are placed around. The range itself follows in the build below.
        _controller->layoutState().viewportSize = QSizeF(viewport()->size());
        _controller->needUpdateScrollExtent = true;
    }
    markDirty();
    ensureBuilt();
    // A narrower or lower view (a side pane opened beside it) keeps the selected node in sight.
    const QSize before = event->oldSize();
    // The first resize has no valid old size and does not count as shrinking. Growing leaves the
    // scroll position to the user.
    const bool shrank = before.isValid() && (event->size().width() < before.width() || event->size().height() < before.height());
    if (_controller && shrank)
        if (const MindNodePtr selected = _controller->selectState().selectNode())
            _controller->scrollState().scrollToNode(selected, false);
}

void MindMap::wheelEvent(QWheelEvent *event) {
    if (!_controller)
        return;
    const QPointF pointer = event->position();
    if (event->modifiers() & Qt::ControlModifier) {
        // While Ctrl is held the wheel zooms and nothing scrolls.
        const double delta = !event->pixelDelta().isNull() ? -event->pixelDelta().y() : -event->angleDelta().y();
        if (delta != 0 || event->angleDelta().x() == 0)
            zoom(pointer, delta);
        event->accept();
        return;
    }
    // Touchpads give exact pixels, which are preferred. A wheel notch is 120 units and becomes 60
    // pixels: an angle of -120 gives a delta of -60, and subtracting it scrolls down by 60.
    QPointF delta = !event->pixelDelta().isNull() ? QPointF(event->pixelDelta())
                                                  : QPointF(event->angleDelta()) / 120.0 * 60.0;
    // Shift turns a vertical wheel sideways, but only when the event has no horizontal part of its
    // own to lose.
    if (event->modifiers() & Qt::ShiftModifier && delta.x() == 0)
        delta = QPointF(delta.y(), 0);
    const QPointF offset = _controller->scrollState().getScrollOffset();
    _controller->scrollState().jumpTo(offset - delta);
    event->accept();
}

// ---- pointer ----

const MindPositionedView *MindMap::hitNode(QPointF point) {
    ensureBuilt();
    for (auto it = _views.rbegin(); it != _views.rend(); ++it)
        if (it->kind == MindPositionedView::Kind::node && it->rect.contains(point))
            return &*it;
    return nullptr;
}

// Tests the round button's box and not the wider view rect, which reaches into the node and would
// take clicks meant for it.
const MindPositionedView *MindMap::hitExpand(QPointF point) {
    ensureBuilt();
    for (auto it = _views.rbegin(); it != _views.rend(); ++it)
        if (it->kind == MindPositionedView::Kind::expandButton && it->circleRect().contains(point))
            return &*it;
    return nullptr;
}

const MindToolbarView *MindMap::hitToolbar(QPointF point) {
    ensureBuilt();
    // Matches the condition in paintCanvas(), so a toolbar that is not drawn does not catch
    // clicks.
    if (!_controller || !_controller->isShowFloatToolbar)
        return nullptr;
    for (auto it = _toolbars.rbegin(); it != _toolbars.rend(); ++it)
        if (it->bar.contains(point))
            return &*it;
    return nullptr;
}

void MindMap::setHover(const MindNodePtr &node) {
    // Most mouse moves stay on the same node and end here without a notification or a rebuild.
    if (_hoverNode.get() == node.get())
        return;
    MindNodePtr old = std::move(_hoverNode);
    _hoverNode = node;
    if (old) {
        old->isHover = false;
        old->notifyListeners();
    }
    if (node) {
        node->isHover = true;
        node->notifyListeners();
    }
    markDirty();
}

// Sorts out what the press landed on and records it; most actions wait for the release. An open
// edit is submitted first, so its text is stored before the selection can change.
void MindMap::mousePressEvent(QMouseEvent *event) {
    if (!_controller)
        return;
    ensureBuilt();
    const QPointF pos = event->position();
    // A tap outside the field submits it.
    if (_editorNode && !_editor->geometry().contains(pos.toPoint()))
        submitEditor();
    if (!hasFocus() && !_editor->hasFocus())
        requestFocus();
    const Qt::MouseButtons buttons = event->buttons();
    // A right or middle button held alone pans. The starting pointer and scroll are stored, and
    // the moves are measured from them.
    if (mindHasExactly(buttons, Qt::RightButton) || mindHasExactly(buttons, Qt::MiddleButton)) {
        _press = std::make_unique<Press>();
        _press->target = Press::Target::pan;
        _press->start = pos;
        _state.panStart = pos;
        _state.panStartScroll = _controller->scrollState().getScrollOffset();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (editor::ZorvEditController::isMobile() && !isUserEditing())
        _controller->clearSelects();
    auto press = std::make_unique<Press>();
    press->start = pos;
    // The toolbar is painted above the nodes and buttons, so it is asked first; the expand button
    // comes before the node because it overlaps the node's edge.
    if (const MindToolbarView *bar = hitToolbar(pos)) {
        press->target = Press::Target::toolbar;
        press->node = bar->node;
        press->toolItem = NodeToolWidget(bar->node).hitTest(bar->bar, pos);
        // Keeps the box of the pressed item, which the release is checked against and menus are
        // placed by. A press on the bar between items leaves toolItem empty, but is still kept
        // from the node below.
        if (press->toolItem)
            for (const auto &[item, box] : NodeToolWidget(bar->node).items(bar->bar))
                if (item == *press->toolItem)
                    press->anchor = box;
        _press = std::move(press);
        viewport()->update();
        return;
    }
    if (const MindPositionedView *expand = hitExpand(pos)) {
        press->target = Press::Target::expand;
        press->node = expand->node;
        _press = std::move(press);
        return;
    }
    if (const MindPositionedView *view = hitNode(pos)) {
        press->node = view->node;
        MindTreeNodeWidget *tree = treeNodeWidget(view->node);
        const double s = view->scale;
        const QSizeF unscaled = view->rect.size() / s;
        const QRectF inner(2, 2, unscaled.width() - 4, unscaled.height() - 4);
        // Into the node's unscaled coordinates, in which the content is laid out. For a node at
        // (100, 50) with scale 2, a press at (150, 90) is local (25, 20).
        const QPointF local = (pos - view->rect.topLeft()) / s;
        // Without a widget the part counts as content, so the menu branch below can use tree
        // without a test.
        const MindNodeContentWidget::Part part =
            tree ? tree->content().hitTest(inner, local) : MindNodeContentWidget::Part::content;
        if (part == MindNodeContentWidget::Part::checkBox) {
            press->target = Press::Target::checkBox;
        } else if (part == MindNodeContentWidget::Part::menuAnchor) {
            press->target = Press::Target::menuAnchor;
            const QRectF box = tree->content().layout(inner).menuAnchor;
            press->anchor = QRectF(view->rect.topLeft() + box.topLeft() * s, box.size() * s);
        } else {
            press->target = Press::Target::node;
            // Stored before tapDown(), which runs callbacks into this class.
            _press = std::move(press);
            if (tree)
                tree->tapDown();
            return;
        }
        _press = std::move(press);
        return;
    }
    press->target = Press::Target::background;
    _press = std::move(press);
}

// Qt sends this event in place of the second press, so without passing it on the second tap would
// have no beginning.
void MindMap::mouseDoubleClickEvent(QMouseEvent *event) {
    // The node views time their own double taps.
    mousePressEvent(event);
}

void MindMap::mouseMoveEvent(QMouseEvent *event) {
    if (!_controller)
        return;
    const QPointF pos = event->position();
    // No gesture is on, so the move only updates hover and cursor. The button counts as part of
    // its node, which keeps the node hovered, and the button visible, while the pointer goes from
    // one to the other.
    if (!_press) {
        const MindPositionedView *expand = hitExpand(pos);
        const MindPositionedView *view = expand ? expand : hitNode(pos);
        setHover(view ? view->node : nullptr);
        const bool onButton = view || hitToolbar(pos);
        viewport()->setCursor(onButton ? Qt::PointingHandCursor : Qt::ArrowCursor);
        return;
    }
    const Qt::MouseButtons buttons = event->buttons();
    // The offset is computed from the start of the pan and not step by step, so clamping at an
    // edge leaves no lasting shift. From a scroll of 100, moving the pointer 30 to the right gives
    // 70.
    if (_press->target == Press::Target::pan) {
        if (_state.panStart &&
            (mindHasExactly(buttons, Qt::RightButton) || mindHasExactly(buttons, Qt::MiddleButton)))
            _controller->scrollState().jumpTo(_state.panStartScroll.value_or(QPointF()) - (pos - *_state.panStart));
        return;
    }
    // Small jitters below the system's drag distance leave the gesture a click.
    const bool far = (pos - _press->start).manhattanLength() >= QApplication::startDragDistance();
    if (_press->target == Press::Target::node && _press->node) {
        // A node in editing is not dragged. Once begun, the drag goes on even if the pointer
        // returns to the start.
        if (!_press->dragging && far && !_press->node->isEditing) {
            _press->dragging = true;
            startNodeDrag(_press->node, _press->start);
        }
        if (_press->dragging)
            moveNodeDrag(pos);
        return;
    }
    if (_press->target == Press::Target::background) {
        if (!_press->selecting && far) {
            _press->selecting = true;
            startAutoScrollTimer();
            requestFocus();
            _state.isSelecting = true;
            // The band starts at the press point, and both ends get the current scroll offset, so
            // they agree until something scrolls. The old selection is cleared once, here, and
            // rebuilt on each move below.
            _state.selectStart = _state.selectEnd = _press->start;
            _state.selectStartScroll = _state.selectEndScroll = _controller->scrollState().getScrollOffset();
            clearSelectNodes();
        }
        if (_press->selecting && _state.isSelecting) {
            _state.showSelectRect = true;
            _state.selectEnd = pos;
            _state.selectEndScroll = _controller->scrollState().getScrollOffset();
            calcSelectNodes();
            markDirty();
        }
    }
}

void MindMap::mouseReleaseEvent(QMouseEvent *event) {
    // Taken out of the member first, so the handlers below already see that no gesture is on, and
    // the record is freed on every return.
    std::unique_ptr<Press> press = std::move(_press);
    if (!press || !_controller)
        return;
    const QPointF pos = event->position();
    switch (press->target) {
    case Press::Target::pan:
        _state.panStart.reset();
        _state.panStartScroll.reset();
        break;
    case Press::Target::node:
        if (press->dragging) {
            // A release outside the viewport cancels the move; the drag state is cleared either
            // way.
            endNodeDrag(viewport()->rect().contains(pos.toPoint()));
        } else if (MindTreeNodeWidget *tree = treeNodeWidget(press->node)) {
            tree->tapUp();
        }
        break;
    case Press::Target::background:
        stopAutoScrollTimer();
        if (press->selecting) {
            if (_state.isSelecting) {
                // The last calculation needs both ends of the band, so it precedes the resets, and
                // it also prepares the drag set for the new group.
                calcSelectNodes(true);
                _state.showSelectRect = false;
                _state.isSelecting = false;
            }
            _state.selectStart.reset();
            _state.selectStartScroll.reset();
            _state.selectEndScroll.reset();
            markDirty();
        } else {
            // A click on empty canvas without a band closes the edit, then drops the selection.
            _controller->closeEdit();
            _controller->clearSelects();
        }
        break;
    case Press::Target::expand:
        // Like an ordinary button, it acts only if the release is on the button of the same node.
        // The hit is looked up anew, since a rebuild may have replaced the view since the press.
        if (const MindPositionedView *expand = hitExpand(pos); expand && expand->node.get() == press->node.get()) {
            clearSelectNodes();
            _controller->toggleExpand(press->node);
        }
        break;
    case Press::Target::toolbar:
        // Sliding off the item before releasing cancels it.
        if (press->toolItem && press->anchor.contains(pos))
            runToolItem(*press->toolItem, press->node, press->anchor);
        viewport()->update();
        break;
    case Press::Target::checkBox:
        if (MindTreeNodeWidget *tree = treeNodeWidget(press->node))
            tree->content().toggleChecked();
        break;
    case Press::Target::menuAnchor:
        if (MindTreeNodeWidget *tree = treeNodeWidget(press->node)) {
            // Copied for the callback, as the press record ends with this function.
            const QRectF anchor = press->anchor;
            const MindNodePtr node = press->node;
            tree->content().pressMenuAnchor(this, [this, node, anchor] { showNodeMenu(node, anchor); });
        }
        break;
    }
}

void MindMap::leaveEvent(QEvent *event) {
    QAbstractScrollArea::leaveEvent(event);
    // A gesture may leave the viewport while the button is held; the hover then stays as it was.
    if (!_press)
        setHover(nullptr);
}

// ---- keys ----

bool MindMap::event(QEvent *event) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        if (onKeyEvent(static_cast<QKeyEvent *>(event))) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

// Keys that onKeyEvent() did not want are passed to the parent. The base class would otherwise
// scroll on the arrow keys.
void MindMap::keyPressEvent(QKeyEvent *event) { event->ignore(); }

void MindMap::keyReleaseEvent(QKeyEvent *event) { event->ignore(); }

bool MindMap::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _editor && event->type() == QEvent::FocusOut) {
        auto *focus = static_cast<QFocusEvent *>(event);
        // A click elsewhere is a tap outside the field.
        if (focus->reason() == Qt::MouseFocusReason && _editorNode)
            QTimer::singleShot(0, this, [this] { submitEditor(); });
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

// The key rules for the canvas and for the editor, which asks here first. True means the key is
// used up; false lets the caller handle it, which for the editor means ordinary text input.
bool MindMap::onKeyEvent(QKeyEvent *event) {
    if (!_controller)
        return false;
    int key = event->key();
    Qt::KeyboardModifiers modifiers = event->modifiers();
    // Qt reports Shift+Tab as a key of its own; as Tab with Shift it can share the rules below.
    if (key == Qt::Key_Backtab) {
        key = Qt::Key_Tab;
        modifiers |= Qt::ShiftModifier;
    }
    const bool isEnter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // 1. The input method composes: its keys are its own.
    if (_controller->isComposing) {
        if (isEnter || key == Qt::Key_Tab) {
            // Enter or Tab ends the composing state. The flag on the editor makes it discard this
            // key press, which would otherwise act on the text that was just composed.
            _controller->isComposing = false;
            if (event->type() == QEvent::KeyPress)
                mindEditor(_editor)->swallowed = true;
        }
        return false;
    }
    // 2. Key-up and key-repeat: no commands (held keys do not repeat them).
    if (event->type() != QEvent::KeyPress || event->isAutoRepeat())
        return key == Qt::Key_Tab;
    // Read once, before any command changes the state. Left, Right, Space and T are commands only
    // while no node is edited, as the text field needs them.
    const bool editing = isUserEditing();
    const bool command = modifiers & (Qt::ControlModifier | Qt::MetaModifier);
    const MindNodePtr selected = _controller->selectState().selectNode();
    switch (key) {
    case Qt::Key_Space:
        if (!editing) {
            if (selected) {
                selected->showEdit();
                openEditorNow();
            }
            return true;
        }
        break;
    case Qt::Key_Left:
        if (!editing) {
            _controller->toLeft();
            return true;
        }
        break;
    case Qt::Key_Right:
        if (!editing) {
            _controller->toRight();
            return true;
        }
        break;
    case Qt::Key_T:
        if (!editing) {
            _controller->toggleTodo();
            return true;
        }
        break;
    case Qt::Key_Escape:
        if (editing) {
            _controller->closeEdit();
            return true;
        }
        break;
    // Up and Down navigate even while editing, since a one-line field has no use for them.
    case Qt::Key_Up:
        _controller->toUp();
        return true;
    case Qt::Key_Down:
        _controller->toDown();
        return true;
    default:
        break;
    }
    if (isEnter) {
        if (editing) {
            // Closing the edit leaves the field without a purpose, so the focus is requested for
            // the canvas and the next key is read as a command.
            if (selected)
                selected->closeEdit();
            requestFocus();
        } else {
            _controller->addNext();
            openEditorNow();
        }
        return true;
    }
    // Plain Tab adds a child and opens it for typing at once; with Shift it goes left. This holds
    // during editing too, as the editor asks here first.
    if (key == Qt::Key_Tab) {
        if (modifiers & Qt::ShiftModifier) {
            _controller->toLeft();
        } else {
            _controller->addChild();
            openEditorNow();
        }
        return true;
    }
    // While a node is edited these keys fall through to the line edit, which has its own deletion,
    // clipboard and undo.
    if (!editing) {
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            _controller->deleteNode();
            return true;
        }
        if (key == Qt::Key_C && command) {
            fireAndForget(_controller->copy());
            return true;
        }
        if (key == Qt::Key_V && command) {
            fireAndForget(_controller->paste(devicePixelRatioF()));
            return true;
        }
        if (key == Qt::Key_Y && (modifiers & Qt::ControlModifier)) {
            _controller->redo();
            return true;
        }
        if (key == Qt::Key_Z && command) {
            // Shift with the undo keys means redo, the same command as Ctrl+Y above.
            if (modifiers & Qt::ShiftModifier)
                _controller->redo();
            else
                _controller->undo();
            return true;
        }
    }
    // Whatever is left belongs to the text field.
    if (editing)
        return false;
    const QString text = event->text();
    // Typing on a selected node starts editing it. Control, Meta and Alt are excluded so that an
    // unknown shortcut does not open the editor.
    const bool printable = !text.isEmpty() && text.at(0).isPrint() &&
                           !(modifiers & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier));
    if (printable && selected) {
        selected->showEdit();
        openEditorNow();
    }
    // With no edit open, a key without a command is used up as well and does not reach the parent.
    return true;
}

// ---- menus and toolbar ----

namespace {

// A menu of `size` with its left edge at `left` (viewport coordinates) below the anchor; above it
// when it would pass the window's bottom there and fits above; moved inside the window where it
// would pass an edge.
QPoint mindMenuPlaceInWindow(const QAbstractScrollArea *view, QSize size, const QRectF &anchor, double left) {
    const QWidget *window = view->window();
    // Global coordinates throughout, as menus are positioned on the screen and not in the
    // viewport.
    const QRect inWindow(window->mapToGlobal(QPoint(0, 0)), window->size());
    const QPoint below = view->viewport()->mapToGlobal(QPointF(left, anchor.bottom()).toPoint());
    const QPoint above = view->viewport()->mapToGlobal(QPointF(left, anchor.top() - size.height()).toPoint());
    QPoint at = below;
    // QRect::bottom() is the last row inside, hence the + 1. In a window from 0 to 600, a menu of
    // height 100 at 550 would end at 650, so it goes above the anchor if its top still fits there.
    if (below.y() + size.height() > inWindow.bottom() + 1 && above.y() >= inWindow.top())
        at = above;
    // The inner max covers a menu wider than the window: the upper bound would fall below the
    // lower one, which std::clamp does not allow. Such a menu starts at the left edge.
    at.setX(std::clamp(at.x(), inWindow.left(), std::max(inWindow.left(), inWindow.right() + 1 - size.width())));
    at.setY(std::clamp(at.y(), inWindow.top(), std::max(inWindow.top(), inWindow.bottom() + 1 - size.height())));
    return at;
}

} // namespace

// Makes this the one open menu, closing the previous one. It does not show it, because the callers
// need its size to place it. The menu deletes itself on closing.
void MindMap::popupMenu(QMenu *menu) {
    if (_menu)
        _menu->close();
    _menu = menu;
    menu->setAttribute(Qt::WA_DeleteOnClose);
}

// Lists the node's link and notes, each as a row with an entry button and a button that removes
// it. The rows are widgets inside the menu, so a click on them does not close it and the handlers
// do so themselves.
void MindMap::showNodeMenu(const MindNodePtr &node, const QRectF &anchor) {
    MindTreeNodeWidget *tree = treeNodeWidget(node);
    if (!tree)
        return;
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("MindNodeMenu"));
    const auto addRow = [&](const QString &icon, const QString &label, const std::function<void()> &onPress,
                            const std::function<void()> &onClose) {
        auto *action = new QWidgetAction(menu);
        auto *row = new QWidget(menu);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(8, 2, 4, 2);
        auto *entry = new QToolButton(row);
        entry->setObjectName(QStringLiteral("entry"));
        entry->setAutoRaise(true);
        entry->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // Sized in device pixels for a sharp icon: 20 × 20 at a ratio of 2 is 40 × 40. With the
        // ratio set on the pixmap, drawing still uses 0 to 20.
        QPixmap pixmap(QSize(20, 20) * devicePixelRatioF());
        pixmap.setDevicePixelRatio(devicePixelRatioF());
        pixmap.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixmap is handed to the icon.
            QPainter p(&pixmap);
            paintMindIcon(p, icon, QRectF(0, 0, 20, 20), palette().color(QPalette::ButtonText));
        }
        entry->setIcon(QIcon(pixmap));
        entry->setText(QFontMetrics(entry->font()).elidedText(label, Qt::ElideRight, 120));
        entry->setFixedWidth(120 + 32);
        auto *close = new QToolButton(row);
        close->setObjectName(QStringLiteral("close"));
        close->setAutoRaise(true);
        QPixmap cross(QSize(16, 16) * devicePixelRatioF());
        cross.setDevicePixelRatio(devicePixelRatioF());
        cross.fill(Qt::transparent);
        {
            QPainter p(&cross);
            paintMindIcon(p, QStringLiteral("x"), QRectF(0, 0, 16, 16), palette().color(QPalette::ButtonText));
        }
        close->setIcon(QIcon(cross));
        layout->addWidget(entry);
        layout->addWidget(close);
        action->setDefaultWidget(row);
        menu->addAction(action);
        connect(entry, &QToolButton::clicked, menu, [menu, onPress] {
            // Closing only schedules the deletion, so the captured action is still there to be
            // called. It runs after the menu has gone from view, which matters when it opens a
            // dialog.
            menu->close();
            if (onPress)
                onPress();
        });
        connect(close, &QToolButton::clicked, menu, [menu, onClose] {
            menu->close();
            if (onClose)
                onClose();
        });
    };
    QPointer<MindMap> self(this);
    std::weak_ptr<MindNode> weak = node;
    // Looks the widget up when a row is clicked, since a rebuild while the menu is open may have
    // erased it. Null when the view, the node or its widget is gone.
    const auto content = [self, weak]() -> MindNodeContentWidget * {
        if (!self)
            return nullptr;
        MindTreeNodeWidget *each = self->treeNodeWidget(weak.lock());
        return each ? &each->content() : nullptr;
    };
    if (node->info->link)
        addRow(
            QStringLiteral("link"), node->info->linkTitle.value_or(QString()),
            [content, self] {
                if (MindNodeContentWidget *c = content())
                    c->openLink(self);
            },
            [content] {
                if (MindNodeContentWidget *c = content())
                    c->removeLink();
            });
    for (const QString &id : node->childNoteList())
        addRow(
            QStringLiteral("notebook-pen"), QStringLiteral("默认笔记"), [] {},
            [content, id] {
                if (MindNodeContentWidget *c = content())
                    c->removeNote(id);
            });
    popupMenu(menu);
    // The style is applied now, as the size hint used for the placement depends on its fonts and
    // margins.
    menu->ensurePolished();
    const QSize size = menu->sizeHint();
    // Right-aligned to the anchor, 12 to the left, below it or above it, inside the window.
    menu->popup(mindMenuPlaceInWindow(this, size, anchor, anchor.right() - 12 - size.width()));
}

// Builds the menu from the labels that NodeToolWidget gives and picks the action by comparing
// them. The labels serve as keys, so a change to one there has to be made here too, or its entry
// does nothing.
void MindMap::showMoreMenu(const MindNodePtr &node, const QRectF &anchor) {
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("MindMoreMenu"));
    QPointer<MindMap> self(this);
    for (const QString &entry : NodeToolWidget(node).moreMenuEntries()) {
        QAction *action = menu->addAction(entry);
        connect(action, &QAction::triggered, this, [self, node, entry] {
            if (!self)
                return;
            // Looked up on the click and not captured, as the view may have another controller by
            // then.
            MindMapController *controller = MindMapController::of(self);
            if (!controller)
                return;
            const MindNodeInfo &info = *node->info;
            if (entry == QStringLiteral("复制")) {
                fireAndForget(controller->copy());
            } else if (entry == QStringLiteral("粘贴")) {
                fireAndForget(controller->paste(self->devicePixelRatioF()));
            } else if (entry == QStringLiteral("展开/折叠")) {
                controller->toggleExpand(node);
            } else if (entry == QStringLiteral("删除")) {
                controller->deleteNode();
            } else if (entry == QStringLiteral("调整图片大小")) {
                const double shownWidth = info.imageShowWidth.value_or(0);
                const double shownHeight = info.imageShowHeight.value_or(0);
                // The dialog runs its own event loop, during which the controller may be
                // destroyed.
                QPointer<MindMapController> owner(controller);
                // The dialog returns the full size, whereas the controller is given the change:
                // 300 entered over a shown width of 200 passes on 100.
                editor::showImageSizeAdjustmentDialog(
                    self, int(info.imageWidth.value_or(0)), int(info.imageHeight.value_or(0)),
                    [owner, node, shownWidth, shownHeight](double width, double height) {
                        if (owner)
                            owner->updateImageShowSize(node, width - shownWidth, height - shownHeight);
                    },
                    shownWidth, shownHeight);
            } else if (entry == QStringLiteral("复制图片")) {
                // Both image entries do nothing while the store has no picture or path for the
                // reference.
                if (const QImage *picture = self->images().image(info.image.value_or(QString())))
                    QGuiApplication::clipboard()->setImage(*picture);
            } else if (entry == QStringLiteral("打开文件")) {
                if (const std::optional<QString> path = self->images().filePath(info.image.value_or(QString())))
                    QDesktopServices::openUrl(QUrl::fromLocalFile(*path));
            }
        });
    }
    popupMenu(menu);
    menu->ensurePolished();
    menu->popup(menuPlaceInWindow(menu->sizeHint(), anchor));
}

QPoint MindMap::menuPlaceInWindow(QSize size, const QRectF &anchor) const {
    // Left-aligned to the button, 14 to the left.
    return mindMenuPlaceInWindow(this, size, anchor, anchor.left() - 14);
}

// Acts on the toolbar item that was pressed and released. The items that create or edit a node
// open the editor in the same turn, so typing can start at once.
void MindMap::runToolItem(NodeToolWidget::Item item, const MindNodePtr &node, const QRectF &anchor) {
    MindMapController *controller = MindMapController::of(this);
    switch (item) {
    case NodeToolWidget::Item::edit:
        node->showEdit();
        openEditorNow();
        break;
    case NodeToolWidget::Item::addChild:
        if (controller) {
            controller->addChild();
            openEditorNow();
        }
        break;
    case NodeToolWidget::Item::addSibling:
        if (controller) {
            controller->addNext();
            openEditorNow();
        }
        break;
    case NodeToolWidget::Item::imageInfo: {
        const MindNodeInfo &info = *node->info;
        const QString text = QStringLiteral("图片 %1 × %2 像素，显示 %3 × %4")
                                 .arg(info.imageWidth.value_or(0))
                                 .arg(info.imageHeight.value_or(0))
                                 .arg(qRound(info.imageShowWidth.value_or(0)))
                                 .arg(qRound(info.imageShowHeight.value_or(0)));
        QToolTip::showText(viewport()->mapToGlobal(anchor.bottomLeft().toPoint()), text, this);
        break;
    }
    case NodeToolWidget::Item::more:
        showMoreMenu(node, anchor);
        break;
    }
}

// ---- painting ----

void MindMap::paintNodeView(QPainter &painter, const MindPositionedView &view, QPointF shift) {
    MindTreeNodeWidget *tree = treeNodeWidget(view.node);
    if (!tree || !_controller)
        return;
    const double s = view.scale;
    const QSizeF unscaled = view.rect.size() / s;
    const MindSelectState &select = _controller->selectState();
    const bool selected = MindNode::same(select.selectNode().get(), view.node.get()) ||
                          MindNode::contains(select.selectNodes, view.node.get());
    const bool dragged = _controller->isDragging && MindNode::contains(_state.dragNodes, view.node.get());
    painter.save();
    painter.translate(view.rect.topLeft() + shift);
    painter.scale(s, s);
    // The node left behind during a drag is faded, while its copy under the pointer stays opaque.
    if (dragged && shift.isNull() && !view.node->isEditing)
        painter.setOpacity(0.4);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (selected) {
        painter.setPen(QPen(QColor::fromRgb(0x2196F3), 2));
        painter.setBrush(Qt::NoBrush);
        // One unit inwards, so the frame of width 2 lies within the node's rect and meets the
        // content, which starts at 2.
        painter.drawRoundedRect(QRectF(1, 1, unscaled.width() - 2, unscaled.height() - 2), 4, 4);
    }
    tree->content().paint(painter, QRectF(2, 2, unscaled.width() - 4, unscaled.height() - 4));
    painter.restore();
}

// Paints from back to front: background, connectors, node views, toolbars, drag feedback and the
// selection band. Hit testing relies on this order when it prefers toolbars and later views.
void MindMap::paintCanvas(QPainter &painter) {
    ensureBuilt();
    const QSizeF size = viewport()->size();
    painter.fillRect(QRectF(QPointF(0, 0), size), _theme.surface);
    if (!_controller)
        return;
    LinePathPainter(_connectors).paint(painter, size);
    const bool mobile = editor::ZorvEditController::isMobile();
    for (const MindPositionedView &view : _views) {
        switch (view.kind) {
        case MindPositionedView::Kind::node:
            paintNodeView(painter, view);
            break;
        case MindPositionedView::Kind::expandButton:
            paintExpandButton(painter, view, mobile);
            break;
        case MindPositionedView::Kind::previewBlock:
            painter.fillRect(view.rect, view.color);
            break;
        }
    }
    if (_controller->isShowFloatToolbar)
        for (const MindToolbarView &bar : _toolbars) {
            std::optional<NodeToolWidget::Item> pressed;
            // The pressed look goes only to the bar that the current press began on.
            if (_press && _press->target == Press::Target::toolbar && _press->node.get() == bar.node.get())
                pressed = _press->toolItem;
            NodeToolWidget(bar.node).paint(painter, bar.bar, _theme, pressed);
        }
    if (_feedbackPointer && _controller->isDragging && _controller->layoutState().viewportSize) {
        const QPointF shift = *_feedbackPointer - _controller->dragAnchor;
        for (const auto &[node, rect] : _feedback) {
            // A dragged node that was scrolled out of view has lost its widget in the rebuild, so
            // it is made again for the feedback.
            if (!treeNodeWidget(node))
                buildTreeNode(node);
            MindPositionedView view;
            view.node = node;
            view.rect = rect;
            view.scale = _controller->scale;
            // A pointer back at its start would give a zero shift, which paintNodeView() takes for
            // the node in place. The tiny offset keeps this copy from being faded.
            paintNodeView(painter, view, shift.isNull() ? QPointF(0.001, 0) : shift);
        }
    }
    if (_state.showSelectRect && _state.selectStart && _state.selectEnd) {
        // The start is fixed to the map and the end to the pointer. After scrolling by 150, a
        // start pressed at x 100 is drawn at 100 + (0 - 150) = -50, so the band keeps to the nodes
        // it covers.
        const QPointF start =
            *_state.selectStart + (_state.selectStartScroll.value_or(QPointF()) - _state.selectEndScroll.value_or(QPointF()));
        const QRectF band = QRectF(start, *_state.selectEnd).normalized();
        QColor fill = QColor::fromRgb(0x2196F3);
        fill.setAlphaF(0.2);
        painter.fillRect(band, fill);
        painter.setPen(QPen(QColor::fromRgb(0x2196F3), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(band);
    }
}

void MindMap::paintEvent(QPaintEvent *) {
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    paintCanvas(painter);
}

// Paints the canvas into an image of the viewport's size in device pixels, so 800 × 600 at a ratio
// of 2 gives 1600 × 1200. The line editor is a separate widget and is not painted into it.
QImage MindMap::grabCanvas() {
    const double ratio = devicePixelRatioF();
    QImage image(viewport()->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintCanvas(painter);
    return image;
}

} // namespace zorv::mindmap
