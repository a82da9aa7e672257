/*
 * Looks up the current desktop theme on each call, so a colour follows the theme in force when it
 * is asked for.
 */
#include "view/desktop/note/card/desktop_note_colors.h"

#include "theme/desktop_theme_context.h"
#include "widgets/desktop/desktop_layout_tokens.h"

namespace zorv {

QColor DesktopNoteColors::line(double alpha) {
    return DesktopLayoutTokens::neutralLineColor(currentDesktopTheme(), alpha);
}

QColor DesktopNoteColors::surfaceMix(double surfaceWeight) {
    return DesktopLayoutTokens::neutralSurfaceMixColor(currentDesktopTheme(), surfaceWeight);
}

} // namespace zorv
