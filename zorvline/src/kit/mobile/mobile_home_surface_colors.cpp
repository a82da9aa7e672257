#include "kit/mobile/mobile_home_surface_colors.h"

#include "kit/theme/color_scheme.h"
#include "kit/theme/desktop_theme_context.h"
#include "kit/table/scheme_colors.h"

#include <QWidget>

#include <array>
#include <memory>

namespace zorv {

QColor MobileHomeSurfaceColors::pageBackground(const QWidget *context) {
    const ColorScheme s = schemeOf(context);
    const QColor lowest = schemeColor(s.surfaceContainerLowest);
    return lowest.isValid() && lowest.alpha() > 0 ? lowest : schemeColor(s.surface);
}

QColor MobileHomeSurfaceColors::cardSurface(const QWidget *context) { return schemeColor(schemeOf(context).surface); }

namespace {
// The colours that tell one scheme from another.
std::array<QRgb, 5> schemeKey(const QWidget *widget) {
    const ColorScheme s = schemeOf(widget);
    return {schemeColor(s.surface).rgba(), schemeColor(s.onSurface).rgba(), schemeColor(s.primary).rgba(),
            schemeColor(s.outlineVariant).rgba(), schemeColor(s.onSurfaceVariant).rgba()};
}
} // namespace

void followColorScheme(QWidget *widget, std::function<void()> apply) {
    // The desktop theme changes with every step of a theme change's animation; the scheme a
    // widget reads changes once, at its start.
    auto last = std::make_shared<std::array<QRgb, 5>>(schemeKey(widget));
    QObject::connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, widget,
                     [widget, last, apply = std::move(apply)] {
                         const std::array<QRgb, 5> now = schemeKey(widget);
                         if (now == *last)
                             return;
                         *last = now;
                         apply();
                     });
}

} // namespace zorv
