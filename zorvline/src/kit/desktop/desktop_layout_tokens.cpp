/*
 * Computes the desktop colours and control styles from a theme, and at the end turns a style and a
 * set of states into actual colours. Colours come from pairs of constants picked by brightness,
 * from the palette that palette() selects, or from the theme's own fields. The style builders copy
 * what they need into callbacks, so a style keeps the colours of the theme it was built with and
 * has to be built again after a theme change. In a callback the first matching check wins, and
 * nullopt hands the choice to the fallback in the matching resolved method.
 */
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/theme/text_scale.h"

#include "kit/theme/argb_color.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorv {
namespace {

// The value is 0xAARRGGBB. fromRgba keeps the alpha byte, which the plain QColor constructor from
// a QRgb ignores.
QColor tokenArgb(std::uint32_t value) { return QColor::fromRgba(value); }
QColor tokenColor(const ArgbColor &c) { return QColor::fromRgba(c.toArgb32()); }

// The colour with its alpha replaced (not multiplied).

// Channel by channel as fractions, each rounded to the nearest of 256 steps.
QColor tokenMix(const QColor &a, const QColor &b, double t) {
    return tokenColor(color_math::lerp(ArgbColor::fromQColor(a), ArgbColor::fromQColor(b), t));
}

// The dark value comes first; swapped arguments would still compile and exchange the two themes.
QColor tokenByBrightness(const DesktopTheme &c, std::uint32_t dark, std::uint32_t light) {
    return tokenArgb(c.isDark() ? dark : light);
}

// Pressed and focused count as hover here. A callback with a separate pressed shade therefore has
// to test pressed before it calls this.
bool tokenIsHover(ControlStates s) {
    return s.testFlag(ControlState::pressed) || s.testFlag(ControlState::hovered) || s.testFlag(ControlState::focused);
}
bool tokenIsDisabled(ControlStates s) { return s.testFlag(ControlState::disabled); }

// A real colour, unlike nullopt: returned from a callback it stops the resolved methods from
// applying their fallback.
const QColor kTokenTransparent = QColor(0, 0, 0, 0);

// Minimum and fixed size are set as a pair, and code that resizes the style has to change both.
// The transparent overlay keeps resolvedOverlay from adding its own state layer, so the background
// callback alone shows hover and press.
DesktopButtonStyle tokenIconButtonBase(double size, double radius) {
    DesktopButtonStyle s;
    s.kind = DesktopButtonStyle::Kind::icon;
    s.minimumSize = QSizeF(size, size);
    s.fixedSize = QSizeF(size, size);
    s.padding = QMarginsF(0, 0, 0, 0);
    s.radius = radius;
    s.compactDensity = true;
    s.shrinkTapTarget = true;
    s.overlayColor = stateColorAll(kTokenTransparent);
    return s;
}

// Sets only geometry. Colours left unset by the caller resolve through the fallbacks, which depend
// on the kind given here.
DesktopButtonStyle tokenTextButtonBase(DesktopButtonStyle::Kind kind) {
    DesktopButtonStyle s;
    s.kind = kind;
    s.padding = QMarginsF(14, 9, 14, 9);
    s.radius = 8;
    s.shrinkTapTarget = true;
    return s;
}

} // namespace

// The alpha is clamped first, so 1.2 gives an opaque colour and a negative value a fully
// transparent one.
QColor colorAtAlpha(const QColor &c, double alpha) {
    return QColor::fromRgba(ArgbColor::fromQColor(c).withAlpha(std::clamp(alpha, 0.0, 1.0)).toArgb32());
}

// Returns a value in each state, disabled included, so a style field set with this does not reach
// its fallback.
StateColor stateColorAll(const QColor &color) {
    return [color](ControlStates) -> std::optional<QColor> { return color; };
}

// ---- neutral colours ----

QColor DesktopLayoutTokens::neutralTextColor(const DesktopTheme &c) { return tokenByBrightness(c, 0xFFF2F2F2, 0xFF191919); }
QColor DesktopLayoutTokens::neutralMutedColor(const DesktopTheme &c) { return tokenByBrightness(c, 0xFFB8B8B8, 0xFF5F6368); }
QColor DesktopLayoutTokens::neutralFaintColor(const DesktopTheme &c) { return tokenByBrightness(c, 0xFF7A7A7A, 0xFF9AA0A6); }
QColor DesktopLayoutTokens::neutralSurfaceColor(const DesktopTheme &c) { return tokenByBrightness(c, 0xFF171717, 0xFFFFFFFF); }
QColor DesktopLayoutTokens::neutralSurfaceSoftColor(const DesktopTheme &c) {
    return tokenByBrightness(c, 0xFF242424, 0xFFF2F3F5);
}
QColor DesktopLayoutTokens::neutralSurfaceHoverColor(const DesktopTheme &c) {
    return tokenByBrightness(c, 0xFF2A2A2A, 0xFFEFF1F3);
}
QColor DesktopLayoutTokens::neutralSurfacePressedColor(const DesktopTheme &c) {
    return tokenByBrightness(c, 0xFF303030, 0xFFE5E7EA);
}
// Goes through the brightness version, so code that has only a brightness gets the same colour as
// code with a theme. The background below does the same.
QColor DesktopLayoutTokens::neutralSurfaceRaisedColor(const DesktopTheme &c) {
    return neutralSurfaceRaisedForBrightness(c.brightness);
}
QColor DesktopLayoutTokens::neutralBackgroundColor(const DesktopTheme &c) {
    return neutralBackgroundForBrightness(c.brightness);
}
QColor DesktopLayoutTokens::neutralLineColor(const DesktopTheme &c, double alpha) {
    return colorAtAlpha(c.isDark() ? QColor(Qt::white) : QColor(Qt::black), alpha);
}

QColor DesktopLayoutTokens::neutralSurfaceMixColor(const DesktopTheme &c, double t) {
    return tokenMix(neutralSurfaceSoftColor(c), neutralSurfaceColor(c), t);
}

// At the default weight of 0.96 the red channel goes from 242 to 242 + 0.96 × 13 = 254.48, stored
// as 254, a shade short of white.
QColor DesktopLayoutTokens::surfaceMix(double surfaceWeight) {
    return tokenMix(tokenArgb(0xFFF2F3F5), tokenArgb(0xFFFFFFFF), surfaceWeight);
}

QColor DesktopLayoutTokens::neutralBackgroundForBrightness(Brightness brightness) {
    return tokenArgb(brightness == Brightness::dark ? 0xFF101010 : 0xFFF7F7F8);
}
QColor DesktopLayoutTokens::neutralSurfaceRaisedForBrightness(Brightness brightness) {
    return tokenArgb(brightness == Brightness::dark ? 0xFF1D1D1D : 0xFFFFFFFF);
}
QColor DesktopLayoutTokens::neutralLineColorForBrightness(Brightness brightness) {
    return colorAtAlpha(brightness == Brightness::dark ? QColor(Qt::white) : QColor(Qt::black), 0.08);
}

// ---- palette colours ----

DesktopThemePalette DesktopLayoutTokens::palette(const DesktopTheme &c) {
    // Returned by value, so callbacks can hold the palette after the theme object is gone. A
    // palette carried by the theme wins over the default preset.
    if (c.palette)
        return *c.palette;
    const DesktopThemePreset &preset = DesktopThemePresets::defaultPreset();
    return c.isDark() ? preset.dark : preset.light;
}

QColor DesktopLayoutTokens::textColor(const DesktopTheme &c) { return tokenColor(palette(c).text); }
QColor DesktopLayoutTokens::mutedColor(const DesktopTheme &c) { return tokenColor(palette(c).muted); }
QColor DesktopLayoutTokens::faintColor(const DesktopTheme &c) { return tokenColor(palette(c).faint); }
QColor DesktopLayoutTokens::primaryColor(const DesktopTheme &c) { return tokenColor(palette(c).primary); }

// Outside the dark theme the answer is white without any measuring. In the dark theme the contrast
// ratio (lighter + 0.05) / (darker + 0.05) decides, and a tie goes to white.
QColor DesktopLayoutTokens::onPrimaryColor(const DesktopTheme &c) {
    const QColor white(Qt::white), dark(0xFF111111);
    if (!c.isDark())
        return white;
    // Measures the theme's own primary, not the palette's. White has luminance 1, hence the 1.05.
    // For a primary of luminance 0.5, white gives 1.05 / 0.55, about 1.9, while the dark colour,
    // with a luminance near 0.006, gives about 9.9 and is chosen.
    const double primary = color_math::relativeLuminance(ArgbColor::fromArgb32(c.primary.rgba()));
    const double onWhite = 1.05 / (primary + 0.05);
    const double onDark = (primary + 0.05) / (color_math::relativeLuminance(ArgbColor::fromArgb32(dark.rgba())) + 0.05);
    return onDark > onWhite ? dark : white;
}
QColor DesktopLayoutTokens::primaryStrongColor(const DesktopTheme &c) {
    return tokenColor(palette(c).primaryStrong);
}
QColor DesktopLayoutTokens::primarySoft(const DesktopTheme &c, double alpha) {
    return colorAtAlpha(primaryColor(c), alpha);
}
QColor DesktopLayoutTokens::popupShadowColor(const DesktopTheme &c) { return tokenColor(palette(c).popupShadow); }
QColor DesktopLayoutTokens::blueColor(const DesktopTheme &c) { return tokenColor(palette(c).blue); }
QColor DesktopLayoutTokens::amberColor(const DesktopTheme &c) { return tokenColor(palette(c).amber); }
QColor DesktopLayoutTokens::violetColor(const DesktopTheme &c) { return tokenColor(palette(c).violet); }
QColor DesktopLayoutTokens::roseColor(const DesktopTheme &c) { return tokenColor(palette(c).rose); }

// The palette's shadow colour supplies only the hue; its own alpha is replaced by 0.28 in the dark
// theme and 0.08 in the light one.
QList<BoxShadow> DesktopLayoutTokens::drawboardSoftShadow(const DesktopTheme &c) {
    return {BoxShadow{colorAtAlpha(popupShadowColor(c), c.isDark() ? 0.28 : 0.08), QPointF(0, 6), 18, 0}};
}

// ---- dialog text styles ----
// Over the theme's title medium (16, weight 500, line height 1.5), body medium
// (14, 400) and body small (12, 400).

DesktopTextStyle DesktopLayoutTokens::dialogTitleStyle(const DesktopTheme &c) {
    // The 1.5 is a factor on the size, which lineHeight multiplies out: 16 × 1.5 = 24 pixels at a
    // text scale of 1.
    return {textColor(c), 16.0, 700, 1.5, 0.0};
}
DesktopTextStyle DesktopLayoutTokens::dialogBodyStyle(const DesktopTheme &c) {
    return {textColor(c), 13.0, 400, 1.5, 0.0};
}
// Slightly tighter than the body text: 12 × 1.45 = 17.4 pixels a line, against 13 × 1.5 = 19.5.
DesktopTextStyle DesktopLayoutTokens::dialogMutedStyle(const DesktopTheme &c) {
    return {mutedColor(c), 12.0, 400, 1.45, 0.0};
}

// ---- icon-button styles ----

DesktopButtonStyle DesktopLayoutTokens::titlebarIconButtonStyle(const DesktopTheme &c) {
    DesktopButtonStyle s = tokenIconButtonBase(26, 8);
    s.padding = QMarginsF(3, 3, 3, 3);
    s.backgroundColor = [c](ControlStates st) -> std::optional<QColor> {
        if (tokenIsDisabled(st))
            return kTokenTransparent;
        // Pressed is tested before hovered, because a button under the pointer is usually both at
        // once and would otherwise keep the hover shade while held down.
        if (st.testFlag(ControlState::pressed))
            return neutralSurfacePressedColor(c);
        if (st.testFlag(ControlState::hovered) || st.testFlag(ControlState::focused))
            return neutralSurfaceHoverColor(c);
        return kTokenTransparent;
    };
    s.foregroundColor = [c](ControlStates st) -> std::optional<QColor> {
        if (tokenIsDisabled(st))
            return colorAtAlpha(neutralFaintColor(c), 0.58);
        if (tokenIsHover(st))
            return neutralTextColor(c);
        return neutralMutedColor(c);
    };
    return s;
}

DesktopButtonStyle DesktopLayoutTokens::iconButtonStyle(const DesktopTheme &c, bool primary, bool selected) {
    DesktopButtonStyle s = tokenIconButtonBase(28, 8);
    const DesktopThemePalette p = palette(c);
    // Both the palette and the theme are captured: the plain fills come from the palette copy,
    // while primarySoft works from the theme.
    s.backgroundColor = [p, c, primary, selected](ControlStates st) -> std::optional<QColor> {
        if (tokenIsDisabled(st))
            return kTokenTransparent;
        // A primary button returns here before the hover test, and its overlay is transparent, so
        // its fill stays the same on hover and press.
        if (primary)
            return tokenColor(p.primary);
        if (selected)
            return primarySoft(c);
        if (tokenIsHover(st))
            return tokenColor(p.surfaceSoft);
        return kTokenTransparent;
    };
    // The checks run in the same order as for the background, so each fill is paired with the
    // foreground meant for it, such as onPrimary on primary.
    s.foregroundColor = [p, primary, selected](ControlStates st) -> std::optional<QColor> {
        if (tokenIsDisabled(st))
            return colorAtAlpha(tokenColor(p.faint), 0.58);
        if (primary)
            return tokenColor(p.onPrimary);
        if (selected)
            return tokenColor(p.primaryStrong);
        if (tokenIsHover(st))
            return tokenColor(p.text);
        return tokenColor(p.muted);
    };
    return s;
}

DesktopButtonStyle DesktopLayoutTokens::drawboardToolbarIconButtonStyle(const DesktopTheme &c, bool selected) {
    DesktopButtonStyle s = tokenIconButtonBase(32, 6);
    const DesktopThemePalette p = palette(c);
    s.backgroundColor = [c, selected](ControlStates st) -> std::optional<QColor> {
        if (tokenIsDisabled(st))
            return kTokenTransparent;
        // Selected comes before pressed and hovered, so a selected tool keeps its soft primary
        // fill while the pointer works on it.
        if (selected)
            return primarySoft(c);
        if (st.testFlag(ControlState::pressed))
            return neutralSurfacePressedColor(c);
        if (st.testFlag(ControlState::hovered) || st.testFlag(ControlState::focused))
            return neutralSurfaceSoftColor(c);
        return kTokenTransparent;
    };
    s.foregroundColor = [p, selected](ControlStates st) -> std::optional<QColor> {
        if (tokenIsDisabled(st))
            return colorAtAlpha(tokenColor(p.faint), 0.58);
        if (selected)
            return tokenColor(p.primaryStrong);
        if (tokenIsHover(st))
            return tokenColor(p.text);
        return tokenColor(p.muted);
    };
    return s;
}

DesktopButtonStyle DesktopLayoutTokens::drawboardPanelHeaderIconButtonStyle(const DesktopTheme &c) {
    DesktopButtonStyle s = drawboardToolbarIconButtonStyle(c, false);
    // Only the size changes, from 32 to 28; the radius of 6 and the colour callbacks stay those of
    // the toolbar button.
    s.minimumSize = s.fixedSize = QSizeF(28, 28);
    return s;
}

DesktopButtonStyle DesktopLayoutTokens::sidebarSectionActionButtonStyle() {
    DesktopButtonStyle s = tokenIconButtonBase(24, 8);
    s.backgroundColor = [](ControlStates st) -> std::optional<QColor> {
        return tokenIsHover(st) ? tokenArgb(0xFFE5E7EA) : kTokenTransparent;
    };
    // For a disabled button nullopt leads resolvedForeground to the theme's neutral text colour at
    // 0.38, the one colour here that follows the brightness.
    s.foregroundColor = [](ControlStates st) -> std::optional<QColor> {
        if (tokenIsDisabled(st))
            return std::nullopt;
        return tokenArgb(0xFF98A2B3);
    };
    return s;
}

// ---- text and filled buttons ----

DesktopButtonStyle DesktopLayoutTokens::primaryButtonStyle(const DesktopTheme &c) {
    DesktopButtonStyle s = tokenTextButtonBase(DesktopButtonStyle::Kind::filled);
    const DesktopThemePalette p = palette(c);
    // Disabled swaps both fill and label, to surfaceSoft and faint. Because both callbacks return
    // a value in each state, the onPrimaryColor fallback for filled buttons is not reached.
    s.backgroundColor = [p](ControlStates st) -> std::optional<QColor> {
        return tokenColor(tokenIsDisabled(st) ? p.surfaceSoft : p.primary);
    };
    s.foregroundColor = [p](ControlStates st) -> std::optional<QColor> {
        return tokenColor(tokenIsDisabled(st) ? p.faint : p.onPrimary);
    };
    s.elevation = 0;
    s.shadowColor = kTokenTransparent;
    // The 31 is 0.12 × 255 = 30.6, rounded. Without hover, press or focus, nullopt reaches
    // resolvedOverlay, which then ends at transparent.
    s.overlayColor = [](ControlStates st) -> std::optional<QColor> {
        if (tokenIsHover(st))
            return QColor(255, 255, 255, 31); // white at 0.12
        return std::nullopt;
    };
    return s;
}

DesktopButtonStyle DesktopLayoutTokens::secondaryButtonStyle(const DesktopTheme &c) {
    // No background callback is set, so resolvedBackground gives transparent and the button shows
    // only its label and overlay.
    DesktopButtonStyle s = tokenTextButtonBase(DesktopButtonStyle::Kind::text);
    const QColor muted = mutedColor(c);
    const QColor soft = tokenColor(palette(c).surfaceSoft);
    // Disabled returns nullopt rather than a palette colour, so the label becomes the neutral text
    // colour at 0.38.
    s.foregroundColor = [muted](ControlStates st) -> std::optional<QColor> {
        if (tokenIsDisabled(st))
            return std::nullopt;
        return muted;
    };
    s.overlayColor = [soft](ControlStates st) -> std::optional<QColor> {
        if (tokenIsHover(st))
            return soft;
        return std::nullopt;
    };
    return s;
}

DesktopButtonStyle DesktopLayoutTokens::dangerButtonStyle(const DesktopTheme &c) {
    DesktopButtonStyle s = tokenTextButtonBase(DesktopButtonStyle::Kind::text);
    s.destructive = true;
    // The error colour is read from the theme and not from the palette, and is copied so that the
    // callbacks need no theme.
    const QColor error = c.error;
    s.foregroundColor = [error](ControlStates st) -> std::optional<QColor> {
        if (tokenIsDisabled(st))
            return std::nullopt;
        return error;
    };
    s.overlayColor = [error](ControlStates st) -> std::optional<QColor> {
        if (tokenIsHover(st))
            return colorAtAlpha(error, 0.1);
        return std::nullopt;
    };
    return s;
}

DesktopInputDecoration DesktopLayoutTokens::desktopFieldDecoration(const DesktopTheme &c,
                                                                   const DesktopFieldDecorationOptions &o) {
    DesktopInputDecoration d;
    d.dense = true;
    d.contentPadding = QMarginsF(10, 9, 10, 9);
    d.filled = o.filled;
    // Close to the plain surface: in the dark theme each channel goes from 36 towards 23, 36 −
    // 0.86 × 13 = 24.82, stored as 25.
    d.fillColor = neutralSurfaceMixColor(c, 0.86);
    d.radius = 8;
    d.borderWidth = 1;
    // The resting and enabled borders are the same faint line; only focus changes it, to the
    // primary colour at about half strength.
    d.border = neutralLineColor(c, 0.08);
    d.enabledBorder = neutralLineColor(c, 0.08);
    d.focusedBorder = colorAtAlpha(primaryColor(c), 0.52);
    d.hintText = o.hintText;
    d.labelText = o.labelText;
    d.prefixIcon = o.prefixIcon;
    d.suffixIcon = o.suffixIcon;
    return d;
}

// ---- popups and menus ----

PopupMenuShape DesktopLayoutTokens::popupMenuShape(const DesktopTheme &c) {
    return PopupMenuShape{10, floatingPanelLineColor(c), 1};
}

namespace {
// A menu's width at the text scale in use (never narrower than at a scale of 1).
double menuWidthAtTextScale(double width) { return textScale() > 1.0 ? std::round(width * textScale()) : width; }
} // namespace

// The 12 is twice the default panel padding of 6 and comes off after scaling: a width of 180 at a
// text scale of 1.25 gives 225 − 12 = 213. Rows fill the panel exactly only when
// popupMenuPanelStyle is called with the same width and that padding. The height is not scaled.
DesktopButtonStyle DesktopLayoutTokens::popupMenuItemStyle(const DesktopTheme &c, double width, bool danger,
                                                           double height) {
    DesktopButtonStyle s;
    s.kind = DesktopButtonStyle::Kind::menuItem;
    // The menu's width grows with its text at a larger font size, so labels whole at 16 stay whole.
    s.minimumSize = s.fixedSize = QSizeF(menuWidthAtTextScale(width) - 12, height);
    s.padding = QMarginsF(10, 0, 10, 0);
    s.radius = 8;
    s.compactDensity = true;
    s.shrinkTapTarget = true;
    s.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    // Hover is shown by the background callback below, so the overlay is switched off to keep a
    // second tint from being added.
    s.overlayColor = stateColorAll(kTokenTransparent);
    const DesktopThemePalette p = palette(c);
    const QColor error = c.error;
    const QColor hover = neutralSurfaceHoverColor(c);
    s.backgroundColor = [danger, error, hover](ControlStates st) -> std::optional<QColor> {
        if (tokenIsHover(st))
            return danger ? colorAtAlpha(error, 0.1) : hover;
        return kTokenTransparent;
    };
    s.foregroundColor = [p, danger, error](ControlStates st) -> std::optional<QColor> {
        if (tokenIsDisabled(st))
            return tokenColor(p.faint);
        if (danger)
            return error;
        return tokenColor(p.text);
    };
    // Set separately because resolvedIcon would otherwise reuse the foreground: a normal row has a
    // muted icon beside a label in the full text colour. Danger and disabled rows use one colour
    // for both.
    s.iconColor = [p, danger, error](ControlStates st) -> std::optional<QColor> {
        if (tokenIsDisabled(st))
            return tokenColor(p.faint);
        if (danger)
            return error;
        return tokenColor(p.muted);
    };
    return s;
}

ui::MenuStyle DesktopLayoutTokens::popupMenuPanelStyle(const DesktopTheme &c, double width, double padding) {
    ui::MenuStyle s;
    s.backgroundColor = neutralBackgroundColor(c);
    s.shadowColor = popupShadowColor(c);
    s.elevation = 8;
    s.padding = QMarginsF(padding, padding, padding, padding);
    // The width goes through the same scaling as the rows, so the two stay matched at larger text.
    // The infinite fixed height pins only the width and leaves the height to the content.
    s.minimumSize = QSizeF(menuWidthAtTextScale(width), 0);
    s.fixedSize = QSizeF(menuWidthAtTextScale(width), std::numeric_limits<double>::infinity());
    // Radius and outline are taken from popupMenuShape, so a change made there reaches the menu
    // panels too.
    const PopupMenuShape shape = popupMenuShape(c);
    s.shape = ui::MenuShape{std::nullopt, shape.radius};
    s.side = editor::BorderSide::solid(shape.sideColor, shape.sideWidth);
    s.visualDensity = ui::VisualDensity::compact();
    return s;
}

// ---- style values ----

QFont DesktopTextStyle::font(const QFont &base) const {
    // Starts from a copy of the base, and fields that are not set keep the base's value. The tests
    // ask whether a value is present, so a letter spacing of 0.0 still replaces the base's
    // spacing. QFont holds no line height, which is why lineHeight is separate.
    QFont f = base;
    if (size)
        f.setPixelSize(scaledTextPixels(*size));
    if (weight)
        f.setWeight(QFont::Weight(*weight));
    if (letterSpacing)
        f.setLetterSpacing(QFont::AbsoluteSpacing, *letterSpacing);
    return f;
}

double DesktopTextStyle::lineHeight(const QFont &base) const {
    const QFont f = font(base);
    // The factor applies to the scaled style size if one is set, else to the font's pixel size. A
    // font sized in points reports a pixel size of -1, so its points are converted at 4/3: 9
    // points become 12 pixels, and a factor of 1.5 gives 18. Without a factor the font's own
    // metrics decide.
    if (height)
        return *height * (size ? *size * textScale() : f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF() * 4 / 3);
    return QFontMetricsF(f).height();
}

QColor DesktopButtonStyle::resolvedBackground(ControlStates states, const DesktopTheme &) const {
    return resolveState(backgroundColor, states).value_or(kTokenTransparent);
}

// The style's callback has the first say. Then disabled is tested before the kind, so a disabled
// button of any kind gets the same faded neutral text, and only an enabled one gets the colour of
// its kind.
QColor DesktopButtonStyle::resolvedForeground(ControlStates states, const DesktopTheme &theme) const {
    if (auto c = resolveState(foregroundColor, states))
        return *c;
    const QColor onSurface = DesktopLayoutTokens::neutralTextColor(theme);
    if (states.testFlag(ControlState::disabled))
        return colorAtAlpha(onSurface, 0.38);
    if (kind == Kind::filled)
        return DesktopLayoutTokens::onPrimaryColor(theme);
    return kind == Kind::text ? theme.primary : onSurface;
}

// Without an icon colour the icon follows the label, including the label's own fallbacks.
QColor DesktopButtonStyle::resolvedIcon(ControlStates states, const DesktopTheme &theme) const {
    if (auto c = resolveState(iconColor, states))
        return *c;
    return resolvedForeground(states, theme);
}

// To have no overlay at all a style must return a transparent colour; nullopt brings in the
// default layer, tinted with whatever resolvedForeground gives for the same states.
QColor DesktopButtonStyle::resolvedOverlay(ControlStates states, const DesktopTheme &theme) const {
    if (auto c = resolveState(overlayColor, states))
        return *c;
    if (states.testFlag(ControlState::disabled))
        return kTokenTransparent;
    // The toolkit's state layer: the foreground at 0.1 pressed or focused, 0.08 hovered.
    const QColor fg = resolvedForeground(states, theme);
    // Tested before hovered, so a button pressed under the pointer gets 0.1 and not 0.08; the two
    // are not added together.
    if (states.testFlag(ControlState::pressed) || states.testFlag(ControlState::focused))
        return colorAtAlpha(fg, 0.1);
    if (states.testFlag(ControlState::hovered))
        return colorAtAlpha(fg, 0.08);
    return kTokenTransparent;
}

// As with the background, the only fallback is transparent, so a border appears only when the
// style supplies a colour.
QColor DesktopButtonStyle::resolvedBorder(ControlStates states, const DesktopTheme &) const {
    return resolveState(borderColor, states).value_or(kTokenTransparent);
}

} // namespace zorv
