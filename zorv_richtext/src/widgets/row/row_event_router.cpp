/*
 * Routes global input to row nodes through a hit test and remembers three things between events:
 * which node took each pointer's press, which holds key focus and which is hovered. Moves and
 * releases go to the recorded owner without a new hit test, so a drag may leave its row. The
 * fields are raw pointers, so nodeMounted and nodeUnmounted have to be called whenever a row's
 * node is replaced or dropped.
 */
#include "widgets/row/row_event_router.h"

namespace zorv::richtext {

QPointF RowEventRouter::localOf(const BlockRenderNode &node, const QPointF &global) {
    // A node without a render box gets the global point unchanged as its local one.
    const std::optional<RenderBoxGeometry> geometry = node.box()->renderBox();
    return geometry ? geometry->globalToLocal(global) : global;
}

bool RowEventRouter::pointer(RowPointerEvent event) {
    if (event.kind == RowPointerEvent::Kind::down) {
        BlockRenderNode *node = _hitTest(event.globalPosition);
        // A press elsewhere takes the keys back from a row's control.
        if (_keyFocus && node != _keyFocus)
            std::exchange(_keyFocus, nullptr)->keyFocusLost();
        if (!node)
            return false;
        event.localPosition = localOf(*node, event.globalPosition);
        if (!node->pointerEvent(event))
            return false;
        // An entry is made only once the node accepts the press; without one, the pointer's later
        // events return false.
        _owners[event.pointer] = node;
        return true;
    }
    const auto owner = _owners.find(event.pointer);
    if (owner == _owners.end())
        return false;
    BlockRenderNode *node = owner->second;
    // The entry goes before delivery, so code run by the handler already finds the pointer
    // unowned. The node was read first because erasing invalidates the iterator.
    if (event.kind == RowPointerEvent::Kind::up || event.kind == RowPointerEvent::Kind::cancel)
        _owners.erase(owner);
    event.localPosition = localOf(*node, event.globalPosition);
    node->pointerEvent(event);
    return true;
}

bool RowEventRouter::wheel(RowWheelEvent event) {
    BlockRenderNode *node = _hitTest(event.globalPosition);
    if (!node)
        return false;
    // The resolver lives on the stack for this one call, so a node has to register during
    // wheelEvent and must not keep the pointer.
    PointerSignalResolver resolver;
    event.localPosition = localOf(*node, event.globalPosition);
    event.resolver = &resolver;
    node->wheelEvent(event);
    return resolver.resolve();
}

RowHover RowEventRouter::hoverMove(const QPointF &global) {
    BlockRenderNode *node = _hitTest(global);
    if (_hovered && _hovered != node) {
        // The field is cleared before the exit event, so currentHover no longer answers for the
        // row being left while its handler runs.
        BlockRenderNode *left = std::exchange(_hovered, nullptr);
        left->hoverEvent(RowHoverEvent{RowHoverEvent::Kind::exit, localOf(*left, global), global});
    }
    _hovered = node;
    if (!node)
        return {};
    node->hoverEvent(RowHoverEvent{RowHoverEvent::Kind::move, localOf(*node, global), global});
    // The node may have been dropped while it handled the event.
    return _hovered ? _hovered->hover() : RowHover{};
}

void RowEventRouter::hoverExit() {
    if (BlockRenderNode *left = std::exchange(_hovered, nullptr))
        left->hoverEvent(RowHoverEvent{RowHoverEvent::Kind::exit, {}, {}});
}

RowHover RowEventRouter::currentHover() const { return _hovered ? _hovered->hover() : RowHover{}; }

bool RowEventRouter::key(const RowKeyEvent &event) { return _keyFocus && _keyFocus->keyEvent(event); }

void RowEventRouter::releaseKeyFocus(BlockRenderNode &node) {
    if (_keyFocus == &node)
        _keyFocus = nullptr;
}

void RowEventRouter::nodeMounted(BlockRenderNode &node, BlockRenderNode *previous) {
    if (!previous)
        return;
    // One node may own several pointers, so the whole map is walked; a press in progress carries
    // on in the new node.
    for (auto &[pointer, owner] : _owners)
        if (owner == previous)
            owner = &node;
    if (_keyFocus == previous)
        _keyFocus = &node;
    if (_hovered == previous)
        _hovered = &node;
}

void RowEventRouter::nodeUnmounted(BlockRenderNode &node) {
    for (auto it = _owners.begin(); it != _owners.end();)
        it = it->second == &node ? _owners.erase(it) : std::next(it);
    if (_keyFocus == &node)
        _keyFocus = nullptr;
    if (_hovered == &node)
        _hovered = nullptr;
}

BlockRenderNode *RowEventRouter::pointerOwner(int pointer) const {
    const auto it = _owners.find(pointer);
    return it == _owners.end() ? nullptr : it->second;
}

} // namespace zorv::richtext
