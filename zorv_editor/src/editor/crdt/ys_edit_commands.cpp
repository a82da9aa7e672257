// The table, code, link and formula commands of the document-bound controller; each is one
// undo step.
#include "zorv_editor/editor/crdt/ys_edit_controller.h"

#include "zorv_editor/editor/block/text_block.h"
#include "zorv_editor/editor/crdt/ys_table.h"
#include "zorv_editor/editor/crdt/ys_tree.h"
#include "zorv_editor/editor/utils/table_utils.h"
#include "zorv_editor/entity/zov_text_element.h"

#include "crdt/types/y_map.h"

namespace zorv::editor {

void YsEditController::showAddTableDialog() { TableUtils::showAddTableDialog(*this); }

// The tree's selection and cursor are applied to the editor before record(), so the listeners it
// notifies see the new caret.
void YsEditController::addTable(int rows, int cols) {
    YsTree &tree = ysTree();
    tree.addTable(rows, cols);
    tree.applySelectionToEditor();
    tree.applyCursorToEditor();
    record();
}

// YsTree addresses blocks by index, so the view is first looked up in the block manager.
void YsEditController::adjustTable(const ZorvBlock &tableBlock, int rows, int cols) {
    ysTree().adjustTable(blockManager.indexOfBlockByBlock(tableBlock), rows, cols);
    record();
}

void YsEditController::setTableAlignment(const ZorvBlock &tableBlock, const QString &alignment) {
    ysTree().setTableAlignment(blockManager.indexOfBlockByBlock(tableBlock), alignment);
    record();
}

void YsEditController::addTableRowOnPrevious() {
    ysTree().addTableRowOnPrevious();
    record();
}

void YsEditController::addTableRowOnNext() {
    ysTree().addTableRowOnNext();
    record();
}

void YsEditController::addTableColOnPrevious() {
    ysTree().addTableColOnPrevious();
    record();
}

void YsEditController::addTableColOnNext() {
    ysTree().addTableColOnNext();
    record();
}

void YsEditController::deleteTableRow() {
    ysTree().deleteRow();
    record();
}

void YsEditController::deleteTableCol() {
    ysTree().deleteCol();
    record();
}

void YsEditController::deleteTable() {
    ysTree().deleteTable();
    record();
}

// Common path for edits to one cell through its view. False means that nothing was changed or
// recorded: the editor is read-only, the view is not the block now in its place, or the cell does
// not exist. True means that the change ran in a transaction and was recorded.
bool YsEditController::changeTableCell(const ZorvBlock &tableBlock, int row, int col,
                                       const std::function<void(crdt::YMap &cell)> &change) {
    if (!editable)
        return false;
    // The lookup by top only finds the block at that height. Comparing addresses then refuses a
    // table view that has since been replaced, whose row and column may no longer fit.
    const int index = blockManager.indexOfBlock(tableBlock.top);
    if (index < 0 || index >= blockManager.count() || blockManager.blocks[std::size_t(index)].get() != &tableBlock)
        return false;
    YsTree &tree = ysTree();
    const auto map = tree.blockMap(index);
    const auto cell = map ? YsTable(tree, map, index).getCellMap(row, col) : nullptr;
    if (!cell)
        return false;
    // One transaction spans the whole callback, so several keys set by it reach the document as
    // one change.
    tree.transact([&] { change(*cell); });
    record();
    return true;
}

// Focus is requested only after a real change, so a click in a read-only editor does not take it.
void YsEditController::changeTableCellChecked(const ZorvBlock &tableBlock, int row, int col, bool checked) {
    if (changeTableCell(tableBlock, row, col, [checked](crdt::YMap &cell) { cell.set(QStringLiteral("checked"), checked); }))
        requestFocus();
}

void YsEditController::changeTableCellImageSize(const ZorvBlock &tableBlock, int row, int col, double width, double height) {
    // Width and height are set in one callback and so share one transaction and one record().
    changeTableCell(tableBlock, row, col, [width, height](crdt::YMap &cell) {
        cell.set(QStringLiteral("showWidth"), width);
        cell.set(QStringLiteral("showHeight"), height);
    });
}

bool YsEditController::insertRow(const ZorvBlock &tableBlock, int row) {
    ysTree().insertRow(blockManager.indexOfBlock(tableBlock.top), row);
    record();
    return true;
}

void YsEditController::updateCodeLanguage(const ZorvBlock &codeBlock, const QString &language) {
    ysTree().updateCodeLanguage(blockManager.indexOfBlock(codeBlock.top), language);
    record();
}

void YsEditController::deleteCode() {
    ysTree().deleteCode();
    record();
}

// Deletes the block behind the given view, whereas deleteCode() names no block and leaves the
// choice to the tree.
void YsEditController::deleteCodeBlock(const ZorvBlock &codeBlock) {
    if (!editable)
        return;
    const int index = blockManager.indexOfBlockByBlock(codeBlock);
    // The range test must come before the indexing, and the address test rejects a view that is no
    // longer in the column.
    if (index < 0 || index >= blockManager.count() || blockManager.blocks[std::size_t(index)].get() != &codeBlock)
        return;
    ysTree().deleteCodeAt(index);
    record();
}

void YsEditController::addLink() {
    if (!editable)
        return;
    EditHost *h = host("link dialog");
    if (!h)
        return;
    LinkDialog dialog;
    dialog.title = QStringLiteral("添加链接");
    // The answer may come after the controller is gone. The weak token is held by the callback and
    // tested before anything is reached through this.
    std::weak_ptr<int> alive = aliveToken();
    h->askLink(dialog, [this, alive](std::optional<LinkInput> link) {
        if (alive.expired() || !link || link->url.isEmpty())
            return;
        // An empty link text falls back to the address, so the run always has something visible to
        // click. An empty address was already dropped above.
        ZovTextElement run(link->text.isEmpty() ? link->url : link->text);
        run.url = link->url;
        // insertContent() records the change itself, so no record() follows here.
        insertContent({std::make_shared<TextBlock>(this, ZovTextElement(std::nullopt, {run}))});
    });
}

void YsEditController::addFormula() {
    if (!editable)
        return;
    EditHost *h = host("formula dialog");
    if (!h)
        return;
    std::weak_ptr<int> alive = aliveToken();
    h->askFormula([this, alive](std::optional<QString> source) {
        // Only a missing answer cancels; an empty source is passed on, unlike the empty address in
        // addLink().
        if (alive.expired() || !source)
            return;
        ZovTextElement run(*source);
        // The formula's source is the text of the run, and the item type is what marks it as a
        // formula.
        run.itemType = QStringLiteral("formula");
        insertContent({std::make_shared<TextBlock>(this, ZovTextElement(std::nullopt, {run}))});
        record();
    });
}

} // namespace zorv::editor
