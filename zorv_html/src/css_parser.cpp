#include "zorv_html/css_parser.h"

#include "css_parser_internal.h"
#include "expression_mapping.h"

#include <functional>

namespace zorv::html {

namespace {

using Terms = CssTermList;
using EM = ExpressionMapping;

bool literalIs(const CssTerm& term, const char* text)
{
    return term.isLiteral() && term.text == QLatin1String(text);
}

void applyBox(std::optional<EdgeInsets>& field, const Terms& terms)
{
    Terms lengths;
    for (const CssTerm& term : terms) {
        if (term.kind == CssTermKind::Number || term.kind == CssTermKind::Length || term.kind == CssTermKind::Em
            || term.kind == CssTermKind::Rem)
            lengths.push_back(term);
    }
    const auto sides = EM::expressionToPadding(lengths);
    EdgeInsets box = field.value_or(EdgeInsets{});
    if (sides[0])
        box.top = *sides[0];
    if (sides[1])
        box.right = *sides[1];
    if (sides[2])
        box.bottom = *sides[2];
    if (sides[3])
        box.left = *sides[3];
    field = box;
}

enum class Side { Left, Top, Right, Bottom };

void applyBoxSide(std::optional<EdgeInsets>& field, Side side, const CssTerm& first)
{
    EdgeInsets box = field.value_or(EdgeInsets{});
    if (const auto length = EM::expressionToPaddingLength(first)) {
        switch (side) {
        case Side::Left: box.left = *length; break;
        case Side::Top: box.top = *length; break;
        case Side::Right: box.right = *length; break;
        case Side::Bottom: box.bottom = *length; break;
        }
    }
    field = box;
}

void applyBorder(Style& style, const Terms& terms)
{
    std::vector<const CssTerm*> widths, styles, colors;
    for (const CssTerm& term : terms) {
        if (term.isLiteral() && EM::isBorderWidthTerm(term))
            widths.push_back(&term);
        if (EM::isBorderStyleTerm(term))
            styles.push_back(&term);
        if (EM::expressionToColor(&term))
            colors.push_back(&term);
    }
    style.border = EM::expressionToBorder(widths, styles, colors);
}

void applyBorderSide(Style& style, Side which, const Terms& terms)
{
    const CssTerm* widthTerm = nullptr;
    const CssTerm* colorTerm = nullptr;
    const CssTerm* styleTerm = nullptr;
    std::optional<Color> color;
    for (const CssTerm& term : terms) {
        if (!widthTerm && term.isLiteral() && EM::isBorderWidthTerm(term))
            widthTerm = &term;
        if (!colorTerm) {
            if (auto c = EM::expressionToColor(&term)) {
                colorTerm = &term;
                color = c;
            }
        }
        if (!styleTerm && EM::isBorderStyleTerm(term))
            styleTerm = &term;
    }
    Border border = style.border.value_or(Border{});
    BorderSide* side = nullptr;
    switch (which) {
    case Side::Left: side = &border.left; break;
    case Side::Top: side = &border.top; break;
    case Side::Right: side = &border.right; break;
    case Side::Bottom: side = &border.bottom; break;
    }
    const Color sideColor = color.value_or(style.border ? side->color : Color(0xFF000000));
    *side = BorderSide{sideColor, EM::expressionToBorderWidth(widthTerm), EM::expressionToBorderStyle(styleTerm)};
    style.border = border;
}

// "wavy", "dotted", "dashed" and "double" name their style; any other word is solid.
TextDecorationStyle textDecorationStyleOf(const CssTerm& term)
{
    if (term.text == QLatin1String("wavy"))
        return TextDecorationStyle::Wavy;
    if (term.text == QLatin1String("dotted"))
        return TextDecorationStyle::Dotted;
    if (term.text == QLatin1String("dashed"))
        return TextDecorationStyle::Dashed;
    if (term.text == QLatin1String("double"))
        return TextDecorationStyle::Double;
    return TextDecorationStyle::Solid;
}

void applyTextDecoration(Style& style, const Terms& terms)
{
    std::vector<const CssTerm*> lines;
    const CssTerm* colorTerm = nullptr;
    const CssTerm* styleTerm = nullptr;
    for (const CssTerm& term : terms) {
        if (literalIs(term, "none") || literalIs(term, "overline") || literalIs(term, "underline")
            || literalIs(term, "line-through"))
            lines.push_back(&term);
        if (!colorTerm && (term.kind == CssTermKind::HexColor || term.kind == CssTermKind::Function))
            colorTerm = &term;
        if (literalIs(term, "solid") || literalIs(term, "double") || literalIs(term, "dashed")
            || literalIs(term, "dotted") || literalIs(term, "wavy"))
            styleTerm = &term;
    }
    style.textDecoration = EM::expressionToTextDecorationLine(lines);
    if (colorTerm) {
        if (const auto color = EM::expressionToColor(colorTerm))
            style.textDecorationColor = *color;
    }
    if (styleTerm)
        style.textDecorationStyle = textDecorationStyleOf(*styleTerm);
}

void applyListStyle(Style& style, const Terms& terms)
{
    for (const CssTerm& term : terms) {
        if (literalIs(term, "outside") || literalIs(term, "inside")) {
            style.listStylePosition = term.text == QLatin1String("inside") ? ListStylePosition::INSIDE
                                                                           : ListStylePosition::OUTSIDE;
            break;
        }
    }
    for (const CssTerm& term : terms) {
        if (term.kind == CssTermKind::Url) {
            style.listStyleType = ListStyleType::fromImage(term.text);
            return;
        }
    }
    for (const CssTerm& term : terms) {
        if (term.isLiteral() && !literalIs(term, "outside") && !literalIs(term, "inside")) {
            if (auto type = EM::expressionToListStyleType(term))
                style.listStyleType = *type;
            return;
        }
    }
}

void setColor(std::optional<Color>& field, const CssTerm& first)
{
    if (auto color = EM::expressionToColor(&first))
        field = *color;
}

using Rule = std::function<void(Style&, const Terms&)>;

const QHash<QString, Rule>& rules()
{
    static const QHash<QString, Rule> table = [] {
        QHash<QString, Rule> r;
        r.insert(QStringLiteral("background-color"), [](Style& s, const Terms& t) { setColor(s.backgroundColor, t[0]); });
        r.insert(QStringLiteral("color"), [](Style& s, const Terms& t) { setColor(s.color, t[0]); });
        r.insert(QStringLiteral("direction"), [](Style& s, const Terms& t) {
            s.direction = literalIs(t[0], "rtl") ? TextDirection::Rtl : TextDirection::Ltr;
        });
        r.insert(QStringLiteral("display"), [](Style& s, const Terms& t) { s.display = EM::expressionToDisplay(t[0]); });
        r.insert(QStringLiteral("font-family"), [](Style& s, const Terms& t) {
            if (t[0].isLiteral())
                s.fontFamily = t[0].text;
        });
        r.insert(QStringLiteral("font-feature-settings"),
                 [](Style& s, const Terms& t) { s.fontFeatureSettings = EM::expressionToFontFeatureSettings(t); });
        r.insert(QStringLiteral("font-size"), [](Style& s, const Terms& t) {
            if (auto size = EM::expressionToFontSize(t[0]))
                s.fontSize = *size;
        });
        r.insert(QStringLiteral("font-style"), [](Style& s, const Terms& t) {
            s.fontStyle = literalIs(t[0], "italic") || literalIs(t[0], "oblique") ? FontStyle::Italic
                                                                                   : FontStyle::Normal;
        });
        r.insert(QStringLiteral("font-weight"),
                 [](Style& s, const Terms& t) { s.fontWeight = EM::expressionToFontWeight(t[0]); });
        r.insert(QStringLiteral("height"), [](Style& s, const Terms& t) {
            if (auto length = EM::expressionToPaddingLength(t[0]))
                s.height = *length;
        });
        r.insert(QStringLiteral("width"), [](Style& s, const Terms& t) {
            if (auto length = EM::expressionToPaddingLength(t[0]))
                s.width = *length;
        });
        r.insert(QStringLiteral("line-height"),
                 [](Style& s, const Terms& t) { s.lineHeight = EM::expressionToLineHeight(t[0]); });
        r.insert(QStringLiteral("list-style"), applyListStyle);
        r.insert(QStringLiteral("list-style-image"), [](Style& s, const Terms& t) {
            if (t[0].kind == CssTermKind::Url)
                s.listStyleType = ListStyleType::fromImage(t[0].text);
        });
        r.insert(QStringLiteral("list-style-position"), [](Style& s, const Terms& t) {
            if (literalIs(t[0], "outside"))
                s.listStylePosition = ListStylePosition::OUTSIDE;
            else if (literalIs(t[0], "inside"))
                s.listStylePosition = ListStylePosition::INSIDE;
        });
        r.insert(QStringLiteral("list-style-type"), [](Style& s, const Terms& t) {
            if (!t[0].isLiteral())
                return;
            if (auto type = EM::expressionToListStyleType(t[0]))
                s.listStyleType = *type;
        });
        r.insert(QStringLiteral("margin"), [](Style& s, const Terms& t) { applyBox(s.margin, t); });
        r.insert(QStringLiteral("padding"), [](Style& s, const Terms& t) { applyBox(s.padding, t); });
        const std::pair<const char*, Side> sides[] = {
            {"left", Side::Left}, {"right", Side::Right}, {"top", Side::Top}, {"bottom", Side::Bottom}};
        for (const auto& [name, side] : sides) {
            const Side which = side;
            r.insert(QStringLiteral("margin-") + QLatin1String(name),
                     [which](Style& s, const Terms& t) { applyBoxSide(s.margin, which, t[0]); });
            r.insert(QStringLiteral("padding-") + QLatin1String(name),
                     [which](Style& s, const Terms& t) { applyBoxSide(s.padding, which, t[0]); });
            r.insert(QStringLiteral("border-") + QLatin1String(name),
                     [which](Style& s, const Terms& t) { applyBorderSide(s, which, t); });
        }
        r.insert(QStringLiteral("border"), applyBorder);
        r.insert(QStringLiteral("text-align"),
                 [](Style& s, const Terms& t) { s.textAlign = EM::expressionToTextAlign(t[0]); });
        r.insert(QStringLiteral("text-decoration"), applyTextDecoration);
        r.insert(QStringLiteral("text-decoration-color"),
                 [](Style& s, const Terms& t) { setColor(s.textDecorationColor, t[0]); });
        r.insert(QStringLiteral("text-decoration-line"), [](Style& s, const Terms& t) {
            std::vector<const CssTerm*> literals;
            for (const CssTerm& term : t) {
                if (term.isLiteral())
                    literals.push_back(&term);
            }
            s.textDecoration = EM::expressionToTextDecorationLine(literals);
        });
        r.insert(QStringLiteral("text-decoration-style"), [](Style& s, const Terms& t) {
            if (t[0].isLiteral())
                s.textDecorationStyle = textDecorationStyleOf(t[0]);
        });
        r.insert(QStringLiteral("text-shadow"),
                 [](Style& s, const Terms& t) { s.textShadow = EM::expressionToTextShadow(t); });
        r.insert(QStringLiteral("text-transform"), [](Style& s, const Terms& t) {
            if (!t[0].isLiteral())
                return;
            const QString& word = t[0].text;
            if (word == QLatin1String("uppercase"))
                s.textTransform = TextTransform::uppercase;
            else if (word == QLatin1String("lowercase"))
                s.textTransform = TextTransform::lowercase;
            else if (word == QLatin1String("capitalize"))
                s.textTransform = TextTransform::capitalize;
            else
                s.textTransform = TextTransform::none;
        });
        return r;
    }();
    return table;
}

}  // namespace

Style declarationsToStyle(const CssDeclarationMap& declarations)
{
    // Fields are written directly, so the constructor's alignment rule does not run here.
    Style style;
    for (const auto& [property, terms] : declarations) {
        if (terms.empty())
            continue;
        const auto rule = rules().constFind(property);
        if (rule != rules().constEnd())
            (*rule)(style, terms);
    }
    return style;
}

std::optional<Style> inlineCssToStyle(const QString& text)
{
    // Read as the rule "*{...}": a "}" in the text closes it early and what follows forms
    // rules of other selectors, which are read and not used.
    const CssParseResult parsed = parseCssStyleSheet(QStringLiteral("*{") + text + QLatin1Char('}'));
    if (!parsed.messages.isEmpty())
        return std::nullopt;
    DeclarationVisitor visitor;
    const auto declarations = visitor.getDeclarations(parsed.sheet);
    const CssDeclarationMap* universal = declarations.find(QStringLiteral("*"));
    return universal ? declarationsToStyle(*universal) : Style();
}

}  // namespace zorv::html
