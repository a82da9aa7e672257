#pragma once
// A source-code highlighter: a table-driven lexer per language (comments, strings, numbers,
// keyword, literal, type and built-in lists, tags for xml, keys for json, yaml and ini,
// Markdown marks) that turns code into a tree of scoped nodes. Scope names are blank-separated
// parts ("keyword", "string", "title function", "tag", "attr"); a node has either text or
// children, and the texts of the leaves, in order, are the code exactly once. One pass over
// the code, linear in its length. Qt Core only; used by the rich-text code block, the block
// editor and mind maps.
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace zorv::richtext::highlight {

struct HighlightNode {
    QString scope; // empty: plain text
    QString text;  // a leaf's text; empty for a node with children
    std::vector<HighlightNode> children;

    friend bool operator==(const HighlightNode &, const HighlightNode &) = default;
};
using HighlightNodes = std::vector<HighlightNode>;

// What a lexer carries over a line start that no token spans (an open Markdown fence, a
// pending function name, the depth of CSS rules). Lexing from such a line start in the state
// it had there gives what lexing the whole code gives from there on.
struct HighlightLineState {
    std::array<int, 4> values{};
    friend bool operator==(const HighlightLineState &, const HighlightLineState &) = default;
};

// The nodes of the code from a line start to where the lexer stopped (or the end).
struct HighlightRange {
    HighlightNodes nodes;
    int end = 0;
};

class CodeHighlighter {
public:
    // The process-wide highlighter; its grammars are made on first use.
    static const CodeHighlighter &shared();

    // The registered language names ("plaintext", "dart", … "ini"), in registration order.
    QStringList languages() const;
    bool isRegistered(const QString &language) const;
    // The nodes of the code in the language (the name as registered, no aliases); nothing for
    // a language that is not registered.
    std::optional<HighlightNodes> parse(const QString &code, const QString &language) const;
    // Lexes from `from`, a line start that no token spans (0 with the default state), in the
    // state the lexer had there. At every later line start that it reaches between tokens it
    // calls `onLineStart` with the offset and its state; false stops it there. The leaves cover
    // the code from `from` to the range's end exactly once.
    std::optional<HighlightRange>
    parseRange(const QString &code, const QString &language, int from, const HighlightLineState &state,
               const std::function<bool(int offset, const HighlightLineState &state)> &onLineStart) const;

    CodeHighlighter(const CodeHighlighter &) = delete;
    CodeHighlighter &operator=(const CodeHighlighter &) = delete;
    ~CodeHighlighter();

private:
    CodeHighlighter();
    struct Grammars;
    Grammars *_grammars;
};

// The leaves' texts in order (what any parse gives back of its code).
QString highlightedText(const HighlightNodes &nodes);

} // namespace zorv::richtext::highlight
