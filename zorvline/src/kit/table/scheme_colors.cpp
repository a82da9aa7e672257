#include "kit/table/scheme_colors.h"

#include "shell/app/app_widget.h"
#include "kit/theme/desktop_theme_context.h"

#include <QWidget>

namespace zorv {

ColorScheme schemeOf(const QWidget *context) {
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        if (const auto *app = qobject_cast<const AppWidget *>(w)) {
            if (app->theme())
                return app->theme()->scheme;
            break;
        }
    }
    // Popups live on the window's overlay, beside the application's root view.
    if (context && context->window()) {
        if (const AppWidget *app = AppWidget::inWindow(context->window())) {
            if (app->theme())
                return app->theme()->scheme;
        }
    }
    const Brightness brightness = currentDesktopTheme().brightness;
    ColorScheme scheme = AppColorSchemes::buildDesktopPresetColorScheme(brightness, DesktopThemePresets::defaultPreset());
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
