#pragma once
// The options of one rich-text editor instance. The App's hosts set every option.
#include "zorv_richtext/controller/slash_menu_registry.h"
#include "zorv_richtext/document_position.h"
#include "zorv_richtext/input/editor_shortcut_manager.h"
#include "zorv_richtext/integration/zorv_rich_text_plugin.h"
#include "zorv_richtext/integration/zorv_toolbar_item_registry.h"
#include "zorv_richtext/model_enums.h"
#include "zorv_richtext/rendering/block_renderer_registry.h"
#include "zorv_richtext/rich_text_document.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorv::richtext {

class ExternalImageClipboardReader;
class ExternalImageStore;
// The host's resolver of image, video and file blocks and the intent of an action on
// one; both are defined with the editor view, which is all that uses them.
class ZorvRichTextMediaResolver;
struct MediaResourceActionIntent;

struct ZorvRichTextEditorAccessibility {
    QString label = QStringLiteral("Rich text editor");
    QString readOnlyLabel = QStringLiteral("Rich text document");
    QString hint = QStringLiteral("Edit rich text content with text input and keyboard shortcuts.");
    QString readOnlyHint = QStringLiteral("Read-only rich text document.");
    double focusHighlightWidth = 3.0;

    friend bool operator==(const ZorvRichTextEditorAccessibility &, const ZorvRichTextEditorAccessibility &) = default;
};

enum class ZorvDesktopToolbarMode { fixed, selectionFloating };

struct ZorvEditorConfiguration {
    ZorvEditorPermission permission = ZorvEditorPermission::edit;
    // Handed to the editor view; owned by the host, never disposed by the editor.
    std::shared_ptr<ZorvRichTextMediaResolver> mediaResolver;
    std::function<void(const MediaResourceActionIntent &)> mediaResourceActionHandler;
    ZorvRichTextEditorAccessibility accessibility;
    // Merged after the bootstrap's own in the editor view.
    EditorShortcutConfiguration shortcutConfiguration;
    // Win over the plug-ins, which win over the defaults.
    BlockRendererMap blockRenderers;
    EmbedRendererMap blockEmbedRenderers;
    InlineEmbedRendererMap inlineEmbedRenderers;
    // Registered after the default items.
    std::vector<SlashMenuItem> slashItems;
    std::vector<ZorvToolbarItem> toolbarItems;
    // Installed in list order.
    std::vector<ZorvRichTextPluginPtr> plugins;
    bool externalImagesEnabled = false;
    std::shared_ptr<ExternalImageClipboardReader> externalImageClipboardReader;
    std::shared_ptr<ExternalImageStore> externalImageStore;
    std::function<void(const QString &url)> linkOpener;
    std::function<void(const DocumentPtr &)> onChanged;
    std::function<void(const std::optional<DocumentSelection> &)> onSelectionChanged;
    bool enableFindReplace = false;
    bool enableOutline = false;
    bool enableDocumentStats = false;
    bool enableToolbar = false;
    bool enableMermaid = false;
    ZorvDesktopToolbarMode desktopToolbarMode = ZorvDesktopToolbarMode::fixed;
};

} // namespace zorv::richtext
