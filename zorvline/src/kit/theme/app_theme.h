#pragma once
// The application theme the root view builds from the theme settings on
// every change: brightness, colour scheme, desktop palette, font and the
// derived colours of the frame, dividers and popups.
#include "kit/theme/color_scheme.h"
#include "kit/theme/desktop_theme_context.h"
#include "zorv_ui/app_color.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

#include <optional>

namespace zorv {

class ThemeService;

struct AppTheme {
    Brightness brightness = Brightness::light;
    ColorScheme scheme;
    std::optional<DesktopThemePalette> desktopPalette;
    QString fontFamily;
    double textScaleFactor = 1.0;
    QColor dividerColor;      // outline variant at opacity 0.6
    QColor neutralBackground; // popups, dialogs, sheets
    QColor lineColor;         // their 1-pixel border
    QColor frameBorderColor;  // outline variant

    // "dark" and "light" as stored; anything else follows the platform.
    static Brightness resolveBrightness(const std::optional<QString> &setting, Brightness platform);
    static Brightness platformBrightness();
    // May switch the stored accent (see AppColorSchemes).
    static AppTheme build(ThemeService &service, Brightness platform);

    QPalette toPalette() const;
    // Body text: 14 scaled by the text scale factor.
    QFont font() const;
    // The font of the theme the settings make, without the rest of it.
    static QFont fontOf(const ThemeService &service);
    QString styleSheet() const;
};

// The colours a theme change animates: the application palette, the frame and the kit's
// colour holder.
struct ThemeColours {
    QPalette palette;
    QColor background; // behind the pages
    QColor frameBorder;
    ui::AppColor::Theme appColor;
    DesktopTheme desktop; // what the desktop views read (DesktopThemeContext)

    static ThemeColours of(const AppTheme &theme);
    // Each channel straight from a to b; t in [0, 1].
    static ThemeColours lerp(const ThemeColours &a, const ThemeColours &b, double t);
    static QColor lerp(const QColor &a, const QColor &b, double t);
};

} // namespace zorv
