/*
 * Binds the block editor to a CRDT document: commands go to a YsTree, which edits the document,
 * and record() then records the step there and tells the host and the listeners. The tree is
 * created on first use and shares the selection and cursor with the editor. onSelectChanged() and
 * updateCursor() store editor positions in the tree as relative cursors, while commands such as
 * addLine() apply the tree's selection and cursor back to the editor before recording. Undo and
 * redo go to the tree without record(), since they replay steps and do not make new ones.
 */
#include "zorv_editor/editor/crdt/ys_edit_controller.h"

#include "editor/crdt/ys_map_utils.h"
#include "zorv_editor/editor/block/table_block.h"
#include "zorv_editor/editor/block/text_block.h"
#include "zorv_editor/editor/default_colors.h"
#include "zorv_editor/editor/zov_popup_tool.h"
#include "zorv_editor/editor/utils/text_utils.h"
#include "zorv_editor/entity/zov_text_element.h"

#include "crdt/utils/undo_manager.h"
#include "crdt/utils/y_doc.h"

#include <QClipboard>
#include <QGuiApplication>

namespace zorv::editor {
namespace {

// The palette's entry as a run colour; the last (empty) entry removes the colour.
crdt::YValue paletteColor(int index) {
    const std::optional<quint32> value = defaultColorAt(index);
    // Widening to 64 bits keeps a colour with its top bit set positive: 0xFF000000 is stored as
    // 4278190080, not as a negative number.
    return value ? crdt::YValue(std::int64_t(*value)) : crdt::YValue();
}

} // namespace

YsEditController::YsEditController(CopyService *copyService, std::shared_ptr<crdt::YDoc> doc, ZorvAssetsFileManager *assetsFileManager,
                                   QMarginsF padding, EditOptions options)
    : ZorvEditController(copyService, assetsFileManager, padding, std::move(options)), doc(std::move(doc)),
      slashTool_(std::make_unique<ZovPopupTool>(this)) {
    // The callbacks below hold this raw pointer, while slashTool_ owns the tool. Replacing or
    // resetting slashTool_ without setting them again would leave them dangling.
    ZovPopupTool *tool = slashTool_.get();
    // Keys go to the menu only while a view shows it.
    popupTool.isOpen = [tool] { return tool->isOpen() && tool->present; };
    popupTool.show = [tool](bool force) { tool->show(force); };
    popupTool.enter = [tool] { return tool->enter(); };
    popupTool.toUp = [tool] { tool->toUp(); };
    popupTool.toDown = [tool] { tool->toDown(); };
}

// The tree was given a pointer to this controller, so it is destroyed first, while the other
// members and the base class are still whole.
YsEditController::~YsEditController() { tree_.reset(); }

// Creates the tree on first call. The constructor does not need it, and canUndo() and canRedo()
// test tree_ directly so that a mere query does not create one.
YsTree &YsEditController::ysTree() {
    if (!tree_)
        tree_ = std::make_unique<YsTree>(this, doc);
    return *tree_;
}

void YsEditController::readContent() {
    ysTree().init();
    addPostFrameCallback([this] { notifyListeners(); });
}

// Closes a command after the tree has changed the document. The tree's own record() runs first, so
// the host callback and the listeners run when the step is already recorded.
void YsEditController::record() {
    ysTree().record();
    if (onContentChanged)
        onContentChanged();
    notifyListeners();
}

void YsEditController::undo() {
    ysTree().undo();
    if (onContentChanged)
        onContentChanged();
}

void YsEditController::redo() {
    ysTree().redo();
    if (onContentChanged)
        onContentChanged();
}

// Before the tree or its undo manager exists there is nothing to undo, so the answer is false.
bool YsEditController::canUndo() const { return tree_ && tree_->undoManager && tree_->undoManager->canUndo(); }

bool YsEditController::canRedo() const { return tree_ && tree_->undoManager && tree_->undoManager->canRedo(); }

bool YsEditController::isEmpty() const { return blockManager.isEmpty(); }

void YsEditController::setBlocks(BlockList blocks) { blockManager.setBlocks(std::move(blocks)); }

void YsEditController::replaceBlocks(int first, int count, BlockList blocks) {
    blockManager.replaceBlocks(first, count, std::move(blocks));
}

void YsEditController::onUpdateImageSize(const ZorvBlock &imageView, double width, double height) {
    ysTree().updateImageSize(imageView, width, height);
    record();
}

// Maps an editor position to a document cursor. A position without a block or text position has no
// counterpart and gives nullopt; a missing block index counts as 0.
std::optional<YsCursor> YsEditController::createYsCursor(const std::optional<CursorPosition> &position) {
    if (!position || !position->textPosition || !position->block)
        return std::nullopt;
    const int index = position->blockIndex.value_or(0);
    const int offset = position->textPosition->offset;
    YsTree &tree = ysTree();
    switch (position->block->blockType()) {
    case BlockType::text:
        return YsCursor::createTextCursor(tree, index, offset);
    case BlockType::code:
        return YsCursor::createCodeCursor(tree, index, offset);
    case BlockType::image:
        return YsCursor::createImageCursor(tree, index, offset);
    case BlockType::table: {
        const auto *table = dynamic_cast<const TableBlock *>(position->block.get());
        // An empty table has no cell to look up, so the cursor goes to the table's start.
        if (!table || table->isEmpty())
            return YsCursor::start(tree, index);
        // Offsets in a table block run through all its cells, while the document cursor needs one
        // inside a single cell. The row is found first because the column lookup depends on it.
        const int row = table->getRowIndex(offset);
        const int col = table->getColIndex(row, offset);
        const TableBaseCell *cell = table->cellAt(row, col);
        // The cell's own start is subtracted: table offset 15 in a cell that starts at 12 becomes
        // offset 3. The clamp keeps the result from going below 0.
        return YsCursor::createTableCursor(tree, index, row, col, cell ? std::max(0, offset - cell->offset) : 0);
    }
    case BlockType::line:
        return YsCursor::createLineCursor(tree, index, offset);
    }
    return std::nullopt;
}

void YsEditController::onSelectChanged() {
    YsTree &tree = ysTree();
    // Without the block array no relative position can be made, since the cursor factories
    // dereference it.
    if (!tree.blockArray)
        return;
    // Both ends are stored as relative cursors, so edits elsewhere in the document do not shift
    // the selection. Either end may be nullopt when it cannot be mapped.
    if (selectState.hasSelect())
        tree.selection = YsSelection{createYsCursor(selectState.realStart()), createYsCursor(selectState.realEnd())};
    else
        tree.selection.reset();
}

void YsEditController::updateCursor(const CursorPosition &position, bool scrollToShowCursor, bool applyUpdate) {
    ZorvEditController::updateCursor(position, scrollToShowCursor, applyUpdate);
    // A call without applyUpdate moves only the editor's cursor and leaves the tree's as it was.
    if (!applyUpdate)
        return;
    YsTree &tree = ysTree();
    // The cursor is read back from the state after the base class has run, not from the argument,
    // so the tree gets the position actually in force.
    const auto &placed = cursorState.cursorPosition();
    std::optional<YsCursor> c;
    if (placed && placed->textPosition && placed->block && tree.blockArray) {
        c = createYsCursor(placed);
    }
    // When there is no usable position, c is still nullopt and clears the tree's cursor, so no old
    // one lingers.
    tree.cursor = c;
}

// Input and insertion.

void YsEditController::onInputText(const EditingValue &value) {
    YsTree &tree = ysTree();
    // The order matters: the composing text goes first, then the selected range, and the new text
    // enters at the place left. In one transaction, typing over a selection is a single change to
    // the document.
    tree.transact([&] {
        deleteComposing();
        tree.deleteSelectRange();
        tree.onInputText(value.text);
    });
    record();
    // The view's caret moves after the frame; the slash menu looks behind it then.
    const std::weak_ptr<int> alive = aliveToken();
    // The callback may run after the controller has been destroyed, hence the token test.
    addPostFrameCallback([this, alive] {
        if (!alive.expired())
            showPopupTool(true);
    });
    // These checks look at text that is already in the document and recorded, so they must stay
    // after record().
    replaceWithTitleCheck();
    replaceWithLiCheck();
    replaceWithQuoteCheck();
}

BlockList YsEditController::parseTextToBlock(const QString &text) {
    QString plain = text;
    // Dropping carriage returns first makes Windows line ends split like plain ones. "a\r\n\r\nb"
    // gives three blocks, the middle one empty.
    plain.remove(u'\r');
    BlockList blocks;
    for (const QString &line : plain.split(u'\n'))
        blocks.push_back(std::make_shared<TextBlock>(this, ZovTextElement(line)));
    return blocks;
}

// Blocks take precedence; the text is used only when there are none. With neither, nothing is
// inserted or recorded.
void YsEditController::insertContent(BlockList blocks, const QString &text) {
    if (blocks.empty()) {
        if (text.isEmpty())
            return;
        blocks = parseTextToBlock(text);
    }
    // dealInsertBlocks() may hand back a different list, so the element pointers are collected
    // only afterwards. They point into these blocks, and blocks must stay alive until the tree's
    // insertContent() returns.
    blocks = TextUtils::dealInsertBlocks(*this, blocks);
    std::vector<const ZovElement *> elements;
    elements.reserve(blocks.size());
    for (const auto &block : blocks)
        elements.push_back(&block->element());
    ysTree().insertContent(elements);
    record();
}

// Tries the more specific meanings of the key first: turning the line into code, then choosing the
// open menu's entry. Only when neither takes the key is the tree's enter() run and recorded here.
void YsEditController::enter() {
    if (replaceWithCodeCheck())
        return;
    if (popupTool.isOpen && popupTool.isOpen() && popupTool.enter && popupTool.enter())
        return;
    ysTree().enter();
    updateWindowCursorRecordPosition();
    record();
}

void YsEditController::addTextBlock() {
    YsTree &tree = ysTree();
    tree.addTextBlockAfter();
    tree.applySelectionToEditor();
    tree.applyCursorToEditor();
    record();
}

void YsEditController::addTextBlockBefore() {
    YsTree &tree = ysTree();
    tree.addTextBlockBefore();
    tree.applySelectionToEditor();
    tree.applyCursorToEditor();
    record();
}

// Deletion and the clipboard.

void YsEditController::deleteKey(bool toLeft) {
    // Both branches record on their own, so no record() follows here.
    if (selectState.hasSelectRange())
        deleteSelectRange();
    else
        deleteCursor(toLeft);
    showPopupTool(false);
}

void YsEditController::deleteCursor(bool toLeft) {
    ysTree().deleteCursor(toLeft);
    record();
}

void YsEditController::deleteSelectRange() {
    ysTree().deleteSelectRange();
    record();
}

void YsEditController::cut() {
    // Only a range is cut: two ends at one place copy nothing and delete nothing.
    if (!selectState.hasSelectRange())
        return;
    // Copying must come before the deletion, which removes the selected content.
    copySelect();
    deleteKey(false);
    record();
}

// Styles and block attributes.

void YsEditController::setBold(bool value) {
    ysTree().setSelectTextAttribute(QStringLiteral("bold"), value);
    record();
}

void YsEditController::setItalic(bool value) {
    ysTree().setSelectTextAttribute(QStringLiteral("italic"), value);
    record();
}

void YsEditController::setUnderline(bool value) {
    ysTree().setSelectTextAttribute(QStringLiteral("underline"), value);
    record();
}

void YsEditController::setLineThrough(bool value) {
    ysTree().setSelectTextAttribute(QStringLiteral("lineThrough"), value);
    record();
}

void YsEditController::setTextColor(int paletteIndex) {
    ysTree().setSelectTextAttribute(QStringLiteral("color"), paletteColor(paletteIndex));
    record();
}

void YsEditController::setBackgroundColor(int paletteIndex) {
    ysTree().setSelectTextAttribute(QStringLiteral("background"), paletteColor(paletteIndex));
    record();
}

void YsEditController::clearStyle() {
    ysTree().clearStyle();
    record();
}

void YsEditController::setLink() {
    EditHost *h = host("link dialog");
    if (!h)
        return;
    LinkDialog dialog;
    dialog.title = QStringLiteral("添加链接");
    // The dialog starts with the selected text filled in, so only the address is left to type and
    // gets the focus.
    dialog.initial.text = getSelectText();
    dialog.focusUrl = true;
    std::weak_ptr<int> alive = aliveToken();
    h->askLink(dialog, [this, alive](std::optional<LinkInput> link) {
        // Tested when the dialog answers, by which time the controller may be gone. A cancelled
        // dialog or an empty address leaves the selection unchanged.
        if (alive.expired() || !link || link->url.isEmpty())
            return;
        ysTree().setLink(link->text, link->url);
        record();
    });
}

void YsEditController::setAlignment(const std::optional<QString> &alignment) {
    ysTree().setAlignment(alignment);
    record();
}

void YsEditController::setTextLevel(int level) {
    ysTree().changeTextLevel(level);
    record();
}

void YsEditController::setItemType(const QString &itemType) {
    ysTree().setItemType(itemType);
    record();
}

void YsEditController::changeTextToQuote() {
    ysTree().changeTextToQuote();
    record();
}

void YsEditController::changeBlockChecked(const ZorvBlock &view, bool value) {
    ysTree().changeBlockChecked(blockManager.indexOfBlock(view.top), value);
    record();
}

void YsEditController::updateFormula(const ZorvBlock &view, int elementOffset, const QString &source) {
    // A table cell's formula goes to its table: the table's block, the cell's row and column.
    if (const auto *cell = dynamic_cast<const TextTableCell *>(&view)) {
        const TableBlock *table = cell->tableBlock;
        const int index = table ? blockManager.indexOfBlockByBlock(*table) : -1;
        // A cell without a table gets index -1 and stops at the first test. The range test
        // protects the indexing, and the address test rejects a table that has been replaced.
        if (index < 0 || index >= blockManager.count() || blockManager.blocks[std::size_t(index)].get() != table)
            return;
        // cell->offset is the cell's start within the table, so the lookup gives the cell's own
        // row and column. elementOffset is passed on untouched to find the formula inside it.
        const int row = table->getRowIndex(cell->offset);
        ysTree().updateTableCellFormula(index, row, table->getColIndex(row, cell->offset), elementOffset, source);
        record();
        return;
    }
    // A view of no block of the column (one since replaced) changes nothing.
    const int index = blockManager.indexOfBlockByBlock(view);
    if (index < 0 || index >= blockManager.count() || blockManager.blocks[std::size_t(index)].get() != &view)
        return;
    ysTree().updateFormula(index, elementOffset, source);
    record();
}

void YsEditController::addLine() {
    YsTree &tree = ysTree();
    tree.addLine();
    tree.applySelectionToEditor();
    tree.applyCursorToEditor();
    record();
}

void YsEditController::toggleCode(const QString &language) {
    // As in addLine(), the tree's selection and cursor go back to the editor before the listeners
    // hear of the change.
    YsTree &tree = ysTree();
    tree.toggleCode(language);
    tree.applySelectionToEditor();
    tree.applyCursorToEditor();
    record();
}

// Indentation.

void YsEditController::addIndent() {
    const int first = currentStartBlockIndex();
    // Holds only when the selection starts and ends in one existing block. A range over several
    // blocks is indented even if it begins in a table.
    if (first != -1 && first == currentEndBlockIndex() && first < blockManager.count()) {
        // Tab in a table moves to the next cell.
        if (auto *table = dynamic_cast<TableBlock *>(blockManager.blocks[std::size_t(first)].get())) {
            // Moving to another cell is no edit to record, so this path returns before the indent
            // and record() below.
            table->nextTable();
            return;
        }
    }
    ysTree().addIndent();
    // Each indentation change is an undo step of its own and reaches the host.
    record();
}

void YsEditController::removeIndent() {
    ysTree().removeIndent();
    record();
}

} // namespace zorv::editor
