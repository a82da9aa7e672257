/*
 * Builds a table element from a table node and holds the node reading that table cells share with
 * the document visitor. TableVisitor opens a row at each row node and hands a cell's subtree to a
 * fresh TableCellVisitor. That one gathers runs, pictures and splits in a flat list under a stack
 * of styles, then reduces the list to the single element the row stores.
 */
#include "commons/util/markdown/markdown_paragraph.h"
#include "zorv_editor/entity/line_element.h"
#include "zorv_editor/entity/zov_image_element.h"
#include "zorv_editor/entity/zov_split_element.h"
#include "zorv_editor/markdown/markdown_visitors.h"

namespace zorv::editor {

std::optional<bool> markdown_detail::readCommonMarkdownNode(const MarkdownNode &node, MarkdownStyle &style,
                                                            ElementList &elements) {
    const QString &type = node.type();
    if (type == QLatin1String("strongEmphasis")) {
        style.bold = true;
        return true;
    }
    if (type == QLatin1String("emphasis")) {
        style.italic = true;
        return true;
    }
    if (type == QLatin1String("strikethrough")) {
        style.lineThrough = true;
        return true;
    }
    if (type == QLatin1String("link")) {
        style.url = node.attribute(QStringLiteral("destination"));
        return true;
    }
    // Reached from table cells only: the document visitor handles list items before it calls this,
    // since it keeps them on a stack of its own.
    if (type == QLatin1String("listItem")) {
        readListItemType(node, style.itemType, style.checked);
        elements.push_back(std::make_unique<ZovSplitElement>());
        return true;
    }
    if (type == QLatin1String("thematicBreak")) {
        elements.push_back(std::make_unique<ZovSplitElement>());
        elements.push_back(std::make_unique<LineElement>());
        elements.push_back(std::make_unique<ZovSplitElement>());
        return false;
    }
    if (type == QLatin1String("table")) {
        // The splits on both sides end the paragraphs around the table. The document visitor also
        // counts on exactly one element after the table: it looks for it second from the end to
        // set its indent.
        elements.push_back(std::make_unique<ZovSplitElement>());
        TableVisitor nested;
        walkMarkdown(node, nested);
        elements.push_back(std::make_unique<ZovTableElement>(std::move(nested.table)));
        elements.push_back(std::make_unique<ZovSplitElement>());
        return false;
    }
    return std::nullopt;
}

// Rows and alignments are present from the start, because the visit writes through both without a
// check.
TableVisitor::TableVisitor() : table(std::vector<TableRow>(), ColumnAlignments()) {}

bool TableVisitor::visitElementBefore(const MarkdownNode &node) {
    const QString &type = node.type();
    if (type == QLatin1String("tableRow")) {
        columnIndex = 0;
        table.rows->emplace_back();
        return true;
    }
    if (type == QLatin1String("tableHeadCell")) {
        if (const auto align = node.attribute(QStringLiteral("textAlign")))
            table.alignments->set(columnIndex, *align);
        // Counts head cells without an alignment too: in a head of three cells where only the last
        // has one, it is set on column 2.
        columnIndex += 1;
        visitCell(node);
        return false;
    }
    if (type == QLatin1String("tableBodyCell")) {
        visitCell(node);
        return false;
    }
    return true;
}

void TableVisitor::visitCell(const MarkdownNode &node) {
    if (!table.rows || table.rows->empty())
        return;
    TableCellVisitor cell;
    walkMarkdown(node, cell);
    table.rows->back().push_back(cell.getCellElement());
}

bool TableCellVisitor::visitElementBefore(const MarkdownNode &node) {
    const QString &type = node.type();
    if (type == QLatin1String("image")) {
        const QString destination = node.attribute(QStringLiteral("destination")).value_or(QString());
        auto image = std::make_unique<ZovImageElement>(QString(), destination, 0, 0);
        // A cell whose picture cannot be stored keeps its alt text, as a link.
        const MarkdownStyle &style = styleStack.empty() ? MarkdownStyle() : styleStack.back();
        MarkdownImageStandIn standIn;
        const QString alt = node.textContent().trimmed();
        standIn.text = alt.isEmpty() ? destination : alt;
        standIn.url = style.url ? style.url : markdownImageStandInUrl(destination);
        standIn.bold = style.bold;
        standIn.italic = style.italic;
        standIn.lineThrough = style.lineThrough;
        image->markdownStandIn = std::move(standIn);
        elements.push_back(std::make_unique<ZovSplitElement>());
        elements.push_back(std::move(image));
        elements.push_back(std::make_unique<ZovSplitElement>());
        return false;
    }
    MarkdownStyle style = styleStack.empty() ? MarkdownStyle() : styleStack.back();
    if (const std::optional<bool> walk = markdown_detail::readCommonMarkdownNode(node, style, elements); walk && !*walk)
        return false;
    styleStack.push_back(std::move(style));
    return true;
}

void TableCellVisitor::visitElementAfter(const MarkdownNode &) {
    if (!styleStack.empty())
        styleStack.pop_back();
}

void TableCellVisitor::visitText(const MarkdownNode &node) {
    const MarkdownStyle style = styleStack.empty() ? MarkdownStyle() : styleStack.back();
    auto element = std::make_unique<ZovTextElement>(node.textContent());
    element->bold = style.bold;
    element->italic = style.italic;
    element->lineThrough = style.lineThrough;
    element->url = style.url;
    element->itemType = style.itemType;
    element->checked = style.checked;
    elements.push_back(std::move(element));
}

// The first element that is not a split decides. If it is a run, all runs are joined and other
// elements left out: "a ", a picture and " b" give one paragraph of two runs. A leading picture is
// kept alone. Anything else, or nothing, gives an empty text, so the row keeps its number of
// cells.
std::unique_ptr<ZovElement> TableCellVisitor::getCellElement() {
    ZovElement *first = nullptr;
    for (const auto &element : elements)
        if (element->kind() != ElementKind::split) {
            first = element.get();
            break;
        }
    std::unique_ptr<ZovElement> cell;
    if (first && first->kind() == ElementKind::text) {
        // Copies the block fields before the loop moves the runs away, the first one among them.
        ZovTextElement text = markdown_detail::paragraphFor(static_cast<ZovTextElement &>(*first));
        for (auto &element : elements)
            if (element->kind() == ElementKind::text)
                text.children.push_back(std::move(static_cast<ZovTextElement &>(*element)));
        text.calcLength();
        cell = std::make_unique<ZovTextElement>(std::move(text));
    } else if (first && first->kind() == ElementKind::image) {
        for (auto &element : elements)
            if (element.get() == first)
                cell = std::move(element);
    } else {
        cell = std::make_unique<ZovTextElement>();
    }
    elements.clear();
    return cell;
}

} // namespace zorv::editor
