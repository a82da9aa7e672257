/*
 * Builds, blends and compares theme values, and holds the process-wide theme and text scale. Both
 * setters ignore a value equal to the current one; otherwise they store it first and then emit the
 * same changed() signal, so a listener reads the new state but cannot tell a theme change from a
 * scale change.
 */
#include "theme/desktop_theme_context.h"
#include "moc_desktop_theme_context.cpp"

#include "theme/app_theme.h"
#include "theme/text_scale.h"

#include <algorithm>
#include <cmath>

namespace zorv {

QColor DesktopTheme::hoverColor() const { return isDark() ? QColor(255, 255, 255, 10) : QColor(0, 0, 0, 10); }

DesktopTheme DesktopTheme::of(Brightness brightness, std::optional<DesktopThemePalette> palette) {
    DesktopTheme t;
    t.brightness = brightness;
    t.palette = std::move(palette);
    if (brightness == Brightness::dark) {
        t.error = QColor(0xFFF2B8B5);
        t.primary = QColor(0xFF90CAF9);
        t.canvas = QColor(0xFF121212);
    }
    return t;
}

DesktopTheme DesktopTheme::lerp(const DesktopTheme &a, const DesktopTheme &b, double t) {
    if (t <= 0)
        return a;
    if (t >= 1)
        return b;
    // Brightness cannot be blended, so it flips halfway, with t = 0.5 already taking b. The
    // palette flips the same way unless both sides have one.
    DesktopTheme out = t < 0.5 ? a : b;
    if (a.palette && b.palette)
        out.palette = a.palette->lerp(&*b.palette, t);
    out.error = ThemeColours::lerp(a.error, b.error, t);
    out.primary = ThemeColours::lerp(a.primary, b.primary, t);
    out.canvas = ThemeColours::lerp(a.canvas, b.canvas, t);
    return out;
}

bool DesktopTheme::operator==(const DesktopTheme &other) const {
    return brightness == other.brightness && palette == other.palette && error == other.error &&
           primary == other.primary && canvas == other.canvas;
}

DesktopThemeContext &DesktopThemeContext::instance() {
    static DesktopThemeContext *context = new DesktopThemeContext; // lives as long as the process
    return *context;
}

void DesktopThemeContext::setTheme(const DesktopTheme &theme) {
    if (theme == _theme)
        return;
    _theme = theme;
    Q_EMIT changed();
}

namespace {
double gTextScale = 1.0;
} // namespace

double textScale() { return gTextScale; }

void setTextScale(double scale) {
    // Written as a negation so that NaN is refused along with zero and negative scales.
    if (!(scale > 0) || scale == gTextScale)
        return;
    gTextScale = scale;
    Q_EMIT DesktopThemeContext::instance().changed();
}

// Never below one pixel: 0.4 at scale 1.0 rounds to 0 and is raised to 1.
int scaledTextPixels(double pixels) { return std::max(1, int(std::lround(pixels * gTextScale))); }

} // namespace zorv
