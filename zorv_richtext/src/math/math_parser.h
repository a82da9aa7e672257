#pragma once
// The parsed math list of a LaTeX math source: atoms and the constructions around them,
// as the layout reads them. Parsing expands the source's own macros (\def, \newcommand)
// within the expansion limit and refuses nesting beyond kMathMaxNesting.
#include <QString>

#include <memory>
#include <stdexcept>
#include <vector>

namespace zorv::richtext::math {

enum class AtomClass : unsigned char { ord, op, bin, rel, open, close, punct, inner };

struct MathNode;
using MathNodePtr = std::unique_ptr<MathNode>;
using MathList = std::vector<MathNodePtr>;

enum class NodeType : unsigned char {
    symbol,      // cp, cls
    group,       // body, cls
    fraction,    // body = numerator, second = denominator
    radical,     // body, second = degree (hasDegree)
    scripts,     // nucleus, sub, sup
    bigOperator, // cp or text (named operator), limits
    leftRight,   // leftDelim, body, rightDelim; middles are middleDelim nodes in body
    middleDelim, // cp
    sizedDelim,  // cp, amount = size in em, cls
    accent,      // cp, body, stretchy, under
    bar,         // body, under
    brace,       // cp, body, under (\overbrace, \underbrace)
    space,       // amount (em)
    text,        // text, bold
    styleChange, // level
    sizeChange,  // amount (factor)
    array,       // rows, columns
    stack,       // body = base, second = script, under (\overset, \underset, \stackrel)
    phantom,     // body, hPhantom, vPhantom
    rule,        // amount = width, amount2 = height, amount3 = raise (em)
};

enum class ArrayKind : unsigned char { matrix, cases, aligned, gathered, array, lines };

struct MathArray {
    ArrayKind kind = ArrayKind::matrix;
    std::vector<std::vector<MathList>> rows;
    QString align;               // per column: l, c or r
    std::vector<bool> vlineBefore; // per column boundary (align.size() + 1 entries)
    std::vector<bool> hlineBefore; // per row boundary (rows.size() + 1 entries)
    double arrayStretch = 1;
    bool displayCells = false;
};

struct MathNode {
    NodeType type = NodeType::symbol;
    AtomClass cls = AtomClass::ord;
    char32_t cp = 0;
    char32_t leftDelim = 0;  // 0: none ("."); fraction delimiters too
    char32_t rightDelim = 0;
    QString text;
    MathList body;
    MathList second;
    MathNodePtr nucleus, sub, sup;
    std::unique_ptr<MathArray> array;
    double amount = 0, amount2 = 0, amount3 = 0;
    int level = 0;         // styleChange: 0 display .. 3 scriptscript; fraction: -1 none, 0 \dfrac, 1 \tfrac
    int limits = 0;        // bigOperator and scripts: 0 default, 1 \limits, 2 \nolimits
    bool defaultLimits = false; // bigOperator: limits in display style by default
    bool hasBar = true;    // fraction
    bool hasDegree = false;
    bool stretchy = false;
    bool under = false;
    bool bold = false;
    bool hPhantom = true, vPhantom = true;
    bool isCharacter = false; // a single character (italic correction applies to its scripts)
};

class MathParseError : public std::runtime_error {
public:
    explicit MathParseError(const QString &message)
        : std::runtime_error(message.toStdString()), _message(message) {}
    const QString &message() const { return _message; }

private:
    QString _message;
};

// The math list of the source; throws MathParseError.
MathList parseMath(const QString &source, int maxExpand);

} // namespace zorv::richtext::math
