// Editor tokens by window size, and the toolbar icon names, assets and tinting.
#include "zorv_richtext/widgets/editor_tokens.h"
#include "zorv_richtext/widgets/zorv_lucide_toolbar_icon.h"

#include <QFile>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include <limits>

using namespace zorv::richtext;

TEST(EditorTokens, TheTwoSets) {
    const EditorTokens &d = EditorTokens::desktop();
    EXPECT_EQ(d.fontSize, 16.0);
    EXPECT_EQ(d.lineHeight, 1.75);
    EXPECT_EQ(d.toolbarButtonSize, 32.0);
    EXPECT_EQ(d.taskRowHeight, 28.0);
    // The margins run left, top, right, bottom: 14 at the sides, 10 above and below.
    EXPECT_EQ(d.tableCellPadding(), QMarginsF(14, 10, 14, 10));
    EXPECT_TRUE(d.showHeadingCollapseChrome);
    EXPECT_FALSE(d.isMobile);
    const EditorTokens &m = EditorTokens::mobile();
    EXPECT_EQ(m.fontSize, 15.0);
    EXPECT_EQ(m.lineHeight, 1.6);
    EXPECT_EQ(m.codeFontSize, 12.5);
    EXPECT_EQ(m.tableCellPadding(), QMarginsF(10, 8, 10, 8));
    EXPECT_TRUE(m.isMobile);
}

// Only the smaller side is compared, and 600 itself is no longer compact: 1200 by 599.9 resolves
// to mobile, 1200 by 600 to desktop. A size that is missing, infinite or not a number resolves to
// desktop.
TEST(EditorTokens, TheShorterSideDecides) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::optional<QSizeF> size;
        bool compact;
    };
    // The last case pairs NaN with 300. The 300 alone would count as compact, so the expected
    // false shows that one bad side rules out the whole size.
    const Case cases[] = {
        {QSizeF(1200, 599.9), true}, {QSizeF(599.9, 1200), true}, {QSizeF(1200, 600.0), false},
        {QSizeF(600, 600), false},   {std::nullopt, false},        {QSizeF(inf, inf), false},
        {QSizeF(std::numeric_limits<double>::quiet_NaN(), 300), false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(EditorTokens::isCompactSize(c.size), c.compact);
        EXPECT_EQ(EditorTokens::resolveForSize(c.size), c.compact ? EditorTokens::mobile() : EditorTokens::desktop());
        // The touch selection interface and the block chrome stay desktop on this build.
        EXPECT_FALSE(EditorTokens::shouldUseMobileSelectionUiForSize(c.size));
    }
    // Without a widget there is no window to measure, so the desktop set is the fallback.
    EXPECT_EQ(EditorTokens::resolve(nullptr), EditorTokens::desktop());
}

// The window is never shown; resize() alone sets the size that is read. The second resize uses the
// same widget, so a result remembered from the first call would fail the last check.
TEST(EditorTokens, ANarrowWindowResolvesMobileButKeepsDesktopChrome) {
    QWidget window;
    window.resize(400, 800);
    EXPECT_TRUE(EditorTokens::shouldUseMobileTokens(&window));
    EXPECT_EQ(EditorTokens::resolve(&window), EditorTokens::mobile());
    EXPECT_FALSE(EditorTokens::shouldUseMobileSelectionUi(&window));
    EXPECT_EQ(EditorTokens::resolveBlockChrome(&window), EditorTokens::desktop());
    window.resize(1200, 800);
    EXPECT_EQ(EditorTokens::resolve(&window), EditorTokens::desktop());
}

// Keys are matched without regard to case or outer spaces, and an inner space counts as an
// underscore: " format bold" finds the same icon as "format_bold". Empty, blank and unknown keys
// all end at "puzzle", so a caller gets a drawable name for each of them.
TEST(ZorvLucideToolbarIcon, IconNames) {
    const std::pair<QString, QString> cases[] = {
        {"Format_Bold", "bold"},       {"format_bold", "bold"},   {" format bold", "bold"},
        {"Table_Chart", "table"},      {"link", "link"},          {"", "puzzle"},
        {"   ", "puzzle"},             {"no-such-icon", "puzzle"}, {"more_vert", "ellipsis"},
        {"checklist", "list-checks"},  {"puzzle", "puzzle"},      {"extension", "puzzle"},
        {"smart_display", "video"},    {"UNDO", "undo-2"},
    };
    for (const auto &[key, name] : cases)
        EXPECT_EQ(zorvLucideToolbarIconName(key), name) << key.toStdString();
    EXPECT_EQ(zorvLucideToolbarAssetName(QStringLiteral("more_vert")), QStringLiteral("assets/lucide/ellipsis.svg"));
}

TEST(ZorvLucideToolbarIcon, EveryAssetIsInTheResource) {
    // The exact count means that adding or removing an asset name has to change this number too.
    EXPECT_EQ(zorvLucideToolbarAssetNames().size(), 57);
    for (const QString &name : zorvLucideToolbarAssetNames()) {
        // An asset name is also a valid key that maps to itself, so resolving a name twice does no
        // harm.
        EXPECT_EQ(zorvLucideToolbarIconName(name), name);
        EXPECT_TRUE(QFile::exists(zorvLucideToolbarResourcePath(name))) << name.toStdString();
    }
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/zorv_richtext/assets/lucide/LICENSE")));
}

TEST(ZorvLucideToolbarIcon, TintsEveryOpaquePixel) {
    ZorvLucideToolbarIcon icon({QStringLiteral("format_bold"), 24.0, QColor(0xFF, 0, 0), QColor(0, 0, 0xFF), true});
    EXPECT_EQ(icon.size(), QSize(24, 24));
    // The colour of the clearly drawn pixels (edge pixels round when unpremultiplied).
    const auto colours = [](const QImage &drawn) {
        // This format is not premultiplied, so a half-transparent red pixel still reads as red and
        // not as a darker one.
        const QImage image = drawn.convertToFormat(QImage::Format_ARGB32);
        QSet<QRgb> seen;
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = QColor::fromRgba(image.pixel(x, y));
                if (c.alpha() > 128) {
                    ++opaque;
                    // Each channel is rounded down to a multiple of 16, which absorbs small
                    // rounding errors: 255 / 16 * 16 is 240, or 0xF0, and 250 lands there too.
                    // That is why the checks below expect 0xF0 for a tint of 0xFF.
                    seen.insert(qRgb(c.red() / 16 * 16, c.green() / 16 * 16, c.blue() / 16 * 16));
                }
            }
        return std::make_pair(opaque, seen);
    };
    const auto [opaque, seen] = colours(icon.render(48));
    // More than 50 solid pixels show that a real shape was drawn, not just a few stray dots.
    EXPECT_GT(opaque, 50);
    EXPECT_EQ(seen, QSet<QRgb>{qRgb(0xF0, 0, 0)});
    // The same icon with the last argument false takes the second colour in place of the first.
    ZorvLucideToolbarIcon disabled({QStringLiteral("bold"), 24.0, QColor(0xFF, 0, 0), QColor(0, 0, 0xFF), false});
    EXPECT_EQ(colours(disabled.render(48)).second, QSet<QRgb>{qRgb(0, 0, 0xF0)});
}
