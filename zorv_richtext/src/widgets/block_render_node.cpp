#include "zorv_richtext/widgets/block_render_node.h"

namespace zorv::richtext {

BlockRenderNode::BlockRenderNode() : _box(std::make_shared<RenderBox>()) {}

BlockRenderNode::~BlockRenderNode() { _box->detach(); }

void BlockRenderNode::mount(RenderNodeHost &host, BlockRenderNode *) { _host = &host; }

void BlockRenderNode::unmount() {
    _host = nullptr;
    _box->detach();
}

} // namespace zorv::richtext
