#include "widgets/editor/richtext/rich_note_toolbars.h"

#include "zorv_richtext/integration/zorv_editor_bootstrap.h"
#include "zorv_richtext/widgets/editor_theme.h"

namespace zorv {

QWidget *buildRichNoteDesktopToolbar(const richtext::ZorvEditorBootstrap &bootstrap, const richtext::EditorTheme &) {
    if (!bootstrap.toolbarController())
        return nullptr;
    return nullptr;
}

QWidget *buildRichNoteMobileToolbar(const richtext::ZorvEditorBootstrap &bootstrap, const richtext::EditorTheme &) {
    if (!bootstrap.toolbarController())
        return nullptr;
    return nullptr;
}

} // namespace zorv
