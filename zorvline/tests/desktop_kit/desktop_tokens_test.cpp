// The desktop tokens' values and the control styles' state rules, for both brightnesses.
#include "kit/theme/app_theme.h"
#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_menu.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace zorv;
using TokT = DesktopLayoutTokens;

namespace {

// Neither theme is given a palette, so palette lookups on them fall back to the default preset for
// their brightness. Cases below pass them to the token functions and also install them as the
// current theme.
const DesktopTheme kTokDark = DesktopTheme::of(Brightness::dark);
const DesktopTheme kTokLight = DesktopTheme::of(Brightness::light);

// Packs a colour as 0xAARRGGBB with 8 bits a channel. QColor itself stores 16 bits a channel and
// its == compares those, so expected hex literals are matched in this rounded form.
std::uint32_t tokArgb(const QColor &c) { return c.rgba(); }

// Folds the list into one flag set with OR, so order and repeats do not matter and an empty list
// gives the idle state.
ControlStates tokStates(std::initializer_list<ControlState> list) {
    ControlStates s;
    for (ControlState st : list)
        s |= st;
    return s;
}

// Goes through fromRgba because that keeps the alpha byte; the QColor constructor taking a QRgb
// would make the colour opaque.
QColor tokPalette(const ArgbColor &c) { return QColor::fromRgba(c.toArgb32()); }

} // namespace

TEST(DesktopTokens, EveryNeutralTokenInDarkAndLight) {
    // One row holds a token function and its expected colour in each brightness; the name only
    // serves the failure message.
    struct Row {
        const char *name;
        // Only functions with exactly one theme parameter fit this pointer. Default arguments are
        // not part of a function's type, so the line colour, which also takes an alpha, is checked
        // after the loop.
        QColor (*token)(const DesktopTheme &);
        std::uint32_t dark, light;
    };
    const Row rows[] = {
        {"neutralTextColor", &TokT::neutralTextColor, 0xFFF2F2F2, 0xFF191919},
        {"neutralMutedColor", &TokT::neutralMutedColor, 0xFFB8B8B8, 0xFF5F6368},
        {"neutralFaintColor", &TokT::neutralFaintColor, 0xFF7A7A7A, 0xFF9AA0A6},
        {"neutralSurfaceColor", &TokT::neutralSurfaceColor, 0xFF171717, 0xFFFFFFFF},
        {"neutralSurfaceSoftColor", &TokT::neutralSurfaceSoftColor, 0xFF242424, 0xFFF2F3F5},
        {"neutralSurfaceHoverColor", &TokT::neutralSurfaceHoverColor, 0xFF2A2A2A, 0xFFEFF1F3},
        {"neutralSurfacePressedColor", &TokT::neutralSurfacePressedColor, 0xFF303030, 0xFFE5E7EA},
        {"neutralSurfaceRaisedColor", &TokT::neutralSurfaceRaisedColor, 0xFF1D1D1D, 0xFFFFFFFF},
        {"neutralBackgroundColor", &TokT::neutralBackgroundColor, 0xFF101010, 0xFFF7F7F8},
        {"floatingPanelLineColor", &TokT::floatingPanelLineColor, 0x14FFFFFF, 0x14000000},
        {"splitLayoutDividerColor", &TokT::splitLayoutDividerColor, 0x0FFFFFFF, 0x0F000000},
        {"drawboardPanelBorderColor", &TokT::drawboardPanelBorderColor, 0x1FFFFFFF, 0x1F000000},
        {"drawboardPanelHeaderColor", &TokT::drawboardPanelHeaderColor, 0xFF1D1D1D, 0xFFF9F9FA},
        {"drawboardCanvasBackgroundColor", &TokT::drawboardCanvasBackgroundColor, 0xFF1A1A1A, 0xFFFCFCFD},
    };
    for (const Row &r : rows) {
        // The name is streamed into the message because the packed colours print as plain numbers
        // and would not tell which row failed.
        EXPECT_EQ(tokArgb(r.token(kTokDark)), r.dark) << r.name << " dark";
        EXPECT_EQ(tokArgb(r.token(kTokLight)), r.light) << r.name << " light";
    }
    // The line colour at its default alpha and at another.
    EXPECT_EQ(tokArgb(TokT::neutralLineColor(kTokDark)), 0x14FFFFFFu);
    // The line is white in dark mode and black in light mode at the same alpha: 0x14 is 20, which
    // is what 0.08 * 255 = 20.4 rounds to.
    EXPECT_EQ(tokArgb(TokT::neutralLineColor(kTokLight)), 0x14000000u);
    EXPECT_EQ(TokT::line(kTokLight), TokT::neutralLineColor(kTokLight));
    // 0.12 * 255 = 30.6 rounds to 31, the 0x1F of the panel border row in the table. Both sides
    // are QColors here, so they must agree beyond 8 bits too.
    EXPECT_EQ(TokT::line(kTokDark, 0.12), TokT::drawboardPanelBorderColor(kTokDark));
    // The brightness-only variants agree with the context tokens.
    for (Brightness b : {Brightness::dark, Brightness::light}) {
        // Each variant that takes only a brightness must give what the theme version gives, so
        // code without a theme at hand paints the same colour. A token changed in one form has to
        // change in the other.
        const DesktopTheme c = DesktopTheme::of(b);
        EXPECT_EQ(TokT::neutralBackgroundForBrightness(b), TokT::neutralBackgroundColor(c));
        EXPECT_EQ(TokT::neutralSurfaceRaisedForBrightness(b), TokT::neutralSurfaceRaisedColor(c));
        EXPECT_EQ(TokT::neutralLineColorForBrightness(b), TokT::neutralLineColor(c));
    }
}

// The amount runs from the soft surface at 0 to the plain surface at 1, and every channel is
// rounded to the nearest whole value on its own.
TEST(DesktopTokens, MixingRoundsEachChannelAndSurfaceMixIgnoresBrightness) {
    // Dark: from 0x24 (36) towards 0x17 (23) by 0.86 is 36 - 11.18 = 24.82, which rounds up to 25,
    // or 0x19. Truncation would give 0x18 and fail.
    EXPECT_EQ(tokArgb(TokT::neutralSurfaceMixColor(kTokDark, 0.86)), 0xFF191919u);
    // Light: the soft surface 242, 243, 245 moves towards 255 by 0.86, giving 253.18, 253.32 and
    // 253.6. Only blue rounds up to 254, hence FD FD FE.
    EXPECT_EQ(tokArgb(TokT::neutralSurfaceMixColor(kTokLight, 0.86)), 0xFFFDFDFEu);
    for (const DesktopTheme &c : {kTokDark, kTokLight}) {
        // At the two ends the mix must return the end colour itself, with no drift from rounding.
        EXPECT_EQ(TokT::neutralSurfaceMixColor(c, 0), TokT::neutralSurfaceSoftColor(c));
        EXPECT_EQ(TokT::neutralSurfaceMixColor(c, 1), TokT::neutralSurfaceColor(c));
    }
    // No context at all: the same in both modes.
    EXPECT_EQ(tokArgb(TokT::surfaceMix()), 0xFFFEFFFFu);
    // The amount shifts the result by a single step in green and blue compared with the default
    // above, so the rounding has to be exact for both to hold.
    EXPECT_EQ(tokArgb(TokT::surfaceMix(0.9)), 0xFFFEFEFEu);
}

// Asking for an alpha sets it outright, whatever alpha the palette colour already carries.
TEST(DesktopTokens, AlphaIsReplacedNotMultiplied) {
    DesktopThemePalette translucent = DesktopThemePresets::defaultPreset().light;
    translucent.primary = ArgbColor::fromArgb32(0x402F7ED8); // a primary at alpha 0x40
    // Passing a palette to the theme makes the tokens read it instead of the default preset's.
    const DesktopTheme c = DesktopTheme::of(Brightness::light, translucent);
    // 0.5 * 255 = 127.5 rounds to 128. Multiplying with the primary's own 0x40 (64) would give 32.
    EXPECT_EQ(TokT::primarySoft(c, 0.5).alpha(), 128);
    // rgb() reports the alpha byte as 0xFF, so the mask removes it and only red, green and blue
    // are compared: they stay as in the palette.
    EXPECT_EQ(TokT::primarySoft(c, 0.5).rgb() & 0xFFFFFF, 0x2F7ED8u);
    // An opaque primary at the default alpha has 0x1F.
    EXPECT_EQ(TokT::primarySoft(kTokLight).alpha(), 0x1F);
    // The line colour takes its alpha by the same rule, again 128 for 0.5.
    EXPECT_EQ(TokT::neutralLineColor(kTokLight, 0.5).alpha(), 128);
}

TEST(DesktopTokens, NoPaletteMeansTheDefaultPresetsPaletteOfTheBrightness) {
    const DesktopThemePreset &preset = DesktopThemePresets::defaultPreset();
    // The whole palette is compared, not single colours, so a field that differed from the preset
    // would show up here.
    EXPECT_EQ(TokT::palette(kTokDark), preset.dark);
    EXPECT_EQ(TokT::palette(kTokLight), preset.light);
    // These three go through the token functions, which shows that they read the resolved palette
    // and keep each entry's alpha.
    EXPECT_EQ(TokT::textColor(kTokDark), tokPalette(preset.dark.text));
    EXPECT_EQ(TokT::primaryColor(kTokLight), tokPalette(preset.light.primary));
    EXPECT_EQ(TokT::popupShadowColor(kTokDark), tokPalette(preset.dark.popupShadow));
    // A chosen preset's palette wins.
    const DesktopThemePreset &other = DesktopThemePresets::all().last();
    // The dark palette of the last preset is put into a dark theme; the tokens must now come from
    // it and not from the default.
    const DesktopTheme chosen = DesktopTheme::of(Brightness::dark, other.dark);
    EXPECT_EQ(TokT::primaryColor(chosen), tokPalette(other.dark.primary));
    EXPECT_EQ(TokT::roseColor(chosen), tokPalette(other.dark.rose));
    // The soft shadow: popup shadow at 0.28 dark, 0.08 light, offset (0, 6), blur 18.
    const auto dark = TokT::drawboardSoftShadow(kTokDark), light = TokT::drawboardSoftShadow(kTokLight);
    // The list is indexed below, so a wrong size has to end the test here; an EXPECT would carry
    // on and read element 0 of a possibly empty list.
    ASSERT_EQ(dark.size(), 1);
    // 0.28 * 255 = 71.4 rounds to 71, and for light 0.08 * 255 = 20.4 rounds to 20. These exact
    // alphas mean the strength replaces the popup shadow's own alpha.
    EXPECT_EQ(dark[0].color.alpha(), 71);
    EXPECT_EQ(light[0].color.alpha(), 20);
    EXPECT_EQ(dark[0].offset, QPointF(0, 6));
    EXPECT_EQ(dark[0].blurRadius, 18);
}

TEST(DesktopTokens, DialogTextStyles) {
    const DesktopTextStyle title = TokT::dialogTitleStyle(kTokLight), body = TokT::dialogBodyStyle(kTokLight),
                           muted = TokT::dialogMutedStyle(kTokLight);
    // The style's fields are read through a dereference, so the dialog styles must fill each field
    // read here; a field left unset has no value to compare.
    EXPECT_EQ(*title.color, TokT::textColor(kTokLight));
    EXPECT_EQ(*title.size, 16);
    EXPECT_EQ(*title.weight, 700);
    EXPECT_EQ(*title.letterSpacing, 0);
    EXPECT_EQ(*body.size, 13);
    // The line height is a factor of the text size, not pixels: 1.5 at size 13 makes 19.5.
    EXPECT_EQ(*body.height, 1.5);
    EXPECT_EQ(*muted.color, TokT::mutedColor(kTokLight));
    EXPECT_EQ(*muted.size, 12);
    EXPECT_EQ(*muted.height, 1.45);
}

// Walks one style through the states one at a time and then combined, since the order of the rules
// only shows when two states are set together.
TEST(DesktopControlStyles, TitlebarIconButtonInLightMode) {
    const DesktopButtonStyle s = TokT::titlebarIconButtonStyle(kTokLight);
    // The 3 of padding on each side leaves a square of 20 inside the 26 for the icon.
    EXPECT_EQ(*s.fixedSize, QSizeF(26, 26));
    EXPECT_EQ(s.padding, QMarginsF(3, 3, 3, 3));
    EXPECT_EQ(s.radius, 8);
    using S = ControlState;
    EXPECT_EQ(tokArgb(s.resolvedForeground({}, kTokLight)), 0xFF5F6368u);
    // Only the alpha matters for an idle background; with 0 the titlebar shows through whatever
    // the other channels hold.
    EXPECT_EQ(s.resolvedBackground({}, kTokLight).alpha(), 0);
    EXPECT_EQ(tokArgb(s.resolvedBackground(tokStates({S::hovered}), kTokLight)), 0xFFEFF1F3u);
    EXPECT_EQ(tokArgb(s.resolvedForeground(tokStates({S::hovered}), kTokLight)), 0xFF191919u);
    // A pointer that presses a button also hovers it, so pressed has to be tested before hovered
    // or the pressed surface would never appear under the mouse.
    EXPECT_EQ(tokArgb(s.resolvedBackground(tokStates({S::pressed, S::hovered}), kTokLight)), 0xFFE5E7EAu);
    // Keyboard focus borrows the hover surface, so a focused button can be seen without the
    // pointer.
    EXPECT_EQ(tokArgb(s.resolvedBackground(tokStates({S::focused}), kTokLight)), 0xFFEFF1F3u);
    // Disabled wins over hovered: a disabled button under the pointer keeps its faint icon instead
    // of taking the hover ink.
    EXPECT_EQ(s.resolvedForeground(tokStates({S::disabled, S::hovered}), kTokLight),
              colorAtAlpha(TokT::neutralFaintColor(kTokLight), 0.58));
    // The background already changes with the state, so the overlay stays fully transparent; a
    // tint on top would shift the colours checked above.
    EXPECT_EQ(s.resolvedOverlay(tokStates({S::hovered}), kTokLight).alpha(), 0);
}

// Each style is a list of rules in which the first that matches the states decides. The cases
// combine conditions that match more than one rule, so reordering the rules in a style makes one
// of them fail.
TEST(DesktopControlStyles, FirstMatchRules) {
    using S = ControlState;
    const DesktopThemePalette p = TokT::palette(kTokLight);
    // The style is built with its primary or selected flags fixed, while the states are handed
    // over when resolving; a case needs both to describe one situation.
    struct Case {
        const char *what;
        DesktopButtonStyle style;
        ControlStates states;
        QColor background, foreground;
    };
    const Case cases[] = {
        // primary beats selected
        {"primary and selected", TokT::iconButtonStyle(kTokLight, true, true), {}, tokPalette(p.primary), tokPalette(p.onPrimary)},
        // disabled beats primary
        {"disabled primary", TokT::iconButtonStyle(kTokLight, true, false), tokStates({S::disabled}), Qt::transparent,
         colorAtAlpha(tokPalette(p.faint), 0.58)},
        // selected keeps its colours while hovered
        {"selected hovered", TokT::iconButtonStyle(kTokLight, false, true), tokStates({S::hovered}), TokT::primarySoft(kTokLight),
         tokPalette(p.primaryStrong)},
        {"icon hovered", TokT::iconButtonStyle(kTokLight), tokStates({S::hovered}), tokPalette(p.surfaceSoft), tokPalette(p.text)},
        {"icon idle", TokT::iconButtonStyle(kTokLight), {}, Qt::transparent, tokPalette(p.muted)},
        {"drawboard selected pressed", TokT::drawboardToolbarIconButtonStyle(kTokLight, true),
         tokStates({S::pressed, S::hovered}), TokT::primarySoft(kTokLight), tokPalette(p.primaryStrong)},
        {"drawboard pressed", TokT::drawboardToolbarIconButtonStyle(kTokLight), tokStates({S::pressed}),
         TokT::neutralSurfacePressedColor(kTokLight), tokPalette(p.text)},
        {"drawboard hovered", TokT::drawboardToolbarIconButtonStyle(kTokLight), tokStates({S::hovered}),
         TokT::neutralSurfaceSoftColor(kTokLight), tokPalette(p.text)},
        {"panel header hovered", TokT::drawboardPanelHeaderIconButtonStyle(kTokLight), tokStates({S::hovered}),
         TokT::neutralSurfaceSoftColor(kTokLight), tokPalette(p.text)},
        // fixed light colours in dark mode too
        {"sidebar action dark hovered", TokT::sidebarSectionActionButtonStyle(), tokStates({S::hovered}),
         QColor(0xFFE5E7EA), QColor(0xFF98A2B3)},
        {"primary button", TokT::primaryButtonStyle(kTokLight), {}, tokPalette(p.primary), tokPalette(p.onPrimary)},
        {"primary button disabled", TokT::primaryButtonStyle(kTokLight), tokStates({S::disabled}), tokPalette(p.surfaceSoft),
         tokPalette(p.faint)},
        {"secondary", TokT::secondaryButtonStyle(kTokLight), {}, Qt::transparent, tokPalette(p.muted)},
        {"danger", TokT::dangerButtonStyle(kTokLight), {}, Qt::transparent, kTokLight.error},
    };
    for (const Case &c : cases) {
        // Compared as packed values, where Qt::transparent is 0x00000000. A white with alpha 0
        // would therefore not pass as transparent.
        EXPECT_EQ(c.style.resolvedBackground(c.states, kTokLight).rgba(), c.background.rgba()) << c.what;
        EXPECT_EQ(c.style.resolvedForeground(c.states, kTokLight).rgba(), c.foreground.rgba()) << c.what;
    }
    EXPECT_EQ(*TokT::drawboardToolbarIconButtonStyle(kTokLight).fixedSize, QSizeF(32, 32));
    EXPECT_EQ(*TokT::drawboardPanelHeaderIconButtonStyle(kTokLight).fixedSize, QSizeF(28, 28));
    EXPECT_EQ(*TokT::sidebarSectionActionButtonStyle().fixedSize, QSizeF(24, 24));
    // Overlays: white at 0.12 over the filled button, soft surface and error at 0.1 over the text ones.
    EXPECT_EQ(TokT::primaryButtonStyle(kTokLight).resolvedOverlay(tokStates({S::hovered}), kTokLight), QColor(255, 255, 255, 31));
    // Here the overlay itself carries the state, because the text button's background stays
    // transparent when idle.
    EXPECT_EQ(TokT::secondaryButtonStyle(kTokLight).resolvedOverlay(tokStates({S::pressed}), kTokLight), tokPalette(p.surfaceSoft));
    // Focus shows the same kind of tint as hover would, in the error colour. Both sides use
    // colorAtAlpha, so the exact QColor comparison is free of rounding differences.
    EXPECT_EQ(TokT::dangerButtonStyle(kTokLight).resolvedOverlay(tokStates({S::focused}), kTokLight),
              colorAtAlpha(kTokLight.error, 0.1));
    EXPECT_EQ(TokT::primaryButtonStyle(kTokLight).padding, QMarginsF(14, 9, 14, 9));
}

// The caller passes the width of the whole panel, not of the row; rows, panel and shape are
// checked together because their sizes depend on each other.
TEST(DesktopControlStyles, MenuRowsAndPanel) {
    using S = ControlState;
    // The panel has 6 of padding on each side, so a row is 12 narrower than the panel: 180 - 12 =
    // 168, and 220 - 12 = 208 below. Changing the panel's padding means changing this deduction
    // too.
    const DesktopButtonStyle rows180 = TokT::popupMenuItemStyle(kTokLight, 180);
    EXPECT_EQ(*rows180.fixedSize, QSizeF(168, 36));
    EXPECT_EQ(*TokT::popupMenuItemStyle(kTokLight, 220, false, 32).fixedSize, QSizeF(208, 32));
    EXPECT_EQ(rows180.padding, QMarginsF(10, 0, 10, 0));
    const DesktopThemePalette p = TokT::palette(kTokLight);
    const DesktopButtonStyle danger = TokT::popupMenuItemStyle(kTokLight, 180, true);
    EXPECT_EQ(danger.resolvedBackground(tokStates({S::hovered}), kTokLight), colorAtAlpha(kTokLight.error, 0.1));
    EXPECT_EQ(danger.resolvedForeground(tokStates({S::hovered}), kTokLight), kTokLight.error);
    EXPECT_EQ(danger.resolvedIcon({}, kTokLight), kTokLight.error);
    // Disabled beats danger.
    EXPECT_EQ(danger.resolvedForeground(tokStates({S::disabled}), kTokLight), tokPalette(p.faint));
    // Text and icon are resolved separately, so the disabled rule has to come before the danger
    // rule in both.
    EXPECT_EQ(danger.resolvedIcon(tokStates({S::disabled}), kTokLight), tokPalette(p.faint));
    // Hovering does not change the text colour of a plain row; its background is the hover surface.
    EXPECT_EQ(rows180.resolvedForeground(tokStates({S::hovered}), kTokLight), tokPalette(p.text));
    // The icon of a plain row is muted while its text is not; a danger row above uses the error
    // colour for both.
    EXPECT_EQ(rows180.resolvedIcon({}, kTokLight), tokPalette(p.muted));
    EXPECT_EQ(rows180.resolvedBackground(tokStates({S::hovered}), kTokLight), TokT::neutralSurfaceHoverColor(kTokLight));

    const ui::MenuStyle panel = TokT::popupMenuPanelStyle(kTokDark, 180);
    EXPECT_EQ(*panel.backgroundColor, TokT::neutralBackgroundColor(kTokDark));
    EXPECT_EQ(*panel.elevation, 8);
    EXPECT_EQ(*panel.padding, QMarginsF(6, 6, 6, 6));
    // Only the width is fixed by the argument checked here; it must be the full 180 from which the
    // row width was taken.
    EXPECT_EQ(panel.fixedSize->width(), 180);
    EXPECT_EQ(panel.shape->cornerRadius, 10);
    EXPECT_EQ(panel.side->color, TokT::floatingPanelLineColor(kTokDark));
    // The shape and the panel style each give the corner radius, and they must agree at 10 or the
    // outline would not follow the panel's corners.
    EXPECT_EQ(TokT::popupMenuShape(kTokLight).radius, 10);

    // Options not named in the braces keep their defaults, so each call shows the effect of one
    // option.
    const DesktopInputDecoration field = TokT::desktopFieldDecoration(kTokLight, {.filled = false});
    EXPECT_FALSE(field.filled);
    EXPECT_EQ(field.enabledBorder, TokT::neutralLineColor(kTokLight, 0.08));
    EXPECT_EQ(field.focusedBorder, colorAtAlpha(TokT::primaryColor(kTokLight), 0.52));
    EXPECT_EQ(field.contentPadding, QMarginsF(10, 9, 10, 9));
    // A neutral field has the same idle border as the unfilled one above: the line colour at 0.08.
    EXPECT_EQ(TokT::desktopFieldDecoration(kTokLight, {.neutral = true}).enabledBorder, field.enabledBorder);
    // With default options the field is filled; in light mode this mix is 0xFFFDFDFE, as worked
    // out in the mixing test.
    EXPECT_EQ(TokT::desktopFieldDecoration(kTokLight).fillColor, TokT::neutralSurfaceMixColor(kTokLight, 0.86));
}

TEST(DesktopControlStyles, RealMenuRowsAndButtonsFollowTheirStyle) {
    // The widgets below take their colours from this process-wide theme and not from an argument,
    // so it has to be set before they are asked.
    DesktopThemeContext::instance().setTheme(kTokLight);
    // The row comes back without a parent, so the test owns it through the unique_ptr. The last
    // arguments ask for a danger row in a panel 220 wide.
    std::unique_ptr<DesktopButton> row(desktopMenuItem(QStringLiteral("trash-2"), QStringLiteral("删除"), [] {}, true, 220));
    // The size is already right without a layout or a show, and the hint repeats it so that a
    // layout keeps it: 220 - 12 = 208.
    EXPECT_EQ(row->size(), QSize(208, 36));
    EXPECT_EQ(row->sizeHint(), QSize(208, 36));
    EXPECT_EQ(row->colours({}).foreground, kTokLight.error);
    std::unique_ptr<DesktopButton> plain(desktopMenuItem(QStringLiteral("pencil"), QStringLiteral("重命名"), [] {}));
    // Without a width argument the row fits a panel of 180.
    EXPECT_EQ(plain->size(), QSize(168, 36));
    // No callback: a disabled row with faint text and icon.
    std::unique_ptr<DesktopButton> disabled(desktopMenuItem(QStringLiteral("pencil"), QStringLiteral("重命名"), {}, true));
    // An empty callback is what disables the row; no separate flag is passed. The danger flag is
    // set as well, so the faint colours below also show that disabled wins in the real widget.
    EXPECT_FALSE(disabled->isEnabled());
    EXPECT_TRUE(disabled->states().testFlag(ControlState::disabled));
    EXPECT_EQ(disabled->colours(disabled->states()).foreground, tokPalette(TokT::palette(kTokLight).faint));
    EXPECT_EQ(disabled->colours(disabled->states()).icon, tokPalette(TokT::palette(kTokLight).faint));

    // A theme change shows at the next paint: the style is built from the current theme.
    DesktopButton title({.icon = QStringLiteral("x"),
                         .style = [](const DesktopTheme &c) { return TokT::titlebarIconButtonStyle(c); },
                         .onPressed = [] {}});
    // The idle muted ink of the light theme. The same call after the switch must give the dark one
    // without rebuilding the button, which works because the style is a function of the theme.
    EXPECT_EQ(tokArgb(title.colours({}).foreground), 0xFF5F6368u);
    DesktopThemeContext::instance().setTheme(kTokDark);
    EXPECT_EQ(tokArgb(title.colours({}).foreground), 0xFFB8B8B8u);
    // The theme context outlives this test, so the light theme is put back for whatever runs next
    // in the process.
    DesktopThemeContext::instance().setTheme(kTokLight);
}

// Follows a theme from the app's settings through ThemeColours and its in-between frames to the
// shared holder that the widgets read.
TEST(DesktopThemeHolder, FilledFromTheAppThemeAndSignalsOnlyChanges) {
    AppTheme theme;
    theme.brightness = Brightness::dark;
    theme.scheme.brightness = Brightness::dark;
    theme.scheme.error = ArgbColor::fromArgb32(0xFFFF5449);
    theme.desktopPalette = DesktopThemePresets::defaultPreset().dark;
    const ThemeColours dark = ThemeColours::of(theme);
    EXPECT_EQ(dark.desktop.brightness, Brightness::dark);
    EXPECT_EQ(dark.desktop.palette, theme.desktopPalette);
    EXPECT_EQ(tokArgb(dark.desktop.error), 0xFFFF5449u);
    AppTheme light;
    light.scheme.error = ArgbColor::fromArgb32(0xFFBA1A1A);
    const ThemeColours lightColours = ThemeColours::of(light);
    // No palette was set on this theme, and it stays unset rather than being filled in; the tokens
    // then choose the default preset by brightness.
    EXPECT_FALSE(lightColours.desktop.palette);
    // A frame of the change: colours move, the brightness switches half-way.
    const ThemeColours early = ThemeColours::lerp(lightColours, dark, 0.25);
    // Brightness has no middle value, so it must jump: still light at 0.25 and dark at 0.75, while
    // the colours are already moving in the early frame.
    const ThemeColours late = ThemeColours::lerp(lightColours, dark, 0.75);
    EXPECT_EQ(early.desktop.brightness, Brightness::light);
    EXPECT_EQ(late.desktop.brightness, Brightness::dark);
    EXPECT_NE(early.desktop.error, lightColours.desktop.error);

    DesktopThemeContext &holder = DesktopThemeContext::instance();
    // Brings the holder to a known value before the spy exists, so this change is not counted
    // whatever theme an earlier test left.
    holder.setTheme(lightColours.desktop);
    QSignalSpy changed(&holder, &DesktopThemeContext::changed);
    // Setting an equal theme must stay silent; otherwise every repeated set would make the
    // listeners restyle for nothing.
    holder.setTheme(lightColours.desktop);
    EXPECT_EQ(changed.count(), 0);
    holder.setTheme(dark.desktop);
    EXPECT_EQ(changed.count(), 1);
    // The free function reads the same holder, so it sees the new theme as soon as setTheme
    // returns.
    EXPECT_TRUE(currentDesktopTheme().isDark());
    holder.setTheme(kTokLight);
}
