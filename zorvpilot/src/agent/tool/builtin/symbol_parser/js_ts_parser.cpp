/*
 * Lists JavaScript and TypeScript symbols by matching declaration patterns against the text, one
 * pass per kind, after a first loop over imports. A flag set at construction adds the passes for
 * syntax that belongs to TypeScript. No parents are assigned, and the kind and name filters run
 * after all passes.
 */
#include "js_ts_parser.h"

#include "symbol_regex.h"

namespace zorv::pilot {

QList<CodeSymbol> JsTsParser::parse(const std::optional<QString> &namePattern, const QString &symbolType) {
    QList<CodeSymbol> symbols;
    const int count = int(lines().size());
    commentedLines();

    for (int i = 0; i < count; ++i) {
        const QString t = trimmedLine(i);
        if (isCommented(i) || t.isEmpty())
            continue;
        if (!t.startsWith(QLatin1String("import ")) && !t.startsWith(QLatin1String("require(")) &&
            !t.startsWith(QLatin1String("export ")))
            continue;
        // Of the export lines only `export default` is kept as an import entry. Other exports are
        // left to the declaration passes, whose patterns allow a leading "export".
        if (t.startsWith(QLatin1String("export ")) && !t.startsWith(QLatin1String("export default")))
            continue;
        symbols.append({cut(t, 80), QStringLiteral("import"), i + 1, i + 1, t, {}, {}});
    }
    // kind, whether the end comes from the brace scan, a name prefix, the signature cut.
    const auto pass = [&](const QString &pattern, const QString &kind, bool braceEnd, const QString &prefix = {},
                          bool variables = false) {
        forEachMatch(pattern, true, [&](const SymbolMatch &m, int line) {
            const QString t = trimmedLine(line);
            // An arrow on the line suggests a function value, so `const f: Fn = x => x` is not
            // listed as a variable.
            if (variables && t.contains(QLatin1String("=>")))
                return;
            symbols.append({prefix + m.captured(1), kind, line + 1,
                            braceEnd ? findBraceBlockEnd(line) : std::optional<int>(line + 1), variables ? cut(t, 100) : t,
                            {}, {}});
        });
    };
    if (_isTypeScript) {
        pass(QStringLiteral("^(?:export\\s+)?interface\\s+(\\w+)(?:<[^>]*>)?(?:\\s+extends\\s+[\\w,\\s<>]+)?"),
             QStringLiteral("interface"), true);
        pass(QStringLiteral("^(?:export\\s+)?type\\s+(\\w+)\\s*="), QStringLiteral("type"), false);
        pass(QStringLiteral("^(?:export\\s+)?(?:const\\s+)?enum\\s+(\\w+)"), QStringLiteral("enum"), true);
        pass(QStringLiteral("^(?:export\\s+)?namespace\\s+(\\w+)"), QStringLiteral("namespace"), true);
    }
    pass(QStringLiteral("^(?:export\\s+)?(?:default\\s+)?(?:abstract\\s+)?class\\s+(\\w+)(?:<[^>]*>)?(?:\\s+extends\\s+[\\w<>]+)?"
                        "(?:\\s+implements\\s+[\\w,\\s<>]+)?"),
         QStringLiteral("class"), true);
    pass(QStringLiteral("^(?:export\\s+)?(?:default\\s+)?(?:async\\s+)?function\\s*(?:\\*)?\\s+(\\w+)\\s*\\("),
         QStringLiteral("function"), true);
    // Takes a parameter list or a single bare parameter, as in `const twice = n => n * 2`. The end
    // is the starting line, even if a body follows.
    pass(QStringLiteral("^(?:export\\s+)?(?:const|let|var)\\s+(\\w+)\\s*=\\s*(?:async\\s+)?(?:\\([^)]*\\)|[\\w]+)\\s*=>"),
         QStringLiteral("function"), false);
    // The colon must follow the name, so this finds typed declarations such as `let limit: number
    // = 5`.
    pass(QStringLiteral("^(?:export\\s+)?(?:const|let|var)\\s+(\\w+)\\s*:"), QStringLiteral("variable"), false, {}, true);
    if (_isTypeScript)
        pass(QStringLiteral("^@(\\w+)(?:\\(|$)"), QStringLiteral("decorator"), false, QStringLiteral("@"));
    return applyFilters(symbols, symbolType, namePattern);
}

} // namespace zorv::pilot
