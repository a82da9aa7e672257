#pragma once
// Assembles one complete rich-text editor from its configuration: the controller, the
// renderer registries, the plug-ins, the slash menu and the optional toolbar, find,
// outline and statistics controllers; builds the editor view and the default toolbars
// over them; and disposes everything together in a fixed order.
#include "zorv_richtext/integration/zorv_editor_configuration.h"
#include "zorv_richtext/integration/zorv_state_error.h"

#include <array>
#include <memory>

class QWidget;

namespace zorv::richtext {

class ZorvRichTextController;
class SlashMenuController;
class ToolbarController;
class ZorvFindReplaceController;
class ZorvOutlineController;
class ZorvDocumentStatsController;
// The editor view, defined by the view's widgets.
class ZorvRichTextEditor;
struct ZorvEditorBuildOptions;
struct EditorTheme;
// The default toolbars and their records, defined with the toolbars.
class ZorvDefaultDesktopToolbar;
struct ZorvDefaultDesktopToolbarActions;
struct ZorvDefaultDesktopToolbarStyle;
class ZorvDefaultMobileToolbar;
struct ZorvDefaultMobileToolbarActions;

// What libraries built later add to every editor: block renderers registered over the
// editor view's own defaults, and the diagram plug-in. Unset, an editor has the view's
// defaults alone and enableMermaid adds no plug-in.
struct ZorvEditorExtensions {
    std::function<void(BlockRendererRegistry &)> installDefaultRenderers;
    std::function<ZorvRichTextPluginPtr()> makeMermaidDiagramPlugin;
};
void setZorvEditorExtensions(ZorvEditorExtensions extensions);
const ZorvEditorExtensions &zorvEditorExtensions();

enum class ZorvEditorComponent {
    toolbarController,
    statsController,
    findReplaceController,
    outlineController,
    slashMenuController,
    editorController,
};

enum class ZorvDefaultToolbarKind { desktop, mobile };

class ZorvEditorBootstrap {
public:
    // Throws ZorvStateError for a repeated plug-in id. Nothing is loaded: the document is
    // the controller's empty one until the host loads content.
    static std::unique_ptr<ZorvEditorBootstrap> create(ZorvEditorConfiguration configuration);
    ~ZorvEditorBootstrap();
    ZorvEditorBootstrap(const ZorvEditorBootstrap &) = delete;
    ZorvEditorBootstrap &operator=(const ZorvEditorBootstrap &) = delete;

    const ZorvEditorConfiguration &configuration() const { return _configuration; }
    ZorvRichTextController &controller() const { return *_controller; }
    BlockRendererRegistry &blockRenderers() const { return *_blockRenderers; }
    InlineEmbedRendererRegistry &inlineEmbedRenderers() const { return *_inlineEmbedRenderers; }
    SlashMenuRegistry &slashMenuRegistry() const { return *_slashMenuRegistry; }
    ZorvToolbarItemRegistry &toolbarItems() const { return *_toolbarItems; }
    // Each present only when the configuration enables it.
    ToolbarController *toolbarController() const { return _toolbarController.get(); }
    ZorvFindReplaceController *findReplaceController() const { return _findReplaceController.get(); }
    ZorvOutlineController *outlineController() const { return _outlineController.get(); }
    ZorvDocumentStatsController *statsController() const { return _statsController.get(); }
    SlashMenuController &slashMenuController() const { return *_slashMenuController; }

    // The shortcut configuration of the editor view: the bootstrap's extra configurations,
    // then the configuration's own.
    EditorShortcutConfiguration shortcutConfiguration() const;

    // The editor view over these controllers; each call makes a new view. Defined by the
    // editor view's library.
    ZorvRichTextEditor *buildEditor(const ZorvEditorBuildOptions &options, QWidget *parent = nullptr) const;
    // The toolbar controller the default toolbar of that kind is built on; throws
    // ZorvStateError when the configuration had enableToolbar off.
    ToolbarController &requireToolbarController(ZorvDefaultToolbarKind kind) const;
    // The default desktop toolbar over this editor's controllers and toolbar items; throws
    // ZorvStateError without a toolbar controller. The second form draws with the light theme.
    ZorvDefaultDesktopToolbar *buildDefaultDesktopToolbar(const ZorvDefaultDesktopToolbarActions &actions,
                                                          const ZorvDefaultDesktopToolbarStyle &style,
                                                          const EditorTheme &theme, QWidget *parent = nullptr) const;
    ZorvDefaultDesktopToolbar *buildDefaultDesktopToolbar(const ZorvDefaultDesktopToolbarActions &actions,
                                                          const ZorvDefaultDesktopToolbarStyle &style,
                                                          QWidget *parent = nullptr) const;
    // The default phone toolbar over this editor's controllers, in the default style; throws
    // ZorvStateError without a toolbar controller.
    ZorvDefaultMobileToolbar *buildDefaultMobileToolbar(const ZorvDefaultMobileToolbarActions &actions,
                                                        const EditorTheme &theme, QWidget *parent = nullptr) const;
    ZorvDefaultMobileToolbar *buildDefaultMobileToolbar(const ZorvDefaultMobileToolbarActions &actions,
                                                        QWidget *parent = nullptr) const;
    // What the floating selection card shows: the desktop toolbar in the default style.
    std::function<QWidget *()> selectionToolbarBuilder(const ZorvDefaultDesktopToolbarActions &actions,
                                                       const EditorTheme &theme) const;

    DocumentPtr document() const;
    // The stored note content.
    QString toJson() const;

    // Toolbar, statistics, find, outline, slash menu, then the editor controller; a second
    // call does nothing. The host's media services are not touched.
    void dispose();
    bool isDisposed() const { return _disposed; }
    static constexpr std::array<ZorvEditorComponent, 6> disposalOrder() {
        return {ZorvEditorComponent::toolbarController,     ZorvEditorComponent::statsController,
                ZorvEditorComponent::findReplaceController, ZorvEditorComponent::outlineController,
                ZorvEditorComponent::slashMenuController,   ZorvEditorComponent::editorController};
    }

private:
    ZorvEditorBootstrap() = default;
    void disposeComponent(ZorvEditorComponent component);

    ZorvEditorConfiguration _configuration;
    // Declared first: the satellites below refer to it until they are gone.
    std::unique_ptr<ZorvRichTextController> _controller;
    std::unique_ptr<BlockRendererRegistry> _blockRenderers;
    std::unique_ptr<InlineEmbedRendererRegistry> _inlineEmbedRenderers;
    std::shared_ptr<SlashMenuRegistry> _slashMenuRegistry;
    std::unique_ptr<ZorvToolbarItemRegistry> _toolbarItems;
    std::vector<EditorShortcutConfiguration> _extraShortcutConfigurations;
    std::unique_ptr<ZorvOutlineController> _outlineController;
    std::unique_ptr<ZorvFindReplaceController> _findReplaceController;
    std::unique_ptr<ToolbarController> _toolbarController;
    std::unique_ptr<ZorvDocumentStatsController> _statsController;
    std::unique_ptr<SlashMenuController> _slashMenuController;
    bool _disposed = false;
};

} // namespace zorv::richtext
