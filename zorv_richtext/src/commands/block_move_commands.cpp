/*
 * Moves one block or a run of blocks to another place in the document and puts the selection on
 * the first moved block. Both commands check their indexes, express the target as the index the
 * run will have afterwards, and hand it to a shared helper that reorders the list and retargets
 * comments and revisions by block id. A move that is out of range or would change nothing leaves
 * the session untouched.
 */
#include "zorv_richtext/commands/block_move_commands.h"

#include "zorv_richtext/block_node.h"
#include "zorv_richtext/commands/block_commands.h"
#include "zorv_richtext/commands/block_list_edit.h"
#include "zorv_richtext/commands/inline_editing.h"
#include "zorv_richtext/document_session.h"

namespace zorv::richtext {

namespace {

struct MovedBlocks {
    DocumentPtr document;
    std::vector<BlockPtr> moved;
};

// The final start is an index in the finished list, counted with the run already taken out, so its
// upper limit is n - count. Moving 2 blocks from 1 to final start 3 in A B C D E first leaves A D
// E, then gives A D E B C. Returns nullopt for a bad range or when the run is already there.
std::optional<MovedBlocks> moveBlocksToFinalStart(const DocumentPtr &document, int count, int finalStart,
                                                  int fromIndex) {
    const int n = document->blockCount();
    if (count <= 0 || fromIndex < 0 || fromIndex >= n || fromIndex + count > n || finalStart < 0 ||
        finalStart > n - count || finalStart == fromIndex)
        return std::nullopt;
    std::vector<BlockPtr> blocks = document->blocks();
    std::vector<BlockPtr> moved(blocks.begin() + fromIndex, blocks.begin() + fromIndex + count);
    blocks.erase(blocks.begin() + fromIndex, blocks.begin() + fromIndex + count);
    blocks.insert(blocks.begin() + finalStart, moved.begin(), moved.end());
    QHash<QString, int> indexById;
    for (int i = 0; i < int(blocks.size()); ++i)
        indexById.insert(blocks[size_t(i)]->id(), i);
    return MovedBlocks{RichTextDocument::create(document->version(), BlockVector(std::move(blocks)),
                                                retargetCommentThreads(document->comments(), indexById),
                                                retargetRevisionChanges(document->revisions(), indexById)),
                       std::move(moved)};
}

// Puts a caret at the end of text or code, leaves tables to their default insertion selection, and
// selects other kinds as whole objects. The index must be the one after the move.
DocumentSelection selectionForMovedBlock(const BlockPtr &block, int index) {
    if (block->as<TextBlockNode>())
        return DocumentSelection::collapsed(DocumentPosition::text(block->id(), index, int(block->plainText().size())));
    if (auto code = block->as<CodeBlockNode>())
        return DocumentSelection::collapsed(DocumentPosition::code(block->id(), index, int(code->code.size())));
    if (block->as<TableBlockNode>())
        return defaultSelectionForInsertedBlock(index, block);
    return objectSelection(block, index);
}

} // namespace

CommandResult MoveBlockCommand::execute(DocumentSession &session) {
    const int n = session.document()->blockCount();
    if (_fromIndex < 0 || _fromIndex >= n || _toIndex < 0 || _toIndex >= n || _fromIndex == _toIndex)
        return CommandResult::unchanged();
    auto moved = moveBlocksToFinalStart(session.document(), 1, _toIndex, _fromIndex);
    if (!moved)
        return CommandResult::unchanged();
    session.setDocument(moved->document);
    const BlockPtr &block = moved->moved.front();
    return CommandResult::changedWith(selectionForMovedBlock(block, _toIndex),
                                      Json{{"fromIndex", _fromIndex}, {"toIndex", _toIndex}, {"blockId", block->id()}});
}

// Here the target is a gap in the list before the move, from 0 to n inclusive, unlike the
// single-block command, whose target is the final index. Gaps from the start of the run to its end
// would leave the order as it is and are refused.
CommandResult MoveBlockRangeCommand::execute(DocumentSession &session) {
    const int n = session.document()->blockCount();
    if (_count < 1 || _fromIndex < 0 || _fromIndex >= n || _toIndex < 0 || _toIndex > n || _fromIndex + _count > n ||
        (_fromIndex <= _toIndex && _toIndex <= _fromIndex + _count))
        return CommandResult::unchanged();
    // Taking out the run pulls later gaps back by its length: with from 1, count 2 and target 5,
    // the final start is 3. Targets before the run need no correction.
    const int finalStart = _toIndex < _fromIndex ? _toIndex : _toIndex - _count;
    auto moved = moveBlocksToFinalStart(session.document(), _count, finalStart, _fromIndex);
    if (!moved)
        return CommandResult::unchanged();
    session.setDocument(moved->document);
    Json ids = Json::array();
    for (const BlockPtr &block : moved->moved)
        ids.push_back(block->id());
    return CommandResult::changedWith(selectionForMovedBlock(moved->moved.front(), finalStart),
                                      Json{{"fromIndex", _fromIndex},
                                           {"count", _count},
                                           {"toIndex", _toIndex},
                                           {"finalStartIndex", finalStart},
                                           {"blockIds", ids}});
}

} // namespace zorv::richtext
