/*
 * Supplies note view colours from two sources: lines and surfaces follow the current desktop
 * theme, read anew at each call, while the mind map canvas follows the colour scheme of the widget
 * passed in.
 */
#include "features/note/ui/card/desktop_note_colors.h"

#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/table/scheme_colors.h"
#include "zorv_mindmap/widgets/mind_canvas_theme.h"

namespace zorv {

QColor DesktopNoteColors::line(double alpha) {
    return DesktopLayoutTokens::neutralLineColor(currentDesktopTheme(), alpha);
}

QColor DesktopNoteColors::surfaceMix(double surfaceWeight) {
    return DesktopLayoutTokens::neutralSurfaceMixColor(currentDesktopTheme(), surfaceWeight);
}

mindmap::MindCanvasTheme noteMindCanvasTheme(const QWidget *context) {
    // Supplies the fields not set below, so it must come before the overrides.
    mindmap::MindCanvasTheme theme = mindmap::MindCanvasTheme::fromPalette();
    const ColorScheme s = schemeOf(context);
    theme.surface = s.surface.toQColor();
    theme.surfaceContainerHighest = s.surfaceContainerHighest.toQColor();
    theme.primary = s.primary.toQColor();
    return theme;
}

} // namespace zorv
