#pragma once
// The diagram code block in a row of the editor view: a block render node that hosts the
// code block component, and a component that shows another renderer's node (the ordinary
// code block view as the diagram block's source view).
#include "widgets/mermaid/mermaid_code_block_widget.h"
#include "zorv_richtext/widgets/block_render_node.h"

namespace zorv::richtext {
struct EditorViewContext;
class BlockGeometryRegistry;
}

namespace zorv::richtext::mermaid {

// The editor's theme and metrics as the diagram views read them.
MermaidViewTheme mermaidViewThemeFor(const EditorViewContext &view);
MermaidCodeBlockMetrics mermaidMetricsFor(const EditorViewContext &view);

class MermaidCodeBlockRenderNode final : public BlockRenderNode, private MermaidComponentHost {
public:
    MermaidCodeBlockRenderNode(std::unique_ptr<MermaidCodeBlockWidget> widget, double screenWidth);
    ~MermaidCodeBlockRenderNode() override;

    // A previous node of the same block hands its code block over, so that its render,
    // mode and zoom live on across row rebuilds; it takes this node's configuration.
    void mount(RenderNodeHost &host, BlockRenderNode *previous) override;
    void unmount() override;
    double layout(double width) override;
    void paint(QPainter &painter, const QRectF &clip) const override;

    bool pointerEvent(const RowPointerEvent &event) override;
    void wheelEvent(const RowWheelEvent &event) override;
    void hoverEvent(const RowHoverEvent &event) override;
    RowHover hover() const override;

    // The diagram's views are no text: presses on them start no text selection. Registered
    // while mounted.
    void setGeometryRegistry(BlockGeometryRegistry *registry) { _registry = registry; }
    // The part of the row that is no text (none when the row is not laid out).
    std::optional<RenderBoxGeometry> selectionExclusionBox() const;

    MermaidCodeBlockWidget &widget() const { return *_widget; }
    void setWidget(std::unique_ptr<MermaidCodeBlockWidget> widget) { _widget = std::move(widget); }
    // The editor view showing the node, once mounted.
    RenderNodeHost *renderHost() const { return host(); }

private:
    void requestRepaint() override;
    void requestRebuild() override;
    void addPostFrameCallback(std::function<void()> callback) override;
    void requestFocus() override;
    void setCursor(Qt::CursorShape shape) override;
    double screenWidth() const override { return _screenWidth; }

    std::unique_ptr<MermaidCodeBlockWidget> _widget;
    double _screenWidth;
    double _width = -1;
    BlockGeometryRegistry *_registry = nullptr;
    std::shared_ptr<ViewKey> _exclusionKey;
    std::optional<Qt::CursorShape> _cursor;
    bool _hovering = false;
};

// Shows a block render node as a component, below the box of the node that hosts it.
class MermaidRenderNodeComponent final : public MermaidComponent {
public:
    MermaidRenderNodeComponent(std::unique_ptr<BlockRenderNode> node, std::weak_ptr<const RenderBox> parentBox,
                               RenderNodeHost *host);
    ~MermaidRenderNodeComponent() override;
    QSizeF layout(const MermaidConstraints &constraints) override;
    void paint(QPainter &painter) const override;
    // Presses reach the node (its toolbar buttons), hover moves its cursor state.
    bool pointer(const MermaidPointerEvent &event) override;
    BlockRenderNode &node() const { return *_node; }

private:
    std::unique_ptr<BlockRenderNode> _node;
    RenderNodeHost *_host;
    bool _mounted = false;
    bool _pressed = false;
};

} // namespace zorv::richtext::mermaid
