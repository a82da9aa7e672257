#include "c_cpp_parser.h"

#include "symbol_regex.h"

#include <QSet>

namespace zorv::pilot {

namespace {

bool isCppKeyword(const QString &word) {
    static const QSet<QString> keywords = {
        "if", "else", "for", "while", "do", "switch", "case", "break", "continue", "return", "try", "catch", "throw",
        "new", "delete", "class", "struct", "enum", "union", "namespace", "typedef", "using", "template",
        "typename", "virtual", "override", "final", "const", "constexpr", "static", "extern", "inline", "explicit",
        "friend", "operator", "sizeof", "typeof", "decltype", "public", "private", "protected", "void", "bool",
        "char", "short", "int", "long", "float", "double", "unsigned", "signed", "auto", "register", "volatile",
        "mutable", "nullptr", "true", "false", "noexcept", "static_assert", "include", "define", "ifdef", "ifndef",
        "endif", "pragma"};
    return keywords.contains(word);
}

} // namespace

QList<CodeSymbol> CCppParser::parse(const std::optional<QString> &namePattern, const QString &symbolType) {
    QList<CodeSymbol> symbols;
    const int count = int(lines().size());
    commentedLines();

    QList<TypeRange> ranges;
    collectBraceRanges(QStringLiteral("^class\\s+(\\w+)"), QStringLiteral("class"), true, ranges);
    collectBraceRanges(QStringLiteral("^struct\\s+(\\w+)"), QStringLiteral("struct"), true, ranges);
    collectBraceRanges(QStringLiteral("^namespace\\s+(\\w+)"), QStringLiteral("namespace"), true, ranges);

    for (int i = 0; i < count; ++i) {
        const QString t = trimmedLine(i);
        if (!isCommented(i) && t.startsWith(QLatin1String("#include")))
            symbols.append({t, QStringLiteral("import"), i + 1, i + 1, t, {}, {}});
    }
    // A whole-content pass: kind, name group, whether the end comes from the brace scan, keyword test.
    const auto contentPass = [&](const QString &pattern, const QString &kind, bool braceEnd, bool keywordTest) {
        forEachMatch(pattern, true, [&](const SymbolMatch &m, int line) {
            const QString name = m.captured(1);
            if (keywordTest && isCppKeyword(name))
                return;
            symbols.append({name, kind, line + 1, braceEnd ? findBraceBlockEnd(line) : std::optional<int>(line + 1),
                            trimmedLine(line), {}, {}});
        });
    };
    contentPass(QStringLiteral("#define\\s+(\\w+)(?:\\s*\\(|$)"), QStringLiteral("variable"), false, false);
    contentPass(QStringLiteral("^namespace\\s+(\\w+)"), QStringLiteral("namespace"), true, false);
    contentPass(QStringLiteral("typedef\\s+.*?(\\w+)\\s*;"), QStringLiteral("typedef"), false, true);
    contentPass(QStringLiteral("using\\s+(\\w+)\\s*="), QStringLiteral("typedef"), false, false);
    contentPass(QStringLiteral("using\\s+namespace\\s+(\\w+)"), QStringLiteral("import"), false, false);
    contentPass(QStringLiteral("^(?:typedef\\s+)?struct\\s+(\\w+)(?:\\s*:\\s*(?:public|private|protected)\\s+[\\w\\s,<>]+)?"),
                QStringLiteral("struct"), true, false);
    contentPass(QStringLiteral("^class\\s+(\\w+)(?:\\s*:\\s*(?:public|private|protected)\\s+[\\w\\s,<>]+)?"),
                QStringLiteral("class"), true, false);
    contentPass(QStringLiteral("^(?:typedef\\s+)?enum\\s+(?:(?:class|struct)\\s+)?(\\w+)"), QStringLiteral("enum"), true, false);

    const SymbolRegex &qualified = regex(QStringLiteral("(\\w+)::(\\w+)\\s*\\("));
    const SymbolRegex &function = regex(QStringLiteral(
        "^(?:(?:virtual|static|inline|extern|explicit|constexpr|consteval|constinit|friend|template\\s*<[^>]*>)\\s+)*"
        "[\\w<>\\[\\]:*&,\\s]+\\s+(\\w+)\\s*\\("));
    for (int i = 0; i < count; ++i) {
        const QString t = trimmedLine(i);
        if (isCommented(i) || t.isEmpty() || t.startsWith(QLatin1Char('#')) || !t.contains(QLatin1Char('(')))
            continue;
        if (t.contains(QLatin1String("::"))) {
            const SymbolMatch q = matchIn(qualified, t, i);
            if (q.matched) {
                const QString owner = q.captured(1);
                const QString name = q.captured(2);
                symbols.append({name, owner == name ? QStringLiteral("constructor") : QStringLiteral("method"), i + 1,
                                findBraceBlockEnd(i), cut(t, 100), {}, owner});
                continue;
            }
        }
        const SymbolMatch m = matchIn(function, t, i);
        if (!m.matched || isCppKeyword(m.captured(1)))
            continue;
        const TypeRange *range = findParent(ranges, i);
        symbols.append({m.captured(1), range ? QStringLiteral("method") : QStringLiteral("function"), i + 1,
                        findBraceBlockEnd(i), cut(t, 100), {}, range ? std::optional<QString>(range->name) : std::nullopt});
    }

    const SymbolRegex &variable = regex(QStringLiteral(
        "^(?:const|constexpr|static|extern|volatile|mutable|register|thread_local)\\s+[\\w<>\\[\\]:*&,\\s]+\\s+(\\w+)\\s*[;=]"));
    for (int i = 0; i < count; ++i) {
        const QString t = trimmedLine(i);
        if (isCommented(i) || t.isEmpty() || t.startsWith(QLatin1Char('#')) || t.contains(QLatin1Char('(')))
            continue;
        const SymbolMatch m = matchIn(variable, t, i);
        if (!m.matched || isCppKeyword(m.captured(1)))
            continue;
        symbols.append({m.captured(1), QStringLiteral("variable"), i + 1, i + 1, cut(t, 100), {}, {}});
    }
    return applyFilters(symbols, symbolType, namePattern);
}

} // namespace zorv::pilot
