#pragma once
// The characters of the math subset: symbol commands, big operators, named operators,
// delimiters, accents and the alphabets of the font commands.
#include "math/math_parser.h"

#include <QString>

#include <optional>

namespace zorv::richtext::math {

struct MathSymbol {
    char32_t cp = 0;
    AtomClass cls = AtomClass::ord;
};

enum class MathAlphabet : unsigned char {
    normal, // letters italic (lowercase Greek too), digits and capital Greek upright
    upright,
    bold,
    italic,
    boldItalic,
    script,
    fraktur,
    doubleStruck,
    sansSerif,
    monospace,
};

// \alpha, \le, \infty ... (the name without its backslash).
std::optional<MathSymbol> mathSymbolCommand(const QString &name);
// \sum, \int ...: the operator's character and whether it takes limits in display style.
struct MathBigOperator {
    char32_t cp = 0;
    bool limits = false;
};
std::optional<MathBigOperator> mathBigOperatorCommand(const QString &name);
// \sin, \lim ...: whether the named operator takes limits in display style.
std::optional<bool> mathNamedOperatorCommand(const QString &name);
// A delimiter after \left, \right, \big ...: a character or a command; nothing for ".".
std::optional<char32_t> mathDelimiter(const QString &token, bool isCommand, bool &valid);
struct MathAccent {
    char32_t cp = 0;
    bool stretchy = false;
    bool under = false;
};
std::optional<MathAccent> mathAccentCommand(const QString &name);
// The class of a character typed as it is.
AtomClass mathCharacterClass(char32_t cp);
// The character shown for a typed one ("-" is a minus sign, "*" an asterisk operator).
char32_t mathCharacterFor(char32_t cp);
// The character of the alphabet for a letter, digit or Greek letter; itself otherwise.
char32_t mathAlphabetCharacter(char32_t cp, MathAlphabet alphabet);

} // namespace zorv::richtext::math
