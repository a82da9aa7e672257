#pragma once

#include "css_declarations.h"
#include "zorv_html/style.h"

#include <array>
#include <optional>

namespace zorv::html {

// Conversions from CSS value terms to style values. None means "could not read it";
// callers then keep the value they had.
class ExpressionMapping {
public:
    static std::optional<Color> expressionToColor(const CssTerm* term);
    static std::optional<Color> namedColorToColor(QStringView text);
    static std::optional<Color> stringToColor(QStringView text);
    static std::optional<Color> rgbOrRgbaToColor(QStringView text);
    // Opaque black when the arguments do not read.
    static Color hslToRgbToColor(QStringView text);

    static std::optional<double> expressionToPaddingLength(const CssTerm& term);
    // The sides top, right, bottom, left as the box shorthand expands the terms.
    static std::array<std::optional<double>, 4> expressionToPadding(const CssTermList& lengthTerms);
    static Border expressionToBorder(const std::vector<const CssTerm*>& widths,
                                     const std::vector<const CssTerm*>& styles,
                                     const std::vector<const CssTerm*>& colors);
    static double expressionToBorderWidth(const CssTerm* term);
    static BorderStyle expressionToBorderStyle(const CssTerm* term);
    static std::optional<FontSize> expressionToFontSize(const CssTerm& term);
    static FontWeight expressionToFontWeight(const CssTerm& term);
    static std::vector<FontFeature> expressionToFontFeatureSettings(const CssTermList& terms);
    static LineHeight expressionToLineHeight(const CssTerm& term);
    static Display expressionToDisplay(const CssTerm& term);
    static TextAlign expressionToTextAlign(const CssTerm& term);
    static TextDecoration expressionToTextDecorationLine(const std::vector<const CssTerm*>& terms);
    static std::vector<Shadow> expressionToTextShadow(const CssTermList& terms);
    static std::optional<ListStyleType> expressionToListStyleType(const CssTerm& term);

    // Terms that the border shorthands read as widths and styles.
    static bool isBorderWidthTerm(const CssTerm& term);
    static bool isBorderStyleTerm(const CssTerm& term);
};

// The number a term's text reads as; none when it is not a finite decimal number.
std::optional<double> cssNumber(QStringView text);

}  // namespace zorv::html
