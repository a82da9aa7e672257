/*
 * Turns a node's data and its place in the tree into the colours, border, text style and shadow it
 * is drawn with. A fixed table holds the built-in themes, each with a resolver function that picks
 * colours, in several themes from a palette, and hands them to baseStyle for the shared defaults.
 * The controller points at one entry of that table and signals when the choice changes. A style
 * comes from the theme's resolver first, and the node's own colours are then laid over it.
 */
#include "zorv_draw/mindmap/mindmap_themes.h"

#include <QColor>

#include <algorithm>
#include <cmath>

namespace zorv::draw {

// Depth 0 counts as root even if the data does not say so. Without a branch index, a node at depth
// 0 or 1 uses its sibling index and a deeper one uses 0, so sibling 3 gets branch 3 at depth 1 but
// branch 0 at depth 2.
MindmapThemeNodeContext MindmapThemeNodeContext::fromNodeData(const MindmapNodeData &data, int depth,
                                                              int siblingIndex, std::optional<int> branchIndex) {
    MindmapThemeNodeContext c;
    c.nodeId = data.id;
    c.depth = depth;
    c.isRoot = data.isRoot || depth == 0;
    c.siblingIndex = siblingIndex;
    c.branchIndex = branchIndex.value_or(depth <= 1 ? siblingIndex : 0);
    c.fillColor = data.fillColor;
    c.borderColor = data.borderColor;
    c.fontColor = data.fontColor;
    c.color = data.color;
    c.textColor = data.textColor;
    return c;
}

MindmapResolvedNodeStyle MindmapResolvedNodeStyle::copyWith(const Changes &c) const {
    MindmapResolvedNodeStyle s = *this;
    if (c.fillColor)
        s.fillColor = *c.fillColor;
    if (c.borderColor)
        s.borderColor = *c.borderColor;
    if (c.textStyle)
        s.textStyle = *c.textStyle;
    if (c.shadow)
        s.shadow = *c.shadow;
    return s;
}

namespace {

constexpr Argb kWhite = 0xFFFFFFFFu;

// An empty radius or width means baseStyle's default, which differs between the root and other
// nodes. 0 counts as set, so a root with border width 0 does not fall back to 2.
struct BaseStyleOptions {
    MindmapBorderPattern borderPattern = MindmapBorderPattern::solid;
    std::optional<double> borderRadius;
    std::optional<double> borderWidth;
    bool shadow = true;
};

MindmapResolvedNodeStyle baseStyle(const MindmapThemeNodeContext &ctx, Argb border, Argb fill, Argb text,
                                   const BaseStyleOptions &o = {}) {
    MindmapResolvedNodeStyle s;
    s.fillColor = fill;
    s.borderColor = border;
    s.borderWidth = o.borderWidth.value_or(ctx.isRoot ? 2 : 1);
    s.borderRadius = o.borderRadius.value_or(ctx.isRoot ? 24 : 8);
    s.borderPattern = o.borderPattern;
    s.padding = ctx.isRoot ? MindmapPadding{16, 10, 16, 10} : MindmapPadding{12, 6, 12, 6};
    s.textStyle = {text, ctx.isRoot ? 16.0 : 14.0, ctx.isRoot ? 700 : 500, 1.25};
    s.shadow = o.shadow;
    return s;
}

// Wraps in both directions: with 6 colours, index 7 gives 1, and index -1 gives -1 % 6 = -1, then
// -1 + 6 = 5. The palette must not be empty, as its size is the divisor.
Argb paletteAt(const QList<Argb> &palette, int index) {
    const int n = static_cast<int>(palette.size());
    return palette[((index % n) + n) % n];
}

MindmapResolvedNodeStyle resolveMinimal(const MindmapThemeNodeContext &c) {
    if (c.isRoot)
        return baseStyle(c, 0xFF111827u, kWhite, 0xFF111827u, {.borderRadius = 10, .borderWidth = 2, .shadow = false});
    return baseStyle(c, 0xFFD7DEE8u, kWhite, 0xFF233044u, {.borderRadius = 8, .borderWidth = 1.5});
}

MindmapResolvedNodeStyle resolveSticky(const MindmapThemeNodeContext &c) {
    if (c.isRoot)
        return baseStyle(c, 0xFF243447u, 0xFF243447u, kWhite, {.borderRadius = 8, .borderWidth = 0});
    return baseStyle(c, 0x1F5C491Fu, paletteAt(MindmapThemes::stickyPalette(), c.branchIndex), 0xFF2F2A1Fu,
                     {.borderRadius = 4, .borderWidth = 1});
}

MindmapResolvedNodeStyle resolveBusiness(const MindmapThemeNodeContext &c) {
    if (c.isRoot)
        return baseStyle(c, 0xFF334155u, 0xFF0F172Au, kWhite, {.borderRadius = 12, .borderWidth = 1.5});
    const Argb base = paletteAt(MindmapThemes::branchPalette(), c.branchIndex);
    constexpr Argb text = 0xFF172033u;
    if (c.depth <= 1)
        return baseStyle(c, MindmapThemes::towardsWhite(base, 0.12), MindmapThemes::towardsWhite(base, 0.88), text,
                         {.borderRadius = 10, .borderWidth = 2});
    if (c.depth == 2)
        return baseStyle(c, MindmapThemes::towardsWhite(base, 0.35), MindmapThemes::towardsWhite(base, 0.96), text,
                         {.borderRadius = 8, .borderWidth = 1.4});
    return baseStyle(c, MindmapThemes::towardsWhite(base, 0.52), MindmapThemes::towardsWhite(base, 0.96), text,
                     {.borderPattern = MindmapBorderPattern::dashed, .borderRadius = 8, .borderWidth = 1.2,
                      .shadow = false});
}

MindmapResolvedNodeStyle resolveNeon(const MindmapThemeNodeContext &c) {
    if (c.isRoot)
        return baseStyle(c, 0xFF06B6D4u, 0xFF6D28D9u, kWhite, {.borderRadius = 24, .borderWidth = 1.5});
    // Adding the depth shifts the palette by one entry per level: sibling 0 takes entry 1 at depth
    // 1 and entry 2 at depth 2. The branch index plays no part.
    return baseStyle(c, paletteAt(MindmapThemes::neonPalette(), c.siblingIndex + c.depth), 0xFF101827u, 0xFFE5F6FFu,
                     {.borderRadius = 16, .borderWidth = 1.6});
}

MindmapResolvedNodeStyle resolveClassic(const MindmapThemeNodeContext &c) {
    if (c.isRoot)
        return baseStyle(c, MindmapThemes::borderForFill(kMindmapRootColor), kMindmapRootColor, kWhite,
                         {.borderRadius = 24});
    return baseStyle(c, MindmapThemes::borderForFill(kMindmapChildColor), kMindmapChildColor, kMindmapChildTextColor,
                     {.borderRadius = 8});
}

MindmapResolvedNodeStyle resolveRainbow(const MindmapThemeNodeContext &c) {
    if (c.isRoot)
        return baseStyle(c, 0xFF1E3A8Au, 0xFF1D4ED8u, kWhite, {.borderRadius = 24, .borderWidth = 2});
    // Below the first level the depth is added, so sibling 0 takes entry 0 at depth 1 but entry 2
    // at depth 2.
    const int k = c.depth <= 1 ? c.siblingIndex : c.depth + c.siblingIndex;
    const Argb colour = paletteAt(MindmapThemes::branchPalette(), k);
    const bool first = c.depth <= 1;
    return baseStyle(c, colour, MindmapThemes::tint(colour, first ? 0.88 : 0.94), 0xFF172033u,
                     {.borderPattern = c.depth >= 3 ? MindmapBorderPattern::dashed : MindmapBorderPattern::solid,
                      .borderWidth = first ? 2 : 1.4});
}

MindmapResolvedNodeStyle resolveInk(const MindmapThemeNodeContext &c) {
    if (c.isRoot)
        return baseStyle(c, 0xFF111827u, 0xFF111827u, kWhite, {.borderRadius = 20, .borderWidth = 2, .shadow = false});
    return baseStyle(c, 0xFF92400Eu, 0xFFFFFBEBu, 0xFF2F2218u,
                     {.borderPattern = c.depth >= 2 ? MindmapBorderPattern::dashed : MindmapBorderPattern::solid,
                      .borderRadius = 6,
                      .borderWidth = 1.6,
                      .shadow = false});
}

// The two lists point at members of the same object, so a copy of the table would still point into
// its source. byId searches the full list, so a theme has to be in it to be selectable; presets is
// a subset.
struct ThemeTable {
    MindmapThemeDefinition minimal{QStringLiteral("minimal"), QStringLiteral("极简白板"), 0xFF64748Bu, resolveMinimal};
    MindmapThemeDefinition sticky{QStringLiteral("sticky"), QStringLiteral("便利贴"), 0xFF9A7B2Eu, resolveSticky};
    MindmapThemeDefinition business{QStringLiteral("business"), QStringLiteral("商务卡片"), 0xFF94A3B8u, resolveBusiness};
    MindmapThemeDefinition neon{QStringLiteral("neon"), QStringLiteral("暗色霓虹"), 0xFF38BDF8u, resolveNeon};
    MindmapThemeDefinition classic{QStringLiteral("classic"), QStringLiteral("经典"), 0xFF94A3B8u, resolveClassic};
    MindmapThemeDefinition rainbow{QStringLiteral("rainbow"), QStringLiteral("彩虹"), 0xFF7C8AA5u, resolveRainbow};
    MindmapThemeDefinition ink{QStringLiteral("ink"), QStringLiteral("墨线"), 0xFF4B5563u, resolveInk};
    QList<const MindmapThemeDefinition *> presets{&minimal, &sticky, &business, &neon};
    QList<const MindmapThemeDefinition *> all{&minimal, &sticky, &business, &neon, &classic, &rainbow, &ink};
};

const ThemeTable &themeTable() {
    static const ThemeTable table;
    return table;
}

int channelTowards(int from, int to, double t) { return static_cast<int>(std::lround(from + (to - from) * t)); }

// Converts an sRGB channel from 0 to 255 into linear light. Values up to 10 take the straight
// part, as 10 / 255 = 0.0392, and 11 is the first on the power curve.
double linearChannel(int c) {
    const double v = c / 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

} // namespace

const QString MindmapThemes::defaultThemeId = QStringLiteral("minimal");

const MindmapThemeDefinition *MindmapThemes::byId(const QString &id) {
    for (const MindmapThemeDefinition *t : themeTable().all) {
        if (t->id == id)
            return t;
    }
    return nullptr;
}

const QList<const MindmapThemeDefinition *> &MindmapThemes::presets() { return themeTable().presets; }
const QList<const MindmapThemeDefinition *> &MindmapThemes::all() { return themeTable().all; }
const MindmapThemeDefinition &MindmapThemes::minimal() { return themeTable().minimal; }

const QList<Argb> &MindmapThemes::stickyPalette() {
    static const QList<Argb> p{0xFFFEF3C7u, 0xFFCCFBF1u, 0xFFFFEDD5u, 0xFFFCE7F3u, 0xFFEDE9FEu, 0xFFCFFAFEu};
    return p;
}
const QList<Argb> &MindmapThemes::neonPalette() {
    static const QList<Argb> p{0xFF22D3EEu, 0xFF34D399u, 0xFFFBBF24u, 0xFFF472B6u, 0xFFA78BFAu, 0xFF67E8F9u};
    return p;
}
const QList<Argb> &MindmapThemes::branchPalette() {
    static const QList<Argb> p{0xFF2563EBu, 0xFF10B981u, 0xFFF59E0Bu, 0xFFEC4899u,
                               0xFF8B5CF6u, 0xFF06B6D4u, 0xFFEF4444u};
    return p;
}

// Alpha moves towards 255 as well, so a translucent colour also becomes more opaque: alpha 128
// with factor 0.5 gives 191.5, rounded to 192. The factor has to lie between 0 and 1 to keep
// channels in range.
Argb MindmapThemes::towardsWhite(Argb color, double factor) {
    const QColor c = QColor::fromRgba(color);
    return QColor(channelTowards(c.red(), 255, factor), channelTowards(c.green(), 255, factor),
                  channelTowards(c.blue(), 255, factor), channelTowards(c.alpha(), 255, factor))
        .rgba();
}

// Raises the HSL lightness and cuts saturation to 72 percent, while hue and alpha pass through.
// Lightness 0.5 with amount 0.3 gives 0.8; a sum above 1 is held at 1, which is white.
Argb MindmapThemes::tint(Argb color, double amount) {
    const QColor c = QColor::fromRgba(color);
    float h = 0, s = 0, l = 0, a = 0;
    c.getHslF(&h, &s, &l, &a);
    const double lightness = std::clamp(static_cast<double>(l) + amount, 0.0, 1.0);
    const double saturation = std::clamp(static_cast<double>(s) * 0.72, 0.0, 1.0);
    return QColor::fromHslF(h, static_cast<float>(saturation), static_cast<float>(lightness), a).rgba();
}

// Gives very light fills a grey border and other fills a border of their own colour. A neutral
// grey of 220 has luminance 0.716 and keeps its colour, while 221 reaches 0.723 and gets the grey.
// Alpha does not enter the test.
Argb MindmapThemes::borderForFill(Argb fill) {
    const QColor c = QColor::fromRgba(fill);
    const double luminance =
        0.2126 * linearChannel(c.red()) + 0.7152 * linearChannel(c.green()) + 0.0722 * linearChannel(c.blue());
    return luminance > 0.72 ? 0xFFD1D5DBu : fill;
}

// The pointer starts out set and setTheme keeps it so, which lets styleFor dereference it without
// a test.
MindmapThemeController::MindmapThemeController(QObject *parent)
    : QObject(parent), _theme(&MindmapThemes::minimal()) {}

// Only the argument's id matters: the pointer kept is to the table's own entry, so the caller's
// object need not outlive the call. Choosing the active id again sends no signal, and an id
// outside the table selects minimal.
void MindmapThemeController::setTheme(const MindmapThemeDefinition &theme) {
    if (theme.id == _theme->id)
        return;
    // Built-in themes live for the process; another definition is looked up by id.
    const MindmapThemeDefinition *known = MindmapThemes::byId(theme.id);
    _theme = known ? known : &MindmapThemes::minimal();
    Q_EMIT changed();
}

void MindmapThemeController::useThemeId(const QString &id) {
    const MindmapThemeDefinition *t = MindmapThemes::byId(id);
    setTheme(t ? *t : MindmapThemes::minimal());
}

MindmapResolvedNodeStyle MindmapThemeController::styleFor(const MindmapThemeNodeContext &context) const {
    return styleForTheme(*_theme, context);
}

// An explicit fillColor or fontColor wins, then color or textColor if it differs from the default,
// then the theme. A value equal to the default cannot be told from one that was left alone, so the
// theme's colour stays. The border has a single override and does not follow an overridden fill.
MindmapResolvedNodeStyle MindmapThemeController::styleForTheme(const MindmapThemeDefinition &theme,
                                                               const MindmapThemeNodeContext &c) {
    MindmapResolvedNodeStyle s = theme.resolve ? theme.resolve(c) : resolveMinimal(c);
    const Argb defaultFill = c.isRoot ? kMindmapRootColor : kMindmapChildColor;
    const Argb defaultText = c.isRoot ? kMindmapRootTextColor : kMindmapChildTextColor;
    if (c.fillColor)
        s.fillColor = *c.fillColor;
    else if (c.color != defaultFill)
        s.fillColor = c.color;
    if (c.borderColor)
        s.borderColor = *c.borderColor;
    if (c.fontColor)
        s.textStyle.color = *c.fontColor;
    else if (c.textColor != defaultText)
        s.textStyle.color = c.textColor;
    return s;
}

} // namespace zorv::draw
