// Tables, code blocks and edited links on the document tree.
#include "editor/crdt/ys_map_utils.h"
#include "zorv_editor/editor/crdt/ys_edit_controller.h"
#include "zorv_editor/editor/crdt/ys_table.h"
#include "zorv_editor/editor/crdt/ys_tree.h"

#include "crdt/utils/y_doc.h"

#include <algorithm>

namespace zorv::editor {
namespace {

// Guards the operations addressed by block index: blockMap(index) may hand back a block of another
// type, and table code must not run on that.
bool treeTableIsTable(const crdt::YMap &map) { return ys::type(map) == QLatin1String("table"); }

} // namespace

// Gives the cell range the selection spans inside one block. Each end falls back to the caret on
// its own, so with no selection both ends are the caret and the range is a single cell. The result
// is nullopt if the ends lie in different blocks or if either has no row or column.
std::optional<SelectTableIndex> YsTree::getSelectTableIndex() const {
    const std::optional<YsCursor> &start = selection && selection->start ? selection->start : cursor;
    const std::optional<YsCursor> &end = selection && selection->end ? selection->end : cursor;
    if (!start || !end)
        return std::nullopt;
    const auto startBlock = start->getBlockIndex();
    // An end without a block index also fails here, since an empty optional never equals the
    // filled startBlock.
    if (!startBlock || startBlock != end->getBlockIndex())
        return std::nullopt;
    const auto startRow = start->getTableRowIndex();
    const auto startCol = start->getTableColIndex();
    const auto endRow = end->getTableRowIndex();
    const auto endCol = end->getTableColIndex();
    if (!startRow || !startCol || !endRow || !endCol)
        return std::nullopt;
    // Columns come before rows, and the ends are not sorted: a selection from row 2, column 1 up
    // to row 0, column 3 gives {1, 2, 3, 0}.
    return SelectTableIndex{*startCol, *startRow, *endCol, *endRow};
}

// Builds a fresh YsTable around the caret's block on each call, so no wrapper outlives the
// operation it was made for. The caret-based row, column and delete methods do nothing when this
// returns nullopt.
std::optional<YsTable> YsTree::caretTable() {
    const auto index = cursor ? cursor->getBlockIndex() : std::nullopt;
    const auto map = index ? blockMap(*index) : nullptr;
    if (!map)
        return std::nullopt;
    return YsTable(*this, map, *index);
}

void YsTree::addTable(int rows, int cols) {
    // A table past the dialog's maxima (1000 rows, 200 columns) is not made at all.
    if (rows <= 0 || cols <= 0 || rows > YsTable::kMaxRows || cols > YsTable::kMaxCols)
        return;
    const auto index = cursor ? cursor->getBlockIndex() : std::nullopt;
    if (!index)
        return;
    // Read before the transaction, because the block may be replaced inside it.
    const bool empty = isBlockEmpty(*index);
    transact([&] {
        const auto map = YsTable::createYsTable(rows, cols);
        // An empty block is used up by the table, while one with content is kept and the table
        // goes below it. With the caret in block 4 the table lands at 4 or at 5, and the cursor
        // must be built from that same index.
        int at = *index;
        if (empty) {
            replaceYsBlock(at, 1, {crdt::YValue(map)});
        } else {
            at = *index + 1;
            insertYsBlocks(at, {crdt::YValue(map)});
        }
        // Comes after the insertion because the cursor is made for cell 0, 0 of a table that has
        // to be in the tree already.
        cursor = YsCursor::createTableCursor(*this, at, 0, 0, 0);
    });
    applyCursorToEditor();
}

// Resizes the table at index wherever the caret is. A row or column count of zero or less deletes
// the table instead.
void YsTree::adjustTable(int index, int rows, int cols) {
    const auto map = blockMap(index);
    if (!map || !treeTableIsTable(*map))
        return;
    YsTable table(*this, map, index);
    if (rows <= 0 || cols <= 0) {
        table.deleteTable();
        return;
    }
    // Oversized requests are clamped here, where addTable refuses them: 1500 by 10 becomes 1000 by
    // 10.
    table.adjustTable(std::min(rows, YsTable::kMaxRows), std::min(cols, YsTable::kMaxCols));
}

// Needs a valid block selection as well as a table at index, because the selected range is handed
// on to the table together with its own index.
void YsTree::setTableAlignment(int index, const std::optional<QString> &alignment) {
    const SelectIndex range = getSelectBlockIndex();
    if (range.startIndex == -1 || range.endIndex == -1)
        return;
    const auto map = blockMap(index);
    if (!map || !treeTableIsTable(*map))
        return;
    YsTable(*this, map, index).setAlignment(range, index, alignment);
}

void YsTree::addTableRowOnPrevious() {
    if (auto table = caretTable())
        table->addRowOnPrevious();
}

void YsTree::addTableRowOnNext() {
    if (auto table = caretTable())
        table->addRowOnNext();
}

void YsTree::addTableColOnPrevious() {
    if (auto table = caretTable())
        table->addColOnPrevious();
}

void YsTree::addTableColOnNext() {
    if (auto table = caretTable())
        table->addColOnNext();
}

void YsTree::deleteRow() {
    if (auto table = caretTable())
        table->deleteRow();
}

void YsTree::deleteCol() {
    if (auto table = caretTable())
        table->deleteCol();
}

// Goes through deleteTableCursor, whereas adjustTable calls deleteTable on a table found by index.
void YsTree::deleteTable() {
    if (auto table = caretTable())
        table->deleteTableCursor();
}

void YsTree::insertRow(int index, int row) {
    const auto map = blockMap(index);
    if (map && treeTableIsTable(*map))
        YsTable(*this, map, index).insertRow(row);
}

void YsTree::updateTableCellFormula(int index, int row, int col, int offset, const QString &source) {
    const auto map = blockMap(index);
    if (!map || !treeTableIsTable(*map))
        return;
    YsTable(*this, map, index).updateCellFormula(row, col, offset, source);
    // The bound keeps the subscript valid should blocks hold fewer entries than the document has.
    if (index < int(blocks.size()))
        blocks[std::size_t(index)]->updateBlock();
}

void YsTree::updateCodeLanguage(int index, const QString &language) {
    const auto map = blockMap(index);
    if (!map || ys::type(*map) != QLatin1String("code"))
        return;
    transact([&] { map->set(QStringLiteral("language"), language); });
}

// Swaps the code block for an empty text block rather than removing it, so the indices of later
// blocks stay the same. The cursor is rebuilt at offset 0 because the text it stood in is gone.
void YsTree::deleteCode() {
    const auto index = cursor ? cursor->getBlockIndex() : std::nullopt;
    const auto map = index ? blockMap(*index) : nullptr;
    if (!map || ys::type(*map) != QLatin1String("code"))
        return;
    transact([&] {
        replaceYsBlock(*index, 1, {crdt::YValue(ys::createEmptyTextYMap())});
        cursor = YsCursor::createTextCursor(*this, *index, 0);
    });
}

void YsTree::deleteCodeAt(int index) {
    const auto map = blockMap(index);
    if (!map || ys::type(*map) != QLatin1String("code"))
        return;
    // Taken before the replacement, while the cursor still refers to a block in the tree. A caret
    // elsewhere is left alone: deleting block 3 with the caret in block 5 needs no correction, as
    // one block replaces one.
    const auto at = cursor ? cursor->getBlockIndex() : std::nullopt;
    transact([&] {
        replaceYsBlock(index, 1, {crdt::YValue(ys::createEmptyTextYMap())});
        if (at && *at == index)
            cursor = YsCursor::createTextCursor(*this, index, 0);
    });
}

// Replaces the linked characters from start up to but not including end. Returns false with
// nothing changed when the range is empty or out of bounds, or when the text there no longer links
// to oldUrl throughout.
bool YsTree::replaceLink(int index, int start, int end, const QString &oldUrl, const QString &text, const QString &url) {
    const auto map = blockMap(index);
    const auto current = map && ys::isTextType(ys::blockType(*map)) ? map->get(QStringLiteral("text")).as<crdt::YText>() : nullptr;
    if (!current || start < 0 || end <= start || end > current->length)
        return false;
    const auto run = ys::sliceDelta(current->toDelta(), start, end);
    if (run.empty())
        return false;
    // One run without the link, or with a different one, rejects the whole edit, so a range that
    // went stale cannot overwrite other text.
    for (const auto &op : run) {
        const crdt::YValue *linked = op.attributes ? op.attributes->find(QStringLiteral("url")) : nullptr;
        if (!linked || !linked->isString() || linked->toString() != oldUrl)
            return false;
    }
    // The new text is a single run and takes its styles from the first old run. If that one is
    // bold and the next is not, all of the new text is bold.
    crdt::AttributeMap attributes = run.front().attributes.value_or(crdt::AttributeMap());
    if (url.isEmpty())
        attributes.remove(QStringLiteral("url"));
    else
        attributes.set(QStringLiteral("url"), url);
    // An empty text shows the address itself. With both empty, the range is deleted and nothing is
    // inserted.
    const QString shown = text.isEmpty() ? url : text;
    // Deletion and insertion share one transaction and one start: in "see docs now", replacing 4
    // to 8 with "guide" gives "see guide now".
    transact([&] {
        current->deleteRange(start, end - start);
        if (!shown.isEmpty())
            current->insert(start, shown, attributes);
    });
    if (index < int(blocks.size()))
        blocks[std::size_t(index)]->updateBlock();
    return true;
}

} // namespace zorv::editor
