/*
 * Builds a complete ColorScheme for a requested brightness, from a desktop preset when the
 * settings name one and otherwise from the stored accent, by way of a monochrome, grey or
 * seed-generated scheme. Every path ends in withNeutralColorSchemeLayers, so backgrounds, surfaces
 * and outlines depend on brightness alone and the schemes differ only in the remaining roles. The
 * accent path can write back through the held ThemeService reference, so the service must outlive
 * the AppColorSchemes object.
 */
#include "kit/theme/color_scheme.h"

#include "kit/theme/theme_service.h"

namespace zorv {
namespace {
ArgbColor c(std::uint32_t argb) { return ArgbColor::fromArgb32(argb); }

// The fixed schemes: only their roles outside the neutral layers have effect.
struct FixedRoles {
    // The brace lists further down fill these members by position. They all have one type, so a
    // changed order would still compile and silently put colours in the wrong roles.
    std::uint32_t primary, onPrimary, primaryContainer, onPrimaryContainer, secondary, onSecondary,
        secondaryContainer, onSecondaryContainer, tertiary, onTertiary, tertiaryContainer, onTertiaryContainer, error,
        onError, errorContainer, onErrorContainer, shadow, scrim, inversePrimary;
};

ColorScheme fromFixed(Brightness b, const FixedRoles &f) {
    ColorScheme s;
    // Must be set before the final call, which reads it to choose between the dark and light
    // layers.
    s.brightness = b;
    s.primary = c(f.primary);
    s.onPrimary = c(f.onPrimary);
    s.primaryContainer = c(f.primaryContainer);
    s.onPrimaryContainer = c(f.onPrimaryContainer);
    s.secondary = c(f.secondary);
    s.onSecondary = c(f.onSecondary);
    s.secondaryContainer = c(f.secondaryContainer);
    s.onSecondaryContainer = c(f.onSecondaryContainer);
    s.tertiary = c(f.tertiary);
    s.onTertiary = c(f.onTertiary);
    s.tertiaryContainer = c(f.tertiaryContainer);
    s.onTertiaryContainer = c(f.onTertiaryContainer);
    s.error = c(f.error);
    s.onError = c(f.onError);
    s.errorContainer = c(f.errorContainer);
    s.onErrorContainer = c(f.onErrorContainer);
    s.shadow = c(f.shadow);
    s.scrim = c(f.scrim);
    s.inversePrimary = c(f.inversePrimary);
    return AppColorSchemes::withNeutralColorSchemeLayers(s);
}
} // namespace

// Works on its own copy and reads nothing from it but the brightness. Any neutral role set
// beforehand is overwritten, while accents, error roles, shadow, scrim and inversePrimary pass
// through.
ColorScheme AppColorSchemes::withNeutralColorSchemeLayers(ColorScheme s) {
    const bool dark = s.brightness == Brightness::dark;
    // The dark value comes first, the light one second.
    auto pick = [dark](std::uint32_t d, std::uint32_t l) { return c(dark ? d : l); };
    s.background = pick(0xFF111111, 0xFFF6F6F6);
    s.onBackground = s.onSurface = pick(0xFFF2F2F2, 0xFF202020);
    s.surface = pick(0xFF1A1A1A, 0xFFFFFFFF);
    s.surfaceDim = pick(0xFF111111, 0xFFE0E0E0);
    s.surfaceBright = pick(0xFF2A2A2A, 0xFFFFFFFF);
    s.surfaceContainerLowest = pick(0xFF0D0D0D, 0xFFFFFFFF);
    s.surfaceContainerLow = pick(0xFF1A1A1A, 0xFFFAFAFA);
    s.surfaceContainer = pick(0xFF202020, 0xFFF3F3F3);
    s.surfaceContainerHigh = pick(0xFF242424, 0xFFEEEEEE);
    s.surfaceContainerHighest = pick(0xFF303030, 0xFFE5E5E5);
    s.surfaceVariant = pick(0xFF202020, 0xFFEEEEEE);
    s.onSurfaceVariant = pick(0xFFB8B8B8, 0xFF666666);
    s.outline = pick(0xFF4A4A4A, 0xFFBDBDBD);
    s.outlineVariant = pick(0xFF363636, 0xFFDDDDDD);
    s.inverseSurface = pick(0xFFE5E5E5, 0xFF2B2B2B);
    s.onInverseSurface = pick(0xFF111111, 0xFFF3F3F3);
    return s;
}

ColorScheme AppColorSchemes::buildColorScheme(Brightness requested) {
    const auto &id = _theme.desktopThemeScheme;
    // An unset id and an empty one both mean no preset. With a preset the stored accent is neither
    // read nor changed.
    if (id && !id->isEmpty())
        return buildDesktopPresetColorScheme(requested, DesktopThemePresets::resolve(*id));
    return buildLegacyDesktopColorScheme(requested);
}

std::optional<DesktopThemePalette> AppColorSchemes::desktopThemePaletteFor(Brightness brightness) const {
    const auto &id = _theme.desktopThemeScheme;
    // Has to stay the same test as in buildColorScheme, so that a palette exists exactly when the
    // scheme came from a preset.
    if (!id || id->isEmpty())
        return std::nullopt;
    const auto &preset = DesktopThemePresets::resolve(*id);
    return brightness == Brightness::dark ? preset.dark : preset.light;
}

// Takes only the accent, error and shadow colours from the preset. Its surface colours do not
// enter the scheme; AppTheme reads those from the palette it carries beside the scheme.
ColorScheme AppColorSchemes::buildDesktopPresetColorScheme(Brightness brightness, const DesktopThemePreset &preset) {
    const DesktopThemePalette &pal = brightness == Brightness::dark ? preset.dark : preset.light;
    ColorScheme s;
    s.brightness = brightness;
    s.primary = pal.primary;
    s.onPrimary = pal.onPrimary;
    s.primaryContainer = pal.primarySoft;
    s.onPrimaryContainer = pal.primaryStrong;
    s.secondary = pal.blue;
    // Blue and amber get their text colour by luminance: #111111 on a light accent, white on
    // others.
    s.onSecondary = onColor(pal.blue);
    s.secondaryContainer = pal.blueSoft;
    s.onSecondaryContainer = pal.blue;
    s.tertiary = pal.amber;
    s.onTertiary = onColor(pal.amber);
    s.tertiaryContainer = pal.amberSoft;
    s.onTertiaryContainer = pal.amber;
    s.error = pal.danger;
    s.onError = pal.onDanger;
    s.errorContainer = pal.dangerSoft;
    s.onErrorContainer = pal.danger;
    s.shadow = pal.popupShadow;
    s.scrim = c(0x80000000);
    s.inversePrimary = pal.primaryStrong;
    return withNeutralColorSchemeLayers(s);
}

// Compares the rounded RGB bytes and ignores alpha, so 0x80212121 matches 0xFF212121.
bool AppColorSchemes::isColorMatch(const ArgbColor &color, std::uint32_t argb) {
    return (color.toArgb32() & 0xFFFFFFu) == (argb & 0xFFFFFFu);
}

ColorScheme AppColorSchemes::buildLegacyDesktopColorScheme(Brightness brightness) {
    // The default matches none of the three special accents, so an unset accent leads to the
    // themed scheme.
    const ArgbColor accent = _theme.primaryColor.value_or(c(0xFF2196F3));
    const bool black = isColorMatch(accent, 0xFF212121);
    const bool grey = isColorMatch(accent, 0xFF757575);
    const bool white = isColorMatch(accent, 0xFFFAFAFA);
    const bool dark = brightness == Brightness::dark;
    // A near-white accent in dark mode is stored as near-black, and the reverse happens below.
    // With #FAFAFA stored, a dark build saves #212121; a later light build saves #FAFAFA again.
    // The next build at the same brightness finds a matching pair and writes nothing, so a rebuild
    // set off by the change settles at once.
    if (dark && white) {
        _theme.setPrimaryColor(c(0xFF212121));
        return darkMonochromeScheme();
    }
    if (!dark && black) {
        _theme.setPrimaryColor(c(0xFFFAFAFA));
        return lightMonochromeScheme();
    }
    // The swaps above have returned for the mismatched pairs, so black here implies dark, and
    // white at the last return implies light.
    if (black)
        return darkMonochromeScheme();
    if (grey)
        return buildGreyColorScheme(brightness);
    if (!white)
        return buildThemedColorScheme(brightness, accent);
    return lightMonochromeScheme();
}

// The values follow the order of FixedRoles, from primary to inversePrimary. Despite the name, the
// accents are blues; only the neutral layers are grey.
ColorScheme AppColorSchemes::darkMonochromeScheme() {
    return fromFixed(Brightness::dark,
                     {0xFF4FC1FF, 0xFF003A5E, 0xFF004E8C, 0xFFCCE5FF, 0xFF99D5FF, 0xFF002B45, 0xFF264F78, 0xFFCCE5FF,
                      0xFF75BEFF, 0xFF001E3A, 0xFF1A3A5C, 0xFFB0D4FF, 0xFFFF6B6B, 0xFF690005, 0xFF8B0000, 0xFFFFDAD6,
                      0xFF000000, 0x80000000, 0xFF007ACC});
}

// Here the accents really are greys, with red kept for the error roles.
ColorScheme AppColorSchemes::lightMonochromeScheme() {
    return fromFixed(Brightness::light,
                     {0xFF2B2B2B, 0xFFFFFFFF, 0xFFE8E8E8, 0xFF3B3B3B, 0xFF555555, 0xFFFFFFFF, 0xFFEDEDED, 0xFF2B2B2B,
                      0xFF7A7A7A, 0xFFFFFFFF, 0xFFF0F0F0, 0xFF2B2B2B, 0xFFBA1A1A, 0xFFFFFFFF, 0xFFFFDAD6, 0xFF410002,
                      0xFF000000, 0x80000000, 0xFFC0C0C0});
}

// The two variants mirror each other: the primary of one is the inversePrimary of the other.
ColorScheme AppColorSchemes::buildGreyColorScheme(Brightness brightness) {
    if (brightness == Brightness::dark)
        return fromFixed(brightness,
                         {0xFFB0BEC5, 0xFF1C2629, 0xFF2C3238, 0xFFCDD8DE, 0xFF90A4AE, 0xFF1E262A, 0xFF2A3036,
                          0xFFD0D0D0, 0xFF78909C, 0xFF1A2428, 0xFF2D2D2D, 0xFFBABABA, 0xFFFFB4AB, 0xFF690005,
                          0xFF93000A, 0xFFFFDAD6, 0xFF000000, 0x80000000, 0xFF546E7A});
    return fromFixed(brightness,
                     {0xFF546E7A, 0xFFFFFFFF, 0xFFD1DDE6, 0xFF1B262C, 0xFF607D8B, 0xFFFFFFFF, 0xFFD8E4EA, 0xFF1D262C,
                      0xFF78909C, 0xFFFFFFFF, 0xFFDCE6EB, 0xFF1C252B, 0xFFBA1A1A, 0xFFFFFFFF, 0xFFFFDAD6, 0xFF410002,
                      0xFF000000, 0x80000000, 0xFFB0BEC5});
}

// Lays the tint over the base at a small fixed share and returns an opaque colour; the alphas of
// both inputs are ignored. In dark mode a base channel of 35 under a tint channel of 255 gives
// 0.08 * 255 + 0.92 * 35 = 52.6, so 53.
ArgbColor AppColorSchemes::neutralTintedSurface(const ArgbColor &base, const ArgbColor &tint, Brightness brightness) {
    const double a = brightness == Brightness::dark ? 0.08 : 0.03;
    return {1.0, a * tint.r + (1 - a) * base.r, a * tint.g + (1 - a) * base.g, a * tint.b + (1 - a) * base.b};
}

// Accent and error roles come from the generated scheme, but the three accent containers are mixed
// here from a neutral base, which keeps large filled areas close to grey.
ColorScheme AppColorSchemes::buildThemedColorScheme(Brightness brightness, const ArgbColor &seed) {
    const SeedSchemeRoles g = contentSchemeFromSeed(seed, brightness);
    const bool dark = brightness == Brightness::dark;
    const ArgbColor base = c(dark ? 0xFF232323 : 0xFFF2F2F1);
    const ArgbColor onContainer = c(dark ? 0xFFD4D4D4 : 0xFF2B2B2B);
    ColorScheme s;
    s.brightness = brightness;
    s.primary = g.primary;
    s.onPrimary = g.onPrimary;
    s.secondary = g.secondary;
    s.onSecondary = g.onSecondary;
    s.error = g.error;
    s.onError = g.onError;
    s.tertiary = g.tertiary;
    s.onTertiary = g.onTertiary;
    // Reads the accents just stored in s, so these lines must stay below those assignments.
    s.primaryContainer = neutralTintedSurface(base, s.primary, brightness);
    s.secondaryContainer = neutralTintedSurface(base, s.secondary, brightness);
    s.tertiaryContainer = neutralTintedSurface(base, s.tertiary, brightness);
    // One text colour serves all three containers, because the weak tint leaves each of them near
    // the base.
    s.onPrimaryContainer = s.onSecondaryContainer = s.onTertiaryContainer = onContainer;
    s.errorContainer = g.errorContainer;
    s.onErrorContainer = g.onErrorContainer;
    s.inversePrimary = g.inversePrimary;
    s.shadow = c(0xFF000000);
    s.scrim = c(0x80000000);
    return withNeutralColorSchemeLayers(s);
}

} // namespace zorv
