/*
 * Parses short HTML snippets into a styled tree and checks the default style that a tag, or one of
 * its attributes, leaves on its element. Most checks go through `styleOf`, which lexes the
 * snippet, finds the first element with the given name and hands back its style by value, so the
 * tree can go away. The nesting test calls `lex` itself, because it compares several elements of
 * one tree and their positions. The font size table calls `numberToFontSize` directly, with no
 * tree at all.
 */
#include "element_parsers.h"
#include "tree_helpers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zorv::html;
using zorv::html::test::find;
using zorv::html::test::lex;

namespace {

// A missing element is reported with `ADD_FAILURE`, which lets the test go on; the fatal `ASSERT_`
// macros cannot be used in a function that returns a value. The default Style returned then
// usually makes the caller's own comparison fail as well.
Style styleOf(const QString& html, const QString& tag)
{
    const auto root = lex(html);
    const StyledElement* element = find(*root, tag);
    if (!element) {
        ADD_FAILURE() << "no " << tag.toStdString() << " in " << html.toStdString();
        return Style();
    }
    return element->style;
}

// `expected` names just the fields that the tag sets. The comparison takes the whole Style, so a
// new default on a tag must be added to its row too.
struct TagCase {
    const char* tag;
    Style expected;
};

}  // namespace

TEST(TagDefaults, EachTagGetsItsDefaultStyle)
{
    // Rows with a plain `Style()` state that the tag is kept but adds no style of its own. String
    // comparison is case-sensitive, so the family spellings of "kbd" and "pre" are not
    // interchangeable.
    const TagCase cases[] = {
        {"abbr", Style({.textDecoration = TextDecoration::underline(), .textDecorationStyle = TextDecorationStyle::Dotted})},
        {"cite", Style({.fontStyle = FontStyle::Italic})},
        {"var", Style({.fontStyle = FontStyle::Italic})},
        {"section", Style({.display = Display::BLOCK})},
        {"strong", Style({.fontWeight = 700})},
        {"big", Style({.fontSize = FontSize::percent(120)})},
        {"small", Style({.fontSize = FontSize{-0.83, "%"}})},
        {"sub", Style({.fontSize = FontSize{-0.83, "%"}, .verticalAlign = VerticalAlign::SUB})},
        {"sup", Style({.fontSize = FontSize{-0.83, "%"}, .verticalAlign = VerticalAlign::SUPER})},
        {"center", Style({.display = Display::BLOCK, .alignment = Alignment::Center})},
        {"kbd", Style({.fontFamily = QStringLiteral("Monospace")})},
        {"pre", Style({.display = Display::BLOCK, .fontFamily = QStringLiteral("monospace"),
                       .margin = EdgeInsets::fromLTRB(0, 14, 0, 14), .whiteSpace = WhiteSpace::PRE})},
        {"dd", Style({.display = Display::BLOCK, .margin = EdgeInsets::fromLTRB(40, 0, 0, 0)})},
        {"strike", Style({.textDecoration = TextDecoration::lineThrough()})},
        {"ins", Style({.textDecoration = TextDecoration::underline()})},
        {"dl", Style({.display = Display::BLOCK, .margin = EdgeInsets::fromLTRB(0, 14, 0, 14)})},
        {"figure", Style({.display = Display::BLOCK, .margin = EdgeInsets::fromLTRB(40, 14, 40, 14)})},
        {"h1", Style({.display = Display::BLOCK, .fontSize = FontSize{28.0, ""}, .fontWeight = 700,
                      .margin = EdgeInsets::fromLTRB(0, 18.67, 0, 18.67)})},
        {"h2", Style({.display = Display::BLOCK, .fontSize = FontSize{21.0, ""}, .fontWeight = 700,
                      .margin = EdgeInsets::fromLTRB(0, 17.5, 0, 17.5)})},
        {"h3", Style({.display = Display::BLOCK, .fontSize = FontSize{16.38, ""}, .fontWeight = 700,
                      .margin = EdgeInsets::fromLTRB(0, 16.5, 0, 16.5)})},
        {"h4", Style({.display = Display::BLOCK, .fontSize = FontSize{14.0, ""}, .fontWeight = 700,
                      .margin = EdgeInsets::fromLTRB(0, 18.5, 0, 18.5)})},
        {"h5", Style({.display = Display::BLOCK, .fontSize = FontSize{11.62, ""}, .fontWeight = 700,
                      .margin = EdgeInsets::fromLTRB(0, 19.25, 0, 19.25)})},
        {"h6", Style({.display = Display::BLOCK, .fontSize = FontSize{9.38, ""}, .fontWeight = 700,
                      .margin = EdgeInsets::fromLTRB(0, 22, 0, 22)})},
        {"li", Style({.display = Display::LIST_ITEM})},
        {"mark", Style({.backgroundColor = Color(0xFFFFEB3B), .color = Color(0xFF000000)})},
        {"ul", Style({.display = Display::BLOCK, .listStyleType = ListStyleType::marker("DISC")})},
        {"q", Style({.before = QStringLiteral("\""), .after = QStringLiteral("\"")})},
        {"span", Style()},
        {"time", Style()},
        {"summary", Style()},
    };
    for (const TagCase& c : cases) {
        const QString tag = QString::fromLatin1(c.tag);
        // `arg` replaces both `%1` markers, so "h1" gives `<h1>x</h1>`. A failing row prints its
        // tag and the loop goes on with the next one.
        EXPECT_EQ(styleOf(QStringLiteral("<%1>x</%1>").arg(tag), tag), c.expected) << c.tag;
    }
}

TEST(TagDefaults, BlockElementsGetCentreLeftAlignment)
{
    const Style div = styleOf(QStringLiteral("<div>x</div>"), "div");
    EXPECT_EQ(div.display, Display::BLOCK);
    EXPECT_EQ(div.margin, EdgeInsets::all(0));
    EXPECT_EQ(div.alignment, Alignment::CenterLeft);
    // The snippet has no body tag; the body that the parser supplies around it must still get the
    // margin of 8.
    EXPECT_EQ(styleOf(QStringLiteral("<p>x</p>"), "body").margin, EdgeInsets::all(8));

    const Style hr = styleOf(QStringLiteral("<hr>"), "hr");
    // The rule fills the available width, which is expressed as infinity, so it is tested with
    // `isinf` and not against a number.
    EXPECT_TRUE(std::isinf(*hr.width));
    EXPECT_EQ(hr.height, 1.0);
    EXPECT_EQ(hr.backgroundColor, Color(0xFF000000));
    EXPECT_EQ(hr.margin, EdgeInsets::fromLTRB(0, 7, 0, 7));
}

TEST(TagDefaults, NestedBlockquotesAndLists)
{
    // No whitespace stands between the tags, since a text node there could shift the `children[0]`
    // and `children.back()` lookups below.
    const auto root = lex(QStringLiteral("<blockquote id=\"o\"><blockquote id=\"i\">x</blockquote></blockquote>"
                                         "<ul><li><ol id=\"inner\"><li>a</li></ol></li></ul><ol id=\"outer\"></ol>"));
    const StyledElement* outer = find(*root, "blockquote");
    ASSERT_TRUE(outer);
    EXPECT_EQ(outer->style->margin, EdgeInsets::fromLTRB(40, 14, 40, 14));
    // The inner quote is the first child of the outer one. It drops its top margin from 14 to 0,
    // while the left, right and bottom margins stay the same.
    EXPECT_EQ(outer->children[0]->style->margin, EdgeInsets::fromLTRB(40, 0, 40, 14));

    // The depth-first search goes into the `ul` before it reaches the last `ol`, so the first
    // match is the nested list; the id check below confirms it.
    const StyledElement* innerList = find(*root, "ol");
    const StyledElement* body = find(*root, "body");
    ASSERT_TRUE(innerList);
    EXPECT_EQ(innerList->elementId, QStringLiteral("inner"));
    // The outer list comes last in the body. Equal styles mean that nesting an `ol` inside another
    // list changes none of its defaults.
    EXPECT_EQ(innerList->style, body->children.back()->style);
    EXPECT_EQ(innerList->style->listStyleType, ListStyleType::marker("DECIMAL"));
}

TEST(TagDefaults, FontTagReadsItsAttributes)
{
    // An empty optional means that the style field must stay unset, so each row also checks that
    // one attribute does not touch the other two fields.
    struct FontCase {
        const char* html;
        std::optional<Color> color;
        std::optional<QString> family;
        std::optional<FontSize> size;
    };
    // Hex colours put alpha last while `Color` takes it first, so "#ff000080" becomes 0x80FF0000,
    // and "#f00" doubles each digit and is opaque. Names match in any case, but a name that is not
    // recognised, here "orange", sets no colour. A face list yields the part before the first
    // comma, with leading spaces kept. A size of 9 is out of range and gives 14.
    const FontCase cases[] = {
        {"<font color=\"#f00\">x</font>", Color(0xFFFF0000), {}, {}},
        {"<font color=\"#ff000080\">x</font>", Color(0x80FF0000), {}, {}},
        {"<font color=\"Navy\">x</font>", Color(0xFF000080), {}, {}},
        {"<font color=\"orange\">x</font>", {}, {}, {}},
        {"<font face=\"Arial, sans-serif\">x</font>", {}, QStringLiteral("Arial"), {}},
        {"<font face=\" Times New Roman\">x</font>", {}, QStringLiteral(" Times New Roman"), {}},
        {"<font size=\"7\">x</font>", {}, {}, FontSize{28.0, ""}},
        {"<font size=\"9\">x</font>", {}, {}, FontSize{14.0, ""}},
    };
    for (const FontCase& c : cases) {
        const Style style = styleOf(QString::fromLatin1(c.html), "font");
        EXPECT_EQ(style.color, c.color) << c.html;
        EXPECT_EQ(style.fontFamily, c.family) << c.html;
        EXPECT_EQ(style.fontSize, c.size) << c.html;
    }
}

TEST(TagDefaults, FontSizeAttributeValues)
{
    // "+1" means 3 + 1 = 4, which is 14.0, and "-9" means -6, which is held at 1 and gives 7.875.
    // Unreadable text differs by form: "x" falls back to 14.0, while "+x" counts as no step and
    // stays at the 11.375 of size 3.
    const std::pair<const char*, double> cases[] = {
        {"1", 7.875}, {"3", 11.375}, {"7", 28.0}, {"0", 14.0}, {"x", 14.0},
        // Relative sizes step from 3 and stay within the table.
        {"+1", 14.0}, {"-2", 7.875}, {"+9", 28.0}, {"-9", 7.875}, {"+x", 11.375},
    };
    // The parentheses around the braced FontSize are needed: the preprocessor would otherwise
    // split the macro argument at its comma.
    for (const auto& [text, size] : cases)
        EXPECT_EQ(numberToFontSize(QString::fromLatin1(text)), (FontSize{size, ""})) << text;
}

TEST(TagDefaults, BdoDirectionAndTableHeader)
{
    EXPECT_EQ(styleOf(QStringLiteral("<bdo dir=\"rtl\">x</bdo>"), "bdo").direction, TextDirection::Rtl);
    EXPECT_EQ(styleOf(QStringLiteral("<bdo>x</bdo>"), "bdo").direction, TextDirection::Ltr);
    // HTML parsing rules ignore a header cell outside a table, so the snippet needs the table and
    // row around it.
    EXPECT_EQ(styleOf(QStringLiteral("<table><tr><th>h</th></tr></table>"), "th").fontWeight, 700);
}
