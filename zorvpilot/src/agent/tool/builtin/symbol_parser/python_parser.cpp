/*
 * Finds Python symbols by matching patterns on the source text, not by parsing the grammar, and
 * takes block ends from indentation. Two lookups are built first, the decorator above each line
 * and the body range of each top-level class, because the function pass needs both to choose a
 * kind and a parent. The passes then append imports, classes, functions and constants in that
 * order, so the result follows the passes and is not sorted by line. The kind and name filter runs
 * last, so asking for one kind still runs every pass.
 */
#include "python_parser.h"

#include "symbol_regex.h"

#include <QHash>

namespace zorv::pilot {

QList<CodeSymbol> PythonParser::parse(const std::optional<QString> &namePattern, const QString &symbolType) {
    QList<CodeSymbol> symbols;
    const int count = int(lines().size());
    const auto commented = [&](int i) { return trimmedLine(i).startsWith(QLatin1Char('#')); };

    // The decorator directly above each line, by that line's number.
    QHash<int, QString> decorators;
    for (int i = 0; i < count; ++i) {
        const QString text = leftTrimmed(lines()[i]);
        if (text.startsWith(QLatin1Char('@')))
            decorators.insert(i + 2, text);
    }
    QList<TypeRange> classRanges;
    forEachMatch(QStringLiteral("^class\\s+(\\w+)"), false, [&](const SymbolMatch &m, int line) {
        const auto end = findIndentBlockEnd(line);
        classRanges.append({line, end ? std::optional<int>(*end - 1) : std::nullopt, m.captured(1), QStringLiteral("class")});
    });

    for (int i = 0; i < count; ++i) {
        const QString t = trimmedLine(i);
        if (t.isEmpty() || t.startsWith(QLatin1Char('#')))
            continue;
        if (t.startsWith(QLatin1String("import ")) || t.startsWith(QLatin1String("from ")))
            symbols.append({cut(t, 80), QStringLiteral("import"), i + 1, i + 1, t, {}, {}});
    }

    forEachMatch(QStringLiteral("^class\\s+(\\w+)"), false, [&](const SymbolMatch &m, int line) {
        if (commented(line))
            return;
        const QString name = m.captured(1);
        symbols.append({name, QStringLiteral("class"), line + 1, findIndentBlockEnd(line), trimmedLine(line), {}, {}});
        const QString above = trimmedLine(line - 1);
        if (line >= 1 && above.startsWith(QLatin1Char('@')))
            symbols.append({above, QStringLiteral("decorator"), line, line, above, {}, name});
    });

    forEachMatch(QStringLiteral("^\\s*(async\\s+)?def\\s+(\\w+)\\s*\\("), false, [&](const SymbolMatch &m, int) {
        // The line of "async" or "def": leading white space may reach back over blank lines.
        int first = m.start;
        while (first < m.end && SymbolParser::trimmed(QString(content()[first])).isEmpty())
            ++first;
        const int i = lineIndexAt(first);
        const int a = i + 1;
        if (commented(i))
            return;
        const QString name = m.captured(2);
        const std::optional<int> end = findIndentBlockEnd(i);
        // findParent indexes the list once by its address and size, so classRanges has to be
        // complete before this first lookup.
        const TypeRange *range = findParent(classRanges, i);
        const std::optional<QString> parent = range ? std::optional<QString>(range->name) : std::nullopt;
        const QString signature = trimmedLine(i);
        const auto add = [&](const QString &kind) { symbols.append({name, kind, a, end, signature, {}, parent}); };
        const auto decorator = decorators.constFind(a);
        if (decorator != decorators.cend()) {
            const QString &d = *decorator;
            if (d.contains(QLatin1String("@property"))) {
                add(QStringLiteral("getter"));
                return;
            }
            if (d.contains(QLatin1String(".setter"))) {
                add(QStringLiteral("setter"));
                return;
            }
            if (d.contains(QLatin1String("@staticmethod")) || d.contains(QLatin1String("@classmethod"))) {
                add(QStringLiteral("method"));
                return;
            }
            symbols.append({d, QStringLiteral("decorator"), a - 1, a - 1, d, {}, name});
        }
        add(parent ? QStringLiteral("method") : QStringLiteral("function"));
    });

    forEachMatch(QStringLiteral("^([A-Z_][A-Z_0-9]*)\\s*="), false, [&](const SymbolMatch &m, int line) {
        const QString &text = lines()[line];
        if (commented(line) || (!text.isEmpty() && SymbolParser::trimmed(text.left(1)).isEmpty()))
            return;
        symbols.append({m.captured(1), QStringLiteral("variable"), line + 1, line + 1, trimmedLine(line), {}, {}});
    });
    return applyFilters(symbols, symbolType, namePattern);
}

} // namespace zorv::pilot
