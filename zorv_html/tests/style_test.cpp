/*
 * Checks how Style values are built, combined and copied, and how SharedStyle keeps equal styles
 * in one record. The first tests fix the constructor's defaults, since merge results depend on
 * them: a constructed style brings its own background and text transform, while one from
 * fromTextStyle has no background. The SharedStyle tests compare record addresses rather than
 * values, first on single handles, then over a parsed tree whose inline styles are merged in, and
 * last on four threads that create and drop handles at once.
 */
#include "zorv_html/css_parser.h"
#include "zorv_html/html_parser.h"
#include "zorv_html/style.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

using namespace zorv::html;

TEST(Style, PlainStyleHasTransparentBackgroundAndNoTransformOnly)
{
    const Style plain;
    EXPECT_EQ(plain.backgroundColor, Color(0x00000000));
    EXPECT_EQ(plain.textTransform, TextTransform::none);
    // These fields are tested for being set, not for their value, so a default of zero in an
    // optional field would fail here too.
    EXPECT_FALSE(plain.color || plain.display || plain.alignment || plain.margin || plain.fontSize || plain.border);
}

TEST(Style, ConstructorGivesBlockAndListItemCentreLeftAlignment)
{
    EXPECT_EQ(Style({.display = Display::BLOCK}).alignment, Alignment::CenterLeft);
    EXPECT_EQ(Style({.display = Display::LIST_ITEM}).alignment, Alignment::CenterLeft);
    // The default alignment fills only a gap: one given by the caller survives, and an inline
    // style gets none.
    EXPECT_EQ(Style({.display = Display::BLOCK, .alignment = Alignment::Center}).alignment, Alignment::Center);
    EXPECT_FALSE(Style({.display = Display::INLINE}).alignment.has_value());
}

TEST(Style, MergeTakesEveryFieldSetInTheOther)
{
    const Style base({.backgroundColor = Color(0xFF112233),
                      .display = Display::INLINE,
                      .fontWeight = 700,
                      .margin = EdgeInsets::all(3),
                      .textTransform = TextTransform::uppercase});
    // Fields the argument leaves unset, here weight, margin and display, keep the values of base.
    const Style merged = base.merge(Style({.color = Color(0xFFFF0000)}));
    EXPECT_EQ(merged.color, Color(0xFFFF0000));
    // A constructed style always carries these two, so they are replaced.
    EXPECT_EQ(merged.backgroundColor, Color(0x00000000));
    EXPECT_EQ(merged.textTransform, TextTransform::none);
    EXPECT_EQ(merged.fontWeight, 700);
    EXPECT_EQ(merged.margin, EdgeInsets::all(3));
    EXPECT_EQ(merged.display, Display::INLINE);

    // The constructor's alignment rule runs on the result.
    EXPECT_EQ(base.merge(Style({.display = Display::BLOCK})).alignment, Alignment::CenterLeft);
}

TEST(Style, CopyWithReplacesOnlyGivenFields)
{
    const Style base({.backgroundColor = Color(0xFF112233), .fontStyle = FontStyle::Italic});
    // Unlike the argument of merge above, the one given here brings no default background, so the
    // colour of base survives.
    const Style copy = base.copyWith({.fontWeight = 300});
    EXPECT_EQ(copy.backgroundColor, Color(0xFF112233));
    EXPECT_EQ(copy.fontStyle, FontStyle::Italic);
    EXPECT_EQ(copy.fontWeight, 300);

    // Fields carried over are passed on as they are: an unset background stays unset.
    const Style root = Style::fromTextStyle({});
    EXPECT_FALSE(root.copyWith({.color = Color(0xFF000000)}).backgroundColor.has_value());
    // The block alignment rule runs on a copy as well, even when its source never had an
    // alignment.
    EXPECT_EQ(root.copyWith({.display = Display::BLOCK}).alignment, Alignment::CenterLeft);
}

TEST(Style, FromTextStyleCopiesTextFieldsAndDefaultsLineHeight)
{
    TextStyle text;
    text.color = Color(0xFF333333);
    text.fontSize = 14;
    text.fontWeight = 500;
    text.fontFamily = QStringLiteral("Noto Sans CJK SC");
    text.decoration = TextDecoration::underline();
    const Style style = Style::fromTextStyle(text);
    EXPECT_EQ(style.color, Color(0xFF333333));
    EXPECT_EQ(style.fontSize, (FontSize{14.0, QString()}));
    EXPECT_EQ(style.fontWeight, 500);
    EXPECT_EQ(style.fontFamily, QStringLiteral("Noto Sans CJK SC"));
    EXPECT_EQ(style.textDecoration, TextDecoration::underline());
    EXPECT_EQ(style.lineHeight, LineHeight{1.2});
    EXPECT_EQ(style.textTransform, TextTransform::none);
    // Not built through the constructor: no default background, no alignment.
    EXPECT_FALSE(style.backgroundColor.has_value());
    EXPECT_FALSE(style.alignment.has_value());

    // The 1.2 above stands in only while the text style has no height; a height that is set is
    // taken over unchanged.
    text.height = 1.5;
    EXPECT_EQ(Style::fromTextStyle(text).lineHeight, LineHeight{1.5});
}

TEST(Style, SizeHelpers)
{
    // Worked values: rem multiplies by 15, so 2 gives 30, while em keeps its number. A font
    // percentage is stored negated as a fraction, so 150 becomes -1.5. Line heights are scaled by
    // 1.2, so both 150 percent and 1.5 em give 1.8.
    EXPECT_EQ(FontSize::rem(2), (FontSize{30.0, QStringLiteral("rem")}));
    EXPECT_EQ(FontSize::em(1.5), (FontSize{1.5, QStringLiteral("em")}));
    EXPECT_EQ(FontSize::percent(150), (FontSize{-1.5, QStringLiteral("%")}));
    EXPECT_DOUBLE_EQ(*LineHeight::percent(150).size, 1.8);
    EXPECT_DOUBLE_EQ(*LineHeight::em(1.5).size, 1.8);
    EXPECT_EQ(ListStyleType::fromImage(QStringLiteral("a.png")),
              (ListStyleType{QStringLiteral("a.png"), QStringLiteral("image")}));
}

TEST(Style, EnumerationTextForms)
{
    EXPECT_EQ(toString(TextTransform::uppercase), QStringLiteral("TextTransform.uppercase"));
    EXPECT_EQ(toString(ListStylePosition::INSIDE), QStringLiteral("ListStylePosition.INSIDE"));
    EXPECT_EQ(toString(VerticalAlign::SUB), QStringLiteral("VerticalAlign.SUB"));
    EXPECT_EQ(toString(WhiteSpace::PRE), QStringLiteral("WhiteSpace.PRE"));
    EXPECT_EQ(Style().toString(), QStringLiteral("Style"));
}

TEST(SharedStyle, EqualStylesShareOneRecord)
{
    const SharedStyle red{Style({.color = Color(0xFFFF0000)})};
    const SharedStyle sameRed{Style({.color = Color(0xFFFF0000)})};
    const SharedStyle blue{Style({.color = Color(0xFF0000FF)})};
    // Taking the address of the dereferenced handle identifies the record itself; comparing the
    // handles by value would not prove sharing.
    EXPECT_EQ(&*red, &*sameRed);
    EXPECT_NE(&*red, &*blue);
    EXPECT_EQ(&*SharedStyle(), &*SharedStyle(Style()));
    EXPECT_EQ(red->color, Color(0xFFFF0000));
    EXPECT_EQ(red, Style({.color = Color(0xFFFF0000)}));

    // A merge made again and again gives the one record.
    const Style inlineStyle({.fontWeight = 700});
    EXPECT_EQ(&*SharedStyle(red->merge(inlineStyle)), &*SharedStyle(sameRed->merge(inlineStyle)));
}

TEST(SharedStyle, NodesOfATagShareTheirDefaultAndTheTreeHoldsFewRecords)
{
    QString html;
    // Each paragraph adds seven nodes: p, b, span and four text leaves. That makes 1400 in all,
    // whereas the 600 tags alone would not pass the node count below.
    for (int i = 0; i < 200; ++i)
        html += QStringLiteral("<p>a <b>b</b> <span style=\"color: red\">c</span></p>");
    const auto root = HtmlParser::lexDomTree(HtmlDocument::parse(html), {}, HtmlParser::allTags(), {});

    std::set<const Style*> records;
    std::vector<StyledElement*> pending{root.get()};
    size_t nodes = 0;
    while (!pending.empty()) {
        StyledElement* element = pending.back();
        pending.pop_back();
        ++nodes;
        // What the paste does with inline styles: each node gets its own merged style.
        if (const QString style = element->node.attribute(QStringLiteral("style")); !style.isNull())
            element->style = element->style->merge(*inlineCssToStyle(style));
        records.insert(&*element->style);
        for (const auto& child : element->children)
            pending.push_back(child.get());
    }
    EXPECT_GT(nodes, 1000u);
    // Without sharing, the 200 merged span styles alone would give 200 addresses. They are equal,
    // so they must end in one record.
    EXPECT_LE(records.size(), 8u);
}

TEST(SharedStyle, ThreadsShareAndReleaseRecordsSafely)
{
    std::vector<std::thread> threads;
    std::atomic<int> mismatches = 0;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&mismatches] {
            for (int i = 0; i < 20000; ++i) {
                // Weights cycle through 100 to 900, for example i = 13 gives 500. All threads use
                // the same nine values and drop both handles after each round, so lookups and
                // releases of equal records overlap.
                const SharedStyle a{Style({.fontWeight = 100 * (1 + i % 9)})};
                const SharedStyle b{Style({.fontWeight = 100 * (1 + i % 9)})};
                if (&*a != &*b || a->fontWeight != 100 * (1 + i % 9))
                    ++mismatches;
            }
        });
    }
    // Joining comes before the count is read, and a std::thread destroyed while still joinable
    // would end the process.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, 0);
}
