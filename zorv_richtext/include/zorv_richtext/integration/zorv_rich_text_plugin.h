#pragma once
// Editor plug-ins: each has an id unique within one editor and an install step that may
// register block renderers or wrap the ones registered before it.
#include <QString>

#include <memory>
#include <vector>

namespace zorv::richtext {

class BlockRendererRegistry;

inline constexpr char kMermaidDiagramPluginId[] = "zorv.richtext.mermaid";

struct ZorvPluginContext {
    BlockRendererRegistry &blockRenderers;
};

class ZorvRichTextPlugin {
public:
    virtual ~ZorvRichTextPlugin() = default;
    virtual QString id() const = 0;
    virtual void install(ZorvPluginContext &context) = 0;
};
using ZorvRichTextPluginPtr = std::shared_ptr<ZorvRichTextPlugin>;

// Installs the plug-ins in list order. A repeated id throws ZorvStateError
// ("Duplicate ZorvRichTextPlugin id: " and the id); those before it stay installed.
void installZorvRichTextPlugins(ZorvPluginContext &context, const std::vector<ZorvRichTextPluginPtr> &plugins);

} // namespace zorv::richtext
