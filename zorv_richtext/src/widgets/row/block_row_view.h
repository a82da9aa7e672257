#pragma once
// The view of one block row around what the block's renderer made: the content inset at the
// start edge by the block's indent. The row chrome (drag handle, heading collapse) wraps this
// once it exists; until then the content is passed on with the indent only.
#include "widgets/row/child_forwarding_render_node.h"

#include <memory>

namespace zorv::richtext {

class BlockNode;

class BlockRowView final : public ChildForwardingRenderNode {
public:
    BlockRowView(std::unique_ptr<BlockRenderNode> content, double indentStart, Qt::LayoutDirection direction);
    // The renderer's node in a row view when the block needs an indent the node does not
    // lay out itself (text and table rows indent themselves); the node unchanged otherwise.
    static std::unique_ptr<BlockRenderNode> wrap(const BlockNode &block, std::unique_ptr<BlockRenderNode> content,
                                                 Qt::LayoutDirection direction);

    BlockRenderNode *content() const { return _content.get(); }
    double indentStart() const { return _indent; }

    void mount(RenderNodeHost &host, BlockRenderNode *previous) override;
    void unmount() override;
    double layout(double width) override;

protected:
    BlockRenderNode *forwardTarget() const override { return _content.get(); }

private:
    std::unique_ptr<BlockRenderNode> _content;
    double _indent;
    Qt::LayoutDirection _direction;
};

} // namespace zorv::richtext
