#pragma once
// The editor plug-in that shows code blocks of language mermaid as diagram code blocks: it
// wraps the code block renderer registered before it, which stays the diagram block's
// source view; every other code block is left to that renderer.
#include "widgets/mermaid/mermaid_code_block_widget.h"
#include "zorv_richtext/integration/zorv_rich_text_plugin.h"
#include "zorv_richtext/rendering/block_renderer_registry.h"

namespace zorv::richtext::mermaid {

// What the renderer registered before builds for a block, as a component; the scope is
// given when it builds a diagram block's source view. Null when there was none.
using MermaidPreviousRendererView =
    std::function<std::unique_ptr<MermaidComponent>(const MermaidCodeBlockSourceControls *scope)>;

class MermaidCodeBlockRenderer final : public BlockRenderer {
public:
    MermaidCodeBlockRenderer(BlockRendererPtr previous, MermaidDiagramConfig config)
        : _previous(std::move(previous)), _config(std::move(config)) {}

    // In the editor view: the diagram code block for a diagram block (the previous
    // renderer's node as its source view); any other block as the previous renderer builds
    // it, or nothing, so the editor's fallback keeps the code readable.
    std::unique_ptr<BlockRenderNode> build(const EditorViewContext &view, const BlockRenderContext &context) const override;

    const BlockRendererPtr &previous() const { return _previous; }
    const MermaidDiagramConfig &config() const { return _config; }
    // The block as a diagram block: a code block whose language names mermaid.
    static std::shared_ptr<const CodeBlockNode> diagramBlock(const std::shared_ptr<const BlockNode> &block);
    // A diagram code block (with the previous renderer's view as its source view when there
    // is one); any other block as the previous renderer shows it, or an empty box.
    std::unique_ptr<MermaidComponent> buildComponent(const std::shared_ptr<const BlockNode> &block,
                                                     const MermaidPreviousRendererView &previousView,
                                                     const MermaidViewTheme &theme,
                                                     const MermaidCodeBlockMetrics &metrics) const;

private:
    BlockRendererPtr _previous;
    MermaidDiagramConfig _config;
};

class MermaidDiagramPlugin final : public ZorvRichTextPlugin {
public:
    explicit MermaidDiagramPlugin(MermaidDiagramConfig config = {}) : _config(std::move(config)) {}
    // One shared instance serves every editor.
    static std::shared_ptr<MermaidDiagramPlugin> shared();

    QString id() const override { return QLatin1String(kMermaidDiagramPluginId); }
    // Registers the diagram renderer for code blocks over the one registered before.
    void install(ZorvPluginContext &context) override;
    const MermaidDiagramConfig &config() const { return _config; }

    // The first token of the language, normalised as a Markdown info string, is "mermaid".
    static bool isMermaidCodeLanguage(const QString &language);

private:
    MermaidDiagramConfig _config;
};

} // namespace zorv::richtext::mermaid
