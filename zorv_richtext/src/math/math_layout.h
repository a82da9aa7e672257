#pragma once
// TeX's math-list rules over the parsed list: boxes of placed glyphs and rules, sized by
// the MATH table's constants of the math font.
#include "math/math_parser.h"

#include <cmath>
#include <vector>

namespace zorv::richtext::math {

struct MathBoxItem {
    bool rule = false;
    bool textFont = false;
    bool bold = false;
    quint32 glyph = 0;
    char32_t cp = 0;
    float size = 0;
    double x = 0, y = 0; // glyph: baseline origin; rule: top-left (y down)
    double w = 0, h = 0; // rule size; glyph: unused
    double inkLeft = 0, inkRight = 0, inkAscent = 0, inkDescent = 0; // glyph ink around the origin
};

struct MathBox {
    double width = 0, height = 0, depth = 0;
    double italic = 0;
    double topAccent = NAN; // where an accent over the box attaches; the middle when unset
    std::vector<MathBoxItem> items;

    // Copies the items of the box with its origin at (x, y) of this one, y down.
    void place(const MathBox &box, double x, double y);
};

// Lays out the list in display or text style at the base size; throws MathParseError when
// the math font is missing.
MathBox layoutMath(const MathList &list, bool display, double fontSize);

} // namespace zorv::richtext::math
