/*
 * Builds the editor theme by starting from the light or dark preset and laying the colours of the
 * context's scheme over it, then scaling its text sizes.
 */
#include "parts/editor/widget/note_editor_theme.h"

#include "kit/theme/desktop_theme_context.h"
#include "kit/theme/text_scale.h"
#include "kit/table/scheme_colors.h"

namespace zorv {

richtext::EditorTheme noteEditorTheme(const QWidget *context) {
    using richtext::EditorTheme;
    const bool dark = currentDesktopTheme().isDark();
    const ColorScheme s = schemeOf(context);
    // Theme fields not assigned below keep the value of this preset, so the choice matters beyond
    // isDark.
    EditorTheme theme = dark ? EditorTheme::dark() : EditorTheme::light();
    theme.isDark = dark;
    theme.primary = s.primary.toQColor();
    theme.primaryContainer = s.primaryContainer.toQColor();
    theme.secondary = s.secondary.toQColor();
    theme.tertiary = s.tertiary.toQColor();
    theme.tertiaryContainer = s.tertiaryContainer.toQColor();
    theme.surface = s.surface.toQColor();
    theme.surfaceContainer = s.surfaceContainer.toQColor();
    theme.onSurface = s.onSurface.toQColor();
    theme.onSurfaceVariant = s.onSurfaceVariant.toQColor();
    theme.outline = s.outline.toQColor();
    theme.outlineVariant = s.outlineVariant.toQColor();
    // The editor's body, heading and code sizes grow with the text theme's.
    theme.bodyMedium.fontSize = theme.bodyMedium.fontSize.value_or(14) * textScale();
    // An unset size counts as 22 before scaling: a textScale() of 1.5 makes it 33.
    theme.titleLarge.fontSize = theme.titleLarge.fontSize.value_or(22) * textScale();
    return theme;
}

} // namespace zorv
