#pragma once
// The colour roles and text of the application theme that the diagram views read. The
// host fills it from its theme; light() and dark() are the stock schemes.
#include <QRgb>
#include <QStringList>

#include <optional>

namespace zorv::richtext::mermaid {

struct MermaidViewTheme {
    bool isDark = false;
    QRgb primary = 0xFF6750A4;
    QRgb surface = 0xFFFEF7FF;
    std::optional<QRgb> surfaceContainerHighest;
    QRgb onSurface = 0xFF1D1B20;
    std::optional<QRgb> outlineVariant;
    std::optional<QRgb> onBackground;
    QRgb error = 0xFFB3261E;
    QStringList fontFamilies{QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans")};

    static MermaidViewTheme light();
    static MermaidViewTheme dark();
};

} // namespace zorv::richtext::mermaid
