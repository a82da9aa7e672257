#pragma once
// The desktop theme that the desktop views are built from: the brightness, the
// palette of the chosen desktop preset (none when no preset is chosen) and the
// few colours of the application theme that the design kit reads. The root view
// refreshes the shared holder on every theme build and on every frame of a
// theme change; views repaint on `changed`.
#include "kit/theme/theme_presets.h"

#include <QColor>
#include <QObject>

#include <optional>

namespace zorv {

struct DesktopTheme {
    Brightness brightness = Brightness::light;
    std::optional<DesktopThemePalette> palette;
    QColor error = QColor(0xFFB3261E);   // the colour scheme's error colour
    QColor primary = QColor(0xFF2196F3); // the colour scheme's primary colour (not the palette's)
    QColor canvas = QColor(0xFFFFFFFF);  // behind the pages

    bool isDark() const { return brightness == Brightness::dark; }
    // The toolkit theme's hover colour: black at 0.04, white at 0.04 when dark.
    QColor hoverColor() const;

    // A theme of that brightness without palette, with the default colour scheme's colours.
    static DesktopTheme of(Brightness brightness, std::optional<DesktopThemePalette> palette = std::nullopt);
    // One frame of a change from a to b: colours move channel by channel; the brightness
    // switches half-way, and a palette appearing or going away with it.
    static DesktopTheme lerp(const DesktopTheme &a, const DesktopTheme &b, double t);

    bool operator==(const DesktopTheme &other) const;
};

class DesktopThemeContext : public QObject {
    Q_OBJECT
public:
    static DesktopThemeContext &instance();
    const DesktopTheme &theme() const { return _theme; }
    // Signals `changed` when the theme differs from the one held.
    void setTheme(const DesktopTheme &theme);

Q_SIGNALS:
    void changed();

private:
    DesktopTheme _theme;
};

// The current desktop theme: the build context of the desktop views.
inline const DesktopTheme &currentDesktopTheme() { return DesktopThemeContext::instance().theme(); }

} // namespace zorv
