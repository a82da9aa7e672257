#pragma once
// The program's theme of a brightness applied as its root view applies it: the kit's colours,
// the desktop theme and the application palette (fields draw their labels and text from the
// palette). Captures use it so that a dark picture shows what the dark program shows.
#include "kit/theme/app_theme.h"
#include "kit/theme/desktop_theme_context.h"
#include "kit/theme/theme_service.h"
#include "zorv_ui/app_color.h"

#include <QApplication>
#include <QPalette>
#include <QString>

#include <optional>

namespace zorv::kit_test {

inline void applyProgramTheme(Brightness brightness) {
    ThemeServiceImpl &service = themeService();
    service.brightness = brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
    const ThemeColours colours = ThemeColours::of(AppTheme::build(service, Brightness::light));
    ui::appColor().build(colours.appColor);
    DesktopThemeContext::instance().setTheme(colours.desktop);
    qApp->setPalette(colours.palette);
}

// Puts the light program theme back when it goes.
struct ProgramThemeScope {
    explicit ProgramThemeScope(Brightness brightness) { applyProgramTheme(brightness); }
    ~ProgramThemeScope() { applyProgramTheme(Brightness::light); }
};

} // namespace zorv::kit_test
