/*
 * Turns an intent or a finished resize aimed at a block index into at most one controller command,
 * or into text for the clipboard. The index is looked up in the current document first, so a
 * request whose index no longer has a block ends early. A move runs in three steps:
 * blockMoveRangeFor picks the blocks, resolveMoveBlockInsertionIndex picks the boundary, and
 * moveBlockRangeToInsertionBoundary checks both and sends the command. Media sizes go through
 * availableMediaContentWidth and MediaDisplayMetrics, so the stored height follows from the
 * clamped width. Nodes are read, not changed in place; edits go through p.settings.controller,
 * which must be set.
 */
#include "widgets/block_actions.h"

#include "widgets/editor_clipboard_actions.h"
#include "widgets/media/media_display_metrics.h"
#include "widgets/row/row_chrome_rules.h"
#include "widgets/zorv_rich_text_editor_p.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/controller/zorv_outline_controller.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/table_model.h"
#include "zorv_richtext/widgets/object_block_action.h"
#include "zorvline_shared/fire_and_forget.h"

#include <cmath>

namespace zorv::richtext {

namespace {

// Empty text leaves the clipboard as it was instead of clearing it. Nothing waits for the copy to
// finish, so callers get no word of its outcome.
void copyTextOf(ZorvRichTextEditor::Private &p, const QString &text) {
    if (text.isEmpty() || !p.clipboard)
        return;
    fireAndForget(p.clipboard->copyTextToClipboard(text));
}

bool isMediaBlock(const BlockNode &block) { return block.as<ImageBlockNode>() || block.as<VideoBlockNode>(); }

// NaN, infinity, zero and negative sizes count as no size at all, the same as an empty optional.
std::optional<double> positiveFinite(std::optional<double> value) {
    if (value && std::isfinite(*value) && *value > 0)
        return value;
    return std::nullopt;
}

// A stored size within half a pixel of the new one keeps the document (and the history) as it is.
bool sameShownSize(std::optional<double> shownWidth, std::optional<double> shownHeight, double width, double height) {
    // Both sides must be stored and usable, otherwise the sizes differ and the caller writes. With
    // 320 x 180 stored, 320.4 x 180.2 is the same size, while 320.5 x 180 is not, because the
    // comparison is strict.
    const std::optional<double> w = positiveFinite(shownWidth);
    const std::optional<double> h = positiveFinite(shownHeight);
    return w && h && std::abs(*w - width) < 0.5 && std::abs(*h - height) < 0.5;
}

// Works in turns with copyBlockWithFreshIds, which handles the blocks inside the cell, so a table
// nested in a cell gets new ids at every depth. Null entries among the nested blocks are left out
// of the copy.
TableCellPtr copyCellWithFreshIds(const TableCellNode &cell, const std::function<QString()> &nextId) {
    TableCellNode::Fields fields = cell.fields();
    // The cell takes its id before its blocks take theirs.
    fields.id = nextId();
    std::vector<BlockPtr> blocks;
    blocks.reserve(size_t(cell.blocks().size()));
    for (const BlockPtr &block : cell.blocks())
        if (block)
            blocks.push_back(copyBlockWithFreshIds(*block, nextId));
    fields.blocks = BlockVector(std::move(blocks));
    // Span, header flag, background, covered flag and the cell's own alignment stay.
    return TableCellNode::create(std::move(fields));
}

// Width and height travel in one command, so one edit covers both. The image flag chooses the
// command type and has to match the block at the index; nothing is checked here.
void setMediaShownSize(ZorvRichTextEditor::Private &p, int blockIndex, bool image, double width, double height) {
    ZorvRichTextController &controller = *p.settings.controller;
    if (image) {
        UpdateImageBlockCommand::Fields fields;
        fields.showWidth = width;
        fields.showHeight = height;
        controller.updateImageBlock(blockIndex, fields);
    } else {
        UpdateVideoBlockCommand::Fields fields;
        fields.showWidth = width;
        fields.showHeight = height;
        controller.updateVideoBlock(blockIndex, fields);
    }
}

// The range is worked out from the document as it is now, not taken from the intent. A drop
// request in the intent's value decides the target and the direction is then ignored; without one,
// down picks the side.
void moveBlockFromIntent(ZorvRichTextEditor::Private &p, const ObjectBlockActionIntent &intent, bool down) {
    const std::optional<BlockMoveRange> range = blockMoveRangeFor(p, intent.blockIndex);
    if (!range)
        return;
    const int count = p.settings.controller->document()->blockCount();
    if (const std::optional<int> boundary = resolveMoveBlockInsertionIndex(intent, count, down, *range))
        moveBlockRangeToInsertionBoundary(p, *range, *boundary);
}

// When the row has no usable width, the requested width also serves as the available one. The
// height is computed from the clamped width, not the requested one, so the stored pair belongs
// together.
void setDisplayWidth(ZorvRichTextEditor::Private &p, const BlockPtr &block, int blockIndex, double requested) {
    const double available = availableMediaContentWidth(p, *block, blockIndex).value_or(requested);
    if (const auto *image = block->as<ImageBlockNode>()) {
        const MediaDisplayMetrics metrics = MediaDisplayMetrics::resolveImage(*image, available);
        const double width = metrics.clampWidth(requested);
        setMediaShownSize(p, blockIndex, true, width, metrics.heightForWidth(width));
    } else if (const auto *video = block->as<VideoBlockNode>()) {
        const MediaDisplayMetrics metrics = MediaDisplayMetrics::resolveVideo(*video, available);
        const double width = metrics.clampWidth(requested);
        setMediaShownSize(p, blockIndex, false, width, metrics.heightForWidth(width));
    }
}

void setAlignmentFromIntent(ZorvRichTextEditor::Private &p, const BlockPtr &block, int blockIndex,
                            const ObjectBlockActionIntent &intent) {
    // Stays empty when the intent carries no value, and the empty alignment is still sent to the
    // controller. A string must match one of the three names exactly, so "Left" does nothing.
    std::optional<QString> alignment;
    if (const QString *text = std::get_if<QString>(&intent.value)) {
        if (*text != QLatin1String("left") && *text != QLatin1String("center") && *text != QLatin1String("right"))
            return;
        alignment = *text;
    } else if (!std::holds_alternative<std::monostate>(intent.value)) {
        // A value of another kind, such as a number, is ignored and not treated as an empty
        // alignment.
        return;
    }
    // The command acts on a selection, so one is built for this block; the user's current
    // selection plays no part in the choice.
    p.settings.controller->setAlignment(alignment, p.selectionForBlock(block, blockIndex));
}

// A failed file keeps the message it already has and gets the general text only when it has none.
// The other statuses send an empty error along with the new status.
void markFile(ZorvRichTextEditor::Private &p, const FileBlockNode &file, int blockIndex, FileUploadStatus status) {
    QString error;
    if (status == FileUploadStatus::failed)
        error = file.uploadError.isEmpty() ? QStringLiteral("Upload failed") : file.uploadError;
    p.settings.controller->updateFileBlock(blockIndex, error, status);
}

} // namespace

void handleObjectBlockAction(ZorvRichTextEditor::Private &p, const ObjectBlockActionIntent &intent) {
    // Checked before the settings and the block lookup are touched.
    if (p.disposed)
        return;
    const int index = intent.blockIndex;
    const BlockPtr block = p.blockAt(index);
    if (!block)
        return;
    // Read-only mode stops the edits below case by case; the two copy actions don't ask for it and
    // keep working.
    const bool readOnly = p.settings.readOnly;
    ZorvRichTextController &controller = *p.settings.controller;
    const bool image = block->as<ImageBlockNode>() != nullptr;
    switch (intent.action) {
    case ObjectBlockAction::copyContent:
        copyTextOf(p, block->plainText());
        return;
    case ObjectBlockAction::copyReference:
        // Media blocks copy nothing here, although objectBlockReference can label them.
        if (!isMediaBlock(*block))
            copyTextOf(p, objectBlockReference(*block));
        return;
    case ObjectBlockAction::duplicate: {
        if (readOnly || image)
            return;
        // Copies this block alone: a duplicated heading does not bring its section, unlike a move.
        // An image on its own is refused above, but one inside a table cell is copied with the
        // table.
        const BlockPtr copy = copyBlockWithFreshIds(*block, [&p] { return p.nextBlockId(); });
        // The selection is built for the place the copy will have. Duplicating block 3 inserts at
        // 4 and selects the copy at 4.
        controller.insertBlocks({copy}, index + 1, p.selectionForBlock(copy, index + 1));
        return;
    }
    case ObjectBlockAction::moveUp:
    case ObjectBlockAction::moveDown:
        if (!readOnly)
            moveBlockFromIntent(p, intent, intent.action == ObjectBlockAction::moveDown);
        return;
    case ObjectBlockAction::delete_:
        if (!readOnly)
            deleteBlock(p, index);
        return;
    case ObjectBlockAction::resetImageSize:
        if (readOnly)
            return;
        if (image) {
            UpdateImageBlockCommand::Fields fields;
            // Removing a stored size is asked for with these flags, not by sending a width of
            // zero; both sides go together.
            fields.clearShowWidth = fields.clearShowHeight = true;
            controller.updateImageBlock(index, fields);
        } else if (block->as<VideoBlockNode>()) {
            UpdateVideoBlockCommand::Fields fields;
            fields.clearShowWidth = fields.clearShowHeight = true;
            controller.updateVideoBlock(index, fields);
        }
        return;
    case ObjectBlockAction::setImageDisplayWidth: {
        // Null when the value holds something other than a double, so the pointer test has to come
        // before the reads of *width.
        const double *width = std::get_if<double>(&intent.value);
        if (readOnly || !width || !std::isfinite(*width) || *width <= 0 || !isMediaBlock(*block))
            return;
        setDisplayWidth(p, block, index, *width);
        return;
    }
    case ObjectBlockAction::setImageBlockAlignment:
        if (!readOnly && isMediaBlock(*block))
            setAlignmentFromIntent(p, block, index, intent);
        return;
    case ObjectBlockAction::markFileUploading:
    case ObjectBlockAction::markFileUploaded:
    case ObjectBlockAction::markFileFailed: {
        const auto *file = block->as<FileBlockNode>();
        if (readOnly || !file)
            return;
        // The last branch stands for markFileFailed only because the case labels admit just three
        // actions. A fourth label here would need its own branch, or it would mark the file as
        // failed.
        const FileUploadStatus status = intent.action == ObjectBlockAction::markFileUploading ? FileUploadStatus::uploading
                                        : intent.action == ObjectBlockAction::markFileUploaded
                                            ? FileUploadStatus::uploaded
                                            : FileUploadStatus::failed;
        markFile(p, *file, index, status);
        return;
    }
    }
}

// For a file the download URL wins, then the file, then the asset id. That last one may be empty,
// and copyTextOf then leaves the clipboard alone. Types without a branch give their plain text.
QString objectBlockReference(const BlockNode &block) {
    if (const auto *file = block.as<FileBlockNode>()) {
        if (!file->downloadUrl.isEmpty())
            return file->downloadUrl;
        if (!file->file.isEmpty())
            return file->file;
        return file->assetId;
    }
    if (const auto *embed = block.as<BlockEmbedNode>())
        return embed->displayText();
    if (block.as<DividerBlockNode>())
        return QStringLiteral("divider");
    // Media labels prefer the file over the asset id and end in "unknown", so unlike a file
    // block's reference they are never empty.
    const auto assetLabel = [](const QString &file, const QString &assetId) {
        if (!file.isEmpty())
            return file;
        if (!assetId.isEmpty())
            return assetId;
        return QStringLiteral("unknown");
    };
    if (const auto *image = block.as<ImageBlockNode>())
        return assetLabel(image->file, image->assetId);
    if (const auto *video = block.as<VideoBlockNode>())
        return assetLabel(video->file, video->assetId);
    return block.plainText();
}

// Calls nextId once for each block or cell it rebuilds, so nextId must give a new value on every
// call. The block's attributes are handed on unchanged in each branch.
std::shared_ptr<const BlockNode> copyBlockWithFreshIds(const BlockNode &block, const std::function<QString()> &nextId) {
    const BlockAttributes &attributes = block.attributes();
    // Inline nodes are immutable: the copy shares them.
    if (const auto *text = block.as<TextBlockNode>())
        return TextBlockNode::create(nextId(), text->type(), text->content(), attributes);
    if (const auto *callout = block.as<CalloutBlockNode>())
        return CalloutBlockNode::create(nextId(), callout->content(), callout->variant(), callout->title(),
                                        callout->icon(), attributes);
    if (const auto *embed = block.as<BlockEmbedNode>())
        return BlockEmbedNode::create(nextId(), embed->embedType(), Json(embed->data()), embed->fallbackText(),
                                      attributes);
    if (const auto *video = block.as<VideoBlockNode>()) {
        // Only the asset and the file: title, cover, size and upload state start afresh.
        VideoBlockFields fields;
        fields.assetId = video->assetId;
        fields.file = video->file;
        return VideoBlockNode::create(nextId(), fields, attributes);
    }
    if (block.as<DividerBlockNode>())
        return DividerBlockNode::create(nextId(), attributes);
    // Cells are copied before the table asks for its own id. With ids counting from 1, a table of
    // one cell holding one paragraph gives the cell 1, the paragraph 2 and the table 3.
    if (const auto *table = block.as<TableBlockNode>()) {
        const TableModel &source = table->table();
        std::vector<TableRow> rows;
        rows.reserve(size_t(source.rows.size()));
        for (const TableRow &row : source.rows) {
            std::vector<TableCellPtr> cells;
            cells.reserve(size_t(row.size()));
            for (const TableCellPtr &cell : row)
                if (cell)
                    cells.push_back(copyCellWithFreshIds(*cell, nextId));
            rows.emplace_back(std::move(cells));
        }
        TableModel model{SharedList<TableRow>(std::move(rows)), source.columnAlignments, source.columnWidths};
        return TableBlockNode::create(nextId(), std::move(model), attributes);
    }
    // The cast hands over the node's whole field struct, while the video branch picks out two
    // fields. The file branch below does the same as this one.
    if (const auto *image = block.as<ImageBlockNode>())
        return ImageBlockNode::create(nextId(), static_cast<const ImageBlockFields &>(*image), attributes);
    if (const auto *code = block.as<CodeBlockNode>())
        return CodeBlockNode::create(nextId(), CodeBlockFields{code->code, code->language}, attributes);
    if (const auto *file = block.as<FileBlockNode>())
        return FileBlockNode::create(nextId(), static_cast<const FileBlockFields &>(*file), attributes);
    // This path doesn't call nextId. A new node type needs its own branch above to take an id from
    // it.
    return block.copy();
}

void deleteBlock(ZorvRichTextEditor::Private &p, int blockIndex) {
    if (!p.blockAt(blockIndex))
        return;
    ZorvRichTextController &controller = *p.settings.controller;
    const int count = controller.document()->blockCount();
    if (count == 1) {
        // The document never becomes empty.
        const BlockPtr paragraph = TextBlockNode::paragraph(p.nextBlockId());
        // Replacing the block in one command avoids a moment with no blocks, and the caret lands
        // at offset 0 of the new paragraph.
        controller.replaceBlocks({paragraph}, blockIndex,
                                 DocumentSelection::collapsed(DocumentPosition::text(paragraph->id(), blockIndex, 0)));
        return;
    }
    // The neighbour is fetched before the command because the indexes shift afterwards. With five
    // blocks, deleting 2 selects the old block 3, now at 2; deleting 4 selects block 3, which
    // stays at 3.
    const bool last = blockIndex == count - 1;
    const BlockPtr neighbour = p.blockAt(last ? blockIndex - 1 : blockIndex + 1);
    const int neighbourIndex = last ? blockIndex - 1 : blockIndex; // where it stands after the delete
    controller.replaceBlocks({}, blockIndex, p.selectionForBlock(neighbour, neighbourIndex));
}

// The range is half open: start is the first block moved and end the one after the last, so a
// heading at 2 with two blocks below it gives 2 to 5.
std::optional<BlockMoveRange> blockMoveRangeFor(const ZorvRichTextEditor::Private &p, int blockIndex) {
    const int count = p.settings.controller->document()->blockCount();
    if (blockIndex < 0 || blockIndex >= count)
        return std::nullopt;
    // The outline is asked only when it is bound, since its range is used directly as block
    // indexes of this document. An empty or missing section falls through to the single block.
    if (p.outlineBoundToController())
        if (const std::optional<OutlineHeadingRange> section =
                p.settings.outlineController->headingRangeForBlockIndex(blockIndex);
            section && !section->isEmpty())
            return BlockMoveRange{section->start, section->end};
    return BlockMoveRange::single(blockIndex);
}

std::optional<int> resolveMoveBlockInsertionIndex(const ObjectBlockActionIntent &intent, int blockCount, bool down,
                                                  const BlockMoveRange &range) {
    if (const auto *drop = std::get_if<BlockReorderDropRequest>(&intent.value)) {
        // Boundaries are the gaps between blocks, from 0 to blockCount, so with five blocks a drop
        // at 9 becomes 5. The inner max keeps the upper limit from falling below the lower one,
        // which std::clamp does not allow.
        const int boundary = std::clamp(drop->insertionIndex, 0, std::max(0, blockCount));
        if (range.holdsBoundary(boundary))
            return std::nullopt;
        return boundary;
    }
    return down ? range.insertionBoundaryForMoveDown(blockCount) : range.insertionBoundaryForMoveUp(blockCount);
}

// Boundaries refer to the document before the move, with the range still in place. Range and
// boundary are checked again here against the current block count, so a caller may pass values
// that turn out not to fit and gets false.
bool moveBlockRangeToInsertionBoundary(ZorvRichTextEditor::Private &p, const BlockMoveRange &range, int boundary) {
    ZorvRichTextController &controller = *p.settings.controller;
    const int count = controller.document()->blockCount();
    if (range.isEmpty() || range.start < 0 || range.end > count || boundary < 0 || boundary > count ||
        range.holdsBoundary(boundary))
        return false;
    const int finalStart = range.finalStartIndexForInsertionBoundary(boundary);
    // A move that would leave the range where it starts sends no command, which keeps an empty
    // step out of the document's changes.
    if (finalStart < 0 || finalStart >= count || finalStart == range.start)
        return false;
    // The two commands count differently: moveBlock takes the index where the block ends up,
    // moveBlockRange the boundary before the move. Its length also comes first, ahead of the
    // start.
    if (range.length() == 1)
        controller.moveBlock(range.start, finalStart);
    else
        controller.moveBlockRange(range.length(), range.start, boundary);
    return true;
}

void handleMediaBlockResize(ZorvRichTextEditor::Private &p, int blockIndex, double width, double height) {
    if (p.disposed || p.settings.readOnly || !p.settings.controller->canEdit())
        return;
    const BlockPtr block = p.blockAt(blockIndex);
    // NaN and infinity are turned away before they reach the metrics; a zero or negative width is
    // left to clampWidth.
    if (!block || !std::isfinite(width) || !std::isfinite(height))
        return;
    const double available = availableMediaContentWidth(p, *block, blockIndex).value_or(width);
    if (const auto *image = block->as<ImageBlockNode>()) {
        // Only images pass the dragged frame to the metrics. For a video the dragged height is
        // just tested for being finite, and the stored height comes from the width.
        const MediaDisplayMetrics metrics =
            MediaDisplayMetrics::resolveImage(*image, available, QSizeF(width, height));
        const double w = metrics.clampWidth(width);
        const double h = metrics.heightForWidth(w);
        // Compares the clamped size, so a drag far past the limit that comes back to the stored
        // size writes nothing.
        if (!sameShownSize(image->showWidth, image->showHeight, w, h))
            setMediaShownSize(p, blockIndex, true, w, h);
    } else if (const auto *video = block->as<VideoBlockNode>()) {
        const MediaDisplayMetrics metrics = MediaDisplayMetrics::resolveVideo(*video, available);
        const double w = metrics.clampWidth(width);
        const double h = metrics.heightForWidth(w);
        if (!sameShownSize(video->showWidth, video->showHeight, w, h))
            setMediaShownSize(p, blockIndex, false, w, h);
    }
}

bool rowsShowDragHandle(const ZorvRichTextEditor::Private &p) {
    return !EditorTokens::resolveBlockChrome(&p.q).isMobile && !p.settings.readOnly &&
           p.settings.controller->canEdit();
}

// Gives nothing when the row is not registered, has no geometry yet or is no wider than its
// chrome. The callers here then fall back to the width they were asked for.
std::optional<double> availableMediaContentWidth(const ZorvRichTextEditor::Private &p, const BlockNode &block,
                                                 int blockIndex) {
    const BlockRowGeometryEntryPtr row = p.registry.blockRowEntry(block.id(), blockIndex);
    const std::optional<RenderBoxGeometry> geometry = row ? row->renderBox() : std::nullopt;
    if (!geometry)
        return std::nullopt;
    const EditorTokens &tokens = EditorTokens::resolveBlockChrome(&p.q);
    const int count = p.settings.controller->document()->blockCount();
    // An index outside the document counts as a row without a handle, so no handle space is taken
    // off.
    const bool showHandle = rowsShowDragHandle(p) && blockIndex >= 0 && blockIndex < count;
    // Mobile chrome reserves the collapse column whether or not an outline is bound; elsewhere it
    // takes both the token and a bound outline.
    const bool reserveCollapse = tokens.isMobile || (tokens.showHeadingCollapseChrome && p.outlineBoundToController());
    // A row 700 wide with 60 of chrome leaves 640 for the media.
    const double width = geometry->size.width() - blockRowChromeWidth(reserveCollapse, showHandle, tokens);
    if (!std::isfinite(width) || width <= 0)
        return std::nullopt;
    return width;
}

} // namespace zorv::richtext
