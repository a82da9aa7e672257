/*
 * Edits, lays out and draws a table as one block whose cells are small blocks of their own, each a
 * text or a picture. The cells share one flat numbering of caret positions: calcLength gives each
 * cell its start, and queries and edits turn a flat offset into a cell and a local offset, then
 * turn the answer back. A changed element or cell sets needLayout; layout then measures natural
 * widths, shares out the columns, lays out cells and stores row heights and column widths. Caret
 * rectangles, painting and floating bars read that geometry, so a layout has to come first. Row
 * inserts, picture sizes and check marks go through the YsEditController when the controller is
 * one.
 */
#include "zorv_editor/editor/block/table_block.h"

#include "zorv_editor/editor/crdt/ys_edit_controller.h"
#include "zorv_editor/editor/edit_theme.h"
#include "zorv_editor/editor/zorv_edit_controller.h"
#include "zorv_editor/zorv_assets_file_manager.h"

#include "zorvline_shared/log_util.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace zorv::editor {
namespace {

// Stands for "no limit". Text is measured at this width so that lines do not wrap short of it, and
// layout passes it as a cell's height, since the real height comes out of the content.
constexpr double kTableUnbounded = 1e6;

// The label is read as Latin-1 and the exception's own text as UTF-8. Callers carry on after the
// message, so a cell that throws costs its own result and not the layout of the whole table.
void tablePrintFailure(const char *what, const std::exception &e) {
    LogUtil::print(QStringLiteral("[TableBlock] ") + QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromUtf8(e.what()));
}

// Compares two elements by their serialized form, so a difference that appendJson does not write
// goes unnoticed. Two null pointers count as the same, which lets a cell that had no element
// before and has none now be reused; one null and one element differ.
bool tableSameJson(const ZovElement *a, const ZovElement *b) {
    if (!a || !b)
        return a == b;
    // The cheap test comes first: elements of different kinds are told apart without serializing
    // either.
    if (a->kind() != b->kind())
        return false;
    std::string x;
    std::string y;
    a->appendJson(x);
    b->appendJson(y);
    return x == y;
}

} // namespace

// TextTableCell.

TextTableCell::TextTableCell(ZorvEditController *controller, ZovTextElement element) : TextBlock(controller, std::move(element)) {
    // A starting size until the first layout. getRowHeight reads cell heights directly, so there
    // has to be some value before the cell was ever laid out.
    width = 20;
    height = 20;
}

void TextTableCell::layout(const QSizeF &size) {
    // A list item in a cell is an item of its own.
    if (textElement().itemType == QLatin1String("oli"))
        textElement().listNumber = 1;
    TextBlock::layout(size);
}

// Measures how wide the text would be without wrapping, by laying it out at kTableUnbounded. The
// test asks whether originWidth holds a value, not whether it is above zero, so an empty cell
// measured as 0 is not measured again. The price is that the cell now holds an unwrapped layout,
// and needLayout has to go back on: the table's layout skips distant cells without that flag, and
// they would keep the unwrapped one.
void TextTableCell::calcOriginSize() {
    if (!needLayout && originWidth)
        return;
    TextBlock::layout(QSizeF(kTableUnbounded, 0));
    originWidth = naturalTextWidth();
    // The cell is laid out again at its column's width.
    needLayout = true;
}

// The column's alignment is remembered even when the text already has it, because replaceCell
// reads it back from here to hand it to the next element. A real change marks the cell for layout,
// so this has to run before the table's cells are laid out.
void TextTableCell::applyColumnAlignment(const std::optional<QString> &alignment) {
    columnAlignment = alignment;
    if (textElement().alignment == alignment)
        return;
    textElement().alignment = alignment;
    needLayout = true;
    ZorvEditController *owner = controller;
    // The callback runs later, when the cell or even the controller may be gone. It therefore
    // captures the controller and not the cell, and looks at the alive token before it touches the
    // controller.
    const std::weak_ptr<int> alive = owner->aliveToken();
    owner->addPostFrameCallback([owner, alive] {
        if (!alive.expired())
            owner->refreshCursorPosition();
    });
}

// Puts the text in as an underlined run and brings everything that depends on its length up to
// date, in order: the element's own length, the offsets of the table's cells, the layout, and last
// the caret. Without a table the text still goes in, but no caret moves.
void TextTableCell::inputCellText(TextPosition local, const QString &text) {
    ZovTextElement run(text);
    run.underline = true;
    textElement().insertElement(local.offset, run);
    textElement().calcLength();
    needLayout = true;
    TableBlock *table = tableBlock;
    if (!table)
        return;
    // Cells after this one start later now, so the offsets are counted again before the layout and
    // before a caret position is built from them.
    table->calcLength();
    controller->layoutCurrentBlock(*table);
    // Growing a cell does not move its own start, so offset is still right here. For a cell at 4,
    // a local caret at 2 and three inserted UTF-16 units, the caret goes to 4 + 2 + 3 = 9.
    const int flat = offset + local.offset + int(text.size());
    controller->toPosition(table->getCursorPosition(TextPosition{flat, local.affinity}), true, false);
}

// The box is in the cell's own coordinates, and empty for a text that is not a check item. It is
// centred on the caret of position 0, so in a text of several lines it stands beside the first
// one; without a caret rectangle it falls back to the middle of the cell.
std::optional<QRectF> TextTableCell::checkBox() const {
    if (textElement().itemType != QLatin1String("check"))
        return std::nullopt;
    const auto caret = getCursorRect(TextPosition{0, TextAffinity::downstream});
    const double mid = caret ? caret->center().y() : height / 2;
    // A box of 16 that starts 24 left of the text leaves a gap of 8. With the text at x 24 and the
    // line's middle at y 12 the box is at (0, 4).
    return QRectF(textOriginX() - 24, mid - 8, 16, 16);
}

// ImageTableCell.

ImageTableCell::ImageTableCell(ZorvEditController *controller, ZovImageElement element)
    : ZorvBlock(controller), element_(std::move(element)) {
    width = 20;
    height = 20;
}

// The size stored in the element goes first, then the one from the decoded picture's header, then
// a square of kUnknownSize. All results have sides above zero provided kUnknownSize is, and the
// layout code divides by them without a test.
QSizeF ImageTableCell::naturalSize() const {
    if (element_.width > 0 && element_.height > 0)
        return QSizeF(double(element_.width), double(element_.height));
    if (picture_ && picture_->headerSize.width() > 0 && picture_->headerSize.height() > 0)
        return QSizeF(picture_->headerSize);
    return QSizeF(kUnknownSize, kUnknownSize);
}

// Returns the picture if it is ready and otherwise starts its load once. It is called while
// painting and measuring, so it must return at once: a null result means "not yet or not at all",
// and the callback asks for a new frame when the load ends.
std::shared_ptr<const DecodedPicture> ImageTableCell::picture() const {
    if (picture_ && !picture_->image.isNull())
        return picture_;
    // A running load is not started twice. A picture_ that is set but holds no image is a result
    // too, so such a picture is not asked for again until setElement brings another id.
    if (loading_ || picture_ || element_.id.isEmpty())
        return nullptr;
    // Set before the request goes out, since further paints can ask again while the bytes are
    // still on their way.
    loading_ = true;
    ZorvAssetsFileManager *assets = controller->assetsFileManager;
    const MultiSourceFileImage provider(element_.id, [assets](QString id) -> QCoro::Task<QByteArray> {
        if (!assets)
            co_return QByteArray();
        std::optional<QByteArray> bytes = co_await assets->readFile(id);
        co_return bytes ? QByteArray(*bytes) : QByteArray();
    });
    // The load can outlive both the cell and the controller, so it holds weak references. The cell
    // must be owned by a shared_ptr for this to work, which makeCell sees to.
    std::weak_ptr<const ZorvBlock> self = weak_from_this();
    const std::weak_ptr<int> alive = controller->aliveToken();
    auto cached = provider.resolve([self, alive, id = element_.id](std::shared_ptr<const DecodedPicture> picture) {
        auto cell = std::static_pointer_cast<const ImageTableCell>(self.lock());
        // A cell that took another picture meanwhile has started that one's load.
        if (!cell || alive.expired() || cell->element_.id != id)
            return;
        auto *owner = const_cast<ImageTableCell *>(cell.get());
        owner->picture_ = std::move(picture);
        owner->loading_ = false;
        // A size from the picture's header changes the table's layout.
        if (owner->element_.width <= 0 || owner->element_.height <= 0) {
            owner->needLayout = true;
            if (owner->tableBlock)
                owner->tableBlock->needLayout = true;
        }
        owner->controller->updateWidgetState();
    });
    // A picture the provider already has comes back as the return value, so it can be drawn in
    // this very pass.
    if (cached) {
        loading_ = false;
        picture_ = cached;
    }
    return picture_ && !picture_->image.isNull() ? picture_ : nullptr;
}

// Works out the width the cell would like, which the table turns into a column width. The wanted
// height is the stored showHeight, but not above the natural height; if the width that goes with
// it passed kMaxNaturalWidth, the height is cut until the width fits.
void ImageTableCell::calcOriginSize() {
    // The load starts now: a picture stored without its size takes the one of its header.
    picture();
    // Known sizes are in device pixels and are divided by the ratio below. The kUnknownSize
    // fallback is taken as it is. A ratio of zero or less counts as 1.
    const double ratio = controller->viewContext.devicePixelRatio > 0 ? controller->viewContext.devicePixelRatio : 1;
    const QSizeF natural = naturalSize();
    const bool known = (element_.width > 0 && element_.height > 0) ||
                       (picture_ && picture_->headerSize.width() > 0 && picture_->headerSize.height() > 0);
    const double w = natural.width();
    const double h = natural.height();
    const double logical = known ? h / ratio : h;
    double shown = std::min(element_.showHeight.value_or(logical), logical);
    // The height the picture has when it is exactly kMaxNaturalWidth wide. At a ratio of 2 a
    // picture of 800 by 400 has a logical height of 200; if fit is larger than that, originWidth
    // becomes 200 * 800 / 400 = 400.
    const double fit = kMaxNaturalWidth * h / w;
    if (fit <= shown) {
        height = 2 * kFrame + fit;
        shown = fit;
    } else {
        height = 2 * kFrame + shown;
    }
    originWidth = shown * w / h;
}

// Fits the picture into the column while keeping its aspect ratio. The cell takes the full width
// it is given, whereas showWidth and showHeight describe the picture alone; pictureOrigin places
// the one in the other.
void ImageTableCell::layout(const QSizeF &size) {
    const double ratio = controller->viewContext.devicePixelRatio > 0 ? controller->viewContext.devicePixelRatio : 1;
    const QSizeF natural = naturalSize();
    const bool known = (element_.width > 0 && element_.height > 0) ||
                       (picture_ && picture_->headerSize.width() > 0 && picture_->headerSize.height() > 0);
    const double wanted = element_.showHeight.value_or(known ? natural.height() / ratio : natural.height());
    // The height at which the picture fills the width inside the frame. With 300 left inside the
    // frame, a picture of 800 by 400 gets 300 * 400 / 800 = 150, so it is shown at 300 by 150 even
    // if it wanted 400. A column narrower than its frame gives 0, not a negative size.
    const double fit = std::max(0.0, size.width() - 2 * kFrame) * natural.height() / natural.width();
    showHeight = std::max(0.0, std::min(wanted, fit));
    showWidth = showHeight * natural.width() / natural.height();
    width = size.width();
    height = showHeight + 2 * kFrame;
    needLayout = false;
}

// A picture has no alignment of its own; it takes the one of its column, which it finds through
// its flat offset. The offsets must therefore be current. No table, no alignment or an unknown
// value all mean left.
Alignment ImageTableCell::calcAlignment() const {
    std::optional<QString> alignment;
    if (tableBlock) {
        const int row = tableBlock->getRowIndex(offset);
        alignment = tableBlock->getColAlignment(tableBlock->getColIndex(row, offset));
    }
    if (alignment == QLatin1String("center"))
        return Alignment::topCenter;
    if (alignment == QLatin1String("right"))
        return Alignment::topRight;
    return Alignment::topLeft;
}

// The top left corner of the picture with its frame, in the cell's coordinates. In a cell 200
// wide, a framed picture of 120 starts at 40 when centred and at 80 when aligned right.
QPointF ImageTableCell::pictureOrigin() const {
    const double box = showWidth + 2 * kFrame;
    switch (calcAlignment()) {
    case Alignment::topCenter:
        return QPointF(width / 2 - box / 2, 0);
    case Alignment::topRight:
        return QPointF(width - box, 0);
    default:
        return QPointF(0, 0);
    }
}

// The picture counts as selected when the table's selection covers the step from its position 0 to
// its position 1. A missing end counts as offset 0, which can never cover that step.
bool ImageTableCell::isSelected() const {
    if (!tableBlock || !tableBlock->inSelection)
        return false;
    const int start = tableBlock->selectionStart ? tableBlock->selectionStart->offset : 0;
    const int end = tableBlock->selectionEnd ? tableBlock->selectionEnd->offset : 0;
    return start <= offset && end >= offset + 1;
}

// The caret belongs to the table, not to the cell, so the cell has to ask the table which cell the
// caret's offset falls in and compare that with itself.
bool ImageTableCell::isFocusBlock() const {
    if (!tableBlock)
        return false;
    const auto &caret = controller->cursorState.cursorPosition();
    if (!caret || caret->block.get() != tableBlock)
        return false;
    return tableBlock->getCell(caret->offset()) == this;
}

// With the same id the decoded picture stays, so a mere change of size does not load it again.
// With another id loading_ is cleared as well; the older load may still finish, but its callback
// sees the changed id and drops its result.
void ImageTableCell::setElement(const ZovImageElement &element) {
    if (element.id != element_.id) {
        picture_.reset();
        loading_ = false;
    }
    element_ = element.copy();
    deleted = false;
    // Without a natural width gridUnchangedSince fails, so the columns are measured again.
    originWidth.reset();
    needLayout = true;
}

// Unlike naturalSize this does not make up a size: while neither the element nor the header knows
// one, the result is an invalid QSize.
QSize ImageTableCell::pictureSize() const {
    if (element_.width > 0 && element_.height > 0)
        return naturalSize().toSize();
    if (picture_ && picture_->headerSize.width() > 0 && picture_->headerSize.height() > 0)
        return picture_->headerSize;
    return QSize();
}

// Builds the views that float over a picture: its frame for dragging, in an editable editor, and
// its bar. They appear just while the caret is in this cell, and they are given in view
// coordinates, not in the cell's.
std::vector<PopupPositionWidget> ImageTableCell::buildFloatWidgets() const {
    std::vector<PopupPositionWidget> views;
    if (deleted || !tableBlock || !isFocusBlock())
        return views;
    const int row = tableBlock->getRowIndex(offset);
    const int col = tableBlock->getColIndex(row, offset);
    // The index lookups fall back to a value instead of failing, so the result is checked against
    // the grid before it is used for geometry.
    if (row < 0 || col < 0 || row >= tableBlock->rowCount() || col >= tableBlock->colCount())
        return views;
    // Where the cell's content stands in the view: its column and row in the table, the
    // table's sideways scroll, the table in the editor.
    const QMarginsF padding = controller->padding();
    const QPointF cell(padding.left() + tableBlock->columnLeft(col) - tableBlock->horizontalOffset() + TableBlock::kCellPadding,
                       tableBlock->top - controller->scrollOffset() + padding.top() + tableBlock->getRowTop(row) +
                           tableBlock->getCellRowTopOffset(row, col));
    const QPointF origin = cell + pictureOrigin();
    if (controller->editable) {
        PopupPositionWidget handles;
        handles.key = frameKey();
        handles.left = origin.x();
        handles.top = origin.y();
        handles.width = showWidth + 2 * kFrame;
        handles.height = showHeight + 2 * kFrame;
        views.push_back(handles);
    }
    PopupPositionWidget bar;
    bar.key = barKey();
    // The picture itself starts kFrame below the origin, so a bar 24 high that starts here ends
    // exactly at the picture's top edge.
    bar.top = origin.y() - 24 + kFrame;
    // An x coordinate in the view, like left above, and not a distance from the right side.
    bar.right = origin.x() + kFrame + showWidth;
    bar.height = 24;
    bar.layer = 1;
    views.push_back(bar);
    return views;
}

// The drag is applied to the size shown now, so dx and dy are the steps since the last call.
// draggedSize may refuse a step, and then nothing changes.
void ImageTableCell::updateImageSize(double dx, double dy) {
    if (const std::optional<QSizeF> size = draggedSize(QSizeF(showWidth, showHeight), dx, dy))
        setImageSize(size->width(), size->height());
}

// The new size goes into the cell and its element first and then to the YsEditController, if there
// is one; any other controller is just asked for a new frame. A size that askedSize turns down, or
// a cell without a table, leaves everything as it was.
void ImageTableCell::setImageSize(double width, double height) {
    const std::optional<QSizeF> size = askedSize(pictureSize(), width, height);
    if (!size || !tableBlock)
        return;
    showWidth = size->width();
    showHeight = size->height();
    element_.showWidth = showWidth;
    element_.showHeight = showHeight;
    // The column takes its width from the cells again.
    needLayout = true;
    tableBlock->needLayout = true;
    const int row = tableBlock->getRowIndex(offset);
    if (auto *ys = dynamic_cast<YsEditController *>(controller))
        ys->changeTableCellImageSize(*tableBlock, row, tableBlock->getColIndex(row, offset), showWidth, showHeight);
    else
        controller->updateWidgetState();
}

void ImageTableCell::paint(QPainter &painter) const {
    if (deleted)
        return;
    const QPointF at = pictureOrigin() + QPointF(kFrame, kFrame);
    const QRectF box(at, QSizeF(showWidth, showHeight));
    if (box.isEmpty())
        return;
    painter.save();
    if (const auto shown = picture()) {
        // The picture fills its box, cropped where the aspect ratios differ.
        const QSizeF source = shown->image.size();
        // The larger of the two scales makes the picture cover the box. For a box of 200 by 100
        // and a picture of 400 by 400 the scales are 0.5 and 0.25; with 0.5 a part of 400 by 200
        // is cut out, starting 100 below the picture's top.
        const double scale = std::max(box.width() / source.width(), box.height() / source.height());
        const QSizeF cut(box.width() / scale, box.height() / scale);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(box, shown->image, QRectF(QPointF((source.width() - cut.width()) / 2, (source.height() - cut.height()) / 2), cut));
    } else {
        painter.fillRect(box, QColor::fromRgba(0x99000000));
    }
    // The tint goes over the picture, or over the grey box that stands in for it. The changed
    // composition mode ends with the restore below; left on, it would alter how the next cells and
    // the grid lines are drawn.
    if (isSelected()) {
        painter.setCompositionMode(QPainter::CompositionMode_Darken);
        painter.fillRect(box, QColor::fromRgba(0x66448AFF));
    }
    painter.restore();
}

// A picture has two caret places, 0 before it and 1 after it, and the half that was hit decides.
// Once deleted it has just the first one.
std::optional<TextPosition> ImageTableCell::getPositionForOffset(QPointF point) const {
    if (deleted)
        return TextPosition{0, TextAffinity::downstream};
    return TextPosition{point.x() > pictureOrigin().x() + showWidth / 2 ? 1 : 0, TextAffinity::downstream};
}

// A line one unit wide and as high as the picture. A deleted picture shows its caret at the front
// whatever the offset is.
std::optional<QRectF> ImageTableCell::getCursorRect(TextPosition position) const {
    const QPointF origin = pictureOrigin();
    const double x = origin.x() + (deleted || position.offset == 0 ? 3 : showWidth + 3);
    return QRectF(QPointF(x, origin.y() + kFrame), QPointF(x + 1, origin.y() + kFrame + showHeight));
}

// A picture is selected whole or not at all, so any range other than 0 to 1 gives no box.
std::vector<QRectF> ImageTableCell::getBoxesForSelection(TextPosition base, TextPosition extent) const {
    if (base.offset != 0 || extent.offset != 1)
        return {};
    const QPointF origin = pictureOrigin();
    return {QRectF(origin + QPointF(kFrame, kFrame), QSizeF(showWidth, showHeight))};
}

// The picture is just marked here. The table's deleteRange afterwards swaps a non-text cell that
// reports itself empty for an empty text cell, through resetEmptyCellToTextElement.
void ImageTableCell::deleteRange(int start, int end) {
    if (start == 0 && end == 1) {
        deleted = true;
        needLayout = true;
    }
}

// The result is never null: a range that does not hold the whole picture gives an empty text
// element, so a copied table still gets an element for this cell.
std::unique_ptr<ZovElement> ImageTableCell::copyElement(TextPosition start, TextPosition end) const {
    if (!deleted && start.offset == 0 && end.offset == 1)
        return std::make_unique<ZovImageElement>(element_.copy());
    return std::make_unique<ZovTextElement>();
}

void ImageTableCell::visitElement(TextPosition start, TextPosition end, const std::function<void(ZorvBlock &, ZovElement &)> &visitor) {
    if (start.offset == 0 && end.offset == 1)
        visitor(*this, element_);
}

// TableBlock: the grid and its offsets.

TableBlock::TableBlock(ZorvEditController *controller, std::unique_ptr<ZovTableElement> element)
    : ZorvBlock(controller) {
    setElement(std::move(element));
}

// Makes the cell that fits the element, and an empty text cell for null or for any other kind. The
// cell gets its own copy of the element, so edits in the cell do not reach element_ by themselves.
// The pointer back to the table must be set here, because cells use it for alignment, focus and
// relayout.
TableCellPtr TableBlock::makeCell(const ZovElement *element) {
    TableCellPtr cell;
    if (element && element->kind() == ElementKind::image)
        cell = std::make_shared<ImageTableCell>(controller, static_cast<const ZovImageElement &>(*element));
    else if (element && element->kind() == ElementKind::text)
        cell = std::make_shared<TextTableCell>(controller, static_cast<const ZovTextElement &>(*element));
    else
        cell = std::make_shared<TextTableCell>(controller, ZovTextElement());
    cell->tableBlock = this;
    return cell;
}

// Takes over a whole new table while keeping the cells whose element did not change, with their
// layout and loaded pictures. The comparison is by place: after a row is inserted at index 1, each
// later row meets the old row one place above it, so those cells are mostly made anew.
void TableBlock::setElement(std::unique_ptr<ZovTableElement> element) {
    if (!element)
        element = std::make_unique<ZovTableElement>();
    // The old cells by place with the document's element they show, for reuse.
    std::vector<std::vector<TableCellPtr>> old = std::move(cellRows);
    std::unique_ptr<ZovTableElement> before = std::move(element_);
    element_ = std::move(element);
    cellRows.clear();
    // Rows may differ in length. Each one gets as many cells as columnCount says, with empty text
    // cells for the missing ones, so that the grid is rectangular; cellAt relies on that.
    const int cols = element_->rows ? element_->columnCount() : 0;
    if (element_->rows && cols > 0) {
        cellRows.reserve(element_->rows->size());
        for (std::size_t r = 0; r < element_->rows->size(); ++r) {
            const TableRow &row = (*element_->rows)[r];
            std::vector<TableCellPtr> cells;
            cells.reserve(std::size_t(cols));
            for (int c = 0; c < cols; ++c) {
                const ZovElement *e = std::size_t(c) < row.size() ? row[std::size_t(c)].get() : nullptr;
                const ZovElement *was = nullptr;
                if (before && before->rows && r < before->rows->size() && std::size_t(c) < (*before->rows)[r].size())
                    was = (*before->rows)[r][std::size_t(c)].get();
                TableCellPtr kept;
                // The new element is compared with the element that stood here before, not with
                // what the cell holds. A cell beyond the old grid has nothing to reuse.
                if (r < old.size() && std::size_t(c) < old[r].size() && tableSameJson(e, was))
                    kept = old[r][std::size_t(c)];
                cells.push_back(kept ? kept : makeCell(e));
            }
            cellRows.push_back(std::move(cells));
        }
    }
    // Kept cells still carry their old offsets, so the numbering is always done again.
    calcLength();
    needLayout = true;
    tableController.notify();
}

// The pointer is released only after its kind is known. On false the caller still owns the
// element; on true it is empty.
bool TableBlock::updateElement(std::unique_ptr<ZovElement> &element) {
    if (!element || element->kind() != ElementKind::table)
        return false;
    setElement(std::unique_ptr<ZovTableElement>(static_cast<ZovTableElement *>(element.release())));
    return true;
}

// Exchanges one cell without touching its neighbours and returns false, with nothing changed, for
// a null element or a place outside the grid. A place that setElement merely filled up, because
// the document's row was shorter, is refused too: there is no element to replace.
bool TableBlock::replaceCell(int row, int col, std::unique_ptr<ZovElement> cell) {
    if (!cell || !element_->rows || row < 0 || row >= rowCount() || std::size_t(row) >= element_->rows->size())
        return false;
    TableRow &cells = (*element_->rows)[std::size_t(row)];
    if (col < 0 || std::size_t(col) >= cells.size() || col >= colCount())
        return false;
    TableCellPtr &shown = cellRows[std::size_t(row)][std::size_t(col)];
    auto *text = dynamic_cast<TextTableCell *>(shown.get());
    // A text stays in its cell and takes the new element. The new element brings its own
    // alignment, so the column's is saved first and put on again afterwards.
    if (text && cell->kind() == ElementKind::text) {
        const std::optional<QString> alignment = text->columnAlignment;
        text->setElement(static_cast<const ZovTextElement &>(*cell));
        text->originWidth.reset();
        text->applyColumnAlignment(alignment);
    } else if (auto *picture = dynamic_cast<ImageTableCell *>(shown.get()); picture && cell->kind() == ElementKind::image) {
        // The same cell takes the new element, so that its frame keeps a drag going.
        picture->setElement(static_cast<const ZovImageElement &>(*cell));
    } else {
        shown = makeCell(cell.get());
    }
    // The element moves into the document's row last, because the branches above still read from
    // it.
    cells[std::size_t(col)] = std::move(cell);
    calcLength();
    needLayout = true;
    return true;
}

// Numbers the caret positions of the whole table row by row. A cell of length n has n + 1
// positions, 0 to n, so the next cell starts n + 1 later. Lengths 3, 0 and 5 give the starts 0, 4
// and 5 and a total of 10; the last cell has nothing after it, hence the -1. It must run after
// each change of a cell's length, or offsets lead to the wrong cell.
void TableBlock::calcLength() {
    int sum = 0;
    for (auto &row : cellRows)
        for (auto &cell : row) {
            cell->offset = sum;
            sum += cell->block().length() + 1;
        }
    length_ = std::max(0, sum - 1);
}

namespace {

// The last index whose first offset is at most `offset`; an offset before the first gives the last.
template <typename Offset>
int tableLastAtOrBefore(int count, int offset, Offset at) {
    // Halves the range and keeps the last index that was not past the offset. With starts 0, 4 and
    // 5, offset 3 gives index 0, as it is the end of the first cell, and offset 4 gives index 1.
    // The starts must rise strictly, which calcLength ensures.
    int low = 0;
    int high = count - 1;
    int result = count - 1;
    while (low <= high) {
        const int mid = (low + high) / 2;
        if (offset < at(mid)) {
            high = mid - 1;
        } else {
            result = mid;
            low = mid + 1;
        }
    }
    return result;
}

} // namespace

// Searches by the first cell of each row. An empty table gives 0, which is no valid row there, so
// callers check it against rowCount or go through cellAt.
int TableBlock::getRowIndex(int offset) const {
    if (isEmpty())
        return 0;
    return tableLastAtOrBefore(rowCount(), offset, [this](int r) { return cellRows[std::size_t(r)].front()->offset; });
}

// Looks within the given row alone: an offset past the row's end gives its last column. The row
// should therefore come from getRowIndex for the same offset.
int TableBlock::getColIndex(int row, int offset) const {
    if (row < 0 || row >= rowCount())
        return 0;
    const auto &cells = cellRows[std::size_t(row)];
    return tableLastAtOrBefore(int(cells.size()), offset, [&cells](int c) { return cells[std::size_t(c)]->offset; });
}

// The bounds-checked way to a cell: null outside the grid. The pointer is not an owner, and it is
// no longer good once setElement or replaceCell drops the cell.
TableBaseCell *TableBlock::cellAt(int row, int col) const {
    if (row < 0 || row >= rowCount() || col < 0 || col >= colCount())
        return nullptr;
    return cellRows[std::size_t(row)][std::size_t(col)].get();
}

TableBaseCell *TableBlock::getCell(int offset) const {
    const int row = getRowIndex(offset);
    if (row >= rowCount())
        return nullptr;
    return cellAt(row, getColIndex(row, offset));
}

std::optional<QString> TableBlock::getColAlignment(int col) const {
    if (!element_->alignments)
        return std::nullopt;
    const QString *value = element_->alignments->find(col);
    return value ? std::optional<QString>(*value) : std::nullopt;
}

// Geometry.

double TableBlock::getRowTop(int row) const {
    double top = kTopInset;
    for (int i = 0; i < row && i < int(rowHeights.size()); ++i)
        top += rowHeights[std::size_t(i)];
    return top;
}

// Centres the cell's content in its row. The padding cancels out: with a row of 60 and a content
// of 20 the content starts at (60 - 20) / 2 = 20, whatever the padding is.
double TableBlock::getCellRowTopOffset(int row, int col) const {
    const double h = row >= 0 && row < int(rowHeights.size()) ? rowHeights[std::size_t(row)] : kMinRowHeight;
    const TableBaseCell *cell = cellAt(row, col);
    const double cellHeight = cell ? cell->block().height : 0;
    return kCellPadding + (h - 2 * kCellPadding - cellHeight) / 2;
}

// Computes the height from the cells as they are now, whereas rowHeights holds what the last
// layout found. The tallest cell decides, and kMinRowHeight is the lower limit.
double TableBlock::getRowHeight(int row) const {
    double h = 0;
    if (row < 0 || row >= rowCount())
        return kMinRowHeight;
    for (const auto &cell : cellRows[std::size_t(row)])
        h = std::max(h, std::max(cell->block().height + 2 * kCellPadding, kMinRowHeight));
    return h;
}

// The column's left edge in the unscrolled table; callers take the horizontal offset off
// themselves.
double TableBlock::columnLeft(int col) const {
    double left = kMarginLeft;
    for (int i = 0; i < col && i < int(columnWidths.size()); ++i)
        left += columnWidths[std::size_t(i)];
    return left;
}

double TableBlock::tableRealWidth() const {
    double sum = 0;
    for (double w : columnWidths)
        sum += w;
    return sum;
}

// Layout.

void TableBlock::calcOriginSize() {
    if (isEmpty())
        return;
    for (auto &row : cellRows)
        for (auto &cell : row) {
            // A cell that cannot be measured counts as 0 wide, so its column falls back to the
            // width its other cells ask for, or to the minimum.
            try {
                cell->calcOriginSize();
            } catch (const std::exception &e) {
                tablePrintFailure("natural width", e);
                cell->originWidth = 0.0;
            }
        }
}

// The table is told a flat hover offset and hands it to the cell it falls in as a local one. The
// cell that had it and the cell that gets it both have to be laid out again.
void TableBlock::calcHoverPosition() {
    for (auto &row : cellRows)
        for (auto &cell : row)
            if (cell->block().hoverPosition) {
                cell->block().hoverPosition.reset();
                cell->block().needLayout = true;
                break;
            }
    if (!hoverPosition)
        return;
    if (TableBaseCell *cell = getCell(hoverPosition->offset)) {
        cell->block().hoverPosition = TextPosition{hoverPosition->offset - cell->offset, TextAffinity::downstream};
        cell->block().needLayout = true;
    }
}

// Decides whether layout may return early. The width, the text colour and the size of the grid
// must equal those of the last complete pass, and no cell may wait for a measurement or a layout.
// A hover position rules it out too, so the table is laid out in each pass while one is set.
bool TableBlock::gridUnchangedSince(const QSizeF &size, const QColor &color) const {
    if (!gridLaidOut_ || needLayout || hoverPosition || gridLaidOut_->width != size.width() ||
        gridLaidOut_->color != color || gridLaidOut_->rows != cellRows.size() || gridLaidOut_->cols != colCount() ||
        rowHeights.size() != cellRows.size() || columnWidths.size() != std::size_t(colCount()))
        return false;
    for (const auto &row : cellRows)
        for (const auto &cell : row)
            if (!cell->originWidth || cell->block().needLayout || cell->block().hoverPosition)
                return false;
    return true;
}

void TableBlock::layout(const QSizeF &size) {
    if (isEmpty())
        return;
    // Nothing changed since the last full layout (a long document's every pass came here for
    // each of its tables): the grid, its cells and their heights stand as they are.
    const EditTheme &theme = controller->viewContext.theme;
    const QColor color = theme.textStyle.color.value_or(theme.textColor);
    if (gridUnchangedSince(size, color)) {
        // The scroll offset can have changed although the grid has not, so it is still brought
        // into range.
        calcHorizontalScroll();
        return;
    }
    ++gridLayouts_;
    calcHoverPosition();
    width = size.width();
    const int cols = colCount();
    // Alignment comes before the measuring, since a changed one sets the flag by which
    // calcOriginSize decides whether to measure a text again.
    for (auto &row : cellRows)
        for (int c = 0; c < cols; ++c)
            if (auto *text = dynamic_cast<TextTableCell *>(row[std::size_t(c)].get()))
                text->applyColumnAlignment(getColAlignment(c));
    calcOriginSize();
    std::vector<double> widths(std::size_t(cols), kMinColumnWidth);
    for (std::size_t r = 0; r < cellRows.size(); ++r)
        for (int c = 0; c < cols; ++c) {
            const double natural = cellRows[r][std::size_t(c)]->originWidth.value_or(0);
            // A column is as wide as its widest cell, within the limits. The maximum holds for the
            // natural width alone; the space shared out below may widen a column beyond it.
            const double w = std::clamp(natural + 2 * kCellPadding, kMinColumnWidth, kMaxColumnWidth);
            widths[std::size_t(c)] = r == 0 ? w : std::max(widths[std::size_t(c)], w);
        }
    double sum = 0;
    for (double w : widths)
        sum += w;
    // Space left over is divided evenly. If the content width is 600 and the columns ask for 100
    // and 200, each gets (600 - 300) / 2 = 150 more, which makes 250 and 350. A table that is too
    // wide is not squeezed; it scrolls sideways instead.
    const double extra = (contentWidth() - sum) / cols;
    if (extra > 0)
        for (double &w : widths)
            w += extra;
    columnWidths = std::move(widths);
    // Cells whose content changed, and every cell near the viewport, are laid out now; a cell
    // further away that only has a new column width keeps its last layout until it comes near
    // (a wider column elsewhere would otherwise lay every cell of a long table out again).
    double rowTop = kTopInset;
    bool everyCellLaidOut = true;
    for (std::size_t r = 0; r < cellRows.size(); ++r) {
        // The new heights are not known yet, so the old ones, or the minimum for a new row, say
        // roughly where the row stands. The huge width makes the test a vertical one; a quarter of
        // the largest double leaves room for adding to it without overflow.
        const double rowHeight = r < rowHeights.size() ? rowHeights[r] : kMinRowHeight;
        const bool near = isCellVision(QPointF(kMarginLeft, rowTop), QSizeF(std::numeric_limits<double>::max() / 4, rowHeight));
        rowTop += rowHeight;
        for (int c = 0; c < cols; ++c) {
            ZorvBlock &cell = cellRows[r][std::size_t(c)]->block();
            if (!near && !cell.needLayout) {
                // A cell that was passed over with another width still needs work. Remembering
                // that keeps the early return closed, so the cell is laid out in the pass where it
                // comes near.
                everyCellLaidOut = everyCellLaidOut && cell.width == columnWidths[std::size_t(c)] - 2 * kCellPadding;
                continue;
            }
            try {
                cell.layout(QSizeF(columnWidths[std::size_t(c)] - 2 * kCellPadding, kTableUnbounded));
            } catch (const std::exception &e) {
                tablePrintFailure("cell layout", e);
            }
        }
    }
    // Row heights can be taken only now, after the cells have been laid out at their final widths.
    rowHeights.resize(cellRows.size());
    double total = 0;
    for (int r = 0; r < rowCount(); ++r) {
        rowHeights[std::size_t(r)] = getRowHeight(r);
        total += rowHeights[std::size_t(r)];
    }
    height = total + kTopInset + kMarginTop + kMarginBottom;
    needLayout = false;
    gridLaidOut_.reset();
    // The pass is recorded as complete when no cell was left at an old width. Otherwise the record
    // stays empty and the next pass goes through the grid again.
    if (everyCellLaidOut)
        gridLaidOut_ = GridLaidOut{size.width(), color, cellRows.size(), cols};
    calcHorizontalScroll();
}

// Horizontal scrolling.

void TableBlock::setHorizontalOffset(double value) {
    tableController.horizontalOffset = value;
    if (tableController.scrollJump)
        tableController.scrollJump(value);
}

// Keeps the offset between 0 and the part of the table that does not fit. With columns of 900 in a
// width of 600 an offset of 700 becomes 300; a table narrower than the block gets 0. The listener
// hears of it just when the value really changes, so calling this in each layout costs nothing.
void TableBlock::calcHorizontalScroll() {
    double offset = horizontalOffset();
    if (offset < 0)
        offset = 0;
    if (offset > tableRealWidth() - width)
        offset = std::max(0.0, tableRealWidth() - width);
    if (offset != horizontalOffset())
        setHorizontalOffset(offset);
}

// The step is added first and brought into range afterwards, so a caller may ask for more than
// there is. The caret is refreshed last because its rectangle contains the offset.
void TableBlock::scrollHorizontal(double dx) {
    tableController.horizontalOffset += dx;
    calcHorizontalScroll();
    if (tableController.scrollJump)
        tableController.scrollJump(horizontalOffset());
    controller->layoutCurrentBlock(*this);
    controller->refreshCursorPosition();
}

void TableBlock::scrollToCursorPosition(const CursorPosition &cursor) {
    if (cursor.textPosition)
        scrollToShowCellPosition(cursor.textPosition->offset);
}

// Scrolls by the least amount that shows the cell's column. A column as wide as the view or wider
// is left alone, since both its edges could not be shown and each call would move it again.
void TableBlock::scrollToShowCellPosition(int offset) {
    const int col = getColIndex(getRowIndex(offset), offset);
    if (col < 0 || col >= int(columnWidths.size()) || columnWidths[std::size_t(col)] >= width)
        return;
    const double left = columnLeft(col) - horizontalOffset();
    // Left of the view: a column at -30 is scrolled by -30 less the padding. Right of it: in a
    // width of 600 a column from 550 to 650 is scrolled by 50 plus the padding.
    if (left - kCellPadding < 0)
        scrollHorizontal(left - kCellPadding);
    else if (left + columnWidths[std::size_t(col)] > width - kCellPadding)
        scrollHorizontal(left + columnWidths[std::size_t(col)] - (width - kCellPadding));
}

// The strip at the bottom edge belongs to the scroll bar, so a press there is kept by the table,
// provided that there is something to scroll.
bool TableBlock::claimsPointer(QPointF point) const {
    return canScroll() && point.y() > height - kScrollStrip && point.y() < height;
}

// Hit tests, caret and selection.

std::optional<TextPosition> TableBlock::getPositionForOffset(QPointF point) const {
    if (isEmpty())
        return TextPosition{0, TextAffinity::downstream};
    // Infinity and NaN would make the comparisons below meaningless; they are taken as the end of
    // the table.
    if (!std::isfinite(point.x()) || !std::isfinite(point.y()))
        return TextPosition{length_, TextAffinity::downstream};
    const QPointF p = point + QPointF(horizontalOffset() - kMarginLeft, -kTopInset - kMarginTop);
    int row = rowCount() - 1;
    double rowTop = 0;
    double y = 0;
    for (int r = 0; r < rowCount(); ++r) {
        const double h = getRowHeight(r);
        // With rows of 30 and 40, a grid y of 35 is in row 1, whose top is 30. A y of 100 matches
        // no row, and the last pass of the loop leaves row 1 with its top at 30 as well. A
        // negative y falls into row 0.
        if (y + h > p.y()) {
            row = r;
            rowTop = y;
            break;
        }
        y += h;
        if (r == rowCount() - 1)
            rowTop = y - h;
    }
    int col = colCount() - 1;
    double colLeft = 0;
    double x = 0;
    for (int c = 0; c < int(columnWidths.size()); ++c) {
        const double w = columnWidths[std::size_t(c)];
        if (x + w > p.x()) {
            col = c;
            colLeft = x;
            break;
        }
        x += w;
        if (c == int(columnWidths.size()) - 1)
            colLeft = x - w;
    }
    // Before the first layout columnWidths is empty and the loop finds nothing, so the column is
    // held within the grid here.
    col = std::clamp(col, 0, colCount() - 1);
    TableBaseCell *cell = cellAt(row, col);
    if (!cell)
        return std::nullopt;
    const QPointF local = p - QPointF(colLeft, rowTop) - QPointF(kCellPadding, getCellRowTopOffset(row, col));
    const auto position = cell->block().getPositionForOffset(local);
    if (!position)
        return std::nullopt;
    return TextPosition{cell->offset + position->offset, position->affinity};
}

std::optional<QRectF> TableBlock::getCursorRect(TextPosition position) const {
    if (isEmpty())
        return std::nullopt;
    const int row = getRowIndex(position.offset);
    const int col = getColIndex(row, position.offset);
    TableBaseCell *cell = cellAt(row, col);
    if (!cell)
        return std::nullopt;
    const auto rect = cell->block().getCursorRect(TextPosition{position.offset - cell->offset, position.affinity});
    if (!rect)
        return std::nullopt;
    // The cell answers in its own coordinates. Its column, the padding and the sideways scroll,
    // and its row with the vertical centring, turn the rectangle into the table's.
    return rect->translated(columnLeft(col) + kCellPadding - horizontalOffset(), getRowTop(row) + getCellRowTopOffset(row, col));
}

// Visits the rectangle of cells that has a and b in opposite corners, in either order. For cells
// (0, 2) and (1, 0) that is rows 0 to 1 and columns 0 to 2. The optional init gets the corners
// before the first visit, so callers can size their tables there. An exception ends the walk and
// is logged, and the work done up to then stays.
void TableBlock::visitSelectCellWithRange(int a, int b, const std::function<void(int, int)> &visitor,
                                          const std::function<void(int, int, int, int)> &init) const {
    try {
        const int rowB = getRowIndex(b);
        const int colB = getColIndex(rowB, b);
        const int rowA = getRowIndex(a);
        const int colA = getColIndex(rowA, a);
        const int firstRow = std::min(rowA, rowB);
        const int lastRow = std::max(rowA, rowB);
        const int firstCol = std::min(colA, colB);
        const int lastCol = std::max(colA, colB);
        if (init)
            init(firstRow, firstCol, lastRow, lastCol);
        for (int r = firstRow; r <= lastRow; ++r)
            for (int c = firstCol; c <= lastCol; ++c)
                visitor(r, c);
    } catch (const std::exception &e) {
        tablePrintFailure("cell walk", e);
    }
}

std::vector<QRectF> TableBlock::getBoxesForSelection(TextPosition base, TextPosition extent) const {
    std::vector<QRectF> boxes;
    if (isEmpty())
        return boxes;
    const int start = std::min(base.offset, extent.offset);
    const int end = std::max(base.offset, extent.offset);
    std::vector<double> rowTops;
    std::vector<double> colLefts;
    visitSelectCellWithRange(
        end, start,
        [&](int r, int c) {
            TableBaseCell *cell = cellAt(r, c);
            if (!cell)
                return;
            const int o = cell->offset;
            const int n = cell->block().length();
            // The rectangle can hold cells outside the flat range. For a selection from cell (0,
            // 2) to cell (1, 0) it also has (0, 0), before the start, and (1, 2), after the end;
            // both are passed over.
            if (o + n < start || o >= end)
                return;
            // Cuts the range to the cell and makes it local. For a cell at 4 of length 5, the
            // range 2 to 7 becomes 0 to 3.
            const int from = std::max(start - o, 0);
            const int to = std::min(end - o, n);
            const double dx = colLefts[std::size_t(c)] + kCellPadding - horizontalOffset();
            const double dy = rowTops[std::size_t(r)] + getCellRowTopOffset(r, c);
            for (const QRectF &box : cell->block().getBoxesForSelection(TextPosition{from}, TextPosition{to}))
                boxes.push_back(box.translated(dx, dy));
        },
        [&](int, int, int lastRow, int lastCol) {
            // Row tops and column lefts are added up once for the whole walk, as calling getRowTop
            // and columnLeft for each cell would add the same sizes again and again. Entries run
            // from 0, not from the first selected row, so that r and c index them directly.
            rowTops.assign(std::size_t(lastRow) + 1, kTopInset);
            for (int i = 1; i <= lastRow; ++i)
                rowTops[std::size_t(i)] = rowTops[std::size_t(i) - 1] +
                                          (i - 1 < int(rowHeights.size()) ? rowHeights[std::size_t(i) - 1] : kMinRowHeight);
            colLefts.assign(std::size_t(lastCol) + 1, kMarginLeft);
            for (int j = 1; j <= lastCol; ++j)
                colLefts[std::size_t(j)] = colLefts[std::size_t(j) - 1] +
                                           (j - 1 < int(columnWidths.size()) ? columnWidths[std::size_t(j) - 1] : 0);
        });
    return boxes;
}

// A word never reaches over a cell's edge, because the cell alone is asked. Its local range is
// moved back by the cell's offset.
std::optional<TextRange> TableBlock::getWordBoundary(TextPosition position) const {
    TableBaseCell *cell = isEmpty() ? nullptr : getCell(position.offset);
    if (!cell)
        return std::nullopt;
    const auto range = cell->block().getWordBoundary(TextPosition{position.offset - cell->offset, position.affinity});
    if (!range)
        return std::nullopt;
    return TextRange{range->start + cell->offset, range->end + cell->offset};
}

std::optional<TextRange> TableBlock::getLineBoundary(TextPosition position) const {
    TableBaseCell *cell = isEmpty() ? nullptr : getCell(position.offset);
    if (!cell)
        return std::nullopt;
    const auto range = cell->block().getLineBoundary(TextPosition{position.offset - cell->offset, position.affinity});
    if (!range)
        return std::nullopt;
    return TextRange{range->start + cell->offset, range->end + cell->offset};
}

// Builds a text in which an index equals a flat offset, as long as a text cell's positionText is
// as long as its length. The newline takes the one place calcLength leaves between cells, and a
// picture takes one character: "abc", an empty cell and a picture give the picture index 5, which
// is also its offset.
QString TableBlock::positionText() const {
    QString out;
    bool first = true;
    for (const auto &row : cellRows)
        for (const auto &cell : row) {
            if (!first)
                out += u'\n';
            first = false;
            if (cell->isTextCell())
                out += cell->block().positionText();
            else
                out += QChar(0xFFFC);
        }
    return out;
}

// Empty unless the caret is in this very table and has a text position, so callers may use
// textPosition without another test.
std::optional<CursorPosition> TableBlock::caret() const {
    const auto &c = controller->cursorState.cursorPosition();
    if (!c || c->block.get() != this || !c->textPosition)
        return std::nullopt;
    return c;
}

// Does not ask which block the caret is in; nextTable has already done so through caret() when it
// comes here by way of addRowOnNext.
int TableBlock::getCursorTextOffset() const {
    const auto &c = controller->cursorState.cursorPosition();
    return c && c->textPosition ? c->textPosition->offset : 0;
}

// Caret moves.

void TableBlock::moveToLine(ZorvBlock &target, const QRectF &rect) {
    // The block itself answers for the point at the remembered x on that line.
    const auto position = target.getPositionForOffset(QPointF(controller->cursorRecord.cursorX, rect.center().y()));
    if (!position)
        return;
    CursorPosition moved = target.getCursorPosition(*position);
    controller->toPosition(moved, false);
}

// The line range stays local to the cell, unlike that of getLineBoundary on the table. So a start
// of 0 means the cell's first line, and a value of -1 from the cell can still be recognised.
std::optional<TableBlock::CaretLine> TableBlock::caretLine() const {
    const auto c = caret();
    if (!c)
        return std::nullopt;
    const int flat = c->textPosition->offset;
    TableBaseCell *cell = getCell(flat);
    if (!cell)
        return std::nullopt;
    const int row = getRowIndex(flat);
    const auto line = cell->block().getLineBoundary(TextPosition{flat - cell->offset, c->textPosition->affinity});
    if (!line)
        return std::nullopt;
    return CaretLine{cell, row, getColIndex(row, flat), *line};
}

// Goes up a line within the cell, then to the last line of the cell above, then to the last line
// of the block before the table. It returns true even when nothing moved, so the key counts as
// handled.
bool TableBlock::toUp() {
    const auto at = caretLine();
    if (!at)
        return true;
    TableBaseCell *cell = at->cell;
    const int row = at->row;
    const int col = at->col;
    const TextRange *line = &at->line;
    if (line->start != 0 && line->start != -1) {
        // The position just before this line's start is on the line above, so asking for its
        // boundary gives that line. A start of -1 is read as 0.
        const auto previous = cell->block().getLineBoundary(TextPosition{line->start - 1, TextAffinity::downstream});
        if (!previous) {
            controller->scrollToCursorPosition();
            return true;
        }
        const int s = previous->start == -1 ? 0 : previous->start;
        const auto rect = getCursorRect(TextPosition{cell->offset + s, TextAffinity::downstream});
        if (!rect)
            controller->scrollToCursorPosition();
        else
            moveToLine(*this, *rect);
        return true;
    }
    if (row == 0) {
        // In the top row the way leads out of the table. The first block of the document has
        // nothing before it, so the caret stays and is just scrolled into view.
        const int index = controller->blockManager.indexOfBlockByBlock(*this);
        if (index > 0) {
            ZorvBlock &before = *controller->blockManager.blocks[std::size_t(index - 1)];
            if (const auto last = before.getLineBoundary(TextPosition{before.length(), TextAffinity::downstream})) {
                const int s = last->start == -1 ? 0 : last->start;
                if (const auto rect = before.getCursorRect(TextPosition{s, TextAffinity::downstream}))
                    moveToLine(before, *rect);
            }
        }
        controller->scrollToCursorPosition();
        return true;
    }
    TableBaseCell *above = cellAt(row - 1, col);
    const auto last = above ? above->block().getLineBoundary(TextPosition{above->block().length(), TextAffinity::downstream})
                            : std::nullopt;
    if (!last) {
        controller->scrollToCursorPosition();
        return true;
    }
    // The last line of the cell above is found by asking for the line at its end; its start, moved
    // by that cell's offset, gives the rectangle whose y is used.
    const auto rect = getCursorRect(TextPosition{above->offset + (last->start == -1 ? 0 : last->start), TextAffinity::downstream});
    if (!rect)
        controller->scrollToCursorPosition();
    else
        moveToLine(*this, *rect);
    return true;
}

bool TableBlock::toDown() {
    const auto at = caretLine();
    if (!at)
        return true;
    TableBaseCell *cell = at->cell;
    const int row = at->row;
    const int col = at->col;
    const int n = cell->block().length();
    const TextRange *line = &at->line;
    ZorvBlock *target = nullptr;
    std::optional<QRectF> rect;
    if (line->end == n || line->end == -1 || row == rowCount() - 1) {
        if (row == rowCount() - 1) {
            const int index = controller->blockManager.indexOfBlock(top);
            if (index + 1 >= controller->blockManager.count())
                return true;
            ZorvBlock &next = *controller->blockManager.blocks[std::size_t(index + 1)];
            const auto first = next.getLineBoundary(TextPosition{0, TextAffinity::downstream});
            if (!first)
                return true;
            target = &next;
            rect = next.getCursorRect(TextPosition{first->start == -1 ? 0 : first->start, TextAffinity::downstream});
        } else {
            TableBaseCell *below = cellAt(row + 1, col);
            const auto first = below ? below->block().getLineBoundary(TextPosition{0, TextAffinity::downstream}) : std::nullopt;
            if (!first)
                return true;
            target = this;
            rect = getCursorRect(TextPosition{below->offset + (first->start == -1 ? 0 : first->start), TextAffinity::downstream});
        }
    } else {
        const auto next = cell->block().getLineBoundary(TextPosition{line->end + 1, TextAffinity::downstream});
        if (!next)
            return true;
        target = this;
        rect = getCursorRect(TextPosition{cell->offset + (next->start == -1 ? 0 : next->start), TextAffinity::downstream});
    }
    // The branches above just choose a block and a caret rectangle on the wanted line. The move
    // happens here, and not at all if either is missing.
    if (target && rect)
        moveToLine(*target, *rect);
    return true;
}

void TableBlock::addRowOnNext() {
    const int row = getRowIndex(getCursorTextOffset());
    if (row < 0 || row >= rowCount())
        return;
    // Rows are inserted by the YsEditController alone. With another controller nothing is added,
    // and nextTable then finds no cell to go to and stops.
    if (auto *ys = dynamic_cast<YsEditController *>(controller))
        ys->insertRow(*this, row + 1);
}

// Goes to the next cell in reading order and selects its content. In a table of three columns cell
// (0, 2) leads to (1, 0); from the very last cell a new row is added first.
void TableBlock::nextTable() {
    const auto c = caret();
    if (!c)
        return;
    const int flat = c->textPosition->offset;
    int row = getRowIndex(flat);
    int col = getColIndex(row, flat) + 1;
    if (col >= colCount()) {
        ++row;
        col = 0;
    }
    bool added = false;
    if (row >= rowCount()) {
        addRowOnNext();
        added = true;
    }
    // The new row reached this table while the row went in; the block may stand elsewhere
    // now, so it is found again.
    TableBaseCell *target = cellAt(row, col);
    if (!target)
        return;
    const int o = target->offset;
    const int n = target->block().length();
    // Holds the table until the method ends, as moving the caret and setting the selection run
    // code of the controller while this object is still in use.
    auto self = std::static_pointer_cast<TableBlock>(shared_from_this());
    CursorPosition end = getCursorPosition(TextPosition{o + n, TextAffinity::downstream});
    controller->toPosition(end, true);
    controller->setSelection(getCursorPosition(TextPosition{o, TextAffinity::downstream}), end);
    controller->refreshCursorPosition();
    if (added)
        if (auto *ys = dynamic_cast<YsEditController *>(controller))
            ys->record();
}

bool TableBlock::isSelectAllInBlock() const { return controller->selectState.selectLength() < length_; }

// Selects the cell the caret is in. If at least that much is selected already it returns false,
// which leaves it to the caller to select more. In an empty cell the length is 0, so the answer is
// false at once.
bool TableBlock::selectAll() {
    const auto c = caret();
    if (!c)
        return false;
    TableBaseCell *cell = getCell(c->textPosition->offset);
    if (!cell)
        return false;
    const int n = cell->block().length();
    if (controller->selectState.selectLength() >= n)
        return false;
    controller->setSelection(getCursorPosition(TextPosition{cell->offset, TextAffinity::downstream}),
                             getCursorPosition(TextPosition{cell->offset + n, TextAffinity::downstream}));
    return true;
}

// Editing.

void TableBlock::inputText(const QString &text, bool) {
    if (isEmpty())
        return;
    const auto c = caret();
    if (!c)
        return;
    if (TableBaseCell *cell = getCell(c->textPosition->offset))
        cell->inputCellText(TextPosition{c->textPosition->offset - cell->offset, c->textPosition->affinity}, text);
}

// Empties the covered part of each cell in the selected rectangle but never joins cells. With
// cells at 0 and 4 of lengths 3 and 5, the range 2 to 6 takes 2 to 3 from the first and 0 to 2
// from the second; the step between them at 3 stays.
void TableBlock::deleteRange(int start, int end) {
    if (isEmpty())
        return;
    visitSelectCellWithRange(end, start, [&](int r, int c) {
        TableBaseCell *cell = cellAt(r, c);
        if (!cell)
            return;
        // These offsets are the ones from before the deletion, just like start and end. That is
        // why calcLength waits until the walk is over: numbering again in between would shift the
        // cells still to come.
        const int o = cell->offset;
        const int n = cell->block().length();
        if (o + n < start || o >= end)
            return;
        cell->block().deleteRange(std::max(start - o, 0), std::min(end - o, n));
        cell->block().needLayout = true;
        // The content is narrower now, so the column's natural width has to be measured again.
        cell->originWidth.reset();
    });
    resetEmptyCellToTextElement();
    calcLength();
    needLayout = true;
}

// Turns emptied cells that are not texts into empty text cells, so that one can type there. The
// element in the document's row is replaced along with the cell, to keep the two of the same kind;
// a place that row does not have is skipped.
void TableBlock::resetEmptyCellToTextElement() {
    for (std::size_t r = 0; r < cellRows.size(); ++r)
        for (std::size_t c = 0; c < cellRows[r].size(); ++c) {
            TableCellPtr &cell = cellRows[r][c];
            if (cell->isTextCell() || !cell->block().isEmpty())
                continue;
            if (element_->rows && r < element_->rows->size() && c < (*element_->rows)[r].size())
                (*element_->rows)[r][c] = std::make_unique<ZovTextElement>();
            cell = makeCell(nullptr);
        }
}

// A range within one cell gives a copy of that cell's content alone, so text copied there is
// pasted as text. A range over several cells gives a table made of the selected rectangle.
std::unique_ptr<ZovElement> TableBlock::copyElement(TextPosition start, TextPosition end) const {
    const int a = std::min(start.offset, end.offset);
    const int b = std::max(start.offset, end.offset);
    if (isEmpty())
        return std::make_unique<ZovTableElement>(std::vector<TableRow>());
    const int rowA = getRowIndex(a);
    const int colA = getColIndex(rowA, a);
    const int rowB = getRowIndex(b);
    const int colB = getColIndex(rowB, b);
    if (rowA == rowB && colA == colB) {
        TableBaseCell *cell = cellAt(rowA, colA);
        return cell->block().copyElement(TextPosition{a - cell->offset, start.affinity}, TextPosition{b - cell->offset, end.affinity});
    }
    std::vector<TableRow> rows;
    int firstRow = 0;
    visitSelectCellWithRange(
        b, a,
        [&](int r, int c) {
            TableBaseCell *cell = cellAt(r, c);
            if (!cell)
                return;
            const int o = cell->offset;
            const int n = cell->block().length();
            const int e = std::min(o + n, b);
            const int d = std::max(o, a);
            // A cell that merely touches the range at its edge has e equal to d and is still
            // copied, as an empty element, which keeps its column in the result. A cell wholly
            // outside is left out without a gap, so a row can come out shorter.
            if (e < d)
                return;
            rows[std::size_t(r - firstRow)].push_back(cell->block().copyElement(TextPosition{d - o}, TextPosition{e - o}));
        },
        [&](int r0, int, int r1, int) {
            // The visitor writes into rows by index, so they have to exist before the first visit.
            // Rows count from the top of the rectangle, hence the shift by firstRow.
            firstRow = r0;
            rows.resize(std::size_t(r1 - r0 + 1));
        });
    return std::make_unique<ZovTableElement>(std::move(rows));
}

// Goes by the flat range and not by the rectangle: cells between the two ends are visited in all
// columns. For a cell at 4 of length 5, the range 6 to 20 gives the local part 2 to 5. Cells with
// an empty part are passed over.
void TableBlock::visitElement(TextPosition start, TextPosition end, const std::function<void(ZorvBlock &, ZovElement &)> &visitor) {
    const int from = std::min(start.offset, end.offset);
    const int to = std::max(start.offset, end.offset);
    for (auto &row : cellRows)
        for (auto &cell : row) {
            const int o = cell->offset;
            const int e = std::min(cell->block().length(), to - o);
            if (e < 0)
                continue;
            const int s = std::max(from - o, 0);
            if (s < e)
                cell->block().visitElement(TextPosition{s}, TextPosition{e}, visitor);
        }
}

std::optional<BlockLink> TableBlock::getLink(TextPosition position) {
    TableBaseCell *cell = getCell(position.offset);
    if (!cell || !cell->isTextCell())
        return std::nullopt;
    auto link = static_cast<TextTableCell &>(cell->block()).getLink(TextPosition{position.offset - cell->offset, TextAffinity::downstream});
    if (!link)
        return std::nullopt;
    // The link is handed out as one of the table, with a flat offset, so that callers need not
    // know about cells.
    link->block = shared_from_this();
    link->offset += cell->offset;
    return link;
}

// A link can be made just inside one text cell, so both ends must be in the same row and column.
bool TableBlock::isShowLink(int a, int b) const {
    const int rowA = getRowIndex(a);
    const int rowB = getRowIndex(b);
    if (rowA != rowB || getColIndex(rowA, a) != getColIndex(rowB, b))
        return false;
    TableBaseCell *cell = cellAt(rowA, getColIndex(rowA, a));
    return cell && cell->isTextCell();
}

// Counts again the text of one cell after its element was changed from outside. The starts of the
// cells are set in calcLength, not here.
void TableBlock::calcElementLength(TextPosition position) {
    TableBaseCell *cell = getCell(position.offset);
    if (!cell || !cell->isTextCell())
        return;
    static_cast<TextTableCell &>(cell->block()).textElement().calcLength();
    cell->block().needLayout = true;
}

// Says which text cell a point hits and where in it. The nearest cell is found first and the point
// is then made local to it, so a point outside the grid can give a local point outside the cell;
// callers test it against what they look for.
std::optional<TableBlock::TextCellHit> TableBlock::textCellAt(QPointF point) const {
    const auto position = getPositionForOffset(point);
    if (!position || isEmpty())
        return std::nullopt;
    const int row = getRowIndex(position->offset);
    const int col = getColIndex(row, position->offset);
    auto *cell = dynamic_cast<TextTableCell *>(cellAt(row, col));
    if (!cell)
        return std::nullopt;
    const QPointF local = point - QPointF(columnLeft(col) + kCellPadding - horizontalOffset(), getRowTop(row) + getCellRowTopOffset(row, col));
    return TextCellHit{cell, row, col, local};
}

bool TableBlock::tapFormula(QPointF point) {
    const std::optional<TextCellHit> hit = textCellAt(point);
    return hit && hit->cell->editFormulaAt(hit->local);
}

bool TableBlock::tapCheckBox(QPointF point) {
    const std::optional<TextCellHit> hit = textCellAt(point);
    const auto box = hit ? hit->cell->checkBox() : std::nullopt;
    // The box takes taps 4 further out on each side, so the mark of 16 reacts on an area of 24 by
    // 24.
    if (!box || !box->adjusted(-4, -4, 4, 4).contains(hit->local))
        return false;
    // A read-only editor changes nothing; the tap is still the check mark's.
    if (!controller->editable)
        return true;
    if (auto *ys = dynamic_cast<YsEditController *>(controller))
        ys->changeTableCellChecked(*this, hit->row, hit->col, !hit->cell->textElement().checked.value_or(false));
    return true;
}

// The view.

const QColor &TableBlock::lineColor() {
    static const QColor color = QColor::fromRgba(0xFFC8C8C8);
    return color;
}

const QColor &TableBlock::shadeColor() {
    static const QColor color = QColor::fromRgba(0x1A9E9E9E);
    return color;
}

// Tests a box against the viewport grown by half its size on each side. For a view of 800 by 600
// that is x from -400 to 1200 and y from -300 to 900, so cells are ready a little before they
// scroll in.
bool TableBlock::isCellVision(QPointF origin, QSizeF size) const {
    const double w = controller->viewWidth;
    const double h = controller->viewHeight;
    const QRectF area(-w / 2, -h / 2, 2 * w, 2 * h);
    // In viewport terms: the block's top less the scroll offset.
    const double y = origin.y() + top - controller->scrollOffset();
    const double x = origin.x();
    // A NaN passes each test, so a box whose place is unknown is shown instead of being lost.
    auto passes = [](double a, double b) { return std::isnan(a) || std::isnan(b) || a > b; };
    return passes(x + size.width(), area.left()) && passes(area.right(), x) && passes(y + size.height(), area.top()) &&
           passes(area.bottom(), y);
}

// Lists what paint has to draw, in the block's coordinates with the sideways scroll applied. If
// the stored sizes do not match the grid, as after a new element and before its layout, the result
// is empty: the sizes are read by index below.
TableBlock::ScrollContent TableBlock::buildScrollContent() const {
    ScrollContent content;
    if (cellRows.empty() || rowHeights.size() != cellRows.size() || columnWidths.size() != std::size_t(colCount()))
        return content;
    double a = kTopInset;
    for (int i = 0; i < rowCount(); ++i) {
        const double rowHeight = rowHeights[std::size_t(i)];
        // Rows wholly above or below the grown viewport are passed over at once.
        if (!isCellVision(QPointF(kMarginLeft, a), QSizeF(std::numeric_limits<double>::max() / 4, rowHeight))) {
            a += rowHeight;
            continue;
        }
        // Backgrounds and column lines move with the scroll. Row lines do not, since they span the
        // visible width in any case.
        double x = kMarginLeft - horizontalOffset();
        for (int j = 0; j < colCount(); ++j) {
            const double w = columnWidths[std::size_t(j)];
            if (isCellVision(QPointF(x, a), QSizeF(w, rowHeight))) {
                TableBaseCell *cell = cellAt(i, j);
                ShownCell shown;
                shown.cell = cell;
                shown.row = i;
                shown.col = j;
                shown.background = QRectF(x, a, w, rowHeight);
                // Rows count from 0, so the first, the third and so on are shaded.
                shown.shaded = i % 2 == 0;
                const ZorvBlock &b = cell->block();
                shown.content = QRectF(x + kCellPadding, a + getCellRowTopOffset(i, j), std::max(b.width, kCellMinWidth),
                                       std::max(b.height, kCellMinHeight));
                content.cells.push_back(shown);
            }
            x += w;
        }
        a += rowHeight;
    }
    double y = kTopInset;
    const double lineWidth = width - kMarginLeft - kMarginRight;
    for (int i = 0; i < rowCount(); ++i) {
        content.rowLines.emplace_back(kMarginLeft, y - 1, lineWidth, 1);
        y += rowHeights[std::size_t(i)];
    }
    content.rowLines.emplace_back(kMarginLeft, y - 1, lineWidth, 1);
    const double lineHeight = height - kMarginTop - kMarginBottom - kTopInset;
    double x = kMarginLeft - horizontalOffset();
    for (int j = 0; j < colCount(); ++j) {
        content.colLines.emplace_back(x, kTopInset, 1, lineHeight);
        x += columnWidths[std::size_t(j)];
    }
    // The last line is drawn one unit inside the right edge; the others start at the left edge of
    // their column.
    content.colLines.emplace_back(x - 1, kTopInset, 1, lineHeight);
    return content;
}

// Draws the shading first, then the cells, then the grid lines, so that the lines stay visible
// over the content.
void TableBlock::paint(QPainter &painter) const {
    const ScrollContent content = buildScrollContent();
    // Only the part on the painted device is drawn: a long table's lines and shading reach far
    // beyond the viewport.
    QRectF visible(kMarginLeft, 0, std::max(0.0, contentWidth()), height);
    if (painter.device()) {
        bool invertible = false;
        // Maps the device's area back into the block's coordinates. A transform that cannot be
        // inverted gives no such area, and the whole table then counts as visible.
        const QTransform back = painter.transform().inverted(&invertible);
        if (invertible)
            visible = visible.intersected(back.mapRect(QRectF(0, 0, painter.device()->width(), painter.device()->height())));
    }
    if (visible.isEmpty())
        return;
    painter.save();
    // Grid lines and shading are whole pixels; aliased fills stay on this thread.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setClipRect(visible, Qt::IntersectClip);
    auto fill = [&](const QRectF &box, const QColor &color) {
        const QRectF part = box.intersected(visible);
        if (!part.isEmpty())
            painter.fillRect(part, color);
    };
    // One shaded band per row across its shown cells.
    QRectF band;
    int bandRow = -1;
    for (const ShownCell &shown : content.cells) {
        if (!shown.shaded)
            continue;
        // A new row closes the band of the one before. The first time there is none yet, and fill
        // ignores the empty rectangle. The colour is translucent, so joining the cells also avoids
        // darker seams where two fills would overlap.
        if (shown.row != bandRow) {
            fill(band, shadeColor());
            band = shown.background;
            bandRow = shown.row;
        } else {
            band = band.united(shown.background);
        }
    }
    // The loop draws a band when the next one begins, so the last one is still open here.
    fill(band, shadeColor());
    for (const ShownCell &shown : content.cells) {
        if (!shown.background.intersects(visible))
            continue;
        painter.save();
        // A cell paints from its own origin. The save and restore around it keep its shift and its
        // painter settings from reaching the next cell.
        painter.translate(shown.content.topLeft());
        painter.setRenderHint(QPainter::Antialiasing, true);
        shown.cell->block().paint(painter);
        painter.restore();
    }
    for (const QRectF &line : content.rowLines)
        fill(line, lineColor());
    for (const QRectF &line : content.colLines)
        fill(line, lineColor());
    painter.restore();
}

// Collects the views of the picture cells and adds the table's own: a toolbar while the caret is
// in an editable table, and a scroll bar while the table is wider than its space. All are in view
// coordinates.
std::vector<PopupPositionWidget> TableBlock::buildFloatWidgets() const {
    std::vector<PopupPositionWidget> views;
    for (const auto &row : cellRows)
        for (const auto &cell : row)
            if (!cell->isTextCell())
                for (PopupPositionWidget &view : cell->block().buildFloatWidgets())
                    views.push_back(std::move(view));
    const QMarginsF padding = controller->padding();
    const double blockTop = top - controller->scrollOffset() + padding.top();
    // The views carry the table as a plain number, which does not keep it alive.
    const QVariant self = QVariant::fromValue(quintptr(this));
    if (caret() && controller->editable) {
        PopupPositionWidget bar;
        bar.key = kToolbarKey;
        bar.left = padding.left();
        bar.right = padding.left() + controller->blockMaxWidth();
        bar.top = blockTop + kMarginTop - kTopInset;
        bar.height = 24;
        bar.child = self;
        views.push_back(bar);
    }
    if (canScroll()) {
        PopupPositionWidget bar;
        // Several tables can show a scroll bar at once, so the key holds the table's address. The
        // toolbar needs no such part, since the caret is in one table at a time.
        bar.key = kScrollBarKey + QStringLiteral(":") + QString::number(quintptr(this), 16);
        bar.left = padding.left() + kMarginLeft;
        bar.width = std::max(0.0, contentWidth());
        bar.top = blockTop + height - kScrollStrip;
        bar.height = kScrollStrip;
        bar.child = self;
        views.push_back(bar);
    }
    return views;
}

} // namespace zorv::editor
