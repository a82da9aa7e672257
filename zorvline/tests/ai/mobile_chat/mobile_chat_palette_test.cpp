// The phone chat palette: a grey theme gives the fixed monochrome colours, a saturated one
// its own accents (blended towards fixed tints in dark mode), and the chat theme built from it.
#include "features/ai/mobile/chat/mobile_chat_palette.h"

#include <gtest/gtest.h>

using namespace zorv;

namespace {

// Starts from the full default preset, so the roles the tests don't name still hold real colours,
// then replaces only the three accents. Differences between two schemes of the same brightness
// therefore come from those accents alone.
ColorScheme schemeWith(QColor primary, QColor secondary, QColor tertiary, Brightness brightness = Brightness::light) {
    ColorScheme s = AppColorSchemes::buildDesktopPresetColorScheme(brightness, DesktopThemePresets::defaultPreset());
    s.brightness = brightness;
    s.primary = ArgbColor::fromQColor(primary);
    s.secondary = ArgbColor::fromQColor(secondary);
    s.tertiary = ArgbColor::fromQColor(tertiary);
    return s;
}

// A colour of that HSL saturation (hue 200, lightness 0.5).
QColor saturated(double s) { return QColor::fromHslF(200.0 / 360.0, float(s), 0.5f); }

// The two direct probes sit on either side of the threshold, 0.119 below and 0.125 above. QColor
// stores HSL parts as 16-bit integers, so rounding is far too small to carry either value across.
TEST(MobileChatPaletteTest, ANeutralThemeIsOneWhoseThreeAccentsAllHaveASaturationBelow012) {
    EXPECT_TRUE(MobileChatPalette::isNeutral(saturated(0.119)));
    EXPECT_FALSE(MobileChatPalette::isNeutral(saturated(0.125))) << "0.12 itself is not neutral";
    const QColor grey = saturated(0.05);
    // One saturated accent is enough to lose the monochrome flag: 0.6 beside two greys of 0.05
    // gives false. A fully transparent tertiary stands for a theme without one.
    struct Case {
        const char *name;
        QColor p, s, t;
        bool mono;
    } cases[] = {
        {"all grey", grey, grey, grey, true},
        {"a saturated primary", saturated(0.6), grey, grey, false},
        {"a saturated tertiary", grey, grey, saturated(0.6), false},
        {"no tertiary: the secondary twice", grey, grey, QColor(0, 0, 0, 0), true},
        {"no tertiary, saturated secondary", grey, saturated(0.6), QColor(0, 0, 0, 0), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MobileChatPalette::of(schemeWith(c.p, c.s, c.t)).isMonochrome, c.mono) << c.name;
}

TEST(MobileChatPaletteTest, LightKeepsThePrimaryDarkBlendsItTowardsTheFixedTintAndMonochromeIsFixed) {
    const QColor primary(0xFF2E7D32), secondary(0xFF6750A4), tertiary(0xFFB5651D);
    const MobileChatPalette light = MobileChatPalette::of(schemeWith(primary, secondary, tertiary));
    EXPECT_FALSE(light.isMonochrome);
    // Comparing rgba() works on 8-bit channels, so the trip through ArgbColor and back can't fail
    // the test on QColor's finer 16-bit components.
    EXPECT_EQ(light.accent.rgba(), primary.rgba());
    EXPECT_EQ(light.onAccent, QColor(Qt::white));

    const MobileChatPalette dark = MobileChatPalette::of(schemeWith(primary, secondary, tertiary, Brightness::dark));
    const QColor tint(0xFF8FC8D8);
    // Worked in 8-bit steps, red goes from 46 towards 143: 46 + 97 * 0.62 is about 106. The
    // tolerance of 0.003 is less than one such step (1/255, about 0.0039) but covers rounding to
    // the nearest.
    EXPECT_NEAR(dark.accent.redF(), primary.redF() + (tint.redF() - primary.redF()) * 0.62, 0.003);
    EXPECT_NEAR(dark.accent.blueF(), primary.blueF() + (tint.blueF() - primary.blueF()) * 0.62, 0.003);
    EXPECT_EQ(dark.background, QColor(0xFF0D1115));
    EXPECT_EQ(dark.onAccent, QColor(0xFF071013));

    // Equal channels mean a saturation of zero, so all three accents fall below the threshold and
    // the fixed colours apply.
    const QColor grey(0xFF777777);
    const MobileChatPalette monoLight = MobileChatPalette::of(schemeWith(grey, grey, grey));
    EXPECT_EQ(monoLight.accent, QColor(0xFF111111));
    EXPECT_EQ(monoLight.primaryGradientEnd(), QColor(0xFF343438));
    const MobileChatPalette monoDark = MobileChatPalette::of(schemeWith(grey, grey, grey, Brightness::dark));
    EXPECT_EQ(monoDark.accent, QColor(0xFF8FC8D8));
    EXPECT_EQ(monoDark.primaryGradientEnd(), QColor(0xFFBDBDC2));
}

// The outer palette comes from the app theme. buildChatTheme writes it into colour roles, and
// calling of() on that result gives the inner palette, so the rules run twice.
TEST(MobileChatPaletteTest, TheChatThemeCarriesThePaletteAndItsInnerPaletteDiffersWhereTheRulesBlend) {
    const QColor primary(0xFF2E7D32), secondary(0xFF6750A4), tertiary(0xFFB5651D);
    const ColorScheme app = schemeWith(primary, secondary, tertiary, Brightness::dark);
    const MobileChatPalette outer = MobileChatPalette::of(app);
    const ColorScheme chat = MobileChatPalette::buildChatTheme(app, outer);
    EXPECT_EQ(chat.primary.toQColor().rgba(), outer.accent.rgba());
    EXPECT_EQ(chat.surfaceContainerLowest.toQColor().rgba(), outer.background.rgba());
    EXPECT_EQ(chat.outline.toQColor().rgba(), outer.textMuted.rgba());
    EXPECT_EQ(chat.surfaceContainerHighest.toQColor().rgba(), outer.surfaceMuted.rgba());
    // Dark: the inner accent is blended once more.
    const MobileChatPalette inner = MobileChatPalette::of(chat);
    const QColor tint(0xFF8FC8D8);
    // Green starts at 125 with a tint of 200: the outer blend gives about 171.5, the inner one
    // about 189. Reusing the outer accent unchanged would miss this.
    EXPECT_NEAR(inner.accent.greenF(), outer.accent.greenF() + (tint.greenF() - outer.accent.greenF()) * 0.62, 0.003);
    // A dark monochrome theme gives a coloured inner palette (the fixed tint is not neutral).
    const QColor grey(0xFF777777);
    const ColorScheme mono = schemeWith(grey, grey, grey, Brightness::dark);
    const MobileChatPalette monoOuter = MobileChatPalette::of(mono);
    EXPECT_TRUE(monoOuter.isMonochrome);
    // The dark monochrome accent 0xFF8FC8D8 has a saturation of about 0.48. Once it is the chat
    // theme's primary, the neutral test fails and the inner palette takes the coloured path.
    EXPECT_FALSE(MobileChatPalette::of(MobileChatPalette::buildChatTheme(mono, monoOuter)).isMonochrome);
    // Monochrome light: both palettes are equal.
    const ColorScheme monoLight = schemeWith(grey, grey, grey);
    const MobileChatPalette a = MobileChatPalette::of(monoLight);
    // The light monochrome accent 0xFF111111 has no saturation, so as the primary it doesn't push
    // the chat theme onto the coloured path.
    const MobileChatPalette b = MobileChatPalette::of(MobileChatPalette::buildChatTheme(monoLight, a));
    EXPECT_EQ(a.accent, b.accent);
    EXPECT_EQ(a.background, b.background);
    EXPECT_EQ(a.surfaceMuted, b.surfaceMuted);
}

} // namespace
