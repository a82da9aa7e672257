#pragma once
// The application's colour scheme (the Material Design 3 colour roles plus a
// brightness) and the builders that make it from the theme settings.
#include "kit/theme/argb_color.h"
#include "kit/theme/theme_presets.h"

#include <optional>

namespace zorv {

class ThemeService;

struct ColorScheme {
    Brightness brightness = Brightness::light;
    ArgbColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    ArgbColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    ArgbColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    ArgbColor error, onError, errorContainer, onErrorContainer;
    ArgbColor surface, onSurface, surfaceDim, surfaceBright;
    ArgbColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh,
        surfaceContainerHighest;
    ArgbColor onSurfaceVariant, outline, outlineVariant, shadow, scrim, inverseSurface, onInverseSurface,
        inversePrimary;
    ArgbColor background, onBackground, surfaceVariant;
};

// The roles of the seed-generated scheme that the themed scheme takes.
struct SeedSchemeRoles {
    ArgbColor primary, onPrimary, secondary, onSecondary, tertiary, onTertiary, error, onError, errorContainer,
        onErrorContainer, inversePrimary;
};
// The dynamic-colour scheme of a seed in its content variant (standard contrast).
SeedSchemeRoles contentSchemeFromSeed(const ArgbColor &seed, Brightness brightness);

// The colour half of the root view's theme build.
class AppColorSchemes {
public:
    explicit AppColorSchemes(ThemeService &theme) : _theme(theme) {}

    ColorScheme buildColorScheme(Brightness requested);
    std::optional<DesktopThemePalette> desktopThemePaletteFor(Brightness brightness) const;

    static ColorScheme buildDesktopPresetColorScheme(Brightness brightness, const DesktopThemePreset &preset);
    // May switch the stored accent between white and black to suit the brightness.
    ColorScheme buildLegacyDesktopColorScheme(Brightness brightness);
    static ColorScheme buildThemedColorScheme(Brightness brightness, const ArgbColor &seed);
    static ColorScheme buildGreyColorScheme(Brightness brightness);
    static ColorScheme darkMonochromeScheme();
    static ColorScheme lightMonochromeScheme();
    static ArgbColor neutralTintedSurface(const ArgbColor &base, const ArgbColor &tint, Brightness brightness);
    static bool isColorMatch(const ArgbColor &color, std::uint32_t argb);
    static ArgbColor onColor(const ArgbColor &color) { return color_math::onColor(color); }
    static ColorScheme withNeutralColorSchemeLayers(ColorScheme scheme);

private:
    ThemeService &_theme;
};

} // namespace zorv
