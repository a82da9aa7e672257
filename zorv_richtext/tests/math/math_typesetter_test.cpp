// The typesetter's boxes against the MATH constants of Latin Modern Math, read here
// straight from the font through HarfBuzz; pictures at sample pixels; parse errors; and
// the bounds on what a source may ask for.
#include "zorv_richtext/math/math_typesetter.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QRawFont>

#include <hb-ot.h>

#include <cmath>

namespace zorv::richtext::test {
namespace {

// The font's own numbers, independent of the typesetter.
struct LatinModernMath {
    // Created in this order, each from the one before it; the constructor fills all three and the
    // destructor gives up one reference for each.
    hb_blob_t *blob = nullptr;
    hb_face_t *face = nullptr;
    hb_font_t *font = nullptr;
    // Units per em; the value here is replaced by the face's own figure in the constructor.
    double upem = 1000;

    // The font's scale is set to its units per em, so HarfBuzz hands back plain font units. The
    // helpers below turn these into pixels with size / upem: with 1000 units per em, an advance of
    // 500 at size 20 is 10 pixels. Another scale would throw off every length below, but not the
    // percentages.
    LatinModernMath() {
        blob = hb_blob_create_from_file(mathFontPath().toLocal8Bit().constData());
        face = hb_face_create(blob, 0);
        font = hb_font_create(face);
        upem = hb_face_get_upem(face);
        hb_font_set_scale(font, int(upem), int(upem));
    }
    // Released in the reverse order of creation, one destroy call for each create call.
    ~LatinModernMath() {
        hb_font_destroy(font);
        hb_face_destroy(face);
        hb_blob_destroy(blob);
    }
    // For constants that are lengths. The double size is multiplied in first, so the division by
    // upem keeps its fraction.
    double c(hb_ot_math_constant_t which, double size) const {
        return hb_ot_math_get_constant(font, which) * size / upem;
    }
    // Percentage constants are plain numbers that do not depend on the font's scale, so they must
    // not go through c(): 70 becomes 0.7 here.
    double percent(hb_ot_math_constant_t which) const { return hb_ot_math_get_constant(font, which) / 100.0; }
    // The glyph the character map gives for a code point, never a larger variant. Tests compare
    // against it to see whether the typesetter chose another size. A character the font lacks
    // leaves g at 0, the missing glyph.
    quint32 glyph(char32_t cp) const {
        hb_codepoint_t g = 0;
        hb_font_get_nominal_glyph(font, cp, &g);
        return g;
    }
    // Width of the nominal glyph only; it does not fit a stretched or display-size variant of the
    // same character.
    double advance(char32_t cp, double size) const { return hb_font_get_glyph_h_advance(font, glyph(cp)) * size / upem; }
    double italic(char32_t cp, double size) const {
        return hb_ot_math_get_glyph_italics_correction(font, glyph(cp)) * size / upem;
    }
    // Takes a glyph index, not a code point, because a placed accent may be a variant that no code
    // point maps to. HarfBuzz returns half the advance width for a glyph without an attachment
    // point of its own.
    double topAccent(quint32 g, double size) const {
        return hb_ot_math_get_glyph_top_accent_attachment(font, g) * size / upem;
    }
    // Height of the ink above the baseline, and 0 when all of it lies below. The zeroed extents
    // give 0 as well if the glyph has none.
    double inkAscent(char32_t cp, double size) const {
        hb_glyph_extents_t e{};
        hb_font_get_glyph_extents(font, glyph(cp), &e);
        return std::max(0, e.y_bearing) * size / upem;
    }
    // HarfBuzz measures upwards, so a glyph's height is negative and y_bearing + height is its
    // lower edge. With a bearing of 431 and a height of -636 the edge is at -205, a descent of 205
    // units. Ink that ends above the baseline gives 0.
    double inkDescent(char32_t cp, double size) const {
        hb_glyph_extents_t e{};
        hb_font_get_glyph_extents(font, glyph(cp), &e);
        return std::max(0, -(e.y_bearing + e.height)) * size / upem;
    }
};

// Loaded on first use and shared by all tests. The fixture's SetUp has checked the font path by
// then, so the constructor does not run with an empty path.
const LatinModernMath &lm() {
    static LatinModernMath font;
    return font;
}

// A plain letter in math comes out as its mathematical italic character, so tests look for these
// code points and not for 'x' or 'a'. Digits and signs such as '+' keep their own.
constexpr char32_t kItalicX = 0x1D465;
constexpr char32_t kItalicA = 0x1D44E;
constexpr char32_t kItalicB = 0x1D44F;
constexpr char32_t kItalicI = 0x1D456;
constexpr char32_t kItalicY = 0x1D466;

// Keeps the order of items(), which callers rely on when they index the result. One character can
// give several items, either because it occurs more than once or because a tall delimiter is
// assembled from parts.
std::vector<MathPlacedItem> glyphsOf(const MathFormula &f, char32_t cp) {
    std::vector<MathPlacedItem> out;
    for (const MathPlacedItem &item : f.items())
        if (item.kind == MathPlacedItem::Kind::glyph && item.codepoint == cp)
            out.push_back(item);
    return out;
}

// For characters that must occur exactly once. A wrong count is recorded as a failure, but the
// test goes on with the first match or a default item, so a missing glyph usually brings further
// failures after this one.
MathPlacedItem oneGlyph(const MathFormula &f, char32_t cp) {
    const auto all = glyphsOf(f, cp);
    EXPECT_EQ(all.size(), 1u) << "U+" << std::hex << unsigned(cp);
    return all.empty() ? MathPlacedItem{} : all.front();
}

// Rules are the filled bars: fraction lines, the bar of a radical, overlines and the lines of an
// array.
std::vector<MathPlacedItem> rulesOf(const MathFormula &f) {
    std::vector<MathPlacedItem> out;
    for (const MathPlacedItem &item : f.items())
        if (item.kind == MathPlacedItem::Kind::rule)
            out.push_back(item);
    return out;
}

// The last option, 1000, is the limit on macro expansions. A source that fails to typeset is
// reported with its message and still returned, so the caller's own checks run on the invalid
// formula too.
MathFormulaPtr valid(const QString &source, MathStyle style, double size = 20) {
    MathFormulaPtr f = typesetMath(source, {style, size, 1000});
    EXPECT_TRUE(f->isValid()) << source.toStdString() << ": " << f->errorMessage().toStdString();
    return f;
}

class MathTypesetterTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so without the font each test
    // fails with this message and does not go on to read it.
    void SetUp() override {
        if (mathFontPath().isEmpty())
            GTEST_FAIL() << "latinmodern-math.otf (fonts-lmodern) is not installed";
    }
};

TEST_F(MathTypesetterTest, FractionShiftsAndRuleFollowTheConstantsInBothStyles) {
    const double size = 20;
    struct Case {
        MathStyle style;
        hb_ot_math_constant_t numShift, denShift, numGap, denGap;
        double partSize; // numerator and denominator size
    };
    const double script = lm().percent(HB_OT_MATH_CONSTANT_SCRIPT_PERCENT_SCALE_DOWN);
    // Display style keeps numerator and denominator at full size, while text style sets them at
    // script size: at a scale of 70 percent, size 20 gives parts of 14. The shifts and gaps are
    // still taken at the full size, only the ink of the parts at partSize.
    const Case cases[] = {
        {MathStyle::display, HB_OT_MATH_CONSTANT_FRACTION_NUMERATOR_DISPLAY_STYLE_SHIFT_UP,
         HB_OT_MATH_CONSTANT_FRACTION_DENOMINATOR_DISPLAY_STYLE_SHIFT_DOWN,
         HB_OT_MATH_CONSTANT_FRACTION_NUM_DISPLAY_STYLE_GAP_MIN, HB_OT_MATH_CONSTANT_FRACTION_DENOM_DISPLAY_STYLE_GAP_MIN,
         size},
        {MathStyle::text, HB_OT_MATH_CONSTANT_FRACTION_NUMERATOR_SHIFT_UP,
         HB_OT_MATH_CONSTANT_FRACTION_DENOMINATOR_SHIFT_DOWN, HB_OT_MATH_CONSTANT_FRACTION_NUMERATOR_GAP_MIN,
         HB_OT_MATH_CONSTANT_FRACTION_DENOMINATOR_GAP_MIN, size * script},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.style));
        const MathFormulaPtr f = valid(QStringLiteral("\\frac{1}{y}"), c.style, size);
        const double axis = lm().c(HB_OT_MATH_CONSTANT_AXIS_HEIGHT, size);
        const double t = lm().c(HB_OT_MATH_CONSTANT_FRACTION_RULE_THICKNESS, size);
        const MathPlacedItem one = oneGlyph(*f, U'1');
        const MathPlacedItem y = oneGlyph(*f, kItalicY);
        EXPECT_DOUBLE_EQ(one.fontSize, c.partSize);
        // The larger of the font's preferred shift and the shift that keeps the minimum gap
        // between the rule's top, at axis + t / 2, and the numerator's ink. With axis 5, t 0.8,
        // gap 2.4 and no descent the second is 7.8, so a preferred shift of 13 would win.
        const double numShift = std::max(lm().c(c.numShift, size),
                                         axis + t / 2 + lm().c(c.numGap, size) + lm().inkDescent(U'1', c.partSize));
        // The same choice downwards. The rule's lower edge is axis - t / 2 above the baseline, and
        // that height counts in the denominator's favour: gap 2.4, ascent 9, axis 5 and t 0.8 need
        // a shift of 6.8.
        const double denShift = std::max(lm().c(c.denShift, size),
                                         lm().c(c.denGap, size) + lm().inkAscent(kItalicY, c.partSize) - axis + t / 2);
        // Formula coordinates have their origin on the baseline and y grows downwards, so a raised
        // numerator has a negative y and a lowered denominator a positive one.
        EXPECT_NEAR(one.origin.y(), -numShift, 1e-9);
        EXPECT_NEAR(y.origin.y(), denShift, 1e-9);
        const auto rules = rulesOf(*f);
        ASSERT_EQ(rules.size(), 1u);
        // The rule is centred on the math axis, half its thickness on each side.
        EXPECT_NEAR(rules[0].rect.top(), -(axis + t / 2), 1e-9);
        EXPECT_NEAR(rules[0].rect.height(), t, 1e-9);
        // the rule spans the wider part, inside the null delimiter space on both sides
        EXPECT_NEAR(rules[0].rect.width(), std::max(lm().advance(U'1', c.partSize), lm().advance(kItalicY, c.partSize)),
                    1e-9);
        // 0.12 em on each side: 2.4 pixels at size 20, so the formula is 4.8 wider than its rule.
        EXPECT_NEAR(f->width(), rules[0].rect.width() + 2 * 0.12 * size, 1e-9);
        // the gap between rule and numerator is at least the minimum
        EXPECT_GE(rules[0].rect.top() - one.rect.bottom(), lm().c(c.numGap, size) - 1e-9);
    }
}

TEST_F(MathTypesetterTest, ScriptsAreShiftedByTheConstants) {
    const double size = 20;
    const double sub = size * lm().percent(HB_OT_MATH_CONSTANT_SCRIPT_PERCENT_SCALE_DOWN);
    {
        const MathFormulaPtr f = valid(QStringLiteral("x^2"), MathStyle::text, size);
        const MathPlacedItem two = oneGlyph(*f, U'2');
        EXPECT_DOUBLE_EQ(two.fontSize, sub);
        // The superscript clears the slant of the base by its italics correction. The subscript
        // further down starts at the bare advance, without it.
        EXPECT_NEAR(two.origin.x(), lm().advance(kItalicX, size) + lm().italic(kItalicX, size), 1e-9);
        // The second value keeps the bottom of the superscript's ink at least the font's minimum
        // above the baseline, which matters when the script has a deep descender.
        const double shift = std::max(lm().c(HB_OT_MATH_CONSTANT_SUPERSCRIPT_SHIFT_UP, size),
                                      lm().inkDescent(U'2', sub) + lm().c(HB_OT_MATH_CONSTANT_SUPERSCRIPT_BOTTOM_MIN, size));
        EXPECT_NEAR(two.origin.y(), -shift, 1e-9);
        // The space after a script is part of the formula's width, so whatever follows is kept
        // clear of it.
        EXPECT_NEAR(f->width(),
                    two.origin.x() + lm().advance(U'2', sub) + lm().c(HB_OT_MATH_CONSTANT_SPACE_AFTER_SCRIPT, size),
                    1e-9);
    }
    {
        const MathFormulaPtr f = valid(QStringLiteral("x_i"), MathStyle::text, size);
        const MathPlacedItem i = oneGlyph(*f, kItalicI);
        EXPECT_NEAR(i.origin.x(), lm().advance(kItalicX, size), 1e-9);
        // The second value keeps the top of the subscript from rising above the font's limit. With
        // an ascent of 9 and a limit of 7 it asks for 2, so a standard shift of 5 would win.
        const double shift = std::max(lm().c(HB_OT_MATH_CONSTANT_SUBSCRIPT_SHIFT_DOWN, size),
                                      lm().inkAscent(kItalicI, sub) - lm().c(HB_OT_MATH_CONSTANT_SUBSCRIPT_TOP_MAX, size));
        EXPECT_NEAR(i.origin.y(), shift, 1e-9);
    }
    {
        // both: at least the minimum gap between them
        const MathFormulaPtr f = valid(QStringLiteral("x_i^2"), MathStyle::text, size);
        const MathPlacedItem i = oneGlyph(*f, kItalicI);
        const MathPlacedItem two = oneGlyph(*f, U'2');
        // Measured between the ink boxes, from the bottom of the upper script to the top of the
        // lower one. The single-script shifts alone need not leave this much room, so no exact
        // positions are expected here.
        EXPECT_GE(i.rect.top() - two.rect.bottom(), lm().c(HB_OT_MATH_CONSTANT_SUB_SUPERSCRIPT_GAP_MIN, size) - 1e-9);
    }
    {
        // a superscript inside a superscript is at scriptscript size
        const MathFormulaPtr f = valid(QStringLiteral("e^{x^2}"), MathStyle::display, size);
        // The scriptscript percentage applies to the base size and is not multiplied onto the
        // script size: at 50 percent of 20 the size is 10, whatever the script size is.
        EXPECT_DOUBLE_EQ(oneGlyph(*f, U'2').fontSize,
                         size * lm().percent(HB_OT_MATH_CONSTANT_SCRIPT_SCRIPT_PERCENT_SCALE_DOWN));
    }
}

TEST_F(MathTypesetterTest, RadicalWithDegreeFollowsTheConstants) {
    const double size = 20;
    for (MathStyle style : {MathStyle::display, MathStyle::text}) {
        SCOPED_TRACE(int(style));
        const MathFormulaPtr f = valid(QStringLiteral("\\sqrt[3]{x}"), style, size);
        const auto rules = rulesOf(*f);
        ASSERT_EQ(rules.size(), 1u);
        const double t = lm().c(HB_OT_MATH_CONSTANT_RADICAL_RULE_THICKNESS, size);
        // Display style has a gap constant of its own; the other radical constants used here serve
        // both styles.
        const double gap = lm().c(style == MathStyle::display ? HB_OT_MATH_CONSTANT_RADICAL_DISPLAY_STYLE_VERTICAL_GAP
                                                              : HB_OT_MATH_CONSTANT_RADICAL_VERTICAL_GAP,
                                  size);
        const MathPlacedItem x = oneGlyph(*f, kItalicX);
        EXPECT_NEAR(rules[0].rect.height(), t, 1e-9);
        // A lower bound only, because radical signs come in steps of size and one taller than
        // needed leaves more room over the body.
        EXPECT_GE(x.rect.top() - rules[0].rect.bottom(), gap - 1e-9);
        EXPECT_NEAR(rules[0].rect.left(), x.origin.x(), 1e-9);
        EXPECT_NEAR(rules[0].rect.width(), lm().advance(kItalicX, size), 1e-9);
        // The ascent reaches past the rule by the extra ascender, so the formula is taller than
        // its ink.
        EXPECT_NEAR(f->ascent(), -rules[0].rect.top() + lm().c(HB_OT_MATH_CONSTANT_RADICAL_EXTRA_ASCENDER, size), 1e-9);
        // the sign's top meets the rule's top
        const MathPlacedItem sign = glyphsOf(*f, 0x221A).at(0);
        EXPECT_NEAR(sign.rect.top(), rules[0].rect.top(), 1e-9);
        const MathPlacedItem three = oneGlyph(*f, U'3');
        EXPECT_DOUBLE_EQ(three.fontSize, size * lm().percent(HB_OT_MATH_CONSTANT_SCRIPT_SCRIPT_PERCENT_SCALE_DOWN));
        // The degree is the first thing in the formula, so its x is just the kern before it,
        // counted from the left edge.
        EXPECT_NEAR(three.origin.x(), lm().c(HB_OT_MATH_CONSTANT_RADICAL_KERN_BEFORE_DEGREE, size), 1e-9);
        // The raise is a share of the sign's own height, counted up from its lower end: at 60
        // percent, a sign 30 high puts the degree's baseline 18 above its bottom.
        const double raise = lm().percent(HB_OT_MATH_CONSTANT_RADICAL_DEGREE_BOTTOM_RAISE_PERCENT) * sign.rect.height();
        EXPECT_NEAR(three.origin.y(), sign.rect.bottom() - raise, 1e-9);
    }
}

TEST_F(MathTypesetterTest, SumTakesLimitsInDisplayAndScriptsInText) {
    const double size = 20;
    const QString source = QStringLiteral("\\sum_{i=1}^{n} i");
    {
        const MathFormulaPtr f = valid(source, MathStyle::display, size);
        const MathPlacedItem sum = oneGlyph(*f, 0x2211);
        EXPECT_NE(sum.glyphIndex, lm().glyph(0x2211)); // the display size
        EXPECT_GE(sum.rect.height(), lm().c(HB_OT_MATH_CONSTANT_DISPLAY_OPERATOR_MIN_HEIGHT, size) - 1e-9);
        // The display sign is centred on the axis by its ink. The minus is there because y grows
        // downwards.
        EXPECT_NEAR((sum.rect.top() + sum.rect.bottom()) / 2, -lm().c(HB_OT_MATH_CONSTANT_AXIS_HEIGHT, size), 1e-9);
        const MathPlacedItem n = oneGlyph(*f, 0x1D45B);
        // Two separate minimums hold for the upper limit: this one from the operator's top to the
        // limit's baseline, the next from the top to the limit's ink.
        EXPECT_GE(sum.rect.top() - n.origin.y(), lm().c(HB_OT_MATH_CONSTANT_UPPER_LIMIT_BASELINE_RISE_MIN, size) - 1e-9);
        EXPECT_GE(sum.rect.top() - n.rect.bottom(), lm().c(HB_OT_MATH_CONSTANT_UPPER_LIMIT_GAP_MIN, size) - 1e-9);
        // The digit stands for the whole lower limit, since "i" occurs twice in the source and
        // oneGlyph() would report it.
        const MathPlacedItem one = oneGlyph(*f, U'1');
        EXPECT_GE(one.origin.y() - sum.rect.bottom(), lm().c(HB_OT_MATH_CONSTANT_LOWER_LIMIT_BASELINE_DROP_MIN, size) - 1e-9);
        EXPECT_LT(n.rect.left(), sum.rect.right()); // above it, not beside
    }
    {
        const MathFormulaPtr f = valid(source, MathStyle::text, size);
        const MathPlacedItem sum = oneGlyph(*f, 0x2211);
        // In text style the operator is the nominal glyph, with no larger variant chosen.
        EXPECT_EQ(sum.glyphIndex, lm().glyph(0x2211));
        const MathPlacedItem n = oneGlyph(*f, 0x1D45B);
        // Beside the operator, not above it. Taking off the italics correction makes this a loose
        // lower bound on where the script may start.
        EXPECT_GE(n.origin.x(), sum.origin.x() + lm().advance(0x2211, size) - lm().italic(0x2211, size) - 1e-9);
        EXPECT_LT(n.origin.y(), 0);
    }
}

TEST_F(MathTypesetterTest, LeftRightDelimitersCoverAFractionCentredOnTheAxis) {
    const double size = 20;
    const MathFormulaPtr f = valid(QStringLiteral("\\left( \\frac{a}{b} \\right)"), MathStyle::display, size);
    const double axis = lm().c(HB_OT_MATH_CONSTANT_AXIS_HEIGHT, size);
    const MathPlacedItem open = oneGlyph(*f, U'(');
    const MathPlacedItem close = oneGlyph(*f, U')');
    const MathPlacedItem a = oneGlyph(*f, kItalicA);
    const MathPlacedItem b = oneGlyph(*f, kItalicB);
    // A single item with an index other than the nominal one means a larger ready-made variant was
    // enough here.
    EXPECT_NE(open.glyphIndex, lm().glyph(U'('));
    // The furthest the body reaches from the axis, up or down. With an axis of 5, a top at -25 and
    // a bottom at 14 the reaches are 20 and 19, so the distance is 20.
    const double distance = std::max(-a.rect.top() - axis, b.rect.bottom() + axis);
    // The delimiter need not cover the body completely: 0.901 of twice the distance is enough, or
    // 36.04 for a distance of 20.
    EXPECT_GE(open.rect.height(), 2 * distance * 0.901 - 1e-9);
    EXPECT_NEAR((open.rect.top() + open.rect.bottom()) / 2, -axis, 1e-9);
    EXPECT_NEAR((close.rect.top() + close.rect.bottom()) / 2, -axis, 1e-9);
    EXPECT_LT(open.rect.right(), a.rect.left());
    EXPECT_GT(close.rect.left(), b.rect.right());
    // a tall assembly for a tall body, still bounded
    const MathFormulaPtr tall =
        valid(QStringLiteral("\\left( \\begin{matrix}1\\\\2\\\\3\\\\4\\\\5\\\\6\\\\7\\\\8\\end{matrix} \\right)"),
              MathStyle::display, size);
    // Every part of an assembled delimiter carries the code point of the whole, so the number of
    // matches shows that it was built from pieces.
    const auto parens = glyphsOf(*tall, U'(');
    EXPECT_GT(parens.size(), 1u); // assembled from parts
    // The union of all the parts. Starting from 0 is fine because a parenthesis this tall reaches
    // both above and below the baseline.
    double top = 0, bottom = 0;
    for (const auto &p : parens) {
        top = std::min(top, p.rect.top());
        bottom = std::max(bottom, p.rect.bottom());
    }
    const MathPlacedItem eight = oneGlyph(*tall, U'8');
    const MathPlacedItem first = oneGlyph(*tall, U'1');
    const double tallDistance = std::max(-first.rect.top() - axis, eight.rect.bottom() + axis);
    EXPECT_GE(bottom - top, 2 * tallDistance * 0.901 - 1e-9);
    EXPECT_NEAR((top + bottom) / 2, -axis, 1e-6);
}

TEST_F(MathTypesetterTest, EnvironmentsAlignTheirCells) {
    const double size = 20;
    const double em = size;
    {
        const MathFormulaPtr f = valid(QStringLiteral("\\begin{matrix} a & bb \\\\ 1 & 2 \\end{matrix}"),
                                       MathStyle::display, size);
        const MathPlacedItem a = oneGlyph(*f, kItalicA);
        const MathPlacedItem one = oneGlyph(*f, U'1');
        const MathPlacedItem two = oneGlyph(*f, U'2');
        const auto bs = glyphsOf(*f, kItalicB);
        ASSERT_EQ(bs.size(), 2u);
        EXPECT_DOUBLE_EQ(a.fontSize, size); // cells in text style at the base size
        EXPECT_NEAR(a.origin.y(), bs[0].origin.y(), 1e-9);
        // Baselines of neighbouring rows are at least 1.2 em apart, 24 pixels at size 20.
        EXPECT_GE(one.origin.y() - a.origin.y(), 1.2 * em - 1e-9);
        // centred columns one em apart
        EXPECT_NEAR(a.origin.x() + lm().advance(kItalicA, size) / 2, one.origin.x() + lm().advance(U'1', size) / 2, 1e-9);
        // The gap can be read from the right side of "a" only because "a" is the wider cell of its
        // column and "bb" the wider of the next. A narrower letter would add its centring space to
        // the result.
        EXPECT_NEAR(bs[0].origin.x() - (a.origin.x() + lm().advance(kItalicA, size)), em, 1e-9);
        // The middle of "bb" is one letter's advance after its start, since both letters are
        // equally wide.
        EXPECT_NEAR(two.origin.x() + lm().advance(U'2', size) / 2, bs[0].origin.x() + lm().advance(kItalicB, size), 1e-9);
        // the array's middle on the axis
        EXPECT_NEAR((f->ascent() - f->descent()) / 2, lm().c(HB_OT_MATH_CONSTANT_AXIS_HEIGHT, size), 1e-9);
    }
    {
        const MathFormulaPtr f = valid(QStringLiteral("\\begin{pmatrix} 1 & 0 \\\\ 0 & 1 \\end{pmatrix}"),
                                       MathStyle::text, size);
        // Only presence is checked, since a parenthesis may be one glyph or several parts.
        EXPECT_FALSE(glyphsOf(*f, U'(').empty());
        EXPECT_FALSE(glyphsOf(*f, U')').empty());
        EXPECT_EQ(glyphsOf(*f, U'0').size(), 2u);
    }
    {
        const MathFormulaPtr f = valid(QStringLiteral("|x| = \\begin{cases} x & x \\ge 0 \\\\ -x & x < 0 \\end{cases}"),
                                       MathStyle::display, size);
        EXPECT_FALSE(glyphsOf(*f, U'{').empty());
        // The cases environment opens with a brace and has nothing on its right.
        EXPECT_TRUE(glyphsOf(*f, U'}').empty());
        const auto xs = glyphsOf(*f, kItalicX);
        // One x from |x| and two from each row. The index 1 used below is therefore the first cell
        // of the first row.
        ASSERT_EQ(xs.size(), 5u);
        // left-aligned first column: "x" and "-x" start at the same place
        const MathPlacedItem minus = oneGlyph(*f, 0x2212);
        EXPECT_NEAR(xs[1].origin.x(), minus.origin.x(), 1e-9);
    }
    {
        const MathFormulaPtr f = valid(QStringLiteral("\\begin{aligned} x &= 1 \\\\ yy &= 22 \\end{aligned}"),
                                       MathStyle::display, size);
        const auto equals = glyphsOf(*f, U'=');
        ASSERT_EQ(equals.size(), 2u);
        EXPECT_NEAR(equals[0].origin.x(), equals[1].origin.x(), 1e-9);
        // the relation keeps its thick space after the empty left side
        const auto ys = glyphsOf(*f, kItalicY);
        ASSERT_EQ(ys.size(), 2u);
        // Measured in the second row because "yy" is the wider left side there. In the row with
        // "x" the gap would also contain the space that pads the column.
        EXPECT_NEAR(equals[1].origin.x() - (ys[1].origin.x() + lm().advance(kItalicY, size)), 5.0 / 18 * em, 1e-9);
    }
    {
        const MathFormulaPtr f =
            valid(QStringLiteral("\\begin{array}{c|l} \\hline a & b \\\\ \\hline 1 & 2 \\end{array}"), MathStyle::text, size);
        const auto rules = rulesOf(*f);
        // Two horizontal lines from \hline and one from the bar in the column list.
        ASSERT_EQ(rules.size(), 3u);
        int vertical = 0;
        // A rule taller than it is wide counts as vertical. Finding exactly one means the bar runs
        // through both rows as a single item.
        for (const auto &r : rules)
            vertical += r.rect.height() > r.rect.width() ? 1 : 0;
        EXPECT_EQ(vertical, 1);
    }
}

TEST_F(MathTypesetterTest, AccentsAttachAtTheBaseAccentPoint) {
    const double size = 20;
    struct Case {
        const char *source;
        char32_t base;
    };
    for (const Case &c : {Case{"\\hat{x}", kItalicX}, Case{"\\hat{A}", 0x1D434}, Case{"\\tilde{a}", kItalicA}}) {
        SCOPED_TRACE(c.source);
        const MathFormulaPtr f = valid(QString::fromLatin1(c.source), MathStyle::display, size);
        const MathPlacedItem base = oneGlyph(*f, c.base);
        MathPlacedItem mark;
        // The formula holds just the base and its accent, so whatever does not have the base's
        // code point is the mark.
        for (const auto &item : f->items())
            if (item.codepoint != c.base)
                mark = item;
        // Stops here if no real mark was found, since index 0 is the missing glyph and its
        // attachment point would mean nothing.
        ASSERT_NE(mark.glyphIndex, 0u);
        EXPECT_NEAR(mark.origin.x() + lm().topAccent(mark.glyphIndex, size),
                    base.origin.x() + lm().topAccent(base.glyphIndex, size), 1e-9);
        // Accents are drawn to sit over a base of the font's accent base height, so only the
        // excess lifts them: an ascent of 13.7 over a base height of 9 raises the mark by 4.7, and
        // a lower letter does not move it.
        const double raise =
            std::max(0.0, lm().inkAscent(c.base, size) - lm().c(HB_OT_MATH_CONSTANT_ACCENT_BASE_HEIGHT, size));
        EXPECT_NEAR(mark.origin.y(), -raise, 1e-9);
    }
    // a wide accent stretches over its base
    const MathFormulaPtr wide = valid(QStringLiteral("\\widehat{xyz}"), MathStyle::display, size);
    const MathFormulaPtr narrow = valid(QStringLiteral("\\hat{xyz}"), MathStyle::display, size);
    // Both commands report the combining circumflex as their code point, whichever glyph is used,
    // so one lookup serves both. Without such an item the width is 0.
    auto markWidth = [](const MathFormula &f) {
        for (const auto &item : f.items())
            if (item.codepoint == 0x302)
                return item.rect.width();
        return 0.0;
    };
    EXPECT_GT(markWidth(*wide), markWidth(*narrow) * 1.5);
    EXPECT_FALSE(rulesOf(*valid(QStringLiteral("\\overline{AB}"), MathStyle::text, size)).empty());
}

TEST_F(MathTypesetterTest, SpacingFollowsTheAtomClassesAndStyle) {
    const double size = 18; // one mu is one pixel
    struct Case {
        const char *source;
        char32_t left, right;
        double gapMu;
    };
    // A row with left set to 0 is the leading minus, checked separately below. The others give the
    // space in mu from the end of the left glyph's advance to the origin of the right one; for a
    // comma the space comes after it, and for \sin it is measured from the final "n".
    const Case cases[] = {
        {"a+b", kItalicA, U'+', 4},        {"a=b", kItalicA, U'=', 5},      {"a,b", U',', kItalicB, 3},
        {"-b", 0, 0, 0},                   {"a\\,b", kItalicA, kItalicB, 3}, {"a\\quad b", kItalicA, kItalicB, 18},
        {"a\\!b", kItalicA, kItalicB, -3}, {"\\sin x", U'n', kItalicX, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        const MathFormulaPtr f = valid(QString::fromLatin1(c.source), MathStyle::text, size);
        if (!c.left) {
            // a leading minus is ordinary: no space after it
            const MathPlacedItem minus = oneGlyph(*f, 0x2212);
            EXPECT_NEAR(oneGlyph(*f, kItalicB).origin.x(), minus.origin.x() + lm().advance(0x2212, size), 1e-9);
            continue;
        }
        const MathPlacedItem left = oneGlyph(*f, c.left);
        const MathPlacedItem right = oneGlyph(*f, c.right);
        EXPECT_NEAR(right.origin.x() - (left.origin.x() + lm().advance(c.left, size)), c.gapMu, 1e-9);
    }
    // no medium space in script style
    const MathFormulaPtr script = valid(QStringLiteral("x^{a+b}"), MathStyle::text, size);
    const double sub = size * lm().percent(HB_OT_MATH_CONSTANT_SCRIPT_PERCENT_SCALE_DOWN);
    // The plus starts exactly where "a" ends, whereas the first row above expects 4 mu between the
    // same two in text style.
    EXPECT_NEAR(oneGlyph(*script, U'+').origin.x(), oneGlyph(*script, kItalicA).origin.x() + lm().advance(kItalicA, sub),
                1e-9);
}

TEST_F(MathTypesetterTest, TextUsesTheTextFontForChineseAndLatin) {
    const MathFormulaPtr f = valid(QStringLiteral("\\text{面积 Area} = \\pi r^2"), MathStyle::display, 20);
    const MathPlacedItem mian = oneGlyph(*f, U'面');
    // Marks an item whose glyph comes from the text font and not the math font, so the metrics
    // from lm() do not apply to it.
    EXPECT_TRUE(mian.textFont);
    EXPECT_NE(mian.glyphIndex, 0u);
    // More than half of the 20 pixel size, as a full-width character should be.
    EXPECT_GT(mian.rect.width(), 10);
    EXPECT_TRUE(oneGlyph(*f, U'A').textFont);
    EXPECT_FALSE(oneGlyph(*f, U'=').textFont);
    // the letters follow each other in reading order
    EXPECT_LT(mian.origin.x(), oneGlyph(*f, U'积').origin.x());
    EXPECT_LT(oneGlyph(*f, U'积').origin.x(), oneGlyph(*f, U'A').origin.x());
    // a CJK character typed in math falls back to the text font as well
    EXPECT_TRUE(oneGlyph(*valid(QStringLiteral("x=长"), MathStyle::text, 20), U'长').textFont);
}

TEST_F(MathTypesetterTest, PicturesShowTheRulesAndGlyphs) {
    const MathFormulaPtr f = valid(QStringLiteral("\\frac{1}{2}"), MathStyle::display, 40);
    const QImage image = f->toImage(Qt::black);
    // One formula unit is one pixel, and a fractional width is rounded up so that nothing is cut
    // off on the right.
    ASSERT_EQ(image.width(), int(std::ceil(f->width())));
    const MathPlacedItem rule = rulesOf(*f).at(0);
    const MathPlacedItem one = oneGlyph(*f, U'1');
    // Turns formula coordinates into a pixel: the image's top row is the ascent, so the ascent is
    // added to a y counted down from the baseline. With an ascent of 30.5, y = -10.2 falls in row
    // 20.
    auto alphaAt = [&](double x, double yFromBaseline) {
        return qAlpha(image.pixel(int(x), int(f->ascent() + yFromBaseline)));
    };
    // Not compared with 255, because a rule edge that falls between pixel rows is drawn partly
    // transparent.
    EXPECT_GT(alphaAt(rule.rect.center().x(), rule.rect.center().y()), 200);
    EXPECT_EQ(alphaAt(rule.rect.center().x(), (rule.rect.top() + one.rect.bottom()) / 2), 0); // the gap
    // At size 40 the empty space beside the rule is 0.12 * 40 = 4.8 pixels wide, so column 1 is
    // well inside it.
    EXPECT_EQ(alphaAt(1, rule.rect.center().y()), 0); // the null delimiter space
    // the stem of the "1" is inked in its middle
    int inked = 0;
    // Scans one row across the digit and counts pixels more than half covered, so the test does
    // not depend on exactly where the stem falls.
    for (int x = int(one.rect.left()); x < int(one.rect.right()); ++x)
        inked += alphaAt(x, one.rect.center().y()) > 128 ? 1 : 0;
    EXPECT_GT(inked, 0);
    // the colour is the one asked for
    const QImage red = valid(QStringLiteral("\\sqrt{x}"), MathStyle::text, 40)->toImage(QColor(200, 0, 0));
    bool sawRed = false;
    for (int y = 0; y < red.height() && !sawRed; ++y)
        for (int x = 0; x < red.width() && !sawRed; ++x) {
            const QRgb p = red.pixel(x, y);
            // Only a fully opaque pixel shows the exact colour, since those at the edges of a
            // stroke are partly transparent. One is enough, and both loops stop at it.
            sawRed = qAlpha(p) == 255 && qRed(p) == 200 && qGreen(p) == 0;
        }
    EXPECT_TRUE(sawRed);
}

TEST_F(MathTypesetterTest, SourcesThatDoNotParseAreErrors) {
    // Unknown commands, unbalanced braces, missing arguments, doubled scripts, unpaired \left and
    // \right, wrong environments and a stray "&". In C++ two backslashes are one in the source, so
    // "x \\" ends in a single backslash.
    const char *const sources[] = {
        "\\foo x",       "{a",          "a}",          "\\frac{a}",        "\\frac",         "x^",
        "x_",            "x^1^2",       "x_1_2",       "\\left( x",        "x \\right)",     "\\sqrt",
        "\\begin{matrix} a", "\\begin{foo} a \\end{foo}", "\\begin{matrix} a \\end{pmatrix}", "a & b",
        "\\left< x \\right", "\\text{a",  "x \\",        "\\hspace{3}",      "\\not\\alpha",   "\\def x{y}",
    };
    for (const char *source : sources) {
        SCOPED_TRACE(source);
        const MathFormulaPtr f = typesetMath(QString::fromLatin1(source), {MathStyle::text, 14, 1000});
        // An error has three signs that callers can rely on: the formula is not valid, it has a
        // message, and it holds no items to paint.
        EXPECT_FALSE(f->isValid());
        EXPECT_FALSE(f->errorMessage().isEmpty());
        EXPECT_TRUE(f->items().empty());
    }
    // The message names the unknown command, so an author can find it in the source.
    EXPECT_TRUE(typesetMath(QStringLiteral("\\foo"))->errorMessage().contains(QStringLiteral("\\foo")));
}

TEST_F(MathTypesetterTest, CommonFormulasTypeset) {
    // These are checked only for typesetting in both styles with a size above zero; positions are
    // covered by the tests above. One entry is used by its index at the end of the test.
    const char *const sources[] = {
        "x = \\frac{-b \\pm \\sqrt{b^2-4ac}}{2a}",
        "e^{i\\pi} + 1 = 0",
        "\\int_0^\\infty e^{-x^2} dx = \\frac{\\sqrt{\\pi}}{2}",
        "\\lim_{n \\to \\infty} \\left(1 + \\frac{1}{n}\\right)^n",
        "\\binom{n}{k} = \\frac{n!}{k!(n-k)!}",
        "\\mathbb{R}^n \\times \\mathcal{L} \\mathbf{v} \\mathrm{d}x",
        "\\overbrace{a+b}^{2} \\underbrace{c}_{d} \\overrightarrow{AB} \\vec{v} \\bar{x} \\dot{y}",
        "\\left\\{ x \\middle| x > 0 \\right\\}",
        "\\Big( \\bigl[ x \\bigr] \\Big)",
        "\\def\\R{\\mathbb{R}} f\\colon \\R \\to \\R",
        "\\newcommand{\\sq}[1]{#1^2} \\sq{x} + \\sq{y}",
        "a \\\\ b",
        "\\operatorname{rank} A \\quad \\max_{x} f(x) \\quad x \\pmod{3}",
        "f'(x) + g''(x)",
        "\\underset{x}{\\arg\\min} \\; \\overset{!}{=} \\stackrel{def}{=}",
        "\\phantom{x} \\vphantom{\\frac12} \\rule{1em}{0.5em} \\hspace{1em} \\kern3mu",
        "{\\displaystyle \\sum} \\textstyle \\sum \\scriptstyle x \\Large y",
        "\\begin{bmatrix} 1 \\end{bmatrix} \\begin{vmatrix} a \\end{vmatrix} \\begin{Vmatrix} b \\end{Vmatrix}",
        "\\begin{gathered} a \\\\ b \\end{gathered} \\begin{smallmatrix} 1 & 2 \\end{smallmatrix}",
        "\\not= \\not\\in \\neq \\leq \\ll \\cdots \\ldots",
        "α + β = γ",
    };
    for (const char *source : sources)
        for (MathStyle style : {MathStyle::display, MathStyle::text}) {
            // Read as UTF-8 because the last source holds Greek letters, which Latin-1 would split
            // into wrong characters.
            const MathFormulaPtr f = valid(QString::fromUtf8(source), style, 16);
            EXPECT_GT(f->width(), 0) << source;
            EXPECT_GT(f->height(), 0) << source;
        }
    // a display formula is taller than the same one in text style
    const QString source = QString::fromLatin1(sources[2]);
    // Index 2 is the integral with a fraction, where style changes the height. A source inserted
    // before it would make this compare another formula.
    EXPECT_GT(valid(source, MathStyle::display)->height(), valid(source, MathStyle::text)->height());
}

TEST_F(MathTypesetterTest, BoundsHoldForHostileSources) {
    // 100,000 nested braces: refused, not a stack overflow
    const QString braces = QString(100000, u'{') + u'x' + QString(100000, u'}');
    MathFormulaPtr f = typesetMath(braces);
    EXPECT_FALSE(f->isValid());
    // The message is checked as well as the refusal, because a source this long could also be
    // turned down by another bound, which would say nothing about nesting.
    EXPECT_TRUE(f->errorMessage().contains(QStringLiteral("nested"))) << f->errorMessage().toStdString();
    // the same through arguments, \left and environments
    QString sqrts;
    // Each \sqrt takes the next one as its argument, so this nests 100,000 deep without a single
    // brace. Counting braces alone would miss it.
    for (int i = 0; i < 100000; ++i)
        sqrts += QStringLiteral("\\sqrt");
    EXPECT_FALSE(typesetMath(sqrts + u'x')->isValid());
    EXPECT_FALSE(typesetMath(QStringLiteral("\\left(").repeated(100000) + u'x' +
                             QStringLiteral("\\right)").repeated(100000))->isValid());
    EXPECT_FALSE(typesetMath(QStringLiteral("\\begin{matrix}").repeated(50000) + u'x' +
                             QStringLiteral("\\end{matrix}").repeated(50000))->isValid());
    // Here each superscript opens the next, so the depth comes from scripts and groups together.
    EXPECT_FALSE(typesetMath(QStringLiteral("x^{").repeated(50000) + u'x' + QString(50000, u'}'))->isValid());
    // nesting within the bound is fine
    EXPECT_TRUE(typesetMath(QString(40, u'{') + u'x' + QString(40, u'}'))->isValid());

    // a macro that expands itself forever stops at the limit
    f = typesetMath(QStringLiteral("\\def\\a{\\a\\a}\\a"));
    EXPECT_FALSE(f->isValid());
    EXPECT_TRUE(f->errorMessage().contains(QStringLiteral("expansions"))) << f->errorMessage().toStdString();
    // This macro expands to just itself, so the text never grows and no limit on size could end
    // it; only the count of expansions does.
    EXPECT_FALSE(typesetMath(QStringLiteral("\\def\\a{\\a}\\a"))->isValid());
    // and the limit is the one given
    const QString chain = QStringLiteral("\\def\\b{x}\\def\\a{\\b\\b\\b}\\a\\a"); // 8 expansions
    // Each of the two \a is one expansion and yields three \b, so 2 + 6 = 8. A limit of 8 lets
    // this through and 7 does not, which makes the limit inclusive.
    EXPECT_TRUE(typesetMath(chain, {MathStyle::text, 14, 8})->isValid());
    EXPECT_FALSE(typesetMath(chain, {MathStyle::text, 14, 7})->isValid());
    // a macro that multiplies tokens is refused by size before it exhausts memory
    EXPECT_FALSE(typesetMath(QStringLiteral("\\def\\a{") + QString(5000, u'x') + QStringLiteral("}") +
                             QStringLiteral("\\a").repeated(999))->isValid());

    // a source past the token bound is refused before it is parsed into a huge list
    EXPECT_FALSE(typesetMath(QString(kMathMaxTokens + 1, u'x'))->isValid());
    // The other side of the token bound: a long but plausible source must still be accepted, so
    // the bound cannot be lowered below this.
    EXPECT_TRUE(typesetMath(QString(20000, u'x'))->isValid());

    // explicit sizes are capped
    const double size = 10;
    f = typesetMath(QStringLiteral("\\hspace{100000em}"), {MathStyle::text, size, 1000});
    ASSERT_TRUE(f->isValid());
    // The capped width is still measured in ems of the current size, so at size 10 it is ten times
    // the constant. An oversized value is cut down, not reported as an error.
    EXPECT_NEAR(f->width(), kMathMaxExplicitEm * size, 1e-9);
    f = typesetMath(QStringLiteral("\\rule{1e9pt}{1e9pt}"), {MathStyle::text, size, 1000});
    ASSERT_TRUE(f->isValid());
    EXPECT_LE(f->width(), kMathMaxExplicitEm * size + 1e-9);
    EXPECT_LE(f->height(), kMathMaxExplicitEm * size + 1e-9);
    // a delimiter around something enormous stops at its part limit
    f = typesetMath(QStringLiteral("\\left( \\rule{1pt}{100em} \\rule{1pt}{100em}\\right)").replace(
                        QStringLiteral("\\rule{1pt}{100em} \\rule{1pt}{100em}"),
                        QStringLiteral("\\begin{matrix}") + QStringLiteral("\\rule{1pt}{100em}\\\\").repeated(200) +
                            QStringLiteral("\\end{matrix}")),
                    {MathStyle::display, size, 1000});
    // Running into the part limit is not an error: the formula stays valid even though its
    // delimiter may not cover the body.
    ASSERT_TRUE(f->isValid());
    // The limit applies to how often a part is repeated, so the total number of pieces may be
    // slightly higher, here by up to four.
    EXPECT_LE(glyphsOf(*f, U'(').size(), size_t(kMathMaxAssemblyRepeats + 4));
}

TEST_F(MathTypesetterTest, CacheKeepsFormulasBySourceStyleAndSize) {
    // The cache is shared by the whole process. Without this, formulas left by earlier callers
    // would upset the counts below.
    clearMathCache();
    const MathFormulaPtr a = cachedMath(QStringLiteral("x^2"), MathStyle::text, 14);
    // Comparing the pointers checks that it is the same object, not just an equal formula typeset
    // again.
    EXPECT_EQ(cachedMath(QStringLiteral("x^2"), MathStyle::text, 14), a);
    EXPECT_NE(cachedMath(QStringLiteral("x^2"), MathStyle::display, 14), a);
    EXPECT_NE(cachedMath(QStringLiteral("x^2"), MathStyle::text, 15), a);
    EXPECT_NE(cachedMath(QStringLiteral("x^3"), MathStyle::text, 14), a);
    // One entry for each different key: two styles, a second size and a second source. The
    // repeated lookup added none.
    EXPECT_EQ(cachedMathCount(), 4);
    // errors are kept too, so a broken source is not parsed on every paint
    const MathFormulaPtr broken = cachedMath(QStringLiteral("\\frac{"), MathStyle::text, 14);
    EXPECT_FALSE(broken->isValid());
    // The same pointer shows that the failed result came from the cache and was not produced by a
    // second parse.
    EXPECT_EQ(cachedMath(QStringLiteral("\\frac{"), MathStyle::text, 14), broken);
    clearMathCache();
    EXPECT_EQ(cachedMathCount(), 0);
}

} // namespace
} // namespace zorv::richtext::test

