/*
 * Replaces blocks in a document while keeping comment threads and revision changes pointed at the
 * right block index. Edits enter through rebuildDocument, which takes a complete new list, or
 * spliceDocument, which takes a range; both try the persistent list first and fall back to a plain
 * one. On either path anchors are matched by block id, and a document with new anchors is created
 * only when some stored index is out of date. The remaining helpers answer questions about length,
 * text, position and emptiness across block kinds, and shift selections by a number of blocks.
 */
#include "zorv_richtext/commands/block_list_edit.h"

#include "zorv_richtext/commands/inline_editing.h"

namespace zorv::richtext {

// Looks up each thread's block id and rewrites the anchor only where the stored index differs. A
// thread whose id is absent from the map stays in the result with its old index, so removing a
// block does not drop its comments here.
SharedList<CommentThread> retargetCommentThreads(const SharedList<CommentThread> &threads,
                                                 const QHash<QString, int> &indexById) {
    std::vector<CommentThread> result;
    result.reserve(size_t(threads.size()));
    for (const CommentThread &thread : threads) {
        auto it = indexById.constFind(thread.anchor.blockId);
        if (it != indexById.constEnd() && *it != thread.anchor.blockIndex)
            result.push_back(thread.copyWith(thread.anchor.copyWith(*it), std::nullopt));
        else
            result.push_back(thread.copy());
    }
    return SharedList<CommentThread>(std::move(result));
}

// Follows the same rule for the range of a change: an id missing from the map leaves the range as
// it was.
SharedList<RevisionChange> retargetRevisionChanges(const SharedList<RevisionChange> &changes,
                                                   const QHash<QString, int> &indexById) {
    std::vector<RevisionChange> result;
    result.reserve(size_t(changes.size()));
    for (const RevisionChange &change : changes) {
        auto it = indexById.constFind(change.range.blockId);
        if (it != indexById.constEnd() && *it != change.range.blockIndex)
            result.push_back(change.copyWith(std::nullopt, change.range.copyWith(*it)));
        else
            result.push_back(change.copy());
    }
    return SharedList<RevisionChange>(std::move(result));
}

namespace {

// Shorter lists are rebuilt whole: that is as quick, and a long paste edits a list of one or two blocks per line.
constexpr int kSpliceMinimumLength = 2 * PersistentBlockList::leafSize;

// Maps the ids of the whole list once there are comments or revisions, so the cost grows with
// document length even for a one-block edit. Where an id repeats, the later insert overwrites the
// earlier one and anchors follow the last block with that id.
DocumentPtr rebuildPlainDocument(const DocumentPtr &document, std::vector<BlockPtr> blocks) {
    const auto &comments = document->comments();
    const auto &revisions = document->revisions();
    if (comments.isEmpty() && revisions.isEmpty())
        return document->withBlocks(std::move(blocks));
    QHash<QString, int> indexById;
    for (int i = 0; i < int(blocks.size()); ++i)
        indexById.insert(blocks[size_t(i)]->id(), i);
    bool moved = false;
    for (const CommentThread &t : comments) {
        auto it = indexById.constFind(t.anchor.blockId);
        moved = moved || (it != indexById.constEnd() && *it != t.anchor.blockIndex);
    }
    for (const RevisionChange &c : revisions) {
        auto it = indexById.constFind(c.range.blockId);
        moved = moved || (it != indexById.constEnd() && *it != c.range.blockIndex);
    }
    if (!moved)
        return document->withBlocks(std::move(blocks));
    return RichTextDocument::create(document->version(), BlockVector(std::move(blocks)),
                                    retargetCommentThreads(comments, indexById),
                                    retargetRevisionChanges(revisions, indexById));
}

// The spliced persistent document with anchors and ranges following their blocks; null where
// the list cannot tell every id's index (ids that repeat).
DocumentPtr splicePersistentDocument(const DocumentPtr &document, int index, int removeCount,
                                     std::vector<BlockPtr> inserted) {
    const PersistentBlockListPtr &list = document->persistentBlocks();
    // Ids have to be unique because anchors are followed through a lookup that gives one index per
    // id. A null result is not an error: the callers then build the plain document.
    if (!list || list->length() <= kSpliceMinimumLength || list->mayHaveDuplicateIds())
        return nullptr;
    // A large share of the list is as quick to build again.
    if (removeCount + int(inserted.size()) > std::max(PersistentBlockList::leafSize, list->length() / 4))
        return nullptr;
    PersistentBlockListPtr spliced = list->splice(index, removeCount, std::move(inserted));
    // The old list had distinct ids, but an inserted block may repeat one of them, so the result
    // is tested again.
    if (spliced->mayHaveDuplicateIds())
        return nullptr;
    const auto &comments = document->comments();
    const auto &revisions = document->revisions();
    QHash<QString, int> indexById;
    bool moved = false;
    // Resolves just the ids that anchors mention instead of mapping the whole list, and reuses an
    // index already found when several threads share a block. Ids gone from the list stay out of
    // the map, which makes the retarget functions keep the old index.
    const auto follow = [&](const QString &id, int anchoredAt) {
        if (!indexById.contains(id)) {
            if (const std::optional<int> now = spliced->indexOfBlockId(id))
                indexById.insert(id, *now);
        }
        auto it = indexById.constFind(id);
        moved = moved || (it != indexById.constEnd() && *it != anchoredAt);
    };
    for (const CommentThread &t : comments)
        follow(t.anchor.blockId, t.anchor.blockIndex);
    for (const RevisionChange &c : revisions)
        follow(c.range.blockId, c.range.blockIndex);
    if (!moved)
        return document->withBlocks(std::move(spliced));
    return RichTextDocument::create(document->version(), std::move(spliced), retargetCommentThreads(comments, indexById),
                                    retargetRevisionChanges(revisions, indexById));
}

} // namespace

// Takes the full new list and works out which stretch of it changed. Blocks are compared by
// pointer, so callers should pass untouched blocks through as the same objects; equal copies would
// count as changed.
DocumentPtr rebuildDocument(const DocumentPtr &document, std::vector<BlockPtr> blocks) {
    const PersistentBlockListPtr &list = document->persistentBlocks();
    if (list && list->length() > kSpliceMinimumLength && !list->mayHaveDuplicateIds()) {
        // Only the range between the blocks both lists share at their ends is rebuilt.
        const std::vector<BlockPtr> old = list->toList();
        const size_t shorter = std::min(old.size(), blocks.size());
        size_t prefix = 0;
        while (prefix < shorter && old[prefix] == blocks[prefix])
            ++prefix;
        size_t suffix = 0;
        // Capping the suffix at shorter - prefix stops the two runs from overlapping when the
        // lists differ in length. With 100 old blocks and only block 40 replaced, prefix is 40 and
        // suffix 59, which gives a splice at 40 that removes one block and inserts one.
        while (suffix < shorter - prefix && old[old.size() - 1 - suffix] == blocks[blocks.size() - 1 - suffix])
            ++suffix;
        if (prefix + suffix < std::max(old.size(), blocks.size())) {
            std::vector<BlockPtr> inserted(blocks.begin() + long(prefix), blocks.end() - long(suffix));
            if (DocumentPtr spliced = splicePersistentDocument(document, int(prefix), int(old.size() - prefix - suffix),
                                                               std::move(inserted)))
                return spliced;
        }
    }
    return rebuildPlainDocument(document, std::move(blocks));
}

// The iterator arithmetic on the plain path requires 0 <= index and index + removeCount <= the
// block count.
DocumentPtr spliceDocument(const DocumentPtr &document, int index, int removeCount, std::vector<BlockPtr> inserted) {
    if (removeCount > 0 || !inserted.empty()) {
        // The inserted blocks are copied here, not moved, since the plain path still needs them if
        // the splice declines.
        if (DocumentPtr spliced = splicePersistentDocument(document, index, removeCount, inserted))
            return spliced;
    }
    std::vector<BlockPtr> blocks = document->blocks();
    blocks.erase(blocks.begin() + index, blocks.begin() + index + removeCount);
    blocks.insert(blocks.begin() + index, inserted.begin(), inserted.end());
    return rebuildPlainDocument(document, std::move(blocks));
}

BlockPtr blockAt(const DocumentPtr &document, int index) { return document->blockOrNull(index); }

bool isEditableBlock(const BlockPtr &block) {
    return block && (block->as<TextBlockNode>() || block->as<CodeBlockNode>() || block->as<CalloutBlockNode>());
}

// Expects a non-null block. Code is measured by the size of its string and rich text by
// inlineNodesLength; other kinds give 0, just as an empty text block does.
int editableLength(const BlockPtr &block) {
    if (auto text = block->as<TextBlockNode>())
        return inlineNodesLength(text->content());
    if (auto code = block->as<CodeBlockNode>())
        return int(code->code.size());
    if (auto callout = block->as<CalloutBlockNode>())
        return inlineNodesLength(callout->content());
    return 0;
}

QString editableText(const BlockPtr &block) {
    if (auto text = block->as<TextBlockNode>())
        return inlinePlainText(text->content());
    if (auto callout = block->as<CalloutBlockNode>())
        return inlinePlainText(callout->content());
    if (auto code = block->as<CodeBlockNode>())
        return code->code;
    return {};
}

// Only code blocks get a code position; anything else, callouts included, gets a text position, so
// non-editable kinds should be ruled out beforehand.
DocumentPosition editablePosition(const BlockPtr &block, int index, int offset) {
    if (block->as<CodeBlockNode>())
        return DocumentPosition::code(block->id(), index, offset);
    return DocumentPosition::text(block->id(), index, offset);
}

// Null and non-editable blocks report false, so they are not mistaken for blank ones. Code is
// empty only at zero length: a lone space or newline makes it non-empty.
bool isEmptyEditableBlock(const BlockPtr &block) {
    if (!block)
        return false;
    if (auto text = block->as<TextBlockNode>())
        return isBlankInline(text->content());
    if (auto callout = block->as<CalloutBlockNode>())
        return isBlankInline(callout->content());
    if (auto code = block->as<CodeBlockNode>())
        return code->code.isEmpty();
    return false;
}

DocumentSelection objectSelection(const BlockPtr &block, int index) {
    return {DocumentPosition::object(block->id(), index, 0), DocumentPosition::object(block->id(), index, 1)};
}

namespace {
// Moves positions at or after the given index and leaves earlier ones alone. With index 3 and
// count 2, block 3 becomes 5 while block 2 stays; a negative count moves towards the start. Id and
// offset are kept.
DocumentPosition shifted(DocumentPosition position, int index, int count) {
    if (position.blockIndex >= index)
        position.blockIndex += count;
    return position;
}
} // namespace

DocumentSelection shiftSelection(const DocumentSelection &selection, int index, int count) {
    return {shifted(selection.base, index, count), shifted(selection.extent, index, count)};
}

} // namespace zorv::richtext
