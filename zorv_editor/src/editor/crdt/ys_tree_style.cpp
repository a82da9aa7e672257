// Styles, block attributes, code blocks and indentation on the document tree.
#include "editor/crdt/ys_map_utils.h"
#include "zorv_editor/editor/block/text_block.h"
#include "zorv_editor/editor/crdt/ys_edit_controller.h"
#include "zorv_editor/editor/crdt/ys_table.h"
#include "zorv_editor/editor/crdt/ys_tree.h"
#include "zorv_editor/entity/line_element.h"
#include "zorv_editor/entity/zov_code_element.h"
#include "zorv_editor/entity/zov_text_element.h"

#include "crdt/utils/y_doc.h"

#include <algorithm>

namespace zorv::editor {
namespace {

// Formats the blocks under the caret or selection by writing into the CRDT maps and texts that
// hold the document. The range operations turn the selection into block indexes, give up on a
// negative start, and group their writes in transact. Toggles ask allPropertyIsValue first whether
// the whole range already has the property, then either reset it or apply it everywhere.
// Indentation is a number in the map for text and image blocks but real spaces in code blocks, so
// the code path must also recompute caret and selection offsets.
const QString kStyleText = QStringLiteral("text");
const QString kStyleCode = QStringLiteral("code");
const QString kStyleIndent = QStringLiteral("indent");
const QString kStyleTable = QStringLiteral("table");

// A default-constructed value stands for null; written as a text attribute it ends that
// formatting, and written into a map it unsets the property without removing the key.
crdt::YValue nullValue() { return crdt::YValue(); }

} // namespace

// Only the first block honours the start offset and only the last one the end offset; blocks
// between are formatted whole. A selection from offset 3 in block 2 to offset 5 in block 4 covers
// block 2 from 3 to its end, all of block 3, and block 4 from 0 to 5.
void YsTree::setSelectTextAttribute(const QString &key, const crdt::YValue &value) {
    if (!hasSelect())
        return;
    const SelectIndex range = getSelectBlockIndex();
    if (range.startIndex < 0 || range.endIndex < 0)
        return;
    const auto startOffset = selection->start->getTextOffset();
    const auto endOffset = selection->end->getTextOffset();
    crdt::AttributeMap attributes;
    // An empty key means "clear": each listed attribute is set to null and the value argument is
    // not used. Attributes outside the list stay as they are.
    if (key.isEmpty()) {
        for (const char *name : {"color", "bold", "italic", "fontSize", "underline", "lineThrough", "background"})
            attributes.set(QString::fromLatin1(name), nullValue());
    } else {
        attributes.set(key, value);
    }
    // Offsets are clamped to this text's length and an empty span is skipped. format takes a
    // length rather than an end, so 3 to 12 in a text of length 8 becomes start 3, length 5.
    auto formatPart = [&](crdt::YText &text, int from, int to) {
        const int length = int(text.length);
        from = std::clamp(from, 0, length);
        to = std::clamp(to, 0, length);
        if (to > from)
            text.format(from, to - from, attributes);
    };
    transact([&] {
        for (int i = range.startIndex; i <= range.endIndex; ++i) {
            const auto map = blockMap(i);
            if (!map)
                continue;
            const QString type = ys::blockType(*map);
            if (type == kStyleTable) {
                // The covered part of each covered cell: the start cursor's cell from its
                // offset, the end cursor's cell up to its offset.
                YsTable table(*this, map);
                table.visitSelectCell(range, i, [&](int row, int col) {
                    const auto cell = table.getCellMap(row, col);
                    const auto text = cell ? ys::text(*cell) : nullptr;
                    if (!text)
                        return true;
                    auto isCell = [&](const YsCursor &c) { return c.getTableRowIndex() == row && c.getTableColIndex() == col; };
                    int from = 0;
                    int to = int(text->length);
                    // The block index is compared as well as the cell, because when a selection
                    // runs from one table into another, both can have a cell with the same row and
                    // column.
                    if (i == range.startIndex && isCell(*selection->start))
                        from = selection->start->getTextOffset().value_or(0);
                    if (i == range.endIndex && isCell(*selection->end))
                        to = selection->end->getTextOffset().value_or(to);
                    formatPart(*text, from, to);
                    return true;
                });
                continue;
            }
            if (!ys::isTextType(type))
                continue;
            const auto text = map->get(kStyleText).as<crdt::YText>();
            if (!text)
                continue;
            const int length = int(text->length);
            // An endpoint without a text offset falls back to the block's own edge, so the format
            // then reaches the start or end of the text.
            formatPart(*text, i == range.startIndex ? startOffset.value_or(0) : 0, i == range.endIndex ? endOffset.value_or(length) : length);
        }
    });
}

void YsTree::clearStyle() { setSelectTextAttribute(QString(), crdt::YValue()); }

// An empty text deletes the selected range and the url goes unused. Otherwise a new text element
// carrying the url is inserted, so the caller supplies the visible text too.
void YsTree::setLink(const QString &text, const QString &url) {
    transact([&] {
        if (text.isEmpty()) {
            deleteSelectRange();
            return;
        }
        ZovTextElement element(text);
        element.url = url;
        insertContent({&element});
    });
}

// Blocks that are neither text nor table are passed over, as are missing maps, so a range with
// nothing to test yields true. The test also runs for blocks that never had the key set and must
// cope with that value. With needTable false, tables have no say in the answer.
bool YsTree::allPropertyIsValue(const SelectIndex &index, const QString &key, const std::function<bool(const crdt::YValue &)> &test,
                                bool needTable) {
    for (int i = index.startIndex; i <= index.endIndex; ++i) {
        const auto map = blockMap(i);
        if (!map)
            continue;
        const QString type = ys::blockType(*map);
        if (ys::isTextType(type) && !test(map->get(key)))
            return false;
        if (type == kStyleTable && needTable) {
            bool all = true;
            const YsTable table(*this, map);
            table.visitSelectCell(index, i, [&](int row, int col) {
                if (const auto cell = table.getCellMap(row, col); cell && !test(cell->get(key)))
                    all = false;
                return all;
            });
            if (!all)
                return false;
        }
    }
    return true;
}

void YsTree::setItemType(const QString &itemType) {
    const SelectIndex range = getSelectBlockIndex();
    if (range.startIndex < 0 || range.endIndex < 0)
        return;
    const bool all = allPropertyIsValue(range, QStringLiteral("itemType"),
                                        [&](const crdt::YValue &v) { return v.isString() && v.toString() == itemType; });
    // If every tested block already has this itemType, all go back to "text"; a single differing
    // one makes the whole range take the new kind.
    const QString value = all ? kStyleText : itemType;
    transact([&] {
        for (int i = range.startIndex; i <= range.endIndex; ++i) {
            const auto map = blockMap(i);
            if (!map)
                continue;
            const QString type = ys::blockType(*map);
            if (ys::isTextType(type)) {
                map->set(QStringLiteral("itemType"), value);
            } else if (type == kStyleTable) {
                // Text cells take the list kind too; image cells stay.
                YsTable table(*this, map);
                table.visitSelectCell(range, i, [&](int row, int col) {
                    if (const auto cell = table.getCellMap(row, col); cell && ys::isTextType(ys::type(*cell)))
                        cell->set(QStringLiteral("itemType"), value);
                    return true;
                });
            }
        }
    });
}

// The level goes into the map and is mirrored into the view, which is flagged for a new layout. A
// view that is not a TextBlock gets only the map change.
void YsBlock::changeTextLevel(int level) {
    map->set(QStringLiteral("level"), level);
    if (auto *text = dynamic_cast<TextBlock *>(view.get())) {
        text->setLevel(level);
        text->needLayout = true;
    }
}

void YsBlock::changeTextToQuote(bool quote) {
    const QString type = quote ? QStringLiteral("quote") : kStyleText;
    // Writing an equal value would still add a change to the shared document, so the set is
    // skipped when the type already matches.
    if (ys::type(*map) != type)
        map->set(QStringLiteral("type"), type);
}

void YsTree::changeTextLevel(int level) {
    const SelectIndex range = getSelectBlockIndex();
    if (range.startIndex < 0)
        return;
    // A level that is missing or not an integer counts as 0. With level 2 requested, blocks at 2
    // and 2 both drop to 0, while blocks at 2 and unset both become 2.
    const bool all = allPropertyIsValue(
        range, QStringLiteral("level"), [&](const crdt::YValue &v) { return (v.kind() == crdt::YValue::Kind::Int ? int(v.toInt()) : 0) == level; },
        false);
    const int value = all ? 0 : level;
    transact([&] {
        // The loop is bounded by the block list as well as the range, since it indexes block
        // objects directly instead of going through blockMap.
        for (int i = range.startIndex; i <= range.endIndex && i < int(blocks.size()); ++i)
            if (blocks[std::size_t(i)]->isText())
                blocks[std::size_t(i)]->changeTextLevel(value);
    });
}

void YsTree::changeTextToQuote() {
    const SelectIndex range = getSelectBlockIndex();
    if (range.startIndex < 0)
        return;
    const bool allQuotes = allPropertyIsValue(
        range, QStringLiteral("type"),
        [](const crdt::YValue &v) {
            const QString t = v.isString() ? v.toString() : kStyleText;
            // Only text-type blocks reach this test, so whatever is neither "text" nor "title"
            // counts as a quote. A title in the range therefore makes the whole range turn into
            // quotes.
            return t != kStyleText && t != QLatin1String("title");
        },
        false);
    transact([&] {
        for (int i = range.startIndex; i <= range.endIndex && i < int(blocks.size()); ++i)
            if (blocks[std::size_t(i)]->isText())
                blocks[std::size_t(i)]->changeTextToQuote(!allQuotes);
    });
}

// No alignment is stored as a null value under the key. Tables receive the full range plus their
// own block index, so that YsTable can work out which cells are covered.
void YsTree::setAlignment(const std::optional<QString> &alignment) {
    const SelectIndex range = getSelectBlockIndex();
    if (range.startIndex < 0 || range.endIndex < 0)
        return;
    transact([&] {
        for (int i = range.startIndex; i <= range.endIndex; ++i) {
            const auto map = blockMap(i);
            if (!map)
                continue;
            const QString type = ys::blockType(*map);
            if (ys::isTextType(type) || type == QLatin1String("image"))
                map->set(QStringLiteral("alignment"), alignment ? crdt::YValue(*alignment) : nullValue());
            else if (type == kStyleTable)
                YsTable(*this, map).setAlignment(range, i, alignment);
        }
    });
}

void YsTree::changeBlockChecked(int index, bool value) {
    const auto map = blockMap(index);
    if (!map)
        return;
    transact([&] { map->set(QStringLiteral("checked"), value); });
    // The refresh comes after the transaction, when the map already holds the new value.
    if (index < int(blocks.size()))
        blocks[std::size_t(index)]->updateBlock();
}

// The offset must be that of the existing formula, because the unit found there is removed without
// a look at what it is. An offset equal to the length is refused, as nothing sits there to
// replace.
void YsTree::updateFormula(int index, int offset, const QString &source) {
    const auto map = blockMap(index);
    const auto text = map ? map->get(kStyleText).as<crdt::YText>() : nullptr;
    if (!text || offset < 0 || offset >= text->length)
        return;
    transact([&] {
        // An embed takes up one unit of the text, so deleting one and inserting one at the same
        // place leaves all later offsets unchanged.
        text->deleteRange(offset, 1);
        Json embed = Json::object();
        embed["type"] = "text";
        embed["itemType"] = "formula";
        embed["text"] = source.toStdString();
        text->insertEmbed(offset, crdt::YValue(embed));
    });
    if (index < int(blocks.size()))
        blocks[std::size_t(index)]->updateBlock();
}

void YsTree::addLine() {
    const auto index = cursor ? cursor->getBlockIndex() : std::nullopt;
    if (!index)
        return;
    transact([&] {
        insertYsBlocks(*index + 1, {crdt::YValue(LineElement().getYMap())});
        // The cursor can be made only after the insert, because the block it points to does not
        // exist before.
        cursor = YsCursor::end(*this, *index + 1);
    });
}

// Turns the range into one code block, or, if all of it is code already, into one text block per
// line. Code blocks "a\nb" and "c" become three text blocks a, b and c; those three would join
// into a single code block "a\nb\nc".
void YsTree::toggleCode(const QString &language) {
    const SelectIndex range = getSelectBlockIndex();
    if (range.startIndex < 0)
        return;
    const int first = range.startIndex;
    // An end before the start, including a negative one, is treated as a range of one block.
    const int last = std::max(range.endIndex, first);
    bool allCode = true;
    for (int i = first; i <= last; ++i) {
        const auto map = blockMap(i);
        if (!map || ys::blockType(*map) != kStyleCode) {
            allCode = false;
            break;
        }
    }
    QString joined;
    const BlockSlots &views = controller->blockManager.blocks;
    for (int i = first; i <= last; ++i) {
        // A block without a view adds an empty string but still gets its newline, so the number of
        // pieces matches the number of blocks.
        const QString text = i < int(views.size()) ? views[std::size_t(i)]->element().getText() : QString();
        joined += text;
        if (i < last)
            joined += u'\n';
    }
    transact([&] {
        crdt::YValueList maps;
        if (allCode) {
            // Splitting an empty string still gives one empty piece, so the range is replaced by
            // at least one block.
            for (const QString &piece : joined.split(u'\n'))
                maps.push_back(crdt::YValue(ZovTextElement(piece).getYMap()));
        } else {
            maps.push_back(crdt::YValue(ZovCodeElement(joined, language).getYMap()));
        }
        replaceYsBlock(first, last - first + 1, maps);
        // The block list is rebuilt inside the transaction, before the new cursor is created from
        // a block index.
        buildBlocks();
    });
    // The old selection pointed into blocks that have just been replaced, so it is dropped and the
    // caret goes to the start of the first new block.
    selection.reset();
    cursor = YsCursor::create(*this, first, 0);
}

// Indentation.

void YsBlock::addIndent(int index) {
    const QString type = blockType();
    if (ys::isTextType(type) || type == QLatin1String("image")) {
        const auto old = ys::intValue(*map, kStyleIndent);
        // The first indent gives 1 and the level stops at 6: unset becomes 1, 5 becomes 6, 6 stays
        // 6.
        map->set(kStyleIndent, old ? std::min(*old + 1, 6) : 1);
    } else if (type == kStyleCode) {
        // Code goes through the tree because its indentation moves the caret and selection, which
        // the tree owns; the index tells it which block to edit.
        tree->addCodeIndentAt(index);
    }
}

void YsBlock::removeIndent(int index) {
    const QString type = blockType();
    if (ys::isTextType(type) || type == QLatin1String("image")) {
        const auto old = ys::intValue(*map, kStyleIndent);
        // The level never drops below 0, and a block without one gets an explicit 0.
        map->set(kStyleIndent, old ? std::max(*old - 1, 0) : 0);
    } else if (type == kStyleCode) {
        tree->removeCodeIndentAt(index);
    }
}

void YsTree::addIndent() {
    const SelectIndex range = getSelectBlockIndex();
    if (range.startIndex < 0)
        return;
    transact([&] {
        for (int i = range.startIndex; i <= range.endIndex && i < int(blocks.size()); ++i)
            blocks[std::size_t(i)]->addIndent(i);
    });
    // Indenting code replaces the tree's cursor and selection ends, so both are handed to the
    // editor once all blocks are done.
    applyCursorToEditor();
    applySelectionToEditor();
}

void YsTree::removeIndent() {
    const SelectIndex range = getSelectBlockIndex();
    if (range.startIndex < 0)
        return;
    transact([&] {
        for (int i = range.startIndex; i <= range.endIndex && i < int(blocks.size()); ++i)
            blocks[std::size_t(i)]->removeIndent(i);
    });
    applyCursorToEditor();
    applySelectionToEditor();
}

namespace {

// Starts of the lines from the one holding `from` up to the last that starts before `to`
// (a selection ending at a line's start includes that line).
std::vector<int> lineStarts(const QString &code, int from, int to) {
    std::vector<int> starts;
    // The search starts one before `from`, so a caret just before a newline still belongs to the
    // line that newline ends. Zero is handled apart because Qt reads a start of -1 as the last
    // character.
    const int before = from > 0 ? int(code.lastIndexOf(u'\n', from - 1)) : -1;
    // This first entry is always added, so callers can use front() without checking for an empty
    // list.
    starts.push_back(before < 0 ? 0 : before + 1);
    for (;;) {
        // For "ab\ncd\nef" with from 4 and to 6, the first start is 3; the newline at 5 lies
        // before 6, so 6 is added, and the result is 3 and 6.
        const int next = int(code.indexOf(u'\n', starts.back()));
        if (next < 0 || next >= to)
            break;
        starts.push_back(next + 1);
    }
    return starts;
}

} // namespace

void YsTree::addCodeIndentAt(int k) {
    const auto map = blockMap(k);
    const auto code = map ? map->get(kStyleCode).as<crdt::YText>() : nullptr;
    if (!code)
        return;
    const QString unit = QStringLiteral("    ");
    // Without a selection the four spaces go in at the caret itself, not at the line's start, and
    // the caret moves past them.
    if (!hasSelect()) {
        const int offset = cursor ? cursor->getTextOffset().value_or(0) : 0;
        code->insert(offset, unit);
        cursor = YsCursor::createCodeCursor(*this, k, offset + 4);
        return;
    }
    // Length and offsets are taken before any insert, since the arithmetic below starts from
    // positions in the old text.
    const int length = int(code->length);
    const bool startHere = selection->start->getBlockIndex() == k;
    const bool endHere = selection->end->getBlockIndex() == k;
    const int from = startHere ? selection->start->getTextOffset().value_or(0) : 0;
    const int to = endHere ? selection->end->getTextOffset().value_or(length) : length;
    const int startOffset = selection->start->getTextOffset().value_or(0);
    int endOffset = selection->end->getTextOffset().value_or(0);
    const bool caretAtStart = cursor && cursor->getBlockIndex() == k && cursor->getTextOffset() == from;
    const auto starts = lineStarts(code->toString(), from, to);
    // Going from the last line to the first keeps the remaining starts valid, as an insert shifts
    // only what follows it.
    for (auto it = starts.rbegin(); it != starts.rend(); ++it)
        code->insert(*it, unit);
    // The end moves by everything inserted, the start only by its own line's 4. In "ab\ncd" with
    // selection 1 to 4, two units go in, so the start becomes 5 and the end 12.
    endOffset += int(code->length) - length;
    if (cursor && cursor->getBlockIndex() == k)
        cursor = YsCursor::createCodeCursor(*this, k, caretAtStart ? startOffset + 4 : endOffset);
    if (startHere)
        selection->start = YsCursor::createCodeCursor(*this, k, startOffset + 4);
    if (endHere)
        selection->end = YsCursor::createCodeCursor(*this, k, endOffset);
}

// Without a selection, from and to are both the caret, which yields just the caret's line. Unlike
// adding, removal takes spaces from the line's start wherever the caret stands.
void YsTree::removeCodeIndentAt(int k) {
    const auto map = blockMap(k);
    const auto code = map ? map->get(kStyleCode).as<crdt::YText>() : nullptr;
    if (!code)
        return;
    const int length = int(code->length);
    const bool sel = hasSelect();
    const int caretOffset = cursor ? cursor->getTextOffset().value_or(0) : 0;
    const bool startHere = sel && selection->start->getBlockIndex() == k;
    const bool endHere = sel && selection->end->getBlockIndex() == k;
    const int from = sel ? (startHere ? selection->start->getTextOffset().value_or(0) : 0) : caretOffset;
    const int to = sel ? (endHere ? selection->end->getTextOffset().value_or(length) : length) : caretOffset;
    int startOffset = sel ? selection->start->getTextOffset().value_or(0) : caretOffset;
    int endOffset = sel ? selection->end->getTextOffset().value_or(0) : caretOffset;
    const bool caretAtStart = startHere && caretOffset == startOffset;
    const QString before = code->toString();
    const auto starts = lineStarts(before, from, to);
    int removed = 0;
    for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
        int count = 0;
        // At most four leading spaces go, fewer if the line has fewer; tabs are left alone.
        // Reading the old snapshot works because deletions run from the last line back, so text
        // before them has not moved.
        while (count < 4 && *it + count < before.size() && before.at(*it + count) == u' ')
            ++count;
        if (count > 0)
            code->deleteRange(*it, count);
        // Overwritten on each pass; as the loop ends with the first line, it finally holds the
        // count that shifts the start offset.
        removed = count;
    }
    endOffset += int(code->length) - length;
    // A caret (or selection start) inside the removed blanks goes to its line's start.
    const int firstLine = starts.front();
    // With a line starting at 10 and 4 spaces removed, an offset of 16 becomes 12, while 12 would
    // give 8, on the line before, and is held at 10.
    startOffset = startOffset - removed < firstLine ? std::min(startOffset, firstLine) : startOffset - removed;
    endOffset = std::max(endOffset, firstLine);
    // The caret stays at the end of the selection it was on; with no selection it follows the
    // start offset, which began as the caret's own.
    if (cursor && cursor->getBlockIndex() == k)
        cursor = YsCursor::createCodeCursor(*this, k, !sel || caretAtStart ? startOffset : endOffset);
    if (startHere)
        selection->start = YsCursor::createCodeCursor(*this, k, startOffset);
    if (endHere)
        selection->end = YsCursor::createCodeCursor(*this, k, endOffset);
}

} // namespace zorv::editor
