#pragma once
// Unicode white space, as the Markdown reader, the auto-link pattern and the code
// language check all read it: ASCII blanks and line ends, NEL, no-break space, the
// ideographic space and the other Unicode spaces, line and paragraph separators, and
// the zero-width no-break space.
#include <QString>
#include <QStringView>

namespace zorv::richtext::detail {

constexpr bool isWhiteSpace(char16_t u) {
    return (u >= 9 && u <= 13) || u == 32 || u == 0x85 || u == 0xA0 || u == 0x1680 || (u >= 0x2000 && u <= 0x200A) ||
           u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F || u == 0x3000 || u == 0xFEFF;
}

inline bool isWhiteSpace(QChar c) { return isWhiteSpace(c.unicode()); }

// The same characters inside a regular-expression character class.
inline QString whiteSpaceClassBody() {
    return QStringLiteral("\\t\\n\\x{0B}\\f\\r \\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}"
                          "\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}");
}

inline QString trimmedWhiteSpace(QStringView s) {
    qsizetype b = 0, e = s.size();
    while (b < e && isWhiteSpace(s[b]))
        ++b;
    while (e > b && isWhiteSpace(s[e - 1]))
        --e;
    return s.mid(b, e - b).toString();
}

inline QString trimmedWhiteSpaceStart(QStringView s) {
    qsizetype b = 0;
    while (b < s.size() && isWhiteSpace(s[b]))
        ++b;
    return s.mid(b).toString();
}

// The text before the first white space (the whole text when there is none).
inline QString firstWord(QStringView s) {
    qsizetype e = 0;
    while (e < s.size() && !isWhiteSpace(s[e]))
        ++e;
    return s.left(e).toString();
}

} // namespace zorv::richtext::detail
