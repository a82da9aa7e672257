#pragma once
// The table block: a grid of cell blocks (text or picture) shown to the editor as one text.
// Cells follow one another in reading order with one extra position after every cell but the
// last, so a flat offset names a cell and a place in it. The grid scrolls sideways when it is
// wider than the block; only the cells near the viewport are painted.
#include "zorv_editor/editor/block/image_block.h"
#include "zorv_editor/editor/block/text_block.h"
#include "zorv_editor/entity/zov_image_element.h"
#include "zorv_editor/entity/zov_table_element.h"

#include <QColor>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorv::editor {

class TableBlock;

// The table's horizontal scroll state; it outlives the views that show the table.
class TableController {
public:
    double horizontalOffset = 0;
    // The view's scroll bar while one shows the table: jumps it to an offset.
    std::function<void(double)> scrollJump;
    // The view rebuilds when the table changes.
    std::function<void()> onChanged;
    void notify() const {
        if (onChanged)
            onChanged();
    }
};

// What a cell of a table adds to its block: its table, its first flat offset and the natural
// width of its content.
class TableBaseCell {
public:
    virtual ~TableBaseCell() = default;
    virtual ZorvBlock &block() = 0;
    const ZorvBlock &block() const { return const_cast<TableBaseCell *>(this)->block(); }
    virtual bool isTextCell() const = 0;
    // The natural width of the content (originWidth).
    virtual void calcOriginSize() = 0;
    // Composing text of the input method at a place of the cell.
    virtual void inputCellText(TextPosition local, const QString &text) = 0;
    // The element the cell shows.
    virtual const ZovElement &cellElement() const = 0;

    TableBlock *tableBlock = nullptr;
    int offset = 0;
    std::optional<double> originWidth;
};

using TableCellPtr = std::shared_ptr<TableBaseCell>;

// A text cell: a text block whose paragraph takes the column's alignment.
class TextTableCell : public TextBlock, public TableBaseCell {
public:
    TextTableCell(ZorvEditController *controller, ZovTextElement element);

    ZorvBlock &block() override { return *this; }
    bool isTextCell() const override { return true; }
    void calcOriginSize() override;
    void inputCellText(TextPosition local, const QString &text) override;
    const ZovElement &cellElement() const override { return textElement(); }
    void layout(const QSizeF &size) override;
    bool isEmpty() const override { return length() < 1; }

    // The alignment of the cell's column, handed over by the table each time it is shown.
    std::optional<QString> columnAlignment;
    void applyColumnAlignment(const std::optional<QString> &alignment);
    // The box of the check mark of a to-do cell, in cell coordinates (none for other cells).
    std::optional<QRectF> checkBox() const;
};

// A picture cell: two positions (before and after the picture), placed by its column's alignment.
class ImageTableCell : public ZorvBlock, public TableBaseCell, public PictureHolder {
public:
    static constexpr double kFrame = 4;
    // The widest picture a column takes from its content.
    static constexpr double kMaxNaturalWidth = 392;
    // The box a picture without a readable size shows in.
    static constexpr double kUnknownSize = 100;

    ImageTableCell(ZorvEditController *controller, ZovImageElement element);

    ZorvBlock &block() override { return *this; }
    bool isTextCell() const override { return false; }
    void calcOriginSize() override;
    void inputCellText(TextPosition, const QString &) override {}
    const ZovElement &cellElement() const override { return element_; }

    BlockType blockType() const override { return BlockType::image; }
    ZovElement &element() override { return element_; }
    ZovImageElement &imageElement() { return element_; }
    void layout(const QSizeF &size) override;
    void paint(QPainter &painter) const override;
    std::optional<TextPosition> getPositionForOffset(QPointF point) const override;
    std::optional<QRectF> getCursorRect(TextPosition position) const override;
    std::vector<QRectF> getBoxesForSelection(TextPosition base, TextPosition extent) const override;
    void deleteRange(int start, int end) override;
    int length() const override { return 1; }
    bool isEmpty() const override { return deleted; }
    std::unique_ptr<ZovElement> copyElement(TextPosition start, TextPosition end) const override;
    void visitElement(TextPosition start, TextPosition end, const std::function<void(ZorvBlock &, ZovElement &)> &visitor) override;

    // The placement from the column's alignment.
    Alignment calcAlignment() const;
    // The whole picture lies in the table's selection.
    bool isSelected() const;
    // The caret stands in this cell.
    bool isFocusBlock() const;
    // With the caret in the cell: the picture's resize frame and bar, where the cell stands in the view.
    std::vector<PopupPositionWidget> buildFloatWidgets() const override;

    // The document's element of this cell, in place of the shown one.
    void setElement(const ZovImageElement &element);
    ZorvBlock &pictureBlock() override { return *this; }
    const ZovImageElement &pictureElement() const override { return element_; }
    QSize pictureSize() const override;
    QSizeF shownSize() const override { return QSizeF(showWidth, showHeight); }
    // The cell is laid out again with the new size, which is written into the cell's map.
    void updateImageSize(double dx, double dy) override;
    void setImageSize(double width, double height) override;

    double showWidth = 0;
    double showHeight = 0;
    bool deleted = false;
    // The picture read by asset id through the editor's asset manager, decoded once per id;
    // none until it has loaded (the load starts on the first call).
    std::shared_ptr<const DecodedPicture> picture() const;
    // The natural size in pixels: the element's, else the picture header's; a picture without
    // one shows in a square box.
    QSizeF naturalSize() const;

private:
    QPointF pictureOrigin() const;

    ZovImageElement element_;
    mutable std::shared_ptr<const DecodedPicture> picture_;
    mutable bool loading_ = false;
};

class TableBlock : public ZorvBlock {
public:
    static constexpr double kMarginLeft = 0;
    static constexpr double kMarginTop = 0;
    static constexpr double kMarginRight = 0;
    static constexpr double kMarginBottom = 20;
    // Top of the first row (room for the table's toolbar).
    static constexpr double kTopInset = 12;
    static constexpr double kCellPadding = 8;
    static constexpr double kMinColumnWidth = 50;
    static constexpr double kMaxColumnWidth = 600;
    static constexpr double kMinRowHeight = 30;
    // The bottom strip in which the table's scroll bar takes the pointer while it scrolls.
    static constexpr double kScrollStrip = 14;
    // The smallest box a cell is shown in.
    static constexpr double kCellMinWidth = 34;
    static constexpr double kCellMinHeight = 14;
    static inline const QString kToolbarKey = QStringLiteral("table-toolbar");
    static inline const QString kScrollBarKey = QStringLiteral("table-scroll");

    TableBlock(ZorvEditController *controller, std::unique_ptr<ZovTableElement> element);

    BlockType blockType() const override { return BlockType::table; }
    ZovElement &element() override { return *element_; }
    ZovTableElement &tableElement() { return *element_; }
    const ZovTableElement &tableElement() const { return *element_; }
    // The document's table: the grid is built again, keeping the cell blocks of unchanged cells.
    void setElement(std::unique_ptr<ZovTableElement> element);
    // One cell's element changed in the document; false when the cell is not there.
    bool replaceCell(int row, int col, std::unique_ptr<ZovElement> cell);
    bool updateElement(std::unique_ptr<ZovElement> &element) override;

    // The grid (every row as wide as the widest element row) and its last layout.
    std::vector<std::vector<TableCellPtr>> cellRows;
    std::vector<double> columnWidths;
    std::vector<double> rowHeights;
    TableController tableController;

    void calcLength();
    int length() const override { return length_; }
    bool isEmpty() const override { return cellRows.empty() || cellRows.front().empty(); }
    int rowCount() const { return int(cellRows.size()); }
    int colCount() const { return cellRows.empty() ? 0 : int(cellRows.front().size()); }
    int getRowIndex(int offset) const;
    int getColIndex(int row, int offset) const;
    TableBaseCell *getCell(int offset) const;
    TableBaseCell *cellAt(int row, int col) const;
    std::optional<QString> getColAlignment(int col) const;

    double getRowTop(int row) const;
    double getCellRowTopOffset(int row, int col) const;
    // The row's height from its cells' current heights.
    double getRowHeight(int row) const;
    // The left edge of a column before horizontal scrolling.
    double columnLeft(int col) const;
    double contentWidth() const { return width - kMarginLeft - kMarginRight; }
    double tableRealWidth() const;

    void layout(const QSizeF &size) override;
    // Full layouts so far (a pass that finds nothing changed keeps the last one).
    int gridLayouts() const { return gridLayouts_; }
    void calcOriginSize();
    void calcHoverPosition();
    void calcHorizontalScroll();

    double horizontalOffset() const { return tableController.horizontalOffset; }
    void setHorizontalOffset(double value);
    void scrollHorizontal(double dx) override;
    void scrollToCursorPosition(const CursorPosition &cursor) override;
    void scrollToShowCellPosition(int offset);
    // The table is wider than the block.
    bool canScroll() const { return tableRealWidth() - width > 0; }
    // The bottom strip takes a pointer at this block point for the table's scroll bar alone.
    bool claimsPointer(QPointF point) const;

    std::optional<TextPosition> getPositionForOffset(QPointF point) const override;
    std::optional<QRectF> getCursorRect(TextPosition position) const override;
    std::vector<QRectF> getBoxesForSelection(TextPosition base, TextPosition extent) const override;
    std::optional<TextRange> getWordBoundary(TextPosition position) const override;
    std::optional<TextRange> getLineBoundary(TextPosition position) const override;
    QString positionText() const override;
    // The flat offset of the editor's caret (0 without one).
    int getCursorTextOffset() const;

    // Calls the visitor for every cell of the rectangle between the cells of two flat offsets,
    // row by row; init gets (first row, first column, last row, last column) first.
    void visitSelectCellWithRange(int a, int b, const std::function<void(int row, int col)> &visitor,
                                  const std::function<void(int, int, int, int)> &init = {}) const;

    // Caret moves and editing.
    bool toUp() override;
    bool toDown() override;
    // Tab: the next cell's text selected; a new row after the last one.
    void nextTable();
    void addRowOnNext();
    // Until the selection covers the whole table.
    bool isSelectAllInBlock() const override;
    bool selectAll() override;
    void inputText(const QString &text, bool composing) override;
    void deleteRange(int start, int end) override;
    void resetEmptyCellToTextElement();
    std::unique_ptr<ZovElement> copyElement(TextPosition start, TextPosition end) const override;
    void visitElement(TextPosition start, TextPosition end, const std::function<void(ZorvBlock &, ZovElement &)> &visitor) override;
    std::optional<BlockLink> getLink(TextPosition position) override;
    bool isShowLink(int a, int b) const override;
    void calcElementLength(TextPosition position);
    // A tap on a to-do cell's check mark (block point): true when it was one.
    bool tapCheckBox(QPointF point);
    // The text cell under a block point, its row and column, and the point in the cell.
    struct TextCellHit {
        TextTableCell *cell = nullptr;
        int row = 0;
        int col = 0;
        QPointF local;
    };
    std::optional<TextCellHit> textCellAt(QPointF point) const;
    // A tap on an inline formula of a text cell (block point): its dialog, as in a text block.
    bool tapFormula(QPointF point);
    bool onTap(QPointF point) override { return tapCheckBox(point) || tapFormula(point); }

    // What the view shows: the cells near the viewport with their row shading, then the lines.
    struct ShownCell {
        TableBaseCell *cell = nullptr;
        int row = 0;
        int col = 0;
        // The cell's row-and-column box, shaded for rows of even index.
        QRectF background;
        bool shaded = false;
        // Where the cell's content stands, and its box.
        QRectF content;
    };
    struct ScrollContent {
        std::vector<ShownCell> cells;
        std::vector<QRectF> rowLines;
        std::vector<QRectF> colLines;
    };
    ScrollContent buildScrollContent() const;
    // Whether a cell box (block coordinates) meets the viewport grown by half its size on each side.
    bool isCellVision(QPointF origin, QSizeF size) const;
    void paint(QPainter &painter) const override;
    // The toolbar while the caret is in the table of an editable editor, the scroll bar while it
    // scrolls, and a picture cell's own views.
    std::vector<PopupPositionWidget> buildFloatWidgets() const override;

    static const QColor &lineColor();
    static const QColor &shadeColor();

private:
    // What the last full layout was made for; every cell was laid out at its column's width then.
    struct GridLaidOut {
        double width = -1;
        QColor color;
        std::size_t rows = 0;
        int cols = 0;
    };
    std::optional<GridLaidOut> gridLaidOut_;
    int gridLayouts_ = 0;
    bool gridUnchangedSince(const QSizeF &size, const QColor &color) const;
    TableCellPtr makeCell(const ZovElement *element);
    std::optional<CursorPosition> caret() const;
    // The caret's cell, its row and column and the line of the cell that holds the caret.
    struct CaretLine {
        TableBaseCell *cell;
        int row;
        int col;
        TextRange line;
    };
    std::optional<CaretLine> caretLine() const;
    // Moves the caret to the line at a rectangle of a block (this table or a neighbour).
    void moveToLine(ZorvBlock &target, const QRectF &rect);

    std::unique_ptr<ZovTableElement> element_;
    int length_ = 0;
};

} // namespace zorv::editor
