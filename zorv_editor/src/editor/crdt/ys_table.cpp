#include "zorv_editor/editor/crdt/ys_table.h"

#include "zorv_editor/editor/crdt/ys_tree.h"

#include "crdt/types/y_array.h"
#include "crdt/types/y_map.h"

#include <algorithm>

namespace zorv::editor {
namespace {

std::shared_ptr<crdt::YArray> rowsOfTable(const crdt::YMap &map) { return map.get(QStringLiteral("rows")).as<crdt::YArray>(); }

} // namespace

int YsTable::rowCount() const {
    const auto rows = rowsOfTable(*map);
    return rows ? int(rows->length) : 0;
}

int YsTable::colCount() const {
    const auto rows = rowsOfTable(*map);
    if (!rows || rows->length == 0)
        return 0;
    const auto first = rows->get(0).as<crdt::YArray>();
    return first ? int(first->length) : 0;
}

std::shared_ptr<crdt::YMap> YsTable::getCellMap(int row, int col) const {
    const auto rows = rowsOfTable(*map);
    if (!rows || row < 0 || row >= rows->length)
        return nullptr;
    const auto cells = rows->get(row).as<crdt::YArray>();
    if (!cells || col < 0 || col >= cells->length)
        return nullptr;
    return cells->get(col).as<crdt::YMap>();
}

void YsTable::visitSelectCell(const SelectIndex &selectIndex, int tableIndex, const std::function<bool(int row, int col)> &visitor) const {
    const auto &selection = tree.selection;
    if (!selection || !selection->start || !selection->end) {
        const auto &caret = tree.cursor;
        const auto row = caret ? caret->getTableRowIndex() : std::nullopt;
        const auto col = caret ? caret->getTableColIndex() : std::nullopt;
        if (row && col)
            visitor(*row, *col);
        return;
    }
    if (selectIndex.startIndex == selectIndex.endIndex) {
        const auto cells = tree.getSelectTableIndex();
        if (!cells)
            return;
        const int lo = std::min(cells->startCol, cells->endCol);
        const int hi = std::max(cells->startCol, cells->endCol);
        for (int r = cells->startRow; r <= cells->endRow; ++r) {
            const int first = r == cells->startRow ? cells->startCol : lo;
            const int last = r == cells->endRow ? cells->endCol : hi;
            for (int c = first; c <= last; ++c)
                if (!visitor(r, c))
                    return;
        }
        return;
    }
    const int rows = rowCount();
    const int cols = colCount();
    // Reading order from (fromRow, fromCol) to (toRow, toCol), both included.
    auto walk = [&](int fromRow, int fromCol, int toRow, int toCol) {
        for (int r = fromRow; r <= toRow; ++r)
            for (int c = r == fromRow ? fromCol : 0; c <= (r == toRow ? toCol : cols - 1); ++c)
                if (!visitor(r, c))
                    return;
    };
    if (tableIndex != selectIndex.startIndex && tableIndex != selectIndex.endIndex) {
        walk(0, 0, rows - 1, cols - 1);
    } else if (tableIndex == selectIndex.startIndex) {
        const auto r = selection->start->getTableRowIndex();
        const auto c = selection->start->getTableColIndex();
        if (r && c && *r != -1 && *c != -1)
            walk(*r, *c, rows - 1, cols - 1);
    } else {
        const auto r = selection->end->getTableRowIndex();
        const auto c = selection->end->getTableColIndex();
        if (r && c && *r != -1 && *c != -1)
            walk(0, 0, *r, *c);
    }
}

void YsTable::setAlignment(const SelectIndex &selectIndex, int tableIndex, const std::optional<QString> &alignment) {
    int min = colCount();
    int max = 0;
    visitSelectCell(selectIndex, tableIndex, [&](int, int col) {
        min = std::min(min, col);
        max = std::max(max, col);
        return true;
    });
    tree.transact([&] {
        auto alignments = map->get(QStringLiteral("alignments")).as<crdt::YMap>();
        if (!alignments) {
            map->set(QStringLiteral("alignments"), crdt::YValue(std::make_shared<crdt::YMap>()));
            alignments = map->get(QStringLiteral("alignments")).as<crdt::YMap>();
        }
        for (int c = min; c <= max; ++c)
            alignments->set(QString::number(c), alignment ? crdt::YValue(*alignment) : crdt::YValue());
    });
}

std::optional<SelectTableIndex> YsTree::getSelectTableIndex() const {
    const std::optional<YsCursor> &start = selection && selection->start ? selection->start : cursor;
    const std::optional<YsCursor> &end = selection && selection->end ? selection->end : cursor;
    if (!start || !end)
        return std::nullopt;
    const auto startBlock = start->getBlockIndex();
    if (!startBlock || startBlock != end->getBlockIndex())
        return std::nullopt;
    const auto startRow = start->getTableRowIndex();
    const auto startCol = start->getTableColIndex();
    const auto endRow = end->getTableRowIndex();
    const auto endCol = end->getTableColIndex();
    if (!startRow || !startCol || !endRow || !endCol)
        return std::nullopt;
    return SelectTableIndex{*startCol, *startRow, *endCol, *endRow};
}

} // namespace zorv::editor
