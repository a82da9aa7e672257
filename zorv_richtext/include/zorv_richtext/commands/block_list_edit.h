#pragma once
// Helpers shared by the commands that rebuild the block list.
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/document_position.h"
#include "zorv_richtext/rich_text_document.h"

#include <QHash>
#include <optional>
#include <vector>

namespace zorv::richtext {

// A document over the new blocks with the old version, comments and revisions; anchors
// and ranges whose block now stands at another index follow it.
DocumentPtr rebuildDocument(const DocumentPtr &document, std::vector<BlockPtr> blocks);
// The same document as rebuildDocument over the blocks with [index, index + removeCount)
// replaced by `inserted`; inside a persistent list only that range is rebuilt.
DocumentPtr spliceDocument(const DocumentPtr &document, int index, int removeCount, std::vector<BlockPtr> inserted);
SharedList<CommentThread> retargetCommentThreads(const SharedList<CommentThread> &threads,
                                                 const QHash<QString, int> &indexById);
SharedList<RevisionChange> retargetRevisionChanges(const SharedList<RevisionChange> &changes,
                                                   const QHash<QString, int> &indexById);

BlockPtr blockAt(const DocumentPtr &document, int index);
// Text, code and callout blocks take a caret.
bool isEditableBlock(const BlockPtr &block);
// Length of the text a caret moves in: inline content, code or callout body.
int editableLength(const BlockPtr &block);
// That text: runs with an embed as one character (a blank for a formula), or the code.
QString editableText(const BlockPtr &block);
// Caret at an offset of an editable block (text path for text and callout, code path for code).
DocumentPosition editablePosition(const BlockPtr &block, int index, int offset);
// Empty (after trimming) text or callout, or code without any character.
bool isEmptyEditableBlock(const BlockPtr &block);
DocumentSelection objectSelection(const BlockPtr &block, int index);
// The selection index shifted for count blocks inserted at index (negative: removed).
DocumentSelection shiftSelection(const DocumentSelection &selection, int index, int count);

} // namespace zorv::richtext
