#pragma once
// Value types and enumerations shared by the element kinds.
#include "zorv_draw/utils/geometry.h"

#include <QString>

#include <optional>

namespace zorv::draw {

// A colour as stored: 0xAARRGGBB.
using Argb = quint32;
constexpr Argb kBlack = 0xFF000000u;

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

    // Black, the given size, line height 1.2, no weight and no family.
    static TextStyle withDefaults(double fontSize) { return TextStyle{kBlack, fontSize, std::nullopt, 1.2, std::nullopt}; }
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
