#pragma once
// The renderers of one editor: block renderers by block type and, for block embeds, by
// embed type; inline embed renderers by embed type. The editor bootstrap fills them
// (defaults, then plug-ins, then the configuration) and hands them to the editor view.
#include "zorv_richtext/model_enums.h"
#include "zorvline_shared/ordered_map.h"

#include <memory>

namespace zorv::richtext {

class BlockNode;

// Draws one kind of block; what it makes is the editor view's business.
class BlockRenderer {
public:
    virtual ~BlockRenderer() = default;
};
using BlockRendererPtr = std::shared_ptr<const BlockRenderer>;

// Builds the inline span of one kind of inline embed.
class InlineEmbedRenderer {
public:
    virtual ~InlineEmbedRenderer() = default;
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

class InlineEmbedRendererRegistry {
public:
    explicit InlineEmbedRendererRegistry(InlineEmbedRendererMap renderers = {}) : _renderers(std::move(renderers)) {}

    void setRenderer(const QString &embedType, InlineEmbedRendererPtr renderer) {
        _renderers.set(embedType, std::move(renderer));
    }
    // Null when the embed type has no renderer.
    InlineEmbedRendererPtr rendererFor(const QString &embedType) const { return _renderers.value(embedType); }
    const InlineEmbedRendererMap &renderers() const { return _renderers; }

private:
    InlineEmbedRendererMap _renderers;
};

} // namespace zorv::richtext
