/*
 * Turns parsed CSS terms into the style values of the renderer: colours, box sides, borders,
 * fonts, shadows and list markers. The functions keep no state between calls and choose their
 * result by the kind and text of a term. Numbers go through cssNumber, colours end in one packed
 * ARGB value, and padding and borders share expandSides for the one-to-four-value shorthand.
 * Unreadable input gives either none or a fixed default, depending on the property, so check which
 * one a function uses before changing a caller.
 */
#include "expression_mapping.h"

#include "utils.h"

#include <algorithm>
#include <cmath>

namespace zorv::html {

std::optional<double> cssNumber(QStringView text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

namespace {

// Percentages are left out, so a percent padding does not read as a length.
bool isLengthKind(CssTermKind kind)
{
    return kind == CssTermKind::Number || kind == CssTermKind::Length || kind == CssTermKind::Em
        || kind == CssTermKind::Rem;
}

bool isKeyword(const CssTerm& term, const char* word)
{
    // The comparison is case-sensitive, and a term of another kind with the same text does not
    // match.
    return term.kind == CssTermKind::Keyword && term.text == QLatin1String(word);
}

// Removes every ")" and all white space, then splits at ",".
QStringList functionArguments(QStringView arguments)
{
    QString cleaned;
    cleaned.reserve(arguments.size());
    for (const QChar c : arguments) {
        if (c != u')' && !c.isSpace())
            cleaned += c;
    }
    // Empty parts are kept: "1,,2" gives three parts, and the empty one then fails in cssNumber,
    // so a missing argument is not silently closed up.
    return cleaned.split(u',');
}

int alphaOf(double opacity)
{
    // Rounds to the nearest step, so 0.5 becomes 127.5 and then 128. Clamping first keeps the
    // result within 0 to 255, which the shift into the top byte relies on.
    return int(std::lround(std::clamp(opacity, 0.0, 1.0) * 255));
}

// The CSS order top, right, bottom, left from one to four values; more than four set only the top.
template <typename T>
std::array<std::optional<T>, 4> expandSides(const std::vector<T>& values)
{
    // Two values 4 and 8 give top and bottom 4, right and left 8. An unset entry means that no
    // value was given for that side, which differs from a value that is itself null or none. The
    // empty case must stay separate because the default branch reads values[0].
    switch (values.size()) {
    case 0: return {};
    case 1: return {values[0], values[0], values[0], values[0]};
    case 2: return {values[0], values[1], values[0], values[1]};
    case 3: return {values[0], values[1], values[2], values[1]};
    case 4: return {values[0], values[1], values[2], values[3]};
    default: return {values[0], std::nullopt, std::nullopt, std::nullopt};
    }
}

}  // namespace

std::optional<Color> ExpressionMapping::expressionToColor(const CssTerm* term)
{
    // A null term stands for a value that was not given.
    if (!term)
        return std::nullopt;
    switch (term->kind) {
    case CssTermKind::HexColor: return stringToColor(term->text);
    case CssTermKind::Function:
        if (term->text == QLatin1String("rgb") || term->text == QLatin1String("rgba"))
            return rgbOrRgbaToColor(term->arguments);
        // The two function families fail differently: rgb arguments that do not read give none,
        // while hsl arguments give opaque black, so an hsl term always produces a colour.
        if (term->text == QLatin1String("hsl") || term->text == QLatin1String("hsla"))
            return hslToRgbToColor(term->arguments);
        return std::nullopt;
    case CssTermKind::Operator: return std::nullopt;
    // Every remaining kind is tried as a colour name, not only keywords.
    default: return namedColorToColor(term->text);
    }
}

std::optional<Color> ExpressionMapping::namedColorToColor(QStringView text)
{
    for (const auto& [name, value] : namedColors()) {
        // The table's values are text as well and take the same path as pasted hex colours, so an
        // entry must be in a form that stringToColor reads.
        if (name.compare(text, Qt::CaseInsensitive) == 0)
            return stringToColor(value);
    }
    return std::nullopt;
}

std::optional<Color> ExpressionMapping::stringToColor(QStringView text)
{
    // The digits without the first "#": 3, 4, 6 or 8 of them.
    int nibbles[8];
    int count = 0;
    bool hashSkipped = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // The "#" is optional, so "fff" reads like "#fff". A second "#" falls through to the digit
        // tests and fails there.
        if (u == '#' && !hashSkipped) {
            hashSkipped = true;
            continue;
        }
        int value;
        if (u >= '0' && u <= '9')
            value = u - '0';
        else if (u >= 'a' && u <= 'f')
            value = u - 'a' + 10;
        else if (u >= 'A' && u <= 'F')
            value = u - 'A' + 10;
        else
            return std::nullopt;
        // Must come before the store below, or a ninth digit would be written past the end of the
        // array.
        if (count == 8)
            return std::nullopt;
        nibbles[count++] = value;
    }
    // Pasted colours are CSS colours: red, green, blue, then alpha (#RGB, #RGBA, #RRGGBB, #RRGGBBAA).
    int channels[4] = {0, 0, 0, 0xFF};
    switch (count) {
    case 3:
    case 4:
        // Multiplying by 17 repeats the digit: F becomes 15 * 17 = 255 and A becomes 170, which is
        // 0xAA. With three digits the alpha keeps its preset 0xFF.
        for (int i = 0; i < count; ++i)
            channels[i] = nibbles[i] * 17;
        break;
    case 6:
    case 8:
        // Two digits make one channel: "80" gives 8 * 16 + 0 = 128. With six digits the loop stops
        // before alpha, which stays opaque.
        for (int i = 0; i < count / 2; ++i)
            channels[i] = nibbles[2 * i] * 16 + nibbles[2 * i + 1];
        break;
    default: return std::nullopt;
    }
    // Alpha moves from last place in the text to the top byte: "#F008" has the channels 255, 0, 0,
    // 136 and packs to 0x88FF0000.
    return Color(std::uint32_t(channels[3]) << 24 | std::uint32_t(channels[0]) << 16 | std::uint32_t(channels[1]) << 8
                 | std::uint32_t(channels[2]));
}

std::optional<Color> ExpressionMapping::rgbOrRgbaToColor(QStringView text)
{
    const QStringList components = functionArguments(text);
    std::vector<double> numbers;
    for (const QString& component : components) {
        // One unreadable component rejects the whole colour. That includes percentages, since the
        // sign is still in the text.
        const auto number = cssNumber(component);
        if (!number)
            return std::nullopt;
        numbers.push_back(*number);
    }
    if (numbers.size() != 3 && numbers.size() != 4)
        return std::nullopt;
    // The integer part of each channel, kept to its low 8 bits.
    auto channel = [](double value) {
        // Values wrap instead of being clamped: 300 gives 44 and -1 gives 255. Taking the
        // remainder before the cast keeps huge numbers within the range of int.
        const double low = std::fmod(std::trunc(value), 256.0);
        return std::uint32_t(int(low < 0 ? low + 256 : low)) & 0xFF;
    };
    const double opacity = numbers.size() == 4 ? numbers[3] : 1.0;
    return Color(std::uint32_t(alphaOf(opacity)) << 24 | channel(numbers[0]) << 16 | channel(numbers[1]) << 8
                 | channel(numbers[2]));
}

Color ExpressionMapping::hslToRgbToColor(QStringView text)
{
    const QStringList components = functionArguments(text);
    std::vector<std::optional<double>> values;
    for (qsizetype i = 0; i < components.size(); ++i) {
        const QString& component = components[i];
        // "50%" is stored as 0.5. If the rest is not a number, control falls through to cssNumber,
        // which fails on the sign, so none is stored.
        if (component.contains(u'%')) {
            QString bare = component;
            bare.remove(u'%');
            if (const auto number = cssNumber(bare)) {
                values.push_back(*number * 0.01);
                continue;
            }
        }
        const auto number = cssNumber(component);
        if (i == 0 || component == components[0])
            values.push_back(number);
        else
            values.push_back(number && *number <= 1 ? number : std::nullopt);
    }
    // Must be checked before the values are dereferenced below. An empty argument text ends here
    // too, as it splits into one part that does not read.
    const bool complete = std::all_of(values.begin(), values.end(), [](const auto& v) { return v.has_value(); });
    if (!complete || (values.size() != 3 && values.size() != 4))
        return Color(0xFF000000);

    // The second remainder brings negative angles into range: -120 stays -120, becomes 240 after
    // the addition, and ends as 240 / 360, about 0.667. The result is at least 0 and below 1.
    const double hue = std::fmod(std::fmod(*values[0], 360.0) + 360.0, 360.0) / 360.0;
    const double saturation = std::clamp(*values[1], 0.0, 1.0);
    const double lightness = std::clamp(*values[2], 0.0, 1.0);
    const double opacity = values.size() == 4 ? *values[3] : 1.0;
    // m2 and m1 are the highest and lowest channel levels. Saturation 1 with lightness 0.5 gives
    // m2 = 1 and m1 = 0; saturation 0 makes both equal to the lightness, which is a grey.
    const double m2 = lightness <= 0.5 ? lightness * (saturation + 1) : lightness + saturation - lightness * saturation;
    const double m1 = lightness * 2 - m2;
    // Callers shift the hue by at most a third of a turn, so a single correction by 1 is enough to
    // bring it back into range.
    auto hueToRgb = [m1, m2](double h) {
        if (h < 0)
            h += 1;
        if (h > 1)
            h -= 1;
        if (h * 6 < 1)
            return m1 + (m2 - m1) * h * 6;
        if (h * 2 < 1)
            return m2;
        if (h * 3 < 2)
            return m1 + (m2 - m1) * (2.0 / 3 - h) * 6;
        return m1;
    };
    auto byte = [](double v) { return std::uint32_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    // Red and blue read the same curve a third of a turn ahead of and behind green. Hue 0 with m2
    // = 1 and m1 = 0 gives red 1 and the other two 0.
    return Color(std::uint32_t(alphaOf(opacity)) << 24 | byte(hueToRgb(hue + 1.0 / 3)) << 16 | byte(hueToRgb(hue)) << 8
                 | byte(hueToRgb(hue - 1.0 / 3)));
}

std::optional<double> ExpressionMapping::expressionToPaddingLength(const CssTerm& term)
{
    if (!isLengthKind(term.kind))
        return std::nullopt;
    // The bare number is returned for each accepted kind; em and rem are not scaled here.
    return cssNumber(term.text);
}

std::array<std::optional<double>, 4> ExpressionMapping::expressionToPadding(const CssTermList& lengthTerms)
{
    std::vector<std::optional<double>> values;
    // A term that does not read keeps its place as none. Dropping it would change the count and so
    // the sides that the other values go to.
    for (const CssTerm& term : lengthTerms)
        values.push_back(expressionToPaddingLength(term));
    const auto sides = expandSides(values);
    std::array<std::optional<double>, 4> result;
    for (size_t i = 0; i < 4; ++i) {
        // The outer optional says whether the side was given a term; the inner one, copied here,
        // says whether that term could be read.
        if (sides[i])
            result[i] = *sides[i];
    }
    return result;
}

bool ExpressionMapping::isBorderWidthTerm(const CssTerm& term)
{
    switch (term.kind) {
    case CssTermKind::Number:
    case CssTermKind::Length:
    case CssTermKind::Em:
    case CssTermKind::Rem:
    case CssTermKind::Percentage: return true;
    case CssTermKind::Keyword: return isKeyword(term, "thin") || isKeyword(term, "medium") || isKeyword(term, "thick");
    default: return false;
    }
}

bool ExpressionMapping::isBorderStyleTerm(const CssTerm& term)
{
    static const QStringList keywords = QStringLiteral("dotted dashed solid double groove ridge inset outset none hidden")
                                            .split(u' ');
    return term.isLiteral() && keywords.contains(term.text);
}

double ExpressionMapping::expressionToBorderWidth(const CssTerm* term)
{
    // A missing width counts as "medium", which is also 4.
    if (!term)
        return 4;
    switch (term->kind) {
    case CssTermKind::Number:
    case CssTermKind::Em:
    case CssTermKind::Rem:
    // A number that does not read gives 1, not the 4 used for missing or unknown terms.
    case CssTermKind::Length: return cssNumber(term->text).value_or(1);
    case CssTermKind::Percentage: {
        const auto number = cssNumber(term->text);
        // Percentages become a fraction: 50 gives 0.5.
        return number ? *number / 100 : 4;
    }
    case CssTermKind::Keyword:
        if (term->text == QLatin1String("thin"))
            return 2;
        if (term->text == QLatin1String("thick"))
            return 6;
        return 4;
    default: return 4;
    }
}

BorderStyle ExpressionMapping::expressionToBorderStyle(const CssTerm* term)
{
    if (!term || term->text == QLatin1String("none") || term->text == QLatin1String("hidden"))
        return BorderStyle::None;
    // The other styles are all reduced to a solid line, so "dotted" and "double" look the same
    // from here on.
    return BorderStyle::Solid;
}

Border ExpressionMapping::expressionToBorder(const std::vector<const CssTerm*>& widths,
                                             const std::vector<const CssTerm*>& styles,
                                             const std::vector<const CssTerm*>& colors)
{
    // The three lists expand independently and may differ in length: widths 2 and 4 with the one
    // style "solid" give top and bottom 2, right and left 4, all solid.
    const auto widthSides = expandSides(widths);
    const auto styleSides = expandSides(styles);
    const auto colorSides = expandSides(colors);
    std::array<BorderSide, 4> sides;
    for (size_t i = 0; i < 4; ++i) {
        BorderSide& side = sides[i];
        // A side without a width term gets 1, and one without a style term gets None. This 1
        // applies when no term was given; a null pointer in the list goes to the conversion and
        // gives 4.
        side.width = widthSides[i] ? expressionToBorderWidth(*widthSides[i]) : 1;
        side.style = styleSides[i] ? expressionToBorderStyle(*styleSides[i]) : BorderStyle::None;
        side.color = Color(0xFF000000);
        if (colorSides[i]) {
            // A colour that does not read leaves the black set above.
            if (const auto color = expressionToColor(*colorSides[i]))
                side.color = *color;
        }
    }
    return Border{sides[0], sides[1], sides[2], sides[3]};
}

std::optional<FontSize> ExpressionMapping::expressionToFontSize(const CssTerm& term)
{
    switch (term.kind) {
    case CssTermKind::Number:
    // A number that does not read is passed on as an empty optional inside the FontSize; rem and
    // percentages return none instead.
    case CssTermKind::Length: return FontSize{cssNumber(term.text), QString()};
    case CssTermKind::Em: return FontSize::em(cssNumber(term.text));
    case CssTermKind::Rem: {
        const auto number = cssNumber(term.text);
        return number ? std::optional<FontSize>(FontSize::rem(*number)) : std::nullopt;
    }
    case CssTermKind::Percentage: {
        const auto number = cssNumber(term.text);
        // Only whole percentages are accepted: 120 passes and 87.5 gives none. The size limit
        // keeps the cast to int below within range.
        if (!number || std::trunc(*number) != *number || std::fabs(*number) > 1e9)
            return std::nullopt;
        return FontSize::percent(int(*number));
    }
    case CssTermKind::Keyword: {
        // The sizes are fixed multiples of the 14 for "medium": "x-large" is 1.5 times that, 21,
        // and "xx-large" twice, 28.
        static const std::pair<const char*, double> named[] = {
            {"xx-small", 7.875}, {"x-small", 8.75}, {"small", 11.375}, {"medium", 14.0},
            {"large", 15.75},    {"x-large", 21.0}, {"xx-large", 28.0}};
        for (const auto& [name, size] : named) {
            if (term.text == QLatin1String(name))
                return FontSize{size, QString()};
        }
        return std::nullopt;
    }
    default: return std::nullopt;
    }
}

FontWeight ExpressionMapping::expressionToFontWeight(const CssTerm& term)
{
    if (term.kind == CssTermKind::Number) {
        static const QStringList weights = QStringLiteral("100 200 300 400 500 600 700 800 900").split(u' ');
        // The text itself must match, so "700" is accepted while "650" and "700.0" both fall back
        // to 400.
        return weights.contains(term.text) ? term.text.toInt() : 400;
    }
    if (isKeyword(term, "bold"))
        return 700;
    // "bolder" and "lighter" map to fixed weights; the weight of the parent element plays no part.
    if (isKeyword(term, "bolder"))
        return 900;
    if (isKeyword(term, "lighter"))
        return 200;
    return 400;
}

std::vector<FontFeature> ExpressionMapping::expressionToFontFeatureSettings(const CssTermList& terms)
{
    auto isSwitch = [](const CssTerm& term) {
        return term.isLiteral()
            && (term.text == QLatin1String("on") || term.text == QLatin1String("off") || term.text == QLatin1String("1")
                || term.text == QLatin1String("0"));
    };
    std::vector<FontFeature> features;
    for (size_t i = 0; i < terms.size(); ++i) {
        const CssTerm& term = terms[i];
        // Switches are skipped here because the name before them has already looked ahead to its
        // value. A switch without a name is ignored.
        if (!term.isLiteral() || isSwitch(term))
            continue;
        // A name without a switch is on: the terms liga, off, kern give liga 0 and kern 1.
        FontFeature feature{term.text.toString(), 1};
        if (i + 1 < terms.size() && isSwitch(terms[i + 1])) {
            const QStringView value = terms[i + 1].text;
            feature.value = value == QLatin1String("on") || value == QLatin1String("1") ? 1 : 0;
        }
        // The list is searched so that a repeated feature is stored once, at its first position.
        if (std::find(features.begin(), features.end(), feature) == features.end())
            features.push_back(feature);
    }
    return features;
}

LineHeight ExpressionMapping::expressionToLineHeight(const CssTerm& term)
{
    const auto number = cssNumber(term.text);
    switch (term.kind) {
    // A plain number is a multiple of the font size, so 1.5 and 1.5em give the same result.
    case CssTermKind::Number:
    case CssTermKind::Em:
    case CssTermKind::Rem: return number ? LineHeight::em(*number) : LineHeight::normal();
    case CssTermKind::Percentage: return number ? LineHeight::percent(*number) : LineHeight::normal();
    // An unreadable length is handed on as none here, whereas the other kinds fall back to
    // normal().
    case CssTermKind::Length: return LineHeight{number};
    default: return LineHeight::normal();
    }
}

Display ExpressionMapping::expressionToDisplay(const CssTerm& term)
{
    if (isKeyword(term, "block"))
        return Display::BLOCK;
    if (isKeyword(term, "inline-block"))
        return Display::INLINE_BLOCK;
    if (isKeyword(term, "list-item"))
        return Display::LIST_ITEM;
    if (isKeyword(term, "none"))
        return Display::NONE;
    // Unknown words such as "flex", and terms that are not keywords, count as inline.
    return Display::INLINE;
}

TextAlign ExpressionMapping::expressionToTextAlign(const CssTerm& term)
{
    if (isKeyword(term, "center"))
        return TextAlign::Center;
    if (isKeyword(term, "left"))
        return TextAlign::Left;
    if (isKeyword(term, "right"))
        return TextAlign::Right;
    if (isKeyword(term, "justify"))
        return TextAlign::Justify;
    if (isKeyword(term, "end"))
        return TextAlign::End;
    // Reached by "start" and by everything not matched above.
    return TextAlign::Start;
}

// The pointers are read without a test, so the list must not contain null. Lines combine:
// "underline overline" sets both flags.
TextDecoration ExpressionMapping::expressionToTextDecorationLine(const std::vector<const CssTerm*>& terms)
{
    TextDecoration result;
    for (const CssTerm* term : terms) {
        if (term->text == QLatin1String("underline"))
            result.lines |= TextDecoration::Underline;
        else if (term->text == QLatin1String("overline"))
            result.lines |= TextDecoration::Overline;
        else if (term->text == QLatin1String("line-through"))
            result.lines |= TextDecoration::LineThrough;
        else
            return TextDecoration::none();  // any other word (with "none") cancels every line
    }
    return result;
}

std::vector<Shadow> ExpressionMapping::expressionToTextShadow(const CssTermList& terms)
{
    std::vector<Shadow> shadows;
    auto flush = [&shadows](const std::vector<const CssTerm*>& slots, const CssTerm* colorTerm) {
        // Two offsets are the least a shadow needs. This also drops the empty groups that a stray
        // comma leaves.
        if (slots.size() < 2 || !slots[0]->isLiteral() || !slots[1]->isLiteral())
            return;
        // An offset that is not a number (a colour name, a function) makes no shadow.
        const auto x = cssNumber(slots[0]->text);
        const auto y = cssNumber(slots[1]->text);
        if (!x || !y)
            return;
        Shadow shadow;
        shadow.offsetX = *x;
        shadow.offsetY = *y;
        // A third term that is no number gives a blur of 0 and does not cost the shadow.
        shadow.blurRadius = slots.size() > 2 && slots[2]->isLiteral() ? cssNumber(slots[2]->text).value_or(0) : 0;
        shadow.color = Color(0xFF000000);
        if (colorTerm) {
            if (const auto color = stringToColor(colorTerm->text))
                shadow.color = *color;
        }
        if (std::find(shadows.begin(), shadows.end(), shadow) == shadows.end())
            shadows.push_back(shadow);
    };
    // The slots and the colour point into the caller's terms and are emptied at each comma. For "2
    // 3 4 #f00, 1 1" the first flush sees offsets 2 and 3, blur 4 and red; the second sees offsets
    // 1 and 1, blur 0 and black.
    std::vector<const CssTerm*> slots;
    const CssTerm* colorTerm = nullptr;
    for (const CssTerm& term : terms) {
        if (term.kind == CssTermKind::Operator && term.text == QLatin1String(",")) {
            flush(slots, colorTerm);
            slots.clear();
            colorTerm = nullptr;
        } else if (term.kind == CssTermKind::HexColor) {
            // Hex colours stay out of the slots, so they may stand before or after the offsets.
            colorTerm = &term;
        } else if (slots.size() < 3) {
            slots.push_back(&term);
        } else {
            // Further terms overwrite the third slot, so the last one is tried as the blur.
            slots[2] = &term;
        }
    }
    // No comma follows the last shadow, so it would be lost without this call.
    flush(slots, colorTerm);
    return shadows;
}

std::optional<ListStyleType> ExpressionMapping::expressionToListStyleType(const CssTerm& term)
{
    // Image addresses must be handled before the keyword test, which rejects every other kind.
    if (term.kind == CssTermKind::Url)
        return ListStyleType::fromImage(term.text.toString());
    if (term.kind != CssTermKind::Keyword)
        return std::nullopt;
    static const std::pair<const char*, const char*> markers[] = {
        {"disc", "DISC"},           {"circle", "CIRCLE"},           {"decimal", "DECIMAL"},
        {"lower-alpha", "LOWER_ALPHA"}, {"lower-latin", "LOWER_LATIN"}, {"lower-roman", "LOWER_ROMAN"},
        {"square", "SQUARE"},       {"upper-alpha", "UPPER_ALPHA"}, {"upper-latin", "UPPER_LATIN"},
        {"upper-roman", "UPPER_ROMAN"}};
    for (const auto& [keyword, name] : markers) {
        if (term.text == QLatin1String(keyword))
            return ListStyleType::marker(QLatin1String(name));
    }
    return std::nullopt;
}

}  // namespace zorv::html
