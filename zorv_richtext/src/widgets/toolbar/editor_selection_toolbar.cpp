// The editor view's side of the floating selection toolbar: the overlay is there only while
// the mobile selection interface is off, the editor may be edited, the toolbar mode is
// "selectionFloating" and a toolbar builder is set; it follows each frame's layout.
#include "widgets/zorv_rich_text_editor_p.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/widgets/default_desktop_toolbar.h"
#include "zorv_richtext/widgets/desktop_selection_toolbar_overlay.h"
#include "zorv_richtext/widgets/editor_tokens.h"

namespace zorv::richtext {

void ZorvRichTextEditor::Private::syncSelectionToolbar() {
    // After disposal no overlay may be created again.
    if (disposed)
        return;
    const bool wanted = !EditorTokens::shouldUseMobileSelectionUi(&q) && !settings.readOnly &&
                        settings.controller->permission() == ZorvEditorPermission::edit &&
                        settings.desktopToolbarMode == ZorvDesktopToolbarMode::selectionFloating &&
                        bool(settings.selectionToolbarBuilder);
    if (!wanted) {
        // Destroying the overlay also detaches it from the controller and the viewport and deletes
        // its card.
        selectionToolbar.reset();
        return;
    }
    ZorvDesktopSelectionToolbarOverlay::Configuration config;
    config.geometryRegistry = &registry;
    config.controller = settings.controller;
    config.container = q.viewport();
    Private *self = this;
    // The builder is looked up when content is needed, so the current settings are used without a
    // new configuration. The captured pointer requires that the overlay does not outlive this
    // object.
    config.toolbarBuilder = [self]() -> QWidget * {
        QWidget *built = self->settings.selectionToolbarBuilder ? self->settings.selectionToolbarBuilder() : nullptr;
        // Other toolbar widgets are passed on as built, and a null result stays null.
        if (auto *toolbar = dynamic_cast<ZorvDefaultDesktopToolbar *>(built))
            toolbar->setTheme(self->settings.theme);
        return built;
    };
    config.maxWidth = 720;
    config.edgeMargin = 8;
    config.selectionGap = 8;
    config.theme = settings.theme;
    if (!selectionToolbar) {
        selectionToolbar = std::make_unique<ZorvDesktopSelectionToolbarOverlay>(std::move(config));
        return;
    }
    const ZorvDesktopSelectionToolbarOverlay::Configuration &now = selectionToolbar->configuration();
    // The registry, viewport and measures are the same on each call, so just the controller and
    // theme are compared. This avoids a rebuild on syncs that change nothing.
    if (now.controller != config.controller || !(now.theme == config.theme))
        selectionToolbar->setConfiguration(std::move(config));
}

void ZorvRichTextEditor::Private::disposeSelectionToolbar() { selectionToolbar.reset(); }

void syncSelectionToolbarPlacement(ZorvRichTextEditor::Private &p) {
    // Moves the card after a layout without touching its configuration; there is nothing to do
    // while no overlay exists.
    if (p.selectionToolbar)
        p.selectionToolbar->handleChanged();
}

ZorvDesktopSelectionToolbarOverlay *ZorvRichTextEditor::selectionToolbarOverlay() const {
    // Null while the conditions for the floating toolbar are not met.
    return d->selectionToolbar.get();
}

} // namespace zorv::richtext
