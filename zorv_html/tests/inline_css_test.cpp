/*
 * Checks, property by property, what inlineCssToStyle makes of the text of a style attribute. Most
 * tests send pairs of input and expected field through css, which fails the test if the text does
 * not parse at all. An unsupported value is a different case: the text parses, and the field stays
 * unset or takes a fallback, depending on the property.
 */
#include "zorv_html/css_parser.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zorv::html;

namespace {

// Reports unparsable text as a failure but then returns a plain Style, so a loop over cases goes
// on to the next one instead of reading an empty optional.
Style css(const char* text)
{
    const auto style = inlineCssToStyle(QString::fromUtf8(text));
    EXPECT_TRUE(style.has_value()) << text;
    return style.value_or(Style());
}

// An expected nullopt means that the text parsed but left the colour unset.
struct ColorCase {
    const char* text;
    std::optional<Color> expected;
};

}  // namespace

TEST(InlineCss, Colors)
{
    // Short forms double each digit, so #F0a becomes FF 00 AA behind an alpha of FF. An alpha of
    // 0.5 gives 0.5 * 255 = 127.5, rounded up to 128, hex 80. Rejected values end in two ways:
    // percentages in rgb leave the colour unset, while an hsl hue with a unit gives opaque black.
    const ColorCase cases[] = {
        {"color: #f00", Color(0xFFFF0000)},
        {"color: #F0a", Color(0xFFFF00AA)},
        {"color: #0000ff", Color(0xFF0000FF)},
        // Eight digits are #RRGGBBAA and four #RGBA, as CSS reads them: alpha comes last.
        {"color: #ff000080", Color(0x80FF0000)},
        {"color: #80ff0000", Color(0x0080FF00)},
        {"color: #0000FFff", Color(0xFF0000FF)},
        {"color: #abcd", Color(0xDDAABBCC)},
        {"color: #f008", Color(0x88FF0000)},
        {"color: #123456789", std::nullopt},
        {"color: #12345", std::nullopt},
        {"color: #ggg", std::nullopt},
        {"color: NAVY", Color(0xFF000080)},
        {"color: orange", std::nullopt},
        {"color: transparent", std::nullopt},
        {"color: rgb(255, 0, 0)", Color(0xFFFF0000)},
        {"color: rgb( 0 , 128 , 0 )", Color(0xFF008000)},
        {"color: rgb(256, 0, 0)", Color(0xFF000000)},
        {"color: rgba(0, 0, 255, 0.5)", Color(0x800000FF)},
        {"color: rgba(0, 0, 255, 0)", Color(0x000000FF)},
        {"color: rgb(100%, 0%, 0%)", std::nullopt},
        {"color: rgb(1, 2)", std::nullopt},
        {"color: RGB(1, 2, 3)", std::nullopt},
        {"color: hsl(120, 100%, 50%)", Color(0xFF00FF00)},
        {"color: hsla(0, 100%, 50%, 0.5)", Color(0x80FF0000)},
        {"color: hsl(120deg, 100%, 50%)", Color(0xFF000000)},
        {"color: hsl(120, 40, 50)", Color(0xFF000000)},
        {"color: red; color: #00f", Color(0xFF0000FF)},
    };
    for (const ColorCase& c : cases)
        EXPECT_EQ(css(c.text).color, c.expected) << c.text;

    EXPECT_EQ(css("background-color: #fff").backgroundColor, Color(0xFFFFFFFF));
    // Only background-color sets the background; the plain style's transparent one stays.
    EXPECT_EQ(css("background: red").backgroundColor, Color(0x00000000));
    EXPECT_EQ(css("background-color: nonsense").backgroundColor, Color(0x00000000));
}

TEST(InlineCss, FontSizes)
{
    // Points and pixels both keep their number. A rem counts as 15, so 2rem is stored as 30. A
    // percentage is stored as a negated fraction: 150 / 100 = 1.5 becomes -1.5 with the unit %.
    const std::pair<const char*, std::optional<FontSize>> cases[] = {
        {"font-size: 12pt", FontSize{12.0, ""}},
        {"font-size: 12px", FontSize{12.0, ""}},
        {"font-size: 1.5em", FontSize{1.5, "em"}},
        {"font-size: 2rem", FontSize{30.0, "rem"}},
        {"font-size: 150%", FontSize{-1.5, "%"}},
        {"font-size: 12.5%", std::nullopt},
        {"font-size: larger", std::nullopt},
        {"font-size: large", FontSize{15.75, ""}},
        {"font-size: 3vw", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(css(text).fontSize, expected) << text;
}

TEST(InlineCss, WeightsLineHeightsAndKeywords)
{
    // 650 is not an accepted weight and falls back to 400. bolder and lighter give fixed weights,
    // not steps from the weight of a parent.
    const std::pair<const char*, int> weights[] = {
        {"600", 600}, {"650", 400}, {"normal", 400}, {"inherit", 400}, {"bolder", 900}, {"bold", 700}, {"lighter", 200}};
    for (const auto& [value, expected] : weights)
        EXPECT_EQ(css((std::string("font-weight: ") + value).c_str()).fontWeight, expected) << value;

    // Factors are multiplied by the normal height of 1.2: 1.5 and 150% give 1.8, 2em gives 2.4. A
    // pixel value is taken as it is.
    const std::pair<const char*, double> heights[] = {
        {"1.5", 1.8}, {"150%", 1.8}, {"20px", 20}, {"normal", 1.2}, {"2em", 2.4}};
    for (const auto& [value, expected] : heights) {
        const auto size = css((std::string("line-height: ") + value).c_str()).lineHeight->size;
        // The optional is dereferenced two lines down in the comparison, so an unset size has to
        // stop the test here.
        ASSERT_TRUE(size) << value;
        // 1.5 * 1.2 has no exact binary result, hence a comparison that tolerates a rounding
        // difference.
        EXPECT_DOUBLE_EQ(*size, expected) << value;
    }

    EXPECT_EQ(css("display: flex").display, Display::INLINE);
    EXPECT_EQ(css("display: list-item").display, Display::LIST_ITEM);
    // Fields are written directly: no alignment from the constructor here.
    EXPECT_FALSE(css("display: block").alignment.has_value());
    EXPECT_EQ(css("text-align: inherit").textAlign, TextAlign::Start);
    EXPECT_EQ(css("text-align: center").textAlign, TextAlign::Center);
    EXPECT_EQ(css("direction: rtl").direction, TextDirection::Rtl);
    EXPECT_EQ(css("direction: auto").direction, TextDirection::Ltr);
    EXPECT_EQ(css("font-style: oblique").fontStyle, FontStyle::Italic);
    EXPECT_EQ(css("font-style: inherit").fontStyle, FontStyle::Normal);
    EXPECT_EQ(css("text-transform: uppercase").textTransform, TextTransform::uppercase);
    EXPECT_EQ(css("font-family: Arial, sans-serif").fontFamily, QStringLiteral("Arial"));
    EXPECT_EQ(css("font-family: \"Times New Roman\", serif").fontFamily, QStringLiteral("Times New Roman"));
    EXPECT_EQ(css("width: 50%").width, std::nullopt);
    EXPECT_EQ(css("height: 10px").height, 10.0);
}

TEST(InlineCss, FontFeatures)
{
    // A feature without a value is on, stored as 1, and off is stored as 0. In the next check the
    // repeated kern is kept once.
    EXPECT_EQ(css("font-feature-settings: smcp, liga off").fontFeatureSettings,
              (std::vector<FontFeature>{{"smcp", 1}, {"liga", 0}}));
    EXPECT_EQ(css("font-feature-settings: \"kern\" 1, \"kern\" 1, \"tnum\" 0").fontFeatureSettings,
              (std::vector<FontFeature>{{"kern", 1}, {"tnum", 0}}));
}

TEST(InlineCss, Boxes)
{
    // CSS lists top, right, bottom, left, while fromLTRB starts at the left: 1 2 3 4 becomes (4,
    // 1, 2, 3). With two values the first is top and bottom, the second left and right; a third
    // sets the bottom. auto counts as 0, and a margin-top after margin changes just that side.
    const std::pair<const char*, EdgeInsets> margins[] = {
        {"margin: 1px 2px 3px 4px", EdgeInsets::fromLTRB(4, 1, 2, 3)},
        {"margin: 1px 2px", EdgeInsets::fromLTRB(2, 1, 2, 1)},
        {"margin: 1px 2px 3px", EdgeInsets::fromLTRB(2, 1, 2, 3)},
        {"margin: 0 auto", EdgeInsets::all(0)},
        {"margin: auto", EdgeInsets::all(0)},
        {"margin: 1px 2px 3px 4px 5px", EdgeInsets::fromLTRB(0, 1, 0, 0)},
        {"margin: 5px; margin-top: 1em", EdgeInsets::fromLTRB(5, 1, 5, 5)},
        {"margin-left: 10%", EdgeInsets::all(0)},
    };
    for (const auto& [text, expected] : margins)
        EXPECT_EQ(css(text).margin, expected) << text;
    EXPECT_EQ(css("padding-left: 10px").padding, EdgeInsets::fromLTRB(10, 0, 0, 0));
    EXPECT_EQ(css("padding: 2px 3px").padding, EdgeInsets::fromLTRB(3, 2, 3, 2));
}

TEST(InlineCss, Borders)
{
    const BorderSide red2{Color(0xFFFF0000), 2, BorderStyle::Solid};
    EXPECT_EQ(css("border: 2px solid red").border, (Border{red2, red2, red2, red2}));

    // Border takes its sides in the order top, right, bottom, left, so two widths repeat as 1, 2,
    // 1, 2. With neither style nor colour given, a side gets style None and black.
    const BorderSide top{Color(0xFF000000), 1, BorderStyle::None};
    const BorderSide side{Color(0xFF000000), 2, BorderStyle::None};
    EXPECT_EQ(css("border: 1px 2px").border, (Border{top, side, top, side}));
    // thick stands for a width of 6, and dashed is mapped to Solid.
    EXPECT_EQ(css("border: thick dashed").border->top, (BorderSide{Color(0xFF000000), 6, BorderStyle::Solid}));

    const BorderSide blueLeft{Color(0xFF0000FF), 3, BorderStyle::Solid};
    EXPECT_EQ(css("border-left: 3px dashed #00f").border,
              (Border{BorderSide::empty(), BorderSide::empty(), BorderSide::empty(), blueLeft}));
    EXPECT_EQ(css("border-left: 3px #00f").border->left, (BorderSide{Color(0xFF0000FF), 3, BorderStyle::None}));

    // The last border-left is applied in the position of the first, then the shorthand.
    const BorderSide blue2{Color(0xFF0000FF), 2, BorderStyle::Solid};
    EXPECT_EQ(css("border-left: 1px solid red; border: 2px solid blue; border-left: 5px dotted green").border,
              (Border{blue2, blue2, blue2, blue2}));

    // A side on an existing border keeps that side's colour when none is given.
    EXPECT_EQ(css("border: 1px solid red; border-top: 4px").border->top,
              (BorderSide{Color(0xFFFF0000), 4, BorderStyle::None}));
}

TEST(InlineCss, Decorations)
{
    const Style dotted = css("text-decoration: underline dotted #f00");
    EXPECT_EQ(dotted.textDecoration, TextDecoration::underline());
    EXPECT_EQ(dotted.textDecorationStyle, TextDecorationStyle::Dotted);
    EXPECT_EQ(dotted.textDecorationColor, Color(0xFFFF0000));
    EXPECT_EQ(css("text-decoration: underline #00ff0080").textDecorationColor, Color(0x8000FF00));

    const Style named = css("text-decoration: underline red");
    EXPECT_EQ(named.textDecoration, TextDecoration::underline());
    // In the shorthand a hex colour is recognised but a colour name is not: the underline still
    // applies and the colour stays unset.
    EXPECT_FALSE(named.textDecorationColor.has_value());

    EXPECT_EQ(css("text-decoration: underline line-through").textDecoration,
              TextDecoration{TextDecoration::Underline | TextDecoration::LineThrough});
    // none cancels the underline after it; in the next check an unknown word does the same to the
    // underline before it.
    EXPECT_EQ(css("text-decoration: none underline").textDecoration, TextDecoration::none());
    EXPECT_EQ(css("text-decoration-line: underline blink").textDecoration, TextDecoration::none());
    EXPECT_EQ(css("text-decoration-line: overline").textDecoration, TextDecoration::overline());
    EXPECT_EQ(css("text-decoration-style: wavy").textDecorationStyle, TextDecorationStyle::Wavy);
    EXPECT_EQ(css("text-decoration-style: groove").textDecorationStyle, TextDecorationStyle::Solid);
    EXPECT_FALSE(css("text-decoration-style: , wavy").textDecorationStyle.has_value());
    EXPECT_EQ(css("text-decoration-color: rgb(0, 0, 255)").textDecorationColor, Color(0xFF0000FF));
}

TEST(InlineCss, TextShadows)
{
    // The fields of a Shadow are colour, x, y and blur. Without a third length the blur is 0, and
    // a single length, as in the next check, is too few to make a shadow.
    EXPECT_EQ(css("text-shadow: 1px 2px 3px #000, 2px 2px #fff").textShadow,
              (std::vector<Shadow>{{Color(0xFF000000), 1, 2, 3}, {Color(0xFFFFFFFF), 2, 2, 0}}));
    EXPECT_EQ(css("text-shadow: 1px").textShadow, std::vector<Shadow>{});
    EXPECT_EQ(css("text-shadow: 1px 1px #0000ff80").textShadow, (std::vector<Shadow>{{Color(0x800000FF), 1, 1, 0}}));
    EXPECT_EQ(css("text-shadow: #f00 1px 1px, 1px 1px #f00").textShadow,
              (std::vector<Shadow>{{Color(0xFFFF0000), 1, 1, 0}}));
    // Colour names are not colours here; a name in an offset slot makes no shadow.
    EXPECT_EQ(css("text-shadow: red 1px 1px").textShadow, std::vector<Shadow>{});
    EXPECT_EQ(css("text-shadow: 1px 1px 2px 4px").textShadow, (std::vector<Shadow>{{Color(0xFF000000), 1, 1, 4}}));
}

TEST(InlineCss, ListStyles)
{
    const Style square = css("list-style: square inside");
    // Marker names are the CSS keywords in upper case, with a hyphen turned into an underscore as
    // in UPPER_ROMAN.
    EXPECT_EQ(square.listStyleType, ListStyleType::marker("SQUARE"));
    EXPECT_EQ(square.listStylePosition, ListStylePosition::INSIDE);
    EXPECT_EQ(css("list-style: url(a.png)").listStyleType, ListStyleType::fromImage("a.png"));
    // The image wins over the marker keyword given with it.
    EXPECT_EQ(css("list-style: decimal url(\"b.png\")").listStyleType, ListStyleType::fromImage("b.png"));
    // none is stored as no marker type at all, not as a marker of that name.
    EXPECT_FALSE(css("list-style-type: none").listStyleType.has_value());
    EXPECT_EQ(css("list-style-type: upper-roman").listStyleType, ListStyleType::marker("UPPER_ROMAN"));
    EXPECT_EQ(css("list-style-image: url(c.png)").listStyleType, ListStyleType::fromImage("c.png"));
    EXPECT_EQ(css("list-style-position: outside").listStylePosition, ListStylePosition::OUTSIDE);
}

TEST(InlineCss, MergesOverTagDefaults)
{
    const Style bold({.fontWeight = 700, .margin = EdgeInsets::all(1)});
    // Fields set by the CSS side win, here 400 over 700. The margin, which the CSS does not
    // mention, keeps the value from the default style.
    const Style merged = bold.merge(css("font-weight: normal; color: #00f"));
    EXPECT_EQ(merged.fontWeight, 400);
    EXPECT_EQ(merged.color, Color(0xFF0000FF));
    EXPECT_EQ(merged.margin, EdgeInsets::all(1));
}
