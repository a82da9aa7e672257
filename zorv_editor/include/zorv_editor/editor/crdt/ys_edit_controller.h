#pragma once
// The controller a host creates for one block document: the edit controller bound to a
// CRDT document through a YsTree. Every editing command changes the document in one
// transaction, places the caret and ends with record (one undo step).
#include "zorv_editor/editor/crdt/ys_tree.h"
#include "zorv_editor/editor/zorv_edit_controller.h"

#include <memory>

namespace crdt {
class YDoc;
}

namespace zorv::editor {

class YsEditController : public ZorvEditController {
public:
    YsEditController(CopyService *copyService, std::shared_ptr<crdt::YDoc> doc, ZorvAssetsFileManager *assetsFileManager,
                     QMarginsF padding, EditOptions options = {});
    ~YsEditController() override;

    std::shared_ptr<crdt::YDoc> doc;
    YsTree &ysTree();

    // Slots of later parts of the editor; while unset a call logs one line.
    std::function<void()> pasteHandler;
    std::function<void()> copyHandler;
    std::function<void()> addFormulaHandler;
    // The formula of a table cell's view (the table views' own update of the cell).
    std::function<void(const ZorvBlock &cellView, int elementOffset, const QString &source)> tableCellFormulaHandler;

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
    void addTextBlock();
    void addTextBlockBefore();

    // Deletion and the clipboard.
    void deleteKey(bool toLeft);
    void deleteCursor(bool toLeft);
    void deleteSelectRange() override;
    void cut();
    void copySelect();
    void paste() override;
    void selectAll();
    // The plain text of the selection.
    QString getSelectText() const;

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
    void addFormula();
    void addLink();
    void showAddTableDialog();

    // Indentation.
    void addIndent();
    void removeIndent();

private:
    std::unique_ptr<YsTree> tree_;
};

} // namespace zorv::editor
