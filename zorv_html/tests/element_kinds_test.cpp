/*
 * Checks which node class the parser picks for media, images, line breaks, ruby, math, links,
 * tables and details. Each test lexes a small HTML string, reaches nodes through find or
 * bodyChild, and compares the dynamic type as well as what the node kept of its DOM element. Some
 * kinds keep the DOM node and with it their attributes, while others have a null node.
 */
#include "tree_helpers.h"
#include "zorv_html/interactable_element.h"
#include "zorv_html/layout_element.h"
#include "zorv_html/replaced_element.h"

#include <gtest/gtest.h>

using namespace zorv::html;
using zorv::html::test::childNames;
using zorv::html::test::find;
using zorv::html::test::lex;

namespace {

// Indexes the children of body, so the input must produce a body and enough of them; at throws for
// an index past the end. The reference points into root and is valid only while root lives.
const StyledElement& bodyChild(const StyledElement& root, size_t index)
{
    return *find(root, "body")->children.at(index);
}

}  // namespace

// Whether a media node or an empty placeholder results depends on a src on the tag itself or on
// its first source child. The third input shows that a later source is not consulted: its first
// source has no src, so c.mp4 goes unused.
TEST(ElementKinds, MediaNeedsAPresentFirstSource)
{
    const auto root = lex(QStringLiteral(
        "<audio id=\"a1\" src=\"a.mp3\"></audio>"
        "<audio><source src=\"b.mp3\"></audio>"
        "<video><source><source src=\"c.mp4\"></video>"
        "<video src=\"d.mp4\"><p>fallback</p></video>"
        "<audio></audio>"));
    const StyledElement& first = bodyChild(*root, 0);
    EXPECT_TRUE(dynamic_cast<const AudioContentElement*>(&first));
    EXPECT_EQ(first.elementId, QStringLiteral("a1"));
    EXPECT_EQ(first.node.tagName(), QStringLiteral("audio"));
    EXPECT_TRUE(first.children.empty());

    const StyledElement& second = bodyChild(*root, 1);
    EXPECT_TRUE(dynamic_cast<const AudioContentElement*>(&second));
    // The source child makes the element count as audio but does not become a node, and node still
    // refers to the audio element.
    EXPECT_TRUE(second.children.empty());
    EXPECT_EQ(second.node.tagName(), QStringLiteral("audio"));

    const StyledElement& third = bodyChild(*root, 2);
    EXPECT_TRUE(dynamic_cast<const EmptyContentElement*>(&third));
    EXPECT_EQ(third.name, QStringLiteral("empty"));
    EXPECT_TRUE(third.node.isNull());

    const StyledElement& fourth = bodyChild(*root, 3);
    EXPECT_TRUE(dynamic_cast<const VideoContentElement*>(&fourth));
    EXPECT_TRUE(fourth.children.empty());

    EXPECT_EQ(bodyChild(*root, 4).name, QStringLiteral("empty"));
}

TEST(ElementKinds, ImagesAndBreaksKeepTheirElements)
{
    const auto root = lex(QStringLiteral("<img id=\"abc\" src=\"x.png\"><img src=\"y.png\"><br data-k=\"v\"><svg width=\"5\"><circle/></svg>"));
    const StyledElement& image = bodyChild(*root, 0);
    EXPECT_TRUE(dynamic_cast<const ImageContentElement*>(&image));
    EXPECT_EQ(image.name, QStringLiteral("img"));
    EXPECT_EQ(image.elementId, QStringLiteral("abc"));
    EXPECT_EQ(image.attributes().value("src"), QStringLiteral("x.png"));
    EXPECT_EQ(bodyChild(*root, 1).elementId, QString(""));

    // A br becomes a text node holding a newline, with white space PRE so that the newline is not
    // collapsed. Its attributes are its own, whereas ordinary text answers with those of its
    // parent.
    const auto* lineBreak = dynamic_cast<const TextContentElement*>(&bodyChild(*root, 2));
    ASSERT_TRUE(lineBreak);
    EXPECT_EQ(lineBreak->text, QStringLiteral("\n"));
    EXPECT_EQ(lineBreak->style->whiteSpace, WhiteSpace::PRE);
    EXPECT_EQ(lineBreak->attributes().value("data-k"), QStringLiteral("v"));

    const StyledElement& svg = bodyChild(*root, 3);
    EXPECT_TRUE(dynamic_cast<const SvgContentElement*>(&svg));
    EXPECT_TRUE(svg.children.empty());
    EXPECT_EQ(svg.attributes().value("width"), QStringLiteral("5"));
}

TEST(ElementKinds, PlaceholderTagsRubyAndMath)
{
    const auto root = lex(QStringLiteral(
        "<iframe src=\"x\"></iframe><template><p>t</p></template><ruby id=\"r\">a<rp>(</rp></ruby>"
        "<math id=\"m\"><mi>x</mi></math>"));
    const StyledElement* body = find(*root, "body");
    ASSERT_EQ(childNames(*body), (QStringList{"iframe", "template", "ruby", "math"}));
    // Both tags keep their names in the tree, but the iframe has no DOM node and the paragraph
    // inside the template is not lexed.
    EXPECT_TRUE(body->children[0]->node.isNull());
    EXPECT_TRUE(body->children[1]->children.empty());

    const StyledElement& ruby = *body->children[2];
    EXPECT_TRUE(dynamic_cast<const RubyElement*>(&ruby));
    EXPECT_EQ(ruby.elementId, QStringLiteral("r"));
    EXPECT_EQ(childNames(ruby), (QStringList{"[text]", "rp"}));
    // The id checked above was copied when the node was built, so it is there although no DOM node
    // is attached.
    EXPECT_TRUE(ruby.node.isNull());

    const StyledElement& math = *body->children[3];
    EXPECT_TRUE(dynamic_cast<const MathElement*>(&math));
    EXPECT_TRUE(math.children.empty());
    EXPECT_TRUE(math.node.isNull());
    EXPECT_EQ(math.style->display, Display::BLOCK);
    EXPECT_EQ(math.style->alignment, Alignment::CenterLeft);
}

TEST(ElementKinds, LinksAndTables)
{
    const auto root = lex(QStringLiteral(
        "<a class=\"c\" id=\"l\">x</a>"
        "<table id=\"t\"><thead data-x=\"1\"><tr id=\"row\"><th class=\"a b a\" colspan=\"2\">h</th></tr></thead>"
        "<colgroup><col span=\"2\"></colgroup><tbody><tr><td class=\"z\">d</td></tr></tbody></table>"));
    const StyledElement& link = bodyChild(*root, 0);
    EXPECT_TRUE(dynamic_cast<const InteractableElement*>(&link));
    // The id of a link is carried over, its class is not.
    EXPECT_TRUE(link.classes.isEmpty());
    EXPECT_EQ(link.elementId, QStringLiteral("l"));
    EXPECT_EQ(link.style->color, Color(0xFF2196F3));
    EXPECT_EQ(link.style->textDecoration, TextDecoration::underline());

    const StyledElement* table = find(*root, "table");
    ASSERT_TRUE(dynamic_cast<const TableLayoutElement*>(table));
    EXPECT_EQ(table->elementId, QStringLiteral("t"));
    EXPECT_EQ(childNames(*table), (QStringList{"thead", "colgroup", "tbody"}));

    const StyledElement& head = *table->children[0];
    EXPECT_TRUE(dynamic_cast<const TableSectionLayoutElement*>(&head));
    // Without a DOM node there is nothing to read data-x from, so the attributes are empty and
    // elementId holds the placeholder text.
    EXPECT_TRUE(head.node.isNull());
    EXPECT_TRUE(head.attributes().isEmpty());
    EXPECT_EQ(head.elementId, QStringLiteral("[[No ID]]"));

    const StyledElement& row = *head.children[0];
    EXPECT_TRUE(dynamic_cast<const TableRowLayoutElement*>(&row));
    EXPECT_EQ(row.elementId, QStringLiteral("[[No ID]]"));
    // For a row the id has to be read from the attributes, because elementId is the fixed
    // placeholder.
    EXPECT_EQ(row.attributes().value("id"), QStringLiteral("row"));

    const StyledElement& th = *row.children[0];
    EXPECT_TRUE(dynamic_cast<const TableCellElement*>(&th));
    EXPECT_EQ(th.classes, (QStringList{"a", "b"}));
    EXPECT_EQ(th.style->fontWeight, 700);
    EXPECT_EQ(th.attributes().value("colspan"), QStringLiteral("2"));

    const StyledElement* td = find(*root, "td");
    // A td has no default style, in contrast to the bold th.
    EXPECT_EQ(td->style, Style());
    EXPECT_EQ(td->classes, QStringList{"z"});

    const StyledElement& colgroup = *table->children[1];
    EXPECT_TRUE(dynamic_cast<const TableStyleElement*>(&colgroup));
    EXPECT_EQ(childNames(colgroup), QStringList{"col"});
    EXPECT_EQ(colgroup.children[0]->attributes().value("span"), QStringLiteral("2"));
}

// A details element needs a child node, and a text node holding one space is enough.
TEST(ElementKinds, DetailsNeedAChildNode)
{
    const auto root = lex(QStringLiteral("<details></details><details id=\"d\"> </details>"));
    const StyledElement& empty = bodyChild(*root, 0);
    EXPECT_TRUE(dynamic_cast<const EmptyLayoutElement*>(&empty));
    // EmptyContentElement uses this name as well, so the cast above is what tells the two apart.
    EXPECT_EQ(empty.name, QStringLiteral("empty"));

    const StyledElement& details = bodyChild(*root, 1);
    EXPECT_TRUE(dynamic_cast<const DetailsContentElement*>(&details));
    EXPECT_EQ(details.elementId, QStringLiteral("d"));
    EXPECT_EQ(childNames(details), QStringList{"[text]"});
    EXPECT_EQ(details.node.tagName(), QStringLiteral("details"));
}
