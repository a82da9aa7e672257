/*
 * Works out the accent and surface colours from the current theme on each call, so a caller that
 * stores one must ask again after a theme change.
 */
#include "features/doc/desktop/group/page/desktop_doc_colors.h"

#include "kit/theme/desktop_theme_context.h"
#include "features/note/ui/card/desktop_note_colors.h"
#include "kit/desktop/desktop_layout_tokens.h"

namespace zorv {

QColor DesktopDocColors::line(double alpha) { return DesktopNoteColors::line(alpha); }

QColor DesktopDocColors::accentSoft() {
    QColor c = DesktopLayoutTokens::primaryColor(currentDesktopTheme());
    // At 12% opacity the background shows through.
    c.setAlphaF(0.12);
    return c;
}

QColor DesktopDocColors::surfaceMix() {
    return DesktopLayoutTokens::neutralSurfaceMixColor(currentDesktopTheme(), 0.82);
}

} // namespace zorv
