/*
 * Finds Rust symbols with patterns and brace counting. The ranges of impl blocks are collected
 * first, since the function pass looks them up to tell a method from a free function. Patterns for
 * modules, types, impls and macros run over the whole content anchored to line starts, so they
 * match only at column zero, while uses, functions and bindings are tested on trimmed lines and
 * are found at any indentation. Lines in the base class's commented set yield nothing. Symbols
 * stay in pass order, and the filter at the end only drops some.
 */
#include "rust_parser.h"

#include "symbol_regex.h"

#include <QSet>

namespace zorv::pilot {

namespace {

// Guards the function and binding passes, whose name group accepts any word, against reporting a
// keyword as a name. The set is built on the first call and shared by all later ones.
bool isRustKeyword(const QString &word) {
    static const QSet<QString> keywords = {
        "as", "break", "const", "continue", "crate", "else", "enum", "extern", "false", "fn", "for", "if", "impl",
        "in", "let", "loop", "match", "mod", "move", "mut", "pub", "ref", "return", "self", "Self", "static",
        "struct", "super", "trait", "true", "type", "unsafe", "use", "where", "while", "async", "await", "dyn",
        "abstract", "become", "box", "do", "final", "macro", "override", "priv", "try", "typeof", "unsized",
        "virtual", "yield"};
    return keywords.contains(word);
}

} // namespace

QList<CodeSymbol> RustParser::parse(const std::optional<QString> &namePattern, const QString &symbolType) {
    QList<CodeSymbol> symbols;
    const int count = int(lines().size());
    commentedLines();
    const auto publicAccess = [&](int line) -> std::optional<QString> {
        return trimmedLine(line).startsWith(QLatin1String("pub")) ? std::optional<QString>(QStringLiteral("public"))
                                                                   : std::nullopt;
    };

    QList<TypeRange> impls;
    // The name is the type after "for", not the trait, so a function inside "impl Display for
    // Point" gets the parent "Point", although the impl symbol itself is called "Display for
    // Point". These ranges come before the plain impls in the list, and findParent prefers the
    // earlier entry.
    collectBraceRanges(QStringLiteral("impl(?:<[^>]*>)?\\s+\\w+(?:<[^>]*>)?\\s+for\\s+(\\w+)"), QStringLiteral("impl"), true, impls);
    forEachMatch(QStringLiteral("impl(?:<[^>]*>)?\\s+(\\w+)(?:<[^>]*>)?\\s*\\{"), true, [&](const SymbolMatch &m, int line) {
        if (trimmedLine(line).contains(QLatin1String(" for ")))
            return;
        const auto end = findBraceBlockEnd(line);
        // TypeRange holds the index of the last line, hence one less than the number returned. A
        // block that never closes keeps no end and counts as reaching the last line of the file.
        impls.append({line, end ? std::optional<int>(*end - 1) : std::nullopt, m.captured(1), QStringLiteral("impl")});
    });

    for (int i = 0; i < count; ++i) {
        const QString t = trimmedLine(i);
        if (!isCommented(i) && t.startsWith(QLatin1String("use ")))
            symbols.append({cut(t, 80), QStringLiteral("import"), i + 1, i + 1, t, {}, {}});
    }
    // kind, the brace-scan end, access marking, a name built from the match.
    const auto pass = [&](const QString &pattern, const QString &kind, bool braceEnd, bool access,
                          const std::function<QString(const SymbolMatch &)> &nameOf) {
        forEachMatch(pattern, true, [&](const SymbolMatch &m, int line) {
            symbols.append({nameOf(m), kind, line + 1, braceEnd ? findBraceBlockEnd(line) : std::optional<int>(line + 1),
                            trimmedLine(line), access ? publicAccess(line) : std::nullopt, {}});
        });
    };
    const auto group1 = [](const SymbolMatch &m) { return m.captured(1); };
    pass(QStringLiteral("^mod\\s+(\\w+)"), QStringLiteral("import"), false, false, group1);
    pass(QStringLiteral("^(?:pub\\s+)?(?:unsafe\\s+)?trait\\s+(\\w+)(?:<[^>]*>)?"), QStringLiteral("trait"), true, true, group1);
    forEachMatch(QStringLiteral("^(?:pub\\s+)?struct\\s+(\\w+)(?:<[^>]*>)?"), true, [&](const SymbolMatch &m, int line) {
        // A declaration ending in ";", such as "struct Pair(i32, i32);", has no brace block.
        // Without this test the brace scan would run on and take the end of the next block in the
        // file, perhaps that of a following function.
        const bool unit = trimmedLine(line).endsWith(QLatin1Char(';'));
        symbols.append({m.captured(1), QStringLiteral("struct"), line + 1,
                        unit ? std::optional<int>(line + 1) : findBraceBlockEnd(line), trimmedLine(line), publicAccess(line), {}});
    });
    pass(QStringLiteral("^(?:pub\\s+)?enum\\s+(\\w+)(?:<[^>]*>)?"), QStringLiteral("enum"), true, true, group1);
    pass(QStringLiteral("^(?:pub\\s+)?impl(?:<[^>]*>)?\\s+(\\w+)(?:<[^>]*>)?\\s+for\\s+(\\w+)"), QStringLiteral("impl"), true,
         false, [](const SymbolMatch &m) { return m.captured(1) + QStringLiteral(" for ") + m.captured(2); });
    forEachMatch(QStringLiteral("^(?:pub\\s+)?impl(?:<[^>]*>)?\\s+(\\w+)(?:<[^>]*>)?\\s*\\{"), true, [&](const SymbolMatch &m, int line) {
        if (!trimmedLine(line).contains(QLatin1String(" for ")))
            symbols.append({m.captured(1), QStringLiteral("impl"), line + 1, findBraceBlockEnd(line), trimmedLine(line), {}, {}});
    });

    // The reference stays valid while later passes compile more patterns, because the cache holds
    // each compiled pattern behind a shared pointer.
    const SymbolRegex &function = regex(QStringLiteral(
        "^(?:pub\\s+)?(?:async\\s+)?(?:unsafe\\s+)?(?:extern\\s+\"[^\"]*\"\\s+)?fn\\s+(\\w+)\\s*[<(:]"));
    for (int i = 0; i < count; ++i) {
        const QString t = trimmedLine(i);
        if (isCommented(i) || t.isEmpty())
            continue;
        const SymbolMatch m = matchIn(function, t, i);
        if (!m.matched || isRustKeyword(m.captured(1)))
            continue;
        // Only impl ranges are searched, so a function with no impl around it is a plain function
        // without a parent. impls must not change from here on, as findParent has indexed it by
        // address and size.
        const TypeRange *range = findParent(impls, i);
        symbols.append({m.captured(1), range ? QStringLiteral("method") : QStringLiteral("function"), i + 1,
                        findBraceBlockEnd(i), cut(t, 100), publicAccess(i),
                        range ? std::optional<QString>(range->name) : std::nullopt});
    }

    pass(QStringLiteral("^(?:pub\\s+)?type\\s+(\\w+)\\s*="), QStringLiteral("typedef"), false, false, group1);
    // The exclamation mark becomes part of the name: "macro_rules! my_vec {" is listed as
    // "my_vec!", which is also the text a name pattern is tested on.
    pass(QStringLiteral("^macro_rules!\\s+(\\w+)"), QStringLiteral("macro"), true, false,
         [](const SymbolMatch &m) { return m.captured(1) + QLatin1Char('!'); });

    const SymbolRegex &staticBinding = regex(QStringLiteral("^(?:pub\\s+)?static\\s+(\\w+)\\s*:"));
    const SymbolRegex &constBinding = regex(QStringLiteral("^(?:pub\\s+)?const\\s+(\\w+)\\s*:"));
    const SymbolRegex &letBinding = regex(QStringLiteral("^let\\s+(?:mut\\s+)?(\\w+)\\s*[:=]"));
    for (int i = 0; i < count; ++i) {
        const QString t = trimmedLine(i);
        if (isCommented(i) || t.isEmpty())
            continue;
        // Each pattern is anchored to a different leading word, so at most one can match a line
        // and the order does not affect the result. "let mut total = 0;" gives "total", while a
        // destructuring "let (a, b) = pair;" gives nothing, since a word must follow "let".
        SymbolMatch m = matchIn(staticBinding, t, i);
        if (!m.matched)
            m = matchIn(constBinding, t, i);
        if (!m.matched)
            m = matchIn(letBinding, t, i);
        if (!m.matched || isRustKeyword(m.captured(1)))
            continue;
        symbols.append({m.captured(1), QStringLiteral("variable"), i + 1, i + 1, cut(t, 100), {}, {}});
    }
    return applyFilters(symbols, symbolType, namePattern);
}

} // namespace zorv::pilot
