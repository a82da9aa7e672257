#pragma once
// Hands the editor view's pointer, wheel, hover and key events to its row nodes: the row under
// the pointer gets a press first and keeps a press it takes until release; a wheel step goes
// to the row under the pointer and counts as claimed when a row registered for it; keys go to
// the row whose control holds key focus.
#include "zorv_richtext/widgets/block_render_node.h"

#include <functional>
#include <map>
#include <utility>

namespace zorv::richtext {

class RowEventRouter {
public:
    // The row node under a global point; none outside every row.
    using HitTest = std::function<BlockRenderNode *(const QPointF &global)>;
    explicit RowEventRouter(HitTest hitTest) : _hitTest(std::move(hitTest)) {}

    // Local positions are filled in here. True when a row took the event (for a down: kept
    // the pointer).
    bool pointer(RowPointerEvent event);
    // True when a row claimed the step; its handler has run.
    bool wheel(RowWheelEvent event);
    // The pointer moved without a button; what the row under it wants shown.
    RowHover hoverMove(const QPointF &global);
    void hoverExit();
    RowHover currentHover() const;
    bool key(const RowKeyEvent &event);

    void requestKeyFocus(BlockRenderNode &node) {
        if (_keyFocus && _keyFocus != &node)
            std::exchange(_keyFocus, nullptr)->keyFocusLost();
        _keyFocus = &node;
    }
    void releaseKeyFocus(BlockRenderNode &node);
    void nodeMounted(BlockRenderNode &node, BlockRenderNode *previous);
    void nodeUnmounted(BlockRenderNode &node);

    BlockRenderNode *pointerOwner(int pointer) const;
    BlockRenderNode *keyFocus() const { return _keyFocus; }
    BlockRenderNode *hovered() const { return _hovered; }

private:
    static QPointF localOf(const BlockRenderNode &node, const QPointF &global);

    HitTest _hitTest;
    std::map<int, BlockRenderNode *> _owners; // pointer id to the node that took its press
    BlockRenderNode *_keyFocus = nullptr;
    BlockRenderNode *_hovered = nullptr;
};

} // namespace zorv::richtext
