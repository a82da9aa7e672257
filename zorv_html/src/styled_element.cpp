/*
 * Turns a DOM element into a node of the styled tree and implements the freeing and printing of
 * such trees. parseStyledElement is the way in: it receives children that are already built, reads
 * the id and class attributes and picks the default style for the tag. That style comes from a
 * table filled on first use, unless it depends on the element's own attributes or parent. A node
 * owns its children, so destroying or printing one covers its whole subtree, both times with a
 * stack on the heap instead of recursion.
 */
#include "zorv_html/styled_element.h"

#include "element_parsers.h"
#include "expression_mapping.h"
#include "zorv_html/html_parser.h"

#include <QHash>

#include <limits>

namespace zorv::html {

StyledElement::StyledElement(QString name, QString elementId, QStringList classes, StyledElementList children,
                             SharedStyle style, DomElement node)
    : name(std::move(name)),
      elementId(std::move(elementId)),
      classes(std::move(classes)),
      children(std::move(children)),
      style(std::move(style)),
      node(std::move(node))
{
}

// A node without children returns at once, and each node taken from the stack is emptied before it
// dies. Its own destructor call therefore goes one level deep and no further, whatever the depth
// of the tree.
StyledElement::~StyledElement()
{
    // Pasted pages can nest thousands of levels deep; tear down with an explicit stack.
    if (children.empty())
        return;
    StyledElementList pending = std::move(children);
    while (!pending.empty()) {
        std::unique_ptr<StyledElement> next = std::move(pending.back());
        pending.pop_back();
        for (auto& child : next->children)
            pending.push_back(std::move(child));
        // After the moves the vector still has its old length, filled with null pointers. Left
        // like that, the destructor of next would skip its early return, put those nulls on its
        // own stack and dereference them.
        next->children.clear();
    }
}

QString StyledElement::headerText() const
{
    QString text = QLatin1Char('[') + name + QStringLiteral("] ") + QString::number(children.size())
        + QLatin1Char(' ');
    if (!classes.isEmpty())
        text += QStringLiteral("C:[") + classes.join(QStringLiteral(", ")) + QLatin1Char(']');
    if (!elementId.isEmpty())
        text += QStringLiteral("ID: ") + elementId;
    return text;
}

QString StyledElement::toString() const
{
    // Each child adds "-" to the line before it and is indented by one "-" per level.
    QStringList lines{headerText()};
    struct Frame {
        const StyledElement* element;
        size_t next;
    };
    std::vector<Frame> stack{{this, 0}};
    while (!stack.empty()) {
        // A reference into the vector: the push_back below may move the frames, so the child is
        // fetched and the index advanced before it, and frame is not touched afterwards.
        Frame& frame = stack.back();
        if (frame.next >= frame.element->children.size()) {
            stack.pop_back();
            continue;
        }
        const StyledElement* child = frame.element->children[frame.next++].get();
        // The last line is the one written most recently. For a second child it belongs to the
        // previous sibling or the last of its descendants, not to the parent.
        lines.last() += QLatin1Char('-');
        lines.append(QString(qsizetype(stack.size()), QLatin1Char('-')) + child->headerText());
        stack.push_back({child, 0});
    }
    return lines.join(QLatin1Char('\n'));
}

QString elementIdOf(const DomElement& element)
{
    QString id = element.attribute(QStringLiteral("id"));
    return id.isNull() ? QLatin1String("") : id;
}

// Splits the class attribute into names, in order of first appearance and without repeats: "a b a"
// gives a, b. The comparison is case-sensitive, so "A a" keeps both.
QStringList classesOf(const DomElement& element)
{
    QStringList classes;
    const QString value = element.attribute(QStringLiteral("class"));
    if (value.isEmpty())
        return classes;
    // Start of the name being read, or -1 between names; flush relies on this to ignore runs of
    // blanks.
    qsizetype start = -1;
    auto flush = [&](qsizetype end) {
        if (start >= 0) {
            const QString name = value.mid(start, end - start);
            if (!classes.contains(name))
                classes.append(name);
            start = -1;
        }
    };
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        const bool space = c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
        if (space)
            flush(i);
        else if (start < 0)
            start = i;
    }
    flush(value.size());
    return classes;
}

// Maps the size attribute of a font tag to a named size. "5" gives table[4], large; "+2" gives 3 +
// 2 = 5, the same; "-1" gives 2, x-small. An unsigned number outside 1..7, or text that is no
// number, becomes medium and is not clamped.
FontSize numberToFontSize(const QString& text)
{
    static const FontSize table[] = {FontSize::xxSmall(), FontSize::xSmall(), FontSize::small(), FontSize::medium(),
                                     FontSize::large(),   FontSize::xLarge(), FontSize::xxLarge()};
    auto lookup = [](int index) { return table[qBound(1, index, 7) - 1]; };
    if (text.startsWith(u'+') || text.startsWith(u'-')) {
        // Relative sizes step from the default size 3; out-of-range steps clamp to 1..7.
        bool ok = false;
        const int n = text.mid(1).toInt(&ok);
        // A sign followed by something unreadable counts as a step of 0 and so yields size 3,
        // small, not the medium that unsigned text falls back to.
        const int step = ok ? n : 0;
        return lookup(text.startsWith(u'+') ? 3 + step : 3 - step);
    }
    bool ok = false;
    const int value = text.toInt(&ok);
    if (ok && value >= 1 && value <= 7)
        return lookup(value);
    return FontSize::medium();
}

namespace {

Style headingStyle(double size, double margin)
{
    return Style({.display = Display::BLOCK,
                  .fontSize = FontSize{size, {}},
                  .fontWeight = 700,
                  .margin = EdgeInsets::fromLTRB(0, margin, 0, margin)});
}

// Sets a field only when its attribute is present, so a missing one stays unset in the patch. Of
// several faces, the part before the first comma is used.
Style fontTagStyle(const DomElement& element)
{
    StylePatch fields;
    const QString color = element.attribute(QStringLiteral("color"));
    if (!color.isNull()) {
        fields.color = color.startsWith(u'#') ? ExpressionMapping::stringToColor(color)
                                              : ExpressionMapping::namedColorToColor(color);
    }
    const QString face = element.attribute(QStringLiteral("face"));
    if (!face.isNull())
        fields.fontFamily = face.section(u',', 0, 0);
    const QString size = element.attribute(QStringLiteral("size"));
    if (!size.isNull())
        fields.fontSize = numberToFontSize(size);
    return Style(fields);
}

// Returns the built-in style of one tag; a name that matches no branch gets a plain Style. Only
// bdo, blockquote and font read element. A further branch that does so must also be excluded in
// sharedTagDefaultStyle, or a style computed from a null element would be shared by the nodes of
// that tag.
Style tagDefaultStyle(const QString& tag, const DomElement& element)
{
    // A hash of small lambdas would read better, but a chain keeps it allocation-free and
    // this runs once for every styled element of a pasted page.
    const auto is = [&tag](const char* name) { return tag == QLatin1String(name); };

    if (is("abbr") || is("acronym"))
        return Style({.textDecoration = TextDecoration::underline(), .textDecorationStyle = TextDecorationStyle::Dotted});
    if (is("address") || is("cite") || is("dfn") || is("em") || is("i") || is("var"))
        return Style({.fontStyle = FontStyle::Italic});
    if (is("article") || is("aside") || is("dt") || is("figcaption") || is("footer") || is("header") || is("html")
        || is("main") || is("nav") || is("noscript") || is("section"))
        return Style({.display = Display::BLOCK});
    if (is("b") || is("strong"))
        return Style({.fontWeight = 700});
    if (is("bdo")) {
        const bool rtl = element.attribute(QStringLiteral("dir")) == QLatin1String("rtl");
        return Style({.direction = rtl ? TextDirection::Rtl : TextDirection::Ltr});
    }
    if (is("big"))
        return Style({.fontSize = FontSize::percent(120)});
    if (is("small"))
        return Style({.fontSize = FontSize::percent(83)});
    if (is("sub"))
        return Style({.fontSize = FontSize::percent(83), .verticalAlign = VerticalAlign::SUB});
    if (is("sup"))
        return Style({.fontSize = FontSize::percent(83), .verticalAlign = VerticalAlign::SUPER});
    if (is("blockquote")) {
        // Only the direct parent counts. A quote directly inside another drops its top margin of
        // 14, while one with a div in between keeps it.
        const bool nested = element.parentElement().tagName() == QLatin1String("blockquote");
        return Style({.display = Display::BLOCK,
                      .margin = nested ? EdgeInsets::fromLTRB(40, 0, 40, 14) : EdgeInsets::fromLTRB(40, 14, 40, 14)});
    }
    if (is("body"))
        return Style({.display = Display::BLOCK, .margin = EdgeInsets::all(8)});
    if (is("center"))
        return Style({.display = Display::BLOCK, .alignment = Alignment::Center});
    if (is("code") || is("kbd") || is("samp") || is("tt"))
        return Style({.fontFamily = QStringLiteral("Monospace")});
    if (is("pre"))
        return Style({.display = Display::BLOCK,
                      .fontFamily = QStringLiteral("monospace"),
                      .margin = EdgeInsets::fromLTRB(0, 14, 0, 14),
                      .whiteSpace = WhiteSpace::PRE});
    if (is("dd"))
        return Style({.display = Display::BLOCK, .margin = EdgeInsets::fromLTRB(40, 0, 0, 0)});
    if (is("del") || is("s") || is("strike"))
        return Style({.textDecoration = TextDecoration::lineThrough()});
    if (is("ins") || is("u"))
        return Style({.textDecoration = TextDecoration::underline()});
    if (is("div"))
        return Style({.display = Display::BLOCK, .margin = EdgeInsets::all(0)});
    if (is("dl") || is("p"))
        return Style({.display = Display::BLOCK, .margin = EdgeInsets::fromLTRB(0, 14, 0, 14)});
    if (is("figure"))
        return Style({.display = Display::BLOCK, .margin = EdgeInsets::fromLTRB(40, 14, 40, 14)});
    if (is("font"))
        return fontTagStyle(element);
    if (is("h1"))
        return headingStyle(28.0, 18.67);
    if (is("h2"))
        return headingStyle(21.0, 17.5);
    if (is("h3"))
        return headingStyle(16.38, 16.5);
    if (is("h4"))
        return headingStyle(14.0, 18.5);
    if (is("h5"))
        return headingStyle(11.62, 19.25);
    if (is("h6"))
        return headingStyle(9.38, 22);
    if (is("hr"))
        return Style({.backgroundColor = Color(0xFF000000),
                      .display = Display::BLOCK,
                      .height = 1.0,
                      .margin = EdgeInsets::fromLTRB(0, 7, 0, 7),
                      .width = std::numeric_limits<double>::infinity()});
    if (is("li"))
        return Style({.display = Display::LIST_ITEM});
    if (is("mark"))
        return Style({.backgroundColor = Color(0xFFFFEB3B), .color = Color(0xFF000000)});
    if (is("ol"))
        return Style({.display = Display::BLOCK, .listStyleType = ListStyleType::marker(QStringLiteral("DECIMAL"))});
    if (is("ul"))
        return Style({.display = Display::BLOCK, .listStyleType = ListStyleType::marker(QStringLiteral("DISC"))});
    if (is("q"))
        return Style({.before = QStringLiteral("\""), .after = QStringLiteral("\"")});
    return Style();
}

// Most tags' defaults depend on the tag alone: those are made once and shared by every node.
SharedStyle sharedTagDefaultStyle(const QString& tag, const DomElement& element)
{
    // Filled on the first call and read-only afterwards. The three tags left out need the real
    // element: computed from the null one passed here, a bdo would be left to right whatever its
    // dir says.
    static const QHash<QString, SharedStyle> fixed = [] {
        QHash<QString, SharedStyle> styles;
        for (const QString& name : HtmlParser::styledElementTags()) {
            if (name != QLatin1String("bdo") && name != QLatin1String("blockquote") && name != QLatin1String("font"))
                styles.insert(name, tagDefaultStyle(name, DomElement()));
        }
        return styles;
    }();
    // A miss means one of those three or a name outside styledElementTags, such as a custom tag;
    // its style is made anew on each call.
    const auto found = fixed.constFind(tag);
    return found != fixed.constEnd() ? *found : SharedStyle(tagDefaultStyle(tag, element));
}

}  // namespace

// Consumes children: the pointers move into the new node, which owns them from then on. The
// element is stored too, so attributes other than id and class can still be read later.
std::unique_ptr<StyledElement> parseStyledElement(const DomElement& element, StyledElementList children)
{
    const QString tag = element.tagName();
    return std::make_unique<StyledElement>(tag, elementIdOf(element), classesOf(element), std::move(children),
                                           sharedTagDefaultStyle(tag, element), element);
}

}  // namespace zorv::html
