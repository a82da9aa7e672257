#pragma once
// The colours and base text styles the editor view draws with: the colour roles of the
// App's scheme that the editor reads, and the two text styles it starts from. The App
// fills it from its theme; light() and dark() are the stock schemes.
#include "zorv_richtext/rendering/styled_text.h"

#include <QColor>

#include <optional>

namespace zorv::richtext {

struct EditorTheme {
    bool isDark = false;
    QColor primary;
    std::optional<QColor> primaryContainer;
    std::optional<QColor> onPrimaryContainer;
    QColor secondary;
    std::optional<QColor> tertiary;
    QColor tertiaryContainer;
    QColor surface;
    std::optional<QColor> surfaceContainer;
    QColor onSurface;
    std::optional<QColor> onSurfaceVariant;
    QColor outline;
    std::optional<QColor> outlineVariant;
    QColor onError;
    std::optional<QColor> onErrorContainer;
    QStringList fontFamilies;
    // The medium body style and the large title style of the text theme.
    TextStyleSpec bodyMedium;
    TextStyleSpec titleLarge;

    static EditorTheme light();
    static EditorTheme dark();

    friend bool operator==(const EditorTheme &, const EditorTheme &) = default;
};

} // namespace zorv::richtext
