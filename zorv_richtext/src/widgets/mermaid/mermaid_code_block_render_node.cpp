#include "widgets/mermaid/mermaid_code_block_render_node.h"

#include "zorv_richtext/block_node.h"
#include "zorv_richtext/widgets/block_render_context.h"

#include <QPainter>

namespace zorv::richtext::mermaid {

MermaidViewTheme mermaidViewThemeFor(const EditorViewContext &view) {
    const EditorTheme &theme = view.themeOrDefault();
    // The editor's theme has no error or outline-variant roles: those of the stock scheme
    // of its brightness stand in.
    MermaidViewTheme out = theme.isDark ? MermaidViewTheme::dark() : MermaidViewTheme::light();
    out.isDark = theme.isDark;
    out.primary = theme.primary.rgba();
    out.surface = theme.surface.rgba();
    out.surfaceContainerHighest.reset();
    out.onSurface = theme.onSurface.rgba();
    out.outlineVariant.reset();
    out.onBackground = theme.onSurface.rgba();
    if (!theme.fontFamilies.isEmpty())
        out.fontFamilies = theme.fontFamilies;
    return out;
}

MermaidCodeBlockMetrics mermaidMetricsFor(const EditorViewContext &view) {
    const EditorTokens &tokens = view.tokensOrDefault();
    return {tokens.codeBlockHorizontalPadding, tokens.codeFontSize, tokens.toolbarButtonSize, tokens.toolbarIconSize};
}

MermaidCodeBlockRenderNode::MermaidCodeBlockRenderNode(std::unique_ptr<MermaidCodeBlockWidget> widget, double screenWidth)
    : _widget(std::move(widget)), _screenWidth(screenWidth) {}

MermaidCodeBlockRenderNode::~MermaidCodeBlockRenderNode() {
    if (_widget)
        _widget->unmount();
}

void MermaidCodeBlockRenderNode::mount(RenderNodeHost &host, BlockRenderNode *previous) {
    BlockRenderNode::mount(host, previous);
    auto *earlier = dynamic_cast<MermaidCodeBlockRenderNode *>(previous);
    if (earlier && earlier->_widget && _widget && earlier->_widget->configuration().block &&
        _widget->configuration().block &&
        earlier->_widget->configuration().block->id() == _widget->configuration().block->id()) {
        std::unique_ptr<MermaidCodeBlockWidget> kept = std::move(earlier->_widget);
        kept->unmount();
        kept->setConfiguration(_widget->configuration());
        _widget = std::move(kept);
    }
    _widget->mount(this);
}

void MermaidCodeBlockRenderNode::unmount() {
    if (_widget)
        _widget->unmount();
    BlockRenderNode::unmount();
}

double MermaidCodeBlockRenderNode::layout(double width) {
    _width = width;
    const QSizeF size = _widget->layout(MermaidConstraints{width, kMermaidUnbounded});
    box()->setSize(size);
    return size.height();
}

void MermaidCodeBlockRenderNode::paint(QPainter &painter, const QRectF &) const {
    _widget->paint(painter);
}

void MermaidCodeBlockRenderNode::requestRepaint() {
    if (host())
        host()->repaintBox(*box(), QRectF(QPointF(), box()->size()));
}

void MermaidCodeBlockRenderNode::requestRebuild() {
    // The row keeps its height until the editor lays it out again; the content is rebuilt
    // at the width it has.
    if (_width >= 0)
        _widget->layout(MermaidConstraints{_width, kMermaidUnbounded});
    requestRepaint();
}

void MermaidCodeBlockRenderNode::addPostFrameCallback(std::function<void()> callback) {
    if (host())
        host()->addPostFrameCallback(std::move(callback));
}

MermaidRenderNodeComponent::MermaidRenderNodeComponent(std::unique_ptr<BlockRenderNode> node,
                                                       std::weak_ptr<const RenderBox> parentBox, RenderNodeHost *host)
    : _node(std::move(node)), _host(host) {
    _node->box()->setParent(std::move(parentBox));
    if (_host) {
        _node->mount(*_host, nullptr);
        _mounted = true;
    }
}

MermaidRenderNodeComponent::~MermaidRenderNodeComponent() {
    if (_mounted)
        _node->unmount();
}

QSizeF MermaidRenderNodeComponent::layout(const MermaidConstraints &constraints) {
    const double width = MermaidConstraints::isBounded(constraints.maxWidth) ? constraints.maxWidth : 600;
    setSize(QSizeF(width, _node->layout(width)));
    return size();
}

void MermaidRenderNodeComponent::paint(QPainter &painter) const {
    _node->paint(painter, QRectF(QPointF(), size()));
}

} // namespace zorv::richtext::mermaid
