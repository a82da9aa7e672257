/*
 * Pins the exact colours that AppColorSchemes derives from a ThemeServiceImpl, and what AppTheme
 * and ui::AppColor make of such settings. The scheme tests assign the theme's fields directly,
 * build a scheme and compare ARGB strings. A named preset supplies the palette; without one the
 * build works from the stored accent, or from a seed colour if there is none. On that second path
 * a build can itself change the accent, store it and notify listeners, so the order of builds
 * within a test matters.
 */
#include "core/config/config_service.h"
#include "testsupport/test_support.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/color_scheme.h"
#include "kit/theme/theme_service.h"
#include "zorv_ui/app_color.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorv;

namespace {
// Alpha comes first and the number is padded to eight digits, so a fully transparent black reads
// 00000000 and not 0. QString::arg writes hex letters in lower case, hence the upper-casing to
// match the expected strings.
std::string hex(const ArgbColor &c) { return QStringLiteral("%1").arg(c.toArgb32(), 8, 16, QLatin1Char('0')).toUpper().toStdString(); }

// The configuration service outlives a single test, so it is reset on both sides and settings
// stored by one test don't reach the next. TearDown runs before the members are destroyed, so the
// temporary folder still exists during that reset.
class ColorSchemeTest : public ::testing::Test {
protected:
    void SetUp() override {
        configService().resetForTests();
        test::run(configService().init(dir.path()));
    }
    void TearDown() override { configService().resetForTests(); }
    QTemporaryDir dir;
    ThemeServiceImpl theme;
    // Takes theme in its initialiser, so it must stay declared after it: members are initialised
    // in declaration order.
    AppColorSchemes schemes{theme};
};
} // namespace

TEST_F(ColorSchemeTest, GraphiteDark) {
    theme.desktopThemeScheme = QStringLiteral("graphite");
    const ColorScheme s = schemes.buildColorScheme(Brightness::dark);
    EXPECT_EQ(hex(s.primary), "FFA7C4D1");
    EXPECT_EQ(hex(s.onPrimary), "FF10242D");
    // The RGB of primary with alpha 0x29, which is 41 of 255 or about 16%.
    EXPECT_EQ(hex(s.primaryContainer), "29A7C4D1");
    EXPECT_EQ(hex(s.onPrimaryContainer), "FFD0E6EF");
    EXPECT_EQ(hex(s.secondary), "FF9FC4EC");
    EXPECT_EQ(hex(s.onSecondary), "FFFFFFFF");
    EXPECT_EQ(hex(s.tertiary), "FFE0BF7E");
    EXPECT_EQ(hex(s.onTertiary), "FF111111");
    EXPECT_EQ(hex(s.surface), "FF1A1A1A");
    EXPECT_EQ(hex(s.scrim), "80000000");
    EXPECT_EQ(hex(s.shadow), "8A000000");
    // A failed ASSERT leaves the test here, before the next line would dereference an empty
    // optional.
    ASSERT_TRUE(schemes.desktopThemePaletteFor(s.brightness));
    EXPECT_EQ(hex(schemes.desktopThemePaletteFor(s.brightness)->primary), "FFA7C4D1");
}

TEST_F(ColorSchemeTest, ClassicLightAndUnknownPreset) {
    theme.desktopThemeScheme = QStringLiteral("classic");
    ColorScheme s = schemes.buildColorScheme(Brightness::light);
    EXPECT_EQ(hex(s.secondary), "FF3293E6");
    EXPECT_EQ(hex(s.onSecondary), "FFFFFFFF");
    EXPECT_EQ(hex(s.tertiary), "FFA87831");
    EXPECT_EQ(hex(s.onTertiary), "FFFFFFFF");
    theme.desktopThemeScheme = QStringLiteral("no-such-preset");
    const ColorScheme unknown = schemes.buildColorScheme(Brightness::light);
    EXPECT_EQ(hex(unknown.primary), hex(s.primary));
    // Compares the whole light palette, where the line above compares one colour of the built
    // scheme.
    EXPECT_EQ(schemes.desktopThemePaletteFor(Brightness::light), DesktopThemePresets::resolve(QStringLiteral("classic")).light);
}

TEST_F(ColorSchemeTest, EmptyPresetTakesTheLegacyRoad) {
    theme.desktopThemeScheme = QString();
    EXPECT_EQ(schemes.desktopThemePaletteFor(Brightness::light), std::nullopt);
    // No stored accent: the seed scheme of #2196F3 with tinted containers.
    theme.primaryColor.reset();
    const ColorScheme s = schemes.buildColorScheme(Brightness::light);
    // The expected roles come from the seed function itself, so the test checks which seed and
    // roles are used, not the numbers the seed algorithm yields.
    const SeedSchemeRoles g = contentSchemeFromSeed(ArgbColor::fromArgb32(0xFF2196F3), Brightness::light);
    EXPECT_EQ(hex(s.primary), hex(g.primary));
    EXPECT_EQ(hex(s.primaryContainer),
              hex(AppColorSchemes::neutralTintedSurface(ArgbColor::fromArgb32(0xFFF2F2F1), g.primary, Brightness::light)));
    EXPECT_EQ(hex(s.onPrimaryContainer), "FF2B2B2B");
    EXPECT_EQ(hex(s.shadow), "FF000000");
}

TEST_F(ColorSchemeTest, LegacyBlackAndWhiteSwitchWithBrightness) {
    theme.desktopThemeScheme.reset();
    int notified = 0;
    theme.addListener([&] { ++notified; });
    theme.primaryColor = ArgbColor::fromArgb32(0x80212121); // half-transparent black still counts as black
    // Black is stored but a light scheme is asked for, so this build swaps the stored accent to
    // 0xFFFAFAFA, while the primary it returns is the dark 2B2B2B. The stored accent is a marker
    // here, not the colour drawn.
    ColorScheme s = schemes.buildColorScheme(Brightness::light);
    EXPECT_EQ(hex(s.primary), "FF2B2B2B");
    EXPECT_EQ(theme.primaryColor->toArgb32(), 0xFFFAFAFAu);
    // The accent is kept as decimal text: 0xFFFAFAFA is stored as 4294638330.
    EXPECT_EQ(configService().readConfig<QString>(ThemeKeys::primaryColor), QString::number(0xFFFAFAFAu));
    EXPECT_EQ(notified, 1);
    // The next build finds a matching pair and changes nothing.
    s = schemes.buildColorScheme(Brightness::light);
    EXPECT_EQ(hex(s.primary), "FF2B2B2B");
    EXPECT_EQ(notified, 1);

    s = schemes.buildColorScheme(Brightness::dark); // white on dark: switches to black
    EXPECT_EQ(hex(s.primary), "FF4FC1FF");
    EXPECT_EQ(s.brightness, Brightness::dark);
    EXPECT_EQ(theme.primaryColor->toArgb32(), 0xFF212121u);

    theme.primaryColor = ArgbColor::fromArgb32(0xFF757575);
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        s = schemes.buildColorScheme(b);
        EXPECT_EQ(hex(s.tertiary), "FF78909C");
        EXPECT_EQ(s.brightness, b);
    }
}

TEST_F(ColorSchemeTest, EverySchemeSharesTheNeutralLayers) {
    std::vector<ColorScheme> all;
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        // Three builders for two brightnesses and the two monochrome schemes make eight. The
        // expected values follow the brightness a scheme reports, so one that reports the wrong
        // brightness for its colours fails too.
        theme.desktopThemeScheme = QStringLiteral("ember");
        all.push_back(schemes.buildColorScheme(b));
        all.push_back(AppColorSchemes::buildGreyColorScheme(b));
        all.push_back(AppColorSchemes::buildThemedColorScheme(b, ArgbColor::fromArgb32(0xFF8BC34A)));
    }
    all.push_back(AppColorSchemes::darkMonochromeScheme());
    all.push_back(AppColorSchemes::lightMonochromeScheme());
    for (const auto &s : all) {
        const bool dark = s.brightness == Brightness::dark;
        EXPECT_EQ(hex(s.surfaceContainerHighest), dark ? "FF303030" : "FFE5E5E5");
        EXPECT_EQ(hex(s.onBackground), hex(s.onSurface));
        EXPECT_EQ(hex(s.outlineVariant), dark ? "FF363636" : "FFDDDDDD");
    }
}

TEST_F(ColorSchemeTest, AppThemeFollowsSettings) {
    test::run(theme.init());
    theme.setBrightness(QStringLiteral("auto"));
    EXPECT_EQ(AppTheme::build(theme, Brightness::dark).brightness, Brightness::dark);
    EXPECT_EQ(AppTheme::build(theme, Brightness::light).brightness, Brightness::light);
    theme.setBrightness(QStringLiteral("dark"));
    EXPECT_EQ(AppTheme::build(theme, Brightness::light).brightness, Brightness::dark);
    theme.setFontSize(20);
    // The dark setting still holds although light is passed, which is why the divider below is
    // 363636 and not DDDDDD. Its alpha is 0.6 × 255 = 153, or 0x99. The font is 14 × 1.25 = 17.5
    // pixels, rounded to 18.
    const AppTheme t = AppTheme::build(theme, Brightness::light);
    EXPECT_DOUBLE_EQ(t.textScaleFactor, 1.25);
    EXPECT_EQ(t.font().pixelSize(), qRound(14 * 1.25));
    EXPECT_EQ(t.fontFamily, QStringLiteral("OppoSans"));
    // Divider: outline variant at 0.6.
    EXPECT_EQ(t.dividerColor.rgba(), QColor::fromRgba(0x99363636).rgba());
}

TEST(AppColor, TextColourFallsBackByBrightness) {
    ui::AppColor::Theme light;
    ui::appColor().build(light);
    EXPECT_EQ(ui::appColor().textColor().rgba(), 0xDD000000u);
    ui::AppColor::Theme dark;
    dark.dark = true;
    ui::appColor().build(dark);
    EXPECT_EQ(ui::appColor().textColor().rgba(), 0xB3FFFFFFu);
    // An opaque divider comes back as a split colour with alpha 102, which is 0.4 × 255.
    dark.divider = QColor::fromRgba(0xFF000000);
    ui::appColor().build(dark);
    EXPECT_EQ(ui::appColor().splitColor().alpha(), 102);
}
