#pragma once
// The named colour presets of the phone and the desktop layout, the custom
// phone palette with its text codec, and the desktop palette that travels
// with the application theme.
#include "kit/theme/argb_color.h"

#include <QList>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace zorv {

struct MobileThemePalette {
    ArgbColor bg, surface, text, muted, faint, line, primary, primaryStrong, primarySoft, onPrimary, blue, blueSoft,
        amber, amberSoft, violet, violetSoft, rose, roseSoft, danger, dangerSoft, onDanger;
    static const std::vector<ArgbColor MobileThemePalette::*> &fields();
    bool operator==(const MobileThemePalette &o) const;
};

struct MobileThemePreset {
    QString id, name, description;
    MobileThemePalette light, dark;
};

struct DesktopThemePalette {
    ArgbColor background, surface, surfaceRaised, surfaceSoft, surfaceHover, surfacePressed, text, muted, faint, line,
        popupShadow, primary, primaryStrong, primarySoft, onPrimary, blue, blueSoft, amber, amberSoft, violet,
        violetSoft, rose, roseSoft, danger, dangerSoft, onDanger;
    static const std::vector<ArgbColor DesktopThemePalette::*> &fields();
    bool operator==(const DesktopThemePalette &o) const;
    // Every colour interpolated towards the other palette at t; another kind of
    // theme extension (null here) leaves this palette unchanged.
    DesktopThemePalette lerp(const DesktopThemePalette *other, double t) const;
};

struct DesktopThemePreset {
    QString id, title, description;
    DesktopThemePalette light, dark;
};

struct MobileCustomColorField {
    QString key, label;
};

// Keys of the custom palette to colours.
using CustomPalette = std::map<QString, ArgbColor>;

struct MobileThemePresets {
    static const QList<MobileThemePreset> &presets();
    // Exact id, else "classic".
    static const MobileThemePreset &resolve(const QString &id);
    static MobileThemePreset customPreset(const std::optional<CustomPalette> &colors = std::nullopt);
    static MobileThemePalette customPaletteFromColors(const CustomPalette &colors);

    static const QList<MobileCustomColorField> &customFields();
    static const CustomPalette &defaultCustomPalette();
    static CustomPalette normalizeCustomPalette(const CustomPalette &colors);
    static QString encodeCustomPalette(const CustomPalette &colors);
    static CustomPalette decodeCustomPalette(const std::optional<QString> &text);

    static ArgbColor parseHexColor(const std::optional<QString> &text, const ArgbColor &fallback) {
        return color_math::parseHexColor(text, fallback);
    }
    static QString colorToHex(const ArgbColor &c) { return color_math::colorToHex(c); }
};

enum class Brightness { light, dark };

struct DesktopThemePresets {
    // The presets of the desktop theme picker.
    static const QList<DesktopThemePreset> &all();
    static const DesktopThemePreset &defaultPreset();
    // First of all() with the id, else an earlier desktop preset, else the default.
    static const DesktopThemePreset &resolve(const QString &id);
    static DesktopThemePalette fromMobilePalette(const MobileThemePalette &palette, Brightness brightness);
    static DesktopThemePreset fromMobilePreset(const MobileThemePreset &preset,
                                               const std::optional<QString> &title = std::nullopt,
                                               const std::optional<QString> &description = std::nullopt);
};

} // namespace zorv
