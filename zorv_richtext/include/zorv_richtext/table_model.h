#pragma once
#include "zorv_richtext/shared_list.h"

#include <QString>
#include <map>
#include <memory>
#include <optional>

namespace zorv::richtext {

class BlockNode;
class TableCellNode;
using BlockPtr = std::shared_ptr<const BlockNode>;
using BlockVector = SharedList<BlockPtr>;
using TableCellPtr = std::shared_ptr<const TableCellNode>;
using TableRow = SharedList<TableCellPtr>;

// Tables hold tables in their cells at most this deep (a top-level table is depth 1).
// Deeper structures are refused where they are built, so that every walk over a
// document (writers, normaliser, copy, comparison, plain text) stays within the stack.
constexpr int kMaxTableNesting = 100;

// One cell of a table: normally text blocks. Immutable; equal only to itself.
class TableCellNode {
    struct Key {};

public:
    struct Fields {
        QString id;
        BlockVector blocks;
        int rowSpan = 1;
        int columnSpan = 1;
        bool isHeader = false;
        std::optional<qint64> backgroundColor;
        bool covered = false;
        std::optional<QString> alignment;
    };

    TableCellNode(Key, Fields fields, int tableNesting) : _f(std::move(fields)), _tableNesting(tableNesting) {}
    static TableCellPtr create(Fields fields);
    // The same cell fields with other blocks.
    TableCellPtr withBlocks(BlockVector blocks) const;
    TableCellPtr copy() const;

    const QString &id() const { return _f.id; }
    const BlockVector &blocks() const { return _f.blocks; }
    int rowSpan() const { return _f.rowSpan; }
    int columnSpan() const { return _f.columnSpan; }
    bool isHeader() const { return _f.isHeader; }
    const std::optional<qint64> &backgroundColor() const { return _f.backgroundColor; }
    bool covered() const { return _f.covered; }
    const std::optional<QString> &alignment() const { return _f.alignment; }
    const Fields &fields() const { return _f; }

    // The blocks' plain texts joined with "\n".
    QString plainText() const;
    // The deepest table nesting among the blocks (0 without tables).
    int tableNesting() const { return _tableNesting; }

private:
    Fields _f;
    int _tableNesting = 0;
};

// The grid of a table block; rows may differ in length.
struct TableModel {
    SharedList<TableRow> rows;
    std::map<int, QString> columnAlignments;
    std::map<int, double> columnWidths;

    // The length of the longest row.
    int columnCount() const;
    // Nothing when either index is outside the table or the row.
    TableCellPtr cellAt(int row, int column) const;
    // Rows joined with "\n", cells of a row with "\t".
    QString plainText() const;
};

} // namespace zorv::richtext
