/*
 * Keeps a ToolbarState in step with the editor's selection and turns toolbar actions into calls on
 * the editor's controller. recompute runs once at construction and again on each controller
 * notification: the helpers above it scan the selected blocks, table cells and text runs, their
 * summaries are folded into _state, and then listeners are told. The formatting methods check the
 * flags of that cached state before they act, while the insert methods ask canInsertBlock and take
 * new ids from nextBlockId. The controller is borrowed, and dispose ends the link to it.
 */
#include "zorv_richtext/controller/toolbar_controller.h"

#include "zorv_richtext/block_node.h"
#include "zorv_richtext/commands/inline_editing.h"
#include "zorv_richtext/commands/link_commands.h"
#include "zorv_richtext/commands/mark_commands.h"
#include "zorv_richtext/commands/table_cell_editing.h"
#include "zorv_richtext/commands/text_edit_commands.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"

namespace zorv::richtext {

namespace {

// An empty optional means that the blocks disagree or that the value doesn't apply. A plain bullet
// list and a mix of list kinds therefore both leave listType empty.
struct ToolbarBlockTypeSummary {
    std::optional<BlockType> blockType;
    std::optional<QString> listType;
    std::optional<int> headingLevel;
    bool hasTextBlock = false;
    bool allQuoted = false;
    bool anyIndented = false;
};

// alignment is empty both when the blocks disagree and when they agree on having none; mixed tells
// the two apart.
struct ToolbarAlignmentSummary {
    std::optional<QString> alignment;
    bool mixed = false;
    bool hasAlignableBlock = false;
    bool hasTable = false;
};

// isHeader is empty only when the cells differ. background is empty when they differ or when none
// of them has one; for alignment the flag separates these two cases.
struct ToolbarTableCellStyleSummary {
    std::optional<bool> isHeader;
    std::optional<qint64> background;
    std::optional<QString> alignment;
    bool alignmentMixed = false;
};

// Running result over text runs, fed by toolbarScanAttributes for one block after another. The
// marks start as true and are ANDed, so a single run without a mark clears it for good. The Seen
// flags separate "no run yet" from "the first run has no value": without them a plain run followed
// by a colored one would report the color.
struct ToolbarAttributeScan {
    bool bold = true;
    bool italic = true;
    bool underline = true;
    bool lineThrough = true;
    bool remark = true;
    std::optional<QString> url;
    bool urlSeen = false;
    std::optional<qint64> color;
    bool colorSeen = false;
    bool colorMixed = false;
    std::optional<qint64> background;
    bool backgroundSeen = false;
    bool backgroundMixed = false;
    bool anyRun = false;

    InlineAttributeSummary summary() const {
        // With no run scanned the marks still hold their initial true, so a selection of dividers
        // alone would otherwise show them all as on.
        if (!anyRun)
            return {};
        InlineAttributeSummary s;
        s.bold = bold;
        s.italic = italic;
        s.underline = underline;
        s.lineThrough = lineThrough;
        s.remark = remark;
        // There is no mixed flag for links: runs with different urls come out empty, just like
        // runs without a link.
        s.url = url;
        s.color = colorMixed ? std::nullopt : color;
        s.colorMixed = colorMixed;
        s.background = backgroundMixed ? std::nullopt : background;
        s.backgroundMixed = backgroundMixed;
        return s;
    }
};

// "ordered" / "oli" and "task" / "check" of a list item; nothing for anything else.
std::optional<QString> toolbarCanonicalListType(const TextBlockNode &block) {
    if (block.type() != BlockType::listItem || !block.attributes().listType)
        return std::nullopt;
    const QString &type = *block.attributes().listType;
    if (type == QLatin1String("ordered") || type == QLatin1String("oli"))
        return QStringLiteral("ordered");
    if (type == QLatin1String("task") || type == QLatin1String("check"))
        return QStringLiteral("task");
    return std::nullopt;
}

// Compares each text block with the first block seen; both indexes are inclusive. Heading 1
// followed by heading 2 gives the type heading with an empty headingLevel. A paragraph followed by
// heading 1 leaves both the type and the level empty.
ToolbarBlockTypeSummary toolbarCollectBlockType(const RichTextDocument &document, int startIndex, int endIndex) {
    bool seen = false, mixedType = false, mixedList = false, mixedLevel = false;
    bool allQuoted = true, anyIndented = false, hasTextBlock = false;
    std::optional<BlockType> type;
    std::optional<QString> listType;
    std::optional<int> level;
    for (int i = startIndex; i <= endIndex; ++i) {
        const BlockPtr block = document.blockOrNull(i);
        if (!block)
            continue;
        const auto *text = block->as<TextBlockNode>();
        // A block without text sets seen but leaves type empty, so a text block after it differs
        // from that empty type and makes it mixed. When the text block comes first, the flag set
        // here does the same. A divider on its own yields no type at all.
        if (!text) {
            if (seen)
                mixedType = true;
            seen = true;
            allQuoted = false;
            continue;
        }
        if (!text->isQuoted())
            allQuoted = false;
        if (text->attributes().indent.value_or(0) > 0)
            anyIndented = true;
        const std::optional<QString> canonical = toolbarCanonicalListType(*text);
        const bool heading = text->type() == BlockType::heading;
        if (seen) {
            if (type != text->type())
                mixedType = true;
            if (listType != canonical)
                mixedList = true;
            // A heading must have the same level as the first block. Any other block only clashes
            // when the first one had a level, so heading 2 followed by a paragraph is mixed while
            // two paragraphs are not.
            if (heading ? level != text->attributes().level : level.has_value())
                mixedLevel = true;
        } else {
            type = text->type();
            listType = canonical;
            level = heading ? text->attributes().level : std::nullopt;
        }
        seen = true;
        hasTextBlock = true;
    }
    ToolbarBlockTypeSummary summary;
    summary.blockType = mixedType ? std::nullopt : type;
    summary.listType = mixedList ? std::nullopt : listType;
    summary.headingLevel = mixedLevel ? std::nullopt : level;
    summary.hasTextBlock = hasTextBlock;
    // allQuoted starts as true, so without hasTextBlock a range with no blocks found would be
    // reported as a quote.
    summary.allQuoted = hasTextBlock && allQuoted;
    summary.anyIndented = anyIndented;
    return summary;
}

// Compares the blocks with the first one that is not a table. An unset alignment counts as a value
// of its own: one block without any and the next with "center" are mixed. Tables are only noted,
// because recompute rules out block alignment when the selection includes one.
ToolbarAlignmentSummary toolbarCollectBlockAlignment(const RichTextDocument &document, int startIndex, int endIndex) {
    ToolbarAlignmentSummary summary;
    for (int i = startIndex; i <= endIndex; ++i) {
        const BlockPtr block = document.blockOrNull(i);
        if (!block)
            continue;
        if (block->as<TableBlockNode>()) {
            summary.hasTable = true;
            continue;
        }
        const std::optional<QString> &alignment = block->attributes().alignment;
        if (!summary.hasAlignableBlock) {
            summary.alignment = alignment;
            summary.hasAlignableBlock = true;
        } else if (alignment != summary.alignment) {
            summary.mixed = true;
        }
    }
    if (summary.mixed)
        summary.alignment.reset();
    return summary;
}

// Folds the cells of the range, both ends inclusive, into the values they share. The result is
// empty when there is no range, no matching table or no uncovered cell, and recompute then falls
// back to the block alignment summary.
std::optional<ToolbarTableCellStyleSummary> toolbarCollectTableCellStyle(const RichTextDocument &document,
                                                                         const std::optional<TableCellRange> &range) {
    if (!range)
        return std::nullopt;
    const auto table = blockCast<TableBlockNode>(document.blockOrNull(range->blockIndex));
    // The index alone could point at a different table once blocks have shifted, so the id has to
    // match too.
    if (!table || table->id() != range->blockId)
        return std::nullopt;
    bool visited = false, headerMixed = false, backgroundMixed = false, alignmentMixed = false;
    bool header = false;
    std::optional<qint64> background;
    std::optional<QString> alignment;
    for (int row = range->startRow; row <= range->endRow; ++row) {
        for (int column = range->startColumn; column <= range->endColumn; ++column) {
            const TableCellPtr cell = table->table().cellAt(row, column);
            // Covered cells are left out, so values they still carry can't make the range look
            // mixed.
            if (!cell || cell->covered())
                continue;
            if (!visited) {
                header = cell->isHeader();
                background = cell->backgroundColor();
                alignment = cell->alignment();
                visited = true;
                continue;
            }
            headerMixed = headerMixed || cell->isHeader() != header;
            backgroundMixed = backgroundMixed || cell->backgroundColor() != background;
            alignmentMixed = alignmentMixed || cell->alignment() != alignment;
        }
    }
    if (!visited)
        return std::nullopt;
    ToolbarTableCellStyleSummary summary;
    if (!headerMixed)
        summary.isHeader = header;
    if (!backgroundMixed)
        summary.background = background;
    if (!alignmentMixed)
        summary.alignment = alignment;
    summary.alignmentMixed = alignmentMixed;
    return summary;
}

// The attributes new text at the offset takes: the run before the caret, else the first
// node (an embed there gives none).
TextAttributes toolbarTypingAttributes(const TextBlockNode &block, int offset) {
    // Adds up node lengths until they reach the offset and remembers the last run on the way. With
    // runs of length 5 and 3, offset 5 stops at the first run and offset 6 at the second, while
    // offset 0 stops after the first node. An embed doesn't replace the candidate, so a caret
    // behind one takes the attributes of the run before it.
    const TextRun *candidate = nullptr;
    int running = 0;
    for (const InlinePtr &node : block.content()) {
        if (const TextRun *run = node->asTextRun())
            candidate = run;
        running += node->length();
        if (running >= offset)
            break;
    }
    return candidate ? candidate->attributes() : TextAttributes{};
}

// Folds the runs that overlap the half-open range into state. The same state is passed in for
// block after block, so nothing may be reset here.
void toolbarScanAttributes(const InlineList &content, int from, int to, ToolbarAttributeScan &state) {
    int runStart = 0;
    for (const InlinePtr &node : content) {
        const int runEnd = runStart + node->length();
        const TextRun *run = node->asTextRun();
        // For the range 5 to 8, a run covering 0 to 5 is out because 5 < 5 fails, and one covering
        // 5 to 8 is in. A selection that ends at offset 0 of its last block gives 0 to 0 there and
        // takes in no run.
        if (run && from < runEnd && runStart < to) {
            const TextAttributes &a = run->attributes();
            state.bold = state.bold && a.bold.value_or(false);
            state.italic = state.italic && a.italic.value_or(false);
            state.underline = state.underline && a.underline.value_or(false);
            state.lineThrough = state.lineThrough && a.lineThrough.value_or(false);
            state.remark = state.remark && a.remark.value_or(false);
            if (!state.urlSeen) {
                state.url = a.url;
                state.urlSeen = true;
            } else if (a.url != state.url) {
                // Once emptied, url stays empty: a later run with a link differs from it and lands
                // here again.
                state.url.reset();
            }
            if (!state.colorSeen) {
                state.color = a.color;
                state.colorSeen = true;
            } else if (a.color != state.color) {
                state.color.reset();
                // The flag is needed because an emptied color looks the same as runs that agree on
                // having none.
                state.colorMixed = true;
            }
            if (!state.backgroundSeen) {
                state.background = a.background;
                state.backgroundSeen = true;
            } else if (a.background != state.background) {
                state.background.reset();
                state.backgroundMixed = true;
            }
            state.anyRun = true;
        }
        runStart = runEnd;
    }
}

// Only the first and last block are cut to the selection. From block 2 offset 4 to block 4 offset
// 3, block 2 is scanned from 4 to its end, block 3 as a whole and block 4 from 0 to 3. Blocks that
// are not text blocks add nothing.
InlineAttributeSummary toolbarCollectRangeAttributes(const RichTextDocument &document, const DocumentPosition &start,
                                                     const DocumentPosition &end) {
    ToolbarAttributeScan scan;
    for (int i = start.blockIndex; i <= end.blockIndex; ++i) {
        const auto text = blockCast<TextBlockNode>(document.blockOrNull(i));
        if (!text)
            continue;
        const int from = i == start.blockIndex ? start.offset : 0;
        const int to = i == end.blockIndex ? end.offset : inlineNodesLength(text->content());
        toolbarScanAttributes(text->content(), from, to, scan);
    }
    return scan.summary();
}

// Declared ahead because the two functions call each other: table cells hold blocks, which can be
// tables again, so the search follows nested tables to any depth.
bool toolbarContainsBlockId(const BlockVector &blocks, const QString &id);

bool toolbarBlockHasId(const BlockPtr &block, const QString &id) {
    if (block->id() == id)
        return true;
    if (const auto *table = block->as<TableBlockNode>())
        for (const TableRow &row : table->table().rows)
            for (const TableCellPtr &cell : row)
                if (toolbarContainsBlockId(cell->blocks(), id))
                    return true;
    return false;
}

bool toolbarContainsBlockId(const BlockVector &blocks, const QString &id) {
    for (const BlockPtr &block : blocks)
        if (toolbarBlockHasId(block, id))
            return true;
    return false;
}

} // namespace

// Used for a caret, where one attribute set stands for the whole selection. The mixed flags keep
// their defaults, since a single set can't disagree with itself, and an unset mark reads as off.
InlineAttributeSummary InlineAttributeSummary::single(const TextAttributes &a) {
    InlineAttributeSummary s;
    s.bold = a.bold.value_or(false);
    s.italic = a.italic.value_or(false);
    s.underline = a.underline.value_or(false);
    s.lineThrough = a.lineThrough.value_or(false);
    s.remark = a.remark.value_or(false);
    s.url = a.url;
    s.color = a.color;
    s.background = a.background;
    return s;
}

// Optionals are hashed through a fallback, such as 0 for a missing color or -1 for a missing block
// type. A missing color and color 0 may collide, which a hash allows. A field hashed here must
// also take part in the equality of ToolbarState, or equal states could get different hashes.
size_t qHash(const ToolbarState &s, size_t seed) {
    seed = qHashMulti(seed, s.hasSelection, s.canFormatText, s.canToggleMarks, s.canSetLink, s.canSetBlockType,
                      s.isInCodeBlock, s.canIndent, s.canOutdent, s.canEditTextBlocks, s.canToggleQuote, s.isQuote,
                      s.isInTableCell, s.canSetAlignment);
    seed = qHashMulti(seed, s.tableCellIsHeader.value_or(false), s.tableCellIsHeader.has_value(),
                      s.tableCellBackground.value_or(0), s.alignment.value_or(QString()), s.alignmentMixed, s.bold,
                      s.italic, s.underline, s.lineThrough, s.remark, s.textColor.value_or(0), s.textColorMixed);
    return qHashMulti(seed, s.textBackground.value_or(0), s.textBackgroundMixed, s.linkUrl.value_or(QString()),
                      s.blockType ? int(*s.blockType) : -1, s.listType.value_or(QString()), s.headingLevel.value_or(0),
                      s.codeLanguage.value_or(QString()), s.canUndo, s.canRedo);
}

// The listener captures this, so the object must stay at its address until dispose removes the
// listener. The direct recompute fills _state before the first notification arrives.
ToolbarController::ToolbarController(ZorvRichTextController &controller) : _controller(&controller) {
    _listenerId = controller.addListener([this] { recompute(); });
    recompute();
}

ToolbarController::~ToolbarController() { dispose(); }

// Can run more than once: the cleared pointer makes a later call, such as the destructor's, skip
// the removal. The listener has to go along with the pointer because recompute uses _controller
// without a check.
void ToolbarController::dispose() {
    if (_controller) {
        _controller->removeListener(_listenerId);
        _controller = nullptr;
    }
    releaseListeners();
}

// Builds a new state each time instead of patching the old one, so no field lingers from an
// earlier selection. _state is assigned before notifyListeners, so a listener that reads it sees
// the new values.
void ToolbarController::recompute() {
    const ZorvRichTextController &controller = *_controller;
    const bool editable = controller.canEdit();
    const std::optional<DocumentSelection> &selection = controller.selection();
    ToolbarState state;
    // With no selection there is nothing to format, so only undo and redo are filled in and the
    // rest keeps its defaults.
    if (!selection) {
        state.canUndo = controller.canUndo();
        state.canRedo = controller.canRedo();
        _state = state;
        notifyListeners();
        return;
    }
    const DocumentPtr document = controller.document();
    const DocumentPosition &extent = selection->extent;
    const DocumentPosition &start = selection->start();
    const DocumentPosition &end = selection->end();
    const bool collapsed = selection->isCollapsed();
    const BlockPtr block = document->blockOrNull(extent.blockIndex);
    const auto textBlock = blockCast<TextBlockNode>(block);
    // Set only when the caret's path lies in the code itself; a code block at that index is not
    // enough.
    const auto codeBlock = extent.path.isBlockCode() ? blockCast<CodeBlockNode>(block) : nullptr;
    const auto cellTextBlock =
        extent.path.isTableCellText() ? tableCellTextBlockForPosition(*document, extent) : nullptr;
    // Only the extent is looked at, so a selection that starts at a divider and ends in a
    // paragraph still counts as text.
    const bool caretInText = (textBlock && extent.path.isBlockText()) || cellTextBlock;
    // The path is compared as well because the cells of one table share a block index.
    const bool sameScope = start.blockIndex == end.blockIndex && start.path == end.path;

    InlineAttributeSummary inlineSummary;
    if (!collapsed) {
        // toolbarCollectRangeAttributes skips tables, so text within one cell is scanned here.
        // Both offsets refer to the same cell text only because sameScope holds.
        if (cellTextBlock && sameScope) {
            ToolbarAttributeScan scan;
            toolbarScanAttributes(cellTextBlock->content(), start.offset, end.offset, scan);
            inlineSummary = scan.summary();
        } else {
            inlineSummary = toolbarCollectRangeAttributes(*document, start, end);
        }
    } else if (textBlock) {
        inlineSummary = InlineAttributeSummary::single(toolbarTypingAttributes(*textBlock, extent.offset));
    } else if (cellTextBlock) {
        inlineSummary = InlineAttributeSummary::single(toolbarTypingAttributes(*cellTextBlock, extent.offset));
    }

    const ToolbarBlockTypeSummary blockSummary = toolbarCollectBlockType(*document, start.blockIndex, end.blockIndex);
    const std::optional<TableCellRange> cellRange = TableCellRange::fromSelection(*selection);
    const std::optional<ToolbarTableCellStyleSummary> cellStyle = toolbarCollectTableCellStyle(*document, cellRange);
    // A cell range brings its own alignment, so the blocks are not asked. Their summary stays
    // empty, and canSetAlignment then depends on cellStyle alone.
    const ToolbarAlignmentSummary alignmentSummary =
        cellRange ? ToolbarAlignmentSummary{} : toolbarCollectBlockAlignment(*document, start.blockIndex, end.blockIndex);

    state.hasSelection = true;
    // Colors may span blocks, marks and links may not: for a selection from one paragraph into the
    // next, canFormatText holds while canToggleMarks and canSetLink are false.
    state.canFormatText = editable && caretInText;
    state.canToggleMarks = editable && caretInText && sameScope;
    state.canSetLink = state.canToggleMarks;
    state.canSetBlockType = editable && blockSummary.hasTextBlock;
    state.isInCodeBlock = editable && codeBlock;
    state.canIndent = state.canSetBlockType;
    // One indented text block in the selection is enough.
    state.canOutdent = state.canSetBlockType && blockSummary.anyIndented;
    state.canEditTextBlocks = state.canSetBlockType;
    state.canToggleQuote = state.canSetBlockType;
    state.isQuote = blockSummary.allQuoted;
    state.isInTableCell = editable && extent.path.isTableCellText();
    // A table among the selected blocks rules out block alignment, even when paragraphs are
    // selected with it.
    state.canSetAlignment =
        editable && (cellStyle.has_value() || (alignmentSummary.hasAlignableBlock && !alignmentSummary.hasTable));
    if (cellStyle) {
        state.tableCellIsHeader = cellStyle->isHeader;
        state.tableCellBackground = cellStyle->background;
        state.alignment = cellStyle->alignment;
        state.alignmentMixed = cellStyle->alignmentMixed;
    } else {
        state.alignment = alignmentSummary.alignment;
        state.alignmentMixed = alignmentSummary.mixed;
    }
    state.bold = inlineSummary.bold;
    state.italic = inlineSummary.italic;
    state.underline = inlineSummary.underline;
    state.lineThrough = inlineSummary.lineThrough;
    state.remark = inlineSummary.remark;
    state.textColor = inlineSummary.color;
    state.textColorMixed = inlineSummary.colorMixed;
    state.textBackground = inlineSummary.background;
    state.textBackgroundMixed = inlineSummary.backgroundMixed;
    state.linkUrl = inlineSummary.url;
    state.blockType = blockSummary.blockType;
    state.listType = blockSummary.listType;
    state.headingLevel = blockSummary.headingLevel;
    if (codeBlock)
        state.codeLanguage = codeBlock->language;
    state.canUndo = controller.canUndo();
    state.canRedo = controller.canRedo();
    _state = std::move(state);
    // Told on every notification of the editor, also when the state is unchanged.
    notifyListeners();
}

// Also false after dispose, which turns the insert methods into no-ops.
bool ToolbarController::canInsertBlock() const { return _controller && _controller->canEdit(); }

// Needs a live controller, so the insert methods call it only after canInsertBlock has passed.
int ToolbarController::currentBlockInsertionIndex() const { return _controller->currentBlockInsertionIndex(); }

// The check uses the state of the last recompute, not a fresh look at the selection. The other
// formatting methods work the same way.
void ToolbarController::toggleMark(TextMark mark) {
    if (_state.canToggleMarks)
        _controller->execute(std::make_shared<ToggleMarkCommand>(mark));
}

void ToolbarController::setTextColorValue(qint64 color) {
    if (_state.canFormatText)
        _controller->setTextColorValue(color);
}

void ToolbarController::clearTextColor() {
    if (_state.canFormatText)
        _controller->clearTextColor();
}

void ToolbarController::setTextBackgroundValue(qint64 color) {
    if (_state.canFormatText)
        _controller->setTextBackgroundValue(color);
}

void ToolbarController::clearTextBackground() {
    if (_state.canFormatText)
        _controller->clearTextBackground();
}

void ToolbarController::clearStyle() {
    if (_state.canFormatText)
        _controller->clearStyle();
}

void ToolbarController::setLink(const std::optional<QString> &url) {
    if (!_state.canSetLink)
        return;
    // A missing url and an empty one take the same path, so an emptied input field acts like no
    // link.
    if (url && !url->isEmpty())
        _controller->setLink(*url);
    else
        _controller->execute(std::make_shared<SetLinkCommand>(std::nullopt));
}

void ToolbarController::toggleQuoteBlock() {
    if (_state.canToggleQuote)
        _controller->toggleQuote();
}

// The shorthands below all go through here, so the flag is checked in one place. Options that a
// shorthand doesn't pass stay empty.
void ToolbarController::setBlockType(BlockType type, std::optional<int> level, std::optional<QString> listType,
                                     std::optional<bool> checked) {
    if (!_state.canSetBlockType)
        return;
    SetBlockTypeCommand::Options options;
    options.level = level;
    options.listType = std::move(listType);
    options.checked = checked;
    _controller->setBlockType(type, std::move(options));
}

void ToolbarController::setParagraph() { setBlockType(BlockType::paragraph); }

void ToolbarController::setHeading(int level) { setBlockType(BlockType::heading, level); }

// Passing no list type matches how toolbarCanonicalListType reads a bullet item back: a listItem
// with an empty listType.
void ToolbarController::setUnorderedList() { setBlockType(BlockType::listItem); }

void ToolbarController::setOrderedList() { setBlockType(BlockType::listItem, std::nullopt, QStringLiteral("ordered")); }

// The only shorthand that passes checked, so that a new task starts as not done.
void ToolbarController::setTodo() { setBlockType(BlockType::listItem, std::nullopt, QStringLiteral("task"), false); }

void ToolbarController::indent() {
    if (_state.canIndent)
        _controller->indent();
}

void ToolbarController::outdent() {
    if (_state.canOutdent)
        _controller->outdent();
}

void ToolbarController::setAlignment(const std::optional<QString> &alignment) {
    if (!_state.canSetAlignment)
        return;
    // An empty string is turned into no alignment here, so it is not handed on as a value.
    _controller->setAlignment(alignment && !alignment->isEmpty() ? alignment : std::nullopt);
}

void ToolbarController::undo() { _controller->undo(); }

void ToolbarController::redo() { _controller->redo(); }

// Counts up until the id is free in the document, table cells included. All prefixes share the
// counter: a first table gets "table-1" and a callout after it "callout-2". If "table-1" is
// already taken, the table gets "table-2". As the counter moves on with each try, two calls differ
// even when nothing was inserted between them.
QString ToolbarController::nextBlockId(const QString &prefix) {
    const DocumentPtr document = _controller->document();
    const std::vector<BlockPtr> blocks = document->blocks();
    const BlockVector list(blocks);
    while (true) {
        const QString id = prefix + u'-' + QString::number(++_blockIdCounter);
        if (!toolbarContainsBlockId(list, id))
            return id;
    }
}

void ToolbarController::insertTable() {
    // Checked before nextBlockId, so a refused insert uses up no number.
    if (!canInsertBlock())
        return;
    const int index = currentBlockInsertionIndex();
    _controller->insertTable(index, nextBlockId(QStringLiteral("table")));
}

void ToolbarController::insertCallout() {
    if (!canInsertBlock())
        return;
    // Index and id are fixed up front because the new block and the caret position must agree on
    // them. The caret goes to offset 0 of the callout.
    const int index = currentBlockInsertionIndex();
    const QString id = nextBlockId(QStringLiteral("callout"));
    BlockPtr callout =
        CalloutBlockNode::create(id, {}, QStringLiteral("info"), QStringLiteral("Tip"), QString());
    _controller->insertBlocks({std::move(callout)}, index,
                              DocumentSelection::collapsed(DocumentPosition::text(id, index, 0)));
}

void ToolbarController::insertCodeBlock() {
    if (!canInsertBlock())
        return;
    const int index = currentBlockInsertionIndex();
    const QString id = nextBlockId(QStringLiteral("code"));
    // The caret takes a code position, not a text one, since recompute treats the caret as being
    // in code only if its path says so.
    _controller->insertBlocks({CodeBlockNode::create(id)}, index,
                              DocumentSelection::collapsed(DocumentPosition::code(id, index, 0)));
}

// Index and id are worked out only when the caller leaves them out. A given id is used without a
// search, so the caller has to make sure that it is free. A missing selection is passed on as
// missing, with no caret position made up for the divider.
void ToolbarController::insertDivider(std::optional<int> index, std::optional<QString> blockId,
                                      std::optional<DocumentSelection> selection) {
    if (!canInsertBlock())
        return;
    const int at = index ? *index : currentBlockInsertionIndex();
    const QString id = blockId ? *blockId : nextBlockId(QStringLiteral("hr"));
    _controller->insertBlocks({DividerBlockNode::create(id)}, at, std::move(selection));
}

} // namespace zorv::richtext
