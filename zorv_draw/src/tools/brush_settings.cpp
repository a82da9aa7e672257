/*
 * Holds the current brush and derives the paint styles that the drawing tools use.
 */
#include "zorv_draw/tools/brush_settings.h"

namespace zorv::draw {

BrushSettings BrushSettings::copyWith(std::optional<Argb> newColor, std::optional<Argb> newFill,
                                      std::optional<double> newOpacity) const {
    // Starts from a full copy, so an empty argument keeps the old value; passing nullopt for the
    // fill keeps the fill.
    BrushSettings b = *this;
    if (newColor)
        b.color = *newColor;
    if (newFill)
        b.fillColor = newFill;
    if (newOpacity)
        b.opacity = *newOpacity;
    return b;
}

PaintStyle BrushSettings::strokeStyle() const {
    return PaintStyle{color, width, opacity, StrokeJoin::round, PaintingStyle::stroke};
}

std::optional<PaintStyle> BrushSettings::fillStyle() const {
    // No fill colour means no style at all, which tells callers to leave the shape unfilled.
    if (!fillColor)
        return std::nullopt;
    return PaintStyle{*fillColor, 0.0, opacity, StrokeJoin::round, PaintingStyle::fill};
}

} // namespace zorv::draw
