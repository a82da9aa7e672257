/*
 * Turns LaTeX command names and single characters into the code points, atom classes and flags
 * that math layout needs. Constant row tables are the source data. Each command lookup builds a
 * hash from its rows on the first call, keeps it for the life of the program, and reports an
 * unknown name as an empty optional. The character functions work on code points instead: one
 * gives the spacing class, one swaps typed ASCII for its math form, and one moves letters, digits
 * and Greek into a styled Unicode alphabet. Nothing is modified after a table is built, so the
 * calls may come in any order.
 */
#include "math/math_symbols.h"

#include <QHash>

namespace zorv::richtext::math {

namespace {

using C = AtomClass;

// One command with its character and spacing class. Names are stored without the backslash, so a
// lookup for "\alpha" with the backslash left on finds nothing.
struct SymbolRow {
    const char *name;
    char32_t cp;
    // The class belongs to the command, not to the character: lvert, rvert and vert share 0x7C but
    // are open, close and ord, and bot and perp share 0x22A5 as ord and rel. It therefore can't be
    // derived from cp.
    AtomClass cls;
};

// Names should be unique, because a later row replaces an earlier one of the same name when the
// hash is filled; neg is listed twice, harmlessly, since both rows are equal. The bmod row has cp
// 0, so a successful lookup does not by itself guarantee a character to draw. Variant Greek forms
// such as epsilon (0x3F5) and phi (0x3D5) lie outside the plain Greek range, and mathGreekIndex
// must know each of them for styling to work.
const SymbolRow kMathSymbolRows[] = {
    // Greek
    {"alpha", 0x3B1, C::ord}, {"beta", 0x3B2, C::ord}, {"gamma", 0x3B3, C::ord}, {"delta", 0x3B4, C::ord},
    {"epsilon", 0x3F5, C::ord}, {"varepsilon", 0x3B5, C::ord}, {"zeta", 0x3B6, C::ord}, {"eta", 0x3B7, C::ord},
    {"theta", 0x3B8, C::ord}, {"vartheta", 0x3D1, C::ord}, {"iota", 0x3B9, C::ord}, {"kappa", 0x3BA, C::ord},
    {"varkappa", 0x3F0, C::ord}, {"lambda", 0x3BB, C::ord}, {"mu", 0x3BC, C::ord}, {"nu", 0x3BD, C::ord},
    {"xi", 0x3BE, C::ord}, {"omicron", 0x3BF, C::ord}, {"pi", 0x3C0, C::ord}, {"varpi", 0x3D6, C::ord},
    {"rho", 0x3C1, C::ord}, {"varrho", 0x3F1, C::ord}, {"sigma", 0x3C3, C::ord}, {"varsigma", 0x3C2, C::ord},
    {"tau", 0x3C4, C::ord}, {"upsilon", 0x3C5, C::ord}, {"phi", 0x3D5, C::ord}, {"varphi", 0x3C6, C::ord},
    {"chi", 0x3C7, C::ord}, {"psi", 0x3C8, C::ord}, {"omega", 0x3C9, C::ord},
    {"Gamma", 0x393, C::ord}, {"Delta", 0x394, C::ord}, {"Theta", 0x398, C::ord}, {"Lambda", 0x39B, C::ord},
    {"Xi", 0x39E, C::ord}, {"Pi", 0x3A0, C::ord}, {"Sigma", 0x3A3, C::ord}, {"Upsilon", 0x3A5, C::ord},
    {"Phi", 0x3A6, C::ord}, {"Psi", 0x3A8, C::ord}, {"Omega", 0x3A9, C::ord},
    // ordinary symbols
    {"infty", 0x221E, C::ord}, {"partial", 0x2202, C::ord}, {"nabla", 0x2207, C::ord}, {"forall", 0x2200, C::ord},
    {"exists", 0x2203, C::ord}, {"nexists", 0x2204, C::ord}, {"emptyset", 0x2205, C::ord},
    {"varnothing", 0x2205, C::ord}, {"hbar", 0x210F, C::ord}, {"hslash", 0x210F, C::ord}, {"ell", 0x2113, C::ord},
    {"wp", 0x2118, C::ord}, {"Re", 0x211C, C::ord}, {"Im", 0x2111, C::ord}, {"aleph", 0x2135, C::ord},
    {"beth", 0x2136, C::ord}, {"prime", 0x2032, C::ord}, {"angle", 0x2220, C::ord}, {"triangle", 0x25B3, C::ord},
    {"neg", 0xAC, C::ord}, {"lnot", 0xAC, C::ord}, {"top", 0x22A4, C::ord}, {"bot", 0x22A5, C::ord},
    {"ldots", 0x2026, C::inner}, {"dots", 0x2026, C::inner}, {"cdots", 0x22EF, C::inner},
    {"vdots", 0x22EE, C::ord}, {"ddots", 0x22F1, C::inner}, {"dotsc", 0x2026, C::inner},
    {"dotsb", 0x22EF, C::inner}, {"imath", 0x1D6A4, C::ord}, {"jmath", 0x1D6A5, C::ord},
    {"degree", 0xB0, C::ord}, {"clubsuit", 0x2663, C::ord}, {"diamondsuit", 0x2662, C::ord},
    {"heartsuit", 0x2661, C::ord}, {"spadesuit", 0x2660, C::ord}, {"flat", 0x266D, C::ord},
    {"natural", 0x266E, C::ord}, {"sharp", 0x266F, C::ord}, {"surd", 0x221A, C::ord},
    {"backslash", 0x5C, C::ord}, {"|", 0x2016, C::ord}, {"#", 0x23, C::ord}, {"$", 0x24, C::ord},
    {"%", 0x25, C::ord}, {"&", 0x26, C::ord}, {"_", 0x5F, C::ord}, {"checkmark", 0x2713, C::ord},
    {"square", 0x25A1, C::ord}, {"blacksquare", 0x25A0, C::ord}, {"star", 0x22C6, C::bin},
    {"S", 0xA7, C::ord}, {"P", 0xB6, C::ord}, {"complement", 0x2201, C::ord},
    // delimiters used as symbols
    {"{", 0x7B, C::open}, {"}", 0x7D, C::close}, {"lbrace", 0x7B, C::open}, {"rbrace", 0x7D, C::close},
    {"langle", 0x27E8, C::open}, {"rangle", 0x27E9, C::close}, {"lfloor", 0x230A, C::open},
    {"rfloor", 0x230B, C::close}, {"lceil", 0x2308, C::open}, {"rceil", 0x2309, C::close},
    {"lvert", 0x7C, C::open}, {"rvert", 0x7C, C::close}, {"lVert", 0x2016, C::open}, {"rVert", 0x2016, C::close},
    {"vert", 0x7C, C::ord}, {"Vert", 0x2016, C::ord}, {"lbrack", 0x5B, C::open}, {"rbrack", 0x5D, C::close},
    // binary operators
    {"pm", 0xB1, C::bin}, {"mp", 0x2213, C::bin}, {"times", 0xD7, C::bin}, {"div", 0xF7, C::bin},
    {"cdot", 0x22C5, C::bin}, {"ast", 0x2217, C::bin}, {"circ", 0x2218, C::bin}, {"bullet", 0x2219, C::bin},
    {"cup", 0x222A, C::bin}, {"cap", 0x2229, C::bin}, {"wedge", 0x2227, C::bin}, {"land", 0x2227, C::bin},
    {"vee", 0x2228, C::bin}, {"lor", 0x2228, C::bin}, {"oplus", 0x2295, C::bin}, {"ominus", 0x2296, C::bin},
    {"otimes", 0x2297, C::bin}, {"oslash", 0x2298, C::bin}, {"odot", 0x2299, C::bin},
    {"setminus", 0x2216, C::bin}, {"sqcup", 0x2294, C::bin}, {"sqcap", 0x2293, C::bin},
    {"uplus", 0x228E, C::bin}, {"amalg", 0x2A3F, C::bin}, {"diamond", 0x22C4, C::bin},
    {"bigtriangleup", 0x25B3, C::bin}, {"bigtriangledown", 0x25BD, C::bin}, {"dagger", 0x2020, C::bin},
    {"ddagger", 0x2021, C::bin}, {"wr", 0x2240, C::bin}, {"cdotp", 0x22C5, C::punct},
    {"bmod", 0, C::bin},
    // relations
    {"le", 0x2264, C::rel}, {"leq", 0x2264, C::rel}, {"ge", 0x2265, C::rel}, {"geq", 0x2265, C::rel},
    {"ne", 0x2260, C::rel}, {"neq", 0x2260, C::rel}, {"leqslant", 0x2A7D, C::rel}, {"geqslant", 0x2A7E, C::rel},
    {"approx", 0x2248, C::rel}, {"equiv", 0x2261, C::rel}, {"sim", 0x223C, C::rel}, {"simeq", 0x2243, C::rel},
    {"cong", 0x2245, C::rel}, {"propto", 0x221D, C::rel}, {"ll", 0x226A, C::rel}, {"gg", 0x226B, C::rel},
    {"subset", 0x2282, C::rel}, {"supset", 0x2283, C::rel}, {"subseteq", 0x2286, C::rel},
    {"supseteq", 0x2287, C::rel}, {"subsetneq", 0x228A, C::rel}, {"supsetneq", 0x228B, C::rel},
    {"in", 0x2208, C::rel}, {"notin", 0x2209, C::rel}, {"ni", 0x220B, C::rel}, {"owns", 0x220B, C::rel},
    {"perp", 0x22A5, C::rel}, {"parallel", 0x2225, C::rel}, {"mid", 0x2223, C::rel}, {"nmid", 0x2224, C::rel},
    {"prec", 0x227A, C::rel}, {"succ", 0x227B, C::rel}, {"preceq", 0x2AAF, C::rel}, {"succeq", 0x2AB0, C::rel},
    {"asymp", 0x224D, C::rel}, {"doteq", 0x2250, C::rel}, {"vdash", 0x22A2, C::rel}, {"dashv", 0x22A3, C::rel},
    {"models", 0x22A8, C::rel}, {"smile", 0x2323, C::rel}, {"frown", 0x2322, C::rel},
    {"sqsubseteq", 0x2291, C::rel}, {"sqsupseteq", 0x2292, C::rel}, {"bowtie", 0x22C8, C::rel},
    {"lesssim", 0x2272, C::rel}, {"gtrsim", 0x2273, C::rel}, {"coloneqq", 0x2254, C::rel},
    {"triangleq", 0x225C, C::rel}, {"neg", 0xAC, C::ord},
    // arrows
    {"to", 0x2192, C::rel}, {"rightarrow", 0x2192, C::rel}, {"leftarrow", 0x2190, C::rel},
    {"gets", 0x2190, C::rel}, {"leftrightarrow", 0x2194, C::rel}, {"Rightarrow", 0x21D2, C::rel},
    {"Leftarrow", 0x21D0, C::rel}, {"Leftrightarrow", 0x21D4, C::rel}, {"implies", 0x27F9, C::rel},
    {"impliedby", 0x27F8, C::rel}, {"iff", 0x27FA, C::rel}, {"mapsto", 0x21A6, C::rel},
    {"longrightarrow", 0x27F6, C::rel}, {"longleftarrow", 0x27F5, C::rel},
    {"longleftrightarrow", 0x27F7, C::rel}, {"Longrightarrow", 0x27F9, C::rel},
    {"Longleftarrow", 0x27F8, C::rel}, {"Longleftrightarrow", 0x27FA, C::rel},
    {"longmapsto", 0x27FC, C::rel}, {"uparrow", 0x2191, C::rel}, {"downarrow", 0x2193, C::rel},
    {"updownarrow", 0x2195, C::rel}, {"Uparrow", 0x21D1, C::rel}, {"Downarrow", 0x21D3, C::rel},
    {"nearrow", 0x2197, C::rel}, {"searrow", 0x2198, C::rel}, {"swarrow", 0x2199, C::rel},
    {"nwarrow", 0x2196, C::rel}, {"hookrightarrow", 0x21AA, C::rel}, {"hookleftarrow", 0x21A9, C::rel},
    {"rightleftharpoons", 0x21CC, C::rel}, {"leftrightarrows", 0x21C6, C::rel},
    {"rightharpoonup", 0x21C0, C::rel}, {"leftharpoonup", 0x21BC, C::rel},
    // punctuation
    {"colon", 0x3A, C::punct}, {"ldotp", 0x2E, C::punct},
};

struct BigOperatorRow {
    const char *name;
    char32_t cp;
    // True places scripts above and below the operator by default in display style; false leaves
    // them at the side.
    bool limits;
};

// int and intop share 0x222B and differ only in the limits flag, which is why the flag is stored
// per name.
const BigOperatorRow kMathBigOperatorRows[] = {
    {"sum", 0x2211, true}, {"prod", 0x220F, true}, {"coprod", 0x2210, true}, {"int", 0x222B, false},
    {"iint", 0x222C, false}, {"iiint", 0x222D, false}, {"oint", 0x222E, false}, {"oiint", 0x222F, false},
    {"bigcup", 0x22C3, true}, {"bigcap", 0x22C2, true}, {"bigvee", 0x22C1, true}, {"bigwedge", 0x22C0, true},
    {"bigoplus", 0x2A01, true}, {"bigotimes", 0x2A02, true}, {"bigodot", 0x2A00, true},
    {"biguplus", 0x2A04, true}, {"bigsqcup", 0x2A06, true}, {"intop", 0x222B, true},
};

// Operators written as words that take limits by default. A name must not also be put in the plain
// list, because that one is inserted second and its false would win.
const char *const kMathLimitOperators[] = {"lim", "liminf", "limsup", "max", "min", "sup", "inf",
                                           "det", "gcd", "Pr", "argmax", "argmin"};
// Operators written as words whose scripts stay at the side.
const char *const kMathPlainOperators[] = {"sin", "cos", "tan", "cot", "sec", "csc", "arcsin", "arccos",
                                           "arctan", "sinh", "cosh", "tanh", "coth", "log", "ln", "lg",
                                           "exp", "arg", "deg", "dim", "ker", "hom", "mod", "sgn", "tr"};

// One accent command. stretchy marks accents that may widen to cover their body, and under puts
// the mark below it.
struct AccentRow {
    const char *name;
    char32_t cp;
    bool stretchy;
    bool under;
};

// hat and widehat use the same combining mark 0x302 and differ only in stretchy. The over and
// under arrows use the ordinary arrow characters, not combining ones, so code that draws accents
// has to cope with both kinds.
const AccentRow kMathAccentRows[] = {
    {"hat", 0x302, false, false},      {"widehat", 0x302, true, false},   {"tilde", 0x303, false, false},
    {"widetilde", 0x303, true, false}, {"bar", 0x304, false, false},      {"vec", 0x20D7, false, false},
    {"dot", 0x307, false, false},      {"ddot", 0x308, false, false},     {"dddot", 0x20DB, false, false},
    {"check", 0x30C, false, false},    {"widecheck", 0x30C, true, false}, {"breve", 0x306, false, false},
    {"acute", 0x301, false, false},    {"grave", 0x300, false, false},    {"mathring", 0x30A, false, false},
    {"overrightarrow", 0x2192, true, false}, {"overleftarrow", 0x2190, true, false},
    {"overleftrightarrow", 0x2194, true, false}, {"underrightarrow", 0x2192, true, true},
    {"underleftarrow", 0x2190, true, true},
};

// One delimiter command. No class is kept, since the same character can serve on either side.
struct DelimiterRow {
    const char *name;
    char32_t cp;
};

// Kept apart from the symbol table because only these names are accepted as delimiters; a command
// such as alpha is a symbol but is rejected here. A new delimiter that should also work as a plain
// symbol needs a row in both tables.
const DelimiterRow kMathDelimiterRows[] = {
    {"{", 0x7B}, {"}", 0x7D}, {"lbrace", 0x7B}, {"rbrace", 0x7D}, {"langle", 0x27E8}, {"rangle", 0x27E9},
    {"lfloor", 0x230A}, {"rfloor", 0x230B}, {"lceil", 0x2308}, {"rceil", 0x2309}, {"vert", 0x7C},
    {"lvert", 0x7C}, {"rvert", 0x7C}, {"|", 0x2016}, {"Vert", 0x2016}, {"lVert", 0x2016}, {"rVert", 0x2016},
    {"lbrack", 0x5B}, {"rbrack", 0x5D}, {"backslash", 0x5C}, {"uparrow", 0x2191}, {"downarrow", 0x2193},
    {"updownarrow", 0x2195}, {"Uparrow", 0x21D1}, {"Downarrow", 0x21D3}, {"lgroup", 0x27EE},
    {"rgroup", 0x27EF}, {"lmoustache", 0x23B0}, {"rmoustache", 0x23B1}, {"mid", 0x2223},
};

// Builds a lookup hash from any row array whose rows have a name, with make turning a row into the
// stored value. N is deduced from the array reference, but Value appears only in the return type,
// so callers must spell it out together with the parameters before it.
template <typename Row, size_t N, typename Value, typename Make>
QHash<QString, Value> mathTableOf(const Row (&rows)[N], Make make) {
    QHash<QString, Value> table;
    table.reserve(int(N));
    // insert overwrites an existing key, so the last row with a given name wins.
    for (const Row &row : rows)
        table.insert(QString::fromLatin1(row.name), make(row));
    return table;
}

// Letters with a character of their own outside the alphabets' blocks.
char32_t mathAlphabetHole(MathAlphabet alphabet, char32_t cp) {
    // Zero means the letter has no exception and the caller may use block arithmetic. Only Latin
    // letters reach this function; digits and Greek are handled separately.
    switch (alphabet) {
    case MathAlphabet::italic:
    case MathAlphabet::normal:
        // Plain arithmetic for italic h would give 0x1D434 + 33 = 0x1D455, a reserved code point;
        // the letter is encoded as 0x210E instead.
        return cp == U'h' ? 0x210E : 0;
    case MathAlphabet::script:
        switch (cp) {
        case U'B': return 0x212C;
        case U'E': return 0x2130;
        case U'F': return 0x2131;
        case U'H': return 0x210B;
        case U'I': return 0x2110;
        case U'L': return 0x2112;
        case U'M': return 0x2133;
        case U'R': return 0x211B;
        case U'e': return 0x212F;
        case U'g': return 0x210A;
        case U'o': return 0x2134;
        default: return 0;
        }
    case MathAlphabet::fraktur:
        switch (cp) {
        case U'C': return 0x212D;
        case U'H': return 0x210C;
        case U'I': return 0x2111;
        case U'R': return 0x211C;
        case U'Z': return 0x2128;
        default: return 0;
        }
    case MathAlphabet::doubleStruck:
        switch (cp) {
        case U'C': return 0x2102;
        case U'H': return 0x210D;
        case U'N': return 0x2115;
        case U'P': return 0x2119;
        case U'Q': return 0x211A;
        case U'R': return 0x211D;
        case U'Z': return 0x2124;
        default: return 0;
        }
    // The remaining alphabets have no gaps among their letters.
    default:
        return 0;
    }
}

// The Greek letters' offset in the mathematical Greek blocks (capital Alpha .. omega and
// the symbol forms after them); -1 for other characters.
int mathGreekIndex(char32_t cp) {
    // Capitals take 0 to 24. 0x3A2 is unassigned in the Greek block, while its slot 17 in the
    // mathematical blocks belongs to another character, so it must be kept out.
    if (cp >= 0x391 && cp <= 0x3A9 && cp != 0x3A2)
        return int(cp - 0x391);
    // Small letters start at 26, because slot 25 after capital omega is nabla. Alpha is 26 and
    // omega is 50, with final sigma included in the run.
    if (cp >= 0x3B1 && cp <= 0x3C9)
        return int(cp - 0x3B1) + 26;
    // These characters are scattered through Unicode but sit in fixed slots of the mathematical
    // blocks, so their offsets have to be listed by hand.
    switch (cp) {
    case 0x2207: return 25; // nabla
    case 0x2202: return 51; // partial
    case 0x3F5: return 52;
    case 0x3D1: return 53;
    case 0x3F0: return 54;
    case 0x3D5: return 55;
    case 0x3F1: return 56;
    case 0x3D6: return 57;
    default: return -1;
    }
}

} // namespace

// Looks up a symbol command by its exact, case-sensitive name: gamma and Gamma are different
// entries.
std::optional<MathSymbol> mathSymbolCommand(const QString &name) {
    // A function-local static is initialized once, even with concurrent first calls, and is only
    // read afterwards.
    static const QHash<QString, MathSymbol> table = mathTableOf<SymbolRow, std::size(kMathSymbolRows), MathSymbol>(
        kMathSymbolRows, [](const SymbolRow &row) { return MathSymbol{row.cp, row.cls}; });
    const auto it = table.constFind(name);
    if (it == table.constEnd())
        return std::nullopt;
    return *it;
}

// Same scheme as mathSymbolCommand, but the result carries the default limits flag instead of an
// atom class.
std::optional<MathBigOperator> mathBigOperatorCommand(const QString &name) {
    static const QHash<QString, MathBigOperator> table =
        mathTableOf<BigOperatorRow, std::size(kMathBigOperatorRows), MathBigOperator>(
            kMathBigOperatorRows, [](const BigOperatorRow &row) { return MathBigOperator{row.cp, row.limits}; });
    const auto it = table.constFind(name);
    if (it == table.constEnd())
        return std::nullopt;
    return *it;
}

// The held bool tells whether the operator takes limits; presence tells whether the name is an
// operator at all. Callers must test the two separately: sin gives an optional that holds false,
// while an unknown name gives an empty one.
std::optional<bool> mathNamedOperatorCommand(const QString &name) {
    static const QHash<QString, bool> table = [] {
        QHash<QString, bool> t;
        for (const char *n : kMathLimitOperators)
            t.insert(QString::fromLatin1(n), true);
        for (const char *n : kMathPlainOperators)
            t.insert(QString::fromLatin1(n), false);
        return t;
    }();
    const auto it = table.constFind(name);
    if (it == table.constEnd())
        return std::nullopt;
    return *it;
}

// Resolves the token after a delimiter command. An empty result has two meanings, so valid must be
// read as well: empty with valid true is the null delimiter ".", empty with valid false is a token
// that can't be a delimiter. valid is written on every path, whatever it held before.
std::optional<char32_t> mathDelimiter(const QString &token, bool isCommand, bool &valid) {
    static const QHash<QString, char32_t> table = mathTableOf<DelimiterRow, std::size(kMathDelimiterRows), char32_t>(
        kMathDelimiterRows, [](const DelimiterRow &row) { return row.cp; });
    valid = true;
    // Commands and characters are kept apart: "{" is a delimiter only as a command, while "(" is
    // one only as a plain character.
    if (isCommand) {
        const auto it = table.constFind(token);
        if (it != table.constEnd())
            return *it;
        valid = false;
        return std::nullopt;
    }
    if (token == u".")
        return std::nullopt;
    // An empty token, or one of several UTF-16 units, falls through to the invalid result.
    if (token.size() == 1) {
        switch (token.at(0).unicode()) {
        case u'(': case u')': case u'[': case u']': case u'|': case u'/':
            return char32_t(token.at(0).unicode());
        // As delimiters, < and > mean angle brackets, although mathCharacterClass treats the same
        // characters as relations.
        case u'<': return 0x27E8;
        case u'>': return 0x27E9;
        default: break;
        }
    }
    valid = false;
    return std::nullopt;
}

// Same scheme again; the result keeps the stretchy and under flags next to the mark.
std::optional<MathAccent> mathAccentCommand(const QString &name) {
    static const QHash<QString, MathAccent> table = mathTableOf<AccentRow, std::size(kMathAccentRows), MathAccent>(
        kMathAccentRows, [](const AccentRow &row) { return MathAccent{row.cp, row.stretchy, row.under}; });
    const auto it = table.constFind(name);
    if (it == table.constEnd())
        return std::nullopt;
    return *it;
}

// Class of a character that stands in the source directly rather than through a command. It can
// differ from the command's class: ":" is a relation here, while the colon command is punctuation.
AtomClass mathCharacterClass(char32_t cp) {
    switch (cp) {
    // Both the typed and the converted forms of minus and asterisk are listed, so the class is the
    // same whether this runs before or after mathCharacterFor.
    case U'+': case U'-': case U'*': case 0x2212: case 0xB1: case 0xD7: case 0xF7: case 0x22C5: case 0x2217:
    case 0x2218: case 0x222A: case 0x2229: case 0x2227: case 0x2228: case 0x2295: case 0x2297:
        return C::bin;
    case U'=': case U'<': case U'>': case U':': case 0x2264: case 0x2265: case 0x2260: case 0x2248: case 0x2261:
    case 0x223C: case 0x2208: case 0x2209: case 0x2282: case 0x2283: case 0x2286: case 0x2287: case 0x2192:
    case 0x2190: case 0x21D2: case 0x21D4: case 0x221D:
        return C::rel;
    case U'(': case U'[': case 0x27E8:
        return C::open;
    // "!" and "?" count as closing, so they sit tight against what precedes them, as in n!.
    case U')': case U']': case U'!': case U'?': case 0x27E9:
        return C::close;
    case U',': case U';':
        return C::punct;
    // Letters, digits, "|", "/" and anything not listed are ordinary.
    default:
        return C::ord;
    }
}

// Replaces keyboard characters by their mathematical forms, such as the hyphen by the minus sign
// 0x2212; other characters pass through unchanged.
char32_t mathCharacterFor(char32_t cp) {
    switch (cp) {
    case U'-': return 0x2212;
    case U'*': return 0x2217;
    case U'\'': return 0x2032;
    default: return cp;
    }
}

// Styles one character by offset arithmetic, after checking for exceptions. Characters without a
// form in the chosen alphabet are returned as they are, so the result is never an error value.
// Already styled characters also pass through, so a second call can't restyle the result of the
// first.
char32_t mathAlphabetCharacter(char32_t cp, MathAlphabet alphabet) {
    if (alphabet == MathAlphabet::upright)
        return cp;
    const bool upper = cp >= U'A' && cp <= U'Z';
    const bool lower = cp >= U'a' && cp <= U'z';
    const bool digit = cp >= U'0' && cp <= U'9';
    if (upper || lower) {
        // Must come before the arithmetic below, which would land on reserved code points for
        // these letters: script B would become 0x1D49D instead of 0x212C.
        if (const char32_t hole = mathAlphabetHole(alphabet, cp))
            return hole;
        // Each alphabet stores A to Z and then a to z without a break, so one index from 0 to 51
        // covers both. Bold a is 0x1D400 + 26 = 0x1D41A.
        const int index = upper ? int(cp - U'A') : 26 + int(cp - U'a');
        switch (alphabet) {
        case MathAlphabet::normal:
        case MathAlphabet::italic: return 0x1D434 + index;
        case MathAlphabet::bold: return 0x1D400 + index;
        case MathAlphabet::boldItalic: return 0x1D468 + index;
        case MathAlphabet::script: return 0x1D49C + index;
        case MathAlphabet::fraktur: return 0x1D504 + index;
        case MathAlphabet::doubleStruck: return 0x1D538 + index;
        case MathAlphabet::sansSerif: return 0x1D5A0 + index;
        case MathAlphabet::monospace: return 0x1D670 + index;
        default: return cp;
        }
    }
    // Only four alphabets here have digits of their own; in the others, including normal and
    // italic, digits stay upright.
    if (digit) {
        const int index = int(cp - U'0');
        switch (alphabet) {
        case MathAlphabet::bold: return 0x1D7CE + index;
        case MathAlphabet::doubleStruck: return 0x1D7D8 + index;
        case MathAlphabet::sansSerif: return 0x1D7E2 + index;
        case MathAlphabet::monospace: return 0x1D7F6 + index;
        default: return cp;
        }
    }
    const int greek = mathGreekIndex(cp);
    if (greek < 0)
        return cp;
    // Slots 0 to 25 are the capitals plus nabla, so nabla follows the rule for capitals.
    const bool capital = greek < 26;
    switch (alphabet) {
    case MathAlphabet::normal:
        // Default math style keeps Greek capitals, nabla and partial as they are and slants the
        // small letters: alpha has index 26 and becomes 0x1D6E2 + 26 = 0x1D6FC. Partial needs its
        // own test because its index 51 lies past the capitals.
        return capital || cp == 0x2202 ? cp : 0x1D6E2 + greek;
    // Explicit italic slants capitals too, unlike normal.
    case MathAlphabet::italic: return 0x1D6E2 + greek;
    case MathAlphabet::bold: return 0x1D6A8 + greek;
    case MathAlphabet::boldItalic: return 0x1D71C + greek;
    // Script, fraktur, double-struck, sans-serif and monospace leave Greek unchanged.
    default: return cp;
    }
}

} // namespace zorv::richtext::math
