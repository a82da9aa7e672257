#pragma once
// The brush the drawing tools take their styles from.
#include "zorv_draw/canvas/paint_style.h"

#include <optional>

namespace zorv::draw {

struct BrushSettings {
    // Unset until a colour is chosen: what the tools draw then follows the canvas's ink.
    StyleColor color;
    double width = 2.0;
    double opacity = 1.0; // 0 to 1, for stroke and fill alike
    std::optional<Argb> fillColor;

    // An absent value keeps the field; the width is carried over, and a fill colour cannot be
    // removed this way (build new settings for that).
    BrushSettings copyWith(std::optional<Argb> color = std::nullopt, std::optional<Argb> fillColor = std::nullopt,
                           std::optional<double> opacity = std::nullopt) const;
    // Colour, the brush width, opacity, round join, painting style stroke.
    PaintStyle strokeStyle() const;
    // None without a fill colour; otherwise the fill colour, width 0, the brush opacity, fill.
    std::optional<PaintStyle> fillStyle() const;

    bool operator==(const BrushSettings &) const = default;
};

} // namespace zorv::draw
