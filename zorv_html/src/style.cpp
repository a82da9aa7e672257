#include "zorv_html/style.h"

namespace zorv::html {

namespace {

void applyAlignmentRule(Style& style)
{
    if (!style.alignment && style.display
        && (*style.display == Display::BLOCK || *style.display == Display::LIST_ITEM)) {
        style.alignment = Alignment::CenterLeft;
    }
}

// Defaults apply to fields that are not given at all.
void applyConstructorRules(Style& style)
{
    if (!style.backgroundColor)
        style.backgroundColor = Color(0x00000000);
    if (!style.textTransform)
        style.textTransform = TextTransform::none;
    applyAlignmentRule(style);
}

}  // namespace

Style::Style()
{
    applyConstructorRules(*this);
}

Style::Style(const StylePatch& fields)
{
#define ZORV_HTML_COPY_FIELD(type, name) name = fields.name;
    ZORV_HTML_STYLE_FIELDS(ZORV_HTML_COPY_FIELD)
#undef ZORV_HTML_COPY_FIELD
    applyConstructorRules(*this);
}

Style Style::fromTextStyle(const TextStyle& textStyle)
{
    Style style;
    style.backgroundColor = textStyle.backgroundColor;
    style.color = textStyle.color;
    style.textDecoration = textStyle.decoration;
    style.textDecorationColor = textStyle.decorationColor;
    style.textDecorationStyle = textStyle.decorationStyle;
    style.textDecorationThickness = textStyle.decorationThickness;
    style.fontFamily = textStyle.fontFamily;
    style.fontFeatureSettings = textStyle.fontFeatures;
    style.fontStyle = textStyle.fontStyle;
    style.fontWeight = textStyle.fontWeight;
    style.letterSpacing = textStyle.letterSpacing;
    style.textShadow = textStyle.shadows;
    style.wordSpacing = textStyle.wordSpacing;
    style.fontSize = FontSize{textStyle.fontSize, QString()};
    style.lineHeight = LineHeight{textStyle.height.value_or(LineHeight::normalSize)};
    style.textTransform = TextTransform::none;
    style.alignment.reset();
    return style;
}

StylePatch Style::toPatch() const
{
    StylePatch patch;
#define ZORV_HTML_COPY_FIELD(type, name) patch.name = name;
    ZORV_HTML_STYLE_FIELDS(ZORV_HTML_COPY_FIELD)
#undef ZORV_HTML_COPY_FIELD
    return patch;
}

Style Style::copyWith(const StylePatch& fields) const
{
    // Every field is passed on (this style's value where none is given), so the
    // constructor's defaults never apply here; its alignment rule does.
    Style result = *this;
#define ZORV_HTML_OVERRIDE_FIELD(type, name) \
    if (fields.name)                         \
        result.name = fields.name;
    ZORV_HTML_STYLE_FIELDS(ZORV_HTML_OVERRIDE_FIELD)
#undef ZORV_HTML_OVERRIDE_FIELD
    applyAlignmentRule(result);
    return result;
}

Style Style::merge(const Style& other) const
{
    return copyWith(other.toPatch());
}

QString toString(ListStylePosition value)
{
    return value == ListStylePosition::OUTSIDE ? QStringLiteral("ListStylePosition.OUTSIDE")
                                               : QStringLiteral("ListStylePosition.INSIDE");
}

QString toString(TextTransform value)
{
    switch (value) {
    case TextTransform::uppercase: return QStringLiteral("TextTransform.uppercase");
    case TextTransform::lowercase: return QStringLiteral("TextTransform.lowercase");
    case TextTransform::capitalize: return QStringLiteral("TextTransform.capitalize");
    case TextTransform::none: break;
    }
    return QStringLiteral("TextTransform.none");
}

QString toString(VerticalAlign value)
{
    return value == VerticalAlign::SUB ? QStringLiteral("VerticalAlign.SUB") : QStringLiteral("VerticalAlign.SUPER");
}

QString toString(WhiteSpace)
{
    return QStringLiteral("WhiteSpace.PRE");
}

}  // namespace zorv::html
