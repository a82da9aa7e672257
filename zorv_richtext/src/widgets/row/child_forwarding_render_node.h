#pragma once
// A node that shows one child node at the child box's offset: it paints the child there and
// hands it the pointer, wheel, hover and key events in the child's own coordinates. Wrappers
// (the row view, the media chrome and its selection wrapper, the video's tap target and kept
// player) override only what they add.
#include "zorv_richtext/widgets/block_render_node.h"

#include <QPainter>

#include <memory>

namespace zorv::richtext {

class ChildForwardingRenderNode : public BlockRenderNode {
public:
    void paint(QPainter &painter, const QRectF &clip) const override {
        BlockRenderNode *target = forwardTarget();
        if (!target)
            return;
        const QPointF offset = target->box()->offset();
        painter.save();
        painter.translate(offset);
        target->paint(painter, clip.translated(-offset));
        painter.restore();
    }
    bool pointerEvent(const RowPointerEvent &event) override {
        BlockRenderNode *target = forwardTarget();
        if (!target)
            return false;
        RowPointerEvent local = event;
        local.localPosition -= target->box()->offset();
        return target->pointerEvent(local);
    }
    void wheelEvent(const RowWheelEvent &event) override {
        if (BlockRenderNode *target = forwardTarget()) {
            RowWheelEvent local = event;
            local.localPosition -= target->box()->offset();
            target->wheelEvent(local);
        }
    }
    void hoverEvent(const RowHoverEvent &event) override {
        if (BlockRenderNode *target = forwardTarget()) {
            RowHoverEvent local = event;
            local.localPosition -= target->box()->offset();
            target->hoverEvent(local);
        }
    }
    RowHover hover() const override { return forwardTarget() ? forwardTarget()->hover() : RowHover{}; }
    bool keyEvent(const RowKeyEvent &event) override { return forwardTarget() && forwardTarget()->keyEvent(event); }

protected:
    // The child the events and the paint go to; none draws and takes nothing.
    virtual BlockRenderNode *forwardTarget() const = 0;
};

// A node made elsewhere (a resolver's media) shown at exactly the size its parent gives it.
class SharedChildRenderNode final : public ChildForwardingRenderNode {
public:
    explicit SharedChildRenderNode(std::shared_ptr<BlockRenderNode> node) : _node(std::move(node)) {
        _node->box()->setParent(box());
    }
    void mount(RenderNodeHost &host, BlockRenderNode *previous) override {
        BlockRenderNode::mount(host, previous);
        _node->mount(host, nullptr);
    }
    void unmount() override {
        _node->unmount();
        BlockRenderNode::unmount();
    }
    double layout(double width) override {
        const double height = _node->layout(width);
        box()->setSize(QSizeF(width, height));
        return height;
    }
    void paint(QPainter &painter, const QRectF &clip) const override {
        if (_node->box()->size() != box()->size())
            _node->box()->setSize(box()->size());
        ChildForwardingRenderNode::paint(painter, clip);
    }
    BlockRenderNode *node() const { return _node.get(); }

protected:
    BlockRenderNode *forwardTarget() const override { return _node.get(); }

private:
    std::shared_ptr<BlockRenderNode> _node;
};

} // namespace zorv::richtext
