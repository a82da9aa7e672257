// The bootstrap's editor view and the view's default renderers, defined with the view.
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/integration/zorv_editor_bootstrap.h"
#include "zorv_richtext/widgets/default_desktop_toolbar.h"
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"

namespace zorv::richtext {

void installZorvEditorDefaultRenderers(BlockRendererRegistry &registry) {
    ZorvRichTextEditor::installDefaultRenderers(registry);
}

// Fills the settings from two sources: the options of this call and the configuration held by the
// bootstrap. The new editor belongs to the parent widget; with a null parent the caller has to
// delete it.
ZorvRichTextEditor *ZorvEditorBootstrap::buildEditor(const ZorvEditorBuildOptions &options, QWidget *parent) const {
    const ZorvEditorConfiguration &config = _configuration;
    ZorvRichTextEditorSettings settings;
    // Passed without ownership, like the other objects taken with get() below, so they must stay
    // alive for as long as the editor uses them.
    settings.controller = _controller.get();
    settings.topWidget = options.topWidget;
    settings.padding = options.padding;
    settings.textStyle = options.textStyle;
    settings.textColor = options.textColor;
    settings.focusNode = options.focusNode;
    settings.autofocus = options.autofocus;
    settings.readOnly = options.readOnly;
    settings.shortcutConfiguration = shortcutConfiguration();
    settings.blockRenderers = _blockRenderers.get();
    settings.mediaResolver = config.mediaResolver;
    settings.onMediaResourceAction = config.mediaResourceActionHandler;
    settings.inlineEmbedRenderers = _inlineEmbedRenderers.get();
    settings.onOpenLink = config.linkOpener;
    settings.findController = _findReplaceController.get();
    settings.onFindRequested = options.onFindRequested;
    settings.onSelectionSearchRequested = options.onSelectionSearchRequested;
    settings.slashMenuController = _slashMenuController.get();
    settings.outlineController = _outlineController.get();
    settings.externalImagesEnabled = config.externalImagesEnabled;
    settings.externalImageClipboardReader = config.externalImageClipboardReader;
    settings.externalImageStore = config.externalImageStore;
    // A mode given in the options wins; only an absent one falls back to the configuration.
    settings.desktopToolbarMode = options.desktopToolbarMode.value_or(config.desktopToolbarMode);
    // Without a toolbar controller the builder keeps the value it has in fresh settings. With one,
    // absent actions are replaced by a default-constructed set, and the builder receives the same
    // theme as the editor.
    if (_toolbarController)
        settings.selectionToolbarBuilder = selectionToolbarBuilder(
            options.desktopToolbarActions ? *options.desktopToolbarActions : ZorvDefaultDesktopToolbarActions{},
            options.theme);
    settings.accessibility = config.accessibility;
    settings.theme = options.theme;
    settings.background = options.background;
    return new ZorvRichTextEditor(std::move(settings), parent);
}

} // namespace zorv::richtext
