#include "nesting_scanner.h"
#include "tree_helpers.h"
#include "zorv_html/replaced_element.h"

#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

#include <gumbo.h>

#include <functional>
#include <vector>

using namespace zorv::html;
using zorv::html::test::find;

namespace {

// How deep elements nest in the parsed document (html is 1, body 2).
int domDepth(const HtmlDocument& document)
{
    int deepest = 0;
    std::vector<std::pair<const GumboNode*, int>> pending{{document.gumboDocument(), 0}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        const GumboVector* children = nullptr;
        if (node->type == GUMBO_NODE_DOCUMENT)
            children = &node->v.document.children;
        else if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE)
            children = &node->v.element.children;
        if (!children)
            continue;
        for (unsigned i = 0; i < children->length; ++i) {
            const auto* child = static_cast<const GumboNode*>(children->data[i]);
            if (child->type == GUMBO_NODE_ELEMENT || child->type == GUMBO_NODE_TEMPLATE)
                pending.emplace_back(child, depth + 1);
        }
    }
    return deepest;
}

// All text of the styled tree in document order.
QString treeText(const StyledElement& root)
{
    QString text;
    std::vector<const StyledElement*> pending{&root};
    while (!pending.empty()) {
        const StyledElement* element = pending.back();
        pending.pop_back();
        if (const auto* leaf = dynamic_cast<const TextContentElement*>(element))
            text += leaf->text;
        for (auto it = element->children.rbegin(); it != element->children.rend(); ++it)
            pending.push_back(it->get());
    }
    return text;
}

int treeDepth(const StyledElement& root)
{
    int deepest = 0;
    std::vector<std::pair<const StyledElement*, int>> pending{{&root, 0}};
    while (!pending.empty()) {
        const auto [element, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        for (const auto& child : element->children)
            pending.emplace_back(child.get(), depth + 1);
    }
    return deepest;
}

QByteArray repeated(const QByteArray& piece, int times)
{
    QByteArray out;
    out.reserve(piece.size() * times);
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Runs the work on a thread with a small stack, as a paste worker would.
void onSmallStack(const std::function<void()>& work)
{
    QThread* thread = QThread::create(work);
    thread->setStackSize(256 * 1024);
    thread->start();
    ASSERT_TRUE(thread->wait(300000));  // a guard against a hang, not a speed check
    delete thread;
}

}  // namespace

TEST(NestingBound, DeepPagesParseLexAndTearDownOnASmallStack)
{
    const int levels = 400000;
    struct Case {
        const char* name;
        QByteArray html;
    };
    const Case cases[] = {
        {"span", repeated("<span>", levels) + "end"},
        {"div", repeated("<div>", levels) + "end"},
        {"closed div", repeated("<div>", levels) + "end" + repeated("</div>", levels)},
        {"bold", repeated("<b>", levels) + "end"},
        {"self-closed div", repeated("<div/>", levels) + "end"},
        {"table cells", repeated("<table><tr><td>", levels / 4) + "end"},
        {"list items", repeated("<ul><li>", levels / 2) + "end"},
        {"svg groups", "<svg>" + repeated("<g>", levels) + "</svg>end"},
        {"misnested blocks", repeated("<b><div><i><p>", levels / 4) + "end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int depth = 0;
        int lexedDepth = 0;
        bool endKept = false;
        onSmallStack([&] {
            const auto document = HtmlDocument::parse(c.html);
            depth = domDepth(*document);
            const auto root = HtmlParser::lexDomTree(document, {}, HtmlParser::allTags(), {});
            lexedDepth = treeDepth(*root);
            endKept = treeText(*root).endsWith(QStringLiteral("end"));
        });
        // html and body, then the bounded levels; a text node or wrapper on top.
        EXPECT_LE(depth, HtmlDocument::maxNestingDepth + 2);
        EXPECT_GT(depth, HtmlDocument::maxNestingDepth / 2);
        EXPECT_LE(lexedDepth, HtmlDocument::maxNestingDepth + 4);
        EXPECT_TRUE(endKept);
    }
}

TEST(NestingBound, NestingUpToTheLimitIsKeptAndDeeperTagsJoinTheirParent)
{
    const int limit = HtmlDocument::maxNestingDepth;
    const QByteArray within = repeated("<div>", limit) + "x" + repeated("</div>", limit) + "<p>after</p>";
    EXPECT_EQ(NestingScanner::bound(within, limit), within);
    EXPECT_EQ(domDepth(*HtmlDocument::parse(within)), limit + 2);

    // Past the limit the tags go with their end tags, everything inside them too; the text
    // joins the deepest element kept, and what follows the deep part is as it was.
    const QByteArray deeper = repeated("<div>", limit + 2) + "<b>x</b>y" + repeated("</div>", limit + 2)
        + "<p><b>after</b></p>";
    EXPECT_EQ(NestingScanner::bound(deeper, limit),
              repeated("<div>", limit) + "xy" + repeated("</div>", limit) + "<p><b>after</b></p>");
    const auto root = test::lex(QString::fromLatin1(deeper));
    EXPECT_EQ(treeText(*root), QStringLiteral("xyafter"));
    const StyledElement* body = find(*root, "body");
    ASSERT_TRUE(body);
    ASSERT_EQ(test::childNames(*body), (QStringList{"div", "p"}));
    EXPECT_EQ(body->children[1]->children.at(0)->style->fontWeight, 700);
}

// A fragment is read as the content of a div: a frameset or head element at its start
// replaces nothing, so the levels after it are bounded as in a body.
TEST(NestingBound, FragmentsAreBoundedLikeABody)
{
    const int levels = 100000;
    const QByteArray cases[] = {
        repeated("<div>", levels) + "end",
        "<frameset>" + repeated("<div>", levels) + "end",
        "<noscript>" + repeated("<div>", levels) + "end",
        "<title>t</title>" + repeated("<ul><li>", levels / 2) + "end",
    };
    for (const QByteArray& html : cases) {
        SCOPED_TRACE(html.left(20).toStdString());
        const auto fragment = HtmlDocument::parseFragment(html);
        const int depth = domDepth(*fragment);
        EXPECT_LE(depth, HtmlDocument::maxNestingDepth + 2);
        EXPECT_GT(depth, HtmlDocument::maxNestingDepth / 2);
        EXPECT_TRUE(fragment->gumboOutput()->root);
    }
    EXPECT_THROW(HtmlDocument::parseFragment(QByteArray("<table><math><select><mi>t<select><td><font>")), HtmlParseError);
}

TEST(NestingBound, FormattingLeftOpenInEveryParagraphIsBounded)
{
    // Each paragraph leaves a differently coloured font open, and the parser reopens all of
    // them in every later paragraph: the page would grow by all of them per paragraph. Past
    // sixteen open ones further formatting is left out; the text stays.
    QByteArray html;
    for (int i = 0; i < 40000; ++i)
        html += "<p><font color=\"#" + QByteArray::number(i + 1, 16).rightJustified(6, '0') + "\">t" + QByteArray::number(i)
            + "</p>";
    const QByteArray bounded = NestingScanner::bound(html, HtmlDocument::maxNestingDepth);
    EXPECT_EQ(bounded.count("<font"), 16);
    EXPECT_EQ(bounded.count("<p>"), 40000);

    const auto document = HtmlDocument::parse(html);
    EXPECT_LE(domDepth(*document), 2 + 16 + 1);
    const auto root = HtmlParser::lexDomTree(document, {}, HtmlParser::allTags(), {});
    const QString text = treeText(*root);
    EXPECT_TRUE(text.startsWith(QStringLiteral("t0t1t2")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("t39999")));

    // Closed formatting is never counted: a long page of it is left as it is.
    const QByteArray closed = repeated("<p><font color=\"red\"><b>x</b></font> <i>y</i></p>", 20000);
    EXPECT_EQ(NestingScanner::bound(closed, HtmlDocument::maxNestingDepth), closed);
}

TEST(NestingBound, SloppyButShallowHtmlIsLeftAsItIs)
{
    // Constructs whose end tags the parser implies or whose elements it closes itself; a page
    // of thousands of them nests only a few levels, so nothing is cut even at a low limit.
    const QByteArray piece =
        "<p>unclosed paragraph<p>another <b>bold <i>both</b> italic</i>"
        "<ul><li>one<li>two<ul><li>inner</ul></ul>"
        "<dl><dt>term<dd>definition<dt>term</dl>"
        "<table><tr><td>cell<td>cell<tr><th>head</table>"
        "<table><td>implied rows</td></table>"
        "<select><option>a<option>b<optgroup><option>c</select>"
        "<a name=\"anchor\">unclosed link <a href=\"x\">next link</a>"
        "<font size=\"2\"><p>font across paragraphs</font>"
        "<h1>heading<h2>closes it</h2>"
        "<svg><path d=\"M0 0\"/><g><rect/></g><foreignObject><div>html</div></foreignObject></svg>"
        "<math><mi>x</mi><mglyph/></math>"
        "<ruby>base<rt>ruby<rp>(</rp><rt>more</ruby>"
        "<script>if (a < b) x = 1;</script><style>p > span { color: red }</style><textarea>a < b</textarea>"
        "<!-- <div><div> --><![CDATA[<div>]]><?pi <div>?>"
        "<div><span>misnested</div></span>"
        "<button>one<button>two</button>"
        "<form><div></form></div>"
        "<nobr>a<nobr>b</nobr>\n";
    const QByteArray html = "<!DOCTYPE html><html><body>" + repeated(piece, 3000) + "</body></html>";
    const int limit = 24;
    EXPECT_EQ(NestingScanner::bound(html, limit), html);
    EXPECT_LE(domDepth(*HtmlDocument::parse(html)), limit);

    // Tags in raw text count as levels of the element that holds it, in case the parser reads
    // them after all; they close with that element.
    const QByteArray scripts = repeated("<div><script>document.write('<div><div><div>')</script></div>", 3000);
    EXPECT_EQ(NestingScanner::bound(scripts, limit), scripts);
}

TEST(NestingBound, RandomTagSoupNeverNestsPastTheLimit)
{
    // Tag soup mixes every rule the parser has for implied, misnested and reopened elements.
    const char* const starts[] = {
        "span", "div", "p", "li", "ul", "dd", "dt", "b", "i", "u", "font color=red", "a href=x", "nobr", "table",
        "tr", "td", "th", "tbody", "caption", "colgroup", "col", "select", "option", "optgroup", "svg", "math",
        "mi", "foreignObject", "annotation-xml", "g", "template", "button", "form", "h1", "h3", "object", "marquee",
        "ruby", "rt", "rp", "rb", "textarea", "title", "style", "script", "xmp", "iframe", "noscript",
        "section", "pre", "em", "s", "center", "label", "x-note", "br", "img", "hr", "input", "desc", "mglyph",
        "body", "html", "head", "noframes", "applet", "listing", "plaintext",
    };
    const int limit = 40;
    for (quint32 seed = 1; seed <= 24; ++seed) {
        QRandomGenerator random(seed);
        QByteArray html;
        for (int i = 0; i < 30000; ++i) {
            const int roll = int(random.bounded(100));
            const char* name = starts[random.bounded(int(std::size(starts)))];
            if (QByteArrayView(name) == "plaintext" && random.bounded(50) != 0)
                continue;
            if (roll < 45) {
                html += '<';
                html += name;
                if (random.bounded(4) == 0)
                    html += " id=\"" + QByteArray::number(random.bounded(1000)) + '"';
                html += random.bounded(8) == 0 ? "/>" : ">";
            } else if (roll < 80) {
                html += "</" + QByteArray(name).split(' ').first() + '>';
            } else if (roll < 95) {
                html += "t";
            } else if (roll < 97) {
                html += "<!--c-->";
            } else {
                html += "<![CDATA[d]]>";
            }
        }
        const QByteArray bounded = NestingScanner::bound(html, limit);
        const auto document = HtmlDocument::parse(bounded);
        // html and body, the limit, and a void element, with a little room for parser quirks.
        EXPECT_LE(domDepth(*document), limit + 2 + 1 + 4) << "seed " << seed;
    }
}
