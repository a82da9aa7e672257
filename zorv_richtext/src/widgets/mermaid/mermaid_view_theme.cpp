/*
 * Fills a complete colour scheme for light or dark mode, setting also the three roles that the
 * struct leaves optional, so a stock theme has no unset colour. Values are 0xAARRGGBB and fully
 * opaque; fontFamilies keeps its default in both.
 */
#include "widgets/mermaid/mermaid_view_theme.h"

namespace zorv::richtext::mermaid {

MermaidViewTheme MermaidViewTheme::light() {
    MermaidViewTheme theme;
    theme.isDark = false;
    theme.primary = 0xFF6750A4;
    theme.surface = 0xFFFEF7FF;
    theme.surfaceContainerHighest = 0xFFE6E0E9;
    theme.onSurface = 0xFF1D1B20;
    theme.outlineVariant = 0xFFCAC4D0;
    theme.onBackground = 0xFF1D1B20;
    theme.error = 0xFFB3261E;
    return theme;
}

MermaidViewTheme MermaidViewTheme::dark() {
    MermaidViewTheme theme;
    theme.isDark = true;
    theme.primary = 0xFFD0BCFF;
    theme.surface = 0xFF141218;
    theme.surfaceContainerHighest = 0xFF36343B;
    theme.onSurface = 0xFFE6E0E9;
    theme.outlineVariant = 0xFF49454F;
    theme.onBackground = 0xFFE6E0E9;
    theme.error = 0xFFF2B8B5;
    return theme;
}

} // namespace zorv::richtext::mermaid
