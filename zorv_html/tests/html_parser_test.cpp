/*
 * Checks the tree that HtmlParser::lexDomTree builds: what the root holds, which nodes turn into
 * empty placeholders, how the two tag lists decide what is lexed, and how a node prints. Most
 * tests go through lex, then compare child names or locate a node with find. The two on ownership
 * call HtmlDocument::parse themselves, because they have to drop the document handle or overwrite
 * its input.
 */
#include "tree_helpers.h"
#include "zorv_html/replaced_element.h"

#include <gtest/gtest.h>

using namespace zorv::html;
using zorv::html::test::childNames;
using zorv::html::test::find;
using zorv::html::test::lex;

TEST(HtmlParser, RootHoldsDocumentTypePlaceholderThenHtml)
{
    TextStyle body;
    body.fontSize = 14;
    body.color = Color(0xFF222222);
    const auto root = lex(QStringLiteral("<!DOCTYPE html><html><head><title>t</title></head><body></body></html>"), {},
                          HtmlParser::allTags(), body);
    EXPECT_EQ(root->name, QStringLiteral("[Tree Root]"));
    EXPECT_EQ(root->elementId, QStringLiteral("[[No ID]]"));
    EXPECT_TRUE(root->classes.isEmpty());
    EXPECT_EQ(root->style->color, Color(0xFF222222));
    EXPECT_EQ(root->style->lineHeight, LineHeight{1.2});
    EXPECT_EQ(root->node.tagName(), QStringLiteral("html"));

    ASSERT_EQ(childNames(*root), (QStringList{"empty", "html"}));
    const StyledElement& html = *root->children[1];
    EXPECT_EQ(html.style->display, Display::BLOCK);
    EXPECT_EQ(childNames(html), (QStringList{"empty", "body"}));
    EXPECT_TRUE(html.children[0]->children.empty());  // head and its title are dropped
}

TEST(HtmlParser, CommentsScriptsAndStylesBecomeChildlessPlaceholders)
{
    const auto root = lex(QStringLiteral("<!-- top --><body><p>a<!-- c -->b</p><script>var x = 1;</script>"
                                         "<style>p { color: red }</style></body>"));
    // The placeholder comes from the leading comment. The source never writes an html tag; the
    // HTML parser supplies the element.
    EXPECT_EQ(childNames(*root), (QStringList{"empty", "html"}));  // no document type here
    const StyledElement* p = find(*root, "p");
    ASSERT_TRUE(p);
    // The comment splits the text, so a and b stay two nodes instead of joining into one.
    EXPECT_EQ(childNames(*p), (QStringList{"[text]", "empty", "[text]"}));
    const StyledElement* body = find(*root, "body");
    ASSERT_TRUE(body);
    ASSERT_EQ(childNames(*body), (QStringList{"p", "empty", "empty"}));
    EXPECT_TRUE(body->children[1]->children.empty());
    EXPECT_TRUE(body->children[2]->children.empty());
}

TEST(HtmlParser, TextNodesResolveReferencesAndReadTheParentsAttributes)
{
    const auto root = lex(QStringLiteral("<p id=\"x\" lang=\"en\">a &amp; b</p><p>\n</p>"));
    const StyledElement* p = find(*root, "p");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->elementId, QStringLiteral("x"));
    ASSERT_EQ(p->children.size(), 1u);
    const auto* text = dynamic_cast<const TextContentElement*>(p->children[0].get());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text, QStringLiteral("a & b"));
    EXPECT_EQ(text->name, QStringLiteral("[text]"));
    EXPECT_EQ(text->elementId, QStringLiteral("[[No ID]]"));
    EXPECT_EQ(text->style, Style());
    // A text node has no attributes of its own and answers with those of its parent, so lang is
    // found on both.
    EXPECT_EQ(text->attributes(), p->attributes());
    EXPECT_EQ(text->attributes().value("lang"), QStringLiteral("en"));

    const StyledElement* body = find(*root, "body");
    const StyledElement& second = *body->children[1];
    EXPECT_EQ(second.elementId, QString(""));
    // White-space-only text is kept as a node of its own.
    ASSERT_EQ(second.children.size(), 1u);
    EXPECT_EQ(static_cast<const TextContentElement&>(*second.children[0]).text, QStringLiteral("\n"));
}

// A tag that is not allowed leaves one empty placeholder in its place, so its siblings keep their
// positions. Nothing below it is lexed, not even the b, although span alone was removed from the
// list.
TEST(HtmlParser, TagsOutsideTheAllowedListDropTheirSubtree)
{
    QStringList allowed = HtmlParser::allTags();
    allowed.removeAll(QStringLiteral("span"));
    const auto root = lex(QStringLiteral("<p>a<span><b>x</b><img src=y></span></p>"), {}, allowed);
    const StyledElement* p = find(*root, "p");
    ASSERT_TRUE(p);
    ASSERT_EQ(childNames(*p), (QStringList{"[text]", "empty"}));
    EXPECT_TRUE(p->children[1]->children.empty());
    EXPECT_TRUE(p->children[1]->node.isNull());
    EXPECT_FALSE(find(*root, "b"));
}

// A custom tag is kept only when it is in both the custom list and the allowed list; the last two
// checks leave out one at a time. The source writes X-NOTE, and the node is found under the
// lower-case name.
TEST(HtmlParser, CustomTagsNeedBothLists)
{
    const QString html = QStringLiteral("<X-NOTE class=\"k\">t</X-NOTE>");
    QStringList allowed = HtmlParser::allTags();
    allowed << QStringLiteral("x-note");

    const auto styled = lex(html, {QStringLiteral("x-note")}, allowed);
    const StyledElement* note = find(*styled, "x-note");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->style, Style());
    EXPECT_EQ(note->classes, QStringList{"k"});
    EXPECT_EQ(note->children.size(), 1u);

    EXPECT_FALSE(find(*lex(html, {QStringLiteral("x-note")}, HtmlParser::allTags()), "x-note"));
    EXPECT_FALSE(find(*lex(html, {}, allowed), "x-note"));
}

TEST(HtmlParser, TagListsAreJoinedInOrder)
{
    const QStringList& all = HtmlParser::allTags();
    EXPECT_EQ(HtmlParser::styledElementTags().size(), 64);
    EXPECT_EQ(all.first(), QStringLiteral("abbr"));
    EXPECT_EQ(all.last(), QStringLiteral("colgroup"));
    // The joined list may hold duplicates: rt appears twice, so its node class depends on which
    // kind is tested first.
    EXPECT_EQ(all.count(QStringLiteral("rt")), 2);
    // rt is tested as a styled element first.
    const auto root = lex(QStringLiteral("<ruby>a<rt class=\"r\">b</rt></ruby>"));
    const StyledElement* rt = find(*root, "rt");
    ASSERT_TRUE(rt);
    EXPECT_EQ(rt->classes, QStringList{"r"});
    // A dynamic_cast would also accept a subclass; comparing typeid demands exactly StyledElement.
    EXPECT_EQ(typeid(*rt), typeid(StyledElement));
}

TEST(HtmlParser, TreeKeepsTheDocumentAlive)
{
    std::unique_ptr<StyledElement> root;
    {
        auto document = HtmlDocument::parse(QStringLiteral("<a href=\"https://example.org/\">x</a>"));
        // The local document is gone after this block, so the href below can be read only if the
        // nodes keep the DOM alive themselves.
        root = HtmlParser::lexDomTree(document, {}, HtmlParser::allTags(), {});
    }
    const StyledElement* a = find(*root, "a");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->attributes().value("href"), QStringLiteral("https://example.org/"));
}

TEST(HtmlParser, TextFormShowsNamesCountsClassesAndIds)
{
    const auto root = lex(QStringLiteral("<p id=\"x\" class=\"a b\">hi<br>there</p>"));
    const StyledElement* p = find(*root, "p");
    ASSERT_TRUE(p);
    // The dash at the end of a line is added by the node that follows it, so the last line has
    // none. The br prints as an escaped newline in quotes.
    EXPECT_EQ(p->toString(), QStringLiteral("[p] 3 C:[a, b]ID: x-\n-\"hi\"-\n-\"\\n\"-\n-\"there\""));
    const StyledElement* body = find(*root, "body");
    EXPECT_TRUE(body->toString().startsWith(QStringLiteral("[body] 1 -\n-[p] 3 C:[a, b]ID: x-\n--\"hi\"")));
}

TEST(HtmlParser, DocumentOwnsItsSourceBuffer)
{
    // Custom tag names are read from the source text after parsing.
    std::string buffer = "<x-note>t</x-note>";
    // fromRawData wraps the buffer without copying it, so parse has to take its own copy, or the
    // overwrite on the next line would change the source text under the document.
    const auto document = HtmlDocument::parse(QByteArray::fromRawData(buffer.data(), qsizetype(buffer.size())));
    std::fill(buffer.begin(), buffer.end(), 'z');
    QStringList allowed = HtmlParser::allTags();
    allowed << QStringLiteral("x-note");
    const auto root = HtmlParser::lexDomTree(document, {QStringLiteral("x-note")}, allowed, {});
    EXPECT_TRUE(find(*root, "x-note"));
}
