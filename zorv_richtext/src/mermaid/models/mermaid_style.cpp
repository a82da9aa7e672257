/*
 * Builds the four themes, picks one by name and resolves the node style for a class name. Each
 * theme is made once, on first use, and later calls hand out the same pointer, which keeps
 * comparison by identity working.
 */
#include "mermaid/models/mermaid_style.h"

#include <algorithm>
#include <cmath>

namespace zorv::richtext::mermaid {

namespace {

// Only colours and mode are set; spacing, padding, stroke widths and font sizes keep the defaults
// of the struct.
MermaidStylePtr makeMermaidTheme(QRgb background, QRgb fill, QRgb stroke, QRgb text, QRgb line, MermaidThemeMode mode) {
    auto style = std::make_shared<MermaidStyle>();
    style->backgroundColor = background;
    style->nodeStyle.fillColor = fill;
    style->nodeStyle.strokeColor = stroke;
    style->nodeStyle.textColor = text;
    style->edgeStyle.lineColor = line;
    style->themeMode = mode;
    return style;
}

} // namespace

// The reference points into this style, so it must not outlive the style.
const NodeStyle &MermaidStyle::getNodeStyle(const std::optional<QString> &className) const {
    if (className) {
        const auto it = classStyles.constFind(*className);
        if (it != classStyles.constEnd())
            return *it;
    }
    return nodeStyle;
}

MermaidStylePtr MermaidStyle::forest() {
    static const MermaidStylePtr theme =
        makeMermaidTheme(0xFFF1F8E9, 0xFFC8E6C9, 0xFF388E3C, 0xFF1B5E20, 0xFF4CAF50, MermaidThemeMode::light);
    return theme;
}

MermaidStylePtr MermaidStyle::neutral() {
    static const MermaidStylePtr theme =
        makeMermaidTheme(0xFFFAFAFA, 0xFFEEEEEE, 0xFF757575, 0xFF424242, 0xFF9E9E9E, MermaidThemeMode::light);
    return theme;
}

MermaidStylePtr MermaidStyle::light() {
    static const MermaidStylePtr theme =
        makeMermaidTheme(0xFFFFFFFF, 0xFFE3F2FD, 0xFF1976D2, 0xFF212121, 0xFF616161, MermaidThemeMode::light);
    return theme;
}

MermaidStylePtr MermaidStyle::dark() {
    static const MermaidStylePtr theme =
        makeMermaidTheme(0xFF1E1E1E, 0xFF2D2D2D, 0xFF64B5F6, 0xFFE0E0E0, 0xFF9E9E9E, MermaidThemeMode::dark);
    return theme;
}

MermaidStylePtr mermaidStyleForTheme(const QString &themeName) {
    // " Forest " becomes "forest" and matches; an empty name falls through to dark.
    const QString name = themeName.trimmed().toLower();
    if (name == QLatin1String("forest"))
        return MermaidStyle::forest();
    if (name == QLatin1String("neutral"))
        return MermaidStyle::neutral();
    if (name == QLatin1String("light"))
        return MermaidStyle::light();
    return MermaidStyle::dark();
}

QRgb mermaidColorWithOpacity(QRgb color, double opacity) {
    // std::clamp lets a NaN through, and converting that to int would be undefined.
    if (std::isnan(opacity))
        opacity = 0;
    const double clamped = std::clamp(opacity, 0.0, 1.0);
    // An opacity of 0.5 gives 127.5, rounded to 128, so 0xFF1976D2 becomes 0x801976D2.
    const int alpha = int(std::round(clamped * 255)); // half away from zero
    return (QRgb(alpha) << 24) | (color & 0x00FFFFFFu);
}

} // namespace zorv::richtext::mermaid
