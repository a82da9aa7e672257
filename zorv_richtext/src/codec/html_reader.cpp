/*
 * Turns an HTML string into a rich-text document in two stages. HtmlCodec::decode gets a Gumbo
 * tree for the text, then a fresh HtmlReader walks that tree in document order and appends blocks
 * to one output vector. For each node decodeNode either makes blocks itself or tells
 * decodeChildren to go on into the node; the block decoders use the inline walk for runs and
 * embeds, and both rest on the DOM, attribute and colour helpers. The reader keeps an id counter
 * and a pointer into the tree, so one reader belongs to one parse. The result holds at least one
 * block, even for empty or unparsable input.
 */
#include "zorv_richtext/codec/html_codec.h"

#include "core/model/json_text.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/document_schema.h"
#include "zorv_html/html_document.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <cmath>
#include <gumbo.h>
#include <map>
#include <memory>
#include <strings.h>
#include <unordered_set>

namespace zorv::richtext {
namespace {

using Node = const GumboNode *;

// Spans are clamped so that a few bytes of HTML cannot make millions of covered cells:
// a column span never reaches past this column, a row span never past the table's
// last row nor beyond this count, and the spans of one table cover at most this many
// cells in all (a span that would go beyond loses rows first, then columns).
constexpr int kMaxColumns = 1000;
constexpr int kMaxRowSpan = 65534;
constexpr qint64 kMaxCoveredCells = 100000;

// ---------------------------------------------------------------------------
// DOM access

bool isElement(Node n) { return n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE; }

// Gumbo stores comments in the same text member as these three kinds, but they are left out here,
// so a comment's words do not become document text.
bool isText(Node n) {
    return n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE || n->type == GUMBO_NODE_CDATA;
}

// The node's payload is a union, so the tag may be read only after the element check; other nodes
// answer with the unknown tag and match no case in a switch.
GumboTag tagOf(Node n) { return isElement(n) ? n->v.element.tag : GUMBO_TAG_UNKNOWN; }

bool is(Node n, GumboTag tag) { return isElement(n) && n->v.element.tag == tag; }

// Style sheets and scripts are never document text.
bool isHidden(Node n) { return is(n, GUMBO_TAG_STYLE) || is(n, GUMBO_TAG_SCRIPT); }

// Nodes without children get a shared empty vector, so walkers need no leaf check and can hold the
// result by reference. A template passes isElement but lands in that empty case too, which makes
// it an element with nothing below it.
const GumboVector &childrenOf(Node n) {
    static const GumboVector none{nullptr, 0, 0};
    // A template's content is not part of the tree around it.
    if (n->type == GUMBO_NODE_ELEMENT)
        return n->v.element.children;
    if (n->type == GUMBO_NODE_DOCUMENT)
        return n->v.document.children;
    return none;
}

Node childAt(const GumboVector &children, unsigned i) { return static_cast<Node>(children.data[i]); }

QString textData(Node n) { return QString::fromUtf8(n->v.text.text); }

// The element's attribute of that name, in any case (as libgumbo's own look-up, which this
// package does not link: the library is zorv_html's, opened at its first parse).
const GumboAttribute *htmlReaderAttribute(Node n, const char *name) {
    // Precondition: n is an element, because the element member of the union is read unchecked.
    // Both callers, attribute and hasAttribute, test this first.
    const GumboVector &attributes = n->v.element.attributes;
    for (unsigned i = 0; i < attributes.length; ++i)
        if (const auto *a = static_cast<const GumboAttribute *>(attributes.data[i]); strcasecmp(a->name, name) == 0)
            return a;
    return nullptr;
}

// Keeps a missing attribute (none) apart from an empty one (an empty string). Several decoders
// rely on this: a data-caption that is present but empty stops the search before title is tried.
std::optional<QString> attribute(Node n, const char *name) {
    if (!isElement(n))
        return std::nullopt;
    const GumboAttribute *a = htmlReaderAttribute(n, name);
    if (!a)
        return std::nullopt;
    return QString::fromUtf8(a->value);
}

// For callers to whom a missing and an empty attribute mean the same.
QString attributeText(Node n, const char *name) { return attribute(n, name).value_or(QString()); }

bool hasAttribute(Node n, const char *name) {
    return isElement(n) && htmlReaderAttribute(n, name) != nullptr;
}

// Every node below n in document order; visit returns false to skip a node's subtree.
template <typename Visit>
void walkBelow(Node n, Visit visit) {
    // An explicit stack of node and next child index stands in for recursion, so nesting depth
    // costs heap and not call stack. The node n itself is not visited, only what lies below it.
    std::vector<std::pair<Node, unsigned>> stack{{n, 0}};
    while (!stack.empty()) {
        auto &[node, index] = stack.back();
        const GumboVector &children = childrenOf(node);
        if (index >= children.length) {
            stack.pop_back();
            continue;
        }
        // The index moves on before the push below: pushing may reallocate the stack, and the
        // references node and index would then dangle. The children reference stays valid because
        // it points into the tree.
        Node child = childAt(children, index++);
        if (visit(child))
            stack.push_back({child, 0});
    }
}

// Gives the first match in document order, parents before their children. The walk cannot be
// stopped early, so after a hit the found check refuses each remaining node, which skips their
// subtrees and keeps the first result.
template <typename Match>
Node firstBelow(Node n, Match match) {
    Node found = nullptr;
    walkBelow(n, [&](Node child) {
        if (found)
            return false;
        if (match(child)) {
            found = child;
            return false;
        }
        return true;
    });
    return found;
}

Node firstElementBelow(Node n, GumboTag tag) {
    return firstBelow(n, [tag](Node c) { return is(c, tag); });
}

// A match is still descended into, so nested matches are listed too, after the element that holds
// them. The list and table decoders count on this flat order.
std::vector<Node> elementsBelow(Node n, GumboTag tag) {
    std::vector<Node> found;
    walkBelow(n, [&](Node c) {
        if (is(c, tag))
            found.push_back(c);
        return true;
    });
    return found;
}

// A node contains itself, and a null n gives false.
bool contains(Node ancestor, Node n) {
    for (Node p = n; p; p = p->parent)
        if (p == ancestor)
            return true;
    return false;
}

// The data of every text node below n, without style sheets and scripts.
QString textContent(Node n) {
    // Collects the raw UTF-8 bytes and converts them once at the end, instead of converting and
    // appending each text node on its own.
    QByteArray utf8;
    walkBelow(n, [&](Node c) {
        if (isText(c))
            utf8 += c->v.text.text;
        return !isHidden(c);
    });
    return QString::fromUtf8(utf8);
}

// ---------------------------------------------------------------------------
// Attribute values

std::optional<QString> styleProperty(Node n, QLatin1String property) {
    // The first declaration with the name wins. The name is compared in lower case, while the
    // value keeps its case and is only trimmed; callers lower it themselves. A piece without a
    // colon, or with nothing before it, is passed over.
    const std::optional<QString> style = attribute(n, "style");
    if (!style)
        return std::nullopt;
    for (const QString &piece : style->split(u';')) {
        const qsizetype colon = piece.indexOf(u':');
        if (colon < 1)
            continue;
        if (piece.left(colon).trimmed().toLower() == property)
            return piece.mid(colon + 1).trimmed();
    }
    return std::nullopt;
}

// The text-align style property when present, else the align attribute.
std::optional<QString> alignmentValue(Node n, std::initializer_list<const char *> allowed) {
    // A text-align that is present but not allowed still hides the align attribute: for an image,
    // "text-align: justify" together with align="center" gives none, not "center".
    std::optional<QString> value = styleProperty(n, QLatin1String("text-align"));
    if (!value)
        value = attribute(n, "align");
    if (!value)
        return std::nullopt;
    const QString v = value->trimmed().toLower();
    for (const char *a : allowed)
        if (v == QLatin1String(a))
            return v;
    return std::nullopt;
}

std::optional<QString> imageAlignment(Node n) { return alignmentValue(n, {"left", "center", "right"}); }

std::optional<double> finiteNumber(const QString &text) {
    bool ok = false;
    const double d = text.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

// Values near or past the 64-bit range are pinned to its ends first, since llround has no defined
// result for a number that does not fit.
qint64 roundedToInt64(double d) {
    if (d >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (d <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return qint64(std::llround(d));
}

// Whole numbers are read directly so that large ones lose no digits to a double. Otherwise a
// decimal is rounded: "2.5" gives 3 and "1e3" gives 1000. Missing or unreadable text gives 0, and
// negative numbers pass through, so callers that need a range must clamp.
qint64 parseIntAttribute(Node n, const char *name) {
    const std::optional<QString> value = attribute(n, name);
    if (!value)
        return 0;
    bool ok = false;
    const qint64 i = value->trimmed().toLongLong(&ok, 10);
    if (ok)
        return i;
    if (auto d = finiteNumber(*value))
        return roundedToInt64(*d);
    return 0;
}

std::optional<double> parseDoubleAttribute(Node n, const char *name) {
    const std::optional<QString> value = attribute(n, name);
    if (!value || value->isEmpty())
        return std::nullopt;
    return finiteNumber(*value);
}

// The inner qMax keeps the upper bound at 1 or more, as qBound needs a maximum not below its
// minimum; this matters once a row has used up its columns and the limit is 0 or less. A span of 0
// becomes 1, and a span of 5000 at column 990 becomes 10.
int clampSpan(qint64 span, int limit) { return int(qBound(qint64(1), span, qint64(qMax(1, limit)))); }

// An attribute that is present but empty counts as true, as HTML boolean attributes do. Words not
// listed give none, which leaves the choice to the caller.
std::optional<bool> parseHtmlBoolean(const std::optional<QString> &value) {
    if (!value)
        return std::nullopt;
    const QString v = value->trimmed().toLower();
    if (v.isEmpty() || v == QLatin1String("true") || v == QLatin1String("1") || v == QLatin1String("checked"))
        return true;
    if (v == QLatin1String("false") || v == QLatin1String("0") || v == QLatin1String("unchecked"))
        return false;
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Colours

qint64 argb(int a, int r, int g, int b) { return (qint64(a) << 24) | (qint64(r) << 16) | (qint64(g) << 8) | qint64(b); }

// The character loop is needed because toLongLong also accepts a sign or a "0x" prefix, and these
// would count towards the length that picks the format below.
std::optional<qint64> parseHexColor(const QString &hex) {
    bool ok = false;
    const qint64 v = hex.toLongLong(&ok, 16);
    for (QChar c : hex)
        if (!isxdigit(c.toLatin1()) || c.unicode() > 127)
            ok = false;
    if (!ok)
        return std::nullopt;
    switch (hex.size()) {
    case 3: {
        // Multiplying by 17 doubles a hex digit: the a in "abc" is 10, and 10 * 17 is 170, or
        // 0xAA.
        const int r = int((v >> 8) & 0xF), g = int((v >> 4) & 0xF), b = int(v & 0xF);
        return argb(255, r * 17, g * 17, b * 17);
    }
    case 6:
        return argb(255, int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF));
    case 8:
        // CSS puts alpha last while the result has it first, so "11223380" becomes 0x80112233.
        return argb(int(v & 0xFF), int((v >> 24) & 0xFF), int((v >> 16) & 0xFF), int((v >> 8) & 0xFF));
    default:
        return std::nullopt;
    }
}

// The caller has seen the percent sign, which is chopped off here. The range 0 to 100 maps to 0 to
// 255: "50%" is 127.5 and rounds to 128. Values outside the range are refused, not clamped.
std::optional<int> percentage(const QString &part) {
    auto d = finiteNumber(part.chopped(1));
    if (!d || *d < 0 || *d > 100)
        return std::nullopt;
    return int(std::lround(*d * 255 / 100));
}

std::optional<int> parseRgbChannel(const QString &part) {
    if (part.endsWith(u'%'))
        return percentage(part);
    bool ok = false;
    const int v = part.toInt(&ok, 10);
    if (!ok || v < 0 || v > 255)
        return std::nullopt;
    return v;
}

// A plain number is a fraction from 0 to 1, unlike the colour channels with their 0 to 255: "0.5"
// gives 128, while "128" is refused.
std::optional<int> parseAlphaChannel(const QString &part) {
    if (part.endsWith(u'%'))
        return percentage(part);
    auto d = finiteNumber(part);
    if (!d || *d < 0 || *d > 1)
        return std::nullopt;
    return int(std::lround(*d * 255));
}

// Only the comma form is read, and the number of parts decides, not the function name: rgb with
// four parts and rgba with three both pass. One bad part makes the whole colour none, so no
// half-read colour gets out.
std::optional<qint64> parseRgbColor(const QString &inner) {
    QStringList parts = inner.split(u',');
    if (parts.size() != 3 && parts.size() != 4)
        return std::nullopt;
    for (QString &p : parts)
        p = p.trimmed();
    auto r = parseRgbChannel(parts[0]), g = parseRgbChannel(parts[1]), b = parseRgbChannel(parts[2]);
    std::optional<int> a = 255;
    if (parts.size() == 4)
        a = parseAlphaChannel(parts[3]);
    if (!r || !g || !b || !a)
        return std::nullopt;
    return argb(*a, *r, *g, *b);
}

// Lower-casing first lets the hex, rgb and keyword branches each handle a single case. Text that
// looks like hex or rgb but fails to parse gives none at once and is not tried as a keyword.
std::optional<qint64> parseCssColor(const std::optional<QString> &value) {
    if (!value)
        return std::nullopt;
    const QString text = value->trimmed().toLower();
    if (text.isEmpty())
        return std::nullopt;
    if (text.startsWith(u'#'))
        return parseHexColor(text.mid(1));
    static const QRegularExpression rgb(QStringLiteral("^rgba?\\(([^)]+)\\)$"));
    if (const QRegularExpressionMatch m = rgb.match(text); m.hasMatch())
        return parseRgbColor(m.captured(1));
    static const std::map<QString, qint64> keywords = {
        {QStringLiteral("black"), 0xFF000000LL},  {QStringLiteral("blue"), 0xFF0000FFLL},
        {QStringLiteral("cyan"), 0xFF00FFFFLL},   {QStringLiteral("fuchsia"), 0xFFFF00FFLL},
        {QStringLiteral("gray"), 0xFF808080LL},   {QStringLiteral("green"), 0xFF008000LL},
        {QStringLiteral("grey"), 0xFF808080LL},   {QStringLiteral("lime"), 0xFF00FF00LL},
        {QStringLiteral("magenta"), 0xFFFF00FFLL}, {QStringLiteral("maroon"), 0xFF800000LL},
        {QStringLiteral("navy"), 0xFF000080LL},   {QStringLiteral("olive"), 0xFF808000LL},
        {QStringLiteral("orange"), 0xFFFFA500LL}, {QStringLiteral("purple"), 0xFF800080LL},
        {QStringLiteral("red"), 0xFFFF0000LL},    {QStringLiteral("silver"), 0xFFC0C0C0LL},
        {QStringLiteral("teal"), 0xFF008080LL},   {QStringLiteral("white"), 0xFFFFFFFFLL},
        {QStringLiteral("yellow"), 0xFFFFFF00LL}};
    if (auto it = keywords.find(text); it != keywords.end())
        return it->second;
    return std::nullopt;
}

// The attribute is tried when the style colour is missing and also when it cannot be read, unlike
// alignmentValue, where the mere presence of the style property decides.
std::optional<qint64> elementColor(Node n) {
    if (auto c = parseCssColor(styleProperty(n, QLatin1String("color"))))
        return c;
    return parseCssColor(attribute(n, "color"));
}

// ---------------------------------------------------------------------------
// Inline content

// Neighbouring text runs with equal attributes joined; empty runs stay.
InlineList coalesce(std::vector<InlinePtr> nodes) {
    // Text being joined gathers in pending and becomes a run only at flush, so a long chain of
    // equal runs is not copied again for each piece. Meanwhile the first run of the chain stays at
    // the back of out, where pendingRun points to it and later runs are compared with its
    // attributes.
    std::vector<InlinePtr> out;
    out.reserve(nodes.size());
    QString pending;
    const TextRun *pendingRun = nullptr;
    auto flush = [&] {
        if (pendingRun) {
            // The new run is built before the assignment replaces the old one, which pendingRun
            // still needs for its attributes.
            out.back() = TextRun::create(pending, pendingRun->attributes());
            pendingRun = nullptr;
        }
    };
    for (InlinePtr &node : nodes) {
        const TextRun *run = node->asTextRun();
        const TextRun *last = out.empty() ? nullptr : out.back()->asTextRun();
        if (run && last && run->attributes() == last->attributes()) {
            if (!pendingRun) {
                pending = last->text();
                pendingRun = last;
            }
            pending += run->text();
            continue;
        }
        // Must come before the push, because flush writes to the back of out, which has to be the
        // run the chain started with.
        flush();
        out.push_back(std::move(node));
    }
    flush();
    return InlineList(std::move(out));
}

// The caller has made sure that src is not empty. Each size is taken from width or height first
// and from the data- form when that gives no number; when neither does, the key is left out
// instead of being set to 0.
InlinePtr inlineImage(Node n, const TextAttributes &attributes) {
    const QString src = attributeText(n, "src");
    const QString alt = attributeText(n, "alt");
    Json data = Json::object();
    data["assetId"] = src;
    data["text"] = alt;
    data["altText"] = alt;
    QString caption = attributeText(n, "data-caption").trimmed();
    if (caption.isEmpty())
        caption = attributeText(n, "title").trimmed();
    if (!caption.isEmpty())
        data["caption"] = caption;
    for (const char *key : {"width", "height"}) {
        std::optional<double> d = parseDoubleAttribute(n, key);
        if (!d)
            d = parseDoubleAttribute(n, (std::string("data-") + key).c_str());
        if (d)
            data[key] = *d;
    }
    return InlineEmbed::create(QStringLiteral("image"), std::move(data), attributes);
}

// What the inline content of an element leaves out besides style sheets and scripts.
enum InlineSkip : unsigned {
    // The values are combined and tested as bits, so a new one needs a bit of its own, the next
    // being 4.
    skipNothing = 0,
    skipLists = 1,  // a list item's content: nested lists are items of their own
    skipTables = 2, // a table cell's content: nested tables' rows are rows of the table
};

// Runs and embeds of n and everything below it. Walks with its own stack: pasted HTML
// may nest elements hundreds deep.
void parseInlineNode(Node root, const TextAttributes &inherited, unsigned skip, std::vector<InlinePtr> &out) {
    // Each open element carries the attributes in force for its children. Popping it brings the
    // parent's back into play, so nothing has to be undone after a bold or coloured stretch.
    struct Open {
        Node node;
        unsigned next;
        TextAttributes attributes;
    };
    std::vector<Open> open;
    // Adds what n gives by itself and opens it when its children follow.
    const auto visit = [&](Node n, const TextAttributes &parent) {
        if (isText(n)) {
            if (n->v.text.text[0] != '\0')
                out.push_back(TextRun::create(textData(n), parent));
            return;
        }
        if (!isElement(n) || isHidden(n))
            return;
        const GumboTag tag = tagOf(n);
        // The test applies to the root of the walk as well, which is how a list placed directly in
        // a list item, or a table directly in a cell, is left out.
        if ((skip & skipLists) && (tag == GUMBO_TAG_UL || tag == GUMBO_TAG_OL))
            return;
        if ((skip & skipTables) && tag == GUMBO_TAG_TABLE)
            return;
        TextAttributes a = parent;
        // An element without a readable colour keeps the one it inherited, as links do below with
        // an empty href.
        if (auto color = elementColor(n))
            a.color = color;
        switch (tag) {
        case GUMBO_TAG_STRONG:
        case GUMBO_TAG_B:
            a.bold = true;
            break;
        case GUMBO_TAG_EM:
        case GUMBO_TAG_I:
            a.italic = true;
            break;
        case GUMBO_TAG_S:
        case GUMBO_TAG_DEL:
        case GUMBO_TAG_STRIKE:
            a.lineThrough = true;
            break;
        case GUMBO_TAG_U:
            a.underline = true;
            break;
        case GUMBO_TAG_A:
            if (QString href = attributeText(n, "href"); !href.isEmpty())
                a.url = std::move(href);
            break;
        case GUMBO_TAG_BR:
            // The line break carries no attributes, so coalesce joins it with plain neighbours
            // ("a", break, "b" become one run) but leaves it apart between bold ones.
            out.push_back(TextRun::create(QStringLiteral("\n")));
            return;
        case GUMBO_TAG_IMG:
            // An image without a source shows as its alt text, formatted like the text around it.
            if (attributeText(n, "src").isEmpty())
                out.push_back(TextRun::create(attributeText(n, "alt"), parent));
            else
                out.push_back(inlineImage(n, a));
            return;
        default:
            break;
        }
        open.push_back({n, 0, std::move(a)}); // parent is not used after this
    };
    // Unlike walkBelow, this also takes in the root, so a bare text node or a single strong
    // element gives its runs.
    visit(root, inherited);
    while (!open.empty()) {
        Open &top = open.back();
        const GumboVector &children = childrenOf(top.node);
        if (top.next >= children.length) {
            open.pop_back();
            continue;
        }
        const Node child = childAt(children, top.next++);
        const TextAttributes attributes = top.attributes; // top may move when visit opens the child
        visit(child, attributes);
    }
}

void parseChildren(Node n, const TextAttributes &attributes, unsigned skip, std::vector<InlinePtr> &out) {
    const GumboVector &children = childrenOf(n);
    for (unsigned i = 0; i < children.length; ++i)
        parseInlineNode(childAt(children, i), attributes, skip, out);
}

// Starts at n's children with blank attributes, so the tag and colour of n itself do not reach the
// runs.
InlineList parseInline(Node n, unsigned skip = skipNothing) {
    std::vector<InlinePtr> nodes;
    parseChildren(n, TextAttributes{}, skip, nodes);
    return coalesce(std::move(nodes));
}

InlineList textRun(const QString &text) { return InlineList{TextRun::create(text)}; }

// ---------------------------------------------------------------------------
// Blocks

class HtmlReader {
public:
    std::vector<BlockPtr> blocks;

    // A document needs something to show, so input that gives no block, such as blank text, ends
    // as one empty paragraph.
    void decodeTopLevel(Node root) {
        decodeChildren(root, blocks);
        if (blocks.empty())
            blocks.push_back(TextBlockNode::paragraph(nextId("p")));
    }

private:
    int _counter = 0;
    // The outermost figure last found to hold no image or video; see decodeFigure. It points into
    // the tree being read.
    Node _figureWithoutMedia = nullptr;

    // The counter alone makes ids unique within one read; the kind is only a readable ending. The
    // first two might be "html-0-h" and "html-1-p". Numbers may have gaps, since quoting can
    // replace a block under a new id.
    QString nextId(const char *kind) {
        return QStringLiteral("html-") + QString::number(_counter++) + u'-' + QLatin1String(kind);
    }

    // What decodeNode leaves to the walk: nothing, the node's children, or the
    // children of a blockquote, which are quoted once they are all read.
    enum class Descend { none, children, blockquote };

    // The blocks of n's children, in order. Walks with its own stack: pasted HTML may
    // nest containers hundreds deep.
    void decodeChildren(Node n, std::vector<BlockPtr> &out) {
        struct Open {
            Node node;
            unsigned next;
            bool blockquote;
            size_t firstBlock; // a blockquote's: its blocks are out's from here on
        };
        std::vector<Open> open;
        // Blocks of blockquotes already closed and quoted, as ranges of out; a
        // blockquote around them quotes only the rest, so each block is quoted once
        // however deep blockquotes nest.
        std::vector<std::pair<size_t, size_t>> quotedRanges;
        open.push_back({n, 0, false, 0});
        while (!open.empty()) {
            Open &top = open.back();
            const GumboVector &children = childrenOf(top.node);
            if (top.next >= children.length) {
                // Copied before the pop, because top refers to the stack element that is about to
                // go.
                const Open done = top;
                open.pop_back();
                if (done.blockquote)
                    quoteBlocks(done.node, out, done.firstBlock, quotedRanges);
                continue;
            }
            // The position moves on before anything is pushed; a push may reallocate the stack and
            // leave top dangling.
            const Node child = childAt(children, top.next++);
            switch (decodeNode(child, out)) {
            case Descend::none:
                break;
            case Descend::children:
                open.push_back({child, 0, false, 0});
                break;
            case Descend::blockquote:
                // Nothing has been added for the blockquote yet, so the present size is the index
                // its first block will get.
                open.push_back({child, 0, true, out.size()});
                break;
            }
        }
    }

    // The blocks n gives by itself; what lies below it is for the caller to walk.
    Descend decodeNode(Node n, std::vector<BlockPtr> &out) {
        if (isText(n)) {
            const QString text = textData(n);
            // Blank text between tags gives no paragraph, but text that is kept is not trimmed.
            if (!text.trimmed().isEmpty())
                out.push_back(TextBlockNode::paragraph(nextId("p"), textRun(text)));
            return Descend::none;
        }
        if (!isElement(n) || isHidden(n))
            return Descend::none;
        // The data-zorv-block markers are checked before the tag, so a marked element is read as
        // its special block whatever tag carries it.
        const QString zorvBlock = attributeText(n, "data-zorv-block");
        if (isCallout(n, zorvBlock)) {
            out.push_back(decodeCallout(n));
            return Descend::none;
        }
        if (zorvBlock == QLatin1String("file")) {
            out.push_back(decodeFile(n));
            return Descend::none;
        }
        if (zorvBlock == QLatin1String("embed")) {
            out.push_back(decodeBlockEmbed(n));
            return Descend::none;
        }
        const GumboTag tag = tagOf(n);
        switch (tag) {
        case GUMBO_TAG_H1:
        case GUMBO_TAG_H2:
        case GUMBO_TAG_H3:
        case GUMBO_TAG_H4:
        case GUMBO_TAG_H5:
        case GUMBO_TAG_H6: {
            BlockAttributes a;
            // The six heading tags follow one another in Gumbo's enum, so h3 gives 2 + 1 = 3.
            a.level = int(tag - GUMBO_TAG_H1) + 1;
            out.push_back(TextBlockNode::create(nextId("h"), BlockType::heading, parseInline(n), a));
            return Descend::none;
        }
        case GUMBO_TAG_P:
            if (auto list = legacyListAttributes(n))
                out.push_back(TextBlockNode::create(nextId("legacy-list"), BlockType::listItem, parseInline(n), *list));
            else
                out.push_back(TextBlockNode::paragraph(nextId("p"), parseInline(n)));
            return Descend::none;
        case GUMBO_TAG_BLOCKQUOTE:
            return Descend::blockquote;
        case GUMBO_TAG_UL:
        case GUMBO_TAG_OL: {
            const std::optional<QString> fallback =
                tag == GUMBO_TAG_OL ? std::optional<QString>(QStringLiteral("ordered")) : std::nullopt;
            // Nested items are listed here along with the outer ones and become blocks of their
            // own, each after its parent. decodeListItem leaves nested lists out of an item's
            // text, so nothing is read twice.
            for (Node li : elementsBelow(n, GUMBO_TAG_LI))
                out.push_back(decodeListItem(li, listTypeForItem(li, fallback)));
            return Descend::none;
        }
        case GUMBO_TAG_LI:
            // Reached for an item with no list around it. The items below it are added here as
            // well, because the walk does not go into the element afterwards.
            out.push_back(decodeListItem(n, std::nullopt));
            for (Node li : elementsBelow(n, GUMBO_TAG_LI))
                out.push_back(decodeListItem(li, listTypeForItem(li, std::nullopt)));
            return Descend::none;
        case GUMBO_TAG_PRE:
            out.push_back(decodePre(n));
            return Descend::none;
        case GUMBO_TAG_TABLE:
            out.push_back(decodeTable(n));
            return Descend::none;
        case GUMBO_TAG_HR:
            out.push_back(DividerBlockNode::create(nextId("hr")));
            return Descend::none;
        case GUMBO_TAG_FIGURE:
            // A figure without media is treated as a plain container, so its paragraphs and
            // caption are still read.
            return decodeFigure(n, out) ? Descend::none : Descend::children;
        case GUMBO_TAG_IMG:
            if (auto image = decodeImage(n, std::nullopt, QString()))
                out.push_back(std::move(image));
            return Descend::none;
        case GUMBO_TAG_VIDEO:
            if (auto video = decodeVideo(n, QString()))
                out.push_back(std::move(video));
            return Descend::none;
        case GUMBO_TAG_BR:
            return Descend::none;
        default:
            break;
        }
        // An aligned wrapper around a single image hands its alignment to that image; plain
        // descent would lose it, since the image block would then see only its own attributes.
        if (auto alignment = imageAlignment(n)) {
            if (Node img = singleWrappedImage(n)) {
                if (auto image = decodeImage(img, alignment, QString()))
                    out.push_back(std::move(image));
                return Descend::none;
            }
        }
        return Descend::children;
    }

    // -- Block-editor list attributes

    static std::optional<BlockAttributes> legacyListAttributes(Node n) {
        // None means the paragraph is an ordinary one. The type "li" is accepted but sets no
        // listType, just as decodeListItem does for a bullet item. An indent that is not a whole
        // number is left unset.
        const QString itemType = attributeText(n, "itemtype").trimmed().toLower();
        BlockAttributes a;
        if (itemType == QLatin1String("oli")) {
            a.listType = QStringLiteral("ordered");
        } else if (itemType == QLatin1String("check")) {
            a.listType = QStringLiteral("task");
            a.checked = parseHtmlBoolean(attribute(n, "checked")).value_or(false);
        } else if (itemType != QLatin1String("li")) {
            return std::nullopt;
        }
        bool ok = false;
        const qint64 indent = attributeText(n, "indent").trimmed().toLongLong(&ok, 10);
        if (ok)
            a.indent = DocumentSchema::defaultSchema().clampIndent(indent);
        return a;
    }

    // -- Blockquotes

    // Quotes the blocks read inside blockquote n, out's from first on, except the ranges
    // that nested blockquotes quoted already; the whole becomes one quoted range.
    void quoteBlocks(Node n, std::vector<BlockPtr> &out, size_t first,
                     std::vector<std::pair<size_t, size_t>> &quotedRanges) {
        BlockAttributes quoted;
        quoted.quoted = true;
        // No block came out of the quote. Text may still be there, for instance the fallback words
        // inside a video element without a source, and it is read as inline content; otherwise one
        // empty quoted paragraph stands for the quote.
        if (out.size() == first) {
            if (!textContent(n).trimmed().isEmpty())
                out.push_back(TextBlockNode::paragraph(nextId("quote"), parseInline(n)));
            else
                out.push_back(TextBlockNode::paragraph(nextId("quote"), {}, quoted));
        }
        std::vector<std::pair<size_t, size_t>> inner;
        // Ranges that start at or after first lie inside this blockquote; earlier ones belong to
        // quotes closed before it and stay. They come off the back last first, which is why inner
        // is read in reverse below.
        while (!quotedRanges.empty() && quotedRanges.back().first >= first) {
            inner.push_back(quotedRanges.back());
            quotedRanges.pop_back();
        }
        // Blocks that quote nothing (a blank non-text block) go; the rest stay in order.
        size_t kept = first;
        // The blocks are compacted in place: from reads, kept writes, and kept never passes from
        // because each block read writes at most one. With blocks A, B, C and B already quoted as
        // range 1 to 2, A is quoted, B is moved unchanged, then C is quoted, and 0 to 3 is
        // recorded.
        size_t from = first;
        auto quoteUpTo = [&](size_t end) {
            for (; from < end; ++from) {
                const BlockPtr &block = out[from];
                if (auto text = block->as<TextBlockNode>()) {
                    // A quote-type block becomes a paragraph, as the quoted attribute now carries
                    // that meaning. Other text types, such as headings and list items, keep theirs
                    // along with their id.
                    const BlockType type = text->type() == BlockType::quote ? BlockType::paragraph : text->type();
                    out[kept++] = TextBlockNode::create(text->id(), type, text->content(),
                                                        text->attributes().mergeWith(quoted));
                    continue;
                }
                // A block that is not a text block cannot take the attribute, so its plain text is
                // put in a quoted paragraph in its place.
                const QString plain = block->plainText().trimmed();
                if (!plain.isEmpty())
                    out[kept++] = TextBlockNode::paragraph(nextId("quote"), textRun(plain), quoted);
            }
        };
        for (auto it = inner.rbegin(); it != inner.rend(); ++it) {
            quoteUpTo(it->first);
            for (; from < it->second; ++from)
                out[kept++] = std::move(out[from]);
        }
        quoteUpTo(out.size());
        out.resize(kept);
        // The end is kept, not the former size, since dropped blocks have shortened the vector and
        // an outer quote will use these indexes.
        quotedRanges.emplace_back(first, kept);
    }

    // -- Lists

    static std::optional<QString> listTypeForItem(Node li, const std::optional<QString> &fallback) {
        // The nearest list decides: an item of a ul inside an ol is a bullet, which is expressed
        // as none. The fallback counts only when no list is found above the item.
        for (Node p = li->parent; p; p = p->parent) {
            if (is(p, GUMBO_TAG_OL))
                return QStringLiteral("ordered");
            if (is(p, GUMBO_TAG_UL))
                return std::nullopt;
        }
        return fallback;
    }

    BlockPtr decodeListItem(Node li, const std::optional<QString> &listType) {
        // The first checkbox below the item that no nested list holds.
        Node box = nullptr;
        // The checkbox may sit deeper, for instance inside a label. Nested lists are not entered,
        // as their checkboxes belong to their own items.
        walkBelow(li, [&](Node c) {
            if (box || is(c, GUMBO_TAG_UL) || is(c, GUMBO_TAG_OL))
                return false;
            if (is(c, GUMBO_TAG_INPUT) && attributeText(c, "type").toLower() == QLatin1String("checkbox")) {
                box = c;
                return false;
            }
            return true;
        });

        std::vector<InlinePtr> content;
        const GumboVector &children = childrenOf(li);
        for (unsigned i = 0; i < children.length; ++i) {
            Node child = childAt(children, i);
            if (child != box)
                parseInlineNode(child, TextAttributes{}, skipLists, content);
        }
        const bool ordered = listType == QLatin1String("ordered");
        BlockAttributes a;
        const char *kind;
        if (box) {
            // A checkbox turns a bullet item into a task, while a numbered item stays ordered and
            // only gains the checked state.
            a.listType = ordered ? QStringLiteral("ordered") : QStringLiteral("task");
            // Presence alone ticks the box, even with checked="false", as in HTML. Paragraphs with
            // an itemtype go by the attribute's value instead.
            a.checked = hasAttribute(box, "checked");
            kind = ordered ? "oli-task" : "task";
        } else {
            a.listType = listType;
            kind = ordered ? "oli" : "li";
        }
        return TextBlockNode::create(nextId(kind), BlockType::listItem, InlineList(std::move(content)), a);
    }

    // -- Code

    BlockPtr decodePre(Node pre) {
        CodeBlockFields f;
        if (Node code = firstElementBelow(pre, GUMBO_TAG_CODE)) {
            f.code = textContent(code);
            static const QRegularExpression language(QStringLiteral("language-(\\S+)"));
            if (const QRegularExpressionMatch m = language.match(attributeText(code, "class")); m.hasMatch())
                f.language = m.captured(1);
        } else {
            f.code = textContent(pre);
        }
        return CodeBlockNode::create(nextId("code"), std::move(f));
    }

    // -- Tables

    BlockPtr decodeTable(Node table) {
        const QString id = nextId("table");
        // Rows of nested tables are rows of this one; each cell's content leaves them out,
        // so every row is read once however deep the tables nest.
        const std::vector<Node> rows = elementsBelow(table, GUMBO_TAG_TR);
        // Rows below the table's first thead; all their cells become header cells, td as well as
        // th.
        std::unordered_set<Node> headerRows;
        if (const Node thead = firstElementBelow(table, GUMBO_TAG_THEAD)) {
            const std::vector<Node> inHead = elementsBelow(thead, GUMBO_TAG_TR);
            headerRows.insert(inHead.begin(), inHead.end());
        }
        std::map<int, int> pending; // column -> rows a span still covers there
        qint64 coverBudget = kMaxCoveredCells;
        std::vector<TableRow> grid;
        grid.reserve(rows.size());
        const int rowCount = int(rows.size());
        for (int r = 0; r < rowCount; ++r) {
            Node tr = rows[size_t(r)];
            const bool headerRow = headerRows.count(tr) > 0;
            std::vector<TableCellPtr> cells;
            int c = 0;
            auto cellId = [&](int column) {
                return id + QStringLiteral("-r") + QString::number(r) + QStringLiteral("-c") + QString::number(column);
            };
            // Covered cells are placeholders for grid positions that a span hides. They keep list
            // positions in a row equal to column numbers, which the cell ids also use.
            auto addCovered = [&](int column) {
                TableCellNode::Fields f;
                f.id = cellId(column);
                f.covered = true;
                cells.push_back(TableCellNode::create(std::move(f)));
            };
            // Adds covered cells for spans that reach down from earlier rows, beginning at column
            // c and moving c past them. If the first cell of row 0 has rowspan 2, then in row 1
            // column 0 is covered and the first real cell lands in column 1.
            auto fillPending = [&] {
                for (auto it = pending.find(c); it != pending.end() && it->second >= 1; it = pending.find(c)) {
                    addCovered(c);
                    if (--it->second <= 0)
                        pending.erase(it);
                    ++c;
                }
            };
            const GumboVector &children = childrenOf(tr);
            for (unsigned i = 0; i < children.length; ++i) {
                Node cell = childAt(children, i);
                if (!is(cell, GUMBO_TAG_TD) && !is(cell, GUMBO_TAG_TH))
                    continue;
                // Has to run before the spans and the id are worked out, because both depend on
                // the cell's final column.
                fillPending();
                int rowSpan = clampSpan(parseIntAttribute(cell, "rowspan"), qMin(kMaxRowSpan, rowCount - r));
                int columnSpan = clampSpan(parseIntAttribute(cell, "colspan"), kMaxColumns - c);
                // A span of w by h covers w * h - 1 further cells. With 5 left, 2 columns by 4
                // rows would need 7: the columns stay at 2, the rows become min(4, 6 / 2) = 3, and
                // exactly 5 are used. At 0 left, every later cell becomes 1 by 1, so the budget
                // does not go negative.
                if (qint64(rowSpan) * columnSpan - 1 > coverBudget) {
                    columnSpan = int(qMin(qint64(columnSpan), coverBudget + 1));
                    rowSpan = int(qMax(qint64(1), qMin(qint64(rowSpan), (coverBudget + 1) / columnSpan)));
                }
                coverBudget -= qint64(rowSpan) * columnSpan - 1;
                TableCellNode::Fields f;
                f.id = cellId(c);
                f.blocks = BlockVector{TextBlockNode::paragraph(f.id + QStringLiteral("-p"), parseInline(cell, skipTables))};
                f.rowSpan = rowSpan;
                f.columnSpan = columnSpan;
                f.isHeader = headerRow || is(cell, GUMBO_TAG_TH);
                f.alignment = alignmentValue(cell, {"left", "center", "right", "justify"});
                cells.push_back(TableCellNode::create(std::move(f)));
                // Notes for each column of the span how many later rows it still covers;
                // fillPending counts these down. The rest of the current row is filled right
                // below.
                if (rowSpan > 1)
                    for (int k = c; k < c + columnSpan; ++k)
                        pending[k] = rowSpan - 1;
                for (int k = c + 1; k < c + columnSpan; ++k)
                    addCovered(k);
                c += columnSpan;
            }
            fillPending();
            grid.emplace_back(std::move(cells));
        }
        TableModel model;
        model.rows = SharedList<TableRow>(std::move(grid));
        return TableBlockNode::create(id, std::move(model));
    }

    // -- Images

    static Node singleWrappedImage(Node n) {
        // Gives the image only when it is the sole child apart from blank text; a second image,
        // other text or any other node gives null, and so does an empty wrapper.
        Node image = nullptr;
        const GumboVector &children = childrenOf(n);
        for (unsigned i = 0; i < children.length; ++i) {
            Node child = childAt(children, i);
            if (isText(child) && textData(child).trimmed().isEmpty())
                continue;
            if (!is(child, GUMBO_TAG_IMG) || image)
                return nullptr;
            image = child;
        }
        return image;
    }

    BlockPtr decodeImage(Node img, const std::optional<QString> &alignment, const QString &figureCaption) {
        const QString src = attributeText(img, "src");
        if (src.isEmpty())
            return nullptr;
        ImageBlockFields f;
        f.assetId = src;
        f.file = attributeText(img, "alt");
        f.altText = f.file;
        if (!figureCaption.isEmpty())
            f.caption = figureCaption;
        else if (auto caption = attribute(img, "data-caption"))
            f.caption = caption->trimmed();
        else
            f.caption = attributeText(img, "title").trimmed();
        // The width and height fields come from the data- attributes, with 0 for missing. The
        // shown size comes from the plain attributes and stays none when missing or not a bare
        // number.
        f.width = parseIntAttribute(img, "data-width");
        f.height = parseIntAttribute(img, "data-height");
        f.showWidth = parseDoubleAttribute(img, "width");
        f.showHeight = parseDoubleAttribute(img, "height");
        BlockAttributes a;
        // An alignment passed in from a figure or wrapper wins over the image's own.
        a.alignment = alignment ? alignment : imageAlignment(img);
        return ImageBlockNode::create(nextId("image"), std::move(f), a);
    }

    // False when the figure holds no image or video: its children are read instead.
    bool decodeFigure(Node figure, std::vector<BlockPtr> &out) {
        // Figures inside one without media have none either: nested figures are searched once.
        if (_figureWithoutMedia && contains(_figureWithoutMedia, figure))
            return false;
        // An image has precedence: a video is looked for only when the figure holds no image at
        // any depth.
        const Node img = firstElementBelow(figure, GUMBO_TAG_IMG);
        const Node video = img ? nullptr : firstElementBelow(figure, GUMBO_TAG_VIDEO);
        if (!img && !video) {
            _figureWithoutMedia = figure;
            return false;
        }
        const Node caption = firstElementBelow(figure, GUMBO_TAG_FIGCAPTION);
        const QString captionText = caption ? textContent(caption).trimmed() : QString();
        if (img) {
            std::optional<QString> alignment = imageAlignment(figure);
            if (auto image = decodeImage(img, alignment, captionText))
                out.push_back(std::move(image));
        } else if (auto block = decodeVideo(video, captionText)) {
            out.push_back(std::move(block));
        }
        return true;
    }

    // -- Videos

    static bool looksLikeRemoteUrl(const QString &text) {
        const QUrl url(text, QUrl::StrictMode);
        if (!url.isValid())
            return false;
        const QString scheme = url.scheme().toLower();
        return scheme == QLatin1String("http") || scheme == QLatin1String("https");
    }

    BlockPtr decodeVideo(Node video, const QString &figureTitle) {
        // Serves as a second place for attributes that the video element lacks. An attribute that
        // the video has but leaves empty is still taken from the video.
        const Node source =
            firstBelow(video, [](Node c) { return is(c, GUMBO_TAG_SOURCE) && hasAttribute(c, "src"); });
        auto value = [&](Node primary, const char *name) -> std::optional<QString> {
            if (auto v = attribute(primary, name))
                return v->trimmed();
            if (source)
                if (auto v = attribute(source, name))
                    return v->trimmed();
            return std::nullopt;
        };
        const QString src = value(video, "src").value_or(QString());
        VideoBlockFields f;
        f.assetId = value(video, "data-asset-id").value_or(QString());
        f.playbackUrl = value(video, "data-playback-url").value_or(QString());
        f.file = value(video, "data-file").value_or(QString());
        if (src.isEmpty() && f.assetId.isEmpty() && f.playbackUrl.isEmpty() && f.file.isEmpty())
            return nullptr;
        const bool remote = looksLikeRemoteUrl(src);
        // Sorts src into the field it most likely came from. It is a playback address when it is
        // http or https, or when asset id and file are both known and src differs from the file.
        if (f.playbackUrl.isEmpty() && !src.isEmpty() && src != f.file &&
            (remote || (!f.assetId.isEmpty() && !f.file.isEmpty())))
            f.playbackUrl = src;
        // Depends on the step above, as a src already taken for playback must not be stored as the
        // file too. A lone "clip.mp4" ends up as the file, while a src equal to the asset id adds
        // nothing.
        if (f.file.isEmpty() && !src.isEmpty() && src != f.playbackUrl && src != f.assetId && !remote)
            f.file = src;

        if (auto v = attribute(video, "data-cover-url"))
            f.coverUrl = v->trimmed();
        else if (auto poster = attribute(video, "poster"))
            f.coverUrl = poster->trimmed();
        else if (source)
            f.coverUrl = attributeText(source, "data-cover-url").trimmed();

        if (auto v = attribute(video, "data-title"))
            f.title = v->trimmed();
        else if (auto title = attribute(video, "title"))
            f.title = title->trimmed();
        else if (!figureTitle.isEmpty())
            f.title = figureTitle.trimmed();
        else
            f.title = textContent(video).trimmed();
        f.description = attributeText(video, "data-description").trimmed();
        f.aspectRatio = parseDoubleAttribute(video, "data-aspect-ratio");
        // Without the attribute the field keeps its default. The text is wrapped in Json because
        // the parse function takes a Json value.
        if (auto status = attribute(video, "data-upload-status"))
            f.uploadStatus = parseFileUploadStatus(Json(status->toStdString()));
        f.uploadError = attributeText(video, "data-upload-error").trimmed();
        return VideoBlockNode::create(nextId("video"), std::move(f));
    }

    // -- Callouts, files and embeds

    static bool isCallout(Node n, const QString &zorvBlock) {
        if (zorvBlock == QLatin1String("callout"))
            return true;
        if (!hasAttribute(n, "data-callout-variant"))
            return false;
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        // The class is compared word by word, so "zorv-callout-title" does not make an element a
        // callout.
        return attributeText(n, "class").split(blanks, Qt::SkipEmptyParts).contains(QLatin1String("zorv-callout"));
    }

    BlockPtr decodeCallout(Node n) {
        const QString variant = CalloutBlockNode::normalizeVariant(attributeText(n, "data-callout-variant"));
        const Node titleElement = firstBelow(n, [](Node c) { return hasAttribute(c, "data-callout-title"); });
        // A title or icon equal to the variant's default is cleared, so the block holds only what
        // differs from the default.
        QString title = titleElement ? textContent(titleElement).trimmed() : QString();
        if (title == CalloutBlockNode::defaultTitleFor(variant))
            title.clear();
        QString icon = attributeText(n, "data-callout-icon").trimmed();
        if (icon == CalloutBlockNode::defaultIconFor(variant))
            icon.clear();
        InlineList content;
        if (Node body = firstBelow(n, [](Node c) { return hasAttribute(c, "data-callout-body"); })) {
            content = parseInline(body);
        } else {
            std::vector<InlinePtr> nodes;
            const GumboVector &children = childrenOf(n);
            for (unsigned i = 0; i < children.length; ++i)
                if (Node child = childAt(children, i); child != titleElement)
                    parseInlineNode(child, TextAttributes{}, skipNothing, nodes);
            content = coalesce(std::move(nodes));
        }
        return CalloutBlockNode::create(nextId("callout"), std::move(content), variant, title, icon);
    }

    BlockPtr decodeFile(Node n) {
        auto value = [&](const char *name) { return attributeText(n, name).trimmed(); };
        const QString href = value("href");
        FileBlockFields f;
        f.assetId = value("data-asset-id");
        f.file = value("data-file");
        f.downloadUrl = value("data-download-url");
        if (f.downloadUrl.isEmpty() && !href.isEmpty() && href != f.assetId && href != f.file)
            f.downloadUrl = href;
        if (auto name = attribute(n, "data-name"))
            f.name = name->trimmed();
        else
            f.name = textContent(n).trimmed();
        f.size = parseIntAttribute(n, "data-size");
        f.mimeType = value("data-mime-type");
        if (auto status = attribute(n, "data-upload-status"))
            f.uploadStatus = parseFileUploadStatus(Json(status->toStdString()));
        f.uploadError = value("data-upload-error");
        return FileBlockNode::create(nextId("file"), std::move(f));
    }

    BlockPtr decodeBlockEmbed(Node n) {
        QString type = attributeText(n, "data-embed-type").trimmed();
        if (type.isEmpty())
            type = QStringLiteral("custom");
        Json data = Json::object();
        const QString raw = attributeText(n, "data-embed-data");
        if (!raw.trimmed().isEmpty()) {
            try {
                Json parsed = detail::parseJsonText(detail::toJsonString(raw));
                // Only a JSON object is taken; an array, a number or broken text leaves the data
                // an empty object, and the embed is still made with its type and text.
                if (parsed.is_object())
                    data = std::move(parsed);
            } catch (const detail::JsonTextError &) {
                // Unreadable or too deeply nested: no data.
            }
        }
        return BlockEmbedNode::create(nextId("embed"), type, std::move(data), textContent(n).trimmed());
    }
};

} // namespace

// The blocks come out as a copy in their own types, so the parse tree is needed only while the
// reader runs; parsed keeps it alive until then.
DocumentPtr HtmlCodec::decode(const QString &html) {
    // The parser's time grows with the square of the nesting depth: the fragment is
    // bounded first (deeper tags go, their text stays). It also contains the parser's
    // failed assertions, which some malformed pastes cause: those read as nothing.
    std::shared_ptr<const html::HtmlDocument> parsed;
    try {
        parsed = html::HtmlDocument::parseFragment(html.toUtf8());
    } catch (const html::HtmlParseError &) {
        parsed.reset();
    }
    HtmlReader reader;
    if (const GumboOutput *output = parsed ? parsed->gumboOutput() : nullptr; output && output->root)
        reader.decodeTopLevel(output->root);
    // Reached when there was no tree to read. The block and its id match what the reader itself
    // gives for empty content.
    if (reader.blocks.empty())
        reader.blocks.push_back(TextBlockNode::paragraph(QStringLiteral("html-0-p")));
    return RichTextDocument::create(1, BlockVector(std::move(reader.blocks)));
}

} // namespace zorv::richtext
