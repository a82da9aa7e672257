#pragma once
// The caret and selection on the document side: relative positions into the CRDT
// document, which stay with their characters and blocks through edits, remote changes
// and undo.
#include "zorv_editor/editor/block/zorv_block.h"

#include "crdt/utils/relative_position.h"

#include <optional>
#include <vector>

namespace crdt {
class YMap;
}

namespace zorv::editor {

class YsTree;

class YsCursor {
public:
    YsTree *tree = nullptr;
    BlockType blockType = BlockType::text;
    std::vector<crdt::RelativePosition> positions;

    static YsCursor createTextCursor(YsTree &tree, int index, int offset);
    static YsCursor createCodeCursor(YsTree &tree, int index, int offset);
    static YsCursor createImageCursor(YsTree &tree, int index, int offset);
    static YsCursor createLineCursor(YsTree &tree, int index, int offset);
    static YsCursor createTableCursor(YsTree &tree, int index, int row, int column, int offset);
    // The kind the block map at `index` asks for.
    static YsCursor create(YsTree &tree, int index, int offset);
    static YsCursor start(YsTree &tree, int index);
    static YsCursor end(YsTree &tree, int index);

    std::optional<int> getBlockIndex() const;
    std::optional<int> getTextOffset() const;
    // A table cursor's row and column.
    std::optional<int> getTableRowIndex() const;
    std::optional<int> getTableColIndex() const;
};

struct YsSelection {
    std::optional<YsCursor> start;
    std::optional<YsCursor> end;
};

struct SelectIndex {
    int startIndex = -1;
    int endIndex = -1;
};

} // namespace zorv::editor
