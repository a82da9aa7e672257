// The text and background palette: its order, the accent shades and their fallbacks, and the
// controller storing an entry's value by index.
#include "editor_fixture.h"

#include "zorv_editor/editor/default_colors.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <unordered_set>

using namespace editortest;
using zorv::editor::AccentColor;
using zorv::editor::defaultColorAt;
using zorv::editor::defaultColors;
using zorv::editor::MyColors;

// The index is 9 * row + column, with rows running from darkest to lightest. Red is column 2, so
// its normal shade in row 3 sits at 9 * 3 + 2 = 29. Column 8 holds black, greys and white and ends
// in the empty entry 62.
TEST(DefaultColors, HoldsSixtyThreeEntriesInRowsOfNineAndOnlyTheLastIsEmpty) {
    const auto &colors = defaultColors();
    ASSERT_EQ(colors.size(), 63u);
    struct Case {
        int index;
        quint32 argb;
    };
    const Case cases[] = {
        {0, 0xFFF9A825},  // yellow darkest
        {7, 0xFF094C09},  // green darkest
        {8, 0xFF000000},  // black
        {9, 0xFFFBC02D},  // yellow darker
        {17, 0xFF424242}, // grey
        {26, 0xFF757575}, {29, 0xFFE81123}, // red normal: row 3, column 2
        {30, 0xFFB4009E}, // magenta normal
        {35, 0xFFBDBDBD}, {41, 0xFF268CDA}, // blue light
        {44, 0xFFEEEEEE}, {51, 0xFF4CC9B4}, // teal lighter
        {53, 0xFFFFFFFF}, {54, 0xFFFFF59D}, // yellow lightest
        {58, 0xFFA890C9}, // purple lightest
        {61, 0xFF6AAD6A}, // green lightest
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(colors[std::size_t(c.index)].has_value()) << c.index;
        EXPECT_EQ(*colors[std::size_t(c.index)], c.argb) << c.index;
    }
    EXPECT_FALSE(colors[62].has_value());
    for (int i = 0; i < 62; ++i) {
        ASSERT_TRUE(colors[std::size_t(i)].has_value()) << i;
        // The shift leaves the alpha byte, so this requires full opacity of each entry that has a
        // colour.
        EXPECT_EQ(*colors[std::size_t(i)] >> 24, 0xFFu) << i;
    }
    EXPECT_EQ(&defaultColors(), &colors); // built once
    // Below the range, past its end and the empty entry all give the same answer, so a caller
    // cannot tell a wrong index from "no colour".
    EXPECT_EQ(defaultColorAt(-1), std::nullopt);
    EXPECT_EQ(defaultColorAt(63), std::nullopt);
    EXPECT_EQ(defaultColorAt(62), std::nullopt);
    EXPECT_EQ(defaultColorAt(29), 0xFFE81123u);
}

TEST(DefaultColors, EachRowIsOneShadeOfTheEightAccentsInOrder) {
    const AccentColor *accents[] = {&MyColors::yellow(), &MyColors::orange(), &MyColors::red(),  &MyColors::magenta(),
                                    &MyColors::purple(), &MyColors::blue(),   &MyColors::teal(), &MyColors::green()};
    using Shade = quint32 (AccentColor::*)() const;
    // Pointers to member functions let the row number choose the shade. Their order has to match
    // the palette's rows, just as the accents above have to match its columns.
    const Shade shades[] = {&AccentColor::darkest, &AccentColor::darker,  &AccentColor::dark,    &AccentColor::normal,
                            &AccentColor::light,   &AccentColor::lighter, &AccentColor::lightest};
    for (int row = 0; row < 7; ++row)
        for (int column = 0; column < 8; ++column) {
            // Both operands of `->*` in locals: g++ 12 with -fsanitize=bounds checks a subscript
            // there with an index it never set.
            const AccentColor &accent = *accents[column];
            const Shade shade = shades[row];
            EXPECT_EQ(defaultColors()[std::size_t(9 * row + column)], (accent.*shade)()) << row << "," << column;
        }
    for (const AccentColor *accent : accents) {
        // All seven shades are given explicitly, so none of the palette's accents depends on the
        // fallbacks tested below.
        EXPECT_EQ(accent->swatch().size(), 7u);
        EXPECT_EQ(accent->primary(), QStringLiteral("normal"));
    }
    EXPECT_EQ(MyColors::orange().normal(), 0xFFF7630Cu);
    EXPECT_EQ(MyColors::purple().dark(), 0xFF644293u);
}

// A missing shade takes the colour of its neighbour nearer to normal and sets its own alpha: 0xE6,
// 0xCC and 0xB3 at one, two and three steps. Darkest of 0x80123456 passes through darker and dark,
// yet only the last alpha remains, giving 0xB3123456. Multiplying would have made dark 0x73123456
// instead.
TEST(AccentColor, MissingShadesFallBackTowardsNormalReplacingTheOpacity) {
    const quint32 normal = 0x80123456; // a half-transparent normal: the alpha is replaced, not multiplied
    struct Case {
        const char *name;
        AccentColor::Swatch swatch;
        quint32 (AccentColor::*shade)() const;
        quint32 expected;
    };
    const AccentColor::Swatch onlyNormal = {{QStringLiteral("normal"), normal}};
    // Has gaps on both sides. Lighter goes back to normal and does not borrow from the given
    // lightest, while darker takes the colour of the given dark, 0xFF000002, and becomes
    // 0xCC000002.
    const AccentColor::Swatch withoutLightAndLighter = {{QStringLiteral("normal"), normal},
                                                        {QStringLiteral("lightest"), 0xFF000001},
                                                        {QStringLiteral("dark"), 0xFF000002}};
    const Case cases[] = {
        {"dark from normal", onlyNormal, &AccentColor::dark, 0xE6123456},
        {"darker chains through dark", onlyNormal, &AccentColor::darker, 0xCC123456},
        // 255 x 0.7 rounds to 179 (0xB3).
        {"darkest chains through darker", onlyNormal, &AccentColor::darkest, 0xB3123456},
        {"light from normal", onlyNormal, &AccentColor::light, 0xE6123456},
        {"lighter chains through light", onlyNormal, &AccentColor::lighter, 0xCC123456},
        {"lightest chains through lighter", onlyNormal, &AccentColor::lightest, 0xB3123456},
        {"normal as given", onlyNormal, &AccentColor::normal, normal},
        {"lighter without light nor lighter", withoutLightAndLighter, &AccentColor::lighter, 0xCC123456},
        {"a present shade wins", withoutLightAndLighter, &AccentColor::lightest, 0xFF000001},
        {"darker falls back on the given dark", withoutLightAndLighter, &AccentColor::darker, 0xCC000002},
    };
    for (const Case &c : cases)
        EXPECT_EQ((AccentColor(c.swatch).*c.shade)(), c.expected) << c.name;
    // Each fallback chain ends at normal, so a swatch without it is refused on construction and
    // not when a shade is first asked for.
    EXPECT_THROW(AccentColor({{QStringLiteral("light"), 0xFF000000}}), std::invalid_argument);
}

TEST(AccentColor, EqualWhenTheShadeMapsMatch) {
    const AccentColor a({{QStringLiteral("normal"), 0xFF102030}, {QStringLiteral("dark"), 0xFF000000}});
    const AccentColor same({{QStringLiteral("dark"), 0xFF000000}, {QStringLiteral("normal"), 0xFF102030}});
    const AccentColor otherValue({{QStringLiteral("normal"), 0xFF102030}, {QStringLiteral("dark"), 0xFF000001}});
    const AccentColor fewerKeys({{QStringLiteral("normal"), 0xFF102030}});
    // A shade given explicitly equal to its fallback still makes a different map.
    const AccentColor explicitFallback({{QStringLiteral("normal"), 0xFF102030}, {QStringLiteral("dark"), 0xE6102030}});
    EXPECT_EQ(a, same);
    // Equal colours must hash alike whatever order their shades were listed in, or the set below
    // could keep duplicates.
    EXPECT_EQ(a.hash(), same.hash());
    EXPECT_NE(a, otherValue);
    EXPECT_NE(a, fewerKeys);
    // Both return 0xE6102030 for dark, one by fallback and one as given, so comparing the
    // resulting shades would call them equal.
    EXPECT_NE(fewerKeys, explicitFallback);
    EXPECT_EQ(MyColors::red(), MyColors::red());
    EXPECT_NE(MyColors::red(), MyColors::green());
    // Nine values go in and red is among them twice, so eight remain.
    const std::unordered_set<AccentColor> set = {MyColors::yellow(), MyColors::orange(), MyColors::red(),  MyColors::magenta(),
                                                 MyColors::purple(), MyColors::blue(),   MyColors::teal(), MyColors::green(),
                                                 MyColors::red()};
    EXPECT_EQ(set.size(), 8u);
}

TEST(DefaultColors, TheControllerStoresTheEntryByIndexAndTheEmptyEntryRemovesIt) {
    EditorFixture f(R"([{"type":"text","level":0,"text":"色彩 ab"}])");
    // The text is five UTF-16 units long, so a selection up to 5 covers it all. The delta stays a
    // single run, which is why the checks read its entry 0.
    f.select(0, 0, 0, 5);
    f.c().setTextColor(29);
    f.c().setBackgroundColor(17);
    EXPECT_EQ(f.delta(0)[0]["attributes"]["color"], 0xFFE81123u);
    EXPECT_EQ(f.delta(0)[0]["attributes"]["background"], 0xFF424242u);
    // Entry 62 has no colour, so it removes the attribute. The background has to survive, as the
    // two are set independently.
    f.c().setTextColor(62);
    EXPECT_FALSE(f.delta(0)[0]["attributes"].contains("color"));
    EXPECT_EQ(f.delta(0)[0]["attributes"]["background"], 0xFF424242u);
    f.c().setBackgroundColor(62);
    // With both colours gone the attributes object may be absent altogether, so its presence is
    // tested before looking inside.
    EXPECT_FALSE(f.delta(0)[0].contains("attributes") && f.delta(0)[0]["attributes"].contains("background"));
    // One undo takes back just the last step, the removal of the background.
    f.c().undo();
    EXPECT_EQ(f.delta(0)[0]["attributes"]["background"], 0xFF424242u);
}
