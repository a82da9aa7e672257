#pragma once
// A colour as four real channels (alpha, red, green, blue) from 0 to 1 in sRGB,
// and the colour arithmetic shared by the presets and the colour schemes.
#include <QColor>
#include <QString>

#include <cstdint>
#include <optional>

namespace zorv {

struct ArgbColor {
    double a = 1, r = 0, g = 0, b = 0;

    // Each byte divided by 255.
    static ArgbColor fromArgb32(std::uint32_t argb);
    // An opaque colour from 0xRRGGBB with an alpha given as a fraction.
    static ArgbColor fromRgbWithAlpha(std::uint32_t rgb, double alpha);
    // Alpha in bits 31-24, red 23-16, green 15-8, blue 7-0, each the nearest whole byte.
    std::uint32_t toArgb32() const;
    QColor toQColor() const;
    static ArgbColor fromQColor(const QColor &c) { return fromArgb32(c.rgba()); }

    ArgbColor withAlpha(double alpha) const { return {alpha, r, g, b}; }
    // Opacity multiplies the alpha channel.
    ArgbColor withOpacity(double opacity) const { return {a * opacity, r, g, b}; }

    bool operator==(const ArgbColor &o) const { return toArgb32() == o.toArgb32(); }
    bool operator!=(const ArgbColor &o) const { return !(*this == o); }
};

namespace color_math {
// Each channel a + (b - a) * t, clamped to 0..1; t itself is not clamped.
ArgbColor lerp(const ArgbColor &a, const ArgbColor &b, double t);
// w parts of a and (1 - w) parts of b, w clamped to 0..1.
ArgbColor mix(const ArgbColor &a, const ArgbColor &b, double w);
// WCAG 2.0 relative luminance.
double relativeLuminance(const ArgbColor &c);
// #111111 above a luminance of 0.54, else #FFFFFF.
ArgbColor onColor(const ArgbColor &c);
// "#RRGGBB", upper case, alpha dropped.
QString colorToHex(const ArgbColor &c);
// The opaque colour of "#RRGGBB" (white space around it ignored), else the fallback.
ArgbColor parseHexColor(const std::optional<QString> &text, const ArgbColor &fallback);
} // namespace color_math

} // namespace zorv
