#pragma once
// A parsed Markdown document as a tree of typed elements and texts, and the
// visitor walk over it: the one reading of Markdown (CommonMark through cmark-gfm, with
// the program's "$" formulas) that the rich-text codec and the block editor's import
// both build on. Element type names:
//   blocks   "paragraph" ("taskBox": " ", "x" or "X" when it begins an item with a task box
//            that the parser did not take, as in a quote), "atxHeading" ("level"),
//            "setextHeading" ("level"),
//            "blockquote", "bulletList", "orderedList", "listItem" ("number" in an
//            ordered list; "taskListItem" "checked" or "unchecked"), "fencedCodeBlock"
//            ("language": the info's first word; "info": the info as written),
//            "indentedCodeBlock", "htmlBlock", "thematicBreak",
//            "table", "tableRow", "tableHeadCell" / "tableBodyCell" ("textAlign")
//   inlines  "emphasis", "strongEmphasis", "strikethrough", "inlineCode", "link"
//            ("destination") and "image" ("destination", "title" when it has one),
//            "formula-inline" ($...$), "formula-block" ($$...$$)
// Code blocks, HTML blocks and inline code hold their text as one text child;
// line breaks are "\n" texts ("break": "soft" for a line end inside a paragraph,
// "hard" for a hard break) and inline HTML is literal text ("html": "inline").
#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace zorv::richtext {

class MarkdownTree;

// A handle on one node of a tree; valid while the tree lives.
class MarkdownNode {
public:
    MarkdownNode(const MarkdownTree *tree, int index) : _tree(tree), _index(index) {}

    int index() const { return _index; }
    bool isText() const;
    // The element's type name; empty for a text.
    const QString &type() const;
    // A text node's text.
    const QString &text() const;
    std::optional<QString> attribute(const QString &name) const;
    int childCount() const;
    MarkdownNode child(int i) const;
    // The texts below the node (the node's own for a text), in order.
    QString textContent() const;

private:
    const MarkdownTree *_tree;
    int _index;
};

class MarkdownTree {
public:
    struct Node {
        QString type; // empty for a text node
        QString text;
        std::vector<std::pair<QString, QString>> attributes;
        std::vector<int> children;
    };

    // A tree holding the root element "document".
    MarkdownTree();

    MarkdownNode root() const { return {this, 0}; }
    MarkdownNode node(int index) const { return {this, index}; }
    const Node &data(int index) const { return _nodes[std::size_t(index)]; }
    int size() const { return int(_nodes.size()); }

    int addElement(int parent, QString type, std::vector<std::pair<QString, QString>> attributes = {});
    int addText(int parent, QString text, std::vector<std::pair<QString, QString>> attributes = {});

private:
    std::vector<Node> _nodes;
};

// The parser's visitor protocol: an element's children and its after-visit
// are visited only when its before-visit returns true.
class MarkdownNodeVisitor {
public:
    virtual ~MarkdownNodeVisitor() = default;
    virtual bool visitElementBefore(const MarkdownNode &element) = 0;
    virtual void visitElementAfter(const MarkdownNode &) {}
    virtual void visitText(const MarkdownNode &) {}
};

// Walks the node and everything below it, in document order, without recursion.
void walkMarkdown(const MarkdownNode &node, MarkdownNodeVisitor &visitor);

// CommonMark with the table, task-list and strikethrough extensions and the "$" / "$$"
// formula delimiters. Bare addresses are text: the writers write a link whose text is its
// address in angle brackets and an address in text as it stands.
MarkdownTree parseMarkdownTree(const QString &text);
// The same parse of UTF-8 text. With `openAtEnd`, it is set when the text's last block is a
// code or HTML block that reaches its last line (it may go on after the text), and the tree
// is then left empty.
MarkdownTree parseMarkdownTreeUtf8(const QByteArray &utf8, bool *openAtEnd = nullptr);

} // namespace zorv::richtext
