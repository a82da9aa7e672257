/*
 * Builds small documents, runs editor commands on them and renders the result as strings, so a
 * test can compare a whole document in one expectation. Blocks made by the builders go into a
 * CommandEditor, which loads them into its session and runs commands through an executor bound to
 * that session. The describe overloads then read the session's document from the outside in: a
 * block renders its inline list, and the list renders the marks of its nodes. A test normally
 * selects first, runs a command, then checks blocks, caret and undo count.
 */
#pragma once
// Builders and a compact notation for the command tests: a run reads as its text with
// its marks in brackets ("ab[b]" is bold), an embed as "{type}", nodes joined by "|".
#include "richtext_fixtures.h"

#include "zorv_richtext/command_executor.h"
#include "zorv_richtext/commands/inline_editing.h"

namespace zorv::richtext::test {

// A block is named twice, by id and by its index in the document, so at("Q", 1, 3) is offset 3 in
// the second block.
inline DocumentPosition at(const QString &id, int index, int offset = 0) {
    return DocumentPosition::text(id, index, offset);
}
inline BlockPtr image(const QString &id) { return ImageBlockNode::create(id, {.assetId = "a"}); }

inline InlinePtr run(const QString &text, TextAttributes a = {}) { return TextRun::create(text, std::move(a)); }
inline InlinePtr bold(const QString &text) { return run(text, boldAttrs()); }
inline InlinePtr formula() { return InlineEmbed::create(QStringLiteral("formula"), Json{{"latex", "x"}}); }
inline InlinePtr mention() { return InlineEmbed::create(QStringLiteral("mention"), Json{{"name", "m"}}); }

// Marks come out in a fixed order, so expected strings must follow it: bold text with comment c1
// and revision r1 reads "b#c1%r1", and a link goes before the "#". Bold and italic tell unset
// (nothing) from an explicit false ("!b"). Colours show just that one is set, not which.
inline QString describe(const TextAttributes &a) {
    QString s;
    if (a.bold)
        s += *a.bold ? "b" : "!b";
    if (a.italic)
        s += *a.italic ? "i" : "!i";
    if (a.underline)
        s += "u";
    if (a.lineThrough)
        s += "s";
    if (a.remark)
        s += "r";
    if (a.color)
        s += "c";
    if (a.background)
        s += "g";
    if (a.url)
        s += "@" + *a.url;
    if (!a.commentIds.isEmpty())
        s += "#" + a.commentIds.join(",");
    if (!a.revisionIds.isEmpty())
        s += "%" + a.revisionIds.join(",");
    return s;
}

// Neighbouring runs are not joined here, so "a|b" against "ab" shows whether the code under test
// merged them. An embed's data is left out and needs its own check.
inline std::string describe(const InlineList &content) {
    QStringList parts;
    for (const InlinePtr &node : content) {
        QString part = node->asTextRun() ? node->asTextRun()->text() : "{" + node->asEmbed()->embedType() + "}";
        const QString attrs = describe(node->attributes());
        if (!attrs.isEmpty())
            part += "[" + attrs + "]";
        parts << part;
    }
    return parts.join("|").toStdString();
}

// Blocks other than text, callout and code give just their type name, so table contents have to be
// checked through cellText or a cell lookup.
inline std::string describe(const BlockPtr &block) {
    if (auto text = block->as<TextBlockNode>())
        return describe(text->content());
    if (auto callout = block->as<CalloutBlockNode>())
        return "callout:" + describe(callout->content());
    if (auto code = block->as<CodeBlockNode>())
        return "code:" + code->code.toStdString();
    return name(block->type()).toStdString();
}

// One line per block: "id:type:content".
inline std::vector<std::string> describeBlocks(const DocumentPtr &document) {
    std::vector<std::string> lines;
    document->forEachBlock([&](int, const BlockPtr &b) {
        // The type name comes before describe's own prefix, so a code block C holding "adef" reads
        // "C:code:code:adef".
        lines.push_back((b->id() + ":" + name(b->type()) + ":").toStdString() + describe(b));
    });
    return lines;
}

inline std::shared_ptr<const TextBlockNode> textBlock(const QString &id, InlineList content,
                                                      BlockType type = BlockType::paragraph,
                                                      BlockAttributes attributes = {}) {
    return TextBlockNode::create(id, type, std::move(content), std::move(attributes));
}

// A table "<id>" of rows x columns whose cell (r, c) holds "r<r>c<c>".
inline std::shared_ptr<const TableBlockNode> table(const QString &id, int rows, int columns) {
    std::vector<TableRow> rowList;
    for (int r = 0; r < rows; ++r) {
        std::vector<TableCellPtr> cells;
        for (int c = 0; c < columns; ++c) {
            // arg fills the lowest numbered marker left, so a marker such as "%2" inside the id
            // would take the row number instead.
            const QString cellId = QStringLiteral("%1-r%2-c%3").arg(id).arg(r).arg(c);
            cells.push_back(TableCellNode::create(
                {cellId, BlockVector({para(cellId + "-p", QStringLiteral("r%1c%2").arg(r).arg(c))})}));
        }
        rowList.push_back(TableRow(std::move(cells)));
    }
    TableModel model;
    model.rows = SharedList<TableRow>(std::move(rowList));
    return TableBlockNode::create(id, std::move(model));
}

// A cell holding one paragraph of the text.
inline TableCellPtr tableCell(const QString &id, const QString &text = {}, int rowSpan = 1, int columnSpan = 1,
                              bool covered = false, bool header = false,
                              std::optional<qint64> background = std::nullopt) {
    TableCellNode::Fields fields;
    fields.id = id;
    // The paragraph id is derived from the cell id, so distinct cell ids keep the paragraphs
    // distinct too.
    fields.blocks = BlockVector({para(id + "-p", text)});
    fields.rowSpan = rowSpan;
    fields.columnSpan = columnSpan;
    fields.covered = covered;
    fields.isHeader = header;
    fields.backgroundColor = background;
    return TableCellNode::create(std::move(fields));
}

// Rows go in as given: spans and covered flags are not worked out or compared here, so the caller
// must make them agree.
inline TableModel tableModel(std::vector<std::vector<TableCellPtr>> rows, std::map<int, double> widths = {}) {
    std::vector<TableRow> list;
    for (auto &r : rows)
        list.push_back(TableRow(std::move(r)));
    TableModel m;
    m.rows = SharedList<TableRow>(std::move(list));
    m.columnWidths = std::move(widths);
    return m;
}

// The block must be a table that has this cell, because both lookups are dereferenced directly.
inline QString cellText(const DocumentPtr &document, int index, int row, int column) {
    auto t = blockCast<TableBlockNode>(document->block(index));
    return t->table().cellAt(row, column)->plainText();
}

// A session over the blocks with an empty history.
struct CommandEditor {
    // Members are built in declaration order and the executor is built from the session, so the
    // session has to come first.
    DocumentSession session;
    CommandExecutor executor{session};

    explicit CommandEditor(std::vector<BlockPtr> blocks) {
        session.replaceDocument(RichTextDocument::create(1, BlockVector(std::move(blocks))));
    }
    // Without an extent both ends are the base, which makes a caret.
    void select(DocumentPosition base, std::optional<DocumentPosition> extent = std::nullopt) {
        session.setSelection(DocumentSelection{base, extent ? *extent : base});
    }
    ChangeSet run(EditorCommandPtr command) { return executor.execute(std::move(command)); }
    // Builds the command from its constructor arguments. A bare braced list cannot be deduced
    // through the forwarding, so callers spell out the type, as in Json{{"name", "m"}}.
    template <typename T, typename... Args>
    ChangeSet run(Args &&...args) {
        return executor.execute(std::make_shared<T>(std::forward<Args>(args)...));
    }
    const DocumentPtr &document() const { return session.document(); }
    std::vector<std::string> blocks() const { return describeBlocks(session.document()); }
    // Dereferences the selection, so the session must have one.
    DocumentPosition caret() const { return session.selection()->extent; }
};

inline size_t undoSteps(const CommandEditor &editor) { return editor.session.history().undoStack().size(); }

} // namespace zorv::richtext::test
