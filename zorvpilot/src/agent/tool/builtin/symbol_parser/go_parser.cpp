/*
 * Collects Go symbols line by line with regular expressions, one pass per group: package and
 * imports, types, variables and constants, and finally functions and methods. Parenthesised
 * import, var and const groups are followed with flags that stay set from the opening line to the
 * closing one, so those loops must visit the lines in order. A method's parent comes from its
 * receiver, not from an enclosing range, since Go declares methods outside the type. Filtering by
 * kind and name happens last.
 */
#include "go_parser.h"

#include "symbol_regex.h"

#include <QSet>

namespace zorv::pilot {

namespace {

bool isGoKeyword(const QString &word) {
    static const QSet<QString> keywords = {"break", "case", "chan", "const", "continue", "default", "defer", "else",
                                           "fallthrough", "for", "func", "go", "goto", "if", "import", "interface",
                                           "map", "package", "range", "return", "select", "struct", "switch", "type",
                                           "var", "true", "false", "nil", "iota"};
    return keywords.contains(word);
}

} // namespace

QList<CodeSymbol> GoParser::parse(const std::optional<QString> &namePattern, const QString &symbolType) {
    QList<CodeSymbol> symbols;
    const int count = int(lines().size());
    commentedLines();

    forEachMatch(QStringLiteral("^package\\s+(\\w+)"), true, [&](const SymbolMatch &m, int line) {
        symbols.append({m.captured(1), QStringLiteral("import"), line + 1, line + 1, trimmedLine(line), {}, {}});
    });

    bool inImports = false;
    for (int i = 0; i < count; ++i) {
        if (isCommented(i))
            continue;
        const QString t = trimmedLine(i);
        bool record = false;
        // The opening and closing lines of a group only switch the flag and are not recorded.
        // Within a group each non-empty line is an import by itself, such as `"fmt"`; a single
        // import keeps its keyword, as in `import "fmt"`.
        if (t == QLatin1String("import ("))
            inImports = true;
        else if (inImports && t == QLatin1String(")"))
            inImports = false;
        else if (inImports)
            record = !t.isEmpty();
        else
            record = t.startsWith(QLatin1String("import ")) && !t.contains(QLatin1Char('('));
        if (record)
            symbols.append({t, QStringLiteral("import"), i + 1, i + 1, t, {}, {}});
    }

    const auto typePass = [&](const QString &pattern, const QString &kind, bool braceEnd) {
        forEachMatch(pattern, true, [&](const SymbolMatch &m, int line) {
            symbols.append({m.captured(1), kind, line + 1, braceEnd ? findBraceBlockEnd(line) : std::optional<int>(line + 1),
                            trimmedLine(line), {}, {}});
        });
    };
    typePass(QStringLiteral("^type\\s+(\\w+)\\s+struct\\b"), QStringLiteral("struct"), true);
    typePass(QStringLiteral("^type\\s+(\\w+)\\s+interface\\b"), QStringLiteral("interface"), true);
    typePass(QStringLiteral("^type\\s+(\\w+)\\s*="), QStringLiteral("typedef"), false);
    // Go has no enum declaration, so one is inferred from a basic type followed by a const group
    // that uses iota. `type Color int`, then `const (` and `Red Color = iota`, gives the enum
    // Color, reported on the line of the type. The word boundary keeps int64 from matching as int.
    forEachMatch(QStringLiteral("^type\\s+(\\w+)\\s+(int|byte|string|rune)\\b"), true, [&](const SymbolMatch &m, int line) {
        int k = line + 1;
        while (k < count && trimmedLine(k).isEmpty())
            ++k;
        // The bounds test must come first, as the loop above may have run past the last line.
        // Anything but blank lines between the type and the group means no enum.
        if (k >= count || !trimmedLine(k).startsWith(QLatin1String("const (")))
            return;
        for (++k; k < count && trimmedLine(k) != QLatin1String(")"); ++k) {
            if (lines()[k].contains(QLatin1String("iota"))) {
                symbols.append({m.captured(1), QStringLiteral("enum"), line + 1, line + 1, trimmedLine(line), {}, {}});
                return;
            }
        }
    });

    // Accepts an entry with a value, a type or neither. The end-of-line alternative catches bare
    // names in an iota group, such as `Green` after `Red Color = iota`.
    const SymbolRegex &blockEntry = regex(QStringLiteral("^(\\w+)\\s*(?:[\\w\\[\\]*]+\\s*)?(?:=|$)"));
    const SymbolRegex &varLine = regex(QStringLiteral("^var\\s+(\\w+)"));
    const SymbolRegex &constLine = regex(QStringLiteral("^const\\s+(\\w+)"));
    bool inVars = false;
    bool inConsts = false;
    for (int i = 0; i < count; ++i) {
        if (isCommented(i))
            continue;
        const QString t = trimmedLine(i);
        SymbolMatch m;
        if (t.startsWith(QLatin1String("var ("))) {
            inVars = true;
            continue;
        }
        if (t.startsWith(QLatin1String("const ("))) {
            inConsts = true;
            continue;
        }
        // A lone ")" counts as the end of a group only while one is open; groups do not nest, so
        // both flags can be cleared together.
        if ((inVars || inConsts) && t == QLatin1String(")")) {
            inVars = inConsts = false;
            continue;
        }
        if (inVars || inConsts) {
            m = matchIn(blockEntry, t, i);
        } else {
            m = matchIn(varLine, t, i);
            if (!m.matched)
                m = matchIn(constLine, t, i);
        }
        if (!m.matched || isGoKeyword(m.captured(1)))
            continue;
        symbols.append({m.captured(1), QStringLiteral("variable"), i + 1, i + 1, t, {}, {}});
    }

    const SymbolRegex &method = regex(QStringLiteral("^func\\s+\\([^)]+\\)\\s*(\\w+)\\s*\\("));
    const SymbolRegex &receiver = regex(QStringLiteral("^func\\s+\\(\\w+\\s+\\*?(\\w+)\\)"));
    const SymbolRegex &function = regex(QStringLiteral("^func\\s+(\\w+)\\s*\\("));
    for (int i = 0; i < count; ++i) {
        const QString t = trimmedLine(i);
        if (isCommented(i) || t.isEmpty())
            continue;
        // For `func (s *Server) Run(ctx Context) error {` this pattern captures Run and the
        // receiver pattern captures Server as the parent. A receiver without a variable name, as
        // in `func (Server) Run()`, still gives a method but leaves the parent empty.
        if (const SymbolMatch m = matchIn(method, t, i); m.matched) {
            if (isGoKeyword(m.captured(1)))
                continue;
            const SymbolMatch r = matchIn(receiver, t, i);
            symbols.append({m.captured(1), QStringLiteral("method"), i + 1, findBraceBlockEnd(i), cut(t, 100), {},
                            r.matched ? std::optional<QString>(r.captured(1)) : std::nullopt});
            continue;
        }
        const SymbolMatch f = matchIn(function, t, i);
        if (f.matched && !isGoKeyword(f.captured(1)))
            symbols.append({f.captured(1), QStringLiteral("function"), i + 1, findBraceBlockEnd(i), cut(t, 100), {}, {}});
    }
    return applyFilters(symbols, symbolType, namePattern);
}

} // namespace zorv::pilot
