/*
 * Insets a block's rendered content at its start edge, for content that doesn't handle the indent
 * itself. wrap() decides whether a row view is needed; painting and events then reach the content
 * through the base class, which reads the offset set in layout().
 */
#include "widgets/row/block_row_view.h"

#include "widgets/default_block_renderers.h"
#include "widgets/table/table_block_render_node.h"
#include "zorv_richtext/block_node.h"


namespace zorv::richtext {

BlockRowView::BlockRowView(std::unique_ptr<BlockRenderNode> content, double indentStart, Qt::LayoutDirection direction)
    : _content(std::move(content)), _indent(std::max(0.0, indentStart)), _direction(direction) {
    _content->box()->setParent(box());
}

std::unique_ptr<BlockRenderNode> BlockRowView::wrap(const BlockNode &block, std::unique_ptr<BlockRenderNode> content,
                                                   Qt::LayoutDirection direction) {
    const double indent = indentStartFor(block);
    // Text and table rows lay their indent out themselves (quote bars, markers and the grid's
    // width go with it).
    if (!content || indent <= 0 || textSurfaceOf(*content) || dynamic_cast<TableBlockRenderNode *>(content.get()))
        return content;
    return std::make_unique<BlockRowView>(std::move(content), indent, direction);
}

void BlockRowView::mount(RenderNodeHost &host, BlockRenderNode *previous) {
    BlockRenderNode::mount(host, previous);
    auto *earlier = dynamic_cast<BlockRowView *>(previous);
    // A block that has just gained an indent had no row view before, so its former node is offered
    // to the content directly.
    _content->mount(host, earlier ? earlier->_content.get() : previous);
}

void BlockRowView::unmount() {
    _content->unmount();
    BlockRenderNode::unmount();
}

double BlockRowView::layout(double width) {
    const double inner = std::max(0.0, width - _indent);
    const double height = _content->layout(inner);
    // With a width of 600 and an indent of 48 the content gets 552. Right to left it stays at x 0
    // and the gap falls on the right.
    _content->box()->setOffset(QPointF(_direction == Qt::RightToLeft ? 0 : _indent, 0));
    box()->setSize(QSizeF(width, height));
    return height;
}

} // namespace zorv::richtext
