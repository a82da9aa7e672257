#pragma once
// The visitors that turn a parsed Markdown tree into block elements: one per
// top-level node, and the two that read a table and one of its cells.
#include "zorv_editor/entity/zov_element.h"
#include "zorv_editor/entity/zov_table_element.h"
#include "zorv_editor/markdown/markdown_tree.h"

#include <optional>
#include <vector>

namespace zorv::editor {

class ZovTextElement;
class ZovImageElement;

// The address a picture's stand-in links to when no link is around it: an http(s) source.
std::optional<QString> markdownImageStandInUrl(const QString &source);

// The inline style in effect while a visitor walks down the tree.
struct MarkdownStyle {
    std::optional<bool> bold;
    std::optional<bool> italic;
    std::optional<bool> lineThrough;
    std::optional<QString> url;
    std::optional<QString> itemType; // "li", "oli" or "check"
    std::optional<bool> checked;
};

// Walks one top-level node: texts become text elements styled by the element
// above them, and images, dividers, code blocks and tables elements of their own,
// with split markers between paragraphs. A paragraph or heading inside a quote is a
// quote (quotes in quotes too: the element holds one level); a list item's first
// paragraph or heading is the item, its indent the number of items around it; the
// item's further blocks are indented one step deeper and are no items.
class ZovElementParseVisitor : public MarkdownNodeVisitor {
public:
    ElementList elements;
    std::vector<MarkdownStyle> styles;
    // Pictures that are no asset of the space become a link with their alt text
    // (the address when there is none): nothing is fetched for them.
    bool foreignImagesAsLinks = false;

    bool visitElementBefore(const MarkdownNode &element) override;
    void visitElementAfter(const MarkdownNode &element) override;
    void visitText(const MarkdownNode &text) override;
    // Runs between split markers joined into paragraphs; the split markers dropped.
    // Takes the visitor's elements.
    ElementList getZovElements();

private:
    struct Item {
        QString itemType; // "li", "oli" or "check"
        std::optional<bool> checked;
        bool written = false; // its own text (or an empty item) is among the elements
    };
    std::vector<Item> _items;
    int _quotes = 0;
    int _headingLevel = 0;
    // The picture last added, until the next run: a run right after it continues its paragraph.
    ZovImageElement *_lastImage = nullptr;

    // The item that is the next paragraph, when the innermost item has none yet.
    Item *openItem();
    // An empty item for the innermost item when it has no text yet (its first block is
    // no paragraph).
    // True when it wrote one.
    bool writeEmptyItem();
    // The indent of a block that is no item: one step below the items around it.
    std::optional<int> blockIndent() const;
    // Block fields (type, level, indent, item type) of a new paragraph's first run.
    void setBlockFields(ZovTextElement &run);
};

// Reads a table: one row per "tableRow", one cell element per head or body cell,
// column alignments from the head cells' "textAlign".
class TableVisitor : public MarkdownNodeVisitor {
public:
    TableVisitor();
    ZovTableElement table;
    int columnIndex = 0;

    bool visitElementBefore(const MarkdownNode &node) override;
    // Appends the cell's element to the last row; a cell before any row is dropped.
    void visitCell(const MarkdownNode &node);
};

// Reads the content of one table cell.
class TableCellVisitor : public MarkdownNodeVisitor {
public:
    ElementList elements;
    std::vector<MarkdownStyle> styleStack;

    bool visitElementBefore(const MarkdownNode &node) override;
    void visitElementAfter(const MarkdownNode &node) override;
    void visitText(const MarkdownNode &node) override;
    // A text cell holding the runs, the image of a cell that begins with one, or
    // an empty text cell. Takes the visitor's elements.
    std::unique_ptr<ZovElement> getCellElement();
};

} // namespace zorv::editor
