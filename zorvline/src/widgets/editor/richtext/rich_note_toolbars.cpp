#include "widgets/editor/richtext/rich_note_toolbars.h"

#include "zorv_richtext/integration/zorv_editor_bootstrap.h"
#include "zorv_richtext/widgets/default_desktop_toolbar.h"
#include "zorv_richtext/widgets/default_mobile_toolbar.h"
#include "zorv_richtext/widgets/editor_theme.h"

namespace zorv {

richtext::ZorvDefaultDesktopToolbarActions richNoteDesktopToolbarActions() {
    // Every unavailable entry is left out; the pickers fill the image and video actions.
    richtext::ZorvDefaultDesktopToolbarActions actions;
    actions.imageUnavailablePolicy = richtext::ZorvDefaultDesktopToolbarUnavailablePolicy::hide;
    actions.videoUnavailablePolicy = richtext::ZorvDefaultDesktopToolbarUnavailablePolicy::hide;
    actions.fileUnavailablePolicy = richtext::ZorvDefaultDesktopToolbarUnavailablePolicy::hide;
    actions.embedUnavailablePolicy = richtext::ZorvDefaultDesktopToolbarUnavailablePolicy::hide;
    return actions;
}

QWidget *buildRichNoteDesktopToolbar(const richtext::ZorvEditorBootstrap &bootstrap, const richtext::EditorTheme &theme) {
    if (!bootstrap.toolbarController())
        return nullptr;
    return bootstrap.buildDefaultDesktopToolbar(richNoteDesktopToolbarActions(),
                                                richtext::ZorvDefaultDesktopToolbarStyle::noteBar(), theme);
}

QWidget *buildRichNoteMobileToolbar(const richtext::ZorvEditorBootstrap &bootstrap, const richtext::EditorTheme &theme) {
    if (!bootstrap.toolbarController())
        return nullptr;
    return bootstrap.buildDefaultMobileToolbar(richtext::ZorvDefaultMobileToolbarActions{}, theme);
}

} // namespace zorv
