/*
 * Builds a flat list of symbols for Dart text by running regular expressions over its lines in
 * several passes, without building a syntax tree. Directives come first, then type declarations,
 * then functions and members, then variables, so the list grows pass by pass rather than in source
 * order. Before the member pass the line ranges of the types are collected; a line inside one of
 * them takes that type as its parent, which separates methods from plain functions and makes
 * constructors recognisable. The kind and name filters are applied once, at the end, to everything
 * the passes gathered.
 */
#include "dart_parser.h"

#include "symbol_regex.h"

#include <QSet>

namespace zorv::pilot {

namespace {

// The function and variable patterns accept any word where the name stands, so their callers check
// the captured name here and drop control flow that has the shape of a declaration. The comparison
// is exact and case-sensitive.
bool isDartKeyword(const QString &word) {
    static const QSet<QString> keywords = {
        "if", "else", "for", "while", "do", "switch", "case", "break", "continue", "return", "try", "catch",
        "finally", "throw", "new", "is", "in", "as", "when", "assert", "class", "enum", "mixin", "extension",
        "typedef", "import", "export", "library", "part", "show", "hide", "on", "with", "implements", "extends",
        "get", "set", "operator", "factory", "static", "const", "final", "late", "var", "void", "dynamic",
        "covariant", "required", "super", "this", "abstract", "sealed", "base", "interface", "external", "sync",
        "async", "await", "yield"};
    return keywords.contains(word);
}

} // namespace

QList<CodeSymbol> DartParser::parse(const std::optional<QString> &namePattern, const QString &symbolType) {
    QList<CodeSymbol> symbols;
    const int count = int(lines().size());
    commentedLines();

    // Directives.
    for (int i = 0; i < count; ++i) {
        const QString t = trimmedLine(i);
        if (isCommented(i) || !(t.startsWith(QLatin1String("import ")) || t.startsWith(QLatin1String("export "))))
            continue;
        // The name stops before the first semicolon, while the signature keeps the whole trimmed
        // line: `import 'a.dart' as a; // x` is named `import 'a.dart' as a`. Without a semicolon,
        // as when the directive continues on the next line, the name is the full line.
        const int semicolon = int(t.indexOf(QLatin1Char(';')));
        // The fields go in the order name, kind, first line, last line, signature, access, parent.
        // Loop indexes start at 0 and reported lines at 1, hence i + 1.
        symbols.append({semicolon < 0 ? t : t.left(semicolon), QStringLiteral("import"), i + 1, i + 1, t, {}, {}});
    }
    forEachMatch(QStringLiteral("^library\\s+(\\S+)"), true, [&](const SymbolMatch &m, int line) {
        symbols.append({m.captured(1), QStringLiteral("import"), line + 1, line + 1, trimmedLine(line), {}, {}});
    });
    for (int i = 0; i < count; ++i) {
        const QString t = trimmedLine(i);
        if (!isCommented(i) && t.startsWith(QLatin1String("part ")))
            symbols.append({t, QStringLiteral("import"), i + 1, i + 1, t, {}, {}});
    }

    // Top-level types.
    const auto typePass = [&](const QString &pattern, const QString &kind, bool unnamedExtension, bool withEnd) {
        forEachMatch(pattern, true, [&](const SymbolMatch &m, int line) {
            QString name = m.captured(1);
            // `extension on String {` leaves group 1 unset, so the name is built from group 2 as
            // "extension on String"; `extension Trim on String {` is named Trim.
            if (unnamedExtension && !m.hasCaptured(1))
                name = QStringLiteral("extension on ") + m.captured(2);
            // Kinds with a body take their last line from the brace scan, which may yield none; a
            // typedef ends on the line where it starts.
            const std::optional<int> end = withEnd ? findBraceBlockEnd(line) : std::optional<int>(line + 1);
            symbols.append({name, kind, line + 1, end, trimmedLine(line), {}, {}});
        });
    };
    typePass(QStringLiteral("^(?:abstract\\s+)?class\\s+(\\w+)(?:<[^>]*>)?(?:\\s+extends\\s+\\w+(?:<[^>]*>)?)?"
                            "(?:\\s+with\\s+[\\w,\\s<>]+)?(?:\\s+implements\\s+[\\w,\\s<>]+)?"),
             QStringLiteral("class"), false, true);
    typePass(QStringLiteral("^enum\\s+(\\w+)(?:<[^>]*>)?(?:\\s+with\\s+[\\w,\\s<>]+)?"), QStringLiteral("enum"), false, true);
    typePass(QStringLiteral("^mixin\\s+(\\w+)(?:<[^>]*>)?(?:\\s+on\\s+[\\w,\\s<>]+)?"), QStringLiteral("mixin"), false, true);
    typePass(QStringLiteral("^extension\\s+(?:(\\w+)\\s*(?:<[^>]*>)?\\s+)?on\\s+(\\w+)(?:<[^>]*>)?"),
             QStringLiteral("extension"), true, true);
    typePass(QStringLiteral("^typedef\\s+(\\w+)"), QStringLiteral("typedef"), false, false);

    // Functions and methods, inside the ranges of every type (commented ones too).
    QList<TypeRange> ranges;
    // These ranges serve to find the parent of a member. All four kinds are stored as "class",
    // since the code below reads nothing but the range's name.
    collectBraceRanges(QStringLiteral("^(?:abstract\\s+)?class\\s+(\\w+)"), QStringLiteral("class"), false, ranges);
    collectBraceRanges(QStringLiteral("^enum\\s+(\\w+)"), QStringLiteral("class"), false, ranges);
    collectBraceRanges(QStringLiteral("^mixin\\s+(\\w+)"), QStringLiteral("class"), false, ranges);
    collectBraceRanges(QStringLiteral("^extension\\s+(\\w+)"), QStringLiteral("class"), false, ranges);

    // Finds the last line, counted from 1, of the member that starts at index i. An arrow body
    // without a brace ends on its own line, and a brace hands over to the block scan. Otherwise
    // the parameter list continues further down, and the same choice is made on the line that
    // closes it: with `int sum(` at index 4 and `) => a + b;` at index 6 the result is 7. If the
    // parenthesis never closes, the end stays unknown.
    const auto functionEnd = [&](int i) -> std::optional<int> {
        const QString t = trimmedLine(i);
        const bool opens = t.contains(QLatin1Char('{'));
        if (t.contains(QLatin1String("=>")) && !opens)
            return i + 1;
        if (opens)
            return findBraceBlockEnd(i);
        const int k = findParenClose(i);
        if (k < 0)
            return std::nullopt;
        const QString tk = trimmedLine(k);
        if (tk.contains(QLatin1String("=>")) && !tk.contains(QLatin1Char('{')))
            return k + 1;
        return findBraceBlockEnd(k);
    };
    const SymbolRegex &classStart = regex(QStringLiteral("^(?:abstract\\s+)?class\\s"));
    const SymbolRegex &getter = regex(QStringLiteral("^\\s*(?:static\\s+)?(?:external\\s+)?[\\w<>\\[\\]?]+\\s+get\\s+(\\w+)"));
    const SymbolRegex &setter = regex(QStringLiteral("^\\s*(?:static\\s+)?(?:external\\s+)?set\\s+(\\w+)\\s*\\("));
    const SymbolRegex &function = regex(
        QStringLiteral("^\\s*(?:static\\s+)?(?:external\\s+)?(?:async\\s+)?(?:[\\w<>\\[\\]?]+\\s+)+(\\w+)\\s*\\("));
    // `[]=` stands before `[]` among the alternatives; in the other order an index setter would be
    // captured as `[]`.
    const SymbolRegex &op = regex(QStringLiteral(
        "^\\s*(?:static\\s+)?[\\w<>\\[\\]?]+\\s+operator\\s+([\\+\\-\\*/\\%\\=\\!\\<\\>\\&\\|\\^\\~]+|\\[\\]=|\\[\\])"));
    for (int i = 0; i < count; ++i) {
        const QString line = lines()[i];
        const QString t = trimmedLine(i);
        if (isCommented(i) || t.isEmpty())
            continue;
        // Directives and type headers already have their own passes. Without this skip a line such
        // as `typedef void Done(int code);` would also fit the function pattern and be listed as a
        // function.
        if (t.startsWith(QLatin1String("import ")) || t.startsWith(QLatin1String("export ")) ||
            t.startsWith(QLatin1String("library ")) || t.startsWith(QLatin1String("part ")) ||
            matchIn(classStart, t, i).matched || t.startsWith(QLatin1String("enum ")) ||
            t.startsWith(QLatin1String("mixin ")) || t.startsWith(QLatin1String("extension ")) ||
            t.startsWith(QLatin1String("typedef ")))
            continue;
        const TypeRange *range = findParent(ranges, i);
        const std::optional<QString> parent = range ? std::optional<QString>(range->name) : std::nullopt;
        QString kind;
        QString name;
        QString signature;
        // The order of these tests matters. `set width(int w)` also fits the function pattern,
        // with "set" read as the type, so setters must be tried before functions.
        if (const SymbolMatch m = matchIn(getter, line, i); m.matched) {
            kind = QStringLiteral("getter");
            name = m.captured(1);
            signature = cut(t, 100);
        } else if (const SymbolMatch s = matchIn(setter, line, i); s.matched) {
            kind = QStringLiteral("setter");
            name = s.captured(1);
            signature = cut(t, 100);
        } else {
            QString member;
            // Tried before the function pattern, because `const Point(this.x)` would otherwise
            // become a method with the return type "const". A named constructor fills member, so
            // `Point.origin()` inside Point is listed as "Point.origin".
            if (parent && findNameCall(line, *parent, &member)) {
                kind = QStringLiteral("constructor");
                name = member.isEmpty() ? *parent : *parent + QLatin1Char('.') + member;
                signature = cut(t, 100);
            } else if (const SymbolMatch f = matchIn(function, line, i); f.matched) {
                // `else if (done) {` fits the pattern with "else" as the type and "if" as the
                // name; the keyword check drops it.
                if (isDartKeyword(f.captured(1)))
                    continue;
                kind = parent ? QStringLiteral("method") : QStringLiteral("function");
                name = f.captured(1);
                const int k = findParenClose(i);
                // The signature joins the lines up to the closing parenthesis, or uses the first
                // line alone if none is found, and is then cut to 100.
                signature = cut(extractMultiLineSignature(i, k < 0 ? i : k), 100);
            } else if (const SymbolMatch o = matchIn(op, line, i); o.matched) {
                kind = QStringLiteral("method");
                name = QStringLiteral("operator ") + o.captured(1);
                signature = cut(t, 100);
            } else {
                continue;
            }
        }
        symbols.append({name, kind, i + 1, functionEnd(i), signature, {}, parent});
    }

    // Variables, at any depth.
    const SymbolRegex &assigned = regex(QStringLiteral(
        "^\\s*(?:final\\s+|const\\s+|late\\s+)*(?:static\\s+)?(?:covariant\\s+)?(?:[\\w<>\\[\\]?]+\\s+)+(\\w+)\\s*="));
    const SymbolRegex &declared = regex(QStringLiteral(
        "^\\s*(?:final\\s+|const\\s+|late\\s+)*(?:static\\s+)?(?:covariant\\s+)?(?:[\\w<>\\[\\]?]+\\s+)+(\\w+)\\s*;"));
    for (int i = 0; i < count; ++i) {
        if (isCommented(i) || trimmedLine(i).isEmpty())
            continue;
        SymbolMatch m = matchIn(assigned, lines()[i], i);
        if (!m.matched)
            m = matchIn(declared, lines()[i], i);
        // `return this;` has the shape of a declaration without a value, with "this" as its name,
        // and is dropped here.
        if (!m.matched || isDartKeyword(m.captured(1)))
            continue;
        symbols.append({m.captured(1), QStringLiteral("variable"), i + 1, i + 1, cut(trimmedLine(i), 100), {}, {}});
    }
    return applyFilters(symbols, symbolType, namePattern);
}

} // namespace zorv::pilot
