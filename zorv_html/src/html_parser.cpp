/*
 * Turns a parsed gumbo document into a tree of styled elements. The tag lists sort the supported
 * tags into groups, and a lookup table made from them picks the parse function for an element
 * node; custom tags use the styled one. lexDomTree makes the root and hands the top-level nodes to
 * a walk that finishes children before their parent and moves them into it. Tags that are not
 * allowed or not known become empty placeholders, and their already lexed children are dropped.
 */
#include "zorv_html/html_parser.h"

#include "element_parsers.h"
#include "gumbo_names.h"
#include "zorv_html/replaced_element.h"

#include <QSet>

#include <cstring>

namespace zorv::html {

const QStringList& HtmlParser::styledElementTags()
{
    // Names are split at single blanks, so each piece of the literal but the last must end in one:
    // without it "span" and "strike" would join into "spanstrike". A doubled blank would add an
    // empty tag name.
    static const QStringList tags = QStringLiteral(
        "abbr acronym address b bdi bdo big cite code data del dfn em font i ins kbd mark q rt s samp small span "
        "strike strong sub sup time tt u var wbr article aside blockquote body center dd div dl dt figcaption "
        "figure footer h1 h2 h3 h4 h5 h6 header hr html li main nav noscript ol p pre section summary ul")
                                        .split(u' ');
    return tags;
}

const QStringList& HtmlParser::interactableElementTags()
{
    static const QStringList tags{QStringLiteral("a")};
    return tags;
}

const QStringList& HtmlParser::replacedElementTags()
{
    static const QStringList tags =
        QStringLiteral("audio br iframe img svg template video rp rt ruby math").split(u' ');
    return tags;
}

const QStringList& HtmlParser::layoutElementTags()
{
    // parseLayoutElement picks its class by name, so a tag added here without a branch there
    // becomes an EmptyLayoutElement and loses its children.
    static const QStringList tags = QStringLiteral("details table tr tbody tfoot thead").split(u' ');
    return tags;
}

const QStringList& HtmlParser::tableCellTags()
{
    static const QStringList tags{QStringLiteral("th"), QStringLiteral("td")};
    return tags;
}

const QStringList& HtmlParser::tableDefinitionTags()
{
    static const QStringList tags{QStringLiteral("col"), QStringLiteral("colgroup")};
    return tags;
}

const QStringList& HtmlParser::allTags()
{
    static const QStringList tags = styledElementTags() + interactableElementTags() + replacedElementTags()
        + layoutElementTags() + tableCellTags() + tableDefinitionTags();
    return tags;
}

namespace {

enum class TagKind { Styled, Interactable, Replaced, Layout, TableCell, TableDefinition };

struct LexContext {
    std::shared_ptr<const HtmlDocument> document;
    QSet<QString> customTags;
    QSet<QString> allowedTags;
    QHash<QString, TagKind> kinds;
};

QHash<QString, TagKind> tagKinds()
{
    QHash<QString, TagKind> kinds;
    // Earlier lists win: "rt" is both styled and replaced, and stays a styled element.
    auto add = [&kinds](const QStringList& tags, TagKind kind) {
        for (const QString& tag : tags) {
            // QHash::insert replaces an existing value, so without this check the last list would
            // win and "rt" would become Replaced.
            if (!kinds.contains(tag))
                kinds.insert(tag, kind);
        }
    };
    add(HtmlParser::styledElementTags(), TagKind::Styled);
    add(HtmlParser::interactableElementTags(), TagKind::Interactable);
    add(HtmlParser::replacedElementTags(), TagKind::Replaced);
    add(HtmlParser::layoutElementTags(), TagKind::Layout);
    add(HtmlParser::tableCellTags(), TagKind::TableCell);
    add(HtmlParser::tableDefinitionTags(), TagKind::TableDefinition);
    return kinds;
}

std::unique_ptr<StyledElement> makeElementNode(const GumboNode* node, StyledElementList children,
                                               const LexContext& context)
{
    const QString tag = gumboTagName(node);
    // This test comes first, so a custom tag must be in the allowed set as well, and leaving out a
    // built-in tag such as "table" removes it with its content.
    if (!context.allowedTags.contains(tag))
        return std::make_unique<EmptyContentElement>();
    const DomElement element(context.document, node);
    const auto kind = context.kinds.constFind(tag);
    if (kind != context.kinds.constEnd()) {
        // There is no default case: a new TagKind needs its own case, or its tags drop through to
        // the custom tag test below.
        switch (*kind) {
        case TagKind::Styled: return parseStyledElement(element, std::move(children));
        case TagKind::Interactable: return parseInteractableElement(element, std::move(children));
        case TagKind::Replaced: return parseReplacedElement(element, std::move(children));
        case TagKind::Layout: return parseLayoutElement(element, std::move(children));
        case TagKind::TableCell: return parseTableCellElement(element, std::move(children));
        case TagKind::TableDefinition: return parseTableDefinitionElement(element, std::move(children));
        }
    }
    // Reached only by tags in none of the built-in lists; a custom tag named like a built-in one
    // keeps the built-in parser.
    if (context.customTags.contains(tag))
        return parseStyledElement(element, std::move(children));
    return std::make_unique<EmptyContentElement>();
}

// The text of a text node. Pages hold many line breaks and blanks between tags: those share one
// string each instead of one per node.
QString textOf(const GumboNode* node)
{
    const char* text = node->v.text.text;
    // Lets texts of one or two bytes through to the comparisons. text[2] is read only when text[1]
    // is not the terminator, so the test stays within the string; an empty text goes straight to
    // the conversion.
    if (text[0] != '\0' && (text[1] == '\0' || text[2] == '\0')) {
        static const QString lineBreak = QStringLiteral("\n");
        static const QString blank = QStringLiteral(" ");
        static const QString twoLineBreaks = QStringLiteral("\n\n");
        if (std::strcmp(text, "\n") == 0)
            return lineBreak;
        if (std::strcmp(text, " ") == 0)
            return blank;
        if (std::strcmp(text, "\n\n") == 0)
            return twoLineBreaks;
    }
    return QString::fromUtf8(text);
}

std::unique_ptr<StyledElement> makeNode(const GumboNode* node, StyledElementList children, const LexContext& context)
{
    switch (node->type) {
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE:
        return makeElementNode(node, std::move(children), context);
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE:
    case GUMBO_NODE_CDATA: {
        // The parser has resolved character references; white space stays as it is.
        const DomElement parent = gumboIsElement(node->parent) ? DomElement(context.document, node->parent)
                                                               : DomElement();
        return std::make_unique<TextContentElement>(textOf(node), SharedStyle(), parent);
    }
    case GUMBO_NODE_COMMENT:
    case GUMBO_NODE_DOCUMENT:
        break;
    }
    // Comments yield a placeholder instead of nothing, so the child list handed to a parse
    // function lines up by index with the node's gumbo children.
    return std::make_unique<EmptyContentElement>();
}

// Lexes a node and its subtree, children first. Every child is lexed, even of elements that
// drop them afterwards. An explicit stack keeps deeply nested pages off the call stack.
std::unique_ptr<StyledElement> recursiveLexer(const GumboNode* top, const LexContext& context)
{
    // A node whose subtree is in progress: next is the index of the child to visit next, children
    // holds the finished ones in document order.
    struct Frame {
        const GumboNode* node;
        unsigned next;
        StyledElementList children;
    };
    // For "<p>a<b>c</b></p>" the nodes are finished in the order a, c, b, p, and the stack holds
    // at most three frames.
    std::vector<Frame> stack;
    stack.push_back({top, 0, {}});
    std::unique_ptr<StyledElement> result;
    while (!stack.empty()) {
        // This reference dies at the push_back or pop_back below, as growing the vector may move
        // the frames. So next is advanced before the push, and makeNode runs before the pop.
        Frame& frame = stack.back();
        const GumboVector* children = gumboChildren(frame.node);
        if (children && frame.next < children->length) {
            if (frame.next == 0)
                frame.children.reserve(children->length);
            const auto* child = static_cast<const GumboNode*>(children->data[frame.next++]);
            stack.push_back({child, 0, {}});
            continue;
        }
        std::unique_ptr<StyledElement> made = makeNode(frame.node, std::move(frame.children), context);
        stack.pop_back();
        if (stack.empty())
            result = std::move(made);
        else
            stack.back().children.push_back(std::move(made));
    }
    return result;
}

}  // namespace

std::unique_ptr<StyledElement> HtmlParser::lexDomTree(const std::shared_ptr<const HtmlDocument>& document,
                                                      const QStringList& customTags, const QStringList& allowedTags,
                                                      const TextStyle& rootTextStyle)
{
    static const QHash<QString, TagKind> kinds = tagKinds();
    LexContext context{document, QSet<QString>(customTags.begin(), customTags.end()),
                       QSet<QString>(allowedTags.begin(), allowedTags.end()), kinds};

    // Made before the document is checked, so a null document still gives the caller a root with
    // the text style, just without children.
    auto root = std::make_unique<StyledElement>(QStringLiteral("[Tree Root]"), noElementId(), QStringList(),
                                                StyledElementList(), Style::fromTextStyle(rootTextStyle),
                                                document ? document->htmlElement() : DomElement());
    const GumboNode* documentNode = document ? document->gumboDocument() : nullptr;
    if (!documentNode)
        return root;

    // The parser keeps the document type out of the child list; it stands before the
    // document's other children (a comment before the document type is the one case where
    // its position differs from the source).
    if (documentNode->v.document.has_doctype)
        root->children.push_back(std::make_unique<EmptyContentElement>());
    // With a document type and only an html element, the root gets two children: the placeholder
    // at index 0 and html at index 1.
    const GumboVector& children = documentNode->v.document.children;
    for (unsigned i = 0; i < children.length; ++i)
        root->children.push_back(recursiveLexer(static_cast<const GumboNode*>(children.data[i]), context));
    return root;
}

}  // namespace zorv::html
