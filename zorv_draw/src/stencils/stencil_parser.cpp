/*
 * Turns a stencil's XML into a StencilDefinition: its size and aspect, the drawing commands of its
 * background and foreground, and its connection points. StencilParser::parse finds the shape
 * element and hands it to helpers that each read one section, with commandFor turning a child
 * element into a command. Element names are compared without their namespace prefix and with
 * regard to case. Numbers that are absent or unreadable take a default, so malformed XML and a
 * document without a shape are the two cases that throw StencilFormatError.
 */
#include "zorv_draw/stencils/stencil_parser.h"

#include <pugixml.hpp>

#include <charconv>
#include <limits>
#include <cstring>

namespace zorv::draw {

StencilCommand::~StencilCommand() = default;

// These names must stay in step with the ones commandFor compares, since both map the same
// elements. The unsupported kind gives a null string here; the name such an element had is kept in
// StencilUnsupportedCommand.
QString StencilCommand::elementName() const {
    switch (kind()) {
    case StencilCommandKind::path: return QStringLiteral("path");
    case StencilCommandKind::rect: return QStringLiteral("rect");
    case StencilCommandKind::roundRect: return QStringLiteral("roundrect");
    case StencilCommandKind::ellipse: return QStringLiteral("ellipse");
    case StencilCommandKind::text: return QStringLiteral("text");
    case StencilCommandKind::includeShape: return QStringLiteral("include-shape");
    case StencilCommandKind::fillStroke: return QStringLiteral("fillstroke");
    case StencilCommandKind::stroke: return QStringLiteral("stroke");
    case StencilCommandKind::save: return QStringLiteral("save");
    case StencilCommandKind::restore: return QStringLiteral("restore");
    case StencilCommandKind::strokeWidth: return QStringLiteral("strokewidth");
    case StencilCommandKind::fillColor: return QStringLiteral("fillcolor");
    case StencilCommandKind::miterLimit: return QStringLiteral("miterlimit");
    case StencilCommandKind::lineJoin: return QStringLiteral("linejoin");
    case StencilCommandKind::dashPattern: return QStringLiteral("dashpattern");
    case StencilCommandKind::shadow: return QStringLiteral("shadow");
    case StencilCommandKind::gradient: return QStringLiteral("gradient");
    case StencilCommandKind::unsupported: break;
    }
    return {};
}

// The command carries no data from the XML, so one constant object serves all stencils, and
// commandFor allocates nothing for it. The stroke, save and restore commands below work in the
// same way.
const StencilCommandPtr &StencilFillStrokeCommand::instance() {
    static const StencilCommandPtr command = std::make_shared<const StencilFillStrokeCommand>();
    return command;
}
const StencilCommandPtr &StencilStrokeCommand::instance() {
    static const StencilCommandPtr command = std::make_shared<const StencilStrokeCommand>();
    return command;
}
const StencilCommandPtr &StencilSaveCommand::instance() {
    static const StencilCommandPtr command = std::make_shared<const StencilSaveCommand>();
    return command;
}
const StencilCommandPtr &StencilRestoreCommand::instance() {
    static const StencilCommandPtr command = std::make_shared<const StencilRestoreCommand>();
    return command;
}

namespace {

// The element's name without a namespace prefix.
const char *localName(const pugi::xml_node &node) {
    // "mx:rect" gives "rect". The result points into the document's own text and must not be kept
    // after the document is gone.
    const char *name = node.name();
    const char *colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

// The type is asked first because other nodes, such as processing instructions, can have names
// too.
bool named(const pugi::xml_node &node, const char *name) {
    return node.type() == pugi::node_element && std::strcmp(localName(node), name) == 0;
}

// The fallback stands for an absent attribute only; one that is present but empty gives an empty
// text.
QString stencilAttr(const pugi::xml_node &node, const char *name, const QString &fallback) {
    const pugi::xml_attribute a = node.attribute(name);
    return a ? QString::fromUtf8(a.value()) : fallback;
}

// Keeps an absent attribute apart from an empty one, for fields where the user of the definition
// must tell them apart.
std::optional<QString> optionalStencilAttr(const pugi::xml_node &node, const char *name) {
    const pugi::xml_attribute a = node.attribute(name);
    return a ? std::optional<QString>(QString::fromUtf8(a.value())) : std::nullopt;
}

// Decimal notation only: an optional sign, digits with an optional fraction (or a
// fraction alone), an optional exponent; white space around it allowed.
std::optional<double> maybeDoubleAttr(const pugi::xml_node &node, const char *name) {
    const pugi::xml_attribute a = node.attribute(name);
    if (!a)
        return std::nullopt;
    std::string_view text(a.value());
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    bool negative = false;
    // The sign is taken off by hand because from_chars refuses a leading plus. One sign at most is
    // removed, so "+-5" fails at the digit check.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // The form is checked before from_chars is called, as that would also accept words such as
    // "inf" and "nan".
    std::size_t i = 0;
    std::size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i, ++digits;
    }
    // The digits before and after the point are counted together: "5." and ".5" pass, while "."
    // and a blank text do not.
    if (digits == 0)
        return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        // Looks ahead with j, and i moves on only when the exponent has digits. "1e" and "1e+" are
        // refused as a whole, not read as 1.
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        std::size_t exponentDigits = 0;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9')
            ++j, ++exponentDigits;
        if (exponentDigits == 0)
            return std::nullopt;
        i = j;
    }
    // Anything left over refuses the whole text: "10px" is not read as 10.
    if (i != text.size())
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A value out of range is let through to the next step, although from_chars reports it as an
    // error.
    if (end != text.data() + text.size() && error != std::errc::result_out_of_range)
        return std::nullopt;
    if (error == std::errc::result_out_of_range) {
        // from_chars leaves the value alone: an exponent beyond the range is infinite, below it zero.
        const std::size_t e = text.find_first_of("eE");
        // "1e999" has a 9 after the e and becomes infinity; "1e-999" has a minus there and becomes
        // zero.
        value = e != std::string_view::npos && text.size() > e + 1 && text[e + 1] == '-' ? 0.0
                                                                                          : std::numeric_limits<double>::infinity();
    }
    // Applied last, so that the sign also reaches the values set by hand: "-1e999" gives minus
    // infinity.
    return negative ? -value : value;
}

// Treats an unreadable number like an absent one: a strokewidth element with the width "abc" gets
// the width 1.
double doubleAttr(const pugi::xml_node &node, const char *name, double fallback = 0) {
    return maybeDoubleAttr(node, name).value_or(fallback);
}

// Accepts exactly "1" and "true"; "TRUE", "yes" and an absent attribute all give false.
bool boolAttr(const pugi::xml_node &node, const char *name) {
    const pugi::xml_attribute a = node.attribute(name);
    if (!a)
        return false;
    return std::strcmp(a.value(), "1") == 0 || std::strcmp(a.value(), "true") == 0;
}

// Anything but "fixed", an absent attribute included, gives the variable aspect.
StencilAspect aspectOf(const pugi::xml_node &shape) {
    const pugi::xml_attribute a = shape.attribute("aspect");
    return a && std::strcmp(a.value(), "fixed") == 0 ? StencilAspect::fixed : StencilAspect::variable;
}

// Keeps the operations in document order, as each continues from where the one before it ended.
// Absent coordinates count as zero.
QList<StencilPathOperation> pathOperations(const pugi::xml_node &path) {
    QList<StencilPathOperation> out;
    for (const pugi::xml_node &child : path.children()) {
        if (child.type() != pugi::node_element)
            continue;
        const char *name = localName(child);
        if (std::strcmp(name, "move") == 0) {
            out.append(StencilMoveTo{doubleAttr(child, "x"), doubleAttr(child, "y")});
        } else if (std::strcmp(name, "line") == 0) {
            out.append(StencilLineTo{doubleAttr(child, "x"), doubleAttr(child, "y")});
        } else if (std::strcmp(name, "quad") == 0) {
            out.append(StencilQuadTo{doubleAttr(child, "x1"), doubleAttr(child, "y1"), doubleAttr(child, "x2"),
                                     doubleAttr(child, "y2")});
        } else if (std::strcmp(name, "curve") == 0) {
            out.append(StencilCurveTo{doubleAttr(child, "x1"), doubleAttr(child, "y1"), doubleAttr(child, "x2"),
                                      doubleAttr(child, "y2"), doubleAttr(child, "x3"), doubleAttr(child, "y3")});
        } else if (std::strcmp(name, "arc") == 0) {
            out.append(StencilArcTo{doubleAttr(child, "rx"), doubleAttr(child, "ry"), doubleAttr(child, "x-axis-rotation"),
                                    boolAttr(child, "large-arc-flag"), boolAttr(child, "sweep-flag"), doubleAttr(child, "x"),
                                    doubleAttr(child, "y")});
        } else if (std::strcmp(name, "close") == 0) {
            out.append(StencilClosePath{});
        }
        // Any other operation is dropped.
    }
    return out;
}

// T must have the fields x, y, w and h. The result is not constant, so that the caller can fill in
// further fields before it is handed on as a StencilCommandPtr.
template <typename T>
std::shared_ptr<T> boxCommand(const pugi::xml_node &e) {
    auto c = std::make_shared<T>();
    c->x = doubleAttr(e, "x");
    c->y = doubleAttr(e, "y");
    c->w = doubleAttr(e, "w");
    c->h = doubleAttr(e, "h");
    return c;
}

// Gives a command for any element and never a null pointer; a name matched by none of the tests
// ends in the unsupported command at the bottom.
StencilCommandPtr commandFor(const pugi::xml_node &e) {
    const char *name = localName(e);
    const auto is = [name](const char *n) { return std::strcmp(name, n) == 0; };
    if (is("path")) {
        auto c = std::make_shared<StencilPathCommand>();
        c->operations = pathOperations(e);
        return c;
    }
    if (is("rect"))
        return boxCommand<StencilRectCommand>(e);
    if (is("roundrect")) {
        auto c = boxCommand<StencilRoundRectCommand>(e);
        // Stays optional so that an absent or unreadable arcsize can be told from one of zero.
        c->arcsize = maybeDoubleAttr(e, "arcsize");
        return c;
    }
    if (is("ellipse"))
        return boxCommand<StencilEllipseCommand>(e);
    // Records only that a text element stands at this place; its attributes and content are not
    // read.
    if (is("text"))
        return std::make_shared<StencilTextCommand>();
    if (is("include-shape")) {
        auto c = boxCommand<StencilIncludeShapeCommand>(e);
        // Just the name is stored; the stencil it refers to is not looked up while parsing.
        c->name = stencilAttr(e, "name", QString());
        return c;
    }
    if (is("fillstroke"))
        return StencilFillStrokeCommand::instance();
    if (is("stroke"))
        return StencilStrokeCommand::instance();
    if (is("save"))
        return StencilSaveCommand::instance();
    if (is("restore"))
        return StencilRestoreCommand::instance();
    if (is("strokewidth")) {
        auto c = std::make_shared<StencilStrokeWidthCommand>();
        c->width = doubleAttr(e, "width", 1);
        return c;
    }
    if (is("fillcolor")) {
        auto c = std::make_shared<StencilFillColorCommand>();
        c->color = stencilAttr(e, "color", QString());
        // Empty when the element has no default attribute, which differs from a default that is an
        // empty text.
        c->defaultColor = optionalStencilAttr(e, "default");
        return c;
    }
    if (is("miterlimit"))
        return std::make_shared<StencilMiterLimitCommand>();
    if (is("linejoin")) {
        auto c = std::make_shared<StencilLineJoinCommand>();
        c->join = stencilAttr(e, "join", QStringLiteral("miter"));
        return c;
    }
    if (is("dashpattern")) {
        auto c = std::make_shared<StencilDashPatternCommand>();
        c->pattern = stencilAttr(e, "pattern", QStringLiteral("5 3"));
        return c;
    }
    if (is("shadow")) {
        auto c = std::make_shared<StencilShadowCommand>();
        c->dx = doubleAttr(e, "dx", 2);
        c->dy = doubleAttr(e, "dy", 2);
        c->blur = doubleAttr(e, "blur", 4);
        c->color = stencilAttr(e, "color", QStringLiteral("gray"));
        c->opacity = doubleAttr(e, "opacity", 0.5);
        return c;
    }
    if (is("gradient")) {
        auto c = std::make_shared<StencilGradientCommand>();
        c->x1 = doubleAttr(e, "x1", 0);
        c->y1 = doubleAttr(e, "y1", 0);
        c->x2 = doubleAttr(e, "x2", 1);
        c->y2 = doubleAttr(e, "y2", 0);
        // Looks for c1, then color1, then takes white. A c1 that is present but empty still wins
        // over color1. The second colour follows the same order and ends in gray.
        c->color1 = stencilAttr(e, "c1", stencilAttr(e, "color1", QStringLiteral("white")));
        c->color2 = stencilAttr(e, "c2", stencilAttr(e, "color2", QStringLiteral("gray")));
        return c;
    }
    auto c = std::make_shared<StencilUnsupportedCommand>();
    // Keeps the name without its prefix, so an element that is not understood still leaves a trace
    // in the command list.
    c->name = QString::fromUtf8(name);
    return c;
}

// Takes the first match, so a second section of the same name is ignored. Without a match it
// returns a null node, whose children are an empty range.
pugi::xml_node firstChildNamed(const pugi::xml_node &parent, const char *name) {
    for (const pugi::xml_node &child : parent.children()) {
        if (named(child, name))
            return child;
    }
    return {};
}

// An absent section needs no test of its own: the null node has no children and the list stays
// empty. Commands keep their document order, which matters because some of them, such as save or
// fillcolor, set state instead of drawing.
QList<StencilCommandPtr> commandsIn(const pugi::xml_node &shape, const char *section) {
    QList<StencilCommandPtr> out;
    const pugi::xml_node node = firstChildNamed(shape, section);
    for (const pugi::xml_node &child : node.children()) {
        // Passes over text between the elements, which commandFor would otherwise turn into
        // unsupported commands.
        if (child.type() == pugi::node_element)
            out.append(commandFor(child));
    }
    return out;
}

QList<StencilConnection> connectionsOf(const pugi::xml_node &shape) {
    QList<StencilConnection> out;
    const pugi::xml_node node = firstChildNamed(shape, "connections");
    for (const pugi::xml_node &child : node.children()) {
        if (!named(child, "constraint"))
            continue;
        StencilConnection c;
        c.x = doubleAttr(child, "x");
        c.y = doubleAttr(child, "y");
        c.name = optionalStencilAttr(child, "name");
        const pugi::xml_attribute perimeter = child.attribute("perimeter");
        // An absent perimeter attribute counts as true. That is why boolAttr is not used here, as
        // it answers false in that case.
        c.perimeter = !perimeter || std::strcmp(perimeter.value(), "1") == 0 || std::strcmp(perimeter.value(), "true") == 0;
        out.append(c);
    }
    return out;
}

} // namespace

// The definition copies all it needs out of the document, which is destroyed on return.
StencilDefinitionPtr StencilParser::parse(const QByteArray &xml) {
    pugi::xml_document doc;
    // The encoding is fixed to UTF-8 so that pugixml does not guess it from the first bytes.
    // load_buffer works on a copy and leaves xml unchanged.
    const pugi::xml_parse_result result =
        doc.load_buffer(xml.constData(), std::size_t(xml.size()), pugi::parse_default, pugi::encoding_utf8);
    if (!result)
        throw StencilFormatError(std::string("Stencil XML is malformed at offset ") + std::to_string(result.offset) +
                                 ": " + result.description());
    // Searches the tree depth first, so the shape may be the root or lie inside other elements.
    // Only the first one found is read; a file of several shapes has to be split before, as
    // shapeTextsOf does.
    const pugi::xml_node shape = doc.find_node([](const pugi::xml_node &n) { return named(n, "shape"); });
    if (!shape)
        throw StencilFormatError("Stencil XML does not contain a <shape>.");
    auto d = std::make_shared<StencilDefinition>();
    // A shape without attributes becomes "stencil", 100 by 100. Sizes that can be read are taken
    // as they are, zero and negative ones included.
    d->name = stencilAttr(shape, "name", QStringLiteral("stencil"));
    d->width = doubleAttr(shape, "w", 100);
    d->height = doubleAttr(shape, "h", 100);
    d->aspect = aspectOf(shape);
    d->background = commandsIn(shape, "background");
    d->foreground = commandsIn(shape, "foreground");
    d->connections = connectionsOf(shape);
    return d;
}

} // namespace zorv::draw
