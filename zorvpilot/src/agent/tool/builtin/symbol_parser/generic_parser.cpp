/*
 * Gives a coarse outline of text in any language: one entry for the size of the file, then
 * import-like lines, then names that follow a few declaration keywords. It never tracks blocks or
 * parents, so declarations carry a start line but no end.
 */
#include "generic_parser.h"

#include "symbol_regex.h"

namespace zorv::pilot {

QList<CodeSymbol> GenericParser::parse(const std::optional<QString> &namePattern, const QString &symbolType) {
    QList<CodeSymbol> symbols;
    const int count = int(lines().size());
    // Always added before filtering, even for empty input. It is a pseudo-symbol of kind
    // "variable" that spans the whole file, so 120 lines give "120 lines" from 1 to 120.
    symbols.append({QString::number(count) + QStringLiteral(" lines"), QStringLiteral("variable"), 1, count, {}, {}, {}});
    static const char *const importStarts[] = {"import ", "#include ", "#import ", "use ", "require(", "from "};
    for (int i = 0; i < count; ++i) {
        const QString t = trimmedLine(i);
        if (t.isEmpty())
            continue;
        for (const char *start : importStarts) {
            if (t.startsWith(QLatin1String(start))) {
                symbols.append({cut(t, 80), QStringLiteral("import"), i + 1, i + 1, t, {}, {}});
                break;
            }
        }
    }
    // Keyword declarations anywhere, comments and strings included; single-line mode.
    const auto declarations = [&](const QString &pattern, const QString &kind) {
        forEachMatch(pattern, false, [&](const SymbolMatch &m, int line) {
            symbols.append({m.captured(1), kind, line + 1, std::nullopt, trimmedLine(line), {}, {}});
        }, false);
    };
    // The word boundary keeps "subclass Foo" out, while `export class Foo` still yields Foo.
    declarations(QStringLiteral("\\bclass\\s+(\\w+)"), QStringLiteral("class"));
    declarations(QStringLiteral("\\bfunction\\s+(\\w+)\\s*\\("), QStringLiteral("function"));
    declarations(QStringLiteral("\\bdef\\s+(\\w+)\\s*\\("), QStringLiteral("function"));
    return applyFilters(symbols, symbolType, namePattern);
}

} // namespace zorv::pilot
