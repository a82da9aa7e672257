#pragma once
// The paragraph that gathers Markdown runs.
#include "zorv_editor/entity/zov_text_element.h"
#include "zorv_editor/markdown/markdown_visitors.h"

#include <optional>

namespace zorv::editor::markdown_detail {

// A text element without text or children carrying the run's block fields
// (type, level, checked, item type, alignment, indent). The run's inline style
// (colours, bold, italic, underline, line-through, link) stays on the run: a
// child without a style value takes its parent's, so a paragraph holding the
// first run's style would spread it over every later run.
inline ZovTextElement paragraphFor(const ZovTextElement &run) {
    ZovTextElement paragraph;
    paragraph.type = run.type;
    paragraph.level = run.level;
    paragraph.checked = run.checked;
    paragraph.itemType = run.itemType;
    paragraph.alignment = run.alignment;
    paragraph.indent = run.indent;
    return paragraph;
}

// A run without the block fields that its paragraph holds.
inline void clearBlockFields(ZovTextElement &run) {
    run.type = QStringLiteral("text");
    run.level = 0;
    run.checked.reset();
    run.itemType.reset();
    run.indent.reset();
}

// The item type of a list item node: "oli" in an ordered list, "check" (with its state)
// for a task item, "li" otherwise.
inline void readListItemType(const MarkdownNode &node, std::optional<QString> &itemType, std::optional<bool> &checked) {
    if (node.attribute(QStringLiteral("number"))) {
        itemType = QStringLiteral("oli");
    } else if (const auto task = node.attribute(QStringLiteral("taskListItem"))) {
        itemType = QStringLiteral("check");
        checked = *task != QLatin1String("unchecked");
    } else {
        itemType = QStringLiteral("li");
    }
}

// What the document and table-cell visitors read alike: emphasis, strong emphasis,
// strike-through, links and list items change `style`; a thematic break and a table
// become their elements. Nothing for
// other nodes; otherwise whether the node's children are walked (with `style`).
std::optional<bool> readCommonMarkdownNode(const MarkdownNode &node, MarkdownStyle &style, ElementList &elements);

} // namespace zorv::editor::markdown_detail
