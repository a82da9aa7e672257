// The built-in looks of whiteboard mind maps and the user's overrides on top of them.
#include "mindmap_fixtures.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace zorv::draw {
namespace {

using namespace test;

// A root needs its own default colours here, because a root that carries the child text colour
// counts as overridden and would no longer show the pure theme. With no branch given, fromNodeData
// picks the index itself: the sibling at depth 1, and 0 deeper down.
MindmapThemeNodeContext contextAt(int depth, int sibling = 0, std::optional<int> branch = std::nullopt) {
    MindmapNodeData d;
    d.id = QStringLiteral("n");
    if (depth == 0) {
        d.isRoot = true;
        d.color = kMindmapRootColor;
        d.textColor = kMindmapRootTextColor;
    }
    return MindmapThemeNodeContext::fromNodeData(d, depth, sibling, branch);
}

// The id must be a known one: byId returns null for an unknown id and the result is dereferenced
// at once.
MindmapResolvedNodeStyle styleOf(const char *theme, const MindmapThemeNodeContext &c) {
    return MindmapThemeController::styleForTheme(*MindmapThemes::byId(theme), c);
}

TEST(MindmapThemes, TheTableOfLooks) {
    // One row is a theme and a position in the tree with the style expected there. Padding, font
    // and line height are left out because they depend on the depth alone and are checked in the
    // loop.
    struct MindmapThemeCase {
        const char *theme;
        int depth;
        int sibling;
        Argb border;
        Argb fill;
        Argb text;
        double width;
        double radius;
        MindmapBorderPattern pattern;
        bool shadow;
    };
    // Colours are written alpha first, so this is opaque white, while the sticky child's border,
    // 0x1F5C491F, is mostly transparent.
    const Argb w = 0xFFFFFFFFu;
    const auto solid = MindmapBorderPattern::solid;
    const auto dashed = MindmapBorderPattern::dashed;
    // The rows cover all seven themes. Business shows how a branch fades with depth: its border
    // goes 0.12, 0.35, then 0.52 of the way to white while the width falls from 2 to 1.4 to 1.2.
    // Dashes start at different depths: ink has them at depth 2, where business is still solid.
    const MindmapThemeCase cases[] = {
        {"minimal", 0, 0, 0xFF111827, w, 0xFF111827, 2, 10, solid, false},
        {"minimal", 1, 0, 0xFFD7DEE8, w, 0xFF233044, 1.5, 8, solid, true},
        {"sticky", 0, 0, 0xFF243447, 0xFF243447, w, 0, 8, solid, true},
        {"sticky", 1, 7, 0x1F5C491F, 0xFFCCFBF1, 0xFF2F2A1F, 1, 4, solid, true},
        {"business", 0, 0, 0xFF334155, 0xFF0F172A, w, 1.5, 12, solid, true},
        {"business", 1, 0, MindmapThemes::towardsWhite(0xFF2563EB, 0.12), MindmapThemes::towardsWhite(0xFF2563EB, 0.88),
         0xFF172033, 2, 10, solid, true},
        {"business", 2, 0, MindmapThemes::towardsWhite(0xFF2563EB, 0.35), MindmapThemes::towardsWhite(0xFF2563EB, 0.96),
         0xFF172033, 1.4, 8, solid, true},
        {"business", 3, 0, MindmapThemes::towardsWhite(0xFF2563EB, 0.52), MindmapThemes::towardsWhite(0xFF2563EB, 0.96),
         0xFF172033, 1.2, 8, dashed, false},
        {"neon", 0, 0, 0xFF06B6D4, 0xFF6D28D9, w, 1.5, 24, solid, true},
        {"neon", 1, 0, 0xFF34D399, 0xFF101827, 0xFFE5F6FF, 1.6, 16, solid, true},
        {"classic", 0, 0, 0xFF2563EB, 0xFF2563EB, w, 2, 24, solid, true},
        {"classic", 1, 0, 0xFFD1D5DB, 0xFFE3F2FD, 0xFF1F2937, 1, 8, solid, true},
        {"rainbow", 0, 0, 0xFF1E3A8A, 0xFF1D4ED8, w, 2, 24, solid, true},
        {"rainbow", 1, 1, 0xFF10B981, MindmapThemes::tint(0xFF10B981, 0.88), 0xFF172033, 2, 8, solid, true},
        {"rainbow", 3, 0, 0xFFEC4899, MindmapThemes::tint(0xFFEC4899, 0.94), 0xFF172033, 1.4, 8, dashed, true},
        {"ink", 0, 0, 0xFF111827, 0xFF111827, w, 2, 20, solid, false},
        {"ink", 1, 0, 0xFF92400E, 0xFFFFFBEB, 0xFF2F2218, 1.6, 6, solid, false},
        {"ink", 2, 0, 0xFF92400E, 0xFFFFFBEB, 0xFF2F2218, 1.6, 6, dashed, false},
    };
    for (const MindmapThemeCase &c : cases) {
        SCOPED_TRACE(std::string(c.theme) + " depth " + std::to_string(c.depth));
        // No branch is passed, so at depth 1 the sibling picks the palette entry: sticky's 7 and
        // rainbow's 1 are branch indexes here. The rows at depth 2 and 3 resolve to branch 0.
        const MindmapResolvedNodeStyle s = styleOf(c.theme, contextAt(c.depth, c.sibling));
        EXPECT_EQ(s.borderColor, c.border);
        EXPECT_EQ(s.fillColor, c.fill);
        EXPECT_EQ(s.textStyle.color, c.text);
        EXPECT_DOUBLE_EQ(s.borderWidth, c.width);
        EXPECT_DOUBLE_EQ(s.borderRadius, c.radius);
        EXPECT_EQ(s.borderPattern, c.pattern);
        EXPECT_EQ(s.shadow, c.shadow);
        const bool root = c.depth == 0;
        EXPECT_EQ(s.padding, root ? (MindmapPadding{16, 10, 16, 10}) : (MindmapPadding{12, 6, 12, 6}));
        EXPECT_EQ(s.textStyle.fontSize, root ? 16 : 14);
        EXPECT_EQ(s.textStyle.fontWeight, root ? 700 : 500);
        EXPECT_EQ(s.textStyle.height, 1.25);
    }
    // The business branch colour repeats every seven branches.
    EXPECT_EQ(styleOf("business", contextAt(3, 0, 9)).fillColor, styleOf("business", contextAt(3, 0, 2)).fillColor);
    // Halfway from 0 to 255 is 127.5, which must round up to 0x80, and the alpha stays at FF.
    EXPECT_EQ(MindmapThemes::towardsWhite(0xFF000000, 0.5), 0xFF808080u);
}

TEST(MindmapThemes, OverridesAndLegacyColoursOnTop) {
    for (const MindmapThemeDefinition *theme : MindmapThemes::all()) {
        SCOPED_TRACE(theme->id.toStdString());
        // The context is built anew for each theme, then collects overrides without being reset,
        // so each check also shows which field wins over those set before it.
        MindmapThemeNodeContext c = contextAt(1);
        EXPECT_EQ(MindmapThemeController::styleForTheme(*theme, c), theme->resolve(c)); // defaults: pure theme
        c.color = 0xFFFF0000;
        // With no fillColor set, the older color field acts as the fill; once fillColor is set as
        // well, it takes over.
        EXPECT_EQ(MindmapThemeController::styleForTheme(*theme, c).fillColor, 0xFFFF0000u);
        c.fillColor = 0xFF00FF00;
        EXPECT_EQ(MindmapThemeController::styleForTheme(*theme, c).fillColor, 0xFF00FF00u);
        c.borderColor = 0xFF000000;
        const MindmapResolvedNodeStyle s = MindmapThemeController::styleForTheme(*theme, c);
        EXPECT_EQ(s.borderColor, 0xFF000000u);
        // A border override replaces the colour only: width and pattern still come from the theme,
        // resolved for the same context.
        EXPECT_EQ(s.borderWidth, theme->resolve(c).borderWidth);
        EXPECT_EQ(s.borderPattern, theme->resolve(c).borderPattern);
        // A root's text default is white: the child default counts as an override there.
        MindmapThemeNodeContext r = contextAt(0);
        r.textColor = kMindmapChildTextColor;
        EXPECT_EQ(MindmapThemeController::styleForTheme(*theme, r).textStyle.color, kMindmapChildTextColor);
        // fontColor wins over textColor, which is still set from the step before. The font size
        // stays the root's 16.
        r.fontColor = 0xFF123456;
        EXPECT_EQ(MindmapThemeController::styleForTheme(*theme, r).textStyle.color, 0xFF123456u);
        EXPECT_EQ(MindmapThemeController::styleForTheme(*theme, r).textStyle.fontSize, 16);
    }
}

TEST(MindmapThemes, LookupsAndTheControllerNotifiesOnlyOnAChange) {
    EXPECT_EQ(MindmapThemes::byId("unknown"), nullptr);
    // The list comparison also fixes the order of the presets and their display names, not just
    // which ones there are.
    QStringList presets;
    for (const MindmapThemeDefinition *t : MindmapThemes::presets())
        presets << t->id + "/" + t->name;
    EXPECT_EQ(presets, (QStringList{"minimal/极简白板", "sticky/便利贴", "business/商务卡片", "neon/暗色霓虹"}));
    EXPECT_EQ(MindmapThemes::all().size(), 7);
    EXPECT_EQ(MindmapThemes::byId("ink")->lineColor, 0xFF4B5563u);
    MindmapThemeController controller;
    // The spy is attached while minimal is already the theme, so choosing minimal again must leave
    // the count at 0.
    QSignalSpy spy(&controller, &MindmapThemeController::changed);
    EXPECT_EQ(controller.theme().id, u"minimal");
    controller.useThemeId("minimal");
    EXPECT_EQ(spy.count(), 0);
    controller.useThemeId("neon");
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(controller.styleFor(contextAt(1)).fillColor, 0xFF101827u);
    // An unknown id falls back to minimal. Since neon was active, that is a real change and is
    // signalled once more.
    controller.useThemeId("unknown");
    EXPECT_EQ(controller.theme().id, u"minimal");
    EXPECT_EQ(spy.count(), 2);
    // Context rules: a branch index given wins; deeper than 1 without one is 0.
    EXPECT_EQ(contextAt(1, 4).branchIndex, 4);
    // The sibling number 4 matters at depth 1 only; here it is ignored.
    EXPECT_EQ(contextAt(2, 4).branchIndex, 0);
    EXPECT_EQ(contextAt(2, 4, 3).branchIndex, 3);
    EXPECT_TRUE(contextAt(0).isRoot);
}

} // namespace
} // namespace zorv::draw
