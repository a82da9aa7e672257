/*
 * Pins the colour arithmetic and the phone and desktop preset catalogues to exact values. The
 * colour tests come first because the palettes appear to rest on the same operations: text colour
 * chosen by luminance, weighted mixing and alpha applied to a base colour. The preset tests then
 * look palettes up by id, pass the custom palette through its JSON text and compare single fields
 * as hex. The tests share no changing state, so they can run in any order.
 */
#include "kit/theme/theme_presets.h"

#include "zorvline_shared/json.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace color_math;

namespace {
ArgbColor c(std::uint32_t argb) { return ArgbColor::fromArgb32(argb); }
// Gives AARRGGBB in upper case, padded to eight digits so that a colour with a small alpha keeps
// its leading zeros.
std::string presetHex(const ArgbColor &color) { return QStringLiteral("%1").arg(color.toArgb32(), 8, 16, QLatin1Char('0')).toUpper().toStdString(); }
} // namespace

TEST(ThemeColours, HexTextAndParsing) {
    // The alpha is dropped, so a half-transparent colour does not survive a trip through this
    // text.
    EXPECT_EQ(colorToHex(c(0x802F7ED8)), QStringLiteral("#2F7ED8"));
    EXPECT_EQ(colorToHex(c(0xFF00000A)), QStringLiteral("#00000A"));
    const ArgbColor fallback = c(0xFF123456);
    // Surrounding white space and lower-case digits are accepted, and the result is opaque.
    EXPECT_EQ(presetHex(parseHexColor(QStringLiteral("  #2f7ed8 \n"), fallback)), "FF2F7ED8");
    // Eight digits, a missing #, the three-digit short form, empty text and non-hex digits each
    // give the fallback whole.
    for (const char *bad : {"#2F7ED8FF", "2F7ED8", "#2F7", "", "#GGGGGG"})
        EXPECT_EQ(parseHexColor(QString::fromLatin1(bad), fallback), fallback) << bad;
    EXPECT_EQ(parseHexColor(std::nullopt, fallback), fallback);
}

TEST(ThemeColours, OnColourFollowsLuminance) {
    // A luminance of about 0.69 takes the dark text; the blue below, at about 0.21, takes white.
    EXPECT_EQ(presetHex(onColor(c(0xFFEFD96D))), "FF111111");
    EXPECT_EQ(presetHex(onColor(c(0xFF2F7ED8))), "FFFFFFFF");
    EXPECT_GT(relativeLuminance(c(0xFFEFD96D)), 0.54);
    // The two worked neighbours of the threshold.
    EXPECT_NEAR(relativeLuminance(c(0xFF9FC4EC)), 0.529, 0.001);
    EXPECT_NEAR(relativeLuminance(c(0xFFE0BF7E)), 0.546, 0.001);
}

// In the last case 0x80 * 3 = 384 stops at 255, giving white; a t clamped to 1 would give
// FF808080.
TEST(ThemeColours, MixAndLerp) {
    // w parts of a, the rest of b, w clamped.
    EXPECT_EQ(presetHex(mix(c(0xFFFFFFFF), c(0xFF000000), 2.0)), "FFFFFFFF");
    // 255 * 0.5 = 127.5 rounds up to 0x80; truncation would give 7F.
    EXPECT_EQ(presetHex(mix(c(0xFFFFFFFF), c(0xFF000000), 0.5)), "FF808080");
    // Interpolation clamps channels but not t.
    EXPECT_EQ(presetHex(lerp(c(0xFF000000), c(0xFF808080), 3.0)), "FFFFFFFF");
}

TEST(MobileThemePresets, CatalogueOrderAndResolve) {
    QStringList ids;
    for (const auto &p : MobileThemePresets::presets())
        ids << p.id;
    // The joined ids fix the order as well as the set, so a new or moved preset must be entered
    // here too.
    EXPECT_EQ(ids.join(u','), QStringLiteral("classic,azure,sea,glacier,jade,butter,moss,berry,coral,iris,crimson,ember,mono,custom"));
    EXPECT_EQ(MobileThemePresets::resolve(QStringLiteral("nope")).id, QStringLiteral("classic"));
    EXPECT_EQ(MobileThemePresets::resolve(QString()).id, QStringLiteral("classic"));
    EXPECT_EQ(MobileThemePresets::resolve(QStringLiteral("classic")).name, QStringLiteral("默认配色"));
    const auto &classic = MobileThemePresets::resolve(QStringLiteral("classic"));
    // 0.14 * 255 = 35.7, rounded to 36 = 0x24.
    EXPECT_EQ(presetHex(classic.light.primarySoft), "242F7ED8"); // #2F7ED8 at 0.14
    EXPECT_EQ(presetHex(classic.light.line), "1F233042");        // #233042 at 0.12
    EXPECT_EQ(presetHex(classic.dark.primary), "FF6EADF5");
    const auto &mono = MobileThemePresets::resolve(QStringLiteral("mono"));
    // 0.1 * 255 = 25.5 rounds up to 26 = 0x1A.
    EXPECT_EQ(presetHex(mono.dark.roseSoft), "1AFFFFFF"); // #FFFFFF at 0.1
}

TEST(MobileThemePresets, CustomPaletteCodec) {
    // Compared as text, so key order, compact spacing and upper-case digits are all part of the
    // format.
    const QString defaults = QStringLiteral(
        R"({"primary":"#2F7ED8","bg":"#F7F8FA","surface":"#FFFFFF","text":"#162232","blue":"#3293E6","amber":"#A87831"})");
    EXPECT_EQ(MobileThemePresets::encodeCustomPalette({}), defaults);
    // The unknown key is dropped and the five missing ones are filled in, which leaves six
    // entries.
    const auto only = MobileThemePresets::decodeCustomPalette(QStringLiteral(R"({"primary":"#112233","x":"#000000"})"));
    EXPECT_EQ(presetHex(only.at(QStringLiteral("primary"))), "FF112233");
    EXPECT_EQ(only.size(), 6u);
    EXPECT_EQ(presetHex(only.at(QStringLiteral("bg"))), "FFF7F8FA");
    // Valid JSON that is not an object is treated like broken or blank text: the whole default
    // palette, with no error.
    for (const char *text : {"[1,2]", "not json", "", "   ", "null"})
        EXPECT_EQ(MobileThemePresets::encodeCustomPalette(MobileThemePresets::decodeCustomPalette(QString::fromLatin1(text))),
                  defaults)
            << text;
    EXPECT_EQ(MobileThemePresets::encodeCustomPalette(MobileThemePresets::decodeCustomPalette(std::nullopt)), defaults);
    // A number is read in its text form, which is no colour: the field's default.
    const auto numeric = MobileThemePresets::decodeCustomPalette(QStringLiteral(R"({"text":5,"bg":"#ABCDEF"})"));
    EXPECT_EQ(presetHex(numeric.at(QStringLiteral("text"))), "FF162232");
    EXPECT_EQ(presetHex(numeric.at(QStringLiteral("bg"))), "FFABCDEF");
}

TEST(MobileThemePresets, CustomPaletteDerivation) {
    CustomPalette colours = MobileThemePresets::defaultCustomPalette();
    // Only primary changes, so the dark onPrimary below must come from its luminance; the default
    // blue gives white.
    colours[QStringLiteral("primary")] = c(0xFFEFD96D);
    const MobileThemePalette p = MobileThemePresets::customPaletteFromColors(colours);
    EXPECT_EQ(presetHex(p.onPrimary), "FF111111");
    EXPECT_EQ(presetHex(MobileThemePresets::customPreset().light.onPrimary), "FFFFFFFF");
    EXPECT_EQ(presetHex(p.danger), "FFC93434");
    EXPECT_EQ(presetHex(p.onDanger), "FFFFFFFF");
    // The soft tone keeps the primary's RGB and takes alpha 0.14. The surface checked next is a
    // blend, #FAFBFC, not the #FFFFFF entered for it.
    EXPECT_EQ(presetHex(p.primarySoft), "24EFD96D");
    // surface = 0.42 of #FFFFFF and 0.58 of #F7F8FA
    EXPECT_EQ(presetHex(p.surface), presetHex(mix(c(0xFFFFFFFF), c(0xFFF7F8FA), 0.42)));
    EXPECT_EQ(MobileThemePresets::customPreset().id, QStringLiteral("custom"));
    EXPECT_EQ(MobileThemePresets::customPreset().name, QStringLiteral("自定义星盘"));
}

TEST(DesktopThemePresets, CatalogueAndResolve) {
    QStringList ids;
    for (const auto &p : DesktopThemePresets::all())
        ids << p.id;
    // graphite is absent from this list, yet resolve() below still finds it by id.
    EXPECT_EQ(ids.join(u','), QStringLiteral("classic,teal_workbench,azure,sea,glacier,jade,butter,moss,berry,coral,iris,crimson,ember,mono"));
    EXPECT_EQ(DesktopThemePresets::all().first().title, QStringLiteral("默认"));
    EXPECT_EQ(DesktopThemePresets::resolve(QStringLiteral("graphite")).title, QStringLiteral("中性石墨"));
    EXPECT_EQ(DesktopThemePresets::resolve(QStringLiteral("mono")).title, QStringLiteral("黑白主题"));
    // The phone's custom id has no desktop preset and falls back to classic, as an unknown id
    // does.
    for (const char *id : {"custom", "", "unknown"})
        EXPECT_EQ(DesktopThemePresets::resolve(QString::fromLatin1(id)).id, QStringLiteral("classic")) << id;
    const auto &graphite = DesktopThemePresets::resolve(QStringLiteral("graphite"));
    EXPECT_EQ(presetHex(graphite.dark.primary), "FFA7C4D1");
    EXPECT_EQ(presetHex(graphite.dark.background), "FF111111");
    EXPECT_EQ(presetHex(graphite.light.surfacePressed), "FFE5E5E5");
}

TEST(DesktopThemePresets, DerivedFromPhonePalette) {
    const auto &classic = DesktopThemePresets::resolve(QStringLiteral("classic"));
    // 0.16 * 255 = 40.8, rounded to 41 = 0x29.
    EXPECT_EQ(presetHex(classic.light.popupShadow), "29233042"); // #233042 at 0.16
    EXPECT_EQ(presetHex(classic.dark.popupShadow), "8A000000");
    EXPECT_EQ(presetHex(classic.light.background), "FFF6F6F6");
    EXPECT_EQ(presetHex(classic.dark.surfaceRaised), "FF242424");
    EXPECT_EQ(presetHex(classic.light.primary), "FF2F7ED8");
}

TEST(DesktopThemePresets, PaletteLerp) {
    const auto &a = DesktopThemePresets::resolve(QStringLiteral("classic")).light;
    const auto &b = DesktopThemePresets::resolve(QStringLiteral("graphite")).dark;
    // Whole palettes are compared, so both ends must be reproduced exactly in each compared field.
    EXPECT_EQ(a.lerp(&b, 0.0), a);
    EXPECT_EQ(a.lerp(&b, 1.0), b);
    // With no other palette the receiver comes back unchanged, whatever t is.
    EXPECT_EQ(a.lerp(nullptr, 0.5), a);
    EXPECT_EQ(presetHex(a.lerp(&b, 0.5).background), presetHex(lerp(a.background, b.background, 0.5)));
}
