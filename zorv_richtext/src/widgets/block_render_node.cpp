/*
 * Gives row nodes their default behaviour: a shared box, a host known only while mounted, and
 * event handlers that take nothing.
 */
#include "zorv_richtext/widgets/block_render_node.h"

namespace zorv::richtext {

BlockRenderNode::BlockRenderNode() : _box(std::make_shared<RenderBox>()) {}

BlockRenderNode::~BlockRenderNode() { _box->detach(); }

void BlockRenderNode::mount(RenderNodeHost &host, BlockRenderNode *previous) {
    _host = &host;
    host.nodeMounted(*this, previous);
}

void BlockRenderNode::unmount() {
    if (_host)
        _host->nodeUnmounted(*this);
    // Clearing the host keeps a second unmount from notifying it again.
    _host = nullptr;
    _box->detach();
}

bool BlockRenderNode::pointerEvent(const RowPointerEvent &) { return false; }

void BlockRenderNode::wheelEvent(const RowWheelEvent &) {}

void BlockRenderNode::hoverEvent(const RowHoverEvent &) {}

bool BlockRenderNode::keyEvent(const RowKeyEvent &) { return false; }

} // namespace zorv::richtext
