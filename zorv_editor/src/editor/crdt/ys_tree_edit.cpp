// Text input, insertion, Enter and deletion on the document tree.
#include "editor/crdt/ys_map_utils.h"
#include "zorv_editor/editor/crdt/ys_edit_controller.h"
#include "zorv_editor/editor/crdt/ys_tree.h"

#include "zorv_editor/entity/zov_element.h"

#include "crdt/utils/y_doc.h"

#include <algorithm>

namespace zorv::editor {
namespace {

// Turns typing, pasted blocks, Enter and the delete keys into changes on the shared block array.
// Most edits follow one path: read the block index and text offset from the cursor, pick a branch
// by block type, change the Y maps and texts inside transact, then set a new cursor. Table work is
// largely handed to YsTable. The cursor and selection members are the state these methods share,
// so a step that removes selected content has to finish before the cursor is read. Block indexes
// go stale as soon as blocks are inserted or deleted, which is why each branch computes its caret
// from the counts it has just changed.
const QString kEditText = QStringLiteral("text");
const QString kEditCode = QStringLiteral("code");

// A value that holds no map counts as not text, so insertContent treats it as a block to be
// inserted whole rather than merged.
bool isTextMap(const crdt::YValue &value) {
    const auto map = value.as<crdt::YMap>();
    return map && ys::isTextType(ys::type(*map));
}

// Takes the half-open range from..to, so equal bounds give an empty list. Nothing is checked here:
// the caller must keep from <= to <= list size.
crdt::YValueList slice(const crdt::YValueList &list, std::size_t from, std::size_t to) {
    return crdt::YValueList(list.begin() + std::ptrdiff_t(from), list.begin() + std::ptrdiff_t(to));
}

std::vector<crdt::Delta> concat(std::vector<crdt::Delta> a, const std::vector<crdt::Delta> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Counts a string by its UTF-16 units and any other insert as one position, so "ab" followed by an
// embed gives 3. Callers use the result as a caret offset at the seam between two joined deltas.
int deltaLength(const std::vector<crdt::Delta> &delta) {
    int n = 0;
    for (const auto &op : delta)
        if (op.insert)
            n += op.insert->isString() ? int(op.insert->toString().size()) : 1;
    return n;
}

// The number of positions one Backspace (Delete) removes: a whole surrogate pair.
int stepBefore(const QString &text, int offset) {
    // Looks at the two units before the offset. With "a" plus an emoji (three units), offset 3
    // gives 2 and offset 1 gives 1; removing a single unit of the pair would leave half a
    // character behind.
    if (offset >= 2 && offset <= text.size() && text.at(offset - 1).isLowSurrogate() && text.at(offset - 2).isHighSurrogate())
        return 2;
    return 1;
}

int stepAfter(const QString &text, int offset) {
    // The bound on offset + 1 comes first because both units are read; at the last unit the step
    // is 1.
    if (offset + 1 < text.size() && text.at(offset).isHighSurrogate() && text.at(offset + 1).isLowSurrogate())
        return 2;
    return 1;
}

// The cell map at (row, column) of a table map.
std::shared_ptr<crdt::YMap> tableCell(const crdt::YMap &table, int row, int column) {
    // Each level is checked before it is indexed, so a missing array, an index out of range or a
    // cell that is not a map all come back as null, and callers need only one test.
    const auto rows = table.get(QStringLiteral("rows")).as<crdt::YArray>();
    if (!rows || row < 0 || row >= rows->length)
        return nullptr;
    const auto cells = rows->get(row).as<crdt::YArray>();
    if (!cells || column < 0 || column >= cells->length)
        return nullptr;
    return cells->get(column).as<crdt::YMap>();
}

} // namespace

// Input.

void YsTree::onInputText(const QString &text) {
    if (!cursor || text.isEmpty())
        return;
    const auto index = cursor->getBlockIndex();
    const auto offset = cursor->getTextOffset();
    if (!index || !offset)
        return;
    const auto map = blockMap(*index);
    if (!map)
        return;
    const QString type = ys::blockType(*map);
    const int length = int(text.size());
    // The returns inside the lambda only leave the lambda: when a branch gives up, the cursor is
    // still applied to the editor afterwards.
    transact([&] {
        if (type == kEditCode) {
            const auto code = map->get(kEditCode).as<crdt::YText>();
            if (!code)
                return;
            code->insert(*offset, text);
            cursor = YsCursor::createCodeCursor(*this, *index, *offset + length);
        } else if (ys::isTextType(type)) {
            auto t = map->get(kEditText).as<crdt::YText>();
            // A text block may lack its text entry. One is created on first input and then read
            // back from the map, so that the insert goes to the text held by the document.
            if (!t) {
                map->set(kEditText, crdt::YValue(std::make_shared<crdt::YText>()));
                t = map->get(kEditText).as<crdt::YText>();
            }
            t->insert(std::min<std::int64_t>(*offset, t->length), text);
            // The caret goes behind the typed text: offset 3 with "ab" typed becomes 5.
            cursor = YsCursor::createTextCursor(*this, *index, *offset + length);
        } else if (type == QLatin1String("table")) {
            const auto row = cursor->getTableRowIndex();
            const auto column = cursor->getTableColIndex();
            // Row and column are both required before the lookup, and a cell of another type, such
            // as an image, takes no typed text.
            const auto cell = row && column ? tableCell(*map, *row, *column) : nullptr;
            if (!cell || ys::type(*cell) != kEditText)
                return;
            const auto t = ys::text(*cell);
            if (!t)
                return;
            t->insert(*offset, text);
            cursor = YsCursor::createTableCursor(*this, *index, *row, *column, *offset + length);
        }
    });
    applyCursorToEditor();
}

// Insertion.

void YsTree::insertContent(const std::vector<const ZovElement *> &elements) {
    crdt::YValueList maps;
    maps.reserve(elements.size());
    for (const ZovElement *element : elements)
        if (element)
            maps.push_back(crdt::YValue(element->getYMap()));
    transact([&] {
        // Pasting replaces the selection. This must come before the index and offset are read,
        // because the deletion moves the cursor and may remove blocks. It also runs when there is
        // nothing to insert.
        deleteSelectRange();
        if (!cursor || maps.empty())
            return;
        const auto index = cursor->getBlockIndex();
        const auto offset = cursor->getTextOffset();
        if (!index || !offset)
            return;
        const auto map = blockMap(*index);
        if (!map)
            return;
        const QString type = ys::blockType(*map);
        const int p = *index;
        const int n = int(maps.size());
        if (type == QLatin1String("table")) {
            YsTable(*this, map, p).insertContent(elements);
            return;
        }
        if (type == QLatin1String("image") || type == QLatin1String("line")) {
            // Offset 0 means the caret is before the image or line; any other offset means after
            // it. With p = 4, two blocks and offset 1, the blocks land at 5 and 6 and the caret
            // goes to the end of block 6.
            const int at = *offset == 0 ? p : p + 1;
            insertYsBlocks(at, maps);
            cursor = YsCursor::end(*this, at + n - 1);
            return;
        }
        if (type == kEditCode) {
            // A code block holds one plain text, so pasted blocks are flattened to text here and
            // their formatting and block types are dropped.
            auto code = map->get(kEditCode).as<crdt::YText>();
            if (!code) {
                map->set(kEditCode, crdt::YValue(std::make_shared<crdt::YText>()));
                code = map->get(kEditCode).as<crdt::YText>();
            }
            // Each block's plain text on a line of its own; the last only when it has any.
            QString text;
            for (int i = 0; i < n; ++i) {
                const QString piece = elements[std::size_t(i)] ? elements[std::size_t(i)]->getText() : QString();
                if (i + 1 < n)
                    text += piece + u'\n';
                else
                    text += piece;
            }
            code->insert(std::min<std::int64_t>(*offset, code->length), text);
            cursor = YsCursor::createCodeCursor(*this, p, *offset + int(text.size()));
            return;
        }
        if (!ys::isTextType(type))
            return;
        auto current = map->get(kEditText).as<crdt::YText>();
        if (!current)
            return;
        // q is the caret and L the length of the paragraph. The branches below depend on where q
        // lies, and on whether the first and last pasted blocks are text, since only text can be
        // merged into the halves of the paragraph.
        const int q = *offset;
        const int L = int(current->length);
        const bool firstText = isTextMap(maps.front());
        const bool lastText = isTextMap(maps.back());
        // The tail after the caret, as a block map with the current block's keys.
        auto cutTail = [&] {
            // The tail must be copied before the range is deleted. With "hello" and q = 2, the
            // copy holds "llo" and the paragraph keeps "he".
            auto tail = ys::copyWithText(*map, ys::sliceDelta(current->toDelta(), q));
            current->deleteRange(q, L - q);
            return tail;
        };
        auto appendTo = [&](crdt::YText &target, const crdt::YValue &source) {
            // Appends the text of a pasted block to the target and passes on the count from
            // insertDelta, which the caller adds to the old length to place the caret.
            return ys::insertDelta(target, int(target.length), ys::textDelta(source.as<crdt::YMap>()), false);
        };
        // Tested before q == 0, since an empty paragraph meets both conditions. The paragraph is
        // replaced, so no blank block stays next to the pasted ones.
        if (L == 0) {
            replaceYsBlock(p, 1, maps);
            cursor = YsCursor::end(*this, p + n - 1);
        } else if (q == 0) {
            // The last pasted text is merged into the front of the paragraph and the others go
            // above it. With p = 2 and three blocks, two land at 2 and 3, the paragraph moves to
            // 4, and the caret sits there between the pasted text and the old text.
            if (lastText) {
                const auto rest = slice(maps, 0, std::size_t(n - 1));
                const auto lastDelta = ys::textDelta(maps.back().as<crdt::YMap>());
                insertYsBlocks(p, rest);
                const int at = p + int(rest.size());
                const int count = ys::insertDelta(*blockMap(at)->get(kEditText).as<crdt::YText>(), 0, lastDelta, false);
                cursor = YsCursor::createTextCursor(*this, at, count);
            } else {
                // The blocks go before the paragraph, whose start keeps the caret.
                insertYsBlocks(p, maps);
                cursor = YsCursor::create(*this, p + n, 0);
            }
        } else if (q == L) {
            // The first pasted text continues the paragraph and the others follow as blocks. If
            // none follow, the caret stays in this paragraph at L + count; otherwise it goes to
            // the end of the last one.
            if (firstText) {
                const int count = appendTo(*current, maps.front());
                const auto rest = slice(maps, 1, std::size_t(n));
                insertYsBlocks(p + 1, rest);
                cursor = rest.empty() ? YsCursor::createTextCursor(*this, p, L + count) : YsCursor::end(*this, p + int(rest.size()));
            } else {
                insertYsBlocks(p + 1, maps);
                cursor = YsCursor::end(*this, p + n);
            }
        } else if (q < L) {
            // A single text block is inserted inline without splitting the paragraph, so block
            // indexes do not change.
            if (n == 1 && firstText) {
                const int count = ys::insertDelta(*current, q, ys::textDelta(maps.front().as<crdt::YMap>()), false);
                cursor = YsCursor::createTextCursor(*this, p, q + count);
            } else if (n == 1) {
                // One block that is not text splits the paragraph: the block takes p + 1 and the
                // tail p + 2, with the caret at the end of the new block.
                auto tail = cutTail();
                insertYsBlocks(p + 1, {maps.front(), crdt::YValue(tail)});
                cursor = YsCursor::end(*this, p + 1);
            } else if (firstText && lastText) {
                // Both ends merge. Pasting "A", "B", "C" into "he|llo" gives "heA", "B" and
                // "Cllo", with the caret after "C" at offset 1 of block p + 2. Both deltas are
                // taken before the paragraph is cut, and the closing block keeps the keys of the
                // current paragraph.
                const auto lastDelta = ys::textDelta(maps.back().as<crdt::YMap>());
                const auto tailDelta = ys::sliceDelta(current->toDelta(), q);
                auto tail = ys::copyWithText(*map, concat(lastDelta, tailDelta));
                current->deleteRange(q, L - q);
                appendTo(*current, maps.front());
                crdt::YValueList list = slice(maps, 1, std::size_t(n - 1));
                list.push_back(crdt::YValue(tail));
                insertYsBlocks(p + 1, list);
                cursor = YsCursor::createTextCursor(*this, p + int(list.size()), deltaLength(lastDelta));
            } else if (lastText) {
                // Only the last block is text, so the head stays as it is and the tail joins the
                // last block. Unlike the case above, the joined block is copied from the pasted
                // one and keeps its keys. An image and "C" pasted into "he|llo" give "he", the
                // image and "Cllo".
                const auto last = maps.back().as<crdt::YMap>();
                const auto lastDelta = ys::textDelta(last);
                const auto tailDelta = ys::sliceDelta(current->toDelta(), q);
                current->deleteRange(q, L - q);
                crdt::YValueList list = slice(maps, 0, std::size_t(n - 1));
                list.push_back(crdt::YValue(ys::copyWithText(*last, concat(lastDelta, tailDelta))));
                insertYsBlocks(p + 1, list);
                cursor = YsCursor::createTextCursor(*this, p + n, deltaLength(lastDelta));
            } else if (firstText) {
                auto tail = cutTail();
                appendTo(*current, maps.front());
                crdt::YValueList list = slice(maps, 1, std::size_t(n));
                // Counted before the tail is added, so that the caret lands at the end of the last
                // pasted block and not in the tail.
                const int inserted = int(list.size());
                list.push_back(crdt::YValue(tail));
                insertYsBlocks(p + 1, list);
                cursor = YsCursor::end(*this, p + inserted);
            } else {
                // Neither end can merge, so the pasted blocks stand whole between the two halves:
                // they take p + 1 to p + n, and the tail p + n + 1.
                auto tail = cutTail();
                crdt::YValueList list = maps;
                list.push_back(crdt::YValue(tail));
                insertYsBlocks(p + 1, list);
                cursor = YsCursor::end(*this, p + n);
            }
        }
    });
    // Runs after the transaction has finished, and before the cursor and selection are applied,
    // because the edit may have changed the number and order of blocks.
    buildBlocks();
    applyCursorToEditor();
    applySelectionToEditor();
}

// Enter.

void YsTree::enter() {
    transact([&] {
        // The index and offset are read only after this, since removing the selection moves the
        // cursor.
        if (hasSelect())
            deleteSelectRange();
        const int index = getSelectBlockIndex().startIndex;
        if (index < 0 || !cursor)
            return;
        const auto map = blockMap(index);
        if (!map)
            return;
        const QString type = ys::blockType(*map);
        if (type == QLatin1String("table")) {
            YsTable(*this, map, index).enter();
            return;
        }
        const auto offset = cursor->getTextOffset();
        if (type == kEditCode) {
            const auto code = map->get(kEditCode).as<crdt::YText>();
            if (!code || !offset)
                return;
            // Enter stays inside a code block: it adds a line break and moves the caret one
            // position instead of splitting the block.
            code->insert(*offset, QStringLiteral("\n"));
            cursor = YsCursor::createCodeCursor(*this, index, *offset + 1);
            return;
        }
        if (!offset)
            return;
        YsBlock block(this, map);
        const int length = block.getLength();
        // Splits the block at a caret strictly inside it: "he|llo" becomes "he" and "llo". The
        // tail is copied before the deletion, which would otherwise lose it.
        if (*offset > 0 && *offset < length) {
            if (!ys::isTextType(type))
                return;
            const auto text = map->get(kEditText).as<crdt::YText>();
            auto tail = ys::copyWithText(*map, ys::sliceDelta(text->toDelta(), *offset));
            text->deleteRange(*offset, length - *offset);
            insertYsBlocks(index + 1, {crdt::YValue(tail)});
        } else if (*offset > 0) {
            insertYsBlocks(index + 1, {crdt::YValue(ys::createEmptyTextYMap(map.get()))});
        } else {
            // At offset 0 an empty styled block first loses its style, and the early return leaves
            // the cursor where it is. Otherwise an empty block is put above, which pushes the
            // current one down to index + 1.
            if (ys::isTextType(type) && clearEmptyStyle(index, QStringLiteral("enter")))
                return;
            insertYsBlocks(index, {crdt::YValue(ys::createEmptyTextYMap(map.get()))});
        }
        // Right for all three cases: the second half, the new block below, or the old block pushed
        // down by a new one above each sit at index + 1.
        cursor = YsCursor::create(*this, index + 1, 0);
    });
    selection.reset();
    applyCursorToEditor();
    applySelectionToEditor();
}

void YsTree::addTextBlockAfter() {
    const auto index = cursor ? cursor->getBlockIndex() : std::nullopt;
    if (!index)
        return;
    // The blocks are rebuilt inside the transaction, before the cursor is made for the new one.
    // The cursor and selection members change, but this method does not apply them to the editor
    // itself.
    transact([&] {
        insertYsBlocks(*index + 1, {crdt::YValue(ys::createEmptyTextYMap(blockMap(*index).get()))});
        buildBlocks();
        cursor = YsCursor::createTextCursor(*this, *index + 1, 0);
    });
    selection.reset();
}

void YsTree::addTextBlockBefore() {
    const auto index = cursor ? cursor->getBlockIndex() : std::nullopt;
    if (!index)
        return;
    transact([&] {
        // Inserting at the index of the current block moves that block down, so the same index
        // then names the new empty block, which receives the cursor.
        insertYsBlocks(*index, {crdt::YValue(ys::createEmptyTextYMap(blockMap(*index).get()))});
        buildBlocks();
        cursor = YsCursor::createTextCursor(*this, *index, 0);
    });
    selection.reset();
}

// Deletion.

bool YsTree::clearEmptyStyle(int index, const QString &action) {
    // Works on empty blocks only. A result of true means the key press has been used up by
    // removing a style, and the caller must not go on to split or delete the block.
    const auto map = blockMap(index);
    if (!map || ys::textLength(*map) >= 1)
        return false;
    const bool hasItemType = !map->get(QStringLiteral("itemType")).isNull();
    const bool quote = ys::type(*map) == QLatin1String("quote");
    if (action == QLatin1String("deleteToLeft")) {
        // itemType goes before the quote, one layer for each press: an empty quote block with an
        // itemType needs two presses to become plain text.
        if (hasItemType) {
            map->deleteKey(QStringLiteral("itemType"));
            return true;
        }
        if (!quote)
            return false;
        // Backspace turns a quote into text only when no quote stands directly above it. Inside a
        // run of quotes it returns false, so that the caller deletes the empty line and the run
        // stays unbroken.
        if (index > 0) {
            const auto previous = blockMap(index - 1);
            if (previous && ys::type(*previous) == QLatin1String("quote"))
                return false;
        }
        map->set(QStringLiteral("type"), kEditText);
        return true;
    }
    if (action == QLatin1String("enter")) {
        if (hasItemType) {
            map->deleteKey(QStringLiteral("itemType"));
            return true;
        }
        if (!quote)
            return false;
        // Enter looks the other way: an empty quote becomes text only when it is the last of its
        // run. Further up, false lets enter add another block.
        const auto next = blockMap(index + 1);
        if (next && ys::type(*next) == QLatin1String("quote"))
            return false;
        map->set(QStringLiteral("type"), kEditText);
        return true;
    }
    return false;
}

void YsTree::mergeText(crdt::YMap &target, const crdt::YMap &source) {
    // Adds the source text to the end of the target and leaves the source block in place; callers
    // delete that block afterwards. If either side has no text, nothing is changed.
    const auto to = target.get(kEditText).as<crdt::YText>();
    const auto from = source.get(kEditText).as<crdt::YText>();
    if (!to || !from)
        return;
    ys::insertDelta(*to, int(to->length), from->toDelta());
}

void YsTree::deleteCursor(bool toLeft) {
    const auto index = cursor ? cursor->getBlockIndex() : std::nullopt;
    if (!index)
        return;
    const auto map = blockMap(*index);
    if (!map)
        return;
    const QString type = ys::blockType(*map);
    if (ys::isTextType(type)) {
        transact([&] { toLeft ? deleteTextToLeft(*index) : deleteTextToRight(*index); });
    } else if (type == QLatin1String("image") || type == QLatin1String("line")) {
        // Either delete key replaces the image or line with an empty text block at the same index,
        // so the number of blocks stays the same and the caret has somewhere to go.
        if (cursor->getTextOffset()) {
            transact([&] {
                deleteYsBlocks(*index);
                insertYsBlocks(*index, {crdt::YValue(ys::createEmptyTextYMap())});
                cursor = YsCursor::create(*this, *index, 0);
            });
        }
    } else if (type == kEditCode) {
        transact([&] { deleteCodeCursor(*index, toLeft); });
    } else if (type == QLatin1String("table")) {
        YsTable(*this, map, *index).deleteCursor(toLeft);
    }
    applyCursorToEditor();
    applySelectionToEditor();
}

void YsTree::deleteTextToLeft(int index) {
    const auto offset = cursor->getTextOffset();
    if (!offset)
        return;
    const auto map = blockMap(index);
    const auto text = map->get(kEditText).as<crdt::YText>();
    const int length = text ? int(text->length) : 0;
    // Three cases follow in order: a caret inside the text removes one character, a caret at the
    // start of a filled block acts on the block above, and an empty block loses its style or is
    // removed.
    if (*offset > 0) {
        if (!text || *offset > length)
            return;
        const int step = stepBefore(ys::positionText(*text), *offset);
        text->deleteRange(*offset - step, step);
        cursor = YsCursor::createTextCursor(*this, index, *offset - step);
        return;
    }
    if (length > 0) {
        if (index == 0)
            return;
        const auto previous = blockMap(index - 1);
        if (previous && ys::isTextType(ys::blockType(*previous))) {
            // Measured before the merge, because it marks the seam: "ab" and "cd" become "abcd"
            // with the caret at 2.
            const int previousLength = ys::textLength(*previous);
            if (previousLength > 0) {
                mergeText(*previous, *map);
                deleteYsBlocks(index);
                cursor = YsCursor::createTextCursor(*this, index - 1, previousLength);
            } else {
                // An empty block above is deleted instead of being merged into, so the current
                // block keeps its own keys and simply moves up to index - 1.
                deleteYsBlocks(index - 1);
                cursor = YsCursor::createTextCursor(*this, index - 1, 0);
            }
        } else {
            // The block above holds no mergeable text, so the key only moves the caret to its end
            // and deletes nothing.
            cursor = YsCursor::end(*this, index - 1);
        }
        return;
    }
    if (clearEmptyStyle(index, QStringLiteral("deleteToLeft")))
        return;
    // An empty first block stays, so Backspace here cannot remove the only block of the document.
    if (index > 0) {
        deleteYsBlocks(index);
        cursor = YsCursor::end(*this, index - 1);
    }
}

void YsTree::deleteTextToRight(int index) {
    const auto offset = cursor->getTextOffset();
    if (!offset)
        return;
    const auto map = blockMap(index);
    const auto text = map->get(kEditText).as<crdt::YText>();
    const int length = text ? int(text->length) : 0;
    if (*offset != length) {
        if (!text || *offset > length)
            return;
        // The removed character lies after the caret, so the cursor needs no update.
        text->deleteRange(*offset, stepAfter(ys::positionText(*text), *offset));
        return;
    }
    if (index >= blockCount() - 1)
        return;
    const auto next = blockMap(index + 1);
    // The next text block is pulled up into this one. The caret is set to the length taken before
    // the merge, which is the seam.
    if (next && ys::isTextType(ys::blockType(*next))) {
        mergeText(*map, *next);
        deleteYsBlocks(index + 1);
        cursor = YsCursor::createTextCursor(*this, index, length);
        return;
    }
    // The next block is not text. A filled paragraph is left alone, while an empty one may be
    // removed below.
    if (length > 0)
        return;
    clearEmptyStyle(index, QStringLiteral("deleteToRight"));
    if (index > 0) {
        // The next block slides into this index, so its start takes the caret. The check against
        // blockCount above ensures that there is such a block.
        deleteYsBlocks(index);
        cursor = YsCursor::create(*this, index, 0);
    }
}

void YsTree::deleteCodeCursor(int index, bool toLeft) {
    const auto offset = cursor->getTextOffset();
    const auto map = blockMap(index);
    const auto code = map ? map->get(kEditCode).as<crdt::YText>() : nullptr;
    if (!offset || !code)
        return;
    const int length = int(code->length);
    auto selectWhole = [&] {
        // A delete key at the edge of a filled code block selects the whole block and removes
        // nothing; deleteCursor then applies that selection to the editor.
        selection = YsSelection{YsCursor::create(*this, index, 0), YsCursor::end(*this, index)};
    };
    // An empty code block becomes an empty text block at the same index, whichever delete key was
    // pressed.
    if (length == 0) {
        deleteYsBlocks(index);
        insertYsBlocks(index, {crdt::YValue(ys::createEmptyTextYMap())});
        cursor = YsCursor::create(*this, index, 0);
    } else if (toLeft) {
        if (*offset > 0) {
            const int step = stepBefore(code->toString(), *offset);
            code->deleteRange(*offset - step, step);
            cursor = YsCursor::create(*this, index, *offset - step);
        } else {
            selectWhole();
        }
    } else if (*offset >= length) {
        selectWhole();
    } else {
        code->deleteRange(*offset, stepAfter(code->toString(), *offset));
    }
}

void YsTree::deleteSelectRange() {
    if (!hasSelect())
        return;
    const auto s = selection->start->getBlockIndex();
    const auto e = selection->end->getBlockIndex();
    // The two methods below dereference these indexes and offsets without testing them, so this
    // check is their precondition. An incomplete selection is left as it is.
    if (!s || !e || !selection->start->getTextOffset() || !selection->end->getTextOffset())
        return;
    if (*s == *e)
        deleteSingleSelectRange();
    else
        deleteMultiSelectRange();
}

void YsTree::deleteSingleSelectRange() {
    // The cursors are copied because selection is reset before the method ends and the document
    // changes in between.
    const YsCursor start = *selection->start;
    const YsCursor end = *selection->end;
    const int index = *start.getBlockIndex();
    const int a = *start.getTextOffset();
    const int b = *end.getTextOffset();
    // The selection may have been made backwards, so the offsets are put in order before they
    // serve as a range.
    const int from = std::min(a, b);
    const int to = std::max(a, b);
    transact([&] {
        const auto map = blockMap(index);
        if (!map)
            return;
        switch (start.blockType) {
        case BlockType::image:
        case BlockType::line:
            if (from != to) {
                deleteYsBlocks(index);
                insertYsBlocks(index, {crdt::YValue(ys::createEmptyTextYMap())});
                cursor = YsCursor::createTextCursor(*this, index, 0);
            }
            break;
        case BlockType::text:
            if (const auto text = map->get(kEditText).as<crdt::YText>()) {
                // Clamps the range to the current text: from 2 to 9 in a text of length 5 removes
                // three positions.
                const int upTo = std::min<int>(to, int(text->length));
                if (upTo > from)
                    text->deleteRange(from, upTo - from);
            }
            cursor = YsCursor::create(*this, index, from);
            break;
        case BlockType::code:
            if (const auto code = map->get(kEditCode).as<crdt::YText>()) {
                const int upTo = std::min<int>(to, int(code->length));
                if (upTo > from)
                    code->deleteRange(from, upTo - from);
            }
            cursor = start;
            break;
        case BlockType::table:
            YsTable(*this, map, index).deleteSingleSelectRange(index, end, b, start, a);
            break;
        }
    });
    selection.reset();
    applySelectionToEditor();
    applyCursorToEditor();
}

DeleteFlag YsTree::deleteBetweenCursorAndEnd(const YsCursor &c) {
    const auto index = c.getBlockIndex();
    const auto map = index ? blockMap(*index) : nullptr;
    // The flag tells deleteMultiSelectRange what is left to do: ok means the block was trimmed and
    // stays, clearBlock means the range covers all of it and the caller must remove it, and skip
    // means nothing was changed.
    if (!map)
        return DeleteFlag::skip;
    const auto offset = c.getTextOffset();
    switch (c.blockType) {
    case BlockType::text:
    case BlockType::code: {
        if (!offset)
            return DeleteFlag::skip;
        if (*offset == 0)
            return DeleteFlag::clearBlock;
        const auto text = map->get(c.blockType == BlockType::code ? kEditCode : kEditText).as<crdt::YText>();
        if (text && *offset < text->length)
            text->deleteRange(*offset, text->length - *offset);
        return DeleteFlag::ok;
    }
    case BlockType::image:
    case BlockType::line:
        if (!offset)
            return DeleteFlag::skip;
        // Offset 0 is before the image or line, so the range covers it; at any later offset the
        // block is outside the range.
        return *offset == 0 ? DeleteFlag::clearBlock : DeleteFlag::skip;
    case BlockType::table: {
        const auto row = c.getTableRowIndex();
        const auto column = c.getTableColIndex();
        const auto rows = map->get(QStringLiteral("rows")).as<crdt::YArray>();
        if (!row || !column || !offset || !rows)
            return DeleteFlag::skip;
        const auto cells = rows->get(*row).as<crdt::YArray>();
        if (!cells)
            return DeleteFlag::skip;
        const int n = int(cells->length);
        if (const auto cell = cells->get(*column).as<crdt::YMap>()) {
            if (ys::type(*cell) == QLatin1String("image")) {
                // An image cell inside the range is swapped for an empty text cell, not just
                // deleted, so the row keeps its number of cells.
                if (*offset == 0) {
                    cells->deleteRange(*column, 1);
                    cells->insert(*column, {crdt::YValue(ys::createEmptyTextYMap())});
                }
            } else if (const auto text = ys::text(*cell); text && *offset < text->length) {
                text->deleteRange(*offset, text->length - *offset);
            }
        }
        if (*column < n - 1) {
            // Cells to the right are replaced one for one: with n = 4 and column 1, two cells are
            // deleted at index 2 and two empty ones inserted there.
            cells->deleteRange(*column + 1, n - *column - 1);
            crdt::YValueList empties;
            for (int i = 0; i < n - *column - 1; ++i)
                empties.push_back(crdt::YValue(ys::createEmptyTextYMap()));
            cells->insert(*column + 1, empties);
        }
        for (int r = *row + 1; r < rows->length; ++r) {
            const auto later = rows->get(r).as<crdt::YArray>();
            if (!later)
                continue;
            // Rows below lie wholly inside the range. Each is emptied and refilled with as many
            // cells as the cursor's row has.
            later->deleteRange(0, later->length);
            crdt::YValueList empties;
            for (int i = 0; i < n; ++i)
                empties.push_back(crdt::YValue(ys::createEmptyTextYMap()));
            later->insert(0, empties);
        }
        // A table answers ok even if all its cells were emptied, so a selection that starts or
        // ends in one keeps the table itself.
        return DeleteFlag::ok;
    }
    }
    return DeleteFlag::skip;
}

DeleteFlag YsTree::deleteBetweenStartAndCursor(const YsCursor &c) {
    const auto index = c.getBlockIndex();
    const auto map = index ? blockMap(*index) : nullptr;
    if (!map)
        return DeleteFlag::skip;
    const auto offset = c.getTextOffset();
    switch (c.blockType) {
    case BlockType::text:
    case BlockType::code: {
        if (!offset)
            return DeleteFlag::skip;
        const auto text = map->get(c.blockType == BlockType::code ? kEditCode : kEditText).as<crdt::YText>();
        const int length = text ? int(text->length) : 0;
        // Mirrors the method above for the end of the range. An empty text also ends up here,
        // since offset 0 reaches its length, and so its block is removed.
        if (*offset >= length)
            return DeleteFlag::clearBlock;
        if (text && *offset > 0)
            text->deleteRange(0, *offset);
        return DeleteFlag::ok;
    }
    case BlockType::image:
    case BlockType::line:
        if (!offset)
            return DeleteFlag::skip;
        // Here offset 1, after the image or line, is the position that puts it inside the range.
        return *offset == 1 ? DeleteFlag::clearBlock : DeleteFlag::skip;
    case BlockType::table: {
        const auto row = c.getTableRowIndex();
        const auto column = c.getTableColIndex();
        const auto rows = map->get(QStringLiteral("rows")).as<crdt::YArray>();
        if (!row || !column || !offset || !rows)
            return DeleteFlag::skip;
        const auto cells = rows->get(*row).as<crdt::YArray>();
        if (!cells)
            return DeleteFlag::skip;
        const int n = int(cells->length);
        if (const auto cell = cells->get(*column).as<crdt::YMap>()) {
            if (ys::type(*cell) == QLatin1String("image")) {
                if (*offset == 1) {
                    cells->deleteRange(*column, 1);
                    cells->insert(*column, {crdt::YValue(ys::createEmptyTextYMap())});
                }
            } else if (const auto text = ys::text(*cell); text && *offset > 0) {
                text->deleteRange(0, std::min<std::int64_t>(*offset, text->length));
            }
        }
        if (*column > 0) {
            // The cells on the left are replaced by the same number of empty ones, so the cursor's
            // cell returns to its old column: with column 2, cells 0 and 1 are renewed.
            cells->deleteRange(0, *column);
            crdt::YValueList empties;
            for (int i = 0; i < *column; ++i)
                empties.push_back(crdt::YValue(ys::createEmptyTextYMap()));
            cells->insert(0, empties);
        }
        for (int r = 0; r < *row; ++r) {
            const auto earlier = rows->get(r).as<crdt::YArray>();
            if (!earlier)
                continue;
            earlier->deleteRange(0, earlier->length);
            crdt::YValueList empties;
            for (int i = 0; i < n; ++i)
                empties.push_back(crdt::YValue(ys::createEmptyTextYMap()));
            earlier->insert(0, empties);
        }
        return DeleteFlag::ok;
    }
    }
    return DeleteFlag::skip;
}

void YsTree::deleteMultiSelectRange() {
    const YsCursor start = *selection->start;
    const YsCursor end = *selection->end;
    const int s = *start.getBlockIndex();
    const int e = *end.getBlockIndex();
    transact([&] {
        // Both ends are trimmed before any block is removed, so s and e still name the right
        // blocks. The counts below need s < e, meaning that the start cursor lies in the earlier
        // block.
        const DeleteFlag a = deleteBetweenCursorAndEnd(start);
        const DeleteFlag b = deleteBetweenStartAndCursor(end);
        if (a == DeleteFlag::clearBlock && b == DeleteFlag::clearBlock) {
            // Both end blocks are fully covered. With s = 2 and e = 5, blocks 3 to 5 are deleted
            // and block 2 becomes an empty text block, which gives the caret a place.
            blockArray->deleteRange(s + 1, e - s);
            replaceYsBlock(s, 1, {crdt::YValue(ys::createEmptyTextYMap())});
            cursor = YsCursor::start(*this, s);
        } else if (a == DeleteFlag::clearBlock) {
            // Removes the start block and those between, up to e - 1. The trimmed end block slides
            // to s and takes the caret at its start.
            blockArray->deleteRange(s, e - s);
            cursor = YsCursor::start(*this, s);
        } else if (b == DeleteFlag::clearBlock) {
            // Removes everything after the start block up to and including the end block. The
            // start block was only trimmed behind the caret, so the old start cursor still holds.
            blockArray->deleteRange(s + 1, e - s);
            cursor = start;
        } else if (start.blockType == BlockType::text && end.blockType == BlockType::text) {
            // The joined block keeps the start block's keys, as a join by Backspace does.
            const auto startMap = blockMap(s);
            const auto endMap = blockMap(e);
            const auto startText = startMap->get(kEditText).as<crdt::YText>();
            const auto endText = endMap->get(kEditText).as<crdt::YText>();
            // Both texts are read after trimming and before their blocks are deleted. If "ab" and
            // "cd" remain, the new block holds "abcd" with the caret at 2.
            const auto startDelta = startText ? startText->toDelta() : std::vector<crdt::Delta>();
            const int length = deltaLength(startDelta);
            auto joined = ys::copyWithText(*startMap, concat(startDelta, endText ? endText->toDelta() : std::vector<crdt::Delta>()));
            blockArray->deleteRange(s, e - s + 1);
            blockArray->insert(s, {crdt::YValue(joined)});
            cursor = YsCursor::createTextCursor(*this, s, length);
        } else {
            // Ends of other kinds, such as code and text, are not joined: only the blocks between
            // them go. For neighbours such as s = 2 and e = 3 the count is 0 and nothing is
            // deleted.
            if (e - s - 1 > 0)
                blockArray->deleteRange(s + 1, e - s - 1);
            cursor = start;
        }
        selection.reset();
    });
    applySelectionToEditor();
    applyCursorToEditor();
}

} // namespace zorv::editor
