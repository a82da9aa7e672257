/*
 * Converts colours between packed 32-bit values, hex text, QColor and real channels, and does the
 * blending and contrast arithmetic on them. Blends stay in real numbers; rounding to bytes is left
 * to toArgb32, on which equality and hex output also rest.
 */
#include "kit/theme/argb_color.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace zorv {
namespace {
// 0.6 gives 153; an out-of-range 1.2 gives 306 and is cut to 255.
int toByte(double channel) { return std::clamp(int(std::lround(channel * 255.0)), 0, 255); }
double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
} // namespace

ArgbColor ArgbColor::fromArgb32(std::uint32_t argb) {
    return {((argb >> 24) & 0xFF) / 255.0, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
            (argb & 0xFF) / 255.0};
}

ArgbColor ArgbColor::fromRgbWithAlpha(std::uint32_t rgb, double alpha) {
    return fromArgb32(0xFF000000u | rgb).withAlpha(alpha);
}

std::uint32_t ArgbColor::toArgb32() const {
    return (std::uint32_t(toByte(a)) << 24) | (std::uint32_t(toByte(r)) << 16) | (std::uint32_t(toByte(g)) << 8) |
           std::uint32_t(toByte(b));
}

QColor ArgbColor::toQColor() const {
    QColor c;
    c.setRgbF(float(r), float(g), float(b), float(a));
    return c;
}

namespace color_math {

ArgbColor lerp(const ArgbColor &x, const ArgbColor &y, double t) {
    return {clamp01(x.a + (y.a - x.a) * t), clamp01(x.r + (y.r - x.r) * t), clamp01(x.g + (y.g - x.g) * t),
            clamp01(x.b + (y.b - x.b) * t)};
}

// The arguments are swapped because lerp's t counts towards its second colour: w = 0.25 gives a
// quarter of a.
ArgbColor mix(const ArgbColor &a, const ArgbColor &b, double w) { return lerp(b, a, clamp01(w)); }

double relativeLuminance(const ArgbColor &c) {
    // Undoes the sRGB curve, since the weights apply to linear light: a channel of 0.5 counts as
    // about 0.21.
    auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}

ArgbColor onColor(const ArgbColor &c) {
    return relativeLuminance(c) > 0.54 ? ArgbColor::fromArgb32(0xFF111111) : ArgbColor::fromArgb32(0xFFFFFFFF);
}

QString colorToHex(const ArgbColor &c) {
    return QStringLiteral("#%1").arg(c.toArgb32() & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
}

ArgbColor parseHexColor(const std::optional<QString> &text, const ArgbColor &fallback) {
    if (!text)
        return fallback;
    static const QRegularExpression hex(QStringLiteral("^#[0-9a-fA-F]{6}$"));
    // Trimming must come first, as the anchored pattern allows no space. After a match the hex
    // conversion cannot fail.
    const QString t = text->trimmed();
    if (!hex.match(t).hasMatch())
        return fallback;
    return ArgbColor::fromArgb32(0xFF000000u | t.mid(1).toUInt(nullptr, 16));
}

} // namespace color_math
} // namespace zorv
