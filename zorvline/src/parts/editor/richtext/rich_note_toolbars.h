#pragma once
// The editor toolbars of the rich-text note views: the desktop view's bar (no surface, no
// bottom border, sides 8, no vertical margin) and the phone view's toolbar, with the
// note's image and video pickers as their insert actions.
class QWidget;

namespace zorv::richtext {
class ZorvEditorBootstrap;
struct EditorTheme;
struct ZorvDefaultDesktopToolbarActions;
} // namespace zorv::richtext

namespace zorv {

class ZorvRichContentController;

// The desktop toolbar's callbacks of the note views (built anew at each build).
richtext::ZorvDefaultDesktopToolbarActions richNoteDesktopToolbarActions(ZorvRichContentController *controller);
// None when the editor has no toolbar.
QWidget *buildRichNoteDesktopToolbar(const richtext::ZorvEditorBootstrap &bootstrap, const richtext::EditorTheme &theme,
                                     ZorvRichContentController *controller);
QWidget *buildRichNoteMobileToolbar(const richtext::ZorvEditorBootstrap &bootstrap, const richtext::EditorTheme &theme,
                                    ZorvRichContentController *controller);

} // namespace zorv
