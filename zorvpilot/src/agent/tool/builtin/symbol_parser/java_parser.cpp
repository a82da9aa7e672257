/*
 * Extracts Java symbols from lines of text with regular expressions, in separate passes for
 * package and imports, types, members and fields. The line ranges of types are gathered first,
 * because the member pass needs the enclosing type to recognise constructors and to tell methods,
 * getters and setters from functions. Members and fields also carry the access modifier written on
 * their line. The requested kind and name play no part until the final filter.
 */
#include "java_parser.h"

#include "symbol_regex.h"

#include <QSet>

namespace zorv::pilot {

namespace {

// The member and field patterns match statements as well as declarations, so a captured name that
// is a reserved word marks a line to be dropped.
bool isJavaKeyword(const QString &word) {
    static const QSet<QString> keywords = {
        "if", "else", "for", "while", "do", "switch", "case", "break", "continue", "return", "try", "catch",
        "finally", "throw", "new", "instanceof", "class", "interface", "enum", "extends", "implements", "import",
        "package", "super", "this", "void", "boolean", "byte", "char", "short", "int", "long", "float", "double",
        "null", "true", "false", "assert", "synchronized", "volatile", "transient", "native", "abstract", "final",
        "static", "default", "public", "private", "protected", "throws"};
    return keywords.contains(word);
}

// Looks anywhere in the line, not just at its start, so a modifier after an annotation is found
// too. The first hit in the order public, private, protected wins, and no value means that none is
// written there.
std::optional<QString> javaAccessModifier(const QString &t) {
    if (t.contains(QLatin1String("public ")))
        return QStringLiteral("public");
    if (t.contains(QLatin1String("private ")))
        return QStringLiteral("private");
    if (t.contains(QLatin1String("protected ")))
        return QStringLiteral("protected");
    return std::nullopt;
}

// The character at `at` equals its own upper-case form (digits, "_" and "$" do).
bool javaUpperAt(const QString &name, int at) { return name[at] == name[at].toUpper(); }

} // namespace

QList<CodeSymbol> JavaParser::parse(const std::optional<QString> &namePattern, const QString &symbolType) {
    QList<CodeSymbol> symbols;
    const int count = int(lines().size());
    commentedLines();

    QList<TypeRange> ranges;
    // These patterns have no start anchor, unlike those of the type passes below, so a header with
    // other modifiers in front can still provide a range.
    collectBraceRanges(QStringLiteral("(?:public\\s+)?(?:abstract\\s+|final\\s+)?class\\s+(\\w+)"), QStringLiteral("class"), true, ranges);
    collectBraceRanges(QStringLiteral("(?:public\\s+)?interface\\s+(\\w+)"), QStringLiteral("interface"), true, ranges);
    collectBraceRanges(QStringLiteral("(?:public\\s+)?enum\\s+(\\w+)"), QStringLiteral("enum"), true, ranges);
    collectBraceRanges(QStringLiteral("@interface\\s+(\\w+)"), QStringLiteral("annotation"), true, ranges);

    forEachMatch(QStringLiteral("^package\\s+([\\w.]+)"), true, [&](const SymbolMatch &m, int line) {
        symbols.append({m.captured(1), QStringLiteral("import"), line + 1, line + 1, trimmedLine(line), {}, {}});
    });
    for (int i = 0; i < count; ++i) {
        const QString t = trimmedLine(i);
        if (isCommented(i) || !t.startsWith(QLatin1String("import ")))
            continue;
        const int semicolon = int(t.indexOf(QLatin1Char(';')));
        symbols.append({semicolon < 0 ? t : t.left(semicolon), QStringLiteral("import"), i + 1, i + 1, t, {}, {}});
    }

    const auto typePass = [&](const QString &pattern, const QString &kind, const QString &prefix) {
        forEachMatch(pattern, true, [&](const SymbolMatch &m, int line) {
            symbols.append({prefix + m.captured(1), kind, line + 1, findBraceBlockEnd(line), trimmedLine(line), {}, {}});
        });
    };
    // The prefix makes `public @interface Retry` appear as "@Retry". The plain interface pattern
    // cannot take the same line, since it leaves no room for the "@".
    typePass(QStringLiteral("^(?:public\\s+)?@interface\\s+(\\w+)"), QStringLiteral("annotation"), QStringLiteral("@"));
    typePass(QStringLiteral("^(?:public\\s+)?(?:abstract\\s+)?interface\\s+(\\w+)(?:<[^>]*>)?(?:\\s+extends\\s+[\\w,\\s<>]+)?"),
             QStringLiteral("interface"), {});
    typePass(QStringLiteral("^(?:public\\s+)?(?:abstract\\s+)?enum\\s+(\\w+)(?:\\s+implements\\s+[\\w,\\s<>]+)?"),
             QStringLiteral("enum"), {});
    typePass(QStringLiteral("^(?:public\\s+)?(?:abstract\\s+|final\\s+)?class\\s+(\\w+)(?:<[^>]*>)?(?:\\s+extends\\s+[\\w<>]+)?"
                            "(?:\\s+implements\\s+[\\w,\\s<>]+)?"),
             QStringLiteral("class"), {});

    const SymbolRegex &method = regex(QStringLiteral(
        "(?:(?:public|private|protected|static|final|abstract|synchronized|native)\\s+)*(?:(?:<[^>]*>)\\s+)?"
        "[\\w<>\\[\\]?.,\\s]+\\s+(\\w+)\\s*\\("));
    const SymbolRegex &annotation = regex(QStringLiteral("^@\\w+(?:\\([^)]*\\))?\\s*"));
    const SymbolRegex &accessPrefix = regex(QStringLiteral(
        "^(?:(?:public|private|protected)\\s+)?"));
    for (int i = 0; i < count; ++i) {
        const QString t = trimmedLine(i);
        if (isCommented(i) || t.isEmpty() || !t.contains(QLatin1Char('(')))
            continue;
        // The innermost meaning of a line depends on this lookup: without an enclosing range there
        // is no constructor test and the kind stays "function".
        const TypeRange *range = findParent(ranges, i);
        const std::optional<QString> parent = range ? std::optional<QString>(range->name) : std::nullopt;
        const auto add = [&](const QString &name, const QString &kind) {
            symbols.append({name, kind, i + 1, findBraceBlockEnd(i), cut(t, 100), javaAccessModifier(t), parent});
        };
        if (parent) {
            // A first check that the type's name is called on this line at all; the stripping
            // below then decides whether the call is a declaration.
            if (findNameCall(t, *parent)) {
                // A constructor declaration: after annotations and modifiers the line
                // starts with the type's name and "(" (not "new Foo(", "Foo.of(", "getFoo(").
                QString rest = t;
                // Removes one leading annotation per round, so several in a row are handled.
                // Requiring a.end above 0 means every round shortens rest and the loop must
                // finish.
                for (SymbolMatch a = matchIn(annotation, rest, i); a.matched && a.end > 0; a = matchIn(annotation, rest, i))
                    rest = rest.mid(a.end);
                const SymbolMatch mods = matchIn(accessPrefix, rest, i);
                if (mods.matched)
                    rest = rest.mid(mods.end);
                // For `@Inject public Foo(Bar b) {` in Foo, rest is now `Foo(Bar b) {` and
                // afterName is `(Bar b) {`, so it is a constructor. With `Foobar(` the remainder
                // would start with "bar" and fail. If rest is shorter than the name, mid() gives
                // an empty string.
                const QString afterName = rest.mid(parent->size());
                if (rest.startsWith(*parent) && SymbolParser::trimmed(afterName).startsWith(QLatin1Char('('))) {
                    add(*parent, QStringLiteral("constructor"));
                    continue;
                }
            }
        }
        const SymbolMatch m = matchIn(method, t, i);
        if (!m.matched)
            continue;
        const QString name = m.captured(1);
        // `} else if (ready) {` matches with "if" as the name and is dropped here.
        if (isJavaKeyword(name))
            continue;
        QString kind = QStringLiteral("function");
        if (parent) {
            // The size test comes before the character test so that a method called just `get` is
            // not read past its end. `getName` is a getter, while `getter` stays a method because
            // its fourth character is lower case; `issue` fails the "is" rule in the same way.
            if (name.startsWith(QLatin1String("get")) && name.size() > 3 && javaUpperAt(name, 3))
                kind = QStringLiteral("getter");
            else if (name.startsWith(QLatin1String("is")) && name.size() > 2 && javaUpperAt(name, 2))
                kind = QStringLiteral("getter");
            else if (name.startsWith(QLatin1String("set")) && name.size() > 3 && javaUpperAt(name, 3))
                kind = QStringLiteral("setter");
            else
                kind = QStringLiteral("method");
        }
        add(name, kind);
    }

    const SymbolRegex &field = regex(QStringLiteral(
        "(?:(?:public|private|protected|static|final|volatile|transient)\\s+)*[\\w<>\\[\\]?.,\\s]+\\s+(\\w+)\\s*[;=]"));
    for (int i = 0; i < count; ++i) {
        const QString t = trimmedLine(i);
        // Lines with a parenthesis are left to the member pass. `private static final int MAX =
        // 10;` has none and gives MAX with private access.
        if (isCommented(i) || t.isEmpty() || t.contains(QLatin1Char('(')))
            continue;
        const SymbolMatch m = matchIn(field, t, i);
        // `return null;` fits the field pattern, with "return" as the type, and is rejected by its
        // name.
        if (!m.matched || isJavaKeyword(m.captured(1)))
            continue;
        symbols.append({m.captured(1), QStringLiteral("variable"), i + 1, i + 1, cut(t, 100), javaAccessModifier(t), {}});
    }
    return applyFilters(symbols, symbolType, namePattern);
}

} // namespace zorv::pilot
