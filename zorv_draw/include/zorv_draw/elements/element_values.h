#pragma once
// Value types and enumerations shared by the element kinds.
#include "zorv_draw/utils/geometry.h"

#include <QString>

#include <optional>

namespace zorv::draw {

// A colour as stored: 0xAARRGGBB.
using Argb = quint32;
constexpr Argb kBlack = 0xFF000000u;

// A style's colour and whether one was given. An unset colour reads as black where a colour
// value is asked for, is painted in the canvas's ink (the theme's foreground) and is not
// stored, so a board keeps it unset; any colour assigned, black included, is set.
class StyleColor {
public:
    constexpr StyleColor() = default;
    constexpr StyleColor(Argb value) : _value(value), _set(true) {}
    constexpr operator Argb() const { return _value; }
    constexpr bool isSet() const { return _set; }
    // The colour, or the ink in effect when unset.
    Argb resolved() const;
    friend constexpr bool operator==(StyleColor a, StyleColor b) { return a._value == b._value && a._set == b._set; }
    // Against a plain colour: the colour as read (black when unset).
    friend constexpr bool operator==(StyleColor a, Argb b) { return a._value == b; }

private:
    Argb _value = kBlack;
    bool _set = false;
};

// The colour unset strokes and texts are painted in on this thread: black unless a canvas
// painting its elements says otherwise for the time of a `ScopedCanvasInk`.
Argb canvasInk();
class ScopedCanvasInk {
public:
    explicit ScopedCanvasInk(Argb ink);
    ~ScopedCanvasInk();
    ScopedCanvasInk(const ScopedCanvasInk &) = delete;
    ScopedCanvasInk &operator=(const ScopedCanvasInk &) = delete;

private:
    Argb _outer;
};

enum class TextAlign { left, right, center, justify, start, end };
enum class BoxFit { fill, contain, cover, fitWidth, fitHeight, none, scaleDown };
enum class ClipBehavior { none, hardEdge, antiAlias, antiAliasWithSaveLayer };
enum class CanvasWidgetScaleMode { layoutScale, paintScale, fixedScreenSize };
enum class CanvasWidgetRenderMode { live, snapshot };
enum class ShapeConnectionPointKind { center, edge, corner, body };

// The plain value names used in JSON ("center", "contain", "hardEdge" ...).
QString nameOf(TextAlign value);
QString nameOf(BoxFit value);
QString nameOf(ClipBehavior value);
QString nameOf(CanvasWidgetScaleMode value);
QString nameOf(CanvasWidgetRenderMode value);
QString nameOf(ShapeConnectionPointKind value);
std::optional<TextAlign> textAlignFromName(const QString &name);
std::optional<BoxFit> boxFitFromName(const QString &name);
std::optional<ClipBehavior> clipBehaviorFromName(const QString &name);

// Text forms "TextAlign.center" and so on.
QString toString(TextAlign value);
QString toString(BoxFit value);
QString toString(ClipBehavior value);
QString toString(CanvasWidgetScaleMode value);
QString toString(CanvasWidgetRenderMode value);
QString toString(ShapeConnectionPointKind value);

// A font: every part may be unset, and each user says what stands in for it.
struct TextStyle {
    std::optional<Argb> color;
    std::optional<double> fontSize;
    std::optional<int> fontWeight; // 100 to 900
    std::optional<double> height;  // line height as a multiple of the font size
    std::optional<QString> fontFamily;

    // No colour (the canvas's ink), the given size, line height 1.2, no weight and no family.
    static TextStyle withDefaults(double fontSize) { return TextStyle{std::nullopt, fontSize, std::nullopt, 1.2, std::nullopt}; }
    TextStyle withFontSize(double size) const {
        TextStyle s = *this;
        s.fontSize = size;
        return s;
    }
    bool operator==(const TextStyle &) const = default;
};

// The font size of the default label and text styles.
constexpr double kShapeLabelFontSize = 16;
constexpr double kConnectorLabelFontSize = 14;
constexpr double kTextFontSize = 24;

} // namespace zorv::draw
