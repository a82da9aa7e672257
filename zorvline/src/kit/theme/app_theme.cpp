/*
 * Turns the theme settings into an AppTheme, then derives from it the Qt palette, body font, style
 * sheet and the ThemeColours snapshot. In build the colour scheme comes first, because brightness,
 * desktop palette and the derived colours are all picked from its result. ThemeColours::of
 * flattens a theme into plain QColors, and lerp blends two such snapshots. Font settings pass
 * through setFontOf in both build and fontOf, so the two agree.
 */
#include "kit/theme/app_theme.h"

#include "kit/theme/theme_service.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>

#include <cmath>

namespace zorv {
namespace {
// Rounds each channel to a byte. fromRgba keeps the alpha, which the QColor constructor taking a
// QRgb would ignore.
QColor q(const ArgbColor &c) { return QColor::fromRgba(c.toArgb32()); }
// A font size of 16 is scale 1. A setting of 20 gives 1.25, which font() turns into 14 * 1.25 =
// 17.5, so 18 pixels.
void setFontOf(const ThemeService &service, AppTheme &t) {
    t.fontFamily = service.fontFamily.value_or(QStringLiteral("OppoSans"));
    t.textScaleFactor = service.fontSize / 16.0;
}
// Alpha is written as a byte, not as a web CSS fraction: opacity 0.6 comes out as 153.
QString css(const QColor &c) { return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha()); }
} // namespace

// An empty optional compares unequal to both strings, so an unset setting ends at the platform's
// brightness too. The match is case-sensitive.
Brightness AppTheme::resolveBrightness(const std::optional<QString> &setting, Brightness platform) {
    if (setting == u"dark")
        return Brightness::dark;
    if (setting == u"light")
        return Brightness::light;
    return platform;
}

Brightness AppTheme::platformBrightness() {
    // The style's standard palette is read rather than the application's, so a palette the
    // application has set does not feed back into the answer. Without a style, white stands in and
    // the result is light.
    const QColor window = QApplication::style() ? QApplication::style()->standardPalette().color(QPalette::Window)
                                                : QColor(Qt::white);
    return window.lightness() < 128 ? Brightness::dark : Brightness::light;
}

AppTheme AppTheme::build(ThemeService &service, Brightness platform) {
    AppTheme t;
    AppColorSchemes schemes(service);
    // This may write to the service, which is why build takes it non-const.
    t.scheme = schemes.buildColorScheme(resolveBrightness(service.brightness, platform));
    t.brightness = t.scheme.brightness;
    t.desktopPalette = schemes.desktopThemePaletteFor(t.brightness);
    setFontOf(service, t);
    t.dividerColor = q(t.scheme.outlineVariant.withOpacity(0.6));
    t.frameBorderColor = q(t.scheme.outlineVariant);
    const bool dark = t.brightness == Brightness::dark;
    // The desktop palette is empty when no preset is chosen; the fixed greys and the scheme's
    // outline variant then fill in.
    t.neutralBackground = t.desktopPalette ? q(t.desktopPalette->surfaceRaised) : (dark ? QColor(0xFF242424) : QColor(Qt::white));
    t.lineColor = t.desktopPalette ? q(t.desktopPalette->line) : q(t.scheme.outlineVariant);
    return t;
}

// setColor without a group writes Active, Inactive and Disabled alike, so disabled widgets get the
// same colours here.
QPalette AppTheme::toPalette() const {
    QPalette p;
    const QColor text = q(scheme.onSurface);
    p.setColor(QPalette::Window, q(scheme.background));
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, q(scheme.surface));
    p.setColor(QPalette::AlternateBase, q(scheme.surfaceContainer));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, q(scheme.surfaceContainerHigh));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::ToolTipBase, neutralBackground);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, q(scheme.onSurfaceVariant));
    // Selected text keeps the ordinary text colour, so the accent is laid under it at 0.4 opacity
    // instead of solid.
    p.setColor(QPalette::Highlight, q(scheme.primary.withOpacity(0.4)));
    p.setColor(QPalette::HighlightedText, text);
    p.setColor(QPalette::Link, q(scheme.primary));
    p.setColor(QPalette::Mid, dividerColor);
    return p;
}

// Fills only the font fields of a default theme. No scheme is built, so the stored accent cannot
// change and a const service is enough.
QFont AppTheme::fontOf(const ThemeService &service) {
    AppTheme t;
    setFontOf(service, t);
    return t.font();
}

QFont AppTheme::font() const {
    QFont f;
    f.setFamilies({fontFamily, QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans")});
    // Qt rejects pixel sizes of zero or less, hence the floor of 1.
    f.setPixelSize(qMax(1, qRound(14 * textScaleFactor)));
    return f;
}

QString AppTheme::styleSheet() const {
    const QString primary = css(q(scheme.primary));
    // Frame shapes 4 and 5 are QFrame's HLine and VLine, the separator lines.
    return QStringLiteral("QMenu, QDialog { background: %1; border: 1px solid %2; border-radius: 8px; }"
                          "QSlider::handle { background: %3; } QSlider::sub-page { background: %3; }"
                          "QFrame[frameShape=\"4\"], QFrame[frameShape=\"5\"] { color: %4; }")
        .arg(css(neutralBackground), css(lineColor), primary, css(dividerColor));
}

ThemeColours ThemeColours::of(const AppTheme &theme) {
    ThemeColours c;
    c.palette = theme.toPalette();
    c.background = q(theme.scheme.background);
    c.frameBorder = theme.frameBorderColor;
    c.appColor.primary = q(theme.scheme.primary);
    c.appColor.divider = theme.dividerColor;
    c.appColor.hint = theme.brightness == Brightness::dark ? QColor::fromRgba(0x99FFFFFF) : QColor::fromRgba(0x99000000);
    c.appColor.bodyMedium = q(theme.scheme.onSurface);
    c.appColor.dark = theme.brightness == Brightness::dark;
    c.desktop.brightness = theme.brightness;
    c.desktop.palette = theme.desktopPalette;
    c.desktop.error = q(theme.scheme.error);
    c.desktop.primary = q(theme.scheme.primary);
    c.desktop.canvas = c.background;
    return c;
}

QColor ThemeColours::lerp(const QColor &a, const QColor &b, double t) {
    // Rounds before clamping: 10 to 20 at t = 0.25 is 12.5, so 13. The clamp keeps a t outside
    // 0..1 from leaving the byte range.
    auto mix = [t](int x, int y) { return qBound(0, int(std::lround(x + (y - x) * t)), 255); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()), mix(a.alpha(), b.alpha()));
}

ThemeColours ThemeColours::lerp(const ThemeColours &a, const ThemeColours &b, double t) {
    // The ends return their input unchanged, so a finished animation holds exactly b.
    if (t <= 0)
        return a;
    if (t >= 1)
        return b;
    // Starting from b means that whatever is not blended below already has its final value.
    ThemeColours c = b;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto r = QPalette::ColorRole(role);
            c.palette.setColor(group, r, lerp(a.palette.color(group, r), b.palette.color(group, r), t));
        }
    c.background = lerp(a.background, b.background, t);
    c.frameBorder = lerp(a.frameBorder, b.frameBorder, t);
    c.appColor.primary = lerp(a.appColor.primary, b.appColor.primary, t);
    c.appColor.divider = lerp(a.appColor.divider, b.appColor.divider, t);
    c.appColor.hint = lerp(a.appColor.hint, b.appColor.hint, t);
    // With either side unset there is nothing to blend, and b's value stands.
    if (a.appColor.bodyMedium && b.appColor.bodyMedium)
        c.appColor.bodyMedium = lerp(*a.appColor.bodyMedium, *b.appColor.bodyMedium, t);
    // A flag cannot be blended; it flips at t = 0.5.
    c.appColor.dark = t < 0.5 ? a.appColor.dark : b.appColor.dark;
    c.desktop = DesktopTheme::lerp(a.desktop, b.desktop, t);
    return c;
}

} // namespace zorv
