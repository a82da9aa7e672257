/*
 * Gives comment threads, their entries and anchors, and tracked revisions their copy, equality and
 * hash functions. The copyWith methods return a changed value and leave the original alone.
 * Equality and qHash are written as pairs over the same fields, with times compared by instant and
 * zone kind and revision metadata treated as an unordered map. A field added to or taken out of
 * one side of a pair has to be considered on the other.
 */
#include "zorv_richtext/comment_thread.h"
#include "zorv_richtext/revision_change.h"

#include "core/model/hash_util.h"

namespace zorv::richtext {
namespace {

// Same number of entries and every key of a present in b with an equal value.
bool sameEntries(const Json &a, const Json &b) {
    if (!a.is_object() || !b.is_object())
        return a == b;
    // With equal sizes, finding every key of a in b also proves that b has no extra keys, so one
    // pass is enough.
    if (a.size() != b.size())
        return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
        auto other = b.find(it.key());
        if (other == b.end() || !(*other == it.value()))
            return false;
    }
    return true;
}

// Independent of key order, to agree with sameEntries.
size_t hashEntries(const Json &map) {
    if (!map.is_object())
        return detail::hashValue(map);
    size_t h = 0;
    // Addition gives the same sum in any order, whereas chaining combine would not. Key and value
    // are combined first, so a value stays tied to its key: {"a": 1, "b": 2} and {"a": 2, "b": 1}
    // feed different terms into the sum.
    for (auto it = map.begin(); it != map.end(); ++it)
        h += detail::combine(std::hash<std::string>{}(it.key()), detail::hashValue(it.value()));
    return h;
}

} // namespace

// Moves the anchor to another block position. An empty optional keeps the index, and the other
// fields, including the block id and offsets, are untouched.
CommentAnchor CommentAnchor::copyWith(std::optional<int> newBlockIndex) const {
    CommentAnchor r = *this;
    if (newBlockIndex)
        r.blockIndex = *newBlockIndex;
    return r;
}

// sameTime is stricter than == on the times: the same instant held once as UTC and once as local
// time makes two entries unequal.
bool operator==(const CommentEntry &a, const CommentEntry &b) {
    return a.id == b.id && a.authorId == b.authorId && a.authorName == b.authorName && a.text == b.text &&
           detail::sameTime(a.createdAt, b.createdAt) && detail::sameTime(a.updatedAt, b.updatedAt);
}

// An empty optional keeps the current part, so messages are emptied by passing an empty list, not
// nullopt.
CommentThread CommentThread::copyWith(std::optional<CommentAnchor> newAnchor,
                                      std::optional<QList<CommentEntry>> newMessages) const {
    CommentThread r = *this;
    if (newAnchor)
        r.anchor = *newAnchor;
    if (newMessages)
        r.messages = *newMessages;
    return r;
}

bool operator==(const CommentThread &a, const CommentThread &b) {
    return a.id == b.id && a.anchor == b.anchor && a.messages == b.messages &&
           detail::sameTime(a.createdAt, b.createdAt) && a.status == b.status &&
           detail::sameTime(a.updatedAt, b.updatedAt) && detail::sameTime(a.resolvedAt, b.resolvedAt);
}

size_t qHash(const CommentAnchor &v, size_t seed) {
    return detail::hashAll(seed, v.blockId, v.blockIndex, v.path, v.startOffset, v.endOffset);
}

size_t qHash(const CommentEntry &v, size_t seed) {
    return detail::hashAll(seed, v.id, v.authorId, v.authorName, v.text, v.createdAt, v.updatedAt);
}

size_t qHash(const CommentThread &v, size_t seed) {
    seed = detail::hashAll(seed, v.id, v.anchor);
    // Folds the messages in one at a time, so their order affects the hash, just as it affects the
    // list comparison in operator==.
    for (const CommentEntry &e : v.messages)
        seed = detail::combine(seed, qHash(e));
    return detail::hashAll(seed, v.createdAt, int(v.status), v.updatedAt, v.resolvedAt);
}

// Changes only the block index, as CommentAnchor::copyWith does; the offsets and path stay.
RevisionRange RevisionRange::copyWith(std::optional<int> newBlockIndex) const {
    RevisionRange r = *this;
    if (newBlockIndex)
        r.blockIndex = *newBlockIndex;
    return r;
}

// New metadata replaces the whole map and is not merged into the old one. To change one key, pass
// a full copy with that key set.
RevisionChange RevisionChange::copyWith(std::optional<Json> newMetadata, std::optional<RevisionRange> newRange) const {
    RevisionChange r = *this;
    if (newMetadata)
        r.metadata = *newMetadata;
    if (newRange)
        r.range = *newRange;
    return r;
}

// Metadata goes through sameEntries so that key order plays no part.
bool operator==(const RevisionChange &a, const RevisionChange &b) {
    return a.id == b.id && a.type == b.type && a.status == b.status && a.range == b.range &&
           detail::sameTime(a.createdAt, b.createdAt) && a.authorId == b.authorId && a.authorName == b.authorName &&
           detail::sameTime(a.acceptedAt, b.acceptedAt) && detail::sameTime(a.rejectedAt, b.rejectedAt) &&
           a.beforeAttrs == b.beforeAttrs && a.afterAttrs == b.afterAttrs && sameEntries(a.metadata, b.metadata);
}

size_t qHash(const RevisionRange &v, size_t seed) {
    return detail::hashAll(seed, v.blockId, v.blockIndex, v.path, v.startOffset, v.endOffset);
}

size_t qHash(const RevisionChange &v, size_t seed) {
    seed = detail::hashAll(seed, v.id, int(v.type), int(v.status), v.range, v.createdAt, v.authorId, v.authorName,
                           v.acceptedAt, v.rejectedAt, v.beforeAttrs, v.afterAttrs);
    // Metadata stays out of the hashAll call because hashing there would not go through the
    // order-independent hashEntries.
    return detail::combine(seed, hashEntries(v.metadata));
}

} // namespace zorv::richtext
