/*
 * Turns a parsed formula into one box of positioned glyphs and rules. layoutMath() picks the
 * starting style and calls list(), which lays out each node through atom(); atom() dispatches to a
 * method per construct, and those call list() again for their contents. Boxes are built around a
 * baseline at y = 0 with y growing downwards, while height and depth count away from it. Each
 * method returns a finished box that its caller shifts into place, so positions are relative until
 * the outermost box is complete. The style travels by value, and the only state shared across the
 * recursion is the target size of middle delimiters.
 */
#include "math/math_layout.h"

#include "math/math_font.h"
#include "zorv_richtext/math/math_typesetter.h"

#include <QRawFont>

#include <algorithm>

namespace zorv::richtext::math {

// Copies the items with an offset, a negative y moving them up. Width, height and depth of this
// box are left alone, so callers have to update them.
void MathBox::place(const MathBox &box, double x, double y) {
    // geometric growth: an exact reserve per call would copy a long list once per atom
    if (items.capacity() < items.size() + box.items.size())
        items.reserve(std::max(items.size() + box.items.size(), 2 * items.capacity()));
    for (MathBoxItem item : box.items) {
        item.x += x;
        item.y += y;
        items.push_back(item);
    }
}

namespace {

using K = hb_ot_math_constant_t;

// TeX's eight styles: display, text, script and scriptscript, each plain or cramped; the
// factor of \large and its kin on top.
struct MathStyleState {
    int level = 0;
    bool cramped = false;
    double base = 14;
    double factor = 1;
    double scriptScale = 0.7;
    double scriptScriptScale = 0.5;

    double size() const {
        // Levels 0 and 1 share the full size. With a base of 14 and a factor of 1, level 2 gives
        // 14 * 0.7 = 9.8 and level 3 gives 7.
        const double scale = level <= 1 ? 1 : level == 2 ? scriptScale : scriptScriptScale;
        return base * factor * scale;
    }
    bool display() const { return level == 0; }
    // Base, factor and script scales carry over, so a size change also reaches nested scripts and
    // fractions.
    MathStyleState withLevel(int l, bool c) const {
        MathStyleState s = *this;
        s.level = l;
        s.cramped = c;
        return s;
    }
    // Display and text both drop to script, and anything smaller to scriptscript. A superscript
    // keeps the cramped flag, while a subscript sets it, which later selects the lower shift for
    // superscripts inside it.
    MathStyleState superscript() const { return withLevel(level <= 1 ? 2 : 3, cramped); }
    MathStyleState subscript() const { return withLevel(level <= 1 ? 2 : 3, true); }
    // Fractions go down a single level, so display leads to text size here, where a script would
    // already be at level 2.
    MathStyleState numerator() const { return withLevel(std::min(level + 1, 3), cramped); }
    MathStyleState denominator() const { return withLevel(std::min(level + 1, 3), true); }
    MathStyleState cramp() const { return withLevel(level, true); }
};

// One entry of a list while it is being laid out. The style is stored per atom because it can
// change midway through the list; for a space the class is not used.
struct MathAtom {
    AtomClass cls = AtomClass::ord;
    MathBox box;
    bool isSpace = false;
    MathStyleState style;
};

// Inter-atom spacing in mu, by the classes on the left (rows) and right (columns):
// 1 thin, 2 medium, 3 thick; negative values apply in display and text style only.
constexpr int kMathSpacing[8][8] = {
    {0, 1, -2, -3, 0, 0, 0, -1},     // ord
    {1, 1, 0, -3, 0, 0, 0, -1},      // op
    {-2, -2, 0, 0, -2, 0, 0, -2},    // bin
    {-3, -3, 0, 0, -3, 0, 0, -3},    // rel
    {0, 0, 0, 0, 0, 0, 0, 0},        // open
    {0, 1, -2, -3, 0, 0, 0, -1},     // close
    {-1, -1, 0, -1, -1, -1, -1, -1}, // punct
    {-1, 1, -2, -3, -1, 0, -1, -1},  // inner
};
// Lengths in mu for the codes above, 18 mu being one em. An ordinary atom before a relation has
// code -3, so 5 mu: at size 18 that is 5 pixels, and nothing in script styles.
constexpr double kMathSpacingMu[4] = {0, 3, 4, 5};

// Holds the font and the recursive layout methods. A fresh object serves each formula, since
// _middleTarget changes during a run.
class MathLayout {
public:
    explicit MathLayout(MathFont &font) : _font(font) {}

    MathStyleState initialStyle(bool display, double fontSize) const {
        MathStyleState s;
        s.level = display ? 0 : 1;
        s.base = fontSize;
        s.scriptScale = _font.constant(HB_OT_MATH_CONSTANT_SCRIPT_PERCENT_SCALE_DOWN) / 100.0;
        s.scriptScriptScale = _font.constant(HB_OT_MATH_CONSTANT_SCRIPT_SCRIPT_PERCENT_SCALE_DOWN) / 100.0;
        // A font that gives no percentage here would make scripts vanish at size zero, so the
        // usual scales step in.
        if (s.scriptScale <= 0)
            s.scriptScale = 0.7;
        if (s.scriptScriptScale <= 0)
            s.scriptScriptScale = 0.5;
        return s;
    }

    // Works in three passes: lay out the nodes as atoms, settle which binary operators really are
    // binary, then place the atoms from left to right with spacing by class. Spacing has to wait
    // for the second pass, because a class can depend on the atom that follows.
    MathBox list(const MathList &nodes, const MathStyleState &style, bool leadingOrd = false) {
        std::vector<MathAtom> atoms;
        atoms.reserve(nodes.size() + 1);
        MathStyleState current = style;
        // An empty ordinary atom stands in for the content left of an alignment point. A cell that
        // starts with = or + then gets the same space before it as in running text, and the +
        // stays binary.
        if (leadingOrd)
            atoms.push_back({AtomClass::ord, MathBox{}, false, current});
        for (const MathNodePtr &node : nodes) {
            switch (node->type) {
            case NodeType::styleChange:
                // Applies to the rest of this list only, because current is local. Lists nested
                // inside start from it, and the enclosing list does not see it.
                current = current.withLevel(node->level, current.cramped);
                continue;
            case NodeType::sizeChange:
                // Replaces the factor instead of multiplying it, so two size commands in a row do
                // not add up.
                current.factor = node->amount;
                continue;
            case NodeType::space: {
                MathAtom space;
                space.isSpace = true;
                // The amount is in em of the style in force at this point.
                space.box.width = node->amount * current.size();
                space.style = current;
                atoms.push_back(std::move(space));
                continue;
            }
            default:
                break;
            }
            MathAtom atom;
            atom.style = current;
            atom.box = this->atom(*node, current, atom.cls);
            atoms.push_back(std::move(atom));
        }
        // A binary operator with nothing to bind on one side is ordinary.
        MathAtom *previous = nullptr;
        // In -a the minus comes first and becomes ordinary, so no space follows it; in a + = b the
        // plus loses its class when the relation is reached. Spaces are skipped and do not
        // separate neighbours. The pointer to the previous atom stays valid because the vector no
        // longer grows.
        for (MathAtom &atom : atoms) {
            if (atom.isSpace)
                continue;
            if (atom.cls == AtomClass::bin &&
                (!previous || previous->cls == AtomClass::bin || previous->cls == AtomClass::op ||
                 previous->cls == AtomClass::rel || previous->cls == AtomClass::open ||
                 previous->cls == AtomClass::punct))
                atom.cls = AtomClass::ord;
            if ((atom.cls == AtomClass::rel || atom.cls == AtomClass::close || atom.cls == AtomClass::punct) &&
                previous && previous->cls == AtomClass::bin)
                previous->cls = AtomClass::ord;
            previous = &atom;
        }
        // An operator at the very end has no right operand either.
        if (previous && previous->cls == AtomClass::bin)
            previous->cls = AtomClass::ord;

        MathBox out;
        double x = 0;
        previous = nullptr;
        int solid = 0;
        for (MathAtom &atom : atoms) {
            if (!atom.isSpace) {
                if (previous) {
                    // The right-hand atom's style decides both the size of the space and whether
                    // negative codes apply. An explicit space between two atoms does not reset
                    // previous, so the class spacing comes on top of it.
                    const int code = kMathSpacing[int(previous->cls)][int(atom.cls)];
                    if (code > 0 || (code < 0 && atom.style.level <= 1))
                        x += kMathSpacingMu[std::abs(code)] * atom.style.size() / 18.0;
                }
                previous = &atom;
                ++solid;
            }
            out.place(atom.box, x, 0);
            out.height = std::max(out.height, atom.box.height);
            out.depth = std::max(out.depth, atom.box.depth);
            x += atom.box.width;
        }
        out.width = x;
        // A single atom passes on its italic correction and accent point, so an accent over {f}
        // sits as it would over f. A longer list has no one glyph these could belong to.
        if (solid == 1 && atoms.size() == 1 + (leadingOrd ? 1 : 0)) {
            out.italic = atoms.back().box.italic;
            out.topAccent = atoms.back().box.topAccent;
        }
        return out;
    }

private:
    // Converts a constant from font units to pixels: 250 at size 20 with 1000 units per em is 5.
    // Percentages must not go through here and are read from the font directly.
    double k(const MathStyleState &s, K which) const {
        return _font.constant(which) * s.size() / _font.unitsPerEm();
    }
    double axis(const MathStyleState &s) const { return k(s, HB_OT_MATH_CONSTANT_AXIS_HEIGHT); }

    // The box takes its width from the advance, whereas the item keeps the ink edges separately,
    // as ink may stick out of the advance. Without an attachment from the font topAccent keeps its
    // default, which accent() checks for with isnan.
    MathBox glyphById(quint32 glyph, char32_t cp, double size) {
        const MathGlyphMetrics &m = _font.metrics(glyph);
        const double scale = size / _font.unitsPerEm();
        MathBox box;
        box.width = m.advance * scale;
        box.height = m.ascent * scale;
        box.depth = m.descent * scale;
        box.italic = m.italic * scale;
        if (m.topAccent)
            box.topAccent = *m.topAccent * scale;
        MathBoxItem item;
        item.glyph = glyph;
        item.cp = cp;
        item.size = float(size);
        item.inkLeft = m.left * scale;
        item.inkRight = m.right * scale;
        item.inkAscent = m.ascent * scale;
        item.inkDescent = m.descent * scale;
        box.items.push_back(item);
        return box;
    }

    MathBox textRun(const QString &text, double size, bool bold) {
        QRawFont font = MathTextFont::instance().rawFont(size, bold);
        MathBox box;
        // Without a usable font the text becomes an empty box of zero width and the rest of the
        // formula is still laid out.
        if (!font.isValid())
            return box;
        const QList<quint32> glyphs = font.glyphIndexesForString(text);
        const QList<QPointF> advances = font.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics);
        std::vector<char32_t> cps;
        for (char32_t cp : text.toUcs4())
            cps.push_back(cp);
        double x = 0;
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            const QRectF ink = font.boundingRect(glyphs[i]);
            MathBoxItem item;
            item.textFont = true;
            item.bold = bold;
            item.glyph = glyphs[i];
            // Code points are matched to glyphs by index. If there are more glyphs than code
            // points, the surplus ones get 0.
            item.cp = size_t(i) < cps.size() ? cps[size_t(i)] : 0;
            item.size = float(size);
            item.x = x;
            // Blank glyphs such as spaces have no ink. They still advance x, but must not affect
            // height and depth.
            if (!ink.isEmpty()) {
                item.inkLeft = ink.left();
                item.inkRight = ink.right();
                // QRawFont's rectangle has y pointing down, so a top of -10 and a bottom of 2 mean
                // 10 above the baseline and 2 below.
                item.inkAscent = -ink.top();
                item.inkDescent = ink.bottom();
                box.height = std::max(box.height, -ink.top());
                box.depth = std::max(box.depth, ink.bottom());
            }
            box.items.push_back(item);
            x += i < advances.size() ? advances[i].x() : 0;
        }
        box.width = x;
        return box;
    }

    MathBox glyphFor(char32_t cp, double size) {
        // A character the math font lacks comes from the text font. Its item is then marked
        // textFont, because the glyph id has meaning only in that font.
        if (const std::optional<quint32> glyph = _font.glyphFor(cp))
            return glyphById(*glyph, cp, size);
        return textRun(QString::fromUcs4(&cp, 1), size, false);
    }

    // Moves the items and transfers dy from height to depth, so their sum is unchanged. A negative
    // dy moves the box up.
    static void shiftDown(MathBox &box, double dy) {
        for (MathBoxItem &item : box.items)
            item.y += dy;
        box.height -= dy;
        box.depth += dy;
    }

    void centreOnAxis(MathBox &box, const MathStyleState &s) {
        // With height 10, depth 2 and the axis at 3, the shift is 4 - 3 = 1. Height 9 and depth 3
        // then have their middle at 3, on the axis.
        shiftDown(box, (box.height - box.depth) / 2 - axis(s));
    }

    // A glyph at least `target` tall (or wide): a size variant, else an assembly of parts.
    MathBox stretch(char32_t cp, double target, double size, bool vertical) {
        const std::optional<quint32> base = _font.glyphFor(cp);
        // Without a glyph in the math font there is nothing to stretch, so the plain character is
        // returned and may be smaller than the target.
        if (!base)
            return glyphFor(cp, size);
        const double scale = size / _font.unitsPerEm();
        // A limit of 1000 em bounds the size that can be asked of an assembly.
        target = std::min(target, 1000 * size);
        const std::vector<MathGlyphVariant> &variants = _font.variants(*base, vertical);
        quint32 largest = *base;
        // Takes the first variant that is long enough, counting on the font to list them from
        // small to large. If none is, largest ends up as the last one, the fallback for glyphs
        // without an assembly.
        for (const MathGlyphVariant &variant : variants) {
            largest = variant.glyph;
            if (variant.advance * scale >= target)
                return glyphById(variant.glyph, cp, size);
        }
        const std::vector<MathGlyphPart> &parts = _font.assembly(*base, vertical);
        if (parts.empty())
            return glyphById(largest, cp, size);
        // The target is converted back to font units here, since assemble() adds up unscaled part
        // lengths.
        return assemble(parts, cp, target / scale, size, vertical);
    }

    // First finds how often to repeat the extender parts, then how much neighbouring parts should
    // overlap, and finally places them in a row. Lengths are in font units until the parts are
    // placed; vertical assemblies grow upwards from the baseline.
    MathBox assemble(const std::vector<MathGlyphPart> &parts, char32_t cp, double target, double size, bool vertical) {
        const double overlap = _font.minConnectorOverlap(vertical);
        double fixed = 0, extenders = 0;
        int fixedCount = 0, extenderCount = 0;
        for (const MathGlyphPart &part : parts) {
            if (part.extender) {
                extenders += part.fullAdvance;
                ++extenderCount;
            } else {
                fixed += part.fullAdvance;
                ++fixedCount;
            }
        }
        int repeats = 0;
        if (extenderCount > 0) {
            // Three fixed parts of 500 with an overlap of 20 reach 1500 - 40 = 1460 alone. One
            // extender of 500 adds 480 per repeat, so a target of 2500 needs ceil(1040 / 480) = 3
            // repeats.
            const double atNone = fixed - std::max(0, fixedCount - 1) * overlap;
            const double perRepeat = extenders - extenderCount * overlap;
            if (target > atNone && perRepeat > 0)
                repeats = int(std::ceil((target - atNone) / perRepeat));
            // Extenders appear at least once, even where the fixed parts would suffice, and the
            // upper bound keeps the number of items in check.
            repeats = std::clamp(repeats, 1, kMathMaxAssemblyRepeats);
        }
        std::vector<const MathGlyphPart *> sequence;
        for (const MathGlyphPart &part : parts) {
            const int times = part.extender ? repeats : 1;
            for (int i = 0; i < times; ++i)
                sequence.push_back(&part);
        }
        // Guards against wrapping below zero for an empty sequence. In the example above six parts
        // total 3000 over five joints, so each joint wants (3000 - 2500) / 5 = 100 units of
        // overlap.
        const size_t joints = sequence.empty() ? 0 : sequence.size() - 1;
        double total = 0;
        for (const MathGlyphPart *part : sequence)
            total += part->fullAdvance;
        // Overlaps as large as the connectors allow, to come as close to the target as we can.
        const double wanted = joints ? std::max(overlap, (total - target) / double(joints)) : 0;
        const double scale = size / _font.unitsPerEm();
        MathBox box;
        double cursor = 0;
        for (size_t i = 0; i < sequence.size(); ++i) {
            const MathGlyphPart &part = *sequence[i];
            if (i > 0) {
                const MathGlyphPart &before = *sequence[i - 1];
                // The shorter of the two facing connectors limits the overlap, though the font's
                // minimum is kept. With connectors of 80 and 120 a wanted 100 becomes 80, and the
                // result ends up somewhat longer than the target.
                const double most = std::max(overlap, std::min(before.endConnector, part.startConnector));
                cursor -= std::min(wanted, most);
            }
            MathBox piece = glyphById(part.glyph, cp, size);
            const MathGlyphMetrics &m = _font.metrics(part.glyph);
            if (vertical) {
                // the part's bottom at the cursor, counted upwards from the baseline
                box.place(piece, 0, -(cursor * scale) - m.descent * scale);
                box.width = std::max(box.width, piece.width);
            } else {
                box.place(piece, cursor * scale, 0);
                box.height = std::max(box.height, piece.height);
                box.depth = std::max(box.depth, piece.depth);
            }
            cursor += part.fullAdvance;
        }
        // A vertical assembly stands on the baseline with no depth. Callers move it where it
        // belongs, delimiter() onto the axis and radical() up to its bar.
        if (vertical) {
            box.height = cursor * scale;
            box.depth = 0;
        } else {
            box.width = cursor * scale;
        }
        return box;
    }

    MathBox delimiter(char32_t cp, double target, const MathStyleState &s) {
        // Code 0 stands for an absent delimiter, which still takes a little width so that the
        // other side is not cramped.
        if (cp == 0) {
            MathBox empty;
            empty.width = 0.12 * s.size();
            return empty;
        }
        MathBox box = stretch(cp, target, s.size(), true);
        // A fence has no use for the slant correction, and leaving it would let later placement
        // read it.
        box.italic = 0;
        centreOnAxis(box, s);
        return box;
    }

    // Joins boxes edge to edge without spacing by class, which suits fences around their contents.
    MathBox hconcat(std::initializer_list<const MathBox *> boxes) {
        MathBox out;
        double x = 0;
        for (const MathBox *b : boxes) {
            out.place(*b, x, 0);
            out.height = std::max(out.height, b->height);
            out.depth = std::max(out.depth, b->depth);
            x += b->width;
        }
        out.width = x;
        return out;
    }

    MathBox atom(const MathNode &node, const MathStyleState &s, AtomClass &cls) {
        // The node's own class is the default. Fractions and scripts replace it below, so callers
        // must read cls only after the call.
        cls = node.cls;
        switch (node.type) {
        case NodeType::symbol:
            return glyphFor(node.cp, s.size());
        case NodeType::group:
            return list(node.body, s);
        case NodeType::fraction:
            // A bare fraction gets the inner class and so some space around it; with a left
            // delimiter it counts as ordinary.
            cls = node.leftDelim ? AtomClass::ord : AtomClass::inner;
            return fraction(node, s);
        case NodeType::radical:
            return radical(node, s);
        case NodeType::scripts:
            return scripts(node, s, cls);
        case NodeType::bigOperator:
            return bigOperator(node, s);
        case NodeType::leftRight:
            return leftRight(node, s);
        case NodeType::middleDelim:
            // The size comes from the surrounding leftRight(), which has to set _middleTarget
            // before its body is laid out.
            return delimiter(node.cp, _middleTarget, s);
        case NodeType::sizedDelim:
            return delimiter(node.cp, node.amount * s.size(), s);
        case NodeType::accent:
            return accent(node, s);
        case NodeType::bar:
            return bar(node, s);
        case NodeType::brace:
            return brace(node, s);
        case NodeType::text:
            return textRun(node.text, s.size(), node.bold);
        case NodeType::array:
            return array(*node.array, s);
        // Reuses limits() for a script fixed above or below its base in each style. The script is
        // set in superscript style on both sides, and no italic correction is split.
        case NodeType::stack: {
            MathBox base = list(node.body, s);
            MathBox script = list(node.second, s.superscript());
            return node.under ? limits(base, nullptr, &script, 0, s) : limits(base, &script, nullptr, 0, s);
        }
        case NodeType::phantom: {
            MathBox box = list(node.body, s);
            // The body is laid out for its measurements and its items are dropped. The two flags
            // say which dimensions survive, so a phantom with only vPhantom acts as a strut of
            // zero width.
            box.items.clear();
            if (!node.hPhantom)
                box.width = 0;
            if (!node.vPhantom)
                box.height = box.depth = 0;
            return box;
        }
        case NodeType::rule: {
            const double em = s.size();
            MathBox box;
            box.width = node.amount * em;
            // amount3 raises the bottom edge and amount2 is the thickness. At an em of 10, a
            // thickness of 0.4 and a raise of -0.2 put the top 2 above the baseline and the bottom
            // 2 below it.
            const double top = node.amount3 * em + node.amount2 * em;
            box.height = std::max(0.0, top);
            box.depth = std::max(0.0, -node.amount3 * em);
            MathBoxItem item;
            item.rule = true;
            item.y = -top;
            item.w = box.width;
            item.h = node.amount2 * em;
            box.items.push_back(item);
            return box;
        }
        // list() consumes these before it calls atom(). One that arrives by another route, such as
        // alone in a script, gives an empty box.
        case NodeType::space:
        case NodeType::styleChange:
        case NodeType::sizeChange:
            break;
        }
        return {};
    }

    MathBox fraction(const MathNode &node, const MathStyleState &outer) {
        MathStyleState s = outer;
        // Level 0 forces display style and level 1 text style; other values keep the surrounding
        // style. The choice is made before numerator and denominator derive theirs from it.
        if (node.level == 0)
            s = outer.withLevel(0, outer.cramped);
        else if (node.level == 1)
            s = outer.withLevel(1, outer.cramped);
        const MathBox num = list(node.body, s.numerator());
        const MathBox den = list(node.second, s.denominator());
        const bool display = s.display();
        const double a = axis(s);
        double numShift, denShift, rule = 0;
        if (node.hasBar) {
            rule = k(s, HB_OT_MATH_CONSTANT_FRACTION_RULE_THICKNESS);
            numShift = k(s, display ? HB_OT_MATH_CONSTANT_FRACTION_NUMERATOR_DISPLAY_STYLE_SHIFT_UP
                                    : HB_OT_MATH_CONSTANT_FRACTION_NUMERATOR_SHIFT_UP);
            denShift = k(s, display ? HB_OT_MATH_CONSTANT_FRACTION_DENOMINATOR_DISPLAY_STYLE_SHIFT_DOWN
                                    : HB_OT_MATH_CONSTANT_FRACTION_DENOMINATOR_SHIFT_DOWN);
            const double numGap = k(s, display ? HB_OT_MATH_CONSTANT_FRACTION_NUM_DISPLAY_STYLE_GAP_MIN
                                               : HB_OT_MATH_CONSTANT_FRACTION_NUMERATOR_GAP_MIN);
            const double denGap = k(s, display ? HB_OT_MATH_CONSTANT_FRACTION_DENOM_DISPLAY_STYLE_GAP_MIN
                                               : HB_OT_MATH_CONSTANT_FRACTION_DENOMINATOR_GAP_MIN);
            // The font's shift is a minimum, raised when the numerator would come too near the
            // bar. With the axis at 5, a rule of 1, a gap of 2 and a depth of 3 the shift is at
            // least 5 + 0.5 + 2 + 3 = 10.5.
            numShift = std::max(numShift, a + rule / 2 + numGap + num.depth);
            denShift = std::max(denShift, denGap + den.height - a + rule / 2);
        } else {
            numShift = k(s, display ? HB_OT_MATH_CONSTANT_STACK_TOP_DISPLAY_STYLE_SHIFT_UP
                                    : HB_OT_MATH_CONSTANT_STACK_TOP_SHIFT_UP);
            denShift = k(s, display ? HB_OT_MATH_CONSTANT_STACK_BOTTOM_DISPLAY_STYLE_SHIFT_DOWN
                                    : HB_OT_MATH_CONSTANT_STACK_BOTTOM_SHIFT_DOWN);
            const double gapMin =
                k(s, display ? HB_OT_MATH_CONSTANT_STACK_DISPLAY_STYLE_GAP_MIN : HB_OT_MATH_CONSTANT_STACK_GAP_MIN);
            // Without a bar only the distance between the two parts counts. If it is 1 where 4 is
            // required, each part moves 1.5 away from the other.
            const double gap = (numShift - num.depth) - (den.height - denShift);
            if (gap < gapMin) {
                numShift += (gapMin - gap) / 2;
                denShift += (gapMin - gap) / 2;
            }
        }
        // Fences already separate the fraction from its neighbours, so the side padding is used
        // only without them.
        const double pad = node.leftDelim || node.rightDelim ? 0 : 0.12 * s.size();
        const double inner = std::max(num.width, den.width);
        MathBox box;
        box.width = inner + 2 * pad;
        box.place(num, pad + (inner - num.width) / 2, -numShift);
        box.place(den, pad + (inner - den.width) / 2, denShift);
        if (node.hasBar) {
            MathBoxItem bar;
            bar.rule = true;
            bar.x = pad;
            bar.y = -(a + rule / 2);
            bar.w = inner;
            bar.h = rule;
            box.items.push_back(bar);
        }
        // The bar's edges are included, since they may lie beyond empty or very low contents.
        box.height = std::max(numShift + num.height, node.hasBar ? a + rule / 2 : 0.0);
        box.depth = std::max(denShift + den.depth, node.hasBar ? -(a - rule / 2) : 0.0);
        if (!node.leftDelim && !node.rightDelim)
            return box;
        // The fences depend on the style alone, not on the height of the contents. If only one
        // side has a delimiter, the other becomes the narrow blank.
        const double target = display ? 2.39 * s.size() : 1.01 * s.size();
        const MathBox left = delimiter(node.leftDelim, target, s);
        const MathBox right = delimiter(node.rightDelim, target, s);
        return hconcat({&left, &box, &right});
    }

    MathBox radical(const MathNode &node, const MathStyleState &s) {
        const MathBox body = list(node.body, s.cramp());
        const double rule = k(s, HB_OT_MATH_CONSTANT_RADICAL_RULE_THICKNESS);
        double gap = k(s, s.display() ? HB_OT_MATH_CONSTANT_RADICAL_DISPLAY_STYLE_VERTICAL_GAP
                                      : HB_OT_MATH_CONSTANT_RADICAL_VERTICAL_GAP);
        // The sign has to span the body, the gap and the bar. This is worked out before the sign
        // is chosen, because variants come in steps and may overshoot.
        const double target = body.height + body.depth + gap + rule;
        MathBox sign = stretch(0x221A, target, s.size(), true);
        const double signTotal = sign.height + sign.depth;
        // Half of the overshoot goes above the body: a sign of 24 for a target of 20 widens the
        // gap by 2, leaving the rest below.
        if (signTotal > target)
            gap += (signTotal - target) / 2;
        const double top = body.height + gap + rule;
        // Aligns the top of the sign with the top of the bar, whatever baseline the sign came
        // with. Positive values move it down.
        const double signShift = sign.height - top; // down
        const double extra = k(s, HB_OT_MATH_CONSTANT_RADICAL_EXTRA_ASCENDER);

        double signX = 0;
        MathBox box;
        if (node.hasDegree) {
            const MathBox degree = list(node.second, s.withLevel(3, false));
            const double before = k(s, HB_OT_MATH_CONSTANT_RADICAL_KERN_BEFORE_DEGREE);
            const double after = k(s, HB_OT_MATH_CONSTANT_RADICAL_KERN_AFTER_DEGREE);
            const double raise = _font.constant(HB_OT_MATH_CONSTANT_RADICAL_DEGREE_BOTTOM_RAISE_PERCENT) / 100.0;
            const double signBottom = sign.depth + signShift;
            // The raise is a share of the sign's full height, measured from its bottom. With the
            // bottom 4 below the baseline, a height of 20 and 60 percent, the degree's baseline is
            // at 4 - 12 = -8, which is 8 above.
            const double degreeBaseline = signBottom - raise * signTotal;
            box.place(degree, before, degreeBaseline);
            box.height = std::max(box.height, degree.height - degreeBaseline);
            // A negative kern after the degree pulls the sign in under it. The lower limit of 0
            // keeps the sign from starting left of the box.
            signX = std::max(0.0, before + degree.width + after);
        }
        box.place(sign, signX, signShift);
        MathBoxItem bar;
        bar.rule = true;
        bar.x = signX + sign.width;
        bar.y = -top;
        bar.w = body.width;
        bar.h = rule;
        box.items.push_back(bar);
        box.place(body, signX + sign.width, 0);
        box.width = signX + sign.width + body.width;
        // The extra ascender is blank space above the bar that keeps whatever is stacked on top at
        // a distance.
        box.height = std::max(box.height, top + extra);
        box.depth = std::max(body.depth, sign.depth + signShift);
        return box;
    }

    MathBox bigOperator(const MathNode &node, const MathStyleState &s) {
        // A named operator such as lim is set letter by letter and stays on the baseline; only
        // symbol operators are centred on the axis. A space in the name becomes a sixth of an em.
        if (!node.text.isEmpty()) {
            MathBox out;
            double x = 0;
            for (QChar c : node.text) {
                if (c == u' ') {
                    x += s.size() / 6;
                    continue;
                }
                const MathBox letter = glyphFor(c.unicode(), s.size());
                out.place(letter, x, 0);
                out.height = std::max(out.height, letter.height);
                out.depth = std::max(out.depth, letter.depth);
                x += letter.width;
            }
            out.width = x;
            return out;
        }
        const std::optional<quint32> base = _font.glyphFor(node.cp);
        MathBox box;
        if (base && s.display()) {
            // Minimum and variant advances are both in font units, so they are compared unscaled.
            // If no variant reaches the minimum, the last one is used.
            const double minimum = _font.constant(HB_OT_MATH_CONSTANT_DISPLAY_OPERATOR_MIN_HEIGHT);
            quint32 chosen = *base;
            for (const MathGlyphVariant &variant : _font.variants(*base, true)) {
                chosen = variant.glyph;
                if (variant.advance >= minimum)
                    break;
            }
            box = glyphById(chosen, node.cp, s.size());
        } else {
            box = glyphFor(node.cp, s.size());
        }
        centreOnAxis(box, s);
        return box;
    }

    // Limits over and under a base, centred, the italic correction splitting them.
    MathBox limits(const MathBox &base, const MathBox *over, const MathBox *under, double italic,
                   const MathStyleState &s) {
        double width = base.width;
        if (over)
            width = std::max(width, over->width);
        if (under)
            width = std::max(width, under->width);
        MathBox box;
        box.width = width;
        box.place(base, (width - base.width) / 2, 0);
        box.height = base.height;
        box.depth = base.depth;
        if (over) {
            // The rise is the larger of the font's minimum and the gap plus the depth of the
            // limit. With a minimum of 6, a gap of 2 and a depth of 5 the limit moves up by 7, so
            // its descenders stay clear of the base.
            const double rise = std::max(k(s, HB_OT_MATH_CONSTANT_UPPER_LIMIT_BASELINE_RISE_MIN),
                                         k(s, HB_OT_MATH_CONSTANT_UPPER_LIMIT_GAP_MIN) + over->depth);
            const double baseline = -(base.height + rise);
            // A slanted operator leans right at the top, so the upper limit moves right by half
            // the correction and the lower one left by as much. A correction of 4 gives 2 each
            // way.
            box.place(*over, (width - over->width) / 2 + italic / 2, baseline);
            box.height = base.height + rise + over->height;
        }
        if (under) {
            const double drop = std::max(k(s, HB_OT_MATH_CONSTANT_LOWER_LIMIT_BASELINE_DROP_MIN),
                                         k(s, HB_OT_MATH_CONSTANT_LOWER_LIMIT_GAP_MIN) + under->height);
            const double baseline = base.depth + drop;
            box.place(*under, (width - under->width) / 2 - italic / 2, baseline);
            box.depth = base.depth + drop + under->depth;
        }
        return box;
    }

    // Sets the nucleus first, because its class and type decide between limits above and below and
    // scripts at the side. Both scripts are then measured before either is placed, as their shifts
    // depend on each other.
    MathBox scripts(const MathNode &node, const MathStyleState &s, AtomClass &cls) {
        const MathNode *nucleus = node.nucleus.get();
        MathBox base;
        cls = AtomClass::ord;
        bool isOperator = false;
        bool useLimits = false;
        if (nucleus) {
            // The whole takes over the nucleus's class, so a relation with a subscript is still
            // spaced as a relation.
            base = atom(*nucleus, s, cls);
            if (nucleus->type == NodeType::bigOperator && nucleus->cls == AtomClass::op) {
                isOperator = true;
                // A value of 1 forces limits and 0 leaves it to the operator's default, which
                // applies in display style only. Other values put the scripts at the side.
                useLimits = nucleus->limits == 1 || (nucleus->limits == 0 && nucleus->defaultLimits && s.display());
            } else if (nucleus->type == NodeType::brace) {
                useLimits = true;
            } else if (nucleus->type == NodeType::group && nucleus->cls == AtomClass::op) {
                useLimits = s.display();
            }
        }
        MathBox sup, sub;
        const bool hasSup = bool(node.sup), hasSub = bool(node.sub);
        if (hasSup) {
            AtomClass ignored;
            sup = atom(*node.sup, s.superscript(), ignored);
        }
        if (hasSub) {
            AtomClass ignored;
            sub = atom(*node.sub, s.subscript(), ignored);
        }
        if (useLimits)
            return limits(base, hasSup ? &sup : nullptr, hasSub ? &sub : nullptr, isOperator ? base.italic : 0, s);

        // A single character counts as having no height or depth here, so its scripts get a
        // uniform shift: in x^2 and b^2 the exponents line up. Larger bases push their scripts out
        // to their edges.
        const bool character = nucleus && nucleus->type == NodeType::symbol && nucleus->isCharacter;
        const double baseHeight = character ? 0 : base.height;
        const double baseDepth = character ? 0 : base.depth;
        double supShift = 0, subShift = 0;
        if (hasSub)
            subShift = std::max({k(s, HB_OT_MATH_CONSTANT_SUBSCRIPT_SHIFT_DOWN),
                                 baseDepth + k(s, HB_OT_MATH_CONSTANT_SUBSCRIPT_BASELINE_DROP_MIN),
                                 sub.height - k(s, HB_OT_MATH_CONSTANT_SUBSCRIPT_TOP_MAX)});
        if (hasSup)
            supShift = std::max({k(s, s.cramped ? HB_OT_MATH_CONSTANT_SUPERSCRIPT_SHIFT_UP_CRAMPED
                                                : HB_OT_MATH_CONSTANT_SUPERSCRIPT_SHIFT_UP),
                                 baseHeight - k(s, HB_OT_MATH_CONSTANT_SUPERSCRIPT_BASELINE_DROP_MAX),
                                 sup.depth + k(s, HB_OT_MATH_CONSTANT_SUPERSCRIPT_BOTTOM_MIN)});
        if (hasSub && hasSup) {
            // The gap is the free space between the bottom of the superscript and the top of the
            // subscript. If it is 1 and 4 is required, the subscript drops by 3. If the
            // superscript's bottom is still 2 under the font's limit, both then rise by 2 and the
            // gap stays 4.
            const double gap = (supShift - sup.depth) - (sub.height - subShift);
            const double gapMin = k(s, HB_OT_MATH_CONSTANT_SUB_SUPERSCRIPT_GAP_MIN);
            if (gap < gapMin) {
                subShift += gapMin - gap;
                const double delta =
                    k(s, HB_OT_MATH_CONSTANT_SUPERSCRIPT_BOTTOM_MAX_WITH_SUBSCRIPT) - (supShift - sup.depth);
                if (delta > 0) {
                    supShift += delta;
                    subShift -= delta;
                }
            }
        }
        // An ordinary slanted base pushes the superscript right by its correction. For an operator
        // the superscript stays at the full width and the subscript is tucked in to the left
        // instead.
        const double supX = base.width + (isOperator ? 0 : base.italic);
        const double subX = base.width - (isOperator ? base.italic : 0);
        MathBox box;
        box.place(base, 0, 0);
        box.height = base.height;
        box.depth = base.depth;
        double right = base.width;
        if (hasSup) {
            box.place(sup, supX, -supShift);
            box.height = std::max(box.height, supShift + sup.height);
            box.depth = std::max(box.depth, sup.depth - supShift);
            right = std::max(right, supX + sup.width);
        }
        if (hasSub) {
            box.place(sub, subX, subShift);
            box.depth = std::max(box.depth, subShift + sub.depth);
            box.height = std::max(box.height, sub.height - subShift);
            right = std::max(right, subX + sub.width);
        }
        box.width = right + k(s, HB_OT_MATH_CONSTANT_SPACE_AFTER_SCRIPT);
        return box;
    }

    bool hasMiddle(const MathList &body) const {
        return std::any_of(body.begin(), body.end(),
                           [](const MathNodePtr &n) { return n->type == NodeType::middleDelim; });
    }

    MathBox leftRight(const MathNode &node, const MathStyleState &s) {
        // Pairs can be nested, so the outer target is saved here and restored once the body is
        // finished.
        const double saved = _middleTarget;
        _middleTarget = 0;
        MathBox body = list(node.body, s);
        const double a = axis(s);
        // The fences are centred on the axis, so the side of the body that reaches farther from it
        // sets their size. With height 30, depth 10 and the axis at 5 the distance is 25.
        const double distance = std::max(body.height - a, body.depth + a);
        // Fences may fall slightly short of the contents, by about a tenth or by half an em,
        // whichever is less. At size 20 a distance of 25 gives max(45.05, 40) = 45.05, and a
        // distance of 100 gives max(180.2, 190) = 190.
        const double target = std::max(2 * distance * 0.901, 2 * distance - 0.5 * s.size());
        // A middle delimiter needs the height of the body it belongs to. The first pass measures
        // with a target of 0, and this second one lays the body out again at the final size.
        if (hasMiddle(node.body)) {
            _middleTarget = target;
            body = list(node.body, s);
        }
        _middleTarget = saved;
        const MathBox left = delimiter(node.leftDelim, target, s);
        const MathBox right = delimiter(node.rightDelim, target, s);
        return hconcat({&left, &body, &right});
    }

    MathBox accent(const MathNode &node, const MathStyleState &s) {
        const MathBox base = list(node.body, s.cramp());
        const bool arrow = node.cp == 0x2190 || node.cp == 0x2192 || node.cp == 0x2194;
        MathBox mark = node.stretchy ? stretch(node.cp, base.width, s.size(), false) : glyphFor(node.cp, s.size());
        MathBox box;
        box.place(base, 0, 0);
        box.width = base.width;
        box.height = base.height;
        box.depth = base.depth;
        // The base's correction and accent point are passed on, so that a second accent lines up
        // with the first.
        box.italic = base.italic;
        box.topAccent = base.topAccent;
        if (node.under) {
            const double gap = k(s, HB_OT_MATH_CONSTANT_UNDERBAR_VERTICAL_GAP);
            // Adding the mark's own height puts its top, not its baseline, one gap under the base.
            const double y = base.depth + gap + mark.height;
            box.place(mark, (base.width - mark.width) / 2, y);
            box.depth = y + mark.depth;
            box.width = std::max(box.width, mark.width);
            return box;
        }
        // These arrows are placed wholly above the base with a gap and centred by width, without
        // using the attachment points.
        if (arrow) {
            const double gap = k(s, HB_OT_MATH_CONSTANT_OVERBAR_VERTICAL_GAP);
            const double y = -(base.height + gap + mark.depth);
            const double x = (base.width - mark.width) / 2;
            box.place(mark, x, y);
            box.height = base.height + gap + mark.depth + mark.height;
            box.width = std::max(box.width, mark.width);
            return box;
        }
        // The two attachment points are brought together, with half the width as a substitute
        // where one is missing. A base point of 6 and a mark point of 2 put the mark at x = 4.
        const double baseAttach = std::isnan(base.topAccent) ? base.width / 2 : base.topAccent;
        const double markAttach = std::isnan(mark.topAccent) ? mark.width / 2 : mark.topAccent;
        // Accent glyphs already sit high enough for bases up to the font's accent height. Only the
        // excess counts: a base of 12 against 9 raises the mark by 3, and a lower base leaves it
        // where it is.
        const double raise = std::max(0.0, base.height - k(s, HB_OT_MATH_CONSTANT_ACCENT_BASE_HEIGHT));
        box.place(mark, baseAttach - markAttach, -raise);
        box.height = std::max(base.height, raise + mark.height);
        return box;
    }

    MathBox bar(const MathNode &node, const MathStyleState &s) {
        // The line above restricts the room for superscripts, so that body is cramped; an
        // underline leaves the style as it was.
        const MathBox base = list(node.body, node.under ? s : s.cramp());
        MathBox box;
        box.place(base, 0, 0);
        box.width = base.width;
        box.height = base.height;
        box.depth = base.depth;
        MathBoxItem rule;
        rule.rule = true;
        rule.w = base.width;
        if (node.under) {
            const double gap = k(s, HB_OT_MATH_CONSTANT_UNDERBAR_VERTICAL_GAP);
            rule.h = k(s, HB_OT_MATH_CONSTANT_UNDERBAR_RULE_THICKNESS);
            rule.y = base.depth + gap;
            // The extra descender lies below the rule and belongs to the box, although nothing is
            // drawn there.
            box.depth = base.depth + gap + rule.h + k(s, HB_OT_MATH_CONSTANT_UNDERBAR_EXTRA_DESCENDER);
        } else {
            const double gap = k(s, HB_OT_MATH_CONSTANT_OVERBAR_VERTICAL_GAP);
            rule.h = k(s, HB_OT_MATH_CONSTANT_OVERBAR_RULE_THICKNESS);
            rule.y = -(base.height + gap + rule.h);
            box.height = base.height + gap + rule.h + k(s, HB_OT_MATH_CONSTANT_OVERBAR_EXTRA_ASCENDER);
        }
        box.items.push_back(rule);
        return box;
    }

    MathBox brace(const MathNode &node, const MathStyleState &s) {
        const MathBox base = list(node.body, s);
        const MathBox mark = stretch(node.cp, base.width, s.size(), false);
        MathBox box;
        // The smallest brace can be wider than a short base, so both are centred in the larger
        // width.
        box.width = std::max(base.width, mark.width);
        box.place(base, (box.width - base.width) / 2, 0);
        const double gap = k(s, node.under ? HB_OT_MATH_CONSTANT_STRETCH_STACK_GAP_ABOVE_MIN
                                           : HB_OT_MATH_CONSTANT_STRETCH_STACK_GAP_BELOW_MIN);
        if (node.under) {
            const double y = base.depth + gap + mark.height;
            box.place(mark, (box.width - mark.width) / 2, y);
            box.height = base.height;
            box.depth = y + mark.depth;
        } else {
            const double y = -(base.height + gap + mark.depth);
            box.place(mark, (box.width - mark.width) / 2, y);
            box.height = base.height + gap + mark.depth + mark.height;
            box.depth = base.depth;
        }
        return box;
    }

    // Lays out all cells first to find column widths and row heights, then places them from the
    // top down, and at the end moves the whole so that its middle lies on the axis. Until that
    // last step y is measured from the top edge.
    MathBox array(const MathArray &a, const MathStyleState &outer) {
        // Cells are set in display style on request, in script style for a stretch below 1, and in
        // text style otherwise. Gaps use the outer em, so they do not shrink along with script
        // cells.
        MathStyleState cell = outer.withLevel(a.displayCells ? 0 : (a.arrayStretch < 1 ? 2 : 1), false);
        const double em = outer.size();
        const size_t rowCount = a.rows.size();
        // Rows may differ in length. The longest one sets the count, and for an array the
        // alignment list can ask for more columns, which then stay empty.
        size_t columns = a.kind == ArrayKind::array ? size_t(a.align.size()) : 0;
        for (const auto &row : a.rows)
            columns = std::max(columns, row.size());
        std::vector<std::vector<MathBox>> boxes(rowCount);
        std::vector<double> widths(columns, 0), heights(rowCount, 0), depths(rowCount, 0);
        // Gives each row a minimum size, so low contents do not bring the lines together. At an em
        // of 10 and a stretch of 1 that is 8.4 above the baseline and 3.6 below it.
        const double strut = 1.2 * em * a.arrayStretch;
        for (size_t r = 0; r < rowCount; ++r) {
            heights[r] = 0.7 * strut;
            depths[r] = 0.3 * strut;
            for (size_t c = 0; c < a.rows[r].size(); ++c) {
                // Odd columns lie to the right of an alignment point, so their first atom is
                // spaced as if the left half preceded it.
                const bool leading = a.kind == ArrayKind::aligned && c % 2 == 1;
                boxes[r].push_back(list(a.rows[r][c], cell, leading));
                const MathBox &b = boxes[r].back();
                widths[c] = std::max(widths[c], b.width);
                heights[r] = std::max(heights[r], b.height);
                depths[r] = std::max(depths[r], b.depth);
            }
        }
        auto alignOf = [&](size_t c) -> QChar {
            switch (a.kind) {
            case ArrayKind::matrix: return u'c';
            case ArrayKind::cases: return u'l';
            case ArrayKind::aligned: return c % 2 == 0 ? u'r' : u'l';
            default: return c < size_t(a.align.size()) ? a.align.at(qsizetype(c)) : u'c';
            }
        };
        auto gapBefore = [&](size_t c) -> double {
            if (c == 0)
                return a.kind == ArrayKind::array ? 0.5 * em : 0;
            switch (a.kind) {
            // Aligned columns work in pairs, right-aligned then left-aligned. The halves of a pair
            // touch, and 2 em separate one pair from the next.
            case ArrayKind::aligned: return c % 2 == 0 ? 2 * em : 0;
            case ArrayKind::cases: return em;
            default: return em;
            }
        };
        std::vector<double> lefts(columns, 0);
        double x = 0;
        for (size_t c = 0; c < columns; ++c) {
            x += gapBefore(c);
            lefts[c] = x;
            x += widths[c];
        }
        // An array has half an em on its right side to match the one gapBefore() puts on its left.
        const double totalWidth = x + (a.kind == ArrayKind::array ? 0.5 * em : 0);
        const double rowGap =
            a.kind == ArrayKind::aligned || a.kind == ArrayKind::gathered || a.kind == ArrayKind::lines ? 0.25 * em : 0;
        const double lineWidth = 0.04 * em;

        MathBox box;
        box.width = totalWidth;
        double y = 0; // from the top
        // Draws at the current y and moves it on, so the rows below make room for the line. It has
        // to run before the row of the same index, and once more after the last row for a closing
        // line.
        auto hline = [&](size_t boundary) {
            if (boundary < a.hlineBefore.size() && a.hlineBefore[boundary]) {
                MathBoxItem rule;
                rule.rule = true;
                rule.y = y;
                rule.w = totalWidth;
                rule.h = lineWidth;
                box.items.push_back(rule);
                y += lineWidth;
            }
        };
        for (size_t r = 0; r < rowCount; ++r) {
            hline(r);
            const double baseline = y + heights[r];
            for (size_t c = 0; c < boxes[r].size(); ++c) {
                const MathBox &b = boxes[r][c];
                const QChar align = alignOf(c);
                const double slack = widths[c] - b.width;
                // A cell narrower than its column by 6 starts at 0, 6 or 3 from the left for left,
                // right and centred alignment.
                const double cx = lefts[c] + (align == u'l' ? 0 : align == u'r' ? slack : slack / 2);
                box.place(b, cx, baseline);
            }
            y = baseline + depths[r] + (r + 1 < rowCount ? rowGap : 0);
        }
        hline(rowCount);
        const double total = y;
        if (a.kind == ArrayKind::array) {
            for (size_t c = 0; c < a.vlineBefore.size() && c <= columns; ++c) {
                if (!a.vlineBefore[c])
                    continue;
                // Outer lines lie just inside the edges, and an inner one in the middle of the
                // one-em gap before its column. They take no width of their own, and their height
                // is known only now that the rows are placed.
                const double lx = c == 0 ? 0 : c == columns ? totalWidth - lineWidth
                                                            : lefts[c] - 0.5 * em - lineWidth / 2;
                MathBoxItem rule;
                rule.rule = true;
                rule.x = lx;
                rule.y = 0;
                rule.w = lineWidth;
                rule.h = total;
                box.items.push_back(rule);
            }
        }
        // the middle of the array on the axis
        const double top = total / 2 + axis(outer);
        for (MathBoxItem &item : box.items)
            item.y -= top;
        box.height = top;
        box.depth = total - top;
        return box;
    }

    MathFont &_font;
    // Size in pixels for middle delimiters of the innermost leftRight() being laid out; 0 during
    // its measuring pass.
    double _middleTarget = 0;
};

} // namespace

MathBox layoutMath(const MathList &list, bool display, double fontSize) {
    MathFont *font = MathFont::instance();
    // A missing font is reported as a parse error, so callers need to handle only one kind of
    // failure from this function.
    if (!font)
        throw MathParseError(QStringLiteral("The math font is not installed"));
    MathLayout layout(*font);
    return layout.list(list, layout.initialStyle(display, fontSize));
}

} // namespace zorv::richtext::math
