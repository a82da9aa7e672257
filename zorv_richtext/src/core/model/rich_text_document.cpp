/*
 * Holds a document's blocks in one of two forms, a persistent list or a plain vector, and reads
 * from the persistent one whenever it is set. Edits leave the document as it is: they go through
 * the persistent form and return a new document with the same version, comments and revisions, or
 * this one if the list did not change. Returning this one relies on shared ownership, which both
 * create overloads set up.
 */
#include "zorv_richtext/rich_text_document.h"

#include "zorv_richtext/block_node.h"

#include <QStringList>
#include <stdexcept>

namespace zorv::richtext {

RichTextDocument::RichTextDocument(Key, int version, PersistentBlockListPtr persistent, BlockVector plain,
                                   SharedList<CommentThread> comments, SharedList<RevisionChange> revisions)
    : _version(version), _persistent(std::move(persistent)), _plain(std::move(plain)),
      _comments(std::move(comments)), _revisions(std::move(revisions)) {}

DocumentPtr RichTextDocument::create(int version, BlockVector blocks, SharedList<CommentThread> comments,
                                     SharedList<RevisionChange> revisions) {
    // The null list is what marks the document as plain.
    return std::make_shared<const RichTextDocument>(Key{}, version, nullptr, std::move(blocks), std::move(comments),
                                                    std::move(revisions));
}

DocumentPtr RichTextDocument::create(int version, PersistentBlockListPtr blocks, SharedList<CommentThread> comments,
                                     SharedList<RevisionChange> revisions) {
    // A null list would select the plain form, so an empty persistent list takes its place.
    if (!blocks)
        blocks = PersistentBlockList::from(std::vector<BlockPtr>{});
    return std::make_shared<const RichTextDocument>(Key{}, version, std::move(blocks), BlockVector{},
                                                    std::move(comments), std::move(revisions));
}

int RichTextDocument::blockCount() const { return _persistent ? _persistent->length() : _plain.size(); }

const BlockPtr &RichTextDocument::block(int index) const {
    if (_persistent)
        return _persistent->at(index);
    // This check covers the plain form alone; for a persistent list the index goes to at()
    // unchecked.
    if (index < 0 || index >= _plain.size())
        throw std::out_of_range("index " + std::to_string(index) + " is out of range");
    return _plain[index];
}

BlockPtr RichTextDocument::blockOrNull(int index) const {
    if (index < 0 || index >= blockCount())
        return nullptr;
    return block(index);
}

std::vector<BlockPtr> RichTextDocument::blocks() const {
    return _persistent ? _persistent->toList() : _plain.toVector();
}

void RichTextDocument::forEachBlock(const std::function<void(int, const BlockPtr &)> &visit) const {
    int index = 0;
    if (_persistent) {
        for (const BlockPtr &b : *_persistent)
            visit(index++, b);
    } else {
        for (const BlockPtr &b : _plain)
            visit(index++, b);
    }
}

std::optional<int> RichTextDocument::indexOfBlockId(const QString &id) const {
    if (_persistent)
        return _persistent->indexOfBlockId(id);
    // Searching from the end makes the last block win when an id repeats, the same rule
    // buildIdIndex keeps: for ids a, b, a the result for a is 2.
    for (int i = _plain.size() - 1; i >= 0; --i)
        if (_plain[i]->id() == id)
            return i;
    return std::nullopt;
}

QString RichTextDocument::plainText() const {
    QStringList texts;
    forEachBlock([&](int, const BlockPtr &b) { texts << b->plainText(); });
    return texts.join(u'\n');
}

// Newlines between blocks count as text: one block with empty text makes the document empty, but
// two join to a single newline and do not.
bool RichTextDocument::isEmpty() const { return blockCount() == 0 || plainText().isEmpty(); }

PersistentBlockListPtr RichTextDocument::persistentOrBuilt() const {
    // The built list is not stored, so a plain document builds it again on each call.
    return _persistent ? _persistent : PersistentBlockList::from(_plain.toVector());
}

DocumentPtr RichTextDocument::asPersistentSnapshot() const {
    if (_persistent) {
        PersistentBlockListPtr clean = _persistent->asCleanSnapshot();
        if (clean == _persistent)
            return shared_from_this();
        return create(_version, std::move(clean), _comments, _revisions);
    }
    return create(_version, PersistentBlockList::from(_plain.toVector()), _comments, _revisions);
}

DocumentPtr RichTextDocument::replaceBlockAt(int index, BlockPtr block) const {
    PersistentBlockListPtr list = persistentOrBuilt();
    PersistentBlockListPtr replaced = list->replaceAt(index, std::move(block));
    // Compares with the member, not with the local list. For a plain document the member is null,
    // so any non-null result gives a new, persistent document even if no block changed.
    if (replaced == _persistent)
        return shared_from_this();
    return create(_version, std::move(replaced), _comments, _revisions);
}

DocumentPtr RichTextDocument::replaceBlocksAt(const std::map<int, BlockPtr> &blocks) const {
    // Leaving early also spares a plain document the conversion to a persistent list.
    if (blocks.empty())
        return shared_from_this();
    PersistentBlockListPtr list = persistentOrBuilt();
    PersistentBlockListPtr replaced = list->replaceMany(blocks);
    if (replaced == _persistent)
        return shared_from_this();
    return create(_version, std::move(replaced), _comments, _revisions);
}

DocumentPtr RichTextDocument::spliceBlocks(int index, int removeCount, std::vector<BlockPtr> inserted) const {
    PersistentBlockListPtr list = persistentOrBuilt();
    PersistentBlockListPtr spliced = list->splice(index, removeCount, std::move(inserted));
    // As in replaceBlockAt, the same pointer coming back means that nothing changed.
    if (spliced == _persistent)
        return shared_from_this();
    return create(_version, std::move(spliced), _comments, _revisions);
}

DocumentPtr RichTextDocument::withBlocks(std::vector<BlockPtr> blocks) const {
    // The result is in plain form even when this document is persistent, so its next edit has to
    // build a list.
    return create(_version, BlockVector(std::move(blocks)), _comments, _revisions);
}

DocumentPtr RichTextDocument::withBlocks(PersistentBlockListPtr blocks) const {
    // A null argument gives an empty document, since create replaces it with an empty list.
    return create(_version, std::move(blocks), _comments, _revisions);
}

} // namespace zorv::richtext
