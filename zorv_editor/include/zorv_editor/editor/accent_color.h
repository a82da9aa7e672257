#pragma once
// A named colour with up to seven shades around its "normal" one. A missing shade falls back
// to its neighbour nearer "normal" with the opacity replaced (dark 0.9, darker 0.8, darkest 0.7;
// light 0.9, lighter 0.8, lightest 0.7). Colours are 32-bit ARGB.
#include <QString>

#include <cstddef>
#include <map>

namespace zorv::editor {

class AccentColor {
public:
    using Swatch = std::map<QString, quint32>;

    // Throws std::invalid_argument when the swatch has no "normal" shade.
    explicit AccentColor(Swatch swatch);

    // The key of the main shade: always "normal".
    QString primary() const { return QStringLiteral("normal"); }
    const Swatch &swatch() const { return _swatch; }

    quint32 darkest() const;
    quint32 darker() const;
    quint32 dark() const;
    quint32 normal() const;
    quint32 light() const;
    quint32 lighter() const;
    quint32 lightest() const;

    // Same shade names with the same colours.
    bool operator==(const AccentColor &other) const { return _swatch == other._swatch; }
    bool operator!=(const AccentColor &other) const { return !(*this == other); }

    // The primary key's hash combined with the shade map's by exclusive or.
    std::size_t hash() const;

private:
    quint32 shadeOr(const char *name, quint32 fallback, double alpha) const;

    Swatch _swatch;
};

// The colour with its opacity replaced by the given fraction of full opacity.
quint32 withAlphaFraction(quint32 argb, double fraction);

} // namespace zorv::editor

template <> struct std::hash<zorv::editor::AccentColor> {
    std::size_t operator()(const zorv::editor::AccentColor &color) const noexcept { return color.hash(); }
};
