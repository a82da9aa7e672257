#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace zorv::html {

// A 32-bit ARGB colour: alpha in bits 24-31, red 16-23, green 8-15, blue 0-7.
struct Color {
    std::uint32_t argb = 0;

    constexpr Color() = default;
    constexpr explicit Color(std::uint32_t value) : argb(value) {}

    constexpr int alpha() const { return int((argb >> 24) & 0xFF); }
    constexpr int red() const { return int((argb >> 16) & 0xFF); }
    constexpr int green() const { return int((argb >> 8) & 0xFF); }
    constexpr int blue() const { return int(argb & 0xFF); }

    bool operator==(const Color&) const = default;
};

enum class TextDirection { Ltr, Rtl };
enum class FontStyle { Normal, Italic };
enum class Display { BLOCK, INLINE, INLINE_BLOCK, LIST_ITEM, NONE };
enum class ListStylePosition { OUTSIDE, INSIDE };
enum class TextAlign { Left, Right, Center, Justify, Start, End };
enum class TextDecorationStyle { Solid, Double, Dotted, Dashed, Wavy };
enum class TextTransform { uppercase, lowercase, capitalize, none };
enum class VerticalAlign { SUB, SUPER };
enum class WhiteSpace { PRE };
enum class BorderStyle { None, Solid };
enum class Alignment { CenterLeft, Center };

// Font weight 100 to 900 in steps of 100; 700 is bold.
using FontWeight = int;

// None, or any union of underline, overline and line-through.
struct TextDecoration {
    enum Line : int { NoLine = 0, Underline = 1, Overline = 2, LineThrough = 4 };
    int lines = NoLine;

    static constexpr TextDecoration none() { return {}; }
    static constexpr TextDecoration underline() { return {Underline}; }
    static constexpr TextDecoration overline() { return {Overline}; }
    static constexpr TextDecoration lineThrough() { return {LineThrough}; }

    constexpr bool contains(TextDecoration other) const { return (lines & other.lines) == other.lines; }
    constexpr bool isNone() const { return lines == NoLine; }
    bool operator==(const TextDecoration&) const = default;
};

struct FontFeature {
    QString feature;  // a four-letter tag such as "smcp"
    int value = 1;
    bool operator==(const FontFeature&) const = default;
};

struct Shadow {
    Color color{0xFF000000};
    double offsetX = 0;
    double offsetY = 0;
    double blurRadius = 0;
    bool operator==(const Shadow&) const = default;
};

// Left, top, right, bottom in logical pixels.
struct EdgeInsets {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;

    static constexpr EdgeInsets fromLTRB(double l, double t, double r, double b) { return {l, t, r, b}; }
    static constexpr EdgeInsets all(double v) { return {v, v, v, v}; }
    bool operator==(const EdgeInsets&) const = default;
};

struct BorderSide {
    Color color{0xFF000000};
    double width = 0;
    BorderStyle style = BorderStyle::None;

    // Width 0, style none: a side that draws nothing.
    static constexpr BorderSide empty() { return {}; }
    bool operator==(const BorderSide&) const = default;
};

struct Border {
    BorderSide top;
    BorderSide right;
    BorderSide bottom;
    BorderSide left;
    bool operator==(const Border&) const = default;
};

// `units` is "" for logical pixels, "em" (size is the em count), "rem" or "%".
// A negative size is a factor of the inherited size (150% is -1.5).
struct FontSize {
    std::optional<double> size;
    QString units;

    static FontSize em(std::optional<double> e) { return {e, QStringLiteral("em")}; }
    static FontSize rem(double r) { return {r * 16 - 2, QStringLiteral("rem")}; }
    static FontSize percent(int p) { return {p / -100.0, QStringLiteral("%")}; }

    static FontSize xxSmall() { return {7.875, {}}; }
    static FontSize xSmall() { return {8.75, {}}; }
    static FontSize small() { return {11.375, {}}; }
    static FontSize medium() { return {14.0, {}}; }
    static FontSize large() { return {15.75, {}}; }
    static FontSize xLarge() { return {21.0, {}}; }
    static FontSize xxLarge() { return {28.0, {}}; }

    bool operator==(const FontSize&) const = default;
};

// A multiple of the font size, except where a CSS length was given.
struct LineHeight {
    std::optional<double> size;

    static constexpr double normalSize = 1.2;
    static LineHeight normal() { return {normalSize}; }
    static LineHeight percent(double p) { return {p / 100.0 * 1.2}; }
    static LineHeight em(double e) { return {e * 1.2}; }

    bool operator==(const LineHeight&) const = default;
};

// A list marker ("DISC" ... "UPPER_ROMAN", type "marker") or an image marker (the URL, type "image").
struct ListStyleType {
    QString text;
    QString type;

    static ListStyleType marker(const QString& name) { return {name, QStringLiteral("marker")}; }
    static ListStyleType fromImage(const QString& url) { return {url, QStringLiteral("image")}; }
    bool operator==(const ListStyleType&) const = default;
};

// The parts of a UI text style that a style can be taken from (the tree root's style).
struct TextStyle {
    std::optional<Color> backgroundColor;
    std::optional<Color> color;
    std::optional<TextDecoration> decoration;
    std::optional<Color> decorationColor;
    std::optional<TextDecorationStyle> decorationStyle;
    std::optional<double> decorationThickness;
    std::optional<QString> fontFamily;
    std::optional<std::vector<FontFeature>> fontFeatures;
    std::optional<FontStyle> fontStyle;
    std::optional<FontWeight> fontWeight;
    std::optional<double> letterSpacing;
    std::optional<std::vector<Shadow>> shadows;
    std::optional<double> wordSpacing;
    std::optional<double> fontSize;
    std::optional<double> height;  // line height as a multiple of the font size
};

// Every field of a style, in declaration order. Adding a field here adds it to
// Style, StylePatch, copyWith and merge.
#define ZORV_HTML_STYLE_FIELDS(X)                          \
    X(Color, backgroundColor)                              \
    X(Color, color)                                        \
    X(TextDirection, direction)                            \
    X(Display, display)                                    \
    X(QString, fontFamily)                                 \
    X(std::vector<FontFeature>, fontFeatureSettings)       \
    X(FontSize, fontSize)                                  \
    X(FontStyle, fontStyle)                                \
    X(FontWeight, fontWeight)                              \
    X(double, height)                                      \
    X(double, letterSpacing)                               \
    X(ListStyleType, listStyleType)                        \
    X(ListStylePosition, listStylePosition)                \
    X(EdgeInsets, padding)                                 \
    X(EdgeInsets, margin)                                  \
    X(TextAlign, textAlign)                                \
    X(TextDecoration, textDecoration)                      \
    X(Color, textDecorationColor)                          \
    X(TextDecorationStyle, textDecorationStyle)            \
    X(double, textDecorationThickness)                     \
    X(std::vector<Shadow>, textShadow)                     \
    X(VerticalAlign, verticalAlign)                        \
    X(WhiteSpace, whiteSpace)                              \
    X(double, width)                                       \
    X(double, wordSpacing)                                 \
    X(LineHeight, lineHeight)                              \
    X(QString, before)                                     \
    X(QString, after)                                      \
    X(Border, border)                                      \
    X(Alignment, alignment)                                \
    X(TextTransform, textTransform)

#define ZORV_HTML_STYLE_DECLARE_FIELD(type, name) std::optional<type> name;

// The named arguments of the Style constructor and of copyWith: unset means "not given".
struct StylePatch {
    ZORV_HTML_STYLE_FIELDS(ZORV_HTML_STYLE_DECLARE_FIELD)
};

// The style record of a node of the styled tree. Every field may be unset.
class Style {
public:
    // A plain style: transparent background, text transform none, everything else unset.
    Style();
    // The given fields; background and text transform default as for a plain style, and a
    // BLOCK or LIST_ITEM display without alignment gets centre-left alignment.
    explicit Style(const StylePatch& fields);

    ZORV_HTML_STYLE_FIELDS(ZORV_HTML_STYLE_DECLARE_FIELD)

    // Copies the text style's fields; bypasses the constructor, so alignment stays unset.
    static Style fromTextStyle(const TextStyle& textStyle);

    // A new style (through the constructor) with the given fields replaced.
    Style copyWith(const StylePatch& fields) const;
    // Every field set in `other` wins; the rest comes from this style.
    Style merge(const Style& other) const;

    StylePatch toPatch() const;
    QString toString() const { return QStringLiteral("Style"); }

    bool operator==(const Style&) const = default;
};

#undef ZORV_HTML_STYLE_DECLARE_FIELD

// The style of a node of the styled tree. Nodes share style records: copying shares one, a
// node's style is changed by assigning another (a record never changes), and equal styles are
// one record however they were made, so a tree of many nodes holds few of them.
class SharedStyle {
public:
    SharedStyle();  // a plain style
    SharedStyle(const Style& style);
    SharedStyle(Style&& style);

    const Style& get() const { return *m_record; }
    const Style& operator*() const { return *m_record; }
    const Style* operator->() const { return m_record.get(); }
    operator const Style&() const { return *m_record; }

    bool operator==(const SharedStyle& other) const { return m_record == other.m_record || *m_record == *other.m_record; }
    bool operator==(const Style& other) const { return *m_record == other; }

private:
    std::shared_ptr<const Style> m_record;
};

QString toString(ListStylePosition value);
QString toString(TextTransform value);
QString toString(VerticalAlign value);
QString toString(WhiteSpace value);

}  // namespace zorv::html
