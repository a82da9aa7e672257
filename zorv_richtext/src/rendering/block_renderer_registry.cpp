/*
 * Keeps the renderers for block types and embed types, and finds the one for a given block.
 * Registering replaces the entry and returns the old one, which lets a caller wrap it or put it
 * back. Lookup goes from the embed type to the block type and then to the caller's fallback. The
 * base renderers build nothing, so a subclass overrides only what it supports.
 */
#include "zorv_richtext/rendering/block_renderer_registry.h"

#include "zorv_richtext/block_node.h"
#include "zorv_richtext/widgets/block_render_node.h"

namespace zorv::richtext {

std::unique_ptr<BlockRenderNode> BlockRenderer::build(const EditorViewContext &, const BlockRenderContext &) const {
    return nullptr;
}

std::optional<InlineSpan> InlineEmbedRenderer::buildTextSpan(const EditorViewContext &, const InlineEmbed &,
                                                             const TextStyleSpec &) const {
    return std::nullopt;
}

// An empty result means either that no renderer is registered for the type or that the renderer
// offers no text span.
std::optional<InlineSpan> InlineEmbedRendererRegistry::buildTextSpan(const EditorViewContext &view,
                                                                     const InlineEmbed &embed,
                                                                     const TextStyleSpec &style) const {
    const InlineEmbedRendererPtr renderer = rendererFor(embed.embedType());
    if (!renderer)
        return std::nullopt;
    return renderer->buildTextSpan(view, embed, style);
}

BlockRendererPtr BlockRendererRegistry::registerRenderer(BlockType type, BlockRendererPtr renderer) {
    // Read before the set below, which overwrites it.
    BlockRendererPtr previous = _blockRenderers.value(type);
    _blockRenderers.set(type, std::move(renderer));
    return previous;
}

BlockRendererPtr BlockRendererRegistry::registerEmbedRenderer(const QString &embedType, BlockRendererPtr renderer) {
    BlockRendererPtr previous = _embedRenderers.value(embedType);
    _embedRenderers.set(embedType, std::move(renderer));
    return previous;
}

// The fallback is used only when the type has no entry; an entry that is found is returned as it
// is, even if it holds null.
BlockRendererPtr BlockRendererRegistry::resolve(BlockType type, const BlockRendererPtr &fallback) const {
    if (const BlockRendererPtr *renderer = _blockRenderers.find(type))
        return *renderer;
    return fallback;
}

BlockRendererPtr BlockRendererRegistry::resolveForBlock(const BlockNode &block, const BlockRendererPtr &fallback) const {
    if (const auto *embed = block.as<BlockEmbedNode>()) {
        QString key = embed->embedType().trimmed();
        if (key.isEmpty())
            key = QStringLiteral("custom");
        // Registration stores names untouched, so two lookups are needed: " video " is tried as
        // "video" first, then with its spaces. A blank name is tried as "custom" first.
        if (const BlockRendererPtr *renderer = _embedRenderers.find(key))
            return *renderer;
        if (const BlockRendererPtr *renderer = _embedRenderers.find(embed->embedType()))
            return *renderer;
    }
    return resolve(block.type(), fallback);
}

} // namespace zorv::richtext
