/*
 * Derives the phone chat's colours from an app scheme in two steps: of() picks one of four
 * branches by brightness and by whether the accents are grey, and buildChatTheme() writes the
 * result into a copy of the scheme. inner() chains the two and then runs of() on its own output,
 * so what the page uses has been derived twice. No state is kept between calls; each result
 * depends on the scheme passed in.
 */
#include "features/ai/mobile/chat/mobile_chat_palette.h"

#include "kit/table/scheme_colors.h"

#include <QWidget>

#include <algorithm>

namespace zorv {

namespace {

QColor chatLerp(const QColor &a, const QColor &b, double t) {
    auto ch = [t](double x, double y) { return x + (y - x) * t; };
    QColor out;
    out.setRgbF(float(ch(a.redF(), b.redF())), float(ch(a.greenF(), b.greenF())), float(ch(a.blueF(), b.blueF())),
                float(ch(a.alphaF(), b.alphaF())));
    return out;
}

// Replaces the alpha and does not multiply it: a colour already at 0.5 comes back at 0.08 when
// 0.08 is asked for.
QColor chatAt(QColor c, double opacity) {
    c.setAlphaF(float(opacity));
    return c;
}

// fromRgba() keeps the top byte as alpha, which QColor's own QRgb constructor would ignore.
QColor chatArgb(std::uint32_t argb) { return QColor::fromRgba(argb); }

// `top` laid over the opaque `bottom`.
QColor chatOver(const QColor &top, const QColor &bottom) {
    // The alpha of `bottom` is not read. A red of 1.0 at alpha 0.05 over 0.2 gives 0.05 + 0.19 =
    // 0.24.
    const double a = top.alphaF();
    QColor out;
    out.setRgbF(float(top.redF() * a + bottom.redF() * (1 - a)), float(top.greenF() * a + bottom.greenF() * (1 - a)),
                float(top.blueF() * a + bottom.blueF() * (1 - a)), 1.0f);
    return out;
}

ArgbColor chatArgbOf(const QColor &c) { return ArgbColor::fromQColor(c); }

} // namespace

// For example 0xFF5E5E63 has channels 94, 94 and 99, a saturation of 5/193 or about 0.026, and
// counts as grey.
bool MobileChatPalette::isNeutral(const QColor &color) { return color.toHsl().hslSaturationF() < kNeutralSaturation; }

QColor MobileChatPalette::mix(const QColor &a, const QColor &b, double t) {
    QColor out = chatLerp(a, b, std::clamp(t, 0.0, 1.0));
    // chatLerp() blends alpha too, so a translucent input would otherwise leave the result
    // translucent.
    out.setAlphaF(1.0f);
    return out;
}

MobileChatPalette MobileChatPalette::of(const ColorScheme &s) {
    MobileChatPalette p;
    const QColor primary = s.primary.toQColor(), secondary = s.secondary.toQColor();
    // A scheme without a tertiary colour (fully transparent) takes the secondary one.
    const QColor tertiary = s.tertiary.a > 0 ? s.tertiary.toQColor() : secondary;
    const QColor surface = s.surface.toQColor();
    const QColor lowest = s.surfaceContainerLowest.a > 0 ? s.surfaceContainerLowest.toQColor() : surface;
    const QColor error = s.error.toQColor();
    p.isDark = s.brightness == Brightness::dark;
    // One colourful accent is enough to leave the fixed grey branches. A tertiary replaced by the
    // secondary cannot change the answer.
    p.isMonochrome = isNeutral(primary) && isNeutral(secondary) && isNeutral(tertiary);
    p.error = error;
    p.errorSoft = chatAt(error, p.isDark ? 0.16 : 0.09);
    // Taken from the scheme's own accents before the branches below run, so the fixed tints do not
    // enter into it.
    p.statusAccent = chatLerp(primary, secondary, p.isDark ? 0.62 : 0.54);
    if (p.isMonochrome && !p.isDark) {
        p.accent = chatArgb(0xFF111111);
        p.accentSecondary = chatArgb(0xFF3A3A3D);
        p.accentTertiary = QColor(Qt::black);
        p.background = chatArgb(0xFFF5F5F5);
        p.surface = QColor(Qt::white);
        p.surfaceMuted = chatArgb(0xFFEAEAEB);
        p.text = chatArgb(0xFF151515);
        p.textSecondary = chatArgb(0xFF5E5E63);
        p.textMuted = chatArgb(0xFF8D8D92);
        p.hairline = chatAt(Qt::black, 0.08);
        // Reads p.accent, so the accent has to be assigned first; the same holds in the other
        // branches.
        p.accentSoft = chatAt(p.accent, 0.08);
        p.onAccent = QColor(Qt::white);
        p.shadow = chatAt(Qt::black, 0.045);
    } else if (p.isMonochrome) {
        p.accent = chatArgb(0xFF8FC8D8);
        p.accentSecondary = chatArgb(0xFF7EB7AE);
        p.accentTertiary = chatArgb(0xFFD6B98D);
        p.background = chatArgb(0xFF0B0D10);
        p.surface = chatArgb(0xFF161A1F);
        p.surfaceMuted = chatArgb(0xFF20262D);
        p.text = chatArgb(0xFFF4F7F8);
        p.textSecondary = chatArgb(0xFFAEB9C0);
        p.textMuted = chatArgb(0xFF76838B);
        p.hairline = chatAt(Qt::white, 0.10);
        p.accentSoft = chatAt(p.accent, 0.12);
        p.onAccent = chatArgb(0xFF071013);
        p.shadow = chatAt(Qt::black, 0.28);
    } else if (p.isDark) {
        // The scheme's accent keeps 38% of its weight here. When inner() passes through this
        // branch twice, 0.38 * 0.38 or about 14% of it is left.
        p.accent = chatLerp(primary, chatArgb(0xFF8FC8D8), 0.62);
        p.accentSecondary = chatLerp(secondary, chatArgb(0xFF7EB7AE), 0.56);
        p.accentTertiary = chatLerp(tertiary, chatArgb(0xFFD6B98D), 0.46);
        p.background = chatArgb(0xFF0D1115);
        p.surface = chatArgb(0xFF171D23);
        p.surfaceMuted = chatArgb(0xFF202833);
        p.text = chatArgb(0xFFE7EDF0);
        p.textSecondary = chatArgb(0xFFA8B4BE);
        p.textMuted = chatArgb(0xFF74818A);
        p.hairline = chatAt(Qt::white, 0.06);
        p.accentSoft = chatAt(p.accent, 0.12);
        p.onAccent = chatArgb(0xFF071013);
        p.shadow = chatAt(Qt::black, 0.28);
    } else {
        p.accent = primary;
        p.accentSecondary = secondary;
        p.accentTertiary = tertiary;
        // Goes 30% of the way from the lowest surface to the surface, then 1.6% towards the
        // accent: red 1.0 and 0.9 give 0.97, and an accent red of 0 brings that to about 0.954.
        p.background = mix(mix(lowest, surface, 0.3), p.accent, 0.016);
        p.surface = surface;
        p.surfaceMuted = mix(surface, p.accent, 0.035);
        p.text = s.onSurface.toQColor();
        // A fully transparent role counts as not set, here and for the outline below, so the text
        // never turns invisible for lack of one.
        p.textSecondary = s.onSurfaceVariant.a > 0 ? s.onSurfaceVariant.toQColor() : p.text;
        p.textMuted = s.outline.a > 0 ? s.outline.toQColor() : s.onBackground.toQColor();
        p.hairline = chatAt(chatArgb(0xFF111827), 0.045);
        p.accentSoft = chatAt(p.accent, 0.10);
        p.onAccent = QColor(Qt::white);
        p.shadow = chatAt(Qt::black, 0.03);
    }
    return p;
}

QColor MobileChatPalette::primaryGradientEnd() const {
    if (isMonochrome)
        return isDark ? chatArgb(0xFFBDBDC2) : chatArgb(0xFF343438);
    QColor end = chatLerp(accent, accentTertiary, isDark ? 0.52 : 0.42);
    end.setAlphaF(1.0f);
    return end;
}

ColorScheme MobileChatPalette::buildChatTheme(const ColorScheme &scheme, const MobileChatPalette &p) {
    // Starting from a copy keeps the roles not written below, brightness among them, so of() finds
    // the same light or dark side when it reads the chat theme.
    ColorScheme c = scheme;
    c.primary = chatArgbOf(p.accent);
    // The 5% tint is flattened onto surfaceMuted, so the containers are opaque and do not depend
    // on what they are painted over.
    c.primaryContainer = chatArgbOf(chatOver(chatAt(p.accent, 0.05), p.surfaceMuted));
    c.onPrimary = chatArgbOf(p.onAccent);
    c.secondary = chatArgbOf(p.accentSecondary);
    c.secondaryContainer = chatArgbOf(chatOver(chatAt(p.accentSecondary, 0.05), p.surfaceMuted));
    c.tertiary = chatArgbOf(p.accentTertiary);
    c.tertiaryContainer = chatArgbOf(chatOver(chatAt(p.accentTertiary, 0.05), p.surfaceMuted));
    c.onPrimaryContainer = c.onSecondaryContainer = c.onTertiaryContainer = c.onSurface = chatArgbOf(p.text);
    c.surface = c.surfaceContainerLow = c.surfaceContainer = chatArgbOf(p.surface);
    c.surfaceContainerLowest = chatArgbOf(p.background);
    c.surfaceContainerHigh = c.surfaceContainerHighest = chatArgbOf(p.surfaceMuted);
    c.onSurfaceVariant = chatArgbOf(p.textSecondary);
    // of() reads the outline back as textMuted in its coloured light branch, so this pairing lets
    // the value survive the second pass in inner().
    c.outline = chatArgbOf(p.textMuted);
    c.outlineVariant = chatArgbOf(p.hairline);
    c.error = chatArgbOf(p.error);
    c.errorContainer = chatArgbOf(p.errorSoft);
    c.shadow = chatArgbOf(p.shadow);
    c.background = chatArgbOf(p.background);
    return c;
}

MobileChatPalette MobileChatPalette::inner(const QWidget *context) {
    const ColorScheme app = schemeOf(context);
    // The outer of() judges the chat theme's accents, not the app's. A grey light theme is still
    // grey by then, while a grey dark one already carries the tint 0xFF8FC8D8 and takes the
    // coloured dark branch.
    return of(buildChatTheme(app, of(app)));
}

} // namespace zorv
