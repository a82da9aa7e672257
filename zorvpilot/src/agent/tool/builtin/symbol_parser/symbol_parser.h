#pragma once
// The base of the source scanners: the file's text and lines, the shared block,
// parenthesis and indentation scans, the commented-line set, type ranges with the
// parent lookup, and the kind and name filter that ends every parse.
#include "zorvpilot/agent/tool/builtin/code_symbol.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorv::pilot {

class SymbolRegex;
struct SymbolMatch;

// A type whose body encloses lines: indices of its declaration line and of the last
// line of its body (absent when the body never closes).
struct TypeRange {
    int start = 0;
    std::optional<int> end;
    QString name;
    QString type;
};

class SymbolParser {
public:
    SymbolParser(QString content, QStringList lines);
    virtual ~SymbolParser();
    SymbolParser(const SymbolParser &) = delete;
    SymbolParser &operator=(const SymbolParser &) = delete;

    virtual QList<CodeSymbol> parse(const std::optional<QString> &namePattern, const QString &symbolType) = 0;

    const QString &content() const { return _content; }
    const QStringList &lines() const { return _lines; }

    // Number of the line on which the first brace block opening at or after index
    // `start` closes; strings, block and line comments are stepped over.
    std::optional<int> findBraceBlockEnd(int start);
    // Index of the line after which the parentheses opened from `start` on are balanced; -1 when never.
    int findParenClose(int start);
    // Lines start..end, each trimmed, joined by single blanks.
    QString extractMultiLineSignature(int start, int end) const;
    int getIndent(int index) const;
    // Number of the last line of the indented block whose header is line `index`.
    std::optional<int> findIndentBlockEnd(int index);
    // Lines holding "//" or "/*" outside a block comment, or ending inside one.
    const std::vector<bool> &commentedLines();
    bool isCommented(int index) { return index >= 0 && index < int(commentedLines().size()) && commentedLines()[index]; }

    // The first range in list order that encloses line `index` (not on its own
    // declaration line). The ranges are indexed once per list.
    const TypeRange *findParent(const QList<TypeRange> &ranges, int index);

    // Whether `name` stands somewhere in `text` followed by optional blanks and "(";
    // with `member`, also "name . member (" (the member is given back, empty without
    // one). The same as searching name + "\s*(?:\.\s*(\w+)\s*)?\(" without a pattern
    // compiled per type name.
    static bool findNameCall(const QString &text, const QString &name, QString *member = nullptr);

    // Trimmed of Unicode white space and U+FEFF.
    static QString trimmed(const QString &text);
    static QString leftTrimmed(const QString &text);
    // More than n UTF-16 units: the first n and "...".
    static QString cut(const QString &text, int n);

    // Whether the scans hit the match limit during this parse.
    bool limitReached() const { return _limitLogged; }

protected:
    // The symbols of the kind (or "all") whose name the pattern finds; an invalid
    // pattern filters nothing.
    QList<CodeSymbol> applyFilters(const QList<CodeSymbol> &symbols, const QString &symbolType,
                                   const std::optional<QString> &namePattern);

    // A pattern of this parse, compiled once.
    const SymbolRegex &regex(const QString &pattern, bool multiLine = false);
    // The first match in `text`; a text on which the limit is reached gives no match.
    SymbolMatch matchIn(const SymbolRegex &rx, const QString &text, int lineIndex);
    SymbolMatch matchIn(const QString &pattern, const QString &text, int lineIndex);
    // Every match over the whole content (in multi-line mode unless asked otherwise),
    // with the index of the line it starts on; skips matches on commented lines when asked.
    void forEachMatch(const QString &pattern, bool skipCommented,
                      const std::function<void(const SymbolMatch &, int lineIndex)> &handle, bool multiLine = true);
    // Index of the line that holds the content offset.
    int lineIndexAt(int offset) const;
    // Type ranges of every match of a pattern (group 1 the name) with brace block ends.
    void collectBraceRanges(const QString &pattern, const QString &type, bool skipCommented, QList<TypeRange> &ranges);

    QString trimmedLine(int index) const { return index >= 0 && index < _trimmed.size() ? _trimmed[index] : QString(); }

private:
    void noteLimit(int lineIndex);
    struct ForwardScan;

    QString _content;
    QStringList _lines;
    QStringList _trimmed;
    std::vector<int> _lineStarts;
    std::optional<std::vector<bool>> _commented;
    std::unique_ptr<ForwardScan> _braces;
    std::unique_ptr<ForwardScan> _parens;
    std::vector<int> _braceEnds; // memo: -2 unknown, -1 absent, else number
    std::vector<int> _parenCloses;
    std::vector<int> _nextNotDeeper;
    bool _indentReady = false;
    // For each line the first enclosing range: a segment tree of the smallest list
    // position over the lines each range covers.
    const QList<TypeRange> *_parentRanges = nullptr;
    qsizetype _parentRangeCount = -1;
    std::vector<int> _parentTree;
    QHash<QString, std::shared_ptr<SymbolRegex>> _regexes;
    bool _limitLogged = false;
};

} // namespace zorv::pilot
