#pragma once
#include "zorv_richtext/comment_thread.h"
#include "zorv_richtext/persistent_block_list.h"
#include "zorv_richtext/revision_change.h"
#include "zorv_richtext/shared_list.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace zorv::richtext {

class RichTextDocument;
using DocumentPtr = std::shared_ptr<const RichTextDocument>;

// An immutable rich-text document. Its blocks are either a persistent block list (inside
// an editing session) or a plain list. Operations that change nothing return the very
// same document, so callers compare pointers to learn whether anything changed.
class RichTextDocument : public std::enable_shared_from_this<RichTextDocument> {
    struct Key {};

public:
    RichTextDocument(Key, int version, PersistentBlockListPtr persistent, BlockVector plain,
                     SharedList<CommentThread> comments, SharedList<RevisionChange> revisions);

    static DocumentPtr create(int version = 1, BlockVector blocks = {}, SharedList<CommentThread> comments = {},
                              SharedList<RevisionChange> revisions = {});
    static DocumentPtr create(int version, PersistentBlockListPtr blocks, SharedList<CommentThread> comments = {},
                              SharedList<RevisionChange> revisions = {});

    int version() const { return _version; }
    const SharedList<CommentThread> &comments() const { return _comments; }
    const SharedList<RevisionChange> &revisions() const { return _revisions; }

    int blockCount() const;
    // Throws std::out_of_range outside the document.
    const BlockPtr &block(int index) const;
    // Null outside the document.
    BlockPtr blockOrNull(int index) const;
    std::vector<BlockPtr> blocks() const;
    void forEachBlock(const std::function<void(int index, const BlockPtr &block)> &visit) const;
    // The persistent list, or null when the blocks are a plain list.
    const PersistentBlockListPtr &persistentBlocks() const { return _persistent; }
    const BlockVector &plainBlocks() const { return _plain; }
    // The index of the block with that id (the last one when ids repeat).
    std::optional<int> indexOfBlockId(const QString &id) const;

    // The blocks' plain texts joined with "\n".
    QString plainText() const;
    // No blocks, or an empty plain text.
    bool isEmpty() const;

    // Blocks in a persistent list (this document when they already are one).
    DocumentPtr asPersistentSnapshot() const;
    // One block replaced inside a persistent list; version, comments and revisions kept.
    DocumentPtr replaceBlockAt(int index, BlockPtr block) const;
    // Several blocks replaced at once; this document for an empty map or when nothing differs.
    DocumentPtr replaceBlocksAt(const std::map<int, BlockPtr> &blocks) const;
    // Blocks [index, index + removeCount) replaced by `inserted` inside a persistent list;
    // version, comments and revisions kept.
    DocumentPtr spliceBlocks(int index, int removeCount, std::vector<BlockPtr> inserted) const;
    // A rebuilt block list with the same version, comments and revisions.
    DocumentPtr withBlocks(std::vector<BlockPtr> blocks) const;
    DocumentPtr withBlocks(PersistentBlockListPtr blocks) const;

private:
    PersistentBlockListPtr persistentOrBuilt() const;

    int _version;
    PersistentBlockListPtr _persistent;
    BlockVector _plain;
    SharedList<CommentThread> _comments;
    SharedList<RevisionChange> _revisions;
};

} // namespace zorv::richtext
