/*
 * Converts editor positions (block index, table row and column, offset) to CRDT relative positions
 * and back, so that a cursor stays on the same content while the document changes around it. A
 * cursor is a list of positions running from the outside in: the block first, then the place in
 * its text, or for a table the row, the cell and the place in that cell. The factories stop adding
 * positions where a level is missing, and a getter answers nullopt when the entry it needs is not
 * there. Images and lines have no text to index, so their offset travels in the association of the
 * block position. Each getter resolves against the document when called, so its answer follows
 * later edits.
 */
#include "zorv_editor/editor/crdt/ys_cursor.h"

#include "editor/crdt/ys_map_utils.h"
#include "zorv_editor/editor/crdt/ys_tree.h"

#include "crdt/utils/y_doc.h"

namespace zorv::editor {
namespace {

// A cursor without a tree or document and a position that no longer resolves give the same
// nullopt, so the getters need one check for both.
std::optional<crdt::AbsolutePosition> resolve(const YsTree *tree, const crdt::RelativePosition &position) {
    if (!tree || !tree->doc)
        return std::nullopt;
    return crdt::AbsolutePosition::tryCreateFromRelativePosition(position, *tree->doc);
}

// The image and line factories pass their offset as assoc, and getTextOffset() reads it back from
// there. The other block types leave it at 0. tree.blockArray must be set, as it is dereferenced
// unchecked.
YsCursor withBlock(YsTree &tree, BlockType type, int index, int assoc = 0) {
    YsCursor c;
    c.tree = &tree;
    c.blockType = type;
    c.positions.push_back(crdt::RelativePosition::fromTypeIndex(*tree.blockArray, index, assoc));
    return c;
}

// Without a block map or a text under the key, only the block position is kept: getBlockIndex()
// can still answer while getTextOffset() gives nullopt.
YsCursor inText(YsTree &tree, BlockType type, int index, int offset, const QString &key) {
    YsCursor c = withBlock(tree, type, index);
    if (const auto map = tree.blockMap(index))
        if (const auto text = ys::text(*map, key))
            c.positions.push_back(crdt::RelativePosition::fromTypeIndex(*text, offset, 0));
    return c;
}

std::shared_ptr<crdt::YArray> rowsOf(const crdt::YMap &map) { return map.get(QStringLiteral("rows")).as<crdt::YArray>(); }

} // namespace

YsCursor YsCursor::createTextCursor(YsTree &tree, int index, int offset) {
    return inText(tree, BlockType::text, index, offset, QStringLiteral("text"));
}

YsCursor YsCursor::createCodeCursor(YsTree &tree, int index, int offset) {
    return inText(tree, BlockType::code, index, offset, QStringLiteral("code"));
}

YsCursor YsCursor::createImageCursor(YsTree &tree, int index, int offset) { return withBlock(tree, BlockType::image, index, offset); }

YsCursor YsCursor::createLineCursor(YsTree &tree, int index, int offset) { return withBlock(tree, BlockType::line, index, offset); }

// A complete table cursor has four positions. For index 3, row 1, column 2, offset 5 they are
// block 3, row 1 in the rows, cell 2 in that row, and index 5 in the cell's text.
YsCursor YsCursor::createTableCursor(YsTree &tree, int index, int row, int column, int offset) {
    YsCursor c = withBlock(tree, BlockType::table, index);
    const auto map = tree.blockMap(index);
    const auto rows = map ? rowsOf(*map) : nullptr;
    // A row outside 0 to length - 1 ends the list at the block, so the row, column and offset
    // getters return nullopt instead of a wrong place.
    if (!rows || row < 0 || row >= rows->length)
        return c;
    c.positions.push_back(crdt::RelativePosition::fromTypeIndex(*rows, row, 0));
    const auto cells = rows->get(row).as<crdt::YArray>();
    if (!cells || column < 0 || column >= cells->length)
        return c;
    c.positions.push_back(crdt::RelativePosition::fromTypeIndex(*cells, column, 0));
    const auto cell = cells->get(column).as<crdt::YMap>();
    if (!cell)
        return c;
    if (ys::type(*cell) == QLatin1String("image")) {
        // An image cell is addressed by a second position on the cell itself, with the offset as
        // its association. getTextOffset() tells it from a text cell by the type the position
        // resolves to.
        c.positions.push_back(crdt::RelativePosition::fromTypeIndex(*cells, column, offset));
    } else if (const auto text = ys::text(*cell)) {
        c.positions.push_back(crdt::RelativePosition::fromTypeIndex(*text, offset, 0));
    }
    return c;
}

YsCursor YsCursor::create(YsTree &tree, int index, int offset) {
    const auto map = tree.blockMap(index);
    const QString type = map ? ys::type(*map) : QString();
    if (type == QLatin1String("image"))
        return createImageCursor(tree, index, offset);
    if (type == QLatin1String("line"))
        return createLineCursor(tree, index, offset);
    if (type == QLatin1String("code"))
        return createCodeCursor(tree, index, offset);
    // The offset is ignored for a table: without a row and column it can only mean the start of
    // the first cell.
    if (type == QLatin1String("table"))
        return createTableCursor(tree, index, 0, 0, 0);
    return createTextCursor(tree, index, offset);
}

YsCursor YsCursor::start(YsTree &tree, int index) { return create(tree, index, 0); }

// The last offset depends on the type: 1 for an image or line, the length for code and text, and
// the end of the last cell for a table.
YsCursor YsCursor::end(YsTree &tree, int index) {
    const auto map = tree.blockMap(index);
    const QString type = map ? ys::type(*map) : QString();
    if (type == QLatin1String("image") || type == QLatin1String("line"))
        return create(tree, index, 1);
    // These comparisons can match only when map is set, which is why *map is used without another
    // check.
    if (type == QLatin1String("code"))
        return create(tree, index, ys::codeLength(*map));
    if (type == QLatin1String("table")) {
        const auto rows = rowsOf(*map);
        // A missing or empty level becomes -1, which stops the next lookup. With 3 rows and 2
        // cells in the last one, this gives row 2, column 1.
        const int row = rows ? int(rows->length) - 1 : -1;
        const auto cells = row >= 0 ? rows->get(row).as<crdt::YArray>() : nullptr;
        const int column = cells ? int(cells->length) - 1 : -1;
        const auto cell = column >= 0 ? cells->get(column).as<crdt::YMap>() : nullptr;
        int offset = 0;
        if (cell)
            offset = ys::type(*cell) == QLatin1String("image") ? 1 : ys::textLength(*cell);
        // The clamp turns -1 into 0, and createTableCursor() then shortens the cursor itself when
        // even row 0 or cell 0 does not exist.
        return createTableCursor(tree, index, std::max(row, 0), std::max(column, 0), offset);
    }
    return createTextCursor(tree, index, map ? ys::textLength(*map) : 0);
}

std::optional<int> YsCursor::getBlockIndex() const {
    if (positions.empty())
        return std::nullopt;
    const auto p = resolve(tree, positions[0]);
    if (!p)
        return std::nullopt;
    return int(p->index);
}

std::optional<int> YsCursor::getTextOffset() const {
    switch (blockType) {
    case BlockType::image:
    case BlockType::line: {
        if (positions.empty())
            return std::nullopt;
        const auto p = resolve(tree, positions[0]);
        return p ? std::optional<int>(int(p->assoc)) : std::nullopt;
    }
    case BlockType::table: {
        if (positions.size() < 4)
            return std::nullopt;
        const auto p = resolve(tree, positions[3]);
        if (!p)
            return std::nullopt;
        // Text cells carry their offset as the index, image cells as the association, matching the
        // two branches in createTableCursor().
        if (std::dynamic_pointer_cast<crdt::YText>(p->type))
            return int(p->index);
        return int(p->assoc);
    }
    // Text and code blocks share one layout: the block, then the index in the text.
    default: {
        if (positions.size() < 2)
            return std::nullopt;
        const auto p = resolve(tree, positions[1]);
        return p ? std::optional<int>(int(p->index)) : std::nullopt;
    }
    }
}

std::optional<int> YsCursor::getTableRowIndex() const {
    if (blockType != BlockType::table || positions.size() < 2)
        return std::nullopt;
    const auto p = resolve(tree, positions[1]);
    return p ? std::optional<int>(int(p->index)) : std::nullopt;
}

std::optional<int> YsCursor::getTableColIndex() const {
    if (blockType != BlockType::table || positions.size() < 3)
        return std::nullopt;
    const auto p = resolve(tree, positions[2]);
    return p ? std::optional<int>(int(p->index)) : std::nullopt;
}

} // namespace zorv::editor
