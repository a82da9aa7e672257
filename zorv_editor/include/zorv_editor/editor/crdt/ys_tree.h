#pragma once
// The binding of a block document to the editor: one YsBlock per block map of the root
// array "blocks", the undo manager, and the document-side caret and selection.
#include "zorv_editor/editor/crdt/ys_cursor.h"
#include "zorv_editor/editor/block/zorv_block.h"
#include "zorv_editor/editor/crdt/ys_table.h"

#include "crdt/id.h"
#include "crdt/y_value.h"

#include <QString>

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace crdt {
class Item;
class Transaction;
class UndoManager;
class YArray;
class YEvent;
class YDoc;
class YMap;
class YText;
} // namespace crdt

namespace zorv::editor {

struct EditTheme;
class YsEditController;
class TextBlock;
class ZovElement;
class YsTree;

// What cutting one end block of a range over several blocks did.
enum class DeleteFlag { ok, skip, clearBlock };
QString toString(DeleteFlag flag);

// One block of the document. Its view is built when the editor's column first reads it.
class YsBlock : public BlockSource, public std::enable_shared_from_this<YsBlock> {
public:
    YsBlock(YsTree *tree, std::shared_ptr<crdt::YMap> map);
    YsTree *tree;
    std::shared_ptr<crdt::YMap> map;
    int updateStamp = 0;
    std::shared_ptr<ZorvBlock> view;

    QString blockType() const;
    bool isText() const override;
    int getLength() const;
    // The view's length: a table's cells one after another, each followed by one position.
    int length() const override;
    int textLevel() const override;
    QString plainText() const override;
    // Builds the view from the map when there is none yet.
    // Never fails: a block that cannot be built shows as an empty paragraph (logged).
    std::shared_ptr<ZorvBlock> buildView() override;
    // The same, failing with the reason. A block of no known kind gets an empty text in its
    // map now (`giveText`), else after the frame (the view may be read while the column is
    // laid out).
    std::shared_ptr<ZorvBlock> makeView(bool giveText = false);
    // The view's element when built, else the one it would be built with (an empty paragraph
    // for a block that cannot be built; a block of no known kind as the paragraph its view
    // shows).
    std::unique_ptr<ZovElement> readElement() const override;
    double estimateHeight(double width) const override;
    // Stamps the block (its map is read when it is estimated or built).
    void buildBlock();
    void updateBlock();
    // After a change of the block's map: a table whose changes all lie inside one cell takes
    // that cell again only, anything else the whole block.
    void updateBlock(const std::vector<std::shared_ptr<crdt::YEvent>> &events);

    void addIndent(int index);
    void removeIndent(int index);
    void changeTextLevel(int level);
    void changeTextToQuote(bool quote);

    static bool isTextYMap(const crdt::YMap &map);

    // The kind, read once for estimates.
    enum class Kind : std::uint8_t { unread, text, quote, title, image, line, code, table, other };
    // The estimate for a block map whose kind is `kind` (read into it when unread).
    static double estimateHeight(const EditTheme &theme, const crdt::YMap &map, Kind &kind, double width);

private:
    mutable Kind kind_ = Kind::unread;
};

// The tree's blocks in the order of "blocks": each one's array item and id, and its YsBlock,
// made when the block is first read (listing a long note reads none of its maps). A note
// being opened is listed as far as it is read, the rest before any transaction of its
// document (or when read).
class YsBlockList {
public:
    std::size_t size() const { return items_.size() + pending_; }
    bool empty() const { return size() == 0; }
    // The entries listed so far.
    std::size_t listedCount() const { return items_.size(); }
    // The block at `index`, made when first read.
    const std::shared_ptr<YsBlock> &operator[](std::size_t index) const;
    const std::shared_ptr<YsBlock> &at(std::size_t index) const;
    // The block at `index` when it has been made, else null.
    const std::shared_ptr<YsBlock> &madeAt(std::size_t index) const {
        walkTo(index);
        return made_[index];
    }
    const crdt::Item *itemAt(std::size_t index) const {
        walkTo(index);
        return items_[index];
    }
    const crdt::ID &idAt(std::size_t index) const {
        walkTo(index);
        return ids_[index];
    }
    // Lists the entries up to `index`, or all of them.
    void walkTo(std::size_t index) const {
        if (pending_ && index >= items_.size())
            walkOn(index);
    }
    void walkAll() const {
        if (pending_)
            walkOn(size() - 1);
    }
    // The block's stamp, made or not.
    int stampAt(std::size_t index) const;

private:
    friend class YsTree;
    explicit YsBlockList(YsTree *tree) : tree_(tree) {}
    void reserve(std::size_t count);
    void clear();
    // Appends the entry `index` of `from`, moving its block.
    void take(YsBlockList &from, std::size_t index);
    void add(const crdt::Item *item, int stamp, std::shared_ptr<YsBlock> block);
    // Entries from `next` on, `count` of them with the stamps from `stamp`, listed later.
    void listLater(const crdt::Item *next, std::size_t count, int stamp);
    void walkOn(std::size_t index) const;

    YsTree *tree_;
    mutable std::vector<const crdt::Item *> items_;
    // The items' ids, since a freed item's address may come back.
    mutable std::vector<crdt::ID> ids_;
    // The stamps of blocks not made yet (a made block keeps its own).
    mutable std::vector<int> stamps_;
    mutable std::vector<std::shared_ptr<YsBlock>> made_;
    // Entries still to be listed, walking on from `walkNext_`.
    mutable std::size_t pending_ = 0;
    mutable const crdt::Item *walkNext_ = nullptr;
    mutable int stampNext_ = 0;
};

class YsTree : public BlockSourceMaker {
public:
    YsTree(YsEditController *controller, std::shared_ptr<crdt::YDoc> doc);
    ~YsTree() override;

    YsBlockList blocks{this};
    std::shared_ptr<crdt::YDoc> doc;
    std::shared_ptr<crdt::YArray> blockArray;
    YsEditController *controller;
    std::optional<YsCursor> cursor;
    std::optional<YsCursor> undoCursor;
    std::optional<YsSelection> selection;
    std::unique_ptr<crdt::UndoManager> undoManager;
    bool isReady = false;
    int updateCounter = 0;

    void init();
    // The undo manager and the caret it puts back (editable editors only).
    void attachUndo();
    void transact(const std::function<void()> &function);
    void record();
    void undo();
    void redo();
    // `later`: the blocks are listed as far as they are read (opening a note).
    void buildBlocks(bool later = false);
    void replaceYsBlock(int index, int count, const crdt::YValueList &maps);
    void insertYsBlocks(int index, const crdt::YValueList &maps);
    void deleteYsBlocks(int index);
    void updateImageSize(const ZorvBlock &imageView, double width, double height);

    std::shared_ptr<crdt::YMap> blockMap(int index) const;
    int blockCount() const;

    // Caret and selection (document to view).
    std::optional<CursorPosition> getEditCursorPosition(const std::optional<YsCursor> &cursor) const;

    void applySelectionToEditor();
    void applyCursorToEditor();
    SelectIndex getSelectBlockIndex() const;
    // The cells of a selection (or the caret) inside one table; none when it is not in one.
    std::optional<SelectTableIndex> getSelectTableIndex() const;
    bool isBlockEmpty(int index) const;
    bool hasSelect() const { return selection && selection->start && selection->end; }

    // Input, insertion and Enter.
    void onInputText(const QString &text);
    // Deletes the selection, then puts the elements' blocks at the caret.
    void insertContent(const std::vector<const ZovElement *> &elements);
    void enter();
    void addTextBlockAfter();
    void addTextBlockBefore();

    // Deletion.
    void deleteCursor(bool toLeft);
    void deleteSelectRange();
    void deleteSingleSelectRange();
    void deleteMultiSelectRange();
    DeleteFlag deleteBetweenCursorAndEnd(const YsCursor &cursor);
    DeleteFlag deleteBetweenStartAndCursor(const YsCursor &cursor);
    // For an empty block: clears its list kind or its quote; true when it changed it.
    // Actions: "deleteToLeft", "deleteToRight", "enter".
    bool clearEmptyStyle(int index, const QString &action);
    // Appends the runs of `source`'s text to `target`'s text.
    static void mergeText(crdt::YMap &target, const crdt::YMap &source);

    // Styles and block attributes.
    void setSelectTextAttribute(const QString &key, const crdt::YValue &value);
    void clearStyle();
    void setLink(const QString &text, const QString &url);
    void setAlignment(const std::optional<QString> &alignment);
    void changeTextLevel(int level);
    void setItemType(const QString &itemType);
    void changeTextToQuote();
    bool allPropertyIsValue(const SelectIndex &index, const QString &key, const std::function<bool(const crdt::YValue &)> &test,
                            bool needTable = true);
    void changeBlockChecked(int index, bool value);
    void updateFormula(int index, int offset, const QString &source);
    void addLine();
    void toggleCode(const QString &language);
    void updateCodeLanguage(int index, const QString &language);
    // Replaces the code block under the caret by an empty paragraph.
    void deleteCode();
    // Replaces the code block at the index by an empty paragraph; the caret moves there only
    // when it was in that block.
    void deleteCodeAt(int index);
    // Writes an edited link: the run [start, end) of block `index`, when it still carries
    // `oldUrl`, becomes `text` linking to `url` (plain text for an empty address); false
    // when the run is no longer there.
    bool replaceLink(int index, int start, int end, const QString &oldUrl, const QString &text, const QString &url);

    // Tables.
    void addTable(int rows, int cols);
    void adjustTable(int index, int rows, int cols);
    void setTableAlignment(int index, const std::optional<QString> &alignment);
    void addTableRowOnPrevious();
    void addTableRowOnNext();
    void addTableColOnPrevious();
    void addTableColOnNext();
    void deleteRow();
    void deleteCol();
    void deleteTable();
    void insertRow(int index, int row);
    void updateTableCellFormula(int index, int row, int col, int offset, const QString &source);

    // Indentation.
    void addIndent();
    void removeIndent();
    // Four blanks more (fewer) at the starts of the code block's lines under the caret or selection.
    void addCodeIndentAt(int index);
    void removeCodeIndentAt(int index);

private:
    void deleteTextToLeft(int index);
    void deleteTextToRight(int index);
    void deleteCodeCursor(int index, bool toLeft);
    // The table under the caret, or none.
    std::optional<YsTable> caretTable();
    void recordCursor(const std::vector<std::shared_ptr<crdt::YEvent>> &events);
    // The listed block of the map, or a new one.
    std::shared_ptr<YsBlock> blockForMap(std::shared_ptr<crdt::YMap> map, bool stamp = true);
    // The map of the listed entry `index` when its item is still one of "blocks" (an entry
    // of a list that could not follow a change may name a freed item: never followed
    // before the document's store has it at its id).
    std::shared_ptr<crdt::YMap> listedMap(std::size_t index) const;
    // Makes the block of the listed entry `index` (see YsBlockList).
    std::shared_ptr<YsBlock> makeListed(std::size_t index);
    // The listed entry of a slot's key: `index` when it is there, else found by a walk.
    std::optional<std::size_t> listedIndex(std::size_t index, const void *key) const;
    std::shared_ptr<BlockSource> sourceFor(std::size_t index, const void *key) override;
    double estimateHeight(std::size_t index, const void *key, double width) override;
    void listTo(std::size_t index) override { blocks.walkTo(index); }
    // An entry listed late: the column learns its key (or its own block when there is no
    // item for it); once all are, the tree stops watching for transactions.
    void listedLate(std::size_t index, const crdt::Item *item, std::shared_ptr<YsBlock> own);
    void listedAllLate();
    // Whether a walk lists the item (see YsBlockList::walkOn).
    bool listable(const crdt::Item &item) const;
    // Marks the block as the one stamped last.
    void stamped(const YsBlock &block);
    friend class YsBlockList;
    // Once a block has a view, changes of its map reach the view.
    void observe(YsBlock &block);
    void detach();
    // The observer of "blocks": the transaction's change applied to the block list, or a
    // new build when the change does not fit the list.
    void onBlocksChanged(crdt::YEvent *event);
    bool applyBlockChanges(crdt::YEvent &event);
    // Gives the block manager the views from `first` to the last `keptAtEnd` blocks, in
    // place of the `oldCount` it had.
    void updateViews(std::size_t oldCount, std::size_t first, std::size_t keptAtEnd);
    friend class YsBlock;

    // The block manager's revision after the last build.
    std::uint64_t viewsRevision_ = 0;
    // The transaction during which the list was last built by a walk.
    std::weak_ptr<crdt::Transaction> lastBuildTransaction_;
    // The item and id of the block stamped last (compared, never followed).
    const crdt::Item *lastStampedItem_ = nullptr;
    crdt::ID lastStampedId_;
    // Whether a map has held one of this tree's blocks (until then, no map needs looking at
    // for one: listing a long note then reads no map).
    bool observedAny_ = false;
    // Whether the list holds entries of no item (see YsBlockList::walkOn).
    bool relistOnChange_ = false;
    // The transaction whose observers are about to run, while the list's rest is walked.
    const crdt::Transaction *observedTransaction_ = nullptr;
    // A caret or selection placed inside a transaction, to place again once it ends.
    bool cursorApplyPending_ = false;
    bool selectionApplyPending_ = false;
};

} // namespace zorv::editor
