#pragma once
// The renderers of one editor: block renderers by block type and, for block embeds, by
// embed type; inline embed renderers by embed type. The editor bootstrap fills them
// (defaults, then plug-ins, then the configuration) and hands them to the editor view.
#include "zorv_richtext/model_enums.h"
#include "zorv_richtext/rendering/styled_text.h"
#include "zorvline_shared/ordered_map.h"

#include <memory>
#include <optional>

namespace zorv::richtext {

class BlockNode;
class InlineEmbed;
// The editor view's side (src/widgets/): what a renderer is given and what it makes.
struct EditorViewContext;
struct BlockRenderContext;
class BlockRenderNode;

// Draws one kind of block: makes the light render node of one row of the editor view.
class BlockRenderer {
public:
    virtual ~BlockRenderer() = default;
    // Nothing: the editor draws the block with its fallback.
    virtual std::unique_ptr<BlockRenderNode> build(const EditorViewContext &view,
                                                   const BlockRenderContext &context) const;
};
using BlockRendererPtr = std::shared_ptr<const BlockRenderer>;

// Builds the inline span of one kind of inline embed.
class InlineEmbedRenderer {
public:
    virtual ~InlineEmbedRenderer() = default;
    // Nothing: the inline layout draws its own span for the embed.
    virtual std::optional<InlineSpan> buildTextSpan(const EditorViewContext &view, const InlineEmbed &embed,
                                                    const TextStyleSpec &style) const;
};
using InlineEmbedRendererPtr = std::shared_ptr<const InlineEmbedRenderer>;

using BlockRendererMap = OrderedMap<BlockType, BlockRendererPtr>;
using EmbedRendererMap = OrderedMap<QString, BlockRendererPtr>;
using InlineEmbedRendererMap = OrderedMap<QString, InlineEmbedRendererPtr>;

class BlockRendererRegistry {
public:
    explicit BlockRendererRegistry(BlockRendererMap blockRenderers = {}, EmbedRendererMap embedRenderers = {})
        : _blockRenderers(std::move(blockRenderers)), _embedRenderers(std::move(embedRenderers)) {}

    // Replaces the renderer of the type; returns the one registered before, or null.
    BlockRendererPtr registerRenderer(BlockType type, BlockRendererPtr renderer);
    BlockRendererPtr registerEmbedRenderer(const QString &embedType, BlockRendererPtr renderer);
    bool has(BlockType type) const { return _blockRenderers.contains(type); }
    BlockRendererPtr resolve(BlockType type, const BlockRendererPtr &fallback) const;
    // A block embed by its embed type (trimmed, "custom" when blank, then as given),
    // else any block by its type; the fallback when nothing is registered.
    BlockRendererPtr resolveForBlock(const BlockNode &block, const BlockRendererPtr &fallback) const;

    const BlockRendererMap &blockRenderers() const { return _blockRenderers; }
    const EmbedRendererMap &embedRenderers() const { return _embedRenderers; }

private:
    BlockRendererMap _blockRenderers;
    EmbedRendererMap _embedRenderers;
};

// The editor view's own renderers (defined with the view): the text renderer for paragraph,
// heading, quote and list item. Other types fall back to their plain text until a renderer
// of their own is registered over them.
void installZorvEditorDefaultRenderers(BlockRendererRegistry &registry);

class InlineEmbedRendererRegistry {
public:
    explicit InlineEmbedRendererRegistry(InlineEmbedRendererMap renderers = {}) : _renderers(std::move(renderers)) {}

    void setRenderer(const QString &embedType, InlineEmbedRendererPtr renderer) {
        _renderers.set(embedType, std::move(renderer));
    }
    // Null when the embed type has no renderer.
    InlineEmbedRendererPtr rendererFor(const QString &embedType) const { return _renderers.value(embedType); }
    // The span of the embed type's renderer; nothing without one.
    std::optional<InlineSpan> buildTextSpan(const EditorViewContext &view, const InlineEmbed &embed,
                                            const TextStyleSpec &style) const;
    const InlineEmbedRendererMap &renderers() const { return _renderers; }

private:
    InlineEmbedRendererMap _renderers;
};

} // namespace zorv::richtext
