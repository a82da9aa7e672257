// Text on the primary colour stays readable in both brightnesses: dialogs' filled buttons,
// filled buttons without colours of their own and every preset's on-primary colour.
#include "kit/theme/argb_color.h"
#include "kit/theme/desktop_theme_context.h"
#include "kit/theme/theme_presets.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/dialog/dialog_styles.h"

#include <gtest/gtest.h>

using namespace zorv;

namespace {

double onPrimaryContrast(const QColor &a, const QColor &b) {
    const double la = color_math::relativeLuminance(ArgbColor::fromArgb32(a.rgba()));
    const double lb = color_math::relativeLuminance(ArgbColor::fromArgb32(b.rgba()));
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor onPrimaryArgb(const ArgbColor &c) { return QColor::fromRgba(c.toArgb32()); }

} // namespace

// White on the dark theme's primary #6EADF5 measured 2.3:1.
TEST(OnPrimaryContrast, FilledButtonsOnTheDarkPrimaryReachFourAndAHalfToOne) {
    QList<DesktopTheme> themes;
    DesktopTheme dark = DesktopTheme::of(Brightness::dark);
    themes << dark;
    for (const DesktopThemePreset &preset : DesktopThemePresets::all()) {
        DesktopTheme t = DesktopTheme::of(Brightness::dark, preset.dark);
        t.primary = onPrimaryArgb(preset.dark.primary); // the scheme of a preset takes its palette's primary
        themes << t;
    }
    DesktopTheme blue = dark;
    blue.primary = QColor(0xFF6EADF5);
    themes << blue;
    for (const DesktopTheme &theme : themes) {
        SCOPED_TRACE(theme.primary.name().toStdString());
        const DesktopButtonStyle dialog = DialogStyles::primaryButtonStyle(theme);
        const QColor background = dialog.resolvedBackground({}, theme);
        EXPECT_GE(onPrimaryContrast(dialog.resolvedForeground({}, theme), background), 4.5) << "dialog button";
        DesktopButtonStyle bare;
        bare.kind = DesktopButtonStyle::Kind::filled;
        EXPECT_GE(onPrimaryContrast(bare.resolvedForeground({}, theme), theme.primary), 4.5) << "filled button";
    }
}

// The built-in dark palettes (a custom palette takes the user's own colours).
TEST(OnPrimaryContrast, EveryBuiltInDarkPalettesOnPrimaryIsReadableOnItsPrimary) {
    for (const DesktopThemePreset &preset : DesktopThemePresets::all())
        EXPECT_GE(onPrimaryContrast(onPrimaryArgb(preset.dark.onPrimary), onPrimaryArgb(preset.dark.primary)), 4.5)
            << preset.id.toStdString();
    for (const MobileThemePreset &preset : MobileThemePresets::presets())
        if (preset.id != u"custom") {
            EXPECT_GE(onPrimaryContrast(onPrimaryArgb(preset.dark.onPrimary), onPrimaryArgb(preset.dark.primary)), 4.5)
                << preset.id.toStdString();
        }
}
