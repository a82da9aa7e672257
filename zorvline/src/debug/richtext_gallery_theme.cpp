/*
 * Starts from the editor's built-in light or dark theme, picked by the application's brightness,
 * and overwrites a set of its colours with those of the application's scheme. Any field not
 * assigned below keeps the built-in value for that brightness, so a dark page falls back to dark
 * colours.
 */
#include "debug/richtext_gallery_theme.h"

#include "kit/theme/app_theme.h"

namespace zorv {

richtext::EditorTheme richTextGalleryEditorTheme(const AppTheme &app) {
    using richtext::EditorTheme;
    const ColorScheme &s = app.scheme;
    EditorTheme theme = app.brightness == Brightness::dark ? EditorTheme::dark() : EditorTheme::light();
    theme.isDark = app.brightness == Brightness::dark;
    theme.primary = s.primary.toQColor();
    theme.primaryContainer = s.primaryContainer.toQColor();
    theme.onPrimaryContainer = s.onPrimaryContainer.toQColor();
    theme.secondary = s.secondary.toQColor();
    theme.tertiary = s.tertiary.toQColor();
    theme.tertiaryContainer = s.tertiaryContainer.toQColor();
    theme.surface = s.surface.toQColor();
    theme.surfaceContainer = s.surfaceContainer.toQColor();
    theme.onSurface = s.onSurface.toQColor();
    theme.onSurfaceVariant = s.onSurfaceVariant.toQColor();
    theme.outline = s.outline.toQColor();
    theme.outlineVariant = s.outlineVariant.toQColor();
    return theme;
}

} // namespace zorv
