#pragma once
// The diagram plug-in ("zorv.richtext.mermaid"): shows code blocks of language mermaid as
// diagram code blocks. Hosts hand it to the bootstrap through
// ZorvEditorExtensions::makeMermaidDiagramPlugin.
#include "zorv_richtext/integration/zorv_rich_text_plugin.h"

namespace zorv::richtext {

class ZorvRichTextEditor;

// The one shared instance (render debounce 300 ms, theme "default").
ZorvRichTextPluginPtr mermaidDiagramPlugin();

// The diagram blocks built in the editor's rows: each switched to its preview (as the mode
// button does), and how many have settled (a preview or a failure text for their code).
void showMermaidPreviews(const ZorvRichTextEditor &editor);
int settledMermaidPreviews(const ZorvRichTextEditor &editor);

} // namespace zorv::richtext
