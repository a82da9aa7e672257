#pragma once
// The controller a host creates for one block document: the edit controller bound to a
// CRDT document through a YsTree. Every editing command changes the document in one
// transaction, places the caret and ends with record (one undo step).
#include "zorv_editor/editor/crdt/ys_tree.h"
#include "zorv_editor/editor/zorv_edit_controller.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

namespace crdt {
class YDoc;
}

namespace zorv::editor {

class ZovPopupTool;

class YsEditController : public ZorvEditController {
public:
    YsEditController(CopyService *copyService, std::shared_ptr<crdt::YDoc> doc, ZorvAssetsFileManager *assetsFileManager,
                     QMarginsF padding, EditOptions options = {});
    ~YsEditController() override;

    std::shared_ptr<crdt::YDoc> doc;
    YsTree &ysTree();

    void readContent() override;
    void record();
    void undo();
    void redo();
    bool canUndo() const;
    bool canRedo() const;
    bool isEmpty() const;
    void setBlocks(BlockList blocks);
    // Replaces `count` block views from `first` (the rest of the column stays).
    void replaceBlocks(int first, int count, BlockList blocks);
    void onUpdateImageSize(const ZorvBlock &imageView, double width, double height);

    // Caret and selection, view to document.
    std::optional<YsCursor> createYsCursor(const std::optional<CursorPosition> &position);
    void onSelectChanged() override;
    void updateCursor(const CursorPosition &position, bool scrollToShowCursor = true, bool applyUpdate = false) override;

    // Input and insertion.
    void onInputText(const EditingValue &value) override;
    void insertContent(BlockList blocks, const QString &text = QString());
    BlockList parseTextToBlock(const QString &text);
    void enter();
    void addTextBlock() override;
    void addTextBlockBefore();

    // Deletion and the clipboard.
    void deleteKey(bool toLeft);
    void deleteCursor(bool toLeft);
    void deleteSelectRange() override;
    void cut();

    // Paste and drops. A read-only editor takes none of them.
    void paste(PasteOptions options = {}) override;
    // The paste itself: the clipboard read once, then HTML (the editor's own copy first),
    // plain text or a picture by the options' rule; completes once the blocks are in.
    QCoro::Task<> pasteContent(PasteOptions options);
    // Stores picture bytes as an asset under `fileName` and inserts its image block; other
    // bytes are ignored.
    QCoro::Task<> pasteImage(QByteArray bytes, QString fileName = QStringLiteral("image.png"));
    // Items dragged over the editor: the caret follows the pointer (content view coordinates).
    void onDragIn(QPointF position);
    // The dropped items' addresses: each local picture file becomes an image block, in order;
    // completes once they are in.
    QCoro::Task<> performDragIn(QList<QUrl> urls);
    QCoro::Task<> insertDroppedFiles(QStringList paths);

    // Styles and block attributes.
    void setBold(bool value);
    void setItalic(bool value);
    void setUnderline(bool value);
    void setLineThrough(bool value);
    void setTextColor(int paletteIndex);
    void setBackgroundColor(int paletteIndex);
    void clearStyle();
    void setLink();
    void setAlignment(const std::optional<QString> &alignment);
    void setTextLevel(int level) override;
    void setItemType(const QString &itemType = QStringLiteral("li")) override;
    void changeTextToQuote() override;
    void changeBlockChecked(const ZorvBlock &view, bool value);
    void updateFormula(const ZorvBlock &view, int elementOffset, const QString &source);
    void addLine();
    void toggleCode(const QString &language = QString()) override;
    void updateCodeLanguage(const ZorvBlock &codeBlock, const QString &language);
    void deleteCode();
    // Removes the given code block (not the caret's) as one undo step.
    void deleteCodeBlock(const ZorvBlock &codeBlock);
    // The formula and link dialogs: their result goes in at the caret.
    void addFormula();
    void addLink();

    // Tables.
    void showAddTableDialog();
    void addTable(int rows, int cols);
    void adjustTable(const ZorvBlock &tableBlock, int rows, int cols);
    void setTableAlignment(const ZorvBlock &tableBlock, const QString &alignment);
    void addTableRowOnPrevious();
    void addTableRowOnNext();
    void addTableColOnPrevious();
    void addTableColOnNext();
    void deleteTableRow();
    void deleteTableCol();
    void deleteTable();
    bool insertRow(const ZorvBlock &tableBlock, int row);
    // A to-do cell's tick, written into the cell's map; one undo step.
    void changeTableCellChecked(const ZorvBlock &tableBlock, int row, int col, bool checked);
    // The shown size of a table's picture cell, written into the cell's map as one undo step.
    void changeTableCellImageSize(const ZorvBlock &tableBlock, int row, int col, double width, double height);

    // Indentation.
    void addIndent();
    void removeIndent();

    // The slash menu of this editor, made with it.
    ZovPopupTool &slashTool() { return *slashTool_; }

private:
    // Changes one cell's map of a table in the document as one undo step; false when the editor
    // is read-only or the table or cell is not there.
    bool changeTableCell(const ZorvBlock &tableBlock, int row, int col, const std::function<void(crdt::YMap &cell)> &change);

    std::unique_ptr<YsTree> tree_;
    std::unique_ptr<ZovPopupTool> slashTool_;
};

} // namespace zorv::editor
