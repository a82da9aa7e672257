#pragma once
// The stroke and fill style every drawn element carries.
#include "zorv_draw/elements/element_values.h"
#include "zorvline_shared/json.h"

#include <QBrush>
#include <QColor>
#include <QPen>

#include <optional>

class QPainter;

namespace zorv::draw {

enum class PaintingStyle { fill, stroke };
enum class StrokeJoin { miter, round, bevel };

// What a style paints with: its colour already carries the style's opacity as alpha.
struct Paint {
    QColor color;
    double strokeWidth = 2.0;
    StrokeJoin strokeJoin = StrokeJoin::round;
    PaintingStyle paintingStyle = PaintingStyle::stroke;

    QPen pen() const;     // round caps
    QBrush brush() const; // solid colour
    // Sets the painter's pen and brush: a stroke paint outlines, a fill paint fills.
    void applyTo(QPainter &painter) const;
};

struct PaintStyle {
    // Unset in a default style and when the stored style has no "color".
    StyleColor color;
    double strokeWidth = 2.0;
    double opacity = 1.0;
    StrokeJoin strokeJoin = StrokeJoin::round;
    PaintingStyle paintingStyle = PaintingStyle::stroke;
    // The stroke cap is always round; no operation sets another.

    struct Changes {
        std::optional<Argb> color;
        std::optional<double> strokeWidth;
        std::optional<double> opacity;
        std::optional<StrokeJoin> strokeJoin;
        std::optional<PaintingStyle> paintingStyle;
    };
    PaintStyle copyWith(const Changes &changes) const;
    // The style with its opacity multiplied, as an element's opacity applies to its styles.
    PaintStyle withOpacityFactor(double factor) const;
    PaintStyle withPaintingStyle(PaintingStyle s) const;
    // Colour alpha = opacity clamped to 0..1; the colour's own alpha is not used. An unset
    // colour paints in the canvas's ink.
    Paint toPaint() const;

    // {"color", "strokeWidth", "opacity", "paintingStyle"}; "color" only when set.
    Json toJson() const;
    // Missing keys take the defaults (no "color": unset); a key of another JSON type throws
    // JsonTypeError.
    static PaintStyle fromJson(const Json &object);
};

// A colour with its alpha replaced by opacity clamped to 0..1.
QColor colorWithOpacity(Argb color, double opacity);

} // namespace zorv::draw
