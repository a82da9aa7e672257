#include "plugins/mermaid_diagram_plugin.h"

#include "zorv_richtext/block_node.h"
#include "zorv_richtext/codec/markdown_codec.h"
#include "zorv_richtext/integration/mermaid_diagram_plugin.h"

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
        if (previousView)
            configuration.sourceBuilder = [previousView](const MermaidCodeBlockSourceControls &scope) {
                return previousView(&scope);
            };
        return std::make_unique<MermaidCodeBlockWidget>(std::move(configuration));
    }
    if (previousView)
        if (std::unique_ptr<MermaidComponent> view = previousView(nullptr))
            return view;
    return std::make_unique<MermaidEmptyBox>();
}

std::shared_ptr<MermaidDiagramPlugin> MermaidDiagramPlugin::shared() {
    static const auto plugin = std::make_shared<MermaidDiagramPlugin>();
    return plugin;
}

void MermaidDiagramPlugin::install(ZorvPluginContext &context) {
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

} // namespace zorv::richtext
