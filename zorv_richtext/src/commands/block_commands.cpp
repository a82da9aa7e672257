/*
 * Edits the top-level block list of a session: inserting, replacing, splitting at Enter and
 * pasting. Each command reads the session's document and selection, builds new blocks and hands a
 * spliced document to setDocument; the new selection is not set here but travels back in the
 * CommandResult. InsertBlocksCommand and ReplaceBlocksCommand do the splicing, and the other
 * commands work out blocks, index and selection and then run one of them, apart from edits inside
 * table cells, which go to insertTableCellInlineText. Enter and paste first construct a
 * SelectionReplacement and read the caret after that, and they return its notInserted() result
 * when their own insertion does not come about. A position carries both a block id and a block
 * index, so the two have to be kept in step whenever blocks move.
 */
#include "zorv_richtext/commands/block_commands.h"

#include "zorv_richtext/commands/block_list_edit.h"
#include "zorv_richtext/commands/inline_editing.h"
#include "zorv_richtext/commands/table_cell_editing.h"
#include "zorv_richtext/commands/text_edit_commands.h"
#include "zorv_richtext/document_session.h"

#include <QSet>
#include <algorithm>

namespace zorv::richtext {

namespace {

// Splicing takes these copies, which leaves the command's own block list as it was. The pointers
// must not be null.
std::vector<BlockPtr> copies(const std::vector<BlockPtr> &blocks) {
    std::vector<BlockPtr> result;
    result.reserve(blocks.size());
    for (const BlockPtr &block : blocks)
        result.push_back(block->copy());
    return result;
}

// Block ids and cell ids share one set, and the recursion reaches blocks inside cells, including
// tables nested there. An id used deep in a table thus counts as taken at the top level too.
void collectIds(const BlockPtr &block, QSet<QString> &ids) {
    ids.insert(block->id());
    if (auto table = block->as<TableBlockNode>())
        for (const TableRow &row : table->table().rows)
            for (const TableCellPtr &cell : row) {
                ids.insert(cell->id());
                for (const BlockPtr &inner : cell->blocks())
                    collectIds(inner, ids);
            }
}

// Describes a block replaced by its first half, the new blocks and its second half. insertedIndex
// is the document index of the first new block: with a first half present and blockIndex 3 it is
// 4, and the difference of 1 is that block's place in replacement.
struct SplitInsertion {
    int blockIndex;
    int insertedIndex;
    std::vector<BlockPtr> replacement;
};

// Tells which blank paragraph a single non-text block should take over instead of being put next
// to it. The caret must be collapsed in that paragraph; several blocks, or a text block, are
// inserted the normal way.
std::optional<int> emptyParagraphReplacementIndex(const DocumentSession &session, int index,
                                                  const std::vector<BlockPtr> &blocks) {
    if (blocks.size() != 1 || blocks.front()->as<TextBlockNode>())
        return std::nullopt;
    const auto &selection = session.selection();
    if (!selection || !selection->isCollapsed() || !selection->extent.path.isBlockText())
        return std::nullopt;
    const int b = selection->extent.blockIndex;
    // Both sides of the paragraph count. With the caret in blank paragraph 4, inserting at 4 or at
    // 5 replaces it, while inserting at 6 leaves it alone.
    if (index != b && index != b + 1)
        return std::nullopt;
    auto text = blockCast<TextBlockNode>(session.document()->blockOrNull(b));
    if (!text || text->type() != BlockType::paragraph || !isBlankInline(text->content()))
        return std::nullopt;
    return b;
}

// Applies when the insertion index is the caret's own block and the first new block is not text.
// It builds the pieces without touching the session. With the caret after "ab" in "abcd", the
// result is "ab", the new blocks, "cd".
std::optional<SplitInsertion> splitInsertionAtCaret(const DocumentSession &session, int index,
                                                    const std::vector<BlockPtr> &blocks) {
    if (blocks.empty() || blocks.front()->as<TextBlockNode>())
        return std::nullopt;
    const auto &selection = session.selection();
    if (!selection || !selection->isCollapsed() || selection->extent.blockIndex != index)
        return std::nullopt;
    const DocumentPosition &caret = selection->extent;
    BlockPtr block = session.document()->blockOrNull(index);
    if (!block)
        return std::nullopt;
    BlockPtr head, tail;
    if (auto text = block->as<TextBlockNode>(); text && caret.path.isBlockText()) {
        // The offset is clamped to the content, so a caret past the end splits at the end.
        InlineSplit split = splitInline(text->content(), std::clamp(caret.offset, 0, inlineNodesLength(text->content())));
        // An empty half is not kept. A caret at the start leaves no head, so the new blocks come
        // first; a caret at the end leaves no tail. A block with no content at all leaves neither
        // and is replaced by the insertion.
        if (!split.before.isEmpty())
            head = text->withContent(split.before);
        if (!split.after.isEmpty())
            tail = text->withContent(split.after);
    } else if (auto code = block->as<CodeBlockNode>(); code && caret.path.isBlockCode()) {
        const int offset = std::clamp(caret.offset, 0, int(code->code.size()));
        if (offset > 0)
            head = CodeBlockNode::create(code->id(), {code->code.left(offset), code->language}, code->attributes());
        if (offset < code->code.size())
            tail = CodeBlockNode::create(code->id(), {code->code.mid(offset), code->language}, code->attributes());
    } else {
        return std::nullopt;
    }
    SplitInsertion split{index, index, {}};
    if (head) {
        split.replacement.push_back(head);
        ++split.insertedIndex;
    }
    for (BlockPtr &copy : copies(blocks))
        split.replacement.push_back(std::move(copy));
    if (tail) {
        // When both halves exist the head keeps the block's id and the tail needs a fresh one, or
        // the id would occur twice. A tail on its own keeps the original id. For block p1 the tail
        // becomes p1-after, or p1-after-1 if that is taken.
        if (head) {
            const QString id = uniqueBlockId(*session.document(), blocks, block->id() + QStringLiteral("-after"));
            if (auto t = tail->as<TextBlockNode>())
                tail = TextBlockNode::create(id, t->type(), t->content(), t->attributes());
            else if (auto c = tail->as<CodeBlockNode>())
                tail = CodeBlockNode::create(id, {c->code, c->language}, c->attributes());
        }
        split.replacement.push_back(tail);
    }
    return split;
}

std::shared_ptr<const TextBlockNode> withContent(const TextBlockNode &block, QString id, BlockType type,
                                                 InlineList content, BlockAttributes attributes) {
    return TextBlockNode::create(std::move(id), type, std::move(content), std::move(attributes));
}

// Attributes for the second half of a split block. A list item's successor starts unchecked: the
// first test asks whether checked is set, not whether it is true, and a task item without the
// value gets false as well. A plain bullet keeps it unset.
BlockAttributes continuedAttributes(const TextBlockNode &block) {
    BlockAttributes a = block.attributes();
    if (block.type() == BlockType::listItem) {
        if (a.checked)
            a.checked = false;
        else if (a.listType == QStringLiteral("task"))
            a.checked = false;
    }
    return a;
}

// Carries over layout alone. Level, list data and checked state have no place on the new
// paragraph, and the anchor stays with the heading, which keeps its own attributes.
BlockAttributes paragraphAfterHeading(const BlockAttributes &from) {
    BlockAttributes a;
    a.indent = from.indent;
    a.alignment = from.alignment;
    a.quoted = from.quoted;
    a.childNote = from.childNote;
    return a;
}

// Here the list item itself turns into the paragraph under the same id, so its anchor goes with
// it.
BlockAttributes paragraphAfterListExit(const BlockAttributes &from) {
    BlockAttributes a = paragraphAfterHeading(from);
    a.anchor = from.anchor;
    return a;
}

CommandResult replaceOne(DocumentSession &session, int index, std::vector<BlockPtr> blocks,
                         DocumentSelection selection) {
    return ReplaceBlocksCommand(index, 1, std::move(blocks), std::move(selection)).execute(session);
}

// On a blank list item or quote, Enter steps out of that formatting in place and newBlockId is not
// used. Otherwise the block is split: the first half keeps the id, the second gets newBlockId and
// the caret at its start.
CommandResult splitTextBlock(DocumentSession &session, const TextBlockNode &block, const DocumentPosition &caret,
                             const QString &newBlockId) {
    const bool blank = isBlankInline(block.content());
    const int index = caret.blockIndex;
    const DocumentSelection stay = DocumentSelection::collapsed(DocumentPosition::text(block.id(), index, 0));
    // Tested before the quote case, so formatting comes off one layer at a time. A blank list item
    // that is also quoted first becomes a quoted paragraph, and the next Enter removes the quote.
    if (blank && block.type() == BlockType::listItem)
        return replaceOne(session, index,
                          {withContent(block, block.id(), BlockType::paragraph, {},
                                       paragraphAfterListExit(block.attributes()))},
                          stay);
    // The flag is an optional, and comparing it with true treats an unset flag as not quoted.
    if (blank && (block.type() == BlockType::quote || block.attributes().quoted == true)) {
        BlockAttributes a = block.attributes();
        a.quoted.reset();
        // A quote block turns into a paragraph, while another type that merely has the quoted
        // flag, such as a heading, keeps its type and loses the flag.
        const BlockType type = block.type() == BlockType::quote ? BlockType::paragraph : block.type();
        return replaceOne(session, index, {withContent(block, block.id(), type, {}, a)}, stay);
    }
    InlineSplit split = splitInline(block.content(), caret.offset);
    auto first = withContent(block, block.id(), block.type(), split.before, block.attributes());
    // With the heading "Title", Enter at offset 5 continues with a paragraph, but at offset 2 it
    // gives two headings, "Ti" and "tle".
    const bool headingEnd =
        block.type() == BlockType::heading && caret.offset >= inlineNodesLength(block.content());
    auto second = headingEnd ? withContent(block, newBlockId, BlockType::paragraph, split.after,
                                           paragraphAfterHeading(block.attributes()))
                             : withContent(block, newBlockId, block.type(), split.after, continuedAttributes(block));
    return replaceOne(session, index, {first, second},
                      DocumentSelection::collapsed(DocumentPosition::text(newBlockId, index + 1, 0)));
}

} // namespace

// Tries base, then base-1, base-2 and so on, against the ids of the document and of the blocks
// about to go in. The result is not reserved, so a second call with the same arguments gives the
// same id. Each call walks the whole document.
QString uniqueBlockId(const RichTextDocument &document, const std::vector<BlockPtr> &inserted, const QString &base) {
    QSet<QString> ids;
    document.forEachBlock([&](int, const BlockPtr &block) { collectIds(block, ids); });
    for (const BlockPtr &block : inserted)
        collectIds(block, ids);
    QString id = base;
    for (int n = 1; ids.contains(id); ++n)
        id = base + QStringLiteral("-%1").arg(n);
    return id;
}

// Index has to be where the block will stand after the splice, since it is stored in the position
// next to the block's id.
DocumentSelection defaultSelectionForInsertedBlock(int index, const BlockPtr &block) {
    if (block->as<TextBlockNode>() || block->as<CalloutBlockNode>())
        return DocumentSelection::collapsed(DocumentPosition::text(block->id(), index, 0));
    if (block->as<CodeBlockNode>())
        return DocumentSelection::collapsed(DocumentPosition::code(block->id(), index, 0));
    // Takes the first cell in reading order that no span covers. A table without such a cell falls
    // through to being selected as an object.
    if (auto table = block->as<TableBlockNode>()) {
        const auto &rows = table->table().rows;
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows[r].size(); ++c)
                if (!rows[r][c]->covered())
                    return cellSelection(block->id(), index, r, c, 0);
    }
    return objectSelection(block, index);
}

// There are three ways in, tried in order: take over a blank paragraph, split the block at the
// caret, or insert between blocks. The blank paragraph goes first because it could also match the
// split, which would leave its blank halves around the new block. A selection given to the command
// wins in all three.
CommandResult InsertBlocksCommand::execute(DocumentSession &session) {
    if (_blocks.empty())
        return CommandResult::unchanged();
    const DocumentPtr document = session.document();
    const int count = document->blockCount();
    // An index out of range is moved to the nearest end, so -1 inserts at the front and a too
    // large one appends.
    const int index = std::clamp(_index, 0, count);
    std::optional<DocumentSelection> selection = _selection;
    DocumentPtr next;

    if (auto replaced = emptyParagraphReplacementIndex(session, index, _blocks)) {
        std::vector<BlockPtr> inserted = copies(_blocks);
        // Must be worked out before the blocks are moved into the splice, as it reads the first of
        // them.
        if (!selection)
            selection = defaultSelectionForInsertedBlock(*replaced, inserted.front());
        next = spliceDocument(document, *replaced, 1, std::move(inserted));
    } else if (auto split = splitInsertionAtCaret(session, index, _blocks)) {
        // The inserted index counts in the document while the vector starts at blockIndex, hence
        // the subtraction. This too has to precede the move of replacement.
        if (!selection)
            selection = defaultSelectionForInsertedBlock(split->insertedIndex,
                                                         split->replacement[size_t(split->insertedIndex - split->blockIndex)]);
        next = spliceDocument(document, split->blockIndex, 1, std::move(split->replacement));
    } else {
        std::vector<BlockPtr> inserted = copies(_blocks);
        const int insertedCount = int(inserted.size());
        // A callout takes the caret even when it is just placed between blocks; for other kinds
        // the present selection is kept and shifted.
        if (!selection && inserted.front()->as<CalloutBlockNode>())
            selection = defaultSelectionForInsertedBlock(index, inserted.front());
        // A selection behind the insertion keeps pointing at its own blocks.
        if (!selection && session.selection())
            selection = shiftSelection(*session.selection(), index, insertedCount);
        next = spliceDocument(document, index, 0, std::move(inserted));
    }
    session.setDocument(next);
    return CommandResult::changedWith(selection);
}

// Stricter than insertion about the index: one outside 0 to the block count changes nothing
// instead of being clamped. An index equal to the count is allowed and appends.
CommandResult ReplaceBlocksCommand::execute(DocumentSession &session) {
    const DocumentPtr document = session.document();
    const int count = document->blockCount();
    if (_index < 0 || _index > count)
        return CommandResult::unchanged();
    // Limits the removal to the blocks that exist. With 5 blocks, index 3 and a count of 10, two
    // are removed.
    const int removed = std::clamp(_count, 0, count - _index);
    session.setDocument(spliceDocument(document, _index, removed, copies(_blocks)));
    return CommandResult::changedWith(_selection);
}

// Checks that a position still fits the document: the block at its index must carry its id, the
// path's second segment must name the same id, and the path kind must suit the block type. The
// text offset is not checked.
bool isValidTopLevelSelectionPosition(const RichTextDocument &document, const DocumentPosition &position) {
    BlockPtr block = document.blockOrNull(position.blockIndex);
    const auto &segments = position.path.segments();
    if (!block || block->id() != position.blockId || segments.size() < 2 ||
        segments[1] != PathSegment(position.blockId))
        return false;
    switch (position.path.kind()) {
    case PositionPath::Kind::blockText:
        return block->as<TextBlockNode>() || block->as<CalloutBlockNode>();
    case PositionPath::Kind::blockCode:
        return block->as<CodeBlockNode>();
    case PositionPath::Kind::tableCellText: {
        auto table = block->as<TableBlockNode>();
        const auto row = position.path.tableRowIndex();
        const auto column = position.path.tableColumnIndex();
        // The column is compared with the table's column count, not with the length of that row.
        return table && row && column && *row >= 0 && *column >= 0 && *row < table->table().rows.size() &&
               *column < table->table().columnCount();
    }
    case PositionPath::Kind::blockObject:
        return block->as<FileBlockNode>() || block->as<BlockEmbedNode>() || block->as<VideoBlockNode>() ||
               block->as<DividerBlockNode>() || block->as<ImageBlockNode>();
    case PositionPath::Kind::unknown:
        break;
    }
    return false;
}

// Above uses the start of the selection and below its end: for a selection over blocks 2 to 4 the
// paragraph goes in at 2 or at 5. A text block neither replaces a blank paragraph nor splits one
// in InsertBlocksCommand, so the index given to the selection here is the one it ends up at.
CommandResult InsertTextBlockAtSelectionCommand::execute(DocumentSession &session) {
    if (_blockId.isEmpty() || !session.selection() || session.document()->blockCount() == 0)
        return CommandResult::unchanged();
    const bool above = _direction == TextBlockInsertionDirection::above;
    const DocumentPosition position = above ? session.selection()->start() : session.selection()->end();
    if (!isValidTopLevelSelectionPosition(*session.document(), position))
        return CommandResult::unchanged();
    const int index = above ? position.blockIndex : position.blockIndex + 1;
    return InsertBlocksCommand(index, {TextBlockNode::paragraph(_blockId)},
                               DocumentSelection::collapsed(DocumentPosition::text(_blockId, index, 0)))
        .execute(session);
}

CommandResult InsertVideoBlockCommand::execute(DocumentSession &session) {
    VideoBlockFields fields;
    // Just these five fields are taken over; the rest of the block's fields keep the defaults of
    // VideoBlockFields.
    fields.assetId = _fields.assetId;
    fields.playbackUrl = _fields.playbackUrl;
    fields.file = _fields.file;
    fields.title = _fields.title;
    fields.aspectRatio = _fields.aspectRatio;
    auto video = VideoBlockNode::create(_blockId, fields);
    // Whether it replaced an empty paragraph, split a block or went in front of the
    // index, the new video ends up selected as an object.
    CommandResult result = InsertBlocksCommand(_index, {video}).execute(session);
    if (!result.changed)
        return result;
    // The final place is looked up by id because it depends on the way taken: a split of block 3
    // with text before the caret puts the video at 4, not at the requested 3. If the id is not
    // found, the insertion's own result stands.
    auto index = session.document()->indexOfBlockId(_blockId);
    if (!index)
        return result;
    return CommandResult::changedWith(defaultSelectionForInsertedBlock(*index, video), result.metadata);
}

CommandResult EnterCommand::execute(DocumentSession &session) {
    if (!session.selection())
        return CommandResult::unchanged();
    // Constructed before the caret is read, so that the caret and the document used below are
    // those the session has afterwards.
    const SelectionReplacement selectionRemoval(session);
    const auto keepDeletion = [&] { return selectionRemoval.notInserted(); };
    const DocumentPosition caret = session.selection()->extent;
    // A cell is not split by Enter; it gets a newline in its text instead.
    if (caret.path.isTableCellText()) {
        const auto row = caret.path.tableRowIndex();
        const auto column = caret.path.tableColumnIndex();
        if (!row || !column)
            return keepDeletion();
        CommandResult result =
            insertTableCellInlineText(session, caret.blockIndex, *row, *column, caret.offset, QStringLiteral("\n"));
        return result.changed ? result : keepDeletion();
    }
    BlockPtr block = blockAt(session.document(), caret.blockIndex);
    if (!block)
        return keepDeletion();
    if (auto text = block->as<TextBlockNode>())
        return splitTextBlock(session, *text, caret, _newBlockId);
    if (auto code = block->as<CodeBlockNode>()) {
        // In code, Enter adds a newline to the same block. With "abc" and offset 2 the code
        // becomes "ab\nc" and the caret moves to 3.
        const int offset = std::clamp(caret.offset, 0, int(code->code.size()));
        QString newCode = code->code;
        newCode.insert(offset, QLatin1Char('\n'));
        return replaceOne(session, caret.blockIndex,
                          {CodeBlockNode::create(code->id(), {newCode, code->language}, code->attributes())},
                          DocumentSelection::collapsed(caret.copyWith(offset + 1)));
    }
    // Blocks that are neither text nor code, callouts included, stay whole and get an empty
    // paragraph after them.
    const int index = caret.blockIndex + 1;
    return InsertBlocksCommand(index, {TextBlockNode::paragraph(_newBlockId)},
                               DocumentSelection::collapsed(DocumentPosition::text(_newBlockId, index, 0)))
        .execute(session);
}

} // namespace zorv::richtext

// ---- paste ----

namespace zorv::richtext {

namespace {

// The ids of one paste: "<prefix>-<counter>", moved on to the first free variant.
class PasteIdAllocator {
public:
    // Starts with every id in the document, those inside tables included. An empty prefix becomes
    // "paste".
    PasteIdAllocator(const RichTextDocument &document, const QString &prefix)
        : _prefix(prefix.isEmpty() ? QStringLiteral("paste") : prefix) {
        document.forEachBlock([&](int, const BlockPtr &block) { collectIds(block, _used); });
    }

    // With prefix x the ids run x-0, x-1 and so on; if x-1 is already used, that step gives x-1-1
    // and the counter still moves on.
    QString next() { return unique(_prefix + QLatin1Char('-') + QString::number(_counter++)); }

    // Records the id it returns, so later calls do not hand it out again, unlike uniqueBlockId. An
    // empty id is first replaced by the next counter value.
    QString unique(QString id) {
        if (id.isEmpty())
            id = _prefix + QLatin1Char('-') + QString::number(_counter++);
        QString candidate = id;
        for (int n = 1; _used.contains(candidate); ++n)
            candidate = id + QLatin1Char('-') + QString::number(n);
        _used.insert(candidate);
        return candidate;
    }

private:
    QString _prefix;
    int _counter = 0;
    QSet<QString> _used;
};

BlockPtr copyBlockForPaste(const BlockPtr &block, PasteIdAllocator &ids);

BlockVector copyBlocksForPaste(const BlockVector &blocks, PasteIdAllocator &ids) {
    std::vector<BlockPtr> copies;
    copies.reserve(size_t(blocks.size()));
    for (const BlockPtr &block : blocks)
        copies.push_back(copyBlockForPaste(block, ids));
    return BlockVector(std::move(copies));
}

// The block's id is drawn first, then the cells' and inner blocks' ids in reading order.
std::shared_ptr<const TableBlockNode> copyTableForPaste(const TableBlockNode &table, const QString &id,
                                                        PasteIdAllocator &ids) {
    // Starting from a copy of the model keeps column widths and alignments; the rows alone are
    // rebuilt.
    TableModel model = table.table();
    std::vector<TableRow> rows;
    rows.reserve(size_t(model.rows.size()));
    for (const TableRow &row : model.rows) {
        std::vector<TableCellPtr> cells;
        cells.reserve(size_t(row.size()));
        for (const TableCellPtr &cell : row) {
            // Spans, header flag, colour and the other cell fields are carried over from the
            // source; id and blocks are replaced.
            TableCellNode::Fields fields = cell->fields();
            fields.id = ids.next();
            fields.blocks = copyBlocksForPaste(cell->blocks(), ids);
            cells.push_back(TableCellNode::create(std::move(fields)));
        }
        rows.push_back(TableRow(std::move(cells)));
    }
    model.rows = SharedList<TableRow>(std::move(rows));
    return TableBlockNode::create(id, std::move(model), table.attributes());
}

BlockPtr copyBlockForPaste(const BlockPtr &block, PasteIdAllocator &ids) {
    const QString id = ids.next();
    const BlockAttributes &a = block->attributes();
    if (auto text = block->as<TextBlockNode>())
        return TextBlockNode::create(id, text->type(), copyInline(text->content()), a);
    if (auto code = block->as<CodeBlockNode>())
        return CodeBlockNode::create(id, {code->code, code->language}, a);
    if (auto image = block->as<ImageBlockNode>())
        return ImageBlockNode::create(id, ImageBlockFields(*image), a);
    if (auto video = block->as<VideoBlockNode>())
        return VideoBlockNode::create(id, VideoBlockFields(*video), a);
    if (auto file = block->as<FileBlockNode>())
        return FileBlockNode::create(id, FileBlockFields(*file), a);
    if (auto table = block->as<TableBlockNode>())
        return copyTableForPaste(*table, id, ids);
    if (auto embed = block->as<BlockEmbedNode>())
        return BlockEmbedNode::create(id, embed->embedType(), embed->data(), embed->fallbackText(), a);
    if (auto callout = block->as<CalloutBlockNode>())
        return CalloutBlockNode::create(id, copyInline(callout->content()), callout->variant(), callout->title(),
                                        callout->icon(), a);
    // Reached by any type without a branch above, so a new block type that is not added here would
    // be pasted as a divider.
    return DividerBlockNode::create(id, a);
}

// Merging after the join keeps the seam from leaving neighbouring text runs that could be one.
InlineList concatenated(const InlineList &a, const InlineList &b) {
    std::vector<InlinePtr> nodes = a.toVector();
    for (const InlinePtr &node : b)
        nodes.push_back(node);
    return mergeAdjacentTextRuns(InlineList(std::move(nodes)));
}

// The last cell that is not covered, from the bottom row and the right, at its text's end.
std::optional<DocumentPosition> lastTableCellPosition(const TableBlockNode &table, int index) {
    const auto &rows = table.table().rows;
    for (int r = rows.size() - 1; r >= 0; --r)
        for (int c = rows[r].size() - 1; c >= 0; --c)
            if (!rows[r][c]->covered())
                return DocumentPosition::tableCell(table.id(), index, r, c,
                                                   inlineNodesLength(cellTextBlock(*rows[r][c])->content()));
    return std::nullopt;
}

// The counterpart of defaultSelectionForInsertedBlock: the caret goes after the last character
// instead of before the first. A table whose cells are all covered ends up selected as an object.
DocumentSelection endSelection(int index, const BlockPtr &block) {
    if (auto text = block->as<TextBlockNode>())
        return DocumentSelection::collapsed(
            DocumentPosition::text(block->id(), index, inlineNodesLength(text->content())));
    if (auto callout = block->as<CalloutBlockNode>())
        return DocumentSelection::collapsed(
            DocumentPosition::text(block->id(), index, inlineNodesLength(callout->content())));
    if (auto table = block->as<TableBlockNode>())
        if (auto position = lastTableCellPosition(*table, index))
            return DocumentSelection::collapsed(*position);
    if (auto code = block->as<CodeBlockNode>())
        return DocumentSelection::collapsed(DocumentPosition::code(block->id(), index, int(code->code.size())));
    return objectSelection(block, index);
}

} // namespace

CommandResult PasteBlocksCommand::execute(DocumentSession &session) {
    if (_blocks.empty() || !session.selection())
        return CommandResult::unchanged();
    const SelectionReplacement selectionRemoval(session);
    const auto notPasted = [&] { return selectionRemoval.notInserted(); };
    const DocumentPosition caret = session.selection()->extent;

    if (caret.path.isTableCellText()) {
        // Only the first block reaches a cell, as plain text (an embed reads as one character).
        auto first = blockCast<TextBlockNode>(_blocks.front());
        const auto row = caret.path.tableRowIndex();
        const auto column = caret.path.tableColumnIndex();
        if (!first || !row || !column)
            return notPasted();
        CommandResult result =
            insertTableCellInlineText(session, caret.blockIndex, *row, *column, caret.offset, first->plainText());
        return result.changed ? result : notPasted();
    }

    const DocumentPtr document = session.document();
    PasteIdAllocator ids(*document, _idPrefix);
    // Everything pasted gets new ids here, before any index or selection is worked out, so the
    // same blocks can be pasted repeatedly without ids clashing.
    const BlockVector pasted = copyBlocksForPaste(BlockVector(_blocks), ids);
    const int count = pasted.size();
    const int b = caret.blockIndex;
    const BlockPtr block = document->blockOrNull(b);

    auto text = blockCast<TextBlockNode>(block);
    // The caret's block cannot take text in, so the paste goes in after it. With the caret in
    // block 2 and three blocks pasted, they land at 3 to 5 and the selection goes to the end of
    // block 5.
    if (!text) {
        const int index = std::clamp(b + 1, 0, document->blockCount());
        CommandResult result = InsertBlocksCommand(index, pasted.toVector(),
                                                   endSelection(index + count - 1, pasted[count - 1]))
                                   .execute(session);
        return result.changed ? result : notPasted();
    }

    std::vector<BlockPtr> replacement;
    std::optional<DocumentSelection> selection;
    // An empty paragraph is replaced outright, so the first pasted block keeps its own type and
    // attributes instead of being merged into the paragraph.
    if (text->type() == BlockType::paragraph && caret.path.isBlockText() && caret.offset == 0 &&
        text->content().isEmpty()) {
        replacement = pasted.toVector();
        selection = endSelection(b + count - 1, pasted[count - 1]);
    } else {
        const InlineSplit split =
            splitInline(text->content(), std::clamp(caret.offset, 0, inlineNodesLength(text->content())));
        // Drawn after the pasted blocks have theirs, so it cannot collide with them. It is the
        // bare prefix when that is free.
        const QString tailId = ids.unique(_idPrefix);
        auto firstText = blockCast<TextBlockNode>(pasted[0]);
        auto lastText = blockCast<TextBlockNode>(pasted[count - 1]);
        // The first pasted text flows into the block at the caret, which keeps its own id, type
        // and attributes; those of the pasted block are dropped.
        const InlineList headContent = firstText ? concatenated(split.before, firstText->content()) : split.before;
        // A single text block stays inline: pasting "XY" between "ab" and "cd" gives "abXYcd" in
        // one block, with the caret at 2 + 2 = 4.
        if (count == 1 && firstText) {
            replacement.push_back(text->withContent(concatenated(headContent, split.after)));
            const int offset = inlineNodesLength(split.before) + inlineNodesLength(firstText->content());
            selection = DocumentSelection::collapsed(DocumentPosition::text(text->id(), b, offset));
        } else {
            // With several blocks the text opens up around them. Pasting "X", "Y", "Z" between
            // "ab" and "cd" gives three blocks, "abX", "Y" and "Zcd".
            replacement.push_back(text->withContent(headContent));
            // A first block that is not text cannot be merged into the head, so it follows as a
            // block of its own.
            if (!firstText)
                replacement.push_back(pasted[0]);
            for (int i = 1; i < count - 1; ++i)
                replacement.push_back(pasted[i]);
            // The text behind the caret joins the last pasted text block, and here the pasted type
            // and attributes win over those of the split block.
            if (count > 1 && lastText) {
                replacement.push_back(TextBlockNode::create(tailId, lastText->type(),
                                                            concatenated(lastText->content(), split.after),
                                                            lastText->attributes()));
            } else {
                // A single non-text block was already added above as the first one, so the count
                // test keeps it from going in twice.
                if (count > 1)
                    replacement.push_back(pasted[count - 1]);
                // Added even when nothing follows the caret, so that there is a text block after
                // the pasted object for the caret to stand in.
                replacement.push_back(TextBlockNode::create(tailId, text->type(), split.after, text->attributes()));
            }
            // The caret goes where the pasted text ends and the old text resumes. For "Zcd" in the
            // example above that is offset 1; after a non-text block it is 0, the start of the
            // tail.
            const int offset = lastText ? inlineNodesLength(lastText->content()) : 0;
            // The tail is the last replacement block, so its index is b plus the size minus one:
            // three blocks put in at 2 end at 4.
            selection = DocumentSelection::collapsed(
                DocumentPosition::text(replacement.back()->id(), b + int(replacement.size()) - 1, offset));
        }
    }
    // Head, pasted blocks and tail go in as one replacement of the caret's block, so the session
    // gets them in a single document change.
    CommandResult result = ReplaceBlocksCommand(b, 1, std::move(replacement), selection).execute(session);
    return result.changed ? result : notPasted();
}

} // namespace zorv::richtext
