#pragma once
// The phone chat page's colours, derived from the theme at every build: accents blended
// towards fixed tints and fixed surfaces in dark mode, fixed monochrome colours for a grey
// theme; and the chat theme, the app's colour scheme with the palette's values, in which the
// page's header, list and composer are shown.
#include "kit/theme/color_scheme.h"

#include <QColor>

class QWidget;

namespace zorv {

struct MobileChatPalette {
    static constexpr double kNeutralSaturation = 0.12;

    bool isDark = false;
    bool isMonochrome = false;
    QColor background, surface, surfaceMuted, text, textSecondary, textMuted, hairline;
    QColor accent, accentSoft, onAccent, accentSecondary, accentTertiary;
    QColor error, errorSoft, statusAccent, shadow;

    static MobileChatPalette of(const ColorScheme &scheme);
    // The palette of the chat theme built over the scheme of `context`'s window: what the
    // header, the list and the composer use.
    static MobileChatPalette inner(const QWidget *context);
    // The far end of the send button's gradient.
    QColor primaryGradientEnd() const;
    // HSL saturation below 0.12.
    static bool isNeutral(const QColor &color);
    // `a` blended towards `b` by `t` clamped to 0..1, fully opaque.
    static QColor mix(const QColor &a, const QColor &b, double t);
    // The app scheme with the palette's values.
    static ColorScheme buildChatTheme(const ColorScheme &scheme, const MobileChatPalette &palette);
};

} // namespace zorv
