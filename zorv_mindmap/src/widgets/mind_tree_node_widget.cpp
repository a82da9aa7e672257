/*
 * Keeps one map node's editable content in step with the node. Text changes, editing changes and
 * node notifications all end in the owner's callbacks, so the owner does the actual rebuilding and
 * layout. Editing state lives in the node's isEditing flag, which showEdit and closeEdit set and
 * nodeUpdate reads back. Deferred and stored lambdas hold a weak reference to _alive, so they do
 * nothing once the widget is gone.
 */
#include "zorv_mindmap/widgets/mind_tree_node_widget.h"

#include "zorv_mindmap/controller/mind_map_controller.h"
#include "zorv_mindmap/controller/node_edit_controller.h"
#include "zorv_mindmap/widgets/mind_node_content_widget.h"
#include "zorvline_shared/broadcast.h"

#include <QPointer>
#include <QTimer>

namespace zorv::mindmap {

MindTreeNodeWidget::MindTreeNodeWidget(MindNodePtr node, MindMapController *controller, Callbacks callbacks,
                                       QObject *focusNode, MindImageStore *images, std::function<qint64()> clock)
    : _node(std::move(node)), _controller(controller), _callbacks(std::move(callbacks)), _focusNode(focusNode),
      _images(images), _clock(std::move(clock)), _alive(std::make_shared<bool>(true)) {
    buildContent();
    listen();
    if (_node->isEditing) {
        // A node just added opens its editor once the view is in place.
        std::weak_ptr<bool> alive = _alive;
        QTimer::singleShot(0, [this, alive] {
            if (!alive.expired())
                showEdit();
        });
    }
    // This timer guards the controller rather than the widget, so the layout still runs if the
    // widget is destroyed first.
    if (_controller && _controller->checkNodeSizeNeedUpdate(*_node)) {
        QPointer<MindMapController> owner(_controller);
        QTimer::singleShot(0, [owner] {
            if (owner)
                owner->layout();
        });
    }
}

MindTreeNodeWidget::~MindTreeNodeWidget() { *_alive = false; }

void MindTreeNodeWidget::buildContent() {
    std::weak_ptr<bool> alive = _alive;
    auto edit = std::make_shared<NodeEditController>(
        _controller, _node, _focusNode,
        [this, alive](const QString &text) {
            if (alive.expired())
                return;
            if (_callbacks.onLabelChanged)
                _callbacks.onLabelChanged(text);
            // Layout comes before nodeUpdate, so the rebuild it requests follows the layout call
            // for the new text.
            if (_controller)
                _controller->layout();
            nodeUpdate();
        },
        [this, alive](bool editing) {
            if (alive.expired())
                return;
            if (editing)
                showEdit();
            else
                closeEdit();
        });
    _content = std::make_unique<MindNodeContentWidget>(edit, _controller ? _controller->docRootDir : std::nullopt,
                                                       _images);
}

void MindTreeNodeWidget::listen() {
    std::weak_ptr<bool> alive = _alive;
    _subscription = std::make_unique<Subscription>(_node->addListener([this, alive] {
        if (!alive.expired())
            nodeUpdate();
    }));
}

void MindTreeNodeWidget::setNode(MindNodePtr node) {
    if (node.get() == _node.get())
        return;
    // Dropping the subscription first stops the old node from triggering updates here. The content
    // is then rebuilt because its edit controller is bound to the old node; dispatch is carried
    // over by hand, since buildContent replaces the whole object.
    _subscription.reset();
    _node = std::move(node);
    auto dispatch = _content ? _content->dispatch : nullptr;
    buildContent();
    _content->dispatch = dispatch;
    listen();
}

void MindTreeNodeWidget::tapDown() {
    if (_callbacks.onTapDown)
        _callbacks.onTapDown();
    const qint64 now = _clock();
    // The gap runs from the previous release to this press, and the result is kept for tapUp to
    // act on.
    isDoubleTap = now - lastTapTime < kDoubleTapMs;
}

void MindTreeNodeWidget::tapUp() {
    const qint64 now = _clock();
    if (isDoubleTap) {
        if (!_node->isEditing)
            showEdit();
    } else {
        lastTapTime = now;
        if (_callbacks.onTap)
            _callbacks.onTap();
    }
    lastTapTime = now;
}

void MindTreeNodeWidget::showEdit() {
    if (_callbacks.onEditChanged)
        _callbacks.onEditChanged(true);
    _node->isEditing = true;
    if (_callbacks.onRebuild)
        _callbacks.onRebuild();
}

void MindTreeNodeWidget::closeEdit() {
    // The flag is cleared before the rebuild so that the owner sees the closed state. The
    // onEditChanged(false) report waits for the event loop, after that rebuild.
    _node->isEditing = false;
    if (_callbacks.onRebuild)
        _callbacks.onRebuild();
    std::weak_ptr<bool> alive = _alive;
    QTimer::singleShot(0, [this, alive] {
        if (!alive.expired() && _callbacks.onEditChanged)
            _callbacks.onEditChanged(false);
    });
}

void MindTreeNodeWidget::nodeUpdate() {
    if (_callbacks.onRebuild)
        _callbacks.onRebuild();
    // _wasEditing limits closeEdit to the change itself: when isEditing goes from true to false,
    // the first update closes the editor and later ones only rebuild.
    if (_node->isEditing)
        showEdit();
    else if (_wasEditing)
        closeEdit();
    _wasEditing = _node->isEditing;
}

} // namespace zorv::mindmap
