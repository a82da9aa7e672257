#pragma once
// The diagram plug-in ("zorv.richtext.mermaid"): shows code blocks of language mermaid as
// diagram code blocks. Hosts hand it to the bootstrap through
// ZorvEditorExtensions::makeMermaidDiagramPlugin.
#include "zorv_richtext/integration/zorv_rich_text_plugin.h"

namespace zorv::richtext {

// The one shared instance (render debounce 300 ms, theme "default").
ZorvRichTextPluginPtr mermaidDiagramPlugin();

} // namespace zorv::richtext
