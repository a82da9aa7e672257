#pragma once
// A widget that shows one render node outside the editor view (the dialogs and the fullscreen
// preview): it hosts the node, lays it out at the widget's size, paints it and hands it the
// widget's mouse events.
#include "zorv_richtext/widgets/block_render_node.h"

#include <QColor>
#include <QWidget>

#include <memory>

namespace zorv::richtext {

class RenderNodeWidget final : public QWidget, public RenderNodeHost {
public:
    explicit RenderNodeWidget(std::unique_ptr<BlockRenderNode> node, QWidget *parent = nullptr);
    ~RenderNodeWidget() override;
    BlockRenderNode *node() const { return _node.get(); }
    // The node is laid out at the widget's width and given exactly its height.
    void setBackground(QColor color) { _background = color; }
    // A transform (zoom and pan) applied to the node when painted; events follow it.
    void setNodeTransform(const QTransform &transform);
    QTransform nodeTransform() const { return _transform; }

    void repaintBox(const RenderBox &box, const QRectF &localRect) override;
    void addPostFrameCallback(std::function<void()> callback) override;
    void requestLayout(BlockRenderNode &node) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void relayout();
    bool forward(QMouseEvent *event, RowPointerEvent::Kind kind);

    std::unique_ptr<BlockRenderNode> _node;
    QColor _background = Qt::transparent;
    QTransform _transform;
    int _pointer = 0;
    bool _pressed = false;
};

} // namespace zorv::richtext
