/*
 * Puts diagram rendering for mermaid code blocks in front of whatever code block renderer is
 * already registered. install() looks up that earlier renderer and registers a
 * MermaidCodeBlockRenderer holding it. From then on, build() makes a diagram node for mermaid
 * blocks and passes other blocks on. The earlier renderer also supplies the source view, through a
 * builder stored in the widget's configuration and run later. The free functions at the end reach
 * the diagram widgets through the rows an editor has built.
 */
#include "plugins/mermaid_diagram_plugin.h"

#include "zorv_richtext/block_node.h"
#include "zorv_richtext/codec/markdown_codec.h"
#include "zorv_richtext/integration/mermaid_diagram_plugin.h"
#include "zorv_richtext/widgets/block_render_context.h"
#include "widgets/mermaid/mermaid_code_block_render_node.h"
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"

namespace zorv::richtext::mermaid {

namespace {

// What a code block without a renderer shows.
class MermaidEmptyBox final : public MermaidComponent {
public:
    QSizeF layout(const MermaidConstraints &) override {
        setSize(QSizeF(0, 0));
        return size();
    }
    void paint(QPainter &) const override {}
};

} // namespace

std::shared_ptr<const CodeBlockNode>
MermaidCodeBlockRenderer::diagramBlock(const std::shared_ptr<const BlockNode> &block) {
    // The cast gives null for a null block as well as for one of another type, so callers need no
    // check of their own.
    auto code = std::dynamic_pointer_cast<const CodeBlockNode>(block);
    if (!code || !MermaidDiagramPlugin::isMermaidCodeLanguage(code->language))
        return nullptr;
    return code;
}

std::unique_ptr<MermaidComponent>
MermaidCodeBlockRenderer::buildComponent(const std::shared_ptr<const BlockNode> &block,
                                         const MermaidPreviousRendererView &previousView,
                                         const MermaidViewTheme &theme, const MermaidCodeBlockMetrics &metrics) const {
    if (std::shared_ptr<const CodeBlockNode> code = diagramBlock(block)) {
        MermaidCodeBlockConfiguration configuration;
        configuration.block = std::move(code);
        configuration.config = _config;
        configuration.theme = theme;
        configuration.metrics = metrics;
        // The builder holds its own copy of previousView because it can be called after this
        // function has returned. Without a previous view it stays unset.
        if (previousView)
            configuration.sourceBuilder = [previousView](const MermaidCodeBlockSourceControls &scope) {
                return previousView(&scope);
            };
        return std::make_unique<MermaidCodeBlockWidget>(std::move(configuration));
    }
    // A null scope tells the previous view that this is an ordinary block, not the source side of
    // a diagram. If it builds nothing, the empty box below keeps the result non-null.
    if (previousView)
        if (std::unique_ptr<MermaidComponent> view = previousView(nullptr))
            return view;
    return std::make_unique<MermaidEmptyBox>();
}

std::unique_ptr<BlockRenderNode> MermaidCodeBlockRenderer::build(const EditorViewContext &view,
                                                                 const BlockRenderContext &context) const {
    std::shared_ptr<const CodeBlockNode> code = diagramBlock(context.block);
    if (!code)
        return _previous ? _previous->build(view, context) : nullptr;
    MermaidCodeBlockConfiguration configuration;
    configuration.block = std::move(code);
    configuration.config = _config;
    configuration.theme = mermaidViewThemeFor(view);
    configuration.metrics = mermaidMetricsFor(view);
    auto widget = std::make_unique<MermaidCodeBlockWidget>(std::move(configuration));
    // The node is made before its widget is attached, because the source builder below needs the
    // node's box and render host.
    auto node = std::make_unique<MermaidCodeBlockRenderNode>(nullptr, view.screenWidth);
    node->setGeometryRegistry(context.geometryRegistry);
    if (_previous) {
        // The source view is the previous renderer's row node, built with the same view and
        // block context, hanging below the diagram block's box.
        BlockRendererPtr previous = _previous;
        // Held weakly, so that the builder stored in the widget's configuration does not keep the
        // box alive.
        std::weak_ptr<const RenderBox> parent = node->box();
        MermaidCodeBlockConfiguration withSource = widget->configuration();
        // The previous renderer, view and context are captured by value, as the builder outlives
        // this call. The node is a plain pointer, so the builder may run only while the node
        // exists.
        withSource.sourceBuilder = [previous, view, context, parent,
                                    nodePtr = node.get()](const MermaidCodeBlockSourceControls &controls)
            -> std::unique_ptr<MermaidComponent> {
            // The source view gets the controls, so that its toolbar offers the preview.
            BlockRenderContext sourceContext = context;
            sourceContext.onShowSourcePreview = controls.onShowPreview;
            std::unique_ptr<BlockRenderNode> source = previous->build(view, sourceContext);
            if (!source)
                return nullptr;
            return std::make_unique<MermaidRenderNodeComponent>(std::move(source), parent, nodePtr->renderHost());
        };
        widget->setConfiguration(std::move(withSource));
    }
    // Ownership of the widget passes to the node here, so its configuration has to be complete by
    // now.
    node->setWidget(std::move(widget));
    return node;
}

std::shared_ptr<MermaidDiagramPlugin> MermaidDiagramPlugin::shared() {
    // Created on the first call with the default configuration, and kept by this static for the
    // rest of the program.
    static const auto plugin = std::make_shared<MermaidDiagramPlugin>();
    return plugin;
}

void MermaidDiagramPlugin::install(ZorvPluginContext &context) {
    // The lookup must come before the registration, or the new renderer would be given itself as
    // the previous one. The result is null when no code renderer was registered, and build() then
    // returns null for other blocks. Installing again on the same context wraps the diagram
    // renderer in another one.
    BlockRendererPtr previous = context.blockRenderers.resolve(BlockType::code, nullptr);
    context.blockRenderers.registerRenderer(BlockType::code,
                                            std::make_shared<MermaidCodeBlockRenderer>(std::move(previous), _config));
}

bool MermaidDiagramPlugin::isMermaidCodeLanguage(const QString &language) {
    return MarkdownCodec::isMermaidCodeLanguage(language);
}

} // namespace zorv::richtext::mermaid

namespace zorv::richtext {

ZorvRichTextPluginPtr mermaidDiagramPlugin() {
    return mermaid::MermaidDiagramPlugin::shared();
}

namespace {

// Visits only blocks whose rows are built at the time of the call. The cast skips rows without a
// node and nodes of other kinds.
template <typename Visit>
void visitMermaidBlocks(const ZorvRichTextEditor &editor, Visit visit) {
    for (const ZorvRichTextEditor::BuiltRow &row : editor.builtRows())
        if (auto *node = dynamic_cast<mermaid::MermaidCodeBlockRenderNode *>(editor.builtRowNode(row.blockId)))
            visit(node->widget());
}

} // namespace

void showMermaidPreviews(const ZorvRichTextEditor &editor) {
    visitMermaidBlocks(editor, [](mermaid::MermaidCodeBlockWidget &widget) { widget.showPreview(); });
}

int settledMermaidPreviews(const ZorvRichTextEditor &editor) {
    int settled = 0;
    visitMermaidBlocks(editor, [&](mermaid::MermaidCodeBlockWidget &widget) {
        // Adds 1 or 0 per widget, and an error counts as settled. With one preview shown, one
        // error and one preview still pending, the result is 2.
        settled += !widget.isPreviewPending() && (widget.hasCurrentPreview() || widget.hasCurrentError());
    });
    return settled;
}

} // namespace zorv::richtext
