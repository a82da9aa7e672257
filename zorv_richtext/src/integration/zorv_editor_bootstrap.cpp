/*
 * Builds the parts of an editor from one configuration and owns them until disposal. create()
 * fills the registries first, in rising order of precedence, then makes the optional controllers
 * around the one rich-text controller. Process-wide extensions live in a single slot that create()
 * reads, so they have to be set before an editor is built. dispose() shuts the components down in
 * a fixed order, once.
 */
#include "zorv_richtext/integration/zorv_editor_bootstrap.h"

#include "zorv_richtext/controller/slash_menu_controller.h"
#include "zorv_richtext/controller/toolbar_controller.h"
#include "zorv_richtext/controller/zorv_document_stats_controller.h"
#include "zorv_richtext/controller/zorv_find_replace_controller.h"
#include "zorv_richtext/controller/zorv_outline_controller.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"

#include <algorithm>

namespace zorv::richtext {

namespace {

ZorvEditorExtensions &bootstrapExtensionSlot() {
    // A local static is built on first use, so the slot can be filled from start-up code of
    // another source file without depending on initialisation order.
    static ZorvEditorExtensions extensions;
    return extensions;
}

} // namespace

// Replaces the whole set; hooks from an earlier call are not merged in.
void setZorvEditorExtensions(ZorvEditorExtensions extensions) { bootstrapExtensionSlot() = std::move(extensions); }

const ZorvEditorExtensions &zorvEditorExtensions() { return bootstrapExtensionSlot(); }

std::unique_ptr<ZorvEditorBootstrap> ZorvEditorBootstrap::create(ZorvEditorConfiguration configuration) {
    std::unique_ptr<ZorvEditorBootstrap> bootstrap(new ZorvEditorBootstrap());
    ZorvEditorBootstrap &b = *bootstrap;
    // The configuration moves into the bootstrap before it is read, and config refers to the
    // stored member. The parameter is moved-from after this line.
    b._configuration = std::move(configuration);
    const ZorvEditorConfiguration &config = b._configuration;
    const ZorvEditorExtensions &extensions = zorvEditorExtensions();

    // The clipboard service carries the HTML and Markdown codecs.
    b._controller = std::make_unique<ZorvRichTextController>(config.permission,
                                                             std::make_shared<const ClipboardService>());
    b._controller->onChanged = config.onChanged;
    b._controller->onSelectionChanged = config.onSelectionChanged;

    b._blockRenderers = std::make_unique<BlockRendererRegistry>();
    installZorvEditorDefaultRenderers(*b._blockRenderers);
    // The extension hook runs after the built-in renderers and before plug-ins and configuration,
    // which places it second lowest in precedence.
    if (extensions.installDefaultRenderers)
        extensions.installDefaultRenderers(*b._blockRenderers);
    b._inlineEmbedRenderers = std::make_unique<InlineEmbedRendererRegistry>(config.inlineEmbedRenderers);
    b._slashMenuRegistry = std::make_shared<SlashMenuRegistry>(SlashMenuRegistry::defaults());
    b._toolbarItems = std::make_unique<ZorvToolbarItemRegistry>();

    ZorvPluginContext context{*b._blockRenderers};
    std::vector<ZorvRichTextPluginPtr> plugins = config.plugins;
    // A Mermaid plug-in in the caller's own list suppresses the one from the extensions, so the
    // same id is not installed twice. The test dereferences each entry, so the list must hold no
    // null plug-ins.
    const bool hasDiagramPlugin = std::any_of(plugins.begin(), plugins.end(), [](const ZorvRichTextPluginPtr &p) {
        return p->id() == QLatin1String(kMermaidDiagramPluginId);
    });
    if (config.enableMermaid && !hasDiagramPlugin && extensions.makeMermaidDiagramPlugin)
        plugins.push_back(extensions.makeMermaidDiagramPlugin());
    installZorvRichTextPlugins(context, plugins);

    // The configuration wins over the plug-ins, and the plug-ins over the defaults.
    for (const auto &[type, renderer] : config.blockRenderers)
        b._blockRenderers->registerRenderer(type, renderer);
    for (const auto &[embedType, renderer] : config.blockEmbedRenderers)
        b._blockRenderers->registerEmbedRenderer(embedType, renderer);
    for (const auto &[embedType, renderer] : config.inlineEmbedRenderers)
        b._inlineEmbedRenderers->setRenderer(embedType, renderer);

    b._slashMenuRegistry->registerAll(config.slashItems);

    ZorvRichTextController &controller = *b._controller;
    // The outline controller has to come before find and replace, which receives a raw pointer to
    // it. With the outline disabled that pointer is null.
    if (config.enableOutline)
        b._outlineController = std::make_unique<ZorvOutlineController>(controller);
    if (config.enableFindReplace)
        b._findReplaceController =
            std::make_unique<ZorvFindReplaceController>(controller, b._outlineController.get());
    if (config.enableToolbar)
        b._toolbarController = std::make_unique<ToolbarController>(controller);
    if (config.enableDocumentStats)
        b._statsController = std::make_unique<ZorvDocumentStatsController>(controller);
    // Made last and without a switch in the configuration. It shares ownership of the registry
    // that was filled above.
    b._slashMenuController = std::make_unique<SlashMenuController>(controller, b._slashMenuRegistry);
    return bootstrap;
}

ZorvEditorBootstrap::~ZorvEditorBootstrap() { dispose(); }

EditorShortcutConfiguration ZorvEditorBootstrap::shortcutConfiguration() const {
    // The configuration's own shortcuts go last in the list, after the extras, and merge() gets
    // the sets in that order.
    std::vector<EditorShortcutConfiguration> all = _extraShortcutConfigurations;
    all.push_back(_configuration.shortcutConfiguration);
    return EditorShortcutConfiguration::merge(all);
}

// Throws instead of returning null, so the toolbar builders can use the reference directly. The
// kind only selects the builder name in the message.
ToolbarController &ZorvEditorBootstrap::requireToolbarController(ZorvDefaultToolbarKind kind) const {
    if (!_toolbarController) {
        const char *builder = kind == ZorvDefaultToolbarKind::desktop ? "buildDefaultDesktopToolbar"
                                                                       : "buildDefaultMobileToolbar";
        throw ZorvStateError(std::string("ZorvEditorBootstrap.") + builder +
                             " requires ZorvEditorConfiguration.enableToolbar=true. This bootstrap was created with "
                             "enableToolbar=false, so no ToolbarController is available.");
    }
    return *_toolbarController;
}

DocumentPtr ZorvEditorBootstrap::document() const { return _controller->document(); }

QString ZorvEditorBootstrap::toJson() const { return _controller->toJson(); }

// Optional controllers may not have been created, so each case tests its pointer. Disposing does
// not reset the pointer; the object itself lives until the bootstrap is destroyed.
void ZorvEditorBootstrap::disposeComponent(ZorvEditorComponent component) {
    switch (component) {
    case ZorvEditorComponent::toolbarController:
        if (_toolbarController)
            _toolbarController->dispose();
        break;
    case ZorvEditorComponent::statsController:
        if (_statsController)
            _statsController->dispose();
        break;
    case ZorvEditorComponent::findReplaceController:
        if (_findReplaceController)
            _findReplaceController->dispose();
        break;
    case ZorvEditorComponent::outlineController:
        if (_outlineController)
            _outlineController->dispose();
        break;
    case ZorvEditorComponent::slashMenuController:
        if (_slashMenuController)
            _slashMenuController->dispose();
        break;
    case ZorvEditorComponent::editorController:
        if (_controller)
            _controller->dispose();
        break;
    }
}

void ZorvEditorBootstrap::dispose() {
    if (_disposed)
        return;
    // Set before the loop, so a component that calls back into dispose() returns at once. It also
    // makes the destructor do nothing after an explicit dispose().
    _disposed = true;
    for (ZorvEditorComponent component : disposalOrder())
        disposeComponent(component);
}

} // namespace zorv::richtext
