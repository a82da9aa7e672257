/*
 * Turns CSS declarations into a Style. Inline text is wrapped as one rule and read through a
 * DeclarationVisitor, which collects terms per property; each collected property is then looked up
 * in a sorted table that gives the function writing its value into the Style. These functions
 * leave the conversion of values mostly to ExpressionMapping and differ in what they do with a
 * value that does not convert: some keep the field as it was, others overwrite it. Properties are
 * applied one after another to the same Style, so where a shorthand and a longhand share a field,
 * the order of the map decides the outcome. Terms are views into the source text, which has to
 * live until the Style is built.
 */
#include "zorv_html/css_parser.h"

#include "css_parser_internal.h"
#include "expression_mapping.h"

#include <algorithm>
#include <iterator>

namespace zorv::html {

namespace {

using Terms = CssTermList;
using EM = ExpressionMapping;

// The match is exact and case-sensitive, and operators never match. The kind is not otherwise
// looked at, so a quoted string, stored without its quotes, matches like a bare word.
bool literalIs(const CssTerm& term, const char* text)
{
    return term.isLiteral() && term.text == QLatin1String(text);
}

// Shared by margin and padding. Only plain numbers, lengths, em and rem values reach the
// conversion; percentages, keywords and operators are dropped first.
void applyBox(std::optional<EdgeInsets>& field, const Terms& terms)
{
    Terms lengths;
    for (const CssTerm& term : terms) {
        if (term.kind == CssTermKind::Number || term.kind == CssTermKind::Length || term.kind == CssTermKind::Em
            || term.kind == CssTermKind::Rem)
            lengths.push_back(term);
    }
    const auto sides = EM::expressionToPadding(lengths);
    // Starts from the box set so far, so a side that gets no value below keeps what an earlier
    // declaration gave it.
    EdgeInsets box = field.value_or(EdgeInsets{});
    if (sides[0])
        box.top = *sides[0];
    if (sides[1])
        box.right = *sides[1];
    if (sides[2])
        box.bottom = *sides[2];
    if (sides[3])
        box.left = *sides[3];
    // Stored even when no side got a value, so the field is set after this call in every case.
    field = box;
}

enum class Side { Left, Top, Right, Bottom };

// Changes one side and keeps the other three. When the term is not a usable length the side stays
// as it was, but a field that was unset still becomes a default box.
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

// Sorts the terms into candidates for width, style and colour, then replaces the whole border,
// including sides that an earlier border-left or similar had set. The three tests are independent,
// so the order in which the terms are written does not matter between groups. The lists hold
// pointers into the terms and are only good during this call.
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

// Takes the first width, the first colour and the first style found, in whatever order they are
// written. A part that is absent stays a null pointer and is passed on as such to the width and
// style conversions.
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
    // Works on a copy, so the other three sides keep their values, or the defaults if there was no
    // border yet.
    Border border = style.border.value_or(Border{});
    BorderSide* side = nullptr;
    switch (which) {
    case Side::Left: side = &border.left; break;
    case Side::Top: side = &border.top; break;
    case Side::Right: side = &border.right; break;
    case Side::Bottom: side = &border.bottom; break;
    }
    // Must run before the side is overwritten, since it reads the old colour. With no colour in
    // the terms, an existing border keeps that side's colour, and a new one gets 0xFF000000:
    // "border-left: 1px solid" on a fresh style takes the constant. Width and style have no such
    // fallback and come from this declaration alone.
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

// Gathers every line word, the first colour candidate and the last style word. For "underline
// dotted wavy" the lines hold "underline" and the style becomes Wavy, because the style pointer is
// overwritten at each match.
void applyTextDecoration(Style& style, const Terms& terms)
{
    std::vector<const CssTerm*> lines;
    const CssTerm* colorTerm = nullptr;
    const CssTerm* styleTerm = nullptr;
    for (const CssTerm& term : terms) {
        if (literalIs(term, "none") || literalIs(term, "overline") || literalIs(term, "underline")
            || literalIs(term, "line-through"))
            lines.push_back(&term);
        // The first hex or function term is final: if it does not convert to a colour later on, no
        // other term is tried.
        if (!colorTerm && (term.kind == CssTermKind::HexColor || term.kind == CssTermKind::Function))
            colorTerm = &term;
        if (literalIs(term, "solid") || literalIs(term, "double") || literalIs(term, "dashed")
            || literalIs(term, "dotted") || literalIs(term, "wavy"))
            styleTerm = &term;
    }
    // The lines are assigned even when none was named, replacing earlier ones, while colour and
    // style below change only if a term supplied them.
    style.textDecoration = EM::expressionToTextDecorationLine(lines);
    if (colorTerm) {
        if (const auto color = EM::expressionToColor(colorTerm))
            style.textDecorationColor = *color;
    }
    if (styleTerm)
        style.textDecorationStyle = textDecorationStyleOf(*styleTerm);
}

// Three passes, so that the result does not depend on word order: the position first, then an
// image, then a marker type. An image ends the search, so "inside square url(a.png)" gives INSIDE
// and the image, and "square" is never looked at.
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
            style.listStyleType = ListStyleType::fromImage(term.text.toString());
            return;
        }
    }
    for (const CssTerm& term : terms) {
        // Only the first literal that is not a position word is tried. The return stands outside
        // the inner test, so a word that does not convert leaves the type unchanged and later
        // words are not considered.
        if (term.isLiteral() && !literalIs(term, "outside") && !literalIs(term, "inside")) {
            if (auto type = EM::expressionToListStyleType(term))
                style.listStyleType = *type;
            return;
        }
    }
}

// A term that is not a colour leaves the earlier value in place.
void setColor(std::optional<Color>& field, const CssTerm& first)
{
    if (auto color = EM::expressionToColor(&first))
        field = *color;
}

// The setters from here on share one signature so that they fit the table below. Those that read
// t[0] rely on declarationsToStyle never passing an empty list, and they ignore any further terms.
void setBackgroundColor(Style& s, const Terms& t) { setColor(s.backgroundColor, t[0]); }
void setTextColor(Style& s, const Terms& t) { setColor(s.color, t[0]); }
// Anything other than "rtl" sets Ltr, overwriting an earlier value.
void setDirection(Style& s, const Terms& t) { s.direction = literalIs(t[0], "rtl") ? TextDirection::Rtl : TextDirection::Ltr; }
void setDisplay(Style& s, const Terms& t) { s.display = EM::expressionToDisplay(t[0]); }
void setFontFamily(Style& s, const Terms& t)
{
    // Only the first family is kept: "Arial, serif" stores "Arial". The text is copied because the
    // term is a view into source text that the Style may outlive.
    if (t[0].isLiteral())
        s.fontFamily = t[0].text.toString();
}
void setFontFeatureSettings(Style& s, const Terms& t) { s.fontFeatureSettings = EM::expressionToFontFeatureSettings(t); }
void setFontSize(Style& s, const Terms& t)
{
    if (auto size = EM::expressionToFontSize(t[0]))
        s.fontSize = *size;
}
void setFontStyle(Style& s, const Terms& t)
{
    // Every other value, known or not, resets the style to Normal.
    s.fontStyle = literalIs(t[0], "italic") || literalIs(t[0], "oblique") ? FontStyle::Italic : FontStyle::Normal;
}
void setFontWeight(Style& s, const Terms& t) { s.fontWeight = EM::expressionToFontWeight(t[0]); }
void setHeight(Style& s, const Terms& t)
{
    if (auto length = EM::expressionToPaddingLength(t[0]))
        s.height = *length;
}
void setWidth(Style& s, const Terms& t)
{
    if (auto length = EM::expressionToPaddingLength(t[0]))
        s.width = *length;
}
void setLineHeight(Style& s, const Terms& t) { s.lineHeight = EM::expressionToLineHeight(t[0]); }
void setListStyleImage(Style& s, const Terms& t)
{
    // Writes the same field as list-style-type, so whichever of the two is applied later wins.
    if (t[0].kind == CssTermKind::Url)
        s.listStyleType = ListStyleType::fromImage(t[0].text.toString());
}
void setListStylePosition(Style& s, const Terms& t)
{
    // Any other word leaves the position as it was.
    if (literalIs(t[0], "outside"))
        s.listStylePosition = ListStylePosition::OUTSIDE;
    else if (literalIs(t[0], "inside"))
        s.listStylePosition = ListStylePosition::INSIDE;
}
void setListStyleType(Style& s, const Terms& t)
{
    if (!t[0].isLiteral())
        return;
    if (auto type = EM::expressionToListStyleType(t[0]))
        s.listStyleType = *type;
}
void setMargin(Style& s, const Terms& t) { applyBox(s.margin, t); }
void setPadding(Style& s, const Terms& t) { applyBox(s.padding, t); }
void setMarginLeft(Style& s, const Terms& t) { applyBoxSide(s.margin, Side::Left, t[0]); }
void setMarginRight(Style& s, const Terms& t) { applyBoxSide(s.margin, Side::Right, t[0]); }
void setMarginTop(Style& s, const Terms& t) { applyBoxSide(s.margin, Side::Top, t[0]); }
void setMarginBottom(Style& s, const Terms& t) { applyBoxSide(s.margin, Side::Bottom, t[0]); }
void setPaddingLeft(Style& s, const Terms& t) { applyBoxSide(s.padding, Side::Left, t[0]); }
void setPaddingRight(Style& s, const Terms& t) { applyBoxSide(s.padding, Side::Right, t[0]); }
void setPaddingTop(Style& s, const Terms& t) { applyBoxSide(s.padding, Side::Top, t[0]); }
void setPaddingBottom(Style& s, const Terms& t) { applyBoxSide(s.padding, Side::Bottom, t[0]); }
void setBorderLeft(Style& s, const Terms& t) { applyBorderSide(s, Side::Left, t); }
void setBorderRight(Style& s, const Terms& t) { applyBorderSide(s, Side::Right, t); }
void setBorderTop(Style& s, const Terms& t) { applyBorderSide(s, Side::Top, t); }
void setBorderBottom(Style& s, const Terms& t) { applyBorderSide(s, Side::Bottom, t); }
void setTextAlign(Style& s, const Terms& t) { s.textAlign = EM::expressionToTextAlign(t[0]); }
void setTextDecorationColor(Style& s, const Terms& t) { setColor(s.textDecorationColor, t[0]); }
void setTextDecorationLine(Style& s, const Terms& t)
{
    // Operators are filtered out here, so the conversion sees literals only.
    std::vector<const CssTerm*> literals;
    for (const CssTerm& term : t) {
        if (term.isLiteral())
            literals.push_back(&term);
    }
    s.textDecoration = EM::expressionToTextDecorationLine(literals);
}
void setTextDecorationStyle(Style& s, const Terms& t)
{
    if (t[0].isLiteral())
        s.textDecorationStyle = textDecorationStyleOf(t[0]);
}
void setTextShadow(Style& s, const Terms& t) { s.textShadow = EM::expressionToTextShadow(t); }
void setTextTransform(Style& s, const Terms& t)
{
    // An operator leaves the field alone, whereas any unlisted word, such as "none", resets it to
    // none.
    if (!t[0].isLiteral())
        return;
    const QStringView word = t[0].text;
    if (word == QLatin1String("uppercase"))
        s.textTransform = TextTransform::uppercase;
    else if (word == QLatin1String("lowercase"))
        s.textTransform = TextTransform::lowercase;
    else if (word == QLatin1String("capitalize"))
        s.textTransform = TextTransform::capitalize;
    else
        s.textTransform = TextTransform::none;
}

using Rule = void (*)(Style&, const Terms&);

struct PropertyRule {
    const char* property;
    Rule apply;
};

// Sorted by property name, for a binary search.
constexpr PropertyRule propertyRules[] = {
    {"background-color", setBackgroundColor},
    {"border", applyBorder},
    {"border-bottom", setBorderBottom},
    {"border-left", setBorderLeft},
    {"border-right", setBorderRight},
    {"border-top", setBorderTop},
    {"color", setTextColor},
    {"direction", setDirection},
    {"display", setDisplay},
    {"font-family", setFontFamily},
    {"font-feature-settings", setFontFeatureSettings},
    {"font-size", setFontSize},
    {"font-style", setFontStyle},
    {"font-weight", setFontWeight},
    {"height", setHeight},
    {"line-height", setLineHeight},
    {"list-style", applyListStyle},
    {"list-style-image", setListStyleImage},
    {"list-style-position", setListStylePosition},
    {"list-style-type", setListStyleType},
    {"margin", setMargin},
    {"margin-bottom", setMarginBottom},
    {"margin-left", setMarginLeft},
    {"margin-right", setMarginRight},
    {"margin-top", setMarginTop},
    {"padding", setPadding},
    {"padding-bottom", setPaddingBottom},
    {"padding-left", setPaddingLeft},
    {"padding-right", setPaddingRight},
    {"padding-top", setPaddingTop},
    {"text-align", setTextAlign},
    {"text-decoration", applyTextDecoration},
    {"text-decoration-color", setTextDecorationColor},
    {"text-decoration-line", setTextDecorationLine},
    {"text-decoration-style", setTextDecorationStyle},
    {"text-shadow", setTextShadow},
    {"text-transform", setTextTransform},
    {"width", setWidth},
};

// Property names are matched exactly.
Rule ruleFor(QStringView property)
{
    const auto* end = std::end(propertyRules);
    // Finds the first entry not less than the name. This works only while the table stays in the
    // order of this comparison, so a new property must be inserted at its sorted place or lookups
    // may miss it.
    const auto* found = std::lower_bound(std::begin(propertyRules), end, property,
                                         [](const PropertyRule& rule, QStringView name) {
                                             return QLatin1String(rule.property).compare(name) < 0;
                                         });
    // The search gives a position, not a match: "font" lands on "font-family", and this test turns
    // that into a null result.
    if (found == end || QLatin1String(found->property) != property)
        return nullptr;
    return found->apply;
}

// Passed to DeclarationVisitor as its filter, so what is collected and what can be applied follow
// from the same table.
bool hasRule(QStringView property)
{
    return ruleFor(property) != nullptr;
}

}  // namespace

// Applies properties in map order, so with "margin-left" ahead of "margin" the shorthand can
// overwrite the side, and the other way round the side wins. A repeated property keeps the place
// of its first appearance.
Style declarationsToStyle(const CssDeclarationMap& declarations)
{
    // Fields are written directly, so the constructor's alignment rule does not run here.
    Style style;
    for (const auto& [property, terms] : declarations) {
        // The setters index the first term without checking, so this test has to come before the
        // call.
        if (terms.empty())
            continue;
        if (const Rule rule = ruleFor(property))
            rule(style, terms);
    }
    return style;
}

// Returns no value when reading reports any message, even if other declarations were read well.
// Text that reads without messages but holds nothing a rule maps gives a default Style instead, so
// callers can tell the two apart.
std::optional<Style> inlineCssToStyle(const QString& text)
{
    // Read as the rule "*{...}": a "}" in the text closes it early and what follows forms
    // rules of other selectors, which are read (for errors) and not used. Only what a rule
    // maps is collected, declaration by declaration, as views into the text.
    CssSource source(QStringLiteral("*{") + text + QLatin1Char('}'));
    // The collected terms point into the source, which is declared first and so outlives the
    // visitor and the map.
    DeclarationVisitor visitor(QStringLiteral("*"), hasRule);
    if (!readCssStyleSheet(source, visitor).isEmpty())
        return std::nullopt;
    // Moves the result out of the visitor, so it is taken once, after reading has finished.
    const auto declarations = visitor.takeResult();
    const CssDeclarationMap* universal = declarations.find(QStringLiteral("*"));
    // The pointer is null when nothing was stored under "*"; otherwise it points into the local
    // map, which lives until the Style is built.
    return universal ? declarationsToStyle(*universal) : Style();
}

}  // namespace zorv::html
