#pragma once
// LaTeX math typesetting: a parser for the LaTeX math subset and TeX's math-list rules
// driven by the OpenType MATH table of Latin Modern Math; \text (and characters the math
// font lacks) in Noto Sans CJK. Qt Core and Gui only, for the rich-text editor, the block
// editor and mind maps.
//
// Sources come from documents that other devices write, so the typesetter bounds what a
// source can make it do: the nesting of groups, arguments and environments, the number of
// macro expansions, the tokens read and expanded, the explicit sizes and the parts of a
// stretched delimiter. A source
// past a bound is refused like one that does not parse.
#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>
#include <vector>

class QImage;
class QPainter;

namespace zorv::richtext {

enum class MathStyle { display, text };

struct MathTypesetOptions {
    MathStyle style = MathStyle::display;
    double fontSize = 14; // logical pixels of the base size
    int maxExpand = 1000; // macro expansions before the source is refused
};

// Bounds on what one source may ask for.
inline constexpr int kMathMaxNesting = 128;           // groups, arguments, environments, \left
inline constexpr int kMathMaxTokens = 100000;         // tokens read and made by macro expansion
inline constexpr double kMathMaxExplicitEm = 100;     // \hspace, \kern, \rule: at most this many em
inline constexpr int kMathMaxAssemblyRepeats = 256;   // extender parts of one stretched delimiter

// One thing the typesetter placed, in the formula's coordinates: x from the left edge, y
// down from the baseline.
struct MathPlacedItem {
    enum class Kind { glyph, rule };
    Kind kind = Kind::glyph;
    char32_t codepoint = 0;  // the character a glyph shows (its base character for size variants)
    quint32 glyphIndex = 0;  // in its font
    bool textFont = false;   // drawn with the text font
    bool bold = false;       // the text font's bold face
    double fontSize = 0;     // pixels
    QPointF origin;          // a glyph's baseline origin; a rule's top-left
    QRectF rect;             // a glyph's ink box; a rule's box
};

class MathFormula {
public:
    bool isValid() const { return _error.isEmpty(); }
    const QString &errorMessage() const { return _error; }
    double width() const { return _width; }
    double ascent() const { return _ascent; }   // above the baseline
    double descent() const { return _descent; } // below it
    double height() const { return _ascent + _descent; }
    const std::vector<MathPlacedItem> &items() const { return _items; }

    // Draws with the top-left of the formula's box at the point. On a raster painter without
    // scaling or rotation the formula is drawn from a picture of it kept for the colour and
    // pixel ratio it was last drawn in.
    void paint(QPainter &painter, const QPointF &topLeft, const QColor &color) const;
    // The formula on a transparent image, one image pixel per logical pixel times the ratio.
    QImage toImage(const QColor &color, double devicePixelRatio = 1) const;

private:
    friend struct MathFormulaBuilder;
    struct Picture;
    void paintGlyphs(QPainter &painter, const QPointF &topLeft, const QColor &color) const;
    std::shared_ptr<Picture> _picture; // made with the formula; its contents change as it is drawn
    QString _error;
    double _width = 0;
    double _ascent = 0;
    double _descent = 0;
    std::vector<MathPlacedItem> _items;
};
using MathFormulaPtr = std::shared_ptr<const MathFormula>;

// Typesets the source; a formula that is not valid carries the parse error.
MathFormulaPtr typesetMath(const QString &source, const MathTypesetOptions &options = {});
// The same, kept by source, style and size (the default expansion limit), so that
// repaints and layouts of unchanged formulas do not typeset again.
MathFormulaPtr cachedMath(const QString &source, MathStyle style, double fontSize);
int cachedMathCount();
void clearMathCache();

// The font file the typesetter reads; empty when it is not installed.
QString mathFontPath();

} // namespace zorv::richtext
