/*
 * Looks up the shades of an accent colour by name in a swatch and derives the missing ones. Each
 * missing shade falls back to its neighbour one step nearer to normal, with a lower alpha. Both
 * chains end at normal, which the constructor therefore demands.
 */
#include "zorv_editor/editor/accent_color.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace zorv::editor {

quint32 withAlphaFraction(quint32 argb, double fraction) {
    const auto alpha = quint32(std::lround(255.0 * std::clamp(fraction, 0.0, 1.0)));
    // The old alpha is replaced, not scaled: a swatch with only normal 0xFF0078D4 gives darker
    // 0xCC0078D4, since 255 * 0.8 = 204 = 0xCC.
    return (alpha << 24) | (argb & 0x00FFFFFFu);
}

AccentColor::AccentColor(Swatch swatch) : _swatch(std::move(swatch)) {
    if (!_swatch.count(QStringLiteral("normal")))
        throw std::invalid_argument("an accent colour needs a \"normal\" shade");
}

quint32 AccentColor::shadeOr(const char *name, quint32 fallback, double alpha) const {
    const auto it = _swatch.find(QString::fromLatin1(name));
    return it != _swatch.end() ? it->second : withAlphaFraction(fallback, alpha);
}

quint32 AccentColor::normal() const { return _swatch.at(QStringLiteral("normal")); }
quint32 AccentColor::dark() const { return shadeOr("dark", normal(), 0.9); }
quint32 AccentColor::darker() const { return shadeOr("darker", dark(), 0.8); }
quint32 AccentColor::darkest() const { return shadeOr("darkest", darker(), 0.7); }
quint32 AccentColor::light() const { return shadeOr("light", normal(), 0.9); }
quint32 AccentColor::lighter() const { return shadeOr("lighter", light(), 0.8); }
quint32 AccentColor::lightest() const { return shadeOr("lightest", lighter(), 0.7); }

std::size_t AccentColor::hash() const {
    std::size_t shades = 0;
    // Multiplying by 31 makes the result depend on the order in which the swatch is iterated.
    for (const auto &[name, value] : _swatch)
        shades = shades * 31 + (qHash(name) ^ (std::size_t(value) * 0x9E3779B97F4A7C15ull));
    return qHash(primary()) ^ shades;
}

} // namespace zorv::editor
