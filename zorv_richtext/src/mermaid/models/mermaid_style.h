#pragma once
// How a diagram is painted: background, default node style, edge style, class styles and
// the theme mode. Styles are immutable values; the four themes are shared constants, handed
// out as shared pointers because views compare styles by identity.
#include "mermaid/models/mermaid_diagram_data.h"

#include <QHash>

#include <memory>

namespace zorv::richtext::mermaid {

struct EdgeStyle {
    QRgb lineColor = 0xFF9E9E9E;
    double strokeWidth = 1.5;
    double labelFontSize = 12;

    friend bool operator==(const EdgeStyle &, const EdgeStyle &) = default;
};

struct MermaidStyle {
    QRgb backgroundColor = 0xFF1E1E1E;
    NodeStyle nodeStyle;
    EdgeStyle edgeStyle;
    double nodeSpacing = 50;
    double rankSpacing = 50;
    double padding = 20;
    MermaidThemeMode themeMode = MermaidThemeMode::dark;
    QHash<QString, NodeStyle> classStyles;

    // The class style of that name when there is one, else the default node style.
    const NodeStyle &getNodeStyle(const std::optional<QString> &className) const;

    static std::shared_ptr<const MermaidStyle> forest();
    static std::shared_ptr<const MermaidStyle> neutral();
    static std::shared_ptr<const MermaidStyle> light();
    static std::shared_ptr<const MermaidStyle> dark();

    friend bool operator==(const MermaidStyle &, const MermaidStyle &) = default;
};
using MermaidStylePtr = std::shared_ptr<const MermaidStyle>;

// Trimmed and lower-cased: "forest", "neutral" and "light" pick those themes, any other
// name ("default" and "dark" among them) the dark theme.
MermaidStylePtr mermaidStyleForTheme(const QString &themeName);

// The colour with its alpha replaced by round(opacity x 255), the opacity clamped to 0..1
// (a NaN opacity counts as 0).
QRgb mermaidColorWithOpacity(QRgb color, double opacity);

} // namespace zorv::richtext::mermaid
