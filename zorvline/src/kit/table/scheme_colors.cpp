/*
 * Finds the colour scheme for a widget by trying its ancestors, then its window, then the current
 * desktop theme, and turns scheme colours into QColor values.
 */
#include "kit/table/scheme_colors.h"

#include "kit/theme/desktop_theme_context.h"
#include "kit/theme/theme_root.h"

#include <QWidget>

namespace zorv {

ColorScheme schemeOf(const QWidget *context) {
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        if (const ThemeRoot *root = ThemeRoot::of(w)) {
            if (root->theme())
                return root->theme()->scheme;
            // A root without a theme ends the climb, but the lookup by window still gets its turn.
            break;
        }
    }
    // Popups live on the window's overlay, beside the application's root view.
    if (context && context->window()) {
        if (const ThemeRoot *root = ThemeRoot::inWindow(context->window())) {
            if (root->theme())
                return root->theme()->scheme;
        }
    }
    const Brightness brightness = currentDesktopTheme().brightness;
    ColorScheme scheme = AppColorSchemes::buildDesktopPresetColorScheme(brightness, DesktopThemePresets::defaultPreset());
    // Apart from the brightness, primary alone follows the current desktop theme; the other
    // colours are the default preset's.
    scheme.primary = ArgbColor::fromQColor(currentDesktopTheme().primary);
    return scheme;
}

QColor schemeColor(const ArgbColor &color, std::optional<double> alpha) {
    QColor c = color.toQColor();
    if (alpha)
        c.setAlphaF(float(*alpha));
    return c;
}

} // namespace zorv
